// Links and dispatchers of the communication layer.
//
// A link is one transport endpoint: a listening endpoint or one end of a connection.
// Every link kind's record begins with the head cmnLink (a connected link with the longer
// head cmnLinkPeer, a listening one with cmnLinkListen) and reaches its behaviour through
// its operation tables, whose slot orders are fixed here. The factory cmnLinkAlloc builds
// a link from the row of gCmnLinkAllocInfoClient for (implementation, type); each row names
// the kind's map and size functions, defined by the kind's own module.
//
// Links are used by one thread at a time (the driver's connection lock); the factory and
// the dispatcher waits take no lock of their own. A link is owned by whoever allocated it
// and must not be freed while a dispatcher holds it (mDispatchListNode not empty).
#pragma once

#include <cstdint>

#include "cm/cmb/cmb.h"
#include "cm/cmp/cmp.h"
#include "core/vql/vql.h"
#include "core/vqp/vqp.h"

/* ==== Links, sessions and dispatchers ==== */

// Link types (mType).
#define CMN_LINK_TYPE_LISTEN      0
#define CMN_LINK_TYPE_PEER_SERVER 1
#define CMN_LINK_TYPE_PEER_CLIENT 2
#define CMN_LINK_TYPE_MAX         3

// Link implementations (mImpl).
#define CMN_LINK_IMPL_BASE  0
#define CMN_LINK_IMPL_TCP   1
#define CMN_LINK_IMPL_UNIX  2
#define CMN_LINK_IMPL_IPC   3
#define CMN_LINK_IMPL_SSL   4
#define CMN_LINK_IMPL_IPCDA 5
#define CMN_LINK_IMPL_IB    6
#define CMN_LINK_IMPL_MAX   7

// Rows of gCmnLinkAllocInfoClient and gCmnLinkFeatureClient: implementation * 3 + type.
#define CMN_LINK_ALLOC_INFO_COUNT (CMN_LINK_IMPL_MAX * CMN_LINK_TYPE_MAX)
#define CMN_LINK_ALLOC_INFO_INDEX(aImpl, aType) ((aImpl) * CMN_LINK_TYPE_MAX + (aType))

// Wait directions of cmnDispatcherWaitLink.
#define CMN_DIRECTION_RD   0
#define CMN_DIRECTION_WR   1
#define CMN_DIRECTION_RDWR 2

struct cmnLink;
struct cmnLinkPeer;
struct cmnLinkListen;
struct cmiConnectArg;  // the connect argument of every link kind
struct cmiListenArg;   // the argument of a listening link's Listen

struct cmnLinkOp {
    const char *mName;
    int (*mInitialize)(cmnLink *aLink);
    int (*mFinalize)(cmnLink *aLink);
    int (*mClose)(cmnLink *aLink);
    // Gives the address of the link's socket (a vqpSock, or the rsocket descriptor of an
    // InfiniBand link); kinds without a socket leave *aSocket alone.
    int (*mGetSocket)(cmnLink *aLink, void **aSocket);
    int (*mGetDispatchInfo)(cmnLink *aLink, void *aDispatchInfo);  // out i32
    int (*mSetDispatchInfo)(cmnLink *aLink, void *aDispatchInfo);  // in i32
};

// The head of every link.
struct cmnLink {
    int32_t          mType;
    int32_t          mImpl;
    uint32_t         mFeature;           // from gCmnLinkFeatureClient
    vqlListNode      mDispatchListNode;  // empty while no dispatcher holds the link
    vqlListNode      mReadyListNode;     // kept empty; no client operation uses it
    const cmnLinkOp *mOp;
    int32_t          mPacketType;        // CMP_PACKET_TYPE_*: 255 until the first header
};

