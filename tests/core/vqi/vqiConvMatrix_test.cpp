// vqiConvConvertCharSet2 takes shortcuts (ASCII without the converters, decoder and
// encoder compiled per cell instead of two converters and a scratch buffer).  This test
// runs the plain algorithm of the matrix beside it, through the cells' own converters,
// for every cell and every one- and two-byte source, and requires the same result, the
// same bytes, the same counts and the same error.

#include "core/vqi/vqi.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Checks the conversion entry points against slower models of them. reference() works out one
// conversion from a gConvModule cell, actual() makes the same conversion through
// vqiConvConvertCharSet2, and the two Outcome records must match in full. The later tests treat
// vqiConvConvertBuffer the same way, with a loop of single calls as the model and RunOutcome as
// the record. The error code is read from library state, so the wrappers clear it before
// converting and read it straight afterwards.
struct Outcome {
    int32_t mRet = 0;
    int32_t mSrcRemain = 0;
    int32_t mRoom = 0;
    uint32_t mError = 0;
    uint8_t mDest[8] = {};

    // Compares the whole of mDest, not just the bytes reported as written. Both sides are filled
    // with 0xEE beforehand, so a stray write after a one-byte result shows up in the other seven.
    bool operator==(const Outcome& o) const
    {
        return mRet == o.mRet && mSrcRemain == o.mSrcRemain && mRoom == o.mRoom && mError == o.mError &&
               std::memcmp(mDest, o.mDest, sizeof(mDest)) == 0;
    }
};

// What vqiGetErrorCode must give when nothing has failed since vqiClearError. A replaced character
// counts as success and leaves this code too.
constexpr uint32_t kNoError = 0x42000000;

// The matrix step by step: one converter, or two through a four-byte scratch buffer; then
// the result codes, strict mode and the replacement characters.
Outcome reference(int32_t aFrom, int32_t aTo, const uint8_t* aSrc, int32_t aLen, int32_t aRoom, int32_t aStrict)
{
    Outcome o;
    std::memset(o.mDest, 0xEE, sizeof(o.mDest));
    o.mError = kNoError;
    const vqiConvModule& sCell = gConvModule[aFrom][aTo];
    int32_t sAdvance = 0;
    int32_t sRet;
    uint8_t sScratch[4] = {0, 0, 0, 0};
    const uint8_t* sUnit = aSrc;
    if (sCell.mSteps == 1) {
        sRet = sCell.mFirst(aSrc, aLen, &sAdvance, o.mDest, aRoom);
    } else {
        sRet = sCell.mFirst(aSrc, aLen, &sAdvance, sScratch, 4);
        // Only the first step's advance counts source bytes; the second counts scratch bytes and
        // is dropped. sUnit moves to the scratch buffer so that the replacement lookup below sees
        // the decoded UTF-16 unit. With a single step, it stays on the source.
        if (sRet >= 0) {
            int32_t sSecondAdvance = 0;
            sRet = sCell.mSecond(sScratch, 4, &sSecondAdvance, o.mDest, aRoom);
            sUnit = sScratch;
        }
    }
    // Taken off before the result is examined, so failing calls also report whatever the first
    // converter advanced.
    o.mSrcRemain = aLen - sAdvance;
    o.mRoom = aRoom;
    // A result of zero or more is the number of bytes written; negative values are the result
    // codes handled below.
    if (sRet >= 0) {
        o.mRoom -= sRet;
        return o;
    }
    // Comes before the strict check, so a full destination is reported as such in both modes.
    if (sRet == VQI_CONV_RET_NO_ROOM) {
        o.mRet = -1;
        o.mError = VQI_E_CONV_NO_ROOM;
        return o;
    }
    if (aStrict == 1) {
        o.mRet = -1;
        o.mError = VQI_E_CONV_UNCONVERTIBLE;
        return o;
    }
    if (sRet == VQI_CONV_RET_NO_MAPPING) {
        EXPECT_NE(aTo, VQI_CONV_UTF16) << "no UTF-16 target lacks a mapping";
        uint8_t sReplace = '?';
        if (aTo == VQI_CONV_ASCII) {
            uint32_t sCode = (sUnit[0] << 8) | sUnit[1];
            // The bound is tested before the table is indexed, and a zero entry means no
            // substitute. The bytes 0x20 0xAC give 0x20AC, which is looked up; 0x4E2D lies above
            // the bound and keeps '?'.
            if (sCode <= 0x212A && gNlsReplaceCharMap[sCode] != 0) {
                sReplace = gNlsReplaceCharMap[sCode];
            }
        }
        if (aRoom < 1) {
            o.mRet = -1;
            o.mError = VQI_E_CONV_NO_ROOM;
            return o;
        }
        o.mDest[0] = sReplace;
        o.mRoom -= 1;
        return o;
    }
    // For source that cannot be decoded, a UTF-16 target gets U+FFFD, high byte first. That takes
    // two bytes where '?' takes one, so a room of 1 is an error here and stays 1.
    if (aTo == VQI_CONV_UTF16) {
        if (aRoom < 2) {
            o.mRet = -1;
            o.mError = VQI_E_CONV_NO_ROOM;
            return o;
        }
        o.mDest[0] = 0xFF;
        o.mDest[1] = 0xFD;
        o.mRoom -= 2;
        return o;
    }
    if (aRoom < 1) {
        o.mRet = -1;
        o.mError = VQI_E_CONV_NO_ROOM;
        return o;
    }
    o.mDest[0] = '?';
    o.mRoom -= 1;
    return o;
}

