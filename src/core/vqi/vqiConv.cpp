// Character-set conversion: the converters of the eleven sets, the copy converters and
// the conversion matrix with its one-character entry point.

#include "core/vqe/vqe.h"
#include "core/vqi/vqi.h"
#include "core/vqi/vqiConvTables.h"


namespace {

constexpr int32_t ILLEGAL = VQI_CONV_RET_ILLEGAL;
constexpr int32_t INCOMPLETE = VQI_CONV_RET_INCOMPLETE;
constexpr int32_t NO_MAPPING = VQI_CONV_RET_NO_MAPPING;
constexpr int32_t NO_ROOM = VQI_CONV_RET_NO_ROOM;

// A cut character consumes whatever is left of the source.
inline int32_t incomplete(int32_t aSrcRemain, int32_t* aSrcAdvance)
{
    *aSrcAdvance = aSrcRemain > 0 ? aSrcRemain : 0;
    return INCOMPLETE;
}

// Writes one UTF-16 unit, big-endian.
inline int32_t putWc(uint32_t aWc, uint8_t* aDest, int32_t aDestRemain)
{
    if (aDestRemain < 2) {
        return NO_ROOM;
    }
    aDest[0] = static_cast<uint8_t>(aWc >> 8);
    aDest[1] = static_cast<uint8_t>(aWc);
    return 2;
}

// Writes an encode-table value: one byte below 0x100, else lead and trail.
inline int32_t putMb(uint32_t aCode, uint8_t* aDest, int32_t aDestRemain)
{
    if (aCode < 0x100) {
        if (aDestRemain < 1) {
            return NO_ROOM;
        }
        aDest[0] = static_cast<uint8_t>(aCode);
        return 1;
    }
    if (aDestRemain < 2) {
        return NO_ROOM;
    }
    aDest[0] = static_cast<uint8_t>(aCode >> 8);
    aDest[1] = static_cast<uint8_t>(aCode);
    return 2;
}

inline int32_t putByte(uint32_t aByte, uint8_t* aDest, int32_t aDestRemain)
{
    if (aDestRemain < 1) {
        return NO_ROOM;
    }
    aDest[0] = static_cast<uint8_t>(aByte);
    return 1;
}

inline bool inRange(uint32_t aByte, uint32_t aLow, uint32_t aHigh)
{
    return aByte - aLow <= aHigh - aLow;
}

// Decodes a pair through a flat table over [lead range] x [trail range]; the lead is
// known to be valid, the trail is checked here.  0 in the table is an illegal pair.
inline int32_t pairToWc(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aSrcAdvance, uint8_t* aDest,
                        int32_t aDestRemain, const uint16_t* aTable, uint32_t aLeadLow, uint32_t aTrailLow,
                        uint32_t aTrailHigh)
{
    if (aSrcRemain < 2) {
        return incomplete(aSrcRemain, aSrcAdvance);
    }
    *aSrcAdvance = 2;
    uint32_t sTrail = aSrc[1];
    if (!inRange(sTrail, aTrailLow, aTrailHigh)) {
        return ILLEGAL;
    }
    uint32_t sWc = aTable[(aSrc[0] - aLeadLow) * (aTrailHigh - aTrailLow + 1) + (sTrail - aTrailLow)];
    if (sWc == 0) {
        return ILLEGAL;
    }
    return putWc(sWc, aDest, aDestRemain);
}

// Reads the UTF-16 unit every from-UTF-16 converter starts with.
inline bool takeWc(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aSrcAdvance, uint32_t* aWc)
{
    if (aSrcRemain < 2) {
        *aSrcAdvance = aSrcRemain > 0 ? aSrcRemain : 0;
        return false;
    }
    *aSrcAdvance = 2;
    *aWc = (static_cast<uint32_t>(aSrc[0]) << 8) | aSrc[1];
    return true;
}

// The common from-UTF-16 shape: ASCII as one byte, then one encode table.
inline int32_t wcToTable(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aSrcAdvance, uint8_t* aDest,
                         int32_t aDestRemain, const uint16_t* aIndex, const uint16_t* aPages)
{
    uint32_t sWc;
    if (!takeWc(aSrc, aSrcRemain, aSrcAdvance, &sWc)) {
        return INCOMPLETE;
    }
    if (sWc < 0x80) {
        return putByte(sWc, aDest, aDestRemain);
    }
    uint32_t sCode = vqiConvRevLookup(aIndex, aPages, sWc);
    if (sCode == 0) {
        return NO_MAPPING;
    }
    return putMb(sCode, aDest, aDestRemain);
}

} // namespace

