// The header reader as a link's receive calls it.
#include "cm/cmn/cmn.h"
#include "cm/cmp/cmp.h"

namespace {

#define CMP_PEER_INFO_KEY 0 // the link's implementation name and the peer's address

int cmpHeaderLinkPeerInfo(void *aLink, char *aBuffer, uint32_t aSize)
{
    cmnLinkPeer *sLink = (cmnLinkPeer *)aLink;
    if (sLink->mPeerOp == nullptr || sLink->mPeerOp->mGetInfo == nullptr) {
        return -1;
    }
    return sLink->mPeerOp->mGetInfo(sLink, aBuffer, aSize, CMP_PEER_INFO_KEY);
}

} // namespace

int cmpHeaderRead(cmnLinkPeer *aLink, cmpHeader *aHeader, cmbBlock *aBlock)
{
    return cmpHeaderReadPacket(&aLink->mPacketType, aHeader, aBlock, cmpHeaderLinkPeerInfo, aLink);
}
