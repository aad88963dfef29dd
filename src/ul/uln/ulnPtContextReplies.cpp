// The replies a connection awaits: every request written is remembered, in order and with
// the request message it goes out in, with what it must still get; every reply the server
// sends is matched to the request it answers before its callback reads a byte of it.
//
// The server answers a request message with one reply message, request by request in the
// order they were written: the replies to one request come before those to the next. So
// a reply answers the first request, from the one being answered on, that can take it,
// and the requests it passes over are done with: one of them still owed its answer makes
// the reply a protocol error. What a request must get (its answer):
//  - nothing (the marks around an array, the operations the table counts no reply for):
//    an error at most, and the output values of its row when it carries one;
//  - optional: what its replies bring, or nothing (a fetch, parameter descriptions, XA);
//  - owed: the reply that ends it, or an error;
//  - rows: each of its parameter rows one result or one error, in any order (the results
//    of a list may group rows with the same outcome, or come one per row; a server may
//    report a failing row before or after the rows around it).
// A parameter row with LOB parameters bound by value owes its output values (the
// locators its values are written through) before its result, though a later row's may
// come first (a row the server refuses gets none); one with output parameters may get
// them; the others get none, and no row gets them twice.
//
// A notice, an error that is a warning or one to ignore, goes with the reply that ends
// the request it names, before or after it: it answers nothing and passes over nothing,
// and that reply is still awaited.
//
// An error answers one request, or one row of it; the requests after that request may go
// unanswered, since a server may stop at an error (the other rows of the request it
// answered may not: every row sent is answered once). Rows left unanswered that way were
// not run (SQL_PARAM_UNUSED); an error for a request of rows as a whole fails the rows it
// had not answered (SQL_PARAM_ERROR); rows still awaiting their answer when the read
// fails have an unknown outcome (SQL_PARAM_DIAG_UNAVAILABLE).
//
// Messages queue: the request a semi-asynchronous prefetch sent ahead waits for its reply
// while another statement's message is written and flushed, and is drained first. A
// message of requests that no reply answers is forgotten when it is sent.
#include "ul/uln/ulnPtContext.h"

#include "ul/uln/ulnCallback.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnExecute.h"
#include "ul/uln/ulnObject.h"
#include "ul/uln/ulnStmt.h"

#include "cm/cmp/cmp.h"
#include "cm/cmt/cmt.h"
#include "core/vqp/vqp.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <type_traits>

