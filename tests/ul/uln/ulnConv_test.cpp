// The conversion table's self-checks, the dispatcher's NULL, length and piece rules, the
// text copy with the pending tail of a cut character (against iconv), the terminators,
// text parsing, the hexadecimal dumps and SQLColAttribute's state check.
#include "ul/uln/ulnConv.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "ul/uln/ulnConvCells.h"
#include "uln_test_conv.h"

namespace {

using zeph::test::ConvFixture;
using zeph::test::ConvOutcome;

/* ---- the table ---- */

uint32_t cellsInRow(uint32_t aCTYPE)
{
    // A null cell means no conversion for that pair, so the count is the number of column types a
    // C type can be fetched from. The row index is not checked here, so aCTYPE must stay below
    // ULN_CTYPE_MAX.
    uint32_t sCount = 0;
    for (uint32_t m = 0; m < ULN_MTYPE_MAX; m++) {
        sCount += ulnConvTable_MTYPE_SQLC[aCTYPE][m] != nullptr ? 1 : 0;
    }
    return sCount;
}

// Pins the table's shape as well as single cells: adding, dropping or moving a filter to another
// row changes a row count, and the total of 321 is the sum of the expected counts, so the two have
// to be updated together.
TEST(ulnConvTable, HoldsItsCellsRowByRow)
{
    // A C type left out of this list gets an expected count of 0. That can't match, because each
    // row holds at least its ULN_MTYPE_NULL cell, so a new row fails the test until its count is
    // entered.
    const uint32_t sExpected[ULN_CTYPE_MAX] = {
        [ULN_CTYPE_NULL] = 1,      [ULN_CTYPE_DEFAULT] = 23,   [ULN_CTYPE_CHAR] = 24,     [ULN_CTYPE_NUMERIC] = 16,
        [ULN_CTYPE_BIT] = 16,      [ULN_CTYPE_STINYINT] = 16,  [ULN_CTYPE_UTINYINT] = 16, [ULN_CTYPE_SSHORT] = 16,
        [ULN_CTYPE_USHORT] = 16,   [ULN_CTYPE_SLONG] = 16,     [ULN_CTYPE_ULONG] = 16,    [ULN_CTYPE_SBIGINT] = 16,
        [ULN_CTYPE_UBIGINT] = 16,  [ULN_CTYPE_FLOAT] = 16,     [ULN_CTYPE_DOUBLE] = 16,   [ULN_CTYPE_BINARY] = 24,
        [ULN_CTYPE_DATE] = 7,      [ULN_CTYPE_TIME] = 7,       [ULN_CTYPE_TIMESTAMP] = 7, [ULN_CTYPE_INTERVAL] = 1,
        [ULN_CTYPE_BLOB_LOCATOR] = 4, [ULN_CTYPE_CLOB_LOCATOR] = 4, [ULN_CTYPE_FILE] = 3, [ULN_CTYPE_WCHAR] = 24,
    };
    uint32_t sTotal = 0;
    for (uint32_t c = 0; c < ULN_CTYPE_MAX; c++) {
        EXPECT_EQ(cellsInRow(c), sExpected[c]) << "row " << c;
        sTotal += cellsInRow(c);
        // This cell is filled in every row, which is why the rows expected to hold a single cell,
        // such as ULN_CTYPE_INTERVAL, can convert nothing but a NULL-typed column.
        EXPECT_EQ(ulnConvTable_MTYPE_SQLC[c][ULN_MTYPE_NULL], ulncNULL) << "row " << c;
        // Neither DATE nor TIME has a filter as a column type. The ulncDATE_ filters sit under
        // ULN_MTYPE_TIMESTAMP, as the hand-picked cells below show.
        EXPECT_EQ(ulnConvTable_MTYPE_SQLC[c][ULN_MTYPE_DATE], nullptr) << "row " << c;
        EXPECT_EQ(ulnConvTable_MTYPE_SQLC[c][ULN_MTYPE_TIME], nullptr) << "row " << c;
        const auto &sRow = ulnConvTable_MTYPE_SQLC[c];
        // Aliases: the pairs of a row come and go together.
        EXPECT_EQ(sRow[ULN_MTYPE_CHAR] != nullptr, sRow[ULN_MTYPE_VARCHAR] != nullptr) << "row " << c;
        EXPECT_EQ(sRow[ULN_MTYPE_NCHAR] != nullptr, sRow[ULN_MTYPE_NVARCHAR] != nullptr) << "row " << c;
        // From here on the filters themselves are compared, not just their presence: both types of
        // a pair must run the same function, or be empty together.
        EXPECT_EQ(sRow[ULN_MTYPE_BYTE], sRow[ULN_MTYPE_VARBYTE]) << "row " << c;
        EXPECT_EQ(sRow[ULN_MTYPE_NUMBER], sRow[ULN_MTYPE_NUMERIC]) << "row " << c;
        // The default row is exempt because its FLOAT cell is ulncNUMERIC_DOUBLE, which need not
        // be what its NUMERIC cell holds.
        if (c != ULN_CTYPE_DEFAULT) {
            EXPECT_EQ(sRow[ULN_MTYPE_NUMERIC], sRow[ULN_MTYPE_FLOAT]) << "row " << c;
        }
    }
    EXPECT_EQ(sTotal, 321u);

    // A few cells named by hand.
    EXPECT_EQ(ulnConvTable_MTYPE_SQLC[ULN_CTYPE_DEFAULT][ULN_MTYPE_FLOAT], ulncNUMERIC_DOUBLE);
    EXPECT_EQ(ulnConvTable_MTYPE_SQLC[ULN_CTYPE_DEFAULT][ULN_MTYPE_NCHAR], ulncNCHAR_WCHAR);
    EXPECT_EQ(ulnConvTable_MTYPE_SQLC[ULN_CTYPE_CHAR][ULN_MTYPE_GEOMETRY], ulncBINARY_CHAR);
    EXPECT_EQ(ulnConvTable_MTYPE_SQLC[ULN_CTYPE_WCHAR][ULN_MTYPE_TIMESTAMP], ulncDATE_WCHAR);
    EXPECT_EQ(ulnConvTable_MTYPE_SQLC[ULN_CTYPE_BINARY][ULN_MTYPE_GEOMETRY], ulncBINARY_BINARY);
    EXPECT_EQ(ulnConvTable_MTYPE_SQLC[ULN_CTYPE_TIME][ULN_MTYPE_TIMESTAMP], ulncDATE_TIME);
    EXPECT_EQ(ulnConvTable_MTYPE_SQLC[ULN_CTYPE_CLOB_LOCATOR][ULN_MTYPE_BLOB], ulncBLOB_LOCATOR);
    EXPECT_EQ(ulnConvTable_MTYPE_SQLC[ULN_CTYPE_FILE][ULN_MTYPE_CLOB], ulncCLOB_FILE);
    // Two pairs that must stay empty, so a filter put there by mistake is caught by name and not
    // only through the row count.
    EXPECT_EQ(ulnConvTable_MTYPE_SQLC[ULN_CTYPE_SLONG][ULN_MTYPE_BINARY], nullptr);
    EXPECT_EQ(ulnConvTable_MTYPE_SQLC[ULN_CTYPE_DEFAULT][ULN_MTYPE_INTERVAL], nullptr);

    EXPECT_EQ(ulnConvGetFilter(ULN_CTYPE_CHAR, ULN_MTYPE_INTEGER), ulncINTEGER_CHAR);
    // Both MAX values are the first index outside the table, so the accessor has to compare with
    // "less than" on each axis before it reads a cell.
    EXPECT_EQ(ulnConvGetFilter(ULN_CTYPE_MAX, ULN_MTYPE_INTEGER), nullptr);
    EXPECT_EQ(ulnConvGetFilter(ULN_CTYPE_CHAR, ULN_MTYPE_MAX), nullptr);
    // All bits set would look like -1 to a signed comparison and slip under an upper bound, so
    // this case holds the check to unsigned arithmetic.
    EXPECT_EQ(ulnConvGetFilter(0xFFFFFFFFu, 0xFFFFFFFFu), nullptr);
}

/* ---- the dispatcher ---- */

TEST(ulnConvert, NullAndLengthRules)
{
    // One fixture serves all the cases, which is possible because column() sets the value and its
    // length anew in each round.
    ConvFixture sFixture;
    // In the expected outputs 12345 means that convert left the variable as it was preset. With
    // mShared the length and the indicator are one variable, read back through mLength, so the
    // order of the writes shows: a NULL must end as -1 and not as the length 0, and a 4-byte value
    // must end as 4 and not as the indicator 0.
    struct Case {
        const char *mName;
        bool        mNull;
        bool        mIndicator;
        bool        mShared;
        int32_t     mLength;
        int32_t     mIndicatorOut;
        int32_t     mStatus;
        const char *mState;
    } sCases[] = {
        {"NULL with indicator", true, true, false, 0, -1, 0, ""},
        {"NULL without indicator", true, false, false, 0, 12345, 2, "22002"},
        {"NULL, one address", true, true, true, -1, 12345, 0, ""},
        {"value", false, true, false, 4, 0, 0, ""},
        {"value, one address", false, true, true, 4, 12345, 0, ""},
        {"value without indicator", false, false, false, 4, 12345, 0, ""},
    };
    for (const Case &sCase : sCases) {
        SCOPED_TRACE(sCase.mName);
        int32_t sValue = 7;
        // A column length of -1 is what marks the value as NULL; sValue still holds 7, so a
        // dispatcher that looked at the data instead of the length would deliver it.
        sFixture.column(ULN_MTYPE_INTEGER, &sValue, sCase.mNull ? -1 : 4);
        ConvOutcome sOut = sFixture.convert(ULN_CTYPE_SLONG, 4, false, sCase.mIndicator, sCase.mShared);
        EXPECT_EQ(sOut.mLength, sCase.mLength);
        EXPECT_EQ(sOut.mIndicator, sCase.mIndicatorOut);
        EXPECT_EQ(sOut.mStatus, sCase.mStatus);
        EXPECT_EQ(sOut.state(), sCase.mState);
        if (!sOut.mDiags.empty()) {
            // A diagnostic has to name the cell it belongs to, here row 1 and column 3, so that an
            // application fetching many rows can find the failing one.
            EXPECT_EQ(sOut.mDiags[0].mRow, 1);
            EXPECT_EQ(sOut.mDiags[0].mColumn, 3);
        }
    }
}

// An empty cell and an index outside the table must end alike. DATE from INTEGER and SLONG from
// DATE are in range but have no filter, while the other two pairs each push one index to its MAX.
TEST(ulnConvert, MissingCellsAndTypesOutOfRangeAreRestricted)
{
    ConvFixture sFixture;
    int32_t     sValue = 7;
    for (auto [sCTYPE, sMTYPE] : {std::pair<uint32_t, uint32_t>{ULN_CTYPE_DATE, ULN_MTYPE_INTEGER},
                                  {ULN_CTYPE_MAX, ULN_MTYPE_INTEGER},
                                  {ULN_CTYPE_SLONG, ULN_MTYPE_MAX},
                                  {ULN_CTYPE_SLONG, ULN_MTYPE_DATE}}) {
        sFixture.column(sMTYPE, &sValue, 4);
        ConvOutcome sOut = sFixture.convert(sCTYPE, 4);
        EXPECT_EQ(sOut.state(), "07006") << sCTYPE << "/" << sMTYPE;
        // The text is fixed: SQL_TYPE and SQL_C_TYPE appear literally and are not replaced by the
        // types of the call.
        EXPECT_EQ(sOut.mDiags.at(0).mMessage,
                  "Restricted data type attribute violation. SQL_TYPE cannot be converted to SQL_C_TYPE as requested.");
        EXPECT_EQ(sOut.mStatus, 2);
        EXPECT_EQ(sOut.mLength, 12345) << "nothing delivered";
    }
}

// A 3-byte buffer takes two digits and the terminator, so "12345" needs three calls. Each reports
// what was left before it, 5, 3 and 1, not what it copied. The last one resets the progress, so
// the fourth call starts over with "12" and length 5.
TEST(ulnConvert, PiecesOfAnIntegerTextAndTheResetAtTheEnd)
{
    ConvFixture sFixture;
    sFixture.value<int32_t>(ULN_MTYPE_INTEGER, 12345);
    struct Piece {
        const char *mText;
        int32_t     mLength;
        int32_t     mStatus;
    } sPieces[] = {{"12", 5, 1}, {"34", 3, 1}, {"5", 1, 0}, {"12", 5, 1}};
    // The column is set once, outside the loop, because its progress is kept in the fixture
    // between calls; setting it here could hide a lost position.
    for (const Piece &sPiece : sPieces) {
        ConvOutcome sOut = sFixture.convert(ULN_CTYPE_CHAR, 3);
        EXPECT_EQ(sOut.text(), sPiece.mText);
        EXPECT_EQ(sOut.mLength, sPiece.mLength);
        EXPECT_EQ(sOut.mStatus, sPiece.mStatus);
        EXPECT_EQ(sOut.state(), sPiece.mStatus == 1 ? "01004" : "");
    }
}

// With both bytes already consumed, 2 - 2 = 0 remain, and the dispatcher reports that as a NULL:
// indicator -1 and length 0.
TEST(ulnConvert, NeededZeroIsDeliveredAsNull)
{
    ConvFixture sFixture;
    sFixture.column(ULN_MTYPE_VARBYTE, "\x01\x02", 2);
    sFixture.mColumn.mGDPosition = 2;  // everything delivered already
    ConvOutcome sOut = sFixture.convert(ULN_CTYPE_BINARY, 4);
    EXPECT_EQ(sOut.mIndicator, -1);
    EXPECT_EQ(sOut.mLength, 0);

    // Set again so the second call starts from the same point whatever the first one left behind.
    // Without an indicator there is nowhere to report the NULL, so this ends in 22002 just as a
    // real NULL column does.
    sFixture.mColumn.mGDPosition = 2;
    sOut = sFixture.convert(ULN_CTYPE_BINARY, 4, false, false);
    EXPECT_EQ(sOut.state(), "22002");
    EXPECT_EQ(sOut.mStatus, 2);
}

// An offset beyond the text is corrupted progress: the column fails with a diagnostic,
// so the call cannot report success over it.
TEST(ulnConvert, PiecePositionBeyondTheTextIsAnError)
{
    ConvFixture sFixture;
    sFixture.text(ULN_MTYPE_VARCHAR, "abc");
    // The text is 3 bytes long, so an offset of 9 would leave 3 - 9 = -6 bytes to copy. That has
    // to be caught before it is used as a length.
    sFixture.mColumn.mGDPosition = 9;
    ConvOutcome sOut = sFixture.convert(ULN_CTYPE_CHAR, 8);
    EXPECT_EQ(sOut.state(), "HY013");
    EXPECT_EQ(sOut.mDiags.at(0).mMessage, "Memory management error Data size incorrect. Possible memory corruption");
    EXPECT_EQ(sOut.mStatus, 2);
}

/* ---- the text copy against iconv ---- */


// Reads the whole column piece by piece with buffers of aSize bytes; every piece but the
// last is cut with 01004.
std::string readInPieces(ConvFixture &aFixture, uint32_t aCTYPE, uint32_t aSize, int32_t aUnit, int *aPieces)
{
    // Relies on the fixture keeping the column's progress from call to call, and on text without
    // embedded zeros, since the terminator is what tells how much each piece delivered. aUnit is
    // the width of that terminator: 1 byte, or 2 for wide text.
    std::string sAll;
    *aPieces = 0;
    // The limit turns a conversion that stops making progress into a test failure instead of an
    // endless loop.
    for (int i = 0; i < 200; i++) {
        ConvOutcome sOut = aFixture.convert(aCTYPE, aSize);
        (*aPieces)++;
        EXPECT_GE(sOut.mLength, 0);
        size_t sTaken = 0;
        if (aUnit == 1) {
            sTaken = strlen(reinterpret_cast<const char *>(sOut.mBytes.data()));
        } else {
            // Both bytes of a unit must be zero to end the text: in UTF-16LE an ASCII letter
            // already has a zero second byte, so 'A' is 41 00. The bound keeps the scan inside the
            // buffer should the terminator be absent.
            while (sTaken + 1 < aSize && (sOut.mBytes[sTaken] != 0 || sOut.mBytes[sTaken + 1] != 0)) {
                sTaken += 2;
            }
        }
        sAll += std::string(reinterpret_cast<const char *>(sOut.mBytes.data()), sTaken);
        // Any state other than 01004 ends the reading, including an error, so a failed piece shows
        // up as a wrong length here or as wrong text in the caller.
        if (sOut.state() != "01004") {
            EXPECT_EQ((size_t)sOut.mLength, sTaken) << "the last piece reports its own length";
            return sAll;
        }
    }
    // FAIL() returns without a value and can't be used in a function that returns a string, hence
    // ADD_FAILURE() followed by an explicit return.
    ADD_FAILURE() << "no end";
    return sAll;
}

// The pieces joined together must equal the whole text converted by iconv in one go. mFrom and mTo
// tell iconv what the modules and the C type tell the driver, so they must be changed together;
// the wide case targets UTF-16LE because of ULN_CTYPE_WCHAR, not because of its client module.
TEST(ulnConvCopyStr, CutCharactersContinueInTheNextPiece)
{
    // Ten characters, four of them Korean. Those take three bytes each in UTF-8 and two in EUC-KR,
    // which makes 18 and 14 bytes, and 20 in UTF-16. The ASCII letters and blanks between them
    // shift where the cuts fall.
    const std::string sKorean = "A\xED\x95\x9C\xEA\xB8\x80 \xEB\xAC\xB8\xEC\x9E\x90 xyz";  // UTF-8
    struct Case {
        const char      *mName;
        const mtlModule *mDatabase;
        const mtlModule *mClient;
        const char      *mFrom;
        const char      *mTo;
        uint32_t         mCTYPE;
        int32_t          mUnit;
    } sCases[] = {
        {"UTF-8 to EUC-KR", &mtclUTF8, &mtclKSC5601, "UTF-8", "EUC-KR", ULN_CTYPE_CHAR, 1},
        {"EUC-KR to UTF-8", &mtclKSC5601, &mtclUTF8, "EUC-KR", "UTF-8", ULN_CTYPE_CHAR, 1},
        {"UTF-8 to UTF-16", &mtclUTF8, &mtclUTF8, "UTF-8", "UTF-16LE", ULN_CTYPE_WCHAR, 2},
    };
    for (const Case &sCase : sCases) {
        std::string sSource =
            std::string(sCase.mFrom) == "UTF-8" ? sKorean : zeph::test::iconvWhole(sKorean, "UTF-8", sCase.mFrom);
        std::string sWhole = zeph::test::iconvWhole(sSource, sCase.mFrom, sCase.mTo);
        // A size of 2 leaves one byte beside the terminator, so a three-byte character is spread
        // over three pieces and its tail must survive two calls. At 64 the whole text fits and no
        // cut happens.
        for (uint32_t sSize : {2u, 3u, 4u, 5u, 6u, 7u, 9u, 64u}) {
            // A wide piece needs 4 bytes, one unit and the 2-byte terminator. With less, no piece
            // could deliver text and the reading would never end.
            if (sCase.mUnit == 2 && sSize < 4) {
                continue;
            }
            SCOPED_TRACE(std::string(sCase.mName) + " buffer " + std::to_string(sSize));
            // A new fixture for each size keeps a pending tail or position of one run from leaking
            // into the next.
            ConvFixture sFixture;
            sFixture.mHandles.mDbc->mDatabaseLangModule = sCase.mDatabase;
            sFixture.mHandles.mDbc->mClientLangModule = sCase.mClient;
            sFixture.text(ULN_MTYPE_VARCHAR, sSource);
            int         sPieces = 0;
            std::string sRead = readInPieces(sFixture, sCase.mCTYPE, sSize, sCase.mUnit, &sPieces);
            EXPECT_EQ(sRead, sWhole);
            // Both parts of the progress have to be cleared. A position left over would start the
            // next value in its middle, and a leftover tail would put stray bytes in front of it.
            EXPECT_EQ(sFixture.mColumn.mGDPosition, 0u) << "reset after the last piece";
            EXPECT_EQ(sFixture.mColumn.mRemainTextLen, 0u);
        }
    }
}

TEST(ulnConvCopyStr, OddWideBuffersKeepWholeUnits)
{
    ConvFixture sFixture;
    sFixture.text(ULN_MTYPE_VARCHAR, "abcdef");
    ConvOutcome sOut = sFixture.convert(ULN_CTYPE_WCHAR, 7);  // lowered to 6: two units and a terminator
    EXPECT_EQ(zeph::test::bytesOf(sOut, 6), zeph::test::wideOf("ab") + std::string(2, '\0'));
    // The length counts the whole remaining text in bytes, six characters of two bytes, although
    // only "ab" was delivered.
    EXPECT_EQ(sOut.mLength, 12);
    EXPECT_EQ(sOut.state(), "01004");
    sOut = sFixture.convert(ULN_CTYPE_WCHAR, 1);
    EXPECT_EQ(sOut.mLength, 8) << "no room at all: the rest is measured";
    EXPECT_EQ(sOut.mBytes[0], 0xEE) << "nothing written into a 1-byte wide buffer";
    // The 1-byte call must not have moved the position, so this one still starts at 'c'. The 10
    // bytes compared are four units and the terminator.
    sOut = sFixture.convert(ULN_CTYPE_WCHAR, 64);
    EXPECT_EQ(zeph::test::bytesOf(sOut, 10), zeph::test::wideOf("cdef") + std::string(2, '\0'));
    EXPECT_EQ(sOut.mLength, 8);
}

/* ---- terminators ---- */

TEST(ulnConvTerminate, NarrowAndWide)
{
    ConvFixture sFixture;
    sFixture.value<int32_t>(ULN_MTYPE_INTEGER, 1);
    uint8_t      sBuffer[8];
    ulnAppBuffer sApp = {ULN_CTYPE_CHAR, sBuffer, 8, nullptr, 0};

    // The needed length of -2 can't be a length, so the call fails with HY013 instead of being
    // treated as a cut.
    EXPECT_EQ(ulnConvCharNullTerminate(&sFixture.mFnContext, &sApp, -2, 3, 1), -1);
    EXPECT_EQ(sFixture.diags().at(0).mState, "HY013");

    sFixture.clearDiags();
    memset(sBuffer, 'x', 8);
    // Seven bytes of text and the terminator fill the 8-byte buffer exactly, so nothing is
    // reported. Needing 8 bytes would take a ninth, so the next call posts 01004 and sets the
    // column status to 1, but still returns 0, as a cut is a warning and not a failure.
    EXPECT_EQ(ulnConvCharNullTerminate(&sFixture.mFnContext, &sApp, 7, 3, 1), 0);
    EXPECT_EQ(sBuffer[7], 0);
    EXPECT_TRUE(sFixture.diags().empty());
    EXPECT_EQ(ulnConvCharNullTerminate(&sFixture.mFnContext, &sApp, 8, 3, 1), 0);
    EXPECT_EQ(sFixture.diags().at(0).mState, "01004");
    EXPECT_EQ(sApp.mColumnStatus, 1);

    // A null data pointer with a size above zero returns -1 without a diagnostic, so the return
    // value is the only sign of it.
    ulnAppBuffer sNoData = {ULN_CTYPE_CHAR, nullptr, 4, nullptr, 0};
    sFixture.clearDiags();
    EXPECT_EQ(ulnConvCharNullTerminate(&sFixture.mFnContext, &sNoData, 1, 3, 1), -1);
    EXPECT_TRUE(sFixture.diags().empty());

    // With a size of 0 there is no room even for the terminator. The call succeeds and the column
    // still counts as cut.
    ulnAppBuffer sEmpty = {ULN_CTYPE_CHAR, sBuffer, 0, nullptr, 0};
    EXPECT_EQ(ulnConvCharNullTerminate(&sFixture.mFnContext, &sEmpty, ULN_CONV_NO_TOTAL, 3, 1), 0);
    EXPECT_EQ(sEmpty.mColumnStatus, 1);

    // Wide: the zero unit at needed rounded down, or at the last whole unit.
    memset(sBuffer, 'x', 8);
    ulnAppBuffer sWide = {ULN_CTYPE_WCHAR, sBuffer, 7, nullptr, 0};
    sFixture.clearDiags();
    EXPECT_EQ(ulnConvWCharNullTerminate(&sFixture.mFnContext, &sWide, 4, 3, 1), 0);
    EXPECT_EQ(sBuffer[4], 0);
    EXPECT_EQ(sBuffer[5], 0);
    EXPECT_TRUE(sFixture.diags().empty());
    // Refilled, or the zeros written by the previous call at the same offset would satisfy the
    // checks. Size 7 holds three whole units, so the terminator goes to bytes 4 and 5 and the odd
    // byte 6 stays untouched.
    memset(sBuffer, 'x', 8);
    EXPECT_EQ(ulnConvWCharNullTerminate(&sFixture.mFnContext, &sWide, 6, 3, 1), 0);
    EXPECT_EQ(sBuffer[4], 0);
    EXPECT_EQ(sBuffer[5], 0);
    EXPECT_EQ(sBuffer[6], 'x');
    EXPECT_EQ(sFixture.diags().at(0).mState, "01004");
}

/* ---- parsing ---- */

TEST(ulncStrToSLong, ReadsLeadingDigitsWithExactOverflow)
{
    // mConsumed counts from the start of the text, blanks and sign included: "  -42x" gives 2 + 1
    // + 2 = 5. Without a digit the end pointer stays at the start, even after a lone sign. On
    // overflow the value sticks to the nearest limit and the digits are still consumed. INT64_MIN
    // itself is in range although its magnitude doesn't fit a positive int64_t.
    struct Case {
        const char *mText;
        int64_t     mValue;
        int32_t     mConsumed;
        bool        mRange;
    } sCases[] = {
        {"  -42x", -42, 5, false},
        {"\t+7", 7, 3, false},
        {"9223372036854775807", INT64_MAX, 19, false},
        {"9223372036854775808", INT64_MAX, 19, true},
        {"-9223372036854775808", INT64_MIN, 20, false},
        {"-9223372036854775809", INT64_MIN, 20, true},
        {"12.5e3", 12, 2, false},
        {"abc", 0, 0, false},
        {"-", 0, 0, false},
        {"", 0, 0, false},
    };
    for (const Case &sCase : sCases) {
        // A successful parse need not reset errno, so an ERANGE from the case before would
        // otherwise be taken for this one's.
        errno = 0;
        char   *sEnd = nullptr;
        int64_t sValue = ulncStrToSLong(sCase.mText, &sEnd, 10);
        EXPECT_EQ(sValue, sCase.mValue) << sCase.mText;
        EXPECT_EQ(sEnd - sCase.mText, sCase.mConsumed) << sCase.mText;
        EXPECT_EQ(errno == ERANGE, sCase.mRange) << sCase.mText;
    }
    char *sEnd = nullptr;
    EXPECT_EQ(ulncStrToSLong("777", &sEnd, 8), 0777);
    // In base 8 the '8' is no digit, so parsing ends after the 7.
    EXPECT_EQ(ulncStrToSLong("789", &sEnd, 8), 7) << "digits stop below the base";
}

// The scale is the number of fraction digits less the exponent, never below 0: "1.5e-2" gives 1 +
// 2 = 3, "1.25e1" gives 2 - 1 = 1, and "7e2" would give -2 and so yields 0. Blanks around a number
// are accepted, and so is a text that is empty or all blanks.
TEST(ulncIsValidNumericLiterals, AcceptsExactlyTheLiteralForms)
{
    struct Case {
        const char *mText;
        bool        mValid;
        uint32_t    mScale;
    } sCases[] = {
        {"12", true, 0},       {"-.5", true, 1},      {"1.25e1", true, 1},  {"1.5e-2", true, 3},
        {"1E-3", true, 3},     {"1.5e1", true, 0},    {"1.", true, 0},      {".e5", true, 0},
        {" 12 ", true, 0},     {"1e+ ", true, 0},     {"1e- ", true, 0},    {"   ", true, 0},
        {"", true, 0},         {"12 x", false, 0},    {"1e", false, 0},     {"1e+", false, 0},
        {"1e ", false, 0},     {"1..2", false, 0},    {"-", false, 0},      {"- 1", false, 0},
        {".", false, 0},       {"1.2.3", false, 0},   {"abc", false, 0},    {".5.", false, 0},
        {"+3.25", true, 2},    {"7e2", true, 0},      {"1e+x", false, 0},   {"0x10", false, 0},
    };
    for (const Case &sCase : sCases) {
        // Starts at 99 so that an expected scale of 0 proves the function wrote it.
        uint32_t sScale = 99;
        EXPECT_EQ(ulncIsValidNumericLiterals(sCase.mText, (uint32_t)strlen(sCase.mText), &sScale), sCase.mValid)
            << "[" << sCase.mText << "]";
        if (sCase.mValid) {
            EXPECT_EQ(sScale, sCase.mScale) << "[" << sCase.mText << "]";
        }
    }
    uint32_t sScale = 0;
    EXPECT_TRUE(ulncIsValidNumericLiterals("12x", 2, &sScale)) << "only the given length counts";
}

/* ---- dumps, bits, byte order ---- */

TEST(ulnConvDump, HexDigitsFitTheDestination)
{
    // Only whole bytes are dumped, and room for a terminator is kept free. Six bytes of room give
    // (6 - 1) / 2 = 2 source bytes, so 4 digits. In the wide form a source byte takes 4 bytes: 10
    // gives (10 - 2) / 4 = 2 source bytes and 8 bytes written, and 5 gives none.
    const uint8_t sBytes[10] = {0x0A, 0xFF, 0x10, 0x00, 0x7E, 1, 2, 3, 4, 5};
    uint8_t       sOut[64];
    memset(sOut, 0, sizeof(sOut));
    EXPECT_EQ(ulnConvDumpAsChar(sOut, 6, sBytes, 10), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(sOut), 4), "0AFF");
    EXPECT_EQ(ulnConvDumpAsChar(sOut, 64, sBytes, 5), 10);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(sOut), 10), "0AFF10007E");
    // With no room at all, subtracting the terminator from an unsigned size would wrap to a huge
    // number, so zero needs its own handling.
    EXPECT_EQ(ulnConvDumpAsChar(sOut, 0, sBytes, 5), 0);
    EXPECT_EQ(ulnConvDumpAsWChar(sOut, 10, sBytes, 10), 8);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(sOut), 8), zeph::test::wideOf("0AFF"));
    EXPECT_EQ(ulnConvDumpAsWChar(sOut, 5, sBytes, 10), 0);
    // Checks all 256 entries of each table against printf's upper-case form: 0x7E must give '7' in
    // the HIGH tables and 'E' in the LOW ones. The wide tables hold the same digits as 16-bit
    // units.
    for (uint32_t i = 0; i < 256; i++) {
        char sExpected[3];
        snprintf(sExpected, sizeof(sExpected), "%02X", i);
        EXPECT_EQ(ulnConvByteToCharTableHIGH[i], (uint8_t)sExpected[0]);
        EXPECT_EQ(ulnConvByteToCharTableLOW[i], (uint8_t)sExpected[1]);
        EXPECT_EQ(ulnConvByteToWCharTableHIGH[i], (uint16_t)sExpected[0]);
        EXPECT_EQ(ulnConvByteToWCharTableLOW[i], (uint16_t)sExpected[1]);
    }
    EXPECT_EQ(ulnConvNibbleToCharTable[11], 'B');
    EXPECT_EQ(ulnConvNibbleToWCharTable[15], u'F');
}

