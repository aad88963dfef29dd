// The LOB object: initialisation from the server type, its state and its locator.

#include "ul/uln/ulnLob.h"

#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnMeta.h"
#include "ul/uln/ulnTypes.h"

int32_t ulnLobInitialize(ulnLob *aLob, uint32_t aMTYPE)
{
    uint32_t sType = 0;
    switch (aMTYPE) {
    case ULN_MTYPE_BLOB:
    case ULN_MTYPE_BLOB_LOCATOR: sType = 1; break;
    case ULN_MTYPE_CLOB:
    case ULN_MTYPE_CLOB_LOCATOR: sType = 2; break;
    default: return -1;
    }
    *aLob = ulnLob{};
    aLob->mType = sType;
    aLob->mState = ULN_LOB_STATE_INITIALIZED;
    return 0;
}

uint32_t ulnLobGetState(ulnLob *aLob) { return aLob->mState; }

int32_t ulnLobSetLocator(ulnFnContext *aFnContext, ulnLob *aLob, uint64_t aLocatorID)
{
    if (aLob->mState != ULN_LOB_STATE_INITIALIZED) {
        (void)ulnError(aFnContext, ULN_EI_HY013_LOB_STATE, "ulnLobSetLocator");
        return -1;
    }
    aLob->mLocatorID = aLocatorID;
    aLob->mState = ULN_LOB_STATE_LOCATOR_SET;
    return 0;
}
