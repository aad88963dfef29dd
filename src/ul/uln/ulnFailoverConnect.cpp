// Failing over: connecting to one server of the list with retries, walking the list,
// connect-time failover after a failed connect and session failover after a lost link.
#include "ul/uln/ulnFailover.h"
#include "ul/uln/ulnDbcLinkLoss.h"
#include "ul/uln/ulnNeighbours.h"

#include "ul/uln/ulnConnect.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnObject.h"
#include "ul/uln/ulnTraceLog.h"

#include "cm/cmi/cmi.h"
#include "core/vqe/vqe.h"
#include "core/vqp/vqp.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// Native codes of the diagnostics that call for trying another server: the server's own
// "try another server", a refused connect, a lost link, a time-out, a name that does not
// resolve and a refused address.
const int32_t kFailoverNatives[] = {0x4106E, 0x50032, 0x51043, 0x5104D, 0x5104F, 0x51192, 0x51193};
// Every error of the communication layer's link section.
const int32_t kCommunicationSectionMask = 0x70000;

vqp_bool_t isFailoverNative(int32_t aNative)
{
    if ((aNative & kCommunicationSectionMask) == kCommunicationSectionMask) {
        return VQP_TRUE;
    }
    for (int32_t sNative : kFailoverNatives) {
        if (aNative == sNative) {
            return VQP_TRUE;
        }
    }
    return VQP_FALSE;
}

// The unsent requests of a lost session must not reach the new one, and its awaited
// replies never come.
void discardUnsent(ulnDbc *aDbc)
{
    cmiProtocolContext *sCm = &aDbc->mPtContext.mCmiPtContext;
    if (sCm->mWriteBlock != nullptr) {
        sCm->mWriteBlock->mCursor = CMI_BLOCK_HEADER_SIZE;
        sCm->mWriteBlock->mDataSize = CMI_BLOCK_HEADER_SIZE;
    }
    aDbc->mPtContext.mNeedFlush = 0;
    aDbc->mPtContext.mNeedReadProtocol = 0;
    // Nothing the lost session was asked answers now: the rows it was sent have an
    // unknown outcome. What statements waiting for data hold goes nowhere either.
    ulnPtContextReplyFailed(&aDbc->mPtContext);
    ulnPtContextDiscardHeld(&aDbc->mPtContext);
}

int32_t setFailoverSource(ulnDbc *aDbc, uint32_t aFailoverType, const ulnFailoverServerInfo *aSource)
{
    char sText[ULN_FAILOVER_SOURCE_MAX + 1];
    if (aSource == nullptr) {
        sText[0] = '\0';
    } else if (aSource->mDBName != nullptr) {
        (void)std::snprintf(sText, sizeof(sText), "%s %s:%d/%s", gFailoverTypeName[aFailoverType], aSource->mHost,
                            (int)aSource->mPort, aSource->mDBName);
    } else {
        (void)std::snprintf(sText, sizeof(sText), "%s %s:%d", gFailoverTypeName[aFailoverType], aSource->mHost,
                            (int)aSource->mPort);
    }
    return ulnDbcSetStringAttr(&aDbc->mFailoverSource, sText, (int32_t)vqpCStrLen(sText, sizeof(sText)));
}

// The logical connect on a fresh link, with a call context of its own: a link lost in it
// is this attempt's failure, never a session failover of its own. The call takes its
// outcome: an error, or success (with the login's warning, such as a password about to
// expire, when the call is the connection's own).
int32_t logIn(ulnFnContext *aFnContext, ulnDbc *aDbc)
{
    ulnFnContext sFn;
    ulnInitFnContext(&sFn, ULN_FID_CONNECT, aDbc, ULN_OBJ_TYPE_DBC);
    if (ulnConnectCoreLogicalConn(&sFn) == 0) {
        int16_t sReturn = (aFnContext->mHandle.mObj == &aDbc->mObj) ? sFn.mSqlReturn : (int16_t)SQL_SUCCESS;
        aFnContext->mSqlReturn = sReturn;
        aFnContext->mHandle.mObj->mDiagHeader.mReturnCode = sReturn;
        return 0;
    }
    if (sFn.mSqlReturn != SQL_SUCCESS && sFn.mSqlReturn != SQL_SUCCESS_WITH_INFO) {
        aFnContext->mSqlReturn = sFn.mSqlReturn;
    }
    return -1;
}

