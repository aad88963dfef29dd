// Files by descriptor, the environment, buffered streams and the clock.

#include "core/vqp/vqp.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/zeph_test_support.h"

namespace {

using zeph::test::readFile;

/* ---- files by descriptor ---- */

TEST(VqpFile, CreatesWithTheExactModeWhateverTheMask)
{
    zeph::test::TempDir sDir;
    // A mask of 077 strips every group and other bit, so a plain open with 0640 or 0664 would
    // leave 0600. The mask belongs to the whole process, which is why the old one is kept and put
    // back after the loop.
    mode_t sOldMask = umask(077);
    struct Case {
        const char *mName;
        int32_t mHow;
        uint32_t mMode;
    };
    // The last name is only a file name: that case also uses the truncating mode, on a path that
    // does not exist yet, so truncation has to create as well. 0604 gives others a right the group
    // lacks, so a mix-up of the two shows.
    const Case kCases[] = {
        {"new", VQP_FILE_CREATE_NEW, 0640},
        {"trunc", VQP_FILE_CREATE_TRUNCATE, 0664},
        {"open", VQP_FILE_CREATE_TRUNCATE, 0604},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.mName);
        std::string sPath = (sDir.path() / c.mName).string();
        vqpFile sFile = VQP_FILE_INITIALIZER;
        ASSERT_EQ(vqpFileOpen(&sFile, sPath.c_str(), c.mHow, c.mMode), VQP_RC_SUCCESS);
        ASSERT_EQ(vqpFileWrite(&sFile, "hello", 5), VQP_RC_SUCCESS);
        ASSERT_EQ(vqpFileClose(&sFile), VQP_RC_SUCCESS);
        // Closing puts -1 back in the handle, so a later call cannot reach a descriptor number the
        // system has since given to another file.
        EXPECT_EQ(sFile.mHandle, -1);
        struct stat sStat;
        ASSERT_EQ(stat(sPath.c_str(), &sStat), 0);
        EXPECT_EQ(sStat.st_mode & 0777, c.mMode);
    }
    umask(sOldMask);

    // Truncating an existing file empties it and keeps its own mode.
    std::string sExisting = (sDir.path() / "new").string();
    vqpFile sFile = VQP_FILE_INITIALIZER;
    // The file still holds "hello" with mode 0640 from the loop. Asking for 0600 here shows
    // whether the mode argument is wrongly applied to a file that already exists.
    ASSERT_EQ(vqpFileOpen(&sFile, sExisting.c_str(), VQP_FILE_CREATE_TRUNCATE, 0600), VQP_RC_SUCCESS);
    ASSERT_EQ(vqpFileClose(&sFile), VQP_RC_SUCCESS);
    EXPECT_EQ(readFile(sExisting), "");
    struct stat sStat;
    ASSERT_EQ(stat(sExisting.c_str(), &sStat), 0);
    EXPECT_EQ(sStat.st_mode & 0777, 0640u);

    // Exclusive creation of an existing file, and appending to a missing one, fail.
    EXPECT_EQ(vqpFileOpen(&sFile, sExisting.c_str(), VQP_FILE_CREATE_NEW, 0600), EEXIST);
    EXPECT_EQ(vqpFileOpen(&sFile, (sDir.path() / "missing").c_str(), VQP_FILE_APPEND, 0600), ENOENT);
    // The file exists, so the unknown open mode 9 is the only thing to refuse.
    EXPECT_EQ(vqpFileOpen(&sFile, sExisting.c_str(), 9, 0600), EINVAL);
    // Three failed opens in a row leave the handle at its closed value.
    EXPECT_EQ(sFile.mHandle, -1);
}

