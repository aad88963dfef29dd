// Block compression: the stream's edge cases, malformed streams, and agreement with an
// independent LZO1X implementation (liblzo2) in both directions.

#include "core/vql/vql.h"

#include <gtest/gtest.h>
#include <lzo/lzo1x.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kBlockData = 32752;  // a 32 KB block behind its 16-byte header
constexpr uint32_t kCompressRoom = 34261;
constexpr size_t kGuard = 64;
constexpr uint8_t kGuardByte = 0xA5;

class LzoEnv : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(lzo_init(), LZO_E_OK); }
};
const auto *gLzoEnv = ::testing::AddGlobalTestEnvironment(new LzoEnv);

std::string hexHead(const Bytes &aBytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string sOut;
    for (size_t i = 0; i < aBytes.size() && i < 24; i++) {
        sOut += kDigits[aBytes[i] >> 4];
        sOut += kDigits[aBytes[i] & 15];
        sOut += ' ';
    }
    if (aBytes.size() > 24) {
        sOut += "... (" + std::to_string(aBytes.size()) + " bytes)";
    }
    return sOut;
}

// What a call left in its destination: the guard bytes behind aCapacity must be intact,
// and only a success keeps its aLen bytes.
Bytes keptOutput(vqp_rc_t aRc, Bytes aOut, uint32_t aCapacity, uint32_t aLen)
{
    for (size_t i = aCapacity; i < aOut.size(); i++) {
        EXPECT_EQ(aOut[i], kGuardByte) << "write past the capacity at " << i;
    }
    if (aRc == 0) {
        EXPECT_LE(aLen, aCapacity);
        aOut.resize(aLen);
    } else {
        aOut.clear();
    }
    return aOut;
}

struct Compressed {
    vqp_rc_t mRc;
    Bytes mBytes;
};

// Compresses into a buffer of aCapacity followed by guard bytes that must stay intact.
Compressed compress(const Bytes &aInput, uint32_t aCapacity = kCompressRoom)
{
    std::vector<void *> sWork(VQL_COMPRESS_WORK_SIZE / sizeof(void *), nullptr);
    Bytes sOut(aCapacity + kGuard, kGuardByte);
    uint32_t sLen = 12345;
    vqp_rc_t sRc = vqlCompress(aInput.data(), (uint32_t)aInput.size(), sOut.data(), aCapacity,
                               &sLen, sWork.data());
    return {sRc, keptOutput(sRc, std::move(sOut), aCapacity, sLen)};
}

struct Decompressed {
    vqp_rc_t mRc;
    Bytes mBytes;
};

// The source is copied into a buffer of exactly its size so that the sanitizer sees
// any read behind it; the destination is followed by guard bytes.
Decompressed decompress(const Bytes &aStream, uint32_t aCapacity = 32768)
{
    Bytes sSource(aStream);
    Bytes sOut(aCapacity + kGuard, kGuardByte);
    uint32_t sLen = 0;
    vqp_rc_t sRc = vqlDecompress(sSource.empty() ? nullptr : sSource.data(),
                                 (uint32_t)sSource.size(), sOut.data(), aCapacity, &sLen);
    return {sRc, keptOutput(sRc, std::move(sOut), aCapacity, sLen)};
}

// liblzo2's checked decompressor: accepted (with its output) or not.
Decompressed referenceDecompress(const Bytes &aStream, uint32_t aCapacity = 32768)
{
    Bytes sOut(aCapacity + 1);
    lzo_uint sLen = aCapacity;
    int sRc = lzo1x_decompress_safe(aStream.data(), aStream.size(), sOut.data(), &sLen, nullptr);
    if (sRc != LZO_E_OK) {
        return {EINVAL, {}};
    }
    sOut.resize(sLen);
    return {0, sOut};
}

using RefCompressor = int (*)(const lzo_bytep, lzo_uint, lzo_bytep, lzo_uintp, lzo_voidp);

Bytes referenceCompress(RefCompressor aFn, size_t aWorkSize, const Bytes &aInput)
{
    std::vector<uint64_t> sWork(aWorkSize / 8 + 1);
    Bytes sOut(aInput.size() + aInput.size() / 16 + 64 + 3);
    lzo_uint sLen = 0;
    int sRc = aFn(aInput.data(), aInput.size(), sOut.data(), &sLen, sWork.data());
    EXPECT_EQ(sRc, LZO_E_OK);
    sOut.resize(sLen);
    return sOut;
}

