// The driver against a server that misbehaves: replies nobody asked for, lengths no
// message can hold, fields cut off at the end of a message, replies repeated, missing
// from their message or naming another statement, a result begun after its rows or twice. Each answer must be 08S01 on the call, returned at once with no
// time-out set, with nothing of the bad reply used, and the connection must still free
// cleanly (the address sanitizer build checks for memory written or left behind).
//
// The peer is the SQL test server behind a proxy that rewrites one reply message.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "support/zeph_test_support.h"
#include "support/zephsrv/zephsrv_sql.h"
#include "support/zephsrv/zephsrv_sql_codec.h"
#include "support/zephsrv/zephsrv_sql_session.h"
#include "support/zephsrv/zephsrv_sqlite_rows.h"
#include "ul/include/zephcli.h"
#include "ul/uln/fuzz/ulnReplyPath_session.h"
#include "ul/uln/uln_test_peer.h"

#include <cstdlib>
#include <fstream>

namespace zeph::test {
namespace {

// Reply operations the rewrites recognise or send.
constexpr uint8_t kMessage = 0;
constexpr uint8_t kPropertySetResult = 11;
constexpr uint8_t kPrepareResult = 13;
constexpr uint8_t kColumnInfoGetListResult = 18;
constexpr uint8_t kParamInfoSetListResult = 26;
constexpr uint8_t kParamDataInListResult = 31;  // an operation the driver has no callback for
constexpr uint8_t kFetchBeginResult = 37;
constexpr uint8_t kFetchResult = 38;
constexpr uint8_t kFetchEndResult = 40;
constexpr size_t  kFetchEndSize = 7;  // operation, statement id, result set
constexpr uint8_t kFreeResult = 42;
constexpr uint8_t kLobGetSizeResult = 48;
constexpr uint8_t kLobGetResult = 50;
constexpr uint8_t kLobPutBeginResult = 52;

std::vector<uint8_t> be(uint64_t aValue, int aWidth)
{
    std::vector<uint8_t> sBytes;
    for (int i = aWidth - 1; i >= 0; i--) {
        sBytes.push_back((uint8_t)(aValue >> (8 * i)));
    }
    return sBytes;
}

std::vector<uint8_t> join(std::initializer_list<std::vector<uint8_t>> aParts)
{
    std::vector<uint8_t> sAll;
    for (const std::vector<uint8_t> &sPart : aParts) {
        sAll.insert(sAll.end(), sPart.begin(), sPart.end());
    }
    return sAll;
}

// The unsolicited LOB replies: a length of 0x41414141 for locator 1, and a 4-byte piece.
const std::vector<uint8_t> kStraySize = join({{kLobGetSizeResult}, be(1, 8), be(0x41414141u, 4)});
const std::vector<uint8_t> kStrayPiece = join({{kLobGetResult}, be(1, 8), be(0, 4), be(4, 4), {'A', 'A', 'A', 'A'}});

using Change = std::function<std::vector<ReplyMessage>(const ReplyMessage &)>;

Change prepend(std::vector<uint8_t> aOps)
{
    return [aOps](const ReplyMessage &aReply) {
        ReplyMessage sOut = aReply;
        sOut.front().insert(sOut.front().begin(), aOps.begin(), aOps.end());
        return std::vector<ReplyMessage>{sOut};
    };
}

// Overwrites bytes of the first block at aAt (negative: from its end).
Change patch(long aAt, std::vector<uint8_t> aBytes)
{
    return [aAt, aBytes](const ReplyMessage &aReply) {
        ReplyMessage sOut = aReply;
        std::vector<uint8_t> &sBlock = sOut.front();
        size_t sAt = aAt >= 0 ? (size_t)aAt : sBlock.size() - (size_t)-aAt;
        std::copy(aBytes.begin(), aBytes.end(), sBlock.begin() + (long)sAt);
        return std::vector<ReplyMessage>{sOut};
    };
}

// Removes aLength bytes of the first block at aAt: a reply dropped from its message.
Change cut(long aAt, size_t aLength)
{
    return [aAt, aLength](const ReplyMessage &aReply) {
        ReplyMessage sOut = aReply;
        std::vector<uint8_t> &sBlock = sOut.front();
        sBlock.erase(sBlock.begin() + aAt, sBlock.begin() + aAt + (long)aLength);
        return std::vector<ReplyMessage>{sOut};
    };
}

// Repeats aLength bytes of the first block at aAt right after them: one reply twice.
Change repeat(long aAt, size_t aLength)
{
    return [aAt, aLength](const ReplyMessage &aReply) {
        ReplyMessage sOut = aReply;
        std::vector<uint8_t> &sBlock = sOut.front();
        std::vector<uint8_t> sReply(sBlock.begin() + aAt, sBlock.begin() + aAt + (long)aLength);
        sBlock.insert(sBlock.begin() + aAt + (long)aLength, sReply.begin(), sReply.end());
        return std::vector<ReplyMessage>{sOut};
    };
}

// Where the FetchBeginResult of a result's first reply sits in aBlock, told by the
// chain of rows right behind it; npos when there is none.
size_t findBegin(const std::vector<uint8_t> &aBlock)
{
    constexpr size_t kBeginSize = 7;  // operation, statement id, result set
    for (size_t i = 0; i + kBeginSize + 5 <= aBlock.size(); i++) {
        if (aBlock[i] != kFetchBeginResult || aBlock[i + kBeginSize] != kFetchResult) {
            continue;
        }
        const uint8_t *sLength = aBlock.data() + i + kBeginSize + 1;
        size_t sNext = i + kBeginSize + 5 + ((size_t)sLength[0] << 24 | (size_t)sLength[1] << 16 |
                                             (size_t)sLength[2] << 8 | sLength[3]);
        if (sNext == aBlock.size() ||
            (sNext < aBlock.size() && (aBlock[sNext] == kFetchResult || aBlock[sNext] == kFetchEndResult))) {
            return i;
        }
    }
    return std::string::npos;
}

// The beginning of the result behind its first row (aToEnd false), or at the end of the
// message, behind every row it brings.
Change moveBegin(bool aToEnd)
{
    return [aToEnd](const ReplyMessage &aReply) {
        ReplyMessage          sOut = aReply;
        std::vector<uint8_t> &sBlock = sOut.front();
        size_t                sAt = findBegin(sBlock);
        if (sAt == std::string::npos) {
            return std::vector<ReplyMessage>{aReply};  // nothing changed: the case fails on it
        }
        std::vector<uint8_t> sBegin(sBlock.begin() + (long)sAt, sBlock.begin() + (long)sAt + 7);
        sBlock.erase(sBlock.begin() + (long)sAt, sBlock.begin() + (long)sAt + 7);
        if (aToEnd) {
            sOut.back().insert(sOut.back().end(), sBegin.begin(), sBegin.end());
        } else {
            const uint8_t *sLength = sBlock.data() + sAt + 1;
            size_t sRowEnd = sAt + 5 + ((size_t)sLength[0] << 24 | (size_t)sLength[1] << 16 |
                                        (size_t)sLength[2] << 8 | sLength[3]);
            sBlock.insert(sBlock.begin() + (long)sRowEnd, sBegin.begin(), sBegin.end());
        }
        return std::vector<ReplyMessage>{sOut};
    };
}

// The beginning of the result carried into the next reply message: taken out of the
// changed one (aKeep false) or also left in it. mTake changes the message, mGive the next.
struct CarriedBegin {
    Change mTake;
    Change mGive;
};
CarriedBegin carryBegin(bool aKeep)
{
    auto sBegin = std::make_shared<std::vector<uint8_t>>();
    Change sTake = [sBegin, aKeep](const ReplyMessage &aReply) {
        ReplyMessage          sOut = aReply;
        std::vector<uint8_t> &sBlock = sOut.front();
        size_t                sAt = findBegin(sBlock);
        if (sAt != std::string::npos) {
            sBegin->assign(sBlock.begin() + (long)sAt, sBlock.begin() + (long)sAt + 7);
            if (!aKeep) {
                sBlock.erase(sBlock.begin() + (long)sAt, sBlock.begin() + (long)sAt + 7);
            }
        }
        return std::vector<ReplyMessage>{sOut};
    };
    Change sGive = [sBegin](const ReplyMessage &aReply) { return prepend(*sBegin)(aReply); };
    return {sTake, sGive};
}

const Change kCutShort = [](const ReplyMessage &aReply) {
    ReplyMessage sOut = aReply;
    sOut.back().resize(sOut.back().size() - 3);
    return std::vector<ReplyMessage>{sOut};
};
const Change kTwiceInOne = [](const ReplyMessage &aReply) {
    ReplyMessage sOut = aReply;
    sOut.front().insert(sOut.front().end(), aReply.front().begin(), aReply.front().end());
    return std::vector<ReplyMessage>{sOut};
};
const Change kSentTwice = [](const ReplyMessage &aReply) { return std::vector<ReplyMessage>{aReply, aReply}; };

// The calls a case makes; the last one meets the changed reply (or, for a repeated
// reply, the one after it) and is the one checked. Fetch fetches until a fetch asks the
// server for rows (the execution brings the first ones) and its reply is the changed one.
// FetchOn fetches until a fetch fails, for a reply that waits in the stream. NextStatement
// reads the whole result, closes the cursor and executes another statement on the handle.
// ExecArray inserts three rows in one execution, ExecLob a row with a LOB parameter.
enum class Call { SetAttr, Exec, Fetch, FetchOn, FreeStmt, NextStatement, ExecArray, ExecLob };

struct Case {
    const char *mName;
    uint8_t     mTargetOp;  // the first operation of the reply message to change
    Change      mChange;
    Call        mCall;
    uint32_t    mRowsPerFetch = 0;      // 0: the server fills its blocks
    bool        mEndsResult = false;    // mTargetOp is instead the message's last, ending the result
    Change      mNextChange = nullptr;  // for the reply message right after the changed one
};

// The message's last operation is the FetchEndResult of statement aStatement.
bool endsResult(const ReplyMessage &aReply, const std::vector<uint8_t> &aStatement)
{
    const std::vector<uint8_t> &sLast = aReply.back();
    if (aStatement.empty() || sLast.size() < kFetchEndSize) {
        return false;
    }
    auto sAt = sLast.end() - (long)kFetchEndSize;
    return *sAt == kFetchEndResult && std::equal(aStatement.begin(), aStatement.end(), sAt + 1);
}

SQLRETURN executeArray(SQLHSTMT aStmt)
{
    // Keys no earlier case used: the server may have stored the rows of a changed reply.
    static SQLINTEGER sNext = 10001;
    SQLINTEGER        sKeys[3] = {sNext, sNext + 1, sNext + 2};
    sNext += 3;
    if (SQLSetStmtAttr(aStmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)3, 0) != SQL_SUCCESS ||
        SQLPrepare(aStmt, (SQLCHAR *)"INSERT INTO t (a) VALUES (?)", SQL_NTS) != SQL_SUCCESS ||
        SQLBindParameter(aStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, sKeys, 0, nullptr) !=
            SQL_SUCCESS) {
        return SQL_INVALID_HANDLE;  // not the outcome any case expects
    }
    return SQLExecute(aStmt);
}

SQLRETURN executeLob(SQLHDBC aDbc, SQLHSTMT aStmt)
{
    SQLINTEGER sKey = 1;
    char       sValue[100];
    memset(sValue, 'v', sizeof(sValue));
    SQLLEN sLength = sizeof(sValue);
    if (SQLSetConnectAttr(aDbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0) != SQL_SUCCESS ||
        SQLPrepare(aStmt, (SQLCHAR *)"INSERT INTO l VALUES (?, ?)", SQL_NTS) != SQL_SUCCESS ||
        SQLBindParameter(aStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &sKey, 0, nullptr) !=
            SQL_SUCCESS ||
        SQLBindParameter(aStmt, 2, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_BLOB, 0, 0, sValue, sizeof(sValue),
                         &sLength) != SQL_SUCCESS) {
        return SQL_INVALID_HANDLE;
    }
    return SQLExecute(aStmt);
}

size_t openDescriptors()
{
    size_t sCount = 0;
    DIR   *sDir = opendir("/proc/self/fd");
    while (sDir != nullptr && readdir(sDir) != nullptr) {
        sCount++;
    }
    if (sDir != nullptr) {
        closedir(sDir);
    }
    return sCount;
}

class HostileServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &mEnv), SQL_SUCCESS);
        mDescriptors = openDescriptors();
        SqlServerConfig sConfig;
        sConfig.mInitSql = "CREATE TABLE t (a INTEGER PRIMARY KEY, b VARCHAR(20));"
                           "CREATE TABLE l (id INTEGER PRIMARY KEY, b BLOB);"
                           "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < " +
                           std::to_string(rowCount()) + ") INSERT INTO t SELECT x, 'row' FROM n;";
        configure(sConfig);
        mServer = std::make_unique<ZephSqlServer>(sConfig);
        ASSERT_TRUE(mServer->start()) << mServer->error();
    }

    void TearDown() override
    {
        mServer.reset();
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, mEnv), SQL_SUCCESS);
    }

    // More rows than the execution's reply brings, so that fetching asks for more.
    virtual int rowCount() const { return 5000; }

    // Further settings of the server (reply shapes) a fixture wants.
    virtual void configure(SqlServerConfig &aConfig) const { (void)aConfig; }

    // A connection whose replies come through aProxy.
    void connectThrough(ReplyProxy &aProxy, SQLHDBC *aDbc)
    {
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, mEnv, aDbc), SQL_SUCCESS);
        std::string sText = "SERVER=127.0.0.1;PORT_NO=" + std::to_string(aProxy.port()) + ";UID=sys;PWD=manager";
        ASSERT_EQ(SQLDriverConnect(*aDbc, nullptr, (SQLCHAR *)sText.c_str(), SQL_NTS, nullptr, 0, nullptr,
                                   SQL_DRIVER_NOPROMPT),
                  SQL_SUCCESS);
    }

    static std::string state(SQLSMALLINT aType, SQLHANDLE aHandle, std::string *aMessage = nullptr,
                             SQLSMALLINT aRecord = 1)
    {
        SQLCHAR     sState[6] = "";
        SQLINTEGER  sNative = 0;
        SQLCHAR     sText[512] = "";
        SQLSMALLINT sLength = 0;
        if (SQLGetDiagRec(aType, aHandle, aRecord, sState, &sNative, sText, sizeof(sText), &sLength) !=
            SQL_SUCCESS) {
            return "";
        }
        if (aMessage != nullptr) {
            *aMessage = reinterpret_cast<char *>(sText);
        }
        return reinterpret_cast<char *>(sState);
    }

    SQLHENV                        mEnv = nullptr;
    size_t                         mDescriptors = 0;  // open before the server started
    std::unique_ptr<ZephSqlServer> mServer;
};

