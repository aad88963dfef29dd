// Tagged values: set-up, typed reads with their widening rules, typed writes.
#include <cstring>

#include "cm/cme/cme.h"
#include "cm/cmt/cmt.h"

namespace {

// The integer held by an any of id 2 up to aMaxId, sign-extended from a signed source and
// zero-extended from an unsigned one, whatever the signedness of the read.
bool cmtAnyGetInteger(const cmtAny *aAny, uint8_t aMaxId, uint64_t *aBits)
{
    // The test is on the stored type and not on the number: an any written as CMT_ID_SSHORT with
    // the value 5 is refused when aMaxId is CMT_ID_UCHAR, although 5 would fit. It relies on the
    // integer ids running from narrow to wide, with the unsigned id of a width as its upper bound.
    if (aAny->mType < CMT_ID_SCHAR || aAny->mType > aMaxId) {
        return false;
    }
    switch (aAny->mType) {
    // The cast through int64_t spreads the sign over all 64 bits, so -1 becomes
    // 0xFFFFFFFFFFFFFFFF; a direct read of the unsigned members below leaves the upper bits zero.
    case CMT_ID_SCHAR:  *aBits = (uint64_t)(int64_t)aAny->mValue.mSChar; break;
    case CMT_ID_UCHAR:  *aBits = aAny->mValue.mUChar; break;
    case CMT_ID_SSHORT: *aBits = (uint64_t)(int64_t)aAny->mValue.mSShort; break;
    case CMT_ID_USHORT: *aBits = aAny->mValue.mUShort; break;
    case CMT_ID_SINT:   *aBits = (uint64_t)(int64_t)aAny->mValue.mSInt; break;
    case CMT_ID_UINT:   *aBits = aAny->mValue.mUInt; break;
    case CMT_ID_SLONG:  *aBits = (uint64_t)aAny->mValue.mSLong; break;
    default:            *aBits = aAny->mValue.mULong; break;
    }
    return true;
}

// Typed integer reads share this body: the stored number is widened to 64 bits and then cut to T.
// Since a type of the same width but other signedness is let through, the bits are kept and the
// number may change: an unsigned char 200 read as int8_t gives -56, and a signed char -1 read as
// uint16_t gives 65535. On a type error *aValue is left as it was.
template <typename T>
int cmtAnyReadInteger(const cmtAny *aAny, uint8_t aMaxId, T *aValue)
{
    uint64_t sBits = 0;
    if (!cmtAnyGetInteger(aAny, aMaxId, &sBits)) {
        VQI_SET_ERROR(CME_ERR_INVALID_DATA_TYPE);
        return -1;
    }
    *aValue = (T)sBits;
    return 0;
}

// Hands out a pointer into the any itself, not a copy. The caller may change the record through
// it, and the pointer means nothing once the any is written with another kind or finalized.
// aRecord is only an address until the id has matched, so callers may form it for an any of the
// wrong type.
template <typename T>
int cmtAnyReadRecord(cmtAny *aAny, uint8_t aId, T *aRecord, T **aValue)
{
    if (aAny->mType != aId) {
        VQI_SET_ERROR(CME_ERR_INVALID_DATA_TYPE);
        return -1;
    }
    *aValue = aRecord;
    return 0;
}

int cmtAnyWriteVariableKind(cmtAny *aAny, uint8_t aId, uint8_t *aBuffer, uint32_t aLength)
{
    // The id is set before the data are stored, so that after a failed cmtVariableSetData a call
    // of cmtAnyFinalize still reaches the variable.
    aAny->mType = aId;
    // The union may hold the bytes of another kind at this point, so the variable is set up afresh
    // before it is given data. A variable already held is not finalized here; that is for the
    // caller to do first.
    cmtVariableInitialize(&aAny->mValue.mVariable);
    return cmtVariableSetData(&aAny->mValue.mVariable, aBuffer, aLength);
}

int cmtAnyWriteBitKind(cmtAny *aAny, uint8_t aId, uint8_t *aBuffer, uint32_t aPrecision, uint32_t aPacked)
{
    aAny->mType = aId;
    cmtVariableInitialize(&aAny->mValue.mBit.mData);
    // aPacked is the length in bytes and aPrecision the length in the units of the kind. Only the
    // first says how much data is stored; the second is kept beside it so that a reader knows how
    // much of the last byte counts.
    if (cmtVariableSetData(&aAny->mValue.mBit.mData, aBuffer, aPacked) != 0) {
        return -1;
    }
    aAny->mValue.mBit.mPrecision = aPrecision;
    return 0;
}

// Stores the pointer and copies nothing: aBuffer stays the caller's and has to outlive each use of
// the any. cmtAnyFinalize accordingly releases nothing for the in-place kinds.
int cmtAnyWriteInBitKind(cmtAny *aAny, uint8_t aId, uint8_t *aBuffer, uint32_t aPrecision, uint32_t aPacked)
{
    aAny->mType                          = aId;
    aAny->mValue.mInBit.mPrecision       = aPrecision;
    aAny->mValue.mInBit.mData.mSize      = aPacked;
    aAny->mValue.mInBit.mData.mData      = aBuffer;
    return 0;
}

} // namespace

