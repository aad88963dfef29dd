// Executions the application may give up once rows of them ran, and what a give-up does:
// the execution's own savepoint in front of its rows, the connection's journal of what
// reached the server behind it, and the rollback, statuses and records of the give-up.
//
// Why a journal: the connection's other statements go on while such an execution waits
// for data at execution, and rolling back to its savepoint undoes whatever reached the
// server since, which their calls may have reported done. What they did is judged by
// what reached the server and in which order (each message is noted as it is sent), not
// by when their executions started: a row of another statement's value at execution, or
// its LOB phase, may reach the server long after its execution began.
//
// A row is done only while the transaction it ran in stands. The connection counts its
// transactions (ulnDbc::mTransaction): every end the driver sees moves the count
// (SQLEndTran, a commit or rollback text answered, autocommit switched on, a new session,
// and the server's rolled-back code on any reply, whichever statement's call read it).
// Each row of an execution with a give-up savepoint notes the count it ran in when it is
// sent, and again when its result is read: what the server ran after the request it
// rolled back ran in the next transaction. Any other execution sends its rows in one
// call and notes the count once, for all of them. The server runs an execution's rows in
// their order, and goes on after a row it rolled back: so where its rolled-back code
// names a row of the execution (in whichever place among the rows' replies it comes),
// the rows before that row went with the rollback and the rows after it ran in the next
// transaction. One function, rowTranOf, says whether a row's transaction still stands,
// and every end of the execution asks it: the call that ends it (ulnExecGiveUpCompleted),
// its next data call (ulnExecGiveUpTellLost), its give-up and its free
// (ulnExecUndoGivenUp). A row whose transaction ended says SQL_PARAM_ERROR and leaves the
// execution's total of affected rows; so does a row the server ran after the one it
// rolled back where the failed call wrote no LOB of it, with a record that it stays
// without all of its values (ulnExecGiveUpCompleted). A waiting execution whose rows' transaction ended
// sends nothing more into the next one: its next SQLPutData or SQLParamData fails with
// the server's record, once, every row that ran says SQL_PARAM_ERROR and the rest
// SQL_PARAM_UNUSED; a give-up tells that none of its rows stays, and a free leaves
// nothing of it for the next COMMIT. An execution begun after the end notes the new count
// and is untouched.
//
// Invariants: used under the connection's lock. The journal holds entries only while an
// execution with a give-up savepoint is under way on the connection (mExecutions) or rows
// of a given-up execution that no call told of stand (untold entries); an entry names a
// live statement or none (a statement's entries name none once its execution is over).
#include "ul/uln/ulnExecute.h"

#include <cstdio>
#include <cstring>

#include "cm/cmp/cmp.h"
#include "core/vqp/vqp.h"
#include "ul/uln/ulnBind.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDesc.h"
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnEndTran.h"
#include "ul/uln/ulnOdbc.h"
#include "ul/uln/ulnParamProcess.h"
#include "ul/uln/ulnPrepText.h"
#include "ul/uln/ulnPtContext.h"
#include "ul/uln/ulnRequestWriters.h"
#include "ul/uln/ulnStmt.h"
#include "ul/uln/ulnStmtAttr.h"

// One thing that reached the server behind a give-up savepoint.
enum class ulnGiveUpEntryKind : uint8_t {
    ExecutionMark,  // an execution's give-up savepoint (mStmt; mName, which a text may name too)
    SavepointMark,  // a savepoint the application set (mName)
    Change,         // requests that may change rows (mStmt; its parameter rows mFirst to mLast)
};

// What the driver knows of a change's effect on the transaction.
enum class ulnGiveUpEffect : uint8_t {
    Rows,    // it changes rows, and nothing else
    Unread,  // its text may also set, release or roll back to savepoints the driver cannot tell
};

struct ulnGiveUpEntry {
    ulnStmt           *mStmt;
    uint64_t           mName;
    uint32_t           mFirst;  // 1-based; 0: no rows of mStmt's own
    uint32_t           mLast;
    ulnGiveUpEntryKind mKind;
    ulnGiveUpEffect    mEffect;  // Change
    bool               mUntold;  // Change: rows of an execution given up that no call told of
};

struct ulnGiveUpJournal {
    ulnGiveUpEntry *mEntries;
    uint32_t        mCount;
    uint32_t        mCapacity;
    // The first entries a COMMIT text of the connection committed: no rollback undoes
    // them any more, and no savepoint lies among them.
    uint32_t        mCommitted;
    uint32_t        mExecutions;  // statements whose give-up savepoint is asked, set or refused
    // An entry could not be kept for want of memory: nothing behind the marks is known
    // for certain, and untold rows may be among what was not kept.
    bool            mLost;
    bool            mUntoldLost;
    // The server's record of the last transaction it rolled back (mRolledBackEnded, as the
    // connection counts it; 0: none), which a waiting execution whose rows ran in it is
    // told.
    uint32_t        mRolledBackEnded;
    ulnErrorMgr     mRolledBack;
};

