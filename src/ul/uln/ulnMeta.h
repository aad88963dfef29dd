// Type description of a descriptor record (ulnMeta) and the type maps the descriptor
// calls read.
//
// Who calls: the descriptor module (every record embeds one), binding, column and
// parameter information and the describe calls. The maps are pure lookups over constant
// tables; the type module that owns them replaces the interim forms in ulnStubs.cpp.
#pragma once

#include <cstdint>

// Internal numberings: 28 is no server type, 24 no application type.
#define ULN_MTYPE_BLOB_LOCATOR 23
#define ULN_MTYPE_CLOB_LOCATOR 24
#define ULN_MTYPE_MAX          28
#define ULN_CTYPE_MAX          24
// A type given as this base plus an MTYPE is already in the server's format.
#define ULN_TYPE_MT_BASE 30000

typedef struct ulnMeta {
    uint32_t mCType;                // application type (ulnCTYPE) of application descriptors
    uint32_t mMType;                // server type (ulnMTYPE) of implementation descriptors
    uint32_t mLanguage;             // the server's character-set id; 0 when bound by the application
    uint32_t mLength;
    uint32_t mOctetLength;
    int16_t  mNullable;
    int16_t  mUpdatable;
    int16_t  mVerboseType;          // 9 datetime, 10 interval, else the concise type
    int16_t  mConciseType;          // SQL type, or the SQL_C code in application descriptors
    int16_t  mDatetimeIntCode;
    uint32_t mDatetimeIntPrecision;
    int16_t  mPrecision;
    int16_t  mScale;
    int16_t  mFixedPrecScale;
} ulnMeta;

void ulnMetaInitialize(ulnMeta *aMeta);

uint16_t ulnTypeMap_MTYPE_SQL(uint32_t aMTYPE);
uint32_t ulnTypeMap_SQL_MTYPE(int16_t aSQLType);
uint32_t ulnTypeMap_SQLC_CTYPE(int16_t aSQLCType);
// With long-data compatibility (1) the LOB SQL types read as the long types.
int16_t  ulnTypeMap_LOB_SQLTYPE(int16_t aSQLType, uint8_t aLongDataCompat);
