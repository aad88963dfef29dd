// The SSL peer link against the loopback test server's TLS transport and a raw TLS peer
// of the test's own: what the loader looked up, the certificate checks (a table of
// servers and client settings, each refusal with its reason), key errors, bytes that
// OpenSSL holds already, records cut by the network under a time limit, and the peer's
// two ways of closing.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/bio.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cm/cme/cme.h"
#include "cm/cmi/cmi.h"
#include "cm/cmn/cmn.h"
#include "support/zeph_test_support.h"
#include "support/zephsrv/zephsrv.h"
#include "support/zephsrv/zephsrv_tls.h"

using zeph::test::SrvConfig;
using zeph::test::SrvStep;
using zeph::test::SrvTlsConfig;
using zeph::test::SrvTlsLayer;
using zeph::test::TlsFiles;
using zeph::test::TlsPki;
using zeph::test::ZephServer;

namespace {

// The limit of the exchanges a test expects to go through (or to fail for another
// reason): one that no loaded machine reaches.
constexpr int64_t kTimeout = std::chrono::microseconds(zeph::test::kLoadedMachineBound).count();

std::string currentError()
{
    char sNumber[16];
    snprintf(sNumber, sizeof(sNumber), "ERR-%05X ", vqiGetErrorCode() >> 12);
    return sNumber + std::string(vqiGetErrorMgr()->mErrorMessage);
}

bool contains(const std::string &aText, const std::string &aPart) { return aText.find(aPart) != std::string::npos; }

class SslLink : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(cmiInitialize(-1), 0);
        sPki = new TlsPki();
    }
    static void TearDownTestSuite()
    {
        delete sPki;
        sPki = nullptr;
        cmiFinalize();
    }
    void SetUp() override { ASSERT_TRUE(sPki->ok()) << sPki->error(); }

    static const TlsFiles &files() { return sPki->files(); }

    // A TLS server on 127.0.0.1 that accepts the handshake of the protocol.
    static std::unique_ptr<ZephServer> server(std::shared_ptr<SrvTlsLayer> aLayer)
    {
        SrvConfig sConfig;
        sConfig.mScript     = {SrvStep::acceptHandshake()};
        sConfig.mLayer      = std::move(aLayer);
        auto sServer        = std::make_unique<ZephServer>(sConfig);
        EXPECT_TRUE(sServer->start()) << sServer->error();
        return sServer;
    }

    static std::shared_ptr<SrvTlsLayer> layer(const std::string &aCert, const std::string &aClientCa = "")
    {
        SrvTlsConfig sConfig = zeph::test::tlsConfig(files(), aCert);
        sConfig.mClientCa    = aClientCa;
        auto sLayer          = std::make_shared<SrvTlsLayer>(sConfig);
        EXPECT_TRUE(sLayer->ok()) << sLayer->error();
        return sLayer;
    }

    static TlsPki *sPki;
};

TlsPki *SslLink::sPki = nullptr;

struct LinkFree {
    void operator()(cmiLink *aLink) const { (void)cmiFreeLink(aLink); }
};
using LinkPtr = std::unique_ptr<cmiLink, LinkFree>;

LinkPtr sslLink()
{
    cmiLink *sLink = nullptr;
    EXPECT_EQ(cmiAllocLink(&sLink, CMN_LINK_TYPE_PEER_CLIENT, CMN_LINK_IMPL_SSL), 0) << currentError();
    return LinkPtr(sLink);
}

cmnLinkPeer *peer(const LinkPtr &aLink) { return static_cast<cmnLinkPeer *>(aLink.get()); }

std::vector<uint8_t> recvPacket(const LinkPtr &aLink, int64_t aTimeout);

int connectLink(const LinkPtr &aLink, cmiConnectArg aArg)
{
    return peer(aLink)->mPeerOp->mConnect(peer(aLink), &aArg, kTimeout, CMN_LINK_OPTION_LINGER);
}

