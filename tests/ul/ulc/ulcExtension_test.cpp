// The library's own functions through the exported names against the SQL test server:
// a fetched BLOB's locator read by SQLGetLob after SQLGetLobLength, SQLFreeLob's request
// waiting for the next call and the refusal of any later use of the freed locator; what
// SQLGetLob places and counts by locator, target and buffer size; where SQLGetLobLength
// is answered; the row count of a result set; preparing and binding by marker name; the
// plan text; the data-source dump.
#include "ul/ulc/ulc_test_api.h"

#include <cstdlib>
#include <filesystem>

#include <string>
#include <vector>

#include "support/zeph_test_support.h"

namespace {

using zeph::test::ApiTest;
using zeph::test::diagOf;
using zeph::test::text;

class LobApi : public ApiTest {
protected:
    std::string initSql() const override
    {
        return "CREATE TABLE l (id INTEGER PRIMARY KEY, b BLOB);"
               "INSERT INTO l VALUES (1, X'000102030405060708090A0B0C0D0E0F');";
    }
};

TEST_F(LobApi, ALocatorIsReadMeasuredAndFreedThroughTheExports)
{
    ASSERT_EQ(SQLExecDirect(mStmt, (SQLCHAR *)"SELECT b FROM l", SQL_NTS), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    ASSERT_EQ(SQLFetch(mStmt), SQL_SUCCESS);
    SQLUBIGINT sLocator = 0;
    SQLLEN     sInd = 0;
    ASSERT_EQ(SQLGetData(mStmt, 1, SQL_C_BLOB_LOCATOR, &sLocator, sizeof(sLocator), &sInd), SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, mStmt);

    SQLHSTMT sLobStmt = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, mDbc, &sLobStmt), SQL_SUCCESS);
    SQLUINTEGER sLength = 0;
    ASSERT_EQ(SQLGetLobLength(sLobStmt, sLocator, SQL_C_BLOB_LOCATOR, &sLength), SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, sLobStmt);
    EXPECT_EQ(sLength, 16u);
    unsigned char sBytes[8] = {};
    SQLUINTEGER   sRead = 0;
    ASSERT_EQ(SQLGetLob(sLobStmt, SQL_C_BLOB_LOCATOR, sLocator, 10, 6, SQL_C_BINARY, sBytes, sizeof(sBytes), &sRead),
              SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, sLobStmt);
    EXPECT_EQ(sRead, 6u);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(sBytes), 6), std::string("\x0A\x0B\x0C\x0D\x0E\x0F", 6));

    ASSERT_EQ(SQLFreeLob(sLobStmt, sLocator), SQL_SUCCESS);
    EXPECT_EQ(mServer->opCount(56), 0u) << "the free waits for the next request";
    EXPECT_EQ(SQLGetLob(sLobStmt, SQL_C_BLOB_LOCATOR, sLocator, 0, 1, SQL_C_BINARY, sBytes, 1, &sRead), SQL_ERROR);
    EXPECT_EQ(mServer->opCount(56), 1u);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sLobStmt), SQL_SUCCESS);
}

