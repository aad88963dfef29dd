// The REAL and DOUBLE modules: one design over the IEEE width. NULL is a class: every
// value whose exponent field is all ones.
#include <bit>
#include <cmath>

#include "core/vqe/vqe.h"
#include "core/vqp/vqp.h"
#include "mt/mtcd/mtdKit.h"

namespace {

// Longest literal buffer, with one byte kept for the terminator, so a token may have at most 1023
// bytes.
constexpr uint32_t TEXT_MAXIMUM = 1024;

// Supplies the functions behind a module record for one IEEE width. Bits must be an unsigned type
// as wide as T, since values move between the two with bit_cast. The functions reach their module
// through Self, because the slots they fill pass no module pointer. The null rule lives in
// isNullBits, and literal parsing, comparison, selectivity and text output all go through it, so a
// change there changes them together. Parsing relies on it too: a result that would read as NULL
// is refused as overflow.
template <typename T, typename Bits, Bits ExponentMask, Bits NullBits, Bits FlushBits, const char *Format,
          mtdModule *Self>
struct FloatingKind {
    static constexpr uint32_t N = sizeof(T);

    // Sign and fraction bits are ignored, so both infinities and any NaN count as NULL. For float,
    // 1.0 is 0x3F800000 and fails the mask test, while infinity is 0x7F800000 and passes.
    static bool isNullBits(T aValue) { return (std::bit_cast<Bits>(aValue) & ExponentMask) == ExponentMask; }
    static T    nullValue() { return std::bit_cast<T>(NullBits); }

    // A stored operand is read straight from aInfo->value. Otherwise mtdValueForModule finds the
    // value from the column and flag, so the template flags of compare must match how the caller
    // filled the mtdValueInfo.
    static T read(const mtdValueInfo *aInfo, bool aStored)
    {
        const void *sValue = aStored ? aInfo->value : mtdValueForModule(aInfo->column, aInfo->value, aInfo->flag, nullptr);
        return mtdLoad<T>(sValue);
    }

    static int32_t initialize(uint32_t aNo) { return mtdInitializeModuleColumn(Self, aNo); }

    // The type takes no arguments, so a declaration with a precision is refused and the size is
    // fixed at N.
    static int32_t estimate(uint32_t *aColumnSize, uint32_t *aArguments, int32_t *, int32_t *)
    {
        if (*aArguments != 0) {
            return MTC_RAISE(MTD_ERR_PRECISION_RANGE);
        }
        *aColumnSize = N;
        return 0;
    }

