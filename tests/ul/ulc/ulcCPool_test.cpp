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

// A null pool fails (SQL_ERROR); a freed pool, or an address that never was one, answers
// SQL_INVALID_HANDLE as a freed driver handle does, without its memory being read.
TEST(CPoolExports, NullFreedAndForeignPoolsAreRefusedUnderTheFunctionsName)
{
    SQLHENV sEnv = nullptr;
    SQLHDBC sDbc = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &sEnv), SQL_SUCCESS);
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, sEnv, &sDbc), SQL_SUCCESS);
    int32_t sValue = 0;
    SQLHDBC sOut = sDbc;
    struct Case {
        const char                        *mName;
        std::function<SQLRETURN(SQLHDBCP)> mCall;
        const char                        *mMessage;
    };
    const Case kCases[] = {
        {"SQLCPoolFreeHandle", [](SQLHDBCP aPool) { return SQLCPoolFreeHandle(aPool); }, "invalid SQLHDBCP handle"},
        {"SQLCPoolSetAttr", [](SQLHDBCP aPool) { return SQLCPoolSetAttr(aPool, ZEPHALON_CPOOL_MIN_POOL, nullptr, 0); },
         "invalid SQLHDBCP handle"},
        {"SQLCPoolGetAttr",
         [&](SQLHDBCP aPool) { return SQLCPoolGetAttr(aPool, ZEPHALON_CPOOL_MIN_POOL, &sValue, 0, nullptr); },
         "invalid SQLHDBCP handle"},
        {"SQLCPoolInitialize", [](SQLHDBCP aPool) { return SQLCPoolInitialize(aPool); }, "invalid SQLHDBCP handle"},
        {"SQLCPoolFinalize", [](SQLHDBCP aPool) { return SQLCPoolFinalize(aPool); }, "invalid SQLHDBCP handle"},
        {"SQLCPoolGetConnection", [&](SQLHDBCP aPool) { return SQLCPoolGetConnection(aPool, &sOut); },
         "invalid SQLHDBCP handle"},
        {"SQLCPoolReturnConnection", [&](SQLHDBCP aPool) { return SQLCPoolReturnConnection(aPool, sDbc); },
         "invalid SQLHDBCP handle"},
    };
    SQLHDBCP sFreed = nullptr;
    ASSERT_EQ(SQLCPoolAllocHandle(&sFreed), SQL_SUCCESS);
    ASSERT_EQ(SQLCPoolFreeHandle(sFreed), SQL_SUCCESS);
    int64_t sNotAPool[64] = {};
    const std::pair<SQLHDBCP, SQLRETURN> kPools[] = {
        {nullptr, SQL_ERROR}, {sFreed, SQL_INVALID_HANDLE}, {sNotAPool, SQL_INVALID_HANDLE}};
    for (auto [sPool, sRc] : kPools) {
        for (const Case &sCase : kCases) {
            SCOPED_TRACE(testing::Message() << sCase.mName << " on " << sPool);
            TraceCapture sTrace("low");
            EXPECT_EQ(sCase.mCall(sPool), sRc);
            const std::string sLog = sTrace.finish();
            // The record's name column is 18 wide; longer names run on.
            std::string sName = sCase.mName;
            sName.resize(std::max<size_t>(sName.size(), 18), ' ');
            EXPECT_NE(sLog.find(sName + "| ERROR " + sCase.mMessage), std::string::npos) << sLog;
            EXPECT_EQ(diagCount(SQL_HANDLE_DBC, sDbc), 0);
            EXPECT_EQ(diagCount(SQL_HANDLE_ENV, sEnv), 0);
        }
    }
    {
        TraceCapture sTrace("low");
        EXPECT_EQ(SQLCPoolAllocHandle(nullptr), SQL_ERROR);
        EXPECT_NE(sTrace.finish().find("SQLCPoolAllocHandle| ERROR invalid argument(s)"), std::string::npos);
    }
    EXPECT_EQ(sOut, sDbc) << "a pool refused leaves the output alone";
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, sDbc), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, sEnv), SQL_SUCCESS);
}

} // namespace
