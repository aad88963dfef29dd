// The SSL peer link: the TCP link with a client TLS connection over its socket.
#include <sys/epoll.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include "cm/cme/cme.h"
#include "cm/cmi/cmi.h"
#include "cm/cmn/cmn.h"

namespace {

// OpenSSL's values the link passes (its interface, not ours to change).
constexpr int      kSslFiletypePem          = 1;
constexpr int      kSslVerifyNone           = 0;
constexpr int      kSslVerifyPeer           = 1;
constexpr int      kSslCtrlMode             = 33;
constexpr int      kSslCtrlSetSessCacheMode = 44;
constexpr int      kSslCtrlSetTlsextHost    = 55;
constexpr int      kSslCtrlSetMinProto      = 123;
constexpr long     kSslModeAutoRetry        = 4;
constexpr long     kSslSessCacheOff         = 0;
constexpr long     kTlsextNameTypeHost      = 0;
constexpr long     kTls12Version            = 0x0303;
constexpr int      kSslErrorSsl             = 1;
constexpr int      kSslErrorWantRead        = 2;
constexpr int      kSslErrorWantWrite       = 3;
constexpr int      kSslErrorSyscall         = 5;
constexpr int      kSslErrorZeroReturn      = 6;
constexpr long     kX509VOk                 = 0;
constexpr uint32_t kErrLibSsl               = 20;
constexpr uint32_t kErrReasonUnexpectedEof  = 294;  // the peer left without its close notice

// Room for an OpenSSL error text and the verification result behind it.
constexpr size_t kSslTextSize = 512;

cmnLinkPeerSSL *cmnSSL(cmnLink *aLink) { return static_cast<cmnLinkPeerSSL *>(aLink); }

// One OpenSSL call on a connection: the thread's error queue emptied first, so that a
// failure's text is this call's, and the call's errno kept for when OpenSSL queues none.
template <class tCall> int cmnSslCall(cmnOpenssl *aO, int *aErrno, tCall aCall)
{
    aO->m_ERR_clear_error();
    errno       = 0;
    int sResult = aCall();
    *aErrno     = errno;
    return sResult;
}

// OpenSSL writes through plain send calls, so a peer that has gone would kill the
// process with SIGPIPE. While one of these lives the calling thread holds SIGPIPE
// blocked; one raised meanwhile is taken off again, and the thread's mask restored.
class cmnSslNoSigPipe {
public:
    cmnSslNoSigPipe()
    {
        sigemptyset(&mPipe);
        sigaddset(&mPipe, SIGPIPE);
        (void)pthread_sigmask(SIG_BLOCK, &mPipe, &mOld);
        sigset_t sPending;
        sigemptyset(&sPending);
        mWasPending = sigpending(&sPending) == 0 && sigismember(&sPending, SIGPIPE) == 1;
    }
    ~cmnSslNoSigPipe()
    {
        sigset_t sPending;
        sigemptyset(&sPending);
        if (!mWasPending && sigpending(&sPending) == 0 && sigismember(&sPending, SIGPIPE) == 1) {
            struct timespec sNoWait = {.tv_sec = 0, .tv_nsec = 0};
            (void)sigtimedwait(&mPipe, nullptr, &sNoWait);
        }
        (void)pthread_sigmask(SIG_SETMASK, &mOld, nullptr);
    }
    cmnSslNoSigPipe(const cmnSslNoSigPipe &)            = delete;
    cmnSslNoSigPipe &operator=(const cmnSslNoSigPipe &) = delete;

private:
    sigset_t mPipe;
    sigset_t mOld;
    bool     mWasPending = false;
};

// What went wrong when OpenSSL queued no error of its own: the kind of failure that
// SSL_get_error reported.
const char *cmnSslFallbackText(int aSslError, int aErrno, char *aBuffer, size_t aSize)
{
    switch (aSslError) {
    case kSslErrorZeroReturn:
        return "the peer closed the TLS session";
    case kSslErrorSyscall:
        if (aErrno == 0) {
            return "the connection ended unexpectedly";
        }
        (void)vqpSnprintf(aBuffer, aSize, "system error, errno=%d", aErrno);
        return aBuffer;
    default:
        (void)vqpSnprintf(aBuffer, aSize, "SSL_get_error %d", aSslError);
        return aBuffer;
    }
}

// The OpenSSL text of a failed call, or the fallback for its SSL_get_error kind.
const char *cmnSslErrorText(cmnOpenssl *aOpenssl, int aSslError, int aErrno, char *aBuffer, size_t aSize)
{
    char sFallback[64];
    return cmnOpensslErrorMessage(aOpenssl, aBuffer, aSize,
                                  cmnSslFallbackText(aSslError, aErrno, sFallback, sizeof(sFallback)));
}

// Raises aCode with the text of the thread's oldest OpenSSL error.
int cmnSslRaise(uint32_t aCode, cmnOpenssl *aOpenssl, const char *aFallback)
{
    char sText[kSslTextSize];
    VQI_RAISE(aCode, cmnOpensslErrorMessage(aOpenssl, sText, sizeof(sText), aFallback));
}

// An encrypted key must never prompt on the terminal: no passphrase is ever given.
int cmnSslRefusePassword(char *, int, int, void *) { return -1; }

vqp_bool_t cmnSslIsNumericHost(const char *aHost)
{
    struct in6_addr sAddr;
    return (vqpInetStrToAddr(AF_INET, aHost, &sAddr) == VQP_RC_SUCCESS ||
            vqpInetStrToAddr(AF_INET6, aHost, &sAddr) == VQP_RC_SUCCESS)
               ? VQP_TRUE
               : VQP_FALSE;
}

// The context's settings from the connect argument; -1 raised (the caller frees it).
int cmnSslConfigureContext(cmnOpenssl *aO, cmnSslCtx *aCtx, const cmiSSLConnectArg *aArg)
{
    if (aO->m_SSL_CTX_ctrl(aCtx, kSslCtrlSetMinProto, kTls12Version, nullptr) != 1) {
        return cmnSslRaise(CME_ERR_SSL_ERROR, aO, "TLS 1.2 refused as the lowest version");
    }
    aO->m_SSL_CTX_set_default_passwd_cb(aCtx, cmnSslRefusePassword);
    if (aArg->mSslCert != nullptr &&
        aO->m_SSL_CTX_use_certificate_file(aCtx, aArg->mSslCert, kSslFiletypePem) != 1) {
        return cmnSslRaise(CME_ERR_SSL_LOAD_CERTIFICATE, aO, aArg->mSslCert);
    }
    if (aArg->mSslKey != nullptr) {
        if (aO->m_SSL_CTX_use_PrivateKey_file(aCtx, aArg->mSslKey, kSslFiletypePem) != 1) {
            return cmnSslRaise(CME_ERR_SSL_LOAD_PRIVATE_KEY, aO, aArg->mSslKey);
        }
        if (aArg->mSslCert != nullptr && aO->m_SSL_CTX_check_private_key(aCtx) != 1) {
            return cmnSslRaise(CME_ERR_SSL_VERIFY_PRIVATE_KEY, aO, "the key does not match the certificate");
        }
    }
    if (aArg->mSslCipher != nullptr && aO->m_SSL_CTX_set_cipher_list(aCtx, aArg->mSslCipher) != 1) {
        return cmnSslRaise(CME_ERR_SSL_ERROR, aO, aArg->mSslCipher);
    }
    int sLoaded = (aArg->mSslCa != nullptr || aArg->mSslCaPath != nullptr)
                      ? aO->m_SSL_CTX_load_verify_locations(aCtx, aArg->mSslCa, aArg->mSslCaPath)
                      : aO->m_SSL_CTX_set_default_verify_paths(aCtx);
    if (sLoaded != 1) {
        return cmnSslRaise(CME_ERR_SSL_LOAD_TRUSTED_LOCATIONS, aO, "no certificates");
    }
    // Only SSL_VERIFY=OFF (0) turns checking off; any other value checks.
    aO->m_SSL_CTX_set_verify(aCtx, aArg->mSslVerify != 0 ? kSslVerifyPeer : kSslVerifyNone, nullptr);
    (void)aO->m_SSL_CTX_ctrl(aCtx, kSslCtrlSetSessCacheMode, kSslSessCacheOff, nullptr);
    (void)aO->m_SSL_CTX_ctrl(aCtx, kSslCtrlMode, kSslModeAutoRetry, nullptr);
    return 0;
}

// The name the certificate must carry: the host dialled, an address checked as an
// address; a host name also goes to the server (SNI) so it can choose its certificate.
int cmnSslSetPeerName(cmnOpenssl *aO, cmnSslConn *aSsl, const char *aHost, vqp_bool_t aVerify)
{
    if (cmnSslIsNumericHost(aHost) == VQP_TRUE) {
        if (aVerify == VQP_TRUE && aO->m_X509_VERIFY_PARAM_set1_ip_asc(aO->m_SSL_get0_param(aSsl), aHost) != 1) {
            return cmnSslRaise(CME_ERR_SSL_ERROR, aO, aHost);
        }
        return 0;
    }
    if (aO->m_SSL_ctrl(aSsl, kSslCtrlSetTlsextHost, kTlsextNameTypeHost, const_cast<char *>(aHost)) != 1) {
        return cmnSslRaise(CME_ERR_SSL_ERROR, aO, aHost);
    }
    if (aVerify == VQP_TRUE && aO->m_SSL_set1_host(aSsl, aHost) != 1) {
        return cmnSslRaise(CME_ERR_SSL_ERROR, aO, aHost);
    }
    return 0;
}

// "SSL handshake failed" with OpenSSL's reason and, when the certificate was refused,
// the verification result ("hostname mismatch", "certificate has expired").
int cmnSslRaiseHandshake(cmnOpenssl *aO, cmnSslConn *aSsl, int aResult, int aErrno, vqp_bool_t aVerify)
{
    char sText[kSslTextSize];
    (void)cmnSslErrorText(aO, aO->m_SSL_get_error(aSsl, aResult), aErrno, sText, sizeof(sText));
    long sVerify = aO->m_SSL_get_verify_result(aSsl);
    if (aVerify == VQP_TRUE && sVerify != kX509VOk) {
        size_t sLength = strlen(sText);
        (void)vqpSnprintf(sText + sLength, sizeof(sText) - sLength, " (%s)",
                          aO->m_X509_verify_cert_error_string(sVerify));
    }
    VQI_RAISE(CME_ERR_SSL_HANDSHAKE, sText);
}

// Keeps the socket non-blocking while it lives, so that a TLS record cut short by the
// network cannot hold a timed receive past its limit; the mode is restored at the end.
class cmnSslNonBlocking {
public:
    explicit cmnSslNonBlocking(vqpSock *aSock, vqp_bool_t aWanted) : mSock(aSock)
    {
        if (aWanted == VQP_TRUE && aSock->mBlockMode == VQP_TRUE &&
            vqpSockSetBlockMode(aSock, VQP_FALSE) == VQP_RC_SUCCESS) {
            mRestore = true;
        }
    }
    ~cmnSslNonBlocking()
    {
        if (mRestore) {
            (void)vqpSockSetBlockMode(mSock, VQP_TRUE);
        }
    }
    cmnSslNonBlocking(const cmnSslNonBlocking &)            = delete;
    cmnSslNonBlocking &operator=(const cmnSslNonBlocking &) = delete;

private:
    vqpSock *mSock;
    bool     mRestore = false;
};

// The client handshake. A server that takes the TCP connection but never answers must
// not hold the connect past the login time-out: with a limit, each wait for the server
// is bounded by it ("Timed out").
int cmnSslHandshake(cmnLinkPeer *aLink, cmnOpenssl *aO, cmnSslConn *aSsl, vqpSock *aSock, int64_t aTimeout,
                    vqp_bool_t aVerify)
{
    cmnSslNonBlocking sNonBlocking(aSock, aTimeout != VQP_TIME_INFINITE ? VQP_TRUE : VQP_FALSE);
    cmnSslNoSigPipe   sNoSigPipe;
    for (;;) {
        int sErrno  = 0;
        int sResult = cmnSslCall(aO, &sErrno, [&] { return aO->m_SSL_connect(aSsl); });
        if (sResult == 1) {
            return 0;
        }
        int sSslError = aO->m_SSL_get_error(aSsl, sResult);
        if (sSslError != kSslErrorWantRead && sSslError != kSslErrorWantWrite) {
            return cmnSslRaiseHandshake(aO, aSsl, sResult, sErrno, aVerify);
        }
        if (cmnDispatcherWaitLink(aLink, sSslError == kSslErrorWantRead ? CMN_DIRECTION_RD : CMN_DIRECTION_WR,
                                  aTimeout) != 0) {
            return -1;
        }
    }
}

int cmnLinkPeerConnectSSL(cmnLinkPeer *aLink, cmiConnectArg *aConnectArg, int64_t aTimeout, int32_t aOption)
{
    cmnLinkPeerSSL         *sLink = cmnSSL(aLink);
    const cmiSSLConnectArg *sArg  = &aConnectArg->mSSL;
    if (cmnConnectByAddrInfo(&aConnectArg->mTCP, &gCmnSockConnectOpPlain, &sLink->mDesc.mSock,
                             &sLink->mDesc.mAddr, &sLink->mDesc.mAddrLen, aTimeout) != 0 ||
        aLink->mPeerOp->mSetOptions(aLink, aOption) != 0) {
        return -1;
    }
    cmnOpenssl *sO = gOpenssl;
    if (sO == nullptr) {
        return cmnOpensslRaiseLoadError();
    }
    sO->m_ERR_clear_error();

    cmnSslCtx *sCtx = sO->m_SSL_CTX_new(sO->m_TLS_client_method());
    if (sCtx == nullptr) {
        return cmnSslRaise(CME_ERR_SSL_ERROR, sO, "SSL_CTX_new failed");
    }
    if (cmnSslConfigureContext(sO, sCtx, sArg) != 0) {
        sO->m_SSL_CTX_free(sCtx);
        return -1;
    }
    sLink->mSslCtx = sCtx;
    sLink->mSsl    = sO->m_SSL_new(sCtx);
    if (sLink->mSsl == nullptr) {
        return cmnSslRaise(CME_ERR_SSL_ERROR, sO, "SSL_new failed");
    }
    if (sO->m_SSL_set_fd(sLink->mSsl, sLink->mDesc.mSock.mHandle) != 1) {
        return cmnSslRaise(CME_ERR_SSL_ERROR, sO, "SSL_set_fd failed");
    }
    const vqp_bool_t sVerify = sArg->mSslVerify != 0 ? VQP_TRUE : VQP_FALSE;
    if (cmnSslSetPeerName(sO, sLink->mSsl, sArg->mHost, sVerify) != 0) {
        return -1;
    }
    return cmnSslHandshake(aLink, sO, sLink->mSsl, &sLink->mDesc.mSock, aTimeout, sVerify);
}

int cmnLinkPeerSetOptionsSSL(cmnLinkPeer *aLink, int32_t aOption)
{
    return cmnSockSetPeerOptions(&cmnSSL(aLink)->mDesc.mSock, aOption);
}

int cmnLinkPeerGetInfoSSL(cmnLinkPeer *aLink, char *aBuffer, uint32_t aBufferSize, int32_t aKey)
{
    return cmnLinkDescGetInfo(&cmnSSL(aLink)->mDesc, "SSL", aBuffer, aBufferSize, aKey);
}

// The TLS connection of a link that may be used, or -1 raised.
int cmnSslConnOf(cmnLinkPeer *aLink, cmnOpenssl **aO, cmnSslConn **aSsl)
{
    *aO = gOpenssl;
    if (*aO == nullptr) {
        return cmnOpensslRaiseLoadError();
    }
    *aSsl = cmnSSL(aLink)->mSsl;
    if (*aSsl == nullptr) {
        VQI_RAISE(CME_ERR_SSL_ERROR, "no TLS connection");
    }
    return 0;
}

// A read that ended the session: the peer left without its close notice, or reset.
bool cmnSslIsClosed(cmnOpenssl *aO, int aSslError, int aResult, int aErrno)
{
    if (aSslError == kSslErrorSyscall) {
        return aResult == 0 || aErrno == 0 || aErrno == ECONNRESET || aErrno == EPIPE;
    }
    if (aSslError == kSslErrorSsl) {
        unsigned long sError = aO->m_ERR_peek_error();
        return ((sError >> 23) & 0xFF) == kErrLibSsl && (sError & 0x7FFFFF) == kErrReasonUnexpectedEof;
    }
    return false;
}

} // namespace