TEST(VqpFile, ReadsAppendsAndReportsTheEnd)
{
    zeph::test::TempDir sDir;
    std::string sPath = sDir.write("data", "abcdef");
    vqpFile sFile = VQP_FILE_INITIALIZER;
    // Append mode does not create, so the mode argument is 0 here and in the read below.
    ASSERT_EQ(vqpFileOpen(&sFile, sPath.c_str(), VQP_FILE_APPEND, 0), VQP_RC_SUCCESS);
    ASSERT_EQ(vqpFileWrite(&sFile, "gh", 2), VQP_RC_SUCCESS);
    ASSERT_EQ(vqpFileClose(&sFile), VQP_RC_SUCCESS);

    ASSERT_EQ(vqpFileOpen(&sFile, sPath.c_str(), VQP_FILE_READ, 0), VQP_RC_SUCCESS);
    char sBuffer[16];
    size_t sRead = 0;
    // The file now holds 8 bytes. The first read takes 5, the second asks for 16 and still
    // succeeds with the 3 that are left, and only a read that finds nothing reports the end, with
    // a count of 0.
    ASSERT_EQ(vqpFileRead(&sFile, sBuffer, 5, &sRead), VQP_RC_SUCCESS);
    EXPECT_EQ(std::string(sBuffer, sRead), "abcde");
    ASSERT_EQ(vqpFileRead(&sFile, sBuffer, sizeof(sBuffer), &sRead), VQP_RC_SUCCESS);
    EXPECT_EQ(std::string(sBuffer, sRead), "fgh");
    EXPECT_EQ(vqpFileRead(&sFile, sBuffer, sizeof(sBuffer), &sRead), VQP_RC_END_OF_FILE);
    EXPECT_EQ(sRead, 0u);
    vqpFileStatInfo sInfo{};
    ASSERT_EQ(vqpFileStat(&sFile, &sInfo), VQP_RC_SUCCESS);
    EXPECT_EQ(sInfo.mFileSize, 8u);
    EXPECT_EQ(sInfo.mType, static_cast<uint32_t>(VQP_FILE_TYPE_REGULAR));
    ASSERT_EQ(vqpFileClose(&sFile), VQP_RC_SUCCESS);
    // The handle is closed, so the write fails with EBADF instead of touching the file.
    EXPECT_EQ(vqpFileWrite(&sFile, "x", 1), EBADF);
}

TEST(VqpFile, RefusesPathsLongerThanTheLimit)
{
    // The same limit must hold at each way in: open by descriptor, status by path, copy and stream
    // open.
    std::string sLong(VQP_PATH_MAX + 10, 'a');
    vqpFile sFile = VQP_FILE_INITIALIZER;
    EXPECT_EQ(vqpFileOpen(&sFile, sLong.c_str(), VQP_FILE_READ, 0), ENAMETOOLONG);
    vqpFileStatInfo sInfo{};
    EXPECT_EQ(vqpFileStatAtPath(sLong.c_str(), &sInfo, VQP_TRUE), ENAMETOOLONG);
    EXPECT_EQ(vqpFileCopy(sLong.c_str(), "/tmp/x", VQP_FALSE), ENAMETOOLONG);
    vqpStd sStream{};
    EXPECT_EQ(vqpStdOpen(&sStream, sLong.c_str(), "r"), ENAMETOOLONG);
    // A null path is not treated alike everywhere: the status call answers EFAULT, while open
    // answers ENOENT.
    EXPECT_EQ(vqpFileStatAtPath(nullptr, &sInfo, VQP_TRUE), EFAULT);
    EXPECT_EQ(vqpFileOpen(&sFile, nullptr, VQP_FILE_READ, 0), ENOENT) << "a null path is the empty path";
}

/* ---- copy ---- */

