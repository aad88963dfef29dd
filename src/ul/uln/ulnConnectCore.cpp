// The connect core: where to connect, the physical link, and the logical connect.
#include "ul/uln/ulnConnect.h"

#include <unistd.h>

#include <cstring>

#include "cm/cmi/cmi.h"
#include "core/vqe/vqe.h"
#include "ul/uln/ulnConnAttribute.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnFailover.h"
#include "ul/uln/ulnObject.h"
#include "ul/uln/ulnProperty.h"
#include "ul/uln/ulnPtContext.h"
#include "ul/uln/ulnRequestWriters.h"
#include "ul/uln/ulnSetConnectAttr.h"
#include "ul/uln/ulnTraceLog.h"

namespace {

// Driver errors of the connect core (each equals its error-table row's code).

// The port variable of each host-and-port link kind and the errors it gives.
struct PortVariable {
    // The connect core finds its row by this link kind, while ulnDrvConnPortFromEnv searches by
    // mConnType, so both must be unique in the table.
    uint32_t    mLinkImpl;
    const char *mName;
    uint32_t    mUnsetCode;    // HY000 "Neither PORT_NO ... nor <name> ... has been set."
    uint32_t    mInvalidCode;  // HY024 "... <name> does not have a valid value : <0%s>."
    uint32_t    mConnType;     // the CONNTYPE the connect core sets when none was
};

// A new host-and-port link kind needs a row here and a case in connectPhysical: fillHostArg
// asserts that the kind it is called for has a row.
const PortVariable kPortVariables[] = {
    {.mLinkImpl = CMN_LINK_IMPL_TCP, .mName = "ZEPHALON_PORT_NO", .mUnsetCode = ULN_EI_HY000_PORT_UNSET,
     .mInvalidCode = ULN_EI_HY024_PORT_INVALID, .mConnType = ULN_CONNTYPE_TCP},
    {.mLinkImpl = CMN_LINK_IMPL_SSL, .mName = "ZEPHALON_SSL_PORT_NO", .mUnsetCode = ULN_EI_HY000_SSL_PORT_UNSET,
     .mInvalidCode = ULN_EI_HY024_SSL_PORT_INVALID, .mConnType = ULN_CONNTYPE_SSL},
    {.mLinkImpl = CMN_LINK_IMPL_IB, .mName = "ZEPHALON_IB_PORT_NO", .mUnsetCode = ULN_EI_HY000_IB_PORT_UNSET,
     .mInvalidCode = ULN_EI_HY024_IB_PORT_INVALID, .mConnType = ULN_CONNTYPE_IB},
};

// The connect core reads at most this many characters of a port variable.
const int32_t kPortVariableMax = 10;

// Checked after every digit, so the running value never passes 65,535 * 10 + 9 = 655,359 and
// cannot overflow 32 bits.
const uint16_t kMaxPort = 65535;

// Gives null for a link kind without a port, such as UNIX or IPC; the caller has to rule that out.
const PortVariable *portVariableOf(uint32_t aLinkImpl)
{
    for (const PortVariable &sVariable : kPortVariables) {
        if (sVariable.mLinkImpl == aLinkImpl) {
            return &sVariable;
        }
    }
    return nullptr;
}

// Seconds to microseconds. The cast comes before the multiplication, because a signed 32-bit
// product would overflow from 2,148 seconds on. The same limit bounds the link's connect and the
// wait for the server's replies.
int64_t loginTimeoutUsec(ulnDbc *aDbc) { return (int64_t)ulnDbcGetLoginTimeout(aDbc) * 1000000; }

// Tests only that the variable is there; neither its text nor the directory it names is looked at.
vqp_bool_t hasZephalonHome(void)
{
    char *sHome = nullptr;
    return vqpEnvGet("ZEPHALON_HOME", &sHome) == 0 && sHome != nullptr ? VQP_TRUE : VQP_FALSE;
}

// DSN, when nobody gave one: the local host's name.
int32_t setDsnToHostName(ulnFnContext *aFnContext)
{
    // A failed lookup and an empty name are treated alike, and both fall back to "localhost".
    char sName[256] = "";
    if (vqpSysGetHostName(sName, sizeof(sName)) != 0 || sName[0] == '\0') {
        std::strcpy(sName, "localhost");
    }
    // Stored by the attribute setter and not merely returned, since fillHostArg reads mDsn from
    // the connection right afterwards.
    return ulnSetConnAttrById(aFnContext, ULN_CONN_ATTR_DSN, sName, (int32_t)std::strlen(sName));
}

// The port a link kind's variable gives, by the port rule.
int32_t readPortVariable(ulnFnContext *aFnContext, const PortVariable *aVariable, uint32_t *aPort)
{
    char *sValue = nullptr;
    if (vqpEnvGet(aVariable->mName, &sValue) != 0 || sValue == nullptr) {
        (void)ulnError(aFnContext, aVariable->mUnsetCode);
        return -1;
    }
    // Only the first ten characters count, which leaves room for a five-digit port with five
    // blanks or zeros before it; whatever follows is not looked at.
    int32_t sLength = (int32_t)strnlen(sValue, kPortVariableMax);
    if (ulnDrvConnStrToInt(sValue, sLength, aPort) != 0) {
        (void)ulnError(aFnContext, aVariable->mInvalidCode, sValue);
        return -1;
    }
    return 0;
}

// The port of a host-and-port link: PORT_NO, or the link kind's variable when it is 0.
int32_t resolvePort(ulnFnContext *aFnContext, ulnDbc *aDbc, const PortVariable *aVariable)
{
    // A PORT_NO on the connection wins, and then the environment is not read, so an unset or
    // invalid variable does no harm.
    if (aDbc->mPortNumber != 0) {
        return 0;
    }
    uint32_t sPort = 0;
    if (readPortVariable(aFnContext, aVariable, &sPort) != 0) {
        return -1;
    }
    // The port goes onto the handle, where fillHostArg picks it up; a later connect on this handle
    // finds it non-zero and does not read the variable again.
    ulnDbcSetPortNumber(aDbc, sPort);
    return 0;
}

// Host, port and settings of a TCP, SSL or InfiniBand link.
int32_t fillHostArg(ulnFnContext *aFnContext, ulnDbc *aDbc)
{
    // connectPhysical comes here for TCP, SSL and InfiniBand only, and each of them has a row, so
    // a null here means that its switch and the table disagree.
    const PortVariable *sVariable = portVariableOf(aDbc->mCmiLinkImpl);
    VQE_ASSERT(sVariable != nullptr);
    const char *sHost = nullptr;
    uint16_t    sPort = 0;
    // With a server list, the current failover address supplies both host and port, and DSN,
    // PORT_NO and the port variable are not consulted. Without a list, or when no current address
    // is to be had, the connection's own attributes decide.
    if (aDbc->mAlternateServers == nullptr || ulnFailoverGetCurrentAddress(aDbc, &sHost, &sPort) != 0) {
        // The test is on DSN alone: it is filled in even when a server name is set, although that
        // name is then the one used as the host.
        if (aDbc->mDsn == nullptr && setDsnToHostName(aFnContext) != 0) {
            return -1;
        }
        if (resolvePort(aFnContext, aDbc, sVariable) != 0) {
            return -1;
        }
        // The server name goes before the DSN, which serves as the host only when no server name
        // was given.
        sHost = aDbc->mServerName != nullptr ? aDbc->mServerName : aDbc->mDsn;
        sPort = (uint16_t)aDbc->mPortNumber;
    }
    cmiConnectArg *sArg = ulnDbcGetConnectArg(aDbc);
    // The argument belongs to the connection and is filled anew for each attempt; clearing it
    // keeps values of an earlier attempt or of another link kind out. It takes pointers to the
    // connection's texts, so these must stay in place until cmiConnect has run.
    std::memset(sArg, 0, sizeof(*sArg));
    // TCP, SSL and InfiniBand arguments begin with the same four members.
    sArg->mTCP.mBindAddr   = aDbc->mSockBindAddr;
    sArg->mTCP.mHost       = sHost;
    sArg->mTCP.mPort       = sPort;
    // Only the value 1 asks for IPv6 first; any other value, an unset mark included, counts as no.
    sArg->mTCP.mPreferIPv6 = aDbc->mPreferIPv6 == 1 ? 1 : 0;
    // The members past the common four differ by kind and may be written only for the kind in use.
    // TCP has none to add.
    if (aDbc->mCmiLinkImpl == CMN_LINK_IMPL_SSL) {
        sArg->mSSL.mSslCert   = ulnDbcGetSslCert(aDbc);
        sArg->mSSL.mSslCa     = ulnDbcGetSslCa(aDbc);
        sArg->mSSL.mSslCaPath = ulnDbcGetSslCaPath(aDbc);
        sArg->mSSL.mSslCipher = ulnDbcGetSslCipher(aDbc);
        sArg->mSSL.mSslKey    = ulnDbcGetSslKey(aDbc);
        sArg->mSSL.mSslVerify = ulnDbcGetSslVerify(aDbc);
    } else if (aDbc->mCmiLinkImpl == CMN_LINK_IMPL_IB) {
        sArg->mIB.mIBLatency    = aDbc->mIBLatency;
        sArg->mIB.mIBConChkSpin = aDbc->mIBConChkSpin;
    }
    // A CONNTYPE that is already set stays; otherwise the row's type is recorded, so that the
    // connection tells which kind was used.
    if (aDbc->mConnType == ULN_CONNTYPE_NONE) {
        ulnDbcSetConnType(aDbc, sVariable->mConnType);
    }
    return 0;
}

// The socket file of a UNIX, IPC or IPCDA link.
int32_t fillFileArg(ulnFnContext *aFnContext, ulnDbc *aDbc)
{
    uint32_t sImpl = aDbc->mCmiLinkImpl;
    // IPC and IPCDA go through the setter once more, and a refusal there ends the connect with
    // HY024 before any path is filled in. UNIX skips this step.
    if (sImpl != CMN_LINK_IMPL_UNIX && ulnDbcSetCmiLinkImpl(aDbc, sImpl) != 0) {
        (void)ulnError(aFnContext, ULN_EI_HY024_CONNTYPE, (int32_t)sImpl);
        return -1;
    }
    // Required for all three file links, even though the path itself is taken from the connection.
    if (hasZephalonHome() != VQP_TRUE) {
        (void)ulnError(aFnContext, ULN_EI_HY024_NO_HOME);
        return -1;
    }
    cmiConnectArg *sArg = ulnDbcGetConnectArg(aDbc);
    std::memset(sArg, 0, sizeof(*sArg));
    switch (sImpl) {
    case CMN_LINK_IMPL_UNIX:
        sArg->mUNIX.mFilePath = aDbc->mUnixdomainFilepath;
        // UNIX keeps a CONNTYPE that is already set, whereas IPC and IPCDA below overwrite it with
        // their own.
        if (aDbc->mConnType == ULN_CONNTYPE_NONE) {
            ulnDbcSetConnType(aDbc, ULN_CONNTYPE_UNIX);
        }
        break;
    case CMN_LINK_IMPL_IPC:
        sArg->mIPC.mFilePath = aDbc->mIpcFilepath;
        ulnDbcSetConnType(aDbc, ULN_CONNTYPE_IPC);
        break;
    // This can only be IPCDA, as connectPhysical sends no other kinds here than the three.
    default:
        sArg->mIPCDA.mFilePath = aDbc->mIPCDAFilepath;
        ulnDbcSetConnType(aDbc, ULN_CONNTYPE_IPCDA);
        break;
    }
    return 0;
}

// Settles the link kind, fills the argument, allocates the link and connects it, in that order,
// because each step uses the result of the one before. On failure it returns at once and leaves
// closing the link to ulnConnectCore.
int32_t connectPhysical(ulnFnContext *aFnContext, ulnDbc *aDbc)
{
    // No kind chosen means TCP. This must come before the switch, which has no case for the
    // invalid kind and would assert.
    if (aDbc->mCmiLinkImpl == CMI_LINK_IMPL_INVALID && ulnDbcSetCmiLinkImpl(aDbc, CMN_LINK_IMPL_TCP) != 0) {
        (void)ulnError(aFnContext, ULN_EI_HY024_CONNTYPE, (int32_t)CMN_LINK_IMPL_TCP);
        return -1;
    }
    int32_t sResult = 0;
    switch (aDbc->mCmiLinkImpl) {
    case CMN_LINK_IMPL_TCP:
    case CMN_LINK_IMPL_SSL:
    case CMN_LINK_IMPL_IB: sResult = fillHostArg(aFnContext, aDbc); break;
    case CMN_LINK_IMPL_UNIX:
    case CMN_LINK_IMPL_IPC:
    case CMN_LINK_IMPL_IPCDA: sResult = fillFileArg(aFnContext, aDbc); break;
    default: VQE_ASSERT(0); return -1;
    }
    if (sResult != 0) {
        return -1;
    }
    // Done after the argument is complete, so a missing port variable or home directory fails
    // before a link is allocated.
    if (ulnDbcAllocNewLink(aDbc) != 0) {
        (void)ulnError(aFnContext, ULN_EI_HY013_MEMORY, "ulnConnectCorePhysicalConn");
        return -1;
    }
    if (cmiConnect(&aDbc->mPtContext.mCmiPtContext, ulnDbcGetConnectArg(aDbc), loginTimeoutUsec(aDbc),
                   CMN_LINK_OPTION_LINGER) != 0) {
        (void)ulnErrHandleCmError(aFnContext, nullptr);
        return -1;
    }
    // This result is the result of the whole step: if the setting fails, the connect fails
    // although the link is open, and ulnConnectCore closes it.
    return ulnDbcSetSockRcvBufBlockRatio(aFnContext, aDbc->mSockRcvBufBlockRatio);
}

}  // namespace

