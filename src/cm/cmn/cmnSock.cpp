// Socket primitives of the socket links, the resolver wrapper and the address walk.
#include <cerrno>
#include <cstring>

#include "cm/cme/cme.h"
#include "cm/cmn/cmn.h"
#include "core/vqe/vqe.h"

// Moves bytes between blocks and sockets, turns host names into connected sockets and cuts the
// incoming stream into packets. The input and output loops work on a cmnSockIo table, which
// supplies both the calls and the error codes to raise; gCmnSockIoPlain ties them to ordinary
// sockets. Connecting follows the same pattern with cmnSockConnectOp: addresses are resolved,
// ordered and tried in turn until one answers. Packet receiving reads a header, then the payload,
// and parks unfinished or surplus bytes in a pending block that the caller must pass in again next
// time.
int cmnSockCheckIo(const cmnSockIo *aIo, void *aSock, vqp_bool_t *aIsClosed)
{
    uint8_t  sScratch = 0;
    size_t   sCount   = 0;
    vqp_rc_t sRc;
    do {
        // MSG_PEEK leaves the byte in the stream for the real receive, and MSG_DONTWAIT keeps the
        // check from blocking on a quiet connection.
        sRc = aIo->mRecv(aSock, &sScratch, 1, MSG_PEEK | MSG_DONTWAIT, &sCount);
    } while (sRc == EINTR);

    // Waiting data and an empty queue both mean the connection is open. A reset, a refusal or end
    // of file is an answer, not an error, so the call still returns 0.
    switch (sRc) {
    case VQP_RC_SUCCESS:
    case EAGAIN:
        *aIsClosed = VQP_FALSE;
        return 0;
    case ECONNRESET:
    case ECONNREFUSED:
    case VQP_RC_END_OF_FILE:
        *aIsClosed = VQP_TRUE;
        return 0;
    default:
        VQI_RAISE(aIo->mReadFailure);
    }
}

// Reads until the block holds at least aSize bytes, counting those already in it. Each read asks
// for all the room left, so with 10 bytes present and aSize 16 the block may end up with 16 or
// with many more; the surplus is the caller's to separate.
int cmnSockRecvIo(const cmnSockIo *aIo, cmbBlock *aBlock, cmnLinkPeer *aLink, void *aSock, uint16_t aSize,
                  int64_t aTimeout)
{
    // A larger aSize could never be reached: the block would fill up and the loop would go on
    // asking for zero bytes.
    VQE_ASSERT(aSize <= aBlock->mBlockSize);
    while (aBlock->mDataSize < aSize) {
        // With a limit the wait comes before each read, so a blocking socket cannot hold the
        // thread in the read itself. Without one, the dispatcher is used only after EAGAIN.
        if (aTimeout != VQP_TIME_INFINITE && cmnDispatcherWaitLink(aLink, CMN_DIRECTION_RD, aTimeout) != 0) {
            return -1;
        }
        size_t   sCount = 0;
        vqp_rc_t sRc    = aIo->mRecv(aSock, aBlock->mData + aBlock->mDataSize,
                                     (size_t)(aBlock->mBlockSize - aBlock->mDataSize), 0, &sCount);
        switch (sRc) {
        case VQP_RC_SUCCESS:
            // The read was bounded by the room left, so the sum cannot pass mBlockSize.
            aBlock->mDataSize = (uint16_t)(aBlock->mDataSize + sCount);
            break;
        case EINTR:
            break;
        case EAGAIN:
            if (cmnDispatcherWaitLink(aLink, CMN_DIRECTION_RD, aTimeout) != 0) {
                return -1;
            }
            break;
        case ECONNRESET:
        case ECONNREFUSED:
        case VQP_RC_END_OF_FILE:
            // Bytes received before the failure stay in the block, counted by mDataSize.
            VQI_RAISE(CME_ERR_CONNECTION_CLOSED);
        default:
            VQI_RAISE(aIo->mReadFailure);
        }
    }
    return 0;
}

