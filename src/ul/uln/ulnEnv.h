// The environment handle, root of the handle tree.
//
// An environment holds one driver start (ulnStart.h) from creation to destruction, its
// connections in allocation order, the ODBC version and output-NTS setting, and the
// client properties read once at initialisation. Its own mutex (made at creation,
// destroyed by SQLFreeHandle) guards every call on it; the connection list changes only
// under it. The record's memory is the first allocation of the environment's own memory
// object, on the environment's own chunk pool.
#pragma once

#include "ul/uln/ulnObject.h"
#include "ul/uln/ulnProperties.h"

struct ulnDbc;

typedef struct ulnEnv {
    ulnObject     mObj;
    uint32_t      mObjCount;        // connections of the environment (in the parent-pointer slot)
    vqlListNode   mChildDbcList;    // the connections in allocation order
    uint64_t      mReserved;
    uint32_t      mOdbcVersion;     // 2 until SQL_ATTR_ODBC_VERSION sets 2 or 3
    uint32_t      mReserved2;
    uint32_t      mReserved3;
    uint32_t      mOutputNts;       // SQL_ATTR_OUTPUT_NTS, always 1
    uint64_t      mUlnVersion;
    ulnProperties mProperties;
} ulnEnv;

// Environment attributes.
#define ULN_ENV_ATTR_ODBC_VERSION       200
#define ULN_ENV_ATTR_CONNECTION_POOLING 201
#define ULN_ENV_ATTR_CP_MATCH           202
#define ULN_ENV_ATTR_OUTPUT_NTS         10001

// The environment's memory.
#define ULN_ENV_CHUNK_SIZE    4096
#define ULN_ENV_MAX_SP        20
#define ULN_ENV_INIT_CHUNKS   2

// 0, or -1 (the driver start failed, or memory ran out); a failure leaves nothing behind.
int32_t  ulnEnvCreate(ulnEnv **aEnv);
int32_t  ulnEnvInitialize(ulnEnv *aEnv);
// Releases the properties, diagnostics, memory and pool and one driver start; the mutex
// is the caller's to release and destroy before.
int32_t  ulnEnvDestroy(ulnEnv *aEnv);
int32_t  ulnEnvAddDbc(ulnEnv *aEnv, struct ulnDbc *aDbc);
int32_t  ulnEnvRemoveDbc(ulnEnv *aEnv, struct ulnDbc *aDbc);
uint32_t ulnEnvGetDbcCount(ulnEnv *aEnv);
uint32_t ulnEnvGetOdbcVersion(ulnEnv *aEnv);
int32_t  ulnEnvSetOdbcVersion(ulnEnv *aEnv, uint32_t aVersion);
int32_t  ulnEnvGetOutputNts(ulnEnv *aEnv, int32_t *aValue);
int32_t  ulnEnvSetOutputNts(ulnEnv *aEnv, int32_t aValue);
uint64_t ulnEnvGetUlnVersion(ulnEnv *aEnv);
int32_t  ulnEnvSetUlnVersion(ulnEnv *aEnv, uint64_t aVersion);

struct ulnFnContext;

// Core functions of SQLSetEnvAttr and SQLGetEnvAttr; each runs one call frame and returns
// the SQL return code. SQLSetEnvAttr's value is the integer passed in the pointer
// argument. SQLGetEnvAttr needs both the value and the string-length pointer (HY009
// otherwise); it writes a 32-bit integer and never the string length.
int16_t ulnSetEnvAttr(ulnEnv *aEnv, int32_t aAttribute, void *aValue);
int16_t ulnGetEnvAttr(ulnEnv *aEnv, int32_t aAttribute, void *aValue, int32_t aBufferLength,
                      int32_t *aStringLength);
// 0 when both pointers are given, else HY009 on the call and -1.
int32_t ulnGetEnvAttrCheckArgs(struct ulnFnContext *aFnContext, void *aValue, int32_t *aStringLength);