// Peer operations; each returns 0 or -1 except mHasPendingRequest, whose result is the
// flag. The four reserved slots are empty in every table and never called; an empty
// buffer-size slot means the kind has no such buffer. Slots left out of a table are empty.
struct cmnLinkPeerOp {
    int (*mSetBlockingMode)(cmnLinkPeer *aLink, vqp_bool_t aBlockingMode) = nullptr;
    int (*mGetInfo)(cmnLinkPeer *aLink, char *aBuffer, uint32_t aBufferSize, int32_t aKey) = nullptr;
    int (*mGetDesc)(cmnLinkPeer *aLink, void **aDesc) = nullptr;
    int (*mConnect)(cmnLinkPeer *aLink, cmiConnectArg *aConnectArg, int64_t aTimeout, int32_t aOption) = nullptr;
    int (*mSetOptions)(cmnLinkPeer *aLink, int32_t aOption) = nullptr;
    int (*mAllocChannel)(cmnLinkPeer *aLink, int32_t *aChannelID) = nullptr;
    int (*mHandshake)(cmnLinkPeer *aLink) = nullptr;
    int (*mShutdown)(cmnLinkPeer *aLink, int32_t aDirection, int32_t aMode) = nullptr;
    int (*mRecv)(cmnLinkPeer *aLink, cmbBlock **aBlock, cmpHeader *aHeader, int64_t aTimeout) = nullptr;
    int (*mSend)(cmnLinkPeer *aLink, cmbBlock *aBlock) = nullptr;
    int (*mReqComplete)(cmnLinkPeer *aLink) = nullptr;
    int (*mResComplete)(cmnLinkPeer *aLink) = nullptr;
    int (*mCheck)(cmnLinkPeer *aLink, vqp_bool_t *aIsClosed) = nullptr;
    vqp_bool_t (*mHasPendingRequest)(cmnLinkPeer *aLink) = nullptr;
    int (*mAllocBlock)(cmnLinkPeer *aLink, cmbBlock **aBlock) = nullptr;
    int (*mFreeBlock)(cmnLinkPeer *aLink, cmbBlock *aBlock) = nullptr;
    int (*mReserved1)(cmnLinkPeer *aLink) = nullptr;
    int (*mReserved2)(cmnLinkPeer *aLink) = nullptr;
    int (*mReserved3)(cmnLinkPeer *aLink) = nullptr;
    int (*mReserved4)(cmnLinkPeer *aLink) = nullptr;
    int (*mGetSndBufSize)(cmnLinkPeer *aLink, int32_t *aSize) = nullptr;
    int (*mSetSndBufSize)(cmnLinkPeer *aLink, int32_t aSize) = nullptr;
    int (*mGetRcvBufSize)(cmnLinkPeer *aLink, int32_t *aSize) = nullptr;
    int (*mSetRcvBufSize)(cmnLinkPeer *aLink, int32_t aSize) = nullptr;
};

// A connected link: the head, then the peer part; the kind's descriptor follows.
struct cmnLinkPeer : cmnLink {
    cmbPool             *mPool;         // the shared pool of the kind; never freed by the link
    void                *mUserPointer;  // free for the user, null after Map
    const cmnLinkPeerOp *mPeerOp;
};

struct cmnLinkListenOp {
    int (*mListen)(cmnLinkListen *aLink, cmiListenArg *aListenArg);
    int (*mAccept)(cmnLinkListen *aLink, cmnLinkPeer **aLinkPeer);
};

// A listening link: the head, then its listen operations; the kind's socket follows.
struct cmnLinkListen : cmnLink {
    const cmnLinkListenOp *mListenOp;
};

// One row of the factory: mMap installs the kind's tables (and pool) into a fresh record,
// mSize gives the byte size of the kind's record.
struct cmnLinkAllocInfo {
    int (*mMap)(cmnLink *aLink);
    uint32_t (*mSize)();
};

extern const cmnLinkAllocInfo gCmnLinkAllocInfoClient[CMN_LINK_ALLOC_INFO_COUNT];
extern const uint32_t         gCmnLinkFeatureClient[CMN_LINK_ALLOC_INFO_COUNT];

vqp_bool_t cmnLinkIsSupportedImpl(int32_t aImpl);
// "Unsupported link impl" for an implementation outside 1 to 6, and for a kind whose
// module is not part of this build.
int cmnLinkAlloc(cmnLink **aLink, int32_t aType, int32_t aImpl);
int cmnLinkFree(cmnLink *aLink);