TEST_F(SslLink, LoaderLooksUpEveryFunctionOnceAndNoRetiredName)
{
    ASSERT_NE(gOpenssl, nullptr) << "the layer's start loads OpenSSL";
    EXPECT_EQ(gOpenssl->mInitialized, 1);
    std::set<std::string> sNames;
    for (uint32_t i = 0; i < gCmnOpensslFunctionCount; i++) {
        const cmnOpensslFunction &sRow = gCmnOpensslFunctions[i];
        SCOPED_TRACE(sRow.mName);
        EXPECT_TRUE(sNames.insert(sRow.mName).second) << "looked up twice";
        EXPECT_EQ(sRow.mOptional == VQP_TRUE, std::string(sRow.mName) == "FIPS_mode_set");
        void *sPointer = nullptr;
        memcpy(&sPointer, reinterpret_cast<const char *>(gOpenssl) + sRow.mOffset, sizeof(sPointer));
        if (sRow.mOptional != VQP_TRUE) {
            EXPECT_NE(sPointer, nullptr);
        }
    }
    // OpenSSL 3 exports none of these; their successors are looked up instead.
    for (const char *sRetired : {"SSL_library_init", "OPENSSL_add_all_algorithms_noconf", "SSL_load_error_strings",
                                 "TLSv1_client_method", "SSL_get_peer_certificate", "ERR_error_string",
                                 "CRYPTO_num_locks", "CRYPTO_set_locking_callback", "CRYPTO_set_id_callback",
                                 "ERR_free_strings", "EVP_cleanup", "ENGINE_cleanup", "CRYPTO_cleanup_all_ex_data"}) {
        EXPECT_EQ(sNames.count(sRetired), 0u) << sRetired;
    }
}

TEST_F(SslLink, ConnectsSendsReceivesAndShutsDownInTwoSteps)
{
    auto    sServer = server(layer(files().mServerCert));
    LinkPtr sLink   = sslLink();
    ASSERT_EQ(connectLink(sLink, sServer->connectArg()), 0) << currentError();

    char sInfo[64];
    ASSERT_EQ(cmiGetLinkInfo(sLink.get(), sInfo, sizeof(sInfo), CMN_LINK_INFO_ALL), 0);
    EXPECT_EQ(std::string(sInfo), "SSL 127.0.0.1:" + std::to_string(sServer->port()));
    ASSERT_EQ(cmiGetLinkInfo(sLink.get(), sInfo, sizeof(sInfo), CMN_LINK_INFO_IMPL), 0);
    EXPECT_EQ(std::string(sInfo), "SSL");
    EXPECT_EQ(cmiGetLinkInfo(sLink.get(), sInfo, 3, CMN_LINK_INFO_IMPL), -1);
    EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_STRING_TRUNCATED);
    for (int32_t sKey : std::initializer_list<int32_t>{CMN_LINK_INFO_IPC_KEY, CMN_LINK_INFO_IPCDA_KEY, CMN_LINK_INFO_IPCDA_CHANNEL, 13}) {
        EXPECT_EQ(cmiGetLinkInfo(sLink.get(), sInfo, sizeof(sInfo), sKey), -1);
        EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_UNSUPPORTED_LINK_INFO_KEY);
    }

    // The protocol's handshake, as one packet each way.
    cmnLinkPeer *sPeer  = peer(sLink);
    cmbBlock    *sBlock = nullptr;
    ASSERT_EQ(sPeer->mPeerOp->mAllocBlock(sPeer, &sBlock), 0);
    const uint8_t sRequest[] = {72, 1, 7, 1, 7, 0};
    memcpy(sBlock->mData + CMP_HEADER_SIZE, sRequest, sizeof(sRequest));
    sBlock->mCursor = sBlock->mDataSize = CMP_HEADER_SIZE + sizeof(sRequest);
    cmpHeader sHeader;
    cmpHeaderInitialize(&sHeader);
    sHeader.mSerialNo = CMP_HEADER_SERIAL_LAST;
    cmpHeaderWrite(&sHeader, sBlock);
    ASSERT_EQ(sPeer->mPeerOp->mSend(sPeer, sBlock), 0) << currentError();
    sBlock->mDataSize = sBlock->mCursor = 0;
    ASSERT_EQ(sPeer->mPeerOp->mRecv(sPeer, &sBlock, &sHeader, kTimeout), 0) << currentError();
    EXPECT_EQ(sBlock->mData[CMP_HEADER_SIZE], 73) << "handshake accepted";
    ASSERT_EQ(sPeer->mPeerOp->mFreeBlock(sPeer, sBlock), 0);

    EXPECT_EQ(cmiShutdownLink(sLink.get(), SHUT_RDWR), 0) << currentError();
    EXPECT_EQ(cmiCloseLink(sLink.get()), 0);
    ASSERT_TRUE(sServer->waitEnded(1));
    EXPECT_TRUE(sServer->faults().empty()) << sServer->faults()[0];
}

