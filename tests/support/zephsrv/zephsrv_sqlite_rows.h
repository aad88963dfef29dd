// Test support: the rows SQLite itself gives for a query on the SQL test server's
// database file, each row's values joined by '|' (NULL as "NULL"). For tests that check
// what a client's requests left in the database; bytes to compare with SQLite's hex()
// come from sql::sqlHex (zephsrv_sql_codec.h), which writes them the same way.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace zeph::test {

inline std::vector<std::string> sqliteRows(const std::string &aDatabase, const std::string &aSql)
{
    sqlite3                 *sDb = nullptr;
    sqlite3_stmt            *sStmt = nullptr;
    std::vector<std::string> sRows;
    EXPECT_EQ(sqlite3_open(aDatabase.c_str(), &sDb), SQLITE_OK);
    // A session of the server that just ended may still hold the file while it closes.
    sqlite3_busy_timeout(sDb, 5000);
    EXPECT_EQ(sqlite3_prepare_v2(sDb, aSql.c_str(), -1, &sStmt, nullptr), SQLITE_OK) << sqlite3_errmsg(sDb);
    while (sqlite3_step(sStmt) == SQLITE_ROW) {
        std::string sRow;
        for (int i = 0; i < sqlite3_column_count(sStmt); i++) {
            const char *sText = reinterpret_cast<const char *>(sqlite3_column_text(sStmt, i));
            sRow += (i == 0 ? "" : "|") + std::string(sText == nullptr ? "NULL" : sText);
        }
        sRows.push_back(sRow);
    }
    sqlite3_finalize(sStmt);
    sqlite3_close(sDb);
    return sRows;
}

} // namespace zeph::test