// Sends from the cursor to the end of the data, moving the cursor by what the socket took. If 60
// of 100 bytes go out, the cursor stands at 60 and the next round offers 40; after a failure, a
// new call with the same block resumes there.
int cmnSockSendIo(const cmnSockIo *aIo, cmbBlock *aBlock, cmnLinkPeer *aLink, void *aSock, int64_t aTimeout)
{
    // A cursor at the end is read as a block to be sent whole, from byte 0. Calling again after a
    // complete send therefore sends the block a second time.
    if (aBlock->mCursor == aBlock->mDataSize) {
        aBlock->mCursor = 0;
    }
    // With a limit a send takes only the room there is, even on a blocking socket, and
    // the wait for more is the dispatcher's, which the limit bounds.
    const bool    sLimited = aTimeout != VQP_TIME_INFINITE;
    const int32_t sFlags   = sLimited ? MSG_DONTWAIT : 0;
    while (aBlock->mCursor < aBlock->mDataSize) {
        if (sLimited && cmnDispatcherWaitLink(aLink, CMN_DIRECTION_WR, aTimeout) != 0) {
            return -1;
        }
        size_t   sCount = 0;
        vqp_rc_t sRc    = aIo->mSend(aSock, aBlock->mData + aBlock->mCursor,
                                     (size_t)(aBlock->mDataSize - aBlock->mCursor), sFlags, &sCount);
        switch (sRc) {
        case VQP_RC_SUCCESS:
            aBlock->mCursor = (uint16_t)(aBlock->mCursor + sCount);
            break;
        case EINTR:
            break;
        case EAGAIN:
            if (sLimited) {
                break;  // the next wait
            }
            // Without a limit this function does no waiting, so a full non-blocking socket is an
            // error. The cursor keeps the progress made so far.
            VQI_RAISE(aIo->mWouldBlock);
        case EPIPE:
            // Kept apart so that a table can give a broken pipe its own code; the plain table uses
            // the same code as for other write failures.
            VQI_RAISE(aIo->mPipeFailure);
        case ETIMEDOUT:
            VQI_RAISE(CME_ERR_TIMED_OUT);
        default:
            VQI_RAISE(aIo->mWriteFailure);
        }
    }
    return 0;
}

namespace {

// Anything but SO_SNDBUF is named SO_RCVBUF, so only these two options may be passed.
const char *cmnSockBufName(int32_t aOption) { return aOption == SO_SNDBUF ? "SO_SNDBUF" : "SO_RCVBUF"; }

} // namespace

// *aSize is written only on success. On Linux the size read back is normally twice the size set,
// because the kernel adds room for its own bookkeeping: 65536 set reads as 131072.
int cmnSockGetBufSizeIo(const cmnSockIo *aIo, void *aSock, int32_t aOption, int32_t *aSize)
{
    int32_t   sValue  = 0;
    socklen_t sLength = sizeof(sValue);
    vqp_rc_t  sRc     = aIo->mGetOpt(aSock, SOL_SOCKET, aOption, &sValue, &sLength);
    if (sRc != VQP_RC_SUCCESS) {
        char sText[256];
        (void)vqpSnprintf(sText, sizeof(sText), "%s, errno=%d", cmnSockBufName(aOption), (int)sRc);
        VQI_RAISE(aIo->mGetOptFailure, sText);
    }
    *aSize = sValue;
    return 0;
}

int cmnSockSetBufSizeIo(const cmnSockIo *aIo, void *aSock, int32_t aOption, int32_t aSize)
{
    vqp_rc_t sRc = aIo->mSetOpt(aSock, SOL_SOCKET, aOption, &aSize, sizeof(aSize));
    if (sRc != VQP_RC_SUCCESS) {
        char sText[256];
        (void)vqpSnprintf(sText, sizeof(sText), "%s, errno=%d", cmnSockBufName(aOption), (int)sRc);
        VQI_RAISE(aIo->mSetOptFailure, sText);
    }
    return 0;
}