// Every refusal names its reason; only SSL_VERIFY=OFF (0) connects to a server it cannot
// trust, and any other value checks.
TEST_F(SslLink, VerifiesTheServerByDefaultAndNamesEachRefusal)
{
    struct Case {
        const char        *mName;
        const std::string *mCert;
        const char        *mHost;
        const std::string *mCa;  // null: the system's default paths
        uint8_t            mVerify;
        const char        *mReason;            // null: connects
        bool               mCaIsPath = false;  // mCa is a directory
    } kCases[] = {
        {"trusted, by address", &files().mServerCert, "127.0.0.1", &files().mCa, 1, nullptr},
        {"trusted, by name", &files().mServerCert, "localhost", &files().mCa, 1, nullptr},
        {"driver's default flag", &files().mServerCert, "localhost", &files().mCa, 255, nullptr},
        {"trusted through a CA directory", &files().mServerCert, "localhost", &files().mCaPath, 1, nullptr, true},
        {"CA directory, another name", &files().mOtherNameCert, "localhost", &files().mCaPath, 1,
         "(hostname mismatch)", true},
        {"no CA given", &files().mServerCert, "127.0.0.1", nullptr, 1, "(unable to get local issuer certificate)"},
        {"wrong CA", &files().mServerCert, "127.0.0.1", &files().mOtherCa, 1,
         "(unable to get local issuer certificate)"},
        {"wrong CA, flag 2", &files().mServerCert, "127.0.0.1", &files().mOtherCa, 2,
         "(unable to get local issuer certificate)"},
        {"expired", &files().mExpiredCert, "127.0.0.1", &files().mCa, 1, "(certificate has expired)"},
        {"another host name", &files().mOtherNameCert, "localhost", &files().mCa, 1, "(hostname mismatch)"},
        {"another address", &files().mOtherNameCert, "127.0.0.1", &files().mCa, 1, "(IP address mismatch)"},
        {"checks off, wrong CA", &files().mServerCert, "127.0.0.1", &files().mOtherCa, 0, nullptr},
        {"checks off, another name", &files().mOtherNameCert, "localhost", &files().mCa, 0, nullptr},
        {"checks off, expired", &files().mExpiredCert, "127.0.0.1", nullptr, 0, nullptr},
    };
    for (const Case &sCase : kCases) {
        SCOPED_TRACE(sCase.mName);
        auto          sServer = server(layer(*sCase.mCert));
        cmiConnectArg sArg    = sServer->connectArg();
        sArg.mSSL.mHost       = sCase.mHost;
        sArg.mSSL.mSslCa      = sCase.mCa == nullptr || sCase.mCaIsPath ? nullptr : sCase.mCa->c_str();
        sArg.mSSL.mSslCaPath  = sCase.mCaIsPath ? sCase.mCa->c_str() : nullptr;
        sArg.mSSL.mSslVerify  = sCase.mVerify;
        LinkPtr sLink         = sslLink();
        int     sRc           = connectLink(sLink, sArg);
        if (sCase.mReason == nullptr) {
            EXPECT_EQ(sRc, 0) << currentError();
            continue;
        }
        EXPECT_EQ(sRc, -1);
        EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_SSL_HANDSHAKE) << currentError();
        std::string sMessage = vqiGetErrorMgr()->mErrorMessage;
        EXPECT_TRUE(contains(sMessage, "SSL handshake failed. SSL error: ") && contains(sMessage, "certificate verify failed") &&
                    contains(sMessage, sCase.mReason))
            << sMessage;
    }
}

