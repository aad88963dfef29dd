// Bind information of parameters: what the server is told about each parameter.
//
// Every APD record keeps one ulnBindInfo: the server type its value travels in, precision,
// scale, language, direction, number of type arguments and the value builder. It is
// derived from the pair (APD application type, IPD server type) through ulnBindInfoMap;
// ulnBindInfoBuild4Param refreshes it and says whether anything changed, so that the
// parameter descriptions go to the server only after a change.
//
// Who calls: binding (supported pairs), the parameter-information pass before an execute,
// the parameter-description writer (getters, ulnBindInfoCmParamInOutType).
//
// Invariants: the maps are constant (ulnBindInfoTable.cpp); nothing allocates or locks.
// Builder, precision and scale ids in the map are bounded; a broken bound ends the
// process through vqeAssert.
#pragma once

#include "ul/uln/ulnTypes.h"

#include <cstdint>

struct ulnDbc;
struct ulnFnContext;
struct ulnDescRec;
struct ulnCharSet;

// Turns one application value into its server encoding in the statement's work chunk;
// 0 or -1. (call context, APD record, IPD record, value or null, length or indicator,
// 0-based row, flag byte, conversion scratch record)
typedef int32_t (*ulnParamDataInBuildAnyFunc)(ulnFnContext *aFnContext, ulnDescRec *aDescRecApd,
                                              ulnDescRec *aDescRecIpd, void *aUserDataPtr,
                                              int32_t aUserOctetLength, uint32_t aRowNumber,
                                              uint8_t *aConversionBuffer, ulnCharSet *aCharSet);

// Builder ids: block 3 of ulnBindInfoMap indexes gUlnParamDataInBuildAnyFuncArray.
enum : uint32_t {
    ULN_PARAM_BUILD_OLD = 0,
    ULN_PARAM_BUILD_CHAR_CHAR = 1,
    ULN_PARAM_BUILD_CHAR_SMALLINT = 2,
    ULN_PARAM_BUILD_CHAR_INTEGER = 3,
    ULN_PARAM_BUILD_CHAR_BIGINT = 4,
    ULN_PARAM_BUILD_CHAR_NUMERIC = 5,
    ULN_PARAM_BUILD_CHAR_BIT = 6,
    ULN_PARAM_BUILD_CHAR_REAL = 7,
    ULN_PARAM_BUILD_CHAR_FLOAT = 8,
    ULN_PARAM_BUILD_CHAR_DOUBLE = 9,
    ULN_PARAM_BUILD_CHAR_BINARY = 10,
    ULN_PARAM_BUILD_CHAR_NIBBLE = 11,
    ULN_PARAM_BUILD_CHAR_BYTE = 12,
    ULN_PARAM_BUILD_CHAR_TIMESTAMP = 13,
    ULN_PARAM_BUILD_CHAR_INTERVAL = 14,
    ULN_PARAM_BUILD_CHAR_NCHAR = 15,
    ULN_PARAM_BUILD_NUMERIC_NUMERIC = 16,
    ULN_PARAM_BUILD_BIT_CHAR = 17,
    ULN_PARAM_BUILD_BIT_NCHAR = 18,
    ULN_PARAM_BUILD_BIT_NUMERIC = 19,
    ULN_PARAM_BUILD_BIT_BIT = 20,
    ULN_PARAM_BUILD_BIT_SMALLINT = 21,
    ULN_PARAM_BUILD_BIT_INTEGER = 22,
    ULN_PARAM_BUILD_BIT_BIGINT = 23,
    ULN_PARAM_BUILD_BIT_REAL = 24,
    ULN_PARAM_BUILD_BIT_DOUBLE = 25,
    ULN_PARAM_BUILD_TO_SMALLINT = 26,
    ULN_PARAM_BUILD_TO_INTEGER = 27,
    ULN_PARAM_BUILD_TO_BIGINT = 28,
    ULN_PARAM_BUILD_FLOAT_REAL = 29,
    ULN_PARAM_BUILD_DOUBLE_DOUBLE = 30,
    ULN_PARAM_BUILD_BINARY_CHAR = 31,
    ULN_PARAM_BUILD_BINARY_NCHAR = 32,
    ULN_PARAM_BUILD_BINARY_BINARY = 33,
    ULN_PARAM_BUILD_BINARY_NUMERIC = 34,
    ULN_PARAM_BUILD_BINARY_BIT = 35,
    ULN_PARAM_BUILD_BINARY_NIBBLE = 36,
    ULN_PARAM_BUILD_BINARY_BYTE = 37,
    ULN_PARAM_BUILD_BINARY_SMALLINT = 38,
    ULN_PARAM_BUILD_BINARY_INTEGER = 39,
    ULN_PARAM_BUILD_BINARY_BIGINT = 40,
    ULN_PARAM_BUILD_BINARY_DOUBLE = 41,
    ULN_PARAM_BUILD_BINARY_REAL = 42,
    ULN_PARAM_BUILD_BINARY_INTERVAL = 43,
    ULN_PARAM_BUILD_BINARY_TIMESTAMP = 44,
    ULN_PARAM_BUILD_BINARY_DATE = 45,
    ULN_PARAM_BUILD_DATE_DATE = 46,
    ULN_PARAM_BUILD_TIME_TIME = 47,
    ULN_PARAM_BUILD_TIMESTAMP_DATE = 48,
    ULN_PARAM_BUILD_TIMESTAMP_TIME = 49,
    ULN_PARAM_BUILD_TIMESTAMP_TIMESTAMP = 50,
    ULN_BIND_PARAMDATA_IN_FUNC_MAX = 51
};