uint32_t callBack(ulnFailoverCallbackContext *aCallback, uint32_t aEvent)
{
    return aCallback->mFailoverCallbackFunc(aCallback->mDBC, aCallback->mAppContext, aEvent);
}

// Gives a session up: the connection is closed and must be connected again.
int32_t giveUp(ulnDbc *aDbc)
{
    if (aDbc->mIsConnected == 1) {
        ulnDbcMarkLinkLost(aDbc);
        ulnClosePhysicalConn(aDbc);
    }
    return -1;
}

}  // namespace

vqp_bool_t ulnDiagRecIsNeedFailover(ulnDbc *aDbc)
{
    ulnDiagRec *sRecord = nullptr;
    if (ulnGetDiagRecFromObject(&aDbc->mObj, &sRecord, 1) != 0 || sRecord == nullptr) {
        return VQP_TRUE;
    }
    return isFailoverNative(ulnDiagRecGetNativeErrorCode(sRecord));
}

int32_t ulnFailoverConnect(ulnFnContext *aFnContext, uint32_t aFailoverType, ulnFailoverServerInfo *aServerInfo)
{
    ulnDbc *sDbc = ulnDiagFindDbc(aFnContext->mHandle.mObj);
    VQE_ASSERT(sDbc != nullptr);
    VQE_ASSERT(sDbc->mConnType == ULN_CONNTYPE_TCP || sDbc->mConnType == ULN_CONNTYPE_SSL || sDbc->mConnType == ULN_CONNTYPE_IB);
    cmiConnectArg *sArg = ulnDbcGetConnectArg(sDbc);
    // TCP, SSL and InfiniBand arguments begin with the same members.
    sArg->mTCP.mHost = aServerInfo->mHost;
    sArg->mTCP.mPort = aServerInfo->mPort;
    ulnFailoverServerInfo *sSource = sDbc->mFailoverCurrentServer;

    int64_t sTimeout = (int64_t)ulnDbcGetLoginTimeout(sDbc) * 1000000;
    for (uint32_t sAttempt = 0; sAttempt < sDbc->mConnectionRetryCount; sAttempt++) {
        (void)ulnClearDiagnosticInfoFromObject(aFnContext->mHandle.mObj);
        discardUnsent(sDbc);
        if (sDbc->mLink == nullptr) {
            if (ulnDbcAllocNewLink(sDbc) != 0) {
                (void)ulnError(aFnContext, ULN_EI_HY013_MEMORY, "ulnFailoverConnect");
                return -1;
            }
        } else {
            // A link lost by a session may still hold its socket.
            ulnClosePhysicalConn(sDbc);
        }
        if (cmiConnect(&sDbc->mPtContext.mCmiPtContext, sArg, sTimeout, CMN_LINK_OPTION_LINGER) != 0) {
            (void)ulnErrHandleCmError(aFnContext, nullptr);
            // Slept with the connection's mutex held: the connection is unusable meanwhile.
            std::this_thread::sleep_for(std::chrono::seconds(sDbc->mConnectionRetryDelay));
            continue;
        }
        sDbc->mIsConnected = 1;
        if (setFailoverSource(sDbc, aFailoverType, sSource) != 0 ||
            ulnDbcSetStringAttr(&sDbc->mCurrentCatalog, aServerInfo->mDBName, aServerInfo->mDBNameLen) != 0) {
            (void)ulnError(aFnContext, ULN_EI_HY013_MEMORY, "ulnFailoverConnect");
            sDbc->mIsConnected = 0;
            ulnClosePhysicalConn(sDbc);
            return -1;
        }
        sDbc->mFailoverCurrentServer = aServerInfo;
        if (logIn(aFnContext, sDbc) == 0) {
            return 0;
        }
        sDbc->mIsConnected = 0;
        ulnClosePhysicalConn(sDbc);
    }
    return -1;
}