TEST_F(SslLink, ClientCertificateAndKeyErrors)
{
    struct Case {
        const char        *mName;
        const std::string *mCert;
        const std::string *mKey;
        uint32_t           mError;  // 0: connects
        const char        *mText;
    } kCases[] = {
        {"certificate and key", &files().mClientCert, &files().mClientKey, 0, nullptr},
        {"missing certificate file", &files().mMissing, &files().mClientKey, CME_ERR_SSL_LOAD_CERTIFICATE,
         "Failed to load a certificate. SSL error: "},
        {"missing key file", &files().mClientCert, &files().mMissing, CME_ERR_SSL_LOAD_PRIVATE_KEY,
         "Failed to load a private key. SSL error: "},
        // OpenSSL matches the key against the certificate as it loads it.
        {"key of another certificate", &files().mClientCert, &files().mOtherKey, CME_ERR_SSL_LOAD_PRIVATE_KEY,
         "Failed to load a private key. SSL error: error:05800074:x509 certificate routines::key values mismatch"},
        // Never a prompt on the terminal: the passphrase is refused at once.
        {"encrypted key", &files().mClientCert, &files().mEncryptedKey, CME_ERR_SSL_LOAD_PRIVATE_KEY,
         "Failed to load a private key. SSL error: "},
    };
    for (const Case &sCase : kCases) {
        SCOPED_TRACE(sCase.mName);
        auto          sServer = server(layer(files().mServerCert, files().mCa));
        cmiConnectArg sArg    = sServer->connectArg();
        sArg.mSSL.mSslCert    = sCase.mCert == nullptr ? nullptr : sCase.mCert->c_str();
        sArg.mSSL.mSslKey     = sCase.mKey == nullptr ? nullptr : sCase.mKey->c_str();
        LinkPtr sLink         = sslLink();
        int     sRc           = connectLink(sLink, sArg);
        if (sCase.mError == 0) {
            EXPECT_EQ(sRc, 0) << currentError();
            continue;
        }
        EXPECT_EQ(sRc, -1);
        EXPECT_EQ(vqiGetErrorCode(), sCase.mError) << currentError();
        EXPECT_TRUE(contains(vqiGetErrorMgr()->mErrorMessage, sCase.mText)) << currentError();
        // The socket stays for the caller's Close.
        EXPECT_EQ(cmiCloseLink(sLink.get()), 0);
    }
}

// Under TLS 1.3 the server refuses a client without a certificate after the client's
// handshake is done: the refusal comes with the first read, with the server's reason.
TEST_F(SslLink, ServerThatWantsAClientCertificateRefusesNone)
{
    auto    sServer = server(layer(files().mServerCert, files().mCa));
    LinkPtr sLink   = sslLink();
    if (connectLink(sLink, sServer->connectArg()) == -1) {
        EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_SSL_HANDSHAKE) << currentError();
        return;
    }
    EXPECT_TRUE(recvPacket(sLink, kTimeout).empty());
    EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_SSL_READ) << currentError();
    EXPECT_TRUE(contains(vqiGetErrorMgr()->mErrorMessage, "certificate required")) << currentError();
    ASSERT_TRUE(sServer->waitEnded(1));
    ASSERT_EQ(sServer->connectionCount(), 1u);
}