TEST_F(LobApi, RowsOfTheResultAndBindingByName)
{
    ASSERT_EQ(SQLExecDirect(mStmt, (SQLCHAR *)"INSERT INTO l VALUES (2, X'00'), (3, X'01')", SQL_NTS), SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, mStmt);
    ASSERT_EQ(SQLExecDirect(mStmt, (SQLCHAR *)"SELECT id FROM l", SQL_NTS), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    SQLLEN sRows = -7;
    ASSERT_EQ(SQLNumRows(mStmt, &sRows), SQL_SUCCESS);
    EXPECT_EQ(sRows, 3);
    ASSERT_EQ(SQLFreeStmt(mStmt, SQL_CLOSE), SQL_SUCCESS);

    // By name: both occurrences of :k take the one bound value; a null name binds by number.
    const char *kText = "SELECT count(*) FROM l WHERE id >= :k AND id <= :k + 1 AND id <> :skip";
    ASSERT_EQ(SQLPrepareByName(mStmt, (SQLCHAR *)kText, SQL_NTS, (SQLCHAR *)"by name"), SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, mStmt);
    SQLINTEGER sK = 2, sSkip = 3;
    ASSERT_EQ(SQLBindParameterByNameBeta(mStmt, (SQLCHAR *)"k", 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &sK,
                                         0, nullptr),
              SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, mStmt);
    ASSERT_EQ(SQLBindParameterByNameBeta(mStmt, nullptr, 3, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &sSkip,
                                         0, nullptr),
              SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, mStmt);
    ASSERT_EQ(SQLExecute(mStmt), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    ASSERT_EQ(SQLFetch(mStmt), SQL_SUCCESS);
    SQLINTEGER sCount = 0;
    ASSERT_EQ(SQLGetData(mStmt, 1, SQL_C_SLONG, &sCount, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(sCount, 1) << "ids 2 and 3 lie in [2, 3]; 3 is skipped";
}

// A BLOB of 16 bytes and a CLOB of UTF-8 text, read through their locators.
class LobRead : public ApiTest {
protected:
    std::string initSql() const override
    {
        return "CREATE TABLE r (id INTEGER PRIMARY KEY, b BLOB, c CLOB);"
               "INSERT INTO r VALUES (1, X'000102030405060708090A0B0C0D0E0F', 'x\xC3\xA9yz hello');"
               "INSERT INTO r VALUES (2, X'FF', 'two');"
               "INSERT INTO r VALUES (3, X'', 'three');";
    }
    // Row aId's two locators, fetched on aStmt, which stays on that row.
    void locators(SQLHSTMT aStmt, int aId, SQLUBIGINT *aBlob, SQLUBIGINT *aClob)
    {
        std::string sSql = "SELECT b, c FROM r WHERE id = " + std::to_string(aId);
        ASSERT_EQ(SQLExecDirect(aStmt, text(sSql.c_str()), SQL_NTS), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, aStmt);
        ASSERT_EQ(SQLFetch(aStmt), SQL_SUCCESS);
        SQLLEN sInd = 0;
        ASSERT_EQ(SQLGetData(aStmt, 1, SQL_C_BLOB_LOCATOR, aBlob, sizeof(*aBlob), &sInd), SQL_SUCCESS);
        ASSERT_EQ(SQLGetData(aStmt, 2, SQL_C_CLOB_LOCATOR, aClob, sizeof(*aClob), &sInd), SQL_SUCCESS);
    }
    size_t requests() const { return mServer->messageLog().size(); }
};

std::string utf16(const std::u16string &aText)
{
    std::string sBytes;
    for (char16_t c : aText) {
        sBytes += (char)(c & 0xFF);
        sBytes += (char)(c >> 8);
    }
    return sBytes;
}

// What SQLGetLob places and counts, by locator type, target type and buffer size. The
// size read counts converted text as placed in the buffer (the client's set here is
// US7ASCII, the database's UTF8), and anything else as the LOB bytes the buffer took: a
// BLOB dumped as text counts its bytes, not the digits. A full buffer is no warning;
// nothing is terminated.
TEST_F(LobRead, GetLobPlacesAndCountsByLocatorTargetAndBufferSize)
{
    SQLUBIGINT sBlob = 0, sClob = 0;
    locators(mStmt, 1, &sBlob, &sClob);
    SQLHSTMT sLobStmt = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, mDbc, &sLobStmt), SQL_SUCCESS);
    struct Case {
        const char *mName;
        SQLSMALLINT mLocatorType;
        SQLUINTEGER mOffset, mSize;
        SQLSMALLINT mTarget;
        SQLUINTEGER mBufferSize;
        std::string mPlaced;
        SQLUINTEGER mSizeRead;
    };
    const Case kCases[] = {
        {"BLOB as binary", SQL_C_BLOB_LOCATOR, 2, 5, SQL_C_BINARY, 16, std::string("\x02\x03\x04\x05\x06", 5), 5},
        {"BLOB as binary, small buffer", SQL_C_BLOB_LOCATOR, 0, 10, SQL_C_BINARY, 4, std::string("\x00\x01\x02\x03", 4),
         4},
        {"BLOB dumped as text", SQL_C_BLOB_LOCATOR, 9, 3, SQL_C_CHAR, 16, "090A0B", 3},
        {"BLOB dumped as UTF-16", SQL_C_BLOB_LOCATOR, 1, 2, SQL_C_WCHAR, 16, utf16(u"0102"), 2},
        {"CLOB as binary", SQL_C_CLOB_LOCATOR, 0, 5, SQL_C_BINARY, 16, "x\xC3\xA9yz", 5},
        {"CLOB as UTF-16", SQL_C_CLOB_LOCATOR, 0, 5, SQL_C_WCHAR, 16, utf16(u"x\u00E9yz"), 8},
        {"CLOB as text, full buffer", SQL_C_CLOB_LOCATOR, 6, 5, SQL_C_CHAR, 3, "hel", 3},
    };
    for (const Case &sCase : kCases) {
        SCOPED_TRACE(sCase.mName);
        std::vector<char> sBuffer(sCase.mBufferSize + 4, '#');
        SQLUINTEGER       sRead = 999;
        EXPECT_EQ(SQLGetLob(sLobStmt, sCase.mLocatorType, sCase.mLocatorType == SQL_C_BLOB_LOCATOR ? sBlob : sClob,
                            sCase.mOffset, sCase.mSize, sCase.mTarget, sBuffer.data(), sCase.mBufferSize, &sRead),
                  SQL_SUCCESS)
            << diagOf(SQL_HANDLE_STMT, sLobStmt);
        EXPECT_EQ(sRead, sCase.mSizeRead);
        EXPECT_EQ(std::string(sBuffer.data(), sCase.mPlaced.size() + 1), sCase.mPlaced + "#") << "and nothing after";
    }
    // Size 0 asks nothing and counts nothing.
    size_t      sBefore = requests();
    char        sByte = '#';
    SQLUINTEGER sRead = 999;
    EXPECT_EQ(SQLGetLob(sLobStmt, SQL_C_BLOB_LOCATOR, sBlob, 3, 0, SQL_C_BINARY, &sByte, 1, &sRead), SQL_SUCCESS);
    EXPECT_EQ(sRead, 0u);
    EXPECT_EQ(sByte, '#');
    EXPECT_EQ(requests(), sBefore);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sLobStmt), SQL_SUCCESS);
}

