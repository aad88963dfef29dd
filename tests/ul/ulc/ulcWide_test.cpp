// The wide-character functions' rules on the SQL test server: how each output family cuts
// and terminates its text and what length and return code it reports, how input text is
// measured, and the calls that must convert nothing.
#include "ulc_test_api.h"
#include "ulcWide_text.h"
#include "support/zephsrv/zephsrv_sql_codec.h"

#include <sys/mman.h>

#include <cstring>
#include <functional>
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

// The texts every output family is tried with: ASCII, two- and three-byte characters and
// characters beyond 16 bits (a surrogate pair), mixed so that some buffer ends before,
// inside and after each of them.
const char *const kTexts[] = {"abc", "é", "a€한", "😀", "xé€😀y😀"};

// A text's units without the zero unit.
std::vector<SQLWCHAR> unitsOfText(const std::string &aUtf8)
{
    std::vector<SQLWCHAR> sUnits = wide(aUtf8);
    sUnits.pop_back();
    return sUnits;
}

bool isHighSurrogate(SQLWCHAR aUnit) { return aUnit >= 0xD800 && aUnit < 0xDC00; }

// How many units of aWhole a buffer of aRoom units shows: whole characters, one after the
// other, as long as a unit stays free for the zero unit.
size_t fitting(const std::vector<SQLWCHAR> &aWhole, int64_t aRoom)
{
    size_t sFit = 0;
    while (sFit < aWhole.size()) {
        size_t sWidth = isHighSurrogate(aWhole[sFit]) ? 2 : 1;
        if ((int64_t)(sFit + sWidth) > aRoom - 1) {
            break;
        }
        sFit += sWidth;
    }
    return sFit;
}

// One output against the rules every family keeps: the whole length (in aUnitBytes per
// unit), whole characters and a zero unit in the buffer, nothing past its room, and a cut
// told by SQL_SUCCESS_WITH_INFO, with a 01004 record when aRecordOn is a handle (a
// diagnostic function adds none).
void expectOutput(const std::string &aWhat, const std::vector<SQLWCHAR> &aWhole, const std::vector<SQLWCHAR> &aBuffer,
                  int64_t aRoom, SQLRETURN aReturn, int64_t aLength, int64_t aUnitBytes, SQLSMALLINT aType,
                  SQLHANDLE aRecordOn)
{
    size_t sFit = fitting(aWhole, aRoom);
    bool   sCut = aRoom < 1 || sFit < aWhole.size();
    EXPECT_EQ(aReturn, sCut ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS) << aWhat;
    EXPECT_EQ(aLength, (int64_t)aWhole.size() * aUnitBytes) << aWhat;
    if (aRoom >= 1) {
        EXPECT_EQ(std::vector<SQLWCHAR>(aBuffer.begin(), aBuffer.begin() + (long)sFit),
                  std::vector<SQLWCHAR>(aWhole.begin(), aWhole.begin() + (long)sFit))
            << aWhat;
        EXPECT_EQ(aBuffer[sFit], 0) << aWhat;
    }
    EXPECT_EQ(aBuffer[(size_t)std::max<int64_t>(aRoom, 0)], kUntouched) << aWhat;
    if (aRecordOn != nullptr) {
        EXPECT_EQ(diagOf(aType, aRecordOn).substr(0, 5), sCut ? "01004" : "") << aWhat;
    }
}

