// Binding of columns and parameters: the cores of SQLBindCol and SQLBindParameter, the
// records they arrange, the statement's parameter summary, type descriptions of bound
// records and the addressing of bound buffers.
//
// Who calls: the API layer (ulnBindCol, ulnBindParameter), the file, positioned-update
// and bulk functions (the bodies), descriptor field setters (IPD rebuilds, the summary),
// the column-information callbacks (IRD descriptions), and every path that reads or
// writes bound buffers (execute, fetch, SQLPutData).
//
// Invariants: the cores run inside the call frame under the connection's lock; records
// come from the descriptor's memory (ulnDescRecCreate) and a record being rebound is out
// of its descriptor's list only between ulnBindArrangeNewDescRec and ulnDescAddDescRec.
// A bound parameter is an APD record and an IPD record of the same number. Lengths and
// indicators in application buffers are 32-bit values at 4-byte strides under
// column-wise binding; pointers stay pointer-wide. MTYPEs a description builder does not
// cover end the process through vqeAssert: the cores refuse such types first.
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
// Rebuilds an IPD record's description after SQLSetDescField changed its type (1002),
// precision (1005) or scale (1006); a record whose type has no description is left as set.
// ulnMetaAdjustIpdByStmt then supplies the defaults of column size 0.
int32_t ulnMetaBuild4IpdByStmt(struct ulnStmt *aStmt, uint16_t aRecNumber, int16_t aFieldId, int32_t aValue);
int32_t ulnMetaAdjustIpdByStmt(struct ulnDbc *aDbc, struct ulnStmt *aStmt, uint16_t aRecNumber, uint32_t aColumnSize);
// Recomputes the statement's parameter summary (mBindDataSize, mInOutTypeWithLob,
// mInOutType) over the parameters an execution sends and sets mBindInfoChanged. An APD
// record without an IPD partner, or whose pair the server cannot be sent, is left out:
// the execute that needs it reports the error. Returns 0.
int32_t ulnBindAdjustStmtInfo(struct ulnStmt *aStmt);
// Parameters an execution converts, describes and sends: the statement's markers
// (mParamCount). Bindings past them take no part, as if they were not there.
uint16_t ulnBindCalcNumberOfParamsToSend(struct ulnStmt *aStmt);
// The parameters an execution of aText sends before the server has counted its markers:
// the markers as the driver's scan counts them, no more than the APD's highest record
// (the server ignores values past its own count). *aUncertain is set for a text whose
// count is not certain (':x', ':1', '@x', '$x', '#x', a cast, an identifier in brackets
// holding a '?', ...: see ulnAnalyzeStmtCountMarkers); the count is then the APD's
// highest record, and an execution with parameters bound takes the server's count
// from the prepare's reply before it reads any of them. aLength may be SQL_NTS.
uint16_t ulnBindCountMarkersToSend(struct ulnStmt *aStmt, const char *aText, int32_t aLength, bool *aUncertain);
// The same for a text whose scan (ulnAnalyzeStmtCountMarkers) found aMarkers markers, a
// count not certain with aUncertain.
uint16_t ulnBindMarkersToSend(struct ulnStmt *aStmt, uint16_t aMarkers, bool aUncertain);

struct ulnFnContext;

// SQLBindCol (function id 1): binds column aColumnNumber (0 the bookmark) of the ARD. A
// null target pointer leaves the record bound with no buffer, which fetch skips.
int16_t ulnBindCol(struct ulnStmt *aStmt, uint16_t aColumnNumber, int16_t aTargetType, void *aTargetValuePtr,
                   int32_t aBufferLength, int32_t *aStrLenOrIndPtr);
// Fills an ARD record the caller arranged and adds it to its descriptor; 0, or -1 with
// the diagnostic posted.
int32_t ulnBindColBody(struct ulnFnContext *aFnContext, struct ulnDescRec *aDescRecArd, int16_t aTargetType,
                       void *aTargetValuePtr, int32_t aBufferLength, int32_t *aStrLenOrIndPtr);
