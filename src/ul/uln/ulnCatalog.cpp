// The catalog cores: each enters its frame, builds its text (ulnCatalogBuild.cpp), runs
// it on the statement through the one runner and exits; and the state functions of the
// catalog row.
#include "ul/uln/ulnCatalog.h"

#include "core/vqe/vqe.h"
#include "ul/uln/ulnCallFrame.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnExecute.h"
#include "ul/uln/ulnOdbc.h"
#include "ul/uln/ulnPrepare.h"
#include "ul/uln/ulnPtContext.h"
#include "ul/uln/ulnStateMachine.h"
#include "ul/uln/ulnStmt.h"
#include "ul/uln/ulnTraceLog.h"

namespace {

const char *const kNoBufferSpace = "Not enougth buffer's space for query.";

// What the builders need of the statement's connection.
ulnCatalogConn connOf(ulnDbc *aDbc)
{
    return ulnCatalogConn{
        .mLanguage = aDbc->mClientLangModule,
        .mOdbcVersion = aDbc->mOdbcVersion,
        .mLongDataCompat = ulnDbcGetLongDataCompat(aDbc),
    };
}

// A failed build becomes the call's diagnostic record; nothing is sent.
void raiseBuildError(ulnFnContext *aFnContext, const ulnCatalogText *aText)
{
    if (aText->mError == ULN_EI_HY001_MEMORY) {
        (void)ulnError(aFnContext, ULN_EI_HY001_MEMORY, kNoBufferSpace);
    } else if (aText->mError == ULN_EI_HY009_NULL_POINTER) {
        (void)ulnError(aFnContext, ULN_EI_HY009_NULL_POINTER);
    } else {
        (void)ulnError(aFnContext, aText->mError, aText->mErrorArg);
    }
}

// Prepares, executes and reads the answer of a built text on the statement over the
// call's protocol context; the statement's code, diagnostics and result set are what the
// replies leave. Returns 0, or -1 with the reason recorded.
int32_t runText(ulnFnContext *aFnContext, ulnPtContext *aPt, ulnStmt *aStmt, ulnDbc *aDbc, char *aText,
                int32_t aLength)
{
    // The statement is replaced: it holds nothing it could execute until the reply, and
    // then a text the application did not prepare.
    aStmt->mIsPrepared = 0;
    aStmt->mHoldsCatalogText = 1;
    int32_t sRc = -1;
    if (ulnPrepareCore(aFnContext, aPt, aText, aLength, ULN_PREPARE_MODE_DIRECT) == 0 &&
        ulnExecuteCore(aFnContext, aPt) == 0) {
        (void)ulnFlushAndReadProtocol(aFnContext, aPt, aDbc->mConnectionTimeoutUsec);
        sRc = 0;
    }
    ulnExecTakeFirstResult(aStmt);
    return sRc;
}

// The work of every catalog core inside its frame: find the connection, build with
// aBuild into aBuffer of aSize, open the protocol context and run the text. aBuild
// returns 0 or -1 with the text's error set. Returns 0, or -1 with the reason recorded.
template <typename tBuild>
int32_t buildAndRun(ulnCallFrame &aFrame, ulnStmt *aStmt, char *aBuffer, int32_t aSize, tBuild aBuild)
{
    ulnDbc *sDbc = aFrame.dbc();
    if (sDbc == nullptr) {
        return -1;
    }
    ulnCatalogConn sConn = connOf(sDbc);
    ulnCatalogText sText;
    ulnCatalogTextInit(&sText, &sConn, aBuffer, aSize);
    if (aBuild(&sText) != 0) {
        raiseBuildError(&aFrame.mFnContext, &sText);
        return -1;
    }
    ulnPtContext *sPt = aFrame.protocol();
    if (sPt == nullptr) {
        return -1;
    }
    return runText(&aFrame.mFnContext, sPt, aStmt, sDbc, aBuffer, sText.mLength);
}

// The frame of the catalog cores but SQLGetTypeInfo: enter, build into a buffer of
// tSize and run, exit.
template <int32_t tSize, typename tBuild>
int16_t runCatalog(ulnStmt *aStmt, uint32_t aFunctionId, const char *aCaller, tBuild aBuild)
{
    ulnCallFrame sFrame(aFunctionId, aStmt, ULN_OBJ_TYPE_STMT, aCaller);
    if (!sFrame.entered()) {
        return sFrame.result();
    }
    char sBuffer[tSize];
    return sFrame.leave(buildAndRun(sFrame, aStmt, sBuffer, tSize, aBuild));
}

ulnCatalogName nameOf(const char *aText, int16_t aLength) { return ulnCatalogName{.mText = aText, .mLength = aLength}; }

// At exit: success opens the cursor in S5; failure leaves the statement in aFailed.
int32_t catalogExit(ulnFnContext *aFnContext, int16_t aFailed)
{
    if (ulnStateAtEntry(aFnContext)) {
        return 0;
    }
    ulnStmt *sStmt = aFnContext->mHandle.mStmt;
    if (ulnSucceeded(aFnContext->mSqlReturn)) {
        ULN_OBJ_SET_STATE(sStmt, ULN_S_S5);
        ulnCursorOpen(&sStmt->mCursor);
    } else {
        ULN_OBJ_SET_STATE(sStmt, aFailed);
    }
    return 0;
}

}  // namespace

