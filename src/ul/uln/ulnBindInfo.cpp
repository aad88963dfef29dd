// Bind information of parameters: accessors, the functions the maps name, and the
// refresh that decides whether the parameter descriptions must be sent again.
#include "ul/uln/ulnBindInfo.h"

#include "core/vqe/vqe.h"
#include "mt/mtcl/mtl.h"
#include "ul/uln/ulnDbc.h"

#include <cstring>

// Leaves a state that no successful ulnBindInfoBuild4Param can produce: that function refuses
// ULN_MTYPE_MAX as a type, so its first success on an initialised record finds a different type
// and reports a change.
void ulnBindInfoInitialize(ulnBindInfo *aBindInfo)
{
    *aBindInfo = ulnBindInfo{.mMTYPE = ULN_MTYPE_MAX, .mPrecision = 0, .mScale = 0, .mLanguage = 0,
                             .mInOutType = ULN_PARAM_INOUT_TYPE_MAX, .mArguments = 0,
                             .mParamDataInBuildAnyFunc = nullptr};
}

void ulnBindInfoSetType(ulnBindInfo *aBindInfo, ulnMTYPE aType) { aBindInfo->mMTYPE = aType; }
ulnMTYPE ulnBindInfoGetType(const ulnBindInfo *aBindInfo) { return aBindInfo->mMTYPE; }
void ulnBindInfoSetPrecision(ulnBindInfo *aBindInfo, uint32_t aPrecision) { aBindInfo->mPrecision = aPrecision; }
uint32_t ulnBindInfoGetPrecision(const ulnBindInfo *aBindInfo) { return aBindInfo->mPrecision; }
void ulnBindInfoSetScale(ulnBindInfo *aBindInfo, int32_t aScale) { aBindInfo->mScale = aScale; }
int32_t ulnBindInfoGetScale(const ulnBindInfo *aBindInfo) { return aBindInfo->mScale; }
void ulnBindInfoSetLanguage(ulnBindInfo *aBindInfo, uint32_t aLanguage) { aBindInfo->mLanguage = aLanguage; }
uint32_t ulnBindInfoGetLanguage(const ulnBindInfo *aBindInfo) { return aBindInfo->mLanguage; }
void ulnBindInfoSetInOutType(ulnBindInfo *aBindInfo, uint32_t aInOutType) { aBindInfo->mInOutType = aInOutType; }
uint32_t ulnBindInfoGetInOutType(const ulnBindInfo *aBindInfo) { return aBindInfo->mInOutType; }
void ulnBindInfoSetArguments(ulnBindInfo *aBindInfo, uint8_t aArguments) { aBindInfo->mArguments = aArguments; }
uint8_t ulnBindInfoGetArguments(const ulnBindInfo *aBindInfo) { return aBindInfo->mArguments; }

/* ==== Precision and scale functions ==== */

static uint32_t ulnBindInfoPrecision_0(const ulnMeta *, const ulnMeta *, int32_t, const void *)
{
    return 0;
}

static uint32_t ulnBindInfoPrecision_1(const ulnMeta *, const ulnMeta *, int32_t, const void *)
{
    return 1;
}

// The size comes from the octet length of the parameter's declared description, not from its
// precision field; the application's buffer plays no part.
static uint32_t ulnBindInfoPrecision_ColSize(const ulnMeta *, const ulnMeta *aIpdMeta, int32_t, const void *)
{
    return aIpdMeta->mOctetLength;
}

// Twice the declared octet length, so an IPD record of 10 octets gives 20.
static uint32_t ulnBindInfoPrecision_ColSize2(const ulnMeta *, const ulnMeta *aIpdMeta, int32_t, const void *)
{
    return aIpdMeta->mOctetLength * 2;
}

static uint32_t ulnBindInfoPrecision_APD(const ulnMeta *aApdMeta, const ulnMeta *, int32_t, const void *)
{
    return static_cast<uint32_t>(aApdMeta->mPrecision);
}

static uint32_t ulnBindInfoPrecision_IPD(const ulnMeta *, const ulnMeta *aIpdMeta, int32_t, const void *)
{
    return static_cast<uint32_t>(aIpdMeta->mPrecision);
}

