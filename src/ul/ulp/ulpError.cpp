// The embedded-SQL runtime's errors: its message table, the error record, and the two
// fillers of the result areas, for its own outcomes and for outcomes of ODBC calls.
#include <cstdarg>
#include <cstring>

#include "ul/ulp/ulp.h"
#include "ul/uln/ulnDiag.h"

// Turns an error code or an ODBC return code into what an embedded-SQL program reads after a
// statement: the sqlca, the SQLCODE and the SQLSTATE. The runtime's own errors are formatted from
// this table into an ulnErrorMgr, then copied out by ulpSetErrorInfo4PCOMP. Results of ODBC calls
// go through ulpSetErrorInfo4CLI, which reads the driver's diagnostics from the statement,
// connection or environment handle. The ulpReport functions are thin entries that take the three
// result areas from the statement record. No error record outlives its call, because the text is
// copied into the sqlca before the local ulnErrorMgr goes out of scope.
const vqiClientErrorFactory gULPErrorFactory[] = {
#define ULP_ERROR_ROW(aName, aCode, aState, aMessage) {aState, aMessage},
#define ULP_PLAIN_ROW(aState, aMessage) {aState, aMessage},
    ULP_ERROR_LIST(ULP_ERROR_ROW, ULP_PLAIN_ROW)
#undef ULP_ERROR_ROW
#undef ULP_PLAIN_ROW
};
// Computed from the array, so it follows the list when rows are added or removed.
const int32_t gULPErrorFactoryRowCount = (int32_t)(sizeof(gULPErrorFactory) / sizeof(gULPErrorFactory[0]));

