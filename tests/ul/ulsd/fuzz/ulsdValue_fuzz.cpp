// Feeds arbitrary wire values, as a node would send them in a row or an output parameter,
// to the shard value copy into a row buffer. Whatever arrives, the copy reads nothing
// behind the value's bytes, writes nothing outside its column's slot (a slot larger than
// the room left is the room's), and when it succeeds says it consumed no more than it
// was given.
//
// Input: byte 0 picks the server type (modulo the type count), byte 1 is the slot size,
// byte 2 the room left in the row; the rest is the wire value.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ul/uln/ulnColumn.h"
#include "ul/ulsd/ulsd.h"

namespace {

void check(bool aCondition)
{
    if (!aCondition) {
        abort();
    }
}

constexpr uint8_t kGuard = 0xA5;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *aData, size_t aSize)
{
    if (aSize < 3) {
        return 0;
    }
    const uint32_t sSlot = aData[1];
    const uint32_t sRoom = aData[2];
    // The value on the heap at its exact size, so that a sanitizer sees any read past it.
    std::vector<uint8_t> sWire(aData + 3, aData + aSize);
    // The room is followed by guard bytes: the next column of the row.
    std::vector<uint8_t> sRow(sRoom + 64, kGuard);
    ulnColumn sColumn = {};
    sColumn.mMTYPE = (uint16_t)(aData[0] % ULN_MTYPE_MAX);
    const int32_t sRc = ulsdDataCopyFromMT(nullptr, sWire.empty() ? nullptr : sWire.data(), (uint32_t)sWire.size(),
                                           sRow.data(), sRoom, &sColumn, sSlot);
    check(sRc == 0 || sRc == -1);
    const uint32_t sWritable = sRc == 0 ? (sSlot < sRoom ? sSlot : sRoom) : 0;
    for (size_t i = sWritable; i < sRow.size(); i++) {
        check(sRow[i] == kGuard);
    }
    if (sRc == 0) {
        check(sColumn.mMtLength <= sWire.size());
        check(sColumn.mMtLength > 0);
    }
    return 0;
}