namespace {

using Kind = ulnGiveUpEntryKind;

/* ---- the transaction a row ran in ---- */

enum class RowTran : uint8_t { NotRun, Stands, Ended };

const ulnGiveUpJournal *journalOf(const ulnStmt *aStmt)
{
    return aStmt->mParentDbc != nullptr ? aStmt->mParentDbc->mGiveUpJournal : nullptr;
}

bool notesRows(const ulnStmt *aStmt) { return aStmt->mGiveUpSavepoint != ULN_GIVE_UP_SAVEPOINT_NONE; }

// Whether row aRow (0-based) of aStmt's execution ran, and whether the transaction it ran
// in still stands: the one judgement every end of the execution asks. An execution that
// notes no rows knows only the rows its results cover to have run: it is asked of those.
RowTran rowTranOf(const ulnStmt *aStmt, uint32_t aRow)
{
    if (aStmt->mParentDbc == nullptr) {
        return RowTran::NotRun;
    }
    uint32_t sRan = aStmt->mRowsTran;
    if (notesRows(aStmt)) {
        sRan = aRow < aStmt->mGiveUpRowCapacity ? aStmt->mGiveUpRowTran[aRow] : 0;
    } else if (aRow + 1 < aStmt->mRowsRolledBackAt) {
        return RowTran::Ended;
    }
    if (sRan == 0) {
        return RowTran::NotRun;
    }
    return sRan == aStmt->mParentDbc->mTransaction ? RowTran::Stands : RowTran::Ended;
}

// The execution's parameter rows: a statement without an array runs one.
uint32_t paramRowsOf(ulnStmt *aStmt)
{
    const uint32_t sSize = ulnStmtGetAttrParamsetSize(aStmt);
    return sSize == 0 ? 1 : sSize;
}

// The execution's rows, for which its row marks were made when it began.
uint32_t rowsOf(ulnStmt *aStmt)
{
    const uint32_t sSize = paramRowsOf(aStmt);
    return sSize < aStmt->mGiveUpRowCapacity ? sSize : aStmt->mGiveUpRowCapacity;
}

// The first transaction that ended under rows of the waiting execution; 0: none did (an
// execution that notes no rows sends them all with the call that ends it). Asked at every
// SQLPutData and SQLParamData: the rows are walked again only once the connection's
// transaction has moved on since they were last found standing, as a row is only ever
// noted in the transaction that stands.
uint32_t endedUnder(ulnStmt *aStmt)
{
    const ulnDbc *sDbc = aStmt->mParentDbc;
    if (sDbc == nullptr || !notesRows(aStmt) || aStmt->mGiveUpRowsStandIn == sDbc->mTransaction) {
        return 0;
    }
    const uint32_t sRows = rowsOf(aStmt);
    for (uint32_t r = 0; r < sRows; r++) {
        if (rowTranOf(aStmt, r) == RowTran::Ended) {
            return aStmt->mGiveUpRowTran[r];
        }
    }
    aStmt->mGiveUpRowsStandIn = sDbc->mTransaction;
    return 0;
}

constexpr uint32_t kFirstCapacity = 16;
constexpr size_t   kNameCapacity = 32;
constexpr int32_t  kNone = -1;

// Why rows of a given-up execution stay; the text its record gives.
enum class Reason : uint8_t {
    Nothing,
    OthersChanged,
    Unread,
    SavepointSet,
    NoSavepoint,
    SavepointEnded,
    RollbackFailed
};
struct ReasonRow {
    Reason      mReason;
    const char *mText;
};
constexpr ReasonRow kReasons[] = {
    {Reason::Nothing, ""},
    {Reason::OthersChanged, "another statement of the connection changed rows after them"},
    {Reason::Unread, "a statement of the connection whose text the driver cannot read for certain ran after them"},
    {Reason::SavepointSet, "a savepoint of the connection was set after them"},
    {Reason::NoSavepoint, "the server set no savepoint before them"},
    {Reason::SavepointEnded, "a transaction statement of the connection committed them or ended their savepoint"},
    {Reason::RollbackFailed, "the rollback to their savepoint failed"},
};
static_assert(sizeof(kReasons) / sizeof(kReasons[0]) == (size_t)Reason::RollbackFailed + 1);

const char *textOf(Reason aReason)
{
    for (const ReasonRow &sRow : kReasons) {
        if (sRow.mReason == aReason) {
            return sRow.mText;
        }
    }
    return "";
}

// What a request the driver sends may do to the transaction's rows.
enum class Sends : uint8_t { Nothing, Rows, Writes, Savepoint };

Sends sendsOf(uint8_t aOpID)
{
    switch (aOpID) {
    case CMP_OP_DB_ExecuteV2:
    case CMP_OP_DB_ParamDataInListV2: return Sends::Rows;
    case CMP_OP_DB_LobPutBegin:
    case CMP_OP_DB_LobPut:
    case CMP_OP_DB_LobPutEnd:
    case CMP_OP_DB_LobTrim:
    case CMP_OP_DB_ShardStmtPartialRollback: return Sends::Writes;
    case CMP_OP_DB_SetSavepoint: return Sends::Savepoint;
    default: return Sends::Nothing;
    }
}

/* ---- the journal ---- */

bool holdsUntold(const ulnGiveUpJournal *aJournal)
{
    if (aJournal->mUntoldLost) {
        return true;
    }
    for (uint32_t i = 0; i < aJournal->mCount; i++) {
        if (aJournal->mEntries[i].mUntold) {
            return true;
        }
    }
    return false;
}

bool active(const ulnGiveUpJournal *aJournal)
{
    return aJournal != nullptr && (aJournal->mExecutions > 0 || aJournal->mCount > 0 || aJournal->mUntoldLost);
}

// The connection's transaction ended: rows that ran in it no longer stand.
void nextTransaction(ulnDbc *aDbc)
{
    aDbc->mTransaction = aDbc->mTransaction == UINT32_MAX ? 1 : aDbc->mTransaction + 1;
}

// A rollback undoes what came after aFrom, but never what was committed.
void eraseFrom(ulnGiveUpJournal *aJournal, uint32_t aFrom)
{
    aFrom = aFrom > aJournal->mCommitted ? aFrom : aJournal->mCommitted;
    if (aFrom < aJournal->mCount) {
        aJournal->mCount = aFrom;
    }
}

void eraseAt(ulnGiveUpJournal *aJournal, uint32_t aAt)
{
    memmove(aJournal->mEntries + aAt, aJournal->mEntries + aAt + 1,
            (size_t)(aJournal->mCount - aAt - 1) * sizeof(ulnGiveUpEntry));
    aJournal->mCount--;
}

// Once no execution needs it and nothing untold stands, the journal forgets all.
void prune(ulnGiveUpJournal *aJournal)
{
    if (aJournal->mExecutions == 0 && !holdsUntold(aJournal)) {
        aJournal->mCount = 0;
        aJournal->mCommitted = 0;
        aJournal->mLost = false;
    }
}

void append(ulnGiveUpJournal *aJournal, const ulnGiveUpEntry &aEntry)
{
    if (aJournal->mCount == aJournal->mCapacity) {
        uint32_t sCapacity = aJournal->mCapacity == 0 ? kFirstCapacity : aJournal->mCapacity * 2;
        void    *sGrown = aJournal->mEntries;
        if (vqpMemRealloc(&sGrown, (size_t)sCapacity * sizeof(ulnGiveUpEntry)) != 0) {
            aJournal->mLost = true;
            return;
        }
        aJournal->mEntries = static_cast<ulnGiveUpEntry *>(sGrown);
        aJournal->mCapacity = sCapacity;
    }
    aJournal->mEntries[aJournal->mCount++] = aEntry;
}

// A change by aStmt joins its change just before, when nothing came between.
void noteChange(ulnGiveUpJournal *aJournal, ulnStmt *aStmt, uint32_t aFirst, uint32_t aLast,
                ulnGiveUpEffect aEffect = ulnGiveUpEffect::Rows)
{
    if (aJournal->mCount > aJournal->mCommitted) {
        ulnGiveUpEntry &sLast = aJournal->mEntries[aJournal->mCount - 1];
        if (sLast.mKind == Kind::Change && sLast.mStmt == aStmt && !sLast.mUntold && sLast.mEffect == aEffect) {
            if (aFirst == 0) {
                return;
            }
            if (sLast.mFirst == 0 || sLast.mLast + 1 == aFirst) {
                sLast.mFirst = sLast.mFirst == 0 ? aFirst : sLast.mFirst;
                sLast.mLast = aLast;
                return;
            }
        }
    }
    append(aJournal, {.mStmt = aStmt, .mName = 0, .mFirst = aFirst, .mLast = aLast, .mKind = Kind::Change,
                      .mEffect = aEffect, .mUntold = false});
}

int32_t markOf(const ulnGiveUpJournal *aJournal, const ulnStmt *aStmt)
{
    for (uint32_t i = 0; i < aJournal->mCount; i++) {
        if (aJournal->mEntries[i].mKind == Kind::ExecutionMark && aJournal->mEntries[i].mStmt == aStmt) {
            return (int32_t)i;
        }
    }
    return kNone;
}

// The last savepoint of that name, the application's or an execution's (a text may name
// the driver's own).
int32_t lastSavepointMark(const ulnGiveUpJournal *aJournal, uint64_t aName)
{
    for (uint32_t i = aJournal->mCount; i > 0; i--) {
        if (aJournal->mEntries[i - 1].mKind != Kind::Change && aJournal->mEntries[i - 1].mName == aName) {
            return (int32_t)(i - 1);
        }
    }
    return kNone;
}

// Whether a change after aAfter (kNone: any) may have set savepoints the driver cannot
// tell, so that a rollback to a savepoint after aAfter may end anywhere behind it.
bool unreadAfter(const ulnGiveUpJournal *aJournal, int32_t aAfter)
{
    for (uint32_t i = (uint32_t)(aAfter + 1); i < aJournal->mCount; i++) {
        if (aJournal->mEntries[i].mKind == Kind::Change && aJournal->mEntries[i].mEffect == ulnGiveUpEffect::Unread) {
            return true;
        }
    }
    return false;
}

// Savepoints from aFrom on are gone; the changes behind them stay.
void removeMarksFrom(ulnGiveUpJournal *aJournal, uint32_t aFrom)
{
    for (uint32_t i = aJournal->mCount; i > aFrom; i--) {
        if (aJournal->mEntries[i - 1].mKind != Kind::Change) {
            eraseAt(aJournal, i - 1);
        }
    }
}

// aStmt's entries belong to an execution that is over: they are another statement's now.
void detach(ulnGiveUpJournal *aJournal, const ulnStmt *aStmt)
{
    for (uint32_t i = 0; i < aJournal->mCount; i++) {
        if (aJournal->mEntries[i].mStmt == aStmt) {
            aJournal->mEntries[i].mStmt = nullptr;
        }
    }
}

// What lies behind aStmt's savepoint (at aMark) that a rollback to it would undo besides
// aStmt's own rows.
Reason whatLiesBehind(const ulnGiveUpJournal *aJournal, int32_t aMark, const ulnStmt *aStmt)
{
    for (uint32_t i = (uint32_t)aMark + 1; i < aJournal->mCount; i++) {
        const ulnGiveUpEntry &sEntry = aJournal->mEntries[i];
        if (sEntry.mKind == Kind::SavepointMark) {
            return Reason::SavepointSet;
        }
        if (sEntry.mStmt != aStmt) {
            return sEntry.mEffect == ulnGiveUpEffect::Unread ? Reason::Unread : Reason::OthersChanged;
        }
    }
    return Reason::Nothing;
}

// Whether a statement's execution certainly changes no rows: a transaction statement read
// for certain, whose effect is noted when it ran (ulnExecGiveUpTranRan), or a single query:
// one statement, which the server described as a query once it answered the prepare, and
// which the driver reads as a SELECT before that. Anything else may change rows, a text the
// driver cannot read for certain among them.
bool changesNothing(const ulnStmt *aStmt)
{
    if (aStmt->mTextTran != ULN_PREP_TRAN_NONE) {
        return !ulnPrepTranIsUnread(aStmt->mTextTran);
    }
    if (aStmt->mTextSingle != 1) {
        return false;
    }
    if (aStmt->mIsPrepared == 1) {
        return aStmt->mStatementType == ULN_STMT_TYPE_SELECT || aStmt->mStatementType == ULN_STMT_TYPE_SELECT2;
    }
    return aStmt->mTextResults == ULN_PREP_RESULTS_ROWS;
}

// What a statement's text may do besides changing rows.
ulnGiveUpEffect effectOf(const ulnStmt *aStmt)
{
    return aStmt != nullptr && ulnPrepTranIsUnread(aStmt->mTextTran) ? ulnGiveUpEffect::Unread
                                                                     : ulnGiveUpEffect::Rows;
}

/* ---- the execution's savepoint ---- */

// One name a statement, so that executions of several statements waiting at once never
// take each other's.
uint32_t savepointName(ulnStmt *aStmt, char (&aName)[kNameCapacity])
{
    int sLength = snprintf(aName, sizeof(aName), "ULN_GIVE_UP_%u", ulnStmtLoadId(&aStmt->mStmtCID));
    return sLength > 0 ? (uint32_t)sLength : 0;
}

struct SavepointRequest {
    const char *mName;
    uint32_t    mLength;
};

int32_t writeRollbackTo(ulnFnContext *aFnContext, ulnPtContext *aPtContext, const void *aRequest)
{
    const SavepointRequest *sName = static_cast<const SavepointRequest *>(aRequest);
    return ulnWriteRollbackToSavepointREQ(aFnContext, aPtContext, sName->mName, sName->mLength);
}

int32_t writeRollback(ulnFnContext *aFnContext, ulnPtContext *aPtContext, const void *)
{
    return ulnWriteTransactionREQ(aFnContext, aPtContext, ULN_TRANSACT_ROLLBACK);
}

// Whether rows of the execution may run before the application gives it up: it stops
// for a value at execution after rows of it went. A LOB bound by value is written after
// its row ran, so any value at execution (of any parameter, in any row that runs) stops
// such an execution after rows; without a LOB, a value at execution in a row after the
// first, whose stop comes after the rows before it went (over IPCDA, which carries no
// LOB, where they filled the shared block). In autocommit each row commits (a LOB is
// refused there before it is sent). (The execution asks only for a statement with
// a LOB or output parameter bound, or an array, which rules out every other execution at
// once.) A positioned operation's hidden statement sends its values with its rows, and
// its give-up ends at its cursor (ulnCancel).
enum class GiveUpCase : uint8_t { Never, Now, AtFirstValue };

// Whether a row from aFrom (0-based) on, of the aArray rows, takes a value at execution.
bool valueAtExecutionFrom(ulnStmt *aStmt, uint16_t aParams, uint32_t aFrom, uint32_t aArray)
{
    for (uint32_t p = 1; p <= aParams; p++) {
        ulnDescRec *sApdRec = ulnDescGetDescRec(ulnStmtGetApd(aStmt), (uint16_t)p);
        ulnDescRec *sIpdRec = ulnDescGetDescRec(ulnStmtGetIpd(aStmt), (uint16_t)p);
        if (sApdRec == nullptr || sIpdRec == nullptr || sIpdRec->mInOutType == ULN_PARAM_INOUT_TYPE_OUTPUT) {
            continue;
        }
        for (uint32_t r = aFrom; r < aArray; r++) {
            if (ulnStmtGetAttrParamOperationValue(aStmt, r) == 0 && ulnDescRecIsDataAtExecParam(sApdRec, r) == VQP_TRUE) {
                return true;
            }
        }
    }
    return false;
}

// A LOB's execution is judged at once, and so is an atomic array, whose savepoint must
// come before the unit the server opens for it. Another array is judged where its rows
// meet its first value at execution, or go out before it (ulnExecGiveUpBeforeRowsGo): its
// rows are walked for one only then, and an array that never stops walks none.
GiveUpCase giveUpCaseOf(ulnStmt *aStmt, uint16_t aParams, uint32_t aArray)
{
    ulnDbc *sDbc = aStmt->mParentDbc;
    if (aParams == 0 || aStmt->mParentStmt != nullptr || sDbc == nullptr || sDbc->mAutoCommit != 0) {
        return GiveUpCase::Never;
    }
    for (uint32_t p = 1; p <= aParams; p++) {
        ulnDescRec *sApdRec = ulnDescGetDescRec(ulnStmtGetApd(aStmt), (uint16_t)p);
        ulnDescRec *sIpdRec = ulnDescGetDescRec(ulnStmtGetIpd(aStmt), (uint16_t)p);
        if (sApdRec != nullptr && sIpdRec != nullptr && ulnParamIsLobByValue(sApdRec, sIpdRec)) {
            return valueAtExecutionFrom(aStmt, aParams, 0, aArray == 0 ? 1 : aArray) ? GiveUpCase::Now
                                                                                      : GiveUpCase::Never;
        }
    }
    if (aArray < 2) {
        return GiveUpCase::Never;
    }
    if (ulnExecArrayGoesAtomic(aStmt)) {
        return valueAtExecutionFrom(aStmt, aParams, 1, aArray) ? GiveUpCase::Now : GiveUpCase::Never;
    }
    return GiveUpCase::AtFirstValue;
}

// The journal and the statement's row marks, made when first needed.
bool prepareFor(ulnDbc *aDbc, ulnStmt *aStmt, uint32_t aRows)
{
    if (aDbc->mGiveUpJournal == nullptr) {
        void *sJournal = nullptr;
        if (vqpMemCalloc(&sJournal, 1, sizeof(ulnGiveUpJournal)) != 0) {
            return false;
        }
        aDbc->mGiveUpJournal = static_cast<ulnGiveUpJournal *>(sJournal);
    }
    if (aStmt->mGiveUpRowCapacity < aRows) {
        void *sRows = aStmt->mGiveUpRowTran;
        if (vqpMemRealloc(&sRows, (size_t)aRows * sizeof(uint32_t)) != 0) {
            return false;
        }
        aStmt->mGiveUpRowTran = static_cast<uint32_t *>(sRows);
        aStmt->mGiveUpRowCapacity = aRows;
    }
    memset(aStmt->mGiveUpRowTran, 0, (size_t)aRows * sizeof(uint32_t));
    aStmt->mGiveUpRowsSent = 0;
    return true;
}

/* ---- what a give-up leaves ---- */

// Whether row aRow (0-based) got every value it has whole: a LOB parameter bound by value
// is written after the rows ran, parameter by parameter and row by row, so the LOB phase's
// place tells which are written; a NULL bound by value has nothing to write.
bool rowWhole(ulnStmt *aStmt, uint32_t aRow)
{
    const uint16_t sParams = ulnBindCalcNumberOfParamsToSend(aStmt);
    for (uint16_t p = 1; p <= sParams; p++) {
        ulnDescRec *sApd = ulnDescGetDescRec(ulnStmtGetApd(aStmt), p);
        ulnDescRec *sIpd = ulnDescGetDescRec(ulnStmtGetIpd(aStmt), p);
        if (sApd == nullptr || sIpd == nullptr || !ulnParamIsLobByValue(sApd, sIpd)) {
            continue;
        }
        const bool sWritten =
            aStmt->mGiveUpLobPhase != 0 && (p < aStmt->mProcessingParamNumber ||
                                            (p == aStmt->mProcessingParamNumber && aRow < aStmt->mProcessingLobRowNumber));
        if (sWritten) {
            continue;
        }
        ulnIndLenPtrPair sPair;
        (void)ulnParamRowAddress(aStmt, sApd, aRow, &sPair);
        if (ulnDescRecIsDataAtExecParam(sApd, aRow) != VQP_TRUE &&
            ulnParamLengthValue(aStmt, sApd, &sPair) == SQL_NULL_DATA) {
            continue;
        }
        return false;
    }
    return true;
}

// The rows (0-based) of aStmt's execution that stand on the server: those that ran in
// the transaction that stands, which its requests behind the savepoint carried, minus
// those a rollback of the application's undid since. Without a whole journal, every row
// that ran in it. Worked out in place of the statement's row marks, which its execution,
// now given up, no longer needs: 1 where the row stands, 0 where it does not.
uint32_t *rowsThatStand(const ulnGiveUpJournal *aJournal, ulnStmt *aStmt, uint32_t aRows)
{
    constexpr uint32_t kMayStand = 2;  // a row that ran there, until the journal says it stays
    uint32_t          *sStands = aStmt->mGiveUpRowTran;
    for (uint32_t r = 0; r < aRows; r++) {
        sStands[r] = rowTranOf(aStmt, r) == RowTran::Stands ? kMayStand : 0;
    }
    if (aJournal->mLost) {
        for (uint32_t r = 0; r < aRows; r++) {
            sStands[r] = sStands[r] != 0 ? 1 : 0;
        }
    } else {
        for (uint32_t i = 0; i < aJournal->mCount; i++) {
            const ulnGiveUpEntry &sEntry = aJournal->mEntries[i];
            if (sEntry.mKind != Kind::Change || sEntry.mStmt != aStmt || sEntry.mFirst == 0) {
                continue;
            }
            for (uint32_t r = sEntry.mFirst; r <= sEntry.mLast && r <= aRows; r++) {
                sStands[r - 1] = sStands[r - 1] != 0 ? 1 : 0;
            }
        }
    }
    for (uint32_t r = 0; r < aRows; r++) {
        sStands[r] = sStands[r] == 1 ? 1 : 0;
    }
    return sStands;
}

// "row 2", "rows 1 to 3, 5": the standing rows, in runs; a list too long for the record
// ends in "...".
void describeRows(const uint32_t *aStands, uint32_t aRows, uint32_t aStanding, char *aText, size_t aCapacity)
{
    size_t sUsed = (size_t)snprintf(aText, aCapacity, aStanding == 1 ? "row " : "rows ");
    bool   sFirst = true;
    for (uint32_t r = 0; r < aRows; r++) {
        if (aStands[r] == 0) {
            continue;
        }
        uint32_t sEnd = r;
        while (sEnd + 1 < aRows && aStands[sEnd + 1] != 0) {
            sEnd++;
        }
        char sRun[32];
        const char *sComma = sFirst ? "" : ", ";
        sFirst = false;
        int         sLength = sEnd == r ? snprintf(sRun, sizeof(sRun), "%s%u", sComma, r + 1)
                                        : snprintf(sRun, sizeof(sRun), "%s%u to %u", sComma, r + 1, sEnd + 1);
        if (sLength <= 0 || sUsed + (size_t)sLength + 4 >= aCapacity) {
            snprintf(aText + sUsed, aCapacity - sUsed, "...");
            return;
        }
        memcpy(aText + sUsed, sRun, (size_t)sLength + 1);
        sUsed += (size_t)sLength;
        r = sEnd;
    }
}

// The rows of a given-up execution that could not be undone stay: each row's status says
// what it holds, and the call says which rows stay and why (aTell), or the connection's
// next commit is refused for them (they are untold).
void leaveRows(ulnFnContext *aFnContext, ulnGiveUpJournal *aJournal, ulnStmt *aStmt, Reason aWhy, bool aTell)
{
    const uint32_t sRows = rowsOf(aStmt);
    uint32_t      *sStands = rowsThatStand(aJournal, aStmt, sRows);
    uint32_t       sStanding = 0;
    for (uint32_t r = 0; r < sRows; r++) {
        sStanding += sStands[r];
    }
    if (sStanding == 0) {
        ulnExecMarkRowsUndone(aStmt);  // a rollback of the application's undid them all
        return;
    }
    const int16_t   sBefore = aFnContext->mSqlReturn;
    const uint16_t *sStatus = ulnStmtGetAttrParamStatusPtr(aStmt);
    for (uint32_t r = 0; r < sRows; r++) {
        if (sStands[r] == 0) {
            if (sStatus == nullptr || sStatus[r] != SQL_PARAM_ERROR) {
                ulnStmtSetAttrParamStatusValue(aStmt, r, SQL_PARAM_UNUSED);
            }
            continue;
        }
        // 2: a row that stays without all of its values, which its record names.
        sStands[r] = rowWhole(aStmt, r) ? 1 : 2;
        if (sStands[r] == 2) {
            ulnStmtSetAttrParamStatusValue(aStmt, r, SQL_PARAM_ERROR);
        }
    }
    if (aTell) {
        char sList[160];
        describeRows(sStands, sRows, sStanding, sList, sizeof(sList));
        (void)ulnError(aFnContext,
                       ulnExecIsAtomicArray(aStmt) ? ULN_EI_01000_GIVEN_UP_ATOMIC_STAYS : ULN_EI_01000_GIVEN_UP_ROWS_STAY,
                       sList, textOf(aWhy));
        for (uint32_t r = 0; r < sRows; r++) {
            if (sStands[r] == 2) {
                (void)ulnErrorExtended(aFnContext, (int32_t)r + 1, SQL_COLUMN_NUMBER_UNKNOWN,
                                       ULN_EI_01000_GIVEN_UP_ROW_NOT_WHOLE, (int)(r + 1));
            }
        }
        if (sBefore == SQL_ERROR) {
            ulnSetReturnCode(aFnContext, SQL_ERROR);  // the call failed for its own reason too
        }
    } else {
        // What a COMMIT text of the application's committed is the application's doing.
        for (uint32_t i = aJournal->mCommitted; i < aJournal->mCount; i++) {
            ulnGiveUpEntry &sEntry = aJournal->mEntries[i];
            sEntry.mUntold = sEntry.mUntold || (sEntry.mKind == Kind::Change && sEntry.mStmt == aStmt);
        }
        aJournal->mUntoldLost = aJournal->mUntoldLost || aJournal->mLost;
    }
}

// A given-up execution's processed count counts the rows that went to the server (ran,
// or were refused there) or that failed before they went, whatever became of them since:
// not a row held back or asked for and never sent.
void countRowsSent(ulnStmt *aStmt)
{
    ulnStmtSetParamsProcessedValue(aStmt, aStmt->mGiveUpRowsSent);
}

// Whether a transaction may have ended under rows of the execution: what an execution
// that notes no rows pays for the question when none did.
bool mayHaveEndedUnder(ulnStmt *aStmt)
{
    if (notesRows(aStmt)) {
        return true;
    }
    return aStmt->mParentDbc != nullptr &&
           (aStmt->mRowsRolledBackAt != 0 ||
            (aStmt->mRowsTran != 0 && aStmt->mRowsTran != aStmt->mParentDbc->mTransaction));
}

// Rows of the execution ran in a transaction that has ended since (the server rolled it
// back): none of them stands, and nothing of them is left to undo. Each says
// SQL_PARAM_ERROR, and a row noted is a row that ran no more, so that what follows judges
// only rows that may stand (of the next transaction, where the server ran some after its
// rollback); the execution's total of affected rows counts the results of the rows that
// stand. Asked again, it finds nothing more. False where no row's transaction ended.
bool forgetEndedRows(ulnStmt *aStmt)
{
    if (!mayHaveEndedUnder(aStmt)) {
        return false;
    }
    bool     sEnded = false;
    uint64_t sStanding = 0;
    for (vqlListNode *sNode = aStmt->mResultList.mNext; sNode != nullptr && sNode != &aStmt->mResultList;
         sNode = sNode->mNext) {
        const ulnResult *sResult = static_cast<const ulnResult *>(sNode->mData);
        switch (rowTranOf(aStmt, sResult->mFromRowNumber)) {
        case RowTran::Ended:
            ulnExecMarkRowsUnanswered(aStmt, sResult->mFromRowNumber + 1, sResult->mToRowNumber + 1,
                                      ULN_EXEC_ROW_FAILED);
            sEnded = true;
            break;
        case RowTran::Stands:
            if (sResult->mAffectedRowCount > 0) {
                sStanding += (uint64_t)sResult->mAffectedRowCount *
                             (sResult->mToRowNumber - sResult->mFromRowNumber + 1);
            }
            break;
        case RowTran::NotRun: break;  // a noted row forgotten before
        }
    }
    // A noted row may have run without a result of its own (an atomic array's row sent by
    // itself).
    const uint32_t sRows = notesRows(aStmt) ? rowsOf(aStmt) : 0;
    for (uint32_t r = 0; r < sRows; r++) {
        if (rowTranOf(aStmt, r) == RowTran::Ended) {
            ulnExecMarkRowsUnanswered(aStmt, r + 1, r + 1, ULN_EXEC_ROW_FAILED);
            aStmt->mGiveUpRowTran[r] = 0;
            sEnded = true;
        }
    }
    if (sEnded) {
        aStmt->mTotalAffectedRowCount = sStanding;
    }
    return sEnded;
}

enum class Rollback { Undone, Refused, SessionGone };

// The rollback to the execution's savepoint, in an exchange of its own. A call that failed
// (a value or piece refused) gives its execution up as well: the exchange is judged by
// itself, and the call keeps its own code when it worked.
Rollback rollBackTo(ulnFnContext *aFnContext, ulnDbc *aDbc, ulnStmt *aStmt)
{
    char                   sName[kNameCapacity];
    const SavepointRequest sRequest = {.mName = sName, .mLength = savepointName(aStmt, sName)};
    const int16_t          sBefore = aFnContext->mSqlReturn;
    ulnSetReturnCode(aFnContext, SQL_SUCCESS);
    if (ulnEndTranExchange(aFnContext, aDbc, writeRollbackTo, &sRequest, false) != 0) {
        ulnSetReturnCode(aFnContext, SQL_ERROR);
        return aDbc->mIsConnected == 1 ? Rollback::Refused : Rollback::SessionGone;
    }
    if (sBefore != SQL_SUCCESS) {
        ulnSetReturnCode(aFnContext, sBefore);
    }
    return Rollback::Undone;
}

// The execution's savepoint, in front of its rows, in their message: the server sets it
// before the first row runs, and the execution costs no exchange more.
int32_t setSavepoint(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt, uint32_t aRows)
{
    ulnDbc *sDbc = aStmt->mParentDbc;
    if (!prepareFor(sDbc, aStmt, aRows == 0 ? 1 : aRows)) {
        (void)ulnError(aFnContext, ULN_EI_HY001_MEMORY, "ulnExecGiveUpBegin");
        return -1;
    }
    char     sName[kNameCapacity];
    uint32_t sLength = savepointName(aStmt, sName);
    if (ulnWriteSetSavepointREQ(aFnContext, aPtContext, sName, sLength) != 0) {
        return -1;
    }
    detach(sDbc->mGiveUpJournal, aStmt);
    aStmt->mGiveUpSavepoint = ULN_GIVE_UP_SAVEPOINT_ASKED;
    aStmt->mGiveUpLobPhase = 0;
    sDbc->mGiveUpJournal->mExecutions++;
    return 0;
}

}  // namespace

