// Character-set conversion: the converters of the eleven sets, the copy converters and
// the conversion matrix with its one-character entry point.
//
// Each set has one inline decoder (bytes to a UTF-16 unit) and one inline encoder (a
// UTF-16 unit to bytes).  The exported converters wrap them one at a time; the entry
// point calls a decoder and an encoder directly through two switches, which is the same
// conversion as the matrix's two converters meeting in UTF-16, without the scratch
// buffer and the indirect calls.

#include "core/vqe/vqe.h"
#include "core/vqi/vqi.h"
#include "core/vqi/vqiConvTables.h"

namespace {

constexpr int32_t OK = 0;
constexpr int32_t ILLEGAL = VQI_CONV_RET_ILLEGAL;
constexpr int32_t INCOMPLETE = VQI_CONV_RET_INCOMPLETE;
constexpr int32_t NO_MAPPING = VQI_CONV_RET_NO_MAPPING;
constexpr int32_t NO_ROOM = VQI_CONV_RET_NO_ROOM;

#define VQI_CONV_LIKELY(x) __builtin_expect(!!(x), 1)

inline bool inRange(uint32_t aByte, uint32_t aLow, uint32_t aHigh)
{
    return aByte - aLow <= aHigh - aLow;
}

// A cut character consumes whatever is left of the source.
inline int32_t incomplete(int32_t aSrcRemain, int32_t* aAdvance)
{
    *aAdvance = aSrcRemain > 0 ? aSrcRemain : 0;
    return INCOMPLETE;
}

// ---------------------------------------------------------------- decoders
// decX(source, bytes available, out consumed, out unit) -> OK, ILLEGAL or INCOMPLETE.

inline int32_t decAscii(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aAdvance, uint32_t* aWc)
{
    if (aSrcRemain < 1) {
        return incomplete(aSrcRemain, aAdvance);
    }
    *aAdvance = 1;
    *aWc = aSrc[0];
    return aSrc[0] < 0x80 ? OK : ILLEGAL;
}

// A lead that starts no character costs that byte alone.
inline int32_t badLead(int32_t* aAdvance)
{
    *aAdvance = 1;
    return ILLEGAL;
}

// The opening all the multibyte sets but Shift_JIS share: a cut source, then ASCII as
// itself.  LEAD reads a character from a lead of 0x80 or above, which is there.
template <int32_t (*LEAD)(const uint8_t*, int32_t, int32_t*, uint32_t*)>
inline int32_t decAsciiOr(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aAdvance, uint32_t* aWc)
{
    if (aSrcRemain < 1) {
        return incomplete(aSrcRemain, aAdvance);
    }
    if (aSrc[0] < 0x80) {
        *aAdvance = 1;
        *aWc = aSrc[0];
        return OK;
    }
    return LEAD(aSrc, aSrcRemain, aAdvance, aWc);
}

// A pair through a flat table over leads from aLeadLow and trails aTrailLow..aTrailHigh;
// the lead is known to be valid here.  0 in the table is an illegal pair.
inline int32_t decPair(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aAdvance, uint32_t* aWc,
                       const uint16_t* aTable, uint32_t aLeadLow, uint32_t aTrailLow, uint32_t aTrailHigh)
{
    if (aSrcRemain < 2) {
        return incomplete(aSrcRemain, aAdvance);
    }
    *aAdvance = 2;
    uint32_t sTrail = aSrc[1];
    if (!inRange(sTrail, aTrailLow, aTrailHigh)) {
        return ILLEGAL;
    }
    *aWc = aTable[(aSrc[0] - aLeadLow) * (aTrailHigh - aTrailLow + 1) + (sTrail - aTrailLow)];
    return *aWc != 0 ? OK : ILLEGAL;
}

inline int32_t leadEuckr(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aAdvance, uint32_t* aWc)
{
    uint32_t sLead = aSrc[0];
    if (!inRange(sLead, 0xA1, 0xFE)) {
        return badLead(aAdvance);
    }
    return decPair(aSrc, aSrcRemain, aAdvance, aWc, gVqiConvKsc5601ToWc, 0xA1, 0xA1, 0xFE);
}
constexpr auto decEuckr = decAsciiOr<leadEuckr>;

// The building blocks CP949 shares with the Unified Hangul Code: its extension's first
// part (Uhc1: leads 0x81-0xA0, second bytes 0x41-0x5A, 0x61-0x7A, 0x81-0xFE) and second
// part (Uhc2: leads 0xA1-0xC6 with such a second byte below 0xA1). They are views on
// CP949's one table, which also holds KS X 1001 and the private-use rows 0xC9 and 0xFE
// (0xA2 0xE8 left out), so each is the same lookup over its own byte range.
inline int32_t decUhc1(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aAdvance, uint32_t* aWc)
{
    return decPair(aSrc, aSrcRemain, aAdvance, aWc, gVqiConvCp949ToWc, 0x81, 0x41, 0xFE);
}
inline int32_t decUhc2(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aAdvance, uint32_t* aWc)
{
    return decPair(aSrc, aSrcRemain, aAdvance, aWc, gVqiConvCp949ToWc, 0x81, 0x41, 0xFE);
}

// CP949: Uhc1, then Uhc2 or KS X 1001 and the private-use rows by the second byte.
inline int32_t leadCp949(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aAdvance, uint32_t* aWc)
{
    uint32_t sLead = aSrc[0];
    if (!inRange(sLead, 0x81, 0xFE)) {
        return badLead(aAdvance);
    }
    return sLead <= 0xA0 ? decUhc1(aSrc, aSrcRemain, aAdvance, aWc) : decUhc2(aSrc, aSrcRemain, aAdvance, aWc);
}
constexpr auto decCp949 = decAsciiOr<leadCp949>;

inline int32_t leadEucjp(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aAdvance, uint32_t* aWc)
{
    uint32_t sLead = aSrc[0];
    if (inRange(sLead, 0xA1, 0xFE)) {
        if (aSrcRemain < 2) {
            return incomplete(aSrcRemain, aAdvance);
        }
        *aAdvance = 2;
        uint32_t sTrail = aSrc[1];
        if (!inRange(sTrail, 0xA1, 0xFE)) {
            return ILLEGAL;
        }
        if (sLead >= 0xF5) {
            *aWc = 0xE000 + (sLead - 0xF5) * 94 + (sTrail - 0xA1);
            return OK;
        }
        *aWc = gVqiConvJisx0208ToWc[(sLead - 0xA1) * 94 + (sTrail - 0xA1)];
        return *aWc != 0 ? OK : ILLEGAL;
    }
    if (sLead == 0x8E) {
        // Half-width katakana behind single shift 2.
        if (aSrcRemain < 2) {
            return incomplete(aSrcRemain, aAdvance);
        }
        *aAdvance = 2;
        if (!inRange(aSrc[1], 0xA1, 0xDF)) {
            return ILLEGAL;
        }
        *aWc = 0xFF61 + (aSrc[1] - 0xA1);
        return OK;
    }
    if (sLead == 0x8F) {
        // JIS X 0212 behind single shift 3.
        if (aSrcRemain < 3) {
            return incomplete(aSrcRemain, aAdvance);
        }
        *aAdvance = 3;
        uint32_t sRow = aSrc[1];
        uint32_t sCell = aSrc[2];
        if (!inRange(sRow, 0xA1, 0xFE) || !inRange(sCell, 0xA1, 0xFE)) {
            return ILLEGAL;
        }
        if (sRow >= 0xF5) {
            *aWc = 0xE3AC + (sRow - 0xF5) * 94 + (sCell - 0xA1);
            return OK;
        }
        *aWc = gVqiConvJisx0212ToWc[(sRow - 0xA1) * 94 + (sCell - 0xA1)];
        return *aWc != 0 ? OK : ILLEGAL;
    }
    return badLead(aAdvance);
}
constexpr auto decEucjp = decAsciiOr<leadEucjp>;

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

// Shift_JIS and CP932 tables: lead 0x81-0xFC by trail 0x40-0xFC (0x7F always illegal).
inline int32_t decSjisPair(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aAdvance, uint32_t* aWc,
                           const uint16_t* aTable)
{
    if (aSrcRemain < 2) {
        return incomplete(aSrcRemain, aAdvance);
    }
    *aAdvance = 2;
    uint32_t sTrail = aSrc[1];
    if (!inRange(sTrail, 0x40, 0xFC)) {
        return ILLEGAL;
    }
    *aWc = aTable[(aSrc[0] - 0x81) * 189 + (sTrail - 0x40)];
    return *aWc != 0 ? OK : ILLEGAL;
}

inline int32_t decSjis(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aAdvance, uint32_t* aWc)
{
    if (aSrcRemain < 1) {
        return incomplete(aSrcRemain, aAdvance);
    }
    uint32_t sLead = aSrc[0];
    if (sLead < 0x80) {
        // JIS X 0201 Roman: only the tilde position differs from ASCII here.
        *aAdvance = 1;
        *aWc = sLead == 0x7E ? 0x203E : sLead;
        return OK;
    }
    if (inRange(sLead, 0xA1, 0xDF)) {
        *aAdvance = 1;
        *aWc = 0xFF61 + (sLead - 0xA1);
        return OK;
    }
    if (kSjisLeads.m[sLead] != 1) {
        return badLead(aAdvance);
    }
    return decSjisPair(aSrc, aSrcRemain, aAdvance, aWc, gVqiConvSjisToWc);
}

inline int32_t leadCp932(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aAdvance, uint32_t* aWc)
{
    uint32_t sLead = aSrc[0];
    if (inRange(sLead, 0xA1, 0xDF)) {
        *aAdvance = 1;
        *aWc = 0xFF61 + (sLead - 0xA1);
        return OK;
    }
    if (kSjisLeads.m[sLead] == 0) {
        return badLead(aAdvance);
    }
    return decSjisPair(aSrc, aSrcRemain, aAdvance, aWc, gVqiConvCp932ToWc);
}
constexpr auto decCp932 = decAsciiOr<leadCp932>;

inline int32_t leadBig5(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aAdvance, uint32_t* aWc)
{
    uint32_t sLead = aSrc[0];
    if (!inRange(sLead, 0xA1, 0xF9) || sLead == 0xC8) {
        return badLead(aAdvance);
    }
    // Trails 0x7F-0xA0 are empty in the table.
    return decPair(aSrc, aSrcRemain, aAdvance, aWc, gVqiConvBig5ToWc, 0xA1, 0x40, 0xFE);
}
constexpr auto decBig5 = decAsciiOr<leadBig5>;

inline int32_t leadGb2312(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aAdvance, uint32_t* aWc)
{
    uint32_t sLead = aSrc[0];
    if (!inRange(sLead, 0xA1, 0xFE)) {
        return badLead(aAdvance);
    }
    if (aSrcRemain < 2) {
        return incomplete(aSrcRemain, aAdvance);
    }
    // A bad second byte costs only the lead: the byte after it is read again.
    if (!inRange(aSrc[1], 0xA1, 0xFE)) {
        return badLead(aAdvance);
    }
    *aAdvance = 2;
    *aWc = gVqiConvGb2312ToWc[(sLead - 0xA1) * 94 + (aSrc[1] - 0xA1)];
    return *aWc != 0 ? OK : ILLEGAL;
}
constexpr auto decGb2312 = decAsciiOr<leadGb2312>;

// The building blocks CP936 shares with GBK: extension 1 (Gbkext1: leads 0x81-0xA0),
// extension 2 (Gbkext2: leads 0xA8-0xFE with a second byte 0x40-0x7E or 0x80-0xA0) and
// the CP936 additions of rows 0xA6 and 0xA8 (Cp936ext), beside GB 2312 and the private
// use rows. They are views on CP936's one table (trail 0x7F is empty in it), so each is
// the same lookup over its own byte range.
inline int32_t decGbkext1(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aAdvance, uint32_t* aWc)
{
    return decPair(aSrc, aSrcRemain, aAdvance, aWc, gVqiConvCp936ToWc, 0x81, 0x40, 0xFE);
}
inline int32_t decGbkext2(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aAdvance, uint32_t* aWc)
{
    return decPair(aSrc, aSrcRemain, aAdvance, aWc, gVqiConvCp936ToWc, 0x81, 0x40, 0xFE);
}
inline int32_t decCp936ext(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aAdvance, uint32_t* aWc)
{
    return decPair(aSrc, aSrcRemain, aAdvance, aWc, gVqiConvCp936ToWc, 0x81, 0x40, 0xFE);
}

// CP936: the euro sign alone at 0x80, Gbkext1, then GB 2312 with Cp936ext, Gbkext2 and
// the private-use rows, told apart by the second byte within the one table.
inline int32_t leadCp936(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aAdvance, uint32_t* aWc)
{
    uint32_t sLead = aSrc[0];
    if (sLead == 0x80) {
        *aAdvance = 1;
        *aWc = 0x20AC;
        return OK;
    }
    if (sLead == 0xFF) {
        return badLead(aAdvance);
    }
    if (sLead <= 0xA0) {
        return decGbkext1(aSrc, aSrcRemain, aAdvance, aWc);
    }
    return inRange(sLead, 0xA6, 0xA8) ? decCp936ext(aSrc, aSrcRemain, aAdvance, aWc)
                                      : decGbkext2(aSrc, aSrcRemain, aAdvance, aWc);
}
constexpr auto decCp936 = decAsciiOr<leadCp936>;

// Length of a UTF-8 sequence by its first byte; 0 for bytes that cannot start one
// (continuation bytes, the overlong leads 0xC0 and 0xC1, four-byte leads and above).
struct Utf8Lengths {
    uint8_t m[256];
};

constexpr Utf8Lengths makeUtf8Lengths()
{
    Utf8Lengths sLengths{};
    for (int i = 0; i < 0x80; i++) {
        sLengths.m[i] = 1;
    }
    for (int i = 0xC2; i <= 0xDF; i++) {
        sLengths.m[i] = 2;
    }
    for (int i = 0xE0; i <= 0xEF; i++) {
        sLengths.m[i] = 3;
    }
    return sLengths;
}

constexpr Utf8Lengths kUtf8Lengths = makeUtf8Lengths();

__attribute__((always_inline)) inline int32_t decUtf8(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aAdvance,
                                                       uint32_t* aWc)
{
    if (aSrcRemain < 1) {
        return incomplete(aSrcRemain, aAdvance);
    }
    uint32_t sLead = aSrc[0];
    int32_t sLen = kUtf8Lengths.m[sLead];
    if (sLen == 1) {
        *aAdvance = 1;
        *aWc = sLead;
        return OK;
    }
    if (sLen == 0) {
        return badLead(aAdvance);
    }
    if (aSrcRemain < sLen) {
        return incomplete(aSrcRemain, aAdvance);
    }
    *aAdvance = sLen;
    // Two and three bytes without a branch between them: the last byte is read twice
    // for two.
    uint32_t s1 = aSrc[1] ^ 0x80u;
    uint32_t sLast = aSrc[sLen - 1] ^ 0x80u;
    bool sThree = sLen == 3;
    uint32_t sWc = sThree ? (((sLead & 0x0F) << 12) | (s1 << 6) | sLast) : (((sLead & 0x1F) << 6) | s1);
    // Following bytes must be 0x80-0xBF; a three-byte form below U+0800 is overlong.
    // Surrogate code points pass through as single units.
    if ((s1 | sLast) >= 0x40 || sWc < (sThree ? 0x800u : 0x80u)) {
        return ILLEGAL;
    }
    *aWc = sWc;
    return OK;
}

inline int32_t decUtf16(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aAdvance, uint32_t* aWc)
{
    if (aSrcRemain < 2) {
        return incomplete(aSrcRemain, aAdvance);
    }
    *aAdvance = 2;
    *aWc = (static_cast<uint32_t>(aSrc[0]) << 8) | aSrc[1];
    return OK;
}

// ---------------------------------------------------------------- encoders
// encX(unit, destination, room) -> bytes written, NO_MAPPING or NO_ROOM.

inline int32_t putByte(uint32_t aByte, uint8_t* aDest, int32_t aDestRemain)
{
    if (aDestRemain < 1) {
        return NO_ROOM;
    }
    aDest[0] = static_cast<uint8_t>(aByte);
    return 1;
}

inline int32_t encUtf16(uint32_t aWc, uint8_t* aDest, int32_t aDestRemain)
{
    if (aDestRemain < 2) {
        return NO_ROOM;
    }
    aDest[0] = static_cast<uint8_t>(aWc >> 8);
    aDest[1] = static_cast<uint8_t>(aWc);
    return 2;
}

// Writes an encode-table value: one byte below 0x100, else lead and trail.
inline int32_t putTableCode(uint32_t aCode, uint8_t* aDest, int32_t aDestRemain)
{
    if (aCode < 0x100) {
        return putByte(aCode, aDest, aDestRemain);
    }
    if (aDestRemain < 2) {
        return NO_ROOM;
    }
    aDest[0] = static_cast<uint8_t>(aCode >> 8);
    aDest[1] = static_cast<uint8_t>(aCode);
    return 2;
}

// The common shape: ASCII as one byte, then one encode table.
inline int32_t encTable(uint32_t aWc, uint8_t* aDest, int32_t aDestRemain, const uint16_t* aIndex,
                        const uint16_t* aPages)
{
    if (aWc < 0x80) {
        return putByte(aWc, aDest, aDestRemain);
    }
    uint32_t sCode = vqiConvRevLookup(aIndex, aPages, aWc);
    return sCode != 0 ? putTableCode(sCode, aDest, aDestRemain) : NO_MAPPING;
}

inline int32_t encAscii(uint32_t aWc, uint8_t* aDest, int32_t aDestRemain)
{
    return aWc < 0x80 ? putByte(aWc, aDest, aDestRemain) : NO_MAPPING;
}

inline int32_t encEuckr(uint32_t aWc, uint8_t* aDest, int32_t aDestRemain)
{
    return encTable(aWc, aDest, aDestRemain, gVqiConvWcToEuckrIndex, gVqiConvWcToEuckrPages);
}

inline int32_t encCp949(uint32_t aWc, uint8_t* aDest, int32_t aDestRemain)
{
    return encTable(aWc, aDest, aDestRemain, gVqiConvWcToCp949Index, gVqiConvWcToCp949Pages);
}

inline int32_t encEucjp(uint32_t aWc, uint8_t* aDest, int32_t aDestRemain)
{
    if (aWc < 0x80) {
        return putByte(aWc, aDest, aDestRemain);
    }
    uint32_t sCode = vqiConvRevLookup(gVqiConvWcToEucjpIndex, gVqiConvWcToEucjpPages, aWc);
    if (sCode == 0) {
        return NO_MAPPING;
    }
    if (sCode >= 0x100 && (sCode & 0x80) == 0) {
        // JIS X 0212 behind single shift 3.
        if (aDestRemain < 3) {
            return NO_ROOM;
        }
        aDest[0] = 0x8F;
        aDest[1] = static_cast<uint8_t>(sCode >> 8);
        aDest[2] = static_cast<uint8_t>(sCode | 0x80);
        return 3;
    }
    return putTableCode(sCode, aDest, aDestRemain);
}

inline int32_t encSjis(uint32_t aWc, uint8_t* aDest, int32_t aDestRemain)
{
    if (aWc < 0x80) {
        // U+007E has no JIS X 0201 form (0x7E is the overline there).
        return aWc != 0x7E ? putByte(aWc, aDest, aDestRemain) : NO_MAPPING;
    }
    uint32_t sCode = vqiConvRevLookup(gVqiConvWcToSjisIndex, gVqiConvWcToSjisPages, aWc);
    return sCode != 0 ? putTableCode(sCode, aDest, aDestRemain) : NO_MAPPING;
}

inline int32_t encCp932(uint32_t aWc, uint8_t* aDest, int32_t aDestRemain)
{
    return encTable(aWc, aDest, aDestRemain, gVqiConvWcToCp932Index, gVqiConvWcToCp932Pages);
}

inline int32_t encBig5(uint32_t aWc, uint8_t* aDest, int32_t aDestRemain)
{
    return encTable(aWc, aDest, aDestRemain, gVqiConvWcToBig5Index, gVqiConvWcToBig5Pages);
}

inline int32_t encGb2312(uint32_t aWc, uint8_t* aDest, int32_t aDestRemain)
{
    return encTable(aWc, aDest, aDestRemain, gVqiConvWcToGb2312Index, gVqiConvWcToGb2312Pages);
}

// Gbkextinv: the reverse of both GBK extensions, held with the rest of CP936's reverse
// index (GB 2312, the CP936 additions, the private use, U+20AC to 0x80).
inline int32_t encGbkextinv(uint32_t aWc, uint8_t* aDest, int32_t aDestRemain)
{
    return encTable(aWc, aDest, aDestRemain, gVqiConvWcToCp936Index, gVqiConvWcToCp936Pages);
}

inline int32_t encCp936(uint32_t aWc, uint8_t* aDest, int32_t aDestRemain)
{
    return encGbkextinv(aWc, aDest, aDestRemain);
}

inline int32_t encUtf8(uint32_t aWc, uint8_t* aDest, int32_t aDestRemain)
{
    if (aWc < 0x80) {
        return putByte(aWc, aDest, aDestRemain);
    }
    if (aWc < 0x800) {
        if (aDestRemain < 2) {
            return NO_ROOM;
        }
        aDest[0] = static_cast<uint8_t>(0xC0 | (aWc >> 6));
        aDest[1] = static_cast<uint8_t>(0x80 | (aWc & 0x3F));
        return 2;
    }
    if (aDestRemain < 3) {
        return NO_ROOM;
    }
    aDest[0] = static_cast<uint8_t>(0xE0 | (aWc >> 12));
    aDest[1] = static_cast<uint8_t>(0x80 | ((aWc >> 6) & 0x3F));
    aDest[2] = static_cast<uint8_t>(0x80 | (aWc & 0x3F));
    return 3;
}

// ---------------------------------------------------------------- dispatch by set

__attribute__((always_inline)) inline int32_t decodeAny(vqiConvCharSetId aSet, const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aAdvance,
                         uint32_t* aWc)
{
    switch (aSet) {
        case VQI_CONV_ASCII: return decAscii(aSrc, aSrcRemain, aAdvance, aWc);
        case VQI_CONV_EUCKR: return decEuckr(aSrc, aSrcRemain, aAdvance, aWc);
        case VQI_CONV_CP949: return decCp949(aSrc, aSrcRemain, aAdvance, aWc);
        case VQI_CONV_EUCJP: return decEucjp(aSrc, aSrcRemain, aAdvance, aWc);
        case VQI_CONV_SJIS: return decSjis(aSrc, aSrcRemain, aAdvance, aWc);
        case VQI_CONV_CP932: return decCp932(aSrc, aSrcRemain, aAdvance, aWc);
        case VQI_CONV_BIG5: return decBig5(aSrc, aSrcRemain, aAdvance, aWc);
        case VQI_CONV_GB2312: return decGb2312(aSrc, aSrcRemain, aAdvance, aWc);
        case VQI_CONV_CP936: return decCp936(aSrc, aSrcRemain, aAdvance, aWc);
        case VQI_CONV_UTF8: return decUtf8(aSrc, aSrcRemain, aAdvance, aWc);
        default: return decUtf16(aSrc, aSrcRemain, aAdvance, aWc);
    }
}

__attribute__((always_inline)) inline int32_t encodeAny(vqiConvCharSetId aSet, uint32_t aWc, uint8_t* aDest, int32_t aDestRemain)
{
    switch (aSet) {
        case VQI_CONV_ASCII: return encAscii(aWc, aDest, aDestRemain);
        case VQI_CONV_EUCKR: return encEuckr(aWc, aDest, aDestRemain);
        case VQI_CONV_CP949: return encCp949(aWc, aDest, aDestRemain);
        case VQI_CONV_EUCJP: return encEucjp(aWc, aDest, aDestRemain);
        case VQI_CONV_SJIS: return encSjis(aWc, aDest, aDestRemain);
        case VQI_CONV_CP932: return encCp932(aWc, aDest, aDestRemain);
        case VQI_CONV_BIG5: return encBig5(aWc, aDest, aDestRemain);
        case VQI_CONV_GB2312: return encGb2312(aWc, aDest, aDestRemain);
        case VQI_CONV_CP936: return encCp936(aWc, aDest, aDestRemain);
        case VQI_CONV_UTF8: return encUtf8(aWc, aDest, aDestRemain);
        default: return encUtf16(aWc, aDest, aDestRemain);
    }
}

// A to-UTF-16 converter from a decoder.
template <int32_t (*DECODE)(const uint8_t*, int32_t, int32_t*, uint32_t*)>
int32_t toWc(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aSrcAdvance, uint8_t* aDest, int32_t aDestRemain)
{
    uint32_t sWc = 0;
    int32_t sRet = DECODE(aSrc, aSrcRemain, aSrcAdvance, &sWc);
    return sRet < 0 ? sRet : encUtf16(sWc, aDest, aDestRemain);
}

// A from-UTF-16 converter from an encoder; always consumes two bytes.
template <int32_t (*ENCODE)(uint32_t, uint8_t*, int32_t)>
int32_t fromWc(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aSrcAdvance, uint8_t* aDest, int32_t aDestRemain)
{
    uint32_t sWc = 0;
    int32_t sRet = decUtf16(aSrc, aSrcRemain, aSrcAdvance, &sWc);
    return sRet < 0 ? sRet : ENCODE(sWc, aDest, aDestRemain);
}

} // namespace

