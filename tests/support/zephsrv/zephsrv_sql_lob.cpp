// The SQL mode's LOBs: locators for fetched values and for LOB parameters bound by value,
// and the LOB operations (size, read in pieces, write, trim, free). See zephsrv_sql.h for
// the choices where the protocol leaves room.
//
// A LOB parameter bound by value: its locator is made before its statement runs, and its
// marker, which names that locator of this run of the server, goes in its place. The rows
// that hold the marker after the run (found through the update hook) are the locator's,
// and they keep the marker until the value ends: it is how a write knows that the row at
// the locator's rowid is still its row, whatever another statement did meanwhile (moved
// rows off and onto their keys, emptied or dropped the table, replaced rows through any
// index). Until then the value is kept in a temporary table of the session's handle, in
// the transaction, so that a rollback, to a savepoint too, takes it back with the rows:
// as the log of its writes, each only its own bytes, with the whole value kept beside it
// in memory for as long as the log's last write is the one it reflects.
// Each write is still tried on the rows, and taken back, so that their triggers and
// constraints judge it where it is made. The value ends when the locator is freed, before
// the transaction commits, and at once under autocommit: it goes to the rows that still
// hold the marker, under the same condition.
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <set>

#include "support/zephsrv/zephsrv_sql_session.h"

namespace zeph::test::sql {

namespace {

constexpr uint32_t kErrLob = 0x31FFE000;  // HY000 at the driver
constexpr size_t   kPieceHeader = 17;    // op, locator, offset, length

// Why a write through a LOB parameter's locator is refused.
constexpr const char kRowGone[] = "its row is gone";
constexpr const char kTransactionEnded[] = "its transaction ended";
constexpr const char kTransactionRolledBack[] = "its transaction was rolled back";

// The writes of the session's write locators until their values end, on its handle: each
// keeps the value's first bytes and appends its own. Version 0 is the locator's NULL.
constexpr const char kWrites[] = "temp.\"zephsrv lob writes\"";
// The savepoint a statement with LOB parameters runs inside, and a write is tried in.
constexpr const char kTrial[] = "\"zephsrv lob\"";
// Every marker: this start, the server's token, a blank and the locator.
constexpr std::string_view kMarkerStart = "\x01zephsrv-lob ";
// The transaction of a locator whose value ended: it writes no more.
constexpr uint64_t kValueEnded = UINT64_MAX;

// A statement of the session's handle, finalized with it.
struct Stmt {
    sqlite3_stmt *mStmt = nullptr;
    int           mRc = SQLITE_OK;
    Stmt(sqlite3 *aDb, const std::string &aSql) : mRc(sqlite3_prepare_v2(aDb, aSql.c_str(), -1, &mStmt, nullptr)) {}
    ~Stmt() { sqlite3_finalize(mStmt); }
    Stmt(const Stmt &) = delete;
    Stmt &operator=(const Stmt &) = delete;
    bool ok() const { return mRc == SQLITE_OK && mStmt != nullptr; }
};

// A LOB value to bind: its bytes (none for NULL), text for a CLOB.
struct LobValue {
    const std::string *mBytes = nullptr;
    bool               mClob = false;
};

void bindValue(sqlite3_stmt *aStmt, int aIndex, const LobValue &aValue)
{
    if (aValue.mBytes == nullptr) {
        sqlite3_bind_null(aStmt, aIndex);
    } else if (aValue.mClob) {
        sqlite3_bind_text(aStmt, aIndex, aValue.mBytes->data(), (int)aValue.mBytes->size(), SQLITE_STATIC);
    } else {
        // An empty BLOB is a value, not NULL: a null pointer would bind NULL.
        sqlite3_bind_zeroblob(aStmt, aIndex, 0);
        if (!aValue.mBytes->empty()) {
            sqlite3_bind_blob(aStmt, aIndex, aValue.mBytes->data(), (int)aValue.mBytes->size(), SQLITE_STATIC);
        }
    }
}

std::string marker(const SqlSession &aSession, uint64_t aLocator)
{
    return std::string(kMarkerStart) + aSession.mShared.mLobToken + " " + std::to_string(aLocator);
}

// The locator a marker of this run of the server names; false for any other text.
bool markerLocator(const SqlSession &aSession, std::string_view aText, uint64_t *aLocator)
{
    const std::string &sToken = aSession.mShared.mLobToken;
    if (!aText.starts_with(kMarkerStart)) {
        return false;
    }
    aText.remove_prefix(kMarkerStart.size());
    if (aText.size() <= sToken.size() + 1 || !aText.starts_with(sToken) || aText[sToken.size()] != ' ') {
        return false;
    }
    aText.remove_prefix(sToken.size() + 1);
    return std::from_chars(aText.data(), aText.data() + aText.size(), *aLocator).ptr == aText.data() + aText.size();
}

SqlError goneError(uint64_t aLocator, const char *aWhy, uint32_t aCode = kErrLob)
{
    return {aCode, "LOB locator " + std::to_string(aLocator) + " cannot be written: " + aWhy};
}

// Whether aLob writes to rows: a LOB parameter's locator whose statement put its marker in some.
bool writesRows(const SqlLob &aLob) { return !aLob.mTargets.empty(); }

// The server's own changes to the rows are no statement's (sqlLobUpdateHook).
struct Storing {
    SqlSession &mSession;
    explicit Storing(SqlSession &aSession) : mSession(aSession) { mSession.mLobStoring = true; }
    ~Storing() { mSession.mLobStoring = false; }
    Storing(const Storing &) = delete;
    Storing &operator=(const Storing &) = delete;
};

// Calls aSee with the name and text of each column of row aRowid of aTable that holds text.
template <class See>
void textsOfRow(sqlite3 *aDb, const std::string &aTable, int64_t aRowid, See aSee)
{
    Stmt sRow(aDb, "SELECT * FROM " + sqlQuoteIdentifier(aTable) + " WHERE rowid = ?");
    if (!sRow.ok()) {
        return;
    }
    sqlite3_bind_int64(sRow.mStmt, 1, aRowid);
    if (sqlite3_step(sRow.mStmt) != SQLITE_ROW) {
        return;
    }
    for (int i = 0; i < sqlite3_column_count(sRow.mStmt); i++) {
        const char *sText = reinterpret_cast<const char *>(sqlite3_column_text(sRow.mStmt, i));
        if (sqlite3_column_type(sRow.mStmt, i) == SQLITE_TEXT && sText != nullptr) {
            aSee(sqlite3_column_name(sRow.mStmt, i), std::string_view(sText, (size_t)sqlite3_column_bytes(sRow.mStmt, i)));
        }
    }
}

// A write tried on the rows, or a statement with LOB parameters, runs inside a savepoint of
// its own, which it leaves released, its work undone or kept. A rollback of the whole
// transaction on the way takes the savepoint along.
bool enterTrial(SqlSession &aSession, SqlError *aError)
{
    return sqlRun(aSession, std::string("SAVEPOINT ") + kTrial, aError);
}
bool leaveTrial(SqlSession &aSession, bool aUndo, SqlError *aError)
{
    if (sqlite3_get_autocommit(aSession.mDb) != 0) {
        return true;
    }
    SqlError sIgnored;
    if (aUndo) {
        (void)sqlRun(aSession, std::string("ROLLBACK TO ") + kTrial, &sIgnored);
    }
    return sqlRun(aSession, std::string("RELEASE ") + kTrial, aUndo ? &sIgnored : aError);
}

/* ---- the values of write locators, in the handle's transaction ---- */

// The last write a write locator's value has in the log; -1 when it has none: its value
// ended, or a rollback took it back with its rows.
int64_t lastWrite(sqlite3 *aDb, uint64_t aLocator)
{
    Stmt sLast(aDb, std::string("SELECT max(version) FROM ") + kWrites + " WHERE locator = ?");
    if (!sLast.ok()) {
        return -1;
    }
    sqlite3_bind_int64(sLast.mStmt, 1, (sqlite3_int64)aLocator);
    return sqlite3_step(sLast.mStmt) == SQLITE_ROW && sqlite3_column_type(sLast.mStmt, 0) != SQLITE_NULL
               ? sqlite3_column_int64(sLast.mStmt, 0)
               : -1;
}

// The value a locator holds now: a fetched one its own, a write locator's in aLob.mBytes
// (replayed from the log where a rollback took writes back); false when it holds none.
bool heldValue(SqlSession &aSession, uint64_t aLocator, SqlLob &aLob, LobValue *aValue)
{
    *aValue = {.mBytes = &aLob.mBytes, .mClob = aLob.mClob};
    if (!writesRows(aLob)) {
        return true;
    }
    const int64_t sLast = lastWrite(aSession.mDb, aLocator);
    if (sLast != aLob.mWrites) {
        Stmt sReplay(aSession.mDb, std::string("SELECT keep, bytes FROM ") + kWrites +
                                       " WHERE locator = ? AND version > 0 ORDER BY version");
        aLob.mBytes.clear();
        if (sReplay.ok()) {
            sqlite3_bind_int64(sReplay.mStmt, 1, (sqlite3_int64)aLocator);
        }
        while (sReplay.ok() && sqlite3_step(sReplay.mStmt) == SQLITE_ROW) {
            const char *sBytes = static_cast<const char *>(sqlite3_column_blob(sReplay.mStmt, 1));
            aLob.mBytes.resize((size_t)sqlite3_column_int64(sReplay.mStmt, 0));
            aLob.mBytes.append(sBytes == nullptr ? "" : sBytes, (size_t)sqlite3_column_bytes(sReplay.mStmt, 1));
        }
        aLob.mWrites = sLast;
    }
    aValue->mBytes = sLast > 0 ? &aLob.mBytes : nullptr;
    return sLast >= 0;
}

// A write goes to the log after aLob's last: the value keeps its first aKeep bytes, then
// aAfter. The first, version 0 with no bytes, holds the locator's NULL.
bool logWrite(SqlSession &aSession, uint64_t aLocator, SqlLob &aLob, size_t aKeep, const std::string &aAfter,
              SqlError *aError)
{
    Stmt sLog(aSession.mDb, std::string("INSERT INTO ") + kWrites + " VALUES (?, ?, ?, ?)");
    if (!sLog.ok()) {
        return sqlSessionError(aSession, sLog.mRc, aError);
    }
    sqlite3_bind_int64(sLog.mStmt, 1, (sqlite3_int64)aLocator);
    sqlite3_bind_int64(sLog.mStmt, 2, aLob.mWrites + 1);
    sqlite3_bind_int64(sLog.mStmt, 3, (sqlite3_int64)aKeep);
    sqlite3_bind_blob(sLog.mStmt, 4, aAfter.data(), (int)aAfter.size(), SQLITE_STATIC);
    const int sRc = sqlite3_step(sLog.mStmt);
    if (sRc != SQLITE_DONE) {
        return sqlSessionError(aSession, sRc, aError);
    }
    aLob.mWrites++;
    return true;
}

void dropWrites(sqlite3 *aDb, uint64_t aLocator)
{
    Stmt sDrop(aDb, std::string("DELETE FROM ") + kWrites + " WHERE locator = ?");
    if (sDrop.ok()) {
        sqlite3_bind_int64(sDrop.mStmt, 1, (sqlite3_int64)aLocator);
        (void)sqlite3_step(sDrop.mStmt);
    }
}

/* ---- the locator's rows ---- */

// Whether every row of aLob holds its marker at its rowid. One statement per table and
// column.
bool rowsHoldMarker(SqlSession &aSession, uint64_t aLocator, const SqlLob &aLob)
{
    const std::string                                 sMarker = marker(aSession, aLocator);
    std::map<std::pair<std::string, std::string>, std::unique_ptr<Stmt>> sLooks;
    for (const SqlLobTarget &sTarget : aLob.mTargets) {
        std::unique_ptr<Stmt> &sLook = sLooks[{sTarget.mTable, sTarget.mColumn}];
        if (sLook == nullptr) {
            sLook = std::make_unique<Stmt>(aSession.mDb, "SELECT 1 FROM " + sqlQuoteIdentifier(sTarget.mTable) +
                                                             " WHERE rowid = ? AND " +
                                                             sqlQuoteIdentifier(sTarget.mColumn) + " = ?");
        }
        if (!sLook->ok()) {
            return false;  // the table went, taking its rows along
        }
        sqlite3_bind_int64(sLook->mStmt, 1, sTarget.mRowid);
        sqlite3_bind_text(sLook->mStmt, 2, sMarker.data(), (int)sMarker.size(), SQLITE_STATIC);
        const bool sThere = sqlite3_step(sLook->mStmt) == SQLITE_ROW;
        sqlite3_reset(sLook->mStmt);
        if (!sThere) {
            return false;
        }
    }
    return true;
}

// aValue goes to every row of aLob that holds its marker at its rowid; the rows that did
// not hold it go to *aMissed.
bool storeInRows(SqlSession &aSession, uint64_t aLocator, const SqlLob &aLob, const LobValue &aValue,
                 std::vector<const SqlLobTarget *> *aMissed, SqlError *aError)
{
    const Storing     sStoring(aSession);
    const std::string sMarker = marker(aSession, aLocator);
    for (const SqlLobTarget &sTarget : aLob.mTargets) {
        Stmt sStore(aSession.mDb, "UPDATE " + sqlQuoteIdentifier(sTarget.mTable) + " SET " +
                                      sqlQuoteIdentifier(sTarget.mColumn) + " = ? WHERE rowid = ? AND " +
                                      sqlQuoteIdentifier(sTarget.mColumn) + " = ?");
        if (!sStore.ok()) {
            aMissed->push_back(&sTarget);  // the table went or was renamed
            continue;
        }
        bindValue(sStore.mStmt, 1, aValue);
        sqlite3_bind_int64(sStore.mStmt, 2, sTarget.mRowid);
        sqlite3_bind_text(sStore.mStmt, 3, sMarker.data(), (int)sMarker.size(), SQLITE_STATIC);
        const int sRc = sqlite3_step(sStore.mStmt);
        if (sRc != SQLITE_DONE) {
            sqlSessionError(aSession, sRc, aError);
            aError->mMessage.insert(0, "cannot store the LOB: ");
            return false;
        }
        if (sqlite3_changes(aSession.mDb) == 0) {
            aMissed->push_back(&sTarget);
        }
    }
    return true;
}

// The name a target's table has now: its own, or, renamed, the one of the table on its
// root page; its own still where neither is there (it went, and its rows with it).
std::string tableNow(sqlite3 *aDb, const SqlLobTarget &aTarget)
{
    Stmt sLook(aDb, "SELECT name FROM main.sqlite_schema WHERE type = 'table' AND (name = ?1 OR rootpage = ?2) "
                    "ORDER BY name <> ?1 LIMIT 1");
    if (!sLook.ok()) {
        return aTarget.mTable;
    }
    sqlite3_bind_text(sLook.mStmt, 1, aTarget.mTable.data(), (int)aTarget.mTable.size(), SQLITE_STATIC);
    sqlite3_bind_int64(sLook.mStmt, 2, aTarget.mRootPage);
    return sqlite3_step(sLook.mStmt) == SQLITE_ROW ? reinterpret_cast<const char *>(sqlite3_column_text(sLook.mStmt, 0))
                                                   : aTarget.mTable;
}

// The tables and columns a locator's marker may stand in besides its rows: those of its
// rows that did not take its value (moved off their rowids, or renamed), those of every row
// when it was copied.
using Places = std::set<std::pair<std::string, std::string>>;

// Whether some row of aPlaces holds the marker; with aToNull those rows take NULL instead,
// and the answer is false. A scan of each table: only a locator whose rows went or was
// copied comes here.
bool markerElsewhere(SqlSession &aSession, uint64_t aLocator, const Places &aPlaces, bool aToNull)
{
    const Storing     sStoring(aSession);
    const std::string sMarker = marker(aSession, aLocator);
    bool              sFound = false;
    for (const auto &[sTable, sColumn] : aPlaces) {
        const std::string sWhere = " WHERE " + sqlQuoteIdentifier(sColumn) + " = ?";
        Stmt sLook(aSession.mDb, aToNull ? "UPDATE " + sqlQuoteIdentifier(sTable) + " SET " +
                                               sqlQuoteIdentifier(sColumn) + " = NULL" + sWhere
                                         : "SELECT 1 FROM " + sqlQuoteIdentifier(sTable) + sWhere + " LIMIT 1");
        if (!sLook.ok()) {
            continue;  // the table went, taking its rows along
        }
        sqlite3_bind_text(sLook.mStmt, 1, sMarker.data(), (int)sMarker.size(), SQLITE_STATIC);
        sFound = sqlite3_step(sLook.mStmt) == SQLITE_ROW || sFound;
    }
    return sFound;
}

// The value written goes to the rows and is taken back at once: the rows' triggers and
// constraints judge each write where it is made, as a store there would be judged, and a
// trigger that rolls the transaction back does so here.
bool tryInRows(SqlSession &aSession, uint64_t aLocator, const SqlLob &aLob, const LobValue &aValue, SqlError *aError)
{
    if (!enterTrial(aSession, aError)) {
        return false;
    }
    std::vector<const SqlLobTarget *> sMissed;
    const bool sTaken = storeInRows(aSession, aLocator, aLob, aValue, &sMissed, aError);
    (void)leaveTrial(aSession, true, aError);
    if (sTaken && !sMissed.empty()) {
        *aError = goneError(aLocator, kRowGone);  // the write's look at its rows saw them a moment ago
        return false;
    }
    return sTaken;
}

// The value ends: it goes to the rows that still hold the marker at their rowids (to none
// when a row arrived in one's place) and leaves the temporary table. A marker that stands
// in another row (its row moved off its rowid, or a copy) never takes it: such rows take
// NULL, unless the locator missed a row and the client was never told of a refusal of it:
// then the end fails with the refusal, and the value stays for the commit to tell. Nothing
// to do where the value ended before.
bool endValue(SqlSession &aSession, uint64_t aLocator, SqlLob &aLob, SqlError *aError)
{
    LobValue sValue;
    if (!heldValue(aSession, aLocator, aLob, &sValue)) {
        return true;
    }
    std::vector<const SqlLobTarget *> sMissed;
    if (aLob.mReplaced) {
        for (const SqlLobTarget &sTarget : aLob.mTargets) {
            sMissed.push_back(&sTarget);
        }
    } else if (!storeInRows(aSession, aLocator, aLob, sValue, &sMissed, aError)) {
        return false;
    }
    Places sBeside;
    for (const SqlLobTarget *sTarget : sMissed) {
        sBeside.emplace(tableNow(aSession.mDb, *sTarget), sTarget->mColumn);
    }
    if (!sBeside.empty() && !aLob.mRowRefused && markerElsewhere(aSession, aLocator, sBeside, false)) {
        *aError = goneError(aLocator, kRowGone);
        return false;
    }
    if (aLob.mCopied) {
        for (const SqlLobTarget &sTarget : aLob.mTargets) {
            sBeside.emplace(sTarget.mTable, sTarget.mColumn);
        }
    }
    (void)markerElsewhere(aSession, aLocator, sBeside, true);
    dropWrites(aSession.mDb, aLocator);
    aLob.mWrites = -1;
    return true;
}

/* ---- the locator a request names ---- */

SqlLob *lobFor(SqlSession &aSession, const SqlRequest &aRequest, SqlReplyWriter &aOut)
{
    auto sFound = aSession.mTx.mLobs.find(aRequest.mLocator);
    if (sFound == aSession.mTx.mLobs.end() || sFound->second.mFreed) {
        sqlFail(aOut, aRequest.mOp, 0, {kErrLob, "LOB locator " + std::to_string(aRequest.mLocator) + " is not open"});
        return nullptr;
    }
    return &sFound->second;
}

// Why a write through aLob is refused; null while it may write. The transaction is looked
// at first: its end takes every row it made along, and a rolled-back transaction is what
// the client must hear of. Then the rows: gone from the locator's rowids, or another row
// in one's place.
const char *whyRefused(SqlSession &aSession, uint64_t aLocator, const SqlLob &aLob, uint32_t *aCode)
{
    const SqlTransactionState &sTx = aSession.mTx;
    *aCode = kErrLob;
    if (!writesRows(aLob)) {
        return nullptr;  // a fetched value: written nowhere
    }
    if (aLob.mTransaction != sTx.mTransaction) {
        auto sEnded = sTx.mEndedRolledBack.find(aLob.mTransaction);
        if (sEnded != sTx.mEndedRolledBack.end() && sEnded->second) {
            *aCode = kErrRolledBack;
            return kTransactionRolledBack;
        }
        return kTransactionEnded;
    }
    return aLob.mReplaced || !rowsHoldMarker(aSession, aLocator, aLob) ? kRowGone : nullptr;
}

// The locator a write goes through; null with the refusal written when it is not open or
// may not write. A refused locator's write in progress ends with it: its data is dropped.
SqlLob *writableLobFor(SqlSession &aSession, const SqlRequest &aRequest, SqlReplyWriter &aOut)
{
    SqlLob *sLob = lobFor(aSession, aRequest, aOut);
    if (sLob == nullptr) {
        return nullptr;
    }
    uint32_t    sCode = kErrLob;
    const char *sWhy = whyRefused(aSession, aRequest.mLocator, *sLob, &sCode);
    if (sWhy != nullptr) {
        sLob->mPutting = false;
        sLob->mPut.clear();
        sLob->mRowRefused = sLob->mRowRefused || sWhy == kRowGone;
        sqlFail(aOut, aRequest.mOp, 0, goneError(aRequest.mLocator, sWhy, sCode));
        return nullptr;
    }
    sLob->mRowDeleted = false;  // its rows are there and its own: any delete was undone
    return sLob;
}

// A write's new value: the bytes before aKeep of the one it holds, then aAfter. A write
// locator's is tried on its rows first, and logged only once they take it.
bool writeValue(SqlSession &aSession, const SqlRequest &aRequest, SqlLob &aLob, size_t aKeep,
                const std::string &aAfter, SqlError *aError)
{
    LobValue sHeld;
    (void)heldValue(aSession, aRequest.mLocator, aLob, &sHeld);  // the write's look found it held
    aKeep = std::min(aKeep, aLob.mBytes.size());
    const std::string sCut = aLob.mBytes.substr(aKeep);
    aLob.mBytes.resize(aKeep);
    aLob.mBytes += aAfter;
    if (!writesRows(aLob) ||
        (tryInRows(aSession, aRequest.mLocator, aLob, {.mBytes = &aLob.mBytes, .mClob = aLob.mClob}, aError) &&
         logWrite(aSession, aRequest.mLocator, aLob, aKeep, aAfter, aError))) {
        return true;
    }
    aLob.mBytes.resize(aKeep);
    aLob.mBytes += sCut;
    return false;
}

// A locator no longer watched for rows inserted in its rows' places.
void unwatch(SqlTransactionState &aTx, uint64_t aLocator, const SqlLob &aLob)
{
    for (const SqlLobTarget &sTarget : aLob.mTargets) {
        auto sTable = aTx.mWatched.find(sTarget.mTable);
        if (sTable == aTx.mWatched.end()) {
            continue;
        }
        auto sRow = sTable->second.find(sTarget.mRowid);
        if (sRow != sTable->second.end()) {
            std::erase(sRow->second, aLocator);
            if (sRow->second.empty()) {
                sTable->second.erase(sRow);
            }
        }
        if (sTable->second.empty()) {
            aTx.mWatched.erase(sTable);
        }
    }
}

// The write locators of the current transaction, each once.
std::set<uint64_t> watchedLocators(const SqlTransactionState &aTx)
{
    std::set<uint64_t> sLocators;
    for (const auto &[sTable, sRows] : aTx.mWatched) {
        for (const auto &[sRowid, sAt] : sRows) {
            sLocators.insert(sAt.begin(), sAt.end());
        }
    }
    return sLocators;
}

// The root page of a table of the main database, which stays with it when it is renamed.
int64_t rootPage(sqlite3 *aDb, const std::string &aTable)
{
    Stmt sLook(aDb, "SELECT rootpage FROM main.sqlite_schema WHERE type = 'table' AND name = ?");
    if (!sLook.ok()) {
        return 0;
    }
    sqlite3_bind_text(sLook.mStmt, 1, aTable.data(), (int)aTable.size(), SQLITE_STATIC);
    return sqlite3_step(sLook.mStmt) == SQLITE_ROW ? sqlite3_column_int64(sLook.mStmt, 0) : 0;
}

// The statement's run is undone and its savepoint released; its locators go.
void undoRun(SqlSession &aSession, const std::vector<SqlLobParam> &aParams)
{
    SqlError sIgnored;
    (void)leaveTrial(aSession, true, &sIgnored);
    for (const SqlLobParam &sParam : aParams) {
        aSession.mTx.mLobs.erase(sParam.mLocator);
    }
}

// A locator's rows after its statement's run: under manual commit its value is held (NULL)
// until it ends and its rows are watched; under autocommit its value ends now, as NULL.
bool settleLocator(SqlSession &aSession, const SqlLobParam &aParam,
                   const std::vector<std::pair<std::string, int64_t>> &aRows, SqlError *aError)
{
    SqlLob &sLob = aSession.mTx.mLobs[aParam.mLocator];
    for (const auto &[sTable, sRowid] : aRows) {
        textsOfRow(aSession.mDb, sTable, sRowid, [&](const char *aColumn, std::string_view aText) {
            if (aText == aParam.mMarker) {
                sLob.mTargets.push_back({sTable, aColumn, sRowid, rootPage(aSession.mDb, sTable)});
            }
        });
    }
    if (!writesRows(sLob)) {
        return true;  // its value goes nowhere, as a fetched one's
    }
    sLob.mWrites = -1;
    if (!logWrite(aSession, aParam.mLocator, sLob, 0, "", aError)) {
        return false;
    }
    if (aSession.autoCommits()) {
        sLob.mTransaction = kValueEnded;  // the statement was its transaction
        return endValue(aSession, aParam.mLocator, sLob, aError);
    }
    sLob.mTransaction = aSession.mTx.mTransaction;
    for (const SqlLobTarget &sTarget : sLob.mTargets) {
        aSession.mTx.mWatched[sTarget.mTable][sTarget.mRowid].push_back(aParam.mLocator);
    }
    return true;
}

} // namespace

std::string sqlLobServerToken()
{
    // Markers a kept database holds from an earlier run (a copy's) name no locator of this one.
    return std::to_string(getpid()) + "." +
           std::to_string(std::chrono::system_clock::now().time_since_epoch().count());
}

bool sqlLobOpen(sqlite3 *aDb, SqlError *aError)
{
    const std::string sSql = std::string("CREATE TEMP TABLE IF NOT EXISTS ") + kWrites +
                             " (locator INTEGER, version INTEGER, keep INTEGER, bytes BLOB, "
                             "PRIMARY KEY (locator, version)) WITHOUT ROWID";
    const int sRc = sqlite3_exec(aDb, sSql.c_str(), nullptr, nullptr, nullptr);
    if (sRc != SQLITE_OK) {
        *aError = {kErrLob, std::string("cannot keep LOB values: ") + sqlite3_errmsg(aDb)};
        return false;
    }
    return true;
}

uint64_t sqlLobCreate(SqlSession &aSession, bool aClob, std::string aBytes, uint32_t aOwner)
{
    // Locators of different sessions never meet: the session id is in the high bits.
    uint64_t sLocator = (uint64_t)aSession.mId << 32 | aSession.mNextLocator++;
    SqlLob  &sLob = aSession.mTx.mLobs[sLocator];
    sLob.mClob = aClob;
    sLob.mBytes = std::move(aBytes);
    sLob.mOwner = aOwner;
    return sLocator;
}

void sqlLobEndAll(SqlSession &aSession)
{
    aSession.mTx.mLobs.clear();
    aSession.mTx.mWatched.clear();
    aSession.mChangedBeside.clear();
}

SqlLobWatch sqlLobWatch(SqlSession &aSession)
{
    aSession.mRolledBack = false;
    return {.mDb = aSession.mDb,
            .mInTransaction = aSession.mDb != nullptr && !aSession.autoCommits() && sqlite3_get_autocommit(aSession.mDb) == 0};
}

void sqlLobNoteEnd(SqlSession &aSession, const SqlLobWatch &aBefore)
{
    // Another handle is another transaction (an XA branch entered or left), not an end.
    if (!aBefore.mInTransaction || aBefore.mDb != aSession.mDb || sqlite3_get_autocommit(aSession.mDb) == 0) {
        return;
    }
    // Only a transaction whose write locators are still open is remembered: they are all
    // watched. Freed ones were kept for a rollback to a savepoint that would bring their
    // markers back; that can no longer come.
    SqlTransactionState &sTx = aSession.mTx;
    if (!sTx.mWatched.empty()) {
        sTx.mEndedRolledBack[sTx.mTransaction] = aSession.mRolledBack;
    }
    for (uint64_t sLocator : watchedLocators(sTx)) {
        auto sLob = sTx.mLobs.find(sLocator);
        if (sLob != sTx.mLobs.end() && sLob->second.mFreed) {
            sTx.mLobs.erase(sLob);
        }
    }
    sTx.mWatched.clear();
    aSession.mChangedBeside.clear();
    sTx.mTransaction++;
}

void sqlLobEndOwned(SqlSession &aSession, uint32_t aOwner)
{
    SqlTransactionState &sTx = aSession.mTx;
    for (auto sAt = sTx.mLobs.begin(); sAt != sTx.mLobs.end();) {
        if (sAt->second.mOwner != aOwner) {
            ++sAt;
            continue;
        }
        unwatch(sTx, sAt->first, sAt->second);
        sAt = sTx.mLobs.erase(sAt);
    }
}

std::string sqlLobEncodeColumn(SqlSession &aSession, uint32_t aOwner, bool aClob, const std::string &aBytes)
{
    const uint32_t sThreshold = aSession.mShared.mConfig.mLobInlineThreshold;
    const bool     sInline = sThreshold > 0 && aBytes.size() <= sThreshold;
    uint64_t       sLocator = sqlLobCreate(aSession, aClob, aBytes, aOwner);
    std::string    sRaw = sqlBE(sLocator, 8) + sqlBE(aBytes.size(), 8) + std::string(1, sInline ? '\1' : '\0');
    if (sInline) {
        sRaw += aBytes;
    }
    return sRaw;
}

bool sqlLobValueOf(SqlSession &aSession, uint64_t aLocator, bool aClob, SqlValue *aValue)
{
    auto sFound = aSession.mTx.mLobs.find(aLocator);
    if (sFound == aSession.mTx.mLobs.end() || sFound->second.mFreed) {
        return false;
    }
    aValue->mKind = aClob ? SQLITE_TEXT : SQLITE_BLOB;
    LobValue sHeld;
    (void)heldValue(aSession, aLocator, sFound->second, &sHeld);
    aValue->mBytes = sFound->second.mBytes;
    return true;
}

bool sqlLobIsByValue(const SqlParamInfo &aParam)
{
    const SqlTypeRow *sType = sqlTypeById(aParam.mType);
    return sType != nullptr && sqlWireIsLob(sType->mWire) && aParam.mInOut == 4;
}

SqlLobParam sqlLobParam(SqlSession &aSession, const SqlStatement &aStatement, uint16_t aNumber)
{
    const SqlParamInfo &sParam = aStatement.mParams[aNumber - 1];
    const uint64_t sLocator = sqlLobCreate(aSession, sqlTypeById(sParam.mType)->mWire == SqlWire::Clob, "",
                                           aStatement.mId);
    return {.mNumber = aNumber, .mLocator = sLocator, .mMarker = marker(aSession, sLocator)};
}

bool sqlLobRunBegins(SqlSession &aSession, SqlError *aError)
{
    aSession.mHooked.clear();
    aSession.mChangesReported = sqlite3_total_changes64(aSession.mDb);
    if (!enterTrial(aSession, aError)) {
        return false;
    }
    aSession.mHooking = true;
    return true;
}

bool sqlLobRunEnds(SqlSession &aSession, SqlStatement &aStatement, const std::vector<SqlLobParam> &aParams,
                   bool aRan, SqlError *aError)
{
    aSession.mHooking = false;
    std::vector<std::pair<std::string, int64_t>> sRows;
    sRows.swap(aSession.mHooked);
    // A change the hook did not report (a table without rowids, a table emptied at once
    // by a trigger) may hold a marker no locator can follow: the run is undone.
    const int64_t sUnseen = sqlite3_total_changes64(aSession.mDb) - aSession.mChangesReported;
    if (!aRan || sUnseen != 0) {
        undoRun(aSession, aParams);
        if (aRan) {
            *aError = {kErrGeneral, "LOB parameters bound by value are written only into tables with rowids: the "
                                    "statement changed rows the server cannot follow"};
        }
        return false;
    }
    for (const SqlLobParam &sParam : aParams) {
        if (!settleLocator(aSession, sParam, sRows, aError)) {
            undoRun(aSession, aParams);
            return false;
        }
        aStatement.mLobOut.push_back({sParam.mLocator, 0});
    }
    return leaveTrial(aSession, false, aError);
}

bool sqlLobEndValues(SqlSession &aSession, SqlError *aError)
{
    SqlTransactionState &sTx = aSession.mTx;
    const std::set<uint64_t> sLocators = watchedLocators(sTx);
    for (uint64_t sLocator : sLocators) {
        auto sLob = sTx.mLobs.find(sLocator);
        if (sLob != sTx.mLobs.end() && !endValue(aSession, sLocator, sLob->second, aError)) {
            return false;
        }
    }
    for (uint64_t sLocator : sLocators) {
        auto sLob = sTx.mLobs.find(sLocator);
        if (sLob == sTx.mLobs.end()) {
            continue;
        }
        if (sLob->second.mFreed) {
            sTx.mLobs.erase(sLob);
        } else {
            sLob->second.mTransaction = kValueEnded;
        }
    }
    sTx.mWatched.clear();
    return true;
}

void sqlLobShowValue(SqlSession &aSession, SqlValue *aValue)
{
    if (aValue->mKind != SQLITE_TEXT || !aValue->mBytes.starts_with(kMarkerStart)) {
        return;
    }
    uint64_t   sLocator = 0;
    LobValue   sHeld;
    auto       sLob = aSession.mTx.mLobs.end();
    const bool sHeldNow = markerLocator(aSession, aValue->mBytes, &sLocator) &&
                          (sLob = aSession.mTx.mLobs.find(sLocator)) != aSession.mTx.mLobs.end() &&
                          heldValue(aSession, sLocator, sLob->second, &sHeld) && sHeld.mBytes != nullptr;
    *aValue = SqlValue{};
    if (sHeldNow) {
        aValue->mKind = sHeld.mClob ? SQLITE_TEXT : SQLITE_BLOB;
        aValue->mBytes = *sHeld.mBytes;
    }
}

void sqlLobLookAtChanges(SqlSession &aSession)
{
    std::vector<SqlChangedRow> sRows;
    sRows.swap(aSession.mChangedBeside);
    for (const auto &[sTable, sRowid, sInserted] : sRows) {
        textsOfRow(aSession.mDb, sTable, sRowid, [&](const char *, std::string_view aText) {
            uint64_t sLocator = 0;
            auto     sLob = aSession.mTx.mLobs.end();
            if (!markerLocator(aSession, aText, &sLocator) ||
                (sLob = aSession.mTx.mLobs.find(sLocator)) == aSession.mTx.mLobs.end()) {
                return;
            }
            // A row inserted with the marker is a copy; one updated to hold it is a copy
            // while the locator's rows hold it too, else one of them moved there, which the
            // marker missing from its place tells the writes already.
            SqlLob     &sWriter = sLob->second;
            const auto &sTargets = sWriter.mTargets;
            const bool  sOwn = std::any_of(sTargets.begin(), sTargets.end(), [&](const SqlLobTarget &aTarget) {
                return aTarget.mRowid == sRowid && aTarget.mTable == sTable;
            });
            sWriter.mCopied = sWriter.mCopied || (!sOwn && (sInserted || rowsHoldMarker(aSession, sLocator, sWriter)));
        });
    }
}

void sqlLobUpdateHook(void *aSession, int aOperation, const char *aDatabase, const char *aTable, sqlite3_int64 aRowid)
{
    (void)aDatabase;
    SqlSession &sSession = static_cast<SqlSession *>(aSession)->worker();
    if (sSession.mHooking) {
        sSession.mChangesReported++;
        if (aOperation != SQLITE_DELETE) {
            sSession.mHooked.emplace_back(aTable, aRowid);
        }
    }
    // A row inserted where a locator's row was (the row deleted, or replaced by a conflict
    // clause, which tells no delete) is another row: it never takes the value, though it
    // may carry the marker (a copy); so is a row an update moved there once the locator's
    // row was deleted or its marker stood elsewhere, which the hook tells only as an update
    // of that rowid (also where a rollback to a savepoint had brought the row back: a
    // refusal, never a value in another row). A row a rollback to a savepoint brings back
    // is inserted by no statement, so its locator writes again. Rows changed beside the
    // locators' are looked at after the statement, for copies of the markers. The marker
    // the rows hold tells the rest (rows moved off their rowids, a table emptied at once or
    // dropped). One look-up per row changed, none while no locator is open.
    SqlTransactionState &sTx = sSession.mTx;
    if (sTx.mWatched.empty() || sSession.mLobStoring) {
        return;
    }
    auto sTable = sTx.mWatched.find(std::string_view(aTable));
    if (sTable == sTx.mWatched.end()) {
        return;
    }
    auto sRow = sTable->second.find(aRowid);
    if (sRow == sTable->second.end()) {
        if (aOperation != SQLITE_DELETE) {
            sSession.mChangedBeside.push_back({aTable, aRowid, aOperation == SQLITE_INSERT});
        }
        return;
    }
    for (uint64_t sLocator : sRow->second) {
        auto sLob = sTx.mLobs.find(sLocator);
        if (sLob == sTx.mLobs.end()) {
            continue;
        }
        SqlLob &sWriter = sLob->second;
        switch (aOperation) {
        case SQLITE_DELETE: sWriter.mRowDeleted = true; break;
        case SQLITE_INSERT: sWriter.mReplaced = true; break;
        default: sWriter.mReplaced = sWriter.mReplaced || sWriter.mRowDeleted || sWriter.mCopied; break;
        }
    }
}

void sqlLobRollbackHook(void *aSession)
{
    static_cast<SqlSession *>(aSession)->worker().mRolledBack = true;
}

int sqlLobCommitHook(void *aSession)
{
    SqlSession &sSession = static_cast<SqlSession *>(aSession)->worker();
    if (!sSession.mTx.mWatched.empty()) {
        sSession.mShared.fault("a commit with LOB values that did not end: their markers stay in the rows");
    }
    return 0;
}

/* ---- operations ---- */

void sqlHandleLobGetSize(SqlSession &aSession, const SqlRequest &aRequest, SqlReplyWriter &aOut)
{
    LobValue sHeld;
    if (SqlLob *sLob = lobFor(aSession, aRequest, aOut)) {
        (void)heldValue(aSession, aRequest.mLocator, *sLob, &sHeld);
        sqlEncodeLobGetSizeResult(aOut, aRequest.mLocator, (uint32_t)sLob->mBytes.size());
    }
}

void sqlHandleLobGet(SqlSession &aSession, const SqlRequest &aRequest, SqlReplyWriter &aOut)
{
    SqlLob *sLob = lobFor(aSession, aRequest, aOut);
    if (sLob == nullptr) {
        return;
    }
    LobValue sHeld;
    (void)heldValue(aSession, aRequest.mLocator, *sLob, &sHeld);
    const std::string &sValue = sLob->mBytes;
    const uint64_t    sOffset = aRequest.mFirstRow;
    const uint64_t    sSize = aRequest.mLastRow;
    if (sOffset + sSize > sValue.size()) {
        sqlFail(aOut, aRequest.mOp, 0,
                {kErrLob, "LobGet of " + std::to_string(sSize) + " bytes at " + std::to_string(sOffset) +
                              " reads past the end of a LOB of " + std::to_string(sValue.size())});
        return;
    }
    const size_t sBlock = aSession.mShared.mConfig.mBlockPayload;
    size_t       sPiece = sBlock > kPieceHeader ? sBlock - kPieceHeader : 1;
    if (aSession.mShared.mConfig.mLobPieceSize != 0) {
        sPiece = std::min<size_t>(sPiece, aSession.mShared.mConfig.mLobPieceSize);
    }
    const SqlFault sFault = aSession.mFault != nullptr ? aSession.mFault->mFault : SqlFault::CloseBeforeReply;
    const uint64_t sNamed = sFault == SqlFault::LobOtherLocator ? aRequest.mLocator + 1 : aRequest.mLocator;
    uint64_t       sDone = 0;
    do {
        size_t      sLength = (size_t)std::min<uint64_t>(sPiece, sSize - sDone);
        std::string sBytes = sValue.substr((size_t)(sOffset + sDone), sLength);
        uint32_t    sClaimed = (uint32_t)sLength;
        if (sFault == SqlFault::LobPieceOverrun && sDone == 0) {
            sClaimed += (uint32_t)sBlock;  // past the end of the block the piece lies in
        }
        sqlEncodeLobGetResult(aOut, sNamed, (uint32_t)(sOffset + sDone), sBytes, sClaimed);
        sDone += sLength;
    } while (sDone < sSize);
}

void sqlHandleLobPutBegin(SqlSession &aSession, const SqlRequest &aRequest, SqlReplyWriter &aOut)
{
    SqlLob *sLob = writableLobFor(aSession, aRequest, aOut);
    if (sLob == nullptr) {
        return;
    }
    LobValue sHeld;
    (void)heldValue(aSession, aRequest.mLocator, *sLob, &sHeld);
    const size_t sSize = sLob->mBytes.size();
    if (aRequest.mFirstRow > sSize) {
        sqlFail(aOut, aRequest.mOp, 0,
                {kErrLob, "LobPutBegin at " + std::to_string(aRequest.mFirstRow) + " past the end of a LOB of " +
                              std::to_string(sSize)});
        return;
    }
    sLob->mPutting = true;
    sLob->mPutOffset = aRequest.mFirstRow;
    sLob->mPut.clear();
    sqlEncodeEmpty(aOut, kOpLobPutBeginResult);
}

void sqlHandleLobPut(SqlSession &aSession, const SqlRequest &aRequest, SqlReplyWriter &aOut)
{
    SqlLob *sLob = lobFor(aSession, aRequest, aOut);
    if (sLob == nullptr) {
        return;
    }
    uint32_t sCode = kErrLob;
    if (!sLob->mPutting && whyRefused(aSession, aRequest.mLocator, *sLob, &sCode) != nullptr) {
        return;  // a write refused at its LobPutBegin: no reply to carry more, its LobPutEnd does
    }
    if (!sLob->mPutting) {
        aSession.mShared.fault("LobPut without LobPutBegin on locator " + std::to_string(aRequest.mLocator));
        sqlFail(aOut, aRequest.mOp, 0, {kErrLob, "LobPut without LobPutBegin"});
        return;
    }
    sLob->mPut += aRequest.mText;  // LobPut has no reply
}

void sqlHandleLobPutEnd(SqlSession &aSession, const SqlRequest &aRequest, SqlReplyWriter &aOut)
{
    SqlLob *sLob = writableLobFor(aSession, aRequest, aOut);
    if (sLob == nullptr) {
        return;
    }
    if (!sLob->mPutting) {
        sqlFail(aOut, aRequest.mOp, 0, {kErrLob, "LobPutEnd without LobPutBegin"});
        return;
    }
    sLob->mPutting = false;
    const std::string sPut = std::move(sLob->mPut);
    sLob->mPut.clear();
    SqlError sError;
    if (!writeValue(aSession, aRequest, *sLob, (size_t)sLob->mPutOffset, sPut, &sError)) {
        sqlFail(aOut, aRequest.mOp, 0, sError);
        return;
    }
    sqlEncodeEmpty(aOut, kOpLobPutEndResult);
}

void sqlHandleLobTrim(SqlSession &aSession, const SqlRequest &aRequest, SqlReplyWriter &aOut)
{
    SqlLob *sLob = writableLobFor(aSession, aRequest, aOut);
    if (sLob == nullptr) {
        return;
    }
    LobValue sHeld;
    (void)heldValue(aSession, aRequest.mLocator, *sLob, &sHeld);
    if (aRequest.mFirstRow > sLob->mBytes.size()) {
        sqlFail(aOut, aRequest.mOp, 0, {kErrLob, "LobTrim past the end of the LOB"});
        return;
    }
    SqlError sError;
    if (!writeValue(aSession, aRequest, *sLob, (size_t)aRequest.mFirstRow, "", &sError)) {
        sqlFail(aOut, aRequest.mOp, 0, sError);
        return;
    }
    sqlEncodeEmpty(aOut, kOpLobTrimResult);
}

// LobFree and LobFreeAll get no reply on these links, so an unknown locator is ignored. A
// write locator's value ends; where it cannot (a row that holds the marker elsewhere, a
// trigger that refuses it), the commit ends it or tells why. The locator stays, not open,
// until its transaction ends: a rollback to a savepoint may bring its marker back.
void sqlHandleLobFree(SqlSession &aSession, const SqlRequest &aRequest, SqlReplyWriter &)
{
    // Both carry their locators as text: one, or mFirstRow of them.
    SqlReader sReader(reinterpret_cast<const uint8_t *>(aRequest.mText.data()), aRequest.mText.size());
    const uint32_t sCount = aRequest.mOp == kOpLobFree ? 1 : aRequest.mFirstRow;
    SqlTransactionState &sTx = aSession.mTx;
    for (uint32_t i = 0; i < sCount; i++) {
        const uint64_t sLocator = sReader.u64();
        auto           sLob = sTx.mLobs.find(sLocator);
        if (sLob == sTx.mLobs.end() || sLob->second.mFreed) {
            continue;
        }
        if (!writesRows(sLob->second) || sLob->second.mTransaction != sTx.mTransaction) {
            unwatch(sTx, sLocator, sLob->second);
            sTx.mLobs.erase(sLob);
            continue;
        }
        SqlError sToldAtCommit;
        (void)endValue(aSession, sLocator, sLob->second, &sToldAtCommit);
        sLob->second.mFreed = true;
    }
}

} // namespace zeph::test::sql
