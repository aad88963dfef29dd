// Values in the data-type modules' in-memory form: every row of the copy table from wire
// values, the slot checks that keep a value out of the next column, row-buffer mode over a
// live server, and shard-core parameters read back with ordinary types.
#include "ul/ulsd/ulsd_test_nodes.h"

#include <cstring>
#include <string>
#include <vector>

#include "ul/uln/ulnColumn.h"
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnErrorList.h"
#include "ul/uln/ulnObject.h"
#include "ul/uln/uln_test_handles.h"
#include "ul/uln/ulnStmt.h"
#include "ul/uln/ulnTypes.h"
#include "support/zephsrv/zephsrv_sql_codec.h"
#include "support/zephsrv/zephsrv_sqlite_rows.h"

using namespace zeph::test;

namespace {

// Gives the low aWidth bytes of aValue with the most significant first, the order of the wire
// values in these tests: be(2, 4) is 00 00 00 02. The shift runs on a uint64_t, so aWidth may be
// at most 8.
std::string be(uint64_t aValue, int aWidth)
{
    std::string sBytes;
    for (int i = aWidth - 1; i >= 0; i--) {
        sBytes.push_back((char)(uint8_t)(aValue >> (8 * i)));
    }
    return sBytes;
}

// Gives the bytes of aValue as this machine holds them in memory. Expected in-memory forms built
// with it stay right on a machine of either byte order, which literal bytes would not.
template <typename T>
std::string host(T aValue)
{
    return std::string(reinterpret_cast<const char *>(&aValue), sizeof(T));
}

// One copy from a wire value into a slot of mSlot bytes. The fields after mResult count only when
// mResult is 0. An mDataLength of -1 marks a null or empty value, and mConsumed is the number of
// wire bytes taken, length prefix included. mPrecision is nonzero just for the bit and nibble rows
// that hold data.
struct CopyCase {
    const char *mName;
    uint32_t    mMTYPE;
    std::string mWire;
    uint32_t    mSlot;
    int32_t     mResult;
    std::string mMemory;     // what lands in the slot (its first bytes)
    int32_t     mDataLength;
    uint32_t    mConsumed;
    uint32_t    mPrecision = 0;
};

TEST(ShardValueCopy, EveryServerTypeLandsInItsInMemoryForm)
{
    // Some rows need their numbers. BIT carries a count of 9 bits, so 2 data bytes follow and 4 +
    // 2 = 6 are consumed. BINARY has two 4-byte words before its data, and both hold the length in
    // memory although the second was 0 on the wire. "CHAR padded" has 6 - 2 = 4 bytes for text, so
    // "ab" gains two spaces while its data length stays 2. "VARCHAR too long" needs 2 + 5 = 7
    // bytes of a 6-byte slot. "a value cut short" announces 9 bytes and brings 3. NUMERIC reports
    // 22 whatever it consumed.
    const CopyCase sCases[] = {
        {"NULL", ULN_MTYPE_NULL, "\x7F", 1, 0, "\x7F", -1, 1},
        {"NULL in a slot of 0", ULN_MTYPE_NULL, "\x7F", 0, -1, "", 0, 0},
        {"NUMERIC", ULN_MTYPE_NUMERIC, std::string("\x03\xC1\x0C\x22", 4), 4, 0, std::string("\x03\xC1\x0C\x22", 4),
         22, 4},
        {"NUMERIC of length 0", ULN_MTYPE_NUMERIC, std::string(1, '\0'), 22, 0, std::string(1, '\0'), -1, 1},
        {"NUMERIC beyond its slot", ULN_MTYPE_NUMERIC, std::string("\x03\xC1\x0C\x22", 4), 3, -1, "", 0, 0},
        {"BIT", ULN_MTYPE_BIT, be(9, 4) + "\xFF\x80", 8, 0, host<uint32_t>(9) + "\xFF\x80", 2, 6, 9},
        {"VARBIT empty", ULN_MTYPE_VARBIT, be(0, 4), 4, 0, host<uint32_t>(0), -1, 4, 0},
        {"SMALLINT", ULN_MTYPE_SMALLINT, be(0x8000, 2), 2, 0, host<int16_t>(-32768), 2, 2},
        {"INTEGER", ULN_MTYPE_INTEGER, be(7, 4), 4, 0, host<int32_t>(7), 4, 4},
        {"INTEGER null", ULN_MTYPE_INTEGER, be(0x80000000u, 4), 4, 0, host<uint32_t>(0x80000000u), -1, 4},
        {"INTEGER in a 2-byte slot", ULN_MTYPE_INTEGER, be(7, 4), 2, -1, "", 0, 0},
        {"BIGINT", ULN_MTYPE_BIGINT, be(0x8000000000000000ull, 8), 8, 0, host<uint64_t>(0x8000000000000000ull), 8, 8},
        {"REAL", ULN_MTYPE_REAL, be(0x3FC00000u, 4), 4, 0, host<float>(1.5f), 4, 4},
        {"DOUBLE", ULN_MTYPE_DOUBLE, be(0x3FF8000000000000ull, 8), 8, 0, host<double>(1.5), 8, 8},
        {"DOUBLE in a 4-byte slot", ULN_MTYPE_DOUBLE, be(0x3FF8000000000000ull, 8), 4, -1, "", 0, 0},
        {"BINARY", ULN_MTYPE_BINARY, be(2, 4) + be(0, 4) + "ab", 10, 0, host<uint32_t>(2) + host<uint32_t>(2) + "ab",
         2, 10},
        {"NIBBLE", ULN_MTYPE_NIBBLE, "\x03\x12\x30", 3, 0, "\x03\x12\x30", 2, 3, 3},
        {"NIBBLE null", ULN_MTYPE_NIBBLE, "\xFF", 1, 0, "\xFF", -1, 1},
        {"VARBYTE", ULN_MTYPE_VARBYTE, be(3, 2) + "xyz", 5, 0, host<uint16_t>(3) + "xyz", 3, 5},
        {"TIMESTAMP", ULN_MTYPE_TIMESTAMP, be(2024, 2) + be(0x1234, 2) + be(0x56789ABC, 4), 8, 0,
         host<int16_t>(2024) + host<uint16_t>(0x1234) + host<uint32_t>(0x56789ABC), 8, 8},
        {"INTERVAL", ULN_MTYPE_INTERVAL, be(5, 8) + be(6, 8), 16, 0, host<int64_t>(5) + host<int64_t>(6), 16, 16},
        {"CHAR padded", ULN_MTYPE_CHAR, be(2, 2) + "ab", 6, 0, host<uint16_t>(2) + "ab  ", 2, 4},
        {"VARCHAR too long", ULN_MTYPE_VARCHAR, be(5, 2) + "abcde", 6, -1, "", 0, 0},
        {"DATE", ULN_MTYPE_DATE, be(0, 8), 8, -1, "", 0, 0},
        {"BLOB", ULN_MTYPE_BLOB, be(0, 8), 8, -1, "", 0, 0},
        {"a value cut short", ULN_MTYPE_VARBYTE, be(9, 2) + "xyz", 16, -1, "", 0, 0},
    };
    for (const CopyCase &sCase : sCases) {
        SCOPED_TRACE(sCase.mName);
        // The row has 40 bytes, the call is told of 32 and the largest slot is 22, so sRow[mSlot]
        // is always a guard byte inside the vector.
        std::vector<uint8_t> sRow(40, 0xEE);
        ulnColumn            sColumn = {};
        sColumn.mMTYPE = (uint16_t)sCase.mMTYPE;
        // The table is const and the copy takes a pointer to non-const bytes, so each case works
        // on its own copy of the wire value.
        std::string sWire = sCase.mWire;
        int32_t     sRc = ulsdDataCopyFromMT(nullptr, reinterpret_cast<uint8_t *>(sWire.data()), (uint32_t)sWire.size(),
                                             sRow.data(), 32, &sColumn, sCase.mSlot);
        ASSERT_EQ(sRc, sCase.mResult);
        // A refused value must leave all 40 bytes as they were, not just those beyond the slot.
        // The case ends here because its remaining fields hold no expectation.
        if (sRc != 0) {
            EXPECT_EQ(std::vector<uint8_t>(sRow.begin(), sRow.end()), std::vector<uint8_t>(40, 0xEE)) << "wrote";
            continue;
        }
        // Compares as many bytes as mMemory has. For "NUMERIC of length 0" that is the first byte
        // of a 22-byte slot; the other 21 are left unchecked.
        EXPECT_EQ(std::string(sRow.begin(), sRow.begin() + (long)sCase.mMemory.size()), sCase.mMemory);
        EXPECT_EQ(sRow[sCase.mSlot], 0xEE) << "wrote past the slot";
        EXPECT_EQ(sColumn.mDataLength, sCase.mDataLength);
        // The consumed length counts the wire form, not the slot: "CHAR padded" fills 6 bytes of
        // memory but takes 2 + 2 = 4 from the wire.
        EXPECT_EQ(sColumn.mMtLength, sCase.mConsumed);
        EXPECT_EQ(sColumn.mPrecision, sCase.mPrecision);
    }
}

// Position 0, or one above the statement's columns, copies nothing.
TEST(ShardValueCopy, PositionsOutsideTheRowBufferFail)
{
    zeph::test::DriverHandles sHandles;
    // The row-buffer state is set by hand, without a server or an execute: one column, at offset 0
    // with a 4-byte slot, in a row of 8 bytes.
    ulnShardStmtContext *sCxt = &sHandles.mStmt->mShardStmtCxt;
    uint8_t              sRow[8];
    std::memset(sRow, 0xEE, sizeof(sRow));
    sCxt->mRowBuffer = sRow;
    sCxt->mRowLength = sizeof(sRow);
    sCxt->mColumnCount = 1;
    sCxt->mColumnOffsets[0] = 0;
    sCxt->mColumnSizes[0] = 4;
    std::string sWire = be(5, 4);
    ulnColumn   sColumn = {};
    sColumn.mMTYPE = ULN_MTYPE_INTEGER;
    // Positions count from 1, so with one column 1 is the only valid position, and 0 and 2 are its
    // two neighbours.
    for (uint32_t sPosition : {0u, 2u}) {
        EXPECT_EQ(ulsdCacheRowCopyToUserBufferShardCore(nullptr, sHandles.mStmt, reinterpret_cast<uint8_t *>(sWire.data()),
                                                        4, &sColumn, sPosition),
                  -1)
            << sPosition;
    }
    // An offset at the row's end has no room at all.
    sCxt->mColumnOffsets[0] = sizeof(sRow);
    EXPECT_EQ(ulsdCacheRowCopyToUserBufferShardCore(nullptr, sHandles.mStmt, reinterpret_cast<uint8_t *>(sWire.data()), 4,
                                                    &sColumn, 1),
              -1);
    // Checked before the copy that succeeds, so the guard bytes vouch for all three refused calls
    // together.
    EXPECT_EQ(std::vector<uint8_t>(sRow, sRow + 8), std::vector<uint8_t>(8, 0xEE));
    // The boundary that still fits: offset 4 plus a slot of 4 ends exactly at the row's 8 bytes.
    sCxt->mColumnOffsets[0] = 4;
    EXPECT_EQ(ulsdCacheRowCopyToUserBufferShardCore(nullptr, sHandles.mStmt, reinterpret_cast<uint8_t *>(sWire.data()), 4,
                                                    &sColumn, 1),
              0);
    EXPECT_EQ(std::string(sRow + 4, sRow + 8), host<int32_t>(5));
    // sRow is destroyed before sHandles, which was declared first. Clearing the pointer keeps the
    // statement from holding the address of a dead array while its handles are torn down.
    sCxt->mRowBuffer = nullptr;
}

TEST(ShardValueCopy, TheShardCoreTypesMapToTheDriversOwn)
{
    // Pins the mapping as callers get it, including pairs that look surprising, such as REAL to
    // ULN_CTYPE_BINARY. ULN_CTYPE_MAX is the answer for a type without a counterpart. This is a
    // different map from ulsdValueTypeMap_MTYPE_CTYPE, which the binding tests below check.
    const std::pair<ulnMTYPE, ulnCTYPE> sRows[] = {
        {ULN_MTYPE_REAL, ULN_CTYPE_BINARY},     {ULN_MTYPE_FLOAT, ULN_CTYPE_NUMERIC},
        {ULN_MTYPE_INTERVAL, ULN_CTYPE_CHAR},   {ULN_MTYPE_BLOB, ULN_CTYPE_MAX},
        {ULN_MTYPE_NVARCHAR, ULN_CTYPE_CHAR},   {28, ULN_CTYPE_MAX},
    };
    for (auto [sMTYPE, sCTYPE] : sRows) {
        EXPECT_EQ(ulsdTypeMap_MTYPE_CTYPE(sMTYPE), sCTYPE) << sMTYPE;
    }
    // This lookup starts from an ODBC SQL type, not from a server type as the map above does.
    EXPECT_EQ(ulsdTypeGetDefault_UserType(SQL_INTEGER), ULN_CTYPE_SLONG);
}

class ShardRowBufferTest : public ShardNodesTest {};

// A row of several types into a row buffer with offsets and slots, byte for byte.
TEST_F(ShardRowBufferTest, RowBufferModeDeliversTheInMemoryForms)
{
    run(0, "CREATE TABLE r (i INTEGER, n INTEGER, v VARCHAR(10), c CHAR(2), d DOUBLE, s SMALLINT, b BIGINT, "
           "t DATE)");
    run(0, "INSERT INTO r VALUES (42, NULL, 'hey', 'ab', 1.5, -3, 9000000000, "
           "TO_DATE('2024-03-05 14:05:09.000000', 'YYYY-MM-DD HH:MI:SS.SSSSSS'))");
    SQLHSTMT sStmt = mStmts[0];
    ASSERT_EQ(SQLPrepare(sStmt, text("SELECT i, n, v, c, d, s, b, t FROM r"), SQL_NTS), SQL_SUCCESS);
    std::vector<uint8_t> sRow(96, 0xEE);
    // Each slot has room for the whole in-memory form: VARCHAR(10) takes 2 length bytes + 10 = 12,
    // CHAR(2) takes 2 + 2 = 4. The SMALLINT at 32 uses 2 bytes and the next column starts at 40,
    // which leaves 34 to 39 as a gap that must stay untouched.
    uint32_t sOffsets[] = {0, 4, 8, 20, 24, 32, 40, 48};
    uint32_t sSizes[] = {4, 4, 12, 4, 8, 2, 8, 8};
    // The row length of 56 is the end of the last slot, 48 + 8. The vector is longer, so its last
    // 40 bytes show any write beyond the row.
    ASSERT_EQ(ulsdExecuteForMtDataRows(stmt(sStmt), sRow.data(), 56, sOffsets, sSizes, 8), SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, sStmt);
    ASSERT_EQ(SQLFetch(sStmt), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, sStmt);
    auto at = [&](uint32_t aOffset, size_t aLength) { return std::string(sRow.begin() + aOffset, sRow.begin() + aOffset + (long)aLength); };
    EXPECT_EQ(at(0, 4), host<int32_t>(42));
    // NULL has no separate indicator in the row buffer; for an INTEGER it is the bit pattern
    // 0x80000000 in the slot itself.
    EXPECT_EQ(at(4, 4), host<uint32_t>(0x80000000u));
    // The slot is filled to its end: 2 length bytes, 3 of text and 7 spaces make 12. The length
    // stays 3, so a reader must go by it and not by the slot's size.
    EXPECT_EQ(at(8, 12), host<uint16_t>(3) + "hey" + std::string(7, ' '));
    EXPECT_EQ(at(20, 4), host<uint16_t>(2) + "ab");
    EXPECT_EQ(at(24, 8), host<double>(1.5));
    EXPECT_EQ(at(32, 2), host<int16_t>(-3));
    EXPECT_EQ(at(34, 6), std::string(6, '\xEE'));
    EXPECT_EQ(at(40, 8), host<int64_t>(9000000000));
    // The DATE column arrives in the 8-byte TIMESTAMP form, whose first two bytes are the year in
    // host order. The other six are not compared.
    EXPECT_EQ(at(48, 2), host<int16_t>(2024));
    EXPECT_EQ(at(56, 40), std::string(40, '\xEE'));
    // The cursor of the first run has to be closed before the same prepared statement is executed
    // again with other slots.
    EXPECT_EQ(SQLFreeStmt(sStmt, SQL_CLOSE), SQL_SUCCESS);

    // A 2-byte slot for an INTEGER fails the fetch; the next slot keeps its guard bytes.
    std::fill(sRow.begin(), sRow.end(), 0xEE);
    // Just the first slot differs, 2 bytes in place of 4. The execute below still succeeds, as the
    // slot is measured against the value only when a row is fetched.
    uint32_t sSmall[] = {2, 4, 12, 4, 8, 2, 8, 8};
    ASSERT_EQ(ulsdExecuteForMtDataRows(stmt(sStmt), sRow.data(), 56, sOffsets, sSmall, 8), SQL_SUCCESS);
    EXPECT_EQ(SQLFetch(sStmt), SQL_ERROR);
    // The INTEGER is the first column, so the whole row stays untouched: none of the later
    // columns, whose slots are large enough, is written after the failure.
    EXPECT_EQ(std::vector<uint8_t>(sRow.begin(), sRow.end()), std::vector<uint8_t>(96, 0xEE));
    EXPECT_EQ(SQLFreeStmt(sStmt, SQL_CLOSE), SQL_SUCCESS);
}

// Parameters bound with a shard-core type go out from their in-memory form and read back
// with ordinary types; a LOB type has no such form.
TEST_F(ShardRowBufferTest, ShardCoreParametersReadBackAsOrdinaryValues)
{
    run(0, "CREATE TABLE p (i INTEGER, v VARCHAR(10), d DOUBLE, x BINARY(8))");
    SQLHSTMT    sStmt = mStmts[0];
    int32_t     sInteger = -77;
    // The text carries its own length in front, 2 bytes in host order. The BINARY value below has
    // two 4-byte words there, both holding the length 3.
    std::string sText = host<uint16_t>(5) + "hello";
    double      sDouble = 2.25;
    std::string sBinary = host<uint32_t>(3) + host<uint32_t>(3) + "bin";
    ASSERT_EQ(SQLPrepare(sStmt, text("INSERT INTO p VALUES (?, ?, ?, ?)"), SQL_NTS), SQL_SUCCESS);
    // The type 30000 + server type is given as both the C type and the SQL type. mLength covers
    // the whole in-memory form, prefix included: 2 + 5 = 7 for the text and 4 + 4 + 3 = 11 for the
    // binary value. No indicator is bound, so the value's length has to come from its prefix.
    const struct {
        SQLSMALLINT mType;
        void       *mValue;
        SQLLEN      mLength;
    } sParams[] = {
        {(SQLSMALLINT)(30000 + ULN_MTYPE_INTEGER), &sInteger, 4},
        {(SQLSMALLINT)(30000 + ULN_MTYPE_VARCHAR), sText.data(), (SQLLEN)sText.size()},
        {(SQLSMALLINT)(30000 + ULN_MTYPE_DOUBLE), &sDouble, 8},
        {(SQLSMALLINT)(30000 + ULN_MTYPE_BINARY), sBinary.data(), (SQLLEN)sBinary.size()},
    };
    for (SQLUSMALLINT i = 0; i < 4; i++) {
        ASSERT_EQ(SQLBindParameter(sStmt, i + 1, SQL_PARAM_INPUT, sParams[i].mType, sParams[i].mType, 10, 0,
                                   sParams[i].mValue, sParams[i].mLength, nullptr),
                  SQL_SUCCESS)
            << i << " " << diagOf(SQL_HANDLE_STMT, sStmt);
    }
    ASSERT_EQ(SQLExecute(sStmt), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, sStmt);
    // Drops the four bindings, which point at local variables, before the statement is used for a
    // query without parameters.
    ASSERT_EQ(SQLFreeStmt(sStmt, SQL_RESET_PARAMS), SQL_SUCCESS);
    // The row is read back on the connection that inserted it, so no commit is needed. The BINARY
    // value is checked by its length alone.
    ASSERT_EQ(SQLExecDirect(sStmt, text("SELECT i, v, d, LENGTH(x) FROM p"), SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(sStmt), SQL_SUCCESS);
    SQLINTEGER sI = 0, sLen = 0;
    char       sV[16] = "";
    double     sD = 0;
    SQLLEN     sInd = 0;
    EXPECT_EQ(SQLGetData(sStmt, 1, SQL_C_LONG, &sI, 0, &sInd), SQL_SUCCESS);
    EXPECT_EQ(SQLGetData(sStmt, 2, SQL_C_CHAR, sV, sizeof(sV), &sInd), SQL_SUCCESS);
    EXPECT_EQ(SQLGetData(sStmt, 3, SQL_C_DOUBLE, &sD, 0, &sInd), SQL_SUCCESS);
    EXPECT_EQ(SQLGetData(sStmt, 4, SQL_C_LONG, &sLen, 0, &sInd), SQL_SUCCESS);
    EXPECT_EQ(sI, -77);
    EXPECT_STREQ(sV, "hello");
    EXPECT_EQ(sD, 2.25);
    EXPECT_EQ(sLen, 3);
    EXPECT_EQ(SQLFreeStmt(sStmt, SQL_CLOSE), SQL_SUCCESS);

    // A BINARY of length 0 is its 4-byte length alone in the parameter data.
    ulnStmt *sCore = stmt(sStmt);
    // Starting from 0 makes mUsed the exact number of bytes the direct call below appends.
    sCore->mChunk.mUsed = 0;
    ulnDescRec sIpd = {};
    sIpd.mMeta.mMType = 30000 + ULN_MTYPE_BINARY;
    // In memory an empty BINARY is still 8 bytes, its two length words. The 4 expected below show
    // that one of them is not sent.
    std::string sEmpty = host<uint32_t>(0) + host<uint32_t>(0);
    ASSERT_EQ(ulsdParamMTDDataCopyToStmt(sCore, nullptr, &sIpd, reinterpret_cast<uint8_t *>(sEmpty.data())), 0);
    EXPECT_EQ(sCore->mChunk.mUsed, 4u);
    sIpd.mMeta.mMType = ULN_MTYPE_BLOB;
    EXPECT_EQ(ulsdParamMTDDataCopyToStmt(sCore, nullptr, &sIpd, reinterpret_cast<uint8_t *>(sEmpty.data())), -1);
    // Discards what the direct calls left in the chunk, so that the statement's next use starts
    // without stray parameter bytes.
    sCore->mChunk.mUsed = 0;

    ASSERT_EQ(SQLPrepare(sStmt, text("INSERT INTO p (v) VALUES (?)"), SQL_NTS), SQL_SUCCESS);
    char sLob[8] = "";
    SQLRETURN sBound = SQLBindParameter(sStmt, 1, SQL_PARAM_INPUT, (SQLSMALLINT)(30000 + ULN_MTYPE_BLOB),
                                        (SQLSMALLINT)(30000 + ULN_MTYPE_BLOB), 8, 0, sLob, 8, nullptr);
    // The refusal may come at the binding or at the execute. The execute is tried only when the
    // binding did not return SQL_ERROR.
    EXPECT_EQ(sBound == SQL_ERROR || SQLExecute(sStmt) == SQL_ERROR, true);
}

} // namespace

namespace {

class ShardTypesTest : public ShardNodesTest {};

// DATE and TIME (and the LOBs) have no in-memory form to send: a buffer of those types is
// refused when it is bound, so no execute can report success with nothing run.
TEST_F(ShardTypesTest, TypesWithoutAnInMemoryFormAreRefusedAtBinding)
{
    run(0, "CREATE TABLE d (c DATE)");
    SQLHSTMT sStmt = mStmts[0];
    ASSERT_EQ(SQLPrepare(sStmt, text("INSERT INTO d VALUES (?)"), SQL_NTS), SQL_SUCCESS);
    uint8_t sValue[16] = {};
    for (ulnMTYPE sMTYPE : {ULN_MTYPE_DATE, ULN_MTYPE_TIME, ULN_MTYPE_BLOB, ULN_MTYPE_CLOB}) {
        SCOPED_TRACE(sMTYPE);
        // Only the C type is a shard-core one here. The SQL type passed is the ordinary
        // SQL_TYPE_TIMESTAMP, so the HY003, ODBC's state for an invalid buffer type, concerns the
        // buffer.
        SQLSMALLINT sType = (SQLSMALLINT)(ULN_TYPE_MT_BASE + sMTYPE);
        EXPECT_EQ(SQLBindParameter(sStmt, 1, SQL_PARAM_INPUT, sType, SQL_TYPE_TIMESTAMP, 26, 0, sValue,
                                   sizeof(sValue), nullptr),
                  SQL_ERROR);
        EXPECT_EQ(diagOf(SQL_HANDLE_STMT, sStmt).substr(0, 5), "HY003");
        // Since each binding in this loop is refused, the statement's one marker never gets a
        // value, and the execute has to fail as well.
        EXPECT_EQ(SQLExecute(sStmt), SQL_ERROR);
        EXPECT_NE(diagOf(SQL_HANDLE_STMT, sStmt).substr(0, 2), "00");
    }
    // Committed first, because the count is read straight from the server's database file: a row
    // wrongly inserted would be visible there instead of hidden in an open transaction.
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, mNodes[0], SQL_COMMIT), SQL_SUCCESS);
    EXPECT_EQ(sqliteRows(mServers[0]->databasePath(), "SELECT COUNT(*) FROM d"), (std::vector<std::string>{"0"}));
    // The form the binding goes by is the copy table's own.
    EXPECT_EQ(ulsdValueTypeMap_MTYPE_CTYPE(ULN_MTYPE_TIMESTAMP), ULN_CTYPE_TIMESTAMP);
    // ULN_CTYPE_MAX stands for "no in-memory form". The same two types are refused at binding
    // above, and DATE also by the copy table.
    EXPECT_EQ(ulsdValueTypeMap_MTYPE_CTYPE(ULN_MTYPE_DATE), ULN_CTYPE_MAX);
    EXPECT_EQ(ulsdValueTypeMap_MTYPE_CTYPE(ULN_MTYPE_TIME), ULN_CTYPE_MAX);
}

