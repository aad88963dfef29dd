// Statements: prepare, execute, binding, descriptions, results and cancel.
#include "ul/ulc/ulc.h"

#include "ul/uln/ulnBind.h"
#include "ul/uln/ulnCancel.h"
#include "ul/uln/ulnDescribe.h"
#include "ul/uln/ulnExecute.h"
#include "ul/uln/ulnPrepare.h"

// Carries a statement from preparing and binding through execution to its results, one core call
// per entry, with the handle turned by ulcStmt. The statement's state lives behind that handle, so
// the cores decide whether a call comes at a valid time. Several public functions share a core:
// three binders end in ulnBindParameter and both column attribute calls in ulnColAttribute,
// differing only in the arguments they fill in.
SQLRETURN SQLPrepare(SQLHSTMT aStmt, SQLCHAR *aText, SQLINTEGER aLength)
{
    return ulnPrepare(ulcStmt(aStmt), ulcText(aText), aLength, nullptr);
}

SQLRETURN SQLExecute(SQLHSTMT aStmt)
{
    return ulnExecute(ulcStmt(aStmt));
}

SQLRETURN SQLExecDirect(SQLHSTMT aStmt, SQLCHAR *aText, SQLINTEGER aLength)
{
    // Takes the text directly, so no SQLPrepare call is needed before it.
    return ulnExecDirect(ulcStmt(aStmt), ulcText(aText), aLength);
}

SQLRETURN SQLBindCol(SQLHSTMT aStmt, SQLUSMALLINT aColumn, SQLSMALLINT aType, SQLPOINTER aValue, SQLLEN aBufferLength,
                     SQLLEN *aIndicator)
{
    // The value and indicator pointers are handed on as addresses and not read here.
    return ulnBindCol(ulcStmt(aStmt), aColumn, aType, aValue, aBufferLength, aIndicator);
}

SQLRETURN SQLBindParameter(SQLHSTMT aStmt, SQLUSMALLINT aParam, SQLSMALLINT aInOut, SQLSMALLINT aValueType,
                           SQLSMALLINT aParamType, SQLULEN aColumnSize, SQLSMALLINT aDigits, SQLPOINTER aValue,
                           SQLLEN aBufferLength, SQLLEN *aIndicator)
{
    // The nullptr is the marker name, so the parameter is identified by its number alone.
    // SQLBindParameterByNameBeta fills that same place.
    return ulnBindParameter(ulcStmt(aStmt), aParam, nullptr, aInOut, aValueType, aParamType, aColumnSize, aDigits,
                            aValue, aBufferLength, aIndicator);
}

// The ODBC 2 binders, with no buffer length: SQLSetParam binds in-out, SQLBindParam
// input only. SQLSetParam's length would be "unknown" (-1), which the binder refuses for
// every type, so that the function could never succeed; 0 binds the same value.
SQLRETURN SQLSetParam(SQLHSTMT aStmt, SQLUSMALLINT aParam, SQLSMALLINT aValueType, SQLSMALLINT aParamType,
                      SQLULEN aColumnSize, SQLSMALLINT aDigits, SQLPOINTER aValue, SQLLEN *aIndicator)
{
    // The 0 before the indicator is the buffer length, a place this signature has no argument for.
    return ulnBindParameter(ulcStmt(aStmt), aParam, nullptr, SQL_PARAM_INPUT_OUTPUT, aValueType, aParamType,
                            aColumnSize, aDigits, aValue, 0, aIndicator);
}

SQLRETURN SQLBindParam(SQLHSTMT aStmt, SQLUSMALLINT aParam, SQLSMALLINT aValueType, SQLSMALLINT aParamType,
                       SQLULEN aColumnSize, SQLSMALLINT aDigits, SQLPOINTER aValue, SQLLEN *aIndicator)
{
    // Apart from the direction this is the call SQLSetParam makes, so a change to one binder's
    // argument order must be made in the other too.
    return ulnBindParameter(ulcStmt(aStmt), aParam, nullptr, SQL_PARAM_INPUT, aValueType, aParamType, aColumnSize,
                            aDigits, aValue, 0, aIndicator);
}

SQLRETURN SQLNumResultCols(SQLHSTMT aStmt, SQLSMALLINT *aCount)
{
    return ulnNumResultCols(ulcStmt(aStmt), aCount);
}

SQLRETURN SQLNumParams(SQLHSTMT aStmt, SQLSMALLINT *aCount)
{
    return ulnNumParams(ulcStmt(aStmt), aCount);
}

SQLRETURN SQLDescribeCol(SQLHSTMT aStmt, SQLUSMALLINT aColumn, SQLCHAR *aName, SQLSMALLINT aBufferLength,
                         SQLSMALLINT *aNameLength, SQLSMALLINT *aDataType, SQLULEN *aColumnSize,
                         SQLSMALLINT *aDigits, SQLSMALLINT *aNullable)
{
    // The name buffer is the only text here; the remaining outputs are numbers written through the
    // caller's pointers.
    return ulnDescribeCol(ulcStmt(aStmt), aColumn, ulcText(aName), aBufferLength, aNameLength, aDataType,
                          aColumnSize, aDigits, aNullable);
}

SQLRETURN SQLDescribeParam(SQLHSTMT aStmt, SQLUSMALLINT aParam, SQLSMALLINT *aDataType, SQLULEN *aParamSize,
                           SQLSMALLINT *aDigits, SQLSMALLINT *aNullable)
{
    return ulnDescribeParam(ulcStmt(aStmt), aParam, aDataType, aParamSize, aDigits, aNullable);
}

SQLRETURN SQLColAttribute(SQLHSTMT aStmt, SQLUSMALLINT aColumn, SQLUSMALLINT aField, SQLPOINTER aText,
                          SQLSMALLINT aBufferLength, SQLSMALLINT *aTextLength, SQLLEN *aNumber)
{
    // The field number is mapped before the core sees it: SQL_COLUMN_NAME arrives as
    // SQL_DESC_NAME, while SQL_DESC_NAME, having no row of its own in the map, passes unchanged.
    // ODBC 3 callers are thus unaffected by the mapping. Text results go to aText and numeric ones
    // have their own pointer, aNumber.
    return ulnColAttribute(ulcStmt(aStmt), aColumn, ColAttributesMap(aField), static_cast<char *>(aText),
                           aBufferLength, aTextLength, aNumber);
}

SQLRETURN SQLColAttributes(SQLHSTMT aStmt, SQLUSMALLINT aColumn, SQLUSMALLINT aField, SQLPOINTER aText,
                           SQLSMALLINT aBufferLength, SQLSMALLINT *aTextLength, SQLLEN *aNumber)
{
    // The same mapping and core as SQLColAttribute, so an old and a new identifier for one field
    // give the same answer through either function.
    return ulnColAttribute(ulcStmt(aStmt), aColumn, ColAttributesMap(aField), static_cast<char *>(aText),
                           aBufferLength, aTextLength, aNumber);
}

SQLRETURN SQLRowCount(SQLHSTMT aStmt, SQLLEN *aCount)
{
    // This is a different core from the one behind SQLNumRows, so the two counts should not be
    // treated as interchangeable.
    return ulnRowCount(ulcStmt(aStmt), aCount);
}

SQLRETURN SQLMoreResults(SQLHSTMT aStmt)
{
    return ulnMoreResults(ulcStmt(aStmt));
}

SQLRETURN SQLCancel(SQLHSTMT aStmt)
{
    // Only the statement handle is passed; what there is to cancel is found by the core.
    return ulnCancel(ulcStmt(aStmt));
}