    // Turns literal text into a value at an aligned offset in aValue. On success the column offset
    // points at the value and *aValueOffset moves just past it, ready for the next one. An empty
    // token gives NULL.
    static int32_t value(mtcTemplate *, mtcColumn *aColumn, void *aValue, uint32_t *aValueOffset, uint32_t aValueSize,
                         const void *aToken, uint32_t aTokenLength, int32_t *aResult)
    {
        uint32_t sPlaced = 0;
        // When the value cannot be placed the function still returns 0, so the caller has to look
        // at *aResult as well as at the return code.
        if (!mtdPlaceValue(aValueOffset, N, N, aValueSize, &sPlaced, aResult)) {
            return 0;
        }
        T sValue = nullValue();
        if (aTokenLength != 0) {
            if (aTokenLength >= TEXT_MAXIMUM) {
                return MTC_RAISE(MTC_ERR_INVALID_LITERAL);
            }
            char sText[TEXT_MAXIMUM];
            // The token comes with a length, so it is copied and terminated. The whitespace loop
            // below needs the terminator to stop on a blank text.
            memcpy(sText, aToken, aTokenLength);
            sText[aTokenLength] = '\0';
            double      sDouble = 0;
            const char *sEnd    = sText;
            (void)vqpCStrToDouble(sText, aTokenLength, &sDouble, &sEnd);
            // Text without a number is no literal; text after a number is ignored.
            const char *sFirst = sText;
            while (*sFirst == ' ' || *sFirst == '\t' || *sFirst == '\n' || *sFirst == '\r') {
                sFirst++;
            }
            // The parser must have got past the leading blanks. For three spaces sFirst is at
            // index 3 and no number ends beyond it, so the text is refused; for "12abc" the end is
            // at index 2 and 12 is kept.
            if (sEnd == nullptr || sEnd <= sFirst) {
                return MTC_RAISE(MTC_ERR_INVALID_LITERAL);
            }
            sValue = (T)sDouble;
            // Negative zero compares equal to zero, but hash works on the bytes, so keeping the
            // sign would give two equal literals different hashes.
            if (sValue == 0) {
                sValue = 0;  // -0 is stored as +0
            }
            // The narrowing to T can overflow: 1e39 fits a double but becomes infinity as a float.
            // Stored as it is, it would read back as NULL.
            if (isNullBits(sValue)) {
                return MTC_RAISE(MTC_ERR_VALUE_OVERFLOW);
            }
            // The magnitude is compared, so tiny negative values also become +0. The limit itself
            // is kept, because the test is strict.
            if (sValue != 0 && std::fabs(sValue) < std::bit_cast<T>(FlushBits)) {
                sValue = 0;
            }
        }
        memcpy((uint8_t *)aValue + sPlaced, &sValue, N);
        aColumn->offset = sPlaced;
        *aValueOffset   = sPlaced + N;
        *aResult        = 0;
        return 0;
    }

    static uint32_t actualSize(const mtcColumn *, const void *, uint32_t) { return N; }
    static uint32_t nullValueSize() { return N; }

    // Writes the one canonical null pattern as integer bits, although isNull accepts many others.
    // Nothing is written if no value address is found.
    static void null(const mtcColumn *aColumn, void *aRow, uint32_t aFlag)
    {
        void *sValue = (void *)mtdValueForModule(aColumn, aRow, aFlag, nullptr);
        if (sValue != nullptr) {
            Bits sBits = NullBits;
            memcpy(sValue, &sBits, N);
        }
    }

    static bool isNull(const mtcColumn *aColumn, const void *aRow, uint32_t aFlag)
    {
        return isNullBits(mtdLoad<T>(mtdValueForModule(aColumn, aRow, aFlag, nullptr)));
    }

    // NULL leaves the running hash as it was. Many bit patterns mean NULL, so hashing their bytes
    // would separate values that isNull treats alike.
    static uint32_t hash(uint32_t aHash, const mtcColumn *aColumn, const void *aRow, uint32_t aFlag)
    {
        if (Self->isNull(aColumn, aRow, aFlag)) {
            return aHash;
        }
        return mtcHash(aHash, (const uint8_t *)mtdValueForModule(aColumn, aRow, aFlag, nullptr), N);
    }

    // One body serves the six key slots and logicalComp. The flags are fixed at compile time, so
    // each slot gets its own plain function.
    template <bool LeftStored, bool RightStored, bool Descending>
    static int32_t compare(mtdValueInfo *aLeft, mtdValueInfo *aRight)
    {
        T       sLeft  = read(aLeft, LeftStored);
        T       sRight = read(aRight, RightStored);
        int32_t sOrder = 0;
        // The order set by mtdOrderNulls is returned before Descending is applied, so a descending
        // key does not reverse the place of NULL.
        if (mtdOrderNulls(isNullBits(sLeft), isNullBits(sRight), &sOrder)) {
            return sOrder;
        }
        sOrder = sLeft < sRight ? -1 : (sLeft > sRight ? 1 : 0);
        // For 1 against 2 the order is -1 ascending and 1 descending.
        return Descending ? -sOrder : sOrder;
    }

