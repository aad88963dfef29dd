// One slot of an initialised pool: its status transitions, the server idle timeout of its
// connection, and probing, connecting, disconnecting and validating it. Everything here
// runs under the pool's lock; the counters change atomically because readers outside
// the lock may look at them.
#include "ul/ulnw/ulnw.h"

#include <cstring>

#include "ul/uln/ulnAllocHandle.h"
#include "ul/uln/ulnBind.h"
#include "ul/uln/ulnConnString.h"
#include "ul/uln/ulnConnect.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDescribe.h"
#include "ul/uln/ulnExecute.h"
#include "ul/uln/ulnFetch.h"
#include "ul/uln/ulnGetConnectAttr.h"
#include "ul/uln/ulnPrepare.h"
#include "ul/uln/ulnSetConnectAttr.h"

namespace {

constexpr const char *kName = ULNW_NAME_SLOT;

// SQL_SUCCESS_WITH_INFO counts as success, so a warning does not abort a step; every other code,
// SQL_NO_DATA included, counts as failure.
bool succeeded(int16_t aRc) { return aRc == SQL_SUCCESS || aRc == SQL_SUCCESS_WITH_INFO; }

// Whether the pool, its arrays and the index are there, with the debug records of what
// is missing when aQuiet is false.
bool slotExists(CPool *aPool, int32_t aIndex, bool aQuiet)
{
    // The pool pointer is tested first because the other two tests and the range check below read
    // through it. A missing status array is reported with the same text as a missing handle array.
    if (aPool == nullptr || aPool->mDbc == nullptr || aPool->mDbcStatus == nullptr) {
        if (!aQuiet) {
            ulnwDebug(kName, "%s", aPool == nullptr ? ULNW_TEXT(SLOT_NULL_POOL) : ULNW_TEXT(SLOT_NULL_DBC));
        }
        // aQuiet suppresses only the detailed record above; this general one is written in both
        // modes.
        ulnwDebug(kName, "%s", ULNW_TEXT(INVALID_HANDLE));
        return false;
    }
    // Valid indexes run from 0 to mMaxPool - 1: with mMaxPool 10, index 9 passes while 10 and -1
    // are refused.
    if (aIndex < 0 || aIndex >= aPool->mMaxPool) {
        if (!aQuiet) {
            ulnwDebug(kName, ULNW_TEXT(SLOT_RANGE), aPool->mMaxPool, aIndex);
        }
        ulnwDebug(kName, "%s", ULNW_TEXT(INVALID_ARGUMENT));
        return false;
    }
    return true;
}

// A masked copy of a connection text for the trace; never the text itself.
struct MaskedText {
    // The object owns the masked copy and frees it in its destructor. Used as a temporary in a
    // trace call, it lives until the whole call has returned, so the pointer from text() stays
    // valid while the record is formatted.
    explicit MaskedText(const char *aText) : mText(ulnConnStrMaskSecrets(aText, (int32_t)std::strlen(aText))) {}
    ~MaskedText() { vqpMemFree(mText); }
    // A copied object would free the same buffer a second time.
    MaskedText(const MaskedText &) = delete;
    MaskedText &operator=(const MaskedText &) = delete;
    // The mask call can yield null; the trace then shows an empty text instead of passing null to
    // a "%s".
    const char *text() const { return mText != nullptr ? mText : ""; }
    char *mText;
};

}  // namespace

// Moves the slot to open and adjusts the counters according to the status it left. From closed,
// the connected count rises by one; from in use, only the in-use count falls, since the connection
// itself stays up. A slot that was already open changes nothing.
void ulnwCPoolChangeConnectionStatusToOpen(CPool *aPool, int32_t aIndex)
{
    if (!slotExists(aPool, aIndex, true)) {
        return;
    }
    ulnwDbcStatus &sSlot = aPool->mDbcStatus[aIndex];
    // The exchange stores the new status and returns the old one in a single step, and the old one
    // alone decides which counters move.
    const uint32_t sFrom = sSlot.mStatus.exchange(ULNW_SLOT_OPEN);
    if (sFrom == ULNW_SLOT_CLOSED) {
        aPool->mConnectedConnection.fetch_add(1);
        (void)ulnwCPoolSetConnectionIdleTimeout(aPool, aIndex, 0);
        ulnwDebug(kName, ULNW_TEXT(CLOSED_TO_OPEN), aIndex, (void *)aPool->mDbc[aIndex]);
    } else if (sFrom == ULNW_SLOT_IN_USE) {
        aPool->mInUseConnection.fetch_sub(1);
        ulnwDebug(kName, ULNW_TEXT(IN_USE_TO_OPEN), aIndex, (void *)aPool->mDbc[aIndex]);
    }
}

