// The base module: its argument records, field-by-field marshalling and its callbacks.
#include <cstring>

#include "cm/cme/cme.h"
#include "cm/cmi/cmi.h"
#include "core/vqe/vqe.h"

// These counts start mFieldLeft, so they must agree with the code that uses it: the handshake
// count with the entries of sFields, and the error count with the tests for 2 and 1 in the Error
// reader and writer.
#define CMP_BASE_HANDSHAKE_FIELDS 3
#define CMP_BASE_ERROR_FIELDS     2

// The message is the only member of the Error record that holds variable data; the code is a plain
// integer and needs no such step.
int cmpArgInitializeBASEError(cmiProtocol *aProtocol)
{
    return cmtVariableInitialize(&aProtocol->mArg.mBASEError.mErrorMessage);
}

int cmpArgFinalizeBASEError(cmiProtocol *aProtocol)
{
    return cmtVariableFinalize(&aProtocol->mArg.mBASEError.mErrorMessage);
}

namespace {

// Starts an operation's state on the first call and checks it on every later one.
void cmpMarshalBegin(cmpMarshalState *aState, uint32_t aFieldCount)
{
    // Zero means both "not started" and "finished". A caller that calls again after the last field
    // therefore starts a new operation from its first field.
    if (aState->mFieldLeft == 0) {
        aState->mFieldLeft = aFieldCount;
        aState->mSizeLeft  = 0;
    }
    // A larger count can only come from a state that another operation left behind. With 4 fields
    // left of a 3-field handshake, the index 3 - 4 would fall outside sFields.
    VQE_ASSERT(aState->mFieldLeft <= aFieldCount);
}

// The three bytes of a handshake, in order; done or waiting for the next block.
int cmpMarshalBASEHandshake(cmbBlock *aBlock, cmiProtocol *aProtocol, cmpMarshalState *aState, bool aWrite)
{
    cmpArgBASEHandshake *sArg = &aProtocol->mArg.mBASEHandshake;
    // The array order is the wire order. With 2 fields left the index is 3 - 2 = 1, so a resumed
    // call goes on with mModuleID.
    uint8_t *sFields[CMP_BASE_HANDSHAKE_FIELDS] = {&sArg->mBaseVersion, &sArg->mModuleID, &sArg->mModuleVersion};
    cmpMarshalBegin(aState, CMP_BASE_HANDSHAKE_FIELDS);
    while (aState->mFieldLeft > 0) {
        uint8_t *sField = sFields[CMP_BASE_HANDSHAKE_FIELDS - aState->mFieldLeft];
        uint8_t  sDone  = 0;
        int      sRc    = aWrite ? cmbBlockWriteUChar(aBlock, *sField, &sDone) : cmbBlockReadUChar(aBlock, sField, &sDone);
        if (sRc != 0) {
            return -1;
        }
        // The block has no room, or no byte, for this field. The return value is the same 0 as for
        // a finished handshake, so the caller has to look at mFieldLeft, which is still above
        // zero, to know that another block is needed.
        if (sDone == 0) {
            return 0;
        }
        aState->mFieldLeft--;
    }
    return 0;
}

} // namespace

int cmpReadBASEHandshake(cmbBlock *aBlock, cmiProtocol *aProtocol, cmpMarshalState *aState)
{
    return cmpMarshalBASEHandshake(aBlock, aProtocol, aState, false);
}

int cmpWriteBASEHandshake(cmbBlock *aBlock, cmiProtocol *aProtocol, cmpMarshalState *aState)
{
    return cmpMarshalBASEHandshake(aBlock, aProtocol, aState, true);
}

int cmpReadBASEError(cmbBlock *aBlock, cmiProtocol *aProtocol, cmpMarshalState *aState)
{
    cmpArgBASEError *sArg  = &aProtocol->mArg.mBASEError;
    uint8_t          sDone = 0;
    cmpMarshalBegin(aState, CMP_BASE_ERROR_FIELDS);
    // A call that resumes with only the message left skips this part, so the code already read is
    // not read a second time.
    if (aState->mFieldLeft == 2) {
        if (cmbBlockReadUInt(aBlock, &sArg->mErrorCode, &sDone) != 0) {
            return -1;
        }
        if (sDone == 0) {
            return 0;
        }
        aState->mFieldLeft--;
    }
    // One read may take in just a part of the message while the block still has bytes, so it is
    // repeated until the message is complete or the cursor reaches the end of the data.
    while (aState->mFieldLeft == 1) {
        if (cmbBlockReadVariable(aBlock, &sArg->mErrorMessage, &sDone) != 0) {
            return -1;
        }
        if (sDone != 0) {
            aState->mFieldLeft--;
        } else if (aBlock->mCursor >= aBlock->mDataSize) {
            return 0;  // the message continues in the next block
        }
    }
    return 0;
}

