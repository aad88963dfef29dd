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
#include "core/vqi/vqi.h"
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

// A deadline over the calling thread's waits (thread-local). While a cmnWaitDeadline
// stands, every cmnDispatcherWaitLink of the thread is cut to the time left before it,
// and a wait that would start past it fails with "Timed out" at once; a connect uses
// cmnWaitDeadlineLeft for its own wait the same way. The connect sets one, so that its
// time-out bounds the whole connect and handshake (a peer that trickles its answer a
// byte at a time cannot stretch it), while other receives keep a limit per wait. A
// deadline inside another keeps the earlier of the two; VQP_TIME_INFINITE sets none.
class cmnWaitDeadline {
public:
    explicit cmnWaitDeadline(int64_t aTimeout);
    ~cmnWaitDeadline();
    cmnWaitDeadline(const cmnWaitDeadline &)            = delete;
    cmnWaitDeadline &operator=(const cmnWaitDeadline &) = delete;

private:
    int64_t mSaved;
};
// aTimeout cut to the time left before the thread's deadline (0 once it has passed);
// aTimeout itself when no deadline stands.
int64_t cmnWaitDeadlineLeft(int64_t aTimeout);

int cmnDispatcherWaitLinkSOCK(cmnLink *aLink, int32_t aDirection, int64_t aTimeout);
int cmnDispatcherWaitLinkIPC(cmnLink *aLink, int32_t aDirection, int64_t aTimeout);
int cmnDispatcherWaitLinkIPCDA(cmnLink *aLink, int32_t aDirection, int64_t aTimeout);
int cmnDispatcherWaitLinkIB(cmnLink *aLink, int32_t aDirection, int64_t aTimeout);

// Waits of the shared-memory links until the server has taken the previous packet, for
// at most aTimeout (VQP_TIME_INFINITE: no limit): 0 when taken or when the limit passed
// (the caller tries again, its own deadline ending the tries), -1 when the server has
// gone; defined by the IPC and IPCDA link modules.
int cmnLinkPeerWaitSendClientIPC(cmnLink *aLink, int64_t aTimeout);
int cmnLinkPeerWaitSendClientIPCDA(cmnLink *aLink, int64_t aTimeout);

/* ==== end of Links, sessions and dispatchers ==== */

/* ==== Block pools and shared-memory areas ==== */

// The k-th 32768-byte buffer behind the n channel records of an IPC or IPCDA area:
// channel c's first buffer is k = 2c, its second k = 2c + 1.
uint8_t *cmnShmGetBuffer(void *aBase, uint32_t aChannelCount, uint32_t aBufferIndex);
uint8_t *cmnShmIPCDAGetBuffer(void *aBase, uint32_t aChannelCount, uint32_t aBufferIndex);

/* ==== end of Block pools and shared-memory areas ==== */

/* ==== Socket primitives and address resolution ==== */

// Socket work shared by the socket links: a peek for a closed peer, the blocking switch,
// receive into and send from a block with per-wait time limits through the dispatcher,
// the buffer-size options, the resolver wrapper and the address walk of a connect.
// Every function returns 0, or -1 with a section-7 error in the thread's record. The
// primitives keep no state and take no lock: a socket and its block belong to one
// thread at a time (the link's user).

#include <netinet/in.h>
#include <sys/un.h>

// The first form of the connect argument (TCP; SSL and InfiniBand begin with the same
// members, so the address walk reads any of the three through this one).
struct cmiTCPConnectArg {
    const char *mBindAddr;    // local address to bind to, or null
    const char *mHost;        // host name or numeric address
    uint16_t    mPort;
    uint32_t    mPreferIPv6;  // 1: a host name's IPv6 addresses are tried first
};

struct cmiSSLConnectArg {
    const char *mBindAddr;
    const char *mHost;
    uint16_t    mPort;
    uint32_t    mPreferIPv6;
    const char *mSslCert;
    const char *mSslCa;
    const char *mSslCaPath;
    const char *mSslCipher;
    const char *mSslKey;
    uint8_t     mSslVerify;
};

struct cmiIBConnectArg {
    const char *mBindAddr;
    const char *mHost;
    uint16_t    mPort;
    uint32_t    mPreferIPv6;
    uint32_t    mIBLatency;
    uint32_t    mIBConChkSpin;
};

// The second form: the path of the server's socket file (UNIX, IPC and IPCDA).
struct cmiUNIXConnectArg {
    const char *mFilePath;
};

// The connect argument of every link kind; the driver fills the form of its link kind.
// The texts are the driver's and must outlive the connect; links do not keep them.
struct cmiConnectArg {
    union {
        cmiTCPConnectArg  mTCP;
        cmiSSLConnectArg  mSSL;
        cmiIBConnectArg   mIB;
        cmiUNIXConnectArg mUNIX;
        cmiUNIXConnectArg mIPC;
        cmiUNIXConnectArg mIPCDA;
    };
};

// The argument of a listening link's Listen.
struct cmiTCPListenArg {
    uint16_t    mPort;      // 0: the system picks one (read it back with getsockname)
    uint32_t    mBacklog;
    uint32_t    mIPv6;      // 0 IPv4; 1 IPv6 (IPV6_V6ONLY as the system has it); 2 IPv6 only
    const char *mBindAddr;  // null: every local address; else this numeric address only
};

struct cmiUNIXListenArg {
    const char *mFilePath;
    uint32_t    mBacklog;
};

struct cmiListenArg {
    union {
        cmiTCPListenArg  mTCP;
        cmiTCPListenArg  mIB;
        cmiUNIXListenArg mUNIX;
    };
};

// The transfer primitives of a socket kind and the errors its failures raise: the
// kernel sockets of TCP and UNIX links (gCmnSockIoPlain), an InfiniBand rsocket. Each
// primitive returns 0 with the count moved, VQP_RC_END_OF_FILE when the peer closed
// (receive), or the error number.
struct cmnSockIo {
    vqp_rc_t (*mRecv)(void *aSock, void *aBuffer, size_t aSize, int32_t aFlags, size_t *aCount);
    vqp_rc_t (*mSend)(void *aSock, const void *aData, size_t aSize, int32_t aFlags, size_t *aCount);
    vqp_rc_t (*mGetOpt)(void *aSock, int32_t aLevel, int32_t aName, void *aValue, socklen_t *aLength);
    vqp_rc_t (*mSetOpt)(void *aSock, int32_t aLevel, int32_t aName, const void *aValue, socklen_t aLength);
    uint32_t mReadFailure;
    uint32_t mWriteFailure;
    uint32_t mWouldBlock;   // a full non-blocking socket (retry action)
    uint32_t mPipeFailure;  // EPIPE on a send
    uint32_t mGetOptFailure;
    uint32_t mSetOptFailure;
};

extern const cmnSockIo gCmnSockIoPlain;

// The shared steps behind the primitives below, over any kind's socket.
int cmnSockCheckIo(const cmnSockIo *aIo, void *aSock, vqp_bool_t *aIsClosed);
int cmnSockRecvIo(const cmnSockIo *aIo, cmbBlock *aBlock, cmnLinkPeer *aLink, void *aSock, uint16_t aSize,
                  int64_t aTimeout);
int cmnSockSendIo(const cmnSockIo *aIo, cmbBlock *aBlock, cmnLinkPeer *aLink, void *aSock, int64_t aTimeout);
int cmnSockGetBufSizeIo(const cmnSockIo *aIo, void *aSock, int32_t aOption, int32_t *aSize);
int cmnSockSetBufSizeIo(const cmnSockIo *aIo, void *aSock, int32_t aOption, int32_t aSize);

