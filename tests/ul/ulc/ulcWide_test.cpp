// The wide-character functions' rules on the SQL test server: how each output family cuts
// and terminates its text and what length and return code it reports, how input text is
// measured, and the calls that must convert nothing.
#include "ulc_test_api.h"
#include "ulcWide_text.h"

#include <sys/mman.h>

#include <cstring>
#include <string>
#include <vector>

using namespace zeph::test;

namespace {

constexpr SQLWCHAR kUntouched = 0x7777;

std::vector<SQLWCHAR> sentinels(size_t aUnits) { return std::vector<SQLWCHAR>(aUnits, kUntouched); }

// The client character set is UTF8 by the connection string only.
class WideTest : public ApiTest {
protected:
    void SetUp() override
    {
        unsetenv("ZEPHALON_NLS_USE");
        ApiTest::SetUp();
        mUtf8 = connect(";NLS_USE=UTF8");
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, mUtf8, &mUtf8Stmt), SQL_SUCCESS);
    }

    // A text connection attribute read back by the narrow function.
    std::string narrowAttr(SQLINTEGER aAttribute)
    {
        char sValue[512] = "";
        EXPECT_TRUE(SQL_SUCCEEDED(SQLGetConnectAttr(mUtf8, aAttribute, sValue, sizeof(sValue), nullptr)));
        return sValue;
    }

    SQLHDBC  mUtf8     = nullptr;
    SQLHSTMT mUtf8Stmt = nullptr;
};