/* ------------------------------------------------------------------ ASCII */

int32_t vqiConvConvertMbToWc4Ascii(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aSrcAdvance, uint8_t* aDest,
                                   int32_t aDestRemain)
{
    if (aSrcRemain < 1) {
        return incomplete(aSrcRemain, aSrcAdvance);
    }
    *aSrcAdvance = 1;
    if (aSrc[0] >= 0x80) {
        return ILLEGAL;
    }
    return putWc(aSrc[0], aDest, aDestRemain);
}

int32_t vqiConvConvertWcToMb4Ascii(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aSrcAdvance, uint8_t* aDest,
                                   int32_t aDestRemain)
{
    uint32_t sWc;
    if (!takeWc(aSrc, aSrcRemain, aSrcAdvance, &sWc)) {
        return INCOMPLETE;
    }
    if (sWc >= 0x80) {
        return NO_MAPPING;
    }
    return putByte(sWc, aDest, aDestRemain);
}

int32_t vqiConvCopyAscii(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aSrcAdvance, uint8_t* aDest,
                         int32_t aDestRemain)
{
    if (aSrcRemain < 1) {
        return incomplete(aSrcRemain, aSrcAdvance);
    }
    *aSrcAdvance = 1;
    if (aSrc[0] >= 0x80) {
        return ILLEGAL;
    }
    return putByte(aSrc[0], aDest, aDestRemain);
}

/* ------------------------------------------------------------------ EUC-KR, CP949 */

int32_t vqiConvConvertMbToWc4Euckr(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aSrcAdvance, uint8_t* aDest,
                                   int32_t aDestRemain)
{
    if (aSrcRemain < 1) {
        return incomplete(aSrcRemain, aSrcAdvance);
    }
    uint32_t sLead = aSrc[0];
    if (sLead < 0x80) {
        *aSrcAdvance = 1;
        return putWc(sLead, aDest, aDestRemain);
    }
    if (!inRange(sLead, 0xA1, 0xFE)) {
        *aSrcAdvance = 1;
        return ILLEGAL;
    }
    return pairToWc(aSrc, aSrcRemain, aSrcAdvance, aDest, aDestRemain, gVqiConvKsc5601ToWc, 0xA1, 0xA1, 0xFE);
}

int32_t vqiConvConvertWcToMb4Euckr(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aSrcAdvance, uint8_t* aDest,
                                   int32_t aDestRemain)
{
    return wcToTable(aSrc, aSrcRemain, aSrcAdvance, aDest, aDestRemain, gVqiConvWcToEuckrIndex,
                     gVqiConvWcToEuckrPages);
}

// EUC-KR to CP949 is a copy: CP949 holds all of KS X 1001 but 0xA2 0xE8 (U+327E).
int32_t vqiConvCopyEuckr(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aSrcAdvance, uint8_t* aDest,
                         int32_t aDestRemain)
{
    uint8_t sWc[2];
    int32_t sRet = vqiConvConvertMbToWc4Euckr(aSrc, aSrcRemain, aSrcAdvance, sWc, 2);
    if (sRet < 0) {
        return sRet;
    }
    if (*aSrcAdvance == 1) {
        return putByte(aSrc[0], aDest, aDestRemain);
    }
    if (aSrc[0] == 0xA2 && aSrc[1] == 0xE8) {
        return NO_MAPPING;
    }
    return putMb((static_cast<uint32_t>(aSrc[0]) << 8) | aSrc[1], aDest, aDestRemain);
}

int32_t vqiConvConvertMbToWc4Cp949(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aSrcAdvance, uint8_t* aDest,
                                   int32_t aDestRemain)
{
    if (aSrcRemain < 1) {
        return incomplete(aSrcRemain, aSrcAdvance);
    }
    uint32_t sLead = aSrc[0];
    if (sLead < 0x80) {
        *aSrcAdvance = 1;
        return putWc(sLead, aDest, aDestRemain);
    }
    if (!inRange(sLead, 0x81, 0xFE)) {
        *aSrcAdvance = 1;
        return ILLEGAL;
    }
    return pairToWc(aSrc, aSrcRemain, aSrcAdvance, aDest, aDestRemain, gVqiConvCp949ToWc, 0x81, 0x41, 0xFE);
}

