// The driver's side of the reply-path fuzz target, shared with the test that records its
// seeds: a connection to the peer at aPort, then the calls whose replies are fed back:
// a query executed and fetched with its values read, a statement prepared and executed,
// the length and a range of a LOB by its locator, the statement freed, the disconnect.
// Every step runs whatever the earlier ones returned; none may crash, hang or leak.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ul/include/zephcli.h"
#include "ul/uln/uln.h"
#include "ul/uln/ulnLob.h"
#include "ul/uln/ulnLobBuffer.h"

namespace zeph::test {

// The locator the LOB steps ask about, and the range they read.
constexpr uint64_t kReplyPathLocator = 77;
constexpr uint32_t kReplyPathLobOffset = 2;
constexpr uint32_t kReplyPathLobSize = 10;

// The LOB steps: the length, then the range, through the statement's connection.
inline void readLob(SQLHSTMT aStmt)
{
    ulnStmt     *sStmt = static_cast<ulnStmt *>(aStmt);
    ulnFnContext sFn;
    ulnInitFnContext(&sFn, ULN_FID_GETDATA, sStmt, ULN_OBJ_TYPE_STMT);
    ulnPtContext *sPt = &sStmt->mParentDbc->mPtContext;
    if (sStmt->mParentDbc->mIsConnected != 1 || ulnInitializeProtocolContext(&sFn, sPt) != 0) {
        return;
    }
    uint32_t sLength = 0;
    (void)ulnLobGetSize(&sFn, sPt, kReplyPathLocator, &sLength);
    ulnLob sLob;
    uint8_t sMemory[kReplyPathLobSize] = {};
    ulnLobBuffer sBuffer;
    if (ulnLobInitialize(&sLob, ULN_MTYPE_BLOB) == 0 && ulnLobSetLocator(&sFn, &sLob, kReplyPathLocator) == 0 &&
        ulnLobBufferInitialize(&sBuffer, nullptr, 1, ULN_CTYPE_BINARY, sMemory, sizeof(sMemory)) == 0 &&
        sStmt->mParentDbc->mIsConnected == 1) {
        (void)ulnLobGetData(&sFn, sPt, &sLob, &sBuffer, kReplyPathLobOffset, kReplyPathLobSize);
    }
    (void)ulnFinalizeProtocolContext(&sFn, sPt);
}

// aBeforeLob runs just before the LOB steps and says whether to take them (the seed
// recorder marks its place there and leaves them out: its server hands out no LOBs).
inline void runReplyPathSession(SQLHENV aEnv, uint16_t aPort, const std::function<bool()> &aBeforeLob = {})
{
    SQLHDBC sDbc = nullptr;
    if (SQLAllocHandle(SQL_HANDLE_DBC, aEnv, &sDbc) != SQL_SUCCESS) {
        return;
    }
    std::string sText = "SERVER=127.0.0.1;PORT_NO=" + std::to_string(aPort) + ";UID=sys;PWD=manager";
    SQLRETURN sRc = SQLDriverConnect(sDbc, nullptr, (SQLCHAR *)sText.c_str(), SQL_NTS, nullptr, 0, nullptr,
                                     SQL_DRIVER_NOPROMPT);
    if (sRc == SQL_SUCCESS || sRc == SQL_SUCCESS_WITH_INFO) {
        SQLHSTMT sStmt = nullptr;
        if (SQLAllocHandle(SQL_HANDLE_STMT, sDbc, &sStmt) == SQL_SUCCESS) {
            char   sText1[32];
            SQLLEN sLength = 0;
            int32_t sNumber = 0;
            (void)SQLBindCol(sStmt, 1, SQL_C_SLONG, &sNumber, 0, &sLength);
            (void)SQLExecDirect(sStmt, (SQLCHAR *)"SELECT a, b FROM t", SQL_NTS);
            for (int i = 0; i < 8 && SQL_SUCCEEDED(SQLFetch(sStmt)); i++) {
                (void)SQLGetData(sStmt, 2, SQL_C_CHAR, sText1, sizeof(sText1), &sLength);
            }
            (void)SQLFreeStmt(sStmt, SQL_CLOSE);
            (void)SQLFreeStmt(sStmt, SQL_UNBIND);
            if (SQL_SUCCEEDED(SQLPrepare(sStmt, (SQLCHAR *)"SELECT b FROM t WHERE a = 2", SQL_NTS)) &&
                SQL_SUCCEEDED(SQLExecute(sStmt)) && SQL_SUCCEEDED(SQLFetch(sStmt))) {
                (void)SQLGetData(sStmt, 1, SQL_C_CHAR, sText1, sizeof(sText1), &sLength);
            }
            if (!aBeforeLob || aBeforeLob()) {
                readLob(sStmt);
            }
            (void)SQLFreeHandle(SQL_HANDLE_STMT, sStmt);
        }
        (void)SQLDisconnect(sDbc);
    }
    (void)SQLFreeHandle(SQL_HANDLE_DBC, sDbc);
}

}  // namespace zeph::test