int32_t ulnExecGiveUpBegin(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt, uint16_t aParams,
                           uint32_t aRows)
{
    const GiveUpCase sCase = giveUpCaseOf(aStmt, aParams, aRows);
    aStmt->mGiveUpAtFirstValue = sCase == GiveUpCase::AtFirstValue ? 1 : 0;
    return sCase == GiveUpCase::Now ? setSavepoint(aFnContext, aPtContext, aStmt, aRows) : 0;
}

int32_t ulnExecGiveUpBeforeRowsGo(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt,
                                  uint16_t aParams, uint32_t aRow, uint32_t aRows, bool aAtExec)
{
    if (aStmt->mGiveUpAtFirstValue == 0) {
        return 0;
    }
    aStmt->mGiveUpAtFirstValue = 0;
    // A value at execution after the first row stops the execution after the rows before
    // it went; the first row's own, where a later row takes one too.
    const bool sStopsAfterRows = aAtExec ? aRow >= 1 || valueAtExecutionFrom(aStmt, aParams, 1, aRows)
                                         : valueAtExecutionFrom(aStmt, aParams, aRow + 1, aRows);
    return sStopsAfterRows ? setSavepoint(aFnContext, aPtContext, aStmt, aRows) : 0;
}

void ulnExecGiveUpNoteSent(ulnDbc *aDbc, const ulnAwaited *aRequests, uint32_t aCount)
{
    ulnGiveUpJournal *sJournal = aDbc->mGiveUpJournal;
    if (!active(sJournal)) {
        return;
    }
    for (uint32_t i = 0; i < aCount; i++) {
        const ulnAwaited &sRequest = aRequests[i];
        switch (sendsOf(sRequest.mOpID)) {
        case Sends::Savepoint:
            if (sRequest.mOwner != nullptr && sRequest.mOwner->mGiveUpSavepoint == ULN_GIVE_UP_SAVEPOINT_ASKED &&
                markOf(sJournal, sRequest.mOwner) == kNone) {
                char           sName[kNameCapacity];
                const uint32_t sLength = savepointName(sRequest.mOwner, sName);
                append(sJournal, {.mStmt = sRequest.mOwner, .mName = ulnPrepSavepointKey(sName, (int32_t)sLength),
                                  .mFirst = 0, .mLast = 0, .mKind = Kind::ExecutionMark,
                                  .mEffect = ulnGiveUpEffect::Rows, .mUntold = false});
            }
            break;
        case Sends::Rows: {
            const bool sOwnRows = sRequest.mStmt != nullptr && sRequest.mStmt == sRequest.mOwner;
            for (uint32_t r = sOwnRows ? sRequest.mFirstRow : 1; sOwnRows && r >= 1 && r <= sRequest.mLastRow; r++) {
                ulnExecGiveUpRowRan(sRequest.mStmt, r - 1);
            }
            // A positioned change runs on its cursor's hidden statement, in the cursor's name.
            const ulnStmt *sRunner = sRequest.mStmt != nullptr ? sRequest.mStmt : sRequest.mOwner;
            if (sRunner != nullptr && changesNothing(sRunner)) {
                break;
            }
            noteChange(sJournal, sRequest.mOwner, sOwnRows ? sRequest.mFirstRow : 0, sOwnRows ? sRequest.mLastRow : 0,
                       effectOf(sRunner));
            break;
        }
        case Sends::Writes: noteChange(sJournal, sRequest.mOwner, 0, 0); break;
        case Sends::Nothing: break;
        }
    }
}

