// The NCHAR and NVARCHAR modules: text in the national character set (UTF-8 or
// UTF-16), precision in characters. Literals are converted into the national set one
// character at a time, never past the value buffer; NCHAR pads with and compares
// against the national blank. Also the NCHAR interface that converts text between two
// character sets under a destination precision, and Unicode literals with \XXXX escapes.
#include "core/vqe/vqe.h"
#include "core/vqi/vqi.h"
#include "mt/mtcd/mtdTextKind.h"
#include "mt/mtcl/mtl.h"

namespace {

constexpr uint32_t UTF8_ID                  = 10000;
constexpr uint32_t UTF16_ID                 = 11000;
// Both limits keep the text within what a 16-bit length can hold: 21843 characters at 3 bytes are
// 65529 bytes, and 32766 at 2 bytes are 65532.
constexpr int32_t  UTF8_PRECISION_MAXIMUM   = 21843;
constexpr int32_t  UTF16_PRECISION_MAXIMUM  = 32766;
constexpr uint32_t SPECIAL_SPACE            = 2;
constexpr uint32_t SPECIAL_QUOTE            = 5;
constexpr uint32_t SPECIAL_BACKSLASH        = 6;
constexpr uint32_t KIND_TEMPLATE_LANGUAGE   = 1;
constexpr uint32_t KIND_UNICODE_LITERAL     = 2;
constexpr uint32_t LITERAL_KIND_SHIFT       = 12;
#define MTD_ERR_BAD_CHARACTER    0x21030026u  // the text is not well formed in its character set
#define MTD_ERR_BAD_ESCAPE       0x21042029u  // a backslash not followed by four hexadecimal digits

const mtcName mtdNcharTypeName[]    = {{nullptr, 5, "NCHAR"}};
const mtcName mtdNvarcharTypeName[] = {{nullptr, 8, "NVARCHAR"}};
mtcColumn     mtdNcharColumn;
mtcColumn     mtdNvarcharColumn;

// The column's own character set wins. The global national set is the fallback, and it must be in
// place by the time a column without a language gets here.
const mtlModule *nationalOf(const mtcColumn *aColumn)
{
    if (aColumn != nullptr && aColumn->language != nullptr) {
        return aColumn->language;
    }
    VQE_ASSERT(mtlNationalCharSet != NULL);
    return mtlNationalCharSet;
}

// Compares the character with the special one in the set's own encoding, so the same test finds a
// quote in a one-byte and in a two-byte set.
bool isChar(const uint8_t *aAt, uint32_t aSize, const mtlModule *aLanguage, uint32_t aSpecial)
{
    return mtcCompareOneChar(aAt, (uint8_t)aSize, aLanguage->specialCharSet[aSpecial],
                             (uint8_t)aLanguage->specialCharSize);
}

// One character of aFrom at aSource (aRemain bytes left) into aTo at aTarget with
// aRoom bytes: copied when the sets are the same, converted otherwise. The written
// size, or -1 (the converter's error or MTD_ERR_INVALID_SIZE) and *aNoRoom when the
// character did not fit; nothing is written past the room.
int32_t putChar(const mtlModule *aFrom, const mtlModule *aTo, const uint8_t *aSource, uint32_t aSize,
                uint32_t aRemain, uint8_t *aTarget, uint64_t aRoom, bool *aNoRoom)
{
    *aNoRoom = false;
    if (aFrom->mId == aTo->mId) {
        if (aSize > aRoom) {
            *aNoRoom = true;
            return MTC_RAISE(MTD_ERR_INVALID_SIZE);
        }
        memcpy(aTarget, aSource, aSize);
        return (int32_t)aSize;
    }
    int32_t sSourceRemain = (int32_t)(aRemain < aSize ? aRemain : aSize);
    int32_t sRoom         = aRoom > 0x7FFFFFFF ? 0x7FFFFFFF : (int32_t)aRoom;
    int32_t sRoomBefore   = sRoom;
    // sRoom goes in as the room available and comes back as the room left, and the difference
    // returned below is the number of bytes written: 10 going in and 7 coming back means 3 bytes.
    if (vqiConvConvertCharSet2(mtlGetIdnCharSet(aFrom), mtlGetIdnCharSet(aTo), aSource, &sSourceRemain, aTarget,
                               &sRoom, 0) != 0) {
        *aNoRoom = vqiGetErrorCode() == VQI_E_CONV_NO_ROOM;
        return -1;
    }
    return sRoomBefore - sRoom;
}

// The size of the character at aAt (at least one byte, never past the fence).
uint32_t charSize(const uint8_t *aAt, const uint8_t *aFence, const mtlModule *aLanguage)
{
    uint8_t sSize = mtlGetOneCharSize(aAt, aFence, aLanguage);
    // Without the 1 for a reported size of 0, the loops that step by this size would never end.
    return sSize == 0 ? 1 : sSize;
}

// How many characters the text holds, every step counting one.
uint32_t characterCount(const uint8_t *aText, uint32_t aLength, const mtlModule *aLanguage)
{
    uint8_t *p      = (uint8_t *)aText;
    uint8_t *sFence = p + aLength;
    uint32_t n      = 0;
    // The result of nextCharPtr is ignored here, so ill-formed text is counted too;
    // mtdGetPrecision walks the text the same way but stops with an error.
    while (p < sFence) {
        (void)aLanguage->nextCharPtr(&p, sFence);
        n++;
    }
    return n;
}

// The national blank and its width: U+0020 in two bytes for UTF-16, else 0x20.
const uint8_t *nationalBlank(uint32_t *aUnit)
{
    static const uint8_t kOneByte[1] = {0x20};
    if (mtlNationalCharSet != nullptr && mtlNationalCharSet->mId == UTF16_ID) {
        *aUnit = mtlNationalCharSet->specialCharSize;
        return mtlNationalCharSet->specialCharSet[SPECIAL_SPACE];
    }
    *aUnit = 1;
    return kOneByte;
}

int32_t ncharOrder(const Bytes &l, const Bytes &r)
{
    uint32_t       sUnit  = 1;
    const uint8_t *sBlank = nationalBlank(&sUnit);
    return mtdBlankPaddedOrder(l, r, sBlank, sUnit);
}

int32_t mtdInitializeNchar(uint32_t aNo)
{
    return mtdInitializeModuleColumn(&mtcdNchar, aNo);
}

int32_t mtdInitializeNvarchar(uint32_t aNo)
{
    return mtdInitializeModuleColumn(&mtcdNvarchar, aNo);
}

// The size is reckoned at a fixed 3 bytes a character for UTF-8 and 2 for UTF-16: precision 10
// gives 30 or 20 bytes plus the header. With no argument the precision is 1. The set comes from
// the global, as no column is passed in.
int32_t mtdEstimate(uint32_t *aColumnSize, uint32_t *aArguments, int32_t *aPrecision, int32_t *)
{
    if (*aArguments == 0) {
        *aArguments = 1;
        *aPrecision = 1;
    }
    if (*aArguments != 1) {
        return MTC_RAISE(MTD_ERR_SCALE_RANGE);
    }
    uint32_t sId = mtlNationalCharSet != nullptr ? mtlNationalCharSet->mId : 0;
    if (sId == UTF8_ID) {
        // As an unsigned number a negative precision is above the limit too, so it is refused here
        // as well.
        if ((uint32_t)*aPrecision > (uint32_t)UTF8_PRECISION_MAXIMUM) {
            return MTC_RAISE(MTD_ERR_DOES_NOT_FIT);
        }
        *aColumnSize = (uint32_t)*aPrecision * 3 + MTD_CHAR_HEADER_SIZE;
    } else if (sId == UTF16_ID) {
        if ((uint32_t)*aPrecision > (uint32_t)UTF16_PRECISION_MAXIMUM) {
            return MTC_RAISE(MTD_ERR_DOES_NOT_FIT);
        }
        *aColumnSize = (uint32_t)*aPrecision * 2 + MTD_CHAR_HEADER_SIZE;
    } else {
        vqeAssert("0", __FILE__, __LINE__);
    }
    return 0;
}

// Counts the characters of the value itself instead of returning the column's declared precision,
// and fails on the first ill-formed one, leaving the outputs unset. An empty value gives 0.
int32_t mtdGetPrecision(const mtcColumn *aColumn, const void *aRow, uint32_t aFlag, int32_t *aPrecision,
                        int32_t *aScale)
{
    const uint8_t   *sValue    = (const uint8_t *)mtdValueForModule(aColumn, aRow, aFlag, nullptr);
    const mtlModule *sLanguage = nationalOf(aColumn);
    uint8_t         *p         = (uint8_t *)sValue + MTD_CHAR_HEADER_SIZE;
    uint8_t         *sFence    = p + mtdLoad<uint16_t>(sValue);
    int32_t          n         = 0;
    while (p < sFence) {
        if (sLanguage->nextCharPtr(&p, sFence) != MTL_NEXT_CHAR_OK) {
            return MTC_RAISE(MTD_ERR_BAD_CHARACTER);
        }
        n++;
    }
    *aPrecision = n;
    *aScale     = 0;
    return 0;
}

// Writes the text of a literal into the national set between aTarget and aFence.
// Returns 0, 1 when a character did not fit (no room), or -1 with the error set.
int32_t convertLiteral(const mtlModule *aFrom, const mtlModule *aTo, const uint8_t *aText, uint32_t aLength,
                       uint8_t **aTarget, uint8_t *aFence, uint32_t *aCount)
{
    const uint8_t *p      = aText;
    const uint8_t *sEnd   = aText + aLength;
    while (p < sEnd) {
        // Tested only while text remains, so a literal that exactly fills the room still returns
        // 0: the loop ends at sEnd first.
        if (*aTarget >= aFence) {
            return 1;
        }
        uint32_t sSize = charSize(p, sEnd, aFrom);
        // A quote is accepted only as the first of a pair. It is skipped and p is left on the
        // second, which is then written like any other character: it''s gives 4 characters from 5.
        if (isChar(p, sSize, aFrom, SPECIAL_QUOTE)) {
            p += sSize;
            if (p >= sEnd) {
                return MTC_RAISE(MTC_ERR_INVALID_LITERAL);
            }
            sSize = charSize(p, sEnd, aFrom);
            if (!isChar(p, sSize, aFrom, SPECIAL_QUOTE)) {
                return MTC_RAISE(MTC_ERR_INVALID_LITERAL);
            }
        }
        bool    sNoRoom  = false;
        int32_t sWritten = putChar(aFrom, aTo, p, sSize, (uint32_t)(sEnd - p), *aTarget, (uint64_t)(aFence - *aTarget),
                                   &sNoRoom);
        if (sWritten < 0) {
            if (sNoRoom) {
                // Lack of room is an outcome the caller handles through the return value 1, so the
                // converter's error must not stay set.
                vqiClearError();
                return 1;
            }
            return -1;
        }
        // *aCount becomes the column's precision, so a character that produced no bytes is not
        // counted.
        if (sWritten > 0) {
            *aTarget += sWritten;
            (*aCount)++;
        }
        p += sSize;
    }
    return 0;
}

// Builds the value in place: the text goes behind the space for the header, the length is written
// once it is known, and the column is described last, from the result. A plain literal that does
// not fit returns 0 with *aResult at -1, while one with escapes returns -1 with the error set.
// AllowsKinds is true for NCHAR only; NVARCHAR reads its literals as plain text in mtlDBCharSet.
template <mtdModule *Self, bool AllowsKinds>
int32_t mtdValueNational(mtcTemplate *aTemplate, mtcColumn *aColumn, void *aValue, uint32_t *aValueOffset,
                         uint32_t aValueSize, const void *aToken, uint32_t aTokenLength, int32_t *aResult)
{
    uint32_t sPlaced = 0;
    if (!mtdPlaceValue(aValueOffset, 2, MTD_CHAR_HEADER_SIZE + 1, aValueSize, &sPlaced, aResult)) {
        return 0;
    }
    // The kind sits in bits 12 and 13 of the flag: 0x2001 gives (0x2001 >> 12) & 3 = 2, a literal
    // with escapes.
    uint32_t         sKind     = AllowsKinds ? (aColumn->flag >> LITERAL_KIND_SHIFT) & 3 : 0;
    const mtlModule *sFrom     = sKind == KIND_TEMPLATE_LANGUAGE && aTemplate != nullptr && aTemplate->language != nullptr
                                     ? aTemplate->language
                                     : mtlDBCharSet;
    const mtlModule *sNational = nationalOf(aColumn);
    VQE_ASSERT(sFrom != NULL);
    uint8_t *sStart  = (uint8_t *)aValue + sPlaced + MTD_CHAR_HEADER_SIZE;
    uint8_t *sTarget = sStart;
    uint8_t *sFence  = (uint8_t *)aValue + aValueSize;
    if ((uint64_t)(sFence - sStart) > MTD_CHAR_LENGTH_MAXIMUM) {
        sFence = sStart + MTD_CHAR_LENGTH_MAXIMUM;  // the 16-bit length bounds the value
    }
    uint32_t sCount = 0;
    int32_t  sRc;
    if (sKind == KIND_UNICODE_LITERAL) {
        sRc = mtdNcharInterfaceToNchar4UnicodeLiteral(sFrom, sNational, (const uint8_t *)aToken,
                                                      (const uint8_t *)aToken + aTokenLength, &sTarget, sFence,
                                                      &sCount);
        if (sRc != 0) {
            *aResult = -1;
            return -1;
        }
    } else {
        sRc = convertLiteral(sFrom, sNational, (const uint8_t *)aToken, aTokenLength, &sTarget, sFence, &sCount);
        if (sRc == 1) {
            *aResult = -1;
            return 0;
        }
        if (sRc != 0) {
            if (AllowsKinds) {
                *aResult = -1;
            }
            return -1;
        }
    }
    // The fence set above keeps this difference within 16 bits, so the cast loses nothing.
    uint16_t sLength = (uint16_t)(sTarget - sStart);
    memcpy(sStart - MTD_CHAR_HEADER_SIZE, &sLength, MTD_CHAR_HEADER_SIZE);
    uint32_t sArguments = 1;
    int32_t  sScale     = 0;
    aColumn->flag       = (aColumn->flag & ~MTC_COLUMN_ARGUMENT_COUNT_MASK) | 1;
    aColumn->scale      = 0;
    // An empty literal gets precision 1 for its column, although its stored length is 0.
    aColumn->precision  = sLength == 0 ? 1 : (int32_t)sCount;
    // The size is worked out from the character count, not from the bytes used: three ASCII
    // characters in UTF-8 give a size of 9 plus the header, while *aValueOffset moves on by 3 plus
    // the header.
    if (Self->estimate(&aColumn->size, &sArguments, &aColumn->precision, &sScale) != 0) {
        *aResult = -1;
        return -1;
    }
    aColumn->offset = sPlaced;
    *aValueOffset   = sPlaced + sLength + MTD_CHAR_HEADER_SIZE;
    *aResult        = 0;
    return 0;
}

// An empty value, or one with exactly the right number of characters, is handed back as aValue
// itself, and a longer one is refused. A shorter one is padded into the buffer that *aCanonized
// points at on entry, which must have room for the header and the padded text.
int32_t mtdCanonizeNchar(const mtcColumn *aCanon, void **aCanonized, mtdValueInfo *, const mtcColumn *, void *aValue,
                         mtdValueInfo *, mtcTemplate *)
{
    uint16_t sLength = mtdLoad<uint16_t>(aValue);
    if (sLength == 0) {
        *aCanonized = aValue;
        return 0;
    }
    const uint8_t *sText  = (const uint8_t *)aValue + MTD_CHAR_HEADER_SIZE;
    int64_t        sCount = characterCount(sText, sLength, nationalOf(aCanon));
    if (sCount == aCanon->precision) {
        *aCanonized = aValue;
        return 0;
    }
    if (aCanon->precision < sCount) {
        return MTC_RAISE(MTD_ERR_DOES_NOT_FIT);
    }
    uint32_t       sUnit   = 1;
    const uint8_t *sBlank  = nationalBlank(&sUnit);
    // The missing characters times the width of a blank: 3 characters brought to precision 5 take
    // 6 + 2 * 2 = 10 bytes in UTF-16, and 3 + 2 * 1 = 5 in UTF-8 if each is one byte.
    uint64_t       sPadded = sLength + (uint64_t)(aCanon->precision - sCount) * sUnit;
    if (sPadded > MTD_CHAR_LENGTH_MAXIMUM) {
        return MTC_RAISE(MTD_ERR_DOES_NOT_FIT);
    }
    uint8_t *sResult = (uint8_t *)*aCanonized;
    memcpy(sResult + MTD_CHAR_HEADER_SIZE, sText, sLength);
    // The bytes to fill are a multiple of sUnit, so the loop ends exactly at sPadded and never
    // writes half a blank.
    for (uint64_t i = sLength; i + sUnit <= sPadded; i += sUnit) {
        memcpy(sResult + MTD_CHAR_HEADER_SIZE + i, sBlank, sUnit);
    }
    uint16_t sStored = (uint16_t)sPadded;
    memcpy(sResult, &sStored, MTD_CHAR_HEADER_SIZE);
    return 0;
}

// NVARCHAR is not padded: the value is handed back where it lies once its character count is
// within the precision, and the caller's buffer is not used.
int32_t mtdCanonizeNvarchar(const mtcColumn *aCanon, void **aCanonized, mtdValueInfo *, const mtcColumn *,
                            void *aValue, mtdValueInfo *, mtcTemplate *)
{
    uint16_t sLength = mtdLoad<uint16_t>(aValue);
    uint32_t sCount  = characterCount((const uint8_t *)aValue + MTD_CHAR_HEADER_SIZE, sLength, nationalOf(aCanon));
    if (sCount > (uint32_t)aCanon->precision) {
        return MTC_RAISE(MTD_ERR_DOES_NOT_FIT);
    }
    *aCanonized = aValue;
    return 0;
}

// The interface's one conversion: aSource into aTarget with aRoom bytes. The same set on
// both sides is a copy, checked against the room like a conversion.
int32_t convertText(const mtlModule *aFrom, const mtlModule *aTo, const uint8_t *aSource, uint32_t aLength,
                    uint8_t *aTarget, int64_t aRoom, uint32_t *aWritten)
{
    if (aFrom->mId == aTo->mId) {
        if ((int64_t)aLength > aRoom) {
            return MTC_RAISE(MTD_ERR_INVALID_SIZE);
        }
        memcpy(aTarget, aSource, aLength);
        *aWritten = aLength;
        return 0;
    }
    *aWritten = 0;
    // Between different sets, empty text succeeds even with no room, which is why this stands
    // before the room test.
    if (aLength == 0) {
        return 0;
    }
    if (aRoom <= 0) {
        return MTC_RAISE(MTD_ERR_INVALID_SIZE);
    }
    const uint8_t *p    = aSource;
    const uint8_t *sEnd = aSource + aLength;
    uint64_t       sOut = 0;
    while (p < sEnd) {
        if ((int64_t)sOut >= aRoom) {
            return MTC_RAISE(MTD_ERR_INVALID_SIZE);
        }
        uint32_t sSize    = charSize(p, sEnd, aFrom);
        bool     sNoRoom  = false;
        int32_t  sWritten = putChar(aFrom, aTo, p, sSize, (uint32_t)(sEnd - p), aTarget + sOut,
                                    (uint64_t)aRoom - sOut, &sNoRoom);
        // The characters converted before a failure stay in the target, but *aWritten is still 0,
        // so the caller must not use them.
        if (sWritten < 0) {
            return -1;
        }
        sOut += (uint32_t)sWritten;
        p += sSize;
    }
    *aWritten = (uint32_t)sOut;
    return 0;
}

// Converts into the space behind the header and writes the length only on success, so a failed
// call leaves the destination's old header in place.
int32_t toValue(const mtlModule *aFrom, const mtlModule *aTo, const uint8_t *aText, uint32_t aLength, void *aDest,
                int64_t aRoom)
{
    uint32_t sWritten = 0;
    // The cap makes the cast to uint16_t below lossless, however large the column's room is.
    if (aRoom > MTD_CHAR_LENGTH_MAXIMUM) {
        aRoom = MTD_CHAR_LENGTH_MAXIMUM;
    }
    if (convertText(aFrom, aTo, aText, aLength, (uint8_t *)aDest + MTD_CHAR_HEADER_SIZE, aRoom, &sWritten) != 0) {
        return -1;
    }
    uint16_t sLength = (uint16_t)sWritten;
    memcpy(aDest, &sLength, MTD_CHAR_HEADER_SIZE);
    return 0;
}

// Takes the common text record and replaces the size estimate, the precision and the selectivity.
// ncharRecord and nvarcharRecord then add what differs between the two types: literals,
// comparisons and canonizing.
constexpr mtdModule nationalRecord(const mtcName *aNames, mtcColumn *aColumn, int32_t aId, uint32_t aFlag,
                                   mtdValidateFunc aValidate, mtdValueFromOtherVendorFunc aFromOther)
{
    mtdModule m    = mtdTextRecord(aNames, aColumn, aId, aFlag, 32000, mtcdNcharNull, aValidate, aFromOther);
    m.estimate     = mtdEstimate;
    m.getPrecision = mtdGetPrecision;
    m.selectivity  = mtdSelectivityDefault;
    return m;
}

constexpr mtdModule ncharRecord()
{
    mtdModule m = nationalRecord(mtdNcharTypeName, &mtdNcharColumn, -8, 0x07350161, mtdTextValidate<&mtcdNchar>,
                                 mtdTextValueFromOtherVendor<&mtcdNchar>);
    m.initialize          = mtdInitializeNchar;
    m.value               = mtdValueNational<&mtcdNchar, true>;
    // The flags after the order function follow the slot: the first two are true where the first
    // and second value is a stored one, and the third is true for descending order. So
    // keyStoredMtdDesc takes true, false, true.
    m.logicalComp         = mtdTextCompare<ncharOrder, false, false, false>;
    m.keyMtdMtdAsc        = mtdTextCompare<ncharOrder, false, false, false>;
    m.keyMtdMtdDesc       = mtdTextCompare<ncharOrder, false, false, true>;
    m.keyStoredMtdAsc     = mtdTextCompare<ncharOrder, true, false, false>;
    m.keyStoredMtdDesc    = mtdTextCompare<ncharOrder, true, false, true>;
    m.keyStoredStoredAsc  = mtdTextCompare<ncharOrder, true, true, false>;
    m.keyStoredStoredDesc = mtdTextCompare<ncharOrder, true, true, true>;
    m.canonize            = mtdCanonizeNchar;
    return m;
}

// Laid out like ncharRecord, but with mtdPlainOrder, which is given no national blank, and with a
// canonize function that pads nothing.
constexpr mtdModule nvarcharRecord()
{
    mtdModule m = nationalRecord(mtdNvarcharTypeName, &mtdNvarcharColumn, -9, 0x07350051,
                                 mtdTextValidate<&mtcdNvarchar>, mtdTextValueFromOtherVendor<&mtcdNvarchar>);
    m.initialize          = mtdInitializeNvarchar;
    m.value               = mtdValueNational<&mtcdNvarchar, false>;
    m.logicalComp         = mtdTextCompare<mtdPlainOrder, false, false, false>;
    m.keyMtdMtdAsc        = mtdTextCompare<mtdPlainOrder, false, false, false>;
    m.keyMtdMtdDesc       = mtdTextCompare<mtdPlainOrder, false, false, true>;
    m.keyStoredMtdAsc     = mtdTextCompare<mtdPlainOrder, true, false, false>;
    m.keyStoredMtdDesc    = mtdTextCompare<mtdPlainOrder, true, false, true>;
    m.keyStoredStoredAsc  = mtdTextCompare<mtdPlainOrder, true, true, false>;
    m.keyStoredStoredDesc = mtdTextCompare<mtdPlainOrder, true, true, true>;
    m.canonize            = mtdCanonizeNvarchar;
    return m;
}

}  // namespace