// Reads "  20300 x" as 20300: the leading blanks are skipped, the blank after the digits ends the
// number, and the "x" is never reached.
int32_t ulnDrvConnStrToInt(const char *aText, int32_t aLength, uint32_t *aResult)
{
    uint32_t sValue = 0;
    for (int32_t i = 0; i < aLength; i++) {
        char sChr = aText[i];
        if (sChr == ' ') {
            if (sValue != 0) {
                break;
            }
            continue;
        }
        // Signs are refused too, so "-1" and "+80" both fail.
        if (sChr < '0' || sChr > '9') {
            return -1;
        }
        // With "65536" the value is 6553 after four digits and passes; the fifth makes it 65,536
        // and the text is refused.
        sValue = sValue * 10 + (uint32_t)(sChr - '0');
        // A port has 16 bits: a larger number would reach the link cut to another port.
        if (sValue > kMaxPort) {
            return -1;
        }
    }
    *aResult = sValue;
    return 0;
}

int32_t ulnDrvConnPortFromEnv(ulnFnContext *aFnContext, uint32_t aConnType, uint32_t *aPort)
{
    // 1 is TCP's CONNTYPE here, so a connection without a type gets the same default as in
    // connectPhysical.
    uint32_t sConnType = (aConnType == 0) ? 1 : aConnType;
    for (const PortVariable &sVariable : kPortVariables) {
        if (sVariable.mConnType == sConnType) {
            return readPortVariable(aFnContext, &sVariable, aPort);
        }
    }
    // Callers may ask only for a CONNTYPE that has a row; the file links have no port variable.
    VQE_ASSERT(0);
    return -1;
}