void ulnExecGiveUpServerRolledBack(ulnDbc *aDbc, const ulnErrorMgr *aRecord, ulnStmt *aStmt, uint32_t aRow)
{
    const uint32_t    sEnded = aDbc->mTransaction;
    ulnGiveUpJournal *sJournal = aDbc->mGiveUpJournal;
    if (sJournal != nullptr) {
        sJournal->mRolledBack = *aRecord;
        sJournal->mRolledBackEnded = sEnded;
    }
    // Untold rows went with the rest: no commit need be refused for them.
    ulnExecGiveUpTransactionEnded(aDbc);
    if (aStmt == nullptr || aRow == 0) {
        return;
    }
    // The server goes on after the row it rolled back: the rows of the execution after it
    // ran in the next transaction, whether their replies came before this one or come
    // after it.
    if (notesRows(aStmt)) {
        for (uint32_t r = aRow; r < rowsOf(aStmt); r++) {
            if (aStmt->mGiveUpRowTran[r] == sEnded) {
                aStmt->mGiveUpRowTran[r] = aDbc->mTransaction;
            }
        }
    }
    if (aRow > aStmt->mRowsRolledBackAt) {
        aStmt->mRowsRolledBackAt = aRow;
        aStmt->mRowsTran = aDbc->mTransaction;
    }
}

