// Which function fills each of the 28 slots of each built-in module: the module's own,
// a shared filler, or nothing. One row per module in registration order. The pending
// records are built from it, and the conformance test walks every record against it.
#pragma once

#include <cstdint>

#include "mt/mtcd/mtd.h"

// Each value selects a source for one slot; pick in mtdPendingModules.cpp does the translation. A
// kind added here without a case there falls to its default branch and leaves the slot null.
enum class mtdSlotKind : uint8_t {
    O,   // the module's own function
    E,   // empty: the slot is null and must never be called
    NA,  // the slot's not-applicable filler
    D,   // the slot's default filler
    DC,  // mtdEncodeCharDefault
    DN,  // mtdEncodeNumericDefault
    F,   // FLOAT's own function of the slot (NUMBER's value and other-vendor slots)
};

// A row with too many kinds does not compile, but one with too few does: the missing entries
// become zero, which is O. Count the entries when editing a row.
#define MTD_SLOT_COUNT 28

// The position in mSlot decides which function is meant. The name is a label for readers and
// tests; mtdPendingModule picks a row by number and does not read it.
struct mtdSlotRow {
    const char *mName;
    mtdSlotKind mSlot[MTD_SLOT_COUNT];
};

namespace mtdSlotMatrixCodes {
// Short aliases that keep each row on one line. They sit in a namespace of their own so that
// one-letter names do not spill into files including this header.
constexpr mtdSlotKind O = mtdSlotKind::O, E = mtdSlotKind::E, NA = mtdSlotKind::NA, D = mtdSlotKind::D,
                      DC = mtdSlotKind::DC, DN = mtdSlotKind::DN, F = mtdSlotKind::F;

// Slots by index: 0 initialize, 1 estimate, 2 value, 3 actualSize, 4 getPrecision, 5 null, 6 hash,
// 7 isNull, 8 isTrue, 9 logicalComp, 10 to 15 the key comparisons, 16 canonize, 17 endian, 18
// validate, 19 selectivity, 20 encode, 21 decode, 22 compileFmt, 23 valueFromOtherVendor, 24
// makeColumnInfo, 25 storedValue2MtdValue, 26 nullValueSize, 27 headerSize. Pending records name
// their row by number, so inserting or moving a row means changing those numbers too.
inline constexpr mtdSlotRow kRows[MTD_BUILTIN_MODULE_COUNT] = {
    {.mName = "BIGINT", .mSlot = {O, O, O, O, NA, O, O, O, NA, O, O, O, O, O, O, O, D, O, O, O, O, D, D, D, D, O, O, D}},
    {.mName = "BIT", .mSlot = {O, O, O, O, O, O, O, O, NA, O, O, O, O, O, O, O, O, O, O, NA, NA, D, D, D, D, O, O, O}},
    {.mName = "VARBIT", .mSlot = {O, O, O, O, O, O, O, O, NA, O, O, O, O, O, O, O, O, O, O, NA, NA, D, D, D, D, O, O, O}},
    {.mName = "BLOB", .mSlot = {O, O, O, O, NA, O, O, O, NA, E, E, E, E, E, E, E, D, O, O, NA, NA, D, D, D, D, O, O, O}},
    {.mName = "BOOLEAN", .mSlot = {O, O, O, O, NA, O, O, O, O, O, O, O, E, E, E, E, D, O, O, NA, E, D, D, D, D, O, O, O}},
    {.mName = "CHAR", .mSlot = {O, O, O, O, O, O, O, O, NA, O, O, O, O, O, O, O, O, O, O, O, DC, D, D, O, D, O, O, O}},
    {.mName = "DATE", .mSlot = {O, O, O, O, NA, O, O, O, NA, O, O, O, O, O, O, O, D, O, O, O, O, O, O, O, D, O, O, D}},
    {.mName = "DOUBLE", .mSlot = {O, O, O, O, NA, O, O, O, NA, O, O, O, O, O, O, O, D, O, O, O, O, D, D, D, D, O, O, D}},
    {.mName = "FLOAT", .mSlot = {O, O, O, O, O, O, O, O, NA, O, O, O, O, O, O, O, O, O, O, O, DN, D, D, O, D, O, O, O}},
    {.mName = "INTEGER", .mSlot = {O, O, O, O, NA, O, O, O, NA, O, O, O, O, O, O, O, D, O, O, O, O, D, D, D, D, O, O, D}},
    {.mName = "INTERVAL", .mSlot = {O, O, O, O, NA, O, O, O, NA, O, O, O, E, E, E, E, D, O, O, NA, E, D, D, D, D, O, NA, D}},
    {.mName = "LIST", .mSlot = {O, O, O, O, NA, O, O, O, NA, E, E, E, E, E, E, E, D, O, O, NA, E, E, E, D, D, NA, NA, NA}},
    {.mName = "NULL", .mSlot = {O, O, O, O, NA, O, O, O, NA, O, O, O, O, O, O, O, D, O, O, NA, E, D, D, D, D, O, NA, D}},
    {.mName = "NUMBER", .mSlot = {O, E, F, E, E, E, E, E, E, E, E, E, E, E, E, E, E, E, O, NA, DN, D, D, F, D, NA, NA, NA}},
    {.mName = "NUMERIC", .mSlot = {O, O, O, O, O, O, O, O, NA, O, O, O, O, O, O, O, O, O, O, O, DN, D, D, O, D, O, O, O}},
    {.mName = "REAL", .mSlot = {O, O, O, O, NA, O, O, O, NA, O, O, O, O, O, O, O, D, O, O, O, O, D, D, D, D, O, O, D}},
    {.mName = "SMALLINT", .mSlot = {O, O, O, O, NA, O, O, O, NA, O, O, O, O, O, O, O, D, O, O, O, O, D, D, D, D, O, O, D}},
    {.mName = "VARCHAR", .mSlot = {O, O, O, O, O, O, O, O, NA, O, O, O, O, O, O, O, O, O, O, E, DC, D, D, O, D, O, O, O}},
    {.mName = "BYTE", .mSlot = {O, O, O, O, O, O, O, O, NA, O, O, O, O, O, O, O, O, O, O, NA, NA, D, D, D, D, O, O, O}},
    {.mName = "NIBBLE", .mSlot = {O, O, O, O, O, O, O, O, NA, O, O, O, O, O, O, O, O, O, O, NA, NA, D, D, D, D, O, O, O}},
    {.mName = "CLOB", .mSlot = {O, O, O, O, NA, O, O, O, NA, E, E, E, E, E, E, E, D, O, O, NA, NA, D, D, O, D, O, O, O}},
    {.mName = "BINARY", .mSlot = {O, O, O, O, O, O, O, O, NA, E, E, E, E, E, E, E, D, O, O, NA, NA, D, D, D, D, O, NA, O}},
    {.mName = "NCHAR", .mSlot = {O, O, O, O, O, O, O, O, NA, O, O, O, O, O, O, O, O, O, O, D, DC, D, D, O, D, O, O, O}},
    {.mName = "NVARCHAR", .mSlot = {O, O, O, O, O, O, O, O, NA, O, O, O, O, O, O, O, O, O, O, D, DC, D, D, O, D, O, O, O}},
    {.mName = "ECHAR", .mSlot = {O, O, O, O, NA, O, O, O, NA, O, O, O, O, O, O, O, O, O, O, D, NA, D, D, D, D, O, O, O}},
    {.mName = "EVARCHAR", .mSlot = {O, O, O, O, NA, O, O, O, NA, O, O, O, O, O, O, O, O, O, O, D, NA, D, D, D, D, O, O, O}},
    {.mName = "VARBYTE", .mSlot = {O, O, O, O, O, O, O, O, NA, O, O, O, O, O, O, O, O, O, O, NA, NA, D, D, D, D, O, O, O}},
};
}  // namespace mtdSlotMatrixCodes