// --- Set-up and state

int cmtAnyInitialize(cmtAny *aAny)
{
    // Only the id is set; the value union stays undefined. This has to come before the first
    // cmtAnyFinalize, which picks what to release by the id.
    aAny->mType = CMT_ID_NONE;
    return 0;
}

int cmtAnyFinalize(cmtAny *aAny)
{
    // Only the four kinds that embed a cmtVariable have something to release. If that fails the id
    // is kept, so the any still says what it holds.
    switch (aAny->mType) {
    case CMT_ID_VARIABLE:
    case CMT_ID_BINARY:
        if (cmtVariableFinalize(&aAny->mValue.mVariable) != 0) {
            return -1;
        }
        break;
    case CMT_ID_BIT:
    case CMT_ID_NIBBLE:
        if (cmtVariableFinalize(&aAny->mValue.mBit.mData) != 0) {
            return -1;
        }
        break;
    default:
        break;
    }
    // With the id back at none, a second finalize finds nothing to release.
    aAny->mType = CMT_ID_NONE;
    return 0;
}

// Prepares an any for a value whose type is known before its data, as when
// cmtCollectionReadAnyNext has seen only the id byte. For the scalar and record kinds nothing but
// the id is set, and the caller fills in the value.
int cmtAnyInitializeFromBlock(cmtAny *aAny, uint8_t aType)
{
    switch (aType) {
    case CMT_ID_VARIABLE:
    case CMT_ID_BINARY:
        if (cmtVariableInitialize(&aAny->mValue.mVariable) != 0) {
            return -1;
        }
        break;
    case CMT_ID_BIT:
    case CMT_ID_NIBBLE:
        if (cmtVariableInitialize(&aAny->mValue.mBit.mData) != 0) {
            return -1;
        }
        // No precision has been read yet, and the marker keeps the field from showing leftover
        // bytes of the union.
        aAny->mValue.mBit.mPrecision = CMT_PRECISION_UNKNOWN;
        break;
    case CMT_ID_IN_BIT:
    case CMT_ID_IN_NIBBLE:
        // The size and pointer of the in-place data are not set here and must be filled in before
        // they are read.
        aAny->mValue.mInBit.mPrecision = CMT_PRECISION_UNKNOWN;
        break;
    default:
        break;
    }
    // Set last, so that a failed set-up leaves the former id in place.
    aAny->mType = aType;
    return 0;
}

uint8_t cmtAnyGetType(const cmtAny *aAny) { return aAny->mType; }

// Tests for the null id alone: an any fresh from cmtAnyInitialize has the id none and does not
// count as null.
vqp_bool_t cmtAnyIsNull(const cmtAny *aAny) { return aAny->mType == CMT_ID_NULL ? VQP_TRUE : VQP_FALSE; }

int cmtAnySetNull(cmtAny *aAny)
{
    // Changes the id and nothing else. Once it is null, cmtAnyFinalize no longer sees a variable
    // held before, so such an any has to be finalized first.
    aAny->mType = CMT_ID_NULL;
    return 0;
}

// --- Typed reads