void ulnExecGiveUpRowsGo(ulnStmt *aStmt, bool aStarts)
{
    if (aStarts) {
        aStmt->mRowsRolledBackAt = 0;
        aStmt->mGiveUpAtFirstValue = 0;
    }
    if (aStmt->mParentDbc != nullptr) {
        aStmt->mRowsTran = aStmt->mParentDbc->mTransaction;
    }
}

void ulnExecGiveUpRowRan(ulnStmt *aStmt, uint32_t aRowIndex)
{
    if (notesRows(aStmt) && aRowIndex < aStmt->mGiveUpRowCapacity) {
        aStmt->mGiveUpRowTran[aRowIndex] = aStmt->mParentDbc->mTransaction;
        aStmt->mGiveUpRowsSent = aRowIndex + 1 > aStmt->mGiveUpRowsSent ? aRowIndex + 1 : aStmt->mGiveUpRowsSent;
    }
}

bool ulnExecGiveUpLost(ulnStmt *aStmt) { return endedUnder(aStmt) != 0; }

bool ulnExecGiveUpTellLost(ulnFnContext *aFnContext, ulnStmt *aStmt)
{
    const uint32_t sEnded = endedUnder(aStmt);
    if (sEnded == 0) {
        return false;
    }
    const ulnGiveUpJournal *sJournal = journalOf(aStmt);
    if (sJournal->mRolledBackEnded == sEnded) {
        ulnErrorMgr sRecord = sJournal->mRolledBack;
        (void)ulnErrorAddDiagRec(aFnContext, &sRecord, SQL_NO_ROW_NUMBER, SQL_COLUMN_NUMBER_UNKNOWN);
    } else {
        (void)ulnError(aFnContext, ULN_EI_25S03_WAITING_TRAN_ENDED);
    }
    ulnSetReturnCode(aFnContext, SQL_ERROR);
    // Told: the give-up that follows the failed call finds those rows gone.
    (void)forgetEndedRows(aStmt);
    countRowsSent(aStmt);
    return true;
}