TEST(VqpFile, CopiesBytesAndModeAndNeverOverwritesUnasked)
{
    zeph::test::TempDir sDir;
    std::string sBig;
    // 200000 bytes make three chunks of 65536 and a last one of 3392. The pattern repeats every 23
    // bytes, which does not divide the chunk size, so a chunk written twice or out of order
    // changes the text.
    for (int i = 0; i < 200000; i++) {
        sBig += static_cast<char>('a' + i % 23);
    }
    std::string sSource = sDir.write("source", sBig);
    ASSERT_EQ(chmod(sSource.c_str(), 0640), 0);
    std::string sTarget = (sDir.path() / "target").string();

    // 022 clears only the write bits of group and others. 0640 has neither, so the copy can still
    // be expected to match the source mode exactly.
    mode_t sOldMask = umask(022);  // the copy is created like any file: through the mask
    ASSERT_EQ(vqpFileCopy(sSource.c_str(), sTarget.c_str(), VQP_FALSE), VQP_RC_SUCCESS);
    umask(sOldMask);
    EXPECT_EQ(readFile(sTarget), sBig) << "more than one 64 KB chunk";
    struct stat sStat;
    ASSERT_EQ(stat(sTarget.c_str(), &sStat), 0);
    EXPECT_EQ(sStat.st_mode & 0777, 0640u);

    std::string sOther = sDir.write("other", "keep me");
    EXPECT_EQ(vqpFileCopy(sSource.c_str(), sOther.c_str(), VQP_FALSE), EEXIST);
    EXPECT_EQ(readFile(sOther), "keep me");

    std::string sShort = sDir.write("short", "new");
    // Without truncation the 3 new bytes would only cover the start of "keep me" and leave "newp
    // me".
    ASSERT_EQ(vqpFileCopy(sShort.c_str(), sOther.c_str(), VQP_TRUE), VQP_RC_SUCCESS);
    EXPECT_EQ(readFile(sOther), "new") << "the longer old text is truncated";

    // A file copied onto itself (directly or through a link) keeps its bytes.
    EXPECT_EQ(vqpFileCopy(sSource.c_str(), sSource.c_str(), VQP_TRUE), EINVAL);
    std::string sLink = (sDir.path() / "link").string();
    ASSERT_EQ(symlink(sSource.c_str(), sLink.c_str()), 0);
    // The two names differ but lead to one file, so comparing path strings would not be enough.
    // Truncating the target first would empty the source before it was read.
    EXPECT_EQ(vqpFileCopy(sSource.c_str(), sLink.c_str(), VQP_TRUE), EINVAL);
    EXPECT_EQ(readFile(sSource), sBig);

    EXPECT_EQ(vqpFileCopy((sDir.path() / "missing").c_str(), sTarget.c_str(), VQP_TRUE), ENOENT);
}

/* ---- locks ---- */

TEST(VqpFile, LockIsSeenByAnotherProcess)
{
    zeph::test::TempDir sDir;
    std::string sPath = sDir.write("lock", "x");
    vqpFile sFile = VQP_FILE_INITIALIZER;
    ASSERT_EQ(vqpFileOpen(&sFile, sPath.c_str(), VQP_FILE_CREATE_TRUNCATE, 0600), VQP_RC_SUCCESS);
    ASSERT_EQ(vqpFileLock(&sFile), VQP_RC_SUCCESS);

    // Two pipes put the processes in step: the child reports each result through sToParent and
    // waits for permission to go on through sToChild.
    int sToChild[2];
    int sToParent[2];
    ASSERT_EQ(pipe(sToChild), 0);
    ASSERT_EQ(pipe(sToParent), 0);
    pid_t sPid = fork();
    ASSERT_GE(sPid, 0);
    if (sPid == 0) {
        // The child: try while the parent holds it, then wait for it.
        vqpFile sChildFile = VQP_FILE_INITIALIZER;
        // The child opens the path again instead of using the inherited sFile, so the lock is
        // contested between two separate opens.
        if (vqpFileOpen(&sChildFile, sPath.c_str(), VQP_FILE_APPEND, 0) != VQP_RC_SUCCESS) {
            // _exit leaves without running exit handlers or flushing stdio buffers copied from the
            // parent, and keeps the child from returning into the test runner. Each step has its
            // own exit code, which the parent compares with 0.
            _exit(10);
        }
        // Anything but EBUSY becomes 'x', so a lock wrongly granted and an unrelated error both
        // fail the parent's check.
        char sResult = vqpFileTryLock(&sChildFile) == EBUSY ? 'b' : 'x';
        if (write(sToParent[1], &sResult, 1) != 1) {
            _exit(11);
        }
        char sGo;
        // This read holds the child back until the parent has seen the first reply, so the unlock
        // cannot come before the try-lock.
        if (read(sToChild[0], &sGo, 1) != 1) {
            _exit(12);
        }
        if (vqpFileLock(&sChildFile) != VQP_RC_SUCCESS) {  // waits for the parent's unlock
            _exit(13);
        }
        sResult = 'l';
        if (write(sToParent[1], &sResult, 1) != 1) {
            _exit(14);
        }
        vqpFileUnlock(&sChildFile);
        _exit(0);
    }
    char sReply = 0;
    ASSERT_EQ(read(sToParent[0], &sReply, 1), 1);
    EXPECT_EQ(sReply, 'b') << "try-lock under contention gives EBUSY";
    ASSERT_EQ(write(sToChild[1], "g", 1), 1);
    // The pause only makes real waiting likely. If the child is late, it finds the lock free and
    // still answers 'l', so the result does not depend on the timing.
    usleep(100000);  // the child is now waiting in the lock
    ASSERT_EQ(vqpFileUnlock(&sFile), VQP_RC_SUCCESS);
    ASSERT_EQ(read(sToParent[0], &sReply, 1), 1);
    EXPECT_EQ(sReply, 'l') << "the waiting lock is granted after the unlock";
    int sStatus = 0;
    // Once the child has ended, nothing else holds the lock, so the try-lock below must succeed at
    // once.
    waitpid(sPid, &sStatus, 0);
    EXPECT_TRUE(WIFEXITED(sStatus));
    EXPECT_EQ(WEXITSTATUS(sStatus), 0);
    EXPECT_EQ(vqpFileTryLock(&sFile), VQP_RC_SUCCESS);
    vqpFileClose(&sFile);
    for (int sFd : {sToChild[0], sToChild[1], sToParent[0], sToParent[1]}) {
        close(sFd);
    }
}

