// The few driver requests the shared-memory server answers on an IPCDA channel, decoded
// from their byte layouts (never with the driver's writers): a transaction end, a
// session property, the two XA requests (answered XA_OK) and a shard prepare (answered
// read-only). See zephsrv_ipc.h.
#include "support/zephsrv/zephsrv_ipc.h"

#include <cstring>

namespace zeph::test {

namespace {

constexpr uint8_t kOpErrorResult       = 1;
constexpr uint8_t kOpPropertySetResult = 11;
constexpr uint8_t kOpTransaction       = 45;
constexpr uint8_t kOpTransactionResult = 46;
constexpr uint8_t kOpPropertySetV2     = 81;
constexpr uint8_t kOpXaOperation       = 60;
constexpr uint8_t kOpXaResult          = 62;
constexpr uint8_t kOpXaTransaction     = 63;
constexpr uint32_t kXaOperationSize    = 22;   // code, XA operation, RMID, flags, count
constexpr uint32_t kXaTransactionSize  = 174;  // the same and the XID (three lengths, 128 bytes)
constexpr uint8_t kOpShardPrepare       = 97;
constexpr uint8_t kOpShardPrepareResult = 98;

uint64_t readBE(const uint8_t *aBytes, int aWidth)
{
    uint64_t sValue = 0;
    for (int i = 0; i < aWidth; i++) {
        sValue = (sValue << 8) | aBytes[i];
    }
    return sValue;
}

void putBE(std::vector<uint8_t> *aOut, uint64_t aValue, int aWidth)
{
    for (int i = aWidth - 1; i >= 0; i--) {
        aOut->push_back((uint8_t)(aValue >> (8 * i)));
    }
}

} // namespace

int32_t answerIPCDADbRequest(const uint8_t *aData, uint32_t aSize, std::vector<uint8_t> *aReply)
{
    if (aSize == 0) {
        return 0;
    }
    switch (aData[0]) {
    case kOpTransaction:
        if (aSize < 2) {
            return 0;
        }
        if (aData[1] == 1) {
            *aReply = {kOpTransactionResult};
        } else {
            const char *sText = kSrvRollbackRefusal;
            *aReply = {kOpErrorResult, kOpTransaction};
            putBE(aReply, 0, 4);
            putBE(aReply, kSrvRollbackRefusalCode, 4);
            putBE(aReply, strlen(sText), 2);
            aReply->insert(aReply->end(), sText, sText + strlen(sText));
        }
        return 2;
    case kOpPropertySetV2: {
        if (aSize < 7 || readBE(aData + 3, 4) > aSize - 7) {
            return 0;
        }
        *aReply = {kOpPropertySetResult};
        return 7 + (int32_t)readBE(aData + 3, 4);
    }
    case kOpXaOperation:
    case kOpXaTransaction: {
        uint32_t sSize = aData[0] == kOpXaOperation ? kXaOperationSize : kXaTransactionSize;
        if (aSize < sSize) {
            return 0;
        }
        *aReply = {kOpXaResult, aData[1]};
        putBE(aReply, 0, 4);
        return (int32_t)sSize;
    }
    case kOpShardPrepare: {
        // The XID's length and bytes; the node's part only read (flag 1).
        if (aSize < 5 || readBE(aData + 1, 4) > aSize - 5) {
            return 0;
        }
        *aReply = {kOpShardPrepareResult, 1};
        return 5 + (int32_t)readBE(aData + 1, 4);
    }
    default:
        return 0;
    }
}

} // namespace zeph::test