Outcome actual(int32_t aFrom, int32_t aTo, const uint8_t* aSrc, int32_t aLen, int32_t aRoom, int32_t aStrict)
{
    Outcome o;
    std::memset(o.mDest, 0xEE, sizeof(o.mDest));
    vqiClearError();
    // Both counts go in as sizes and come back as what is left, so they must be set before the
    // call.
    o.mSrcRemain = aLen;
    o.mRoom = aRoom;
    o.mRet = vqiConvConvertCharSet2(aFrom, aTo, aSrc, &o.mSrcRemain, o.mDest, &o.mRoom, aStrict);
    o.mError = vqiGetErrorCode();
    return o;
}

std::string describe(int32_t aFrom, int32_t aTo, const uint8_t* aSrc, int32_t aLen, int32_t aRoom, int32_t aStrict)
{
    char sBuf[96];
    int n = std::snprintf(sBuf, sizeof(sBuf), "cell %d -> %d, room %d, strict %d, source", aFrom, aTo, aRoom, aStrict);
    // Each byte adds three characters. The last one can start at position 89 and end at 92, which
    // leaves space for the terminator in the 96 bytes.
    for (int32_t i = 0; i < aLen && n < 90; i++) {
        n += std::snprintf(sBuf + n, sizeof(sBuf) - n, " %02X", aSrc[i]);
    }
    return sBuf;
}

