// LOB buffers over LOB values that came inline with their row: the choice of the
// operation row, binary copies and hexadecimal dumps that stop at the buffer's end,
// character data converted in pieces (cut characters carried to the next piece or kept
// as overflow, the pieces concatenating to the whole conversion, with iconv as the
// oracle), UTF-16 into odd buffers, FILE buffers with their four options, and the
// data-out operations that send memory, files and text as LobPut pieces.
#include "ul/uln/ulnLobBuffer.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <iconv.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ul/uln/ulnLob.h"
#include "uln_test_conv.h"
#include "uln_test_link.h"

namespace {

using zeph::test::ConvFixture;
using zeph::test::ConvOutcome;
using zeph::test::bytesOf;

using zeph::test::iconvWhole;

// The count is explicit, so zero bytes inside hexadecimal, UTF-16 or binary results stay in the
// string and take part in the comparison.
std::string asText(const uint8_t *aBytes, size_t aCount)
{
    return std::string(reinterpret_cast<const char *>(aBytes), aCount);
}

// One read of an inline LOB value through a freshly set-up buffer.
struct InlineRead {
    // The LOB points into mValue and the buffer is given mMemory's address, so neither vector may
    // be reassigned between setUp and the read that uses it. Calling setUp again is fine because
    // it initializes the buffer anew with the new address.
    ConvFixture          mFx;
    ulnLob               mLob;
    ulnLobBuffer         mBuffer;
    std::vector<uint8_t> mMemory;
    std::vector<uint8_t> mValue;

    InlineRead(uint32_t aMTYPE, const std::string &aValue)
    {
        mValue.assign(aValue.begin(), aValue.end());
        EXPECT_EQ(ulnLobInitialize(&mLob, aMTYPE), 0);
        EXPECT_EQ(ulnLobSetLocator(&mFx.mFnContext, &mLob, 9), 0);
        EXPECT_EQ(ulnLobOpen(&mFx.mFnContext, nullptr, &mLob), 0);
        // Size and data are filled in by hand after the open, which makes this an inline value:
        // reads are served from mValue, so a null protocol context is enough here and in read().
        mLob.mSize = (uint32_t)mValue.size();
        mLob.mData = mValue.data();
    }

