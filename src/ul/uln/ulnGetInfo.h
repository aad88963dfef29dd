// Information functions: SQLGetInfo and SQLGetFunctions, answered on a connection from
// the fixed tables of ulnGetInfoTable.cpp; nothing is sent to the server.
//
// Who calls: the API layer (SQLGetInfo, SQLGetFunctions) and the statement attributes
// (SQLSetScrollOptions reads the cursor-attribute answers through ulnGetInfoNumber, with
// no call frame and no diagnostic).
//
// Three answers are the connection's own values: its data source name, its user name and
// the DBMS version text the server sent in the connect exchange; each is the empty text
// while unset. Everything else is constant. The cores run under the connection's lock
// taken by their call frame.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ul/uln/ulnOdbc.h"

struct ulnDbc;
struct ulnFnContext;

// How an answer is given: a 16-bit or a 32-bit unsigned number, a constant text, or a
// text of the connection.
typedef enum ulnInfoKind {
    ULN_INFO_KIND_U16 = 0,
    ULN_INFO_KIND_U32,
    ULN_INFO_KIND_TEXT,
    ULN_INFO_KIND_DATA_SOURCE_NAME,
    ULN_INFO_KIND_USER_NAME,
    ULN_INFO_KIND_DBMS_VERSION,
} ulnInfoKind;

// One SQLGetInfo answer. The table is sorted by info type (checked at compile time).
typedef struct ulnInfoAnswer {
    uint16_t    mInfoType;
    ulnInfoKind mKind;
    uint32_t    mNumber = 0;        // U16 and U32
    const char *mText = nullptr;  // TEXT
} ulnInfoAnswer;

extern const ulnInfoAnswer gUlnInfoAnswers[];
extern const size_t        gUlnInfoAnswerCount;

// The functions SQLGetFunctions reports, in the order of the bitmap's construction: those
// that work, never the ones present by name only (ulcStubs.cpp).
extern const uint16_t ulnSupportedFunctions[];
extern const size_t   ulnSupportedFunctionCount;
// The ODBC 2 functions reported beside them: always in the SQL_API_ALL_FUNCTIONS list,
// and for a single query on an ODBC 2 environment (there with SQLBindParam as well).
extern const uint16_t gUlnOdbc2Functions[];
extern const size_t   gUlnOdbc2FunctionCount;

// The answer of aInfoType, or null when the table has none.
const ulnInfoAnswer *ulnGetInfoFind(uint16_t aInfoType);

// The numeric answer of aInfoType; 0 for a text or an unknown type. Raises nothing.
uint32_t ulnGetInfoNumber(uint16_t aInfoType);

int16_t ulnGetFunctions(ulnDbc *aDbc, uint16_t aFunctionId, uint16_t *aSupported);
int16_t ulnGetInfo(ulnDbc *aDbc, uint16_t aInfoType, void *aValue, int16_t aBufferLength, int16_t *aStringLength);

// Copies aText NUL-terminated into aBuffer, cut to aBufferLength - 1 bytes; a cut, a
// null buffer or a buffer length of 0 raises 01004. Returns the full length of aText.
int16_t ulnGetInfoText(ulnFnContext *aFnContext, char *aBuffer, int16_t aBufferLength, const char *aText);