void ulnExecGiveUpSavepointSet(ulnStmt *aStmt)
{
    if (aStmt->mGiveUpSavepoint == ULN_GIVE_UP_SAVEPOINT_ASKED) {
        aStmt->mGiveUpSavepoint = ULN_GIVE_UP_SAVEPOINT_SET;
    }
}

bool ulnExecGiveUpSavepointRefused(ulnStmt *aStmt)
{
    if (aStmt->mGiveUpSavepoint != ULN_GIVE_UP_SAVEPOINT_ASKED) {
        return false;
    }
    aStmt->mGiveUpSavepoint = ULN_GIVE_UP_SAVEPOINT_REFUSED;
    ulnGiveUpJournal *sJournal = aStmt->mParentDbc->mGiveUpJournal;
    int32_t           sMark = sJournal != nullptr ? markOf(sJournal, aStmt) : kNone;
    if (sMark != kNone) {
        eraseAt(sJournal, (uint32_t)sMark);
    }
    return true;
}

void ulnExecGiveUpTranRan(ulnDbc *aDbc, uint8_t aTran, uint64_t aName)
{
    if (aDbc == nullptr) {
        return;
    }
    ulnGiveUpJournal *sJournal = aDbc->mGiveUpJournal;
    if (aTran == ULN_PREP_TRAN_COMMIT || aTran == ULN_PREP_TRAN_ROLLBACK) {
        nextTransaction(aDbc);
    }
    if (!active(sJournal)) {
        return;
    }
    int32_t sAt = kNone;
    switch (aTran) {
    case ULN_PREP_TRAN_COMMIT:
        removeMarksFrom(sJournal, 0);
        sJournal->mCommitted = sJournal->mCount;
        break;
    case ULN_PREP_TRAN_ROLLBACK: eraseFrom(sJournal, 0); break;
    case ULN_PREP_TRAN_SAVEPOINT:
        append(sJournal, {.mStmt = nullptr, .mName = aName, .mFirst = 0, .mLast = 0, .mKind = Kind::SavepointMark,
                          .mEffect = ulnGiveUpEffect::Rows, .mUntold = false});
        break;
    case ULN_PREP_TRAN_RELEASE:
        // A savepoint set before the journal began takes every later one with it.
        sAt = lastSavepointMark(sJournal, aName);
        removeMarksFrom(sJournal, sAt == kNone ? 0 : (uint32_t)sAt);
        break;
    case ULN_PREP_TRAN_ROLLBACK_TO:
        // The savepoint stays; a savepoint set before the journal began undoes all of it.
        // Where a text behind it may have set a savepoint of that name, the rollback may
        // have ended there: nothing behind it is taken for undone.
        sAt = lastSavepointMark(sJournal, aName);
        if (!unreadAfter(sJournal, sAt)) {
            eraseFrom(sJournal, sAt == kNone ? 0 : (uint32_t)sAt + 1);
        }
        break;
    default: break;
    }
    prune(sJournal);
}