// A server that takes the TCP connection and never answers the TLS handshake: the
// connect's time limit still holds.
TEST_F(SslLink, HandshakeAgainstASilentServerTimesOut)
{
    int                sListen = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in sAddr   = {};
    sAddr.sin_family           = AF_INET;
    sAddr.sin_addr.s_addr      = htonl(INADDR_LOOPBACK);
    socklen_t sLen             = sizeof(sAddr);
    ASSERT_EQ(bind(sListen, reinterpret_cast<struct sockaddr *>(&sAddr), sizeof(sAddr)), 0);
    ASSERT_EQ(listen(sListen, 1), 0);  // the kernel completes the connection; nobody reads
    ASSERT_EQ(getsockname(sListen, reinterpret_cast<struct sockaddr *>(&sAddr), &sLen), 0);
    cmiConnectArg sArg{};
    sArg.mSSL.mHost      = "127.0.0.1";
    sArg.mSSL.mPort      = ntohs(sAddr.sin_port);
    sArg.mSSL.mSslCa     = files().mCa.c_str();
    sArg.mSSL.mSslVerify = 1;
    LinkPtr sLink        = sslLink();
    auto    sStart       = std::chrono::steady_clock::now();
    EXPECT_EQ(peer(sLink)->mPeerOp->mConnect(peer(sLink), &sArg, 300000, CMN_LINK_OPTION_LINGER), -1);
    EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_TIMED_OUT) << currentError();
    EXPECT_LT(std::chrono::steady_clock::now() - sStart, zeph::test::kLoadedMachineBound);
    EXPECT_EQ(cmiCloseLink(sLink.get()), 0);
    close(sListen);
}

TEST_F(SslLink, NamedCipherListAndBadOne)
{
    auto          sServer = server(layer(files().mServerCert));
    cmiConnectArg sArg    = sServer->connectArg();
    sArg.mSSL.mSslCipher  = "ECDHE-ECDSA-AES128-GCM-SHA256";
    LinkPtr sGood         = sslLink();
    EXPECT_EQ(connectLink(sGood, sArg), 0) << currentError();
    sArg.mSSL.mSslCipher = "NO-SUCH-CIPHER";
    LinkPtr sBad         = sslLink();
    EXPECT_EQ(connectLink(sBad, sArg), -1);
    EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_SSL_ERROR) << currentError();
}

// A raw TLS peer of the test's own on 127.0.0.1, which shapes the byte stream: aServe
// runs in its thread with the accepted TLS connection and its socket.
class RawPeer {
public:
    explicit RawPeer(std::function<void(SSL *, int)> aServe) : mServe(std::move(aServe))
    {
        mListen                 = socket(AF_INET, SOCK_STREAM, 0);
        struct sockaddr_in sAddr = {};
        sAddr.sin_family         = AF_INET;
        sAddr.sin_addr.s_addr    = htonl(INADDR_LOOPBACK);
        socklen_t sLen           = sizeof(sAddr);
        EXPECT_EQ(bind(mListen, reinterpret_cast<struct sockaddr *>(&sAddr), sizeof(sAddr)), 0);
        EXPECT_EQ(listen(mListen, 1), 0);
        EXPECT_EQ(getsockname(mListen, reinterpret_cast<struct sockaddr *>(&sAddr), &sLen), 0);
        mPort   = ntohs(sAddr.sin_port);
        mThread = std::thread([this] {
            int sFd = accept(mListen, nullptr, nullptr);
            if (sFd < 0) {
                return;
            }
            std::string sError;
            SSL        *sSsl = static_cast<SSL *>(zeph::test::tlsAccept(sFd, mFiles->mServerCert, mFiles->mServerKey,
                                                                        &sError));
            if (sSsl != nullptr) {
                mServe(sSsl, sFd);
                zeph::test::tlsFree(sSsl);
            }
            close(sFd);
        });
    }
    ~RawPeer()
    {
        shutdown(mListen, SHUT_RDWR);
        mThread.join();
        close(mListen);
    }
    cmiConnectArg arg(const TlsFiles &aFiles)
    {
        cmiConnectArg sArg{};
        sArg.mSSL.mHost      = "127.0.0.1";
        sArg.mSSL.mPort      = mPort;
        sArg.mSSL.mSslCa     = aFiles.mCa.c_str();
        sArg.mSSL.mSslVerify = 1;
        return sArg;
    }
    static const TlsFiles *mFiles;

private:
    std::function<void(SSL *, int)> mServe;
    int                             mListen = -1;
    uint16_t                        mPort   = 0;
    std::thread                     mThread;
};

