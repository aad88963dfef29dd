// Resumable field-by-field marshalling: the engine behind the db and rp forms.
//
// A form is the ordered list of an operation's fields, each a member kind and the
// member's offset in the operation's argument record (inside cmiProtocol's argument
// union). One engine writes and reads every form, one field at a time, through the
// block writers and readers: a field that does not fit (write) or lies in the next block
// (read) ends the call with success and the progress kept in the two-word resume state,
// so that the caller can change blocks and call again. Scalars are never split; a
// variable-data member goes in pieces, its bytes still owed kept in word 1 (write side
// only; the read side keeps its progress in the member itself).
//
// Forms are constant tables made from one X-macro list per module (cmpArgDB.h,
// cmpArgRP.h); the records, the transfer functions, the initialisers and finalisers and
// the module tables are all expanded from that list, so they cannot drift apart.
// Nothing here takes a lock: a protocol record and its state belong to one context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <type_traits>

#include "cm/cmp/cmp.h"

/* ==== Resumable marshalling ==== */

enum cmpFieldKind : uint8_t {
    CMP_FIELD_UChar,
    CMP_FIELD_UShort,
    CMP_FIELD_UInt,
    CMP_FIELD_ULong,
    CMP_FIELD_SInt,
    CMP_FIELD_SLong,
    CMP_FIELD_Variable,
    CMP_FIELD_Collection,
    CMP_FIELD_Any,
    CMP_FIELD_ReservedULong,  // no member: all ones on the wire, read and dropped
};

// The member type of each kind, as the records declare it.
typedef uint8_t       cmpFieldUChar;
typedef uint16_t      cmpFieldUShort;
typedef uint32_t      cmpFieldUInt;
typedef uint64_t      cmpFieldULong;
typedef int32_t       cmpFieldSInt;
typedef int64_t       cmpFieldSLong;
typedef cmtVariable   cmpFieldVariable;
typedef cmtCollection cmpFieldCollection;
typedef cmtAny        cmpFieldAny;

struct cmpField {
    cmpFieldKind mKind;
    uint16_t     mOffset;  // of the member within the argument record
};

// A form: its fields in wire order and the source named by its assertion.
struct cmpForm {
    const cmpField *mFields;
    uint32_t        mFieldCount;
    const char     *mFile;
};

// A field entry whose member type is checked against its kind at compile time.
template <cmpFieldKind tKind, typename tMember>
constexpr cmpField cmpFieldOf(size_t aOffset)
{
    static_assert((tKind == CMP_FIELD_UChar && std::is_same_v<tMember, cmpFieldUChar>) ||
                      (tKind == CMP_FIELD_UShort && std::is_same_v<tMember, cmpFieldUShort>) ||
                      (tKind == CMP_FIELD_UInt && std::is_same_v<tMember, cmpFieldUInt>) ||
                      (tKind == CMP_FIELD_ULong && std::is_same_v<tMember, cmpFieldULong>) ||
                      (tKind == CMP_FIELD_SInt && std::is_same_v<tMember, cmpFieldSInt>) ||
                      (tKind == CMP_FIELD_SLong && std::is_same_v<tMember, cmpFieldSLong>) ||
                      (tKind == CMP_FIELD_Variable && std::is_same_v<tMember, cmpFieldVariable>) ||
                      (tKind == CMP_FIELD_Collection && std::is_same_v<tMember, cmpFieldCollection>) ||
                      (tKind == CMP_FIELD_Any && std::is_same_v<tMember, cmpFieldAny>),
                  "a member's type is the type of its kind");
    return cmpField{tKind, (uint16_t)aOffset};
}

constexpr bool cmpFieldHoldsData(cmpFieldKind aKind)
{
    return aKind == CMP_FIELD_Variable || aKind == CMP_FIELD_Collection || aKind == CMP_FIELD_Any;
}

template <size_t tCount>
constexpr bool cmpFormHoldsData(const cmpField (&aFields)[tCount])
{
    for (const cmpField &sField : aFields) {
        if (cmpFieldHoldsData(sField.mKind)) {
            return true;
        }
    }
    return false;
}

// The engine. Write and read return 0 (the operation is complete when word 0 of the state
// is 0) or -1 with the block function's error, the state left at the failing field. A
// state above the form's field count is a broken invariant: the process ends with an
// assertion naming the form's source. The initialiser and finaliser prepare and release
// the variable-data members in member order, stopping at the first failure.
int cmpMarshalWrite(cmbBlock *aBlock, cmiProtocol *aProtocol, cmpMarshalState *aState, const cmpForm *aForm);
int cmpMarshalRead(cmbBlock *aBlock, cmiProtocol *aProtocol, cmpMarshalState *aState, const cmpForm *aForm);
int cmpMarshalArgInitialize(cmiProtocol *aProtocol, const cmpForm *aForm);
int cmpMarshalArgFinalize(cmiProtocol *aProtocol, const cmpForm *aForm);

