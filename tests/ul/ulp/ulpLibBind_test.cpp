// Host-variable binding end to end: each host type as a parameter and as a column (what
// the driver's descriptors got, and a value through SQLite and back), the options and
// flags that change a binding, SQLDA elements, the array settings of a record, and the
// rule that a procedure call's arrays agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

#include "support/zephsrv/zephsrv_sqlite_rows.h"
#include "ulp_test_server.h"

namespace {

using zeph::test::esqlConnect;
using zeph::test::EsqlResult;
using zeph::test::EsqlStatement;
using zeph::test::esqlVar;

// The third byte turns the statement cache on, as the cache column of NumberTextKeepsItsFraction
// does through the same position. The first byte is the "option 0" of the binding table and stays
// off here.
const std::vector<uint8_t> kCacheOn = {0, 0, 1};

// What was read back from the driver's descriptors after a bind. The fields start at -999, a value
// no table row expects, so a field that was not read cannot pass for a match; bindAsColumn leaves
// mSqlType that way.
struct Described {
    int16_t mCType = -999;
    int16_t mSqlType = -999;
    int32_t mLength = -999;   // IPD SQL_DESC_LENGTH of a parameter; ARD octet length of a column
};

// Fixture with a statement handle of its own on the connected session. Tests either call the
// binding functions on that handle and read its descriptors, or send whole statements through
// EsqlStatement::run(), which doesn't need it.
class EsqlBind : public zeph::test::EsqlConnectedTest {
protected:
    void SetUp() override
    {
        EsqlConnectedTest::SetUp();
        ASSERT_EQ(SQLAllocStmt(mConn->mHdbc, &mHstmt), SQL_SUCCESS);
    }
    void TearDown() override
    {
        // The option is global to the process, so it goes back to 0 here even when a test that set
        // it ended early on a failed ASSERT; otherwise later tests would bind NCHAR variables as
        // wide ones.
        gUlpLibOption[ULP_LIB_OPTION_NCHAR_WIDE].store(0);
        // The handle is null when its allocation in SetUp failed, since gtest runs TearDown after
        // a fatal failure in SetUp too. It is dropped before the base class takes the connection
        // down.
        if (mHstmt != nullptr) {
            (void)SQLFreeStmt(mHstmt, SQL_DROP);
        }
        EsqlServerTest::TearDown();
    }

    // Reads one field of the first record of a descriptor. The statement attribute aWhich gives
    // the descriptor's handle: application or implementation side, parameter or row. Only record 1
    // is looked at, so callers put the variable they care about first.
    static int32_t descField(void *aHstmt, SQLINTEGER aWhich, SQLSMALLINT aField)
    {
        void *sDesc = nullptr;
        EXPECT_EQ(SQLGetStmtAttr(aHstmt, aWhich, &sDesc, 0, nullptr), SQL_SUCCESS);
        SQLINTEGER sValue = -999;  // integer fields; the 16-bit ones fill the low half
        EXPECT_EQ(SQLGetDescField(sDesc, 1, aField, &sValue, 0, nullptr), SQL_SUCCESS) << aField;
        // A 16-bit field overwrites just the low half of the -999 on a little-endian machine: a
        // type code of 8 leaves 0xFFFF0008, which is -65528 as an int. The cast to int16_t drops
        // the stale upper half and gives 8.
        return sField16(aField) ? (int16_t)sValue : sValue;
    }
    // Names the fields the driver writes as 16 bits. A further 16-bit field read through descField
    // has to be added here, or its value comes back with the upper half of the -999 still in it.
    static bool sField16(SQLSMALLINT aField) { return aField == SQL_DESC_CONCISE_TYPE; }

    // Binds aVar as parameter 1 of a fresh statement and reads what the driver got.
    Described bindAsParam(ulpHostVar aVar, const std::vector<uint8_t> &aOptions, int32_t *aRc)
    {
        (void)SQLFreeStmt(mHstmt, SQL_RESET_PARAMS);
        EsqlStatement sStmt(S_DirectDML);
        sStmt.options(aOptions);
        *aRc = ulpBindParamCore(mConn, nullptr, mHstmt, &sStmt.record(), &aVar, 1, SQL_PARAM_INPUT);
        Described sGot;
        // After a refused bind the descriptors say nothing about this variable, so the result
        // keeps its -999 values and the caller judges by aRc.
        if (*aRc == 0) {
            sGot.mCType = (int16_t)descField(mHstmt, SQL_ATTR_APP_PARAM_DESC, SQL_DESC_CONCISE_TYPE);
            sGot.mSqlType = (int16_t)descField(mHstmt, SQL_ATTR_IMP_PARAM_DESC, SQL_DESC_CONCISE_TYPE);
            sGot.mLength = descField(mHstmt, SQL_ATTR_IMP_PARAM_DESC, SQL_DESC_LENGTH);
        }
        return sGot;
    }

    // The column counterpart of bindAsParam: it unbinds the previous case's column, binds aVar as
    // column 1 and reads the row descriptor. No query is run, so the descriptor shows what was
    // asked for and not what a result set has.
    Described bindAsColumn(ulpHostVar aVar, const std::vector<uint8_t> &aOptions, int32_t *aRc)
    {
        (void)SQLFreeStmt(mHstmt, SQL_UNBIND);
        EsqlStatement sStmt(S_DirectSEL);
        sStmt.options(aOptions);
        // aVar is a copy, so the caller can pass the same input variable to both helpers and its
        // own direction flag stays as it was.
        aVar.mInOut = ULP_HV_OUT;
        *aRc = ulpBindColCore(mConn, mHstmt, &sStmt.record(), &aVar, 1);
        Described sGot;
        if (*aRc == 0) {
            sGot.mCType = (int16_t)descField(mHstmt, SQL_ATTR_APP_ROW_DESC, SQL_DESC_CONCISE_TYPE);
            sGot.mLength = descField(mHstmt, SQL_ATTR_APP_ROW_DESC, SQL_DESC_OCTET_LENGTH);
        }
        return sGot;
    }

