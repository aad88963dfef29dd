// The handlers of the statements that bind host variables: direct statements and
// SELECT INTO, prepared statements and cursors, describes and procedure arrays. Until
// they are built, each refuses its statement with an error the program can see; BATCH
// is complete (the runtime never batches).
#include "ul/ulp/ulp.h"

namespace {

int notYetAvailable(ulpSqlStatement *aStmt)
{
    ulpSetErrorInfo4PCOMP(aStmt->mSqlca, aStmt->mSqlcode, aStmt->mSqlstate, "Optional feature not implemented.",
                          ULP_OUTCOME_ERROR, "HYC00");
    return -1;
}

} // namespace

int ulpRunDirectQuery(const char *, ulpSqlStatement *aStmt, void *) { return notYetAvailable(aStmt); }
int ulpExecuteImmediate(const char *, ulpSqlStatement *aStmt, void *) { return notYetAvailable(aStmt); }
int ulpPrepare(const char *, ulpSqlStatement *aStmt, void *) { return notYetAvailable(aStmt); }
int ulpExecute(const char *, ulpSqlStatement *aStmt, void *) { return notYetAvailable(aStmt); }
int ulpDeclareCursor(const char *, ulpSqlStatement *aStmt, void *) { return notYetAvailable(aStmt); }
int ulpOpen(const char *, ulpSqlStatement *aStmt, void *) { return notYetAvailable(aStmt); }
int ulpFetch(const char *, ulpSqlStatement *aStmt, void *) { return notYetAvailable(aStmt); }
int ulpClose(const char *, ulpSqlStatement *aStmt, void *) { return notYetAvailable(aStmt); }
int ulpCloseRelease(const char *, ulpSqlStatement *aStmt, void *) { return notYetAvailable(aStmt); }
int ulpDeclareStmt(const char *, ulpSqlStatement *aStmt, void *) { return notYetAvailable(aStmt); }
int ulpFreeLob(const char *, ulpSqlStatement *aStmt, void *) { return notYetAvailable(aStmt); }
int ulpBindVariable(const char *, ulpSqlStatement *aStmt, void *) { return notYetAvailable(aStmt); }
int ulpSetArraySize(const char *, ulpSqlStatement *aStmt, void *) { return notYetAvailable(aStmt); }
int ulpSelectList(const char *, ulpSqlStatement *aStmt, void *) { return notYetAvailable(aStmt); }

int ulpBatch(const char *, ulpSqlStatement *aStmt, void *)
{
    ulpSetErrorInfo4PCOMP(aStmt->mSqlca, aStmt->mSqlcode, aStmt->mSqlstate, "BATCH not supported", ULP_OUTCOME_INFO,
                          "00000");
    return 0;
}
