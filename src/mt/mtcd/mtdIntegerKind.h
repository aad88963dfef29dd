// The integer family (SMALLINT, INTEGER, BIGINT): one design over the value's width.
// Each module's source instantiates it with its traits and its record; only the
// width, NULL, limits, text format and selectivity difference vary.
#pragma once

#include <type_traits>

#include "core/vqe/vqe.h"
#include "core/vqp/vqp.h"
#include "mt/mtcd/mtdKit.h"

// Implements the slots of a data-type module for a fixed-width signed integer that reserves its
// most negative value as NULL. The functions are static and stateless, and record gathers them
// into one mtdModule, adding shared defaults for the slots that need nothing integer-specific.
// Literals enter through value and parse and leave through encode, while compare, hash and isNull
// work on the raw N bytes. In-memory operands are located by mtdValueForModule, whereas a stored
// operand's pointer already addresses its bytes. N serves as both size and alignment, and a NULL
// occupies the same N bytes as any other value.
template <typename T, typename U, typename Diff, const char *Format, mtdModule *Self>
struct mtdIntegerKind {
    // With a two-byte T the shift is 15, giving 0x8000, which reads back as -32768. Ordinary
    // values therefore run from -32767 to 32767.
    static constexpr T        kNull    = (T)((U)1 << (sizeof(T) * 8 - 1));  // the most negative value
    static constexpr T        kMaximum = (T)(((U)1 << (sizeof(T) * 8 - 1)) - 1);
    static constexpr uint32_t N        = sizeof(T);

    static T read(const mtdValueInfo *aInfo, bool aStored)
    {
        // The bytes are copied out by mtdLoad, so a stored value needs no particular alignment.
        const void *sValue = aStored ? aInfo->value : mtdValueForModule(aInfo->column, aInfo->value, aInfo->flag, nullptr);
        return mtdLoad<T>(sValue);
    }

    static int32_t initialize(uint32_t aNo) { return mtdInitializeModuleColumn(Self, aNo); }

    static int32_t estimate(uint32_t *aColumnSize, uint32_t *aArguments, int32_t *, int32_t *)
    {
        // The type takes no precision or scale, so a declaration with arguments is refused.
        if (*aArguments != 0) {
            return MTC_RAISE(MTD_ERR_PRECISION_RANGE);
        }
        *aColumnSize = N;
        return 0;
    }

    // An optional sign and digits only; the limit is tested in the sign's direction so
    // that the NULL (the most negative value) is never produced.
    static int32_t parse(T *aValue, const uint8_t *aText, uint32_t aLength)
    {
        uint32_t i         = 0;
        bool     sNegative = false;
        // The first byte is read before any length test, so aLength must be at least 1; value
        // keeps empty tokens away from here.
        if (aText[0] == '+' || aText[0] == '-') {
            sNegative = aText[0] == '-';
            i         = 1;
        }
        // A sign with no digit after it is refused.
        if (i >= aLength) {
            return MTC_RAISE(MTC_ERR_INVALID_LITERAL);
        }
        T sValue = 0;
        for (; i < aLength; i++) {
            if (aText[i] < '0' || aText[i] > '9') {
                return MTC_RAISE(MTC_ERR_INVALID_LITERAL);
            }
            T sDigit = (T)(aText[i] - '0');
            // The test comes before the multiplication, so the arithmetic itself never overflows.
            // For SMALLINT, 3276 followed by 7 passes because (32767 - 7) / 10 is 3276, but
            // followed by 8 the limit drops to 3275 and the literal is refused.
            if (sNegative ? (sValue < (T)((-kMaximum + sDigit) / 10)) : (sValue > (T)((kMaximum - sDigit) / 10))) {
                return MTC_RAISE(MTC_ERR_VALUE_OVERFLOW);
            }
            // Negative literals are accumulated below zero, so no negation is needed at the end.
            sValue = (T)(sValue * 10 + (sNegative ? -sDigit : sDigit));
        }
        *aValue = sValue;
        return 0;
    }

