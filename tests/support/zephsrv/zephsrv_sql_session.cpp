// The SQL mode's sessions: the message loop of a connection and one handler per
// operation, keeping session and statement state; SQL itself runs in zephsrv_sql_exec.cpp.
#include "support/zephsrv/zephsrv_sql_session.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "support/zephsrv/zephsrv_sql_link.h"

namespace zeph::test::sql {

namespace {

constexpr uint8_t  kPrepareDropsAtEnd = 0x2;  // prepare mode: the cursor closes at commit and rollback
constexpr uint8_t  kExecSingle = 1, kExecArrayRow = 2, kExecAtomicRow = 5, kExecAtomicBegin = 6,
                   kExecAtomicEnd = 7;

std::string atomicSavepoint(const SqlStatement &aStatement)
{
    return sqlQuoteIdentifier("zephsrv atomic " + std::to_string(aStatement.mId));
}

// An atomic array whose execution ended without its end mark (the client gave up on it:
// it refused a row's value, cancelled, closed or freed the statement, or executes it
// anew) or whose transaction ends is undone, and its savepoint, which in autocommit mode
// is the transaction holding the database's write lock, is released.
void undoOpenAtomic(SqlSession &aSession, SqlStatement &aStatement)
{
    if (aStatement.mAtomic) {
        SqlError sError;
        (void)sqlRun(aSession, "ROLLBACK TO " + atomicSavepoint(aStatement), &sError);
        (void)sqlRun(aSession, "RELEASE " + atomicSavepoint(aStatement), &sError);
    }
    aStatement.mAtomic       = false;
    aStatement.mAtomicFailed = false;
    aStatement.mAtomicError  = SqlError{};
}

bool needSession(SqlSession &aSession, const SqlRequest &aRequest, SqlReplyWriter &aOut)
{
    if (aSession.mDb == nullptr) {
        sqlFail(aOut, aRequest.mOp, 0, {kErrGeneral, "no session: ConnectEx first"});
        return false;
    }
    return true;
}

void closeCursor(SqlStatement &aStatement)
{
    aStatement.mRows.clear();
    aStatement.mMoreResults.clear();
    aStatement.mCursorOpen = false;
    aStatement.mNextRow    = 0;
}

// Applies a fault rule counted for this request's operation; null when none applies.
const SqlFaultRule *faultFor(SqlShared &aShared, uint8_t aOp)
{
    std::lock_guard<std::mutex> sLock(aShared.mMutex);
    uint32_t                    sCount = ++aShared.mOpCounts[aOp];
    for (const SqlFaultRule &sRule : aShared.mConfig.mFaults) {
        if (sRule.mSessionMessage == 0 && sRule.mOp == aOp && sRule.mOccurrence == sCount) {
            return &sRule;
        }
    }
    return nullptr;
}

// Applies a fault rule counted for a connection's n-th request message; null when none.
const SqlFaultRule *faultForMessage(SqlShared &aShared, uint32_t aMessageNo)
{
    // Only the numbers a rule names are counted: a kept connection's messages go on
    // numbering without end.
    const auto &sRules = aShared.mConfig.mFaults;
    if (std::none_of(sRules.begin(), sRules.end(),
                     [&](const SqlFaultRule &aRule) { return aRule.mSessionMessage == aMessageNo; })) {
        return nullptr;
    }
    std::lock_guard<std::mutex> sLock(aShared.mMutex);
    uint32_t                    sCount = ++aShared.mMessageCounts[aMessageNo];
    for (const SqlFaultRule &sRule : sRules) {
        if (sRule.mSessionMessage == aMessageNo && sRule.mOccurrence == sCount && sRule.mFault != SqlFault::ErrorResult) {
            return &sRule;
        }
    }
    return nullptr;
}

// The notice of rule aRule when it is of kind aWhere: an ErrorResult beside the replies
// to a request of operation aOp.
void sendNotice(SqlReplyWriter &aOut, const SqlFaultRule *aRule, SqlFault aWhere, uint8_t aOp)
{
    if (aRule != nullptr && aRule->mFault == aWhere) {
        sqlFail(aOut, aRule->mFailedOp != 0 ? aRule->mFailedOp : aOp, aRule->mIndex, {aRule->mCode, aRule->mMessage});
    }
}

// The answer to a property in its PropertyGetResult form.
std::string propertyValue(SqlForm aForm, const std::string &aText)
{
    switch (aForm) {
    case SqlForm::Byte: return sqlBE(std::strtoull(aText.c_str(), nullptr, 10), 1);
    case SqlForm::Int32: return sqlBE(std::strtoull(aText.c_str(), nullptr, 10), 4);
    case SqlForm::Int64: return sqlBE(std::strtoull(aText.c_str(), nullptr, 10), 8);
    default: return sqlBE(aText.size(), 4) + aText;
    }
}

// The property a PropertyGet or PropertySetV2 names; null with the refusal written when
// the test refuses it or the request's form does not carry it.
const SqlPropertyRow *propertyFor(SqlSession &aSession, const SqlRequest &aRequest, SqlReplyWriter &aOut)
{
    if (!needSession(aSession, aRequest, aOut)) {
        return nullptr;
    }
    const SqlPropertyRow *sRow     = sqlPropertyRow(aRequest.mNumber);
    const auto           &sRefused = aSession.mShared.mConfig.mRefusedProperties;
    auto                  sFound   = sRefused.find(aRequest.mNumber);
    SqlForm sForm = sRow == nullptr ? SqlForm::None : aRequest.mOp == kOpPropertyGet ? sRow->mGetForm : sRow->mSetForm;
    if (sFound == sRefused.end() && sForm != SqlForm::None) {
        return sRow;
    }
    sqlFail(aOut, sFound != sRefused.end() ? sFound->second : aRequest.mOp, aRequest.mNumber,
            {aSession.mShared.mConfig.mRefusalCode, "Property not supported"});
    return nullptr;
}

// The output values an execution left for row aRow: its LOB locators, then its row of
// output parameters, each only when there is one.
void encodeOutputs(SqlReplyWriter &aOut, const SqlStatement &aStatement, uint32_t aRow)
{
    if (!aStatement.mLobOut.empty()) {
        sqlEncodeParamDataOutList(aOut, aStatement.mId, aRow, aStatement.mLobOut);
    }
    if (!aStatement.mOutRow.empty()) {
        sqlEncodeParamDataOutRow(aOut, aStatement.mId, aRow, aStatement.mOutRow);
    }
}

bool runOrFail(SqlSession &aSession, const std::string &aSql, uint8_t aOp, SqlReplyWriter &aOut)
{
    SqlError sError;
    if (sqlRun(aSession, aSql, &sError)) {
        return true;
    }
    sqlFail(aOut, aOp, 0, sError);
    return false;
}

} // namespace

void sqlFail(SqlReplyWriter &aOut, uint8_t aOp, uint32_t aIndex, const SqlError &aError)
{
    sqlEncodeErrorResult(aOut, aOp, aIndex, aError.mCode, aError.mMessage);
}

SqlError sqlReplyRefusal(const SrvWire &aWire)
{
    return {kErrGeneral, "the answer does not fit one reply (" + std::to_string(aWire.replyLimit()) + " bytes)"};
}

SqlSession::SqlSession(SqlShared &aShared, std::function<bool()> aStopping)
    : mShared(aShared), mStopping(std::move(aStopping))
{
}

SqlSession::~SqlSession() { close(); }

SqlStatement *SqlSession::statementFor(const SqlRequest &aRequest, SqlReplyWriter &aOut)
{
    if (!needSession(*this, aRequest, aOut)) {
        return nullptr;
    }
    uint32_t sId    = aRequest.mStmtId == 0 ? mPreparedInMessage : aRequest.mStmtId;
    auto     sFound = mStatements.find(sId);
    if (sFound == mStatements.end()) {
        sqlFail(aOut, aRequest.mOp, 0, {kErrGeneral, "no statement " + std::to_string(sId)});
        return nullptr;
    }
    if (sFound->second->mStmt == nullptr && sFound->second->mCall == nullptr) {
        sqlFail(aOut, aRequest.mOp, 0, {kErrGeneral, "statement " + std::to_string(sId) + " is not prepared"});
        return nullptr;
    }
    return sFound->second.get();
}

void SqlSession::dropStatement(uint32_t aId)
{
    auto sFound = mStatements.find(aId);
    if (sFound == mStatements.end()) {
        return;
    }
    {
        std::lock_guard<std::mutex> sLock(mShared.mMutex);
        mShared.mByStatement.erase(aId);
        mShared.mByClientId.erase(sFound->second->mClientId);
    }
    mStatements.erase(sFound);
}

void SqlSession::close()
{
    while (!mStatements.empty()) {
        dropStatement(mStatements.begin()->first);
    }
    sqlXaLeaveOnClose(*this);
    if (mDb != nullptr) {
        if (sqlite3_get_autocommit(mDb) == 0) {
            (void)sqlite3_exec(mDb, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        sqlite3_close(mDb);
        mDb = nullptr;
    }
    if (mId != 0) {
        std::lock_guard<std::mutex> sLock(mShared.mMutex);
        mShared.mSessions.erase(mId);
    }
    mId = 0;
}

bool SqlSession::idleExpired(std::chrono::steady_clock::time_point aLastActive) const
{
    if (mId == 0) {
        return false;
    }
    auto sFound = mProperties.find(kSqlPropertyIdleTimeout);
    const long long sSeconds = sFound == mProperties.end() ? 0 : std::atoll(sFound->second.c_str());
    return sSeconds > 0 && std::chrono::steady_clock::now() - aLastActive > std::chrono::seconds(sSeconds);
}

bool SqlSession::atomicOpenBesides(const SqlStatement *aStatement) const
{
    return std::any_of(mStatements.begin(), mStatements.end(), [&](const auto &aEntry) {
        return aEntry.second.get() != aStatement && aEntry.second->mAtomic;
    });
}

void sqlHandleHandshake(SqlSession &, const SqlRequest &, SqlReplyWriter &aOut)
{
    const std::vector<uint8_t> sAccept = SrvStep::acceptHandshake().mReply;
    aOut.begin(sAccept.size());
    aOut.raw(std::string(sAccept.begin(), sAccept.end()));
}

void sqlHandleConnectEx(SqlSession &aSession, const SqlRequest &aRequest, SqlReplyWriter &aOut)
{
    aSession.mShared.logSession(aSession.mMessageNo, "ConnectEx db=" + aRequest.mDatabase + " user=" + aRequest.mUser +
                                                         " password=" + aRequest.mPassword +
                                                         " mode=" + std::to_string(aRequest.mNumber));
    const auto &sUsers = aSession.mShared.mConfig.mUsers;
    if (!sUsers.empty() &&
        std::find(sUsers.begin(), sUsers.end(), std::make_pair(aRequest.mUser, aRequest.mPassword)) == sUsers.end()) {
        sqlFail(aOut, aRequest.mOp, 0, {kErrLogin, "Invalid username or password"});
        return;
    }
    aSession.close();
    aSession.mUser = aRequest.mUser;
    SqlError sError;
    if (!sqlOpenDatabase(aSession, &sError)) {
        sqlFail(aOut, aRequest.mOp, 0, sError);
        return;
    }
    {
        std::lock_guard<std::mutex> sLock(aSession.mShared.mMutex);
        aSession.mId                   = aSession.mShared.mNextSessionId;
        aSession.mShared.mNextSessionId = aSession.mShared.mNextSessionId % 0xFFFF + 1;
        aSession.mShared.mSessions[aSession.mId] = &aSession;
        aSession.mProperties.clear();
        for (int i = 0; i < gSqlPropertyCount; i++) {
            aSession.mProperties[gSqlPropertyTable[i].mId] = gSqlPropertyTable[i].mDefault;
        }
        for (const auto &[sId, sAnswer] : aSession.mShared.mConfig.mAnswers) {
            aSession.mProperties[sId] = sAnswer;
        }
    }
    aSession.mAutoCommit = aSession.mProperties[6] != "0";
    sqlEncodeConnectExResult(aOut, aSession.mId, aSession.mShared.mConfig.mConnectExCode,
                             aSession.mShared.mConfig.mConnectExDays);
}

void sqlHandleDisconnect(SqlSession &aSession, const SqlRequest &, SqlReplyWriter &aOut)
{
    aSession.mShared.logSession(aSession.mMessageNo, "Disconnect");
    aSession.close();
    aSession.mLeaving = true;
    sqlEncodeEmpty(aOut, kOpDisconnectResult);
}

void sqlHandlePropertyGet(SqlSession &aSession, const SqlRequest &aRequest, SqlReplyWriter &aOut)
{
    aSession.mShared.logSession(aSession.mMessageNo, "Get " + std::to_string(aRequest.mNumber));
    const SqlPropertyRow *sRow = propertyFor(aSession, aRequest, aOut);
    if (sRow == nullptr) {
        return;
    }
    sqlEncodePropertyGetResult(aOut, aRequest.mNumber, propertyValue(sRow->mGetForm, aSession.mProperties[sRow->mId]));
}

void sqlHandlePropertySetV2(SqlSession &aSession, const SqlRequest &aRequest, SqlReplyWriter &aOut)
{
    const SqlPropertyRow *sRow = propertyFor(aSession, aRequest, aOut);
    if (sRow == nullptr) {
        return;
    }
    const std::string &sValue = aRequest.mText;
    SqlReader          sReader(reinterpret_cast<const uint8_t *>(sValue.data()), sValue.size());
    std::string        sText;
    switch (sRow->mSetForm) {
    case SqlForm::Byte: sText = std::to_string(sReader.u8()); break;
    case SqlForm::Int32: sText = std::to_string(sReader.u32()); break;
    case SqlForm::Int64: sText = std::to_string(sReader.u64()); break;
    default: sText = sReader.bytes(sReader.u32()); break;
    }
    if (sReader.bad() || sReader.left() != 0) {
        sqlFail(aOut, aRequest.mOp, aRequest.mNumber, {kErrProtocol, "property value of the wrong size"});
        return;
    }
    aSession.mShared.logSession(aSession.mMessageNo, "Set " + std::to_string(aRequest.mNumber) + "=" + sText);
    if (sRow->mId == 6) {
        bool sOn = sText != "0";
        // Switching autocommit on ends the transaction in progress, as a server does; inside
        // an XA branch that is the branch's, which only the branch's end ends.
        if (sOn && !aSession.mAutoCommit && aSession.mXaBranch.empty() && sqlite3_get_autocommit(aSession.mDb) == 0 &&
            !runOrFail(aSession, "COMMIT", aRequest.mOp, aOut)) {
            return;
        }
        aSession.mAutoCommit = sOn;
    }
    {
        std::lock_guard<std::mutex> sLock(aSession.mShared.mMutex);
        aSession.mProperties[sRow->mId] = sText;
    }
    sqlEncodeEmpty(aOut, kOpPropertySetResult);
}

namespace {

// The kinds of value a simple query's slot carries.
bool slotCarries(SqlWire aWire)
{
    switch (aWire) {
    case SqlWire::Text:
    case SqlWire::Byte:
    case SqlWire::Numeric:
    case SqlWire::Int16:
    case SqlWire::Int32:
    case SqlWire::Int64:
    case SqlWire::Date: return true;
    default: return false;
    }
}

// Whether a statement just prepared is one of the simple queries the configuration lists,
// on an IPCDA connection: one result set, every column with a slot.
bool markedSimple(const SqlSession &aSession, const SqlStatement &aStatement, const std::string &aText)
{
    const std::vector<std::string> &sListed = aSession.mShared.mConfig.mSimpleQueries;
    if (aSession.mLinkImpl != CMN_LINK_IMPL_IPCDA || !aStatement.mMoreStmts.empty() ||
        std::find(sListed.begin(), sListed.end(), aText) == sListed.end()) {
        return false;
    }
    for (const SqlColumn &sColumn : aStatement.mColumns) {
        if (sqlSlotSize(sColumn.mInfo) == 0 || sColumn.mType == nullptr || !slotCarries(sColumn.mType->mWire)) {
            return false;
        }
    }
    return true;
}

// A simple query's value as its slot's text: an integer column's as the fetch path takes
// it; false when that path refuses it (no integer, or outside the type's range).
bool slotText(const SqlColumn &aColumn, const SqlValue &aValue, std::string *aText)
{
    const SqlWire sWire = aColumn.mType->mWire;
    if (sWire != SqlWire::Int16 && sWire != SqlWire::Int32 && sWire != SqlWire::Int64) {
        *aText = sqlValueText(aValue);
        return true;
    }
    int64_t sInteger = 0;
    if (!sqlIntegerValue(aValue, sWire, &sInteger)) {
        return false;
    }
    *aText = std::to_string(sInteger);
    return true;
}

// A simple query's rows, just executed, go inline when they fit the link's data area: the
// cursor is then closed, as the client sends no request for those rows. Rows holding a
// value the fetch path refuses stay with the fetch path, which refuses it at its row, so
// that no value reads as another (the integer's smallest is its NULL in a slot).
bool putRowsInline(SqlSession &aSession, SqlStatement &aStatement)
{
    aStatement.mRowsInline = false;
    if (!aStatement.mSimple || !aStatement.mCursorOpen || aSession.mWire == nullptr) {
        return false;
    }
    std::vector<SqlColumnInfo>            sColumns;
    std::vector<std::vector<std::string>> sValues;
    std::vector<std::vector<bool>>        sNulls;
    for (const SqlColumn &sColumn : aStatement.mColumns) {
        sColumns.push_back(sColumn.mInfo);
    }
    for (const std::vector<SqlValue> &sRow : aStatement.mRows) {
        sValues.emplace_back();
        sNulls.emplace_back();
        for (size_t c = 0; c < sRow.size(); c++) {
            const bool sNull = sRow[c].mKind == SQLITE_NULL;
            sNulls.back().push_back(sNull);
            sValues.back().emplace_back();
            if (!sNull && !slotText(aStatement.mColumns[c], sRow[c], &sValues.back().back())) {
                return false;
            }
        }
    }
    std::string sRows;
    if (!sqlEncodeSimpleRows(sColumns, sValues, sNulls, &sRows) || !aSession.mWire->putInline(sRows)) {
        return false;
    }
    closeCursor(aStatement);
    aStatement.mRowsInline = true;
    aSession.mShared.mInlineResults++;
    return true;
}

} // namespace

void sqlHandlePrepare(SqlSession &aSession, const SqlRequest &aRequest, SqlReplyWriter &aOut)
{
    if (!needSession(aSession, aRequest, aOut)) {
        return;
    }
    SqlStatement *sStatement = nullptr;
    bool          sNew       = false;
    if (aRequest.mOp == kOpPrepare && aRequest.mStmtId != 0) {
        auto sFound = aSession.mStatements.find(aRequest.mStmtId);
        if (sFound == aSession.mStatements.end()) {
            sqlFail(aOut, aRequest.mOp, 0, {kErrGeneral, "no statement " + std::to_string(aRequest.mStmtId)});
            return;
        }
        sStatement = sFound->second.get();
        undoOpenAtomic(aSession, *sStatement);
    } else {
        auto sOwned = std::make_unique<SqlStatement>();
        std::lock_guard<std::mutex> sLock(aSession.mShared.mMutex);
        sOwned->mId = aSession.mShared.mNextStatementId++;
        if (aRequest.mOp == kOpPrepareByCID) {
            sOwned->mClientId                            = aRequest.mStmtId;
            aSession.mShared.mByClientId[aRequest.mStmtId] = sOwned->mId;
        }
        aSession.mShared.mByStatement[sOwned->mId] = &aSession;
        sStatement                                 = sOwned.get();
        aSession.mStatements[sOwned->mId]          = std::move(sOwned);
        sNew                                       = true;
    }
    SqlError sError;
    if (!sqlPrepareStatement(aSession, *sStatement, aRequest.mText, &sError)) {
        aSession.mPreparedInMessage = 0;
        if (sNew) {
            aSession.dropStatement(sStatement->mId);
        } else if (sStatement->mStmt != nullptr || sStatement->mCall != nullptr) {
            // The statement's earlier text is gone: executing it now fails.
            sqlite3_finalize(sStatement->mStmt);
            sStatement->mStmt = nullptr;
            sStatement->mCall.reset();
            sStatement->mColumns.clear();
            sStatement->mCursorOpen = false;
        }
        sqlFail(aOut, aRequest.mOp, 0, sError);
        return;
    }
    sStatement->mPrepareMode    = aRequest.mMode;
    aSession.mPreparedInMessage = sStatement->mId;
    sStatement->mSimple         = markedSimple(aSession, *sStatement, aRequest.mText);
    sStatement->mRowsInline     = false;
    sqlEncodePrepareResult(aOut, sStatement->mId, sStatement->mType, sStatement->mParamCount,
                           sqlResultSetCount(*sStatement), sStatement->mSimple);
}

// The result set a column-info or fetch request names opens when it is a later one.
static bool openRequestedResultSet(SqlStatement &aStatement, const SqlRequest &aRequest, SqlReplyWriter &aOut)
{
    if (sqlOpenResultSet(aStatement, aRequest.mResultSet)) {
        return true;
    }
    sqlFail(aOut, aRequest.mOp, 0, {kErrCursorState, "no result set " + std::to_string(aRequest.mResultSet)});
    return false;
}

void sqlHandleColumnInfoGet(SqlSession &aSession, const SqlRequest &aRequest, SqlReplyWriter &aOut)
{
    SqlStatement *sStatement = aSession.statementFor(aRequest, aOut);
    if (sStatement == nullptr || !openRequestedResultSet(*sStatement, aRequest, aOut)) {
        return;
    }
    std::vector<SqlColumnInfo> sColumns;
    for (const SqlColumn &sColumn : sStatement->mColumns) {
        sColumns.push_back(sColumn.mInfo);
    }
    if (aRequest.mNumber == 0) {
        sqlEncodeColumnInfoListResult(aOut, sStatement->mId, aRequest.mResultSet, sColumns);
    } else if (aRequest.mNumber <= sColumns.size()) {
        sqlEncodeColumnInfoResult(aOut, sStatement->mId, aRequest.mResultSet, aRequest.mNumber,
                                  sColumns[aRequest.mNumber - 1]);
    } else {
        sqlFail(aOut, aRequest.mOp, aRequest.mNumber, {kErrGeneral, "no such column"});
    }
}

void sqlHandleParamInfoGet(SqlSession &aSession, const SqlRequest &aRequest, SqlReplyWriter &aOut)
{
    SqlStatement *sStatement = aSession.statementFor(aRequest, aOut);
    if (sStatement == nullptr) {
        return;
    }
    for (uint16_t i = 1; i <= sStatement->mParamCount; i++) {
        if (aRequest.mNumber != 0 && aRequest.mNumber != i) {
            continue;
        }
        // SQLite knows no parameter types: what the client described, else VARCHAR.
        SqlParamInfo sInfo{.mNumber = i, .mType = 12, .mLanguage = 0, .mArguments = 1, .mPrecision = 65535,
                           .mScale = 0, .mInOut = 1};
        for (const SqlParamInfo &sGiven : sStatement->mParams) {
            if (sGiven.mNumber == i) {
                sInfo = sGiven;
            }
        }
        sqlEncodeParamInfoResult(aOut, sStatement->mId, sInfo);
    }
}

void sqlHandleParamInfoSetList(SqlSession &aSession, const SqlRequest &aRequest, SqlReplyWriter &aOut)
{
    SqlStatement *sStatement = aSession.statementFor(aRequest, aOut);
    if (sStatement == nullptr) {
        return;
    }
    // Descriptions past the statement's markers are taken: a client may send the bindings
    // an earlier statement left, and their values are read and ignored.
    for (const SqlParamInfo &sParam : aRequest.mParams) {
        if (sqlTypeById(sParam.mType) == nullptr || sParam.mNumber == 0 ||
            (sParam.mInOut != 1 && sParam.mInOut != 2 && sParam.mInOut != 4)) {
            sqlFail(aOut, aRequest.mOp, sParam.mNumber,
                    {kErrGeneral, "parameter " + std::to_string(sParam.mNumber) + " has type " +
                                      std::to_string(sParam.mType) + " or direction this server does not take"});
            return;
        }
    }
    sStatement->mParams = aRequest.mParams;
    std::sort(sStatement->mParams.begin(), sStatement->mParams.end(),
              [](const SqlParamInfo &a, const SqlParamInfo &b) { return a.mNumber < b.mNumber; });
    sqlEncodeEmpty(aOut, kOpParamInfoSetListResult);
}

namespace {

// The rows of a parameter list run and answered in aOut; the errors of rows that fail to
// run go to *aFailed when it is given, in place otherwise.
// A simple query's parameter row as an IPCDA client writes it in place, each field at the
// next multiple of 8 of the shared block and in the host's byte order: per parameter a
// 4-byte length (-1: NULL, nothing more), then the value by the application's type: a
// 2-byte length and then the text, or an integer of 2, 4 or 8 bytes, or a double.
// aDataAt is where the row starts in the message, whose first byte lies at such a
// multiple.
// The application types (ODBC's SQL_C codes) a row written in place carries.
enum : int16_t {
    kAppChar = 1, kAppShort = 5, kAppSShort = -15, kAppUShort = -17, kAppLong = 4, kAppSLong = -16, kAppULong = -18,
    kAppSBigint = -25, kAppDouble = 8,
};

bool decodeInPlaceRow(const SqlStatement &aStatement, size_t aDataAt, SqlReader &aReader,
                      std::vector<SqlValue> *aValues, SqlError *aError)
{
    auto sAlign = [&] {
        while ((aDataAt + aReader.position()) % 8 != 0 && aReader.left() > 0) {
            (void)aReader.u8();
        }
    };
    auto sHost = [&](size_t aWidth) {
        const std::string sBytes = aReader.bytes(aWidth);
        uint64_t          sValue = 0;
        memcpy(&sValue, sBytes.data(), std::min(sBytes.size(), sizeof(sValue)));
        return sValue;
    };
    aValues->assign(aStatement.mParamCount, kNoValue);
    for (uint16_t i = 1; i <= aStatement.mParamCount; i++) {
        auto sInfo = std::find_if(aStatement.mParams.begin(), aStatement.mParams.end(),
                                  [i](const SqlParamInfo &aParam) { return aParam.mNumber == i; });
        if (sInfo == aStatement.mParams.end()) {
            *aError = {kErrProtocol, "no description of parameter " + std::to_string(i)};
            return false;
        }
        sAlign();
        const int32_t sLength = (int32_t)(uint32_t)sHost(4);
        SqlValue     &sValue  = (*aValues)[i - 1];
        sValue.mKind          = SQLITE_NULL;
        if (sLength == -1) {
            continue;
        }
        sAlign();
        switch (sInfo->mAppType) {
        case kAppChar: {
            const uint16_t sText = (uint16_t)sHost(2);
            sAlign();  // the text is a field of its own
            sValue.mKind          = SQLITE_TEXT;
            sValue.mBytes         = aReader.bytes(sText);
            break;
        }
        case kAppShort:
        case kAppSShort: sValue.mKind = SQLITE_INTEGER, sValue.mInt = (int16_t)sHost(2); break;
        case kAppUShort: sValue.mKind = SQLITE_INTEGER, sValue.mInt = (uint16_t)sHost(2); break;
        case kAppLong:
        case kAppSLong: sValue.mKind = SQLITE_INTEGER, sValue.mInt = (int32_t)sHost(4); break;
        case kAppULong: sValue.mKind = SQLITE_INTEGER, sValue.mInt = (uint32_t)sHost(4); break;
        case kAppSBigint: sValue.mKind = SQLITE_INTEGER, sValue.mInt = (int64_t)sHost(8); break;
        case kAppDouble: {
            const uint64_t sBits = sHost(8);
            sValue.mKind         = SQLITE_FLOAT;
            memcpy(&sValue.mReal, &sBits, sizeof(sBits));
            break;
        }
        default:
            *aError = {kErrProtocol, "application type " + std::to_string(sInfo->mAppType) + " of parameter " +
                                         std::to_string(i) + " has no in-place form"};
            return false;
        }
    }
    if (aReader.bad()) {
        *aError = {kErrProtocol, "a parameter row cut short"};
        return false;
    }
    return true;
}

void answerParamRows(SqlSession &aSession, const SqlRequest &aRequest, SqlReplyWriter &aOut,
                     std::vector<std::pair<uint32_t, SqlError>> *aFailed)
{
    SqlStatement *sStatement = aSession.statementFor(aRequest, aOut);
    if (sStatement == nullptr) {
        return;
    }
    const bool sCarriesInput = std::any_of(sStatement->mParams.begin(), sStatement->mParams.end(),
                                           [](const SqlParamInfo &aParam) { return aParam.mInOut != 4; });
    // Every row must carry bytes, so the row count is bounded by the data that came.
    if (!sCarriesInput) {
        sqlFail(aOut, aRequest.mOp, 0, {kErrProtocol, "parameter data without input parameter descriptions"});
        return;
    }
    if (aRequest.mFirstRow == 0 || aRequest.mLastRow < aRequest.mFirstRow ||
        aRequest.mLastRow - aRequest.mFirstRow >= aRequest.mText.size()) {
        sqlFail(aOut, aRequest.mOp, 0, {kErrProtocol, "rows " + std::to_string(aRequest.mFirstRow) + " to " +
                                                         std::to_string(aRequest.mLastRow)});
        return;
    }
    aSession.mCancel = false;
    if (aRequest.mMode != kExecAtomicRow) {
        undoOpenAtomic(aSession, *sStatement);  // the statement runs anew
    }
    SqlReader sReader(reinterpret_cast<const uint8_t *>(aRequest.mText.data()), aRequest.mText.size());
    // Rows with the same outcome share one result operation.
    struct Group {
        uint32_t mFirst = 0, mLast = 0;
        int64_t  mAffected = 0;
        uint64_t mFetched = 0;
    } sGroup;
    auto sFlush = [&] {
        if (sGroup.mFirst != 0) {
            sqlEncodeParamDataInListResult(aOut, sStatement->mId, sGroup.mFirst, sGroup.mLast,
                                           sqlResultSetCount(*sStatement), sGroup.mAffected, sGroup.mFetched);
            sGroup.mFirst = 0;
        }
    };
    auto sAdd = [&](uint32_t aRow, int64_t aAffected, uint64_t aFetched) {
        if (sGroup.mFirst != 0 && (sGroup.mAffected != aAffected || sGroup.mFetched != aFetched)) {
            sFlush();
        }
        if (sGroup.mFirst == 0) {
            sGroup = {aRow, aRow, aAffected, aFetched};
        }
        sGroup.mLast = aRow;
    };
    struct ArrayMark {
        SqlSession &mSession;
        ~ArrayMark() { mSession.mArrayMarked = false; }
    } sArrayMark{aSession};
    for (uint32_t sRow = aRequest.mFirstRow; sRow <= aRequest.mLastRow; sRow++) {
        std::vector<SqlValue> sValues;
        SqlError              sError;
        // A simple query's client writes its one row in place, in its own byte order, once
        // it knows the statement is one: not in the message that prepares it, and not for
        // the rows of an array.
        const bool sInPlace = sStatement->mSimple && aSession.mPreparedInMessage != sStatement->mId &&
                              aRequest.mFirstRow == 1 && aRequest.mLastRow == 1;
        if (!(sInPlace ? decodeInPlaceRow(*sStatement, aRequest.mDataAt, sReader, &sValues, &sError)
                       : sqlDecodeParamRow(aSession, *sStatement, sReader, &sValues, &sError))) {
            sFlush();
            sqlFail(aOut, aRequest.mOp, sRow, sError);
            return;  // the rest of the data cannot be found any more
        }
        // The rows of an atomic list after a failed one still run, inside the array's
        // savepoint that its end rolls back: each is answered as it went, with the LOB
        // locators its result owes. An array its transaction ended has no savepoint left:
        // nothing of it runs.
        if (aRequest.mMode == kExecAtomicRow && sStatement->mAtomicFailed && !sStatement->mAtomic) {
            sAdd(sRow, -1, 0);
            continue;
        }
        int64_t sAffected = -1;
        const bool sExecuted = sqlExecute(aSession, *sStatement, &sValues, &sAffected, &sError);
        aSession.mArrayMarked = true;
        if (!sExecuted) {
            sFlush();
            if (aRequest.mMode == kExecAtomicRow) {
                sStatement->mAtomicFailed = true;
                // The row's error is the answer. A row that rolled the transaction back took
                // the array's savepoint along: the unit is gone, and none of its rows to come
                // runs.
                SqlError sGone;
                sStatement->mAtomic = sqlRun(aSession, "ROLLBACK TO " + atomicSavepoint(*sStatement), &sGone);
            }
            if (aFailed != nullptr) {
                aFailed->emplace_back(sRow, sError);
            } else {
                sqlFail(aOut, aRequest.mOp, sRow, sError);
            }
            continue;
        }
        encodeOutputs(aOut, *sStatement, sRow);
        sAdd(sRow, sAffected, sStatement->mRows.size());
    }
    if (!sReader.bad() && sReader.left() != 0) {
        aSession.mShared.fault("ParamDataInListV2 carries " + std::to_string(sReader.left()) + " bytes past its rows");
    }
    sFlush();
}

} // namespace

void sqlHandleParamDataInListV2(SqlSession &aSession, const SqlRequest &aRequest, SqlReplyWriter &aOut)
{
    const SqlRowErrorPlace sPlace = aSession.mShared.mConfig.mRowErrorPlace;
    if (sPlace == SqlRowErrorPlace::InPlace) {
        answerParamRows(aSession, aRequest, aOut, nullptr);
        return;
    }
    SqlReplyWriter                             sRows(aSession.mShared.mConfig.mBlockPayload);
    sRows.setIPCDA(aOut.ipcda());
    std::vector<std::pair<uint32_t, SqlError>> sFailed;
    answerParamRows(aSession, aRequest, sRows, &sFailed);
    if (sPlace == SqlRowErrorPlace::AfterRows) {
        aOut.append(sRows);
    }
    for (const auto &[sRow, sError] : sFailed) {
        sqlFail(aOut, aRequest.mOp, sRow, sError);
    }
    if (sPlace == SqlRowErrorPlace::BeforeRows) {
        aOut.append(sRows);
    }
}

void sqlHandleExecuteV2(SqlSession &aSession, const SqlRequest &aRequest, SqlReplyWriter &aOut)
{
    SqlStatement *sStatement = aSession.statementFor(aRequest, aOut);
    if (sStatement == nullptr) {
        return;
    }
    SqlError sError;
    aSession.mCancel = false;
    if (aRequest.mMode != kExecAtomicRow && aRequest.mMode != kExecAtomicEnd) {
        undoOpenAtomic(aSession, *sStatement);  // the statement runs anew
    }
    switch (aRequest.mMode) {
    case kExecAtomicBegin:
        // Another statement's array open on the session would hold this one inside its
        // unit: it is refused as a whole, at its first row, and none of it runs.
        if (aSession.atomicOpenBesides(sStatement)) {
            sStatement->mAtomicFailed   = true;
            sStatement->mAtomicError    = {kErrGeneral, kAnotherAtomicOpen};
            sStatement->mAtomicErrorRow = 1;
            return;
        }
        if (!aSession.autoCommits() && sqlite3_get_autocommit(aSession.mDb) != 0) {
            (void)sqlRun(aSession, "BEGIN", &sError);
        }
        sStatement->mAtomic       = sqlRun(aSession, "SAVEPOINT " + atomicSavepoint(*sStatement), &sError);
        sStatement->mAtomicFailed = !sStatement->mAtomic;
        return;
    case kExecAtomicEnd: {
        bool sFailed = sStatement->mAtomicFailed;
        if (sStatement->mAtomic) {
            if (sFailed) {
                (void)sqlRun(aSession, "ROLLBACK TO " + atomicSavepoint(*sStatement), &sError);
            }
            (void)sqlRun(aSession, "RELEASE " + atomicSavepoint(*sStatement), &sError);
        }
        sStatement->mAtomic       = false;
        sStatement->mAtomicFailed = false;
        if (sStatement->mAtomicError.mCode != 0) {
            sqlFail(aOut, aRequest.mOp, sStatement->mAtomicErrorRow, sStatement->mAtomicError);
            sStatement->mAtomicError = SqlError{};
        } else {
            sqlEncodeExecuteResult(aOut, sStatement->mId, 1, 0, -1, 0);
        }
        return;
    }
    case kExecSingle:
    case kExecArrayRow:
    case kExecAtomicRow: break;
    default: return;  // 3 and 4 mark the ends of an array; nothing runs, nothing is answered
    }
    int64_t sAffected = -1;
    if (aRequest.mMode == kExecAtomicRow && sStatement->mAtomicFailed) {
        return;
    }
    std::vector<SqlValue> sPending;
    sPending.swap(sStatement->mPending);
    if (!sqlExecute(aSession, *sStatement, sPending.empty() ? nullptr : &sPending, &sAffected, &sError)) {
        if (aRequest.mMode == kExecAtomicRow) {
            // No reply for atomic rows: the array's end rolls it back and names the row.
            sStatement->mAtomicFailed   = true;
            sStatement->mAtomicError    = sError;
            sStatement->mAtomicErrorRow = aRequest.mFirstRow;
            return;
        }
        sqlFail(aOut, aRequest.mOp, aRequest.mMode == kExecArrayRow ? aRequest.mFirstRow : 0, sError);
        return;
    }
    encodeOutputs(aOut, *sStatement, aRequest.mFirstRow == 0 ? 1 : aRequest.mFirstRow);
    const size_t sRows = sStatement->mRows.size();
    const bool   sInline = putRowsInline(aSession, *sStatement);
    if (aRequest.mMode != kExecAtomicRow) {
        sqlEncodeExecuteResult(aOut, sStatement->mId, aRequest.mFirstRow, sqlResultSetCount(*sStatement),
                               sAffected, sRows, sInline);
    }
}

void sqlHandleParamDataIn(SqlSession &aSession, const SqlRequest &aRequest, SqlReplyWriter &aOut)
{
    SqlStatement *sStatement = aSession.statementFor(aRequest, aOut);
    if (sStatement == nullptr) {
        return;
    }
    auto sInfo = std::find_if(sStatement->mParams.begin(), sStatement->mParams.end(),
                              [&](const SqlParamInfo &aParam) { return aParam.mNumber == aRequest.mNumber; });
    SqlReader sReader(reinterpret_cast<const uint8_t *>(aRequest.mText.data()), aRequest.mText.size());
    SqlValue  sValue;
    SqlError  sError{kErrProtocol, "no description of parameter " + std::to_string(aRequest.mNumber)};
    bool      sRead = sInfo != sStatement->mParams.end() && sqlDecodeParamValue(aSession, *sInfo, sReader, &sValue, &sError);
    if (sRead && sReader.left() != 0) {
        sRead  = false;
        sError = {kErrProtocol, "bytes past the value of parameter " + std::to_string(aRequest.mNumber)};
    }
    if (!sRead) {
        sqlFail(aOut, aRequest.mOp, aRequest.mNumber, sError);
        return;
    }
    if (aRequest.mNumber > sStatement->mParamCount) {
        return;  // a value past the statement's markers: read and ignored
    }
    sStatement->mPending.resize(sStatement->mParamCount, kNoValue);
    sStatement->mPending[aRequest.mNumber - 1] = sValue;  // answered by nothing: the execution follows
}


void sqlHandleFetchV2(SqlSession &aSession, const SqlRequest &aRequest, SqlReplyWriter &aOut)
{
    SqlStatement *sStatement = aSession.statementFor(aRequest, aOut);
    if (sStatement != nullptr && sStatement->mRowsInline) {
        return;  // the rows went inline: a fetch the execution's message carries finds none
    }
    if (sStatement == nullptr || !openRequestedResultSet(*sStatement, aRequest, aOut)) {
        return;
    }
    // A direct execution sends its first fetch whatever the statement is: one without a
    // result set has nothing to fetch, and nothing is answered.
    if (!sStatement->mCursorOpen &&
        (sStatement->mCall != nullptr ||
         (sStatement->mStmt != nullptr && sqlite3_column_count(sStatement->mStmt) == 0))) {
        return;
    }
    if (!sStatement->mCursorOpen) {
        sqlFail(aOut, aRequest.mOp, 0, {kErrCursorState, "the cursor is not open"});
        return;
    }
    if (!sStatement->mBegun) {
        sqlEncodeFetchIds(aOut, kOpFetchBeginResult, sStatement->mId, aRequest.mResultSet);
        sStatement->mBegun = true;
    }
    const bool sFillBlock = aRequest.mFirstRow == 0 && aSession.mShared.mConfig.mFetchFillsBlock;
    // A link whose reply is one buffer (IPCDA) takes the rows that fit beside what the
    // message answers already and the fetch's end.
    constexpr size_t kFetchEndBytes = 16;
    size_t sBudget = aSession.mShared.mConfig.mBlockPayload;
    if (aSession.mReplyRoom != 0) {
        const size_t sUsed = aOut.size() + kFetchEndBytes + 16;
        sBudget = std::min(sBudget, aSession.mReplyRoom > sUsed ? aSession.mReplyRoom - sUsed : 0);
    }
    uint64_t   sWanted = aRequest.mFirstRow == 0 ? (sFillBlock ? UINT64_MAX : 1) : aRequest.mFirstRow;
    size_t     sFilled = 0;  // reply bytes of the rows so far, when they fill a block
    uint64_t   sSent   = 0;
    for (uint64_t i = 0; i < sWanted && sStatement->mNextRow < sStatement->mRows.size(); i++) {
        std::string sRaw;
        SqlError    sError;
        if (const SqlFaultRule *sRule = sqlRowFault(aSession.mShared, sStatement->mNextRow + 1)) {
            sqlFail(aOut, sRule->mFailedOp != 0 ? sRule->mFailedOp : (uint8_t)kOpFetchV2, 0,
                    {sRule->mCode, sRule->mMessage});
            closeCursor(*sStatement);
            return;
        }
        if (!sqlEncodeRow(aSession, *sStatement, sStatement->mRows[sStatement->mNextRow], aRequest.mFirstColumn,
                          aRequest.mLastColumn, &sRaw, &sError)) {
            // Rows stream; the error names the row operation the client defers to its row.
            sqlFail(aOut, kOpFetch, 0, sError);
            closeCursor(*sStatement);
            return;
        }
        // A row operation is its code, a 4-byte length and the row; the first row always
        // goes, unless the link's reply cannot hold it: it is then refused as a row that
        // cannot be encoded is. That is measured exactly (the row and, when it is the
        // last, the fetch's end), not by the room left for more rows above, so that a
        // row the reply holds is never refused.
        sFilled += 5 + sRaw.size();
        if (i == 0 && aSession.mReplyRoom != 0) {
            SqlReplyWriter sEnd;
            sEnd.setIPCDA(aOut.ipcda());
            if (sStatement->mNextRow + 1 == sStatement->mRows.size() && !aSession.mShared.mConfig.mLateFetchEnd) {
                sqlEncodeFetchIds(sEnd, kOpFetchEndResult, sStatement->mId, aRequest.mResultSet);
            }
            if (aOut.size() + 5 + sRaw.size() + sEnd.size() > aSession.mReplyRoom) {
                sqlFail(aOut, kOpFetch, 0, sqlReplyRefusal(*aSession.mWire));
                closeCursor(*sStatement);
                return;
            }
        }
        if ((sFillBlock || aSession.mReplyRoom != 0) && i > 0 && sFilled > sBudget) {
            break;
        }
        sqlEncodeFetchResult(aOut, sRaw);
        sStatement->mNextRow++;
        sSent++;
    }
    if (sStatement->mNextRow == sStatement->mRows.size() && (sSent == 0 || !aSession.mShared.mConfig.mLateFetchEnd)) {
        sqlEncodeFetchIds(aOut, kOpFetchEndResult, sStatement->mId, aRequest.mResultSet);
        sStatement->mEnded = true;
    }
}

void sqlHandleFree(SqlSession &aSession, const SqlRequest &aRequest, SqlReplyWriter &aOut)
{
    uint32_t sId    = aRequest.mStmtId == 0 ? aSession.mPreparedInMessage : aRequest.mStmtId;
    auto     sFound = aSession.mStatements.find(sId);
    if (sFound != aSession.mStatements.end()) {
        if (aSession.autoCommits()) {
            sqlLobEndOwned(aSession, sId);
        }
        undoOpenAtomic(aSession, *sFound->second);
        if (aRequest.mMode == 1) {
            aSession.dropStatement(sId);
        } else {
            closeCursor(*sFound->second);
        }
    }
    sqlEncodeEmpty(aOut, kOpFreeResult);
}

void sqlHandleCancel(SqlSession &aSession, const SqlRequest &aRequest, SqlReplyWriter &aOut)
{
    std::lock_guard<std::mutex> sLock(aSession.mShared.mMutex);
    uint32_t                    sId = aRequest.mStmtId;
    if (aRequest.mOp == kOpCancelByCID) {
        auto sFound = aSession.mShared.mByClientId.find(aRequest.mStmtId);
        sId         = sFound == aSession.mShared.mByClientId.end() ? 0 : sFound->second;
    }
    auto sFound = aSession.mShared.mByStatement.find(sId);
    if (sFound != aSession.mShared.mByStatement.end() && sFound->second->mDb != nullptr) {
        sFound->second->mCancel = true;
        sqlite3_interrupt(sFound->second->mDb);
    }
    sqlEncodeEmpty(aOut, kOpCancelResult);
}

void sqlHandleTransaction(SqlSession &aSession, const SqlRequest &aRequest, SqlReplyWriter &aOut)
{
    if (!needSession(aSession, aRequest, aOut)) {
        return;
    }
    if (aRequest.mMode != 1 && aRequest.mMode != 2) {
        sqlFail(aOut, aRequest.mOp, 0, {kErrGeneral, "invalid transaction operation " + std::to_string(aRequest.mMode)});
        return;
    }
    // The transaction in progress is an XA branch's: it ends by the branch's requests, and
    // a commit here would leave its prepare and commit nothing to end.
    if (!aSession.mXaBranch.empty()) {
        sqlFail(aOut, aRequest.mOp, 0, {kErrGeneral, "no commit or rollback inside an XA branch"});
        return;
    }
    // An atomic array still open ends with the transaction, undone: its rows to come do
    // not run, and its end reports why.
    for (auto &[sId, sStatement] : aSession.mStatements) {
        if (sStatement->mAtomic) {
            undoOpenAtomic(aSession, *sStatement);
            sStatement->mAtomicFailed = true;
            sStatement->mAtomicError  = {kErrGeneral, "the transaction ended before the atomic array"};
            sStatement->mAtomicErrorRow = 0;
        }
    }
    if (sqlite3_get_autocommit(aSession.mDb) == 0 &&
        !runOrFail(aSession, aRequest.mMode == 1 ? "COMMIT" : "ROLLBACK", aRequest.mOp, aOut)) {
        return;
    }
    sqlLobEndAll(aSession);
    for (auto &[sId, sStatement] : aSession.mStatements) {
        if ((sStatement->mPrepareMode & kPrepareDropsAtEnd) != 0) {
            closeCursor(*sStatement);
        }
    }
    sqlEncodeEmpty(aOut, kOpTransactionResult);
}

void sqlHandleSavepoint(SqlSession &aSession, const SqlRequest &aRequest, SqlReplyWriter &aOut)
{
    if (!needSession(aSession, aRequest, aOut)) {
        return;
    }
    if (aSession.autoCommits()) {
        sqlFail(aOut, aRequest.mOp, 0, {kErrGeneral, "savepoints need autocommit off"});
        return;
    }
    const bool sSet = aRequest.mOp == kOpSetSavepoint;
    SqlError   sError;
    sqlLeaveStatementMark(aSession, nullptr);
    if (sSet && sqlite3_get_autocommit(aSession.mDb) != 0 && !runOrFail(aSession, "BEGIN", aRequest.mOp, aOut)) {
        return;
    }
    if (runOrFail(aSession, (sSet ? "SAVEPOINT " : "ROLLBACK TO SAVEPOINT ") + sqlQuoteIdentifier(aRequest.mText),
                  aRequest.mOp, aOut)) {
        sqlEncodeEmpty(aOut, sSet ? kOpSetSavepointResult : kOpRollbackToSavepointResult);
    }
}

namespace {
// The requests an IPC client waits for a reply to, which no other link answers.
constexpr std::pair<uint8_t, uint8_t> kIpcOnlyReplies[] = {
    {kOpParamDataIn, kOpParamDataInResult}, {kOpLobFree, kOpLobFreeResult}, {kOpLobFreeAll, kOpLobFreeAllResult}};
} // namespace

namespace {

// Where an answer of the message starts, and the request it answers.
struct AnswerStart {
    SqlReplyWriter::Mark mMark;
    uint8_t              mOp = 0;
};

// An answer that took the message's replies past the link's room is replaced by its
// refusal; the requests after it are answered as ever. The refusal takes the answer's
// place, so no room is kept for it out of the answers that fit. Only when the answers
// before leave too little for the refusal itself is the answer before refused in its
// stead (and so on back): the message's replies then do not fit with it either.
void refusePastRoom(const SqlSession &aSession, SqlReplyWriter &aOut, std::vector<AnswerStart> &aAnswers)
{
    if (aSession.mReplyRoom == 0 || aOut.size() <= aSession.mReplyRoom) {
        return;
    }
    for (;;) {
        aOut.cutTo(aAnswers.back().mMark);
        sqlFail(aOut, aAnswers.back().mOp, 0, sqlReplyRefusal(*aSession.mWire));
        if (aOut.size() <= aSession.mReplyRoom || aAnswers.size() == 1) {
            return;
        }
        aAnswers.pop_back();
    }
}

} // namespace

void sqlServeConnection(SqlShared &aShared, SrvWire &aWire, const std::function<bool()> &aStopping)
{
    SqlSession sSession(aShared, aStopping);
    sSession.mLinkImpl  = aWire.linkImpl();
    sSession.mReplyRoom = aWire.replyLimit();
    sSession.mWire      = &aWire;
    // The link's waits for a request also end the session when it was dropped or has
    // been idle too long; a request already read is run and answered first.
    auto sLastActive = std::chrono::steady_clock::now();
    auto sLeaving    = [&] { return aStopping() || sSession.mDrop || sSession.idleExpired(sLastActive); };
    SrvWire &sLink = aWire;
    // A stalled server holds a request as a stopped process would: after reading it, and
    // between its blocks, so that a long request is not taken whole. False when the
    // server died meanwhile: it reads and answers nothing more.
    auto sHoldWhileStalled = [&] {
        if (!aShared.mStalled) {
            return true;
        }
        aShared.mStalledNow++;
        while (aShared.mStalled && !aStopping()) {
            usleep(2000);
        }
        aShared.mStalledNow--;
        return !aStopping();
    };
    sLink.holdBetweenBlocks(sHoldWhileStalled);
    std::vector<uint8_t> sPayload;
    while (!sLeaving() && sLink.read(&sPayload, sLeaving)) {
        if (!sHoldWhileStalled()) {
            return;
        }
        SqlReplyWriter      sOut(aShared.mConfig.mBlockPayload);
        sOut.setIPCDA(sSession.mLinkImpl == CMN_LINK_IMPL_IPCDA);
        SqlReader           sReader(sPayload.data(), sPayload.size());
        sSession.mPreparedInMessage = 0;
        sSession.mMessageNo++;
        const SqlFaultRule *sFault = faultForMessage(aShared, sSession.mMessageNo);
        std::string         sLogLine;
        std::vector<AnswerStart> sAnswers;  // of the message's requests so far
        while (sReader.left() > 0) {
            SqlRequest      sRequest;
            sRequest.mOp         = sReader.u8();
            sRequest.mIPCDA      = sSession.mLinkImpl == CMN_LINK_IMPL_IPCDA;
            const SqlOpRow *sRow = sqlOpRow(sRequest.mOp);
            if (sRow == nullptr || !sRow->mDecode(sReader, &sRequest)) {
                aShared.fault("unreadable operation " + std::to_string(sRequest.mOp) + " at byte " +
                              std::to_string(sReader.position() - 1));
                sqlFail(sOut, sRequest.mOp, 0, {kErrProtocol, "cannot read operation " + std::to_string(sRequest.mOp)});
                break;
            }
            sLogLine += (sLogLine.empty() ? "" : " ") + sqlMessageLogEntry(sRequest);
            const SqlFaultRule *sRule = faultFor(aShared, sRequest.mOp);
            if (sRule != nullptr && sRule->mFault == SqlFault::ErrorResult) {
                sqlFail(sOut, sRule->mFailedOp != 0 ? sRule->mFailedOp : sRequest.mOp, 0, {sRule->mCode, sRule->mMessage});
                continue;
            }
            sFault = sFault != nullptr ? sFault : sRule;
            sSession.mFault = sRule;
            sAnswers.push_back({sOut.mark(), sRequest.mOp});
            sendNotice(sOut, sRule, SqlFault::NoticeBefore, sRequest.mOp);
            const SqlLobWatch sWatch = sqlLobWatch(sSession);
            sRow->mHandle(sSession, sRequest, sOut);
            if (!sRow->mKeepsRows) {
                sqlLobNoteEnd(sSession, sWatch);
            }
            // An IPC client waits for a reply to the requests other links leave unanswered.
            if (sSession.mLinkImpl == CMN_LINK_IMPL_IPC) {
                for (const auto &[sAsked, sAnswer] : kIpcOnlyReplies) {
                    if (sRequest.mOp == sAsked) {
                        sqlEncodeEmpty(sOut, sAnswer);
                    }
                }
            }
            sendNotice(sOut, sRule, SqlFault::NoticeAfter, sRequest.mOp);
            if (sRule != nullptr && sRule->mFault == SqlFault::LobUnsolicitedSize) {
                sqlEncodeLobGetSizeResult(sOut, sRequest.mLocator, 0x41414141u);
            }
            sSession.mFault = nullptr;
            for (const std::string &sMessage : sSession.mMessages) {
                sqlEncodeMessage(sOut, sMessage);
            }
            sSession.mMessages.clear();
            refusePastRoom(sSession, sOut, sAnswers);
        }
        sqlLogMessage(aShared, sLogLine);
        sLink.setSessionId((uint16_t)sSession.mId);
        if (sFault != nullptr) {
            switch (sFault->mFault) {
            case SqlFault::CloseBeforeReply: return;
            case SqlFault::Reset: sLink.reset(); return;
            case SqlFault::CloseMidReply: (void)sLink.send(sOut.take(), true); return;
            case SqlFault::StallMidReply:
                (void)sLink.send(sOut.take(), true);
                [[fallthrough]];
            case SqlFault::Silence:
                while (!aStopping() && sLink.read(&sPayload, aStopping)) {
                }
                return;
            case SqlFault::Delay: {
                auto sEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(sFault->mDelayMs);
                while (!aStopping() && std::chrono::steady_clock::now() < sEnd) {
                    usleep(2000);
                }
                break;
            }
            default: break;
            }
        }
        if (sSession.mLeaving) {
            sLink.finalReply();
        }
        // An IPCDA client reads a reply to every message it hands over: one none of whose
        // requests is answered (an atomic array's rows and their values) gets the closing
        // operation alone.
        const bool sReplies = !sOut.empty() || sSession.mLinkImpl == CMN_LINK_IMPL_IPCDA;
        if ((sReplies && !sLink.send(sOut.take(), false)) || sSession.mLeaving) {
            return;  // a Disconnect answered: nothing more is read from the client
        }
        sLastActive = std::chrono::steady_clock::now();
    }
    // A session the server ends (dropped, or idle too long) is closed as a server closes it.
    if (!aStopping() && sLeaving()) {
        aWire.close();
    }
}

} // namespace zeph::test::sql
