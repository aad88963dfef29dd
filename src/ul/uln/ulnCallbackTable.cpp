// The driver's reply callbacks, in the order the driver's first start registers them,
// with the requests each reply can answer and how many of it a request may get. The
// first fetch of an execution is a fetch request of its own sent with it, so rows answer
// fetch requests only; a query's columns are described by the answer to the column
// request sent with its prepare or execution.
#include "ul/uln/ulnCallback.h"

#include <array>

// Holds one row per reply operation and answers three questions from op codes alone: which row
// handles a reply, whether a request is owed a closing reply, and whether an error that names one
// request can belong to another. The first two lookups turn the table into 256-entry arrays on
// first use, so every later call is a single index. The third uses its own small list of
// equivalent request codes, because the error row names no requests. A new reply therefore needs
// only a row here, while a new alternative form of a request must also be added to that list.
const ulnCallbackRow gUlnCallbackTable[ULN_CALLBACK_COUNT] = {
    {.mOpID = CMP_OP_DB_Message, .mCallback = ulnCallbackMessage, .mAnyTime = true},
    {.mOpID = CMP_OP_DB_ErrorResult, .mCallback = ulnCallbackErrorResult, .mKind = ULN_REPLY_ERROR},
    {.mOpID = CMP_OP_DB_PrepareResult, .mCallback = ulnCallbackPrepareResult, .mAnswers = {CMP_OP_DB_Prepare, CMP_OP_DB_PrepareByCID}, .mKind = ULN_REPLY_ENDS},
    {.mOpID = CMP_OP_DB_ColumnInfoGetResult, .mCallback = ulnCallbackColumnInfoGetResult, .mAnswers = {CMP_OP_DB_ColumnInfoGet}, .mKind = ULN_REPLY_ENDS, .mNamesStatement = true},
    {.mOpID = CMP_OP_DB_ColumnInfoGetListResult, .mCallback = ulnCallbackColumnInfoGetListResult, .mAnswers = {CMP_OP_DB_ColumnInfoGet}, .mKind = ULN_REPLY_ENDS, .mNamesStatement = true},
    {.mOpID = CMP_OP_DB_ParamInfoSetListResult, .mCallback = ulnCallbackParamInfoSetListResult, .mAnswers = {CMP_OP_DB_ParamInfoSetList}, .mKind = ULN_REPLY_ENDS},
    {.mOpID = CMP_OP_DB_ParamInfoGetResult, .mCallback = ulnCallbackParamInfoGetResult, .mAnswers = {CMP_OP_DB_ParamInfoGet}, .mNamesStatement = true},
    {.mOpID = CMP_OP_DB_ParamDataInResult, .mCallback = ulnCallbackParamDataInResult, .mAnswers = {CMP_OP_DB_ParamDataIn}, .mKind = ULN_REPLY_ENDS},
    {.mOpID = CMP_OP_DB_ParamDataOutList, .mCallback = ulnCallbackParamDataOutList, .mAnswers = {CMP_OP_DB_ExecuteV2, CMP_OP_DB_ParamDataInListV2}, .mKind = ULN_REPLY_OUTPUTS, .mNamesStatement = true},
    {.mOpID = CMP_OP_DB_ParamDataInListV2Result, .mCallback = ulnCallbackParamDataInListResult, .mAnswers = {CMP_OP_DB_ParamDataInListV2}, .mKind = ULN_REPLY_PARAM_ROWS, .mNamesStatement = true},
    {.mOpID = CMP_OP_DB_DisconnectResult, .mCallback = ulnCallbackDisconnectResult, .mAnswers = {CMP_OP_DB_Disconnect}, .mKind = ULN_REPLY_ENDS},
    {.mOpID = CMP_OP_DB_PropertySetResult, .mCallback = ulnCallbackDBPropertySetResult, .mAnswers = {CMP_OP_DB_PropertySetV2, CMP_OP_DB_PropertySet}, .mKind = ULN_REPLY_ENDS},
    {.mOpID = CMP_OP_DB_PropertyGetResult, .mCallback = ulnCallbackDBPropertyGetResult, .mAnswers = {CMP_OP_DB_PropertyGet}, .mKind = ULN_REPLY_ENDS},
    {.mOpID = CMP_OP_DB_FetchMoveResult, .mCallback = ulnCallbackFetchMoveResult, .mAnswers = {CMP_OP_DB_FetchMove}, .mKind = ULN_REPLY_ENDS},
    {.mOpID = CMP_OP_DB_FetchBeginResult, .mCallback = ulnCallbackFetchBeginResult, .mAnswers = {CMP_OP_DB_Fetch, CMP_OP_DB_FetchV2}, .mKind = ULN_REPLY_ONCE, .mNamesStatement = true},
    {.mOpID = CMP_OP_DB_FetchResult, .mCallback = ulnCallbackFetchResult, .mAnswers = {CMP_OP_DB_Fetch, CMP_OP_DB_FetchV2}, .mKind = ULN_REPLY_ROW},
    {.mOpID = CMP_OP_DB_FetchEndResult, .mCallback = ulnCallbackFetchEndResult, .mAnswers = {CMP_OP_DB_Fetch, CMP_OP_DB_FetchV2}, .mKind = ULN_REPLY_LAST, .mNamesStatement = true},
    {.mOpID = CMP_OP_DB_ExecuteV2Result, .mCallback = ulnCallbackExecuteResult, .mAnswers = {CMP_OP_DB_ExecuteV2}, .mKind = ULN_REPLY_ENDS, .mNamesStatement = true},
    {.mOpID = CMP_OP_DB_TransactionResult, .mCallback = ulnCallbackTransactionResult, .mAnswers = {CMP_OP_DB_Transaction}, .mKind = ULN_REPLY_ENDS},
    {.mOpID = CMP_OP_DB_FreeResult, .mCallback = ulnCallbackFreeResult, .mAnswers = {CMP_OP_DB_Free}, .mKind = ULN_REPLY_ENDS},
    {.mOpID = CMP_OP_DB_LobGetSizeResult, .mCallback = ulnCallbackLobGetSizeResult, .mAnswers = {CMP_OP_DB_LobGetSize}, .mKind = ULN_REPLY_ENDS},
    {.mOpID = CMP_OP_DB_LobPutBeginResult, .mCallback = ulnCallbackDBLobPutBeginResult, .mAnswers = {CMP_OP_DB_LobPutBegin}, .mKind = ULN_REPLY_ENDS},
    {.mOpID = CMP_OP_DB_LobPutEndResult, .mCallback = ulnCallbackDBLobPutEndResult, .mAnswers = {CMP_OP_DB_LobPutEnd}, .mKind = ULN_REPLY_ENDS},
    {.mOpID = CMP_OP_DB_LobGetResult, .mCallback = ulnCallbackLobGetResult, .mAnswers = {CMP_OP_DB_LobGet}},
    {.mOpID = CMP_OP_DB_LobFreeResult, .mCallback = ulnCallbackLobFreeResult, .mAnswers = {CMP_OP_DB_LobFree}, .mKind = ULN_REPLY_ENDS},
    {.mOpID = CMP_OP_DB_LobFreeAllResult, .mCallback = ulnCallbackLobFreeAllResult, .mAnswers = {CMP_OP_DB_LobFreeAll}, .mKind = ULN_REPLY_ENDS},
    {.mOpID = CMP_OP_DB_LobTrimResult, .mCallback = ulnCallbackLobTrimResult, .mAnswers = {CMP_OP_DB_LobTrim}, .mKind = ULN_REPLY_ENDS},
    {.mOpID = CMP_OP_DB_PlanGetResult, .mCallback = ulnCallbackPlanGetResult, .mAnswers = {CMP_OP_DB_PlanGet}, .mKind = ULN_REPLY_ENDS},
    {.mOpID = CMP_OP_DB_XaResult, .mCallback = ulxCallbackXaGetResult, .mAnswers = {CMP_OP_DB_XaOperation, CMP_OP_DB_XaTransaction}},
    {.mOpID = CMP_OP_DB_XaXid, .mCallback = ulxCallbackXaXid, .mAnswers = {CMP_OP_DB_XaOperation}},
    {.mOpID = CMP_OP_DB_CancelResult, .mCallback = ulnCallbackCancelResult, .mAnswers = {CMP_OP_DB_Cancel, CMP_OP_DB_CancelByCID}, .mKind = ULN_REPLY_ENDS},
    {.mOpID = CMP_OP_DB_ConnectExResult, .mCallback = ulnCallbackDBConnectExResult, .mAnswers = {CMP_OP_DB_ConnectEx}, .mKind = ULN_REPLY_ENDS},
    {.mOpID = CMP_OP_DB_ShardPrepareResult, .mCallback = ulsdCallbackShardPrepareResult, .mAnswers = {CMP_OP_DB_ShardPrepare}, .mKind = ULN_REPLY_ENDS},
    {.mOpID = CMP_OP_DB_ShardEndPendingTxResult, .mCallback = ulsdCallbackShardEndPendingTxResult, .mAnswers = {CMP_OP_DB_ShardEndPendingTx}, .mKind = ULN_REPLY_ENDS},
    {.mOpID = CMP_OP_DB_SetSavepointResult, .mCallback = ulnCallbackSetSavepointResult, .mAnswers = {CMP_OP_DB_SetSavepoint}, .mKind = ULN_REPLY_ENDS},
    {.mOpID = CMP_OP_DB_RollbackToSavepointResult, .mCallback = ulnCallbackRollbackToSavepointResult, .mAnswers = {CMP_OP_DB_RollbackToSavepoint}, .mKind = ULN_REPLY_ENDS},
    {.mOpID = CMP_OP_DB_ShardStmtPartialRollbackResult, .mCallback = ulsdnStmtShardStmtPartialRollbackResult, .mAnswers = {CMP_OP_DB_ShardStmtPartialRollback}, .mKind = ULN_REPLY_ENDS},
};

