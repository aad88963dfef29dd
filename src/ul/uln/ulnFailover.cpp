// The failover server list: the primary entry, the ALTERNATE_SERVERS parser, the list's
// own bookkeeping and the time-based choice of load balancing.
#include "ul/uln/ulnFailover.h"

#include "ul/uln/ulnConnect.h"
#include "ul/uln/ulnDataSource.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnObject.h"
#include "ul/uln/ulnStr.h"

#include "core/vqp/vqp.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// The server array grows by this many pointers at a time: the first server added allocates room
// for 10, the eleventh moves the list to an array of 20.
const uint32_t kServerListGrowth = 10;
const uint32_t kPortMax          = 65535;

int32_t primaryPort(ulnFnContext *aFnContext, ulnDbc *aDbc, uint16_t *aPort)
{
    uint32_t sPort = aDbc->mPortNumber;
    // A port of 0 means none was set on the connection; only then is the environment asked, with
    // the connection type telling which port is wanted.
    if (sPort == 0 && ulnDrvConnPortFromEnv(aFnContext, aDbc->mConnType, &sPort) != 0) {
        return -1;
    }
    *aPort = static_cast<uint16_t>(sPort);
    return 0;
}

// A port text of ALTERNATE_SERVERS: a signed 32-bit decimal number from 1 to 65535.
int32_t alternatePort(const char *aText, uint16_t *aPort)
{
    if (*aText == '\0') {
        return -1;
    }
    char *sEnd = nullptr;
    // strtol sets errno on overflow but never clears it, so a value left by an earlier call would
    // be read as ERANGE here.
    errno = 0;
    long sValue = std::strtol(aText, &sEnd, 10);
    // The whole text has to be consumed, so "20300x" fails. Where long has 64 bits, 3000000000
    // raises no ERANGE, hence the separate 32-bit bounds.
    if (*sEnd != '\0' || errno == ERANGE || sValue < INT32_MIN || sValue > INT32_MAX) {
        return -1;
    }
    if (sValue <= 0 || sValue > static_cast<long>(kPortMax)) {
        return -1;
    }
    *aPort = static_cast<uint16_t>(sValue);
    return 0;
}

// A copy of aText without spaces and tabs; null when memory runs out.
char *copyWithoutBlanks(const char *aText)
{
    size_t sLength = vqpCStrLen(aText, INT32_MAX);
    void *sCopy = nullptr;
    if (vqpMemAlloc(&sCopy, sLength + 1) != VQP_RC_SUCCESS) {
        return nullptr;
    }
    std::memcpy(sCopy, aText, sLength + 1);
    // The caller frees the pointer returned here, so it has to be the start of the allocated
    // block.
    return urlCleanKeyWord(static_cast<char *>(sCopy));
}

