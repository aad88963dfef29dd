// Lookups, maps and size rules over the type table.
#include "ul/uln/ulnTypes.h"

#include "core/vqe/vqe.h"
#include "mt/mtcl/mtl.h"
#include "ul/uln/ulnDbc.h"

#include <cstdio>

// Translates between the type numberings and works out column, display and wire sizes from a type
// and its description. Lookups of a row's fields go through ulnTypeRow, which uses the MTYPE as
// the table index and stops the process when it is out of range; ulnTypeGetDefault_SQL_C_TYPE
// answers 0 instead. The maps from SQL and SQL_C codes are switches that return ULN_MTYPE_MAX or
// ULN_CTYPE_MAX for an unknown code, so their results need a check before they are used as an
// index.
static const ulnTypeInfo *ulnTypeRow(ulnMTYPE aMTYPE)
{
    if (aMTYPE >= ULN_MTYPE_MAX) {
        vqeAssert("aMTYPE < ULN_MTYPE_MAX", __FILE__, __LINE__);
    }
    return &ulnTypeTableMTYPEs[aMTYPE];
}

// Ends the switches below that have no answer for a type. Being noreturn, it lets their default
// branches go without a return value, which relies on vqeAssert not returning.
[[noreturn]] static void ulnTypeUncovered()
{
    vqeAssert("0", __FILE__, __LINE__);
}

// Both types start at their MAX values, which index no row, so a description used before it is
// filled stops in ulnTypeRow rather than passing for type 0, ULN_MTYPE_NULL.
void ulnMetaInitialize(ulnMeta *aMeta)
{
    *aMeta = ulnMeta{.mCType = ULN_CTYPE_MAX, .mMType = ULN_MTYPE_MAX, .mLanguage = 0, .mLength = 0,
                     .mOctetLength = 0, .mNullable = 2, .mUpdatable = 2, .mVerboseType = 0,
                     .mConciseType = 0, .mDatetimeIntCode = 0, .mDatetimeIntPrecision = 0,
                     .mPrecision = 0, .mScale = 0, .mFixedPrecScale = 0};
}

ulnMTYPE ulnTypeMap_MTD_MTYPE(int32_t aMtdType)
{
    // The LOB ids of column descriptions; 31 and 41 fall to the first (non-locator) rows.
    if (aMtdType == 30) {
        return ULN_MTYPE_BLOB;
    }
    if (aMtdType == 40) {
        return ULN_MTYPE_CLOB;
    }
    // A linear scan in row order, reached by ids other than 30 and 40, which are settled above
    // whatever the rows hold.
    for (ulnMTYPE sType = 0; sType < ULN_MTYPE_MAX; sType++) {
        if (ulnTypeTableMTYPEs[sType].mMtdTypeId == aMtdType) {
            return sType;
        }
    }
    fprintf(stderr, "ulnTypeMap_MTD_MTYPE : unhandled mtd type. mtd type id = %d\n", aMtdType);
    fflush(stderr);
    // Callers must test for this value, since handing it to ulnTypeRow ends the process.
    return ULN_MTYPE_MAX;
}

int32_t ulnTypeMap_MTYPE_MTD(ulnMTYPE aMTYPE)
{
    return ulnTypeRow(aMTYPE)->mMtdTypeId;
}

// Signed codes come back as unsigned 16-bit values: -5 reads as 65531 until the caller casts it to
// int16_t.
uint16_t ulnTypeMap_MTYPE_SQL(ulnMTYPE aMTYPE)
{
    return ulnTypeRow(aMTYPE)->mSQLType;
}