bool ulnExecGiveUpRollbackToSparesWaiting(ulnDbc *aDbc, uint64_t aName)
{
    const ulnGiveUpJournal *sJournal = aDbc->mGiveUpJournal;
    if (!active(sJournal) || sJournal->mLost) {
        return false;
    }
    const int32_t sAt = lastSavepointMark(sJournal, aName);
    if (sAt == kNone || unreadAfter(sJournal, sAt)) {
        return false;
    }
    for (vqlListNode *sNode = aDbc->mStmtList.mNext; sNode != &aDbc->mStmtList; sNode = sNode->mNext) {
        const ulnStmt *sStmt = static_cast<const ulnStmt *>(sNode->mData);
        if (!ulnObjectIsBusyState(sStmt->mObj.mState)) {
            continue;
        }
        if (sStmt->mGiveUpSavepoint == ULN_GIVE_UP_SAVEPOINT_NONE) {
            return false;
        }
        // Its mark, its rows and its LOB writes: none may lie behind the savepoint.
        for (uint32_t i = (uint32_t)sAt + 1; i < sJournal->mCount; i++) {
            if (sJournal->mEntries[i].mStmt == sStmt) {
                return false;
            }
        }
    }
    return true;
}

void ulnExecGiveUpLobPhaseBegins(ulnStmt *aStmt)
{
    if (aStmt->mGiveUpSavepoint != ULN_GIVE_UP_SAVEPOINT_NONE) {
        aStmt->mGiveUpLobPhase = 1;
    }
}

void ulnExecGiveUpRowNotRun(ulnStmt *aStmt, uint32_t aRowIndex)
{
    // A row that fails in the LOB phase ran: its value is what failed. A row that ran in a
    // transaction since ended keeps saying so, whatever its status becomes.
    if (notesRows(aStmt) && aStmt->mGiveUpLobPhase == 0 && rowTranOf(aStmt, aRowIndex) == RowTran::Stands) {
        aStmt->mGiveUpRowTran[aRowIndex] = 0;
    }
}

void ulnExecGiveUpRowFailed(ulnStmt *aStmt, uint32_t aRowIndex)
{
    ulnExecGiveUpRowNotRun(aStmt, aRowIndex);
    if (aStmt->mGiveUpSavepoint != ULN_GIVE_UP_SAVEPOINT_NONE && aRowIndex < aStmt->mGiveUpRowCapacity &&
        aRowIndex + 1 > aStmt->mGiveUpRowsSent) {
        aStmt->mGiveUpRowsSent = aRowIndex + 1;  // processed: its status says why it failed
    }
}

