// Request writers: every one runs the same procedure (RequestWriter below) and differs
// only in its fields.
#include "ul/uln/ulnRequestWriters.h"
#include "ul/uln/ulnDbcLinkLoss.h"

#include "cm/cmt/cmt.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnDesc.h"
#include "ul/uln/ulnExecute.h"
#include "ul/uln/ulnObject.h"
#include "ul/uln/ulnParamProcess.h"
#include "ul/uln/ulnProperty.h"
#include "ul/uln/ulnStmt.h"

#include <cstring>

namespace {

// Only the text of the size error uses this number. The limit itself is the CMB_BLOCK_IPCDA_SIZE
// test in fitsSharedBlock, so a change here moves no limit.
const int32_t  kIPCDABufferSize = 32768;          // the size the IPCDA message names

// Whether a request of aSize bytes written at aCursor of IPCDA's shared block leaves room
// for the message's closing byte (at the block's start: whether any block holds it).
bool fitsSharedBlock(uint64_t aCursor, uint64_t aSize) { return aCursor + aSize + 1 <= CMB_BLOCK_IPCDA_SIZE; }

// The connection is looked up from the handle's object, so this serves calls on a statement as
// well as on a connection. With no connection found the answer is false and the request takes the
// path of the other links.
bool linkIsIPCDA(ulnFnContext *aFnContext)
{
    ulnDbc *sDbc = ulnDiagFindDbc(aFnContext->mHandle.mObj);
    return sDbc != nullptr && sDbc->mCmiLinkImpl == CMN_LINK_IMPL_IPCDA;
}

// How long a block of a request may wait for the server to take it.
int64_t sendTimeout(ulnFnContext *aFnContext)
{
    ulnDbc *sDbc = ulnDiagFindDbc(aFnContext->mHandle.mObj);
    // Without a connection there is no configured limit to apply, so the wait is unbounded.
    return sDbc != nullptr ? sDbc->mConnectionTimeoutUsec : VQP_TIME_INFINITE;
}

// The common procedure: claim the link for the call, make room, remember where the
// request starts, write the fields, count the replies; on failure put the block back as
// it was, or, when part of this request already left, mark the link broken. On an IPCDA
// link the shared block is taken first and the whole request must fit in it at once,
// with room left for the closing operation of the message.
class RequestWriter {
public:
    // Nothing is claimed or written here; the constructor only settles the kind of link. That lets
    // a caller ask ipcda() and work out its request's size before it calls begin().
    RequestWriter(ulnFnContext *aFnContext, ulnPtContext *aPtContext)
        : mFnContext(aFnContext), mPtContext(aPtContext), mCm(&aPtContext->mCmiPtContext),
          mIPCDA(linkIsIPCDA(aFnContext))
    {
    }

    // aSize: the bytes that must lie in one block (the fixed part, or the whole request
    // when its variable part is copied whole); aWholeSize: the whole request, which an
    // IPCDA block must hold.
    bool begin(uint64_t aSize, uint64_t aWholeSize = 0)
    {
        // What another statement holds while it waits for data is not this request's to
        // follow.
        if (ulnPtContextClaim(mFnContext, mPtContext) != 0) {
            // Nothing has been written yet when the claim fails, so callers just return and must
            // not call fail(), whose mCursor and mSerial would not be set for this request.
            return false;
        }
        if (mIPCDA) {
            // The block has to be taken before the room is tested, because the test reads the
            // cursor of the block this request will be written into.
            if (ulnTakeIPCDABlock(mFnContext, mPtContext) != 0 ||
                !roomInSharedBlock(aWholeSize > aSize ? aWholeSize : aSize)) {
                return false;
            }
            // Read only after roomInSharedBlock, which may have ended the message and taken the
            // block anew; an earlier reading could point into the message already handed over.
            mCursor = mCm->mWriteBlock->mCursor;
            mSerial = mCm->mWriteHeader.mSerialNo;
            return true;
        }
        // Tested before the send below, so a request that no block could hold does not push out
        // the ones already waiting. Only aSize counts here: aWholeSize may be larger, since
        // split() carries the variable part over several blocks.
        if (aSize > ULN_REQ_BLOCK_PAYLOAD) {
            (void)ulnError(mFnContext, ULN_EI_HY090_BUFFER_LENGTH, (int32_t)aSize);
            return false;
        }
        // The requests already gathered go out first when this one's unbroken part would not fit
        // behind them. With the cursor at 100 in a block of 120 bytes, a part of 20 bytes stays in
        // the block, while one of 21 sends the block and starts in the next.
        if ((uint32_t)mCm->mWriteBlock->mCursor + aSize > mCm->mWriteBlock->mBlockSize &&
            cmiSend(mCm, 0, sendTimeout(mFnContext)) != 0) {
            // Only earlier, complete requests were in the block: nothing of this one left.
            (void)ulnErrHandleCmError(mFnContext, nullptr);
            return false;
        }
        // These two mark where the request starts, and fail() depends on them. They are read after
        // the possible send, because a mark taken before it would make fail() believe that part of
        // this request had left.
        mCursor = mCm->mWriteBlock->mCursor;
        mSerial = mCm->mWriteHeader.mSerialNo;
        return true;
    }

    // IPCDA: room in the taken shared block for aSize bytes and the message's closing
    // byte. An execution's parameter rows end the message written so far where its block
    // is full (the server keeps the array and the values it was given between messages,
    // as it does between the stops of an execution over the other links); any other
    // request, and one no block holds, is refused.
    bool roomInSharedBlock(uint64_t aSize)
    {
        // The closing byte is part of the test, so the longest request accepted ends one byte
        // short of the block's end.
        if (fitsSharedBlock(mCm->mWriteBlock->mCursor, aSize)) {
            return true;
        }
        // The second test supposes a block with nothing in it but its header. If even that could
        // not hold the request, ending the message would gain nothing, so the refusal comes before
        // anything is sent.
        if (!mPtContext->mRowsMayEndMessage || !fitsSharedBlock(CMI_BLOCK_HEADER_SIZE, aSize)) {
            (void)ulnError(mFnContext, ULN_EI_HY000_IPCDA_SIZE, kIPCDABufferSize);
            return false;
        }
        // Ending the message gives the block away, so it must be taken again before anything is
        // written. The size is not tested a second time: the check above already covered a cursor
        // at CMI_BLOCK_HEADER_SIZE.
        return ulnExecEndMessageForRows(mFnContext, mPtContext) == 0 &&
               ulnTakeIPCDABlock(mFnContext, mPtContext) == 0;
    }

    // The four field writers keep only the low bytes of their value: u8(0x1FF) writes FF. A caller
    // that must not lose high bits has to check the range itself. None of them tests for room, so
    // the widths a request writes must add up to no more than begin() was told.
    RequestWriter &u8(uint64_t aValue) { return put(aValue, 1); }
    RequestWriter &u16(uint64_t aValue) { return put(aValue, 2); }
    RequestWriter &u32(uint64_t aValue) { return put(aValue, 4); }
    RequestWriter &u64(uint64_t aValue) { return put(aValue, 8); }

