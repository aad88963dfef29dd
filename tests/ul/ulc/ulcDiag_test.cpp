// What the diagnostic functions read after each exported call, on the SQL test server:
// every call replaces the records of the handle's previous call (the diagnostic
// functions read them and leave them), the functions present by name only fail with
// their own IM001 and are not reported by SQLGetFunctions, and a text that fails to
// prepare through SQLExecDirect leaves the prepare's record alone.
#include "ulc_test_api.h"
#include "ulcWide_text.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ul/uln/ulnDiag.h"

using namespace zeph::test;

namespace {

// A record no exported call makes, posted on a handle as its previous call's only one.
const std::string kStale = "HY110 Invalid driver completion : 4242.";

// The record goes straight through ulnDiagPostAfterCall rather than through a failing exported
// call, so it can be put on an environment, connection, statement or descriptor alike. The 4242
// given here is the number at the end of kStale; change one and the other must follow, or the
// comparisons with kStale stop matching.
void postStale(SQLHANDLE aHandle)
{
    (void)ulnDiagPostAfterCall(aHandle, SQL_ERROR, true, ULN_EI_HY110_DRIVER_COMPLETION, 4242);
}

// The full text of a record as diagRecords returns it: five characters of SQLSTATE, a space, then
// the message. The stub test compares the whole string, so a change of the driver's wording shows
// up there.
const std::string kNotSupported = "IM001 Driver does not support this function";

// The handles a call is tried on: a fresh statement and a fresh explicit descriptor on
// the test's connection, with the statement's ARD.
struct Handles {
    // freshHandles fills this struct by position, so the order of the members matters. The
    // environment and the connection are the fixture's own, shared by all the calls tried, and
    // freeHandles leaves them alone.
    SQLHENV  mEnv;
    SQLHDBC  mDbc;
    SQLHSTMT mStmt;
    SQLHDESC mDesc;
    // Borrowed from mStmt: it is the statement's implicit row descriptor, which goes away with the
    // statement and must not be freed by itself.
    SQLHDESC mArd;
};

// One exported call on the handle of mType, whatever it answers.
struct Call {
    // Doubles as a key: stubs() looks entries up by this exact text, so renaming a stub's entry
    // drops it from the stub tests.
    const char                                 *mName;
    // Tells which member of Handles gets the stale record and has its records read back, so it
    // must name the handle the call reports on. SQLCopyDesc takes two descriptors and is read on
    // its target, mDesc, not on its source, mArd.
    SQLSMALLINT                                 mType;
    // The handles come in as an argument and are not captured, which lets one static table serve a
    // new set of handles for each call.
    std::function<SQLRETURN(const Handles &)>   mRun;
};

// Adds to the fixture a set of handles that a tested call may change freely. A test takes them
// from freshHandles, picks the one to read with handleOf, and gives them back through freeHandles.
class DiagTest : public ApiTest {
protected:
    // A statement with an open result of t, and an explicit descriptor.
    Handles freshHandles()
    {
        // The three nulls are the statement, the explicit descriptor and the ARD, filled in below
        // in that order.
        Handles sHandles{mEnv, mDbc, nullptr, nullptr, nullptr};
        // EXPECT and not ASSERT here: googletest's ASSERT macros return without a value, which a
        // function returning Handles does not allow. A failure is recorded and the function goes
        // on.
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, mDbc, &sHandles.mStmt), SQL_SUCCESS);
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DESC, mDbc, &sHandles.mDesc), SQL_SUCCESS);
        // No explicit descriptor has been set on the statement, so this yields its implicit ARD.
        EXPECT_EQ(SQLGetStmtAttr(sHandles.mStmt, SQL_ATTR_APP_ROW_DESC, &sHandles.mArd, 0, nullptr), SQL_SUCCESS);
        // The result is left open on purpose, so that calls such as SQLFetch, SQLGetData or
        // SQLDescribeCol have a cursor to work on. A test that needs the statement without a
        // cursor closes it first.
        EXPECT_EQ(SQLExecDirect(sHandles.mStmt, text("SELECT a, b FROM t"), SQL_NTS), SQL_SUCCESS);
        return sHandles;
    }

    // Frees just what freshHandles allocated. The statement may still have its cursor open;
    // SQLFreeHandle closes it along with the statement.
    void freeHandles(const Handles &aHandles)
    {
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, aHandles.mStmt), SQL_SUCCESS);
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DESC, aHandles.mDesc), SQL_SUCCESS);
    }

    // Maps a handle type to the member a test posts on and reads from, so that the tests need no
    // branch of their own for the four kinds.
    static SQLHANDLE handleOf(const Handles &aHandles, SQLSMALLINT aType)
    {
        switch (aType) {
        case SQL_HANDLE_ENV:
            return aHandles.mEnv;
        case SQL_HANDLE_DBC:
            return aHandles.mDbc;
        case SQL_HANDLE_STMT:
            return aHandles.mStmt;
        default:
            // SQL_HANDLE_DESC ends here, as would a type not listed above. The answer is the
            // explicit descriptor, not the ARD.
            return aHandles.mDesc;
        }
    }

};

// Scratch outputs of the calls below.
SQLINTEGER  gInt = 0;
// One variable takes several outputs of the same call: SQLDescribeCol writes the name length,
// type, digits and nullability all into it. Its value after a call is therefore of no use, except
// in the stub test, which sets it to 5 and checks that it stays 5.
SQLSMALLINT gShort = 0;
SQLULEN     gUlen = 0;
// Used for plain outputs and also as a bound length or indicator. Bindings keep the address beyond
// the call that makes them, which is why these variables are global and not locals of the lambdas.
SQLLEN      gLen = 0;
SQLUINTEGER gUint = 0;
// The literal 64 in the calls below is this size; the two must change together.
SQLCHAR     gText[64];
// 64 units, or 128 bytes. The wide calls below pass 64 where ODBC counts characters, as in
// SQLDescribeColW, and 128 where it counts bytes, as in SQLGetInfoW or SQLColAttributeW. Swapping
// them would let a call write past the end or cut its text.
SQLWCHAR    gWide[64];
// Takes the single answer of SQLGetFunctions for one function id, and the row statuses of
// SQLExtendedFetch, which needs one element per row of the rowset.
SQLUSMALLINT gStatus[4];
SQLPOINTER  gToken = nullptr;

// The table name handed to the narrow catalog calls; wideT is its wide counterpart.
SQLCHAR *T() { return text("T"); }
SQLWCHAR *wideT()
{
    // An array that can be written to, because the ODBC prototypes take SQLWCHAR without const,
    // and static, so that the pointer outlives the function. The zero ends the text for SQL_NTS;
    // where SQLSetConnectAttrW passes 2 instead, that is a length in bytes, the one unit 'T'.
    static SQLWCHAR sName[] = {'T', 0};
    return sName;
}
SQLWCHAR *wideSelect()
{
    // Static so that data() still points at live memory after the return. The callers pass
    // SQL_NTS, so the text has to carry its terminator.
    static std::vector<SQLWCHAR> sText = wide("SELECT a FROM t");
    return sText.data();
}

