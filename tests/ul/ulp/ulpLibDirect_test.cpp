// Direct statements end to end through ulpDoEmsql against the SQL test server: SELECT
// INTO and its single-row rule through the statement cache, what a re-run sends again,
// array DML with its status and row-error arrays, the uncached path, EXECUTE IMMEDIATE,
// FREE LOB and the re-preparation after a failover.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "cm/cmp/cmp.h"
#include "support/zephsrv/zephsrv_sql_codec.h"
#include "ulp_test_server.h"

namespace {

using zeph::test::esqlConnect;
using zeph::test::EsqlResult;
using zeph::test::esqlRun;
using zeph::test::EsqlStatement;
using zeph::test::esqlVar;
using zeph::test::kStmtCacheEntries;
namespace sql = zeph::test::sql;

const std::vector<uint8_t> kCacheOn = {0, 0, 1};
const std::vector<uint8_t> kCacheOff = {0, 0, 0};

class EsqlDirect : public zeph::test::EsqlConnectedTest {
protected:
    void configure(zeph::test::SqlServerConfig &aConfig) const override
    {
        aConfig.mInitSql =
            "CREATE TABLE t (a INTEGER);"
            "CREATE TABLE k (id BIGINT PRIMARY KEY, v BIGINT, name VARCHAR(20));"
            "INSERT INTO k VALUES (1, 10, 'one'), (2, 20, 'two'), (3, NULL, 'three');";
    }

    // A statement of aKind with its text, the statement cache on.
    static EsqlStatement &cached(EsqlStatement &aStmt, const std::string &aText)
    {
        return aStmt.text(aText).options(kCacheOn);
    }

