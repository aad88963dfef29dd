// Connection attributes: the one vocabulary of connection strings, SQLSetConnectAttr and
// the data-source file.
//
// gUlnConnAttrTable holds one constant row per attribute (row n is attribute n): keyword,
// ODBC attribute number, kind of value, bounds, default, accepted names or unit suffixes
// and the server property the attribute becomes. gUlnConnAttrMap_KEYWORD maps every
// accepted keyword spelling (lower case, byte-sorted) to a row. Both tables are constant
// and shared by every thread without a lock.
//
// ulnConnAttrArr is the small growable set of attribute ids a connection keeps switched
// off (the server refused their property). It belongs to its connection and is guarded
// by the connection's mutex; the set owns its id storage.
#pragma once

#include <cstdint>

// Attribute ids; ULN_CONN_ATTR_MAX stands for "no attribute" in every lookup.
enum ulnConnAttrID : uint32_t {
    ULN_CONN_ATTR_DSN = 0,
    ULN_CONN_ATTR_UID = 1,
    ULN_CONN_ATTR_PWD = 2,
    ULN_CONN_ATTR_URL = 3,
    ULN_CONN_ATTR_NLS_NCHAR_LITERAL_REPLACE = 4,
    ULN_CONN_ATTR_NLS_CHARACTERSET_VALIDATION = 5,
    ULN_CONN_ATTR_NLS_USE = 6,
    ULN_CONN_ATTR_DATE_FORMAT = 7,
    ULN_CONN_ATTR_QUERY_TIMEOUT = 8,
    ULN_CONN_ATTR_AUTOCOMMIT = 9,
    ULN_CONN_ATTR_LOGIN_TIMEOUT = 10,
    ULN_CONN_ATTR_CONNECTION_TIMEOUT = 11,
    ULN_CONN_ATTR_PACKET_SIZE = 12,
    ULN_CONN_ATTR_TXN_ISOLATION = 13,
    ULN_CONN_ATTR_ODBC_VERSION = 14,
    ULN_CONN_ATTR_DISCONNECT_BEHAVIOR = 15,
    ULN_CONN_ATTR_CONNECTION_POOLING = 16,
    ULN_CONN_ATTR_CONNTYPE = 17,
    ULN_CONN_ATTR_PORT_NO = 18,
    ULN_CONN_ATTR_ASYNC_ENABLE = 19,
    ULN_CONN_ATTR_METADATA_ID = 20,
    ULN_CONN_ATTR_EXPLAIN_PLAN = 21,
    ULN_CONN_ATTR_STACK_SIZE = 22,
    ULN_CONN_ATTR_ACCESS_MODE = 23,
    ULN_CONN_ATTR_OPTIMIZER_MODE = 24,
    ULN_CONN_ATTR_UTRANS_TIMEOUT = 25,
    ULN_CONN_ATTR_FETCH_TIMEOUT = 26,
    ULN_CONN_ATTR_IDLE_TIMEOUT = 27,
    ULN_CONN_ATTR_HEADER_DISPLAY_MODE = 28,
    ULN_CONN_ATTR_APP_INFO = 29,
    ULN_CONN_ATTR_LONGDATA_COMPTAT = 30,
    ULN_CONN_ATTR_SERVER = 31,
    ULN_CONN_ATTR_MESSAGE_CALLBACK = 32,
    ULN_CONN_ATTR_DATABASE = 33,
    ULN_CONN_ATTR_ODBC_CURSORS = 34,
    ULN_CONN_ATTR_ENLIST_IN_DTC = 35,
    ULN_CONN_ATTR_ENLIST_IN_XA = 36,
    ULN_CONN_ATTR_TRACEFILE = 37,
    ULN_CONN_ATTR_TRANSLATE_LIB = 38,
    ULN_CONN_ATTR_TRANSLATE_OPTION = 39,
    ULN_CONN_ATTR_TRACE = 40,
    ULN_CONN_ATTR_QUIET_MODE = 41,
    ULN_CONN_ATTR_GPKICONFDIR = 42,
    ULN_CONN_ATTR_GPKIWORKDIR = 43,
    ULN_CONN_ATTR_USERCERT = 44,
    ULN_CONN_ATTR_USERKEY = 45,
    ULN_CONN_ATTR_USERAID = 46,
    ULN_CONN_ATTR_USERPASSWD = 47,
    ULN_CONN_ATTR_XA_RMID = 48,
    ULN_CONN_ATTR_XA_NAME = 49,
    ULN_CONN_ATTR_XA_LOG_DIR = 50,
    ULN_CONN_ATTR_UNIXDOMAIN_FILEPATH = 51,
    ULN_CONN_ATTR_IPC_FILEPATH = 52,
    ULN_CONN_ATTR_NLS_CHARACTERSET = 53,
    ULN_CONN_ATTR_NLS_NCHAR_CHARACTERSET = 54,
    ULN_CONN_ATTR_ANSI_APP = 55,
    ULN_CONN_ATTR_PRIVILEGE = 56,
    ULN_CONN_ATTR_ALTERNATE_SERVERS = 57,
    ULN_CONN_ATTR_LOAD_BALANCE = 58,
    ULN_CONN_ATTR_CONNECTION_RETRY_COUNT = 59,
    ULN_CONN_ATTR_CONNECTION_RETRY_DELAY = 60,
    ULN_CONN_ATTR_SESSION_FAILOVER = 61,
    ULN_CONN_ATTR_FAILOVER_CALLBACK = 62,
    ULN_CONN_ATTR_PREFER_IPV6 = 63,
    ULN_CONN_ATTR_MAX_STATEMENTS_PER_SESSION = 64,
    ULN_CONN_ATTR_TRACELOG = 65,
    ULN_CONN_ATTR_DDL_TIMEOUT = 66,
    ULN_CONN_ATTR_TIME_ZONE = 67,
    ULN_CONN_ATTR_DEFER_PREPARES = 68,
    ULN_CONN_ATTR_LOB_CACHE_THRESHOLD = 69,
    ULN_CONN_ATTR_ODBC_COMPATIBILITY = 70,
    ULN_CONN_ATTR_FORCE_UNLOCK = 71,
    ULN_CONN_ATTR_SSL_CA = 72,
    ULN_CONN_ATTR_SSL_CAPATH = 73,
    ULN_CONN_ATTR_SSL_CERT = 74,
    ULN_CONN_ATTR_SSL_KEY = 75,
    ULN_CONN_ATTR_SSL_VERIFY = 76,
    ULN_CONN_ATTR_SSL_CIPHER = 77,
    ULN_CONN_ATTR_IPCDA_FILEPATH = 78,
    ULN_CONN_ATTR_SOCK_RCVBUF_BLOCK_RATIO = 79,
    ULN_CONN_ATTR_SOCK_BIND_ADDR = 80,
    ULN_CONN_ATTR_SHARD_LINKER_TYPE = 81,
    ULN_CONN_ATTR_SHARD_NODE_NAME = 82,
    ULN_CONN_ATTR_SHARD_PIN = 83,
    ULN_CONN_ATTR_SHARD_META_NUMBER = 84,
    ULN_CONN_ATTR_PDO_DEFER_PROTOCOLS = 85,
    ULN_CONN_ATTR_IB_LATENCY = 86,
    ULN_CONN_ATTR_IB_CONCHKSPIN = 87,
    ULN_CONN_ATTR_SHARD_CONNTYPE = 88,
    ULN_CONN_ATTR_SHARD_CLIENT = 89,
    ULN_CONN_ATTR_SHARD_SESSION_TYPE = 90,
    ULN_CONN_ATTR_SHARD_CLIENT_CONNECTION_REPORT = 91,
    ULN_CONN_ATTR_GLOBAL_TRANSACTION_LEVEL = 92,
    ULN_CONN_ATTR_MAX = 93,
};

