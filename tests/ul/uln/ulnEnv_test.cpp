// Environment handle: each environment holds one driver start, reads the client
// properties, and keeps its connections in allocation order.
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnEnv.h"
#include "ul/uln/ulnStart.h"
#include "ul/uln/ulnDiag.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Callers must check for nullptr, which comes back when the create step fails. It reports failure
// this way because gtest's ASSERT macros work only in functions returning void. Each environment
// made here adds one to ulnGetInitCount, so each needs its own freeEnv.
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
    // The lock's address is read while the environment still exists, since the mutex is destroyed
    // only after ulnEnvDestroy and aEnv can't be read by then. A failed ASSERT leaves this helper
    // only; the calling test goes on.
    vqpThrMutex *sLock = aEnv->mObj.mLock;
    ASSERT_EQ(ulnEnvDestroy(aEnv), 0);
    (void)vqpThrMutexDestroy(sLock);
    (void)uluLockDestroy(sLock);
}

TEST(ulnEnv, TwoEnvironmentsStartAndStopTheDriverOnce)
{
    // Set before makeEnv because the client properties are read while the environment is made; the
    // 321 has to turn up in mIPCDASleepTime below.
    setenv("ZEPHALON_IPCDA_CLIENT_SLEEP_TIME", "321", 1);
    // The count is process-wide, so an environment left behind by an earlier test in the same run
    // would fail this check.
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

    // Version 3 is taken and 4 is refused with -1, and the refusal must leave the stored 3 as it
    // was.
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
    // A connection that was never added can't be removed: the call answers -1 and the adds that
    // follow still work.
    EXPECT_EQ(ulnEnvRemoveDbc(sEnv, sDbc1), -1);
    ASSERT_EQ(ulnEnvAddDbc(sEnv, sDbc1), 0);
    ASSERT_EQ(ulnEnvAddDbc(sEnv, sDbc2), 0);
    EXPECT_EQ(ulnEnvGetDbcCount(sEnv), 2u);
    EXPECT_EQ(sDbc1->mParentEnv, sEnv);
    // New connections join at the tail of a circular list: the head's mNext is the oldest, sDbc1,
    // and its mPrev the newest, sDbc2. Adding at the front would swap the two.
    EXPECT_EQ(sEnv->mChildDbcList.mNext, &sDbc1->mObj.mList);
    EXPECT_EQ(sEnv->mChildDbcList.mPrev, &sDbc2->mObj.mList);
    ASSERT_EQ(ulnEnvRemoveDbc(sEnv, sDbc1), 0);
    ASSERT_EQ(ulnEnvRemoveDbc(sEnv, sDbc2), 0);
    EXPECT_EQ(ulnEnvGetDbcCount(sEnv), 0u);
    // The list checks needed connections that were only created; each is initialized here before
    // it is destroyed. As in freeEnv, the lock pointer is saved first and the mutex goes last.
    for (ulnDbc *sDbc : {sDbc1, sDbc2}) {
        vqpThrMutex *sLock = sDbc->mObj.mLock;
        ASSERT_EQ(ulnDbcInitialize(sDbc), 0);
        ASSERT_EQ(ulnDbcDestroy(sDbc), 0);
        (void)vqpThrMutexDestroy(sLock);
        (void)uluLockDestroy(sLock);
    }
    freeEnv(sEnv);
}

// The first diagnostic of the environment's last call: SQLSTATE and message.
std::string firstDiag(ulnEnv *aEnv)
{
    // Asks for record number 1 and gives an empty string when there is none, which is how the
    // tests below express "no diagnostic". Otherwise the SQLSTATE and the text are joined by one
    // space, as in "HY024 Invalid attribute value."
    ulnDiagRec *sRecord = nullptr;
    if (ulnGetDiagRecFromObject(&aEnv->mObj, &sRecord, 1) != 0 || sRecord == nullptr) {
        return "";
    }
    char sText[256] = {};
    int16_t sLength = 0;
    (void)ulnDiagRecGetMessageText(sRecord, sText, sizeof(sText), &sLength);
    return std::string(sRecord->mSQLSTATE) + " " + sText;
}

// ODBC passes integer attributes in the pointer argument itself, so the number is cast to a
// pointer and never dereferenced.
void *asValue(intptr_t aValue)
{
    return reinterpret_cast<void *>(aValue);
}

