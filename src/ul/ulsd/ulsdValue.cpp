// Values in the data-type modules' in-memory form: the shard-core application types
// 30000 + m, parameters sent from that form, and wire values of fetched columns and output
// parameters copied into it.
//
// One table by server type (kValueForms) holds both directions of each value's form and
// the checks a copy makes. Every wire value is read within the bytes the caller
// says are left; a value that does not fit its slot or the room left writes nothing.
#include "ul/ulsd/ulsd.h"

#include <cstring>
#include <iterator>

#include "ul/uln/ulnColumn.h"
#include "ul/uln/ulnDesc.h"
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnObject.h"
#include "ul/uln/ulnParamDataIn.h"
#include "ul/uln/ulnStmt.h"
#include "ul/uln/ulnTypes.h"

namespace {

// ---- the application type of a shard-core binding ----

struct TypeMapRow {
    // Used only by the order check below; lookups take the row by its position and never compare
    // this field.
    ulnMTYPE mMTYPE;
    ulnCTYPE mCTYPE;
};

// Indexed directly by server type. ULN_CTYPE_MAX marks a type without an application type here,
// such as the LOBs and GEOMETRY, and is also what the lookups return for a type out of range.
constexpr TypeMapRow kTypeMap[] = {
    {ULN_MTYPE_NULL, ULN_CTYPE_NULL},         {ULN_MTYPE_CHAR, ULN_CTYPE_CHAR},
    {ULN_MTYPE_VARCHAR, ULN_CTYPE_CHAR},      {ULN_MTYPE_NUMBER, ULN_CTYPE_NUMERIC},
    {ULN_MTYPE_NUMERIC, ULN_CTYPE_NUMERIC},   {ULN_MTYPE_BIT, ULN_CTYPE_BIT},
    {ULN_MTYPE_SMALLINT, ULN_CTYPE_SSHORT},   {ULN_MTYPE_INTEGER, ULN_CTYPE_SLONG},
    {ULN_MTYPE_BIGINT, ULN_CTYPE_SBIGINT},    {ULN_MTYPE_REAL, ULN_CTYPE_BINARY},
    {ULN_MTYPE_FLOAT, ULN_CTYPE_NUMERIC},     {ULN_MTYPE_DOUBLE, ULN_CTYPE_DOUBLE},
    {ULN_MTYPE_BINARY, ULN_CTYPE_BINARY},     {ULN_MTYPE_VARBIT, ULN_CTYPE_BINARY},
    {ULN_MTYPE_NIBBLE, ULN_CTYPE_BINARY},     {ULN_MTYPE_BYTE, ULN_CTYPE_CHAR},
    {ULN_MTYPE_VARBYTE, ULN_CTYPE_CHAR},      {ULN_MTYPE_TIMESTAMP, ULN_CTYPE_TIMESTAMP},
    {ULN_MTYPE_DATE, ULN_CTYPE_DATE},         {ULN_MTYPE_TIME, ULN_CTYPE_TIME},
    {ULN_MTYPE_INTERVAL, ULN_CTYPE_CHAR},     {ULN_MTYPE_BLOB, ULN_CTYPE_MAX},
    {ULN_MTYPE_CLOB, ULN_CTYPE_MAX},          {ULN_MTYPE_BLOB_LOCATOR, ULN_CTYPE_MAX},
    {ULN_MTYPE_CLOB_LOCATOR, ULN_CTYPE_MAX},  {ULN_MTYPE_GEOMETRY, ULN_CTYPE_MAX},
    {ULN_MTYPE_NCHAR, ULN_CTYPE_CHAR},        {ULN_MTYPE_NVARCHAR, ULN_CTYPE_CHAR},
};
// The array takes its size from its rows, so a type added without a row, or a row too many, stops
// the build here.
static_assert(sizeof(kTypeMap) / sizeof(kTypeMap[0]) == ULN_MTYPE_MAX, "one row per server type");

// Evaluated at compile time. Two swapped rows would keep the size right but give both types the
// wrong application type, which only this check catches.
constexpr bool typeMapInOrder()
{
    for (uint32_t i = 0; i < ULN_MTYPE_MAX; i++) {
        if (kTypeMap[i].mMTYPE != i) {
            return false;
        }
    }
    return true;
}
static_assert(typeMapInOrder(), "rows in server type order");

// ---- byte orders ----

uint64_t readBE(const uint8_t *aBytes, int aWidth)
{
    // The first byte ends up highest: the bytes 01 02 with a width of 2 give 1, then 1 * 256 + 2 =
    // 258. Widths go up to 8.
    uint64_t sValue = 0;
    for (int i = 0; i < aWidth; i++) {
        sValue = (sValue << 8) | aBytes[i];
    }
    return sValue;
}

void writeBE(uint8_t *aTarget, uint64_t aValue, int aWidth)
{
    // Highest byte first: 258 in two bytes writes 258 >> 8 = 1, then the low byte 2. Bits above
    // the width are dropped.
    for (int i = aWidth - 1; i >= 0; i--) {
        *aTarget++ = (uint8_t)(aValue >> (8 * i));
    }
}

// Goes through memcpy because values in a packed row or parameter need not be aligned for their
// type. A width other than 1, 2 or 4 is read as 8 bytes.
uint64_t readHost(const uint8_t *aBytes, int aWidth)
{
    uint64_t sValue = 0;
    switch (aWidth) {
    case 1: sValue = aBytes[0]; break;
    case 2: { uint16_t v; std::memcpy(&v, aBytes, 2); sValue = v; break; }
    case 4: { uint32_t v; std::memcpy(&v, aBytes, 4); sValue = v; break; }
    default: std::memcpy(&sValue, aBytes, 8); break;
    }
    return sValue;
}

// The counterpart of readHost, with the same widths and no need for an aligned target. The casts
// keep the low bytes of the value.
void writeHost(uint8_t *aTarget, uint64_t aValue, int aWidth)
{
    switch (aWidth) {
    case 1: aTarget[0] = (uint8_t)aValue; break;
    case 2: { uint16_t v = (uint16_t)aValue; std::memcpy(aTarget, &v, 2); break; }
    case 4: { uint32_t v = (uint32_t)aValue; std::memcpy(aTarget, &v, 4); break; }
    default: std::memcpy(aTarget, &aValue, 8); break;
    }
}

// ---- wire values into their in-memory form ----

// One copy: the wire value and the bytes left behind it, the destination with its room
// and slot, and the column record to fill.
struct CopyIn {
    const uint8_t *mSrc;
    uint32_t       mSrcLimit;
    uint8_t       *mDest;
    // Bytes from mDest to the end of the row buffer, not just of this column.
    uint32_t       mRoom;
    // The size the coordinator gave for this column; a copy may not write beyond it even when the
    // row has room left.
    uint32_t       mSlot;
    // Changed only once the checks of a copy have passed, so a refused value leaves the record as
    // it was.
    ulnColumn     *mColumn;
};

// The common end of every successful copy. A data length of -1 stands for NULL, and aConsumed is
// the number of wire bytes the value took, its head included. The precision stays 0 except for bit
// and nibble values, which put their count there.
int32_t done(const CopyIn &aIn, int32_t aDataLength, uint32_t aConsumed, uint32_t aPrecision = 0)
{
    aIn.mColumn->mDataLength = aDataLength;
    aIn.mColumn->mMtLength = aConsumed;
    aIn.mColumn->mPrecision = aPrecision;
    return 0;
}

// The room and the slot both take aSize bytes (a slot smaller than the value would spill
// into the next column of the row).
bool fits(const CopyIn &aIn, uint64_t aSize) { return aIn.mRoom >= aIn.mSlot && aIn.mSlot >= aSize; }

// The NULL type still takes one byte on the wire and one in the slot, so both are checked.
int32_t copyNull(const CopyIn &aIn)
{
    if (aIn.mSrcLimit < 1 || !fits(aIn, 1)) {
        return -1;
    }
    aIn.mDest[0] = aIn.mSrc[0];
    return done(aIn, -1, 1);
}

int32_t copyNumeric(const CopyIn &aIn)
{
    if (aIn.mSrcLimit < 1) {
        return -1;
    }
    // The first byte counts the bytes behind it: a 3 means 4 bytes are copied and consumed. A 0 is
    // NULL, and its single byte is still copied.
    uint32_t sLength = aIn.mSrc[0];
    if (aIn.mSrcLimit < 1 + sLength || !fits(aIn, 1 + sLength)) {
        return -1;
    }
    std::memcpy(aIn.mDest, aIn.mSrc, 1 + sLength);
    // A value that is not NULL reports the fixed numeric length, not the number of bytes it had on
    // the wire.
    return done(aIn, sLength == 0 ? -1 : ULN_COLUMN_NUMERIC_LENGTH, 1 + sLength);
}

int32_t copyBits(const CopyIn &aIn)
{
    if (aIn.mSrcLimit < 4) {
        return -1;
    }
    uint32_t sBits = (uint32_t)readBE(aIn.mSrc, 4);
    // Ten bits take (10 + 7) / 8 = 2 bytes, so 6 are consumed with the count. The sum is done in
    // 64 bits because a count near the 32-bit limit would wrap to a tiny size and pass the check
    // below.
    uint64_t sBytes = ((uint64_t)sBits + 7) / 8;
    // The subtraction cannot wrap, since at least 4 bytes were found above.
    if (aIn.mSrcLimit - 4 < sBytes || !fits(aIn, 4 + sBytes)) {
        return -1;
    }
    writeHost(aIn.mDest, sBits, 4);
    std::memcpy(aIn.mDest + 4, aIn.mSrc + 4, (size_t)sBytes);
    return done(aIn, sBytes == 0 ? -1 : (int32_t)sBytes, (uint32_t)sBytes + 4, sBits);
}

// Turns a big-endian value into host order. REAL and DOUBLE pass through as plain bit patterns of
// their width. IntegerNull is set for INTEGER alone; the other widths report their length whatever
// the bits are.
template <int Width, bool IntegerNull = false>
int32_t copyFixed(const CopyIn &aIn)
{
    if (aIn.mSrcLimit < (uint32_t)Width || !fits(aIn, Width)) {
        return -1;
    }
    uint64_t sValue = readBE(aIn.mSrc, Width);
    writeHost(aIn.mDest, sValue, Width);
    // The NULL of an INTEGER is the pattern 0x80000000. It is written to the slot like any value;
    // only the reported length of -1 tells them apart.
    bool sNull = IntegerNull && sValue == 0x80000000u;
    return done(aIn, sNull ? -1 : Width, Width);
}

// A value of a big-endian length (aWidth bytes) in a head of aHead bytes, then that many
// bytes: false unless all of it lies behind the cursor and fits the slot.
bool measure(const CopyIn &aIn, int aWidth, uint32_t aHead, uint32_t *aLength)
{
    if (aIn.mSrcLimit < aHead) {
        return false;
    }
    *aLength = (uint32_t)readBE(aIn.mSrc, aWidth);
    // The head was checked first, so the subtraction cannot wrap, and the sum is 64 bits wide so
    // that a huge length cannot wrap into a small one. With a head of 8, a length of 5 needs 13
    // bytes on the wire and in the slot.
    return aIn.mSrcLimit - aHead >= *aLength && fits(aIn, (uint64_t)*aLength + aHead);
}

int32_t copyBinary(const CopyIn &aIn)
{
    uint32_t sLength = 0;
    // The head is 8 bytes even when the length is 0, but only its first 4 are read.
    if (!measure(aIn, 4, 8, &sLength)) {
        return -1;
    }
    writeHost(aIn.mDest, sLength, 4);
    // In memory both words of the head hold the length; the second word on the wire is not used.
    writeHost(aIn.mDest + 4, sLength, 4);
    std::memcpy(aIn.mDest + 8, aIn.mSrc + 8, sLength);
    return done(aIn, sLength == 0 ? -1 : (int32_t)sLength, sLength + 8);
}

int32_t copyNibble(const CopyIn &aIn)
{
    if (aIn.mSrcLimit < 1) {
        return -1;
    }
    // A count of 255 is NULL and takes just its own byte. Otherwise two nibbles share a byte,
    // rounded up: 5 nibbles take 3 bytes, and 4 are consumed.
    uint32_t sNibbles = aIn.mSrc[0];
    bool     sNull = sNibbles == 255;
    uint32_t sBytes = sNull ? 0 : (sNibbles + 1) / 2;
    if (aIn.mSrcLimit - 1 < sBytes || !fits(aIn, sBytes + 1)) {
        return -1;
    }
    std::memcpy(aIn.mDest, aIn.mSrc, sBytes + 1);
    // The length is in bytes, the precision in nibbles. A count of 0 is an empty value of length 0
    // here, not NULL.
    return done(aIn, sNull ? -1 : (int32_t)sBytes, sBytes + 1, sNull ? 0 : sNibbles);
}

// Same wire shape as text, but the slot behind the value is left untouched instead of being filled
// with blanks.
int32_t copyBytes(const CopyIn &aIn)
{
    uint32_t sLength = 0;
    if (!measure(aIn, 2, 2, &sLength)) {
        return -1;
    }
    writeHost(aIn.mDest, sLength, 2);
    std::memcpy(aIn.mDest + 2, aIn.mSrc + 2, sLength);
    return done(aIn, sLength == 0 ? -1 : (int32_t)sLength, sLength + 2);
}

// Text fills its whole slot: the length, then the bytes, blanks up to the slot's end.
int32_t copyText(const CopyIn &aIn)
{
    uint32_t sLength = 0;
    if (!measure(aIn, 2, 2, &sLength)) {
        return -1;
    }
    writeHost(aIn.mDest, sLength, 2);
    // The slot holds at least 2 bytes after measure, so the size cannot wrap. With a slot of 10
    // and a text of 3, 8 blanks are set, 3 are overwritten and 5 remain.
    std::memset(aIn.mDest + 2, ' ', aIn.mSlot - 2);
    std::memcpy(aIn.mDest + 2, aIn.mSrc + 2, sLength);
    aIn.mColumn->mBuffer = nullptr;
    return done(aIn, sLength == 0 ? -1 : (int32_t)sLength, sLength + 2);
}

// The driver's TIMESTAMP (the server's DATE): year, month-day-hour, minute-second-microsecond.
int32_t copyDate(const CopyIn &aIn)
{
    if (aIn.mSrcLimit < 8 || !fits(aIn, 8)) {
        return -1;
    }
    // The three fields are converted one by one. Swapping all 8 bytes as a single number would
    // also reverse the order of the fields on a little-endian host.
    writeHost(aIn.mDest, readBE(aIn.mSrc, 2), 2);
    writeHost(aIn.mDest + 2, readBE(aIn.mSrc + 2, 2), 2);
    writeHost(aIn.mDest + 4, readBE(aIn.mSrc + 4, 4), 4);
    return done(aIn, 8, 8);
}

int32_t copyInterval(const CopyIn &aIn)
{
    if (aIn.mSrcLimit < 16 || !fits(aIn, 16)) {
        return -1;
    }
    // Two separate 8-byte halves, each converted on its own so that their order is kept.
    writeHost(aIn.mDest, readBE(aIn.mSrc, 8), 8);
    writeHost(aIn.mDest + 8, readBE(aIn.mSrc + 8, 8), 8);
    return done(aIn, 16, 16);
}

// Contract of a copy: 0 with the slot and the column record filled, or -1 with neither touched.
// All checks therefore come before the first write.
typedef int32_t (*CopyFn)(const CopyIn &aIn);

// ---- in-memory values into their wire form ----

// Appends the wire form of one in-memory value; false when the type has none or memory
// runs out.
struct CopyOut {
    ulnStmt       *mStmt;
    // No size comes with the value: its own length head decides how many bytes are read, so the
    // caller must hand over a complete value.
    const uint8_t *mValue;
};

bool append(const CopyOut &aOut, const uint8_t *aBytes, uint64_t aSize)
{
    uint8_t *sTarget = ulnStmtChunkReserve(aOut.mStmt, aSize);
    if (sTarget == nullptr) {
        return false;
    }
    // An empty text or bit value has no bytes behind its length, so there is nothing to copy.
    if (aSize > 0) {
        std::memcpy(sTarget, aBytes, (size_t)aSize);
    }
    // The reserve does not count the bytes as used; this does, once they are in place, so the next
    // append goes behind them.
    aOut.mStmt->mChunk.mUsed += (uint32_t)aSize;
    return true;
}

bool appendBE(const CopyOut &aOut, uint64_t aValue, int aWidth)
{
    // Room for the widest number, 8 bytes; aWidth must not exceed it.
    uint8_t sBytes[8];
    writeBE(sBytes, aValue, aWidth);
    return append(aOut, sBytes, aWidth);
}

// Succeeds without sending a byte, unlike a null table entry, which makes the whole copy fail.
bool outNothing(const CopyOut &) { return true; }

// Only the counted bytes are sent, without the blanks that fill a slot: a text of 3 makes 5 wire
// bytes. BYTE and VARBYTE share this form.
bool outText(const CopyOut &aOut)
{
    uint64_t sLength = readHost(aOut.mValue, 2);
    return appendBE(aOut, sLength, 2) && append(aOut, aOut.mValue + 2, sLength);
}

// The length byte and the bytes behind it are the same in both forms, so no byte order is
// converted.
bool outNumeric(const CopyOut &aOut) { return append(aOut, aOut.mValue, 1 + (uint64_t)aOut.mValue[0]); }

bool outBits(const CopyOut &aOut)
{
    uint64_t sBits = readHost(aOut.mValue, 4);
    return appendBE(aOut, sBits, 4) && append(aOut, aOut.mValue + 4, (sBits + 7) / 8);
}

// No test for NULL is needed: the NULL pattern of an INTEGER goes out like any other value.
template <int Width>
bool outFixed(const CopyOut &aOut)
{
    return appendBE(aOut, readHost(aOut.mValue, Width), Width);
}

// A BINARY of length 0 is its length alone.
bool outBinary(const CopyOut &aOut)
{
    uint64_t sLength = readHost(aOut.mValue, 4);
    if (!appendBE(aOut, sLength, 4)) {
        return false;
    }
    // The second word of the head goes out as 0, although in memory it holds the length again. The
    // value itself starts at byte 8 in memory.
    return sLength == 0 || (appendBE(aOut, 0, 4) && append(aOut, aOut.mValue + 8, sLength));
}

bool outNibble(const CopyOut &aOut)
{
    uint32_t sNibbles = aOut.mValue[0];
    // A count of 255 sends only itself; without this case it would read 128 bytes that a NULL does
    // not have.
    return append(aOut, aOut.mValue, 1 + (sNibbles == 255 ? 0 : (sNibbles + 1) / 2));
}

bool outDate(const CopyOut &aOut)
{
    return appendBE(aOut, readHost(aOut.mValue, 2), 2) && appendBE(aOut, readHost(aOut.mValue + 2, 2), 2) &&
           appendBE(aOut, readHost(aOut.mValue + 4, 4), 4);
}

bool outInterval(const CopyOut &aOut)
{
    return appendBE(aOut, readHost(aOut.mValue, 8), 8) && appendBE(aOut, readHost(aOut.mValue + 8, 8), 8);
}

typedef bool (*OutFn)(const CopyOut &aOut);

// The in-memory form of each server type, both ways; a null entry: the type has none.
struct ValueForm {
    // Used by ulsdDataCopyFromMT for fetched values.
    CopyFn mFromWire;
    // Used for parameters; being null here also makes ulsdValueTypeMap_MTYPE_CTYPE report no
    // application type.
    OutFn  mToWire;
};

// Each entry names its type, so a type left out would get null pointers and be refused. DATE and
// TIME have no form here although kTypeMap gives them an application type.
const ValueForm kValueForms[ULN_MTYPE_MAX] = {
    [ULN_MTYPE_NULL] = {copyNull, outNothing},
    [ULN_MTYPE_CHAR] = {copyText, outText},
    [ULN_MTYPE_VARCHAR] = {copyText, outText},
    [ULN_MTYPE_NUMBER] = {copyNumeric, outNumeric},
    [ULN_MTYPE_NUMERIC] = {copyNumeric, outNumeric},
    [ULN_MTYPE_BIT] = {copyBits, outBits},
    [ULN_MTYPE_SMALLINT] = {copyFixed<2>, outFixed<2>},
    [ULN_MTYPE_INTEGER] = {copyFixed<4, true>, outFixed<4>},
    [ULN_MTYPE_BIGINT] = {copyFixed<8>, outFixed<8>},
    [ULN_MTYPE_REAL] = {copyFixed<4>, outFixed<4>},
    [ULN_MTYPE_FLOAT] = {copyNumeric, outNumeric},
    [ULN_MTYPE_DOUBLE] = {copyFixed<8>, outFixed<8>},
    [ULN_MTYPE_BINARY] = {copyBinary, outBinary},
    [ULN_MTYPE_VARBIT] = {copyBits, outBits},
    [ULN_MTYPE_NIBBLE] = {copyNibble, outNibble},
    [ULN_MTYPE_BYTE] = {copyBytes, outText},
    [ULN_MTYPE_VARBYTE] = {copyBytes, outText},
    [ULN_MTYPE_TIMESTAMP] = {copyDate, outDate},
    [ULN_MTYPE_DATE] = {nullptr, nullptr},
    [ULN_MTYPE_TIME] = {nullptr, nullptr},
    [ULN_MTYPE_INTERVAL] = {copyInterval, outInterval},
    [ULN_MTYPE_BLOB] = {nullptr, nullptr},
    [ULN_MTYPE_CLOB] = {nullptr, nullptr},
    [ULN_MTYPE_BLOB_LOCATOR] = {nullptr, nullptr},
    [ULN_MTYPE_CLOB_LOCATOR] = {nullptr, nullptr},
    [ULN_MTYPE_GEOMETRY] = {nullptr, nullptr},
    [ULN_MTYPE_NCHAR] = {copyText, outText},
    [ULN_MTYPE_NVARCHAR] = {copyText, outText},
};

}  // namespace