// The attribute family: values of text attributes, fields and information, lengths in
// bytes (an odd byte count holds the units below it).
TEST_F(WideTest, AttributeTextsAreCutOnlyBetweenCharacters)
{
    for (const char *sText : kTexts) {
        std::vector<SQLWCHAR> sWhole = unitsOfText(sText);
        ASSERT_EQ(SQLSetConnectAttrW(mUtf8, SQL_ATTR_APP_INFO, wide(sText).data(),
                                     (SQLINTEGER)(sWhole.size() * sizeof(SQLWCHAR))),
                  SQL_SUCCESS)
            << diagOf(SQL_HANDLE_DBC, mUtf8);
        ASSERT_EQ(SQLExecDirectW(mUtf8Stmt, wide(std::string("SELECT a AS \"") + sText + "\" FROM t").data(), SQL_NTS),
                  SQL_SUCCESS)
            << diagOf(SQL_HANDLE_STMT, mUtf8Stmt);
        SQLHDESC sIrd = nullptr;
        ASSERT_EQ(SQLGetStmtAttrW(mUtf8Stmt, SQL_ATTR_IMP_ROW_DESC, &sIrd, 0, nullptr), SQL_SUCCESS);
        for (SQLINTEGER sBytes = 0; sBytes <= (SQLINTEGER)sWhole.size() * 2 + 3; sBytes++) {
            const std::string sWhat = std::string(sText) + " in " + std::to_string(sBytes) + " bytes";
            std::vector<SQLWCHAR> sBuffer = sentinels(64);
            SQLINTEGER            sLength = -1;
            SQLRETURN sReturn = SQLGetConnectAttrW(mUtf8, SQL_ATTR_APP_INFO, sBuffer.data(), sBytes, &sLength);
            expectOutput("connection attribute, " + sWhat, sWhole, sBuffer, sBytes / 2, sReturn, sLength, 2,
                         SQL_HANDLE_DBC, mUtf8);

            sBuffer = sentinels(64);
            SQLSMALLINT sShort = -1;
            sReturn = SQLColAttributeW(mUtf8Stmt, 1, SQL_DESC_NAME, sBuffer.data(), (SQLSMALLINT)sBytes, &sShort,
                                       nullptr);
            expectOutput("column attribute, " + sWhat, sWhole, sBuffer, sBytes / 2, sReturn, sShort, 2,
                         SQL_HANDLE_STMT, mUtf8Stmt);

            sBuffer = sentinels(64);
            sLength = -1;
            sReturn = SQLGetDescFieldW(sIrd, 1, SQL_DESC_NAME, sBuffer.data(), sBytes, &sLength);
            expectOutput("descriptor field, " + sWhat, sWhole, sBuffer, sBytes / 2, sReturn, sLength, 2,
                         SQL_HANDLE_DESC, sIrd);
        }
        ASSERT_EQ(SQLCloseCursor(mUtf8Stmt), SQL_SUCCESS);
    }

    // A number is no text: the value and length are the core's.
    SQLUINTEGER sPort = 0;
    EXPECT_EQ(SQLGetConnectAttrW(mUtf8, SQL_ATTR_PORT_NO, &sPort, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(sPort, (SQLUINTEGER)mServer->port());
    ASSERT_EQ(SQLExecDirectW(mUtf8Stmt, wide("SELECT a FROM t").data(), SQL_NTS), SQL_SUCCESS);
    SQLLEN sNumber = 0;
    EXPECT_EQ(SQLColAttributeW(mUtf8Stmt, 1, SQL_DESC_TYPE, nullptr, 0, nullptr, &sNumber), SQL_SUCCESS);
    EXPECT_EQ(sNumber, SQL_INTEGER);
    // Without a buffer the whole length comes back, and nothing is cut.
    SQLSMALLINT sShort = 0;
    EXPECT_EQ(SQLColAttributesW(mUtf8Stmt, 1, SQL_COLUMN_NAME, nullptr, 0, &sShort, nullptr), SQL_SUCCESS);
    EXPECT_EQ(sShort, 2);
}

// The name family: names and translated text, lengths in characters.
TEST_F(WideTest, NamesAreCutOnlyBetweenCharacters)
{
    for (const char *sText : kTexts) {
        std::vector<SQLWCHAR> sWhole = unitsOfText(sText);
        ASSERT_EQ(SQLExecDirectW(mUtf8Stmt, wide(std::string("SELECT a AS \"") + sText + "\" FROM t").data(),
                                 SQL_NTS),
                  SQL_SUCCESS)
            << diagOf(SQL_HANDLE_STMT, mUtf8Stmt);
        SQLHDESC sIrd = nullptr;
        ASSERT_EQ(SQLGetStmtAttrW(mUtf8Stmt, SQL_ATTR_IMP_ROW_DESC, &sIrd, 0, nullptr), SQL_SUCCESS);
        for (SQLSMALLINT sRoom = 0; sRoom <= (SQLSMALLINT)sWhole.size() + 2; sRoom++) {
            const std::string sWhat = std::string(sText) + " in " + std::to_string(sRoom) + " characters";
            std::vector<SQLWCHAR> sBuffer = sentinels(64);
            SQLSMALLINT           sLength = -1;
            SQLRETURN sReturn = SQLDescribeColW(mUtf8Stmt, 1, sBuffer.data(), sRoom, &sLength, nullptr, nullptr,
                                                nullptr, nullptr);
            expectOutput("described column, " + sWhat, sWhole, sBuffer, sRoom, sReturn, sLength, 1, SQL_HANDLE_STMT,
                         mUtf8Stmt);

            sBuffer = sentinels(64);
            sLength = -1;
            sReturn = SQLGetDescRecW(sIrd, 1, sBuffer.data(), sRoom, &sLength, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr);
            expectOutput("descriptor record, " + sWhat, sWhole, sBuffer, sRoom, sReturn, sLength, 1, SQL_HANDLE_DESC,
                         sIrd);

            std::vector<SQLWCHAR> sSql = wide(std::string("'") + sText + "'");
            std::vector<SQLWCHAR> sQuoted = unitsOfText(std::string("'") + sText + "'");
            sBuffer = sentinels(64);
            SQLINTEGER sSqlLength = -1;
            sReturn = SQLNativeSqlW(mUtf8, sSql.data(), SQL_NTS, sBuffer.data(), sRoom, &sSqlLength);
            expectOutput("native text, " + sWhat, sQuoted, sBuffer, sRoom, sReturn, sSqlLength, 1, SQL_HANDLE_DBC,
                         mUtf8);
        }
        ASSERT_EQ(SQLCloseCursor(mUtf8Stmt), SQL_SUCCESS);
    }
}

// The information texts: the connection's own (its data source name) and constants, the
// protocol version among them.
TEST_F(WideTest, InformationTextsAreCutOnlyBetweenCharacters)
{
    for (const char *sText : kTexts) {
        std::vector<SQLWCHAR> sWhole = unitsOfText(sText);
        SQLHDBC               sDbc = nullptr;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, mEnv, &sDbc), SQL_SUCCESS);
        mDbcs.push_back(sDbc);
        std::vector<SQLWCHAR> sIn = wide(connectionString() + ";NLS_USE=UTF8;DSN=" + sText);
        ASSERT_EQ(SQLDriverConnectW(sDbc, nullptr, sIn.data(), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
                  SQL_SUCCESS)
            << diagOf(SQL_HANDLE_DBC, sDbc);
        for (SQLSMALLINT sBytes = 0; sBytes <= (SQLSMALLINT)sWhole.size() * 2 + 3; sBytes++) {
            std::vector<SQLWCHAR> sBuffer = sentinels(64);
            SQLSMALLINT           sLength = -1;
            SQLRETURN sReturn = SQLGetInfoW(sDbc, SQL_DATA_SOURCE_NAME, sBuffer.data(), sBytes, &sLength);
            expectOutput(std::string(sText) + " in " + std::to_string(sBytes) + " bytes", sWhole, sBuffer, sBytes / 2,
                         sReturn, sLength, 2, SQL_HANDLE_DBC, sDbc);
        }
    }
    // Every text answer converts, the protocol version too.
    for (SQLUSMALLINT sType : {(SQLUSMALLINT)SQL_DRIVER_NAME, (SQLUSMALLINT)ZEPHALON_PROTOCOL_VERSION}) {
        SQLCHAR     sNarrow[128] = "";
        SQLSMALLINT sNarrowLength = 0;
        ASSERT_EQ(SQLGetInfo(mUtf8, sType, sNarrow, sizeof(sNarrow), &sNarrowLength), SQL_SUCCESS);
        std::vector<SQLWCHAR> sBuffer = sentinels(128);
        SQLSMALLINT           sLength = 0;
        EXPECT_EQ(SQLGetInfoW(mUtf8, sType, sBuffer.data(), 256, &sLength), SQL_SUCCESS) << sType;
        EXPECT_EQ(narrow(sBuffer.data()), reinterpret_cast<char *>(sNarrow)) << sType;
        EXPECT_EQ(sLength, 2 * sNarrowLength) << sType;
        sLength = 0;
        EXPECT_EQ(SQLGetInfoW(mUtf8, sType, nullptr, 0, &sLength), SQL_SUCCESS) << sType;
        EXPECT_EQ(sLength, 2 * sNarrowLength) << sType;
    }
    SQLUSMALLINT sMax = 0;
    SQLSMALLINT  sLength = 0;
    EXPECT_EQ(SQLGetInfoW(mUtf8, SQL_MAX_COLUMN_NAME_LEN, &sMax, sizeof(sMax), &sLength), SQL_SUCCESS);
    EXPECT_EQ(sLength, (SQLSMALLINT)sizeof(sMax));
}

// A call that reports a length of type tLength, as a SQLLEN (-7 when it writes none).
template <typename tLength, typename tCall>
std::function<SQLRETURN(SQLLEN *)> told(tCall aCall)
{
    return [aCall](SQLLEN *aOut) {
        tLength   sLength = -7;
        SQLRETURN sReturn = aCall(&sLength);
        *aOut = sLength;
        return sReturn;
    };
}

// Output pointers ODBC lets be null, narrow, wide and by the ODBC 2 names: a call with
// no buffer still tells the length (in bytes, or in characters for a wide name), writes
// its other outputs, and succeeds without a record; a valid handle never gets
// SQL_INVALID_HANDLE for a null pointer.
TEST_F(WideTest, NullOutputPointersAreOptional)
{
    ASSERT_EQ(SQLExecDirect(mUtf8Stmt, text("SELECT 'x' AS \"h\xC3\xA9llo\" FROM DUAL"), SQL_NTS), SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, mUtf8Stmt);
    SQLSMALLINT sType = 0, sDigits = -1, sNullable = -1;
    SQLULEN     sSize = 0;
    SQLINTEGER  sEnvValue = -1;
    struct Case {
        const char                        *mCall;
        std::function<SQLRETURN(SQLLEN *)> mRun;  // the length it reports, as a SQLLEN
        SQLLEN                             mLength;  // -7: none reported
        SQLHANDLE                          mHandle;
        SQLSMALLINT                        mHandleType;
    };
    const Case kCases[] = {
        {"SQLDescribeCol", told<SQLSMALLINT>([&](SQLSMALLINT *aLength) {
             return SQLDescribeCol(mUtf8Stmt, 1, nullptr, 0, aLength, &sType, &sSize, &sDigits, &sNullable);
         }), 6, mUtf8Stmt, SQL_HANDLE_STMT},
        {"SQLDescribeColW", told<SQLSMALLINT>([&](SQLSMALLINT *aLength) {
             return SQLDescribeColW(mUtf8Stmt, 1, nullptr, 0, aLength, &sType, &sSize, &sDigits, &sNullable);
         }), 5, mUtf8Stmt, SQL_HANDLE_STMT},
        {"SQLColAttribute", told<SQLSMALLINT>([&](SQLSMALLINT *aLength) {
             return SQLColAttribute(mUtf8Stmt, 1, SQL_DESC_NAME, nullptr, 0, aLength, nullptr);
         }), 6, mUtf8Stmt, SQL_HANDLE_STMT},
        {"SQLColAttributeW", told<SQLSMALLINT>([&](SQLSMALLINT *aLength) {
             return SQLColAttributeW(mUtf8Stmt, 1, SQL_DESC_NAME, nullptr, 0, aLength, nullptr);
         }), 10, mUtf8Stmt, SQL_HANDLE_STMT},
        {"SQLColAttributes", told<SQLSMALLINT>([&](SQLSMALLINT *aLength) {
             return SQLColAttributes(mUtf8Stmt, 1, SQL_COLUMN_NAME, nullptr, 0, aLength, nullptr);
         }), 6, mUtf8Stmt, SQL_HANDLE_STMT},
        {"SQLColAttributesW", told<SQLSMALLINT>([&](SQLSMALLINT *aLength) {
             return SQLColAttributesW(mUtf8Stmt, 1, SQL_COLUMN_NAME, nullptr, 0, aLength, nullptr);
         }), 10, mUtf8Stmt, SQL_HANDLE_STMT},
        {"SQLGetEnvAttr, no length", [&](SQLLEN *) {
             return SQLGetEnvAttr(mEnv, SQL_ATTR_ODBC_VERSION, &sEnvValue, 0, nullptr);
         }, -7, mEnv, SQL_HANDLE_ENV},
        {"SQLGetEnvAttr, no value", told<SQLINTEGER>([&](SQLINTEGER *aLength) {
             return SQLGetEnvAttr(mEnv, SQL_ATTR_ODBC_VERSION, nullptr, 0, aLength);
         }), -7, mEnv, SQL_HANDLE_ENV},
        {"SQLGetConnectAttr, a number", [&](SQLLEN *) {
             return SQLGetConnectAttr(mUtf8, SQL_ATTR_AUTOCOMMIT, nullptr, 0, nullptr);
         }, -7, mUtf8, SQL_HANDLE_DBC},
        {"SQLGetConnectAttr, a text", told<SQLINTEGER>([&](SQLINTEGER *aLength) {
             return SQLGetConnectAttr(mUtf8, SQL_ATTR_NLS_USE, nullptr, 0, aLength);
         }), 4, mUtf8, SQL_HANDLE_DBC},
        {"SQLGetConnectAttrW, a number", [&](SQLLEN *) {
             return SQLGetConnectAttrW(mUtf8, SQL_ATTR_AUTOCOMMIT, nullptr, 0, nullptr);
         }, -7, mUtf8, SQL_HANDLE_DBC},
        {"SQLGetConnectAttrW, a text", told<SQLINTEGER>([&](SQLINTEGER *aLength) {
             return SQLGetConnectAttrW(mUtf8, SQL_ATTR_NLS_USE, nullptr, 0, aLength);
         }), 8, mUtf8, SQL_HANDLE_DBC},
        {"SQLGetConnectOption", [&](SQLLEN *) { return SQLGetConnectOption(mUtf8, SQL_AUTOCOMMIT, nullptr); }, -7,
         mUtf8, SQL_HANDLE_DBC},
        {"SQLGetConnectOptionW", [&](SQLLEN *) { return SQLGetConnectOptionW(mUtf8, SQL_ATTR_NLS_USE, nullptr); },
         -7, mUtf8, SQL_HANDLE_DBC},
    };
    for (const Case &sCase : kCases) {
        SCOPED_TRACE(sCase.mCall);
        SQLLEN sLength = -7;
        sType = 0;
        sSize = 0;
        EXPECT_EQ(sCase.mRun(&sLength), SQL_SUCCESS) << diagOf(sCase.mHandleType, sCase.mHandle);
        EXPECT_EQ(sLength, sCase.mLength);
        EXPECT_EQ(diagCount(sCase.mHandleType, sCase.mHandle), 0);
    }
    EXPECT_EQ(sType, 0);  // the last case was no describe; the describes wrote theirs:
    SQLSMALLINT sLength = -7;
    ASSERT_EQ(SQLDescribeColW(mUtf8Stmt, 1, nullptr, 0, &sLength, &sType, &sSize, &sDigits, &sNullable), SQL_SUCCESS);
    EXPECT_EQ(sType, SQL_VARCHAR);
    EXPECT_NE(sNullable, -1);
    EXPECT_EQ(sEnvValue, SQL_OV_ODBC3);
}

// The diagnostic texts: records and fields cut between characters, with their whole
// length, told by the return code alone.
TEST_F(WideTest, DiagnosticTextsAreCutOnlyBetweenCharacters)
{
    for (const char *sText : kTexts) {
        ASSERT_EQ(SQLExecDirectW(mUtf8Stmt, wide(std::string("SELECT * FROM \"") + sText + "\"").data(), SQL_NTS),
                  SQL_ERROR);
        SQLCHAR     sNarrowState[6] = "";
        SQLCHAR     sNarrow[512] = "";
        ASSERT_EQ(SQLGetDiagRec(SQL_HANDLE_STMT, mUtf8Stmt, 1, sNarrowState, nullptr, sNarrow, sizeof(sNarrow),
                                nullptr),
                  SQL_SUCCESS);
        const std::string sMessage = standardUtf8(reinterpret_cast<char *>(sNarrow));
        ASSERT_NE(sMessage.find(sText), std::string::npos) << sMessage;
        std::vector<SQLWCHAR> sWhole = unitsOfText(sMessage);
        const SQLINTEGER      sRecords = diagCount(SQL_HANDLE_STMT, mUtf8Stmt);
        for (SQLSMALLINT sRoom = 0; sRoom <= (SQLSMALLINT)sWhole.size() + 1; sRoom++) {
            const std::string     sWhat = std::string(sText) + " in " + std::to_string(sRoom) + " characters";
            std::vector<SQLWCHAR> sBuffer = sentinels(600);
            SQLWCHAR              sState[6];
            SQLSMALLINT           sLength = -1;
            SQLINTEGER            sNative = 0;
            SQLRETURN sReturn = SQLGetDiagRecW(SQL_HANDLE_STMT, mUtf8Stmt, 1, sState, &sNative, sBuffer.data(), sRoom,
                                               &sLength);
            expectOutput("record, " + sWhat, sWhole, sBuffer, sRoom, sReturn, sLength, 1, 0, nullptr);
            EXPECT_EQ(narrow(sState, 5), reinterpret_cast<char *>(sNarrowState));
            EXPECT_EQ(sState[5], 0);
            EXPECT_NE(sNative, 0);

            sBuffer = sentinels(600);
            sLength = -1;
            sReturn = SQLGetDiagFieldW(SQL_HANDLE_STMT, mUtf8Stmt, 1, SQL_DIAG_MESSAGE_TEXT, sBuffer.data(),
                                       (SQLSMALLINT)(sRoom * 2), &sLength);
            expectOutput("field, " + sWhat, sWhole, sBuffer, sRoom, sReturn, sLength, 2, 0, nullptr);
            EXPECT_EQ(diagCount(SQL_HANDLE_STMT, mUtf8Stmt), sRecords) << sWhat;
        }

        // SQLErrorW counts in characters too, and takes away what it returned.
        std::vector<SQLWCHAR> sBuffer = sentinels(600);
        SQLWCHAR              sState[6];
        SQLSMALLINT           sLength = 0;
        SQLSMALLINT           sRoom = (SQLSMALLINT)(sWhole.size() - 1);
        SQLRETURN sReturn = SQLErrorW(nullptr, nullptr, mUtf8Stmt, sState, nullptr, sBuffer.data(), sRoom, &sLength);
        expectOutput(std::string("SQLErrorW, ") + sText, sWhole, sBuffer, sRoom, sReturn, sLength, 1, 0, nullptr);
        while (SQLErrorW(nullptr, nullptr, mUtf8Stmt, sState, nullptr, sBuffer.data(), 600, &sLength) ==
               SQL_SUCCESS) {
        }
        sState[0] = sBuffer[0] = kUntouched;
        EXPECT_EQ(SQLErrorW(nullptr, nullptr, mUtf8Stmt, sState, nullptr, sBuffer.data(), 600, &sLength),
                  SQL_NO_DATA);
        EXPECT_EQ(sState[0], 0);
        EXPECT_EQ(sBuffer[0], 0);
        EXPECT_EQ(sLength, 0);
    }
    SQLWCHAR sField[64];
    SQLSMALLINT sFieldLength = -1;
    ASSERT_EQ(SQLExecDirectW(mUtf8Stmt, wide("SELECT * FROM nowhere").data(), SQL_NTS), SQL_ERROR);
    EXPECT_EQ(SQLGetDiagFieldW(SQL_HANDLE_STMT, mUtf8Stmt, 1, SQL_DIAG_SQLSTATE, sField, sizeof(sField),
                               &sFieldLength),
              SQL_SUCCESS);
    EXPECT_EQ(sFieldLength, 10);
}

// A handle without a connection reads its narrow text in the application's set.
TEST_F(WideTest, AnEnvironmentsRecordConverts)
{
    ASSERT_EQ(SQLSetEnvAttr(mEnv, 12345, nullptr, 0), SQL_ERROR);
    SQLCHAR     sNarrow[256] = "";
    SQLSMALLINT sNarrowLength = 0;
    ASSERT_EQ(SQLGetDiagRec(SQL_HANDLE_ENV, mEnv, 1, nullptr, nullptr, sNarrow, sizeof(sNarrow), &sNarrowLength),
              SQL_SUCCESS);
    SQLWCHAR    sState[6];
    SQLWCHAR    sBuffer[128];
    SQLSMALLINT sLength = 0;
    EXPECT_EQ(SQLGetDiagRecW(SQL_HANDLE_ENV, mEnv, 1, sState, nullptr, sBuffer, 128, &sLength), SQL_SUCCESS);
    EXPECT_EQ(narrow(sBuffer), reinterpret_cast<char *>(sNarrow));
    EXPECT_EQ(sLength, sNarrowLength);
}

// The connection-string family: lengths in characters; a cut reports the whole length.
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
        ASSERT_TRUE(SQL_SUCCEEDED(SQLDriverConnect(sNarrowDbc, nullptr, text(sIn.c_str()), SQL_NTS, sNarrow.data(),
                                                   1024, &sNarrowLength, SQL_DRIVER_NOPROMPT)))
            << diagOf(SQL_HANDLE_DBC, sNarrowDbc);
        std::vector<SQLWCHAR> sOut    = sentinels(1025);
        SQLSMALLINT           sLength = -1;
        SQLRETURN             sReturn = SQLDriverConnectW(sDbc, nullptr, sWideIn.data(), SQL_NTS, sOut.data(), sSize,
                                                          &sLength, SQL_DRIVER_NOPROMPT);
        mDbcs.push_back(sNarrowDbc);
        mDbcs.push_back(sDbc);
        ASSERT_TRUE(SQL_SUCCEEDED(sReturn)) << diagOf(SQL_HANDLE_DBC, sDbc);
        expectOutput("size " + std::to_string(sSize), unitsOfText(reinterpret_cast<char *>(sNarrow.data())), sOut,
                     sSize, sReturn, sLength, 1, SQL_HANDLE_DBC, sDbc);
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

}

