// The connection statements through ulpDoEmsql against the SQL test server: CONNECT's
// connection string and its refusals, the alternate text, DISCONNECT, COMMIT with
// release, AUTOCOMMIT, ALTER SESSION and the date-format variable, FREE, and named
// connections that share a slot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/zeph_password_table.h"
#include "support/zephsrv/zephsrv_sqlite_rows.h"
#include "ulp_test_server.h"

namespace {

using zeph::test::esqlConnect;
using zeph::test::esqlRun;
using zeph::test::EsqlResult;
using zeph::test::EsqlStatement;

class EsqlConnect : public zeph::test::EsqlServerTest {
protected:
    size_t listeners() const override { return 2; }
};

// Runs SQL on the connection's default statement with ODBC, for the statements whose
// handlers are not built yet.
SQLRETURN execOn(const char *aConnName, const std::string &aSql)
{
    ulpConnNode *sConn = aConnName == nullptr ? ulpLibConGetDefaultConn() : ulpLibConLookupConn(aConnName);
    if (sConn == nullptr || sConn->mHstmt == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    return SQLExecDirect(sConn->mHstmt, reinterpret_cast<SQLCHAR *>(const_cast<char *>(aSql.c_str())), SQL_NTS);
}

TEST_F(EsqlConnect, ConnectionStringsAndTheirRefusals)
{
    struct Case {
        const char *mName;
        std::string mPassword;
        bool        mWithText;      // a USING text; else the fallback DSN with ZEPHALON_PORT_NO
        int32_t     mSqlcode;
        const char *mSqlstate;
        const char *mMessage;
        const char *mLoggedPassword;  // what the server got; null: no login
    } sCases[] = {
        {"plain", "manager", true, 0, "00000", "Execute successfully", "password=manager "},
        // In braces in the connection string; the login carries the value alone.
        {"semicolon", "man;ager", true, 0, "00000", "Execute successfully", "password=man;ager "},
        {"semicolon and quote", "ma\"n;ager", true, 0, "00000", "Execute successfully", "password=ma\"n;ager "},
        {"empty", "", true, -1, "", "Invalid password.", nullptr},
        {"fallback DSN", "manager", false, 0, "00000", "Execute successfully", "password=manager "},
    };
    setenv("ZEPHALON_PORT_NO", std::to_string(mServer->port(0)).c_str(), 1);
    for (const Case &sCase : sCases) {
        SCOPED_TRACE(sCase.mName);
        mServer->clearSessionLog();
        EsqlResult sResult = esqlConnect(nullptr, "sys", sCase.mPassword, sCase.mWithText ? text().c_str() : nullptr);
        EXPECT_EQ(sResult.mSqlcode, sCase.mSqlcode) << sResult.mMessage;
        EXPECT_EQ(sResult.mCaSqlcode, sCase.mSqlcode < 0 ? -1 : 0);
        EXPECT_EQ(sResult.mSqlstate, sCase.mSqlstate);
        EXPECT_EQ(sResult.mMessage, sCase.mMessage);
        EXPECT_EQ(countInLog(sCase.mLoggedPassword != nullptr ? sCase.mLoggedPassword : "ConnectEx"),
                  sCase.mLoggedPassword != nullptr ? 1u : 0u)
            << ::testing::PrintToString(mServer->sessionLog());
        if (sResult.mSqlcode == 0) {
            EXPECT_EQ(esqlRun(S_Disconnect).mSqlcode, 0);
        }
    }
    unsetenv("ZEPHALON_PORT_NO");
    EXPECT_EQ(esqlConnect(nullptr, "", "manager", text().c_str()).mMessage, "Invalid user.");
}

class EsqlConnectPasswords : public zeph::test::EsqlServerTest {
protected:
    void configure(zeph::test::SqlServerConfig &aConfig) const override
    {
        aConfig.mUsers = zeph::test::awkwardPasswordUsers();
    }
};

// Passwords with the characters a connection text treats specially log in through
// CONNECT whole, with the server checking them (the pool's tests log each in directly
// too); another user's password is refused.
TEST_F(EsqlConnectPasswords, AwkwardPasswordsLogInThroughConnect)
{
    const std::vector<std::string> &sPasswords = zeph::test::awkwardPasswords();
    for (size_t i = 0; i < sPasswords.size(); i++) {
        const std::string sUser = "u" + std::to_string(i);
        SCOPED_TRACE("password [" + sPasswords[i] + "]");
        EsqlResult sResult = esqlConnect(nullptr, sUser, sPasswords[i], text().c_str());
        EXPECT_EQ(sResult.mSqlcode, 0) << sResult.mMessage << ::testing::PrintToString(mServer->sessionLog());
        if (sResult.mSqlcode == 0) {
            EXPECT_EQ(execOn(nullptr, "SELECT COUNT(*) FROM t"), SQL_SUCCESS);
            EXPECT_EQ(esqlRun(S_Disconnect).mSqlcode, 0);
        }
    }
    EsqlResult sWrong = esqlConnect(nullptr, "u0", sPasswords[1], text().c_str());
    EXPECT_LT(sWrong.mSqlcode, 0);
}

TEST_F(EsqlConnect, ADeadFirstTextAndALiveAlternateSucceedWithInformation)
{
    const std::string sDead = text(0);
    ASSERT_TRUE(mServer->stopListener(0));
    EsqlResult sResult = esqlConnect(nullptr, "sys", "manager", sDead.c_str(), text(1).c_str());
    EXPECT_EQ(sResult.mSqlcode, 1) << sResult.mMessage;
    EXPECT_EQ(sResult.mCaSqlcode, 1);
    EXPECT_EQ(sResult.mSqlstate, "");
    EXPECT_EQ(sResult.mMessage.rfind("Failed first connection attempt.", 0), 0u) << sResult.mMessage;
    EXPECT_GT(sResult.mMessage.size(), strlen("Failed first connection attempt.")) << "the driver's reason follows";
    EXPECT_EQ(mServer->acceptCount(1), 1u);
    EXPECT_EQ(execOn(nullptr, "INSERT INTO t VALUES (1)"), SQL_SUCCESS);

    // Both dead: the second failure is told after the first.
    EXPECT_EQ(esqlRun(S_Disconnect).mSqlcode, 0);
    ASSERT_TRUE(mServer->stopListener(1));
    sResult = esqlConnect(nullptr, "sys", "manager", sDead.c_str(), text(1).c_str());
    EXPECT_EQ(sResult.mCaSqlcode, -1);
    EXPECT_NE(sResult.mMessage.find("Failed second connection attempt."), std::string::npos) << sResult.mMessage;
    EXPECT_EQ(ulpLibConGetDefaultConn()->mHenv, nullptr) << "a failed CONNECT keeps no handle";
}

TEST_F(EsqlConnect, TheDefaultConnectionOnceAndGoneTwice)
{
    ASSERT_EQ(esqlConnect(nullptr, "sys", "manager", text().c_str()).mSqlcode, 0);
    EsqlResult sAgain = esqlConnect(nullptr, "sys", "manager", text().c_str());
    EXPECT_EQ(sAgain.mSqlcode, -589826);
    EXPECT_EQ(sAgain.mCaSqlcode, -1);
    EXPECT_EQ(sAgain.mMessage, "The connection already exists. (Name:default connection)");

    EXPECT_EQ(esqlRun(S_Disconnect).mSqlcode, 0);
    EsqlResult sGone = esqlRun(S_Disconnect);
    EXPECT_EQ(sGone.mSqlcode, -2);
    EXPECT_EQ(sGone.mCaSqlcode, -2);
    EXPECT_EQ(sGone.mSqlstate, "08003");
    EXPECT_EQ(sGone.mMessage, "The connection does not exist. (Name:default connection)");
    EsqlResult sNamed = esqlRun(S_Disconnect, "never");
    EXPECT_EQ(sNamed.mSqlcode, -2);
    EXPECT_EQ(sNamed.mMessage, "The connection does not exist. (Name:never)");
}

// COMMIT with option 3 rolls back and releases; the next statement finds no connection.
TEST_F(EsqlConnect, RollbackReleaseUndoesAndDisconnects)
{
    ASSERT_EQ(esqlConnect(nullptr, "sys", "manager", text().c_str()).mSqlcode, 0);
    ASSERT_EQ(esqlRun(S_AutoCommit, nullptr, 0).mSqlcode, 0);
    ASSERT_EQ(execOn(nullptr, "INSERT INTO t VALUES (3)"), SQL_SUCCESS);
    EsqlResult sRollback = esqlRun(S_Commit, nullptr, 3);
    EXPECT_EQ(sRollback.mSqlcode, 0);
    EXPECT_EQ(sRollback.mMessage, "Execute successfully");
    EXPECT_TRUE(zeph::test::sqliteRows(mServer->databasePath(), "SELECT a FROM t").empty());
    EXPECT_EQ(countInLog("Disconnect"), 1u);
    EsqlResult sAfter = esqlRun(S_AutoCommit, nullptr, 1);
    EXPECT_EQ(sAfter.mSqlcode, -2);
    EXPECT_EQ(sAfter.mMessage, "The connection does not exist. (Name:default connection)");

    // Commit (option 0) keeps the connection and the row.
    ASSERT_EQ(esqlConnect(nullptr, "sys", "manager", text().c_str()).mSqlcode, 0);
    ASSERT_EQ(esqlRun(S_AutoCommit, nullptr, 0).mSqlcode, 0);
    ASSERT_EQ(execOn(nullptr, "INSERT INTO t VALUES (4)"), SQL_SUCCESS);
    EXPECT_EQ(esqlRun(S_Commit, nullptr, 0).mSqlcode, 0);
    EXPECT_EQ(zeph::test::sqliteRows(mServer->databasePath(), "SELECT a FROM t"), std::vector<std::string>{"4"});
    EXPECT_EQ(esqlRun(S_AutoCommit, nullptr, 1).mSqlcode, 0);
}

// The date format reaches the server from the environment at CONNECT and from ALTER
// SESSION, whose value comes in its quotes; a value too short to have them is refused.
TEST_F(EsqlConnect, DateFormatFromTheEnvironmentAndAlterSession)
{
    setenv("ZEPHALON_DATE_FORMAT", "DD.MM.YYYY", 1);
    EsqlResult sConnect = esqlConnect(nullptr, "sys", "manager", text().c_str());
    unsetenv("ZEPHALON_DATE_FORMAT");
    ASSERT_EQ(sConnect.mSqlcode, 0) << sConnect.mMessage;
    EXPECT_EQ(countInLog("Set 16=DD.MM.YYYY"), 1u);

    // An empty format ('') reaches the driver, which refuses it; a value without room for
    // its quotes never leaves the runtime.
    enum Outcome { Set, DriverRefuses, RuntimeRefuses };
    const struct {
        const char *mValue;
        Outcome     mOutcome;
        const char *mLogged;
    } sCases[] = {{"'YYYY-MM-DD'", Set, "Set 16=YYYY-MM-DD"},
                  {"''", DriverRefuses, nullptr},
                  {"'", RuntimeRefuses, nullptr},
                  {"", RuntimeRefuses, nullptr}};
    for (const auto &sCase : sCases) {
        SCOPED_TRACE(sCase.mValue);
        mServer->clearSessionLog();
        EsqlStatement sAlter(S_AlterSession);
        EsqlResult    sResult = sAlter.extra(sCase.mValue).run();
        if (sCase.mOutcome == Set) {
            EXPECT_EQ(sResult.mSqlcode, 0) << sResult.mMessage;
        } else {
            EXPECT_LT(sResult.mSqlcode, 0);
            EXPECT_EQ(sResult.mCaSqlcode, -1);
            EXPECT_EQ(sResult.mMessage.find("ALTER SESSION") != std::string::npos, sCase.mOutcome == RuntimeRefuses)
                << sResult.mMessage;
        }
        if (sCase.mLogged != nullptr) {
            EXPECT_EQ(countInLog(sCase.mLogged), 1u);
        }
    }
}

// Two connection names that fall into one slot are each found, used and removed.
TEST_F(EsqlConnect, NamedConnectionsSharingASlot)
{
    std::string sFirst = "conn0", sSecond;
    for (int i = 1; sSecond.empty(); i++) {
        std::string sName = "conn" + std::to_string(i);
        if ((uint32_t)ulpHashFunc(sName.c_str()) % 32 == (uint32_t)ulpHashFunc(sFirst.c_str()) % 32) {
            sSecond = sName;
        }
    }
    for (const std::string &sName : {sFirst, sSecond}) {
        ASSERT_EQ(esqlConnect(sName.c_str(), "sys", "manager", text().c_str()).mSqlcode, 0) << sName;
    }
    EXPECT_EQ(esqlConnect(sSecond.c_str(), "sys", "manager", text().c_str()).mSqlcode, -589826);
    for (const std::string &sName : {sFirst, sSecond}) {
        ASSERT_NE(ulpLibConLookupConn(sName.c_str()), nullptr) << sName;
        EXPECT_EQ(esqlRun(S_AutoCommit, sName.c_str(), 1).mSqlcode, 0) << sName;
    }
    EXPECT_EQ(esqlRun(S_Disconnect, sFirst.c_str()).mSqlcode, 0);
    EXPECT_EQ(ulpLibConLookupConn(sFirst.c_str()), nullptr);
    EXPECT_NE(ulpLibConLookupConn(sSecond.c_str()), nullptr);
    EXPECT_EQ(esqlRun(S_Disconnect, sSecond.c_str()).mSqlcode, 0);
    EXPECT_EQ(ulpLibConLookupConn(sSecond.c_str()), nullptr);

    const std::string sLong(51, 'n');
    EsqlResult        sTooLong = esqlConnect(sLong.c_str(), "sys", "manager", text().c_str());
    EXPECT_EQ(sTooLong.mSqlcode, -589841);
    EXPECT_EQ(sTooLong.mMessage, "Connection name [" + sLong + "] is too long. (max length is 50)");
}

// FREE sends no disconnect. A connection whose session lives refuses it and stays whole:
// usable by its name, and DISCONNECT then ends the session on the server.
TEST_F(EsqlConnect, FreeOfALiveConnectionKeepsItUsable)
{
    ASSERT_EQ(esqlConnect("f", "sys", "manager", text().c_str()).mSqlcode, 0);
    EsqlResult sFree = esqlRun(S_Free, "f");
    EXPECT_EQ(sFree.mCaSqlcode, -1);
    EXPECT_EQ(sFree.mSqlstate, "HY010") << sFree.mMessage;
    EXPECT_EQ(countInLog("Disconnect"), 0u);
    ASSERT_NE(ulpLibConLookupConn("f"), nullptr);

    EsqlStatement sInsert(S_DirectDML);
    EsqlResult    sResult = sInsert.text("INSERT INTO t VALUES (9)").run("f");
    EXPECT_EQ(sResult.mSqlcode, 0) << sResult.mMessage;
    EXPECT_EQ(zeph::test::sqliteRows(mServer->databasePath(), "SELECT a FROM t"), std::vector<std::string>{"9"});

    sResult = esqlRun(S_Disconnect, "f");
    EXPECT_EQ(sResult.mSqlcode, 0) << sResult.mMessage;
    EXPECT_EQ(countInLog("Disconnect"), 1u);
    EXPECT_EQ(ulpLibConLookupConn("f"), nullptr);
    EXPECT_EQ(esqlRun(S_Free, "f").mSqlcode, -2);

    // The default connection the same way.
    ASSERT_EQ(esqlConnect(nullptr, "sys", "manager", text().c_str()).mSqlcode, 0);
    EXPECT_EQ(esqlRun(S_Free).mCaSqlcode, -1);
    EXPECT_NE(ulpLibConGetDefaultConn()->mHdbc, nullptr);
    EXPECT_EQ(esqlRun(S_Disconnect).mSqlcode, 0);
}

// How often aNeedle lies in the process's writable mappings (heap, stacks, anonymous
// memory), read through /proc/self/mem so that freed memory is read without touching it.
// The needle's own buffer and the search's are not counted; mappings too large to be
// anything but a sanitizer's reserve are skipped.
size_t copiesInMemory(const std::vector<char> &aNeedle)
{
    constexpr unsigned long kLargest = 256ul << 20;
    constexpr size_t        kChunk = 1u << 20;
    FILE                   *sMaps = fopen("/proc/self/maps", "r");
    int                     sMem = open("/proc/self/mem", O_RDONLY);
    if (sMaps == nullptr || sMem < 0) {
        return SIZE_MAX;
    }
    size_t            sFound = 0;
    char              sLine[512];
    std::vector<char> sChunk(kChunk + aNeedle.size());
    // The buffer the search reads into holds what it read last (the needle's own buffer
    // among it): read over itself, it shows that again, which is no copy of the client's.
    const unsigned long sOwnBegin = (unsigned long)sChunk.data(), sOwnEnd = sOwnBegin + sChunk.size();
    while (fgets(sLine, sizeof(sLine), sMaps) != nullptr) {
        unsigned long sBegin = 0, sEnd = 0;
        char          sPerms[8] = "";
        if (sscanf(sLine, "%lx-%lx %7s", &sBegin, &sEnd, sPerms) != 3 || sPerms[0] != 'r' || sPerms[1] != 'w' ||
            sEnd - sBegin > kLargest) {
            continue;
        }
        // Chunks overlap by the needle's length, so a copy across two is seen once.
        for (unsigned long sAt = sBegin; sAt < sEnd; sAt += kChunk) {
            size_t  sWant = (size_t)std::min<unsigned long>(sEnd - sAt, kChunk + aNeedle.size());
            ssize_t sRead = pread(sMem, sChunk.data(), sWant, (off_t)sAt);
            if (sRead <= 0) {
                break;
            }
            const char *sLast = sChunk.data() + sRead;
            const char *sLimit = sChunk.data() + std::min<ssize_t>(sRead, (ssize_t)kChunk);
            for (const char *sHit = sChunk.data();
                 (sHit = (const char *)memmem(sHit, (size_t)(sLast - sHit), aNeedle.data(), aNeedle.size())) != nullptr &&
                 sHit < sLimit;
                 sHit++) {
                const unsigned long sWhere = sAt + (unsigned long)(sHit - sChunk.data());
                sFound += sWhere == (unsigned long)aNeedle.data() || (sWhere >= sOwnBegin && sWhere < sOwnEnd) ? 0 : 1;
            }
        }
    }
    fclose(sMaps);
    close(sMem);
    return sFound;
}

// The client's run in the child below: it reads the connection text to its end, connects
// with it as sys and aPassword, disconnects, clears its own variable and counts the
// copies of "PWD=" and the password left in its memory. Its exit status: 0 for none, 10 +
// n for n, 2 to 5 when the run failed.
int connectAndSearch(int aTextFd, const std::vector<char> &aPassword)
{
    std::string sText;
    char        sBuffer[256];
    ssize_t     sRead;
    while ((sRead = read(aTextFd, sBuffer, sizeof(sBuffer))) > 0) {
        sText.append(sBuffer, (size_t)sRead);
    }
    close(aTextFd);
    if (sText.empty()) {
        return 5;  // the test ended before the server listened
    }
    std::vector<char> sNeedle = {'P', 'W', 'D', '='};
    sNeedle.insert(sNeedle.end(), aPassword.begin(), aPassword.end());
    char sUser[8] = "sys";
    char sPassword[32] = {};
    memcpy(sPassword, aPassword.data(), std::min(aPassword.size(), sizeof(sPassword) - 1));
    std::vector<char> sConnText(sText.begin(), sText.end());
    sConnText.push_back('\0');
    EsqlStatement sConnect(S_Connect);
    sConnect.host(zeph::test::esqlVar(sUser, H_CHAR, ULP_HV_IN, sizeof(sUser)))
        .host(zeph::test::esqlVar(sPassword, H_CHAR, ULP_HV_IN, sizeof(sPassword)))
        .host(zeph::test::esqlVar(sConnText.data(), H_CHAR, ULP_HV_IN, (uint32_t)sConnText.size()));
    if (sConnect.run().mSqlcode != 0) {
        return 2;
    }
    if (esqlRun(S_Disconnect).mSqlcode != 0) {
        return 3;
    }
    explicit_bzero(sPassword, sizeof(sPassword));
    const size_t sCopies = copiesInMemory(sNeedle);
    return sCopies == 0 ? 0 : sCopies == SIZE_MAX ? 4 : 10 + (int)std::min<size_t>(sCopies, 100);
}

size_t threadCount()
{
    size_t sCount = 0;
    for (const auto &sEntry : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)sEntry;
        sCount++;
    }
    return sCount;
}

// The client runs in a child process, so that the test server in this process is not
// searched. The child is forked before the server's threads start and waits on a socket
// for the connection text: a child forked while another thread held a lock (the address
// sanitizer's allocator has no fork handler) would wait for it for good.
class EsqlConnectFromAChild : public EsqlConnect {
protected:
    void SetUp() override
    {
        // Made at run time, so no literal of it lies in the program.
        for (char c : std::string("Qz") + std::to_string(getpid() * 7919) + "pW") {
            mPassword.push_back(c);
        }
        ASSERT_EQ(threadCount(), 1u) << "a fork now could copy a lock another thread holds";
        // A socket pair rather than a pipe: a child gone early makes the write fail, not
        // raise SIGPIPE in the test.
        int sPair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sPair), 0);
        mChild = fork();
        if (mChild == 0) {
            close(sPair[1]);
            _exit(connectAndSearch(sPair[0], mPassword));
        }
        close(sPair[0]);
        if (mChild < 0) {
            close(sPair[1]);
            FAIL() << "fork: " << strerror(errno);
        }
        mTextFd = sPair[1];
        EsqlConnect::SetUp();
    }

    void TearDown() override
    {
        (void)childStatus("");
        EsqlConnect::TearDown();
    }

    // Sends aText to the child (nothing when empty) and waits for it to end: its wait
    // status, or -1 when there is no child.
    int childStatus(const std::string &aText)
    {
        if (mTextFd >= 0) {
            for (size_t sAt = 0; sAt < aText.size();) {
                ssize_t sWritten = send(mTextFd, aText.data() + sAt, aText.size() - sAt, MSG_NOSIGNAL);
                if (sWritten <= 0) {
                    break;
                }
                sAt += (size_t)sWritten;
            }
            close(mTextFd);
            mTextFd = -1;
        }
        int sStatus = -1;
        if (mChild > 0 && waitpid(mChild, &sStatus, 0) != mChild) {
            sStatus = -1;
        }
        mChild = -1;
        return sStatus;
    }

    std::vector<char> mPassword;
    pid_t             mChild = -1;
    int               mTextFd = -1;
};

