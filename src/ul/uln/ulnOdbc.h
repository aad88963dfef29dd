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

// A return code that lets the application go on: SQL_SUCCESS or SQL_SUCCESS_WITH_INFO.
inline bool ulnSucceeded(int16_t aReturn) { return aReturn == SQL_SUCCESS || aReturn == SQL_SUCCESS_WITH_INFO; }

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

#ifndef SQL_ATTR_QUERY_TIMEOUT
// Statement attributes.
#define SQL_ATTR_QUERY_TIMEOUT          0
#define SQL_ATTR_MAX_ROWS               1
#define SQL_ATTR_NOSCAN                 2
#define SQL_ATTR_MAX_LENGTH             3
#define SQL_ATTR_ASYNC_ENABLE           4
#define SQL_ATTR_ROW_BIND_TYPE          5
#define SQL_ATTR_CURSOR_TYPE            6
#define SQL_ATTR_CONCURRENCY            7
#define SQL_ATTR_KEYSET_SIZE            8
#define SQL_ROWSET_SIZE                 9
#define SQL_ATTR_SIMULATE_CURSOR        10
#define SQL_ATTR_RETRIEVE_DATA          11
#define SQL_ATTR_USE_BOOKMARKS          12
#define SQL_ATTR_ROW_NUMBER             14
#define SQL_ATTR_ENABLE_AUTO_IPD        15
#define SQL_ATTR_FETCH_BOOKMARK_PTR     16
#define SQL_ATTR_PARAM_BIND_OFFSET_PTR  17
#define SQL_ATTR_PARAM_BIND_TYPE        18
#define SQL_ATTR_PARAM_OPERATION_PTR    19
#define SQL_ATTR_PARAM_STATUS_PTR       20
#define SQL_ATTR_PARAMS_PROCESSED_PTR   21
#define SQL_ATTR_PARAMSET_SIZE          22
#define SQL_ATTR_ROW_BIND_OFFSET_PTR    23
#define SQL_ATTR_ROW_OPERATION_PTR      24
#define SQL_ATTR_ROW_STATUS_PTR         25
#define SQL_ATTR_ROWS_FETCHED_PTR       26
#define SQL_ATTR_ROW_ARRAY_SIZE         27
#define SQL_ATTR_CURSOR_SCROLLABLE      (-1)
#define SQL_ATTR_CURSOR_SENSITIVITY     (-2)
#define SQL_ATTR_APP_ROW_DESC           10010
#define SQL_ATTR_APP_PARAM_DESC         10011
#define SQL_ATTR_IMP_ROW_DESC           10012
#define SQL_ATTR_IMP_PARAM_DESC         10013
#define SQL_ATTR_METADATA_ID            10014
#endif

#ifndef SQL_CURSOR_FORWARD_ONLY
#define SQL_CURSOR_FORWARD_ONLY  0
#define SQL_CURSOR_KEYSET_DRIVEN 1
#define SQL_CURSOR_DYNAMIC       2
#define SQL_CURSOR_STATIC        3
#define SQL_CONCUR_READ_ONLY     1
#define SQL_CONCUR_LOCK          2
#define SQL_CONCUR_ROWVER        3
#define SQL_CONCUR_VALUES        4
#define SQL_NONSCROLLABLE        0
#define SQL_SCROLLABLE           1
#define SQL_UNSPECIFIED          0
#define SQL_INSENSITIVE          1
#define SQL_SENSITIVE            2
#define SQL_RD_OFF               0
#define SQL_RD_ON                1
#define SQL_UB_OFF               0
#define SQL_UB_ON                1
#define SQL_UB_VARIABLE          2
#define SQL_SCROLL_FORWARD_ONLY  0
#define SQL_SCROLL_KEYSET_DRIVEN (-1)
#define SQL_SCROLL_DYNAMIC       (-2)
#define SQL_SCROLL_STATIC        (-3)
#endif

// The application's date and time structures (host byte order).
#ifndef ULN_ODBC_DATETIME_STRUCTS
#define ULN_ODBC_DATETIME_STRUCTS
typedef struct tagDATE_STRUCT {
    int16_t  year;
    uint16_t month;
    uint16_t day;
} SQL_DATE_STRUCT;

typedef struct tagTIME_STRUCT {
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
} SQL_TIME_STRUCT;

typedef struct tagTIMESTAMP_STRUCT {
    int16_t  year;
    uint16_t month;
    uint16_t day;
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
    uint32_t fraction;   // nanoseconds
} SQL_TIMESTAMP_STRUCT;
#endif