int32_t vqiConvConvertWcToMb4Cp949(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aSrcAdvance, uint8_t* aDest,
                                   int32_t aDestRemain)
{
    return wcToTable(aSrc, aSrcRemain, aSrcAdvance, aDest, aDestRemain, gVqiConvWcToCp949Index,
                     gVqiConvWcToCp949Pages);
}

/* ------------------------------------------------------------------ EUC-JP */

int32_t vqiConvConvertMbToWc4Eucjp(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aSrcAdvance, uint8_t* aDest,
                                   int32_t aDestRemain)
{
    if (aSrcRemain < 1) {
        return incomplete(aSrcRemain, aSrcAdvance);
    }
    uint32_t sLead = aSrc[0];
    if (sLead < 0x80) {
        *aSrcAdvance = 1;
        return putWc(sLead, aDest, aDestRemain);
    }
    if (inRange(sLead, 0xA1, 0xFE)) {
        if (aSrcRemain < 2) {
            return incomplete(aSrcRemain, aSrcAdvance);
        }
        *aSrcAdvance = 2;
        uint32_t sTrail = aSrc[1];
        if (!inRange(sTrail, 0xA1, 0xFE)) {
            return ILLEGAL;
        }
        if (sLead >= 0xF5) {
            return putWc(0xE000 + (sLead - 0xF5) * 94 + (sTrail - 0xA1), aDest, aDestRemain);
        }
        uint32_t sWc = gVqiConvJisx0208ToWc[(sLead - 0xA1) * 94 + (sTrail - 0xA1)];
        return sWc != 0 ? putWc(sWc, aDest, aDestRemain) : ILLEGAL;
    }
    if (sLead == 0x8E) {
        if (aSrcRemain < 2) {
            return incomplete(aSrcRemain, aSrcAdvance);
        }
        *aSrcAdvance = 2;
        if (!inRange(aSrc[1], 0xA1, 0xDF)) {
            return ILLEGAL;
        }
        return putWc(0xFF61 + (aSrc[1] - 0xA1), aDest, aDestRemain);
    }
    if (sLead == 0x8F) {
        if (aSrcRemain < 3) {
            return incomplete(aSrcRemain, aSrcAdvance);
        }
        *aSrcAdvance = 3;
        uint32_t sRow = aSrc[1];
        uint32_t sCell = aSrc[2];
        if (!inRange(sRow, 0xA1, 0xFE) || !inRange(sCell, 0xA1, 0xFE)) {
            return ILLEGAL;
        }
        if (sRow >= 0xF5) {
            return putWc(0xE3AC + (sRow - 0xF5) * 94 + (sCell - 0xA1), aDest, aDestRemain);
        }
        uint32_t sWc = gVqiConvJisx0212ToWc[(sRow - 0xA1) * 94 + (sCell - 0xA1)];
        return sWc != 0 ? putWc(sWc, aDest, aDestRemain) : ILLEGAL;
    }
    *aSrcAdvance = 1;
    return ILLEGAL;
}

int32_t vqiConvConvertWcToMb4Eucjp(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aSrcAdvance, uint8_t* aDest,
                                   int32_t aDestRemain)
{
    uint32_t sWc;
    if (!takeWc(aSrc, aSrcRemain, aSrcAdvance, &sWc)) {
        return INCOMPLETE;
    }
    if (sWc < 0x80) {
        return putByte(sWc, aDest, aDestRemain);
    }
    uint32_t sCode = vqiConvRevLookup(gVqiConvWcToEucjpIndex, gVqiConvWcToEucjpPages, sWc);
    if (sCode == 0) {
        return NO_MAPPING;
    }
    if (sCode >= 0x100 && (sCode & 0x80) == 0) {
        // JIS X 0212 behind its single shift.
        if (aDestRemain < 3) {
            return NO_ROOM;
        }
        aDest[0] = 0x8F;
        aDest[1] = static_cast<uint8_t>(sCode >> 8);
        aDest[2] = static_cast<uint8_t>(sCode | 0x80);
        return 3;
    }
    return putMb(sCode, aDest, aDestRemain);
}

/* ------------------------------------------------------------------ Shift_JIS, CP932 */

