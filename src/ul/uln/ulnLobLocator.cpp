// The LOB locator functions: SQLGetLobLength, SQLGetLob, SQLPutLob, SQLFreeLob and
// SQLTrimLob. Each builds a LOB object (and a LOB buffer over the application's memory)
// on its own stack for the one call, opens the connection's exchange, drives the LOB
// operations and closes the exchange; the locator stays valid unless freed.
#include "ul/uln/ulnLobLocator.h"

#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnLob.h"
#include "ul/uln/ulnLobBuffer.h"
#include "ul/uln/ulnObject.h"
#include "ul/uln/ulnOdbc.h"
#include "ul/uln/ulnPtContext.h"
#include "ul/uln/ulnStateMachine.h"
#include "ul/uln/ulnStmt.h"
#include "ul/uln/ulnTypes.h"

namespace {

// The server type of a locator type; 0 for another code.
uint32_t lobMTYPE(int16_t aLocatorType)
{
    switch (aLocatorType) {
    case SQL_C_BLOB_LOCATOR: return ULN_MTYPE_BLOB;
    case SQL_C_CLOB_LOCATOR: return ULN_MTYPE_CLOB;
    default: return 0;
    }
}

// The application type of a memory buffer; 0 for another code.
uint32_t bufferCTYPE(int16_t aType)
{
    switch (aType) {
    case SQL_C_BINARY: return ULN_CTYPE_BINARY;
    case SQL_C_CHAR: return ULN_CTYPE_CHAR;
    case SQL_C_WCHAR: return ULN_CTYPE_WCHAR;
    default: return 0;
    }
}

// One call's frame: entered on the statement, left with the context's return code.
class LobCall {
public:
    LobCall(ulnStmt *aStmt, uint32_t aFuncID)
    {
        ulnInitFnContext(&mFn, aFuncID, aStmt, ULN_OBJ_TYPE_STMT);
        mEntered = ulnEnter(&mFn, nullptr) == 0;
    }
    ~LobCall()
    {
        if (mEntered) {
            (void)ulnExit(&mFn);
        }
    }
    bool          entered() const { return mEntered; }
    ulnFnContext *fn() { return &mFn; }
    int16_t       result() const { return mFn.mSqlReturn; }
    ulnDbc       *dbc() { return ulnDiagFindDbc(mFn.mHandle.mObj); }
    ulnPtContext *pt() { return &dbc()->mPtContext; }

    // The connection the checks need, none being SQL_INVALID_HANDLE; an IPCDA link does
    // not carry the LOB operations.
    bool linkAllowsLobs()
    {
        if (dbc() == nullptr) {
            ulnSetReturnCode(&mFn, SQL_INVALID_HANDLE);
            return false;
        }
        if (dbc()->mCmiLinkImpl == CMN_LINK_IMPL_IPCDA) {
            (void)ulnError(&mFn, ULN_EI_HYC00_IPCDA);
            return false;
        }
        return true;
    }
    // The exchange of the call: opened, then closed with what it still has to flush and read.
    void    open() { (void)ulnInitializeProtocolContext(&mFn, pt()); }
    int32_t close() { return ulnFinalizeProtocolContext(&mFn, pt()); }

private:
    ulnFnContext mFn{};
    bool         mEntered = false;
};

// The checks SQLGetLob and SQLPutLob share, in their order; the LOB object on the stack,
// opened on the locator, when they pass.
bool checkAndOpen(LobCall &aCall, const void *aData, int16_t aLocatorType, int16_t aType, uint64_t aLocator,
                  ulnLob *aLob)
{
    if (!aCall.linkAllowsLobs()) {
        return false;
    }
    if (aData == nullptr) {
        (void)ulnError(aCall.fn(), ULN_EI_HY009_NULL_POINTER);
        return false;
    }
    uint32_t sMTYPE = lobMTYPE(aLocatorType);
    if (sMTYPE == 0) {
        (void)ulnError(aCall.fn(), ULN_EI_HY003_APP_TYPE, (int32_t)aLocatorType);
        return false;
    }
    if (bufferCTYPE(aType) == 0) {
        (void)ulnError(aCall.fn(), ULN_EI_07006_CONVERSION, (int32_t)aType,
                       sMTYPE == ULN_MTYPE_BLOB ? SQL_BLOB : SQL_CLOB);
        return false;
    }
    return ulnLobInitialize(aLob, sMTYPE) == 0 && ulnLobSetLocator(aCall.fn(), aLob, aLocator) == 0 &&
           ulnLobOpen(aCall.fn(), aCall.pt(), aLob) == 0;
}

bool setUpBuffer(LobCall &aCall, ulnLob *aLob, int16_t aType, uint8_t *aData, uint32_t aSize, ulnLobBuffer *aBuffer)
{
    if (ulnLobBufferInitialize(aBuffer, aCall.dbc(), aLob->mType, bufferCTYPE(aType), aData, aSize) != 0) {
        (void)ulnError(aCall.fn(), ULN_EI_HY013_MEMORY, "Given buffer type cannot be used as a ulnLobBuffer.");
        return false;
    }
    if (aBuffer->mOp->mPrepare(aCall.fn(), aBuffer) != 0) {
        (void)aBuffer->mOp->mFinalize(aCall.fn(), aBuffer);
        return false;
    }
    return true;
}

}  // namespace

