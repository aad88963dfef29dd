/*
 * Drives ulnBindCheckColArgs, ulnBindCheckParamArgs and ulnBindResolveParamTypes directly, without
 * binding anything, and compares the return code and first diagnostic record of each call. Table
 * rows go through runCheck, which makes fresh handles, sets the link kind, runs the check as a
 * callback and copies the diagnostic out. New handles per call mean that a record posted by one
 * row cannot show up in the next. An empty SQLSTATE in a table stands for a call that must
 * succeed.
 */
#include "ul/uln/ulnBind.h"

#include "cm/cmn/cmn.h"
#include "uln_test_handles.h"

#include <gtest/gtest.h>

#include <string>

using zeph::test::DriverHandles;

namespace {

// Holds the state and text as its own strings, because the diagnostic record hangs off a statement
// that belongs to a local of runCheck.
struct CheckResult {
    int32_t     mReturn;
    std::string mState;    // "" when nothing was posted
    std::string mMessage;
};

template <typename Check>
CheckResult runCheck(bool aIpcda, Check aCheck)
{
    DriverHandles sHandles;
    // Must be set before the check runs: type 40 on column 1 gives HYC00 on an IPCDA link but
    // HY003 otherwise.
    sHandles.mDbc->mCmiLinkImpl = aIpcda ? CMN_LINK_IMPL_IPCDA : CMI_LINK_IMPL_INVALID;
    ulnFnContext sContext;
    ulnInitFnContext(&sContext, ULN_FID_NONE, &sHandles.mStmt->mObj, ULN_OBJ_TYPE_STMT);
    CheckResult sResult{};
    sResult.mReturn = aCheck(&sContext, sHandles.mDbc);
    ulnDiagRec *sRecord = nullptr;
    // Asks for record 1, the first one. Any result other than 0 leaves both strings empty, which
    // callers read as "nothing posted".
    if (ulnGetDiagRecFromObject(&sHandles.mStmt->mObj, &sRecord, 1) == 0) {
        sResult.mState = sRecord->mSQLSTATE;
        sResult.mMessage = sRecord->mMessageText;
    }
    return sResult;
}

}  // namespace

TEST(ulnBindCheck, ColumnArguments)
{
    // Type 40 is refused on both links, so the first two rows also show that the IPCDA refusal
    // wins over the general type check. Column 0 refuses -16, which column 1 accepts, and takes
    // -18. Length 0 is an error for type 1 but not for -16 or 41.
    const struct {
        bool        mIpcda;
        uint16_t    mColumn;
        int16_t     mTargetType;
        int32_t     mLength;
        const char *mState;
        const char *mMessage;
    } sCases[] = {
        {true, 1, 40, 8, "HYC00", "Unsupported C data type(40) for IPCDA."},
        {false, 1, 40, 8, "HY003", "Invalid application buffer type : 40."},
        {false, 0, -16, 4, "07006", nullptr},
        {false, 0, -18, 4, "", nullptr},
        {false, 1, 11, 16, "HY003", "Invalid application buffer type : 11."},
        {false, 1, 1, 0, "HY090", "Invalid string or buffer length : 0."},
        {false, 1, -2, -5, "HY090", "Invalid string or buffer length : -5."},
        {false, 1, -16, 0, "", nullptr},
        {false, 1, 41, 0, "", nullptr},
    };
    for (const auto &sCase : sCases) {
        SCOPED_TRACE(testing::Message() << sCase.mColumn << " type " << sCase.mTargetType);
        CheckResult sResult = runCheck(sCase.mIpcda, [&](ulnFnContext *aContext, ulnDbc *aDbc) {
            return ulnBindCheckColArgs(aContext, aDbc, sCase.mColumn, sCase.mTargetType, sCase.mLength);
        });
        EXPECT_EQ(sResult.mState, sCase.mState);
        // The wanted return code follows from the state actually posted, so this tests that the
        // two agree even when the state itself is not the expected one.
        EXPECT_EQ(sResult.mReturn, sResult.mState.empty() ? 0 : -1);
        if (sCase.mMessage != nullptr) {
            EXPECT_EQ(sResult.mMessage, sCase.mMessage);
        }
    }
}

