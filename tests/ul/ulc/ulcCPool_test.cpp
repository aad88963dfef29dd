// The connection pool's exported functions with no pool: each fails with an error record
// in the trace under its own name, and no handle it was given gets a diagnostic.
#include "zephcli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "ul/uln/uln_test_trace.h"
#include "ul/ulc/ulc_test_api.h"

using namespace zeph::test;

namespace {

TEST(CPoolExports, NullPoolIsRefusedUnderTheFunctionsName)
{
    SQLHENV sEnv = nullptr;
    SQLHDBC sDbc = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &sEnv), SQL_SUCCESS);
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, sEnv, &sDbc), SQL_SUCCESS);
    int32_t sValue = 0;
    SQLHDBC sOut = sDbc;
    struct Case {
        const char                *mName;
        std::function<SQLRETURN()> mCall;
        const char                *mMessage;
    };
    const Case kCases[] = {
        {"SQLCPoolAllocHandle", [] { return SQLCPoolAllocHandle(nullptr); }, "invalid argument(s)"},
        {"SQLCPoolFreeHandle", [] { return SQLCPoolFreeHandle(nullptr); }, "invalid SQLHDBCP handle"},
        {"SQLCPoolSetAttr", [] { return SQLCPoolSetAttr(nullptr, ZEPHALON_CPOOL_MIN_POOL, nullptr, 0); },
         "invalid SQLHDBCP handle"},
        {"SQLCPoolGetAttr", [&] { return SQLCPoolGetAttr(nullptr, ZEPHALON_CPOOL_MIN_POOL, &sValue, 0, nullptr); },
         "invalid SQLHDBCP handle"},
        {"SQLCPoolInitialize", [] { return SQLCPoolInitialize(nullptr); }, "invalid SQLHDBCP handle"},
        {"SQLCPoolFinalize", [] { return SQLCPoolFinalize(nullptr); }, "invalid SQLHDBCP handle"},
        {"SQLCPoolGetConnection", [&] { return SQLCPoolGetConnection(nullptr, &sOut); }, "invalid SQLHDBCP handle"},
        {"SQLCPoolReturnConnection", [&] { return SQLCPoolReturnConnection(nullptr, sDbc); },
         "invalid SQLHDBCP handle"},
    };
    for (const Case &sCase : kCases) {
        SCOPED_TRACE(sCase.mName);
        TraceCapture sTrace("low");
        EXPECT_EQ(sCase.mCall(), SQL_ERROR);
        const std::string sLog = sTrace.finish();
        // The record's name column is 18 wide; longer names run on.
        std::string sName = sCase.mName;
        sName.resize(std::max<size_t>(sName.size(), 18), ' ');
        EXPECT_NE(sLog.find(sName + "| ERROR " + sCase.mMessage), std::string::npos) << sLog;
        EXPECT_EQ(diagCount(SQL_HANDLE_DBC, sDbc), 0);
        EXPECT_EQ(diagCount(SQL_HANDLE_ENV, sEnv), 0);
    }
    EXPECT_EQ(sOut, sDbc) << "a null pool leaves the output alone";
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, sDbc), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, sEnv), SQL_SUCCESS);
}

} // namespace