int cmnSslSockRecv(cmbBlock *aBlock, cmnLinkPeer *aLink, void *aSock, uint16_t aSize, int64_t aTimeout)
{
    cmnOpenssl *sO   = nullptr;
    cmnSslConn *sSsl = nullptr;
    if (cmnSslConnOf(aLink, &sO, &sSsl) != 0) {
        return -1;
    }
    cmnSslNonBlocking sNonBlocking(static_cast<vqpSock *>(aSock), aTimeout != VQP_TIME_INFINITE ? VQP_TRUE : VQP_FALSE);
    cmnSslNoSigPipe   sNoSigPipe;
    while (aBlock->mDataSize < aSize) {
        // Bytes OpenSSL has already decrypted never show on the socket.
        if (aTimeout != VQP_TIME_INFINITE && sO->m_SSL_pending(sSsl) <= 0 &&
            cmnDispatcherWaitLink(aLink, CMN_DIRECTION_RD, aTimeout) != 0) {
            return -1;
        }
        int sErrno  = 0;
        int sResult = cmnSslCall(sO, &sErrno, [&] {
            return sO->m_SSL_read(sSsl, aBlock->mData + aBlock->mDataSize,
                                  (int)(aBlock->mBlockSize - aBlock->mDataSize));
        });
        if (sResult > 0) {
            aBlock->mDataSize = (uint16_t)(aBlock->mDataSize + sResult);
            continue;
        }
        int sSslError = sO->m_SSL_get_error(sSsl, sResult);
        if (sSslError == kSslErrorWantRead || sSslError == kSslErrorWantWrite) {
            if (cmnDispatcherWaitLink(aLink, sSslError == kSslErrorWantRead ? CMN_DIRECTION_RD : CMN_DIRECTION_WR,
                                      aTimeout) != 0) {
                return -1;
            }
            continue;
        }
        if (cmnSslIsClosed(sO, sSslError, sResult, sErrno)) {
            sO->m_ERR_clear_error();
            VQI_RAISE(CME_ERR_CONNECTION_CLOSED);
        }
        char sText[kSslTextSize];
        VQI_RAISE(CME_ERR_SSL_READ, cmnSslErrorText(sO, sSslError, sErrno, sText, sizeof(sText)));
    }
    return 0;
}