namespace {

// Lead bytes of a pair: 1 for Shift_JIS and CP932 both, 2 for CP932 only (its vendor rows).
struct SjisLeads {
    uint8_t m[256];
};

constexpr SjisLeads makeSjisLeads()
{
    SjisLeads sLeads{};
    for (int i = 0x81; i <= 0x9F; i++) {
        sLeads.m[i] = 1;
    }
    for (int i = 0xE0; i <= 0xEA; i++) {
        sLeads.m[i] = 1;
    }
    for (int i = 0xF0; i <= 0xF9; i++) {
        sLeads.m[i] = 1;
    }
    sLeads.m[0xED] = 2;
    sLeads.m[0xEE] = 2;
    sLeads.m[0xFA] = 2;
    sLeads.m[0xFB] = 2;
    sLeads.m[0xFC] = 2;
    return sLeads;
}

constexpr SjisLeads kSjisLeads = makeSjisLeads();
constexpr const uint8_t* kSjisLead = kSjisLeads.m;

inline int32_t sjisPair(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aSrcAdvance, uint8_t* aDest,
                        int32_t aDestRemain, const uint16_t* aTable)
{
    if (aSrcRemain < 2) {
        return incomplete(aSrcRemain, aSrcAdvance);
    }
    *aSrcAdvance = 2;
    uint32_t sTrail = aSrc[1];
    if (!inRange(sTrail, 0x40, 0xFC) || sTrail == 0x7F) {
        return ILLEGAL;
    }
    uint32_t sWc = aTable[(aSrc[0] - 0x81) * 189 + (sTrail - 0x40)];
    return sWc != 0 ? putWc(sWc, aDest, aDestRemain) : ILLEGAL;
}

} // namespace

int32_t vqiConvConvertMbToWc4Sjis(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aSrcAdvance, uint8_t* aDest,
                                  int32_t aDestRemain)
{
    if (aSrcRemain < 1) {
        return incomplete(aSrcRemain, aSrcAdvance);
    }
    uint32_t sLead = aSrc[0];
    if (sLead < 0x80) {
        // JIS X 0201 Roman: only the tilde position differs from ASCII here.
        *aSrcAdvance = 1;
        return putWc(sLead == 0x7E ? 0x203E : sLead, aDest, aDestRemain);
    }
    if (inRange(sLead, 0xA1, 0xDF)) {
        *aSrcAdvance = 1;
        return putWc(0xFF61 + (sLead - 0xA1), aDest, aDestRemain);
    }
    if (kSjisLead[sLead] != 1) {
        *aSrcAdvance = 1;
        return ILLEGAL;
    }
    return sjisPair(aSrc, aSrcRemain, aSrcAdvance, aDest, aDestRemain, gVqiConvSjisToWc);
}

int32_t vqiConvConvertWcToMb4Sjis(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aSrcAdvance, uint8_t* aDest,
                                  int32_t aDestRemain)
{
    uint32_t sWc;
    if (!takeWc(aSrc, aSrcRemain, aSrcAdvance, &sWc)) {
        return INCOMPLETE;
    }
    if (sWc < 0x80) {
        // U+007E has no JIS X 0201 form (0x7E is the overline there).
        return sWc != 0x7E ? putByte(sWc, aDest, aDestRemain) : NO_MAPPING;
    }
    uint32_t sCode = vqiConvRevLookup(gVqiConvWcToSjisIndex, gVqiConvWcToSjisPages, sWc);
    return sCode != 0 ? putMb(sCode, aDest, aDestRemain) : NO_MAPPING;
}

int32_t vqiConvConvertMbToWc4Cp932(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aSrcAdvance, uint8_t* aDest,
                                   int32_t aDestRemain)
{
    if (aSrcRemain < 1) {
        return incomplete(aSrcRemain, aSrcAdvance);
    }
    uint32_t sLead = aSrc[0];
    if (sLead < 0x80) {
        *aSrcAdvance = 1;
        return putWc(sLead, aDest, aDestRemain);
    }
    if (inRange(sLead, 0xA1, 0xDF)) {
        *aSrcAdvance = 1;
        return putWc(0xFF61 + (sLead - 0xA1), aDest, aDestRemain);
    }
    if (kSjisLead[sLead] == 0) {
        *aSrcAdvance = 1;
        return ILLEGAL;
    }
    return sjisPair(aSrc, aSrcRemain, aSrcAdvance, aDest, aDestRemain, gVqiConvCp932ToWc);
}