    // The layout of some requests depends on this, so the same answer must govern both the size
    // given to begin() and the fields written after it.
    bool ipcda() const { return mIPCDA; }

    // IPCDA: the statement's bound columns (the ARD's record count, then each record's
    // number in list order), in host byte order unlike every other field.
    static uint64_t boundColumnsSize(ulnStmt *aStmt)
    {
        ulnDesc *sArd = ulnStmtGetArd(aStmt);
        // Two bytes for the count and two for each record: three records take 2 + 2 * 3 = 8 bytes.
        // Without an ARD the list is just a count of zero, 2 bytes, which is what boundColumns
        // then writes.
        return 2 + 2 * (uint64_t)(sArd != nullptr ? sArd->mDescRecCount : 0);
    }
    // Has to write no more than boundColumnsSize measured for the same statement, so the ARD must
    // not change between the two calls.
    RequestWriter &boundColumns(ulnStmt *aStmt)
    {
        ulnDesc *sArd = ulnStmtGetArd(aStmt);
        uint16_t sCount = sArd != nullptr ? sArd->mDescRecCount : 0;
        // Copied as it lies in memory, not through u16(), which would put the high byte first.
        bytes(&sCount, 2);
        if (sArd != nullptr) {
            uint16_t sListed = 0;
            // The list is circular and its head carries no record, so the walk ends on coming back
            // to the head. The bound on sListed keeps the writes within the measured size should
            // the list be longer than the count.
            for (vqlListNode *sNode = sArd->mDescRecList.mNext; sNode != &sArd->mDescRecList && sListed < sCount;
                 sNode = sNode->mNext, sListed++) {
                uint16_t sIndex = static_cast<ulnDescRec *>(sNode->mData)->mIndex;
                bytes(&sIndex, 2);
            }
        }
        return *this;
    }

    // For callers that fill values in place or go back to patch a length. They move the cursor
    // themselves and must keep it within the block. Ask for it after begin(), which may have sent
    // the block or taken the shared one.
    cmbBlock *block() { return mCm->mWriteBlock; }

    // Copies bytes that begin() measured.
    RequestWriter &bytes(const void *aSource, uint32_t aLength)
    {
        cmbBlock *sBlock = mCm->mWriteBlock;
        // An empty value may come with a null source, and memcpy must not be given a null pointer
        // even for zero bytes.
        if (aLength > 0) {
            std::memcpy(sBlock->mData + sBlock->mCursor, aSource, aLength);
            sBlock->mCursor = (uint16_t)(sBlock->mCursor + aLength);
        }
        return *this;
    }

    // A long value that may cross blocks.
    bool split(const void *aSource, uint32_t aLength)
    {
        // A failure here undoes nothing, and some blocks may have left already. The caller must
        // answer a false with fail(), which tells the two cases apart by the serial number.
        if (cmiSplitWrite(mCm, aLength, aSource, sendTimeout(mFnContext)) != 0) {
            (void)ulnErrHandleCmError(mFnContext, nullptr);
            return false;
        }
        return true;
    }

    // Call once, after the last field. On failure the block has already been dealt with by fail(),
    // so a caller must not call fail() again.
    int32_t end(uint8_t aOpID)
    {
        // The fields are already in the block, so the packet passed on carries just the operation
        // code.
        cmiProtocol sPacket{};
        sPacket.mOpID = aOpID;
        if (ulnWriteProtocol(mFnContext, mPtContext, &sPacket) != 0) {
            return fail();
        }
        // The start is recorded only for a request that was completed; one that failed has been
        // taken out of the block or has cost the link.
        ulnPtContextRequestStart(mPtContext, mCursor, mSerial);
        return 0;
    }

    // Gives up a request after begin() succeeded. It always returns -1, so that a writer can
    // return its result directly.
    int32_t fail()
    {
        // This must come first: after a move to another server the saved cursor and serial number
        // belong to the old session, and comparing them with the new block would rewind it or mark
        // a good link as lost.
        if (mFnContext->mIsFailoverSuccess == 1) {
            // The session moved to another server meanwhile: the block is the new
            // session's and holds nothing of this request.
            return -1;
        }
        // The serial number has moved on since begin(), so at least one block went out with the
        // start of this request in it. While it is unchanged, the whole of the request still lies
        // in the current block.
        if (mCm->mWriteHeader.mSerialNo != mSerial) {
            // Blocks of this request are on the wire without their end: nothing may follow.
            ulnDbc *sDbc = ulnDiagFindDbc(mFnContext->mHandle.mObj);
            // Marking the connection, and not just this context, makes the loss known beyond the
            // current call.
            if (sDbc != nullptr) {
                ulnDbcMarkLinkLost(sDbc);
            }
            mCm->mIsDisconnect = 1;
            // The block is emptied down to its header and the pending flush is dropped, so that
            // the rest of the broken request is not sent later.
            mCm->mWriteBlock->mCursor = CMI_BLOCK_HEADER_SIZE;
            mCm->mWriteBlock->mDataSize = CMI_BLOCK_HEADER_SIZE;
            mPtContext->mNeedFlush = 0;
            // The call usually has its own error from the step that failed. The link error is
            // added only when nothing has been reported yet, so the more exact diagnostic stays
            // the call's result.
            if (ulnSucceeded(mFnContext->mSqlReturn)) {
                (void)ulnError(mFnContext, ULN_EI_08S01_LINK, "A request was cut off on the link.");
            }
        } else if (mCm->mWriteBlock->mCursor >= mCursor) {
            // Only this request's bytes are dropped; complete requests ahead of it stay to be
            // sent. If they end at 300 and this one has written 40 bytes, the cursor goes back
            // from 340 to 300.
            mCm->mWriteBlock->mCursor = mCursor;
        }
        return -1;
    }

private:
    // Writes the most significant byte first, whatever the host's order. For put(0x0102, 2) the
    // loop runs i = 1, 0, shifting by 8 and then by 0, and so writes 01 and then 02.
    RequestWriter &put(uint64_t aValue, int aWidth)
    {
        cmbBlock *sBlock = mCm->mWriteBlock;
        for (int i = aWidth - 1; i >= 0; i--) {
            sBlock->mData[sBlock->mCursor++] = (uint8_t)(aValue >> (8 * i));
        }
        return *this;
    }