// An allocation's code, its new handle freed at once.
template <typename tAlloc>
SQLRETURN allocated(SQLSMALLINT aType, tAlloc aAlloc)
{
    // Starts as null, so if aAlloc fails without setting it, the free below gets a null handle
    // rather than an arbitrary value; the answer of that free is ignored.
    SQLHANDLE sNew = nullptr;
    // The code is kept before the free, so the caller sees the allocation's answer. The free names
    // the new handle and not its parent, which is the handle whose records the test reads.
    SQLRETURN sReturn = aAlloc(&sNew);
    (void)SQLFreeHandle(aType, sNew);
    return sReturn;
}

// Every exported function that takes a handle of its own, but SQLError and SQLErrorW
// (which hand out the previous call's records), the diagnostic functions (below) and
// the frees (after which no handle is left to read).
const std::vector<Call> &exportedCalls()
{
    // Built once, on the first call, and walked by both the replacement test and stubs(). Each
    // entry gets its own statement and descriptor, but the environment and the connection are
    // shared: what a connection entry sets, such as SQL_ATTR_APP_INFO, is still set when later
    // entries run. An entry must therefore leave the connection open and usable.
    static const std::vector<Call> sCalls = {
        // Environment.
        {"SQLSetEnvAttr", SQL_HANDLE_ENV,
         [](const Handles &h) { return SQLSetEnvAttr(h.mEnv, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0); }},
        {"SQLGetEnvAttr", SQL_HANDLE_ENV,
         [](const Handles &h) { return SQLGetEnvAttr(h.mEnv, SQL_ATTR_ODBC_VERSION, &gInt, 0, nullptr); }},
        {"SQLEndTran(ENV)", SQL_HANDLE_ENV,
         [](const Handles &h) { return SQLEndTran(SQL_HANDLE_ENV, h.mEnv, SQL_COMMIT); }},
        {"SQLTransact(env)", SQL_HANDLE_ENV, [](const Handles &h) { return SQLTransact(h.mEnv, nullptr, SQL_COMMIT); }},
        {"SQLAllocHandle(DBC)", SQL_HANDLE_ENV,
         [](const Handles &h) {
             // The inner lambda holds h by reference, which is sound because allocated runs it
             // before returning. The type given to allocated must be that of the new handle,
             // SQL_HANDLE_DBC, while the entry's own type is the parent's, SQL_HANDLE_ENV.
             return allocated(SQL_HANDLE_DBC, [&](SQLHANDLE *aNew) {
                 return SQLAllocHandle(SQL_HANDLE_DBC, h.mEnv, aNew);
             });
         }},
        {"SQLAllocHandleStd(DBC)", SQL_HANDLE_ENV,
         [](const Handles &h) {
             return allocated(SQL_HANDLE_DBC, [&](SQLHANDLE *aNew) {
                 return SQLAllocHandleStd(SQL_HANDLE_DBC, h.mEnv, aNew);
             });
         }},
        {"SQLAllocConnect", SQL_HANDLE_ENV,
         [](const Handles &h) {
             return allocated(SQL_HANDLE_DBC, [&](SQLHANDLE *aNew) {
                 return SQLAllocConnect(h.mEnv, aNew);
             });
         }},
        {"SQLDataSources", SQL_HANDLE_ENV,
         [](const Handles &h) {
             // Both names go to gText and both lengths to gShort, so the stub test can watch all
             // four outputs by looking at two variables.
             return SQLDataSources(h.mEnv, SQL_FETCH_FIRST, gText, 64, &gShort, gText, 64, &gShort);
         }},
        {"SQLDataSourcesW", SQL_HANDLE_ENV,
         [](const Handles &h) {
             // The names would go to gWide here, which the stub test does not look at; for this
             // entry it is gShort that shows whether an output was written.
             return SQLDataSourcesW(h.mEnv, SQL_FETCH_FIRST, gWide, 64, &gShort, gWide, 64, &gShort);
         }},

        // Connection.
        {"SQLSetConnectAttr", SQL_HANDLE_DBC,
         [](const Handles &h) { return SQLSetConnectAttr(h.mDbc, SQL_ATTR_APP_INFO, text("diag"), SQL_NTS); }},
        {"SQLSetConnectAttrW", SQL_HANDLE_DBC,
         [](const Handles &h) { return SQLSetConnectAttrW(h.mDbc, SQL_ATTR_APP_INFO, wideT(), 2); }},
        {"SQLGetConnectAttr", SQL_HANDLE_DBC,
         [](const Handles &h) { return SQLGetConnectAttr(h.mDbc, SQL_ATTR_APP_INFO, gText, 64, &gInt); }},
        {"SQLGetConnectAttrW", SQL_HANDLE_DBC,
         [](const Handles &h) { return SQLGetConnectAttrW(h.mDbc, SQL_ATTR_APP_INFO, gWide, 128, &gInt); }},
        {"SQLSetConnectOption", SQL_HANDLE_DBC,
         [](const Handles &h) { return SQLSetConnectOption(h.mDbc, SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_ON); }},
        {"SQLSetConnectOptionW", SQL_HANDLE_DBC,
         [](const Handles &h) { return SQLSetConnectOptionW(h.mDbc, SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_ON); }},
        {"SQLGetConnectOption", SQL_HANDLE_DBC,
         [](const Handles &h) { return SQLGetConnectOption(h.mDbc, SQL_ATTR_AUTOCOMMIT, &gUint); }},
        {"SQLGetConnectOptionW", SQL_HANDLE_DBC,
         [](const Handles &h) { return SQLGetConnectOptionW(h.mDbc, SQL_ATTR_APP_INFO, gWide); }},
        {"SQLGetInfo", SQL_HANDLE_DBC,
         [](const Handles &h) { return SQLGetInfo(h.mDbc, SQL_DBMS_NAME, gText, 64, &gShort); }},
        {"SQLGetInfoW", SQL_HANDLE_DBC,
         [](const Handles &h) { return SQLGetInfoW(h.mDbc, SQL_DBMS_NAME, gWide, 128, &gShort); }},
        {"SQLGetFunctions", SQL_HANDLE_DBC,
         [](const Handles &h) { return SQLGetFunctions(h.mDbc, SQL_API_SQLFETCH, gStatus); }},
        {"SQLNativeSql", SQL_HANDLE_DBC,
         [](const Handles &h) { return SQLNativeSql(h.mDbc, text("SELECT 1"), SQL_NTS, gText, 64, &gInt); }},
        {"SQLNativeSqlW", SQL_HANDLE_DBC,
         [](const Handles &h) { return SQLNativeSqlW(h.mDbc, wideSelect(), SQL_NTS, gWide, 64, &gInt); }},
        {"SQLEndTran(DBC)", SQL_HANDLE_DBC,
         [](const Handles &h) { return SQLEndTran(SQL_HANDLE_DBC, h.mDbc, SQL_COMMIT); }},
        {"SQLTransact(dbc)", SQL_HANDLE_DBC, [](const Handles &h) { return SQLTransact(nullptr, h.mDbc, SQL_COMMIT); }},
        {"SQLAllocHandle(STMT)", SQL_HANDLE_DBC,
         [](const Handles &h) {
             // The new statement lives briefly beside h.mStmt, whose cursor is open on the same
             // connection. The entry is read on the connection, as the parent of the allocation.
             return allocated(SQL_HANDLE_STMT, [&](SQLHANDLE *aNew) {
                 return SQLAllocHandle(SQL_HANDLE_STMT, h.mDbc, aNew);
             });
         }},
        {"SQLAllocStmt", SQL_HANDLE_DBC,
         [](const Handles &h) {
             return allocated(SQL_HANDLE_STMT, [&](SQLHANDLE *aNew) {
                 return SQLAllocStmt(h.mDbc, aNew);
             });
         }},
        {"SQLAllocHandle(DESC)", SQL_HANDLE_DBC,
         [](const Handles &h) {
             return allocated(SQL_HANDLE_DESC, [&](SQLHANDLE *aNew) {
                 return SQLAllocHandle(SQL_HANDLE_DESC, h.mDbc, aNew);
             });
         }},
        // The connection is open: each connect is refused with a record of its own.
        {"SQLConnect", SQL_HANDLE_DBC,
         [](const Handles &h) {
             return SQLConnect(h.mDbc, text("127.0.0.1"), SQL_NTS, text("sys"), SQL_NTS, text("manager"), SQL_NTS);
         }},
        {"SQLConnectW", SQL_HANDLE_DBC,
         [](const Handles &h) { return SQLConnectW(h.mDbc, wideT(), SQL_NTS, wideT(), SQL_NTS, wideT(), SQL_NTS); }},
        {"SQLDriverConnect", SQL_HANDLE_DBC,
         [](const Handles &h) {
             // No completed connection string is asked for, hence the null buffer, and
             // SQL_DRIVER_NOPROMPT lets the window handle be null too.
             return SQLDriverConnect(h.mDbc, nullptr, text("UID=sys"), SQL_NTS, nullptr, 0, nullptr,
                                     SQL_DRIVER_NOPROMPT);
         }},
        {"SQLDriverConnectW", SQL_HANDLE_DBC,
         [](const Handles &h) {
             return SQLDriverConnectW(h.mDbc, nullptr, wideT(), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
         }},

        // Descriptor.
        {"SQLSetDescField", SQL_HANDLE_DESC,
         [](const Handles &h) { return SQLSetDescField(h.mDesc, 1, SQL_DESC_TYPE, (SQLPOINTER)SQL_C_SLONG, 0); }},
        {"SQLSetDescFieldW", SQL_HANDLE_DESC,
         [](const Handles &h) { return SQLSetDescFieldW(h.mDesc, 1, SQL_DESC_NAME, wideT(), SQL_NTS); }},
        {"SQLGetDescField", SQL_HANDLE_DESC,
         [](const Handles &h) { return SQLGetDescField(h.mDesc, 0, SQL_DESC_COUNT, &gShort, 0, nullptr); }},
        {"SQLGetDescFieldW", SQL_HANDLE_DESC,
         [](const Handles &h) { return SQLGetDescFieldW(h.mDesc, 1, SQL_DESC_NAME, gWide, 128, &gInt); }},
        {"SQLGetDescRec", SQL_HANDLE_DESC,
         [](const Handles &h) {
             // The descriptor is new for this entry, so what the SQLSetDescField entry wrote to
             // record 1 of its own descriptor is not here. Whether the call finds a record does
             // not matter to the test, which looks at the diagnostics alone.
             return SQLGetDescRec(h.mDesc, 1, gText, 64, &gShort, &gShort, &gShort, &gLen, &gShort, &gShort, &gShort);
         }},
        {"SQLGetDescRecW", SQL_HANDLE_DESC,
         [](const Handles &h) {
             return SQLGetDescRecW(h.mDesc, 1, gWide, 64, &gShort, &gShort, &gShort, &gLen, &gShort, &gShort, &gShort);
         }},
        {"SQLCopyDesc", SQL_HANDLE_DESC, [](const Handles &h) { return SQLCopyDesc(h.mArd, h.mDesc); }},
        {"SQLSetDescRec", SQL_HANDLE_DESC,
         [](const Handles &h) {
             // The last three arguments are the data, length and indicator pointers. They point at
             // globals, so the addresses would stay valid even if a descriptor kept them.
             return SQLSetDescRec(h.mDesc, 1, SQL_C_SLONG, 0, 4, 0, 0, &gInt, &gLen, &gLen);
         }},

        // Statement, with an open result.
        {"SQLFreeStmt(CLOSE)", SQL_HANDLE_STMT, [](const Handles &h) { return SQLFreeStmt(h.mStmt, SQL_CLOSE); }},
        {"SQLSetStmtAttr", SQL_HANDLE_STMT,
         [](const Handles &h) { return SQLSetStmtAttr(h.mStmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)1, 0); }},
        {"SQLSetStmtAttrW", SQL_HANDLE_STMT,
         [](const Handles &h) { return SQLSetStmtAttrW(h.mStmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)1, 0); }},
        {"SQLGetStmtAttr", SQL_HANDLE_STMT,
         [](const Handles &h) { return SQLGetStmtAttr(h.mStmt, SQL_ATTR_ROW_ARRAY_SIZE, &gUlen, 0, nullptr); }},
        {"SQLGetStmtAttrW", SQL_HANDLE_STMT,
         [](const Handles &h) { return SQLGetStmtAttrW(h.mStmt, SQL_ATTR_ROW_ARRAY_SIZE, &gUlen, 0, nullptr); }},
        {"SQLSetStmtOption", SQL_HANDLE_STMT,
         [](const Handles &h) { return SQLSetStmtOption(h.mStmt, SQL_ROWSET_SIZE, 1); }},
        {"SQLGetStmtOption", SQL_HANDLE_STMT,
         [](const Handles &h) { return SQLGetStmtOption(h.mStmt, SQL_ROWSET_SIZE, &gUlen); }},
        {"SQLParamOptions", SQL_HANDLE_STMT, [](const Handles &h) { return SQLParamOptions(h.mStmt, 1, &gUlen); }},
        {"SQLSetScrollOptions", SQL_HANDLE_STMT,
         [](const Handles &h) {
             return SQLSetScrollOptions(h.mStmt, SQL_CONCUR_READ_ONLY, SQL_SCROLL_FORWARD_ONLY, 1);
         }},
        {"SQLBindCol", SQL_HANDLE_STMT,
         [](const Handles &h) { return SQLBindCol(h.mStmt, 1, SQL_C_SLONG, &gInt, 0, nullptr); }},
        {"SQLBindParameter", SQL_HANDLE_STMT,
         [](const Handles &h) {
             // The text of h.mStmt has no parameter marker; ODBC allows a parameter to be bound
             // regardless. The binding refers to gInt, which outlives the statement.
             return SQLBindParameter(h.mStmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &gInt, 0, nullptr);
         }},
        {"SQLSetParam", SQL_HANDLE_STMT,
         [](const Handles &h) { return SQLSetParam(h.mStmt, 1, SQL_C_SLONG, SQL_INTEGER, 0, 0, &gInt, nullptr); }},
        {"SQLBindParam", SQL_HANDLE_STMT,
         [](const Handles &h) { return SQLBindParam(h.mStmt, 1, SQL_C_SLONG, SQL_INTEGER, 0, 0, &gInt, nullptr); }},
        {"SQLBindParameterByNameBeta", SQL_HANDLE_STMT,
         [](const Handles &h) {
             // The statement has no parameter called p either. Success and failure both serve,
             // since the replacement test ignores the return code.
             return SQLBindParameterByNameBeta(h.mStmt, text("p"), 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                                               &gInt, 0, nullptr);
         }},
        {"SQLDescribeCol", SQL_HANDLE_STMT,
         [](const Handles &h) {
             return SQLDescribeCol(h.mStmt, 1, gText, 64, &gShort, &gShort, &gUlen, &gShort, &gShort);
         }},
        {"SQLDescribeColW", SQL_HANDLE_STMT,
         [](const Handles &h) {
             // The 64 counts characters here, whereas SQLColAttributeW below gets 128 for the same
             // buffer because its length is in bytes.
             return SQLDescribeColW(h.mStmt, 1, gWide, 64, &gShort, &gShort, &gUlen, &gShort, &gShort);
         }},
        {"SQLDescribeParam", SQL_HANDLE_STMT,
         [](const Handles &h) { return SQLDescribeParam(h.mStmt, 1, &gShort, &gUlen, &gShort, &gShort); }},
        {"SQLColAttribute", SQL_HANDLE_STMT,
         [](const Handles &h) { return SQLColAttribute(h.mStmt, 1, SQL_DESC_NAME, gText, 64, &gShort, &gLen); }},
        {"SQLColAttributeW", SQL_HANDLE_STMT,
         [](const Handles &h) { return SQLColAttributeW(h.mStmt, 1, SQL_DESC_NAME, gWide, 128, &gShort, &gLen); }},
        {"SQLColAttributes", SQL_HANDLE_STMT,
         [](const Handles &h) { return SQLColAttributes(h.mStmt, 1, SQL_COLUMN_NAME, gText, 64, &gShort, &gLen); }},
        {"SQLColAttributesW", SQL_HANDLE_STMT,
         [](const Handles &h) { return SQLColAttributesW(h.mStmt, 1, SQL_COLUMN_NAME, gWide, 128, &gShort, &gLen); }},
        {"SQLNumResultCols", SQL_HANDLE_STMT, [](const Handles &h) { return SQLNumResultCols(h.mStmt, &gShort); }},
        {"SQLNumParams", SQL_HANDLE_STMT, [](const Handles &h) { return SQLNumParams(h.mStmt, &gShort); }},
        {"SQLRowCount", SQL_HANDLE_STMT, [](const Handles &h) { return SQLRowCount(h.mStmt, &gLen); }},
        {"SQLNumRows", SQL_HANDLE_STMT, [](const Handles &h) { return SQLNumRows(h.mStmt, &gLen); }},
        {"SQLFetch", SQL_HANDLE_STMT, [](const Handles &h) { return SQLFetch(h.mStmt); }},
        {"SQLFetchScroll", SQL_HANDLE_STMT,
         [](const Handles &h) { return SQLFetchScroll(h.mStmt, SQL_FETCH_NEXT, 0); }},
        {"SQLExtendedFetch", SQL_HANDLE_STMT,
         [](const Handles &h) { return SQLExtendedFetch(h.mStmt, SQL_FETCH_NEXT, 0, &gUlen, gStatus); }},
        {"SQLGetData", SQL_HANDLE_STMT,
         [](const Handles &h) { return SQLGetData(h.mStmt, 1, SQL_C_SLONG, &gInt, 0, nullptr); }},
        {"SQLSetPos", SQL_HANDLE_STMT,
         [](const Handles &h) { return SQLSetPos(h.mStmt, 1, SQL_POSITION, SQL_LOCK_NO_CHANGE); }},
        {"SQLBulkOperations", SQL_HANDLE_STMT, [](const Handles &h) { return SQLBulkOperations(h.mStmt, SQL_ADD); }},
        {"SQLMoreResults", SQL_HANDLE_STMT, [](const Handles &h) { return SQLMoreResults(h.mStmt); }},
        {"SQLCloseCursor", SQL_HANDLE_STMT, [](const Handles &h) { return SQLCloseCursor(h.mStmt); }},
        {"SQLCancel", SQL_HANDLE_STMT, [](const Handles &h) { return SQLCancel(h.mStmt); }},
        {"SQLPrepare", SQL_HANDLE_STMT,
         [](const Handles &h) { return SQLPrepare(h.mStmt, text("SELECT a FROM t"), SQL_NTS); }},
        {"SQLPrepareW", SQL_HANDLE_STMT, [](const Handles &h) { return SQLPrepareW(h.mStmt, wideSelect(), SQL_NTS); }},
        {"SQLPrepareByName", SQL_HANDLE_STMT,
         [](const Handles &h) { return SQLPrepareByName(h.mStmt, text("SELECT a FROM t"), SQL_NTS, text("")); }},
        {"SQLExecute", SQL_HANDLE_STMT, [](const Handles &h) { return SQLExecute(h.mStmt); }},
        {"SQLExecDirect", SQL_HANDLE_STMT,
         [](const Handles &h) { return SQLExecDirect(h.mStmt, text("SELECT a FROM t"), SQL_NTS); }},
        {"SQLExecDirectW", SQL_HANDLE_STMT,
         [](const Handles &h) { return SQLExecDirectW(h.mStmt, wideSelect(), SQL_NTS); }},
        {"SQLParamData", SQL_HANDLE_STMT, [](const Handles &h) { return SQLParamData(h.mStmt, &gToken); }},
        {"SQLPutData", SQL_HANDLE_STMT, [](const Handles &h) { return SQLPutData(h.mStmt, &gInt, 4); }},
        {"SQLGetPlan", SQL_HANDLE_STMT,
         [](const Handles &h) {
             // Receives the plan's address, which is not read: the entry exists for the records
             // the call leaves.
             SQLCHAR *sPlan = nullptr;
             return SQLGetPlan(h.mStmt, &sPlan);
         }},
        {"SQLGetLobLength", SQL_HANDLE_STMT,
         [](const Handles &h) { return SQLGetLobLength(h.mStmt, 0, SQL_C_BLOB_LOCATOR, &gUint); }},
        {"SQLGetLob", SQL_HANDLE_STMT,
         [](const Handles &h) {
             // The locator 0 did not come from a fetch, so the call may well be refused. The LOB
             // entries around it do the same; a refusal must replace the earlier record just as a
             // success must.
             return SQLGetLob(h.mStmt, SQL_C_BLOB_LOCATOR, 0, 0, 1, SQL_C_BINARY, gText, 1, &gUint);
         }},
        {"SQLPutLob", SQL_HANDLE_STMT,
         [](const Handles &h) { return SQLPutLob(h.mStmt, SQL_C_BLOB_LOCATOR, 0, 0, 0, SQL_C_BINARY, gText, 0); }},
        {"SQLTrimLob", SQL_HANDLE_STMT,
         [](const Handles &h) { return SQLTrimLob(h.mStmt, SQL_C_BLOB_LOCATOR, 0, 0); }},
        {"SQLFreeLob", SQL_HANDLE_STMT, [](const Handles &h) { return SQLFreeLob(h.mStmt, 0); }},
        {"SQLBindFileToCol", SQL_HANDLE_STMT,
         [](const Handles &h) { return SQLBindFileToCol(h.mStmt, 1, gText, &gLen, &gUint, 16, &gLen); }},
        {"SQLBindFileToParam", SQL_HANDLE_STMT,
         [](const Handles &h) { return SQLBindFileToParam(h.mStmt, 1, SQL_BLOB, gText, &gLen, &gUint, 16, &gLen); }},
        {"SQLGetTypeInfo", SQL_HANDLE_STMT, [](const Handles &h) { return SQLGetTypeInfo(h.mStmt, SQL_ALL_TYPES); }},
        {"SQLGetTypeInfoW", SQL_HANDLE_STMT, [](const Handles &h) { return SQLGetTypeInfoW(h.mStmt, SQL_ALL_TYPES); }},
        {"SQLTables", SQL_HANDLE_STMT,
         [](const Handles &h) { return SQLTables(h.mStmt, nullptr, 0, nullptr, 0, T(), SQL_NTS, nullptr, 0); }},
        {"SQLTablesW", SQL_HANDLE_STMT,
         [](const Handles &h) { return SQLTablesW(h.mStmt, nullptr, 0, nullptr, 0, wideT(), SQL_NTS, nullptr, 0); }},
        {"SQLColumns", SQL_HANDLE_STMT,
         [](const Handles &h) { return SQLColumns(h.mStmt, nullptr, 0, nullptr, 0, T(), SQL_NTS, nullptr, 0); }},
        {"SQLColumnsW", SQL_HANDLE_STMT,
         [](const Handles &h) { return SQLColumnsW(h.mStmt, nullptr, 0, nullptr, 0, wideT(), SQL_NTS, nullptr, 0); }},
        {"SQLStatistics", SQL_HANDLE_STMT,
         [](const Handles &h) {
             // This and the other catalog calls run while the statement still has the result of
             // freshHandles open. A driver may refuse them for that, and the test accepts it,
             // because the refusal is then the call's own record.
             return SQLStatistics(h.mStmt, nullptr, 0, nullptr, 0, T(), SQL_NTS, SQL_INDEX_ALL, SQL_QUICK);
         }},
        {"SQLStatisticsW", SQL_HANDLE_STMT,
         [](const Handles &h) {
             return SQLStatisticsW(h.mStmt, nullptr, 0, nullptr, 0, wideT(), SQL_NTS, SQL_INDEX_ALL, SQL_QUICK);
         }},
        {"SQLSpecialColumns", SQL_HANDLE_STMT,
         [](const Handles &h) {
             return SQLSpecialColumns(h.mStmt, SQL_BEST_ROWID, nullptr, 0, nullptr, 0, T(), SQL_NTS, SQL_SCOPE_CURROW,
                                      SQL_NULLABLE);
         }},
        {"SQLSpecialColumnsW", SQL_HANDLE_STMT,
         [](const Handles &h) {
             return SQLSpecialColumnsW(h.mStmt, SQL_BEST_ROWID, nullptr, 0, nullptr, 0, wideT(), SQL_NTS,
                                       SQL_SCOPE_CURROW, SQL_NULLABLE);
         }},
        {"SQLProcedures", SQL_HANDLE_STMT,
         [](const Handles &h) { return SQLProcedures(h.mStmt, nullptr, 0, nullptr, 0, T(), SQL_NTS); }},
        {"SQLProceduresW", SQL_HANDLE_STMT,
         [](const Handles &h) { return SQLProceduresW(h.mStmt, nullptr, 0, nullptr, 0, wideT(), SQL_NTS); }},
        {"SQLProcedureColumns", SQL_HANDLE_STMT,
         [](const Handles &h) {
             return SQLProcedureColumns(h.mStmt, nullptr, 0, nullptr, 0, T(), SQL_NTS, nullptr, 0);
         }},
        {"SQLProcedureColumnsW", SQL_HANDLE_STMT,
         [](const Handles &h) {
             return SQLProcedureColumnsW(h.mStmt, nullptr, 0, nullptr, 0, wideT(), SQL_NTS, nullptr, 0);
         }},
        {"SQLForeignKeys", SQL_HANDLE_STMT,
         [](const Handles &h) {
             // Only the first table name is given, the one on the primary key side, so this asks
             // for the foreign keys that refer to that table.
             return SQLForeignKeys(h.mStmt, nullptr, 0, nullptr, 0, T(), SQL_NTS, nullptr, 0, nullptr, 0, nullptr, 0);
         }},
        {"SQLForeignKeysW", SQL_HANDLE_STMT,
         [](const Handles &h) {
             return SQLForeignKeysW(h.mStmt, nullptr, 0, nullptr, 0, wideT(), SQL_NTS, nullptr, 0, nullptr, 0,
                                    nullptr, 0);
         }},
        {"SQLPrimaryKeys", SQL_HANDLE_STMT,
         [](const Handles &h) { return SQLPrimaryKeys(h.mStmt, nullptr, 0, nullptr, 0, T(), SQL_NTS); }},
        {"SQLPrimaryKeysW", SQL_HANDLE_STMT,
         [](const Handles &h) { return SQLPrimaryKeysW(h.mStmt, nullptr, 0, nullptr, 0, wideT(), SQL_NTS); }},
        {"SQLTablePrivileges", SQL_HANDLE_STMT,
         [](const Handles &h) { return SQLTablePrivileges(h.mStmt, nullptr, 0, nullptr, 0, T(), SQL_NTS); }},
        {"SQLTablePrivilegesW", SQL_HANDLE_STMT,
         [](const Handles &h) { return SQLTablePrivilegesW(h.mStmt, nullptr, 0, nullptr, 0, wideT(), SQL_NTS); }},
        {"SQLSetCursorName", SQL_HANDLE_STMT,
         [](const Handles &h) { return SQLSetCursorName(h.mStmt, text("c1"), SQL_NTS); }},
        {"SQLSetCursorNameW", SQL_HANDLE_STMT,
         [](const Handles &h) { return SQLSetCursorNameW(h.mStmt, wideT(), SQL_NTS); }},
        {"SQLGetCursorName", SQL_HANDLE_STMT,
         [](const Handles &h) { return SQLGetCursorName(h.mStmt, gText, 64, &gShort); }},
        {"SQLGetCursorNameW", SQL_HANDLE_STMT,
         [](const Handles &h) { return SQLGetCursorNameW(h.mStmt, gWide, 64, &gShort); }},
        {"SQLColumnPrivileges", SQL_HANDLE_STMT,
         [](const Handles &h) {
             // One of the functions listed in stubs(); the stub test runs this same lambda, so a
             // change here affects both tests.
             return SQLColumnPrivileges(h.mStmt, nullptr, 0, nullptr, 0, T(), SQL_NTS, nullptr, 0);
         }},
        {"SQLColumnPrivilegesW", SQL_HANDLE_STMT,
         [](const Handles &h) {
             return SQLColumnPrivilegesW(h.mStmt, nullptr, 0, nullptr, 0, wideT(), SQL_NTS, nullptr, 0);
         }},
    };
    // A reference to the static table: callers may keep pointers to its names for the rest of the
    // program.
    return sCalls;
}