// An in-use slot counts in both counters: from closed both rise, from open only the in-use count
// does. With 3 connected and 1 in use, taking an open slot gives 3 and 2, while taking a closed
// one gives 4 and 2.
void ulnwCPoolChangeConnectionStatusToInUse(CPool *aPool, int32_t aIndex)
{
    if (!slotExists(aPool, aIndex, true)) {
        return;
    }
    const uint32_t sFrom = aPool->mDbcStatus[aIndex].mStatus.exchange(ULNW_SLOT_IN_USE);
    // A repeated call must not count the slot as in use twice.
    if (sFrom == ULNW_SLOT_IN_USE) {
        return;
    }
    if (sFrom == ULNW_SLOT_CLOSED) {
        aPool->mConnectedConnection.fetch_add(1);
        ulnwDebug(kName, ULNW_TEXT(CLOSED_TO_IN_USE), aIndex, (void *)aPool->mDbc[aIndex]);
    } else {
        ulnwDebug(kName, ULNW_TEXT(OPEN_TO_IN_USE), aIndex, (void *)aPool->mDbc[aIndex]);
    }
    aPool->mInUseConnection.fetch_add(1);
    // A connection in the application's hands must not be retired by the server.
    (void)ulnwCPoolSetConnectionIdleTimeout(aPool, aIndex, 0);
}

// Only the bookkeeping changes here; the handle is not disconnected. ulnwCPoolDisconnectConnection
// does that first and then calls this. Closing a slot that is already closed leaves the counters
// alone, so repeating the call does no harm to them.
void ulnwCPoolChangeConnectionStatusToClosed(CPool *aPool, int32_t aIndex)
{
    if (!slotExists(aPool, aIndex, true)) {
        return;
    }
    const uint32_t sFrom = aPool->mDbcStatus[aIndex].mStatus.exchange(ULNW_SLOT_CLOSED);
    if (sFrom == ULNW_SLOT_OPEN) {
        aPool->mConnectedConnection.fetch_sub(1);
        ulnwDebug(kName, ULNW_TEXT(OPEN_TO_CLOSED), aIndex, (void *)aPool->mDbc[aIndex]);
    } else if (sFrom == ULNW_SLOT_IN_USE) {
        // An in-use slot was counted in both counters, so both are given back.
        aPool->mInUseConnection.fetch_sub(1);
        aPool->mConnectedConnection.fetch_sub(1);
        ulnwDebug(kName, ULNW_TEXT(IN_USE_TO_CLOSED), aIndex, (void *)aPool->mDbc[aIndex]);
    }
}

// Sets the server idle timeout of the slot's connection, where 0 means none, and keeps
// mIdleTimeoutSet equal to the number of slots whose applied timeout is not 0. Returns 0 when the
// value is in force, or -1 when the slot is missing or the driver refuses the value.
int32_t ulnwCPoolSetConnectionIdleTimeout(CPool *aPool, int32_t aIndex, int32_t aSeconds)
{
    if (!slotExists(aPool, aIndex, false)) {
        return -1;
    }
    ulnwDebug(kName, ULNW_TEXT(SLOT_IDLE_TIMEOUT), aPool, aIndex, aSeconds);
    ulnwDbcStatus &sSlot    = aPool->mDbcStatus[aIndex];
    const uint32_t sApplied = sSlot.mAppliedIdleTimeout.load();
    // An unchanged value costs no driver call. This also guarantees below that a new value of 0
    // replaces a nonzero one.
    if (sApplied == (uint32_t)aSeconds) {
        return 0;
    }
    ulnDbc *sDbc = aPool->mDbc[aIndex];
    ulnwDebug(kName, ULNW_TEXT(SET_IDLE_TIMEOUT), (void *)sDbc);
    if (!succeeded(ulnSetConnectAttr(sDbc, ZEPHALON_IDLE_TIMEOUT, (void *)(intptr_t)aSeconds, 0))) {
        ulnwDebug(kName, ULNW_TEXT(SET_IDLE_TIMEOUT_FAILED), (void *)sDbc, aSeconds);
        ulnwTraceSqlError(kName, "SQLSetConnectAttr", SQL_HANDLE_DBC, sDbc);
        return -1;
    }
    // Stored only after the driver accepted the value; after a failure the old value stays
    // recorded, so the next call with the same seconds tries again.
    sSlot.mAppliedIdleTimeout.store((uint32_t)aSeconds);
    // Only a change between zero and nonzero moves the count: 0 to 60 adds one, 60 to 30 leaves
    // it, and 30 to 0 takes one away.
    if (aSeconds != 0 && sApplied == 0) {
        aPool->mIdleTimeoutSet.fetch_add(1);
    } else if (aSeconds == 0) {
        aPool->mIdleTimeoutSet.fetch_sub(1);
    }
    ulnwDebug(kName, ULNW_TEXT(NEW_IDLE_TIMEOUT), aPool->mIdleTimeoutSet.load());
    return 0;
}