// Varied payloads: text, long runs, random bytes, mixtures, and pieces of a real
// executable, at lengths from 0 to a whole block.
struct Payload {
    std::string mName;
    Bytes mData;
};

Bytes textOf(size_t aSize, uint32_t aSeed)
{
    static const char *kWords[] = {"select", "from", "where", "lineitem", "orders", "and",
                                   "l_orderkey", "=", "?", "commit", "history", "rows",
                                   "the", "of", "value", "1994-01-01", "42", "\n"};
    std::mt19937 sRng(aSeed);
    Bytes sOut;
    while (sOut.size() < aSize) {
        const char *sWord = kWords[sRng() % (sizeof(kWords) / sizeof(kWords[0]))];
        sOut.insert(sOut.end(), sWord, sWord + std::strlen(sWord));
        sOut.push_back(' ');
    }
    sOut.resize(aSize);
    return sOut;
}

Bytes randomOf(size_t aSize, uint32_t aSeed)
{
    std::mt19937 sRng(aSeed);
    Bytes sOut(aSize);
    for (auto &sByte : sOut) {
        sByte = (uint8_t)sRng();
    }
    return sOut;
}

// Random blocks copied from random earlier places: matches at every distance class.
Bytes echoesOf(size_t aSize, uint32_t aSeed)
{
    std::mt19937 sRng(aSeed);
    Bytes sOut;
    while (sOut.size() < aSize) {
        if (sOut.size() < 64 || sRng() % 3 == 0) {
            size_t sCount = 1 + sRng() % 24;
            for (size_t i = 0; i < sCount; i++) {
                sOut.push_back((uint8_t)sRng());
            }
        } else {
            size_t sDist = 1 + sRng() % std::min<size_t>(sOut.size(), 49151);
            size_t sCount = 3 + sRng() % (sRng() % 8 == 0 ? 600 : 12);
            size_t sFrom = sOut.size() - sDist;
            for (size_t i = 0; i < sCount; i++) {
                sOut.push_back(sOut[sFrom + i]);
            }
        }
    }
    sOut.resize(aSize);
    return sOut;
}

// Short patterns repeated: long matches at every small distance, where a decoder
// copies overlapping bytes.
Bytes periodsOf(size_t aSize, uint32_t aSeed)
{
    std::mt19937 sRng(aSeed);
    Bytes sOut;
    for (size_t sPeriod = 1; sOut.size() < aSize; sPeriod = sPeriod % 40 + 1) {
        Bytes sPattern(sPeriod);
        for (auto &sByte : sPattern) {
            sByte = (uint8_t)sRng();
        }
        size_t sCount = sPeriod + sRng() % 700;
        for (size_t i = 0; i < sCount; i++) {
            sOut.push_back(sPattern[i % sPeriod]);
        }
    }
    sOut.resize(aSize);
    return sOut;
}

Bytes binaryFile()
{
    std::ifstream sIn("/bin/ls", std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(sIn), std::istreambuf_iterator<char>());
}

const std::vector<Payload> &payloads()
{
    static const std::vector<Payload> sPayloads = [] {
        std::vector<Payload> sOut;
        const size_t kSizes[] = {0,   1,   2,   3,   4,    5,    8,    12,    13,   14,
                                 15,  16,  17,  18,  19,   20,   21,   31,    64,   100,
                                 237, 238, 239, 240, 255,  256,  257,  1000,  2049, 4096,
                                 9999, 16384, 16385, 30000, kBlockData};
        uint32_t sSeed = 1;
        for (size_t sSize : kSizes) {
            sOut.push_back({"text" + std::to_string(sSize), textOf(sSize, sSeed++)});
            sOut.push_back({"random" + std::to_string(sSize), randomOf(sSize, sSeed++)});
            sOut.push_back({"echoes" + std::to_string(sSize), echoesOf(sSize, sSeed++)});
            sOut.push_back({"zeros" + std::to_string(sSize), Bytes(sSize, 0)});
            sOut.push_back({"periods" + std::to_string(sSize), periodsOf(sSize, sSeed++)});
        }
        Bytes sMixed = textOf(8000, 99);
        Bytes sNoise = randomOf(8000, 98);
        sMixed.insert(sMixed.end(), sNoise.begin(), sNoise.end());
        sMixed.insert(sMixed.end(), 10000, 'x');
        Bytes sText = textOf(6752, 97);
        sMixed.insert(sMixed.end(), sText.begin(), sText.end());
        sOut.push_back({"mixed", sMixed});
        Bytes sBinary = binaryFile();
        for (size_t sAt = 0; sAt + kBlockData <= sBinary.size() && sAt < 8 * kBlockData;
             sAt += kBlockData) {
            sOut.push_back({"ls@" + std::to_string(sAt),
                            Bytes(sBinary.begin() + sAt, sBinary.begin() + sAt + kBlockData)});
        }
        return sOut;
    }();
    return sPayloads;
}

