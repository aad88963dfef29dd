// One program, written once over a text adapter, run over the narrow functions (text in
// the library's UTF8) and over the wide ones (UTF-16 made and read by the C library's
// iconv): the two transcripts must be equal byte for byte, names and messages outside
// ASCII included, a character beyond 16 bits (a surrogate pair) too.
//
// CTest runs this program twice: with ZEPHALON_NLS_USE=UTF8 in the environment, and
// without it, the connection string alone choosing UTF8 (the wide functions must take
// the connection's character set, not a process-wide one).
#include "ulc_test_api.h"
#include "ulcWide_text.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace zeph::test;

namespace {

// The code is printed as its number, which in ODBC is 0 for success, 1 for success with
// information, 100 for no data and -1 for an error. The prefix checks and the samples in the test
// rely on this spelling.
std::string rc(SQLRETURN aReturn) { return std::to_string(aReturn); }

// A reported length against the text's own measure in the adapter's width (bytes of the
// library's UTF8, UTF-16 units): "whole" when it counts the whole text, else the number.
std::string lengthOf(int64_t aReported, size_t aOwn)
{
    // The two widths count the same text differently, so printing raw numbers would make equal
    // results look unequal. In UTF-16, "😀" is a surrogate pair: a report of 2 gives "whole", while
    // a report of 1 gives "1" and shows up as a difference. A negative report cannot match a real
    // size and is printed as it is.
    return aReported == (int64_t)aOwn ? "whole" : std::to_string(aReported);
}

// Every text argument and result as UTF-8; each call's return code and outputs as one
// line of the transcript.
class Adapter {
public:
    virtual ~Adapter() = default;
    // Returns the return code, a space and the completed connection string; the other calls that
    // yield a string start with their code in the same way.
    virtual std::string driverConnect(SQLHDBC aDbc, const std::string &aIn) = 0;
    // Calls without a text result hand back the bare code, and the transcript turns it into text
    // through rc().
    virtual SQLRETURN   execDirect(SQLHSTMT aStmt, const std::string &aSql) = 0;
    virtual SQLRETURN   prepare(SQLHSTMT aStmt, const std::string &aSql) = 0;
    // Binds aValue as parameter aNumber (character data of the adapter's width).
    virtual SQLRETURN   bindText(SQLHSTMT aStmt, SQLUSMALLINT aNumber, const std::string &aValue) = 0;
    // The form is code, colon, value, with the word null for SQL NULL, so that a NULL and an empty
    // string stay apart in the transcript.
    virtual std::string getData(SQLHSTMT aStmt, SQLUSMALLINT aColumn) = 0;
    virtual std::string describeCol(SQLHSTMT aStmt, SQLUSMALLINT aColumn) = 0;
    // aField must name a character attribute: both versions pass a text buffer and no place for a
    // numeric result.
    virtual std::string colAttribute(SQLHSTMT aStmt, SQLUSMALLINT aColumn, SQLUSMALLINT aField) = 0;
    virtual SQLRETURN   tables(SQLHSTMT aStmt, const std::string &aTable) = 0;
    virtual SQLRETURN   columns(SQLHSTMT aStmt, const std::string &aTable, const std::string &aColumn) = 0;
    virtual SQLRETURN   primaryKeys(SQLHSTMT aStmt, const std::string &aTable) = 0;
    virtual SQLRETURN   statistics(SQLHSTMT aStmt, const std::string &aTable) = 0;
    virtual std::string nativeSql(SQLHDBC aDbc, const std::string &aSql) = 0;
    // aType must be an information type whose value is text, because the answer goes straight into
    // a character buffer.
    virtual std::string getInfo(SQLHDBC aDbc, SQLUSMALLINT aType) = 0;
    virtual std::string getConnectAttr(SQLHDBC aDbc, SQLINTEGER aAttribute) = 0;
    virtual std::string diagRec(SQLSMALLINT aType, SQLHANDLE aHandle) = 0;
    // Reads one text field of the first diagnostic record; a numeric field would not fit the
    // buffer handling here.
    virtual std::string diagField(SQLSMALLINT aType, SQLHANDLE aHandle, SQLSMALLINT aField) = 0;
    virtual std::string error(SQLHSTMT aStmt) = 0;
};

// Text goes into each call through systemUtf8() and comes back through standardUtf8(), so the
// transcript is in one encoding whichever adapter wrote it.
class NarrowAdapter : public Adapter {
public:
    // Room for 16 values up front keeps push_back from moving the strings. A short string usually
    // stores its characters inside the object, so a move would leave the pointers already given to
    // SQLBindParameter pointing at dead memory. The program binds three values per adapter; more
    // than 16 would need a larger reserve.
    NarrowAdapter() { mValues.reserve(16); }