// Brings the recorded status in line with what the driver says about the handle: a dead connection
// is disconnected and its slot closed, a live one is marked open. When the attribute cannot be
// read, the status stays as it was.
void ulnwCPoolUpdateConnectionStatus(CPool *aPool, int32_t aIndex)
{
    if (!slotExists(aPool, aIndex, false)) {
        return;
    }
    ulnwDebug(kName, ULNW_TEXT(SLOT), aPool, aIndex);
    // Without this return, a live connection held by the application would be marked open below
    // and could be handed out a second time.
    if (ulnwSlotStatus(aPool, aIndex) == ULNW_SLOT_IN_USE) {
        return;
    }
    ulnDbc  *sDbc  = aPool->mDbc[aIndex];
    uint32_t sDead = 0;
    if (!succeeded(ulnGetConnectAttr(sDbc, SQL_ATTR_CONNECTION_DEAD, &sDead, 0, nullptr))) {
        ulnwDebug(kName, "%s", ULNW_TEXT(DEAD_FAILED));
        ulnwTraceSqlError(kName, "SQLGetConnectAttr", SQL_HANDLE_DBC, sDbc);
        return;
    }
    ulnwDebug(kName, ULNW_TEXT(DEAD_ANSWER), (void *)sDbc, sDead == SQL_CD_TRUE ? "TRUE" : "FALSE");
    if (sDead == SQL_CD_TRUE) {
        (void)ulnwCPoolDisconnectConnection(aPool, aIndex);
    } else {
        ulnwCPoolChangeConnectionStatusToOpen(aPool, aIndex);
    }
}

// Returns 0 once the slot is closed. On -1 from a refused disconnect the handle is still
// connected, and the status and counters are unchanged.
int32_t ulnwCPoolDisconnectConnection(CPool *aPool, int32_t aIndex)
{
    if (!slotExists(aPool, aIndex, true)) {
        return -1;
    }
    // The error records are read from this handle before anything else is done with it.
    ulnDbc *sDbc = aPool->mDbc[aIndex];
    ulnwDebug(kName, ULNW_TEXT(SLOT), aPool, aIndex);
    ulnwDebug(kName, ULNW_TEXT(DISCONNECTING), (void *)sDbc);
    if (!succeeded(ulnDisconnect(sDbc))) {
        ulnwDebug(kName, "%s", ULNW_TEXT(DISCONNECT_FAILED));
        ulnwTraceSqlError(kName, "SQLDisconnect", SQL_HANDLE_DBC, sDbc);
        // Refused because the handle is not connected (the application disconnected it
        // before returning it): the slot is closed all the same, or it would stay counted
        // open and be handed out dead.
        if (sDbc->mIsConnected == 0) {
            ulnwCPoolChangeConnectionStatusToClosed(aPool, aIndex);
            return 0;
        }
        return -1;
    }
    ulnwCPoolChangeConnectionStatusToClosed(aPool, aIndex);
    return 0;
}

// Writes the DSN followed by the user and password into aBuffer, which must hold at least one
// byte. On -1 the buffer may contain part of the text, so the caller has to wipe it as well.
int32_t ulnwCPoolMakeConnString(CPool *aPool, char *aBuffer, int32_t aSize)
{
    // The append helper adds to the text already there, so the buffer must start as an empty
    // string.
    aBuffer[0] = '\0';
    if (ulnConnStrAppendStrAttr(aBuffer, aSize, "DSN", aPool->mDsn) != 0) {
        return -1;
    }
    // Room for both values in braces with every "}" doubled.
    char sUser[2 * (ULNW_UID_SIZE + ULNW_PWD_SIZE) + 16] = {0};
    // A password is added only together with a user; without a user, sUser stays empty and the DSN
    // stands alone.
    if (aPool->mUidLength > 0) {
        if (ulnConnStrAppendStrAttr(sUser, (int32_t)sizeof(sUser), "UID", aPool->mUid) != 0 ||
            (aPool->mPwdLength > 0 &&
             ulnConnStrAppendStrAttr(sUser, (int32_t)sizeof(sUser), "PWD", aPool->mPwd) != 0)) {
            explicit_bzero(sUser, sizeof(sUser));
            return -1;
        }
    }
    ulnwDebug(kName, ULNW_TEXT(UID_PWD), MaskedText(sUser).text());
    // The room left includes the terminator: with aSize 100 and 20 characters of DSN, 80 bytes
    // remain for 79 characters. The result is kept in a variable so that sUser is wiped before
    // either return.
    const bool sWritten =
        vqpSnprintf(aBuffer + std::strlen(aBuffer), (size_t)aSize - std::strlen(aBuffer), "%s", sUser) ==
        VQP_RC_SUCCESS;
    explicit_bzero(sUser, sizeof(sUser));
    return sWritten ? 0 : -1;
}