ulnCTYPE ulsdTypeMap_MTYPE_CTYPE(ulnMTYPE aMTYPE)
{
    return aMTYPE < ULN_MTYPE_MAX ? kTypeMap[aMTYPE].mCTYPE : ULN_CTYPE_MAX;
}

// Narrower than the map above: INTEGER gives the same answer in both, while DATE gives
// ULN_CTYPE_MAX here because it cannot be sent from its in-memory form.
ulnCTYPE ulsdValueTypeMap_MTYPE_CTYPE(ulnMTYPE aMTYPE)
{
    return aMTYPE < ULN_MTYPE_MAX && kValueForms[aMTYPE].mToWire != nullptr ? kTypeMap[aMTYPE].mCTYPE : ULN_CTYPE_MAX;
}

ulnCTYPE ulsdTypeGetDefault_UserType(int16_t aSQLType)
{
    // Goes from the SQL type to the server type, from there to the default SQL C type, and then to
    // the driver's own type.
    return ulnTypeMap_SQLC_CTYPE(static_cast<int16_t>(ulnTypeGetDefault_SQL_C_TYPE(ulnTypeMap_SQL_MTYPE(aSQLType))));
}

int32_t ulsdParamMTDDataCopyToStmt(ulnStmt *aStmt, ulnDescRec *aDescRecApd, ulnDescRec *aDescRecIpd, uint8_t *aValue)
{
    (void)aDescRecApd;
    if (aStmt == nullptr || aDescRecIpd == nullptr || aValue == nullptr) {
        return -1;
    }
    uint32_t sMTYPE = aDescRecIpd->mMeta.mMType;
    // A type given as 30000 + m becomes m, and a plain server type passes unchanged; the range
    // check below covers both.
    if (sMTYPE > 29999) {
        sMTYPE -= ULN_TYPE_MT_BASE;
    }
    if (sMTYPE >= ULN_MTYPE_MAX || kValueForms[sMTYPE].mToWire == nullptr) {
        return -1;
    }
    return kValueForms[sMTYPE].mToWire(CopyOut{aStmt, aValue}) ? 0 : -1;
}

