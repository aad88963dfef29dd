// Parameter rows end to end on the SQL test server: the driver's parameter descriptions,
// builders and row processors send a 1,000-row array to a server that runs it on SQLite;
// the per-row replies set the statuses and counts, and the rows are read back with sqlite3.
// The session and prepare steps, which other modules own, are written here from their
// byte layouts.
#include "ul/uln/ulnParamProcess.h"

#include "cm/cmp/cmp.h"
#include "support/zephsrv/zephsrv_sql.h"
#include "support/zephsrv/zephsrv_sqlite_rows.h"
#include "ul/uln/ulnCallback.h"
#include "ul/uln/ulnConvNumeric.h"
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnParamDataIn.h"
#include "ul/uln/uln_test_handles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint8_t kOpConnectEx = 78;
constexpr uint8_t kOpConnectExResult = 79;
constexpr uint8_t kOpPrepareResult = 13;

// PrepareResult: statement id, statement type, parameter count, result-set count.
int prepareResult(cmiProtocolContext *aPt, cmiProtocol *, void *, void *aUserContext)
{
    // The context that ulnFlushAndReadProtocol is given comes back here as the user pointer, so
    // mFn must have been set up on the statement by newCall before any reply is read.
    ulnStmt *sStmt = static_cast<ulnFnContext *>(aUserContext)->mHandle.mStmt;
    uint32_t sId = 0, sType = 0;
    uint16_t sParams = 0, sResultSets = 0;
    // The fields are read in wire order and the first failed read ends the callback before the
    // statement is touched. The result-set count is read only to consume its bytes.
    if (cmiReadUInt(aPt, &sId) != 0 || cmiReadUInt(aPt, &sType) != 0 || cmiReadUShort(aPt, &sParams) != 0 ||
        cmiReadUShort(aPt, &sResultSets) != 0) {
        return -1;
    }
    sStmt->mStatementID = sId;
    sStmt->mStatementType = sType;
    sStmt->mParamCount = sParams;
    return 0;
}

// ConnectExResult: session id, two words and a 64-bit one, none of which matter here.
int connectExResult(cmiProtocolContext *aPt, cmiProtocol *, void *, void *)
{
    // All 20 bytes have to be consumed, or the next operation would be read from the middle of
    // this one.
    return cmiSkipBytes(aPt, 4 + 4 + 4 + 8);
}

using zeph::test::sqliteRows;

// Each test gets its own server, link and empty table t. SetUp connects, and a test then calls
// prepare, binds its arrays and calls executeArray, in that order.
class ParamProcessSqlTest : public ::testing::Test {
protected:
    std::unique_ptr<zeph::test::ZephSqlServer> mServer;
    std::unique_ptr<zeph::test::DriverHandles> mHandles;
    // mDbc, mStmt and mPt are borrowed from mHandles and must not be used once TearDown has reset
    // it.
    ulnDbc      *mDbc = nullptr;
    ulnStmt     *mStmt = nullptr;
    ulnPtContext *mPt = nullptr;
    // One function context serves every call. It keeps its return code until the next newCall, so
    // a test can look at mFn.mSqlReturn after executeArray has returned.
    ulnFnContext mFn{};

    // TearDown clears exactly these operations, so an operation registered in SetUp has to be
    // listed here too.
    static constexpr uint8_t kOps[] = {kOpConnectExResult, kOpPrepareResult, CMP_OP_DB_ParamInfoSetListResult,
                                       CMP_OP_DB_ParamDataInListV2Result, CMP_OP_DB_ErrorResult};