namespace {

// What a request must get (ulnAwaited::mAnswer).
enum ulnAnswer : uint8_t {
    ULN_ANSWER_NONE = 0,  // nothing: an error at most
    ULN_ANSWER_OPTIONAL,  // what its replies bring, or nothing
    ULN_ANSWER_OWED,      // the reply that ends it, or an error
    ULN_ANSWER_ROWS,      // a result or an error for each of its parameter rows
};

constexpr uint8_t  kEnded = 0x1;     // ulnAwaited::mFlags: nothing more answers it
constexpr uint8_t  kBegun = 0x2;     // a reply its request gets once has come
constexpr uint8_t  kAnswered = 0x4;  // a reply to it has come
constexpr uint32_t kNone = UINT32_MAX;
constexpr uint32_t kUnbounded = UINT32_MAX;
constexpr uint32_t kFirstCapacity = 16;

// The fields of a reply that say which request, or which rows of it, it answers.
struct ReplyFields {
    uint8_t  mNamed = 0;  // an error: the operation of the failed request
    uint32_t mFirst = 0;  // a row, or the first row of a list's result; an error's index
    uint32_t mLast = 0;
    uint32_t mCode = 0;   // an error: its server code
};

bool peekU8(const cmiProtocolContext *aContext, uint32_t aOffset, uint8_t *aValue)
{
    if (cmiReadLeft(aContext) < (uint64_t)aOffset + 1) {
        return false;
    }
    *aValue = aContext->mReadBlock->mData[aContext->mReadBlock->mCursor + aOffset];
    return true;
}

// A 32-bit field aOffset bytes past the read cursor, without moving it; false when the
// block does not hold it (the callback's own read then refuses the short reply).
bool peekBE32(const cmiProtocolContext *aContext, uint32_t aOffset, uint32_t *aValue)
{
    if (cmiReadLeft(aContext) < (uint64_t)aOffset + 4) {
        return false;
    }
    const cmbBlock *sBlock = aContext->mReadBlock;
    *aValue = cmtGetBE32(sBlock->mData + sBlock->mCursor + aOffset);
    return true;
}

// The fields aRow's reply carries where they are; false when its block does not hold them.
bool readFields(const cmiProtocolContext *aContext, const ulnCallbackRow *aRow, ReplyFields *aFields)
{
    switch (aRow->mKind) {
    case ULN_REPLY_ERROR:  // operation, the index, then the code
        return peekU8(aContext, 0, &aFields->mNamed) && peekBE32(aContext, 1, &aFields->mFirst) &&
               peekBE32(aContext, 5, &aFields->mCode);
    case ULN_REPLY_PARAM_ROWS:  // statement id, then the first and last row
        return peekBE32(aContext, 4, &aFields->mFirst) && peekBE32(aContext, 8, &aFields->mLast);
    case ULN_REPLY_OUTPUTS:  // statement id, then the row
        return peekBE32(aContext, 4, &aFields->mFirst);
    case ULN_REPLY_ENDS:
        // The execution's result: statement id, then the row.
        if (aRow->mOpID == CMP_OP_DB_ExecuteV2Result) {
            return peekBE32(aContext, 4, &aFields->mFirst);
        }
        return true;
    default:
        return true;
    }
}

bool ended(const ulnAwaited &aRequest) { return (aRequest.mFlags & kEnded) != 0; }

bool hasRows(const ulnAwaited &aRequest) { return aRequest.mFirstRow != 0; }

bool rowsLeft(const ulnAwaited &aRequest) { return hasRows(aRequest) && aRequest.mNextRow <= aRequest.mLastRow; }

// True when the request still owes the answer it must get.
bool owesAnswer(const ulnAwaited &aRequest)
{
    if (ended(aRequest)) {
        return false;
    }
    return aRequest.mAnswer == ULN_ANSWER_OWED || (aRequest.mAnswer == ULN_ANSWER_ROWS && rowsLeft(aRequest));
}

bool listsRequest(const ulnCallbackRow *aRow, uint8_t aRequest)
{
    for (uint8_t sRequest : aRow->mAnswers) {
        if (sRequest != 0 && sRequest == aRequest) {
            return true;
        }
    }
    return false;
}

// Rows aFirst to aLast of a request's statement had no answer.
void markRows(const ulnAwaited &aRequest, uint32_t aFirst, uint32_t aLast, ulnExecRowOutcome aOutcome)
{
    if (aRequest.mStmt != nullptr && aFirst <= aLast) {
        ulnExecMarkRowsUnanswered(aRequest.mStmt, aFirst, aLast, aOutcome);
    }
}

/* ---- parameter rows answered ahead ---- */

// What the context remembers of a row of the request being answered, each a plane of a
// bit per row: answered ahead of an earlier row still unanswered, or passed over by a
// later row's LOB locators (an earlier row the server may still refuse: until its own
// locators come, only an error may answer it).
enum RowMark { kAnsweredAhead = 0, kOutputsPassed = 1 };

uint32_t markPlaneBytes(const ulnAwaited &aRequest) { return (aRequest.mLastRow - aRequest.mFirstRow) / 8 + 1; }

bool rowMarked(const ulnPtContext *aPt, uint32_t aIndex, uint32_t aRow, RowMark aMark)
{
    if (aPt->mAheadOf != aIndex || aPt->mAhead == nullptr) {
        return false;
    }
    const ulnAwaited &sRequest = aPt->mAwaited[aIndex];
    const uint8_t    *sPlane = aPt->mAhead + aMark * markPlaneBytes(sRequest);
    uint32_t          sBit = aRow - sRequest.mFirstRow;
    return ((sPlane[sBit / 8] >> (sBit % 8)) & 1) != 0;
}

bool answeredAhead(const ulnPtContext *aPt, uint32_t aIndex, uint32_t aRow)
{
    return rowMarked(aPt, aIndex, aRow, kAnsweredAhead);
}

// True when some row from aFirst to aLast of request aIndex has aMark.
bool anyRowMarked(const ulnPtContext *aPt, uint32_t aIndex, uint32_t aFirst, uint32_t aLast, RowMark aMark)
{
    if (aPt->mAheadOf != aIndex) {
        return false;
    }
    for (uint32_t sRow = aFirst; sRow - 1 < aLast; sRow++) {  // aLast may be the largest row
        if (rowMarked(aPt, aIndex, sRow, aMark)) {
            return true;
        }
    }
    return false;
}

// True when rows aFirst to aLast of request aIndex are sent and none has been answered.
bool rowsOpen(const ulnPtContext *aPt, uint32_t aIndex, uint32_t aFirst, uint32_t aLast)
{
    const ulnAwaited &sRequest = aPt->mAwaited[aIndex];
    if (aFirst < sRequest.mNextRow || aFirst > aLast || aLast > sRequest.mLastRow) {
        return false;
    }
    return !anyRowMarked(aPt, aIndex, aFirst, aLast, kAnsweredAhead);
}

// Sets (aOn) or clears aMark on rows aFirst to aLast of request aIndex, whose marks replace
// those of any other request. False when there is no memory for them.
bool setRowMarks(ulnPtContext *aPt, uint32_t aIndex, uint32_t aFirst, uint32_t aLast, RowMark aMark, bool aOn)
{
    const ulnAwaited &sRequest = aPt->mAwaited[aIndex];
    uint32_t          sPlaneBytes = markPlaneBytes(sRequest);
    if (aPt->mAheadOf != aIndex) {
        uint32_t sBytes = 2 * sPlaneBytes;
        if (sBytes > aPt->mAheadBytes) {
            void *sGrown = aPt->mAhead;
            if (vqpMemRealloc(&sGrown, sBytes) != 0) {
                return false;
            }
            aPt->mAhead = static_cast<uint8_t *>(sGrown);
            aPt->mAheadBytes = sBytes;
        }
        std::memset(aPt->mAhead, 0, sBytes);
        aPt->mAheadOf = aIndex;
    }
    uint8_t *sPlane = aPt->mAhead + aMark * sPlaneBytes;
    for (uint32_t sRow = aFirst; sRow - 1 < aLast; sRow++) {
        uint32_t sBit = sRow - sRequest.mFirstRow;
        sPlane[sBit / 8] = aOn ? (uint8_t)(sPlane[sBit / 8] | (1u << (sBit % 8)))
                               : (uint8_t)(sPlane[sBit / 8] & ~(1u << (sBit % 8)));
    }
    return true;
}

// Rows aFirst to aLast of request aIndex are answered; those after its first unanswered
// row are remembered until the rows before them are. False when there is no memory to.
bool answerRows(ulnPtContext *aPt, uint32_t aIndex, uint32_t aFirst, uint32_t aLast)
{
    ulnAwaited &sRequest = aPt->mAwaited[aIndex];
    if (aFirst == sRequest.mNextRow) {
        sRequest.mNextRow = aLast + 1;
        while (sRequest.mNextRow <= sRequest.mLastRow && answeredAhead(aPt, aIndex, sRequest.mNextRow)) {
            sRequest.mNextRow++;
        }
        return true;
    }
    return setRowMarks(aPt, aIndex, aFirst, aLast, kAnsweredAhead, true);
}

// The output values of row aRow of request aIndex. A row whose LOB locators are owed may
// get them after a later row's (the rows passed over may still fail); each row still gets
// them before its result. False when there is no memory to remember the rows passed over.
bool takeOutputs(ulnPtContext *aPt, uint32_t aIndex, uint32_t aRow)
{
    ulnAwaited &sRequest = aPt->mAwaited[aIndex];
    if (aRow < sRequest.mNextOutput) {
        return setRowMarks(aPt, aIndex, aRow, aRow, kOutputsPassed, false);  // a row passed over
    }
    bool sRemembered = true;
    if (sRequest.mOutputs == ULN_ROW_OUTPUTS_OWED && aRow > sRequest.mNextOutput) {
        sRemembered = setRowMarks(aPt, aIndex, sRequest.mNextOutput, aRow - 1, kOutputsPassed, true);
    }
    sRequest.mNextOutput = aRow + 1;
    return sRemembered;
}

// The rows of request aIndex no reply answered had the outcome aOutcome; none is awaited
// any more.
void markUnanswered(ulnPtContext *aPt, uint32_t aIndex, ulnExecRowOutcome aOutcome)
{
    ulnAwaited &sRequest = aPt->mAwaited[aIndex];
    uint64_t    sFrom = sRequest.mNextRow;
    for (uint64_t sRow = sRequest.mNextRow; sRow <= (uint64_t)sRequest.mLastRow + 1; sRow++) {
        if (sRow > sRequest.mLastRow || answeredAhead(aPt, aIndex, (uint32_t)sRow)) {
            if (sFrom < sRow) {
                markRows(sRequest, (uint32_t)sFrom, (uint32_t)(sRow - 1), aOutcome);
            }
            sFrom = sRow + 1;
        }
    }
    sRequest.mNextRow = sRequest.mLastRow + 1;
}

/* ---- matching a reply to its request ---- */

// Whether aRequest takes the reply: null when it does; else why not (kNotAnswered when the
// reply is not of a kind it takes at all).
const char *const kNotAnswered = "";

const char *const kRowsTwice = "The server answered parameter rows twice or rows it was not sent.";

const char *refusalOfRows(const ulnPtContext *aPt, uint32_t aIndex, uint32_t aFirst, uint32_t aLast)
{
    const ulnAwaited &sRequest = aPt->mAwaited[aIndex];
    if (!rowsOpen(aPt, aIndex, aFirst, aLast)) {
        return kRowsTwice;
    }
    if (sRequest.mOutputs == ULN_ROW_OUTPUTS_OWED &&
        (sRequest.mNextOutput <= aLast || anyRowMarked(aPt, aIndex, aFirst, aLast, kOutputsPassed))) {
        return "The server's reply lacks the locators of a parameter row's LOB values.";
    }
    return nullptr;
}

const char *refusalOf(const ulnPtContext *aPt, uint32_t aIndex, const ulnCallbackRow *aRow, const ReplyFields &aFields)
{
    const ulnAwaited &sRequest = aPt->mAwaited[aIndex];
    if (ended(sRequest)) {
        return kNotAnswered;
    }
    if (aRow->mKind == ULN_REPLY_ERROR) {
        if (!ulnErrorAnswers(aFields.mNamed, sRequest.mOpID)) {
            return kNotAnswered;
        }
        // The index of an error for parameter rows names its row, or none (the request as
        // a whole); an array's end takes an error naming any row.
        bool sRowError = aFields.mFirst != 0 && ulnErrorAnswers(CMP_OP_DB_ExecuteV2, sRequest.mOpID);
        if (!sRowError || (!hasRows(sRequest) && sRequest.mAnswer != ULN_ANSWER_NONE)) {
            return nullptr;
        }
        if (!hasRows(sRequest)) {
            return kNotAnswered;
        }
        return rowsOpen(aPt, aIndex, aFields.mFirst, aFields.mFirst) ? nullptr : kRowsTwice;
    }
    if (aRow->mKind == ULN_REPLY_OUTPUTS) {
        if (!listsRequest(aRow, sRequest.mOpID) || !hasRows(sRequest)) {
            return kNotAnswered;
        }
        uint32_t sRow = aFields.mFirst;
        if (sRequest.mOutputs == ULN_ROW_OUTPUTS_NONE || sRow < sRequest.mNextRow || sRow > sRequest.mLastRow ||
            (sRow < sRequest.mNextOutput && !rowMarked(aPt, aIndex, sRow, kOutputsPassed)) ||
            answeredAhead(aPt, aIndex, sRow)) {
            return "The server sent output values no parameter row awaits.";
        }
        return nullptr;
    }
    if (!listsRequest(aRow, sRequest.mOpID) || sRequest.mAnswer == ULN_ANSWER_NONE) {
        return kNotAnswered;
    }
    switch (aRow->mKind) {
    case ULN_REPLY_ENDS:
        return sRequest.mAnswer == ULN_ANSWER_ROWS ? refusalOfRows(aPt, aIndex, aFields.mFirst, aFields.mFirst)
                                                   : nullptr;
    case ULN_REPLY_PARAM_ROWS:
        return sRequest.mAnswer == ULN_ANSWER_ROWS ? refusalOfRows(aPt, aIndex, aFields.mFirst, aFields.mLast)
                                                   : kNotAnswered;
    case ULN_REPLY_ONCE:
        return (sRequest.mFlags & kBegun) != 0 ? "The server repeated a reply its request gets once." : nullptr;
    case ULN_REPLY_ROW:
        return sRequest.mRowsLeft == 0 ? "The server sent more rows than the fetch asked for." : nullptr;
    default:
        return nullptr;
    }
}

// Whether the link acknowledges aRequest once the server consumed it, after its error too.
bool acknowledged(const ulnPtContext *aPt, const ulnAwaited &aRequest)
{
    const ulnDbc *sDbc = static_cast<const ulnDbc *>(aPt->mCmiPtContext.mOwner);
    return sDbc != nullptr && &sDbc->mPtContext == aPt && ulnPtContextAcknowledges(sDbc, aRequest.mOpID);
}

// aRequest takes the reply: its count of what it still awaits goes down. The requests
// after the one an error answers may go unanswered. False when there was no memory to
// remember rows answered ahead.
bool take(ulnPtContext *aPt, uint32_t aIndex, const ulnCallbackRow *aRow, const ReplyFields &aFields)
{
    ulnAwaited &sRequest = aPt->mAwaited[aIndex];
    sRequest.mFlags |= kAnswered;
    bool sRemembered = true;
    switch (aRow->mKind) {
    case ULN_REPLY_ERROR:
        if (aPt->mExcusedFrom == kNone) {
            aPt->mExcusedFrom = aIndex + 1;
        }
        if (!hasRows(sRequest)) {
            if (acknowledged(aPt, sRequest)) {
                sRequest.mAnswer = ULN_ANSWER_OPTIONAL;  // its acknowledgment may still come
            } else {
                sRequest.mFlags |= kEnded;
            }
        } else if (aFields.mFirst != 0) {
            // the error callback marks the row failed
            sRemembered = answerRows(aPt, aIndex, aFields.mFirst, aFields.mFirst);
        } else {
            markUnanswered(aPt, aIndex, ULN_EXEC_ROW_FAILED);
        }
        break;
    case ULN_REPLY_OUTPUTS:
        return takeOutputs(aPt, aIndex, aFields.mFirst);
    case ULN_REPLY_ENDS:
    case ULN_REPLY_PARAM_ROWS:
        if (sRequest.mAnswer != ULN_ANSWER_ROWS) {
            sRequest.mFlags |= kEnded;
            return true;
        }
        sRemembered = answerRows(aPt, aIndex, aFields.mFirst,
                                 aRow->mKind == ULN_REPLY_ENDS ? aFields.mFirst : aFields.mLast);
        break;
    case ULN_REPLY_LAST:
        sRequest.mFlags |= kEnded;
        return true;
    case ULN_REPLY_ONCE:
        sRequest.mFlags |= kBegun;
        return true;
    case ULN_REPLY_ROW:
        if (sRequest.mRowsLeft != kUnbounded) {
            sRequest.mRowsLeft--;
        }
        return true;
    case ULN_REPLY_MANY:
        return true;
    }
    // A row answered: its output values cannot come any more.
    if (sRequest.mNextOutput < sRequest.mNextRow) {
        sRequest.mNextOutput = sRequest.mNextRow;
    }
    if (hasRows(sRequest) && !rowsLeft(sRequest)) {
        sRequest.mFlags |= kEnded;
    }
    return sRemembered;
}

// The refusal of a reply that leaves aRequest without its answer. A reply that comes
// while the request due has had none belongs to no request pending.
int lacksAnswer(ulnFnContext *aFnContext, const ulnAwaited &aRequest, bool aByLaterReply)
{
    char sText[128];
    if (aByLaterReply && (aRequest.mFlags & kAnswered) == 0) {
        return ulnReplyRefuse(aFnContext, "The server sent a reply to no request pending.");
    }
    if (aRequest.mAnswer == ULN_ANSWER_ROWS) {
        (void)snprintf(sText, sizeof(sText), "The server's reply lacks the answer to parameter row %u.",
                       (unsigned)aRequest.mNextRow);
    } else {
        (void)snprintf(sText, sizeof(sText), "The server's reply lacks the answer to %s.",
                       gUlnCmProtocolTable[aRequest.mOpID].mName);
    }
    return ulnReplyRefuse(aFnContext, sText);
}

// The requests from the cursor up to aUntil are done with (aByLaterReply: a reply to a
// later one came): one still owed its answer, unless an error excused it, refuses the
// reply; the rows an error let go unanswered were not run.
int passOver(ulnFnContext *aFnContext, ulnPtContext *aPt, uint32_t aUntil, bool aByLaterReply)
{
    for (uint32_t i = aPt->mReadCursor; i < aUntil; i++) {
        ulnAwaited &sRequest = aPt->mAwaited[i];
        bool sExcused = aPt->mExcusedFrom != kNone && i >= aPt->mExcusedFrom;
        if (owesAnswer(sRequest) && !sExcused) {
            return lacksAnswer(aFnContext, sRequest, aByLaterReply);
        }
        if (sRequest.mAnswer == ULN_ANSWER_ROWS && rowsLeft(sRequest)) {
            markUnanswered(aPt, i, ULN_EXEC_ROW_UNUSED);
        }
        sRequest.mFlags |= kEnded;
    }
    aPt->mReadCursor = aUntil > aPt->mReadCursor ? aUntil : aPt->mReadCursor;
    return 0;
}

// A reply whose first field is a statement id answers the calling statement, and only
// once the server has named it: a reply about a statement whose prepare has not been
// answered names a statement the driver does not know. The refusal's text, or null.
const char *refusalOfStatement(const cmiProtocolContext *aContext, ulnFnContext *aFnContext)
{
    uint32_t sNamed = 0;
    if (!peekBE32(aContext, 0, &sNamed)) {
        return nullptr;  // the callback's own read refuses the short field
    }
    if (aFnContext->mHandle.mObj == nullptr || aFnContext->mHandle.mObj->mType != ULN_OBJ_TYPE_STMT) {
        return "The server's reply names another statement.";
    }
    uint32_t sOwn = ulnStmtLoadId(&aFnContext->mHandle.mStmt->mStatementID);
    if (sOwn == 0) {
        return "The server's reply names a statement before its prepare was answered.";
    }
    return sOwn == sNamed ? nullptr : "The server's reply names another statement.";
}

// True when a notice with aFields names aRequest (it may have had its answer already).
bool noticeNames(const ulnAwaited &aRequest, const ReplyFields &aFields)
{
    if (!ulnErrorAnswers(aFields.mNamed, aRequest.mOpID)) {
        return false;
    }
    if (aFields.mFirst == 0 || !ulnErrorAnswers(CMP_OP_DB_ExecuteV2, aRequest.mOpID)) {
        return true;
    }
    if (!hasRows(aRequest)) {
        return aRequest.mAnswer != ULN_ANSWER_NONE;
    }
    return aFields.mFirst >= aRequest.mFirstRow && aFields.mFirst <= aRequest.mLastRow;
}

// A notice must name a request of the message, from the one being answered on; it
// changes nothing any of them awaits.
int takeNotice(ulnFnContext *aFnContext, const ulnPtContext *aPt, const ReplyFields &aFields)
{
    for (uint32_t i = aPt->mReadCursor; i < aPt->mReadCount; i++) {
        if (noticeNames(aPt->mAwaited[i], aFields)) {
            return 0;
        }
    }
    return ulnReplyRefuse(aFnContext, "The server sent a reply to no request pending.");
}

// Matches the reply of aRow to the request it answers and counts it there; the refusal
// (after which nothing of the reply is used) is -1.
int takeReply(ulnFnContext *aFnContext, ulnPtContext *aPt, const cmiProtocolContext *aContext,
              const ulnCallbackRow *aRow)
{
    ReplyFields sFields;
    if (!readFields(aContext, aRow, &sFields)) {
        return 0;  // the callback's own read refuses the short reply
    }
    if (aRow->mKind == ULN_REPLY_ERROR && ulnServerNoticeOf(sFields.mCode) != ULN_SERVER_NOTICE_NONE) {
        return takeNotice(aFnContext, aPt, sFields);
    }
    const char *sRefusal = nullptr;  // why the first request that could have taken it did not
    for (uint32_t i = aPt->mReadCursor; i < aPt->mReadCount; i++) {
        const char *sWhy = refusalOf(aPt, i, aRow, sFields);
        if (sWhy == nullptr) {
            if (passOver(aFnContext, aPt, i, true) != 0) {
                return -1;
            }
            if (!take(aPt, i, aRow, sFields)) {
                (void)ulnError(aFnContext, ULN_EI_HY001_MEMORY, "ulnCallbackAwaited");
                ulnReplyStopReading(aFnContext);
                return -1;
            }
            return 0;
        }
        if (sWhy != kNotAnswered && sRefusal == nullptr) {
            sRefusal = sWhy;
        }
    }
    return ulnReplyRefuse(aFnContext, sRefusal != nullptr ? sRefusal : "The server sent a reply to no request pending.");
}

// True when the link's replies reach ulnCallbackAwaited: a caller may have put callbacks
// of its own in its place, which count nothing, and then the replies a message lacks
// cannot be told.
bool repliesCounted(const ulnPtContext *aPt)
{
    const cmpModule *sModule = aPt->mCmiPtContext.mModule;
    if (aPt->mRepliesRead > 0) {
        return true;
    }
    if (sModule == nullptr) {
        return false;
    }
    for (const ulnCallbackRow &sRow : gUlnCallbackTable) {
        if (sModule->mCallbackFunction[sRow.mOpID] != ulnCallbackAwaited) {
            return false;
        }
    }
    return true;
}

ulnAwaited *lastWritten(ulnPtContext *aPt)
{
    if (aPt->mAwaitedCount == 0 || aPt->mAwaited[aPt->mAwaitedCount - 1].mMessage != aPt->mOpenMessage) {
        return nullptr;
    }
    return &aPt->mAwaited[aPt->mAwaitedCount - 1];
}

// The requests of the message being read leave the list.
void forgetRead(ulnPtContext *aPt)
{
    uint32_t sRead = aPt->mReadCount;
    if (sRead > 0) {
        std::memmove(aPt->mAwaited, aPt->mAwaited + sRead, (aPt->mAwaitedCount - sRead) * sizeof(ulnAwaited));
        aPt->mAwaitedCount -= sRead;
    }
    aPt->mReading = false;
    aPt->mReadCount = 0;
    aPt->mReadCursor = 0;
    aPt->mExcusedFrom = kNone;
    aPt->mAheadOf = kNone;
    aPt->mRepliesRead = 0;
}

}  // namespace

