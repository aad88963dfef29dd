// Files bound to LOB parameters and columns, through the exported names against the SQL
// test server, with the files in a temporary directory: the checks of the two bindings,
// array inserts from files (column-wise, and row-wise with a bind offset), a row refused
// alone, fetches into files by each file option, and names that fill their slots
// without a terminator. Covers the driver modules ulnBindFile and ulnLobBuffer.
#include "ul/ulc/ulc_test_api.h"

#include "support/zeph_test_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/zeph_test_support.h"
#include "support/zephsrv/zephsrv_sql_codec.h"
#include "support/zephsrv/zephsrv_sqlite_rows.h"

namespace {

using zeph::test::ApiTest;
using zeph::test::binaryValue;
using zeph::test::diagCount;
using zeph::test::diagOf;
using zeph::test::readFile;
using zeph::test::sqliteRows;
using zeph::test::sql::sqlHex;
using zeph::test::TempDir;
using zeph::test::text;

SQLINTEGER nativeOf(SQLHSTMT aStmt, SQLSMALLINT aRecord = 1)
{
    SQLINTEGER sNative = 0;
    SQLCHAR    sState[6];
    (void)SQLGetDiagRec(SQL_HANDLE_STMT, aStmt, aRecord, sState, &sNative, nullptr, 0, nullptr);
    return sNative;
}

SQLINTEGER rowOf(SQLHSTMT aStmt, SQLSMALLINT aRecord = 1)
{
    SQLLEN sRow = -99;
    (void)SQLGetDiagField(SQL_HANDLE_STMT, aStmt, aRecord, SQL_DIAG_ROW_NUMBER, &sRow, 0, nullptr);
    return sRow;
}

class FileBind : public ApiTest {
protected:
    std::string initSql() const override
    {
        return "CREATE TABLE f (id INTEGER PRIMARY KEY, b BLOB, c CLOB);"
               "INSERT INTO f VALUES (1, X'" + sqlHex(binaryValue(100000, 7)) + "', 'one');"
               "INSERT INTO f VALUES (2, NULL, NULL);"
               "INSERT INTO f VALUES (3, X'00FF', 'three');";
    }

    void SetUp() override
    {
        ApiTest::SetUp();
        ASSERT_EQ(SQLSetConnectAttr(mDbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0), SQL_SUCCESS);
    }

    void commit() { ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, mDbc, SQL_COMMIT), SQL_SUCCESS) << diagOf(SQL_HANDLE_DBC, mDbc); }

    void setStmtAttr(SQLINTEGER aAttribute, SQLPOINTER aValue)
    {
        ASSERT_EQ(SQLSetStmtAttr(mStmt, aAttribute, aValue, 0), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    }

    std::string path(const std::string &aName) const { return (mDir.path() / aName).string(); }

    std::string stored(const std::string &aSql) const
    {
        std::vector<std::string> sRows = sqliteRows(mServer->databasePath(), aSql);
        return sRows.size() == 1 ? sRows[0] : "rows: " + std::to_string(sRows.size());
    }

    size_t filesInDir() const
    {
        size_t sCount = 0;
        for (const auto &sEntry : std::filesystem::directory_iterator(mDir.path())) {
            (void)sEntry;
            sCount++;
        }
        return sCount;
    }

    TempDir mDir;
};