    std::string driverConnect(SQLHDBC aDbc, const std::string &aIn) override
    {
        // The buffer starts empty, so a call that fails without writing yields an empty text and
        // not stray bytes. The other output buffers in both adapters are set up for the same
        // reason.
        SQLCHAR     sOut[1024] = "";
        SQLSMALLINT sLength    = 0;
        // The converted string is a temporary that lives until the end of the full expression,
        // which is after the call has returned. Keeping its c_str() in a variable for a later
        // statement would leave a dangling pointer.
        SQLRETURN   sReturn    = SQLDriverConnect(aDbc, nullptr, text(systemUtf8(aIn).c_str()), SQL_NTS, sOut, sizeof(sOut),
                                                  &sLength, SQL_DRIVER_NOPROMPT);
        return rc(sReturn) + " " + standardUtf8(reinterpret_cast<char *>(sOut));
    }
    SQLRETURN execDirect(SQLHSTMT aStmt, const std::string &aSql) override
    {
        return SQLExecDirect(aStmt, text(systemUtf8(aSql).c_str()), SQL_NTS);
    }
    SQLRETURN prepare(SQLHSTMT aStmt, const std::string &aSql) override
    {
        return SQLPrepare(aStmt, text(systemUtf8(aSql).c_str()), SQL_NTS);
    }
    SQLRETURN bindText(SQLHSTMT aStmt, SQLUSMALLINT aNumber, const std::string &aValue) override
    {
        // The converted value is stored first and bound from its place in the vector, because ODBC
        // reads a bound parameter when the statement is executed, not when it is bound.
        mValues.push_back(systemUtf8(aValue));
        // The value's length comes from mNts, so the buffer length is passed as 0. Both adapters
        // declare the same SQL type and size and differ in the C type alone.
        return SQLBindParameter(aStmt, aNumber, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 40, 0,
                                mValues.back().data(), 0, &mNts);
    }
    std::string getData(SQLHSTMT aStmt, SQLUSMALLINT aColumn) override
    {
        char      sValue[1024] = "";
        SQLLEN    sIndicator   = 0;
        SQLRETURN sReturn      = SQLGetData(aStmt, aColumn, SQL_C_CHAR, sValue, sizeof(sValue), &sIndicator);
        // The indicator is looked at before the buffer, since for a NULL column the buffer holds
        // no value to convert.
        return rc(sReturn) + ":" + (sIndicator == SQL_NULL_DATA ? "null" : standardUtf8(sValue));
    }
    std::string describeCol(SQLHSTMT aStmt, SQLUSMALLINT aColumn) override
    {
        SQLCHAR     sName[64] = "";
        SQLSMALLINT sLength   = 0;
        SQLSMALLINT sType     = 0;
        SQLRETURN   sReturn   = SQLDescribeCol(aStmt, aColumn, sName, sizeof(sName), &sLength, &sType, nullptr,
                                               nullptr, nullptr);
        // The length is compared with the buffer as the call left it, before standardUtf8(),
        // because the reported number counts bytes in the library's own encoding.
        return rc(sReturn) + " " + standardUtf8(reinterpret_cast<char *>(sName)) + " length " +
               lengthOf(sLength, strlen(reinterpret_cast<char *>(sName))) + " type " + std::to_string(sType);
    }
    std::string colAttribute(SQLHSTMT aStmt, SQLUSMALLINT aColumn, SQLUSMALLINT aField) override
    {
        char      sText[256] = "";
        SQLRETURN sReturn    = SQLColAttribute(aStmt, aColumn, aField, sText, sizeof(sText), nullptr, nullptr);
        return rc(sReturn) + " " + standardUtf8(sText);
    }
    SQLRETURN tables(SQLHSTMT aStmt, const std::string &aTable) override
    {
        return SQLTables(aStmt, nullptr, 0, nullptr, 0, text(systemUtf8(aTable).c_str()), SQL_NTS, nullptr, 0);
    }
    SQLRETURN columns(SQLHSTMT aStmt, const std::string &aTable, const std::string &aColumn) override
    {
        return SQLColumns(aStmt, nullptr, 0, nullptr, 0, text(systemUtf8(aTable).c_str()), SQL_NTS, text(systemUtf8(aColumn).c_str()),
                          SQL_NTS);
    }
    SQLRETURN primaryKeys(SQLHSTMT aStmt, const std::string &aTable) override
    {
        return SQLPrimaryKeys(aStmt, nullptr, 0, nullptr, 0, text(systemUtf8(aTable).c_str()), SQL_NTS);
    }
    SQLRETURN statistics(SQLHSTMT aStmt, const std::string &aTable) override
    {
        return SQLStatistics(aStmt, nullptr, 0, nullptr, 0, text(systemUtf8(aTable).c_str()), SQL_NTS, SQL_INDEX_ALL, 0);
    }
    std::string nativeSql(SQLHDBC aDbc, const std::string &aSql) override
    {
        SQLCHAR    sOut[256] = "";
        SQLINTEGER sLength   = 0;
        SQLRETURN  sReturn   = SQLNativeSql(aDbc, text(systemUtf8(aSql).c_str()), SQL_NTS, sOut, sizeof(sOut), &sLength);
        return rc(sReturn) + " " + standardUtf8(reinterpret_cast<char *>(sOut)) + " length " +
               lengthOf(sLength, strlen(reinterpret_cast<char *>(sOut)));
    }
    std::string getInfo(SQLHDBC aDbc, SQLUSMALLINT aType) override
    {
        char      sText[4096] = "";
        SQLRETURN sReturn     = SQLGetInfo(aDbc, aType, sText, sizeof(sText), nullptr);
        return rc(sReturn) + " " + standardUtf8(sText);
    }
    std::string getConnectAttr(SQLHDBC aDbc, SQLINTEGER aAttribute) override
    {
        char      sText[256] = "";
        SQLRETURN sReturn    = SQLGetConnectAttr(aDbc, aAttribute, sText, sizeof(sText), nullptr);
        return rc(sReturn) + " " + standardUtf8(sText);
    }
    std::string diagRec(SQLSMALLINT aType, SQLHANDLE aHandle) override
    {
        // An SQLSTATE has five characters, and the sixth element holds the terminator.
        SQLCHAR    sState[6]     = "";
        SQLINTEGER sNative       = 0;
        SQLCHAR    sMessage[512] = "";
        // Record 1 is asked for by number, so reading it does not use it up and diagField can read
        // the same record afterwards.
        SQLRETURN  sReturn = SQLGetDiagRec(aType, aHandle, 1, sState, &sNative, sMessage, sizeof(sMessage), nullptr);
        return rc(sReturn) + " " + reinterpret_cast<char *>(sState) + " " + std::to_string(sNative) + " " +
               standardUtf8(reinterpret_cast<char *>(sMessage));
    }
    std::string diagField(SQLSMALLINT aType, SQLHANDLE aHandle, SQLSMALLINT aField) override
    {
        char      sText[512] = "";
        SQLRETURN sReturn    = SQLGetDiagField(aType, aHandle, 1, aField, sText, sizeof(sText), nullptr);
        return rc(sReturn) + " " + standardUtf8(sText);
    }
    std::string error(SQLHSTMT aStmt) override
    {
        SQLCHAR    sState[6]     = "";
        SQLINTEGER sNative       = 0;
        SQLCHAR    sMessage[512] = "";
        // With the environment and connection handles null, SQLError reports on the statement.
        SQLRETURN  sReturn = SQLError(nullptr, nullptr, aStmt, sState, &sNative, sMessage, sizeof(sMessage), nullptr);
        return rc(sReturn) + " " + reinterpret_cast<char *>(sState) + " " + std::to_string(sNative) + " " +
               standardUtf8(reinterpret_cast<char *>(sMessage));
    }

private:
    std::vector<std::string> mValues;  // bound until the statement runs; never reallocated
    // Its address is given to each binding as the length indicator and is read at execution, so it
    // must outlive bindText; a local variable would be gone by then.
    SQLLEN                   mNts = SQL_NTS;
};

// The same calls through the W functions, with wide() making the arguments and narrow() reading
// the results. Buffer sizes need care here: ODBC counts some in characters and others in bytes,
// and mixing them up would either cut the text or let the call write past the array.
class WideAdapter : public Adapter {
public:
    WideAdapter() { mValues.reserve(16); }