TEST_F(HostileServer, EveryMisbehaviourIsAProtocolErrorAndNothingOfItIsUsed)
{
    const CarriedBegin sCarried = carryBegin(false);
    const CarriedBegin sBegunAgain = carryBegin(true);
    const Case sCases[] = {
        {"unsolicited LOB length during a set-attribute", kPropertySetResult, prepend(kStraySize), Call::SetAttr},
        {"unsolicited LOB piece during a set-attribute", kPropertySetResult, prepend(kStrayPiece), Call::SetAttr},
        {"unsolicited LOB length during a free", kFreeResult, prepend(kStraySize), Call::FreeStmt},
        {"unsolicited LOB piece during a free", kFreeResult, prepend(kStrayPiece), Call::FreeStmt},
        {"unsolicited LOB length during a fetch", kFetchResult, prepend(kStraySize), Call::Fetch},
        {"unsolicited LOB piece during a fetch", kFetchResult, prepend(kStrayPiece), Call::Fetch},
        {"a message of 3 GB", kPrepareResult, prepend(join({{kMessage}, be(0xB7000000u, 4), {'x'}})), Call::Exec},
        {"a row of 4 GB", kFetchResult, patch(1, be(0xFFFFFFF0u, 4)), Call::Fetch},
        {"a field past the last block", kPrepareResult, kCutShort, Call::Exec},
        {"a row past the last block", kFetchResult, kCutShort, Call::Fetch},
        {"a description inside a fetch", kFetchResult,
         prepend(join({{kColumnInfoGetListResult}, be(1, 4), be(0, 2), be(1, 2)})), Call::Fetch},
        {"a reply repeated inside its message", kPrepareResult, kTwiceInOne, Call::Exec},
        {"a reply repeated as a message of its own", kPrepareResult, kSentTwice, Call::FetchOn},
        {"a fetch naming another statement", kFetchResult, prepend(join({{kFetchBeginResult}, be(7, 4), be(0, 2)})),
         Call::Fetch},
        {"a row repeated inside its fetch reply, one row per fetch", kFetchResult, kTwiceInOne, Call::Fetch, 1},
        {"the reply ending the result sent twice, full blocks", kFetchEndResult, kSentTwice, Call::NextStatement, 0,
         true},
        {"the reply ending the result sent twice, one row per fetch", kFetchEndResult, kSentTwice,
         Call::NextStatement, 1, true},
        {"a prepare naming statement 0", kPrepareResult, patch(1, be(0, 4)), Call::Exec},
        {"a prepare counting more parameters than its text has bytes", kPrepareResult, patch(9, be(65535, 2)),
         Call::Exec},
        {"an unsolicited reply no callback reads", kPropertySetResult, prepend({kParamDataInListResult, 0, 0, 0, 1}),
         Call::SetAttr},
        {"the LOB write's begin reply dropped", kLobPutBeginResult, cut(0, 1), Call::ExecLob},
        {"the LOB write's end reply dropped", kLobPutBeginResult, cut(1, 1), Call::ExecLob},
        {"the parameter rows' reply dropped", kParamInfoSetListResult, cut(1, 31), Call::ExecArray},
        {"the parameter rows' reply repeated", kParamInfoSetListResult, repeat(1, 31), Call::ExecArray},
        {"the beginning of the result behind its first row", kPrepareResult, moveBegin(false), Call::Exec},
        {"the beginning of the result behind every row of its reply", kPrepareResult, moveBegin(true), Call::Exec},
        {"the beginning of the result carried into the next fetch reply", kPrepareResult, sCarried.mTake, Call::Exec,
         0, false, sCarried.mGive},
        {"the result begun again in a later fetch reply", kPrepareResult, sBegunAgain.mTake, Call::FetchOn, 7, false,
         sBegunAgain.mGive},
    };
    for (const Case &sCase : sCases) {
        SCOPED_TRACE(sCase.mName);
        auto sProxy = std::make_unique<ReplyProxy>(mServer->port());
        ASSERT_TRUE(sProxy->ok());
        SQLHDBC sDbc = nullptr;
        ASSERT_NO_FATAL_FAILURE(connectThrough(*sProxy, &sDbc));
        std::atomic<bool> sChanged{false};
        bool sNextChanged = false;
        std::vector<uint8_t> sStatement;  // the id the first prepare reply names
        sProxy->setRewrite([&](uint32_t, const ReplyMessage &aReply) {
            if (aReply.empty() || aReply.front().empty()) {
                return std::vector<ReplyMessage>{aReply};
            }
            if (sChanged && !sNextChanged && sCase.mNextChange) {
                sNextChanged = true;
                return sCase.mNextChange(aReply);
            }
            const std::vector<uint8_t> &sFirst = aReply.front();
            if (sStatement.empty() && sFirst[0] == kPrepareResult && sFirst.size() >= 5) {
                sStatement.assign(sFirst.begin() + 1, sFirst.begin() + 5);
            }
            bool sTarget = sCase.mEndsResult ? endsResult(aReply, sStatement) : sFirst[0] == sCase.mTargetOp;
            if (!sChanged && sTarget) {
                sChanged = true;
                return sCase.mChange(aReply);
            }
            return std::vector<ReplyMessage>{aReply};
        });

        SQLHSTMT sStmt = nullptr;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, sDbc, &sStmt), SQL_SUCCESS);
        char    sB[21] = "untouched";
        SQLLEN  sBLength = 0;
        SQLRETURN sRc = SQL_SUCCESS;
        auto sStart = std::chrono::steady_clock::now();
        std::string sState;
        std::string sMessage;
        if (sCase.mRowsPerFetch != 0) {
            ASSERT_EQ(SQLSetStmtAttr(sStmt, ZEPHALON_PREFETCH_ROWS, (SQLPOINTER)(uintptr_t)sCase.mRowsPerFetch, 0),
                      SQL_SUCCESS);
        }
        if (sCase.mCall == Call::SetAttr) {
            sRc = SQLSetConnectAttr(sDbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
            sState = state(SQL_HANDLE_DBC, sDbc, &sMessage);
        } else if (sCase.mCall == Call::ExecArray || sCase.mCall == Call::ExecLob) {
            sRc = sCase.mCall == Call::ExecArray ? executeArray(sStmt) : executeLob(sDbc, sStmt);
            sState = state(SQL_HANDLE_STMT, sStmt, &sMessage);
        } else {
            SQLRETURN sExec = SQLExecDirect(sStmt, (SQLCHAR *)"SELECT a, b FROM t", SQL_NTS);
            sRc = sExec;
            if (sCase.mCall != Call::Exec) {
                ASSERT_EQ(sExec, SQL_SUCCESS) << state(SQL_HANDLE_STMT, sStmt);
                ASSERT_EQ(SQLBindCol(sStmt, 2, SQL_C_CHAR, sB, sizeof(sB), &sBLength), SQL_SUCCESS);
                ASSERT_EQ(SQLFetch(sStmt), SQL_SUCCESS);
                memcpy(sB, "untouched", 10);
                sStart = std::chrono::steady_clock::now();
                if (sCase.mCall == Call::NextStatement) {
                    // Every row arrives right; the repeated end waits in the stream.
                    int sRows = 1;
                    while ((sRc = SQLFetch(sStmt)) == SQL_SUCCESS) {
                        sRows++;
                    }
                    ASSERT_EQ(sRc, SQL_NO_DATA) << state(SQL_HANDLE_STMT, sStmt);
                    ASSERT_EQ(sRows, rowCount());
                    memcpy(sB, "untouched", 10);
                    sStart = std::chrono::steady_clock::now();
                    sRc = SQLFreeStmt(sStmt, SQL_CLOSE);
                    if (sRc == SQL_SUCCESS) {
                        sRc = SQLExecDirect(sStmt, (SQLCHAR *)"SELECT COUNT(*) FROM t", SQL_NTS);
                    }
                } else if (sCase.mCall == Call::Fetch || sCase.mCall == Call::FetchOn) {
                    do {
                        memcpy(sB, "untouched", 10);
                        sStart = std::chrono::steady_clock::now();
                        sRc = SQLFetch(sStmt);
                    } while (sRc == SQL_SUCCESS && (!sChanged || sCase.mCall == Call::FetchOn));
                } else {
                    sRc = SQLFreeHandle(SQL_HANDLE_STMT, sStmt);
                }
            }
            if (sCase.mCall != Call::FreeStmt) {
                sState = state(SQL_HANDLE_STMT, sStmt, &sMessage);
            }
        }
        double sSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sStart).count();
        EXPECT_TRUE(sChanged);
        EXPECT_LT(sSeconds, (double)zeph::test::kLoadedMachineBound.count());
        if (sCase.mCall == Call::FreeStmt) {
            // The statement is gone either way; the connection tells what happened.
            sState = state(SQL_HANDLE_DBC, sDbc, &sMessage);
            EXPECT_TRUE(sRc == SQL_ERROR || sRc == SQL_SUCCESS) << sRc;
        } else {
            EXPECT_EQ(sRc, SQL_ERROR);
            EXPECT_STREQ(sB, "untouched");
        }
        if (sCase.mCall != Call::FreeStmt) {
            EXPECT_EQ(sState, "08S01") << sMessage;
            EXPECT_EQ(sMessage.rfind("Communication link failure", 0), 0u) << sMessage;
            EXPECT_EQ(sMessage.find("OpenSSL"), std::string::npos) << sMessage;
            EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
        }
        (void)SQLDisconnect(sDbc);
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, sDbc), SQL_SUCCESS);
        sProxy.reset();
    }
    mServer.reset();  // its sessions end with it
    EXPECT_EQ(openDescriptors(), mDescriptors);
}