ulnPtContext *ulnPtContextOf(cmiProtocolContext *aContext)
{
    static_assert(std::is_standard_layout_v<ulnPtContext>, "the context is found from its member");
    return reinterpret_cast<ulnPtContext *>(reinterpret_cast<uint8_t *>(aContext) -
                                            offsetof(ulnPtContext, mCmiPtContext));
}

bool ulnPtContextReserve(ulnPtContext *aPtContext, uint32_t aCount)
{
    if (aPtContext->mAwaitedCount + aCount <= aPtContext->mAwaitedCapacity) {
        return true;
    }
    uint32_t sCapacity = aPtContext->mAwaitedCapacity == 0 ? kFirstCapacity : aPtContext->mAwaitedCapacity;
    while (sCapacity < aPtContext->mAwaitedCount + aCount) {
        sCapacity *= 2;
    }
    void *sGrown = aPtContext->mAwaited;
    if (vqpMemRealloc(&sGrown, (size_t)sCapacity * sizeof(ulnAwaited)) != 0) {
        return false;
    }
    aPtContext->mAwaited = static_cast<ulnAwaited *>(sGrown);
    aPtContext->mAwaitedCapacity = sCapacity;
    return true;
}

int32_t ulnPtContextAwait(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint8_t aOpID, bool aReplies)
{
    if (!ulnPtContextReserve(aPtContext, 1)) {
        (void)ulnError(aFnContext, ULN_EI_HY001_MEMORY, "ulnWriteProtocol");
        return -1;
    }
    ulnAwaited &sRequest = aPtContext->mAwaited[aPtContext->mAwaitedCount++];
    sRequest = ulnAwaited{};
    sRequest.mOwner = ulnPtContextCaller(aFnContext);
    sRequest.mMessage = aPtContext->mOpenMessage;
    sRequest.mOpID = aOpID;
    sRequest.mRowsLeft = kUnbounded;
    if (!aReplies) {
        sRequest.mAnswer = ULN_ANSWER_NONE;
    } else {
        sRequest.mAnswer = ulnRequestAwaitsEnd(aOpID) ? ULN_ANSWER_OWED : ULN_ANSWER_OPTIONAL;
    }
    return 0;
}