    std::string driverConnect(SQLHDBC aDbc, const std::string &aIn) override
    {
        SQLWCHAR    sOut[1024] = {0};
        SQLSMALLINT sLength    = 0;
        // The output size is a count of characters, hence 1024 and not sizeof.
        SQLRETURN   sReturn    = SQLDriverConnectW(aDbc, nullptr, wide(aIn).data(), SQL_NTS, sOut, 1024, &sLength,
                                                   SQL_DRIVER_NOPROMPT);
        return rc(sReturn) + " " + narrow(sOut);
    }
    SQLRETURN execDirect(SQLHSTMT aStmt, const std::string &aSql) override
    {
        return SQLExecDirectW(aStmt, wide(aSql).data(), SQL_NTS);
    }
    SQLRETURN prepare(SQLHSTMT aStmt, const std::string &aSql) override
    {
        return SQLPrepareW(aStmt, wide(aSql).data(), SQL_NTS);
    }
    SQLRETURN bindText(SQLHSTMT aStmt, SQLUSMALLINT aNumber, const std::string &aValue) override
    {
        // wide() must end the text with a zero unit, because the binding below says the value is
        // null-terminated.
        mValues.push_back(wide(aValue));
        return SQLBindParameter(aStmt, aNumber, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_VARCHAR, 40, 0,
                                mValues.back().data(), 0, &mNts);
    }
    std::string getData(SQLHSTMT aStmt, SQLUSMALLINT aColumn) override
    {
        SQLWCHAR  sValue[512] = {0};
        SQLLEN    sIndicator  = 0;
        // SQLGetData takes its size in bytes even for SQL_C_WCHAR: 512 units of two bytes make
        // 1024, the same byte count as the narrow buffer.
        SQLRETURN sReturn     = SQLGetData(aStmt, aColumn, SQL_C_WCHAR, sValue, sizeof(sValue), &sIndicator);
        return rc(sReturn) + ":" + (sIndicator == SQL_NULL_DATA ? "null" : narrow(sValue));
    }
    std::string describeCol(SQLHSTMT aStmt, SQLUSMALLINT aColumn) override
    {
        SQLWCHAR    sName[64] = {0};
        SQLSMALLINT sLength   = 0;
        SQLSMALLINT sType     = 0;
        SQLRETURN   sReturn = SQLDescribeColW(aStmt, aColumn, sName, 64, &sLength, &sType, nullptr, nullptr, nullptr);
        // The type number is part of the line, so the wide call has to report the same SQL type as
        // the narrow one. SQL_WVARCHAR (-9) in place of SQL_VARCHAR (12) would make the
        // transcripts differ.
        return rc(sReturn) + " " + narrow(sName) + " length " + lengthOf(sLength, unitsOf(sName)) + " type " +
               std::to_string(sType);
    }
    std::string colAttribute(SQLHSTMT aStmt, SQLUSMALLINT aColumn, SQLUSMALLINT aField) override
    {
        SQLWCHAR  sText[128] = {0};
        // Unlike SQLDescribeColW, this function takes the buffer size in bytes, so sizeof is right
        // here.
        SQLRETURN sReturn    = SQLColAttributeW(aStmt, aColumn, aField, sText, sizeof(sText), nullptr, nullptr);
        return rc(sReturn) + " " + narrow(sText);
    }
    SQLRETURN tables(SQLHSTMT aStmt, const std::string &aTable) override
    {
        return SQLTablesW(aStmt, nullptr, 0, nullptr, 0, wide(aTable).data(), SQL_NTS, nullptr, 0);
    }
    SQLRETURN columns(SQLHSTMT aStmt, const std::string &aTable, const std::string &aColumn) override
    {
        return SQLColumnsW(aStmt, nullptr, 0, nullptr, 0, wide(aTable).data(), SQL_NTS, wide(aColumn).data(),
                           SQL_NTS);
    }
    SQLRETURN primaryKeys(SQLHSTMT aStmt, const std::string &aTable) override
    {
        return SQLPrimaryKeysW(aStmt, nullptr, 0, nullptr, 0, wide(aTable).data(), SQL_NTS);
    }
    SQLRETURN statistics(SQLHSTMT aStmt, const std::string &aTable) override
    {
        return SQLStatisticsW(aStmt, nullptr, 0, nullptr, 0, wide(aTable).data(), SQL_NTS, SQL_INDEX_ALL, 0);
    }
    std::string nativeSql(SQLHDBC aDbc, const std::string &aSql) override
    {
        SQLWCHAR   sOut[256] = {0};
        SQLINTEGER sLength   = 0;
        // Both the size passed in and the length returned are in characters, which is why the
        // length can be compared with unitsOf() directly.
        SQLRETURN  sReturn   = SQLNativeSqlW(aDbc, wide(aSql).data(), SQL_NTS, sOut, 256, &sLength);
        return rc(sReturn) + " " + narrow(sOut) + " length " + lengthOf(sLength, unitsOf(sOut));
    }
    std::string getInfo(SQLHDBC aDbc, SQLUSMALLINT aType) override
    {
        SQLWCHAR  sText[4096] = {0};
        // The size is in bytes, as it is for SQLGetConnectAttrW below.
        SQLRETURN sReturn     = SQLGetInfoW(aDbc, aType, sText, sizeof(sText), nullptr);
        return rc(sReturn) + " " + narrow(sText);
    }
    std::string getConnectAttr(SQLHDBC aDbc, SQLINTEGER aAttribute) override
    {
        SQLWCHAR  sText[256] = {0};
        SQLRETURN sReturn    = SQLGetConnectAttrW(aDbc, aAttribute, sText, sizeof(sText), nullptr);
        return rc(sReturn) + " " + narrow(sText);
    }
    std::string diagRec(SQLSMALLINT aType, SQLHANDLE aHandle) override
    {
        SQLWCHAR   sState[6]     = {0};
        SQLINTEGER sNative       = 0;
        SQLWCHAR   sMessage[512] = {0};
        // The message size is in characters here, while SQLGetDiagFieldW just below wants bytes
        // for the same kind of text.
        SQLRETURN  sReturn       = SQLGetDiagRecW(aType, aHandle, 1, sState, &sNative, sMessage, 512, nullptr);
        return rc(sReturn) + " " + narrow(sState) + " " + std::to_string(sNative) + " " + narrow(sMessage);
    }
    std::string diagField(SQLSMALLINT aType, SQLHANDLE aHandle, SQLSMALLINT aField) override
    {
        SQLWCHAR  sText[512] = {0};
        SQLRETURN sReturn    = SQLGetDiagFieldW(aType, aHandle, 1, aField, sText, sizeof(sText), nullptr);
        return rc(sReturn) + " " + narrow(sText);
    }
    std::string error(SQLHSTMT aStmt) override
    {
        SQLWCHAR   sState[6]     = {0};
        SQLINTEGER sNative       = 0;
        SQLWCHAR   sMessage[512] = {0};
        SQLRETURN  sReturn       = SQLErrorW(nullptr, nullptr, aStmt, sState, &sNative, sMessage, 512, nullptr);
        return rc(sReturn) + " " + narrow(sState) + " " + std::to_string(sNative) + " " + narrow(sMessage);
    }

private:
    std::vector<std::vector<SQLWCHAR>> mValues;  // bound until the statement runs; never reallocated
    SQLLEN                             mNts = SQL_NTS;
};

// The quotes belong to the SQL identifier. The name mixes characters that take 3, 2, 3 and 4 bytes
// in standard UTF-8, 12 in total, but 1, 1, 1 and 2 units in UTF-16, 5 in total, so a mix-up of
// bytes and units cannot go unnoticed.
const char *const kTable = "\"표é€😀\"";

// The fixture settles where the character set comes from, and transcript() then runs the whole
// program over whichever adapter it is given.
class WideProgramTest : public ApiTest {
protected:
    void SetUp() override
    {
        // The run's setting comes from CTest: the variable set to UTF8, or absent.
        const char *sNls = getenv("ZEPHALON_NLS_USE");
        // The match is exact. Any other value counts as not set and is removed below, so the
        // connection string alone decides in that run.
        mFromEnvironment = sNls != nullptr && std::string(sNls) == "UTF8";
        if (!mFromEnvironment) {
            unsetenv("ZEPHALON_NLS_USE");
        }
        // The base set-up comes last, so that what it creates already finds the environment in its
        // final state.
        ApiTest::SetUp();
    }