// Kind of value a row accepts.
#define ULN_CONN_ATTR_TYPE_INT              0  // 64-bit number, optional unit suffix
#define ULN_CONN_ATTR_TYPE_DISCRETE_INT     1  // one of the row's list of names
#define ULN_CONN_ATTR_TYPE_STRING           2
#define ULN_CONN_ATTR_TYPE_UPPERCASE_STRING 3  // upper-cased before use
#define ULN_CONN_ATTR_TYPE_POINTER          4  // kept as given
#define ULN_CONN_ATTR_TYPE_CALLBACK         5  // treated like a pointer

#define ULN_CONN_ATTR_NO_SQL_ATTR  INT32_MIN  // the row has no ODBC attribute number
#define ULN_CONN_ATTR_NO_PROPERTY  (-1)       // the row is never forwarded to the server

// CONNTYPE values: how the application asked to reach the server (0 until set).
#define ULN_CONNTYPE_NONE  0
#define ULN_CONNTYPE_TCP   1
#define ULN_CONNTYPE_UNIX  2
#define ULN_CONNTYPE_IPC   3
#define ULN_CONNTYPE_SSL   6
#define ULN_CONNTYPE_IPCDA 7
#define ULN_CONNTYPE_IB    8

// Defaults that other code compares with (the table holds them; nothing else writes them).
#define ULN_CONN_ATTR_QUERY_TIMEOUT_DEFAULT 60
#define ULN_CONN_ATTR_LOGIN_TIMEOUT_DEFAULT 60

