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
    // E ends here, and so do DC and DN, which have no candidate among the parameters. The encode
    // slot therefore has to test for those two before it calls this function.
    default:
        return nullptr;
    }
}

// What a pending record carries of the identity table.
struct Identity {
    // Head of a chain linked through mNext. The registry enters each node as a separate name for
    // the same module.
    const mtcName    *names;
    // Storage for the module's column, held by address only. It may be null, as it is for NUMBER.
    mtcColumn        *column;
    int32_t           id;
    uint32_t          align;
    uint32_t          flag;
    int32_t           maxPrecision;
    int32_t           minScale;
    int32_t           maxScale;
    // Points at a null value defined elsewhere. Two modules may share one, as CHAR and VARCHAR do,
    // so changing such a value affects both.
    const void       *nullValue;
    // Comes from here and not from the matrix, since each module needs a function bound to its own
    // record.
    mtdInitializeFunc initialize;
};

// Builds a whole record at compile time: identity fields are copied, then each function slot is
// resolved through pick from row aRow. The row is chosen by number alone and its name is not
// compared with the identity, so a wrong number gives a module another type's slots without a
// complaint. A number past the end of the matrix fails to compile, because the records are
// constinit.
constexpr mtdModule mtdPendingModule(const Identity &aIdentity, uint32_t aRow)
{
    // Index 0 is not read below; it stands for the initialize slot, which the identity supplies.
    const mtdSlotKind *s = mtdSlotMatrix[aRow].mSlot;
    // Members not assigned below, such as no and indexTypes, keep what this initialiser gives
    // them. The module number is known only at registration.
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
    // The last two arguments are the NA and D candidates. Both are null here, so a matrix entry of
    // NA or D would leave the slot empty.
    m.estimate        = pick<mtdEstimateFunc>(s[1], mtdPendingEstimate, nullptr, nullptr);
    m.value           = pick<mtdValueFunc>(s[2], mtdPendingValue, nullptr, nullptr);
    m.actualSize      = pick<mtdActualSizeFunc>(s[3], mtdPendingActualSize, nullptr, nullptr);
    // Where precision has no meaning the NA filler is stored, so the slot can still be called.
    // NUMBER has E and gets null.
    m.getPrecision    = pick<mtdGetPrecisionFunc>(s[4], mtdPendingGetPrecision, mtdGetPrecisionNA, nullptr);
    m.null            = pick<mtdNullFunc>(s[5], mtdPendingNull, nullptr, nullptr);
    m.hash            = pick<mtdHashFunc>(s[6], mtdPendingHash, nullptr, nullptr);
    m.isNull          = pick<mtdIsNullFunc>(s[7], mtdPendingIsNull, nullptr, mtdIsNullDefault);
    // BOOLEAN is the one row with O in this slot. The other rows take the NA filler, apart from
    // NUMBER, whose slot is empty.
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
    // Each row has D in slot 24, so this resolves to the default for each record.
    m.makeColumnInfo  = pick<mtdMakeColumnInfo>(s[24], nullptr, nullptr, mtdMakeColumnInfoDefault);
    m.storedValue2MtdValue = pick<mtdStoredValue2MtdValueFunc>(s[25], mtdPendingStoredValue2MtdValue,
                                                               mtdStoredValue2MtdValueNA, nullptr);
    m.nullValueSize   = pick<mtdNullValueSizeFunc>(s[26], mtdPendingNullValueSize, mtdNullValueSizeNA, nullptr);
    // Fixed-size types such as BIGINT have D here, types such as CHAR have O, and LIST and NUMBER
    // have NA.
    m.headerSize      = pick<mtdHeaderSizeFunc>(s[27], mtdPendingHeaderSize, mtdHeaderSizeNA, mtdHeaderSizeDefault);
    return m;
}

}  // namespace