// The compression method written plainly, position by position, as a model of the
// stream the optimised compressor must produce byte for byte.
void modelPutExt(Bytes &aOut, size_t aValue)
{
    while (aValue > 255) {
        aOut.push_back(0);
        aValue -= 255;
    }
    aOut.push_back((uint8_t)aValue);
}

void modelPutRun(Bytes &aOut, const uint8_t *aLit, size_t aCount)
{
    if (aCount == 0) {
        return;
    }
    if (aCount <= 3) {
        aOut[aOut.size() - 2] |= (uint8_t)aCount;
    } else if (aCount <= 18) {
        aOut.push_back((uint8_t)(aCount - 3));
    } else {
        aOut.push_back(0);
        modelPutExt(aOut, aCount - 18);
    }
    aOut.insert(aOut.end(), aLit, aLit + aCount);
}

Bytes modelCompress(const Bytes &aIn)
{
    const uint8_t *sIn = aIn.data();
    size_t sN = aIn.size();
    std::vector<long> sDict(4096, -1);  // input offsets, -1 empty
    Bytes sOut;
    size_t sLit = 0;
    if (sN > 13) {
        size_t sP = 4;
        while (sP < sN - 8) {
            const uint8_t *p = sIn + sP;
            uint32_t sX = ((((((uint32_t)p[3] << 6) ^ p[2]) << 5) ^ p[1]) << 5) ^ p[0];
            uint32_t sIndex = ((sX * 33) >> 5) & 0xFFF;
            auto sUsable = [&](long aCand) {
                return aCand >= 0 && (size_t)aCand < sP && sP - (size_t)aCand <= 49151;
            };
            long sCand = sDict[sIndex];
            bool sLiteral = !sUsable(sCand);
            if (!sLiteral && sP - (size_t)sCand > 2048 && sIn[sCand + 3] != p[3]) {
                sIndex = (sIndex & 0x7FF) ^ 0x81F;
                sCand = sDict[sIndex];
                sLiteral = !sUsable(sCand) ||
                           (sP - (size_t)sCand > 2048 && sIn[sCand + 3] != p[3]);
            }
            sDict[sIndex] = (long)sP;
            if (sLiteral || std::memcmp(sIn + sCand, p, 3) != 0) {
                sP++;
                continue;
            }
            size_t sDist = sP - (size_t)sCand;
            size_t sLen = 3;
            while (sLen < 9 && sIn[sCand + sLen] == p[sLen]) {
                sLen++;
            }
            if (sLen == 9) {
                while (sP + sLen < sN && sIn[sCand + sLen] == p[sLen]) {
                    sLen++;
                }
            }
            modelPutRun(sOut, sIn + sLit, sP - sLit);
            if (sLen <= 8 && sDist <= 2048) {
                sOut.push_back((uint8_t)(((sLen - 1) << 5) | (((sDist - 1) & 7) << 2)));
                sOut.push_back((uint8_t)((sDist - 1) >> 3));
            } else {
                size_t sV;
                if (sDist <= 16384) {
                    sV = sDist - 1;
                    if (sLen <= 33) {
                        sOut.push_back((uint8_t)(32 | (sLen - 2)));
                    } else {
                        sOut.push_back(32);
                        modelPutExt(sOut, sLen - 33);
                    }
                } else {
                    sV = sDist - 16384;
                    uint8_t sHigh = (uint8_t)((sV >> 14) << 3);
                    sV &= 0x3FFF;
                    if (sLen <= 9) {
                        sOut.push_back((uint8_t)(16 | sHigh | (sLen - 2)));
                    } else {
                        sOut.push_back((uint8_t)(16 | sHigh));
                        modelPutExt(sOut, sLen - 9);
                    }
                }
                sOut.push_back((uint8_t)((sV & 63) << 2));
                sOut.push_back((uint8_t)(sV >> 6));
            }
            sP += sLen;
            sLit = sP;
        }
    }
    size_t sRun = sN - sLit;
    if (sOut.empty() && sRun > 0 && sRun <= 238) {
        sOut.push_back((uint8_t)(17 + sRun));
        sOut.insert(sOut.end(), sIn + sLit, sIn + sN);
    } else {
        modelPutRun(sOut, sIn + sLit, sRun);
    }
    sOut.insert(sOut.end(), {17, 0, 0});
    return sOut;
}

