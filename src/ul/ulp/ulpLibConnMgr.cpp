// The connection manager: one node per connection (slot 0 the default one, named nodes
// chained in slots 1-32 by the hash of their name), its start by the first statement of
// the process, and the hand-over of the connections the XA interface opens and closes.
#include <cstring>
#include <new>

#include "ul/uln/ulnStart.h"
#include "ul/ulp/ulp.h"
#include "ul/ulx/ulx.h"

// Holds the process-wide table of connection nodes and the calls that build, find, link and free
// them. Start-up creates the default node and registers the XA callbacks before the start flag is
// cleared and XA connections opened earlier are replayed. A named node is built first and linked
// in a second step, so its maker owns it until the link succeeds. mConnHashLatch guards the chains
// and the count of named nodes, while each node's own latch covers the handles XA writes into it.
ulpConnMgr gUlpConnMgr;

namespace {

ulpConnNode **slotOf(const char *aConnName)
{
    // The remainder is taken over one slot fewer than the table has, then shifted by one, so no
    // name lands on the default node. With 33 slots, a hash of 70 gives 70 % 32 + 1 = 7. The
    // unsigned cast keeps the index from going negative.
    return &gUlpConnMgr.mConnHashTab[(uint32_t)gUlpConnMgr.mHash(aConnName) % (ULP_CONN_HASH_SLOTS - 1) + 1];
}

// Frees what the node keeps of statements, cursors and cached statements.
void freeStatements(ulpConnNode *aConn)
{
    ulpLibStDelAllStmtCur(&aConn->mStmtTab, &aConn->mCursorTab);
    ulpLibStDelAllUnnamedStmt(&aConn->mCacheTab);
}

} // namespace

int32_t ulpInitializeConnMgr(void) { return ulpLibConInitConnMgr(); }

int32_t ulpLibConInitConnMgr(void)
{
    int32_t sRc = ulpLibConInitialize();
    // ulpAfterXAOpen ignores connections while this flag is 1, so it must be cleared before the
    // replay below. The release store lets a thread that reads 0 also see the finished table and
    // latches.
    gUlpLibDoInitProc.store(0, std::memory_order_release);
    (void)ulnLoadOpenedXaConnections2QIRN();
    return sRc;
}

int32_t ulpLibConInitialize(void)
{
    gUlpConnMgr.mConnSize = ULP_CONN_HASH_SLOTS;
    gUlpConnMgr.mNumConn = 0;
    gUlpConnMgr.mHash = ulpHashFunc;
    gUlpConnMgr.mCmp = ulpNameCmp;
    ulpLatchCreate(&gUlpConnMgr.mConnHashLatch, __FILE__, __LINE__);
    ulpLatchCreate(&gUlpConnMgr.mConnLatch, __FILE__, __LINE__);
    for (ulpConnNode *&sSlot : gUlpConnMgr.mConnHashTab) {
        sSlot = nullptr;
    }
    // Created valid but without handles: for the default node a null mHenv, not mValid, means not
    // connected.
    gUlpConnMgr.mConnHashTab[0] = ulpLibConNewNode(nullptr, 1);
    if (gUlpConnMgr.mConnHashTab[0] == nullptr) {
        ULP_FATAL(ULP_ERR_MEMORY_ALLOC);
    }
    // Registered once slot 0 is filled, because ulpAfterXAOpen uses the default node without
    // testing it for null.
    ulxSetCallbackSesConn(ulpAfterXAOpen);
    ulxSetCallbackSesDisConn(ulpAfterXAClose);
    return 0;
}

// Takes no latch and empties slot 0 as well, so no other thread may still be using a connection.
void ulpLibConDelAllConn(void)
{
    for (ulpConnNode *&sSlot : gUlpConnMgr.mConnHashTab) {
        while (sSlot != nullptr) {
            ulpConnNode *sNext = sSlot->mNext;
            ulpLibConFreeConnNode(sSlot);
            sSlot = sNext;
        }
    }
    gUlpConnMgr.mNumConn = 0;
}