void ulnClosePhysicalConn(ulnDbc *aDbc)
{
    // Does nothing without a link. The link object stays in mLink after closing, and freeing it is
    // a separate step (ulnDbcFreeLink). Failures of the shutdown or the close are ignored.
    if (aDbc->mLink != nullptr) {
        (void)cmiShutdownLink(aDbc->mLink, CMN_DIRECTION_RDWR);
        (void)cmiCloseLink(aDbc->mLink);
    }
}

// Tries the connection's address first, physical link and then logical connect. When either fails,
// the link is closed and connect-time failover gets its turn, whose success counts as success of
// this call. Only when that fails as well is the link freed and -1 returned.
int32_t ulnConnectCore(ulnDbc *aDbc, ulnFnContext *aFnContext)
{
    if (connectPhysical(aFnContext, aDbc) == 0) {
        // Set as soon as the link is up, ahead of the ConnectEx exchange; a failure of that
        // exchange takes it back below.
        aDbc->mIsConnected = 1;
        if (ulnConnectCoreLogicalConn(aFnContext) == 0) {
            return 0;
        }
    }
    // Flag and link are reset before failover starts, so that it does not begin on a half-open
    // connection.
    aDbc->mIsConnected = 0;
    ulnClosePhysicalConn(aDbc);
    if (ulnFailoverDoCTF(aFnContext) == 0) {
        return 0;
    }
    // Failover works on the same connection, so the flag is cleared again after it fails, whatever
    // its attempts left there.
    aDbc->mIsConnected = 0;
    // Unlike the first cleanup, this one also frees the link, as no further attempt follows.
    if (aDbc->mLink != nullptr) {
        ulnClosePhysicalConn(aDbc);
        (void)ulnDbcFreeLink(aDbc);
    }
    return -1;
}