extern const ulnParamDataInBuildAnyFunc gUlnParamDataInBuildAnyFuncArray[ULN_BIND_PARAMDATA_IN_FUNC_MAX];

// Directions of the driver's parameters.
#define ULN_PARAM_INOUT_TYPE_INIT   0
#define ULN_PARAM_INOUT_TYPE_INPUT  1
#define ULN_PARAM_INOUT_TYPE_OUTPUT 2
#define ULN_PARAM_INOUT_TYPE_IN_OUT 3
#define ULN_PARAM_INOUT_TYPE_MAX    4  // never set

typedef struct ulnBindInfo {
    uint32_t                   mMTYPE;      // ulnMTYPE sent
    uint32_t                   mPrecision;
    int32_t                    mScale;
    uint32_t                   mLanguage;
    uint32_t                   mInOutType;
    uint8_t                    mArguments;  // 0, 1 or 2 type arguments
    ulnParamDataInBuildAnyFunc mParamDataInBuildAnyFunc;
} ulnBindInfo;

void     ulnBindInfoInitialize(ulnBindInfo *aBindInfo);
void     ulnBindInfoSetType(ulnBindInfo *aBindInfo, ulnMTYPE aType);
ulnMTYPE ulnBindInfoGetType(const ulnBindInfo *aBindInfo);
void     ulnBindInfoSetPrecision(ulnBindInfo *aBindInfo, uint32_t aPrecision);
uint32_t ulnBindInfoGetPrecision(const ulnBindInfo *aBindInfo);
void     ulnBindInfoSetScale(ulnBindInfo *aBindInfo, int32_t aScale);
int32_t  ulnBindInfoGetScale(const ulnBindInfo *aBindInfo);
void     ulnBindInfoSetLanguage(ulnBindInfo *aBindInfo, uint32_t aLanguage);
uint32_t ulnBindInfoGetLanguage(const ulnBindInfo *aBindInfo);
void     ulnBindInfoSetInOutType(ulnBindInfo *aBindInfo, uint32_t aInOutType);
uint32_t ulnBindInfoGetInOutType(const ulnBindInfo *aBindInfo);
void     ulnBindInfoSetArguments(ulnBindInfo *aBindInfo, uint8_t aArguments);
uint8_t  ulnBindInfoGetArguments(const ulnBindInfo *aBindInfo);