/* BIGINT */
static const mtcName mtdBigintTypeName[] = {{nullptr, 6, "BIGINT"}};
// Only the address goes into the constant record, so the column's contents can still be written at
// run time.
static mtcColumn mtdBigintColumn;
// The registry calls initialize with a number and nothing else, so each module needs a small
// function that supplies its own record. Record and function refer to each other, which works
// because the record is declared in a header before this point.
static int32_t mtdInitializeBigint(uint32_t aNo)
{
    return mtdInitializeModuleColumn(&mtcdBigint, aNo);
}
// constinit makes the record complete before dynamic initialisation runs, so code in another
// source file cannot see it half built. It is not const, because registration writes to it. The
// final argument is the row in the slot matrix, here 0.
constinit mtdModule mtcdBigint = mtdPendingModule(
    {.names = mtdBigintTypeName, .column = &mtdBigintColumn, .id = -5, .align = 8, .flag = 0x00A81542,
     .maxPrecision = 19, .minScale = 0, .maxScale = 0, .nullValue = &mtdBigintNull,
     .initialize = mtdInitializeBigint},
    0);

/* BIT */
static const mtcName mtdBitTypeName[] = {{nullptr, 3, "BIT"}};
static mtcColumn mtdBitColumn;
static int32_t mtdInitializeBit(uint32_t aNo)
{
    return mtdInitializeModuleColumn(&mtcdBit, aNo);
}
// Row 1 differs from BIGINT's in that getPrecision and canonize are the type's own, while
// selectivity and encode take the NA fillers.
constinit mtdModule mtcdBit = mtdPendingModule(
    {.names = mtdBitTypeName, .column = &mtdBitColumn, .id = -7, .align = 4, .flag = 0x0F310161,
     .maxPrecision = 128000, .minScale = 0, .maxScale = 0, .nullValue = &mtcdBitNull,
     .initialize = mtdInitializeBit},
    1);

/* VARBIT */
static const mtcName mtdVarbitTypeName[] = {{nullptr, 6, "VARBIT"}};
static mtcColumn mtdVarbitColumn;
static int32_t mtdInitializeVarbit(uint32_t aNo)
{
    return mtdInitializeModuleColumn(&mtcdVarbit, aNo);
}
// The id is negative and larger in size than 64, yet the registry still files it by its low six
// bits: -100 & 0x3F is 28.
constinit mtdModule mtcdVarbit = mtdPendingModule(
    {.names = mtdVarbitTypeName, .column = &mtdVarbitColumn, .id = -100, .align = 4, .flag = 0x0F310051,
     .maxPrecision = 128000, .minScale = 0, .maxScale = 0, .nullValue = &mtdVarbitNull,
     .initialize = mtdInitializeVarbit},
    2);

/* BLOB */
static const mtcName mtdBlobTypeName[] = {{nullptr, 4, "BLOB"}};
static mtcColumn mtdBlobColumn;
static int32_t mtdInitializeBlob(uint32_t aNo)
{
    return mtdInitializeModuleColumn(&mtcdBlob, aNo);
}
// Row 3 leaves all seven comparison slots null, so a caller must not try to compare or order
// values of this type through the record.
constinit mtdModule mtcdBlob = mtdPendingModule(
    {.names = mtdBlobTypeName, .column = &mtdBlobColumn, .id = 30, .align = 4, .flag = 0x07000250,
     .maxPrecision = 2147483647, .minScale = 0, .maxScale = 0, .nullValue = &mtdBlobNull,
     .initialize = mtdInitializeBlob},
    3);

/* BOOLEAN */
static const mtcName mtdBooleanTypeName[] = {{nullptr, 7, "BOOLEAN"}};
static mtcColumn mtdBooleanColumn;
static int32_t mtdInitializeBoolean(uint32_t aNo)
{
    return mtdInitializeModuleColumn(&mtcdBoolean, aNo);
}
// Row 4 fills logicalComp and the two keyMtdMtd slots but leaves the four slots for stored keys
// null, and encode as well.
constinit mtdModule mtcdBoolean = mtdPendingModule(
    {.names = mtdBooleanTypeName, .column = &mtdBooleanColumn, .id = 16, .align = 1, .flag = 0x00A80100,
     .maxPrecision = 1, .minScale = 0, .maxScale = 0, .nullValue = &mtdBooleanNull,
     .initialize = mtdInitializeBoolean},
    4);