namespace {

// The table passes the flags before the count while vqpSockRecv takes them the other way round;
// the send adapter swaps them likewise.
vqp_rc_t cmnSockPlainRecv(void *aSock, void *aBuffer, size_t aSize, int32_t aFlags, size_t *aCount)
{
    return vqpSockRecv(static_cast<vqpSock *>(aSock), aBuffer, aSize, aCount, aFlags);
}

vqp_rc_t cmnSockPlainSend(void *aSock, const void *aData, size_t aSize, int32_t aFlags, size_t *aCount)
{
    return vqpSockSend(static_cast<vqpSock *>(aSock), aData, aSize, aCount, aFlags);
}

vqp_rc_t cmnSockPlainGetOpt(void *aSock, int32_t aLevel, int32_t aName, void *aValue, socklen_t *aLength)
{
    return vqpSockGetOpt(static_cast<vqpSock *>(aSock), aLevel, aName, aValue, aLength);
}

vqp_rc_t cmnSockPlainSetOpt(void *aSock, int32_t aLevel, int32_t aName, const void *aValue, socklen_t aLength)
{
    return vqpSockSetOpt(static_cast<vqpSock *>(aSock), aLevel, aName, aValue, aLength);
}

} // namespace

// The shared functions use these entries without testing them, so another table has to fill in
// each call and code that its users can reach.
const cmnSockIo gCmnSockIoPlain = {
    .mRecv          = cmnSockPlainRecv,
    .mSend          = cmnSockPlainSend,
    .mGetOpt        = cmnSockPlainGetOpt,
    .mSetOpt        = cmnSockPlainSetOpt,
    .mReadFailure   = CME_ERR_READ,
    .mWriteFailure  = CME_ERR_WRITE,
    .mWouldBlock    = CME_ERR_SOCKET_WOULD_BLOCK,
    .mPipeFailure   = CME_ERR_WRITE,
    .mGetOptFailure = CME_ERR_GETSOCKOPT,
    .mSetOptFailure = CME_ERR_SETSOCKOPT,
};

int cmnSockCheck(cmnLink *, vqpSock *aSock, vqp_bool_t *aIsClosed)
{
    return cmnSockCheckIo(&gCmnSockIoPlain, aSock, aIsClosed);
}

int cmnSockSetBlockingMode(vqpSock *aSock, vqp_bool_t aMode)
{
    // Any value other than VQP_TRUE selects non-blocking mode, and each direction has its own
    // error.
    if (aMode == VQP_TRUE) {
        if (vqpSockSetBlockMode(aSock, VQP_TRUE) != VQP_RC_SUCCESS) {
            VQI_RAISE(CME_ERR_SET_BLOCKING);
        }
    } else if (vqpSockSetBlockMode(aSock, VQP_FALSE) != VQP_RC_SUCCESS) {
        VQI_RAISE(CME_ERR_SET_NONBLOCKING);
    }
    return 0;
}

int cmnSockRecv(cmbBlock *aBlock, cmnLinkPeer *aLink, vqpSock *aSock, uint16_t aSize, int64_t aTimeout)
{
    return cmnSockRecvIo(&gCmnSockIoPlain, aBlock, aLink, aSock, aSize, aTimeout);
}

int cmnSockSend(cmbBlock *aBlock, cmnLinkPeer *aLink, vqpSock *aSock, int64_t aTimeout)
{
    return cmnSockSendIo(&gCmnSockIoPlain, aBlock, aLink, aSock, aTimeout);
}

int cmnSockGetSndBufSize(vqpSock *aSock, int32_t *aSize)
{
    return cmnSockGetBufSizeIo(&gCmnSockIoPlain, aSock, SO_SNDBUF, aSize);
}