// A prepare reply may count up to 65535 parameters, and SQLExecute returns whatever the
// count, within the connection's time-out, never running on at full CPU. A count beyond
// the bytes of the text is no statement's own and refuses the prepare; one a long text
// could hold, with nothing bound, fails the execution.
TEST_F(HostileServer, SQLExecuteReturnsWhateverParameterCountThePrepareAnnounces)
{
    constexpr int kTimeoutSeconds = 5;
    const struct {
        const char *mName;
        std::string mText;
        SQLRETURN   mPrepare;
        const char *mState;  // of SQLExecute
    } sCases[] = {
        {"no marker in a short text", "SELECT b FROM t WHERE a = 2", SQL_ERROR, "HY010"},
        {"a text long enough for every marker", "SELECT b FROM t WHERE b <> '" + std::string(70000, 'x') + "'",
         SQL_SUCCESS, "07002"},
    };
    for (const auto &sCase : sCases) {
        SCOPED_TRACE(sCase.mName);
        ReplyProxy sProxy(mServer->port());
        ASSERT_TRUE(sProxy.ok());
        std::atomic<bool> sChanged{false};
        sProxy.setRewrite([&](uint32_t, const ReplyMessage &aReply) {
            if (!sChanged && !aReply.empty() && !aReply.front().empty() && aReply.front()[0] == kPrepareResult) {
                sChanged = true;
                return patch(9, be(65535, 2))(aReply);
            }
            return std::vector<ReplyMessage>{aReply};
        });
        SQLHDBC sDbc = nullptr;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, mEnv, &sDbc), SQL_SUCCESS);
        std::string sConnect = "SERVER=127.0.0.1;PORT_NO=" + std::to_string(sProxy.port()) +
                               ";UID=sys;PWD=manager;CONNECTION_TIMEOUT=" + std::to_string(kTimeoutSeconds);
        ASSERT_EQ(SQLDriverConnect(sDbc, nullptr, (SQLCHAR *)sConnect.c_str(), SQL_NTS, nullptr, 0, nullptr,
                                   SQL_DRIVER_NOPROMPT),
                  SQL_SUCCESS);
        SQLHSTMT sStmt = nullptr;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, sDbc, &sStmt), SQL_SUCCESS);
        EXPECT_EQ(SQLPrepare(sStmt, (SQLCHAR *)sCase.mText.c_str(), SQL_NTS), sCase.mPrepare)
            << state(SQL_HANDLE_STMT, sStmt);
        EXPECT_TRUE(sChanged);
        // A call that never returns cannot be stopped: the program ends with the finding.
        auto sExecute = std::async(std::launch::async, [&] { return SQLExecute(sStmt); });
        if (sExecute.wait_for(std::chrono::seconds(kTimeoutSeconds) + zeph::test::kLoadedMachineBound) !=
            std::future_status::ready) {
            fprintf(stderr, "%s: SQLExecute did not return within the connection time-out\n", sCase.mName);
            std::_Exit(1);
        }
        std::string sMessage;
        EXPECT_EQ(sExecute.get(), SQL_ERROR);
        EXPECT_EQ(state(SQL_HANDLE_STMT, sStmt, &sMessage), sCase.mState) << sMessage;
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
        (void)SQLDisconnect(sDbc);
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, sDbc), SQL_SUCCESS);
    }
}

