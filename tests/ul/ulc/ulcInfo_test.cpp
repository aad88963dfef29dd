// SQLGetFunctions and SQLGetInfo through the exported names, on the SQL test server.
// Covers the driver modules ulnGetInfo and ulnGetInfoTable.
#include "ulc_test_api.h"

#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "ul/uln/ulnGetInfo.h"
#include "ul/uln/uln_test_trace.h"

using namespace zeph::test;

namespace {

// The DBMS version text the test server sends in the connect exchange.
constexpr const char *kServerVersion = "9.8.7-test";

// Fixture for the tests on a default environment; its override decides what the test server
// answers, and stateOf reduces a connection's diagnostics to the code that the case tables hold.
// InfoOdbc2Test derives from it to run the same checks on an ODBC 2 environment.
class InfoTest : public ApiTest {
protected:
    // TheConnectionsOwnValues expects exactly this text back for SQL_DBMS_VER, so the entry set
    // here and that check depend on each other.
    void configure(SqlServerConfig &aConfig) const override { aConfig.mAnswers[18] = kServerVersion; }

    // The state of every diagnostic after a call: its SQLSTATE, or "" when there is none.
    std::string stateOf(SQLHANDLE aDbc) const
    {
        // With no space in the text, find gives npos and substr returns the whole string, so an
        // empty diagnostic stays "" and compares equal to an empty mState in the tables.
        std::string sDiag = diagOf(SQL_HANDLE_DBC, aDbc);
        return sDiag.substr(0, sDiag.find(' '));
    }
};

class InfoOdbc2Test : public InfoTest {
protected:
    SQLINTEGER odbcVersion() const override { return SQL_OV_ODBC2; }
};

TEST_F(InfoTest, TheBitmapFollowsTheStandardRule)
{
    // One bit per function id: id n is bit n % 16 of word n / 16, so SQLAllocHandle, id 1001, is
    // bit 9 of word 62. SQL_FUNC_EXISTS does this lookup.
    SQLUSMALLINT sBits[SQL_API_ODBC3_ALL_FUNCTIONS_SIZE];
    // Every bit starts set, so a word the driver failed to write would read as "supported" and
    // break the SQL_FALSE checks below.
    memset(sBits, 0xFF, sizeof(sBits));
    ASSERT_EQ(SQLGetFunctions(mDbc, SQL_API_ODBC3_ALL_FUNCTIONS, sBits), SQL_SUCCESS) << diagOf(SQL_HANDLE_DBC, mDbc);
    EXPECT_EQ(SQL_FUNC_EXISTS(sBits, SQL_API_SQLALLOCHANDLE), SQL_TRUE);
    EXPECT_EQ(SQL_FUNC_EXISTS(sBits, SQL_API_SQLBULKOPERATIONS), SQL_TRUE);
    EXPECT_EQ(SQL_FUNC_EXISTS(sBits, SQL_API_SQLSETPOS), SQL_TRUE);
    // The ODBC 2 functions are left out of the ODBC 3 bitmap, and every word past the
    // last id is cleared.
    EXPECT_EQ(SQL_FUNC_EXISTS(sBits, SQL_API_SQLALLOCENV), SQL_FALSE);
    EXPECT_EQ(SQL_FUNC_EXISTS(sBits, SQL_API_SQLTRANSACT), SQL_FALSE);
    // Unlike the two above, this id is not an ODBC 2 leftover: the driver answers false for it in
    // the ODBC 2 list and for a single id as well.
    EXPECT_EQ(SQL_FUNC_EXISTS(sBits, SQL_API_SQLGETCURSORNAME), SQL_FALSE);
    // The last word covers ids 3984 to 3999, far beyond any real function; zero here shows that
    // clearing reaches the end of the array.
    EXPECT_EQ(sBits[SQL_API_ODBC3_ALL_FUNCTIONS_SIZE - 1], 0);
}

TEST_F(InfoTest, TheOdbc2ListAlwaysHoldsTheOdbc2Functions)
{
    // This form holds one whole element per id, indexed by the id itself, instead of one bit as in
    // the ODBC 3 bitmap. It has room for ids 0 to 99, so the ids from 1001 up cannot appear in it.
    SQLUSMALLINT sList[100];
    memset(sList, 0xFF, sizeof(sList));
    ASSERT_EQ(SQLGetFunctions(mDbc, SQL_API_ALL_FUNCTIONS, sList), SQL_SUCCESS);
    EXPECT_EQ(sList[SQL_API_SQLALLOCENV], SQL_TRUE);
    // The list reports SQLTransact even on this connection, where asking for the same id alone
    // answers false (see kSingleFunctions).
    EXPECT_EQ(sList[SQL_API_SQLTRANSACT], SQL_TRUE);
    EXPECT_EQ(sList[SQL_API_SQLFETCH], SQL_TRUE);
    EXPECT_EQ(sList[SQL_API_SQLGETCURSORNAME], SQL_FALSE);
    EXPECT_EQ(sList[99], SQL_FALSE);
}

// One id at a time: the answer on an ODBC 3 and on an ODBC 2 environment, or the error.
struct SingleFunctionCase {
    SQLUSMALLINT mId;
    // This and mOdbc2 are compared only when mState is ""; the zeros in the error rows are
    // fillers.
    SQLUSMALLINT mOdbc3;
    SQLUSMALLINT mOdbc2;
    const char  *mState;  // "" when the call succeeds
};

// Three outcomes are covered: supported, known but answered false with SQL_SUCCESS, and refused as
// out of range. The refused ids sit in gaps or just past the end of a run of ids in kNames, for
// example 1013 between 1012 and 1014, or 74 after 73.
const SingleFunctionCase kSingleFunctions[] = {
    {SQL_API_SQLFETCH, SQL_TRUE, SQL_TRUE, ""},
    {SQL_API_SQLTRANSACT, SQL_FALSE, SQL_TRUE, ""},
    {SQL_API_SQLBINDPARAM, SQL_FALSE, SQL_TRUE, ""},
    {SQL_API_SQLSETSCROLLOPTIONS, SQL_FALSE, SQL_TRUE, ""},
    {SQL_API_SQLGETCURSORNAME, SQL_FALSE, SQL_FALSE, ""},
    {SQL_API_SQLFETCHSCROLL, SQL_TRUE, SQL_TRUE, ""},
    {1013, 0, 0, "HY095"},
    {1015, 0, 0, "HY095"},
    {25, 0, 0, "HY095"},
    {74, 0, 0, "HY095"},
    {1022, 0, 0, "HY095"},
};

// Runs the same rows for both environments; aOdbc2 merely picks which expected column applies and
// must match the environment that aDbc was allocated on.
void checkSingleFunctions(SQLHDBC aDbc, bool aOdbc2)
{
    for (const SingleFunctionCase &sCase : kSingleFunctions) {
        // 77 is neither SQL_TRUE nor SQL_FALSE, so a successful call must have overwritten it, and
        // a refused call must have left it alone.
        SQLUSMALLINT sSupported = 77;
        SQLRETURN    sReturn = SQLGetFunctions(aDbc, sCase.mId, &sSupported);
        if (*sCase.mState == '\0') {
            EXPECT_EQ(sReturn, SQL_SUCCESS) << "id " << sCase.mId;
            EXPECT_EQ(sSupported, aOdbc2 ? sCase.mOdbc2 : sCase.mOdbc3) << "id " << sCase.mId;
        } else {
            EXPECT_EQ(sReturn, SQL_ERROR) << "id " << sCase.mId;
            EXPECT_EQ(diagOf(SQL_HANDLE_DBC, aDbc).substr(0, 5), sCase.mState) << "id " << sCase.mId;
            EXPECT_EQ(sSupported, 77) << "id " << sCase.mId;
        }
    }
}

TEST_F(InfoTest, ASingleIdAnswersFromTheListOnOdbc3) { checkSingleFunctions(mDbc, false); }

TEST_F(InfoOdbc2Test, ASingleIdAnswersTheOdbc2FunctionsOnOdbc2) { checkSingleFunctions(mDbc, true); }

TEST_F(InfoTest, ANullOutputIsRefused)
{
    // SQLFetch is a supported id, so the refusal can only come from the null pointer.
    EXPECT_EQ(SQLGetFunctions(mDbc, SQL_API_SQLFETCH, nullptr), SQL_ERROR);
    EXPECT_EQ(stateOf(mDbc), "HY009");
}

// Every function the bitmap reports is one the library exports, checked against the
// export check's list.
TEST_F(InfoTest, EveryReportedFunctionIsExported)
{
    // Must match the bitmap exactly: a reported id missing here stops the test, and a name that is
    // not reported makes the final count differ. A newly supported function therefore needs an
    // entry here and one in the export check's list.
    static const std::map<uint16_t, const char *> kNames = {
        {1001, "SQLAllocHandle"}, {73, "SQLAllocHandleStd"}, {4, "SQLBindCol"}, {72, "SQLBindParameter"},
        {24, "SQLBulkOperations"}, {5, "SQLCancel"}, {1003, "SQLCloseCursor"}, {6, "SQLColAttribute"},
        {40, "SQLColumns"}, {7, "SQLConnect"}, {8, "SQLDescribeCol"}, {58, "SQLDescribeParam"},
        {9, "SQLDisconnect"}, {41, "SQLDriverConnect"}, {1005, "SQLEndTran"}, {11, "SQLExecDirect"},
        {12, "SQLExecute"}, {59, "SQLExtendedFetch"}, {13, "SQLFetch"}, {1021, "SQLFetchScroll"},
        {60, "SQLForeignKeys"}, {1006, "SQLFreeHandle"}, {16, "SQLFreeStmt"}, {1007, "SQLGetConnectAttr"},
        {43, "SQLGetData"}, {1008, "SQLGetDescField"}, {1009, "SQLGetDescRec"}, {1010, "SQLGetDiagField"},
        {1011, "SQLGetDiagRec"}, {1012, "SQLGetEnvAttr"}, {44, "SQLGetFunctions"}, {45, "SQLGetInfo"},
        {1014, "SQLGetStmtAttr"}, {46, "SQLGetStmtOption"}, {47, "SQLGetTypeInfo"}, {61, "SQLMoreResults"},
        {62, "SQLNativeSql"}, {63, "SQLNumParams"}, {18, "SQLNumResultCols"}, {48, "SQLParamData"},
        {19, "SQLPrepare"}, {65, "SQLPrimaryKeys"}, {66, "SQLProcedureColumns"}, {67, "SQLProcedures"},
        {49, "SQLPutData"}, {20, "SQLRowCount"}, {1016, "SQLSetConnectAttr"}, {1017, "SQLSetDescField"},
        {1019, "SQLSetEnvAttr"}, {68, "SQLSetPos"}, {1020, "SQLSetStmtAttr"},
        {51, "SQLSetStmtOption"}, {52, "SQLSpecialColumns"}, {53, "SQLStatistics"}, {70, "SQLTablePrivileges"},
        {54, "SQLTables"},
    };
    std::ifstream     sIn(std::string(ZEPH_SOURCE_DIR) + "/tests/ul/ulc/ulcExport_check.c");
    std::stringstream sText;
    sText << sIn.rdbuf();
    std::set<std::string> sExported;
    const std::string     sSource = sText.str();
    // Captures the name from entries written like X(SQLFetch, with no space after the parenthesis
    // or before the comma; entries spaced differently would not be found.
    const std::regex      sEntry(R"(X\((SQL\w+),)");
    // The iterator refers to both the string and the regex without copying them, which is why each
    // is a named variable that outlives the loop.
    for (auto i = std::sregex_iterator(sSource.begin(), sSource.end(), sEntry); i != std::sregex_iterator(); ++i) {
        sExported.insert((*i)[1]);
    }
    // An unreadable file yields empty text and no names, so this stops the test with one clear
    // failure instead of one for each function.
    ASSERT_FALSE(sExported.empty());

    SQLUSMALLINT sBits[SQL_API_ODBC3_ALL_FUNCTIONS_SIZE];
    ASSERT_EQ(SQLGetFunctions(mDbc, SQL_API_ODBC3_ALL_FUNCTIONS, sBits), SQL_SUCCESS);
    size_t sReported = 0;
    // Walks all 4000 bits, 250 words of 16, so a stray bit at an unassigned id is caught too.
    for (unsigned sId = 0; sId < SQL_API_ODBC3_ALL_FUNCTIONS_SIZE * 16; sId++) {
        if (SQL_FUNC_EXISTS(sBits, sId) != SQL_TRUE) {
            continue;
        }
        sReported++;
        auto sName = kNames.find((uint16_t)sId);
        // Has to be an ASSERT: the next check dereferences sName, which must not be end().
        ASSERT_NE(sName, kNames.end()) << "id " << sId << " is reported but has no name here";
        EXPECT_TRUE(sExported.count(sName->second) != 0)
            << sName->second << " is reported as supported but not exported";
    }
    EXPECT_EQ(sReported, kNames.size());
}

// SQLGetInfo's kinds of answer and its refusals, one case a row. A buffer of 16 bytes
// filled with 'x' is given unless mNullBuffer; mBytes is what it holds afterwards.
struct InfoCase {
    const char  *mWhat;
    SQLUSMALLINT mInfoType;
    // Replaces only the pointer; mBufferLength is still passed as given, so a null buffer can come
    // with length 16.
    bool         mNullBuffer;
    SQLSMALLINT  mBufferLength;
    SQLRETURN    mReturn;
    const char  *mState;    // "" when no diagnostic is expected
    SQLSMALLINT  mLength;   // the answer length reported (-99: not written)
    const char  *mBytes;    // the buffer's text afterwards (null: not compared)
};

// "Zephalon" is 8 characters and needs 9 bytes with its terminator. Length 9 succeeds, 8 is cut to
// "Zephalo" and 4 to "Zep", yet the reported length stays 8 so that a caller can size a second
// try. Length 0 writes not even a terminator. Numbers ignore the buffer length and report their
// own size, and the refused rows leave both outputs untouched.
const InfoCase kInfoCases[] = {
    {"a text that fits", SQL_DBMS_NAME, false, 16, SQL_SUCCESS, "", 8, "Zephalon"},
    {"a text cut to the buffer", SQL_DBMS_NAME, false, 4, SQL_SUCCESS_WITH_INFO, "01004", 8, "Zep"},
    {"a text into the exact size", SQL_DBMS_NAME, false, 9, SQL_SUCCESS, "", 8, "Zephalon"},
    {"a text one byte short", SQL_DBMS_NAME, false, 8, SQL_SUCCESS_WITH_INFO, "01004", 8, "Zephalo"},
    {"a text without a buffer", SQL_DBMS_NAME, true, 16, SQL_SUCCESS_WITH_INFO, "01004", 8, nullptr},
    {"a text into length 0", SQL_DBMS_NAME, false, 0, SQL_SUCCESS_WITH_INFO, "01004", 8, "xxxxxxxxxxxxxxx"},
    {"the empty text", SQL_SERVER_NAME, false, 16, SQL_SUCCESS, "", 0, ""},
    {"a 16-bit number without a buffer", SQL_MAX_COLUMN_NAME_LEN, true, 0, SQL_SUCCESS, "", 2, nullptr},
    {"a 32-bit number without a buffer", SQL_GETDATA_EXTENSIONS, true, 0, SQL_SUCCESS, "", 4, nullptr},
    {"a negative buffer length", SQL_DBMS_NAME, false, -1, SQL_ERROR, "HY090", -99, "xxxxxxxxxxxxxxx"},
    {"a driver handle", SQL_DRIVER_HDBC, false, 16, SQL_ERROR, "HY096", -99, "xxxxxxxxxxxxxxx"},
    {"the driver library", SQL_DRIVER_HLIB, false, 16, SQL_ERROR, "HY096", -99, "xxxxxxxxxxxxxxx"},
    {"a descriptor handle", SQL_DRIVER_HDESC, false, 16, SQL_ERROR, "HY096", -99, "xxxxxxxxxxxxxxx"},
};

TEST_F(InfoTest, AnswersTextsNumbersAndRefusals)
{
    for (const InfoCase &sCase : kInfoCases) {
        char        sBuffer[16];
        SQLSMALLINT sLength = -99;
        // Fifteen 'x' and a terminator keep an untouched buffer a valid string that can be
        // compared with the table's text.
        memset(sBuffer, 'x', sizeof(sBuffer) - 1);
        sBuffer[sizeof(sBuffer) - 1] = '\0';
        SQLRETURN sReturn = SQLGetInfo(mDbc, sCase.mInfoType, sCase.mNullBuffer ? nullptr : sBuffer,
                                       sCase.mBufferLength, &sLength);
        EXPECT_EQ(sReturn, sCase.mReturn) << sCase.mWhat;
        EXPECT_EQ(stateOf(mDbc), sCase.mState) << sCase.mWhat;
        EXPECT_EQ(sLength, sCase.mLength) << sCase.mWhat;
        if (sCase.mBytes != nullptr) {
            EXPECT_STREQ(sBuffer, sCase.mBytes) << sCase.mWhat;
        }
    }
}

TEST_F(InfoTest, AnswersClientsRelyOn)
{
    char        sText[32] = "";
    SQLSMALLINT sLength = 0;
    ASSERT_EQ(SQLGetInfo(mDbc, SQL_DRIVER_ODBC_VER, sText, sizeof(sText), &sLength), SQL_SUCCESS);
    EXPECT_STREQ(sText, "03.51");

    // The information type decides how many bytes are written, not the length passed, so each
    // variable's width must suit its type: 32 bits for masks, 16 for small numbers.
    SQLUINTEGER  sMask = 0;
    SQLUSMALLINT sShort = 0;
    ASSERT_EQ(SQLGetInfo(mDbc, SQL_GETDATA_EXTENSIONS, &sMask, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(sMask, (SQLUINTEGER)(SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER | SQL_GD_BOUND));
    ASSERT_EQ(SQLGetInfo(mDbc, SQL_TXN_CAPABLE, &sShort, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(sShort, SQL_TC_DDL_COMMIT);
    ASSERT_EQ(SQLGetInfo(mDbc, SQL_CURSOR_COMMIT_BEHAVIOR, &sShort, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(sShort, SQL_CB_CLOSE);
    ASSERT_EQ(SQLGetInfo(mDbc, SQL_KEYSET_CURSOR_ATTRIBUTES1, &sMask, 0, nullptr), SQL_SUCCESS);
    // Checks just these four bits and lets others be set, whereas the SQL_GETDATA_EXTENSIONS mask
    // above must match exactly.
    EXPECT_EQ(sMask & (SQL_CA1_NEXT | SQL_CA1_ABSOLUTE | SQL_CA1_RELATIVE | SQL_CA1_BOOKMARK),
              (SQLUINTEGER)(SQL_CA1_NEXT | SQL_CA1_ABSOLUTE | SQL_CA1_RELATIVE | SQL_CA1_BOOKMARK));
    // The keyword list, asked for its length first as applications do, then read whole.
    ASSERT_EQ(SQLGetInfo(mDbc, SQL_KEYWORDS, nullptr, 0, &sLength), SQL_SUCCESS_WITH_INFO);
    // The reported length leaves out the terminator, hence the extra byte; without it the second
    // call would cut the list and return 01004.
    std::string sKeywords((size_t)sLength + 1, '\0');
    ASSERT_EQ(SQLGetInfo(mDbc, SQL_KEYWORDS, sKeywords.data(), (SQLSMALLINT)(sLength + 1), nullptr), SQL_SUCCESS);
    EXPECT_EQ(strlen(sKeywords.c_str()), (size_t)sLength);
    // rfind limited to position 0 is a "starts with" test: it gives 0 on a match and npos
    // otherwise.
    EXPECT_EQ(sKeywords.rfind("ABSOLUTE, ADD", 0), 0u);
}

TEST_F(InfoTest, TheConnectionsOwnValues)
{
    char sText[64];
    ASSERT_EQ(SQLGetInfo(mDbc, SQL_USER_NAME, sText, sizeof(sText), nullptr), SQL_SUCCESS);
    EXPECT_STREQ(sText, "sys");
    ASSERT_EQ(SQLGetInfo(mDbc, SQL_DBMS_VER, sText, sizeof(sText), nullptr), SQL_SUCCESS);
    EXPECT_STREQ(sText, kServerVersion);
    // A connection named by DSN= (no data-source file defines it: SERVER= gives the host).
    SQLHDBC     sDbc = nullptr;
    std::string sConnect = "DSN=orchard_info_test;" + connectionString();
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, mEnv, &sDbc), SQL_SUCCESS);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLDriverConnect(sDbc, nullptr, text(sConnect.c_str()), SQL_NTS, nullptr, 0, nullptr,
                                               SQL_DRIVER_NOPROMPT)))
        << diagOf(SQL_HANDLE_DBC, sDbc);
    // Handed to the fixture's list because this test, unlike
    // BeforeConnectingOnlyTheOdbcVersionsAnswer, does not free the handle itself.
    mDbcs.push_back(sDbc);
    ASSERT_EQ(SQLGetInfo(sDbc, SQL_DATA_SOURCE_NAME, sText, sizeof(sText), nullptr), SQL_SUCCESS);
    EXPECT_STREQ(sText, "orchard_info_test");
}

TEST_F(InfoTest, BeforeConnectingOnlyTheOdbcVersionsAnswer)
{
    SQLHDBC sDbc = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, mEnv, &sDbc), SQL_SUCCESS);
    for (SQLUSMALLINT sType : {SQL_ODBC_VER, SQL_DRIVER_ODBC_VER}) {
        char sText[16] = "";
        EXPECT_EQ(SQLGetInfo(sDbc, sType, sText, sizeof(sText), nullptr), SQL_SUCCESS) << sType;
        EXPECT_STREQ(sText, "03.51") << sType;
    }
    // Recognisable starting values for the text and the length show that the refused call writes
    // neither.
    char        sText[16] = "untouched";
    SQLSMALLINT sLength = -99;
    EXPECT_EQ(SQLGetInfo(sDbc, SQL_DBMS_NAME, sText, sizeof(sText), &sLength), SQL_ERROR);
    EXPECT_EQ(stateOf(sDbc), "08003");
    EXPECT_STREQ(sText, "untouched");
    EXPECT_EQ(sLength, -99);
    SQLUSMALLINT sSupported = 77;
    EXPECT_EQ(SQLGetFunctions(sDbc, SQL_API_SQLFETCH, &sSupported), SQL_ERROR);
    // The same unconnected handle gives a different state here: SQLGetInfo reports 08003,
    // SQLGetFunctions HY010.
    EXPECT_EQ(stateOf(sDbc), "HY010");
    EXPECT_EQ(sSupported, 77);
    // The handle never connected, so it can be freed without SQLDisconnect first.
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, sDbc), SQL_SUCCESS);
}