// Several codes share one MTYPE, so the original code cannot be recovered from the result: 2 and 3
// both give NUMERIC, and -6 widens to SMALLINT because there is no smaller integer MTYPE.
ulnMTYPE ulnTypeMap_SQL_MTYPE(int16_t aSQLType)
{
    if (aSQLType >= 101 && aSQLType <= 113) {
        return ULN_MTYPE_INTERVAL;
    }
    switch (aSQLType) {
    case 1: return ULN_MTYPE_CHAR;
    case 12: return ULN_MTYPE_VARCHAR;
    case 2: case 3: return ULN_MTYPE_NUMERIC;
    case -7: return ULN_MTYPE_BIT;
    case 5: case -6: return ULN_MTYPE_SMALLINT;
    case 4: return ULN_MTYPE_INTEGER;
    case -5: return ULN_MTYPE_BIGINT;
    case 7: return ULN_MTYPE_REAL;
    case 6: return ULN_MTYPE_FLOAT;
    case 8: return ULN_MTYPE_DOUBLE;
    case -2: case -3: return ULN_MTYPE_BINARY;
    case -100: return ULN_MTYPE_VARBIT;
    case 20002: return ULN_MTYPE_NIBBLE;
    case 20001: return ULN_MTYPE_BYTE;
    case 20003: return ULN_MTYPE_VARBYTE;
    // 9 is also what ulnTypeGetOdbcVerboseType makes of 91 to 93, so a date reduced to its verbose
    // type comes back from here as TIMESTAMP, not DATE.
    case 9: case 11: case 93: return ULN_MTYPE_TIMESTAMP;
    case 91: return ULN_MTYPE_DATE;
    case 92: return ULN_MTYPE_TIME;
    case 10: return ULN_MTYPE_INTERVAL;
    // The long codes -4 and -1 join the LOB codes, so what ulnTypeMap_LOB_SQLTYPE substitutes for
    // 30 and 40 still maps to the same MTYPE.
    case 30: case 31: case -4: return ULN_MTYPE_BLOB;
    case 40: case 41: case -1: return ULN_MTYPE_CLOB;
    case -8: return ULN_MTYPE_NCHAR;
    case -9: return ULN_MTYPE_NVARCHAR;
    default: return ULN_MTYPE_MAX;
    }
}

// SQL_C code of each application type; 0 for NULL.
static const int16_t gUlnTypeSQLCOfCTYPE[ULN_CTYPE_MAX] = {
    [ULN_CTYPE_NULL] = 0, [ULN_CTYPE_DEFAULT] = 99, [ULN_CTYPE_CHAR] = 1, [ULN_CTYPE_NUMERIC] = 2,
    [ULN_CTYPE_BIT] = -7, [ULN_CTYPE_STINYINT] = -26, [ULN_CTYPE_UTINYINT] = -28,
    [ULN_CTYPE_SSHORT] = -15, [ULN_CTYPE_USHORT] = -17, [ULN_CTYPE_SLONG] = -16,
    [ULN_CTYPE_ULONG] = -18, [ULN_CTYPE_SBIGINT] = -25, [ULN_CTYPE_UBIGINT] = -27,
    [ULN_CTYPE_FLOAT] = 7, [ULN_CTYPE_DOUBLE] = 8, [ULN_CTYPE_BINARY] = -2, [ULN_CTYPE_DATE] = 93,
    [ULN_CTYPE_TIME] = 93, [ULN_CTYPE_TIMESTAMP] = 93, [ULN_CTYPE_INTERVAL] = 10,
    [ULN_CTYPE_BLOB_LOCATOR] = 31, [ULN_CTYPE_CLOB_LOCATOR] = 41, [ULN_CTYPE_FILE] = 15,
    [ULN_CTYPE_WCHAR] = -8,
};

// Not an inverse of ulnTypeMap_SQLC_CTYPE: DATE and TIME both give 93, which maps back to
// TIMESTAMP. A result of 0 means either ULN_CTYPE_NULL or a type out of range.
int16_t ulnTypeMap_CTYPE_SQLC(ulnCTYPE aCTYPE)
{
    return aCTYPE < ULN_CTYPE_MAX ? gUlnTypeSQLCOfCTYPE[aCTYPE] : 0;
}

// The integer codes 4, 5 and -6 carry no sign of their own and are taken as signed. Code 0 is
// unknown here and gives ULN_CTYPE_MAX.
ulnCTYPE ulnTypeMap_SQLC_CTYPE(int16_t aSQLCType)
{
    if (aSQLCType >= 101 && aSQLCType <= 113) {
        return ULN_CTYPE_INTERVAL;
    }
    switch (aSQLCType) {
    case -28: return ULN_CTYPE_UTINYINT;
    case -27: return ULN_CTYPE_UBIGINT;
    case -26: case -6: return ULN_CTYPE_STINYINT;
    case -25: return ULN_CTYPE_SBIGINT;
    case -18: return ULN_CTYPE_ULONG;
    case -17: return ULN_CTYPE_USHORT;
    case -16: case 4: return ULN_CTYPE_SLONG;
    case -15: case 5: return ULN_CTYPE_SSHORT;
    case -8: return ULN_CTYPE_WCHAR;
    case -7: return ULN_CTYPE_BIT;
    case -2: return ULN_CTYPE_BINARY;
    case 1: return ULN_CTYPE_CHAR;
    case 2: return ULN_CTYPE_NUMERIC;
    case 7: return ULN_CTYPE_FLOAT;
    case 8: return ULN_CTYPE_DOUBLE;
    case 15: return ULN_CTYPE_FILE;
    case 31: return ULN_CTYPE_BLOB_LOCATOR;
    case 41: return ULN_CTYPE_CLOB_LOCATOR;
    case 91: return ULN_CTYPE_DATE;
    case 92: return ULN_CTYPE_TIME;
    case 93: return ULN_CTYPE_TIMESTAMP;
    case 99: return ULN_CTYPE_DEFAULT;
    default: return ULN_CTYPE_MAX;
    }
}