// The shapes a result legitimately comes in, each beginning once before its rows: the
// first rows with the execution's reply or with the first fetch's, full blocks or a few
// rows per fetch, the same statement executed again. Every row arrives, in order.
TEST_F(HostileServer, ALegitimateResultDeliversEveryRow)
{
    ReplyProxy sProxy(mServer->port());
    ASSERT_TRUE(sProxy.ok());
    SQLHDBC sDbc = nullptr;
    ASSERT_NO_FATAL_FAILURE(connectThrough(sProxy, &sDbc));
    for (uint32_t sRowsPerFetch : {0u, 7u}) {
        for (bool sPrepared : {false, true}) {
            SCOPED_TRACE(std::to_string(sRowsPerFetch) + " rows per fetch, " + (sPrepared ? "prepared" : "direct"));
            SQLHSTMT sStmt = nullptr;
            ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, sDbc, &sStmt), SQL_SUCCESS);
            ASSERT_EQ(SQLSetStmtAttr(sStmt, ZEPHALON_PREFETCH_ROWS, (SQLPOINTER)(uintptr_t)sRowsPerFetch, 0),
                      SQL_SUCCESS);
            SQLCHAR *sSql = (SQLCHAR *)"SELECT a FROM t ORDER BY a";
            if (sPrepared) {
                ASSERT_EQ(SQLPrepare(sStmt, sSql, SQL_NTS), SQL_SUCCESS) << state(SQL_HANDLE_STMT, sStmt);
            }
            for (int sRun = 0; sRun < 2; sRun++) {
                SQLRETURN sRc = sPrepared ? SQLExecute(sStmt) : SQLExecDirect(sStmt, sSql, SQL_NTS);
                ASSERT_EQ(sRc, SQL_SUCCESS) << state(SQL_HANDLE_STMT, sStmt);
                SQLINTEGER sA = 0;
                ASSERT_EQ(SQLBindCol(sStmt, 1, SQL_C_SLONG, &sA, 0, nullptr), SQL_SUCCESS);
                int sRows = 0;
                while ((sRc = SQLFetch(sStmt)) == SQL_SUCCESS && sA == sRows + 1) {
                    sRows++;
                }
                EXPECT_EQ(sRc, SQL_NO_DATA) << "after row " << sRows << ": " << state(SQL_HANDLE_STMT, sStmt);
                EXPECT_EQ(sRows, rowCount());
                ASSERT_EQ(SQLFreeStmt(sStmt, SQL_CLOSE), SQL_SUCCESS);
            }
            EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
        }
    }
    EXPECT_EQ(SQLDisconnect(sDbc), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, sDbc), SQL_SUCCESS);
}

/* ---- replies rewritten operation by operation ---- */

// One reply operation: its code and its bytes, the code included.
struct Op {
    uint8_t              mCode;
    std::vector<uint8_t> mBytes;
};
using Ops = std::vector<Op>;

uint32_t beAt(const std::vector<uint8_t> &aBytes, size_t aAt, int aWidth)
{
    uint32_t sValue = 0;
    for (int i = 0; i < aWidth; i++) {
        sValue = sValue << 8 | aBytes[aAt + (size_t)i];
    }
    return sValue;
}

// The length of the operation at aAt as the SQL test server writes it after the connect;
// 0 for one it does not write there.
size_t opLength(const std::vector<uint8_t> &aBytes, size_t aAt)
{
    size_t sLeft = aBytes.size() - aAt;
    auto   sFixedThen = [&](size_t aFixed, size_t aLengthAt, int aWidth) -> size_t {
        return sLeft < aFixed ? 0 : aFixed + beAt(aBytes, aAt + aLengthAt, aWidth);
    };
    switch (aBytes[aAt]) {
    case sql::kOpMessage: return sFixedThen(5, 1, 4);
    case sql::kOpErrorResult: return sFixedThen(12, 10, 2);
    case sql::kOpPrepareResult: return 13;
    case sql::kOpColumnInfoGetListResult: {
        // Each column: 18 fixed bytes and seven names after their lengths.
        size_t sAt = aAt + 9;
        for (uint32_t c = 0; sLeft >= 9 && c < beAt(aBytes, aAt + 7, 2); c++) {
            sAt += 18;
            for (int n = 0; n < 7 && sAt < aBytes.size(); n++) {
                sAt += 1 + aBytes[sAt];
            }
        }
        return sLeft < 9 ? 0 : sAt - aAt;
    }
    case sql::kOpParamInfoSetListResult:
    case sql::kOpTransactionResult:
    case sql::kOpSetSavepointResult:
    case sql::kOpFreeResult:
    case sql::kOpLobPutBeginResult:
    case sql::kOpLobPutEndResult: return 1;
    case sql::kOpParamDataOutList: return sFixedThen(13, 9, 4);
    case sql::kOpFetchBeginResult:
    case sql::kOpFetchEndResult: return 7;
    case sql::kOpFetchResult: return sFixedThen(5, 1, 4);
    case sql::kOpParamDataInListV2Result: return 31;
    case sql::kOpExecuteV2Result: return 27;
    default: return 0;
    }
}

