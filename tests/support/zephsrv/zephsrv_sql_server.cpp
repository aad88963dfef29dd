// The SQL mode's server: the shared database, the listeners and the registry.
#include "support/zephsrv/zephsrv_sql_session.h"

namespace zeph::test {

using sql::SqlShared;

void SqlShared::fault(const std::string &aText)
{
    std::lock_guard<std::mutex> sLock(mMutex);
    mFaults.push_back(aText);
}

void SqlShared::logSession(uint32_t aMessage, const std::string &aText)
{
    std::lock_guard<std::mutex> sLock(mMutex);
    mSessionLog.push_back(std::to_string(aMessage) + " " + aText);
}

struct ZephSqlServer::Listener {
    SrvTransport                mTransport = SrvTransport::TCP4;
    uint16_t                    mPort      = 0;
    size_t                      mAcceptedBefore = 0;  // by the listener's earlier starts
    std::unique_ptr<ZephServer> mServer;
};

ZephSqlServer::ZephSqlServer(SqlServerConfig aConfig) : mShared(std::make_shared<SqlShared>())
{
    mShared->mConfig = std::move(aConfig);
}

ZephSqlServer::~ZephSqlServer() { stop(); }

bool ZephSqlServer::start(size_t aListeners, SrvTransport aTransport)
{
    mShared->mDir      = std::make_unique<TempDir>();
    mShared->mDatabase = (mShared->mDir->path() / "zephsql.db").string();
    sqlite3 *sDb       = nullptr;
    int      sRc       = sqlite3_open(mShared->mDatabase.c_str(), &sDb);
    char    *sMessage  = nullptr;
    if (sRc == SQLITE_OK) {
        sRc = sqlite3_exec(sDb, ("PRAGMA journal_mode=WAL;" + mShared->mConfig.mInitSql).c_str(), nullptr, nullptr,
                           &sMessage);
    }
    if (sRc != SQLITE_OK) {
        mError = "database: " + std::string(sMessage != nullptr ? sMessage : sqlite3_errmsg(sDb));
    }
    sqlite3_free(sMessage);
    sqlite3_close(sDb);
    if (sRc != SQLITE_OK) {
        return false;
    }
    for (size_t i = 0; i < aListeners; i++) {
        auto sListener        = std::make_unique<Listener>();
        sListener->mTransport = aTransport;
        mListeners.push_back(std::move(sListener));
        if (!startOne(mListeners.back().get())) {
            return false;
        }
    }
    return true;
}

bool ZephSqlServer::startOne(Listener *aListener)
{
    SrvConfig sConfig;
    sConfig.mTransport  = aListener->mTransport;
    sConfig.mLifetimeMs = mShared->mConfig.mLifetimeMs;
    sConfig.mPort       = aListener->mPort;
    std::shared_ptr<SqlShared> sShared = mShared;
    sConfig.mServe = [sShared](cmiLink *aLink, const std::function<bool()> &aStopping) {
        sql::sqlServeConnection(*sShared, aLink, [&] { return aStopping() || sShared->mStopping; });
    };
    aListener->mServer = std::make_unique<ZephServer>(sConfig);
    if (!aListener->mServer->start()) {
        mError = aListener->mServer->error();
        aListener->mServer.reset();
        return false;
    }
    aListener->mPort = aListener->mServer->port();
    return true;
}

void ZephSqlServer::stop()
{
    mShared->mStopping = true;
    for (auto &sListener : mListeners) {
        (void)stopListener((size_t)(&sListener - mListeners.data()));
    }
    mShared->mDir.reset();
}

bool ZephSqlServer::stopListener(size_t aIndex)
{
    if (aIndex >= mListeners.size() || mListeners[aIndex]->mServer == nullptr) {
        return false;
    }
    Listener *sListener = mListeners[aIndex].get();
    sListener->mServer->stop();
    sListener->mAcceptedBefore += sListener->mServer->connectionCount();
    sListener->mServer.reset();
    return true;
}

bool ZephSqlServer::startListener(size_t aIndex)
{
    return aIndex < mListeners.size() && mListeners[aIndex]->mServer == nullptr && !mShared->mStopping &&
           startOne(mListeners[aIndex].get());
}

size_t ZephSqlServer::acceptCount(size_t aIndex) const
{
    if (aIndex >= mListeners.size()) {
        return 0;
    }
    const Listener *sListener = mListeners[aIndex].get();
    return sListener->mAcceptedBefore + (sListener->mServer != nullptr ? sListener->mServer->connectionCount() : 0);
}

uint16_t ZephSqlServer::port(size_t aIndex) const { return aIndex < mListeners.size() ? mListeners[aIndex]->mPort : 0; }

cmiConnectArg ZephSqlServer::connectArg(size_t aIndex) const
{
    return mListeners.at(aIndex)->mServer != nullptr ? mListeners[aIndex]->mServer->connectArg() : cmiConnectArg{};
}

int32_t ZephSqlServer::linkImpl(size_t aIndex) const
{
    return mListeners.at(aIndex)->mTransport == SrvTransport::UNIX ? CMN_LINK_IMPL_UNIX : CMN_LINK_IMPL_TCP;
}

const std::string &ZephSqlServer::databasePath() const { return mShared->mDatabase; }

std::vector<std::string> ZephSqlServer::faults() const
{
    std::lock_guard<std::mutex> sLock(mShared->mMutex);
    return mShared->mFaults;
}

uint32_t ZephSqlServer::opCount(uint8_t aOp) const
{
    std::lock_guard<std::mutex> sLock(mShared->mMutex);
    auto sFound = mShared->mOpCounts.find(aOp);
    return sFound == mShared->mOpCounts.end() ? 0 : sFound->second;
}

std::vector<std::string> ZephSqlServer::sessionLog() const
{
    std::lock_guard<std::mutex> sLock(mShared->mMutex);
    return mShared->mSessionLog;
}

void ZephSqlServer::clearSessionLog()
{
    std::lock_guard<std::mutex> sLock(mShared->mMutex);
    mShared->mSessionLog.clear();
}

} // namespace zeph::test