// The records a call leaves are its own, whether it succeeds or fails: none of the
// previous call's is read as this one's.
TEST_F(DiagTest, EveryCallReplacesTheRecordsOfTheHandlesPreviousCall)
{
    for (const Call &sCall : exportedCalls()) {
        SCOPED_TRACE(sCall.mName);
        // A new set for each entry, because many of them change the statement: they close its
        // cursor, prepare another text or add bindings, and the next entry must not depend on
        // that.
        Handles   sHandles = freshHandles();
        SQLHANDLE sTarget = handleOf(sHandles, sCall.mType);
        // This has to come after freshHandles, whose own calls on the statement would otherwise
        // replace the stale record before the tested call got a chance to.
        postStale(sTarget);
        // Proves that the record is really there. Without this the loop below would pass even if
        // postStale had posted nothing.
        ASSERT_EQ(diagOf(sCall.mType, sTarget), kStale);
        (void)sCall.mRun(sHandles);
        // A call that succeeds may leave no record at all, in which case the loop does not run and
        // the entry passes. The return code is not checked, since many entries are expected to
        // fail.
        for (const std::string &sRecord : diagRecords(sCall.mType, sTarget)) {
            // Compares the whole text, number included. An HY110 that a call raises by itself for
            // another value than 4242 is a different string and is accepted.
            EXPECT_NE(sRecord, kStale);
        }
        freeHandles(sHandles);
    }
}

