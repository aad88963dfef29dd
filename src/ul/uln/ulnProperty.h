// Session properties: the values the server keeps per session, each with a 2-byte id.
//
// gUlnPropertyTable holds one row per id: its name, the form of its value on the wire,
// whether the server's PropertyGet answer for it is taken, the connection field it lives
// in (offsetof(ulnDbc, ...)), the field's "unset" value and how the logical connect sends
// it. The request writer (PropertySetV2), the PropertyGet-result reader, the logical
// connect's series and the defaults at handle creation all read this one table; a new
// property is one row. The isolation-level mapping between ODBC levels and the wire code
// is written once here too.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ul/uln/ulnConnAttribute.h"
#include "ul/uln/ulnDbc.h"

enum ulnPropertyID : uint16_t {
    ULN_PROPERTY_CLIENT_PACKAGE_VERSION = 0,
    ULN_PROPERTY_PROTOCOL_VERSION = 1,
    ULN_PROPERTY_CLIENT_PID = 2,
    ULN_PROPERTY_CLIENT_TYPE = 3,
    ULN_PROPERTY_APP_INFO = 4,
    ULN_PROPERTY_NLS = 5,
    ULN_PROPERTY_AUTOCOMMIT = 6,
    ULN_PROPERTY_EXPLAIN_PLAN = 7,
    ULN_PROPERTY_ISOLATION_LEVEL = 8,
    ULN_PROPERTY_OPTIMIZER_MODE = 9,
    ULN_PROPERTY_HEADER_DISPLAY_MODE = 10,
    ULN_PROPERTY_STACK_SIZE = 11,
    ULN_PROPERTY_IDLE_TIMEOUT = 12,
    ULN_PROPERTY_QUERY_TIMEOUT = 13,
    ULN_PROPERTY_FETCH_TIMEOUT = 14,
    ULN_PROPERTY_UTRANS_TIMEOUT = 15,
    ULN_PROPERTY_DATE_FORMAT = 16,
    ULN_PROPERTY_SERVER_PACKAGE_VERSION = 18,
    ULN_PROPERTY_NLS_NCHAR_LITERAL_REPLACE = 19,
    ULN_PROPERTY_NLS_CHARACTERSET = 20,
    ULN_PROPERTY_NLS_NCHAR_CHARACTERSET = 21,
    ULN_PROPERTY_SERVER_FLAG = 22,  // kept negated in mServerFlag22
    ULN_PROPERTY_MAX_STATEMENTS_PER_SESSION = 23,
    ULN_PROPERTY_FAILOVER_SOURCE = 24,
    ULN_PROPERTY_DDL_TIMEOUT = 25,
    ULN_PROPERTY_TIME_ZONE = 26,
    ULN_PROPERTY_LOB_CACHE_THRESHOLD = 29,
    ULN_PROPERTY_SHARD_LINKER_TYPE = 31,
    ULN_PROPERTY_SHARD_NODE_NAME = 32,
    ULN_PROPERTY_SHARD_PIN = 33,
    ULN_PROPERTY_GLOBAL_TRANSACTION_LEVEL = 34,
    ULN_PROPERTY_SHARD_META_NUMBER = 35,
    ULN_PROPERTY_SHARD_CLIENT = 36,
    ULN_PROPERTY_SHARD_SESSION_TYPE = 37,
    ULN_PROPERTY_SHARD_CLIENT_CONNECTION_REPORT = 38,
    ULN_PROPERTY_MESSAGE_CALLBACK = 39,
};

// The form of a value in PropertySetV2 (and, for answered properties, in PropertyGetResult).
enum class ulnPropertyForm : uint8_t {
    None,       // not settable: the writer refuses the id
    Text,       // 4-byte length, then the text
    ShortText,  // as Text, at most ULN_PROPERTY_SHORT_TEXT_MAX bytes
    Host8,      // the 8 bytes the value points to, as a host-order number
    Eight,      // the value as an 8-byte number
    Byte,       // the value's low byte
    Four,       // the value as a 4-byte number
    Isolation,  // an ODBC isolation level as its 4-byte wire code
};

// The connection field a property lives in.
enum class ulnPropertyField : uint8_t {
    None,      // a client fact the series supplies, or a server fact not kept
    U8,
    U32,       // also int32_t fields: the same four bytes
    I64,
    Text,      // char *, owned by the connection
    Chars,     // an array of characters in the record
    Presence,  // a pointer: the value is 1 when it is set, else 0
};

// How the logical connect sends a property.
enum class ulnPropertyRule : uint8_t {
    NotSent,     // not part of the series
    SetWhenSet,  // Set when the field is not unset, else nothing
    SetOrGet,    // Set when the field is not unset, else Get
    Always,      // always Set
    Get,         // always Get
};

