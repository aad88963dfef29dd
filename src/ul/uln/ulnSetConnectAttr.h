// Setting connection attributes: SQLSetConnectAttr, connection-string pairs, data-source
// entries and SQLConnect's arguments all end in ulnSetConnAttr, the one check-and-store
// step.
//
// Who calls: the API layer (ulnSetConnectAttr), the connection-string parser (the pair
// callback ulnCallbackSetConnAttr), the data-source file, SQLConnect and the connect core
// (ulnSetConnAttrById). All of it runs inside a driver call holding the connection's
// mutex.
//
// Invariants:
// - A value is checked against its row of gUlnConnAttrTable before anything changes; a
//   refusal leaves a diagnostic and the stored value as it was.
// - An attribute with a server property is sent at once on a connected handle and is
//   stored only when the server accepted it; before connect it is only stored and the
//   logical connect sends it later.
// - An attribute the server refused stays switched off (accepted, no effect) until the
//   next connect on the handle.
// - CONNTYPE and SHARD_CONNTYPE keep the first value set on a handle.
//
// Values: number, list and pointer attributes carry the value itself in the pointer
// (pointer-wide, read as a signed 64-bit integer); text attributes carry a text pointer
// and its byte length, not necessarily terminated.
#pragma once

#include <cstdint>

struct ulnFnContext;
struct ulnDbc;

// Reports of the connection-string parser to its pair callback, and the callback's
// answers (they combine).
#ifndef ULN_CONNSTR_PAIR
#define ULN_CONNSTR_PAIR          0  // a pair with a value
#define ULN_CONNSTR_PAIR_NO_VALUE 1  // a pair without a value
#define ULN_CONNSTR_FORMAT_ERROR  2  // keyword argument: the offending character or null
#define ULN_CONNSTR_COUNT         1  // count this pair
#define ULN_CONNSTR_STOP          2  // stop now, returning the count
#define ULN_CONNSTR_FAIL          4  // stop with failure
#endif

// The filter that lets every pair through; any other filter is the one attribute id to
// handle.
#define ULN_CONNSTR_FILTER_ALL 93

// The core of SQLSetConnectAttr and its ODBC 2 and wide forms.
int16_t ulnSetConnectAttr(struct ulnDbc *aDbc, int32_t aAttribute, void *aValue, int32_t aStringLength);

// An ODBC attribute number and value (text length by the ODBC string-length codes).
int32_t ulnSetConnAttrBySQLConstant(ulnFnContext *aFnContext, int32_t aSQLAttribute, void *aValue,
                                    int32_t aStringLength);
// A text value of attribute aConnAttrID, converted by the attribute's kind of value.
int32_t ulnSetConnAttrById(ulnFnContext *aFnContext, uint32_t aConnAttrID, const char *aText, int32_t aLength);
// The text step: named substitutions of the row's list, an empty text as none.
int32_t ulnConnAttrProcessStringAttr(ulnFnContext *aFnContext, uint32_t aConnAttrID, const char *aText,
                                     int32_t aLength);
// The check and store of every road. 0 or -1 with a diagnostic.
int32_t ulnSetConnAttr(ulnFnContext *aFnContext, uint32_t aConnAttrID, void *aValue, int32_t aLength);
int32_t ulnSetConnAttrConnType(ulnFnContext *aFnContext, uint32_t aConnType);

// The connection-string parser's pair callback; returns ULN_CONNSTR_* answer bits.
int32_t ulnCallbackSetConnAttr(ulnFnContext *aFnContext, int32_t aKind, int32_t aPosition, const char *aKeyword,
                               int32_t aKeywordLength, const char *aValue, int32_t aValueLength, uint32_t aFilter);
// The 01S00 warning for a pair that was not used; the result of adding it.
int32_t ulnErrorConnStrPairIgnored(ulnFnContext *aFnContext, const char *aKeyword, int32_t aKeywordLength,
                                   const char *aValue, int32_t aValueLength);
// A hook for system profiles; this driver keeps none. Always 0.
int32_t ulnSetConnAttrByProfileFunc(ulnFnContext *aFnContext, const char *aDataSourceName,
                                    const char *aSectionName);

// What setting each attribute does, one row per attribute id (ulnSetConnAttrTable.cpp).
// mApply gets the checked value; mOffset and mWidth name the connection field of the
// shared store steps (width 1, 4 or 8 bytes; a text field's width is 0).
struct ulnSetConnAttrAction;
typedef int32_t (*ulnSetConnAttrApply)(ulnFnContext *aFnContext, struct ulnDbc *aDbc, uint32_t aConnAttrID,
                                       const struct ulnSetConnAttrAction *aAction, void *aValue, int32_t aLength);