void ulnExecGiveUpCompleted(ulnFnContext *aFnContext, ulnStmt *aStmt)
{
    // Where the server ran rows after one of them it rolled back, the call failed before
    // any LOB of theirs was written: each stays in the next transaction without it, and
    // says so.
    const bool sRanAfterRollback = aStmt->mRowsRolledBackAt != 0;
    (void)forgetEndedRows(aStmt);
    if (sRanAfterRollback && aStmt->mHasLobParam != 0 && aFnContext->mSqlReturn == SQL_ERROR) {
        const uint32_t  sRows = paramRowsOf(aStmt);
        const uint16_t *sStatus = ulnStmtGetAttrParamStatusPtr(aStmt);
        for (uint32_t r = 0; sStatus != nullptr && r < sRows; r++) {
            if ((sStatus[r] == SQL_PARAM_SUCCESS || sStatus[r] == SQL_PARAM_SUCCESS_WITH_INFO) && !rowWhole(aStmt, r)) {
                ulnStmtSetAttrParamStatusValue(aStmt, r, SQL_PARAM_ERROR);
                (void)ulnErrorExtended(aFnContext, (int32_t)r + 1, SQL_COLUMN_NUMBER_UNKNOWN,
                                       ULN_EI_01000_GIVEN_UP_ROW_NOT_WHOLE, (int)(r + 1));
            }
        }
        ulnSetReturnCode(aFnContext, SQL_ERROR);
    }
    ulnExecGiveUpFinished(aStmt);
}

void ulnExecGiveUpFinished(ulnStmt *aStmt)
{
    // Over: nothing judges its rows any more, whatever the connection's transactions do.
    aStmt->mRowsTran = 0;
    aStmt->mRowsRolledBackAt = 0;
    aStmt->mGiveUpAtFirstValue = 0;
    if (aStmt->mGiveUpSavepoint == ULN_GIVE_UP_SAVEPOINT_NONE) {
        return;
    }
    aStmt->mGiveUpSavepoint = ULN_GIVE_UP_SAVEPOINT_NONE;
    aStmt->mGiveUpLobPhase = 0;
    ulnGiveUpJournal *sJournal = aStmt->mParentDbc != nullptr ? aStmt->mParentDbc->mGiveUpJournal : nullptr;
    if (sJournal == nullptr) {
        return;
    }
    int32_t sMark = markOf(sJournal, aStmt);
    if (sMark != kNone) {
        eraseAt(sJournal, (uint32_t)sMark);
    }
    detach(sJournal, aStmt);
    if (sJournal->mExecutions > 0) {
        sJournal->mExecutions--;
    }
    prune(sJournal);
}

void ulnExecUndoGivenUp(ulnFnContext *aFnContext, ulnStmt *aStmt, bool aTell)
{
    ulnDbc           *sDbc = aStmt->mParentDbc;
    ulnGiveUpJournal *sJournal = sDbc != nullptr ? sDbc->mGiveUpJournal : nullptr;
    if (aStmt->mGiveUpSavepoint == ULN_GIVE_UP_SAVEPOINT_NONE || sJournal == nullptr || sDbc->mIsConnected != 1) {
        ulnExecGiveUpFinished(aStmt);  // nothing of it ran, or the session took the transaction along
        return;
    }
    countRowsSent(aStmt);
    // A call that failed has told why (the server's record, met by its own request or
    // told at its start): only a give-up that did not fail says what became of the rows.
    if (forgetEndedRows(aStmt) && aTell && aFnContext->mSqlReturn != SQL_ERROR) {
        (void)ulnError(aFnContext, ULN_EI_01000_GIVEN_UP_SERVER_ROLLED_BACK);
    }
    const int32_t sMark = markOf(sJournal, aStmt);
    Reason        sWhy = Reason::NoSavepoint;
    if (sMark == kNone) {
        // Refused, never sent, or ended by a transaction statement of the connection.
        sWhy = aStmt->mGiveUpSavepoint == ULN_GIVE_UP_SAVEPOINT_SET ? Reason::SavepointEnded : Reason::NoSavepoint;
    } else if (sJournal->mLost) {
        sWhy = Reason::OthersChanged;
    } else if (aStmt->mGiveUpSavepoint == ULN_GIVE_UP_SAVEPOINT_SET) {
        sWhy = whatLiesBehind(sJournal, sMark, aStmt);
        if (sWhy == Reason::Nothing) {
            switch (rollBackTo(aFnContext, sDbc, aStmt)) {
            case Rollback::Undone:
                eraseFrom(sJournal, (uint32_t)sMark);
                ulnExecGiveUpFinished(aStmt);
                ulnExecMarkRowsUndone(aStmt);  // nothing of the execution stays
                return;
            case Rollback::SessionGone: ulnExecGiveUpFinished(aStmt); return;
            case Rollback::Refused: sWhy = Reason::RollbackFailed; break;
            }
        }
    }
    leaveRows(aFnContext, sJournal, aStmt, sWhy, aTell);
    ulnExecGiveUpFinished(aStmt);
}

bool ulnExecGiveUpHasUntold(ulnDbc *aDbc)
{
    return aDbc != nullptr && aDbc->mGiveUpJournal != nullptr && holdsUntold(aDbc->mGiveUpJournal);
}

int32_t ulnExecGiveUpRefuseCommit(ulnFnContext *aFnContext, ulnDbc *aDbc, ulnPtContext *aPtContext)
{
    int32_t sRc = 0;
    if (aPtContext == nullptr) {
        sRc = ulnEndTranExchange(aFnContext, aDbc, writeRollback, nullptr, true);
    } else if ((sRc = ulnWriteTransactionREQ(aFnContext, aPtContext, ULN_TRANSACT_ROLLBACK)) == 0) {
        sRc = ulnFlushAndReadProtocol(aFnContext, aPtContext, aDbc->mConnectionTimeoutUsec);
    }
    if (sRc != 0) {
        return -1;
    }
    ulnExecGiveUpTransactionEnded(aDbc);
    (void)ulnError(aFnContext, ULN_EI_25S03_GIVEN_UP_ROLLED_BACK);
    return 0;
}

void ulnExecGiveUpTransactionEnded(ulnDbc *aDbc)
{
    nextTransaction(aDbc);
    ulnGiveUpJournal *sJournal = aDbc->mGiveUpJournal;
    if (sJournal != nullptr) {
        sJournal->mCount = 0;
        sJournal->mCommitted = 0;
        sJournal->mLost = false;
        sJournal->mUntoldLost = false;
    }
}

void ulnExecGiveUpForgetStatement(ulnDbc *aDbc, ulnStmt *aStmt)
{
    ulnExecGiveUpFinished(aStmt);
    if (aDbc->mGiveUpJournal != nullptr) {
        detach(aDbc->mGiveUpJournal, aStmt);
    }
}

void ulnExecGiveUpRelease(ulnDbc *aDbc)
{
    if (aDbc->mGiveUpJournal != nullptr) {
        vqpMemFree(aDbc->mGiveUpJournal->mEntries);
        vqpMemFree(aDbc->mGiveUpJournal);
        aDbc->mGiveUpJournal = nullptr;
    }
}