TEST(ulnConvBits, FirstBitAndByteOrder)
{
    // Only the top bit of the first byte counts: 0x80 gives 1, and 0x7F gives 0 although its other
    // seven bits are all set.
    const uint8_t sHigh[1] = {0x80};
    const uint8_t sLow[1] = {0x7F};
    EXPECT_EQ(ulnConvBitToUChar(sHigh), 1);
    EXPECT_EQ(ulnConvBitToUChar(sLow), 0);
    uint8_t sUnits[5] = {1, 2, 3, 4, 5};
    // Function 0 swaps the two bytes of each 16-bit unit within the given length, so the fifth
    // byte stays in place. Function 1 leaves the data alone, and a length of 0 must change nothing
    // either.
    ulnConvGetEndianFunc(0)(sUnits, 4);
    EXPECT_EQ(std::vector<uint8_t>(sUnits, sUnits + 5), (std::vector<uint8_t>{2, 1, 4, 3, 5}));
    ulnConvGetEndianFunc(1)(sUnits, 4);
    EXPECT_EQ(sUnits[0], 2);
    ulnConvEndian_ADJUST(sUnits, 0);
    EXPECT_EQ(sUnits[0], 2);
}

TEST(ulnSFID_06, OnlyTheColumnCountPassesAtEntry)
{
    ConvFixture sFixture;
    ulnFnContext sContext;
    ulnInitFnContext(&sContext, ULN_FID_COLATTRIBUTE, sFixture.mHandles.mStmt, ULN_OBJ_TYPE_STMT);
    uint16_t sField = 1001;
    // The context holds a pointer to sField, so assigning a new value to it below changes what the
    // state function sees without touching the context.
    sContext.mArgs = &sField;
    sContext.mWhere = ULN_STATE_ENTRY_POINT;
    EXPECT_EQ(ulnSFID_06(&sContext), 0);
    sField = 1002;
    EXPECT_EQ(ulnSFID_06(&sContext), -1);
    EXPECT_EQ(sFixture.diags().at(0).mState, "07005");
    // The field refused at entry passes here, because the check applies to the entry point only.
    // The last line ties the function to slot 6 of the state table, through which it would
    // otherwise be unreachable by number.
    sContext.mWhere = ULN_STATE_EXIT_POINT;
    EXPECT_EQ(ulnSFID_06(&sContext), 0);
    EXPECT_EQ(ulnStateFuncTbl[6], ulnSFID_06);
}

}  // namespace