/* ---- the logical connect ---- */

int32_t ulnDrvConnSendConnectReq(ulnFnContext *aFnContext, ulnPtContext *aPtContext)
{
    ulnDbc *sDbc = ulnDiagFindDbc(aFnContext->mHandle.mObj);
    if (sDbc == nullptr) {
        // Without a connection only the return code is set; no diagnostic is added.
        aFnContext->mSqlReturn = SQL_INVALID_HANDLE;
        return -1;
    }
    const char *sTexts[3] = {sDbc->mCurrentCatalog, sDbc->mUserName, sDbc->mPassword};
    uint16_t    sLengths[3];
    for (int i = 0; i < 3; i++) {
        // A null text is sent with length 0. The bound makes the cast exact: a text of 65,536
        // characters is cut to 65,535, where an unbounded length would wrap to 0.
        sLengths[i] = sTexts[i] == nullptr ? 0 : (uint16_t)strnlen(sTexts[i], ULN_CONNECT_TEXT_MAX);
    }
    int32_t sRc = ulnWriteConnectExREQ(aFnContext, aPtContext, sTexts[0], sLengths[0], sTexts[1], sLengths[1],
                                       sTexts[2], sLengths[2], sDbc->mPrivilege == 1 ? 1 : 0);
    // The request holds the password: its block is wiped when it goes back to its pool.
    if (aPtContext->mCmiPtContext.mWriteBlock != nullptr) {
        // Marked whatever sRc says, since a write that failed partway may already have put some of
        // the text into the block.
        aPtContext->mCmiPtContext.mWriteBlock->mSecret = 1;
    }
    return sRc;
}