const TlsFiles *RawPeer::mFiles = nullptr;

// One packet of aPayload bytes (a pattern), in the current layout.
std::vector<uint8_t> packet(uint16_t aPayload, uint32_t aSerial)
{
    std::vector<uint8_t> sBytes(CMP_HEADER_SIZE + aPayload);
    for (size_t i = CMP_HEADER_SIZE; i < sBytes.size(); i++) {
        sBytes[i] = (uint8_t)(i * 7 + aSerial);
    }
    cmbBlock sBlock = {};
    sBlock.mBlockSize = (uint16_t)sBytes.size();
    sBlock.mDataSize  = (uint16_t)sBytes.size();
    sBlock.mCursor    = (uint16_t)sBytes.size();
    sBlock.mData      = sBytes.data();
    cmpHeader sHeader;
    cmpHeaderInitialize(&sHeader);
    sHeader.mSerialNo = aSerial | CMP_HEADER_SERIAL_LAST;
    EXPECT_EQ(cmpHeaderWrite(&sHeader, &sBlock), 0);
    return sBytes;
}

void writeAll(SSL *aSsl, const uint8_t *aData, size_t aSize)
{
    EXPECT_EQ(SSL_write(aSsl, aData, (int)aSize), (int)aSize);
}

// A Recv into a fresh block; the packet's bytes, or empty with the error left.
std::vector<uint8_t> recvPacket(const LinkPtr &aLink, int64_t aTimeout)
{
    cmnLinkPeer *sPeer  = peer(aLink);
    cmbBlock    *sBlock = nullptr;
    EXPECT_EQ(sPeer->mPeerOp->mAllocBlock(sPeer, &sBlock), 0);
    sBlock->mDataSize = sBlock->mCursor = 0;
    cmpHeader            sHeader;
    std::vector<uint8_t> sBytes;
    if (sPeer->mPeerOp->mRecv(sPeer, &sBlock, &sHeader, aTimeout) == 0) {
        sBytes.assign(sBlock->mData, sBlock->mData + sBlock->mDataSize);
    }
    uint32_t sError = vqiGetErrorCode();
    std::string sMessage = vqiGetErrorMgr()->mErrorMessage;
    (void)sPeer->mPeerOp->mFreeBlock(sPeer, sBlock);
    vqiSetErrorCodeAndMsg(sError, sMessage.c_str());
    return sBytes;
}

class SslRaw : public SslLink {
protected:
    void SetUp() override
    {
        SslLink::SetUp();
        RawPeer::mFiles = &files();
    }
};

// A full packet whose last bytes share a TLS record with the whole next packet: the
// second packet is in OpenSSL's hands, not on the socket, and a timed receive must take
// it from there instead of waiting for the socket.
TEST_F(SslRaw, TimedReceiveTakesBytesOpenSslHoldsAlready)
{
    const std::vector<uint8_t> sFull  = packet(CMB_BLOCK_DEFAULT_SIZE - CMP_HEADER_SIZE, 0);
    const std::vector<uint8_t> sSmall = packet(3000, 1);
    std::atomic<bool>          sDone{false};
    RawPeer                    sPeer([&](SSL *aSsl, int) {
        writeAll(aSsl, sFull.data(), 20000);
        std::vector<uint8_t> sTail(sFull.begin() + 20000, sFull.end());
        sTail.insert(sTail.end(), sSmall.begin(), sSmall.end());
        writeAll(aSsl, sTail.data(), sTail.size());
        while (!sDone) {
            usleep(5000);
        }
    });
    LinkPtr sLink = sslLink();
    ASSERT_EQ(connectLink(sLink, sPeer.arg(files())), 0) << currentError();
    EXPECT_TRUE(recvPacket(sLink, kTimeout) == sFull) << currentError();
    EXPECT_TRUE(recvPacket(sLink, 300000) == sSmall) << currentError();
    sDone = true;
}