int16_t ulnTypeMap_LOB_SQLTYPE(int16_t aSQLType, uint8_t aLongDataCompat)
{
    // Only the value 1 switches the mapping on, and even then the locator codes 31 and 41 pass
    // unchanged.
    if (aLongDataCompat == 1) {
        if (aSQLType == 30) {
            return -4;
        }
        if (aSQLType == 40) {
            return -1;
        }
    }
    return aSQLType;
}

// Folds the concise codes into their family: 93 gives 9, 102 gives 10, and other codes such as 12
// are their own verbose type.
int16_t ulnTypeGetOdbcVerboseType(int16_t aSQLType)
{
    if (aSQLType >= 91 && aSQLType <= 93) {
        return 9;
    }
    if (aSQLType >= 101 && aSQLType <= 113) {
        return 10;
    }
    return aSQLType;
}

// Gives the position within the family: 91 becomes 1, 93 becomes 3 and 113 becomes 13. Since 91
// and 101 both give 1, the result identifies a type only together with the verbose type; 0 means
// neither family.
int16_t ulnTypeGetOdbcDatetimeIntCode(int16_t aSQLType)
{
    if (aSQLType >= 91 && aSQLType <= 93) {
        return static_cast<int16_t>(aSQLType - 90);
    }
    if (aSQLType >= 101 && aSQLType <= 113) {
        return static_cast<int16_t>(aSQLType - 100);
    }
    return 0;
}

// The ranges must stay equal to those in the two functions above, so that a concise type is one
// with a nonzero datetime code.
bool ulnTypeIsOdbcConciseType(int16_t aSQLType)
{
    return (aSQLType >= 91 && aSQLType <= 93) || (aSQLType >= 101 && aSQLType <= 113);
}

// Takes a CTYPE; the numberings overlap, so passing an MTYPE gives a wrong answer unnoticed: 2 is
// ULN_CTYPE_CHAR but also ULN_MTYPE_VARCHAR. ULN_CTYPE_WCHAR counts as not variable here.
bool ulnTypeIsVariableLength(ulnCTYPE aCTYPE)
{
    return aCTYPE == ULN_CTYPE_CHAR || aCTYPE == ULN_CTYPE_BINARY;
}

// The row holds either a fixed size or a rule code naming the field of aMeta to read. A stored 10
// is returned as 10, while ULN_TYPE_RULE_PRECISION returns the column's own precision.
int32_t ulnTypeGetColumnSizeOfType(ulnMTYPE aMTYPE, const ulnMeta *aMeta)
{
    switch (uint32_t sRule = ulnTypeRow(aMTYPE)->mColumnSizeRule) {
    case ULN_TYPE_RULE_NO_TOTAL: return ULN_TYPE_NO_TOTAL;
    case ULN_TYPE_RULE_LENGTH: return static_cast<int32_t>(aMeta->mLength);
    case ULN_TYPE_RULE_PRECISION: return aMeta->mPrecision;
    case ULN_TYPE_RULE_SCALE: return aMeta->mScale;
    default: return static_cast<int32_t>(sRule);
    }
}

int32_t ulnTypeGetDecimalDigitsOfType(ulnMTYPE aMTYPE, const ulnMeta *aMeta)
{
    switch (uint16_t sRule = ulnTypeRow(aMTYPE)->mDecimalDigitsRule) {
    case ULN_TYPE_RULE_NO_TOTAL: return ULN_TYPE_NO_TOTAL;
    // Keeps the low 16 bits only: a length of 70000 comes back as 4464.
    case ULN_TYPE_RULE_LENGTH: return static_cast<int32_t>(aMeta->mLength & 0xFFFF);
    case ULN_TYPE_RULE_PRECISION: return static_cast<uint16_t>(aMeta->mPrecision);
    case ULN_TYPE_RULE_SCALE: return static_cast<uint16_t>(aMeta->mScale);
    default: return sRule;
    }
}