namespace {

// Values the property series sends that the connection does not hold.
struct SeriesValues {
    // The two numbers are handed to the request writer by address, so this object must live as
    // long as the series is being written; writeSeries keeps one for the whole loop.
    uint64_t mProtocolVersion;
    uint64_t mProcessId;
    char     mClientType[64];
};

// A step of the series: a property request, or a step of its own (mRun).
struct SeriesStep {
    // Zero and without meaning in a step that has mRun.
    uint16_t mPropertyID;
    // Null when the value comes from the connection, through the field named in the property's
    // table row.
    const void *(*mClientValue)(const SeriesValues *aValues);  // for the client's own facts
    // Any result but 0 ends the series and with it the connect.
    int32_t (*mRun)(ulnFnContext *aFnContext, ulnDbc *aDbc);
    void (*mTrace)(ulnFnContext *aFnContext, ulnDbc *aDbc);    // after the request, when set
};

// The module stays on the connection, so a later connect on the same handle skips the lookup.
int32_t lookUpWcharModule(ulnFnContext *aFnContext, ulnDbc *aDbc)
{
    if (aDbc->mWcharLangModule != nullptr || mtlModuleByName(&aDbc->mWcharLangModule, "UTF16", 5) == 0) {
        return 0;
    }
    (void)ulnError(aFnContext, ULN_EI_HY013_MEMORY, "ulnConnectCoreLogicalConn");
    return -1;
}

// Replaces only the unset mark, so a value that was given stays. Neither attribute has a request
// in the series: this changes the handle and sends nothing.
int32_t takeTableDefaults(ulnFnContext *aFnContext, ulnDbc *aDbc)
{
    (void)aFnContext;
    if (aDbc->mDeferPrepares == ULN_DBC_UNSET_BYTE) {
        aDbc->mDeferPrepares = (uint8_t)gUlnConnAttrTable[ULN_CONN_ATTR_DEFER_PREPARES].mDefValue;
    }
    if (aDbc->mSslVerify == ULN_DBC_UNSET_BYTE) {
        aDbc->mSslVerify = (uint8_t)gUlnConnAttrTable[ULN_CONN_ATTR_SSL_VERIFY].mDefValue;
    }
    return 0;
}

// The name the shard property records have always carried in the caller column.
constexpr const char kShardPropertyTraceCaller[] = "ulnDrvConnInitialPropertySet";

// Prints the pin as its top 8 bits, bits 32 to 47 and the low 32 bits: 0x0100000200000003 gives
// [1-2-3]. Bits 48 to 55 are not shown.
void traceShardPin(ulnFnContext *aFnContext, ulnDbc *aDbc)
{
    uint64_t sPin = (uint64_t)aDbc->mShardDbcCxt.mShardPin;
    ULN_TRACE_LOG(aFnContext, ULN_TRACE_LOG_LEVEL_LOW, nullptr, 0, kShardPropertyTraceCaller,
                  " ShardPin send to node: [%u-%u-%u]", (uint32_t)(sPin >> 56), (uint32_t)((sPin >> 32) & 0xFFFF),
                  (uint32_t)(sPin & 0xFFFFFFFFu));
}

void traceShardMetaNumber(ulnFnContext *aFnContext, ulnDbc *aDbc)
{
    ULN_TRACE_LOG(aFnContext, ULN_TRACE_LOG_LEVEL_LOW, nullptr, 0, kShardPropertyTraceCaller,
                  " ShardMetaNumber send to node: [%llu]", (unsigned long long)aDbc->mShardDbcCxt.mShardMetaNumber);
}

// The client's own facts: texts are returned as they are, numbers by address, and the request
// writer gets either as an untyped pointer.
const void *packageVersion(const SeriesValues *) { return ULN_CLIENT_PACKAGE_VERSION; }
const void *protocolVersion(const SeriesValues *aValues) { return &aValues->mProtocolVersion; }
const void *processId(const SeriesValues *aValues) { return &aValues->mProcessId; }
const void *clientType(const SeriesValues *aValues) { return aValues->mClientType; }

// Each form sets all four members. A request step must leave mRun null, because both writeSeries
// and the compile-time check tell the two sorts of step apart by it.
#define ULN_SEND(aId)                 {.mPropertyID = aId, .mClientValue = nullptr, .mRun = nullptr, .mTrace = nullptr}
#define ULN_SEND_TRACED(aId, aTrace)  {.mPropertyID = aId, .mClientValue = nullptr, .mRun = nullptr, .mTrace = aTrace}
#define ULN_SEND_CLIENT(aId, aValue)  {.mPropertyID = aId, .mClientValue = aValue, .mRun = nullptr, .mTrace = nullptr}
#define ULN_RUN(aRun)                 {.mPropertyID = 0, .mClientValue = nullptr, .mRun = aRun, .mTrace = nullptr}

// The series in the order the server expects it; each property is sent by its row's rule.
constexpr SeriesStep kSeries[] = {
    ULN_SEND(ULN_PROPERTY_SHARD_NODE_NAME),
    ULN_SEND_TRACED(ULN_PROPERTY_SHARD_PIN, traceShardPin),
    ULN_SEND_TRACED(ULN_PROPERTY_SHARD_META_NUMBER, traceShardMetaNumber),
    ULN_SEND(ULN_PROPERTY_GLOBAL_TRANSACTION_LEVEL),
    ULN_SEND(ULN_PROPERTY_SHARD_CLIENT),
    ULN_SEND(ULN_PROPERTY_SHARD_SESSION_TYPE),
    ULN_SEND_CLIENT(ULN_PROPERTY_CLIENT_PACKAGE_VERSION, packageVersion),
    ULN_SEND_CLIENT(ULN_PROPERTY_PROTOCOL_VERSION, protocolVersion),
    ULN_SEND_CLIENT(ULN_PROPERTY_CLIENT_PID, processId),
    ULN_SEND(ULN_PROPERTY_APP_INFO),
    ULN_SEND_CLIENT(ULN_PROPERTY_CLIENT_TYPE, clientType),
    ULN_SEND(ULN_PROPERTY_NLS),
    ULN_SEND(ULN_PROPERTY_SERVER_FLAG),
    ULN_SEND(ULN_PROPERTY_NLS_NCHAR_LITERAL_REPLACE),
    ULN_SEND(ULN_PROPERTY_SHARD_LINKER_TYPE),
    ULN_SEND(ULN_PROPERTY_NLS_CHARACTERSET),
    ULN_SEND(ULN_PROPERTY_NLS_NCHAR_CHARACTERSET),
    ULN_RUN(lookUpWcharModule),
    ULN_SEND(ULN_PROPERTY_DATE_FORMAT),
    ULN_SEND(ULN_PROPERTY_TIME_ZONE),
    ULN_SEND(ULN_PROPERTY_AUTOCOMMIT),
    ULN_SEND(ULN_PROPERTY_EXPLAIN_PLAN),
    ULN_SEND(ULN_PROPERTY_OPTIMIZER_MODE),
    ULN_SEND(ULN_PROPERTY_STACK_SIZE),
    ULN_SEND(ULN_PROPERTY_QUERY_TIMEOUT),
    ULN_SEND(ULN_PROPERTY_DDL_TIMEOUT),
    ULN_SEND(ULN_PROPERTY_UTRANS_TIMEOUT),
    ULN_SEND(ULN_PROPERTY_FETCH_TIMEOUT),
    ULN_SEND(ULN_PROPERTY_IDLE_TIMEOUT),
    ULN_SEND(ULN_PROPERTY_HEADER_DISPLAY_MODE),
    ULN_SEND(ULN_PROPERTY_MAX_STATEMENTS_PER_SESSION),
    ULN_SEND(ULN_PROPERTY_FAILOVER_SOURCE),
    ULN_SEND(ULN_PROPERTY_SERVER_PACKAGE_VERSION),
    ULN_SEND(ULN_PROPERTY_LOB_CACHE_THRESHOLD),
    ULN_SEND(ULN_PROPERTY_ISOLATION_LEVEL),
    ULN_RUN(takeTableDefaults),
    ULN_SEND(ULN_PROPERTY_MESSAGE_CALLBACK),
};

#undef ULN_SEND
#undef ULN_SEND_TRACED
#undef ULN_SEND_CLIENT
#undef ULN_RUN

// Every property the series sends has a row that says how, and every row sent at connect
// time is in the series exactly once.
constexpr bool seriesMatchesTable()
{
    // First direction, from series to table: steps with their own function have no property and
    // are passed over.
    for (const SeriesStep &sStep : kSeries) {
        if (sStep.mRun != nullptr) {
            continue;
        }
        // The row count serves as "not found", since no index can reach it.
        size_t sRow = gUlnPropertyCount;
        for (size_t i = 0; i < gUlnPropertyCount; i++) {
            sRow = gUlnPropertyTable[i].mID == sStep.mPropertyID ? i : sRow;
        }
        // The last test compares two facts that must go together: a row without a connection field
        // needs a client value in its step, and a row with a field must not have one.
        if (sRow == gUlnPropertyCount || gUlnPropertyTable[sRow].mRule == ulnPropertyRule::NotSent ||
            (gUlnPropertyTable[sRow].mField == ulnPropertyField::None) != (sStep.mClientValue != nullptr)) {
            return false;
        }
    }
    // Second direction, from table to series: this finds a row that was forgotten, listed twice,
    // or listed although its rule says it is not sent.
    for (const ulnPropertyRow &sRow : gUlnPropertyTable) {
        int sTimes = 0;
        for (const SeriesStep &sStep : kSeries) {
            sTimes += sStep.mRun == nullptr && sStep.mPropertyID == sRow.mID ? 1 : 0;
        }
        if (sTimes != (sRow.mRule == ulnPropertyRule::NotSent ? 0 : 1)) {
            return false;
        }
    }
    return true;
}
// Adding a property to only one of the two tables stops the build here. sendProperty relies on
// this when it uses the row it finds without testing for null.
static_assert(seriesMatchesTable(), "the connect series and the property table agree");

// Ends in one of three ways: a set request with a value, nothing at all, or a get request asking
// the server for its value.
int32_t sendProperty(ulnFnContext *aFnContext, ulnDbc *aDbc, ulnPtContext *aPtContext, const SeriesStep &aStep,
                     const SeriesValues *aValues)
{
    const ulnPropertyRow *sRow = ulnPropertyFind(aStep.mPropertyID);
    bool sSet = false;
    const void *sValue = nullptr;
    // A client value is sent whether or not the connection holds anything, and the row's rule is
    // not consulted.
    if (aStep.mClientValue != nullptr) {
        sSet = true;
        sValue = aStep.mClientValue(aValues);
    } else if (sRow->mRule != ulnPropertyRule::Get) {
        // The Always rule sends the field even when it is unset; the other rules reaching this
        // line send it only when it was set.
        sSet = sRow->mRule == ulnPropertyRule::Always || !ulnPropertyIsUnset(sRow, aDbc);
        sValue = ulnPropertyValueOf(sRow, aDbc);
    }
    if (sSet) {
        if (ulnWritePropertySetV2REQ(aFnContext, aPtContext, sRow->mID, sValue) != 0) {
            return -1;
        }
        // Traced only once the request was written, so the trace does not report a value that
        // failed to go out.
        if (aStep.mTrace != nullptr) {
            aStep.mTrace(aFnContext, aDbc);
        }
        return 0;
    }
    // An unset value under this rule is left out altogether: the server is neither told nor asked.
    if (sRow->mRule == ulnPropertyRule::SetWhenSet) {
        return 0;
    }
    // Reached by the Get rule, and by an unset value whose rule does not say to stay silent.
    return ulnWritePropertyGetREQ(aFnContext, aPtContext, sRow->mID);
}

// Only writes requests into the protocol context; ulnConnectCoreLogicalConn flushes them together
// with ConnectEx in front.
int32_t writeSeries(ulnFnContext *aFnContext, ulnDbc *aDbc, ulnPtContext *aPtContext)
{
    // One set of values for all steps. The client type is put together from the API layer's name
    // and the suffix, as in "CLI-64LE".
    SeriesValues sValues{};
    sValues.mProtocolVersion = cmProtocolVersion;
    sValues.mProcessId       = (uint64_t)getpid();
    (void)vqpSnprintf(sValues.mClientType, sizeof(sValues.mClientType), "%s%s", ulcGetClientType(),
                      ULN_CLIENT_TYPE_SUFFIX);
    // Stops at the first step that fails; what was written before it is not taken back here.
    for (const SeriesStep &sStep : kSeries) {
        int32_t sResult = sStep.mRun != nullptr ? sStep.mRun(aFnContext, aDbc)
                                                : sendProperty(aFnContext, aDbc, aPtContext, sStep, &sValues);
        if (sResult != 0) {
            return -1;
        }
    }
    return 0;
}

}  // namespace