int32_t ulsdParamProcess_DATAs_ShardCore(ulnFnContext *aFnContext, ulnStmt *aStmt, ulnDescRec *aDescRecApd,
                                         ulnDescRec *aDescRecIpd, uint32_t aRowIndex, uint16_t aParamNumber,
                                         void *aUserDataPtr)
{
    // The row index counts from 0, but the error record gives the row counting from 1.
    if (ulsdParamMTDDataCopyToStmt(aStmt, aDescRecApd, aDescRecIpd, static_cast<uint8_t *>(aUserDataPtr)) != 0) {
        (void)ulnErrorExtended(aFnContext, static_cast<int32_t>(aRowIndex + 1), aParamNumber,
                               ULN_EI_GEO_PARAM_VALUE, "ulnParamProcess_DATAs");
        return -1;
    }
    return 0;
}

int32_t ulsdDataCopyFromMT(ulnFnContext *aFnContext, uint8_t *aSrc, uint32_t aSrcLimit, uint8_t *aDest,
                           uint32_t aRoom, ulnColumn *aColumn, uint32_t aSlotSize)
{
    (void)aFnContext;
    uint32_t sMTYPE = aColumn->mMTYPE;
    // The type is checked before it indexes the table. A refusal returns -1 without posting a
    // record.
    if (sMTYPE >= ULN_MTYPE_MAX || kValueForms[sMTYPE].mFromWire == nullptr || aSrc == nullptr || aDest == nullptr) {
        return -1;
    }
    return kValueForms[sMTYPE].mFromWire(CopyIn{aSrc, aSrcLimit, aDest, aRoom, aSlotSize, aColumn});
}