// Peeks one byte without taking it: *aIsClosed is true when the peer has closed or
// reset the connection. aLink is not used.
int cmnSockCheck(cmnLink *aLink, vqpSock *aSock, vqp_bool_t *aIsClosed);
// Mode 1 blocking, anything else non-blocking.
int cmnSockSetBlockingMode(vqpSock *aSock, vqp_bool_t aMode);
// Receives until the block holds at least aSize bytes, asking each time for all the
// block's free room (so bytes beyond aSize may come in). Bytes received before a failure
// stay in the block. aTimeout limits each wait ("Timed out" through the dispatcher).
int cmnSockRecv(cmbBlock *aBlock, cmnLinkPeer *aLink, vqpSock *aSock, uint16_t aSize, int64_t aTimeout);
// Sends the block from mCursor up to mDataSize (from 0 when mCursor is at the end).
// Without a limit, a full non-blocking socket gives "Socket operation would be blocked"
// (retry action) with mCursor showing how far the send got. With one, aTimeout limits
// each wait for room ("Timed out" through the dispatcher), however the socket blocks. A
// peer that has gone is an error, never a signal.
int cmnSockSend(cmbBlock *aBlock, cmnLinkPeer *aLink, vqpSock *aSock, int64_t aTimeout);
int cmnSockGetSndBufSize(vqpSock *aSock, int32_t *aSize);
int cmnSockSetSndBufSize(vqpSock *aSock, int32_t aSize);
int cmnSockGetRcvBufSize(vqpSock *aSock, int32_t *aSize);
int cmnSockSetRcvBufSize(vqpSock *aSock, int32_t aSize);

// Resolves a host for stream sockets: a dotted IPv4 address and any text with a colon
// numerically (*aIsNumeric true), anything else as a name. The list is the caller's, to
// be freed with vqpInetFreeAddrInfo. aIsNumeric may be null. A text holding ";" or "="
// is no host name: refused as an unknown one before the resolver sees it.
int cmnGetAddrInfo(struct addrinfo **aList, vqp_bool_t *aIsNumeric, const char *aHost, uint16_t aPort);

// The socket operations of one link kind, for the address walk. mOpen and mBind raise
// their own errors; mConnect returns the error number; mRaiseConnect raises the kind's
// connect failure for an error number and returns -1.
struct cmnSockConnectOp {
    int (*mOpen)(void *aSocket, int32_t aFamily);
    int (*mBind)(void *aSocket, const struct sockaddr *aAddr, socklen_t aAddrLen);
    vqp_rc_t (*mConnect)(void *aSocket, const struct sockaddr *aAddr, socklen_t aAddrLen, int64_t aTimeout);
    void (*mClose)(void *aSocket);
    int (*mRaiseConnect)(vqp_rc_t aErrno);
};

extern const cmnSockConnectOp gCmnSockConnectOpPlain;  // vqpSock sockets

// The address walk of a connect: binds to mBindAddr when given, tries a numeric host's
// first address only, or a name's addresses (at most ten, the preferred family first).
// On success the reached address is in aAddr (*aAddrLen bytes, at most 128) and the
// socket is connected; on failure the socket is closed. Both lists are freed.
int cmnConnectByAddrInfo(const cmiTCPConnectArg *aArg, const cmnSockConnectOp *aOp, void *aSocket,
                         struct sockaddr_storage *aAddr, uint32_t *aAddrLen, int64_t aTimeout);

// Orders a host name's addresses for trying: its IPv4 and its IPv6 entries each in list
// order, at most ten in all, the preferred family's first. Returns how many were put in
// aOut (which has room for ten).
#define CMN_CONNECT_ADDR_MAX 10
uint32_t cmnOrderAddrInfo(struct addrinfo *aList, uint32_t aPreferIPv6, struct addrinfo **aOut);

void *cmnLinkPeerGetUserPtr(cmnLinkPeer *aLink);
void  cmnLinkPeerSetUserPtr(cmnLinkPeer *aLink, void *aUserPtr);

// A receive loop shared by the socket peer links: the pending surplus first, 16 header
// bytes, the header, the payload; bytes beyond the packet go to *aPendingBlock, and a
// failure with bytes in hand moves them there too, so a receive after a time-out
// resumes inside the same packet and the stream keeps its framing.
int cmnLinkPeerRecvSock(cmnLinkPeer *aLink, vqpSock *aSock, cmbBlock **aPendingBlock, cmbBlock **aBlock,
                        cmpHeader *aHeader, int64_t aTimeout);
// The same loop over another kind's receive primitive (an rsocket's, say): aRecv
// receives into the block until it holds aSize bytes, as cmnSockRecv does.
typedef int (*cmnSockRecvFunc)(cmbBlock *aBlock, cmnLinkPeer *aLink, void *aSock, uint16_t aSize, int64_t aTimeout);
int cmnLinkPeerRecvPacket(cmnLinkPeer *aLink, cmnSockRecvFunc aRecv, void *aSock, cmbBlock **aPendingBlock,
                          cmbBlock **aBlock, cmpHeader *aHeader, int64_t aTimeout);

/* ==== end of Socket primitives and address resolution ==== */

/* ==== TCP peer link ==== */

// The connected end of a TCP connection (client, or accepted by a listening link). The
// socket stays blocking; the link keeps bytes received beyond the last packet in
// mPendingBlock for the next receive. Used by one thread at a time.

// Link-information keys (cmiGetLinkInfo). GetInfo and cmiGetLinkInfo take a key as an
// int32_t, so that a number from outside this table reaches the link, which refuses it.
enum cmiLinkInfoKey : int32_t {
    CMN_LINK_INFO_ALL             = 0,   // "TCP %s:%s" with the peer's host and port
    CMN_LINK_INFO_IMPL            = 1,   // "TCP"
    CMN_LINK_INFO_LOCAL_ADDRESS   = 2,   // "%s:%s" local
    CMN_LINK_INFO_LOCAL_IP        = 3,
    CMN_LINK_INFO_LOCAL_PORT      = 4,
    CMN_LINK_INFO_REMOTE_ADDRESS  = 5,   // "%s:%s" peer
    CMN_LINK_INFO_REMOTE_IP       = 6,
    CMN_LINK_INFO_REMOTE_PORT     = 7,
    CMN_LINK_INFO_REMOTE_SOCKADDR = 8,   // the bytes of the peer's address
    CMN_LINK_INFO_IPC_KEY         = 9,
    CMN_LINK_INFO_IPCDA_KEY       = 10,
    CMN_LINK_INFO_IPCDA_CHANNEL   = 11,
    CMN_LINK_INFO_TCP_KERNEL_STAT = 12,  // the kernel's TCP_INFO record
    CMN_LINK_INFO_MAX             = 13,
};

// Options of SetOptions.
#define CMN_LINK_OPTION_NONE   0
#define CMN_LINK_OPTION_REUSE  SO_REUSEADDR  // 2
#define CMN_LINK_OPTION_LINGER SO_LINGER     // 13: close resets the connection

// What a listening link accepts into (GetDesc).
struct cmnLinkDescTCP {
    vqpSock                 mSock;
    struct sockaddr_storage mAddr;     // the peer's address
    uint32_t                mAddrLen;  // 0 before a connect
};