// The attribute family: byte lengths; a cut reports the buffer length and returns 1 with
// the zero unit in the buffer's last whole unit.
TEST_F(WideTest, AttributeValuesAreCutInBytes)
{
    std::vector<SQLWCHAR> sValue = wide("abcdef");
    ASSERT_EQ(SQLSetConnectAttrW(mUtf8, SQL_ATTR_APP_INFO, sValue.data(), 12), SQL_SUCCESS)
        << diagOf(SQL_HANDLE_DBC, mUtf8);
    ASSERT_EQ(narrowAttr(SQL_ATTR_APP_INFO), "abcdef");
    struct Case {
        SQLINTEGER  mBuffer;  // bytes
        SQLRETURN   mReturn;
        SQLINTEGER  mLength;
        int         mZeroAt;  // -1: the buffer is not looked at
        const char *mText;
    };
    const Case kCases[] = {
        {100, SQL_SUCCESS, 12, 6, "abcdef"},
        {14, SQL_SUCCESS, 12, 6, "abcdef"},
        {12, SQL_SUCCESS_WITH_INFO, 12, 5, "abcde"},
        {11, SQL_SUCCESS_WITH_INFO, 11, 4, "abcd"},  // an odd length: the last whole unit
        {10, SQL_SUCCESS_WITH_INFO, 10, 4, "abcd"},  // the converted text needs 12 bytes
        {2, SQL_SUCCESS_WITH_INFO, 2, 0, ""},
        {1, SQL_SUCCESS_WITH_INFO, 1, -1, ""},
        {0, SQL_SUCCESS_WITH_INFO, 0, -1, ""},
    };
    for (const Case &sCase : kCases) {
        std::vector<SQLWCHAR> sBuffer = sentinels(64);
        SQLINTEGER            sLength = -1;
        EXPECT_EQ(SQLGetConnectAttrW(mUtf8, SQL_ATTR_APP_INFO, sBuffer.data(), sCase.mBuffer, &sLength),
                  sCase.mReturn)
            << "buffer " << sCase.mBuffer;
        EXPECT_EQ(sLength, sCase.mLength) << "buffer " << sCase.mBuffer;
        if (sCase.mZeroAt >= 0) {
            EXPECT_EQ(narrow(sBuffer.data()), sCase.mText) << "buffer " << sCase.mBuffer;
            EXPECT_EQ(unitsOf(sBuffer.data()), (size_t)sCase.mZeroAt) << "buffer " << sCase.mBuffer;
        }
    }

    // Outside ASCII the length is the UTF-16 byte count, not the narrow one.
    const std::string sText = "é€한😀";
    sValue                  = wide(sText);
    ASSERT_EQ(SQLSetConnectAttrW(mUtf8, SQL_ATTR_APP_INFO, sValue.data(), 10), SQL_SUCCESS);
    EXPECT_EQ(standardUtf8(narrowAttr(SQL_ATTR_APP_INFO)), sText);
    std::vector<SQLWCHAR> sBuffer = sentinels(64);
    SQLINTEGER            sLength = -1;
    EXPECT_EQ(SQLGetConnectAttrW(mUtf8, SQL_ATTR_APP_INFO, sBuffer.data(), 128, &sLength), SQL_SUCCESS);
    EXPECT_EQ(sLength, 10);
    EXPECT_EQ(narrow(sBuffer.data()), sText);

    // A number attribute is no text: the value and length are the core's.
    SQLUINTEGER sPort = 0;
    EXPECT_EQ(SQLGetConnectAttrW(mUtf8, SQL_ATTR_PORT_NO, &sPort, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(sPort, (SQLUINTEGER)mServer->port());
}

// The other members of the attribute family, on one column and one information type.
TEST_F(WideTest, ColumnAttributesFieldsAndInformationConvert)
{
    ASSERT_EQ(SQLExecDirectW(mUtf8Stmt, wide("SELECT a AS \"ülé\", b FROM t").data(), SQL_NTS), SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, mUtf8Stmt);
    SQLWCHAR    sName[32];
    SQLSMALLINT sLength = 0;
    SQLLEN      sNumber = 0;
    // SQL_COLUMN_NAME is the ODBC 2 name of the descriptor's name field.
    for (SQLUSMALLINT sField : {(SQLUSMALLINT)SQL_DESC_NAME, (SQLUSMALLINT)SQL_COLUMN_NAME}) {
        EXPECT_EQ(SQLColAttributesW(mUtf8Stmt, 1, sField, sName, sizeof(sName), &sLength, nullptr), SQL_SUCCESS);
        EXPECT_EQ(narrow(sName), "ülé");
        EXPECT_EQ(sLength, 6);
    }
    EXPECT_EQ(SQLColAttributeW(mUtf8Stmt, 1, SQL_DESC_TYPE, nullptr, 0, nullptr, &sNumber), SQL_SUCCESS);
    EXPECT_EQ(sNumber, SQL_INTEGER);

    SQLHDESC sIrd = nullptr;
    ASSERT_EQ(SQLGetStmtAttrW(mUtf8Stmt, SQL_ATTR_IMP_ROW_DESC, &sIrd, 0, nullptr), SQL_SUCCESS);
    SQLINTEGER sFieldLength = 0;
    EXPECT_EQ(SQLGetDescFieldW(sIrd, 1, SQL_DESC_NAME, sName, sizeof(sName), &sFieldLength), SQL_SUCCESS);
    EXPECT_EQ(narrow(sName), "ülé");
    EXPECT_EQ(sFieldLength, 6);
    EXPECT_EQ(SQLGetDescRecW(sIrd, 1, sName, 32, &sLength, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              SQL_SUCCESS);
    EXPECT_EQ(narrow(sName), "ülé");
    EXPECT_EQ(sLength, 5);  // the name family keeps the core's narrow length

    // Without a buffer, a text type reports twice its narrow length.
    SQLSMALLINT sNarrowLength = 0;
    ASSERT_EQ(SQLGetInfo(mUtf8, SQL_DRIVER_NAME, nullptr, 0, &sNarrowLength), SQL_SUCCESS_WITH_INFO);
    sLength = 0;
    EXPECT_EQ(SQLGetInfoW(mUtf8, SQL_DRIVER_NAME, nullptr, 0, &sLength), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(sLength, 2 * sNarrowLength);
    SQLWCHAR sInfo[64];
    EXPECT_EQ(SQLGetInfoW(mUtf8, SQL_DRIVER_NAME, sInfo, sizeof(sInfo), &sLength), SQL_SUCCESS);
    EXPECT_EQ(sLength, 2 * sNarrowLength);
    EXPECT_EQ(unitsOf(sInfo), (size_t)sNarrowLength);
    SQLUSMALLINT sMax = 0;
    EXPECT_EQ(SQLGetInfoW(mUtf8, SQL_MAX_COLUMN_NAME_LEN, &sMax, sizeof(sMax), &sLength), SQL_SUCCESS);
    EXPECT_EQ(sLength, (SQLSMALLINT)sizeof(sMax));
}

// The name family: the core's return code and narrow length stand; the zero unit follows
// the converted name or ends the buffer.
TEST_F(WideTest, ACutNameKeepsTheCoresAnswer)
{
    ASSERT_EQ(SQLPrepareW(mUtf8Stmt, wide("SELECT a AS \"abcdéfghij\" FROM t").data(), SQL_NTS), SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, mUtf8Stmt);
    struct Case {
        SQLSMALLINT mBuffer;  // characters
        int         mZeroAt;  // -1: nothing written
        const char *mText;
    };
    const Case kCases[] = {
        {0, -1, ""}, {1, 0, ""}, {2, 1, "a"}, {4, 3, "abc"}, {11, 9, "abcdéfghi"}, {12, 10, "abcdéfghij"},
    };
    for (const Case &sCase : kCases) {
        SQLCHAR     sNarrow[64];
        SQLSMALLINT sNarrowLength = 0;
        SQLRETURN   sNarrowReturn = SQLDescribeCol(mUtf8Stmt, 1, sNarrow, sCase.mBuffer, &sNarrowLength, nullptr,
                                                   nullptr, nullptr, nullptr);
        std::vector<SQLWCHAR> sName   = sentinels(16);
        SQLSMALLINT           sLength = 0;
        EXPECT_EQ(SQLDescribeColW(mUtf8Stmt, 1, sName.data(), sCase.mBuffer, &sLength, nullptr, nullptr, nullptr,
                                  nullptr),
                  sNarrowReturn)
            << "buffer " << sCase.mBuffer;
        EXPECT_EQ(sLength, 11) << "buffer " << sCase.mBuffer;  // é takes two narrow bytes
        EXPECT_EQ(sNarrowLength, 11);
        if (sCase.mZeroAt < 0) {
            EXPECT_EQ(sName[0], kUntouched);
        } else {
            EXPECT_EQ(unitsOf(sName.data()), (size_t)sCase.mZeroAt) << "buffer " << sCase.mBuffer;
            EXPECT_EQ(narrow(sName.data()), sCase.mText) << "buffer " << sCase.mBuffer;
        }
    }
}

// The record family: the message cut in characters; the length in characters when it all
// came back, the narrow length when cut; the SQLSTATE widened unit by unit.
TEST_F(WideTest, DiagnosticRecordsAreCutInCharacters)
{
    ASSERT_EQ(SQLExecDirectW(mUtf8Stmt, wide("SELECT * FROM \"없는표\"").data(), SQL_NTS), SQL_ERROR);
    SQLCHAR     sNarrowState[6] = "";
    SQLCHAR     sNarrow[512]    = "";
    SQLSMALLINT sNarrowLength   = 0;
    ASSERT_EQ(SQLGetDiagRec(SQL_HANDLE_STMT, mUtf8Stmt, 1, sNarrowState, nullptr, sNarrow, sizeof(sNarrow),
                            &sNarrowLength),
              SQL_SUCCESS);
    const std::string sMessage = standardUtf8(reinterpret_cast<char *>(sNarrow));
    ASSERT_NE(sMessage.find("없는표"), std::string::npos) << sMessage;
    const SQLSMALLINT sCharacters = (SQLSMALLINT)(wide(sMessage).size() - 1);
    ASSERT_GT(sNarrowLength, sCharacters);

    struct Case {
        SQLSMALLINT mBuffer;  // characters
        SQLRETURN   mReturn;
        SQLSMALLINT mLength;
        int         mZeroAt;  // -1: nothing written
    };
    const Case kCases[] = {
        {0, SQL_SUCCESS_WITH_INFO, sNarrowLength, -1},
        {1, SQL_SUCCESS_WITH_INFO, sNarrowLength, 0},
        {2, SQL_SUCCESS_WITH_INFO, sNarrowLength, 1},
        {8, SQL_SUCCESS_WITH_INFO, sNarrowLength, 7},
        {(SQLSMALLINT)(sNarrowLength + 1), SQL_SUCCESS, sCharacters, sCharacters},
    };
    for (const Case &sCase : kCases) {
        SQLWCHAR              sState[6];
        std::vector<SQLWCHAR> sBuffer = sentinels(600);
        SQLSMALLINT           sLength = -1;
        SQLINTEGER            sNative = 0;
        EXPECT_EQ(SQLGetDiagRecW(SQL_HANDLE_STMT, mUtf8Stmt, 1, sState, &sNative, sBuffer.data(), sCase.mBuffer,
                                 &sLength),
                  sCase.mReturn)
            << "buffer " << sCase.mBuffer;
        EXPECT_EQ(sLength, sCase.mLength) << "buffer " << sCase.mBuffer;
        EXPECT_EQ(narrow(sState, 5), reinterpret_cast<char *>(sNarrowState));
        EXPECT_EQ(sState[5], 0);
        EXPECT_NE(sNative, 0);
        if (sCase.mZeroAt < 0) {
            EXPECT_EQ(sBuffer[0], kUntouched) << "buffer " << sCase.mBuffer;
        } else {
            EXPECT_EQ(unitsOf(sBuffer.data()), (size_t)sCase.mZeroAt) << "buffer " << sCase.mBuffer;
            EXPECT_EQ(narrow(sBuffer.data()), narrow(wide(sMessage).data(), sCase.mZeroAt))
                << "buffer " << sCase.mBuffer;
        }
    }

    // SQLErrorW counts in characters too, and removes what it returned.
    SQLWCHAR    sState[6];
    SQLWCHAR    sBuffer[600];
    SQLSMALLINT sLength = 0;
    EXPECT_EQ(SQLErrorW(nullptr, nullptr, mUtf8Stmt, sState, nullptr, sBuffer, 600, &sLength), SQL_SUCCESS);
    EXPECT_EQ(sLength, sCharacters);
    EXPECT_EQ(narrow(sBuffer), sMessage);
    while (SQLErrorW(nullptr, nullptr, mUtf8Stmt, sState, nullptr, sBuffer, 600, &sLength) == SQL_SUCCESS) {
    }
    sState[0] = sBuffer[0] = kUntouched;
    EXPECT_EQ(SQLErrorW(nullptr, nullptr, mUtf8Stmt, sState, nullptr, sBuffer, 600, &sLength), SQL_NO_DATA);
    EXPECT_EQ(sState[0], 0);
    EXPECT_EQ(sBuffer[0], 0);
    EXPECT_EQ(sLength, 0);

    // The diagnostic fields convert after a full success only.
    ASSERT_EQ(SQLExecDirectW(mUtf8Stmt, wide("SELECT * FROM \"없는표\"").data(), SQL_NTS), SQL_ERROR);
    SQLWCHAR    sField[64];
    SQLSMALLINT sFieldLength = -1;
    EXPECT_EQ(SQLGetDiagFieldW(SQL_HANDLE_STMT, mUtf8Stmt, 1, SQL_DIAG_SQLSTATE, sField, sizeof(sField),
                               &sFieldLength),
              SQL_SUCCESS);
    EXPECT_EQ(narrow(sField), reinterpret_cast<char *>(sNarrowState));
    EXPECT_EQ(sFieldLength, 10);
    EXPECT_EQ(SQLGetDiagFieldW(SQL_HANDLE_STMT, mUtf8Stmt, 1, SQL_DIAG_MESSAGE_TEXT, sField, 12, &sFieldLength),
              SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(sFieldLength, 0);  // the core cut: nothing is converted or reported
}

// The environment has no connection, so no character set to convert with: the message
// stays narrow, the last unit ends it, and the call says it was cut.
TEST_F(WideTest, AnEnvironmentsRecordStaysNarrow)
{
    ASSERT_EQ(SQLSetEnvAttr(mEnv, 12345, nullptr, 0), SQL_ERROR);
    SQLCHAR     sNarrow[256] = "";
    SQLSMALLINT sNarrowLength = 0;
    ASSERT_EQ(SQLGetDiagRec(SQL_HANDLE_ENV, mEnv, 1, nullptr, nullptr, sNarrow, sizeof(sNarrow), &sNarrowLength),
              SQL_SUCCESS);
    SQLWCHAR    sState[6];
    SQLWCHAR    sBuffer[128];
    SQLSMALLINT sLength = 0;
    EXPECT_EQ(SQLGetDiagRecW(SQL_HANDLE_ENV, mEnv, 1, sState, nullptr, sBuffer, 128, &sLength),
              SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(sBuffer)), reinterpret_cast<char *>(sNarrow));
    EXPECT_EQ(sBuffer[127], 0);
    EXPECT_EQ(sLength, sNarrowLength);
}

// The connection-string family: lengths in characters; a cut reports the buffer size.
TEST_F(WideTest, TheCompletedConnectionStringIsCutInCharacters)
{
    const std::string     sIn     = connectionString();
    std::vector<SQLWCHAR> sWideIn = wide(sIn);
    for (SQLSMALLINT sSize : {0, 1, 10, 1024}) {
        SQLHDBC sNarrowDbc = nullptr;
        SQLHDBC sDbc       = nullptr;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, mEnv, &sNarrowDbc), SQL_SUCCESS);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, mEnv, &sDbc), SQL_SUCCESS);
        std::vector<SQLCHAR> sNarrow(1024, 0);
        SQLSMALLINT          sNarrowLength = 0;
        SQLRETURN sNarrowReturn = SQLDriverConnect(sNarrowDbc, nullptr, text(sIn.c_str()), SQL_NTS, sNarrow.data(),
                                                   sSize, &sNarrowLength, SQL_DRIVER_NOPROMPT);
        ASSERT_TRUE(SQL_SUCCEEDED(sNarrowReturn)) << diagOf(SQL_HANDLE_DBC, sNarrowDbc);
        std::vector<SQLWCHAR> sOut    = sentinels(1024);
        SQLSMALLINT           sLength = -1;
        SQLRETURN             sReturn = SQLDriverConnectW(sDbc, nullptr, sWideIn.data(), SQL_NTS, sOut.data(), sSize,
                                                          &sLength, SQL_DRIVER_NOPROMPT);
        ASSERT_TRUE(SQL_SUCCEEDED(sReturn)) << diagOf(SQL_HANDLE_DBC, sDbc);
        mDbcs.push_back(sNarrowDbc);
        mDbcs.push_back(sDbc);
        if (sSize == 0) {
            EXPECT_EQ(sReturn, sNarrowReturn);
            EXPECT_EQ(sLength, sNarrowLength);
            EXPECT_EQ(sOut[0], kUntouched);
        } else if (sNarrowLength < sSize) {
            EXPECT_EQ(sReturn, SQL_SUCCESS);
            EXPECT_EQ(sLength, sNarrowLength);
            EXPECT_EQ(narrow(sOut.data()), reinterpret_cast<char *>(sNarrow.data()));
        } else {
            EXPECT_EQ(sReturn, SQL_SUCCESS_WITH_INFO) << "size " << sSize;
            EXPECT_EQ(sLength, sSize) << "size " << sSize;
            EXPECT_EQ(unitsOf(sOut.data()), (size_t)(sSize - 1)) << "size " << sSize;
            EXPECT_EQ(narrow(sOut.data()), std::string(reinterpret_cast<char *>(sNarrow.data())).substr(0, sSize - 1));
        }
    }
}

