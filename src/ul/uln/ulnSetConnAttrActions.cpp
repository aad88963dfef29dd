// The steps gUlnSetConnAttrActions points at: shared stores of numbers, flags and texts,
// and the attributes that do more. Every step that changes something the server keeps
// sends the new value first (connected handles only) and stores it only after the
// server accepted it.
#include "ul/uln/ulnSetConnectAttr.h"

#include "core/vqp/vqp.h"
#include "mt/mtcc/mtc.h"
#include "mt/mtcl/mtl.h"
#include "ul/uln/ulnConnAttribute.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnEnv.h"
#include "ul/uln/ulnExecute.h"
#include "ul/uln/ulnNeighbours.h"
#include "ul/uln/ulnRequestWriters.h"

#include <cstring>

namespace {

const uint32_t kNlsUseMax = 19;  // characters of NLS_USE that count

int64_t numberOf(void *aValue)
{
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(aValue));
}

char *fieldAt(ulnDbc *aDbc, uint32_t aOffset)
{
    return reinterpret_cast<char *>(aDbc) + aOffset;
}

// Sends the attribute's server property, when it has one; nothing when not connected.
// 0: store the value; -1: refused, store nothing; 1: the server does not know the
// property, the attribute is now switched off and keeps the value it was reset to.
int32_t sendProperty(ulnFnContext *aFnContext, uint32_t aConnAttrID, const void *aValue)
{
    int32_t sProperty = gUlnConnAttrTable[aConnAttrID].mPropertyID;
    if (sProperty == ULN_CONN_ATTR_NO_PROPERTY) {
        return 0;
    }
    if (ulnSendConnectAttr(aFnContext, static_cast<uint16_t>(sProperty), aValue) != 0) {
        return -1;
    }
    ulnDbc *sDbc = ulnDiagFindDbc(aFnContext->mHandle.mObj);
    return sDbc != nullptr && ulnConnAttrArrHasId(&sDbc->mConnAttrOff, aConnAttrID) == 0 ? 1 : 0;
}

// The result of a step whose send did not end in "store": -1 refused, 0 switched off.
int32_t notStored(int32_t aSent)
{
    return aSent < 0 ? -1 : 0;
}

int32_t sendNumber(ulnFnContext *aFnContext, uint32_t aConnAttrID, int64_t aValue)
{
    return sendProperty(aFnContext, aConnAttrID, reinterpret_cast<void *>(static_cast<intptr_t>(aValue)));
}

void writeNumber(ulnDbc *aDbc, const ulnSetConnAttrAction *aAction, int64_t aValue)
{
    char *sField = fieldAt(aDbc, aAction->mOffset);
    switch (aAction->mWidth) {
    case 1: {
        uint8_t sByte = static_cast<uint8_t>(aValue);
        std::memcpy(sField, &sByte, 1);
        break;
    }
    case 4: {
        uint32_t sWord = static_cast<uint32_t>(aValue);
        std::memcpy(sField, &sWord, 4);
        break;
    }
    default: {
        uint64_t sLong = static_cast<uint64_t>(aValue);
        std::memcpy(sField, &sLong, 8);
        break;
    }
    }
}

int32_t memoryError(ulnFnContext *aFnContext)
{
    (void)ulnError(aFnContext, ULN_EI_HY001_MEMORY, "ulnSetConnAttr");
    return -1;
}

// A terminated copy of the text (null for no text); -1 when memory ran out.
int32_t copyText(ulnFnContext *aFnContext, const char *aText, int32_t aLength, char **aCopy)
{
    *aCopy = nullptr;
    if (ulnDbcSetStringAttr(aCopy, aText, aLength < 0 ? 0 : aLength) != 0) {
        return memoryError(aFnContext);
    }
    return 0;
}

// Sends aCopy (owned, may be null) as the attribute's property and, on success, puts it
// in the text field; aCopy is always consumed.
int32_t sendAndStoreText(ulnFnContext *aFnContext, uint32_t aConnAttrID, char **aField, char *aCopy)
{
    int32_t sSent = sendProperty(aFnContext, aConnAttrID, aCopy);
    if (sSent != 0) {
        ulnDbcFreeText(&aCopy);
        return notStored(sSent);
    }
    ulnDbcFreeText(aField);
    *aField = aCopy;
    return 0;
}