// The column's precision counts characters, so the destination set's maxPrecision turns it into
// the room in bytes. Source and destination both carry the 16-bit length in front of the text.
int32_t mtdNcharInterfaceToNchar(mtcStack *aStack, const mtlModule *aSourceLanguage, const mtlModule *aDestLanguage,
                                 const void *aSourceValue, void *aDestValue)
{
    return toValue(aSourceLanguage, aDestLanguage, (const uint8_t *)aSourceValue + MTD_CHAR_HEADER_SIZE,
                   mtdLoad<uint16_t>(aSourceValue), aDestValue,
                   aDestLanguage->maxPrecision((uint32_t)aStack->column->precision));
}

int32_t mtdNcharInterfaceToNchar2(mtcStack *aStack, const mtlModule *aSourceLanguage, const mtlModule *aDestLanguage,
                                  const uint8_t *aSourceText, uint16_t aSourceLength, void *aDestValue)
{
    return toValue(aSourceLanguage, aDestLanguage, aSourceText, aSourceLength, aDestValue,
                   aDestLanguage->maxPrecision((uint32_t)aStack->column->precision));
}

// Here the precision itself is the room in bytes: precision 10 allows ten one-byte characters but
// only three of 3 bytes each.
int32_t mtdNcharInterfaceToChar(mtcStack *aStack, const mtlModule *aSourceLanguage, const mtlModule *aDestLanguage,
                                const void *aSourceValue, void *aDestValue)
{
    return toValue(aSourceLanguage, aDestLanguage, (const uint8_t *)aSourceValue + MTD_CHAR_HEADER_SIZE,
                   mtdLoad<uint16_t>(aSourceValue), aDestValue, aStack->column->precision);
}