// The option family: a 256-byte buffer whose zero unit stays inside it.
TEST_F(WideTest, OptionTextFitsTheOptionBuffer)
{
    struct Case {
        size_t    mCharacters;
        SQLRETURN mReturn;
        size_t    mZeroAt;
    };
    const Case kCases[] = {{100, SQL_SUCCESS, 100}, {127, SQL_SUCCESS, 127}, {128, SQL_SUCCESS_WITH_INFO, 127}};
    for (const Case &sCase : kCases) {
        std::string sValue(sCase.mCharacters, 'x');
        ASSERT_EQ(SQLSetConnectAttr(mUtf8, SQL_ATTR_APP_INFO, text(sValue.c_str()), SQL_NTS), SQL_SUCCESS);
        std::vector<SQLWCHAR> sBuffer = sentinels(128);
        EXPECT_EQ(SQLGetConnectOptionW(mUtf8, SQL_ATTR_APP_INFO, sBuffer.data()), sCase.mReturn)
            << sCase.mCharacters;
        EXPECT_EQ(unitsOf(sBuffer.data()), sCase.mZeroAt) << sCase.mCharacters;
        EXPECT_EQ(narrow(sBuffer.data()), sValue.substr(0, sCase.mZeroAt));
    }
}

// Input lengths count units; SQL_NTS stops at the first zero unit.
TEST_F(WideTest, AnInputLengthCountsUnits)
{
    std::vector<SQLWCHAR> sText = wide("ABCDE FGHIJ");
    sText[5]                    = 0;
    struct Case {
        SQLINTEGER mLength;
        SQLINTEGER mCoreLength;
    };
    for (const Case &sCase : {Case{SQL_NTS, 5}, Case{10, 10}, Case{3, 3}}) {
        SQLWCHAR   sOut[64];
        SQLINTEGER sLength = 0;
        EXPECT_EQ(SQLNativeSqlW(mUtf8, sText.data(), sCase.mLength, sOut, 64, &sLength), SQL_SUCCESS);
        EXPECT_EQ(sLength, sCase.mCoreLength) << sCase.mLength;
    }
    // Only the first 15 units are the statement; the rest would be a syntax error.
    std::vector<SQLWCHAR> sSelect = wide("SELECT a FROM t))) garbage");
    ASSERT_EQ(SQLExecDirectW(mUtf8Stmt, sSelect.data(), 15), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mUtf8Stmt);
    EXPECT_EQ(SQLCloseCursor(mUtf8Stmt), SQL_SUCCESS);

    // Refused before the core: no diagnostic record.
    EXPECT_EQ(SQLExecDirectW(mUtf8Stmt, nullptr, SQL_NTS), SQL_ERROR);
    EXPECT_EQ(SQLPrepareW(mUtf8Stmt, sSelect.data(), -7), SQL_ERROR);
    EXPECT_EQ(SQLNativeSqlW(mUtf8, nullptr, 0, nullptr, 0, nullptr), SQL_ERROR);
    EXPECT_EQ(diagCount(SQL_HANDLE_STMT, mUtf8Stmt), 0);
    EXPECT_EQ(diagCount(SQL_HANDLE_DBC, mUtf8), 0);
}