ulnStmt *ulnPtContextCaller(const ulnFnContext *aFnContext)
{
    if (aFnContext->mHandle.mObj == nullptr || aFnContext->mHandle.mObj->mType != ULN_OBJ_TYPE_STMT) {
        return nullptr;
    }
    ulnStmt *sStmt = aFnContext->mHandle.mStmt;
    return sStmt->mParentStmt != nullptr ? sStmt->mParentStmt : sStmt;
}

void ulnPtContextRequestStart(ulnPtContext *aPtContext, uint16_t aFrom, uint32_t aSerial)
{
    ulnAwaited *sRequest = lastWritten(aPtContext);
    if (sRequest != nullptr) {
        sRequest->mFrom = aFrom;
        sRequest->mSerial = aSerial;
    }
}

void ulnPtContextNoReplyOwed(ulnPtContext *aPtContext, uint8_t aOpID)
{
    ulnAwaited *sRequest = lastWritten(aPtContext);
    if (sRequest != nullptr && sRequest->mOpID == aOpID) {
        sRequest->mAnswer = ULN_ANSWER_NONE;
    }
}

void ulnPtContextAwaitRows(ulnPtContext *aPtContext, uint32_t aRows)
{
    ulnAwaited *sRequest = lastWritten(aPtContext);
    if (sRequest != nullptr) {
        sRequest->mRowsLeft = aRows == 0 ? kUnbounded : aRows;
    }
}