// Returns a pointer into the table itself, so it stays valid for the life of the program and the
// caller must not free it. An op code that no row carries gives null, which callers have to test
// before using the row.
const ulnCallbackRow *ulnCallbackRowOf(uint8_t aOpID)
{
    // Built by the first call and then only read; C++ guarantees that concurrent first calls run
    // the initialiser once.
    static const auto sIndex = [] {
        // 256 slots cover every value of a uint8_t, so the lookup needs no range check. The empty
        // braces matter: they make the slots without a row null instead of indeterminate.
        std::array<const ulnCallbackRow *, 256> sRows{};
        for (const ulnCallbackRow &sRow : gUlnCallbackTable) {
            // Op codes must be unique in the table: with two rows of the same code the later one
            // would silently replace the earlier here.
            sRows[sRow.mOpID] = &sRow;
        }
        return sRows;
    }();
    return sIndex[aOpID];
}

// Tells from the reply kinds whether a request has a reply that closes it. CMP_OP_DB_Prepare gives
// true through its PrepareResult row. CMP_OP_DB_Fetch gives false, since its three replies are of
// the kinds ONCE, ROW and LAST, and so does a code that no row lists.
bool ulnRequestAwaitsEnd(uint8_t aRequest)
{
    static const auto sOwed = [] {
        std::array<bool, 256> sOwes{};
        for (const ulnCallbackRow &sRow : gUlnCallbackTable) {
            // ULN_REPLY_PARAM_ROWS has to count beside ULN_REPLY_ENDS: CMP_OP_DB_ParamDataInListV2
            // is otherwise listed only by the output row, whose kind is skipped, and would come
            // out as owing nothing.
            if (sRow.mKind != ULN_REPLY_ENDS && sRow.mKind != ULN_REPLY_PARAM_ROWS) {
                continue;
            }
            for (uint8_t sRequest : sRow.mAnswers) {
                // Zero marks an unused place in mAnswers, as in the rows that list a single
                // request, so it must not be recorded as a request code.
                if (sRequest != 0) {
                    // One qualifying row is enough, and a later row of another kind never clears
                    // the mark. CMP_OP_DB_ExecuteV2 is true through its own result even though the
                    // output row lists it too.
                    sOwes[sRequest] = true;
                }
            }
        }
        return sOwes;
    }();
    return sOwed[aRequest];
}

