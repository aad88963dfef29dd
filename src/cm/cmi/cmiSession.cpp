// Sessions of the driver: registration and the link bound to a session.
#include "cm/cme/cme.h"
#include "cm/cmi/cmi.h"
#include "cm/cmm/cmm.h"
#include "core/vqe/vqe.h"

namespace {

// Protocol modules a session may speak: 1 db, 2 rp; the base module (0) has no sessions.
constexpr uint8_t kModuleBase = 0;
constexpr uint8_t kModuleLast = 2;

} // namespace

// Checks the module before the registry is touched, so a refused module such as 3 uses up no
// session id; the remaining fields are set only once cmmSessionAdd has succeeded.
int cmiAddSession(cmiSession *aSession, void *aOwner, uint8_t aModuleID)
{
    VQE_ASSERT(aModuleID != kModuleBase);
    if (aModuleID > kModuleLast) {
        VQI_RAISE(CME_ERR_UNKNOWN_MODULE);
    }
    if (cmmSessionAdd(aSession) != 0) {
        return -1;
    }
    aSession->mOwner         = aOwner;
    aSession->mLink          = nullptr;
    aSession->mBaseVersion   = 0;
    aSession->mModuleID      = aModuleID;
    aSession->mModuleVersion = 0;
    return 0;
}

int cmiRemoveSession(cmiSession *aSession)
{
    // Id 0 means not registered: the registry never hands it out and cmmSessionRemove resets it,
    // so a second removal stops here.
    if (aSession->mSessionID == 0) {
        VQI_RAISE(CME_ERR_SESSION_NOT_ADDED);
    }
    return cmmSessionRemove(aSession);
}

int cmiSetLinkForSession(cmiSession *aSession, cmiLink *aLink)
{
    // A null link unbinds; a bound session needs this before it accepts another link.
    if (aLink == nullptr) {
        aSession->mLink = nullptr;
        return 0;
    }
    if (aSession->mLink != nullptr) {
        VQI_RAISE(CME_ERR_LINK_ALREADY_REGISTERED);
    }
    // The downcast below holds only for peer records; a listening link has mListenOp where a peer
    // has mPool.
    if (aLink->mType != CMN_LINK_TYPE_PEER_SERVER && aLink->mType != CMN_LINK_TYPE_PEER_CLIENT) {
        VQI_RAISE(CME_ERR_INVALID_LINK_TYPE);
    }
    aSession->mLink = static_cast<cmnLinkPeer *>(aLink);
    return 0;
}

// Gives null when no link is bound, still returning 0.
int cmiGetLinkForSession(cmiSession *aSession, cmiLink **aLink)
{
    *aLink = aSession->mLink;
    return 0;
}
