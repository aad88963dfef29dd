// The db module's field-by-field forms: operations 0 to 71, their argument records and
// their functions.
//
// CMP_FORM_DB_LIST is the one table of these forms (expansion rules in cmpMarshal.h):
// the records below, the transfer functions, the 24 initialiser and finaliser pairs and
// the four form tables of gCmpModuleClientDB (cmpMarshalDB.cpp) all come from it. Codes
// 72 and above have no form. The driver never sends on this path; its readers take
// whatever a peer sends and must stay safe against it.
#pragma once

#include "cm/cmp/cmpMarshal.h"

/* ==== DB module field-by-field forms ==== */

#define CMP_OP_DB_FORM_MAX 72  // codes with a form: the size of the four form tables

// The rows stand in code order without a gap: Message is code 0, Prepare, the thirteenth row, is
// code 12, and ParamDataInResult ends the list at 71, so there are 72 rows, as many as
// CMP_OP_DB_FORM_MAX. A NONE row keeps the place of an operation that has no fields. A row is
// marked Var(word) exactly when it has a Variable, Any or Collection field, whose data needs
// set-up and release; rows of fixed-size integers are Plain. A field of one of those three kinds
// added to a Plain row therefore calls for Var as well. Each line but the last must end in a
// backslash.
#define CMP_FORM_DB_LIST(FORM, HAND, NONE, DUMMY, F, RESERVED)                                                 \
    FORM(Message, Var(Message), F(Variable, mMessage))                                                       \
    FORM(ErrorResult, Var(ErrorResult),                                                                      \
         F(UChar, mOperationID) F(UShort, mField2) F(UInt, mErrorCode) F(Variable, mErrorMessage))           \
    FORM(ErrorInfo, Plain, F(UInt, mErrorCode))                                                              \
    FORM(ErrorInfoResult, Var(ErrorInfoResult), F(UInt, mErrorCode) F(Variable, mErrorMessage))             \
    FORM(Connect, Var(Connect),                                                                              \
         F(Variable, mDBName) F(Variable, mUserName) F(Variable, mPassword) F(UShort, mMode))                \
    NONE(ConnectResult)                                                                                      \
    FORM(Disconnect, Plain, F(UChar, mOption))                                                               \
    NONE(DisconnectResult)                                                                                   \
    FORM(PropertyGet, Plain, F(UShort, mPropertyID))                                                         \
    FORM(PropertyGetResult, Var(PropertyGetResult), F(UShort, mPropertyID) F(Any, mValue))                  \
    FORM(PropertySet, Var(PropertySet), F(UShort, mPropertyID) F(Any, mValue))                              \
    NONE(PropertySetResult)                                                                                  \
    FORM(Prepare, Var(Prepare), F(UInt, mStmtID) F(Variable, mStmtText) F(UChar, mPrepareMode))             \
    FORM(PrepareResult, Var(PrepareResult),                                                                  \
         F(UInt, mStmtID) F(UInt, mStmtType) F(UShort, mParamCount) F(UShort, mResultSetCount)               \
         F(Variable, mField5) F(Variable, mField6) F(UShort, mField7) F(Variable, mField8))                   \
    FORM(PlanGet, Plain, F(UInt, mStmtID))                                                                   \
    FORM(PlanGetResult, Var(PlanGetResult), F(UInt, mStmtID) F(Variable, mPlanText))                        \
    FORM(ColumnInfoGet, Plain, F(UInt, mStmtID) F(UShort, mResultSetID) F(UShort, mColumnNumber))           \
    FORM(ColumnInfoGetResult, Var(ColumnInfoGetResult),                                                      \
         F(UInt, mStmtID) F(UShort, mResultSetID) F(UShort, mColumnNumber) F(UInt, mDataType)                \
         F(UInt, mLanguage) F(UChar, mArguments) F(SInt, mPrecision) F(SInt, mScale)                         \
         F(UChar, mColumnFlags) F(Variable, mDisplayName))                                                   \
    FORM(ColumnInfoGetListResult, Var(ColumnInfoGetListResult),                                              \
         F(UInt, mStmtID) F(UShort, mResultSetID) F(UShort, mColumnCount) F(Collection, mListData))          \
    FORM(ColumnInfoSet, Plain,                                                                               \
         F(UInt, mStmtID) F(UShort, mResultSetID) F(UShort, mColumnNumber) F(UInt, mDataType)                \
         F(UInt, mLanguage) F(UChar, mArguments) F(SInt, mPrecision) F(SInt, mScale))                        \
    NONE(ColumnInfoSetResult)                                                                                \
    FORM(ParamInfoGet, Plain, F(UInt, mStmtID) F(UShort, mParamNumber))                                     \
    FORM(ParamInfoGetResult, Plain,                                                                          \
         F(UInt, mStmtID) F(UShort, mParamNumber) F(UInt, mDataType) F(UInt, mLanguage)                      \
         F(UChar, mArguments) F(SInt, mPrecision) F(SInt, mScale) F(UChar, mInOutType)                       \
         F(UChar, mParamFlags))                                                                              \
    FORM(ParamInfoSet, Plain,                                                                                \
         F(UInt, mStmtID) F(UShort, mParamNumber) F(UInt, mDataType) F(UInt, mLanguage)                      \
         F(UChar, mArguments) F(SInt, mPrecision) F(SInt, mScale) F(UChar, mInOutType))                      \
    NONE(ParamInfoSetResult)                                                                                 \
    FORM(ParamInfoSetList, Var(ParamInfoSetList),                                                            \
         F(UInt, mStmtID) F(UShort, mParamCount) F(Collection, mListData))                                   \
    NONE(ParamInfoSetListResult)                                                                             \
    FORM(ParamDataIn, Var(ParamDataIn), F(UInt, mStmtID) F(UShort, mParamNumber) F(Any, mValue))            \
    FORM(ParamDataOut, Var(ParamDataOut),                                                                    \
         F(UInt, mStmtID) F(UShort, mRowNumber) F(UShort, mParamNumber) F(Any, mValue))                      \
    FORM(ParamDataOutList, Var(ParamDataOutList),                                                            \
         F(UInt, mStmtID) F(UShort, mRowNumber) F(Collection, mListData))                                    \
    FORM(ParamDataInList, Var(ParamDataInList),                                                              \
         F(UInt, mStmtID) F(UShort, mFromRowNumber) F(UShort, mToRowNumber) F(UChar, mExecuteOption)         \
         F(Collection, mListData))                                                                           \
    FORM(ParamDataInListResult, Plain,                                                                       \
         F(UInt, mStmtID) F(UShort, mFromRowNumber) F(UShort, mToRowNumber) F(UShort, mResultSetCount)       \
         F(ULong, mAffectedRowCount))                                                                        \
    FORM(Execute, Plain, F(UInt, mStmtID) F(UShort, mRowNumber) F(UChar, mExecuteOption))                   \
    FORM(ExecuteResult, Plain,                                                                               \
         F(UInt, mStmtID) F(UShort, mRowNumber) F(UShort, mResultSetCount) F(ULong, mAffectedRowCount))      \
    FORM(FetchMove, Plain, F(UInt, mStmtID) F(UShort, mResultSetID) F(UChar, mWhence) F(SLong, mOffset))    \
    NONE(FetchMoveResult)                                                                                    \
    FORM(Fetch, Plain,                                                                                       \
         F(UInt, mStmtID) F(UShort, mResultSetID) F(UShort, mField3) F(UShort, mField4) F(UShort, mField5))  \
    FORM(FetchBeginResult, Plain, F(UInt, mStmtID) F(UShort, mResultSetID))                                 \
    FORM(FetchResult, Var(FetchResult), F(Any, mValue))                                                      \
    FORM(FetchListResult, Var(FetchListResult), F(UShort, mField1) F(UInt, mField2) F(Collection, mListData)) \
    FORM(FetchEndResult, Plain, F(UInt, mStmtID) F(UShort, mResultSetID))                                   \
    FORM(Free, Plain, F(UInt, mStmtID) F(UShort, mResultSetID) F(UChar, mMode))                             \
    NONE(FreeResult)                                                                                         \
    FORM(Cancel, Plain, F(UInt, mStmtID))                                                                    \
    NONE(CancelResult)                                                                                       \
    FORM(Transaction, Plain, F(UChar, mOperation))                                                           \
    NONE(TransactionResult)                                                                                  \
    FORM(LobGetSize, Plain, F(ULong, mLocatorID))                                                            \
    FORM(LobGetSizeResult, Plain, F(ULong, mLocatorID) F(UInt, mLobSize))                                   \
    FORM(LobGet, Plain, F(ULong, mLocatorID) F(UInt, mOffset) F(UInt, mLength))                             \
    FORM(LobGetResult, Var(LobGetResult), F(ULong, mLocatorID) F(UInt, mOffset) F(Variable, mLobData))      \
    FORM(LobPutBegin, Plain, F(ULong, mLocatorID) F(UInt, mOffset) F(UInt, mField3) F(UInt, mField4))       \
    NONE(LobPutBeginResult)                                                                                  \
    FORM(LobPut, Var(LobPut), F(ULong, mLocatorID) F(UInt, mOffset) F(Variable, mLobData))                  \
    FORM(LobPutEnd, Plain, F(ULong, mLocatorID))                                                             \
    NONE(LobPutEndResult)                                                                                    \
    FORM(LobFree, Plain, F(ULong, mLocatorID))                                                               \
    NONE(LobFreeResult)                                                                                      \
    FORM(LobFreeAll, Var(LobFreeAll), F(ULong, mLocatorCount) F(Collection, mListData))                     \
    NONE(LobFreeAllResult)                                                                                   \
    FORM(XaOperation, Plain, F(UChar, mOperation) F(SInt, mRmID) F(SLong, mXaFlags) F(SLong, mField4))      \
    FORM(XaXid, Var(XaXid),                                                                                  \
         F(SLong, mFormatID) F(SLong, mGTRIDLength) F(SLong, mBQUALLength) F(Variable, mXidData))           \
    FORM(XaResult, Plain, F(UChar, mOperation) F(SInt, mReturnValue))                                        \
    FORM(XaTransaction, Var(XaTransaction),                                                                  \
         F(UChar, mOperation) F(SInt, mRmID) F(SLong, mXaFlags) F(SLong, mField4) F(SLong, mFormatID)        \
         F(SLong, mGTRIDLength) F(SLong, mBQUALLength) F(Variable, mXidData))                               \
    FORM(LobGetBytePosCharLen, Plain, F(ULong, mLocatorID) F(UInt, mOffset) F(UInt, mLength))               \
    FORM(LobGetBytePosCharLenResult, Var(LobGetBytePosCharLenResult),                                        \
         F(ULong, mLocatorID) F(UInt, mOffset) F(UInt, mCharLength) F(Variable, mLobData))                  \
    FORM(LobGetCharPosCharLen, Plain, F(ULong, mLocatorID) F(UInt, mOffset) F(UInt, mLength))               \
    FORM(LobBytePos, Plain, F(ULong, mLocatorID) F(UInt, mCharOffset))                                       \
    FORM(LobBytePosResult, Plain, F(ULong, mLocatorID) F(UInt, mByteOffset))                                 \
    FORM(LobCharLength, Plain, F(ULong, mLocatorID))                                                         \
    FORM(LobCharLengthResult, Plain, F(ULong, mLocatorID) F(UInt, mCharLength))                              \
    NONE(ParamDataInResult)

