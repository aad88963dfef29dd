// The LOB locator functions: SQLGetLobLength, SQLGetLob, SQLPutLob, SQLFreeLob and
// SQLTrimLob. Each builds a LOB object (and a LOB buffer over the application's memory)
// on its own stack for the one call, opens the connection's exchange, drives the LOB
// operations and closes the exchange; the locator stays valid unless freed.
#include "ul/uln/ulnLobLocator.h"

#include "ul/uln/ulnCallFrame.h"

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

// The connection the checks need (none is SQL_INVALID_HANDLE, said by dbc()); an IPCDA
// link does not carry the LOB operations.
bool linkAllowsLobs(ulnCallFrame &aFrame)
{
    ulnDbc *sDbc = aFrame.dbc();
    if (sDbc == nullptr) {
        return false;
    }
    if (sDbc->mCmiLinkImpl == CMN_LINK_IMPL_IPCDA) {
        (void)ulnError(&aFrame.mFnContext, ULN_EI_HYC00_IPCDA);
        return false;
    }
    return true;
}

// The checks SQLGetLob and SQLPutLob share, in their order; the LOB object on the stack,
// opened on the locator, when they pass.
bool checkAndOpen(ulnCallFrame &aFrame, const void *aData, int16_t aLocatorType, int16_t aType, uint64_t aLocator,
                  ulnLob *aLob)
{
    if (!linkAllowsLobs(aFrame)) {
        return false;
    }
    if (aData == nullptr) {
        (void)ulnError(&aFrame.mFnContext, ULN_EI_HY009_NULL_POINTER);
        return false;
    }
    uint32_t sMTYPE = lobMTYPE(aLocatorType);
    if (sMTYPE == 0) {
        (void)ulnError(&aFrame.mFnContext, ULN_EI_HY003_APP_TYPE, (int32_t)aLocatorType);
        return false;
    }
    if (bufferCTYPE(aType) == 0) {
        (void)ulnError(&aFrame.mFnContext, ULN_EI_07006_CONVERSION, (int32_t)aType,
                       sMTYPE == ULN_MTYPE_BLOB ? SQL_BLOB : SQL_CLOB);
        return false;
    }
    return ulnLobInitialize(aLob, sMTYPE) == 0 && ulnLobSetLocator(&aFrame.mFnContext, aLob, aLocator) == 0 &&
           ulnLobOpen(&aFrame.mFnContext, &aFrame.dbc()->mPtContext, aLob) == 0;
}

bool setUpBuffer(ulnCallFrame &aFrame, ulnLob *aLob, int16_t aType, uint8_t *aData, uint32_t aSize, ulnLobBuffer *aBuffer)
{
    if (ulnLobBufferInitialize(aBuffer, aFrame.dbc(), aLob->mType, bufferCTYPE(aType), aData, aSize) != 0) {
        (void)ulnError(&aFrame.mFnContext, ULN_EI_HY013_MEMORY, "Given buffer type cannot be used as a ulnLobBuffer.");
        return false;
    }
    if (aBuffer->mOp->mPrepare(&aFrame.mFnContext, aBuffer) != 0) {
        (void)aBuffer->mOp->mFinalize(&aFrame.mFnContext, aBuffer);
        return false;
    }
    return true;
}

}  // namespace

int16_t ulnGetLobLength(ulnStmt *aStmt, uint64_t aLocator, int16_t aLocatorType, uint32_t *aLength)
{
    ulnCallFrame sFrame(ULN_FID_GETLOBLENGTH, aStmt, ULN_OBJ_TYPE_STMT, __func__);
    if (!sFrame.entered()) {
        return sFrame.result();
    }
    if (lobMTYPE(aLocatorType) == 0) {
        return sFrame.leave(ulnError(&sFrame.mFnContext, ULN_EI_HY003_APP_TYPE, (int32_t)aLocatorType));
    }
    if (aLength == nullptr) {
        return sFrame.leave(ulnError(&sFrame.mFnContext, ULN_EI_HY009_NULL_POINTER));
    }
    ulnPtContext *sPt = sFrame.protocol();
    if (sPt == nullptr) {
        return sFrame.leave();
    }
    int32_t sRc = ulnLobGetSize(&sFrame.mFnContext, sPt, aLocator, aLength);
    (void)sFrame.closeProtocol();
    return sFrame.leave(sRc);
}