int cmtAnyReadSChar(const cmtAny *aAny, int8_t *aValue) { return cmtAnyReadInteger(aAny, CMT_ID_UCHAR, aValue); }
// Each reader passes the unsigned id of its own width as the limit, which admits both signednesses
// of that width and everything narrower.
int cmtAnyReadUChar(const cmtAny *aAny, uint8_t *aValue) { return cmtAnyReadInteger(aAny, CMT_ID_UCHAR, aValue); }
int cmtAnyReadSShort(const cmtAny *aAny, int16_t *aValue) { return cmtAnyReadInteger(aAny, CMT_ID_USHORT, aValue); }
int cmtAnyReadUShort(const cmtAny *aAny, uint16_t *aValue) { return cmtAnyReadInteger(aAny, CMT_ID_USHORT, aValue); }
// For example, an unsigned int 4000000000 is accepted here and comes out as -294967296, while
// cmtAnyReadSLong returns it unchanged.
int cmtAnyReadSInt(const cmtAny *aAny, int32_t *aValue) { return cmtAnyReadInteger(aAny, CMT_ID_UINT, aValue); }
int cmtAnyReadUInt(const cmtAny *aAny, uint32_t *aValue) { return cmtAnyReadInteger(aAny, CMT_ID_UINT, aValue); }
int cmtAnyReadSLong(const cmtAny *aAny, int64_t *aValue) { return cmtAnyReadInteger(aAny, CMT_ID_ULONG, aValue); }
int cmtAnyReadULong(const cmtAny *aAny, uint64_t *aValue) { return cmtAnyReadInteger(aAny, CMT_ID_ULONG, aValue); }

// Takes the exact type only: a double is refused instead of being rounded to float.
int cmtAnyReadSFloat(const cmtAny *aAny, float *aValue)
{
    if (aAny->mType != CMT_ID_SFLOAT) {
        VQI_SET_ERROR(CME_ERR_INVALID_DATA_TYPE);
        return -1;
    }
    *aValue = aAny->mValue.mSFloat;
    return 0;
}

// A stored float is accepted because each float has an exact double. Integers are refused, as a
// 64-bit one might not fit the 53-bit significand.
int cmtAnyReadSDouble(const cmtAny *aAny, double *aValue)
{
    if (aAny->mType == CMT_ID_SFLOAT) {
        *aValue = (double)aAny->mValue.mSFloat;
    } else if (aAny->mType == CMT_ID_SDOUBLE) {
        *aValue = aAny->mValue.mSDouble;
    } else {
        VQI_SET_ERROR(CME_ERR_INVALID_DATA_TYPE);
        return -1;
    }
    return 0;
}

int cmtAnyReadLobLocator(const cmtAny *aAny, uint64_t *aLocator, uint32_t *aSize)
{
    if (aAny->mType != CMT_ID_LOBLOCATOR) {
        VQI_SET_ERROR(CME_ERR_INVALID_DATA_TYPE);
        return -1;
    }
    *aLocator = aAny->mValue.mLobLocator.mLocator;
    *aSize    = aAny->mValue.mLobLocator.mSize;
    return 0;
}

int cmtAnyReadDateTime(cmtAny *aAny, cmtDateTime **aValue)
{
    return cmtAnyReadRecord(aAny, CMT_ID_DATETIME, &aAny->mValue.mDateTime, aValue);
}
int cmtAnyReadInterval(cmtAny *aAny, cmtInterval **aValue)
{
    return cmtAnyReadRecord(aAny, CMT_ID_INTERVAL, &aAny->mValue.mInterval, aValue);
}
int cmtAnyReadNumeric(cmtAny *aAny, cmtNumeric **aValue)
{
    return cmtAnyReadRecord(aAny, CMT_ID_NUMERIC, &aAny->mValue.mNumeric, aValue);
}
// The variable and in-place kinds have different layouts in the union, so each has its own reader
// and neither accepts the other's id. A caller that may meet both has to look at cmtAnyGetType
// first.
int cmtAnyReadVariable(cmtAny *aAny, cmtVariable **aValue)
{
    return cmtAnyReadRecord(aAny, CMT_ID_VARIABLE, &aAny->mValue.mVariable, aValue);
}
int cmtAnyReadInVariable(cmtAny *aAny, cmtInVariable **aValue)
{
    return cmtAnyReadRecord(aAny, CMT_ID_IN_VARIABLE, &aAny->mValue.mInVariable, aValue);
}
// Binary shares the mVariable member with the variable kind; the id alone tells them apart.
int cmtAnyReadBinary(cmtAny *aAny, cmtVariable **aValue)
{
    return cmtAnyReadRecord(aAny, CMT_ID_BINARY, &aAny->mValue.mVariable, aValue);
}
int cmtAnyReadInBinary(cmtAny *aAny, cmtInVariable **aValue)
{
    return cmtAnyReadRecord(aAny, CMT_ID_IN_BINARY, &aAny->mValue.mInVariable, aValue);
}
int cmtAnyReadBit(cmtAny *aAny, cmtBit **aValue)
{
    return cmtAnyReadRecord(aAny, CMT_ID_BIT, &aAny->mValue.mBit, aValue);
}
int cmtAnyReadInBit(cmtAny *aAny, cmtInBit **aValue)
{
    return cmtAnyReadRecord(aAny, CMT_ID_IN_BIT, &aAny->mValue.mInBit, aValue);
}
int cmtAnyReadNibble(cmtAny *aAny, cmtBit **aValue)
{
    return cmtAnyReadRecord(aAny, CMT_ID_NIBBLE, &aAny->mValue.mBit, aValue);
}
int cmtAnyReadInNibble(cmtAny *aAny, cmtInBit **aValue)
{
    return cmtAnyReadRecord(aAny, CMT_ID_IN_NIBBLE, &aAny->mValue.mInBit, aValue);
}

