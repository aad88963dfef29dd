// The pool's attributes: one setter and one getter per attribute id, in two tables
// indexed by id. Setters and getters run under the pool's lock and write the error
// record of their own failure.
#include "ul/ulnw/ulnw.h"

#include <cstring>

namespace {

// The password never reaches the trace, not even its length.
constexpr const char *kMaskedPassword = "********";

// Writes the error record and yields the -1 that a failing setter returns, so a refusal is a
// single return statement. The text goes through "%s", so a percent sign in it is never read as a
// format.
int32_t setFailed(const char *aMessage)
{
    ulnwError(ULNW_NAME_SET_ATTR, "%s", aMessage);
    return -1;
}

int32_t getFailed(const char *aMessage)
{
    ulnwError(ULNW_NAME_GET_ATTR, "%s", aMessage);
    return -1;
}

// ---- integers ----

// The pointer-wide value as a signed 64-bit integer: above INT32_MAX it is refused, any
// other value keeps its low 32 bits (negative values are stored as they are).
int32_t integerOf(void *aValue, int32_t *aOut)
{
    const int64_t sValue = (int64_t)(intptr_t)aValue;
    // With 64-bit pointers, 2147483648 is refused here, while -5 passes and is stored as -5. There
    // is no lower bound, so a value below INT32_MIN loses its high bits: -4294967295 becomes 1.
    if (sValue > INT32_MAX) {
        return setFailed(ULNW_TEXT(INVALID_ARGUMENT));
    }
    *aOut = (int32_t)(uint32_t)(uint64_t)sValue;
    return 0;
}

// The field is written after the conversion has succeeded, so a refused value leaves the old
// setting in place. Zero and negative numbers are accepted.
int32_t setInteger(int32_t *aField, void *aValue)
{
    int32_t sValue = 0;
    if (integerOf(aValue, &sValue) != 0) {
        return -1;
    }
    *aField = sValue;
    return 0;
}

// MinPool and MaxPool size the slot arrays: fixed while the pool is initialised.
int32_t setPoolSize(CPool *aPool, int32_t *aField, void *aValue, const char *aRefusal)
{
    int32_t sValue = 0;
    // The value is converted before the pool's state is tested, so an oversized number is reported
    // as an invalid argument even on an initialised pool. MinPool and MaxPool are not compared
    // here, which lets them be set in either order.
    if (integerOf(aValue, &sValue) != 0) {
        return -1;
    }
    // mTotalConnection equals mMaxPool while the pool is initialised and 0 otherwise, so it serves
    // as the "arrays exist" test. Changing mMaxPool past this point would make it disagree with
    // the length of mDbc and mDbcStatus.
    if (aPool->mTotalConnection.load() > 0) {
        // The debug record names the property that was refused; the error record that follows
        // carries the general reason.
        ulnwDebug(ULNW_NAME_SET_ATTR, "%s", aRefusal);
        return setFailed(ULNW_TEXT(ALREADY_CONNECTED));
    }
    *aField = sValue;
    return 0;
}

// Writes four bytes through memcpy, so aValue needs room for an int32_t but no particular
// alignment. No length is reported: the integer getters ignore both length arguments.
int32_t getInteger(int32_t aField, void *aValue)
{
    std::memcpy(aValue, &aField, sizeof(aField));
    return 0;
}

// ---- texts ----

struct TextField {
    // Points into the pool record itself, as mLength does, so a write through the descriptor
    // changes the pool. The descriptor must not outlive the record.
    char       *mText;
    int16_t    *mLength;
    // Counts the terminator: a field of 64 bytes holds at most 63 characters.
    int32_t     mSize;
    const char *mTooLong;     // debug format (given, strlen)
    const char *mShow;        // debug format (value, given)
    const char *mCopyFailed;  // error text
    const char *mShortBuffer; // debug format (stored length, buffer size)
    // When true, setText puts the fixed mask in the trace where the value would stand.
    bool        mSecret;
};

// The descriptor is built afresh for each call and owns nothing. The DSN has the largest of the
// three text fields, and the local copy in setText is sized by it; a larger field added here would
// need that buffer to grow too.
TextField dsnField(CPool *aPool)
{
    return {aPool->mDsn, &aPool->mDsnLength, ULNW_DSN_SIZE, ULNW_TEXT(DSN_TOO_LONG), ULNW_TEXT(DSN_VALUE),
            ULNW_TEXT(DSN_COPY_FAILED), ULNW_TEXT(DSN_BUFFER), false};
}
TextField uidField(CPool *aPool)
{
    return {aPool->mUid, &aPool->mUidLength, ULNW_UID_SIZE, ULNW_TEXT(UID_TOO_LONG), ULNW_TEXT(UID_VALUE),
            ULNW_TEXT(UID_COPY_FAILED), ULNW_TEXT(UID_BUFFER), false};
}
TextField pwdField(CPool *aPool)
{
    return {aPool->mPwd, &aPool->mPwdLength, ULNW_PWD_SIZE, ULNW_TEXT(PWD_TOO_LONG), ULNW_TEXT(PWD_VALUE),
            ULNW_TEXT(PWD_COPY_FAILED), ULNW_TEXT(PWD_BUFFER), true};
}

// The text's length counted up to the buffer length (all of it for SQL_NTS); -1 for no
// text or a negative buffer length other than SQL_NTS.
int32_t measure(const char *aText, int32_t aLength)
{
    if (aText == nullptr) {
        return -1;
    }
    // SQL_NTS is itself negative, so it has to be recognised before the test that refuses negative
    // lengths.
    if (aLength == SQL_NTS) {
        return (int32_t)std::strlen(aText);
    }
    if (aLength < 0) {
        return -1;
    }
    // Stops at the first NUL or at aLength, whichever comes first: "abc" gives 3 with a length of
    // 10 and 2 with a length of 2. A length of 0 gives an empty text, which is not a failure.
    return (int32_t)strnlen(aText, (size_t)aLength);
}

// The length decides between three outcomes. For the 64-byte Uid, 0 to 63 characters are stored,
// exactly 64 empties the field and fails, and 65 or more fails with the old value kept.
int32_t setText(const TextField &aField, void *aValue, int32_t aLength)
{
    const char *sText = static_cast<const char *>(aValue);
    const int32_t sLength = measure(sText, aLength);
    if (sLength < 0) {
        return setFailed(ULNW_TEXT(INVALID_ARGUMENT));
    }
    if (sLength > aField.mSize) {
        ulnwDebug(ULNW_NAME_SET_ATTR, aField.mTooLong, aLength, sLength);
        return setFailed(ULNW_TEXT(INVALID_ARGUMENT));
    }
    // A terminated copy to show: the caller's text need not end within its length. It and
    // the field's old value are wiped: either may be a password.
    char sShown[ULNW_DSN_SIZE + 1];
    // sLength is at most mSize here, so at most 1024, and the terminator lands at index 1024 at
    // the furthest, the last byte of sShown.
    std::memcpy(sShown, sText, (size_t)sLength);
    sShown[sLength] = '\0';
    ulnwDebug(ULNW_NAME_SET_ATTR, aField.mShow, aField.mSecret ? kMaskedPassword : sShown, aLength);
    // explicit_bzero is used because a plain memset of memory that is not read again may be
    // optimised away. Clearing the whole field also removes the tail of a longer old value.
    explicit_bzero(aField.mText, (size_t)aField.mSize);
    *aField.mLength = 0;
    // The text would fit without its terminator but not with it. The old value is already gone by
    // now and the length is 0, so the field reads as unset after this failure.
    if (sLength >= aField.mSize) {
        explicit_bzero(sShown, (size_t)sLength);
        ulnwError(ULNW_NAME_SET_ATTR, "%s", aField.mCopyFailed);
        return setFailed(ULNW_TEXT(INVALID_ARGUMENT));
    }
    // Copies from sShown because it is terminated, which the caller's text need not be; the extra
    // byte is that terminator.
    std::memcpy(aField.mText, sShown, (size_t)sLength + 1);
    explicit_bzero(sShown, (size_t)sLength);
    *aField.mLength = (int16_t)sLength;
    return 0;
}

int32_t getText(const TextField &aField, void *aValue, int32_t aBufferLength, int32_t *aLength)
{
    const int32_t sStored = *aField.mLength;
    // An unset text succeeds whatever the buffer size, and aValue is left untouched, without even
    // a terminator. A caller learns that there is no text from the length of 0.
    if (sStored == 0) {
        if (aLength != nullptr) {
            *aLength = 0;
        }
        return 0;
    }
    // The terminator needs its own byte, so a stored length of 5 takes a buffer of at least 6.
    // Zero and negative sizes fail here too, and neither aValue nor aLength is written.
    if (aBufferLength <= sStored) {
        ulnwDebug(ULNW_NAME_GET_ATTR, aField.mShortBuffer, sStored, aBufferLength);
        ulnwDebug(ULNW_NAME_GET_ATTR, "%s", ULNW_TEXT(NOT_SUFFICIENT_BUFFER));
        return getFailed(ULNW_TEXT(INVALID_ARGUMENT));
    }
    std::memcpy(aValue, aField.mText, (size_t)sStored + 1);
    if (aLength != nullptr) {
        *aLength = sStored;
    }
    return 0;
}

// ---- the setters ----

int32_t ulnwSetMinPool(CPool *aPool, void *aValue, int32_t)
{
    return setPoolSize(aPool, &aPool->mMinPool, aValue, ULNW_TEXT(MIN_POOL_CONNECTED));
}
int32_t ulnwSetMaxPool(CPool *aPool, void *aValue, int32_t)
{
    return setPoolSize(aPool, &aPool->mMaxPool, aValue, ULNW_TEXT(MAX_POOL_CONNECTED));
}
// Stores the number and nothing more; connections that are already open are not touched by this
// call.
int32_t ulnwSetIdleTimeout(CPool *aPool, void *aValue, int32_t) { return setInteger(&aPool->mIdleTimeout, aValue); }
int32_t ulnwSetConnectionTimeout(CPool *aPool, void *aValue, int32_t)
{
    return setInteger(&aPool->mConnectionTimeout, aValue);
}
int32_t ulnwSetDsn(CPool *aPool, void *aValue, int32_t aLength) { return setText(dsnField(aPool), aValue, aLength); }
int32_t ulnwSetUid(CPool *aPool, void *aValue, int32_t aLength) { return setText(uidField(aPool), aValue, aLength); }
int32_t ulnwSetPwd(CPool *aPool, void *aValue, int32_t aLength) { return setText(pwdField(aPool), aValue, aLength); }

int32_t ulnwSetTraceLog(CPool *aPool, void *aValue, int32_t)
{
    const int64_t sValue = (int64_t)(intptr_t)aValue;
    // The full pointer-wide value is compared before it is narrowed, so a number whose low 32 bits
    // happen to equal a level is refused. So are 1 and 3, which are not pool levels.
    if (sValue != ULNW_LOG_OFF && sValue != ULNW_LOG_ERROR && sValue != ULNW_LOG_TRACE && sValue != ULNW_LOG_DEBUG) {
        return setFailed(ULNW_TEXT(INVALID_ARGUMENT));
    }
    // mTraceLog is this pool's own record of what it asked for, whereas the level set next is
    // shared by the process. After another pool sets its level, this pool's getter still returns
    // its own last value.
    aPool->mTraceLog = (int32_t)sValue;
    ulnwTraceSet((int32_t)sValue);
    return 0;
}

int32_t ulnwSetValidateQueryText(CPool *aPool, void *aValue, int32_t aLength)
{
    const char *sText = static_cast<const char *>(aValue);
    const int32_t sLength = measure(sText, aLength);
    if (sLength < 0) {
        return setFailed(ULNW_TEXT(INVALID_ARGUMENT));
    }
    if (sLength > ULNW_QUERY_SIZE) {
        ulnwDebug(ULNW_NAME_SET_ATTR, ULNW_TEXT(QUERY_TOO_LONG), aLength);
        return setFailed(ULNW_TEXT(INVALID_ARGUMENT));
    }
    // The same split as in setText: 1023 characters are stored, 1024 empties the query and fails,
    // and anything longer fails with the old query kept. Text and length are reset together
    // because the getter relies on the length.
    if (sLength >= ULNW_QUERY_SIZE) {
        aPool->mValidateQueryText[0]    = '\0';
        aPool->mValidateQueryTextLength = 0;
        ulnwError(ULNW_NAME_SET_ATTR, "%s", ULNW_TEXT(QUERY_COPY_FAILED));
        return setFailed(ULNW_TEXT(INVALID_ARGUMENT));
    }
    std::memcpy(aPool->mValidateQueryText, sText, (size_t)sLength);
    aPool->mValidateQueryText[sLength] = '\0';
    aPool->mValidateQueryTextLength    = (int16_t)sLength;
    return 0;
}

int32_t ulnwSetValidateQueryResult(CPool *aPool, void *aValue, int32_t)
{
    aPool->mValidateQueryResult    = (int32_t)(intptr_t)aValue;
    // The flag is what tells an expected result of 0 apart from one that was never set. The value
    // itself is not range-checked, so this setter has no failure path.
    aPool->mValidateQueryResultSet = 1;
    return 0;
}

// The counters are kept by the pool, so their setters refuse whatever value is given. They still
// have rows in the setter table, which keeps its positions in step with the attribute ids.
int32_t ulnwSetReadOnly(CPool *, void *, int32_t)
{
    ulnwDebug(ULNW_NAME_SET_ATTR, "%s", ULNW_TEXT(READONLY));
    return setFailed(ULNW_TEXT(INVALID_ATTRIBUTE));
}
int32_t ulnwSetTotalConnection(CPool *aPool, void *aValue, int32_t aLength)
{
    return ulnwSetReadOnly(aPool, aValue, aLength);
}
int32_t ulnwSetConnectedConnection(CPool *aPool, void *aValue, int32_t aLength)
{
    return ulnwSetReadOnly(aPool, aValue, aLength);
}
int32_t ulnwSetInUseConnection(CPool *aPool, void *aValue, int32_t aLength)
{
    return ulnwSetReadOnly(aPool, aValue, aLength);
}

// ---- the getters ----

int32_t ulnwGetMinPool(CPool *aPool, void *aValue, int32_t, int32_t *) { return getInteger(aPool->mMinPool, aValue); }
int32_t ulnwGetMaxPool(CPool *aPool, void *aValue, int32_t, int32_t *) { return getInteger(aPool->mMaxPool, aValue); }
int32_t ulnwGetIdleTimeout(CPool *aPool, void *aValue, int32_t, int32_t *)
{
    return getInteger(aPool->mIdleTimeout, aValue);
}
int32_t ulnwGetConnectionTimeout(CPool *aPool, void *aValue, int32_t, int32_t *)
{
    return getInteger(aPool->mConnectionTimeout, aValue);
}
int32_t ulnwGetDsn(CPool *aPool, void *aValue, int32_t aBufferLength, int32_t *aLength)
{
    return getText(dsnField(aPool), aValue, aBufferLength, aLength);
}
int32_t ulnwGetUid(CPool *aPool, void *aValue, int32_t aBufferLength, int32_t *aLength)
{
    return getText(uidField(aPool), aValue, aBufferLength, aLength);
}
// getText puts lengths but no value in the trace, so the password itself goes to the caller's
// buffer alone.
int32_t ulnwGetPwd(CPool *aPool, void *aValue, int32_t aBufferLength, int32_t *aLength)
{
    return getText(pwdField(aPool), aValue, aBufferLength, aLength);
}
int32_t ulnwGetTraceLog(CPool *aPool, void *aValue, int32_t, int32_t *)
{
    return getInteger(aPool->mTraceLog, aValue);
}

int32_t ulnwGetValidateQueryText(CPool *aPool, void *aValue, int32_t aBufferLength, int32_t *aLength)
{
    const int32_t sStored = aPool->mValidateQueryTextLength;
    // Unlike getText, this refuses a buffer of 0 or less even when the stored query is empty,
    // since a terminator is written on success.
    if (aBufferLength < sStored || aBufferLength <= 0) {
        ulnwDebug(ULNW_NAME_GET_ATTR, ULNW_TEXT(QUERY_BUFFER), sStored, aBufferLength);
        ulnwDebug(ULNW_NAME_GET_ATTR, "%s", ULNW_TEXT(NOT_SUFFICIENT_BUFFER));
        return getFailed(ULNW_TEXT(INVALID_ARGUMENT));
    }
    char *sOut = static_cast<char *>(aValue);
    // With the 20-character default query, a buffer of 19 gets nothing, one of 20 gets 19
    // characters and a NUL but still fails, and one of 21 gets the whole text. The size is known
    // to be positive here, so sStored - 1 cannot go below 0.
    if (aBufferLength == sStored) {
        // No room for the terminator: the copy is cut, and reported as no text at all.
        std::memcpy(sOut, aPool->mValidateQueryText, (size_t)sStored - 1);
        sOut[sStored - 1] = '\0';
        if (aLength != nullptr) {
            *aLength = 0;
        }
        ulnwDebug(ULNW_NAME_GET_ATTR, ULNW_TEXT(QUERY_BUFFER), sStored, aBufferLength);
        ulnwDebug(ULNW_NAME_GET_ATTR, "%s", ULNW_TEXT(NOT_SUFFICIENT_BUFFER));
        return getFailed(ULNW_TEXT(INVALID_ARGUMENT));
    }
    std::memcpy(sOut, aPool->mValidateQueryText, (size_t)sStored + 1);
    if (aLength != nullptr) {
        *aLength = sStored;
    }
    return 0;
}

int32_t ulnwGetValidateQueryResult(CPool *aPool, void *aValue, int32_t, int32_t *)
{
    // An unset result is an error rather than a number, so a caller cannot mistake a leftover
    // field value for a configured one.
    if (aPool->mValidateQueryResultSet == 0) {
        ulnwDebug(ULNW_NAME_GET_ATTR, "%s", ULNW_TEXT(RESULT_NOT_SET));
        return getFailed(ULNW_TEXT(NOT_POSSIBLE));
    }
    return getInteger(aPool->mValidateQueryResult, aValue);
}

// The counters first let the idle check reorganise the pool, so they read what is left.
int32_t getCounter(CPool *aPool, const std::atomic<int32_t> &aCounter, void *aValue)
{
    // The check must run before the load because it may open or close connections and so change
    // the counter. That is why the counter arrives as a reference to the atomic: passed by value,
    // it would have been read before the check.
    ulnwCPoolCheckLastTimestamp(aPool);
    return getInteger(aCounter.load(), aValue);
}
int32_t ulnwGetTotalConnection(CPool *aPool, void *aValue, int32_t, int32_t *)
{
    return getCounter(aPool, aPool->mTotalConnection, aValue);
}
int32_t ulnwGetConnectedConnection(CPool *aPool, void *aValue, int32_t, int32_t *)
{
    return getCounter(aPool, aPool->mConnectedConnection, aValue);
}
int32_t ulnwGetInUseConnection(CPool *aPool, void *aValue, int32_t, int32_t *)
{
    return getCounter(aPool, aPool->mInUseConnection, aValue);
}

}  // namespace