// --- Expansion of the form lists.
//
// A list is CMP_FORM_<MODULE>_LIST(FORM, HAND, NONE, DUMMY, F, RESERVED), one entry per
// operation code in rising order:
//   FORM(Op, Args, Fields)   an operation with fields, its record declared from Fields;
//   HAND(Op, Args, Fields)   the same, its record declared by hand (member order differs
//                            from the wire order);
//   NONE(Op)                 no fields: the code byte alone;
//   DUMMY(Op)                no usable form: both transfers fail.
// Args is Plain (cmpArgNULL in both argument tables) or Var(Stem): the operation has
// variable-data members, and its pair is cmpArgInitialize<Module><Stem> and
// cmpArgFinalize<Module><Stem>. Fields is a run of F(Kind, member) and RESERVED(Kind).
// The expansions below read the module's name from CMP_FORM_MODULE (DB or RP).

#define CMP_FORM_PASTE3_(a, b, c) a##b##c
#define CMP_FORM_PASTE3(a, b, c)  CMP_FORM_PASTE3_(a, b, c)
#define CMP_FORM_NAME(aPrefix, aOp) CMP_FORM_PASTE3(aPrefix, CMP_FORM_MODULE, aOp)
#define CMP_FORM_CODE(aOp) CMP_FORM_PASTE3(CMP_OP_, CMP_FORM_MODULE, _##aOp)

#define CMP_FORM_IGNORE(...)
#define CMP_FORM_IGNORE1(aOp)

// Records: one member per field, in the list's order.
#define CMP_FORM_MEMBER(aKind, aMember) cmpField##aKind aMember;
#define CMP_FORM_RECORD(aOp, aArgs, aFields) \
    struct CMP_FORM_NAME(cmpArg, aOp) {      \
        aFields                              \
    };
#define CMP_FORM_RECORD_LIST(aList) \
    aList(CMP_FORM_RECORD, CMP_FORM_IGNORE, CMP_FORM_IGNORE1, CMP_FORM_IGNORE1, CMP_FORM_MEMBER, CMP_FORM_IGNORE1)

// Declarations of the functions a list defines.
#define CMP_FORM_DECLARE_TRANSFER(aOp)                                                                        \
    int CMP_FORM_NAME(cmpWrite, aOp)(cmbBlock * aBlock, cmiProtocol * aProtocol, cmpMarshalState * aState); \
    int CMP_FORM_NAME(cmpRead, aOp)(cmbBlock * aBlock, cmiProtocol * aProtocol, cmpMarshalState * aState);
#define CMP_FORM_DECLARE_ARGS_Plain
#define CMP_FORM_DECLARE_ARGS_Var(aStem)                               \
    int CMP_FORM_NAME(cmpArgInitialize, aStem)(cmiProtocol * aProtocol); \
    int CMP_FORM_NAME(cmpArgFinalize, aStem)(cmiProtocol * aProtocol);
#define CMP_FORM_DECLARE(aOp, aArgs, aFields) CMP_FORM_DECLARE_TRANSFER(aOp) CMP_FORM_DECLARE_ARGS_##aArgs
// The module's form tables (see CMP_FORM_DEFINE_TABLES); gCmpForm<Module>Client holds the
// forms themselves, for callers that walk a record by its fields, null for an operation
// without fields.
#define CMP_FORM_DECLARE_TABLES(aTableSize)                                                    \
    extern const cmpArgInitializeFunction     CMP_FORM_NAME(gCmpArgInitializeFunction, Client)[aTableSize]; \
    extern const cmpArgFinalizeFunction     CMP_FORM_NAME(gCmpArgFinalizeFunction, Client)[aTableSize];   \
    extern const cmpReadFunction CMP_FORM_NAME(gCmpReadFunction, Client)[aTableSize];          \
    extern const cmpWriteFunction CMP_FORM_NAME(gCmpWriteFunction, Client)[aTableSize];         \
    extern const cmpForm *const     CMP_FORM_NAME(gCmpForm, Client)[aTableSize];
#define CMP_FORM_DECLARE_LIST(aList) \
    aList(CMP_FORM_DECLARE, CMP_FORM_DECLARE, CMP_FORM_DECLARE_TRANSFER, CMP_FORM_IGNORE1, CMP_FORM_IGNORE, CMP_FORM_IGNORE1)

