// Shared by the communication layer's tests: the layer's messages and piece pool set up
// once per program, blocks over heap buffers of exactly their data size (so that a read
// past the data is caught by the address sanitizer), and error checks.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cm/cmb/cmb.h"
#include "cm/cme/cme.h"
#include "cm/cmt/cmt.h"
#include "core/vqi/vqi.h"

namespace zeph::test {

class CmEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_EQ(cmeRegistErrorMessages(), 0);
        ASSERT_EQ(cmtVariableInitializeStatic(), 0);
        // The socket links take their blocks from the shared LOCAL pool, which the
        // layer's start makes in a program.
        cmbPool *sPool = nullptr;
        if (gCmbPoolSharedPoolClient[CMB_POOL_IMPL_LOCAL] == nullptr) {
            ASSERT_EQ(cmbPoolAlloc(&sPool, CMB_POOL_IMPL_LOCAL, CMB_BLOCK_DEFAULT_SIZE), 0);
            ASSERT_EQ(cmbPoolSetSharedPool(sPool, CMB_POOL_IMPL_LOCAL), 0);
            mLocalPool = sPool;
        }
    }
    void TearDown() override
    {
        if (mLocalPool != nullptr) {
            if (gCmbPoolSharedPoolClient[CMB_POOL_IMPL_LOCAL] == mLocalPool) {
                gCmbPoolSharedPoolClient[CMB_POOL_IMPL_LOCAL] = nullptr;
            }
            cmbPoolFree(mLocalPool);
            mLocalPool = nullptr;
        }
        cmtVariableFinalizeStatic();
    }

private:
    cmbPool *mLocalPool = nullptr;
};

// Registers the environment once per test program.
inline ::testing::Environment *const gCmEnvironment = ::testing::AddGlobalTestEnvironment(new CmEnvironment);

// A block whose data area is a heap buffer of exactly mData.size() bytes.
struct TestBlock {
    std::unique_ptr<uint8_t[]> mBuffer;
    cmbBlock mBlock{};

    // A block for writing: capacity aBlockSize, cursor and data size at aCursor.
    static std::unique_ptr<TestBlock> forWrite(uint16_t aBlockSize, uint16_t aCursor)
    {
        auto sBlock = std::make_unique<TestBlock>();
        sBlock->mBuffer.reset(new uint8_t[aBlockSize]());
        sBlock->mBlock.mBlockSize = aBlockSize;
        sBlock->mBlock.mDataSize = aCursor;
        sBlock->mBlock.mCursor = aCursor;
        sBlock->mBlock.mData = sBlock->mBuffer.get();
        cmtListInitNode(&sBlock->mBlock.mListNode, &sBlock->mBlock);
        return sBlock;
    }

    // A received block holding exactly aBytes; the capacity is the default block size.
    static std::unique_ptr<TestBlock> forRead(const std::vector<uint8_t> &aBytes, uint16_t aCursor)
    {
        auto sBlock = std::make_unique<TestBlock>();
        sBlock->mBuffer.reset(new uint8_t[aBytes.empty() ? 1 : aBytes.size()]);
        std::copy(aBytes.begin(), aBytes.end(), sBlock->mBuffer.get());
        sBlock->mBlock.mBlockSize = CMB_BLOCK_DEFAULT_SIZE;
        sBlock->mBlock.mDataSize = (uint16_t)aBytes.size();
        sBlock->mBlock.mCursor = aCursor;
        sBlock->mBlock.mData = sBlock->mBuffer.get();
        cmtListInitNode(&sBlock->mBlock.mListNode, &sBlock->mBlock);
        return sBlock;
    }

    std::vector<uint8_t> bytes() const { return {mBlock.mData, mBlock.mData + mBlock.mDataSize}; }
};

// The thread's current error as "ERR-xxxxx message", for readable failures.
inline std::string currentError()
{
    char sNumber[16];
    snprintf(sNumber, sizeof(sNumber), "ERR-%05X", vqiGetErrorCode() >> 12);
    return std::string(sNumber) + " " + vqiGetErrorMgr()->mErrorMessage;
}

inline std::vector<uint8_t> hexBytes(const std::string &aHex)
{
    std::vector<uint8_t> sBytes;
    std::string sDigits;
    for (char c : aHex) {
        if (isxdigit((unsigned char)c)) {
            sDigits += c;
        }
    }
    for (size_t i = 0; i + 1 < sDigits.size(); i += 2) {
        sBytes.push_back((uint8_t)std::stoul(sDigits.substr(i, 2), nullptr, 16));
    }
    return sBytes;
}

} // namespace zeph::test