// A row's position must match its attribute id, because the table is indexed by id. A new
// attribute needs a larger ULNW_ATTR_COUNT and a row in both tables; a row left out at the end
// would hold a null mFunc.
const ulnwSetAttrRow gSetAttrCallback[ULNW_ATTR_COUNT] = {
    {.mId = ZEPHALON_CPOOL_MIN_POOL, .mFunc = ulnwSetMinPool},
    {.mId = ZEPHALON_CPOOL_MAX_POOL, .mFunc = ulnwSetMaxPool},
    {.mId = ZEPHALON_CPOOL_IDLE_TIMEOUT, .mFunc = ulnwSetIdleTimeout},
    {.mId = ZEPHALON_CPOOL_CONNECTION_TIMEOUT, .mFunc = ulnwSetConnectionTimeout},
    {.mId = ZEPHALON_CPOOL_DSN, .mFunc = ulnwSetDsn},
    {.mId = ZEPHALON_CPOOL_UID, .mFunc = ulnwSetUid},
    {.mId = ZEPHALON_CPOOL_PWD, .mFunc = ulnwSetPwd},
    {.mId = ZEPHALON_CPOOL_TRACELOG, .mFunc = ulnwSetTraceLog},
    {.mId = ZEPHALON_CPOOL_VALIDATE_QUERY_TEXT, .mFunc = ulnwSetValidateQueryText},
    {.mId = ZEPHALON_CPOOL_VALIDATE_QUERY_RESULT, .mFunc = ulnwSetValidateQueryResult},
    {.mId = ZEPHALON_CPOOL_TOTAL_CONNECTION, .mFunc = ulnwSetTotalConnection},
    {.mId = ZEPHALON_CPOOL_CONNECTED_CONNECTION, .mFunc = ulnwSetConnectedConnection},
    {.mId = ZEPHALON_CPOOL_INUSE_CONNECTION, .mFunc = ulnwSetInUseConnection},
};

