// The SQL mode's LOBs: locators for fetched values and for LOB parameters bound by value,
// and the LOB operations (size, read in pieces, write, trim, free). See zephsrv_sql.h for
// the choices where the protocol leaves room.
//
// A LOB parameter bound by value: its locator is made before its statement runs, and its
// marker, which names that locator of this run of the server, goes in its place. The rows
// that hold the marker after the run (found through the update hook) are the locator's;
// they take NULL at once, the value of a locator nothing is written through. Each write
// (LobPutEnd, LobTrim) then stores the value it makes in them, where the table's triggers
// and constraints judge it, so every statement sees the value as written so far.
//
// The driver writes a value put at execution in several writes, and between two of them
// another statement may move the locator's row (its key or rowid updated), delete it (a
// statement, a conflict clause, the table emptied or dropped) or put another row at its
// rowid. SQLite follows the row for the locator: each table such rows lie in gets a place,
// temporary triggers that keep the rowid of each locator's row up to date in a temporary
// table of the handle (kRows), or drop it when the row goes or another row takes its
// rowid. Both are in the handle's transaction, so whatever undoes rows (a rollback, to a
// savepoint too, a statement undone) undoes what the triggers noted with them. A write
// goes to the rows as noted there, or is refused with why; never to another row.
#include <algorithm>

#include "support/zephsrv/zephsrv_sql_session.h"

