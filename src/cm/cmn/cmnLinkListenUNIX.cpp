// The listening UNIX-domain link.
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "cm/cme/cme.h"
#include "cm/cmn/cmn.h"
#include "core/vqe/vqe.h"

namespace {

cmnLinkListenUNIX *cmnListenUNIX(cmnLink *aLink) { return static_cast<cmnLinkListenUNIX *>(aLink); }

int cmnLinkListenInitializeUNIX(cmnLink *aLink)
{
    cmnLinkListenUNIX *sLink = cmnListenUNIX(aLink);
    sLink->mSock.mHandle    = -1;
    sLink->mSock.mBlockMode = VQP_TRUE;
    sLink->mDispatchInfo    = 0;
    return 0;
}

int cmnLinkListenCloseUNIX(cmnLink *aLink)
{
    cmnLinkListenUNIX *sLink = cmnListenUNIX(aLink);
    if (sLink->mSock.mHandle != -1) {
        (void)vqpSockClose(&sLink->mSock);
        sLink->mSock.mHandle = -1;
    }
    return 0;
}

int cmnLinkListenFinalizeUNIX(cmnLink *aLink) { return aLink->mOp->mClose(aLink) == 0 ? 0 : -1; }

int cmnLinkListenGetSocketUNIX(cmnLink *aLink, void **aSocket)
{
    *aSocket = &cmnListenUNIX(aLink)->mSock;
    return 0;
}

int cmnLinkListenGetDispatchInfoUNIX(cmnLink *aLink, void *aDispatchInfo)
{
    *static_cast<int32_t *>(aDispatchInfo) = cmnListenUNIX(aLink)->mDispatchInfo;
    return 0;
}

int cmnLinkListenSetDispatchInfoUNIX(cmnLink *aLink, void *aDispatchInfo)
{
    cmnListenUNIX(aLink)->mDispatchInfo = *static_cast<int32_t *>(aDispatchInfo);
    return 0;
}

int cmnLinkListenListenUNIX(cmnLinkListen *aLink, cmiListenArg *aListenArg)
{
    cmnLinkListenUNIX      *sLink = cmnListenUNIX(aLink);
    const cmiUNIXListenArg *sArg  = &aListenArg->mUNIX;
    struct sockaddr_un      sAddr;
    if (sLink->mSock.mHandle != -1) {
        VQI_RAISE(CME_ERR_SOCKET_ALREADY_OPENED);
    }
    const char *sPath = sArg->mFilePath == nullptr ? "" : sArg->mFilePath;
    if (strlen(sPath) >= sizeof(sAddr.sun_path)) {
        VQI_RAISE(CME_ERR_UNIX_PATH_TRUNCATED);
    }

    vqp_rc_t sRc = vqpSockOpen(&sLink->mSock, AF_UNIX, SOCK_STREAM, 0);
    if (sRc != VQP_RC_SUCCESS) {
        sLink->mSock.mHandle = -1;
        VQI_RAISE(CME_ERR_SOCKET_OPEN, (int32_t)sRc);
    }
    int32_t sOn = 1;
    if (vqpSockSetOpt(&sLink->mSock, SOL_SOCKET, SO_REUSEADDR, &sOn, sizeof(sOn)) != VQP_RC_SUCCESS) {
        char sText[256];
        (void)vqpSnprintf(sText, sizeof(sText), "SO_REUSEADDR: %d", errno);
        VQI_RAISE(CME_ERR_SETSOCKOPT, sText);
    }

    memset(&sAddr, 0, sizeof(sAddr));
    sAddr.sun_family = AF_UNIX;
    (void)vqpSnprintf(sAddr.sun_path, sizeof(sAddr.sun_path), "%s", sPath);

    // A socket file left by an earlier listener is replaced; any other file at the path
    // (a data file given by mistake) is kept, and the bind below fails on it.
    struct stat sStat;
    if (lstat(sAddr.sun_path, &sStat) == 0 && S_ISSOCK(sStat.st_mode)) {
        (void)unlink(sAddr.sun_path);
    }

    sRc = vqpSockBind(&sLink->mSock, reinterpret_cast<const struct sockaddr *>(&sAddr), sizeof(sAddr), VQP_TRUE);
    if (sRc != VQP_RC_SUCCESS) {
        VQI_RAISE(CME_ERR_SOCKET_BIND, (int32_t)sRc);
    }
    if (vqpSockListen(&sLink->mSock, (int32_t)sArg->mBacklog) != VQP_RC_SUCCESS) {
        VQI_RAISE(CME_ERR_SOCKET_LISTEN);
    }
    return 0;
}

int cmnLinkListenAcceptUNIX(cmnLinkListen *aLink, cmnLinkPeer **aLinkPeer)
{
    cmnLinkListenUNIX *sLink     = cmnListenUNIX(aLink);
    cmnLink           *sNewLink  = nullptr;
    void              *sDescAddr = nullptr;
    *aLinkPeer                   = nullptr;

    if (cmnLinkAlloc(&sNewLink, CMN_LINK_TYPE_PEER_SERVER, aLink->mImpl) != 0 ||
        static_cast<cmnLinkPeer *>(sNewLink)->mPeerOp->mGetDesc(static_cast<cmnLinkPeer *>(sNewLink), &sDescAddr) !=
            0) {
        vqpSock            sScratch = {-1, VQP_TRUE};
        struct sockaddr_un sAddr;
        socklen_t          sAddrLen = sizeof(sAddr);
        if (vqpSockAccept(&sScratch, &sLink->mSock, reinterpret_cast<struct sockaddr *>(&sAddr), &sAddrLen) ==
            VQP_RC_SUCCESS) {
            (void)vqpSockClose(&sScratch);
        }
        if (sNewLink != nullptr) {
            VQE_ASSERT(cmnLinkFree(sNewLink) == 0);
        }
        return -1;
    }
    VQE_ASSERT(sDescAddr != nullptr);
    cmnLinkDescUNIX *sDesc    = static_cast<cmnLinkDescUNIX *>(sDescAddr);
    socklen_t        sAddrLen = sizeof(sDesc->mAddr);
    if (vqpSockAccept(&sDesc->mSock, &sLink->mSock, reinterpret_cast<struct sockaddr *>(&sDesc->mAddr), &sAddrLen) !=
        VQP_RC_SUCCESS) {
        VQI_SET_ERROR(CME_ERR_ACCEPT);
        VQE_ASSERT(cmnLinkFree(sNewLink) == 0);
        return -1;
    }

    cmnLinkPeer *sPeer = static_cast<cmnLinkPeer *>(sNewLink);
    *aLinkPeer         = sPeer;
    if (sPeer->mPeerOp->mSetOptions(sPeer, CMN_LINK_OPTION_NONE) != 0) {
        *aLinkPeer = nullptr;
        VQE_ASSERT(cmnLinkFree(sNewLink) == 0);
        return -1;
    }
    return 0;
}

} // namespace