// Misused arguments reach the core, which records the error a narrow call gets; text that
// cannot be converted is refused with a record saying so.
TEST_F(WideTest, ArgumentsRefusedWithARecord)
{
    std::vector<SQLWCHAR> sSelect = wide("SELECT a FROM t");
    std::vector<SQLWCHAR> sLoneHigh = wide("SELECT 'a");
    sLoneHigh.insert(sLoneHigh.end() - 1, {0xD83D, '\'', 0});
    sLoneHigh.pop_back();
    std::vector<SQLWCHAR> sLoneLow = wide("SELECT 'a");
    sLoneLow.insert(sLoneLow.end() - 1, {0xDE00, '\'', 0});
    sLoneLow.pop_back();
    SQLWCHAR sName[32];
    SQLINTEGER sOutLength = 0;
    const std::string kConvert = "HY000 Failed to convert charset";
    struct Case {
        const char                *mCall;
        std::function<SQLRETURN()> mRun;
        SQLSMALLINT                mType;
        SQLHANDLE                  mHandle;
        std::string                mRecord;  // its beginning
    };
    const Case kCases[] = {
        {"SQLExecDirectW(NULL, SQL_NTS)", [&] { return SQLExecDirectW(mUtf8Stmt, nullptr, SQL_NTS); },
         SQL_HANDLE_STMT, mUtf8Stmt, "HY009"},
        {"SQLExecDirectW(text, -5)", [&] { return SQLExecDirectW(mUtf8Stmt, sSelect.data(), -5); }, SQL_HANDLE_STMT,
         mUtf8Stmt, "HY090"},
        {"SQLPrepareW(text, -7)", [&] { return SQLPrepareW(mUtf8Stmt, sSelect.data(), -7); }, SQL_HANDLE_STMT,
         mUtf8Stmt, "HY090"},
        {"SQLTablesW(name, -7)",
         [&] { return SQLTablesW(mUtf8Stmt, nullptr, 0, nullptr, 0, sSelect.data(), -7, nullptr, 0); },
         SQL_HANDLE_STMT, mUtf8Stmt, "HY090"},
        {"SQLNativeSqlW(NULL)", [&] { return SQLNativeSqlW(mUtf8, nullptr, 0, sName, 32, &sOutLength); },
         SQL_HANDLE_DBC, mUtf8, "HY009"},
        {"SQLExecDirectW, a lone high surrogate", [&] { return SQLExecDirectW(mUtf8Stmt, sLoneHigh.data(), SQL_NTS); },
         SQL_HANDLE_STMT, mUtf8Stmt, kConvert},
        {"SQLExecDirectW, a lone low surrogate", [&] { return SQLExecDirectW(mUtf8Stmt, sLoneLow.data(), SQL_NTS); },
         SQL_HANDLE_STMT, mUtf8Stmt, kConvert},
        {"SQLColumnsW, a high surrogate at the end",
         [&] {
             return SQLColumnsW(mUtf8Stmt, nullptr, 0, nullptr, 0, sLoneHigh.data(),
                                (SQLSMALLINT)(sLoneHigh.size() - 2), nullptr, 0);
         },
         SQL_HANDLE_STMT, mUtf8Stmt, kConvert},
        {"SQLExecDirectW, a character US7ASCII lacks",
         [&] { return SQLExecDirectW(mStmt, wide("SELECT 'é' FROM t").data(), SQL_NTS); }, SQL_HANDLE_STMT, mStmt,
         kConvert},
        {"SQLSetConnectAttrW(CURRENT_CATALOG, 3 bytes)",
         [&] { return SQLSetConnectAttrW(mUtf8, SQL_ATTR_CURRENT_CATALOG, sSelect.data(), 3); }, SQL_HANDLE_DBC,
         mUtf8, "HY090 Invalid string or buffer length : 3."},
        {"SQLSetConnectAttrW(DATE_FORMAT, -7)",
         [&] { return SQLSetConnectAttrW(mUtf8, SQL_ATTR_DATE_FORMAT, sSelect.data(), -7); }, SQL_HANDLE_DBC,
         mUtf8, "HY090 Invalid string or buffer length : -7."},
    };
    for (const Case &sCase : kCases) {
        EXPECT_EQ(sCase.mRun(), SQL_ERROR) << sCase.mCall;
        EXPECT_EQ(diagOf(sCase.mType, sCase.mHandle).substr(0, sCase.mRecord.size()), sCase.mRecord) << sCase.mCall;
        EXPECT_EQ(diagCount(sCase.mType, sCase.mHandle), 1) << sCase.mCall;
    }
    // The handle works on after a refusal.
    EXPECT_EQ(SQLExecDirectW(mStmt, wide("SELECT 'e' FROM t").data(), SQL_NTS), SQL_SUCCESS);
    EXPECT_EQ(SQLCloseCursor(mStmt), SQL_SUCCESS);
}