    // aSize bytes of memory filled with 0xEE, or a file name and its option.
    int32_t setUp(uint32_t aCTYPE, uint32_t aSize, ulnDbc *aDbc = nullptr)
    {
        // The eight extra bytes are a guard zone. Tests look one byte beyond what should have been
        // written, and 0xEE there proves that the copy stopped; with aSize 0 the guard also keeps
        // that look inside the vector.
        mMemory.assign(aSize + 8, 0xEE);
        return ulnLobBufferInitialize(&mBuffer, aDbc, mLob.mType, aCTYPE, mMemory.data(), aSize);
    }
    int32_t read(uint32_t aOffset, uint32_t aSize)
    {
        // Earlier diagnostics are dropped so that what is left after the call belongs to this read
        // alone.
        mFx.clearDiags();
        return ulnLobGetData(&mFx.mFnContext, nullptr, &mLob, &mBuffer, aOffset, aSize);
    }
    std::string memory(size_t aCount) const { return asText(mMemory.data(), aCount); }
};

TEST(ulnLobBuffer, InitializeChoosesTheRowByLobTypeAndApplicationType)
{
    // Each case gives a LOB type, an application type and whether a connection is passed, then the
    // expected return code and kind. For LOB type 2 with CHAR the connection decides: without it
    // the kind is CHAR, with it the two character sets can be compared and equal ones give BINARY.
    ConvFixture sFx;
    struct Case {
        uint32_t mLobType;
        uint32_t mCTYPE;
        bool     mWithDbc;
        int32_t  mRc;
        uint32_t mKind;
    } const kCases[] = {
        {1, ULN_CTYPE_FILE, false, 0, ULN_LOB_BUFFER_FILE},   {1, ULN_CTYPE_CHAR, true, 0, ULN_LOB_BUFFER_CHAR},
        {1, ULN_CTYPE_WCHAR, false, 0, ULN_LOB_BUFFER_WCHAR}, {1, ULN_CTYPE_BINARY, false, 0, ULN_LOB_BUFFER_BINARY},
        {2, ULN_CTYPE_FILE, false, 0, ULN_LOB_BUFFER_FILE},   {2, ULN_CTYPE_CHAR, false, 0, ULN_LOB_BUFFER_CHAR},
        // The fixture's database and client modules are both UTF-8: no conversion.
        {2, ULN_CTYPE_CHAR, true, 0, ULN_LOB_BUFFER_BINARY},  {2, ULN_CTYPE_WCHAR, true, 0, ULN_LOB_BUFFER_WCHAR},
        {2, ULN_CTYPE_BINARY, false, 0, ULN_LOB_BUFFER_BINARY},
        {0, ULN_CTYPE_CHAR, false, -1, 0},                    {3, ULN_CTYPE_BINARY, false, -1, 0},
        {1, ULN_CTYPE_SLONG, false, -1, 0},                   {2, ULN_CTYPE_BLOB_LOCATOR, false, -1, 0},
    };
    for (const Case &sCase : kCases) {
        SCOPED_TRACE(std::to_string(sCase.mLobType) + "/" + std::to_string(sCase.mCTYPE));
        uint8_t      sMemory[4];
        ulnLobBuffer sBuffer;
        ASSERT_EQ(ulnLobBufferInitialize(&sBuffer, sCase.mWithDbc ? sFx.mHandles.mDbc : nullptr, sCase.mLobType,
                                         sCase.mCTYPE, sMemory, 4),
                  sCase.mRc);
        // After a refused combination the contents of sBuffer are not defined by this test, so
        // nothing more is checked.
        if (sCase.mRc != 0) {
            continue;
        }
        EXPECT_EQ(sBuffer.mKind, sCase.mKind);
        // The table holds five rows per LOB type, indexed by kind. LOB type 1 starts at row 5 and
        // LOB type 2 at row 10, so a wrong multiplier or kind would point at another type's
        // operations.
        EXPECT_EQ(sBuffer.mOp, &gUlnLobBufferOp[sCase.mLobType * 5 + sCase.mKind]);
        // The last argument, 4 in all cases, has two meanings: a memory buffer takes it as its
        // size, a FILE buffer as its open option. mPositionOrFd is shared in the same way,
        // starting at 0 as a position and at -1 as "no descriptor".
        if (sCase.mKind == ULN_LOB_BUFFER_FILE) {
            EXPECT_EQ(sBuffer.mPositionOrFd, -1);
            EXPECT_EQ(sBuffer.mSizeOrOption, 4u) << "the option";
            EXPECT_EQ(sBuffer.mOp->mGetSize(&sBuffer), 0u) << "no file size before a read-only open";
        } else {
            EXPECT_EQ(sBuffer.mPositionOrFd, 0);
            EXPECT_EQ(sBuffer.mOp->mGetSize(&sBuffer), 4u);
        }
        EXPECT_EQ(sBuffer.mCarriedCount, 0);
        // FILE is left out because its prepare step would open the file named by sMemory, which
        // holds no name here.
        if (sCase.mKind != ULN_LOB_BUFFER_FILE) {
            EXPECT_EQ(sBuffer.mOp->mPrepare(&sFx.mFnContext, &sBuffer), 0) << "nothing to prepare in memory";
        }
    }
    // Every row that is not empty has all six operations; the empty rows have none.
    for (uint32_t i = 0; i < ULN_LOB_BUFFER_OP_ROWS; i++) {
        const ulnLobBufferOp &sRow = gUlnLobBufferOp[i];
        // Rows 0 to 4 belong to LOB type 0, which is refused. Rows 5 and 10 are kind 0 of the
        // types 1 and 2, a kind no application type maps to. That leaves 6 to 9 and 11 upward in
        // use.
        bool sUsed = i >= 6 && i != 10;
        for (bool sHas : {sRow.mInitialize != nullptr, sRow.mPrepare != nullptr, sRow.mDataIn != nullptr,
                          sRow.mDataOut != nullptr, sRow.mFinalize != nullptr, sRow.mGetSize != nullptr}) {
            EXPECT_EQ(sHas, sUsed) << "row " << i;
        }
    }
}

TEST(ulnLobBuffer, BinaryCopiesWhatFitsAndDropsTheRest)
{
    InlineRead sRead(ULN_MTYPE_BLOB, "0123456789");
    ASSERT_EQ(sRead.setUp(ULN_CTYPE_BINARY, 4), 0);
    // The request covers "345678", but only four bytes fit, so "3456" is stored. The call still
    // returns 0; the caller learns of the cut from mSizeRetrieved, 4 instead of 6.
    ASSERT_EQ(sRead.read(3, 6), 0);
    EXPECT_EQ(sRead.memory(5), "3456\xEE") << "nothing past the buffer";
    EXPECT_EQ(sRead.mLob.mSizeRetrieved, 4u);
    EXPECT_EQ(sRead.mLob.mBuffer, nullptr) << "the buffer is cleared from the LOB after the read";
    EXPECT_EQ(sRead.mFx.mFnContext.mArgs, nullptr) << "and the argument pointer put back";

    // A size of 0, or a memory buffer of size 0, reads nothing.
    ASSERT_EQ(sRead.read(0, 0), 0);
    EXPECT_EQ(sRead.mLob.mSizeRetrieved, 0u);
    ASSERT_EQ(sRead.setUp(ULN_CTYPE_BINARY, 0), 0);
    ASSERT_EQ(sRead.read(0, 5), 0);
    EXPECT_EQ(sRead.mLob.mSizeRetrieved, 0u);

    // A CLOB read as CHAR when both character sets are one module is the same copy.
    InlineRead sText(ULN_MTYPE_CLOB, "\xED\x95\x9C\xEA\xB8\x80");
    // Passing the connection matters: it lets the set-up see that both modules are equal and
    // choose the plain copy. Four bytes then hold the first three-byte character and one byte of
    // the second.
    ASSERT_EQ(sText.setUp(ULN_CTYPE_CHAR, 4, sText.mFx.mHandles.mDbc), 0);
    ASSERT_EQ(sText.read(0, 6), 0);
    EXPECT_EQ(sText.memory(4), "\xED\x95\x9C\xEA") << "bytes unchanged, even a cut character";
    EXPECT_EQ(sText.mLob.mSizeRetrieved, 4u);
}

TEST(ulnLobBuffer, HexadecimalDumpsStopAtTheBufferEnd)
{
    // A source byte needs two digits, and room for one more character is held back although
    // nothing is written there. Seven bytes therefore give (7 - 1) / 2 = 3 source bytes, while six
    // give only 2. WCHAR counts the same way in two-byte units: 14 bytes are 7 units and give 3.
    struct Case {
        uint32_t    mCTYPE;
        uint32_t    mSize;
        std::string mDigits;
        uint32_t    mReceived;
    } const kCases[] = {
        {ULN_CTYPE_CHAR, 7, "00ABFF", 3},
        {ULN_CTYPE_CHAR, 6, "00AB", 2},
        {ULN_CTYPE_CHAR, 1, "", 0},
        {ULN_CTYPE_CHAR, 0, "", 0},
        {ULN_CTYPE_WCHAR, 14, "00ABFF", 3},
        {ULN_CTYPE_WCHAR, 13, "00AB", 2},  // six units of room
        {ULN_CTYPE_WCHAR, 3, "", 0},
    };
    for (const Case &sCase : kCases) {
        SCOPED_TRACE(std::to_string(sCase.mCTYPE) + "/" + std::to_string(sCase.mSize));
        // The length 3 is needed because the value starts with a zero byte, which would otherwise
        // end the string at once.
        InlineRead sRead(ULN_MTYPE_BLOB, std::string("\x00\xAB\xFF", 3));
        ASSERT_EQ(sRead.setUp(sCase.mCTYPE, sCase.mSize), 0);
        ASSERT_EQ(sRead.read(0, 3), 0);
        // The retrieved size counts source bytes consumed, not digits written, so a caller can use
        // it to work out where the next read starts.
        EXPECT_EQ(sRead.mLob.mSizeRetrieved, sCase.mReceived);
        bool        sWide = sCase.mCTYPE == ULN_CTYPE_WCHAR;
        std::string sExpected = sWide ? zeph::test::wideOf(sCase.mDigits) : sCase.mDigits;
        EXPECT_EQ(sRead.memory(sExpected.size() + 1), sExpected + "\xEE") << "no terminator is written";
    }
    // Pieces continue after what earlier pieces wrote.
    InlineRead sRead(ULN_MTYPE_BLOB, std::string("\x01\x02\x03\x04", 4));
    // Four source bytes make eight digits, and the ninth byte is the one held back; with a size of
    // 8 the last pair would not fit.
    ASSERT_EQ(sRead.setUp(ULN_CTYPE_CHAR, 9), 0);
    // mDataIn is called directly here, so the test makes the two links that ulnLobGetData
    // otherwise sets and clears: the LOB to its buffer, and the function context to the LOB. The
    // callback finds its target through them.
    sRead.mLob.mBuffer = &sRead.mBuffer;
    sRead.mFx.mFnContext.mArgs = &sRead.mLob;
    ASSERT_EQ(sRead.mBuffer.mOp->mDataIn(nullptr, 0, 2, sRead.mValue.data(), &sRead.mFx.mFnContext), 0);
    ASSERT_EQ(sRead.mBuffer.mOp->mDataIn(nullptr, 0, 2, sRead.mValue.data() + 2, &sRead.mFx.mFnContext), 0);
    EXPECT_EQ(sRead.memory(8), "01020304");
    sRead.mFx.mFnContext.mArgs = nullptr;
}

// Reads a CLOB column through the conversion cell in pieces of aSize bytes until the
// last piece; returns the concatenation of what each piece wrote.
std::string readInPieces(ConvFixture &aFx, uint32_t aCTYPE, uint32_t aSize)
{
    bool        sWide = aCTYPE == ULN_CTYPE_WCHAR;
    std::string sAll;
    // Position 0 starts the value from its beginning; the following conversions move it on, so
    // each call continues where the last one stopped.
    aFx.mColumn.mGDPosition = 0;
    // The limit turns a conversion that makes no progress into a test failure instead of an
    // endless loop. The longest case, 21 UTF-8 bytes at one byte per piece, stays far below it.
    for (int i = 0; i < 200; i++) {
        ConvOutcome sOut = aFx.convert(aCTYPE, aSize);
        EXPECT_TRUE(sOut.state() == "" || sOut.state() == "01004") << sOut.state() << " at size " << aSize;
        size_t sLength = 0;
        if (sWide) {
            // The end is a pair of zero bytes on an even position. A single zero is no end, since
            // ASCII in UTF-16LE has one in every unit: "a" is 61 00.
            while (sLength + 1 < sOut.mBytes.size() && (sOut.mBytes[sLength] != 0 || sOut.mBytes[sLength + 1] != 0)) {
                sLength += 2;
            }
        } else {
            sLength = sOut.text().size();
        }
        sAll += asText(sOut.mBytes.data(), sLength);
        // State 01004 means that data was cut and more follows; a piece without it is the last
        // one.
        if (sOut.state() != "01004") {
            EXPECT_EQ(sOut.mLength, (int32_t)sLength) << "the last piece reports its own length";
            return sAll;
        }
        EXPECT_EQ(sOut.mLength, -4) << "SQL_NO_TOTAL before the last piece";
    }
    ADD_FAILURE() << "no last piece at size " << aSize;
    return sAll;
}

TEST(ulnLobBuffer, TextCutInsideACharacterConcatenatesToTheWholeConversion)
{
    // Korean syllables, ASCII and a three-byte symbol: characters of 1 to 3 bytes.
    const std::string kUtf8 = "\xED\x95\x9C\xEA\xB8\x80 ab\xEC\x84\xB8\xEA\xB3\x84 z\xE2\x80\xBB!";
    const std::string kEucKr = iconvWhole(kUtf8, "UTF-8", "EUC-KR");
    struct Case {
        const mtlModule *mDatabase;
        const mtlModule *mClient;
        std::string      mValue;
        std::string      mExpected;
    } const kCases[] = {
        {&mtclUTF8, &mtclKSC5601, kUtf8, kEucKr},
        {&mtclKSC5601, &mtclUTF8, kEucKr, kUtf8},
        {&mtclUTF8, &mtclUTF8, kUtf8, kUtf8},
    };
    for (const Case &sCase : kCases) {
        ConvFixture sFx;
        // Both modules are set explicitly because the fixture starts with UTF-8 on each side. The
        // third case keeps that equality, so its CHAR reads need no conversion while its WCHAR
        // reads still do.
        sFx.mHandles.mDbc->mDatabaseLangModule = sCase.mDatabase;
        sFx.mHandles.mDbc->mClientLangModule = sCase.mClient;
        std::vector<uint8_t> sValue(sCase.mValue.begin(), sCase.mValue.end());
        // The LOB refers to sValue's bytes, so the vector has to live as long as the reads in this
        // iteration.
        ulnLob               sLob = ConvFixture::inlineLob(2, sValue.data(), (uint32_t)sValue.size());
        sFx.lob(ULN_MTYPE_CLOB, &sLob);
        // Size 2 leaves one byte of text beside the terminator, less than any Korean character
        // needs. A converted character is then spread over several calls, and its remaining bytes
        // must come out first in the next one.
        for (uint32_t sSize = 2; sSize <= 12; sSize++) {
            EXPECT_EQ(readInPieces(sFx, ULN_CTYPE_CHAR, sSize), sCase.mExpected)
                << sCase.mDatabase->mId << " -> " << sCase.mClient->mId << " in pieces of " << sSize;
        }
        EXPECT_EQ(readInPieces(sFx, ULN_CTYPE_CHAR, 200), sCase.mExpected);

        // UTF-16 into odd buffers: whole units only, little-endian. Three bytes hold
        // only the terminator.
        std::string sWide = iconvWhole(sCase.mExpected, sCase.mClient == &mtclUTF8 ? "UTF-8" : "EUC-KR", "UTF-16LE");
        sFx.mColumn.mGDPosition = 0;
        ConvOutcome sNothing = sFx.convert(ULN_CTYPE_WCHAR, 3);
        EXPECT_EQ(sNothing.state(), "01004");
        EXPECT_EQ(bytesOf(sNothing, 3), std::string("\0\0\xEE", 3));
        // The position must not move when no character was delivered, or the next read would lose
        // the start of the value.
        EXPECT_EQ(sFx.mColumn.mGDPosition, 0u);
        // Four bytes are the smallest useful size: one unit and the terminator. Five bytes carry
        // no more than four do, because the odd byte stays unused.
        for (uint32_t sSize = 4; sSize <= 11; sSize++) {
            EXPECT_EQ(readInPieces(sFx, ULN_CTYPE_WCHAR, sSize), sWide) << "WCHAR pieces of " << sSize;
        }
    }
}

TEST(ulnLobBuffer, ACharacterCutAtTheBufferEndIsKeptAsOverflow)
{
    // Database EUC-KR, client UTF-8: the first character becomes three bytes.
    InlineRead sRead(ULN_MTYPE_CLOB, iconvWhole("\xED\x95\x9Cx", "UTF-8", "EUC-KR"));
    // Only the database side changes. The modules now differ, so the set-up chooses the converting
    // CHAR operations checked below instead of the binary copy.
    sRead.mFx.mHandles.mDbc->mDatabaseLangModule = &mtclKSC5601;
    ASSERT_EQ(sRead.setUp(ULN_CTYPE_CHAR, 2, sRead.mFx.mHandles.mDbc), 0);
    ASSERT_EQ(sRead.mBuffer.mKind, (uint32_t)ULN_LOB_BUFFER_CHAR);
    // The three source bytes are a two-byte character and "x". The character converts to ED 95 9C,
    // of which two bytes fit and 9C goes to the overflow. Conversion stops there, so "x" stays
    // unread.
    ASSERT_EQ(sRead.read(0, 3), 0);
    EXPECT_EQ(sRead.memory(3), "\xED\x95\xEE");
    EXPECT_EQ(sRead.mBuffer.mOverflowCount, 1u);
    EXPECT_EQ(sRead.mBuffer.mOverflow[0], 0x9C);
    EXPECT_EQ(sRead.mBuffer.mWritten, 2u);
    EXPECT_EQ(sRead.mBuffer.mConvertedTotal, 3u) << "the overflow counts in the converted length";
    EXPECT_EQ(sRead.mLob.mSizeRetrieved, 2u) << "the whole character was consumed, not the x";
    EXPECT_EQ(sRead.mBuffer.mOp->mFinalize(&sRead.mFx.mFnContext, &sRead.mBuffer), 0);
}

TEST(ulnLobBuffer, ACharacterCutBetweenPiecesWaitsForTheNextPiece)
{
    // Two pieces as a server would send them, the second character split 1 + 2 bytes.
    InlineRead sRead(ULN_MTYPE_CLOB, "\xED\x95\x9C\xEA\xB8\x80");
    sRead.mFx.mHandles.mDbc->mClientLangModule = &mtclKSC5601;
    ASSERT_EQ(sRead.setUp(ULN_CTYPE_CHAR, 16, sRead.mFx.mHandles.mDbc), 0);
    sRead.mLob.mBuffer = &sRead.mBuffer;
    // With six bytes expected, an incomplete character at the end of the first four is known to
    // have a continuation. That is why its first byte is carried rather than left out.
    sRead.mLob.mSizeExpected = 6;
    sRead.mFx.mFnContext.mArgs = &sRead.mLob;
    const uint8_t *sValue = sRead.mValue.data();
    ASSERT_EQ(sRead.mBuffer.mOp->mDataIn(nullptr, 0, 4, sValue, &sRead.mFx.mFnContext), 0);
    EXPECT_EQ(sRead.mBuffer.mCarriedCount, 1);
    EXPECT_EQ(sRead.mLob.mSizeRetrieved, 3u) << "the carried byte is not consumed yet";
    // The carried byte is joined with these two to form the complete second character, and only
    // then do all three count as retrieved: 3 + 3 = 6.
    ASSERT_EQ(sRead.mBuffer.mOp->mDataIn(nullptr, 0, 2, sValue + 4, &sRead.mFx.mFnContext), 0);
    EXPECT_EQ(sRead.mBuffer.mCarriedCount, 0);
    EXPECT_EQ(sRead.mLob.mSizeRetrieved, 6u);
    EXPECT_EQ(sRead.memory(sRead.mBuffer.mWritten), iconvWhole("\xED\x95\x9C\xEA\xB8\x80", "UTF-8", "EUC-KR"));
    EXPECT_EQ(sRead.mBuffer.mOp->mFinalize(&sRead.mFx.mFnContext, &sRead.mBuffer), 0);
    EXPECT_EQ(sRead.mBuffer.mConvScratch1, nullptr) << "Finalize frees the joining scratch";
    sRead.mFx.mFnContext.mArgs = nullptr;

    // The last bytes of a read that expects nothing more are not taken as a character.
    InlineRead sCut(ULN_MTYPE_CLOB, "a\xED\x95");
    sCut.mFx.mHandles.mDbc->mClientLangModule = &mtclKSC5601;
    ASSERT_EQ(sCut.setUp(ULN_CTYPE_CHAR, 16, sCut.mFx.mHandles.mDbc), 0);
    // Here no later piece can complete ED 95, so only "a" is converted and counted. The read still
    // returns 0, and the size of 1 out of 3 shows that bytes were left.
    ASSERT_EQ(sCut.read(0, 3), 0);
    EXPECT_EQ(sCut.mLob.mSizeRetrieved, 1u);
    EXPECT_EQ(sCut.memory(2), "a\xEE");
}

/* ---- FILE ---- */

class TempDirectory {
public:
    std::string mPath;
    TempDirectory()
    {
        // mkdtemp writes the generated name over the X characters, so the template must be a
        // writable array and not a string literal.
        char sTemplate[] = "/tmp/ulnLobBufferXXXXXX";
        mPath = mkdtemp(sTemplate);
    }
    // The removal is recursive because the tests leave their files inside.
    ~TempDirectory() { (void)std::system(("rm -rf " + mPath).c_str()); }
};

std::string fileText(const std::string &aPath)
{
    std::ifstream     sIn(aPath, std::ios::binary);
    std::stringstream sAll;
    // Inserting an empty stream buffer sets the fail bit on sAll, but str() still returns "",
    // which is the result wanted for an empty file.
    sAll << sIn.rdbuf();
    return sAll.str();
}

// Prepares a FILE buffer on aName with aOption, reads the whole LOB into it and
// finalises it; the diagnostics' messages, or "" when all went well.
std::string readIntoFile(InlineRead &aRead, const std::string &aName, uint32_t aOption)
{
    // The name is passed as a zero-terminated byte string. mPrepare receives only the buffer, so
    // the bytes must stay alive until the file has been opened.
    std::vector<uint8_t> sName(aName.begin(), aName.end());
    sName.push_back(0);
    EXPECT_EQ(ulnLobBufferInitialize(&aRead.mBuffer, nullptr, aRead.mLob.mType, ULN_CTYPE_FILE, sName.data(),
                                     aOption),
              0);
    aRead.mFx.clearDiags();
    // Read and finalize run only after a successful prepare, because finalizing a buffer without
    // an open descriptor is an error of its own and would add a second message.
    if (aRead.mBuffer.mOp->mPrepare(&aRead.mFx.mFnContext, &aRead.mBuffer) == 0) {
        EXPECT_EQ(ulnLobGetData(&aRead.mFx.mFnContext, nullptr, &aRead.mLob, &aRead.mBuffer, 0, aRead.mLob.mSize), 0);
        EXPECT_EQ(aRead.mLob.mSizeRetrieved, aRead.mLob.mSize);
        EXPECT_EQ(aRead.mBuffer.mOp->mFinalize(&aRead.mFx.mFnContext, &aRead.mBuffer), 0);
        EXPECT_EQ(aRead.mBuffer.mPositionOrFd, -1);
    } else {
        EXPECT_EQ(aRead.mBuffer.mPositionOrFd, -1) << "a failed prepare keeps no descriptor";
    }
    // All messages are joined, so comparing with one expected text also shows that no further
    // diagnostic was raised.
    std::string sMessages;
    for (const auto &sDiag : aRead.mFx.diags()) {
        sMessages += sDiag.mMessage;
    }
    return sMessages;
}

TEST(ulnLobBuffer, FileOptionsCreateOverwriteAndAppend)
{
    TempDirectory sDir;
    InlineRead    sRead(ULN_MTYPE_CLOB, "piece");
    std::string   sPath = sDir.mPath + "/value.txt";

    // The steps build on each other: the first create needs the file to be absent, and the later
    // ones need what the step before left behind.
    EXPECT_EQ(readIntoFile(sRead, sPath, ULN_LOB_FILE_CREATE), "");
    EXPECT_EQ(fileText(sPath), "piece");
    struct stat sStatus;
    ASSERT_EQ(stat(sPath.c_str(), &sStatus), 0);
    // The mask drops the file type bits that st_mode holds beside the permissions.
    EXPECT_EQ(sStatus.st_mode & 0777, 0600u) << "created files get exactly 0600";

    EXPECT_EQ(readIntoFile(sRead, sPath, ULN_LOB_FILE_CREATE), "The file " + sPath + " already exists.");
    EXPECT_EQ(fileText(sPath), "piece") << "left untouched";
    EXPECT_EQ(readIntoFile(sRead, sPath, ULN_LOB_FILE_APPEND), "");
    EXPECT_EQ(fileText(sPath), "piecepiece");
    // The file holds ten bytes at this point and the value five, so the result also shows that
    // overwriting truncates the old contents.
    EXPECT_EQ(readIntoFile(sRead, sPath, ULN_LOB_FILE_OVERWRITE), "");
    EXPECT_EQ(fileText(sPath), "piece");

    // An empty value still makes the file.
    InlineRead sEmpty(ULN_MTYPE_BLOB, "");
    // The file is created by the prepare step, before any data arrives, so a LOB of size 0 needs
    // no write for it to exist.
    EXPECT_EQ(readIntoFile(sEmpty, sDir.mPath + "/empty", ULN_LOB_FILE_CREATE), "");
    EXPECT_EQ(fileText(sDir.mPath + "/empty"), "");

    // The parent directory is missing, so the open fails whatever the option is.
    std::string sMissing = sDir.mPath + "/no/such/dir";
    EXPECT_EQ(readIntoFile(sRead, sMissing, ULN_LOB_FILE_OVERWRITE), "Failed to open file : " + sMissing + ".");
    EXPECT_EQ(readIntoFile(sRead, sMissing, ULN_LOB_FILE_CREATE), "Failed to open file : " + sMissing + ".")
        << "only an existing file is reported as existing";
    EXPECT_EQ(readIntoFile(sRead, sMissing, ULN_LOB_FILE_APPEND), "Failed to open file : " + sMissing + ".");
    // The option is checked in the prepare step, not at set-up: readIntoFile expects the
    // initialization to return 0 even for 7.
    EXPECT_EQ(readIntoFile(sRead, sPath, 7), "Unknown file option 7.");
    auto sDiags = sRead.mFx.diags();
    ASSERT_EQ(sDiags.size(), 1u);
    // In ODBC, -2 stands for an unknown row or column number, which fits an error that belongs to
    // the file and not to a cell.
    EXPECT_EQ(sDiags[0].mRow, -2);
    EXPECT_EQ(sDiags[0].mColumn, -2);
}

TEST(ulnLobBuffer, FileForReadingKnowsItsSizeAndFinalizeNeedsAnOpenFile)
{
    TempDirectory sDir;
    std::string   sPath = sDir.mPath + "/source";
    // The temporary stream is closed at the end of the statement, so all twelve bytes are in the
    // file before the buffer opens it.
    std::ofstream(sPath) << "twelve bytes";
    std::vector<uint8_t> sName(sPath.begin(), sPath.end());
    sName.push_back(0);
    ConvFixture  sFx;
    ulnLobBuffer sBuffer;
    ASSERT_EQ(ulnLobBufferInitialize(&sBuffer, nullptr, 1, ULN_CTYPE_FILE, sName.data(), ULN_LOB_FILE_READ), 0);
    // Never prepared: nothing to close.
    EXPECT_EQ(sBuffer.mOp->mFinalize(&sFx.mFnContext, &sBuffer), -1);
    ASSERT_FALSE(sFx.diags().empty());
    EXPECT_EQ(sFx.diags()[0].mMessage, "Memory management error ulnLobBufferFileFinalize");
    sFx.clearDiags();
    ASSERT_EQ(sBuffer.mOp->mPrepare(&sFx.mFnContext, &sBuffer), 0);
    EXPECT_EQ(sBuffer.mOp->mGetSize(&sBuffer), 12u);
    EXPECT_GE(sBuffer.mPositionOrFd, 0);
    EXPECT_EQ(sBuffer.mOp->mFinalize(&sFx.mFnContext, &sBuffer), 0);
    // The size is known only while the file is open; closing it brings back the 0 reported before
    // the prepare step.
    EXPECT_EQ(sBuffer.mOp->mGetSize(&sBuffer), 0u);

    std::string sMissing = sDir.mPath + "/absent";
    std::vector<uint8_t> sAbsent(sMissing.begin(), sMissing.end());
    sAbsent.push_back(0);
    // The same buffer object is initialized again after its finalize, this time for LOB type 2, so
    // the FILE row of the other type is covered too.
    ASSERT_EQ(ulnLobBufferInitialize(&sBuffer, nullptr, 2, ULN_CTYPE_FILE, sAbsent.data(), ULN_LOB_FILE_READ), 0);
    EXPECT_EQ(sBuffer.mOp->mPrepare(&sFx.mFnContext, &sBuffer), -1);
    EXPECT_EQ(sFx.diags().back().mMessage, "Failed to open file : " + sMissing + ".");
}

/* ---- data out ---- */

class ulnLobBufferOut : public zeph::test::LinkedDbcTest {
protected:
    ulnLob       mLob;
    ulnLobBuffer mBuffer;

