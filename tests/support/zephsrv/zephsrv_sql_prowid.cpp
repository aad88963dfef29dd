// The row id column _PROWID of the server's SQL, served by SQLite's rowid: the keyset
// and rowset queries of keyset-driven cursors select it and find rows by it.
#include <string>

#include "support/zephsrv/zephsrv_sql_session.h"
#include "support/zephsrv/zephsrv_sql_text.h"

namespace zeph::test::sql {

namespace {

// Matched against upper-cased words, so `_prowid` in the SQL counts as well, while
// sqlIsProwidColumn compares a column's name exactly as it stands.
const char kProwid[] = "_PROWID";

// Without these words a comma in `ORDER BY a, b` would still count as part of FROM and pass for a
// second table.
bool endsFromClause(const std::string &aWord)
{
    static const char *const kWords[] = {"WHERE", "GROUP", "ORDER", "HAVING", "LIMIT",
                                         "UNION", "INTERSECT", "EXCEPT", "WINDOW"};
    for (const char *sWord : kWords) {
        if (aWord == sWord) {
            return true;
        }
    }
    return false;
}

} // namespace

// Copies the text token by token: `SELECT _PROWID, a FROM t WHERE _PROWID = ?` becomes `SELECT
// rowid AS "_PROWID", a FROM t WHERE rowid = ?`. The alias keeps the result column's name, by
// which sqlIsProwidColumn knows it.
bool sqlProwidText(const std::string &aText, std::string *aOut, SqlError *aError)
{
    enum class Part { Before, SelectList, From, After };
    Part sPart  = Part::Before;
    int  sDepth = 0;
    bool sUsed  = false;
    bool sPlain = true;  // the top-level FROM names one table
    aOut->clear();
    walkText(aText, [&](size_t aBegin, size_t aEnd, char aKind) {
        std::string sToken = aText.substr(aBegin, aEnd - aBegin);
        std::string sWord  = aKind == 'w' ? upper(sToken) : std::string();
        if (aKind == 'p') {
            sDepth += sToken == "(" ? 1 : sToken == ")" ? -1 : 0;
        }
        if (sDepth == 0 && aKind == 'w') {
            if (sWord == "SELECT" && sPart == Part::Before) {
                sPart = Part::SelectList;
            } else if (sWord == "FROM" && sPart == Part::SelectList) {
                sPart = Part::From;
            } else if (sPart == Part::From && endsFromClause(sWord)) {
                sPart = Part::After;
            } else if (sPart == Part::From && sWord == "JOIN") {
                sPlain = false;
            }
        }
        // The depth already counts this token, so an opening parenthesis directly in FROM arrives
        // here at depth 1.
        if (sPart == Part::From && aKind == 'p' && (sToken == "," || sToken == "(") && sDepth <= 1) {
            sPlain = false;
        }
        if (aKind == 'w' && sWord == kProwid) {
            sUsed = true;
            *aOut += sPart == Part::SelectList && sDepth == 0 ? "rowid AS \"_PROWID\"" : "rowid";
            return;
        }
        *aOut += sToken;
    });
    // A join or subquery in FROM is refused just when the text uses _PROWID; other texts pass
    // through unchanged.
    if (sUsed && !sPlain) {
        aError->mCode    = kErrSyntax;
        aError->mMessage = "_PROWID is only available on a single table";
        return false;
    }
    return true;
}

bool sqlIsProwidColumn(const char *aName) { return aName != nullptr && std::string(aName) == kProwid; }

} // namespace zeph::test::sql
