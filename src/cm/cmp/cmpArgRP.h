// The replication module's field-by-field forms: operations 0 to 41 with fields, 42 to 55
// without a usable form, their argument records and their functions.
//
// CMP_FORM_RP_LIST is the one table of these forms (expansion rules in cmpMarshal.h):
// records, transfer functions, the nine initialiser and finaliser pairs and the four
// form tables of gCmpModuleClientRP (cmpMarshalRP.cpp) all come from it. Two records
// declare their members in another order than the wire's and are written out below; the
// form's field entries check their members' types. Members named mField<N> carry field
// N of the wire without a meaning at this layer. No context of this client selects the
// module; its readers must still be safe against any input.
#pragma once

#include "cm/cmp/cmpMarshal.h"

/* ==== Replication protocol module ==== */

#define CMP_OP_RP_FORM_MAX 56  // codes with a slot in the four form tables

// The four fields that 27 operations begin with.
#define CMP_FORM_RP_HEAD(F) F(UInt, mField1) F(UInt, mField2) F(ULong, mField3) F(ULong, mField4)

// The position of an entry in the list is its operation code, so an entry inserted, removed or
// moved shifts every code after it: Version is 0, MetaRepl 1, HandshakeAck 6, LobTrim 41 and
// MetaInitialize 55. The order of the field entries is the order on the wire. The second argument
// says whether the record holds variable data: Plain records have none, while Var names the
// initialiser and finaliser pair, which for LobPartialWrite is PartialWrite and not the
// operation's own name. A record that gains a Variable field must change from Plain to Var, or
// that member is used without being initialised.
#define CMP_FORM_RP_LIST(FORM, HAND, NONE, DUMMY, F, RESERVED)                                                \
    FORM(Version, Plain, F(ULong, mVersion))                                                                \
    HAND(MetaRepl, Var(MetaRepl),                                                                           \
         F(Variable, mField1) F(SInt, mField2) F(SInt, mField3) F(SInt, mField4) F(UInt, mField5)           \
         F(UInt, mField6) F(UInt, mField7) F(ULong, mField8) F(Variable, mField9) F(UInt, mField10)         \
         F(UInt, mField11) F(UInt, mField12) F(ULong, mField13) RESERVED(ULong) F(Variable, mField15)       \
         F(Variable, mField16) F(Variable, mField17) F(UInt, mField18) F(UInt, mField19) F(SInt, mField20)  \
         F(Variable, mField21))                                                                             \
    FORM(MetaReplTbl, Var(MetaReplTbl),                                                                     \
         F(Variable, mField1) F(Variable, mField2) F(Variable, mField3) F(Variable, mField4)                \
         F(Variable, mField5) F(Variable, mField6) F(Variable, mField7) F(Variable, mField8)                \
         F(Variable, mField9) F(UInt, mField10) F(UInt, mField11) F(ULong, mField12) F(UInt, mField13)      \
         F(UInt, mField14) F(SInt, mField15) F(SInt, mField16) F(ULong, mField17) F(Variable, mField18))    \
    FORM(MetaReplCol, Var(MetaReplCol),                                                                     \
         F(Variable, mField1) F(UInt, mField2) F(UInt, mField3) F(UInt, mField4) F(UInt, mField5)           \
         F(UInt, mField6) F(UInt, mField7) F(UInt, mField8) F(SInt, mField9) F(SInt, mField10)              \
         F(SInt, mField11) F(Variable, mField12) F(Variable, mField13) F(Variable, mField14)                \
         F(Variable, mField15))                                                                             \
    FORM(MetaReplIdx, Var(MetaReplIdx),                                                                     \
         F(Variable, mField1) F(UInt, mField2) F(UInt, mField3) F(UInt, mField4) F(UInt, mField5)           \
         F(UInt, mField6))                                                                                  \
    FORM(MetaReplIdxCol, Plain, F(UInt, mField1) F(UInt, mField2))                                         \
    HAND(HandshakeAck, Var(HandshakeAck), F(UInt, mField1) F(ULong, mField2) F(SInt, mField3) F(Variable, mField4)) \
    FORM(TrBegin, Plain, CMP_FORM_RP_HEAD(F))                                                               \
    FORM(TrCommit, Plain, CMP_FORM_RP_HEAD(F))                                                              \
    FORM(TrAbort, Plain, CMP_FORM_RP_HEAD(F))                                                               \
    FORM(SPSet, Var(SPSet), CMP_FORM_RP_HEAD(F) F(UInt, mField5) F(Variable, mField6))                     \
    FORM(SPAbort, Var(SPAbort), CMP_FORM_RP_HEAD(F) F(UInt, mField5) F(Variable, mField6))                 \
    FORM(StmtBegin, Plain, CMP_FORM_RP_HEAD(F) F(UInt, mField5))                                            \
    FORM(StmtEnd, Plain, CMP_FORM_RP_HEAD(F) F(UInt, mField5))                                              \
    FORM(CursorOpen, Plain, CMP_FORM_RP_HEAD(F) F(UInt, mField5))                                           \
    FORM(CursorClose, Plain, CMP_FORM_RP_HEAD(F) F(UInt, mField5))                                          \
    FORM(Insert, Plain, CMP_FORM_RP_HEAD(F) F(UInt, mField5) F(ULong, mField6) F(UInt, mField7))            \
    FORM(Update, Plain, CMP_FORM_RP_HEAD(F) F(UInt, mField5) F(ULong, mField6) F(UInt, mField7) F(UInt, mField8)) \
    FORM(Delete, Plain, CMP_FORM_RP_HEAD(F) F(UInt, mField5) F(ULong, mField6) F(UInt, mField7))            \
    FORM(UIntID, Plain, F(UInt, mID))                                                                       \
    FORM(Value, Var(Value), F(Variable, mValueData))                                                        \
    FORM(Stop, Plain, CMP_FORM_RP_HEAD(F) F(ULong, mField5))                                                \
    FORM(KeepAlive, Plain, CMP_FORM_RP_HEAD(F) F(ULong, mField5))                                           \
    FORM(Flush, Plain, CMP_FORM_RP_HEAD(F) F(UInt, mField5))                                                \
    FORM(FlushAck, Plain, CMP_FORM_RP_HEAD(F))                                                              \
    FORM(Ack, Plain,                                                                                        \
         F(UInt, mField1) F(UInt, mField2) F(UInt, mField3) F(ULong, mField4) F(ULong, mField5)             \
         F(ULong, mField6) F(ULong, mField7) F(ULong, mField8))                                             \
    FORM(LobCursorOpen, Plain,                                                                              \
         CMP_FORM_RP_HEAD(F) F(ULong, mField5) F(ULong, mField6) F(UInt, mField7) F(UInt, mField8))         \
    FORM(LobCursorClose, Plain, CMP_FORM_RP_HEAD(F) F(ULong, mField5))                                      \
    FORM(LobPrepare4Write, Plain,                                                                           \
         CMP_FORM_RP_HEAD(F) F(ULong, mField5) F(UInt, mField6) F(UInt, mField7) F(UInt, mField8))          \
    FORM(LobPartialWrite, Var(PartialWrite),                                                                \
         CMP_FORM_RP_HEAD(F) F(ULong, mField5) F(UInt, mField6) F(UInt, mField7) F(Variable, mField8))      \
    FORM(LobFinish2Write, Plain, CMP_FORM_RP_HEAD(F) F(ULong, mField5))                                     \
    FORM(TxAck, Plain, F(UInt, mField1) F(ULong, mField2))                                                  \
    FORM(RequestAck, Plain, F(UInt, mField1))                                                               \
    FORM(Handshake, Plain, CMP_FORM_RP_HEAD(F))                                                             \
    FORM(SyncPKBegin, Plain, CMP_FORM_RP_HEAD(F))                                                           \
    FORM(SyncPK, Plain, CMP_FORM_RP_HEAD(F) F(ULong, mField5) F(UInt, mField6))                             \
    FORM(SyncPKEnd, Plain, CMP_FORM_RP_HEAD(F))                                                             \
    FORM(FailbackEnd, Plain, CMP_FORM_RP_HEAD(F))                                                           \
    FORM(SyncTableNumber, Plain, F(UInt, mTableNumber))                                                     \
    FORM(SyncStart, Plain, F(UInt, mField1))                                                                \
    FORM(SyncRebuildIndex, Plain, F(UInt, mField1))                                                         \
    FORM(LobTrim, Plain, CMP_FORM_RP_HEAD(F) F(ULong, mField5) F(UInt, mField6))                            \
    DUMMY(MetaReplCheck)                                                                                    \
    DUMMY(MetaDictTableCount)                                                                               \
    DUMMY(AckonDML)                                                                                         \
    DUMMY(AckEager)                                                                                         \
    DUMMY(DDLSyncInfo)                                                                                      \
    DUMMY(DDLSyncMsg)                                                                                       \
    DUMMY(DDLSyncMsgAck)                                                                                    \
    DUMMY(DDLSyncCancel)                                                                                    \
    DUMMY(DDLReplicateHandshake)                                                                            \
    DUMMY(DDLReplicateQueryStatement)                                                                       \
    DUMMY(DDLReplicateExecute)                                                                              \
    DUMMY(DDLReplicateAck)                                                                                  \
    DUMMY(MetaPartitionCount)                                                                               \
    DUMMY(MetaInitialize)