// A failed copy of a value into its in-memory form reports a record of class 00 in the
// driver's table; it must still fail the call, with a real SQLSTATE. So must every other
// row of class 00 whose code stands for a failure.
TEST_F(ShardTypesTest, AFailureRecordOfClassZeroFailsTheCall)
{
    struct Row {
        const char *mName;
        uint32_t    mCode;
        const char *mState;
    };
    // ULN_ERROR_LIST expands every entry through one of two macros. ROW keeps the name, code and
    // state and drops the text; UNCODED expands to nothing, so entries without a code do not reach
    // the array. A new row in the driver's list is therefore tested without a change here.
    const Row kRows[] = {
#define ROW(aName, aCode, aState, aText) {#aName, aCode, aState},
#define UNCODED(aName, aState, aText)
        ULN_ERROR_LIST(ROW, UNCODED)
#undef ROW
#undef UNCODED
    };
    int sFailuresOfClassZero = 0;
    for (const Row &sRow : kRows) {
        // Keeps the rows whose SQLSTATE begins with "00" and whose action is not "ignore". Both
        // sides go through VQI_E_ACTION, so only the action part of the codes is compared.
        if (std::strncmp(sRow.mState, "00", 2) != 0 || VQI_E_ACTION(sRow.mCode) == VQI_E_ACTION(VQI_E_ACTION_IGNORE)) {
            continue;
        }
        SCOPED_TRACE(sRow.mName);
        sFailuresOfClassZero++;
        // A new context for each row, so that the mSqlReturn checked below was set by this row's
        // error and not by an earlier one.
        ulnFnContext sFnContext;
        ulnInitFnContext(&sFnContext, ULN_FID_NONE, stmt(mStmts[0]), ULN_OBJ_TYPE_STMT);
        // The failure must show in three places: the call's own result, the return code kept in
        // the context, and the record on the handle, whose state becomes HY000 in place of the
        // table's class 00.
        EXPECT_EQ(ulnErrorExtended(&sFnContext, 1, 1, sRow.mCode, "ulnParamProcess_DATAs"), -1);
        EXPECT_EQ(sFnContext.mSqlReturn, SQL_ERROR);
        EXPECT_EQ(diagOf(SQL_HANDLE_STMT, mStmts[0]).substr(0, 5), "HY000");
        // An ODBC call on the handle discards its earlier diagnostics, so the next row reads its
        // own record.
        EXPECT_EQ(SQLFreeStmt(mStmts[0], SQL_CLOSE), SQL_SUCCESS);
    }
    // Without this the test would pass with nothing checked if the filter above skipped every row.
    EXPECT_GE(sFailuresOfClassZero, 1);
}