// One TLS record that reaches the socket in three pieces: a receive whose time limit ends
// before the next piece comes fails with "Timed out" and loses nothing; the next receive
// completes the packet. The second piece goes only once the first receive has timed out
// (or after kLoadedMachineBound, so that a receive that ignored its limit would get the
// whole record instead), however slowly the machine runs either side.
TEST_F(SslRaw, RecordCutByTheNetworkUnderATimeLimit)
{
    const std::vector<uint8_t> sPacket = packet(1000, 0);
    std::atomic<bool>          sTimedOut{false};
    RawPeer                    sPeer([&](SSL *aSsl, int aFd) {
        BIO *sMemory = BIO_new(BIO_s_mem());
        SSL_set0_wbio(aSsl, sMemory);  // the record is made in memory, then dribbled out
        writeAll(aSsl, sPacket.data(), sPacket.size());
        std::vector<uint8_t> sWire(BIO_ctrl_pending(sMemory));
        ASSERT_EQ(BIO_read(sMemory, sWire.data(), (int)sWire.size()), (int)sWire.size());
        size_t     sThird = sWire.size() / 3;
        const auto sGiveUp = std::chrono::steady_clock::now() + zeph::test::kLoadedMachineBound;
        for (size_t sAt = 0; sAt < sWire.size(); sAt += sThird) {
            size_t sLength = std::min(sThird, sWire.size() - sAt);
            ASSERT_EQ(send(aFd, sWire.data() + sAt, sLength, MSG_NOSIGNAL), (ssize_t)sLength);
            while (sAt == 0 && !sTimedOut && std::chrono::steady_clock::now() < sGiveUp) {
                usleep(1000);
            }
            usleep(100000);
        }
    });
    LinkPtr sLink = sslLink();
    ASSERT_EQ(connectLink(sLink, sPeer.arg(files())), 0) << currentError();
    EXPECT_TRUE(recvPacket(sLink, 50000).empty());
    EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_TIMED_OUT) << currentError();
    sTimedOut = true;
    const int64_t sWholeLimitUs = std::chrono::microseconds(zeph::test::kLoadedMachineBound).count();
    EXPECT_TRUE(recvPacket(sLink, sWholeLimitUs) == sPacket) << currentError();
}

// On a non-blocking socket a send that fills the peer's window says "would be blocked"
// with the retry action, so the caller can tell a full socket from a broken one.
TEST_F(SslRaw, FullNonBlockingSocketWouldBlock)
{
    std::atomic<bool> sDone{false};
    RawPeer           sPeer([&](SSL *, int) {
        while (!sDone) {
            usleep(5000);
        }
    });
    LinkPtr sLink = sslLink();
    ASSERT_EQ(connectLink(sLink, sPeer.arg(files())), 0) << currentError();
    cmnLinkPeer *sLinkPeer = peer(sLink);
    ASSERT_EQ(sLinkPeer->mPeerOp->mSetBlockingMode(sLinkPeer, VQP_FALSE), 0);
    cmbBlock *sBlock = nullptr;
    ASSERT_EQ(sLinkPeer->mPeerOp->mAllocBlock(sLinkPeer, &sBlock), 0);
    sBlock->mDataSize = sBlock->mBlockSize;
    int sRc           = 0;
    for (int i = 0; i < 1000 && sRc == 0; i++) {
        sBlock->mCursor = sBlock->mDataSize;
        sRc             = sLinkPeer->mPeerOp->mSend(sLinkPeer, sBlock);
    }
    EXPECT_EQ(sRc, -1);
    EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_SOCKET_WOULD_BLOCK) << currentError();
    EXPECT_EQ(vqiIsRetry(), 0);
    EXPECT_EQ(sLinkPeer->mPeerOp->mFreeBlock(sLinkPeer, sBlock), 0);
    sDone = true;
}