// SQLGetLobLength on the statement that fetched the locator is answered from what the
// driver holds (the current row, the earlier rows of its cache); on another statement it
// asks the server. Either way the length is the one SQLite holds.
TEST_F(LobRead, GetLobLengthIsAnsweredFromTheRowsHeldOrByTheServer)
{
    ASSERT_EQ(SQLExecDirect(mStmt, text("SELECT b, c FROM r ORDER BY id"), SQL_NTS), SQL_SUCCESS);
    std::vector<SQLUBIGINT> sLocators;
    while (SQLFetch(mStmt) == SQL_SUCCESS) {
        SQLUBIGINT sBlob = 0, sClob = 0;
        SQLLEN     sInd = 0;
        ASSERT_EQ(SQLGetData(mStmt, 1, SQL_C_BLOB_LOCATOR, &sBlob, sizeof(sBlob), &sInd), SQL_SUCCESS);
        ASSERT_EQ(SQLGetData(mStmt, 2, SQL_C_CLOB_LOCATOR, &sClob, sizeof(sClob), &sInd), SQL_SUCCESS);
        sLocators.push_back(sBlob);
        sLocators.push_back(sClob);
    }
    ASSERT_EQ(sLocators.size(), 6u);
    const SQLUINTEGER kLengths[6] = {16, 11, 1, 3, 0, 5};
    SQLHSTMT          sOther = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, mDbc, &sOther), SQL_SUCCESS);
    for (size_t i = 0; i < sLocators.size(); i++) {
        SCOPED_TRACE(i);
        SQLSMALLINT sType = i % 2 == 0 ? SQL_C_BLOB_LOCATOR : SQL_C_CLOB_LOCATOR;
        SQLUINTEGER sLength = 999;
        size_t      sBefore = requests();
        ASSERT_EQ(SQLGetLobLength(mStmt, sLocators[i], sType, &sLength), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
        EXPECT_EQ(sLength, kLengths[i]);
        EXPECT_EQ(requests(), sBefore) << "held by the fetching statement";
        sLength = 999;
        ASSERT_EQ(SQLGetLobLength(sOther, sLocators[i], sType, &sLength), SQL_SUCCESS)
            << diagOf(SQL_HANDLE_STMT, sOther);
        EXPECT_EQ(sLength, kLengths[i]);
        EXPECT_EQ(mServer->messageLog().back(), "LobGetSize");
    }
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sOther), SQL_SUCCESS);
}