    ulnFnContext       *mFnContext;
    ulnPtContext       *mPtContext;
    cmiProtocolContext *mCm;
    bool                mIPCDA;
    // Where this request starts in its block. Meaningful only once begin() has returned true, as
    // is mSerial.
    uint16_t            mCursor = CMI_BLOCK_HEADER_SIZE;
    // The block's serial number when the request started. A different number in fail() means that
    // bytes of the request have left.
    uint32_t            mSerial = 0;
};

// Takes the handle to be a statement's and checks nothing, so a writer that uses it must not be
// called on a connection handle.
ulnStmt *stmtOf(ulnFnContext *aFnContext)
{
    return aFnContext->mHandle.mStmt;
}

// For requests of a fixed size. aSize counts the operation code too and must cover exactly what
// aFields writes, because the field writers do not test for room. The fields arrive as an array of
// 64-bit values since a lambda passed as a plain function pointer cannot capture anything.
int32_t writeFixed(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint8_t aOpID, uint32_t aSize,
                   void (*aFields)(RequestWriter &, const uint64_t *), const uint64_t *aValues)
{
    RequestWriter sWriter(aFnContext, aPtContext);
    if (!sWriter.begin(aSize)) {
        return -1;
    }
    sWriter.u8(aOpID);
    aFields(sWriter, aValues);
    return sWriter.end(aOpID);
}

// Text (length then bytes) requests: Prepare and PrepareByCID.
int32_t writePrepare(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint8_t aOpID, uint32_t aId,
                     uint8_t aMode, const char *aText, int32_t aLength)
{
    // A negative length has to stop here: cast to 32 bits without sign it would announce a text of
    // billions of bytes. A null text with length 0 is let through and sends an empty text.
    if (aLength < 0 || (aText == nullptr && aLength > 0)) {
        (void)ulnError(aFnContext, ULN_EI_HY090_BUFFER_LENGTH, aLength);
        return -1;
    }
    // Both fields are set before the link is claimed, so they hold the new values even when the
    // request cannot be written.
    stmtOf(aFnContext)->mIsSimpleQuery = 0;
    stmtOf(aFnContext)->mPrepareTextLength = (uint32_t)aLength;
    RequestWriter sWriter(aFnContext, aPtContext);
    // The fixed part is 1 + 4 + 1 + 4 = 10 bytes: operation code, id, mode, length. A text of 1000
    // bytes gives sizes 10 and 1010: an IPCDA block must hold all 1010, while on the other links
    // only the 10 must lie together and split() carries the rest.
    if (!sWriter.begin(10, 10 + (uint64_t)aLength)) {
        return -1;
    }
    sWriter.u8(aOpID).u32(aId).u8(aMode).u32((uint32_t)aLength);
    if (!sWriter.split(aText, (uint32_t)aLength)) {
        // Part of the text may have left in earlier blocks, so a bare -1 would leave the server
        // waiting in the middle of a request.
        return sWriter.fail();
    }
    return sWriter.end(aOpID);
}

int32_t writeNamed(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint8_t aOpID, const char *aName,
                   uint32_t aLength)
{
    if (aName == nullptr && aLength > 0) {
        (void)ulnError(aFnContext, ULN_EI_HY009_NULL_POINTER);
        return -1;
    }
    RequestWriter sWriter(aFnContext, aPtContext);
    // The length is tested first because 5 + aLength is a 32-bit sum: 0xFFFFFFFF would wrap to 4
    // and pass begin(). A name that is too long also never reaches the claim. The name must fit in
    // one block, as bytes() does not cross blocks.
    if (aLength > ULN_REQ_BLOCK_PAYLOAD - 5 || !sWriter.begin(5 + aLength)) {
        // Tested again to tell the two failures apart; one that came from begin() must not get the
        // length error.
        if (aLength > ULN_REQ_BLOCK_PAYLOAD - 5) {
            (void)ulnError(aFnContext, ULN_EI_HY090_BUFFER_LENGTH, (int32_t)aLength);
        }
        return -1;
    }
    sWriter.u8(aOpID).u32(aLength).bytes(aName, aLength);
    return sWriter.end(aOpID);
}

// Asked before a RequestWriter begins, so a refused LOB request neither claims the link nor takes
// the shared block.
bool lobAllowed(ulnFnContext *aFnContext)
{
    if (linkIsIPCDA(aFnContext)) {
        (void)ulnError(aFnContext, ULN_EI_HYC00_IPCDA);
        return false;
    }
    return true;
}

int32_t writeLocatorOp(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint8_t aOpID, uint64_t aLocator)
{
    if (!lobAllowed(aFnContext)) {
        return -1;
    }
    const uint64_t sValues[] = {aLocator};
    // One byte of operation code and eight of locator make 9.
    return writeFixed(aFnContext, aPtContext, aOpID, 9, [](RequestWriter &aW, const uint64_t *aV) { aW.u64(aV[0]); },
                      sValues);
}

int32_t writeLocatorRange(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint8_t aOpID, uint64_t aLocator,
                          uint32_t aOffset, uint32_t aSize)
{
    if (!lobAllowed(aFnContext)) {
        return -1;
    }
    const uint64_t sValues[] = {aLocator, aOffset, aSize};
    // 1 + 8 + 4 + 4 = 17 bytes. Offset and size travel as 32 bits, so a single request cannot name
    // a position beyond 4 GB.
    return writeFixed(aFnContext, aPtContext, aOpID, 17,
                      [](RequestWriter &aW, const uint64_t *aV) { aW.u64(aV[0]).u32(aV[1]).u32(aV[2]); }, sValues);
}

int32_t writeU32Op(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint8_t aOpID, uint32_t aValue)
{
    const uint64_t sValues[] = {aValue};
    return writeFixed(aFnContext, aPtContext, aOpID, 5, [](RequestWriter &aW, const uint64_t *aV) { aW.u32(aV[0]); },
                      sValues);
}

}  // namespace

int32_t ulnWritePrepareREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, const char *aText, int32_t aLength,
                           uint8_t aPrepareMode)
{
    ulnStmt *sStmt = stmtOf(aFnContext);
    // The mode sent is the one ulnStmtGetPrepareMode derives from the statement and the caller's
    // wish, not aPrepareMode as given.
    return writePrepare(aFnContext, aPtContext, CMP_OP_DB_Prepare, sStmt->mStatementID,
                        ulnStmtGetPrepareMode(sStmt, aPrepareMode), aText, aLength);
}

int32_t ulnWritePrepareByCIDREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, const char *aText,
                                int32_t aLength)
{
    ulnStmt *sStmt = stmtOf(aFnContext);
    // Same layout as ulnWritePrepareREQ, but the statement is named by mStmtCID instead of
    // mStatementID, and the wished mode is fixed at 1.
    return writePrepare(aFnContext, aPtContext, CMP_OP_DB_PrepareByCID, sStmt->mStmtCID,
                        ulnStmtGetPrepareMode(sStmt, 1), aText, aLength);
}

int32_t ulnWriteColumnInfoGetREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint16_t aColumnNumber)
{
    ulnStmt *sStmt = stmtOf(aFnContext);
    const uint64_t sValues[] = {sStmt->mStatementID, sStmt->mCurrentResultSetNumber, aColumnNumber};
    // 1 + 4 + 2 + 2 = 9 bytes. The result set number goes along because the column is looked up in
    // the statement's current result set.
    return writeFixed(aFnContext, aPtContext, CMP_OP_DB_ColumnInfoGet, 9,
                      [](RequestWriter &aW, const uint64_t *aV) { aW.u32(aV[0]).u16(aV[1]).u16(aV[2]); }, sValues);
}

int32_t ulnWriteParamInfoGetREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint16_t aParamNumber)
{
    const uint64_t sValues[] = {stmtOf(aFnContext)->mStatementID, aParamNumber};
    return writeFixed(aFnContext, aPtContext, CMP_OP_DB_ParamInfoGet, 7,
                      [](RequestWriter &aW, const uint64_t *aV) { aW.u32(aV[0]).u16(aV[1]); }, sValues);
}

int32_t ulnWriteParamInfoSetListREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint16_t aParamCount)
{
    ulnStmt *sStmt = stmtOf(aFnContext);
    const bool sIPCDA = linkIsIPCDA(aFnContext);
    // On the other links the list must lie whole in one block, hence the cap on the count. On
    // IPCDA the shared block sets the limit, and begin() tests that.
    if (!sIPCDA && aParamCount > ULN_REQ_PARAM_INFO_MAX) {
        (void)ulnError(aFnContext, ULN_EI_HY090_BUFFER_LENGTH, (int32_t)aParamCount);
        return -1;
    }
    // Keeps the loop below inside mParamInfo. A count of 0 passes even without an array and sends
    // an empty list.
    if (aParamCount > sStmt->mParamInfoCount || (aParamCount > 0 && sStmt->mParamInfo == nullptr)) {
        (void)ulnError(aFnContext, ULN_EI_07009_DESC_INDEX, (int32_t)aParamCount);
        return -1;
    }
    RequestWriter sWriter(aFnContext, aPtContext);
    // The loop writes 2 + 4 + 4 + 1 + 4 + 4 + 1 = 20 bytes for an entry, and 2 more on IPCDA for
    // the application type. Three parameters on IPCDA thus take 7 + 3 * 22 = 73 bytes. A field
    // added to the loop must be added to the size too, or the writes run past what begin()
    // measured.
    const uint64_t sEntrySize = ULN_REQ_PARAM_INFO_ENTRY_SIZE + (sIPCDA ? 2u : 0u);
    if (!sWriter.begin(7 + sEntrySize * aParamCount)) {
        return -1;
    }
    sWriter.u8(CMP_OP_DB_ParamInfoSetList).u32(sStmt->mStatementID).u16(aParamCount);
    for (uint16_t i = 0; i < aParamCount; i++) {
        const ulnParamInfoWire &sInfo = sStmt->mParamInfo[i];
        // Parameters are numbered from 1 on the wire, so mParamInfo[0] goes out as parameter 1.
        sWriter.u16(i + 1u)
            .u32(sInfo.mDataType)
            .u32(sInfo.mLanguage)
            .u8(sInfo.mArguments)
            .u32((uint32_t)sInfo.mPrecision)
            .u32((uint32_t)sInfo.mScale)
            .u8(sInfo.mInOutType);
        if (sIPCDA) {
            sWriter.u16((uint16_t)sInfo.mAppType);
        }
    }
    return sWriter.end(CMP_OP_DB_ParamInfoSetList);
}

int32_t ulnWriteParamDataInREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint16_t aParamNumber)
{
    ulnStmt *sStmt = stmtOf(aFnContext);
    RequestWriter sWriter(aFnContext, aPtContext);
    // The fixed part is 1 + 4 + 2 + 4 = 11 bytes. The value is whatever the statement's chunk
    // holds, so the caller must have filled the chunk for this parameter beforehand. The chunk is
    // not emptied here.
    if (!sWriter.begin(11, 11 + (uint64_t)sStmt->mChunk.mUsed)) {
        return -1;
    }
    sWriter.u8(CMP_OP_DB_ParamDataIn).u32(sStmt->mStatementID).u16(aParamNumber).u32(sStmt->mChunk.mUsed);
    if (!sWriter.split(sStmt->mChunk.mData, sStmt->mChunk.mUsed)) {
        return sWriter.fail();
    }
    return sWriter.end(CMP_OP_DB_ParamDataIn);
}

namespace {

// The fixed part of a ParamDataInListV2 request, with IPCDA's bound-column list.
uint64_t paramDataInListHead(bool aIPCDA, ulnStmt *aStmt)
{
    // 1 + 4 + 4 + 4 + 1 + 8 = 22 bytes: operation code, statement, first row, last row, option,
    // data length. The fit test and both list writers take the size from here, so they agree on
    // how much room the values have.
    return 22 + (aIPCDA ? RequestWriter::boundColumnsSize(aStmt) : 0);
}

}  // namespace

bool ulnWriteParamDataInListFits(ulnFnContext *aFnContext, uint64_t aDataLength)
{
    if (!linkIsIPCDA(aFnContext)) {
        return true;  // the other links carry a request over as many blocks as it takes
    }
    // Measured against a block with nothing but its header, not the one being filled. A yes
    // therefore means that the rows fit once the message so far has been ended, the same condition
    // roomInSharedBlock sets before it ends one.
    return fitsSharedBlock(CMI_BLOCK_HEADER_SIZE, paramDataInListHead(true, stmtOf(aFnContext)) + aDataLength);
}

// Sends the rows gathered in the statement's chunk as one request. Rows count from 1 and both ends
// are included, so aFirstRow must be at least 1: the failure path subtracts 1 from it without a
// test.
int32_t ulnWriteParamDataInListREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint32_t aFirstRow,
                                   uint32_t aLastRow, uint8_t aExecuteOption)
{
    ulnStmt *sStmt = stmtOf(aFnContext);
    RequestWriter sWriter(aFnContext, aPtContext);
    // Starts as a failure, so that a refused begin() and a write that broke off both reach the
    // clean-up of the row statuses below.
    int32_t sResult = -1;
    const uint64_t sHead = paramDataInListHead(sWriter.ipcda(), sStmt);
    if (sWriter.begin(sHead, sHead + (uint64_t)sStmt->mChunk.mUsed)) {
        sWriter.u8(CMP_OP_DB_ParamDataInListV2)
            .u32(sStmt->mStatementID)
            .u32(aFirstRow)
            .u32(aLastRow)
            .u8(aExecuteOption)
            .u64(sStmt->mChunk.mUsed);
        if (sWriter.ipcda()) {
            sWriter.boundColumns(sStmt);
        }
        sResult = sWriter.split(sStmt->mChunk.mData, sStmt->mChunk.mUsed) ? sWriter.end(CMP_OP_DB_ParamDataInListV2)
                                                                         : sWriter.fail();
    }
    if (sResult == 0) {
        // The rows are registered only once the request is complete; registered for a failed one,
        // they would wait for answers that cannot come.
        ulnPtContextAwaitParamRows(aPtContext, sStmt, aFirstRow, aLastRow, ulnParamRowOutputs(sStmt));
    } else {
        // None of its rows reached the server, nor will the rows after them; the rows
        // before them went with an earlier request, and its answers tell of them.
        ulnStmtSetParamsProcessedValue(sStmt, aFirstRow - 1);
        // Status entries count from 0, rows from 1. If rows 4 to 6 of a set of 10 fail, the
        // processed count becomes 3 and entries 3 to 9, that is rows 4 to 10, are marked unused.
        for (uint32_t i = aFirstRow - 1; i < ulnStmtGetAttrParamsetSize(sStmt); i++) {
            ulnStmtSetAttrParamStatusValue(sStmt, i, SQL_PARAM_UNUSED);
        }
    }
    return sResult;
}

