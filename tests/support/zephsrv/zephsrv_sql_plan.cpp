// PlanGet: the plan of a prepared statement, as SQLite's query plan, one step a line.
#include <sqlite3.h>

#include <string>

#include "support/zephsrv/zephsrv_sql_session.h"

namespace zeph::test::sql {

// Prepares the statement's own SQL a second time behind EXPLAIN QUERY PLAN and steps that copy, so
// the client's statement is neither run nor moved. When the lookup finds no statement, nothing
// more is written here.
void sqlHandlePlanGet(SqlSession &aSession, const SqlRequest &aRequest, SqlReplyWriter &aOut)
{
    SqlStatement *sStatement = aSession.statementFor(aRequest, aOut);
    if (sStatement == nullptr) {
        return;
    }
    std::string   sPlan;
    sqlite3_stmt *sExplain = nullptr;
    const char   *sText = sStatement->mStmt == nullptr ? nullptr : sqlite3_sql(sStatement->mStmt);
    if (sText != nullptr &&
        sqlite3_prepare_v2(aSession.mDb, ("EXPLAIN QUERY PLAN " + std::string(sText)).c_str(), -1, &sExplain,
                           nullptr) == SQLITE_OK) {
        while (sqlite3_step(sExplain) == SQLITE_ROW) {
            const unsigned char *sDetail = sqlite3_column_text(sExplain, 3);
            sPlan += sDetail == nullptr ? "" : reinterpret_cast<const char *>(sDetail);
            sPlan += "\n";
        }
    }
    // Finalizing null does nothing, so this also covers the paths where no explain statement was
    // prepared.
    sqlite3_finalize(sExplain);
    // A prepared procedure call has no SQLite statement, so it ends here.
    if (sPlan.empty()) {
        sPlan = "NO PLAN\n";
    }
    aOut.begin(9);
    aOut.u8(kOpPlanGetResult);
    aOut.u32(sStatement->mId);
    aOut.u32((uint32_t)sPlan.size());
    aOut.split(sPlan);
}

}  // namespace zeph::test::sql
