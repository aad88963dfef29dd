// The byte-string modules: BYTE (fixed length, zero padding that does not count in
// comparisons), VARBYTE or RAW (variable length, the shorter prefix first) and BINARY
// (a 32-bit length and no comparison). Literals are hexadecimal digits.
#include "core/vqe/vqe.h"
#include "mt/mtcd/mtdKit.h"

namespace {

// Supplies the function tables for byte strings; BYTE and VARBYTE share most of theirs, and BINARY
// has its own for its wider length. A value function finds room in the caller's buffer, has the
// digits converted and sets the column from the length that was written. Stored data arrives
// without a header: comparisons take its length from the value info, and the stored-value
// functions write the header while joining pieces. A length of zero is the null throughout, and
// validation ends in one shared check.
constexpr uint32_t BYTE_LENGTH_MAXIMUM = 65534;

const mtcName mtdByteTypeName[]    = {{nullptr, 4, "BYTE"}};
// The first entry links to the second, so one module answers to both names; the null link in RAW
// ends the chain.
const mtcName mtdVarbyteTypeName[] = {{&mtdVarbyteTypeName[1], 7, "VARBYTE"}, {nullptr, 3, "RAW"}};
const mtcName mtdBinaryTypeName[]  = {{nullptr, 6, "BINARY"}};
mtcColumn     mtdByteColumn;
mtcColumn     mtdVarbyteColumn;
mtcColumn     mtdBinaryColumn;

// BYTE and VARBYTE: a 16-bit length header of 2 bytes.
Bytes byteOf(const mtdValueInfo *aInfo, bool aStored)
{
    // A stored value is the bare data with no header to step over. Its length comes from the value
    // info and must fit in 16 bits, as the cast keeps no more.
    if (aStored) {
        return {(const uint8_t *)aInfo->value, (uint16_t)aInfo->length};
    }
    const uint8_t *sValue = (const uint8_t *)mtdValueForModule(aInfo->column, aInfo->value, aInfo->flag, nullptr);
    return {sValue + MTD_BYTE_HEADER_SIZE, mtdLoad<uint16_t>(sValue)};
}

int32_t prefixOrder(const Bytes &l, const Bytes &r)
{
    return mtdPrefixOrder(l, r, l.mLength, r.mLength);
}

template <int32_t (*Order)(const Bytes &, const Bytes &), bool LeftStored, bool RightStored, bool Descending>
int32_t compare(mtdValueInfo *aLeft, mtdValueInfo *aRight)
{
    Bytes   l      = byteOf(aLeft, LeftStored);
    Bytes   r      = byteOf(aRight, RightStored);
    int32_t sOrder = 0;
    // The direction plays no part for nulls, so they sort to the same end in ascending and
    // descending keys.
    if (mtdOrderNulls(l.mLength == 0, r.mLength == 0, &sOrder)) {
        return sOrder;
    }
    return Descending ? Order(r, l) : Order(l, r);
}

/* ---- BYTE and VARBYTE ---- */

int32_t mtdInitializeByte(uint32_t aNo)
{
    return mtdInitializeModuleColumn(&mtcdByte, aNo);
}

int32_t mtdInitializeVarbyte(uint32_t aNo)
{
    return mtdInitializeModuleColumn(&mtcdVarbyte, aNo);
}

// The precision already is a byte count, so no conversion function is passed on.
int32_t mtdEstimate(uint32_t *aColumnSize, uint32_t *aArguments, int32_t *aPrecision, int32_t *)
{
    return mtdEstimateLength(aColumnSize, aArguments, aPrecision, BYTE_LENGTH_MAXIMUM, MTD_BYTE_HEADER_SIZE);
}

int32_t mtdValue(mtcTemplate *, mtcColumn *aColumn, void *aValue, uint32_t *aValueOffset, uint32_t aValueSize,
                 const void *aToken, uint32_t aTokenLength, int32_t *aResult)
{
    // Two digits make a byte and an odd one counts as another: 5 digits give (5 + 1) / 2 = 3
    // bytes. In 32 bits the + 1 could wrap.
    uint64_t sLength = ((uint64_t)aTokenLength + 1) / 2;
    uint32_t sPlaced = 0;
    // Finding no place ends the call with 0 and not with an error, and this comes before the
    // length limit below.
    if (!mtdPlaceValue(aValueOffset, 2, MTD_BYTE_HEADER_SIZE + sLength, aValueSize, &sPlaced, aResult)) {
        return 0;
    }
    // The 16-bit length holds 65534 bytes at most: a longer text is refused before it
    // could wrap the length.
    if (sLength > BYTE_LENGTH_MAXIMUM) {
        return MTC_RAISE(MTD_ERR_DOES_NOT_FIT);
    }
    mtdByteValue *sValue = (mtdByteValue *)((uint8_t *)aValue + sPlaced);
    if (mtcMakeByte(sValue, (const uint8_t *)aToken, aTokenLength) != 0) {
        return -1;
    }
    // Read back from the header that mtcMakeByte filled. If it says 3, the precision is 3, the
    // size 5 with the 2-byte header, and the next free offset sPlaced + 5.
    uint16_t sMade = mtdLoad<uint16_t>(sValue);
    aColumn->flag  = (aColumn->flag & ~MTC_COLUMN_ARGUMENT_COUNT_MASK) | 1;
    aColumn->scale = 0;
    aColumn->precision = sMade;
    aColumn->size      = sMade + MTD_BYTE_HEADER_SIZE;
    aColumn->offset    = sPlaced;
    *aValueOffset      = sPlaced + MTD_BYTE_HEADER_SIZE + sMade;
    *aResult           = 0;
    return 0;
}

uint16_t lengthOf(const mtcColumn *aColumn, const void *aRow, uint32_t aFlag)
{
    return mtdLoad<uint16_t>(mtdValueForModule(aColumn, aRow, aFlag, nullptr));
}

uint32_t mtdActualSize(const mtcColumn *aColumn, const void *aRow, uint32_t aFlag)
{
    return lengthOf(aColumn, aRow, aFlag) + MTD_BYTE_HEADER_SIZE;
}

int32_t mtdGetPrecision(const mtcColumn *aColumn, const void *aRow, uint32_t aFlag, int32_t *aPrecision,
                        int32_t *aScale)
{
    *aPrecision = lengthOf(aColumn, aRow, aFlag);
    *aScale     = 0;
    return 0;
}

// A zero length is all it takes to make a null, so the data bytes behind the header are left as
// they were.
void mtdNull(const mtcColumn *aColumn, void *aRow, uint32_t aFlag)
{
    void *sValue = (void *)mtdValueForModule(aColumn, aRow, aFlag, nullptr);
    if (sValue != nullptr) {
        memset(sValue, 0, MTD_BYTE_HEADER_SIZE);
    }
}

uint32_t mtdHash(uint32_t aHash, const mtcColumn *aColumn, const void *aRow, uint32_t aFlag)
{
    const uint8_t *sValue = (const uint8_t *)mtdValueForModule(aColumn, aRow, aFlag, nullptr);
    return mtcHashSkip(aHash, sValue + MTD_BYTE_HEADER_SIZE, mtdLoad<uint16_t>(sValue));
}

bool mtdIsNull(const mtcColumn *aColumn, const void *aRow, uint32_t aFlag)
{
    return lengthOf(aColumn, aRow, aFlag) == 0;
}

// Only the 16-bit length has a byte order: 0x0102 becomes 0x0201. A second call restores it, and
// lengthOf cannot be relied on in between.
void mtdEndian(void *aValue)
{
    uint8_t *b = (uint8_t *)aValue;
    uint8_t  t = b[0];
    b[0]       = b[1];
    b[1]       = t;
}

// The length check against the column's value size applies once a size is set; a
// fresh column (size 0) is what this slot initialises.
int32_t validateAs(mtdModule *aModule, uint32_t aHeader, uint32_t aLength, mtcColumn *aColumn, uint32_t aValueSize)
{
    // Summed in 64 bits, because a 32-bit length near its maximum plus the header would wrap and
    // could match a small size. For a BYTE of length 10 the value size must be 12.
    if (aValueSize < aHeader || (uint64_t)aLength + aHeader != aValueSize) {
        return MTC_RAISE(MTD_ERR_INVALID_SIZE);
    }
    if (aColumn->size != 0 && aLength > aColumn->size) {
        return MTC_RAISE(MTD_ERR_INVALID_VALUE);
    }
    return mtcInitializeColumn(aColumn, aModule, 1, (int32_t)aLength, 0) != 0 ? -1 : 0;
}

// The slot's signature names no module, so Self brings it in as a template argument.
template <mtdModule *Self>
int32_t mtdValidate(mtcColumn *aColumn, void *aValue, uint32_t aValueSize)
{
    if (aValue == nullptr) {
        return MTC_RAISE(MTD_ERR_INVALID_VALUE);
    }
    // Must precede the load of the length, which would read beyond a shorter buffer.
    if (aValueSize < MTD_BYTE_HEADER_SIZE) {
        return MTC_RAISE(MTD_ERR_INVALID_SIZE);
    }
    return validateAs(Self, MTD_BYTE_HEADER_SIZE, mtdLoad<uint16_t>(aValue), aColumn, aValueSize);
}

// Brings a BYTE value to the full precision of aCanon. With equal precisions the original is
// handed back through aCanonized without a copy; otherwise the result is built in the buffer
// aCanonized already points to, which needs room for the header and that many bytes.
int32_t mtdCanonizeByte(const mtcColumn *aCanon, void **aCanonized, mtdValueInfo *, const mtcColumn *aColumn,
                        void *aValue, mtdValueInfo *, mtcTemplate *)
{
    if (aColumn != nullptr && aCanon->precision == aColumn->precision) {
        *aCanonized = aValue;
        return 0;
    }
    uint16_t sLength = mtdLoad<uint16_t>(aValue);
    // A negative precision becomes a very large unsigned number and fails the second test. The
    // same test ensures that the 16-bit cast of the precision below keeps its value.
    if ((uint32_t)sLength > (uint32_t)aCanon->precision || (uint32_t)aCanon->precision > BYTE_LENGTH_MAXIMUM) {
        return MTC_RAISE(MTD_ERR_DOES_NOT_FIT);
    }
    uint8_t *sResult = (uint8_t *)*aCanonized;
    // A null must not be padded, or it would turn into a value made of zero bytes.
    if (sLength == 0) {
        memset(sResult, 0, MTD_BYTE_HEADER_SIZE);
        return 0;
    }
    uint16_t sPadded = (uint16_t)aCanon->precision;
    // Clearing comes first so that the copy can overwrite the front. For 3 bytes going to
    // precision 5, 5 are cleared, 3 copied, and a length of 5 is written.
    memset(sResult + MTD_BYTE_HEADER_SIZE, 0, sPadded);
    memcpy(sResult + MTD_BYTE_HEADER_SIZE, (const uint8_t *)aValue + MTD_BYTE_HEADER_SIZE, sLength);
    memcpy(sResult, &sPadded, MTD_BYTE_HEADER_SIZE);
    return 0;
}

// Nothing is padded or copied, so the result points at the caller's own value.
int32_t mtdCanonizeVarbyte(const mtcColumn *aCanon, void **aCanonized, mtdValueInfo *, const mtcColumn *,
                           void *aValue, mtdValueInfo *, mtcTemplate *)
{
    if ((uint32_t)mtdLoad<uint16_t>(aValue) > (uint32_t)aCanon->precision) {
        return MTC_RAISE(MTD_ERR_DOES_NOT_FIT);
    }
    *aCanonized = aValue;
    return 0;
}

// Joins stored pieces into one value. aDestValueOffset counts data bytes without the header, and
// each piece rewrites the length with its own end, so the piece written last decides it and pieces
// have to come in ascending order. Offset 4 with length 3 copies behind the first 4 data bytes and
// sets the length to 7.
int32_t mtdStoredValue2MtdValue(uint32_t aColumnSize, void *aDestValue, uint32_t aDestValueOffset, uint32_t aLength,
                                const void *aValue)
{
    uint8_t *sDest = (uint8_t *)aDestValue;
    // Only an empty piece at the start means null; a later one sets the length to its offset.
    if (aLength == 0 && aDestValueOffset == 0) {
        memset(sDest, 0, MTD_BYTE_HEADER_SIZE);
        return 0;
    }
    uint64_t sEnd = (uint64_t)aDestValueOffset + aLength;
    // Two limits apply: the column's room, header included, and the largest length a 16-bit header
    // may state here.
    if (sEnd + MTD_BYTE_HEADER_SIZE > aColumnSize || sEnd > BYTE_LENGTH_MAXIMUM) {
        return MTC_RAISE(MTD_ERR_STORED_TOO_LONG);
    }
    uint16_t sLength = (uint16_t)sEnd;
    memcpy(sDest, &sLength, MTD_BYTE_HEADER_SIZE);
    memcpy(sDest + MTD_BYTE_HEADER_SIZE + aDestValueOffset, aValue, aLength);
    return 0;
}

uint32_t mtdNullValueSize()
{
    return MTD_BYTE_HEADER_SIZE;
}

uint32_t mtdHeaderSize()
{
    return MTD_BYTE_HEADER_SIZE;
}

/* ---- BINARY ---- */

int32_t mtdInitializeBinary(uint32_t aNo)
{
    return mtdInitializeModuleColumn(&mtcdBinary, aNo);
}

// Works out the column size from the precision. A call without arguments becomes one argument with
// precision 0, and both are written back. mtdValueBinary calls it too, so the column of a literal
// follows the same rule.
int32_t mtdEstimateBinary(uint32_t *aColumnSize, uint32_t *aArguments, int32_t *aPrecision, int32_t *aScale)
{
    VQE_ASSERT(aColumnSize != NULL);
    VQE_ASSERT(aArguments != NULL);
    VQE_ASSERT(aPrecision != NULL);
    VQE_ASSERT(aScale != NULL);
    if (*aArguments == 0) {
        *aArguments = 1;
        *aPrecision = 0;
    }
    if (*aArguments != 1) {
        return MTC_RAISE(MTD_ERR_PRECISION_RANGE);
    }
    // Refuses a negative precision, which is also what a literal length above 2147483647 turns
    // into when mtdValueBinary casts it.
    if (*aPrecision < 0 || (uint64_t)*aPrecision + MTD_BINARY_HEADER_SIZE > UINT32_MAX) {
        return MTC_RAISE(MTD_ERR_DOES_NOT_FIT);
    }
    *aColumnSize = (uint32_t)*aPrecision + MTD_BINARY_HEADER_SIZE;
    *aScale      = 0;
    return 0;
}

int32_t mtdValueBinary(mtcTemplate *, mtcColumn *aColumn, void *aValue, uint32_t *aValueOffset, uint32_t aValueSize,
                       const void *aToken, uint32_t aTokenLength, int32_t *aResult)
{
    // Computed in 64 bits: (length + 1) / 2 of a 4 GB text does not wrap to a small need.
    uint64_t sLength = ((uint64_t)aTokenLength + 1) / 2;
    uint32_t sPlaced = 0;
    if (!mtdPlaceValue(aValueOffset, 8, MTD_BINARY_HEADER_SIZE + sLength, aValueSize, &sPlaced, aResult)) {
        return 0;
    }
    mtdBinaryValue *sValue = (mtdBinaryValue *)((uint8_t *)aValue + sPlaced);
    if (mtcMakeBinary(sValue, (const uint8_t *)aToken, aTokenLength) != 0) {
        return -1;
    }
    uint32_t sMade = sValue->mLength;
    // Starts at 1 so that the branch for missing arguments, which would reset the precision to 0,
    // is not taken.
    uint32_t sArguments = 1;
    aColumn->precision  = (int32_t)sMade;
    if (mtdEstimateBinary(&aColumn->size, &sArguments, &aColumn->precision, &aColumn->scale) != 0) {
        return -1;
    }
    aColumn->flag   = (aColumn->flag & ~MTC_COLUMN_ARGUMENT_COUNT_MASK) | sArguments;
    aColumn->offset = sPlaced;
    *aValueOffset   = sPlaced + MTD_BINARY_HEADER_SIZE + sMade;
    *aResult        = 0;
    return 0;
}

uint32_t binaryLengthOf(const mtcColumn *aColumn, const void *aRow, uint32_t aFlag)
{
    return mtdLoad<uint32_t>(mtdValueForModule(aColumn, aRow, aFlag, nullptr));
}

uint32_t mtdActualSizeBinary(const mtcColumn *aColumn, const void *aRow, uint32_t aFlag)
{
    return binaryLengthOf(aColumn, aRow, aFlag) + MTD_BINARY_HEADER_SIZE;
}

int32_t mtdGetPrecisionBinary(const mtcColumn *aColumn, const void *aRow, uint32_t aFlag, int32_t *aPrecision,
                              int32_t *aScale)
{
    *aPrecision = (int32_t)binaryLengthOf(aColumn, aRow, aFlag);
    *aScale     = 0;
    return 0;
}

// Clears the 32-bit length, the part that the null test reads, and leaves the rest of the value
// untouched.
void mtdNullBinary(const mtcColumn *aColumn, void *aRow, uint32_t aFlag)
{
    void *sValue = (void *)mtdValueForModule(aColumn, aRow, aFlag, nullptr);
    if (sValue != nullptr) {
        memset(sValue, 0, sizeof(uint32_t));
    }
}

uint32_t mtdHashBinary(uint32_t aHash, const mtcColumn *aColumn, const void *aRow, uint32_t aFlag)
{
    const uint8_t *sValue = (const uint8_t *)mtdValueForModule(aColumn, aRow, aFlag, nullptr);
    return mtcHashSkip(aHash, sValue + MTD_BINARY_HEADER_SIZE, mtdLoad<uint32_t>(sValue));
}

bool mtdIsNullBinary(const mtcColumn *aColumn, const void *aRow, uint32_t aFlag)
{
    return binaryLengthOf(aColumn, aRow, aFlag) == 0;
}

// Reverses the four bytes of the length. Functions that read it, such as mtdActualSizeBinary, need
// the value back in native order first.
void mtdEndianBinary(void *aValue)
{
    uint8_t *b = (uint8_t *)aValue;
    uint8_t  t = b[0];
    b[0]       = b[3];
    b[3]       = t;
    t          = b[1];
    b[1]       = b[2];
    b[2]       = t;
}

int32_t mtdValidateBinary(mtcColumn *aColumn, void *aValue, uint32_t aValueSize)
{
    if (aValue == nullptr) {
        return MTC_RAISE(MTD_ERR_INVALID_VALUE);
    }
    if (aValueSize < MTD_BINARY_HEADER_SIZE) {
        return MTC_RAISE(MTD_ERR_INVALID_SIZE);
    }
    return validateAs(&mtcdBinary, MTD_BINARY_HEADER_SIZE, mtdLoad<uint32_t>(aValue), aColumn, aValueSize);
}

// Joins pieces as the 16-bit version does, with the last piece fixing the length, but the column
// size is the only upper limit.
int32_t mtdStoredValue2MtdValueBinary(uint32_t aColumnSize, void *aDestValue, uint32_t aDestValueOffset,
                                      uint32_t aLength, const void *aValue)
{
    uint8_t *sDest = (uint8_t *)aDestValue;
    if (aLength == 0 && aDestValueOffset == 0) {
        memset(sDest, 0, sizeof(uint32_t));
        return 0;
    }
    uint64_t sEnd = (uint64_t)aDestValueOffset + aLength;
    if (sEnd + MTD_BINARY_HEADER_SIZE > aColumnSize) {
        return MTC_RAISE(MTD_ERR_STORED_TOO_LONG);
    }
    // The test above keeps sEnd below aColumnSize, itself a 32-bit number, so the cast loses
    // nothing.
    uint32_t sLength = (uint32_t)sEnd;
    memcpy(sDest, &sLength, sizeof(sLength));
    memcpy(sDest + MTD_BINARY_HEADER_SIZE + aDestValueOffset, aValue, aLength);
    return 0;
}

uint32_t mtdHeaderSizeBinary()
{
    return MTD_BINARY_HEADER_SIZE;
}

// Makes the record for BYTE and VARBYTE. Order is a template argument because compare needs it at
// compile time; the functions that differ between the two types come in as ordinary arguments.
template <int32_t (*Order)(const Bytes &, const Bytes &)>
constexpr mtdModule byteRecord(const mtcName *aNames, mtcColumn *aColumn, int32_t aId, uint32_t aFlag,
                               const void *aNullValue, mtdInitializeFunc aInitialize, mtdCanonizeFunc aCanonize,
                               mtdValidateFunc aValidate)
{
    mtdModule m{};
    m.names                = aNames;
    m.column               = aColumn;
    m.id                   = aId;
    m.align                = 2;
    m.flag                 = aFlag;
    // Separate from BYTE_LENGTH_MAXIMUM, which is the limit mtdEstimate and mtdValue work with.
    m.maxPrecision         = 32000;
    m.nullValue            = aNullValue;
    m.initialize           = aInitialize;
    m.estimate             = mtdEstimate;
    m.value                = mtdValue;
    m.actualSize           = mtdActualSize;
    m.getPrecision         = mtdGetPrecision;
    m.null                 = mtdNull;
    m.hash                 = mtdHash;
    m.isNull               = mtdIsNull;
    m.isTrue               = mtdIsTrueNA;
    m.logicalComp          = compare<Order, false, false, false>;
    m.keyMtdMtdAsc         = compare<Order, false, false, false>;
    m.keyMtdMtdDesc        = compare<Order, false, false, true>;
    // Mixed comparisons expect the stored operand on the left; with the two exchanged, byteOf
    // would take a header for data.
    m.keyStoredMtdAsc      = compare<Order, true, false, false>;
    m.keyStoredMtdDesc     = compare<Order, true, false, true>;
    m.keyStoredStoredAsc   = compare<Order, true, true, false>;
    m.keyStoredStoredDesc  = compare<Order, true, true, true>;
    m.canonize             = aCanonize;
    m.endian               = mtdEndian;
    m.validate             = aValidate;
    m.selectivity          = mtdSelectivityNA;
    m.encode               = mtdEncodeNA;
    m.decode               = mtdDecodeDefault;
    m.compileFmt           = mtdCompileFmtDefault;
    m.valueFromOtherVendor = mtdValueFromOtherVendorDefault;
    m.makeColumnInfo       = mtdMakeColumnInfoDefault;
    m.storedValue2MtdValue = mtdStoredValue2MtdValue;
    m.nullValueSize        = mtdNullValueSize;
    m.headerSize           = mtdHeaderSize;
    return m;
}

// The comparison slots are not assigned and stay as m{} leaves them, since BINARY has no ordering.
// Code that compares through a module has to allow for that.
constexpr mtdModule binaryRecord()
{
    mtdModule m{};
    m.names                = mtdBinaryTypeName;
    m.column               = &mtdBinaryColumn;
    m.id                   = -2;
    m.align                = 8;
    m.flag                 = 0x01010110;
    m.maxPrecision         = 2147483647;
    m.nullValue            = mtcdBinaryNull;
    m.initialize           = mtdInitializeBinary;
    m.estimate             = mtdEstimateBinary;
    m.value                = mtdValueBinary;
    m.actualSize           = mtdActualSizeBinary;
    m.getPrecision         = mtdGetPrecisionBinary;
    m.null                 = mtdNullBinary;
    m.hash                 = mtdHashBinary;
    m.isNull               = mtdIsNullBinary;
    m.isTrue               = mtdIsTrueNA;
    m.canonize             = mtdCanonizeDefault;
    m.endian               = mtdEndianBinary;
    m.validate             = mtdValidateBinary;
    m.selectivity          = mtdSelectivityNA;
    m.encode               = mtdEncodeNA;
    m.decode               = mtdDecodeDefault;
    m.compileFmt           = mtdCompileFmtDefault;
    m.valueFromOtherVendor = mtdValueFromOtherVendorDefault;
    m.makeColumnInfo       = mtdMakeColumnInfoDefault;
    m.storedValue2MtdValue = mtdStoredValue2MtdValueBinary;
    m.nullValueSize        = mtdNullValueSizeNA;
    m.headerSize           = mtdHeaderSizeBinary;
    return m;
}

}  // namespace

// mtdPaddedOrder already has the two-operand form that compare needs and goes in directly, while
// VARBYTE needs the prefixOrder adapter to supply the lengths.
constinit mtdModule mtcdByte = byteRecord<mtdPaddedOrder>(mtdByteTypeName, &mtdByteColumn, 20001, 0x07310160,
                                                       mtcdByteNull, mtdInitializeByte, mtdCanonizeByte,
                                                       mtdValidate<&mtcdByte>);
constinit mtdModule mtcdVarbyte = byteRecord<prefixOrder>(mtdVarbyteTypeName, &mtdVarbyteColumn, 20003, 0x07310050,
                                                          mtcdVarbyteNull, mtdInitializeVarbyte, mtdCanonizeVarbyte,
                                                          mtdValidate<&mtcdVarbyte>);
constinit mtdModule mtcdBinary = binaryRecord();
