// The run's check of leftovers (zephsrv_leftovers) against a ledger of its own, beside
// objects of every kind under the tests' keys and queue names: another program's
// segment, semaphore set and message queue leave it passing; the same kinds noted in the
// ledger and not removed fail it, each named; removed, it passes again, and so it does
// when another program has since made an object under a noted key or name.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <mqueue.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/zeph_ipc_ledger.h"
#include "support/zeph_test_support.h"

namespace {

using namespace zeph::test;

// One object of each kind, under keys of this process that no other test uses, and a
// queue name beyond the channels any test server here offers.
struct Trio {
    int32_t     mSegmentKey;
    int32_t     mSetKey;
    std::string mQueueName;
    int         mSegment = -1;
    int         mSet     = -1;
    mqd_t       mQueue   = (mqd_t)-1;

    void make()
    {
        mSegment = shmget(mSegmentKey, 4096, IPC_CREAT | IPC_EXCL | 0600);
        mSet     = semget(mSetKey, 1, IPC_CREAT | IPC_EXCL | 0600);
        mQueue   = mq_open(mQueueName.c_str(), O_CREAT | O_EXCL | O_RDONLY, 0600, nullptr);
        ASSERT_GE(mSegment, 0);
        ASSERT_GE(mSet, 0);
        ASSERT_NE(mQueue, (mqd_t)-1);
        // Whatever this test makes, the run's own check watches too.
        note(ipcLedgerDir());
    }
    void note(const std::string &aLedger) const
    {
        ipcLedgerNoteSegment(mSegmentKey, mSegment, aLedger);
        ipcLedgerNoteSet(mSetKey, mSet, aLedger);
        ipcLedgerNoteQueue(mQueueName, mQueue, aLedger);
    }
    void remove()
    {
        if (mSegment >= 0) {
            (void)shmctl(mSegment, IPC_RMID, nullptr);
            mSegment = -1;
        }
        if (mSet >= 0) {
            (void)semctl(mSet, 0, IPC_RMID);
            mSet = -1;
        }
        if (mQueue != (mqd_t)-1) {
            (void)mq_close(mQueue);
            (void)mq_unlink(mQueueName.c_str());
            mQueue = (mqd_t)-1;
        }
    }
    ~Trio() { remove(); }
};

ProgramResult check(const std::vector<std::string> &aArgs)
{
    std::vector<std::string> sArgv = {std::string(ZEPH_BINARY_DIR) + "/tests/support/zephsrv/zephsrv_leftovers"};
    sArgv.insert(sArgv.end(), aArgs.begin(), aArgs.end());
    return runProgram(sArgv);
}

TEST(Leftovers, OnlyWhatTheLedgerNotesAndIsStillThereFailsTheCheck)
{
    const uint32_t sPid = (uint32_t)getpid();
    TempDir        sDir;
    const std::string sLedger = (sDir.path() / "ledger").string();
    ASSERT_EQ(check({"--clear", sLedger}).mExitCode, 0);

    Trio sForeign{(int32_t)(0x5A000000u | (sPid & 0xFFFF) << 8 | 0xF0u),
                  (int32_t)(0x5C000000u | (sPid & 0xFFF) << 12 | 0xD10u), "/temp.64"};
    sForeign.make();
    ProgramResult sResult = check({sLedger});
    EXPECT_EQ(sResult.mExitCode, 0) << sResult.mOut;
    EXPECT_EQ(sResult.mOut, "0 IPC objects left behind by the tests\n");

    Trio sOwn{(int32_t)(0x5E000000u | (sPid & 0xFFFF) << 4 | 0xEu),
              (int32_t)(0x5C000000u | (sPid & 0xFFF) << 12 | 0xD11u), "/temp.63"};
    sOwn.make();
    sOwn.note(sLedger);
    sResult = check({sLedger});
    EXPECT_EQ(sResult.mExitCode, 1);
    for (const std::string &sName : {ipcKeyText(sOwn.mSegmentKey), ipcKeyText(sOwn.mSetKey), sOwn.mQueueName}) {
        EXPECT_NE(sResult.mOut.find(sName), std::string::npos) << sName << " in " << sResult.mOut;
    }
    EXPECT_NE(sResult.mOut.find("3 IPC objects left behind by the tests\n"), std::string::npos) << sResult.mOut;

    // Removed, and the keys and the name taken again by objects the ledger never noted.
    sOwn.remove();
    EXPECT_EQ(check({sLedger}).mExitCode, 0);
    sOwn.make();
    sResult = check({sLedger});
    EXPECT_EQ(sResult.mExitCode, 0) << sResult.mOut;

    // A new run's ledger starts empty.
    sOwn.note(sLedger);
    ASSERT_EQ(check({"--clear", sLedger}).mExitCode, 0);
    EXPECT_EQ(check({sLedger}).mExitCode, 0);
    EXPECT_EQ(check({}).mExitCode, 2);
}

}  // namespace
