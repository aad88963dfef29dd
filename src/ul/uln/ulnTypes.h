// Type numbering of the driver and the maps between its four numberings.
//
// The driver names types four ways: the server's type ids on the wire, the ODBC SQL
// type codes, the ODBC application codes (SQL_C_...) and two internal numberings that
// index every binding and conversion table: ulnMTYPE (server types, 0-27, 28 = none or
// unsupported) and ulnCTYPE (application types, 0-23, 24 = unsupported).
//
// Who calls: binding, bind information, parameter data, column information, fetched
// values, describe functions, value builders and conversions.
//
// Invariants: everything here is a pure lookup over constant tables (ulnTypesTable.cpp)
// apart from ulnTypeGetMaxMtSize, which asks the connection's character-set modules for
// their widths. Nothing allocates, nothing locks. An MTYPE of 28 or more given to a
// lookup that checks it ends the process through vqeAssert: callers check types first,
// so such a stop marks a broken invariant.
#pragma once

#include "ul/uln/ulnMeta.h"

#include <cstdint>

struct ulnDbc;

typedef uint32_t ulnMTYPE;
typedef uint32_t ulnCTYPE;

// ULN_MTYPE_MAX (28), ULN_CTYPE_MAX (24), the locator MTYPEs and ULN_TYPE_MT_BASE are in ulnMeta.h.

#define ULN_MTYPE_NULL           0u
#define ULN_MTYPE_CHAR           1u
#define ULN_MTYPE_VARCHAR        2u
#define ULN_MTYPE_NUMBER         3u
#define ULN_MTYPE_NUMERIC        4u
#define ULN_MTYPE_BIT            5u
#define ULN_MTYPE_SMALLINT       6u
#define ULN_MTYPE_INTEGER        7u
#define ULN_MTYPE_BIGINT         8u
#define ULN_MTYPE_REAL           9u
#define ULN_MTYPE_FLOAT          10u
#define ULN_MTYPE_DOUBLE         11u
#define ULN_MTYPE_BINARY         12u
#define ULN_MTYPE_VARBIT         13u
#define ULN_MTYPE_NIBBLE         14u
#define ULN_MTYPE_BYTE           15u
#define ULN_MTYPE_VARBYTE        16u
#define ULN_MTYPE_TIMESTAMP      17u
#define ULN_MTYPE_DATE           18u
#define ULN_MTYPE_TIME           19u
#define ULN_MTYPE_INTERVAL       20u
#define ULN_MTYPE_BLOB           21u
#define ULN_MTYPE_CLOB           22u
#define ULN_MTYPE_GEOMETRY       25u
#define ULN_MTYPE_NCHAR          26u
#define ULN_MTYPE_NVARCHAR       27u

// A LOB column: its row holds a locator, and its value is read from the server.
inline bool ulnTypeIsLob(uint32_t aMTYPE) { return aMTYPE == ULN_MTYPE_BLOB || aMTYPE == ULN_MTYPE_CLOB; }

#define ULN_CTYPE_NULL           0u
#define ULN_CTYPE_DEFAULT        1u
#define ULN_CTYPE_CHAR           2u
#define ULN_CTYPE_NUMERIC        3u
#define ULN_CTYPE_BIT            4u
#define ULN_CTYPE_STINYINT       5u
#define ULN_CTYPE_UTINYINT       6u
#define ULN_CTYPE_SSHORT         7u
#define ULN_CTYPE_USHORT         8u
#define ULN_CTYPE_SLONG          9u
#define ULN_CTYPE_ULONG          10u
#define ULN_CTYPE_SBIGINT        11u
#define ULN_CTYPE_UBIGINT        12u
#define ULN_CTYPE_FLOAT          13u
#define ULN_CTYPE_DOUBLE         14u
#define ULN_CTYPE_BINARY         15u
#define ULN_CTYPE_DATE           16u
#define ULN_CTYPE_TIME           17u
#define ULN_CTYPE_TIMESTAMP      18u
#define ULN_CTYPE_INTERVAL       19u
#define ULN_CTYPE_BLOB_LOCATOR   20u
#define ULN_CTYPE_CLOB_LOCATOR   21u
#define ULN_CTYPE_FILE           22u
#define ULN_CTYPE_WCHAR          23u