/* CHAR */
static const mtcName mtdCharTypeName[] = {{nullptr, 4, "CHAR"}};
static mtcColumn mtdCharColumn;
static int32_t mtdInitializeChar(uint32_t aNo)
{
    return mtdInitializeModuleColumn(&mtcdChar, aNo);
}
// Encode is already the shared character function through DC, although the type's own slots still
// refuse.
constinit mtdModule mtcdChar = mtdPendingModule(
    {.names = mtdCharTypeName, .column = &mtdCharColumn, .id = 1, .align = 2, .flag = 0x07350561,
     .maxPrecision = 32000, .minScale = 0, .maxScale = 0, .nullValue = &mtcdCharNull,
     .initialize = mtdInitializeChar},
    5);

/* DOUBLE */
static const mtcName mtdDoubleTypeName[] = {{nullptr, 6, "DOUBLE"}};
static mtcColumn mtdDoubleColumn;
static int32_t mtdInitializeDouble(uint32_t aNo)
{
    return mtdInitializeModuleColumn(&mtcdDouble, aNo);
}
// The row number steps from 5 for CHAR to 7 here, because row 6 belongs to DATE, which has no
// record in this file.
constinit mtdModule mtcdDouble = mtdPendingModule(
    {.names = mtdDoubleTypeName, .column = &mtdDoubleColumn, .id = 8, .align = 8, .flag = 0x00A82542,
     .maxPrecision = 15, .minScale = 0, .maxScale = 0, .nullValue = &mtcdDoubleNull,
     .initialize = mtdInitializeDouble},
    7);

/* FLOAT */
static const mtcName mtdFloatTypeName[] = {{nullptr, 5, "FLOAT"}};
static mtcColumn mtdFloatColumn;
static int32_t mtdInitializeFloat(uint32_t aNo)
{
    return mtdInitializeModuleColumn(&mtcdFloat, aNo);
}
// The null value is the one NUMERIC uses. Unlike NUMERIC, the scale range is 0 to 0.
constinit mtdModule mtcdFloat = mtdPendingModule(
    {.names = mtdFloatTypeName, .column = &mtdFloatColumn, .id = 6, .align = 1, .flag = 0x02A93562,
     .maxPrecision = 38, .minScale = 0, .maxScale = 0, .nullValue = &mtcdNumericNull,
     .initialize = mtdInitializeFloat},
    8);

/* INTEGER */
static const mtcName mtdIntegerTypeName[] = {{&mtdIntegerTypeName[1], 7, "INTEGER"}, {nullptr, 3, "INT"}};
static mtcColumn mtdIntegerColumn;
static int32_t mtdInitializeInteger(uint32_t aNo)
{
    return mtdInitializeModuleColumn(&mtcdInteger, aNo);
}
// The first name node points at the second, so INTEGER and INT both lead to this record. The
// length beside each name must equal its character count, because lookup by name compares lengths
// before bytes.
constinit mtdModule mtcdInteger = mtdPendingModule(
    {.names = mtdIntegerTypeName, .column = &mtdIntegerColumn, .id = 4, .align = 4, .flag = 0x00A81542,
     .maxPrecision = 10, .minScale = 0, .maxScale = 0, .nullValue = &mtdIntegerNull,
     .initialize = mtdInitializeInteger},
    9);

/* INTERVAL */
static const mtcName mtdIntervalTypeName[] = {{nullptr, 8, "INTERVAL"}};
static mtcColumn mtdIntervalColumn;
static int32_t mtdInitializeInterval(uint32_t aNo)
{
    return mtdInitializeModuleColumn(&mtcdInterval, aNo);
}
// Row 10 has no functions for stored keys and no encode. The size of its null value is not
// applicable, but headerSize still has the default.
constinit mtdModule mtcdInterval = mtdPendingModule(
    {.names = mtdIntervalTypeName, .column = &mtdIntervalColumn, .id = 10, .align = 8, .flag = 0x00000104,
     .maxPrecision = 0, .minScale = 0, .maxScale = 0, .nullValue = &mtcdIntervalNull,
     .initialize = mtdInitializeInterval},
    10);

