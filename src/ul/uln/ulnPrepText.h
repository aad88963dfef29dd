// SQL text analysis and the cursor statements built around the row identifier.
//
// Who calls: prepare (is the text a SELECT, the keyset texts), the keyset-driven fetch
// (the rowset text) and SQLSetPos/SQLBulkOperations (the positioned UPDATE, DELETE and
// INSERT texts).
//
// The scanners look at the application's text as it arrived, byte by byte, with ASCII
// case-insensitive keyword tests; each takes (call context, text, length, start) and
// returns an index into the text or -1, and never reads at or past the length. The texts
// they help build are SQL the server receives: their bytes are part of the interface.
#pragma once

#include <cstdint>

struct ulnFnContext;

#define ULN_PREP_PROWID_HEAD_LEN 15  // "SELECT _PROWID," and "SELECT _PROWID "

int32_t    ulnPrepIndexOfNonWhitespaceAndComment(ulnFnContext *aFnContext, const char *aText, int32_t aLength,
                                                 int32_t aStart);
int32_t    ulnPrepIndexOfSelect(ulnFnContext *aFnContext, const char *aText, int32_t aLength, int32_t aStart);
// ulnPrepIndexOfSelect from the start of the text.
int32_t    ulnPrepIndexOfSelectFromStart(ulnFnContext *aFnContext, const char *aText, int32_t aLength);
bool       ulnPrepIsSelect(ulnFnContext *aFnContext, const char *aText, int32_t aLength);
// What the text tells of its results before the server has answered its prepare: rows
// (the SELECT of ulnPrepIsSelect), none (a statement that changes rows: INSERT, UPDATE,
// DELETE, without RETURNING outside its quotes and comments), or nothing certain (any
// other text: WITH, VALUES, a procedure call, a text opening with a parenthesis; a text
// whose comments before its first word another server may read otherwise, see
// ulnAnalyzeStmtCommentEnd; a row change that may hold RETURNING outside its quotes and
// comments as a server reads them, see ulnAnalyzeStmtMayHoldWord).
enum ulnPrepTextResults { ULN_PREP_RESULTS_UNKNOWN, ULN_PREP_RESULTS_ROWS, ULN_PREP_RESULTS_NONE };
ulnPrepTextResults ulnPrepResultsOfText(ulnFnContext *aFnContext, const char *aText, int32_t aLength);
// What a transaction statement's text does to the connection's transaction, read from
// its words past comments, as the server reads them (the give-up of executions waiting
// for data follows it, ulnExecGiveUpTranRan):
//   COMMIT or END [WORK | TRANSACTION]                  ULN_PREP_TRAN_COMMIT
//   ROLLBACK [WORK | TRANSACTION]                       ULN_PREP_TRAN_ROLLBACK
//   ROLLBACK [WORK | TRANSACTION] TO [SAVEPOINT] name    ULN_PREP_TRAN_ROLLBACK_TO
//   SAVEPOINT name                                      ULN_PREP_TRAN_SAVEPOINT
//   RELEASE [SAVEPOINT] name                            ULN_PREP_TRAN_RELEASE
// each the text's one statement (an ending ';' aside; a UTF-8 byte order mark where a
// token may begin is white space, as the server reads it), the name a plain word or in double
// quotes, single quotes, backticks or brackets, of ASCII bytes (ulnPrepSavepointKey).
// Any other text is read as a server may read it (ulnAnalyzeStmtReadStarts): a
// transaction word counts only where it may begin a statement, at the text's start or
// after a ';', in some reading of the text's quotes and comments. A text where COMMIT or
// END may begin a statement is ULN_PREP_TRAN_MAY_COMMIT; else one where ROLLBACK may is
// ULN_PREP_TRAN_MAY_ROLLBACK; else one where SAVEPOINT or RELEASE may is
// ULN_PREP_TRAN_UNREAD (so is a transaction statement whose words are not read for
// certain, such as a name that is not). Any other text is ULN_PREP_TRAN_NONE, whatever
// its literals, comments, markers or CASE ... END hold.
// *aName is the name's key, 0 when the text names none for certain. *aSingle, when
// given, tells whether the text holds one statement for certain (no reading finds more),
// which the look finds out on the way.
enum ulnPrepTextTran {
    ULN_PREP_TRAN_NONE,
    ULN_PREP_TRAN_COMMIT,
    ULN_PREP_TRAN_ROLLBACK,
    ULN_PREP_TRAN_ROLLBACK_TO,
    ULN_PREP_TRAN_SAVEPOINT,
    ULN_PREP_TRAN_RELEASE,
    ULN_PREP_TRAN_UNREAD,
    ULN_PREP_TRAN_MAY_COMMIT,
    ULN_PREP_TRAN_MAY_ROLLBACK,
};
ulnPrepTextTran ulnPrepTranOfText(const char *aText, int32_t aLength, uint64_t *aName, bool *aSingle = nullptr);
// Whether the text is, or may be, a commit: what a statement waiting for data at
// execution, or rows of a given-up execution no call told of, keep from being sent.
inline bool ulnPrepTranMayCommit(uint8_t aTran)
{
    return aTran == ULN_PREP_TRAN_COMMIT || aTran == ULN_PREP_TRAN_MAY_COMMIT;
}
// Whether the text may hold transaction statements the driver cannot read for certain.
inline bool ulnPrepTranIsUnread(uint8_t aTran)
{
    return aTran == ULN_PREP_TRAN_UNREAD || aTran == ULN_PREP_TRAN_MAY_COMMIT || aTran == ULN_PREP_TRAN_MAY_ROLLBACK;
}
// Whether the text is, or may be, a commit or a rollback, of the whole transaction or
// to a savepoint: what may end or undo rows of a statement waiting for data at execution.
inline bool ulnPrepTranMayEnd(uint8_t aTran)
{
    return ulnPrepTranMayCommit(aTran) || aTran == ULN_PREP_TRAN_ROLLBACK || aTran == ULN_PREP_TRAN_ROLLBACK_TO ||
           aTran == ULN_PREP_TRAN_MAY_ROLLBACK;
}
// A savepoint name's key: its bytes with ASCII letters folded to upper case (the server
// compares savepoint names so), hashed; a quoted name is keyed without its quotes, a
// doubled closing quote inside as one. Never 0.
uint64_t ulnPrepSavepointKey(const char *aName, int32_t aLength);
int32_t    ulnPrepIndexOfFrom(ulnFnContext *aFnContext, const char *aText, int32_t aLength, int32_t aStart);
int32_t    ulnPrepIndexOfIdEnd(ulnFnContext *aFnContext, const char *aText, int32_t aLength, int32_t aPosition);
int32_t    ulnPrepIndexOfNonSpace(ulnFnContext *aFnContext, const char *aText, int32_t aLength, int32_t aPosition);
int32_t    ulnPrepIndexOfFromEnd(ulnFnContext *aFnContext, const char *aText, int32_t aLength, int32_t aStart);

