// The pool's copies of its password: after Finalize and FreeHandle none is left in the
// process's memory. The pool runs in a forked child that makes the password itself, so
// that neither the test nor the in-process server ever held it; the server (in the parent)
// accepts any login and logs what it received.
#include "ul/ulnw/ulnw_test_pool.h"

#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "support/zeph_memory_search.h"

using namespace zeph::test;

namespace {

class PoolSecrets : public PoolServerTest {
protected:
    void configure(SqlServerConfig &aConfig) const override { aConfig.mUsers.clear(); }
};

// Exit codes of the child.
enum : int { kClean = 0, kLeft = 1, kNotSeenWhileLive = 2, kPoolFailed = 3 };

// The child's run: the pool with the password decoded on its stack and wiped there,
// checked live (the search must find the pool's own copy) and after release.
int runChild(const std::vector<uint8_t> &aMasked)
{
    char sPassword[64] = {0};
    for (size_t i = 0; i < aMasked.size(); i++) {
        sPassword[i] = (char)(aMasked[i] ^ kSecretMaskKey);
    }
    SQLHDBCP sPool = nullptr;
    bool     sOk = SQLCPoolAllocHandle(&sPool) == SQL_SUCCESS && setText(sPool, ZEPHALON_CPOOL_DSN, "127.0.0.1") == 0 &&
               setText(sPool, ZEPHALON_CPOOL_UID, "sys") == 0 &&
               SQLCPoolSetAttr(sPool, ZEPHALON_CPOOL_PWD, sPassword, SQL_NTS) == SQL_SUCCESS &&
               SQLCPoolSetAttr(sPool, ZEPHALON_CPOOL_MIN_POOL, intValue(1), 0) == SQL_SUCCESS &&
               SQLCPoolSetAttr(sPool, ZEPHALON_CPOOL_MAX_POOL, intValue(2), 0) == SQL_SUCCESS;
    explicit_bzero(sPassword, sizeof(sPassword));
    sOk = sOk && SQLCPoolInitialize(sPool) == SQL_SUCCESS;
    SQLHDBC sDbc[2] = {};
    for (SQLHDBC &sOne : sDbc) {
        sOk = sOk && SQLCPoolGetConnection(sPool, &sOne) == SQL_SUCCESS;
    }
    for (SQLHDBC sOne : sDbc) {
        sOk = sOk && SQLCPoolReturnConnection(sPool, sOne) == SQL_SUCCESS;
    }
    if (!sOk) {
        return kPoolFailed;
    }
    if (findSecretInMemory(aMasked).empty()) {
        return kNotSeenWhileLive;
    }
    if (SQLCPoolFinalize(sPool) != SQL_SUCCESS || SQLCPoolFreeHandle(sPool) != SQL_SUCCESS) {
        return kPoolFailed;
    }
    const std::vector<uintptr_t> sLeft = findSecretInMemory(aMasked);
    for (uintptr_t sAddress : sLeft) {
        std::fprintf(stderr, "password left at %p\n", reinterpret_cast<void *>(sAddress));
    }
    return sLeft.empty() ? kClean : kLeft;
}

TEST_F(PoolSecrets, NoCopyOfThePasswordOutlivesThePool)
{
    // A plain password and one the connection text writes in braces.
    for (const char *sShape : {"Pw%016llx", "{P;w}%016llx"}) {
        SCOPED_TRACE(sShape);
        std::random_device sRandom;
        char               sPlain[64];
        std::snprintf(sPlain, sizeof(sPlain), sShape,
                      (unsigned long long)sRandom() << 32 | (unsigned long long)sRandom());
        const std::vector<uint8_t> sMasked = maskSecret(sPlain);
        explicit_bzero(sPlain, sizeof(sPlain));
        mServer->clearSessionLog();
        const pid_t sChild = fork();
        ASSERT_GE(sChild, 0);
        if (sChild == 0) {
            _exit(runChild(sMasked));
        }
        int sStatus = 0;
        ASSERT_EQ(waitpid(sChild, &sStatus, 0), sChild);
        ASSERT_TRUE(WIFEXITED(sStatus));
        EXPECT_EQ(WEXITSTATUS(sStatus), kClean);
        // The server got the password whole.
        std::string sExpected = "password=";
        for (uint8_t sByte : sMasked) {
            sExpected.push_back((char)(sByte ^ kSecretMaskKey));
        }
        bool sSeen = false;
        for (const std::string &sLine : mServer->sessionLog()) {
            sSeen = sSeen || sLine.find(sExpected + " ") != std::string::npos;
        }
        EXPECT_TRUE(sSeen) << testing::PrintToString(mServer->sessionLog());
    }
}

} // namespace