namespace {

// Every raised code names its own row: the position of its line in the list.
constexpr bool codesMatchTheirRows()
{
    // Counts plain rows as well as raised ones, since both occupy a position. MEMORY_ALLOC follows
    // four plain rows, so it is checked against 4, the low digits of 0x51004004.
    uint32_t sRow = 0;
    bool     sOk = true;
// The comma makes the increment run whether or not the comparison held, so one wrong code does not
// shift the check of the rows after it.
#define ULP_CHECK_ROW(aName, aCode, aState, aMessage) sOk = sOk && VQI_E_INDEX(aCode) == sRow, sRow++;
#define ULP_COUNT_ROW(aState, aMessage) sRow++;
    ULP_ERROR_LIST(ULP_CHECK_ROW, ULP_COUNT_ROW)
#undef ULP_CHECK_ROW
#undef ULP_COUNT_ROW
    return sOk && sRow == 94;
}
static_assert(codesMatchTheirRows(), "each runtime error code must index its own row of the table");

// The runtime's own section table: its codes are all in section 5. (The driver keeps a
// table of the same shape for its own codes; the two never mix.)
const vqiClientErrorFactory *const gUlpSectionFactory[VQI_E_SECTION_COUNT] = {
    nullptr, nullptr, nullptr, nullptr, nullptr, gULPErrorFactory,
};

// Fills the message area and its length. The stored length is that of the whole text, even where
// the text itself had to be cut to fit.
void setMessage(ulpSqlca *aSqlca, const char *aMessage)
{
    if (aMessage == nullptr) {
        aSqlca->sqlerrm.sqlerrml = 0;
        aSqlca->sqlerrm.sqlerrmc[0] = '\0';
        return;
    }
    // The bound is the largest int16_t, so the cast on the next line cannot turn a long message
    // into a negative length.
    size_t sLength = vqpCStrLen(aMessage, 32767);
    aSqlca->sqlerrm.sqlerrml = (int16_t)sLength;
    // One byte is held back for the terminating NUL, which is written at sCopied below.
    size_t sCopied = sLength < ULP_SQLCA_MSG_SIZE - 1 ? sLength : ULP_SQLCA_MSG_SIZE - 1;
    memcpy(aSqlca->sqlerrm.sqlerrmc, aMessage, sCopied);
    aSqlca->sqlerrm.sqlerrmc[sCopied] = '\0';
}

// Copies at most five characters and a NUL, so the target needs six bytes. A null state empties
// the target, which keeps the state of an earlier statement from showing through.
void setState(char *aSqlstate, const char *aState)
{
    if (aState == nullptr) {
        aSqlstate[0] = '\0';
        return;
    }
    size_t sLength = vqpCStrLen(aState, 5);
    memcpy(aSqlstate, aState, sLength);
    aSqlstate[sLength] = '\0';
}

// The connection is gone: "The connection does not exist." with the node's name.
int32_t reportGone(ulpConnNode *aConn, ulpSqlca *aSqlca, int32_t *aSqlcode, char *aSqlstate)
{
    // A scratch record, used to get the NO_CONN text formatted with the connection's name.
    ulnErrorMgr sError;
    // A null node and a node with an empty name are both shown under the default connection name.
    ulpSetErrorCode(&sError, ULP_ERR_NO_CONN,
                    aConn == nullptr || aConn->mConnName[0] == '\0' ? ULP_DEFAULT_CONN_NAME : aConn->mConnName);
    // Overwrites the return code that ulpSetErrorInfo4CLI stored first, so sqlca and SQLCODE agree
    // here.
    aSqlca->sqlcode = ULP_OUTCOME_INVALID_HANDLE;
    *aSqlcode = ULP_OUTCOME_INVALID_HANDLE;
    setState(aSqlstate, "08003");
    setMessage(aSqlca, ulpGetErrorMSG(&sError));
    aSqlca->sqlerrd2 = 0;
    return -1;
}

// The driver's "Failover success": the session moved to another server and the
// statements must be prepared again.
bool isFailoverSuccess(SQLINTEGER aNative) { return aNative == ULN_NATIVE_OF(ULN_EI_FAILOVER_SUCCESS); }

// One diagnostic as SQLError or SQLGetDiagRec gave it.
struct Diagnostic {
    // The defaults matter: a handle without any record leaves the state empty and the native
    // number 0, which ulpSetErrorInfo4CLI then reports as ULP_OUTCOME_ERROR.
    SQLCHAR     mState[6] = "";
    SQLINTEGER  mNative = 0;
    SQLSMALLINT mLength = 0;
    SQLRETURN   mRc = SQL_NO_DATA;
};

// Reads the statement's records from the first: the first one, unless some record reports
// the failover, which is then taken. The message goes straight into the sqlca.
Diagnostic readStatementDiagnostics(void *aHstmt, ulpSqlca *aSqlca)
{
    Diagnostic sFirst;
    char       sMessage[ULP_MSG_BUFFER_SIZE];
    // There is no upper bound on the record number. The loop ends when the driver has no further
    // record or when the failover record turns up.
    for (SQLSMALLINT sRecord = 1;; sRecord++) {
        Diagnostic sDiag;
        sDiag.mRc = SQLGetDiagRec(SQL_HANDLE_STMT, aHstmt, sRecord, sDiag.mState, &sDiag.mNative,
                                  reinterpret_cast<SQLCHAR *>(sMessage), sizeof(sMessage), &sDiag.mLength);
        if (sDiag.mRc != SQL_SUCCESS && sDiag.mRc != SQL_SUCCESS_WITH_INFO) {
            // Only a failure on record 1 is passed on as the result. Running out of records later
            // is the normal end and leaves the first record's return code in place.
            if (sRecord == 1) {
                sFirst.mRc = sDiag.mRc;
            }
            return sFirst;
        }
        // With an ordinary error in record 1 and the failover in record 2, this block runs twice,
        // and the second pass replaces both the returned diagnostic and the message.
        if (sRecord == 1 || isFailoverSuccess(sDiag.mNative)) {
            sFirst = sDiag;
            setMessage(aSqlca, sMessage);
            // The driver's length replaces the one setMessage measured, because the driver reports
            // the full length even when sMessage was too small for the text.
            aSqlca->sqlerrm.sqlerrml = sDiag.mLength;
        }
        if (isFailoverSuccess(sDiag.mNative)) {
            return sFirst;
        }
    }
}

} // namespace

void ulpSetSqlcaMessage(ulpSqlca *aSqlca, const char *aMessage) { setMessage(aSqlca, aMessage); }

// Formats aCode's message into aError. The code's section picks the table, and section 5 is the
// one filled in, so aCode has to be a runtime code. The variable arguments must match the numbered
// markers of the row's message in number and type.
void ulpSetErrorCode(ulnErrorMgr *aError, uint32_t aCode, ...)
{
    va_list sArgs;
    va_start(sArgs, aCode);
    vqiSetClientErrorCode(aError, gUlpSectionFactory[VQI_E_SECTION(aCode)], aCode, sArgs);
    va_end(sArgs);
}