// Tries the sources in a fixed order: the bound buffer length, then the row's own length, then the
// terminator. A buffer of 100 with a row length of 5 gives 100; with a buffer length of 0 the same
// row gives 5.
static uint32_t ulnBindInfoPrecision_BufferSize(const ulnMeta *aApdMeta, const ulnMeta *, int32_t aUserOctetLength,
                                                const void *aUserDataPtr)
{
    if (aApdMeta->mOctetLength != 0) {
        return aApdMeta->mOctetLength;
    }
    if (aUserOctetLength >= 0) {
        return static_cast<uint32_t>(aUserOctetLength);
    }
    if (aUserOctetLength == SQL_NTS && aUserDataPtr != nullptr) {
        // No buffer length is known at this point, so the terminator ends the count: "abc" gives
        // 3. The limit keeps the result within a signed 32-bit length.
        return static_cast<uint32_t>(strnlen(static_cast<const char *>(aUserDataPtr), 2147483647));
    }
    // Reached for SQL_NULL_DATA, the data-at-execution values, and SQL_NTS with no data pointer:
    // there is nothing to measure.
    return 0;
}

// The position in this array is the function ID held in the precision block of ulnBindInfoMap, so
// entries must stay in the order of those IDs.
const ulnBindInfoPrecisionFunc ulnBindInfoPrecisionFuncArray[ULN_PREC_FUNC_MAX] = {
    ulnBindInfoPrecision_0,   ulnBindInfoPrecision_1,   ulnBindInfoPrecision_ColSize,
    ulnBindInfoPrecision_ColSize2, ulnBindInfoPrecision_APD, ulnBindInfoPrecision_IPD,
    ulnBindInfoPrecision_BufferSize,
};

static int32_t ulnBindInfoScale_0(const ulnMeta *, const ulnMeta *)
{
    return 0;
}

static int32_t ulnBindInfoScale_APD(const ulnMeta *aApdMeta, const ulnMeta *)
{
    return aApdMeta->mScale;
}

static int32_t ulnBindInfoScale_IPD(const ulnMeta *, const ulnMeta *aIpdMeta)
{
    return aIpdMeta->mScale;
}

// Indexed by the IDs of the map's scale block; reordering the entries would silently change which
// side a scale is read from.
const ulnBindInfoScaleFunc ulnBindInfoScaleFuncArray[ULN_SCALE_FUNC_MAX] = {
    ulnBindInfoScale_0, ulnBindInfoScale_APD, ulnBindInfoScale_IPD,
};

/* ==== Map look-ups ==== */

static bool ulnBindInfoInTable(ulnCTYPE aCTYPE, ulnMTYPE aMTYPE)
{
    // ULN_CTYPE_MAX and ULN_MTYPE_MAX are what the type mappings give for an unknown type, and
    // either would index past the map.
    return aCTYPE < ULN_CTYPE_MAX && aMTYPE < ULN_MTYPE_MAX;
}

// Each application type has one row per block, and the server type picks the cell within it. The
// pair must lie inside the map, so callers with unchecked types go through
// ulnBindInfoGetMTYPEtoSet first.
static uint32_t ulnBindInfoCell(ulnCTYPE aCTYPE, ulnMTYPE aMTYPE, uint32_t aBlock)
{
    VQE_ASSERT(ulnBindInfoInTable(aCTYPE, aMTYPE));
    return ulnBindInfoMap[aCTYPE][aBlock][aMTYPE];
}

ulnBindInfoPrecisionFunc ulnBindInfoGetPrecisionFunc(ulnCTYPE aCTYPE, ulnMTYPE aMTYPE)
{
    uint32_t sPrecisionFuncID = ulnBindInfoCell(aCTYPE, aMTYPE, ULN_BIND_INFO_BLOCK_PRECISION);
    // The cell is about to index the function array, so a map entry out of range has to stop here.
    VQE_ASSERT(sPrecisionFuncID < ULN_PREC_FUNC_MAX);
    return ulnBindInfoPrecisionFuncArray[sPrecisionFuncID];
}

ulnBindInfoScaleFunc ulnBindInfoGetScaleFunc(ulnCTYPE aCTYPE, ulnMTYPE aMTYPE)
{
    uint32_t sScaleFuncID = ulnBindInfoCell(aCTYPE, aMTYPE, ULN_BIND_INFO_BLOCK_SCALE);
    VQE_ASSERT(sScaleFuncID < ULN_SCALE_FUNC_MAX);
    return ulnBindInfoScaleFuncArray[sScaleFuncID];
}

