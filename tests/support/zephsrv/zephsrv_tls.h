// TLS for the loopback test server, and the certificates the TLS tests need. Test support
// only: it links libssl and libcrypto directly, which the product library never does.
//
// TlsPki makes, at test time in a temporary directory of its own (removed by its
// destructor), a CA, an unrelated CA, server certificates for localhost, 127.0.0.1 and
// ::1 (valid, expired) and for another name, a client certificate and client keys (one
// matching, one encrypted with kTlsKeyPassphrase, one that matches nothing). No key is
// ever written anywhere else.
//
// SrvTlsLayer is the server's TLS transport: it runs SSL_accept on each accepted
// connection and carries the server's packets through the TLS connection, so that any
// script runs over TLS unchanged. Each connection belongs to its server thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "support/zephsrv/zephsrv.h"

namespace zeph::test {

inline constexpr const char *kTlsKeyPassphrase = "zephsrv-passphrase";

struct TlsFiles {
    std::string mCa;             // the test CA's certificate
    std::string mCaPath;         // a directory holding it under its subject hash
    std::string mOtherCa;        // a CA that signed nothing here
    std::string mServerCert;     // localhost, 127.0.0.1 and ::1, valid now
    std::string mServerKey;
    std::string mOtherNameCert;  // other.invalid only
    std::string mOtherNameKey;
    std::string mExpiredCert;    // localhost and 127.0.0.1, expired yesterday
    std::string mExpiredKey;
    std::string mClientCert;     // a client certificate of the test CA
    std::string mClientKey;
    std::string mEncryptedKey;   // mClientKey's key under kTlsKeyPassphrase
    std::string mOtherKey;       // a key that matches no certificate
    std::string mMissing;        // a path where no file is
};

class TlsPki {
public:
    TlsPki();
    ~TlsPki();
    TlsPki(const TlsPki &)            = delete;
    TlsPki &operator=(const TlsPki &) = delete;

    bool               ok() const { return mError.empty(); }
    const std::string &error() const { return mError; }
    const TlsFiles    &files() const { return mFiles; }
    const std::string &dir() const { return mDir; }

private:
    std::string mDir;
    std::string mError;
    TlsFiles    mFiles;
};

struct SrvTlsConfig {
    std::string mCa;                  // what a client trusts (verification is on)
    std::string mCert;
    std::string mKey;
    std::string mClientCa;            // set: the client must show a certificate of this CA
    bool        mCloseNotify = true;  // false: shutdown leaves without the TLS close notice
};

class SrvTlsLayer : public SrvLayer {
public:
    explicit SrvTlsLayer(SrvTlsConfig aConfig);
    ~SrvTlsLayer() override;

    bool    wrap(cmiLink *aLink) override;
    void    unwrap(cmiLink *aLink) override;
    int32_t clientLinkImpl() const override { return CMN_LINK_IMPL_SSL; }
    void    fillConnectArg(cmiConnectArg *aArg) const override;

    bool               ok() const { return mError.empty(); }
    const std::string &error() const { return mError; }
    // The handshakes that failed on the server's side, with OpenSSL's reason.
    std::vector<std::string> handshakeErrors() const;

private:
    SrvTlsConfig             mConfig;
    void                    *mCtx = nullptr;  // SSL_CTX
    std::string              mError;
    mutable std::mutex       mMutex;          // guards mHandshakeErrors
    std::vector<std::string> mHandshakeErrors;
};

// A layer for aServerCert and its key that a client reaches trusting aFiles' CA.
SrvTlsConfig tlsConfig(const TlsFiles &aFiles, const std::string &aServerCert);

// Accepts TLS on a connected socket with the test server's certificate: the raw peer of
// tests that need to shape the byte stream themselves. Call it in the peer's own thread,
// which it leaves with SIGPIPE blocked. Null and the reason on failure.
// The result is an SSL pointer; free it with tlsFree.
void *tlsAccept(int aFd, const std::string &aCert, const std::string &aKey, std::string *aError);
void  tlsFree(void *aSsl);

// OpenSSL's text for the thread's oldest queued error ("" when none), the queue cleared.
std::string tlsLastError();

} // namespace zeph::test