    EsqlResult run(uint32_t aKind, const std::string &aText, const std::vector<uint8_t> &aOptions = kCacheOn)
    {
        EsqlStatement sStmt(aKind);
        return sStmt.text(aText).options(aOptions).run();
    }
};

// SELECT INTO by key, as halvex runs it: 64-bit keys in, 64-bit targets out.
struct SelectCase {
    const char *mWhere;
    int32_t     mSqlcode;
    const char *mSqlstate;
    int32_t     mCaSqlcode;
    int32_t     mRows;
    int64_t     mV;  // the target after the statement
};

TEST_F(EsqlDirect, SelectIntoReportsNoneOneOrTooManyRows)
{
    const SelectCase kCases[] = {
        {"id = ?", 100, "02000", 100, 0, -7},
        {"id = ? - 1", 0, "00000", 0, 1, 10},
        // The first row stays in the target when a second one is there.
        {"id >= ? - 1 ORDER BY id", -331880, "", -1, 1, 10},
    };
    for (const SelectCase &sCase : kCases) {
        int64_t       sKey = 2;
        int64_t       sV = -7;
        int32_t       sInd = 0;
        EsqlStatement sStmt(S_DirectSEL);
        cached(sStmt, std::string("SELECT v FROM k WHERE ") + sCase.mWhere)
            .host(esqlVar(&sKey, H_LONG, ULP_HV_IN, sizeof(sKey)))
            .host(esqlVar(&sV, H_LONG, ULP_HV_OUT, sizeof(sV), &sInd));
        if (std::string(sCase.mWhere) == "id = ?") {
            sKey = 99;
        }
        EsqlResult sResult = sStmt.run();
        EXPECT_EQ(sResult.mSqlcode, sCase.mSqlcode) << sCase.mWhere << ": " << sResult.mMessage;
        EXPECT_EQ(sResult.mSqlstate, sCase.mSqlstate) << sCase.mWhere;
        EXPECT_EQ(sResult.mCaSqlcode, sCase.mCaSqlcode) << sCase.mWhere;
        EXPECT_EQ(sResult.mRowsProcessed, sCase.mRows) << sCase.mWhere;
        EXPECT_EQ(sV, sCase.mV) << sCase.mWhere;
        if (sCase.mSqlcode == -331880) {
            EXPECT_EQ(sResult.mMessage, "Too many rows returned.");
            EXPECT_EQ(sResult.mReturn, -1);
        }
    }
}

// A NULL into a target without indicator fails with "22002" unless option 1 lets it pass.
TEST_F(EsqlDirect, NullIntoTargetWithoutIndicatorFollowsOption1)
{
    for (uint8_t sOption1 : {0, 1}) {
        int64_t       sKey = 3;
        int64_t       sV = -7;
        EsqlStatement sStmt(S_DirectSEL);
        sStmt.text("SELECT v FROM k WHERE id = ?")
            .options({0, sOption1, 1})
            .host(esqlVar(&sKey, H_LONG, ULP_HV_IN, sizeof(sKey)))
            .host(esqlVar(&sV, H_LONG, ULP_HV_OUT, sizeof(sV)));
        EsqlResult sResult = sStmt.run();
        if (sOption1 == 0) {
            EXPECT_EQ(sResult.mSqlstate, "22002") << sResult.mMessage;
            EXPECT_EQ(sResult.mCaSqlcode, -1);
        } else {
            EXPECT_EQ(sResult.mSqlcode, 0) << sResult.mMessage;
            EXPECT_EQ(sResult.mMessage, "Execute successfully");
            EXPECT_EQ(sResult.mRowsProcessed, 1);
        }
    }
}

// A cached text runs again without a prepare and without new parameter descriptions;
// a text one blank longer is another entry; a variable at the same address with a new
// declared length is bound again.
TEST_F(EsqlDirect, ReRunPreparesAndBindsNothingUnlessSomethingChanged)
{
    int64_t       sKey = 1;
    char          sName[21] = "";
    int32_t       sInd = 0;
    EsqlStatement sStmt(S_DirectSEL);
    cached(sStmt, "SELECT name FROM k WHERE id = ?")
        .host(esqlVar(&sKey, H_LONG, ULP_HV_IN, sizeof(sKey)))
        .host(esqlVar(sName, H_CHAR, ULP_HV_OUT, 4, &sInd));
    ASSERT_EQ(sStmt.run().mSqlcode, 0);
    EXPECT_STREQ(sName, "one");
    const uint32_t sPrepares = mServer->opCount(sql::kOpPrepare);
    const uint32_t sDescriptions = mServer->opCount(sql::kOpParamInfoSetList);
    sKey = 2;
    ASSERT_EQ(sStmt.run().mSqlcode, 0);
    EXPECT_STREQ(sName, "two");
    EXPECT_EQ(mServer->opCount(sql::kOpPrepare), sPrepares);
    EXPECT_EQ(mServer->opCount(sql::kOpParamInfoSetList), sDescriptions);

    // The same address with room for a longer name: the column is bound again.
    sKey = 3;
    sStmt.var(1).mLen = sizeof(sName);
    sStmt.var(1).mMaxlen = sizeof(sName);
    ASSERT_EQ(sStmt.run().mSqlcode, 0);
    EXPECT_STREQ(sName, "three") << "the old binding had room for 3 characters";
    EXPECT_EQ(sInd, 5);

    EsqlStatement sBlank(S_DirectSEL);
    cached(sBlank, "SELECT name FROM k WHERE id = ? ")
        .host(esqlVar(&sKey, H_LONG, ULP_HV_IN, sizeof(sKey)))
        .host(esqlVar(sName, H_CHAR, ULP_HV_OUT, sizeof(sName), &sInd));
    ASSERT_EQ(sBlank.run().mSqlcode, 0);
    EXPECT_EQ(mServer->opCount(sql::kOpPrepare), sPrepares + 1);
}

// The cache holds 1000 texts: the 1001st pushes out the first, which then prepares again.
TEST_F(EsqlDirect, TheThousandAndFirstTextEvictsTheFirst)
{
    auto sText = [](int i) { return "SELECT v FROM k WHERE id = " + std::to_string(i % 3 + 1) + " OR " + std::to_string(i) + " < 0"; };
    const uint32_t sStart = mServer->opCount(sql::kOpPrepare);
    for (int i = 0; i <= kStmtCacheEntries; i++) {
        int64_t       sV = 0;
        int32_t       sInd = 0;
        EsqlStatement sStmt(S_DirectSEL);
        cached(sStmt, sText(i)).host(esqlVar(&sV, H_LONG, ULP_HV_OUT, sizeof(sV), &sInd));
        ASSERT_EQ(sStmt.run().mSqlcode, 0) << i;
    }
    EXPECT_EQ(mServer->opCount(sql::kOpPrepare), sStart + kStmtCacheEntries + 1);
    EXPECT_EQ(mConn->mCacheTab.mNumNode, kStmtCacheEntries);
    for (int i : {1, 0}) {  // the second text is still there, the first is not
        int64_t       sV = 0;
        int32_t       sInd = 0;
        EsqlStatement sStmt(S_DirectSEL);
        cached(sStmt, sText(i)).host(esqlVar(&sV, H_LONG, ULP_HV_OUT, sizeof(sV), &sInd));
        ASSERT_EQ(sStmt.run().mSqlcode, 0);
    }
    EXPECT_EQ(mServer->opCount(sql::kOpPrepare), sStart + kStmtCacheEntries + 2);
}

// Without the cache a statement runs directly on the connection's default statement,
// which is dropped and allocated again after it, whatever the kind.
TEST_F(EsqlDirect, UncachedStatementsRunOnAFreshDefaultStatement)
{
    struct Case {
        uint32_t                    mKind;
        const char                 *mText;
        const std::vector<uint8_t> *mOptions;
    };
    const Case kCases[] = {
        {S_DirectDML, "INSERT INTO t VALUES (1)", &kCacheOff},
        {S_DirectOTH, "INSERT INTO t VALUES (2)", &kCacheOn},  // never cached
        {S_DirectANY, "INSERT INTO t VALUES (3)", &kCacheOff},
    };
    for (const Case &sCase : kCases) {
        void      *sBefore = mConn->mHstmt;
        EsqlResult sResult = run(sCase.mKind, sCase.mText, *sCase.mOptions);
        EXPECT_EQ(sResult.mSqlcode, 0) << sCase.mText << ": " << sResult.mMessage;
        EXPECT_NE(mConn->mHstmt, nullptr);
        EXPECT_NE(mConn->mHstmt, sBefore) << sCase.mText;
    }
    EXPECT_EQ(mConn->mCacheTab.mNumNode, 0);
    int64_t       sSum = 0;
    EsqlStatement sStmt(S_DirectSEL);
    sStmt.text("SELECT sum(a) FROM t").options(kCacheOff).host(esqlVar(&sSum, H_LONG, ULP_HV_OUT, sizeof(sSum)));
    EXPECT_EQ(sStmt.run().mSqlcode, 0);
    EXPECT_EQ(sSum, 6);

    // A failing uncached statement still leaves a default statement behind.
    EsqlResult sFailed = run(S_DirectDML, "INSERT INTO nowhere VALUES (1)", kCacheOff);
    EXPECT_LT(sFailed.mSqlcode, 0);
    EXPECT_NE(mConn->mHstmt, nullptr);
    EXPECT_EQ(run(S_DirectDML, "DELETE FROM t", kCacheOff).mRowsProcessed, 3);
}

// Kind 5 with option value 3 (ROLLBACK ... RELEASE) ends the connection after the text.
TEST_F(EsqlDirect, RollbackReleaseDisconnects)
{
    ASSERT_EQ(esqlRun(S_AutoCommit, nullptr, 0).mSqlcode, 0);
    ASSERT_EQ(run(S_DirectDML, "INSERT INTO t VALUES (9)").mSqlcode, 0);
    EsqlStatement sStmt(S_DirectRB);
    EsqlResult    sResult = sStmt.text("ROLLBACK").option(3).run();
    EXPECT_EQ(sResult.mSqlcode, 0) << sResult.mMessage;
    EXPECT_EQ(ulpLibConGetDefaultConn()->mHenv, nullptr);
    EXPECT_EQ(esqlRun(S_Commit).mSqlcode, -2) << "no connection is left";
    ASSERT_EQ(esqlConnect(nullptr, "sys", "manager", text().c_str()).mSqlcode, 0);
    int64_t       sCount = -1;
    EsqlStatement sCountStmt(S_DirectSEL);
    cached(sCountStmt, "SELECT count(*) FROM t").host(esqlVar(&sCount, H_LONG, ULP_HV_OUT, sizeof(sCount)));
    EXPECT_EQ(sCountStmt.run().mSqlcode, 0);
    EXPECT_EQ(sCount, 0) << "the insert was rolled back";
}

TEST_F(EsqlDirect, ExecuteImmediateRunsTextOnTheDefaultStatement)
{
    EsqlStatement sCreate(S_ExecIm);
    EsqlResult    sResult = sCreate.text("CREATE TABLE imm (a INTEGER)").run();
    EXPECT_EQ(sResult.mSqlcode, 0) << sResult.mMessage;
    EsqlStatement sInsert(S_ExecIm);
    sResult = sInsert.text("INSERT INTO imm SELECT id FROM k").run();
    EXPECT_EQ(sResult.mSqlcode, 0) << sResult.mMessage;
    EXPECT_EQ(sResult.mRowsProcessed, 3);
    EsqlStatement sBad(S_ExecIm);
    sResult = sBad.text("SELECT FROM").run();
    EXPECT_LT(sResult.mSqlcode, 0);
    EXPECT_EQ(sResult.mCaSqlcode, -1);
    EXPECT_EQ(sResult.mReturn, -1);
}

// EXECUTE IMMEDIATE, and a direct statement, without a statement to run: no text, an
// empty one, blanks only. Each is refused before anything reaches the server.
TEST_F(EsqlDirect, AnEmptyStatementTextIsRefused)
{
    struct Case {
        uint32_t    mKind;
        const char *mText;  // null: no text at all
    } sCases[] = {
        {S_ExecIm, ""}, {S_ExecIm, nullptr}, {S_ExecIm, "  \t\n"}, {S_DirectDML, nullptr}, {S_DirectOTH, ""},
    };
    for (const Case &sCase : sCases) {
        const std::string sWhat = "kind " + std::to_string(sCase.mKind) + " [" + (sCase.mText ? sCase.mText : "null") + "]";
        EsqlStatement sStmt(sCase.mKind);
        if (sCase.mText != nullptr) {
            sStmt.text(sCase.mText);
        }
        const uint32_t sExecutes = prepares() + mServer->opCount(CMP_OP_DB_ExecuteV2);
        EsqlResult     sResult = sStmt.options(kCacheOn).run();
        EXPECT_EQ(sResult.mReturn, -1) << sWhat;
        EXPECT_EQ(sResult.mCaSqlcode, -1) << sWhat;
        EXPECT_EQ(sResult.mSqlcode, -(int32_t)(ULP_ERR_EMPTY_QUERY >> 12)) << sWhat;
        EXPECT_EQ(sResult.mSqlstate, "42000") << sWhat;
        EXPECT_EQ(sResult.mMessage, "The statement text is empty.") << sWhat;
        EXPECT_EQ(prepares() + mServer->opCount(CMP_OP_DB_ExecuteV2), sExecutes) << sWhat;
    }
}

// "Too many rows" leaves the first row whole: a character target whose element-size
// field is 0 (sized by its declared length) and a VARCHAR whose length field matches
// its text.
TEST_F(EsqlDirect, TooManyRowsLeavesTheWholeFirstRow)
{
    int32_t sId = -7;
    char    sName[11] = "guard";
    char    sVarchar[11] = "guard";
    int32_t sVarcharInd = 0;
    int32_t sVarcharLength = -99;
    ulpHostVar sNameVar = esqlVar(sName, H_CHAR, ULP_HV_OUT, sizeof(sName));
    sNameVar.mSizeof = 0;  // as a precompiler may leave it for a character array
    ulpHostVar sVarcharVar = esqlVar(sVarchar, H_VARCHAR, ULP_HV_OUT, sizeof(sVarchar), &sVarcharInd);
    sVarcharVar.mVcInd = &sVarcharLength;
    for (const std::vector<uint8_t> &sOptions : {kCacheOn, kCacheOff}) {
        EsqlStatement sStmt(S_DirectSEL);
        sStmt.text("SELECT id, name, name FROM k WHERE id <> 2 ORDER BY id")
            .options(sOptions)
            .host(esqlVar(&sId, H_INT, ULP_HV_OUT, 4))
            .host(sNameVar)
            .host(sVarcharVar);
        EsqlResult sResult = sStmt.run();
        EXPECT_EQ(sResult.mSqlcode, -331880) << sResult.mMessage;
        EXPECT_EQ(sId, 1);
        EXPECT_STREQ(sName, "one");
        EXPECT_STREQ(sVarchar, "one");
        EXPECT_EQ(sVarcharInd, 3);
        EXPECT_EQ(sVarcharLength, 3) << "the length of the text the target holds";
    }
}

// The driver writes its rows-fetched count into the statement node through the pointer
// it keeps: a re-preparation mark set beside it (a failover between the re-preparation
// and the fetch) survives the fetch.
TEST_F(EsqlDirect, TheRowsFetchedCountLeavesTheRepreparationMark)
{
    int64_t       sKey = 1;
    int64_t       sV = 0;
    EsqlStatement sStmt(S_DirectSEL);
    cached(sStmt, "SELECT v FROM k WHERE id = ?")
        .host(esqlVar(&sV, H_LONG, ULP_HV_OUT, sizeof(sV)))
        .host(esqlVar(&sKey, H_LONG, ULP_HV_IN, sizeof(sKey)));
    ASSERT_EQ(sStmt.run().mSqlcode, 0);
    ulpStmtNode *sNode = ulpLibStLookupUnnamedStmt(&mConn->mCacheTab, "SELECT v FROM k WHERE id = ?");
    ASSERT_NE(sNode, nullptr);
    sKey = 2;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(sNode->mStmt)));
    sNode->mNeedReprepare = 1;
    sNode->mRowsFetched = 77;
    sStmt.pointAtResultAreas();
    EXPECT_EQ(ulpFetchCore(mConn, sNode, sNode->mStmt, &sStmt.record()), 0) << ulpGetSqlca()->sqlerrm.sqlerrmc;
    EXPECT_EQ(sV, 20);
    EXPECT_EQ(sNode->mRowsFetched, 1u);
    EXPECT_EQ(sNode->mNeedReprepare, 1);
    (void)SQLFreeStmt(sNode->mStmt, SQL_CLOSE);
    sNode->mNeedReprepare = 0;
    ulpLibStReleaseUnnamedStmt(sNode);
}