const cmnLinkOp gCmnLinkListenOpUNIXClient = {
    .mName            = "UNIX-LISTEN",
    .mInitialize      = cmnLinkListenInitializeUNIX,
    .mFinalize        = cmnLinkListenFinalizeUNIX,
    .mClose           = cmnLinkListenCloseUNIX,
    .mGetSocket       = cmnLinkListenGetSocketUNIX,
    .mGetDispatchInfo = cmnLinkListenGetDispatchInfoUNIX,
    .mSetDispatchInfo = cmnLinkListenSetDispatchInfoUNIX,
};

const cmnLinkListenOp gCmnLinkListenListenOpUNIXClient = {
    .mListen = cmnLinkListenListenUNIX,
    .mAccept = cmnLinkListenAcceptUNIX,
};

int cmnLinkListenMapUNIX(cmnLink *aLink)
{
    VQE_ASSERT(aLink->mType == CMN_LINK_TYPE_LISTEN);
    VQE_ASSERT(aLink->mImpl == CMN_LINK_IMPL_UNIX);
    cmnLinkListen *sLink = static_cast<cmnLinkListen *>(aLink);
    sLink->mOp           = &gCmnLinkListenOpUNIXClient;
    sLink->mListenOp     = &gCmnLinkListenListenOpUNIXClient;
    return 0;
}

uint32_t cmnLinkListenSizeUNIX() { return (uint32_t)sizeof(cmnLinkListenUNIX); }