// Bit, nibble, numeric, binary, real and byte columns of a live node in the row buffer.
TEST_F(ShardTypesTest, TheOtherSupportedTypesLandInTheRowBuffer)
{
    run(0, "CREATE TABLE r (v VARBIT(16), z NIBBLE(5), m NUMERIC(10,2), x BINARY(4), f REAL, y VARBYTE(4), "
           "e VARBIT(8))");
    run(0, "INSERT INTO r VALUES ('101', 'a3f', 12.5, X'6162', 1.5, X'0102', NULL)");
    SQLHSTMT sStmt = mStmts[0];
    ASSERT_EQ(SQLPrepare(sStmt, text("SELECT v, z, m, x, f, y, e FROM r"), SQL_NTS), SQL_SUCCESS);
    std::vector<uint8_t> sRow(128, 0xEE);
    // Slots are padded apart: the NUMERIC at 16 has 22 bytes and ends at 38, and the next column
    // starts at 40. The last slot ends at 64 + 8 = 72, the row length given to the execute.
    uint32_t             sOffsets[] = {0, 8, 16, 40, 52, 56, 64};
    uint32_t             sSizes[] = {8, 8, 22, 12, 4, 8, 8};
    ASSERT_EQ(ulsdExecuteForMtDataRows(stmt(sStmt), sRow.data(), 72, sOffsets, sSizes, 7), SQL_SUCCESS)
        << diagOf(SQL_HANDLE_STMT, sStmt);
    ASSERT_EQ(SQLFetch(sStmt), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, sStmt);
    auto        at = [&](uint32_t aOffset, size_t aLength) { return std::string(sRow.begin() + aOffset, sRow.begin() + aOffset + (long)aLength); };
    // The expected number comes from the test server's own encoder. Only its encoded length is
    // compared, as the slot of 22 bytes is larger than the value.
    std::string sNumeric;
    ASSERT_TRUE(sql::sqlNumericFromText("12.5", &sNumeric));
    // Bits are packed from the top of the byte: '101' is a count of 3 and 1010 0000, which is A0.
    EXPECT_EQ(at(0, 5), host<uint32_t>(3) + "\xA0");
    // A count byte of 3, then two digits to a byte. The odd last digit f takes the upper half and
    // the lower half is 0.
    EXPECT_EQ(at(8, 3), "\x03\xA3\xF0");
    EXPECT_EQ(at(16, sNumeric.size()), sNumeric);
    EXPECT_EQ(at(40, 10), host<uint32_t>(2) + host<uint32_t>(2) + "ab");
    EXPECT_EQ(at(52, 4), host<float>(1.5f));
    EXPECT_EQ(at(56, 4), host<uint16_t>(2) + "\x01\x02");
    EXPECT_EQ(at(64, 4), host<uint32_t>(0));  // a NULL VARBIT has no bits
    EXPECT_EQ(SQLFreeStmt(sStmt, SQL_CLOSE), SQL_SUCCESS);
}

