// Descriptor records set field by field, then used against the SQL test server: the
// concise type an application sets on the APD, ARD or IPD is the record's type, so the
// execution sends and the fetch delivers the values as that type.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/zephsrv/zephsrv_sqlite_rows.h"
#include "ul/uln/ulnDesc.h"
#include "ul/uln/ulnExecute.h"
#include "ul/uln/ulnFetch.h"
#include "ul/uln/ulnStmtAttr.h"
#include "uln_test_sql_session.h"

namespace {

using zeph::test::SqlSessionTest;
using zeph::test::sqliteRows;

void *argOf(intptr_t aValue) { return reinterpret_cast<void *>(aValue); }

// One column bound by descriptor fields alone: its SQL and C concise codes, the precision
// and scale a NUMERIC needs, and the application's value of the row.
struct ConciseCase {
    const char          *mName;
    const char          *mColumn;        // the column's declared type
    int16_t              mSqlType;       // the IPD's concise code
    int16_t              mCType;         // the APD's and ARD's concise code
    int16_t              mVerboseCType;  // SQL_DESC_TYPE it reads back as
    int16_t              mSubcode;       // SQL_DESC_DATETIME_INTERVAL_CODE
    int16_t              mPrecision;     // 0: not set
    int16_t              mScale;
    std::vector<uint8_t> mValue;         // the C value sent and fetched back
    const char          *mStored;        // what SQLite holds for it
    bool                 mRoomless = false;  // fetched into a buffer of no length
};

template <typename T>
std::vector<uint8_t> bytesOf(const T &aValue)
{
    std::vector<uint8_t> sBytes(sizeof(T));
    std::memcpy(sBytes.data(), &aValue, sizeof(T));
    return sBytes;
}

std::vector<ConciseCase> cases()
{
    SQL_NUMERIC_STRUCT sNumeric = {};
    sNumeric.precision = 10;
    sNumeric.scale = 2;
    sNumeric.sign = 1;
    uint32_t sMantissa = 1234567;  // 12345.67
    std::memcpy(sNumeric.val, &sMantissa, sizeof(sMantissa));
    SQL_TIMESTAMP_STRUCT sStamp = {};
    sStamp.year = 2026;
    sStamp.month = 12;
    sStamp.day = 15;
    sStamp.hour = 13;
    sStamp.minute = 52;
    sStamp.second = 26;
    return {
        {"numeric", "NUMERIC(10,2)", SQL_NUMERIC, SQL_C_NUMERIC, SQL_C_NUMERIC, 0, 10, 2, bytesOf(sNumeric), "12345.67"},
        {"char", "VARCHAR(20)", SQL_VARCHAR, SQL_C_CHAR, SQL_C_CHAR, 0, 20, 0, {'p', 'e', 'a', 'r', 0}, "pear", true},
        {"slong", "INTEGER", SQL_INTEGER, SQL_C_SLONG, SQL_C_SLONG, 0, 0, 0, bytesOf<int32_t>(-2000000000),
         "-2000000000"},
        {"timestamp", "DATE", SQL_TYPE_TIMESTAMP, SQL_C_TYPE_TIMESTAMP, SQL_DATETIME, SQL_CODE_TIMESTAMP, 0, 0,
         bytesOf(sStamp), nullptr},
    };
}

class DescSql : public SqlSessionTest {
protected:
    std::string initSql() const override { return ""; }

    void *descOf(int32_t aAttribute)
    {
        void *sDesc = nullptr;
        EXPECT_EQ(ulnGetStmtAttr(mStmt, aAttribute, &sDesc, 0, nullptr), SQL_SUCCESS) << diag(mStmt);
        return sDesc;
    }

    static int16_t field16(void *aDesc, int16_t aRecord, int16_t aField)
    {
        int16_t sValue = -1;
        EXPECT_EQ(ulnGetDescField(static_cast<ulnDesc *>(aDesc), aRecord, aField, &sValue, 0, nullptr), SQL_SUCCESS);
        return sValue;
    }