int cmnSockSetSndBufSize(vqpSock *aSock, int32_t aSize)
{
    return cmnSockSetBufSizeIo(&gCmnSockIoPlain, aSock, SO_SNDBUF, aSize);
}

int cmnSockGetRcvBufSize(vqpSock *aSock, int32_t *aSize)
{
    return cmnSockGetBufSizeIo(&gCmnSockIoPlain, aSock, SO_RCVBUF, aSize);
}

int cmnSockSetRcvBufSize(vqpSock *aSock, int32_t aSize)
{
    return cmnSockSetBufSizeIo(&gCmnSockIoPlain, aSock, SO_RCVBUF, aSize);
}

int cmnGetAddrInfo(struct addrinfo **aList, vqp_bool_t *aIsNumeric, const char *aHost, uint16_t aPort)
{
    // No host name holds a connection text's ";" or "=": such a text (a DSN carrying a
    // password pair, say) is refused as an unknown name without reaching the resolver,
    // which would copy it onto the stack and ask the name servers for it.
    if (strpbrk(aHost, ";=") != nullptr) {
        return cmnSockRaiseGetAddrInfo(EAI_NONAME);
    }
    struct in_addr sIPv4;
    int32_t        sFamily;
    int32_t        sFlags;
    vqp_bool_t     sIsNumeric;
    if (vqpInetStrToAddr(AF_INET, aHost, &sIPv4) == VQP_RC_SUCCESS) {
        sFamily    = AF_INET;
        // AI_NUMERICHOST stops the resolver from treating a literal address as a name to look up.
        sFlags     = AI_NUMERICHOST | AI_NUMERICSERV;
        sIsNumeric = VQP_TRUE;
    } else if (strchr(aHost, ':') != nullptr) {
        // A host name cannot contain a colon, so this text can only be an IPv6 literal; if it is
        // malformed, the resolver refuses it.
        sFamily    = AF_INET6;
        sFlags     = AI_NUMERICHOST | AI_NUMERICSERV;
        sIsNumeric = VQP_TRUE;
    } else {
        sFamily    = AF_UNSPEC;
        sFlags     = AI_NUMERICSERV;
        sIsNumeric = VQP_FALSE;
    }

    // The largest port, 65535, needs five digits and a terminator.
    char sService[8];
    (void)vqpSnprintf(sService, sizeof(sService), "%u", (unsigned)aPort);

    struct addrinfo *sList = nullptr;
    vqp_rc_t         sRc   = vqpInetGetAddrInfo(&sList, aHost, sService, SOCK_STREAM, sFlags, sFamily);
    if (sRc == VQP_RC_SUCCESS && sList != nullptr) {
        *aList = sList;
        if (aIsNumeric != nullptr) {
            *aIsNumeric = sIsNumeric;
        }
        return 0;
    }

    vqpInetFreeAddrInfo(sList);
    // Also reached when the resolver succeeds with an empty list; the error then carries the
    // number of the return code, not a resolver text.
    return cmnSockRaiseGetAddrInfo(sRc);
}

int cmnSockRaiseGetAddrInfo(vqp_rc_t aRc)
{
    char        sText[256];
    const char *sResolverText = nullptr;
    if (aRc != VQP_RC_SUCCESS && vqpInetGetStrError(aRc, &sResolverText) == VQP_RC_SUCCESS &&
        sResolverText != nullptr) {
        (void)vqpSnprintf(sText, sizeof(sText), "%s", sResolverText);
    } else {
        (void)vqpSnprintf(sText, sizeof(sText), "%d", (int)aRc);
    }
    VQI_RAISE(CME_ERR_GETADDRINFO, sText);
}