int16_t ulnGetLob(ulnStmt *aStmt, int16_t aLocatorType, uint64_t aLocator, uint32_t aOffset, uint32_t aSize,
                  int16_t aTargetType, void *aBuffer, uint32_t aBufferSize, uint32_t *aSizeRead)
{
    ulnCallFrame sFrame(ULN_FID_GETLOB, aStmt, ULN_OBJ_TYPE_STMT, __func__);
    if (!sFrame.entered()) {
        return sFrame.result();
    }
    ulnLob       sLob;
    ulnLobBuffer sBuffer;
    if (!checkAndOpen(sFrame, aBuffer, aLocatorType, aTargetType, aLocator, &sLob) ||
        !setUpBuffer(sFrame, &sLob, aTargetType, static_cast<uint8_t *>(aBuffer), aBufferSize, &sBuffer)) {
        return sFrame.leave(-1);
    }
    ulnPtContext *sPt = sFrame.protocol();
    bool sRead = sPt != nullptr && sLob.mOp->mGetData(&sFrame.mFnContext, sPt, &sLob, &sBuffer, aOffset, aSize) == 0;
    bool sClosed = sFrame.closeProtocol() == 0;
    if (sRead && sClosed && aSizeRead != nullptr) {
        // Converted text counts what was placed in the buffer; anything else (a BLOB, even
        // dumped as text, or text copied as it is) counts the LOB's bytes taken in.
        ulnDbc *sDbc = sFrame.dbc();
        bool    sConverted = sLob.mType == ULN_LOB_TYPE_CHARACTER &&
                          (aTargetType == SQL_C_WCHAR ||
                           (aTargetType == SQL_C_CHAR && sDbc->mDatabaseLangModule != sDbc->mClientLangModule));
        *aSizeRead = sConverted ? sBuffer.mWritten : sLob.mSizeRetrieved;
    }
    bool sFinalized = sBuffer.mOp->mFinalize(&sFrame.mFnContext, &sBuffer) == 0;
    return sFrame.leave(sRead && sClosed && sFinalized ? 0 : -1);
}

int16_t ulnPutLob(ulnStmt *aStmt, int16_t aLocatorType, uint64_t aLocator, uint32_t aOffset, uint32_t aReplacedLength,
                  int16_t aSourceType, void *aData, uint32_t aDataLength)
{
    ulnCallFrame sFrame(ULN_FID_PUTLOB, aStmt, ULN_OBJ_TYPE_STMT, __func__);
    if (!sFrame.entered()) {
        return sFrame.result();
    }
    ulnLob       sLob;
    ulnLobBuffer sBuffer;
    if (!checkAndOpen(sFrame, aData, aLocatorType, aSourceType, aLocator, &sLob) ||
        !setUpBuffer(sFrame, &sLob, aSourceType, static_cast<uint8_t *>(aData), aDataLength, &sBuffer)) {
        return sFrame.leave(-1);
    }
    // Text may come in pieces of calls: a character cut at the end of the last piece
    // written on this statement goes in front of this one when it continues that LOB where
    // the last ended. Any call may be the last, so a character cut at this one's end goes
    // now as it is, and again whole with the next piece when one continues behind it.
    sBuffer.mPieceCarry = &aStmt->mPutLobCarry;
    sBuffer.mPieceMayEnd = true;
    uint32_t sOffset = ulnLobBufferPieceOffset(&sBuffer, aLocator, aOffset);
    ulnPtContext *sPt = sFrame.protocol();
    bool sWritten = sPt != nullptr && sLob.mOp->mUpdate(&sFrame.mFnContext, sPt, &sLob, &sBuffer, sOffset,
                                                       aReplacedLength + (aOffset - sOffset)) == 0;
    bool sClosed = sFrame.closeProtocol() == 0;
    bool sFinalized = sBuffer.mOp->mFinalize(&sFrame.mFnContext, &sBuffer) == 0;
    return sFrame.leave(sWritten && sClosed && sFinalized ? 0 : -1);
}

int16_t ulnFreeLob(ulnStmt *aStmt, uint64_t aLocator)
{
    ulnCallFrame sFrame(ULN_FID_FREELOB, aStmt, ULN_OBJ_TYPE_STMT, __func__);
    if (!sFrame.entered()) {
        return sFrame.result();
    }
    ulnPtContext *sPt = sFrame.protocol();
    if (sPt == nullptr) {
        return sFrame.leave();
    }
    int32_t sRc = ulnLobFreeLocator(&sFrame.mFnContext, sPt, aLocator);
    // Elsewhere than on IPC a successful free stays in the write block, expecting no
    // reply, and leaves with the connection's next flush; a refusal of it surfaces there.
    if (sRc == 0 && sFrame.dbc()->mConnType != ULN_CONNTYPE_IPC) {
        sFrame.keepProtocolOpen();
    }
    return sFrame.leave(sRc);
}

int16_t ulnTrimLob(ulnStmt *aStmt, int16_t aLocatorType, uint64_t aLocator, uint32_t aOffset)
{
    ulnCallFrame sFrame(ULN_FID_TRIMLOB, aStmt, ULN_OBJ_TYPE_STMT, __func__);
    if (!sFrame.entered()) {
        return sFrame.result();
    }
    if (!linkAllowsLobs(sFrame)) {
        return sFrame.leave();
    }
    uint32_t sMTYPE = lobMTYPE(aLocatorType);
    if (sMTYPE == 0) {
        return sFrame.leave(ulnError(&sFrame.mFnContext, ULN_EI_HY003_APP_TYPE, (int32_t)aLocatorType));
    }
    ulnLob        sLob;
    ulnPtContext *sPt = sFrame.protocol();
    if (sPt == nullptr || ulnLobInitialize(&sLob, sMTYPE) != 0 ||
        ulnLobSetLocator(&sFrame.mFnContext, &sLob, aLocator) != 0 || ulnLobOpen(&sFrame.mFnContext, sPt, &sLob) != 0) {
        return sFrame.leave(-1);
    }
    // The close sends the request and reads its reply.
    int32_t sRc = sLob.mOp->mTrim(&sFrame.mFnContext, sPt, &sLob, aOffset);
    return sFrame.leave(sFrame.closeProtocol() == 0 ? sRc : -1);
}