    static int32_t value(mtcTemplate *, mtcColumn *aColumn, void *aValue, uint32_t *aValueOffset, uint32_t aValueSize,
                         const void *aToken, uint32_t aTokenLength, int32_t *aResult)
    {
        uint32_t sPlaced = 0;
        // Lack of room is not an error return: the call gives 0 with *aResult at -1 and the offset
        // unchanged. With N at 4, an offset of 5 is rounded up to 8 and the buffer must hold 12
        // bytes.
        if (!mtdPlaceValue(aValueOffset, N, N, aValueSize, &sPlaced, aResult)) {
            return 0;
        }
        // An empty token skips parse and so yields NULL.
        T sValue = kNull;
        if (aTokenLength != 0 && parse(&sValue, (const uint8_t *)aToken, aTokenLength) != 0) {
            return -1;
        }
        // Nothing is written or advanced until the literal has parsed, so a bad one leaves the
        // buffer and both offsets as they were.
        memcpy((uint8_t *)aValue + sPlaced, &sValue, N);
        aColumn->offset = sPlaced;
        *aValueOffset   = sPlaced + N;
        *aResult        = 0;
        return 0;
    }

    static uint32_t actualSize(const mtcColumn *, const void *, uint32_t) { return N; }
    static uint32_t nullValueSize() { return N; }

    static void null(const mtcColumn *aColumn, void *aRow, uint32_t aFlag)
    {
        void *sValue = (void *)mtdValueForModule(aColumn, aRow, aFlag, nullptr);
        // When the lookup gives no address there is nothing to overwrite.
        if (sValue != nullptr) {
            memcpy(sValue, &kNull, N);
        }
    }

    static uint32_t hash(uint32_t aHash, const mtcColumn *aColumn, const void *aRow, uint32_t aFlag)
    {
        // NULL has a single bit pattern, so all NULLs of the type contribute the same bytes.
        return mtcHash(aHash, (const uint8_t *)mtdValueForModule(aColumn, aRow, aFlag, nullptr), N);
    }

    static bool isNull(const mtcColumn *aColumn, const void *aRow, uint32_t aFlag)
    {
        return mtdLoad<T>(mtdValueForModule(aColumn, aRow, aFlag, nullptr)) == kNull;
    }

    template <bool LeftStored, bool RightStored, bool Descending>
    static int32_t compare(mtdValueInfo *aLeft, mtdValueInfo *aRight)
    {
        T       sLeft  = read(aLeft, LeftStored);
        T       sRight = read(aRight, RightStored);
        int32_t sOrder = 0;
        // NULLs are settled before Descending is applied; otherwise the reserved minimum would
        // sort first ascending and the negation would move it.
        if (mtdOrderNulls(sLeft == kNull, sRight == kNull, &sOrder)) {
            return sOrder;
        }
        // Two comparisons are used because a subtraction could overflow for distant values.
        sOrder = sLeft < sRight ? -1 : (sLeft > sRight ? 1 : 0);
        return Descending ? -sOrder : sOrder;
    }

    static void endian(void *aValue)
    {
        uint8_t *b = (uint8_t *)aValue;
        // Swaps mirrored pairs up to the middle: for four bytes, 0 with 3 and 1 with 2. A second
        // call restores the original.
        for (uint32_t i = 0; i < N / 2; i++) {
            uint8_t t    = b[i];
            b[i]         = b[N - 1 - i];
            b[N - 1 - i] = t;
        }
    }

    static int32_t validate(mtcColumn *aColumn, void *aValue, uint32_t aValueSize)
    {
        if (aValue == nullptr) {
            return MTC_RAISE(MTD_ERR_INVALID_VALUE);
        }
        if (aValueSize != N) {
            return MTC_RAISE(MTD_ERR_INVALID_SIZE);
        }
        // The contents are not examined, since each N-byte pattern is either a number or the NULL.
        return mtcInitializeColumn(aColumn, Self, 0, 0, 0) != 0 ? -1 : 0;
    }