// Declared in another order than the wire's; field 14 of MetaRepl has no member.
struct cmpArgRPMetaRepl {
    // The transfer code finds each member by its offset in the form's field table, so the order
    // here shapes only the memory layout and may differ from the wire. The record has 20 members
    // for 21 wire fields, six of them variable data: fields 1, 9, 15, 16, 17 and 21.
    cmtVariable mField1;
    int32_t     mField2;
    int32_t     mField3;
    int32_t     mField4;
    uint32_t    mField5;
    uint32_t    mField6;
    uint32_t    mField7;
    uint64_t    mField8;
    // Fields 18 to 20 lie here, straight after field 8, but travel between fields 17 and 21. Code
    // that copied the record as one run of bytes, or counted members to find a wire field, would
    // take mField18 for field 9.
    uint32_t    mField18;
    uint32_t    mField19;
    int32_t     mField20;
    cmtVariable mField9;
    uint32_t    mField10;
    uint32_t    mField11;
    uint32_t    mField12;
    uint64_t    mField13;
    // On the wire a 64-bit field 14 comes between mField13 and this one. The writer fills it with
    // all ones and the reader consumes and drops it, so it still counts as a field: leaving it out
    // of the list would make a reader take its bytes for the start of mField15.
    cmtVariable mField15;
    cmtVariable mField16;
    cmtVariable mField17;
    // This is the last field in both orders. A write that stops inside it has a field count of 1
    // left, and the next call picks it up again at index 21 - 1 = 20 of the field table.
    cmtVariable mField21;
};
// The list marks this record HAND, so its entry supplies the wire order and the Var pair but not
// the declaration. A field added to one must be added to the other, with the same type, because
// the field entry names the member and checks its type.
struct cmpArgRPHandshakeAck {
    uint32_t    mField1;
    // On the wire mField2 goes before this one. Where uint64_t is aligned to eight bytes, this
    // order puts the fields at offsets 0, 4 and 8 without a gap; the wire's order would need four
    // bytes of padding after mField1 and would move mField3 to offset 16.
    int32_t     mField3;
    uint64_t    mField2;
    cmtVariable mField4;
};