int32_t vqiConvConvertMbToWc4Ascii(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aSrcAdvance, uint8_t* aDest,
                                   int32_t aDestRemain)
{
    return toWc<decAscii>(aSrc, aSrcRemain, aSrcAdvance, aDest, aDestRemain);
}

int32_t vqiConvConvertMbToWc4Euckr(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aSrcAdvance, uint8_t* aDest,
                                   int32_t aDestRemain)
{
    return toWc<decEuckr>(aSrc, aSrcRemain, aSrcAdvance, aDest, aDestRemain);
}

int32_t vqiConvConvertMbToWc4Cp949(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aSrcAdvance, uint8_t* aDest,
                                   int32_t aDestRemain)
{
    return toWc<decCp949>(aSrc, aSrcRemain, aSrcAdvance, aDest, aDestRemain);
}

int32_t vqiConvConvertMbToWc4Eucjp(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aSrcAdvance, uint8_t* aDest,
                                   int32_t aDestRemain)
{
    return toWc<decEucjp>(aSrc, aSrcRemain, aSrcAdvance, aDest, aDestRemain);
}

int32_t vqiConvConvertMbToWc4Sjis(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aSrcAdvance, uint8_t* aDest,
                                  int32_t aDestRemain)
{
    return toWc<decSjis>(aSrc, aSrcRemain, aSrcAdvance, aDest, aDestRemain);
}

