// The links the driver's end-to-end tests run over, one entry each: how the SQL test
// server listens for the link, the connection-string keys by which an application
// chooses it, and what the link refuses of the paths TCP serves. The TLS entry makes its
// certificates once a process (TlsPki); the links of a socket file (UNIX, IPC, IPCDA)
// want a home directory (ZEPHALON_HOME), set once a process to a temporary one; the
// InfiniBand entry runs over the rsocket stand-in, which the process finds first on its
// library path, against a TCP listener: the stand-in's sockets are the kernel's.
#ifndef ZEPH_TESTS_UL_ULC_ULC_TEST_LINKS_H
#define ZEPH_TESTS_UL_ULC_ULC_TEST_LINKS_H

#include "ul/ulc/ulc_test_api.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "support/zeph_test_support.h"
#include "support/zephsrv/zephsrv_tls.h"

namespace zeph::test {

// The process's home directory for the links that want one, set the first time it is
// asked for and kept until the process ends (no thread of the driver runs yet then).
inline const std::string &linkHome()
{
    static const TempDir     sHome;
    static const std::string sPath = [] {
        std::string sDir = sHome.path().string();
        setenv("ZEPHALON_HOME", sDir.c_str(), 1);
        return sDir;
    }();
    return sPath;
}

// The certificates of the TLS link, made once a process.
inline const TlsPki &linkPki()
{
    static const TlsPki sPki;
    return sPki;
}

inline bool listenUnix(SqlListenAt *aWhere, std::string *)
{
    (void)linkHome();
    aWhere->mTransport = SrvTransport::UNIX;
    return true;
}

inline bool listenTls(SqlListenAt *aWhere, std::string *aWhy)
{
    if (!linkPki().ok()) {
        *aWhy = "certificates: " + linkPki().error();
        return false;
    }
    auto sLayer = std::make_shared<SrvTlsLayer>(tlsConfig(linkPki().files(), linkPki().files().mServerCert));
    if (!sLayer->ok()) {
        *aWhy = sLayer->error();
        return false;
    }
    aWhere->mTransport = SrvTransport::TLS;
    aWhere->mLayer     = sLayer;
    return true;
}

inline const TestLink kUnixLink = {
    "UNIX", listenUnix,
    [](const ZephSqlServer &aServer, size_t aIndex) {
        return "CONNTYPE=2;UNIXDOMAIN_FILEPATH=" + aServer.path(aIndex) + ";";
    },
    kRefusesAsyncPrefetch};

// The server's certificate names 127.0.0.1; the client trusts the test CA and verifies.
inline const TestLink kTlsLink = {
    "TLS", listenTls,
    [](const ZephSqlServer &aServer, size_t aIndex) {
        return "CONNTYPE=6;" + hostPortKeys(aServer, aIndex) + "SSL_CA=" + linkPki().files().mCa + ";SSL_VERIFY=ON;";
    },
    0};

inline const TestLink kIbLink = {
    "IB", listenTcp,
    [](const ZephSqlServer &aServer, size_t aIndex) { return "CONNTYPE=8;" + hostPortKeys(aServer, aIndex); },
    kRefusesAsyncPrefetch};

// The shared-memory links: the server makes its socket file and objects itself.
inline bool listenShm(SqlListenAt *aWhere, SrvTransport aTransport, bool aMessageQ)
{
    (void)linkHome();
    aWhere->mTransport = aTransport;
    aWhere->mMessageQ  = aMessageQ;
    return true;
}

inline const TestLink kIpcLink = {
    "IPC", [](SqlListenAt *aWhere, std::string *) { return listenShm(aWhere, SrvTransport::IPC, false); },
    [](const ZephSqlServer &aServer, size_t aIndex) { return "CONNTYPE=3;IPC_FILEPATH=" + aServer.path(aIndex) + ";"; },
    kRefusesAsyncPrefetch};

inline std::string ipcdaKeys(const ZephSqlServer &aServer, size_t aIndex)
{
    return "CONNTYPE=7;IPCDA_FILEPATH=" + aServer.path(aIndex) + ";";
}

inline const TestLink kIpcdaLink = {
    "IPCDA", [](SqlListenAt *aWhere, std::string *) { return listenShm(aWhere, SrvTransport::IPCDA, false); },
    ipcdaKeys, kRefusesAsyncPrefetch | kRefusesLobs | kRefusesLongKeyLists};

// IPCDA whose client waits for each reply on the channel's message queue.
inline const TestLink kIpcdaQueueLink = {
    "IPCDAQueue", [](SqlListenAt *aWhere, std::string *) { return listenShm(aWhere, SrvTransport::IPCDA, true); },
    ipcdaKeys, kRefusesAsyncPrefetch | kRefusesLobs | kRefusesLongKeyLists};

// IPCDA with or without its queue: the links whose requests share one block per
// connection and whose simple queries' rows come inline.
inline bool isIpcda(const TestLink &aLink)
{
    return &aLink == &kIpcdaLink || &aLink == &kIpcdaQueueLink;
}

// Every link the table runs over.
inline std::vector<const TestLink *> allLinks()
{
    return {&kTcpLink, &kUnixLink, &kTlsLink, &kIbLink, &kIpcLink, &kIpcdaLink, &kIpcdaQueueLink};
}

}  // namespace zeph::test

#endif