namespace {

int cmnLinkPeerRecvSSL(cmnLinkPeer *aLink, cmbBlock **aBlock, cmpHeader *aHeader, int64_t aTimeout)
{
    cmnLinkPeerSSL *sLink = cmnSSL(aLink);
    return cmnLinkPeerRecvPacket(aLink, cmnSslSockRecv, &sLink->mDesc.mSock, &sLink->mPendingBlock, aBlock, aHeader,
                                 aTimeout);
}

int cmnLinkPeerSendSSL(cmnLinkPeer *aLink, cmbBlock *aBlock)
{
    cmnOpenssl *sO   = nullptr;
    cmnSslConn *sSsl = nullptr;
    if (cmnSslConnOf(aLink, &sO, &sSsl) != 0) {
        return -1;
    }
    if (aBlock->mCursor == aBlock->mDataSize) {
        aBlock->mCursor = 0;
    }
    // Within the thread's deadline (cmiSend's limit) the socket is non-blocking and each
    // wait for the peer is the dispatcher's, which the deadline bounds; a write that must
    // wait is then tried again with the same bytes, as OpenSSL wants it.
    const int64_t     sTimeout = cmnWaitDeadlineLeft(VQP_TIME_INFINITE);
    const vqp_bool_t  sLimited = sTimeout != VQP_TIME_INFINITE ? VQP_TRUE : VQP_FALSE;
    cmnSslNonBlocking sNonBlocking(&cmnSSL(aLink)->mDesc.mSock, sLimited);
    cmnSslNoSigPipe   sNoSigPipe;
    while (aBlock->mCursor < aBlock->mDataSize) {
        int sErrno  = 0;
        int sResult = cmnSslCall(sO, &sErrno, [&] {
            return sO->m_SSL_write(sSsl, aBlock->mData + aBlock->mCursor, aBlock->mDataSize - aBlock->mCursor);
        });
        if (sResult > 0) {
            aBlock->mCursor = (uint16_t)(aBlock->mCursor + sResult);
            continue;
        }
        int sSslError = sO->m_SSL_get_error(sSsl, sResult);
        if (sSslError == kSslErrorWantRead || sSslError == kSslErrorWantWrite) {
            if (sLimited == VQP_FALSE) {
                VQI_RAISE(CME_ERR_SOCKET_WOULD_BLOCK);
            }
            if (cmnDispatcherWaitLink(aLink, sSslError == kSslErrorWantRead ? CMN_DIRECTION_RD : CMN_DIRECTION_WR,
                                      sTimeout) != 0) {
                return -1;
            }
            continue;
        }
        char sText[kSslTextSize];
        VQI_RAISE(CME_ERR_SSL_WRITE, cmnSslErrorText(sO, sSslError, sErrno, sText, sizeof(sText)));
    }
    if (aLink->mPacketType == CMP_PACKET_TYPE_LEGACY) {
        return aLink->mPool->mOp->mFreeBlock(aLink->mPool, aBlock);
    }
    return 0;
}

// The close notice, then the socket. A peer whose notice has not come yet is not waited
// for: the second call, quiet, completes the shutdown on our side. A session that never
// completed its handshake or has failed has no notice to send, and a peer that has gone
// cannot take one: like a socket no longer connected, neither is an error.
int cmnLinkPeerShutdownSSL(cmnLinkPeer *aLink, int32_t aDirection, int32_t)
{
    cmnLinkPeerSSL *sLink = cmnSSL(aLink);
    cmnOpenssl     *sO    = gOpenssl;
    if (sLink->mSsl != nullptr && sO != nullptr && sO->m_SSL_in_init(sLink->mSsl) == 0) {
        cmnSslNoSigPipe sNoSigPipe;
        int sErrno  = 0;
        int sResult = cmnSslCall(sO, &sErrno, [&] {
            int sFirst = sO->m_SSL_shutdown(sLink->mSsl);
            if (sFirst != 0) {
                return sFirst;
            }
            sO->m_SSL_set_quiet_shutdown(sLink->mSsl, 1);
            return sO->m_SSL_shutdown(sLink->mSsl);
        });
        if (sResult != 1 && (sErrno == EPIPE || sErrno == ECONNRESET)) {
            sO->m_ERR_clear_error();
        } else if (sResult != 1) {
            char sText[kSslTextSize];
            VQI_RAISE(CME_ERR_SSL_SHUTDOWN,
                      cmnSslErrorText(sO, sO->m_SSL_get_error(sLink->mSsl, sResult), sErrno, sText, sizeof(sText)));
        }
    }
    return cmnSockShutdown(&sLink->mDesc.mSock, aDirection);
}

int cmnLinkPeerInitializeSSL(cmnLink *aLink)
{
    cmnLinkPeerSSL *sLink = cmnSSL(aLink);
    sLink->mSslCtx        = nullptr;
    sLink->mSsl           = nullptr;
    return cmnLinkPeerInitializeOf<cmnLinkPeerSSL>(aLink);
}

int cmnLinkPeerCloseSSL(cmnLink *aLink)
{
    cmnLinkPeerSSL *sLink = cmnSSL(aLink);
    cmnOpenssl     *sO    = gOpenssl;
    if (sO != nullptr) {
        if (sLink->mSsl != nullptr) {
            sO->m_SSL_set_quiet_shutdown(sLink->mSsl, 1);
            sO->m_SSL_free(sLink->mSsl);
            sLink->mSsl = nullptr;
        }
        if (sLink->mSslCtx != nullptr) {
            sO->m_SSL_CTX_free(sLink->mSslCtx);
            sLink->mSslCtx = nullptr;
        }
    }
    return cmnSockClose(&sLink->mDesc.mSock);
}

int cmnLinkPeerFinalizeSSL(cmnLink *aLink)
{
    if (cmnLinkPeerFinalizeOf<cmnLinkPeerSSL>(aLink) != 0) {
        return -1;
    }
    if (gOpenssl != nullptr) {
        gOpenssl->m_ERR_remove_state(0);
    }
    return 0;
}

} // namespace

