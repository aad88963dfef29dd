// The transaction manager of the XA tests: it reaches the library only through its own
// table of the resource-manager functions, as a manager binds them. A plain connection
// watches what others can see. The SQL test server holds the branches.
#pragma once

#include "zephcli.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/zeph_test_support.h"
#include "support/zephsrv/zephsrv_sql.h"
#include "ul/ulc/ulc_test_api.h"

namespace zeph::test {

// Drives XA branches through a table of function pointers and checks their effect from a separate
// connection. The fixture starts a SQL server for a test and connects a watcher to it. A test then
// opens an RMID, enlists an application statement under it, and runs SQL between start and end.
// The row count read by the watcher shows what has become visible outside the branch. Successful
// opens and enlisted handles are recorded, so that teardown can release what a test leaves behind.
struct XaSwitch {
    int (*mOpen)(char *, int, long);
    int (*mClose)(char *, int, long);
    int (*mStart)(XID *, int, long);
    int (*mEnd)(XID *, int, long);
    int (*mRollback)(XID *, int, long);
    int (*mPrepare)(XID *, int, long);
    int (*mCommit)(XID *, int, long);
    // The array size comes before the RMID here, unlike the other XID entries, where the RMID
    // follows the XID directly.
    int (*mRecover)(XID *, long, int, long);
    int (*mForget)(XID *, int, long);
    int (*mComplete)(int *, int *, int, long);
    // This entry and mFree have no counterpart in the X/Open xa_switch_t.
    int (*mHeuristicCompleted)(XID *, int, long);
    int (*mFree)(char *, int, long);
};

// Designated initializers must follow the declaration order of XaSwitch, and an entry left out
// would be a null pointer.
inline const XaSwitch kRm = {
    .mOpen = ulxXaOpen, .mClose = ulxXaClose, .mStart = ulxXaStart, .mEnd = ulxXaEnd,
    .mRollback = ulxXaRollback, .mPrepare = ulxXaPrepare, .mCommit = ulxXaCommit, .mRecover = ulxXaRecover,
    .mForget = ulxXaForget, .mComplete = ulxXaComplete, .mHeuristicCompleted = ulxXaHeuristicCompleted,
    .mFree = ulxXaFree,
};

// The two parts sit back to back in data, told apart only by their lengths: "g1" and "b1" give
// lengths 2 and 2 and data starting "g1b1". Together they must fit in data.
inline XID makeXid(const std::string &aGtrid, const std::string &aBqual, long aFormat = 7)
{
    XID sXid;
    std::memset(&sXid, 0, sizeof(sXid));
    sXid.formatID = aFormat;
    sXid.gtrid_length = (long)aGtrid.size();
    sXid.bqual_length = (long)aBqual.size();
    std::memcpy(sXid.data, aGtrid.data(), aGtrid.size());
    std::memcpy(sXid.data + aGtrid.size(), aBqual.data(), aBqual.size());
    return sXid;
}

// Cuts data by the stored lengths, not at a terminator, so "g1" and "b1" give "g1/b1". formatID is
// left out: XIDs that differ only there get the same name.
inline std::string xidName(const XID &aXid)
{
    return std::string(aXid.data, (size_t)aXid.gtrid_length) + "/" +
           std::string(aXid.data + aXid.gtrid_length, (size_t)aXid.bqual_length);
}

class XaServerTest : public ::testing::Test {
protected:
    // Called after the default mInitSql is set and before the server is built, so an override can
    // extend or replace the table definition.
    virtual void configure(SqlServerConfig &aConfig) const { (void)aConfig; }
    // A test that passes listener index 1 to connect() or rewatch() needs an override returning at
    // least 2.
    virtual size_t listeners() const { return 1; }