int32_t vqiConvConvertMbToWc4Cp932(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aSrcAdvance, uint8_t* aDest,
                                   int32_t aDestRemain)
{
    return toWc<decCp932>(aSrc, aSrcRemain, aSrcAdvance, aDest, aDestRemain);
}

int32_t vqiConvConvertMbToWc4Big5(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aSrcAdvance, uint8_t* aDest,
                                  int32_t aDestRemain)
{
    return toWc<decBig5>(aSrc, aSrcRemain, aSrcAdvance, aDest, aDestRemain);
}

int32_t vqiConvConvertMbToWc4Gb2312(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aSrcAdvance, uint8_t* aDest,
                                    int32_t aDestRemain)
{
    return toWc<decGb2312>(aSrc, aSrcRemain, aSrcAdvance, aDest, aDestRemain);
}

int32_t vqiConvConvertMbToWc4Cp936(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aSrcAdvance, uint8_t* aDest,
                                   int32_t aDestRemain)
{
    return toWc<decCp936>(aSrc, aSrcRemain, aSrcAdvance, aDest, aDestRemain);
}

int32_t vqiConvConvertMbToWc4Utf8(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aSrcAdvance, uint8_t* aDest,
                                  int32_t aDestRemain)
{
    return toWc<decUtf8>(aSrc, aSrcRemain, aSrcAdvance, aDest, aDestRemain);
}