TEST(VqlCompress, EmptyInputIsTheEndMarkerAlone)
{
    Compressed sOut = compress({});
    ASSERT_EQ(sOut.mRc, 0);
    EXPECT_EQ(sOut.mBytes, (Bytes{17, 0, 0}));
    Decompressed sBack = decompress(sOut.mBytes);
    EXPECT_EQ(sBack.mRc, 0);
    EXPECT_TRUE(sBack.mBytes.empty());
}

TEST(VqlCompress, ShortInputIsOneLiteralRun)
{
    Bytes sInput = {'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c', 'a'};
    Compressed sOut = compress(sInput);
    ASSERT_EQ(sOut.mRc, 0);
    Bytes sExpected = {30};
    sExpected.insert(sExpected.end(), sInput.begin(), sInput.end());
    sExpected.insert(sExpected.end(), {17, 0, 0});
    EXPECT_EQ(sOut.mBytes, sExpected);
}

TEST(VqlCompress, LongRunBecomesOneMediumMatch)
{
    Bytes sInput(kBlockData, 'z');
    Compressed sOut = compress(sInput);
    ASSERT_EQ(sOut.mRc, 0);
    ASSERT_LT(sOut.mBytes.size(), 200u);
    // Five literals (a run of 5 opens with 5 - 3), then a medium match at distance 1
    // whose length 32747 is 33 plus the extension 128 x 255 + 74, then the end marker.
    Bytes sExpected = {2, 'z', 'z', 'z', 'z', 'z', 32};
    sExpected.insert(sExpected.end(), 128, 0);
    sExpected.insert(sExpected.end(), {74, 0, 0, 17, 0, 0});
    EXPECT_EQ(sOut.mBytes, sExpected);
    Decompressed sBack = decompress(sOut.mBytes);
    ASSERT_EQ(sBack.mRc, 0);
    EXPECT_EQ(sBack.mBytes, sInput);
}

TEST(VqlCompress, ShortRunsAfterAMatchGoIntoTheMatchInstruction)
{
    // 16 bytes repeated, then 2 odd bytes: the final run of 2 is carried by the low
    // bits of the match instruction and no literal opening byte is written.
    Bytes sInput;
    for (int i = 0; i < 4; i++) {
        for (uint8_t c = 'a'; c < 'a' + 16; c++) {
            sInput.push_back(c);
        }
    }
    sInput.push_back('#');
    sInput.push_back('!');
    Compressed sOut = compress(sInput);
    ASSERT_EQ(sOut.mRc, 0);
    ASSERT_GE(sOut.mBytes.size(), 5u + 3u);
    const uint8_t *sTail = sOut.mBytes.data() + sOut.mBytes.size() - 5;
    EXPECT_EQ(Bytes(sTail, sTail + 5), (Bytes{'#', '!', 17, 0, 0})) << hexHead(sOut.mBytes);
    Decompressed sBack = decompress(sOut.mBytes);
    ASSERT_EQ(sBack.mRc, 0);
    EXPECT_EQ(sBack.mBytes, sInput);
}