// The SSL peer link's operations by name: the shared socket-link step (cmn.h) fitted to
// the SSL record, except Initialize, Finalize, Close, Connect, SetOptions, GetInfo,
// Shutdown, Recv and Send, which are the link's own, above.
namespace {

// The plain socket's check, and then whether the peer has shut its side: a server that
// closes a TLS connection in order sends its close notice before it, and the notice's
// bytes wait on the socket as data would, so the peek alone would find the link open
// for ever after.
int cmnLinkPeerCheckSSL(cmnLinkPeer *aLink, vqp_bool_t *aIsClosed)
{
    vqpSock *sSock = &cmnSSL(aLink)->mDesc.mSock;
    if (cmnSockCheck(nullptr, sSock, aIsClosed) != 0) {
        return -1;
    }
    if (*aIsClosed == VQP_TRUE) {
        return 0;
    }
    if (vqpSockPoll(sSock, EPOLLRDHUP, 0) == VQP_RC_SUCCESS) {
        *aIsClosed = VQP_TRUE;
    }
    return 0;
}

constexpr auto cmnLinkPeerGetSockSSL           = cmnLinkGetSocketOf<cmnLinkPeerSSL>;
constexpr auto cmnLinkPeerGetDispatchInfoSSL   = cmnLinkGetDispatchInfoOf<cmnLinkPeerSSL>;
constexpr auto cmnLinkPeerSetDispatchInfoSSL   = cmnLinkSetDispatchInfoOf<cmnLinkPeerSSL>;
constexpr auto cmnLinkPeerSetBlockingModeSSL   = cmnLinkPeerSetBlockingModeOf<cmnLinkPeerSSL>;
constexpr auto cmnLinkPeerGetDescSSL           = cmnLinkPeerGetDescOf<cmnLinkPeerSSL>;
constexpr auto cmnLinkPeerAllocChannelSSL      = cmnLinkPeerAllocChannelSock;
constexpr auto cmnLinkPeerHandshakeSSL         = cmnLinkPeerNoOpSock;
constexpr auto cmnLinkPeerReqCompleteSSL       = cmnLinkPeerNoOpSock;
constexpr auto cmnLinkPeerResCompleteSSL       = cmnLinkPeerNoOpSock;
constexpr auto cmnLinkPeerHasPendingRequestSSL = cmnLinkPeerHasPendingRequestOf<cmnLinkPeerSSL>;
constexpr auto cmnLinkPeerAllocBlockSSL        = cmnLinkPeerAllocBlockSock;
constexpr auto cmnLinkPeerFreeBlockSSL         = cmnLinkPeerFreeBlockSock;
constexpr auto cmnLinkPeerGetSndBufSizeSSL     = cmnLinkPeerGetSndBufSizeOf<cmnLinkPeerSSL>;
constexpr auto cmnLinkPeerSetSndBufSizeSSL     = cmnLinkPeerSetSndBufSizeOf<cmnLinkPeerSSL>;
constexpr auto cmnLinkPeerGetRcvBufSizeSSL     = cmnLinkPeerGetRcvBufSizeOf<cmnLinkPeerSSL>;
constexpr auto cmnLinkPeerSetRcvBufSizeSSL     = cmnLinkPeerSetRcvBufSizeOf<cmnLinkPeerSSL>;

} // namespace