int32_t vqiConvConvertWcToMb4Ascii(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aSrcAdvance, uint8_t* aDest,
                                   int32_t aDestRemain)
{
    return fromWc<encAscii>(aSrc, aSrcRemain, aSrcAdvance, aDest, aDestRemain);
}

int32_t vqiConvConvertWcToMb4Euckr(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aSrcAdvance, uint8_t* aDest,
                                   int32_t aDestRemain)
{
    return fromWc<encEuckr>(aSrc, aSrcRemain, aSrcAdvance, aDest, aDestRemain);
}

int32_t vqiConvConvertWcToMb4Cp949(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aSrcAdvance, uint8_t* aDest,
                                   int32_t aDestRemain)
{
    return fromWc<encCp949>(aSrc, aSrcRemain, aSrcAdvance, aDest, aDestRemain);
}

int32_t vqiConvConvertWcToMb4Eucjp(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aSrcAdvance, uint8_t* aDest,
                                   int32_t aDestRemain)
{
    return fromWc<encEucjp>(aSrc, aSrcRemain, aSrcAdvance, aDest, aDestRemain);
}

int32_t vqiConvConvertWcToMb4Sjis(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aSrcAdvance, uint8_t* aDest,
                                  int32_t aDestRemain)
{
    return fromWc<encSjis>(aSrc, aSrcRemain, aSrcAdvance, aDest, aDestRemain);
}