struct cmnLinkPeerTCP : cmnLinkPeer {
    cmnLinkDescTCP mDesc;
    int32_t        mDispatchInfo;
    cmbBlock      *mPendingBlock;
};

extern const cmnLinkOp     gCmnLinkPeerOpTCPClient;
extern const cmnLinkPeerOp gCmnLinkPeerPeerOpTCPClient;

int cmnLinkPeerSetOptionsTCP(cmnLinkPeer *aLink, int32_t aOption);
int cmnLinkPeerGetInfoTCP(cmnLinkPeer *aLink, char *aBuffer, uint32_t aBufferSize, int32_t aKey);
// The two steps for any link over a TCP socket: the socket options of SetOptions, and
// the information keys, with the kind's name ("TCP": key 0 is "TCP %s:%s", key 1 "TCP").
int cmnSockSetPeerOptions(vqpSock *aSock, int32_t aOption);
int cmnLinkDescGetInfo(cmnLinkDescTCP *aDesc, const char *aKind, char *aBuffer, uint32_t aBufferSize, int32_t aKey);

/* ==== end of TCP peer link ==== */

/* ==== UNIX-domain peer link ==== */

// The TCP link over a socket file: no socket options, no receive-buffer operations and
// one information text, "UNIX".

struct cmnLinkDescUNIX {
    vqpSock            mSock;
    struct sockaddr_un mAddr;
};

struct cmnLinkPeerUNIX : cmnLinkPeer {
    cmnLinkDescUNIX mDesc;
    int32_t         mDispatchInfo;
    cmbBlock       *mPendingBlock;
};

extern const cmnLinkOp     gCmnLinkPeerOpUNIXClient;
extern const cmnLinkPeerOp gCmnLinkPeerPeerOpUNIXClient;

/* ==== end of UNIX-domain peer link ==== */

/* ==== OpenSSL loading and the SSL peer link ==== */

// OpenSSL is never linked: the layer's first start (under its start lock) opens libssl
// and libcrypto by name, looks up every function of gCmnOpensslFunctions in order into
// the one cmnOpenssl record of the process (gOpenssl, declared with the layer's start)
// and starts the library; the last stop closes them. A failed load leaves gOpenssl null
// and keeps its error in gSslLibErrorCode and gSslLibErrorMsg, raised again by every SSL
// link that is used; other link kinds are not affected. The record is read-only once
// stored. OpenSSL 1.1 and later guard their own state, so no locks are handed to it.
//
// The SSL peer link is the TCP link with a TLS connection over its socket: Connect makes
// the TCP connection and then the client handshake, which checks the server's certificate
// and the host name dialled unless mSslVerify is 0. Used by one thread at a time.

// OpenSSL's own types stay opaque here: the layer only passes their pointers on.
struct cmnSslCtx;
struct cmnSslConn;
struct cmnSslMethod;
struct cmnSslCipher;
struct cmnSslX509;
struct cmnSslX509Name;
struct cmnSslVerifyParam;
typedef int (*cmnSslPasswordCallback)(char *aBuffer, int aSize, int aRwFlag, void *aUser);
typedef int (*cmnSslVerifyCallback)(int aPreverifyOk, void *aStoreContext);

#define CMN_OPENSSL_LIB_SSL    0
#define CMN_OPENSSL_LIB_CRYPTO 1

// The functions looked up, in lookup order: X(library, name, result, parameters).
// Where the OpenSSL 3 library no longer exports a name, its successor is looked up
// (OPENSSL_init_ssl, TLS_client_method, SSL_get1_peer_certificate, ERR_error_string_n);
// the start and cleanup calls and thread callbacks that have no successor are gone. The
// last nine serve the host-name check, the verification result, pending bytes, the state
// of a failed session and the error queue. FIPS_mode_set alone may be missing.
#define CMN_OPENSSL_FUNCTIONS(X)                                                                              \
    X(SSL, OPENSSL_init_ssl, int, (uint64_t aOptions, const void *aSettings))                                 \
    X(SSL, SSL_CTX_new, cmnSslCtx *, (const cmnSslMethod *aMethod))                                           \
    X(SSL, TLSv1_server_method, const cmnSslMethod *, ())                                                     \
    X(SSL, TLS_client_method, const cmnSslMethod *, ())                                                       \
    X(SSL, SSL_CTX_use_certificate_file, int, (cmnSslCtx * aCtx, const char *aFile, int aType))               \
    X(SSL, SSL_CTX_set_default_passwd_cb, void, (cmnSslCtx * aCtx, cmnSslPasswordCallback aCallback))         \
    X(SSL, SSL_CTX_use_PrivateKey_file, int, (cmnSslCtx * aCtx, const char *aFile, int aType))                \
    X(SSL, SSL_CTX_check_private_key, int, (const cmnSslCtx *aCtx))                                           \
    X(SSL, SSL_CTX_set_cipher_list, int, (cmnSslCtx * aCtx, const char *aList))                               \
    X(SSL, SSL_get_current_cipher, const cmnSslCipher *, (const cmnSslConn *aSsl))                            \
    X(SSL, SSL_CIPHER_get_name, const char *, (const cmnSslCipher *aCipher))                                  \
    X(SSL, SSL_CTX_set_verify_depth, void, (cmnSslCtx * aCtx, int aDepth))                                    \
    X(SSL, SSL_CTX_load_verify_locations, int, (cmnSslCtx * aCtx, const char *aFile, const char *aPath))      \
    X(SSL, SSL_CTX_set_default_verify_paths, int, (cmnSslCtx * aCtx))                                         \
    X(SSL, SSL_CTX_ctrl, long, (cmnSslCtx * aCtx, int aCmd, long aLarg, void *aParg))                         \
    X(SSL, SSL_CTX_set_client_CA_list, void, (cmnSslCtx * aCtx, void *aList))                                 \
    X(SSL, SSL_CTX_set_verify, void, (cmnSslCtx * aCtx, int aMode, cmnSslVerifyCallback aCallback))           \
    X(SSL, SSL_CTX_free, void, (cmnSslCtx * aCtx))                                                            \
    X(SSL, SSL_set_quiet_shutdown, void, (cmnSslConn * aSsl, int aMode))                                      \
    X(SSL, SSL_get1_peer_certificate, cmnSslX509 *, (const cmnSslConn *aSsl))                                 \
    X(SSL, SSL_get_verify_result, long, (const cmnSslConn *aSsl))                                             \
    X(SSL, SSL_load_client_CA_file, void *, (const char *aFile))                                              \
    X(SSL, SSL_set_cipher_list, int, (cmnSslConn * aSsl, const char *aList))                                  \
    X(SSL, SSL_shutdown, int, (cmnSslConn * aSsl))                                                            \
    X(SSL, SSL_free, void, (cmnSslConn * aSsl))                                                               \
    X(SSL, SSL_get_error, int, (const cmnSslConn *aSsl, int aResult))                                         \
    X(SSL, ERR_remove_state, void, (unsigned long aThreadId))                                                 \
    X(CRYPTO, CONF_modules_unload, void, (int aAll))                                                          \
    X(CRYPTO, FIPS_mode_set, int, (int aOn))                                                                  \
    X(SSL, ERR_error_string_n, void, (unsigned long aError, char *aBuffer, size_t aSize))                     \
    X(SSL, ERR_get_error, unsigned long, ())                                                                  \
    X(SSL, SSL_read, int, (cmnSslConn * aSsl, void *aBuffer, int aSize))                                      \
    X(SSL, SSL_write, int, (cmnSslConn * aSsl, const void *aBuffer, int aSize))                               \
    X(SSL, SSL_new, cmnSslConn *, (cmnSslCtx * aCtx))                                                         \
    X(SSL, SSL_connect, int, (cmnSslConn * aSsl))                                                             \
    X(SSL, SSL_set_fd, int, (cmnSslConn * aSsl, int aFd))                                                     \
    X(SSL, SSL_accept, int, (cmnSslConn * aSsl))                                                              \
    X(SSL, SSL_state_string_long, const char *, (const cmnSslConn *aSsl))                                     \
    X(SSL, SSL_alert_type_string_long, const char *, (int aValue))                                            \
    X(SSL, SSL_alert_desc_string_long, const char *, (int aValue))                                            \
    X(SSL, X509_NAME_oneline, char *, (const cmnSslX509Name *aName, char *aBuffer, int aSize))                \
    X(SSL, X509_get_subject_name, cmnSslX509Name *, (const cmnSslX509 *aCert))                                \
    X(SSL, X509_get_issuer_name, cmnSslX509Name *, (const cmnSslX509 *aCert))                                 \
    X(SSL, X509_NAME_get_text_by_NID, int, (const cmnSslX509Name *aName, int aNid, char *aBuffer, int aSize)) \
    X(SSL, X509_free, void, (cmnSslX509 * aCert))                                                             \
    X(SSL, SSL_ctrl, long, (cmnSslConn * aSsl, int aCmd, long aLarg, void *aParg))                            \
    X(SSL, SSL_set1_host, int, (cmnSslConn * aSsl, const char *aHost))                                        \
    X(SSL, SSL_get0_param, cmnSslVerifyParam *, (cmnSslConn * aSsl))                                          \
    X(CRYPTO, X509_VERIFY_PARAM_set1_ip_asc, int, (cmnSslVerifyParam * aParam, const char *aAddress))         \
    X(CRYPTO, X509_verify_cert_error_string, const char *, (long aResult))                                    \
    X(SSL, SSL_pending, int, (const cmnSslConn *aSsl))                                                        \
    X(SSL, SSL_in_init, int, (const cmnSslConn *aSsl))                                                        \
    X(CRYPTO, ERR_peek_error, unsigned long, ())                                                              \
    X(CRYPTO, ERR_clear_error, void, ())

