// The SQL mode's server: the shared database, the listeners and the registry.
#include <filesystem>

#include "support/zephsrv/zephsrv_ipc.h"
#include "support/zephsrv/zephsrv_sql_link.h"
#include "support/zephsrv/zephsrv_sql_session.h"

namespace zeph::test {

using sql::SqlShared;

// Connections report here while a test may be reading, so the list changes under the mutex that
// faults() takes to copy it.
void SqlShared::fault(const std::string &aText)
{
    std::lock_guard<std::mutex> sLock(mMutex);
    mFaults.push_back(aText);
}

// An entry is the connection's message number and the text, such as `3 Disconnect`.
void SqlShared::logSession(uint32_t aMessage, const std::string &aText)
{
    std::lock_guard<std::mutex> sLock(mMutex);
    mSessionLog.add(std::to_string(aMessage) + " " + aText);
}

// Outlives the server object it runs: a stop destroys mServer or mShm, while the port, key base
// and count stay for the next start.
struct ZephSqlServer::Listener {
    SqlListenAt                 mWhere;  // the port the first start got, for the next
    std::string                 mPath;
    size_t                      mAcceptedBefore = 0;  // by the listener's earlier starts
    std::unique_ptr<ZephServer> mServer;
    std::unique_ptr<ZephShmServer> mShm;  // an IPC or IPCDA listener's, in place of mServer
    int32_t                        mKeyBase = 0;  // mShm's key base, for the next start
    bool running() const { return mServer != nullptr || mShm != nullptr; }
};

namespace {
bool sharedMemory(SrvTransport aTransport) { return aTransport == SrvTransport::IPC || aTransport == SrvTransport::IPCDA; }

// The link kind a client of a listener connects with.
int32_t clientLinkImpl(SrvTransport aTransport)
{
    switch (aTransport) {
    case SrvTransport::UNIX: return CMN_LINK_IMPL_UNIX;
    case SrvTransport::IB: return CMN_LINK_IMPL_IB;
    case SrvTransport::TLS: return CMN_LINK_IMPL_SSL;
    case SrvTransport::IPC: return CMN_LINK_IMPL_IPC;
    case SrvTransport::IPCDA: return CMN_LINK_IMPL_IPCDA;
    default: return CMN_LINK_IMPL_TCP;
    }
}
} // namespace

// The state is shared because each listener's serve callback holds its own reference to it.
ZephSqlServer::ZephSqlServer(SqlServerConfig aConfig) : mShared(std::make_shared<SqlShared>())
{
    mShared->mConfig = std::move(aConfig);
}

ZephSqlServer::~ZephSqlServer() { stop(); }

bool ZephSqlServer::start(size_t aListeners, SrvTransport aTransport)
{
    SqlListenAt sWhere;
    sWhere.mTransport = aTransport;
    return start(std::vector<SqlListenAt>(aListeners, sWhere));
}

// Prepares the database file before any listener runs, so that no client meets it without its
// initial tables. False leaves the reason in mError.
bool ZephSqlServer::start(const std::vector<SqlListenAt> &aWhere)
{
    const std::string &sKept = mShared->mConfig.mDatabase;
    if (sKept.empty()) {
        mShared->mDir      = std::make_unique<TempDir>();
        mShared->mDatabase = (mShared->mDir->path() / "zephsql.db").string();
    } else {
        mShared->mDatabase = sKept;
    }
    std::error_code sIgnored;
    // Asked before SQLite opens the file, which may create it. A database that already has content
    // keeps it, and the initial SQL is not run again.
    const bool      sNew = !std::filesystem::exists(mShared->mDatabase, sIgnored) ||
                      std::filesystem::file_size(mShared->mDatabase, sIgnored) == 0;
    sqlite3 *sDb      = nullptr;
    int      sRc      = sqlite3_open(mShared->mDatabase.c_str(), &sDb);
    char    *sMessage = nullptr;
    if (sRc == SQLITE_OK) {
        std::string sSql = std::string("PRAGMA journal_mode=WAL;") + sql::kSqlSessionPragmas +
                           (sNew ? mShared->mConfig.mInitSql : "");
        sRc = sqlite3_exec(sDb, sSql.c_str(), nullptr, nullptr, &sMessage);
    }
    // The text is taken before the close, since sqlite3_errmsg reads it from the connection. The
    // close also runs after a failed open, which normally still hands out a handle to release.
    if (sRc != SQLITE_OK) {
        mError = "database " + mShared->mDatabase + ": " +
                 std::string(sMessage != nullptr ? sMessage : sqlite3_errmsg(sDb));
    }
    sqlite3_free(sMessage);
    sqlite3_close(sDb);
    if (sRc != SQLITE_OK) {
        return false;
    }
    for (const SqlListenAt &sWhere : aWhere) {
        auto sListener    = std::make_unique<Listener>();
        sListener->mWhere = sWhere;
        // Added before it is started, so indexes follow the order of aWhere. When one fails, those
        // before it keep running until stop(), and the failed one stays in the list as not
        // running.
        mListeners.push_back(std::move(sListener));
        if (!startOne(mListeners.back().get())) {
            return false;
        }
    }
    return true;
}

// Serves both the first start and a restart: what the start obtained is written back into the
// listener for the next one. On failure the server object is dropped again, so that running()
// stays false.
bool ZephSqlServer::startOne(Listener *aListener)
{
    std::shared_ptr<SqlShared> sShared = mShared;
    if (sharedMemory(aListener->mWhere.mTransport)) {
        ShmSrvConfig sShm;
        sShm.mIPCDA      = aListener->mWhere.mTransport == SrvTransport::IPCDA;
        sShm.mChannels   = aListener->mWhere.mChannels;
        sShm.mMessageQ   = aListener->mWhere.mMessageQ;
        sShm.mLifetimeMs = mShared->mConfig.mLifetimeMs;
        sShm.mKeyBase    = aListener->mKeyBase;
        // The callback captures the shared state by value, which keeps it alive for as long as the
        // callback exists. A connection ends when its own listener stops or when the whole server
        // does.
        sShm.mServe      = [sShared](SrvWire &aWire, const std::function<bool()> &aStopping) {
            sql::sqlServeConnection(*sShared, aWire, [&] { return aStopping() || sShared->mStopping; });
        };
        aListener->mShm = std::make_unique<ZephShmServer>(sShm);
        if (!aListener->mShm->start()) {
            mError = aListener->mShm->error();
            aListener->mShm.reset();
            return false;
        }
        aListener->mPath    = aListener->mShm->path();
        // A later start passes this key base again, unless startListener was asked for fresh keys.
        aListener->mKeyBase = aListener->mShm->keyBase();
        return true;
    }
    SrvConfig sConfig;
    sConfig.mTransport  = aListener->mWhere.mTransport;
    sConfig.mLifetimeMs = mShared->mConfig.mLifetimeMs;
    sConfig.mHost       = aListener->mWhere.mHost;
    sConfig.mPort       = aListener->mWhere.mPort;
    sConfig.mPath       = aListener->mWhere.mPath;
    sConfig.mLayer      = aListener->mWhere.mLayer;
    sConfig.mRefusal    = SrvStep::refuseHandshake(sql::kErrGeneral, kSqlRefusalMessage).mReply;
    sConfig.mThreadFails = mShared->mConfig.mThreadFails;
    const int32_t sImpl = clientLinkImpl(aListener->mWhere.mTransport);
    sConfig.mServe = [sShared, sImpl](cmiLink *aLink, const std::function<bool()> &aStopping) {
        sql::SqlLink sLink(aLink, sImpl, *sShared);
        sql::sqlServeConnection(*sShared, sLink, [&] { return aStopping() || sShared->mStopping; });
    };
    aListener->mServer = std::make_unique<ZephServer>(sConfig);
    if (!aListener->mServer->start()) {
        mError = aListener->mServer->error();
        aListener->mServer.reset();
        return false;
    }
    // A restart then asks for the port this start got, so that clients can reconnect where they
    // were.
    aListener->mWhere.mPort = aListener->mServer->port();
    aListener->mPath        = aListener->mServer->path();
    return true;
}

// The flag goes first, so that serving loops see it and startListener refuses from then on. The
// temporary directory goes last, after the listeners whose sessions have the database open. A
// second call finds nothing running.
void ZephSqlServer::stop()
{
    mShared->mStopping = true;
    // The index is the element's distance from the start of the vector.
    for (auto &sListener : mListeners) {
        (void)stopListener((size_t)(&sListener - mListeners.data()));
    }
    mShared->mDir.reset();
}

// False when the index is out of range or the listener is already stopped. The count is read after
// the stop, to include connections accepted until then, and before the object holding it is
// destroyed.
bool ZephSqlServer::stopListener(size_t aIndex)
{
    if (aIndex >= mListeners.size() || !mListeners[aIndex]->running()) {
        return false;
    }
    Listener *sListener = mListeners[aIndex].get();
    if (sListener->mShm != nullptr) {
        sListener->mShm->stop();
        sListener->mAcceptedBefore += sListener->mShm->acceptCount();
        sListener->mShm.reset();
        return true;
    }
    sListener->mServer->stop();
    sListener->mAcceptedBefore += sListener->mServer->connectionCount();
    sListener->mServer.reset();
    return true;
}

// Restarts a stopped listener; one still running is refused. A channel count of 0 or less keeps
// the earlier one, and fresh keys put the key base back to the 0 of a first start.
bool ZephSqlServer::startListener(size_t aIndex, int32_t aChannels, bool aFreshKeys)
{
    if (aIndex >= mListeners.size() || mListeners[aIndex]->running() || mShared->mStopping) {
        return false;
    }
    Listener *sListener = mListeners[aIndex].get();
    if (aChannels > 0) {
        sListener->mWhere.mChannels = aChannels;
    }
    if (aFreshKeys) {
        sListener->mKeyBase = 0;
    }
    return startOne(sListener);
}

// Adds the current run to the earlier ones: 3 connections before a restart and 2 since give 5.
// While stopped, the earlier sum alone is returned.
size_t ZephSqlServer::acceptCount(size_t aIndex) const
{
    if (aIndex >= mListeners.size()) {
        return 0;
    }
    const Listener *sListener = mListeners[aIndex].get();
    return sListener->mAcceptedBefore + (sListener->mServer != nullptr ? sListener->mServer->connectionCount()
                                         : sListener->mShm != nullptr  ? sListener->mShm->acceptCount()
                                                                       : 0);
}

uint16_t ZephSqlServer::port(size_t aIndex) const
{
    return aIndex < mListeners.size() ? mListeners[aIndex]->mWhere.mPort : 0;
}

// The reference stays valid when listeners are added, as each one is allocated on its own, but a
// restart overwrites the text. An index out of range gives an empty string.
const std::string &ZephSqlServer::path(size_t aIndex) const
{
    static const std::string sNone;
    return aIndex < mListeners.size() ? mListeners[aIndex]->mPath : sNone;
}

// Gives 0 while the listener is stopped, even though its key base is remembered for the next
// start.
int32_t ZephSqlServer::keyBase(size_t aIndex) const
{
    return aIndex < mListeners.size() && mListeners[aIndex]->mShm != nullptr ? mListeners[aIndex]->mShm->keyBase() : 0;
}

// An index out of range throws here, unlike in port() or path(). A stopped or shared-memory
// listener gives a zeroed argument.
cmiConnectArg ZephSqlServer::connectArg(size_t aIndex) const
{
    return mListeners.at(aIndex)->mServer != nullptr ? mListeners[aIndex]->mServer->connectArg() : cmiConnectArg{};
}

int32_t ZephSqlServer::linkImpl(size_t aIndex) const
{
    const Listener *sListener = mListeners.at(aIndex).get();
    if (sListener->mServer != nullptr) {
        return sListener->mServer->linkImpl();
    }
    return clientLinkImpl(sListener->mWhere.mTransport);
}

const std::string &ZephSqlServer::databasePath() const { return mShared->mDatabase; }

std::vector<std::string> ZephSqlServer::faults() const
{
    std::lock_guard<std::mutex> sLock(mShared->mMutex);
    return mShared->mFaults;
}

// Requests are counted once decoded, including those a fault rule answers with an error. Looking
// up with find keeps an operation that never came from being added to the map.
uint32_t ZephSqlServer::opCount(uint8_t aOp) const
{
    std::lock_guard<std::mutex> sLock(mShared->mMutex);
    auto sFound = mShared->mOpCounts.find(aOp);
    return sFound == mShared->mOpCounts.end() ? 0 : sFound->second;
}

uint32_t ZephSqlServer::sleepsRunning() const { return mShared->mSleeping.load(); }

uint32_t ZephSqlServer::inlineResults() const { return mShared->mInlineResults.load(); }

// Connections check the flag after reading a request and between its blocks, then poll it every 2
// ms, so a release takes effect shortly after this call.
void ZephSqlServer::stall(bool aStalled) { mShared->mStalled = aStalled; }

uint32_t ZephSqlServer::stalledRequests() const { return mShared->mStalledNow.load(); }

// Unlike stop(), this leaves mStopping unset, so socket listeners can be started again. A
// shared-memory listener keeps its object and still counts as running, so it needs stopListener
// before a restart.
void ZephSqlServer::die()
{
    for (size_t i = 0; i < mListeners.size(); i++) {
        if (mListeners[i]->mShm != nullptr) {
            mListeners[i]->mShm->vanish();
        } else {
            (void)stopListener(i);
        }
    }
}

std::vector<std::string> ZephSqlServer::sessionLog() const
{
    std::lock_guard<std::mutex> sLock(mShared->mMutex);
    return mShared->mSessionLog.lines();
}

void ZephSqlServer::clearSessionLog()
{
    std::lock_guard<std::mutex> sLock(mShared->mMutex);
    mShared->mSessionLog.clear();
}

// A closing session removes itself from the map under this same mutex, so the pointers hold while
// the lock does. User and properties are copied out.
std::vector<SqlSessionInfo> ZephSqlServer::sessions() const
{
    std::lock_guard<std::mutex>  sLock(mShared->mMutex);
    std::vector<SqlSessionInfo> sOut;
    for (const auto &[sId, sSession] : mShared->mSessions) {
        sOut.push_back({.mId = sId, .mUser = sSession->mUser, .mProperties = sSession->mProperties});
    }
    return sOut;
}

// Marks the session and returns without waiting: its own loop sees the flag when it next waits for
// a request, after answering one already read. True means the session was found, not that it has
// ended.
bool ZephSqlServer::dropSession(uint32_t aId)
{
    std::lock_guard<std::mutex> sLock(mShared->mMutex);
    auto                        sFound = mShared->mSessions.find(aId);
    if (sFound == mShared->mSessions.end()) {
        return false;
    }
    sFound->second->mDrop = true;
    return true;
}

} // namespace zeph::test