int32_t ulnWriteParamDataInListREQForSimpleQuery(ulnFnContext *aFnContext, ulnPtContext *aPtContext,
                                                 uint8_t aExecuteOption)
{
    // Only shared-memory links have simple queries.
    if (!linkIsIPCDA(aFnContext)) {
        (void)ulnError(aFnContext, ULN_EI_HYC00_IPCDA);
        return -1;
    }
    ulnStmt *sStmt = stmtOf(aFnContext);
    RequestWriter sWriter(aFnContext, aPtContext);
    // Only the head can be measured now; whether the values fitted is tested after they have been
    // written.
    if (!sWriter.begin(paramDataInListHead(true, sStmt))) {
        return -1;
    }
    sWriter.u8(CMP_OP_DB_ParamDataInListV2).u32(sStmt->mStatementID).u32(1).u32(1).u8(aExecuteOption);
    // Remembers where the 8-byte length stands. A zero holds its place until the values behind it
    // have been written and counted.
    const uint16_t sLengthAt = sWriter.block()->mCursor;
    sWriter.u64(0).boundColumns(sStmt);
    // The row's values go straight into the block; their length is known only then.
    uint64_t sLength = 0;
    // A cursor at the block's very end fails as well, since the message still needs its closing
    // byte there.
    if (ulnParamProcess_IPCDA_DATAs(aFnContext, aPtContext, 0, &sLength) != 0 ||
        sWriter.block()->mCursor >= sWriter.block()->mBlockSize) {
        (void)ulnStmtIncreaseParamsProcessedValue(sStmt);
        // The query has a single row and it was being processed when it failed, so it counts as
        // processed and in error, where ulnWriteParamDataInListREQ marks its unsent rows as
        // unused.
        ulnStmtSetAttrParamStatusValue(sStmt, 0, SQL_PARAM_ERROR);
        return sWriter.fail();
    }
    const uint16_t sEnd = sWriter.block()->mCursor;
    // Goes back to fill in the length and then returns to the end. The cursor must be restored
    // before end(), or the rest of the message would be written over the bound-column list and the
    // values.
    sWriter.block()->mCursor = sLengthAt;
    sWriter.u64(sLength);
    sWriter.block()->mCursor = sEnd;
    if (sWriter.end(CMP_OP_DB_ParamDataInListV2) != 0) {
        return -1;
    }
    ulnPtContextAwaitParamRows(aPtContext, sStmt, 1, 1, ulnParamRowOutputs(sStmt));
    return 0;
}

int32_t ulnWriteExecuteREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint32_t aStatementID,
                           uint32_t aRowIndex, uint8_t aExecuteOption)
{
    RequestWriter sWriter(aFnContext, aPtContext);
    // The statement is needed for the column list only, so on the other links the list takes no
    // room and is not looked up.
    const uint64_t sList = sWriter.ipcda() ? RequestWriter::boundColumnsSize(stmtOf(aFnContext)) : 0;
    // 1 + 4 + 4 + 1 = 10 bytes before the column list.
    if (!sWriter.begin(10 + sList)) {
        return -1;
    }
    // Counted from here: where the rows ended the message to make room, its replies were
    // read.
    const int32_t sBefore = aPtContext->mNeedReadProtocol;
    // aRowIndex counts from 0 and the wire from 1, so index 0 goes out as row 1. The same shift is
    // made below when the row's answer is awaited.
    sWriter.u8(CMP_OP_DB_ExecuteV2).u32(aStatementID).u32((uint64_t)aRowIndex + 1).u8(aExecuteOption);
    if (sWriter.ipcda()) {
        sWriter.boundColumns(stmtOf(aFnContext));
    }
    const int32_t sResult = sWriter.end(CMP_OP_DB_ExecuteV2);
    // A range test: it relies on the numeric order of the ULN_EXEC constants, and a new option
    // placed between these two would count as unanswered too.
    if (aExecuteOption >= ULN_EXEC_ARRAY_BEGIN && aExecuteOption <= ULN_EXEC_ATOMIC_BEGIN) {
        // The server answers these options with nothing.
        aPtContext->mNeedReadProtocol = sBefore;
        if (sResult == 0) {
            ulnPtContextNoReplyOwed(aPtContext, CMP_OP_DB_ExecuteV2);
        }
    }
    // A row executed (not an array's begin or end mark) is answered by its row's result.
    bool sRow = aExecuteOption == ULN_EXEC_SINGLE || aExecuteOption == ULN_EXEC_ARRAY_ROW ||
                aExecuteOption == ULN_EXEC_ATOMIC_ROW;
    // A row whose request failed is not registered, as no result will come for it.
    if (sResult == 0 && sRow) {
        ulnStmt *sStmt = stmtOf(aFnContext);
        ulnPtContextAwaitParamRows(aPtContext, sStmt, aRowIndex + 1, aRowIndex + 1, ulnParamRowOutputs(sStmt));
    }
    return sResult;
}

int32_t ulnWriteFetchMoveREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint8_t aWhence, int64_t aOffset)
{
    ulnStmt *sStmt = stmtOf(aFnContext);
    const uint64_t sValues[] = {sStmt->mStatementID, sStmt->mCurrentResultSetNumber, aWhence, (uint64_t)aOffset};
    // 1 + 4 + 2 + 1 + 8 = 16 bytes. A negative offset travels in two's complement: -1 becomes
    // eight bytes of FF.
    return writeFixed(aFnContext, aPtContext, CMP_OP_DB_FetchMove, 16,
                      [](RequestWriter &aW, const uint64_t *aV) { aW.u32(aV[0]).u16(aV[1]).u8(aV[2]).u64(aV[3]); },
                      sValues);
}

int32_t ulnWriteFetchV2REQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint32_t aRecordCount,
                           uint16_t aFirstColumn, uint16_t aLastColumn)
{
    ulnStmt *sStmt = stmtOf(aFnContext);
    const uint64_t sValues[] = {sStmt->mStatementID, sStmt->mCurrentResultSetNumber, aRecordCount, aFirstColumn,
                                aLastColumn};
    // 1 + 4 + 2 + 4 + 2 + 2 + 8 = 23 bytes; the last eight are always sent as zero.
    if (writeFixed(aFnContext, aPtContext, CMP_OP_DB_FetchV2, 23,
                   [](RequestWriter &aW, const uint64_t *aV) {
                       aW.u32(aV[0]).u16(aV[1]).u32(aV[2]).u16(aV[3]).u16(aV[4]).u64(0);
                   },
                   sValues) != 0) {
        return -1;
    }
    // Announces the rows to the reading side, and only after the request was written, so a failed
    // fetch leaves no rows awaited.
    ulnPtContextAwaitRows(aPtContext, aRecordCount);
    return 0;
}

int32_t ulnWriteFreeREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint8_t aMode)
{
    // The result set field carries ULN_REQ_ALL_RESULT_SETS, so unlike a fetch this does not depend
    // on the statement's current result set number.
    const uint64_t sValues[] = {stmtOf(aFnContext)->mStatementID, ULN_REQ_ALL_RESULT_SETS, aMode};
    return writeFixed(aFnContext, aPtContext, CMP_OP_DB_Free, 8,
                      [](RequestWriter &aW, const uint64_t *aV) { aW.u32(aV[0]).u16(aV[1]).u8(aV[2]); }, sValues);
}

