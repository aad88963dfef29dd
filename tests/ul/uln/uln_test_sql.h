// A connection of the driver logged in to the SQL test server (SQLDriverConnect), with
// SQL run on its own link by requests written here by hand: the transaction and cancel
// tests need work on the server to end or stop, whatever state the driver's own prepare
// and execute are in. While a hand-written exchange runs, every reply operation goes to
// a recording callback; the driver's callbacks are put back after it.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/zephsrv/zephsrv_sql.h"
#include "ul/uln/uln.h"
#include "ul/uln/ulnCallback.h"
#include "ul/uln/ulnConnect.h"
#include "ul/uln/ulnSetConnectAttr.h"
#include "uln_test_link.h"

namespace zeph::test {

// The reply operations of hand-written exchanges, per protocol context (a cancel may
// read its own reply meanwhile): each callback keeps the operation code and what follows
// it in the block (the first of them usually holds the rest).
struct RecordedReplies {
    std::mutex mMutex;
    std::map<const cmiProtocolContext *, std::vector<std::vector<uint8_t>>> mByContext;
};
inline RecordedReplies &recordedReplies()
{
    static RecordedReplies sReplies;
    return sReplies;
}

inline int recordReply(cmiProtocolContext *aContext, cmiProtocol *aProtocol, void *, void *)
{
    std::vector<uint8_t> sOp(1 + cmiReadLeft(aContext));
    sOp[0] = aProtocol->mOpID;
    if (sOp.size() > 1 && cmiReadBytes(aContext, sOp.data() + 1, (uint32_t)sOp.size() - 1) != 0) {
        return -1;
    }
    std::lock_guard<std::mutex> sLock(recordedReplies().mMutex);
    recordedReplies().mByContext[aContext].push_back(sOp);
    return 0;
}

inline void routeRepliesTo(cmpCallbackFunction aCallback)
{
    for (int sOp = 0; sOp < CMP_OP_DB_MAX; sOp++) {
        (void)cmiSetCallback(CMP_MODULE_DB, (uint8_t)sOp, aCallback);
    }
    if (aCallback == nullptr) {
        for (const ulnCallbackRow &sRow : gUlnCallbackTable) {
            (void)cmiSetCallback(CMP_MODULE_DB, sRow.mOpID, ulnCallbackAwaited);
        }
    }
}

class SqlConnection {
public:
    // Allocates a connection on aEnv and logs in to aServer; autocommit as asked.
    bool connect(void *aEnv, const ZephSqlServer &aServer, bool aAutoCommit)
    {
        if (ulnAllocHandle(SQL_HANDLE_DBC, aEnv, &mHandle) != SQL_SUCCESS) {
            return false;
        }
        mDbc = static_cast<ulnDbc *>(mHandle);
        if (ulnDbcSetStringAttr(&mDbc->mServerName, "127.0.0.1", 9) != 0) {
            return false;
        }
        mDbc->mPortNumber = aServer.port();
        ulnFnContext sFnContext;
        ulnInitFnContext(&sFnContext, ULN_FID_CONNECT, mDbc, ULN_OBJ_TYPE_DBC);
        if (ulnConnectCore(mDbc, &sFnContext) != 0) {
            ADD_FAILURE() << "connect: " << firstState();
            return false;
        }
        ULN_OBJ_SET_STATE(mDbc, ULN_S_C4);
        if (ulnSetConnectAttr(mDbc, 102, ULN_ARG_FROM_INT(aAutoCommit ? 1 : 0), 0) != SQL_SUCCESS) {
            ADD_FAILURE() << "autocommit: " << firstState();
            return false;
        }
        return true;
    }
    void close()
    {
        if (mDbc != nullptr) {
            (void)ulnDisconnect(mDbc);
            (void)ulnFreeHandle(SQL_HANDLE_DBC, mHandle);
            mDbc = nullptr;
        }
    }
    ~SqlConnection() { close(); }