// A SELECT INTO whose link goes at each of its requests reports the link failure,
// through the cache and without it: its SQLSTATE, the driver's code and its message,
// never the message of the statement before.
TEST_F(EsqlDirect, SelectIntoOnALostLinkReportsTheLinkFailure)
{
    struct Case {
        uint8_t              mOp;
        zeph::test::SqlFault mFault;
    } sCases[] = {
        {CMP_OP_DB_Prepare, zeph::test::SqlFault::CloseBeforeReply},
        {CMP_OP_DB_ExecuteV2, zeph::test::SqlFault::CloseBeforeReply},
        {CMP_OP_DB_ExecuteV2, zeph::test::SqlFault::CloseMidReply},
        {CMP_OP_DB_FetchV2, zeph::test::SqlFault::CloseBeforeReply},
        {CMP_OP_DB_Free, zeph::test::SqlFault::CloseBeforeReply},
    };
    for (const Case &sCase : sCases) {
        for (const std::vector<uint8_t> &sOptions : {kCacheOn, kCacheOff}) {
            const std::string sWhat = "op " + std::to_string(sCase.mOp) + " fault " + std::to_string((int)sCase.mFault) +
                                      (sOptions == kCacheOn ? " cached" : " uncached");
            (void)zeph::test::esqlRun(S_Disconnect);
            zeph::test::SqlServerConfig sConfig;
            configure(sConfig);
            sConfig.mFaults.push_back({.mOp = sCase.mOp, .mOccurrence = 1, .mFault = sCase.mFault});
            mServer = std::make_unique<zeph::test::ZephSqlServer>(sConfig);
            ASSERT_TRUE(mServer->start(1)) << mServer->error();
            ASSERT_EQ(esqlConnect(nullptr, "sys", "manager", text().c_str()).mSqlcode, 0) << sWhat;
            int64_t       sV = 0;
            EsqlStatement sStmt(S_DirectSEL);
            sStmt.text("SELECT v FROM k WHERE id = 1").options(sOptions).host(esqlVar(&sV, H_LONG, ULP_HV_OUT, sizeof(sV)));
            EsqlResult sResult = sStmt.run();
            if (mServer->opCount(sCase.mOp) == 0) {
                continue;  // this path sends no such request
            }
            EXPECT_EQ(sResult.mReturn, -1) << sWhat;
            EXPECT_EQ(sResult.mCaSqlcode, -1) << sWhat;
            EXPECT_EQ(sResult.mSqlstate.substr(0, 2), "08") << sWhat << ": " << sResult.mMessage;
            EXPECT_LT(sResult.mSqlcode, -1) << sWhat << ": the driver's native code";
            EXPECT_NE(sResult.mMessage.find("Communication link failure"), std::string::npos)
                << sWhat << ": " << sResult.mMessage;
        }
    }
}