// One item "host:port[/db]" of the list, changed in place: 0, or -1 with the diagnostic.
int32_t addServerItem(ulnFnContext *aFnContext, ulnDbc *aDbc, char *aItem)
{
    const char *sDBName = nullptr;
    // The database is cut off first, so that a colon in its name is not taken for the one before
    // the port: "h1:20300/a:b" gives database "a:b", then host "h1" and port "20300".
    char *sSlash = ulnStrRchr(aItem, '/');
    if (sSlash != nullptr) {
        *sSlash = '\0';
        sDBName = sSlash + 1;
    }
    char *sColon = ulnStrRchr(aItem, ':');
    char *sBracket = ulnStrRchr(aItem, ']');
    // The port's colon is the last one and has to stand after any closing bracket. "[::1]:20300"
    // splits into "[::1]" and "20300", while in "[::1]" the last colon belongs to the address, so
    // the item is refused for lack of a port.
    if (sColon == nullptr || (sBracket != nullptr && sColon < sBracket)) {
        (void)ulnError(aFnContext, ULN_EI_HY024_ALTERNATE_VALUE, aItem);
        return -1;
    }
    *sColon = '\0';
    char *sHost = aItem;
    char *sPortText = sColon + 1;
    (void)urlCleanValue(urlCleanKeyWord(sHost));
    (void)urlCleanValue(urlCleanKeyWord(sPortText));

    size_t sHostLength = vqpCStrLen(sHost, INT32_MAX);
    bool sOpens = sHostLength > 0 && sHost[0] == '[';
    bool sCloses = sHostLength > 0 && sHost[sHostLength - 1] == ']';
    // Brackets come as a pair or not at all: "[::1" and "::1]" are both refused. The test runs on
    // the cleaned host, so blanks around it do not hide a bracket.
    if (sOpens != sCloses) {
        (void)ulnError(aFnContext, ULN_EI_HY024_ALTERNATE_HOST, sHost);
        return -1;
    }
    if (sOpens && sHostLength > 2) {
        // An IPv6 address: stored without its brackets.
        sHost[sHostLength - 1] = '\0';
        sHost++;
    }

    uint16_t sPort = 0;
    if (alternatePort(sPortText, &sPort) != 0) {
        (void)ulnError(aFnContext, ULN_EI_HY024_ALTERNATE_PORT, sPortText);
        return -1;
    }

    ulnFailoverServerInfo *sInfo = nullptr;
    // The host and database still point into the item's buffer, which ulnFailoverAddServerList
    // frees after parsing; the new entry takes copies of both.
    if (ulnFailoverCreateServerInfo(&sInfo, sHost, sPort, sDBName) != 0) {
        (void)ulnError(aFnContext, ULN_EI_HY013_MEMORY, "ulnFailoverAddServerList");
        return -1;
    }
    // The list owns the entry only once it was added; after a failure it still belongs to this
    // function and is destroyed here.
    if (ulnFailoverAddServer(aDbc, sInfo) != 0) {
        ulnFailoverDestroyServerInfo(sInfo);
        (void)ulnError(aFnContext, ULN_EI_HY013_MEMORY, "ulnFailoverAddServerList");
        return -1;
    }
    return 0;
}

int32_t systemClock(vqpTimeValue *aTime, int32_t *aDaylightSaving)
{
    if (vqpTimeNow(aTime) != VQP_RC_SUCCESS) {
        return -1;
    }
    // The daylight-saving field of the time-of-day call is obsolete and reads 0 here.
    *aDaylightSaving = 0;
    return 0;
}

// One clock serves every connection of the process; ulnFailoverSetClock replaces it and
// ulnFailoverTimeNumber reads it.
ulnFailoverClock gClock = systemClock;

// The Database attribute follows the server the connection goes to.
int32_t takeDatabaseOf(ulnDbc *aDbc, const ulnFailoverServerInfo *aServer)
{
    // An entry without a database passes null and length 0 here.
    return ulnDbcSetStringAttr(&aDbc->mCurrentCatalog, aServer->mDBName, aServer->mDBNameLen);
}

}  // namespace

const char *const gFailoverTypeName[2] = {"CTF", "STF"};

/* ---- the list's bookkeeping ---- */

void ulnFailoverInitialize(ulnDbc *aDbc)
{
    // Nothing is freed here, so this has to run before the first server is added; on a filled list
    // it would lose the entries and the array.
    aDbc->mFailoverServerList = nullptr;
    aDbc->mFailoverServerCount = 0;
    aDbc->mFailoverServerCapacity = 0;
    aDbc->mFailoverCurrentServer = nullptr;
    aDbc->mFailoverCallback = nullptr;
    aDbc->mFailoverInCallback = 0;
    aDbc->mFailoverSource = nullptr;
}

void ulnFailoverFinalize(ulnDbc *aDbc)
{
    // The entries go before the array, because clearing reaches them through it. Clearing also
    // sets the count to 0, which together with the null array and zero capacity leaves a state
    // that ulnFailoverAddServer can start from again.
    ulnFailoverClearServerList(aDbc);
    vqpMemFree(aDbc->mFailoverServerList);
    aDbc->mFailoverServerList = nullptr;
    aDbc->mFailoverServerCapacity = 0;
    ulnDbcFreeText(&aDbc->mFailoverSource);
}

