// Runs the loopback test server from the shell:
//   zephsrv_server [--tcp4 | --tcp6 | --unix] [--refuse CODE MESSAGE] [--lifetime MS]
//   zephsrv_server --sql [--init FILE] [--lifetime MS]
// It accepts the handshake (or refuses it with the error given) on every connection, or
// with --sql runs SQL on a fresh SQLite database (after the statements of FILE), prints
// "port N" or "path P" on one line, and exits after its lifetime (default 10 s).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "cm/cme/cme.h"
#include "support/zephsrv/zephsrv.h"
#include "support/zephsrv/zephsrv_sql.h"

int main(int aArgc, char **aArgv)
{
    zeph::test::SrvConfig sConfig;
    sConfig.mLifetimeMs = 10000;
    zeph::test::SrvStep sHandshake = zeph::test::SrvStep::acceptHandshake();
    bool                sSql       = false;
    std::string         sInit;
    for (int i = 1; i < aArgc; i++) {
        std::string sArg = aArgv[i];
        if (sArg == "--tcp4") {
            sConfig.mTransport = zeph::test::SrvTransport::TCP4;
        } else if (sArg == "--tcp6") {
            sConfig.mTransport = zeph::test::SrvTransport::TCP6;
        } else if (sArg == "--unix") {
            sConfig.mTransport = zeph::test::SrvTransport::UNIX;
        } else if (sArg == "--refuse" && i + 2 < aArgc) {
            sHandshake = zeph::test::SrvStep::refuseHandshake((uint32_t)strtoul(aArgv[i + 1], nullptr, 0), aArgv[i + 2]);
            i += 2;
        } else if (sArg == "--sql") {
            sSql = true;
        } else if (sArg == "--init" && i + 1 < aArgc) {
            std::ifstream     sFile(aArgv[++i]);
            std::stringstream sText;
            sText << sFile.rdbuf();
            if (!sFile.good()) {
                fprintf(stderr, "cannot read %s\n", aArgv[i]);
                return 2;
            }
            sInit = sText.str();
        } else if (sArg == "--lifetime" && i + 1 < aArgc) {
            sConfig.mLifetimeMs = strtoll(aArgv[++i], nullptr, 10);
        } else {
            fprintf(stderr, "usage: %s [--tcp4|--tcp6|--unix] [--refuse CODE MESSAGE | --sql [--init FILE]] [--lifetime MS]\n", aArgv[0]);
            return 2;
        }
    }
    sConfig.mScript.push_back(sHandshake);

    cmbPool *sPool = nullptr;
    if (cmeRegistErrorMessages() != 0 || cmbPoolAlloc(&sPool, CMB_POOL_IMPL_LOCAL, CMB_BLOCK_DEFAULT_SIZE) != 0 ||
        cmbPoolSetSharedPool(sPool, CMB_POOL_IMPL_LOCAL) != 0) {
        fprintf(stderr, "cannot start the communication layer\n");
        return 1;
    }
    int  sExit   = 0;
    auto sAnnounce = [&](const std::string &aWhere) {
        printf("%s\n", aWhere.c_str());
        fflush(stdout);
        usleep((useconds_t)(sConfig.mLifetimeMs * 1000));
    };
    if (sSql) {
        zeph::test::SqlServerConfig sSqlConfig;
        sSqlConfig.mInitSql    = sInit;
        sSqlConfig.mLifetimeMs = sConfig.mLifetimeMs;
        zeph::test::ZephSqlServer sServer(sSqlConfig);
        if (sConfig.mTransport != zeph::test::SrvTransport::TCP4 || !sServer.start()) {
            fprintf(stderr, "cannot start: %s\n", sServer.error().c_str());
            sExit = 1;
        } else {
            sAnnounce("port " + std::to_string(sServer.port()));
        }
    } else {
        zeph::test::ZephServer sServer(sConfig);
        if (!sServer.start()) {
            fprintf(stderr, "cannot listen: %s\n", sServer.error().c_str());
            sExit = 1;
        } else {
            sAnnounce(sConfig.mTransport == zeph::test::SrvTransport::UNIX ? "path " + sServer.path()
                                                                           : "port " + std::to_string(sServer.port()));
        }
    }
    cmbPoolFree(sPool);
    return sExit;
}