int32_t vqiConvConvertWcToMb4Cp932(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aSrcAdvance, uint8_t* aDest,
                                   int32_t aDestRemain)
{
    return wcToTable(aSrc, aSrcRemain, aSrcAdvance, aDest, aDestRemain, gVqiConvWcToCp932Index,
                     gVqiConvWcToCp932Pages);
}

/* ------------------------------------------------------------------ Big5 */

int32_t vqiConvConvertMbToWc4Big5(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aSrcAdvance, uint8_t* aDest,
                                  int32_t aDestRemain)
{
    if (aSrcRemain < 1) {
        return incomplete(aSrcRemain, aSrcAdvance);
    }
    uint32_t sLead = aSrc[0];
    if (sLead < 0x80) {
        *aSrcAdvance = 1;
        return putWc(sLead, aDest, aDestRemain);
    }
    if (!inRange(sLead, 0xA1, 0xF9) || sLead == 0xC8) {
        *aSrcAdvance = 1;
        return ILLEGAL;
    }
    if (aSrcRemain < 2) {
        return incomplete(aSrcRemain, aSrcAdvance);
    }
    *aSrcAdvance = 2;
    uint32_t sTrail = aSrc[1];
    if (!inRange(sTrail, 0x40, 0x7E) && !inRange(sTrail, 0xA1, 0xFE)) {
        return ILLEGAL;
    }
    uint32_t sWc = gVqiConvBig5ToWc[(sLead - 0xA1) * 191 + (sTrail - 0x40)];
    return sWc != 0 ? putWc(sWc, aDest, aDestRemain) : ILLEGAL;
}

int32_t vqiConvConvertWcToMb4Big5(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aSrcAdvance, uint8_t* aDest,
                                  int32_t aDestRemain)
{
    return wcToTable(aSrc, aSrcRemain, aSrcAdvance, aDest, aDestRemain, gVqiConvWcToBig5Index,
                     gVqiConvWcToBig5Pages);
}

/* ------------------------------------------------------------------ GB2312, CP936 */

int32_t vqiConvConvertMbToWc4Gb2312(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aSrcAdvance, uint8_t* aDest,
                                    int32_t aDestRemain)
{
    if (aSrcRemain < 1) {
        return incomplete(aSrcRemain, aSrcAdvance);
    }
    uint32_t sLead = aSrc[0];
    if (sLead < 0x80) {
        *aSrcAdvance = 1;
        return putWc(sLead, aDest, aDestRemain);
    }
    if (!inRange(sLead, 0xA1, 0xFE)) {
        *aSrcAdvance = 1;
        return ILLEGAL;
    }
    if (aSrcRemain < 2) {
        return incomplete(aSrcRemain, aSrcAdvance);
    }
    // A bad second byte costs only the lead: the byte after it is read again.
    if (!inRange(aSrc[1], 0xA1, 0xFE)) {
        *aSrcAdvance = 1;
        return ILLEGAL;
    }
    *aSrcAdvance = 2;
    uint32_t sWc = gVqiConvGb2312ToWc[(sLead - 0xA1) * 94 + (aSrc[1] - 0xA1)];
    return sWc != 0 ? putWc(sWc, aDest, aDestRemain) : ILLEGAL;
}

int32_t vqiConvConvertWcToMb4Gb2312(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aSrcAdvance, uint8_t* aDest,
                                    int32_t aDestRemain)
{
    return wcToTable(aSrc, aSrcRemain, aSrcAdvance, aDest, aDestRemain, gVqiConvWcToGb2312Index,
                     gVqiConvWcToGb2312Pages);
}

// GB2312 to CP936 is a copy: CP936 holds every GB 2312 pair (three with other code
// points, which CP936 readers expect at those bytes).
int32_t vqiConvCopyGb2312(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aSrcAdvance, uint8_t* aDest,
                          int32_t aDestRemain)
{
    uint8_t sWc[2];
    int32_t sRet = vqiConvConvertMbToWc4Gb2312(aSrc, aSrcRemain, aSrcAdvance, sWc, 2);
    if (sRet < 0) {
        return sRet;
    }
    if (*aSrcAdvance == 1) {
        return putByte(aSrc[0], aDest, aDestRemain);
    }
    return putMb((static_cast<uint32_t>(aSrc[0]) << 8) | aSrc[1], aDest, aDestRemain);
}

