// The driver's link functions: thin calls into the link's tables.
#include "cm/cme/cme.h"
#include "cm/cmi/cmi.h"
#include "core/vqe/vqe.h"

namespace {

// The cast to the peer type has no run-time check of its own, so the type tag is asserted first.
// Both the server and the client end pass; a listening link does not.
cmnLinkPeer *cmiPeer(cmiLink *aLink)
{
    VQE_ASSERT(aLink->mType == CMN_LINK_TYPE_PEER_SERVER || aLink->mType == CMN_LINK_TYPE_PEER_CLIENT);
    return static_cast<cmnLinkPeer *>(aLink);
}

cmnLinkListen *cmiListen(cmiLink *aLink)
{
    VQE_ASSERT(aLink->mType == CMN_LINK_TYPE_LISTEN);
    return static_cast<cmnLinkListen *>(aLink);
}

} // namespace

vqp_bool_t cmiIsSupportedLinkImpl(int32_t aImpl) { return cmnLinkIsSupportedImpl(aImpl); }

int cmiAllocLink(cmiLink **aLink, int32_t aType, int32_t aImpl) { return cmnLinkAlloc(aLink, aType, aImpl); }

int cmiFreeLink(cmiLink *aLink) { return cmnLinkFree(aLink); }

// Closing goes through the table common to all links, so no downcast is needed and listening and
// peer links are both accepted.
int cmiCloseLink(cmiLink *aLink) { return aLink->mOp->mClose(aLink); }

int cmiWaitLink(cmiLink *aLink, int64_t aTimeout)
{
    // Waits for readability only; cmiSend waits for writability by calling the dispatcher itself.
    return cmnDispatcherWaitLink(aLink, CMN_DIRECTION_RD, aTimeout);
}

int cmiListenLink(cmiLink *aLink, cmiListenArg *aListenArg)
{
    cmnLinkListen *sLink = cmiListen(aLink);
    return sLink->mListenOp->mListen(sLink, aListenArg);
}

int cmiAcceptLink(cmiLink *aLink, cmiLink **aLinkPeer)
{
    cmnLinkListen *sLink     = cmiListen(aLink);
    // The accepted link lands in a local of the peer type, and the caller's pointer is assigned
    // only on success, so a failed accept leaves it untouched.
    cmnLinkPeer   *sLinkPeer = nullptr;
    if (sLink->mListenOp->mAccept(sLink, &sLinkPeer) != 0) {
        return -1;
    }
    *aLinkPeer = sLinkPeer;
    return 0;
}

int cmiGetLinkInfo(cmiLink *aLink, char *aBuffer, uint32_t aBufferSize, int32_t aKey)
{
    cmnLinkPeer *sLink = cmiPeer(aLink);
    return sLink->mPeerOp->mGetInfo(sLink, aBuffer, aBufferSize, aKey);
}

int cmiGetLinkSndBufSize(cmiLink *aLink, int32_t *aSndBufSize)
{
    cmnLinkPeer *sLink = cmiPeer(aLink);
    // A link whose table has no such entry yields 0 with aSndBufSize unwritten, so the caller
    // should give it a value beforehand.
    return sLink->mPeerOp->mGetSndBufSize == nullptr ? 0 : sLink->mPeerOp->mGetSndBufSize(sLink, aSndBufSize);
}

int cmiSetLinkSndBufSize(cmiLink *aLink, int32_t aSndBufSize)
{
    cmnLinkPeer *sLink = cmiPeer(aLink);
    // With a null entry the request is dropped and 0 returned, so 0 alone does not prove that the
    // size changed.
    return sLink->mPeerOp->mSetSndBufSize == nullptr ? 0 : sLink->mPeerOp->mSetSndBufSize(sLink, aSndBufSize);
}

int cmiGetLinkRcvBufSize(cmiLink *aLink, int32_t *aRcvBufSize)
{
    cmnLinkPeer *sLink = cmiPeer(aLink);
    return sLink->mPeerOp->mGetRcvBufSize == nullptr ? 0 : sLink->mPeerOp->mGetRcvBufSize(sLink, aRcvBufSize);
}

int cmiSetLinkRcvBufSize(cmiLink *aLink, int32_t aRcvBufSize)
{
    cmnLinkPeer *sLink = cmiPeer(aLink);
    return sLink->mPeerOp->mSetRcvBufSize == nullptr ? 0 : sLink->mPeerOp->mSetRcvBufSize(sLink, aRcvBufSize);
}

int cmiCheckLink(cmiLink *aLink, vqp_bool_t *aIsClosed)
{
    cmnLinkPeer *sLink = cmiPeer(aLink);
    // Unlike the buffer size entries, mCheck is called without a null test, so a peer link's table
    // must supply it.
    return sLink->mPeerOp->mCheck(sLink, aIsClosed);
}

int cmiShutdownLink(cmiLink *aLink, int32_t aDirection)
{
    cmnLinkPeer *sLink = cmiPeer(aLink);
    return sLink->mPeerOp->mShutdown(sLink, aDirection, 0);
}
