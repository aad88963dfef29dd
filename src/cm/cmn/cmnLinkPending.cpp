// Link kinds whose modules are not part of this build yet. Each line stands in for one
// kind's map and size functions (and, where named, its wait): the factory then refuses
// the kind with "Unsupported link impl" instead of reaching an empty row. When a kind's
// module lands, it defines these functions and its line here is deleted.
#include "cm/cme/cme.h"
#include "cm/cmn/cmn.h"

namespace {

int cmnLinkRefuseKind()
{
    VQI_RAISE(CME_ERR_UNSUPPORTED_LINK_IMPL);
}

} // namespace

#define CMN_LINK_KIND_PENDING(aMap, aSize, aRecord)        \
    int      aMap(cmnLink *) { return cmnLinkRefuseKind(); } \
    uint32_t aSize() { return (uint32_t)sizeof(aRecord); }

CMN_LINK_KIND_PENDING(cmnLinkPeerMapSSL, cmnLinkPeerSizeSSL, cmnLinkPeer)
CMN_LINK_KIND_PENDING(cmnLinkPeerClientMapIPC, cmnLinkPeerClientSizeIPC, cmnLinkPeer)
CMN_LINK_KIND_PENDING(cmnLinkPeerClientMapIPCDA, cmnLinkPeerClientSizeIPCDA, cmnLinkPeer)

// The waits that belong to the shared-memory link modules.
int cmnLinkPeerWaitSendClientIPC(cmnLink *) { return cmnLinkRefuseKind(); }
int cmnLinkPeerWaitSendClientIPCDA(cmnLink *) { return cmnLinkRefuseKind(); }