// A parameter of each supported shard-core type, stored by the server as it reads it.
TEST_F(ShardTypesTest, ShardCoreParametersOfEachSupportedType)
{
    // mStored is the value as text, read from the server's database and not through the driver, so
    // a fault shared by the driver's sending and reading cannot cancel out.
    struct Case {
        ulnMTYPE    mMTYPE;
        const char *mColumn;
        std::string mValue;  // in-memory form
        std::string mStored;
    };
    std::string sNumeric;
    ASSERT_TRUE(sql::sqlNumericFromText("-3.25", &sNumeric));
    // BIT and VARBIT values are packed from the top bit: 4 bits of 90 are 1001, and 3 bits of C0
    // are 110. The TIMESTAMP row has no value here, as the loop below builds it.
    const Case sCases[] = {
        {ULN_MTYPE_CHAR, "CHAR(3)", host<uint16_t>(3) + "abc", "abc"},
        {ULN_MTYPE_VARCHAR, "VARCHAR(8)", host<uint16_t>(2) + "hi", "hi"},
        {ULN_MTYPE_NUMERIC, "NUMERIC(10,2)", sNumeric, "-3.25"},
        {ULN_MTYPE_NUMBER, "NUMBER(10,2)", sNumeric, "-3.25"},
        {ULN_MTYPE_FLOAT, "FLOAT", sNumeric, "-3.25"},
        {ULN_MTYPE_SMALLINT, "SMALLINT", host<int16_t>(-12), "-12"},
        {ULN_MTYPE_INTEGER, "INTEGER", host<int32_t>(123456), "123456"},
        {ULN_MTYPE_BIGINT, "BIGINT", host<int64_t>(-9000000000), "-9000000000"},
        {ULN_MTYPE_REAL, "REAL", host<float>(0.5f), "0.5"},
        {ULN_MTYPE_DOUBLE, "DOUBLE", host<double>(-0.25), "-0.25"},
        {ULN_MTYPE_BIT, "BIT(4)", host<uint32_t>(4) + "\x90", "1001"},
        {ULN_MTYPE_VARBIT, "VARBIT(8)", host<uint32_t>(3) + "\xC0", "110"},
        {ULN_MTYPE_NIBBLE, "NIBBLE(4)", "\x03\x12\x30", "123"},
        {ULN_MTYPE_BYTE, "BYTE(2)", host<uint16_t>(2) + "AB", "AB"},
        {ULN_MTYPE_VARBYTE, "VARBYTE(4)", host<uint16_t>(1) + "Z", "Z"},
        {ULN_MTYPE_BINARY, "BINARY(4)", host<uint32_t>(2) + host<uint32_t>(2) + "xy", "xy"},
        {ULN_MTYPE_TIMESTAMP, "DATE", std::string(), "2024-03-05 00:00:00.000000"},
    };
    SQLHSTMT sStmt = mStmts[0];
    int      sTable = 0;
    for (const Case &sCase : sCases) {
        SCOPED_TRACE(sCase.mColumn);
        std::string sName = "q" + std::to_string(++sTable);
        std::string sCreate = "CREATE TABLE " + sName + " (c " + sCase.mColumn + ")";
        run(0, sCreate.c_str());
        // A copy that is not const, as the binding needs, and one that lives until the execute has
        // read it.
        std::string sValue = sCase.mValue;
        if (sCase.mMTYPE == ULN_MTYPE_TIMESTAMP) {
            // The date's in-memory form is the server's: the wire parts in host order.
            std::string sWire;
            ASSERT_TRUE(sql::sqlDateFromText("2024-03-05", &sWire));
            // Splits the 8 wire bytes into parts of 2, 2 and 4 and turns each into host order. The
            // year 2024 comes as 07 E8, and 07 << 8 | E8 gives 2024 again. Copying the bytes
            // unchanged would be right only on a big-endian machine.
            sValue = host<int16_t>((int16_t)((uint8_t)sWire[0] << 8 | (uint8_t)sWire[1])) +
                     host<uint16_t>((uint16_t)((uint8_t)sWire[2] << 8 | (uint8_t)sWire[3])) +
                     host<uint32_t>((uint32_t)(uint8_t)sWire[4] << 24 | (uint32_t)(uint8_t)sWire[5] << 16 |
                                    (uint32_t)(uint8_t)sWire[6] << 8 | (uint8_t)sWire[7]);
        }
        std::string sInsert = "INSERT INTO " + sName + " VALUES (?)";
        ASSERT_EQ(SQLPrepare(sStmt, text(sInsert.c_str()), SQL_NTS), SQL_SUCCESS);
        SQLSMALLINT sType = (SQLSMALLINT)(30000 + sCase.mMTYPE);
        ASSERT_EQ(SQLBindParameter(sStmt, 1, SQL_PARAM_INPUT, sType, sType, 8, 2, sValue.data(), (SQLLEN)sValue.size(),
                                   nullptr),
                  SQL_SUCCESS)
            << diagOf(SQL_HANDLE_STMT, sStmt);
        EXPECT_EQ(SQLExecute(sStmt), SQL_SUCCESS) << diagOf(SQL_HANDLE_STMT, sStmt);
        // The binding points into sValue, which ends with this pass of the loop, while the
        // statement is used again in the next.
        EXPECT_EQ(SQLFreeStmt(sStmt, SQL_RESET_PARAMS), SQL_SUCCESS);
        // The row has to be committed before the database file is read directly below.
        EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, mNodes[0], SQL_COMMIT), SQL_SUCCESS);
        // Values that SQLite holds as blobs are cast to text, so that every type can be compared
        // with a plain string.
        std::string sSelect = "SELECT CASE WHEN typeof(c) = 'blob' THEN CAST(c AS TEXT) ELSE c END FROM " + sName;
        EXPECT_EQ(sqliteRows(mServers[0]->databasePath(), sSelect), (std::vector<std::string>{sCase.mStored}));
    }
}

} // namespace