class EsqlArrays : public EsqlDirect {
protected:
    void configure(zeph::test::SqlServerConfig &aConfig) const override
    {
        aConfig.mInitSql = "CREATE TABLE t (a INTEGER);"
                           "CREATE TABLE o (id BIGINT PRIMARY KEY);"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10001) "
                           "INSERT INTO o SELECT i FROM n;";
    }

    int64_t countO()
    {
        int64_t       sCount = -1;
        EsqlStatement sStmt(S_DirectSEL);
        cached(sStmt, "SELECT count(*) FROM o").host(esqlVar(&sCount, H_LONG, ULP_HV_OUT, sizeof(sCount)));
        EXPECT_EQ(sStmt.run().mSqlcode, 0);
        return sCount;
    }
};

// dremot's DELETE: 10000 keys of an array of 10001 with a FOR count, committed through
// the runtime, then the whole array (the last key is the only one left).
TEST_F(EsqlArrays, ArrayDeleteWithForCountReportsRowsAndStatuses)
{
    ASSERT_EQ(esqlRun(S_AutoCommit, nullptr, 0).mSqlcode, 0);
    std::vector<int64_t> sKeys(10001);
    std::iota(sKeys.begin(), sKeys.end(), 1);
    std::vector<uint16_t> sStatus(10001, 99);
    EsqlStatement         sStmt(S_DirectDML);
    cached(sStmt, "DELETE FROM o WHERE id = ?")
        .host(esqlVar(sKeys.data(), H_LONG, ULP_HV_IN, sizeof(int64_t), nullptr, 10001))
        .iters(10000);
    sStmt.record().mStatusptr = sStatus.data();
    EsqlResult sResult = sStmt.run();
    ASSERT_EQ(sResult.mSqlcode, 0) << sResult.mMessage;
    EXPECT_EQ(sResult.mRowsProcessed, 10000);
    EXPECT_EQ(sResult.mRowsSucceeded, 10000);
    EXPECT_EQ(std::count(sStatus.begin(), sStatus.begin() + 10000, SQL_PARAM_SUCCESS), 10000);
    EXPECT_EQ(sStatus[10000], 99) << "the FOR count leaves the last entry alone";
    EXPECT_EQ(esqlRun(S_Commit, nullptr, 0).mSqlcode, 0);
    EXPECT_EQ(countO(), 1);

    // The driver reports a DELETE row that found nothing as no data; the statement is a
    // success while a row deleted one: only the last key still deletes.
    sStmt.iters(0);
    sResult = sStmt.run();
    EXPECT_EQ(sResult.mSqlcode, 0) << sResult.mMessage;
    EXPECT_EQ(sResult.mRowsProcessed, 1);
    EXPECT_EQ(sResult.mRowsSucceeded, 1);
    EXPECT_EQ(sStatus[10000], SQL_PARAM_SUCCESS);
    EXPECT_NE(sStatus[0], SQL_PARAM_SUCCESS);
    EXPECT_EQ(countO(), 0);

    // With no row left, no key deletes one: no data (SQLCODE 100).
    sResult = sStmt.run();
    EXPECT_EQ(sResult.mSqlcode, 100) << sResult.mMessage;
    EXPECT_EQ(sResult.mRowsProcessed, 0);
    EXPECT_EQ(sResult.mRowsSucceeded, 0);
    EXPECT_NE(sStatus[10000], SQL_PARAM_SUCCESS);
}

