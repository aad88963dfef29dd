// The ECHAR and EVARCHAR modules: encrypted text carried as cipher bytes and, beside
// them, a comparison code of the plain text. Order, equality and hash use the code
// only. Enciphering, deciphering and making the code are the embedding program's, through
// the template; the modules treat both as bytes. ECHAR pads its plain text with blanks
// and leaves trailing blanks out of the code; EVARCHAR does neither.
#include "core/vqe/vqe.h"
#include "core/vqp/vqp.h"
#include "mt/mtcd/mtdKit.h"

namespace {

constexpr uint32_t HEADER             = 4;
constexpr uint32_t TOTAL_MAXIMUM      = 65532;  // cipher plus code; also the largest code
constexpr int32_t  CANONIZE_MAXIMUM   = 10000;  // the padded plain text's scratch bound
// A first byte of 0 is what isEncrypted reads as plain text. mtdValue gives this marker to
// literals, whose cipher part holds the plain bytes.
constexpr uint8_t  kNotEncrypted[1]   = {0};

const mtcName mtdEcharTypeName[]    = {{nullptr, 5, "ECHAR"}};
const mtcName mtdEvarcharTypeName[] = {{nullptr, 8, "EVARCHAR"}};
mtcColumn     mtdEcharColumn;
mtcColumn     mtdEvarcharColumn;

// The header in front of each value; the cipher bytes follow it and the code bytes follow those.
// With 16 cipher bytes and 8 code bytes the code starts at byte 20 and the value takes 28 bytes.
struct Echar {
    uint16_t mCipherLength;
    uint16_t mCodeLength;
};

// Puts the lengths together from single bytes, low byte first, so the value may lie at any
// address.
Echar headerOf(const void *aValue)
{
    const uint8_t *b = (const uint8_t *)aValue;
    return {(uint16_t)(b[0] | (b[1] << 8)), (uint16_t)(b[2] | (b[3] << 8))};
}

void setHeader(void *aValue, uint16_t aCipher, uint16_t aCode)
{
    memcpy(aValue, &aCipher, 2);
    memcpy((uint8_t *)aValue + 2, &aCode, 2);
}

// A missing column, missing encryption information and information whose first byte is 0 all count
// as not encrypted.
bool isEncrypted(const mtcColumn *aColumn)
{
    return aColumn != nullptr && aColumn->encryptInfo != nullptr && aColumn->encryptInfo[0] != 0;
}

// A scratch area freed on every path.
struct Scratch {
    uint8_t *mBytes = nullptr;
    ~Scratch() { vqpMemFree(mBytes); }
    // Returns true on success, the reverse of vqpMemAlloc's zero. The size is fixed at the largest
    // cipher plus code, so callers need not work out a size for each value.
    bool allocate() { return vqpMemAlloc((void **)&mBytes, TOTAL_MAXIMUM) == 0; }
};

// The comparison code of an operand; a stored image is read byte by byte and never
// past its length.
Bytes codeOf(const mtdValueInfo *aInfo, bool aStored, bool *aNull)
{
    // A stored operand is the raw image with its own length in aInfo; any other is located through
    // its column and flag, and its header is trusted for the lengths.
    const uint8_t *sValue = (const uint8_t *)(aStored ? aInfo->value
                                                      : mtdValueForModule(aInfo->column, aInfo->value, aInfo->flag,
                                                                          nullptr));
    // An image too short to hold a header, including one of length 0, is null.
    if (aStored && aInfo->length < HEADER) {
        *aNull = true;
        return {sValue, 0};
    }
    Echar    h      = headerOf(sValue);
    uint64_t sStart = HEADER + (uint64_t)h.mCipherLength;
    uint32_t sCode  = h.mCodeLength;
    if (aStored) {
        // Both the start and the length are cut to the image. With 20 bytes stored, 12 of cipher
        // and 8 of code announced, the code starts at 16 and only 4 bytes are compared. The null
        // flag still follows the announced code length, not the cut one.
        sStart = sStart < aInfo->length ? sStart : aInfo->length;
        sCode  = sStart + sCode <= aInfo->length ? sCode : (uint32_t)(aInfo->length - sStart);
    }
    *aNull = h.mCodeLength == 0;
    return {sValue + sStart, sCode};
}

template <bool LeftStored, bool RightStored, bool Descending>
int32_t compare(mtdValueInfo *aLeft, mtdValueInfo *aRight)
{
    bool    sLeftNull = false, sRightNull = false;
    Bytes   l         = codeOf(aLeft, LeftStored, &sLeftNull);
    Bytes   r         = codeOf(aRight, RightStored, &sRightNull);
    int32_t sOrder    = 0;
    // Nulls are settled before Descending is looked at, so their place is the same in both
    // directions.
    if (mtdOrderNulls(sLeftNull, sRightNull, &sOrder)) {
        return sOrder;
    }
    // Descending swaps the operands together with their lengths instead of negating the result.
    return Descending ? mtdPrefixOrder(r, l, r.mLength, l.mLength) : mtdPrefixOrder(l, r, l.mLength, r.mLength);
}

int32_t mtdInitializeEchar(uint32_t aNo)
{
    return mtdInitializeModuleColumn(&mtcdEchar, aNo);
}

int32_t mtdInitializeEvarchar(uint32_t aNo)
{
    return mtdInitializeModuleColumn(&mtcdEvarchar, aNo);
}

int32_t mtdEstimate(uint32_t *aColumnSize, uint32_t *aArguments, int32_t *aPrecision, int32_t *)
{
    return mtdEstimateLength(aColumnSize, aArguments, aPrecision, TOTAL_MAXIMUM, HEADER);
}

// The code is made in a scratch area of the largest legal size and copied behind the
// plain text only when the whole value fits.
template <bool Padded>
int32_t mtdValue(mtcTemplate *aTemplate, mtcColumn *aColumn, void *aValue, uint32_t *aValueOffset, uint32_t aValueSize,
                 const void *aToken, uint32_t aTokenLength, int32_t *aResult)
{
    *aResult         = 0;
    uint32_t sPlaced = 0;
    // Asks for the header and one byte even for an empty literal. If there is no room the function
    // returns 0, and the caller has to look at aResult.
    if (!mtdPlaceValue(aValueOffset, 2, HEADER + 1, aValueSize, &sPlaced, aResult)) {
        return 0;
    }
    uint8_t       *sValue  = (uint8_t *)aValue + sPlaced;
    uint8_t       *sPlain  = sValue + HEADER;
    // The room is shared by plain text and code. The loop below only makes sure that the text
    // fits; the sum is tested once the code's length is known.
    uint64_t       sRoom   = (uint64_t)aValueSize - sPlaced - HEADER;
    const uint8_t *sSource = (const uint8_t *)aToken;
    uint32_t       sLength = 0;
    for (uint32_t i = 0; i < aTokenLength; i++) {
        if (sSource[i] == '\'') {
            if (i + 1 >= aTokenLength || sSource[i + 1] != '\'') {
                return MTC_RAISE(MTC_ERR_INVALID_LITERAL);
            }
            i++;
        }
        if (sLength >= TOTAL_MAXIMUM) {
            return MTC_RAISE(MTD_ERR_DOES_NOT_FIT);
        }
        if (sLength >= sRoom) {
            *aResult = -1;
            return 0;
        }
        sPlain[sLength++] = sSource[i];
    }
    uint16_t sCodeLength = 0;
    if (sLength > 0) {
        // The template is needed only to make the code, so an empty literal gets by without one.
        VQE_ASSERT(aTemplate != NULL);
        uint32_t sCoded = sLength;
        if (Padded) {
            // Trailing blanks are left out of the code but stay in the value: "ab" with two blanks
            // keeps length 4 and is coded as "ab". The last byte is always kept, so a text of
            // blanks is coded as one blank and not as an empty text.
            while (sCoded > 1 && sPlain[sCoded - 1] == 0x20) {
                sCoded--;
            }
        }
        Scratch sCode;
        if (!sCode.allocate()) {
            return -1;
        }
        if (aTemplate->makeCompareCode(sPlain, (uint16_t)sCoded, sCode.mBytes, &sCodeLength) != 0) {
            return -1;
        }
        // The type's limit comes first and is an error; a buffer that is merely too small is
        // reported as -1 in aResult. The code is copied only after both tests, so it never runs
        // past the buffer.
        if ((uint32_t)sLength + sCodeLength > TOTAL_MAXIMUM) {
            return MTC_RAISE(MTD_ERR_DOES_NOT_FIT);
        }
        if ((uint64_t)sLength + sCodeLength > sRoom) {
            *aResult = -1;
            return 0;
        }
        memcpy(sPlain + sLength, sCode.mBytes, sCodeLength);
    }
    // An empty literal arrives here with both lengths 0, the same header that mtdNull writes.
    setHeader(sValue, (uint16_t)sLength, sCodeLength);
    uint32_t sTotal       = sLength + sCodeLength;
    aColumn->flag         = (aColumn->flag & ~MTC_COLUMN_ARGUMENT_COUNT_MASK) | 1;
    aColumn->scale        = 0;
    // precision counts the text alone, encPrecision text and code together. Three text bytes with
    // an 8-byte code give precision 3, encPrecision 11 and size 15. An empty literal gets 1 for
    // both, although aValueOffset advances by the header only.
    aColumn->precision    = sLength == 0 ? 1 : (int32_t)sLength;
    aColumn->encPrecision = sTotal == 0 ? 1 : sTotal;
    aColumn->encryptInfo  = kNotEncrypted;
    aColumn->size         = (sTotal == 0 ? 1 : sTotal) + HEADER;
    aColumn->offset       = sPlaced;
    *aValueOffset         = sPlaced + sTotal + HEADER;
    return 0;
}

// Adds the header and both parts, the same sum that mtdValidate demands of a value's size.
uint32_t mtdActualSize(const mtcColumn *aColumn, const void *aRow, uint32_t aFlag)
{
    Echar h = headerOf(mtdValueForModule(aColumn, aRow, aFlag, nullptr));
    return (uint32_t)h.mCipherLength + h.mCodeLength + HEADER;
}

// Only the header is cleared. Bytes behind it may remain, but with both lengths 0 they are no
// longer part of the value.
void mtdNull(const mtcColumn *aColumn, void *aRow, uint32_t aFlag)
{
    void *sValue = (void *)mtdValueForModule(aColumn, aRow, aFlag, nullptr);
    if (sValue != nullptr) {
        setHeader(sValue, 0, 0);
    }
}

// Hashes the code and leaves the cipher bytes out, so values with equal codes hash alike even if
// their cipher bytes differ. This has to stay in step with compare, which looks at the same bytes.
uint32_t mtdHash(uint32_t aHash, const mtcColumn *aColumn, const void *aRow, uint32_t aFlag)
{
    const uint8_t *sValue = (const uint8_t *)mtdValueForModule(aColumn, aRow, aFlag, nullptr);
    Echar          h      = headerOf(sValue);
    return mtcHash(aHash, sValue + HEADER + h.mCipherLength, h.mCodeLength);
}

// The code length decides, as in codeOf; the assertion states the rule that a value without a code
// has no cipher bytes either.
bool mtdIsNullEchar(const mtcColumn *aColumn, const void *aRow, uint32_t aFlag)
{
    Echar h = headerOf(mtdValueForModule(aColumn, aRow, aFlag, nullptr));
    if (h.mCodeLength == 0) {
        const Echar *sValue = &h;
        VQE_ASSERT(sValue->mCipherLength == 0);
        return true;
    }
    return false;
}

// Goes by the cipher length, where ECHAR goes by the code length. Both tests hold for the header
// that mtdNull writes.
bool mtdIsNullEvarchar(const mtcColumn *aColumn, const void *aRow, uint32_t aFlag)
{
    return headerOf(mtdValueForModule(aColumn, aRow, aFlag, nullptr)).mCipherLength == 0;
}

// Swaps the bytes of the two lengths in place, so 10 00 08 00 becomes 00 10 00 08; a second call
// restores them. Cipher and code are byte strings and need no change.
void mtdEndian(void *aValue)
{
    uint8_t *b = (uint8_t *)aValue;
    uint8_t  t = b[0];
    b[0]       = b[1];
    b[1]       = t;
    t          = b[2];
    b[2]       = b[3];
    b[3]       = t;
}

// The module's address is a template argument, so one body serves both types and still fits the
// record's function pointer.
template <mtdModule *Self>
int32_t mtdValidate(mtcColumn *aColumn, void *aValue, uint32_t aValueSize)
{
    if (aValue == nullptr) {
        return MTC_RAISE(MTD_ERR_INVALID_VALUE);
    }
    if (aValueSize < HEADER) {
        return MTC_RAISE(MTD_ERR_INVALID_SIZE);
    }
    Echar h = headerOf(aValue);
    // The size must match exactly: lengths of 16 and 8 are accepted only with 28 bytes. A shorter
    // or a longer value is refused.
    if ((uint32_t)h.mCipherLength + h.mCodeLength + HEADER != aValueSize) {
        return MTC_RAISE(MTD_ERR_INVALID_SIZE);
    }
    // The column's precision is set from the cipher length; the code length counts only in the
    // size test above.
    return mtcInitializeColumn(aColumn, Self, 1, h.mCipherLength, 0) != 0 ? -1 : 0;
}

// Copies a stored piece to its offset in the value. The stored image begins with the header, so
// the lengths arrive with the bytes and are not written separately.
int32_t mtdStoredValue2MtdValue(uint32_t aColumnSize, void *aDestValue, uint32_t aDestValueOffset, uint32_t aLength,
                                const void *aValue)
{
    // Nothing stored at offset 0 means null, which needs an explicit empty header because there
    // are no bytes to copy.
    if (aLength == 0 && aDestValueOffset == 0) {
        setHeader(aDestValue, 0, 0);
        return 0;
    }
    // The sum is formed in 64 bits, so a large offset and length cannot wrap round and pass the
    // test.
    if ((uint64_t)aDestValueOffset + aLength > aColumnSize) {
        return MTC_RAISE(MTD_ERR_STORED_TOO_LONG);
    }
    memcpy((uint8_t *)aDestValue + aDestValueOffset, aValue, aLength);
    return 0;
}

uint32_t mtdHeaderSize()
{
    return HEADER;
}

// Fits a value to the target column by way of its plain text: decipher if the source is encrypted,
// pad for ECHAR, encipher if the target is. The code is carried over unchanged, since ECHAR's code
// ignores the blanks that padding adds. On entry *aCanonized is the caller's result buffer; the
// shortcuts point it at the input value instead.
template <bool Padded>
int32_t mtdCanonize(const mtcColumn *aCanon, void **aCanonized, mtdValueInfo *aCanonInfo, const mtcColumn *aColumn,
                    void *aValue, mtdValueInfo *aColumnInfo, mtcTemplate *aTemplate)
{
    const Echar h = headerOf(aValue);
    if (h.mCodeLength == 0) {
        const Echar *sValue = &h;
        VQE_ASSERT(sValue->mCipherLength == 0);
        *aCanonized = aValue;
        return 0;
    }
    // The padded plain text is assembled in a scratch area of the module's largest
    // precision: a larger target cannot be served.
    if (aCanon->precision > CANONIZE_MAXIMUM || aCanon->precision < 0) {
        return MTC_RAISE(MTD_ERR_DOES_NOT_FIT);
    }
    const uint8_t *sCipher     = (const uint8_t *)aValue + HEADER;
    const uint8_t *sCode       = sCipher + h.mCipherLength;
    bool           sFromCipher = isEncrypted(aColumn);
    bool           sToCipher   = isEncrypted(aCanon);
    uint32_t       sTarget     = (uint32_t)aCanon->precision;

    // With plain text on both sides EVARCHAR always ends in this branch, passed on or refused.
    // ECHAR ends here only if its length equals the target; other lengths go on to be padded or
    // refused.
    if (!sFromCipher && !sToCipher) {
        if (!Padded || h.mCipherLength == sTarget) {
            if (h.mCipherLength > sTarget ||
                (Padded && (uint32_t)h.mCipherLength + h.mCodeLength > aCanon->encPrecision)) {
                return MTC_RAISE(MTD_ERR_DOES_NOT_FIT);
            }
            *aCanonized = aValue;
            return 0;
        }
    }

    Scratch sPlain;
    if (!sPlain.allocate()) {
        return -1;
    }
    // Stays 0 when the cipher part is empty, because decrypt is then not called.
    uint16_t sPlainLength = 0;
    if (sFromCipher) {
        VQE_ASSERT(aColumnInfo != NULL);
        if (h.mCipherLength > 0 &&
            aTemplate->decrypt(aColumnInfo, aColumn->encryptInfo, sCipher, h.mCipherLength, sPlain.mBytes,
                               &sPlainLength) != 0) {
            return -1;
        }
        VQE_ASSERT(sPlainLength <= aColumn->precision);
    } else {
        sPlainLength = h.mCipherLength;
        memcpy(sPlain.mBytes, sCipher, sPlainLength);
    }
    // Can be tested only now, since the plain length of an encrypted value is known after
    // deciphering. It must come before the padding, where sTarget - sPlainLength is unsigned and
    // would wrap.
    if (sPlainLength > sTarget) {
        return MTC_RAISE(MTD_ERR_DOES_NOT_FIT);
    }
    if (Padded) {
        // Two bytes for a target precision of 5 get three blanks. The target is at most 10000
        // here, so it fits both the scratch area and the 16-bit length.
        memset(sPlain.mBytes + sPlainLength, 0x20, sTarget - sPlainLength);
        sPlainLength = (uint16_t)sTarget;
    }

    uint8_t *sResult = (uint8_t *)*aCanonized;
    if (sToCipher) {
        VQE_ASSERT(aCanonInfo != NULL);
        // The last argument is the start of the result: the cipher length is expected in the
        // header's first two bytes afterwards, where headerOf reads it below.
        if (aTemplate->encrypt(aCanonInfo, aCanon->encryptInfo, sPlain.mBytes, sPlainLength, sResult + HEADER,
                               sResult) != 0) {
            return -1;
        }
    } else {
        memcpy(sResult + HEADER, sPlain.mBytes, sPlainLength);
        // The code length is 0 for the moment; the complete header is written at the end, once the
        // code is in place.
        setHeader(sResult, sPlainLength, 0);
    }
    uint16_t sCipherLength = headerOf(sResult).mCipherLength;
    // The cipher length is known only after enciphering, so the result buffer has already been
    // written to when this refuses the value.
    if ((uint32_t)sCipherLength + h.mCodeLength > aCanon->encPrecision) {
        return MTC_RAISE(MTD_ERR_DOES_NOT_FIT);
    }
    memcpy(sResult + HEADER + sCipherLength, sCode, h.mCodeLength);
    setHeader(sResult, sCipherLength, h.mCodeLength);
    return 0;
}

// Holds what the two types have in common; the parameters are the parts in which they differ.
// Entries not assigned here are zero through m{}.
constexpr mtdModule echarRecord(const mtcName *aNames, mtcColumn *aColumn, int32_t aId, uint32_t aFlag,
                                const void *aNullValue, mtdInitializeFunc aInitialize, mtdValueFunc aValue,
                                mtdIsNullFunc aIsNull, mtdCanonizeFunc aCanonize, mtdValidateFunc aValidate)
{
    mtdModule m{};
    m.names                = aNames;
    m.column               = aColumn;
    m.id                   = aId;
    m.align                = 2;
    m.flag                 = aFlag;
    // The same bound that mtdCanonize sets for its target, so a column within the module's maximum
    // is not refused there for its precision.
    m.maxPrecision         = CANONIZE_MAXIMUM;
    m.nullValue            = aNullValue;
    m.initialize           = aInitialize;
    m.estimate             = mtdEstimate;
    m.value                = aValue;
    m.actualSize           = mtdActualSize;
    m.getPrecision         = mtdGetPrecisionNA;
    m.null                 = mtdNull;
    m.hash                 = mtdHash;
    m.isNull               = aIsNull;
    m.isTrue               = mtdIsTrueNA;
    // The flags are LeftStored, RightStored and Descending, in that order. Both types use these
    // comparisons, as padding matters only when the code is made.
    m.logicalComp          = compare<false, false, false>;
    m.keyMtdMtdAsc         = compare<false, false, false>;
    m.keyMtdMtdDesc        = compare<false, false, true>;
    m.keyStoredMtdAsc      = compare<true, false, false>;
    m.keyStoredMtdDesc     = compare<true, false, true>;
    m.keyStoredStoredAsc   = compare<true, true, false>;
    m.keyStoredStoredDesc  = compare<true, true, true>;
    m.canonize             = aCanonize;
    m.endian               = mtdEndian;
    m.validate             = aValidate;
    m.selectivity          = mtdSelectivityDefault;
    m.encode               = mtdEncodeNA;
    m.decode               = mtdDecodeDefault;
    m.compileFmt           = mtdCompileFmtDefault;
    m.valueFromOtherVendor = mtdValueFromOtherVendorDefault;
    m.makeColumnInfo       = mtdMakeColumnInfoDefault;
    m.storedValue2MtdValue = mtdStoredValue2MtdValue;
    m.nullValueSize        = mtdHeaderSize;
    m.headerSize           = mtdHeaderSize;
    return m;
}

}  // namespace

// The true arguments select blank handling in mtdValue and mtdCanonize; EVARCHAR below passes
// false. Taking the module's own address for mtdValidate is allowed in its constant initializer.
constinit mtdModule mtcdEchar = echarRecord(mtdEcharTypeName, &mtdEcharColumn, 60, 0x1F350161, mtcdEcharNull,
                                            mtdInitializeEchar, mtdValue<true>, mtdIsNullEchar, mtdCanonize<true>,
                                            mtdValidate<&mtcdEchar>);
constinit mtdModule mtcdEvarchar = echarRecord(mtdEvarcharTypeName, &mtdEvarcharColumn, 61, 0x1F350061,
                                               mtdEvarcharNull, mtdInitializeEvarchar, mtdValue<false>,
                                               mtdIsNullEvarchar, mtdCanonize<false>, mtdValidate<&mtcdEvarchar>);
