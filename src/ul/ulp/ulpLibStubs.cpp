// The handlers of prepared statements and cursors and the describes. Until they are
// built, each refuses its statement with an error the program can see.

#include "ul/ulp/ulp.h"

namespace {

// Reports through the three places the statement points to, mSqlca, mSqlcode and mSqlstate, in a
// single call with the outcome ULP_OUTCOME_ERROR and SQLSTATE HYC00, then returns -1. Every
// handler below does nothing but call this, so they all fail alike and change no cursor or
// statement state of their own.
int notYetAvailable(ulpSqlStatement *aStmt)
{
    ulpSetErrorInfo4PCOMP(aStmt->mSqlca, aStmt->mSqlcode, aStmt->mSqlstate, "Optional feature not implemented.",
                          ULP_OUTCOME_ERROR, "HYC00");
    return -1;
}

} // namespace

// The first and last arguments stay unnamed because no handler reads them. aStmt is dereferenced
// without a test, so it must not be null.
int ulpPrepare(const char *, ulpSqlStatement *aStmt, void *) { return notYetAvailable(aStmt); }
int ulpExecute(const char *, ulpSqlStatement *aStmt, void *) { return notYetAvailable(aStmt); }
int ulpDeclareCursor(const char *, ulpSqlStatement *aStmt, void *) { return notYetAvailable(aStmt); }
int ulpOpen(const char *, ulpSqlStatement *aStmt, void *) { return notYetAvailable(aStmt); }
int ulpFetch(const char *, ulpSqlStatement *aStmt, void *) { return notYetAvailable(aStmt); }
int ulpClose(const char *, ulpSqlStatement *aStmt, void *) { return notYetAvailable(aStmt); }
int ulpCloseRelease(const char *, ulpSqlStatement *aStmt, void *) { return notYetAvailable(aStmt); }
int ulpDeclareStmt(const char *, ulpSqlStatement *aStmt, void *) { return notYetAvailable(aStmt); }
int ulpBindVariable(const char *, ulpSqlStatement *aStmt, void *) { return notYetAvailable(aStmt); }
int ulpSetArraySize(const char *, ulpSqlStatement *aStmt, void *) { return notYetAvailable(aStmt); }
int ulpSelectList(const char *, ulpSqlStatement *aStmt, void *) { return notYetAvailable(aStmt); }
