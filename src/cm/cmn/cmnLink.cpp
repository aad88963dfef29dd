// The link factory and its tables.
#include "cm/cme/cme.h"
#include "cm/cmn/cmn.h"
#include "core/vqe/vqe.h"

// Builds client links of any transport from two constant tables and tears them down again. One
// index, made from implementation and type, picks both the map and size functions and the feature
// word, so a new kind of link needs a row in each table. cmnLinkAlloc checks the pair, allocates
// the size the row reports, fills the common fields, then lets the map function install the
// operations and runs their initialize step. cmnLinkFree reverses this through the same operations
// and releases the block.
#define CMN_ROW(aImpl, aType) [CMN_LINK_ALLOC_INFO_INDEX(aImpl, aType)]

// A pair of nulls marks a combination that cmnLinkAlloc refuses with CME_ERR_INVALID_LINK_TYPE.
// IPC and IPCDA, for example, have only their client peer row filled, while TCP, UNIX and IB fill
// all three.
const cmnLinkAllocInfo gCmnLinkAllocInfoClient[CMN_LINK_ALLOC_INFO_COUNT] = {
    CMN_ROW(CMN_LINK_IMPL_BASE, CMN_LINK_TYPE_LISTEN)       = {nullptr, nullptr},
    CMN_ROW(CMN_LINK_IMPL_BASE, CMN_LINK_TYPE_PEER_SERVER)  = {nullptr, nullptr},
    CMN_ROW(CMN_LINK_IMPL_BASE, CMN_LINK_TYPE_PEER_CLIENT)  = {nullptr, nullptr},
    CMN_ROW(CMN_LINK_IMPL_TCP, CMN_LINK_TYPE_LISTEN)        = {cmnLinkListenMapTCP, cmnLinkListenSizeTCP},
    CMN_ROW(CMN_LINK_IMPL_TCP, CMN_LINK_TYPE_PEER_SERVER)   = {cmnLinkPeerMapTCP, cmnLinkPeerSizeTCP},
    CMN_ROW(CMN_LINK_IMPL_TCP, CMN_LINK_TYPE_PEER_CLIENT)   = {cmnLinkPeerMapTCP, cmnLinkPeerSizeTCP},
    CMN_ROW(CMN_LINK_IMPL_UNIX, CMN_LINK_TYPE_LISTEN)       = {cmnLinkListenMapUNIX, cmnLinkListenSizeUNIX},
    CMN_ROW(CMN_LINK_IMPL_UNIX, CMN_LINK_TYPE_PEER_SERVER)  = {cmnLinkPeerMapUNIX, cmnLinkPeerSizeUNIX},
    CMN_ROW(CMN_LINK_IMPL_UNIX, CMN_LINK_TYPE_PEER_CLIENT)  = {cmnLinkPeerMapUNIX, cmnLinkPeerSizeUNIX},
    CMN_ROW(CMN_LINK_IMPL_IPC, CMN_LINK_TYPE_LISTEN)        = {nullptr, nullptr},
    CMN_ROW(CMN_LINK_IMPL_IPC, CMN_LINK_TYPE_PEER_SERVER)   = {nullptr, nullptr},
    CMN_ROW(CMN_LINK_IMPL_IPC, CMN_LINK_TYPE_PEER_CLIENT)   = {cmnLinkPeerClientMapIPC, cmnLinkPeerClientSizeIPC},
    CMN_ROW(CMN_LINK_IMPL_SSL, CMN_LINK_TYPE_LISTEN)        = {nullptr, nullptr},
    CMN_ROW(CMN_LINK_IMPL_SSL, CMN_LINK_TYPE_PEER_SERVER)   = {cmnLinkPeerMapSSL, cmnLinkPeerSizeSSL},
    CMN_ROW(CMN_LINK_IMPL_SSL, CMN_LINK_TYPE_PEER_CLIENT)   = {cmnLinkPeerMapSSL, cmnLinkPeerSizeSSL},
    CMN_ROW(CMN_LINK_IMPL_IPCDA, CMN_LINK_TYPE_LISTEN)      = {nullptr, nullptr},
    CMN_ROW(CMN_LINK_IMPL_IPCDA, CMN_LINK_TYPE_PEER_SERVER) = {nullptr, nullptr},
    CMN_ROW(CMN_LINK_IMPL_IPCDA, CMN_LINK_TYPE_PEER_CLIENT) = {cmnLinkPeerClientMapIPCDA, cmnLinkPeerClientSizeIPCDA},
    CMN_ROW(CMN_LINK_IMPL_IB, CMN_LINK_TYPE_LISTEN)         = {cmnLinkListenMapIB, cmnLinkListenSizeIB},
    CMN_ROW(CMN_LINK_IMPL_IB, CMN_LINK_TYPE_PEER_SERVER)    = {cmnLinkPeerMapIB, cmnLinkPeerSizeIB},
    CMN_ROW(CMN_LINK_IMPL_IB, CMN_LINK_TYPE_PEER_CLIENT)    = {cmnLinkPeerMapIB, cmnLinkPeerSizeIB},
};

