// The handlers of prepared statements and cursors, describes and procedure arrays. Until
// they are built, each refuses its statement with an error the program can see.
#include <cstdlib>

#include "ul/ulp/ulp.h"

namespace {

int notYetAvailable(ulpSqlStatement *aStmt)
{
    ulpSetErrorInfo4PCOMP(aStmt->mSqlca, aStmt->mSqlcode, aStmt->mSqlstate, "Optional feature not implemented.",
                          ULP_OUTCOME_ERROR, "HYC00");
    return -1;
}

} // namespace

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

// Until procedures with array parameters are known, no call takes arrays: each array
// argument is bound as an ordinary parameter array, and no buffer is ever made.
int32_t ulpCheckPSMArray(ulpConnNode *, ulpSqlStatement *, ulpStmtNode *aNode)
{
    aNode->mHasPSMArray = 0;
    return 0;
}
int32_t ulpPSMArrayWrite(ulpSqlStatement *, ulpHostVar *, uint8_t *) { return 0; }
int32_t ulpPSMArrayRead(ulpSqlStatement *, ulpHostVar *, uint8_t *) { return 0; }
int32_t ulpPSMArrayHasNullCheck(ulpSqlStatement *, uint8_t *, ulpPSMArrInfo *) { return 0; }

// The buffers of the last binding; the list is circular through its last entry.
void ulpPSMArrayMetaFree(ulpStmtNode *aNode)
{
    ulpPSMArrInfo *sLast = aNode->mPSMArrInfo;
    if (sLast == nullptr) {
        return;
    }
    ulpPSMArrInfo *sEntry = sLast->mNext;
    sLast->mNext = nullptr;
    while (sEntry != nullptr) {
        ulpPSMArrInfo *sNext = sEntry->mNext;
        free(sEntry->mBuffer);
        free(sEntry);
        sEntry = sNext;
    }
    aNode->mPSMArrInfo = nullptr;
}