TEST(VqlCompress, RefusesEveryCapacityBelowTheStreamSize)
{
    // For each payload the exact size fits and every smaller capacity is refused
    // without a byte written beyond it.
    for (const Payload &sPayload : payloads()) {
        if (sPayload.mData.size() > 2100) {
            continue;
        }
        Compressed sFull = compress(sPayload.mData);
        ASSERT_EQ(sFull.mRc, 0) << sPayload.mName;
        uint32_t sSize = (uint32_t)sFull.mBytes.size();
        Compressed sExact = compress(sPayload.mData, sSize);
        EXPECT_EQ(sExact.mRc, 0) << sPayload.mName;
        EXPECT_EQ(sExact.mBytes, sFull.mBytes) << sPayload.mName;
        for (uint32_t sCap = 0; sCap < sSize; sCap += (sCap < 40 || sSize - sCap < 40) ? 1 : 37) {
            EXPECT_EQ(compress(sPayload.mData, sCap).mRc, EINVAL)
                << sPayload.mName << " capacity " << sCap << " of " << sSize;
        }
    }
}

TEST(VqlCompress, StaleWorkMemoryIsNeverFollowed)
{
    // The dictionary of an earlier call points into another buffer; the compressor
    // must not read through it and must still produce a correct stream.
    Bytes sFirst = textOf(20000, 5);
    Bytes sSecond = echoesOf(20000, 6);
    std::vector<void *> sWork(VQL_COMPRESS_WORK_SIZE / sizeof(void *), nullptr);
    Bytes sOut(kCompressRoom);
    uint32_t sLen = 0;
    ASSERT_EQ(vqlCompress(sFirst.data(), (uint32_t)sFirst.size(), sOut.data(), kCompressRoom,
                          &sLen, sWork.data()), 0);
    Bytes sCopy(sSecond);
    ASSERT_EQ(vqlCompress(sCopy.data(), (uint32_t)sCopy.size(), sOut.data(), kCompressRoom,
                          &sLen, sWork.data()), 0);
    sOut.resize(sLen);
    EXPECT_EQ(referenceDecompress(sOut).mBytes, sSecond);
}

TEST(VqlCompress, FollowsTheMethodByteForByte)
{
    for (const Payload &sPayload : payloads()) {
        Compressed sOut = compress(sPayload.mData);
        ASSERT_EQ(sOut.mRc, 0) << sPayload.mName;
        EXPECT_EQ(sOut.mBytes, modelCompress(sPayload.mData)) << sPayload.mName;
    }
}

TEST(VqlCompress, OutputDecompressesExactlyWithTheReference)
{
    for (const Payload &sPayload : payloads()) {
        Compressed sOut = compress(sPayload.mData);
        ASSERT_EQ(sOut.mRc, 0) << sPayload.mName;
        Decompressed sRef = referenceDecompress(sOut.mBytes);
        ASSERT_EQ(sRef.mRc, 0) << sPayload.mName << ": " << hexHead(sOut.mBytes);
        EXPECT_EQ(sRef.mBytes, sPayload.mData) << sPayload.mName;
        Decompressed sOwn = decompress(sOut.mBytes);
        ASSERT_EQ(sOwn.mRc, 0) << sPayload.mName;
        EXPECT_EQ(sOwn.mBytes, sPayload.mData) << sPayload.mName;
    }
}

TEST(VqlDecompress, ReadsStreamsOfOtherCompressors)
{
    struct Reference {
        const char *mName;
        RefCompressor mFn;
        size_t mWork;
    };
    const Reference kRefs[] = {
        {"lzo1x_1", lzo1x_1_compress, LZO1X_1_MEM_COMPRESS},
        {"lzo1x_1_12", lzo1x_1_12_compress, LZO1X_1_12_MEM_COMPRESS},
        {"lzo1x_999", lzo1x_999_compress, LZO1X_999_MEM_COMPRESS},
    };
    for (const Reference &sRef : kRefs) {
        for (const Payload &sPayload : payloads()) {
            Bytes sStream = referenceCompress(sRef.mFn, sRef.mWork, sPayload.mData);
            // Exactly the room needed, and a whole block of room.
            for (uint32_t sCap : {(uint32_t)sPayload.mData.size(), 32768u}) {
                Decompressed sOut = decompress(sStream, sCap);
                ASSERT_EQ(sOut.mRc, 0) << sRef.mName << " " << sPayload.mName;
                EXPECT_EQ(sOut.mBytes, sPayload.mData) << sRef.mName << " " << sPayload.mName;
            }
            if (!sPayload.mData.empty()) {
                EXPECT_EQ(decompress(sStream, (uint32_t)sPayload.mData.size() - 1).mRc, EINVAL)
                    << sRef.mName << " " << sPayload.mName << " one byte short";
            }
        }
    }
}