// An empty text is no statement: SQLExecDirect and SQLPrepare, narrow and wide, fail with
// HY090 whether it is given with SQL_NTS or a length of 0, and nothing goes to the server;
// a deferred prepare fails at SQLPrepare too. The statement works on afterwards.
TEST_F(WideTest, AnEmptyTextFailsTheCallNarrowAndWide)
{
    SQLCHAR  sNarrow[] = "";
    SQLWCHAR sWide[] = {0};
    struct Call {
        const char                                     *mName;
        std::function<SQLRETURN(SQLHSTMT, SQLINTEGER)> mRun;
    };
    const Call kCalls[] = {
        {"SQLExecDirect", [&](SQLHSTMT aStmt, SQLINTEGER aLength) { return SQLExecDirect(aStmt, sNarrow, aLength); }},
        {"SQLExecDirectW", [&](SQLHSTMT aStmt, SQLINTEGER aLength) { return SQLExecDirectW(aStmt, sWide, aLength); }},
        {"SQLPrepare", [&](SQLHSTMT aStmt, SQLINTEGER aLength) { return SQLPrepare(aStmt, sNarrow, aLength); }},
        {"SQLPrepareW", [&](SQLHSTMT aStmt, SQLINTEGER aLength) { return SQLPrepareW(aStmt, sWide, aLength); }},
    };
    const std::vector<uint8_t> kOps = {sql::kOpPrepare, sql::kOpPrepareByCID, sql::kOpExecuteV2};
    for (SQLULEN sDefer : {0, 1}) {
        for (const Call &sCall : kCalls) {
            for (SQLINTEGER sLength : {(SQLINTEGER)SQL_NTS, (SQLINTEGER)0}) {
                std::string sWhat = std::string(sCall.mName) + (sLength == SQL_NTS ? "(\"\", SQL_NTS)" : "(\"\", 0)") +
                                    (sDefer == 1 ? ", prepares deferred" : "");
                SQLHSTMT sStmt = nullptr;
                ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, mUtf8, &sStmt), SQL_SUCCESS);
                ASSERT_EQ(SQLSetStmtAttr(sStmt, DEFER_PREPARES, (SQLPOINTER)(uintptr_t)sDefer, 0), SQL_SUCCESS);
                std::vector<uint32_t> sBefore;
                for (uint8_t sOp : kOps) {
                    sBefore.push_back(mServer->opCount(sOp));
                }
                EXPECT_EQ(sCall.mRun(sStmt, sLength), SQL_ERROR) << sWhat;
                EXPECT_EQ(diagOf(SQL_HANDLE_STMT, sStmt), "HY090 Invalid string or buffer length : 0.") << sWhat;
                EXPECT_EQ(diagCount(SQL_HANDLE_STMT, sStmt), 1) << sWhat;
                // Nothing was prepared: there is no statement to execute.
                EXPECT_EQ(SQLExecute(sStmt), SQL_ERROR) << sWhat;
                EXPECT_EQ(diagOf(SQL_HANDLE_STMT, sStmt).substr(0, 5), "HY010") << sWhat;
                for (size_t i = 0; i < kOps.size(); i++) {
                    EXPECT_EQ(mServer->opCount(kOps[i]), sBefore[i]) << sWhat << ", operation " << (int)kOps[i];
                }
                EXPECT_EQ(SQLExecDirectW(sStmt, wide("SELECT a FROM t").data(), SQL_NTS), SQL_SUCCESS) << sWhat;
                EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
            }
        }
    }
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