void ulnPtContextAwaitParamRows(ulnPtContext *aPtContext, ulnStmt *aStmt, uint32_t aFirst, uint32_t aLast,
                                uint8_t aOutputs)
{
    ulnAwaited *sRequest = lastWritten(aPtContext);
    if (sRequest == nullptr || aFirst == 0 || aFirst > aLast) {
        return;
    }
    sRequest->mStmt = aStmt;
    sRequest->mFirstRow = aFirst;
    sRequest->mLastRow = aLast;
    sRequest->mNextRow = aFirst;
    sRequest->mNextOutput = aFirst;
    if (sRequest->mAnswer == ULN_ANSWER_NONE) {
        // Rows the server answers with nothing may still bring output values, but nothing
        // checks that they do: a failure is told only at the array's end.
        sRequest->mOutputs = aOutputs == ULN_ROW_OUTPUTS_NONE ? ULN_ROW_OUTPUTS_NONE : ULN_ROW_OUTPUTS_ALLOWED;
    } else {
        sRequest->mAnswer = ULN_ANSWER_ROWS;
        sRequest->mOutputs = aOutputs;
    }
}

namespace {

// The first request of the message being written (mAwaitedCount when it has none).
uint32_t firstOfOpenMessage(const ulnPtContext *aPt)
{
    uint32_t sFirst = aPt->mAwaitedCount;
    while (sFirst > 0 && aPt->mAwaited[sFirst - 1].mMessage == aPt->mOpenMessage) {
        sFirst--;
    }
    return sFirst;
}

}  // namespace