TEST(VqlDecompress, RejectsMalformedStreams)
{
    struct Case {
        const char *mName;
        Bytes mStream;
        uint32_t mCapacity;
        vqp_rc_t mRc;
        Bytes mOutput;  // when accepted
    };
    const Case kCases[] = {
        {"empty stream", {}, 100, EINVAL, {}},
        {"end marker alone", {17, 0, 0}, 100, 0, {}},
        {"end marker into no room", {17, 0, 0}, 0, 0, {}},
        {"trailing byte behind the end marker", {17, 0, 0, 0}, 100, EINVAL, {}},
        {"literals then trailing byte", {19, 'a', 'b', 17, 0, 0, 9}, 100, EINVAL, {}},
        {"end marker cut short", {17, 0}, 100, EINVAL, {}},
        {"two literals", {19, 'a', 'b', 17, 0, 0}, 100, 0, {'a', 'b'}},
        {"literal run cut short", {22, 'a', 'b', 'c'}, 100, EINVAL, {}},
        {"no end marker", {22, 'a', 'b', 'c', 'd', 'e'}, 100, EINVAL, {}},
        {"literals past the capacity", {22, 'a', 'b', 'c', 'd', 'e', 17, 0, 0}, 4, EINVAL, {}},
        {"literals filling the capacity", {22, 'a', 'b', 'c', 'd', 'e', 17, 0, 0}, 5, 0,
         {'a', 'b', 'c', 'd', 'e'}},
        // 2 literals, then a short match of 3 at distance 1 + 1 = 2.
        {"short match", {19, 'a', 'b', 0x44, 0, 17, 0, 0}, 100, 0, {'a', 'b', 'a', 'b', 'a'}},
        {"short match before the output start", {19, 'a', 'b', 0x48, 0, 17, 0, 0}, 100, EINVAL,
         {}},
        {"short match past the capacity", {19, 'a', 'b', 0x44, 0, 17, 0, 0}, 4, EINVAL, {}},
        {"short match cut short", {19, 'a', 'b', 0x44}, 100, EINVAL, {}},
        // 1 literal, a 2-byte match at distance 1 carrying 1 literal, another 2-byte match.
        {"two-byte matches after short runs", {18, 'q', 1, 0, 'r', 0, 0, 17, 0, 0}, 100, 0,
         {'q', 'q', 'q', 'r', 'r', 'r'}},
        {"two-byte match before the start", {18, 'q', 4, 0, 17, 0, 0}, 100, EINVAL, {}},
        // A medium match of length 2 + 2 at distance 1, then its low bits carry 1 literal.
        {"medium match with trailing literal", {18, 'r', 0x20 | 2, 0x01, 0, 'x', 17, 0, 0},
         100, 0, {'r', 'r', 'r', 'r', 'r', 'x'}},
        {"medium match length runs off the input", {18, 'r', 0x20, 0, 0}, 100, EINVAL, {}},
        {"medium distance cut short", {18, 'r', 0x22, 0}, 100, EINVAL, {}},
        // A far match needs 16385 bytes of output behind it.
        {"far match before the output start", {18, 'r', 0x12, 0x04, 0, 17, 0, 0}, 100, EINVAL,
         {}},
        // Four literals then 0..15 is a 3-byte match at distance 2049 or more.
        {"three-byte match before the start", {21, 'a', 'b', 'c', 'd', 0, 0, 17, 0, 0}, 100,
         EINVAL, {}},
        // A literal run of 18 + 0 x 255 + 1 bytes announced, input missing.
        {"long literal run cut short", {0, 0, 1, 'a'}, 100000, EINVAL, {}},
        {"extension runs off the input", {0, 0, 0, 0}, 100000, EINVAL, {}},
        {"match byte missing after a short first run", {18, 'a'}, 100, EINVAL, {}},
        {"huge match extension", {18, 'r', 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 17, 0, 0},
         2000, EINVAL, {}},
    };
    for (const Case &sCase : kCases) {
        Decompressed sOut = decompress(sCase.mStream, sCase.mCapacity);
        EXPECT_EQ(sOut.mRc, sCase.mRc) << sCase.mName << ": " << hexHead(sCase.mStream);
        if (sCase.mRc == 0) {
            EXPECT_EQ(sOut.mBytes, sCase.mOutput) << sCase.mName;
        }
        // The reference agrees on every one of these.
        EXPECT_EQ(referenceDecompress(sCase.mStream, sCase.mCapacity).mRc, sCase.mRc)
            << "reference: " << sCase.mName;
    }
}

