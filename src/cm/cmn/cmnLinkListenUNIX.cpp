// The listening UNIX-domain link.
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "cm/cme/cme.h"
#include "cm/cmn/cmn.h"

namespace {

int cmnLinkListenListenUNIX(cmnLinkListen *aLink, cmiListenArg *aListenArg)
{
    vqpSock                *sSock = &static_cast<cmnLinkListenUNIX *>(aLink)->mSock;
    const cmiUNIXListenArg *sArg  = &aListenArg->mUNIX;
    struct sockaddr_un      sAddr;
    if (sSock->mHandle != -1) {
        VQI_RAISE(CME_ERR_SOCKET_ALREADY_OPENED);
    }
    const char *sPath = sArg->mFilePath == nullptr ? "" : sArg->mFilePath;
    if (strlen(sPath) >= sizeof(sAddr.sun_path)) {
        VQI_RAISE(CME_ERR_UNIX_PATH_TRUNCATED);
    }

    memset(&sAddr, 0, sizeof(sAddr));
    sAddr.sun_family = AF_UNIX;
    (void)vqpSnprintf(sAddr.sun_path, sizeof(sAddr.sun_path), "%s", sPath);

    // A socket file left by an earlier listener is replaced; any other file at the path
    // (a data file given by mistake) is kept, and the bind fails on it.
    struct stat sStat;
    if (lstat(sAddr.sun_path, &sStat) == 0 && S_ISSOCK(sStat.st_mode)) {
        (void)unlink(sAddr.sun_path);
    }

    return cmnSockListen(sSock, AF_UNIX, reinterpret_cast<const struct sockaddr *>(&sAddr), sizeof(sAddr), VQP_FALSE,
                         sArg->mBacklog);
}

} // namespace

// The listening UNIX link's operations by name, each the shared socket-link step (cmn.h)
// fitted to the UNIX records; Listen is the link's own, above.
namespace {

constexpr auto cmnLinkListenInitializeUNIX      = cmnLinkListenInitializeOf<cmnLinkListenUNIX>;
constexpr auto cmnLinkListenFinalizeUNIX        = cmnLinkListenFinalizeOf<cmnLinkListenUNIX>;
constexpr auto cmnLinkListenCloseUNIX           = cmnLinkListenCloseOf<cmnLinkListenUNIX>;
constexpr auto cmnLinkListenGetSocketUNIX       = cmnLinkGetSocketOf<cmnLinkListenUNIX>;
constexpr auto cmnLinkListenGetDispatchInfoUNIX = cmnLinkGetDispatchInfoOf<cmnLinkListenUNIX>;
constexpr auto cmnLinkListenSetDispatchInfoUNIX = cmnLinkSetDispatchInfoOf<cmnLinkListenUNIX>;
constexpr auto cmnLinkListenAcceptUNIX          = cmnLinkListenAcceptOf<cmnLinkListenUNIX, cmnLinkDescUNIX>;

} // namespace

constinit const cmnLinkOp gCmnLinkListenOpUNIXClient = {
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
    return cmnLinkListenMapSock(aLink, CMN_LINK_IMPL_UNIX, &gCmnLinkListenOpUNIXClient,
                                &gCmnLinkListenListenOpUNIXClient);
}

uint32_t cmnLinkListenSizeUNIX() { return (uint32_t)sizeof(cmnLinkListenUNIX); }