#define CMN_OPENSSL_FIELD(aLib, aName, aResult, aParams) aResult(*m_##aName) aParams;

struct cmnOpenssl {
    vqpDl mSslLib;
    vqpDl mCryptoLib;
    CMN_OPENSSL_FUNCTIONS(CMN_OPENSSL_FIELD)
    uint8_t mInitialized;  // 1 once OPENSSL_init_ssl succeeded
};

#undef CMN_OPENSSL_FIELD

// One row of the lookup table: the name, its library, where its pointer goes in the
// record, and whether the load may go on without it.
struct cmnOpensslFunction {
    const char *mName;
    uint8_t     mLib;
    vqp_bool_t  mOptional;
    size_t      mOffset;
};

extern const cmnOpensslFunction gCmnOpensslFunctions[];
extern const uint32_t           gCmnOpensslFunctionCount;

// The error of the last failed load (code, and its message formatted), kept for every
// later SSL link; before any failure: no error and an empty text. Written only under
// the layer's start lock.
extern uint32_t gSslLibErrorCode;
extern char     gSslLibErrorMsg[VQI_ERROR_MSG_SIZE];

// 0 with *aOpenssl set, or -1 with the error kept (and raised). The library file names
// are "libssl.so" and "libcrypto.so", else "libssl.so.3" and "libcrypto.so.3".
int cmnOpensslInitialize(cmnOpenssl **aOpenssl);
// A null record is a no-op; 0.
int cmnOpensslDestroy(cmnOpenssl **aOpenssl);
// The text of the calling thread's oldest OpenSSL error, copied into aBuffer (thread-
// safe); an empty queue gives aFallback. Without the library: raises the kept load
// error and gives null.
const char *cmnOpensslErrorMessage(cmnOpenssl *aOpenssl, char *aBuffer, size_t aSize, const char *aFallback);
// Raises the kept load error; -1.
int cmnOpensslRaiseLoadError();

struct cmnLinkPeerSSL : cmnLinkPeer {
    cmnLinkDescTCP mDesc;          // socket, peer address and its length, as TCP
    cmnSslCtx     *mSslCtx;        // the client context made by Connect, or null
    cmnSslConn    *mSsl;           // the TLS connection made by Connect, or null
    int32_t        mDispatchInfo;
    cmbBlock      *mPendingBlock;  // bytes received beyond the last packet, or null
};

extern const cmnLinkOp     gCmnLinkPeerOpSSLClient;
extern const cmnLinkPeerOp gCmnLinkPeerPeerOpSSLClient;

// The TLS twin of cmnSockRecv: receives until the block holds aSize bytes, waiting with
// aTimeout only while OpenSSL holds no decrypted bytes. aSock is the link's socket.
int cmnSslSockRecv(cmbBlock *aBlock, cmnLinkPeer *aLink, void *aSock, uint16_t aSize, int64_t aTimeout);

/* ==== end of OpenSSL loading and the SSL peer link ==== */

/* ==== Listening links ==== */

// The waiting endpoint of TCP and UNIX-domain links: Listen binds and listens, Accept
// turns one waiting connection into a new peer link of type PEER_SERVER, owned by the
// caller. Listening on a UNIX path replaces an old socket file there but never removes
// a file of another kind.

struct cmnLinkListenTCP : cmnLinkListen {
    vqpSock mSock;
    int32_t mDispatchInfo;
};

struct cmnLinkListenUNIX : cmnLinkListen {
    vqpSock mSock;
    int32_t mDispatchInfo;
};

extern const cmnLinkOp       gCmnLinkListenOpTCPClient;
extern const cmnLinkListenOp gCmnLinkListenListenOpTCPClient;
extern const cmnLinkOp       gCmnLinkListenOpUNIXClient;
extern const cmnLinkListenOp gCmnLinkListenListenOpUNIXClient;

/* ==== end of Listening links ==== */

/* ==== Steps shared by the socket links ==== */

// The TCP and UNIX-domain links differ only in their address records, how they connect
// and listen, the options they apply and their information texts. Every other step is
// one function here, taking what differs (the socket, the address record and its room,
// the family, the options); each kind's operation tables point at it. The templates
// below fit those functions to the table slots for a kind's record: a peer record has
// mDesc (beginning with the socket mSock, then the address mAddr), mDispatchInfo and
// mPendingBlock; a listening record has mSock and mDispatchInfo.

// Closes the socket when open; a failing close is the "close()" system-function error
// and leaves the handle as it was.
int cmnSockClose(vqpSock *aSock);
// A socket that is not connected any more is no error.
int cmnSockShutdown(vqpSock *aSock, int32_t aDirection);
// Opens a stream socket of aFamily on aSock, lets the address be reused (and, with
// aV6Only, keeps an IPv6 socket to IPv6), binds to aAddr and listens. On a failure
// after the open the socket stays open, for the link's Close.
int cmnSockListen(vqpSock *aSock, int32_t aFamily, const struct sockaddr *aAddr, socklen_t aAddrLen,
                  vqp_bool_t aV6Only, uint32_t aBacklog);