// Feature bit 2 marks the server end of the links that have one.
const uint32_t gCmnLinkFeatureClient[CMN_LINK_ALLOC_INFO_COUNT] = {
    CMN_ROW(CMN_LINK_IMPL_BASE, CMN_LINK_TYPE_LISTEN)       = 0,
    CMN_ROW(CMN_LINK_IMPL_BASE, CMN_LINK_TYPE_PEER_SERVER)  = 0,
    CMN_ROW(CMN_LINK_IMPL_BASE, CMN_LINK_TYPE_PEER_CLIENT)  = 0,
    CMN_ROW(CMN_LINK_IMPL_TCP, CMN_LINK_TYPE_LISTEN)        = 0,
    CMN_ROW(CMN_LINK_IMPL_TCP, CMN_LINK_TYPE_PEER_SERVER)   = 2,
    CMN_ROW(CMN_LINK_IMPL_TCP, CMN_LINK_TYPE_PEER_CLIENT)   = 0,
    CMN_ROW(CMN_LINK_IMPL_UNIX, CMN_LINK_TYPE_LISTEN)       = 0,
    CMN_ROW(CMN_LINK_IMPL_UNIX, CMN_LINK_TYPE_PEER_SERVER)  = 2,
    CMN_ROW(CMN_LINK_IMPL_UNIX, CMN_LINK_TYPE_PEER_CLIENT)  = 0,
    CMN_ROW(CMN_LINK_IMPL_IPC, CMN_LINK_TYPE_LISTEN)        = 0,
    CMN_ROW(CMN_LINK_IMPL_IPC, CMN_LINK_TYPE_PEER_SERVER)   = 2,
    CMN_ROW(CMN_LINK_IMPL_IPC, CMN_LINK_TYPE_PEER_CLIENT)   = 0,
    CMN_ROW(CMN_LINK_IMPL_SSL, CMN_LINK_TYPE_LISTEN)        = 0,
    CMN_ROW(CMN_LINK_IMPL_SSL, CMN_LINK_TYPE_PEER_SERVER)   = 0,
    CMN_ROW(CMN_LINK_IMPL_SSL, CMN_LINK_TYPE_PEER_CLIENT)   = 0,
    CMN_ROW(CMN_LINK_IMPL_IPCDA, CMN_LINK_TYPE_LISTEN)      = 0,
    CMN_ROW(CMN_LINK_IMPL_IPCDA, CMN_LINK_TYPE_PEER_SERVER) = 0,
    CMN_ROW(CMN_LINK_IMPL_IPCDA, CMN_LINK_TYPE_PEER_CLIENT) = 0,
    CMN_ROW(CMN_LINK_IMPL_IB, CMN_LINK_TYPE_LISTEN)         = 0,
    CMN_ROW(CMN_LINK_IMPL_IB, CMN_LINK_TYPE_PEER_SERVER)    = 2,
    CMN_ROW(CMN_LINK_IMPL_IB, CMN_LINK_TYPE_PEER_CLIENT)    = 0,
};

