// Failover: the connection's server list, connect-time failover (CTF) and session
// failover (STF).
//
// Who calls: SQLConnect and SQLDriverConnect rebuild the server list before every connect
// (ulnFailoverBuildServerList); the connect core hands a failed connect to
// ulnFailoverDoCTF; the protocol context hands every lost link to ulnFailoverDoSTF. The
// connection handle sets the failover part up and releases it (ulnFailoverInitialize,
// ulnFailoverFinalize, declared in ulnDbc.h).
//
// Invariants:
// - Only TCP, SSL and InfiniBand connections have a server list; it is never empty once
//   built with ALTERNATE_SERVERS set: the primary server first, then the alternates in
//   text order. Every entry is one allocation holding the record and its texts, owned by
//   the list; mFailoverCurrentServer points into the list or is null.
// - Everything here runs on the thread of the failing call with the connection's mutex
//   held, except the application's success callback (event 1), which runs with the mutex
//   released; mFailoverInCallback marks every callback window, and no session failover
//   starts while it is set.
// - The time-based choice of load balancing reads its clock through a seam, so tests pick
//   the clock.
#pragma once

#include <cstdint>

#include "core/vqp/vqp.h"

struct ulnDbc;
struct ulnFnContext;

typedef struct ulnFailoverServerInfo {
    char    *mHost;       // without brackets
    uint16_t mPort;
    char    *mDBName;     // null when the entry names no database
    int32_t  mDBNameLen;  // 0 when none
} ulnFailoverServerInfo;

// Events of the failover callback, and the answer that stops a failover.
#define ULN_FAILOVER_EVENT_BEGIN   0
#define ULN_FAILOVER_EVENT_SUCCESS 1
#define ULN_FAILOVER_EVENT_FAILED  2
#define ULN_FAILOVER_QUIT          4
// What the driver's own callback answers.
#define ULN_FAILOVER_GO_ON         3

typedef uint32_t (*ulnFailoverCallbackFunc)(void *aDbc, void *aAppContext, uint32_t aEvent);

// The application's record (connection attribute 2039). The application keeps it; the
// driver fills mDBC in when it is null.
typedef struct ulnFailoverCallbackContext {
    void                   *mDBC;
    void                   *mAppContext;
    ulnFailoverCallbackFunc mFailoverCallbackFunc;
} ulnFailoverCallbackContext;

// Kinds of failover, indexing gFailoverTypeName.
#define ULN_FAILOVER_TYPE_CTF 0
#define ULN_FAILOVER_TYPE_STF 1
extern const char *const gFailoverTypeName[2];

// The failover source text sent to the server is cut to this many characters.
#define ULN_FAILOVER_SOURCE_MAX 256

/* ---- the server list ---- */

// Rebuilds the call's connection's list and chooses the current server (by load balance
// when it is on); the Database attribute becomes that server's database. 0, or -1 with
// the list emptied and the diagnostic on the call.
int32_t ulnFailoverBuildServerList(struct ulnFnContext *aFnContext);
// The entry of the connection's own server (Server, else DSN, else the local host; PORT_NO,
// else the link kind's port variable; Database).
int32_t ulnFailoverCreatePrimaryServerInfo(struct ulnFnContext *aFnContext, ulnFailoverServerInfo **aServerInfo);
// Parses an ALTERNATE_SERVERS text, "(host:port[/db], ...)", and appends its entries.
// Entries appended before a bad item stay until the caller clears the list.
int32_t ulnFailoverAddServerList(struct ulnFnContext *aFnContext, const char *aText);

// One entry; aDBName null or empty for none. -1 only when memory runs out.
int32_t ulnFailoverCreateServerInfo(ulnFailoverServerInfo **aServerInfo, const char *aHost, uint16_t aPort,
                                    const char *aDBName);
void    ulnFailoverDestroyServerInfo(ulnFailoverServerInfo *aServerInfo);
// Appends an entry the list then owns; the array grows by 10. -1 when memory runs out
// (the entry stays the caller's).
int32_t ulnFailoverAddServer(struct ulnDbc *aDbc, ulnFailoverServerInfo *aServerInfo);
// Frees every entry; the count and the current server become 0 and null.
void    ulnFailoverClearServerList(struct ulnDbc *aDbc);
vqp_bool_t ulnFailoverIsOn(struct ulnDbc *aDbc);
// Host and port of the current server: 0, or -1 when there is none.
int32_t ulnFailoverGetCurrentAddress(struct ulnDbc *aDbc, const char **aHost, uint16_t *aPort);

// A number taken from the clock, (seconds x 1,000,000 + microseconds + 3,600 x the
// daylight-saving flag) in unsigned 32-bit arithmetic: 0, or -1 when the clock fails.
int32_t ulnFailoverTimeNumber(uint32_t *aNumber);
// Test seam: the clock read by ulnFailoverTimeNumber; null restores the system's.
typedef int32_t (*ulnFailoverClock)(vqpTimeValue *aTime, int32_t *aDaylightSaving);
void    ulnFailoverSetClock(ulnFailoverClock aClock);

/* ---- failing over ---- */

// 1 when the connection has no diagnostic or its first is of the failover class (a lost
// or refused link, a time-out, a name that does not resolve, the server's own "try
// elsewhere"), else 0.
vqp_bool_t ulnDiagRecIsNeedFailover(struct ulnDbc *aDbc);
// Connect-time failover after a failed connect: 0 when another server (or the same one
// again) connected and logged in, else -1 with the last attempt's diagnostic.
int32_t ulnFailoverDoCTF(struct ulnFnContext *aFnContext);
// Tries the servers of the list, the current one first: 0 or -1.
int32_t ulnFailoverCore(struct ulnFnContext *aFnContext, uint32_t aFailoverType);
// Connects to one server with CONNECTION_RETRY_COUNT attempts, CONNECTION_RETRY_DELAY
// seconds apart (slept with the connection's mutex held), then logs in: 0 or -1.
int32_t ulnFailoverConnect(struct ulnFnContext *aFnContext, uint32_t aFailoverType,
                           ulnFailoverServerInfo *aServerInfo);
// Re-opens the connection's XA connection on a new session: 0 or -1.
int32_t ulnFailoverXaReOpen(struct ulnDbc *aDbc);
// The callback used when the application installed none: one trace line, answers 3.
uint32_t ulnDummyFailoverCallbackFunction(void *aDbc, void *aAppContext, uint32_t aEvent);