/* ---- status ---- */

TEST(VqpFile, DescribesPathsLinksAndDevices)
{
    zeph::test::TempDir sDir;
    std::string sPath = sDir.write("plain", "12345");
    ASSERT_EQ(chmod(sPath.c_str(), 0751), 0);
    std::string sLink = (sDir.path() / "link").string();
    ASSERT_EQ(symlink(sPath.c_str(), sLink.c_str()), 0);

    vqpFileStatInfo sInfo{};
    // The last argument decides whether a link is followed: without it the link itself is
    // described, with it the file it points to.
    ASSERT_EQ(vqpFileStatAtPath(sLink.c_str(), &sInfo, VQP_FALSE), VQP_RC_SUCCESS);
    EXPECT_EQ(sInfo.mType, static_cast<uint32_t>(VQP_FILE_TYPE_LINK));
    ASSERT_EQ(vqpFileStatAtPath(sLink.c_str(), &sInfo, VQP_TRUE), VQP_RC_SUCCESS);
    EXPECT_EQ(sInfo.mType, static_cast<uint32_t>(VQP_FILE_TYPE_REGULAR));
    EXPECT_EQ(sInfo.mPermission, 0751u);
    EXPECT_EQ(sInfo.mFileSize, 5u);
    // The time is in microseconds, so the remainder by 1000000 is the part below one second, and
    // dividing by 1e6 gives seconds to compare with the clock.
    EXPECT_EQ(sInfo.mModifyTime % 1000000, 0) << "whole seconds only";
    EXPECT_NEAR(static_cast<double>(sInfo.mModifyTime) / 1e6, static_cast<double>(time(nullptr)), 60.0);

    struct Kind {
        const char *mPath;
        uint32_t mType;
    };
    const Kind kKinds[] = {
        {"/", VQP_FILE_TYPE_DIRECTORY},
        {"/dev/null", VQP_FILE_TYPE_CHAR},
    };
    for (const Kind &k : kKinds) {
        SCOPED_TRACE(k.mPath);
        ASSERT_EQ(vqpFileStatAtPath(k.mPath, &sInfo, VQP_TRUE), VQP_RC_SUCCESS);
        EXPECT_EQ(sInfo.mType, k.mType);
    }
    EXPECT_EQ(vqpFileStatAtPath((sDir.path() / "none").c_str(), &sInfo, VQP_TRUE), ENOENT);
}

/* ---- clock ---- */

TEST(VqpFile, ReadsTheClockAndBreaksItDownLocally)
{
    vqpTimeValue sNow{};
    ASSERT_EQ(vqpTimeNow(&sNow), VQP_RC_SUCCESS);
    EXPECT_NEAR(static_cast<double>(sNow.mSec), static_cast<double>(time(nullptr)), 2.0);
    EXPECT_GE(sNow.mUsec, 0);
    EXPECT_LT(sNow.mUsec, 1000000);

    vqpTimeParts sParts{};
    ASSERT_EQ(vqpTimeLocal(sNow.mSec, &sParts), VQP_RC_SUCCESS);
    time_t sTime = static_cast<time_t>(sNow.mSec);
    struct tm sExpected;
    // The same second goes through localtime_r, so both sides use the same time zone. struct tm
    // counts years from 1900 and months from 0, while the parts hold calendar numbers: tm_year 124
    // and tm_mon 0 mean 2024 and 1.
    ASSERT_NE(localtime_r(&sTime, &sExpected), nullptr);
    EXPECT_EQ(sParts.mYear, sExpected.tm_year + 1900);
    EXPECT_EQ(sParts.mMonth, sExpected.tm_mon + 1);
    EXPECT_EQ(sParts.mDay, sExpected.tm_mday);
    EXPECT_EQ(sParts.mHour, sExpected.tm_hour);
    EXPECT_EQ(sParts.mMinute, sExpected.tm_min);
    EXPECT_EQ(sParts.mSecond, sExpected.tm_sec);
}