bool refuseNullText(ulnFnContext *aFnContext, const ulnSetConnAttrAction *aAction, const void *aValue)
{
    if (aAction->mTextRequired == 1 && aValue == nullptr) {
        (void)ulnError(aFnContext, ULN_EI_HY090_STRING_LENGTH);
        return true;
    }
    return false;
}

}  // namespace

int32_t ulnSetConnAttrIgnore(ulnFnContext *aFnContext, ulnDbc *, uint32_t, const ulnSetConnAttrAction *aAction,
                             void *aValue, int32_t)
{
    return refuseNullText(aFnContext, aAction, aValue) ? -1 : 0;
}

int32_t ulnSetConnAttrStoreNumber(ulnFnContext *aFnContext, ulnDbc *aDbc, uint32_t aConnAttrID,
                                  const ulnSetConnAttrAction *aAction, void *aValue, int32_t)
{
    int32_t sSent = sendNumber(aFnContext, aConnAttrID, numberOf(aValue));
    if (sSent != 0) {
        return notStored(sSent);
    }
    writeNumber(aDbc, aAction, numberOf(aValue));
    return 0;
}

int32_t ulnSetConnAttrStoreFlag(ulnFnContext *aFnContext, ulnDbc *aDbc, uint32_t aConnAttrID,
                                const ulnSetConnAttrAction *aAction, void *aValue, int32_t aLength)
{
    void *sFlag = reinterpret_cast<void *>(static_cast<intptr_t>(numberOf(aValue) == 1 ? 1 : 0));
    return ulnSetConnAttrStoreNumber(aFnContext, aDbc, aConnAttrID, aAction, sFlag, aLength);
}

int32_t ulnSetConnAttrStoreText(ulnFnContext *aFnContext, ulnDbc *aDbc, uint32_t aConnAttrID,
                                const ulnSetConnAttrAction *aAction, void *aValue, int32_t aLength)
{
    if (refuseNullText(aFnContext, aAction, aValue)) {
        return -1;
    }
    char *sCopy = nullptr;
    if (copyText(aFnContext, static_cast<const char *>(aValue), aLength, &sCopy) != 0) {
        return -1;
    }
    return sendAndStoreText(aFnContext, aConnAttrID, reinterpret_cast<char **>(fieldAt(aDbc, aAction->mOffset)),
                            sCopy);
}

// A host given in brackets (an IPv6 address) is stored without them.
int32_t ulnSetConnAttrStoreBracketed(ulnFnContext *aFnContext, ulnDbc *aDbc, uint32_t aConnAttrID,
                                     const ulnSetConnAttrAction *aAction, void *aValue, int32_t aLength)
{
    const char *sText = static_cast<const char *>(aValue);
    if (sText != nullptr && aLength > 2 && sText[0] == '[' && sText[aLength - 1] == ']') {
        return ulnSetConnAttrStoreText(aFnContext, aDbc, aConnAttrID, aAction, const_cast<char *>(sText + 1),
                                       aLength - 2);
    }
    return ulnSetConnAttrStoreText(aFnContext, aDbc, aConnAttrID, aAction, aValue, aLength);
}