int16_t ulnGetLobLength(ulnStmt *aStmt, uint64_t aLocator, int16_t aLocatorType, uint32_t *aLength)
{
    LobCall sCall(aStmt, ULN_FID_GETLOBLENGTH);
    if (!sCall.entered()) {
        return sCall.result();
    }
    if (lobMTYPE(aLocatorType) == 0) {
        (void)ulnError(sCall.fn(), ULN_EI_HY003_APP_TYPE, (int32_t)aLocatorType);
    } else if (aLength == nullptr) {
        (void)ulnError(sCall.fn(), ULN_EI_HY009_NULL_POINTER);
    } else if (sCall.dbc() == nullptr) {
        ulnSetReturnCode(sCall.fn(), SQL_INVALID_HANDLE);
    } else {
        sCall.open();
        (void)ulnLobGetSize(sCall.fn(), sCall.pt(), aLocator, aLength);
        (void)sCall.close();
    }
    return sCall.result();
}

int16_t ulnGetLob(ulnStmt *aStmt, int16_t aLocatorType, uint64_t aLocator, uint32_t aOffset, uint32_t aSize,
                  int16_t aTargetType, void *aBuffer, uint32_t aBufferSize, uint32_t *aSizeRead)
{
    LobCall sCall(aStmt, ULN_FID_GETLOB);
    if (!sCall.entered()) {
        return sCall.result();
    }
    ulnLob       sLob;
    ulnLobBuffer sBuffer;
    if (!checkAndOpen(sCall, aBuffer, aLocatorType, aTargetType, aLocator, &sLob) ||
        !setUpBuffer(sCall, &sLob, aTargetType, static_cast<uint8_t *>(aBuffer), aBufferSize, &sBuffer)) {
        return sCall.result();
    }
    sCall.open();
    bool sRead = sLob.mOp->mGetData(sCall.fn(), sCall.pt(), &sLob, &sBuffer, aOffset, aSize) == 0;
    bool sClosed = sCall.close() == 0;
    if (sRead && sClosed && aSizeRead != nullptr) {
        // Converted text counts what was placed in the buffer; anything else (a BLOB, even
        // dumped as text, or text copied as it is) counts the LOB's bytes taken in.
        ulnDbc *sDbc = sCall.dbc();
        bool    sConverted = sLob.mType == ULN_LOB_TYPE_CHARACTER &&
                          (aTargetType == SQL_C_WCHAR ||
                           (aTargetType == SQL_C_CHAR && sDbc->mDatabaseLangModule != sDbc->mClientLangModule));
        *aSizeRead = sConverted ? sBuffer.mWritten : sLob.mSizeRetrieved;
    }
    (void)sBuffer.mOp->mFinalize(sCall.fn(), &sBuffer);
    return sCall.result();
}

int16_t ulnPutLob(ulnStmt *aStmt, int16_t aLocatorType, uint64_t aLocator, uint32_t aOffset, uint32_t aReplacedLength,
                  int16_t aSourceType, void *aData, uint32_t aDataLength)
{
    LobCall sCall(aStmt, ULN_FID_PUTLOB);
    if (!sCall.entered()) {
        return sCall.result();
    }
    ulnLob       sLob;
    ulnLobBuffer sBuffer;
    if (!checkAndOpen(sCall, aData, aLocatorType, aSourceType, aLocator, &sLob) ||
        !setUpBuffer(sCall, &sLob, aSourceType, static_cast<uint8_t *>(aData), aDataLength, &sBuffer)) {
        return sCall.result();
    }
    sCall.open();
    (void)sLob.mOp->mUpdate(sCall.fn(), sCall.pt(), &sLob, &sBuffer, aOffset, aReplacedLength);
    (void)sCall.close();
    (void)sBuffer.mOp->mFinalize(sCall.fn(), &sBuffer);
    return sCall.result();
}

int16_t ulnFreeLob(ulnStmt *aStmt, uint64_t aLocator)
{
    LobCall sCall(aStmt, ULN_FID_FREELOB);
    if (!sCall.entered()) {
        return sCall.result();
    }
    if (sCall.dbc() == nullptr) {
        ulnSetReturnCode(sCall.fn(), SQL_INVALID_HANDLE);
        return sCall.result();
    }
    sCall.open();
    // Elsewhere than on IPC a successful free stays in the write block, expecting no
    // reply, and leaves with the connection's next flush; a refusal of it surfaces there.
    if (ulnLobFreeLocator(sCall.fn(), sCall.pt(), aLocator) != 0 || sCall.dbc()->mConnType == 3) {
        (void)sCall.close();
    }
    return sCall.result();
}

int16_t ulnTrimLob(ulnStmt *aStmt, int16_t aLocatorType, uint64_t aLocator, uint32_t aOffset)
{
    LobCall sCall(aStmt, ULN_FID_TRIMLOB);
    if (!sCall.entered()) {
        return sCall.result();
    }
    if (!sCall.linkAllowsLobs()) {
        return sCall.result();
    }
    uint32_t sMTYPE = lobMTYPE(aLocatorType);
    if (sMTYPE == 0) {
        (void)ulnError(sCall.fn(), ULN_EI_HY003_APP_TYPE, (int32_t)aLocatorType);
        return sCall.result();
    }
    ulnLob sLob;
    if (ulnLobInitialize(&sLob, sMTYPE) != 0 || ulnLobSetLocator(sCall.fn(), &sLob, aLocator) != 0 ||
        ulnLobOpen(sCall.fn(), sCall.pt(), &sLob) != 0) {
        return sCall.result();
    }
    sCall.open();
    if (sLob.mOp->mTrim(sCall.fn(), sCall.pt(), &sLob, aOffset) == 0) {
        (void)sCall.close();  // sends the request and reads its reply
    }
    return sCall.result();
}