TEST(ulnBindCheck, ParameterArguments)
{
    // Indicator values on both sides of the data-at-execution limit: a length of 5 is encoded as
    // -100 - 5 = -105, while -99 falls just short of that range and counts as no value.
    int32_t sNull = -1, sAtExec = -2, sLenAtExec = -105, sZero = 0, sAlmost = -99;
    char    sBuffer[8];
    // With a null value pointer the indicator decides for input: null data or data at execution
    // passes, 0 does not. For output (4) the type and length decide: CHAR with length 10 needs a
    // buffer, CHAR with length 0 does not.
    const struct {
        bool           mIpcda;
        uint16_t       mNumber;
        int16_t        mIoType;
        int16_t        mValueType;
        int16_t        mParamType;
        const void    *mValue;
        int32_t        mLength;
        const int32_t *mInd;
        const char    *mState;
    } sCases[] = {
        {true, 1, 1, 1, 40, sBuffer, 8, nullptr, "HYC00"},
        {false, 0, 1, 1, 1, sBuffer, 8, nullptr, "07009"},
        {false, 1, 3, 1, 1, sBuffer, 8, nullptr, "HY105"},
        {false, 1, 1, 1, 1, sBuffer, -1, nullptr, "HY090"},
        {false, 1, 1, 1, 1, nullptr, 8, nullptr, "HY009"},   // neither pointer
        {false, 1, 1, 1, 1, nullptr, 8, &sZero, "HY009"},    // no value, length 0
        {false, 1, 1, 1, 1, nullptr, 8, &sNull, ""},
        {false, 1, 2, 1, 1, nullptr, 8, &sAtExec, ""},
        {false, 1, 1, 1, 1, nullptr, 8, &sLenAtExec, ""},    // data at execution with a length
        {false, 1, 1, 1, 1, nullptr, 8, &sAlmost, "HY009"},
        {false, 1, 4, -16, 4, nullptr, 0, nullptr, ""},      // output SLONG, both null
        {false, 1, 4, 1, 1, nullptr, 10, nullptr, "HY009"},  // output CHAR without a buffer
        {false, 1, 4, 1, 1, nullptr, 0, nullptr, ""},
    };
    for (size_t i = 0; i < sizeof(sCases) / sizeof(sCases[0]); i++) {
        const auto &sCase = sCases[i];
        SCOPED_TRACE(i);
        CheckResult sResult = runCheck(sCase.mIpcda, [&](ulnFnContext *aContext, ulnDbc *aDbc) {
            return ulnBindCheckParamArgs(aContext, aDbc, sCase.mNumber, sCase.mIoType, sCase.mValueType,
                                         sCase.mParamType, sCase.mValue, sCase.mLength, sCase.mInd);
        });
        EXPECT_EQ(sResult.mState, sCase.mState);
        EXPECT_EQ(sResult.mReturn, sResult.mState.empty() ? 0 : -1);
    }
}

TEST(ulnBindCheck, ParameterTypes)
{
    const struct {
        int16_t     mValueType;
        int16_t     mParamType;
        const char *mState;
        ulnMTYPE    mMTYPE;
        ulnCTYPE    mCTYPE;
    } sCases[] = {
        {91, 92, "07006", 0, 0},   {92, 91, "07006", 0, 0},   {-16, -7, "07006", 0, 0},
        {-7, -7, "", ULN_MTYPE_BIT, ULN_CTYPE_BIT},
        {1, 91, "", ULN_MTYPE_DATE, ULN_CTYPE_CHAR},
        {1, -10, "HY004", 0, 0},   {11, 93, "HY003", 0, 0},
        {-16, 30007, "", ULN_MTYPE_INTEGER, ULN_CTYPE_SLONG},  // server-format INTEGER
        {-16, 30028, "HY004", 0, 0},
    };
    for (const auto &sCase : sCases) {
        SCOPED_TRACE(testing::Message() << sCase.mValueType << " to " << sCase.mParamType);
        ulnMTYPE sMTYPE = 0;
        ulnCTYPE sCTYPE = 0;
        CheckResult sResult = runCheck(false, [&](ulnFnContext *aContext, ulnDbc *) {
            return ulnBindResolveParamTypes(aContext, sCase.mValueType, sCase.mParamType, &sMTYPE, &sCTYPE);
        });
        EXPECT_EQ(sResult.mState, sCase.mState);
        // The resolved types mean something only after success; the zeros in refused rows are
        // placeholders and are not compared.
        if (sResult.mState.empty()) {
            EXPECT_EQ(sMTYPE, sCase.mMTYPE);
            EXPECT_EQ(sCTYPE, sCase.mCTYPE);
        }
    }
    // The text must quote both type numbers as the caller passed them, 91 and 92.
    CheckResult sResult = runCheck(false, [&](ulnFnContext *aContext, ulnDbc *) {
        ulnMTYPE sMTYPE;
        ulnCTYPE sCTYPE;
        return ulnBindResolveParamTypes(aContext, 91, 92, &sMTYPE, &sCTYPE);
    });
    EXPECT_EQ(sResult.mMessage,
              "Restricted data type attribute violation. SQL_C_TYPE 91 and SQL_TYPE 92 cannot be interconverted.");
}