int32_t vqiConvConvertWcToMb4Cp932(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aSrcAdvance, uint8_t* aDest,
                                   int32_t aDestRemain)
{
    return fromWc<encCp932>(aSrc, aSrcRemain, aSrcAdvance, aDest, aDestRemain);
}

int32_t vqiConvConvertWcToMb4Big5(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aSrcAdvance, uint8_t* aDest,
                                  int32_t aDestRemain)
{
    return fromWc<encBig5>(aSrc, aSrcRemain, aSrcAdvance, aDest, aDestRemain);
}

int32_t vqiConvConvertWcToMb4Gb2312(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aSrcAdvance, uint8_t* aDest,
                                    int32_t aDestRemain)
{
    return fromWc<encGb2312>(aSrc, aSrcRemain, aSrcAdvance, aDest, aDestRemain);
}

int32_t vqiConvConvertWcToMb4Cp936(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aSrcAdvance, uint8_t* aDest,
                                   int32_t aDestRemain)
{
    return fromWc<encCp936>(aSrc, aSrcRemain, aSrcAdvance, aDest, aDestRemain);
}

int32_t vqiConvConvertWcToMb4Utf8(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aSrcAdvance, uint8_t* aDest,
                                  int32_t aDestRemain)
{
    return fromWc<encUtf8>(aSrc, aSrcRemain, aSrcAdvance, aDest, aDestRemain);
}

// ASCII to any set but UTF-16 is a copy of the byte (also 0x7E into Shift_JIS).
int32_t vqiConvCopyAscii(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aSrcAdvance, uint8_t* aDest,
                         int32_t aDestRemain)
{
    uint32_t sWc = 0;
    int32_t sRet = decAscii(aSrc, aSrcRemain, aSrcAdvance, &sWc);
    return sRet < 0 ? sRet : putByte(sWc, aDest, aDestRemain);
}

// EUC-KR to CP949 is a copy: CP949 holds all of KS X 1001 but 0xA2 0xE8 (U+327E).
int32_t vqiConvCopyEuckr(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aSrcAdvance, uint8_t* aDest,
                         int32_t aDestRemain)
{
    uint32_t sWc = 0;
    int32_t sRet = decEuckr(aSrc, aSrcRemain, aSrcAdvance, &sWc);
    if (sRet < 0) {
        return sRet;
    }
    if (*aSrcAdvance == 1) {
        return putByte(aSrc[0], aDest, aDestRemain);
    }
    if (sWc == 0x327E) {
        return NO_MAPPING;
    }
    return putTableCode((static_cast<uint32_t>(aSrc[0]) << 8) | aSrc[1], aDest, aDestRemain);
}