/* ---- environment ---- */

TEST(VqpEnv, GetsSetsAndListsUnderConcurrentUse)
{
    // A marker value: a failed lookup must leave the caller's pointer as it was.
    char *sValue = const_cast<char *>("untouched");
    EXPECT_EQ(vqpEnvGet("VQP_TEST_SURELY_UNSET", &sValue), ENOENT);
    EXPECT_STREQ(sValue, "untouched");
    EXPECT_EQ(vqpEnvGet(nullptr, &sValue), EFAULT);

    ASSERT_EQ(vqpEnvSet("VQP_TEST_VAR", "one", 0), VQP_RC_SUCCESS);
    // Keeping the old value still counts as success, so the return code does not tell a caller
    // whether the variable changed.
    ASSERT_EQ(vqpEnvSet("VQP_TEST_VAR", "two", 0), VQP_RC_SUCCESS);
    ASSERT_EQ(vqpEnvGet("VQP_TEST_VAR", &sValue), VQP_RC_SUCCESS);
    EXPECT_STREQ(sValue, "one") << "no overwrite without the flag";
    ASSERT_EQ(vqpEnvSet("VQP_TEST_VAR", "three", 1), VQP_RC_SUCCESS);
    ASSERT_EQ(vqpEnvGet("VQP_TEST_VAR", &sValue), VQP_RC_SUCCESS);
    EXPECT_STREQ(sValue, "three");
    // The equals sign separates name from value in an entry, so a name cannot contain one.
    EXPECT_EQ(vqpEnvSet("BAD=NAME", "x", 1), EINVAL);

    int32_t sTotal = 0;
    // The first call has no room and serves to learn the total, so VQP_RC_TRUNCATED is expected.
    // The second passes an array of exactly that size.
    EXPECT_EQ(vqpEnvList(nullptr, 0, &sTotal), VQP_RC_TRUNCATED);
    ASSERT_GT(sTotal, 0);
    std::vector<char *> sEntries(static_cast<size_t>(sTotal));
    ASSERT_EQ(vqpEnvList(sEntries.data(), sTotal, &sTotal), VQP_RC_SUCCESS);
    bool sFound = false;
    for (char *sEntry : sEntries) {
        sFound = sFound || std::strcmp(sEntry, "VQP_TEST_VAR=three") == 0;
    }
    EXPECT_TRUE(sFound);

    // Readers and writers from several threads: every read sees a whole value.
    std::vector<std::thread> sThreads;
    std::atomic<int> sBad{0};
    for (int t = 0; t < 4; t++) {
        // Each thread writes a variable of its own, and all of them read one that no thread
        // changes, so any answer but "three" is interference. The index is captured by value
        // because the loop moves on; the counter by reference, since the threads are joined before
        // it goes away.
        sThreads.emplace_back([t, &sBad] {
            std::string sName = "VQP_TEST_THREAD_" + std::to_string(t);
            for (int i = 0; i < 300; i++) {
                std::string sText = std::to_string(i);
                if (vqpEnvSet(sName.c_str(), sText.c_str(), 1) != VQP_RC_SUCCESS) {
                    sBad++;
                }
                char *sRead = nullptr;
                if (vqpEnvGet("VQP_TEST_VAR", &sRead) != VQP_RC_SUCCESS || std::strcmp(sRead, "three") != 0) {
                    sBad++;
                }
            }
        });
    }
    for (std::thread &sThread : sThreads) {
        sThread.join();
    }
    EXPECT_EQ(sBad.load(), 0);
}

/* ---- streams ---- */

