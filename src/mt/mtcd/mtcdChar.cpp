// The CHAR and VARCHAR modules: text in the database character set, carried as bytes.
// CHAR is blank-padded (trailing blanks do not count, values are padded to the
// column); VARCHAR compares its bytes as they are. CHAR's selectivity reads texts as
// digit strings where it can.
#include "mt/mtcd/mtdTextKind.h"

namespace {

const mtcName mtdCharTypeName[]    = {{nullptr, 4, "CHAR"}};
// The first entry links to the second, so a walk along the chain from VARCHAR also reaches
// VARCHAR2, whose null link ends it.
const mtcName mtdVarcharTypeName[] = {{&mtdVarcharTypeName[1], 7, "VARCHAR"}, {nullptr, 8, "VARCHAR2"}};
mtcColumn     mtdCharColumn;
mtcColumn     mtdVarcharColumn;

constexpr uint8_t kBlank[1] = {0x20};

// Digits of the selectivity's number reading: 0-9, A-F and a-f; every other byte 99.
constexpr auto sHex = [] {
    struct Table {
        uint8_t mValue[256];
    } t{};
    for (int i = 0; i < 256; i++) {
        // 99 is above the largest base mtdDigitsToDouble accepts (16), so its one test d >= aBase
        // turns away non-digits as well as digits too large for the base.
        t.mValue[i] = 99;
    }
    for (int i = 0; i < 10; i++) {
        t.mValue['0' + i] = (uint8_t)i;
    }
    for (int i = 0; i < 6; i++) {
        t.mValue['A' + i] = (uint8_t)(10 + i);
        t.mValue['a' + i] = (uint8_t)(10 + i);
    }
    return t;
}();

int32_t charOrder(const Bytes &l, const Bytes &r)
{
    return mtdBlankPaddedOrder(l, r, kBlank, 1);
}

int32_t mtdInitializeChar(uint32_t aNo)
{
    return mtdInitializeModuleColumn(&mtcdChar, aNo);
}

int32_t mtdInitializeVarchar(uint32_t aNo)
{
    return mtdInitializeModuleColumn(&mtcdVarchar, aNo);
}

int32_t mtdEstimate(uint32_t *aColumnSize, uint32_t *aArguments, int32_t *aPrecision, int32_t *)
{
    return mtdEstimateLength(aColumnSize, aArguments, aPrecision, MTD_CHAR_LENGTH_MAXIMUM, MTD_CHAR_HEADER_SIZE);
}

// A quoted literal's text (without the enclosing quotes): doubled quotes are one.
// A literal longer than the 16-bit length can hold is refused, never wrapped.
int32_t mtdValue(mtcTemplate *, mtcColumn *aColumn, void *aValue, uint32_t *aValueOffset, uint32_t aValueSize,
                 const void *aToken, uint32_t aTokenLength, int32_t *aResult)
{
    uint32_t sPlaced = 0;
    // Even an empty literal needs room for the header and one byte. Lack of room is no error here:
    // the function returns 0 and the caller has to look at aResult.
    if (!mtdPlaceValue(aValueOffset, 2, MTD_CHAR_HEADER_SIZE + 1, aValueSize, &sPlaced, aResult)) {
        return 0;
    }
    uint8_t       *sText   = (uint8_t *)aValue + sPlaced + MTD_CHAR_HEADER_SIZE;
    // Relies on the placement check above: with less room than the header, this unsigned
    // subtraction would wrap to a huge number.
    uint64_t       sRoom   = (uint64_t)aValueSize - sPlaced - MTD_CHAR_HEADER_SIZE;
    const uint8_t *sSource = (const uint8_t *)aToken;
    uint32_t       sLength = 0;
    for (uint32_t i = 0; i < aTokenLength; i++) {
        if (sSource[i] == '\'') {
            // A quote must be followed by a second one. The extra i++ steps over the first, and
            // the second is copied below: the four bytes a''b are stored as the three bytes a'b.
            if (i + 1 >= aTokenLength || sSource[i + 1] != '\'') {
                return MTC_RAISE(MTC_ERR_INVALID_LITERAL);
            }
            i++;
        }
        // Too long for the type raises an error, while too long for the buffer only sets aResult
        // to -1. If sRoom is below the maximum, the buffer test is met first, even for a literal
        // that would exceed the type too.
        if (sLength >= MTD_CHAR_LENGTH_MAXIMUM) {
            return MTC_RAISE(MTD_ERR_DOES_NOT_FIT);
        }
        if (sLength >= sRoom) {
            *aResult = -1;
            return 0;
        }
        sText[sLength++] = sSource[i];
    }
    uint16_t sStored = (uint16_t)sLength;
    memcpy(sText - MTD_CHAR_HEADER_SIZE, &sStored, MTD_CHAR_HEADER_SIZE);
    aColumn->flag      = (aColumn->flag & ~MTC_COLUMN_ARGUMENT_COUNT_MASK) | 1;
    aColumn->scale     = 0;
    // An empty literal gets precision 1 although its stored length is 0. Its column size therefore
    // counts one text byte, while aValueOffset moves on by the header alone.
    aColumn->precision = sLength == 0 ? 1 : (int32_t)sLength;
    aColumn->size      = (uint32_t)aColumn->precision + MTD_CHAR_HEADER_SIZE;
    aColumn->offset    = sPlaced;
    *aValueOffset      = sPlaced + sLength + MTD_CHAR_HEADER_SIZE;
    *aResult           = 0;
    return 0;
}

// On entry *aCanonized points to the caller's buffer, which needs room for the header and
// aCanon->precision bytes. It is written only when padding is needed; otherwise the pointer is
// redirected to the input value, so the result may alias it. For precision 5, "ab" becomes length
// 5 with three blanks added.
int32_t mtdCanonizeChar(const mtcColumn *aCanon, void **aCanonized, mtdValueInfo *, const mtcColumn *, void *aValue,
                        mtdValueInfo *, mtcTemplate *)
{
    uint16_t sLength = mtdLoad<uint16_t>(aValue);
    // An empty text is passed on as it is: padding it would turn it into a text of blanks with a
    // length other than 0.
    if (sLength == 0 || sLength == aCanon->precision) {
        *aCanonized = aValue;
        return 0;
    }
    // Excess bytes are refused even if they are blanks. The second test bounds the precision
    // before it is narrowed to 16 bits for the header.
    if ((int32_t)sLength > aCanon->precision || aCanon->precision > MTD_CHAR_LENGTH_MAXIMUM) {
        return MTC_RAISE(MTD_ERR_DOES_NOT_FIT);
    }
    uint8_t *sResult = (uint8_t *)*aCanonized;
    uint16_t sPadded = (uint16_t)aCanon->precision;
    memcpy(sResult + MTD_CHAR_HEADER_SIZE, (const uint8_t *)aValue + MTD_CHAR_HEADER_SIZE, sLength);
    memset(sResult + MTD_CHAR_HEADER_SIZE + sLength, 0x20, sPadded - sLength);
    memcpy(sResult, &sPadded, MTD_CHAR_HEADER_SIZE);
    return 0;
}

// Nothing is copied or padded: after the length check the result is the input value itself, and
// the buffer passed in through aCanonized stays unused.
int32_t mtdCanonizeVarchar(const mtcColumn *aCanon, void **aCanonized, mtdValueInfo *, const mtcColumn *,
                           void *aValue, mtdValueInfo *, mtcTemplate *)
{
    if ((uint32_t)mtdLoad<uint16_t>(aValue) > (uint32_t)aCanon->precision) {
        return MTC_RAISE(MTD_ERR_DOES_NOT_FIT);
    }
    *aCanonized = aValue;
    return 0;
}

// Classes of a text for the selectivity: 1 upper-case hexadecimal letters, 2 lower-case
// ones, 4 anything that is no digit.
uint32_t classOf(const uint8_t *aText, uint32_t aLength)
{
    uint32_t sClass = 0;
    for (uint32_t i = 0; i < aLength; i++) {
        uint8_t c = aText[i];
        if (c >= '0' && c <= '9') {
            continue;
        }
        if (c >= 'a' && c <= 'f') {
            sClass |= 2;
        } else if (c >= 'A' && c <= 'F') {
            sClass |= 1;
        } else {
            sClass |= 4;
            // Once bit 4 is set the caller falls back to leadingBytes whatever the other bits say,
            // so the rest of the text need not be read.
            break;
        }
    }
    return sClass;
}

// Packs the first eight bytes with the first one highest, filling short texts with zeros, so that
// numeric order follows byte order. Dropping 12 bits leaves 52, which a double holds exactly: "A"
// gives 0x4100000000000. Texts that differ only after the upper half of the seventh byte get the
// same number.
double leadingBytes(const uint8_t *aText, uint32_t aLength)
{
    uint64_t sValue = 0;
    for (uint32_t i = 0; i < 8; i++) {
        sValue = (sValue << 8) | (i < aLength ? aText[i] : 0);
    }
    return (double)(sValue >> 12);
}

// Puts the column's and the predicate's bounds on one numeric scale and leaves the estimate to the
// double module. The scale is chosen from all four texts together, since numbers read in different
// ways could not be compared.
double mtdSelectivityChar(void *aColumnMax, void *aColumnMin, void *aValueMax, void *aValueMin)
{
    void *sValues[4] = {aColumnMax, aColumnMin, aValueMax, aValueMin};
    uint32_t sClass  = 0;
    for (void *v : sValues) {
        if (mtdLoad<uint16_t>(v) == 0) {
            // An empty text has no place on the scale, so a fixed one third is returned as soon as
            // one of the four is empty.
            return 1.0 / 3.0;
        }
        // Collecting the bits lets one text decide for all: with "10", "90", "20" and "1F" the
        // class is 1 and all four are read in base 16.
        sClass |= classOf((const uint8_t *)v + MTD_CHAR_HEADER_SIZE, mtdLoad<uint16_t>(v));
    }
    double sDoubles[4];
    for (int i = 0; i < 4; i++) {
        const uint8_t *sText   = (const uint8_t *)sValues[i] + MTD_CHAR_HEADER_SIZE;
        uint16_t       sLength = mtdLoad<uint16_t>(sValues[i]);
        // Class 3, both letter cases, goes to leadingBytes like class 4: sHex gives 'a' and 'A'
        // the same value, although they differ as bytes.
        sDoubles[i]            = sClass == 0                   ? mtdDigitsToDouble(sValues[i], 10)
                                 : (sClass == 1 || sClass == 2) ? mtdDigitsToDouble(sValues[i], 16)
                                                                : leadingBytes(sText, sLength);
    }
    return mtcdDouble.selectivity(&sDoubles[0], &sDoubles[1], &sDoubles[2], &sDoubles[3]);
}

// Starts from the record shared by the text types and replaces the entries that are particular to
// CHAR. It is constexpr so that the module below can be initialized at compile time.
constexpr mtdModule charRecord()
{
    mtdModule m = mtdTextRecord(mtdCharTypeName, &mtdCharColumn, 1, 0x07350561, 32000, mtcdCharNull,
                                mtdTextValidate<&mtcdChar>, mtdTextValueFromOtherVendor<&mtcdChar>);
    m.initialize          = mtdInitializeChar;
    m.estimate            = mtdEstimate;
    m.value               = mtdValue;
    m.getPrecision        = mtdTextGetPrecision;
    // The three flags follow the entry names: left side stored, right side stored, descending.
    // logicalComp is the same function as the ascending comparison of two module values.
    m.logicalComp         = mtdTextCompare<charOrder, false, false, false>;
    m.keyMtdMtdAsc        = mtdTextCompare<charOrder, false, false, false>;
    m.keyMtdMtdDesc       = mtdTextCompare<charOrder, false, false, true>;
    m.keyStoredMtdAsc     = mtdTextCompare<charOrder, true, false, false>;
    m.keyStoredMtdDesc    = mtdTextCompare<charOrder, true, false, true>;
    m.keyStoredStoredAsc  = mtdTextCompare<charOrder, true, true, false>;
    m.keyStoredStoredDesc = mtdTextCompare<charOrder, true, true, true>;
    m.canonize            = mtdCanonizeChar;
    m.selectivity         = mtdSelectivityChar;
    return m;
}

constexpr mtdModule varcharRecord()
{
    // VARCHAR shares CHAR's null value, estimate and literal reader. It differs in its plain byte
    // order and its canonize, and it keeps the selectivity that mtdTextRecord supplies.
    mtdModule m = mtdTextRecord(mtdVarcharTypeName, &mtdVarcharColumn, 12, 0x07350451, 32000, mtcdCharNull,
                                mtdTextValidate<&mtcdVarchar>, mtdTextValueFromOtherVendor<&mtcdVarchar>);
    m.initialize          = mtdInitializeVarchar;
    m.estimate            = mtdEstimate;
    m.value               = mtdValue;
    m.getPrecision        = mtdTextGetPrecision;
    m.logicalComp         = mtdTextCompare<mtdPlainOrder, false, false, false>;
    m.keyMtdMtdAsc        = mtdTextCompare<mtdPlainOrder, false, false, false>;
    m.keyMtdMtdDesc       = mtdTextCompare<mtdPlainOrder, false, false, true>;
    m.keyStoredMtdAsc     = mtdTextCompare<mtdPlainOrder, true, false, false>;
    m.keyStoredMtdDesc    = mtdTextCompare<mtdPlainOrder, true, false, true>;
    m.keyStoredStoredAsc  = mtdTextCompare<mtdPlainOrder, true, true, false>;
    m.keyStoredStoredDesc = mtdTextCompare<mtdPlainOrder, true, true, true>;
    m.canonize            = mtdCanonizeVarchar;
    return m;
}

}  // namespace