    // Reverses the bytes in place; for N = 4 it swaps bytes 0 and 3, then 1 and 2. A second call
    // restores the value.
    static void endian(void *aValue)
    {
        uint8_t *b = (uint8_t *)aValue;
        for (uint32_t i = 0; i < N / 2; i++) {
            uint8_t t    = b[i];
            b[i]         = b[N - 1 - i];
            b[N - 1 - i] = t;
        }
    }

    // Checks the pointer and the exact size, then sets up aColumn for this module. The bits of the
    // value are not examined.
    static int32_t validate(mtcColumn *aColumn, void *aValue, uint32_t aValueSize)
    {
        if (aValue == nullptr) {
            return MTC_RAISE(MTD_ERR_INVALID_VALUE);
        }
        if (aValueSize != N) {
            return MTC_RAISE(MTD_ERR_INVALID_SIZE);
        }
        return mtcInitializeColumn(aColumn, Self, 0, 0, 0) != 0 ? -1 : 0;
    }

    // Estimates which share of the column's range the value range covers, as if values were spread
    // evenly. One third is the answer when the bounds give no usable range.
    static double selectivity(void *aColumnMax, void *aColumnMin, void *aValueMax, void *aValueMin)
    {
        T sColumnMax = mtdLoad<T>(aColumnMax), sColumnMin = mtdLoad<T>(aColumnMin);
        T sValueMax = mtdLoad<T>(aValueMax), sValueMin = mtdLoad<T>(aValueMin);
        if (isNullBits(sColumnMax) || isNullBits(sColumnMin) || isNullBits(sValueMax) || isNullBits(sValueMin)) {
            return 1.0 / 3.0;
        }
        // The ranges do not meet, so no clamping is needed. Past this point they share at least
        // one point.
        if (sColumnMin > sValueMax || sColumnMax < sValueMin) {
            return 0.0;
        }
        // Clamping keeps the part inside the column. With column 0 to 100 and values 50 to 150,
        // the values become 50 to 100 and the ratio is 0.5.
        sValueMin = sValueMin < sColumnMin ? sColumnMin : sValueMin;
        sValueMax = sValueMax > sColumnMax ? sColumnMax : sValueMax;
        double sColumnRange = (double)(T)(sColumnMax - sColumnMin);
        // A column with a single value has range 0, which cannot be a divisor. For DOUBLE the
        // subtraction can also overflow: -1e308 to 1e308 gives infinity.
        if (sColumnRange <= 0 || (N == 8 && !std::isfinite(sColumnRange))) {
            return 1.0 / 3.0;
        }
        double sValueRange = (double)(T)(sValueMax - sValueMin);
        if (sValueRange <= 0) {
            return 0.0;
        }
        double sRatio = sValueRange / sColumnRange;
        if (isNullBits((T)sRatio)) {
            return 0.0;
        }
        return sRatio < 1.0 ? sRatio : 1.0;
    }

    // Formats the value as text, with NULL as an empty text of length 0.
    static int32_t encode(mtcColumn *, void *aValue, uint32_t, uint8_t *, uint32_t, uint8_t *aText, uint32_t *aTextLen,
                          int32_t *aRet)
    {
        VQE_ASSERT(aValue != NULL);
        VQE_ASSERT(aText != NULL);
        // One byte is needed even for NULL, because the terminator is written before the value is
        // looked at.
        VQE_ASSERT(*aTextLen > 0);
        VQE_ASSERT(aRet != NULL);
        aText[0] = '\0';
        T sValue = mtdLoad<T>(aValue);
        if (isNullBits(sValue)) {
            *aTextLen = 0;
            *aRet     = 0;
            return 0;
        }
        char sBuffer[64];
        (void)vqpSnprintf(sBuffer, sizeof(sBuffer), Format, sValue == 0 ? 0.0 : (double)sValue);
        return mtdEncodeText(sBuffer, (uint32_t)strlen(sBuffer), aText, aTextLen, aRet);
    }