// SQLDisconnect on a connection of its own, which it closes.
TEST_F(DiagTest, DisconnectReplacesTheRecordsOfTheConnectionsPreviousCall)
{
    // A separate connection, because disconnecting mDbc would take the fixture's connection away
    // from its statement.
    SQLHDBC sDbc = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, mEnv, &sDbc), SQL_SUCCESS);
    ASSERT_EQ(SQLDriverConnect(sDbc, nullptr, text(connectionString().c_str()), SQL_NTS, nullptr, 0, nullptr,
                               SQL_DRIVER_NOPROMPT),
              SQL_SUCCESS);
    // Posted after the connect, which as an exported call on this handle would have replaced it.
    postStale(sDbc);
    EXPECT_EQ(SQLDisconnect(sDbc), SQL_SUCCESS);
    // A successful disconnect has nothing to report, so the count must fall from the one stale
    // record to 0. The handle is still allocated at this point, which is what allows it to be
    // read.
    EXPECT_EQ(diagCount(SQL_HANDLE_DBC, sDbc), 0);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, sDbc), SQL_SUCCESS);
}

// The diagnostic functions read the previous call's records and leave them.
TEST_F(DiagTest, TheDiagnosticFunctionsLeaveTheRecords)
{
    // Five characters of SQLSTATE and the terminator; the wide buffer below has the same six
    // units.
    SQLCHAR     sState[6];
    SQLWCHAR    sWideState[6];
    SQLINTEGER  sNative = 0;
    SQLSMALLINT sLength = 0;
    // The lambdas refer to the locals above and to the fixture's mStmt, so the table is good only
    // within this test. The message in kStale has 33 characters and fits in 64, so a read answers
    // SQL_SUCCESS and not the SQL_SUCCESS_WITH_INFO of a cut text.
    const std::vector<std::pair<const char *, std::function<SQLRETURN()>>> kReads = {
        {"SQLGetDiagRec",
         [&] { return SQLGetDiagRec(SQL_HANDLE_STMT, mStmt, 1, sState, &sNative, gText, 64, &sLength); }},
        {"SQLGetDiagRecW",
         [&] { return SQLGetDiagRecW(SQL_HANDLE_STMT, mStmt, 1, sWideState, &sNative, gWide, 64, &sLength); }},
        {"SQLGetDiagField",
         [&] { return SQLGetDiagField(SQL_HANDLE_STMT, mStmt, 1, SQL_DIAG_MESSAGE_TEXT, gText, 64, &sLength); }},
        {"SQLGetDiagFieldW",
         [&] { return SQLGetDiagFieldW(SQL_HANDLE_STMT, mStmt, 1, SQL_DIAG_MESSAGE_TEXT, gWide, 128, &sLength); }},
    };
    // Posted once, ahead of the loop and not inside it: each function reads what the one before it
    // left, so a reader that consumed the record would be caught.
    postStale(mStmt);
    for (const auto &sRead : kReads) {
        EXPECT_EQ(sRead.second(), SQL_SUCCESS) << sRead.first;
        // Compares the complete list, so a record lost, changed or added by the read fails here
        // under the name of the function that did it.
        EXPECT_EQ(diagRecords(SQL_HANDLE_STMT, mStmt), std::vector<std::string>{kStale}) << sRead.first;
    }
}