// Writes ConnectEx and the whole series, flushes once and then reads the replies, so opening the
// session takes one round trip. It expects an open link, and failover calls it directly after
// reconnecting.
int32_t ulnConnectCoreLogicalConn(ulnFnContext *aFnContext)
{
    ulnDbc *sDbc = ulnDiagFindDbc(aFnContext->mHandle.mObj);
    if (sDbc == nullptr) {
        aFnContext->mSqlReturn = SQL_INVALID_HANDLE;
        return -1;
    }
    ulnPtContext *sPt = &sDbc->mPtContext;
    // The chain stops at the first failure, so replies are awaited only when every request was
    // written and flushed.
    bool          sOk = ulnInitializeProtocolContext(aFnContext, sPt) == 0 &&
             ulnDrvConnSendConnectReq(aFnContext, sPt) == 0 && writeSeries(aFnContext, sDbc, sPt) == 0 &&
             ulnFlushProtocol(aFnContext, sPt) == 0;
    if (sOk) {
        // IPCDA has a reader of its own; both readers give up after the login timeout.
        int32_t sRead = sDbc->mCmiLinkImpl == CMN_LINK_IMPL_IPCDA
                            ? ulnReadProtocolIPCDA(aFnContext, sPt, loginTimeoutUsec(sDbc))
                            : ulnReadProtocol(aFnContext, sPt, loginTimeoutUsec(sDbc));
        sOk = sRead == 0;
    }
    // A refused ConnectEx (or any refusal the server reports as an error) ends the
    // connect: the session was not opened, so the link must not stay up.
    if (sOk && aFnContext->mSqlReturn == SQL_ERROR) {
        // The read itself can succeed while a reply carries an error, so its result alone does not
        // prove that the session is open.
        sOk = false;
    }
    // Every text of the session is converted by the character sets the server names; a
    // server that names none (or none the driver knows) leaves nothing to convert with.
    if (sOk && (sDbc->mDatabaseLangModule == nullptr || sDbc->mNationalLangModule == nullptr)) {
        (void)ulnReplyRefuse(aFnContext, "The server did not name the character sets of the session.");
        sOk = false;
    }
    // Runs after failures too, so that the protocol context set up above is finished on each path
    // from there.
    int32_t sFinal = ulnFinalizeProtocolContext(aFnContext, sPt);
    // A failed finalize turns a good connect into a failure, but a good one cannot cover an
    // earlier failure.
    return sOk ? sFinal : -1;
}