// Puts the preferred family first and keeps the resolver's order within each. An IPv6, IPv4, IPv6
// list with aPreferIPv6 0 comes out as the IPv4 entry, then both IPv6 ones. aOut needs room for
// CMN_CONNECT_ADDR_MAX pointers, which still point into aList.
uint32_t cmnOrderAddrInfo(struct addrinfo *aList, uint32_t aPreferIPv6, struct addrinfo **aOut)
{
    struct addrinfo *sIPv4[CMN_CONNECT_ADDR_MAX];
    struct addrinfo *sIPv6[CMN_CONNECT_ADDR_MAX];
    uint32_t         sCount4 = 0;
    uint32_t         sCount6 = 0;
    // The limit covers both families together and applies before the ordering, so a preferred
    // entry beyond it is not tried. It also keeps both arrays and aOut within bounds. Entries of
    // other families are skipped and do not count.
    for (struct addrinfo *sEntry = aList; sEntry != nullptr && sCount4 + sCount6 < CMN_CONNECT_ADDR_MAX;
         sEntry = sEntry->ai_next) {
        if (sEntry->ai_family == AF_INET) {
            sIPv4[sCount4++] = sEntry;
        } else if (sEntry->ai_family == AF_INET6) {
            sIPv6[sCount6++] = sEntry;
        }
    }
    struct addrinfo **sFirst      = aPreferIPv6 != 0 ? sIPv6 : sIPv4;
    uint32_t          sFirstCount = aPreferIPv6 != 0 ? sCount6 : sCount4;
    struct addrinfo **sNext       = aPreferIPv6 != 0 ? sIPv4 : sIPv6;
    uint32_t          sNextCount  = aPreferIPv6 != 0 ? sCount4 : sCount6;
    uint32_t          sCount      = 0;
    for (uint32_t i = 0; i < sFirstCount; i++) {
        aOut[sCount++] = sFirst[i];
    }
    for (uint32_t i = 0; i < sNextCount; i++) {
        aOut[sCount++] = sNext[i];
    }
    return sCount;
}

namespace {

// One entry: open, bind when asked, connect. Returns 0 connected; 1 connect failed
// (socket closed, *aConnectRc set, the walk may go on); -1 open or bind failed (raised,
// socket closed, the walk stops).
int cmnConnectOne(const struct addrinfo *aEntry, const struct addrinfo *aBind, const cmnSockConnectOp *aOp,
                  void *aSocket, int64_t aTimeout, vqp_rc_t *aConnectRc)
{
    if (aOp->mOpen(aSocket, aEntry->ai_family) != 0) {
        return -1;
    }
    // Only the first address of the bind list is used, whichever entry is being tried.
    if (aBind != nullptr && aOp->mBind(aSocket, aBind->ai_addr, aBind->ai_addrlen) != 0) {
        aOp->mClose(aSocket);
        return -1;
    }
    *aConnectRc = aOp->mConnect(aSocket, aEntry->ai_addr, aEntry->ai_addrlen, cmnWaitDeadlineLeft(aTimeout));
    if (*aConnectRc != VQP_RC_SUCCESS) {
        // The next entry may be of another family, so each attempt starts from a newly opened
        // socket.
        aOp->mClose(aSocket);
        return 1;
    }
    return 0;
}

} // namespace

// Resolves the optional bind address and the host, walks the addresses and reports the one
// reached. On success the socket is left open and connected, and aAddr and aAddrLen describe the
// peer; on failure the walk leaves no socket open and the outputs are not written. Both lists are
// released here in either case.
int cmnConnectByAddrInfo(const cmiTCPConnectArg *aArg, const cmnSockConnectOp *aOp, void *aSocket,
                         struct sockaddr_storage *aAddr, uint32_t *aAddrLen, int64_t aTimeout)
{
    struct addrinfo *sBindList = nullptr;
    struct addrinfo *sList     = nullptr;
    vqp_bool_t       sNumeric  = VQP_FALSE;
    // Port 0 lets the system choose the local port.
    if (aArg->mBindAddr != nullptr && cmnGetAddrInfo(&sBindList, nullptr, aArg->mBindAddr, 0) != 0) {
        return -1;
    }
    if (aArg->mHost == nullptr) {
        // The bind list has already been resolved, so each early exit from here on must release
        // it.
        vqpInetFreeAddrInfo(sBindList);
        VQI_RAISE(CME_ERR_CONNECT, 0);
    }
    if (cmnGetAddrInfo(&sList, &sNumeric, aArg->mHost, aArg->mPort) != 0) {
        vqpInetFreeAddrInfo(sBindList);
        return -1;
    }

