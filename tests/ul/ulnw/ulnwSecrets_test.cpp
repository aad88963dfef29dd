// The copies of a pool's password, whether it came as the Pwd attribute, inside the Dsn
// attribute or from the data-source file: once every handle is freed none is left in the
// process's memory. The pool runs in a forked child that makes the password itself, so
// that neither the test nor the in-process server ever held it; the server (in the parent)
// accepts any login and logs what it received.
#include "ul/ulnw/ulnw_test_pool.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "support/zeph_memory_search.h"
#include "support/zeph_test_support.h"

using namespace zeph::test;

namespace {

class PoolSecrets : public PoolServerTest {
protected:
    void configure(SqlServerConfig &aConfig) const override { aConfig.mUsers.clear(); }
};

// Exit codes of the child.
enum : int { kClean = 0, kLeft = 1, kNotSeenWhileLive = 2, kPoolFailed = 3 };

// The password's last characters, all random digits: what the memory search looks for.
constexpr size_t kTailLength = 16;

// Where the password reaches the pool from.
enum class Channel {
    kPwdAttribute,  // the Pwd attribute
    kDsnPair,       // a PWD= pair inside the Dsn attribute
    kDataSource,    // the section of the data-source file that the Dsn names
};

// The data-source file the child writes, in a directory the parent made, and the section
// the pool's Dsn then names.
constexpr char kSection[] = "secretds";

// Writes the file with plain POSIX calls from a buffer wiped at once, so that the test
// itself leaves no copy of the password behind (no stream buffer).
bool writeDataSourceFile(const std::string &aDir, const char *aPassword)
{
    char sText[256];
    std::snprintf(sText, sizeof(sText), "[%s]\nSERVER=127.0.0.1\nUID=sys\nPWD=%s\n", kSection, aPassword);
    const std::string sPath = aDir + "/conf/zephalon_cli.ini";
    const int         sFd = ::open(sPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const size_t      sLength = std::strlen(sText);
    const bool        sOk = sFd >= 0 && ::write(sFd, sText, sLength) == (ssize_t)sLength;
    explicit_bzero(sText, sizeof(sText));
    if (sFd >= 0) {
        ::close(sFd);
    }
    return sOk;
}

// The child's run: the password decoded on its stack and wiped there, handed to the pool
// by aChannel, checked live (the search must find a copy the pool or the driver holds) and
// after every handle of the process is freed, the data-source file unloaded with the last.
int runChild(Channel aChannel, const std::vector<uint8_t> &aMasked, const std::string &aHome, SQLHENV aEnv,
             SQLHDBCP aFixturePool)
{
    char sPassword[64] = {0};
    for (size_t i = 0; i < aMasked.size(); i++) {
        sPassword[i] = (char)(aMasked[i] ^ kSecretMaskKey);
    }
    char sDsn[128] = {0};
    bool sOk = true;
    if (aChannel == Channel::kDataSource) {
        sOk = writeDataSourceFile(aHome, sPassword);
        std::snprintf(sDsn, sizeof(sDsn), "%s", kSection);
    } else if (aChannel == Channel::kDsnPair) {
        std::snprintf(sDsn, sizeof(sDsn), "127.0.0.1;PWD=%s", sPassword);
    } else {
        std::snprintf(sDsn, sizeof(sDsn), "127.0.0.1");
    }
    // The fixture's handles go, so that the child's pool holds the driver's only handle:
    // its allocation loads the data-source file and its release unloads it.
    sOk = sOk && SQLCPoolFreeHandle(aFixturePool) == SQL_SUCCESS && SQLFreeHandle(SQL_HANDLE_ENV, aEnv) == SQL_SUCCESS;
    setenv("ZEPHALON_HOME", aHome.c_str(), 1);
    SQLHDBCP sPool = nullptr;
    sOk = sOk && SQLCPoolAllocHandle(&sPool) == SQL_SUCCESS &&
          SQLCPoolSetAttr(sPool, ZEPHALON_CPOOL_DSN, sDsn, SQL_NTS) == SQL_SUCCESS &&
          SQLCPoolSetAttr(sPool, ZEPHALON_CPOOL_MIN_POOL, intValue(1), 0) == SQL_SUCCESS &&
          SQLCPoolSetAttr(sPool, ZEPHALON_CPOOL_MAX_POOL, intValue(2), 0) == SQL_SUCCESS;
    if (aChannel == Channel::kPwdAttribute) {
        sOk = sOk && setText(sPool, ZEPHALON_CPOOL_UID, "sys") == 0 &&
              SQLCPoolSetAttr(sPool, ZEPHALON_CPOOL_PWD, sPassword, SQL_NTS) == SQL_SUCCESS;
    }
    explicit_bzero(sPassword, sizeof(sPassword));
    explicit_bzero(sDsn, sizeof(sDsn));
    // A Dsn holding a pair names no host: its connect fails, after the driver took the text.
    const SQLRETURN sInitialized = SQLCPoolInitialize(sPool);
    if (aChannel != Channel::kDsnPair) {
        sOk = sOk && sInitialized == SQL_SUCCESS;
        SQLHDBC sDbc[2] = {};
        for (SQLHDBC &sOne : sDbc) {
            sOk = sOk && SQLCPoolGetConnection(sPool, &sOne) == SQL_SUCCESS;
        }
        for (SQLHDBC sOne : sDbc) {
            sOk = sOk && SQLCPoolReturnConnection(sPool, sOne) == SQL_SUCCESS;
        }
    }
    if (!sOk) {
        return kPoolFailed;
    }
    // The allocator writes its links over the first bytes of a block it takes back, so a
    // copy left at a block's start would hide from a search for the whole password: its
    // tail is what is looked for, which only a wipe removes.
    const std::vector<uint8_t> sTail(aMasked.end() - kTailLength, aMasked.end());
    if (findSecretInMemory(sTail).empty()) {
        return kNotSeenWhileLive;
    }
    if (SQLCPoolFinalize(sPool) != SQL_SUCCESS || SQLCPoolFreeHandle(sPool) != SQL_SUCCESS) {
        return kPoolFailed;
    }
    const std::vector<uintptr_t> sLeft = findSecretInMemory(sTail);
    for (uintptr_t sAddress : sLeft) {
        std::fprintf(stderr, "password left at %p\n", reinterpret_cast<void *>(sAddress));
    }
    return sLeft.empty() ? kClean : kLeft;
}

// A password of aPrefix and 32 random hex digits, made masked: the test process never
// holds it plain (nor leaves it in the work buffers of a formatting call), so whatever
// copy the child's search finds is one the child made.
std::vector<uint8_t> maskedPassword(const char *aPrefix)
{
    static const char   kDigits[] = "0123456789abcdef";
    std::random_device  sRandom;
    std::vector<uint8_t> sMasked;
    for (const char *sChr = aPrefix; *sChr != '\0'; sChr++) {
        sMasked.push_back((uint8_t)(*sChr ^ kSecretMaskKey));
    }
    for (int i = 0; i < 4; i++) {
        for (uint32_t sBits = sRandom(), j = 0; j < 8; j++, sBits >>= 4) {
            sMasked.push_back((uint8_t)(kDigits[sBits & 0xF] ^ kSecretMaskKey));
        }
    }
    return sMasked;
}

TEST_F(PoolSecrets, NoCopyOfThePasswordOutlivesThePool)
{
    const struct {
        const char *mWhat;
        Channel     mChannel;
        const char *mPrefix;
    } kCases[] = {
        {"a plain password", Channel::kPwdAttribute, "Pw"},
        {"one the connection text writes in braces", Channel::kPwdAttribute, "{P;w}"},
        {"a pair inside the Dsn", Channel::kDsnPair, "Pw"},
        {"the data-source file's section", Channel::kDataSource, "Pw"},
    };
    for (const auto &sCase : kCases) {
        SCOPED_TRACE(sCase.mWhat);
        TempDir sHome;
        std::filesystem::create_directories(sHome.path() / "conf");
        const std::vector<uint8_t> sMasked = maskedPassword(sCase.mPrefix);
        mServer->clearSessionLog();
        const pid_t sChild = fork();
        ASSERT_GE(sChild, 0);
        if (sChild == 0) {
            _exit(runChild(sCase.mChannel, sMasked, sHome.path().string(), mEnv, mPool));
        }
        int sStatus = 0;
        ASSERT_EQ(waitpid(sChild, &sStatus, 0), sChild);
        ASSERT_TRUE(WIFEXITED(sStatus));
        EXPECT_EQ(WEXITSTATUS(sStatus), kClean);
        if (sCase.mChannel == Channel::kDsnPair) {
            continue;
        }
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