// A name longer than the core's 16-bit length can say is refused with a record, never cut
// or wrapped.
TEST_F(WideTest, ANameTooLongForTheCoreIsRefused)
{
    // 10 000 three-byte characters fit the length (the core itself then refuses so long a
    // name); 11 000 (33 000 bytes) do not, nor do 40 000 units counted to their zero unit
    // (a count that wraps in 16 bits): refused before the core.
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
    EXPECT_EQ(diagOf(SQL_HANDLE_STMT, mUtf8Stmt), "HY090 Invalid string or buffer length : 33000.");
    EXPECT_EQ(SQLColumnsW(mUtf8Stmt, nullptr, 0, nullptr, 0, sWraps.data(), SQL_NTS, nullptr, 0), SQL_ERROR);
    EXPECT_EQ(diagOf(SQL_HANDLE_STMT, mUtf8Stmt), "HY090 Invalid string or buffer length : 40000.");
    EXPECT_EQ(SQLTablesW(mUtf8Stmt, nullptr, 0, nullptr, 0, wide(sFits).data(), SQL_NTS, nullptr, 0), SQL_ERROR);
    EXPECT_EQ(diagOf(SQL_HANDLE_STMT, mUtf8Stmt), "HY090 Invalid string or buffer length : 30000.");

    SQLHDBC sDbc = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, mEnv, &sDbc), SQL_SUCCESS);
    EXPECT_EQ(SQLConnectW(sDbc, wide("127.0.0.1").data(), SQL_NTS, sWraps.data(), SQL_NTS, wide("manager").data(),
                          SQL_NTS),
              SQL_ERROR);
    EXPECT_EQ(diagOf(SQL_HANDLE_DBC, sDbc), "HY090 Invalid string or buffer length : 40000.");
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