int32_t ulpLibConFinalize(void)
{
    ulpLibConDelAllConn();
    ulpLatchDestroy(&gUlpConnMgr.mConnHashLatch, __FILE__, __LINE__);
    ulpLatchDestroy(&gUlpConnMgr.mConnLatch, __FILE__, __LINE__);
    ulpLatchDestroy(&gUlpLibLatch4Init, __FILE__, __LINE__);
    VQE_ASSERT_TEXT(ulnFinalize() == 0, "ulnFinalize() == VQI_SUCCESS");
    return 0;
}

// Returns null for a name longer than ULP_MAX_NAME_LEN, the limit the strcpy below relies on. The
// node is not linked yet: the caller must pass it to ulpLibConAddConn or free it. CONNECT passes
// aValid 0 so that the node cannot serve statements until the connect is complete.
ulpConnNode *ulpLibConNewNode(const char *aConnName, int32_t aValid)
{
    if (aConnName != nullptr && vqpCStrLen(aConnName, ULP_MAX_NAME_LEN + 1) > ULP_MAX_NAME_LEN) {
        return nullptr;
    }
    ulpConnNode *sConn = new (std::nothrow) ulpConnNode();
    if (sConn == nullptr) {
        ULP_FATAL(ULP_ERR_MEMORY_ALLOC);
    }
    if (aConnName != nullptr) {
        strcpy(sConn->mConnName, aConnName);
    }
    ulpLibStInitTable(&sConn->mStmtTab);
    ulpLibStInitTable(&sConn->mCursorTab);
    ulpLibStInitCache(&sConn->mCacheTab);
    ulpLatchCreate(&sConn->mLatch, __FILE__, __LINE__);
    sConn->mValid = aValid;
    return sConn;
}

ulpConnNode *ulpLibConGetDefaultConn(void) { return gUlpConnMgr.mConnHashTab[0]; }

ulpConnNode *ulpLibConLookupConn(const char *aConnName)
{
    // Protects the walk along the chain only; it is released on return and does not hold the node
    // found.
    ulpLatch sLatch = ULP_READ_LATCH(&gUlpConnMgr.mConnHashLatch);
    if (gUlpConnMgr.mNumConn == 0) {
        return nullptr;
    }
    for (ulpConnNode *sConn = *slotOf(aConnName); sConn != nullptr; sConn = sConn->mNext) {
        if (gUlpConnMgr.mCmp(sConn->mConnName, aConnName) == 0) {
            return sConn;
        }
    }
    return nullptr;
}

// Checks for a duplicate and links under one write latch, so of two threads adding the same name
// just one succeeds. On null the caller still owns its node.
ulpConnNode *ulpLibConAddConn(ulpConnNode *aConn)
{
    ulpLatch      sLatch = ULP_WRITE_LATCH(&gUlpConnMgr.mConnHashLatch);
    ulpConnNode **sSlot = slotOf(aConn->mConnName);
    for (ulpConnNode *sConn = *sSlot; sConn != nullptr; sConn = sConn->mNext) {
        if (gUlpConnMgr.mCmp(sConn->mConnName, aConn->mConnName) == 0) {
            return nullptr;
        }
    }
    aConn->mNext = *sSlot;
    *sSlot = aConn;
    gUlpConnMgr.mNumConn++;
    return aConn;
}

int32_t ulpLibConDelConn(const char *aConnName)
{
    ulpConnNode *sFound = nullptr;
    {
        ulpLatch sLatch = ULP_WRITE_LATCH(&gUlpConnMgr.mConnHashLatch);
        // Walks the links rather than the nodes, so the head needs no special case. Removing B
        // from A, B, C stops at A's mNext and sets it to C.
        for (ulpConnNode **sLink = slotOf(aConnName); *sLink != nullptr; sLink = &(*sLink)->mNext) {
            if (gUlpConnMgr.mCmp((*sLink)->mConnName, aConnName) == 0) {
                sFound = *sLink;
                *sLink = sFound->mNext;
                gUlpConnMgr.mNumConn--;
                break;
            }
        }
    }
    if (sFound == nullptr) {
        return -1;
    }
    // Already unlinked, so no lookup can reach it, and the cleanup runs without holding up other
    // threads on the table latch.
    ulpLibConFreeConnNode(sFound);
    return 0;
}