namespace zeph::test::sql {

namespace {

constexpr uint32_t kErrLob = 0x31FFE000;  // HY000 at the driver
constexpr size_t   kPieceHeader = 17;    // op, locator, offset, length

// Why a write through a LOB parameter's locator is refused.
constexpr const char kRowGone[] = "its row is gone";
constexpr const char kTransactionEnded[] = "its transaction ended";
constexpr const char kTransactionRolledBack[] = "its transaction was rolled back";

// Where the rows of the handle's write locators are: the locator, the place of its row's
// table, the column it writes, and the rowid the row has now. Trigger bodies name it
// without its schema.
constexpr const char kRows[] = "\"zephsrv lob rows\"";
// The savepoint a statement with LOB parameters runs in, and a write stores in.
constexpr const char kTrial[] = "\"zephsrv lob\"";
// Every marker: this start, then its locator's number, which no other locator of the
// server's run has. A marker lives only while its statement runs.
constexpr std::string_view kMarkerStart = "\x01zephsrv-lob ";
// The transaction of a locator made under autocommit: its statement's, which is over.
constexpr uint64_t kEndedWithStatement = UINT64_MAX;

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

std::string marker(uint64_t aLocator)
{
    return std::string(kMarkerStart) + std::to_string(aLocator);
}

SqlError goneError(uint64_t aLocator, const char *aWhy, uint32_t aCode = kErrLob)
{
    return {aCode, "LOB locator " + std::to_string(aLocator) + " cannot be written: " + aWhy};
}

// Whether aLob writes to rows: a LOB parameter's locator whose statement put its marker in some.
bool writesRows(const SqlLob &aLob) { return aLob.mRows != 0; }

// A statement with LOB parameters, or a write to several rows, runs inside a savepoint of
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

/* ---- the rows a locator writes to ---- */

// A table the rows of write locators lie in.
struct Table {
    std::string mSchema, mName;
};

// One row of a write locator: where it lies.
struct LobRow {
    Table       mTable;
    std::string mColumn;
    int64_t     mRowid = 0;
};

std::string tableOf(const Table &aTable)
{
    return sqlQuoteIdentifier(aTable.mSchema) + "." + sqlQuoteIdentifier(aTable.mName);
}

// Whether row aRow is there; what its column holds is read only when asked for: its bytes
// (none for NULL) to *aValue, their count to *aSize.
bool lookAt(sqlite3 *aDb, const LobRow &aRow, std::string *aValue, size_t *aSize = nullptr)
{
    const bool sRead = aValue != nullptr || aSize != nullptr;
    Stmt sLook(aDb, "SELECT " + (sRead ? sqlQuoteIdentifier(aRow.mColumn) : std::string("1")) + " FROM " +
                        tableOf(aRow.mTable) + " WHERE rowid = ?");
    if (!sLook.ok()) {
        return false;
    }
    sqlite3_bind_int64(sLook.mStmt, 1, aRow.mRowid);
    if (sqlite3_step(sLook.mStmt) != SQLITE_ROW) {
        return false;
    }
    const char  *sBytes = sRead ? static_cast<const char *>(sqlite3_column_blob(sLook.mStmt, 0)) : nullptr;
    const size_t sSize = sRead ? (size_t)sqlite3_column_bytes(sLook.mStmt, 0) : 0;
    if (aValue != nullptr) {
        aValue->assign(sBytes == nullptr ? "" : sBytes, sSize);
    }
    if (aSize != nullptr) {
        *aSize = sSize;
    }
    return true;
}

// aValue goes to row aRow, whose triggers and constraints judge it.
bool store(SqlSession &aSession, uint64_t aLocator, const LobRow &aRow, const LobValue &aValue, SqlError *aError)
{
    Stmt sStore(aSession.mDb, "UPDATE " + tableOf(aRow.mTable) + " SET " + sqlQuoteIdentifier(aRow.mColumn) +
                                  " = ? WHERE rowid = ?");
    int sRc = sStore.mRc;
    if (sStore.ok()) {
        bindValue(sStore.mStmt, 1, aValue);
        sqlite3_bind_int64(sStore.mStmt, 2, aRow.mRowid);
        sRc = sqlite3_step(sStore.mStmt);
    }
    if (sRc != SQLITE_DONE) {
        sqlSessionError(aSession, sRc, aError);
        aError->mMessage.insert(0, "cannot store the LOB: ");
        return false;
    }
    if (sqlite3_changes(aSession.mDb) == 0) {
        *aError = goneError(aLocator, kRowGone);  // looked at a moment ago, the row went on the way
        return false;
    }
    return true;
}

// The name of a place's trigger that fires on aEvent.
std::string placeTrigger(uint64_t aPlace, const char *aEvent)
{
    return "zephsrv lob " + std::to_string(aPlace) + " " + aEvent;
}

// The table place aPlace's triggers follow the rows of now, in aTable->mName (a renamed
// table takes them along); false when they went with their table.
bool placeTable(sqlite3 *aDb, uint64_t aPlace, Table *aTable)
{
    Stmt sLook(aDb, "SELECT tbl_name FROM temp.sqlite_schema WHERE type = 'trigger' AND name = ?");
    if (!sLook.ok()) {
        return false;
    }
    const std::string sName = placeTrigger(aPlace, "deleted");
    sqlite3_bind_text(sLook.mStmt, 1, sName.data(), (int)sName.size(), SQLITE_STATIC);
    if (sqlite3_step(sLook.mStmt) != SQLITE_ROW) {
        return false;
    }
    aTable->mName = reinterpret_cast<const char *>(sqlite3_column_text(sLook.mStmt, 0));
    return true;
}

// The place whose triggers follow the rows of aTable, made as place aNew (a
// locator's number, which no other place has) when there is none. A row inserted at a
// noted rowid, or moved there, is another row, also where the noted one went without a
// delete the triggers saw (a conflict clause's REPLACE fires no delete trigger).
bool placeOf(SqlSession &aSession, const Table &aTable, uint64_t aNew, uint64_t *aPlace, SqlError *aError)
{
    std::map<uint64_t, std::string> &sPlaces = aSession.mTx.mLobPlaces;
    for (const auto &[sPlace, sSchema] : sPlaces) {
        Table sNow;
        if (sSchema == aTable.mSchema && placeTable(aSession.mDb, sPlace, &sNow) && sNow.mName == aTable.mName) {
            *aPlace = sPlace;
            return true;
        }
    }
    const std::string sOn = " ON " + tableOf(aTable) + " ";
    const std::string sAt = std::string(kRows) + " WHERE place = " + std::to_string(aNew) + " AND rid = ";
    const auto sTrigger = [&](const char *aEvent, const std::string &aFiresOn, const std::string &aBody) {
        return "CREATE TEMP TRIGGER " + sqlQuoteIdentifier(placeTrigger(aNew, aEvent)) + " AFTER " + aFiresOn +
               " BEGIN " + aBody + "; END;";
    };
    const std::string sMake =
        sTrigger("inserted", "INSERT" + sOn, "DELETE FROM " + sAt + "NEW.rowid") +
        sTrigger("deleted", "DELETE" + sOn, "DELETE FROM " + sAt + "OLD.rowid") +
        sTrigger("moved", "UPDATE" + sOn + "WHEN OLD.rowid IS NOT NEW.rowid",
                 "DELETE FROM " + sAt + "NEW.rowid; UPDATE " + kRows + " SET rid = NEW.rowid WHERE place = " +
                     std::to_string(aNew) + " AND rid = OLD.rowid");
    if (!sqlRun(aSession, sMake, aError)) {
        return false;
    }
    sPlaces[aNew] = aTable.mSchema;
    *aPlace = aNew;
    return true;
}

// Row aRow is locator aLocator's from now on: the place's triggers follow it.
bool follow(SqlSession &aSession, uint64_t aLocator, const LobRow &aRow, SqlError *aError)
{
    uint64_t sPlace = 0;
    if (!placeOf(aSession, aRow.mTable, aLocator, &sPlace, aError)) {
        return false;
    }
    Stmt sNote(aSession.mDb, std::string("INSERT INTO temp.") + kRows + " VALUES (?, ?, ?, ?)");
    int  sRc = sNote.mRc;
    if (sNote.ok()) {
        sqlite3_bind_int64(sNote.mStmt, 1, (sqlite3_int64)aLocator);
        sqlite3_bind_int64(sNote.mStmt, 2, (sqlite3_int64)sPlace);
        sqlite3_bind_text(sNote.mStmt, 3, aRow.mColumn.data(), (int)aRow.mColumn.size(), SQLITE_STATIC);
        sqlite3_bind_int64(sNote.mStmt, 4, aRow.mRowid);
        sRc = sqlite3_step(sNote.mStmt);
    }
    return sRc == SQLITE_DONE || sqlSessionError(aSession, sRc, aError);
}

// The rows of write locator aLob where SQLite followed them; false when one went: deleted,
// replaced, its table dropped.
bool rowsNow(SqlSession &aSession, uint64_t aLocator, const SqlLob &aLob, std::vector<LobRow> *aRows)
{
    Stmt sNoted(aSession.mDb, std::string("SELECT place, col, rid FROM temp.") + kRows + " WHERE locator = ?");
    if (!sNoted.ok()) {
        return false;
    }
    sqlite3_bind_int64(sNoted.mStmt, 1, (sqlite3_int64)aLocator);
    const std::map<uint64_t, std::string> &sPlaces = aSession.mTx.mLobPlaces;
    while (sqlite3_step(sNoted.mStmt) == SQLITE_ROW) {
        auto sPlace = sPlaces.find((uint64_t)sqlite3_column_int64(sNoted.mStmt, 0));
        if (sPlace == sPlaces.end()) {
            return false;
        }
        LobRow sRow{.mTable = {.mSchema = sPlace->second, .mName = ""},
                    .mColumn = reinterpret_cast<const char *>(sqlite3_column_text(sNoted.mStmt, 1)),
                    .mRowid = sqlite3_column_int64(sNoted.mStmt, 2)};
        if (!placeTable(aSession.mDb, sPlace->first, &sRow.mTable) || !lookAt(aSession.mDb, sRow, nullptr)) {
            return false;
        }
        aRows->push_back(std::move(sRow));
    }
    return aRows->size() == aLob.mRows;
}

// The value aLob holds now, in aLob.mBytes: a write locator's as its first row holds it
// (empty once its rows went); a fetched value's is its own.
void readHeld(SqlSession &aSession, uint64_t aLocator, SqlLob &aLob)
{
    std::vector<LobRow> sRows;
    if (writesRows(aLob)) {
        aLob.mBytes.clear();
        if (rowsNow(aSession, aLocator, aLob, &sRows)) {
            (void)lookAt(aSession.mDb, sRows.front(), &aLob.mBytes);
        }
    }
}

/* ---- the locator a request names ---- */

SqlLob *lobFor(SqlSession &aSession, const SqlRequest &aRequest, SqlReplyWriter &aOut)
{
    auto sFound = aSession.mTx.mLobs.find(aRequest.mLocator);
    if (sFound == aSession.mTx.mLobs.end()) {
        sqlFail(aOut, aRequest.mOp, 0, {kErrLob, "LOB locator " + std::to_string(aRequest.mLocator) + " is not open"});
        return nullptr;
    }
    return &sFound->second;
}

// Why a write through aLob is refused; null while it may write, with its rows in *aRows.
// The transaction is looked at first: its end takes every row it made along, and a
// rolled-back transaction is what the client must hear of. Then the rows.
const char *whyRefused(SqlSession &aSession, uint64_t aLocator, const SqlLob &aLob, uint32_t *aCode,
                       std::vector<LobRow> *aRows)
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
    return rowsNow(aSession, aLocator, aLob, aRows) ? nullptr : kRowGone;
}

// The locator a write goes through, with its rows; null with the refusal written when it
// is not open or may not write. A refused locator's write in progress ends with it: its
// data is dropped.
SqlLob *writableLobFor(SqlSession &aSession, const SqlRequest &aRequest, SqlReplyWriter &aOut,
                       std::vector<LobRow> *aRows)
{
    SqlLob *sLob = lobFor(aSession, aRequest, aOut);
    if (sLob == nullptr) {
        return nullptr;
    }
    uint32_t    sCode = kErrLob;
    const char *sWhy = whyRefused(aSession, aRequest.mLocator, *sLob, &sCode, aRows);
    if (sWhy != nullptr) {
        sLob->mPutting = false;
        sLob->mPut.clear();
        sqlFail(aOut, aRequest.mOp, 0, goneError(aRequest.mLocator, sWhy, sCode));
        return nullptr;
    }
    return sLob;
}

// The size of the value a write starts from: a write locator's first row's.
size_t sizeHeld(SqlSession &aSession, const SqlLob &aLob, const std::vector<LobRow> &aRows)
{
    size_t sSize = aLob.mBytes.size();
    if (writesRows(aLob)) {
        (void)lookAt(aSession.mDb, aRows.front(), nullptr, &sSize);
    }
    return sSize;
}

// Whether a store into aTable's rows may fail after changing what then stays: a trigger
// of the user's on it (its RAISE(FAIL) keeps the statement's work so far, the store's own
// change among it). Without one, SQLite undoes a failed store of one row itself. The
// triggers that follow locators' rows fail no store.
bool storeMayFailPartway(sqlite3 *aDb, const Table &aTable)
{
    const std::string sOurs = " AND type = 'trigger' AND tbl_name = ?1 AND substr(name, 1, 12) <> 'zephsrv lob '";
    Stmt sLook(aDb, "SELECT 1 FROM " + sqlQuoteIdentifier(aTable.mSchema) + ".sqlite_schema WHERE 1" + sOurs +
                        " UNION ALL SELECT 1 FROM temp.sqlite_schema WHERE 1" + sOurs + " LIMIT 1");
    if (!sLook.ok()) {
        return true;  // unknown: the store goes in a savepoint
    }
    sqlite3_bind_text(sLook.mStmt, 1, aTable.mName.data(), (int)aTable.mName.size(), SQLITE_STATIC);
    return sqlite3_step(sLook.mStmt) != SQLITE_DONE;
}

// A write: the value becomes the bytes before aKeep of the one it holds, then aAfter; a
// write locator's in every one of its rows, or in none. Several rows' stores go in a
// savepoint, and so does one that may fail partway (storeMayFailPartway); any other store
// is undone by SQLite itself when it fails, and an open savepoint would make SQLite log
// every page of a large value again at each write.
bool writeValue(SqlSession &aSession, uint64_t aLocator, SqlLob &aLob, const std::vector<LobRow> &aRows,
                size_t aKeep, const std::string &aAfter, SqlError *aError)
{
    if (!writesRows(aLob)) {
        aLob.mBytes.resize(std::min(aKeep, aLob.mBytes.size()));
        aLob.mBytes += aAfter;
        return true;
    }
    const bool sTrial = aRows.size() > 1 || storeMayFailPartway(aSession.mDb, aRows.front().mTable);
    if (sTrial && !enterTrial(aSession, aError)) {
        return false;
    }
    bool        sStored = true;
    std::string sValue;
    for (size_t i = 0; i < aRows.size() && sStored; i++) {
        (void)lookAt(aSession.mDb, aRows[i], &sValue);  // the write's look found it a moment ago
        sValue.resize(std::min(aKeep, sValue.size()));
        sValue += aAfter;
        sStored = store(aSession, aLocator, aRows[i], {.mBytes = &sValue, .mClob = aLob.mClob}, aError);
    }
    return (!sTrial || leaveTrial(aSession, !sStored, aError)) && sStored;
}

/* ---- a statement's run ---- */

// The columns of row aRowid of aTable whose text is aText.
std::vector<std::string> columnsHolding(sqlite3 *aDb, const Table &aTable, int64_t aRowid,
                                        const std::string &aText)
{
    std::vector<std::string> sColumns;
    Stmt                     sRow(aDb, "SELECT * FROM " + tableOf(aTable) + " WHERE rowid = ?");
    if (!sRow.ok()) {
        return sColumns;
    }
    sqlite3_bind_int64(sRow.mStmt, 1, aRowid);
    if (sqlite3_step(sRow.mStmt) != SQLITE_ROW) {
        return sColumns;
    }
    for (int i = 0; i < sqlite3_column_count(sRow.mStmt); i++) {
        if (sqlite3_column_type(sRow.mStmt, i) != SQLITE_TEXT) {
            continue;
        }
        const char *sText = reinterpret_cast<const char *>(sqlite3_column_text(sRow.mStmt, i));
        if (sText != nullptr && std::string_view(sText, (size_t)sqlite3_column_bytes(sRow.mStmt, i)) == aText) {
            sColumns.push_back(sqlite3_column_name(sRow.mStmt, i));
        }
    }
    return sColumns;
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

// A locator's rows after its statement's run, those of aChanged whose columns hold its
// marker: they take NULL, the value of a locator nothing is written through (the driver
// writes nothing for a NULL). Under manual commit SQLite follows them from then on, first,
// so that whatever the NULL's triggers do to them is followed too; under autocommit the
// statement was the transaction, and the locator writes nothing more.
bool settleLocator(SqlSession &aSession, const SqlLobParam &aParam, const std::vector<SqlChangedRow> &aChanged,
                   SqlError *aError)
{
    std::vector<LobRow> sRows;
    for (const SqlChangedRow &sChanged : aChanged) {
        const Table sTable{.mSchema = sChanged.mSchema, .mName = sChanged.mTable};
        for (std::string &sColumn : columnsHolding(aSession.mDb, sTable, sChanged.mRowid, aParam.mMarker)) {
            sRows.push_back({.mTable = sTable, .mColumn = std::move(sColumn), .mRowid = sChanged.mRowid});
        }
    }
    SqlTransactionState &sTx = aSession.mTx;
    SqlLob              &sLob = sTx.mLobs[aParam.mLocator];
    const bool           sFollowed = !aSession.autoCommits();
    sLob.mRows = sRows.size();
    sLob.mTransaction = sFollowed ? sTx.mTransaction : kEndedWithStatement;
    sTx.mLobRowsNoted = sTx.mLobRowsNoted || (sFollowed && !sRows.empty());
    for (const LobRow &sRow : sRows) {
        if ((sFollowed && !follow(aSession, aParam.mLocator, sRow, aError)) ||
            !store(aSession, aParam.mLocator, sRow, {}, aError)) {
            return false;
        }
    }
    return true;
}

} // namespace

bool sqlLobOpen(sqlite3 *aDb, SqlError *aError)
{
    // A table with rowids: the update hook reports what the triggers change in it, as the
    // handle's count of changes counts it (sqlLobRunEnds compares the two).
    const std::string sSql = std::string("CREATE TEMP TABLE IF NOT EXISTS ") + kRows +
                             " (locator INTEGER, place INTEGER, col TEXT, rid INTEGER);"
                             "CREATE INDEX IF NOT EXISTS temp.\"zephsrv lob rows by locator\" ON " + kRows +
                             " (locator);"
                             "CREATE INDEX IF NOT EXISTS temp.\"zephsrv lob rows by place\" ON " + kRows +
                             " (place, rid);";
    const int sRc = sqlite3_exec(aDb, sSql.c_str(), nullptr, nullptr, nullptr);
    if (sRc != SQLITE_OK) {
        *aError = {kErrLob, std::string("cannot follow the rows of LOB locators: ") + sqlite3_errmsg(aDb)};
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
    // Only a transaction with write locators made in it is remembered: a write through one
    // of them is told how it ended. The rows they wrote to are followed no more.
    SqlTransactionState &sTx = aSession.mTx;
    if (sTx.mLobRowsNoted) {
        sTx.mEndedRolledBack[sTx.mTransaction] = aSession.mRolledBack;
        SqlError sIgnored;
        (void)sqlRun(aSession, std::string("DELETE FROM temp.") + kRows, &sIgnored);
        sTx.mLobRowsNoted = false;
    }
    sTx.mTransaction++;
}

void sqlLobEndOwned(SqlSession &aSession, uint32_t aOwner)
{
    std::erase_if(aSession.mTx.mLobs, [&](const auto &aLob) { return aLob.second.mOwner == aOwner; });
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
    if (sFound == aSession.mTx.mLobs.end()) {
        return false;
    }
    readHeld(aSession, aLocator, sFound->second);
    aValue->mKind = aClob ? SQLITE_TEXT : SQLITE_BLOB;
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
    return {.mNumber = aNumber, .mLocator = sLocator, .mMarker = marker(sLocator)};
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
    std::vector<SqlChangedRow> sChanged;
    sChanged.swap(aSession.mHooked);
    std::sort(sChanged.begin(), sChanged.end());
    sChanged.erase(std::unique(sChanged.begin(), sChanged.end()), sChanged.end());
    // A change the hook did not report (a table without rowids) may hold a marker no
    // locator can follow: the run is undone.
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
        if (!settleLocator(aSession, sParam, sChanged, aError)) {
            undoRun(aSession, aParams);
            return false;
        }
        aStatement.mLobOut.push_back({sParam.mLocator, 0});
    }
    return leaveTrial(aSession, false, aError);
}

void sqlLobUpdateHook(void *aSession, int aOperation, const char *aDatabase, const char *aTable, sqlite3_int64 aRowid)
{
    SqlSession &sSession = static_cast<SqlSession *>(aSession)->worker();
    if (!sSession.mHooking) {
        return;
    }
    sSession.mChangesReported++;
    if (aOperation != SQLITE_DELETE) {
        sSession.mHooked.push_back({.mSchema = aDatabase, .mTable = aTable, .mRowid = aRowid});
    }
}

void sqlLobRollbackHook(void *aSession)
{
    static_cast<SqlSession *>(aSession)->worker().mRolledBack = true;
}

/* ---- operations ---- */

void sqlHandleLobGetSize(SqlSession &aSession, const SqlRequest &aRequest, SqlReplyWriter &aOut)
{
    if (SqlLob *sLob = lobFor(aSession, aRequest, aOut)) {
        readHeld(aSession, aRequest.mLocator, *sLob);
        sqlEncodeLobGetSizeResult(aOut, aRequest.mLocator, (uint32_t)sLob->mBytes.size());
    }
}

void sqlHandleLobGet(SqlSession &aSession, const SqlRequest &aRequest, SqlReplyWriter &aOut)
{
    SqlLob *sLob = lobFor(aSession, aRequest, aOut);
    if (sLob == nullptr) {
        return;
    }
    readHeld(aSession, aRequest.mLocator, *sLob);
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
    std::vector<LobRow> sRows;
    SqlLob             *sLob = writableLobFor(aSession, aRequest, aOut, &sRows);
    if (sLob == nullptr) {
        return;
    }
    const size_t sSize = sizeHeld(aSession, *sLob, sRows);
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
    if (!sLob->mPutting) {
        uint32_t            sCode = kErrLob;
        std::vector<LobRow> sRows;
        if (whyRefused(aSession, aRequest.mLocator, *sLob, &sCode, &sRows) != nullptr) {
            return;  // a write refused at its LobPutBegin: no reply to carry more, its LobPutEnd does
        }
        aSession.mShared.fault("LobPut without LobPutBegin on locator " + std::to_string(aRequest.mLocator));
        sqlFail(aOut, aRequest.mOp, 0, {kErrLob, "LobPut without LobPutBegin"});
        return;
    }
    sLob->mPut += aRequest.mText;  // LobPut has no reply
}

// The write ends: the value goes to the locator's rows whole, where every statement sees it.
void sqlHandleLobPutEnd(SqlSession &aSession, const SqlRequest &aRequest, SqlReplyWriter &aOut)
{
    std::vector<LobRow> sRows;
    SqlLob             *sLob = writableLobFor(aSession, aRequest, aOut, &sRows);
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
    if (!writeValue(aSession, aRequest.mLocator, *sLob, sRows, (size_t)sLob->mPutOffset, sPut, &sError)) {
        sqlFail(aOut, aRequest.mOp, 0, sError);
        return;
    }
    sqlEncodeEmpty(aOut, kOpLobPutEndResult);
}

void sqlHandleLobTrim(SqlSession &aSession, const SqlRequest &aRequest, SqlReplyWriter &aOut)
{
    std::vector<LobRow> sRows;
    SqlLob             *sLob = writableLobFor(aSession, aRequest, aOut, &sRows);
    if (sLob == nullptr) {
        return;
    }
    if (aRequest.mFirstRow > sizeHeld(aSession, *sLob, sRows)) {
        sqlFail(aOut, aRequest.mOp, 0, {kErrLob, "LobTrim past the end of the LOB"});
        return;
    }
    SqlError sError;
    if (!writeValue(aSession, aRequest.mLocator, *sLob, sRows, (size_t)aRequest.mFirstRow, "", &sError)) {
        sqlFail(aOut, aRequest.mOp, 0, sError);
        return;
    }
    sqlEncodeEmpty(aOut, kOpLobTrimResult);
}

// LobFree and LobFreeAll get no reply on these links, so an unknown locator is ignored. A
// write locator's rows keep what its writes gave them.
void sqlHandleLobFree(SqlSession &aSession, const SqlRequest &aRequest, SqlReplyWriter &)
{
    // Both carry their locators as text: one, or mFirstRow of them.
    SqlReader sReader(reinterpret_cast<const uint8_t *>(aRequest.mText.data()), aRequest.mText.size());
    const uint32_t sCount = aRequest.mOp == kOpLobFree ? 1 : aRequest.mFirstRow;
    for (uint32_t i = 0; i < sCount; i++) {
        aSession.mTx.mLobs.erase(sReader.u64());
    }
}

} // namespace zeph::test::sql
