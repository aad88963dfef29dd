// The describe calls against the SQL test server: column counts and descriptions,
// column attributes by field id, parameter descriptions and their round trips, and the
// error rows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ul/uln/ulnDescribe.h"
#include "ul/uln/ulnStmtAttr.h"
#include "ul/uln/ulnTypes.h"
#include "uln_test_sql_session.h"

namespace {

using zeph::test::SqlSessionTest;
namespace sql = zeph::test::sql;

// The ODBC code of an input parameter, as passed to ulnBindParameter.
constexpr int16_t kInput = 1;

// Each test works on the session's statement mStmt against one small table. The tests name columns
// by number, so the order i, v, n, c and the long name is part of what they assert.
class Describe : public SqlSessionTest {
protected:
    // One column for each kind of answer: an integer, a string with a length, a number with a
    // scale, a LOB without a fixed size, and a name long enough to be cut. Changing a length, a
    // scale or the order changes the expected rows in several tests.
    std::string initSql() const override
    {
        return "CREATE TABLE d (i INTEGER PRIMARY KEY, v VARCHAR(20), n NUMERIC(10,2), c CLOB, "
               "a_rather_long_column_name DOUBLE);"
               "INSERT INTO d VALUES (1, 'one', 1.5, 'text', 2.5);";
    }

    // Prepares without executing, as the describe calls need only the prepared statement. A failed
    // ASSERT leaves this helper but not the calling test, which then goes on to its own checks.
    void prepareSelect()
    {
        ASSERT_EQ(prepare(mStmt, "SELECT i, v, n, c, a_rather_long_column_name FROM d"), SQL_SUCCESS) << diag(mStmt);
    }