// The functions present by name only, each with the handle its record goes on and its
// id for SQLGetFunctions.
struct Stub {
    // Points at the same literal as the Call it was taken from; the Stub does not own it.
    const char                                 *mName;
    // The id is shared by the narrow and the wide form of a function, since ODBC defines no
    // separate id for the wide one.
    SQLUSMALLINT                                mId;
    SQLSMALLINT                                 mType;
    std::function<SQLRETURN(const Handles &)>   mRun;
};

// Picks the stubs out of exportedCalls() by name and adds their ids, so the way to call each one
// is written down once. The result keeps the order of exportedCalls(). A name in kIds that matches
// no entry is dropped without a word; the size check in the stub test is what notices it.
std::vector<Stub> stubs()
{
    std::vector<Stub> sStubs;
    for (const Call &sCall : exportedCalls()) {
        static const std::pair<const char *, SQLUSMALLINT> kIds[] = {
            {"SQLDataSources", SQL_API_SQLDATASOURCES},     {"SQLDataSourcesW", SQL_API_SQLDATASOURCES},
            {"SQLSetCursorName", SQL_API_SQLSETCURSORNAME}, {"SQLSetCursorNameW", SQL_API_SQLSETCURSORNAME},
            {"SQLGetCursorName", SQL_API_SQLGETCURSORNAME}, {"SQLGetCursorNameW", SQL_API_SQLGETCURSORNAME},
            {"SQLColumnPrivileges", SQL_API_SQLCOLUMNPRIVILEGES},
            {"SQLColumnPrivilegesW", SQL_API_SQLCOLUMNPRIVILEGES},
            {"SQLCopyDesc", SQL_API_SQLCOPYDESC},           {"SQLSetDescRec", SQL_API_SQLSETDESCREC},
        };
        for (const auto &sId : kIds) {
            // An exact comparison: an entry whose name carries a suffix, such as
            // "SQLEndTran(ENV)", would need the same suffix in kIds.
            if (std::strcmp(sId.first, sCall.mName) == 0) {
                sStubs.push_back({sCall.mName, sId.second, sCall.mType, sCall.mRun});
            }
        }
    }
    return sStubs;
}

