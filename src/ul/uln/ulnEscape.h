// ODBC escape clauses: the rewrite of date, time and timestamp literals and procedure
// calls in braces into the server's own SQL, and the SQLNativeSql core over it.
//
// Who calls: prepare rewrites every text after its character-set conversion;
// SQLNativeSql (ulnNativeSql) shows the result to the application.
//
// Invariants: one ulnEscape per rewrite, on the caller's stack; it owns its output
// buffer, which exists only once a clause was rewritten (until then the text is used as
// it is). The output is not NUL-terminated: its length is the end mark. Clauses other
// than the four keywords of gEscapeModule, and clauses that cannot be rewritten, stay
// as written.
#pragma once

#include <cstdint>

struct ulnFnContext;
struct ulnDbc;

typedef struct ulnEscape {
    const char *mSql;
    int32_t     mSqlLen;
    const char *mCopyFrom;          // the text before it is copied or consumed
    char       *mUnescapedSql;      // null until the first clause is rewritten
    int32_t     mUnescapedSqlSize;  // capacity
    char       *mWritePos;
} ulnEscape;

// Rewrites one clause: (context, opening brace, closing brace, position after the
// keyword) → 0, or non-zero when the clause cannot be rewritten (mCopyFrom and the
// output are then put back by the caller). -1 also when the output cannot grow.
typedef int32_t (*ulnEscapeUnescapeFunc)(ulnEscape *aEscape, const char *aOpen, const char *aClose,
                                         const char *aAfterKeyword);

typedef struct ulnEscapeModule {
    const char           *mKeyword;
    ulnEscapeUnescapeFunc mFunc;
} ulnEscapeModule;

#define ULN_ESCAPE_MODULE_COUNT 4
#define ULN_ESCAPE_KEYWORD_MAX  9
#define ULN_ESCAPE_BUFFER_STEP  1024
extern const ulnEscapeModule gEscapeModule[ULN_ESCAPE_MODULE_COUNT];

void    ulnEscapeInitialize(ulnEscape *aEscape);
void    ulnEscapeFinalize(ulnEscape *aEscape);
// aLength -3 (SQL_NTS) measures a NUL-terminated text. -1 only when the output cannot grow.
int32_t ulnEscapeUnescapeByLen(ulnEscape *aEscape, const char *aSql, int32_t aLength);
const char *ulnEscapeUnescapedSql(ulnEscape *aEscape);
int32_t     ulnEscapeUnescapedLen(ulnEscape *aEscape);
int32_t     ulnEscapeUnescapeByPtr(ulnEscape *aEscape, const char *aOpen, const char *aClose);
const ulnEscapeModule *ulnEscapeFindModule(const char *aOpen, const char *aClose, const char **aAfterKeyword);
int32_t ulnEscapeExtendBuffer(ulnEscape *aEscape, int32_t aNeeded);
int32_t ulnEscapeWriteString(ulnEscape *aEscape, const char *aString);
int32_t ulnEscapeWriteToPtr(ulnEscape *aEscape, const char *aPosition);

int32_t ulnEscapeUnescapeDate(ulnEscape *aEscape, const char *aOpen, const char *aClose, const char *aAfterKeyword);
int32_t ulnEscapeUnescapeTime(ulnEscape *aEscape, const char *aOpen, const char *aClose, const char *aAfterKeyword);
int32_t ulnEscapeUnescapeTimestamp(ulnEscape *aEscape, const char *aOpen, const char *aClose,
                                   const char *aAfterKeyword);
int32_t ulnEscapeUnescapeProcedureCall(ulnEscape *aEscape, const char *aOpen, const char *aClose,
                                       const char *aAfterKeyword);

// SQLNativeSql (function id 42) on a connection: the text converted to the database
// character set, its clauses rewritten, converted back, copied NUL-terminated.
int16_t ulnNativeSql(struct ulnDbc *aDbc, const char *aInText, int32_t aInLength, char *aOutText,
                     int32_t aBufferLength, int32_t *aOutLength);
int32_t ulnNativeSqlCheckArgs(struct ulnFnContext *aFnContext, const char *aInText, int32_t aInLength,
                              char *aOutText, int32_t aBufferLength);