// GB2312 to CP936 is a copy of every well-formed GB 2312 character (CP936 reads three of
// the pairs as other code points, which is what CP936 readers expect at those bytes).
int32_t vqiConvCopyGb2312(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aSrcAdvance, uint8_t* aDest,
                          int32_t aDestRemain)
{
    uint32_t sWc = 0;
    int32_t sRet = decGb2312(aSrc, aSrcRemain, aSrcAdvance, &sWc);
    if (sRet < 0) {
        return sRet;
    }
    if (*aSrcAdvance == 1) {
        return putByte(aSrc[0], aDest, aDestRemain);
    }
    return putTableCode((static_cast<uint32_t>(aSrc[0]) << 8) | aSrc[1], aDest, aDestRemain);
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

// What the entry point does with a cell, one byte per cell derived from the matrix: how
// it converts (none on the diagonal, the engine of decoders and encoders, or the cell's
// copy converter) and how ASCII bytes go (unchanged, widened to UTF-16, or through the
// converters because Shift_JIS or UTF-16 is involved).
enum : uint8_t {
    CELL_INVALID = 0,
    CELL_ENGINE = 1,
    CELL_COPY = 2,
    CELL_HOW = 3,
    CELL_ASCII_SAME = 4,
    CELL_ASCII_WIDEN = 8
};

constexpr bool asciiBytes(int aSet)
{
    // Shift_JIS reads and writes 0x7E as the overline; UTF-16 is two bytes wide.
    return aSet != VQI_CONV_SJIS && aSet != VQI_CONV_UTF16;
}

constexpr uint8_t cellKind(int aSrc, int aDest)
{
    vqiConvModule sCell = makeCell(aSrc, aDest);
    if (sCell.mSteps < 1 || sCell.mSteps > 2) {
        return CELL_INVALID;
    }
    bool sCopy = sCell.mFirst == vqiConvCopyAscii || sCell.mFirst == vqiConvCopyEuckr ||
                 sCell.mFirst == vqiConvCopyGb2312;
    uint8_t sKind = sCopy ? CELL_COPY : CELL_ENGINE;
    if (asciiBytes(aSrc) && asciiBytes(aDest)) {
        sKind |= CELL_ASCII_SAME;
    } else if (asciiBytes(aSrc) && aDest == VQI_CONV_UTF16) {
        sKind |= CELL_ASCII_WIDEN;
    }
    return sKind;
}

struct CellKinds {
    uint8_t m[VQI_CONV_CHARSET_COUNT][VQI_CONV_CHARSET_COUNT];
};

constexpr CellKinds makeCellKinds()
{
    CellKinds sKinds{};
    for (int s = 0; s < VQI_CONV_CHARSET_COUNT; s++) {
        for (int d = 0; d < VQI_CONV_CHARSET_COUNT; d++) {
            sKinds.m[s][d] = cellKind(s, d);
        }
    }
    return sKinds;
}

constexpr CellKinds kCellKinds = makeCellKinds();

// Writes the replacement for a character that did not convert; -1 when it does not fit.
int32_t writeReplacement(vqiConvCharSetId aDestCharSet, int32_t aRet, uint32_t aWc, uint8_t* aDest,
                         int32_t* aDestRemain, int32_t aRoom)
{
    if (aDestCharSet == VQI_CONV_UTF16) {
        // Only illegal or cut input gets here for a UTF-16 target; U+FFFD keeps the
        // output aligned to whole units.
        if (aRoom < 2) {
            VQI_RAISE(VQI_E_CONV_NO_ROOM);
        }
        aDest[0] = 0xFF;
        aDest[1] = 0xFD;
        *aDestRemain -= 2;
        return 0;
    }
    uint32_t sReplace = '?';
    if (aRet == NO_MAPPING && aDestCharSet == VQI_CONV_ASCII && aWc < VQI_CONV_REPLACE_MAP_SIZE &&
        gNlsReplaceCharMap[aWc] != 0) {
        sReplace = gNlsReplaceCharMap[aWc];
    }
    if (aRoom < 1) {
        VQI_RAISE(VQI_E_CONV_NO_ROOM);
    }
    aDest[0] = static_cast<uint8_t>(sReplace);
    *aDestRemain -= 1;
    return 0;
}

// Everything but a plain success: checks the call, converts again and handles the
// failure (error codes, replacement).  Nothing has been changed before it runs.
// The two set ids travel as one argument (source * 16 + target) so that the shortcuts can
// jump here instead of calling.
__attribute__((noinline)) int32_t convertSlow(uint32_t aCell, const uint8_t* aSrc, int32_t* aSrcRemain,
                                              uint8_t* aDest, int32_t* aDestRemain, int32_t aStrict)
{
    vqiConvCharSetId sSrcCharSet = static_cast<vqiConvCharSetId>(aCell >> 4);
    vqiConvCharSetId sDestCharSet = static_cast<vqiConvCharSetId>(aCell & 15);
    if (static_cast<uint32_t>(sSrcCharSet) >= VQI_CONV_CHARSET_COUNT ||
        static_cast<uint32_t>(sDestCharSet) >= VQI_CONV_CHARSET_COUNT) {
        vqeAssert("sSrcCharSet < VQI_CONV_CHARSET_COUNT && sDestCharSet < VQI_CONV_CHARSET_COUNT", __FILE__, __LINE__);
    }
    const vqiConvModule& sCell = gConvModule[sSrcCharSet][sDestCharSet];
    if (sCell.mSteps < 1 || sCell.mSteps > 2) {
        vqeAssert("sCell->mSteps == 1 || sCell->mSteps == 2", __FILE__, __LINE__);
    }
    int32_t sSrcRemain = *aSrcRemain > 0 ? *aSrcRemain : 0;
    int32_t sRoom = *aDestRemain > 0 ? *aDestRemain : 0;
    int32_t sAdvance = 0;
    int32_t sRet;
    uint32_t sWc = 0;
    if ((kCellKinds.m[sSrcCharSet][sDestCharSet] & CELL_HOW) == CELL_COPY) {
        // Copy cells never target ASCII, so their replacement needs no unit.
        sRet = sCell.mFirst(aSrc, sSrcRemain, &sAdvance, aDest, sRoom);
    } else {
        // The cell's converters meet in UTF-16: decode into a unit, encode the unit.
        sRet = decodeAny(sSrcCharSet, aSrc, sSrcRemain, &sAdvance, &sWc);
        if (sRet == OK) {
            sRet = encodeAny(sDestCharSet, sWc, aDest, sRoom);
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
    return writeReplacement(sDestCharSet, sRet, sWc, aDest, aDestRemain, sRoom);
}

} // namespace

namespace {

// The decoder and encoder of one set, chosen at compile time.
template <int SET>
__attribute__((always_inline)) inline int32_t decodeSet(const uint8_t* aSrc, int32_t aSrcRemain, int32_t* aAdvance,
                                                        uint32_t* aWc)
{
    return decodeAny(SET, aSrc, aSrcRemain, aAdvance, aWc);
}

template <int SET>
__attribute__((always_inline)) inline int32_t encodeSet(uint32_t aWc, uint8_t* aDest, int32_t aDestRemain)
{
    return encodeAny(SET, aWc, aDest, aDestRemain);
}

constexpr uint32_t packCell(int32_t aSrc, int32_t aDest)
{
    return static_cast<uint32_t>(aSrc) * 16 + static_cast<uint32_t>(aDest);
}

// The successful conversion of one character that is not plain ASCII, compiled for one
// cell; everything else goes to convertSlow, which starts over. Out of line, so that the
// ASCII entry below saves no registers for it.
template <int SRC, int DEST>
__attribute__((noinline)) int32_t convertCellChar(const uint8_t* aSrc, int32_t* aSrcRemain, uint8_t* aDest,
                                                  int32_t* aDestRemain, int32_t aStrict)
{
    constexpr uint32_t sKind = kCellKinds.m[SRC][DEST];
    if constexpr ((sKind & CELL_HOW) != CELL_INVALID) {
        int32_t sSrcRemain = *aSrcRemain;
        int32_t sRoom = *aDestRemain;
        int32_t sAdvance = 0;
        int32_t sWritten;
        if constexpr ((sKind & CELL_HOW) == CELL_COPY) {
            sWritten = gConvModule[SRC][DEST].mFirst(aSrc, sSrcRemain, &sAdvance, aDest, sRoom);
        } else {
            uint32_t sWc = 0;
            sWritten = decodeSet<SRC>(aSrc, sSrcRemain, &sAdvance, &sWc);
            if (VQI_CONV_LIKELY(sWritten == OK)) {
                sWritten = encodeSet<DEST>(sWc, aDest, sRoom);
            }
        }
        if (VQI_CONV_LIKELY(sWritten >= 0)) {
            *aSrcRemain = sSrcRemain - sAdvance;
            *aDestRemain = sRoom - sWritten;
            return 0;
        }
    }
    return convertSlow(packCell(SRC, DEST), aSrc, aSrcRemain, aDest, aDestRemain, aStrict);
}

// One cell's entry: ASCII text, the common case, in a few instructions; the rest above.
template <int SRC, int DEST>
int32_t convertCell(const uint8_t* aSrc, int32_t* aSrcRemain, uint8_t* aDest, int32_t* aDestRemain, int32_t aStrict)
{
    constexpr uint32_t sKind = kCellKinds.m[SRC][DEST];
    if constexpr (SRC == VQI_CONV_UTF8 && DEST == VQI_CONV_UTF16) {
        // ASCII, two- and three-byte characters, all the text a caller feeds one
        // character a call, without a call; anything else (a cut or broken sequence, an
        // overlong form, too little room) goes the general way below. The lead byte is
        // read once: a store through aDest could otherwise make it read again.
        int32_t sSrcRemain = *aSrcRemain;
        int32_t sRoom = *aDestRemain;
        if (VQI_CONV_LIKELY(sSrcRemain > 0 && sRoom >= 2)) {
            uint32_t sLead = aSrc[0];
            if (VQI_CONV_LIKELY(sLead < 0x80)) {
                aDest[0] = 0;
                aDest[1] = static_cast<uint8_t>(sLead);
                *aSrcRemain = sSrcRemain - 1;
                *aDestRemain = sRoom - 2;
                return 0;
            }
            if (sSrcRemain >= 2) {
                uint32_t s1 = aSrc[1] ^ 0x80u;
                if (sLead - 0xC2u <= 0xDFu - 0xC2u && s1 < 0x40) {
                    uint32_t sWc = ((sLead & 0x1F) << 6) | s1;
                    aDest[0] = static_cast<uint8_t>(sWc >> 8);
                    aDest[1] = static_cast<uint8_t>(sWc);
                    *aSrcRemain = sSrcRemain - 2;
                    *aDestRemain = sRoom - 2;
                    return 0;
                }
                if (sLead - 0xE0u <= 0xEFu - 0xE0u && sSrcRemain >= 3) {
                    uint32_t s2 = aSrc[2] ^ 0x80u;
                    uint32_t sWc = ((sLead & 0x0F) << 12) | (s1 << 6) | s2;
                    if ((s1 | s2) < 0x40 && sWc >= 0x800) {
                        aDest[0] = static_cast<uint8_t>(sWc >> 8);
                        aDest[1] = static_cast<uint8_t>(sWc);
                        *aSrcRemain = sSrcRemain - 3;
                        *aDestRemain = sRoom - 2;
                        return 0;
                    }
                }
            }
        }
    } else if constexpr ((sKind & (CELL_ASCII_SAME | CELL_ASCII_WIDEN)) != 0) {
        int32_t sSrcRemain = *aSrcRemain;
        int32_t sRoom = *aDestRemain;
        constexpr int32_t sWidth = (sKind & CELL_ASCII_SAME) != 0 ? 1 : 2;
        if (VQI_CONV_LIKELY(sSrcRemain > 0 && aSrc[0] < 0x80 && sRoom >= sWidth)) {
            uint8_t sByte = aSrc[0];
            if constexpr (sWidth == 1) {
                aDest[0] = sByte;
            } else {
                aDest[0] = 0;
                aDest[1] = sByte;
            }
            *aSrcRemain = sSrcRemain - 1;
            *aDestRemain = sRoom - sWidth;
            return 0;
        }
    }
    return convertCellChar<SRC, DEST>(aSrc, aSrcRemain, aDest, aDestRemain, aStrict);
}

// A whole run of one cell: the loop a caller would write around vqiConvConvertCharSet2,
// with the counters kept in registers.  Any character the shortcuts do not take goes
// through convertSlow exactly as a single call would.
template <int SRC, int DEST>
int32_t convertRun(const uint8_t* aSrc, int32_t* aSrcRemain, uint8_t* aDest, int32_t* aDestRemain, int32_t aStrict)
{
    constexpr uint32_t sKind = kCellKinds.m[SRC][DEST];
    if constexpr ((sKind & CELL_HOW) == CELL_INVALID) {
        return convertSlow(packCell(SRC, DEST), aSrc, aSrcRemain, aDest, aDestRemain, aStrict);
    } else {
        int32_t sSrcRemain = *aSrcRemain;
        int32_t sRoom = *aDestRemain;
        const uint8_t* sSrc = aSrc;
        uint8_t* sDest = aDest;
        int32_t sRet = 0;
        while (sSrcRemain > 0) {
            if constexpr ((sKind & (CELL_ASCII_SAME | CELL_ASCII_WIDEN)) != 0) {
                constexpr int32_t sWidth = (sKind & CELL_ASCII_SAME) != 0 ? 1 : 2;
                if (sSrc[0] < 0x80 && sRoom >= sWidth) {
                    if constexpr (sWidth == 1) {
                        sDest[0] = sSrc[0];
                    } else {
                        sDest[0] = 0;
                        sDest[1] = sSrc[0];
                    }
                    sSrc += 1;
                    sSrcRemain -= 1;
                    sDest += sWidth;
                    sRoom -= sWidth;
                    continue;
                }
            }
            if constexpr ((sKind & CELL_HOW) == CELL_ENGINE) {
                int32_t sAdvance = 0;
                uint32_t sWc = 0;
                if (VQI_CONV_LIKELY(decodeSet<SRC>(sSrc, sSrcRemain, &sAdvance, &sWc) == OK)) {
                    int32_t sWritten = encodeSet<DEST>(sWc, sDest, sRoom);
                    if (VQI_CONV_LIKELY(sWritten >= 0)) {
                        sSrc += sAdvance;
                        sSrcRemain -= sAdvance;
                        sDest += sWritten;
                        sRoom -= sWritten;
                        continue;
                    }
                }
            }
            int32_t sSrcBefore = sSrcRemain;
            int32_t sRoomBefore = sRoom;
            sRet = convertSlow(packCell(SRC, DEST), sSrc, &sSrcRemain, sDest, &sRoom, aStrict);
            sSrc += sSrcBefore - sSrcRemain;
            sDest += sRoomBefore - sRoom;
            if (sRet != 0) {
                break;
            }
        }
        *aSrcRemain = sSrcRemain;
        *aDestRemain = sRoom;
        return sRet;
    }
}

typedef int32_t (*CellFunc)(const uint8_t*, int32_t*, uint8_t*, int32_t*, int32_t);

#define VQI_CONV_CELL_ROW(S)                                                                                        \
    {                                                                                                               \
        convertCell<S, 0>, convertCell<S, 1>, convertCell<S, 2>, convertCell<S, 3>, convertCell<S, 4>,            \
            convertCell<S, 5>, convertCell<S, 6>, convertCell<S, 7>, convertCell<S, 8>, convertCell<S, 9>,         \
            convertCell<S, 10>                                                                                      \
    }

const CellFunc kCellFuncs[VQI_CONV_CHARSET_COUNT][VQI_CONV_CHARSET_COUNT] = {
    VQI_CONV_CELL_ROW(0), VQI_CONV_CELL_ROW(1), VQI_CONV_CELL_ROW(2), VQI_CONV_CELL_ROW(3),
    VQI_CONV_CELL_ROW(4), VQI_CONV_CELL_ROW(5), VQI_CONV_CELL_ROW(6), VQI_CONV_CELL_ROW(7),
    VQI_CONV_CELL_ROW(8), VQI_CONV_CELL_ROW(9), VQI_CONV_CELL_ROW(10),
};

#define VQI_CONV_RUN_ROW(S)                                                                                         \
    {                                                                                                               \
        convertRun<S, 0>, convertRun<S, 1>, convertRun<S, 2>, convertRun<S, 3>, convertRun<S, 4>, convertRun<S, 5>, \
            convertRun<S, 6>, convertRun<S, 7>, convertRun<S, 8>, convertRun<S, 9>, convertRun<S, 10>               \
    }

const CellFunc kRunFuncs[VQI_CONV_CHARSET_COUNT][VQI_CONV_CHARSET_COUNT] = {
    VQI_CONV_RUN_ROW(0), VQI_CONV_RUN_ROW(1), VQI_CONV_RUN_ROW(2), VQI_CONV_RUN_ROW(3),
    VQI_CONV_RUN_ROW(4), VQI_CONV_RUN_ROW(5), VQI_CONV_RUN_ROW(6), VQI_CONV_RUN_ROW(7),
    VQI_CONV_RUN_ROW(8), VQI_CONV_RUN_ROW(9), VQI_CONV_RUN_ROW(10),
};

// Ids out of range keep their values for convertSlow, which stops on them.
uint32_t packCheckedCell(vqiConvCharSetId aSrcCharSet, vqiConvCharSetId aDestCharSet)
{
    return static_cast<uint32_t>(aSrcCharSet) >= 16 || static_cast<uint32_t>(aDestCharSet) >= 16
               ? packCell(15, 15)
               : packCell(aSrcCharSet, aDestCharSet);
}

} // namespace

int32_t vqiConvConvertBuffer(vqiConvCharSetId aSrcCharSet, vqiConvCharSetId aDestCharSet, const void* aSrc,
                             int32_t* aSrcRemain, void* aDest, int32_t* aDestRemain, int32_t aStrict)
{
    const uint8_t* sSrc = static_cast<const uint8_t*>(aSrc);
    uint8_t* sDest = static_cast<uint8_t*>(aDest);
    if (VQI_CONV_LIKELY(static_cast<uint32_t>(aSrcCharSet) < VQI_CONV_CHARSET_COUNT &&
                        static_cast<uint32_t>(aDestCharSet) < VQI_CONV_CHARSET_COUNT)) {
        return kRunFuncs[aSrcCharSet][aDestCharSet](sSrc, aSrcRemain, sDest, aDestRemain, aStrict);
    }
    return convertSlow(packCheckedCell(aSrcCharSet, aDestCharSet), sSrc, aSrcRemain, sDest, aDestRemain, aStrict);
}

int32_t vqiConvConvertCharSet2(vqiConvCharSetId aSrcCharSet, vqiConvCharSetId aDestCharSet, const void* aSrc,
                               int32_t* aSrcRemain, void* aDest, int32_t* aDestRemain, int32_t aStrict)
{
    const uint8_t* sSrc = static_cast<const uint8_t*>(aSrc);
    uint8_t* sDest = static_cast<uint8_t*>(aDest);
    // UTF-8 text into wide characters, the pair a caller feeds one character a call the
    // most, is converted here without the table's jump.
    if (aSrcCharSet == VQI_CONV_UTF8 && aDestCharSet == VQI_CONV_UTF16) {
        return convertCell<VQI_CONV_UTF8, VQI_CONV_UTF16>(sSrc, aSrcRemain, sDest, aDestRemain, aStrict);
    }
    if (VQI_CONV_LIKELY(static_cast<uint32_t>(aSrcCharSet) < VQI_CONV_CHARSET_COUNT &&
                        static_cast<uint32_t>(aDestCharSet) < VQI_CONV_CHARSET_COUNT)) {
        return kCellFuncs[aSrcCharSet][aDestCharSet](sSrc, aSrcRemain, sDest, aDestRemain, aStrict);
    }
    return convertSlow(packCheckedCell(aSrcCharSet, aDestCharSet), sSrc, aSrcRemain, sDest, aDestRemain, aStrict);
}
