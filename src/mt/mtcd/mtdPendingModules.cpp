// Records of the built-in modules whose own slot functions are not built yet. Each is
// made from its identity and its row of the slot matrix: shared fillers where the
// matrix names one, a stand-in that refuses with MTD_ERR_NOT_APPLICABLE for each own
// slot, null for an empty one. A module leaves this file for its own source once built.
#include "mt/mtcc/mtc.h"
#include "mt/mtcd/mtdSlotMatrix.h"

namespace {

template <typename T>
constexpr T pick(mtdSlotKind aKind, T aOwn, T aNA, T aDefault)
{
    switch (aKind) {
    case mtdSlotKind::O:
    case mtdSlotKind::F:
        return aOwn;
    case mtdSlotKind::NA:
        return aNA;
    case mtdSlotKind::D:
        return aDefault;
    default:
        return nullptr;
    }
}

// What a pending record carries of the identity table.
struct Identity {
    const mtcName    *names;
    mtcColumn        *column;
    int32_t           id;
    uint32_t          align;
    uint32_t          flag;
    int32_t           maxPrecision;
    int32_t           minScale;
    int32_t           maxScale;
    const void       *nullValue;
    mtdInitializeFunc initialize;
};

constexpr mtdModule mtdPendingModule(const Identity &aIdentity, uint32_t aRow)
{
    const mtdSlotKind *s = mtdSlotMatrix[aRow].mSlot;
    mtdModule          m{};
    m.names           = aIdentity.names;
    m.column          = aIdentity.column;
    m.id              = aIdentity.id;
    m.align           = aIdentity.align;
    m.flag            = aIdentity.flag;
    m.maxPrecision    = aIdentity.maxPrecision;
    m.minScale        = aIdentity.minScale;
    m.maxScale        = aIdentity.maxScale;
    m.nullValue       = aIdentity.nullValue;
    m.initialize      = aIdentity.initialize;
    m.estimate        = pick<mtdEstimateFunc>(s[1], mtdPendingEstimate, nullptr, nullptr);
    m.value           = pick<mtdValueFunc>(s[2], mtdPendingValue, nullptr, nullptr);
    m.actualSize      = pick<mtdActualSizeFunc>(s[3], mtdPendingActualSize, nullptr, nullptr);
    m.getPrecision    = pick<mtdGetPrecisionFunc>(s[4], mtdPendingGetPrecision, mtdGetPrecisionNA, nullptr);
    m.null            = pick<mtdNullFunc>(s[5], mtdPendingNull, nullptr, nullptr);
    m.hash            = pick<mtdHashFunc>(s[6], mtdPendingHash, nullptr, nullptr);
    m.isNull          = pick<mtdIsNullFunc>(s[7], mtdPendingIsNull, nullptr, mtdIsNullDefault);
    m.isTrue          = pick<mtdIsTrueFunc>(s[8], mtdPendingIsTrue, mtdIsTrueNA, nullptr);
    m.logicalComp     = pick<mtdCompareFunc>(s[9], mtdPendingCompare, nullptr, nullptr);
    m.keyMtdMtdAsc    = pick<mtdCompareFunc>(s[10], mtdPendingCompare, nullptr, nullptr);
    m.keyMtdMtdDesc   = pick<mtdCompareFunc>(s[11], mtdPendingCompare, nullptr, nullptr);
    m.keyStoredMtdAsc = pick<mtdCompareFunc>(s[12], mtdPendingCompare, nullptr, nullptr);
    m.keyStoredMtdDesc = pick<mtdCompareFunc>(s[13], mtdPendingCompare, nullptr, nullptr);
    m.keyStoredStoredAsc  = pick<mtdCompareFunc>(s[14], mtdPendingCompare, nullptr, nullptr);
    m.keyStoredStoredDesc = pick<mtdCompareFunc>(s[15], mtdPendingCompare, nullptr, nullptr);
    m.canonize        = pick<mtdCanonizeFunc>(s[16], mtdPendingCanonize, nullptr, mtdCanonizeDefault);
    m.endian          = pick<mtdEndianFunc>(s[17], mtdPendingEndian, nullptr, nullptr);
    m.validate        = pick<mtdValidateFunc>(s[18], mtdPendingValidate, nullptr, nullptr);
    m.selectivity     = pick<mtdSelectivityFunc>(s[19], mtdPendingSelectivity, mtdSelectivityNA,
                                                 mtdSelectivityDefault);
    m.encode          = s[20] == mtdSlotKind::DC   ? mtdEncodeCharDefault
                        : s[20] == mtdSlotKind::DN ? mtdEncodeNumericDefault
                                                   : pick<mtdEncodeFunc>(s[20], mtdPendingEncode, mtdEncodeNA, nullptr);
    m.decode          = pick<mtdDecodeFunc>(s[21], nullptr, nullptr, mtdDecodeDefault);
    m.compileFmt      = pick<mtdCompileFmtFunc>(s[22], nullptr, nullptr, mtdCompileFmtDefault);
    m.valueFromOtherVendor = pick<mtdValueFromOtherVendorFunc>(s[23], mtdPendingValueFromOtherVendor, nullptr,
                                                               mtdValueFromOracleDefault);
    m.makeColumnInfo  = pick<mtdMakeColumnInfo>(s[24], nullptr, nullptr, mtdMakeColumnInfoDefault);
    m.storedValue2MtdValue = pick<mtdStoredValue2MtdValueFunc>(s[25], mtdPendingStoredValue2MtdValue,
                                                               mtdStoredValue2MtdValueNA, nullptr);
    m.nullValueSize   = pick<mtdNullValueSizeFunc>(s[26], mtdPendingNullValueSize, mtdNullValueSizeNA, nullptr);
    m.headerSize      = pick<mtdHeaderSizeFunc>(s[27], mtdPendingHeaderSize, mtdHeaderSizeNA, mtdHeaderSizeDefault);
    return m;
}

}  // namespace

/* ECHAR */
static const mtcName mtdEcharTypeName[] = {{nullptr, 5, "ECHAR"}};
static mtcColumn mtdEcharColumn;
static int32_t mtdInitializeEchar(uint32_t aNo)
{
    return mtdInitializeModuleColumn(&mtcdEchar, aNo);
}
constinit mtdModule mtcdEchar = mtdPendingModule(
    {.names = mtdEcharTypeName, .column = &mtdEcharColumn, .id = 60, .align = 2, .flag = 0x1F350161,
     .maxPrecision = 10000, .minScale = 0, .maxScale = 0, .nullValue = &mtcdEcharNull,
     .initialize = mtdInitializeEchar},
    24);

/* EVARCHAR */
static const mtcName mtdEvarcharTypeName[] = {{nullptr, 8, "EVARCHAR"}};
static mtcColumn mtdEvarcharColumn;
static int32_t mtdInitializeEvarchar(uint32_t aNo)
{
    return mtdInitializeModuleColumn(&mtcdEvarchar, aNo);
}
constinit mtdModule mtcdEvarchar = mtdPendingModule(
    {.names = mtdEvarcharTypeName, .column = &mtdEvarcharColumn, .id = 61, .align = 2, .flag = 0x1F350061,
     .maxPrecision = 10000, .minScale = 0, .maxScale = 0, .nullValue = &mtdEvarcharNull,
     .initialize = mtdInitializeEvarchar},
    25);