// A character the client set cannot hold fails the call before its core, silently.
TEST_F(WideTest, AnUnconvertibleArgumentFailsSilently)
{
    // mDbc's client set is the default US7ASCII.
    SQLHSTMT sStmt = mStmt;
    EXPECT_EQ(SQLExecDirectW(sStmt, wide("SELECT 'é' FROM t").data(), SQL_NTS), SQL_ERROR);
    EXPECT_EQ(diagCount(SQL_HANDLE_STMT, sStmt), 0);
    EXPECT_EQ(SQLExecDirectW(sStmt, wide("SELECT 'e' FROM t").data(), SQL_NTS), SQL_SUCCESS);
    EXPECT_EQ(SQLCloseCursor(sStmt), SQL_SUCCESS);
}

// Catalog names: null passes as null, an empty name as an empty one, as narrow.
TEST_F(WideTest, CatalogNamesPassNullAndEmptyAsGiven)
{
    auto sRows = [&](SQLRETURN aReturn) {
        EXPECT_EQ(aReturn, SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, mUtf8Stmt);
        int sCount = 0;
        while (SQLFetch(mUtf8Stmt) == SQL_SUCCESS) {
            sCount++;
        }
        EXPECT_EQ(SQLFreeStmt(mUtf8Stmt, SQL_CLOSE), SQL_SUCCESS);
        return sCount;
    };
    SQLWCHAR sEmpty[1] = {0};
    int      sNull     = sRows(SQLTables(mUtf8Stmt, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0));
    int      sNone     = sRows(SQLTables(mUtf8Stmt, nullptr, 0, nullptr, 0, text(""), 0, nullptr, 0));
    EXPECT_EQ(sRows(SQLTablesW(mUtf8Stmt, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0)), sNull);
    EXPECT_EQ(sRows(SQLTablesW(mUtf8Stmt, nullptr, 0, nullptr, 0, sEmpty, 0, nullptr, 0)), sNone);
    EXPECT_EQ(sRows(SQLTablesW(mUtf8Stmt, nullptr, 0, sEmpty, 0, wide("T").data(), SQL_NTS, nullptr, 0)),
              sRows(SQLTables(mUtf8Stmt, nullptr, 0, text(""), 0, text("T"), SQL_NTS, nullptr, 0)));
    EXPECT_GT(sNull, 0);
}