    // The answer is the same in both CTest runs; it does not depend on mFromEnvironment.
    void configure(SqlServerConfig &aConfig) const override { aConfig.mAnswers[20] = "UTF8"; }

    // Every row of the statement's result, each column read as text by the adapter.
    static std::string rows(Adapter &aApi, SQLHSTMT aStmt)
    {
        SQLSMALLINT sColumns = 0;
        EXPECT_EQ(SQLNumResultCols(aStmt, &sColumns), SQL_SUCCESS);
        std::string sOut;
        SQLRETURN   sFetch;
        // Any result but plain success ends the loop, so a row fetched with a warning also stops
        // it and then fails the SQL_NO_DATA check below.
        while ((sFetch = SQLFetch(aStmt)) == SQL_SUCCESS) {
            sOut += " [";
            for (SQLUSMALLINT c = 1; c <= (SQLUSMALLINT)sColumns; c++) {
                // The columns are read once each in rising order, the order SQLGetData supports
                // everywhere. The first inserted row becomes " [0:1|0:é€|0:한국어|0:😀😀 smile]".
                sOut += aApi.getData(aStmt, c) + (c < sColumns ? "|" : "]");
            }
        }
        EXPECT_EQ(sFetch, SQL_NO_DATA);
        // Closing the cursor frees the statement for the next call; transcript() runs everything
        // on a single statement handle.
        EXPECT_EQ(SQLFreeStmt(aStmt, SQL_CLOSE), SQL_SUCCESS);
        return sOut;
    }

