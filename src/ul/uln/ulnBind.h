// Binding of columns and parameters: type descriptions of bound records and the
// addressing of bound buffers.
//
// Who calls: the bind cores, descriptor field setters (IPD rebuilds), the column-
// information callbacks (IRD descriptions), and every path that reads or writes bound
// buffers (execute, fetch, SQLPutData).
//
// Invariants: lengths and indicators in application buffers are 32-bit values at 4-byte
// strides under column-wise binding; pointers stay pointer-wide. Nothing here allocates
// or locks; MTYPEs a builder does not cover end the process through vqeAssert.
#pragma once

#include "ul/uln/ulnBindInfo.h"
#include "ul/uln/ulnTypes.h"

#include <cstdint>

struct ulnDbc;
struct ulnDesc;
struct ulnDescRec;
struct ulnStmt;

// A record numbered aIndex for aDesc, reinitialised when the descriptor has one (taken
// out of its list) or created; the caller adds it with ulnDescAddDescRec.
int32_t ulnBindArrangeNewDescRec(struct ulnDesc *aDesc, uint16_t aIndex, struct ulnDescRec **aDescRec);
int32_t ulnMetaBuild4IpdByStmt(struct ulnStmt *aStmt, uint16_t aRecNumber, int16_t aFieldId, int32_t aValue);
int32_t ulnMetaAdjustIpdByStmt(struct ulnDbc *aDbc, struct ulnStmt *aStmt, uint16_t aRecNumber, uint32_t aColumnSize);
int32_t ulnBindAdjustStmtInfo(struct ulnStmt *aStmt);

// Indicator and length addresses of one bound value; either may be null, both may be equal.
typedef struct ulnIndLenPtrPair {
    int32_t *mIndicatorPtr;
    int32_t *mLengthPtr;
} ulnIndLenPtrPair;

// The application's length-or-indicator value of a bound value: SQL_NTS (-3) when
// nothing is bound for it, SQL_NULL_DATA (-1) from the indicator, else the length.
int32_t ulnBindGetUserIndLenValue(const ulnIndLenPtrPair *aPair);

// Address of row aRow's value: data pointer + bind offset + row × (bind type when
// row-wise, else the element size). A null pointer stays null.
void    *ulnBindCalcUserDataAddr(void *aDataPtr, const uint32_t *aBindOffsetPtr, uint32_t aBindType,
                                 uint32_t aOctetLength, uint32_t aRow);
// Address of row aRow's length or indicator: stride of the bind type when row-wise, else 4.
int32_t *ulnBindCalcUserIndLenAddr(int32_t *aIndLenPtr, const uint32_t *aBindOffsetPtr, uint32_t aBindType,
                                   uint32_t aRow);
// Both addresses of row aRow.
ulnIndLenPtrPair ulnBindCalcUserIndLenPair(const ulnIndLenPtrPair *aBound, const uint32_t *aBindOffsetPtr,
                                           uint32_t aBindType, uint32_t aRow);

// ODBC input/output type (1, 2, 4) -> the driver's in/out type (1, 3, 2); 4 (not set) otherwise.
uint32_t ulnBindMapInOutType(int16_t aInputOutputType);

// 1 when a value is sent in one piece, 0 when SQLPutData gathers pieces (over the APD
// application type and the IPD server type).
uint32_t ulnBindIsFixedLengthType(ulnCTYPE aApdCTYPE, ulnMTYPE aIpdMTYPE);

// Type description of an application record (ARD or APD).
void ulnMetaBuild4ArdApd(ulnMeta *aMeta, ulnCTYPE aCTYPE, int16_t aSQLCType, int32_t aBufferLength);
// Type description of a parameter's IPD record from its declared SQL type.
void ulnMetaBuild4IpdByMeta(ulnMeta *aMeta, ulnMTYPE aMTYPE, int16_t aSQLType, uint32_t aColumnSize,
                            int16_t aDecimalDigits);
// Defaults of an IPD description when the application gave column size 0.
void ulnMetaAdjustIpdByMeta(const ulnDbc *aDbc, ulnMeta *aMeta, uint32_t aColumnSize, ulnMTYPE aMTYPE);
// Type description of a result column from the server's description (flags: bit 0
// nullable, bit 1 updatable).
void ulnMetaBuild4Ird(const ulnDbc *aDbc, ulnMeta *aMeta, ulnMTYPE aMTYPE, uint32_t aPrecision, uint32_t aScale,
                      uint8_t aFlags);

struct ulnFnContext;

// Application type of a value held in server format by the shard client (value and
// parameter types of ULN_TYPE_MT_BASE + MTYPE); ULN_CTYPE_MAX for MTYPE 28 or more.
ulnCTYPE ulsdTypeMap_MTYPE_CTYPE(ulnMTYPE aMTYPE);

// The argument checks of SQLBindCol before any record changes: IPCDA LOB types, column 0
// only for bookmarks, a supported target type, a positive length for text and binary.
// 0, or -1 after posting the diagnostic on the context.
int32_t ulnBindCheckColArgs(struct ulnFnContext *aFnContext, const struct ulnDbc *aDbc, uint16_t aColumnNumber,
                            int16_t aTargetType, int32_t aBufferLength);
// The argument checks of SQLBindParameter (number, direction, length, null pointers).
int32_t ulnBindCheckParamArgs(struct ulnFnContext *aFnContext, const struct ulnDbc *aDbc, uint16_t aParamNumber,
                              int16_t aInputOutputType, int16_t aValueType, int16_t aParamType,
                              const void *aValuePtr, int32_t aBufferLength, const int32_t *aIndPtr);
// The type checks of a parameter binding: the server and application types of the pair,
// refusing unknown types and pairs the server cannot be sent.
int32_t ulnBindResolveParamTypes(struct ulnFnContext *aFnContext, int16_t aValueType, int16_t aParamType,
                                 ulnMTYPE *aMTYPE, ulnCTYPE *aCTYPE);