// Definitions of everything a list gives, for the one source file of each module, which
// defines CMP_FORM_MODULE and CMP_FORM_FILE (the source named by the forms' assertion).
#define CMP_FORM_FIELD(aKind, aMember) cmpFieldOf<CMP_FIELD_##aKind, decltype(Rec::aMember)>(offsetof(Rec, aMember)),
#define CMP_FORM_RESERVED(aKind)       cmpField{CMP_FIELD_Reserved##aKind, 0},

#define CMP_FORM_HOLDS_Plain      false
#define CMP_FORM_HOLDS_Var(aStem) true

#define CMP_FORM_DEFINE_TRANSFER(aOp)                                                                      \
    int CMP_FORM_NAME(cmpWrite, aOp)(cmbBlock * aBlock, cmiProtocol * aProtocol, cmpMarshalState * aState) \
    {                                                                                                      \
        return cmpMarshalWrite(aBlock, aProtocol, aState, &CMP_FORM_NAME(cmpForm, aOp)::sForm);            \
    }                                                                                                      \
    int CMP_FORM_NAME(cmpRead, aOp)(cmbBlock * aBlock, cmiProtocol * aProtocol, cmpMarshalState * aState)  \
    {                                                                                                      \
        return cmpMarshalRead(aBlock, aProtocol, aState, &CMP_FORM_NAME(cmpForm, aOp)::sForm);             \
    }

// Args Var(Stem) defines the pair over the form named after it; Plain swallows that name.
#define CMP_FORM_DEFINE_ARGS_Plain CMP_FORM_IGNORE(
#define CMP_FORM_DEFINE_ARGS_Var(aStem) CMP_FORM_DEFINE_ARGS(aStem
#define CMP_FORM_DEFINE_ARGS(aStem, aForm)                                   \
    int CMP_FORM_NAME(cmpArgInitialize, aStem)(cmiProtocol * aProtocol)      \
    {                                                                        \
        return cmpMarshalArgInitialize(aProtocol, &aForm::sForm);            \
    }                                                                        \
    int CMP_FORM_NAME(cmpArgFinalize, aStem)(cmiProtocol * aProtocol)        \
    {                                                                        \
        return cmpMarshalArgFinalize(aProtocol, &aForm::sForm);              \
    }

#define CMP_FORM_DEFINE(aOp, aArgs, aFields)                                                          \
    struct CMP_FORM_NAME(cmpForm, aOp) {                                                              \
        typedef CMP_FORM_NAME(cmpArg, aOp) Rec;                                                       \
        static constexpr cmpField sFields[] = {aFields};                                              \
        static constexpr cmpForm  sForm     = {sFields, (uint32_t)std::size(sFields), CMP_FORM_FILE}; \
    };                                                                                                \
    static_assert(cmpFormHoldsData(CMP_FORM_NAME(cmpForm, aOp)::sFields) == CMP_FORM_HOLDS_##aArgs,   \
                  "an operation has its own initialiser and finaliser exactly when it holds data");  \
    CMP_FORM_DEFINE_TRANSFER(aOp)                                                                     \
    CMP_FORM_DEFINE_ARGS_##aArgs, CMP_FORM_NAME(cmpForm, aOp))

// No fields: the code byte alone; both transfers return 0 at once and touch nothing.
#define CMP_FORM_DEFINE_NONE(aOp)                                                \
    int CMP_FORM_NAME(cmpWrite, aOp)(cmbBlock *, cmiProtocol *, cmpMarshalState *) \
    {                                                                            \
        return 0;                                                                \
    }                                                                            \
    int CMP_FORM_NAME(cmpRead, aOp)(cmbBlock *, cmiProtocol *, cmpMarshalState *)  \
    {                                                                            \
        return 0;                                                                \
    }

#define CMP_FORM_DEFINE_LIST(aList) \
    aList(CMP_FORM_DEFINE, CMP_FORM_DEFINE, CMP_FORM_DEFINE_NONE, CMP_FORM_IGNORE1, CMP_FORM_FIELD, CMP_FORM_RESERVED)