bool ulnPtContextMessageAnswered(const ulnPtContext *aPtContext)
{
    for (uint32_t i = firstOfOpenMessage(aPtContext); i < aPtContext->mAwaitedCount; i++) {
        if (aPtContext->mAwaited[i].mAnswer != ULN_ANSWER_NONE) {
            return true;
        }
    }
    return false;
}

void ulnPtContextMessageSent(ulnPtContext *aPtContext)
{
    // What reached the server behind an execution's give-up savepoint, in the order the
    // server runs it: only the connection's own link carries the transaction.
    ulnDbc *sDbc = static_cast<ulnDbc *>(aPtContext->mCmiPtContext.mOwner);
    if (sDbc != nullptr && &sDbc->mPtContext == aPtContext && sDbc->mGiveUpJournal != nullptr) {
        uint32_t sFirst = firstOfOpenMessage(aPtContext);
        ulnExecGiveUpNoteSent(sDbc, aPtContext->mAwaited + sFirst, aPtContext->mAwaitedCount - sFirst);
    }
    if (!ulnPtContextMessageAnswered(aPtContext)) {
        aPtContext->mAwaitedCount = firstOfOpenMessage(aPtContext);
    }
    aPtContext->mOpenMessage++;
}

void ulnPtContextForgetUnsent(ulnPtContext *aPtContext)
{
    while (lastWritten(aPtContext) != nullptr) {
        aPtContext->mAwaitedCount--;
    }
}

