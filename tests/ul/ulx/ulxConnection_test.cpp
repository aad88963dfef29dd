// The XA connection list: one record per RMID, newest first; the hand-over walk and the
// session callbacks; application handles enlisted in a record and let go when it goes.
#include "zephcli.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ul/uln/uln.h"
#include "ul/uln/ulnStart.h"
#include "ul/ulx/ulx.h"

namespace {

std::vector<int32_t> gWalked;

void recordRmid(int32_t aRmid, void *, void *) { gWalked.push_back(aRmid); }

std::string stateOf(SQLHDBC aDbc)
{
    SQLCHAR     sState[6] = "";
    SQLINTEGER  sNative = 0;
    SQLCHAR     sMessage[256] = "";
    SQLSMALLINT sLength = 0;
    return SQLGetDiagRec(SQL_HANDLE_DBC, aDbc, 1, sState, &sNative, sMessage, sizeof(sMessage), &sLength) ==
                   SQL_SUCCESS
               ? reinterpret_cast<char *>(sState)
               : "";
}

class XaListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gWalked.clear();
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &mEnv), SQL_SUCCESS);
        ASSERT_EQ(SQLSetEnvAttr(mEnv, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
                  SQL_SUCCESS);
    }
    void TearDown() override
    {
        for (int32_t sRmid : {1, 2, 3}) {
            EXPECT_EQ(ulxDeleteConnection(sRmid), 0);
        }
        ulxSetCallbackSesConn(nullptr);
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, mEnv), SQL_SUCCESS);
    }
    SQLHDBC newDbc()
    {
        SQLHDBC sDbc = nullptr;
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, mEnv, &sDbc), SQL_SUCCESS);
        return sDbc;
    }
    SQLHENV mEnv = nullptr;
};

TEST_F(XaListTest, NewestRecordComesFirstAndTheWalkRunsNewestToOldest)
{
    ulxXaConnection *sRecord = nullptr;
    EXPECT_EQ(ulxGetFirstConnection(&sRecord), -1);
    EXPECT_EQ(sRecord, nullptr);
    ulxXaConnection *sMade[3] = {};
    for (int32_t sRmid : {1, 2, 3}) {
        ASSERT_EQ(ulxAddConnection(sRmid, &sMade[sRmid - 1], 0x10 + sRmid), 0);
        EXPECT_EQ(sMade[sRmid - 1]->mRMID, sRmid);
        EXPECT_EQ(sMade[sRmid - 1]->mOpenFlags, 0x10 + sRmid);
        EXPECT_EQ(ulxConnGetStatus(sMade[sRmid - 1]), ULX_CONN_DISCONNECTED);
        EXPECT_EQ(sMade[sRmid - 1]->mRecoverCursor, -1);
    }
    ASSERT_EQ(ulxGetFirstConnection(&sRecord), 0);
    EXPECT_EQ(sRecord, sMade[2]);

    // A second record for an RMID is refused and the first stays as it was.
    ulxXaConnection *sDuplicate = nullptr;
    EXPECT_EQ(ulxAddConnection(2, &sDuplicate, 0x99), -1);
    ASSERT_EQ(ulxFindConnection(2, &sRecord), 0);
    EXPECT_EQ(sRecord, sMade[1]);
    EXPECT_EQ(sRecord->mOpenFlags, 0x12);

    // Before any callback is installed the walk calls the empty one.
    EXPECT_EQ(ulnLoadOpenedXaConnections2QIRN(), 0);
    ulxSetCallbackSesConn(recordRmid);
    EXPECT_EQ(ulnLoadOpenedXaConnections2QIRN(), 0);
    EXPECT_EQ(gWalked, (std::vector<int32_t>{3, 2, 1}));

    EXPECT_EQ(ulxDeleteConnection(7), 0);
    EXPECT_EQ(ulxDeleteConnection(3), 0);
    EXPECT_EQ(ulxFindConnection(3, &sRecord), -1);
    EXPECT_EQ(sRecord, nullptr);
    ASSERT_EQ(ulxGetFirstConnection(&sRecord), 0);
    EXPECT_EQ(sRecord, sMade[1]);
}

