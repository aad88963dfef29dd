// The SQL mode's execution on SQLite: the session's handle and its functions, statement
// texts made ready for SQLite, parameters in and rows out in the wire value formats.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <cstring>

#include "support/zephsrv/zephsrv_sql_session.h"
#include "support/zephsrv/zephsrv_sql_text.h"

namespace zeph::test::sql {

namespace {

constexpr uint32_t kTypeQuery  = 0x40000;
constexpr uint32_t kTypeInsert = 0x10002;
constexpr uint32_t kTypeUpdate = 0x10003;
constexpr uint32_t kTypeDelete = 0x10004;
constexpr uint32_t kTypeOther  = 0x20000;  // DDL and everything else
constexpr size_t   kMaxText    = 65535;     // a u16 length field

// Exact numerics are kept as text. A column declared NUMERIC, DECIMAL, NUMBER or FLOAT
// would turn that text into a double, so its type name takes this suffix at CREATE
// time, which gives it no affinity; the suffix is dropped again when the column is
// described.
const char kNoAffinity[] = "_BLOB";
constexpr unsigned kDateSubtype = 'D';  // marks TO_DATE's results, whose columns are DATEs

// It always returns false, so a failing function can set the error and leave in one statement:
// return setError(...).
bool setError(SqlError *aError, uint32_t aCode, const std::string &aMessage)
{
    aError->mCode    = aCode;
    aError->mMessage = aMessage;
    return false;
}

// SQLite's messages that name a class a server reports with an error code of its own,
// searched in order: the message starts with mStart and holds mPart. A constraint or an
// interrupt is known by SQLite's result code instead; any other message is general.
struct MessageClass {
    // An empty mStart fits every message, since each string starts with the empty one; such a row
    // is decided by mPart alone.
    const char *mStart;
    const char *mPart;
    uint32_t    mCode;
};
// The first row that fits wins, so a new row must not stand above a narrower one it also covers.
// For "table t has no column named c" the first row's start fits but " already exists" is not
// found; the search goes on to the " has no column named " row and gives kErrNoColumn.
constexpr MessageClass kMessageClasses[] = {
    {.mStart = "table ", .mPart = " already exists", .mCode = kErrTableExists},
    {.mStart = "view ", .mPart = " already exists", .mCode = kErrTableExists},
    {.mStart = "", .mPart = "there is already another table or index with this name", .mCode = kErrTableExists},
    {.mStart = "", .mPart = "there is already an index named", .mCode = kErrTableExists},  // a CREATE TABLE
    {.mStart = "index ", .mPart = " already exists", .mCode = kErrIndexExists},
    {.mStart = "", .mPart = "there is already a table named", .mCode = kErrIndexExists},  // a CREATE INDEX
    {.mStart = "", .mPart = "duplicate column name", .mCode = kErrColumnExists},
    {.mStart = "", .mPart = "no such table", .mCode = kErrNoTable},
    {.mStart = "", .mPart = "no such view", .mCode = kErrNoTable},
    {.mStart = "", .mPart = "no such index", .mCode = kErrNoIndex},
    {.mStart = "", .mPart = "no such column", .mCode = kErrNoColumn},
    {.mStart = "table ", .mPart = " has no column named ", .mCode = kErrNoColumn},
    {.mStart = "", .mPart = "integer overflow", .mCode = kErrOutOfRange},
    {.mStart = "", .mPart = "syntax error", .mCode = kErrSyntax},
    {.mStart = "", .mPart = "incomplete input", .mCode = kErrSyntax},
    {.mStart = "", .mPart = "unrecognized token", .mCode = kErrSyntax},
    {.mStart = "", .mPart = "no such function", .mCode = kErrSyntax},
};

// Turns a failed SQLite call into the wire error. It must run before any other call on the handle,
// because sqlite3_errmsg describes the most recent one. Without a handle only the generic text of
// the result code is left.
bool sqliteError(sqlite3 *aDb, int aRc, SqlError *aError)
{
    std::string sMessage = aDb != nullptr ? sqlite3_errmsg(aDb) : sqlite3_errstr(aRc);
    // The low byte is the primary result code; the bits above it hold SQLite's extended code. A
    // unique violation arrives as 2067, and 2067 & 0xFF is 19, SQLITE_CONSTRAINT, so both
    // spellings of the code are caught.
    if ((aRc & 0xFF) == SQLITE_CONSTRAINT) {
        return setError(aError, kErrConstraint, sMessage);
    }
    if ((aRc & 0xFF) == SQLITE_INTERRUPT) {
        return setError(aError, kErrInterrupted, sMessage);
    }
    for (const MessageClass &sClass : kMessageClasses) {
        if (sMessage.starts_with(sClass.mStart) && sMessage.find(sClass.mPart) != std::string::npos) {
            return setError(aError, sClass.mCode, sMessage);
        }
    }
    return setError(aError, kErrGeneral, sMessage);
}

// In a trigger's body :NEW.column and :OLD.column name the row the trigger fires for, as a
// server with that trigger syntax reads them: no markers. SQLite spells them NEW.column
// and OLD.column; any other marker in a trigger SQLite refuses, as such a server would.
bool isTriggerRow(const std::vector<std::string> &aHead, const std::string &aText, size_t aAfterColon)
{
    // The head holds at most the first three words, so TRIGGER is looked for second (CREATE
    // TRIGGER t) and third (CREATE TEMP TRIGGER). With fewer than three words the body cannot have
    // begun yet.
    if (aHead.size() < 3 || aHead[0] != "CREATE" || (aHead[1] != "TRIGGER" && aHead[2] != "TRIGGER")) {
        return false;
    }
    size_t sEnd = aAfterColon;
    while (sEnd < aText.size() && isWordChar(aText[sEnd])) {
        sEnd++;
    }
    std::string sWord = upper(aText.substr(aAfterColon, sEnd - aAfterColon));
    // The dot is required: :NEW.c names the trigger's row, while a plain :NEW stays an ordinary
    // marker.
    return (sWord == "NEW" || sWord == "OLD") && sEnd < aText.size() && aText[sEnd] == '.';
}

// The text SQLite runs: every :name marker becomes ?, and in the column list of a CREATE
// TABLE the exact numeric type names lose their affinity.
std::string sqliteText(const std::string &aText, bool *aCreateTable, std::string *aFirstWord)
{
    std::string              sOut;
    char                     sPrevious = 'p';  // kind of the last token that was not blank
    int                      sDepth    = 0;    // parentheses open
    std::vector<std::string> sHead;            // the first words, for CREATE [TEMP] TABLE
    *aCreateTable = false;
    // The walk copies the text token by token, and a return inside the callback drops the current
    // token from the output. Text that needs no change comes out byte for byte, blanks and
    // comments included.
    walkText(aText, [&](size_t aBegin, size_t aEnd, char aKind) {
        std::string sToken = aText.substr(aBegin, aEnd - aBegin);
        if (aKind == 'w' && sHead.size() < 3) {
            // Every word up to the third updates both outputs, so they are settled before the
            // column list opens. A text without words leaves *aFirstWord as the caller set it.
            sHead.push_back(upper(sToken));
            *aFirstWord   = sHead[0];
            *aCreateTable = sHead[0] == "CREATE" && sHead.size() >= 2 &&
                            (sHead[1] == "TABLE" || (sHead.size() == 3 && sHead[2] == "TABLE" &&
                                                     (sHead[1] == "TEMP" || sHead[1] == "TEMPORARY")));
        }
        // A marker is a colon with a word character directly after it and no colon directly before
        // it, so neither colon of a leftover :: starts one.
        if (aKind == 'p' && sToken == ":" && aEnd < aText.size() && isWordChar(aText[aEnd]) &&
            (sOut.empty() || sOut.back() != ':')) {
            if (isTriggerRow(sHead, aText, aEnd)) {
                // Only the colon is left out: :NEW.c becomes NEW.c, and SQLite resolves the name.
                return;  // the row's name follows as a word
            }
            // Every occurrence gets its own ?, even when a name repeats: "a = :x OR b = :x"
            // becomes "a = ? OR b = ?" and takes two values. Parameters are therefore numbered by
            // position in the text, not by name.
            sOut += "?";
            sPrevious = 'm';  // the marker's name follows as a word; drop it
            return;
        }
        if (aKind == 'w' && sPrevious == 'm') {
            sPrevious = 'w';
            return;
        }
        // The depth follows every parenthesis that reaches this line: 1 is the column list itself,
        // 2 and more is inside a type's length or an expression.
        sDepth += aKind == 'p' && sToken == "(" ? 1 : aKind == 'p' && sToken == ")" ? -1 : 0;
        // A type name counts only directly after another word or a quoted name, so a column may
        // itself bear one. In (NUMBER NUMBER(10,2)) the first NUMBER follows a parenthesis and
        // stays; the second follows a word and becomes NUMBER_BLOB(10,2).
        if (aKind == 'w' && *aCreateTable && sDepth == 1 && (sPrevious == 'w' || sPrevious == 'i')) {
            std::string sWord = upper(sToken);
            if (sWord == "NUMERIC" || sWord == "DECIMAL" || sWord == "NUMBER" || sWord == "FLOAT") {
                // SQLite looks for BLOB in a declared type before it looks for REAL, FLOA or DOUB,
                // and numeric affinity is its last resort. FLOAT_BLOB therefore keeps its text as
                // it is, where FLOAT would convert it.
                sToken += kNoAffinity;
            }
        }
        sOut += sToken;
        // Blanks and comments do not count as the previous token, so a column's name and its type
        // may stand any distance apart.
        if (aKind != 's' && aKind != 'c') {
            sPrevious = aKind;
        }
    });
    return sOut;
}

// Expects the verb in upper case. Any word it does not know, and the empty string, gives
// kTypeOther, which statementType relies on when it finds no verb.
uint32_t typeOfVerb(const std::string &aVerb)
{
    if (aVerb == "SELECT" || aVerb == "WITH" || aVerb == "VALUES") {
        return kTypeQuery;
    }
    if (aVerb == "INSERT" || aVerb == "REPLACE") {
        return kTypeInsert;
    }
    if (aVerb == "UPDATE") {
        return kTypeUpdate;
    }
    return aVerb == "DELETE" ? kTypeDelete : kTypeOther;
}

// A statement is described by what it does, as a server describes it, not by its first
// word: a WITH clause may lead a change (WITH ... INSERT), whose verb is the first word
// after the clause's definitions, outside their parentheses; a text that starts like a
// query but writes is no query.
uint32_t statementType(const std::string &aText, const std::string &aFirstWord, sqlite3_stmt *aStmt)
{
    // Without a prepared statement nothing is known to write, and the first word alone decides.
    const bool sWrites = aStmt != nullptr && sqlite3_stmt_readonly(aStmt) == 0;
    if (!sWrites || typeOfVerb(aFirstWord) != kTypeQuery) {
        return typeOfVerb(aFirstWord);
    }
    if (aFirstWord != "WITH") {
        // A SELECT or VALUES that writes has no later verb to look for, so it counts with the DDL
        // and the rest.
        return kTypeOther;
    }
    std::string sVerb;
    int         sDepth = 0;
    bool        sEnded = false;
    // Takes the first word outside parentheses that is a verb. In "WITH a AS (SELECT 1) INSERT
    // INTO t SELECT * FROM a" the words a and AS are no verbs, the inner SELECT sits at depth 1,
    // and INSERT is taken; the later SELECT comes too late.
    walkText(aText, [&](size_t aBegin, size_t aEnd, char aKind) {
        if (sEnded || !sVerb.empty()) {
            return;
        }
        const std::string sToken = aText.substr(aBegin, aEnd - aBegin);
        if (aKind == 'p') {
            sDepth += sToken == "(" ? 1 : sToken == ")" ? -1 : 0;
            sEnded = sDepth == 0 && sToken == ";";
        } else if (aKind == 'w' && sDepth == 0) {
            const std::string sWord = upper(sToken);
            // WITH has to be excluded by name, because typeOfVerb counts it as a query and it
            // would end the search at once.
            if (sWord != "WITH" && typeOfVerb(sWord) != kTypeOther) {
                sVerb = sWord;
            }
        }
    });
    const uint32_t sType = typeOfVerb(sVerb);
    // The statement is already known to write, so a query verb found here cannot describe it and
    // is reported as other.
    return sType == kTypeQuery ? kTypeOther : sType;
}

// The column's type from its declaration: NAME, NAME(p) or NAME(p,s).
void typeFromDeclaration(const char *aDeclared, SqlColumn *aColumn)
{
    std::string sDeclared = aDeclared;
    size_t      sOpen     = sDeclared.find('(');
    std::string sName     = sDeclared.substr(0, sOpen);
    // "NUMERIC (10,2)" leaves a blank at the end of the name, which would spoil both the suffix
    // test and the table lookup.
    while (!sName.empty() && isspace((unsigned char)sName.back())) {
        sName.pop_back();
    }
    // Undoes what sqliteText added at CREATE time, and only at the very end of the name: in
    // NUMERIC_BLOB the mark is at 7, and 7 + 5 is the whole length of 12, so NUMERIC remains. A
    // suffix elsewhere in the name is left alone.
    size_t sMark = upper(sName).rfind(kNoAffinity);
    if (sMark != std::string::npos && sMark + strlen(kNoAffinity) == sName.size()) {
        sName.resize(sMark);
    }
    const SqlTypeRow *sType = sqlTypeByName(sName.c_str(), sName.size());
    if (sType == nullptr) {
        // Names outside the table take SQLite's own reading of them.
        std::string sUpper = upper(sName);
        // The order matters as it does in SQLite: INT is looked for first, so a name such as
        // CHARINT, when the table lacks it, reads as an integer and not as text. A name that fits
        // nothing is treated as text.
        sType = sUpper.find("INT") != std::string::npos                                            ? sqlTypeById(-5)
                : sUpper.find("CHAR") != std::string::npos || sUpper.find("TEXT") != std::string::npos ? sqlTypeById(12)
                : sUpper.find("REAL") != std::string::npos || sUpper.find("DOUB") != std::string::npos ? sqlTypeById(8)
                                                                                                        : sqlTypeById(12);
    }
    aColumn->mType                = sType;
    aColumn->mInfo.mType          = sType->mId;
    aColumn->mInfo.mArguments     = sType->mArguments;
    aColumn->mInfo.mPrecision     = sType->mPrecision;
    aColumn->mInfo.mScale         = 0;
    if (sOpen != std::string::npos) {
        int sPrecision = 0, sScale = 0;
        // Blanks in the pattern match any run of blanks, and the count tells how much was given:
        // "(10)" yields 1 and keeps scale 0, "(10,2)" yields 2. A negative scale such as "(10,-2)"
        // is accepted.
        int sFound     = sscanf(sDeclared.c_str() + sOpen, "(%d , %d", &sPrecision, &sScale);
        // A precision of zero or less is ignored, which leaves the type's default from the table.
        if (sFound >= 1 && sPrecision > 0) {
            aColumn->mInfo.mPrecision = (uint32_t)sPrecision;
        }
        if (sFound == 2) {
            aColumn->mInfo.mScale = sScale;
        }
    }
}

void typeFromValue(const SqlValue &aValue, SqlColumn *aColumn)
{
    // The date flag is tested before the kind, because a TO_DATE result is stored as text and
    // would otherwise be described as text. Each id used here needs a row in the type table, since
    // the row is used without a check.
    int32_t sId = aValue.mDate ? 9 : aValue.mKind == SQLITE_INTEGER ? -5 : aValue.mKind == SQLITE_FLOAT ? 8 : aValue.mKind == SQLITE_BLOB ? -2 : 12;
    aColumn->mType            = sqlTypeById(sId);
    aColumn->mInfo.mType      = sId;
    aColumn->mInfo.mArguments = aColumn->mType->mArguments;
    aColumn->mInfo.mPrecision = aColumn->mType->mPrecision;
    aColumn->mInfo.mScale     = 0;
}

// The type each result column of a query's first select list is cast to at its top
// ("CAST(x AS SMALLINT) AS NAME"), "" for any other column: SQLite forgets a cast's type
// in its descriptions, a server keeps it. Empty when the list cannot be read item by item.
std::vector<std::string> castTypes(const std::string &aText)
{
    struct Token {
        char        mKind;
        std::string mText;
    };
    std::vector<Token> sTokens;
    walkText(aText, [&](size_t aBegin, size_t aEnd, char aKind) {
        if (aKind != 's' && aKind != 'c') {
            sTokens.push_back({aKind, aText.substr(aBegin, aEnd - aBegin)});
        }
    });
    // Both helpers answer false for an index past the end, which lets the code below look one or
    // two tokens ahead without checks of its own.
    auto sWord = [&](size_t i, const char *aWord) {
        return i < sTokens.size() && sTokens[i].mKind == 'w' && upper(sTokens[i].mText) == aWord;
    };
    auto sPunct = [&](size_t i, const char *aText) {
        return i < sTokens.size() && sTokens[i].mKind == 'p' && sTokens[i].mText == aText;
    };
    // A text led by anything else, a WITH clause included, gives an empty list, and
    // describeColumns then uses no cast types.
    if (!sWord(0, "SELECT")) {
        return {};
    }
    size_t sAt = sWord(1, "DISTINCT") || sWord(1, "ALL") ? 2 : 1;
    // The items: token ranges split by commas outside parentheses, up to FROM or the end.
    std::vector<std::pair<size_t, size_t>> sItems;
    size_t                                 sBegin = sAt;
    int                                    sDepth = 0;
    // The loop runs one step past the last token on purpose: that step closes the last item when
    // no FROM or semicolon does. Commas inside parentheses, as in f(a, b), are at depth 1 and
    // split nothing.
    for (; sAt <= sTokens.size(); sAt++) {
        bool sEnd = sAt == sTokens.size() || (sDepth == 0 && (sWord(sAt, "FROM") || sPunct(sAt, ";")));
        if (sEnd || (sDepth == 0 && sPunct(sAt, ","))) {
            sItems.emplace_back(sBegin, sAt);
            sBegin = sAt + 1;
            if (sEnd) {
                break;
            }
        }
        sDepth += sPunct(sAt, "(") ? 1 : sPunct(sAt, ")") ? -1 : 0;
    }
    std::vector<std::string> sTypes;
    for (const auto &[sFirst, sLast] : sItems) {
        std::string sType;
        if (sWord(sFirst, "CAST") && sPunct(sFirst + 1, "(")) {
            // The closing parenthesis, the last AS inside it, and at most an alias after it.
            size_t sClose = sFirst + 1;
            // Zero stands for "no AS found": index 0 holds SELECT, so no real AS can be there.
            size_t sAs = 0;
            for (int sLevel = 0; sClose < sLast; sClose++) {
                sLevel += sPunct(sClose, "(") ? 1 : sPunct(sClose, ")") ? -1 : 0;
                // Only an AS at the outer cast's own level counts. In CAST(CAST(a AS int) AS text)
                // the inner AS is at level 2 and skipped, so the type is text.
                if (sLevel == 1 && sWord(sClose, "AS")) {
                    sAs = sClose;
                }
                if (sLevel == 0) {
                    break;
                }
            }
            // Counts the tokens after the closing parenthesis; the min keeps it at zero when the
            // parenthesis never closes. "AS NAME" leaves two and "NAME" one, both accepted.
            // "CAST(a AS int) + 1" also leaves two, but the first is no AS: the column is an
            // expression and gets no type.
            size_t sAfter = sLast - std::min(sLast, sClose + 1);
            bool   sAliasOnly = sAfter == 0 || (sAfter == 1 && sTokens[sClose + 1].mKind != 'p') ||
                              (sAfter == 2 && sWord(sClose + 1, "AS"));
            for (size_t k = sAs + 1; sAs != 0 && sAliasOnly && k < sClose; k++) {
                // Only two neighbouring words get a blank between them, so "double precision"
                // keeps its form while "numeric ( 10 , 2 )" becomes "numeric(10,2)", a spelling
                // typeFromDeclaration can read.
                sType += (!sType.empty() && sTokens[k].mKind == 'w' && sTokens[k - 1].mKind == 'w' ? " " : "") +
                         sTokens[k].mText;
            }
        }
        sTypes.push_back(sType);
    }
    return sTypes;
}

// Describes the columns from the prepared statement alone, before any row is known. It starts from
// an empty list, so running it again replaces the earlier description and whatever sqlTypeColumns
// had settled.
void describeColumns(sqlite3_stmt *aStmt, std::vector<SqlColumn> *aColumns)
{
    aColumns->clear();
    // This is the text after all rewriting, so a postfix cast such as a::int is already in its
    // CAST form when castTypes reads it.
    const char              *sSql = sqlite3_sql(aStmt);
    std::vector<std::string> sCasts = castTypes(sSql != nullptr ? sSql : "");
    for (int i = 0; i < sqlite3_column_count(aStmt); i++) {
        SqlColumn   sColumn;
        const char *sDeclared = sqlite3_column_decltype(aStmt, i);
        // The cast list is used only when it has exactly one entry per result column. A * that
        // expands to several columns makes the counts differ, and then no position can be trusted
        // to match.
        if (sDeclared == nullptr && sCasts.size() == (size_t)sqlite3_column_count(aStmt) && !sCasts[(size_t)i].empty()) {
            sDeclared = sCasts[(size_t)i].c_str();
        }
        // This overrides whatever was found above, so such a column is a BIGINT even where SQLite
        // reports a declaration or a cast.
        if (sqlIsProwidColumn(sqlite3_column_name(aStmt, i))) {
            sDeclared = "BIGINT";
        }
        if (sDeclared != nullptr) {
            typeFromDeclaration(sDeclared, &sColumn);
        } else {
            // Neither a declaration nor a cast is known, so the type given here is provisional:
            // sqlTypeColumns replaces it once there is a value that is not null.
            sColumn.mFromValue = true;
            typeFromValue(SqlValue{}, &sColumn);
        }
        // SQLite returns a null pointer for the origin and table of an expression, and a
        // std::string must not be built from one.
        auto sText = [](const char *aText) { return aText == nullptr ? std::string() : std::string(aText); };
        sColumn.mInfo.mDisplayName    = sText(sqlite3_column_name(aStmt, i));
        sColumn.mInfo.mColumnName     = sText(sqlite3_column_origin_name(aStmt, i));
        sColumn.mInfo.mBaseColumnName = sColumn.mInfo.mColumnName;
        sColumn.mInfo.mTableName      = sText(sqlite3_column_table_name(aStmt, i));
        sColumn.mInfo.mBaseTableName  = sColumn.mInfo.mTableName;
        // An expression has no origin column, so its display name stands in. The base name was
        // copied before this and stays empty, which still tells an expression from a real column.
        if (sColumn.mInfo.mColumnName.empty()) {
            sColumn.mInfo.mColumnName = sColumn.mInfo.mDisplayName;
        }
        aColumns->push_back(sColumn);
    }
}

// A session that never set the property counts as UTF16; any value but UTF16, in whatever case,
// leaves national text unconverted in both directions.
bool nationalIsUtf16(const SqlSession &aSession)
{
    auto sFound = aSession.mProperties.find(21);
    return sFound == aSession.mProperties.end() || upper(sFound->second) == "UTF16";
}

// National text as a UTF8 database keeps it in a character column: the library's UTF8, in
// which every 16-bit unit is its own sequence, so a surrogate pair becomes two three-byte
// sequences. These are the bytes the driver sends for the same text bound as a character
// type or into a CLOB. SQLite holds a national column's text in the same form, which
// utf8ToUtf16be turns back into the pair.
std::string utf16beToUtf8(const std::string &aBytes)
{
    std::string sOut;
    // Two bytes make one unit, high byte first, and a single odd byte at the end is dropped. The
    // pair D83D DE00 becomes ED A0 BD ED B8 80, six bytes and not the four of standard UTF-8.
    for (size_t i = 0; i + 1 < aBytes.size(); i += 2) {
        uint32_t c = (uint8_t)aBytes[i] << 8 | (uint8_t)aBytes[i + 1];
        if (c < 0x80) {
            sOut.push_back((char)c);
        } else if (c < 0x800) {
            sOut += {(char)(0xC0 | c >> 6), (char)(0x80 | (c & 0x3F))};
        } else {
            sOut += {(char)(0xE0 | c >> 12), (char)(0x80 | ((c >> 6) & 0x3F)), (char)(0x80 | (c & 0x3F))};
        }
    }
    return sOut;
}

// Reads both standard four-byte sequences and the three-byte surrogates that utf16beToUtf8 writes.
// The latter are below 0x10000, so each goes out as its own unit and the pair is whole again.
std::string utf8ToUtf16be(const std::string &aText)
{
    std::string sOut;
    auto        sUnit = [&](uint32_t aUnit) { sOut += {(char)(aUnit >> 8), (char)(aUnit & 0xFF)}; };
    for (size_t i = 0; i < aText.size();) {
        uint8_t  c      = (uint8_t)aText[i];
        // The number of bytes that must follow the lead byte; -1 marks a byte from 80 to BF, which
        // cannot start a sequence.
        int      sCount = c < 0x80 ? 0 : c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
        uint32_t sCode  = sCount == 0 ? c : sCount == 1 ? c & 0x1F : sCount == 2 ? c & 0x0F : c & 0x07;
        // A stray byte, or a sequence cut off by the end of the text, becomes U+FFFD, and the walk
        // moves on by one byte so it can pick up again at the next one. The extra 1 for plain
        // ASCII keeps the last character from being taken for a cut sequence.
        if (sCount < 0 || i + (size_t)sCount >= aText.size() + (sCount == 0 ? 1 : 0)) {
            sUnit(0xFFFD);
            i++;
            continue;
        }
        for (int k = 1; k <= sCount; k++) {
            sCode = sCode << 6 | ((uint8_t)aText[i + (size_t)k] & 0x3F);
        }
        i += (size_t)sCount + 1;
        if (sCode >= 0x10000) {
            // F0 9F 98 80 decodes to 1F600; less 10000 that is F600, whose upper ten bits give
            // D83D and lower ten give DE00.
            sCode -= 0x10000;
            sUnit(0xD800 + (sCode >> 10));
            sUnit(0xDC00 + (sCode & 0x3FF));
        } else {
            sUnit(sCode);
        }
    }
    return sOut;
}

// Shortest decimal text that reads back as the same double.
std::string doubleText(double aValue)
{
    char sText[40];
    // Seventeen digits always bring a double back, but fewer often do: 0.1 succeeds at 15 and
    // prints as "0.1", one third needs 16, and 0.1 + 0.2 needs all 17 (0.30000000000000004).
    for (int sDigits = 15; sDigits <= 17; sDigits++) {
        snprintf(sText, sizeof(sText), "%.*g", sDigits, aValue);
        if (strtod(sText, nullptr) == aValue) {
            break;
        }
    }
    return sText;
}

std::string valueText(const SqlValue &aValue)
{
    return aValue.mKind == SQLITE_INTEGER ? std::to_string(aValue.mInt)
           : aValue.mKind == SQLITE_FLOAT ? doubleText(aValue.mReal)
                                          : aValue.mBytes;
}

// Reads integers, reals and text as a double; nulls, blobs and empty text are refused. Text
// spelling an infinity or NaN does pass, because strtod accepts it, so callers that need a finite
// number test for that themselves.
bool valueNumber(const SqlValue &aValue, double *aNumber)
{
    if (aValue.mKind == SQLITE_INTEGER || aValue.mKind == SQLITE_FLOAT) {
        *aNumber = aValue.mKind == SQLITE_INTEGER ? (double)aValue.mInt : aValue.mReal;
        return true;
    }
    if (aValue.mKind != SQLITE_TEXT || aValue.mBytes.empty()) {
        return false;
    }
    char *sEnd = nullptr;
    // strtod sets errno on a range error but never clears it, so an older error would make good
    // text look bad.
    errno      = 0;
    *aNumber   = strtod(aValue.mBytes.c_str(), &sEnd);
    // The whole text must be a number: "12x" stops at the x and is refused, as is "1e999", which
    // overflows.
    return errno == 0 && *sEnd == '\0';
}

bool valueInteger(const SqlValue &aValue, int64_t *aInteger)
{
    if (aValue.mKind == SQLITE_INTEGER) {
        *aInteger = aValue.mInt;
        return true;
    }
    if (aValue.mKind == SQLITE_TEXT) {
        // Text is read as an integer before it is tried as a double, because a double is exact
        // only up to 2^53: "9007199254740993" would come back as ...992. Text such as "12.0" or
        // "1e3" fails here and takes the path below.
        char *sEnd = nullptr;
        errno      = 0;
        *aInteger  = strtoll(aValue.mBytes.c_str(), &sEnd, 10);
        if (errno == 0 && !aValue.mBytes.empty() && *sEnd == '\0') {
            return true;
        }
    }
    double sNumber = 0;
    // The bound lies just below 2^63 (about 9.22e18), beyond which the conversion to int64_t is
    // undefined. Fractions fail the floor test, and infinities fail the bound.
    if (!valueNumber(aValue, &sNumber) || sNumber != std::floor(sNumber) || !(std::fabs(sNumber) < 9.2e18)) {
        return false;
    }
    *aInteger = (int64_t)sNumber;
    return true;
}

// The null form of each way a value travels.
std::string nullForm(SqlWire aWire)
{
    switch (aWire) {
    case SqlWire::Numeric: return std::string(1, '\0');
    // The integer types give up their lowest value to mean null, which is why sqlIntegerValue
    // refuses to send it as a number.
    case SqlWire::Int16: return sqlBE(0x8000, 2);
    case SqlWire::Int32: return sqlBE(0x80000000u, 4);
    case SqlWire::Int64: return sqlBE(0x8000000000000000ull, 8);
    // The null of REAL and of DOUBLE is a NaN bit pattern, so no finite number can collide with
    // it.
    case SqlWire::Real: return sqlBE(0x7FFFFFFF, 4);
    case SqlWire::Double: return sqlBE(0x7FFFFFFFFFFFFFFFull, 8);
    case SqlWire::Date: return sqlBE(0x8000000000000000ull, 8);
    case SqlWire::Binary: return std::string(8, '\0');
    case SqlWire::Blob:
    case SqlWire::Clob: return std::string(17, '\0');  // no locator: NULL
    case SqlWire::Bit: return std::string(4, '\0');
    case SqlWire::Nibble: return std::string(1, '\xFF');
    // Text and byte values are a length and then bytes, so their null is simply a length of zero,
    // the same two bytes an empty string gives.
    default: return std::string(2, '\0');
    }
}

// Appends one value in its column's wire form. A refused value appends nothing, so *aOut still
// ends after the previous value.
bool encodeValue(const SqlSession &aSession, const SqlColumn &aColumn, const SqlValue &aValue, std::string *aOut,
                 SqlError *aError)
{
    const SqlWire sWire = aColumn.mType->mWire;
    if (aValue.mKind == SQLITE_NULL) {
        *aOut += nullForm(sWire);
        return true;
    }
    const std::string sWhat = "value of column " + aColumn.mInfo.mDisplayName;
    int64_t           sInteger = 0;
    double            sNumber  = 0;
    switch (sWire) {
    case SqlWire::Text:
    case SqlWire::NationalText:
    case SqlWire::Byte: {
        std::string sBytes = valueText(aValue);
        // The conversion comes before the length check, because the limit applies to the bytes
        // sent: 40000 ASCII characters of national text become 80000 bytes and are refused.
        if (sWire == SqlWire::NationalText && nationalIsUtf16(aSession)) {
            sBytes = utf8ToUtf16be(sBytes);
        }
        if (sBytes.size() > kMaxText) {
            return setError(aError, kErrOutOfRange, sWhat + " is longer than 65535 bytes");
        }
        *aOut += sqlBE(sBytes.size(), 2) + sBytes;
        return true;
    }
    case SqlWire::Binary: {
        // The length is followed by four zero bytes that decodeValue skips on the way in. The
        // 32-bit length is also why the kMaxText limit does not apply here.
        std::string sBytes = valueText(aValue);
        *aOut += sqlBE(sBytes.size(), 4) + sqlBE(0, 4) + sBytes;
        return true;
    }
    case SqlWire::Bit:
    case SqlWire::Nibble: {
        std::string sWireValue;
        if (!(sWire == SqlWire::Bit ? sqlBitsFromText(valueText(aValue), &sWireValue)
                                    : sqlNibblesFromText(valueText(aValue), &sWireValue))) {
            return setError(aError, kErrOutOfRange, sWhat + " is no bit or nibble string: " + valueText(aValue));
        }
        *aOut += sWireValue;
        return true;
    }
    case SqlWire::Numeric: {
        std::string sWireValue;
        // Numbers go through their decimal text, so a real stored as 0.1 is sent as 0.1 and not as
        // the long binary fraction behind it.
        if (aValue.mKind == SQLITE_BLOB || !sqlNumericFromText(valueText(aValue), &sWireValue)) {
            return setError(aError, kErrOutOfRange, sWhat + " is no number the numeric type can carry");
        }
        *aOut += sWireValue;
        return true;
    }
    case SqlWire::Int16:
    case SqlWire::Int32:
    case SqlWire::Int64: {
        if (!sqlIntegerValue(aValue, sWire, &sInteger)) {
            return setError(aError, kErrOutOfRange, sWhat + " is out of the integer type's range");
        }
        *aOut += sqlBE((uint64_t)sInteger, sWire == SqlWire::Int16 ? 2 : sWire == SqlWire::Int32 ? 4 : 8);
        return true;
    }
    case SqlWire::Real: {
        float sFloat = 0;
        // The range is tested before the cast, as converting a double beyond FLT_MAX to float is
        // undefined. isfinite catches text like "inf" or "nan", which valueNumber lets through.
        if (!valueNumber(aValue, &sNumber) || !std::isfinite(sNumber) || std::fabs(sNumber) > FLT_MAX) {
            return setError(aError, kErrOutOfRange, sWhat + " is out of REAL's range");
        }
        sFloat = (float)sNumber;
        uint32_t sBits;
        memcpy(&sBits, &sFloat, 4);
        *aOut += sqlBE(sBits, 4);
        return true;
    }
    case SqlWire::Double: {
        if (!valueNumber(aValue, &sNumber) || !std::isfinite(sNumber)) {
            return setError(aError, kErrOutOfRange, sWhat + " is out of DOUBLE's range");
        }
        uint64_t sBits;
        memcpy(&sBits, &sNumber, 8);
        *aOut += sqlBE(sBits, 8);
        return true;
    }
    case SqlWire::Blob:
    case SqlWire::Clob: break;  // by locator: sqlEncodeRow makes it
    case SqlWire::Date: {
        std::string sDate;
        // Only text in a date form sqlDateFromText accepts can be sent; a number found in a DATE
        // column is an error, not a count of days or seconds.
        if (aValue.mKind != SQLITE_TEXT || !sqlDateFromText(aValue.mBytes, &sDate)) {
            return setError(aError, kErrBadDate, sWhat + " is no date: " + valueText(aValue));
        }
        *aOut += sDate;
        return true;
    }
    }
    return setError(aError, kErrGeneral, sWhat + " has a type this server cannot send");
}

// Reads one value from the wire; it is the counterpart of encodeValue, except that LOBs are read
// here too. It fills a local value and copies it out only at the end, so a failure leaves *aValue
// as it was. A null is a value whose kind is never set below.
bool decodeValue(SqlSession &aSession, const SqlTypeRow &aType, SqlReader &aReader, SqlValue *aValue,
                 SqlError *aError)
{
    SqlValue sValue;
    switch (aType.mWire) {
    case SqlWire::Text:
    case SqlWire::NationalText:
    case SqlWire::Byte:
        sValue.mBytes = aReader.bytes(aReader.u16());
        if (!sValue.mBytes.empty()) {
            // SQLite never finds a blob equal to a text, so the kind chosen here decides whether
            // the parameter can match a character column.
            sValue.mKind = aType.mWire == SqlWire::Byte ? SQLITE_BLOB : SQLITE_TEXT;
            if (aType.mWire == SqlWire::NationalText && nationalIsUtf16(aSession)) {
                sValue.mBytes = utf16beToUtf8(sValue.mBytes);
            }
        }
        break;
    case SqlWire::Binary: {
        uint32_t sLength = aReader.u32();
        (void)aReader.u32();
        sValue.mBytes = aReader.bytes(sLength);
        sValue.mKind  = sLength == 0 ? SQLITE_NULL : SQLITE_BLOB;
        break;
    }
    case SqlWire::Bit:
    case SqlWire::Nibble: {
        bool sNull = false;
        if (!(aType.mWire == SqlWire::Bit ? sqlBitsToText(aReader, &sValue.mBytes)
                                          : sqlNibblesToText(aReader, &sValue.mBytes, &sNull))) {
            return setError(aError, kErrProtocol, "a bit or nibble parameter is malformed");
        }
        // The nibble form tells a null from an empty string by a flag; the bit form has none, so
        // an empty bit string is a null.
        sValue.mKind = sNull || (aType.mWire == SqlWire::Bit && sValue.mBytes.empty()) ? SQLITE_NULL : SQLITE_TEXT;
        break;
    }
    case SqlWire::Numeric: {
        std::string sBody = aReader.bytes(aReader.u8());
        if (!sBody.empty()) {
            if (!sqlNumericToText(sBody, &sValue.mBytes)) {
                return setError(aError, kErrOutOfRange, "a numeric parameter is malformed");
            }
            sValue.mKind = SQLITE_TEXT;
        }
        break;
    }
    case SqlWire::Int16:
    case SqlWire::Int32:
    case SqlWire::Int64: {
        int      sWidth = aType.mWire == SqlWire::Int16 ? 2 : aType.mWire == SqlWire::Int32 ? 4 : 8;
        uint64_t sRaw   = sWidth == 2 ? aReader.u16() : sWidth == 4 ? aReader.u32() : aReader.u64();
        int      sShift = 64 - 8 * sWidth;
        // Shifting up and back down copies the sign bit into the upper bits. For two bytes the
        // shift is 48, and FFFE becomes -2.
        int64_t  sSigned = (int64_t)(sRaw << sShift) >> sShift;
        // Only the sign bit set (8000 for two bytes) is the null that nullForm writes, so such a
        // parameter stays null.
        if (sRaw != (1ull << (8 * sWidth - 1))) {
            sValue.mKind = SQLITE_INTEGER;
            sValue.mInt  = sSigned;
        }
        break;
    }
    case SqlWire::Real: {
        uint32_t sBits = aReader.u32();
        // An exponent of all ones means an infinity or a NaN. All of these are taken as null, not
        // just the one pattern nullForm sends.
        if ((sBits & 0x7F800000u) != 0x7F800000u) {
            float sFloat;
            memcpy(&sFloat, &sBits, 4);
            sValue.mKind = SQLITE_FLOAT;
            sValue.mReal = sFloat;
        }
        break;
    }
    case SqlWire::Double: {
        uint64_t sBits = aReader.u64();
        if ((sBits & 0x7FF0000000000000ull) != 0x7FF0000000000000ull) {
            sValue.mKind = SQLITE_FLOAT;
            memcpy(&sValue.mReal, &sBits, 8);
        }
        break;
    }
    case SqlWire::Blob:
    case SqlWire::Clob: {
        // An input LOB parameter is bound to a locator this session handed out.
        uint64_t sLocator = aReader.u64();
        // Both zero and the high-bit value mean null and need no lookup. bad() is tested first, so
        // a message cut short is reported as a protocol error below and not as an unknown locator.
        if (!aReader.bad() && sLocator != 0x8000000000000000ull && sLocator != 0 &&
            !sqlLobValueOf(aSession, sLocator, aType.mWire == SqlWire::Clob, &sValue)) {
            return setError(aError, kErrGeneral, "LOB locator " + std::to_string(sLocator) + " is not open");
        }
        break;
    }
    case SqlWire::Date: {
        std::string sWire = aReader.bytes(8);
        if (!aReader.bad() && sWire != nullForm(SqlWire::Date)) {
            if (!sqlDateToText(sWire, &sValue.mBytes)) {
                return setError(aError, kErrBadDate, "a date parameter holds no valid date: " + sqlHex(sWire));
            }
            sValue.mKind = SQLITE_TEXT;
        }
        break;
    }
    }
    // The single check for data that ran out: the reads above go on regardless, and whatever they
    // produced is thrown away here.
    if (aReader.bad()) {
        return setError(aError, kErrProtocol, "the parameter data ends inside a value");
    }
    *aValue = sValue;
    return true;
}

// SLEEP(ms): waits, polling the session's cancel flag; a cancel interrupts the statement.
void sleepFunction(sqlite3_context *aContext, int, sqlite3_value **aArgs)
{
    // The session is looked up at each call and not fixed when the function is registered, so the
    // cancel flag polled is that of the session now working on the handle.
    SqlSession *sSession = &static_cast<SqlSession *>(sqlite3_user_data(aContext))->worker();
    int64_t     sMs      = sqlite3_value_int64(aArgs[0]);
    auto        sEnd     = std::chrono::steady_clock::now() + std::chrono::milliseconds(sMs);
    // Counted while it waits: a cancel sent from then on is seen (the request that runs
    // the statement cleared the flag before it started).
    sSession->mShared.mSleeping.fetch_add(1);
    // The flag is looked at about every five milliseconds, which bounds how late a cancel is
    // noticed. For zero, a negative number or a null the end has already passed, so the function
    // returns without looking.
    bool sInterrupted = false;
    while (!sInterrupted && std::chrono::steady_clock::now() < sEnd) {
        sInterrupted = sSession->mCancel || sSession->mStopping();
        if (!sInterrupted) {
            usleep(5000);
        }
    }
    // Runs on both ways out, before the early return, or the count of sleepers would stay too high
    // after a cancel.
    sSession->mShared.mSleeping.fetch_sub(1);
    if (sInterrupted) {
        // sqliteError knows this by its result code and reports kErrInterrupted, whatever the
        // message says.
        sqlite3_result_error_code(aContext, SQLITE_INTERRUPT);
        return;
    }
    sqlite3_result_int64(aContext, 0);
}

// TO_DATE(text, format) for the three formats the escape clauses produce.
void toDateFunction(sqlite3_context *aContext, int, sqlite3_value **aArgs)
{
    if (sqlite3_value_type(aArgs[0]) == SQLITE_NULL) {
        sqlite3_result_null(aContext);
        return;
    }
    std::string sText   = reinterpret_cast<const char *>(sqlite3_value_text(aArgs[0]));
    const char *sFormat = reinterpret_cast<const char *>(sqlite3_value_text(aArgs[1]));
    std::string sFull;
    if (sFormat != nullptr && upper(sFormat) == "YYYY-MM-DD") {
        sFull = sText;
    } else if (sFormat != nullptr && upper(sFormat) == "HH:MI:SS") {
        // A time alone gets a fixed day, as a date value needs one: "10:20:30" becomes "1970-01-01
        // 10:20:30".
        sFull = "1970-01-01 " + sText;
    } else if (sFormat != nullptr && upper(sFormat) == "YYYY-MM-DD HH:MI:SS.SSSSSS") {
        sFull = sText;
    } else {
        sqlite3_result_error(aContext, "TO_DATE: unsupported date format", -1);
        return;
    }
    std::string sWire, sCanonical;
    // The trip to the wire form and back checks the date and gives it one spelling, so equal dates
    // compare equal as text whichever format they were written in.
    if (!sqlDateFromText(sFull, &sWire) || !sqlDateToText(sWire, &sCanonical)) {
        sqlite3_result_error(aContext, ("TO_DATE: invalid date " + sText).c_str(), -1);
        return;
    }
    sqlite3_result_text(aContext, sCanonical.c_str(), (int)sCanonical.size(), SQLITE_TRANSIENT);
    // The subtype travels with the result to sqlStepRows, which sets mDate from it; typeFromValue
    // then describes the column as a date.
    sqlite3_result_subtype(aContext, kDateSubtype);
}

// SEND_MESSAGE(text): queues a server message for the reply, when the client wants them.
void sendMessageFunction(sqlite3_context *aContext, int, sqlite3_value **aArgs)
{
    SqlSession *sSession = &static_cast<SqlSession *>(sqlite3_user_data(aContext))->worker();
    const char *sText    = reinterpret_cast<const char *>(sqlite3_value_text(aArgs[0]));
    // An unset property reads as an empty string, which is not "0", so messages are queued unless
    // the client turned them off.
    if (sText != nullptr && sSession->mProperties[39] != "0") {
        sSession->mMessages.push_back(sText);
    }
    sqlite3_result_null(aContext);
}

} // namespace

SqlStatement::~SqlStatement()
{
    // A handle cannot be closed with sqlite3_close while statements on it remain, so a statement
    // has to be destroyed before its session's handle is closed.
    if (mStmt != nullptr) {
        sqlite3_finalize(mStmt);
    }
    sqlFinalizeAll(&mMoreStmts);
}

void sqlColumnTypeOf(const char *aDeclared, SqlColumn *aColumn) { typeFromDeclaration(aDeclared, aColumn); }

std::string sqlValueText(const SqlValue &aValue) { return valueText(aValue); }

bool sqlEncodeValue(SqlSession &aSession, int32_t aType, const SqlValue &aValue, std::string *aOut, SqlError *aError)
{
    SqlColumn sColumn;
    sColumn.mType = sqlTypeById(aType);
    sColumn.mInfo.mDisplayName = "of type " + std::to_string(aType);
    // An unknown id has no row to encode by, and a LOB needs a locator that encodeValue does not
    // make; both are refused before the type is used.
    if (sColumn.mType == nullptr || sqlWireIsLob(sColumn.mType->mWire)) {
        return setError(aError, kErrGeneral, "an output of type " + std::to_string(aType) + " cannot be sent");
    }
    return encodeValue(aSession, sColumn, aValue, aOut, aError);
}

// Doubles every quote inside the name, so it cannot end the identifier early: a"b becomes "a""b".
std::string sqlQuoteIdentifier(const std::string &aName)
{
    std::string sQuoted = "\"";
    for (char c : aName) {
        sQuoted += c == '"' ? "\"\"" : std::string(1, c);
    }
    return sQuoted + "\"";
}

bool sqlOpenDatabase(SqlSession &aSession, SqlError *aError)
{
    // Without SQLITE_OPEN_CREATE the database must already exist; a wrong path is an error and not
    // a new empty file. FULLMUTEX makes SQLite serialize calls that several threads make on this
    // handle.
    int sRc = sqlite3_open_v2(aSession.mShared.mDatabase.c_str(), &aSession.mDb,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (sRc != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails. The message is read from it
        // first, then it is closed, and the pointer is cleared so that nobody uses it later.
        sqliteError(aSession.mDb, sRc, aError);
        sqlite3_close(aSession.mDb);
        aSession.mDb = nullptr;
        return false;
    }
    sqlite3_busy_timeout(aSession.mDb, (int)aSession.mShared.mConfig.mBusyTimeoutMs);
    (void)sqlite3_exec(aSession.mDb, kSqlSessionPragmas, nullptr, nullptr, nullptr);
    // The hook and the functions that report to a session serve whichever session works
    // on the handle (SqlSession::worker): an XA branch's handle is opened for the branch.
    sqlite3_update_hook(aSession.mDb, sqlLobUpdateHook, &aSession);
    // SQLite keeps the plain address of the session for the hooks and functions, so the session
    // must stay in place for as long as the handle is open.
    sqlite3_rollback_hook(aSession.mDb, sqlLobRollbackHook, &aSession);
    sqlite3_create_function(aSession.mDb, "SLEEP", 1, SQLITE_UTF8, &aSession, sleepFunction, nullptr, nullptr);
    sqlite3_create_function(aSession.mDb, "SEND_MESSAGE", 1, SQLITE_UTF8, &aSession, sendMessageFunction, nullptr,
                            nullptr);
    // TO_DATE depends on its arguments alone, so it needs no session and may be marked
    // deterministic, which lets SQLite evaluate a constant call once. SLEEP and SEND_MESSAGE act
    // on the session and must run each time.
    sqlite3_create_function(aSession.mDb, "TO_DATE", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, toDateFunction,
                            nullptr, nullptr);
    return sqlLobOpen(aSession.mDb, aError) && sqlAttachDictionary(aSession, aError);
}

bool sqlSessionError(const SqlSession &aSession, int aRc, SqlError *aError)
{
    sqliteError(aSession.mDb, aRc, aError);
    // SQLite rolls the whole transaction back for a conflict clause or a trigger that
    // rolls back, as a server rolls back a deadlock's victim: the client must hear that
    // more than the statement went, whichever request's SQL did it. Under autocommit the
    // statement was its transaction.
    if (aSession.mRolledBack && !aSession.autoCommits() && aSession.mDb != nullptr &&
        sqlite3_get_autocommit(aSession.mDb) != 0) {
        // Outside autocommit a transaction should still be open after a failed statement; SQLite
        // being back in autocommit shows that it is gone. The code replaces the statement's own,
        // but the original message stays in front.
        aError->mCode = kErrRolledBack;
        aError->mMessage += "; the transaction was rolled back";
    }
    return false;
}

bool sqlRun(SqlSession &aSession, const std::string &aSql, SqlError *aError)
{
    int sRc = sqlite3_exec(aSession.mDb, aSql.c_str(), nullptr, nullptr, nullptr);
    return sRc == SQLITE_OK || sqlSessionError(aSession, sRc, aError);
}

// Prepares the text in local variables and touches aStatement only once everything has succeeded,
// so a text that fails leaves the earlier statement usable. Procedure calls take their own path
// and never reach SQLite's parser as written.
bool sqlPrepareStatement(SqlSession &aSession, SqlStatement &aStatement, const std::string &aText, SqlError *aError)
{
    bool        sCreate = false;
    std::string sFirst;
    std::string sProwid;
    if (sqlIsProcedureCall(aText)) {
        return sqlPrepareProcedure(aSession, aStatement, aText, aError);
    }
    // The order is fixed: the dialect's casts are rewritten first, while their :: is still in
    // place, then the prowid names, and sqliteText turns the remaining single colons into markers
    // last.
    if (!sqlRefreshDictionary(aSession, aError) || !sqlProwidText(sqlDialectText(aText), &sProwid, aError)) {
        return false;
    }
    std::string sText   = sqliteText(sProwid, &sCreate, &sFirst);
    sqlite3_stmt *sStmt = nullptr;
    const char   *sTail = nullptr;
    // sTail points into sText at the first character after the statement, so sText must stay alive
    // and unchanged until sqlPrepareMoreResults has read the rest.
    int sRc = sqlite3_prepare_v2(aSession.mDb, sText.c_str(), (int)sText.size(), &sStmt, &sTail);
    if (sRc != SQLITE_OK) {
        return sqliteError(aSession.mDb, sRc, aError);
    }
    // SQLite reports success and no statement for a text of only blanks or comments, so this case
    // needs its own error.
    if (sStmt == nullptr) {
        return setError(aError, kErrSyntax, "the statement text is empty");
    }
    std::vector<sqlite3_stmt *> sMore;
    const uint32_t sType = statementType(sText, sFirst, sStmt);
    bool sIsQuery = sType == kTypeQuery && sqlite3_column_count(sStmt) > 0;
    // The new statement does not belong to aStatement yet, so it has to be finalized here when the
    // rest of the text fails.
    if (!sqlPrepareMoreResults(aSession, sTail, sIsQuery, &sMore, aError)) {
        sqlite3_finalize(sStmt);
        return false;
    }
    if (aStatement.mStmt != nullptr) {
        sqlite3_finalize(aStatement.mStmt);
    }
    sqlFinalizeAll(&aStatement.mMoreStmts);
    aStatement.mMoreStmts   = std::move(sMore);
    aStatement.mMoreResults.clear();
    aStatement.mResultSet   = 0;
    aStatement.mStmt       = sStmt;
    // sqlExecute looks at mCall first; one left from an earlier prepare would run the old
    // procedure in place of this statement.
    aStatement.mCall.reset();
    aStatement.mType       = sType;
    // SQLite counts up to the highest parameter number, so a text with only ?3 has a count of 3
    // and expects three values.
    aStatement.mParamCount = (uint16_t)sqlite3_bind_parameter_count(sStmt);
    aStatement.mParams.clear();
    aStatement.mRows.clear();
    aStatement.mCursorOpen = false;
    describeColumns(sStmt, &aStatement.mColumns);
    return true;
}

bool sqlDecodeParamValue(SqlSession &aSession, const SqlParamInfo &aInfo, SqlReader &aReader, SqlValue *aValue,
                         SqlError *aError)
{
    const SqlTypeRow *sType = sqlTypeById(aInfo.mType);
    // Without the type's row the width of the value is unknown, and nothing after it in the row
    // could be read either.
    if (sType == nullptr) {
        return setError(aError, kErrGeneral, "unknown parameter type " + std::to_string(aInfo.mType));
    }
    return decodeValue(aSession, *sType, aReader, aValue, aError);
}

bool sqlDecodeParamRow(SqlSession &aSession, const SqlStatement &aStatement, SqlReader &aReader,
                       std::vector<SqlValue> *aValues, SqlError *aError)
{
    // A marker without a description gets no value: the execution refuses the row.
    aValues->assign(aStatement.mParamCount, kNoValue);
    // Values arrive in the order of the descriptions and are placed by marker number, which starts
    // at 1; the two orders may differ.
    for (const SqlParamInfo &sParam : aStatement.mParams) {
        if (sParam.mInOut == 4) {
            continue;  // output only: nothing travels in
        }
        SqlValue sValue;
        if (!sqlDecodeParamValue(aSession, sParam, aReader, &sValue, aError)) {
            return false;
        }
        // A description for a marker the statement lacks has still had its value read, which keeps
        // the reader at the right place; the value is then dropped.
        if (sParam.mNumber >= 1 && sParam.mNumber <= aValues->size()) {
            (*aValues)[sParam.mNumber - 1] = sValue;
        }
    }
    return true;
}

// A server has nothing to bind to a marker the execution brought no value for: such an
// execution is refused and runs nothing. Markers described as output only, or as LOBs
// whose value follows the execution, take no value in.
static bool everyMarkerHasAValue(const SqlStatement &aStatement, const std::vector<SqlValue> *aParams, SqlError *aError)
{
    for (uint16_t sNumber = 1; sNumber <= aStatement.mParamCount; sNumber++) {
        // A null parameter has a value, namely null; only kValueAbsent, a short list or no list at
        // all counts as missing.
        if (aParams != nullptr && sNumber <= aParams->size() && (*aParams)[sNumber - 1].mKind != kValueAbsent) {
            continue;
        }
        bool sTakesNoValue = std::any_of(aStatement.mParams.begin(), aStatement.mParams.end(), [&](const auto &aParam) {
            return aParam.mNumber == sNumber && (aParam.mInOut == 4 || sqlLobIsByValue(aParam));
        });
        if (!sTakesNoValue) {
            return setError(aError, kErrParamMissing,
                            "no value for parameter " + std::to_string(sNumber) + " of " +
                                std::to_string(aStatement.mParamCount));
        }
    }
    return true;
}

// Runs a prepared statement once. The checks that can refuse it come before BEGIN and before any
// binding, so a refused execution leaves neither an open transaction nor a change. Rows are read
// completely into the statement, from where they are fetched later.
bool sqlExecute(SqlSession &aSession, SqlStatement &aStatement, const std::vector<SqlValue> *aParams,
                int64_t *aAffected, SqlError *aError)
{
    aStatement.mOutRow.clear();
    if (!everyMarkerHasAValue(aStatement, aParams, aError)) {
        return false;
    }
    if (aStatement.mCall != nullptr) {
        *aAffected = -1;
        return sqlCallProcedure(aSession, aStatement, aParams, aError);
    }
    sqlite3_stmt *sStmt = aStatement.mStmt;
    // A change made while another statement's atomic array is open would run inside the
    // array's savepoint (in autocommit mode its transaction) and be undone with the array,
    // after it was reported done: it is refused until the array ends, an atomic array's
    // row too. Queries still read.
    if (sqlite3_stmt_readonly(sStmt) == 0 && aSession.atomicOpenBesides(&aStatement)) {
        return setError(aError, kErrGeneral, kAnotherAtomicOpen);
    }
    // Outside autocommit the transaction opens with the first statement that needs one, a query
    // included. Later statements find SQLite already in a transaction and skip this.
    if (!aSession.autoCommits() && sqlite3_get_autocommit(aSession.mDb) != 0 && !sqlRun(aSession, "BEGIN", aError)) {
        return false;
    }
    if (!aSession.autoCommits() && !aStatement.mAtomic && !aSession.mArrayMarked &&
        !sqlMarkStatement(aSession, aStatement, aError)) {
        return false;
    }
    // SQLite refuses to bind to a statement that has been stepped and not reset. The reset keeps
    // the old bindings, so they are cleared separately; otherwise a marker without a new value
    // would silently reuse the last one.
    sqlite3_reset(sStmt);
    sqlite3_clear_bindings(sStmt);
    if (aSession.autoCommits()) {
        sqlLobEndOwned(aSession, aStatement.mId);  // the statement's last transaction ended
    }
    aStatement.mLobOut.clear();
    // LOB parameters bound by value hold their locators' markers while the statement runs;
    // the rows they land in are where the locators write later.
    std::vector<SqlLobParam> sLobs;
    for (const SqlParamInfo &sParam : aStatement.mParams) {
        if (sqlLobIsByValue(sParam) && sParam.mNumber >= 1 && sParam.mNumber <= aStatement.mParamCount) {
            sLobs.push_back(sqlLobParam(aSession, aStatement, sParam.mNumber));
            // SQLite must take its own copy, since sLobs may move its elements when the next one
            // is added.
            sqlite3_bind_text(sStmt, sParam.mNumber, sLobs.back().mMarker.data(), (int)sLobs.back().mMarker.size(),
                              SQLITE_TRANSIENT);
        }
    }
    for (size_t i = 0; aParams != nullptr && i < aParams->size(); i++) {
        const SqlValue &sValue = (*aParams)[i];
        int             sIndex = (int)i + 1;
        // These markers already hold the locator's text, which a value from the client's row must
        // not overwrite.
        if (std::any_of(sLobs.begin(), sLobs.end(), [&](const SqlLobParam &aLob) { return aLob.mNumber == sIndex; })) {
            continue;
        }
        switch (sValue.mKind) {
        case SQLITE_INTEGER: sqlite3_bind_int64(sStmt, sIndex, sValue.mInt); break;
        case SQLITE_FLOAT: sqlite3_bind_double(sStmt, sIndex, sValue.mReal); break;
        case SQLITE_TEXT: sqlite3_bind_text(sStmt, sIndex, sValue.mBytes.data(), (int)sValue.mBytes.size(), SQLITE_TRANSIENT); break;
        case SQLITE_BLOB: sqlite3_bind_blob(sStmt, sIndex, sValue.mBytes.data(), (int)sValue.mBytes.size(), SQLITE_TRANSIENT); break;
        // Nulls end up here, and so do absent values, which everyMarkerHasAValue has let through
        // only for markers that take no value in.
        default: sqlite3_bind_null(sStmt, sIndex); break;
        }
    }
    const int sColumns = sqlite3_column_count(sStmt);
    std::vector<std::vector<SqlValue>> sRows;
    if (!sLobs.empty() && !sqlLobRunBegins(aSession, aError)) {
        return false;
    }
    bool sStepped = sqlStepRows(aSession, sStmt, &sRows, aError);
    *aAffected = aStatement.mType == kTypeInsert || aStatement.mType == kTypeUpdate || aStatement.mType == kTypeDelete
                     ? (int64_t)sqlite3_changes64(aSession.mDb)
                     : -1;
    // Called whether or not the statement succeeded, and told which, so that what sqlLobRunBegins
    // started is ended either way. The affected count is taken before it, as SQL run in between
    // could change what SQLite reports.
    const bool sSettled = sLobs.empty() || sqlLobRunEnds(aSession, aStatement, sLobs, sStepped, aError);
    if (!sSettled || !sStepped) {
        return false;
    }
    sqlite3_reset(sStmt);
    if (sColumns > 0) {
        // The types must be settled before the next line moves the rows away, because
        // sqlTypeColumns looks at their values.
        sqlTypeColumns(sStmt, sRows, &aStatement.mColumns);
        aStatement.mRows       = std::move(sRows);
        aStatement.mCursorOpen = true;
        aStatement.mBegun      = false;
        aStatement.mEnded      = false;
        aStatement.mNextRow    = 0;
        aStatement.mResultSet  = 0;
        return sqlExecuteMoreResults(aSession, aStatement, aError);
    }
    return true;
}

// Steps the statement to its end and copies every row. On success the caller resets the statement;
// on failure it is reset here, and aRows may hold the rows read so far.
bool sqlStepRows(SqlSession &aSession, sqlite3_stmt *aStmt, std::vector<std::vector<SqlValue>> *aRows,
                 SqlError *aError)
{
    sqlite3_stmt *sStmt    = aStmt;
    const int     sColumns = sqlite3_column_count(sStmt);
    std::vector<std::vector<SqlValue>> &sRows = *aRows;
    int sRc;
    while ((sRc = sqlite3_step(sStmt)) == SQLITE_ROW) {
        std::vector<SqlValue> sRow((size_t)sColumns);
        for (int i = 0; i < sColumns; i++) {
            SqlValue &sValue = sRow[(size_t)i];
            // The type is asked for first, since SQLite leaves it undefined once a value has been
            // converted.
            sValue.mKind     = sqlite3_column_type(sStmt, i);
            sValue.mDate     = sqlite3_value_subtype(sqlite3_column_value(sStmt, i)) == kDateSubtype;
            if (sValue.mKind == SQLITE_INTEGER) {
                sValue.mInt = sqlite3_column_int64(sStmt, i);
            } else if (sValue.mKind == SQLITE_FLOAT) {
                sValue.mReal = sqlite3_column_double(sStmt, i);
            } else if (sValue.mKind != SQLITE_NULL) {
                // The pointer is fetched before the size: for text, sqlite3_column_bytes then
                // gives the length of exactly the UTF-8 that was returned. A blob of length zero
                // comes back as a null pointer, and the size is then taken as 0.
                const void *sBytes = sValue.mKind == SQLITE_TEXT ? (const void *)sqlite3_column_text(sStmt, i)
                                                                  : sqlite3_column_blob(sStmt, i);
                int         sSize  = sqlite3_column_bytes(sStmt, i);
                sValue.mBytes.assign(static_cast<const char *>(sBytes), sBytes == nullptr ? 0 : (size_t)sSize);
            }
        }
        sRows.push_back(std::move(sRow));
    }
    if (sRc != SQLITE_DONE) {
        // The error is collected before the reset, while SQLite's message and transaction state
        // still belong to the failed step.
        sqlSessionError(aSession, sRc, aError);
        sqlite3_reset(sStmt);
        return false;
    }
    return true;
}

void sqlTypeColumns(sqlite3_stmt *aStmt, const std::vector<std::vector<SqlValue>> &aRows,
                    std::vector<SqlColumn> *aColumns)
{
    describeColumns(aStmt, aColumns);
    for (size_t c = 0; c < aColumns->size(); c++) {
        SqlColumn &sColumn = (*aColumns)[c];
        // Only columns without a declared type are looked at, and the first value that is not null
        // decides. With NULL, 3, 'x' the column becomes an integer, and the row with 'x' is
        // refused later when it is encoded. A column of nulls keeps its provisional type.
        for (size_t r = 0; sColumn.mFromValue && r < aRows.size(); r++) {
            if (aRows[r][c].mKind != SQLITE_NULL) {
                typeFromValue(aRows[r][c], &sColumn);
                break;
            }
        }
    }
}

bool sqlEncodeRow(SqlSession &aSession, const SqlStatement &aStatement, const std::vector<SqlValue> &aRow,
                  uint16_t aFirst, uint16_t aLast, std::string *aRaw, SqlError *aError)
{
    // Columns count from 1 and both ends are included; 0 means from the first or up to the last.
    // Of four columns, 0 and 0 give 1 to 4, and 2 and 9 give 2 to 4. A first column past the last
    // one gives an empty row.
    size_t sFirst = aFirst == 0 ? 1 : aFirst;
    size_t sLast  = aLast == 0 || aLast > aStatement.mColumns.size() ? aStatement.mColumns.size() : aLast;
    aRaw->clear();
    for (size_t c = sFirst; c <= sLast; c++) {
        const SqlColumn &sColumn = aStatement.mColumns[c - 1];
        // A null LOB needs no locator and goes through encodeValue, which writes the null form.
        if (sqlWireIsLob(sColumn.mType->mWire) && aRow[c - 1].mKind != SQLITE_NULL) {
            *aRaw += sqlLobEncodeColumn(aSession, aStatement.mId, sColumn.mType->mWire == SqlWire::Clob,
                                        valueText(aRow[c - 1]));
            continue;
        }
        // On failure *aRaw may already hold the columns before this one, so the caller must not
        // send it.
        if (!encodeValue(aSession, sColumn, aRow[c - 1], aRaw, aError)) {
            return false;
        }
    }
    return true;
}

bool sqlIntegerValue(const SqlValue &aValue, SqlWire aWire, int64_t *aInteger)
{
    // The lower limit is the negated upper one, which leaves out the type's lowest value because
    // it means null on the wire. For Int16 both 32767 and -32767 pass, and -32768 is refused.
    const int64_t sLimit = aWire == SqlWire::Int16 ? INT16_MAX : aWire == SqlWire::Int32 ? INT32_MAX : INT64_MAX;
    return valueInteger(aValue, aInteger) && *aInteger <= sLimit && *aInteger >= -sLimit;
}

} // namespace zeph::test::sql