    // A stored length of 0 means NULL. Any other length must equal both the column size and N, so
    // a short or long field is refused before the copy.
    static int32_t storedValue2MtdValue(uint32_t aColumnSize, void *aDestValue, uint32_t, uint32_t aLength,
                                        const void *aValue)
    {
        if (aLength == 0) {
            Bits sBits = NullBits;
            memcpy(aDestValue, &sBits, N);
            return 0;
        }
        if (aLength != aColumnSize || aLength != N) {
            return MTC_RAISE(MTD_ERR_STORED_TOO_LONG);
        }
        memcpy(aDestValue, aValue, N);
        return 0;
    }

    // Being constexpr, it lets the records be built at compile time, so they are complete before
    // any dynamic initialization runs. Slots not assigned here keep what m{} gives them.
    static constexpr mtdModule record(const mtcName *aNames, mtcColumn *aColumn, int32_t aId, uint32_t aFlag,
                                      int32_t aMaxPrecision, const void *aNullValue)
    {
        mtdModule m{};
        m.names = aNames;
        m.column = aColumn;
        m.id = aId;
        m.align = N;
        m.flag = aFlag;
        m.maxPrecision = aMaxPrecision;
        m.nullValue = aNullValue;
        m.initialize = initialize;
        m.estimate = estimate;
        m.value = value;
        m.actualSize = actualSize;
        m.getPrecision = mtdGetPrecisionNA;
        m.null = null;
        m.hash = hash;
        m.isNull = isNull;
        m.isTrue = mtdIsTrueNA;
        m.logicalComp = compare<false, false, false>;
        m.keyMtdMtdAsc = compare<false, false, false>;
        m.keyMtdMtdDesc = compare<false, false, true>;
        m.keyStoredMtdAsc = compare<true, false, false>;
        m.keyStoredMtdDesc = compare<true, false, true>;
        m.keyStoredStoredAsc = compare<true, true, false>;
        m.keyStoredStoredDesc = compare<true, true, true>;
        m.canonize = mtdCanonizeDefault;
        m.endian = endian;
        m.validate = validate;
        m.selectivity = selectivity;
        m.encode = encode;
        m.decode = mtdDecodeDefault;
        m.compileFmt = mtdCompileFmtDefault;
        m.valueFromOtherVendor = mtdValueFromOtherVendorDefault;
        m.makeColumnInfo = mtdMakeColumnInfoDefault;
        m.storedValue2MtdValue = storedValue2MtdValue;
        m.nullValueSize = nullValueSize;
        m.headerSize = mtdHeaderSizeDefault;
        return m;
    }
};

// Named arrays are used because a string literal cannot be a template argument. In printf terms %g
// keeps six significant digits, so a REAL 1234567 prints as 1.23457e+06, and %.15G keeps fifteen.
constexpr char kRealFormat[]   = "%g";
constexpr char kDoubleFormat[] = "%.15G";
const mtcName  mtdRealTypeName[]   = {{nullptr, 4, "REAL"}};
const mtcName  mtdDoubleTypeName[] = {{nullptr, 6, "DOUBLE"}};
mtcColumn      mtdRealColumn;
mtcColumn      mtdDoubleColumn;

// Below ten times the smallest normal magnitude a value is flushed to +0.
using Real   = FloatingKind<float, uint32_t, 0x7F800000u, MTD_REAL_NULL_BITS, 0x02200000u, kRealFormat, &mtcdReal>;
using Double = FloatingKind<double, uint64_t, 0x7FF0000000000000ull, MTD_DOUBLE_NULL_BITS, 0x0044000000000000ull,
                            kDoubleFormat, &mtcdDouble>;

}  // namespace

constinit mtdModule mtcdReal   = Real::record(mtdRealTypeName, &mtdRealColumn, 7, 0x00A82542, 7, &mtcdRealNull);
constinit mtdModule mtcdDouble = Double::record(mtdDoubleTypeName, &mtdDoubleColumn, 8, 0x00A82542, 15,
                                                &mtcdDoubleNull);