typedef struct ulnPropertyRow {
    uint16_t         mID;
    const char      *mName;
    ulnPropertyForm  mForm;
    ulnPropertyForm  mAnswer;   // the form of the server's answer taken; None when not taken
    ulnPropertyField mField;
    size_t           mOffset;   // offsetof(ulnDbc, field)
    int64_t          mUnset;    // the field's value when nobody set it
    ulnPropertyRule  mRule;
} ulnPropertyRow;

#define ULN_PROPERTY_ID_LIMIT       40  // ids below this may have a row
#define ULN_PROPERTY_SHORT_TEXT_MAX 40
// Ids at or above this have no answer form the reply reader can skip by.
#define ULN_PROPERTY_ANSWER_LIMIT   30

#define ULN_PROPERTY_SHARD_OFFSET(aField) (offsetof(ulnDbc, mShardDbcCxt) + offsetof(ulnShardDbcContext, aField))

// clang-format off
#define ULN_PROP(aID, aForm, aAnswer, aField, aOffset, aUnset, aRule) \
    {.mID = ULN_PROPERTY_##aID, .mName = #aID, .mForm = ulnPropertyForm::aForm, \
     .mAnswer = ulnPropertyForm::aAnswer, .mField = ulnPropertyField::aField, .mOffset = aOffset, \
     .mUnset = aUnset, .mRule = ulnPropertyRule::aRule}
#define ULN_PROP_DBC(aMember) offsetof(ulnDbc, aMember)
#define ULN_PROP_SHARD(aMember) ULN_PROPERTY_SHARD_OFFSET(aMember)
#define ULN_PROP_NONE 0