// A reference to the array and not a pointer, so its bound stays part of the type and a row number
// out of range is caught when a record is built at compile time.
inline constexpr const mtdSlotRow (&mtdSlotMatrix)[MTD_BUILTIN_MODULE_COUNT] = mtdSlotMatrixCodes::kRows;

// Stand-ins for the own slots of modules not built yet: each raises
// MTD_ERR_NOT_APPLICABLE and answers -1, or the neutral value of its result type.
int32_t  mtdPendingEstimate(uint32_t *, uint32_t *, int32_t *, int32_t *);
int32_t  mtdPendingValue(mtcTemplate *, mtcColumn *, void *, uint32_t *, uint32_t, const void *, uint32_t,
                         int32_t *);
uint32_t mtdPendingActualSize(const mtcColumn *, const void *, uint32_t);
int32_t  mtdPendingGetPrecision(const mtcColumn *, const void *, uint32_t, int32_t *, int32_t *);
// With no result to return, the raised error is the only sign of refusal. The same holds for
// mtdPendingEndian.
void     mtdPendingNull(const mtcColumn *, void *, uint32_t);
uint32_t mtdPendingHash(uint32_t, const mtcColumn *, const void *, uint32_t);
bool     mtdPendingIsNull(const mtcColumn *, const void *, uint32_t);
int32_t  mtdPendingIsTrue(bool *, const mtcColumn *, const void *, uint32_t);
// Serves all seven comparison slots, so the error alone does not tell which of them was called.
int32_t  mtdPendingCompare(mtdValueInfo *, mtdValueInfo *);
int32_t  mtdPendingCanonize(const mtcColumn *, void **, mtdValueInfo *, const mtcColumn *, void *,
                            mtdValueInfo *, mtcTemplate *);
void     mtdPendingEndian(void *);
int32_t  mtdPendingValidate(mtcColumn *, void *, uint32_t);
double   mtdPendingSelectivity(void *, void *, void *, void *);
// Used only where slot 20 is O, as for BIGINT; rows with DC or DN get a working shared function
// instead.
int32_t  mtdPendingEncode(mtcColumn *, void *, uint32_t, uint8_t *, uint32_t, uint8_t *, uint32_t *, int32_t *);
// Covers O and F alike, so NUMBER, which borrows FLOAT's function, refuses in the same way as
// FLOAT.
int32_t  mtdPendingValueFromOtherVendor(mtcColumn *, void *, uint32_t *, uint32_t, const void *, int32_t,
                                        int32_t *);
int32_t  mtdPendingStoredValue2MtdValue(uint32_t, void *, uint32_t, uint32_t, const void *);
// Takes no arguments, so the answer can depend only on the type and never on a value or column.
uint32_t mtdPendingNullValueSize();
uint32_t mtdPendingHeaderSize();
