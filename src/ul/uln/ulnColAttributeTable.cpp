// SQLColAttribute's answers by field id: each row reads one fact of an IRD record.
#include <cstring>

#include "ul/uln/ulnDesc.h"
#include "ul/uln/ulnDescribe.h"
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnStmt.h"
#include "ul/uln/ulnTypes.h"

namespace {

// Maps a SQLColAttribute field id to the way its answer is obtained. ulnColAttributeFind searches
// ulnColAttributeTable and returns a row that holds a getter for a number, a getter for a text, or
// an error code. The caller then runs the getter on an IRD record, with the statement as well for
// numbers. The getters are stateless: they return a stored value, a constant, or a value worked
// out from the record's type.
const ulnMeta *meta(const ulnDescRec *aRecord) { return &aRecord->mMeta; }

// The national character types count as case-sensitive like the plain ones. A type not listed here
// answers 0, so a new character type has to be added to this test.
bool isCaseSensitive(uint32_t aMTYPE)
{
    return aMTYPE == ULN_MTYPE_CHAR || aMTYPE == ULN_MTYPE_VARCHAR || aMTYPE == ULN_MTYPE_CLOB ||
           aMTYPE == ULN_MTYPE_NCHAR || aMTYPE == ULN_MTYPE_NVARCHAR;
}

int32_t conciseType(ulnStmt *aStmt, const ulnDescRec *aRecord)
{
    // mConciseType is handed on directly, without the decoding that verboseType needs. The
    // statement goes along because the reported type is settled by ulnDescribeSqlType.
    return ulnDescribeSqlType(aStmt, meta(aRecord)->mConciseType);
}

int32_t verboseType(ulnStmt *aStmt, const ulnDescRec *aRecord)
{
    int32_t sType = meta(aRecord)->mVerboseType;
    // A verbose type can be held as ULN_TYPE_MT_BASE plus an MTYPE. Taking the base off gives the
    // MTYPE, which is mapped to its SQL type: base + 5 is looked up as MTYPE 5. Smaller values are
    // SQL types already and skip this step.
    if (sType >= ULN_TYPE_MT_BASE) {
        sType = (int16_t)ulnTypeMap_MTYPE_SQL((ulnMTYPE)(sType - ULN_TYPE_MT_BASE));
    }
    return ulnDescribeSqlType(aStmt, (int16_t)sType);
}

// Describes the whole result, so the record is ignored and the count comes from the statement.
int32_t columnCount(ulnStmt *aStmt, const ulnDescRec *) { return ulnStmtGetColumnCount(aStmt); }
int32_t displaySize(ulnStmt *, const ulnDescRec *aRecord) { return (int32_t)aRecord->mDisplaySize; }
int32_t unsignedValue(ulnStmt *, const ulnDescRec *aRecord) { return aRecord->mUnsigned; }
int32_t fixedPrecScale(ulnStmt *, const ulnDescRec *aRecord) { return meta(aRecord)->mFixedPrecScale; }
// A fixed answer for any column: the record is not consulted, so the result says unknown even for
// a column that can be updated.
int32_t updatable(ulnStmt *, const ulnDescRec *) { return SQL_ATTR_READWRITE_UNKNOWN; }
int32_t autoUnique(ulnStmt *, const ulnDescRec *) { return 0; }
int32_t caseSensitive(ulnStmt *, const ulnDescRec *aRecord) { return isCaseSensitive(meta(aRecord)->mMType) ? 1 : 0; }
int32_t searchable(ulnStmt *, const ulnDescRec *aRecord) { return aRecord->mSearchable; }
int32_t length(ulnStmt *, const ulnDescRec *aRecord) { return (int32_t)meta(aRecord)->mLength; }
int32_t precision(ulnStmt *, const ulnDescRec *aRecord)
{
    // Worked out from the type and its meta data on each call, unlike length and octetLength,
    // which return stored fields.
    return ulnTypeGetColumnSizeOfType((ulnMTYPE)meta(aRecord)->mMType, meta(aRecord));
}
int32_t scale(ulnStmt *, const ulnDescRec *aRecord) { return meta(aRecord)->mScale; }
int32_t nullable(ulnStmt *, const ulnDescRec *aRecord) { return meta(aRecord)->mNullable; }
int32_t unnamed(ulnStmt *, const ulnDescRec *aRecord) { return aRecord->mUnnamed; }
int32_t octetLength(ulnStmt *, const ulnDescRec *aRecord) { return (int32_t)meta(aRecord)->mOctetLength; }

// Serves both SQL_DESC_TYPE_NAME and SQL_DESC_LOCAL_TYPE_NAME. Like the other text getters it
// makes no copy, so the result should be used before the record is changed or released.
const char *typeName(const ulnDescRec *aRecord) { return aRecord->mTypeName; }
const char *tableName(const ulnDescRec *aRecord) { return aRecord->mTableName; }
const char *schemaName(const ulnDescRec *aRecord) { return aRecord->mSchemaName; }
const char *catalogName(const ulnDescRec *aRecord) { return aRecord->mCatalogName; }
// Answers both SQL_DESC_LABEL and SQL_DESC_NAME, so the two fields report the same text; the
// underlying column's name is a separate field, read by baseColumnName.
const char *displayName(const ulnDescRec *aRecord) { return aRecord->mDisplayName; }
const char *baseColumnName(const ulnDescRec *aRecord) { return aRecord->mBaseColumnName; }
const char *baseTableName(const ulnDescRec *aRecord) { return aRecord->mBaseTableName; }
const char *literalPrefix(const ulnDescRec *aRecord) { return aRecord->mLiteralPrefix; }
const char *literalSuffix(const ulnDescRec *aRecord) { return aRecord->mLiteralSuffix; }

}  // namespace

