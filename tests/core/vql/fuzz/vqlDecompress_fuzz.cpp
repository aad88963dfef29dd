// Fuzz target of the block decompressor. Any input is a candidate stream: it must be
// decoded or refused with EINVAL without touching memory outside the buffers, into a
// block-sized buffer and into one that is too small. Whatever decodes, and the input
// itself, must also survive a compression round trip byte for byte.

#include "core/vql/vql.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kBlock = 32768;
constexpr uint32_t kRoom = 34261 + 2048;

void roundTrip(const uint8_t *aData, uint32_t aSize)
{
    std::vector<void *> sWork(VQL_COMPRESS_WORK_SIZE / sizeof(void *), nullptr);
    std::vector<uint8_t> sStream(kRoom);
    uint32_t sStreamLength = 0;
    if (vqlCompress(aData, aSize, sStream.data(), kRoom, &sStreamLength, sWork.data()) != 0) {
        std::abort();  // the room is enough for any block
    }
    std::vector<uint8_t> sBack(aSize == 0 ? 1 : aSize);
    uint32_t sBackLength = 0;
    if (vqlDecompress(sStream.data(), sStreamLength, sBack.data(), aSize, &sBackLength) != 0 ||
        sBackLength != aSize || (aSize > 0 && std::memcmp(sBack.data(), aData, aSize) != 0)) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *aData, size_t aSize)
{
    if (aSize > kBlock) {
        return 0;
    }
    uint32_t sSize = (uint32_t)aSize;
    std::vector<uint8_t> sOut(kBlock);
    uint32_t sLength = 0;
    vqp_rc_t sRc = vqlDecompress(aData, sSize, sOut.data(), kBlock, &sLength);
    if (sRc != 0 && sRc != EINVAL) {
        std::abort();
    }
    if (sRc == 0) {
        if (sLength > kBlock) {
            std::abort();
        }
        // The same stream into exactly its room decodes the same; one byte less fails.
        std::vector<uint8_t> sTight(sLength);
        uint32_t sTightLength = 0;
        if (vqlDecompress(aData, sSize, sTight.data(), sLength, &sTightLength) != 0 ||
            sTightLength != sLength ||
            (sLength > 0 && std::memcmp(sTight.data(), sOut.data(), sLength) != 0)) {
            std::abort();
        }
        if (sLength > 0 &&
            vqlDecompress(aData, sSize, sTight.data(), sLength - 1, &sTightLength) != EINVAL) {
            std::abort();
        }
        roundTrip(sOut.data(), sLength);
    } else {
        // Into a small buffer too: the checks against the capacity must hold there.
        std::vector<uint8_t> sSmall(17);
        (void)vqlDecompress(aData, sSize, sSmall.data(), (uint32_t)sSmall.size(), &sLength);
    }
    roundTrip(aData, sSize);
    return 0;
}