// The operations of a reply message; an operation these tests do not know ends the list
// with the rest of the bytes as one operation of code 0xFF.
Ops opsOf(const ReplyMessage &aReply)
{
    std::vector<uint8_t> sAll;
    for (const std::vector<uint8_t> &sBlock : aReply) {
        sAll.insert(sAll.end(), sBlock.begin(), sBlock.end());
    }
    Ops sOps;
    for (size_t sAt = 0; sAt < sAll.size();) {
        size_t sLength = opLength(sAll, sAt);
        if (sLength == 0 || sLength > sAll.size() - sAt) {
            sOps.push_back({0xFF, std::vector<uint8_t>(sAll.begin() + (long)sAt, sAll.end())});
            break;
        }
        sOps.push_back({sAll[sAt], std::vector<uint8_t>(sAll.begin() + (long)sAt, sAll.begin() + (long)(sAt + sLength))});
        sAt += sLength;
    }
    return sOps;
}

// The operations as one reply message, in blocks the way the server cuts them: an
// operation whose fixed part would not fit starts a new block.
ReplyMessage messageOf(const Ops &aOps)
{
    ReplyMessage sMessage(1);
    for (const Op &sOp : aOps) {
        if (!sMessage.back().empty() && sMessage.back().size() + sOp.mBytes.size() > kPeerMaxPayload) {
            sMessage.emplace_back();
        }
        sMessage.back().insert(sMessage.back().end(), sOp.mBytes.begin(), sOp.mBytes.end());
    }
    return sMessage;
}

// Rewrites the reply messages of the checked calls, one message at a time (on the
// proxy's pump thread): the messages to send in place of one.
using OpsRewrite = std::function<std::vector<Ops>(Ops)>;
// Each run gets a fresh rewrite: a rewrite keeps what it has done.
using RewriteFactory = std::function<OpsRewrite()>;

// The index of the aNth operation of code aCode; -1 when there is none.
long findOp(const Ops &aOps, uint8_t aCode, int aNth = 1)
{
    int sSeen = 0;
    for (size_t i = 0; i < aOps.size(); i++) {
        if (aOps[i].mCode == aCode && ++sSeen == aNth) {
            return (long)i;
        }
    }
    return -1;
}

// Changes the first message holding an operation of code aCode with aEdit; later
// messages pass.
RewriteFactory onFirst(uint8_t aCode, std::function<void(Ops &)> aEdit)
{
    return [=] {
        auto sDone = std::make_shared<bool>(false);
        return OpsRewrite([=](Ops aOps) {
            if (!*sDone && findOp(aOps, aCode) >= 0) {
                *sDone = true;
                aEdit(aOps);
            }
            return std::vector<Ops>{aOps};
        });
    };
}

RewriteFactory dropOp(uint8_t aCode, int aNth = 1)
{
    return onFirst(aCode, [=](Ops &aOps) {
        long sAt = findOp(aOps, aCode, aNth);
        if (sAt >= 0) {
            aOps.erase(aOps.begin() + sAt);
        }
    });
}

RewriteFactory repeatOp(uint8_t aCode)
{
    return onFirst(aCode, [=](Ops &aOps) {
        long sAt = findOp(aOps, aCode);
        aOps.insert(aOps.begin() + sAt + 1, aOps[(size_t)sAt]);
    });
}

// Moves the first operation of code aCode to just before (aAfter false) or after the
// first operation of code aOther.
RewriteFactory moveOp(uint8_t aCode, uint8_t aOther, bool aAfter)
{
    return onFirst(aCode, [=](Ops &aOps) {
        long sFrom = findOp(aOps, aCode);
        Op   sOp = aOps[(size_t)sFrom];
        aOps.erase(aOps.begin() + sFrom);
        long sTo = findOp(aOps, aOther);
        if (sTo >= 0) {
            aOps.insert(aOps.begin() + sTo + (aAfter ? 1 : 0), sOp);
        }
    });
}

// Moves the aNth operation of code aCode out of its message into the front of the next.
RewriteFactory delayOp(uint8_t aCode, int aNth = 1)
{
    return [=] {
        auto sHeld = std::make_shared<std::vector<Op>>();
        auto sDone = std::make_shared<bool>(false);
        return OpsRewrite([=](Ops aOps) {
            if (!sHeld->empty()) {
                aOps.insert(aOps.begin(), sHeld->begin(), sHeld->end());
                sHeld->clear();
            } else if (long sAt = findOp(aOps, aCode, aNth); !*sDone && sAt >= 0) {
                *sDone = true;
                sHeld->push_back(aOps[(size_t)sAt]);
                aOps.erase(aOps.begin() + sAt);
            }
            return std::vector<Ops>{aOps};
        });
    };
}

// The results of parameter rows (first to last, same outcome) regrouped: cut after each
// row aCuts names, or after every row when aCuts is empty; then the group that starts at
// row aDropFirst (0: none) is dropped.
RewriteFactory regroup(std::vector<uint32_t> aCuts, uint32_t aDropFirst = 0)
{
    return [=] {
        return OpsRewrite([=](Ops aOps) {
            Ops sOut;
            for (const Op &sOp : aOps) {
                if (sOp.mCode != sql::kOpParamDataInListV2Result) {
                    sOut.push_back(sOp);
                    continue;
                }
                uint32_t sFirst = beAt(sOp.mBytes, 5, 4);
                uint32_t sLast = beAt(sOp.mBytes, 9, 4);
                for (uint32_t sFrom = sFirst; sFrom <= sLast;) {
                    uint32_t sTo = sFrom;
                    while (sTo < sLast && !aCuts.empty() &&
                           std::find(aCuts.begin(), aCuts.end(), sTo) == aCuts.end()) {
                        sTo++;
                    }
                    if (sFrom != aDropFirst) {
                        Op sPart = sOp;
                        std::vector<uint8_t> sFromBytes = be(sFrom, 4);
                        std::vector<uint8_t> sToBytes = be(sTo, 4);
                        std::copy(sFromBytes.begin(), sFromBytes.end(), sPart.mBytes.begin() + 5);
                        std::copy(sToBytes.begin(), sToBytes.end(), sPart.mBytes.begin() + 9);
                        sOut.push_back(sPart);
                    }
                    sFrom = sTo + 1;
                }
            }
            return std::vector<Ops>{sOut};
        });
    };
}

// Two rewrites, the second applied to what the first sends.
RewriteFactory both(RewriteFactory aFirst, RewriteFactory aSecond)
{
    return [=] {
        OpsRewrite sFirst = aFirst();
        OpsRewrite sSecond = aSecond();
        return OpsRewrite([=](Ops aOps) {
            std::vector<Ops> sOut;
            for (Ops &sMessage : sFirst(std::move(aOps))) {
                for (Ops &sPart : sSecond(std::move(sMessage))) {
                    sOut.push_back(std::move(sPart));
                }
            }
            return sOut;
        });
    };
}

Op errorOp(uint8_t aFailed, uint32_t aCode, const std::string &aText)
{
    std::vector<uint8_t> sBytes = join({{sql::kOpErrorResult, aFailed}, be(0, 4), be(aCode, 4), be(aText.size(), 2)});
    sBytes.insert(sBytes.end(), aText.begin(), aText.end());
    return {sql::kOpErrorResult, sBytes};
}

// A query's execution as a server answers it when the statement was cancelled: the
// execution fails with HY008, and its fetch finds no cursor.
RewriteFactory cancelled()
{
    return onFirst(sql::kOpExecuteV2Result, [](Ops &aOps) {
        Ops sOut;
        for (const Op &sOp : aOps) {
            if (sOp.mCode == sql::kOpExecuteV2Result) {
                sOut.push_back(errorOp(sql::kOpExecuteV2, sql::kErrInterrupted, "Operation cancelled"));
            } else if (sOp.mCode == sql::kOpFetchBeginResult) {
                sOut.push_back(errorOp(sql::kOpFetchV2, sql::kErrCursorState, "the cursor is not open"));
            } else if (sOp.mCode != sql::kOpFetchResult && sOp.mCode != sql::kOpFetchEndResult) {
                sOut.push_back(sOp);
            }
        }
        aOps = sOut;
    });
}