// Each binding's checks in their order: the first failure is the one reported, with one
// record, and nothing reaches the server.
TEST_F(FileBind, ChecksRunInOrderAndRefuseBeforeAnythingIsSent)
{
    char        sNames[2][16] = {};
    SQLLEN      sLengths[2] = {};
    SQLUINTEGER sOptions[2] = {SQL_FILE_READ, SQL_FILE_READ};
    SQLLEN      sInd[2] = {};
    SQLCHAR    *sName = reinterpret_cast<SQLCHAR *>(sNames);
    struct Case {
        const char                  *mName;
        std::function<SQLRETURN()> mCall;
        const char                  *mDiag;
        uint32_t                     mCode;
    };
    const Case kCases[] = {
        {"param 0 before a bad type", [&] { return SQLBindFileToParam(mStmt, 0, SQL_LONGVARBINARY, sName, sLengths, sOptions, 16, sInd); },
         "07009 Invalid descriptor index : 0.", 0x5101900D},
        {"param SQL_LONGVARBINARY", [&] { return SQLBindFileToParam(mStmt, 1, SQL_LONGVARBINARY, sName, sLengths, sOptions, 16, sInd); },
         "07006 Restricted data type attribute violation. SQL_C_TYPE 15 and SQL_TYPE -4 cannot be interconverted.",
         0x5101B00F},
        {"param bad type before null arrays", [&] { return SQLBindFileToParam(mStmt, 1, SQL_INTEGER, nullptr, nullptr, nullptr, -1, nullptr); },
         "07006 Restricted data type attribute violation. SQL_C_TYPE 15 and SQL_TYPE 4 cannot be interconverted.",
         0x5101B00F},
        // SQL_BINARY passes the binding's own check; the FILE type pairs with LOBs only.
        {"param SQL_BINARY", [&] { return SQLBindFileToParam(mStmt, 1, SQL_BINARY, sName, sLengths, sOptions, 16, sInd); },
         "07006 Restricted data type attribute violation. SQL_C_TYPE 15 and SQL_TYPE -2 cannot be interconverted.",
         0x5101B00F},
        {"param null options", [&] { return SQLBindFileToParam(mStmt, 1, SQL_BLOB, sName, sLengths, nullptr, 16, sInd); },
         "HY009 Invalid use of null pointer.", 0x5101C010},
        {"param null names", [&] { return SQLBindFileToParam(mStmt, 1, SQL_CLOB, nullptr, sLengths, sOptions, 16, sInd); },
         "HY009 Invalid use of null pointer.", 0x5101C010},
        {"param null indicators before a negative length", [&] { return SQLBindFileToParam(mStmt, 1, SQL_BLOB, sName, sLengths, sOptions, -1, nullptr); },
         "HY009 Invalid use of null pointer.", 0x5101C010},
        {"param negative maximum", [&] { return SQLBindFileToParam(mStmt, 1, SQL_BLOB, sName, nullptr, sOptions, -5, sInd); },
         "HY090 Invalid string or buffer length : -5.", 0x5101D011},
        {"column 0", [&] { return SQLBindFileToCol(mStmt, 0, sName, sLengths, sOptions, 16, sInd); },
         "07009 Invalid descriptor index : 0.", 0x5101900D},
        {"column -3 before null arrays", [&] { return SQLBindFileToCol(mStmt, -3, nullptr, nullptr, nullptr, -1, nullptr); },
         "07009 Invalid descriptor index : -3.", 0x5101900D},
        {"column null options", [&] { return SQLBindFileToCol(mStmt, 1, sName, sLengths, nullptr, 16, sInd); },
         "HY009 Invalid use of null pointer.", 0x5101C010},
        {"column null indicators", [&] { return SQLBindFileToCol(mStmt, 1, sName, sLengths, sOptions, 16, nullptr); },
         "HY009 Invalid use of null pointer.", 0x5101C010},
        {"column negative maximum", [&] { return SQLBindFileToCol(mStmt, 2, sName, nullptr, sOptions, -1, sInd); },
         "HY090 Invalid string or buffer length : -1.", 0x5101D011},
        {"column negative maximum before null arrays", [&] { return SQLBindFileToCol(mStmt, 2, sName, nullptr, nullptr, -1, nullptr); },
         "HY090 Invalid string or buffer length : -1.", 0x5101D011},
    };
    for (const Case &sCase : kCases) {
        SCOPED_TRACE(sCase.mName);
        size_t sBefore = mServer->messageLog().size();
        EXPECT_EQ(sCase.mCall(), SQL_ERROR);
        EXPECT_EQ(diagOf(SQL_HANDLE_STMT, mStmt), sCase.mDiag);
        EXPECT_EQ(nativeOf(mStmt), (SQLINTEGER)(sCase.mCode >> 12)) << "the code without its row bits";
        EXPECT_EQ(diagCount(SQL_HANDLE_STMT, mStmt), 1);
        EXPECT_EQ(mServer->messageLog().size(), sBefore);
    }
    // A refused binding left nothing bound.
    SQLHDESC sApd = nullptr;
    SQLSMALLINT sCount = -1;
    ASSERT_EQ(SQLGetStmtAttr(mStmt, SQL_ATTR_APP_PARAM_DESC, &sApd, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(SQLGetDescField(sApd, 0, SQL_DESC_COUNT, &sCount, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(sCount, 0);
}

// Three rows from files of 0 bytes, 100 KB and 1 MB, bound column-wise; the names are
// taken by their lengths or up to their terminators.
TEST_F(FileBind, AnArrayInsertSendsEachRowsFileColumnWise)
{
    const std::string kContents[3] = {"", binaryValue(100000, 3), binaryValue(1 << 20, 11)};
    constexpr SQLLEN  kMax = 256;
    char              sNames[3][kMax] = {};
    SQLLEN            sLengths[3] = {SQL_NTS, 0, SQL_NTS};
    SQLUINTEGER       sOptions[3] = {SQL_FILE_READ, SQL_FILE_READ, SQL_FILE_READ};
    SQLLEN            sInd[3] = {0, 0, 0};
    SQLINTEGER        sIds[3] = {11, 12, 13};
    SQLUSMALLINT      sStatus[3] = {9, 9, 9};
    for (int r = 0; r < 3; r++) {
        std::string sPath = mDir.write("in" + std::to_string(r), kContents[r]);
        ASSERT_LT(sPath.size() + 8, (size_t)kMax);
        memcpy(sNames[r], sPath.data(), sPath.size());
    }
    // Row 1's name by its length: what follows it in the slot is not part of it.
    sLengths[1] = (SQLLEN)path("in1").size();
    memcpy(sNames[1] + sLengths[1], "-junk", 6);

    setStmtAttr(SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)3);
    setStmtAttr(SQL_ATTR_PARAM_STATUS_PTR, sStatus);
    ASSERT_EQ(SQLPrepare(mStmt, text("INSERT INTO f (id, b) VALUES (?, ?)"), SQL_NTS), SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, mStmt);
    ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, sIds, 0, nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindFileToParam(mStmt, 2, SQL_BLOB, reinterpret_cast<SQLCHAR *>(sNames), sLengths, sOptions, kMax,
                                 sInd),
              SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, mStmt);
    ASSERT_EQ(SQLExecute(mStmt), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    commit();
    for (int r = 0; r < 3; r++) {
        SCOPED_TRACE(r);
        EXPECT_EQ(sStatus[r], SQL_PARAM_SUCCESS);
        EXPECT_TRUE(stored("SELECT hex(b) FROM f WHERE id = " + std::to_string(sIds[r])) == sqlHex(kContents[r]));
    }
}

// Row-wise binding with a bind offset: the rows start two records into the array, whose
// first records name files that must never be read. A CLOB file goes in as it is.
TEST_F(FileBind, AnArrayInsertSendsEachRowsFileRowWiseWithABindOffset)
{
    struct Row {
        SQLINTEGER  mId;
        char        mBlobName[100];
        SQLLEN      mBlobLength;
        SQLUINTEGER mBlobOption;
        SQLLEN      mBlobInd;
        char        mClobName[100];
        SQLUINTEGER mClobOption;
        SQLLEN      mClobInd;
    };
    const std::string kBlobs[3] = {binaryValue(1 << 20, 5), "", binaryValue(100000, 9)};
    const std::string kClobs[3] = {"text \xED\x95\x9C", std::string(70000, 'q'), ""};
    Row               sRows[5] = {};
    for (int r = 0; r < 5; r++) {
        Row &sRow = sRows[r];
        if (r < 2) {
            // Records before the offset: their files would fail the call if opened.
            snprintf(sRow.mBlobName, sizeof(sRow.mBlobName), "%s", path("absent").c_str());
            sRow.mBlobOption = SQL_FILE_CREATE;
            continue;
        }
        sRow.mId = 30 + r;
        snprintf(sRow.mBlobName, sizeof(sRow.mBlobName), "%s", mDir.write("b" + std::to_string(r), kBlobs[r - 2]).c_str());
        snprintf(sRow.mClobName, sizeof(sRow.mClobName), "%s", mDir.write("c" + std::to_string(r), kClobs[r - 2]).c_str());
        sRow.mBlobLength = SQL_NTS;
        sRow.mBlobOption = sRow.mClobOption = SQL_FILE_READ;
    }
    SQLUINTEGER sOffset = 2 * sizeof(Row);
    setStmtAttr(SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)3);
    setStmtAttr(SQL_ATTR_PARAM_BIND_TYPE, (SQLPOINTER)sizeof(Row));
    setStmtAttr(SQL_ATTR_PARAM_BIND_OFFSET_PTR, &sOffset);
    ASSERT_EQ(SQLPrepare(mStmt, text("INSERT INTO f VALUES (?, ?, ?)"), SQL_NTS), SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, mStmt);
    ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &sRows[0].mId, 0, nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindFileToParam(mStmt, 2, SQL_BLOB, reinterpret_cast<SQLCHAR *>(sRows[0].mBlobName),
                                 &sRows[0].mBlobLength, &sRows[0].mBlobOption, sizeof(sRows[0].mBlobName),
                                 &sRows[0].mBlobInd),
              SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, mStmt);
    // No name lengths: the names end at their terminators.
    ASSERT_EQ(SQLBindFileToParam(mStmt, 3, SQL_CLOB, reinterpret_cast<SQLCHAR *>(sRows[0].mClobName), nullptr,
                                 &sRows[0].mClobOption, sizeof(sRows[0].mClobName), &sRows[0].mClobInd),
              SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, mStmt);
    ASSERT_EQ(SQLExecute(mStmt), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    commit();
    for (int r = 2; r < 5; r++) {
        SCOPED_TRACE(r);
        EXPECT_TRUE(stored("SELECT hex(b), hex(c) FROM f WHERE id = " + std::to_string(30 + r)) ==
                    sqlHex(kBlobs[r - 2]) + "|" + sqlHex(kClobs[r - 2]));
    }
    EXPECT_FALSE(std::filesystem::exists(path("absent")));
}

// A row whose option is not SQL_FILE_READ fails alone; so does a row whose name fills
// its slot without a terminator (the last slot of an array that ends there), while a
// name given by its length may fill its slot. A NULL indicator sends no file.
TEST_F(FileBind, ARowWithAWrongOptionOrAnUnterminatedNameFailsAlone)
{
    const std::string kContent = binaryValue(5000, 3);
    const std::string kName = mDir.write("in", kContent);
    const SQLLEN      kMax = (SQLLEN)kName.size();  // no room for a terminator
    constexpr int     kRows = 5;
    std::vector<char> sNames((size_t)(kRows * kMax), 'x');
    for (int r = 0; r < kRows - 1; r++) {
        memcpy(&sNames[(size_t)(r * kMax)], kName.data(), kName.size());
    }
    // Row 0 by length, row 1 refused by its option, row 2 NULL, row 3 by length, row 4
    // unterminated.
    SQLLEN       sLengths[kRows] = {kMax, kMax, kMax, kMax, SQL_NTS};
    SQLUINTEGER  sOptions[kRows] = {SQL_FILE_READ, SQL_FILE_CREATE, SQL_FILE_READ, SQL_FILE_READ, SQL_FILE_READ};
    SQLLEN       sInd[kRows] = {0, 0, SQL_NULL_DATA, 0, 0};
    SQLINTEGER   sIds[kRows] = {40, 41, 42, 43, 44};
    SQLUSMALLINT sStatus[kRows] = {9, 9, 9, 9, 9};
    setStmtAttr(SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)kRows);
    setStmtAttr(SQL_ATTR_PARAM_STATUS_PTR, sStatus);
    ASSERT_EQ(SQLPrepare(mStmt, text("INSERT INTO f (id, b) VALUES (?, ?)"), SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, sIds, 0, nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindFileToParam(mStmt, 2, SQL_BLOB, reinterpret_cast<SQLCHAR *>(sNames.data()), sLengths, sOptions,
                                 kMax, sInd),
              SQL_SUCCESS);
    EXPECT_EQ(SQLExecute(mStmt), SQL_ERROR);
    ASSERT_EQ(diagCount(SQL_HANDLE_STMT, mStmt), 2);
    EXPECT_EQ(diagOf(SQL_HANDLE_STMT, mStmt, 1), "HY000 Invalid fileoption 1.");
    EXPECT_EQ(nativeOf(mStmt, 1), 0x5113805C >> 12);
    EXPECT_EQ(rowOf(mStmt, 1), 2);
    EXPECT_EQ(diagOf(SQL_HANDLE_STMT, mStmt, 2), "HY090 Invalid string or buffer length : " + std::to_string(kMax) + ".");
    EXPECT_EQ(rowOf(mStmt, 2), 5);
    EXPECT_EQ(std::vector<SQLUSMALLINT>(sStatus, sStatus + kRows),
              (std::vector<SQLUSMALLINT>{SQL_PARAM_SUCCESS, SQL_PARAM_ERROR, SQL_PARAM_SUCCESS, SQL_PARAM_SUCCESS,
                                         SQL_PARAM_ERROR}));
    commit();
    // The refused rows, and the NULL one, keep the NULL the insert gave them.
    EXPECT_EQ(sqliteRows(mServer->databasePath(), "SELECT id, length(b) FROM f WHERE id >= 40 ORDER BY id"),
              (std::vector<std::string>{"40|5000", "41|NULL", "42|NULL", "43|5000", "44|NULL"}));
    EXPECT_TRUE(stored("SELECT hex(b) FROM f WHERE id = 43") == sqlHex(kContent));
}

// A file row refused before a later LOB parameter stops the call for data: the failure is
// not forgotten while the data comes, and the SQLParamData that ends the execution fails
// it as the execute would have without the stop.
TEST_F(FileBind, ARefusedFileRowStillFailsTheExecutionThatEndsInParamData)
{
    const std::string kName = mDir.write("in", binaryValue(3000, 5));
    constexpr int     kRows = 2;
    constexpr SQLLEN  kMax = 256;
    char              sNames[kRows][kMax] = {};
    SQLLEN            sLengths[kRows] = {SQL_NTS, SQL_NTS};
    SQLUINTEGER       sOptions[kRows] = {SQL_FILE_READ, SQL_FILE_CREATE};  // row 2 refused
    SQLLEN            sInd[kRows] = {0, 0};
    SQLINTEGER        sIds[kRows] = {50, 51};
    SQLLEN            sTextInd[kRows] = {SQL_DATA_AT_EXEC, SQL_DATA_AT_EXEC};
    char              sTokens[kRows] = {};
    SQLUSMALLINT      sStatus[kRows] = {9, 9};
    for (auto &sName : sNames) {
        memcpy(sName, kName.c_str(), kName.size() + 1);
    }
    setStmtAttr(SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)kRows);
    setStmtAttr(SQL_ATTR_PARAM_STATUS_PTR, sStatus);
    ASSERT_EQ(SQLPrepare(mStmt, text("INSERT INTO f VALUES (?, ?, ?)"), SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, sIds, 0, nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindFileToParam(mStmt, 2, SQL_BLOB, reinterpret_cast<SQLCHAR *>(sNames), sLengths, sOptions, kMax,
                                 sInd),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(mStmt, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CLOB, 0, 0, sTokens, 1, sTextInd),
              SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(mStmt), SQL_NEED_DATA) << diagOf(SQL_HANDLE_STMT, mStmt);
    EXPECT_EQ(diagOf(SQL_HANDLE_STMT, mStmt), "HY000 Invalid fileoption 1.");
    SQLPOINTER sToken = nullptr;
    const char *kTexts[kRows] = {"first", "second"};
    for (const char *sText : kTexts) {
        ASSERT_EQ(SQLParamData(mStmt, &sToken), SQL_NEED_DATA) << sText << " " << diagOf(SQL_HANDLE_STMT, mStmt);
        EXPECT_EQ(sToken, sTokens);
        ASSERT_EQ(SQLPutData(mStmt, const_cast<char *>(sText), SQL_NTS), SQL_SUCCESS)
            << diagOf(SQL_HANDLE_STMT, mStmt);
    }
    EXPECT_EQ(SQLParamData(mStmt, &sToken), SQL_ERROR) << diagOf(SQL_HANDLE_STMT, mStmt);
    EXPECT_EQ(std::vector<SQLUSMALLINT>(sStatus, sStatus + kRows),
              (std::vector<SQLUSMALLINT>{SQL_PARAM_SUCCESS, SQL_PARAM_ERROR}));
    commit();
    EXPECT_EQ(sqliteRows(mServer->databasePath(), "SELECT id, length(b), c FROM f WHERE id >= 50 ORDER BY id"),
              (std::vector<std::string>{"50|3000|first", "51|NULL|second"}));
}

// A fetch writes each row's LOB into that row's file by the row's option: 1 creates (and
// refuses an existing file, which stays as it was), 2 creates or truncates, 3 appends.
// The indicator gets the LOB's length, or SQL_NULL_DATA with no file at all.
TEST_F(FileBind, AFetchWritesEachRowsLobIntoItsFileByItsOption)
{
    const std::string kBlob1 = binaryValue(100000, 7);
    constexpr SQLLEN  kMax = 200;
    char              sNames[3][kMax] = {};
    SQLUINTEGER       sOptions[3] = {SQL_FILE_CREATE, SQL_FILE_OVERWRITE, SQL_FILE_APPEND};
    SQLLEN            sInd[3] = {-7, -7, -7};
    SQLUSMALLINT      sRowStatus[3] = {9, 9, 9};
    SQLULEN           sFetched = 0;
    snprintf(sNames[0], kMax, "%s", path("out1").c_str());
    snprintf(sNames[1], kMax, "%s", path("out2").c_str());
    snprintf(sNames[2], kMax, "%s", mDir.write("out3", "head:").c_str());
    mDir.write("out2", std::string(300000, '#'));  // longer than what replaces it

    setStmtAttr(SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)3);
    setStmtAttr(SQL_ATTR_ROW_STATUS_PTR, sRowStatus);
    setStmtAttr(SQL_ATTR_ROWS_FETCHED_PTR, &sFetched);
    ASSERT_EQ(SQLBindFileToCol(mStmt, 1, reinterpret_cast<SQLCHAR *>(sNames), nullptr, sOptions, kMax, sInd),
              SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, mStmt);
    auto sFetchAll = [&] {
        EXPECT_EQ(SQLExecDirect(mStmt, text("SELECT b FROM f ORDER BY id"), SQL_NTS), SQL_SUCCESS)
            << diagOf(SQL_HANDLE_STMT, mStmt);
        SQLRETURN sRc = SQLFetch(mStmt);
        std::string sDiag = diagOf(SQL_HANDLE_STMT, mStmt);
        EXPECT_EQ(SQLCloseCursor(mStmt), SQL_SUCCESS);
        return std::make_pair(sRc, sDiag);
    };
    EXPECT_EQ(sFetchAll(), std::make_pair((SQLRETURN)SQL_SUCCESS, std::string()));
    EXPECT_EQ(sFetched, 3u);
    EXPECT_EQ(std::vector<SQLLEN>(sInd, sInd + 3), (std::vector<SQLLEN>{100000, SQL_NULL_DATA, 2}));
    EXPECT_TRUE(readFile(path("out1")) == kBlob1);
    EXPECT_EQ(readFile(path("out2")), std::string(300000, '#')) << "row 2 is NULL: its file is not touched";
    EXPECT_EQ(readFile(path("out3")), std::string("head:\x00\xFF", 7));
    EXPECT_TRUE(sqlHex(readFile(path("out1"))) == stored("SELECT hex(b) FROM f WHERE id = 1"));

    // Again: the file row 1 creates exists now and stays as it is; row 3 appends once more.
    mDir.write("out1", "kept");
    auto [sRc, sDiag] = sFetchAll();
    EXPECT_EQ(sRc, SQL_ERROR) << "a row failed";
    EXPECT_EQ(sDiag, "HY000 The file " + path("out1") + " already exists.");
    EXPECT_EQ(sRowStatus[0], SQL_ROW_ERROR);
    EXPECT_EQ(sRowStatus[2], SQL_ROW_SUCCESS);
    EXPECT_EQ(readFile(path("out1")), "kept");
    EXPECT_EQ(readFile(path("out3")), std::string("head:\x00\xFF\x00\xFF", 9));
}

// Overwrite truncates a longer file; a CLOB goes into its file as the database holds it.
// Row-wise binding with a bind offset.
TEST_F(FileBind, AFetchIntoFilesBoundRowWiseWithABindOffset)
{
    struct Row {
        char        mName[120];
        SQLUINTEGER mOption;
        SQLLEN      mInd;
    };
    Row sRows[4] = {};
    for (int r = 0; r < 4; r++) {
        snprintf(sRows[r].mName, sizeof(sRows[r].mName), "%s",
                 mDir.write("c" + std::to_string(r), std::string(1000, '#')).c_str());
        sRows[r].mOption = SQL_FILE_OVERWRITE;
        sRows[r].mInd = -7;
    }
    SQLUINTEGER sOffset = sizeof(Row);
    setStmtAttr(SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)3);
    setStmtAttr(SQL_ATTR_ROW_BIND_TYPE, (SQLPOINTER)sizeof(Row));
    setStmtAttr(SQL_ATTR_ROW_BIND_OFFSET_PTR, &sOffset);
    ASSERT_EQ(SQLBindFileToCol(mStmt, 1, reinterpret_cast<SQLCHAR *>(sRows[0].mName), nullptr, &sRows[0].mOption,
                               sizeof(sRows[0].mName), &sRows[0].mInd),
              SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirect(mStmt, text("SELECT c FROM f ORDER BY id"), SQL_NTS), SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, mStmt);
    ASSERT_EQ(SQLFetch(mStmt), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
    EXPECT_EQ(sRows[0].mInd, -7) << "before the offset";
    EXPECT_EQ(readFile(path("c0")), std::string(1000, '#'));
    EXPECT_EQ(readFile(path("c1")), "one");
    EXPECT_EQ(sRows[2].mInd, SQL_NULL_DATA);
    EXPECT_EQ(readFile(path("c3")), "three");
    EXPECT_EQ(sRows[3].mInd, 5);
}

// A column's name that fills its slot without a terminator fails its row with HY090 and
// creates no file; the slot is the last of an array that ends there.
TEST_F(FileBind, AnUnterminatedColumnFileNameFailsItsRowAndOpensNothing)
{
    const std::string kName = path("full");
    const SQLLEN      kMax = (SQLLEN)kName.size() + 1;
    std::vector<char> sNames((size_t)(2 * kMax), '\0');
    memcpy(sNames.data(), kName.data(), kName.size());
    memcpy(&sNames[(size_t)kMax], (kName + "X").data(), (size_t)kMax);  // no terminator
    SQLUINTEGER  sOptions[2] = {SQL_FILE_OVERWRITE, SQL_FILE_OVERWRITE};
    SQLLEN       sInd[2] = {-7, -7};
    SQLUSMALLINT sRowStatus[2] = {9, 9};
    setStmtAttr(SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)2);
    setStmtAttr(SQL_ATTR_ROW_STATUS_PTR, sRowStatus);
    ASSERT_EQ(SQLBindFileToCol(mStmt, 1, reinterpret_cast<SQLCHAR *>(sNames.data()), nullptr, sOptions, kMax, sInd),
              SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirect(mStmt, text("SELECT b FROM f WHERE id IN (1, 3) ORDER BY id"), SQL_NTS), SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, mStmt);
    EXPECT_EQ(SQLFetch(mStmt), SQL_ERROR);
    EXPECT_EQ(diagOf(SQL_HANDLE_STMT, mStmt), "HY090 Invalid string or buffer length : " + std::to_string(kMax) + ".");
    EXPECT_EQ(rowOf(mStmt), 2);
    EXPECT_EQ(sRowStatus[0], SQL_ROW_SUCCESS);
    EXPECT_EQ(sRowStatus[1], SQL_ROW_ERROR);
    EXPECT_EQ(readFile(kName).size(), 100000u);
    EXPECT_EQ(filesInDir(), 1u) << "no file for the unterminated name";
}