// After a call that failed, a stub's answer is its own IM001, the handle's one record;
// it writes none of its outputs.
TEST_F(DiagTest, AFunctionPresentByNameOnlyFailsWithItsOwnRecord)
{
    const std::vector<Stub> sStubs = stubs();
    // Four functions in a narrow and a wide form make 8, and SQLCopyDesc and SQLSetDescRec make
    // 10. Adding or removing a stub means changing kIds and this number together.
    ASSERT_EQ(sStubs.size(), 10u);
    for (const Stub &sStub : sStubs) {
        SCOPED_TRACE(sStub.mName);
        Handles   sHandles = freshHandles();
        SQLHANDLE sTarget = handleOf(sHandles, sStub.mType);
        // The earlier call failed as an application meets it: a statement on a table that
        // does not exist, or a refused value.
        if (sStub.mType == SQL_HANDLE_STMT) {
            // A real server error on the statement, rather than a posted one, shows that the stub
            // also clears records that came from the server.
            ASSERT_EQ(SQLExecDirect(sHandles.mStmt, text("SELECT * FROM nosuch"), SQL_NTS), SQL_ERROR);
        } else {
            // Taken for the stubs on the environment and on the descriptor.
            postStale(sTarget);
        }
        // There must be something to replace, or the check for a single IM001 below would say
        // nothing about the earlier call.
        ASSERT_NE(diagOf(sStub.mType, sTarget), "");
        // Marks the outputs with values no stub should touch: 'x' in the text and 5 in the length.
        // Both are checked after the call.
        memset(gText, 'x', sizeof(gText));
        gShort = 5;
        EXPECT_EQ(sStub.mRun(sHandles), SQL_ERROR);
        EXPECT_EQ(diagRecords(sStub.mType, sTarget), std::vector<std::string>{kNotSupported});
        // Starts as 0, which is SQL_SUCCESS, so the comparison with SQL_ERROR below fails if the
        // field is not written.
        SQLSMALLINT sReturnCode = 0;
        // Record number 0 means the header, where the return code of the handle's last call is
        // kept. It is read after diagRecords has run, so it also shows that reading the records
        // does not overwrite that code.
        EXPECT_EQ(SQLGetDiagField(sStub.mType, sTarget, 0, SQL_DIAG_RETURNCODE, &sReturnCode, 0, nullptr),
                  SQL_SUCCESS);
        EXPECT_EQ(sReturnCode, SQL_ERROR);
        // Together with gShort below this shows that the stub fails before writing. For stubs that
        // have no such outputs, like SQLSetCursorName, the two checks hold trivially.
        EXPECT_EQ(gText[0], 'x');
        EXPECT_EQ(gShort, 5);
        freeHandles(sHandles);
    }
}