// Writes bare text without a header and hands the length back separately; *aDestLength is set only
// on success.
int32_t mtdNcharInterfaceToChar2(mtcStack *aStack, const mtlModule *aSourceLanguage, const mtlModule *aDestLanguage,
                                 const void *aSourceValue, uint8_t *aDestText, uint16_t *aDestLength)
{
    uint32_t sWritten = 0;
    int64_t  sRoom    = aStack->column->precision;
    if (sRoom > MTD_CHAR_LENGTH_MAXIMUM) {
        sRoom = MTD_CHAR_LENGTH_MAXIMUM;
    }
    if (convertText(aSourceLanguage, aDestLanguage, (const uint8_t *)aSourceValue + MTD_CHAR_HEADER_SIZE,
                    mtdLoad<uint16_t>(aSourceValue), aDestText, sRoom, &sWritten) != 0) {
        return -1;
    }
    *aDestLength = (uint16_t)sWritten;
    return 0;
}

// Each \XXXX stands for one UTF-16 unit, and the other characters are converted as in
// convertLiteral. *aTarget and *aCount advance together, so after a failure they show how far the
// conversion came. Lack of room is an error here, not a return of 1. Empty text returns 0 and
// touches nothing.
int32_t mtdNcharInterfaceToNchar4UnicodeLiteral(const mtlModule *aSourceLanguage, const mtlModule *aDestLanguage,
                                                const uint8_t *aText, const uint8_t *aTextFence, uint8_t **aTarget,
                                                uint8_t *aTargetFence, uint32_t *aCount)
{
    if (aText >= aTextFence) {
        return 0;
    }
    if (*aTarget >= aTargetFence) {
        return MTC_RAISE(MTD_ERR_INVALID_SIZE);
    }
    static const mtlModule *const sUtf16 = &mtclUTF16;
    const uint8_t                *p      = aText;
    while (true) {
        uint32_t sSize    = charSize(p, aTextFence, aSourceLanguage);
        uint64_t sRoom    = (uint64_t)(aTargetFence - *aTarget);
        bool     sNoRoom  = false;
        int32_t  sWritten = 0;
        if (isChar(p, sSize, aSourceLanguage, SPECIAL_QUOTE)) {
            p += sSize;
            if (p >= aTextFence) {
                return MTC_RAISE(MTC_ERR_INVALID_LITERAL);
            }
            sSize = charSize(p, aTextFence, aSourceLanguage);
            if (!isChar(p, sSize, aSourceLanguage, SPECIAL_QUOTE)) {
                return MTC_RAISE(MTC_ERR_INVALID_LITERAL);
            }
        }
        if (isChar(p, sSize, aSourceLanguage, SPECIAL_BACKSLASH)) {
            // Four more characters, each one hexadecimal digit (a UTF-16 source carries
            // it in the low byte of a unit whose high byte is 0).
            uint8_t  sDigits[4];
            uint8_t *q = (uint8_t *)p + sSize;
            for (int i = 0; i < 4; i++) {
                uint8_t *sAt = q;
                // The end of the text is tested before each step, so a literal ending in \004 is
                // refused instead of being read past the fence.
                if (q >= aTextFence ||
                    aSourceLanguage->nextCharPtr(&q, (uint8_t *)aTextFence) != MTL_NEXT_CHAR_OK) {
                    return MTC_RAISE(MTD_ERR_BAD_ESCAPE);
                }
                uint32_t sWidth = (uint32_t)(q - sAt);
                if (sWidth == 1) {
                    sDigits[i] = sAt[0];
                } else if (sWidth == 2 && sAt[0] == 0) {
                    sDigits[i] = sAt[1];
                } else {
                    return MTC_RAISE(MTD_ERR_BAD_ESCAPE);
                }
            }
            uint8_t  sUnit[2] = {0, 0};
            uint32_t sNibbles = 0;
            // The four digits are packed into two bytes, high byte first: \0041 gives 00 41, the
            // UTF-16 form of A, which putChar writes as the single byte 41 when the destination is
            // UTF-8.
            if (mtcMakeNibble2(sUnit, 0, sDigits, 4, &sNibbles) != 0) {
                return MTC_RAISE(MTD_ERR_BAD_ESCAPE);
            }
            sWritten = putChar(sUtf16, aDestLanguage, sUnit, 2, 2, *aTarget, sRoom, &sNoRoom);
            p        = q;
        } else {
            sWritten = putChar(aSourceLanguage, aDestLanguage, p, sSize, (uint32_t)(aTextFence - p), *aTarget, sRoom,
                               &sNoRoom);
            p += sSize;
        }
        if (sWritten < 0) {
            return -1;
        }
        *aTarget += sWritten;
        (*aCount)++;
        // The end of the text is tested before the room, so a literal whose last character exactly
        // fills the target succeeds.
        if (p >= aTextFence) {
            return 0;
        }
        if (*aTarget >= aTargetFence) {
            return MTC_RAISE(MTD_ERR_INVALID_SIZE);
        }
    }
}

// Both records are built at compile time, so no static initializer can find them half filled.
// Their functions reach them by address at run time, as mtdValueNational does through
// Self->estimate.
constinit mtdModule mtcdNchar    = ncharRecord();
constinit mtdModule mtcdNvarchar = nvarcharRecord();
