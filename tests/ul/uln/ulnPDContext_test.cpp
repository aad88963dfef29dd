// The piece-wise data context: its two buffer kinds, the 32 KB bound of gathered pieces,
// the copy a USER context keeps, and the descriptor's list with SQLCancel's clean-up.
#include "ul/uln/ulnPDContext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ul/uln/ulnCancel.h"
#include "ul/uln/ulnDesc.h"
#include "ul/uln/ulnStmt.h"
#include "ul/uln/uln_test_handles.h"

namespace {

// A context is usable only after ulnPDContextCreate. A null mOp marks it as having no kind yet, so
// a call through mOp is possible just between a successful ulnPDContextInitialize and the
// finalizing call that clears it again.
TEST(ulnPDContext, AFreshContextIsIdleAndLinkedToItself)
{
    ulnPDContext sContext;
    // The 0xA5 fill makes a field that ulnPDContextCreate does not set show up below; with stack
    // memory that happened to be zero, the null and zero checks would pass by luck.
    std::memset(&sContext, 0xA5, sizeof(sContext));
    ulnPDContextCreate(&sContext);
    EXPECT_EQ(sContext.mList.mNext, &sContext.mList);
    EXPECT_EQ(sContext.mList.mPrev, &sContext.mList);
    EXPECT_EQ(sContext.mList.mData, &sContext);
    EXPECT_EQ(sContext.mOp, nullptr);
    EXPECT_EQ(sContext.mBufferType, ULN_PD_BUFFER_TYPE_NONE);
    EXPECT_EQ(ulnPDContextGetBuffer(&sContext), nullptr);
    EXPECT_EQ(ulnPDContextGetBufferSize(&sContext), 0u);
    EXPECT_EQ(ulnPDContextGetDataLength(&sContext), 0u);
    EXPECT_EQ(ulnPDContextGetState(&sContext), ULN_PD_ST_NONE);
    // A refused kind must leave the context as it was, hence the second look at mOp.
    EXPECT_EQ(ulnPDContextInitialize(&sContext, 3), -1) << "no such kind";
    EXPECT_EQ(sContext.mOp, nullptr);
}

TEST(ulnPDContext, AllocGathersUpTo32768BytesAndRefusesMoreWithNothingCopied)
{
    ulnPDContext sContext;
    ulnPDContextCreate(&sContext);
    ASSERT_EQ(ulnPDContextInitialize(&sContext, ULN_PD_BUFFER_TYPE_ALLOC), 0);
    EXPECT_EQ(ulnPDContextGetState(&sContext), ULN_PD_ST_INITIAL);
    // The kind number is the index into gUlnPDContextOpSet, so reordering that table or the kind
    // constants alone would give a context the other kind's functions.
    EXPECT_EQ(sContext.mOp, &gUlnPDContextOpSet[ULN_PD_BUFFER_TYPE_ALLOC]);
    ASSERT_EQ(sContext.mOp->mPrepareBuffer(&sContext, nullptr), 0);
    EXPECT_EQ(ulnPDContextGetBufferSize(&sContext), 32768u);

    // 30000 + 2768 = 32768 fills the buffer to its last byte, so the single byte tried afterwards
    // is the smallest piece that goes over the bound.
    std::string sFirst(30000, 'a'), sSecond(2768, 'b');
    EXPECT_EQ(sContext.mOp->mAccumulateData(&sContext, sFirst.data(), (uint32_t)sFirst.size()), 0);
    EXPECT_EQ(sContext.mOp->mAccumulateData(&sContext, "", 0), 0) << "an empty piece changes nothing";
    EXPECT_EQ(sContext.mOp->mAccumulateData(&sContext, sSecond.data(), (uint32_t)sSecond.size()), 0);
    EXPECT_EQ(ulnPDContextGetDataLength(&sContext), 32768u);
    EXPECT_EQ(sContext.mOp->mAccumulateData(&sContext, "c", 1), -1);
    EXPECT_EQ(ulnPDContextGetDataLength(&sContext), 32768u);
    const char *sBuffer = static_cast<const char *>(ulnPDContextGetBuffer(&sContext));
    EXPECT_EQ(std::string(sBuffer, 32768), sFirst + sSecond);

    // Finalize frees the buffer; a new value starts without one.
    ASSERT_EQ(sContext.mOp->mFinalize(&sContext), 0);
    EXPECT_EQ(ulnPDContextGetState(&sContext), ULN_PD_ST_NONE);
    EXPECT_EQ(ulnPDContextGetBuffer(&sContext), nullptr);
    EXPECT_EQ(sContext.mOp, nullptr);
    // Initialize picks the kind but allocates nothing; mPrepareBuffer does that, which is why a
    // piece given before it is refused.
    ASSERT_EQ(ulnPDContextInitialize(&sContext, ULN_PD_BUFFER_TYPE_ALLOC), 0);
    EXPECT_EQ(ulnPDContextGetBuffer(&sContext), nullptr);
    EXPECT_EQ(ulnPDContextGetBufferSize(&sContext), 0u);
    EXPECT_EQ(ulnPDContextGetDataLength(&sContext), 0u);
    EXPECT_EQ(sContext.mOp->mAccumulateData(&sContext, "c", 1), -1) << "no buffer prepared yet";
    ulnPDContextFinalize(&sContext);
}

TEST(ulnPDContext, UserKeepsACopyOfTheLastPieceOnly)
{
    ulnPDContext sContext;
    ulnPDContextCreate(&sContext);
    ASSERT_EQ(ulnPDContextInitialize(&sContext, ULN_PD_BUFFER_TYPE_USER), 0);
    int32_t sValue = 7;
    ASSERT_EQ(sContext.mOp->mPrepareBuffer(&sContext, &sValue), 0);
    ASSERT_EQ(sContext.mOp->mAccumulateData(&sContext, &sValue, 4), 0);
    // The second piece replaces the first: after 4 and then 8 bytes the length is 8, not 12.
    int64_t sSecond = 0x1122334455667788;
    ASSERT_EQ(sContext.mOp->mAccumulateData(&sContext, &sSecond, 8), 0);
    // The application reuses its variables before the value is sent.
    sValue = -1;
    sSecond = -1;
    EXPECT_EQ(ulnPDContextGetDataLength(&sContext), 8u);
    int64_t sHeld = 0;
    std::memcpy(&sHeld, ulnPDContextGetBuffer(&sContext), 8);
    EXPECT_EQ(sHeld, 0x1122334455667788);
    EXPECT_NE(ulnPDContextGetBuffer(&sContext), static_cast<void *>(&sSecond));

    // One byte more than the context's own room is the shortest piece USER must refuse.
    uint8_t sTooLong[ULN_PD_CONTEXT_USER_SIZE + 1] = {};
    EXPECT_EQ(sContext.mOp->mAccumulateData(&sContext, sTooLong, sizeof(sTooLong)), -1);
    ASSERT_EQ(sContext.mOp->mFinalize(&sContext), 0);
    EXPECT_EQ(ulnPDContextGetState(&sContext), ULN_PD_ST_NONE);
    EXPECT_EQ(ulnPDContextGetBuffer(&sContext), nullptr);
    EXPECT_EQ(ulnPDContextGetDataLength(&sContext), 0u);
    EXPECT_EQ(sContext.mBufferType, ULN_PD_BUFFER_TYPE_NONE);
}

// SQLCancel while ALLOC contexts hold pieces: every buffer is released (ASan sees a leak
// otherwise) and the contexts leave the descriptor's list idle.
TEST(ulnPDContext, CancelWithPendingContextsReleasesTheirBuffers)
{
    zeph::test::DriverHandles sHandles;
    ulnStmt *sStmt = sHandles.mStmt;
    ulnDesc *sApd = ulnStmtGetApd(sStmt);
    for (uint16_t i = 1; i <= 2; i++) {
        ulnDescRec *sRec = nullptr;
        ASSERT_EQ(ulnDescRecCreate(sApd, &sRec), 0);
        ulnDescRecInitialize(sApd, sRec, i);
        ASSERT_EQ(ulnDescAddDescRec(sApd, sRec), 0);
        // The context lives inside its record, so it can still be looked up and checked through
        // ulnDescGetDescRec once it has left the list.
        ulnPDContext *sContext = &sRec->mPDContext;
        ASSERT_EQ(ulnPDContextInitialize(sContext, ULN_PD_BUFFER_TYPE_ALLOC), 0);
        ASSERT_EQ(sContext->mOp->mPrepareBuffer(sContext, nullptr), 0);
        ASSERT_EQ(sContext->mOp->mAccumulateData(sContext, "piece", 5), 0);
        ulnPDContextSetState(sContext, ULN_PD_ST_ACCUMULATING);
        // The list links the contexts through their own mList node, so linking a node a second
        // time would break the ring that the clean-up walks.
        ulnDescAddPDContext(sApd, sContext);
        ulnDescAddPDContext(sApd, sContext);  // twice is once
    }
    // Starting from 2 makes the reset to 1 visible at the end.
    sStmt->mProcessingParamNumber = 2;
    ulnCancelNeedDataParam(sStmt);
    // The list is a ring around the descriptor's head node, which points to itself when nothing is
    // linked.
    EXPECT_TRUE(sApd->mPDContextList.mNext == &sApd->mPDContextList) << "the list is empty";
    for (uint16_t i = 1; i <= 2; i++) {
        ulnPDContext *sContext = &ulnDescGetDescRec(sApd, i)->mPDContext;
        EXPECT_EQ(ulnPDContextGetState(sContext), ULN_PD_ST_NONE);
        EXPECT_EQ(ulnPDContextGetBuffer(sContext), nullptr);
    }
    EXPECT_EQ(sStmt->mProcessingParamNumber, 1);
}

}  // namespace