int32_t vqiConvConvertMbToWc4Cp936(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aSrcAdvance, uint8_t* aDest,
                                   int32_t aDestRemain)
{
    if (aSrcRemain < 1) {
        return incomplete(aSrcRemain, aSrcAdvance);
    }
    uint32_t sLead = aSrc[0];
    if (sLead < 0x80) {
        *aSrcAdvance = 1;
        return putWc(sLead, aDest, aDestRemain);
    }
    if (sLead == 0x80) {
        *aSrcAdvance = 1;
        return putWc(0x20AC, aDest, aDestRemain);
    }
    if (sLead == 0xFF) {
        *aSrcAdvance = 1;
        return ILLEGAL;
    }
    if (aSrcRemain < 2) {
        return incomplete(aSrcRemain, aSrcAdvance);
    }
    *aSrcAdvance = 2;
    uint32_t sTrail = aSrc[1];
    if (!inRange(sTrail, 0x40, 0xFE) || sTrail == 0x7F) {
        return ILLEGAL;
    }
    uint32_t sWc = gVqiConvCp936ToWc[(sLead - 0x81) * 191 + (sTrail - 0x40)];
    return sWc != 0 ? putWc(sWc, aDest, aDestRemain) : ILLEGAL;
}

int32_t vqiConvConvertWcToMb4Cp936(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aSrcAdvance, uint8_t* aDest,
                                   int32_t aDestRemain)
{
    return wcToTable(aSrc, aSrcRemain, aSrcAdvance, aDest, aDestRemain, gVqiConvWcToCp936Index,
                     gVqiConvWcToCp936Pages);
}

/* ------------------------------------------------------------------ UTF-8 */

int32_t vqiConvConvertMbToWc4Utf8(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aSrcAdvance, uint8_t* aDest,
                                  int32_t aDestRemain)
{
    if (aSrcRemain < 1) {
        return incomplete(aSrcRemain, aSrcAdvance);
    }
    uint32_t sLead = aSrc[0];
    if (sLead < 0x80) {
        *aSrcAdvance = 1;
        return putWc(sLead, aDest, aDestRemain);
    }
    if (inRange(sLead, 0xC2, 0xDF)) {
        if (aSrcRemain < 2) {
            return incomplete(aSrcRemain, aSrcAdvance);
        }
        *aSrcAdvance = 2;
        uint32_t s1 = aSrc[1] ^ 0x80u;
        if (s1 >= 0x40) {
            return ILLEGAL;
        }
        return putWc(((sLead & 0x1F) << 6) | s1, aDest, aDestRemain);
    }
    if (inRange(sLead, 0xE0, 0xEF)) {
        if (aSrcRemain < 3) {
            return incomplete(aSrcRemain, aSrcAdvance);
        }
        *aSrcAdvance = 3;
        uint32_t s1 = aSrc[1] ^ 0x80u;
        uint32_t s2 = aSrc[2] ^ 0x80u;
        if (s1 >= 0x40 || s2 >= 0x40 || (sLead == 0xE0 && s1 < 0x20)) {
            return ILLEGAL;
        }
        // Surrogate code points pass through as single units.
        return putWc(((sLead & 0x0F) << 12) | (s1 << 6) | s2, aDest, aDestRemain);
    }
    // Continuation bytes, the overlong leads 0xC0 and 0xC1, and four-byte sequences.
    *aSrcAdvance = 1;
    return ILLEGAL;
}

int32_t vqiConvConvertWcToMb4Utf8(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aSrcAdvance, uint8_t* aDest,
                                  int32_t aDestRemain)
{
    uint32_t sWc;
    if (!takeWc(aSrc, aSrcRemain, aSrcAdvance, &sWc)) {
        return INCOMPLETE;
    }
    if (sWc < 0x80) {
        return putByte(sWc, aDest, aDestRemain);
    }
    if (sWc < 0x800) {
        if (aDestRemain < 2) {
            return NO_ROOM;
        }
        aDest[0] = static_cast<uint8_t>(0xC0 | (sWc >> 6));
        aDest[1] = static_cast<uint8_t>(0x80 | (sWc & 0x3F));
        return 2;
    }
    if (aDestRemain < 3) {
        return NO_ROOM;
    }
    aDest[0] = static_cast<uint8_t>(0xE0 | (sWc >> 12));
    aDest[1] = static_cast<uint8_t>(0x80 | ((sWc >> 6) & 0x3F));
    aDest[2] = static_cast<uint8_t>(0x80 | (sWc & 0x3F));
    return 3;
}