TEST(VqlDecompress, RejectsEveryCutOfAValidStream)
{
    Bytes sData = echoesOf(3000, 42);
    Compressed sStream = compress(sData);
    ASSERT_EQ(sStream.mRc, 0);
    for (size_t sCut = 0; sCut < sStream.mBytes.size(); sCut++) {
        Bytes sPrefix(sStream.mBytes.begin(), sStream.mBytes.begin() + sCut);
        EXPECT_EQ(decompress(sPrefix).mRc, EINVAL) << "cut at " << sCut;
    }
}

// Both decoders see the same bytes and the same room; they must agree on acceptance,
// and on the output when they accept.
void expectAgreement(const Bytes &aStream, uint32_t aCapacity, const std::string &aWhat)
{
    Decompressed sOwn = decompress(aStream, aCapacity);
    Decompressed sRef = referenceDecompress(aStream, aCapacity);
    ASSERT_EQ(sOwn.mRc, sRef.mRc) << aWhat << " capacity " << aCapacity << ": "
                                  << hexHead(aStream);
    if (sOwn.mRc == 0) {
        ASSERT_EQ(sOwn.mBytes, sRef.mBytes) << aWhat;
    }
}

TEST(VqlDecompress, AgreesWithTheReferenceOnMutatedStreams)
{
    std::mt19937 sRng(7);
    size_t sAccepted = 0;
    size_t sTotal = 0;
    for (const Payload &sPayload : payloads()) {
        if (sPayload.mData.size() < 14 || sPayload.mData.size() > 10000) {
            continue;
        }
        Bytes sStream = compress(sPayload.mData).mBytes;
        for (int sRound = 0; sRound < 60; sRound++) {
            Bytes sMutant(sStream);
            int sEdits = 1 + (int)(sRng() % 3);
            for (int i = 0; i < sEdits; i++) {
                size_t sAt = sRng() % sMutant.size();
                switch (sRng() % 4) {
                case 0: sMutant[sAt] ^= (uint8_t)(1u << (sRng() % 8)); break;
                case 1: sMutant[sAt] = (uint8_t)sRng(); break;
                case 2: sMutant.erase(sMutant.begin() + sAt); break;
                default: sMutant.insert(sMutant.begin() + sAt, (uint8_t)sRng()); break;
                }
                if (sMutant.empty()) {
                    break;
                }
            }
            uint32_t sSize = (uint32_t)sPayload.mData.size();
            for (uint32_t sCap : {sSize - 1, sSize, sSize + 7, 32768u}) {
                expectAgreement(sMutant, sCap, sPayload.mName);
                sTotal++;
                sAccepted += decompress(sMutant, sCap).mRc == 0;
            }
        }
    }
    // The mutants must reach both verdicts for the comparison to mean something.
    EXPECT_GT(sAccepted, sTotal / 50);
    EXPECT_LT(sAccepted, sTotal);
}

TEST(VqlDecompress, AgreesWithTheReferenceOnRandomStreams)
{
    std::mt19937 sRng(11);
    for (int sRound = 0; sRound < 20000; sRound++) {
        // Random instructions are mostly rejected early; a valid prefix from a real
        // stream followed by noise reaches deeper states.
        Bytes sStream;
        if (sRound % 2 == 0) {
            sStream = randomOf(1 + sRng() % 64, sRng());
            if (sRng() % 4 == 0) {
                sStream.insert(sStream.end(), {17, 0, 0});
            }
        } else {
            Bytes sValid = compress(echoesOf(200 + sRng() % 800, sRng())).mBytes;
            sStream.assign(sValid.begin(), sValid.begin() + sRng() % sValid.size());
            Bytes sNoise = randomOf(sRng() % 16, sRng());
            sStream.insert(sStream.end(), sNoise.begin(), sNoise.end());
            sStream.insert(sStream.end(), {17, 0, 0});
        }
        expectAgreement(sStream, sRng() % 2 ? 32768u : sRng() % 1200, "random");
    }
}

}  // namespace
