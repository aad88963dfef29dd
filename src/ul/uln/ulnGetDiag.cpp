// SQLGetDiagRec and SQLGetDiagField: reading a handle's diagnostics back.

#include <cstring>

#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnStmt.h"

namespace {

// The handle the application named, or null when it is not a live handle of that type.
ulnObject *diagHandle(int16_t aHandleType, void *aHandle)
{
    // The application's pointer is checked for liveness before any field behind it is read; mType
    // and mDescType mean something only once this has passed.
    if (ulnObjectIsLive(aHandle) != VQP_TRUE) {
        return nullptr;
    }
    ulnObject *sObject = static_cast<ulnObject *>(aHandle);
    switch (aHandleType) {
    case SQL_HANDLE_ENV:
    case SQL_HANDLE_STMT:
        // The ODBC handle type is compared with mType directly, so the object type numbers of
        // environments and statements have to stay equal to SQL_HANDLE_ENV and SQL_HANDLE_STMT.
        return sObject->mType == (uint32_t)aHandleType ? sObject : nullptr;
    case SQL_HANDLE_DBC: {
        if (sObject->mType != ULN_OBJ_TYPE_DBC) {
            return nullptr;
        }
        // ulnDbcSwitch may answer with another connection object than the one named, so its result
        // goes through the liveness check again and its diagnostics are the ones read.
        ulnObject *sReal = &ulnDbcSwitch(reinterpret_cast<ulnDbc *>(sObject))->mObj;
        return ulnObjectIsLive(sReal) == VQP_TRUE ? sReal : nullptr;
    }
    case SQL_HANDLE_DESC:
        // All descriptors share one object type; the range test relies on the descriptor type
        // numbers running from ULN_DESC_TYPE_APD up to ULN_DESC_TYPE_IPD.
        return sObject->mType == ULN_OBJ_TYPE_DESC && sObject->mDescType >= ULN_DESC_TYPE_APD &&
                       sObject->mDescType <= ULN_DESC_TYPE_IPD
                   ? sObject
                   : nullptr;
    default:
        return nullptr;
    }
}

// Copies as much text as fits with its terminator and reports the full length even when the text
// is cut. "HY000" into 5 bytes gives "HY00" and SQL_SUCCESS_WITH_INFO; into 6 bytes it arrives
// whole with SQL_SUCCESS.
int16_t copyText(const char *aText, void *aBuffer, int16_t aBufferLength, int16_t *aStringLength)
{
    // Has to come before the subtraction below: a length of 0 less 1 would wrap to a huge size_t
    // and the copy would no longer be bounded.
    if (aBufferLength <= 0) {
        return SQL_ERROR;
    }
    size_t sLength = std::strlen(aText);
    if (aStringLength != nullptr) {
        *aStringLength = (int16_t)sLength;
    }
    size_t sCopy = sLength < (size_t)aBufferLength - 1 ? sLength : (size_t)aBufferLength - 1;
    std::memcpy(aBuffer, aText, sCopy);
    static_cast<char *>(aBuffer)[sCopy] = '\0';
    return aBufferLength <= (int32_t)sLength ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

// Writes four bytes whatever the buffer length says, because integer fields have a fixed size.
// memcpy puts no alignment demand on the application's pointer.
void putInt(void *aDiagInfo, int32_t aValue, int16_t *aStringLength)
{
    std::memcpy(aDiagInfo, &aValue, sizeof(aValue));
    if (aStringLength != nullptr) {
        *aStringLength = (int16_t)sizeof(aValue);
    }
}

int16_t readHeaderField(ulnObject *aObject, int16_t aIdentifier, void *aDiagInfo, int16_t aBufferLength,
                        int16_t *aStringLength)
{
    ulnDiagHeader *sHeader = &aObject->mDiagHeader;
    switch (aIdentifier) {
    case SQL_DIAG_RETURNCODE:
        {
            // The return code is a 16-bit field, unlike the other numbers here; going through an
            // int16_t makes the copy write exactly two bytes.
            int16_t sReturnCode = sHeader->mReturnCode;
            std::memcpy(aDiagInfo, &sReturnCode, sizeof(sReturnCode));
        }
        if (aStringLength != nullptr) {
            *aStringLength = (int16_t)sizeof(int16_t);
        }
        return SQL_SUCCESS;
    case SQL_DIAG_NUMBER:
        putInt(aDiagInfo, sHeader->mNumber, aStringLength);
        return SQL_SUCCESS;
    case SQL_DIAG_ROW_COUNT:
        putInt(aDiagInfo, (int32_t)sHeader->mRowCount, aStringLength);
        return SQL_SUCCESS;
    case SQL_DIAG_DYNAMIC_FUNCTION: {
        const char *sText = nullptr;
        ulnDiagGetDynamicFunction(sHeader, &sText);
        return copyText(sText, aDiagInfo, aBufferLength, aStringLength);
    }
    default:  // SQL_DIAG_DYNAMIC_FUNCTION_CODE, SQL_DIAG_CURSOR_ROW_COUNT
        putInt(aDiagInfo, 0, aStringLength);
        return SQL_SUCCESS;
    }
}

int16_t readRecordField(ulnDiagRec *aRecord, int16_t aIdentifier, void *aDiagInfo, int16_t aBufferLength,
                        int16_t *aStringLength)
{
    switch (aIdentifier) {
    case SQL_DIAG_NATIVE:
        putInt(aDiagInfo, aRecord->mNativeErrorCode, aStringLength);
        return SQL_SUCCESS;
    case SQL_DIAG_ROW_NUMBER:
        putInt(aDiagInfo, aRecord->mRowNumber, aStringLength);
        return SQL_SUCCESS;
    case SQL_DIAG_COLUMN_NUMBER:
        putInt(aDiagInfo, aRecord->mColumnNumber, aStringLength);
        return SQL_SUCCESS;
    case SQL_DIAG_MESSAGE_TEXT: {
        int16_t sLength = 0;
        // The buffer length goes to the helper as it came, without the check copyText makes. The
        // result below follows copyText's rule: a text as long as the buffer counts as cut, since
        // the terminator needs a byte.
        ulnDiagRecGetMessageText(aRecord, static_cast<char *>(aDiagInfo), aBufferLength, &sLength);
        if (aStringLength != nullptr) {
            *aStringLength = sLength;
        }
        return aBufferLength <= sLength ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
    }
    case SQL_DIAG_SQLSTATE:
        return copyText(aRecord->mSQLSTATE, aDiagInfo, aBufferLength, aStringLength);
    case SQL_DIAG_CLASS_ORIGIN:
        return copyText(aRecord->mClassOrigin, aDiagInfo, aBufferLength, aStringLength);
    case SQL_DIAG_SUBCLASS_ORIGIN:
        return copyText(aRecord->mSubClassOrigin, aDiagInfo, aBufferLength, aStringLength);
    case SQL_DIAG_CONNECTION_NAME:
        return copyText(aRecord->mConnectionName, aDiagInfo, aBufferLength, aStringLength);
    default:  // SQL_DIAG_SERVER_NAME
        return copyText(aRecord->mServerName, aDiagInfo, aBufferLength, aStringLength);
    }
}

// Checks run from the identifier to the record: an unknown identifier or one that does not suit
// the handle is SQL_ERROR, and only then does the record number matter.
int16_t getDiagField(ulnObject *aObject, int16_t aRecNumber, int16_t aIdentifier, void *aDiagInfo,
                     int16_t aBufferLength, int16_t *aStringLength)
{
    if (aDiagInfo == nullptr) {
        return SQL_ERROR;
    }
    int32_t sClass = 0;
    if (ulnDiagGetDiagIdentifierClass(aIdentifier, &sClass) != 0) {
        return SQL_ERROR;
    }
    bool sIsStmt = aObject->mType == ULN_OBJ_TYPE_STMT;
    // A row count is given only for a statement in the states S4 to S7; the comparison depends on
    // the state constants being in ascending order.
    if (aIdentifier == SQL_DIAG_ROW_COUNT &&
        !(sIsStmt && aObject->mState >= ULN_S_S4 && aObject->mState <= ULN_S_S7)) {
        return SQL_ERROR;
    }
    if ((aIdentifier == SQL_DIAG_DYNAMIC_FUNCTION || aIdentifier == SQL_DIAG_DYNAMIC_FUNCTION_CODE ||
         aIdentifier == SQL_DIAG_CURSOR_ROW_COUNT) &&
        !sIsStmt) {
        return SQL_ERROR;
    }
    // Header fields are answered before aRecNumber is looked at, so any record number, 0 included,
    // is accepted for them.
    if (sClass == ULN_DIAG_HEADER_FIELD) {
        return readHeaderField(aObject, aIdentifier, aDiagInfo, aBufferLength, aStringLength);
    }
    // Records count from 1. A number of 0 or less is an error, while one past the last record is
    // SQL_NO_DATA, which ends an application's reading loop.
    if (aRecNumber <= 0) {
        return SQL_ERROR;
    }
    ulnDiagRec *sRecord = nullptr;
    if (ulnGetDiagRecFromObject(aObject, &sRecord, aRecNumber) != 0) {
        return SQL_NO_DATA;
    }
    return readRecordField(sRecord, aIdentifier, aDiagInfo, aBufferLength, aStringLength);
}

}  // namespace

int16_t ulnGetDiagRec(int16_t aHandleType, void *aHandle, int16_t aRecNumber, char *aSqlState,
                      int32_t *aNativeError, char *aMessage, int16_t aBufferLength, int16_t *aTextLength,
                      vqp_bool_t aRemove)
{
    int16_t sResult = SQL_SUCCESS;
    ulnObject *sObject = diagHandle(aHandleType, aHandle);
    ulnDiagRec *sRecord = nullptr;
    if (sObject == nullptr) {
        sResult = SQL_INVALID_HANDLE;
    } else if (aRecNumber <= 0 || aBufferLength < 0) {
        sResult = SQL_ERROR;
    } else if (ulnGetDiagRecFromObject(sObject, &sRecord, aRecNumber) != 0) {
        sResult = SQL_NO_DATA;
    }
    // sRecord stays null on each of the three failures above, so this one branch empties the
    // outputs the application passed before returning the reason.
    if (sRecord == nullptr) {
        if (aSqlState != nullptr) {
            aSqlState[0] = '\0';
        }
        if (aMessage != nullptr && aBufferLength > 0) {
            aMessage[0] = '\0';
        }
        if (aNativeError != nullptr) {
            *aNativeError = 0;
        }
        if (aTextLength != nullptr) {
            *aTextLength = 0;
        }
        return sResult;
    }
    int16_t sLength = 0;
    ulnDiagRecGetMessageText(sRecord, aMessage, aBufferLength, &sLength);
    if (aTextLength != nullptr) {
        *aTextLength = sLength;
    }
    if (aSqlState != nullptr) {
        // The state is exactly five characters plus a terminator, so aSqlState must have room for
        // six bytes.
        std::memcpy(aSqlState, sRecord->mSQLSTATE, 5);
        aSqlState[5] = '\0';
    }
    if (aNativeError != nullptr) {
        *aNativeError = sRecord->mNativeErrorCode;
    }
    // Removal comes last because the text, state and native code are all read from sRecord above.
    // It happens also when the message was cut, so a caller that wants to retry with a larger
    // buffer must not ask for it.
    if (aRemove == VQP_TRUE) {
        ulnDiagHeaderRemoveDiagRec(&sObject->mDiagHeader, sRecord);
    }
    return aBufferLength <= sLength ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

int16_t ulnGetDiagField(int16_t aHandleType, void *aHandle, int16_t aRecNumber, int16_t aDiagIdentifier,
                        void *aDiagInfo, int16_t aBufferLength, int16_t *aStringLength)
{
    ulnObject *sObject = diagHandle(aHandleType, aHandle);
    if (sObject == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    vqpThrMutex *sLock = ulnObjectHoldLock(sObject, nullptr, nullptr);
    // No lock has two meanings: the object has none of its own and is still live, and then the
    // field is read without locking; or the handle is gone, which is SQL_INVALID_HANDLE.
    if (sLock == nullptr) {
        return sObject->mLock == nullptr && ulnObjectIsLive(sObject) == VQP_TRUE
                   ? getDiagField(sObject, aRecNumber, aDiagIdentifier, aDiagInfo, aBufferLength, aStringLength)
                   : SQL_INVALID_HANDLE;
    }
    vqpThrMutexLock(sLock);
    // The handle may have been freed while this call waited for its lock.
    int16_t sResult = ulnObjectIsLive(sObject) == VQP_TRUE
                          ? getDiagField(sObject, aRecNumber, aDiagIdentifier, aDiagInfo, aBufferLength,
                                         aStringLength)
                          : SQL_INVALID_HANDLE;
    // The mutex is unlocked before the hold taken by ulnObjectHoldLock is given back; after that
    // this call has no claim on it.
    vqpThrMutexUnlock(sLock);
    ulnObjectReleaseLock(sLock);
    return sResult;
}