    void SetUp() override
    {
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &mEnv), SQL_SUCCESS);
        ASSERT_EQ(SQLSetEnvAttr(mEnv, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
                  SQL_SUCCESS);
        SqlServerConfig sConfig;
        sConfig.mInitSql = "CREATE TABLE t (a INTEGER PRIMARY KEY, b VARCHAR(20));";
        configure(sConfig);
        mServer = std::make_unique<ZephSqlServer>(sConfig);
        ASSERT_TRUE(mServer->start(listeners())) << mServer->error();
        mWatcher = connect();
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, mWatcher, &mWatch), SQL_SUCCESS);
    }

    void TearDown() override
    {
        // These handles are freed without SQLDisconnect because enlist() never connects them
        // itself.
        for (SQLHDBC sDbc : mApps) {
            EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, sDbc), SQL_SUCCESS);
        }
        for (int sRmid : mOpened) {
            (void)kRm.mFree(nullptr, sRmid, TMNOFLAGS);
        }
        // Still null when an assertion ended SetUp before the watcher was connected.
        if (mWatcher != nullptr) {
            EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, mWatch), SQL_SUCCESS);
            EXPECT_EQ(SQLDisconnect(mWatcher), SQL_SUCCESS);
            EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, mWatcher), SQL_SUCCESS);
        }
        // The server goes only after the watcher has disconnected, and the environment last, since
        // ODBC requires its connections to be freed first.
        mServer.reset();
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, mEnv), SQL_SUCCESS);
    }

    std::string connectionText(size_t aListener = 0) const
    {
        return "SERVER=127.0.0.1;PORT_NO=" + std::to_string(mServer->port(aListener)) + ";UID=sys;PWD=manager";
    }

    // aExtra is appended as it stands, so it must begin with its own semicolon. The listener is
    // always the first.
    std::string openString(const std::string &aExtra = "") const
    {
        return connectionText() + ";XA_NAME=TM1;XA_LOG_DIR=" + mLogDir.path().string() + aExtra;
    }

    // A failed connect is recorded but the handle is still returned, so the test goes on. The
    // caller must disconnect and free it.
    SQLHDBC connect(size_t aListener = 0)
    {
        SQLHDBC sDbc = nullptr;
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, mEnv, &sDbc), SQL_SUCCESS);
        std::string sText = connectionText(aListener);
        EXPECT_EQ(SQLDriverConnect(sDbc, nullptr, text(sText.c_str()), SQL_NTS, nullptr, 0, nullptr,
                                   SQL_DRIVER_NOPROMPT),
                  SQL_SUCCESS)
            << diagOf(SQL_HANDLE_DBC, sDbc);
        return sDbc;
    }

    // The watcher again, on another listener (its own was stopped).
    void rewatch(size_t aListener)
    {
        // Both handles are replaced, so seen() works unchanged afterwards. The disconnect result
        // is ignored because the old listener is gone.
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, mWatch), SQL_SUCCESS);
        (void)SQLDisconnect(mWatcher);
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, mWatcher), SQL_SUCCESS);
        mWatcher = connect(aListener);
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, mWatcher, &mWatch), SQL_SUCCESS);
    }

    int open(int aRmid, const std::string &aOpenString = "", long aFlags = TMNOFLAGS)
    {
        // A local copy, because mOpen takes a writable char pointer. An empty argument selects the
        // default open string.
        std::string sText = aOpenString.empty() ? openString() : aOpenString;
        int         sRc = kRm.mOpen(sText.data(), aRmid, aFlags);
        if (sRc == XA_OK) {
            mOpened.push_back(aRmid);
        }
        return sRc;
    }

    int close(int aRmid)
    {
        int sRc = kRm.mClose(nullptr, aRmid, TMNOFLAGS);
        // After XAER_PROTO the RMID stays listed, so TearDown still frees it. Otherwise std::erase
        // drops every entry for it, including those from repeated opens.
        if (sRc != XAER_PROTO) {
            std::erase(mOpened, aRmid);
        }
        return sRc;
    }

    // An application connection that stands in for the RMID's XA connection, with a
    // statement on it.
    SQLHSTMT enlist(int aRmid)
    {
        SQLHDBC sApp = nullptr;
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, mEnv, &sApp), SQL_SUCCESS);
        // The RMID travels in the pointer argument itself, widened through intptr_t, and takes the
        // place of a SQLDriverConnect call.
        EXPECT_EQ(SQLSetConnectAttr(sApp, SQL_ATTR_XA_RMID, reinterpret_cast<SQLPOINTER>((intptr_t)aRmid), 0),
                  SQL_SUCCESS)
            << diagOf(SQL_HANDLE_DBC, sApp);
        mApps.push_back(sApp);
        SQLHSTMT sStmt = nullptr;
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, sApp, &sStmt), SQL_SUCCESS);
        return sStmt;
    }

    void run(SQLHSTMT aStmt, const char *aSql)
    {
        // SQL_SUCCESS_WITH_INFO passes, but SQL_NO_DATA counts as a failure. The cursor is closed
        // afterwards so the statement can be used again.
        EXPECT_TRUE(SQL_SUCCEEDED(SQLExecDirect(aStmt, text(aSql), SQL_NTS)))
            << aSql << ": " << diagOf(SQL_HANDLE_STMT, aStmt);
        (void)SQLFreeStmt(aStmt, SQL_CLOSE);
    }

    // Rows of t the watcher sees.
    SQLINTEGER seen()
    {
        // Starts at -1 so that a failed read is not mistaken for an empty table, which gives 0.
        SQLINTEGER sCount = -1;
        SQLLEN sInd = 0;
        EXPECT_EQ(SQLExecDirect(mWatch, text("SELECT COUNT(*) FROM t"), SQL_NTS), SQL_SUCCESS)
            << diagOf(SQL_HANDLE_STMT, mWatch);
        EXPECT_EQ(SQLFetch(mWatch), SQL_SUCCESS);
        EXPECT_EQ(SQLGetData(mWatch, 1, SQL_C_LONG, &sCount, 0, &sInd), SQL_SUCCESS);
        (void)SQLFreeStmt(mWatch, SQL_CLOSE);
        return sCount;
    }

    // A branch that changed something, ended and prepared. SQLite has one writer, so a
    // branch that must not hold the database's write lock changes a table of its own
    // handle (aTemp).
    void prepareBranch(int aRmid, SQLHSTMT aStmt, XID &aXid, const char *aSql, bool aTemp = false)
    {
        // A failed ASSERT returns from this helper only, so the caller carries on unless it checks
        // for a fatal failure. On success the branch is left prepared, for the caller to commit or
        // roll back.
        ASSERT_EQ(kRm.mStart(&aXid, aRmid, TMNOFLAGS), XA_OK);
        // aSql is ignored in this case.
        if (aTemp) {
            run(aStmt, "CREATE TEMP TABLE mine (x INTEGER)");
            run(aStmt, "INSERT INTO mine VALUES (1)");
        } else {
            run(aStmt, aSql);
        }
        // XA requires the branch to be ended before it can be prepared.
        ASSERT_EQ(kRm.mEnd(&aXid, aRmid, TMSUCCESS), XA_OK);
        ASSERT_EQ(kRm.mPrepare(&aXid, aRmid, TMNOFLAGS), XA_OK);
    }

    // The records the XA log directory holds, joined.
    std::string logText() const
    {
        // Directory order is unspecified, so a test can search the text but not rely on the order
        // of files.
        std::string sAll;
        for (const auto &sEntry : std::filesystem::directory_iterator(mLogDir.path())) {
            sAll += readFile(sEntry.path());
        }
        return sAll;
    }

    // Counts entries logged by the server, not the client's records that logText() reads.
    size_t xaRequests() const { return mServer->xaLog().size(); }

    TempDir                        mLogDir;
    SQLHENV                        mEnv = nullptr;
    std::unique_ptr<ZephSqlServer> mServer;
    SQLHDBC                        mWatcher = nullptr;
    SQLHSTMT                       mWatch = nullptr;
    std::vector<SQLHDBC>           mApps;
    // RMIDs whose open returned XA_OK and that close() has not removed.
    std::vector<int>               mOpened;
};

} // namespace zeph::test