int32_t ulnFailoverCreateServerInfo(ulnFailoverServerInfo **aServerInfo, const char *aHost, uint16_t aPort,
                                    const char *aDBName)
{
    size_t sHostLength = vqpCStrLen(aHost, INT32_MAX);
    size_t sDBLength = (aDBName == nullptr) ? 0 : vqpCStrLen(aDBName, INT32_MAX);
    // The entry and its texts share one block: the structure, the host with its terminator, then
    // the database with its own if there is one. Host "db1" and database "sales" need 4 + 6 bytes
    // behind the structure. An empty database name counts as none.
    size_t sSize = sizeof(ulnFailoverServerInfo) + sHostLength + 1 + (sDBLength > 0 ? sDBLength + 1 : 0);
    void *sMemory = nullptr;
    if (vqpMemAlloc(&sMemory, sSize) != VQP_RC_SUCCESS) {
        return -1;
    }
    ulnFailoverServerInfo *sInfo = static_cast<ulnFailoverServerInfo *>(sMemory);
    char *sTexts = static_cast<char *>(sMemory) + sizeof(ulnFailoverServerInfo);
    std::memcpy(sTexts, aHost, sHostLength);
    sTexts[sHostLength] = '\0';
    sInfo->mHost = sTexts;
    sInfo->mPort = aPort;
    sInfo->mDBName = nullptr;
    sInfo->mDBNameLen = 0;
    if (sDBLength > 0) {
        char *sDB = sTexts + sHostLength + 1;
        std::memcpy(sDB, aDBName, sDBLength);
        sDB[sDBLength] = '\0';
        sInfo->mDBName = sDB;
        sInfo->mDBNameLen = static_cast<int32_t>(sDBLength);
    }
    *aServerInfo = sInfo;
    return 0;
}

void ulnFailoverDestroyServerInfo(ulnFailoverServerInfo *aServerInfo)
{
    // The host and database texts lie in the same block, so this one call releases them too, and
    // pointers to them end with it.
    vqpMemFree(aServerInfo);
}

int32_t ulnFailoverAddServer(ulnDbc *aDbc, ulnFailoverServerInfo *aServerInfo)
{
    if (aDbc->mFailoverServerCount == aDbc->mFailoverServerCapacity) {
        uint32_t sCapacity = aDbc->mFailoverServerCapacity + kServerListGrowth;
        void *sArray = nullptr;
        // The old array stays in place until the new one is allocated, so a failure leaves the
        // list as it was and the entry with the caller.
        if (vqpMemAlloc(&sArray, sCapacity * sizeof(ulnFailoverServerInfo *)) != VQP_RC_SUCCESS) {
            return -1;
        }
        // Before the first server there is no old array, and memcpy must not be given a null
        // pointer even for zero bytes.
        if (aDbc->mFailoverServerCount > 0) {
            std::memcpy(sArray, static_cast<void *>(aDbc->mFailoverServerList),
                        aDbc->mFailoverServerCount * sizeof(ulnFailoverServerInfo *));
        }
        vqpMemFree(aDbc->mFailoverServerList);
        aDbc->mFailoverServerList = static_cast<ulnFailoverServerInfo **>(sArray);
        aDbc->mFailoverServerCapacity = sCapacity;
    }
    aDbc->mFailoverServerList[aDbc->mFailoverServerCount++] = aServerInfo;
    return 0;
}

void ulnFailoverClearServerList(ulnDbc *aDbc)
{
    // Only the entries are freed; the array and its capacity stay for the next build.
    for (uint32_t i = 0; i < aDbc->mFailoverServerCount; i++) {
        ulnFailoverDestroyServerInfo(aDbc->mFailoverServerList[i]);
        aDbc->mFailoverServerList[i] = nullptr;
    }
    aDbc->mFailoverServerCount = 0;
    // The current server was one of the entries just freed.
    aDbc->mFailoverCurrentServer = nullptr;
}