// The map and size functions of every row, defined by each kind's module.
int      cmnLinkPeerMapTCP(cmnLink *aLink);
uint32_t cmnLinkPeerSizeTCP();
int      cmnLinkPeerMapUNIX(cmnLink *aLink);
uint32_t cmnLinkPeerSizeUNIX();
int      cmnLinkPeerMapSSL(cmnLink *aLink);
uint32_t cmnLinkPeerSizeSSL();
int      cmnLinkPeerMapIB(cmnLink *aLink);
uint32_t cmnLinkPeerSizeIB();
int      cmnLinkPeerClientMapIPC(cmnLink *aLink);
uint32_t cmnLinkPeerClientSizeIPC();
int      cmnLinkPeerClientMapIPCDA(cmnLink *aLink);
uint32_t cmnLinkPeerClientSizeIPCDA();
int      cmnLinkListenMapTCP(cmnLink *aLink);
uint32_t cmnLinkListenSizeTCP();
int      cmnLinkListenMapUNIX(cmnLink *aLink);
uint32_t cmnLinkListenSizeUNIX();
int      cmnLinkListenMapIB(cmnLink *aLink);
uint32_t cmnLinkListenSizeIB();

// Dispatcher implementations: the wait used for a link implementation.
#define CMN_DISPATCHER_IMPL_BASE  0
#define CMN_DISPATCHER_IMPL_SOCK  0  // TCP, UNIX and SSL links
#define CMN_DISPATCHER_IMPL_IPC   1
#define CMN_DISPATCHER_IMPL_IPCDA 2
#define CMN_DISPATCHER_IMPL_IB    3
#define CMN_DISPATCHER_IMPL_MAX   4

typedef int (*cmnDispatcherWaitLinkFunc)(cmnLink *aLink, int32_t aDirection, int64_t aTimeout);
extern const cmnDispatcherWaitLinkFunc gCmnDispatcherWaitLinkClient[CMN_DISPATCHER_IMPL_MAX];

vqp_bool_t cmnDispatcherIsSupportedImpl(int32_t aImpl);
int32_t    cmnDispatcherImplForLinkImpl(int32_t aLinkImpl);
// Waits until the link can be read (direction 0), written (1) or either (2); the time-out
// is in microseconds, VQP_TIME_INFINITE for none. 0, or -1 with "Timed out" or the wait's
// failure.
int cmnDispatcherWaitLink(cmnLink *aLink, int32_t aDirection, int64_t aTimeout);

int cmnDispatcherWaitLinkSOCK(cmnLink *aLink, int32_t aDirection, int64_t aTimeout);
int cmnDispatcherWaitLinkIPC(cmnLink *aLink, int32_t aDirection, int64_t aTimeout);
int cmnDispatcherWaitLinkIPCDA(cmnLink *aLink, int32_t aDirection, int64_t aTimeout);
int cmnDispatcherWaitLinkIB(cmnLink *aLink, int32_t aDirection, int64_t aTimeout);

// Waits of the shared-memory links until the server has taken the previous packet;
// defined by the IPC and IPCDA link modules.
int cmnLinkPeerWaitSendClientIPC(cmnLink *aLink);
int cmnLinkPeerWaitSendClientIPCDA(cmnLink *aLink);

/* ==== end of Links, sessions and dispatchers ==== */

/* ==== Block pools and shared-memory areas ==== */

// The k-th 32768-byte buffer behind the n channel records of an IPC or IPCDA area:
// channel c's first buffer is k = 2c, its second k = 2c + 1.
uint8_t *cmnShmGetBuffer(void *aBase, uint32_t aChannelCount, uint32_t aBufferIndex);
uint8_t *cmnShmIPCDAGetBuffer(void *aBase, uint32_t aChannelCount, uint32_t aBufferIndex);

/* ==== end of Block pools and shared-memory areas ==== */