// Connects the slot if it is closed and leaves it open, not in use; the caller marks it in use
// separately. A failed connect leaves the slot closed.
int32_t ulnwCPoolConnectConnection(CPool *aPool, int32_t aIndex)
{
    if (!slotExists(aPool, aIndex, false)) {
        return -1;
    }
    ulnwDebug(kName, ULNW_TEXT(SLOT), aPool, aIndex);
    // The recorded status may be stale, so the probe runs first: a connection found dead is closed
    // here and then connected again below.
    ulnwCPoolUpdateConnectionStatus(aPool, aIndex);
    if (ulnwSlotStatus(aPool, aIndex) != ULNW_SLOT_CLOSED) {
        return 0;
    }
    char sText[ULNW_CONNSTR_SIZE];
    if (ulnwCPoolMakeConnString(aPool, sText, (int32_t)sizeof(sText)) != 0) {
        explicit_bzero(sText, sizeof(sText));
        ulnwDebug(kName, "%s", ULNW_TEXT(CONNSTR_FAILED));
        return -1;
    }
    ulnDbc *sDbc = aPool->mDbc[aIndex];
    // The login timeout acts on the connect call, so it has to be set before it. A refusal is
    // ignored, and a value of 0 or less leaves the handle's own setting.
    if (aPool->mConnectionTimeout > 0) {
        (void)ulnSetConnectAttr(sDbc, SQL_ATTR_LOGIN_TIMEOUT, (void *)(intptr_t)aPool->mConnectionTimeout, 0);
    }
    // The driver takes a 16-bit length, so ULNW_CONNSTR_SIZE must not exceed 32768 or this cast
    // would change the value.
    const int16_t sLength = (int16_t)std::strlen(sText);
    ulnwDebug(kName, ULNW_TEXT(CONNSTR), MaskedText(sText).text());
    ulnwDebug(kName, ULNW_TEXT(DRIVER_CONNECT), (void *)sDbc, (int32_t)sLength);
    const int16_t sRc = ulnDriverConnect(sDbc, sText, sLength, nullptr, 0, nullptr);
    // Wiped before the result is examined, so that both outcomes leave no password on the stack.
    explicit_bzero(sText, sizeof(sText));
    if (!succeeded(sRc)) {
        ulnwDebug(kName, "%s", ULNW_TEXT(DRIVER_CONNECT_FAILED));
        ulnwTraceSqlError(kName, "SQLDriverConnect", SQL_HANDLE_DBC, sDbc);
        return -1;
    }
    ulnwCPoolChangeConnectionStatusToOpen(aPool, aIndex);
    return 0;
}