// The connection string CONNECT builds holds the password; after CONNECT and DISCONNECT,
// and the program's own variable cleared, it is found nowhere in the client's memory.
TEST_F(EsqlConnectFromAChild, TheConnectionStringWithThePasswordOutlivesNoConnect)
{
    const int sStatus = childStatus(text());
    ASSERT_TRUE(sStatus != -1 && WIFEXITED(sStatus)) << "wait status " << sStatus;
    EXPECT_EQ(WEXITSTATUS(sStatus), 0) << "2-5: the run failed; 10 + n: n copies left";
    EXPECT_EQ(countInLog("Disconnect"), 1u);
}

// A connection string that does not fit is refused without showing the password.
TEST_F(EsqlConnect, AConnectionStringTooLongIsRefused)
{
    std::string sText = text() + "X=" + std::string(1100, 'x') + ";";
    EsqlResult  sResult = esqlConnect(nullptr, "sys", "secret", sText.c_str());
    EXPECT_EQ(sResult.mSqlcode, -1);
    EXPECT_EQ(sResult.mMessage.rfind("Connection name [UID=sys;", 0), 0u) << sResult.mMessage.substr(0, 60);
    EXPECT_EQ(sResult.mMessage.find("secret"), std::string::npos);
    EXPECT_EQ(ulpLibConGetDefaultConn()->mHenv, nullptr);
}

} // namespace