    // Owned by the fixture. The SQLDA test lends it to a statement node and takes it back before
    // it frees the node.
    void        *mHstmt = nullptr;
};

// One host variable's binding: the record as generated code fills it, the options, and
// what the parameter and the column must get.
struct BindCase {
    const char *mName;
    uint16_t    mType;
    // mSizeof and mLen are separate because they differ for a pointer variable: the "nvarchar
    // pointer" row has 8, the size of the pointer, and 41, the length of the buffer behind it. The
    // test copies mLen into the record's mMaxlen as well.
    uint32_t    mSizeof;
    uint32_t    mLen;
    int16_t     mUnsigned;
    int16_t     mPointer;
    // Becomes the first option byte. For char[11] it changes the C type from SQL_C_CHAR to
    // SQL_C_BINARY and the column size from 10 to 11, as no byte is set aside for a terminator.
    bool        mOption0;
    // Sets the process-wide NCHAR option for this row, which is no part of the statement's option
    // bytes.
    bool        mNChar;
    int16_t     mParamCType;
    int16_t     mSqlType;
    int32_t     mColumnSize;  // -1: not a length the descriptor keeps
    // 0 means that binding the variable as a column must fail; mColLength is then not looked at.
    int16_t     mColCType;
    int32_t     mColLength;
};

// Some rows show rules that are easy to break. H_INT takes its C type from the size, so 2 bytes
// bind as SQL_C_SSHORT while the SQL type stays SQL_INTEGER. An unsigned short is sent as
// SQL_INTEGER, since 65535 does not fit a SMALLINT. A length of 0 is raised to 1 for both
// directions, and such a character column is bound as SQL_C_BINARY. In NCHAR mode 20 bytes make a
// column size of 10, counted in two-byte characters.
const BindCase kBindCases[] = {
    {"numeric text", H_NUMERIC, 11, 11, 0, 0, false, false, SQL_C_CHAR, SQL_FLOAT, -1, 0, 11},
    // 32 bits whatever the size says (the driver keeps the type's own octet length).
    {"int", H_INTEGER, 8, 8, 0, 0, false, false, SQL_C_SLONG, SQL_INTEGER, -1, SQL_C_SLONG, 4},
    {"short as int", H_INT, 2, 2, 0, 0, false, false, SQL_C_SSHORT, SQL_INTEGER, -1, SQL_C_SSHORT, 2},
    {"unsigned int", H_INT, 4, 4, 1, 0, false, false, SQL_C_ULONG, SQL_INTEGER, -1, SQL_C_ULONG, 4},
    {"long", H_LONG, 8, 8, 0, 0, false, false, SQL_C_SBIGINT, SQL_BIGINT, -1, SQL_C_SBIGINT, 8},
    {"unsigned long long", H_LONGLONG, 8, 8, 1, 0, false, false, SQL_C_UBIGINT, SQL_BIGINT, -1, SQL_C_UBIGINT, 8},
    {"short", H_SHORT, 2, 2, 0, 0, false, false, SQL_C_SSHORT, SQL_SMALLINT, -1, SQL_C_SSHORT, 2},
    {"unsigned short", H_SHORT, 2, 2, 1, 0, false, false, SQL_C_USHORT, SQL_INTEGER, -1, SQL_C_USHORT, 2},
    {"char[11]", H_CHAR, 11, 11, 0, 0, false, false, SQL_C_CHAR, SQL_CHAR, 10, SQL_C_CHAR, 11},
    {"char[11] option 0", H_CHAR, 11, 11, 0, 0, true, false, SQL_C_BINARY, SQL_CHAR, 11, SQL_C_BINARY, 11},
    {"char length 0", H_CHAR, 0, 0, 0, 0, false, false, SQL_C_CHAR, SQL_CHAR, 1, SQL_C_BINARY, 1},
    {"char length 0 option 0", H_CHAR, 0, 0, 0, 0, true, false, SQL_C_CHAR, SQL_CHAR, 1, SQL_C_BINARY, 1},
    {"varchar", H_VARCHAR, 21, 21, 0, 0, false, false, SQL_C_CHAR, SQL_VARCHAR, 20, SQL_C_CHAR, 21},
    {"blob bytes", H_BINARY, 16, 16, 0, 0, false, false, SQL_C_BINARY, SQL_BLOB, -1, SQL_C_BINARY, 16},
    {"bit", H_BIT, 8, 8, 0, 0, false, false, SQL_C_BINARY, SQL_VARBIT, -1, SQL_C_BINARY, 8},
    {"byte", H_BYTES, 6, 6, 0, 0, false, false, SQL_C_BINARY, SQL_BYTE, -1, SQL_C_BINARY, 6},
    {"varbyte", H_VARBYTE, 6, 6, 0, 0, false, false, SQL_C_BINARY, SQL_VARBYTE, -1, SQL_C_BINARY, 6},
    {"nibble", H_NIBBLE, 5, 5, 0, 0, false, false, SQL_C_BINARY, SQL_NIBBLE, -1, SQL_C_BINARY, 5},
    {"float", H_FLOAT, 4, 4, 0, 0, false, false, SQL_C_FLOAT, SQL_REAL, -1, SQL_C_FLOAT, 4},
    {"double", H_DOUBLE, 8, 8, 0, 0, false, false, SQL_C_DOUBLE, SQL_DOUBLE, -1, SQL_C_DOUBLE, 8},
    {"date", H_DATE, 6, 6, 0, 0, false, false, SQL_C_TYPE_DATE, SQL_TYPE_DATE, -1, SQL_C_TYPE_DATE, 6},
    {"time", H_TIME, 6, 6, 0, 0, false, false, SQL_C_TYPE_TIME, SQL_TYPE_TIME, -1, SQL_C_TYPE_TIME, 6},
    {"timestamp", H_TIMESTAMP, 16, 16, 0, 0, false, false, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, -1,
     SQL_C_TYPE_TIMESTAMP, 16},
    {"clob text", H_CLOB, 16, 16, 0, 0, false, false, SQL_C_CHAR, SQL_CLOB, -1, SQL_C_CHAR, 16},
    {"blob locator", H_BLOBLOCATOR, 8, 8, 0, 0, false, false, SQL_C_BLOB_LOCATOR, SQL_BLOB_LOCATOR, -1,
     SQL_C_BLOB_LOCATOR, 8},
    {"clob locator", H_CLOBLOCATOR, 8, 8, 0, 0, false, false, SQL_C_CLOB_LOCATOR, SQL_CLOB_LOCATOR, -1,
     SQL_C_CLOB_LOCATOR, 8},
    {"nchar", H_NCHAR, 11, 11, 0, 0, false, false, SQL_C_CHAR, SQL_WCHAR, 5, SQL_C_CHAR, 11},
    {"nvarchar pointer", H_NVARCHAR, 8, 41, 0, 1, false, false, SQL_C_CHAR, SQL_WVARCHAR, 10, SQL_C_CHAR, 41},
    {"nchar length 0", H_NCHAR, 0, 0, 0, 0, false, false, SQL_C_CHAR, SQL_WCHAR, 1, SQL_C_BINARY, 1},
    {"nchar in NCHAR mode", H_NCHAR, 20, 20, 0, 0, false, true, SQL_C_WCHAR, SQL_WCHAR, 10, SQL_C_WCHAR, 20},
    {"binary", H_BINARY2, 7, 7, 0, 0, false, false, SQL_C_BINARY, SQL_BINARY, 7, SQL_C_BINARY, 7},
    {"binary length 0", H_BINARY2, 0, 0, 0, 0, false, false, SQL_C_BINARY, SQL_BINARY, 1, SQL_C_BINARY, 1},
    {"numeric struct", H_NUMERIC_STRUCT, 19, 19, 0, 0, false, false, SQL_C_NUMERIC, SQL_NUMERIC, -1, SQL_C_NUMERIC, 19},
};

// Binds each row twice, as a parameter and as a column, and compares the descriptors with the
// table. Neither statement is executed, so one zeroed buffer of 64 bytes, longer than the longest
// row's 41, serves all the types.
TEST_F(EsqlBind, EachHostTypeBindsAsTheTableSays)
{
    std::vector<uint8_t> sValue(64, 0);
    // Each variable gets an indicator because the row in NCHAR mode would be refused without one,
    // as NCharModeNeedsAnIndicator shows.
    int32_t              sInd = 0;
    for (const BindCase &sCase : kBindCases) {
        ulpHostVar sVar = esqlVar(sValue.data(), sCase.mType, ULP_HV_IN, sCase.mSizeof, &sInd);
        sVar.mLen = sCase.mLen;
        sVar.mMaxlen = sCase.mLen;
        sVar.mUnsign = sCase.mUnsigned;
        sVar.mIsDynAlloc = sCase.mPointer;
        // Stored for each row, off as well as on, so that the NCHAR mode row does not change how
        // the rows after it bind.
        gUlpLibOption[ULP_LIB_OPTION_NCHAR_WIDE].store(sCase.mNChar ? 1 : 0);
        const std::vector<uint8_t> sOptions = {(uint8_t)(sCase.mOption0 ? 1 : 0), 0, 1};
        // Starts as a failure, so a helper that never set the status could not pass for a
        // successful bind.
        int32_t   sRc = -1;
        Described sParam = bindAsParam(sVar, sOptions, &sRc);
        // An ASSERT leaves the whole test, so a parameter that fails to bind hides the rows after
        // it; the EXPECTs below let the loop go on.
        ASSERT_EQ(sRc, 0) << sCase.mName << ": " << ulpGetSqlca()->sqlerrm.sqlerrmc;
        EXPECT_EQ(sParam.mCType, sCase.mParamCType) << sCase.mName;
        EXPECT_EQ(sParam.mSqlType, sCase.mSqlType) << sCase.mName;
        if (sCase.mColumnSize >= 0) {
            EXPECT_EQ(sParam.mLength, sCase.mColumnSize) << sCase.mName;
        }
        Described sColumn = bindAsColumn(sVar, sOptions, &sRc);
        if (sCase.mColCType == 0) {  // no application type: the driver refuses the column
            EXPECT_EQ(sRc, -1) << sCase.mName;
            // The refusal has to reach the program's SQLCODE too, not just the function's return
            // value.
            EXPECT_EQ(*ulpGetSqlcode() < 0, true) << sCase.mName;
            continue;
        }
        ASSERT_EQ(sRc, 0) << sCase.mName << ": " << ulpGetSqlca()->sqlerrm.sqlerrmc;
        EXPECT_EQ(sColumn.mCType, sCase.mColCType) << sCase.mName;
        EXPECT_EQ(sColumn.mLength, sCase.mColLength) << sCase.mName;
    }
}

// A value of each host type goes in as a parameter and comes back as a SELECT INTO
// target of the same type, through the statement cache and SQLite.
struct RoundTrip {
    const char          *mName;
    uint16_t             mType;
    const char          *mColumn;  // the column's declared type
    std::vector<uint8_t> mValue;   // the element's bytes; its size is the element size
    // Goes to both the input and the output variable; rows that leave it out are signed.
    int16_t              mUnsigned = 0;
};

// The value's bytes as they lie in memory, in the machine's own order. T must be trivially
// copyable and free of padding, because the test compares results byte by byte; the 6-byte date
// and the 16-byte timestamp structures meet this.
template <typename T>
std::vector<uint8_t> bytesOf(const T &aValue)
{
    const uint8_t *sBytes = reinterpret_cast<const uint8_t *>(&aValue);
    return std::vector<uint8_t>(sBytes, sBytes + sizeof(T));
}

// Text in a zero-filled buffer of aSize bytes. The copy is not checked against the size, so aText
// must be shorter than aSize, which also leaves room for the terminator: "hello" in 11 bytes is
// followed by six zeros.
std::vector<uint8_t> textOf(const std::string &aText, size_t aSize)
{
    std::vector<uint8_t> sBytes(aSize, 0);
    memcpy(sBytes.data(), aText.data(), aText.size());
    return sBytes;
}

TEST_F(EsqlBind, ValuesOfEachHostTypeComeBackUnchanged)
{
    // The digits are a little-endian integer: 0x39 + 0x30 * 256 = 57 + 12288 = 12345. A sign of 0
    // means negative in the ODBC numeric structure.
    ulpNumericStruct sNumeric = {.precision = 10, .scale = 0, .sign = 0, .val = {0x39, 0x30}};  // -12345
    // The values are picked so that exact comparison is fair and damage shows. 1.5 and -2.25e100
    // come back bit for bit in their own widths, the unsigned value 1500000000 still fits a signed
    // INTEGER column, and the BINARY value has zero bytes inside it, where handling it as text
    // would cut it short.
    const RoundTrip  kCases[] = {
        {"int", H_INTEGER, "INTEGER", bytesOf<int32_t>(-123456789)},
        {"int 4", H_INT, "INTEGER", bytesOf<int32_t>(2000000000)},
        {"unsigned int 4", H_INT, "INTEGER", bytesOf<uint32_t>(3000000000u / 2), 1},
        {"long", H_LONG, "BIGINT", bytesOf<int64_t>(-9000000000000000000LL)},
        {"long long", H_LONGLONG, "BIGINT", bytesOf<int64_t>(1234567890123LL)},
        {"short", H_SHORT, "SMALLINT", bytesOf<int16_t>(-32000)},
        {"char", H_CHAR, "VARCHAR(20)", textOf("hello", 11)},
        {"varchar", H_VARCHAR, "VARCHAR(20)", textOf("a longer text", 21)},
        {"nchar", H_NCHAR, "NVARCHAR(20)", textOf("wide", 11)},
        {"float", H_FLOAT, "REAL", bytesOf<float>(1.5f)},
        {"double", H_DOUBLE, "DOUBLE", bytesOf<double>(-2.25e100)},
        {"date", H_DATE, "DATE", bytesOf(SQL_DATE_STRUCT{.year = 2026, .month = 12, .day = 15})},
        {"timestamp", H_TIMESTAMP, "DATE",
         bytesOf(SQL_TIMESTAMP_STRUCT{.year = 1999, .month = 1, .day = 2, .hour = 3, .minute = 4, .second = 5,
                                      .fraction = 6000})},
        {"binary", H_BINARY2, "BINARY(7)", std::vector<uint8_t>{0, 1, 2, 0xFE, 0xFF, 0, 7}},
        {"numeric struct", H_NUMERIC_STRUCT, "NUMERIC(10)", bytesOf(sNumeric)},
    };
    // Each case gets a table of its own (rt0, rt1 and so on), so the SELECT without a WHERE clause
    // finds exactly the row this case inserted.
    int sTable = 0;
    for (const RoundTrip &sCase : kCases) {
        const std::string sName = "rt" + std::to_string(sTable++);
        EsqlStatement     sCreate(S_ExecIm);
        ASSERT_EQ(sCreate.text("CREATE TABLE " + sName + " (c " + sCase.mColumn + ")").run().mSqlcode, 0) << sCase.mName;

        std::vector<uint8_t> sIn = sCase.mValue;
        // Filled with 0xAA so that bytes the fetch did not write differ from the zeros that pad
        // the input.
        std::vector<uint8_t> sOut(sIn.size(), 0xAA);
        // SQL_NTS tells the driver to find the end of the data by its terminator, which suits the
        // text rows. The BINARY value starts with a zero byte, so its length of 7 is given
        // outright.
        int32_t              sInInd = sCase.mType == H_BINARY2 ? (int32_t)sIn.size() : SQL_NTS;
        int32_t              sOutInd = 0;
        ulpHostVar           sInVar = esqlVar(sIn.data(), sCase.mType, ULP_HV_IN, (uint32_t)sIn.size(), &sInInd);
        ulpHostVar           sOutVar = esqlVar(sOut.data(), sCase.mType, ULP_HV_OUT, (uint32_t)sOut.size(), &sOutInd);
        sInVar.mUnsign = sOutVar.mUnsign = sCase.mUnsigned;
        EsqlStatement sInsert(S_DirectDML);
        EsqlResult    sResult = sInsert.text("INSERT INTO " + sName + " VALUES (?)").options(kCacheOn).host(sInVar).run();
        ASSERT_EQ(sResult.mSqlcode, 0) << sCase.mName << ": " << sResult.mMessage;
        EsqlStatement sSelect(S_DirectSEL);
        sResult = sSelect.text("SELECT c FROM " + sName).options(kCacheOn).host(sOutVar).run();
        ASSERT_EQ(sResult.mSqlcode, 0) << sCase.mName << ": " << sResult.mMessage;
        // Text is compared up to its terminator only, since what lies behind it in the output
        // buffer is not part of the value. The indicator must give the length without the
        // terminator, 5 for "hello".
        if (sCase.mType == H_CHAR || sCase.mType == H_VARCHAR || sCase.mType == H_NCHAR) {
            EXPECT_STREQ(reinterpret_cast<char *>(sOut.data()), reinterpret_cast<char *>(sIn.data())) << sCase.mName;
            EXPECT_EQ(sOutInd, (int32_t)strlen(reinterpret_cast<char *>(sIn.data()))) << sCase.mName;
        } else if (sCase.mType == H_NUMERIC_STRUCT) {
            // The precision that comes back is the value's own; scale, sign and digits are kept.
            EXPECT_TRUE(std::equal(sOut.begin() + 1, sOut.end(), sIn.begin() + 1)) << sCase.mName;
        } else {
            EXPECT_EQ(sOut, sIn) << sCase.mName;
        }
    }
}

// The record's array settings: the smallest array, the first structure, the FOR count.
TEST(EsqlArraySettings, ArraysStructuresAndForCount)
{
    // One setup and the record's expected state after both sizing functions. In the inputs 0
    // stands for "not there": a scalar, no structure, no FOR clause, no ATOMIC.
    struct Case {
        const char *mName;
        uint32_t    mFirstArr;   // 0: a scalar
        uint32_t    mSecondArr;
        int32_t     mStructSize;  // of the second variable; 0: none
        uint32_t    mIters;
        uint32_t    mAtomic;
        int32_t     mRc;
        int32_t     mIsArr;
        uint32_t    mArrSize;
    };
    // The smallest array wins and the FOR count can lower it but not raise it: arrays of 10 with
    // FOR 5 give 5, with FOR 50 they stay at 10. Over scalars the count itself becomes the size,
    // 3, and the record is marked as an array. A count of 0 passes as no clause unless ATOMIC is
    // set; then the call fails and the array size is left at 10.
    const Case kCases[] = {
        {"no arrays", 0, 0, 0, 0, 0, 0, 0, 0},
        {"smallest array", 10, 5, 0, 0, 0, 0, 1, 5},
        {"a first size of 0 gives way", 0, 7, 0, 0, 0, 0, 1, 7},
        {"FOR below the arrays", 10, 10, 0, 5, 0, 0, 1, 5},
        {"FOR above the arrays", 10, 10, 0, 50, 0, 0, 1, 10},
        {"FOR over scalars", 0, 0, 0, 3, 0, 0, 1, 3},
        {"structure", 4, 4, 24, 0, 0, 0, 1, 4},
        {"FOR 0 with ATOMIC", 10, 10, 0, 0, 1, -1, 1, 10},
    };
    for (const Case &sCase : kCases) {
        int64_t       sA[10] = {};
        int64_t       sB[10] = {};
        EsqlStatement sStmt(S_DirectDML);
        ulpHostVar    sFirst = esqlVar(sA, H_LONG, ULP_HV_IN, 8, nullptr, sCase.mFirstArr);
        // This row is picked out by its name, so the two strings must be changed together.
        // Otherwise the variable would quietly turn back into a scalar and the row would no longer
        // test an array of size 0.
        if (std::string(sCase.mName) == "a first size of 0 gives way") {
            sFirst.mIsArr = 1;  // an array of unknown size
        }
        ulpHostVar sSecond = esqlVar(sB, H_LONG, ULP_HV_IN, 8, nullptr, sCase.mSecondArr);
        sSecond.mIsStruct = sCase.mStructSize > 0 ? 1 : 0;
        sSecond.mStructSize = sCase.mStructSize;
        sStmt.host(sFirst).host(sSecond).iters(sCase.mIters);
        sStmt.record().mIsAtomic = sCase.mAtomic;
        // The sizing functions are called directly and not through run(), so the record's variable
        // list and count are filled in by hand, once both variables have been added.
        sStmt.record().mHostvar = &sStmt.var(0);
        sStmt.record().mNumofhostvar = 2;
        sStmt.pointAtResultAreas();
        // Both functions work on the same record, one after the other, and the checks below see
        // their joint result. No connection is involved, which is why this test needs no fixture.
        ulpSetColRowSizeCore(&sStmt.record());
        EXPECT_EQ(ulpAdjustArraySize(&sStmt.record()), sCase.mRc) << sCase.mName;
        EXPECT_EQ(sStmt.record().mIsarr, sCase.mIsArr) << sCase.mName;
        EXPECT_EQ(sStmt.record().mArrsize, sCase.mArrSize) << sCase.mName;
        EXPECT_EQ(sStmt.record().mIsstruct, sCase.mStructSize > 0 ? 1 : 0) << sCase.mName;
        EXPECT_EQ(sStmt.record().mStructsize, sCase.mStructSize) << sCase.mName;
        if (sCase.mRc != 0) {
            EXPECT_EQ(*ulpGetSqlcode(), -331888);
            EXPECT_STREQ(ulpGetSqlca()->sqlerrm.sqlerrmc, "A FOR clause must execute at least once.");
        }
    }
}

// A procedure call that takes no arrays runs once per element: every host variable must
// then be an array of the first one's size, or none an array.
TEST_F(EsqlBind, ProcedureCallArraysMustAgree)
{
    int32_t       sArray[10] = {};
    int32_t       sOther[5] = {};
    int32_t       sScalar = 0;
    const struct {
        const char *mName;
        ulpHostVar  mFirst;
        ulpHostVar  mSecond;
        // The size shown is the first variable's, whichever of the two is at fault: 10 for an
        // array before a scalar, 0 for a scalar before an array, 10 for arrays of 10 and 5. The
        // accepted rows mix in INOUT and output parameters, as the rule does not look at the
        // direction.
        int32_t     mShown;  // the size the error shows; -1: accepted
    } kCases[] = {
        {"array and scalar", esqlVar(sArray, H_INT, ULP_HV_IN, 4, nullptr, 10), esqlVar(&sScalar, H_INT, ULP_HV_IN, 4), 10},
        {"scalar and array", esqlVar(&sScalar, H_INT, ULP_HV_IN, 4), esqlVar(sArray, H_INT, ULP_HV_IN, 4, nullptr, 10), 0},
        {"two sizes", esqlVar(sArray, H_INT, ULP_HV_IN, 4, nullptr, 10), esqlVar(sOther, H_INT, ULP_HV_IN, 4, nullptr, 5), 10},
        {"same size", esqlVar(sArray, H_INT, ULP_HV_IN, 4, nullptr, 10), esqlVar(sArray, H_INT, ULP_HV_INOUT, 4, nullptr, 10), -1},
        {"scalars", esqlVar(&sScalar, H_INT, ULP_HV_IN, 4), esqlVar(&sScalar, H_INT, ULP_HV_OUTPARAM, 4), -1},
    };
    for (const auto &sCase : kCases) {
        (void)SQLFreeStmt(mHstmt, SQL_RESET_PARAMS);
        EsqlStatement sStmt(S_DirectPSM);
        sStmt.host(sCase.mFirst).host(sCase.mSecond);
        // ulpBindHostVarCore is called without run(), so the record is completed by hand here. The
        // test stops at the bind; no procedure is called.
        sStmt.record().mHostvar = &sStmt.var(0);
        sStmt.record().mNumofhostvar = 2;
        const int32_t sRc = ulpBindHostVarCore(mConn, nullptr, mHstmt, &sStmt.record());
        if (sCase.mShown < 0) {
            EXPECT_EQ(sRc, 0) << sCase.mName << ": " << ulpGetSqlca()->sqlerrm.sqlerrmc;
            continue;
        }
        EXPECT_EQ(sRc, -1) << sCase.mName;
        EXPECT_STREQ(ulpGetSqlca()->sqlerrm.sqlerrmc, ("Invalid bind set array size: " + std::to_string(sCase.mShown)).c_str())
            << sCase.mName;
        EXPECT_EQ(*ulpGetSqlcode(), -1);
        // The refusal comes with an empty SQLSTATE, like the one for a missing NCHAR indicator
        // further down.
        EXPECT_STREQ(ulpGetSqlstate(), "");
    }
}

// A number held as text (host type 0) arrives whole in a NUMERIC column of scale 2,
// through the cache and without it, as the same text in a CHAR variable does; text that
// is no number is refused before it leaves.
TEST_F(EsqlBind, NumberTextKeepsItsFraction)
{
    EsqlStatement sCreate(S_ExecIm);
    ASSERT_EQ(sCreate.text("CREATE TABLE h (id INTEGER, n NUMERIC(10,2))").run().mSqlcode, 0);
    struct Case {
        const char *mText;
        uint16_t    mType;
        bool        mCache;
        const char *mStored;  // null: refused
    };
    // The rows cover a fraction without a whole part, a negative number between 0 and -1, whose
    // sign a split into whole part and fraction can lose, and "12.3x", which starts as a valid
    // number and must not be stored as 12.3.
    const Case kCases[] = {
        {"12345.67", H_NUMERIC, true, "12345.67"},  {"0.75", H_NUMERIC, true, "0.75"},
        {"12345.67", H_NUMERIC, false, "12345.67"}, {"-0.05", H_NUMERIC, false, "-0.05"},
        {"12345.67", H_CHAR, true, "12345.67"},     {"12.3x", H_NUMERIC, true, nullptr},
    };
    int32_t sId = 0;
    char    sText[20];
    for (const Case &sCase : kCases) {
        // Counted up for each case, so the query below finds this case's row alone and a refused
        // case can be told by an empty result.
        sId++;
        // The buffer is used again and the copy brings no terminator. Without clearing it, "0.75"
        // after "12345.67" would read "0.755.67".
        memset(sText, 0, sizeof(sText));
        memcpy(sText, sCase.mText, strlen(sCase.mText));
        EsqlStatement sInsert(S_DirectDML);
        sInsert.text("INSERT INTO h (id, n) VALUES (?, ?)")
            .options({0, 0, (uint8_t)(sCase.mCache ? 1 : 0)})
            .host(esqlVar(&sId, H_INT, ULP_HV_IN, 4))
            .host(esqlVar(sText, sCase.mType, ULP_HV_IN, sizeof(sText)));
        EsqlResult sResult = sInsert.run();
        // Reads the server's SQLite database directly, so the check sees what was stored and not
        // what the client library would make of it on a fetch.
        std::vector<std::string> sRows =
            zeph::test::sqliteRows(mServer->databasePath(), "SELECT n FROM h WHERE id = " + std::to_string(sId));
        if (sCase.mStored == nullptr) {
            // 22018 is the standard state for a character value that cannot be cast to the wanted
            // type. The missing row shows that nothing was stored along with the error.
            EXPECT_EQ(sResult.mSqlstate, "22018") << sCase.mText << ": " << sResult.mMessage;
            EXPECT_TRUE(sRows.empty()) << sCase.mText;
            continue;
        }
        EXPECT_EQ(sResult.mSqlcode, 0) << sCase.mText << ": " << sResult.mMessage;
        EXPECT_EQ(sRows, std::vector<std::string>{sCase.mStored}) << sCase.mText << " cache " << sCase.mCache;
    }
}

// The variable is built without an indicator, and only the mode set below makes that an error.
// TearDown switches the mode off again.
TEST_F(EsqlBind, NCharModeNeedsAnIndicator)
{
    char       sText[11] = "wide";
    ulpHostVar sVar = esqlVar(sText, H_NVARCHAR, ULP_HV_IN, sizeof(sText));
    gUlpLibOption[ULP_LIB_OPTION_NCHAR_WIDE].store(1);
    int32_t sRc = 0;
    (void)bindAsParam(sVar, kCacheOn, &sRc);
    EXPECT_EQ(sRc, -1);
    EXPECT_STREQ(ulpGetSqlca()->sqlerrm.sqlerrmc, "The NCHAR type value must have an indicator.");
    EXPECT_STREQ(ulpGetSqlstate(), "");
}

// SQLDA elements: T picks the host type (T = 7 a double), an unknown T is refused, and
// the 16-bit indicators go through the node's 32-bit ones in both directions.
TEST_F(EsqlBind, SqldaElementsBindByTheirType)
{
    EsqlStatement sCreate(S_ExecIm);
    ASSERT_EQ(sCreate.text("CREATE TABLE da (d DOUBLE, s VARCHAR(10), n INTEGER)").run().mSqlcode, 0);

    double   sDouble = 6.5;
    char     sText[11] = "sqlda";
    int32_t  sInt = 0;
    // The indicators on the way in: the double's value is present, the text ends at its
    // terminator, and the integer is NULL whatever sInt holds.
    int16_t  sIndicators[4] = {0, SQL_NTS, SQL_NULL_DATA, 0x5A5A};  // the last one a guard
    char    *sValues[3] = {reinterpret_cast<char *>(&sDouble), sText, reinterpret_cast<char *>(&sInt)};
    int32_t  sLengths[3] = {8, 11, 4};
    int16_t  sTypes[3] = {7, 2, 4};
    int16_t *sIndPtrs[3] = {&sIndicators[0], &sIndicators[1], &sIndicators[2]};
    SQLDA    sSqlda = {.N = 3, .V = sValues, .L = sLengths, .T = sTypes, .I = sIndPtrs, .F = 0};

    EsqlStatement sStmt(S_Execute);
    ulpStmtNode  *sNode = ulpLibStNewNode(&sStmt.record(), "da");
    ASSERT_NE(sNode, nullptr);
    // The node borrows the fixture's handle, so the bindings it makes can be read back through
    // descField.
    sNode->mStmt = mHstmt;
    ASSERT_EQ(ulpDynamicBindParameter(mConn, sNode, mHstmt, &sStmt.record(), &sSqlda), 0)
        << ulpGetSqlca()->sqlerrm.sqlerrmc;
    EXPECT_EQ(descField(mHstmt, SQL_ATTR_APP_PARAM_DESC, SQL_DESC_CONCISE_TYPE), SQL_C_DOUBLE);
    ASSERT_EQ(SQLExecDirect(mHstmt, reinterpret_cast<SQLCHAR *>(const_cast<char *>("INSERT INTO da VALUES (?, ?, ?)")),
                            SQL_NTS),
              SQL_SUCCESS);

    (void)SQLFreeStmt(mHstmt, SQL_RESET_PARAMS);
    // The same buffers now become fetch targets, so each is spoiled first. The text is overwritten
    // for 10 bytes, which leaves the terminator in the eleventh, and the NULL indicator is set to
    // 0 so that it has to be written again.
    sDouble = 0;
    memset(sText, 'x', 10);
    sInt = 77;
    sIndicators[2] = 0;
    ASSERT_EQ(ulpDynamicBindCol(mConn, sNode, mHstmt, &sStmt.record(), &sSqlda), 0) << ulpGetSqlca()->sqlerrm.sqlerrmc;
    ASSERT_EQ(SQLExecDirect(mHstmt, reinterpret_cast<SQLCHAR *>(const_cast<char *>("SELECT d, s, n FROM da")), SQL_NTS),
              SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(mHstmt), SQL_SUCCESS);
    // Must follow the fetch: until this call the program's 16-bit indicators still hold what was
    // set before it, SQL_NTS for the text and 0 for the integer.
    ulpSqldaIndicatorsOut(sNode, &sSqlda);
    EXPECT_EQ(sDouble, 6.5);
    EXPECT_STREQ(sText, "sqlda");
    // The fetched length of "sqlda", in place of the SQL_NTS that was there on the way in.
    EXPECT_EQ(sIndicators[1], 5);
    EXPECT_EQ(sIndicators[2], SQL_NULL_DATA);
    // The guard sits right behind the last bound indicator, where the upper half of a 32-bit write
    // to sIndicators[2] would land.
    EXPECT_EQ(sIndicators[3], 0x5A5A) << "a 32-bit write went past a 16-bit indicator";
    (void)SQLFreeStmt(mHstmt, SQL_CLOSE);

    // Only the second element is made invalid, so the call has to fail although the first one is
    // fine, and the message has to carry the value 0.
    sTypes[1] = 0;
    EXPECT_EQ(ulpDynamicBindCol(mConn, sNode, mHstmt, &sStmt.record(), &sSqlda), -1);
    EXPECT_STREQ(ulpGetSqlca()->sqlerrm.sqlerrmc, "Unknown type: 0");
    EXPECT_EQ(*ulpGetSqlcode(), -1);
    // Taken back before the node is freed, so the fixture stays the only owner and TearDown drops
    // the handle.
    sNode->mStmt = nullptr;
    ulpLibStFreeNode(sNode);
}

// In autocommit mode a BLOB host variable's statement fails before anything of it is
// sent: no row is committed with an empty LOB behind the error.
TEST_F(EsqlBind, ABlobInAutocommitIsRefusedBeforeTheRowIsInserted)
{
    EsqlStatement sCreate(S_ExecIm);
    ASSERT_EQ(sCreate.text("CREATE TABLE la (id INTEGER, b BLOB)").run().mSqlcode, 0);
    char       sBytes[16] = "0123456789abcde";
    // The whole array counts: 15 characters and the terminator make 16 bytes.
    int32_t    sInd = 16;
    ulpHostVar sBlob = esqlVar(sBytes, H_BINARY, ULP_HV_IN, sizeof(sBytes), &sInd);
    EsqlStatement sInsert(S_DirectDML);
    EsqlResult    sResult = sInsert.text("INSERT INTO la VALUES (1, ?)").host(sBlob).run();
    EXPECT_NE(sResult.mSqlcode, 0);
    EXPECT_EQ(sResult.mSqlstate, "HY000");
    EXPECT_EQ(sResult.mMessage,
              "The connection is in autocommit mode. One cannot operate on LOB data in autocommit mode.");
    // In autocommit mode an INSERT that had reached the server would already be committed and
    // visible here, so an empty table shows that the refusal came first. The table is read outside
    // the client for the same reason.
    EXPECT_TRUE(zeph::test::sqliteRows(mServer->databasePath(), "SELECT id FROM la").empty());
}

// LOB file names: a BLOB and a CLOB read from files into a row, and written back into
// new files by a SELECT INTO.
TEST_F(EsqlBind, LobFilesGoInAndComeBack)
{
    EsqlStatement sCreate(S_ExecIm);
    ASSERT_EQ(sCreate.text("CREATE TABLE lf (b BLOB, c CLOB)").run().mSqlcode, 0);
    ASSERT_EQ(zeph::test::esqlRun(S_AutoCommit, nullptr, 0).mSqlcode, 0);  // LOBs live in a transaction
    // mkdtemp replaces the X's in place, so this has to be a writable array, and the file names
    // may be built only after the call.
    char sDir[] = "/tmp/ulpfileXXXXXX";
    ASSERT_NE(mkdtemp(sDir), nullptr);
    const std::string sBlobIn = std::string(sDir) + "/in.bin";
    const std::string sClobIn = std::string(sDir) + "/in.txt";
    std::string       sBytes;
    // 70000 bytes are more than a 16-bit length can count. Because 7 is odd, i * 7 runs through
    // all 256 byte values before it repeats, zero included, so text handling or truncation would
    // show.
    for (int i = 0; i < 70000; i++) {
        sBytes.push_back((char)(i * 7));
    }
    const std::string sText = "a clob read from a file";
    for (const auto &[sPath, sContent] : {std::pair{sBlobIn, sBytes}, std::pair{sClobIn, sText}}) {
        FILE *sFile = fopen(sPath.c_str(), "wb");
        ASSERT_NE(sFile, nullptr);
        ASSERT_EQ(fwrite(sContent.data(), 1, sContent.size(), sFile), sContent.size());
        fclose(sFile);
    }

    char        sNames[2][256] = {};
    SQLUINTEGER sOptions[2] = {SQL_FILE_READ, SQL_FILE_READ};
    int32_t     sInds[2] = {0, 0};
    snprintf(sNames[0], sizeof(sNames[0]), "%s", sBlobIn.c_str());
    snprintf(sNames[1], sizeof(sNames[1]), "%s", sClobIn.c_str());
    ulpHostVar sBlob = esqlVar(sNames[0], H_BLOB_FILE, ULP_HV_IN, sizeof(sNames[0]), &sInds[0]);
    ulpHostVar sClob = esqlVar(sNames[1], H_CLOB_FILE, ULP_HV_IN, sizeof(sNames[1]), &sInds[1]);
    // The variables point at the name buffers and at sOptions, so rewriting those below is enough
    // to use the same two variables for the SELECT; apart from that only their direction changes.
    sBlob.mFileopt = &sOptions[0];
    sClob.mFileopt = &sOptions[1];
    EsqlStatement sInsert(S_DirectDML);
    EsqlResult    sResult = sInsert.text("INSERT INTO lf VALUES (?, ?)").options(kCacheOn).host(sBlob).host(sClob).run();
    ASSERT_EQ(sResult.mSqlcode, 0) << sResult.mMessage;

    snprintf(sNames[0], sizeof(sNames[0]), "%s/out.bin", sDir);
    snprintf(sNames[1], sizeof(sNames[1]), "%s/out.txt", sDir);
    sOptions[0] = sOptions[1] = SQL_FILE_CREATE;
    sBlob.mInOut = sClob.mInOut = ULP_HV_OUT;
    EsqlStatement sSelect(S_DirectSEL);
    sResult = sSelect.text("SELECT b, c FROM lf").options(kCacheOn).host(sBlob).host(sClob).run();
    ASSERT_EQ(sResult.mSqlcode, 0) << sResult.mMessage;
    // For a file variable the indicator returns the length of the LOB's content, not that of the
    // file name.
    EXPECT_EQ(sInds[0], (int32_t)sBytes.size());
    EXPECT_EQ(sInds[1], (int32_t)sText.size());
    for (const auto &[sPath, sContent] : {std::pair{std::string(sNames[0]), sBytes}, std::pair{std::string(sNames[1]), sText}}) {
        FILE *sFile = fopen(sPath.c_str(), "rb");
        ASSERT_NE(sFile, nullptr) << sPath;
        // Room for one byte more than expected: a file that is too long then yields a longer
        // string and fails the comparison, where a buffer of the exact size would hide the
        // surplus.
        std::string sRead(sContent.size() + 1, '\0');
        sRead.resize(fread(sRead.data(), 1, sRead.size(), sFile));
        fclose(sFile);
        // Compared inside EXPECT_TRUE, so a mismatch reports the path and does not print 70000
        // bytes.
        EXPECT_TRUE(sRead == sContent) << sPath;
        remove(sPath.c_str());
    }
    remove(sBlobIn.c_str());
    remove(sClobIn.c_str());
    // rmdir removes only an empty directory, so it comes after both output files and both input
    // files are gone.
    rmdir(sDir);
}

} // namespace