// --- Typed writes

#define CMT_ANY_WRITE_SCALAR(aFunc, aId, aField, aType) \
    int aFunc(cmtAny *aAny, aType aValue)               \
    {                                                   \
        aAny->mType          = (aId);                   \
        aAny->mValue.aField  = aValue;                  \
        return 0;                                       \
    }
// Each line pairs an id with the union member that cmtAnyGetInteger or the floating-point readers
// take for that id; a mismatched pair would read back wrong bits. For example, cmtAnyWriteSShort
// with -2 lets cmtAnyReadSInt return -2, while cmtAnyReadSChar fails on the wider id.
CMT_ANY_WRITE_SCALAR(cmtAnyWriteSChar, CMT_ID_SCHAR, mSChar, int8_t)
CMT_ANY_WRITE_SCALAR(cmtAnyWriteUChar, CMT_ID_UCHAR, mUChar, uint8_t)
CMT_ANY_WRITE_SCALAR(cmtAnyWriteSShort, CMT_ID_SSHORT, mSShort, int16_t)
CMT_ANY_WRITE_SCALAR(cmtAnyWriteUShort, CMT_ID_USHORT, mUShort, uint16_t)
CMT_ANY_WRITE_SCALAR(cmtAnyWriteSInt, CMT_ID_SINT, mSInt, int32_t)
CMT_ANY_WRITE_SCALAR(cmtAnyWriteUInt, CMT_ID_UINT, mUInt, uint32_t)
CMT_ANY_WRITE_SCALAR(cmtAnyWriteSLong, CMT_ID_SLONG, mSLong, int64_t)
CMT_ANY_WRITE_SCALAR(cmtAnyWriteULong, CMT_ID_ULONG, mULong, uint64_t)
CMT_ANY_WRITE_SCALAR(cmtAnyWriteSFloat, CMT_ID_SFLOAT, mSFloat, float)
CMT_ANY_WRITE_SCALAR(cmtAnyWriteSDouble, CMT_ID_SDOUBLE, mSDouble, double)
#undef CMT_ANY_WRITE_SCALAR

int cmtAnyWriteDateTime(cmtAny *aAny, const cmtDateTime *aValue)
{
    aAny->mType            = CMT_ID_DATETIME;
    // The whole structure is copied, so the caller's record need not outlive the call.
    aAny->mValue.mDateTime = *aValue;
    return 0;
}

int cmtAnyWriteInterval(cmtAny *aAny, const cmtInterval *aValue)
{
    aAny->mType            = CMT_ID_INTERVAL;
    aAny->mValue.mInterval = *aValue;
    return 0;
}

int cmtAnyWriteNumeric(cmtAny *aAny, const cmtNumeric *aValue)
{
    // Checked before the any is touched, so a refused numeric leaves the old value whole. The
    // limit matters later too: cmtPutVariableBody copies mSize bytes out of mData without a
    // further test.
    if (aValue->mSize > CMT_NUMERIC_DATA_SIZE) {
        VQI_SET_ERROR(CME_ERR_NUMERIC_SIZE_OVERFLOW);
        return -1;
    }
    aAny->mType           = CMT_ID_NUMERIC;
    aAny->mValue.mNumeric = *aValue;
    return 0;
}

