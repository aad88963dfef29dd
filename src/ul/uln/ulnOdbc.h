// The ODBC constants the driver core itself compares and returns. The API layer keeps
// the full set; each name here is guarded so that both may be included together.
#pragma once

#include <cstdint>

#ifndef SQL_SUCCESS
#define SQL_SUCCESS            0
#define SQL_SUCCESS_WITH_INFO  1
#define SQL_STILL_EXECUTING    2
#define SQL_NEED_DATA          99
#define SQL_NO_DATA            100
#define SQL_ERROR              (-1)
#define SQL_INVALID_HANDLE     (-2)
#endif

#ifndef SQL_HANDLE_ENV
#define SQL_HANDLE_ENV  1
#define SQL_HANDLE_DBC  2
#define SQL_HANDLE_STMT 3
#define SQL_HANDLE_DESC 4
#endif

#ifndef SQL_NTS
#define SQL_NTS (-3)
#endif

#ifndef SQL_CLOSE
#define SQL_CLOSE 0
#endif

#ifndef SQL_PARAM_ERROR
#define SQL_PARAM_ERROR 5
#endif

#ifndef SQL_NO_ROW_NUMBER
#define SQL_NO_ROW_NUMBER          (-1)
#define SQL_COLUMN_NUMBER_UNKNOWN  (-2)
#endif

#ifndef SQL_DIAG_RETURNCODE
#define SQL_DIAG_RETURNCODE            1
#define SQL_DIAG_NUMBER                2
#define SQL_DIAG_ROW_COUNT             3
#define SQL_DIAG_SQLSTATE              4
#define SQL_DIAG_NATIVE                5
#define SQL_DIAG_MESSAGE_TEXT          6
#define SQL_DIAG_DYNAMIC_FUNCTION      7
#define SQL_DIAG_CLASS_ORIGIN          8
#define SQL_DIAG_SUBCLASS_ORIGIN       9
#define SQL_DIAG_CONNECTION_NAME       10
#define SQL_DIAG_SERVER_NAME           11
#define SQL_DIAG_DYNAMIC_FUNCTION_CODE 12
#define SQL_DIAG_CURSOR_ROW_COUNT      (-1249)
#define SQL_DIAG_ROW_NUMBER            (-1248)
#define SQL_DIAG_COLUMN_NUMBER         (-1247)
#endif

#ifndef SQL_ATTR_ODBC_VERSION
#define SQL_ATTR_ODBC_VERSION 200
#endif