int32_t ulnFailoverCore(ulnFnContext *aFnContext, uint32_t aFailoverType)
{
    ulnDbc *sDbc = ulnDiagFindDbc(aFnContext->mHandle.mObj);
    VQE_ASSERT(sDbc != nullptr);
    if (sDbc->mFailoverServerCount == 0) {
        (void)ulnError(aFnContext, ULN_EI_HY024_ALTERNATE_UNSET);
        return -1;
    }
    ulnFailoverServerInfo *sFirst = sDbc->mFailoverCurrentServer;
    if (sFirst == nullptr) {
        sFirst = sDbc->mFailoverServerList[0];
    }
    int32_t sResult = ulnFailoverConnect(aFnContext, aFailoverType, sFirst);
    if (sResult == 0) {
        return 0;
    }
    ulnFailoverServerInfo *sPrevious = nullptr;
    for (uint32_t i = 0; i < sDbc->mFailoverServerCount; i++) {
        ulnFailoverServerInfo **sList = sDbc->mFailoverServerList;
        ulnFailoverServerInfo *sCandidate = sList[i];
        if (sDbc->mLoadBalance == 1) {
            // The first i positions hold the servers already tried; the next one is drawn
            // from the rest.
            if (i > 0 && sList[i - 1] != sPrevious) {
                for (uint32_t j = i; j < sDbc->mFailoverServerCount; j++) {
                    if (sList[j] == sPrevious) {
                        sList[j] = sList[i - 1];
                        sList[i - 1] = sPrevious;
                        break;
                    }
                }
            }
            uint32_t sNumber = 0;
            uint32_t sOffset = 0;
            if (ulnFailoverTimeNumber(&sNumber) == 0) {
                sOffset = sNumber % (sDbc->mFailoverServerCount - i);
            }
            sCandidate = sList[i + sOffset];
        }
        sPrevious = sCandidate;
        if (sCandidate == sFirst) {
            continue;
        }
        sResult = ulnFailoverConnect(aFnContext, aFailoverType, sCandidate);
        if (sResult == 0) {
            return 0;
        }
    }
    return sResult;
}

int32_t ulnFailoverDoCTF(ulnFnContext *aFnContext)
{
    ulnDbc *sDbc = ulnDiagFindDbc(aFnContext->mHandle.mObj);
    if (sDbc == nullptr) {
        aFnContext->mSqlReturn = SQL_INVALID_HANDLE;
        return -1;
    }
    if (ulnFailoverIsOn(sDbc) != VQP_TRUE) {
        return -1;
    }
    // A refusal such as a wrong password stays the connect's answer.
    if (ulnDiagRecIsNeedFailover(sDbc) != VQP_TRUE) {
        return -1;
    }
    return ulnFailoverCore(aFnContext, ULN_FAILOVER_TYPE_CTF) == 0 ? 0 : -1;
}

