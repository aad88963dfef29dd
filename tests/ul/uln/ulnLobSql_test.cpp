// LOB values end to end against the SQL test server: BLOB and CLOB columns read with
// SQLGetData in pieces (inline with the row, or from the server with LobGet pieces in
// order), conversions of text split across pieces, LOB parameters bound by value written
// by the LOB phase through their locators, data at execution stopping the phase, the
// LobFree that waits for the next flush, and the server's LOB faults.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/zeph_test_support.h"
#include "support/zephsrv/zephsrv_sql_codec.h"
#include "support/zephsrv/zephsrv_sqlite_rows.h"
#include "ul/uln/ulnAllocHandle.h"
#include "ul/uln/ulnCancel.h"
#include "ul/uln/ulnDescribe.h"
#include "ul/uln/ulnEndTran.h"
#include "ul/uln/ulnExecute.h"
#include "ul/uln/ulnFetch.h"
#include "ul/uln/ulnLobLocator.h"
#include "ul/uln/ulnGetData.h"
#include "ul/uln/ulnPutData.h"
#include "ul/uln/ulnStmt.h"
#include "ul/uln/ulnStmtAttr.h"
#include "uln_test_conv.h"
#include "uln_test_sql_session.h"

namespace {

using zeph::test::SqlFault;
using zeph::test::SqlFaultRule;
using zeph::test::SqlServerConfig;
using zeph::test::iconvWhole;
using zeph::test::binaryValue;
using zeph::test::sqliteRows;
using zeph::test::sql::sqlHex;

// ODBC codes for the application's buffer types. The expected diagnostics further down print the
// bare numbers, so kCSlong shows up there as "SQL_C_TYPE -16".
constexpr int16_t  kCChar = 1, kCWChar = -8, kCBinary = -2, kCSlong = -16;
// Column type codes as the driver reports them: SQLDescribeCol returns 30 and 40 for the two LOB
// columns, and the 07006 diagnostics name the same numbers as SQL_TYPE.
constexpr int16_t  kSqlBlob = 30, kSqlClob = 40, kSqlInteger = 4;
constexpr uint8_t  kOpLobGet = 49;
constexpr uint32_t kPiece = 1000;  // the server's LobGet pieces: a 3-byte character is cut at each

// UTF-8 text of one-, two- and three-byte characters.
std::string textValue(size_t aCharacters)
{
    // One cycle of the five characters takes 1 + 2 + 3 + 1 + 3 = 10 bytes in UTF-8 and, at two
    // bytes a character, also 10 in UTF-16LE. None of them is a quote or a zero byte, so the text
    // can stand in an SQL literal and be bound with SQL_NTS.
    static const char *const kCharacters[] = {"a", "\xC3\xA9", "\xED\x95\x9C", "z", "\xEA\xB8\x80"};
    std::string              sText;
    for (size_t i = 0; i < aCharacters; i++) {
        sText += kCharacters[i % 5];
    }
    return sText;
}


// Built on the first call and kept until the program ends, so the INSERT that fills row 1 and the
// later comparisons use the same bytes, and the returned reference stays valid.
const std::string &blob100k()
{
    static const std::string sValue = binaryValue(100000, 7);
    return sValue;
}

// The 20000 counts characters, not bytes: 4000 cycles of 10 bytes make 40000 bytes, both in UTF-8
// and as UTF-16LE.
const std::string &clob20k()
{
    static const std::string sValue = textValue(20000);
    return sValue;
}

// Fixture with a three-row table: row 1 holds the large values, row 2 NULLs, row 3 a two-byte BLOB
// and a three-byte CLOB. configure() asks inlineThreshold() and faults() through virtual calls, so
// a derived fixture changes how the server sends LOBs by overriding one of them and keeps the
// helpers below.
class LobSql : public zeph::test::SqlSessionTest {
protected:
    // The BLOB goes in as a hex literal of 200000 digits. The CLOB is put between quotes without
    // escaping, which holds only while textValue() produces no quote character.
    std::string initSql() const override
    {
        return "CREATE TABLE l (id INTEGER PRIMARY KEY, b BLOB, c CLOB);"
               "INSERT INTO l VALUES (1, X'" +
               sqlHex(blob100k()) + "', '" + clob20k() +
               "');"
               "INSERT INTO l VALUES (2, NULL, NULL);"
               "INSERT INTO l VALUES (3, X'00FF', 'x\xC3\xA9');";
    }
    void configure(SqlServerConfig &aConfig) const override
    {
        // The piece size applies to LobGet replies, so with a threshold of 0 the large values of
        // row 1 reach the driver as a series of pieces instead of with the row.
        aConfig.mLobPieceSize = kPiece;
        aConfig.mLobInlineThreshold = inlineThreshold();
        aConfig.mAnswers[20] = "UTF8";
        aConfig.mFaults = faults();
    }
    // The client uses the database's own character set, so the tests can compare CLOB bytes with
    // the inserted text directly. LobSqlEucKr and LobLocatorKsc override this to bring conversion
    // in.
    std::string connectKeywords() const override { return "NLS_USE=UTF8;"; }
    virtual uint32_t                  inlineThreshold() const { return 0; }
    virtual std::vector<SqlFaultRule> faults() const { return {}; }

