// LZO1X block compression: an LZO1X-1 compressor with a 4096-entry dictionary and a
// decompressor that accepts any LZO1X stream and checks every read and write against
// the two buffers, so that a hostile peer cannot make it touch memory outside them.

#include "core/vql/vql.h"

#include <cstring>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "words are read little-endian");

namespace {

// Instruction layout of the stream format.
constexpr uint32_t VQL_LZO_SHORT_MAX_DIST  = 2048;   // 64..255: 3 to 8 bytes
constexpr uint32_t VQL_LZO_SHORT_MAX_LEN   = 8;
constexpr uint32_t VQL_LZO_MEDIUM_MAX_DIST = 16384;  // 32..63
constexpr uint32_t VQL_LZO_MEDIUM_MAX_LEN  = 33;     // longer lengths go to extension bytes
constexpr uint32_t VQL_LZO_FAR_MAX_DIST    = 49151;  // 16..31
constexpr uint32_t VQL_LZO_FAR_MAX_LEN     = 9;
constexpr uint32_t VQL_LZO_DICT_BITS       = 12;
constexpr uint32_t VQL_LZO_DICT_MASK       = (1u << VQL_LZO_DICT_BITS) - 1;

inline uint64_t vqlLoad64(const uint8_t *aPtr)
{
    uint64_t sValue;
    std::memcpy(&sValue, aPtr, sizeof(sValue));
    return sValue;
}

inline uint32_t vqlLoad32(const uint8_t *aPtr)
{
    uint32_t sValue;
    std::memcpy(&sValue, aPtr, sizeof(sValue));
    return sValue;
}

inline void vqlCopy8(uint8_t *aDest, const uint8_t *aSrc)
{
    std::memcpy(aDest, aSrc, 8);
}

inline void vqlCopy16(uint8_t *aDest, const uint8_t *aSrc)
{
    std::memcpy(aDest, aSrc, 16);
}

// Bytes an extension of aValue (at least 1) takes: a 0 for every 255, then the rest.
inline size_t vqlLzoExtSize(size_t aValue)
{
    return (aValue - 1) / 255 + 1;
}

inline uint8_t *vqlLzoPutExt(uint8_t *aOut, size_t aValue)
{
    while (aValue > 255) {
        *aOut++ = 0;
        aValue -= 255;
    }
    *aOut++ = (uint8_t)aValue;
    return aOut;
}

// Size of the opening of a literal run of aCount bytes that follows a match.
inline size_t vqlLzoRunHeadSize(size_t aCount)
{
    if (aCount <= 3) {
        return 0;
    }
    if (aCount <= 18) {
        return 1;
    }
    return 1 + vqlLzoExtSize(aCount - 18);
}

// Writes the literal run aLit..aLit+aCount behind the last instruction; a run of 1 to
// 3 needs a match instruction before it. The caller has checked the room; aWide says
// that both buffers have 16 bytes to spare behind the run, so it may be copied in
// 16-byte steps that overshoot.
inline uint8_t *vqlLzoPutRun(uint8_t *aOut, const uint8_t *aLit, size_t aCount, bool aWide)
{
    if (aCount == 0) {
        return aOut;
    }
    if (aCount <= 3) {
        aOut[-2] |= (uint8_t)aCount;
    } else if (aCount <= 18) {
        *aOut++ = (uint8_t)(aCount - 3);
    } else {
        *aOut++ = 0;
        aOut = vqlLzoPutExt(aOut, aCount - 18);
    }
    if (aWide) {
        uint8_t *sEnd = aOut + aCount;
        do {
            vqlCopy16(aOut, aLit);
            aOut += 16;
            aLit += 16;
        } while (aOut < sEnd);
        return sEnd;
    }
    std::memcpy(aOut, aLit, aCount);
    return aOut + aCount;
}

// Dictionary index of a position from its first four bytes, read as one little-endian
// word: x = p3 << 16 ^ p2 << 10 ^ p1 << 5 ^ p0, index = ((x * 33) >> 5) & 0xFFF.
inline uint32_t vqlLzoHashWord(uint32_t aWord)
{
    uint32_t sX = (aWord & 0xFF) ^ ((aWord >> 3) & 0x1FE0) ^ ((aWord >> 6) & 0x3FC00) ^
                  ((aWord >> 8) & 0xFF0000);
    return ((sX * 33) >> 5) & VQL_LZO_DICT_MASK;
}

// A dictionary candidate can be used when it points into the input already seen and
// within the far distance. The work memory may hold anything: entries from another
// buffer fail this test instead of being dereferenced.
inline bool vqlLzoUsable(uintptr_t aCand, uintptr_t aIn, uintptr_t aPos)
{
    // Unsigned difference: a candidate at or past the position wraps to a huge one.
    return aCand >= aIn && aPos - aCand - 1 < VQL_LZO_FAR_MAX_DIST;
}

}  // namespace