// What a case runs. The calls before the checked one set things up; the rewrite applies
// from the checked call on.
enum class Scenario {
    Array,          // six rows inserted in one execution
    ArrayIgnored,   // six rows, the third ignored: two list requests
    ArrayFailing,   // six rows, the fourth a key that exists
    AtomicArray,    // three rows inserted as one unit
    Lob,            // a row with a BLOB of 70,000 bytes bound by value
    LobAtExec,      // two rows whose BLOB comes at execution
    LobArray,       // two rows, each with a BLOB of 70,000 bytes bound by value
    Prepare,        // SQLPrepare of a query of two columns
    ExecDirect,     // a query of two columns executed directly on a new statement
    CountAfterQuery,  // SELECT COUNT(*) on a statement that ran another query
    Cancelled,      // a query whose execution the server reports cancelled
    StaleError,     // the cancelled query, then another query on the connection
};

struct FaultCase {
    const char    *mName;
    Scenario       mScenario;
    RewriteFactory mRewrite;
    bool           mLegitimate;  // a reply a server may send: the call works as with the server's own
    const char    *mStatuses;    // the rows' statuses after: S success, E error, U unused, ? unknown
};

char statusLetter(SQLUSMALLINT aStatus)
{
    switch (aStatus) {
    case SQL_PARAM_SUCCESS: return 'S';
    case SQL_PARAM_ERROR: return 'E';
    case SQL_PARAM_UNUSED: return 'U';
    case SQL_PARAM_DIAG_UNAVAILABLE: return '?';
    default: return '#';
    }
}

class ReplyFaults : public HostileServer {
protected:
    int rowCount() const override { return 10; }

    // Keys of rows no earlier run inserted.
    SQLINTEGER freshKeys(SQLINTEGER aCount)
    {
        SQLINTEGER sFirst = mNextKey;
        mNextKey += aCount;
        return sFirst;
    }

    std::vector<std::string> stored(const std::string &aSql) { return sqliteRows(mServer->databasePath(), aSql); }

    // Runs the scenario's calls on a connected aDbc, arming the rewrite before the checked
    // call; returns that call's code and leaves the rows' statuses in *aStatuses.
    SQLRETURN run(const FaultCase &aCase, SQLHDBC aDbc, SQLHSTMT aStmt, std::atomic<bool> &aArmed,
                  std::string *aStatuses);

    SQLRETURN runArray(const FaultCase &aCase, SQLHSTMT aStmt, std::atomic<bool> &aArmed, std::string *aStatuses);
    SQLRETURN runLob(const FaultCase &aCase, SQLHDBC aDbc, SQLHSTMT aStmt, std::atomic<bool> &aArmed);
    SQLRETURN runQuery(const FaultCase &aCase, SQLHDBC aDbc, SQLHSTMT aStmt, std::atomic<bool> &aArmed);

    SQLINTEGER mNextKey = 1000;
};

SQLRETURN ReplyFaults::runArray(const FaultCase &aCase, SQLHSTMT aStmt, std::atomic<bool> &aArmed,
                                std::string *aStatuses)
{
    const bool   sAtomic = aCase.mScenario == Scenario::AtomicArray;
    const size_t sRows = sAtomic ? 3 : 6;
    SQLINTEGER   sFirst = freshKeys((SQLINTEGER)sRows);
    std::vector<SQLINTEGER>   sKeys;
    std::vector<SQLUSMALLINT> sOperations(sRows, SQL_PARAM_PROCEED);
    std::vector<SQLUSMALLINT> sStatus(sRows, 77);
    for (size_t i = 0; i < sRows; i++) {
        sKeys.push_back(sFirst + (SQLINTEGER)i);
    }
    if (aCase.mScenario == Scenario::ArrayFailing) {
        sKeys[3] = 1;  // the table holds it already
    }
    if (aCase.mScenario == Scenario::ArrayIgnored) {
        sOperations[2] = SQL_PARAM_IGNORE;
    }
    EXPECT_EQ(SQLSetStmtAttr(aStmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)(uintptr_t)sRows, 0), SQL_SUCCESS);
    EXPECT_EQ(SQLSetStmtAttr(aStmt, SQL_ATTR_PARAM_STATUS_PTR, sStatus.data(), 0), SQL_SUCCESS);
    EXPECT_EQ(SQLSetStmtAttr(aStmt, SQL_ATTR_PARAM_OPERATION_PTR, sOperations.data(), 0), SQL_SUCCESS);
    if (sAtomic) {
        EXPECT_EQ(SQLSetStmtAttr(aStmt, SQL_ATTR_ATOMIC_ARRAY, (SQLPOINTER)1, 0), SQL_SUCCESS);
    }
    EXPECT_EQ(SQLPrepare(aStmt, (SQLCHAR *)"INSERT INTO t (a, b) VALUES (?, 'new')", SQL_NTS), SQL_SUCCESS);
    EXPECT_EQ(SQLBindParameter(aStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, sKeys.data(), 0, nullptr),
              SQL_SUCCESS);
    aArmed = true;
    SQLRETURN sRc = SQLExecute(aStmt);
    for (SQLUSMALLINT sValue : sStatus) {
        aStatuses->push_back(statusLetter(sValue));
    }
    if (aCase.mLegitimate) {
        // Every row the server was sent is stored, and the first result's count is read.
        std::string sExpected;
        for (size_t i = 0; i < sRows; i++) {
            if (sOperations[i] == SQL_PARAM_PROCEED && sKeys[i] != 1) {
                sExpected += (sExpected.empty() ? "" : ",") + std::to_string(sKeys[i]);
            }
        }
        std::vector<std::string> sStored = stored("SELECT group_concat(a) FROM (SELECT a FROM t WHERE a >= " +
                                                  std::to_string(sFirst) + " ORDER BY a)");
        EXPECT_EQ(sStored, std::vector<std::string>{sExpected});
        if (aCase.mScenario == Scenario::ArrayFailing) {
            EXPECT_EQ(sRc, SQL_ERROR);
            EXPECT_EQ(state(SQL_HANDLE_STMT, aStmt), "23000");
        } else {
            SQLLEN sCount = -7;
            EXPECT_EQ(sRc, SQL_SUCCESS);
            EXPECT_EQ(SQLRowCount(aStmt, &sCount), SQL_SUCCESS);
            EXPECT_EQ(sCount, 1);
        }
    }
    return sRc;
}

SQLRETURN ReplyFaults::runLob(const FaultCase &aCase, SQLHDBC aDbc, SQLHSTMT aStmt, std::atomic<bool> &aArmed)
{
    const bool  sAtExec = aCase.mScenario == Scenario::LobAtExec;
    const SQLULEN sRows = sAtExec || aCase.mScenario == Scenario::LobArray ? 2 : 1;
    SQLINTEGER  sFirst = freshKeys((SQLINTEGER)sRows);
    SQLINTEGER  sKeys[2] = {sFirst, sFirst + 1};
    std::string sValue(70000, '\0');
    for (size_t i = 0; i < sValue.size(); i++) {
        sValue[i] = (char)(i * 7 + 3);
    }
    SQLLEN sLengths[2] = {(SQLLEN)sValue.size(), (SQLLEN)sValue.size()};
    if (sAtExec) {
        sLengths[0] = sLengths[1] = SQL_LEN_DATA_AT_EXEC((SQLLEN)sValue.size());
    }
    EXPECT_EQ(SQLSetConnectAttr(aDbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0), SQL_SUCCESS);
    EXPECT_EQ(SQLSetStmtAttr(aStmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)(uintptr_t)sRows, 0), SQL_SUCCESS);
    EXPECT_EQ(SQLPrepare(aStmt, (SQLCHAR *)"INSERT INTO l VALUES (?, ?)", SQL_NTS), SQL_SUCCESS);
    EXPECT_EQ(SQLBindParameter(aStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, sKeys, 0, nullptr),
              SQL_SUCCESS);
    // Bound by value, each row has the value in its own part of the buffer.
    std::string sRowValues;
    for (SQLULEN r = 0; r < sRows; r++) {
        sRowValues += sValue;
    }
    EXPECT_EQ(SQLBindParameter(aStmt, 2, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_BLOB, 0, 0,
                               sAtExec ? (SQLPOINTER)sKeys : (SQLPOINTER)sRowValues.data(), (SQLLEN)sValue.size(),
                               sLengths),
              SQL_SUCCESS);
    aArmed = true;
    SQLRETURN sRc = SQLExecute(aStmt);
    if (!aCase.mLegitimate) {
        return sRc;
    }
    // Every row's value is written through its own locator and stored by the commit.
    for (SQLPOINTER sToken = nullptr; sRc == SQL_NEED_DATA;) {
        sRc = SQLParamData(aStmt, &sToken);
        if (sRc == SQL_NEED_DATA) {
            EXPECT_EQ(SQLPutData(aStmt, (SQLPOINTER)sValue.data(), (SQLLEN)sValue.size()), SQL_SUCCESS);
        }
    }
    EXPECT_EQ(sRc, SQL_SUCCESS);
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, aDbc, SQL_COMMIT), SQL_SUCCESS);
    std::vector<std::string> sExpected(sRows, sql::sqlHex(sValue));
    EXPECT_EQ(stored("SELECT hex(b) FROM l WHERE id >= " + std::to_string(sFirst) + " ORDER BY id"), sExpected);
    return sRc;
}

