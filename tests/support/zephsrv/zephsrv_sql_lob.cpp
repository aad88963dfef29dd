// The SQL mode's LOBs: locators for fetched values and for LOB parameters bound by value,
// and the LOB operations (size, read in pieces, write, trim, free). See zephsrv_sql.h for
// the choices where the protocol leaves room.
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

SqlError goneError(uint64_t aLocator, const char *aWhy, uint32_t aCode = kErrLob)
{
    return {aCode, "LOB locator " + std::to_string(aLocator) + " cannot be written: " + aWhy};
}

SqlLob *lobFor(SqlSession &aSession, const SqlRequest &aRequest, SqlReplyWriter &aOut)
{
    auto sFound = aSession.mTx.mLobs.find(aRequest.mLocator);
    if (sFound == aSession.mTx.mLobs.end()) {
        sqlFail(aOut, aRequest.mOp, 0, {kErrLob, "LOB locator " + std::to_string(aRequest.mLocator) + " is not open"});
        return nullptr;
    }
    return &sFound->second;
}

bool rowsThere(sqlite3 *aDb, const SqlLob &aLob);

// Why a write through aLob is refused; null while it may write. The transaction is looked
// at first: its end takes every row it made along, and a rolled-back transaction is what
// the client must hear of. Then the rows: gone, or another row in one's place.
const char *whyRefused(const SqlSession &aSession, const SqlLob &aLob, uint32_t *aCode)
{
    const SqlTransactionState &sTx = aSession.mTx;
    *aCode = kErrLob;
    if (aLob.mTargets.empty()) {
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
    return aLob.mReplaced || !rowsThere(aSession.mDb, aLob) ? kRowGone : nullptr;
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
    const char *sWhy = whyRefused(aSession, *sLob, &sCode);
    if (sWhy != nullptr) {
        sLob->mPutting = false;
        sLob->mPut.clear();
        sqlFail(aOut, aRequest.mOp, 0, goneError(aRequest.mLocator, sWhy, sCode));
        return nullptr;
    }
    sLob->mRowDeleted = false;  // its rows are there and its own: any delete was undone
    return sLob;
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

// The value goes to every row the locator stands for; aNull stores NULL instead.
bool storeInRows(SqlSession &aSession, uint64_t aLocator, const SqlLob &aLob, SqlError *aError, bool aNull = false)
{
    // The update hook takes these updates for no statement's (sqlLobUpdateHook).
    aSession.mLobStoring = true;
    struct Stored {
        SqlSession &mSession;
        ~Stored() { mSession.mLobStoring = false; }
    } sStored{aSession};
    for (const SqlLobTarget &sTarget : aLob.mTargets) {
        std::string   sSql = "UPDATE " + sqlQuoteIdentifier(sTarget.mTable) + " SET " +
                           sqlQuoteIdentifier(sTarget.mColumn) + " = ? WHERE rowid = ?";
        sqlite3_stmt *sStmt = nullptr;
        int           sRc = sqlite3_prepare_v2(aSession.mDb, sSql.c_str(), -1, &sStmt, nullptr);
        if (sRc == SQLITE_OK) {
            if (aNull) {
                sqlite3_bind_null(sStmt, 1);
            } else if (aLob.mClob) {
                sqlite3_bind_text(sStmt, 1, aLob.mBytes.data(), (int)aLob.mBytes.size(), SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_zeroblob(sStmt, 1, 0);
                if (!aLob.mBytes.empty()) {
                    sqlite3_bind_blob(sStmt, 1, aLob.mBytes.data(), (int)aLob.mBytes.size(), SQLITE_TRANSIENT);
                }
            }
            sqlite3_bind_int64(sStmt, 2, sTarget.mRowid);
            sRc = sqlite3_step(sStmt);
            sRc = sRc == SQLITE_DONE ? SQLITE_OK : sRc;
        }
        sqlite3_finalize(sStmt);
        // A row gone by a way the look after each request missed still takes nothing.
        if (sRc == SQLITE_OK && sqlite3_changes(aSession.mDb) == 0) {
            *aError = goneError(aLocator, kRowGone);
            return false;
        }
        if (sRc != SQLITE_OK) {
            sqlSessionError(aSession, sRc, aError);
            aError->mMessage.insert(0, "cannot store the LOB: ");
            return false;
        }
    }
    return true;
}

// Whether every row a locator writes to is there, with one look-up per table. A table
// that went took its rows along.
bool rowsThere(sqlite3 *aDb, const SqlLob &aLob)
{
    std::map<std::string, sqlite3_stmt *> sLookups;
    bool                                  sThere = true;
    for (const SqlLobTarget &sTarget : aLob.mTargets) {
        sqlite3_stmt *&sStmt = sLookups[sTarget.mTable];
        if (sStmt == nullptr) {
            std::string sSql = "SELECT 1 FROM " + sqlQuoteIdentifier(sTarget.mTable) + " WHERE rowid = ?";
            if (sqlite3_prepare_v2(aDb, sSql.c_str(), -1, &sStmt, nullptr) != SQLITE_OK) {
                sThere = false;
                break;
            }
        }
        sqlite3_bind_int64(sStmt, 1, sTarget.mRowid);
        sThere = sqlite3_step(sStmt) == SQLITE_ROW;
        sqlite3_reset(sStmt);
        if (!sThere) {
            break;
        }
    }
    for (const auto &[sTable, sStmt] : sLookups) {
        sqlite3_finalize(sStmt);
    }
    return sThere;
}

// The columns of row aRowid of aTable that hold aMarker.
std::vector<std::string> columnsHolding(SqlSession &aSession, const std::string &aTable, int64_t aRowid,
                                        const std::string &aMarker)
{
    std::vector<std::string> sColumns;
    std::string   sSql = "SELECT * FROM " + sqlQuoteIdentifier(aTable) + " WHERE rowid = ?";
    sqlite3_stmt *sStmt = nullptr;
    if (sqlite3_prepare_v2(aSession.mDb, sSql.c_str(), -1, &sStmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(sStmt);
        return sColumns;
    }
    sqlite3_bind_int64(sStmt, 1, aRowid);
    if (sqlite3_step(sStmt) == SQLITE_ROW) {
        for (int i = 0; i < sqlite3_column_count(sStmt); i++) {
            if (sqlite3_column_type(sStmt, i) != SQLITE_TEXT) {
                continue;
            }
            const char *sText = reinterpret_cast<const char *>(sqlite3_column_text(sStmt, i));
            if (sText != nullptr && aMarker == std::string(sText, (size_t)sqlite3_column_bytes(sStmt, i))) {
                sColumns.push_back(sqlite3_column_name(sStmt, i));
            }
        }
    }
    sqlite3_finalize(sStmt);
    return sColumns;
}

} // namespace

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
    // watched.
    SqlTransactionState &sTx = aSession.mTx;
    if (!sTx.mWatched.empty()) {
        sTx.mEndedRolledBack[sTx.mTransaction] = aSession.mRolledBack;
    }
    sTx.mWatched.clear();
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

bool sqlLobValueOf(const SqlSession &aSession, uint64_t aLocator, bool aClob, SqlValue *aValue)
{
    auto sFound = aSession.mTx.mLobs.find(aLocator);
    if (sFound == aSession.mTx.mLobs.end()) {
        return false;
    }
    aValue->mKind = aClob ? SQLITE_TEXT : SQLITE_BLOB;
    aValue->mBytes = sFound->second.mBytes;
    return true;
}

bool sqlLobIsByValue(const SqlParamInfo &aParam)
{
    const SqlTypeRow *sType = sqlTypeById(aParam.mType);
    return sType != nullptr && sqlWireIsLob(sType->mWire) && aParam.mInOut == 4;
}

std::string sqlLobMarker(SqlSession &aSession, uint16_t aNumber)
{
    return "\x01zephsrv-lob " + std::to_string(aSession.mId) + " " + std::to_string(aSession.mNextLocator) + " " +
           std::to_string(aNumber);
}

void sqlLobUpdateHook(void *aSession, int aOperation, const char *aDatabase, const char *aTable, sqlite3_int64 aRowid)
{
    (void)aDatabase;
    SqlSession &sSession = static_cast<SqlSession *>(aSession)->worker();
    if (sSession.mHooking && aOperation != SQLITE_DELETE) {
        sSession.mHooked.emplace_back(aTable, aRowid);
    }
    // A row inserted where a locator's row was (the row deleted, or replaced by a conflict
    // clause, which tells no delete) is another row: it never takes the value; so is a row
    // an update moved there, which the hook tells only as an update of that rowid: once a
    // locator's row was deleted, an update of its rowid counts as one (also where a rollback
    // to a savepoint had brought the row back: a refusal, never a value in another row).
    // A row a rollback to a savepoint brings back is inserted by no statement, so its
    // locator writes again. One look-up per row changed, none while no locator is open.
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
        default: sWriter.mReplaced = sWriter.mReplaced || sWriter.mRowDeleted; break;
        }
    }
}

void sqlLobRollbackHook(void *aSession)
{
    static_cast<SqlSession *>(aSession)->worker().mRolledBack = true;
}

bool sqlLobResolveMarkers(SqlSession &aSession, SqlStatement &aStatement,
                          const std::vector<std::pair<uint16_t, std::string>> &aMarkers, SqlError *aError)
{
    std::vector<std::pair<std::string, int64_t>> sRows;
    sRows.swap(aSession.mHooked);
    for (const auto &[sNumber, sMarker] : aMarkers) {
        const SqlParamInfo &sParam = aStatement.mParams[sNumber - 1];
        const uint64_t sLocator = sqlLobCreate(aSession, sqlTypeById(sParam.mType)->mWire == SqlWire::Clob, "",
                                               aStatement.mId);
        SqlLob &sLob = aSession.mTx.mLobs[sLocator];
        for (const auto &[sTable, sRowid] : sRows) {
            for (const std::string &sColumn : columnsHolding(aSession, sTable, sRowid, sMarker)) {
                sLob.mTargets.push_back({sTable, sColumn, sRowid});
            }
        }
        // The row holds NULL until a write through the locator gives it a value (an empty
        // write an empty one): the driver writes nothing for a NULL parameter.
        if (!storeInRows(aSession, sLocator, sLob, aError, true)) {
            aSession.mTx.mLobs.erase(sLocator);
            return false;
        }
        sLob.mTransaction = aSession.mTx.mTransaction;
        for (const SqlLobTarget &sTarget : sLob.mTargets) {
            aSession.mTx.mWatched[sTarget.mTable][sTarget.mRowid].push_back(sLocator);
        }
        aStatement.mLobOut.push_back({sLocator, 0});
    }
    return true;
}

/* ---- operations ---- */

void sqlHandleLobGetSize(SqlSession &aSession, const SqlRequest &aRequest, SqlReplyWriter &aOut)
{
    if (SqlLob *sLob = lobFor(aSession, aRequest, aOut)) {
        sqlEncodeLobGetSizeResult(aOut, aRequest.mLocator, (uint32_t)sLob->mBytes.size());
    }
}

void sqlHandleLobGet(SqlSession &aSession, const SqlRequest &aRequest, SqlReplyWriter &aOut)
{
    SqlLob *sLob = lobFor(aSession, aRequest, aOut);
    if (sLob == nullptr) {
        return;
    }
    const uint64_t sOffset = aRequest.mFirstRow;
    const uint64_t sSize = aRequest.mLastRow;
    if (sOffset + sSize > sLob->mBytes.size()) {
        sqlFail(aOut, aRequest.mOp, 0,
                {kErrLob, "LobGet of " + std::to_string(sSize) + " bytes at " + std::to_string(sOffset) +
                              " reads past the end of a LOB of " + std::to_string(sLob->mBytes.size())});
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
        std::string sBytes = sLob->mBytes.substr((size_t)(sOffset + sDone), sLength);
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
    if (aRequest.mFirstRow > sLob->mBytes.size()) {
        sqlFail(aOut, aRequest.mOp, 0,
                {kErrLob, "LobPutBegin at " + std::to_string(aRequest.mFirstRow) + " past the end of a LOB of " +
                              std::to_string(sLob->mBytes.size())});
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
    if (!sLob->mPutting && whyRefused(aSession, *sLob, &sCode) != nullptr) {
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
    sLob->mBytes.resize(sLob->mPutOffset);
    sLob->mBytes += sLob->mPut;
    sLob->mPut.clear();
    SqlError sError;
    if (!storeInRows(aSession, aRequest.mLocator, *sLob, &sError)) {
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
    if (aRequest.mFirstRow > sLob->mBytes.size()) {
        sqlFail(aOut, aRequest.mOp, 0, {kErrLob, "LobTrim past the end of the LOB"});
        return;
    }
    sLob->mBytes.resize(aRequest.mFirstRow);
    SqlError sError;
    if (!storeInRows(aSession, aRequest.mLocator, *sLob, &sError)) {
        sqlFail(aOut, aRequest.mOp, 0, sError);
        return;
    }
    sqlEncodeEmpty(aOut, kOpLobTrimResult);
}

// LobFree and LobFreeAll get no reply on these links, so an unknown locator is ignored.
void sqlHandleLobFree(SqlSession &aSession, const SqlRequest &aRequest, SqlReplyWriter &)
{
    // Both carry their locators as text: one, or mFirstRow of them.
    SqlReader sReader(reinterpret_cast<const uint8_t *>(aRequest.mText.data()), aRequest.mText.size());
    const uint32_t sCount = aRequest.mOp == kOpLobFree ? 1 : aRequest.mFirstRow;
    for (uint32_t i = 0; i < sCount; i++) {
        const uint64_t sLocator = sReader.u64();
        auto           sLob = aSession.mTx.mLobs.find(sLocator);
        if (sLob != aSession.mTx.mLobs.end()) {
            unwatch(aSession.mTx, sLocator, sLob->second);
            aSession.mTx.mLobs.erase(sLob);
        }
    }
}

} // namespace zeph::test::sql