// Reads up to 15 leading digits as if the text were a fraction, so that the numbers sort as the
// texts do. A base outside 2 to 16, an empty text or a non-digit among the digits read gives 0.0.
double mtdDigitsToDouble(const void *aValue, uint32_t aBase)
{
    uint16_t sLength = mtdLoad<uint16_t>(aValue);
    if (aBase < 2 || aBase > 16 || sLength == 0) {
        return 0.0;
    }
    const uint8_t *sText   = (const uint8_t *)aValue + MTD_CHAR_HEADER_SIZE;
    // Fifteen digits of base 16 take 60 bits, so the signed 64-bit number cannot overflow. Later
    // characters are neither used nor checked.
    uint32_t       sDigits = sLength < 15 ? sLength : 15;
    int64_t        sNumber = 0;
    for (uint32_t i = 0; i < sDigits; i++) {
        uint8_t d = sHex.mValue[sText[i]];
        if (d >= aBase) {
            return 0.0;
        }
        sNumber = sNumber * aBase + d;
    }
    // Short texts are filled with zeros on the right: in base 10, "12" becomes 120000000000000 and
    // "2" becomes 200000000000000, so "12" stays below "2" as it does in text order. Zero would
    // not change, so the loop stops at once for it.
    for (uint32_t i = sDigits; i < 15 && sNumber != 0; i++) {
        sNumber *= aBase;
    }
    return (double)sNumber;
}

// constinit guarantees that both records are filled before any dynamic initialization runs, so
// code in other units can use them at startup.
constinit mtdModule mtcdChar    = charRecord();
constinit mtdModule mtcdVarchar = varcharRecord();