// Raises the resolver's failure aRc with its text ("getaddrinfo" error).
int cmnSockRaiseGetAddrInfo(vqp_rc_t aRc);
// The local address a TCP or InfiniBand listener binds to: mBindAddr, or every address of
// the family mIPv6 asks for, on mPort. The list is the caller's to free.
int cmnListenGetAddrInfo(const cmiTCPListenArg *aArg, struct addrinfo **aList);

// The map steps of the socket kinds: check that the fresh record is of the kind's type
// and implementation aImpl, install the kind's tables (and a peer's local pool).
int cmnLinkPeerMapSock(cmnLink *aLink, int32_t aImpl, const cmnLinkOp *aOp, const cmnLinkPeerOp *aPeerOp);
int cmnLinkListenMapSock(cmnLink *aLink, int32_t aImpl, const cmnLinkOp *aOp, const cmnLinkListenOp *aListenOp);

// Frees the bytes a peer link kept beyond its last packet.
int cmnLinkPeerFreePendingSock(cmnLinkPeer *aLink, cmbBlock **aPendingBlock);
// Sends the whole block, without a time limit; a legacy-framed block goes back to the
// pool once sent.
int cmnLinkPeerSendSock(cmnLinkPeer *aLink, vqpSock *aSock, cmbBlock *aBlock);
// A block from the link's pool with room kept for the header.
int cmnLinkPeerAllocBlockSock(cmnLinkPeer *aLink, cmbBlock **aBlock);
int cmnLinkPeerFreeBlockSock(cmnLinkPeer *aLink, cmbBlock *aBlock);
// Handshake, request and response completion: the socket links have nothing to do.
int cmnLinkPeerNoOpSock(cmnLinkPeer *aLink);
int cmnLinkPeerAllocChannelSock(cmnLinkPeer *aLink, int32_t *aChannelID);
// Formats an information text into the caller's buffer: a text that does not fit is
// "String truncated". aSecond may be null when aFormat has one conversion.
int cmnLinkInfoPrint(char *aBuffer, uint32_t aBufferSize, const char *aFormat, const char *aFirst,
                     const char *aSecond);

// The address keys (0 to 8) of a socket kind's information: the kind's name ("TCP",
// "IB"), the peer's address as connected, and how to read the local one (0 or -1; a
// failure raises mLocalFailure). Other keys are "Unsupported link info key".
struct cmnLinkInfoAddr {
    const char                    *mKind;
    const struct sockaddr_storage *mRemote;
    uint32_t                       mRemoteLen;
    int (*mGetLocal)(void *aSock, struct sockaddr_storage *aAddr, socklen_t *aAddrLen);
    void    *mSock;
    uint32_t mLocalFailure;
    // The shared-memory keys (9 to 11) are asked of a TCP link as of a local one: the
    // local address is read first, so a link without a socket says so before the key is
    // refused. Other kinds refuse them at once.
    vqp_bool_t mShmKeysReadLocal;
};
int cmnLinkInfoPrintAddr(const cmnLinkInfoAddr *aAddr, char *aBuffer, uint32_t aBufferSize, int32_t aKey);

// Where Accept puts a connection: the new link's socket, its address record and that
// record's room, and where the address length goes (null: the kind keeps none).
struct cmnSockAcceptInto {
    void            *mSock;  // the kind's socket (a vqpSock, an rsocket descriptor)
    struct sockaddr *mAddr;
    socklen_t        mAddrSize;
    uint32_t        *mAddrLen;
};

// The accept primitives of a socket kind. mAccept takes one waiting connection into
// aNewSock (0), or raises the kind's accept failure (-1); mDiscard takes one off the
// queue and closes it at once; mAccepted, when set, completes the new descriptor from
// the listening link.
struct cmnSockAcceptOp {
    int (*mAccept)(void *aListenSock, void *aNewSock, struct sockaddr *aAddr, socklen_t *aAddrLen);
    void (*mDiscard)(void *aListenSock);
    void (*mAccepted)(cmnLinkListen *aLink, void *aDesc);
};

extern const cmnSockAcceptOp gCmnSockAcceptOpPlain;  // vqpSock sockets

// Takes one waiting connection into a new PEER_SERVER link of the listener's kind,
// found in that link's descriptor by aInto, and sets its options. When no link can be
// made the connection is still taken off the queue and closed, so that its client sees
// a closed connection instead of hanging.
int cmnLinkListenAcceptSock(cmnLinkListen *aLink, void *aListenSock, cmnLinkPeer **aLinkPeer,
                            cmnSockAcceptInto (*aInto)(void *aDesc), const cmnSockAcceptOp *aOp);

// The socket of a peer or a listening record.
template <class tLink> vqpSock *cmnLinkSockOf(tLink *aLink)
{
    if constexpr (requires { aLink->mDesc.mSock; }) {
        return &aLink->mDesc.mSock;
    } else {
        return &aLink->mSock;
    }
}

template <class tLink> int cmnLinkGetSocketOf(cmnLink *aLink, void **aSocket)
{
    *aSocket = cmnLinkSockOf(static_cast<tLink *>(aLink));
    return 0;
}

template <class tLink> int cmnLinkGetDispatchInfoOf(cmnLink *aLink, void *aDispatchInfo)
{
    *static_cast<int32_t *>(aDispatchInfo) = static_cast<tLink *>(aLink)->mDispatchInfo;
    return 0;
}

template <class tLink> int cmnLinkSetDispatchInfoOf(cmnLink *aLink, void *aDispatchInfo)
{
    static_cast<tLink *>(aLink)->mDispatchInfo = *static_cast<int32_t *>(aDispatchInfo);
    return 0;
}

// A fresh peer: no socket, no address, nothing pending.
template <class tLink> int cmnLinkPeerInitializeOf(cmnLink *aLink)
{
    tLink *sLink         = static_cast<tLink *>(aLink);
    sLink->mDesc         = {};
    sLink->mDesc.mSock   = {-1, VQP_TRUE};
    sLink->mDispatchInfo = 0;
    sLink->mPendingBlock = nullptr;
    return 0;
}

template <class tLink> int cmnLinkPeerCloseOf(cmnLink *aLink)
{
    return cmnSockClose(cmnLinkSockOf(static_cast<tLink *>(aLink)));
}

template <class tLink> int cmnLinkPeerFinalizeOf(cmnLink *aLink)
{
    if (aLink->mOp->mClose(aLink) != 0) {
        return -1;
    }
    tLink *sLink = static_cast<tLink *>(aLink);
    return cmnLinkPeerFreePendingSock(sLink, &sLink->mPendingBlock);
}

template <class tLink> int cmnLinkPeerSetBlockingModeOf(cmnLinkPeer *aLink, vqp_bool_t aBlockingMode)
{
    return cmnSockSetBlockingMode(cmnLinkSockOf(static_cast<tLink *>(aLink)), aBlockingMode);
}

template <class tLink> int cmnLinkPeerGetDescOf(cmnLinkPeer *aLink, void **aDesc)
{
    *aDesc = &static_cast<tLink *>(aLink)->mDesc;
    return 0;
}

template <class tLink> int cmnLinkPeerShutdownOf(cmnLinkPeer *aLink, int32_t aDirection, int32_t)
{
    return cmnSockShutdown(cmnLinkSockOf(static_cast<tLink *>(aLink)), aDirection);
}