int32_t ulnWritePlanGetREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint32_t aStatementID)
{
    return writeU32Op(aFnContext, aPtContext, CMP_OP_DB_PlanGet, aStatementID);
}

int32_t ulnWriteTransactionREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint8_t aCompletionType)
{
    // Also guards the mapping below, which would send any value other than 0 as 2.
    if (aCompletionType > 1) {
        (void)ulnError(aFnContext, ULN_EI_HY012_TRANSACTION);
        return -1;
    }
    // The wire counts from 1: ODBC's SQL_COMMIT (0) goes as 1 and SQL_ROLLBACK (1) as 2.
    const uint64_t sValues[] = {aCompletionType == 0 ? 1u : 2u};
    return writeFixed(aFnContext, aPtContext, CMP_OP_DB_Transaction, 2,
                      [](RequestWriter &aW, const uint64_t *aV) { aW.u8(aV[0]); }, sValues);
}

int32_t ulnWriteXaOperationREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint8_t aXaOp, int32_t aRmid,
                               int64_t aFlags, int64_t aCount)
{
    const uint64_t sValues[] = {aXaOp, (uint32_t)aRmid, (uint64_t)aFlags, (uint64_t)aCount};
    // The fields take 1 + 1 + 4 + 8 + 8 = 22 bytes, which ULN_REQ_XA_OPERATION_SIZE has to cover.
    // Flags and count are signed and travel as their two's complement bits.
    return writeFixed(aFnContext, aPtContext, CMP_OP_DB_XaOperation, ULN_REQ_XA_OPERATION_SIZE,
                      [](RequestWriter &aW, const uint64_t *aV) { aW.u8(aV[0]).u32(aV[1]).u64(aV[2]).u64(aV[3]); },
                      sValues);
}

int32_t ulnWriteXaTransactionREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint8_t aXaOp, int32_t aRmid,
                                 int64_t aFlags, const int64_t aXidLengths[3], const uint8_t *aXidData)
{
    RequestWriter sWriter(aFnContext, aPtContext);
    if (!sWriter.begin(ULN_REQ_XA_TRANSACTION_SIZE)) {
        return -1;
    }
    // The eight zero bytes at the end stand where ulnWriteXaOperationREQ sends its count, so the
    // two requests share the layout of their first 22 bytes.
    sWriter.u8(CMP_OP_DB_XaTransaction).u8(aXaOp).u32((uint32_t)aRmid).u64((uint64_t)aFlags).u64(0);
    for (int i = 0; i < 3; i++) {
        sWriter.u64((uint64_t)aXidLengths[i]);
    }
    // Copies the full ULN_REQ_XA_DATA_SIZE bytes whatever the three lengths say, so the caller's
    // buffer must be that large even for a short identifier.
    sWriter.bytes(aXidData, ULN_REQ_XA_DATA_SIZE);
    return sWriter.end(CMP_OP_DB_XaTransaction);
}

// The XID's length and bytes after the operation code; aTail more bytes follow.
static int32_t writeShardXid(RequestWriter &aWriter, ulnFnContext *aFnContext, uint8_t aOpID, uint32_t aXidLength,
                      const uint8_t *aXid, uint32_t aTail)
{
    // Runs before begin(), so a refusal claims nothing. An empty identifier may come with a null
    // pointer. The length is cut to INT32_MAX for the message, because a larger one would show as
    // negative.
    if (aXidLength > ULN_REQ_SHARD_XID_MAX || (aXidLength > 0 && aXid == nullptr)) {
        (void)ulnError(aFnContext, ULN_EI_HY090_BUFFER_LENGTH, (int32_t)(aXidLength > INT32_MAX ? INT32_MAX : aXidLength));
        return -1;
    }
    // aTail reserves room for what the caller appends. The caller must write those bytes and call
    // end() itself.
    if (!aWriter.begin(6 + (uint64_t)aXidLength + aTail)) {
        return -1;
    }
    aWriter.u8(aOpID).u32(aXidLength).bytes(aXid, aXidLength);
    return 0;
}

int32_t ulnWriteShardPrepareREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint32_t aXidLength,
                                const uint8_t *aXid)
{
    RequestWriter sWriter(aFnContext, aPtContext);
    if (writeShardXid(sWriter, aFnContext, CMP_OP_DB_ShardPrepare, aXidLength, aXid, 0) != 0) {
        return -1;
    }
    return sWriter.end(CMP_OP_DB_ShardPrepare);
}

int32_t ulnWriteShardEndPendingTxREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint32_t aXidLength,
                                     const uint8_t *aXid, int16_t aCompletionType)
{
    // Refused before the identifier is written, so that no half-built request is left in the
    // block.
    if (aCompletionType != 0 && aCompletionType != 1) {
        (void)ulnError(aFnContext, ULN_EI_HY012_TRANSACTION);
        return -1;
    }
    RequestWriter sWriter(aFnContext, aPtContext);
    // The tail of 1 is the completion byte written below.
    if (writeShardXid(sWriter, aFnContext, CMP_OP_DB_ShardEndPendingTx, aXidLength, aXid, 1) != 0) {
        return -1;
    }
    // The same mapping as in ulnWriteTransactionREQ: 0 goes as 1 and 1 as 2.
    sWriter.u8(aCompletionType == 0 ? 1 : 2);
    return sWriter.end(CMP_OP_DB_ShardEndPendingTx);
}

int32_t ulnWriteShardStmtPartialRollbackREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext)
{
    // The request is its operation code alone, so the size is 1 and the values may be null: the
    // field writer reads none.
    return writeFixed(aFnContext, aPtContext, CMP_OP_DB_ShardStmtPartialRollback, 1,
                      [](RequestWriter &, const uint64_t *) {}, nullptr);
}

int32_t ulnWriteLobGetSizeREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint64_t aLocator)
{
    return writeLocatorOp(aFnContext, aPtContext, CMP_OP_DB_LobGetSize, aLocator);
}

int32_t ulnWriteLobGetREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint64_t aLocator, uint32_t aOffset,
                          uint32_t aSize)
{
    return writeLocatorRange(aFnContext, aPtContext, CMP_OP_DB_LobGet, aLocator, aOffset, aSize);
}

int32_t ulnWriteLobPutBeginREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint64_t aLocator,
                               uint32_t aOffset, uint32_t aSize)
{
    return writeLocatorRange(aFnContext, aPtContext, CMP_OP_DB_LobPutBegin, aLocator, aOffset, aSize);
}

int32_t ulnWriteLobPutEndREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint64_t aLocator)
{
    return writeLocatorOp(aFnContext, aPtContext, CMP_OP_DB_LobPutEnd, aLocator);
}