#undef CMN_ROW

// This is a range test, so it holds only while every number from TCP to IB belongs to an
// implementation with rows in the tables. BASE has rows too, but they are all null.
vqp_bool_t cmnLinkIsSupportedImpl(int32_t aImpl)
{
    return (aImpl >= CMN_LINK_IMPL_TCP && aImpl <= CMN_LINK_IMPL_IB) ? VQP_TRUE : VQP_FALSE;
}

// On success the caller owns the new link and gives it back with cmnLinkFree. On failure *aLink is
// left untouched, so callers must go by the return value.
int cmnLinkAlloc(cmnLink **aLink, int32_t aType, int32_t aImpl)
{
    // Both range checks come before the index is computed, since an out-of-range value could
    // select another link's row or read past the end of the table.
    if (cmnLinkIsSupportedImpl(aImpl) != VQP_TRUE) {
        VQI_RAISE(CME_ERR_UNSUPPORTED_LINK_IMPL);
    }
    // A type the implementation does not have (a listening IPC link, say) is the
    // caller's mistake, reported rather than ended in an assertion.
    if (aType < CMN_LINK_TYPE_LISTEN || aType >= CMN_LINK_TYPE_MAX) {
        VQI_RAISE(CME_ERR_INVALID_LINK_TYPE);
    }
    const uint32_t          sIndex     = CMN_LINK_ALLOC_INFO_INDEX(aImpl, aType);
    const cmnLinkAllocInfo *sAllocInfo = &gCmnLinkAllocInfoClient[sIndex];
    // The values are in range here, but the row may still be empty: IPC with LISTEN passes both
    // checks above and stops at this one.
    if (sAllocInfo->mMap == nullptr || sAllocInfo->mSize == nullptr) {
        VQI_RAISE(CME_ERR_INVALID_LINK_TYPE);
    }

    void *sMemory = nullptr;
    // The row's size is that of the transport's own structure, not of cmnLink, so the map and
    // initialize steps can use the block as the larger type.
    if (vqpMemCalloc(&sMemory, 1, sAllocInfo->mSize()) != 0) {
        return -1;
    }
    cmnLink *sLink     = static_cast<cmnLink *>(sMemory);
    sLink->mType       = aType;
    sLink->mImpl       = aImpl;
    // The same index reads the feature table: a TCP server peer gets 2, a TCP client peer gets 0.
    sLink->mFeature    = gCmnLinkFeatureClient[sIndex];
    sLink->mPacketType = CMP_PACKET_TYPE_UNKNOWN;
    // Each node carries the link as its data and starts out on no list, which is the state
    // cmnLinkFree asserts for the dispatch node.
    cmtListInitNode(&sLink->mDispatchListNode, sLink);
    cmtListInitNode(&sLink->mReadyListNode, sLink);

    // The map function must run first, because it sets the mOp that the second call goes through.
    // If either fails, the block is freed without mFinalize, so an initialize step that fails has
    // to release whatever it took itself.
    if (sAllocInfo->mMap(sLink) != 0 || sLink->mOp->mInitialize(sLink) != 0) {
        vqpMemFree(sLink);
        return -1;
    }
    *aLink = sLink;
    return 0;
}

// The link must already be off the dispatch list. If finalize fails, the memory is not freed and
// the link still belongs to the caller.
int cmnLinkFree(cmnLink *aLink)
{
    VQE_ASSERT(cmtListIsEmpty(&aLink->mDispatchListNode));
    if (aLink->mOp->mFinalize(aLink) != 0) {
        return -1;
    }
    vqpMemFree(aLink);
    return 0;
}