// The module's four form tables, one slot per code.
#define CMP_FORM_INIT_Plain       cmpArgNULL
#define CMP_FORM_INIT_Var(aStem)  CMP_FORM_NAME(cmpArgInitialize, aStem)
#define CMP_FORM_FINAL_Plain      cmpArgNULL
#define CMP_FORM_FINAL_Var(aStem) CMP_FORM_NAME(cmpArgFinalize, aStem)
#define CMP_FORM_SLOT_INIT(aOp, aArgs, aFields)  [CMP_FORM_CODE(aOp)] = CMP_FORM_INIT_##aArgs,
#define CMP_FORM_SLOT_FINAL(aOp, aArgs, aFields) [CMP_FORM_CODE(aOp)] = CMP_FORM_FINAL_##aArgs,
#define CMP_FORM_SLOT_ARG_NULL(aOp)              [CMP_FORM_CODE(aOp)] = cmpArgNULL,
#define CMP_FORM_SLOT_WRITE(aOp, ...)            [CMP_FORM_CODE(aOp)] = CMP_FORM_NAME(cmpWrite, aOp),
#define CMP_FORM_SLOT_READ(aOp, ...)             [CMP_FORM_CODE(aOp)] = CMP_FORM_NAME(cmpRead, aOp),
#define CMP_FORM_SLOT_WRITE_DUMMY(aOp)           [CMP_FORM_CODE(aOp)] = CMP_FORM_NAME(cmpWrite, Dummy),
#define CMP_FORM_SLOT_READ_DUMMY(aOp)            [CMP_FORM_CODE(aOp)] = CMP_FORM_NAME(cmpRead, Dummy),
#define CMP_FORM_SLOT_CODE(aOp, ...)             CMP_FORM_CODE(aOp),
#define CMP_FORM_SLOT_FORM(aOp, ...)             [CMP_FORM_CODE(aOp)] = &CMP_FORM_NAME(cmpForm, aOp)::sForm,
#define CMP_FORM_SLOT_NO_FORM(aOp)               [CMP_FORM_CODE(aOp)] = nullptr,

// The codes of a list run 0, 1, 2, ... up to the table size, so every slot is filled.
constexpr bool cmpFormCodesRunFromZero(const uint8_t *aCodes, size_t aCount, size_t aTableSize)
{
    for (size_t i = 0; i < aCount; i++) {
        if (aCodes[i] != i) {
            return false;
        }
    }
    return aCount == aTableSize;
}

#define CMP_FORM_DEFINE_TABLES(aList, aTableSize)                                                                \
    namespace {                                                                                                  \
    constexpr uint8_t sFormCodes[] = {aList(CMP_FORM_SLOT_CODE, CMP_FORM_SLOT_CODE, CMP_FORM_SLOT_CODE,         \
                                            CMP_FORM_SLOT_CODE, CMP_FORM_IGNORE, CMP_FORM_IGNORE1)};             \
    static_assert(cmpFormCodesRunFromZero(sFormCodes, std::size(sFormCodes), aTableSize),                       \
                  "one form per code, in code order");                                                          \
    }                                                                                                            \
    const cmpArgInitializeFunction CMP_FORM_NAME(gCmpArgInitializeFunction, Client)[aTableSize] = {                       \
        aList(CMP_FORM_SLOT_INIT, CMP_FORM_SLOT_INIT, CMP_FORM_SLOT_ARG_NULL, CMP_FORM_SLOT_ARG_NULL,            \
              CMP_FORM_IGNORE, CMP_FORM_IGNORE1)};                                                              \
    const cmpArgFinalizeFunction CMP_FORM_NAME(gCmpArgFinalizeFunction, Client)[aTableSize] = {                         \
        aList(CMP_FORM_SLOT_FINAL, CMP_FORM_SLOT_FINAL, CMP_FORM_SLOT_ARG_NULL, CMP_FORM_SLOT_ARG_NULL,          \
              CMP_FORM_IGNORE, CMP_FORM_IGNORE1)};                                                              \
    const cmpReadFunction CMP_FORM_NAME(gCmpReadFunction, Client)[aTableSize] = {                            \
        aList(CMP_FORM_SLOT_READ, CMP_FORM_SLOT_READ, CMP_FORM_SLOT_READ, CMP_FORM_SLOT_READ_DUMMY,              \
              CMP_FORM_IGNORE, CMP_FORM_IGNORE1)};                                                              \
    const cmpWriteFunction CMP_FORM_NAME(gCmpWriteFunction, Client)[aTableSize] = {                           \
        aList(CMP_FORM_SLOT_WRITE, CMP_FORM_SLOT_WRITE, CMP_FORM_SLOT_WRITE, CMP_FORM_SLOT_WRITE_DUMMY,          \
              CMP_FORM_IGNORE, CMP_FORM_IGNORE1)};                                                              \
    const cmpForm *const CMP_FORM_NAME(gCmpForm, Client)[aTableSize] = {                                        \
        aList(CMP_FORM_SLOT_FORM, CMP_FORM_SLOT_FORM, CMP_FORM_SLOT_NO_FORM, CMP_FORM_SLOT_NO_FORM,             \
              CMP_FORM_IGNORE, CMP_FORM_IGNORE1)};

/* ==== end of Resumable marshalling ==== */