template <class tLink>
int cmnLinkPeerRecvOf(cmnLinkPeer *aLink, cmbBlock **aBlock, cmpHeader *aHeader, int64_t aTimeout)
{
    tLink *sLink = static_cast<tLink *>(aLink);
    return cmnLinkPeerRecvSock(aLink, cmnLinkSockOf(sLink), &sLink->mPendingBlock, aBlock, aHeader, aTimeout);
}

template <class tLink> int cmnLinkPeerSendOf(cmnLinkPeer *aLink, cmbBlock *aBlock)
{
    return cmnLinkPeerSendSock(aLink, cmnLinkSockOf(static_cast<tLink *>(aLink)), aBlock);
}

template <class tLink> int cmnLinkPeerCheckOf(cmnLinkPeer *aLink, vqp_bool_t *aIsClosed)
{
    return cmnSockCheck(aLink, cmnLinkSockOf(static_cast<tLink *>(aLink)), aIsClosed);
}

template <class tLink> vqp_bool_t cmnLinkPeerHasPendingRequestOf(cmnLinkPeer *aLink)
{
    return static_cast<tLink *>(aLink)->mPendingBlock != nullptr ? VQP_TRUE : VQP_FALSE;
}

template <class tLink> int cmnLinkPeerGetSndBufSizeOf(cmnLinkPeer *aLink, int32_t *aSize)
{
    return cmnSockGetSndBufSize(cmnLinkSockOf(static_cast<tLink *>(aLink)), aSize);
}

template <class tLink> int cmnLinkPeerSetSndBufSizeOf(cmnLinkPeer *aLink, int32_t aSize)
{
    return cmnSockSetSndBufSize(cmnLinkSockOf(static_cast<tLink *>(aLink)), aSize);
}

template <class tLink> int cmnLinkPeerGetRcvBufSizeOf(cmnLinkPeer *aLink, int32_t *aSize)
{
    return cmnSockGetRcvBufSize(cmnLinkSockOf(static_cast<tLink *>(aLink)), aSize);
}

template <class tLink> int cmnLinkPeerSetRcvBufSizeOf(cmnLinkPeer *aLink, int32_t aSize)
{
    return cmnSockSetRcvBufSize(cmnLinkSockOf(static_cast<tLink *>(aLink)), aSize);
}

// A fresh listener: no socket.
template <class tLink> int cmnLinkListenInitializeOf(cmnLink *aLink)
{
    tLink *sLink         = static_cast<tLink *>(aLink);
    sLink->mSock         = {-1, VQP_TRUE};
    sLink->mDispatchInfo = 0;
    return 0;
}

// A listener's close cannot fail: the socket is gone either way.
template <class tLink> int cmnLinkListenCloseOf(cmnLink *aLink)
{
    vqpSock *sSock = cmnLinkSockOf(static_cast<tLink *>(aLink));
    if (sSock->mHandle != -1) {
        (void)vqpSockClose(sSock);
        sSock->mHandle = -1;
    }
    return 0;
}

template <class tLink> int cmnLinkListenFinalizeOf(cmnLink *aLink) { return aLink->mOp->mClose(aLink) == 0 ? 0 : -1; }

// Where a connection goes in a peer descriptor tDesc: its socket and its address record,
// and the address length when the descriptor keeps one (mAddrLen).
template <class tDesc> cmnSockAcceptInto cmnLinkDescAcceptIntoOf(void *aDesc)
{
    tDesc            *sDesc = static_cast<tDesc *>(aDesc);
    cmnSockAcceptInto sInto = {.mSock     = &sDesc->mSock,
                               .mAddr     = reinterpret_cast<struct sockaddr *>(&sDesc->mAddr),
                               .mAddrSize = (socklen_t)sizeof(sDesc->mAddr),
                               .mAddrLen  = nullptr};
    if constexpr (requires { sDesc->mAddrLen; }) {
        sInto.mAddrLen = &sDesc->mAddrLen;
    }
    return sInto;
}

// Accept of a listening record tLink whose peers keep the descriptor tDesc.
template <class tLink, class tDesc> int cmnLinkListenAcceptOf(cmnLinkListen *aLink, cmnLinkPeer **aLinkPeer)
{
    return cmnLinkListenAcceptSock(aLink, cmnLinkSockOf(static_cast<tLink *>(aLink)), aLinkPeer,
                                   cmnLinkDescAcceptIntoOf<tDesc>, &gCmnSockAcceptOpPlain);
}

// The listening table of a socket link kind: every slot the shared step above.
template <class tLink> constexpr cmnLinkOp cmnLinkListenOpOf(const char *aName)
{
    return {
        .mName            = aName,
        .mInitialize      = cmnLinkListenInitializeOf<tLink>,
        .mFinalize        = cmnLinkListenFinalizeOf<tLink>,
        .mClose           = cmnLinkListenCloseOf<tLink>,
        .mGetSocket       = cmnLinkGetSocketOf<tLink>,
        .mGetDispatchInfo = cmnLinkGetDispatchInfoOf<tLink>,
        .mSetDispatchInfo = cmnLinkSetDispatchInfoOf<tLink>,
    };
}

/* ==== end of Steps shared by the socket links ==== */

/* ==== InfiniBand socket library, rsocket primitives and links ==== */

// InfiniBand links speak the protocol over rsockets, the socket-like interface of the
// RDMA connection library, loaded by name at the layer's first start. A failed load
// does not stop the layer: its error is kept in gIB and raised by every InfiniBand
// connect, listen and accept, while the other kinds of link work on. An rsocket is an
// int descriptor of that library, never a kernel socket handle of ours.

#define CMN_IB_LOAD_ERROR_SIZE 2304

// The level and names of the two RDMA options an InfiniBand peer sets when not zero.
#define CMN_IB_SOL_RDMA          0x10000
#define CMN_IB_OPTION_LATENCY    1000
#define CMN_IB_OPTION_CONCHKSPIN 1001

#include <poll.h>
#include <sys/select.h>

// One per process. The functions are looked up in this order; all eighteen must be there
// for the load to count, even those nothing calls.
struct cmnIB {
    vqpDl mLib;
    int (*rsocket)(int aDomain, int aType, int aProtocol);
    int (*rbind)(int aSocket, const struct sockaddr *aAddr, socklen_t aAddrLen);
    int (*rlisten)(int aSocket, int aBacklog);
    int (*raccept)(int aSocket, struct sockaddr *aAddr, socklen_t *aAddrLen);
    int (*rconnect)(int aSocket, const struct sockaddr *aAddr, socklen_t aAddrLen);
    int (*rshutdown)(int aSocket, int aHow);
    int (*rclose)(int aSocket);
    ssize_t (*rrecv)(int aSocket, void *aBuf, size_t aLen, int aFlags);
    ssize_t (*rsend)(int aSocket, const void *aBuf, size_t aLen, int aFlags);
    ssize_t (*rread)(int aSocket, void *aBuf, size_t aCount);
    ssize_t (*rwrite)(int aSocket, const void *aBuf, size_t aCount);
    int (*rpoll)(struct pollfd *aFds, nfds_t aCount, int aTimeout);
    int (*rselect)(int aCount, fd_set *aRead, fd_set *aWrite, fd_set *aExcept, struct timeval *aTimeout);
    int (*rgetpeername)(int aSocket, struct sockaddr *aAddr, socklen_t *aAddrLen);
    int (*rgetsockname)(int aSocket, struct sockaddr *aAddr, socklen_t *aAddrLen);
    int (*rsetsockopt)(int aSocket, int aLevel, int aName, const void *aValue, socklen_t aLength);
    int (*rgetsockopt)(int aSocket, int aLevel, int aName, void *aValue, socklen_t *aLength);
    int (*rfcntl)(int aSocket, int aCmd, ... /* arg */);
    uint32_t mLoadErrorCode;
    char     mLoadErrorMsg[CMN_IB_LOAD_ERROR_SIZE];
};