    void SetUp() override
    {
        ASSERT_EQ(cmiInitialize(-1), 0);
        ASSERT_EQ(cmpModuleInitializeStatic(), 0);
        zeph::test::SqlServerConfig sConfig;
        // The primary key on a is what makes a repeated key fail on the server.
        sConfig.mInitSql = "CREATE TABLE t (a INTEGER PRIMARY KEY, b VARCHAR(20), c NUMERIC(10,2))";
        mServer = std::make_unique<zeph::test::ZephSqlServer>(sConfig);
        ASSERT_TRUE(mServer->start()) << mServer->error();
        mHandles = std::make_unique<zeph::test::DriverHandles>();
        mDbc = mHandles->mDbc;
        mStmt = mHandles->mStmt;
        mPt = &mDbc->mPtContext;
        mDbc->mClientLangModule = &mtclAscii;
        mDbc->mDatabaseLangModule = &mtclAscii;
        mDbc->mNationalLangModule = &mtclUTF16;
        mDbc->mWcharLangModule = &mtclUTF16;
        ASSERT_EQ(ulnDbcSetCmiLinkImpl(mDbc, CMN_LINK_IMPL_TCP), 0);
        ASSERT_EQ(ulnDbcAllocNewLink(mDbc), 0);
        cmiConnectArg sArg = mServer->connectArg();
        ASSERT_EQ(cmiConnect(&mPt->mCmiPtContext, &sArg, 5000000, 0), 0);
        mDbc->mIsConnected = 1;
        mDbc->mConnectionTimeoutUsec = 10000000;
        // The callbacks must be in place before the first flush below, because the reply to the
        // connect request is dispatched through them.
        cmiSetCallback(CMP_MODULE_DB, kOpConnectExResult, connectExResult);
        cmiSetCallback(CMP_MODULE_DB, kOpPrepareResult, prepareResult);
        cmiSetCallback(CMP_MODULE_DB, CMP_OP_DB_ParamInfoSetListResult, ulnCallbackParamInfoSetListResult);
        cmiSetCallback(CMP_MODULE_DB, CMP_OP_DB_ParamDataInListV2Result, ulnCallbackParamDataInListResult);
        cmiSetCallback(CMP_MODULE_DB, CMP_OP_DB_ErrorResult, ulnCallbackErrorResult);

        newCall();
        const std::string sUser = "sys", sPassword = "manager";
        // The request is built byte by byte. Lengths take two bytes, high byte first, so the
        // three-letter user name is preceded by 0, 3. The high byte is fixed at 0, which limits
        // these strings to 255 bytes.
        std::vector<uint8_t> sConnect = {kOpConnectEx, 0, 0, 0, static_cast<uint8_t>(sUser.size())};
        sConnect.insert(sConnect.end(), sUser.begin(), sUser.end());
        sConnect.push_back(0);
        sConnect.push_back(static_cast<uint8_t>(sPassword.size()));
        sConnect.insert(sConnect.end(), sPassword.begin(), sPassword.end());
        sConnect.push_back(0);
        sConnect.push_back(0);
        ASSERT_EQ(cmiSplitWrite(&mPt->mCmiPtContext, static_cast<uint32_t>(sConnect.size()), sConnect.data()), 0);
        cmiProtocol sPacket{};
        sPacket.mOpID = kOpConnectEx;
        ASSERT_EQ(ulnWriteProtocol(&mFn, mPt, &sPacket), 0);
        ASSERT_EQ(ulnFlushAndReadProtocol(&mFn, mPt, 10000000), 0) << diag();
    }
    void TearDown() override
    {
        // cmiSetCallback takes no link or handle, so a registration would outlast this fixture and
        // reach the next test.
        for (uint8_t sOp : kOps) {
            cmiSetCallback(CMP_MODULE_DB, sOp, nullptr);
        }
        // gtest runs TearDown even after a fatal failure in SetUp, so the handles or the link may
        // not exist yet.
        if (mDbc != nullptr && mDbc->mLink != nullptr) {
            mDbc->mIsConnected = 0;
            (void)cmiShutdownLink(mDbc->mLink, 2);
            EXPECT_EQ(ulnDbcFreeLink(mDbc), 0);
        }
        mHandles.reset();
        mServer.reset();
        EXPECT_EQ(cmiFinalize(), 0);
    }

