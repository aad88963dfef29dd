// The character-set setup of the first environment allocation. The two module pointers
// live for the whole process, so each case runs in a process of its own (a death test
// that re-runs this program for that case alone) and reports through its exit code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "ul/ulc/ulc.h"

namespace {

class CharSetSetup : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// 0 when both pointers hold the expected modules after an environment was allocated by
// aAllocate, and after a second allocation under another variable value; else a code
// naming the first difference.
int runCase(const char *aNlsUse, SQLRETURN (*aAllocate)(SQLHENV *), const mtlModule *aWchar,
            const mtlModule *aClient)
{
    if (aNlsUse == nullptr) {
        unsetenv("ZEPHALON_NLS_USE");
    } else {
        setenv("ZEPHALON_NLS_USE", aNlsUse, 1);
    }
    if (gWcharModule.load() != nullptr || gClientModule.load() != nullptr) {
        return 2;
    }
    SQLHENV sEnv = nullptr;
    if (aAllocate(&sEnv) != SQL_SUCCESS) {
        return 3;
    }
    // A connection, and a later allocation under another value, leave the pointers as they are.
    SQLHDBC sDbc = nullptr;
    setenv("ZEPHALON_NLS_USE", "KSC5601", 1);
    SQLHENV sSecond = nullptr;
    if (SQLAllocHandle(SQL_HANDLE_DBC, sEnv, &sDbc) != SQL_SUCCESS ||
        aAllocate(&sSecond) != SQL_SUCCESS) {
        return 4;
    }
    int sResult = gWcharModule.load() != aWchar ? 5 : gClientModule.load() != aClient ? 6 : 0;
    if (SQLFreeHandle(SQL_HANDLE_DBC, sDbc) != SQL_SUCCESS || SQLFreeHandle(SQL_HANDLE_ENV, sSecond) != SQL_SUCCESS ||
        SQLFreeHandle(SQL_HANDLE_ENV, sEnv) != SQL_SUCCESS) {
        return 7;
    }
    return sResult;
}

SQLRETURN allocHandle(SQLHENV *aEnv) { return SQLAllocHandle(SQL_HANDLE_ENV, nullptr, aEnv); }
SQLRETURN allocHandleStd(SQLHENV *aEnv) { return SQLAllocHandleStd(SQL_HANDLE_ENV, nullptr, aEnv); }

TEST_F(CharSetSetup, UnsetVariableGivesUS7ASCII)
{
    EXPECT_EXIT(std::exit(runCase(nullptr, allocHandle, &mtclUTF16, &mtclAscii)), ::testing::ExitedWithCode(0), "");
}

TEST_F(CharSetSetup, AKnownNameIsTheClientModule)
{
    EXPECT_EXIT(std::exit(runCase("UTF8", allocHandle, &mtclUTF16, &mtclUTF8)), ::testing::ExitedWithCode(0), "");
}

TEST_F(CharSetSetup, AnUnknownNameGivesUS7ASCII)
{
    EXPECT_EXIT(std::exit(runCase("NO_SUCH_SET", allocHandle, &mtclUTF16, &mtclAscii)),
                ::testing::ExitedWithCode(0), "");
}

TEST_F(CharSetSetup, SQLAllocEnvRunsTheSetup)
{
    EXPECT_EXIT(std::exit(runCase("MS949", SQLAllocEnv, &mtclUTF16, &mtclMS949)), ::testing::ExitedWithCode(0), "");
}

TEST_F(CharSetSetup, SQLAllocHandleStdLeavesBothPointersNull)
{
    EXPECT_EXIT(std::exit(runCase("UTF8", allocHandleStd, nullptr, nullptr)), ::testing::ExitedWithCode(0), "");
}

// Two first allocations at once may both look the modules up; both store the same.
TEST_F(CharSetSetup, TwoFirstAllocationsAgree)
{
    auto sRace = [] {
        setenv("ZEPHALON_NLS_USE", "UTF8", 1);
        SQLHENV sEnv[2] = {};
        SQLRETURN sRc[2] = {SQL_ERROR, SQL_ERROR};
        std::thread sFirst([&] { sRc[0] = SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &sEnv[0]); });
        std::thread sSecond([&] { sRc[1] = SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &sEnv[1]); });
        sFirst.join();
        sSecond.join();
        bool sOk = sRc[0] == SQL_SUCCESS && sRc[1] == SQL_SUCCESS && gWcharModule.load() == &mtclUTF16 &&
                   gClientModule.load() == &mtclUTF8;
        for (SQLHENV sHandle : sEnv) {
            sOk = SQLFreeHandle(SQL_HANDLE_ENV, sHandle) == SQL_SUCCESS && sOk;
        }
        return sOk ? 0 : 1;
    };
    EXPECT_EXIT(std::exit(sRace()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