// The two keyset texts into a caller's buffer, NUL-terminated; 0, or -1 without a
// diagnostic when the keyword is missing or the buffer is short.
int32_t ulnPrepBuildSelectForChkErr(ulnFnContext *aFnContext, char *aBuffer, int32_t aCapacity, int32_t *aLength,
                                    const char *aText, int32_t aTextLength);
int32_t ulnPrepBuildSelectForKeyset(ulnFnContext *aFnContext, char *aBuffer, int32_t aCapacity, int32_t *aLength,
                                    const char *aText, int32_t aTextLength);

// The head of the rowset text (the query up to its table reference, then
// " WHERE _PROWID IN (?") into the statement's mQstrForRowset; 0, or -1 without a
// diagnostic when SELECT or the table reference is missing or memory is short.
int32_t ulnPrepBuildSelectBaseForRowset(ulnFnContext *aFnContext, const char *aText, int32_t aTextLength);
// Completes the rowset text for aRowCount (1 or more) keys: ", ?" for each further key,
// ")" and the NUL. Nothing is done when the text already has that many markers.
int32_t ulnPrepBuildSelectForRowset(ulnFnContext *aFnContext, uint32_t aRowCount);

// The positioned texts of SQLSetPos and SQLBulkOperations over the statement's result
// (for a keyset-driven cursor the columns after _PROWID), with the quoted table name of
// ulnStmtBuildTableNameForUpdate; names are double-quoted with an embedded quote doubled.
// aIgnoreFlags holds one flag per result column (1 leaves it out), null includes all.
// 0, or -1 with HY010 when the table name or a column's base name is missing and HY001
// when the text's buffer cannot be had.
//   DELETE FROM <table> WHERE _PROWID = ?          (built once per prepare)
//   UPDATE <table> SET "A" = ?, "B" = ? WHERE _PROWID = ?
//   INSERT INTO <table> ("A","B") VALUES (?, ?)
int32_t ulnPrepBuildDeleteQstr(ulnFnContext *aFnContext);
int32_t ulnPrepBuildUpdateQstr(ulnFnContext *aFnContext, const uint32_t *aIgnoreFlags);
int32_t ulnPrepBuildInsertQstr(ulnFnContext *aFnContext, const uint32_t *aIgnoreFlags);