// The node must be out of the table, or never have been in it. ODBC handles are not released here,
// so the caller sees to them first. The user, password and option pointers refer to the program's
// host variables and are not freed.
void ulpLibConFreeConnNode(ulpConnNode *aConn)
{
    freeStatements(aConn);
    ulpLibStDestroyTable(&aConn->mStmtTab);
    ulpLibStDestroyTable(&aConn->mCursorTab);
    ulpLibStDestroyCache(&aConn->mCacheTab);
    ulpLatchDestroy(&aConn->mLatch, __FILE__, __LINE__);
    delete aConn;
}

// Resets the node in place, since slot 0 must stay filled. The handles are only forgotten:
// DISCONNECT and FREE have released them by then, and those of an XA connection belong to XA.
// Clearing mHdbc and mIsXa lets a later CONNECT take the node again.
void ulpLibConInitDefaultConn(void)
{
    ulpConnNode *sConn = ulpLibConGetDefaultConn();
    freeStatements(sConn);
    sConn->mHenv = nullptr;
    sConn->mHdbc = nullptr;
    sConn->mHstmt = nullptr;
    sConn->mConnName[0] = '\0';
    sConn->mUser = nullptr;
    sConn->mPasswd = nullptr;
    sConn->mConnOpt1 = nullptr;
    sConn->mConnOpt2 = nullptr;
    sConn->mIsXa = 0;
}

// Needs a live mHdbc. An unset variable counts as success, and both CONNECT and the XA open ignore
// a failure, so a refused format does not cost the connection.
int32_t ulpSetDateFmtCore(ulpConnNode *aConn)
{
    char *sFormat = nullptr;
    if (vqpEnvGet("ZEPHALON_DATE_FORMAT", &sFormat) != 0 || sFormat == nullptr) {
        return 0;
    }
    SQLRETURN sRc = SQLSetConnectAttr(aConn->mHdbc, SQL_ATTR_DATE_FORMAT, sFormat, SQL_NTS);
    return sRc == SQL_SUCCESS || sRc == SQL_SUCCESS_WITH_INFO ? 0 : -1;
}

const char *ulpConnNameOf(const char *aConnName) { return aConnName == nullptr ? ULP_DEFAULT_CONN_NAME : aConnName; }

ulpConnNode *ulpLibConGetUsable(const char *aConnName, ulpSqlStatement *aStmt)
{
    ulpConnNode *sConn = aConnName == nullptr ? ulpLibConGetDefaultConn() : ulpLibConLookupConn(aConnName);
    // A named node is linked before its connect finishes, so mValid must be 1. The default node
    // has mValid 1 from the start, so its mHenv decides.
    const bool   sUsable = sConn != nullptr && (aConnName == nullptr ? sConn->mHenv != nullptr : sConn->mValid == 1);
    if (!sUsable) {
        ulpReportError(aStmt, ULP_OUTCOME_INVALID_HANDLE, true, ULP_ERR_NO_CONN, ulpConnNameOf(aConnName));
        return nullptr;
    }
    return sConn;
}

// ---- The XA hand-over ----