typedef struct ulnSetConnAttrAction {
    ulnSetConnAttrApply mApply;
    uint32_t            mOffset;
    uint8_t             mWidth;
    uint8_t             mTextRequired;  // a null text is refused with HY090
} ulnSetConnAttrAction;

#define ULN_SET_CONN_ATTR_ACTION_COUNT 93
extern const ulnSetConnAttrAction gUlnSetConnAttrActions[ULN_SET_CONN_ATTR_ACTION_COUNT];

// The shared steps and the attribute-specific ones the table points at.
int32_t ulnSetConnAttrIgnore(ulnFnContext *, struct ulnDbc *, uint32_t, const ulnSetConnAttrAction *, void *, int32_t);
int32_t ulnSetConnAttrStoreNumber(ulnFnContext *, struct ulnDbc *, uint32_t, const ulnSetConnAttrAction *, void *,
                                  int32_t);
int32_t ulnSetConnAttrStoreFlag(ulnFnContext *, struct ulnDbc *, uint32_t, const ulnSetConnAttrAction *, void *,
                                int32_t);
int32_t ulnSetConnAttrStoreText(ulnFnContext *, struct ulnDbc *, uint32_t, const ulnSetConnAttrAction *, void *,
                                int32_t);
int32_t ulnSetConnAttrStoreBracketed(ulnFnContext *, struct ulnDbc *, uint32_t, const ulnSetConnAttrAction *, void *,
                                     int32_t);
int32_t ulnSetConnAttrNlsUse(ulnFnContext *, struct ulnDbc *, uint32_t, const ulnSetConnAttrAction *, void *,
                             int32_t);
int32_t ulnSetConnAttrAutoCommit(ulnFnContext *, struct ulnDbc *, uint32_t, const ulnSetConnAttrAction *, void *,
                                 int32_t);
int32_t ulnSetConnAttrLoginTimeout(ulnFnContext *, struct ulnDbc *, uint32_t, const ulnSetConnAttrAction *, void *,
                                   int32_t);
int32_t ulnSetConnAttrConnectionTimeout(ulnFnContext *, struct ulnDbc *, uint32_t, const ulnSetConnAttrAction *,
                                        void *, int32_t);
int32_t ulnSetConnAttrPacketSize(ulnFnContext *, struct ulnDbc *, uint32_t, const ulnSetConnAttrAction *, void *,
                                 int32_t);
int32_t ulnSetConnAttrTxnIsolation(ulnFnContext *, struct ulnDbc *, uint32_t, const ulnSetConnAttrAction *, void *,
                                   int32_t);
int32_t ulnSetConnAttrConnTypeAction(ulnFnContext *, struct ulnDbc *, uint32_t, const ulnSetConnAttrAction *, void *,
                                     int32_t);
int32_t ulnSetConnAttrAsyncEnable(ulnFnContext *, struct ulnDbc *, uint32_t, const ulnSetConnAttrAction *, void *,
                                  int32_t);
int32_t ulnSetConnAttrPortNo(ulnFnContext *, struct ulnDbc *, uint32_t, const ulnSetConnAttrAction *, void *,
                             int32_t);
int32_t ulnSetConnAttrMessageCallback(ulnFnContext *, struct ulnDbc *, uint32_t, const ulnSetConnAttrAction *, void *,
                                      int32_t);
int32_t ulnSetConnAttrEnlist(ulnFnContext *, struct ulnDbc *, uint32_t, const ulnSetConnAttrAction *, void *,
                             int32_t);
int32_t ulnSetConnAttrXaRmid(ulnFnContext *, struct ulnDbc *, uint32_t, const ulnSetConnAttrAction *, void *,
                             int32_t);
int32_t ulnSetConnAttrPath(ulnFnContext *, struct ulnDbc *, uint32_t, const ulnSetConnAttrAction *, void *,
                           int32_t);
int32_t ulnSetConnAttrTimeZone(ulnFnContext *, struct ulnDbc *, uint32_t, const ulnSetConnAttrAction *, void *,
                               int32_t);
int32_t ulnSetConnAttrSockRcvBuf(ulnFnContext *, struct ulnDbc *, uint32_t, const ulnSetConnAttrAction *, void *,
                                 int32_t);
int32_t ulnSetConnAttrShardNodeName(ulnFnContext *, struct ulnDbc *, uint32_t, const ulnSetConnAttrAction *, void *,
                                    int32_t);
int32_t ulnSetConnAttrShardConnType(ulnFnContext *, struct ulnDbc *, uint32_t, const ulnSetConnAttrAction *, void *,
                                    int32_t);