// Blocks of ulnBindInfoMap: [application type][block][server type].
enum : uint32_t {
    ULN_BIND_INFO_BLOCK_MTYPE = 0,      // MTYPE sent; ULN_MTYPE_MAX = pair not supported
    ULN_BIND_INFO_BLOCK_PRECISION = 1,  // precision-function id
    ULN_BIND_INFO_BLOCK_SCALE = 2,      // scale-function id
    ULN_BIND_INFO_BLOCK_BUILDER = 3,    // builder id
    ULN_BIND_INFO_BLOCK_MAX = 4
};
extern const uint32_t ulnBindInfoMap[ULN_CTYPE_MAX][ULN_BIND_INFO_BLOCK_MAX][ULN_MTYPE_MAX];

// Precision and scale functions named by blocks 1 and 2: (APD description, IPD
// description, length-or-indicator value, value pointer or null).
typedef uint32_t (*ulnBindInfoPrecisionFunc)(const ulnMeta *aApdMeta, const ulnMeta *aIpdMeta,
                                             int32_t aUserOctetLength, const void *aUserDataPtr);
typedef int32_t (*ulnBindInfoScaleFunc)(const ulnMeta *aApdMeta, const ulnMeta *aIpdMeta);
#define ULN_PREC_FUNC_MAX  7
#define ULN_SCALE_FUNC_MAX 3
extern const ulnBindInfoPrecisionFunc ulnBindInfoPrecisionFuncArray[ULN_PREC_FUNC_MAX];
extern const ulnBindInfoScaleFunc     ulnBindInfoScaleFuncArray[ULN_SCALE_FUNC_MAX];

ulnBindInfoPrecisionFunc   ulnBindInfoGetPrecisionFunc(ulnCTYPE aCTYPE, ulnMTYPE aMTYPE);
ulnBindInfoScaleFunc       ulnBindInfoGetScaleFunc(ulnCTYPE aCTYPE, ulnMTYPE aMTYPE);
ulnParamDataInBuildAnyFunc ulnBindInfoGetParamDataInBuildAnyFunc(ulnCTYPE aCTYPE, ulnMTYPE aMTYPE);

// Block 0 of the pair; ULN_MTYPE_MAX when either index is out of the table.
ulnMTYPE ulnBindInfoGetMTYPEtoSet(ulnCTYPE aCTYPE, ulnMTYPE aMTYPE);
// Number of type arguments the server expects for a type: 0, 1 or 2.
uint8_t  ulnBindInfoGetArgumentsForMTYPE(ulnMTYPE aMTYPE);

// Size a value may reach after character-set conversion: (connection, size).
typedef uint32_t (*ulnBindConvSizeFunc)(const ulnDbc *aDbc, uint32_t aSize);
uint32_t ulnBindConvSize_NONE(const ulnDbc *aDbc, uint32_t aSize);
uint32_t ulnBindConvSize_DB_CHARACTER(const ulnDbc *aDbc, uint32_t aSize);
uint32_t ulnBindConvSize_NATIONAL_CHARACTER(const ulnDbc *aDbc, uint32_t aSize);
extern const ulnBindConvSizeFunc ulnBindConvSizeMap[ULN_CTYPE_MAX][ULN_MTYPE_MAX];

// Wire direction of ParamInfoSetList for an in/out type; a type never set goes as input.
uint8_t  ulnBindInfoCmParamInOutType(uint32_t aInOutType);
// In/out type of a wire direction received from the server.
uint32_t ulnBindInfoConvUlnParamInOutType(uint32_t aCmInOutType);

// Refreshes aBindInfo from the pair's descriptions; *aIsChanged says whether any value
// sent to the server changed. -1, with nothing touched, for an unsupported pair.
int32_t ulnBindInfoBuild4Param(const ulnMeta *aApdMeta, const ulnMeta *aIpdMeta, uint32_t aInOutType,
                               ulnBindInfo *aBindInfo, uint8_t *aIsChanged);