/* ---- the cores ---- */

int16_t ulnGetTypeInfo(ulnStmt *aStmt, int16_t aDataType)
{
    ulnCallFrame sFrame(ULN_FID_GETTYPEINFO, aStmt, ULN_OBJ_TYPE_STMT, __func__);
    if (!sFrame.entered()) {
        return sFrame.result();
    }
    ulnFnContext &sFnContext = sFrame.mFnContext;
    char          sBuffer[ULN_CATALOG_TYPEINFO_TEXT_SIZE];
    int16_t       sType = aDataType;
    sBuffer[0] = '\0';
    // The buffer outlives the frame for the trace, which shows no text for a failed build.
    int32_t sRc = buildAndRun(sFrame, aStmt, sBuffer, ULN_CATALOG_TYPEINFO_TEXT_SIZE, [&](ulnCatalogText *aText) {
        if (ulnCatalogBuildGetTypeInfo(aText, aDataType, &sType) != 0) {
            sBuffer[0] = '\0';
            return -1;
        }
        return 0;
    });
    (void)sFrame.leave(sRc);
    if (ulnSucceeded(sFnContext.mSqlReturn)) {
        ULN_TRACE_LOG(&sFnContext, ULN_TRACE_LOG_LEVEL_MID, nullptr, 0, __func__, " [%2d]\n [%s]",
                      (int)sType, sBuffer);
    } else {
        ULN_TRACE_LOG(&sFnContext, ULN_TRACE_LOG_LEVEL_LOW, nullptr, 0, __func__, " [%2d] fail\n [%s]",
                      (int)sType, sBuffer);
    }
    return sFnContext.mSqlReturn;
}

int16_t ulnTables(ulnStmt *aStmt, char *aCatalog, int16_t aCatalogLength, char *aSchema, int16_t aSchemaLength,
                  char *aTable, int16_t aTableLength, char *aTypes, int16_t aTypesLength)
{
    return runCatalog<ULN_CATALOG_TEXT_SIZE>(aStmt, ULN_FID_TABLES, __func__, [&](ulnCatalogText *aText) {
        return ulnCatalogBuildTables(aText, nameOf(aCatalog, aCatalogLength), nameOf(aSchema, aSchemaLength),
                                     nameOf(aTable, aTableLength), nameOf(aTypes, aTypesLength));
    });
}

int16_t ulnColumns(ulnStmt *aStmt, char *aCatalog, int16_t aCatalogLength, char *aSchema, int16_t aSchemaLength,
                   char *aTable, int16_t aTableLength, char *aColumn, int16_t aColumnLength)
{
    return runCatalog<ULN_CATALOG_TEXT_SIZE>(aStmt, ULN_FID_COLUMNS, __func__, [&](ulnCatalogText *aText) {
        return ulnCatalogBuildColumns(aText, nameOf(aCatalog, aCatalogLength), nameOf(aSchema, aSchemaLength),
                                      nameOf(aTable, aTableLength), nameOf(aColumn, aColumnLength));
    });
}

int16_t ulnStatistics(ulnStmt *aStmt, char *aCatalog, int16_t aCatalogLength, char *aSchema, int16_t aSchemaLength,
                      char *aTable, int16_t aTableLength, uint16_t aUnique)
{
    return runCatalog<ULN_CATALOG_TEXT_SIZE>(aStmt, ULN_FID_STATISTICS, __func__, [&](ulnCatalogText *aText) {
        return ulnCatalogBuildStatistics(aText, nameOf(aCatalog, aCatalogLength), nameOf(aSchema, aSchemaLength),
                                         nameOf(aTable, aTableLength), aUnique);
    });
}

int16_t ulnPrimaryKeys(ulnStmt *aStmt, char *aCatalog, int16_t aCatalogLength, char *aSchema, int16_t aSchemaLength,
                       char *aTable, int16_t aTableLength)
{
    return runCatalog<ULN_CATALOG_TEXT_SIZE>(aStmt, ULN_FID_PRIMARYKEYS, __func__, [&](ulnCatalogText *aText) {
        return ulnCatalogBuildPrimaryKeys(aText, nameOf(aCatalog, aCatalogLength), nameOf(aSchema, aSchemaLength),
                                          nameOf(aTable, aTableLength));
    });
}

