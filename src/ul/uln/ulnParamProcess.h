// Parameter data per row: the parameter-information pass before an execute, the rows of
// the list path appended to the work chunk, the row path with data at execution, the
// output presets, and the replies that report per-row outcomes.
//
// Who calls: execute (once per execution: ulnParamProcess_INFOs; per row: the list path
// ulnParamProcess_DATAs, or ulnBindDataWriteRow for a row with data at execution, then
// ulnBindDataSetUserIndLenValue); the protocol context's dispatch for the replies
// ParamDataInResult (71) and ParamDataInListV2Result (84).
//
// Invariants: a row that fails leaves the work chunk as it was before the row (mUsed
// restored), so the rows already appended stay valid. Row numbers in a reply are checked
// against the execution's parameter-set size before they address a status. The builders'
// conversion scratch is released after every row. Runs under the connection's lock.
#pragma once

#include "ul/uln/ulnBind.h"

#include <cstdint>

struct ulnFnContext;
struct ulnPtContext;
struct ulnStmt;
struct ulnDescRec;

// The row number a diagnostic of a parameter carries when no row of the array is meant.
constexpr int32_t ULN_ROW_NUMBER_UNKNOWN = -2;

// A LOB parameter bound by value (IPD type BLOB or CLOB, APD type not a locator): its
// value is not sent with the row but written through its locator by the LOB phase.
bool ulnParamIsLobByValue(const ulnDescRec *aApd, const ulnDescRec *aIpd);
// What each row of an execution of aStmt gets back before its result (ulnRowOutputs):
// the locators of its LOB parameters bound by value (owed), the values of its output
// parameters (allowed), or nothing.
uint8_t ulnParamRowOutputs(ulnStmt *aStmt);
// Both records of parameter aNumber; -1 with the diagnostic for row aRowIndex + 1.
int32_t ulnParamRecords(ulnFnContext *aFnContext, ulnStmt *aStmt, uint16_t aNumber, uint32_t aRowIndex,
                        const char *aWhere, ulnDescRec **aApd, ulnDescRec **aIpd);
// The value address of row aRowIndex by the APD's binding, and its {indicator, length}
// addresses in *aPair.
void *ulnParamRowAddress(ulnStmt *aStmt, ulnDescRec *aApd, uint32_t aRowIndex, ulnIndLenPtrPair *aPair);
// The length-or-indicator value of a row: SQL_NULL_DATA when the indicator says so, else
// the bound length, else SQL_NTS or the buffer length by SQL_ATTR_INPUT_NTS.
int32_t ulnParamLengthValue(const ulnStmt *aStmt, const ulnDescRec *aApd, const ulnIndLenPtrPair *aPair);

int32_t ulnParamProcess_INFOs(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint32_t aRowIndex);
int32_t ulnParamProcess_DATAs(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint32_t aRowIndex);
// Simple queries on IPCDA links: the row's values straight into the shared block, host
// byte order, each field 8-byte aligned; *aWrittenLength says how much was written.
int32_t ulnParamProcess_IPCDA_DATAs(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint32_t aRowIndex,
                                    uint64_t *aWrittenLength);
// -1 also when a data-at-execution parameter was reached: the context then holds
// SQL_NEED_DATA and mProcessingParamNumber names the parameter to resume at.
// ULN_PARAM_ROW_REFUSED when a value of the row cannot be sent (its record names the row).
int32_t ulnBindDataWriteRow(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt, uint32_t aRowIndex);
// Presets the row's outputs (length 0, indicator SQL_NULL_DATA); -1 when a parameter
// number has no APD or IPD record.
int32_t ulnBindDataSetUserIndLenValue(ulnStmt *aStmt, uint32_t aRowIndex);

// What the row path answers for a row whose own value was refused, with a record that
// names the row: the row fails alone, and nothing of it is executed.
constexpr int32_t ULN_PARAM_ROW_REFUSED = 1;

// One parameter of the row path: (call context, protocol context, APD record, IPD record,
// value address, {indicator, length} addresses, row index) -> 0, -1 or
// ULN_PARAM_ROW_REFUSED.
typedef int32_t (*ulnParamProcessFunc)(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnDescRec *aDescRecApd,
                                       ulnDescRec *aDescRecIpd, void *aUserDataPtr, ulnIndLenPtrPair *aUserIndLenPair,
                                       uint32_t aRowIndex);
#define ULN_PARAM_PROCESSOR_COUNT 8
extern const ulnParamProcessFunc gUlnParamProcessorTable[ULN_PARAM_PROCESSOR_COUNT];