// Picks the function that writes a value of this pair into the outgoing data.
// ulnBindInfoBuild4Param asks for it only after the pair has proved sendable.
ulnParamDataInBuildAnyFunc ulnBindInfoGetParamDataInBuildAnyFunc(ulnCTYPE aCTYPE, ulnMTYPE aMTYPE)
{
    uint32_t sDataInFuncID = ulnBindInfoCell(aCTYPE, aMTYPE, ULN_BIND_INFO_BLOCK_BUILDER);
    VQE_ASSERT(sDataInFuncID < ULN_BIND_PARAMDATA_IN_FUNC_MAX);
    return gUlnParamDataInBuildAnyFuncArray[sDataInFuncID];
}

// The server type a value of this pair is sent as, which may differ from the declared one.
// ULN_MTYPE_MAX means the pair cannot be sent; types outside the map get the same answer instead
// of an assertion, so this look-up can serve as the test.
ulnMTYPE ulnBindInfoGetMTYPEtoSet(ulnCTYPE aCTYPE, ulnMTYPE aMTYPE)
{
    if (!ulnBindInfoInTable(aCTYPE, aMTYPE)) {
        return ULN_MTYPE_MAX;
    }
    return ulnBindInfoMap[aCTYPE][ULN_BIND_INFO_BLOCK_MTYPE][aMTYPE];
}

// How many type arguments go with a type: 1 for the character, bit and byte types, 2 for NUMBER
// and NUMERIC, otherwise 0. ulnBindInfoBuild4Param passes the type to be sent, not the declared
// one.
uint8_t ulnBindInfoGetArgumentsForMTYPE(ulnMTYPE aMTYPE)
{
    switch (aMTYPE) {
    case ULN_MTYPE_CHAR: case ULN_MTYPE_VARCHAR: case ULN_MTYPE_BIT: case ULN_MTYPE_BINARY:
    case ULN_MTYPE_VARBIT: case ULN_MTYPE_NIBBLE: case ULN_MTYPE_BYTE: case ULN_MTYPE_VARBYTE:
    case ULN_MTYPE_GEOMETRY: case ULN_MTYPE_NCHAR: case ULN_MTYPE_NVARCHAR:
        return 1;
    case ULN_MTYPE_NUMBER: case ULN_MTYPE_NUMERIC:
        return 2;
    default:
        return 0;
    }
}

/* ==== Conversion sizes ==== */

uint32_t ulnBindConvSize_NONE(const ulnDbc *, uint32_t aSize)
{
    return aSize;
}

// Scales a size by the ratio of two modules' widths; unchanged while either is unknown.
static uint32_t ulnBindConvSizeByModules(const mtlModule *aTo, const mtlModule *aFrom, uint32_t aSize)
{
    if (aTo == nullptr || aFrom == nullptr) {
        return aSize;
    }
    uint32_t sFromWidth = aFrom->maxPrecision(1);
    // Multiplying before dividing keeps the fraction of the ratio: size 10 from width 2 to width 3
    // gives 15, where dividing first would give 10. The result rounds down, and a source width of
    // 0 leaves the size alone.
    return sFromWidth == 0 ? aSize : aSize * aTo->maxPrecision(1) / sFromWidth;
}

// Converts from the client's character set to the database's; without a connection the size stays
// as it is.
uint32_t ulnBindConvSize_DB_CHARACTER(const ulnDbc *aDbc, uint32_t aSize)
{
    return aDbc == nullptr ? aSize
                           : ulnBindConvSizeByModules(aDbc->mDatabaseLangModule, aDbc->mClientLangModule, aSize);
}

// Here the source is the wide-character module and the target the national one.
uint32_t ulnBindConvSize_NATIONAL_CHARACTER(const ulnDbc *aDbc, uint32_t aSize)
{
    return aDbc == nullptr ? aSize
                           : ulnBindConvSizeByModules(aDbc->mNationalLangModule, aDbc->mWcharLangModule, aSize);
}

/* ==== Directions ==== */

static const uint8_t gUlnParamTypeMap[ULN_PARAM_INOUT_TYPE_MAX] = {99, 1, 4, 2};