TEST(VqiConvMatrix, EntryPointMatchesTheStepByStepAlgorithmInEveryCell)
{
    int sFailures = 0;
    for (int32_t sFrom = 0; sFrom < VQI_CONV_CHARSET_COUNT; sFrom++) {
        for (int32_t sTo = 0; sTo < VQI_CONV_CHARSET_COUNT; sTo++) {
            if (sFrom == sTo) {
                continue;
            }
            for (uint32_t sSeq = 0; sSeq < 0x10000 + 0x100; sSeq++) {
                // First every byte alone, then every pair; a third byte completes the
                // three-byte forms of UTF-8 and EUC-JP.
                uint8_t sSrc[3];
                int32_t sLen;
                if (sSeq < 0x100) {
                    sSrc[0] = static_cast<uint8_t>(sSeq);
                    sLen = 1;
                } else {
                    // Subtracting 0x100 leaves the low byte alone, so it only matters for the high
                    // one: 0xB1A1 becomes 0xB0A1 and gives the pair B0 A1.
                    sSrc[0] = static_cast<uint8_t>((sSeq - 0x100) >> 8);
                    sSrc[1] = static_cast<uint8_t>(sSeq);
                    // 0xA4 is valid both as a UTF-8 continuation byte and as an EUC-JP trail byte.
                    sSrc[2] = 0xA4;
                    sLen = (sFrom == VQI_CONV_UTF8 || sFrom == VQI_CONV_EUCJP) ? 3 : 2;
                }
                // All with room to spare and replacement; a sample also with little room,
                // with strict mode and with a negative room.
                bool sSample = sSeq % 61 == 0;
                // 61 shares no factor with 256, so the sampled sequences run through every value
                // of the low byte instead of repeating a few.
                for (int32_t sRoom : {16, 0, 1, 2, 3, -1}) {
                    if (sRoom != 16 && !sSample) {
                        continue;
                    }
                    for (int32_t sStrict : {0, 1}) {
                        if (sStrict == 1 && !sSample) {
                            continue;
                        }
                        // A room of -1 has to act like 0, so the model runs with 0. Taking one off
                        // its count then turns an untouched 0 into the -1 the call should leave.
                        Outcome sExpected = reference(sFrom, sTo, sSrc, sLen, sRoom < 0 ? 0 : sRoom, sStrict);
                        if (sRoom < 0) {
                            sExpected.mRoom -= 1;  // the count is lowered from where it was
                        }
                        Outcome sGot = actual(sFrom, sTo, sSrc, sLen, sRoom, sStrict);
                        // The counter moves only on a mismatch. Details stop after 20 of them,
                        // while the check at the end still shows the full number.
                        if (!(sGot == sExpected) && ++sFailures <= 20) {
                            ADD_FAILURE() << describe(sFrom, sTo, sSrc, sLen, sRoom, sStrict) << ": ret "
                                          << sGot.mRet << "/" << sExpected.mRet << ", source left "
                                          << sGot.mSrcRemain << "/" << sExpected.mSrcRemain << ", room "
                                          << sGot.mRoom << "/" << sExpected.mRoom << ", error " << std::hex
                                          << sGot.mError << "/" << sExpected.mError;
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(sFailures, 0);
}

TEST(VqiConvMatrix, Utf8ToUtf16SingleCallsMatchTheStepByStepAlgorithmOnEveryThreeByteForm)
{
    // The one-character UTF-8 to UTF-16 entry reads ASCII, well-formed two- and three-byte
    // characters itself. Every lead and second byte, with third bytes on both sides of
    // the continuation range, cut after each byte, with every room around the two
    // bytes a character takes.
    int sFailures = 0;
    for (uint32_t sLead = 0; sLead <= 0xFF; sLead++) {
        for (uint32_t sSecond = 0; sSecond <= 0xFF; sSecond++) {
            // The pairs 0x7F, 0x80 and 0xBF, 0xC0 straddle the two edges of the continuation
            // range, so a bound that is off by one shows up.
            for (uint8_t sThird : {0x00, 0x41, 0x7F, 0x80, 0x9F, 0xA0, 0xBF, 0xC0, 0xE0, 0xFF}) {
                uint8_t sSrc[3] = {static_cast<uint8_t>(sLead), static_cast<uint8_t>(sSecond), sThird};
                for (int32_t sLen = 1; sLen <= 3; sLen++) {
                    // E4 B8 80 is U+4E00 and fills a room of 2 exactly; a room of 3 must come back
                    // as 1.
                    for (int32_t sRoom : {0, 1, 2, 3}) {
                        for (int32_t sStrict : {0, 1}) {
                            Outcome sExpected = reference(VQI_CONV_UTF8, VQI_CONV_UTF16, sSrc, sLen, sRoom, sStrict);
                            Outcome sGot = actual(VQI_CONV_UTF8, VQI_CONV_UTF16, sSrc, sLen, sRoom, sStrict);
                            if (!(sGot == sExpected) && ++sFailures <= 20) {
                                ADD_FAILURE() << describe(VQI_CONV_UTF8, VQI_CONV_UTF16, sSrc, sLen, sRoom, sStrict)
                                              << ": ret " << sGot.mRet << "/" << sExpected.mRet << ", source left "
                                              << sGot.mSrcRemain << "/" << sExpected.mSrcRemain << ", room "
                                              << sGot.mRoom << "/" << sExpected.mRoom;
                            }
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(sFailures, 0);
}

} // namespace

namespace {

// The result of a whole run. mOut holds just the bytes the room count says were written, so
// outputs of different lengths compare unequal.
struct RunOutcome {
    int32_t mRet;
    int32_t mSrcRemain;
    int32_t mRoom;
    uint32_t mError;
    std::string mOut;
};

// What a caller's loop around the one-character function gives.
RunOutcome loopOfSingleCalls(int32_t aFrom, int32_t aTo, const std::string& aIn, int32_t aRoom, int32_t aStrict)
{
    // The eight extra bytes stay outside the room that is passed on, and a negative room still
    // gets a valid buffer.
    std::string sDest(static_cast<size_t>(aRoom > 0 ? aRoom : 0) + 8, '\xEE');
    RunOutcome o{0, static_cast<int32_t>(aIn.size()), aRoom, 0, ""};
    vqiClearError();
    // Both positions are derived from the counts: with 10 bytes in and 7 left, the next call reads
    // at offset 3. The loop relies on each successful call lowering mSrcRemain, or it would not
    // end. Empty input makes no call and returns 0.
    while (o.mSrcRemain > 0) {
        const char* sSrc = aIn.data() + (aIn.size() - o.mSrcRemain);
        char* sOut = sDest.data() + (aRoom - o.mRoom);
        // A failure ends the run with the counts as that call left them, and the buffer function
        // has to stop at the same point.
        if (vqiConvConvertCharSet2(aFrom, aTo, sSrc, &o.mSrcRemain, sOut, &o.mRoom, aStrict) != 0) {
            o.mRet = -1;
            break;
        }
    }
    o.mError = vqiGetErrorCode();
    o.mOut = sDest.substr(0, aRoom - o.mRoom);
    return o;
}

// Makes one call over the whole input and reports it in the same form as the loop. It also checks
// that the filler after the reported bytes is intact.
RunOutcome bufferCall(int32_t aFrom, int32_t aTo, const std::string& aIn, int32_t aRoom, int32_t aStrict)
{
    std::string sDest(static_cast<size_t>(aRoom > 0 ? aRoom : 0) + 8, '\xEE');
    RunOutcome o{0, static_cast<int32_t>(aIn.size()), aRoom, 0, ""};
    vqiClearError();
    o.mRet = vqiConvConvertBuffer(aFrom, aTo, aIn.data(), &o.mSrcRemain, sDest.data(), &o.mRoom, aStrict);
    o.mError = vqiGetErrorCode();
    o.mOut = sDest.substr(0, aRoom - o.mRoom);
    // Nothing beyond the reported bytes.
    EXPECT_EQ(sDest.substr(aRoom - o.mRoom), std::string(sDest.size() - (aRoom - o.mRoom), '\xEE'));
    return o;
}

TEST(VqiConvBuffer, SameAsALoopOfSingleCallsInEveryCell)
{
    // Text of every set (made from UTF-8 by the converter), then damaged at random.
    const std::string kUtf8 = "SELECT \xEA\xB0\x80\xE4\xB8\xAD\xE3\x81\x82 caf\xC3\xA9 \xEF\xBD\xB1~\\ \xE2\x82\xAC!";
    // The fixed seed makes every run produce the same trials, so a reported trial number can be
    // reproduced. The generator drops the low 16 bits, which repeat with short periods in this
    // kind of sequence.
    uint32_t sSeed = 7;
    auto sNext = [&sSeed] {
        sSeed = sSeed * 1103515245u + 12345u;
        return sSeed >> 16;
    };
    int sFailures = 0;
    for (int32_t sFrom = 0; sFrom < VQI_CONV_CHARSET_COUNT; sFrom++) {
        std::string sText = kUtf8;
        if (sFrom != VQI_CONV_UTF8) {
            // Strict mode is off, so characters the set lacks are replaced and do not cut the
            // sample text short.
            RunOutcome sMade = loopOfSingleCalls(VQI_CONV_UTF8, sFrom, kUtf8, 256, 0);
            sText = sMade.mOut;
        }
        for (int32_t sTo = 0; sTo < VQI_CONV_CHARSET_COUNT; sTo++) {
            if (sFrom == sTo) {
                continue;
            }
            for (int sTrial = 0; sTrial < 60; sTrial++) {
                std::string sIn = sText;
                // Trial 0 keeps the text whole. The others overwrite one to four bytes, possibly
                // the same one twice, and then cut the text at a random length. The cut comes last
                // because it may leave nothing, and the index is taken modulo the size.
                if (sTrial > 0) {
                    for (int k = sNext() % 4; k >= 0; k--) {
                        sIn[sNext() % sIn.size()] = static_cast<char>(sNext());
                    }
                    sIn.resize(sNext() % (sIn.size() + 1));
                }
                // The two patterns overlap: trial 3 has a small room, trial 5 is strict, and trial
                // 15 is both. The other trials pass -1 for strict, where the matrix test passes 0.
                int32_t sRoom = sTrial % 3 == 0 ? static_cast<int32_t>(sNext() % 40) : 256;
                int32_t sStrict = sTrial % 5 == 0 ? 1 : -1;
                RunOutcome sExpected = loopOfSingleCalls(sFrom, sTo, sIn, sRoom, sStrict);
                RunOutcome sGot = bufferCall(sFrom, sTo, sIn, sRoom, sStrict);
                // The error code is compared only when the call failed; a successful run is judged
                // by its counts and bytes.
                bool sSame = sGot.mRet == sExpected.mRet && sGot.mSrcRemain == sExpected.mSrcRemain &&
                             sGot.mRoom == sExpected.mRoom && sGot.mOut == sExpected.mOut &&
                             (sGot.mRet == 0 || sGot.mError == sExpected.mError);
                if (!sSame && ++sFailures <= 10) {
                    ADD_FAILURE() << "cell " << sFrom << " -> " << sTo << ", trial " << sTrial << ": ret "
                                  << sGot.mRet << "/" << sExpected.mRet << ", source left " << sGot.mSrcRemain
                                  << "/" << sExpected.mSrcRemain << ", room " << sGot.mRoom << "/"
                                  << sExpected.mRoom;
                }
            }
        }
    }
    EXPECT_EQ(sFailures, 0);
}

TEST(VqiConvBufferDeathTest, SameSetOnBothSidesIsNotAValidCallEvenWhenEmpty)
{
    // This style runs the test binary afresh for the child process instead of continuing from a
    // bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // With nothing to convert, an early return for empty input placed ahead of the assertion would
    // let the child live and fail this test.
    EXPECT_DEATH(
        {
            uint8_t sDest[4];
            int32_t sSrcRemain = 0;
            int32_t sRoom = 4;
            vqiConvConvertBuffer(VQI_CONV_CP949, VQI_CONV_CP949, "", &sSrcRemain, sDest, &sRoom, 0);
        },
        "Assertion failed");
}

} // namespace