// Empty and zero-length user names and passwords: SQLConnectW answers as SQLConnect does.
TEST_F(WideTest, EmptyNamesConnectAsTheNarrowCallDoes)
{
    struct Case {
        const char *mUser;
        SQLSMALLINT mUserLength;
        const char *mPassword;
        SQLSMALLINT mPasswordLength;
    };
    const Case kCases[] = {
        {"sys", SQL_NTS, "", SQL_NTS},   {"sys", SQL_NTS, "", 0},      {"sys", SQL_NTS, "manager", 0},
        {"", SQL_NTS, "manager", SQL_NTS}, {"", 0, "manager", SQL_NTS}, {"", SQL_NTS, "", SQL_NTS},
        {"sys", 3, "manager", 7},
    };
    for (const Case &sCase : kCases) {
        const std::string sWhat = std::string("user \"") + sCase.mUser + "\" (" + std::to_string(sCase.mUserLength) +
                                  "), password \"" + sCase.mPassword + "\" (" +
                                  std::to_string(sCase.mPasswordLength) + ")";
        SCOPED_TRACE(sWhat);
        SQLHDBC sDbcs[2] = {nullptr, nullptr};
        SQLRETURN   sReturns[2];
        std::string sRecords[2];
        for (int sWide = 0; sWide < 2; sWide++) {
            ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, mEnv, &sDbcs[sWide]), SQL_SUCCESS);
            ASSERT_EQ(SQLSetConnectAttr(sDbcs[sWide], SQL_ATTR_PORT_NO, (SQLPOINTER)(uintptr_t)mServer->port(), 0),
                      SQL_SUCCESS);
            sReturns[sWide] = sWide == 0
                                  ? SQLConnect(sDbcs[sWide], text("127.0.0.1"), SQL_NTS, text(sCase.mUser),
                                               sCase.mUserLength, text(sCase.mPassword), sCase.mPasswordLength)
                                  : SQLConnectW(sDbcs[sWide], wide("127.0.0.1").data(), SQL_NTS,
                                                wide(sCase.mUser).data(), sCase.mUserLength,
                                                wide(sCase.mPassword).data(), sCase.mPasswordLength);
            sRecords[sWide] = diagOf(SQL_HANDLE_DBC, sDbcs[sWide]);
        }
        EXPECT_EQ(sReturns[1], sReturns[0]);
        EXPECT_EQ(sRecords[1], sRecords[0]);
        for (SQLHDBC sDbc : sDbcs) {
            if (SQL_SUCCEEDED(sReturns[0])) {
                EXPECT_EQ(SQLDisconnect(sDbc), SQL_SUCCESS);
            }
            EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, sDbc), SQL_SUCCESS);
        }
    }
}

