// Feeds arbitrary packets, as a peer would send them, to the field-by-field read path:
// cmiReadProtocol, or cmiReadProtocolAndCallback with a callback for every db form.
// Every operation read is used whole (each member's bytes are copied out), so that a
// reference outside the received blocks shows up under the address sanitizer; every
// block must be back with the link at the end, else the target aborts.
//
// Input: byte 0 picks the reader (bit 7: the callback reader); then packets, each a
// big-endian 16-bit length and that many bytes, header included, as they arrive.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "cm/cmi/cmi_legacy_records.h"
#include "cm/cmi/cmi_memory_link.h"

namespace {

void check(bool aCondition)
{
    if (!aCondition) {
        abort();
    }
}

uint64_t gSink = 0;

// Copies every member of the record out.
void consume(cmpModule *aModule, cmiProtocol *aProtocol)
{
    const cmpForm *sForm = nullptr;
    if (aModule->mModuleID == CMP_MODULE_DB) {
        check(aProtocol->mOpID < CMP_OP_DB_FORM_MAX);
        sForm = gCmpFormDBClient[aProtocol->mOpID];
    } else if (aModule->mModuleID == CMP_MODULE_RP) {
        check(aProtocol->mOpID < CMP_OP_RP_FORM_MAX);
        sForm = gCmpFormRPClient[aProtocol->mOpID];
    }
    for (const std::vector<uint8_t> &sValue : zeph::test::recordSnapshot(aProtocol, sForm)) {
        for (uint8_t sByte : sValue) {
            gSink += sByte;
        }
    }
}

int consumeCallback(cmiProtocolContext *aContext, cmiProtocol *aProtocol, void *, void *)
{
    consume(aContext->mModule, aProtocol);
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *aData, size_t aSize)
{
    static bool sStarted = false;
    if (!sStarted) {
        check(cmiInitialize(-1) == 0);
        for (uint8_t i = 0; i < CMP_OP_DB_FORM_MAX; i++) {
            check(cmiSetCallback(CMP_MODULE_DB, i, consumeCallback) == 0);
        }
        sStarted = true;
    }
    if (aSize == 0) {
        return 0;
    }
    bool sWithCallbacks = (aData[0] & 0x80) != 0;

    zeph::test::MemoryLink sLink;
    zeph::test::memoryLinkOpen(&sLink);
    sLink.mKeepSent = false;  // answers to base operations must not come back as input
    for (size_t sPos = 1; sPos + 2 <= aSize && sLink.mPackets.size() < 4096;) {
        size_t sLength = ((size_t)aData[sPos] << 8) | aData[sPos + 1];
        sPos += 2;
        if (sLength > aSize - sPos) {
            sLength = aSize - sPos;
        }
        sLink.mPackets.emplace_back(aData + sPos, aData + sPos + sLength);
        sPos += sLength;
    }

    cmiProtocolContext sContext;
    zeph::test::memoryContextOpen(&sContext, &sLink, CMP_MODULE_DB);
    for (int sRound = 0; sRound < 100000; sRound++) {
        size_t sLeft = sLink.mPackets.size();
        int    sRc   = 0;
        if (sWithCallbacks) {
            sRc = cmiReadProtocolAndCallback(&sContext, nullptr, 0);
        } else {
            cmiProtocol sProtocol;
            vqp_bool_t  sIsEnd = VQP_FALSE;
            sRc                = cmiReadProtocol(&sContext, &sProtocol, 0, &sIsEnd);
            if (sRc == 0) {
                check(sContext.mModule->mModuleID != CMP_MODULE_BASE);
                consume(sContext.mModule, &sProtocol);
                check(cmiFinalizeProtocol(&sProtocol) == 0);
            }
        }
        check(sContext.mReadBlock == nullptr || sContext.mReadBlock->mCursor <= sContext.mReadBlock->mDataSize);
        if (sRc != 0 && vqiGetErrorCode() == (uint32_t)CME_ERR_CONNECTION_CLOSED && sLeft == 0) {
            break;  // the input is used up
        }
    }
    check(cmiFreeCmBlock(&sContext) == 0);
    check(sLink.mOutstanding == 0);
    return 0;
}