int32_t ulnFailoverDoSTF(ulnFnContext *aFnContext)
{
    ulnDbc *sDbc = ulnDiagFindDbc(aFnContext->mHandle.mObj);
    if (sDbc == nullptr) {
        aFnContext->mSqlReturn = SQL_INVALID_HANDLE;
        return -1;
    }
    ulnFailoverCallbackContext sDummy = {.mDBC = sDbc, .mAppContext = nullptr,
                                         .mFailoverCallbackFunc = ulnDummyFailoverCallbackFunction};
    ulnFailoverCallbackContext *sCallback = sDbc->mFailoverCallback;
    if (sCallback == nullptr || sCallback->mFailoverCallbackFunc == nullptr) {
        sCallback = &sDummy;
    } else if (sCallback->mDBC == nullptr) {
        sCallback->mDBC = sDbc;
    }

    // A link lost inside a failover callback (the success callback runs without the
    // mutex, so another thread may be using the connection) never starts a failover of
    // its own; neither does one lost while a connect logs in, which the connect handles.
    if (sDbc->mSessionFailover != 1 || sDbc->mFailoverInCallback == 1 || aFnContext->mFuncID == ULN_FID_CONNECT ||
        aFnContext->mFuncID == ULN_FID_DRIVERCONNECT) {
        return giveUp(sDbc);
    }

    sDbc->mFailoverInCallback = 1;
    uint32_t sAnswer = callBack(sCallback, ULN_FAILOVER_EVENT_BEGIN);
    sDbc->mFailoverInCallback = 0;
    if (sAnswer == ULN_FAILOVER_QUIT) {
        return giveUp(sDbc);
    }

    if (ulnFailoverCore(aFnContext, ULN_FAILOVER_TYPE_STF) != 0) {
        (void)callBack(sCallback, ULN_FAILOVER_EVENT_FAILED);
        return giveUp(sDbc);
    }

    // The application may use the connection from its success callback (to prepare its
    // statements again, for example), so the mutex is released meanwhile.
    vqpThrMutex *sLock = (aFnContext->mIsLocked == 1) ? aFnContext->mHandle.mObj->mLock : nullptr;
    sDbc->mFailoverInCallback = 1;
    if (sLock != nullptr) {
        vqpThrMutexUnlock(sLock);
    }
    sAnswer = callBack(sCallback, ULN_FAILOVER_EVENT_SUCCESS);
    if (sLock != nullptr) {
        vqpThrMutexLock(sLock);
    }
    sDbc->mFailoverInCallback = 0;
    // A link lost meanwhile closed the connection.
    if (sAnswer == ULN_FAILOVER_QUIT || sDbc->mIsConnected != 1) {
        return giveUp(sDbc);
    }

    // The new session knows none of the old server statements.
    (void)ulnDbcCloseAllStatement(sDbc);
    if (sDbc->mXaConnection != nullptr) {
        sDbc->mFailoverInCallback = 1;
        int32_t sXa = ulnFailoverXaReOpen(sDbc);
        sDbc->mFailoverInCallback = 0;
        if (sXa != 0) {
            return giveUp(sDbc);
        }
    }
    (void)ulnClearDiagnosticInfoFromObject(aFnContext->mHandle.mObj);
    return 0;
}

// The new session knows nothing of the XA connection: the open is sent again with the
// RMID and flags the manager gave, and only the server's XA_OK makes it connected.
int32_t ulnFailoverXaReOpen(ulnDbc *aDbc)
{
    ulxXaConnection *sXa = aDbc->mXaConnection;
    int32_t          sResult = XAER_RMERR;
    if (ulxReOpenProtocol(sXa, &sResult) != 0 || sResult != XA_OK) {
        return -1;
    }
    ulxConnSetConn(sXa);
    return 0;
}

uint32_t ulnDummyFailoverCallbackFunction(void *aDbc, void *aAppContext, uint32_t aEvent)
{
    (void)aAppContext;
    switch (aEvent) {
    case ULN_FAILOVER_EVENT_BEGIN:
        ULN_TRACE_LOG(nullptr, ULN_TRACE_LOG_LEVEL_LOW, nullptr, 0, __func__, " Failover Begin AT SQLHDBC %p ",
                      aDbc);
        break;
    case ULN_FAILOVER_EVENT_SUCCESS:
        ULN_TRACE_LOG(nullptr, ULN_TRACE_LOG_LEVEL_LOW, nullptr, 0,
                      __func__, " Failover Successfully END !! AT SQLHDBC %p", aDbc);
        break;
    case ULN_FAILOVER_EVENT_FAILED:
        ULN_TRACE_LOG(nullptr, ULN_TRACE_LOG_LEVEL_LOW, nullptr, 0, __func__, " Failover Failed AT SQLHDBC %p",
                      aDbc);
        break;
    default:
        break;
    }
    return ULN_FAILOVER_GO_ON;
}
