// SQLGetConnectAttr: the row of gUlnGetConnAttrTable for the attribute decides what is
// written; the frame's state function keeps most attributes out before connect.
#include "ul/uln/ulnCallFrame.h"
#include "ul/uln/ulnGetConnectAttr.h"

#include "core/vqp/vqp.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnStateMachine.h"

#include <cstring>

namespace {

// Linear search over the whole table; null means the attribute has no row, which getAttribute()
// reports as HY092.
const ulnGetConnAttrRow *rowOf(int32_t aAttribute)
{
    for (const ulnGetConnAttrRow &sRow : gUlnGetConnAttrTable) {
        if (sRow.mSQLAttribute == aAttribute) {
            return &sRow;
        }
    }
    return nullptr;
}

const char *fieldAt(const ulnDbc *aDbc, uint32_t aOffset)
{
    return reinterpret_cast<const char *>(aDbc) + aOffset;
}

// Copies the field's bytes with memcpy, so its declared type does not matter. A single byte is
// widened without sign: 0xFF gives 255, not -1.
uint32_t numberAt(const ulnDbc *aDbc, const ulnGetConnAttrRow *aRow)
{
    const char *sField = fieldAt(aDbc, aRow->mOffset);
    switch (aRow->mWidth) {
    case 1: {
        uint8_t sByte = 0;
        std::memcpy(&sByte, sField, 1);
        return sByte;
    }
    case 4: {
        uint32_t sWord = 0;
        std::memcpy(&sWord, sField, 4);
        return sWord;
    }
    default: {
        uint64_t sLong = 0;
        std::memcpy(&sLong, sField, 8);
        // For example, 0x100000005 comes back as 5.
        return static_cast<uint32_t>(sLong);  // the low 32 bits
    }
    }
}

// A null value pointer asks for nothing: ODBC lets it be null.
void writeNumber(void *aValue, uint32_t aNumber)
{
    if (aValue != nullptr) {
        std::memcpy(aValue, &aNumber, sizeof(aNumber));
    }
}

// The length is that of the text the buffer holds; with no buffer, that of the whole
// text, which is how a caller sizes one.
void writeText(const char *aText, void *aValue, int32_t aBufferLength, int32_t *aStringLength)
{
    // An unset text reads as empty, so the caller gets a terminator and length 0 instead of an
    // error.
    const char *sText = aText != nullptr ? aText : "";
    int32_t sHeld = 0;
    // With the text "ABCDEF", a null buffer gives length 6, to which the caller adds one for the
    // terminator. A buffer of 4 receives "ABC" and length 3. A buffer of size 0 is left untouched
    // and gives length 0.
    if (aValue == nullptr) {
        sHeld = static_cast<int32_t>(std::strlen(sText));
    } else if (aBufferLength > 0) {
        vqpSnprintf(static_cast<char *>(aValue), static_cast<size_t>(aBufferLength), "%s", sText);
        sHeld = static_cast<int32_t>(vqpCStrLen(static_cast<char *>(aValue), static_cast<size_t>(aBufferLength)));
    }
    if (aStringLength != nullptr) {
        *aStringLength = sHeld;
    }
}

// Returns 1 for dead and 0 for alive, the values of ODBC's SQL_CD_TRUE and SQL_CD_FALSE.
uint32_t connectionDead(ulnDbc *aDbc)
{
    // Tested first so that the link check below never gets a null link.
    if (aDbc->mIsConnected != 1 || aDbc->mLink == nullptr) {
        return 1;
    }
    vqp_bool_t sClosed = VQP_FALSE;
    // A check that itself fails counts as a dead connection.
    if (cmiCheckLink(aDbc->mLink, &sClosed) != 0) {
        return 1;
    }
    return sClosed == VQP_TRUE ? 1 : 0;
}

void getAttribute(ulnFnContext *aFnContext, ulnDbc *aDbc, int32_t aAttribute, void *aValue, int32_t aBufferLength,
                  int32_t *aStringLength)
{
    const ulnGetConnAttrRow *sRow = rowOf(aAttribute);
    if (sRow == nullptr) {
        (void)ulnError(aFnContext, ULN_EI_HY092_OPTION, aAttribute);
        return;
    }
    // Posted before the value is read, so for the kind NOTHING this is the whole effect and the
    // caller's buffer stays as it was.
    if (sRow->mWarning != nullptr) {
        (void)ulnError(aFnContext, ULN_EI_01S02_OPTION_CHANGED, sRow->mWarning);
    }
    switch (sRow->mKind) {
    case ULN_GET_CONN_ATTR_NUMBER:
        writeNumber(aValue, numberAt(aDbc, sRow));
        break;
    case ULN_GET_CONN_ATTR_FLAG:
        // Any byte other than 1 is reported as 0, so a stored 2 reads as 0.
        writeNumber(aValue, numberAt(aDbc, sRow) == 1 ? 1 : 0);
        break;
    case ULN_GET_CONN_ATTR_TEXT: {
        // Refused even when the value pointer is null and the length would not be used.
        if (aBufferLength < 0) {
            (void)ulnError(aFnContext, ULN_EI_HY090_BUFFER_LENGTH, aBufferLength);
            break;
        }
        // The field holds a pointer to the text, so the pointer is what gets copied out of the
        // connection, not the characters.
        const char *sText = nullptr;
        std::memcpy(&sText, fieldAt(aDbc, sRow->mOffset), sizeof(sText));
        writeText(sText, aValue, aBufferLength, aStringLength);
        break;
    }
    case ULN_GET_CONN_ATTR_CONNECTION_DEAD:
        writeNumber(aValue, connectionDead(aDbc));
        break;
    case ULN_GET_CONN_ATTR_NOT_IMPLEMENTED:
        (void)ulnError(aFnContext, ULN_EI_HYC00_NOT_IMPLEMENTED);
        break;
    default:
        break;
    }
}

}  // namespace

