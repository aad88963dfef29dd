// The driver's side of the reply-path fuzz target, shared with the test that records its
// seeds: a connection to the peer at aPort, then the calls whose replies are fed back:
// a query executed and fetched with its values read, a statement prepared and executed,
// the length and a range of a LOB by its locator, an array of rows one of which fails
// (its results come in groups around the error), an array with an ignored row (two list
// requests), a row whose BLOB is written through its locator and committed, a query
// whose next rows are prefetched while another statement runs, the statements freed,
// the disconnect. Every step runs whatever the earlier ones returned; none may crash,
// hang or leak.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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

// Inserts rows aKeys into the peer's table t in one execution; rows whose operation is
// SQL_PARAM_IGNORE in aIgnored are not sent.
inline void insertArray(SQLHSTMT aStmt, std::vector<SQLINTEGER> aKeys, std::vector<SQLUSMALLINT> aIgnored)
{
    std::vector<SQLUSMALLINT> sStatus(aKeys.size());
    aIgnored.resize(aKeys.size(), SQL_PARAM_PROCEED);
    (void)SQLSetStmtAttr(aStmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)(uintptr_t)aKeys.size(), 0);
    (void)SQLSetStmtAttr(aStmt, SQL_ATTR_PARAM_STATUS_PTR, sStatus.data(), 0);
    (void)SQLSetStmtAttr(aStmt, SQL_ATTR_PARAM_OPERATION_PTR, aIgnored.data(), 0);
    (void)SQLBindParameter(aStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, aKeys.data(), 0, nullptr);
    if (SQL_SUCCEEDED(SQLPrepare(aStmt, (SQLCHAR *)"INSERT INTO t (a, b) VALUES (?, 'new')", SQL_NTS))) {
        (void)SQLExecute(aStmt);
    }
    (void)SQLFreeStmt(aStmt, SQL_RESET_PARAMS);
    (void)SQLSetStmtAttr(aStmt, SQL_ATTR_PARAM_STATUS_PTR, nullptr, 0);
    (void)SQLSetStmtAttr(aStmt, SQL_ATTR_PARAM_OPERATION_PTR, nullptr, 0);
    (void)SQLSetStmtAttr(aStmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)1, 0);
}

// A row of the peer's table l with a BLOB bound by value, written through its locator
// after the execution, then committed.
inline void insertLob(SQLHDBC aDbc, SQLHSTMT aStmt)
{
    SQLINTEGER sKey = 5;
    char       sValue[300];
    for (size_t i = 0; i < sizeof(sValue); i++) {
        sValue[i] = (char)i;
    }
    SQLLEN sLength = sizeof(sValue);
    (void)SQLSetConnectAttr(aDbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
    (void)SQLBindParameter(aStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &sKey, 0, nullptr);
    (void)SQLBindParameter(aStmt, 2, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_BLOB, 0, 0, sValue, sizeof(sValue),
                           &sLength);
    (void)SQLExecDirect(aStmt, (SQLCHAR *)"INSERT INTO l VALUES (?, ?)", SQL_NTS);
    (void)SQLEndTran(SQL_HANDLE_DBC, aDbc, SQL_COMMIT);
    (void)SQLFreeStmt(aStmt, SQL_RESET_PARAMS);
    (void)SQLSetConnectAttr(aDbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0);
}

// A query whose next row is requested ahead, one row at a time; another statement runs
// while that request waits (its reply is read first), then the query's rows are read.
inline void prefetchBeside(SQLHDBC aDbc, SQLHSTMT aOther)
{
    SQLHSTMT sStmt = nullptr;
    if (SQLAllocHandle(SQL_HANDLE_STMT, aDbc, &sStmt) != SQL_SUCCESS) {
        return;
    }
    SQLINTEGER sKey = 0;
    SQLLEN     sLength = 0;
    (void)SQLSetStmtAttr(sStmt, ZEPHALON_PREFETCH_ROWS, (SQLPOINTER)1, 0);
    (void)SQLSetStmtAttr(sStmt, ZEPHALON_PREFETCH_ASYNC, (SQLPOINTER)1, 0);
    (void)SQLBindCol(sStmt, 1, SQL_C_SLONG, &sKey, 0, &sLength);
    (void)SQLExecDirect(sStmt, (SQLCHAR *)"SELECT a FROM t WHERE a <= 2 ORDER BY a", SQL_NTS);
    (void)SQLExecDirect(aOther, (SQLCHAR *)"SELECT b FROM t WHERE a = 1", SQL_NTS);
    (void)SQLFreeStmt(aOther, SQL_CLOSE);
    for (int i = 0; i < 4 && SQL_SUCCEEDED(SQLFetch(sStmt)); i++) {
    }
    (void)SQLFreeHandle(SQL_HANDLE_STMT, sStmt);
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
            (void)SQLFreeStmt(sStmt, SQL_CLOSE);
            insertArray(sStmt, {10, 1, 11, 12}, {});
            insertArray(sStmt, {20, 21, 22}, {SQL_PARAM_PROCEED, SQL_PARAM_IGNORE});
            insertLob(sDbc, sStmt);
            prefetchBeside(sDbc, sStmt);
            (void)SQLFreeHandle(SQL_HANDLE_STMT, sStmt);
        }
        (void)SQLDisconnect(sDbc);
    }
    (void)SQLFreeHandle(SQL_HANDLE_DBC, sDbc);
}

}  // namespace zeph::test
