// Several result sets from one execution: a query followed by further queries without
// parameters, separated by ';' ("SELECT a FROM t; SELECT b FROM u"). The execution runs
// them all; the reply counts the result sets; the first is open at once, and a later one
// opens when the client's column-info or fetch request names its number (as
// SQLMoreResults does), dropping what was left of the one before. Test support only.
#include <cstring>

#include "support/zephsrv/zephsrv_sql_session.h"

namespace zeph::test::sql {

namespace {

bool onlyBlanks(const char *aText)
{
    return aText == nullptr || std::string(aText).find_first_not_of(" \t\r\n;") == std::string::npos;
}

}  // namespace

void sqlFinalizeAll(std::vector<sqlite3_stmt *> *aStmts)
{
    for (sqlite3_stmt *sStmt : *aStmts) {
        sqlite3_finalize(sStmt);
    }
    aStmts->clear();
}

bool sqlPrepareMoreResults(SqlSession &aSession, const char *aTail, bool aFirstIsQuery,
                           std::vector<sqlite3_stmt *> *aStmts, SqlError *aError)
{
    std::vector<sqlite3_stmt *> sStmts;
    const char                 *sTail = aTail;
    while (!onlyBlanks(sTail)) {
        if (!aFirstIsQuery) {
            sqlFinalizeAll(&sStmts);
            *aError = {kErrSyntax, "one statement at a time: " + std::string(sTail)};
            return false;
        }
        sqlite3_stmt *sStmt = nullptr;
        const char   *sNext = nullptr;
        int sRc = sqlite3_prepare_v2(aSession.mDb, sTail, (int)strlen(sTail), &sStmt, &sNext);
        if (sRc != SQLITE_OK) {
            *aError = {kErrSyntax, sqlite3_errmsg(aSession.mDb)};
            sqlFinalizeAll(&sStmts);
            return false;
        }
        if (sStmt == nullptr) {
            break;  // only a comment was left
        }
        if (sqlite3_column_count(sStmt) == 0 || sqlite3_bind_parameter_count(sStmt) != 0) {
            sqlite3_finalize(sStmt);
            sqlFinalizeAll(&sStmts);
            *aError = {kErrSyntax, "only queries without parameters may follow a query: " + std::string(sTail)};
            return false;
        }
        sStmts.push_back(sStmt);
        sTail = sNext;
    }
    *aStmts = std::move(sStmts);
    return true;
}

bool sqlExecuteMoreResults(SqlSession &aSession, SqlStatement &aStatement, SqlError *aError)
{
    aStatement.mMoreResults.clear();
    for (sqlite3_stmt *sStmt : aStatement.mMoreStmts) {
        sqlite3_reset(sStmt);
        SqlResultSet sResult;
        if (!sqlStepRows(aSession, sStmt, &sResult.mRows, aError)) {
            aStatement.mMoreResults.clear();
            return false;
        }
        sqlite3_reset(sStmt);
        sqlTypeColumns(sStmt, sResult.mRows, &sResult.mColumns);
        aStatement.mMoreResults.push_back(std::move(sResult));
    }
    return true;
}

uint16_t sqlResultSetCount(const SqlStatement &aStatement)
{
    return aStatement.mColumns.empty() ? 0 : (uint16_t)(1 + aStatement.mMoreStmts.size());
}

bool sqlOpenResultSet(SqlStatement &aStatement, uint16_t aNumber)
{
    if (aNumber == aStatement.mResultSet) {
        return true;
    }
    if (aNumber < aStatement.mResultSet || aNumber > aStatement.mMoreResults.size()) {
        return false;
    }
    SqlResultSet &sResult  = aStatement.mMoreResults[aNumber - 1];
    aStatement.mColumns    = std::move(sResult.mColumns);
    aStatement.mRows       = std::move(sResult.mRows);
    aStatement.mCursorOpen = true;
    aStatement.mBegun      = false;
    aStatement.mEnded      = false;
    aStatement.mNextRow    = 0;
    aStatement.mResultSet  = aNumber;
    return true;
}

}  // namespace zeph::test::sql