// Turns the driver's 1, 2, 3 (input, output, in/out) into 1, 4, 2, the reverse of
// ulnBindMapInOutType's numbering.
uint8_t ulnBindInfoCmParamInOutType(uint32_t aInOutType)
{
    // A direction never set can only come from a descriptor field written by hand: input.
    return aInOutType < ULN_PARAM_INOUT_TYPE_MAX ? gUlnParamTypeMap[aInOutType]
                                                 : gUlnParamTypeMap[ULN_PARAM_INOUT_TYPE_INPUT];
}

uint32_t ulnBindInfoConvUlnParamInOutType(uint32_t aCmInOutType)
{
    // The subtraction wraps for small values: 1 becomes 255 and falls to the default, input. So 1,
    // 2 and 4 come back as input, in/out and output.
    switch (static_cast<uint8_t>(aCmInOutType - 2)) {
    case 0: return ULN_PARAM_INOUT_TYPE_IN_OUT;
    case 1: return ULN_PARAM_INOUT_TYPE_INPUT;
    case 2: return ULN_PARAM_INOUT_TYPE_OUTPUT;
    default: return ULN_PARAM_INOUT_TYPE_INPUT;
    }
}

/* ==== Refresh ==== */

// Stores aValue when it differs; records the difference.
template <typename T>
static void ulnBindInfoRefresh(T *aField, T aValue, uint8_t *aIsChanged)
{
    // The flag is only ever raised here, so one flag can gather the differences of several fields.
    if (*aField != aValue) {
        *aField = aValue;
        *aIsChanged = 1;
    }
}

// Brings a parameter's stored bind information in line with its two records and tells whether
// anything in the description differs from last time. On -1, for a pair that cannot be sent,
// neither aBindInfo nor aIsChanged is written.
int32_t ulnBindInfoBuild4Param(const ulnMeta *aApdMeta, const ulnMeta *aIpdMeta, uint32_t aInOutType,
                               ulnBindInfo *aBindInfo, uint8_t *aIsChanged)
{
    ulnCTYPE sCTYPE = aApdMeta->mCType;
    ulnMTYPE sMTYPE = aIpdMeta->mMType;
    ulnMTYPE sType = ulnBindInfoGetMTYPEtoSet(sCTYPE, sMTYPE);
    if (sType >= ULN_MTYPE_MAX) {
        return -1;
    }

    // Replaced without touching the change flag: another application type can need another builder
    // while the description stays the same.
    aBindInfo->mParamDataInBuildAnyFunc = ulnBindInfoGetParamDataInBuildAnyFunc(sCTYPE, sMTYPE);

    // Size and scale are worked out for the type to be sent, but from the values of the declared
    // description.
    uint32_t sPrecision = static_cast<uint32_t>(ulnTypeGetColumnSizeOfType(sType, aIpdMeta));
    int32_t  sScale = static_cast<int16_t>(ulnTypeGetDecimalDigitsOfType(sType, aIpdMeta));
    uint8_t  sArguments = ulnBindInfoGetArgumentsForMTYPE(sType);

    // A LOB bound by value goes out as a locator the server returns; its data follows later.
    uint32_t sInOutType = aInOutType;
    // Tests the declared type, and replaces whatever direction the caller gave. An input LOB bound
    // by value (1) is stored as output (2), which ulnBindInfoCmParamInOutType sends as 4; a
    // locator keeps the caller's direction.
    if (ulnTypeIsLob(sMTYPE) && sCTYPE != ULN_CTYPE_BLOB_LOCATOR &&
        sCTYPE != ULN_CTYPE_CLOB_LOCATOR) {
        sInOutType = ULN_PARAM_INOUT_TYPE_OUTPUT;
    }

    // Starts at 0 on each call, so the caller's flag reflects this refresh alone and not an
    // earlier one.
    uint8_t sChanged = 0;
    ulnBindInfoRefresh(&aBindInfo->mMTYPE, sType, &sChanged);
    ulnBindInfoRefresh(&aBindInfo->mPrecision, sPrecision, &sChanged);
    ulnBindInfoRefresh(&aBindInfo->mScale, sScale, &sChanged);
    // The language is the one field here taken from the application's record, so rebinding with
    // another language counts as a change even when the declared type is the same.
    ulnBindInfoRefresh(&aBindInfo->mLanguage, aApdMeta->mLanguage, &sChanged);
    ulnBindInfoRefresh(&aBindInfo->mInOutType, sInOutType, &sChanged);
    ulnBindInfoRefresh(&aBindInfo->mArguments, sArguments, &sChanged);
    *aIsChanged = sChanged;
    return 0;
}