// SQLBindParameter (function id 2). aParamName, when given and found among the
// statement's named markers, binds every position of that name; otherwise aParamNumber.
int16_t ulnBindParameter(struct ulnStmt *aStmt, uint16_t aParamNumber, const char *aParamName,
                         int16_t aInputOutputType, int16_t aValueType, int16_t aParamType, uint32_t aColumnSize,
                         int16_t aDecimalDigits, void *aParamValuePtr, int32_t aBufferLength,
                         int32_t *aStrLenOrIndPtr);
// The type checks and record building of a parameter on the context's statement, without
// the argument checks; 0, or -1 with the diagnostic posted. A failure at a later position
// of a name leaves the earlier positions bound.
int32_t ulnBindParamBody(struct ulnFnContext *aFnContext, uint16_t aParamNumber, const char *aParamName,
                         int16_t aInputOutputType, int16_t aValueType, int16_t aParamType, uint32_t aColumnSize,
                         int16_t aDecimalDigits, void *aParamValuePtr, int32_t aBufferLength,
                         int32_t *aStrLenOrIndPtr);
// SQLBindFileToParam (function id 66): parameter aParamNumber reads each row's LOB from
// a file. The APD record's data pointer is the name array (slots of aMaxNameLength bytes,
// or the row size under row-wise binding), its octet-length pointer the name lengths
// (may be null: names are then NUL-terminated), its indicator pointer aIndicators, and
// mFileOptionsPtr the 32-bit options (4, read, is the only one a parameter takes).
int16_t ulnBindFileToParam(struct ulnStmt *aStmt, uint16_t aParamNumber, int16_t aSqlType, char *aFileNames,
                           int32_t *aFileNameLengths, uint32_t *aFileOptions, int32_t aMaxNameLength,
                           int32_t *aIndicators);
// SQLBindFileToCol (function id 65): column aColumnNumber's LOB of each fetched row goes
// into that row's file, opened with the row's option. aIndicators is both the length and
// the indicator array; the name lengths are not kept.
int16_t ulnBindFileToCol(struct ulnStmt *aStmt, int16_t aColumnNumber, char *aFileNames, int32_t *aFileNameLengths,
                         uint32_t *aFileOptions, int32_t aMaxNameLength, int32_t *aIndicators);
// Copies one row's file name out of its slot at aSlot into aName (aNameSize bytes with the
// terminator): aLength bytes when aLength is not SQL_NTS, else up to the NUL, which must
// lie within aMaxNameLength. Nothing beyond the slot is read. 0, or -1 with HY090 posted
// for row aRowNumber and column aColumnNumber.
int32_t ulnBindFileName(struct ulnFnContext *aFnContext, const char *aSlot, uint32_t aMaxNameLength, int32_t aLength,
                        int32_t aRowNumber, int32_t aColumnNumber, char *aName, uint32_t aNameSize);
// The implementation side of parameter aIndex: its declared type, size and direction.
int32_t ulnBindParamIpdPart(struct ulnFnContext *aFnContext, struct ulnDescRec **aDescRecIpd, uint16_t aIndex,
                            ulnMTYPE aMTYPE, int16_t aParamType, uint32_t aColumnSize, int16_t aDecimalDigits,
                            uint32_t aInOutType);
// The application side of parameter aIndex: its buffer and application type.
int32_t ulnBindParamApdPart(struct ulnFnContext *aFnContext, struct ulnDescRec **aDescRecApd, uint16_t aIndex,
                            int16_t aValueType, uint32_t aInOutType, void *aParamValuePtr, int32_t aBufferLength,
                            int32_t *aStrLenOrIndPtr);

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
// The same over a bound parameter's two records.
uint32_t ulnBindIsFixedLengthColumn(const struct ulnDescRec *aDescRecApd, const struct ulnDescRec *aDescRecIpd);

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