/* LIST */
static const mtcName mtdListTypeName[] = {{nullptr, 4, "LIST"}};
static mtcColumn mtdListColumn;
static int32_t mtdInitializeList(uint32_t aNo)
{
    return mtdInitializeModuleColumn(&mtcdList, aNo);
}
// There is no null value, and the comparison, encode, decode and compileFmt slots are empty. Code
// that walks the modules must test these before use.
constinit mtdModule mtcdList = mtdPendingModule(
    {.names = mtdListTypeName, .column = &mtdListColumn, .id = 10001, .align = 8, .flag = 0x00000100,
     .maxPrecision = 0, .minScale = 0, .maxScale = 0, .nullValue = nullptr,
     .initialize = mtdInitializeList},
    11);

/* NULL */
static const mtcName mtdNullTypeName[] = {{nullptr, 4, "NULL"}};
static mtcColumn mtdNullColumn;
static int32_t mtdInitializeNull(uint32_t aNo)
{
    return mtdInitializeModuleColumn(&mtcdNull, aNo);
}
// The type has comparison functions, unlike LIST, and a null value of its own. Only encode is left
// empty in its row.
constinit mtdModule mtcdNull = mtdPendingModule(
    {.names = mtdNullTypeName, .column = &mtdNullColumn, .id = 0, .align = 1, .flag = 0x00000100,
     .maxPrecision = 0, .minScale = 0, .maxScale = 0, .nullValue = &mtdNullNull,
     .initialize = mtdInitializeNull},
    12);

/* NUMBER */
static const mtcName mtdNumberTypeName[] = {{nullptr, 6, "NUMBER"}};
static int32_t mtdInitializeNumber(uint32_t aNo)
{
    return mtdInitializeModuleColumn(&mtcdNumber, aNo);
}
constinit mtdModule mtcdNumber = mtdPendingModule(
    {.names = mtdNumberTypeName, .column = nullptr, .id = 10002, .align = 0, .flag = 0x02AA0040,
     .maxPrecision = 38, .minScale = -84, .maxScale = 128, .nullValue = nullptr,
     .initialize = mtdInitializeNumber},
    13);

/* NUMERIC */
static const mtcName mtdNumericTypeName[] = {{&mtdNumericTypeName[1], 7, "NUMERIC"}, {nullptr, 7, "DECIMAL"}};
static mtcColumn mtdNumericColumn;
static int32_t mtdInitializeNumeric(uint32_t aNo)
{
    return mtdInitializeModuleColumn(&mtcdNumeric, aNo);
}
// Answers to NUMERIC and DECIMAL through the name chain. Scale may be negative here, from -84 up
// to 128, and encode is the shared numeric function.
constinit mtdModule mtcdNumeric = mtdPendingModule(
    {.names = mtdNumericTypeName, .column = &mtdNumericColumn, .id = 2, .align = 1, .flag = 0x02AA3562,
     .maxPrecision = 38, .minScale = -84, .maxScale = 128, .nullValue = &mtcdNumericNull,
     .initialize = mtdInitializeNumeric},
    14);

/* REAL */
static const mtcName mtdRealTypeName[] = {{nullptr, 4, "REAL"}};
static mtcColumn mtdRealColumn;
static int32_t mtdInitializeReal(uint32_t aNo)
{
    return mtdInitializeModuleColumn(&mtcdReal, aNo);
}
// Row 15 holds the same kinds as DOUBLE's row 7; the two records differ only in identity.
constinit mtdModule mtcdReal = mtdPendingModule(
    {.names = mtdRealTypeName, .column = &mtdRealColumn, .id = 7, .align = 4, .flag = 0x00A82542,
     .maxPrecision = 7, .minScale = 0, .maxScale = 0, .nullValue = &mtcdRealNull,
     .initialize = mtdInitializeReal},
    15);