// Gives the number that ulpReportOwnError stores negated in SQLCODE, so a printed error can be
// matched to a program's SQLCODE, the printed form being hexadecimal.
uint32_t ulpGetErrorCODE(const ulnErrorMgr *aError) { return (uint32_t)ULN_NATIVE_OF(aError->mErrorCode); }

const char *ulpGetErrorSTATE(const ulnErrorMgr *aError) { return aError->mErrorState; }

const char *ulpGetErrorMSG(const ulnErrorMgr *aError) { return aError->mErrorMessage; }

// Resets the record to the success state. Six bytes are copied so that the NUL after "00000" goes
// along.
void ulpClearError(ulnErrorMgr *aError)
{
    aError->mErrorCode = 0;
    aError->mErrorMessage[0] = '\0';
    memcpy(aError->mErrorState, "00000", 6);
}

void ulpPrintfErrorCode(vqpStd *aOut, const ulnErrorMgr *aError)
{
    (void)vqpFprintf(aOut, "[ERR-%05X : %s]\n", ulpGetErrorCODE(aError), ulpGetErrorMSG(aError));
    (void)vqpStdFlush(aOut);
}

// Prints the error and ends the process, so a caller needs no recovery path after it.
void ulpFatal(uint32_t aCode, const char *aFile, int32_t aLine)
{
    ulnErrorMgr sError;
    // The line goes first and the file second because the latch messages number them so: marker 0
    // is the integer and marker 1 the string, though the file is printed first.
    ulpSetErrorCode(&sError, aCode, aLine, aFile);
    // This flushes stderr as well, so the text is out before the process is brought down.
    ulpPrintfErrorCode(vqpStdGetStderr(), &sError);
    VQE_ASSERT_TEXT(false, ulpGetErrorMSG(&sError));
    // Ends the process even if the assertion above returns.
    abort();
}

// Fills the areas for an outcome the runtime decided itself, without asking the driver. Message,
// state and both row counters are rewritten whatever the outcome; only the two codes depend on it.
void ulpSetErrorInfo4PCOMP(ulpSqlca *aSqlca, int32_t *aSqlcode, char *aSqlstate, const char *aMessage,
                           int32_t aOutcome, const char *aState)
{
    setMessage(aSqlca, aMessage);
    switch (aOutcome) {
    case ULP_OUTCOME_SUCCESS:
    case ULP_OUTCOME_INFO:
    case ULP_OUTCOME_NO_DATA:
    case ULP_OUTCOME_ERROR:
    case ULP_OUTCOME_INVALID_HANDLE:
        aSqlca->sqlcode = aOutcome;
        *aSqlcode = aOutcome;
        break;
    // Leaves both codes as an earlier call set them, while the message and state still change.
    case ULP_OUTCOME_KEEP:
        break;
    // Any other outcome is taken as a positive native error number: sqlca gets the general error
    // code and SQLCODE the negated number, so 4100 would arrive as -4100.
    default:
        aSqlca->sqlcode = ULP_OUTCOME_ERROR;
        *aSqlcode = -aOutcome;
        break;
    }
    setState(aSqlstate, aState);
    aSqlca->sqlerrd2 = 0;
    aSqlca->sqlerrd3 = 0;
}