    // Prepares aSql; the server's statement id, 0 when it refused.
    uint32_t prepare(const std::string &aSql)
    {
        Bytes sRequest;
        sRequest.u8(CMP_OP_DB_Prepare).u32(0).u8(0).u32(aSql.size()).text(aSql);
        std::vector<std::vector<uint8_t>> sReplies = exchange(sRequest);
        if (sReplies.empty() || sReplies[0][0] != CMP_OP_DB_PrepareResult || sReplies[0].size() < 5) {
            return 0;
        }
        const std::vector<uint8_t> &sOp = sReplies[0];
        return (uint32_t)sOp[1] << 24 | (uint32_t)sOp[2] << 16 | (uint32_t)sOp[3] << 8 | sOp[4];
    }
    // Executes a prepared statement once: the first reply operation's code (ExecuteV2Result
    // or ErrorResult) and, for an error, its message.
    uint8_t execute(uint32_t aStatementId, std::string *aMessage = nullptr)
    {
        Bytes sRequest;
        sRequest.u8(CMP_OP_DB_ExecuteV2).u32(aStatementId).u32(0).u8(1);
        std::vector<std::vector<uint8_t>> sReplies = exchange(sRequest);
        if (sReplies.empty()) {
            return 0;
        }
        const std::vector<uint8_t> &sOp = sReplies[0];
        if (aMessage != nullptr && sOp[0] == CMP_OP_DB_ErrorResult && sOp.size() >= 12) {
            size_t sLength = (size_t)sOp[10] << 8 | sOp[11];
            *aMessage = std::string(sOp.begin() + 12, sOp.begin() + 12 + std::min(sLength, sOp.size() - 12));
        }
        return sOp[0];
    }
    uint8_t run(const std::string &aSql, std::string *aMessage = nullptr)
    {
        uint32_t sId = prepare(aSql);
        return sId == 0 ? 0 : execute(sId, aMessage);
    }

    void    *mHandle = nullptr;
    ulnDbc  *mDbc = nullptr;

private:
    std::string firstState()
    {
        ulnDiagRec *sRecord = nullptr;
        if (ulnGetDiagRecFromObject(&mDbc->mObj, &sRecord, 1) != 0 || sRecord == nullptr) {
            return "";
        }
        return std::string(sRecord->mSQLSTATE) + " " + (sRecord->mMessageText != nullptr ? sRecord->mMessageText : "");
    }

    std::vector<std::vector<uint8_t>> exchange(const Bytes &aRequest)
    {
        cmiProtocolContext *sCm = &mDbc->mPtContext.mCmiPtContext;
        routeRepliesTo(recordReply);
        bool sOk = cmiSplitWrite(sCm, (uint32_t)aRequest.mBytes.size(), aRequest.mBytes.data()) == 0 &&
                   cmiSend(sCm, 1) == 0 && cmiRecv(sCm, nullptr, 10000000) == 0;
        routeRepliesTo(nullptr);
        EXPECT_TRUE(sOk) << "the hand-written exchange failed";
        std::lock_guard<std::mutex> sLock(recordedReplies().mMutex);
        return std::move(recordedReplies().mByContext[sCm]);
    }
};

// Rows of aTable in the server's database, read by SQLite beside the server.
inline int countRows(const ZephSqlServer &aServer, const std::string &aTable)
{
    sqlite3 *sDb = nullptr;
    int sCount = -1;
    if (sqlite3_open_v2(aServer.databasePath().c_str(), &sDb, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(sDb, 5000);
        sqlite3_stmt *sStmt = nullptr;
        if (sqlite3_prepare_v2(sDb, ("SELECT COUNT(*) FROM " + aTable).c_str(), -1, &sStmt, nullptr) == SQLITE_OK &&
            sqlite3_step(sStmt) == SQLITE_ROW) {
            sCount = sqlite3_column_int(sStmt, 0);
        }
        sqlite3_finalize(sStmt);
    }
    sqlite3_close(sDb);
    return sCount;
}

}  // namespace zeph::test