int16_t ulnProcedureColumns(ulnStmt *aStmt, char *aCatalog, int16_t aCatalogLength, char *aSchema,
                            int16_t aSchemaLength, char *aProcedure, int16_t aProcedureLength, char *aColumn,
                            int16_t aColumnLength)
{
    return runCatalog<ULN_CATALOG_TEXT_SIZE>(aStmt, ULN_FID_PROCEDURECOLUMNS, __func__, [&](ulnCatalogText *aText) {
        return ulnCatalogBuildProcedureColumns(aText, nameOf(aCatalog, aCatalogLength), nameOf(aSchema, aSchemaLength),
                                               nameOf(aProcedure, aProcedureLength), nameOf(aColumn, aColumnLength));
    });
}

int16_t ulnProcedures(ulnStmt *aStmt, char *aCatalog, int16_t aCatalogLength, char *aSchema, int16_t aSchemaLength,
                      char *aProcedure, int16_t aProcedureLength)
{
    return runCatalog<ULN_CATALOG_TEXT_SIZE>(aStmt, ULN_FID_PROCEDURES, __func__, [&](ulnCatalogText *aText) {
        return ulnCatalogBuildProcedures(aText, nameOf(aCatalog, aCatalogLength), nameOf(aSchema, aSchemaLength),
                                         nameOf(aProcedure, aProcedureLength));
    });
}

int16_t ulnSpecialColumns(ulnStmt *aStmt, uint16_t aIdentifierType, char *aCatalog, int16_t aCatalogLength,
                          char *aSchema, int16_t aSchemaLength, char *aTable, int16_t aTableLength)
{
    return runCatalog<ULN_CATALOG_TEXT_SIZE>(aStmt, ULN_FID_SPECIALCOLUMNS, __func__, [&](ulnCatalogText *aText) {
        return ulnCatalogBuildSpecialColumns(aText, aIdentifierType, nameOf(aCatalog, aCatalogLength),
                                             nameOf(aSchema, aSchemaLength), nameOf(aTable, aTableLength));
    });
}

int16_t ulnForeignKeys(ulnStmt *aStmt, char *aPkCatalog, int16_t aPkCatalogLength, char *aPkSchema,
                       int16_t aPkSchemaLength, char *aPkTable, int16_t aPkTableLength, char *aFkCatalog,
                       int16_t aFkCatalogLength, char *aFkSchema, int16_t aFkSchemaLength, char *aFkTable,
                       int16_t aFkTableLength)
{
    auto sBuild = [&](ulnCatalogText *aText) {
        return ulnCatalogBuildForeignKeys(aText, nameOf(aPkCatalog, aPkCatalogLength),
                                          nameOf(aPkSchema, aPkSchemaLength), nameOf(aPkTable, aPkTableLength),
                                          nameOf(aFkCatalog, aFkCatalogLength), nameOf(aFkSchema, aFkSchemaLength),
                                          nameOf(aFkTable, aFkTableLength));
    };
    return runCatalog<ULN_CATALOG_FOREIGNKEYS_TEXT_SIZE>(aStmt, ULN_FID_FOREIGNKEYS, __func__, sBuild);
}

int16_t ulnTablePrivileges(ulnStmt *aStmt, char *aCatalog, int16_t aCatalogLength, char *aSchema,
                           int16_t aSchemaLength, char *aTable, int16_t aTableLength)
{
    return runCatalog<ULN_CATALOG_TEXT_SIZE>(aStmt, ULN_FID_TABLEPRIVILEGES, __func__, [&](ulnCatalogText *aText) {
        return ulnCatalogBuildTablePrivileges(aText, nameOf(aCatalog, aCatalogLength), nameOf(aSchema, aSchemaLength),
                                              nameOf(aTable, aTableLength));
    });
}

/* ---- state functions of the catalog row ---- */

// S1: a failure stays in S1.
int32_t ulnSFID_08(ulnFnContext *aFnContext) { return catalogExit(aFnContext, ULN_S_S1); }
// S2, S3 and S4: the catalog text replaced the prepared statement, so a failure leaves S1.
int32_t ulnSFID_09(ulnFnContext *aFnContext) { return catalogExit(aFnContext, ULN_S_S1); }
int32_t ulnSFID_10(ulnFnContext *aFnContext) { return catalogExit(aFnContext, ULN_S_S1); }

// The connection's cell of SQLGetTypeInfo, SQLTables and SQLColumns in C5: at exit, a
// connection with autocommit off has a transaction open (C6).
int32_t ulnSFID_65(ulnFnContext *aFnContext)
{
    if (ulnStateAtEntry(aFnContext)) {
        return 0;
    }
    ulnDbc *sDbc = aFnContext->mHandle.mDbc;
    VQE_ASSERT_TEXT(sDbc != nullptr, "sDbc != NULL");
    if (sDbc->mAutoCommit == 0) {
        ULN_OBJ_SET_STATE(sDbc, ULN_S_C6);
    }
    return 0;
}