    void SetUp() override
    {
        // The base set-up has to run first, because it provides the connection, mFn and mPt used
        // below.
        zeph::test::LinkedDbcTest::SetUp();
        ASSERT_EQ(ulnLobInitialize(&mLob, ULN_MTYPE_CLOB), 0);
        // All eight bytes of the locator differ, so a wrong byte order or a shifted field in the
        // message shows up in send().
        ASSERT_EQ(ulnLobSetLocator(&mFn, &mLob, 0x0102030405060708ull), 0);
        ASSERT_EQ(ulnLobOpen(&mFn, mPt, &mLob), 0);
        // Starting from 1000 and not 0 lets the tests tell a size that is added to from one that
        // is simply set.
        mLob.mSize = 1000;
        mLob.mBuffer = &mBuffer;
    }

    // Runs the buffer's DataOut and flushes; the data of each LobPut piece that arrived.
    std::vector<std::string> send(int32_t aExpectedRc = 0)
    {
        EXPECT_EQ(mBuffer.mOp->mDataOut(&mFn, mPt, &mLob), aExpectedRc) << diag(&mHandles.mDbc->mObj);
        // The flush also runs after a failed data-out, so a piece left behind in the block would
        // reach the payload and be noticed.
        EXPECT_EQ(ulnFlushProtocol(&mFn, mPt), 0);
        std::vector<uint8_t>     sPayload = readRequest();
        std::vector<std::string> sPieces;
        size_t                   sAt = 0;
        // A piece is one operation byte, eight locator bytes and four length bytes, both numbers
        // with the high byte first, followed by the data. The header therefore takes 13 bytes, and
        // the next piece starts at 13 + length.
        while (sAt + 13 <= sPayload.size() && sPayload[sAt] == CMP_OP_DB_LobPut) {
            uint64_t sLocator = 0;
            uint32_t sLength = 0;
            for (int i = 1; i <= 8; i++) {
                sLocator = (sLocator << 8) | sPayload[sAt + i];
            }
            for (int i = 9; i <= 12; i++) {
                sLength = (sLength << 8) | sPayload[sAt + i];
            }
            EXPECT_EQ(sLocator, 0x0102030405060708ull);
            EXPECT_LE(sAt + 13 + sLength, sPayload.size());
            sPieces.push_back(asText(sPayload.data() + sAt + 13, sLength));
            sAt += 13 + sLength;
        }
        // The loop stops at the first byte that does not start a LobPut, so reaching the exact end
        // proves that no other message was mixed in.
        EXPECT_EQ(sAt, sPayload.size()) << "nothing but LobPut pieces";
        return sPieces;
    }
    std::string message()
    {
        std::string sMessage;
        (void)diag(&mHandles.mDbc->mObj, 1, &sMessage);
        return sMessage;
    }
};

TEST_F(ulnLobBufferOut, MemoryGoesInPiecesOfAtMost32000Bytes)
{
    std::string sData(70000, '\0');
    for (size_t i = 0; i < sData.size(); i++) {
        // The term i * 7 alone repeats every 256 bytes, and 32000 is 125 * 256, so the first two
        // pieces would be identical. Adding i / 256 shifts the second by 125, which makes swapped
        // or repeated pieces visible.
        sData[i] = (char)(i * 7 + i / 256);
    }
    ASSERT_EQ(ulnLobBufferInitialize(&mBuffer, nullptr, 1, ULN_CTYPE_BINARY,
                                     reinterpret_cast<uint8_t *>(sData.data()), (uint32_t)sData.size()),
              0);
    mLob.mBuffer = &mBuffer;
    std::vector<std::string> sPieces = send();
    ASSERT_EQ(sPieces.size(), 3u);
    EXPECT_EQ(sPieces[0].size(), 32000u);
    EXPECT_EQ(sPieces[1].size(), 32000u);
    // 70000 bytes are two full pieces of 32000 and a rest of 6000.
    EXPECT_EQ(sPieces[2].size(), 6000u);
    EXPECT_EQ(sPieces[0] + sPieces[1] + sPieces[2], sData);
    EXPECT_EQ(mLob.mSize, 71000u) << "each piece adds its length";

    // An empty buffer sends nothing; a LOB that is not opened sends nothing either.
    ASSERT_EQ(ulnLobBufferInitialize(&mBuffer, nullptr, 1, ULN_CTYPE_BINARY, nullptr, 0), 0);
    EXPECT_TRUE(send().empty());
    ASSERT_EQ(ulnLobBufferInitialize(&mBuffer, nullptr, 1, ULN_CTYPE_BINARY,
                                     reinterpret_cast<uint8_t *>(sData.data()), 10),
              0);
    // Setting the state back to "locator set" makes the LOB count as not opened. The operation
    // must refuse before it writes anything.
    mLob.mState = ULN_LOB_STATE_LOCATOR_SET;
    EXPECT_TRUE(send(-1).empty());
    EXPECT_NE(message().find("LobAppend"), std::string::npos);
}

TEST_F(ulnLobBufferOut, TextIsConvertedIntoTheDatabaseSet)
{
    ulnDbc *sDbc = mHandles.mDbc;
    sDbc->mDatabaseLangModule = &mtclUTF8;
    sDbc->mClientLangModule = &mtclKSC5601;
    // The wide module describes the application's UTF-16 text, separately from the client module
    // that applies to CHAR.
    sDbc->mWcharLangModule = &mtclUTF16;
    const std::string kUtf8 = "\xED\x95\x9C\xEA\xB8\x80 ab";
    std::string       sEucKr = iconvWhole(kUtf8, "UTF-8", "EUC-KR");
    ASSERT_EQ(ulnLobBufferInitialize(&mBuffer, sDbc, 2, ULN_CTYPE_CHAR, reinterpret_cast<uint8_t *>(sEucKr.data()),
                                     (uint32_t)sEucKr.size()),
              0);
    ASSERT_EQ(mBuffer.mKind, (uint32_t)ULN_LOB_BUFFER_CHAR);
    EXPECT_EQ(send(), std::vector<std::string>{kUtf8});
    // The LOB grows by the converted length, nine UTF-8 bytes, and not by the seven EUC-KR bytes
    // handed in.
    EXPECT_EQ(mLob.mSize, 1000u + kUtf8.size());

    // UTF-16 from the application, little-endian.
    std::string sWide = iconvWhole(kUtf8, "UTF-8", "UTF-16LE");
    ASSERT_EQ(ulnLobBufferInitialize(&mBuffer, sDbc, 2, ULN_CTYPE_WCHAR, reinterpret_cast<uint8_t *>(sWide.data()),
                                     (uint32_t)sWide.size()),
              0);
    EXPECT_EQ(send(), std::vector<std::string>{kUtf8});

    // Long text is cut into pieces between characters.
    std::string sLong;
    // The 12000 syllables take 24000 bytes in EUC-KR but 36000 in UTF-8. The source would fit in
    // one piece, so the two pieces below show that the limit applies to the converted bytes.
    for (int i = 0; i < 12000; i++) {
        sLong += "\xED\x95\x9C";
    }
    std::string sLongEucKr = iconvWhole(sLong, "UTF-8", "EUC-KR");
    ASSERT_EQ(ulnLobBufferInitialize(&mBuffer, sDbc, 2, ULN_CTYPE_CHAR,
                                     reinterpret_cast<uint8_t *>(sLongEucKr.data()), (uint32_t)sLongEucKr.size()),
              0);
    std::vector<std::string> sPieces = send();
    ASSERT_EQ(sPieces.size(), 2u);
    EXPECT_LE(sPieces[0].size(), 32000u);
    // 32000 is not a multiple of 3, so a piece filled to the limit would split a syllable; 31998
    // is the most that whole ones can fill.
    EXPECT_EQ(sPieces[0].size() % 3, 0u) << "no character is split";
    EXPECT_EQ(sPieces[0] + sPieces[1], sLong);

    mLob.mState = ULN_LOB_STATE_LOCATOR_SET;
    EXPECT_TRUE(send(-1).empty());
    EXPECT_NE(message().find("ulnLobBufferDataOutCHAR"), std::string::npos);
}

// A whole value, or a piece that may be its value's last (SQLPutLob), cannot end inside
// a UTF-16 unit; only a piece a later one continues keeps its odd byte for that one.
TEST_F(ulnLobBufferOut, AnOddNumberOfUtf16BytesIsRefusedWithNothingSent)
{
    ulnDbc *sDbc = mHandles.mDbc;
    sDbc->mDatabaseLangModule = &mtclUTF8;
    sDbc->mWcharLangModule = &mtclUTF16;
    // Two units make four bytes, and the added "x" is a fifth that cannot form a unit.
    std::string sWide = iconvWhole("ab", "UTF-8", "UTF-16LE") + "x";
    for (bool sMayEnd : {false, true}) {
        SCOPED_TRACE(sMayEnd ? "a piece that may end its value" : "a whole value");
        ulnLobCarry sCarry = {};
        ASSERT_EQ(ulnLobBufferInitialize(&mBuffer, sDbc, 2, ULN_CTYPE_WCHAR,
                                         reinterpret_cast<uint8_t *>(sWide.data()), (uint32_t)sWide.size()),
                  0);
        // A null carry marks a whole value. With a carry there would be a place to keep the odd
        // byte, but since the piece may be the last one, keeping it could lose it without notice.
        mBuffer.mPieceCarry = sMayEnd ? &sCarry : nullptr;
        mBuffer.mPieceMayEnd = sMayEnd;
        EXPECT_TRUE(send(-1).empty());
        EXPECT_EQ(message(), "Invalid string length.");
        EXPECT_EQ(mLob.mSize, 1000u) << "no piece counted";
        // After the refusal the carry is still empty, so a following piece would not begin with a
        // stray byte.
        EXPECT_EQ(sCarry.mCount, 0u);
    }
}

TEST_F(ulnLobBufferOut, FilesAreSentUpToTheirSize)
{
    TempDirectory sDir;
    std::string   sPath = sDir.mPath + "/source";
    std::string   sData(40000, 'q');
    // The differing last byte shows that the second piece, 8000 bytes long, reaches the true end
    // of the file.
    sData[39999] = 'z';
    std::ofstream(sPath, std::ios::binary) << sData;
    std::vector<uint8_t> sName(sPath.begin(), sPath.end());
    sName.push_back(0);
    ASSERT_EQ(ulnLobBufferInitialize(&mBuffer, nullptr, 1, ULN_CTYPE_FILE, sName.data(), ULN_LOB_FILE_READ), 0);
    // The prepare step opens the file and records its size; data-out depends on both, so it has to
    // come before send().
    ASSERT_EQ(mBuffer.mOp->mPrepare(&mFn, &mBuffer), 0);
    std::vector<std::string> sPieces = send();
    ASSERT_EQ(sPieces.size(), 2u);
    EXPECT_EQ(sPieces[0].size(), 32000u);
    EXPECT_EQ(sPieces[0] + sPieces[1], sData);
    EXPECT_EQ(mBuffer.mOp->mFinalize(&mFn, &mBuffer), 0);

    std::string sEmpty = sDir.mPath + "/empty";
    std::ofstream(sEmpty).close();
    std::vector<uint8_t> sEmptyName(sEmpty.begin(), sEmpty.end());
    sEmptyName.push_back(0);
    ASSERT_EQ(ulnLobBufferInitialize(&mBuffer, nullptr, 1, ULN_CTYPE_FILE, sEmptyName.data(), ULN_LOB_FILE_READ), 0);
    ASSERT_EQ(mBuffer.mOp->mPrepare(&mFn, &mBuffer), 0);
    EXPECT_TRUE(send().empty()) << "an empty file sends no piece";
    EXPECT_EQ(mBuffer.mOp->mFinalize(&mFn, &mBuffer), 0);
}

TEST_F(ulnLobBufferOut, AFileThatShrinksAfterItWasOpenedFailsWithNothingLeftInTheBlock)
{
    TempDirectory sDir;
    std::string   sPath = sDir.mPath + "/shrinks";
    std::ofstream(sPath, std::ios::binary) << std::string(40000, 'q');
    std::vector<uint8_t> sName(sPath.begin(), sPath.end());
    sName.push_back(0);
    ASSERT_EQ(ulnLobBufferInitialize(&mBuffer, nullptr, 1, ULN_CTYPE_FILE, sName.data(), ULN_LOB_FILE_READ), 0);
    ASSERT_EQ(mBuffer.mOp->mPrepare(&mFn, &mBuffer), 0);
    ASSERT_EQ(mBuffer.mOp->mGetSize(&mBuffer), 40000u) << "LobPutBegin announces the size at open";
    // Truncating by path changes the very file that the buffer has open, so the recorded 40000 no
    // longer matches the 10000 bytes that can be read.
    ASSERT_EQ(truncate(sPath.c_str(), 10000), 0);
    EXPECT_TRUE(send(-1).empty()) << "the pieces already written are taken back";
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // that leaves the rest of the message open.
    EXPECT_EQ(message().rfind("Failed to read", 0), 0u) << message();
    // The failed send leaves the descriptor open, so the buffer still has to be finalized, and
    // that must succeed.
    EXPECT_EQ(mBuffer.mOp->mFinalize(&mFn, &mBuffer), 0);
}

}  // namespace