    // Sets a record's type through SQL_DESC_CONCISE_TYPE and what its type needs.
    static void setConcise(void *aDesc, int16_t aRecord, int16_t aConcise, const ConciseCase &aCase)
    {
        ulnDesc *sDesc = static_cast<ulnDesc *>(aDesc);
        ASSERT_EQ(ulnSetDescField(sDesc, aRecord, SQL_DESC_CONCISE_TYPE, argOf(aConcise)), SQL_SUCCESS)
            << aCase.mName << ": " << diag(aDesc);
        if (aCase.mCType == SQL_C_CHAR) {
            ASSERT_EQ(ulnSetDescField(sDesc, aRecord, SQL_DESC_OCTET_LENGTH, argOf((intptr_t)aCase.mValue.size())),
                      SQL_SUCCESS);
        }
        if (aCase.mPrecision != 0) {
            ASSERT_EQ(ulnSetDescField(sDesc, aRecord, SQL_DESC_PRECISION, argOf(aCase.mPrecision)), SQL_SUCCESS);
            ASSERT_EQ(ulnSetDescField(sDesc, aRecord, SQL_DESC_SCALE, argOf(aCase.mScale)), SQL_SUCCESS);
        }
    }

    static std::string diag(void *aDesc)
    {
        char    sState[6] = "";
        int32_t sNative = 0;
        char    sMessage[256] = "";
        int16_t sLength = 0;
        if (ulnGetDiagRec(SQL_HANDLE_DESC, aDesc, 1, sState, &sNative, sMessage, sizeof(sMessage), &sLength,
                          VQP_FALSE) != SQL_SUCCESS) {
            return "";
        }
        return std::string(sState) + " " + sMessage;
    }
};

TEST_F(DescSql, AConciseTypeSetFieldByFieldIsTheRecordsTypeForExecuteAndFetch)
{
    for (const ConciseCase &sCase : cases()) {
        SCOPED_TRACE(sCase.mName);
        const std::string sTable = std::string("c_") + sCase.mName;
        ASSERT_EQ(ulnExecDirect(mStmt, const_cast<char *>(("CREATE TABLE " + sTable + " (v " + sCase.mColumn + ")").c_str()),
                                SQL_NTS),
                  SQL_SUCCESS)
            << SqlSessionTest::diag(mStmt);

        // The parameter: APD and IPD records made by their concise codes alone.
        ASSERT_EQ(prepare(mStmt, ("INSERT INTO " + sTable + " VALUES (?)").c_str()), SQL_SUCCESS)
            << SqlSessionTest::diag(mStmt);
        void *sApd = descOf(SQL_ATTR_APP_PARAM_DESC);
        void *sIpd = descOf(SQL_ATTR_IMP_PARAM_DESC);
        std::vector<uint8_t> sIn = sCase.mValue;
        setConcise(sIpd, 1, sCase.mSqlType, sCase);
        setConcise(sApd, 1, sCase.mCType, sCase);
        ASSERT_EQ(ulnSetDescField(static_cast<ulnDesc *>(sApd), 1, SQL_DESC_DATA_PTR, sIn.data()), SQL_SUCCESS);
        EXPECT_EQ(field16(sApd, 1, SQL_DESC_CONCISE_TYPE), sCase.mCType);
        EXPECT_EQ(field16(sApd, 1, SQL_DESC_TYPE), sCase.mVerboseCType);
        EXPECT_EQ(field16(sApd, 1, SQL_DESC_DATETIME_INTERVAL_CODE), sCase.mSubcode);
        EXPECT_EQ(field16(sIpd, 1, SQL_DESC_CONCISE_TYPE), sCase.mSqlType);
        EXPECT_EQ(field16(sIpd, 1, SQL_DESC_TYPE), sCase.mVerboseCType == SQL_DATETIME ? SQL_DATETIME : sCase.mSqlType);
        ASSERT_EQ(ulnExecute(mStmt), SQL_SUCCESS) << SqlSessionTest::diag(mStmt);
        if (sCase.mStored != nullptr) {
            EXPECT_EQ(sqliteRows(mServer->databasePath(), "SELECT v FROM " + sTable),
                      std::vector<std::string>{sCase.mStored});
        }
        ASSERT_EQ(ulnFreeStmt(mStmt, SQL_RESET_PARAMS), SQL_SUCCESS);

        // The column: an ARD record made the same way delivers the value it was sent as.
        ASSERT_EQ(ulnExecDirect(mStmt, const_cast<char *>(("SELECT v FROM " + sTable).c_str()), SQL_NTS), SQL_SUCCESS)
            << SqlSessionTest::diag(mStmt);
        void *sArd = descOf(SQL_ATTR_APP_ROW_DESC);
        std::vector<uint8_t> sOut(sIn.size(), 0xAA);
        int32_t              sIndicator = -7;
        setConcise(sArd, 1, sCase.mCType, sCase);
        ASSERT_EQ(ulnSetDescField(static_cast<ulnDesc *>(sArd), 1, SQL_DESC_INDICATOR_PTR, &sIndicator), SQL_SUCCESS);
        ASSERT_EQ(ulnSetDescField(static_cast<ulnDesc *>(sArd), 1, SQL_DESC_DATA_PTR, sOut.data()), SQL_SUCCESS);
        EXPECT_EQ(field16(sArd, 1, SQL_DESC_CONCISE_TYPE), sCase.mCType);
        EXPECT_EQ(field16(sArd, 1, SQL_DESC_TYPE), sCase.mVerboseCType);
        EXPECT_EQ(field16(sArd, 1, SQL_DESC_DATETIME_INTERVAL_CODE), sCase.mSubcode);
        if (sCase.mRoomless) {
            // SQL_DESC_OCTET_LENGTH stays ignored on set, so a character buffer described
            // field by field has no room: the value is cut with a warning, never quietly.
            ASSERT_EQ(ulnFetch(mStmt), SQL_SUCCESS_WITH_INFO);
            EXPECT_EQ(SqlSessionTest::diag(mStmt).substr(0, 5), "01004");
        } else {
            ASSERT_EQ(ulnFetch(mStmt), SQL_SUCCESS) << SqlSessionTest::diag(mStmt);
            EXPECT_EQ(sOut, sIn);
        }
        EXPECT_EQ(sIndicator, 0) << "a value that is not NULL, its length going to no length field";
        ASSERT_EQ(ulnFreeStmt(mStmt, SQL_CLOSE), SQL_SUCCESS);
        ASSERT_EQ(ulnFreeStmt(mStmt, SQL_UNBIND), SQL_SUCCESS);
    }
}

TEST_F(DescSql, AConciseCodeTheDriverDoesNotTakeIsRefusedAsTheTypeFieldRefusesIt)
{
    struct Refusal {
        int32_t     mDescAttribute;
        int16_t     mCode;
        const char *mState;
    };
    const Refusal kCases[] = {
        {SQL_ATTR_APP_PARAM_DESC, 9999, "HY003"},
        {SQL_ATTR_APP_ROW_DESC, 9999, "HY003"},
        {SQL_ATTR_IMP_PARAM_DESC, -9999, "HY004"},
    };
    for (const Refusal &sCase : kCases) {
        ulnDesc *sDesc = static_cast<ulnDesc *>(descOf(sCase.mDescAttribute));
        for (int16_t sField : {(int16_t)SQL_DESC_TYPE, (int16_t)SQL_DESC_CONCISE_TYPE}) {
            EXPECT_EQ(ulnSetDescField(sDesc, 3, sField, argOf(sCase.mCode)), SQL_ERROR) << sField;
            EXPECT_EQ(diag(sDesc).substr(0, 5), sCase.mState) << sField;
            EXPECT_EQ(sDesc->mCount, 0) << "a refused type arranges no record";
        }
    }
}

TEST_F(DescSql, TheImplementationRowDescriptorKeepsTheServersType)
{
    ASSERT_EQ(ulnExecDirect(mStmt, const_cast<char *>("CREATE TABLE r (v INTEGER)"), SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(ulnExecDirect(mStmt, const_cast<char *>("INSERT INTO r VALUES (7)"), SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(ulnExecDirect(mStmt, const_cast<char *>("SELECT v FROM r"), SQL_NTS), SQL_SUCCESS);
    void *sIrd = descOf(SQL_ATTR_IMP_ROW_DESC);
    EXPECT_EQ(ulnSetDescField(static_cast<ulnDesc *>(sIrd), 1, SQL_DESC_CONCISE_TYPE, argOf(SQL_VARCHAR)),
              SQL_SUCCESS);
    EXPECT_EQ(field16(sIrd, 1, SQL_DESC_CONCISE_TYPE), SQL_INTEGER);
    EXPECT_EQ(field16(sIrd, 1, SQL_DESC_TYPE), SQL_INTEGER);
}

}  // namespace