// The value every list's ending entry carries; no attribute accepts it.
#define ULN_CONN_ATTR_LIST_END_VALUE 4294967295LL

// One entry of a value list: a name and its value. The date-format list carries a text
// in mText instead. A list ends with an entry whose mKey is null.
typedef struct ulnDiscreteInt {
    const char *mKey;
    int64_t     mValue;
    const char *mText;
} ulnDiscreteInt;

typedef struct ulnConnAttribute {
    uint32_t              mConnAttrID;
    const char           *mKey;         // canonical keyword; "" when reachable only by number
    int32_t               mSQLAttrID;   // ULN_CONN_ATTR_NO_SQL_ATTR when none
    uint32_t              mAttrType;    // ULN_CONN_ATTR_TYPE_*
    int64_t               mMinValue;    // number: smallest value; text: shortest length
    int64_t               mDefValue;
    int64_t               mMaxValue;    // number: largest; text: longest, 0 = no limit
    const ulnDiscreteInt *mCheck;       // names, unit suffixes or substitutions; null: none
    int32_t               mPropertyID;  // server property, ULN_CONN_ATTR_NO_PROPERTY when none
} ulnConnAttribute;

typedef struct ulnConnAttrMap {
    const char *mKey;          // lower case; null in the ending row
    uint32_t    mConnAttrID;
} ulnConnAttrMap;

#define ULN_CONN_ATTR_KEYWORD_COUNT 103

extern const ulnConnAttribute gUlnConnAttrTable[ULN_CONN_ATTR_MAX];
extern const ulnConnAttrMap   gUlnConnAttrMap_KEYWORD[ULN_CONN_ATTR_KEYWORD_COUNT + 1];

extern const ulnDiscreteInt gULN_BOOL[];
extern const ulnDiscreteInt gULN_MUL_TIME[];
extern const ulnDiscreteInt gULN_MUL[];
extern const ulnDiscreteInt gULN_CONNTYPE[];
extern const ulnDiscreteInt gULN_SHARD_CONNTYPE[];
extern const ulnDiscreteInt gULN_SQL_TXN[];
extern const ulnDiscreteInt gSQL_OV_ODBC[];
extern const ulnDiscreteInt gULN_POOL[];
extern const ulnDiscreteInt gULN_ACCESS_MODE[];
extern const ulnDiscreteInt gULN_OPTIMIZER_MODE[];
extern const ulnDiscreteInt gULN_EXPLAIN_PLAN[];
extern const ulnDiscreteInt gULN_TRACELOG[];
extern const ulnDiscreteInt gULN_PRIVILEGE[];
extern const ulnDiscreteInt gSQL_DATE[];
extern const ulnDiscreteInt gNULL_LIST[];

// Keyword (aLength bytes, ASCII case ignored) to attribute id; ULN_CONN_ATTR_MAX when
// unknown or aLength is 0 or less.
uint32_t ulnGetConnAttrIDfromKEYWORD(const char *aKeyword, int32_t aLength);
// First row, in id order, whose ODBC attribute number is aSQLAttribute; ULN_CONN_ATTR_MAX
// when none.
uint32_t ulnGetConnAttrIDfromSQL_ATTR_ID(int32_t aSQLAttribute);
// The row's keyword, or "UNKNOWN" for an id outside the table.
const char *ulnGetConnAttrKEYWORDfromConnAttrId(uint32_t aConnAttrID);

// The set of attributes switched off on a connection.
typedef struct ulnConnAttrArr {
    uint32_t *mArr;
    uint32_t  mLen;    // ids held
    uint32_t  mSize;   // capacity in bytes
} ulnConnAttrArr;

#define ULN_CONN_ATTR_ARR_FIRST_COUNT 8

void    ulnConnAttrArrInit(ulnConnAttrArr *aArr);
void    ulnConnAttrArrReInit(ulnConnAttrArr *aArr);
void    ulnConnAttrArrFinal(ulnConnAttrArr *aArr);
// 0, or -1 when memory ran out (the set is then emptied and its memory freed).
int32_t ulnConnAttrArrAddId(ulnConnAttrArr *aArr, uint32_t aConnAttrID);
// 0 when the id is in the set, -1 when it is not.
int32_t ulnConnAttrArrHasId(const ulnConnAttrArr *aArr, uint32_t aConnAttrID);