int cmtAnyWriteVariable(cmtAny *aAny, uint8_t *aBuffer, uint32_t aLength)
{
    return cmtAnyWriteVariableKind(aAny, CMT_ID_VARIABLE, aBuffer, aLength);
}

int cmtAnyWriteBinary(cmtAny *aAny, uint8_t *aBuffer, uint32_t aLength)
{
    return cmtAnyWriteVariableKind(aAny, CMT_ID_BINARY, aBuffer, aLength);
}

// The any refers to aBuffer and does not own it, unlike cmtAnyWriteVariable, which passes the data
// on to a cmtVariable.
int cmtAnyWriteInVariable(cmtAny *aAny, uint8_t *aBuffer, uint32_t aLength)
{
    aAny->mType                    = CMT_ID_IN_VARIABLE;
    aAny->mValue.mInVariable.mSize = aLength;
    aAny->mValue.mInVariable.mData = aBuffer;
    return 0;
}

int cmtAnyWriteInBinary(cmtAny *aAny, uint8_t *aBuffer, uint32_t aLength)
{
    aAny->mType                    = CMT_ID_IN_BINARY;
    aAny->mValue.mInVariable.mSize = aLength;
    aAny->mValue.mInVariable.mData = aBuffer;
    return 0;
}

// The precision is turned into a byte count here, and aBuffer must hold at least that many bytes.
int cmtAnyWriteBit(cmtAny *aAny, uint8_t *aBuffer, uint32_t aPrecision)
{
    return cmtAnyWriteBitKind(aAny, CMT_ID_BIT, aBuffer, aPrecision, cmtBitGetPackedSize(aPrecision));
}

int cmtAnyWriteNibble(cmtAny *aAny, uint8_t *aBuffer, uint32_t aPrecision)
{
    return cmtAnyWriteBitKind(aAny, CMT_ID_NIBBLE, aBuffer, aPrecision, cmtNibbleGetPackedSize(aPrecision));
}

// cmtPutVariableBody later reads the packed size in bytes from aBuffer, so the buffer must be that
// long and still valid when the any is serialized.
int cmtAnyWriteInBit(cmtAny *aAny, uint8_t *aBuffer, uint32_t aPrecision)
{
    return cmtAnyWriteInBitKind(aAny, CMT_ID_IN_BIT, aBuffer, aPrecision, cmtBitGetPackedSize(aPrecision));
}

int cmtAnyWriteInNibble(cmtAny *aAny, uint8_t *aBuffer, uint32_t aPrecision)
{
    return cmtAnyWriteInBitKind(aAny, CMT_ID_IN_NIBBLE, aBuffer, aPrecision, cmtNibbleGetPackedSize(aPrecision));
}

int cmtAnyWriteLobLocator(cmtAny *aAny, uint64_t aLocator, uint32_t aSize)
{
    aAny->mType                      = CMT_ID_LOBLOCATOR;
    aAny->mValue.mLobLocator.mLocator = aLocator;
    aAny->mValue.mLobLocator.mSize    = aSize;
    return 0;
}

// Lets the caller fill the record in place and saves a copy. The id is already that of a date, but
// the fields hold whatever the union held, so the caller has to set them before the any is read.
int cmtAnyGetDateTimeForWrite(cmtAny *aAny, cmtDateTime **aValue)
{
    aAny->mType = CMT_ID_DATETIME;
    *aValue     = &aAny->mValue.mDateTime;
    return 0;
}

int cmtAnyGetIntervalForWrite(cmtAny *aAny, cmtInterval **aValue)
{
    aAny->mType = CMT_ID_INTERVAL;
    *aValue     = &aAny->mValue.mInterval;
    return 0;
}

// Only the size is stored here; precision, scale, sign and the digits are for the caller to fill
// in. An oversized aSize is refused before the any changes, and *aValue is then not set.
int cmtAnyGetNumericForWrite(cmtAny *aAny, cmtNumeric **aValue, uint8_t aSize)
{
    if (aSize > CMT_NUMERIC_DATA_SIZE) {
        VQI_SET_ERROR(CME_ERR_NUMERIC_SIZE_OVERFLOW);
        return -1;
    }
    aAny->mType                 = CMT_ID_NUMERIC;
    aAny->mValue.mNumeric.mSize = aSize;
    *aValue                     = &aAny->mValue.mNumeric;
    return 0;
}
