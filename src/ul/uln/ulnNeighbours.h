// The services of the driver's neighbours that the driver core calls: the XA resource
// manager (src/ul/ulx) and the shard client (src/ul/ulsd).
//
// Who calls: the driver core, which includes no header of a module above it; this is its
// one door to them (the include check in tests/ul/uln fails on any other). ulx.h and
// ulsd.h include this header, so each definition is compiled against its declaration
// here. The neighbours' reply callbacks stand in the driver's callback list
// (ulnCallback.h) with its own.
//
// Invariants: the records behind these calls are opaque here. The driver keeps an XA
// connection record's pointer in its connection handle and a shard node list's head in
// its handles, and only hands them back to these calls, never reading a field. The locks
// each call takes, and what a caller must hold, are described in ulx.h and ulsd.h.
#pragma once

#include <cstdint>

#include "ul/uln/ulnTypes.h"

struct ulnDbc;
struct ulnStmt;
struct ulnFnContext;
struct ulnDescRec;
struct ulnColumn;
struct ulxXaConnection;

// ---- XA ----

enum ulxConnStatus : int32_t {
    ULX_CONN_DISCONNECTED = 0,
    ULX_CONN_CONNECTED = 1,  // open, no active branch
    ULX_CONN_ACTIVE = 2,     // a branch has been started
};

// Enlisting an application handle: under the list mutex, finds the newest record
// (aRmid < 0) or the record of aRmid and links the handle to it; -1 when there is none.
int32_t          ulxConnEnlist(struct ulnDbc *aDbc, int32_t aRmid);
// Takes the handle out of the record it is enlisted in (nothing when it is not).
void             ulxConnUnenlist(struct ulnDbc *aDbc);
// The connection an enlisted handle works on: the record's, or the handle itself.
struct ulnDbc   *ulxConnSwitchDbc(struct ulnDbc *aDbc);
struct ulnDbc   *ulxConnGetDbc(ulxXaConnection *aXaConnection);
int32_t          ulxConnGetStatus(ulxXaConnection *aXaConnection);
void             ulxConnSetConn(ulxXaConnection *aXaConnection);
// The failover re-open: XaOperation open with the record's RMID and open flags, inside a
// call that already holds the connection's lock.
int32_t          ulxReOpenProtocol(ulxXaConnection *aXaConnection, int32_t *aResult);
// Hands the XA connections opened before the embedded-SQL runtime started to it.
int32_t          ulxXaRegisterOpenedConnections2QIRN(void);

// ---- The shard client ----

// Runs the deferred shard-node calls hung on the statement, after its request was sent
// and before its reply is read; nothing when none is hung.
void    ulsdStmtCallback(struct ulnStmt *aStmt);
// The same for the connection, after a connection-level request.
void    ulsdDbcCallback(struct ulnDbc *aDbc);

// Marks of a node's error reply: the shard meta number of the connection and of its
// linked shard connection rises to aNumber when that is larger; a node failure marks both.
void    ulsdRaiseShardMetaNumber(struct ulnDbc *aDbc, uint64_t aNumber);
void    ulsdMarkShardNodeFailure(struct ulnDbc *aDbc);
int32_t ulsdCallbackShardPrepareResultInternal(struct ulnFnContext *aFnContext, uint8_t aReadOnly);

// Application type of a value held in server format by the shard client (value and
// parameter types of ULN_TYPE_MT_BASE + MTYPE); ULN_CTYPE_MAX for MTYPE 28 or more.
ulnCTYPE ulsdTypeMap_MTYPE_CTYPE(ulnMTYPE aMTYPE);
// The application type of a buffer that holds a value in aMTYPE's in-memory form;
// ULN_CTYPE_MAX when the type has no such form (its value could never be sent, so the
// binding is refused rather than the execution failing).
ulnCTYPE ulsdValueTypeMap_MTYPE_CTYPE(ulnMTYPE aMTYPE);

// Appends a parameter value already in server format (APD type ULN_TYPE_MT_BASE + MTYPE)
// to the work chunk; 0, or -1 with a diagnostic for the row.
int32_t ulsdParamProcess_DATAs_ShardCore(struct ulnFnContext *aFnContext, struct ulnStmt *aStmt,
                                         struct ulnDescRec *aDescRecApd, struct ulnDescRec *aDescRecIpd,
                                         uint32_t aRowIndex, uint16_t aParamNumber, void *aUserDataPtr);
// The wire value at aSrc has aSrcLimit bytes of the row (or reply) behind it: no copy reads
// past them. The copy sets the column's data length (-1 NULL), the wire length consumed
// (what the caller steps by) and precision; -1 with nothing written when the value does
// not fit the slot or the room, or its type has no in-memory copy.
int32_t ulsdCacheRowCopyToUserBufferShardCore(struct ulnFnContext *aFnContext, struct ulnStmt *aStmt,
                                              uint8_t *aSrc, uint32_t aSrcLimit, struct ulnColumn *aColumn,
                                              uint32_t aPosition);
int32_t ulsdDataCopyFromMT(struct ulnFnContext *aFnContext, uint8_t *aSrc, uint32_t aSrcLimit, uint8_t *aDest,
                           uint32_t aRoom, struct ulnColumn *aColumn, uint32_t aSlotSize);
