// Connect and disconnect: the cores of SQLConnect, SQLDriverConnect and SQLDisconnect,
// the connect core (link kind, address, physical link) and the logical connect
// (ConnectEx and the session-property series in one message).
//
// Who calls: the API layer (ulnConnect, ulnDriverConnect, ulnDisconnect), XA and the
// connection pool (ulnDriverConnect, ulnDisconnect, ulnDisconnectLocal), failover
// (ulnConnectCoreLogicalConn after reconnecting). Each entry holds the connection's
// mutex for the whole call.
//
// Invariants: a connection is connected (mIsConnected 1) only with an open link and a
// session; every failed connect leaves it without a link. Attribute values stay on the
// handle across connect and disconnect. Passwords go to the server in ConnectEx only:
// the trace masks them and the output connection string leaves them out.
#pragma once

#include <cstdint>

#include "core/vqp/vqp.h"

struct ulnFnContext;
struct ulnDbc;
struct ulnPtContext;

// The package version and the platform suffix of the client type the logical connect
// announces.
#define ULN_CLIENT_PACKAGE_VERSION "7.1.0.3.7"
#define ULN_CLIENT_TYPE_SUFFIX     "-64LE"
// Most characters of a text ConnectEx carries.
#define ULN_CONNECT_TEXT_MAX       65535
// Server and user names SQLConnect takes.
#define ULN_CONNECT_NAME_MAX       512

/* ---- the connect core ---- */

int32_t ulnConnectCore(struct ulnDbc *aDbc, struct ulnFnContext *aFnContext);
int32_t ulnConnectCoreLogicalConn(struct ulnFnContext *aFnContext);
int32_t ulnDrvConnSendConnectReq(struct ulnFnContext *aFnContext, struct ulnPtContext *aPtContext);
// A port number in text: digits, blanks before them, a blank after them ending the
// number. 0 with the port in *aResult, or -1 (result untouched) for any other character
// or a port above 65,535. An empty text gives 0.
int32_t ulnDrvConnStrToInt(const char *aText, int32_t aLength, uint32_t *aResult);
// The port the variable of a host-and-port CONNTYPE gives (0 reads TCP's), for a
// connection whose PORT_NO is 0: 0, or -1 with the unset or invalid variable's diagnostic.
int32_t ulnDrvConnPortFromEnv(struct ulnFnContext *aFnContext, uint32_t aConnType, uint32_t *aPort);
void    ulnClosePhysicalConn(struct ulnDbc *aDbc);

/* ---- the entries ---- */

int16_t ulnConnect(struct ulnDbc *aDbc, const char *aServerName, int16_t aServerNameLength, const char *aUserName,
                   int16_t aUserNameLength, const char *aAuthentication, int16_t aAuthenticationLength);
int16_t ulnDriverConnect(struct ulnDbc *aDbc, const char *aInConnectionString, int16_t aInLength,
                         char *aOutConnectionString, int16_t aOutBufferLength, int16_t *aOutLength);
// SQLDriverConnect's completion: the driver never prompts, but a value outside
// SQL_DRIVER_NOPROMPT .. SQL_DRIVER_COMPLETE_REQUIRED is refused with HY110 on the
// connection; SQL_SUCCESS for the others.
int16_t ulnDriverConnectCheckCompletion(struct ulnDbc *aDbc, uint16_t aCompletion);
int16_t ulnDisconnect(struct ulnDbc *aDbc);
int16_t ulnDisconnectLocal(struct ulnDbc *aDbc);
int32_t ulnStringCheck(struct ulnFnContext *aFnContext, const char *aText, int32_t aLength, int32_t *aLengthOut);

/* ---- what the API layer provides (src/ul/ulc) ---- */

// The API layer's client type ("CLI").
const char *ulcGetClientType(void);
