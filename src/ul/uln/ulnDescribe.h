// Describing a prepared or executed statement: SQLNumResultCols, SQLNumParams,
// SQLDescribeCol, SQLDescribeParam and SQLColAttribute, and the table of column
// attributes SQLColAttribute answers from.
//
// Who calls: the API layer (the five entries; the wide and older forms map onto them)
// and the connection pool's validation (ulnNumResultCols).
//
// Each call runs in its own call frame under the connection's lock. A deferred prepare
// is sent first, so the answers describe the statement the server prepared. The answers
// come from the statement's IRD and IPD records, which the column and parameter
// information replies filled; only SQLDescribeParam, for a parameter the IPD has no
// record of, asks the server (one ParamInfoGet for all parameters).
#pragma once

#include <cstdint>

struct ulnFnContext;
struct ulnPtContext;
struct ulnStmt;
struct ulnDescRec;

int16_t ulnNumResultCols(ulnStmt *aStmt, int16_t *aCount);
int16_t ulnNumParams(ulnStmt *aStmt, int16_t *aCount);
int16_t ulnDescribeCol(ulnStmt *aStmt, uint16_t aColumn, char *aName, int16_t aBufferLength, int16_t *aNameLength,
                       int16_t *aDataType, uint32_t *aColumnSize, int16_t *aDecimalDigits, int16_t *aNullable);
int16_t ulnDescribeParam(ulnStmt *aStmt, uint16_t aParam, int16_t *aDataType, uint32_t *aParamSize,
                         int16_t *aDecimalDigits, int16_t *aNullable);
// Fills the IPD from the server's descriptions of every parameter; -1 with the read's
// diagnostics, or SQL_INVALID_HANDLE when the call leads to no connection.
int32_t ulnDescribeParamGetIpdInfoFromServer(ulnFnContext *aFnContext, ulnPtContext *aPtContext);
int16_t ulnColAttribute(ulnStmt *aStmt, uint16_t aColumn, uint16_t aField, char *aCharBuffer, int16_t aBufferLength,
                        int16_t *aStringLength, int32_t *aNumber);

// One row of SQLColAttribute's answers: a number or a text read from the IRD record, or
// a fixed diagnostic (mError) for a field the driver does not offer.
typedef struct ulnColAttributeRow {
    uint16_t    mField;
    const char *mName;
    int32_t (*mNumber)(ulnStmt *aStmt, const ulnDescRec *aRecord);
    const char *(*mText)(const ulnDescRec *aRecord);
    uint32_t    mError;
} ulnColAttributeRow;

extern const ulnColAttributeRow ulnColAttributeTable[];
extern const uint32_t           ulnColAttributeTableSize;
// The row of a field id; null for an unknown one.
const ulnColAttributeRow *ulnColAttributeFind(uint16_t aField);

// SQL type of a server type as the connection presents it (LOB types as long types
// under long-data compatibility).
int16_t ulnDescribeSqlType(ulnStmt *aStmt, int16_t aSqlType);

// SQLGetPlan (function id 71): the plan text of the prepared statement, owned by the
// statement. HY010 when the connection's EXPLAIN_PLAN is off or nothing is prepared.
int16_t ulnGetPlan(ulnStmt *aStmt, char **aPlan);