int32_t ulnSetConnAttrNlsUse(ulnFnContext *aFnContext, ulnDbc *aDbc, uint32_t aConnAttrID,
                             const ulnSetConnAttrAction *aAction, void *aValue, int32_t aLength)
{
    if (refuseNullText(aFnContext, aAction, aValue)) {
        return -1;
    }
    char sName[kNlsUseMax + 1] = {};
    uint32_t sLength = aLength < 0 ? 0 : (static_cast<uint32_t>(aLength) > kNlsUseMax ? kNlsUseMax : aLength);
    const char *sText = static_cast<const char *>(aValue);
    for (uint32_t i = 0; i < sLength; i++) {
        char c = sText[i];
        sName[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    const mtlModule *sModule = nullptr;
    if (mtlModuleByName(&sModule, sName, sLength) != 0) {
        (void)ulnError(aFnContext, ULN_EI_HY000_NO_FACTORY);
        return -1;
    }
    char *sCopy = nullptr;
    if (copyText(aFnContext, sName, static_cast<int32_t>(sLength), &sCopy) != 0) {
        return -1;
    }
    if (sendAndStoreText(aFnContext, aConnAttrID, &aDbc->mNlsUse, sCopy) != 0) {
        return -1;
    }
    aDbc->mClientLangModule = sModule;
    return 0;
}

int32_t ulnSetConnAttrAutoCommit(ulnFnContext *aFnContext, ulnDbc *aDbc, uint32_t aConnAttrID,
                                 const ulnSetConnAttrAction *, void *aValue, int32_t)
{
    if (ulnIsXaActive(aDbc) == VQP_TRUE) {
        (void)ulnError(aFnContext, ULN_EI_HY011_NOT_NOW);
        return -1;
    }
    // The switch commits on the server: refused, as the end of a transaction is, while a
    // statement waits for data at execution.
    if (ulnDbcHasBusyStmt(aDbc) == VQP_TRUE) {
        (void)ulnError(aFnContext, ULN_EI_HY010_SEQUENCE);
        return -1;
    }
    // Nor may it commit rows of an execution given up without a call to tell so: the
    // transaction is rolled back instead, and autocommit stays off.
    if (numberOf(aValue) == SQL_AUTOCOMMIT_ON && aDbc->mAutoCommit == 0 && ulnExecGiveUpHasUntold(aDbc)) {
        (void)ulnExecGiveUpRefuseCommit(aFnContext, aDbc, nullptr);
        return -1;
    }
    int32_t sSent = sendNumber(aFnContext, aConnAttrID, numberOf(aValue));
    if (sSent != 0) {
        return notStored(sSent);
    }
    if (numberOf(aValue) == SQL_AUTOCOMMIT_ON && aDbc->mAutoCommit == 0) {
        ulnExecGiveUpTransactionEnded(aDbc);  // the switch committed the transaction
    }
    aDbc->mAutoCommit = static_cast<uint8_t>(numberOf(aValue));
    return 0;
}

// 0 stands for "no limit" and is kept as the largest count.
int32_t ulnSetConnAttrLoginTimeout(ulnFnContext *, ulnDbc *aDbc, uint32_t, const ulnSetConnAttrAction *,
                                   void *aValue, int32_t)
{
    int64_t sValue = numberOf(aValue);
    aDbc->mLoginTimeout = sValue == 0 ? UINT32_MAX : static_cast<uint32_t>(sValue);
    return 0;
}

int32_t ulnSetConnAttrConnectionTimeout(ulnFnContext *, ulnDbc *aDbc, uint32_t, const ulnSetConnAttrAction *,
                                        void *aValue, int32_t)
{
    ulnDbcSetConnectionTimeout(aDbc, static_cast<uint32_t>(numberOf(aValue)));
    return 0;
}

// The packet size is the link's business: the value is kept for reading back only.
int32_t ulnSetConnAttrPacketSize(ulnFnContext *aFnContext, ulnDbc *aDbc, uint32_t, const ulnSetConnAttrAction *,
                                 void *aValue, int32_t)
{
    (void)ulnError(aFnContext, ULN_EI_01S02_OPTION_CHANGED, "SQL_ATTR_PACKET_SIZE");
    aDbc->mPacketSize = static_cast<uint32_t>(numberOf(aValue));
    return 0;
}

int32_t ulnSetConnAttrTxnIsolation(ulnFnContext *aFnContext, ulnDbc *, uint32_t aConnAttrID,
                                   const ulnSetConnAttrAction *, void *aValue, int32_t)
{
    ulnDbc *sDbc = ulnDiagFindDbc(aFnContext->mHandle.mObj);
    if (sDbc == nullptr) {
        aFnContext->mSqlReturn = SQL_INVALID_HANDLE;
        return -1;
    }
    int64_t sValue = numberOf(aValue);
    if (sValue == 1) {
        // The server has no uncommitted reads.
        (void)ulnError(aFnContext, ULN_EI_01S02_OPTION_CHANGED, "SQL_ATTR_TXN_ISOLATION changed to SQL_TXN_READ_COMMITTED");
        sValue = 2;
    }
    int32_t sSent = sendNumber(aFnContext, aConnAttrID, sValue);
    if (sSent != 0) {
        return notStored(sSent);
    }
    sDbc->mTxnIsolation = static_cast<uint32_t>(sValue);
    return 0;
}

int32_t ulnSetConnAttrConnTypeAction(ulnFnContext *aFnContext, ulnDbc *, uint32_t, const ulnSetConnAttrAction *,
                                     void *aValue, int32_t)
{
    return ulnSetConnAttrConnType(aFnContext, static_cast<uint32_t>(numberOf(aValue)));
}

int32_t ulnSetConnAttrPortNo(ulnFnContext *, ulnDbc *aDbc, uint32_t, const ulnSetConnAttrAction *, void *aValue,
                             int32_t)
{
    ulnDbcSetPortNumber(aDbc, static_cast<uint32_t>(numberOf(aValue)));
    return 0;
}

// Calls always run synchronously: OFF is what the connection already does; ON is refused.
int32_t ulnSetConnAttrAsyncEnable(ulnFnContext *aFnContext, ulnDbc *aDbc, uint32_t, const ulnSetConnAttrAction *,
                                  void *aValue, int32_t)
{
    if (static_cast<uint64_t>(numberOf(aValue)) != SQL_ASYNC_ENABLE_OFF) {
        (void)ulnError(aFnContext, ULN_EI_HYC00_NOT_IMPLEMENTED);
        return -1;
    }
    aDbc->mAsyncEnable = SQL_ASYNC_ENABLE_OFF;
    return 0;
}

// The server is told only when the connection starts or stops wanting messages.
int32_t ulnSetConnAttrMessageCallback(ulnFnContext *aFnContext, ulnDbc *aDbc, uint32_t aConnAttrID,
                                      const ulnSetConnAttrAction *, void *aValue, int32_t)
{
    ulnMessageCallbackStruct *sRecord = static_cast<ulnMessageCallbackStruct *>(aValue);
    bool sWanted = sRecord != nullptr && sRecord->mFunction != nullptr;
    bool sHad = aDbc->mMessageCallback != nullptr;
    if (sWanted != sHad) {
        int32_t sSent = sendNumber(aFnContext, aConnAttrID, sWanted ? 1 : 0);
        if (sSent != 0) {
            return notStored(sSent);
        }
    }
    (void)ulnRegisterMessageCallback(aDbc, sRecord);
    return 0;
}

// The handle stands in for the newest XA connection of the process.
int32_t ulnSetConnAttrEnlist(ulnFnContext *aFnContext, ulnDbc *aDbc, uint32_t, const ulnSetConnAttrAction *,
                             void *aValue, int32_t)
{
    if (ulnIsXaConnection(aDbc) == VQP_TRUE) {
        (void)ulnError(aFnContext, ULN_EI_HY011_NOT_NOW);
        return -1;
    }
    if (numberOf(aValue) != 1) {
        return 0;
    }
    if (ulxConnEnlist(aDbc, -1) != 0) {
        (void)ulnError(aFnContext, ULN_EI_HY011_NOT_NOW);
        return -1;
    }
    return 0;
}

int32_t ulnSetConnAttrXaRmid(ulnFnContext *aFnContext, ulnDbc *aDbc, uint32_t, const ulnSetConnAttrAction *,
                             void *aValue, int32_t)
{
    int64_t sRmid = static_cast<int64_t>(numberOf(aValue));
    if (ulnIsXaConnection(aDbc) == VQP_TRUE || sRmid < 0 || sRmid > INT32_MAX ||
        ulxConnEnlist(aDbc, static_cast<int32_t>(sRmid)) != 0) {
        (void)ulnError(aFnContext, ULN_EI_HY011_NOT_NOW);
        return -1;
    }
    return 0;
}

// A socket or key file path: "?" stands for the home directory; no value takes the
// environment's path of the same kind.
int32_t ulnSetConnAttrPath(ulnFnContext *aFnContext, ulnDbc *aDbc, uint32_t aConnAttrID,
                           const ulnSetConnAttrAction *aAction, void *aValue, int32_t aLength)
{
    char *sField = fieldAt(aDbc, aAction->mOffset);
    ulnProperties *sProperties = aDbc->mParentEnv != nullptr ? &aDbc->mParentEnv->mProperties : nullptr;
    const char *sText = static_cast<const char *>(aValue);
    if (sText != nullptr && aLength > 0) {
        char sPath[ULN_DBC_PATH_SIZE];
        if (ulnPropertiesExpandValues(sProperties, sPath, ULN_DBC_PATH_SIZE, sText, aLength) != 0) {
            return memoryError(aFnContext);
        }
        std::memcpy(sField, sPath, ULN_DBC_PATH_SIZE);
        return 0;
    }
    const vqp_str_t *sDefault = nullptr;
    if (sProperties != nullptr) {
        sDefault = aConnAttrID == ULN_CONN_ATTR_UNIXDOMAIN_FILEPATH ? &sProperties->mUnixdomainFilepath
                   : aConnAttrID == ULN_CONN_ATTR_IPC_FILEPATH     ? &sProperties->mIpcFilepath
                                                                   : &sProperties->mIPCDAFilepath;
    }
    const char *sPath = sDefault != nullptr ? ulnPropertiesText(sDefault) : "";
    size_t sLength = std::strlen(sPath);
    if (sLength > ULN_DBC_PATH_SIZE - 1) {
        return memoryError(aFnContext);
    }
    std::memcpy(sField, sPath, sLength + 1);
    return 0;
}

// "OS_TZ" asks for the operating system's offset from UTC.
int32_t ulnSetConnAttrTimeZone(ulnFnContext *aFnContext, ulnDbc *aDbc, uint32_t aConnAttrID,
                               const ulnSetConnAttrAction *aAction, void *aValue, int32_t aLength)
{
    if (refuseNullText(aFnContext, aAction, aValue)) {
        return -1;
    }
    const char *sText = static_cast<const char *>(aValue);
    char sOffset[8] = {};
    if (aLength == 5 && mtcStrCaselessMatch(sText, 5, "OS_TZ", 5) == 0) {
        sText = getSystemTimezoneString(sOffset);
        aLength = static_cast<int32_t>(std::strlen(sText));
    }
    char *sCopy = nullptr;
    if (copyText(aFnContext, sText, aLength, &sCopy) != 0) {
        return -1;
    }
    return sendAndStoreText(aFnContext, aConnAttrID, &aDbc->mTimeZone, sCopy);
}

int32_t ulnSetConnAttrSockRcvBuf(ulnFnContext *aFnContext, ulnDbc *, uint32_t, const ulnSetConnAttrAction *,
                                 void *aValue, int32_t)
{
    return ulnDbcSetAttrSockRcvBufBlockRatio(aFnContext, static_cast<uint32_t>(numberOf(aValue)));
}

int32_t ulnSetConnAttrShardNodeName(ulnFnContext *aFnContext, ulnDbc *aDbc, uint32_t, const ulnSetConnAttrAction *,
                                    void *aValue, int32_t aLength)
{
    if (aLength > ULN_DBC_SHARD_NODE_NAME_MAX) {
        return memoryError(aFnContext);
    }
    size_t sLength = aValue == nullptr || aLength < 0 ? 0 : static_cast<size_t>(aLength);
    char *sField = aDbc->mShardDbcCxt.mShardTargetDataNodeName;
    if (sLength > 0) {
        std::memcpy(sField, aValue, sLength);
    }
    sField[sLength] = '\0';
    return 0;
}

int32_t ulnSetConnAttrShardConnType(ulnFnContext *, ulnDbc *aDbc, uint32_t, const ulnSetConnAttrAction *,
                                    void *aValue, int32_t)
{
    if (ulnDbcGetShardConnType(aDbc) == 0) {
        ulnDbcSetShardConnType(aDbc, static_cast<uint8_t>(numberOf(aValue)));
    }
    return 0;
}