    // The difference of the range ends in the width the type's estimate uses; it wraps
    // as unsigned arithmetic does, never by signed overflow.
    static double range(T aHigh, T aLow) { return (double)(Diff)((std::make_unsigned_t<Diff>)aHigh - (std::make_unsigned_t<Diff>)aLow); }

    static double selectivity(void *aColumnMax, void *aColumnMin, void *aValueMax, void *aValueMin)
    {
        T sColumnMax = mtdLoad<T>(aColumnMax), sColumnMin = mtdLoad<T>(aColumnMin);
        T sValueMax = mtdLoad<T>(aValueMax), sValueMin = mtdLoad<T>(aValueMin);
        // A NULL bound gives no usable range, so a fixed one third is returned.
        if (sColumnMax == kNull || sColumnMin == kNull || sValueMax == kNull || sValueMin == kNull) {
            return 1.0 / 3.0;
        }
        if (sColumnMin > sValueMax || sColumnMax < sValueMin) {
            return 0.0;
        }
        // The searched range is clipped to the column's: for a column of 0 to 100, a search of 50
        // to 200 becomes 50 to 100 and yields 0.5.
        sValueMin = sValueMin < sColumnMin ? sColumnMin : sValueMin;
        sValueMax = sValueMax > sColumnMax ? sColumnMax : sValueMax;
        double sColumnRange = range(sColumnMax, sColumnMin);
        // Reached when the column holds a single value, or when the difference wraps negative in
        // Diff.
        if (sColumnRange <= 0) {
            return 1.0 / 3.0;
        }
        double sValueRange = range(sValueMax, sValueMin);
        if (sValueRange <= 0) {
            return 0.0;
        }
        double sShare = sValueRange / sColumnRange;
        return sShare < 1.0 ? sShare : 1.0;
    }

    static int32_t encode(mtcColumn *, void *aValue, uint32_t, uint8_t *, uint32_t, uint8_t *aText, uint32_t *aTextLen,
                          int32_t *aRet)
    {
        VQE_ASSERT(aValue != NULL);
        VQE_ASSERT(aText != NULL);
        VQE_ASSERT(*aTextLen > 0);
        VQE_ASSERT(aRet != NULL);
        // Terminated first, so a NULL leaves an empty string.
        aText[0] = '\0';
        T sValue = mtdLoad<T>(aValue);
        if (sValue == kNull) {
            *aTextLen = 0;
            *aRet     = 0;
            return 0;
        }
        char sBuffer[32];
        (void)vqpSnprintf(sBuffer, sizeof(sBuffer), Format, (long long)sValue);
        // A text too long for the caller is cut and flagged through *aRet, while the return value
        // stays 0.
        return mtdEncodeText(sBuffer, (uint32_t)strlen(sBuffer), aText, aTextLen, aRet);
    }

    static int32_t storedValue2MtdValue(uint32_t aColumnSize, void *aDestValue, uint32_t, uint32_t aLength,
                                        const void *aValue)
    {
        // A stored length of zero is how NULL arrives; it becomes the reserved value in memory.
        if (aLength == 0) {
            memcpy(aDestValue, &kNull, N);
            return 0;
        }
        if (aLength != aColumnSize || aLength != N) {
            return MTC_RAISE(MTD_ERR_STORED_TOO_LONG);
        }
        memcpy(aDestValue, aValue, N);
        return 0;
    }

    static constexpr mtdModule record(const mtcName *aNames, mtcColumn *aColumn, int32_t aId, uint32_t aFlag,
                                      int32_t aMaxPrecision, const void *aNullValue, mtdSelectivityFunc aSelectivity)
    {
        // Value-initialization leaves no slot indeterminate.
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
        // The caller chooses this function; selectivity above is not installed automatically.
        m.selectivity = aSelectivity;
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