    void newCall()
    {
        // Old records go first, because diag() shows record 1 and would otherwise report an
        // earlier call's error.
        ulnDiagRecRemoveAll(&mStmt->mObj);
        ulnInitFnContext(&mFn, ULN_FID_EXECUTE, mStmt, ULN_OBJ_TYPE_STMT);
        ASSERT_EQ(ulnInitializeProtocolContext(&mFn, mPt), 0);
    }
    void prepare(const std::string &aSql)
    {
        newCall();
        ASSERT_EQ(ulnWritePrepareREQ(&mFn, mPt, aSql.c_str(), static_cast<int32_t>(aSql.size()), 0), 0);
        ASSERT_EQ(ulnFlushAndReadProtocol(&mFn, mPt, 10000000), 0) << diag();
        // A new statement needs its parameters described again. Without this flag the information
        // pass would find nothing changed and send nothing.
        mStmt->mBindInfoChanged = 1;
    }
    std::string diag()
    {
        ulnDiagRec *sRecord = nullptr;
        if (ulnGetDiagRecFromObject(&mStmt->mObj, &sRecord, 1) != 0 || sRecord == nullptr) {
            return "";
        }
        return std::string(sRecord->mSQLSTATE) + " " + (sRecord->mMessageText != nullptr ? sRecord->mMessageText : "");
    }
    // Sends rows 1..aRows of the bound arrays in one ParamDataInListV2 and reads the replies.
    int32_t executeArray(uint32_t aRows)
    {
        // Returns the result of reading the replies, which is -1 when a row failed even though
        // other rows were stored. Rows are numbered from 0 when they are appended to the chunk but
        // from 1 in the request, so 1,000 rows go in as 0 to 999 and out as 1 to 1000.
        newCall();
        ulnStmtGetApd(mStmt)->mArraySize = aRows;
        EXPECT_EQ(ulnParamProcess_INFOs(&mFn, mPt, 0), 0) << diag();
        for (uint32_t sRow = 0; sRow < aRows; sRow++) {
            EXPECT_EQ(ulnParamProcess_DATAs(&mFn, mPt, sRow), 0) << "row " << sRow << " " << diag();
        }
        EXPECT_EQ(mStmt->mChunk.mRowCount, aRows);
        EXPECT_EQ(ulnWriteParamDataInListREQ(&mFn, mPt, 1, aRows, 2), 0) << diag();
        // The chunk is emptied by hand once it has been written. Otherwise the one-row UPDATE
        // after the 1,000-row INSERT would count 1,001 rows and send the old ones again.
        mStmt->mChunk.mUsed = 0;
        mStmt->mChunk.mRowCount = 0;
        return ulnFlushAndReadProtocol(&mFn, mPt, 10000000);
    }
};

} // namespace