/* ------------------------------------------------------------------ the matrix */

namespace {

struct SetConverters {
    vqiConvFunc mToWc;
    vqiConvFunc mFromWc;
};

constexpr SetConverters kSets[VQI_CONV_CHARSET_COUNT] = {
    {vqiConvConvertMbToWc4Ascii, vqiConvConvertWcToMb4Ascii},
    {vqiConvConvertMbToWc4Euckr, vqiConvConvertWcToMb4Euckr},
    {vqiConvConvertMbToWc4Cp949, vqiConvConvertWcToMb4Cp949},
    {vqiConvConvertMbToWc4Eucjp, vqiConvConvertWcToMb4Eucjp},
    {vqiConvConvertMbToWc4Sjis, vqiConvConvertWcToMb4Sjis},
    {vqiConvConvertMbToWc4Cp932, vqiConvConvertWcToMb4Cp932},
    {vqiConvConvertMbToWc4Big5, vqiConvConvertWcToMb4Big5},
    {vqiConvConvertMbToWc4Gb2312, vqiConvConvertWcToMb4Gb2312},
    {vqiConvConvertMbToWc4Cp936, vqiConvConvertWcToMb4Cp936},
    {vqiConvConvertMbToWc4Utf8, vqiConvConvertWcToMb4Utf8},
    {nullptr, nullptr},
};

constexpr vqiConvModule makeCell(int aSrc, int aDest)
{
    if (aSrc == aDest) {
        return {0, nullptr, nullptr};
    }
    if (aSrc == VQI_CONV_ASCII) {
        return aDest == VQI_CONV_UTF16 ? vqiConvModule{1, vqiConvConvertMbToWc4Ascii, nullptr}
                                       : vqiConvModule{1, vqiConvCopyAscii, nullptr};
    }
    if (aSrc == VQI_CONV_EUCKR && aDest == VQI_CONV_CP949) {
        return {1, vqiConvCopyEuckr, nullptr};
    }
    if (aSrc == VQI_CONV_GB2312 && aDest == VQI_CONV_CP936) {
        return {1, vqiConvCopyGb2312, nullptr};
    }
    if (aDest == VQI_CONV_UTF16) {
        return {1, kSets[aSrc].mToWc, nullptr};
    }
    if (aSrc == VQI_CONV_UTF16) {
        return {1, kSets[aDest].mFromWc, nullptr};
    }
    return {2, kSets[aSrc].mToWc, kSets[aDest].mFromWc};
}

} // namespace

#define VQI_CONV_ROW(S)                                                                                       \
    {                                                                                                         \
        makeCell(S, 0), makeCell(S, 1), makeCell(S, 2), makeCell(S, 3), makeCell(S, 4), makeCell(S, 5),       \
            makeCell(S, 6), makeCell(S, 7), makeCell(S, 8), makeCell(S, 9), makeCell(S, 10)                   \
    }

const vqiConvModule gConvModule[VQI_CONV_CHARSET_COUNT][VQI_CONV_CHARSET_COUNT] = {
    VQI_CONV_ROW(0), VQI_CONV_ROW(1), VQI_CONV_ROW(2), VQI_CONV_ROW(3), VQI_CONV_ROW(4), VQI_CONV_ROW(5),
    VQI_CONV_ROW(6), VQI_CONV_ROW(7), VQI_CONV_ROW(8), VQI_CONV_ROW(9), VQI_CONV_ROW(10),
};

namespace {

// Sets whose bytes below 0x80 are the ASCII characters on both sides (Shift_JIS reads
// and writes 0x7E as the overline, UTF-16 is two bytes wide).
constexpr bool kAsciiBytes[VQI_CONV_CHARSET_COUNT] = {true, true, true, true, false, true,
                                                      true, true, true, true, false};

} // namespace