uint16_t ulnTypeGetInfoSearchable(ulnMTYPE aMTYPE)
{
    return ulnTypeRow(aMTYPE)->mSearchable;
}

const char *ulnTypeGetInfoLiteralPrefix(ulnMTYPE aMTYPE)
{
    return ulnTypeRow(aMTYPE)->mLiteralPrefix;
}

const char *ulnTypeGetInfoLiteralSuffix(ulnMTYPE aMTYPE)
{
    return ulnTypeRow(aMTYPE)->mLiteralSuffix;
}

const char *ulnTypeGetInfoName(ulnMTYPE aMTYPE)
{
    return ulnTypeRow(aMTYPE)->mTypeName;
}

uint16_t ulnTypeGetDefault_SQL_C_TYPE(ulnMTYPE aMTYPE)
{
    // Unchecked by contract; an out-of-range type still must not read past the table.
    return aMTYPE < ULN_MTYPE_MAX ? ulnTypeTableMTYPEs[aMTYPE].mDefaultSQLC : 0;
}

int32_t ulnTypeGetDisplaySize(ulnMTYPE aMTYPE, const ulnMeta *aMeta)
{
    switch (aMTYPE) {
    case ULN_MTYPE_NULL: return 0;
    case ULN_MTYPE_CHAR: case ULN_MTYPE_VARCHAR: case ULN_MTYPE_VARBIT: case ULN_MTYPE_NIBBLE:
        return static_cast<int32_t>(aMeta->mLength);
    case ULN_MTYPE_NUMBER: case ULN_MTYPE_NUMERIC: return 169;
    case ULN_MTYPE_BIT: return 1;
    // The integer widths count the sign: -32768 takes 6 characters, -2147483648 takes 11, and the
    // smallest BIGINT takes 20.
    case ULN_MTYPE_SMALLINT: return 6;
    case ULN_MTYPE_INTEGER: return 11;
    case ULN_MTYPE_BIGINT: return 20;
    case ULN_MTYPE_REAL: return 14;
    case ULN_MTYPE_FLOAT: return 123;
    case ULN_MTYPE_DOUBLE: return 24;
    case ULN_MTYPE_BINARY: case ULN_MTYPE_BYTE: case ULN_MTYPE_VARBYTE:
        // Two hexadecimal digits for each byte, so 10 bytes need 20 characters.
        return static_cast<int32_t>(aMeta->mLength * 2);
    case ULN_MTYPE_TIMESTAMP: case ULN_MTYPE_DATE: case ULN_MTYPE_TIME: return 30;
    case ULN_MTYPE_INTERVAL: return 40;
    case ULN_MTYPE_NCHAR: case ULN_MTYPE_NVARCHAR: return static_cast<int32_t>(aMeta->mOctetLength);
    // LOBs, locators and GEOMETRY end here, as does an out-of-range type, which does not stop the
    // process in this function.
    default: return ULN_TYPE_NO_TOTAL;
    }
}

// Accepts exactly the types for which ulnTypeIsFixedMType returns 1; another one, such as CHAR,
// ends the process. A type added to one list has to be added to the other.
uint32_t ulnTypeGetSizeOfFixedType(ulnMTYPE aMTYPE)
{
    switch (aMTYPE) {
    case ULN_MTYPE_NULL: return 8;
    case ULN_MTYPE_NUMBER: case ULN_MTYPE_NUMERIC: case ULN_MTYPE_FLOAT: return 22;
    case ULN_MTYPE_SMALLINT: return 2;
    case ULN_MTYPE_INTEGER: case ULN_MTYPE_REAL: return 4;
    case ULN_MTYPE_BIGINT: case ULN_MTYPE_DOUBLE: return 8;
    case ULN_MTYPE_TIMESTAMP: case ULN_MTYPE_DATE: case ULN_MTYPE_TIME: return 8;
    case ULN_MTYPE_INTERVAL: return 16;
    case ULN_MTYPE_BLOB_LOCATOR: case ULN_MTYPE_CLOB_LOCATOR: return 8;
    default: ulnTypeUncovered();
    }
}