    struct addrinfo *sTry[CMN_CONNECT_ADDR_MAX];
    uint32_t         sTryCount;
    if (sNumeric == VQP_TRUE) {
        // A literal address stands for one destination, so there is nothing to order.
        sTry[0]   = sList;
        sTryCount = 1;
    } else {
        sTryCount = cmnOrderAddrInfo(sList, aArg->mPreferIPv6, sTry);
    }

    int                    sResult    = -1;
    vqp_rc_t               sConnectRc = 0;
    bool                   sRaised    = false;
    const struct addrinfo *sReached   = nullptr;
    for (uint32_t i = 0; i < sTryCount; i++) {
        int sStep = cmnConnectOne(sTry[i], sBindList, aOp, aSocket, aTimeout, &sConnectRc);
        if (sStep == 0) {
            sReached = sTry[i];
            break;
        }
        if (sStep < 0) {
            sRaised = true;  // the open or bind failure is the error, not an earlier refusal
            break;
        }
    }
    if (sReached != nullptr) {
        // The resolver never gives more than a sockaddr_storage, but the copy must not
        // trust that.
        uint32_t sLength = (uint32_t)sReached->ai_addrlen;
        if (sLength > sizeof(*aAddr)) {
            sLength = sizeof(*aAddr);
        }
        memcpy(aAddr, sReached->ai_addr, sLength);
        *aAddrLen = sLength;
        sResult   = 0;
    } else if (!sRaised) {
        // No entry kept, or every entry refused: the last connect error (0 when none).
        (void)aOp->mRaiseConnect(sConnectRc);
    }
    // The lists can go only now, because sReached points into sList until its address has been
    // copied.
    vqpInetFreeAddrInfo(sList);
    vqpInetFreeAddrInfo(sBindList);
    return sResult;
}

namespace {

int cmnSockPlainOpen(void *aSocket, int32_t aFamily)
{
    vqpSock *sSock = static_cast<vqpSock *>(aSocket);
    vqp_rc_t sRc   = vqpSockOpen(sSock, aFamily, SOCK_STREAM, 0);
    if (sRc != VQP_RC_SUCCESS) {
        // Makes cmnSockPlainClose skip a socket that did not open.
        sSock->mHandle = -1;
        VQI_RAISE(CME_ERR_SOCKET_OPEN, (int32_t)sRc);
    }
    return 0;
}

int cmnSockPlainBind(void *aSocket, const struct sockaddr *aAddr, socklen_t aAddrLen)
{
    vqp_rc_t sRc = vqpSockBind(static_cast<vqpSock *>(aSocket), aAddr, aAddrLen, VQP_TRUE);
    if (sRc != VQP_RC_SUCCESS) {
        VQI_RAISE(CME_ERR_SOCKET_BIND, (int32_t)sRc);
    }
    return 0;
}

// Returns the code without raising an error, so the walk can go on to the next address and report
// only the last refusal.
vqp_rc_t cmnSockPlainConnect(void *aSocket, const struct sockaddr *aAddr, socklen_t aAddrLen, int64_t aTimeout)
{
    return vqpSockTimedConnect(static_cast<vqpSock *>(aSocket), aAddr, aAddrLen, aTimeout);
}

void cmnSockPlainClose(void *aSocket)
{
    vqpSock *sSock = static_cast<vqpSock *>(aSocket);
    if (sSock->mHandle != -1) {
        (void)vqpSockClose(sSock);
        // Cleared whatever the close reported, since the walk opens the same vqpSock again for its
        // next address.
        sSock->mHandle = -1;
    }
}

int cmnSockPlainRaiseConnect(vqp_rc_t aErrno)
{
    // An invalid argument gets its own error; other codes travel as a number inside the general
    // connect error.
    if (aErrno == EINVAL) {
        VQI_RAISE(CME_ERR_CONNECT_INVALID_ARGUMENT);
    }
    VQI_RAISE(CME_ERR_CONNECT, (int32_t)aErrno);
}

} // namespace

