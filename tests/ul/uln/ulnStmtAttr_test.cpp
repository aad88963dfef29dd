// Statement attributes: the table, the values each attribute takes or refuses, the
// cursor-attribute cascades with their warnings, descriptor install, the prefetch
// attributes, the state checks and SQLSetScrollOptions.
#include "ul/uln/ulnStmtAttr.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include <cstdlib>
#include <filesystem>

#include "cm/cmn/cmn.h"
#include "support/zeph_test_support.h"
#include "ul/uln/ulnTraceLog.h"
#include "uln_test_handles.h"

namespace {

using zeph::test::DriverHandles;

// ODBC passes integer attribute values through the pointer parameter. Taking intptr_t keeps the
// sign of a negative value, so -5 reaches the driver as -5 and not as a truncated number.
void *V(intptr_t aValue) { return (void *)aValue; }

// Every record of the handle's last call, "SQLSTATE message" each.
std::vector<std::string> records(ulnObject *aObject)
{
    std::vector<std::string> sAll;
    ulnDiagRec              *sRecord = nullptr;
    // Diagnostic records are numbered from 1. The walk ends when the lookup returns nonzero or
    // leaves the pointer null.
    for (int32_t i = 1; ulnGetDiagRecFromObject(aObject, &sRecord, i) == 0 && sRecord != nullptr; i++) {
        sAll.push_back(std::string(sRecord->mSQLSTATE) + " " + sRecord->mMessageText);
        // Cleared so that a lookup which succeeds without writing the pointer ends the loop
        // instead of adding the previous record again.
        sRecord = nullptr;
    }
    return sAll;
}

// Cuts the first record down to its five-character SQLSTATE, so "HY024 Invalid array size..."
// gives "HY024". A handle without records gives an empty string, which is how the case tables
// below write "no diagnostic".
std::string firstState(ulnObject *aObject)
{
    std::vector<std::string> sAll = records(aObject);
    return sAll.empty() ? "" : sAll[0].substr(0, 5);
}

// Reads an attribute that the driver stores as four bytes. It must not be used for the eight-byte
// ones, such as the descriptor handles or the total affected row count, because the local has room
// for only four.
uint32_t getInt(ulnStmt *aStmt, int32_t aAttribute)
{
    // A recognisable filler: if the getter reports success but writes nothing, the caller's
    // comparison fails with this value instead of passing on a lucky zero.
    uint32_t sValue = 0xDEADBEEF;
    // EXPECT and not ASSERT, because ASSERT macros return without a value and so cannot be used in
    // a function that returns one.
    EXPECT_EQ(ulnGetStmtAttr(aStmt, aAttribute, &sValue, 0, nullptr), SQL_SUCCESS) << aAttribute;
    return sValue;
}

TEST(StmtAttrTable, IdsAreUniqueAndTheUnsupportedSetIsExact)
{
    std::set<int32_t> sIds;
    std::set<int32_t> sUnsupported;
    for (uint32_t i = 0; i < gUlnStmtAttrCount; i++) {
        const ulnStmtAttr &sRow = gUlnStmtAttrTable[i];
        // insert() reports false in second when the id is already present, so a duplicated row is
        // named by its mName.
        EXPECT_TRUE(sIds.insert(sRow.mId).second) << sRow.mName;
        // Compares addresses: the lookup must return the table's own row. A second row with the
        // same id would fail here too, as one lookup cannot return both.
        EXPECT_EQ(ulnStmtAttrFind(sRow.mId), &sRow);
        if (sRow.mKind == ULN_STMT_ATTR_UNSUPPORTED) {
            sUnsupported.insert(sRow.mId);
        }
    }
    // SQL_ATTR_ASYNC_ENABLE is not among them: it takes SQL_ASYNC_ENABLE_OFF.
    EXPECT_EQ(sUnsupported, (std::set<int32_t>{SQL_ATTR_MAX_ROWS, SQL_ATTR_NOSCAN, SQL_ATTR_MAX_LENGTH,
                                               SQL_ATTR_KEYSET_SIZE, SQL_ATTR_SIMULATE_CURSOR,
                                               SQL_ATTR_ENABLE_AUTO_IPD, SQL_ATTR_METADATA_ID}));
    // 13 is an id without a row, which the lookup must report as null.
    EXPECT_EQ(ulnStmtAttrFind(13), nullptr);
}

TEST(StmtAttrTable, CascadeRowsAreUniqueAndCoverTheFourCursorAttributes)
{
    // The key is the pair of attribute and value, since one attribute has a row for each value it
    // takes.
    std::set<std::pair<int32_t, uint32_t>> sKeys;
    for (uint32_t i = 0; i < gUlnCursorCascadeCount; i++) {
        const ulnCursorCascade &sRow = gUlnCursorCascadeTable[i];
        EXPECT_TRUE(sKeys.insert({sRow.mAttribute, sRow.mValue}).second) << sRow.mAttribute << " " << sRow.mValue;
        EXPECT_TRUE(ulnStmtAttrIsCursorAttr(sRow.mAttribute));
        for (const ulnCursorPull &sPull : sRow.mPulls) {
            // A pull slot is either wholly unused or complete: a field without a warning text
            // fails, and so does a text without a field.
            EXPECT_EQ(sPull.mField == ULN_CURSOR_FIELD_NONE, sPull.mText == nullptr);
        }
    }
    // Cursor type has 4 values (0 to 3), concurrency 4 (1 to 4), scrollable 2 (0 and 1) and
    // sensitivity 3 (0 to 2), 13 rows in all. A value added to one of them needs a row in the
    // table and a new sum here.
    EXPECT_EQ(sKeys.size(), 4u + 4u + 2u + 3u);
}

// One attribute set on a fresh statement: what the call returns, the first SQLSTATE
// (empty for none) and, when it is read back as an integer, the value stored.
struct ValueCase {
    int32_t     mAttribute;
    // Signed and pointer-wide, so that a case can hold a negative count such as -5.
    intptr_t    mValue;
    int16_t     mReturn;
    const char *mState;
    // After a refusal this is the value the statement had before, which on a fresh one is the
    // default: concurrency 5 is refused and still reads 1. The field is 64 bits wide so that -1
    // stays apart from any 32-bit value read back.
    int64_t     mReadBack;  // -1: not read back
};

TEST(StmtAttrValues, EachAttributeAcceptsChangesOrRefusesItsValue)
{
    // Several accepted values are stored changed without a warning: a row array size of 0 becomes
    // 1, SQL_ATTR_INPUT_NTS 5 becomes 1, and -5 prefetch rows becomes 2147483647. The parameter
    // set size shows both sides of its limit: 65535 is kept, while 65536 is refused and the size
    // stays 1.
    const ValueCase sCases[] = {
        {SQL_ATTR_QUERY_TIMEOUT, 30, SQL_SUCCESS, "", 30},
        {SQL_ATTR_MAX_ROWS, 10, SQL_ERROR, "HYC00", -1},
        {SQL_ATTR_KEYSET_SIZE, 10, SQL_ERROR, "HYC00", -1},
        {SQL_ATTR_METADATA_ID, 1, SQL_ERROR, "HYC00", -1},
        {SQL_ATTR_ROW_BIND_TYPE, 24, SQL_SUCCESS, "", 24},
        {SQL_ROWSET_SIZE, 7, SQL_SUCCESS, "", 7},
        {SQL_ATTR_RETRIEVE_DATA, 0, SQL_SUCCESS_WITH_INFO, "01S02", 1},
        {SQL_ATTR_RETRIEVE_DATA, 2, SQL_ERROR, "HY024", 1},
        {SQL_ATTR_USE_BOOKMARKS, 2, SQL_SUCCESS, "", 2},
        {SQL_ATTR_USE_BOOKMARKS, 3, SQL_ERROR, "HY024", 0},
        {SQL_ATTR_ROW_NUMBER, 1, SQL_ERROR, "HY092", -1},
        {SQL_ATTR_PARAM_BIND_TYPE, 16, SQL_SUCCESS, "", 16},
        {SQL_ATTR_PARAMSET_SIZE, 65535, SQL_SUCCESS, "", 65535},
        {SQL_ATTR_PARAMSET_SIZE, 65536, SQL_ERROR, "HY024", 1},
        {SQL_ATTR_ROW_ARRAY_SIZE, 0, SQL_SUCCESS, "", 1},
        {SQL_ATTR_ROW_ARRAY_SIZE, 50, SQL_SUCCESS, "", 50},
        {SQL_ATTR_CURSOR_TYPE, 4, SQL_ERROR, "HY024", 0},
        {SQL_ATTR_CONCURRENCY, 5, SQL_ERROR, "HY024", 1},
        {SQL_ATTR_CURSOR_SCROLLABLE, 2, SQL_ERROR, "HY024", 0},
        {SQL_ATTR_CURSOR_SENSITIVITY, 3, SQL_ERROR, "HY024", 1},
        {SQL_ATTR_IMP_ROW_DESC, 1, SQL_ERROR, "HY017", -1},
        {SQL_ATTR_IMP_PARAM_DESC, 1, SQL_ERROR, "HY017", -1},
        {SQL_ATTR_APP_ROW_DESC, 0, SQL_ERROR, "HY009", -1},
        {SQL_ATTR_TOTAL_AFFECTED_ROWCOUNT, 1, SQL_ERROR, "HY092", -1},
        {SQL_ATTR_ATOMIC_ARRAY, 1, SQL_SUCCESS, "", 1},
        {SQL_ATTR_ATOMIC_ARRAY, 2, SQL_ERROR, "HY024", 0},
        {SQL_ATTR_CURSOR_HOLD, 1, SQL_SUCCESS, "", 1},
        {SQL_ATTR_CURSOR_HOLD, 2, SQL_ERROR, "HY024", 0},
        {DEFER_PREPARES, 7, SQL_SUCCESS, "", -1},
        {SQL_ATTR_PREPARE_WITH_DESCRIBEPARAM, 1, SQL_SUCCESS, "", 1},
        {SQL_ATTR_PREPARE_WITH_DESCRIBEPARAM, 2, SQL_ERROR, "HY024", 0},
        {ZEPHALON_PREFETCH_ROWS, -5, SQL_SUCCESS, "", 2147483647},
        {ZEPHALON_PREFETCH_ASYNC, 2, SQL_ERROR, "HY024", 0},
        {ZEPHALON_PREFETCH_ASYNC, 1, SQL_ERROR, "HY011", 0},  // no TCP or SSL link
        {ZEPHALON_PREFETCH_AUTO_TUNING, 0, SQL_SUCCESS, "", 0},
        {ZEPHALON_PREFETCH_AUTO_TUNING, 2, SQL_ERROR, "HY024", 1},
        {ZEPHALON_PREFETCH_AUTO_TUNING_INIT, 100, SQL_SUCCESS, "", 100},
        {ZEPHALON_PREFETCH_AUTO_TUNING_MIN, 5, SQL_SUCCESS, "", 5},
        {ZEPHALON_PREFETCH_AUTO_TUNING_MAX, 500, SQL_SUCCESS, "", 500},
        {SQL_ATTR_EXECUTE_RESULT_PTR, 0, SQL_SUCCESS, "", -1},
        {SQL_ATTR_PARAM_STATUS_ROWCOUNT, 1, SQL_SUCCESS, "", -1},
        {SQL_ATTR_PARAM_STATUS_ROWCOUNT, 2, SQL_ERROR, "HY024", -1},
        {SQL_ATTR_PARAM_STATUS_NO_ROW, SQL_NO_DATA, SQL_SUCCESS, "", SQL_NO_DATA},
        {SQL_ATTR_PARAM_STATUS_NO_ROW, SQL_PARAM_SUCCESS, SQL_SUCCESS, "", SQL_PARAM_SUCCESS},
        {SQL_ATTR_PARAM_STATUS_NO_ROW, SQL_PARAM_ERROR, SQL_ERROR, "HY024", SQL_PARAM_SUCCESS},
        {SQL_ATTR_INPUT_NTS, 5, SQL_SUCCESS, "", 1},
        {SQL_ATTR_INPUT_NTS, 0, SQL_SUCCESS, "", 0},
        {9999, 1, SQL_ERROR, "HY092", -1},
    };
    for (const ValueCase &sCase : sCases) {
        // New handles for each case, so that a value or diagnostic left by one row cannot change
        // the result of the next, and so that the value read after a refusal is the default.
        DriverHandles sHandles;
        ulnStmt      *sStmt = sHandles.mStmt;
        SCOPED_TRACE(testing::Message() << "attribute " << sCase.mAttribute << " value " << sCase.mValue);
        EXPECT_EQ(ulnSetStmtAttr(sStmt, sCase.mAttribute, V(sCase.mValue)), sCase.mReturn);
        // Must come before the read-back below, because ulnGetStmtAttr is a call on the same
        // handle and replaces its diagnostic records.
        EXPECT_EQ(firstState(&sStmt->mObj), sCase.mState);
        if (sCase.mReadBack >= 0) {
            EXPECT_EQ(getInt(sStmt, sCase.mAttribute), (uint32_t)sCase.mReadBack);
        }
    }
}

// One statement serves all three calls. Comparing the whole record list each time checks the text
// and also that a new call drops the records of the one before it.
TEST(StmtAttrValues, MessagesOfTheRefusalsThatCarryText)
{
    DriverHandles sHandles;
    ulnStmt      *sStmt = sHandles.mStmt;
    EXPECT_EQ(ulnSetStmtAttr(sStmt, SQL_ATTR_PARAMSET_SIZE, V(65536)), SQL_ERROR);
    EXPECT_EQ(records(&sStmt->mObj),
              std::vector<std::string>{"HY024 Invalid array size. Please decrease the array size."});
    EXPECT_EQ(ulnSetStmtAttr(sStmt, 9999, V(0)), SQL_ERROR);
    EXPECT_EQ(records(&sStmt->mObj), std::vector<std::string>{"HY092 Invalid attribute/option identifier : 9999."});
    EXPECT_EQ(ulnSetStmtAttr(sStmt, SQL_ATTR_RETRIEVE_DATA, V(0)), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(records(&sStmt->mObj), std::vector<std::string>{
                                         "01S02 Option value changed. SQL_ATTR_RETRIEVE_DATA changed to SQL_RD_ON."});
}

// Covers the size written for each kind of value, the length reported with it, and the SQLSTATE
// when an attribute has no readable value.
TEST(StmtAttrValues, GetWritesFourOrEightBytesAndRefusesWhatCannotBeRead)
{
    DriverHandles sHandles;
    ulnStmt      *sStmt = sHandles.mStmt;
    // Twelve bytes filled with 0xAB: room for an eight-byte write, with a pattern that shows how
    // far the getter went.
    uint8_t       sBuffer[12];
    int32_t       sLength = -1;

    memset(sBuffer, 0xAB, sizeof(sBuffer));
    EXPECT_EQ(ulnGetStmtAttr(sStmt, SQL_ATTR_CONCURRENCY, sBuffer, 0, &sLength), SQL_SUCCESS);
    EXPECT_EQ(sLength, 4);
    // The low byte of concurrency 1 is first in memory, which holds on a little-endian machine.
    EXPECT_EQ(sBuffer[0], 1);
    // The fifth byte keeps its filler, so the getter wrote four bytes and not eight. An
    // application that passes a 32-bit variable relies on this.
    EXPECT_EQ(sBuffer[4], 0xAB);

    // Needs more than 32 bits: a getter that wrote only the low four bytes would give 5 instead of
    // 0x100000005.
    sStmt->mTotalAffectedRowCount = 0x100000005ull;
    uint64_t sTotal = 0;
    EXPECT_EQ(ulnGetStmtAttr(sStmt, SQL_ATTR_TOTAL_AFFECTED_ROWCOUNT, &sTotal, 0, &sLength), SQL_SUCCESS);
    EXPECT_EQ(sLength, 8);
    EXPECT_EQ(sTotal, 0x100000005ull);

    void *sDesc = nullptr;
    EXPECT_EQ(ulnGetStmtAttr(sStmt, SQL_ATTR_IMP_PARAM_DESC, &sDesc, 0, &sLength), SQL_SUCCESS);
    EXPECT_EQ(sDesc, sStmt->mAttrIpd);
    // Descriptor attributes return a handle, so the length is that of a 64-bit pointer.
    EXPECT_EQ(sLength, 8);

    // The first three can be set but not read, and 9999 has no row at all. All four give HY092,
    // and the length is overwritten with 0 and not left at -1.
    for (int32_t sAttribute : {DEFER_PREPARES, SQL_ATTR_EXECUTE_RESULT_PTR, SQL_ATTR_PARAM_STATUS_ROWCOUNT, 9999}) {
        sLength = -1;
        EXPECT_EQ(ulnGetStmtAttr(sStmt, sAttribute, sBuffer, 0, &sLength), SQL_ERROR) << sAttribute;
        EXPECT_EQ(firstState(&sStmt->mObj), "HY092") << sAttribute;
        EXPECT_EQ(sLength, 0) << sAttribute;
    }
    // An unsupported attribute is known to the table, so reading it gives HYC00 and not the HY092
    // of an unknown id. The length pointer may be null.
    EXPECT_EQ(ulnGetStmtAttr(sStmt, SQL_ATTR_NOSCAN, sBuffer, 0, nullptr), SQL_ERROR);
    EXPECT_EQ(firstState(&sStmt->mObj), "HYC00");

    // No row number before a cursor; 0 while one is open.
    EXPECT_EQ(ulnGetStmtAttr(sStmt, SQL_ATTR_ROW_NUMBER, sBuffer, 0, nullptr), SQL_ERROR);
    EXPECT_EQ(firstState(&sStmt->mObj), "24000");
    // Nothing is executed in this test, so the open cursor and the matching statement state are
    // both set by hand.
    ulnCursorOpen(&sStmt->mCursor);
    ULN_OBJ_SET_STATE(sStmt, ULN_S_S6);
    EXPECT_EQ(getInt(sStmt, SQL_ATTR_ROW_NUMBER), 0u);
}

// Rows, blocks and memory are three ways to state one prefetch size. Setting one puts the one set
// before it back to 0, so the sequence below moves from rows to blocks to memory and reads the
// loser each time.
TEST(StmtAttrValues, PrefetchSizesExcludeOneAnother)
{
    DriverHandles sHandles;
    ulnStmt      *sStmt = sHandles.mStmt;
    EXPECT_EQ(ulnSetStmtAttr(sStmt, ZEPHALON_PREFETCH_ROWS, V(-5)), SQL_SUCCESS);
    EXPECT_EQ(getInt(sStmt, ZEPHALON_PREFETCH_ROWS), 2147483647u);
    EXPECT_EQ(ulnSetStmtAttr(sStmt, ZEPHALON_PREFETCH_BLOCKS, V(3)), SQL_SUCCESS);
    EXPECT_EQ(getInt(sStmt, ZEPHALON_PREFETCH_ROWS), 0u);
    EXPECT_EQ(getInt(sStmt, ZEPHALON_PREFETCH_BLOCKS), 3u);
    EXPECT_EQ(ulnSetStmtAttr(sStmt, ZEPHALON_PREFETCH_MEMORY, V(4096)), SQL_SUCCESS);
    EXPECT_EQ(getInt(sStmt, ZEPHALON_PREFETCH_BLOCKS), 0u);
    EXPECT_EQ(getInt(sStmt, ZEPHALON_PREFETCH_MEMORY), 4096u);

    // The row array size and the rowset size remember the size before the first change.
    EXPECT_EQ(ulnSetStmtAttr(sStmt, SQL_ATTR_ROW_ARRAY_SIZE, V(10)), SQL_SUCCESS);
    EXPECT_EQ(ulnSetStmtAttr(sStmt, SQL_ROWSET_SIZE, V(20)), SQL_SUCCESS);
    // The default of 1 must survive both calls. If the second call saved the size again, this
    // would be 10.
    EXPECT_EQ(sStmt->mPrevRowArraySize, 1u);
}

TEST(StmtAttrValues, SetTracesTheAttributeAndTheLowWordOfItsValue)
{
    zeph::test::TempDir sDir;
    std::string         sPrefix = (sDir.path() / "trc").string();
    // The level and file prefix have to be in the environment before ulnInitTraceLog runs.
    setenv("ZEPHALON_CLI_TRCLOG_LEVEL", "MID", 1);
    setenv("ZEPHALON_CLI_TRCLOG_FILE", sPrefix.c_str(), 1);
    ulnInitTraceLog();
    {
        DriverHandles sHandles;
        EXPECT_EQ(ulnSetStmtAttr(sHandles.mStmt, SQL_ATTR_QUERY_TIMEOUT, V(0x123456789LL)), SQL_SUCCESS);
        EXPECT_EQ(ulnSetStmtAttr(sHandles.mStmt, SQL_ATTR_CURSOR_TYPE, V(7)), SQL_ERROR);
    }
    ulnFinalTraceLog();
    // The environment belongs to the whole test process, so the variables are removed before other
    // tests run.
    unsetenv("ZEPHALON_CLI_TRCLOG_LEVEL");
    unsetenv("ZEPHALON_CLI_TRCLOG_FILE");
    std::string sText;
    // The test knows only the prefix of the trace file's name, so it joins the text of every entry
    // in the directory. The iteration order is unspecified, which does not matter to the searches
    // below.
    for (const auto &sEntry : std::filesystem::directory_iterator(sDir.path())) {
        sText += zeph::test::readFile(sEntry.path().string());
    }
    // 0x123456789 does not fit in 32 bits, and its low word is 0x23456789. The number in front is
    // the attribute id, here 0 padded to two places.
    EXPECT_NE(sText.find("ulnSetStmtAttr    | [ 0 val: 0x23456789]\n"), std::string::npos) << sText;
    // A refused call is traced as well, with "fail" after the value.
    EXPECT_NE(sText.find("ulnSetStmtAttr    | [ 6 val: 0x00000007] fail\n"), std::string::npos) << sText;
}

/* ---- the cursor cascades ---- */

struct CursorFields {
    uint32_t mType, mScrollable, mSensitivity, mConcurrency;
    bool     operator==(const CursorFields &) const = default;
};

// GoogleTest finds this operator through the type's namespace and uses it to print both sides of a
// failed comparison. Without it the failure would show raw bytes.
std::ostream &operator<<(std::ostream &aOut, const CursorFields &aFields)
{
    return aOut << "{type " << aFields.mType << ", scrollable " << aFields.mScrollable << ", sensitivity "
                << aFields.mSensitivity << ", concurrency " << aFields.mConcurrency << "}";
}

CursorFields fieldsOf(ulnStmt *aStmt)
{
    // The order must follow the declaration of CursorFields. All four are uint32_t, so a swap
    // would compile without complaint.
    return {aStmt->mCursor.mType, aStmt->mCursor.mScrollable, aStmt->mCursor.mSensitivity,
            aStmt->mCursor.mConcurrency};
}

// Builds the full record text that records() returns for a changed option, including the closing
// full stop, so that the cases hold only the part that differs.
std::string changed(const char *aText) { return std::string("01S02 Option value changed. ") + aText + "."; }

// One cascade step: the fields before the call, the attribute set, and the fields, warnings and
// return code expected after it.
struct CascadeCase {
    const char              *mWhat;
    CursorFields             mStart;
    int32_t                  mAttribute;
    uint32_t                 mValue;
    CursorFields             mEnd;
    // Compared as an ordered list, so a missing, extra or reordered warning fails. An empty list
    // goes with SQL_SUCCESS.
    std::vector<std::string> mWarnings;
    int16_t                  mReturn;
};

TEST(StmtAttrCursor, CascadesChangeTheOtherAttributesWithTheirWarningsInOrder)
{
    // The defaults of a new statement: forward only, not scrollable, insensitive, read only.
    const CursorFields kFresh = {0, 0, 1, 1};
    // A cascade goes one step and does not start another. Setting type 2 stores keyset type 1 and
    // pulls scrollable to 1 and sensitivity to 2, yet concurrency stays 1. Setting sensitivity 2
    // directly does pull concurrency to 3, but leaves scrollable at 0. A field that already has
    // the wanted value gives no warning, which is why forward only on a fresh statement is silent.
    const CascadeCase  sCases[] = {
        {"dynamic on a fresh statement", kFresh, SQL_ATTR_CURSOR_TYPE, 2, {1, 1, 2, 1},
          {changed("SQL_ATTR_CURSOR_TYPE changed to SQL_CURSOR_KEYSET_DRIVEN"),
           changed("SQL_ATTR_CURSOR_SCROLLABLE automatically changed to SQL_SCROLLABLE as a result of setting "
                   "SQL_ATTR_CURSOR_TYPE to SQL_CURSOR_KEYSET_DRIVEN"),
           changed("SQL_ATTR_CURSOR_SENSITIVITY automatically changed to SQL_SENSITIVE as a result of setting "
                   "SQL_ATTR_CURSOR_TYPE to SQL_CURSOR_KEYSET_DRIVEN")},
          SQL_SUCCESS_WITH_INFO},
        {"static", kFresh, SQL_ATTR_CURSOR_TYPE, 3, {3, 1, 1, 1},
          {changed("SQL_ATTR_CURSOR_SCROLLABLE automatically changed to SQL_SCROLLABLE as a result of setting "
                   "SQL_ATTR_CURSOR_TYPE to SQL_CURSOR_STATIC")},
          SQL_SUCCESS_WITH_INFO},
        {"static over a sensitive keyset cursor", {1, 1, 2, 3}, SQL_ATTR_CURSOR_TYPE, 3, {3, 1, 1, 3},
          {changed("SQL_ATTR_CURSOR_SENSITIVITY automatically changed to SQL_INSENSITIVE as a result of setting "
                   "SQL_ATTR_CURSOR_TYPE to SQL_CURSOR_STATIC")},
          SQL_SUCCESS_WITH_INFO},
        {"forward only over a static cursor", {3, 1, 1, 1}, SQL_ATTR_CURSOR_TYPE, 0, {0, 0, 1, 1},
          {changed("SQL_ATTR_CURSOR_SCROLLABLE automatically changed to SQL_NONSCROLLABLE as a result of setting "
                   "SQL_ATTR_CURSOR_TYPE to SQL_CURSOR_FORWARD_ONLY")},
          SQL_SUCCESS_WITH_INFO},
        {"forward only on a fresh statement", kFresh, SQL_ATTR_CURSOR_TYPE, 0, kFresh, {}, SQL_SUCCESS},
        {"concurrency values", kFresh, SQL_ATTR_CONCURRENCY, 4, {0, 0, 2, 3},
          {changed("SQL_ATTR_CONCURRENCY changed to SQL_CONCUR_ROWVER"),
           changed("SQL_ATTR_CURSOR_SENSITIVITY automatically changed to SQL_SENSITIVE as a result of setting "
                   "SQL_ATTR_CONCURRENCY to SQL_CONCUR_ROWVER")},
          SQL_SUCCESS_WITH_INFO},
        {"concurrency lock", kFresh, SQL_ATTR_CONCURRENCY, 2, {0, 0, 2, 3},
          {changed("SQL_ATTR_CONCURRENCY changed to SQL_CONCUR_ROWVER"),
           changed("SQL_ATTR_CURSOR_SENSITIVITY automatically changed to SQL_SENSITIVE as a result of setting "
                   "SQL_ATTR_CONCURRENCY to SQL_CONCUR_ROWVER")},
          SQL_SUCCESS_WITH_INFO},
        {"read only over row versions", {1, 1, 2, 3}, SQL_ATTR_CONCURRENCY, 1, {1, 1, 1, 1},
          {changed("SQL_ATTR_CURSOR_SENSITIVITY automatically changed to SQL_INSENSITIVE as a result of setting "
                   "SQL_ATTR_CONCURRENCY to SQL_CONCUR_READ_ONLY")},
          SQL_SUCCESS_WITH_INFO},
        {"scrollable with read-only concurrency", kFresh, SQL_ATTR_CURSOR_SCROLLABLE, 1, {3, 1, 1, 1},
          {changed("SQL_ATTR_CURSOR_TYPE automatically changed to SQL_CURSOR_STATIC as a result of setting "
                   "SQL_ATTR_SCROLLABLE to SQL_SCROLLABLE")},
          SQL_SUCCESS_WITH_INFO},
        {"scrollable with row versions", {0, 0, 2, 3}, SQL_ATTR_CURSOR_SCROLLABLE, 1, {1, 1, 2, 3},
          {changed("SQL_ATTR_CURSOR_TYPE automatically changed to SQL_CURSOR_KEYSET_DRIVEN as a result of "
                   "setting SQL_ATTR_SCROLLABLE to SQL_SCROLLABLE")},
          SQL_SUCCESS_WITH_INFO},
        {"scrollable keeps a static cursor", {3, 0, 1, 1}, SQL_ATTR_CURSOR_SCROLLABLE, 1, {3, 1, 1, 1}, {},
          SQL_SUCCESS},
        {"non-scrollable", {3, 1, 1, 1}, SQL_ATTR_CURSOR_SCROLLABLE, 0, {0, 0, 1, 1},
          {changed("SQL_ATTR_CURSOR_TYPE automatically changed to SQL_CURSOR_FORWARD_ONLY as a result of setting "
                   "SQL_ATTR_SCROLLABLE to SQL_NONSCROLLABLE")},
          SQL_SUCCESS_WITH_INFO},
        {"unspecified sensitivity", kFresh, SQL_ATTR_CURSOR_SENSITIVITY, 0, kFresh,
          {changed("SQL_UNSPECIFIED is not supported")}, SQL_SUCCESS_WITH_INFO},
        {"sensitive", kFresh, SQL_ATTR_CURSOR_SENSITIVITY, 2, {1, 0, 2, 3},
          {changed("SQL_ATTR_CONCURRENCY automatically changed to SQL_CONCUR_ROWVER as a result of setting "
                   "SQL_ATTR_CURSOR_SENSITIVITY to SQL_SENSITIVE"),
           changed("SQL_ATTR_CURSOR_TYPE automatically changed to SQL_CURSOR_KEYSET_DRIVEN as a result of setting "
                   "SQL_ATTR_CURSOR_SENSITIVITY to SQL_SENSITIVE")},
          SQL_SUCCESS_WITH_INFO},
        {"insensitive and scrollable", {1, 1, 2, 3}, SQL_ATTR_CURSOR_SENSITIVITY, 1, {3, 1, 1, 1},
          {changed("SQL_ATTR_CONCURRENCY automatically changed to SQL_CONCUR_READ_ONLY as a result of setting "
                   "SQL_ATTR_CURSOR_SENSITIVITY to SQL_INSENSITIVE"),
           changed("SQL_ATTR_CURSOR_TYPE automatically changed to SQL_CURSOR_STATIC as a result of setting "
                   "SQL_ATTR_CURSOR_SENSITIVITY to SQL_INSENSITIVE")},
          SQL_SUCCESS_WITH_INFO},
        {"insensitive and not scrollable", {1, 0, 2, 3}, SQL_ATTR_CURSOR_SENSITIVITY, 1, {0, 0, 1, 1},
          {changed("SQL_ATTR_CONCURRENCY automatically changed to SQL_CONCUR_READ_ONLY as a result of setting "
                   "SQL_ATTR_CURSOR_SENSITIVITY to SQL_INSENSITIVE"),
           changed("SQL_ATTR_CURSOR_TYPE automatically changed to SQL_CURSOR_FORWARD_ONLY as a result of "
                   "setting SQL_ATTR_CURSOR_SENSITIVITY to SQL_INSENSITIVE")},
          SQL_SUCCESS_WITH_INFO},
    };
    for (const CascadeCase &sCase : sCases) {
        SCOPED_TRACE(sCase.mWhat);
        DriverHandles sHandles;
        ulnStmt      *sStmt = sHandles.mStmt;
        // Written directly and not through ulnSetStmtAttr, whose cascades would alter the other
        // fields. This allows starts such as {3, 0, 1, 1}, static but not scrollable.
        sStmt->mCursor.mType = sCase.mStart.mType;
        sStmt->mCursor.mScrollable = sCase.mStart.mScrollable;
        sStmt->mCursor.mSensitivity = sCase.mStart.mSensitivity;
        sStmt->mCursor.mConcurrency = sCase.mStart.mConcurrency;
        EXPECT_EQ(ulnSetStmtAttr(sStmt, sCase.mAttribute, V(sCase.mValue)), sCase.mReturn);
        EXPECT_EQ(fieldsOf(sStmt), sCase.mEnd);
        EXPECT_EQ(records(&sStmt->mObj), sCase.mWarnings);
    }
}

// The statement begins with all three faults at once, and they are removed one at a time. The
// SQLSTATE seen at each step therefore shows which check runs first.
TEST(StmtAttrCursor, RefusalsComeInOrderOpenCursorThenPreparedThenValue)
{
    for (int32_t sAttribute : {SQL_ATTR_CURSOR_TYPE, SQL_ATTR_CONCURRENCY, SQL_ATTR_USE_BOOKMARKS}) {
        DriverHandles sHandles;
        ulnStmt      *sStmt = sHandles.mStmt;
        sStmt->mIsPrepared = 1;
        ulnCursorOpen(&sStmt->mCursor);
        // 99 is out of range for all three attributes, so the call fails at every step and only
        // the reason changes.
        EXPECT_EQ(ulnSetStmtAttr(sStmt, sAttribute, V(99)), SQL_ERROR);
        EXPECT_EQ(firstState(&sStmt->mObj), "24000") << sAttribute;
        sStmt->mCursor.mIsOpen = 0;
        EXPECT_EQ(ulnSetStmtAttr(sStmt, sAttribute, V(99)), SQL_ERROR);
        EXPECT_EQ(firstState(&sStmt->mObj), "HY011") << sAttribute;
        sStmt->mIsPrepared = 0;
        EXPECT_EQ(ulnSetStmtAttr(sStmt, sAttribute, V(99)), SQL_ERROR);
        EXPECT_EQ(firstState(&sStmt->mObj), "HY024") << sAttribute;
    }
}

// Runs one call in each listed statement state. The timeout is accepted in S2 but refused in S8,
// whereas cursor attributes are already refused in S2. SQL_ATTR_SIMULATE_CURSOR is in the
// unsupported set but gets HY011 in S3, so the state check comes before the HYC00 refusal.
TEST(StmtAttrCursor, StateFunctionsGuardTheCursorAttributes)
{
    struct Case {
        int16_t     mState;
        int32_t     mAttribute;
        uint8_t     mPrepared;
        // Empty when the call must be accepted.
        const char *mWant;
    };
    const Case sCases[] = {
        {ULN_S_S2, SQL_ATTR_CURSOR_SCROLLABLE, 1, "HY011"}, {ULN_S_S3, SQL_ATTR_SIMULATE_CURSOR, 1, "HY011"},
        {ULN_S_S2, SQL_ATTR_QUERY_TIMEOUT, 1, ""},          {ULN_S_S5, SQL_ATTR_CURSOR_SENSITIVITY, 1, "24000"},
        {ULN_S_S7, SQL_ATTR_CONCURRENCY, 1, "24000"},       {ULN_S_S6, SQL_ATTR_ROW_ARRAY_SIZE, 1, ""},
        {ULN_S_S8, SQL_ATTR_QUERY_TIMEOUT, 1, "HY010"},     {ULN_S_S9, SQL_ATTR_CURSOR_TYPE, 1, "HY011"},
        {ULN_S_S11, SQL_ATTR_CURSOR_TYPE, 0, "HY010"},
    };
    for (const Case &sCase : sCases) {
        DriverHandles sHandles;
        ulnStmt      *sStmt = sHandles.mStmt;
        sStmt->mIsPrepared = sCase.mPrepared;
        // Only the state is set and ulnCursorOpen is not called, so the 24000 expected in S5 and
        // S7 comes from the state.
        ULN_OBJ_SET_STATE(sStmt, sCase.mState);
        // A valid value for the attribute in each case (0 is forward only, 1 suits the others), so
        // that a refusal cannot come from the value check.
        uint32_t sValue = sCase.mAttribute == SQL_ATTR_CURSOR_TYPE ? 0 : 1;
        int16_t  sRc = ulnSetStmtAttr(sStmt, sCase.mAttribute, V(sValue));
        EXPECT_EQ(firstState(&sStmt->mObj), sCase.mWant) << "state " << sCase.mState << " attr " << sCase.mAttribute;
        // An error is expected exactly when the case names a SQLSTATE.
        EXPECT_EQ(sRc == SQL_ERROR, sCase.mWant[0] != '\0');
    }
}

/* ---- descriptors ---- */

TEST(StmtAttrDesc, ExplicitApplicationDescriptorIsInstalledAndTheImplicitOneComesBack)
{
    DriverHandles sHandles;
    // A second connection, to supply descriptors that do not belong to the statement under test.
    DriverHandles sOther;
    ulnStmt      *sStmt = sHandles.mStmt;
    ulnDesc      *sImplicit = sStmt->mAttrArd;
    ulnDesc      *sExplicit = nullptr;
    // ASSERT, because the lines that follow use the pointer.
    ASSERT_EQ(ulnDescCreate(&sHandles.mDbc->mObj, &sExplicit, ULN_DESC_TYPE_ARD, ULN_DESC_ALLOCTYPE_EXPLICIT), 0);
    ulnDescInitialize(sExplicit, &sHandles.mDbc->mObj);
    ulnDesc *sForeign = nullptr;
    ASSERT_EQ(ulnDescCreate(&sOther.mDbc->mObj, &sForeign, ULN_DESC_TYPE_ARD, ULN_DESC_ALLOCTYPE_EXPLICIT), 0);
    ulnDescInitialize(sForeign, &sOther.mDbc->mObj);

    // The refusals differ by cause. An implicitly allocated descriptor, whether this statement's
    // IRD or another statement's ARD, gives HY017. An explicit one from another connection gives
    // HY024, as does a pointer that is not a descriptor.
    EXPECT_EQ(ulnSetStmtAttr(sStmt, SQL_ATTR_APP_ROW_DESC, sStmt->mAttrIrd), SQL_ERROR);
    EXPECT_EQ(firstState(&sStmt->mObj), "HY017");
    EXPECT_EQ(ulnSetStmtAttr(sStmt, SQL_ATTR_APP_ROW_DESC, sOther.mStmt->mAttrArd), SQL_ERROR);
    EXPECT_EQ(firstState(&sStmt->mObj), "HY017");
    EXPECT_EQ(ulnSetStmtAttr(sStmt, SQL_ATTR_APP_ROW_DESC, sForeign), SQL_ERROR);
    EXPECT_EQ(firstState(&sStmt->mObj), "HY024");
    EXPECT_EQ(ulnSetStmtAttr(sStmt, SQL_ATTR_APP_ROW_DESC, sHandles.mEnv), SQL_ERROR);  // not a descriptor
    EXPECT_EQ(firstState(&sStmt->mObj), "HY024");
    // Readable, aligned memory of 512 bytes that is no handle: the driver has to reject it by its
    // contents.
    uint64_t sNotAHandle[64] = {};
    EXPECT_EQ(ulnSetStmtAttr(sStmt, SQL_ATTR_APP_PARAM_DESC, sNotAHandle), SQL_ERROR);
    EXPECT_EQ(firstState(&sStmt->mObj), "HY024");
    EXPECT_EQ(sStmt->mAttrArd, sImplicit);

    EXPECT_EQ(ulnSetStmtAttr(sStmt, SQL_ATTR_APP_ROW_DESC, sExplicit), SQL_SUCCESS);
    EXPECT_EQ(sStmt->mAttrArd, sExplicit);
    // The implicit descriptor is kept aside, not freed, so that it can be put back later.
    EXPECT_EQ(sStmt->mOrgArd, sImplicit);
    void *sRead = nullptr;
    EXPECT_EQ(ulnGetStmtAttr(sStmt, SQL_ATTR_APP_ROW_DESC, &sRead, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(sRead, sExplicit);
    // The list is circular, and an empty one has a head that points to itself. The check guards
    // the next line, which would otherwise read mData from the head.
    ASSERT_NE(sExplicit->mAssociatedStmtList.mNext, &sExplicit->mAssociatedStmtList);
    EXPECT_EQ(static_cast<ulnStmtAssociatedWithDesc *>(sExplicit->mAssociatedStmtList.mNext->mData)->mStmt, sStmt);

    // Another statement's implicit descriptor was refused above, but the statement's own is
    // accepted. It returns to mAttrArd, the saved pointer is cleared, and the explicit descriptor
    // drops the statement from its list.
    EXPECT_EQ(ulnSetStmtAttr(sStmt, SQL_ATTR_APP_ROW_DESC, sImplicit), SQL_SUCCESS);
    EXPECT_EQ(sStmt->mAttrArd, sImplicit);
    EXPECT_EQ(sStmt->mOrgArd, nullptr);
    EXPECT_EQ(sExplicit->mAssociatedStmtList.mNext, &sExplicit->mAssociatedStmtList);
    // The test created both explicit descriptors, so it destroys them. sExplicit goes only after
    // the statement has let go of it, or the statement would keep a pointer to freed memory.
    EXPECT_EQ(ulnDescDestroy(sExplicit), 0);
    EXPECT_EQ(ulnDescDestroy(sForeign), 0);
}

/* ---- prefetch ---- */

TEST(StmtAttrPrefetch, AsyncNeedsTcpOrSslAndAForwardOnlyReadOnlyOpenCursor)
{
    DriverHandles sHandles;
    ulnStmt      *sStmt = sHandles.mStmt;
    // Fresh handles have neither link type, and the value table above expects HY011 for them, so
    // the test sets the link kind by hand.
    sHandles.mDbc->mCmiLinkImpl = CMN_LINK_IMPL_TCP;
    EXPECT_EQ(ulnSetStmtAttr(sStmt, ZEPHALON_PREFETCH_ASYNC, V(1)), SQL_SUCCESS);
    EXPECT_NE(sStmt->mSemiAsyncPrefetch, nullptr);
    EXPECT_EQ(getInt(sStmt, ZEPHALON_PREFETCH_ASYNC), 1u);

    // Another statement of the connection already has a fetch outstanding.
    ulnCursorOpen(&sStmt->mCursor);
    // Never set up through the driver: its address in mAsyncPrefetchStmt is what marks the
    // connection as taken by another statement.
    ulnStmt sOwner{};
    sHandles.mDbc->mAsyncPrefetchStmt = &sOwner;
    // A busy connection is no error: the call succeeds with a warning and prefetch falls back to
    // synchronous.
    EXPECT_EQ(ulnSetStmtAttr(sStmt, ZEPHALON_PREFETCH_ASYNC, V(1)), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(records(&sStmt->mObj),
              std::vector<std::string>{"HY000 Synchronous prefetch is executed since the asynchronous prefetch failed."});
    // sOwner is declared after sHandles and so destroyed first. Leaving the pointer set would have
    // the connection refer to a dead object during teardown.
    sHandles.mDbc->mAsyncPrefetchStmt = nullptr;

    sStmt->mCursor.mType = SQL_CURSOR_STATIC;
    EXPECT_EQ(ulnSetStmtAttr(sStmt, ZEPHALON_PREFETCH_ASYNC, V(1)), SQL_ERROR);
    EXPECT_EQ(firstState(&sStmt->mObj), "HY011");
    // Turning the feature off is accepted even though the open static cursor has just ruled out
    // turning it on.
    EXPECT_EQ(ulnSetStmtAttr(sStmt, ZEPHALON_PREFETCH_ASYNC, V(0)), SQL_SUCCESS);
    EXPECT_EQ(getInt(sStmt, ZEPHALON_PREFETCH_ASYNC), 0u);

    sHandles.mDbc->mCmiLinkImpl = CMN_LINK_IMPL_UNIX;
    EXPECT_EQ(ulnSetStmtAttr(sStmt, ZEPHALON_PREFETCH_ASYNC, V(1)), SQL_ERROR);
    EXPECT_EQ(firstState(&sStmt->mObj), "HY011");
    ulnFreeSemiAsyncPrefetch(sStmt->mSemiAsyncPrefetch);
    // Cleared after the free, so that the statement does not keep a dangling pointer when its
    // handles are destroyed.
    sStmt->mSemiAsyncPrefetch = nullptr;
}

/* ---- SQLSetScrollOptions ---- */

TEST(StmtAttrScrollOptions, ChoosesTheCursorFromTheKeysetSizeOverTheDriversInformation)
{
    struct Case {
        uint16_t     mConcurrency;
        // Either one of the SQL_SCROLL_ constants, which are zero or negative, or a positive
        // number of rows. -4 lies below the lowest constant and gives HY107.
        int32_t      mKeysetSize;
        uint16_t     mRowsetSize;
        int16_t      mReturn;
        const char  *mState;
        CursorFields mEnd;
        uint32_t     mRowsetAfter;
    };
    // This call is stricter than ulnSetStmtAttr. There, dynamic cursors and lock concurrency are
    // replaced by keyset and row versions with a warning; here both are refused with HYC00 and the
    // fields keep their defaults.
    const Case sCases[] = {
        {SQL_CONCUR_READ_ONLY, SQL_SCROLL_STATIC, 10, SQL_SUCCESS, "", {3, 1, 1, 1}, 10},
        {SQL_CONCUR_READ_ONLY, SQL_SCROLL_FORWARD_ONLY, 5, SQL_SUCCESS, "", {0, 0, 1, 1}, 5},
        {SQL_CONCUR_ROWVER, SQL_SCROLL_KEYSET_DRIVEN, 4, SQL_SUCCESS, "", {1, 1, 2, 3}, 4},
        {SQL_CONCUR_READ_ONLY, 100, 10, SQL_ERROR, "HYC00", {0, 0, 1, 1}, 1},  // keyset size refused
        {SQL_CONCUR_LOCK, SQL_SCROLL_KEYSET_DRIVEN, 10, SQL_ERROR, "HYC00", {0, 0, 1, 1}, 1},
        {SQL_CONCUR_READ_ONLY, SQL_SCROLL_DYNAMIC, 10, SQL_ERROR, "HYC00", {0, 0, 1, 1}, 1},
        {9, SQL_SCROLL_STATIC, 10, SQL_ERROR, "HYC00", {0, 0, 1, 1}, 1},
        {SQL_CONCUR_READ_ONLY, -4, 10, SQL_ERROR, "HY107", {0, 0, 1, 1}, 1},
    };
    for (const Case &sCase : sCases) {
        SCOPED_TRACE(testing::Message() << "concurrency " << sCase.mConcurrency << " keyset " << sCase.mKeysetSize);
        DriverHandles sHandles;
        ulnStmt      *sStmt = sHandles.mStmt;
        EXPECT_EQ(ulnSetScrollOptions(sStmt, sCase.mConcurrency, sCase.mKeysetSize, sCase.mRowsetSize),
                  sCase.mReturn);
        // A successful call leaves no records. Setting the static type through ulnSetStmtAttr
        // would have warned about the scrollable attribute, but here the same end state comes with
        // plain SQL_SUCCESS.
        EXPECT_EQ(firstState(&sStmt->mObj), sCase.mState);
        EXPECT_EQ(fieldsOf(sStmt), sCase.mEnd);
        // A refused call leaves the rowset size at its default of 1.
        EXPECT_EQ(sStmt->mAttrRowsetSize, sCase.mRowsetAfter);
    }
    // A refused keyset size comes after the concurrency was set.
    DriverHandles sHandles;
    // The table's own case with keyset size 100 uses read-only concurrency, which equals the
    // default and hides the order. Row versions make it visible: the call fails, yet concurrency
    // has moved from 1 to 3, so a failed call can leave the statement partly changed.
    EXPECT_EQ(ulnSetScrollOptions(sHandles.mStmt, SQL_CONCUR_ROWVER, 100, 10), SQL_ERROR);
    EXPECT_EQ(sHandles.mStmt->mCursor.mConcurrency, (uint32_t)SQL_CONCUR_ROWVER);
}

}  // namespace
