// Handles for the driver core's tests: an environment, a connection on it, a statement
// and a descriptor on the connection, each with its memory, lock and diagnostic header as
// the handle creators make them, and torn down (diagnostics, registry, memory) at the end.
#pragma once

#include <gtest/gtest.h>

#include "ul/uln/uln.h"

#include <string>

namespace zeph::test {

// The SQLSTATE (and message) of a handle's first diagnostic record; "" when it has none.
inline std::string diagState(void *aHandle, std::string *aMessage = nullptr)
{
    ulnDiagRec *sRecord = nullptr;
    if (ulnGetDiagRecFromObject(static_cast<ulnObject *>(aHandle), &sRecord, 1) != 0 || sRecord == nullptr) {
        return "";
    }
    if (aMessage != nullptr) {
        *aMessage = sRecord->mMessageText != nullptr ? sRecord->mMessageText : "";
    }
    return sRecord->mSQLSTATE;
}

struct DriverHandles {
    uluChunkPool *mPool = nullptr;
    ulnEnv *mEnv = nullptr;
    ulnDbc *mDbc = nullptr;
    ulnStmt *mStmt = nullptr;
    ulnDesc *mDesc = nullptr;
    vqpThrMutex *mEnvLock = nullptr;
    vqpThrMutex *mDbcLock = nullptr;

    DriverHandles()
    {
        mPool = uluChunkPoolCreate(4096, 20, 2);
        mEnvLock = makeLock();
        mDbcLock = makeLock();
        mEnv = new ulnEnv();
        mDbc = new ulnDbc();
        mStmt = new ulnStmt();
        mDesc = new ulnDesc();
        setUp(&mEnv->mObj, ULN_OBJ_TYPE_ENV, 0, ULN_S_E1, mEnvLock);
        setUp(&mDbc->mObj, ULN_OBJ_TYPE_DBC, 0, ULN_S_C2, mDbcLock);
        setUp(&mStmt->mObj, ULN_OBJ_TYPE_STMT, 0, ULN_S_S1, mDbcLock);
        setUp(&mDesc->mObj, ULN_OBJ_TYPE_DESC, ULN_DESC_TYPE_APD, 0, mDbcLock);
        mEnv->mOdbcVersion = 3;
        mEnv->mObjCount = 1;
        mDbc->mParentEnv = mEnv;
        mDbc->mCmiLinkImpl = CMI_LINK_IMPL_INVALID;
        mDbc->mAutoCommit = 1;
        mDbc->mConnectionTimeoutUsec = INT64_MAX;
        initList(&mDbc->mStmtList);
        initList(&mDbc->mDescList);
        addLast(&mDbc->mStmtList, &mStmt->mObj.mList);
        mDbc->mStmtCount = 1;
        mStmt->mObj.mBusyTally = &mDbc->mBusyStmtCount;  // counted as ulnDbcAddStmt counts it
        mStmt->mParentDbc = mDbc;
        ulnStmtInitialize(mStmt);
        makeImplicitDescs();
        mDesc->mParentObject = &mDbc->mObj;
    }

    ~DriverHandles()
    {
        destroyStmtDescs();
        tearDown(&mDesc->mObj);
        tearDown(&mStmt->mObj);
        tearDown(&mDbc->mObj);
        tearDown(&mEnv->mObj);
        ulnPtContextRelease(&mDbc->mPtContext);  // the requests a test wrote and left unanswered
        delete mDesc;
        delete mStmt;
        delete mDbc;
        delete mEnv;
        for (vqpThrMutex *sLock : {mEnvLock, mDbcLock}) {
            vqpThrMutexDestroy(sLock);
            uluLockDestroy(sLock);
        }
        mPool->mOp->mDestroyMyself(mPool);
    }
    DriverHandles(const DriverHandles &) = delete;
    DriverHandles &operator=(const DriverHandles &) = delete;

    // Frees one handle early, as SQLFreeHandle does; its record stays allocated here so
    // that a stale pointer to it stays a pointer into memory the test owns.
    void destroy(ulnObject *aObject)
    {
        if (aObject == &mStmt->mObj) {
            destroyStmtDescs();  // their diagnostics hang on the statement's
        }
        tearDown(aObject);
    }

private:
    // The statement's four implicit descriptors, kept here so that a test may put others
    // in their place.
    ulnDesc *mStmtDescs[4] = {};

    void destroyStmtDescs()
    {
        for (ulnDesc *&sDesc : mStmtDescs) {
            if (sDesc != nullptr) {
                ulnDescDestroy(sDesc);
                sDesc = nullptr;
            }
        }
    }
    void makeImplicitDescs()
    {
        const uint32_t sKinds[4] = {ULN_DESC_TYPE_APD, ULN_DESC_TYPE_ARD, ULN_DESC_TYPE_IPD, ULN_DESC_TYPE_IRD};
        ulnDesc **sSlots[4] = {&mStmt->mAttrApd, &mStmt->mAttrArd, &mStmt->mAttrIpd, &mStmt->mAttrIrd};
        for (int i = 0; i < 4; i++) {
            ASSERT_EQ(ulnDescCreate(&mStmt->mObj, &mStmtDescs[i], sKinds[i], ULN_DESC_ALLOCTYPE_IMPLICIT), 0);
            ulnDescInitialize(mStmtDescs[i], &mStmt->mObj);
            ulnDescInitializeUserPart(mStmtDescs[i]);
            *sSlots[i] = mStmtDescs[i];
        }
    }
    static vqpThrMutex *makeLock()
    {
        vqpThrMutex *sLock = nullptr;
        EXPECT_EQ(uluLockCreate(&sLock), 0);
        EXPECT_EQ(vqpThrMutexCreate(sLock, VQP_THR_MUTEX_DEFAULT), 0);
        return sLock;
    }
    static void initList(vqlListNode *aHead)
    {
        aHead->mPrev = aHead;
        aHead->mNext = aHead;
        aHead->mData = nullptr;
    }
    static void addLast(vqlListNode *aHead, vqlListNode *aNode)
    {
        aNode->mPrev = aHead->mPrev;
        aNode->mNext = aHead;
        aHead->mPrev->mNext = aNode;
        aHead->mPrev = aNode;
    }
    void setUp(ulnObject *aObject, uint32_t aType, uint32_t aDescType, int16_t aState, vqpThrMutex *aLock)
    {
        uluMemory *sMemory = nullptr;
        ASSERT_EQ(uluMemoryCreate(mPool, &sMemory), 0);
        ASSERT_EQ(ulnObjectInitialize(aObject, aType, aDescType, aState, mPool, sMemory), 0);
        aObject->mLock = aLock;
        ASSERT_EQ(ulnCreateDiagHeader(aObject, nullptr), 0);
    }
    static void tearDown(ulnObject *aObject)
    {
        if (aObject->mMemory == nullptr) {
            return;
        }
        ulnDestroyDiagHeader(&aObject->mDiagHeader, 1);
        ulnObjectMarkDestroyed(aObject);
        aObject->mMemory->mOp->mDestroyMyself(aObject->mMemory);
        aObject->mMemory = nullptr;
    }
};

}  // namespace zeph::test