// Translates the return code of an ODBC call into the result areas. The result is 0 when the areas
// were filled and -1 when the connection is gone or the row count could not be read; it does not
// tell whether the ODBC call itself succeeded.
int32_t ulpSetErrorInfo4CLI(ulpConnNode *aConn, void *aHstmt, int16_t aRc, ulpSqlca *aSqlca, int32_t *aSqlcode,
                            char *aSqlstate, ulpErrorHandleKind aKind)
{
    // Stored first as the common case. The paths that must report something else, reportGone and a
    // failed row count, overwrite it later.
    aSqlca->sqlcode = aRc;
    // After an allocation call the success-with-info case is sent to the last branch, which picks
    // whichever handle exists instead of passing all three to SQLError.
    const bool sReadable = aKind != ULP_ERR_HANDLE_ALLOC;
    if (aRc == SQL_SUCCESS) {
        *aSqlcode = 0;
        setState(aSqlstate, "00000");
        setMessage(aSqlca, ULP_MSG_SUCCESS);
    } else if (aRc == SQL_SUCCESS_WITH_INFO && sReadable) {
        Diagnostic sDiag;
        char       sMessage[ULP_MSG_BUFFER_SIZE] = "";
        sDiag.mRc = SQLError(aConn->mHenv, aConn->mHdbc, aHstmt, sDiag.mState, &sDiag.mNative,
                             reinterpret_cast<SQLCHAR *>(sMessage), sizeof(sMessage), &sDiag.mLength);
        if (sDiag.mRc == SQL_INVALID_HANDLE) {
            return reportGone(aConn, aSqlca, aSqlcode, aSqlstate);
        }
        setState(aSqlstate, reinterpret_cast<char *>(sDiag.mState));
        *aSqlcode = sDiag.mNative;
        setMessage(aSqlca, sMessage);
        // Again the driver's full length replaces the length of the possibly shortened text.
        aSqlca->sqlerrm.sqlerrml = sDiag.mLength;
        if (sDiag.mRc != SQL_SUCCESS) {
            return 0;
        }
        *aSqlcode = 1;
    } else if (aRc == SQL_NO_DATA && (aKind == ULP_ERR_HANDLE_CONNECT_OR_FETCH || aKind == ULP_ERR_HANDLE_ROWS_PROCESSED)) {
        *aSqlcode = SQL_NO_DATA;
        // Finding no row is a normal result just for the two kinds tested above. With another
        // kind, SQL_NO_DATA reaches the last branch and is looked up as a failure.
        setState(aSqlstate, "02000");
        setMessage(aSqlca, ULP_MSG_NOT_FOUND);
    } else if (aRc == SQL_INVALID_HANDLE) {
        return reportGone(aConn, aSqlca, aSqlcode, aSqlstate);
    } else {
        Diagnostic sDiag;
        if (aHstmt != nullptr) {
            // The helper writes the message into the sqlca itself, so just the state and native
            // number are left to handle below.
            sDiag = readStatementDiagnostics(aHstmt, aSqlca);
        } else {
            char sMessage[ULP_MSG_BUFFER_SIZE] = "";
            // After a failed allocation the environment may be all there is.
            const bool sOnDbc = aConn->mHdbc != nullptr;
            sDiag.mRc = SQLGetDiagRec(sOnDbc ? SQL_HANDLE_DBC : SQL_HANDLE_ENV, sOnDbc ? aConn->mHdbc : aConn->mHenv, 1,
                                      sDiag.mState, &sDiag.mNative, reinterpret_cast<SQLCHAR *>(sMessage),
                                      sizeof(sMessage), &sDiag.mLength);
            // The handle itself is no longer valid, so there is no diagnostic to read and the
            // connection is reported as missing.
            if (sDiag.mRc == SQL_INVALID_HANDLE) {
                return reportGone(aConn, aSqlca, aSqlcode, aSqlstate);
            }
            if (sDiag.mRc == SQL_SUCCESS || sDiag.mRc == SQL_SUCCESS_WITH_INFO) {
                setMessage(aSqlca, sMessage);
                aSqlca->sqlerrm.sqlerrml = sDiag.mLength;
            }
        }
        setState(aSqlstate, reinterpret_cast<char *>(sDiag.mState));
        // A native number of 0 would make SQLCODE look like success, so the general error code
        // stands in for it. Other numbers are stored negated.
        if (sDiag.mNative == 0) {
            *aSqlcode = ULP_OUTCOME_ERROR;
        } else {
            // Marks the connection so that the failover is known beyond this statement. The
            // program still gets the failover as a negative SQLCODE.
            if (isFailoverSuccess(sDiag.mNative)) {
                (void)ulpSetFailoverFlag(aConn);
            }
            *aSqlcode = -sDiag.mNative;
        }
    }
    aSqlca->sqlerrd2 = 0;
    // This also runs after a failed call, since the failure branch above falls through to here. An
    // array execution can have changed rows before it failed.
    if (aKind == ULP_ERR_HANDLE_ROWS_PROCESSED) {
        int64_t sRows = 0;  // the driver keeps the count in 64 bits; the sqlca has 32
        // When the count cannot be read, sqlca turns to an error and -1 is returned, while SQLCODE
        // keeps what was set above.
        if (SQLGetStmtAttr(aHstmt, SQL_ATTR_TOTAL_AFFECTED_ROWCOUNT, &sRows, 0, nullptr) != SQL_SUCCESS) {
            aSqlca->sqlcode = ULP_OUTCOME_ERROR;
            return -1;
        }
        aSqlca->sqlerrd2 = (int32_t)sRows;
    }
    return 0;
}