// An INSERT array with duplicate keys: each failing row gets its native error in the
// row-error array, the others 0; the statuses say which rows failed.
TEST_F(EsqlArrays, ArrayInsertPutsNativeErrorsAtFailingRowsOnly)
{
    int64_t               sKeys[6] = {20001, 5, 20002, 6, 20003, 20004};
    std::vector<uint16_t> sStatus(6, 99);
    std::vector<int32_t>  sErrors(6, -1);
    EsqlStatement         sStmt(S_DirectDML);
    cached(sStmt, "INSERT INTO o VALUES (?)").host(esqlVar(sKeys, H_LONG, ULP_HV_IN, sizeof(int64_t), nullptr, 6));
    sStmt.record().mStatusptr = sStatus.data();
    sStmt.record().mErrCodeptr = sErrors.data();
    EsqlResult sResult = sStmt.run();
    EXPECT_NE(sResult.mSqlcode, 0);
    EXPECT_EQ(sResult.mRowsSucceeded, 4);
    for (int i = 0; i < 6; i++) {
        const bool sDuplicate = sKeys[i] < 20000;
        EXPECT_EQ(sStatus[i], sDuplicate ? SQL_PARAM_ERROR : SQL_PARAM_SUCCESS) << i;
        EXPECT_EQ(sErrors[i] != 0, sDuplicate) << i << ": " << sErrors[i];
    }
    EXPECT_EQ(sErrors[1], sErrors[3]);

    EXPECT_EQ(mConn->mCacheTab.mNumNode, 0) << "a failed first execution keeps no cache entry";
}

