// The server's answers to the logical connect that fill the connection: the ConnectEx
// result (the session id) and PropertyGet results (the server's values of session
// properties). Everything read from the reply is checked against what the reply still
// carries before it is used.
#include "ul/uln/ulnCallback.h"

#include "core/vqp/vqp.h"
#include "mt/mtcl/mtl.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnObject.h"
#include "ul/uln/ulnStmt.h"

#include <cstring>

namespace {

const uint32_t kPasswordExpiresSoon = 0x420E1u;  // server error number of the ConnectEx result

// The forms of property values on the wire.
enum PropertyForm { kNoForm, kByte, kFour, kText };

// Property ids at or above this have no known form.
const uint16_t kPropertyFormLimit = 30;

PropertyForm formOf(uint16_t aId)
{
    switch (aId) {
    case 6: case 7: case 22: case 34:
        return kByte;
    case 8: case 9: case 10: case 11: case 12: case 13: case 14: case 15: case 23: case 25: case 29:
        return kFour;
    case 16: case 18: case 20: case 21:
        return kText;
    default:
        return kNoForm;
    }
}

// An answer the driver cannot take: the call fails with a diagnostic naming it.
int refuse(ulnFnContext *aFnContext, uint16_t aId)
{
    char sWhat[64];
    vqpSnprintf(sWhat, sizeof(sWhat), "Unusable answer for property %u.", static_cast<unsigned>(aId));
    (void)ulnError(aFnContext, ULN_EI_08S01_LINK, sWhat);
    return -1;
}

// The length of a text value, refused when the reply does not carry that many bytes.
int readTextLength(cmiProtocolContext *aContext, uint32_t *aLength)
{
    if (cmiReadUInt(aContext, aLength) != 0) {
        return -1;
    }
    return static_cast<uint64_t>(*aLength) > cmiReadLeft(aContext) ? -1 : 0;
}

int skipValue(cmiProtocolContext *aContext, PropertyForm aForm)
{
    uint32_t sLength = 0;
    switch (aForm) {
    case kByte: return cmiSkipBytes(aContext, 1);
    case kFour: return cmiSkipBytes(aContext, 4);
    case kText: return readTextLength(aContext, &sLength) != 0 ? -1 : cmiSkipBytes(aContext, sLength);
    default: return -1;
    }
}

// Replaces *aField with the text of the reply (length then bytes).
int readText(cmiProtocolContext *aContext, char **aField)
{
    uint32_t sLength = 0;
    if (readTextLength(aContext, &sLength) != 0) {
        return -1;
    }
    // The length fits what one reply carries, so length + 1 fits the allocation size.
    if (ulnDbcAttrMem(aField, static_cast<int32_t>(sLength)) != 0) {
        return -1;
    }
    if (sLength == 0) {
        return 0;
    }
    return cmiReadBytes(aContext, *aField, sLength);
}

int readLanguage(const char *aName, const mtlModule **aModule)
{
    if (aName == nullptr || aName[0] == '\0') {
        return 0;
    }
    return mtlModuleByName(aModule, aName, static_cast<uint32_t>(std::strlen(aName)));
}

int readIntoConnection(cmiProtocolContext *aContext, ulnDbc *aDbc, uint16_t aId)
{
    uint8_t sByte = 0;
    uint32_t sFour = 0;
    switch (formOf(aId)) {
    case kByte:
        if (cmiReadUChar(aContext, &sByte) != 0) {
            return -1;
        }
        break;
    case kFour:
        if (cmiReadUInt(aContext, &sFour) != 0) {
            return -1;
        }
        break;
    default:
        break;
    }
    switch (aId) {
    case 6: aDbc->mAutoCommit = sByte; return 0;
    case 7: aDbc->mExplainPlan = sByte; return 0;
    case 8:
        switch (sFour) {
        case 0: aDbc->mTxnIsolation = 2; return 0;  // read committed
        case 1: aDbc->mTxnIsolation = 4; return 0;  // repeatable read
        case 2: aDbc->mTxnIsolation = 8; return 0;  // serializable
        default: return -1;
        }
    case 9: aDbc->mOptimizerMode = static_cast<int32_t>(sFour); return 0;
    case 10: aDbc->mHeaderDisplayMode = static_cast<int32_t>(sFour); return 0;
    case 11: aDbc->mStackSize = static_cast<int32_t>(sFour); return 0;
    case 12: aDbc->mIdleTimeout = static_cast<int32_t>(sFour); return 0;
    case 13: aDbc->mQueryTimeout = sFour; return 0;
    case 14: aDbc->mFetchTimeout = static_cast<int32_t>(sFour); return 0;
    case 15: aDbc->mUtransTimeout = static_cast<int32_t>(sFour); return 0;
    case 16: return readText(aContext, &aDbc->mDateFormat);
    case 18: return readText(aContext, &aDbc->mServerVersion);
    case 20:
        return readText(aContext, &aDbc->mNlsCharacterSet) != 0
                   ? -1
                   : readLanguage(aDbc->mNlsCharacterSet, &aDbc->mDatabaseLangModule);
    case 21:
        return readText(aContext, &aDbc->mNlsNcharCharacterSet) != 0
                   ? -1
                   : readLanguage(aDbc->mNlsNcharCharacterSet, &aDbc->mNationalLangModule);
    case 22: aDbc->mServerFlag22 = sByte == 0 ? 1 : 0; return 0;
    case 23: aDbc->mMaxStatementsPerSession = static_cast<int32_t>(sFour); return 0;
    case 25: aDbc->mDdlTimeout = sFour; return 0;
    case 29: aDbc->mLobCacheThreshold = static_cast<int32_t>(sFour); return 0;
    case 34: aDbc->mGlobalTransactionLevel = sByte; return 0;
    default: return -1;
    }
}

}  // namespace