int32_t vqiConvConvertCharSet2(vqiConvCharSetId aSrcCharSet, vqiConvCharSetId aDestCharSet, const void* aSrc,
                               int32_t* aSrcRemain, void* aDest, int32_t* aDestRemain, int32_t aStrict)
{
    if (static_cast<uint32_t>(aSrcCharSet) >= VQI_CONV_CHARSET_COUNT ||
        static_cast<uint32_t>(aDestCharSet) >= VQI_CONV_CHARSET_COUNT) {
        vqeAssert("aSrcCharSet < VQI_CONV_CHARSET_COUNT && aDestCharSet < VQI_CONV_CHARSET_COUNT", __FILE__, __LINE__);
    }
    const vqiConvModule& sCell = gConvModule[aSrcCharSet][aDestCharSet];
    if (sCell.mSteps < 1 || sCell.mSteps > 2) {
        vqeAssert("sCell->mSteps == 1 || sCell->mSteps == 2", __FILE__, __LINE__);
    }
    const uint8_t* sSrc = static_cast<const uint8_t*>(aSrc);
    uint8_t* sDest = static_cast<uint8_t*>(aDest);
    int32_t sSrcRemain = *aSrcRemain > 0 ? *aSrcRemain : 0;
    int32_t sRoom = *aDestRemain > 0 ? *aDestRemain : 0;

    // ASCII text is the common case: take it without the converters.
    if (sSrcRemain > 0 && kAsciiBytes[aSrcCharSet] && sSrc[0] < 0x80) {
        if (kAsciiBytes[aDestCharSet] && sRoom >= 1) {
            sDest[0] = sSrc[0];
            *aSrcRemain -= 1;
            *aDestRemain -= 1;
            return 0;
        }
        if (aDestCharSet == VQI_CONV_UTF16 && sRoom >= 2) {
            sDest[0] = 0;
            sDest[1] = sSrc[0];
            *aSrcRemain -= 1;
            *aDestRemain -= 2;
            return 0;
        }
    }

    int32_t sAdvance = 0;
    int32_t sRet;
    uint8_t sScratch[4] = {0, 0, 0, 0};
    const uint8_t* sWc = sSrc;
    if (sCell.mSteps == 1) {
        sRet = sCell.mFirst(sSrc, sSrcRemain, &sAdvance, sDest, sRoom);
    } else {
        sRet = sCell.mFirst(sSrc, sSrcRemain, &sAdvance, sScratch, 4);
        if (sRet >= 0) {
            int32_t sScratchAdvance = 0;
            sRet = sCell.mSecond(sScratch, 4, &sScratchAdvance, sDest, sRoom);
            sWc = sScratch;
        }
    }
    *aSrcRemain -= sAdvance;

    if (sRet >= 0) {
        *aDestRemain -= sRet;
        return 0;
    }
    if (sRet == NO_ROOM) {
        VQI_RAISE(VQI_E_CONV_NO_ROOM);
    }
    if (sRet < NO_ROOM) {
        vqeAssert("sRet >= 0", __FILE__, __LINE__);
    }
    if (aStrict == VQI_CONV_STRICT) {
        VQI_RAISE(VQI_E_CONV_UNCONVERTIBLE);
    }

    uint32_t sReplace = '?';
    if (aDestCharSet == VQI_CONV_UTF16) {
        // Only to-UTF-16 converters end here, and they never answer "no mapping"; U+FFFD
        // keeps the output aligned in any case.
        if (sRoom < 2) {
            VQI_RAISE(VQI_E_CONV_NO_ROOM);
        }
        sDest[0] = 0xFF;
        sDest[1] = 0xFD;
        *aDestRemain -= 2;
        return 0;
    }
    if (sRet == NO_MAPPING && aDestCharSet == VQI_CONV_ASCII) {
        // The unmapped character is the UTF-16 unit at the source (UTF-16 source) or in the
        // scratch buffer (two steps).
        uint32_t sCode = (static_cast<uint32_t>(sWc[0]) << 8) | sWc[1];
        if (sCode < VQI_CONV_REPLACE_MAP_SIZE && gNlsReplaceCharMap[sCode] != 0) {
            sReplace = gNlsReplaceCharMap[sCode];
        }
    }
    if (sRoom < 1) {
        VQI_RAISE(VQI_E_CONV_NO_ROOM);
    }
    sDest[0] = static_cast<uint8_t>(sReplace);
    *aDestRemain -= 1;
    return 0;
}