int32_t ulnFailoverGetCurrentAddress(ulnDbc *aDbc, const char **aHost, uint16_t *aPort)
{
    // Without a current server the call fails and adds no diagnostic. Otherwise the host handed
    // out is the entry's own text, valid only until the list is cleared.
    if (aDbc->mFailoverCurrentServer == nullptr) {
        return -1;
    }
    *aHost = aDbc->mFailoverCurrentServer->mHost;
    *aPort = aDbc->mFailoverCurrentServer->mPort;
    return 0;
}

vqp_bool_t ulnFailoverIsOn(ulnDbc *aDbc)
{
    return aDbc->mFailoverServerCount > 0 ? VQP_TRUE : VQP_FALSE;
}

/* ---- the clock ---- */

void ulnFailoverSetClock(ulnFailoverClock aClock)
{
    gClock = (aClock == nullptr) ? systemClock : aClock;
}

int32_t ulnFailoverTimeNumber(uint32_t *aNumber)
{
    vqpTimeValue sTime = {};
    int32_t sDaylightSaving = 0;
    // The microseconds are computed in unsigned 32-bit arithmetic and wrap on purpose of
    // spreading, not telling time: 5000 s and 7 us make 5000000007, which is kept as 705032711.
    if (gClock(&sTime, &sDaylightSaving) != 0) {
        return -1;
    }
    *aNumber = static_cast<uint32_t>(sTime.mSec) * 1000000u + static_cast<uint32_t>(sTime.mUsec) +
               3600u * static_cast<uint32_t>(sDaylightSaving);
    return 0;
}

/* ---- building the list ---- */

int32_t ulnFailoverCreatePrimaryServerInfo(ulnFnContext *aFnContext, ulnFailoverServerInfo **aServerInfo)
{
    ulnDbc *sDbc = ulnDiagFindDbc(aFnContext->mHandle.mObj);
    if (sDbc == nullptr) {
        aFnContext->mSqlReturn = SQL_INVALID_HANDLE;
        return -1;
    }
    char sLocalHost[256] = {};
    // The host is the server name, else the DSN, else this machine's name, else "localhost". The
    // local buffer may be what sHost points to, which is fine because the entry copies it.
    const char *sHost = sDbc->mServerName;
    if (sHost == nullptr) {
        sHost = sDbc->mDsn;
    }
    if (sHost == nullptr) {
        if (vqpSysGetHostName(sLocalHost, sizeof(sLocalHost)) != VQP_RC_SUCCESS || sLocalHost[0] == '\0') {
            std::strcpy(sLocalHost, "localhost");
        }
        sHost = sLocalHost;
    }
    uint16_t sPort = 0;
    if (primaryPort(aFnContext, sDbc, &sPort) != 0) {
        return -1;
    }
    // The connection's present database becomes the primary's. It is read here before
    // ulnFailoverBuildServerList overwrites it with the chosen server's.
    if (ulnFailoverCreateServerInfo(aServerInfo, sHost, sPort, sDbc->mCurrentCatalog) != 0) {
        (void)ulnError(aFnContext, ULN_EI_HY013_MEMORY, "ulnFailoverCreatePrimaryServerInfo");
        return -1;
    }
    return 0;
}