// The class and subclass origins of a record are empty texts, narrow and wide: a
// server's 42S02, a driver's HY003 and IM001 alike answer "" with length 0, terminated,
// and a buffer of one unit still holds the terminator.
TEST_F(DiagTest, TheOriginFieldsAreEmptyTexts)
{
    // mState is the SQLSTATE that mRun must produce on the statement it is given. It is checked
    // before the origin fields are read, so that the fields are known to belong to the intended
    // record.
    struct Case {
        const char                        *mState;
        std::function<SQLRETURN(SQLHSTMT)> mRun;
    } const kCases[] = {
        {"42S02", [](SQLHSTMT aStmt) { return SQLExecDirect(aStmt, text("SELECT * FROM nosuch"), SQL_NTS); }},
        {"HY003", [](SQLHSTMT aStmt) { return SQLBindCol(aStmt, 1, 4242, gText, sizeof(gText), nullptr); }},
        {"IM001", [](SQLHSTMT aStmt) { return SQLSetCursorName(aStmt, text("c"), SQL_NTS); }},
    };
    for (const Case &sCase : kCases) {
        SCOPED_TRACE(sCase.mState);
        Handles sHandles = freshHandles();
        // Closes the cursor freshHandles left open. ODBC refuses to execute on a statement with an
        // open cursor, which would give another SQLSTATE than the 42S02 wanted.
        ASSERT_EQ(SQLFreeStmt(sHandles.mStmt, SQL_CLOSE), SQL_SUCCESS);
        ASSERT_EQ(sCase.mRun(sHandles.mStmt), SQL_ERROR);
        ASSERT_EQ(diagOf(SQL_HANDLE_STMT, sHandles.mStmt).substr(0, 5), sCase.mState);
        for (SQLSMALLINT sField : {SQL_DIAG_CLASS_ORIGIN, SQL_DIAG_SUBCLASS_ORIGIN}) {
            SCOPED_TRACE(sField);
            // Room in units. An empty text needs 0 + 1 units for its terminator, so a room of 1 is
            // just enough and must still answer SQL_SUCCESS, with no truncation warning.
            for (SQLSMALLINT sRoom : {64, 1}) {
                char        sNarrow[64];
                SQLWCHAR    sWide[64];
                // A length that cannot be a real answer, so the 0 expected below must have been
                // written by the call.
                SQLSMALLINT sLength = -7;
                // With the buffer full of 'x', a terminator at index 0 can only come from the
                // call.
                memset(sNarrow, 'x', sizeof(sNarrow));
                EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_STMT, sHandles.mStmt, 1, sField, sNarrow, sRoom, &sLength),
                          SQL_SUCCESS);
                EXPECT_EQ(sLength, 0);
                EXPECT_EQ(sNarrow[0], '\0');
                // The same idea for the wide buffer: any value but zero would do as the filler.
                std::fill(std::begin(sWide), std::end(sWide), (SQLWCHAR)0x7777);
                // Set again because the narrow read has just left 0 here, the very value the wide
                // read is expected to write.
                sLength = -7;
                // The wide form takes the buffer size in bytes: with two-byte units, 64 becomes
                // 128 and 1 becomes 2.
                EXPECT_EQ(SQLGetDiagFieldW(SQL_HANDLE_STMT, sHandles.mStmt, 1, sField, sWide,
                                           (SQLSMALLINT)(sRoom * sizeof(SQLWCHAR)), &sLength),
                          SQL_SUCCESS);
                EXPECT_EQ(sLength, 0);
                EXPECT_EQ(sWide[0], 0);
            }
        }
        freeHandles(sHandles);
    }
}