void ulnPtContextForgetStatement(ulnPtContext *aPtContext, ulnStmt *aStmt)
{
    for (uint32_t i = 0; i < aPtContext->mAwaitedCount; i++) {
        ulnAwaited &sRequest = aPtContext->mAwaited[i];
        if (sRequest.mStmt == aStmt) {
            sRequest.mStmt = nullptr;
        }
        if (sRequest.mOwner == aStmt) {
            sRequest.mOwner = nullptr;
        }
    }
    ulnPtContextForgetAside(aPtContext, aStmt);
}

void ulnPtContextAwaitNothing(ulnPtContext *aPtContext)
{
    aPtContext->mAwaitedCount = 0;
    aPtContext->mReadCount = 0;
    forgetRead(aPtContext);
}

void ulnPtContextRelease(ulnPtContext *aPtContext)
{
    ulnPtContextDiscardHeld(aPtContext);
    ulnPtContextAwaitNothing(aPtContext);
    vqpMemFree(aPtContext->mAwaited);
    aPtContext->mAwaited = nullptr;
    aPtContext->mAwaitedCapacity = 0;
    vqpMemFree(aPtContext->mAhead);
    aPtContext->mAhead = nullptr;
    aPtContext->mAheadBytes = 0;
}

void ulnPtContextBeginReply(ulnPtContext *aPtContext, bool aSentOnly)
{
    if (aPtContext->mReading) {
        return;
    }
    forgetRead(aPtContext);
    aPtContext->mReading = true;
    if (aPtContext->mAwaitedCount == 0) {
        return;
    }
    uint32_t sMessage = aPtContext->mAwaited[0].mMessage;
    if (sMessage == aPtContext->mOpenMessage) {
        if (aSentOnly) {
            return;  // nothing sent waits for this reply
        }
        aPtContext->mOpenMessage++;
    }
    while (aPtContext->mReadCount < aPtContext->mAwaitedCount &&
           aPtContext->mAwaited[aPtContext->mReadCount].mMessage == sMessage) {
        aPtContext->mReadCount++;
    }
}

