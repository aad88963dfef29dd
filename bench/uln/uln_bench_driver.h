// A driver connection of the benchmarks: an ODBC connection to the SQL test server on
// loopback with one statement, and the error text of a step that failed. The cases of each
// benchmark derive their run records from it. One thread uses one connection.
#pragma once

#include <string>

#include "ul/uln/uln.h"
#include "ul/uln/ulnConnect.h"

namespace zeph::bench {

struct BenchConnection {
    ulnDbc     *mDbc = nullptr;
    ulnStmt    *mStmt = nullptr;
    std::string mError;

    BenchConnection() = default;
    BenchConnection(const BenchConnection &) = delete;
    BenchConnection &operator=(const BenchConnection &) = delete;
    ~BenchConnection()
    {
        if (mDbc != nullptr) {
            if (mDbc->mIsConnected == 1) {
                (void)ulnDisconnect(mDbc);
            }
            (void)ulnFreeHandle(SQL_HANDLE_DBC, mDbc);
        }
    }

    // Connects on aEnv to the server's aPort, with aKeywords after the login's.
    bool connect(void *aEnv, uint16_t aPort, const std::string &aKeywords = "")
    {
        void *sHandle = nullptr;
        if (ulnAllocHandle(SQL_HANDLE_DBC, aEnv, &sHandle) != SQL_SUCCESS) {
            return fail("no connection handle");
        }
        mDbc = static_cast<ulnDbc *>(sHandle);
        std::string sText = "SERVER=127.0.0.1;PORT_NO=" + std::to_string(aPort) + ";UID=sys;PWD=manager;" + aKeywords;
        if (ulnDriverConnect(mDbc, sText.c_str(), SQL_NTS, nullptr, 0, nullptr) != SQL_SUCCESS) {
            return fail("connect: " + diag(mDbc, SQL_HANDLE_DBC));
        }
        if (ulnAllocHandle(SQL_HANDLE_STMT, mDbc, &sHandle) != SQL_SUCCESS) {
            return fail("no statement handle");
        }
        mStmt = static_cast<ulnStmt *>(sHandle);
        return true;
    }

    bool fail(const std::string &aWhat)
    {
        mError = aWhat;
        return false;
    }
    // A step's return code: false, with the statement's first diagnostic, unless it succeeded.
    bool check(int16_t aRc, const char *aWhat)
    {
        return ulnSucceeded(aRc) || fail(std::string(aWhat) + ": " + diag(mStmt, SQL_HANDLE_STMT));
    }
    static std::string diag(void *aHandle, int16_t aType)
    {
        char    sState[6] = "";
        int32_t sNative = 0;
        char    sMessage[512] = "";
        int16_t sLength = 0;
        if (aHandle == nullptr ||
            ulnGetDiagRec(aType, aHandle, 1, sState, &sNative, sMessage, sizeof(sMessage), &sLength, VQP_FALSE) !=
                SQL_SUCCESS) {
            return "(no diagnostic)";
        }
        return std::string(sState) + " " + sMessage;
    }
};

}  // namespace zeph::bench