// The handle is checked before the IM001 is posted: with a handle of the wrong kind, or null, a
// stub answers SQL_INVALID_HANDLE and puts no record on the handles read afterwards.
TEST_F(DiagTest, AFunctionPresentByNameOnlyRefusesAHandleOfAnotherKind)
{
    Handles sHandles = freshHandles();
    EXPECT_EQ(SQLSetCursorName(mDbc, text("c1"), SQL_NTS), SQL_INVALID_HANDLE);
    EXPECT_EQ(SQLDataSources(mStmt, SQL_FETCH_FIRST, gText, 64, &gShort, gText, 64, &gShort), SQL_INVALID_HANDLE);
    // The source is wrong and the target is right. The target is where the function's IM001 would
    // go, so its count of 0 below shows that the source was checked first.
    EXPECT_EQ(SQLCopyDesc(mStmt, sHandles.mDesc), SQL_INVALID_HANDLE);
    EXPECT_EQ(SQLSetDescRec(nullptr, 1, SQL_C_SLONG, 0, 4, 0, 0, &gInt, &gLen, &gLen), SQL_INVALID_HANDLE);
    // The connection starts without records, since its last call in freshHandles was a successful
    // allocation, so a 0 here means that the refused SQLSetCursorName added none.
    EXPECT_EQ(diagCount(SQL_HANDLE_DBC, mDbc), 0);
    EXPECT_EQ(diagCount(SQL_HANDLE_DESC, sHandles.mDesc), 0);
    freeHandles(sHandles);
}

// SQLGetFunctions reports what works: no stub, in any of its three forms.
TEST_F(DiagTest, SQLGetFunctionsReportsNoFunctionPresentByNameOnly)
{
    // One bit per function id, 16 ids to a word, read with SQL_FUNC_EXISTS. SQL_API_SQLCOPYDESC is
    // 1004, so its answer is bit 12 of word 62.
    SQLUSMALLINT sBits[SQL_API_ODBC3_ALL_FUNCTIONS_SIZE];
    // The older form: one element per id, for the ids 0 to 99.
    SQLUSMALLINT sList[100];
    ASSERT_EQ(SQLGetFunctions(mDbc, SQL_API_ODBC3_ALL_FUNCTIONS, sBits), SQL_SUCCESS);
    ASSERT_EQ(SQLGetFunctions(mDbc, SQL_API_ALL_FUNCTIONS, sList), SQL_SUCCESS);
    for (const Stub &sStub : stubs()) {
        // Neither SQL_TRUE nor SQL_FALSE, so a call that leaves the output untouched does not pass
        // for an answer of SQL_FALSE.
        SQLUSMALLINT sSupported = 77;
        EXPECT_EQ(SQLGetFunctions(mDbc, sStub.mId, &sSupported), SQL_SUCCESS) << sStub.mName;
        EXPECT_EQ(sSupported, SQL_FALSE) << sStub.mName;
        EXPECT_EQ(SQL_FUNC_EXISTS(sBits, sStub.mId), SQL_FALSE) << sStub.mName;
        // Keeps the index inside sList. SQLCopyDesc (1004) and SQLSetDescRec (1018) have ids
        // beyond the list and can be asked for only in the other two forms.
        if (sStub.mId < 100) {
            EXPECT_EQ(sList[sStub.mId], SQL_FALSE) << sStub.mName;
        }
    }
}

// A text that fails to prepare: the requests sent after the prepare in the same exchange
// name no statement, and their errors are not the call's records.
TEST_F(DiagTest, AFailedPrepareLeavesItsRecordAlone)
{
    // A statement that has already been executed and closed, to compare with the fixture's mStmt.
    // It has to be allocated before kCases is built, because the table copies the handle's value.
    SQLHSTMT sUsed = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, mDbc, &sUsed), SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirect(sUsed, text("SELECT a FROM t"), SQL_NTS), SQL_SUCCESS);
    // Leaves the statement without a cursor, so the next execution fails for its text and not for
    // an open result.
    ASSERT_EQ(SQLCloseCursor(sUsed), SQL_SUCCESS);
    struct Case {
        const char                *mWhat;
        std::function<SQLRETURN()> mRun;
        // The handle whose records are read after mRun; it must be the one mRun works on.
        SQLHSTMT                   mStmt;
        const char                *mState;
    };
    // The cases run in this order on just two statements, so each one must leave its statement fit
    // for the next.
    const Case kCases[] = {
        {"a missing table", [&] { return SQLExecDirect(mStmt, text("SELECT * FROM nosuch"), SQL_NTS); }, mStmt,
         "42S02"},
        {"a syntax error", [&] { return SQLExecDirect(mStmt, text("SELEC a FROM t"), SQL_NTS); }, mStmt, "42000"},
        {"a missing table, statement used before",
         [&] { return SQLExecDirect(sUsed, text("SELECT * FROM nosuch"), SQL_NTS); }, sUsed, "42S02"},
        {"a missing table, wide",
         [&] { return SQLExecDirectW(mStmt, wide("SELECT * FROM nosuch").data(), SQL_NTS); }, mStmt, "42S02"},
        {"a missing table, prepared", [&] { return SQLPrepare(mStmt, text("SELECT * FROM nosuch"), SQL_NTS); },
         mStmt, "42S02"},
        {"a missing table, prepared with the execution",
         [&] {
             // With this set, SQLPrepare answers SQL_SUCCESS even for a missing table, and the
             // error comes out of SQLExecute. The attribute stays on for sUsed, which is why this
             // case stands last.
             EXPECT_EQ(SQLSetStmtAttr(sUsed, DEFER_PREPARES, (SQLPOINTER)1, 0), SQL_SUCCESS);
             EXPECT_EQ(SQLPrepare(sUsed, text("SELECT * FROM nosuch"), SQL_NTS), SQL_SUCCESS);
             return SQLExecute(sUsed);
         },
         sUsed, "42S02"},
    };
    for (const Case &sCase : kCases) {
        SCOPED_TRACE(sCase.mWhat);
        EXPECT_EQ(sCase.mRun(), SQL_ERROR);
        // Read before the statement is used again, since the SQLExecDirect further down replaces
        // these records.
        std::vector<std::string> sRecords = diagRecords(SQL_HANDLE_STMT, sCase.mStmt);
        // Exactly one: an error from a request sent along with the failed prepare would appear as
        // a second record. The whole list is printed on failure to show which one it was.
        EXPECT_EQ(sRecords.size(), 1u) << ::testing::PrintToString(sRecords);
        // EXPECT_EQ above does not stop the test, so an empty list can reach this line; the check
        // avoids indexing it and compares "" instead, which matches no expected state.
        EXPECT_EQ(sRecords.empty() ? "" : sRecords[0].substr(0, 5), sCase.mState);
        // The statement works on.
        EXPECT_EQ(SQLExecDirect(sCase.mStmt, text("SELECT a FROM t"), SQL_NTS), SQL_SUCCESS);
        // Closes the cursor just opened, so that the next case on this statement is not refused
        // because of it.
        EXPECT_EQ(SQLCloseCursor(sCase.mStmt), SQL_SUCCESS);
    }
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, sUsed), SQL_SUCCESS);
}

}  // namespace
