// The LOB modules as the type layer sees them: a value held whole in memory as a
// 32-bit length and its bytes, hexadecimal text for BLOB, quoted text for CLOB. No
// comparisons, no text form.
#include "mt/mtcd/mtdKit.h"

namespace {

constexpr uint32_t HEADER         = 4;
// The longest value in bytes, header not counted: 65532 + 4 makes 65536 the largest column size
// mtdEstimate gives.
constexpr uint32_t LENGTH_MAXIMUM = 65532;
constexpr uint8_t  NOT_HEX        = 0xFF;

const mtcName mtdBlobTypeName[] = {{nullptr, 4, "BLOB"}};
const mtcName mtdClobTypeName[] = {{nullptr, 4, "CLOB"}};
mtcColumn     mtdBlobColumn;
mtcColumn     mtdClobColumn;

// BLOB's reader: hexadecimal digits of either case, every other byte refused.
constexpr auto kHexOfChar = [] {
    struct Table {
        uint8_t mValue[256];
    } t{};
    for (int i = 0; i < 256; i++) {
        t.mValue[i] = NOT_HEX;
    }
    for (int i = 0; i < 10; i++) {
        t.mValue['0' + i] = (uint8_t)i;
    }
    for (int i = 0; i < 6; i++) {
        t.mValue['a' + i] = (uint8_t)(10 + i);
        t.mValue['A' + i] = (uint8_t)(10 + i);
    }
    return t;
}();

uint32_t lengthOf(const mtcColumn *aColumn, const void *aRow, uint32_t aFlag)
{
    return mtdLoad<uint32_t>(mtdValueForModule(aColumn, aRow, aFlag, nullptr));
}

const uint8_t *dataOf(const mtcColumn *aColumn, const void *aRow, uint32_t aFlag)
{
    return (const uint8_t *)mtdValueForModule(aColumn, aRow, aFlag, nullptr) + HEADER;
}

int32_t mtdInitializeBlob(uint32_t aNo)
{
    return mtdInitializeModuleColumn(&mtcdBlob, aNo);
}

int32_t mtdInitializeClob(uint32_t aNo)
{
    return mtdInitializeModuleColumn(&mtcdClob, aNo);
}

// Turns a declared length into a column size. No argument means precision 0, and more than one is
// refused; precision 100 gives 104 bytes. BLOB's instantiation also writes 0 to *aScale, while
// CLOB's leaves the caller's scale alone.
template <bool SetsScale>
int32_t mtdEstimate(uint32_t *aColumnSize, uint32_t *aArguments, int32_t *aPrecision, int32_t *aScale)
{
    if (*aArguments == 0) {
        *aArguments = 1;
        *aPrecision = 0;
    }
    if (*aArguments != 1) {
        return MTC_RAISE(MTD_ERR_PRECISION_RANGE);
    }
    // The cast turns a negative precision into a huge number, so one comparison refuses both ends
    // of the range.
    if ((uint32_t)*aPrecision > LENGTH_MAXIMUM) {
        return MTC_RAISE(MTD_ERR_DOES_NOT_FIT);
    }
    *aColumnSize = (uint32_t)*aPrecision + HEADER;
    if (SetsScale) {
        *aScale = 0;
    }
    return 0;
}

// Two digits make one byte, high nibble first, and an odd last digit gets a low nibble of 0: the
// three digits ABC are stored as AB C0 with length 2. The column is described from the bytes
// produced, not from the token.
int32_t mtdValueBlob(mtcTemplate *, mtcColumn *aColumn, void *aValue, uint32_t *aValueOffset, uint32_t aValueSize,
                     const void *aToken, uint32_t aTokenLength, int32_t *aResult)
{
    *aResult         = 0;
    uint32_t sPlaced = 0;
    // Room is asked for up front from the token length, halved and rounded up, so the loop needs
    // no bound of its own: 5 digits ask for 4 + 3 bytes. The 64-bit arithmetic keeps the + 1 from
    // wrapping.
    if (!mtdPlaceValue(aValueOffset, 4, HEADER + ((uint64_t)aTokenLength + 1) / 2, aValueSize, &sPlaced, aResult)) {
        return 0;
    }
    uint8_t       *sValue = (uint8_t *)aValue + sPlaced;
    const uint8_t *sText  = (const uint8_t *)aToken;
    uint32_t       sLength = 0;
    for (uint32_t i = 0; i < aTokenLength; i += 2) {
        uint8_t sHigh = kHexOfChar.mValue[sText[i]];
        uint8_t sLow  = i + 1 < aTokenLength ? kHexOfChar.mValue[sText[i + 1]] : 0;
        if (sHigh == NOT_HEX || sLow == NOT_HEX) {
            return MTC_RAISE(MTC_ERR_INVALID_LITERAL);
        }
        sValue[HEADER + sLength++] = (uint8_t)((sHigh << 4) | sLow);
    }
    memcpy(sValue, &sLength, HEADER);
    aColumn->flag      = (aColumn->flag & ~MTC_COLUMN_ARGUMENT_COUNT_MASK) | 1;
    aColumn->scale     = 0;
    aColumn->precision = (int32_t)sLength;
    if (sLength > LENGTH_MAXIMUM) {
        return MTC_RAISE(MTD_ERR_DOES_NOT_FIT);
    }
    aColumn->size   = sLength + HEADER;
    aColumn->offset = sPlaced;
    *aValueOffset   = sPlaced + HEADER + sLength;
    return 0;
}

// A quote inside the text must be doubled and is stored once, so it''s takes 5 bytes in the token
// and 4 in the value. Running out of room is not an error return: *aResult becomes -1 and the
// function returns 0.
int32_t mtdValueClob(mtcTemplate *, mtcColumn *aColumn, void *aValue, uint32_t *aValueOffset, uint32_t aValueSize,
                     const void *aToken, uint32_t aTokenLength, int32_t *aResult)
{
    *aResult         = 0;
    uint32_t sPlaced = 0;
    // The header, and at least one character when there is text.
    if (!mtdPlaceValue(aValueOffset, 4, HEADER + (aTokenLength > 0 ? 1 : 0), aValueSize, &sPlaced, aResult)) {
        return 0;
    }
    uint8_t       *sValue  = (uint8_t *)aValue + sPlaced;
    const uint8_t *sText   = (const uint8_t *)aToken;
    // This subtraction relies on mtdPlaceValue having found room for the header; without that it
    // would wrap to a huge room.
    uint64_t       sRoom   = (uint64_t)aValueSize - sPlaced - HEADER;
    uint32_t       sLength = 0;
    for (uint32_t i = 0; i < aTokenLength; i++) {
        if (sText[i] == '\'') {
            // The next byte is read only once it is known to exist. A lone quote, at the end or
            // before another character, makes the literal invalid.
            if (i + 1 >= aTokenLength || sText[i + 1] != '\'') {
                return MTC_RAISE(MTC_ERR_INVALID_LITERAL);
            }
            i++;
        }
        if (sLength >= sRoom) {
            *aResult = -1;
            return 0;
        }
        sValue[HEADER + sLength++] = sText[i];
    }
    memcpy(sValue, &sLength, HEADER);
    if (mtcInitializeColumn(aColumn, &mtcdClob, 1, (int32_t)sLength, 0) != 0) {
        return -1;
    }
    aColumn->offset = sPlaced;
    *aValueOffset   = sPlaced + HEADER + sLength;
    return 0;
}

uint32_t mtdActualSize(const mtcColumn *aColumn, const void *aRow, uint32_t aFlag)
{
    return lengthOf(aColumn, aRow, aFlag) + HEADER;
}

// A length of 0 is enough to make the value null, as mtdIsNull looks at nothing else; the data
// bytes keep their old content.
void mtdNull(const mtcColumn *aColumn, void *aRow, uint32_t aFlag)
{
    void *sValue = (void *)mtdValueForModule(aColumn, aRow, aFlag, nullptr);
    if (sValue != nullptr) {
        memset(sValue, 0, HEADER);
    }
}

uint32_t mtdHashBlob(uint32_t aHash, const mtcColumn *aColumn, const void *aRow, uint32_t aFlag)
{
    return mtcHashSkip(aHash, dataOf(aColumn, aRow, aFlag), lengthOf(aColumn, aRow, aFlag));
}

uint32_t mtdHashClob(uint32_t aHash, const mtcColumn *aColumn, const void *aRow, uint32_t aFlag)
{
    return mtcHashWithoutSpace(aHash, dataOf(aColumn, aRow, aFlag), lengthOf(aColumn, aRow, aFlag));
}

bool mtdIsNull(const mtcColumn *aColumn, const void *aRow, uint32_t aFlag)
{
    return lengthOf(aColumn, aRow, aFlag) == 0;
}

// Reverses the four bytes of the length in place, so 05 00 00 00 becomes 00 00 00 05. The data
// behind it is a plain byte sequence and is not touched.
void mtdEndian(void *aValue)
{
    uint8_t *b = (uint8_t *)aValue;
    uint8_t  t = b[0];
    b[0]       = b[3];
    b[3]       = t;
    t          = b[1];
    b[1]       = b[2];
    b[2]       = t;
}

// Accepts a value only if its size is exactly the header plus the stored length: length 10 needs
// an aValueSize of 14. On success the column is initialized again with the value's own length as
// its precision.
template <mtdModule *Self, bool ChecksColumn>
int32_t mtdValidate(mtcColumn *aColumn, void *aValue, uint32_t aValueSize)
{
    if (aValue == nullptr) {
        return MTC_RAISE(MTD_ERR_INVALID_VALUE);
    }
    if (aValueSize < HEADER) {
        return MTC_RAISE(MTD_ERR_INVALID_SIZE);
    }
    uint32_t sLength = mtdLoad<uint32_t>(aValue);
    // Added in 64 bits, so a length near the top of the 32-bit range cannot wrap round to a
    // matching size.
    if ((uint64_t)sLength + HEADER != aValueSize) {
        return MTC_RAISE(MTD_ERR_INVALID_SIZE);
    }
    if (ChecksColumn && sLength > aColumn->size) {
        return MTC_RAISE(MTD_ERR_INVALID_VALUE);
    }
    return mtcInitializeColumn(aColumn, Self, 1, (int32_t)sLength, 0) != 0 ? -1 : 0;
}

// The image comes whole, header included; one longer than the column is refused
// rather than copied past the destination.
int32_t mtdStoredValue2MtdValue(uint32_t aColumnSize, void *aDestValue, uint32_t aDestValueOffset, uint32_t aLength,
                                const void *aValue)
{
    // A value is taken in a single call, so any offset but 0 is refused. Length 0 is refused too,
    // since even an empty value arrives with its header bytes.
    if (aLength == 0 || aDestValueOffset != 0 || aLength > aColumnSize) {
        return MTC_RAISE(MTD_ERR_STORED_TOO_LONG);
    }
    memcpy(aDestValue, aValue, aLength);
    return 0;
}

uint32_t mtdHeaderSize()
{
    return HEADER;
}

// The other vendor's character image is the text itself; the room is the value's own
// size, n + 4, since nothing here sets the column's size.
int32_t mtdValueFromOtherVendor(mtcColumn *aColumn, void *aValue, uint32_t *aValueOffset, uint32_t aValueSize,
                           const void *aOtherValue, int32_t aOtherLength, int32_t *aResult)
{
    // A negative length counts as empty text. The column then still gets precision 1, while the
    // stored length is 0.
    uint32_t n = aOtherLength < 0 ? 0 : (uint32_t)aOtherLength;
    if (mtcInitializeColumn(aColumn, &mtcdClob, 1, n == 0 ? 1 : (int32_t)n, 0) != 0) {
        return -1;
    }
    uint32_t sPlaced = 0;
    if (!mtdPlaceValue(aValueOffset, 4, (uint64_t)n + HEADER, aValueSize, &sPlaced, aResult)) {
        return 0;
    }
    uint8_t *sValue = (uint8_t *)aValue + sPlaced;
    memcpy(sValue, &n, HEADER);
    // Skipping the copy for empty text keeps a null source pointer away from memcpy, which does
    // not allow one even for 0 bytes.
    if (n > 0) {
        memcpy(sValue + HEADER, aOtherValue, n);
    }
    aColumn->offset = sPlaced;
    *aValueOffset   = sPlaced + HEADER + n;
    *aResult        = 0;
    return 0;
}

// Fills in what the two modules share and takes the rest as parameters. Members not assigned here,
// the comparisons among them, keep the null that m{} gives them.
constexpr mtdModule lobRecord(const mtcName *aNames, mtcColumn *aColumn, int32_t aId, uint32_t aFlag,
                              const void *aNullValue, mtdInitializeFunc aInitialize, mtdEstimateFunc aEstimate,
                              mtdValueFunc aValueFunc, mtdHashFunc aHash, mtdValidateFunc aValidate,
                              mtdValueFromOtherVendorFunc aFromOther)
{
    mtdModule m{};
    m.names                = aNames;
    m.column               = aColumn;
    m.id                   = aId;
    m.align                = 4;
    m.flag                 = aFlag;
    m.maxPrecision         = 2147483647;
    m.nullValue            = aNullValue;
    m.initialize           = aInitialize;
    m.estimate             = aEstimate;
    m.value                = aValueFunc;
    m.actualSize           = mtdActualSize;
    m.getPrecision         = mtdGetPrecisionNA;
    m.null                 = mtdNull;
    m.hash                 = aHash;
    m.isNull               = mtdIsNull;
    m.isTrue               = mtdIsTrueNA;
    m.canonize             = mtdCanonizeDefault;
    m.endian               = mtdEndian;
    m.validate             = aValidate;
    m.selectivity          = mtdSelectivityNA;
    m.encode               = mtdEncodeNA;
    m.decode               = mtdDecodeDefault;
    m.compileFmt           = mtdCompileFmtDefault;
    m.valueFromOtherVendor = aFromOther;
    m.makeColumnInfo       = mtdMakeColumnInfoDefault;
    m.storedValue2MtdValue = mtdStoredValue2MtdValue;
    m.nullValueSize        = mtdHeaderSize;
    m.headerSize           = mtdHeaderSize;
    return m;
}

}  // namespace

// The record is built at compile time, so other static initializers can read it in any order. Its
// address is also the template argument of its validate function, which is how validation knows
// which module to give the column.
constinit mtdModule mtcdBlob = lobRecord(mtdBlobTypeName, &mtdBlobColumn, 30, 0x07000250, mtdBlobNull,
                                         mtdInitializeBlob, mtdEstimate<true>, mtdValueBlob, mtdHashBlob,
                                         mtdValidate<&mtcdBlob, true>, mtdValueFromOtherVendorDefault);
constinit mtdModule mtcdClob = lobRecord(mtdClobTypeName, &mtdClobColumn, 40, 0x07140250, mtdClobNull,
                                         mtdInitializeClob, mtdEstimate<false>, mtdValueClob, mtdHashClob,
                                         mtdValidate<&mtcdClob, false>, mtdValueFromOtherVendor);