// The module name has to stay defined until the three expansions below are done. It is undefined
// right after them so that another module's header can set its own without a clash.
#define CMP_FORM_MODULE RP
// This declares the records of the FORM entries. The two HAND records must already be complete
// above, since the union members further down hold them by value, and the DUMMY entries get no
// record at all. For example, the TxAck entry gives cmpArgRPTxAck with a uint32_t mField1 and a
// uint64_t mField2.
CMP_FORM_RECORD_LIST(CMP_FORM_RP_LIST)
CMP_FORM_DECLARE_LIST(CMP_FORM_RP_LIST)
CMP_FORM_DECLARE_TABLES(CMP_OP_RP_FORM_MAX)
#undef CMP_FORM_MODULE

// Operations 42 to 55: both fail at once with "Invalid operation", the state untouched.
int cmpWriteRPDummy(cmbBlock *aBlock, cmiProtocol *aProtocol, cmpMarshalState *aState);
// One reader and one writer serve all fourteen codes, as there are no fields to tell them apart.
// The reader can be reached by a code that the peer chose, which is why it has to report failure
// to its caller instead of stopping the process.
int cmpReadRPDummy(cmbBlock *aBlock, cmiProtocol *aProtocol, cmpMarshalState *aState);

// The members of cmiProtocol's argument union: mRP<Op> for every operation with fields.
#define CMP_ARG_RP_UNION_MEMBER(aOp, aArgs, aFields) cmpArgRP##aOp mRP##aOp;
// The six arguments stand for FORM, HAND, NONE, DUMMY, F and RESERVED in that order. FORM and HAND
// both yield a member, because a record written by hand is used like a generated one; the other
// four expand to nothing. HAND(HandshakeAck, ...) thus becomes "cmpArgRPHandshakeAck
// mRPHandshakeAck;", and the whole list gives 42 members, for codes 0 to 41. The members share the
// same storage, so only the one that matches the protocol's current operation may be used. The
// macro must be expanded where the records are complete types.
#define CMP_ARG_RP_UNION_MEMBERS                                                                         \
    CMP_FORM_RP_LIST(CMP_ARG_RP_UNION_MEMBER, CMP_ARG_RP_UNION_MEMBER, CMP_FORM_IGNORE1, CMP_FORM_IGNORE1, \
                     CMP_FORM_IGNORE, CMP_FORM_IGNORE1)

/* ==== end of Replication protocol module ==== */