    // A failed ASSERT in a void helper leaves the helper, not the test that called it: the failure
    // is recorded and the caller goes on. The cast is there because ulnExecDirect takes a
    // non-const pointer.
    void execDirect(const char *aSql)
    {
        ASSERT_EQ(ulnExecDirect(mStmt, const_cast<char *>(aSql), SQL_NTS), SQL_SUCCESS) << diag(mStmt);
    }
    // Leaves the cursor open on mStmt with the row fetched, so a test closes it with SQL_CLOSE
    // before selecting again on the same statement. Column numbers follow aColumns: by default b
    // is 1 and c is 2, but with "c" alone the CLOB is column 1.
    void selectRow(int aId, const char *aColumns = "b, c")
    {
        std::string sSql = std::string("SELECT ") + aColumns + " FROM l WHERE id = " + std::to_string(aId);
        execDirect(sSql.c_str());
        ASSERT_EQ(ulnFetch(mStmt), SQL_SUCCESS) << diag(mStmt);
    }
    // The whole value of a column read by SQLGetData in buffers of aSize bytes; the
    // terminator a character type writes is not part of the value.
    std::string readAll(uint16_t aColumn, int16_t aType, int32_t aSize, int16_t *aLast = nullptr)
    {
        // Room the driver uses for the terminator: one byte for narrow text, one two-byte unit for
        // wide text, nothing for binary. A 1001-byte SQL_C_CHAR buffer therefore brings 1000 bytes
        // of value per call.
        const int32_t sTerminator = aType == kCChar ? 1 : aType == kCWChar ? 2 : 0;
        std::string   sValue;
        std::vector<char> sBuffer((size_t)aSize + 2);
        // The bound turns a driver that keeps returning data into a failed comparison instead of a
        // hang. The longest read here, the 100000-byte BLOB one byte at a time, stays well below
        // it.
        for (int sCalls = 0; sCalls < 1000000; sCalls++) {
            // Neither a length nor SQL_NULL_DATA, so an indicator the driver leaves unwritten is
            // not taken for a NULL or for a byte count.
            int32_t sInd = -99;
            int16_t sRc = ulnGetData(mStmt, aColumn, aType, sBuffer.data(), aSize, &sInd);
            // Stored before the loop can break, so the caller sees the code of the last call. It
            // is needed because after an error the function still returns the bytes gathered so
            // far, which look like a shorter value.
            if (aLast != nullptr) {
                *aLast = sRc;
            }
            if (sRc == SQL_NO_DATA || sRc == SQL_ERROR) {
                break;
            }
            // NULL is reported as the text "NULL", which a column holding those four letters would
            // also give; the test data has no such value.
            if (sInd == SQL_NULL_DATA) {
                return "NULL";
            }
            // The indicator tells what was left before the call, so it counts the bytes delivered
            // only when they fitted; a truncated call filled the buffer up to the terminator. The
            // BLOB read with 999 bytes gives 100 full buffers of 999, then a last call with an
            // indicator of 100, which adds up to 100000.
            int32_t sGot = sRc == SQL_SUCCESS_WITH_INFO || sInd < 0 || sInd > aSize - sTerminator ? aSize - sTerminator
                                                                                                  : sInd;
            // Wide text comes in whole two-byte units, so an odd room is rounded down: a 7-byte
            // buffer has 5 bytes before the terminator and carries 4.
            if (aType == kCWChar) {
                sGot &= ~1;
            }
            sValue.append(sBuffer.data(), (size_t)sGot);
            // Plain success means the rest of the value fitted, so the loop ends without the extra
            // call that would answer SQL_NO_DATA.
            if (sRc == SQL_SUCCESS) {
                break;
            }
        }
        return sValue;
    }
    // Counts log entries that contain the name, not occurrences: an entry "LobPutBegin LobPut
    // LobPut LobPut LobPutEnd" counts once for "LobPut". The match is by substring, so "LobGet"
    // also finds "LobGetSize".
    size_t messagesWith(const std::string &aName) const
    {
        size_t sCount = 0;
        for (const std::string &sLine : mServer->messageLog()) {
            sCount += sLine.find(aName) != std::string::npos ? 1 : 0;
        }
        return sCount;
    }
    // Attribute 102 is SQL_ATTR_AUTOCOMMIT, and its value travels in the pointer argument itself,
    // not behind it. Tests that write LOBs turn it off first, because the driver refuses LOB
    // writes in autocommit mode.
    void autocommit(bool aOn)
    {
        ASSERT_EQ(ulnSetConnectAttr(mDbc, 102, reinterpret_cast<void *>((uintptr_t)(aOn ? 1 : 0)), 0), SQL_SUCCESS)
            << diag(mDbc);
    }
    // The last argument 0 is SQL_COMMIT. Tests call this before they look into the database file,
    // where another connection sees only committed rows.
    void commit() { ASSERT_EQ(ulnEndTran(SQL_HANDLE_DBC, mDbc, 0), SQL_SUCCESS) << diag(mDbc); }
    // Reads the server's database file with SQLite, past the driver, so a fault that the driver
    // makes both when writing and when reading still shows. The columns of the row are joined with
    // "|"; a result that is not exactly one row comes back as "rows: n" and fails the comparison
    // with that count in the message.
    std::string stored(const std::string &aSql) const
    {
        std::vector<std::string> sRows = sqliteRows(mServer->databasePath(), aSql);
        return sRows.size() == 1 ? sRows[0] : "rows: " + std::to_string(sRows.size());
    }
};

// Nothing is fetched before the columns are described: the types have to be known from the
// execution alone.
TEST_F(LobSql, LobColumnsAreDescribedAsBlobAndClob)
{
    execDirect("SELECT b, c FROM l WHERE id = 1");
    int16_t  sType = 0;
    uint32_t sSize = 0;
    ASSERT_EQ(ulnDescribeCol(mStmt, 1, nullptr, 0, nullptr, &sType, &sSize, nullptr, nullptr), SQL_SUCCESS);
    EXPECT_EQ(sType, kSqlBlob);
    ASSERT_EQ(ulnDescribeCol(mStmt, 2, nullptr, 0, nullptr, &sType, &sSize, nullptr, nullptr), SQL_SUCCESS);
    EXPECT_EQ(sType, kSqlClob);
}

TEST_F(LobSql, GetDataReadsRemoteValuesInPiecesOfAnySizeAsTheDatabaseHoldsThem)
{
    struct Case {
        uint16_t    mColumn;
        int16_t     mType;
        int32_t     mSize;
        std::string mExpected;
    };
    // The expected wide value is converted in one go, so it holds no trace of where the driver's
    // pieces or the caller's buffers ended.
    const std::string kWide = iconvWhole(clob20k(), "UTF-8", "UTF-16LE");
    // The sizes run from the smallest that makes progress to more than the value holds. A 2-byte
    // SQL_C_CHAR buffer brings one byte per call and so splits the two- and three-byte characters;
    // 6 bytes of wide text bring two characters; 70000 and 200000 take the 40000-byte text in a
    // single call.
    const Case        kCases[] = {
        {1, kCBinary, 1, blob100k()},        {1, kCBinary, 999, blob100k()},  {1, kCBinary, 32768, blob100k()},
        {1, kCBinary, 200000, blob100k()},   {2, kCChar, 2, clob20k()},       {2, kCChar, 1001, clob20k()},
        {2, kCChar, 70000, clob20k()},       {2, kCWChar, 6, kWide},          {2, kCWChar, 4096, kWide},
        {2, kCWChar, 200000, kWide},
    };
    for (const Case &sCase : kCases) {
        SCOPED_TRACE("column " + std::to_string(sCase.mColumn) + " type " + std::to_string(sCase.mType) +
                     " buffer " + std::to_string(sCase.mSize));
        // Without this the LobGet requests of an earlier case would satisfy the check below.
        mServer->clearMessageLog();
        // The query is run again for each case, since SQLGetData continues from where the last
        // call on a column stopped and a finished value cannot be read a second time.
        selectRow(1);
        int16_t sLast = 0;
        // Comparing to true keeps a failure from printing two values of up to 100000 bytes.
        EXPECT_EQ(readAll(sCase.mColumn, sCase.mType, sCase.mSize, &sLast) == sCase.mExpected, true);
        EXPECT_NE(sLast, SQL_ERROR) << diag(mStmt);
        EXPECT_GE(messagesWith("LobGet"), 1u) << "the value is not inline: it comes from the server";
        // selectRow() in the next round executes on this same statement, which needs the cursor
        // closed.
        ASSERT_EQ(ulnFreeStmt(mStmt, SQL_CLOSE), SQL_SUCCESS);
    }
    // What the server sent is what SQLite holds.
    EXPECT_EQ(stored("SELECT hex(b), length(CAST(c AS BLOB)) FROM l WHERE id = 1"),
              sqlHex(blob100k()) + "|" + std::to_string(clob20k().size()));
}

TEST_F(LobSql, ANullLobIsNullAndAShortOneIsReadWhole)
{
    selectRow(2);
    EXPECT_EQ(readAll(1, kCBinary, 10), "NULL");
    EXPECT_EQ(readAll(2, kCChar, 10), "NULL");
    ASSERT_EQ(ulnFreeStmt(mStmt, SQL_CLOSE), SQL_SUCCESS);
    selectRow(3);
    // The length is given because the value begins with a zero byte, where a plain C string would
    // end.
    EXPECT_EQ(readAll(1, kCBinary, 10), std::string("\x00\xFF", 2));
    EXPECT_EQ(readAll(2, kCChar, 10), "x\xC3\xA9");
}

// The threshold lies above both large values, 100000 bytes of BLOB and 40000 of CLOB, so row 1
// arrives complete in the fetch.
class LobSqlInline : public LobSql {
protected:
    uint32_t inlineThreshold() const override { return 200000; }
};

TEST_F(LobSqlInline, InlineValuesAreServedFromTheRowWithNoLobGet)
{
    mServer->clearMessageLog();
    selectRow(1);
    // 777 and 333 do not divide the values evenly, so the driver has to keep its place inside the
    // inline value from call to call and end on a partly filled buffer.
    EXPECT_EQ(readAll(1, kCBinary, 777) == blob100k(), true);
    EXPECT_EQ(readAll(2, kCChar, 333) == clob20k(), true);
    EXPECT_EQ(messagesWith("LobGet"), 0u);
    EXPECT_EQ(mServer->opCount(kOpLobGet), 0u);
}

// The client works in the Korean set while the column holds UTF-8, so the CLOB changes length on
// its way: a Hangul character takes three bytes in the database and two in the application's
// buffer.
class LobSqlEucKr : public LobSql {
protected:
    std::string connectKeywords() const override { return "NLS_USE=KO16KSC5601;"; }
    std::string initSql() const override
    {
        // Only characters the client's set has.
        std::string sText;
        // The pattern repeats every 7 bytes (1 + 3 + 3), which does not divide the server's piece
        // size: byte 1000 is 142 * 7 + 6, inside the second Hangul character. The converter thus
        // has to carry the start of a character from one piece to the next.
        for (int i = 0; i < 5000; i++) {
            sText += i % 3 == 0 ? "a" : "\xED\x95\x9C";
        }
        return "CREATE TABLE l (id INTEGER PRIMARY KEY, b BLOB, c CLOB);"
               "INSERT INTO l VALUES (1, NULL, '" +
               sText + "');";
    }
};

TEST_F(LobSqlEucKr, AClientOfAnotherCharacterSetGetsTheTextConverted)
{
    std::string sUtf8;
    // Must build the same text as initSql() above; a change to one needs the same change in the
    // other.
    for (int i = 0; i < 5000; i++) {
        sUtf8 += i % 3 == 0 ? "a" : "\xED\x95\x9C";
    }
    selectRow(1);
    // The converted text repeats every 5 bytes and a call delivers 332, which is 66 * 5 + 2, so
    // the first buffer ends between the two bytes of a Hangul character and the next call has to
    // begin with the second one.
    EXPECT_EQ(readAll(2, kCChar, 333) == iconvWhole(sUtf8, "UTF-8", "EUC-KR"), true);
}

/* ---- LOB parameters bound by value ---- */

TEST_F(LobSql, ParametersBoundByValueAreWrittenThroughTheirLocators)
{
    // Without this the execution would fail as in WithAutocommitOnTheLobPhaseRefusesToWrite.
    autocommit(false);
    const std::string sBlob = binaryValue(70000, 13);
    const std::string sText = textValue(3000);
    int32_t           sId = 10;
    int32_t           sBlobLen = (int32_t)sBlob.size();
    // SQL_NTS leaves it to the driver to find the end of the text, 6000 bytes for 3000 characters.
    // The BLOB below gives its length instead, since its bytes may include zeros.
    int32_t           sTextLen = SQL_NTS;
    ASSERT_EQ(prepare(mStmt, "INSERT INTO l VALUES (?, ?, ?)"), SQL_SUCCESS) << diag(mStmt);
    ASSERT_EQ(ulnBindParameter(mStmt, 1, nullptr, 1, kCSlong, kSqlInteger, 0, 0, &sId, 4, nullptr), SQL_SUCCESS);
    ASSERT_EQ(ulnBindParameter(mStmt, 2, nullptr, 1, kCBinary, kSqlBlob, 0, 0, const_cast<char *>(sBlob.data()),
                               (int32_t)sBlob.size(), &sBlobLen),
              SQL_SUCCESS);
    ASSERT_EQ(ulnBindParameter(mStmt, 3, nullptr, 1, kCChar, kSqlClob, 0, 0, const_cast<char *>(sText.c_str()),
                               (int32_t)sText.size() + 1, &sTextLen),
              SQL_SUCCESS);
    ASSERT_EQ(ulnExecute(mStmt), SQL_SUCCESS) << diag(mStmt);
    commit();
    // A locator's LobFree waits in the write block: the BLOB's goes in front of the CLOB's
    // write; the CLOB's leaves when the call ends, before the commit.
    std::vector<std::string> sLog = mServer->messageLog();
    // Guards the iterator arithmetic below: with fewer than four entries, end() - 4 would point
    // before the start of the vector.
    ASSERT_GE(sLog.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(sLog.end() - 4, sLog.end()),
              (std::vector<std::string>{"LobPutBegin LobPut LobPut LobPut LobPutEnd",
                                        "LobFree LobPutBegin LobPut LobPutEnd", "LobFree", "Transaction"}));
    // Reads the row from the database file, so the values are checked apart from the driver's own
    // reading, which follows.
    EXPECT_EQ(stored("SELECT hex(b), c FROM l WHERE id = 10"), sqlHex(sBlob) + "|" + sText);

    // Read back through the driver as well, on a statement without parameters.
    mStmt = newStatement();
    selectRow(10);
    EXPECT_EQ(readAll(1, kCBinary, 4096) == sBlob, true);
    EXPECT_EQ(readAll(2, kCChar, 4096) == sText, true);
}

// Nothing turns autocommit off here, and an ODBC connection starts with it on. The prepare and the
// bind succeed; the refusal comes from the execution, once there is a LOB to write.
TEST_F(LobSql, WithAutocommitOnTheLobPhaseRefusesToWrite)
{
    const std::string sBlob = "abc";
    int32_t           sLen = 3;
    ASSERT_EQ(prepare(mStmt, "UPDATE l SET b = ? WHERE id = 3"), SQL_SUCCESS) << diag(mStmt);
    ASSERT_EQ(ulnBindParameter(mStmt, 1, nullptr, 1, kCBinary, kSqlBlob, 0, 0, const_cast<char *>(sBlob.data()), 3,
                               &sLen),
              SQL_SUCCESS);
    EXPECT_EQ(ulnExecute(mStmt), SQL_ERROR);
    EXPECT_EQ(diag(mStmt),
              "HY000 The connection is in autocommit mode. One cannot operate on LOB data in autocommit mode.");
}

TEST_F(LobSql, AnArrayOfRowsGetsEachValueAtItsOwnLocator)
{
    autocommit(false);
    constexpr uint32_t kRows = 3;
    int32_t            sIds[kRows] = {21, 22, 23};
    char               sBlobs[kRows][40000];
    // The three lengths cover a row that fills its buffer, an empty value whose buffer still holds
    // bytes that must not be sent, and a value that stops short of its buffer.
    int32_t            sBlobLens[kRows] = {40000, 0, 12345};
    char               sTexts[kRows][16] = {"first", "", "third \xC3\xA9"};
    int32_t            sTextLens[kRows] = {SQL_NTS, SQL_NULL_DATA, SQL_NTS};
    for (uint32_t r = 0; r < kRows; r++) {
        // Rows are built with different arguments (3, 4, 5), so that a value written through
        // another row's locator can be told from the right one.
        std::string sValue = binaryValue(sizeof(sBlobs[r]), 3 + r);
        memcpy(sBlobs[r], sValue.data(), sValue.size());
    }
    // Preset to 9, so that SQL_PARAM_SUCCESS found here afterwards was written by the driver.
    uint16_t sStatus[kRows] = {9, 9, 9};
    ASSERT_EQ(ulnSetStmtAttr(mStmt, 22, reinterpret_cast<void *>((uintptr_t)kRows)), SQL_SUCCESS);  // PARAMSET_SIZE
    ulnStmtSetAttrParamStatusPtr(mStmt, sStatus);
    ASSERT_EQ(prepare(mStmt, "INSERT INTO l VALUES (?, ?, ?)"), SQL_SUCCESS) << diag(mStmt);
    ASSERT_EQ(ulnBindParameter(mStmt, 1, nullptr, 1, kCSlong, kSqlInteger, 0, 0, sIds, 4, nullptr), SQL_SUCCESS);
    // The arrays are bound by column: the buffer length is also the distance from one row's value
    // to the next, 40000 bytes for the BLOBs and 16 for the texts, and the lengths stand in a
    // parallel array. A wrong buffer length would make rows 2 and 3 read from the wrong place.
    ASSERT_EQ(ulnBindParameter(mStmt, 2, nullptr, 1, kCBinary, kSqlBlob, 0, 0, sBlobs, sizeof(sBlobs[0]), sBlobLens),
              SQL_SUCCESS);
    ASSERT_EQ(ulnBindParameter(mStmt, 3, nullptr, 1, kCChar, kSqlClob, 0, 0, sTexts, sizeof(sTexts[0]), sTextLens),
              SQL_SUCCESS);
    ASSERT_EQ(ulnExecute(mStmt), SQL_SUCCESS) << diag(mStmt);
    commit();
    // The condition leaves out the fixture's rows 1 to 3. hex() gives an empty string for NULL as
    // well as for an empty BLOB, so "22||NULL" does not tell the two apart for b;
    // NullEmptyAndShortLobsAreStoredAsSent does, with IS NULL.
    EXPECT_EQ(sqliteRows(mServer->databasePath(), "SELECT id, hex(b), c FROM l WHERE id > 20 ORDER BY id"),
              (std::vector<std::string>{"21|" + sqlHex(std::string(sBlobs[0], 40000)) + "|first", "22||NULL",
                                        "23|" + sqlHex(std::string(sBlobs[2], 12345)) + "|third \xC3\xA9"}));
    EXPECT_EQ(sStatus[0], SQL_PARAM_SUCCESS);
    EXPECT_EQ(sStatus[2], SQL_PARAM_SUCCESS);
}

// NULL, empty and short LOBs (a BLOB, a CLOB from narrow and from wide text), bound by
// value or put at execution, by INSERT and UPDATE, one row at a time and as an array: SQL
// sees NULL exactly where the application sent it (a SQL_NULL_DATA indicator or piece), and
// an empty value (a length of 0, an empty piece) as a value (the driver reads an empty
// value back as NULL, as it does every empty value).
TEST_F(LobSql, NullEmptyAndShortLobsAreStoredAsSent)
{
    autocommit(false);
    // Created once for the whole test; each combination of kind and shape fills the table, checks
    // it and empties it again.
    execDirect("CREATE TABLE lb (id INTEGER PRIMARY KEY, b BLOB, c CLOB)");
    // A column and the C type it is fed from. mValue must not exceed 100 bytes, the width of a row
    // in sValues below; the BLOB uses all 100, and the 40-character text takes 80 bytes in either
    // encoding.
    struct Kind {
        const char *mName;
        int16_t     mCType;
        int16_t     mSqlType;
        const char *mColumn;
        const char *mOld[2];  // the values an UPDATE replaces in rows 1 and 2
        std::string mValue;   // the short value, in the C type
        std::string mStored;  // as SQLite holds it
    };
    const std::string kText = textValue(40);
    const Kind        kKinds[] = {
        {"BLOB", kCBinary, kSqlBlob, "b", {"X'AA'", "X'BB'"}, binaryValue(100, 5), binaryValue(100, 5)},
        {"CLOB", kCChar, kSqlClob, "c", {"'a'", "'b'"}, kText, kText},
        {"wide CLOB", kCWChar, kSqlClob, "c", {"'a'", "'b'"}, iconvWhole(kText, "UTF-8", "UTF-16LE"), kText},
    };
    // How the three rows are sent. mSql has one %s for the column name, and its first letter is
    // what later tells an UPDATE from an INSERT.
    struct Shape {
        const char *mName;
        const char *mSql;
        bool        mArray;
        bool        mAtExec;
    };
    const Shape kShapes[] = {
        {"INSERT, one row at a time", "INSERT INTO lb (id, %s) VALUES (?, ?)", false, false},
        {"INSERT, an array", "INSERT INTO lb (id, %s) VALUES (?, ?)", true, false},
        {"UPDATE, one row at a time", "UPDATE lb SET %s = ? WHERE id = ?", false, false},
        {"UPDATE, an array", "UPDATE lb SET %s = ? WHERE id = ?", true, false},
        {"INSERT at execution, one row at a time", "INSERT INTO lb (id, %s) VALUES (?, ?)", false, true},
        {"INSERT at execution, an array", "INSERT INTO lb (id, %s) VALUES (?, ?)", true, true},
        {"UPDATE at execution, one row at a time", "UPDATE lb SET %s = ? WHERE id = ?", false, true},
        {"UPDATE at execution, an array", "UPDATE lb SET %s = ? WHERE id = ?", true, true},
    };
    for (const Kind &sKind : kKinds) {
        // Row 1 sends NULL, row 2 an empty value and row 3 the short one. The rows read back as
        // "id|is null|hex", so "1|1|" and "2|0|" differ only in the middle column, which is the
        // point of the test.
        const int32_t                  kLengths[3] = {SQL_NULL_DATA, 0, (int32_t)sKind.mValue.size()};
        const std::vector<std::string> kStored = {"1|1|", "2|0|", "3|0|" + sqlHex(sKind.mStored)};
        for (const Shape &sShape : kShapes) {
            SCOPED_TRACE(std::string(sKind.mName) + ", " + sShape.mName);
            const bool sUpdate = sShape.mSql[0] == 'U';
            char       sSql[64];
            snprintf(sSql, sizeof(sSql), sShape.mSql, sKind.mColumn);
            if (sUpdate) {
                // An UPDATE needs rows to hit. Rows 1 and 2 start with values, so that storing
                // NULL or an empty value has to replace something; row 3 starts as NULL, so its
                // short value has to end that.
                execDirect((std::string("INSERT INTO lb (id, ") + sKind.mColumn + ") VALUES (1, " +
                            sKind.mOld[0] + "), (2, " + sKind.mOld[1] + "), (3, NULL)")
                               .c_str());
                commit();
            }
            ulnStmt *sStmt = newStatement();
            int32_t  sIds[3] = {1, 2, 3};
            char     sValues[3][100];
            int32_t  sLengths[3];
            uint16_t sStatus[3] = {77, 77, 77};
            uint32_t sProcessed = 77;
            for (int r = 0; r < 3; r++) {
                memcpy(sValues[r], sKind.mValue.data(), sKind.mValue.size());
                // For data at execution the indicator only announces that the value will follow;
                // the real lengths are then given to SQLPutData from kLengths. The buffer is
                // filled in either case, also for the NULL and the empty row, whose bytes must not
                // be stored.
                sLengths[r] = sShape.mAtExec ? SQL_DATA_AT_EXEC : kLengths[r];
            }
            const uint32_t sRows = sShape.mArray ? 3 : 1;
            ASSERT_EQ(ulnSetStmtAttr(sStmt, 22, reinterpret_cast<void *>((uintptr_t)sRows)), SQL_SUCCESS);
            ulnStmtSetAttrParamStatusPtr(sStmt, sStatus);
            ulnStmtSetAttrParamsProcessedPtr(sStmt, &sProcessed);
            ASSERT_EQ(prepare(sStmt, sSql), SQL_SUCCESS) << diag(sStmt);
            // The id is the first marker of the INSERT and the second of the UPDATE. The LOB takes
            // the other one, 3 - sIdAt: 2 for an INSERT and 1 for an UPDATE.
            const uint16_t sIdAt = sUpdate ? 2 : 1;
            // An array goes through once with three rows; otherwise there are three executions of
            // one row, each binding the addresses of row sFirst anew.
            for (uint32_t sFirst = 0; sFirst < 3; sFirst += sRows) {
                ASSERT_EQ(ulnBindParameter(sStmt, sIdAt, nullptr, 1, kCSlong, kSqlInteger, 0, 0, &sIds[sFirst], 4,
                                           nullptr),
                          SQL_SUCCESS);
                ASSERT_EQ(ulnBindParameter(sStmt, 3 - sIdAt, nullptr, 1, sKind.mCType, sKind.mSqlType, 0, 0,
                                           sValues[sFirst], 100, &sLengths[sFirst]),
                          SQL_SUCCESS);
                int16_t sRc = ulnExecute(sStmt);
                // At execution the rows are asked for in order; the short value comes in two
                // pieces, the empty one as one empty piece, NULL as one SQL_NULL_DATA piece.
                for (uint32_t sRow = sFirst; sShape.mAtExec && sRc == SQL_NEED_DATA && sRow <= sFirst + sRows;
                     sRow++) {
                    void *sToken = nullptr;
                    sRc = ulnParamData(sStmt, &sToken);
                    // The call after the last row's data finishes the execution and returns its
                    // result instead of asking again. That is why the loop allows one round more
                    // than there are rows: with an array of three, the fourth SQLParamData leaves
                    // here with the final code.
                    if (sRc != SQL_NEED_DATA) {
                        break;
                    }
                    // If the driver asked for a row too many, this stops the test before kLengths
                    // and sValues are read past their end.
                    ASSERT_LT(sRow, sFirst + sRows);
                    // The halves are 50 bytes of BLOB or 40 bytes of text. Forty bytes are four
                    // full cycles of the narrow text or 20 wide units, so no character is cut
                    // here; LobLocatorKsc covers that.
                    const int32_t sHalf = kLengths[sRow] / 2;
                    // A NULL or empty row sends its length, -1 (SQL_NULL_DATA) or 0, as its one
                    // piece and skips the second call below.
                    ASSERT_EQ(ulnPutData(sStmt, sValues[sRow], kLengths[sRow] > 0 ? sHalf : kLengths[sRow]),
                              SQL_SUCCESS)
                        << diag(sStmt);
                    if (kLengths[sRow] > 0) {
                        ASSERT_EQ(ulnPutData(sStmt, sValues[sRow] + sHalf, kLengths[sRow] - sHalf), SQL_SUCCESS)
                            << diag(sStmt);
                    }
                }
                // Holds the result of SQLExecute for bound values and of the last SQLParamData for
                // data at execution, so one check serves both ways.
                ASSERT_EQ(sRc, SQL_SUCCESS) << diag(sStmt);
                EXPECT_EQ(sProcessed, sRows);
            }
            commit();
            // IS NULL is selected next to hex() because hex() alone shows NULL and an empty value
            // alike.
            std::string sRead = std::string("SELECT id, ") + sKind.mColumn + " IS NULL, hex(" + sKind.mColumn +
                                ") FROM lb ORDER BY id";
            EXPECT_EQ(sqliteRows(mServer->databasePath(), sRead), kStored);
            EXPECT_EQ(std::vector<uint16_t>(sStatus, sStatus + sRows),
                      std::vector<uint16_t>(sRows, SQL_PARAM_SUCCESS));
            // Read back through the driver.
            ASSERT_EQ(ulnFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
            ASSERT_EQ(ulnFreeStmt(mStmt, SQL_CLOSE), SQL_SUCCESS);
            execDirect((std::string("SELECT ") + sKind.mColumn + " FROM lb ORDER BY id").c_str());
            // An empty value is expected as "NULL" when it comes through the driver, although the
            // check above has just seen it stored as a value.
            for (const std::string &sExpected : {std::string("NULL"), std::string("NULL"), sKind.mValue}) {
                ASSERT_EQ(ulnFetch(mStmt), SQL_SUCCESS) << diag(mStmt);
                EXPECT_EQ(readAll(1, sKind.mCType, 256), sExpected);
            }
            ASSERT_EQ(ulnFreeStmt(mStmt, SQL_CLOSE), SQL_SUCCESS);
            // The next shape inserts ids 1 to 3 again, which would break the primary key if these
            // rows stayed.
            ASSERT_EQ(ulnExecDirect(mStmt, const_cast<char *>("DELETE FROM lb"), SQL_NTS), SQL_SUCCESS)
                << diag(mStmt);
            commit();
        }
    }
}

// UPDATE arrays whose rows match nothing, or some of them: every row ran, so each status
// is SQL_PARAM_SUCCESS and all of them count as processed; the execution answers
// SQL_NO_DATA as a single row that touched nothing does when no row matched, SQL_SUCCESS
// when some did, and the rows that did match still get their values.
TEST_F(LobSql, AnUpdateArrayWithRowsMatchingNothingRunsEveryRow)
{
    autocommit(false);
    constexpr uint32_t kRows = 4;
    // mIds gives the id each array row aims at; the fixture has ids 1 to 3, so those above 90
    // match nothing.
    struct Case {
        const char *mName;
        bool        mDirect;
        int32_t     mIds[kRows];
        std::vector<std::string> mStored;
        int16_t     mReturn;  // SQL_NO_DATA only when no row matched
    } const kCases[] = {
        {"no row matches, SQLExecute", false, {91, 92, 93, 94}, {"1|0100", "2|", "3|0300"}, SQL_NO_DATA},
        {"no row matches, SQLExecDirect", true, {91, 92, 93, 94}, {"1|0100", "2|", "3|0300"}, SQL_NO_DATA},
        {"rows 2 and 4 match, SQLExecute", false, {91, 1, 93, 3}, {"1|0202", "2|", "3|0404"}, SQL_SUCCESS},
        {"rows 2 and 4 match, SQLExecDirect", true, {91, 1, 93, 3}, {"1|0202", "2|", "3|0404"}, SQL_SUCCESS},
    };
    const char *const kSql = "UPDATE l SET b = ? WHERE id = ?";
    for (const Case &sCase : kCases) {
        SCOPED_TRACE(sCase.mName);
        // Puts rows 1 and 3 back to known values for each case, because an earlier one may have
        // changed them. Row 2 is not aimed at by any case and stays NULL, shown as "2|".
        execDirect("UPDATE l SET b = X'0100' WHERE id = 1");
        execDirect("UPDATE l SET b = X'0300' WHERE id = 3");
        commit();
        ulnStmt *sStmt = newStatement();
        int32_t  sIds[kRows];
        char     sBlobs[kRows][2];
        int32_t  sLengths[kRows];
        for (uint32_t r = 0; r < kRows; r++) {
            sIds[r] = sCase.mIds[r];
            // Each array row carries its own number twice, so the stored bytes tell which one
            // wrote them: when rows 2 and 4 match ids 1 and 3, the table shows 0202 and 0404. A
            // value that slipped to a neighbouring row would show 01 or 03.
            sBlobs[r][0] = sBlobs[r][1] = (char)(r + 1);
            sLengths[r] = 2;
        }
        uint16_t sStatus[kRows] = {77, 77, 77, 77};
        uint32_t sProcessed = 77;
        ASSERT_EQ(ulnSetStmtAttr(sStmt, 22, reinterpret_cast<void *>((uintptr_t)kRows)), SQL_SUCCESS);
        ulnStmtSetAttrParamStatusPtr(sStmt, sStatus);
        ulnStmtSetAttrParamsProcessedPtr(sStmt, &sProcessed);
        // Bound before either branch runs, since SQLExecDirect prepares and executes in one call
        // and leaves no moment in between. The prepared branch relies on the bindings surviving
        // the prepare.
        ASSERT_EQ(ulnBindParameter(sStmt, 1, nullptr, 1, kCBinary, kSqlBlob, 0, 0, sBlobs, 2, sLengths),
                  SQL_SUCCESS);
        ASSERT_EQ(ulnBindParameter(sStmt, 2, nullptr, 1, kCSlong, kSqlInteger, 0, 0, sIds, 4, nullptr),
                  SQL_SUCCESS);
        if (sCase.mDirect) {
            EXPECT_EQ(ulnExecDirect(sStmt, const_cast<char *>(kSql), SQL_NTS), sCase.mReturn) << diag(sStmt);
        } else {
            ASSERT_EQ(prepare(sStmt, kSql), SQL_SUCCESS) << diag(sStmt);
            EXPECT_EQ(ulnExecute(sStmt), sCase.mReturn) << diag(sStmt);
        }
        EXPECT_EQ(sProcessed, kRows);
        EXPECT_EQ(std::vector<uint16_t>(sStatus, sStatus + kRows), std::vector<uint16_t>(kRows, SQL_PARAM_SUCCESS));
        commit();
        EXPECT_EQ(sqliteRows(mServer->databasePath(), "SELECT id, hex(b) FROM l ORDER BY id"), sCase.mStored);
        EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
    }
}

TEST_F(LobSql, ADataAtExecutionLobStopsThePhaseForData)
{
    autocommit(false);
    // The driver reads this indicator through its address during SQLExecute, so it has to stay
    // alive until then. sToken is bound in the place of a buffer, with length 0, and holds no LOB
    // data.
    int32_t sDataAtExec = SQL_DATA_AT_EXEC;
    int32_t sToken = 2;
    ASSERT_EQ(prepare(mStmt, "UPDATE l SET b = ? WHERE id = 3"), SQL_SUCCESS) << diag(mStmt);
    ASSERT_EQ(ulnBindParameter(mStmt, 1, nullptr, 1, kCBinary, kSqlBlob, 0, 0, &sToken, 0, &sDataAtExec),
              SQL_SUCCESS);
    EXPECT_EQ(ulnExecute(mStmt), SQL_NEED_DATA) << diag(mStmt);
    // The state of a put is kept in the parameter's APD record, the application's side, while the
    // LOB itself is found in the IPD record further down.
    ulnDescRec *sApd = ulnDescGetDescRec(ulnStmtGetApd(mStmt), 1);
    EXPECT_EQ(ulnPDContextGetState(&sApd->mPDContext), ULN_PD_ST_NEED_DATA);
    // The phase remembers where it stopped, at parameter 1 (counted from 1) and row 0 (counted
    // from 0).
    EXPECT_EQ(mStmt->mProcessingParamNumber, 1);
    EXPECT_EQ(mStmt->mProcessingLobRowNumber, 0u);
    ulnLob *sLob = ulnDescRecGetLobElement(ulnDescGetDescRec(ulnStmtGetIpd(mStmt), 1), 0);
    ASSERT_NE(sLob, nullptr);
    EXPECT_EQ(sLob->mState, ULN_LOB_STATE_OPENED) << "the phase opened the LOB the pieces go to";
    // Giving up must also take the parameter out of the waiting state, or the statement would
    // still count as being in the middle of a put.
    EXPECT_EQ(ulnCancel(mStmt), SQL_SUCCESS) << diag(mStmt);
    EXPECT_EQ(ulnPDContextGetState(&sApd->mPDContext), ULN_PD_ST_NONE);
}

// The phase's own refusals: a row the IPD's LOB array has no element for, and a parameter
// without an APD record (both left by the application changing the statement after it ran).
TEST_F(LobSql, ThePhaseRefusesAMissingLobElementAndAnUnboundParameter)
{
    autocommit(false);
    const std::string sBlob = "abc";
    int32_t           sLen = 3;
    ASSERT_EQ(prepare(mStmt, "UPDATE l SET b = ? WHERE id = 3"), SQL_SUCCESS) << diag(mStmt);
    ASSERT_EQ(ulnBindParameter(mStmt, 1, nullptr, 1, kCBinary, kSqlBlob, 0, 0, const_cast<char *>(sBlob.data()), 3,
                               &sLen),
              SQL_SUCCESS);
    ASSERT_EQ(ulnExecute(mStmt), SQL_SUCCESS) << diag(mStmt);
    // Runs the LOB phase alone in a function context of its own, without executing the SQL again.
    // It therefore works on what the earlier execution and later attribute changes left in the
    // statement, and returns the code together with the diagnostic.
    auto sPhase = [&] {
        ulnFnContext sContext{};
        ulnInitFnContext(&sContext, ULN_FID_EXECUTE, mStmt, ULN_OBJ_TYPE_STMT);
        int32_t sRc = ulnExecLobPhase(&sContext, &mDbc->mPtContext);
        return std::make_pair(sRc, diag(mStmt));
    };
    // A row past the elements the execution arranged (one block of them) has none; the
    // rows before it got no locator and are passed over.
    ASSERT_TRUE(ulnSucceeded(
        ulnSetStmtAttr(mStmt, 22, reinterpret_cast<void *>((uintptr_t)ULN_LOB_ARRAY_ELEMENTS_PER_BLOCK + 1))));
    EXPECT_EQ(sPhase(), std::make_pair(-1, std::string("HY013 Memory management error ulnExecSendLobParamData")));
    // Goes back to a single row and to the first position, parameter 1 and row 0, so that the
    // second run reaches the parameter that is about to lose its binding.
    ASSERT_TRUE(ulnSucceeded(ulnSetStmtAttr(mStmt, 22, reinterpret_cast<void *>((uintptr_t)1))));
    mStmt->mProcessingParamNumber = 1;
    mStmt->mProcessingLobRowNumber = 0;
    // Drops the application's bindings but leaves the statement prepared, so the phase still knows
    // of a LOB parameter and finds no APD record for it.
    ASSERT_EQ(ulnFreeStmt(mStmt, SQL_RESET_PARAMS), SQL_SUCCESS);
    EXPECT_EQ(sPhase(), std::make_pair(-1, std::string("07002 Some parameters were not bound.")));
    commit();
    // "616263" is "abc" in hex: neither refused run touched the stored value.
    EXPECT_EQ(stored("SELECT hex(b) FROM l WHERE id = 3"), "616263") << "the first execution's value";
}

/* ---- the locator functions ---- */

constexpr int16_t kBlobLocator = 31, kClobLocator = 41;

// The locator functions are called on a second statement while mStmt keeps the row open that the
// locators came from. requestsSince() then shows which requests such a call caused.
class LobLocator : public LobSql {
protected:
    // The locators of row aId's BLOB and CLOB, from SQLGetData on a statement left open.
    void locators(int aId, uint64_t *aBlob, uint64_t *aClob)
    {
        selectRow(aId);
        int32_t sInd = 0;
        // The locator C types hand over the 8-byte locator instead of the data, so no content of
        // the LOB is read here.
        ASSERT_EQ(ulnGetData(mStmt, 1, kBlobLocator, aBlob, 8, &sInd), SQL_SUCCESS) << diag(mStmt);
        ASSERT_EQ(ulnGetData(mStmt, 2, kClobLocator, aClob, 8, &sInd), SQL_SUCCESS) << diag(mStmt);
    }
    // aFirst is the size of the log taken before the calls under test. Log entries are joined with
    // " / " while the requests inside one entry are separated by a space, so "LobFree LobGet"
    // means that both went out together.
    std::string requestsSince(size_t aFirst) const
    {
        std::vector<std::string> sLog = mServer->messageLog();
        std::string              sText;
        for (size_t i = aFirst; i < sLog.size(); i++) {
            sText += (sText.empty() ? "" : " / ") + sLog[i];
        }
        return sText;
    }
};

TEST_F(LobLocator, ChecksRunInOrderAndRefuseBeforeAnythingIsSent)
{
    uint64_t sBlob = 0, sClob = 0;
    locators(1, &sBlob, &sClob);
    ulnStmt *sStmt = newStatement();
    char     sBuffer[16];
    uint32_t sLength = 0;
    struct Case {
        const char            *mName;
        std::function<int16_t()> mCall;
        const char            *mDiag;
    };
    // Sizes of 0 do not excuse a null pointer. The code 99 appears in two roles: as a locator type
    // it is unknown (HY003), as a C type it is SQL_C_DEFAULT and cannot be converted (07006).
    const Case kCases[] = {
        {"GetLob null buffer, size 0", [&] { return ulnGetLob(sStmt, kBlobLocator, sBlob, 0, 0, kCBinary, nullptr, 0, nullptr); },
         "HY009 Invalid use of null pointer."},
        {"GetLob locator type 99", [&] { return ulnGetLob(sStmt, 99, sBlob, 0, 1, kCBinary, sBuffer, 16, nullptr); },
         "HY003 Invalid application buffer type : 99."},
        {"GetLob SQL_C_DEFAULT on a CLOB", [&] { return ulnGetLob(sStmt, kClobLocator, sClob, 0, 1, 99, sBuffer, 16, nullptr); },
         "07006 Restricted data type attribute violation. SQL_C_TYPE 99 and SQL_TYPE 40 cannot be interconverted."},
        {"PutLob null data, length 0", [&] { return ulnPutLob(sStmt, kBlobLocator, sBlob, 0, 0, kCBinary, nullptr, 0); },
         "HY009 Invalid use of null pointer."},
        {"PutLob SQL_C_SLONG on a BLOB", [&] { return ulnPutLob(sStmt, kBlobLocator, sBlob, 0, 0, kCSlong, sBuffer, 4); },
         "07006 Restricted data type attribute violation. SQL_C_TYPE -16 and SQL_TYPE 30 cannot be interconverted."},
        {"GetLobLength type 99", [&] { return ulnGetLobLength(sStmt, sBlob, 99, &sLength); },
         "HY003 Invalid application buffer type : 99."},
        {"GetLobLength null length", [&] { return ulnGetLobLength(sStmt, sBlob, kBlobLocator, nullptr); },
         "HY009 Invalid use of null pointer."},
        {"TrimLob type 99", [&] { return ulnTrimLob(sStmt, 99, sBlob, 0); },
         "HY003 Invalid application buffer type : 99."},
    };
    for (const Case &sCase : kCases) {
        SCOPED_TRACE(sCase.mName);
        // The log must not grow during the call: the refusal has to come from the driver's own
        // checks, without asking the server.
        size_t sBefore = mServer->messageLog().size();
        EXPECT_EQ(sCase.mCall(), SQL_ERROR);
        EXPECT_EQ(diag(sStmt), sCase.mDiag);
        // One fault gives one record. Since sStmt is shared by the cases, this also shows that a
        // call clears the records of the one before it.
        EXPECT_EQ(diagCount(sStmt), 1);
        EXPECT_EQ(requestsSince(sBefore), "");
    }
}

TEST_F(LobLocator, EveryLobFunctionIsRefusedOverIpcda)
{
    uint64_t sBlob = 0, sClob = 0;
    locators(1, &sBlob, &sClob);
    ulnStmt       *sStmt = newStatement();
    // Kept to be put back after the loop, because the connection is really of another kind and is
    // still used afterwards. The checks in between are EXPECTs, which do not leave the test, so a
    // failed one cannot skip the restoring line.
    const uint32_t sLinkImpl = mDbc->mCmiLinkImpl;
    mDbc->mCmiLinkImpl = CMN_LINK_IMPL_IPCDA;  // what the checks look at; nothing is sent
    char     sBuffer[4];
    uint32_t sLength = 0;
    uint32_t sOptions[1] = {4};
    int32_t  sInd[1] = {0};
    const std::pair<const char *, std::function<int16_t()>> kCalls[] = {
        {"SQLGetLob", [&] { return ulnGetLob(sStmt, kBlobLocator, sBlob, 0, 1, kCBinary, sBuffer, 4, &sLength); }},
        {"SQLPutLob", [&] { return ulnPutLob(sStmt, kBlobLocator, sBlob, 0, 0, kCBinary, sBuffer, 1); }},
        {"SQLGetLobLength", [&] { return ulnGetLobLength(sStmt, 0x77, kBlobLocator, &sLength); }},
        {"SQLTrimLob", [&] { return ulnTrimLob(sStmt, kBlobLocator, sBlob, 0); }},
        {"SQLFreeLob", [&] { return ulnFreeLob(sStmt, sBlob); }},
        {"SQLBindFileToParam",
         [&] { return ulnBindFileToParam(sStmt, 1, kSqlBlob, sBuffer, nullptr, sOptions, 4, sInd); }},
        {"SQLBindFileToCol", [&] { return ulnBindFileToCol(sStmt, 1, sBuffer, nullptr, sOptions, 4, sInd); }},
    };
    for (const auto &[sName, sCall] : kCalls) {
        SCOPED_TRACE(sName);
        // Some arguments would not be valid for real work, such as the locator 0x77; the link
        // check has to come first for the same diagnostic to appear in each case.
        EXPECT_EQ(sCall(), SQL_ERROR);
        EXPECT_EQ(diag(sStmt), "HYC00 Unsupported function for IPCDA.");
        int32_t sNative = 0;
        EXPECT_TRUE(
            ulnSucceeded(ulnGetDiagRec(SQL_HANDLE_STMT, sStmt, 1, nullptr, &sNative, nullptr, 0, nullptr, VQP_FALSE)));
        EXPECT_EQ(sNative, ULN_NATIVE_OF(ULN_EI_HYC00_IPCDA));
    }
    mDbc->mCmiLinkImpl = sLinkImpl;
}

TEST_F(LobLocator, GetLobReadsAnyRangeAndCountsWhatItRead)
{
    uint64_t sBlob = 0, sClob = 0;
    locators(1, &sBlob, &sClob);
    ulnStmt *sStmt = newStatement();
    // Larger than the 65000 bytes asked for, so the count below comes from the requested range and
    // not from the buffer.
    std::vector<char> sBuffer(70000);
    uint32_t          sRead = 99;
    ASSERT_EQ(ulnGetLob(sStmt, kBlobLocator, sBlob, 12345, 65000, kCBinary, sBuffer.data(), 70000, &sRead),
              SQL_SUCCESS)
        << diag(sStmt);
    EXPECT_EQ(sRead, 65000u);
    EXPECT_EQ(std::string(sBuffer.data(), 65000) == blob100k().substr(12345, 65000), true);

    size_t sBefore = mServer->messageLog().size();
    // sRead still holds 65000 from the read above, so the 0 checked next must have been written by
    // this call.
    EXPECT_EQ(ulnGetLob(sStmt, kBlobLocator, sBlob, 0, 0, kCBinary, sBuffer.data(), 70000, &sRead), SQL_SUCCESS);
    EXPECT_EQ(sRead, 0u);
    EXPECT_EQ(requestsSince(sBefore), "") << "a size of 0 asks nothing";

    // A CLOB into a 10-byte SQL_C_CHAR buffer: filled, no warning, nothing terminated.
    sBuffer.assign(16, '#');
    // The buffer of 10 limits the read, not the 100 asked for. Ten bytes are exactly one cycle of
    // the text, so no character is cut, and the eleventh byte must still be "#" because no
    // terminator is added.
    ASSERT_EQ(ulnGetLob(sStmt, kClobLocator, sClob, 0, 100, kCChar, sBuffer.data(), 10, &sRead), SQL_SUCCESS)
        << diag(sStmt);
    EXPECT_EQ(sRead, 10u);
    EXPECT_EQ(std::string(sBuffer.data(), 11), clob20k().substr(0, 10) + "#");
    // Past the end: the server's refusal.
    EXPECT_EQ(ulnGetLob(sStmt, kBlobLocator, sBlob, 99999, 2, kCBinary, sBuffer.data(), 16, &sRead), SQL_ERROR);
}

TEST_F(LobLocator, PutTrimAndLengthWorkOnTheValueTheLocatorHolds)
{
    autocommit(false);
    uint64_t sBlob = 0, sClob = 0;
    locators(3, &sBlob, &sClob);
    ulnStmt *sStmt = newStatement();
    uint32_t sLength = 0;
    ASSERT_EQ(ulnGetLobLength(sStmt, sBlob, kBlobLocator, &sLength), SQL_SUCCESS) << diag(sStmt);
    EXPECT_EQ(sLength, 2u);
    char sData[] = "patch";
    // The value is 00 FF. Five bytes written at offset 1 replace the FF and extend the value to 1
    // + 5 = 6 bytes, which the next read expects.
    ASSERT_EQ(ulnPutLob(sStmt, kBlobLocator, sBlob, 1, 1, kCBinary, sData, 5), SQL_SUCCESS) << diag(sStmt);
    char     sBuffer[16];
    uint32_t sRead = 0;
    ASSERT_EQ(ulnGetLob(sStmt, kBlobLocator, sBlob, 0, 6, kCBinary, sBuffer, 16, &sRead), SQL_SUCCESS) << diag(sStmt);
    EXPECT_EQ(std::string(sBuffer, sRead), std::string("\x00patch", 6)) << "bytes [0, 1) and the data";
    // Cuts the value at offset 3: of 00 "patch" the bytes 00 "pa" remain.
    ASSERT_EQ(ulnTrimLob(sStmt, kBlobLocator, sBlob, 3), SQL_SUCCESS) << diag(sStmt);
    size_t sBefore = mServer->messageLog().size();
    ASSERT_EQ(ulnGetLobLength(sStmt, sBlob, kBlobLocator, &sLength), SQL_SUCCESS) << diag(sStmt);
    EXPECT_EQ(sLength, 3u);
    EXPECT_EQ(requestsSince(sBefore), "LobGetSize") << "not a value the driver holds";
}

TEST_F(LobLocator, FreeLobWaitsForTheNextRequestAndTheLocatorIsGone)
{
    uint64_t sBlob = 0, sClob = 0;
    locators(1, &sBlob, &sClob);
    ulnStmt *sStmt = newStatement();
    size_t   sBefore = mServer->messageLog().size();
    // The call succeeds without sending anything; the request stays in the write block until
    // something else is sent.
    ASSERT_EQ(ulnFreeLob(sStmt, sBlob), SQL_SUCCESS) << diag(sStmt);
    EXPECT_EQ(mServer->opCount(56), 0u) << "no round trip";
    char     sBuffer[4];
    uint32_t sRead = 0;
    // This read carries the waiting LobFree in front of it, so by the time the server handles the
    // LobGet the locator is gone and the read fails.
    EXPECT_EQ(ulnGetLob(sStmt, kBlobLocator, sBlob, 0, 1, kCBinary, sBuffer, 4, &sRead), SQL_ERROR);
    EXPECT_NE(diag(sStmt).find("is not open"), std::string::npos) << diag(sStmt);
    EXPECT_EQ(requestsSince(sBefore), "LobFree LobGet");
}

// SQLPutLob from a client whose set is not the database's (KSC5601 into UTF-8).
class LobLocatorKsc : public LobLocator {
protected:
    // In KSC5601 a Hangul character is a lead byte and a trail byte, so a piece can end between
    // the two, and the driver has to convert to UTF-8 around that cut.
    std::string connectKeywords() const override { return "NLS_USE=KO16KSC5601;"; }

    // A new row of l with an empty CLOB, and that CLOB's locator.
    uint64_t emptyClob(int aId)
    {
        std::string sInsert = "INSERT INTO l VALUES (" + std::to_string(aId) + ", NULL, '')";
        execDirect(sInsert.c_str());
        // Selects c alone, which makes the CLOB column 1 in the call below. The cursor stays open
        // on mStmt, so the caller has to close it before using this helper again.
        selectRow(aId, "c");
        uint64_t sLocator = 0;
        int32_t  sInd = 0;
        EXPECT_EQ(ulnGetData(mStmt, 1, kClobLocator, &sLocator, 8, &sInd), SQL_SUCCESS) << diag(mStmt);
        return sLocator;
    }
};

// Text put by SQLPutLob whose end cuts a character: no later call need come, so the cut
// start is stored as the end of a value put by SQLPutData is, converted as it is ("?"),
// and the call's success loses no byte; a next call that continues where the LOB ends
// sends the character again whole, over what it became. Each call writes at the length
// SQLGetLobLength tells.
TEST_F(LobLocatorKsc, PutLobKeepsTheEndOfATextCutInsideACharacter)
{
    autocommit(false);
    struct Piece {
        int16_t     mType;
        std::string mBytes;
    };
    struct Case {
        const char        *mName;
        std::vector<Piece> mPieces;
        const char        *mStored;  // hex of the CLOB's bytes
    };
    // Take "its trail byte in the next call": B0 is stored as "?" (3F) at offset 2, so the length
    // is 3 and the second call writes at 3. The A1 completes the character, which goes out as EA
    // B0 80 at offset 2, over the "?", and "cd" follows. The literals are split after \xA1 and
    // \xDE because a hex escape would otherwise swallow the letters behind it.
    const Case kCases[] = {
        {"a lead byte at the end", {{kCChar, "ab\xB0"}}, "61623F"},
        {"its trail byte in the next call", {{kCChar, "ab\xB0"}, {kCChar, "\xA1" "cd"}}, "6162EAB0806364"},
        {"a lead byte alone, then its trail byte", {{kCChar, "\xB0"}, {kCChar, "\xA1"}}, "EAB080"},
        {"wide text behind a cut client character", {{kCChar, "ab\xB0"}, {kCWChar, std::string("c\0", 2)}},
         "61623F63"},
        // The database set gets each unit of a surrogate pair on its own (ED A0 BD, ED B8 80).
        {"a high surrogate at the end", {{kCWChar, std::string("a\0\x3D\xD8", 4)}}, "61EDA0BD"},
        {"its low surrogate in the next call",
         {{kCWChar, std::string("a\0\x3D\xD8", 4)}, {kCWChar, std::string("\x00\xDE" "b\0", 4)}},
         "61EDA0BDEDB88062"},
    };
    int sId = 20;
    for (const Case &sCase : kCases) {
        SCOPED_TRACE(sCase.mName);
        // Each case gets a row and an empty CLOB of its own, with ids from 21 on, so nothing an
        // earlier case wrote can show up in this one.
        uint64_t sLocator = emptyClob(++sId);
        ulnStmt *sPut = newStatement();
        for (const Piece &sPiece : sCase.mPieces) {
            uint32_t sAt = 0;
            ASSERT_EQ(ulnGetLobLength(sPut, sLocator, kClobLocator, &sAt), SQL_SUCCESS) << diag(sPut);
            // A copy, because ulnPutLob takes a pointer to non-const data.
            std::string sBytes = sPiece.mBytes;
            ASSERT_EQ(ulnPutLob(sPut, kClobLocator, sLocator, sAt, 0, sPiece.mType, sBytes.data(),
                                (uint32_t)sBytes.size()),
                      SQL_SUCCESS)
                << diag(sPut);
        }
        // The value under the locator goes into the row, where SQLite reads it.
        std::string sUpdate = "UPDATE l SET c = ? WHERE id = " + std::to_string(sId);
        ASSERT_EQ(prepare(sPut, sUpdate.c_str()), SQL_SUCCESS) << diag(sPut);
        // Bound with the locator type, the parameter hands over the LOB the locator stands for,
        // not text, so the pieces written above reach the row without being converted again.
        ASSERT_EQ(ulnBindParameter(sPut, 1, nullptr, 1, kClobLocator, kSqlClob, 0, 0, &sLocator, 8, nullptr),
                  SQL_SUCCESS);
        ASSERT_EQ(ulnExecute(sPut), SQL_SUCCESS) << diag(sPut);
        // Closes the cursor emptyClob() left open, since the next case executes on mStmt again.
        ASSERT_EQ(ulnFreeStmt(mStmt, SQL_CLOSE), SQL_SUCCESS);
        commit();
        EXPECT_EQ(stored("SELECT hex(c) FROM l WHERE id = " + std::to_string(sId)), sCase.mStored);
    }
}

// The start of a character cut at the end of the last piece belongs to the value being
// put: a cancel, a failed call that ends the execution, or a new prepare of the statement
// leaves nothing of it to go in front of a later piece.
TEST_F(LobLocatorKsc, ACutCharacterIsForgottenWhenItsValueIsGivenUp)
{
    autocommit(false);
    char sCut[] = "ab\xB0";
    // Brings a statement to the point where a put is under way with a cut character waiting: "a"
    // and "b" are complete, B0 is a lead byte without its trail byte. An ASSERT that fails in here
    // leaves the lambda only.
    auto sPutAtExecution = [&](ulnStmt *aStmt) {
        // Static because the statement keeps these addresses after the lambda has returned, and
        // the put is still open then.
        static int32_t sDataAtExec = SQL_DATA_AT_EXEC;
        static int32_t sToken = 0;
        ASSERT_EQ(prepare(aStmt, "UPDATE l SET c = ? WHERE id = 3"), SQL_SUCCESS) << diag(aStmt);
        ASSERT_EQ(ulnBindParameter(aStmt, 1, nullptr, 1, kCChar, kSqlClob, 0, 0, &sToken, 0, &sDataAtExec),
                  SQL_SUCCESS);
        void *sAsked = nullptr;
        ASSERT_EQ(ulnExecute(aStmt), SQL_NEED_DATA) << diag(aStmt);
        ASSERT_EQ(ulnParamData(aStmt, &sAsked), SQL_NEED_DATA) << diag(aStmt);
        ASSERT_EQ(ulnPutData(aStmt, sCut, 3), SQL_SUCCESS) << diag(aStmt);
        ASSERT_EQ(aStmt->mPutLobCarry.mCount, 1u) << "the lead byte waits for the next piece";
    };
    {
        SCOPED_TRACE("cancelled");
        ulnStmt *sStmt = newStatement();
        sPutAtExecution(sStmt);
        ASSERT_EQ(ulnCancel(sStmt), SQL_SUCCESS) << diag(sStmt);
        EXPECT_EQ(sStmt->mPutLobCarry.mCount, 0u);
    }
    {
        SCOPED_TRACE("failed");
        ulnStmt *sStmt = newStatement();
        sPutAtExecution(sStmt);
        // -7 is not a length SQLPutData accepts. The error ends the execution, and the waiting
        // byte has to go with it.
        ASSERT_EQ(ulnPutData(sStmt, sCut, -7), SQL_ERROR);
        EXPECT_EQ(sStmt->mPutLobCarry.mCount, 0u);
    }
    {
        SCOPED_TRACE("prepared again");
        uint64_t sLocator = emptyClob(40);
        ulnStmt *sStmt = newStatement();
        // SQLPutLob keeps the cut byte too, although it has already stored a "?" for it, since a
        // later call may bring the rest.
        ASSERT_EQ(ulnPutLob(sStmt, kClobLocator, sLocator, 0, 0, kCChar, sCut, 3), SQL_SUCCESS) << diag(sStmt);
        ASSERT_EQ(sStmt->mPutLobCarry.mCount, 1u);
        // The statement now serves another query; a byte left over here could end up in front of
        // text that has nothing to do with it.
        ASSERT_EQ(prepare(sStmt, "SELECT c FROM l"), SQL_SUCCESS) << diag(sStmt);
        EXPECT_EQ(sStmt->mPutLobCarry.mCount, 0u);
    }
    // The last argument 1 is SQL_ROLLBACK: it drops row 40 and whatever the abandoned updates left
    // in the transaction.
    ASSERT_EQ(ulnEndTran(SQL_HANDLE_DBC, mDbc, 1), SQL_SUCCESS) << diag(mDbc);
}

/* ---- the server's LOB faults ---- */

// A server that breaks the first LobGet's replies as aFault says.
template <SqlFault aFault>
class LobSqlFault : public LobSql {
protected:
    // The rule strikes the first LobGet, so connecting, executing and fetching work normally and
    // the fault meets the driver during SQLGetData. The aliases below give each variant a plain
    // name, which TEST_F needs to form its class names.
    std::vector<SqlFaultRule> faults() const override
    {
        return {{.mOp = kOpLobGet, .mOccurrence = 1, .mFault = aFault}};
    }
};
using LobSqlOtherLocator = LobSqlFault<SqlFault::LobOtherLocator>;
using LobSqlOverrun = LobSqlFault<SqlFault::LobPieceOverrun>;
using LobSqlUnsolicitedSize = LobSqlFault<SqlFault::LobUnsolicitedSize>;

TEST_F(LobSqlOtherLocator, APieceNamingAnotherLocatorFailsTheRead)
{
    selectRow(1);
    // The bytes readAll() returns do not matter here; the code of its last call tells whether the
    // driver noticed the fault.
    int16_t sLast = 0;
    (void)readAll(1, kCBinary, 100, &sLast);
    EXPECT_EQ(sLast, SQL_ERROR);
    // The piece answers no request: a protocol error, and the link is given up.
    EXPECT_EQ(diag(mStmt).substr(0, 5), "08S01") << diag(mStmt);
    (void)ulnDisconnect(mDbc);
}

TEST_F(LobSqlOverrun, APieceClaimingMoreThanItsBlockIsAProtocolError)
{
    selectRow(1);
    int16_t sLast = 0;
    (void)readAll(1, kCBinary, 100, &sLast);
    // The driver has to refuse the piece by its claimed length instead of copying that many bytes
    // out of a shorter block.
    EXPECT_EQ(sLast, SQL_ERROR);
    (void)ulnDisconnect(mDbc);  // the link is gone
}

TEST_F(LobSqlUnsolicitedSize, ALengthNobodyAskedForWritesNothing)
{
    selectRow(1);
    const int32_t kSize = 100;
    // The call is told of 100 bytes, so the 8 behind them act as a guard: a write past the end of
    // the buffer changes the 0x5A pattern.
    char          sBuffer[kSize + 8];
    memset(sBuffer, 0x5A, sizeof(sBuffer));
    int32_t sInd = 0;
    (void)ulnGetData(mStmt, 1, kCBinary, sBuffer, kSize, &sInd);
    for (int i = kSize; i < kSize + 8; i++) {
        EXPECT_EQ(sBuffer[i], 0x5A) << "byte " << i;
    }
    EXPECT_NE(sInd, 0x41414141);
    // A reply nobody asked for is a protocol error: the link is given up.
    EXPECT_EQ(diag(mStmt).substr(0, 5), "08S01") << diag(mStmt);
    (void)ulnDisconnect(mDbc);
}

/* ---- a result of many rows ---- */

class LobSqlManyRows : public LobSql {
protected:
    // Lies between the two BLOB sizes below: odd rows have 40 bytes and come inline, even rows
    // have 300 and are fetched through a locator. The short texts, at most "row 400", come inline
    // as well.
    uint32_t    inlineThreshold() const override { return 64; }
    std::string initSql() const override
    {
        std::string sSql = "CREATE TABLE l (id INTEGER PRIMARY KEY, b BLOB, c CLOB);";
        for (int i = 1; i <= 400; i++) {
            // Length and content both depend on the row number, so a LOB taken from another row of
            // the cache is noticed.
            sSql += "INSERT INTO l VALUES (" + std::to_string(i) + ", X'" + sqlHex(binaryValue(i % 2 ? 40 : 300, i)) +
                    "', 'row " + std::to_string(i) + "');";
        }
        return sSql;
    }
};

TEST_F(LobSqlManyRows, ScrollingOverManyRowCacheBlocksKeepsEachRowsLob)
{
    // Attribute 6 is SQL_ATTR_CURSOR_TYPE. A static cursor is needed because the default one moves
    // forward only, while the test also jumps back.
    ASSERT_TRUE(ulnSucceeded(ulnSetStmtAttr(mStmt, 6, reinterpret_cast<void *>((uintptr_t)3)))) << diag(mStmt);  // static
    execDirect("SELECT id, b, c FROM l ORDER BY id");
    // Goes from the first rows to the last and back again, taking inline and remote values in
    // turn, so rows are read again after the cache has moved elsewhere.
    for (int sRow : {1, 2, 399, 400, 7, 250, 3}) {
        SCOPED_TRACE("row " + std::to_string(sRow));
        ASSERT_EQ(ulnFetchScroll(mStmt, 5, sRow), SQL_SUCCESS) << diag(mStmt);  // SQL_FETCH_ABSOLUTE
        // With 128-byte buffers a 300-byte value takes three calls (128 + 128 + 44) and a 40-byte
        // value one.
        EXPECT_EQ(readAll(2, kCBinary, 128) == binaryValue(sRow % 2 ? 40 : 300, (uint32_t)sRow), true);
        // Five bytes leave room for four, so "row 399" comes as "row " and "399", in two calls.
        EXPECT_EQ(readAll(3, kCChar, 5), "row " + std::to_string(sRow));
    }
}

}  // namespace