// Must keep the same order as the setter table. The three counters have working getters here,
// although their setters refuse.
const ulnwGetAttrRow gGetAttrCallback[ULNW_ATTR_COUNT] = {
    {.mId = ZEPHALON_CPOOL_MIN_POOL, .mFunc = ulnwGetMinPool},
    {.mId = ZEPHALON_CPOOL_MAX_POOL, .mFunc = ulnwGetMaxPool},
    {.mId = ZEPHALON_CPOOL_IDLE_TIMEOUT, .mFunc = ulnwGetIdleTimeout},
    {.mId = ZEPHALON_CPOOL_CONNECTION_TIMEOUT, .mFunc = ulnwGetConnectionTimeout},
    {.mId = ZEPHALON_CPOOL_DSN, .mFunc = ulnwGetDsn},
    {.mId = ZEPHALON_CPOOL_UID, .mFunc = ulnwGetUid},
    {.mId = ZEPHALON_CPOOL_PWD, .mFunc = ulnwGetPwd},
    {.mId = ZEPHALON_CPOOL_TRACELOG, .mFunc = ulnwGetTraceLog},
    {.mId = ZEPHALON_CPOOL_VALIDATE_QUERY_TEXT, .mFunc = ulnwGetValidateQueryText},
    {.mId = ZEPHALON_CPOOL_VALIDATE_QUERY_RESULT, .mFunc = ulnwGetValidateQueryResult},
    {.mId = ZEPHALON_CPOOL_TOTAL_CONNECTION, .mFunc = ulnwGetTotalConnection},
    {.mId = ZEPHALON_CPOOL_CONNECTED_CONNECTION, .mFunc = ulnwGetConnectedConnection},
    {.mId = ZEPHALON_CPOOL_INUSE_CONNECTION, .mFunc = ulnwGetInUseConnection},
};