// Text attribute values: byte lengths for SQLSetConnectAttrW, to the zero unit for
// SQLSetConnectOptionW, whose value holds a whole address.
TEST_F(WideTest, TextAttributeValuesConvert)
{
    const std::string sBefore = narrowAttr(SQL_ATTR_DATE_FORMAT);
    std::vector<SQLWCHAR> sFormat = wide("YYYY-MM-DD");
    EXPECT_EQ(SQLSetConnectAttrW(mUtf8, SQL_ATTR_DATE_FORMAT, sFormat.data(), -1), SQL_ERROR);
    EXPECT_EQ(diagOf(SQL_HANDLE_DBC, mUtf8), "HY090 Invalid string or buffer length : -1.");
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
    EXPECT_EQ(SQLSetDescFieldW(sArd, 1, SQL_DESC_NAME, sName.data(), -5), SQL_ERROR);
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

// Text values of attributes and descriptor fields: a byte length, or SQL_NTS as the
// narrow calls take it; each read back as the narrow call's value reads.
TEST_F(WideTest, TextValuesTakeSqlNtsOrAByteLength)
{
    SQLHDESC sArd = nullptr;
    ASSERT_EQ(SQLGetStmtAttr(mUtf8Stmt, SQL_ATTR_APP_ROW_DESC, &sArd, 0, nullptr), SQL_SUCCESS);
    struct Case {
        const char *mWhat;
        bool        mDesc;        // a field of the ARD's first record, else a connection attribute
        SQLINTEGER  mId;
        const char *mText;
        SQLINTEGER  mLength;      // units: SQL_NTS, or a count of units given as bytes
        const char *mReadBack;    // the value read back (null: as after the narrow call)
    };
    const Case kCases[] = {
        {"application information, SQL_NTS", false, SQL_ATTR_APP_INFO, "앱 info", SQL_NTS, "앱 info"},
        {"application information, all bytes", false, SQL_ATTR_APP_INFO, "앱 info", 6, "앱 info"},
        {"application information, the first bytes", false, SQL_ATTR_APP_INFO, "앱 info", 3, "앱 i"},
        {"application information, empty with SQL_NTS", false, SQL_ATTR_APP_INFO, "", SQL_NTS, nullptr},
        {"date format, SQL_NTS", false, SQL_ATTR_DATE_FORMAT, "DD.MM.YYYY", SQL_NTS, "DD.MM.YYYY"},
        {"date format, the first bytes", false, SQL_ATTR_DATE_FORMAT, "DD.MM.YYYY", 5, "DD.MM"},
        {"descriptor name, SQL_NTS", true, SQL_DESC_NAME, "이름", SQL_NTS, nullptr},
        {"descriptor name, all bytes", true, SQL_DESC_NAME, "이름", 2, nullptr},
        {"descriptor name, empty with SQL_NTS", true, SQL_DESC_NAME, "", SQL_NTS, nullptr},
    };
    for (const Case &sCase : kCases) {
        SCOPED_TRACE(sCase.mWhat);
        std::vector<SQLWCHAR> sWide = wide(sCase.mText);
        SQLINTEGER sBytes = sCase.mLength == SQL_NTS ? SQL_NTS : sCase.mLength * (SQLINTEGER)sizeof(SQLWCHAR);
        std::string sNarrowText = systemUtf8(sCase.mReadBack != nullptr ? sCase.mReadBack : sCase.mText);
        SQLRETURN   sNarrow = sCase.mDesc ? SQLSetDescField(sArd, 1, sCase.mId, text(sNarrowText.c_str()), SQL_NTS)
                                          : SQLSetConnectAttr(mUtf8, sCase.mId, text(sNarrowText.c_str()), SQL_NTS);
        SQLWCHAR   sNarrowRead[64] = {0};
        SQLINTEGER sNarrowLength = -1;
        SQLRETURN  sNarrowGet =
            sCase.mDesc ? SQLGetDescFieldW(sArd, 1, sCase.mId, sNarrowRead, sizeof(sNarrowRead), &sNarrowLength)
                        : SQLGetConnectAttrW(mUtf8, sCase.mId, sNarrowRead, sizeof(sNarrowRead), &sNarrowLength);
        SQLRETURN sWideSet = sCase.mDesc ? SQLSetDescFieldW(sArd, 1, sCase.mId, sWide.data(), sBytes)
                                         : SQLSetConnectAttrW(mUtf8, sCase.mId, sWide.data(), sBytes);
        EXPECT_EQ(sWideSet, sNarrow) << diagOf(sCase.mDesc ? SQL_HANDLE_DESC : SQL_HANDLE_DBC,
                                               sCase.mDesc ? sArd : mUtf8);
        SQLWCHAR   sRead[64] = {0};
        SQLINTEGER sLength = -1;
        SQLRETURN  sGet = sCase.mDesc ? SQLGetDescFieldW(sArd, 1, sCase.mId, sRead, sizeof(sRead), &sLength)
                                      : SQLGetConnectAttrW(mUtf8, sCase.mId, sRead, sizeof(sRead), &sLength);
        EXPECT_EQ(sGet, sNarrowGet);
        EXPECT_EQ(narrow(sRead), narrow(sNarrowRead));
        EXPECT_EQ(sLength, sNarrowLength);
        if (sCase.mReadBack != nullptr) {
            EXPECT_EQ(narrow(sRead), sCase.mReadBack);
        }
    }
}

}  // namespace

namespace {

// A server that knows a password outside ASCII, on connections that start with no client
// set but the default (ZEPHALON_NLS_USE unset).
class WideConnectTest : public ApiTest {
protected:
    void configure(SqlServerConfig &aConfig) const override
    {
        // The library's UTF8 writes a character beyond 16 bits as its two surrogates.
        aConfig.mUsers = {{"sys", "manager"}, {"sys", systemUtf8(kPassword)}};
    }
    void SetUp() override
    {
        unsetenv("ZEPHALON_NLS_USE");
        ApiTest::SetUp();
    }

    SQLHDBC freshDbc()
    {
        SQLHDBC sDbc = nullptr;
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, mEnv, &sDbc), SQL_SUCCESS);
        return sDbc;
    }

    static constexpr const char *kPassword = "MANÄGER한😀";
};

// A null or empty connection string: SQLDriverConnectW answers as SQLDriverConnect does
// (HY009 for null, the connect's own refusal for an empty string).
TEST_F(WideConnectTest, ANullOrEmptyStringAnswersAsTheNarrowCall)
{
    struct Case {
        const char *mWhat;
        const char *mText;
        SQLSMALLINT mLength;
    };
    const Case kCases[] = {
        {"null", nullptr, SQL_NTS},
        {"null, length 0", nullptr, 0},
        {"empty", "", SQL_NTS},
        {"empty, length 0", "", 0},
    };
    for (const Case &sCase : kCases) {
        SCOPED_TRACE(sCase.mWhat);
        SQLHDBC   sNarrow = freshDbc();
        SQLHDBC   sWide = freshDbc();
        SQLCHAR   sOut[64] = "";
        SQLWCHAR  sWideOut[64] = {0};
        SQLRETURN sNarrowReturn =
            SQLDriverConnect(sNarrow, nullptr, sCase.mText != nullptr ? text(sCase.mText) : nullptr, sCase.mLength,
                             sOut, 64, nullptr, SQL_DRIVER_NOPROMPT);
        std::vector<SQLWCHAR> sText = wide(sCase.mText != nullptr ? sCase.mText : "");
        SQLRETURN sWideReturn = SQLDriverConnectW(sWide, nullptr, sCase.mText != nullptr ? sText.data() : nullptr,
                                                  sCase.mLength, sWideOut, 64, nullptr, SQL_DRIVER_NOPROMPT);
        EXPECT_EQ(sNarrowReturn, SQL_ERROR);
        EXPECT_EQ(sWideReturn, sNarrowReturn);
        EXPECT_EQ(diagOf(SQL_HANDLE_DBC, sWide), diagOf(SQL_HANDLE_DBC, sNarrow));
        if (sCase.mText == nullptr) {
            EXPECT_EQ(diagOf(SQL_HANDLE_DBC, sWide).substr(0, 5), "HY009");
        }
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, sNarrow), SQL_SUCCESS);
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, sWide), SQL_SUCCESS);
    }
}