const cmnSockConnectOp gCmnSockConnectOpPlain = {
    .mOpen         = cmnSockPlainOpen,
    .mBind         = cmnSockPlainBind,
    .mConnect      = cmnSockPlainConnect,
    .mClose        = cmnSockPlainClose,
    .mRaiseConnect = cmnSockPlainRaiseConnect,
};

// Hands the pointer back as stored. Nothing here frees it, so its lifetime is up to whoever set
// it; cmnLinkPeerMapSock starts it as null.
void *cmnLinkPeerGetUserPtr(cmnLinkPeer *aLink) { return aLink->mUserPointer; }

void cmnLinkPeerSetUserPtr(cmnLinkPeer *aLink, void *aUserPtr) { aLink->mUserPointer = aUserPtr; }

namespace {

// Fits mGetInfo to the callback that cmpHeaderReadPacket takes, so the void pointer passed along
// with it must be a cmnLinkPeer.
int cmnLinkPeerInfoForHeader(void *aLink, char *aBuffer, uint32_t aSize)
{
    cmnLinkPeer *sLink = static_cast<cmnLinkPeer *>(aLink);
    return sLink->mPeerOp->mGetInfo(sLink, aBuffer, aSize, CMN_LINK_INFO_ALL);
}

// Keeps every byte of a receive that failed for the next one.
void cmnLinkPeerKeepBytes(cmnLinkPeer *aLink, cmbBlock **aPendingBlock, cmbBlock *aBlock)
{
    if (aBlock->mDataSize == 0) {
        return;
    }
    // The slot holds a single block. cmnLinkPeerRecvPacket empties it before reading, which is
    // what makes this true.
    VQE_ASSERT(*aPendingBlock == nullptr);
    if (aLink->mPool->mOp->mAllocBlock(aLink->mPool, aPendingBlock) != 0) {
        // Without a block the bytes cannot be kept: the link is left without framing,
        // which the caller sees as its receive error; nothing further is read.
        *aPendingBlock = nullptr;
        return;
    }
    // Offset 0 moves the whole content, even a partly received header.
    VQE_ASSERT_TEXT(cmbBlockMove(*aPendingBlock, aBlock, 0) == 0,
                    "cmbBlockMove(sLink->mPendingBlock, sBlock, 0 ) == VQI_SUCCESS");
}

int cmnSockRecvPlain(cmbBlock *aBlock, cmnLinkPeer *aLink, void *aSock, uint16_t aSize, int64_t aTimeout)
{
    return cmnSockRecv(aBlock, aLink, static_cast<vqpSock *>(aSock), aSize, aTimeout);
}

} // namespace

int cmnLinkPeerRecvSock(cmnLinkPeer *aLink, vqpSock *aSock, cmbBlock **aPendingBlock, cmbBlock **aBlock,
                        cmpHeader *aHeader, int64_t aTimeout)
{
    return cmnLinkPeerRecvPacket(aLink, cmnSockRecvPlain, aSock, aPendingBlock, aBlock, aHeader, aTimeout);
}