SQLRETURN ReplyFaults::runQuery(const FaultCase &aCase, SQLHDBC aDbc, SQLHSTMT aStmt, std::atomic<bool> &aArmed)
{
    (void)aDbc;
    SQLSMALLINT sColumns = -1;
    switch (aCase.mScenario) {
    case Scenario::Prepare: {
        aArmed = true;
        SQLRETURN sRc = SQLPrepare(aStmt, (SQLCHAR *)"SELECT a, b FROM t", SQL_NTS);
        if (aCase.mLegitimate) {
            EXPECT_EQ(SQLNumResultCols(aStmt, &sColumns), SQL_SUCCESS);
            EXPECT_EQ(sColumns, 2);
        }
        return sRc;
    }
    case Scenario::ExecDirect:
        aArmed = true;
        return SQLExecDirect(aStmt, (SQLCHAR *)"SELECT a, b FROM t WHERE a = 2", SQL_NTS);
    case Scenario::CountAfterQuery: {
        SQLINTEGER sKey = 0;
        EXPECT_EQ(SQLExecDirect(aStmt, (SQLCHAR *)"SELECT a FROM t WHERE a = 3", SQL_NTS), SQL_SUCCESS);
        EXPECT_EQ(SQLFetch(aStmt), SQL_SUCCESS);
        EXPECT_EQ(SQLFreeStmt(aStmt, SQL_CLOSE), SQL_SUCCESS);
        aArmed = true;
        SQLRETURN sRc = SQLExecDirect(aStmt, (SQLCHAR *)"SELECT COUNT(*) FROM t WHERE a <= 10", SQL_NTS);
        if (aCase.mLegitimate) {
            SQLBIGINT sCount = -1;
            EXPECT_EQ(SQLBindCol(aStmt, 1, SQL_C_SBIGINT, &sCount, 0, nullptr), SQL_SUCCESS);
            EXPECT_EQ(SQLFetch(aStmt), SQL_SUCCESS);
            EXPECT_EQ(sCount, rowCount());
        }
        (void)sKey;
        return sRc;
    }
    case Scenario::Cancelled:
    case Scenario::StaleError: {
        aArmed = true;
        SQLRETURN sRc = SQLExecDirect(aStmt, (SQLCHAR *)"SELECT a, b FROM t", SQL_NTS);
        if (aCase.mScenario == Scenario::Cancelled) {
            if (aCase.mLegitimate) {
                EXPECT_EQ(state(SQL_HANDLE_STMT, aStmt), "HY008");
            }
            return sRc;
        }
        // The cancelled query fails as the server says; the next statement gets its own reply.
        EXPECT_EQ(sRc, SQL_ERROR);
        EXPECT_EQ(state(SQL_HANDLE_STMT, aStmt), "HY008");
        SQLHSTMT sNext = nullptr;
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, aDbc, &sNext), SQL_SUCCESS);
        sRc = SQLExecDirect(sNext, (SQLCHAR *)"SELECT a FROM t WHERE a = 1", SQL_NTS);
        std::string sMessage;
        std::string sState = state(SQL_HANDLE_STMT, sNext, &sMessage);
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sNext), SQL_SUCCESS);
        if (sRc == SQL_ERROR) {
            // Reported on the statement checked: the first one is done with.
            EXPECT_EQ(sState, "08S01") << sMessage;
            EXPECT_EQ(sMessage, "Communication link failure. The server sent a reply to no request pending.");
        }
        return sRc;
    }
    default: return SQL_INVALID_HANDLE;
    }
}

SQLRETURN ReplyFaults::run(const FaultCase &aCase, SQLHDBC aDbc, SQLHSTMT aStmt, std::atomic<bool> &aArmed,
                           std::string *aStatuses)
{
    switch (aCase.mScenario) {
    case Scenario::Array:
    case Scenario::ArrayIgnored:
    case Scenario::ArrayFailing:
    case Scenario::AtomicArray: return runArray(aCase, aStmt, aArmed, aStatuses);
    case Scenario::Lob:
    case Scenario::LobAtExec:
    case Scenario::LobArray: return runLob(aCase, aDbc, aStmt, aArmed);
    default: return runQuery(aCase, aDbc, aStmt, aArmed);
    }
}

