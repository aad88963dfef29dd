// Environment handle: each environment holds one driver start, reads the client
// properties, and keeps its connections in allocation order.
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnEnv.h"
#include "ul/uln/ulnStart.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

ulnEnv *makeEnv()
{
    ulnEnv *sEnv = nullptr;
    if (ulnEnvCreate(&sEnv) != 0) {
        return nullptr;
    }
    (void)ulnEnvInitialize(sEnv);
    return sEnv;
}

// The mutex is released by the handle freeing before the environment goes.
void freeEnv(ulnEnv *aEnv)
{
    vqpThrMutex *sLock = aEnv->mObj.mLock;
    ASSERT_EQ(ulnEnvDestroy(aEnv), 0);
    (void)vqpThrMutexDestroy(sLock);
    (void)uluLockDestroy(sLock);
}

TEST(ulnEnv, TwoEnvironmentsStartAndStopTheDriverOnce)
{
    setenv("ZEPHALON_IPCDA_CLIENT_SLEEP_TIME", "321", 1);
    ASSERT_EQ(ulnGetInitCount(), 0);
    ulnEnv *sFirst = makeEnv();
    ulnEnv *sSecond = makeEnv();
    ASSERT_NE(sFirst, nullptr);
    ASSERT_NE(sSecond, nullptr);
    EXPECT_EQ(ulnGetInitCount(), 2);
    EXPECT_EQ(ULN_OBJ_GET_TYPE(sFirst), (uint32_t)ULN_OBJ_TYPE_ENV);
    EXPECT_EQ(ULN_OBJ_GET_STATE(sFirst), ULN_S_E1);
    EXPECT_EQ(ulnEnvGetOdbcVersion(sFirst), 2u);
    int32_t sNts = 0;
    EXPECT_EQ(ulnEnvGetOutputNts(sFirst, &sNts), 0);
    EXPECT_EQ(sNts, 1);
    EXPECT_EQ(ulnEnvGetUlnVersion(sFirst), 0u);
    EXPECT_EQ(sFirst->mProperties.mIPCDASleepTime, 321u);
    unsetenv("ZEPHALON_IPCDA_CLIENT_SLEEP_TIME");

    EXPECT_EQ(ulnEnvSetOdbcVersion(sFirst, 3), 0);
    EXPECT_EQ(ulnEnvSetOdbcVersion(sFirst, 4), -1);
    EXPECT_EQ(ulnEnvGetOdbcVersion(sFirst), 3u);

    freeEnv(sSecond);
    EXPECT_EQ(ulnGetInitCount(), 1);
    freeEnv(sFirst);
    EXPECT_EQ(ulnGetInitCount(), 0);
}

TEST(ulnEnv, ConnectionsJoinInOrderAndLeave)
{
    ulnEnv *sEnv = makeEnv();
    ASSERT_NE(sEnv, nullptr);
    ulnDbc *sDbc1 = nullptr;
    ulnDbc *sDbc2 = nullptr;
    ASSERT_EQ(ulnDbcCreate(&sDbc1), 0);
    ASSERT_EQ(ulnDbcCreate(&sDbc2), 0);
    EXPECT_EQ(ulnEnvRemoveDbc(sEnv, sDbc1), -1);
    ASSERT_EQ(ulnEnvAddDbc(sEnv, sDbc1), 0);
    ASSERT_EQ(ulnEnvAddDbc(sEnv, sDbc2), 0);
    EXPECT_EQ(ulnEnvGetDbcCount(sEnv), 2u);
    EXPECT_EQ(sDbc1->mParentEnv, sEnv);
    EXPECT_EQ(sEnv->mChildDbcList.mNext, &sDbc1->mObj.mList);
    EXPECT_EQ(sEnv->mChildDbcList.mPrev, &sDbc2->mObj.mList);
    ASSERT_EQ(ulnEnvRemoveDbc(sEnv, sDbc1), 0);
    ASSERT_EQ(ulnEnvRemoveDbc(sEnv, sDbc2), 0);
    EXPECT_EQ(ulnEnvGetDbcCount(sEnv), 0u);
    for (ulnDbc *sDbc : {sDbc1, sDbc2}) {
        vqpThrMutex *sLock = sDbc->mObj.mLock;
        ASSERT_EQ(ulnDbcInitialize(sDbc), 0);
        ASSERT_EQ(ulnDbcDestroy(sDbc), 0);
        (void)vqpThrMutexDestroy(sLock);
        (void)uluLockDestroy(sLock);
    }
    freeEnv(sEnv);
}

}  // namespace
