// The SQL mode's fetch faults (an error in place of a row) and its log of request
// messages.
#include <cstring>

#include "support/zephsrv/zephsrv_sql_session.h"

namespace zeph::test {

using sql::SqlShared;

// Keeps the SQL mode's log of request messages, which is read, cleared and appended to under the
// shared mutex, and picks the configured rule that puts an error in place of a given row.
std::vector<std::string> ZephSqlServer::messageLog() const
{
    std::lock_guard<std::mutex> sLock(mShared->mMutex);
    return mShared->mMessageLog.lines();
}

void ZephSqlServer::clearMessageLog()
{
    std::lock_guard<std::mutex> sLock(mShared->mMutex);
    mShared->mMessageLog.clear();
}

} // namespace zeph::test

namespace zeph::test::sql {

const SqlFaultRule *sqlRowFault(const SqlShared &aShared, uint64_t aRow)
{
    for (const SqlFaultRule &sRule : aShared.mConfig.mFaults) {
        // The first matching rule wins, and the pointer refers into the configuration's own list,
        // so it is good only while that list stays unchanged.
        if (sRule.mFault == SqlFault::RowError && sRule.mRow == aRow) {
            return &sRule;
        }
    }
    return nullptr;
}

std::string sqlMessageLogEntry(const SqlRequest &aRequest)
{
    static const char kPrefix[] = "CMP_OP_DB_";
    std::string       sName     = sqlOpName(aRequest.mOp);
    // sizeof counts the terminating NUL, hence the minus one: ten characters are compared and cut,
    // and a name without the prefix stays whole.
    if (sName.compare(0, sizeof(kPrefix) - 1, kPrefix) == 0) {
        sName.erase(0, sizeof(kPrefix) - 1);
    }
    // A fetch also carries its first row, so one from row 101 ends in ":101".
    if (aRequest.mOp == kOpFetchV2) {
        sName += ":" + std::to_string(aRequest.mFirstRow);
    }
    return sName;
}

void sqlLogMessage(SqlShared &aShared, const std::string &aLine)
{
    std::lock_guard<std::mutex> sLock(aShared.mMutex);
    aShared.mMessageLog.add(aLine);
}

} // namespace zeph::test::sql