// A name longer than the core's 16-bit length can say is refused, never cut or wrapped.
TEST_F(WideTest, ANameTooLongForTheCoreIsRefused)
{
    // 10 000 three-byte characters fit the length (the core itself then refuses so long a
    // name, with a record); 11 000 (33 000 bytes) do not, nor do 40 000 units counted to
    // their zero unit (a count that wraps in 16 bits): refused before the core.
    std::string sFits;
    std::string sTooLong;
    for (int i = 0; i < 10000; i++) {
        sFits += "한";
    }
    sTooLong = sFits;
    for (int i = 0; i < 1000; i++) {
        sTooLong += "한";
    }
    std::vector<SQLWCHAR> sWraps(40001, 'a');
    sWraps.back() = 0;
    EXPECT_EQ(SQLTablesW(mUtf8Stmt, nullptr, 0, nullptr, 0, wide(sTooLong).data(), SQL_NTS, nullptr, 0), SQL_ERROR);
    EXPECT_EQ(SQLColumnsW(mUtf8Stmt, nullptr, 0, nullptr, 0, sWraps.data(), SQL_NTS, nullptr, 0), SQL_ERROR);
    EXPECT_EQ(diagCount(SQL_HANDLE_STMT, mUtf8Stmt), 0);
    EXPECT_EQ(SQLTablesW(mUtf8Stmt, nullptr, 0, nullptr, 0, wide(sFits).data(), SQL_NTS, nullptr, 0), SQL_ERROR);
    EXPECT_EQ(diagOf(SQL_HANDLE_STMT, mUtf8Stmt), "HY090 Invalid string or buffer length : 30000.");

    SQLHDBC sDbc = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, mEnv, &sDbc), SQL_SUCCESS);
    EXPECT_EQ(SQLConnectW(sDbc, wide("127.0.0.1").data(), SQL_NTS, sWraps.data(), SQL_NTS, wide("manager").data(),
                          SQL_NTS),
              SQL_ERROR);
    EXPECT_EQ(diagCount(SQL_HANDLE_DBC, sDbc), 0);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, sDbc), SQL_SUCCESS);
}

