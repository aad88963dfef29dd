// The driver's start and stop: counted starts, the reply callbacks in the DB module's
// table, trace settings read once, and a failed first start that stays failed.
#include "ul/uln/ulnCallback.h"
#include "ul/uln/ulnStart.h"
#include "ul/uln/ulnTraceLog.h"
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnEnv.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <set>

namespace {

int32_t failStart(void)
{
    return -1;
}

TEST(ulnStart, StartsOnceRegistersEveryCallbackAndStopsOnce)
{
    setenv("ZEPHALON_CLI_TRCLOG_LEVEL", "mid", 1);
    ASSERT_EQ(ulnGetInitCount(), 0);
    ASSERT_EQ(ulnInitialize(), 0);
    EXPECT_EQ(ulnGetInitCount(), 1);
    EXPECT_EQ(gTraceLogFile.mLevel, ULN_TRACE_LOG_LEVEL_MID);
    ASSERT_NE(gNlsModuleForUT, nullptr);

    // A second start only counts: the trace settings are not read again.
    setenv("ZEPHALON_CLI_TRCLOG_LEVEL", "high", 1);
    ASSERT_EQ(ulnInitialize(), 0);
    EXPECT_EQ(ulnGetInitCount(), 2);
    EXPECT_EQ(gTraceLogFile.mLevel, ULN_TRACE_LOG_LEVEL_MID);
    unsetenv("ZEPHALON_CLI_TRCLOG_LEVEL");

    std::set<uint8_t> sRegistered;
    for (const ulnCallbackRow &sRow : gUlnCallbackTable) {
        // Every reply goes through the check that it answers a request sent.
        EXPECT_EQ(gCmpCallbackFunctionDBClient[sRow.mOpID], ulnCallbackAwaited) << gCmpOpDBMapClient[sRow.mOpID];
        EXPECT_EQ(ulnCallbackRowOf(sRow.mOpID), &sRow);
        EXPECT_TRUE(sRegistered.insert(sRow.mOpID).second) << "registered twice: " << (int)sRow.mOpID;
    }
    for (int sOp = 0; sOp < CMP_OP_DB_MAX; sOp++) {
        if (sRegistered.count(static_cast<uint8_t>(sOp)) == 0) {
            EXPECT_EQ(gCmpCallbackFunctionDBClient[sOp], cmpCallbackNULL) << gCmpOpDBMapClient[sOp];
        }
    }
    // The order of registration is the table's: its first and last rows.
    EXPECT_EQ(gUlnCallbackTable[0].mOpID, CMP_OP_DB_Message);
    EXPECT_EQ(gUlnCallbackTable[1].mOpID, CMP_OP_DB_ErrorResult);
    EXPECT_EQ(gUlnCallbackTable[ULN_CALLBACK_COUNT - 1].mOpID, CMP_OP_DB_ShardStmtPartialRollbackResult);

    EXPECT_EQ(ulnFinalize(), 0);
    EXPECT_EQ(ulnGetInitCount(), 1);
    EXPECT_EQ(ulnFinalize(), 0);
    EXPECT_EQ(ulnGetInitCount(), 0);

    // A later first start reads the settings again.
    setenv("ZEPHALON_CLI_TRCLOG_LEVEL", "low", 1);
    ASSERT_EQ(ulnInitialize(), 0);
    EXPECT_EQ(gTraceLogFile.mLevel, ULN_TRACE_LOG_LEVEL_LOW);
    EXPECT_EQ(ulnFinalize(), 0);
    unsetenv("ZEPHALON_CLI_TRCLOG_LEVEL");
}

// The failed start leaves the process's driver failed for good, so it runs in a child.
TEST(ulnStart, FailedFirstStartFailsEveryLaterStart)
{
    pid_t sPid = fork();
    ASSERT_GE(sPid, 0);
    if (sPid == 0) {
        ulnInitializeSetFault(failStart);
        int sBad = 0;
        sBad |= ulnInitialize() != -1 ? 1 : 0;
        ulnInitializeSetFault(nullptr);
        sBad |= ulnInitialize() != -1 ? 2 : 0;
        sBad |= ulnGetInitCount() != -1 ? 4 : 0;
        sBad |= ulnFinalize() != -1 ? 8 : 0;
        _exit(sBad);
    }
    int sStatus = 0;
    ASSERT_EQ(waitpid(sPid, &sStatus, 0), sPid);
    ASSERT_TRUE(WIFEXITED(sStatus));
    EXPECT_EQ(WEXITSTATUS(sStatus), 0);
}

}  // namespace