int32_t ulnFailoverAddServerList(ulnFnContext *aFnContext, const char *aText)
{
    ulnDbc *sDbc = ulnDiagFindDbc(aFnContext->mHandle.mObj);
    if (sDbc == nullptr) {
        aFnContext->mSqlReturn = SQL_INVALID_HANDLE;
        return -1;
    }
    // Parsing writes terminators into the text, so it works on a copy; the connection's own
    // attribute stays intact for a later build.
    char *sCopy = copyWithoutBlanks(aText);
    if (sCopy == nullptr) {
        (void)ulnError(aFnContext, ULN_EI_HY013_MEMORY, "ulnFailoverAddServerList");
        return -1;
    }
    int32_t sResult = 0;
    // The items lie between the first opening and the last closing parenthesis, and text outside
    // them is ignored. "(h1:20300,h2:20301/db2)" gives two items.
    char *sOpen = ulnStrChr(sCopy, '(');
    char *sClose = ulnStrRchr(sCopy, ')');
    if (sOpen == nullptr || sClose == nullptr || sClose < sOpen) {
        (void)ulnError(aFnContext, ULN_EI_HY024_ALTERNATE_VALUE, aText);
        sResult = -1;
    } else {
        *sClose = '\0';
        char *sRest = sOpen + 1;
        // An empty item ends the list, as does its end.
        for (char *sItem = ulnStrSep(&sRest, ","); sItem != nullptr && *sItem != '\0';
             sItem = ulnStrSep(&sRest, ",")) {
            // The first bad item stops the parsing with its own diagnostic. Items added before it
            // stay in the list, and the caller has to clear them.
            if (addServerItem(aFnContext, sDbc, sItem) != 0) {
                sResult = -1;
                break;
            }
        }
    }
    vqpMemFree(sCopy);
    return sResult;
}

int32_t ulnFailoverBuildServerList(ulnFnContext *aFnContext)
{
    ulnDbc *sDbc = ulnDiagFindDbc(aFnContext->mHandle.mObj);
    if (sDbc == nullptr) {
        aFnContext->mSqlReturn = SQL_INVALID_HANDLE;
        return -1;
    }
    // Clearing comes first, so a rebuild does not append to old entries and each early return
    // below leaves failover off, with no current server.
    ulnFailoverClearServerList(sDbc);
    uint32_t sConnType = sDbc->mConnType;
    if (sConnType != 0 && sConnType != 1 && sConnType != 6 && sConnType != 8) {
        return 0;
    }
    // Without alternates not even the primary is listed, and the call still succeeds;
    // ulnFailoverIsOn then answers false.
    if (sDbc->mAlternateServers == nullptr) {
        return 0;
    }

    ulnFailoverServerInfo *sPrimary = nullptr;
    if (ulnFailoverCreatePrimaryServerInfo(aFnContext, &sPrimary) != 0) {
        ulnFailoverClearServerList(sDbc);
        return -1;
    }
    // The primary goes in before the alternates and so holds index 0, the default choice below.
    if (ulnFailoverAddServer(sDbc, sPrimary) != 0) {
        ulnFailoverDestroyServerInfo(sPrimary);
        (void)ulnError(aFnContext, ULN_EI_HY013_MEMORY, "ulnFailoverBuildServerList");
        ulnFailoverClearServerList(sDbc);
        return -1;
    }
    if (ulnFailoverAddServerList(aFnContext, sDbc->mAlternateServers) != 0) {
        ulnFailoverClearServerList(sDbc);
        return -1;
    }

    uint32_t sIndex = 0;
    // With load balancing the time number picks the entry: 705032711 with three servers leaves
    // remainder 2, the third one. If the clock fails, the primary is used. The primary is already
    // listed, so the divisor is at least 1.
    if (sDbc->mLoadBalance == 1) {
        uint32_t sNumber = 0;
        if (ulnFailoverTimeNumber(&sNumber) == 0) {
            sIndex = sNumber % sDbc->mFailoverServerCount;
        }
    }
    sDbc->mFailoverCurrentServer = sDbc->mFailoverServerList[sIndex];
    // If the database cannot be stored, the list is cleared as well, so that no current server
    // remains whose database the connection did not take.
    if (takeDatabaseOf(sDbc, sDbc->mFailoverCurrentServer) != 0) {
        (void)ulnError(aFnContext, ULN_EI_HY013_MEMORY, "ulnFailoverBuildServerList");
        ulnFailoverClearServerList(sDbc);
        return -1;
    }
    return 0;
}