// Files whose status tells no size, beside an ordinary one: a /proc file is read to its
// end and sent whole; a device and a FIFO are refused alone, before they are opened (a
// FIFO's open would wait for a writer). The call ends in time: a watchdog opens the FIFO
// for writing after a while, so that a reader stuck in it is let go and seen as late.
TEST_F(FileBind, FilesThatTellNoSizeAreReadToTheirEndOrRefusedInTime)
{
    const std::string kContent = binaryValue(5000, 9);
    const std::string kFifo = path("fifo");
    ASSERT_EQ(mkfifo(kFifo.c_str(), 0600), 0);
    const std::string kNames[] = {mDir.write("plain", kContent), "/proc/self/status", "/dev/zero", kFifo};
    constexpr int     kRows = 4;
    constexpr SQLLEN  kMax = 256;
    char              sNames[kRows][kMax] = {};
    SQLLEN            sLengths[kRows] = {SQL_NTS, SQL_NTS, SQL_NTS, SQL_NTS};
    SQLUINTEGER       sOptions[kRows] = {SQL_FILE_READ, SQL_FILE_READ, SQL_FILE_READ, SQL_FILE_READ};
    SQLLEN            sInd[kRows] = {};
    SQLINTEGER        sIds[kRows] = {60, 61, 62, 63};
    SQLUSMALLINT      sStatus[kRows] = {9, 9, 9, 9};
    for (int r = 0; r < kRows; r++) {
        snprintf(sNames[r], kMax, "%s", kNames[r].c_str());
    }
    setStmtAttr(SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)kRows);
    setStmtAttr(SQL_ATTR_PARAM_STATUS_PTR, sStatus);
    ASSERT_EQ(SQLPrepare(mStmt, text("INSERT INTO f (id, c) VALUES (?, ?)"), SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, sIds, 0, nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindFileToParam(mStmt, 2, SQL_CLOB, reinterpret_cast<SQLCHAR *>(sNames), sLengths, sOptions, kMax,
                                 sInd),
              SQL_SUCCESS);
    // An execution the FIFO blocked is set free only after kLoadedMachineBound, and says
    // so; a loaded machine cannot make one that never blocked last that long.
    std::atomic<bool> sDone{false};
    std::atomic<bool> sFreed{false};
    std::thread       sWatchdog([&] {
        const auto sGiveUp = std::chrono::steady_clock::now() + zeph::test::kLoadedMachineBound;
        while (!sDone && std::chrono::steady_clock::now() < sGiveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!sDone) {
            sFreed = true;
            int sFd = open(kFifo.c_str(), O_RDWR | O_NONBLOCK);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            close(sFd);
        }
    });
    SQLRETURN sRc = SQLExecute(mStmt);
    sDone = true;
    sWatchdog.join();
    EXPECT_FALSE(sFreed) << "the FIFO blocked the execution";
    EXPECT_EQ(sRc, SQL_ERROR);
    ASSERT_EQ(diagCount(SQL_HANDLE_STMT, mStmt), 2);
    EXPECT_EQ(diagOf(SQL_HANDLE_STMT, mStmt, 1), "HY000 Failed to get the file size: /dev/zero.");
    EXPECT_EQ(diagOf(SQL_HANDLE_STMT, mStmt, 2), "HY000 Failed to get the file size: " + kFifo + ".");
    EXPECT_EQ(std::vector<SQLUSMALLINT>(sStatus, sStatus + kRows),
              (std::vector<SQLUSMALLINT>{SQL_PARAM_SUCCESS, SQL_PARAM_SUCCESS, SQL_PARAM_ERROR, SQL_PARAM_ERROR}));
    commit();
    EXPECT_TRUE(stored("SELECT hex(c) FROM f WHERE id = 60") == sqlHex(kContent));
    std::string sStatusText = stored("SELECT c FROM f WHERE id = 61");
    EXPECT_EQ(sStatusText.rfind("Name:", 0), 0u) << sStatusText.substr(0, 40);
    EXPECT_NE(sStatusText.find("\nPid:"), std::string::npos) << "the whole file, not a first read";
    EXPECT_EQ(sqliteRows(mServer->databasePath(), "SELECT length(c) FROM f WHERE id >= 62 ORDER BY id"),
              (std::vector<std::string>{"NULL", "NULL"}));
}