extern cmnIB gIB;

// 0 when the library is loaded (also when it was already); -1 with the failure kept in
// gIB. Both run under the layer's start lock.
int cmnIBInitialize();
int cmnIBFinalize();
// 0 when the library is loaded; otherwise raises the error kept at load time and -1.
int cmnIBCheckLoaded();

// The rsocket twins of the socket primitives; aSock is the address of a descriptor.
int cmnSockCheckIB(cmnLink *aLink, int32_t *aSock, vqp_bool_t *aIsClosed);
int cmnSockSetBlockingModeIB(int32_t *aSock, vqp_bool_t aMode);
int cmnSockRecvIB(cmbBlock *aBlock, cmnLinkPeer *aLink, int32_t *aSock, uint16_t aSize, int64_t aTimeout);
int cmnSockSendIB(cmbBlock *aBlock, cmnLinkPeer *aLink, int32_t *aSock, int64_t aTimeout);
int cmnSockGetSndBufSizeIB(int32_t *aSock, int32_t *aSize);
int cmnSockSetSndBufSizeIB(int32_t *aSock, int32_t aSize);
int cmnSockGetRcvBufSizeIB(int32_t *aSock, int32_t *aSize);
int cmnSockSetRcvBufSizeIB(int32_t *aSock, int32_t aSize);

// Connects an rsocket within aTimeout microseconds (whole milliseconds, cut down; none
// without a limit), non-blocking for the wait when aBlocking is set and switched back
// after. The result is the error number, 0 on success; errno holds it too.
vqp_rc_t cmnConnectTimedWait(int32_t aSock, const struct sockaddr *aAddr, socklen_t aAddrLen, int64_t aTimeout,
                             vqp_bool_t aBlocking);

// What a listening InfiniBand link accepts into (GetDesc): the rsocket, the peer's
// address, and the two RDMA options the new link applies when not zero.
struct cmnLinkDescIB {
    int32_t                 mSock;
    struct sockaddr_storage mAddr;
    uint32_t                mAddrLen;
    uint32_t                mLatency;     // from mIBLatency; 0 = not set
    uint32_t                mConChkSpin;  // from mIBConChkSpin; 0 = not set
};

struct cmnLinkPeerIB : cmnLinkPeer {
    cmnLinkDescIB mDesc;
    uint8_t       mBlockingMode;  // 1 while blocking; what the timed connect restores
    int32_t       mDispatchInfo;
    cmbBlock     *mPendingBlock;
};

struct cmnLinkListenIB : cmnLinkListen {
    int32_t  mSock;
    int32_t  mDispatchInfo;
    uint32_t mIBOption[2];  // latency and connection-check spin handed to accepted links
};

extern const cmnLinkOp       gCmnLinkPeerOpIBClient;
extern const cmnLinkPeerOp   gCmnLinkPeerPeerOpIBClient;
extern const cmnLinkOp       gCmnLinkListenOpIBClient;
extern const cmnLinkListenOp gCmnLinkListenListenOpIBClient;

/* ==== end of InfiniBand socket library, rsocket primitives and links ==== */

/* ==== IPC and IPCDA links ==== */

// The shared-memory links of a client on the server's machine. A UNIX-domain socket to
// the server's socket file carries only the channel handshake; then the socket is closed
// and the link works in the server's areas (cmb keeps their layout and attach state). IPC
// copies each packet into and out of the channel's two buffers, ordered by the channel's
// six semaphores; IPCDA leaves the buffers to the protocol context (cmi) and keeps only
// the channel, its two presence semaphores and the optional message queue.
//
// Everything the server sends in the handshake is checked before use: a channel outside
// the channel count, a semaphore value or size that is not positive, or an area smaller
// than its layout is refused with "Protocol marshal error" before anything is read from
// the area. Each link keeps the areas its handshake attached (cmb counts the links of
// each attachment) with the channel count it checked them against, and reaches its
// channel's buffers, its ticket and the IPCDA data area through them only, so a link
// never touches another server's areas, nor anything past its own. The handshakes of a
// process are serialised by gIpcMutex or gIPCDAMutex; outside the handshake a link takes
// no lock. The channel, its semaphore set and the areas are the server's: the client
// never removes them. A semaphore set the server removed counts as a server that has
// gone, and a channel record that no longer shows the link's ticket as a channel the
// server gave to another client: either way the link is closed for good.

#include <mqueue.h>
#include <sys/sem.h>

// The common head of both records; GetDesc returns its address.
struct cmnLinkDescShm {
    vqpSock            mSock;       // the handshake socket; -1 outside Connect..Handshake
    struct sockaddr_un mAddr;
    int32_t            mSemKey;     // key of the channel's semaphore set; -1 before
    int32_t            mSemID;      // -1 before the set is opened
    int32_t            mChannelID;  // -1 before the handshake
    struct semid_ds    mSemInfo;
    uint32_t           mTicket;     // the channel record's ticket at the end of the handshake
    uint8_t            mConnected;
    uint8_t            mAttached;
    int64_t            mTimeout;    // Connect's time limit, also for each handshake read
    cmbShmArea        *mArea;       // the channel area, from the handshake to Finalize
    uint32_t           mChannelCount;  // the channel count mArea was checked against
    int32_t            mSemUndoValue;  // N of the handshake that attached mArea
};

#define CMN_IPC_SEM_OP_COUNT   26
#define CMN_IPCDA_SEM_OP_COUNT 10

// The channel's semaphore operations as the client fills them: entry #k of the table is
// index k - 1. mTimesN marks the entries whose amount is the handshake's value N.
struct cmnLinkShmSemOpRow {
    uint16_t mSemNum;
    int16_t  mOp;
    int16_t  mFlags;
    bool     mTimesN;
};
extern const cmnLinkShmSemOpRow gCmnLinkShmSemOpTable[CMN_IPC_SEM_OP_COUNT];

// Indexes into the table of the operations the client uses.
#define CMN_SEMOP_SERVER_TEST      1   // #2 with #3: succeeds when the server has gone
#define CMN_SEMOP_SERVER_GONE_POST 3   // #4
#define CMN_SEMOP_CLIENT_TAKE      4   // #5
#define CMN_SEMOP_CLIENT_GIVE      9   // #10
#define CMN_SEMOP_REQUEST_TAKE_N   10  // #11
#define CMN_SEMOP_REQUEST_POST     12  // #13
#define CMN_SEMOP_REPLY_WAIT       14  // #15
#define CMN_SEMOP_REQFREE_TAKE     17  // #18
#define CMN_SEMOP_REQFREE_WAIT     18  // #19 with #20
#define CMN_SEMOP_REPLYFREE_TAKE_N 21  // #22
#define CMN_SEMOP_REPLYFREE_POST   25  // #26

struct cmnLinkPeerIPC : cmnLinkPeer {
    cmnLinkDescShm mDesc;
    struct sembuf  mSemOp[CMN_IPC_SEM_OP_COUNT];
    uint8_t       *mPendingRequest;  // the server buffer after a request packet that was not the last
};