constinit const cmnLinkOp gCmnLinkPeerOpSSLClient = {
    .mName            = "SSL-PEER",
    .mInitialize      = cmnLinkPeerInitializeSSL,
    .mFinalize        = cmnLinkPeerFinalizeSSL,
    .mClose           = cmnLinkPeerCloseSSL,
    .mGetSocket       = cmnLinkPeerGetSockSSL,
    .mGetDispatchInfo = cmnLinkPeerGetDispatchInfoSSL,
    .mSetDispatchInfo = cmnLinkPeerSetDispatchInfoSSL,
};

constinit const cmnLinkPeerOp gCmnLinkPeerPeerOpSSLClient = {
    .mSetBlockingMode   = cmnLinkPeerSetBlockingModeSSL,
    .mGetInfo           = cmnLinkPeerGetInfoSSL,
    .mGetDesc           = cmnLinkPeerGetDescSSL,
    .mConnect           = cmnLinkPeerConnectSSL,
    .mSetOptions        = cmnLinkPeerSetOptionsSSL,
    .mAllocChannel      = cmnLinkPeerAllocChannelSSL,
    .mHandshake         = cmnLinkPeerHandshakeSSL,
    .mShutdown          = cmnLinkPeerShutdownSSL,
    .mRecv              = cmnLinkPeerRecvSSL,
    .mSend              = cmnLinkPeerSendSSL,
    .mReqComplete       = cmnLinkPeerReqCompleteSSL,
    .mResComplete       = cmnLinkPeerResCompleteSSL,
    .mCheck             = cmnLinkPeerCheckSSL,
    .mHasPendingRequest = cmnLinkPeerHasPendingRequestSSL,
    .mAllocBlock        = cmnLinkPeerAllocBlockSSL,
    .mFreeBlock         = cmnLinkPeerFreeBlockSSL,
    // the four reserved slots stay empty
    .mGetSndBufSize     = cmnLinkPeerGetSndBufSizeSSL,
    .mSetSndBufSize     = cmnLinkPeerSetSndBufSizeSSL,
    .mGetRcvBufSize     = cmnLinkPeerGetRcvBufSizeSSL,
    .mSetRcvBufSize     = cmnLinkPeerSetRcvBufSizeSSL,
};

int cmnLinkPeerMapSSL(cmnLink *aLink)
{
    return cmnLinkPeerMapSock(aLink, CMN_LINK_IMPL_SSL, &gCmnLinkPeerOpSSLClient, &gCmnLinkPeerPeerOpSSLClient);
}

uint32_t cmnLinkPeerSizeSSL() { return (uint32_t)sizeof(cmnLinkPeerSSL); }