    // The program. It leaves the server as it found it, so that both runs see the same.
    std::string transcript(Adapter &aApi)
    {
        // The checks are EXPECT and not ASSERT because GoogleTest allows ASSERT only in functions
        // returning void. After a failure the program therefore goes on, and the later lines show
        // what followed.
        std::string sOut;
        SQLHDBC     sDbc = nullptr;
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, mEnv, &sDbc), SQL_SUCCESS);
        // The character set is named in the connection string just when the environment does not
        // give it, so each CTest run exercises one source.
        std::string sConnect = connectionString() + (mFromEnvironment ? "" : ";NLS_USE=UTF8");
        std::string sConnected = aApi.driverConnect(sDbc, sConnect);
        // rfind with position 0 is a test for a prefix: the connection may succeed plainly or with
        // information.
        EXPECT_TRUE(sConnected.rfind("0 ", 0) == 0 || sConnected.rfind("1 ", 0) == 0) << sConnected;
        sOut += "connect " + sConnected + "\n";
        SQLHSTMT sStmt = nullptr;
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, sDbc, &sStmt), SQL_SUCCESS);

        const std::string sTable = kTable;
        sOut += "create " + rc(aApi.execDirect(sStmt, "CREATE TABLE " + sTable +
                                                          " (\"café\" INTEGER PRIMARY KEY, \"€uro\" VARCHAR(20), "
                                                          "\"한글\" VARCHAR(20), \"😀\" VARCHAR(20))")) + "\n";
        // The index has a name outside ASCII too, so that the statistics call has one to return.
        sOut += "index " + rc(aApi.execDirect(sStmt, "CREATE INDEX \"색인é\" ON " + sTable + " (\"한글\")")) + "\n";
        sOut += "prepare insert " +
                rc(aApi.prepare(sStmt, "INSERT INTO " + sTable + " VALUES (1, ?, ?, ?)")) + "\n";
        // One call per statement: the order of the calls is the program's.
        const char *const kValues[] = {"é€", "한국어", "😀😀 smile"};
        sOut += "bind";
        for (SQLUSMALLINT i = 0; i < 3; i++) {
            // Parameter numbers start at 1 while the array starts at 0: i = 0 binds "é€" to
            // parameter 1, which fills the second column, as the first one gets the literal 1.
            sOut += " " + rc(aApi.bindText(sStmt, i + 1, kValues[i]));
        }
        sOut += "\n";
        // SQLExecute carries no text, so it has no wide form and is called directly. The adapter's
        // stored values are read at this point.
        sOut += "insert " + rc(SQLExecute(sStmt)) + "\n";
        // Drops the bindings, so later statements on this handle no longer refer to the adapter's
        // buffers.
        EXPECT_EQ(SQLFreeStmt(sStmt, SQL_RESET_PARAMS), SQL_SUCCESS);
        // The second row sends its text inside the SQL itself, covering the path that the bound
        // values do not take.
        sOut += "insert literal " + rc(aApi.execDirect(sStmt, "INSERT INTO " + sTable +
                                                                   " VALUES (2, 'ü', '가나다', '🎉')")) + "\n";

        // The ORDER BY fixes the order of the rows; without it the two transcripts could differ
        // for reasons unrelated to text.
        sOut += "prepare select " + rc(aApi.prepare(sStmt, "SELECT * FROM " + sTable + " ORDER BY 1")) + "\n";
        for (SQLUSMALLINT c = 1; c <= 4; c++) {
            // The columns are described after the prepare and before the execute, so the names
            // must come from the prepared statement.
            sOut += "column " + aApi.describeCol(sStmt, c);
            for (SQLUSMALLINT sField : {SQL_DESC_NAME, SQL_DESC_BASE_TABLE_NAME, SQL_DESC_TYPE_NAME}) {
                sOut += " /" + aApi.colAttribute(sStmt, c, sField);
            }
            sOut += "\n";
        }
        sOut += "execute " + rc(SQLExecute(sStmt));
        sOut += rows(aApi, sStmt) + "\n";

        // The catalog functions take the name itself, so it is written without the quotes that SQL
        // needs.
        const std::string sName = "표é€😀";
        sOut += "tables " + rc(aApi.tables(sStmt, sName));
        sOut += rows(aApi, sStmt) + "\n";
        // The column argument is a search pattern, and "%" matches every column of the table.
        sOut += "columns " + rc(aApi.columns(sStmt, sName, "%"));
        sOut += rows(aApi, sStmt) + "\n";
        sOut += "primary keys " + rc(aApi.primaryKeys(sStmt, sName));
        sOut += rows(aApi, sStmt) + "\n";
        sOut += "statistics " + rc(aApi.statistics(sStmt, sName));
        sOut += rows(aApi, sStmt) + "\n";

        // The statement is translated and never run. It puts names and a literal outside ASCII
        // around an escape sequence and a parameter marker, and the returned length is checked as
        // well.
        sOut += "native " + aApi.nativeSql(sDbc, "SELECT {fn UCASE(\"한글\")} FROM " + sTable + " WHERE 'é€' = ?") +
                "\n";
        sOut += "dbms " + aApi.getInfo(sDbc, SQL_DBMS_NAME) + "\n";
        sOut += "keywords " + aApi.getInfo(sDbc, SQL_KEYWORDS) + "\n";
        sOut += "user " + aApi.getInfo(sDbc, SQL_USER_NAME) + "\n";
        sOut += "nls " + aApi.getConnectAttr(sDbc, SQL_ATTR_NLS_USE) + "\n";
        sOut += "date format " + aApi.getConnectAttr(sDbc, SQL_ATTR_DATE_FORMAT) + "\n";

        // This one is meant to fail: it leaves a diagnostic whose message contains a name outside
        // ASCII. The readings must follow at once, because the next statement call on the handle
        // replaces the diagnostic.
        sOut += "missing " + rc(aApi.execDirect(sStmt, "SELECT * FROM \"없는표é\"")) + "\n";
        sOut += "diag " + aApi.diagRec(SQL_HANDLE_STMT, sStmt) + "\n";
        sOut += "diag message " + aApi.diagField(SQL_HANDLE_STMT, sStmt, SQL_DIAG_MESSAGE_TEXT) + "\n";
        sOut += "diag state " + aApi.diagField(SQL_HANDLE_STMT, sStmt, SQL_DIAG_SQLSTATE) + "\n";
        // SQLError comes last of the four because repeated calls move on through the errors,
        // whereas the calls above name record 1 and can be repeated.
        sOut += "error " + aApi.error(sStmt) + "\n";

        // Without the drop, the second transcript's CREATE TABLE would meet the first one's table,
        // and its line would differ.
        sOut += "drop " + rc(aApi.execDirect(sStmt, "DROP TABLE " + sTable)) + "\n";
        // ODBC requires the connection to be closed before its handle can be freed, and the
        // statement goes first because it belongs to the connection.
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
        EXPECT_EQ(SQLDisconnect(sDbc), SQL_SUCCESS);
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, sDbc), SQL_SUCCESS);
        return sOut;
    }

    // Set in SetUp() and read in transcript() to decide whether the connection string names the
    // character set.
    bool mFromEnvironment = false;
};

TEST_F(WideProgramTest, AWideProgramSeesWhatANarrowOneSees)
{
    // Each run gets a fresh adapter, so no bound values carry over from one to the other.
    NarrowAdapter sNarrow;
    WideAdapter   sWide;
    std::string   sNarrowRun = transcript(sNarrow);
    std::string   sWideRun   = transcript(sWide);
    // Equality alone would also hold if both runs failed in the same way, which is why the samples
    // below are looked for as well.
    EXPECT_EQ(sWideRun, sNarrowRun);
    // The program did reach the server with its names: a sample of what it must hold.
    for (const char *sSeen : {"create 0", "insert 0", "column 0 😀 length whole", "0:😀😀 smile", "0:가나다",
                              "0:표é€😀", "0:색인é", "nls 0 UTF8", "missing -1", "error 0 42S02 200753 no such table: 없는표é"}) {
        // Searching the narrow run is enough, since the comparison above ties the wide one to it.
        // Samples starting with "0:" come from fetched columns, such as the index name in the
        // statistics rows; the others start with a transcript label followed by the return code.
        EXPECT_NE(sNarrowRun.find(sSeen), std::string::npos) << sSeen << "\n" << sNarrowRun;
    }
}

}  // namespace