inline constexpr ulnPropertyRow gUlnPropertyTable[] = {
    //       id                             form       answer     field     offset                                   unset                          series
    // The client's own facts: the logical connect supplies their values.
    ULN_PROP(CLIENT_PACKAGE_VERSION,        Text,      None,      None,     ULN_PROP_NONE,                                0,                             Always),
    ULN_PROP(PROTOCOL_VERSION,              Host8,     None,      None,     ULN_PROP_NONE,                                0,                             Always),
    ULN_PROP(CLIENT_PID,                    Host8,     None,      None,     ULN_PROP_NONE,                                0,                             Always),
    ULN_PROP(CLIENT_TYPE,                   Text,      None,      None,     ULN_PROP_NONE,                                0,                             Always),
    ULN_PROP(APP_INFO,                      Text,      None,      Text,     ULN_PROP_DBC(mAppInfo),                       0,                             SetWhenSet),
    ULN_PROP(NLS,                           Text,      None,      Text,     ULN_PROP_DBC(mNlsUse),                        0,                             Always),
    ULN_PROP(AUTOCOMMIT,                    Byte,      Byte,      U8,       ULN_PROP_DBC(mAutoCommit),                    ULN_DBC_UNSET_BYTE,            SetOrGet),
    ULN_PROP(EXPLAIN_PLAN,                  Byte,      Byte,      U8,       ULN_PROP_DBC(mExplainPlan),                   ULN_DBC_UNSET_BYTE,            SetOrGet),
    ULN_PROP(ISOLATION_LEVEL,               Isolation, Isolation, U32,      ULN_PROP_DBC(mTxnIsolation),                  0,                             SetOrGet),
    ULN_PROP(OPTIMIZER_MODE,                Four,      Four,      U32,      ULN_PROP_DBC(mOptimizerMode),                 ULN_DBC_UNSET_FOUR,            SetOrGet),
    ULN_PROP(HEADER_DISPLAY_MODE,           Four,      Four,      U32,      ULN_PROP_DBC(mHeaderDisplayMode),             ULN_DBC_UNSET_FOUR,            SetOrGet),
    ULN_PROP(STACK_SIZE,                    Four,      Four,      U32,      ULN_PROP_DBC(mStackSize),                     ULN_DBC_UNSET_FOUR,            SetOrGet),
    ULN_PROP(IDLE_TIMEOUT,                  Four,      Four,      U32,      ULN_PROP_DBC(mIdleTimeout),                   ULN_DBC_UNSET_FOUR,            SetOrGet),
    // The attribute's default is asked for rather than sent.
    ULN_PROP(QUERY_TIMEOUT,                 Four,      Four,      U32,      ULN_PROP_DBC(mQueryTimeout),                  ULN_CONN_ATTR_QUERY_TIMEOUT_DEFAULT, SetOrGet),
    ULN_PROP(FETCH_TIMEOUT,                 Four,      Four,      U32,      ULN_PROP_DBC(mFetchTimeout),                  ULN_DBC_UNSET_FOUR,            SetOrGet),
    ULN_PROP(UTRANS_TIMEOUT,                Four,      Four,      U32,      ULN_PROP_DBC(mUtransTimeout),                 ULN_DBC_UNSET_FOUR,            SetOrGet),
    ULN_PROP(DATE_FORMAT,                   Text,      Text,      Text,     ULN_PROP_DBC(mDateFormat),                    0,                             SetOrGet),
    ULN_PROP(SERVER_PACKAGE_VERSION,        None,      Text,      Text,     ULN_PROP_DBC(mServerVersion),                 0,                             Get),
    ULN_PROP(NLS_NCHAR_LITERAL_REPLACE,     Four,      None,      U32,      ULN_PROP_DBC(mNlsNcharLiteralReplace),        0,                             Always),
    ULN_PROP(NLS_CHARACTERSET,              Text,      Text,      Text,     ULN_PROP_DBC(mNlsCharacterSet),               0,                             Get),
    ULN_PROP(NLS_NCHAR_CHARACTERSET,        Text,      Text,      Text,     ULN_PROP_DBC(mNlsNcharCharacterSet),          0,                             Get),
    ULN_PROP(SERVER_FLAG,                   None,      Byte,      U8,       ULN_PROP_DBC(mServerFlag22),                  0,                             Get),
    ULN_PROP(MAX_STATEMENTS_PER_SESSION,    Four,      Four,      U32,      ULN_PROP_DBC(mMaxStatementsPerSession),       ULN_DBC_UNSET_FOUR,            SetWhenSet),
    ULN_PROP(FAILOVER_SOURCE,               Text,      None,      Text,     ULN_PROP_DBC(mFailoverSource),                0,                             SetWhenSet),
    ULN_PROP(DDL_TIMEOUT,                   Four,      Four,      U32,      ULN_PROP_DBC(mDdlTimeout),                    0,                             SetOrGet),
    ULN_PROP(TIME_ZONE,                     Text,      None,      Text,     ULN_PROP_DBC(mTimeZone),                      0,                             SetWhenSet),
    ULN_PROP(LOB_CACHE_THRESHOLD,           Four,      Four,      U32,      ULN_PROP_DBC(mLobCacheThreshold),             ULN_DBC_UNSET_FOUR,            SetOrGet),
    ULN_PROP(SHARD_LINKER_TYPE,             Byte,      None,      U8,       ULN_PROP_SHARD(mShardLinkerType),             0,                             SetWhenSet),
    ULN_PROP(SHARD_NODE_NAME,               ShortText, None,      Chars,    ULN_PROP_SHARD(mShardTargetDataNodeName),     0,                             SetWhenSet),
    ULN_PROP(SHARD_PIN,                     Eight,     None,      I64,      ULN_PROP_SHARD(mShardPin),                    0,                             SetWhenSet),
    ULN_PROP(GLOBAL_TRANSACTION_LEVEL,      Byte,      Byte,      U8,       ULN_PROP_DBC(mGlobalTransactionLevel),        ULN_DBC_UNSET_BYTE,            SetOrGet),
    ULN_PROP(SHARD_META_NUMBER,             Eight,     None,      I64,      ULN_PROP_SHARD(mShardMetaNumber),             0,                             SetWhenSet),
    ULN_PROP(SHARD_CLIENT,                  Byte,      None,      U8,       ULN_PROP_SHARD(mShardClient),                 0,                             SetWhenSet),
    ULN_PROP(SHARD_SESSION_TYPE,            Byte,      None,      U8,       ULN_PROP_SHARD(mShardSessionType),            0,                             SetWhenSet),
    ULN_PROP(SHARD_CLIENT_CONNECTION_REPORT, None,     None,      None,     ULN_PROP_NONE,                                0,                             NotSent),
    ULN_PROP(MESSAGE_CALLBACK,              Byte,      None,      Presence, ULN_PROP_DBC(mMessageCallback),               0,                             Always),
};
// clang-format on
#undef ULN_PROP
#undef ULN_PROP_DBC
#undef ULN_PROP_SHARD
#undef ULN_PROP_NONE
#undef ULN_PROPERTY_SHARD_OFFSET

inline constexpr size_t gUlnPropertyCount = sizeof(gUlnPropertyTable) / sizeof(gUlnPropertyTable[0]);

// The row of an id, or null.
const ulnPropertyRow *ulnPropertyFind(uint16_t aID);

// The field of a row in a connection; null when the row has none.
void *ulnPropertyFieldOf(const ulnPropertyRow *aRow, ulnDbc *aDbc);
// Whether the row's field holds its unset value.
bool ulnPropertyIsUnset(const ulnPropertyRow *aRow, ulnDbc *aDbc);
// The field's value as PropertySetV2 takes it (a text pointer or a number).
const void *ulnPropertyValueOf(const ulnPropertyRow *aRow, ulnDbc *aDbc);
// Writes the unset value of every row with a field (text fields are left to their owner).
void ulnPropertyInitFields(ulnDbc *aDbc);

// ODBC isolation level (2, 4, 8) to wire code (0, 1, 2) and back; false for any other.
bool ulnPropertyIsolationToWire(uint64_t aLevel, uint32_t *aCode);
bool ulnPropertyIsolationFromWire(uint32_t aCode, uint32_t *aLevel);