// A row sets exactly one of mNumber and mText, with mError 0, or leaves both null and sets mError,
// as SQL_DESC_NUM_PREC_RADIX does. A caller must therefore look at which member is set before
// calling through it. The order of the rows carries no meaning.
const ulnColAttributeRow ulnColAttributeTable[] = {
    {.mField = SQL_DESC_CONCISE_TYPE, .mName = "SQL_DESC_CONCISE_TYPE", .mNumber = conciseType, .mText = nullptr, .mError = 0},
    {.mField = SQL_DESC_DISPLAY_SIZE, .mName = "SQL_DESC_DISPLAY_SIZE", .mNumber = displaySize, .mText = nullptr, .mError = 0},
    {.mField = SQL_DESC_UNSIGNED, .mName = "SQL_DESC_UNSIGNED", .mNumber = unsignedValue, .mText = nullptr, .mError = 0},
    {.mField = SQL_DESC_FIXED_PREC_SCALE, .mName = "SQL_DESC_FIXED_PREC_SCALE", .mNumber = fixedPrecScale, .mText = nullptr, .mError = 0},
    {.mField = SQL_DESC_UPDATABLE, .mName = "SQL_DESC_UPDATABLE", .mNumber = updatable, .mText = nullptr, .mError = 0},
    {.mField = SQL_DESC_AUTO_UNIQUE_VALUE, .mName = "SQL_DESC_AUTO_UNIQUE_VALUE", .mNumber = autoUnique, .mText = nullptr, .mError = 0},
    {.mField = SQL_DESC_CASE_SENSITIVE, .mName = "SQL_DESC_CASE_SENSITIVE", .mNumber = caseSensitive, .mText = nullptr, .mError = 0},
    {.mField = SQL_DESC_SEARCHABLE, .mName = "SQL_DESC_SEARCHABLE", .mNumber = searchable, .mText = nullptr, .mError = 0},
    {.mField = SQL_DESC_TYPE_NAME, .mName = "SQL_DESC_TYPE_NAME", .mNumber = nullptr, .mText = typeName, .mError = 0},
    {.mField = SQL_DESC_TABLE_NAME, .mName = "SQL_DESC_TABLE_NAME", .mNumber = nullptr, .mText = tableName, .mError = 0},
    {.mField = SQL_DESC_SCHEMA_NAME, .mName = "SQL_DESC_SCHEMA_NAME", .mNumber = nullptr, .mText = schemaName, .mError = 0},
    {.mField = SQL_DESC_CATALOG_NAME, .mName = "SQL_DESC_CATALOG_NAME", .mNumber = nullptr, .mText = catalogName, .mError = 0},
    {.mField = SQL_DESC_LABEL, .mName = "SQL_DESC_LABEL", .mNumber = nullptr, .mText = displayName, .mError = 0},
    {.mField = SQL_DESC_BASE_COLUMN_NAME, .mName = "SQL_DESC_BASE_COLUMN_NAME", .mNumber = nullptr, .mText = baseColumnName, .mError = 0},
    {.mField = SQL_DESC_BASE_TABLE_NAME, .mName = "SQL_DESC_BASE_TABLE_NAME", .mNumber = nullptr, .mText = baseTableName, .mError = 0},
    {.mField = SQL_DESC_LITERAL_PREFIX, .mName = "SQL_DESC_LITERAL_PREFIX", .mNumber = nullptr, .mText = literalPrefix, .mError = 0},
    {.mField = SQL_DESC_LITERAL_SUFFIX, .mName = "SQL_DESC_LITERAL_SUFFIX", .mNumber = nullptr, .mText = literalSuffix, .mError = 0},
    {.mField = SQL_DESC_LOCAL_TYPE_NAME, .mName = "SQL_DESC_LOCAL_TYPE_NAME", .mNumber = nullptr, .mText = typeName, .mError = 0},
    {.mField = SQL_DESC_NUM_PREC_RADIX, .mName = "SQL_DESC_NUM_PREC_RADIX", .mNumber = nullptr, .mText = nullptr,
     .mError = ULN_EI_HYC00_NOT_IMPLEMENTED},
    {.mField = SQL_DESC_COUNT, .mName = "SQL_DESC_COUNT", .mNumber = columnCount, .mText = nullptr, .mError = 0},
    {.mField = SQL_DESC_TYPE, .mName = "SQL_DESC_TYPE", .mNumber = verboseType, .mText = nullptr, .mError = 0},
    {.mField = SQL_DESC_LENGTH, .mName = "SQL_DESC_LENGTH", .mNumber = length, .mText = nullptr, .mError = 0},
    {.mField = SQL_DESC_PRECISION, .mName = "SQL_DESC_PRECISION", .mNumber = precision, .mText = nullptr, .mError = 0},
    {.mField = SQL_DESC_SCALE, .mName = "SQL_DESC_SCALE", .mNumber = scale, .mText = nullptr, .mError = 0},
    {.mField = SQL_DESC_NULLABLE, .mName = "SQL_DESC_NULLABLE", .mNumber = nullable, .mText = nullptr, .mError = 0},
    {.mField = SQL_DESC_NAME, .mName = "SQL_DESC_NAME", .mNumber = nullptr, .mText = displayName, .mError = 0},
    {.mField = SQL_DESC_UNNAMED, .mName = "SQL_DESC_UNNAMED", .mNumber = unnamed, .mText = nullptr, .mError = 0},
    {.mField = SQL_DESC_OCTET_LENGTH, .mName = "SQL_DESC_OCTET_LENGTH", .mNumber = octetLength, .mText = nullptr, .mError = 0},
};
// Derived from the array, so adding a row needs no second edit.
const uint32_t ulnColAttributeTableSize = sizeof(ulnColAttributeTable) / sizeof(ulnColAttributeTable[0]);

const ulnColAttributeRow *ulnColAttributeFind(uint16_t aField)
{
    // Linear search in which the first match wins, so a field should have one row. An unknown
    // field gives null, which the caller has to test before using the row.
    for (uint32_t i = 0; i < ulnColAttributeTableSize; i++) {
        if (ulnColAttributeTable[i].mField == aField) {
            return &ulnColAttributeTable[i];
        }
    }
    return nullptr;
}
