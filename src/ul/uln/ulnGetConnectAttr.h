// Reading connection attributes back (SQLGetConnectAttr).
//
// Who calls: the API layer (SQLGetConnectAttr, its wide and ODBC 2 forms) and the
// connection pool's status checks. Runs inside the call frame holding the connection's
// mutex. Numbers are written as 32-bit values (one-byte fields widened); texts are
// written terminated and cut to the buffer without a warning, their out length being
// what the buffer now holds. gUlnGetConnAttrTable says, per ODBC attribute number, which
// field is read and how; an attribute without a row is unknown (HY092).
#pragma once

#include <cstdint>

struct ulnDbc;

int16_t ulnGetConnectAttr(struct ulnDbc *aDbc, int32_t aAttribute, void *aValue, int32_t aBufferLength,
                          int32_t *aStringLength);

// How a row's value is read.
enum ulnGetConnAttrKind : uint8_t {
    ULN_GET_CONN_ATTR_NUMBER = 0,           // the field, widened or cut to 32 bits
    ULN_GET_CONN_ATTR_FLAG = 1,             // 1 when the one-byte field is 1, else 0
    ULN_GET_CONN_ATTR_TEXT = 2,             // the text field, "" when unset
    ULN_GET_CONN_ATTR_CONNECTION_DEAD = 3,  // whether the link is gone
    ULN_GET_CONN_ATTR_NOTHING = 4,          // only the warning
    ULN_GET_CONN_ATTR_NOT_IMPLEMENTED = 5,  // HYC00
};

typedef struct ulnGetConnAttrRow {
    int32_t     mSQLAttribute;
    uint8_t     mKind;
    uint8_t     mWidth;    // NUMBER: bytes of the field
    uint32_t    mOffset;   // the field in ulnDbc
    const char *mWarning;  // the 01S02 "Option value changed" text, or null
} ulnGetConnAttrRow;

// The session id the server gave the connection, read only: an attribute number the
// public header does not name.
#define ULN_SQL_ATTR_SESSION_ID 2059

#define ULN_GET_CONN_ATTR_ROW_COUNT 59
extern const ulnGetConnAttrRow gUlnGetConnAttrTable[ULN_GET_CONN_ATTR_ROW_COUNT];