// The test is symmetric: swapping the named code and the request gives the same answer. An error
// naming CMP_OP_DB_PropertyGet answers a pending CMP_OP_DB_PropertySetV2, as both stand in one
// row, but one naming CMP_OP_DB_Prepare does not answer CMP_OP_DB_Cancel.
bool ulnErrorAnswers(uint8_t aNamed, uint8_t aRequest)
{
    // The forms of one request a server may name in its error: a fetch and its older
    // code, a session property read or set (a server refusing a property it does not know
    // may name any of them), a list of parameter rows and the execution it stands for,
    // and a request by statement id or by client id.
    static constexpr uint8_t kForms[][3] = {
        {CMP_OP_DB_Fetch, CMP_OP_DB_FetchV2},
        {CMP_OP_DB_PropertyGet, CMP_OP_DB_PropertySet, CMP_OP_DB_PropertySetV2},
        {CMP_OP_DB_ExecuteV2, CMP_OP_DB_ParamDataInListV2},
        {CMP_OP_DB_Prepare, CMP_OP_DB_PrepareByCID},
        {CMP_OP_DB_Cancel, CMP_OP_DB_CancelByCID},
    };
    // Needed ahead of the list, since requests with a single form, such as CMP_OP_DB_Disconnect,
    // appear in no row of it and would otherwise never match their own error.
    if (aNamed == aRequest) {
        return true;
    }
    for (const auto &sForms : kForms) {
        // Both flags start afresh for each row; carried over, they would join a code from one row
        // with a code from another and accept unrelated requests.
        bool sNamed = false;
        bool sRequest = false;
        for (uint8_t sForm : sForms) {
            // Rows with two forms are padded with a zero third element. Without the zero test, an
            // error naming code 0 would match that padding and be taken as an answer to a fetch, a
            // prepare or a cancel.
            sNamed = sNamed || (sForm != 0 && sForm == aNamed);
            sRequest = sRequest || (sForm != 0 && sForm == aRequest);
        }
        if (sNamed && sRequest) {
            return true;
        }
    }
    return false;
}