// Diagnostics whose rows lie past the row-error array write nothing there.
TEST_F(EsqlArrays, RowErrorsPastTheArrayAreIgnored)
{
    void *sHstmt = nullptr;
    ASSERT_EQ(SQLAllocStmt(mConn->mHdbc, &sHstmt), SQL_SUCCESS);
    int64_t sKeys[6] = {20001, 5, 20002, 6, 20003, 7};
    ASSERT_EQ(SQLBindParameter(sHstmt, 1, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, sKeys, 0, nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(sHstmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(6), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirect(sHstmt, reinterpret_cast<SQLCHAR *>(const_cast<char *>("INSERT INTO o VALUES (?)")),
                            SQL_NTS),
              SQL_ERROR);
    // Rows 2, 4 and 6 failed; an array of three entries takes only row 2's error.
    std::vector<int32_t> sErrors = {-1, -1, -1, 0x7A7A7A7A, 0x7A7A7A7A, 0x7A7A7A7A};
    EsqlStatement        sStmt(S_DirectDML);
    ASSERT_EQ(ulpGetOnerrErrCodeCore(mConn, &sStmt.record(), sHstmt, sErrors.data(), 3), 0);
    EXPECT_NE(sErrors[1], -1) << "row 2 is inside the array";
    EXPECT_EQ(sErrors[0], -1);
    EXPECT_EQ(sErrors[2], -1);
    for (size_t i = 3; i < sErrors.size(); i++) {
        EXPECT_EQ(sErrors[i], 0x7A7A7A7A) << "entry " << i << " lies past the array";
    }
    EXPECT_EQ(SQLFreeStmt(sHstmt, SQL_DROP), SQL_SUCCESS);
}

// FOR n ATOMIC counts every row it stored as succeeded, cached or not, with a FOR count of
// the arrays' size or below it; an atomic array with a key the table has stores nothing
// and counts none, while a plain one counts the rows it stored.
TEST_F(EsqlArrays, AtomicArraysCountEveryStoredRow)
{
    const struct {
        const char          *mName;
        std::vector<uint8_t> mOptions;
        uint32_t             mAtomic;
        uint32_t             mFor;
        int64_t              mDuplicate;  // a key in the table at the array's second row, or 0
        int32_t              mSucceeded;
        int64_t              mAdded;      // rows of o after the statement, beyond the 10001
    } kCases[] = {
        {"FOR 4 ATOMIC, cached", kCacheOn, 1, 4, 0, 4, 4},
        {"FOR 4 ATOMIC, uncached", kCacheOff, 1, 4, 0, 4, 4},
        {"FOR 3 ATOMIC, cached", kCacheOn, 1, 3, 0, 3, 3},
        {"FOR 3 ATOMIC, uncached", kCacheOff, 1, 3, 0, 3, 3},
        {"FOR 3 ATOMIC, cached, a duplicate", kCacheOn, 1, 3, 7, 0, 0},
        {"FOR 4 ATOMIC, uncached, a duplicate", kCacheOff, 1, 4, 7, 0, 0},
        {"FOR 3, a duplicate", kCacheOn, 0, 3, 7, 2, 2},
        {"FOR 3", kCacheOff, 0, 3, 0, 3, 3},
    };
    int64_t sBase = 30000;
    for (const auto &sCase : kCases) {
        SCOPED_TRACE(sCase.mName);
        int64_t sKeys[4] = {sBase + 1, sCase.mDuplicate != 0 ? sCase.mDuplicate : sBase + 2, sBase + 3, sBase + 4};
        sBase += 10;
        std::vector<uint16_t> sStatus(4, 99);
        const int64_t         sBefore = countO();
        EsqlStatement         sStmt(S_DirectDML);
        sStmt.text("INSERT INTO o VALUES (?)")
            .options(sCase.mOptions)
            .host(esqlVar(sKeys, H_LONG, ULP_HV_IN, sizeof(int64_t), nullptr, 4))
            .iters(sCase.mFor);
        sStmt.record().mIsAtomic = sCase.mAtomic;
        sStmt.record().mStatusptr = sStatus.data();
        EsqlResult sResult = sStmt.run();
        EXPECT_EQ(sResult.mSqlcode == 0, sCase.mDuplicate == 0) << sResult.mMessage;
        EXPECT_EQ(sResult.mRowsSucceeded, sCase.mSucceeded);
        EXPECT_EQ(countO() - sBefore, sCase.mAdded);
    }
}

// An input indicator below SQL_NTS refuses the execution; FOR 0 with ATOMIC refuses the
// statement before anything runs.
TEST_F(EsqlArrays, BadIndicatorAndZeroAtomicForAreRefused)
{
    int64_t       sKey = 1;
    int32_t       sInd = -4;
    EsqlStatement sStmt(S_DirectDML);
    cached(sStmt, "DELETE FROM o WHERE id = ?").host(esqlVar(&sKey, H_LONG, ULP_HV_IN, sizeof(sKey), &sInd));
    EsqlResult sResult = sStmt.run();
    EXPECT_EQ(sResult.mSqlcode, -1);
    EXPECT_EQ(sResult.mMessage, "Invalid indicator: -4");
    EXPECT_EQ(sResult.mSqlstate, "");

    int64_t       sKeys[3] = {1, 2, 3};
    EsqlStatement sAtomic(S_DirectDML);
    cached(sAtomic, "DELETE FROM o WHERE id = ?").host(esqlVar(sKeys, H_LONG, ULP_HV_IN, sizeof(int64_t), nullptr, 3));
    sAtomic.record().mIsAtomic = 1;
    sResult = sAtomic.run();
    EXPECT_EQ(sResult.mSqlcode, -331888);
    EXPECT_EQ(sResult.mMessage, "A FOR clause must execute at least once.");
    EXPECT_EQ(countO(), 10001);
}

class EsqlDirectFailover : public EsqlDirect {
protected:
    size_t listeners() const override { return 2; }
    std::string connectText() const override { return failoverText(); }
};

// "Failover success" fails the statement that met it; the next run of the cached text
// prepares it again on the new session and succeeds.
TEST_F(EsqlDirectFailover, NextUseAfterFailoverPreparesAgain)
{
    int64_t       sKey = 1;
    int64_t       sV = 0;
    EsqlStatement sStmt(S_DirectSEL);
    cached(sStmt, "SELECT v FROM k WHERE id = ?")
        .host(esqlVar(&sKey, H_LONG, ULP_HV_IN, sizeof(sKey)))
        .host(esqlVar(&sV, H_LONG, ULP_HV_OUT, sizeof(sV)));
    ASSERT_EQ(sStmt.run().mSqlcode, 0);
    const uint32_t sPrepares = mServer->opCount(sql::kOpPrepare);
    ASSERT_TRUE(mServer->stopListener(0));
    EsqlResult sResult = sStmt.run();
    EXPECT_EQ(sResult.mSqlcode, -332176) << sResult.mMessage;
    sKey = 2;
    sResult = sStmt.run();
    EXPECT_EQ(sResult.mSqlcode, 0) << sResult.mMessage;
    EXPECT_EQ(sV, 20);
    EXPECT_EQ(mServer->opCount(sql::kOpPrepare), sPrepares + 1);
    EXPECT_EQ(mConn->mCacheTab.mNumNode, 1);
}

class EsqlLobs : public EsqlDirect {
protected:
    void configure(zeph::test::SqlServerConfig &aConfig) const override
    {
        aConfig.mInitSql = "CREATE TABLE t (a INTEGER);"
                           "CREATE TABLE lobs (id INTEGER, b BLOB);"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10) "
                           "INSERT INTO lobs SELECT i, randomblob(i) FROM n;";
    }
};

// Ten locators fetched by one SELECT INTO; FREE LOB with FOR 4 frees the first four.
TEST_F(EsqlLobs, FreeLobWithForCountFreesThatMany)
{
    ASSERT_EQ(esqlRun(S_AutoCommit, nullptr, 0).mSqlcode, 0);  // locators live until the commit
    uint64_t      sLocators[10] = {};
    EsqlStatement sSelect(S_DirectSEL);
    cached(sSelect, "SELECT b FROM lobs ORDER BY id")
        .host(esqlVar(sLocators, H_BLOBLOCATOR, ULP_HV_OUT, sizeof(uint64_t), nullptr, 10));
    EsqlResult sResult = sSelect.run();
    ASSERT_EQ(sResult.mSqlcode, 0) << sResult.mMessage;
    EXPECT_EQ(sResult.mRowsProcessed, 10);

    EsqlStatement sFree(S_FreeLob);
    sResult = sFree.host(esqlVar(sLocators, H_BLOBLOCATOR, ULP_HV_IN, sizeof(uint64_t), nullptr, 10)).iters(4).run();
    EXPECT_EQ(sResult.mSqlcode, 0) << sResult.mMessage;
    EXPECT_EQ(sResult.mMessage, "Execute successfully");

    void *sHstmt = nullptr;
    ASSERT_EQ(SQLAllocStmt(mConn->mHdbc, &sHstmt), SQL_SUCCESS);
    for (uint32_t i = 0; i < 10; i++) {
        SQLUINTEGER sLength = 0;
        SQLRETURN   sRc = SQLGetLobLength(sHstmt, sLocators[i], SQL_C_BLOB_LOCATOR, &sLength);
        if (i < 4) {
            EXPECT_EQ(sRc, SQL_ERROR) << "locator " << i << " was freed";
        } else {
            EXPECT_EQ(sRc, SQL_SUCCESS) << i;
            EXPECT_EQ(sLength, i + 1);
        }
    }
    EXPECT_EQ(mServer->opCount(sql::kOpLobFree), 4u);
    (void)SQLFreeStmt(sHstmt, SQL_DROP);
}

} // namespace
