// Feeds arbitrary reply messages, as a server would send them, to an XA exchange: the
// XaResult and XaXid callbacks (and any other reply the message holds) read them through
// the driver's reply path. Whatever arrives, the exchange ends with 0 or -1, a recover hands
// out only XIDs whose lengths add up to at most 128 and all the XIDs it announced, and
// nothing is read outside the block.
//
// Input: byte 0 picks the exchange (bit 0: recover, else start); the rest is the payload of
// one reply block.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cm/cmi/cmi_fake_link.h"
#include "ul/uln/uln.h"
#include "ul/ulx/ulx.h"

namespace {

void check(bool aCondition)
{
    if (!aCondition) {
        abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *aData, size_t aSize)
{
    static void *sEnv = nullptr;
    static ulnDbc *sDbc = nullptr;
    static ulxXaConnection *sXa = nullptr;
    if (sEnv == nullptr) {
        // A request written to a socket the test closed must fail, not end the program.
        signal(SIGPIPE, SIG_IGN);
        check(ulnAllocHandle(SQL_HANDLE_ENV, nullptr, &sEnv) == SQL_SUCCESS);
        void *sHandle = nullptr;
        check(ulnAllocHandle(SQL_HANDLE_DBC, sEnv, &sHandle) == SQL_SUCCESS);
        sDbc = static_cast<ulnDbc *>(sHandle);
        check(ulxAddConnection(1, &sXa, 0) == 0);
        ulxConnSetHandles(sXa, nullptr, sDbc);
    }
    if (aSize == 0) {
        return 0;
    }
    cmbPool *sPool = nullptr;
    check(cmbPoolGetSharedPool(&sPool, CMB_POOL_IMPL_LOCAL) == 0);
    zeph::test::FakeLink sLink;
    zeph::test::fakeLinkOpen(&sLink, sPool);
    ulnPtContext *sPt = &sDbc->mPtContext;
    cmiMakeCmBlockNull(&sPt->mCmiPtContext);
    check(cmiAllocCmBlock(&sPt->mCmiPtContext, CMP_MODULE_DB, &sLink, sDbc) == 0);
    sDbc->mIsConnected = 1;
    sDbc->mConnType = 1;
    sDbc->mCmiLinkImpl = CMN_LINK_IMPL_TCP;
    sDbc->mSessionFailover = 0;

    size_t sLength = aSize - 1 < CMB_BLOCK_DEFAULT_SIZE - CMP_HEADER_SIZE ? aSize - 1
                                                                         : CMB_BLOCK_DEFAULT_SIZE - CMP_HEADER_SIZE;
    // One last block of the current layout around the payload.
    std::vector<uint8_t> sPacket(CMP_HEADER_SIZE + sLength, 0);
    sPacket[0] = CMP_HEADER_SIGN_CURRENT;
    cmtPutBE16(&sPacket[2], (uint16_t)sLength);
    cmtPutBE32(&sPacket[4], CMP_HEADER_SERIAL_LAST);
    if (sLength > 0) {
        std::memcpy(sPacket.data() + CMP_HEADER_SIZE, aData + 1, sLength);
    }
    zeph::test::serverSend(&sLink, sPacket);
    if ((aData[0] & 1) != 0) {
        XID    *sBuffer = nullptr;
        int32_t sCount = 0;
        if (ulxRecoverProtocol(sXa, ULX_XA_RECOVER, 1, TMSTARTRSCAN, &sBuffer, 8, &sCount) == 0) {
            // A reply that opens with the recover's result: a scan that succeeds handed
            // out every XID that result announced, never fewer.
            if (sLength >= 6 && aData[1] == CMP_OP_DB_XaResult && aData[2] == ULX_XA_RECOVER) {
                const int32_t sAnnounced = (int32_t)cmtGetBE32(aData + 3);
                check(sAnnounced <= 0 || sCount == sAnnounced);
            }
            // Each length is bounded on its own before they are added, so lengths whose sum
            // wraps cannot pass this check as they might pass a careless one under test.
            for (int32_t i = 0; i < sCount; i++) {
                const long sGtrid = sBuffer[i].gtrid_length;
                const long sBqual = sBuffer[i].bqual_length;
                check(sGtrid >= 0 && sGtrid <= XIDDATASIZE && sBqual >= 0 && sBqual <= XIDDATASIZE - sGtrid);
            }
        }
        delete[] sBuffer;
    } else {
        XID sXid = {};
        int32_t sResult = 0;
        int32_t sRc = ulxTransactionProtocol(sXa, ULX_XA_START, 1, 0, &sXid, &sResult);
        check(sRc == 0 || sRc == -1);
    }
    (void)ulnClearDiagnosticInfoFromObject(&sDbc->mObj);
    check(cmiFreeCmBlock(&sPt->mCmiPtContext) == 0);
    zeph::test::fakeLinkClose(&sLink);
    sDbc->mIsConnected = 0;
    return 0;
}