// Lets aFill write the data straight into the block, which saves a copy. A return of 0 does not
// mean that something was sent: when aFill has no data the result is 0 with *aLength at 0, so
// callers must look at both.
int32_t ulnWriteLobPutREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint64_t aLocator, uint32_t aMaxLength,
                          ulnLobPutFill aFill, void *aFillContext, uint32_t *aLength)
{
    *aLength = 0;
    if (!lobAllowed(aFnContext)) {
        return -1;
    }
    RequestWriter sWriter(aFnContext, aPtContext);
    // 1 + 8 + 4 = 13 bytes of head. Room is made for the largest piece, because aFill writes
    // before its true length is known.
    if (!sWriter.begin(13 + (uint64_t)aMaxLength)) {
        return -1;
    }
    sWriter.u8(CMP_OP_DB_LobPut).u64(aLocator);
    // Fetched after begin(), which may have sent the block and moved the cursor.
    cmbBlock *sBlock = sWriter.block();
    uint16_t  sLengthAt = sBlock->mCursor;
    // The cursor stays at the length field while the data goes in 4 bytes further on, leaving the
    // gap for the length.
    int32_t   sFilled = aFill(aFillContext, sBlock->mData + sLengthAt + 4, aMaxLength);
    // Nothing filled, an error, and a length beyond the room offered all take the request back out
    // of the block. Only the first is a success for the caller.
    if (sFilled <= 0 || (uint32_t)sFilled > aMaxLength) {
        (void)sWriter.fail();
        return sFilled == 0 ? 0 : -1;
    }
    // Fills the gap, which brings the cursor to the data; the next line moves it past the data. If
    // the length stands at 50 and 100 bytes were filled, they lie at 54 to 153 and the cursor ends
    // at 154.
    sWriter.u32((uint32_t)sFilled);
    sBlock->mCursor = (uint16_t)(sBlock->mCursor + (uint32_t)sFilled);
    *aLength = (uint32_t)sFilled;
    return sWriter.end(CMP_OP_DB_LobPut);
}

int32_t ulnWriteLobFreeREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint64_t aLocator)
{
    // Tested here because lobAllowed would let a handle without a connection pass as one on an
    // ordinary link. The result is set directly, with no diagnostic record.
    if (ulnDiagFindDbc(aFnContext->mHandle.mObj) == nullptr) {
        aFnContext->mSqlReturn = SQL_INVALID_HANDLE;
        return -1;
    }
    return writeLocatorOp(aFnContext, aPtContext, CMP_OP_DB_LobFree, aLocator);
}

int32_t ulnWriteLobFreeAllREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint64_t aLocatorCount,
                              const uint64_t *aLocators)
{
    if (ulnDiagFindDbc(aFnContext->mHandle.mObj) == nullptr) {
        aFnContext->mSqlReturn = SQL_INVALID_HANDLE;
        return -1;
    }
    if (!lobAllowed(aFnContext)) {
        return -1;
    }
    // The cap comes before the size is worked out, which is done in 32 bits. A count of 0 may come
    // without an array and sends an empty list.
    if (aLocatorCount > ULN_REQ_LOB_FREE_ALL_MAX || (aLocators == nullptr && aLocatorCount > 0)) {
        (void)ulnError(aFnContext, ULN_EI_HY090_BUFFER_LENGTH, (int32_t)aLocatorCount);
        return -1;
    }
    RequestWriter sWriter(aFnContext, aPtContext);
    // 1 + 8 bytes of head and 8 for each locator: three locators take 33 bytes. They must all lie
    // in one block.
    if (!sWriter.begin(9 + 8 * (uint32_t)aLocatorCount)) {
        return -1;
    }
    sWriter.u8(CMP_OP_DB_LobFreeAll).u64(aLocatorCount);
    for (uint64_t i = 0; i < aLocatorCount; i++) {
        sWriter.u64(aLocators[i]);
    }
    return sWriter.end(CMP_OP_DB_LobFreeAll);
}

int32_t ulnWriteLobTrimREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint64_t aLocator, uint32_t aOffset)
{
    if (!lobAllowed(aFnContext)) {
        return -1;
    }
    const uint64_t sValues[] = {aLocator, aOffset};
    // 1 + 8 + 4 = 13 bytes.
    return writeFixed(aFnContext, aPtContext, CMP_OP_DB_LobTrim, 13,
                      [](RequestWriter &aW, const uint64_t *aV) { aW.u64(aV[0]).u32(aV[1]); }, sValues);
}

int32_t ulnWritePropertySetV2REQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint16_t aPropertyID,
                                 const void *aValue)
{
    const ulnPropertyRow *sRow = ulnPropertyFind(aPropertyID);
    // Properties without a wire form end here, so the None case of the switch is not reached.
    if (sRow == nullptr || sRow->mForm == ulnPropertyForm::None) {
        (void)ulnError(aFnContext, ULN_EI_HY092_OPTION, (int32_t)aPropertyID);
        return -1;
    }
    RequestWriter sWriter(aFnContext, aPtContext);
    // What aValue means depends on the property's form: a pointer to text, a pointer to eight
    // bytes, or the number itself carried in the pointer. Only the last kind uses sNumber; passing
    // the address of a number there would send the address.
    uint64_t sNumber = (uint64_t)(uintptr_t)aValue;
    switch (sRow->mForm) {
    case ulnPropertyForm::Text:
    case ulnPropertyForm::ShortText: {
        const char *sText = static_cast<const char *>(aValue);
        size_t sLength = sText != nullptr ? std::strlen(sText) : 0;
        // A short text beyond the limit is cut without an error or a warning; a plain text is
        // refused below if it does not fit a block.
        if (sRow->mForm == ulnPropertyForm::ShortText && sLength > ULN_PROPERTY_SHORT_TEXT_MAX) {
            sLength = ULN_PROPERTY_SHORT_TEXT_MAX;
        }
        // The head is 1 + 2 + 4 + 4 = 11 bytes. The test works on the full size_t length, before
        // the cast to 32 bits in begin()'s argument could shorten it.
        if (sLength + 11 > ULN_REQ_BLOCK_PAYLOAD) {
            (void)ulnError(aFnContext, ULN_EI_HY090_BUFFER_LENGTH, (int32_t)(sLength > INT32_MAX ? INT32_MAX : sLength));
            return -1;
        }
        if (!sWriter.begin(11 + (uint32_t)sLength)) {
            return -1;
        }
        // Two lengths are sent, and the outer one counts the 4 bytes of the inner: a text of 5
        // bytes goes as 9, 5 and then the text. A null text goes as 4 and 0 with nothing behind.
        sWriter.u8(CMP_OP_DB_PropertySetV2).u16(aPropertyID).u32(sLength + 4).u32(sLength).bytes(sText, (uint32_t)sLength);
        break;
    }
    case ulnPropertyForm::Host8: {
        uint64_t sHost = 0;
        if (aValue != nullptr) {
            // Read in the host's order and then written by u64() with the high byte first. A null
            // pointer sends 0.
            std::memcpy(&sHost, aValue, 8);
        }
        if (!sWriter.begin(15)) {
            return -1;
        }
        sWriter.u8(CMP_OP_DB_PropertySetV2).u16(aPropertyID).u32(8).u64(sHost);
        break;
    }
    case ulnPropertyForm::Eight:
        if (!sWriter.begin(15)) {
            return -1;
        }
        sWriter.u8(CMP_OP_DB_PropertySetV2).u16(aPropertyID).u32(8).u64(sNumber);
        break;
    case ulnPropertyForm::Byte:
        if (!sWriter.begin(8)) {
            return -1;
        }
        // 1 + 2 + 4 + 1 = 8 bytes, the length field saying 1. Only the low byte of the number is
        // sent.
        sWriter.u8(CMP_OP_DB_PropertySetV2).u16(aPropertyID).u32(1).u8(sNumber & 0xFF);
        break;
    case ulnPropertyForm::Isolation: {
        uint32_t sCode = 0;
        // Translated before begin(), so a level without a wire code is refused with the link
        // unclaimed and the block untouched.
        if (!ulnPropertyIsolationToWire(sNumber, &sCode)) {
            (void)ulnError(aFnContext, ULN_EI_HY024_ATTR_VALUE);
            return -1;
        }
        if (!sWriter.begin(11)) {
            return -1;
        }
        sWriter.u8(CMP_OP_DB_PropertySetV2).u16(aPropertyID).u32(4).u32(sCode);
        break;
    }
    case ulnPropertyForm::Four:
        if (!sWriter.begin(11)) {
            return -1;
        }
        sWriter.u8(CMP_OP_DB_PropertySetV2).u16(aPropertyID).u32(4).u32(sNumber & 0xFFFFFFFFu);
        break;
    case ulnPropertyForm::None:
        break;
    }
    // Shared by all the forms: each has called begin() and written its fields by now, or has
    // returned.
    return sWriter.end(CMP_OP_DB_PropertySetV2);
}