void ulpAfterXAOpen(int32_t aRmid, void *aEnv, void *aDbc)
{
    if (gUlpLibDoInitProc.load(std::memory_order_acquire) == 1) {
        return;  // the start replays this connection
    }
    ulpSqlca *sSqlca = ulpGetSqlca();
    int32_t  *sSqlcode = ulpGetSqlcode();
    char     *sSqlstate = ulpGetSqlstate();
    char      sXaName[ULP_MAX_NAME_LEN + 1] = "";
    SQLRETURN sRc = SQLGetConnectAttr(aDbc, SQL_ATTR_XA_NAME, sXaName, sizeof(sXaName), nullptr);
    if (sRc != SQL_SUCCESS && sRc != SQL_SUCCESS_WITH_INFO) {
        ulnErrorMgr sError;
        ulpSetErrorCode(&sError, ULP_ERR_XA_NAME_ATTR);
        ulpSetErrorInfo4PCOMP(sSqlca, sSqlcode, sSqlstate, ulpGetErrorMSG(&sError), ULP_OUTCOME_ERROR,
                              ulpGetErrorSTATE(&sError));
        return;
    }
    ulpConnNode *sConn = ulpLibConGetDefaultConn();
    bool         sNew = true;
    // A connection without an XA name goes to the default node; a named one reuses the node of
    // that name or gets a new one.
    if (sXaName[0] != '\0') {
        sConn = ulpLibConLookupConn(sXaName);
        sNew = sConn == nullptr;
        if (sNew) {
            uint32_t sCode = 0;
            int32_t  sOutcome = 0;
            sConn = ulpLibConNewNode(sXaName, 1);
            if (sConn == nullptr) {
                // Another thread can link the same name between the lookup above and this call, so
                // a refusal is still possible here.
                sCode = ULP_ERR_CONN_NAME_TOO_LONG, sOutcome = ULP_OUTCOME_CONN_NAME_TOO_LONG;
            } else if (ulpLibConAddConn(sConn) == nullptr) {
                ulpLibConFreeConnNode(sConn);
                sConn = nullptr;
                sCode = ULP_ERR_CONN_EXISTS, sOutcome = ULP_OUTCOME_CONN_EXISTS;
            }
            if (sConn == nullptr) {
                ulnErrorMgr sError;
                ulpSetErrorCode(&sError, sCode, sXaName);
                ulpSetErrorInfo4PCOMP(sSqlca, sSqlcode, sSqlstate, ulpGetErrorMSG(&sError), sOutcome,
                                      ulpGetErrorSTATE(&sError));
                return;
            }
        }
    }
    {
        ulpLatch sLatch = ULP_WRITE_LATCH(&sConn->mLatch);
        sConn->mHenv = aEnv;
        sConn->mHdbc = aDbc;
        sConn->mUser = nullptr;
        sConn->mPasswd = nullptr;
        sConn->mConnOpt1 = nullptr;
        sConn->mConnOpt2 = nullptr;
        // Makes DISCONNECT refuse this connection and lets ulpAfterXAClose recognise the default
        // node as XA's.
        sConn->mIsXa = 1;
        sConn->mXaRMID = aRmid;
        (void)ulpSetDateFmtCore(sConn);
    }
    if (sNew || sConn == ulpLibConGetDefaultConn()) {
        sRc = SQLAllocStmt(sConn->mHdbc, &sConn->mHstmt);
        (void)ulpSetErrorInfo4CLI(sConn, nullptr, sRc, sSqlca, sSqlcode, sSqlstate, ULP_ERR_HANDLE_OTHER);
        if (sRc == SQL_ERROR) {
            // The environment and connection handles are XA's, so they are dropped here without
            // being freed.
            sConn->mHenv = nullptr;
            sConn->mHdbc = nullptr;
            sConn->mHstmt = nullptr;
        }
    }
}

// XA closed one of its connections. Only a default node that XA owns is reset: a default
// connection made by CONNECT is none of XA's business and stays usable.
void ulpAfterXAClose(void)
{
    ulpConnNode *sDefault = ulpLibConGetDefaultConn();
    // Slot 0 is null once ulpLibConDelAllConn has run, and a close arriving after that has nothing
    // to reset.
    if (sDefault != nullptr && sDefault->mIsXa == 1) {
        ulpLibConInitDefaultConn();
    }
}