ULN_CALLBACK_DECLARE(ulnCallbackDBConnectExResult)
{
    (void)aProtocol;
    (void)aOwner;
    ulnFnContext *sFnContext = static_cast<ulnFnContext *>(aUserContext);
    uint32_t sSessionID = 0;
    uint32_t sCode = 0;
    uint32_t sDays = 0;
    if (cmiReadUInt(aContext, &sSessionID) != 0 || cmiReadUInt(aContext, &sCode) != 0 ||
        cmiReadUInt(aContext, &sDays) != 0 || cmiSkipBytes(aContext, 8) != 0) {
        return -1;
    }
    if (sFnContext->mHandle.mObj == nullptr || sFnContext->mHandle.mObj->mType != ULN_OBJ_TYPE_DBC) {
        (void)ulnError(sFnContext, ULN_EI_HY013_MEMORY, "CallbackConnectExResult, Object is not a DBC handle.");
        return 0;
    }
    ulnDbc *sDbc = sFnContext->mHandle.mDbc;
    sDbc->mSessionID = sSessionID;
    sDbc->mNextCIDSeq = 0;
    ulnDbcInitUsingCIDSeq(sDbc);
    // Later requests carry the session the server assigned.
    aContext->mWriteHeader.mLayout7.mSessionID = aContext->mReadHeader.mLayout7.mSessionID;
    if ((sCode >> 12) == kPasswordExpiresSoon) {
        (void)ulnError(sFnContext, ULN_EI_01000_PASSWORD_EXPIRY, static_cast<int32_t>(sDays));
        sDbc->mObj.mDiagHeader.mReturnCode = SQL_SUCCESS_WITH_INFO;
        sFnContext->mSqlReturn = SQL_SUCCESS_WITH_INFO;
    }
    return 0;
}

ULN_CALLBACK_DECLARE(ulnCallbackDBPropertyGetResult)
{
    (void)aProtocol;
    (void)aOwner;
    ulnFnContext *sFnContext = static_cast<ulnFnContext *>(aUserContext);
    uint16_t sId = 0;
    if (cmiReadUShort(aContext, &sId) != 0) {
        return -1;
    }
    ulnObject *sObject = sFnContext->mHandle.mObj;
    ulnDbc *sDbc = nullptr;
    if (sObject != nullptr && sObject->mType == ULN_OBJ_TYPE_DBC) {
        sDbc = sFnContext->mHandle.mDbc;
    } else if (sObject != nullptr && sObject->mType == ULN_OBJ_TYPE_STMT) {
        sDbc = sFnContext->mHandle.mStmt->mParentDbc;
    }
    if (sDbc != nullptr) {
        PropertyForm sForm = formOf(sId);
        if (sForm == kNoForm) {
            return refuse(sFnContext, sId);
        }
        size_t sBefore = cmiReadLeft(aContext);
        if (readIntoConnection(aContext, sDbc, sId) == 0) {
            return 0;
        }
        // What was not taken is passed over when its bytes are still in place.
        if (cmiReadLeft(aContext) == sBefore) {
            (void)skipValue(aContext, sForm);
        }
        return refuse(sFnContext, sId);
    }
    if (sId < kPropertyFormLimit) {
        (void)skipValue(aContext, formOf(sId));
    }
    return refuse(sFnContext, sId);
}
