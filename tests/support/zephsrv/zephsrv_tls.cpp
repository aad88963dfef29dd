// TLS for the loopback test server, and the test certificates.
#include "support/zephsrv/zephsrv_tls.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <memory>

#include "cm/cme/cme.h"

namespace zeph::test {

// Creates short-lived certificates and puts OpenSSL under the server side of a loopback
// connection. TlsPki signs certificates with its own CA and writes them as PEM files, and
// SrvTlsLayer loads files like these into one SSL_CTX. Its wrap handshakes on a link's socket,
// keeps the SSL in the link's mUserPointer and swaps the operation table, so later receives, sends
// and shutdowns run through TLS until unwrap reverses both. tlsAccept does the same handshake on a
// bare descriptor. OpenSSL's error queue belongs to the thread, so code here clears it around
// calls to keep stale entries from being blamed on later ones.
std::string tlsLastError()
{
    unsigned long sError = ERR_get_error();
    ERR_clear_error();
    if (sError == 0) {
        return "";
    }
    char sText[256];
    ERR_error_string_n(sError, sText, sizeof(sText));
    return sText;
}

namespace {

struct KeyFree {
    void operator()(EVP_PKEY *aKey) const { EVP_PKEY_free(aKey); }
};
struct CertFree {
    void operator()(X509 *aCert) const { X509_free(aCert); }
};
using KeyPtr  = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;

KeyPtr makeKey() { return KeyPtr(EVP_EC_gen("P-256")); }

// The context gives the extension parser both certificates: "hash" is computed from the subject's
// public key, and "keyid" is copied from the issuer's subject key identifier.
bool addExtension(X509 *aCert, X509 *aIssuer, int aNid, const char *aValue)
{
    X509V3_CTX sCtx;
    X509V3_set_ctx_nodb(&sCtx);
    X509V3_set_ctx(&sCtx, aIssuer, aCert, nullptr, nullptr, 0);
    X509_EXTENSION *sExt = X509V3_EXT_conf_nid(nullptr, &sCtx, aNid, aValue);
    if (sExt == nullptr) {
        return false;
    }
    // X509_add_ext stores a copy, so the local extension is freed whether or not adding worked; -1
    // appends it at the end.
    bool sOk = X509_add_ext(aCert, sExt, -1) == 1;
    X509_EXTENSION_free(sExt);
    return sOk;
}

// A certificate for aKey named aName; self-signed when aIssuer is null. aSan null: no
// subject alternative names. Valid from aFromDays to aToDays from now.
CertPtr makeCert(EVP_PKEY *aKey, const char *aName, X509 *aIssuer, EVP_PKEY *aIssuerKey, bool aIsCa,
                 const char *aSan, long aFromDays, long aToDays, long aSerial)
{
    CertPtr sCert(X509_new());
    if (!sCert) {
        return nullptr;
    }
    X509 *sX = sCert.get();
    // The version field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(sX, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(sX), aSerial);
    // Negative day counts lie in the past: -1 becomes -86400 seconds, so the certificate is
    // already valid on a slightly slow clock.
    X509_gmtime_adj(X509_getm_notBefore(sX), aFromDays * 86400L);
    X509_gmtime_adj(X509_getm_notAfter(sX), aToDays * 86400L);
    // The key must be in place before the extensions, because the "hash" identifier is derived
    // from it.
    X509_set_pubkey(sX, aKey);
    X509_NAME *sName = X509_get_subject_name(sX);
    X509_NAME_add_entry_by_txt(sName, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(aName), -1, -1,
                               0);
    X509_set_issuer_name(sX, aIssuer != nullptr ? X509_get_subject_name(aIssuer) : sName);
    X509 *sIssuer = aIssuer != nullptr ? aIssuer : sX;
    // The chain stops at the first extension that fails. The subject key identifier goes into CA
    // certificates too, since the leaves' "keyid" needs one in their issuer. Only leaves get an
    // authority key identifier, and only CAs get the key usage.
    bool  sOk     = addExtension(sX, sIssuer, NID_basic_constraints, aIsCa ? "critical,CA:TRUE" : "CA:FALSE") &&
               addExtension(sX, sIssuer, NID_subject_key_identifier, "hash") &&
               (aIsCa || addExtension(sX, sIssuer, NID_authority_key_identifier, "keyid")) &&
               (aSan == nullptr || addExtension(sX, sIssuer, NID_subject_alt_name, aSan)) &&
               (!aIsCa || addExtension(sX, sIssuer, NID_key_usage, "critical,keyCertSign,cRLSign"));
    // Signing comes last because the signature covers every field above; a later change would
    // invalidate it. X509_sign returns the signature's length, so 0 is failure.
    if (!sOk || X509_sign(sX, aIssuerKey != nullptr ? aIssuerKey : aKey, EVP_sha256()) == 0) {
        return nullptr;
    }
    return sCert;
}

bool writeFile(const std::string &aPath, const std::function<int(FILE *)> &aWrite)
{
    FILE *sFile = fopen(aPath.c_str(), "w");
    if (sFile == nullptr) {
        return false;
    }
    bool sOk = aWrite(sFile) == 1;
    // fclose stands first so that the file is closed even after a failed write, and its result
    // counts because buffered data may only fail to reach the disk here.
    return fclose(sFile) == 0 && sOk;
}

bool writeCert(const std::string &aPath, X509 *aCert)
{
    return writeFile(aPath, [&](FILE *aFile) { return PEM_write_X509(aFile, aCert); });
}

bool writeKey(const std::string &aPath, EVP_PKEY *aKey, const char *aPassphrase = nullptr)
{
    return writeFile(aPath, [&](FILE *aFile) {
        // Without a passphrase the cipher is null and the key is written as plain PEM; with one it
        // is encrypted, and the length leaves out the terminating NUL.
        return PEM_write_PrivateKey(aFile, aKey, aPassphrase != nullptr ? EVP_aes_128_cbc() : nullptr,
                                    reinterpret_cast<const unsigned char *>(aPassphrase),
                                    aPassphrase != nullptr ? (int)strlen(aPassphrase) : 0, nullptr, nullptr);
    });
}

} // namespace

// A failed step sets mError and returns early, possibly before mFiles is filled, so ok() must be
// checked before files() is used.
TlsPki::TlsPki()
{
    std::string       sTemplate = (std::filesystem::temp_directory_path() / "zephtls-XXXXXX").string();
    std::vector<char> sBuf(sTemplate.begin(), sTemplate.end());
    // mkdtemp replaces the X characters in place, so it needs a writable, NUL-terminated buffer.
    sBuf.push_back('\0');
    if (mkdtemp(sBuf.data()) == nullptr) {
        mError = "cannot make a temporary directory";
        return;
    }
    // Set only once the directory exists, so the destructor removes nothing that was not made
    // here.
    mDir = sBuf.data();
    auto sPath = [&](const char *aName) { return mDir + "/" + aName; };

    KeyPtr  sCaKey = makeKey();
    KeyPtr  sOtherCaKey = makeKey();
    KeyPtr  sServerKey = makeKey();
    KeyPtr  sClientKey = makeKey();
    KeyPtr  sOtherKey = makeKey();
    if (!sCaKey || !sOtherCaKey || !sServerKey || !sClientKey || !sOtherKey) {
        mError = "key generation: " + tlsLastError();
        return;
    }
    const char *sSan = "DNS:localhost,IP:127.0.0.1,IP:::1";
    CertPtr sCa = makeCert(sCaKey.get(), "zephsrv test CA", nullptr, nullptr, true, nullptr, -1, 30, 1);
    CertPtr sOtherCa = makeCert(sOtherCaKey.get(), "zephsrv other CA", nullptr, nullptr, true, nullptr, -1, 30, 2);
    if (!sCa || !sOtherCa) {
        mError = "CA: " + tlsLastError();
        return;
    }
    // The server, other-name and expired certificates share sServerKey, which is why their key
    // paths in mFiles are the same file.
    CertPtr sServer  = makeCert(sServerKey.get(), "localhost", sCa.get(), sCaKey.get(), false, sSan, -1, 30, 3);
    CertPtr sOther   = makeCert(sServerKey.get(), "other.invalid", sCa.get(), sCaKey.get(), false,
                                "DNS:other.invalid", -1, 30, 4);
    // The window opened three days ago and closed one day ago. The names still match localhost, so
    // the date alone makes a client refuse it.
    CertPtr sExpired = makeCert(sServerKey.get(), "localhost", sCa.get(), sCaKey.get(), false,
                                "DNS:localhost,IP:127.0.0.1", -3, -1, 5);
    CertPtr sClient  = makeCert(sClientKey.get(), "zephsrv client", sCa.get(), sCaKey.get(), false, nullptr, -1, 30, 6);
    if (!sServer || !sOther || !sExpired || !sClient) {
        mError = "certificate: " + tlsLastError();
        return;
    }
    mFiles = {
        .mCa            = sPath("ca.pem"),
        .mCaPath        = sPath("ca-dir"),
        .mOtherCa       = sPath("other-ca.pem"),
        .mServerCert    = sPath("server.pem"),
        .mServerKey     = sPath("server-key.pem"),
        .mOtherNameCert = sPath("other-name.pem"),
        .mOtherNameKey  = sPath("server-key.pem"),
        .mExpiredCert   = sPath("expired.pem"),
        .mExpiredKey    = sPath("server-key.pem"),
        .mClientCert    = sPath("client.pem"),
        .mClientKey     = sPath("client-key.pem"),
        .mEncryptedKey  = sPath("client-key-encrypted.pem"),
        .mOtherKey      = sPath("other-key.pem"),
        .mMissing       = sPath("missing.pem"),
    };
    if (!writeCert(mFiles.mCa, sCa.get()) || !writeCert(mFiles.mOtherCa, sOtherCa.get()) ||
        !writeCert(mFiles.mServerCert, sServer.get()) || !writeKey(mFiles.mServerKey, sServerKey.get()) ||
        !writeCert(mFiles.mOtherNameCert, sOther.get()) || !writeCert(mFiles.mExpiredCert, sExpired.get()) ||
        !writeCert(mFiles.mClientCert, sClient.get()) || !writeKey(mFiles.mClientKey, sClientKey.get()) ||
        !writeKey(mFiles.mEncryptedKey, sClientKey.get(), kTlsKeyPassphrase) ||
        !writeKey(mFiles.mOtherKey, sOtherKey.get())) {
        mError = "cannot write the test certificates";
        return;
    }
    // A CA directory finds a certificate by the hash of its subject: "<hash>.0".
    char sHashed[32];
    // The hash is padded to eight hex digits: 0x1a2b gives "/00001a2b.0", and ".0" marks the first
    // certificate with that hash.
    snprintf(sHashed, sizeof(sHashed), "/%08lx.0", X509_subject_name_hash(sCa.get()));
    std::error_code sFailed;
    std::filesystem::create_directory(mFiles.mCaPath, sFailed);
    if (sFailed || !writeCert(mFiles.mCaPath + sHashed, sCa.get())) {
        mError = "cannot write the CA directory";
    }
}

TlsPki::~TlsPki()
{
    if (!mDir.empty()) {
        // The error_code overload reports a failed removal here instead of throwing out of a
        // destructor.
        std::error_code sIgnored;
        std::filesystem::remove_all(mDir, sIgnored);
    }
}

namespace {

// The caller owns the returned context. The certificate is loaded before the key, so a key that
// does not match it is refused here and not during a handshake.
SSL_CTX *serverContext(const std::string &aCert, const std::string &aKey, const std::string &aClientCa,
                       std::string *aError)
{
    SSL_CTX *sCtx = SSL_CTX_new(TLS_server_method());
    if (sCtx == nullptr || SSL_CTX_use_certificate_file(sCtx, aCert.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(sCtx, aKey.c_str(), SSL_FILETYPE_PEM) != 1 ||
        (!aClientCa.empty() && SSL_CTX_load_verify_locations(sCtx, aClientCa.c_str(), nullptr) != 1)) {
        *aError = "server context: " + tlsLastError();
        SSL_CTX_free(sCtx);
        return nullptr;
    }
    if (!aClientCa.empty()) {
        // SSL_VERIFY_PEER alone would ask for a certificate but accept a client that sends none;
        // the second flag fails that handshake.
        SSL_CTX_set_verify(sCtx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
    }
    return sCtx;
}

// Runs in the server's own thread for the connection (never a client's): a client that
// has gone must not end the process with SIGPIPE while the server writes to it, from
// the session tickets at the end of the handshake on.
SSL *acceptOn(SSL_CTX *aCtx, int aFd, std::string *aError)
{
    sigset_t sPipe;
    sigemptyset(&sPipe);
    sigaddset(&sPipe, SIGPIPE);
    (void)pthread_sigmask(SIG_BLOCK, &sPipe, nullptr);

    SSL *sSsl = SSL_new(aCtx);
    // SSL_set_fd does not take over the descriptor: SSL_free leaves it open for its owner to
    // close.
    if (sSsl == nullptr || SSL_set_fd(sSsl, aFd) != 1) {
        *aError = "SSL_new: " + tlsLastError();
        SSL_free(sSsl);
        return nullptr;
    }
    ERR_clear_error();
    int sResult = SSL_accept(sSsl);
    if (sResult != 1) {
        // The queue's text is preferred. If the queue is empty, the SSL_get_error number is used,
        // such as "SSL_accept: error 5" for SSL_ERROR_SYSCALL.
        std::string sText = tlsLastError();
        *aError = "SSL_accept: " + (sText.empty() ? "error " + std::to_string(SSL_get_error(sSsl, sResult)) : sText);
        SSL_free(sSsl);
        return nullptr;
    }
    return sSsl;
}

int fdOfLink(cmnLinkPeer *aLink)
{
    void *sSocket = nullptr;
    if (aLink->mOp->mGetSocket(aLink, &sSocket) != 0 || sSocket == nullptr) {
        return -1;
    }
    return static_cast<vqpSock *>(sSocket)->mHandle;
}

// Valid only between a successful wrap and unwrap, while mUserPointer holds the SSL.
SSL *sslOf(cmnLinkPeer *aLink) { return static_cast<SSL *>(aLink->mUserPointer); }

// The server's side of the stream: what its TCP link does, through the TLS connection.
int tlsRecvBytes(cmbBlock *aBlock, cmnLinkPeer *aLink, void *, uint16_t aSize, int64_t aTimeout)
{
    SSL *sSsl = sslOf(aLink);
    // aSize is the total the block must hold, not an amount to add: with 10 bytes present and
    // aSize 16, at least 6 more are read.
    while (aBlock->mDataSize < aSize) {
        // Bytes already decrypted inside the SSL no longer show on the socket, so waiting for it
        // could time out with data at hand; SSL_pending skips that wait.
        if (aTimeout != VQP_TIME_INFINITE && SSL_pending(sSsl) <= 0 &&
            cmnDispatcherWaitLink(aLink, CMN_DIRECTION_RD, aTimeout) != 0) {
            return -1;
        }
        ERR_clear_error();
        // Reads up to the block's free room, so mDataSize may end above aSize.
        int sResult = SSL_read(sSsl, aBlock->mData + aBlock->mDataSize, aBlock->mBlockSize - aBlock->mDataSize);
        if (sResult > 0) {
            aBlock->mDataSize = (uint16_t)(aBlock->mDataSize + sResult);
            continue;
        }
        int sError = SSL_get_error(sSsl, sResult);
        // The two WANT results mean no application data yet, so the loop tries again. Other
        // results, the peer's close notice included, count as a closed connection.
        if (sError != SSL_ERROR_WANT_READ && sError != SSL_ERROR_WANT_WRITE) {
            ERR_clear_error();
            VQI_RAISE(CME_ERR_CONNECTION_CLOSED);
        }
    }
    return 0;
}

int tlsRecv(cmnLinkPeer *aLink, cmbBlock **aBlock, cmpHeader *aHeader, int64_t aTimeout)
{
    cmnLinkPeerTCP *sLink = static_cast<cmnLinkPeerTCP *>(aLink);
    // Packet framing stays with cmnLinkPeerRecvPacket; only the function that fetches bytes is
    // replaced, and it takes the SSL from the link, ignoring the socket argument.
    return cmnLinkPeerRecvPacket(aLink, tlsRecvBytes, &sLink->mDesc.mSock, &sLink->mPendingBlock, aBlock, aHeader,
                                 aTimeout);
}

int tlsSend(cmnLinkPeer *aLink, cmbBlock *aBlock)
{
    // A cursor at the end is rewound so the whole block is sent; one partway, say 40 of 100, sends
    // the remaining 60.
    if (aBlock->mCursor == aBlock->mDataSize) {
        aBlock->mCursor = 0;
    }
    while (aBlock->mCursor < aBlock->mDataSize) {
        ERR_clear_error();
        int sResult = SSL_write(sslOf(aLink), aBlock->mData + aBlock->mCursor, aBlock->mDataSize - aBlock->mCursor);
        if (sResult <= 0) {
            ERR_clear_error();
            VQI_RAISE(CME_ERR_WRITE);
        }
        aBlock->mCursor = (uint16_t)(aBlock->mCursor + sResult);
    }
    // A legacy packet's block goes back to the pool once sent; for other packet types it is left
    // to the caller.
    if (aLink->mPacketType == CMP_PACKET_TYPE_LEGACY) {
        return aLink->mPool->mOp->mFreeBlock(aLink->mPool, aBlock);
    }
    return 0;
}

int tlsShutdownNotify(cmnLinkPeer *aLink, int32_t aDirection, int32_t)
{
    // The close notice must go out before the socket is shut down, while writing is still
    // possible. Its result is ignored, and the peer's own notice is not awaited.
    ERR_clear_error();
    (void)SSL_shutdown(sslOf(aLink));
    ERR_clear_error();
    return cmnSockShutdown(&static_cast<cmnLinkPeerTCP *>(aLink)->mDesc.mSock, aDirection);
}

int tlsShutdownSilent(cmnLinkPeer *aLink, int32_t aDirection, int32_t)
{
    return cmnSockShutdown(&static_cast<cmnLinkPeerTCP *>(aLink)->mDesc.mSock, aDirection);
}

// Starts as a copy of the TCP client table, so operations not replaced here keep their TCP
// behaviour.
const cmnLinkPeerOp kTlsPeerOpNotify = [] {
    cmnLinkPeerOp sOp = gCmnLinkPeerPeerOpTCPClient;
    sOp.mRecv         = tlsRecv;
    sOp.mSend         = tlsSend;
    sOp.mShutdown     = tlsShutdownNotify;
    return sOp;
}();

// Copies the table above, so it must stay defined after it: initialisation follows the order in
// the file.
const cmnLinkPeerOp kTlsPeerOpSilent = [] {
    cmnLinkPeerOp sOp = kTlsPeerOpNotify;
    sOp.mShutdown     = tlsShutdownSilent;
    return sOp;
}();

} // namespace

SrvTlsLayer::SrvTlsLayer(SrvTlsConfig aConfig) : mConfig(std::move(aConfig))
{
    mCtx = serverContext(mConfig.mCert, mConfig.mKey, mConfig.mClientCa, &mError);
}

SrvTlsLayer::~SrvTlsLayer() { SSL_CTX_free(static_cast<SSL_CTX *>(mCtx)); }

// The link is changed only after the handshake succeeds; on false it keeps its plain TCP
// operations. The lock covers just the error list, so handshakes on different threads do not wait
// for each other.
bool SrvTlsLayer::wrap(cmiLink *aLink)
{
    cmnLinkPeer *sLink = static_cast<cmnLinkPeer *>(aLink);
    if (mCtx == nullptr) {
        return false;
    }
    std::string sError;
    SSL        *sSsl = acceptOn(static_cast<SSL_CTX *>(mCtx), fdOfLink(sLink), &sError);
    if (sSsl == nullptr) {
        std::lock_guard<std::mutex> sLock(mMutex);
        mHandshakeErrors.push_back(sError);
        return false;
    }
    sLink->mUserPointer = sSsl;
    sLink->mPeerOp      = mConfig.mCloseNotify ? &kTlsPeerOpNotify : &kTlsPeerOpSilent;
    return true;
}

void SrvTlsLayer::unwrap(cmiLink *aLink)
{
    cmnLinkPeer *sLink = static_cast<cmnLinkPeer *>(aLink);
    SSL_free(sslOf(sLink));
    sLink->mUserPointer = nullptr;
    // The TCP client table is put back by name, not from a saved pointer, so wrap suits links that
    // used that table before.
    sLink->mPeerOp      = &gCmnLinkPeerPeerOpTCPClient;
    ERR_clear_error();
}

std::vector<std::string> SrvTlsLayer::handshakeErrors() const
{
    // Returns a copy made under the lock, so the caller can read it while other connections add
    // failures.
    std::lock_guard<std::mutex> sLock(mMutex);
    return mHandshakeErrors;
}

void SrvTlsLayer::fillConnectArg(cmiConnectArg *aArg) const
{
    // Points into mConfig, so the layer must outlive the use of aArg.
    aArg->mSSL.mSslCa     = mConfig.mCa.c_str();
    aArg->mSSL.mSslVerify = 1;
}

// aServerCert must be one issued for mServerKey, such as the server, other-name or expired
// certificate.
SrvTlsConfig tlsConfig(const TlsFiles &aFiles, const std::string &aServerCert)
{
    SrvTlsConfig sConfig;
    sConfig.mCa   = aFiles.mCa;
    sConfig.mCert = aServerCert;
    sConfig.mKey  = aFiles.mServerKey;
    return sConfig;
}

void *tlsAccept(int aFd, const std::string &aCert, const std::string &aKey, std::string *aError)
{
    // The empty client CA means that no client certificate is requested.
    SSL_CTX *sCtx = serverContext(aCert, aKey, "", aError);
    if (sCtx == nullptr) {
        return nullptr;
    }
    SSL *sSsl = acceptOn(sCtx, aFd, aError);
    SSL_CTX_free(sCtx);  // the connection keeps its own reference
    return sSsl;
}

void tlsFree(void *aSsl) { SSL_free(static_cast<SSL *>(aSsl)); }

} // namespace zeph::test
