// SQLGetData over hand-built raw rows in a statement's row cache (pieces and SQL_NO_DATA,
// a value complete with another warning, going back to a partly read column, the
// bookmark column, the checks before any conversion, the current row of a rowset, the
// reset the fetch core asks for), then end to end against the SQL test server with
// SQLFetch and SQLMoreResults.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ul/uln/ulnCache.h"
#include "ul/uln/ulnCursor.h"
#include "ul/uln/ulnDesc.h"
#include "ul/uln/ulnExecute.h"
#include "ul/uln/ulnFetch.h"
#include "ul/uln/ulnGetData.h"
#include "ul/uln/ulnOdbc.h"
#include "ul/uln/ulnStmtAttr.h"
#include "uln_test_conv.h"
#include "uln_test_sql_session.h"
#include "uln_test_trace.h"

namespace {

using zeph::test::be;
using zeph::test::rawInt;
using zeph::test::rawVarchar;

using zeph::test::ConvFixture;
using zeph::test::diagState;

std::string rawDouble(double aValue)
{
    uint64_t sBits;
    memcpy(&sBits, &aValue, 8);
    return be(sBits, 8);
}

// A statement in S6 whose cache holds raw rows of the given server types, described as
// the fetch-begin reply describes them, with the cursor on row 1.
struct GetDataFixture : ConvFixture {
    ulnStmt                 *mStmt = mHandles.mStmt;
    ulnCache                *mCache = nullptr;
    // Owns the bytes of the rows. Members are destroyed after the destructor's body has run, so
    // the rows outlive the cache.
    std::vector<std::string> mRows;

    explicit GetDataFixture(std::vector<uint32_t> aMTYPEs)
    {
        EXPECT_EQ(ulnStmtCreateCache(mStmt), 0);
        mCache = mStmt->mCache;
        for (size_t i = 0; i < aMTYPEs.size(); i++) {
            // Column records are numbered from 1, so the type at index i belongs to record i + 1.
            record(mStmt->mAttrIrd, (uint16_t)(i + 1))->mMeta.mMType = aMTYPEs[i];
        }
        EXPECT_EQ(ulnCachePrepareColumnInfoArray(mCache, (uint16_t)aMTYPEs.size()), 0);
        // Slot 0 is the bookmark column, a BIGINT, so there is one slot more than there are types:
        // two types give slots 0, 1 and 2.
        for (uint16_t i = 0; i <= aMTYPEs.size(); i++) {
            ulnColumn *sSlot = ulnCacheGetColumn(mCache, i);
            *sSlot = ulnColumn{};
            sSlot->mColumnNumber = i;
            sSlot->mMTYPE = (uint16_t)(i == 0 ? ULN_MTYPE_BIGINT : aMTYPEs[i - 1]);
        }
        mCache->mIsInvalidated = 0;
        // Room for 100 rows up front, since addRow gives the cache a pointer into the string. If
        // the vector grew, its strings would move, and a short string can keep its characters
        // inside the object, so the pointer would dangle. A test must not add more than 100 rows.
        mRows.reserve(100);
        ULN_OBJ_SET_STATE(mStmt, ULN_S_S6);
        // The row that is read follows from both numbers: position 1 with row 2 of the rowset
        // reads the second cached row, and so does position 2 with row 1.
        mStmt->mCursor.mPosition = 1;
        mStmt->mCursor.mRowInRowset = 1;
    }
    ~GetDataFixture()
    {
        // The cache is destroyed while the statement still exists, and the pointer is cleared so
        // that freeing the handles later finds no cache.
        ulnCacheDestroy(mStmt->mCache);
        mStmt->mCache = nullptr;
    }