/* SMALLINT */
static const mtcName mtdSmallintTypeName[] = {{nullptr, 8, "SMALLINT"}};
static mtcColumn mtdSmallintColumn;
static int32_t mtdInitializeSmallint(uint32_t aNo)
{
    return mtdInitializeModuleColumn(&mtcdSmallint, aNo);
}
// Same kinds as BIGINT and INTEGER, so a change to one of these three rows probably belongs in the
// others too.
constinit mtdModule mtcdSmallint = mtdPendingModule(
    {.names = mtdSmallintTypeName, .column = &mtdSmallintColumn, .id = 5, .align = 2, .flag = 0x00A81542,
     .maxPrecision = 5, .minScale = 0, .maxScale = 0, .nullValue = &mtdSmallintNull,
     .initialize = mtdInitializeSmallint},
    16);

/* VARCHAR */
static const mtcName mtdVarcharTypeName[] = {{&mtdVarcharTypeName[1], 7, "VARCHAR"}, {nullptr, 8, "VARCHAR2"}};
static mtcColumn mtdVarcharColumn;
static int32_t mtdInitializeVarchar(uint32_t aNo)
{
    return mtdInitializeModuleColumn(&mtcdVarchar, aNo);
}
constinit mtdModule mtcdVarchar = mtdPendingModule(
    {.names = mtdVarcharTypeName, .column = &mtdVarcharColumn, .id = 12, .align = 2, .flag = 0x07350451,
     .maxPrecision = 32000, .minScale = 0, .maxScale = 0, .nullValue = &mtcdCharNull,
     .initialize = mtdInitializeVarchar},
    17);

/* BYTE */
static const mtcName mtdByteTypeName[] = {{nullptr, 4, "BYTE"}};
static mtcColumn mtdByteColumn;
static int32_t mtdInitializeByte(uint32_t aNo)
{
    return mtdInitializeModuleColumn(&mtcdByte, aNo);
}
// The registry files this id under its low six bits: 20001 & 0x3F is 33. NIBBLE and VARBYTE, the
// next two ids, land on 34 and 35.
constinit mtdModule mtcdByte = mtdPendingModule(
    {.names = mtdByteTypeName, .column = &mtdByteColumn, .id = 20001, .align = 2, .flag = 0x07310160,
     .maxPrecision = 32000, .minScale = 0, .maxScale = 0, .nullValue = &mtcdByteNull,
     .initialize = mtdInitializeByte},
    18);

/* NIBBLE */
static const mtcName mtdNibbleTypeName[] = {{nullptr, 6, "NIBBLE"}};
static mtcColumn mtdNibbleColumn;
static int32_t mtdInitializeNibble(uint32_t aNo)
{
    return mtdInitializeModuleColumn(&mtcdNibble, aNo);
}
// The slots match those of BYTE, but alignment is 1 and not 2, and precision ends at 254.
constinit mtdModule mtcdNibble = mtdPendingModule(
    {.names = mtdNibbleTypeName, .column = &mtdNibbleColumn, .id = 20002, .align = 1, .flag = 0x0B310050,
     .maxPrecision = 254, .minScale = 0, .maxScale = 0, .nullValue = &mtcdNibbleNull,
     .initialize = mtdInitializeNibble},
    19);

/* CLOB */
static const mtcName mtdClobTypeName[] = {{nullptr, 4, "CLOB"}};
// mtdModifyNls4MtdModule writes the database character set into this column, so CLOB must keep a
// column of its own.
static mtcColumn mtdClobColumn;
static int32_t mtdInitializeClob(uint32_t aNo)
{
    return mtdInitializeModuleColumn(&mtcdClob, aNo);
}
// The comparison slots are null as for BLOB, but valueFromOtherVendor is the type's own and not
// the default.
constinit mtdModule mtcdClob = mtdPendingModule(
    {.names = mtdClobTypeName, .column = &mtdClobColumn, .id = 40, .align = 4, .flag = 0x07140250,
     .maxPrecision = 2147483647, .minScale = 0, .maxScale = 0, .nullValue = &mtdClobNull,
     .initialize = mtdInitializeClob},
    20);