// Answers kept as the driver has always given them, though other parts of the driver
// behave otherwise (its generated statements quote with '"'; SQLSetPos also refreshes,
// updates, deletes and adds).
TEST_F(InfoTest, KeepsItsLongstandingAnswers)
{
    char sQuote[4] = "";
    ASSERT_EQ(SQLGetInfo(mDbc, SQL_IDENTIFIER_QUOTE_CHAR, sQuote, sizeof(sQuote), nullptr), SQL_SUCCESS);
    // A single blank is ODBC's way of saying that quoted identifiers are not supported.
    EXPECT_STREQ(sQuote, " ");
    SQLUINTEGER sOperations = 0;
    ASSERT_EQ(SQLGetInfo(mDbc, SQL_POS_OPERATIONS, &sOperations, 0, nullptr), SQL_SUCCESS);
    // Compares the whole mask, so reporting any further operation fails the test.
    EXPECT_EQ(sOperations, (SQLUINTEGER)SQL_POS_POSITION);
}

TEST_F(InfoTest, TracesAnswersAndFailures)
{
    // Created before the calls so that both are captured; finish then hands back the collected
    // text.
    TraceCapture sTrace("mid");
    SQLUSMALLINT sShort = 0;
    ASSERT_EQ(SQLGetInfo(mDbc, SQL_TXN_CAPABLE, &sShort, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(SQLGetInfo(mDbc, SQL_DRIVER_HLIB, &sShort, 0, nullptr), SQL_ERROR);
    std::string sText = sTrace.finish();
    // 46 is SQL_TXN_CAPABLE, and 2 matches the byte length of a 16-bit answer, not its value,
    // SQL_TC_DDL_COMMIT being 3. The search is literal, so a change to the trace's padding breaks
    // it.
    EXPECT_NE(sText.find("ulnGetInfo        | [46]  2:"), std::string::npos) << sText;
    // 76 is SQL_DRIVER_HLIB, the refused type; the failure record pads the number differently from
    // the success record.
    EXPECT_NE(sText.find("ulnGetInfo        | [ 76] fail"), std::string::npos) << sText;
}

}  // namespace