// Each row a reply fault, marked legitimate (a server may answer so: every row is
// delivered as the server stored it) or not (08S01 at once, nothing of the reply used, and
// no row the reply left unanswered reported run).
TEST_F(ReplyFaults, EveryRowDeliveredOrTheReplyRefused)
{
    using namespace sql;
    const FaultCase sCases[] = {
        {"an array answered one row at a time", Scenario::Array, regroup({}), true, "SSSSSS"},
        {"an array answered in two groups", Scenario::Array, regroup({2}), true, "SSSSSS"},
        {"an array's only group dropped", Scenario::Array, dropOp(kOpParamDataInListV2Result), false, "??????"},
        {"an array's first group dropped", Scenario::Array, regroup({2}, 1), false, "??SSSS"},
        {"an array's last group dropped", Scenario::Array, regroup({2}, 3), false, "SS????"},
        {"an array's group repeated", Scenario::Array, repeatOp(kOpParamDataInListV2Result), false, "SSSSSS"},
        {"an array's groups in the wrong order", Scenario::Array,
         both(regroup({2}), moveOp(kOpParamDataInListV2Result, kOpParamDataInListV2Result, true)), true, "SSSSSS"},
        {"two list requests answered one row at a time", Scenario::ArrayIgnored, regroup({}), true, "SSUSSS"},
        {"the first of two list requests unanswered", Scenario::ArrayIgnored, dropOp(kOpParamDataInListV2Result),
         false, "??U???"},
        {"the second of two list requests unanswered", Scenario::ArrayIgnored,
         dropOp(kOpParamDataInListV2Result, 2), false, "SSU???"},
        {"a failing row among groups", Scenario::ArrayFailing, regroup({}), true, "SSSESS"},
        {"the group before a failing row dropped", Scenario::ArrayFailing, dropOp(kOpParamDataInListV2Result), false,
         "???ESS"},
        {"a failing row's error before the rows around it", Scenario::ArrayFailing,
         moveOp(kOpErrorResult, kOpParamDataInListV2Result, false), true, "SSSESS"},
        {"a failing row's error repeated", Scenario::ArrayFailing, repeatOp(kOpErrorResult), false, "SSSE??"},
        {"the group after a failing row dropped", Scenario::ArrayFailing, dropOp(kOpParamDataInListV2Result, 2),
         false, "SSSE??"},
        {"the group after a failing row delayed", Scenario::ArrayFailing, delayOp(kOpParamDataInListV2Result, 2),
         false, "SSSE??"},
        {"an atomic array answered one row at a time", Scenario::AtomicArray, regroup({}), true, "SSS"},
        {"an atomic array's end answered before its rows", Scenario::AtomicArray,
         moveOp(kOpExecuteV2Result, kOpParamDataInListV2Result, false), false, "???"},
        {"a row's LOB locators dropped", Scenario::Lob, dropOp(kOpParamDataOutList), false, ""},
        {"a row's LOB locators repeated", Scenario::Lob, repeatOp(kOpParamDataOutList), false, ""},
        {"a row's LOB locators delayed", Scenario::Lob, delayOp(kOpParamDataOutList), false, ""},
        {"LOB locators of rows at execution answered in order", Scenario::LobAtExec, regroup({}), true, ""},
        {"two rows' LOB locators, each row answered alone", Scenario::LobArray, regroup({}), true, ""},
        {"the first of two rows' LOB locators dropped", Scenario::LobArray, dropOp(kOpParamDataOutList), false, ""},
        {"the first of two rows' LOB locators after the second's", Scenario::LobArray,
         moveOp(kOpParamDataOutList, kOpParamDataOutList, true), true, ""},
        {"the first of two rows' LOB locators after the rows' result", Scenario::LobArray,
         moveOp(kOpParamDataOutList, kOpParamDataInListV2Result, true), false, ""},
        {"LOB locators of a row at execution dropped", Scenario::LobAtExec, dropOp(kOpParamDataOutList), false, ""},
        {"LOB locators of a row at execution after its result", Scenario::LobAtExec,
         moveOp(kOpParamDataOutList, kOpExecuteV2Result, true), false, ""},
        {"a prepare's columns as the server sends them", Scenario::Prepare, regroup({}), true, ""},
        {"a prepare's columns dropped", Scenario::Prepare, dropOp(kOpColumnInfoGetListResult), false, ""},
        {"columns before the prepare reply", Scenario::ExecDirect,
         moveOp(kOpColumnInfoGetListResult, kOpPrepareResult, false), false, ""},
        {"a count's column as the server sends it", Scenario::CountAfterQuery, regroup({}), true, ""},
        {"a count's column dropped", Scenario::CountAfterQuery, dropOp(kOpColumnInfoGetListResult, 2), false, ""},
        {"a cancelled query as the server reports it", Scenario::Cancelled, cancelled(), true, ""},
        {"a cancelled query's execution error dropped", Scenario::Cancelled,
         both(cancelled(), dropOp(kOpErrorResult)), false, ""},
        {"a cancelled query's fetch error carried into the next reply", Scenario::StaleError,
         both(cancelled(), delayOp(kOpErrorResult, 2)), false, ""},
    };
    for (const FaultCase &sCase : sCases) {
        SCOPED_TRACE(sCase.mName);
        auto sProxy = std::make_unique<ReplyProxy>(mServer->port());
        ASSERT_TRUE(sProxy->ok());
        SQLHDBC sDbc = nullptr;
        ASSERT_NO_FATAL_FAILURE(connectThrough(*sProxy, &sDbc));
        std::atomic<bool> sArmed{false};
        OpsRewrite        sRewrite = sCase.mRewrite();
        sProxy->setRewrite([&](uint32_t, const ReplyMessage &aReply) {
            if (!sArmed) {
                return std::vector<ReplyMessage>{aReply};
            }
            std::vector<ReplyMessage> sOut;
            for (const Ops &sOps : sRewrite(opsOf(aReply))) {
                if (!sOps.empty()) {
                    sOut.push_back(messageOf(sOps));
                }
            }
            return sOut;
        });
        SQLHSTMT sStmt = nullptr;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, sDbc, &sStmt), SQL_SUCCESS);
        std::string sStatuses;
        auto        sStart = std::chrono::steady_clock::now();
        SQLRETURN   sRc = run(sCase, sDbc, sStmt, sArmed, &sStatuses);
        EXPECT_LT(std::chrono::steady_clock::now() - sStart, zeph::test::kLoadedMachineBound);
        EXPECT_EQ(sStatuses, sCase.mStatuses);
        if (!sCase.mLegitimate) {
            EXPECT_EQ(sRc, SQL_ERROR);
            // The refusal follows what the server reported before it (a failing row's error).
            std::string sMessage;
            std::string sState;
            for (SQLSMALLINT sRecord = 1; sState != "08S01" && sRecord <= 3; sRecord++) {
                sState = state(SQL_HANDLE_STMT, sStmt, &sMessage, sRecord);
            }
            if (sCase.mScenario != Scenario::StaleError) {
                EXPECT_EQ(sState, "08S01") << sMessage;
                EXPECT_EQ(sMessage.rfind("Communication link failure. The server", 0), 0u) << sMessage;
            }
        }
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
        (void)SQLDisconnect(sDbc);
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, sDbc), SQL_SUCCESS);
        sProxy.reset();
    }
}

// The reply-path fuzz target's session against the real test server, through the proxy:
// it must work end to end, and its replies, with a LOB's length and pieces put where the
// session asks for them, are the target's seed. ZEPH_REPLY_SEED_DIR=<dir> writes it.
// Two rows: the seed stays small.
class FuzzSession : public HostileServer {
protected:
    int rowCount() const override { return 2; }

    // The seed's file name in the corpus.
    virtual const char *seedName() const { return "session"; }
};

// The same session from a server that reports a failing row after the rows around it and
// sends notices beside the replies of the query's execution and of the prepare (a warning
// after the one, a notice to ignore before the other).
class FuzzSessionWithNotices : public FuzzSession {
protected:
    const char *seedName() const override { return "session-notices"; }
    void        configure(SqlServerConfig &aConfig) const override
    {
        aConfig.mRowErrorPlace = SqlRowErrorPlace::AfterRows;
        aConfig.mFaults = {
            {.mOp = sql::kOpExecuteV2, .mFault = SqlFault::NoticeAfter, .mCode = 0x31206000, .mMessage = "warning"},
            {.mOp = sql::kOpPrepare, .mOccurrence = 2, .mFault = SqlFault::NoticeBefore, .mCode = 0x32FFE000},
        };
    }
};

void recordSession(ZephSqlServer &aServer, SQLHENV aEnv, const char *aSeedName)
{
    ReplyProxy sProxy(aServer.port());
    ASSERT_TRUE(sProxy.ok());
    size_t sBeforeLob = 0;
    runReplyPathSession(aEnv, sProxy.port(), [&] {
        sBeforeLob = sProxy.sent().size();
        return false;
    });
    std::vector<ReplyMessage> sReplies = sProxy.sent();
    ASSERT_GT(sBeforeLob, 3u) << "the session got as far as its LOB steps";
    ASSERT_GT(sReplies.size(), sBeforeLob) << "and freed and disconnected after them";
    const std::vector<uint8_t> sLength = join({{kLobGetSizeResult}, be(kReplyPathLocator, 8), be(100, 4)});
    const std::vector<uint8_t> sPieces =
        join({{kLobGetResult}, be(kReplyPathLocator, 8), be(kReplyPathLobOffset, 4), be(4, 4), {'a', 'b', 'c', 'd'},
              {kLobGetResult}, be(kReplyPathLocator, 8), be(kReplyPathLobOffset + 4, 4), be(6, 4),
              {'e', 'f', 'g', 'h', 'i', 'j'}});
    sReplies.insert(sReplies.begin() + (long)sBeforeLob, {ReplyMessage{sLength}, ReplyMessage{sPieces}});
    std::vector<uint8_t> sScript;
    for (const ReplyMessage &sReply : sReplies) {
        appendScript(&sScript, sReply);
    }
    const char *sDir = getenv("ZEPH_REPLY_SEED_DIR");
    if (sDir != nullptr) {
        std::ofstream(std::string(sDir) + "/" + aSeedName, std::ios::binary)
            .write(reinterpret_cast<const char *>(sScript.data()), (std::streamsize)sScript.size());
    }
}

TEST_F(FuzzSession, RecordsItsReplies)
{
    recordSession(*mServer, mEnv, seedName());
}

TEST_F(FuzzSessionWithNotices, RecordsItsReplies)
{
    recordSession(*mServer, mEnv, seedName());
    EXPECT_TRUE(mServer->faults().empty());
}

}  // namespace
}  // namespace zeph::test