/* BINARY */
static const mtcName mtdBinaryTypeName[] = {{nullptr, 6, "BINARY"}};
static mtcColumn mtdBinaryColumn;
static int32_t mtdInitializeBinary(uint32_t aNo)
{
    return mtdInitializeModuleColumn(&mtcdBinary, aNo);
}
// Comparisons are empty and nullValueSize is the NA filler, while headerSize is the type's own.
// The last two slots cannot be assumed to go together.
constinit mtdModule mtcdBinary = mtdPendingModule(
    {.names = mtdBinaryTypeName, .column = &mtdBinaryColumn, .id = -2, .align = 8, .flag = 0x01010110,
     .maxPrecision = 2147483647, .minScale = 0, .maxScale = 0, .nullValue = &mtcdBinaryNull,
     .initialize = mtdInitializeBinary},
    21);

/* NCHAR */
static const mtcName mtdNcharTypeName[] = {{nullptr, 5, "NCHAR"}};
static mtcColumn mtdNcharColumn;
static int32_t mtdInitializeNchar(uint32_t aNo)
{
    return mtdInitializeModuleColumn(&mtcdNchar, aNo);
}
// This column takes the national character set, not the database one that CHAR gets. Selectivity
// is the shared default.
constinit mtdModule mtcdNchar = mtdPendingModule(
    {.names = mtdNcharTypeName, .column = &mtdNcharColumn, .id = -8, .align = 2, .flag = 0x07350161,
     .maxPrecision = 32000, .minScale = 0, .maxScale = 0, .nullValue = &mtcdNcharNull,
     .initialize = mtdInitializeNchar},
    22);

/* NVARCHAR */
static const mtcName mtdNvarcharTypeName[] = {{nullptr, 8, "NVARCHAR"}};
static mtcColumn mtdNvarcharColumn;
static int32_t mtdInitializeNvarchar(uint32_t aNo)
{
    return mtdInitializeModuleColumn(&mtcdNvarchar, aNo);
}
// Uses the same null value as NCHAR and the same slot kinds, so a change to that value reaches
// both types.
constinit mtdModule mtcdNvarchar = mtdPendingModule(
    {.names = mtdNvarcharTypeName, .column = &mtdNvarcharColumn, .id = -9, .align = 2, .flag = 0x07350051,
     .maxPrecision = 32000, .minScale = 0, .maxScale = 0, .nullValue = &mtcdNcharNull,
     .initialize = mtdInitializeNvarchar},
    23);

/* ECHAR */
static const mtcName mtdEcharTypeName[] = {{nullptr, 5, "ECHAR"}};
static mtcColumn mtdEcharColumn;
static int32_t mtdInitializeEchar(uint32_t aNo)
{
    return mtdInitializeModuleColumn(&mtcdEchar, aNo);
}
// Canonize is the type's own although getPrecision is not applicable. Encode is the NA filler,
// where NCHAR has the character default.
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
// Has a null value separate from ECHAR's, unlike the VARCHAR and NVARCHAR records, which share
// theirs with the fixed-length type.
constinit mtdModule mtcdEvarchar = mtdPendingModule(
    {.names = mtdEvarcharTypeName, .column = &mtdEvarcharColumn, .id = 61, .align = 2, .flag = 0x1F350061,
     .maxPrecision = 10000, .minScale = 0, .maxScale = 0, .nullValue = &mtdEvarcharNull,
     .initialize = mtdInitializeEvarchar},
    25);

/* VARBYTE */
static const mtcName mtdVarbyteTypeName[] = {{&mtdVarbyteTypeName[1], 7, "VARBYTE"}, {nullptr, 3, "RAW"}};
static mtcColumn mtdVarbyteColumn;
static int32_t mtdInitializeVarbyte(uint32_t aNo)
{
    return mtdInitializeModuleColumn(&mtcdVarbyte, aNo);
}
// Reached as VARBYTE or RAW. Row 26 is the last of the matrix, so a row inserted earlier would
// shift this number and others before it.
constinit mtdModule mtcdVarbyte = mtdPendingModule(
    {.names = mtdVarbyteTypeName, .column = &mtdVarbyteColumn, .id = 20003, .align = 2, .flag = 0x07310050,
     .maxPrecision = 32000, .minScale = 0, .maxScale = 0, .nullValue = &mtcdVarbyteNull,
     .initialize = mtdInitializeVarbyte},
    26);