int32_t ulnWritePropertyGetREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint16_t aPropertyID)
{
    const uint64_t sValues[] = {aPropertyID};
    return writeFixed(aFnContext, aPtContext, CMP_OP_DB_PropertyGet, 3,
                      [](RequestWriter &aW, const uint64_t *aV) { aW.u16(aV[0]); }, sValues);
}

int32_t ulnWriteCancelREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint32_t aStatementID)
{
    // Names the statement by the id passed in, not by the handle, so it does not matter what kind
    // of handle the call runs on.
    return writeU32Op(aFnContext, aPtContext, CMP_OP_DB_Cancel, aStatementID);
}

int32_t ulnWriteCancelByCIDREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint32_t aClientID)
{
    // Uses its own writer and not writeU32Op, because after a failure it must still know whether
    // the link is IPCDA.
    RequestWriter sWriter(aFnContext, aPtContext);
    if (!sWriter.begin(5)) {
        return -1;
    }
    sWriter.u8(CMP_OP_DB_CancelByCID).u32(aClientID);
    // When this fails, end() has already undone the request, so what follows deals only with the
    // shared block.
    if (sWriter.end(CMP_OP_DB_CancelByCID) == 0) {
        return 0;
    }
    if (sWriter.ipcda()) {
        // The server waits on the shared block: hand it over ended, so that it goes on.
        (void)ulnError(aFnContext, ULN_EI_HY000_IPCDA_SIZE, kIPCDABufferSize);
        ulnEndIPCDARequest(aPtContext, false);
    }
    return -1;
}

int32_t ulnWriteSetSavepointREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, const char *aName,
                                uint32_t aNameLength)
{
    return writeNamed(aFnContext, aPtContext, CMP_OP_DB_SetSavepoint, aName, aNameLength);
}

int32_t ulnWriteRollbackToSavepointREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, const char *aName,
                                       uint32_t aNameLength)
{
    return writeNamed(aFnContext, aPtContext, CMP_OP_DB_RollbackToSavepoint, aName, aNameLength);
}

int32_t ulnWriteConnectExREQ(ulnFnContext *aFnContext, ulnPtContext *aPtContext, const char *aDatabase,
                             uint16_t aDatabaseLength, const char *aUser, uint16_t aUserLength,
                             const char *aPassword, uint16_t aPasswordLength, uint16_t aMode)
{
    // 1 + 2 + 2 + 2 + 2 = 9 bytes besides the three texts. The sum cannot overflow: three lengths
    // of 65535 give 196614. Texts too long for one block are refused by begin().
    uint32_t sSize = 9u + aDatabaseLength + aUserLength + aPasswordLength;
    RequestWriter sWriter(aFnContext, aPtContext);
    if (!sWriter.begin(sSize)) {
        return -1;
    }
    sWriter.u8(CMP_OP_DB_ConnectEx).u16(aDatabaseLength).bytes(aDatabase, aDatabaseLength);
    sWriter.u16(aUserLength).bytes(aUser, aUserLength);
    sWriter.u16(aPasswordLength).bytes(aPassword, aPasswordLength).u16(aMode);
    return sWriter.end(CMP_OP_DB_ConnectEx);
}

int32_t ulnDisconnSendDisconnectReq(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint8_t aOption)
{
    const uint64_t sValues[] = {aOption};
    return writeFixed(aFnContext, aPtContext, CMP_OP_DB_Disconnect, 2,
                      [](RequestWriter &aW, const uint64_t *aV) { aW.u8(aV[0]); }, sValues);
}

// Must be called on a connection handle, since mDbc is used without a test. It runs a full
// exchange: write, flush, read the answer, finalize.
int32_t ulnSendConnectAttr(ulnFnContext *aFnContext, uint16_t aPropertyID, const void *aValue)
{
    ulnDbc *sDbc = aFnContext->mHandle.mDbc;
    if (sDbc->mIsConnected != 1) {
        return 0;  // the logical connect sends the stored value
    }
    ulnPtContext *sPt = &sDbc->mPtContext;
    (void)ulnInitializeProtocolContext(aFnContext, sPt);
    // The flush is tried only when the request was written, and the answer is read only when the
    // flush went through; otherwise the read would wait for a reply to nothing.
    bool sOk = ulnWritePropertySetV2REQ(aFnContext, sPt, aPropertyID, aValue) == 0 &&
               ulnFlushProtocol(aFnContext, sPt) == 0;
    if (sOk) {
        if (sDbc->mCmiLinkImpl == CMN_LINK_IMPL_IPCDA) {
            sOk = ulnReadProtocolIPCDA(aFnContext, sPt, sDbc->mConnectionTimeoutUsec) == 0;
        } else {
            // This path waits by the login timeout, given in seconds, where the IPCDA read uses
            // the connection timeout. The cast comes before the multiplication because 3000
            // seconds make 3000000000 microseconds, more than 32 signed bits hold.
            sOk = ulnReadProtocol(aFnContext, sPt, (int64_t)ulnDbcGetLoginTimeout(sDbc) * 1000000) == 0;
        }
    }
    // Runs after a failure too, so the context set up above is always closed. Its result counts
    // only when the earlier steps succeeded.
    int32_t sFinal = ulnFinalizeProtocolContext(aFnContext, sPt);
    return sOk ? sFinal : -1;
}
