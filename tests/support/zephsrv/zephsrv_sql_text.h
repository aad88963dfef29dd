// Statement texts as the SQL mode reads them: a walk over their tokens that tells
// apart what lies inside quotes and comments, and the small word helpers it uses. Test
// support only.
#pragma once

#include <cctype>
#include <string>

namespace zeph::test::sql {

inline bool isWordChar(char c) { return isalnum((unsigned char)c) || c == '_'; }

// Walks a statement text, telling apart what lies inside quotes and comments.
template <typename tVisit>
inline void walkText(const std::string &aText, tVisit aVisit)
{
    for (size_t i = 0; i < aText.size();) {
        char c = aText[i];
        if (c == '\'' || c == '"' || c == '`' || c == '[') {
            char   sClose = c == '[' ? ']' : c;
            size_t sEnd   = aText.find(sClose, i + 1);
            while (sEnd != std::string::npos && sClose != ']' && sEnd + 1 < aText.size() && aText[sEnd + 1] == sClose) {
                sEnd = aText.find(sClose, sEnd + 2);
            }
            sEnd = sEnd == std::string::npos ? aText.size() : sEnd + 1;
            aVisit(i, sEnd, c == '\'' ? 'q' : 'i');
            i = sEnd;
        } else if (c == '-' && i + 1 < aText.size() && aText[i + 1] == '-') {
            size_t sEnd = aText.find('\n', i);
            sEnd        = sEnd == std::string::npos ? aText.size() : sEnd;
            aVisit(i, sEnd, 'c');
            i = sEnd;
        } else if (c == '/' && i + 1 < aText.size() && aText[i + 1] == '*') {
            size_t sEnd = aText.find("*/", i + 2);
            sEnd        = sEnd == std::string::npos ? aText.size() : sEnd + 2;
            aVisit(i, sEnd, 'c');
            i = sEnd;
        } else if (isWordChar(c)) {
            size_t sEnd = i;
            while (sEnd < aText.size() && isWordChar(aText[sEnd])) {
                sEnd++;
            }
            aVisit(i, sEnd, 'w');
            i = sEnd;
        } else {
            aVisit(i, i + 1, isspace((unsigned char)c) ? 's' : 'p');
            i++;
        }
    }
}

inline std::string upper(std::string aText)
{
    for (char &c : aText) {
        c = (char)toupper((unsigned char)c);
    }
    return aText;
}

struct SqlError;

// The row id column of the server's SQL (zephsrv_sql_prowid.cpp): _PROWID becomes
// SQLite's rowid, named "_PROWID" in a select list; over anything but one plain table
// (a join, a list of tables, a subquery) the text is refused. False with aError set.
bool sqlProwidText(const std::string &aText, std::string *aOut, SqlError *aError);
// Whether a result column named so is the row id, which travels as a BIGINT.
bool sqlIsProwidColumn(const char *aName);

} // namespace zeph::test::sql