    // The diagnostic text starts with the five-character SQLSTATE, followed by a space and the
    // message. With no diagnostics the result is empty.
    std::string state() { return diag(mStmt).substr(0, 5); }
};

TEST_F(Describe, CountsAndDescribesTheColumnsOfASelect)
{
    prepareSelect();
    int16_t sCount = -1;
    ASSERT_EQ(ulnNumResultCols(mStmt, &sCount), SQL_SUCCESS) << diag(mStmt);
    EXPECT_EQ(sCount, 5);

    struct Row {
        uint16_t    mColumn;
        const char *mName;
        int16_t     mType;
        uint32_t    mSize;
        int16_t     mDigits;
    };
    // The size depends on the type: decimal digits for INTEGER and DOUBLE, the declared length for
    // VARCHAR, the precision for NUMERIC, and "no total" for the CLOB. Only NUMERIC(10,2) has
    // decimal digits other than 0.
    const Row kRows[] = {
        {.mColumn = 1, .mName = "i", .mType = 4, .mSize = 10, .mDigits = 0},
        {.mColumn = 2, .mName = "v", .mType = 12, .mSize = 20, .mDigits = 0},
        {.mColumn = 3, .mName = "n", .mType = 2, .mSize = 10, .mDigits = 2},
        {.mColumn = 4, .mName = "c", .mType = 40, .mSize = (uint32_t)ULN_TYPE_NO_TOTAL, .mDigits = 0},
        {.mColumn = 5, .mName = "a_rather_long_column_name", .mType = 8, .mSize = 15, .mDigits = 0},
    };
    for (const Row &sRow : kRows) {
        SCOPED_TRACE(sRow.mName);
        // Declared inside the loop, so each column starts from values that differ from the
        // expected ones and cannot pass with the answer of the column before.
        char     sName[64] = "";
        int16_t  sNameLength = -1, sType = 0, sDigits = -1, sNullable = -1;
        uint32_t sSize = 0;
        ASSERT_EQ(ulnDescribeCol(mStmt, sRow.mColumn, sName, sizeof(sName), &sNameLength, &sType, &sSize, &sDigits,
                                 &sNullable),
                  SQL_SUCCESS)
            << diag(mStmt);
        EXPECT_STREQ(sName, sRow.mName);
        EXPECT_EQ(sNameLength, (int16_t)std::strlen(sRow.mName));
        EXPECT_EQ(sType, sRow.mType);
        EXPECT_EQ(sSize, sRow.mSize);
        EXPECT_EQ(sDigits, sRow.mDigits);
        // Also holds for column i, although the table makes it the primary key.
        EXPECT_EQ(sNullable, SQL_NULLABLE);
    }
}

TEST_F(Describe, TruncatedNamesWarnWithTheFullLengthAndANullBufferGetsTheLengthAlone)
{
    prepareSelect();
    char    sName[8] = "";
    int16_t sNameLength = -1;
    int16_t sType = 0;
    // Eight bytes take seven characters and the terminator, "a_rathe", while the length output
    // gives all 25. The call is a warning, so the type is filled in as well, and the null outputs
    // are skipped.
    EXPECT_EQ(ulnDescribeCol(mStmt, 5, sName, sizeof(sName), &sNameLength, &sType, nullptr, nullptr, nullptr),
              SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(state(), "01004");
    EXPECT_STREQ(sName, "a_rathe");
    EXPECT_EQ(sNameLength, 25);
    EXPECT_EQ(sType, 8);

    // No name buffer: the name's length all the same, and the other outputs, without 01004.
    struct NullCase {
        uint16_t mColumn;
        int16_t  mLength;
        int16_t  mType;
        uint32_t mSize;
        int16_t  mDigits;
    } const kNullCases[] = {{5, 25, 8, 15, 0}, {3, 1, 2, 10, 2}};
    for (const NullCase &sCase : kNullCases) {
        SCOPED_TRACE(sCase.mColumn);
        // Reset to a value that no length can have, so each call has to write the length itself.
        sNameLength = -7;
        int16_t  sDigits = -7, sNullable = -7;
        uint32_t sSize = 0;
        sType = 0;
        EXPECT_EQ(ulnDescribeCol(mStmt, sCase.mColumn, nullptr, 0, &sNameLength, &sType, &sSize, &sDigits,
                                 &sNullable),
                  SQL_SUCCESS);
        // The warning of the call before the loop must be gone: a missing buffer is not a
        // truncation, and each call starts with cleared diagnostics.
        EXPECT_EQ(diag(mStmt), "");
        EXPECT_EQ(sNameLength, sCase.mLength);
        EXPECT_EQ(sType, sCase.mType);
        EXPECT_EQ(sSize, sCase.mSize);
        EXPECT_EQ(sDigits, sCase.mDigits);
        EXPECT_EQ(sNullable, SQL_NULLABLE);
        sNameLength = -7;
        // The same with a buffer length of 64: the null pointer alone decides that no text is
        // copied, whatever length goes with it.
        EXPECT_EQ(ulnDescribeCol(mStmt, sCase.mColumn, nullptr, 64, &sNameLength, nullptr, nullptr, nullptr, nullptr),
                  SQL_SUCCESS);
        EXPECT_EQ(sNameLength, sCase.mLength);
        // Every output may be null at once; the call still succeeds.
        EXPECT_EQ(ulnDescribeCol(mStmt, sCase.mColumn, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr),
                  SQL_SUCCESS);
        int16_t sLabelLength = -7;
        // The label, field 18, follows the same rule through ulnColAttribute.
        EXPECT_EQ(ulnColAttribute(mStmt, sCase.mColumn, 18, nullptr, 0, &sLabelLength, nullptr), SQL_SUCCESS);
        EXPECT_EQ(sLabelLength, sCase.mLength);
    }

    char    sLabel[4] = "";
    int16_t sLabelLength = 0;
    // Four bytes hold "a_r" and the terminator; the length is again the full 25.
    EXPECT_EQ(ulnColAttribute(mStmt, 5, 18, sLabel, sizeof(sLabel), &sLabelLength, nullptr), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(state(), "01004");
    EXPECT_STREQ(sLabel, "a_r");
    EXPECT_EQ(sLabelLength, 25);
}

TEST_F(Describe, ColumnAttributesByFieldId)
{
    prepareSelect();
    struct Row {
        uint16_t    mColumn;
        uint16_t    mField;
        int32_t     mNumber;   // when mText is null
        const char *mText;
    };
    // For the NUMERIC(10,2) column the length and octet length are both 22 while the precision is
    // 10, so bytes and digits must not be mixed up. The count, field 1001, is 5 whichever column
    // is named. The select uses no aliases, so name, label and base column name agree.
    const Row kRows[] = {
        {.mColumn = 3, .mField = 2, .mNumber = 2, .mText = nullptr},       // concise type NUMERIC
        {.mColumn = 3, .mField = 1002, .mNumber = 2, .mText = nullptr},    // type
        {.mColumn = 3, .mField = 1003, .mNumber = 22, .mText = nullptr},   // length
        {.mColumn = 3, .mField = 1013, .mNumber = 22, .mText = nullptr},   // octet length
        {.mColumn = 3, .mField = 1005, .mNumber = 10, .mText = nullptr},   // precision
        {.mColumn = 3, .mField = 1006, .mNumber = 2, .mText = nullptr},    // scale
        {.mColumn = 3, .mField = 9, .mNumber = 1, .mText = nullptr},       // fixed precision and scale
        {.mColumn = 3, .mField = 6, .mNumber = 169, .mText = nullptr},     // display size
        {.mColumn = 3, .mField = 10, .mNumber = 2, .mText = nullptr},      // updatable: unknown
        {.mColumn = 3, .mField = 11, .mNumber = 0, .mText = nullptr},      // auto unique
        {.mColumn = 3, .mField = 12, .mNumber = 0, .mText = nullptr},      // not case sensitive
        {.mColumn = 2, .mField = 12, .mNumber = 1, .mText = nullptr},      // VARCHAR is
        {.mColumn = 2, .mField = 1008, .mNumber = SQL_NULLABLE, .mText = nullptr},
        {.mColumn = 2, .mField = 1001, .mNumber = 5, .mText = nullptr},    // count
        {.mColumn = 2, .mField = 1011, .mNumber = 0, .mText = "v"},        // name
        {.mColumn = 2, .mField = 18, .mNumber = 0, .mText = "v"},          // label
        {.mColumn = 2, .mField = 22, .mNumber = 0, .mText = "v"},          // base column name
        {.mColumn = 2, .mField = 15, .mNumber = 0, .mText = "d"},          // table name
        {.mColumn = 2, .mField = 23, .mNumber = 0, .mText = "d"},          // base table name
    };
    for (const Row &sRow : kRows) {
        SCOPED_TRACE(testing::Message() << "column " << sRow.mColumn << " field " << sRow.mField);
        // Every call gets both a text buffer and a number, whichever the field uses. The starting
        // values show which of the two was written.
        char    sText[64] = "?";
        int16_t sLength = -1;
        int32_t sNumber = -99;
        ASSERT_EQ(ulnColAttribute(mStmt, sRow.mColumn, sRow.mField, sText, sizeof(sText), &sLength, &sNumber),
                  SQL_SUCCESS)
            << diag(mStmt);
        if (sRow.mText == nullptr) {
            EXPECT_EQ(sNumber, sRow.mNumber);
        } else {
            EXPECT_STREQ(sText, sRow.mText);
            EXPECT_EQ(sLength, (int16_t)std::strlen(sRow.mText));
            // A text field leaves the number output alone.
            EXPECT_EQ(sNumber, -99);
        }
    }
}

TEST_F(Describe, EveryTextFieldIsTerminatedEvenWhenTheRecordHasNone)
{
    prepareSelect();
    for (uint16_t sField : {14, 16, 17, 27, 28, 29}) {
        SCOPED_TRACE(sField);
        char    sText[64];
        // Filled without any terminator, so the strlen below is meaningful only if the call wrote
        // one, even for an empty text.
        std::memset(sText, 'x', sizeof(sText));
        int16_t sLength = -1;
        ASSERT_EQ(ulnColAttribute(mStmt, 1, sField, sText, sizeof(sText), &sLength, nullptr), SQL_SUCCESS)
            << diag(mStmt);
        EXPECT_EQ(sLength, (int16_t)std::strlen(sText));
    }
}

TEST_F(Describe, ACharacterLobIsALongTypeUnderLongDataCompatibility)
{
    prepareSelect();
    // This server carries CLOB columns as VARCHAR: the record is made a CLOB here.
    ulnDescRec *sRecord = ulnStmtGetIrdRec(mStmt, 4);
    ASSERT_NE(sRecord, nullptr);
    sRecord->mMeta.mMType = ULN_MTYPE_CLOB;
    sRecord->mMeta.mConciseType = 40;
    sRecord->mMeta.mVerboseType = 40;
    for (uint8_t sCompat : {0, 1}) {
        SCOPED_TRACE((int)sCompat);
        // Set after the prepare and changed between the two rounds: the setting is applied when
        // the column is described, not when the record is built.
        ulnDbcSetLongDataCompat(mDbc, sCompat);
        const int16_t sExpected = sCompat == 1 ? -1 : 40;  // SQL_LONGVARCHAR or SQL_CLOB
        int16_t       sType = 0;
        ASSERT_EQ(ulnDescribeCol(mStmt, 4, nullptr, 0, nullptr, &sType, nullptr, nullptr, nullptr), SQL_SUCCESS)
            << diag(mStmt);
        EXPECT_EQ(sType, sExpected);
        // Both the concise type and the type field have to follow the setting, in step with
        // ulnDescribeCol.
        for (uint16_t sField : {2, 1002}) {
            int32_t sNumber = 0;
            ASSERT_EQ(ulnColAttribute(mStmt, 4, sField, nullptr, 0, nullptr, &sNumber), SQL_SUCCESS);
            EXPECT_EQ(sNumber, sExpected);
        }
        int32_t sCaseSensitive = -1;
        ASSERT_EQ(ulnColAttribute(mStmt, 4, 12, nullptr, 0, nullptr, &sCaseSensitive), SQL_SUCCESS);
        // Only the reported type changes with the setting; the column counts as case sensitive in
        // both rounds.
        EXPECT_EQ(sCaseSensitive, 1);
    }
}

TEST_F(Describe, TheBookmarkColumnIsDescribedOnlyWhileBookmarksAreOn)
{
    struct Row {
        uint32_t mBookmarks;
        int16_t  mType;
        uint32_t mSize;
        int32_t  mOctets;
    };
    // A variable-length bookmark is described as a BIGINT of 8 bytes, the fixed one as an INTEGER
    // of 4.
    const Row kRows[] = {
        {.mBookmarks = SQL_UB_VARIABLE, .mType = -5, .mSize = 20, .mOctets = 8},
        {.mBookmarks = SQL_UB_ON, .mType = 4, .mSize = 10, .mOctets = 4},
    };
    for (const Row &sRow : kRows) {
        SCOPED_TRACE(sRow.mBookmarks);
        // A statement of its own for each setting, with the attribute set before the prepare, so
        // that neither round sees the other's bookmark column.
        ulnStmt *sStmt = newStatement();
        ASSERT_EQ(ulnSetStmtAttr(sStmt, SQL_ATTR_USE_BOOKMARKS, (void *)(uintptr_t)sRow.mBookmarks), SQL_SUCCESS)
            << diag(sStmt);
        ASSERT_EQ(prepare(sStmt, "SELECT i, v FROM d"), SQL_SUCCESS) << diag(sStmt);
        char     sName[8] = "";
        int16_t  sType = 0, sDigits = -1, sNullable = -1;
        uint32_t sSize = 0;
        ASSERT_EQ(ulnDescribeCol(sStmt, 0, sName, sizeof(sName), nullptr, &sType, &sSize, &sDigits, &sNullable),
                  SQL_SUCCESS)
            << diag(sStmt);
        // The bookmark has no name in the table; it is described under its column number, "0".
        EXPECT_STREQ(sName, "0");
        EXPECT_EQ(sType, sRow.mType);
        EXPECT_EQ(sSize, sRow.mSize);
        EXPECT_EQ(sDigits, 0);
        EXPECT_EQ(sNullable, 0);
        int32_t sNumber = 0;
        ASSERT_EQ(ulnColAttribute(sStmt, 0, 1013, nullptr, 0, nullptr, &sNumber), SQL_SUCCESS);
        EXPECT_EQ(sNumber, sRow.mOctets);
        ASSERT_EQ(ulnColAttribute(sStmt, 0, 1002, nullptr, 0, nullptr, &sNumber), SQL_SUCCESS);
        EXPECT_EQ(sNumber, sRow.mType);
        // A marker: success with the value still 77 shows that nothing was written.
        sNumber = 77;
        ASSERT_EQ(ulnColAttribute(sStmt, 0, 1003, nullptr, 0, nullptr, &sNumber), SQL_SUCCESS);
        EXPECT_EQ(sNumber, 77);  // any other field of the bookmark answers nothing
        EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_STMT, sStmt), SQL_SUCCESS);
    }
}

TEST_F(Describe, ErrorRows)
{
    prepareSelect();
    // Sixteen bytes, the length that the calls below pass for it.
    char    sText[16];
    int16_t sShort = 0;
    int32_t sNumber = 0;
    struct Row {
        const char *mCase;
        // One signature for all the calls, so the table can hold them as plain function pointers.
        // The lambdas capture nothing, which this conversion requires, and leave unnamed the
        // outputs they do not use.
        int16_t (*mCall)(ulnStmt *, char *, int16_t *, int32_t *);
        const char *mState;
        const char *mMessage;
    };
    // Radix and interval code fail for different reasons. Field 32 has a row in the attribute
    // table that answers with an error, hence HYC00, while 1007 has no row at all, hence HY091.
    // The last case works because the prepared SELECT has no parameter markers, so even number 1
    // is out of range.
    const Row kRows[] = {
        {"column 0 without bookmarks",
         [](ulnStmt *s, char *t, int16_t *, int32_t *) {
             return ulnDescribeCol(s, 0, t, 16, nullptr, nullptr, nullptr, nullptr, nullptr);
         },
         "07009", "Invalid descriptor index : 0."},
        {"column past the last",
         [](ulnStmt *s, char *t, int16_t *, int32_t *) {
             return ulnDescribeCol(s, 6, t, 16, nullptr, nullptr, nullptr, nullptr, nullptr);
         },
         "07009", "Invalid descriptor index : 6."},
        {"negative name buffer length",
         [](ulnStmt *s, char *t, int16_t *, int32_t *) {
             return ulnDescribeCol(s, 1, t, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
         },
         "HY090", "Invalid string or buffer length : -1."},
        {"attribute of column 0 without bookmarks",
         [](ulnStmt *s, char *t, int16_t *l, int32_t *n) { return ulnColAttribute(s, 0, 1002, t, 16, l, n); },
         "07009", "Invalid descriptor index : 0."},
        {"attribute past the last column",
         [](ulnStmt *s, char *t, int16_t *l, int32_t *n) { return ulnColAttribute(s, 9, 1002, t, 16, l, n); },
         "07009", "Invalid descriptor index : 9."},
        {"radix",
         [](ulnStmt *s, char *t, int16_t *l, int32_t *n) { return ulnColAttribute(s, 1, 32, t, 16, l, n); },
         "HYC00", "This optional feature is not implemented."},
        {"interval code is no field of this call",
         [](ulnStmt *s, char *t, int16_t *l, int32_t *n) { return ulnColAttribute(s, 1, 1007, t, 16, l, n); },
         "HY091", "Invalid descriptor field identifier : 1007."},
        {"negative text buffer length",
         [](ulnStmt *s, char *t, int16_t *l, int32_t *n) { return ulnColAttribute(s, 1, 1011, t, -2, l, n); },
         "HY090", "Invalid string or buffer length : -2."},
        {"null count",
         [](ulnStmt *s, char *, int16_t *, int32_t *) { return ulnNumResultCols(s, nullptr); },
         "HY009", "Invalid use of null pointer."},
        {"null parameter count",
         [](ulnStmt *s, char *, int16_t *, int32_t *) { return ulnNumParams(s, nullptr); },
         "HY009", "Invalid use of null pointer."},
        {"parameter of a statement without any",
         [](ulnStmt *s, char *, int16_t *, int32_t *) {
             return ulnDescribeParam(s, 1, nullptr, nullptr, nullptr, nullptr);
         },
         "07009", "Invalid descriptor index : 1."},
    };
    for (const Row &sRow : kRows) {
        SCOPED_TRACE(sRow.mCase);
        EXPECT_EQ(sRow.mCall(mStmt, sText, &sShort, &sNumber), SQL_ERROR);
        EXPECT_EQ(diag(mStmt), std::string(sRow.mState) + " " + sRow.mMessage);
        // All the calls share one statement. A count of 1 shows that each refusal leaves a single
        // record and that the one before it was cleared.
        EXPECT_EQ(diagCount(mStmt), 1);
    }
}

TEST_F(Describe, AnInsertHasNoColumnsAndDescribesItsParameters)
{
    ASSERT_EQ(prepare(mStmt, "INSERT INTO d (i, v) VALUES (?, ?)"), SQL_SUCCESS) << diag(mStmt);
    int16_t sCount = -1;
    ASSERT_EQ(ulnNumResultCols(mStmt, &sCount), SQL_SUCCESS);
    EXPECT_EQ(sCount, 0);
    // The same call on a SELECT gives 07009 for a bad column. Here there are no result columns at
    // all, and the state is a different one.
    EXPECT_EQ(ulnDescribeCol(mStmt, 1, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr), SQL_ERROR);
    // The refusal of a statement without rows, as the error table words it.
    const ulnErrorRow &sNoRows = gUlnErrorRows[ULN_EI_07005_NOT_CURSOR & 0xFFF];
    EXPECT_EQ(diag(mStmt), std::string(sNoRows.mSQLSTATE) + " " + sNoRows.mMessage);
    int32_t sNumber = -1;
    // The count can be asked even without columns: it answers 0, and column number 1 is not
    // checked against the empty result.
    ASSERT_EQ(ulnColAttribute(mStmt, 1, 1001, nullptr, 0, nullptr, &sNumber), SQL_SUCCESS) << diag(mStmt);
    EXPECT_EQ(sNumber, 0);

    ASSERT_EQ(ulnNumParams(mStmt, &sCount), SQL_SUCCESS);
    EXPECT_EQ(sCount, 2);

    // A bound parameter answers from its binding without asking the server.
    char    sValue[21] = "x";
    int32_t sIndicator = SQL_NTS;
    ASSERT_EQ(ulnBindParameter(mStmt, 2, nullptr, kInput, SQL_C_CHAR, SQL_VARCHAR, 20, 0, sValue, sizeof(sValue),
                               &sIndicator),
              SQL_SUCCESS)
        << diag(mStmt);
    // Taken after the bind, so the difference counts only the requests made by ulnDescribeParam.
    uint32_t sAsked = mServer->opCount(sql::kOpParamInfoGet);
    int16_t  sType = 0, sDigits = -1, sNullable = -1;
    uint32_t sSize = 0;
    ASSERT_EQ(ulnDescribeParam(mStmt, 2, &sType, &sSize, &sDigits, &sNullable), SQL_SUCCESS) << diag(mStmt);
    EXPECT_EQ(sType, SQL_VARCHAR);
    EXPECT_EQ(sSize, 20u);
    EXPECT_EQ(sDigits, 0);
    EXPECT_EQ(mServer->opCount(sql::kOpParamInfoGet), sAsked);

    // An unbound one is asked of the server, once for every parameter.
    ASSERT_EQ(ulnDescribeParam(mStmt, 1, &sType, &sSize, &sDigits, &sNullable), SQL_SUCCESS) << diag(mStmt);
    EXPECT_EQ(mServer->opCount(sql::kOpParamInfoGet), sAsked + 1);
    EXPECT_EQ(sType, SQL_VARCHAR);  // the server knows no parameter types: VARCHAR
    EXPECT_EQ(sSize, 65535u);

    // The size is the parameter's length in bytes: a national string of 10 characters
    // takes three bytes a character.
    ASSERT_EQ(ulnBindParameter(mStmt, 1, nullptr, kInput, SQL_C_CHAR, SQL_WVARCHAR, 10, 0, sValue, sizeof(sValue),
                               &sIndicator),
              SQL_SUCCESS)
        << diag(mStmt);
    ASSERT_EQ(ulnDescribeParam(mStmt, 1, &sType, &sSize, &sDigits, &sNullable), SQL_SUCCESS) << diag(mStmt);
    EXPECT_EQ(sType, SQL_WVARCHAR);
    EXPECT_EQ(sSize, 30u);

    // The statement has two parameters and they are numbered from 1, so 3 and 0 lie just outside
    // on either side. Unlike column 0, parameter 0 has no bookmark meaning.
    EXPECT_EQ(ulnDescribeParam(mStmt, 3, &sType, nullptr, nullptr, nullptr), SQL_ERROR);
    EXPECT_EQ(diag(mStmt), "07009 Invalid descriptor index : 3.");
    EXPECT_EQ(ulnDescribeParam(mStmt, 0, &sType, nullptr, nullptr, nullptr), SQL_ERROR);
    EXPECT_EQ(state(), "07009");
}

TEST_F(Describe, ADeferredPrepareIsSentByTheFirstDescribeCall)
{
    // Has to be set before the prepare, which it holds back.
    ASSERT_EQ(ulnSetStmtAttr(mStmt, DEFER_PREPARES, (void *)(uintptr_t)1), SQL_SUCCESS) << diag(mStmt);
    uint32_t sPrepares = mServer->opCount(sql::kOpPrepare);
    prepareSelect();
    // The prepare has reported success, yet the server has not received it.
    EXPECT_EQ(mServer->opCount(sql::kOpPrepare), sPrepares);
    int16_t sCount = -1;
    ASSERT_EQ(ulnNumResultCols(mStmt, &sCount), SQL_SUCCESS) << diag(mStmt);
    EXPECT_EQ(sCount, 5);
    // The count of 5 can come only from the server, so the waiting prepare is sent first, once.
    EXPECT_EQ(mServer->opCount(sql::kOpPrepare), sPrepares + 1);
    char sName[8] = "";
    ASSERT_EQ(ulnDescribeCol(mStmt, 2, sName, sizeof(sName), nullptr, nullptr, nullptr, nullptr, nullptr),
              SQL_SUCCESS);
    EXPECT_STREQ(sName, "v");
    // The second describe call uses what the first one fetched; another prepare would make the
    // difference 2.
    EXPECT_EQ(mServer->opCount(sql::kOpPrepare), sPrepares + 1);
}

// Needs no session, as it checks only the static table that ulnColAttribute answers from.
TEST(ColAttributeTable, FieldIdsAreUniqueAndEachRowAnswersOneWay)
{
    for (uint32_t i = 0; i < ulnColAttributeTableSize; i++) {
        const ulnColAttributeRow &sRow = ulnColAttributeTable[i];
        SCOPED_TRACE(sRow.mName);
        // Compares addresses, not contents: if two rows had the same field id, the lookup would
        // return the same row for both and one of them would fail here.
        EXPECT_EQ(ulnColAttributeFind(sRow.mField), &sRow);
        // Each comparison counts as 0 or 1, so a sum of 1 means exactly one of number getter, text
        // getter and error is set. A row with none gives 0, and a row with two gives 2.
        EXPECT_EQ((sRow.mNumber != nullptr) + (sRow.mText != nullptr) + (sRow.mError != 0), 1);
    }
    // The missing row behind the HY091 case in ErrorRows: an id without a row gives null, not a
    // neighbouring row.
    EXPECT_EQ(ulnColAttributeFind(1007), nullptr);
}

}  // namespace