TEST(VqpStd, ReadsLinesBytesAndItemsToTheEnd)
{
    zeph::test::TempDir sDir;
    std::string sPath = sDir.write("lines", "ab\ncd");
    vqpStd sFile{};
    ASSERT_EQ(vqpStdOpen(&sFile, sPath.c_str(), "r"), VQP_RC_SUCCESS);
    char sLine[16];
    std::memset(sLine, 0, sizeof(sLine));
    ASSERT_EQ(vqpStdGetCString(&sFile, sLine, sizeof(sLine)), VQP_RC_SUCCESS);
    EXPECT_STREQ(sLine, "ab\n");
    ASSERT_EQ(vqpStdGetCString(&sFile, sLine, sizeof(sLine)), VQP_RC_SUCCESS);
    EXPECT_STREQ(sLine, "cd");
    std::strcpy(sLine, "kept");
    vqp_bool_t sEOF = VQP_FALSE;
    // The end of the stream is reported as success here, so a loop over lines must ask vqpStdIsEOF
    // or it never stops.
    EXPECT_EQ(vqpStdGetCString(&sFile, sLine, sizeof(sLine)), VQP_RC_SUCCESS);
    EXPECT_STREQ(sLine, "kept") << "the buffer is left alone at the end";
    ASSERT_EQ(vqpStdIsEOF(&sFile, &sEOF), VQP_RC_SUCCESS);
    EXPECT_EQ(sEOF, VQP_TRUE);
    uint8_t sByte = 0;
    errno = EINVAL;  // an old errno is not the reason of the end
    EXPECT_EQ(vqpStdGetByte(&sFile, &sByte), VQP_RC_END_OF_FILE);

    // Seeking also clears the end-of-file state, so reading can start again at offset 1.
    ASSERT_EQ(vqpStdSeek(&sFile, 1, SEEK_SET, nullptr), VQP_RC_SUCCESS);
    char sChr = 0;
    ASSERT_EQ(vqpStdGetChar(&sFile, &sChr), VQP_RC_SUCCESS);
    EXPECT_EQ(sChr, 'b');
    // Reading 'b' moved the position to 2, pushing a byte back makes it 1, and reading that byte
    // makes it 2 again. The file itself is not changed.
    ASSERT_EQ(vqpStdUngetByte(&sFile, 'Z'), VQP_RC_SUCCESS);
    ASSERT_EQ(vqpStdGetByte(&sFile, &sByte), VQP_RC_SUCCESS);
    EXPECT_EQ(sByte, 'Z');
    int64_t sPosition = -1;
    ASSERT_EQ(vqpStdTell(&sFile, &sPosition), VQP_RC_SUCCESS);
    EXPECT_EQ(sPosition, 2);

    char sItems[10];
    size_t sRead = 0;
    // Only "\ncd" is left, 3 of the 10 items asked for. Unlike vqpFileRead, a short read reports
    // the end at once, so the count must be used even with this code.
    EXPECT_EQ(vqpStdRead(&sFile, sItems, 1, 10, &sRead), VQP_RC_END_OF_FILE);
    EXPECT_EQ(sRead, 3u);
    EXPECT_EQ(vqpStdIsTTY(&sFile), VQP_FALSE);
    ASSERT_EQ(vqpStdClose(&sFile), VQP_RC_SUCCESS);
    EXPECT_EQ(vqpStdClose(&sFile), EBADF);

    EXPECT_EQ(vqpStdOpen(&sFile, (sDir.path() / "none").c_str(), "r"), ENOENT);
}