TEST(ulnEnvAttr, SetAndGetByTable)
{
    ulnEnv *sEnv = makeEnv();
    ASSERT_NE(sEnv, nullptr);
    struct Case {
        int32_t     mAttribute;
        intptr_t    mValue;
        int16_t     mReturn;
        std::string mDiag;
    };
    // The rows run in order on one environment. The third sets the version back to 2, which the
    // reads after the loop rely on, and its empty diagnostic shows that the error of the row
    // before was cleared. A refused version reports the attribute's number, 200, not the value 4.
    // For OUTPUT_NTS, 0 is a known but unsupported value (HYC00), while 7 is no valid value at all
    // (HY024).
    const Case sCases[] = {
        {ULN_ENV_ATTR_ODBC_VERSION, 3, SQL_SUCCESS, ""},
        {ULN_ENV_ATTR_ODBC_VERSION, 4, SQL_ERROR, "HY092 Invalid attribute/option identifier : 200."},
        {ULN_ENV_ATTR_ODBC_VERSION, 2, SQL_SUCCESS, ""},
        {ULN_ENV_ATTR_OUTPUT_NTS, 1, SQL_SUCCESS, ""},
        {ULN_ENV_ATTR_OUTPUT_NTS, 0, SQL_ERROR, "HYC00 This optional feature is not implemented."},
        {ULN_ENV_ATTR_OUTPUT_NTS, 7, SQL_ERROR, "HY024 Invalid attribute value."},
        {ULN_ENV_ATTR_CONNECTION_POOLING, 1, SQL_ERROR, "HYC00 This optional feature is not implemented."},
        {ULN_ENV_ATTR_CP_MATCH, 0, SQL_ERROR, "HYC00 This optional feature is not implemented."},
        {12345, 0, SQL_ERROR, "HY092 Invalid attribute/option identifier : 12345."},
    };
    for (const Case &sCase : sCases) {
        std::string sLabel = std::to_string(sCase.mAttribute) + "=" + std::to_string(sCase.mValue);
        EXPECT_EQ(ulnSetEnvAttr(sEnv, sCase.mAttribute, asValue(sCase.mValue)), sCase.mReturn) << sLabel;
        EXPECT_EQ(firstDiag(sEnv), sCase.mDiag) << sLabel;
    }

    int32_t sValue = -1;
    // -7 is a marker no call would produce, so finding it again proves the length was left alone.
    int32_t sLength = -7;
    EXPECT_EQ(ulnGetEnvAttr(sEnv, ULN_ENV_ATTR_ODBC_VERSION, &sValue, 0, &sLength), SQL_SUCCESS);
    EXPECT_EQ(sValue, 2);
    EXPECT_EQ(sLength, -7);  // never written
    EXPECT_EQ(ulnGetEnvAttr(sEnv, ULN_ENV_ATTR_OUTPUT_NTS, &sValue, 0, &sLength), SQL_SUCCESS);
    EXPECT_EQ(sValue, 1);
    EXPECT_EQ(ulnGetEnvAttr(sEnv, ULN_ENV_ATTR_CP_MATCH, &sValue, 0, &sLength), SQL_ERROR);
    EXPECT_EQ(firstDiag(sEnv), "HYC00 This optional feature is not implemented.");
    // Both output pointers are optional.
    sValue = -1;
    EXPECT_EQ(ulnGetEnvAttr(sEnv, ULN_ENV_ATTR_ODBC_VERSION, &sValue, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(sValue, 2);
    EXPECT_EQ(firstDiag(sEnv), "");
    // With no place for the value the call still succeeds, while an unsupported attribute is still
    // an error even with both pointers null.
    EXPECT_EQ(ulnGetEnvAttr(sEnv, ULN_ENV_ATTR_ODBC_VERSION, nullptr, 0, &sLength), SQL_SUCCESS);
    EXPECT_EQ(sLength, -7);
    EXPECT_EQ(ulnGetEnvAttr(sEnv, ULN_ENV_ATTR_CP_MATCH, nullptr, 0, nullptr), SQL_ERROR);
    EXPECT_EQ(firstDiag(sEnv), "HYC00 This optional feature is not implemented.");

    // With a connection allocated (E2) the environment's attributes can be read, not set.
    ULN_OBJ_SET_STATE(sEnv, ULN_S_E2);
    EXPECT_EQ(ulnSetEnvAttr(sEnv, ULN_ENV_ATTR_ODBC_VERSION, asValue(3)), SQL_ERROR);
    EXPECT_EQ(firstDiag(sEnv), "HY011 Attribute cannot be set now.");
    EXPECT_EQ(ulnEnvGetOdbcVersion(sEnv), 2u);
    EXPECT_EQ(ulnGetEnvAttr(sEnv, ULN_ENV_ATTR_ODBC_VERSION, &sValue, 0, &sLength), SQL_SUCCESS);
    // Back to E1, because in E2 the version could not be set again and the last step below would
    // end in HY011.
    ULN_OBJ_SET_STATE(sEnv, ULN_S_E1);

    // Without a version only setting the version itself may run.
    sEnv->mOdbcVersion = 0;
    EXPECT_EQ(ulnGetEnvAttr(sEnv, ULN_ENV_ATTR_OUTPUT_NTS, &sValue, 0, &sLength), SQL_ERROR);
    EXPECT_EQ(firstDiag(sEnv), "HY010 Function sequence error.");
    EXPECT_EQ(ulnSetEnvAttr(sEnv, ULN_ENV_ATTR_OUTPUT_NTS, asValue(1)), SQL_ERROR);
    EXPECT_EQ(firstDiag(sEnv), "HY010 Function sequence error.");
    EXPECT_EQ(ulnSetEnvAttr(sEnv, ULN_ENV_ATTR_ODBC_VERSION, asValue(3)), SQL_SUCCESS);
    EXPECT_EQ(ulnEnvGetOdbcVersion(sEnv), 3u);
    freeEnv(sEnv);
}

}  // namespace
