// A connection of the driver's test handles whose protocol context runs over the
// in-memory fake link: the test plays the server on the socket pair's other end, reads
// the packets the driver sends and writes reply packets. The handle is marked connected
// the way the logical connect would leave it, on a TCP link.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "cm/cmi/cmi_fake_link.h"
#include "ul/uln/uln.h"
#include "ul/uln/uln_test_handles.h"

namespace zeph::test {

// Big-endian byte builder for expected requests and scripted replies.
struct Bytes {
    std::vector<uint8_t> mBytes;
    Bytes &u8(uint64_t aValue) { return put(aValue, 1); }
    Bytes &u16(uint64_t aValue) { return put(aValue, 2); }
    Bytes &u32(uint64_t aValue) { return put(aValue, 4); }
    Bytes &u64(uint64_t aValue) { return put(aValue, 8); }
    Bytes &text(const std::string &aText)
    {
        mBytes.insert(mBytes.end(), aText.begin(), aText.end());
        return *this;
    }
    Bytes &put(uint64_t aValue, int aWidth)
    {
        for (int i = aWidth - 1; i >= 0; i--) {
            mBytes.push_back((uint8_t)(aValue >> (8 * i)));
        }
        return *this;
    }
};

class LinkedDbcTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(cmiInitialize(-1), 0);
        ASSERT_EQ(cmpModuleInitializeStatic(), 0);
        cmbPool *sPool = nullptr;
        ASSERT_EQ(cmbPoolGetSharedPool(&sPool, CMB_POOL_IMPL_LOCAL), 0);
        fakeLinkOpen(&mLink, sPool);
        mPt = &mHandles.mDbc->mPtContext;
        cmiMakeCmBlockNull(&mPt->mCmiPtContext);
        ASSERT_EQ(cmiAllocCmBlock(&mPt->mCmiPtContext, CMP_MODULE_DB, &mLink, mHandles.mDbc), 0);
        mHandles.mDbc->mIsConnected = 1;
        mHandles.mDbc->mConnType = 1;
        mHandles.mDbc->mCmiLinkImpl = CMN_LINK_IMPL_TCP;
        mHandles.mDbc->mLoginTimeout = 60;
        ulnInitFnContext(&mFn, ULN_FID_SETCONNECTATTR, mHandles.mDbc, ULN_OBJ_TYPE_DBC);
        ulnInitializeProtocolContext(&mFn, mPt);
    }
    void TearDown() override
    {
        // The texts and the switched-off set a test left in the connection.
        ulnDbc *sDbc = mHandles.mDbc;
        for (char **sText : {&sDbc->mNlsUse, &sDbc->mAppInfo, &sDbc->mDsn, &sDbc->mUserName, &sDbc->mPassword,
                             &sDbc->mDateFormat, &sDbc->mServerVersion, &sDbc->mServerName, &sDbc->mCurrentCatalog,
                             &sDbc->mNlsCharacterSet, &sDbc->mNlsNcharCharacterSet, &sDbc->mTraceFile,
                             &sDbc->mTranslateLib, &sDbc->mAlternateServers, &sDbc->mTimeZone, &sDbc->mSslCa,
                             &sDbc->mSslCaPath, &sDbc->mSslCert, &sDbc->mSslKey, &sDbc->mSslCipher, &sDbc->mXaName,
                             &sDbc->mSockBindAddr}) {
            ulnDbcSetStringAttr(sText, nullptr, 0);
        }
        ulnConnAttrArrFinal(&sDbc->mConnAttrOff);
        for (uint8_t sOp : mCallbackOps) {
            cmiSetCallback(CMP_MODULE_DB, sOp, nullptr);
        }
        EXPECT_EQ(cmiFreeCmBlock(&mPt->mCmiPtContext), 0);
        fakeLinkClose(&mLink);
        EXPECT_EQ(cmiFinalize(), 0);
    }

    // Reply callbacks for this test; taken away again at its end.
    void useCallbacks(std::initializer_list<std::pair<uint8_t, cmpCallbackFunction>> aCallbacks)
    {
        for (const auto &[sOp, sCallback] : aCallbacks) {
            ASSERT_EQ(cmiSetCallback(CMP_MODULE_DB, sOp, sCallback), 0);
            mCallbackOps.push_back(sOp);
        }
    }

    // The payloads of the packets of one request message, joined; empty when none came.
    std::vector<uint8_t> readRequest(uint32_t *aPackets = nullptr)
    {
        std::vector<uint8_t> sAll;
        Packet sPacket;
        uint32_t sCount = 0;
        while (serverRecv(&mLink, &sPacket, 200)) {
            sCount++;
            sAll.insert(sAll.end(), sPacket.mPayload.begin(), sPacket.mPayload.end());
            if ((sPacket.mHeader.mSerialNo & CMP_HEADER_SERIAL_LAST) != 0) {
                break;
            }
        }
        if (aPackets != nullptr) {
            *aPackets = sCount;
        }
        return sAll;
    }

    // Forgets what was written and not sent.
    void dropWritten()
    {
        mPt->mCmiPtContext.mWriteBlock->mCursor = CMI_BLOCK_HEADER_SIZE;
        mPt->mCmiPtContext.mWriteBlock->mDataSize = CMI_BLOCK_HEADER_SIZE;
    }

    // Sends a one-block reply message.
    void reply(const Bytes &aOps)
    {
        serverSend(&mLink, makePacket(mReplySerial++ | CMP_HEADER_SERIAL_LAST, aOps.mBytes));
    }

    static Bytes errorResult(uint8_t aFailedOp, uint32_t aIndex, uint32_t aCode, const std::string &aMessage)
    {
        Bytes sOp;
        sOp.u8(CMP_OP_DB_ErrorResult).u8(aFailedOp).u32(aIndex).u32(aCode).u16(aMessage.size()).text(aMessage);
        return sOp;
    }

    // The SQLSTATE and message of record aNumber of a handle, "" when there is none.
    static std::string diag(ulnObject *aObject, int32_t aNumber = 1, std::string *aMessage = nullptr)
    {
        ulnDiagRec *sRecord = nullptr;
        if (ulnGetDiagRecFromObject(aObject, &sRecord, aNumber) != 0 || sRecord == nullptr) {
            return "";
        }
        if (aMessage != nullptr) {
            *aMessage = sRecord->mMessageText != nullptr ? sRecord->mMessageText : "";
        }
        return sRecord->mSQLSTATE;
    }

    DriverHandles mHandles;
    FakeLink mLink;
    ulnPtContext *mPt = nullptr;
    ulnFnContext mFn{};
    uint32_t mReplySerial = 0;
    std::vector<uint8_t> mCallbackOps;
};

}  // namespace zeph::test