    static ulnDescRec *record(ulnDesc *aDesc, uint16_t aIndex)
    {
        ulnDescRec *sRec = ulnDescGetDescRec(aDesc, aIndex);
        if (sRec == nullptr) {
            EXPECT_EQ(ulnDescRecCreate(aDesc, &sRec), 0);
            ulnDescRecInitialize(aDesc, sRec, aIndex);
            EXPECT_EQ(ulnDescAddDescRec(aDesc, sRec), 0);
        }
        return sRec;
    }
    void addRow(const std::string &aRaw)
    {
        mRows.push_back(aRaw);
        std::string &sRow = mRows.back();
        ASSERT_EQ(ulnCacheAddNewRP(mCache, reinterpret_cast<uint8_t *>(sRow.data()), (uint32_t)sRow.size()), 0);
    }
    int16_t get(uint16_t aColumn, int16_t aType, void *aBuffer, int32_t aLength, int32_t *aInd)
    {
        return ulnGetData(mStmt, aColumn, aType, aBuffer, aLength, aInd);
    }
    // A text piece: return code, text and the length indicator.
    struct Piece {
        int16_t     mReturn;
        std::string mText;
        int32_t     mInd;
    };
    // Reads a column through a buffer of aSize bytes, at most 64. The indicator starts at 12345,
    // so that value coming back means that the call did not write it. The buffer becomes a string
    // only on success: otherwise it may still be all # with no terminator to stop at.
    Piece text(uint16_t aColumn, int32_t aSize)
    {
        char    sBuffer[64];
        int32_t sInd = 12345;
        memset(sBuffer, '#', sizeof(sBuffer));
        int16_t sReturn = get(aColumn, SQL_C_CHAR, sBuffer, aSize, &sInd);
        return {sReturn, ulnSucceeded(sReturn) ? std::string(sBuffer) : std::string(), sInd};
    }
    std::string state(std::string *aMessage = nullptr) { return diagState(mStmt, aMessage); }
};

TEST(ulnGetData, DeliversACutValueInPiecesThenNoData)
{
    GetDataFixture sFx({ULN_MTYPE_VARCHAR});
    sFx.addRow(rawVarchar("abcdefghij"));
    struct Step {
        int16_t     mReturn;
        std::string mText;
        int32_t     mInd;
        const char *mState;
    };
    // A 4-byte buffer takes three characters and the terminator. The indicator tells what was left
    // before the piece was taken, so ten characters count down 10, 7, 4, 1. The last piece fits
    // and is a plain success; the calls after it give SQL_NO_DATA and leave the indicator alone.
    const Step sSteps[] = {
        {SQL_SUCCESS_WITH_INFO, "abc", 10, "01004"},
        {SQL_SUCCESS_WITH_INFO, "def", 7, "01004"},
        {SQL_SUCCESS_WITH_INFO, "ghi", 4, "01004"},
        {SQL_SUCCESS, "j", 1, ""},
        {SQL_NO_DATA, "", 12345, ""},
        {SQL_NO_DATA, "", 12345, ""},
    };
    for (size_t i = 0; i < std::size(sSteps); i++) {
        SCOPED_TRACE(i);
        GetDataFixture::Piece sPiece = sFx.text(1, 4);
        EXPECT_EQ(sPiece.mReturn, sSteps[i].mReturn);
        EXPECT_EQ(sPiece.mText, sSteps[i].mText);
        EXPECT_EQ(sPiece.mInd, sSteps[i].mInd);
        EXPECT_EQ(sFx.state(), sSteps[i].mState);
    }
    EXPECT_EQ(sFx.mStmt->mGDColumnNumber, 1);
    EXPECT_EQ(ULN_OBJ_GET_STATE(sFx.mStmt), ULN_S_S6);
}

// A value delivered whole with another warning is done: the next call is SQL_NO_DATA,
// not a second delivery of the same value.
TEST(ulnGetData, AValueCompleteWithAFractionWarningIsDone)
{
    GetDataFixture sFx({ULN_MTYPE_DOUBLE});
    sFx.addRow(rawDouble(2.5));
    int32_t sValue = 0;
    int32_t sInd = 0;
    // 2.5 does not fit a long exactly, so 2 is delivered with 01S07. Nothing is left to fetch,
    // although the return code is the same as for a cut text.
    EXPECT_EQ(sFx.get(1, SQL_C_LONG, &sValue, 4, &sInd), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(sFx.state(), "01S07");
    EXPECT_EQ(sValue, 2);
    EXPECT_EQ(sInd, 4);
    EXPECT_EQ(sFx.get(1, SQL_C_LONG, &sValue, 4, &sInd), SQL_NO_DATA);
    EXPECT_EQ(sFx.state(), "");
}

// Each call leaves one record: a frequent call's at the high level, a failure at the low.
TEST(ulnGetData, TracesEachCallAndItsFailure)
{
    GetDataFixture sFx({ULN_MTYPE_VARCHAR});
    sFx.addRow(rawVarchar("abc"));
    struct Case {
        const char *mLevel;
        bool        mSuccessTraced;
    };
    for (const Case &sCase : {Case{"high", true}, Case{"low", false}}) {
        SCOPED_TRACE(sCase.mLevel);
        // Forgets the column read last and the decoded row, so the second round reads the value
        // anew. Without this its first call would find the value already read out in the first
        // round.
        sFx.mStmt->mGDColumnNumber = -1;
        sFx.mCache->mSlotRowPosition = -1;
        zeph::test::TraceCapture sTrace(sCase.mLevel);
        char sBuffer[8];
        EXPECT_EQ(sFx.get(1, SQL_C_CHAR, sBuffer, 4, nullptr), SQL_SUCCESS);
        EXPECT_EQ(sFx.get(1, SQL_C_CHAR, sBuffer, 4, nullptr), SQL_NO_DATA);
        EXPECT_EQ(sFx.get(7, SQL_C_LONG, sBuffer, 123, nullptr), SQL_ERROR);
        const std::string sAll = sTrace.finish();
        // The number after ctype is the C type: 1 is SQL_C_CHAR, and 4 in the failing call below
        // is SQL_C_LONG. That call asks for column 7 of a one-column row, and its record must
        // appear at both levels.
        const std::string sSuccess = "ulnGetData        | [ 1 ctype:   1 buf: ";
        size_t            sAt = sAll.find(sSuccess);
        EXPECT_EQ(sAt != std::string::npos, sCase.mSuccessTraced) << sAll;
        if (sAt != std::string::npos) {
            // The expected ending has 10 characters before its newline, so finding it 10 before
            // the first newline shows that it closes this same record, with no fail after it.
            EXPECT_EQ(sAll.find(" len:   4]\n", sAt), sAll.find('\n', sAt) - 10) << sAll;
        }
        size_t sFail = sAll.find("ulnGetData        | [ 7 ctype:   4 buf: ");
        ASSERT_NE(sFail, std::string::npos) << sAll;
        EXPECT_EQ(sAll.substr(sAll.find(" len:", sFail), 16), " len: 123] fail\n");
    }
}

TEST(ulnGetData, RefusesToGoBackToAPartlyReadColumn)
{
    GetDataFixture sFx({ULN_MTYPE_INTEGER, ULN_MTYPE_VARCHAR, ULN_MTYPE_VARCHAR});
    sFx.addRow(rawInt(42) + rawVarchar("second") + rawVarchar("third column"));

    // Whole values in any order are fine.
    EXPECT_EQ(sFx.text(3, 64).mText, "third column");
    EXPECT_EQ(sFx.text(2, 64).mText, "second");
    int32_t sValue = 0;
    EXPECT_EQ(sFx.get(1, SQL_C_LONG, &sValue, 4, nullptr), SQL_SUCCESS);
    EXPECT_EQ(sValue, 42);

    // Column 3 cut, then column 2, then column 3 again.
    sFx.mStmt->mGDColumnNumber = -1;
    sFx.mCache->mSlotRowPosition = -1;
    // Five bytes take only thir of the 12 characters, so column 3 is still partly read when column
    // 2 is asked for.
    EXPECT_EQ(sFx.text(3, 5).mText, "thir");
    EXPECT_EQ(sFx.text(2, 64).mReturn, SQL_SUCCESS);
    std::string sMessage;
    EXPECT_EQ(sFx.text(3, 5).mReturn, SQL_ERROR);
    EXPECT_EQ(sFx.state(&sMessage), "HY013");
    EXPECT_EQ(sMessage, "Memory management error ulnGetDataMain.");
}

TEST(ulnGetData, ChecksTheBookmarkColumnByTheBookmarkKind)
{
    struct Case {
        uint32_t    mUse;
        int16_t     mType;
        int16_t     mReturn;
        const char *mState;
    };
    // Each bookmark kind goes with its own C types: variable takes SQL_C_BINARY, kind 1 takes
    // SQL_C_BOOKMARK or SQL_C_DEFAULT, and a mismatch is HY003. With bookmarks off, column 0
    // counts as a column that does not exist, which is 07009.
    const Case sCases[] = {
        {SQL_UB_OFF, SQL_C_BOOKMARK, SQL_ERROR, "07009"},
        {SQL_UB_VARIABLE, SQL_C_BOOKMARK, SQL_ERROR, "HY003"},
        {SQL_UB_VARIABLE, SQL_C_DEFAULT, SQL_ERROR, "HY003"},
        {SQL_UB_VARIABLE, SQL_C_BINARY, SQL_SUCCESS, ""},
        {1, SQL_C_BINARY, SQL_ERROR, "HY003"},
        {1, SQL_C_CHAR, SQL_ERROR, "HY003"},
        {1, SQL_C_BOOKMARK, SQL_SUCCESS, ""},
        {1, SQL_C_DEFAULT, SQL_SUCCESS, ""},
    };
    GetDataFixture sFx({ULN_MTYPE_INTEGER});
    sFx.addRow(rawInt(1));
    sFx.addRow(rawInt(2));
    // On row 2, so that a correct bookmark cannot be mistaken for a fixed first value.
    sFx.mStmt->mCursor.mPosition = 2;
    for (const Case &sCase : sCases) {
        SCOPED_TRACE(testing::Message() << sCase.mUse << " " << sCase.mType);
        sFx.mStmt->mAttrUseBookmarks = sCase.mUse;
        sFx.mStmt->mGDColumnNumber = -1;
        sFx.mCache->mSlotRowPosition = -1;
        uint8_t sBytes[8] = {};
        int32_t sInd = 0;
        EXPECT_EQ(sFx.get(0, sCase.mType, sBytes, 8, &sInd), sCase.mReturn);
        EXPECT_EQ(sFx.state(), sCase.mState);
        if (sCase.mReturn == SQL_SUCCESS) {
            // The bookmark is the row's position: 8 bytes when variable, else 4.
            int64_t sBookmark = 0;
            // sInd gives the number of bytes written. On a little-endian machine a 4-byte bookmark
            // fills the low half of the zeroed 64-bit value, so both sizes compare with 2.
            memcpy(&sBookmark, sBytes, (size_t)sInd);
            EXPECT_EQ(sBookmark, 2);
            EXPECT_EQ(sInd, sCase.mUse == SQL_UB_VARIABLE ? 8 : 4);
        }
    }
    std::string sMessage;
    uint8_t     sBookmarkOut[8] = {};
    // The loop checked only the states; two of its refusals are repeated here for their message
    // texts.
    sFx.mStmt->mAttrUseBookmarks = SQL_UB_OFF;
    (void)sFx.get(0, SQL_C_BOOKMARK, sBookmarkOut, 8, nullptr);
    EXPECT_EQ(sFx.state(&sMessage), "07009");
    EXPECT_EQ(sMessage, "Invalid descriptor index : 0.");
    sFx.mStmt->mAttrUseBookmarks = SQL_UB_VARIABLE;
    (void)sFx.get(0, SQL_C_BOOKMARK, sBookmarkOut, 8, nullptr);
    EXPECT_EQ(sFx.state(&sMessage), "HY003");
    EXPECT_EQ(sMessage, "Data type in program out of range");
}

TEST(ulnGetData, RefusesRequestsItCannotServe)
{
    GetDataFixture sFx({ULN_MTYPE_INTEGER, ULN_MTYPE_VARCHAR});
    sFx.addRow(rawInt(7) + rawVarchar("x"));
    char    sBuffer[16];
    int32_t sInd = 0;
    struct Case {
        const char *mName;
        // A plain function pointer, so the setups capture nothing and get the fixture as an
        // argument. Null means that the case needs no setup.
        void (*mSetUp)(GetDataFixture &);
        uint16_t    mColumn;
        int16_t     mType;
        const char *mState;
        const char *mMessage;
    };
    const Case sCases[] = {
        {"column past the last", nullptr, 3, SQL_C_CHAR, "07009", "Invalid descriptor index : 3."},
        {"unknown target type", nullptr, 1, 12345, "HY003", "Invalid application buffer type : 12345."},
        {"SQL_ARD_TYPE without an ARD record", nullptr, 2, SQL_ARD_TYPE, "HY013",
         "Memory management error ulnGetDataMain : no IRD record"},
        {"after the end", [](GetDataFixture &aFx) { aFx.mStmt->mCursor.mPosition = ULN_CURSOR_POS_AFTER_END; }, 1,
         SQL_C_CHAR, "HY109", "Invalid cursor position. The cursor position was AFTER END or BEFORE START."},
        {"before the start", [](GetDataFixture &aFx) { aFx.mStmt->mCursor.mPosition = ULN_CURSOR_POS_BEFORE_START; },
         1, SQL_C_CHAR, "HY109", "Invalid cursor position. The cursor position was AFTER END or BEFORE START."},
        {"cache invalidated", [](GetDataFixture &aFx) { aFx.mCache->mIsInvalidated = 1; }, 1, SQL_C_CHAR, "HY109",
         "Invalid cursor position."},
        {"row not cached", [](GetDataFixture &aFx) { aFx.mStmt->mCursor.mRowInRowset = 2; }, 1, SQL_C_CHAR, "HY013",
         "Memory management error ulnGetDataMain : ulnRow was NULL"},
    };
    for (const Case &sCase : sCases) {
        SCOPED_TRACE(sCase.mName);
        // Each case starts from row 1 and a valid cache, since a setup changes the shared fixture
        // and would otherwise spoil the cases after it.
        sFx.mStmt->mCursor.mPosition = 1;
        sFx.mStmt->mCursor.mRowInRowset = 1;
        sFx.mCache->mIsInvalidated = 0;
        if (sCase.mSetUp != nullptr) {
            sCase.mSetUp(sFx);
        }
        std::string sMessage;
        EXPECT_EQ(sFx.get(sCase.mColumn, sCase.mType, sBuffer, sizeof(sBuffer), &sInd), SQL_ERROR);
        EXPECT_EQ(sFx.state(&sMessage), sCase.mState);
        EXPECT_EQ(sMessage, sCase.mMessage);
    }

    // SQL_ARD_TYPE takes the ARD record's type.
    sFx.mStmt->mCursor.mRowInRowset = 1;
    // The record is made only now, because the SQL_ARD_TYPE case above needs it to be missing.
    GetDataFixture::record(sFx.mStmt->mAttrArd, 2)->mMeta.mCType = ULN_CTYPE_CHAR;
    EXPECT_EQ(sFx.get(2, SQL_ARD_TYPE, sBuffer, sizeof(sBuffer), &sInd), SQL_SUCCESS);
    EXPECT_STREQ(sBuffer, "x");

    // A statement without a cache.
    ulnCache *sCache = sFx.mStmt->mCache;
    // The cache is only taken off the statement and is put back below, so that the fixture's
    // destructor can still destroy it.
    sFx.mStmt->mCache = nullptr;
    std::string sMessage;
    EXPECT_EQ(sFx.get(1, SQL_C_CHAR, sBuffer, sizeof(sBuffer), &sInd), SQL_ERROR);
    EXPECT_EQ(sFx.state(&sMessage), "HY013");
    EXPECT_EQ(sMessage, "Memory management error ulnGetDataMain : ulnCache was NULL");
    sFx.mStmt->mCache = sCache;
}

TEST(ulnGetData, ReadsTheCurrentRowOfTheRowsetNotTheRowCopiedLast)
{
    GetDataFixture sFx({ULN_MTYPE_VARCHAR});
    sFx.addRow(rawVarchar("first"));
    sFx.addRow(rawVarchar("second"));
    ASSERT_EQ(ulnStmtSetAttrCursorScrollable(sFx.mStmt, SQL_SCROLLABLE), 0);
    // A fetch of a rowset of 2 copied both rows: the slots hold row 2.
    sFx.mFnContext.mFuncID = ULN_FID_FETCH;
    // Copies the rows one after the other through the same slots, which end up holding row 2 while
    // the cursor's current row is still row 1.
    for (uint32_t i = 1; i <= 2; i++) {
        ASSERT_EQ(ulnCacheRowCopyToUserBuffer(&sFx.mFnContext, nullptr, ulnCacheGetCachedRow(sFx.mCache, i),
                                              sFx.mCache, sFx.mStmt, i),
                  0);
    }
    EXPECT_EQ(sFx.mCache->mSlotRowPosition, 2);
    // The slots hold another row than the current one, so row 1 has to be decoded again before its
    // value can be delivered.
    EXPECT_EQ(sFx.text(1, 64).mText, "first");
    // SQLSetPos moves to row 2 of the rowset.
    sFx.mStmt->mCursor.mRowInRowset = 2;
    // Column 1 was read to its end on row 1; forgetting it lets row 2 start with a fresh value.
    sFx.mStmt->mGDColumnNumber = -1;
    EXPECT_EQ(sFx.text(1, 64).mText, "second");
}

// What a fetch does between rows: the column read last starts again at its first piece.
TEST(ulnGetData, TheNextRowRestartsThePieces)
{
    GetDataFixture sFx({ULN_MTYPE_VARCHAR});
    sFx.addRow(rawVarchar("row one"));
    sFx.addRow(rawVarchar("row two"));
    EXPECT_EQ(sFx.text(1, 4).mText, "row");
    EXPECT_EQ(sFx.text(1, 4).mText, " on");

    // Six of the seven characters have been read and the last e is left. The reset is done while
    // the cursor is still on row 1, since ulnGDInitColumn itself needs the current row in the
    // cache.
    ASSERT_EQ(ulnGDInitColumn(&sFx.mFnContext, 1), 0);
    EXPECT_EQ(ulnCacheGetColumn(sFx.mCache, 1)->mGDState, 1u);
    sFx.mStmt->mGDColumnNumber = -1;
    sFx.mStmt->mCursor.mPosition = 2;
    EXPECT_EQ(sFx.text(1, 4).mText, "row");
    EXPECT_EQ(sFx.text(1, 64).mText, " two");
    EXPECT_EQ(sFx.text(1, 64).mReturn, SQL_NO_DATA);

    struct Case {
        const char *mName;
        int64_t     mPosition;
        uint16_t    mColumn;
        const char *mState;
        const char *mMessage;
    };
    // Two rows are cached and there is one column, so position 3 has no row and column 9 has no
    // slot. Each lack is reported with its own message.
    const Case sCases[] = {
        {"after the end", ULN_CURSOR_POS_AFTER_END, 1, "HY109",
         "Invalid cursor position. The cursor position was AFTER END or BEFORE START."},
        {"row not cached", 3, 1, "HY013", "Memory management error ulnGDInitColumn : ulnRow was NULL"},
        {"no such slot", 1, 9, "HY013", "Memory management error ulnGDInitColumn : ulnColumn was NULL"},
    };
    for (const Case &sCase : sCases) {
        SCOPED_TRACE(sCase.mName);
        // ulnGDInitColumn is called directly and not through an API function, so the test drops
        // the records of the previous case itself.
        sFx.clearDiags();
        sFx.mStmt->mCursor.mPosition = sCase.mPosition;
        std::string sMessage;
        EXPECT_EQ(ulnGDInitColumn(&sFx.mFnContext, sCase.mColumn), -1);
        EXPECT_EQ(sFx.state(&sMessage), sCase.mState);
        EXPECT_EQ(sMessage, sCase.mMessage);
    }
}

/* ---- end to end against the SQL test server ---- */

class GetDataSql : public zeph::test::SqlSessionTest {
protected:
    std::string initSql() const override
    {
        return "CREATE TABLE g (a INTEGER PRIMARY KEY, b VARCHAR(40), c VARCHAR(40));"
               "INSERT INTO g VALUES (1, 'first row text', 'third one');"
               "INSERT INTO g VALUES (2, 'second row text', 'third two');";
    }

    // A failed ASSERT leaves only this helper, so the failure is recorded but the calling test
    // still runs on.
    void query(const char *aSql = "SELECT a, b, c FROM g ORDER BY a")
    {
        ASSERT_EQ(ulnExecDirect(mStmt, const_cast<char *>(aSql), SQL_NTS), SQL_SUCCESS) << diag(mStmt);
    }
    // One piece of a column as text: "<return> <text> <indicator>", and the diagnostic.
    std::string piece(uint16_t aColumn, int32_t aSize)
    {
        // Without success only the return code is given: 100 for SQL_NO_DATA and -1 for SQL_ERROR.
        // The text and the indicator are then left out, as the call need not have written them.
        char    sBuffer[64] = "";
        int32_t sInd = 12345;
        int16_t sReturn = ulnGetData(mStmt, aColumn, SQL_C_CHAR, sBuffer, aSize, &sInd);
        std::string sText = std::to_string(sReturn);
        if (ulnSucceeded(sReturn)) {
            sText += " " + std::string(sBuffer) + " " + std::to_string(sInd);
        }
        return sText;
    }
};

TEST_F(GetDataSql, PiecesThenNoDataAndTheNextRowStartsAgain)
{
    query();
    ASSERT_EQ(ulnFetch(mStmt), SQL_SUCCESS) << diag(mStmt);
    // Six bytes take five characters a piece: first, then row with a space on both sides, then the
    // remaining text. The indicators go 14, 9, 4.
    EXPECT_EQ(piece(2, 6), "1 first 14");
    EXPECT_EQ(diag(mStmt), "01004 String data right-truncated.");
    EXPECT_EQ(piece(2, 6), "1  row  9");
    EXPECT_EQ(piece(2, 6), "0 text 4");
    EXPECT_EQ(piece(2, 6), "100");
    EXPECT_EQ(piece(2, 6), "100");

    // The next row: the column read last starts at its first piece again.
    ASSERT_EQ(ulnFetch(mStmt), SQL_SUCCESS) << diag(mStmt);
    EXPECT_EQ(piece(2, 6), "1 secon 15");
    ASSERT_EQ(ulnFetch(mStmt), SQL_NO_DATA) << diag(mStmt);
    // The fetch that found no row left the cursor after the end, where no column can be read.
    EXPECT_EQ(piece(2, 6), "-1");
    EXPECT_EQ(diag(mStmt), "HY109 Invalid cursor position. The cursor position was AFTER END or BEFORE START.");
}

TEST_F(GetDataSql, GoingBackToAPartlyReadColumnFails)
{
    query();
    ASSERT_EQ(ulnFetch(mStmt), SQL_SUCCESS) << diag(mStmt);
    EXPECT_EQ(piece(3, 64), "0 third one 9");
    EXPECT_EQ(piece(2, 64), "0 first row text 14");
    EXPECT_EQ(piece(1, 64), "0 1 1");

    ASSERT_EQ(ulnFetch(mStmt), SQL_SUCCESS) << diag(mStmt);
    // Column 3 is cut after three of its nine characters, and reading column 2 in between gives up
    // the other six.
    EXPECT_EQ(piece(3, 4), "1 thi 9");
    EXPECT_EQ(piece(2, 64), "0 second row text 15");
    EXPECT_EQ(piece(3, 4), "-1");
    EXPECT_EQ(diag(mStmt), "HY013 Memory management error ulnGetDataMain.");
}

// A value delivered whole with a warning other than a cut is done.
TEST_F(GetDataSql, AFractionCutOffIsDeliveredOnce)
{
    query("SELECT 2.75 AS d");
    ASSERT_EQ(ulnFetch(mStmt), SQL_SUCCESS) << diag(mStmt);
    int32_t sValue = 0;
    int32_t sInd = 0;
    EXPECT_EQ(ulnGetData(mStmt, 1, SQL_C_LONG, &sValue, 4, &sInd), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(diag(mStmt).substr(0, 5), "01S07");
    EXPECT_EQ(sValue, 2);
    EXPECT_EQ(ulnGetData(mStmt, 1, SQL_C_LONG, &sValue, 4, &sInd), SQL_NO_DATA);
}

TEST_F(GetDataSql, TheBookmarkColumnFollowsTheBookmarkAttribute)
{
    query();
    ASSERT_EQ(ulnFetch(mStmt), SQL_SUCCESS) << diag(mStmt);
    int64_t sBookmark = 0;
    int32_t sInd = 0;
    EXPECT_EQ(ulnGetData(mStmt, 0, SQL_C_BOOKMARK, &sBookmark, 8, &sInd), SQL_ERROR);
    EXPECT_EQ(diag(mStmt), "07009 Invalid descriptor index : 0.");

    // The first statement has bookmarks off and refuses column 0. The second gets the attribute
    // before it executes.
    ulnStmt *sStmt = newStatement();
    ASSERT_EQ(ulnSetStmtAttr(sStmt, SQL_ATTR_USE_BOOKMARKS, (void *)(uintptr_t)SQL_UB_VARIABLE), SQL_SUCCESS)
        << diag(sStmt);
    ASSERT_EQ(ulnExecDirect(sStmt, const_cast<char *>("SELECT a FROM g ORDER BY a"), SQL_NTS), SQL_SUCCESS)
        << diag(sStmt);
    ASSERT_EQ(ulnFetch(sStmt), SQL_SUCCESS) << diag(sStmt);
    // The second fetch puts the cursor on row 2, which is the bookmark value expected below.
    ASSERT_EQ(ulnFetch(sStmt), SQL_SUCCESS) << diag(sStmt);
    EXPECT_EQ(ulnGetData(sStmt, 0, SQL_C_BOOKMARK, &sBookmark, 8, &sInd), SQL_ERROR);
    EXPECT_EQ(diag(sStmt), "HY003 Data type in program out of range");
    EXPECT_EQ(ulnGetData(sStmt, 0, SQL_C_BINARY, &sBookmark, 8, &sInd), SQL_SUCCESS) << diag(sStmt);
    EXPECT_EQ(sBookmark, 2) << "the row's position";
    EXPECT_EQ(sInd, 8);
}

TEST_F(GetDataSql, ArdTypeNeedsAnArdRecord)
{
    query();
    ASSERT_EQ(ulnFetch(mStmt), SQL_SUCCESS) << diag(mStmt);
    char    sBuffer[16];
    int32_t sInd = 0;
    // Nothing was bound, so column 2 has no application record to take the type from.
    EXPECT_EQ(ulnGetData(mStmt, 2, SQL_ARD_TYPE, sBuffer, sizeof(sBuffer), &sInd), SQL_ERROR);
    EXPECT_EQ(diag(mStmt), "HY013 Memory management error ulnGetDataMain : no IRD record");
}

// The fetch decodes the row once for the bound buffers and SQLGetData alike: a bound
// buffer that cut its value short leaves SQLGetData starting that value from its beginning,
// and the unbound columns read whole, whatever the cursor.
TEST_F(GetDataSql, AColumnCutShortByItsBoundBufferIsReadWholeAfterIt)
{
    for (uint32_t sScrollable : {(uint32_t)SQL_NONSCROLLABLE, (uint32_t)SQL_SCROLLABLE}) {
        SCOPED_TRACE(sScrollable == SQL_SCROLLABLE ? "scrollable" : "forward only");
        mStmt = newStatement();  // the fixture's connection frees them all
        ASSERT_TRUE(ulnSucceeded(ulnSetStmtAttr(mStmt, SQL_ATTR_CURSOR_SCROLLABLE, (void *)(uintptr_t)sScrollable)))
            << diag(mStmt);
        // Five bytes leave room for four characters, so the bound buffer gets firs and then seco,
        // while its indicator reports the full 14 and 15.
        char    sBound[5] = "";
        int32_t sBoundInd = 0;
        ASSERT_EQ(ulnBindCol(mStmt, 2, SQL_C_CHAR, sBound, sizeof(sBound), &sBoundInd), SQL_SUCCESS) << diag(mStmt);
        query();
        for (const char *sRow : {"first row text", "second row text"}) {
            ASSERT_EQ(ulnFetch(mStmt), SQL_SUCCESS_WITH_INFO) << diag(mStmt);
            EXPECT_EQ(std::string(sBound), std::string(sRow).substr(0, 4));
            EXPECT_EQ(sBoundInd, (int32_t)strlen(sRow));
            // The cut in the bound buffer does not count as a partial read: the whole value comes
            // in one piece.
            EXPECT_EQ(piece(2, 64), "0 " + std::string(sRow) + " " + std::to_string(strlen(sRow)));
            EXPECT_EQ(piece(1, 64).substr(0, 2), "0 ");
        }
        EXPECT_EQ(ulnFetch(mStmt), SQL_NO_DATA);
    }
}

// SQLMoreResults: the second result set's rows come through the same calls.
TEST_F(GetDataSql, TheSecondResultSetIsReadAfterMoreResults)
{
    // The second query gives c before b and only the row with a = 2, so its values cannot be
    // confused with those of the first, which has a single column.
    query("SELECT a FROM g ORDER BY a; SELECT c, b FROM g WHERE a = 2");
    ASSERT_EQ(ulnFetch(mStmt), SQL_SUCCESS) << diag(mStmt);
    EXPECT_EQ(piece(1, 8), "0 1 1");
    // The first result set still has a row unread; moving on leaves it behind.
    ASSERT_EQ(ulnMoreResults(mStmt), SQL_SUCCESS) << diag(mStmt);
    ASSERT_EQ(ulnFetch(mStmt), SQL_SUCCESS) << diag(mStmt);
    EXPECT_EQ(piece(1, 64), "0 third two 9");
    EXPECT_EQ(piece(2, 64), "0 second row text 15");
    EXPECT_EQ(ulnFetch(mStmt), SQL_NO_DATA) << diag(mStmt);
    EXPECT_EQ(ulnMoreResults(mStmt), SQL_NO_DATA);
}

}  // namespace
