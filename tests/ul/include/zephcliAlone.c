/* The public header on its own, in strict C or C++ (-pedantic, warnings as errors):
 * this file compiles as C99, C11 and C++17, and as C11 with UNICODE defined. It touches
 * the macros with arguments, the structures and the ODBC 2 names so that they expand
 * under the strict flags too. Building it is the check; it is never run. */
#include "zephcli.h"

int zephcliAloneUse(SQLUSMALLINT *aExists, SQL_INTERVAL_STRUCT *aInterval, TIMESTAMP_STRUCT *aStamp);

int zephcliAloneUse(SQLUSMALLINT *aExists, SQL_INTERVAL_STRUCT *aInterval, TIMESTAMP_STRUCT *aStamp)
{
    SQLTCHAR    sText[SQL_SQLSTATE_SIZEW + 1] = {0};
    SQLWCHAR    sWide = 0x20AC;
    SQLGUID     sGuid = {0, 0, 0, {0}};
    HENV        sEnv = SQL_NULL_HENV;
    HDBC        sDbc = SQL_NULL_HDBC;
    HSTMT       sStmt = SQL_NULL_HSTMT;
    SQLLEN      sLength = SQL_LEN_DATA_AT_EXEC(10) + SQL_LEN_BINARY_ATTR(2);
    RETCODE     sReturn = SQL_SUCCESS;
    int         sSum = 0;

    aInterval->interval_type = SQL_IS_DAY_TO_SECOND;
    aInterval->intval.day_second.fraction = 0;
    aStamp->fraction = 0;
    sSum += SQL_FUNC_EXISTS(aExists, SQL_API_SQLFETCH);
    sSum += SQL_SUCCEEDED(sReturn);
    sSum += (int)sText[0] + (int)sWide + (int)sGuid.Data1 + (int)sLength + (int)SQL_C_TCHAR;
    sSum += (int)sizeof(SQL_ODBC_KEYWORDS) + (int)sizeof(SQL_OPT_TRACE_FILE_DEFAULT);
    sSum += (int)ZEPHALON_PREFETCH_ROWS + (int)SQL_C_BLOB_LOCATOR;
    return sSum + (sEnv == sDbc) + (sStmt == sDbc);
}