int32_t ulnPtContextEndReply(ulnFnContext *aFnContext, ulnPtContext *aPtContext)
{
    ulnPtContextBeginReply(aPtContext, false);
    if (repliesCounted(aPtContext) && passOver(aFnContext, aPtContext, aPtContext->mReadCount, false) != 0) {
        ulnPtContextReplyFailed(aPtContext);
        return -1;
    }
    forgetRead(aPtContext);
    return 0;
}

void ulnPtContextReplyFailed(ulnPtContext *aPtContext)
{
    for (uint32_t i = 0; i < aPtContext->mAwaitedCount; i++) {
        const ulnAwaited &sRequest = aPtContext->mAwaited[i];
        if (sRequest.mAnswer == ULN_ANSWER_ROWS && !ended(sRequest)) {
            markUnanswered(aPtContext, i, ULN_EXEC_ROW_UNKNOWN);
        }
    }
    ulnPtContextAwaitNothing(aPtContext);
}

void ulnPtContextReadParting(ulnFnContext *aFnContext, ulnPtContext *aPtContext)
{
    aPtContext->mParting = true;
    (void)cmiRecv(&aPtContext->mCmiPtContext, aFnContext, INT64_MAX);
    aPtContext->mParting = false;
}

int ulnCallbackAwaited(cmiProtocolContext *aContext, cmiProtocol *aProtocol, void *aOwner, void *aUserContext)
{
    ulnFnContext         *sFnContext = static_cast<ulnFnContext *>(aUserContext);
    const ulnCallbackRow *sRow = ulnCallbackRowOf(aProtocol->mOpID);
    if (sRow == nullptr) {
        return ulnReplyRefuse(sFnContext, "The server sent a reply the driver does not know.");
    }
    ulnPtContext *sPt = ulnPtContextOf(aContext);
    // A read outside the context's own (a cancel's second link) answers what was sent.
    ulnPtContextBeginReply(sPt, false);
    sPt->mRepliesRead++;
    bool sParting = sPt->mParting && sRow->mKind == ULN_REPLY_ERROR;
    if (!sRow->mAnyTime && !sParting) {
        if (sRow->mNamesStatement) {
            if (const char *sRefusal = refusalOfStatement(aContext, sFnContext); sRefusal != nullptr) {
                return ulnReplyRefuse(sFnContext, sRefusal);
            }
        }
        if (takeReply(sFnContext, sPt, aContext, sRow) != 0) {
            return -1;
        }
    }
    return sRow->mCallback(aContext, aProtocol, aOwner, aUserContext);
}
