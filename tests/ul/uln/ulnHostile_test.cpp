// The driver against a server that misbehaves: replies nobody asked for, lengths no
// message can hold, fields cut off at the end of a message, replies repeated, missing
// from their message or naming another statement, a result begun after its rows or twice. Each answer must be 08S01 on the call, returned at once with no
// time-out set, with nothing of the bad reply used, and the connection must still free
// cleanly (the address sanitizer build checks for memory written or left behind).
//
// The peer is the SQL test server behind a proxy that rewrites one reply message.
#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/zephsrv/zephsrv_sql.h"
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

    static std::string state(SQLSMALLINT aType, SQLHANDLE aHandle, std::string *aMessage = nullptr)
    {
        SQLCHAR     sState[6] = "";
        SQLINTEGER  sNative = 0;
        SQLCHAR     sText[512] = "";
        SQLSMALLINT sLength = 0;
        if (SQLGetDiagRec(aType, aHandle, 1, sState, &sNative, sText, sizeof(sText), &sLength) != SQL_SUCCESS) {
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
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, mEnv, &sDbc), SQL_SUCCESS);
        std::string sText = "SERVER=127.0.0.1;PORT_NO=" + std::to_string(sProxy->port()) + ";UID=sys;PWD=manager";
        ASSERT_EQ(SQLDriverConnect(sDbc, nullptr, (SQLCHAR *)sText.c_str(), SQL_NTS, nullptr, 0, nullptr,
                                   SQL_DRIVER_NOPROMPT),
                  SQL_SUCCESS);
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
        EXPECT_LT(sSeconds, 1.0);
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

// The shapes a result legitimately comes in, each beginning once before its rows: the
// first rows with the execution's reply or with the first fetch's, full blocks or a few
// rows per fetch, the same statement executed again. Every row arrives, in order.
TEST_F(HostileServer, ALegitimateResultDeliversEveryRow)
{
    ReplyProxy sProxy(mServer->port());
    ASSERT_TRUE(sProxy.ok());
    SQLHDBC sDbc = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, mEnv, &sDbc), SQL_SUCCESS);
    std::string sText = "SERVER=127.0.0.1;PORT_NO=" + std::to_string(sProxy.port()) + ";UID=sys;PWD=manager";
    ASSERT_EQ(SQLDriverConnect(sDbc, nullptr, (SQLCHAR *)sText.c_str(), SQL_NTS, nullptr, 0, nullptr,
                               SQL_DRIVER_NOPROMPT),
              SQL_SUCCESS);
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

// The reply-path fuzz target's session against the real test server, through the proxy:
// it must work end to end, and its replies, with a LOB's length and pieces put where the
// session asks for them, are the target's seed. ZEPH_REPLY_SEED_DIR=<dir> writes it.
// Two rows: the seed stays small.
class FuzzSession : public HostileServer {
protected:
    int rowCount() const override { return 2; }
};

TEST_F(FuzzSession, RecordsItsReplies)
{
    ReplyProxy sProxy(mServer->port());
    ASSERT_TRUE(sProxy.ok());
    size_t sBeforeLob = 0;
    runReplyPathSession(mEnv, sProxy.port(), [&] {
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
        std::ofstream(std::string(sDir) + "/session", std::ios::binary)
            .write(reinterpret_cast<const char *>(sScript.data()), (std::streamsize)sScript.size());
    }
}

}  // namespace
}  // namespace zeph::test