int16_t ulnGetConnectAttr(ulnDbc *aDbc, int32_t aAttribute, void *aValue, int32_t aBufferLength,
                          int32_t *aStringLength)
{
    // This runs before the frame has checked the handle, so liveness and type are tested here, in
    // that order, before ulnDbcSwitch() may use it. A handle that fails either test goes to the
    // frame unchanged.
    ulnDbc *sDbc = ulnObjectIsLive(aDbc) == VQP_TRUE && ULN_OBJ_GET_TYPE(aDbc) == ULN_OBJ_TYPE_DBC
                       ? ulnDbcSwitch(aDbc)
                       : aDbc;
    // The attribute travels as the frame's argument because ulnSFID_77 reads it from there. The
    // frame must be opened on the switched connection, the same one getAttribute() reads.
    ulnCallFrame sFrame(ULN_FID_GETCONNECTATTR, sDbc, ULN_OBJ_TYPE_DBC, __func__, ULN_ARG_FROM_INT(aAttribute));
    if (!sFrame.entered()) {
        return sFrame.result();
    }
    ulnFnContext &sFnContext = sFrame.mFnContext;
    getAttribute(&sFnContext, sDbc, aAttribute, aValue, aBufferLength, aStringLength);
    (void)sFrame.leave();
    return sFnContext.mSqlReturn;
}

/* ---- state functions ---- */

// SQLGetConnectAttr in C2 (not connected): only the attributes known before a
// connection are answered; 121 and 2004 have no public name.
int32_t ulnSFID_77(ulnFnContext *aFnContext)
{
    // Being listed only lets the call through; the table still decides the answer.
    // SQL_ATTR_CONNECTION_DEAD then yields 1 while mIsConnected is not 1, and SQL_ATTR_METADATA_ID
    // still ends in HYC00.
    static const uint32_t sAnsweredUnconnected[] = {
        SQL_ATTR_QUERY_TIMEOUT, SQL_ATTR_ASYNC_ENABLE, SQL_ATTR_ACCESS_MODE, SQL_ATTR_AUTOCOMMIT,
        SQL_ATTR_LOGIN_TIMEOUT, SQL_ATTR_TRACE, SQL_ATTR_TRACEFILE, SQL_ATTR_TXN_ISOLATION,
        SQL_ATTR_CURRENT_CATALOG, SQL_ATTR_ODBC_CURSORS, SQL_ATTR_QUIET_MODE, SQL_ATTR_PACKET_SIZE,
        SQL_ATTR_CONNECTION_TIMEOUT, SQL_ATTR_DISCONNECT_BEHAVIOR, 121, SQL_ATTR_CONNECTION_POOLING,
        SQL_ATTR_CONNECTION_DEAD, SQL_ATTR_DATE_FORMAT, 2004, SQL_ATTR_NLS_USE, SQL_ATTR_EXPLAIN_PLAN,
        SQL_ATTR_PORT_NO, SQL_ATTR_APP_INFO, SQL_ATTR_STACK_SIZE, SQL_ATTR_OPTIMIZER_MODE,
        SQL_ATTR_UTRANS_TIMEOUT, SQL_ATTR_FETCH_TIMEOUT, ZEPHALON_IDLE_TIMEOUT, SQL_ATTR_HEADER_DISPLAY_MODE,
        SQL_ATTR_NLS_NCHAR_LITERAL_REPLACE, SQL_ATTR_NLS_CHARACTERSET, SQL_ATTR_NLS_NCHAR_CHARACTERSET,
        SQL_ATTR_ALTERNATE_SERVERS, SQL_ATTR_LOAD_BALANCE, SQL_ATTR_CONNECTION_RETRY_COUNT,
        SQL_ATTR_CONNECTION_RETRY_DELAY, SQL_ATTR_SESSION_FAILOVER, SQL_ATTR_PREFER_IPV6,
        SQL_ATTR_MAX_STATEMENTS_PER_SESSION, SQL_ATTR_DDL_TIMEOUT, SQL_ATTR_LOB_CACHE_THRESHOLD,
        ULN_SQL_ATTR_SESSION_ID, SQL_ATTR_METADATA_ID};
    // Checked on entry only, before any value is written. SQL_ATTR_TIME_ZONE, which has a row but
    // is not listed, gets 08003 here, and so does an unlisted number without a row, which never
    // reaches the HY092 of getAttribute().
    if (ulnStateAtEntry(aFnContext) && !ulnStateIsOneOf(ULN_ARG_TO_INT(aFnContext->mArgs), sAnsweredUnconnected)) {
        return ulnStateRefuse(aFnContext, ULN_EI_08003_NO_CONNECTION);
    }
    return 0;
}
