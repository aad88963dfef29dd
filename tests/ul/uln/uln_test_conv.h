// Columns and conversions for the value and conversion tests: a statement whose
// connection has real language modules, columns built from host values, one call of
// ulnConvert with its outputs, and the diagnostics the call left.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mt/mtcd/mtd.h"
#include "support/zeph_test_support.h"
#include "ul/uln/ulnConv.h"
#include "ul/uln/ulnLob.h"
#include "uln_test_handles.h"

namespace zeph::test {

struct ConvDiag {
    std::string mState;
    int32_t     mRow;
    int32_t     mColumn;
    std::string mMessage;
};

// What one conversion left: the buffer, the length and indicator, the column status.
struct ConvOutcome {
    std::vector<uint8_t>  mBytes;
    int32_t               mLength = 12345;
    int32_t               mIndicator = 12345;
    int32_t               mStatus = 0;
    std::vector<ConvDiag> mDiags;

    std::string text() const { return std::string(reinterpret_cast<const char *>(mBytes.data())); }
    std::string state() const { return mDiags.empty() ? "" : mDiags.back().mState; }
    template <typename T> T as() const
    {
        T sValue;
        memcpy(&sValue, mBytes.data(), sizeof(T));
        return sValue;
    }
};

class ConvFixture {
public:
    DriverHandles mHandles;
    ulnFnContext  mFnContext;
    alignas(8) uint8_t mData[64];
    ulnColumn     mColumn{};
    std::vector<uint8_t> mSource;  // the bytes a text or binary column points at

    ConvFixture()
    {
        ulnDbc *sDbc = mHandles.mDbc;
        sDbc->mDatabaseLangModule = &mtclUTF8;
        sDbc->mNationalLangModule = &mtclUTF16;
        sDbc->mClientLangModule = &mtclUTF8;
        sDbc->mWcharLangModule = &mtclUTF16;
        ulnInitFnContext(&mFnContext, ULN_FID_GETDATA, mHandles.mStmt, ULN_OBJ_TYPE_STMT);
    }

    void clearDiags() { ulnDiagRecRemoveAll(&mHandles.mStmt->mObj); }

    std::vector<ConvDiag> diags()
    {
        std::vector<ConvDiag> sDiags;
        for (int32_t i = 1;; i++) {
            ulnDiagRec *sRecord = nullptr;
            if (ulnGetDiagRecFromObject(&mHandles.mStmt->mObj, &sRecord, i) != 0 || sRecord == nullptr) {
                break;
            }
            sDiags.push_back({sRecord->mSQLSTATE, sRecord->mRowNumber, sRecord->mColumnNumber,
                              sRecord->mMessageText != nullptr ? sRecord->mMessageText : ""});
        }
        return sDiags;
    }

    // A fresh column of aMTYPE holding aBytes: text and binary point at a copy, fixed
    // values sit in the data area; aLength -1 makes it NULL.
    ulnColumn &column(uint32_t aMTYPE, const void *aBytes, int32_t aLength, uint32_t aPrecision = 0)
    {
        mColumn = ulnColumn{};
        mColumn.mColumnNumber = 3;
        mColumn.mMTYPE = (uint16_t)aMTYPE;
        mColumn.mDataLength = aLength;
        mColumn.mPrecision = aPrecision;
        mColumn.mGDState = 1;
        size_t sSize = aLength > 0 ? (size_t)aLength : 0;
        mSource.assign(static_cast<const uint8_t *>(aBytes), static_cast<const uint8_t *>(aBytes) + sSize);
        bool sInPlace = sSize <= sizeof(mData) && aMTYPE != ULN_MTYPE_CHAR && aMTYPE != ULN_MTYPE_VARCHAR &&
                        aMTYPE != ULN_MTYPE_NCHAR && aMTYPE != ULN_MTYPE_NVARCHAR && aMTYPE != ULN_MTYPE_BINARY &&
                        aMTYPE != ULN_MTYPE_BYTE && aMTYPE != ULN_MTYPE_VARBYTE && aMTYPE != ULN_MTYPE_BIT &&
                        aMTYPE != ULN_MTYPE_VARBIT && aMTYPE != ULN_MTYPE_NIBBLE;
        if (sInPlace) {
            memcpy(mData, aBytes, sSize);
            mColumn.mBuffer = mData;
        } else {
            mColumn.mBuffer = mSource.data();
        }
        return mColumn;
    }
    // A NUMERIC column decoded from the server's numeric of aText, as the test server
    // writes it (link the test with zephsrv and include its codec header first).
    template <typename Encoder> ulnColumn &numeric(const std::string &aText, Encoder aEncode)
    {
        std::string sWire;
        EXPECT_TRUE(aEncode(aText, &sWire)) << aText;
        mSource.assign(sWire.begin(), sWire.end());
        mColumn = ulnColumn{};
        mColumn.mColumnNumber = 3;
        mColumn.mMTYPE = ULN_MTYPE_NUMERIC;
        mColumn.mGDState = 1;
        mColumn.mBuffer = mData;
        EXPECT_EQ(ulnDataBuildColumnFromMT(&mFnContext, mSource.data(), (uint32_t)mSource.size(), &mColumn), 0)
            << aText;
        return mColumn;
    }
    // A LOB record whose data came inline with the row, as the row decoder leaves it:
    // initialised for its type with locator 5.
    static ulnLob inlineLob(uint32_t aType, uint8_t *aData, uint32_t aSize)
    {
        ulnLob sLob;
        (void)ulnLobInitialize(&sLob, aType == 1 ? ULN_MTYPE_BLOB : ULN_MTYPE_CLOB);
        sLob.mState = ULN_LOB_STATE_LOCATOR_SET;
        sLob.mLocatorID = 5;
        sLob.mSize = aSize;
        sLob.mData = aData;
        return sLob;
    }
    // A LOB column over the caller's LOB record.
    ulnColumn &lob(uint32_t aMTYPE, ulnLob *aLob)
    {
        mColumn = ulnColumn{};
        mColumn.mColumnNumber = 3;
        mColumn.mMTYPE = (uint16_t)aMTYPE;
        mColumn.mDataLength = 80;
        mColumn.mGDState = 1;
        mColumn.mBuffer = reinterpret_cast<uint8_t *>(aLob);
        return mColumn;
    }
    ulnColumn &text(uint32_t aMTYPE, const std::string &aText)
    {
        return column(aMTYPE, aText.data(), aText.empty() ? -1 : (int32_t)aText.size());
    }
    template <typename T> ulnColumn &value(uint32_t aMTYPE, T aValue)
    {
        return column(aMTYPE, &aValue, (int32_t)sizeof(T));
    }