// Appends the connection's next diagnostic to the text already in aBuffer. The buffer must hold
// ULP_MSG_BUFFER_SIZE bytes and a terminated string, possibly empty, on entry.
int32_t ulpGetConnErrorMsg(ulpConnNode *aConn, char *aBuffer)
{
    SQLCHAR     sState[6];
    SQLINTEGER  sNative = 0;
    SQLSMALLINT sLength = 0;
    // Stopping one short of the size leaves at least one byte for the driver's NUL, even if the
    // buffer is already full.
    size_t      sUsed = vqpCStrLen(aBuffer, ULP_MSG_BUFFER_SIZE - 1);
    SQLRETURN   sRc = SQLError(aConn->mHenv, aConn->mHdbc, aConn->mHstmt, sState, &sNative,
                               reinterpret_cast<SQLCHAR *>(aBuffer + sUsed), (SQLSMALLINT)(ULP_MSG_BUFFER_SIZE - sUsed),
                               &sLength);
    if (sRc != SQL_SUCCESS && sRc != SQL_SUCCESS_WITH_INFO) {
        // Cuts the buffer back to its old end, so a failed read leaves the earlier text as it was.
        aBuffer[sUsed] = '\0';
        return -1;
    }
    return 0;
}

namespace {

// Takes a va_list because one variadic function cannot hand its arguments to another; both public
// entries below share it. Without aWithState the program's SQLSTATE is emptied, not kept.
void reportErrorV(ulpSqlStatement *aStmt, int32_t aOutcome, bool aWithState, uint32_t aCode, va_list aArgs)
{
    ulnErrorMgr sError;
    vqiSetClientErrorCode(&sError, gUlpSectionFactory[VQI_E_SECTION(aCode)], aCode, aArgs);
    ulpSetErrorInfo4PCOMP(aStmt->mSqlca, aStmt->mSqlcode, aStmt->mSqlstate, ulpGetErrorMSG(&sError), aOutcome,
                          aWithState ? ulpGetErrorSTATE(&sError) : nullptr);
}

} // namespace

// For errors whose outcome the caller chooses, such as ULP_OUTCOME_ERROR or ULP_OUTCOME_KEEP.
void ulpReportError(ulpSqlStatement *aStmt, int32_t aOutcome, bool aWithState, uint32_t aCode, ...)
{
    va_list sArgs;
    va_start(sArgs, aCode);
    reportErrorV(aStmt, aOutcome, aWithState, aCode, sArgs);
    va_end(sArgs);
}

// Passes the code's native number as the outcome, which ulpSetErrorInfo4PCOMP handles in its
// default case: sqlca shows the general error and SQLCODE the negated number.
void ulpReportOwnError(ulpSqlStatement *aStmt, bool aWithState, uint32_t aCode, ...)
{
    va_list sArgs;
    va_start(sArgs, aCode);
    reportErrorV(aStmt, ULN_NATIVE_OF(aCode), aWithState, aCode, sArgs);
    va_end(sArgs);
}

void ulpReportSuccess(ulpSqlStatement *aStmt)
{
    ulpSetErrorInfo4PCOMP(aStmt->mSqlca, aStmt->mSqlcode, aStmt->mSqlstate, ULP_MSG_SUCCESS, ULP_OUTCOME_SUCCESS,
                          "00000");
}

int32_t ulpReportCLI(ulpSqlStatement *aStmt, ulpConnNode *aConn, void *aHstmt, int16_t aRc, ulpErrorHandleKind aKind)
{
    return ulpSetErrorInfo4CLI(aConn, aHstmt, aRc, aStmt->mSqlca, aStmt->mSqlcode, aStmt->mSqlstate, aKind);
}

// Returns -1 even though ulpReportCLI returns 0 once the areas are filled. That lets the binding
// code report a failed call and leave in a single return statement.
int32_t ulpReportCLIFailure(ulpSqlStatement *aStmt, ulpConnNode *aConn, void *aHstmt, int16_t aRc,
                            ulpErrorHandleKind aKind)
{
    (void)ulpReportCLI(aStmt, aConn, aHstmt, aRc, aKind);
    return -1;
}