// The three expansions below take their module from this macro, so it has to be defined before the
// first of them and stay defined until the last. They read it when they are expanded, not when the
// form macros themselves are defined. The #undef after them lets another module's header set its
// own value, since redefining a macro with a different body is an error. The union macros at the
// end of the file don't depend on it: they spell the DB prefix out and can be expanded later,
// wherever the protocol record is declared.
#define CMP_FORM_MODULE DB
// The records come first because the union members further down hold them by value and need
// complete types. The Cancel row, for example, gives cmpArgDBCancel with its mStmtID, which the
// union then holds as mDBCancel; a NONE row adds no union member. Since record and transfer
// functions grow from the same row, a field is added or removed in the list alone, never in one of
// them by hand. The tables declared last are sized by 72, not by CMP_OP_DB_MAX (109), so an
// operation code must be below 72 before it indexes them: Handshake, code 72, is already past the
// end.
CMP_FORM_RECORD_LIST(CMP_FORM_DB_LIST)
CMP_FORM_DECLARE_LIST(CMP_FORM_DB_LIST)
CMP_FORM_DECLARE_TABLES(CMP_OP_DB_FORM_MAX)
#undef CMP_FORM_MODULE

// The members of cmiProtocol's argument union: mDB<Op> for every operation with fields.
#define CMP_ARG_DB_UNION_MEMBER(aOp, aArgs, aFields) cmpArgDB##aOp mDB##aOp;
#define CMP_ARG_DB_UNION_MEMBERS                                                                         \
    CMP_FORM_DB_LIST(CMP_ARG_DB_UNION_MEMBER, CMP_ARG_DB_UNION_MEMBER, CMP_FORM_IGNORE1, CMP_FORM_IGNORE1, \
                     CMP_FORM_IGNORE, CMP_FORM_IGNORE1)

/* ==== end of DB module field-by-field forms ==== */