namespace {

// Runs the validation query on a statement of the slot's connection; true when it
// fetched exactly one SQL_SUCCESS row whose first column is the expected result.
bool runValidation(CPool *aPool, ulnStmt *aStmt)
{
    ulnwDebug(kName, ULNW_TEXT(VALIDATE_STMT), (void *)aStmt);
    ulnwDebug(kName, ULNW_TEXT(VALIDATE_PREPARE), (void *)aStmt, aPool->mValidateQueryText,
              (int32_t)aPool->mValidateQueryTextLength);
    if (!succeeded(ulnPrepare(aStmt, aPool->mValidateQueryText, aPool->mValidateQueryTextLength, nullptr))) {
        ulnwTraceSqlError(kName, "SQLPrepare", SQL_HANDLE_STMT, aStmt);
        return false;
    }
    ulnwDebug(kName, ULNW_TEXT(VALIDATE_EXECUTE), (void *)aStmt);
    if (!succeeded(ulnExecute(aStmt))) {
        ulnwTraceSqlError(kName, "SQLExecute", SQL_HANDLE_STMT, aStmt);
        return false;
    }
    int16_t sColumns = 0;
    if (!succeeded(ulnNumResultCols(aStmt, &sColumns))) {
        ulnwTraceSqlError(kName, "SQLNumResultCols", SQL_HANDLE_STMT, aStmt);
        return false;
    }
    // The column count is only traced; it is not compared with anything.
    ulnwDebug(kName, ULNW_TEXT(VALIDATE_NUM_COLS), (void *)aStmt, (int32_t)sColumns);
    char     sName[64] = {0};
    int16_t  sNameLength = 0;
    int16_t  sType = 0;
    uint32_t sSize = 0;
    int16_t  sDigits = 0;
    int16_t  sNullable = 0;
    // The description serves the trace alone, yet a failure to describe column 1 fails the
    // validation.
    if (!succeeded(ulnDescribeCol(aStmt, 1, sName, (int16_t)sizeof(sName), &sNameLength, &sType, &sSize, &sDigits,
                                  &sNullable))) {
        ulnwTraceSqlError(kName, "SQLDescribeCol", SQL_HANDLE_STMT, aStmt);
        return false;
    }
    ulnwDebug(kName, ULNW_TEXT(VALIDATE_DESCRIBE), sName, (int32_t)sNameLength, (int32_t)sType, (int32_t)sSize);
    // The statement keeps this variable's address after the bind, so nothing may fetch on it once
    // this function has returned; the caller only frees it.
    int32_t sValue = 0;
    ulnwDebug(kName, "%s", ULNW_TEXT(VALIDATE_BIND));
    if (!succeeded(ulnBindCol(aStmt, 1, SQL_C_SLONG, &sValue, (int32_t)sizeof(sValue), nullptr))) {
        ulnwTraceSqlError(kName, "SQLBindCol", SQL_HANDLE_STMT, aStmt);
        return false;
    }
    ulnwDebug(kName, ULNW_TEXT(VALIDATE_FETCH), (void *)aStmt);
    // The fetch result is tested before the value. If the expected result is 0 and no row comes
    // back, sValue is still 0, but the fetch is not SQL_SUCCESS and the validation fails. A row
    // with a warning fails too.
    return ulnFetch(aStmt) == SQL_SUCCESS && sValue == aPool->mValidateQueryResult;
}

}  // namespace

// Returns 0 when the connection passed or no check is configured, else -1. A failed query does not
// close the slot; what happens to it is left to the caller.
int32_t ulnwCPoolValidateConnection(CPool *aPool, int32_t aIndex)
{
    if (!slotExists(aPool, aIndex, true)) {
        return -1;
    }
    ulnwDebug(kName, ULNW_TEXT(SLOT), aPool, aIndex);
    // Both the query text and its expected result must have been set, otherwise there is nothing
    // to compare and the slot passes unprobed.
    if (aPool->mValidateQueryTextLength == 0 || aPool->mValidateQueryResultSet == 0) {
        return 0;
    }
    ulnDbc *sDbc = aPool->mDbc[aIndex];
    ulnwDebug(kName, ULNW_TEXT(VALIDATE_DBC), (void *)sDbc);
    // The probe may close a dead slot, which the status test below then catches before a statement
    // is allocated. A slot in use is not probed and goes straight on to the query.
    ulnwCPoolUpdateConnectionStatus(aPool, aIndex);
    if (ulnwSlotStatus(aPool, aIndex) == ULNW_SLOT_CLOSED) {
        ulnwDebug(kName, "%s", ULNW_TEXT(NOT_CONNECTED_CONNECTION));
        return -1;
    }
    ulnwDebug(kName, "%s", ULNW_TEXT(CONNECTION_NOT_CLOSED));
    ulnwDebug(kName, "%s", ULNW_TEXT(ALLOC_STMT));
    void *sStmt = nullptr;
    if (!succeeded(ulnAllocHandle(SQL_HANDLE_STMT, sDbc, &sStmt))) {
        // No statement handle exists after a failed allocation, so the error records are read from
        // its parent connection.
        ulnwTraceSqlError(kName, "SQLAllocHandle", SQL_HANDLE_DBC, sDbc);
        return -1;
    }
    // The outcome is kept rather than returned at once, so that the statement is freed on both
    // paths. runValidation traces its errors itself, while the handle holding them still exists.
    const bool sPassed = runValidation(aPool, static_cast<ulnStmt *>(sStmt));
    if (sPassed) {
        ulnwDebug(kName, "%s", ULNW_TEXT(VALIDATION_SUCCESSFUL));
        ulnwDebug(kName, ULNW_TEXT(VALIDATE_FREE), sStmt);
    } else {
        ulnwDebug(kName, "%s", ULNW_TEXT(VALIDATION_FAILED));
        ulnwDebug(kName, "%s", ULNW_TEXT(VALIDATE_FREE_STMT));
    }
    (void)ulnFreeHandle(SQL_HANDLE_STMT, sStmt);
    return sPassed ? 0 : -1;
}