// A file that does not open, or an empty name, is told by the open failure alone, as the
// column binding tells it; the row fails alone.
TEST_F(FileBind, AParameterFileThatDoesNotOpenIsToldByItsOpenFailureAlone)
{
    const std::string kMissing = path("missing");
    constexpr SQLLEN  kMax = 256;
    char              sNames[3][kMax] = {};
    snprintf(sNames[0], kMax, "%s", kMissing.c_str());
    snprintf(sNames[2], kMax, "%s", mDir.write("present", "here").c_str());
    SQLLEN       sLengths[3] = {SQL_NTS, SQL_NTS, SQL_NTS};
    SQLUINTEGER  sOptions[3] = {SQL_FILE_READ, SQL_FILE_READ, SQL_FILE_READ};
    SQLLEN       sInd[3] = {};
    SQLINTEGER   sIds[3] = {70, 71, 72};
    SQLUSMALLINT sStatus[3] = {9, 9, 9};
    setStmtAttr(SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)3);
    setStmtAttr(SQL_ATTR_PARAM_STATUS_PTR, sStatus);
    ASSERT_EQ(SQLPrepare(mStmt, text("INSERT INTO f (id, b) VALUES (?, ?)"), SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(mStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, sIds, 0, nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindFileToParam(mStmt, 2, SQL_BLOB, reinterpret_cast<SQLCHAR *>(sNames), sLengths, sOptions, kMax,
                                 sInd),
              SQL_SUCCESS);
    EXPECT_EQ(SQLExecute(mStmt), SQL_ERROR);
    ASSERT_EQ(diagCount(SQL_HANDLE_STMT, mStmt), 2);
    EXPECT_EQ(diagOf(SQL_HANDLE_STMT, mStmt, 1), "HY000 Failed to open file : " + kMissing + ".");
    EXPECT_EQ(diagOf(SQL_HANDLE_STMT, mStmt, 2), "HY000 Failed to open file : .");
    EXPECT_EQ(std::vector<SQLUSMALLINT>(sStatus, sStatus + 3),
              (std::vector<SQLUSMALLINT>{SQL_PARAM_ERROR, SQL_PARAM_ERROR, SQL_PARAM_SUCCESS}));
    commit();
    EXPECT_EQ(sqliteRows(mServer->databasePath(), "SELECT id, hex(b) FROM f WHERE id >= 70 ORDER BY id"),
              (std::vector<std::string>{"70|", "71|", "72|" + sqlHex("here")}));
}

// A fetch into a file that cannot take the bytes (a full device) is a write error.
TEST_F(FileBind, AFetchIntoAFullDeviceIsAWriteError)
{
    char        sName[32] = "/dev/full";
    SQLUINTEGER sOption = SQL_FILE_OVERWRITE;
    SQLLEN      sInd = -7;
    ASSERT_EQ(SQLBindFileToCol(mStmt, 1, reinterpret_cast<SQLCHAR *>(sName), nullptr, &sOption, sizeof(sName), &sInd),
              SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirect(mStmt, text("SELECT b FROM f WHERE id = 1"), SQL_NTS), SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, mStmt);
    EXPECT_EQ(SQLFetch(mStmt), SQL_ERROR);
    EXPECT_EQ(diagOf(SQL_HANDLE_STMT, mStmt), "HY000 Failed to write LOB data to the file.");
    EXPECT_EQ(diagCount(SQL_HANDLE_STMT, mStmt), 1) << "the value's later pieces are not written again";
}

// An empty LOB reads as NULL into a file as into memory, and like NULL it creates no
// file, whatever the option.
TEST_F(FileBind, AnEmptyLobFetchedIntoAFileIsNullAndCreatesNoFile)
{
    ASSERT_EQ(SQLExecDirect(mStmt, text("INSERT INTO f VALUES (4, X'', '')"), SQL_NTS), SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, mStmt);
    commit();
    for (SQLUINTEGER sOption : {SQL_FILE_CREATE, SQL_FILE_OVERWRITE, SQL_FILE_APPEND}) {
        SCOPED_TRACE(sOption);
        char   sName[256] = {};
        SQLLEN sInd = -7;
        snprintf(sName, sizeof(sName), "%s", path("empty").c_str());
        ASSERT_EQ(SQLBindFileToCol(mStmt, 1, reinterpret_cast<SQLCHAR *>(sName), nullptr, &sOption, sizeof(sName),
                                   &sInd),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLExecDirect(mStmt, text("SELECT b FROM f WHERE id = 4"), SQL_NTS), SQL_SUCCESS)
            << diagOf(SQL_HANDLE_STMT, mStmt);
        EXPECT_EQ(SQLFetch(mStmt), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mStmt);
        EXPECT_EQ(sInd, SQL_NULL_DATA);
        EXPECT_FALSE(std::filesystem::exists(path("empty")));
        ASSERT_EQ(SQLCloseCursor(mStmt), SQL_SUCCESS);
    }
}

}  // namespace