// The connection string's own NLS_USE is the set its text is converted into, wherever the
// pair stands and however it is written; without one the connection's set is used, and a
// text that set cannot hold is refused with a record.
TEST_F(WideConnectTest, AFreshHandleConnectsWithTheSetTheStringNames)
{
    const std::string sBase = "SERVER=127.0.0.1;PORT_NO=" + std::to_string(mServer->port()) + ";UID=sys;";
    struct Case {
        std::string mText;
        SQLRETURN   mReturn;
        const char *mRecord;
    };
    const Case kCases[] = {
        {sBase + "PWD=" + kPassword + ";NLS_USE=UTF8", SQL_SUCCESS, ""},
        {"NLS_USE=utf8;" + sBase + "PWD=" + kPassword, SQL_SUCCESS, ""},
        {sBase + "PWD={" + kPassword + "};NLS_USE={UTF8}", SQL_SUCCESS, ""},
        {sBase + "PWD=" + kPassword, SQL_ERROR, "HY000 Failed to convert charset"},
        {sBase + "PWD=" + kPassword + ";NLS_USE=NOSUCHSET", SQL_ERROR, "HY000 Failed to convert charset"},
    };
    for (const Case &sCase : kCases) {
        SQLHDBC sDbc = freshDbc();
        EXPECT_EQ(SQLDriverConnectW(sDbc, nullptr, wide(sCase.mText).data(), SQL_NTS, nullptr, 0, nullptr,
                                    SQL_DRIVER_NOPROMPT),
                  sCase.mReturn)
            << sCase.mText << ": " << diagOf(SQL_HANDLE_DBC, sDbc);
        EXPECT_EQ(diagOf(SQL_HANDLE_DBC, sDbc).substr(0, strlen(sCase.mRecord)), sCase.mRecord) << sCase.mText;
        if (sCase.mReturn == SQL_SUCCESS) {
            mDbcs.push_back(sDbc);
        } else {
            EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, sDbc), SQL_SUCCESS);
        }
    }

    // SQLConnectW converts into the set the connection has when it is called.
    for (bool sUtf8 : {false, true}) {
        SQLHDBC sDbc = freshDbc();
        ASSERT_EQ(SQLSetConnectAttr(sDbc, SQL_ATTR_PORT_NO, (SQLPOINTER)(uintptr_t)mServer->port(), 0), SQL_SUCCESS);
        if (sUtf8) {
            ASSERT_EQ(SQLSetConnectAttr(sDbc, SQL_ATTR_NLS_USE, text("UTF8"), SQL_NTS), SQL_SUCCESS);
        }
        SQLRETURN sReturn = SQLConnectW(sDbc, wide("127.0.0.1").data(), SQL_NTS, wide("sys").data(), SQL_NTS,
                                        wide(kPassword).data(), SQL_NTS);
        EXPECT_EQ(sReturn, sUtf8 ? SQL_SUCCESS : SQL_ERROR) << diagOf(SQL_HANDLE_DBC, sDbc);
        if (sUtf8) {
            mDbcs.push_back(sDbc);
        } else {
            EXPECT_EQ(diagOf(SQL_HANDLE_DBC, sDbc).substr(0, 31), "HY000 Failed to convert charset");
            EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, sDbc), SQL_SUCCESS);
        }
    }
}

#ifndef __SANITIZE_ADDRESS__
constexpr uint8_t kMask = 0x5A;

// Whether the process's writable memory holds the bytes of aMasked, each XOR-ed with
// kMask so that the search's own copy is never found.
bool memoryHolds(const std::vector<uint8_t> &aMasked)
{
    const std::vector<uint8_t> &sMasked = aMasked;
    FILE *sMaps = fopen("/proc/self/maps", "r");
    if (sMaps == nullptr) {
        ADD_FAILURE() << "no /proc/self/maps";
        return false;
    }
    char sLine[512];
    bool sFound = false;
    while (!sFound && fgets(sLine, sizeof(sLine), sMaps) != nullptr) {
        uintptr_t sBegin = 0;
        uintptr_t sEnd = 0;
        char      sPerms[5] = "";
        if (sscanf(sLine, "%lx-%lx %4s", &sBegin, &sEnd, sPerms) != 3 || sPerms[0] != 'r' || sPerms[1] != 'w') {
            continue;
        }
        const uint8_t *sMemory = reinterpret_cast<const uint8_t *>(sBegin);
        for (uintptr_t i = 0; !sFound && i + sMasked.size() <= sEnd - sBegin; i++) {
            size_t k = 0;
            while (k < sMasked.size() && (uint8_t)(sMemory[i + k] ^ kMask) == sMasked[k]) {
                k++;
            }
            sFound = k == sMasked.size();
        }
    }
    fclose(sMaps);
    return sFound;
}

// What a core dump would show after the handle is freed: no copy of the password, in the
// application's UTF-16 or in the narrow text the connect was given.
TEST_F(WideConnectTest, NoPasswordCopyOutlivesTheHandle)
{
    // The password is made unit by unit and never exists whole outside the call's buffer.
    SQLWCHAR kUnits[] = {'Q', 'z', '7', 0xC4, 'x', 0xD55C, 'w', '3', 'K'};
    std::vector<uint8_t> sUtf8;
    std::vector<uint8_t> sUtf16;
    sUtf8.reserve(64);
    sUtf16.reserve(64);
    auto sAdd = [](std::vector<uint8_t> &aTo, std::initializer_list<unsigned> aBytes) {
        for (unsigned sByte : aBytes) {
            aTo.push_back((uint8_t)(sByte ^ kMask));
        }
    };
    for (SQLWCHAR sUnit : kUnits) {
        sAdd(sUtf16, {sUnit & 0xFFu, (unsigned)sUnit >> 8});
        if (sUnit < 0x80) {
            sAdd(sUtf8, {sUnit});
        } else if (sUnit < 0x800) {
            sAdd(sUtf8, {0xC0u | (sUnit >> 6), 0x80u | (sUnit & 0x3Fu)});
        } else {
            sAdd(sUtf8, {0xE0u | (sUnit >> 12), 0x80u | ((sUnit >> 6) & 0x3Fu), 0x80u | (sUnit & 0x3Fu)});
        }
    }
    // Nothing listens on the port: the connect fails after the text is converted and
    // applied, before anything is sent.
    std::vector<SQLWCHAR> sIn = wide("SERVER=127.0.0.1;PORT_NO=1;UID=sys;NLS_USE=UTF8;CONNECTION_TIMEOUT=2;PWD=");
    sIn.pop_back();
    sIn.reserve(sIn.size() + std::size(kUnits) + 1);  // no copy left behind by a growing vector
    sIn.insert(sIn.end(), std::begin(kUnits), std::end(kUnits));
    sIn.push_back(0);
    SQLHDBC   sDbc = freshDbc();
    SQLWCHAR  sOut[512];
    SQLSMALLINT sOutLength = 0;
    EXPECT_EQ(SQLDriverConnectW(sDbc, nullptr, sIn.data(), SQL_NTS, sOut, 512, &sOutLength, SQL_DRIVER_NOPROMPT),
              SQL_ERROR);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, sDbc), SQL_SUCCESS);
    explicit_bzero(sIn.data(), sIn.size() * sizeof(SQLWCHAR));
    explicit_bzero(kUnits, sizeof(kUnits));
    explicit_bzero(sOut, sizeof(sOut));
    if (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) {
        EXPECT_FALSE(memoryHolds(sUtf16)) << "UTF-16";
    }
    EXPECT_FALSE(memoryHolds(sUtf8)) << "UTF-8";
}
#endif

}  // namespace