struct cmnLinkPeerIPCDA : cmnLinkPeer {
    cmnLinkDescShm mDesc;
    struct sembuf  mSemOp[CMN_IPCDA_SEM_OP_COUNT];
    char           mMessageQName[64];  // "/temp.%d" with the channel number plus 1
    struct mq_attr mMessageQAttr;
    mqd_t          mMessageQ;          // (mqd_t)-1 while not open
    uint8_t        mMessageQFlag;      // 1: the server posts one message per reply
    uint32_t       mMessageQTimeout;   // seconds a reply wait may block on the queue
    cmbShmArea    *mDataArea;          // the simple-query data area, kept as mDesc.mArea
    uint32_t       mDataPartSize;      // bytes of each channel's part of mDataArea
};

extern const cmnLinkOp     gCmnLinkPeerClientOpIPC;
extern const cmnLinkPeerOp gCmnLinkPeerPeerClientOpIPC;
extern const cmnLinkOp     gCltCmnLinkPeerClientOpIPCDA;
extern const cmnLinkPeerOp gCltCmnLinkPeerPeerClientOpIPCDA;

// Fill the record's semaphore operations from the table and the stored value N.
void cmnLinkPeerSetOperation(cmnLinkPeerIPC *aLink);
void cmnLinkPeerSetOperationIPCDA(cmnLinkPeerIPCDA *aLink);
// The IPC handshake's one wait for the server's first post, bounded by Connect's limit.
int cmnLinkPeerSyncClientIPC(cmnLinkPeerIPC *aLink);
// Waits for the server's post on semaphore 3 (a reply packet) up to aTimeout, asking
// between short waits whether the server is still there: 0; -1 with "Timed out" when the
// limit passed, "Connection closed" when the server has gone.
int cmnLinkPeerWaitReplyClientIPC(cmnLinkPeerIPC *aLink, int64_t aTimeout);

// The channel's first and second buffer in the link's IPCDA channel area: the client
// reads replies from the first and writes requests into the second; and the channel's
// part of the link's data area, of aLink->mDataPartSize bytes. Null while the link holds
// no area.
uint8_t *cmnLinkPeerGetReadBlock(const cmnLinkPeerIPCDA *aLink);
uint8_t *cmnLinkPeerGetWriteBlock(const cmnLinkPeerIPCDA *aLink);
uint8_t *cmnLinkPeerGetSimpleQueryData(const cmnLinkPeerIPCDA *aLink);

// Steps both shared-memory links share.
// Connect on the server's socket file; the time limit is kept for the handshake reads.
int cmnLinkShmConnect(cmnLinkDescShm *aDesc, const char *aPath, int64_t aTimeout);
// Socket I/O of the handshake: the whole text, or the whole fixed-size reply; a failure,
// a short transfer or the time limit is "Connection closed".
int cmnLinkShmSend(cmnLinkDescShm *aDesc, const void *aData, uint32_t aSize);
int cmnLinkShmRecv(cmnLinkDescShm *aDesc, void *aData, uint32_t aSize);
// Opens the channel's set as the handshake asks: a new key with aCount semaphores, a
// known key when no set is open; then the status query. -1 without an error of its own.
int cmnLinkShmOpenSemSet(cmnLinkDescShm *aDesc, int32_t aKey, int32_t aCount);
// semop repeated on EINTR: 0 or the errno of the failure.
int cmnLinkShmSemOp(int32_t aSemID, struct sembuf *aOps, uint32_t aCount);
// The server test (#2 with #3): 1 gone (or its set removed), 0 present, -1 failed with
// "Unable to execute operations on a semaphore".
int cmnLinkShmServerGone(int32_t aSemID, struct sembuf *aTestPair);
// Raises "Connection closed" for a set that was removed, the semaphore message otherwise.
int cmnLinkShmRaiseSemOp(int aErrno);
// Closes the handshake socket when open; a failing close keeps the handle.
int cmnLinkShmCloseSocket(cmnLinkDescShm *aDesc);
// Refuses a handshake reply whose numbers the client cannot use.
int cmnLinkShmCheckReply(int32_t aChannelCount, int32_t aSemUndoValue, int32_t aChannelID);
// A fresh record head: no socket, no channel, no set.
void cmnLinkShmInitDesc(cmnLinkDescShm *aDesc);
// The handshake's attachment: aArea, checked to hold aChannelCount channels, replaces
// the area the link held; -1 with "Protocol marshal error" (aArea detached) when it is
// smaller than that.
int cmnLinkShmKeepArea(cmnLinkDescShm *aDesc, cmbShmArea *aArea, int32_t aChannelCount, int32_t aSemUndoValue);
// The two buffers of a channel: IPC writes its requests into the first and reads the
// replies from the second, IPCDA the other way round.
#define CMN_SHM_BUFFER_FIRST  0u
#define CMN_SHM_BUFFER_SECOND 1u
// Buffer aWhich of the link's channel in its area; null while the link holds no area.
uint8_t *cmnLinkShmBuffer(const cmnLinkDescShm *aDesc, uint32_t aWhich);
// The ticket of the link's channel record in its area.
uint32_t cmnLinkShmReadTicket(const cmnLinkDescShm *aDesc);
// The channel record still shows the link's ticket; false while the link holds no area.
bool cmnLinkShmTicketHolds(const cmnLinkDescShm *aDesc);
// Gives back what the link holds of the channel, operation by operation. A set the
// server removed holds nothing any more: no failure, or the link could never be freed
// after its server died.
int cmnLinkShmGiveBack(cmnLinkDescShm *aDesc, struct sembuf *aOps, uint32_t aCount);
// The link's Check: 0 with closed false while the server is there; -1 with closed true
// and "Connection closed" when it has gone, or the semaphore message.
int cmnLinkShmCheck(cmnLinkDescShm *aDesc, struct sembuf *aTestPair, vqp_bool_t *aIsClosed);
// The link's information text: keys 0, 1 and the kind's own key give aText.
int cmnLinkShmGetInfo(char *aBuffer, uint32_t aBufferSize, int32_t aKey, int32_t aOwnKey, const char *aText);
// Connect of a shared-memory record tLink, on the path of the connect argument.
template <class tLink> int cmnLinkShmConnectOf(cmnLinkPeer *aLink, cmiConnectArg *aConnectArg, int64_t aTimeout, int32_t)
{
    return cmnLinkShmConnect(&static_cast<tLink *>(aLink)->mDesc, aConnectArg->mUNIX.mFilePath, aTimeout);
}
// Refuses an attached area smaller than aNeeded bytes.
int cmnLinkShmCheckArea(const cmbShmArea *aArea, uint64_t aNeeded);

// Waiting for a server on the machine: a wait is bounded by the connection's time limit,
// and asks at least this often whether the server is still there, so that a server that
// died is noticed within about this time whatever the wait waits on.
#define CMN_SHM_PRESENCE_EVERY_US 100000
// The monotonic clock in microseconds, and the end of a time limit counted from now
// (VQP_TIME_INFINITE, or a negative limit, has none: VQP_TIME_INFINITE).
int64_t cmnLinkShmNowUs();
int64_t cmnLinkShmDeadline(int64_t aTimeout);
// What is left of a time limit, cut to aSlice: 0 once the deadline has passed.
int64_t cmnLinkShmSlice(int64_t aDeadline, int64_t aSlice);

/* ==== end of IPC and IPCDA links ==== */