TEST_F(XaListTest, RecoverStateIsResetWithItsBuffer)
{
    ulxXaConnection *sRecord = nullptr;
    ASSERT_EQ(ulxAddConnection(1, &sRecord, 0), 0);
    sRecord->mXidBuffer = new XID[2]();
    sRecord->mRecoverCount = 2;
    sRecord->mRecoverCursor = 1;
    ulxConnInitRecover(sRecord);
    EXPECT_EQ(sRecord->mXidBuffer, nullptr);
    EXPECT_EQ(sRecord->mRecoverCount, 0);
    EXPECT_EQ(sRecord->mRecoverCursor, -1);
    ulxConnSetActive(sRecord);
    EXPECT_EQ(ulxConnGetStatus(sRecord), ULX_CONN_ACTIVE);
    ulxConnSetConn(sRecord);
    EXPECT_EQ(ulxConnGetStatus(sRecord), ULX_CONN_CONNECTED);
    // Deleting a record with a buffer frees it (the leak check sees it).
    sRecord->mXidBuffer = new XID[1]();
}

// A handle enlisted in a record keeps no pointer to it once the record is gone: it is its
// own unconnected handle again. Freeing an enlisted handle takes it out of the record.
TEST_F(XaListTest, EnlistedHandlesAreLetGoWhenTheirRecordGoes)
{
    SQLHDBC sFirst = newDbc();
    SQLHDBC sByRmid = newDbc();
    SQLHDBC sFreed = newDbc();
    EXPECT_EQ(SQLSetConnectAttr(sFirst, SQL_ATTR_ENLIST_IN_XA, reinterpret_cast<SQLPOINTER>(1), 0), SQL_ERROR);
    EXPECT_EQ(stateOf(sFirst), "HY011");

    ulxXaConnection *sRecord = nullptr;
    ASSERT_EQ(ulxAddConnection(2, &sRecord, 0), 0);
    EXPECT_EQ(SQLSetConnectAttr(sByRmid, SQL_ATTR_XA_RMID, reinterpret_cast<SQLPOINTER>(3), 0), SQL_ERROR);
    EXPECT_EQ(stateOf(sByRmid), "HY011");
    for (auto [sDbc, sAttribute, sValue] : {std::tuple{sFirst, SQL_ATTR_ENLIST_IN_XA, 1},
                                            std::tuple{sByRmid, SQL_ATTR_XA_RMID, 2},
                                            std::tuple{sFreed, SQL_ATTR_ENLIST_IN_DTC, 1}}) {
        EXPECT_EQ(SQLSetConnectAttr(sDbc, sAttribute, reinterpret_cast<SQLPOINTER>((intptr_t)sValue), 0),
                  SQL_SUCCESS);
        EXPECT_EQ(ulnDbcIsXaEnlisted(static_cast<ulnDbc *>(sDbc)), VQP_TRUE);
    }
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, sFreed), SQL_SUCCESS);
    // While enlisted, the handle's transaction belongs to the distributed one.
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, sFirst, SQL_COMMIT), SQL_ERROR);

    ASSERT_EQ(ulxDeleteConnection(2), 0);
    for (SQLHDBC sDbc : {sFirst, sByRmid}) {
        EXPECT_EQ(ulnDbcIsXaEnlisted(static_cast<ulnDbc *>(sDbc)), VQP_FALSE);
        EXPECT_EQ(static_cast<ulnDbc *>(sDbc)->mXaConnection, nullptr);
        EXPECT_EQ(SQLDisconnect(sDbc), SQL_ERROR);
        EXPECT_EQ(stateOf(sDbc), "08003");
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, sDbc), SQL_SUCCESS);
    }
}

} // namespace