// Size rules of the type table: a value below ULN_TYPE_RULE_NO_TOTAL is the value itself.
#define ULN_TYPE_RULE_NO_TOTAL  0xFFFBu  // SQL_NO_TOTAL (-4)
#define ULN_TYPE_RULE_LENGTH    0xFFFCu  // the description's mLength
#define ULN_TYPE_RULE_PRECISION 0xFFFDu  // the description's mPrecision
#define ULN_TYPE_RULE_SCALE     0xFFFEu  // the description's mScale

#define ULN_TYPE_NO_TOTAL (-4)

// One row per ulnMTYPE, in MTYPE order.
typedef struct ulnTypeInfo {
    uint32_t    mMTYPE;
    int32_t     mMtdTypeId;        // the server's type id
    uint16_t    mSQLType;          // read as a signed code
    uint16_t    mDefaultSQLC;      // read as a signed code
    uint32_t    mColumnSizeRule;
    uint16_t    mDecimalDigitsRule;
    uint16_t    mSearchable;       // 0 none, 2 all except LIKE, 3 searchable
    const char *mLiteralPrefix;
    const char *mLiteralSuffix;
    const char *mTypeName;
} ulnTypeInfo;

extern const ulnTypeInfo ulnTypeTableMTYPEs[ULN_MTYPE_MAX];


// Server type id -> MTYPE; the first row wins. An unknown id is reported on standard
// error and gives ULN_MTYPE_MAX; the caller raises the diagnostic.
ulnMTYPE ulnTypeMap_MTD_MTYPE(int32_t aMtdType);
int32_t  ulnTypeMap_MTYPE_MTD(ulnMTYPE aMTYPE);
uint16_t ulnTypeMap_MTYPE_SQL(ulnMTYPE aMTYPE);
ulnMTYPE ulnTypeMap_SQL_MTYPE(int16_t aSQLType);
int16_t  ulnTypeMap_CTYPE_SQLC(ulnCTYPE aCTYPE);
ulnCTYPE ulnTypeMap_SQLC_CTYPE(int16_t aSQLCType);
// Maps the LOB SQL types to the long types when aLongDataCompat is 1.
int16_t  ulnTypeMap_LOB_SQLTYPE(int16_t aSQLType, uint8_t aLongDataCompat);

int16_t  ulnTypeGetOdbcVerboseType(int16_t aSQLType);
int16_t  ulnTypeGetOdbcDatetimeIntCode(int16_t aSQLType);
bool     ulnTypeIsOdbcConciseType(int16_t aSQLType);
bool     ulnTypeIsVariableLength(ulnCTYPE aCTYPE);

int32_t  ulnTypeGetColumnSizeOfType(ulnMTYPE aMTYPE, const ulnMeta *aMeta);
// The described values come back as their low 16 bits, zero-extended; no total gives -4.
int32_t  ulnTypeGetDecimalDigitsOfType(ulnMTYPE aMTYPE, const ulnMeta *aMeta);
uint16_t ulnTypeGetInfoSearchable(ulnMTYPE aMTYPE);
const char *ulnTypeGetInfoLiteralPrefix(ulnMTYPE aMTYPE);
const char *ulnTypeGetInfoLiteralSuffix(ulnMTYPE aMTYPE);
const char *ulnTypeGetInfoName(ulnMTYPE aMTYPE);
uint16_t ulnTypeGetDefault_SQL_C_TYPE(ulnMTYPE aMTYPE);
int32_t  ulnTypeGetDisplaySize(ulnMTYPE aMTYPE, const ulnMeta *aMeta);
uint32_t ulnTypeGetSizeOfFixedType(ulnMTYPE aMTYPE);
uint32_t ulnTypeIsFixedMType(ulnMTYPE aMTYPE);
// Largest wire size of a value of aMeta->mMType; aDbc may be null.
uint32_t ulnTypeGetMaxMtSize(const ulnDbc *aDbc, const ulnMeta *aMeta);

// Length values of the interface are 32 bits here, so these are plain copies.
void     ulnTypeConvertSLongToBIGINT(int64_t aValue, int64_t *aResult);
void     ulnTypeConvertULongToUBIGINT(uint64_t aValue, uint64_t *aResult);
int64_t  ulnTypeConvertBIGINTtoSLong(int64_t aValue);
uint64_t ulnTypeConvertUBIGINTtoULong(uint64_t aValue);