    // One ulnConvert of the current column into a buffer of aSize bytes (null when
    // aNullBuffer), with separate length and indicator unless told otherwise.
    ConvOutcome convert(uint32_t aCTYPE, uint32_t aSize, bool aNullBuffer = false, bool aWithIndicator = true,
                        bool aSharedIndicator = false, uint32_t *aFileOption = nullptr)
    {
        clearDiags();
        ConvOutcome sOut;
        sOut.mBytes.assign(aSize + 8, 0xEE);
        ulnAppBuffer sBuffer = {aCTYPE, aNullBuffer ? nullptr : sOut.mBytes.data(), aSize, aFileOption, 0};
        ulnIndLenPtrPair sPair = {aWithIndicator ? &sOut.mIndicator : nullptr, &sOut.mLength};
        if (aSharedIndicator) {
            sPair.mIndicatorPtr = &sOut.mLength;
        }
        EXPECT_EQ(ulnConvert(&mFnContext, &sBuffer, &mColumn, 1, &sPair), 0);
        sOut.mStatus = sBuffer.mColumnStatus;
        sOut.mDiags = diags();
        return sOut;
    }
    ConvOutcome convertFile(uint32_t aCTYPE, const std::string &aName, uint32_t aOption)
    {
        clearDiags();
        ConvOutcome sOut;
        sOut.mBytes.assign(aName.begin(), aName.end());
        sOut.mBytes.push_back(0);
        ulnAppBuffer     sBuffer = {aCTYPE, sOut.mBytes.data(), (uint32_t)sOut.mBytes.size(), &aOption, 0};
        ulnIndLenPtrPair sPair = {&sOut.mIndicator, &sOut.mLength};
        EXPECT_EQ(ulnConvert(&mFnContext, &sBuffer, &mColumn, 1, &sPair), 0);
        sOut.mStatus = sBuffer.mColumnStatus;
        sOut.mDiags = diags();
        return sOut;
    }
};

// UTF-16 little-endian units of ASCII text, as the application reads wide text.
inline std::string wideOf(const std::string &aAscii)
{
    std::string sWide;
    for (char c : aAscii) {
        sWide += c;
        sWide += '\0';
    }
    return sWide;
}

inline std::string bytesOf(const ConvOutcome &aOut, size_t aCount)
{
    return std::string(reinterpret_cast<const char *>(aOut.mBytes.data()), aCount);
}

// Raw row values as the server sends them: big-endian integers, VARCHAR with its 2-byte
// length.
inline std::string be(uint64_t aValue, int aWidth)
{
    std::string sOut;
    for (int i = aWidth - 1; i >= 0; i--) {
        sOut += (char)(uint8_t)(aValue >> (8 * i));
    }
    return sOut;
}
inline std::string rawInt(int32_t aValue) { return be((uint32_t)aValue, 4); }
inline std::string rawVarchar(const std::string &aText) { return be(aText.size(), 2) + aText; }

// iconvWhole (zeph_test_support.h) as a value, a conversion iconv refuses failing the test.
inline std::string iconvWhole(const std::string &aText, const char *aFrom, const char *aTo)
{
    std::string sOut;
    EXPECT_TRUE(iconvWhole(aText, aFrom, aTo, &sOut)) << aFrom << " -> " << aTo;
    return sOut;
}

}  // namespace zeph::test