vqp_rc_t vqlCompress(const void *aSource, uint32_t aSourceLength, void *aDest,
                     uint32_t aDestCapacity, uint32_t *aCompressedLength, void *aWorkMem)
{
    const uint8_t *sIn = (const uint8_t *)aSource;
    const uint8_t *sInEnd = sIn + aSourceLength;
    uint8_t *sOut = (uint8_t *)aDest;
    uint8_t *sOp = sOut;
    uint8_t *sOpEnd = sOut + aDestCapacity;
    const uint8_t **sDict = (const uint8_t **)aWorkMem;
    const uint8_t *sLit = sIn;  // start of the literal run pending

    *aCompressedLength = 0;

    if (aSourceLength > 13) {
        const uint8_t *sIp = sIn + 4;
        const uint8_t *sScanEnd = sInEnd - 8;
        const uintptr_t sInAddr = (uintptr_t)sIn;

        // The next position's hash and first dictionary entry are read one step ahead,
        // before this position's tests, so that their latency overlaps the tests (which
        // branch at random on most data). The entry read ahead misses this position's
        // own store when both land on the same index; that case is patched in.
        uint32_t sWord = vqlLoad32(sIp);
        uint32_t sIndex1 = vqlLzoHashWord(sWord);
        const uint8_t *sCand1 = sDict[sIndex1];
        while (sIp < sScanEnd) {
            uint32_t sNextWord = vqlLoad32(sIp + 1);
            uint32_t sNextIndex = vqlLzoHashWord(sNextWord);
            const uint8_t *sNextCand = sDict[sNextIndex];

            uint32_t sIndex = sIndex1;
            const uint8_t *sCand = sCand1;
            uintptr_t sPosAddr = (uintptr_t)sIp;
            size_t sDist = 0;
            uint32_t sHeadDiff = 1;  // no match unless a usable candidate says so
            if (vqlLzoUsable((uintptr_t)sCand, sInAddr, sPosAddr)) {
                // One word read of the candidate serves both tests: byte 3 for a far
                // candidate, bytes 0 to 2 for the match.
                sDist = sPosAddr - (uintptr_t)sCand;
                sHeadDiff = vqlLoad32(sCand) ^ sWord;
                if (sDist > VQL_LZO_SHORT_MAX_DIST && (sHeadDiff >> 24) != 0) {
                    sIndex = (sIndex & 0x7FF) ^ 0x81F;
                    sCand = sDict[sIndex];
                    sHeadDiff = 1;
                    if (vqlLzoUsable((uintptr_t)sCand, sInAddr, sPosAddr)) {
                        sDist = sPosAddr - (uintptr_t)sCand;
                        sHeadDiff = vqlLoad32(sCand) ^ sWord;
                        if (sDist > VQL_LZO_SHORT_MAX_DIST && (sHeadDiff >> 24) != 0) {
                            sHeadDiff = 1;
                        }
                    }
                }
            }
            sDict[sIndex] = sIp;
            if ((sHeadDiff & 0xFFFFFF) != 0) {
                sCand1 = sNextIndex == sIndex ? sIp : sNextCand;
                sIp++;
                sWord = sNextWord;
                sIndex1 = sNextIndex;
                continue;
            }

            // Bytes 0 to 7 at once (the scan stops 8 bytes before the end, so they and
            // byte 8 exist); the first byte that differs gives the length.
            uint64_t sDiff = vqlLoad64(sCand) ^ vqlLoad64(sIp);
            size_t sLen;
            if (sDiff != 0) {
                sLen = (size_t)__builtin_ctzll(sDiff) >> 3;
                if (sLen < 3) {
                    sIp++;
                    continue;
                }
            } else if (sCand[8] != sIp[8]) {
                sLen = 8;
            } else {
                sLen = 9;
                while (sIp + sLen + 8 <= sInEnd) {
                    uint64_t sMore = vqlLoad64(sCand + sLen) ^ vqlLoad64(sIp + sLen);
                    if (sMore != 0) {
                        sLen += (size_t)__builtin_ctzll(sMore) >> 3;
                        goto lengthFound;
                    }
                    sLen += 8;
                }
                while (sIp + sLen < sInEnd && sCand[sLen] == sIp[sLen]) {
                    sLen++;
                }
            }
        lengthFound:
            // Room for the pending run and the match instruction with its extension.
            size_t sRun = (size_t)(sIp - sLit);
            size_t sNeed = vqlLzoRunHeadSize(sRun) + sRun + 3 +
                           (sLen > VQL_LZO_FAR_MAX_LEN ? vqlLzoExtSize(sLen) : 0);
            size_t sRoom = (size_t)(sOpEnd - sOp);
            if (sNeed > sRoom) {
                return EINVAL;
            }
            bool sWide = sRoom - sNeed >= 16 && sInEnd - sIp >= 16;
            sOp = vqlLzoPutRun(sOp, sLit, sRun, sWide);

            if (sLen <= VQL_LZO_SHORT_MAX_LEN && sDist <= VQL_LZO_SHORT_MAX_DIST) {
                size_t sD = sDist - 1;
                *sOp++ = (uint8_t)(((sLen - 1) << 5) | ((sD & 7) << 2));
                *sOp++ = (uint8_t)(sD >> 3);
            } else {
                size_t sD;
                if (sDist <= VQL_LZO_MEDIUM_MAX_DIST) {
                    sD = sDist - 1;
                    if (sLen <= VQL_LZO_MEDIUM_MAX_LEN) {
                        *sOp++ = (uint8_t)(32 | (sLen - 2));
                    } else {
                        *sOp++ = 32;
                        sOp = vqlLzoPutExt(sOp, sLen - VQL_LZO_MEDIUM_MAX_LEN);
                    }
                } else {
                    sD = sDist - VQL_LZO_MEDIUM_MAX_DIST;
                    uint8_t sHigh = (uint8_t)((sD & 0x4000) >> 11);
                    sD &= 0x3FFF;
                    if (sLen <= VQL_LZO_FAR_MAX_LEN) {
                        *sOp++ = (uint8_t)(16 | sHigh | (sLen - 2));
                    } else {
                        *sOp++ = (uint8_t)(16 | sHigh);
                        sOp = vqlLzoPutExt(sOp, sLen - VQL_LZO_FAR_MAX_LEN);
                    }
                }
                *sOp++ = (uint8_t)((sD & 63) << 2);
                *sOp++ = (uint8_t)(sD >> 6);
            }
            sIp += sLen;
            sLit = sIp;
            if (sIp < sScanEnd) {
                sWord = vqlLoad32(sIp);
                sIndex1 = vqlLzoHashWord(sWord);
                sCand1 = sDict[sIndex1];
            }
        }
    }

    // The rest of the input is the last literal run, then the end marker.
    size_t sRun = (size_t)(sInEnd - sLit);
    if (sRun > 0) {
        bool sAlone = sOp == sOut && sRun <= 238;
        size_t sNeed = (sAlone ? 1 : (sOp == sOut ? 1 + vqlLzoExtSize(sRun - 18)
                                                  : vqlLzoRunHeadSize(sRun))) + sRun + 3;
        if (sNeed > (size_t)(sOpEnd - sOp)) {
            return EINVAL;
        }
        if (sAlone) {
            *sOp++ = (uint8_t)(17 + sRun);
            std::memcpy(sOp, sLit, sRun);
            sOp += sRun;
        } else {
            sOp = vqlLzoPutRun(sOp, sLit, sRun, false);
        }
    } else if (sOpEnd - sOp < 3) {
        return EINVAL;
    }
    *sOp++ = 17;
    *sOp++ = 0;
    *sOp++ = 0;
    *aCompressedLength = (uint32_t)(sOp - sOut);
    return 0;
}

