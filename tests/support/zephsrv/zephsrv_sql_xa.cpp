// The SQL mode's XA: the two requests' decoders, the two replies' encoders, and the
// branch operations with real effects on SQLite (see zephsrv_sql_xa.h).
//
// Choices where the XA standard leaves room: a session works in at most one branch; a
// branch another session works in cannot be joined, prepared, committed or rolled back
// (XAER_PROTO); end with TMFAIL rolls the work back at once and makes the branch
// rollback-only (its prepare or one-phase commit answers XA_RBROLLBACK); a prepared
// branch that changed nothing is committed at once (XA_RDONLY) and forgotten; recover
// sends every prepared or heuristically completed branch whatever the count asked; a
// session that closes while working in a branch rolls that branch back.
#include "support/zephsrv/zephsrv_sql_session.h"

#include <cstdio>
#include <utility>

namespace zeph::test::sql {

namespace {

constexpr int32_t kXaOk = 0, kXaRdonly = 3, kXaHeurcom = 7, kXaRbrollback = 100;
constexpr int32_t kXaerRmerr = -3, kXaerNota = -4, kXaerInval = -5, kXaerProto = -6, kXaerDupid = -8;
constexpr int64_t kTmJoin = 0x00200000, kTmResume = 0x08000000, kTmSuspend = 0x02000000, kTmFail = 0x20000000,
                  kTmOnePhase = 0x40000000;
constexpr uint8_t kXaOpen = 1, kXaClose = 2, kXaStart = 3, kXaEnd = 4, kXaPrepare = 5, kXaCommit = 6,
                  kXaRollback = 7, kXaForget = 8, kXaRecover = 9, kXaHeuristicCompleted = 128;

const char *xaOpName(uint8_t aOp)
{
    switch (aOp) {
    case kXaOpen: return "Open";
    case kXaClose: return "Close";
    case kXaStart: return "Start";
    case kXaEnd: return "End";
    case kXaPrepare: return "Prepare";
    case kXaCommit: return "Commit";
    case kXaRollback: return "Rollback";
    case kXaForget: return "Forget";
    case kXaRecover: return "Recover";
    case kXaHeuristicCompleted: return "HeuristicCompleted";
    default: return "Unknown";
    }
}

const char *stateName(SqlXaState aState)
{
    switch (aState) {
    case SqlXaState::Active: return "active";
    case SqlXaState::Idle: return "idle";
    case SqlXaState::Suspended: return "suspended";
    case SqlXaState::RollbackOnly: return "rollback-only";
    case SqlXaState::Prepared: return "prepared";
    case SqlXaState::HeuristicCommitted: return "heuristically-committed";
    }
    return "?";
}

// Each length is bounded before they are added: lengths from the wire may be anything,
// and a sum that wraps must not pass for a short XID.
bool xidValid(const SqlXid &aXid)
{
    return aXid.mGtrid >= 0 && aXid.mGtrid <= 128 && aXid.mBqual >= 0 && aXid.mBqual <= 128 - aXid.mGtrid;
}

// Two XIDs are one branch when their format and the bytes their lengths cover agree.
std::string xidKey(const SqlXid &aXid)
{
    size_t sUsed = xidValid(aXid) ? (size_t)(aXid.mGtrid + aXid.mBqual) : aXid.mData.size();
    return sqlBE((uint64_t)aXid.mFormat, 8) + sqlBE((uint64_t)aXid.mGtrid, 8) + sqlBE((uint64_t)aXid.mBqual, 8) +
           aXid.mData.substr(0, sUsed);
}

std::string xidWire(const SqlXid &aXid)
{
    return sqlBE((uint64_t)aXid.mFormat, 8) + sqlBE((uint64_t)aXid.mGtrid, 8) + sqlBE((uint64_t)aXid.mBqual, 8) +
           aXid.mData;
}

SqlXid xidFromWire(const std::string &aWire)
{
    SqlReader sReader(reinterpret_cast<const uint8_t *>(aWire.data()), aWire.size());
    SqlXid    sXid;
    sXid.mFormat = (int64_t)sReader.u64();
    sXid.mGtrid = (int64_t)sReader.u64();
    sXid.mBqual = (int64_t)sReader.u64();
    sXid.mData = sReader.bytes(128);
    return sXid;
}

std::string xidText(const SqlXid &aXid)
{
    size_t sGtrid = xidValid(aXid) ? (size_t)aXid.mGtrid : 0;
    size_t sBqual = xidValid(aXid) ? (size_t)aXid.mBqual : 0;
    return std::to_string(aXid.mFormat) + ":" + sqlHex(aXid.mData.substr(0, sGtrid)) + ":" +
           sqlHex(aXid.mData.substr(sGtrid, sBqual));
}

// The XA fault rule for this request, counted as faultFor counted it; null when none.
const SqlFaultRule *xaFault(SqlShared &aShared, uint8_t aOp)
{
    std::lock_guard<std::mutex> sLock(aShared.mMutex);
    uint32_t                    sCount = aShared.mOpCounts[aOp];
    for (const SqlFaultRule &sRule : aShared.mConfig.mFaults) {
        if (sRule.mSessionMessage == 0 && sRule.mOp == aOp && sRule.mOccurrence == sCount &&
            (sRule.mFault == SqlFault::XaCode || sRule.mFault == SqlFault::XaAnnounce ||
             sRule.mFault == SqlFault::XaBadXid || sRule.mFault == SqlFault::XaHeuristic ||
             sRule.mFault == SqlFault::XaRollbackOnly)) {
            return &sRule;
        }
    }
    return nullptr;
}

bool exec(sqlite3 *aDb, const char *aSql) { return sqlite3_exec(aDb, aSql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// Prepares the session's statements again on the handle it now works on.
void movePrepared(SqlSession &aSession)
{
    auto sMove = [&](sqlite3_stmt **aStmt) {
        if (*aStmt == nullptr || sqlite3_db_handle(*aStmt) == aSession.mDb) {
            return;
        }
        sqlite3_stmt *sNew = nullptr;
        if (sqlite3_prepare_v2(aSession.mDb, sqlite3_sql(*aStmt), -1, &sNew, nullptr) != SQLITE_OK) {
            sNew = nullptr;  // executing it now fails as for a statement whose text is gone
        }
        sqlite3_finalize(*aStmt);
        *aStmt = sNew;
    };
    for (auto &[sId, sStatement] : aSession.mStatements) {
        sMove(&sStatement->mStmt);
        for (sqlite3_stmt *&sMore : sStatement->mMoreStmts) {
            sMove(&sMore);
        }
    }
}

// The session works in the branch: on its handle, with its transaction's locators and
// statement marks, and the handle's callbacks serve the session; its own are kept aside.
void enterBranch(SqlSession &aSession, const std::string &aKey, SqlXaBranch &aBranch)
{
    aBranch.mOwner = aSession.mId;
    aBranch.mState = SqlXaState::Active;
    aBranch.mHolder->mWorker = &aSession;
    aSession.mXaBranch = aKey;
    aSession.mOwnDb = aSession.mDb;
    aSession.mDb = aBranch.mDb;
    aSession.mOwnTx = std::exchange(aSession.mTx, {});
    aSession.mTx = std::exchange(aBranch.mHolder->mTx, {});
    movePrepared(aSession);
}

// The branch keeps what the session did in it (locators a resume or a join finds again,
// or that end with the branch) and the session goes back to its own.
void leaveBranch(SqlSession &aSession, SqlXaBranch &aBranch)
{
    aBranch.mOwner = 0;
    aBranch.mHolder->mWorker = nullptr;
    aBranch.mHolder->mTx = std::exchange(aSession.mTx, {});
    aSession.mXaBranch.clear();
    aSession.mDb = aSession.mOwnDb;
    aSession.mOwnDb = nullptr;
    aSession.mTx = std::exchange(aSession.mOwnTx, {});
    movePrepared(aSession);
}

int32_t xaStart(SqlSession &aSession, SqlXaRegistry &aXa, const SqlRequest &aRequest)
{
    if (!aSession.mXaBranch.empty()) {
        return kXaerProto;
    }
    const std::string sKey = xidKey(aRequest.mXid);
    auto              sFound = aXa.mBranches.find(sKey);
    if ((aRequest.mXaFlags & (kTmJoin | kTmResume)) != 0) {
        if (sFound == aXa.mBranches.end()) {
            return kXaerNota;
        }
        SqlXaState sWanted = (aRequest.mXaFlags & kTmResume) != 0 ? SqlXaState::Suspended : SqlXaState::Idle;
        if (sFound->second->mState != sWanted && sFound->second->mState != SqlXaState::Suspended) {
            return kXaerProto;
        }
        enterBranch(aSession, sKey, *sFound->second);
        return kXaOk;
    }
    if (sFound != aXa.mBranches.end()) {
        return kXaerDupid;
    }
    auto     sBranch = std::make_unique<SqlXaBranch>();
    SqlError sError;
    sBranch->mHolder = std::make_unique<SqlSession>(aSession.mShared, aSession.mStopping);
    if (!sqlOpenDatabase(*sBranch->mHolder, &sError) || !exec(sBranch->mHolder->mDb, "BEGIN")) {
        return kXaerRmerr;
    }
    sBranch->mDb = sBranch->mHolder->mDb;
    sBranch->mXidWire = xidWire(aRequest.mXid);
    sBranch->mChangesAtStart = sqlite3_total_changes64(sBranch->mDb);
    SqlXaBranch &sMade = *sBranch;
    aXa.mBranches[sKey] = std::move(sBranch);
    enterBranch(aSession, sKey, sMade);
    return kXaOk;
}

int32_t xaEnd(SqlSession &aSession, SqlXaRegistry &aXa, const SqlRequest &aRequest)
{
    auto sFound = aXa.mBranches.find(xidKey(aRequest.mXid));
    if (sFound == aXa.mBranches.end()) {
        return kXaerNota;
    }
    SqlXaBranch &sBranch = *sFound->second;
    if (aSession.mXaBranch != sFound->first) {
        return kXaerProto;
    }
    leaveBranch(aSession, sBranch);
    if ((aRequest.mXaFlags & kTmFail) != 0) {
        (void)exec(sBranch.mDb, "ROLLBACK");
        sBranch.mState = SqlXaState::RollbackOnly;
    } else {
        sBranch.mState = (aRequest.mXaFlags & kTmSuspend) != 0 ? SqlXaState::Suspended : SqlXaState::Idle;
    }
    return kXaOk;
}

// Ends the branch's SQLite transaction and forgets the branch.
int32_t finish(SqlXaRegistry &aXa, std::map<std::string, std::unique_ptr<SqlXaBranch>>::iterator aBranch,
               bool aCommit, int32_t aAnswer)
{
    if (aCommit && !exec(aBranch->second->mDb, "COMMIT")) {
        return kXaerRmerr;  // the branch stays as it was
    }
    aXa.mBranches.erase(aBranch);  // the destructor rolls back what was not committed
    return aAnswer;
}

int32_t xaComplete(SqlXaRegistry &aXa, const SqlRequest &aRequest)
{
    auto sFound = aXa.mBranches.find(xidKey(aRequest.mXid));
    if (sFound == aXa.mBranches.end()) {
        return kXaerNota;
    }
    SqlXaBranch &sBranch = *sFound->second;
    if (sBranch.mOwner != 0) {
        return kXaerProto;
    }
    const SqlXaState sState = sBranch.mState;
    switch (aRequest.mMode) {
    case kXaPrepare:
        if (sState == SqlXaState::RollbackOnly) {
            return finish(aXa, sFound, false, kXaRbrollback);
        }
        if (sState != SqlXaState::Idle) {
            return kXaerProto;
        }
        if (sqlite3_total_changes64(sBranch.mDb) == sBranch.mChangesAtStart) {
            return finish(aXa, sFound, true, kXaRdonly);
        }
        sBranch.mState = SqlXaState::Prepared;
        return kXaOk;
    case kXaCommit:
        if (sState == SqlXaState::HeuristicCommitted) {
            return kXaHeurcom;
        }
        if (sState == SqlXaState::RollbackOnly) {
            return finish(aXa, sFound, false, kXaRbrollback);
        }
        if ((aRequest.mXaFlags & kTmOnePhase) != 0 ? sState != SqlXaState::Idle : sState != SqlXaState::Prepared) {
            return kXaerProto;
        }
        return finish(aXa, sFound, true, kXaOk);
    case kXaRollback:
        if (sState == SqlXaState::HeuristicCommitted) {
            return kXaHeurcom;
        }
        return finish(aXa, sFound, false, kXaOk);
    case kXaForget:
    case kXaHeuristicCompleted:
        if (sState != SqlXaState::HeuristicCommitted) {
            return kXaerProto;
        }
        return finish(aXa, sFound, false, kXaOk);
    default:
        return kXaerInval;
    }
}

// The fault that completes a prepared branch behind the manager's back.
void completeHeuristically(SqlXaRegistry &aXa, const SqlRequest &aRequest)
{
    auto sFound = aXa.mBranches.find(xidKey(aRequest.mXid));
    if (sFound != aXa.mBranches.end() && sFound->second->mState == SqlXaState::Prepared &&
        exec(sFound->second->mDb, "COMMIT")) {
        sFound->second->mState = SqlXaState::HeuristicCommitted;
    }
}

void logXa(SqlXaRegistry &aXa, const SqlRequest &aRequest, int32_t aCode)
{
    std::string sLine = std::string(xaOpName(aRequest.mMode)) + " rmid=" + std::to_string(aRequest.mRmid) +
                        " flags=" + std::to_string(aRequest.mXaFlags);
    sLine += aRequest.mOp == kOpXaTransaction ? " xid=" + xidText(aRequest.mXid)
                                              : " count=" + std::to_string(aRequest.mXaCount);
    aXa.mLog.add(sLine + " -> " + std::to_string(aCode));
}

} // namespace

SqlXaBranch::SqlXaBranch() = default;

SqlXaBranch::~SqlXaBranch()
{
    // The holder's close rolls back and closes the handle.
    mHolder.reset();
}

bool sqlDecodeXaOperation(SqlReader &aReader, SqlRequest *aRequest)
{
    aRequest->mMode = aReader.u8();
    aRequest->mRmid = (int32_t)aReader.u32();
    aRequest->mXaFlags = (int64_t)aReader.u64();
    aRequest->mXaCount = (int64_t)aReader.u64();
    return !aReader.bad();
}

bool sqlDecodeXaTransaction(SqlReader &aReader, SqlRequest *aRequest)
{
    if (!sqlDecodeXaOperation(aReader, aRequest)) {
        return false;
    }
    aRequest->mXid = xidFromWire(aReader.bytes(24 + 128));
    return !aReader.bad();
}

void sqlEncodeXaResult(SqlReplyWriter &aOut, uint8_t aXaOp, int32_t aCode)
{
    aOut.begin(6);
    aOut.u8(kOpXaResult);
    aOut.u8(aXaOp);
    aOut.u32((uint32_t)aCode);
}

void sqlEncodeXaXid(SqlReplyWriter &aOut, const SqlXid &aXid)
{
    aOut.begin(153);
    aOut.u8(kOpXaXid);
    aOut.raw(xidWire(aXid));
}

void sqlHandleXaOperation(SqlSession &aSession, const SqlRequest &aRequest, SqlReplyWriter &aOut)
{
    SqlXaRegistry              &sXa = aSession.mShared.mXa;
    const SqlFaultRule         *sFault = xaFault(aSession.mShared, aRequest.mOp);
    std::lock_guard<std::mutex> sLock(sXa.mMutex);
    if (sFault != nullptr && sFault->mFault == SqlFault::XaCode) {
        logXa(sXa, aRequest, sFault->mXaCode);
        sqlEncodeXaResult(aOut, aRequest.mMode, sFault->mXaCode);
        return;
    }
    if (aRequest.mMode == kXaOpen || aRequest.mMode == kXaClose) {
        int32_t sCode = aSession.mDb == nullptr ? kXaerRmerr : kXaOk;
        logXa(sXa, aRequest, sCode);
        sqlEncodeXaResult(aOut, aRequest.mMode, sCode);
        return;
    }
    if (aRequest.mMode != kXaRecover) {
        logXa(sXa, aRequest, kXaerInval);
        sqlEncodeXaResult(aOut, aRequest.mMode, kXaerInval);
        return;
    }
    std::vector<SqlXid> sFound;
    for (const auto &[sKey, sBranch] : sXa.mBranches) {
        if (sBranch->mState == SqlXaState::Prepared || sBranch->mState == SqlXaState::HeuristicCommitted) {
            sFound.push_back(xidFromWire(sBranch->mXidWire));
        }
    }
    int32_t sAnnounced = (int32_t)sFound.size();
    if (sFault != nullptr && sFault->mFault == SqlFault::XaAnnounce) {
        sAnnounced = sFault->mXaCode;
        if (sAnnounced >= 0 && (size_t)sAnnounced < sFound.size()) {
            sFound.resize((size_t)sAnnounced);
        }
    }
    logXa(sXa, aRequest, sAnnounced);
    sqlEncodeXaResult(aOut, aRequest.mMode, sAnnounced);
    for (SqlXid &sXid : sFound) {
        if (sFault != nullptr && sFault->mFault == SqlFault::XaBadXid) {
            sXid.mGtrid = sFault->mXaCode;
        }
        sqlEncodeXaXid(aOut, sXid);
    }
}

void sqlHandleXaTransaction(SqlSession &aSession, const SqlRequest &aRequest, SqlReplyWriter &aOut)
{
    SqlXaRegistry              &sXa = aSession.mShared.mXa;
    const SqlFaultRule         *sFault = xaFault(aSession.mShared, aRequest.mOp);
    std::lock_guard<std::mutex> sLock(sXa.mMutex);
    int32_t                     sCode = kXaerInval;
    if (sFault != nullptr && sFault->mFault == SqlFault::XaCode) {
        sCode = sFault->mXaCode;
    } else if (aSession.mDb == nullptr) {
        sCode = kXaerRmerr;
    } else if (!xidValid(aRequest.mXid)) {
        sCode = kXaerNota;
    } else {
        if (sFault != nullptr && sFault->mFault == SqlFault::XaHeuristic) {
            completeHeuristically(sXa, aRequest);
        }
        const bool sVictim = sFault != nullptr && sFault->mFault == SqlFault::XaRollbackOnly;
        SqlRequest sFailed = aRequest;
        sFailed.mXaFlags |= kTmFail;
        switch (aRequest.mMode) {
        case kXaStart: sCode = xaStart(aSession, sXa, aRequest); break;
        case kXaEnd:
            sCode = xaEnd(aSession, sXa, sVictim ? sFailed : aRequest);
            sCode = sVictim && sCode == kXaOk ? kXaRbrollback : sCode;
            break;
        default: sCode = xaComplete(sXa, aRequest); break;
        }
    }
    logXa(sXa, aRequest, sCode);
    sqlEncodeXaResult(aOut, aRequest.mMode, sCode);
}

void sqlXaLeaveOnClose(SqlSession &aSession)
{
    if (aSession.mXaBranch.empty()) {
        return;
    }
    SqlXaRegistry              &sXa = aSession.mShared.mXa;
    std::lock_guard<std::mutex> sLock(sXa.mMutex);
    auto                        sFound = sXa.mBranches.find(aSession.mXaBranch);
    aSession.mDb = aSession.mOwnDb;
    aSession.mOwnDb = nullptr;
    aSession.mTx = std::exchange(aSession.mOwnTx, {});
    aSession.mXaBranch.clear();
    if (sFound != sXa.mBranches.end()) {
        sXa.mBranches.erase(sFound);
    }
}

} // namespace zeph::test::sql

namespace zeph::test {

std::vector<std::string> ZephSqlServer::xaLog() const
{
    std::lock_guard<std::mutex> sLock(mShared->mXa.mMutex);
    return mShared->mXa.mLog.lines();
}

std::vector<std::string> ZephSqlServer::xaBranches() const
{
    std::lock_guard<std::mutex> sLock(mShared->mXa.mMutex);
    std::vector<std::string>    sBranches;
    for (const auto &[sKey, sBranch] : mShared->mXa.mBranches) {
        sBranches.push_back(sql::xidText(sql::xidFromWire(sBranch->mXidWire)) + " " + sql::stateName(sBranch->mState));
    }
    return sBranches;
}

} // namespace zeph::test

namespace zeph::test::sql {

namespace {

const std::string kShardKeyPrefix = "shard:";

std::string statementMark(uint64_t aNumber) { return sqlQuoteIdentifier("zephsrv statement " + std::to_string(aNumber)); }

} // namespace

bool sqlDecodeShardXid(SqlReader &aReader, SqlRequest *aRequest)
{
    aRequest->mText = aReader.bytes(aReader.u32());
    return !aReader.bad();
}

bool sqlDecodeShardEndPendingTx(SqlReader &aReader, SqlRequest *aRequest)
{
    if (!sqlDecodeShardXid(aReader, aRequest)) {
        return false;
    }
    aRequest->mMode = aReader.u8();
    return !aReader.bad();
}

bool sqlDecodeNothing(SqlReader &aReader, SqlRequest *aRequest)
{
    (void)aRequest;
    return !aReader.bad();
}

// Only the last statement's mark is needed: the partial rollback undoes the last statement
// alone, and SQLite itself undoes a statement or an array row that fails. Keeping every
// mark to the transaction's end would grow the server with every statement of a
// transaction that never ends, so the mark before goes when the next is set, unless a
// savepoint set after it would go with it (an atomic array's still open). A savepoint the
// client sets, by request or in a statement's text, goes on top of no mark: the one
// before is released first, and transaction control (read-only, no columns: BEGIN,
// COMMIT, ROLLBACK, SAVEPOINT, RELEASE) gets none of its own. A mark left under the
// client's savepoint could never be released while that savepoint stands, and a loop of
// SAVEPOINT, change, RELEASE in one transaction would leave one behind each time.
// The count moves on either way, so that a partial rollback after a savepoint finds no
// statement to undo rather than one from before it.
void sqlLeaveStatementMark(SqlSession &aSession, const SqlStatement *aRunning)
{
    if (aSession.mTx.mStatementMarkInnermost && !aSession.atomicOpenBesides(aRunning)) {
        SqlError sGone;  // the mark went already, with its transaction or a rollback past it
        (void)sqlRun(aSession, "RELEASE " + statementMark(aSession.mTx.mStatementMarks), &sGone);
    }
    aSession.mTx.mStatementMarkInnermost = false;
    aSession.mTx.mStatementMarks++;
}

bool sqlMarkStatement(SqlSession &aSession, const SqlStatement &aStatement, SqlError *aError)
{
    sqlLeaveStatementMark(aSession, &aStatement);
    if (sqlite3_stmt_readonly(aStatement.mStmt) != 0 && sqlite3_column_count(aStatement.mStmt) == 0) {
        return true;
    }
    if (!sqlRun(aSession, "SAVEPOINT " + statementMark(aSession.mTx.mStatementMarks), aError)) {
        return false;
    }
    aSession.mTx.mStatementMarkInnermost = true;
    return true;
}

// The session's open transaction moves to a handle of its own, pending under the XID; the
// session goes on with a fresh handle. Nothing pending when it changed nothing (flag 1).
void sqlHandleShardPrepare(SqlSession &aSession, const SqlRequest &aRequest, SqlReplyWriter &aOut)
{
    if (aSession.mDb == nullptr || !aSession.mXaBranch.empty()) {
        sqlFail(aOut, aRequest.mOp, 0, {kErrGeneral, "no session for a shard prepare"});
        return;
    }
    SqlXaRegistry              &sXa = aSession.mShared.mXa;
    std::lock_guard<std::mutex> sLock(sXa.mMutex);
    const std::string           sKey = kShardKeyPrefix + aRequest.mText;
    if (sXa.mBranches.count(sKey) != 0) {
        sqlFail(aOut, aRequest.mOp, 0, {kErrGeneral, "the XID is pending already"});
        return;
    }
    if (sqlite3_get_autocommit(aSession.mDb) != 0 || sqlite3_txn_state(aSession.mDb, nullptr) != SQLITE_TXN_WRITE) {
        if (sqlite3_get_autocommit(aSession.mDb) == 0) {
            (void)exec(aSession.mDb, "COMMIT");
        }
        aSession.mTx.mStatementMarks = 0;
        aSession.mTx.mStatementMarkInnermost = false;
        aOut.begin(2);
        aOut.u8(kOpShardPrepareResult);
        aOut.u8(1);
        return;
    }
    auto     sBranch = std::make_unique<SqlXaBranch>();
    SqlError sError;
    sBranch->mHolder = std::make_unique<SqlSession>(aSession.mShared, aSession.mStopping);
    sBranch->mHolder->mDb = aSession.mDb;
    sBranch->mDb = aSession.mDb;
    sBranch->mState = SqlXaState::Prepared;
    aSession.mDb = nullptr;
    if (!sqlOpenDatabase(aSession, &sError)) {
        aSession.mDb = sBranch->mDb;  // the session keeps its transaction
        sBranch->mHolder->mDb = nullptr;
        sqlFail(aOut, aRequest.mOp, 0, sError);
        return;
    }
    movePrepared(aSession);
    // The transaction's locators write to its rows: they go with it, as its marks do.
    sBranch->mHolder->mTx = std::exchange(aSession.mTx, {});
    sXa.mBranches[sKey] = std::move(sBranch);
    aOut.begin(2);
    aOut.u8(kOpShardPrepareResult);
    aOut.u8(0);
}

// An XID nothing is pending under (a node whose part only read) ends at once.
void sqlHandleShardEndPendingTx(SqlSession &aSession, const SqlRequest &aRequest, SqlReplyWriter &aOut)
{
    if (aRequest.mMode != 1 && aRequest.mMode != 2) {
        sqlFail(aOut, aRequest.mOp, 0, {kErrGeneral, "invalid completion " + std::to_string(aRequest.mMode)});
        return;
    }
    SqlXaRegistry              &sXa = aSession.mShared.mXa;
    std::lock_guard<std::mutex> sLock(sXa.mMutex);
    auto                        sFound = sXa.mBranches.find(kShardKeyPrefix + aRequest.mText);
    if (sFound != sXa.mBranches.end() && finish(sXa, sFound, aRequest.mMode == 1, kXaOk) != kXaOk) {
        sqlFail(aOut, aRequest.mOp, 0, {kErrGeneral, "the pending transaction cannot be committed"});
        return;
    }
    sqlEncodeEmpty(aOut, kOpShardEndPendingTxResult);
}

void sqlHandleShardStmtPartialRollback(SqlSession &aSession, const SqlRequest &aRequest, SqlReplyWriter &aOut)
{
    SqlError sError;
    if (aSession.mDb == nullptr || aSession.mTx.mStatementMarks == 0 ||
        !sqlRun(aSession, "ROLLBACK TO " + statementMark(aSession.mTx.mStatementMarks), &sError) ||
        !sqlRun(aSession, "RELEASE " + statementMark(aSession.mTx.mStatementMarks), &sError)) {
        sqlFail(aOut, aRequest.mOp, 0, {kErrGeneral, "no statement to roll back"});
        return;
    }
    aSession.mTx.mStatementMarks--;
    aSession.mTx.mStatementMarkInnermost = false;  // the mark before, if kept, lies under a savepoint
    sqlEncodeEmpty(aOut, kOpShardStmtPartialRollbackResult);
}

} // namespace zeph::test::sql