TEST(VqpStd, WritesTextAndReportsWriteFailures)
{
    zeph::test::TempDir sDir;
    std::string sPath = (sDir.path() / "out").string();
    vqpStd sFile{};
    ASSERT_EQ(vqpStdOpen(&sFile, sPath.c_str(), "w"), VQP_RC_SUCCESS);
    size_t sCount = 0;
    // The length limits what is written: 5 of the 11 characters.
    ASSERT_EQ(vqpStdPutCString(&sFile, "hello world", 5, &sCount), VQP_RC_SUCCESS);
    EXPECT_EQ(sCount, 5u);
    ASSERT_EQ(vqpStdPutChar(&sFile, '!'), VQP_RC_SUCCESS);
    ASSERT_EQ(vqpStdWrite(&sFile, "xyz", 1, 3, nullptr), VQP_RC_SUCCESS);
    ASSERT_EQ(vqpStdFlush(&sFile), VQP_RC_SUCCESS);
    // Read back before the close, so it is the flush that must have brought the text to the file.
    EXPECT_EQ(readFile(sPath), "hello!xyz");
    ASSERT_EQ(vqpStdClose(&sFile), VQP_RC_SUCCESS);

    vqpStd sFull{};
    ASSERT_EQ(vqpStdOpen(&sFull, "/dev/full", "w"), VQP_RC_SUCCESS);
    // Each write to /dev/full fails for lack of space. Without a buffer the failure appears in the
    // write itself and not in a later flush, and setvbuf has to come before any other use of the
    // stream.
    std::setvbuf(sFull.mFile, nullptr, _IONBF, 0);
    size_t sWritten = 99;
    // The failure comes back as a plain 1, not as an errno.
    EXPECT_EQ(vqpStdWrite(&sFull, "abc", 1, 3, &sWritten), 1);
    EXPECT_EQ(sWritten, 0u);
    EXPECT_NE(vqpStdGetError(&sFull), 0);
    vqpStdClearError(&sFull);
    EXPECT_EQ(vqpStdGetError(&sFull), 0);
    EXPECT_NE(vqpStdPutCString(&sFull, "abc", 3, &sCount), VQP_RC_SUCCESS);
    vqpStdClose(&sFull);

    EXPECT_EQ(vqpStdGetStdout()->mFile, stdout);
    EXPECT_EQ(vqpStdGetStderr()->mFile, stderr);
    EXPECT_EQ(vqpStdGetStdin()->mFile, stdin);
}

TEST(VqpStd, ReadsWholeLinesIntoGrowingStrings)
{
    zeph::test::TempDir sDir;
    std::string sForty(39, 'x');
    std::string sPath = sDir.write("lines", sForty + "\nshort\nlast without newline");
    vqpStd sFile{};
    ASSERT_EQ(vqpStdOpen(&sFile, sPath.c_str(), "r"), VQP_RC_SUCCESS);

    // 39 letters, the newline and the terminator need 41 bytes, so sizes 16 and 32 are too small
    // and 48 is the first that fits.
    vqp_str_t sStr = VQP_STR_INIT_HEAP(16, 16);
    ASSERT_EQ(vqpStdGetString(&sFile, &sStr), VQP_RC_SUCCESS);
    EXPECT_EQ(std::string(sStr.mString), sForty + "\n");
    EXPECT_EQ(sStr.mLength, 40);
    EXPECT_EQ(sStr.mSize, 48) << "grown by steps of 16: 16, 32, 48";
    ASSERT_EQ(vqpStdGetString(&sFile, &sStr), VQP_RC_SUCCESS);
    EXPECT_STREQ(sStr.mString, "short\n");
    EXPECT_EQ(sStr.mLength, 6);
    ASSERT_EQ(vqpStdGetString(&sFile, &sStr), VQP_RC_SUCCESS);
    EXPECT_STREQ(sStr.mString, "last without newline") << "a last line is not lost";
    // Here the end has its own code and empties the string, unlike vqpStdGetCString, which keeps
    // the buffer and returns success.
    EXPECT_EQ(vqpStdGetString(&sFile, &sStr), VQP_RC_END_OF_FILE);
    EXPECT_EQ(sStr.mLength, 0);
    vqpMemFree(sStr.mString);

    // A fixed buffer keeps what fits; a string with no buffer and no way to get one fails.
    ASSERT_EQ(vqpStdSeek(&sFile, 0, SEEK_SET, nullptr), VQP_RC_SUCCESS);
    char sFixed[8];
    vqp_str_t sFixedStr = VQP_STR_INIT_FIXED(sFixed);
    // Eight bytes hold seven characters and the terminator, so the 40-character line is cut.
    EXPECT_EQ(vqpStdGetString(&sFile, &sFixedStr), VQP_RC_TRUNCATED);
    EXPECT_STREQ(sFixed, "xxxxxxx");
    // With both sizes 0 there is nothing to start from or grow by, so the call fails although the
    // file still has lines.
    vqp_str_t sNone = VQP_STR_INIT_HEAP(0, 0);
    EXPECT_EQ(vqpStdGetString(&sFile, &sNone), ENOMEM);
    vqpStdClose(&sFile);
}

}  // namespace
