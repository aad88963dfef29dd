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
#include "ul/uln/ulnProperty.h"
#include "ul/uln/ulnStmt.h"

#include <cstring>

namespace {

const uint32_t kPasswordExpiresSoon = 0x420E1u;  // server error number of the ConnectEx result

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

int skipValue(cmiProtocolContext *aContext, ulnPropertyForm aForm)
{
    uint32_t sLength = 0;
    switch (aForm) {
    case ulnPropertyForm::Byte: return cmiSkipBytes(aContext, 1);
    case ulnPropertyForm::Four:
    case ulnPropertyForm::Isolation: return cmiSkipBytes(aContext, 4);
    case ulnPropertyForm::Text: return readTextLength(aContext, &sLength) != 0 ? -1 : cmiSkipBytes(aContext, sLength);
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

// The character set names come with the language modules they name.
int readLanguageOf(ulnDbc *aDbc, uint16_t aId)
{
    switch (aId) {
    case ULN_PROPERTY_NLS_CHARACTERSET: return readLanguage(aDbc->mNlsCharacterSet, &aDbc->mDatabaseLangModule);
    case ULN_PROPERTY_NLS_NCHAR_CHARACTERSET:
        return readLanguage(aDbc->mNlsNcharCharacterSet, &aDbc->mNationalLangModule);
    default: return 0;
    }
}

int readIntoConnection(cmiProtocolContext *aContext, ulnDbc *aDbc, const ulnPropertyRow *aRow)
{
    void *sField = ulnPropertyFieldOf(aRow, aDbc);
    uint8_t sByte = 0;
    uint32_t sFour = 0;
    switch (aRow->mAnswer) {
    case ulnPropertyForm::Byte:
        if (cmiReadUChar(aContext, &sByte) != 0) {
            return -1;
        }
        // The server flag is kept negated.
        *static_cast<uint8_t *>(sField) = aRow->mID == ULN_PROPERTY_SERVER_FLAG ? (sByte == 0 ? 1 : 0) : sByte;
        return 0;
    case ulnPropertyForm::Four:
        if (cmiReadUInt(aContext, &sFour) != 0) {
            return -1;
        }
        std::memcpy(sField, &sFour, sizeof(sFour));
        return 0;
    case ulnPropertyForm::Isolation:
        if (cmiReadUInt(aContext, &sFour) != 0) {
            return -1;
        }
        return ulnPropertyIsolationFromWire(sFour, static_cast<uint32_t *>(sField)) ? 0 : -1;
    case ulnPropertyForm::Text:
        return readText(aContext, static_cast<char **>(sField)) != 0 ? -1 : readLanguageOf(aDbc, aRow->mID);
    default:
        return -1;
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
    const ulnPropertyRow *sRow = ulnPropertyFind(sId);
    ulnPropertyForm sForm = sRow != nullptr ? sRow->mAnswer : ulnPropertyForm::None;
    if (sDbc != nullptr) {
        if (sForm == ulnPropertyForm::None) {
            return refuse(sFnContext, sId);
        }
        size_t sBefore = cmiReadLeft(aContext);
        if (readIntoConnection(aContext, sDbc, sRow) == 0) {
            return 0;
        }
        // What was not taken is passed over when its bytes are still in place.
        if (cmiReadLeft(aContext) == sBefore) {
            (void)skipValue(aContext, sForm);
        }
        return refuse(sFnContext, sId);
    }
    if (sId < ULN_PROPERTY_ANSWER_LIMIT) {
        (void)skipValue(aContext, sForm);
    }
    return refuse(sFnContext, sId);
}