// Receives one packet. For the legacy type the link supplies the block, pending or newly
// allocated, and hands it over through *aBlock; for other types the caller supplies it in *aBlock.
// *aHeader is written only on success.
int cmnLinkPeerRecvPacket(cmnLinkPeer *aLink, cmnSockRecvFunc aRecv, void *aSock, cmbBlock **aPendingBlock,
                          cmbBlock **aBlock, cmpHeader *aHeader, int64_t aTimeout)
{
    // Read once at the start because cmpHeaderReadPacket gets the address of mPacketType and may
    // change it. Who owns the block must follow the type the call began with.
    const int32_t sPacketType = aLink->mPacketType;
    cmbPool      *sPool       = aLink->mPool;
    cmbBlock     *sBlock;

    if (sPacketType != CMP_PACKET_TYPE_LEGACY) {
        sBlock = *aBlock;
        if (*aPendingBlock != nullptr) {
            cmbBlock *sPending = *aPendingBlock;
            VQE_ASSERT(sPending->mDataSize <= sBlock->mBlockSize);
            // The caller's own block has to receive the packet, so the kept bytes are copied in
            // and the pending block is freed. The new mDataSize makes the receive continue behind
            // them.
            memcpy(sBlock->mData, sPending->mData, sPending->mDataSize);
            sBlock->mDataSize = sPending->mDataSize;
            *aPendingBlock    = nullptr;
            if (sPool->mOp->mFreeBlock(sPool, sPending) != 0) {
                return -1;
            }
        }
    } else if (*aPendingBlock != nullptr) {
        // The pending block itself becomes the receive block, so its bytes count towards the
        // header without a copy.
        sBlock         = *aPendingBlock;
        *aPendingBlock = nullptr;
    } else if (sPool->mOp->mAllocBlock(sPool, &sBlock) != 0) {
        return -1;
    }

    cmpHeader sHeader;
    // Asks for no more than the header, yet may bring in the whole packet and part of the next.
    if (aRecv(sBlock, aLink, aSock, CMP_HEADER_SIZE, aTimeout) != 0) {
        // The bytes read so far go to the pending slot so a retry after a timeout can pick up the
        // stream where it stopped. A legacy caller still gets the block and becomes responsible
        // for it.
        cmnLinkPeerKeepBytes(aLink, aPendingBlock, sBlock);
        if (sPacketType == CMP_PACKET_TYPE_LEGACY) {
            *aBlock = sBlock;
        }
        return -1;
    }
    if (cmpHeaderReadPacket(&aLink->mPacketType, &sHeader, sBlock, cmnLinkPeerInfoForHeader, aLink) != 0) {
        // The stream cannot be framed any more; a block the link took goes back.
        if (sPacketType == CMP_PACKET_TYPE_LEGACY) {
            (void)sPool->mOp->mFreeBlock(sPool, sBlock);
        }
        return -1;
    }
    const uint32_t sPacketSize = (uint32_t)CMP_HEADER_SIZE + sHeader.mPayloadLength;
    // The target includes the header already in the block. If the first receive brought the entire
    // packet, this one returns without reading.
    if (aRecv(sBlock, aLink, aSock, (uint16_t)sPacketSize, aTimeout) != 0) {
        cmnLinkPeerKeepBytes(aLink, aPendingBlock, sBlock);
        if (sPacketType == CMP_PACKET_TYPE_LEGACY) {
            *aBlock = sBlock;
        }
        return -1;
    }
    // Anything beyond the packet belongs to the next one. With a packet of 100 bytes and 130 in
    // the block, the 30 from offset 100 on move to the pending block, where the next call starts.
    if (sBlock->mDataSize > sPacketSize) {
        if (sPool->mOp->mAllocBlock(sPool, aPendingBlock) != 0) {
            *aPendingBlock = nullptr;
            return -1;
        }
        if (cmbBlockMove(*aPendingBlock, sBlock, sPacketSize) != 0) {
            return -1;
        }
    }
    if (sPacketType == CMP_PACKET_TYPE_LEGACY) {
        *aBlock = sBlock;
    }
    *aHeader = sHeader;
    return 0;
}