TEST_F(WideTest, ConnectsWithWideArguments)
{
    SQLHDBC sDbc = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, mEnv, &sDbc), SQL_SUCCESS);
    ASSERT_EQ(SQLSetConnectAttr(sDbc, SQL_ATTR_PORT_NO, (SQLPOINTER)(uintptr_t)mServer->port(), 0), SQL_SUCCESS)
        << diagOf(SQL_HANDLE_DBC, sDbc);
    // The user's length counts units: three of "sysXXX".
    ASSERT_EQ(SQLConnectW(sDbc, wide("127.0.0.1").data(), SQL_NTS, wide("sysXXX").data(), 3,
                          wide("manager").data(), SQL_NTS),
              SQL_SUCCESS)
        << diagOf(SQL_HANDLE_DBC, sDbc);
    mDbcs.push_back(sDbc);
    SQLWCHAR sUser[16];
    EXPECT_EQ(SQLGetInfoW(sDbc, SQL_USER_NAME, sUser, sizeof(sUser), nullptr), SQL_SUCCESS);
    EXPECT_EQ(narrow(sUser), "sys");
}

// Text attribute values: byte lengths for SQLSetConnectAttrW, to the zero unit for
// SQLSetConnectOptionW, whose value holds a whole address.
TEST_F(WideTest, TextAttributeValuesConvert)
{
    const std::string sBefore = narrowAttr(SQL_ATTR_DATE_FORMAT);
    std::vector<SQLWCHAR> sFormat = wide("YYYY-MM-DD");
    EXPECT_EQ(SQLSetConnectAttrW(mUtf8, SQL_ATTR_DATE_FORMAT, sFormat.data(), SQL_NTS), SQL_ERROR);
    EXPECT_EQ(SQLSetConnectAttrW(mUtf8, SQL_ATTR_DATE_FORMAT, sFormat.data(), -1), SQL_ERROR);
    EXPECT_EQ(diagCount(SQL_HANDLE_DBC, mUtf8), 0);
    EXPECT_EQ(narrowAttr(SQL_ATTR_DATE_FORMAT), sBefore);
    EXPECT_EQ(SQLSetConnectAttrW(mUtf8, SQL_ATTR_DATE_FORMAT, sFormat.data(), 14), SQL_SUCCESS);
    EXPECT_EQ(narrowAttr(SQL_ATTR_DATE_FORMAT), "YYYY-MM");

    // An address above 4 GB: a 32-bit value would lose its upper half.
    const size_t sPage = 4096;
    void *sHigh = mmap(reinterpret_cast<void *>(uintptr_t{0x7e0000000000}), sPage, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(sHigh, MAP_FAILED);
    ASSERT_GT(reinterpret_cast<uintptr_t>(sHigh), uintptr_t{UINT32_MAX});
    std::vector<SQLWCHAR> sInfo = wide("öffentlich");
    memcpy(sHigh, sInfo.data(), sInfo.size() * sizeof(SQLWCHAR));
    EXPECT_EQ(SQLSetConnectOptionW(mUtf8, SQL_ATTR_APP_INFO, reinterpret_cast<SQLULENPTR>(sHigh)), SQL_SUCCESS)
        << diagOf(SQL_HANDLE_DBC, mUtf8);
    EXPECT_EQ(standardUtf8(narrowAttr(SQL_ATTR_APP_INFO)), "öffentlich");
    munmap(sHigh, sPage);
    EXPECT_EQ(SQLSetConnectOptionW(mUtf8, SQL_ATTR_APP_INFO, 0), SQL_ERROR);
    // A number option passes as it is.
    EXPECT_EQ(SQLSetConnectOptionW(mUtf8, SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
    SQLUINTEGER sAutoCommit = 1;
    EXPECT_EQ(SQLGetConnectOptionW(mUtf8, SQL_ATTR_AUTOCOMMIT, &sAutoCommit), SQL_SUCCESS);
    EXPECT_EQ(sAutoCommit, (SQLUINTEGER)SQL_AUTOCOMMIT_OFF);

    // A descriptor's text field takes a byte length too.
    SQLHDESC sArd = nullptr;
    ASSERT_EQ(SQLGetStmtAttr(mUtf8Stmt, SQL_ATTR_APP_ROW_DESC, &sArd, 0, nullptr), SQL_SUCCESS);
    std::vector<SQLWCHAR> sName = wide("이름");
    EXPECT_EQ(SQLSetDescFieldW(sArd, 1, SQL_DESC_NAME, sName.data(), -3), SQL_ERROR);
    EXPECT_EQ(SQLSetDescField(sArd, 1, SQL_DESC_NAME, text("name"), SQL_NTS),
              SQLSetDescFieldW(sArd, 1, SQL_DESC_NAME, sName.data(), 4));
}

// A getter whose core fails converts nothing and leaves the outputs as the core left them.
TEST_F(WideTest, AFailedGetterConvertsNothing)
{
    int sNotAHandle = 0;
    for (int sCall = 0; sCall < 6; sCall++) {
        std::vector<SQLWCHAR> sBuffer = sentinels(64);
        SQLINTEGER            sLength = 77;
        SQLSMALLINT           sShort  = 77;
        SQLRETURN             sReturn = SQL_SUCCESS;
        switch (sCall) {
        case 0:
            sReturn = SQLGetConnectAttrW(&sNotAHandle, SQL_ATTR_NLS_USE, sBuffer.data(), 128, &sLength);
            break;
        case 1:
            sReturn = SQLGetInfoW(&sNotAHandle, SQL_DBMS_NAME, sBuffer.data(), 128, &sShort);
            break;
        case 2:
            sReturn = SQLDescribeColW(&sNotAHandle, 1, sBuffer.data(), 64, &sShort, nullptr, nullptr, nullptr,
                                      nullptr);
            break;
        case 3:
            sReturn = SQLGetDiagRecW(SQL_HANDLE_STMT, &sNotAHandle, 1, sBuffer.data(), nullptr, sBuffer.data() + 8,
                                     32, &sShort);
            break;
        case 4:
            sReturn = SQLGetConnectOptionW(&sNotAHandle, SQL_ATTR_NLS_USE, sBuffer.data());
            break;
        case 5:
            sReturn = SQLGetDescFieldW(&sNotAHandle, 1, SQL_DESC_NAME, sBuffer.data(), 128, &sLength);
            break;
        }
        EXPECT_EQ(sReturn, SQL_INVALID_HANDLE) << "call " << sCall;
        EXPECT_EQ(sBuffer[0], kUntouched) << "call " << sCall;
        if (sCall != 3) {  // the diagnostic core empties the message buffer it was given
            EXPECT_EQ(sBuffer[8], kUntouched) << "call " << sCall;
        }
        EXPECT_EQ(sLength, 77) << "call " << sCall;
        EXPECT_EQ(sShort, 77) << "call " << sCall;
    }
    // The diagnostic field's length is 0 unless its core succeeded.
    SQLSMALLINT sLength = 77;
    SQLWCHAR    sField[16];
    EXPECT_EQ(SQLGetDiagFieldW(SQL_HANDLE_DBC, mUtf8, 5, SQL_DIAG_MESSAGE_TEXT, sField, sizeof(sField), &sLength),
              SQL_NO_DATA);
    EXPECT_EQ(sLength, 0);
}

TEST_F(WideTest, FunctionsPresentByNameOnlyRefuse)
{
    SQLWCHAR sName[8] = {0};
    EXPECT_EQ(SQLDataSourcesW(mEnv, SQL_FETCH_FIRST, sName, 8, nullptr, sName, 8, nullptr), SQL_ERROR);
    EXPECT_EQ(SQLSetCursorNameW(mStmt, sName, SQL_NTS), SQL_ERROR);
    EXPECT_EQ(SQLGetCursorNameW(mStmt, sName, 8, nullptr), SQL_ERROR);
    EXPECT_EQ(SQLColumnPrivilegesW(mStmt, nullptr, 0, nullptr, 0, sName, SQL_NTS, nullptr, 0), SQL_ERROR);
    EXPECT_EQ(diagCount(SQL_HANDLE_STMT, mStmt), 0);
    EXPECT_EQ(diagCount(SQL_HANDLE_ENV, mEnv), 0);
}

}  // namespace