// The plan text of the statement's prepare, while the connection explains plans; it
// belongs to the statement and the next prepare replaces it.
TEST_F(LobRead, GetPlanGivesThePreparedStatementsPlan)
{
    SQLCHAR *sPlan = nullptr;
    ASSERT_EQ(SQLSetConnectAttr(mDbc, SQL_ATTR_EXPLAIN_PLAN, (SQLPOINTER)1, 0), SQL_SUCCESS)
        << diagOf(SQL_HANDLE_DBC, mDbc);
    ASSERT_EQ(SQLPrepare(mStmt, text("SELECT b FROM r WHERE id = 2"), SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(SQLGetPlan(mStmt, &sPlan), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    ASSERT_NE(sPlan, nullptr);
    EXPECT_NE(std::string(reinterpret_cast<char *>(sPlan)).find("SEARCH r"), std::string::npos) << sPlan;
    ASSERT_EQ(SQLPrepare(mStmt, text("SELECT b FROM r"), SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(SQLGetPlan(mStmt, &sPlan), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    EXPECT_NE(std::string(reinterpret_cast<char *>(sPlan)).find("SCAN r"), std::string::npos) << sPlan;
}

// The data-source file the driver's first start reads, printed through the exports with
// its passwords masked; a null or unknown name prints nothing.
TEST(DataSourceDump, PrintsTheFileTheDriverReadWithPasswordsMasked)
{
    zeph::test::TempDir sDir;
    std::filesystem::create_directories(sDir.path() / "conf");
    sDir.write("conf/zephalon_cli.ini", "[shop]\nSERVER=127.0.0.1\nUID=clerk\nPWD=s3cret\n[lab]\nPORT_NO=7\n");
    const char *sOld = std::getenv("ZEPHALON_HOME");
    std::string sSaved = sOld != nullptr ? sOld : "";
    setenv("ZEPHALON_HOME", sDir.path().c_str(), 1);
    SQLHENV sEnv = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &sEnv), SQL_SUCCESS);  // the first start reads the file

    testing::internal::CaptureStdout();
    EXPECT_EQ(SQLDumpDataSourceFromName(text("shop")), SQL_SUCCESS);
    std::string sShop = testing::internal::GetCapturedStdout();
    EXPECT_EQ(sShop, " DataSource:shop\nAttribute:Server,Value:127.0.0.1\nAttribute:UID,Value:clerk\n"
                     "Attribute:PWD,Value:********\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(SQLDumpDataSourceFromName(nullptr), SQL_SUCCESS);
    EXPECT_EQ(SQLDumpDataSourceFromName(text("nowhere")), SQL_SUCCESS);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    testing::internal::CaptureStdout();
    EXPECT_EQ(SQLDumpDataSources(), SQL_SUCCESS);
    std::string sAll = testing::internal::GetCapturedStdout();
    EXPECT_NE(sAll.find(sShop), std::string::npos) << sAll;
    EXPECT_NE(sAll.find(" DataSource:lab\nAttribute:PORT_NO,Value:7\n"), std::string::npos) << sAll;
    EXPECT_EQ(sAll.find("s3cret"), std::string::npos);

    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, sEnv), SQL_SUCCESS);  // the last stop forgets it
    if (sOld != nullptr) {
        setenv("ZEPHALON_HOME", sSaved.c_str(), 1);
    } else {
        unsetenv("ZEPHALON_HOME");
    }
}

}  // namespace