TEST_F(SslRaw, PeerClosingWithAndWithoutItsCloseNotice)
{
    for (bool sNotice : {true, false}) {
        SCOPED_TRACE(sNotice ? "close notice" : "no close notice");
        RawPeer sPeer([&](SSL *aSsl, int) {
            if (sNotice) {
                (void)SSL_shutdown(aSsl);
            }
        });
        LinkPtr sLink = sslLink();
        ASSERT_EQ(connectLink(sLink, sPeer.arg(files())), 0) << currentError();
        EXPECT_TRUE(recvPacket(sLink, kTimeout).empty());
        if (sNotice) {
            EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_SSL_READ) << currentError();
            EXPECT_TRUE(contains(vqiGetErrorMgr()->mErrorMessage, "SSL read failed. SSL error: ")) << currentError();
        } else {
            EXPECT_EQ(vqiGetErrorCode(), (uint32_t)CME_ERR_CONNECTION_CLOSED) << currentError();
        }
        EXPECT_EQ(cmiShutdownLink(sLink.get(), SHUT_RDWR), 0) << currentError();
    }
}

// The link's check: open while the peer is idle or has data waiting for the client,
// closed once the peer has gone, with its close notice (whose bytes wait on the socket
// like data) or without.
TEST_F(SslRaw, CheckTellsAPeerThatHasGoneFromOneThatWaits)
{
    enum class Peer { Idle, DataWaiting, CloseNotice, NoCloseNotice };
    const struct {
        const char *mName;
        Peer        mPeer;
        bool        mClosed;
    } kCases[] = {{"idle", Peer::Idle, false},
                  {"data waiting", Peer::DataWaiting, false},
                  {"close notice", Peer::CloseNotice, true},
                  {"no close notice", Peer::NoCloseNotice, true}};
    const std::vector<uint8_t> sPacket = packet(100, 0);
    for (const auto &sCase : kCases) {
        SCOPED_TRACE(sCase.mName);
        std::atomic<bool> sDone{false};
        std::atomic<bool> sActed{false};
        RawPeer           sPeer([&](SSL *aSsl, int) {
            if (sCase.mPeer == Peer::DataWaiting) {
                writeAll(aSsl, sPacket.data(), sPacket.size());
            } else if (sCase.mPeer == Peer::CloseNotice) {
                (void)SSL_shutdown(aSsl);
            }
            sActed = true;
            while (!sCase.mClosed && !sDone) {
                usleep(5000);
            }
        });
        LinkPtr sLink = sslLink();
        ASSERT_EQ(connectLink(sLink, sPeer.arg(files())), 0) << currentError();
        vqp_bool_t sClosed = VQP_FALSE;
        auto       sEnd = std::chrono::steady_clock::now() + zeph::test::kLoadedMachineBound;
        while (!sActed && std::chrono::steady_clock::now() < sEnd) {
            usleep(1000);
        }
        usleep(50000);  // the peer's bytes, or its close, reach the socket
        do {
            ASSERT_EQ(cmiCheckLink(sLink.get(), &sClosed), 0) << currentError();
        } while (sClosed != (sCase.mClosed ? VQP_TRUE : VQP_FALSE) && std::chrono::steady_clock::now() < sEnd &&
                 usleep(2000) == 0);
        EXPECT_EQ(sClosed, sCase.mClosed ? VQP_TRUE : VQP_FALSE);
        if (sCase.mPeer == Peer::DataWaiting) {
            EXPECT_TRUE(recvPacket(sLink, kTimeout) == sPacket) << "the check took nothing";
        }
        sDone = true;
        (void)cmiShutdownLink(sLink.get(), SHUT_RDWR);
    }
}

} // namespace
