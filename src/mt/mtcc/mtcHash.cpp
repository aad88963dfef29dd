// Value hashing: four Pearson lanes stepped together, one table read per lane.

#include "mt/mtcc/mtc.h"

#include "core/vql/vql.h"

const uint8_t *const mtcHashPermut = gVqlHashBinaryPermut;

namespace {

// Each lane starts from one byte of the start value and all four take the same input bytes.
// value() packs them in the order the constructor unpacks them, so a result can be passed on as
// the next start value.
struct Lanes {
    uint8_t m3, m2, m1, m0;

    explicit Lanes(uint32_t aStart)
        : m3(static_cast<uint8_t>(aStart >> 24)), m2(static_cast<uint8_t>(aStart >> 16)),
          m1(static_cast<uint8_t>(aStart >> 8)), m0(static_cast<uint8_t>(aStart))
    {
    }

    void step(uint8_t aByte)
    {
        m3 = mtcHashPermut[m3 ^ aByte];
        m2 = mtcHashPermut[m2 ^ aByte];
        m1 = mtcHashPermut[m1 ^ aByte];
        m0 = mtcHashPermut[m0 ^ aByte];
    }

    uint32_t value() const
    {
        return (static_cast<uint32_t>(m3) << 24) | (static_cast<uint32_t>(m2) << 16) |
               (static_cast<uint32_t>(m1) << 8) | m0;
    }
};

}  // namespace

uint32_t mtcHash(uint32_t aStart, const uint8_t *aValue, uint32_t aLength)
{
    Lanes sLanes(aStart);
    // Runs from the last byte to the first, so the result generally differs from
    // mtcHashWithExponent on the same bytes. Counting down to 1 and reading i - 1 keeps the
    // unsigned index from wrapping.
    for (uint32_t i = aLength; i > 0; i--) {
        sLanes.step(aValue[i - 1]);
    }
    return sLanes.value();
}

uint32_t mtcHashWithExponent(uint32_t aStart, const uint8_t *aValue, uint32_t aLength)
{
    Lanes sLanes(aStart);
    for (uint32_t i = 0; i < aLength; i++) {
        sLanes.step(aValue[i]);
    }
    return sLanes.value();
}

uint32_t mtcHashSkip(uint32_t aStart, const uint8_t *aValue, uint32_t aLength)
{
    // Runs of two bytes with gaps that start at 2 and double after every run, so
    // a large value costs O(log n) bytes.
    Lanes sLanes(aStart);
    uint64_t sOffset = 0;
    uint64_t sGap = 2;
    // The runs start at offsets 0, 4, 10, 20, 38 and so on. The 64-bit offset cannot wrap when
    // aLength is near the 32-bit limit.
    while (sOffset < aLength) {
        for (uint64_t i = sOffset; i < sOffset + 2 && i < aLength; i++) {
            sLanes.step(aValue[i]);
        }
        sOffset += 2 + sGap;
        sGap *= 2;
    }
    return sLanes.value();
}

uint32_t mtcHashWithoutSpace(uint32_t aStart, const uint8_t *aValue, uint32_t aLength)
{
    Lanes sLanes(aStart);
    for (uint32_t i = 0; i < aLength; i++) {
        // Zero bytes and spaces are skipped wherever they stand, so "a b" and "ab" hash alike.
        if (aValue[i] != 0x00 && aValue[i] != 0x20) {
            sLanes.step(aValue[i]);
        }
    }
    return sLanes.value();
}
