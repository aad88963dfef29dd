// The driver's reply callbacks, in the order the driver's first start registers them,
// with the requests each reply can answer.
#include "ul/uln/ulnCallback.h"

#include <array>

const ulnCallbackRow gUlnCallbackTable[ULN_CALLBACK_COUNT] = {
    {.mOpID = CMP_OP_DB_Message, .mCallback = ulnCallbackMessage, .mAnyTime = true},
    {.mOpID = CMP_OP_DB_ErrorResult, .mCallback = ulnCallbackErrorResult, .mAnyTime = true},
    {.mOpID = CMP_OP_DB_PrepareResult, .mCallback = ulnCallbackPrepareResult, .mAnswers = {CMP_OP_DB_Prepare, CMP_OP_DB_PrepareByCID}, .mEnds = true},
    {.mOpID = CMP_OP_DB_ColumnInfoGetResult, .mCallback = ulnCallbackColumnInfoGetResult, .mAnswers = {CMP_OP_DB_ColumnInfoGet}, .mEnds = true, .mNamesStatement = true},
    {.mOpID = CMP_OP_DB_ColumnInfoGetListResult, .mCallback = ulnCallbackColumnInfoGetListResult, .mAnswers = {CMP_OP_DB_ColumnInfoGet, CMP_OP_DB_Prepare, CMP_OP_DB_PrepareByCID, CMP_OP_DB_ExecuteV2}, .mNamesStatement = true},
    {.mOpID = CMP_OP_DB_ParamInfoSetListResult, .mCallback = ulnCallbackParamInfoSetListResult, .mAnswers = {CMP_OP_DB_ParamInfoSetList}, .mEnds = true},
    {.mOpID = CMP_OP_DB_ParamInfoGetResult, .mCallback = ulnCallbackParamInfoGetResult, .mAnswers = {CMP_OP_DB_ParamInfoGet}, .mNamesStatement = true},
    {.mOpID = CMP_OP_DB_ParamDataInResult, .mCallback = ulnCallbackParamDataInResult, .mAnswers = {CMP_OP_DB_ParamDataIn}, .mEnds = true},
    {.mOpID = CMP_OP_DB_ParamDataOutList, .mCallback = ulnCallbackParamDataOutList, .mAnswers = {CMP_OP_DB_ExecuteV2, CMP_OP_DB_ParamDataInListV2}},
    {.mOpID = CMP_OP_DB_ParamDataInListV2Result, .mCallback = ulnCallbackParamDataInListResult, .mAnswers = {CMP_OP_DB_ParamDataInListV2}, .mNamesStatement = true},
    {.mOpID = CMP_OP_DB_DisconnectResult, .mCallback = ulnCallbackDisconnectResult, .mAnswers = {CMP_OP_DB_Disconnect}, .mEnds = true},
    {.mOpID = CMP_OP_DB_PropertySetResult, .mCallback = ulnCallbackDBPropertySetResult, .mAnswers = {CMP_OP_DB_PropertySetV2, CMP_OP_DB_PropertySet}, .mEnds = true},
    {.mOpID = CMP_OP_DB_PropertyGetResult, .mCallback = ulnCallbackDBPropertyGetResult, .mAnswers = {CMP_OP_DB_PropertyGet}, .mEnds = true},
    {.mOpID = CMP_OP_DB_FetchMoveResult, .mCallback = ulnCallbackFetchMoveResult, .mAnswers = {CMP_OP_DB_FetchMove}, .mEnds = true},
    {.mOpID = CMP_OP_DB_FetchBeginResult, .mCallback = ulnCallbackFetchBeginResult, .mAnswers = {CMP_OP_DB_Fetch, CMP_OP_DB_FetchV2, CMP_OP_DB_ExecuteV2}, .mNamesStatement = true},
    {.mOpID = CMP_OP_DB_FetchResult, .mCallback = ulnCallbackFetchResult, .mAnswers = {CMP_OP_DB_Fetch, CMP_OP_DB_FetchV2, CMP_OP_DB_ExecuteV2}},
    {.mOpID = CMP_OP_DB_FetchEndResult, .mCallback = ulnCallbackFetchEndResult, .mAnswers = {CMP_OP_DB_Fetch, CMP_OP_DB_FetchV2, CMP_OP_DB_ExecuteV2}, .mNamesStatement = true},
    {.mOpID = CMP_OP_DB_ExecuteV2Result, .mCallback = ulnCallbackExecuteResult, .mAnswers = {CMP_OP_DB_ExecuteV2}, .mEnds = true, .mNamesStatement = true},
    {.mOpID = CMP_OP_DB_TransactionResult, .mCallback = ulnCallbackTransactionResult, .mAnswers = {CMP_OP_DB_Transaction}, .mEnds = true},
    {.mOpID = CMP_OP_DB_FreeResult, .mCallback = ulnCallbackFreeResult, .mAnswers = {CMP_OP_DB_Free}, .mEnds = true},
    {.mOpID = CMP_OP_DB_LobGetSizeResult, .mCallback = ulnCallbackLobGetSizeResult, .mAnswers = {CMP_OP_DB_LobGetSize}, .mEnds = true},
    {.mOpID = CMP_OP_DB_LobPutBeginResult, .mCallback = ulnCallbackDBLobPutBeginResult, .mAnswers = {CMP_OP_DB_LobPutBegin}, .mEnds = true},
    {.mOpID = CMP_OP_DB_LobPutEndResult, .mCallback = ulnCallbackDBLobPutEndResult, .mAnswers = {CMP_OP_DB_LobPutEnd}, .mEnds = true},
    {.mOpID = CMP_OP_DB_LobGetResult, .mCallback = ulnCallbackLobGetResult, .mAnswers = {CMP_OP_DB_LobGet}},
    {.mOpID = CMP_OP_DB_LobFreeResult, .mCallback = ulnCallbackLobFreeResult, .mAnswers = {CMP_OP_DB_LobFree}, .mEnds = true},
    {.mOpID = CMP_OP_DB_LobFreeAllResult, .mCallback = ulnCallbackLobFreeAllResult, .mAnswers = {CMP_OP_DB_LobFreeAll}, .mEnds = true},
    {.mOpID = CMP_OP_DB_LobTrimResult, .mCallback = ulnCallbackLobTrimResult, .mAnswers = {CMP_OP_DB_LobTrim}, .mEnds = true},
    {.mOpID = CMP_OP_DB_PlanGetResult, .mCallback = ulnCallbackPlanGetResult, .mAnswers = {CMP_OP_DB_PlanGet}, .mEnds = true},
    {.mOpID = CMP_OP_DB_XaResult, .mCallback = ulxCallbackXaGetResult, .mAnswers = {CMP_OP_DB_XaOperation, CMP_OP_DB_XaTransaction}},
    {.mOpID = CMP_OP_DB_XaXid, .mCallback = ulxCallbackXaXid, .mAnswers = {CMP_OP_DB_XaOperation}},
    {.mOpID = CMP_OP_DB_CancelResult, .mCallback = ulnCallbackCancelResult, .mAnswers = {CMP_OP_DB_Cancel, CMP_OP_DB_CancelByCID}, .mEnds = true},
    {.mOpID = CMP_OP_DB_ConnectExResult, .mCallback = ulnCallbackDBConnectExResult, .mAnswers = {CMP_OP_DB_ConnectEx}, .mEnds = true},
    {.mOpID = CMP_OP_DB_ShardPrepareResult, .mCallback = ulsdCallbackShardPrepareResult, .mAnswers = {CMP_OP_DB_ShardPrepare}, .mEnds = true},
    {.mOpID = CMP_OP_DB_ShardEndPendingTxResult, .mCallback = ulsdCallbackShardEndPendingTxResult, .mAnswers = {CMP_OP_DB_ShardEndPendingTx}, .mEnds = true},
    {.mOpID = CMP_OP_DB_SetSavepointResult, .mCallback = ulnCallbackSetSavepointResult, .mAnswers = {CMP_OP_DB_SetSavepoint}, .mEnds = true},
    {.mOpID = CMP_OP_DB_RollbackToSavepointResult, .mCallback = ulnCallbackRollbackToSavepointResult, .mAnswers = {CMP_OP_DB_RollbackToSavepoint}, .mEnds = true},
    {.mOpID = CMP_OP_DB_ShardStmtPartialRollbackResult, .mCallback = ulsdnStmtShardStmtPartialRollbackResult, .mAnswers = {CMP_OP_DB_ShardStmtPartialRollback}, .mEnds = true},
};

const ulnCallbackRow *ulnCallbackRowOf(uint8_t aOpID)
{
    static const auto sIndex = [] {
        std::array<const ulnCallbackRow *, 256> sRows{};
        for (const ulnCallbackRow &sRow : gUlnCallbackTable) {
            sRows[sRow.mOpID] = &sRow;
        }
        return sRows;
    }();
    return sIndex[aOpID];
}