// Decompression. Three states decide what an opening byte of 0 to 15 means: at the
// start or after a match without trailing literals it opens a literal run; right after
// a run of 4 or more literals it is a 3-byte match; after 1 to 3 literals a 2-byte
// match. Each state is a label below. Every read is checked against the source end,
// every write against the destination capacity, every match against the output start.
vqp_rc_t vqlDecompress(const void *aSource, uint32_t aSourceLength, void *aDest,
                       uint32_t aDestCapacity, uint32_t *aDestLength)
{
    const uint8_t *sIp = (const uint8_t *)aSource;
    const uint8_t *const sIpEnd = sIp + aSourceLength;
    uint8_t *const sOut = (uint8_t *)aDest;
    uint8_t *sOp = sOut;
    uint8_t *const sOpEnd = sOut + aDestCapacity;
    size_t sT;
    size_t sDist;
    const uint8_t *sFrom;

#define VQL_NEED_IP(aCount) \
    if ((size_t)(sIpEnd - sIp) < (size_t)(aCount)) goto malformed
#define VQL_NEED_OP(aCount) \
    if ((size_t)(sOpEnd - sOp) < (size_t)(aCount)) goto malformed
// Extension bytes: each 0 adds 255, the first other byte is added and ends it. The sum
// stays below 2^40 for a 32-bit source length; a length too long for the room is
// caught at the copy (an end marker may carry any length).
#define VQL_READ_EXT(aBase)                  \
    do {                                     \
        sT = (aBase);                        \
        for (;;) {                           \
            VQL_NEED_IP(1);                  \
            uint8_t sByte = *sIp++;          \
            if (sByte != 0) {                \
                sT += sByte;                 \
                break;                       \
            }                                \
            sT += 255;                       \
        }                                    \
    } while (0)

    *aDestLength = 0;
    VQL_NEED_IP(1);
    if (*sIp > 17) {
        sT = (size_t)(*sIp++ - 17);
        if (sT < 4) {
            goto trailingLiterals;
        }
        goto literalRun;
    }

    for (;;) {
        VQL_NEED_IP(1);
        sT = *sIp++;
        if (sT >= 16) {
            goto match;
        }
        if (sT == 0) {
            VQL_READ_EXT(15);
        }
        sT += 3;
    literalRun:
        VQL_NEED_IP(sT);
        VQL_NEED_OP(sT);
        if ((size_t)(sIpEnd - sIp) >= sT + 16 && (size_t)(sOpEnd - sOp) >= sT + 16) {
            uint8_t *sEnd = sOp + sT;
            do {
                vqlCopy16(sOp, sIp);
                sOp += 16;
                sIp += 16;
            } while (sOp < sEnd);
            sIp -= sOp - sEnd;
            sOp = sEnd;
        } else {
            std::memcpy(sOp, sIp, sT);
            sOp += sT;
            sIp += sT;
        }

        // After a run of 4 or more literals, 0 to 15 is a 3-byte match.
        VQL_NEED_IP(1);
        sT = *sIp++;
        if (sT >= 16) {
            goto match;
        }
        VQL_NEED_IP(1);
        sDist = 1 + VQL_LZO_SHORT_MAX_DIST + (sT >> 2) + ((size_t)*sIp++ << 2);
        if ((size_t)(sOp - sOut) < sDist) {
            goto malformed;
        }
        VQL_NEED_OP(3);
        sFrom = sOp - sDist;
        sOp[0] = sFrom[0];
        sOp[1] = sFrom[1];
        sOp[2] = sFrom[2];
        sOp += 3;
        goto matchDone;

        for (;;) {
        match:
            if (sT >= 64) {
                VQL_NEED_IP(1);
                sDist = 1 + ((sT >> 2) & 7) + ((size_t)*sIp++ << 3);
                sT = (sT >> 5) + 1;
            } else if (sT >= 32) {
                sT &= 31;
                if (sT == 0) {
                    VQL_READ_EXT(31);
                }
                sT += 2;
                VQL_NEED_IP(2);
                sDist = 1 + (sIp[0] >> 2) + ((size_t)sIp[1] << 6);
                sIp += 2;
            } else if (sT >= 16) {
                size_t sHigh = (sT & 8) << 11;
                sT &= 7;
                if (sT == 0) {
                    VQL_READ_EXT(7);
                }
                sT += 2;
                VQL_NEED_IP(2);
                sDist = sHigh + (sIp[0] >> 2) + ((size_t)sIp[1] << 6);
                sIp += 2;
                if (sDist == 0) {
                    goto endOfStream;
                }
                sDist += VQL_LZO_MEDIUM_MAX_DIST;
            } else {
                // After 1 to 3 literals, 0 to 15 is a 2-byte match.
                VQL_NEED_IP(1);
                sDist = 1 + (sT >> 2) + ((size_t)*sIp++ << 2);
                sT = 2;
            }
            if ((size_t)(sOp - sOut) < sDist) {
                goto malformed;
            }
            VQL_NEED_OP(sT);
            sFrom = sOp - sDist;
            if (sDist == 1) {
                std::memset(sOp, sFrom[0], sT);
                sOp += sT;
            } else if (sDist < 32 && sT > 48) {
                // A long run of a short period: copy what is already written, which
                // doubles each time and stays a whole number of periods long.
                size_t sLeft = sT;
                while (sLeft > 0) {
                    size_t sCount = (size_t)(sOp - sFrom);
                    if (sCount > sLeft) {
                        sCount = sLeft;
                    }
                    std::memcpy(sOp, sFrom, sCount);
                    sOp += sCount;
                    sLeft -= sCount;
                }
            } else if (sDist >= 8 && (size_t)(sOpEnd - sOp) >= sT + 8) {
                // The source stays at least 8 bytes behind: 8-byte steps see every
                // byte they copy already written.
                uint8_t *sEnd = sOp + sT;
                do {
                    vqlCopy8(sOp, sFrom);
                    sOp += 8;
                    sFrom += 8;
                } while (sOp < sEnd);
                sOp = sEnd;
            } else {
                uint8_t *sEnd = sOp + sT;
                do {
                    *sOp++ = *sFrom++;
                } while (sOp < sEnd);
            }

        matchDone:
            // The low two bits of the byte two before the instruction's end give the
            // literals that follow at once.
            sT = sIp[-2] & 3;
            if (sT == 0) {
                break;
            }
        trailingLiterals:
            VQL_NEED_IP(sT);
            VQL_NEED_OP(sT);
            do {
                *sOp++ = *sIp++;
            } while (--sT > 0);
            VQL_NEED_IP(1);
            sT = *sIp++;
        }
    }

endOfStream:
    *aDestLength = (uint32_t)(sOp - sOut);
    return sIp == sIpEnd ? 0 : EINVAL;

malformed:
    *aDestLength = (uint32_t)(sOp - sOut);
    return EINVAL;

#undef VQL_NEED_IP
#undef VQL_NEED_OP
#undef VQL_READ_EXT
}