int cmpWriteBASEError(cmbBlock *aBlock, cmiProtocol *aProtocol, cmpMarshalState *aState)
{
    cmpArgBASEError *sArg  = &aProtocol->mArg.mBASEError;
    uint8_t          sDone = 0;
    cmpMarshalBegin(aState, CMP_BASE_ERROR_FIELDS);
    if (aState->mFieldLeft == 2) {
        if (cmbBlockWriteUInt(aBlock, sArg->mErrorCode, &sDone) != 0) {
            return -1;
        }
        if (sDone == 0) {
            return 0;
        }
        aState->mFieldLeft--;
    }
    // There is no loop here, unlike in the reader: an unfinished message leaves mFieldLeft at 1
    // and returns 0, and mSizeLeft carries the writer's progress into the call for the next block.
    if (aState->mFieldLeft == 1) {
        if (cmbBlockWriteVariable(aBlock, &sArg->mErrorMessage, &aState->mSizeLeft, &sDone) != 0) {
            return -1;
        }
        if (sDone != 0) {
            aState->mFieldLeft--;
        }
    }
    return 0;
}

int cmpCallbackBASEError(cmiProtocolContext *, cmiProtocol *, void *, void *)
{
    // No peer of this client sends a base error; one arriving means the exchange is lost.
    // It comes from the peer, so it fails the read rather than the process.
    VQI_RAISE(CME_ERR_INVALID_PROTOCOL_SEQUENCE);
}

namespace {

int cmpSendBASEAnswer(cmiProtocolContext *aContext, cmiProtocol *aAnswer)
{
    if (cmiWriteProtocol(aContext, aAnswer) != 0) {
        return -1;
    }
    return cmiFlushProtocol(aContext, 1);
}

// Answers with a base Error carrying the thread's current error and its message.
int cmpSendBASEError(cmiProtocolContext *aContext)
{
    uint32_t    sCode    = vqiGetErrorCode();
    const char *sMessage = vqiGetErrorMsg(sCode);

    cmiProtocol sAnswer;
    memset(&sAnswer, 0, sizeof(sAnswer));
    if (cmiInitializeProtocol(&sAnswer, &gCmpModuleClientBASE, CMP_OP_BASE_Error) != 0) {
        return -1;
    }
    sAnswer.mArg.mBASEError.mErrorCode = sCode;
    if (sMessage != nullptr) {
        // The length is capped, so a longer message is cut at CMP_BASE_ERROR_MESSAGE_MAX bytes,
        // and the terminating zero is not part of what is sent.
        uint32_t sLength = (uint32_t)strnlen(sMessage, CMP_BASE_ERROR_MESSAGE_MAX);
        if (cmtVariableSetData(&sAnswer.mArg.mBASEError.mErrorMessage, (uint8_t *)sMessage, sLength) != 0) {
            cmiFinalizeProtocol(&sAnswer);
            return -1;
        }
    }
    return cmpSendBASEAnswer(aContext, &sAnswer);
}

} // namespace

// Settles the versions both sides will use: each one becomes the lower of what the peer asked for
// and the highest this side has. The answer carries the result back.
int cmpCallbackBASEHandshake(cmiProtocolContext *aContext, cmiProtocol *aProtocol, void *, void *)
{
    const cmpArgBASEHandshake *sAsked    = &aProtocol->mArg.mBASEHandshake;
    cmiSession                *sSession  = aContext->mSession;
    uint8_t                    sModuleID = sAsked->mModuleID;

    // Before a session exists the peer may pick either the db or the rp module; afterwards it can
    // only name the session's own.
    bool sKnown = sSession == nullptr ? (sModuleID == CMP_MODULE_DB || sModuleID == CMP_MODULE_RP)
                                      : sModuleID == sSession->mModuleID;
    // The second test guards the index into gCmpModuleClient below, whatever module number the
    // session holds. A refusal is answered with an Error, and the callback still returns 0 if that
    // answer could be sent.
    if (!sKnown || sModuleID >= CMP_MODULE_MAX) {
        VQI_SET_ERROR(CME_ERR_INVALID_MODULE);
        return cmpSendBASEError(aContext);
    }

    uint8_t sBaseVersion   = sAsked->mBaseVersion;
    uint8_t sModuleVersion = sAsked->mModuleVersion;
    // mVersionMax is one more than the highest version. If it were 3, a peer asking for 5 would
    // get 2, and one asking for 1 would keep 1.
    if (sBaseVersion > gCmpModuleClientBASE.mVersionMax - 1) {
        sBaseVersion = gCmpModuleClientBASE.mVersionMax - 1;
    }
    if (sModuleVersion > gCmpModuleClient[sModuleID]->mVersionMax - 1) {
        sModuleVersion = gCmpModuleClient[sModuleID]->mVersionMax - 1;
    }
    // The session takes the versions before the answer goes out, so it keeps them even if sending
    // fails.
    if (sSession != nullptr) {
        sSession->mBaseVersion   = sBaseVersion;
        sSession->mModuleVersion = sModuleVersion;
    }

    cmiProtocol sAnswer;
    memset(&sAnswer, 0, sizeof(sAnswer));
    if (cmiInitializeProtocol(&sAnswer, &gCmpModuleClientBASE, CMP_OP_BASE_Handshake) != 0) {
        return -1;
    }
    sAnswer.mArg.mBASEHandshake.mBaseVersion   = sBaseVersion;
    sAnswer.mArg.mBASEHandshake.mModuleID      = sModuleID;
    sAnswer.mArg.mBASEHandshake.mModuleVersion = sModuleVersion;
    return cmpSendBASEAnswer(aContext, &sAnswer);
}