bool ulsdRowColumnsFit(const ulnStmt *aStmt, uint32_t aColumns)
{
    const ulnShardStmtContext &sCxt = aStmt->mShardStmtCxt;
    // Takes a count or a position counted from 1, so a value equal to the array size still fits.
    // Both arrays are tested because both are indexed with it.
    return aColumns <= std::size(sCxt.mColumnOffsets) && aColumns <= std::size(sCxt.mColumnSizes);
}

int32_t ulsdCacheRowCopyToUserBufferShardCore(ulnFnContext *aFnContext, ulnStmt *aStmt, uint8_t *aSrc,
                                              uint32_t aSrcLimit, ulnColumn *aColumn, uint32_t aPosition)
{
    ulnShardStmtContext *sCxt = &aStmt->mShardStmtCxt;
    // Positions count from 1, and 0 would index in front of the arrays. With a column count of 0,
    // as ulsdExecuteForMtData leaves it, every position is refused.
    if (aPosition == 0 || aPosition > sCxt->mColumnCount || !ulsdRowColumnsFit(aStmt, aPosition) ||
        sCxt->mRowBuffer == nullptr) {
        return -1;
    }
    uint32_t sOffset = sCxt->mColumnOffsets[aPosition - 1];
    // Ensures that the room computed below is at least 1 and cannot wrap: an offset of 40 in a row
    // of 100 leaves 60 bytes.
    if (sOffset >= sCxt->mRowLength) {
        return -1;
    }
    return ulsdDataCopyFromMT(aFnContext, aSrc, aSrcLimit, sCxt->mRowBuffer + sOffset, sCxt->mRowLength - sOffset,
                              aColumn, sCxt->mColumnSizes[aPosition - 1]);
}
