// The communication layer's interface to the driver.
//
// The driver allocates and frees links, registers the sessions of its cancel path and
// talks to the server through protocol contexts; everything it needs of the layer goes
// through the cmi functions declared here. Each returns 0 or -1 with a section-7 error
// in the thread's error record (the link's own error passed on as it is).
#pragma once

#include <cstdint>

#include "cm/cmn/cmn.h"
#include "core/vqp/vqp.h"

/* ==== Links, sessions and dispatchers ==== */

// The driver's name for "no transport chosen yet"; never passed to the link functions.
#define CMI_LINK_IMPL_INVALID 7

typedef cmnLink     cmiLink;
typedef cmnLinkPeer cmiLinkPeer;

// A session: owned by its caller, registered with cmiAddSession and removed with
// cmiRemoveSession before the record goes away. The id (page * 512 + slot) is never 0
// while registered; it is reused by later sessions once removed.
struct cmiSession {
    cmnLinkPeer *mLink;           // bound peer link, null until bound
    void        *mOwner;
    uint16_t     mSessionID;      // 0 while not registered
    uint8_t      mBaseVersion;    // negotiated base protocol version; 0 when added
    uint8_t      mModuleID;       // 1 db, 2 rp
    uint8_t      mModuleVersion;  // negotiated module version; 0 when added
};

vqp_bool_t cmiIsSupportedLinkImpl(int32_t aImpl);
int cmiAllocLink(cmiLink **aLink, int32_t aType, int32_t aImpl);
int cmiFreeLink(cmiLink *aLink);
int cmiCloseLink(cmiLink *aLink);
int cmiWaitLink(cmiLink *aLink, int64_t aTimeout);
int cmiListenLink(cmiLink *aLink, cmiListenArg *aListenArg);
// Stores the accepted link in *aLinkPeer only on success.
int cmiAcceptLink(cmiLink *aLink, cmiLink **aLinkPeer);
int cmiGetLinkInfo(cmiLink *aLink, char *aBuffer, uint32_t aBufferSize, int32_t aKey);
// The four buffer-size calls succeed doing nothing on kinds without such a buffer.
int cmiGetLinkSndBufSize(cmiLink *aLink, int32_t *aSndBufSize);
int cmiSetLinkSndBufSize(cmiLink *aLink, int32_t aSndBufSize);
int cmiGetLinkRcvBufSize(cmiLink *aLink, int32_t *aRcvBufSize);
int cmiSetLinkRcvBufSize(cmiLink *aLink, int32_t aRcvBufSize);
int cmiCheckLink(cmiLink *aLink, vqp_bool_t *aIsClosed);
int cmiShutdownLink(cmiLink *aLink, int32_t aDirection);

// aModuleID: 1 db or 2 rp; "Unknown module" above 2, module 0 is a broken invariant.
int cmiAddSession(cmiSession *aSession, void *aOwner, uint8_t aModuleID);
int cmiRemoveSession(cmiSession *aSession);
// A null link unbinds; binding over a bound link or binding a listening link fails.
int cmiSetLinkForSession(cmiSession *aSession, cmiLink *aLink);
int cmiGetLinkForSession(cmiSession *aSession, cmiLink **aLink);

/* ==== end of Links, sessions and dispatchers ==== */