TEST_F(ParamProcessSqlTest, ThousandRowArrayInsertWithNullsAndAFailingRow)
{
    constexpr uint32_t kRows = 1000;
    prepare("INSERT INTO t VALUES (?, ?, ?)");
    ASSERT_EQ(mStmt->mParamCount, 3);

    std::vector<int32_t>            sA(kRows), sALen(kRows, 0);
    std::vector<std::array<char, 24>> sB(kRows);
    std::vector<int32_t>            sBLen(kRows, SQL_NTS);
    std::vector<SQL_NUMERIC_STRUCT> sC(kRows);
    std::vector<int32_t>            sCLen(kRows, sizeof(SQL_NUMERIC_STRUCT));
    // 9 is only a filler, so a status that was never written can be told from one that was.
    std::vector<uint16_t>           sStatus(kRows, 9);
    for (uint32_t i = 0; i < kRows; i++) {
        sA[i] = static_cast<int32_t>(i + 1);
        std::snprintf(sB[i].data(), sB[i].size(), "name%u", i + 1);
        // This picks rows 4, 11, 18 and so on up to 998, 143 rows in all.
        if (i % 7 == 3) {
            sBLen[i] = SQL_NULL_DATA;
        }
        std::memset(&sC[i], 0, sizeof(SQL_NUMERIC_STRUCT));
        // Row 1 holds 25, which scale 2 makes 0.25, and row 1000 holds 25000, or 250. The copy
        // puts the low byte first, as SQL_NUMERIC_STRUCT wants, only on a little-endian host. Sign
        // 1 is positive, so odd row numbers are positive and even ones negative.
        uint32_t sCents = (i + 1) * 25;   // (i + 1) / 4 with scale 2
        std::memcpy(sC[i].val, &sCents, 4);
        sC[i].sign = i % 2 == 0 ? 1 : 0;
        sC[i].scale = 2;
    }
    sA[499] = 499;   // row 500 repeats row 499's key
    // The buffer lengths are also the distance between rows: the text of row i starts 24 * i bytes
    // into sB, so 24 must match the array's element size.
    ASSERT_EQ(ulnBindParameter(mStmt, 1, nullptr, 1, -16, 4, 0, 0, sA.data(), 4, sALen.data()), SQL_SUCCESS);
    ASSERT_EQ(ulnBindParameter(mStmt, 2, nullptr, 1, 1, 12, 20, 0, sB.data(), 24, sBLen.data()), SQL_SUCCESS);
    ASSERT_EQ(ulnBindParameter(mStmt, 3, nullptr, 1, 2, 2, 10, 2, sC.data(), sizeof(SQL_NUMERIC_STRUCT),
                               sCLen.data()),
              SQL_SUCCESS);
    // The structure's scale byte counts only for SQL_C_BINARY; an application gives the
    // scale of SQL_C_NUMERIC through the APD record, as SQLSetDescField would.
    ulnDescGetDescRec(ulnStmtGetApd(mStmt), 3)->mMeta.mScale = 2;
    ulnStmtSetAttrParamStatusPtr(mStmt, sStatus.data());
    mStmt->mTotalAffectedRowCount = 0;

    EXPECT_EQ(executeArray(kRows), -1) << "one row failed";
    EXPECT_EQ(mStmt->mTotalAffectedRowCount, kRows - 1);
    EXPECT_EQ(sStatus[499], SQL_PARAM_ERROR);
    // 23000 is the SQLSTATE for an integrity constraint violation, here the repeated key.
    EXPECT_NE(diag().find("23000"), std::string::npos) << diag();

    std::vector<std::string> sRows = sqliteRows(mServer->databasePath(), "SELECT count(*), count(b) FROM t");
    ASSERT_EQ(sRows.size(), 1u);
    // Row 500 is left out because it was never stored. The expected line is 999|856, since 143 of
    // the stored names are NULL.
    uint32_t sNulls = 0;
    for (uint32_t i = 0; i < kRows; i++) {
        sNulls += i != 499 && i % 7 == 3 ? 1 : 0;
    }
    EXPECT_EQ(sRows[0], std::to_string(kRows - 1) + "|" + std::to_string(kRows - 1 - sNulls));
    // The four keys cover a positive value, a negative one, a NULL name and the last row of the
    // array.
    EXPECT_EQ(sqliteRows(mServer->databasePath(), "SELECT a, b, c FROM t WHERE a IN (1, 2, 4, 1000) ORDER BY a"),
              (std::vector<std::string>{"1|name1|0.25", "2|name2|-0.5", "4|NULL|-1", "1000|name1000|-250"}));

    // An UPDATE that touches no row: SQL_NO_DATA, and the row ran (SQL_PARAM_SUCCESS).
    prepare("UPDATE t SET b = ? WHERE a = ?");
    // The stored keys run from 1 to 1000, so 5000 matches nothing.
    int32_t sMissing = 5000;
    int32_t sMissingLen = 0;
    char    sText[8] = "zz";
    ASSERT_EQ(ulnBindParameter(mStmt, 1, nullptr, 1, 1, 12, 20, 0, sText, 8, nullptr), SQL_SUCCESS);
    ASSERT_EQ(ulnBindParameter(mStmt, 2, nullptr, 1, -16, 4, 0, 0, &sMissing, 4, &sMissingLen), SQL_SUCCESS);
    // The UPDATE has two parameters, but the INSERT left a third record in the APD. It is removed
    // so that it is not taken for a bound parameter.
    ulnDescRec *sStale = ulnDescGetDescRec(ulnStmtGetApd(mStmt), 3);
    if (sStale != nullptr) {
        ASSERT_EQ(ulnDescRemoveDescRec(ulnStmtGetApd(mStmt), sStale, 0), 0);
    }
    sStatus[0] = 9;
    mStmt->mTotalAffectedRowCount = 0;  // a new execution: no row of it touched one yet
    (void)executeArray(1);
    EXPECT_EQ(mFn.mSqlReturn, SQL_NO_DATA) << diag();
    EXPECT_EQ(sStatus[0], SQL_PARAM_SUCCESS);
    // sStatus ends with this function while the statement lives until TearDown, so the pointer is
    // withdrawn first.
    ulnStmtSetAttrParamStatusPtr(mStmt, nullptr);
}