// The two lists together name all 28 MTYPEs, so only a value of ULN_MTYPE_MAX or more reaches the
// default.
uint32_t ulnTypeIsFixedMType(ulnMTYPE aMTYPE)
{
    switch (aMTYPE) {
    case ULN_MTYPE_NULL: case ULN_MTYPE_NUMBER: case ULN_MTYPE_NUMERIC: case ULN_MTYPE_SMALLINT:
    case ULN_MTYPE_INTEGER: case ULN_MTYPE_BIGINT: case ULN_MTYPE_REAL: case ULN_MTYPE_FLOAT:
    case ULN_MTYPE_DOUBLE: case ULN_MTYPE_TIMESTAMP: case ULN_MTYPE_DATE: case ULN_MTYPE_TIME:
    case ULN_MTYPE_INTERVAL: case ULN_MTYPE_BLOB_LOCATOR: case ULN_MTYPE_CLOB_LOCATOR:
        return 1;
    case ULN_MTYPE_CHAR: case ULN_MTYPE_VARCHAR: case ULN_MTYPE_BIT: case ULN_MTYPE_BINARY:
    case ULN_MTYPE_VARBIT: case ULN_MTYPE_NIBBLE: case ULN_MTYPE_BYTE: case ULN_MTYPE_VARBYTE:
    case ULN_MTYPE_BLOB: case ULN_MTYPE_CLOB: case ULN_MTYPE_GEOMETRY: case ULN_MTYPE_NCHAR:
    case ULN_MTYPE_NVARCHAR:
        return 0;
    default: ulnTypeUncovered();
    }
}

// The type is taken from aMeta, and its length must be filled in for the variable types. NULL and
// GEOMETRY have no case and end the process.
uint32_t ulnTypeGetMaxMtSize(const ulnDbc *aDbc, const ulnMeta *aMeta)
{
    switch (aMeta->mMType) {
    case ULN_MTYPE_CHAR: case ULN_MTYPE_VARCHAR:
        // Text converted to the database's character set may need several bytes a character.
        if (aDbc != nullptr && aDbc->mDatabaseLangModule != nullptr &&
            aDbc->mDatabaseLangModule != aDbc->mClientLangModule) {
            // With a length of 10 and a database character set of up to 3 bytes a character this
            // gives 32; without a conversion the same column needs 12.
            return aMeta->mLength * aDbc->mDatabaseLangModule->maxPrecision(1) + 2;
        }
        return aMeta->mLength + 2;
    case ULN_MTYPE_NUMBER: case ULN_MTYPE_NUMERIC: case ULN_MTYPE_FLOAT: return 21;
    // Bits are rounded up to whole bytes before the 4 extra bytes: 9 bits take 2 bytes, 6 in all.
    case ULN_MTYPE_BIT: case ULN_MTYPE_VARBIT: return (aMeta->mLength + 7) / 8 + 4;
    case ULN_MTYPE_SMALLINT: return 2;
    case ULN_MTYPE_INTEGER: case ULN_MTYPE_REAL: return 4;
    case ULN_MTYPE_BIGINT: case ULN_MTYPE_DOUBLE: return 8;
    case ULN_MTYPE_BINARY: return aMeta->mLength + 8;
    // Two nibbles share a byte and an odd one takes its own: 5 nibbles take 3 bytes, plus 1.
    case ULN_MTYPE_NIBBLE: return (aMeta->mLength + 1) / 2 + 1;
    case ULN_MTYPE_BYTE: case ULN_MTYPE_VARBYTE: return aMeta->mLength + 2;
    case ULN_MTYPE_TIMESTAMP: case ULN_MTYPE_DATE: case ULN_MTYPE_TIME: return 8;
    case ULN_MTYPE_INTERVAL: return 16;
    case ULN_MTYPE_BLOB: case ULN_MTYPE_CLOB: case ULN_MTYPE_BLOB_LOCATOR: case ULN_MTYPE_CLOB_LOCATOR:
        return 8;
    // Allows 3 bytes a character whatever the connection's character sets are: a length of 10
    // gives 32.
    case ULN_MTYPE_NCHAR: case ULN_MTYPE_NVARCHAR: return 3 * aMeta->mLength + 2;
    default: ulnTypeUncovered();
    }
}

void ulnTypeConvertSLongToBIGINT(int64_t aValue, int64_t *aResult)
{
    *aResult = aValue;
}

void ulnTypeConvertULongToUBIGINT(uint64_t aValue, uint64_t *aResult)
{
    *aResult = aValue;
}

// Both sides are 64 bits wide, so no value is cut and no range check is needed.
int64_t ulnTypeConvertBIGINTtoSLong(int64_t aValue)
{
    return aValue;
}

uint64_t ulnTypeConvertUBIGINTtoULong(uint64_t aValue)
{
    return aValue;
}
