// Parameter data per row. See ulnParamProcess.h.
#include "ul/uln/ulnPtContext.h"
#include "ul/uln/ulnParamProcess.h"
#include "ul/uln/ulnNeighbours.h"
#include "ul/uln/ulnConv.h"

#include "cm/cmb/cmb.h"
#include "cm/cmi/cmi.h"
#include "cm/cmp/cmp.h"
#include "ul/uln/uln.h"
#include "ul/uln/ulnBindInfo.h"
#include "ul/uln/ulnCallback.h"
#include "ul/uln/ulnExecute.h"
#include "ul/uln/ulnCharSet.h"
#include "ul/uln/ulnColumn.h"
#include "ul/uln/ulnLob.h"
#include "ul/uln/ulnParamDataIn.h"
#include "ul/uln/ulnStateMachine.h"
#include "ul/uln/ulnTraceLog.h"
#include "ul/uln/ulnTypes.h"

#include <cstring>

namespace {


// Checks the object's type tag before handing out the statement view of the handle, because
// mHandle can also hold objects of other types. A null context, a null object or another type
// gives null. The send functions below use the result unchecked, so they must be entered with a
// statement context; the reply callbacks test it for null.
ulnStmt *ulnParamStmtOf(ulnFnContext *aFnContext)
{
    ulnObject *sObject = aFnContext != nullptr ? aFnContext->mHandle.mObj : nullptr;
    return sObject != nullptr && sObject->mType == ULN_OBJ_TYPE_STMT ? aFnContext->mHandle.mStmt : nullptr;
}

} // namespace

// The test joins both descriptors: the IPD says the server's type is a LOB, the APD says the
// application bound its own data and not a locator. A CLOB column bound as characters passes; the
// same column bound as ULN_CTYPE_CLOB_LOCATOR does not and travels as an ordinary value. Sending,
// buffer preparation and the output walk share this test and must agree on it, or the walk would
// read an entry in the wrong layout.
bool ulnParamIsLobByValue(const ulnDescRec *aApd, const ulnDescRec *aIpd)
{
    return ulnTypeIsLob(aIpd->mMeta.mMType) &&
           aApd->mMeta.mCType != ULN_CTYPE_BLOB_LOCATOR && aApd->mMeta.mCType != ULN_CTYPE_CLOB_LOCATOR;
}

// Classifies what output a row brings back. A LOB bound by value outranks the rest and ends the
// scan at once, whatever its direction, because the reply holds a locator entry for it even when
// it is an input. With parameter 1 in-out and parameter 2 a by-value LOB, the answer moves from
// ALLOWED to OWED.
uint8_t ulnParamRowOutputs(ulnStmt *aStmt)
{
    // The parameters the output values' walk goes through (ulnCallbackParamDataOutList).
    uint16_t sCount = ulnBindCalcNumberOfParamsToSend(aStmt);
    ulnDesc *sApdDesc = ulnStmtGetApd(aStmt);
    ulnDesc *sIpdDesc = ulnStmtGetIpd(aStmt);
    uint8_t  sOutputs = ULN_ROW_OUTPUTS_NONE;
    for (uint32_t i = 1; i <= sCount && sApdDesc != nullptr && sIpdDesc != nullptr; i++) {
        ulnDescRec *sApd = ulnDescGetDescRec(sApdDesc, i);
        ulnDescRec *sIpd = ulnDescGetDescRec(sIpdDesc, i);
        // A parameter lacking a record is passed over without a diagnostic, since this is only a
        // question about the statement; the functions that process the row report it through
        // ulnParamRecords.
        if (sApd == nullptr || sIpd == nullptr) {
            continue;
        }
        if (ulnParamIsLobByValue(sApd, sIpd)) {
            return ULN_ROW_OUTPUTS_OWED;
        }
        if (sIpd->mInOutType == ULN_PARAM_INOUT_TYPE_OUTPUT || sIpd->mInOutType == ULN_PARAM_INOUT_TYPE_IN_OUT) {
            sOutputs = ULN_ROW_OUTPUTS_ALLOWED;
        }
    }
    return sOutputs;
}

// Both records of parameter aNumber; -1 with the diagnostic for row aRowIndex + 1.
int32_t ulnParamRecords(ulnFnContext *aFnContext, ulnStmt *aStmt, uint16_t aNumber, uint32_t aRowIndex,
                        const char *aWhere, ulnDescRec **aApd, ulnDescRec **aIpd)
{
    ulnDesc *sApdDesc = ulnStmtGetApd(aStmt);
    ulnDesc *sIpdDesc = ulnStmtGetIpd(aStmt);
    *aApd = sApdDesc != nullptr ? ulnDescGetDescRec(sApdDesc, aNumber) : nullptr;
    *aIpd = sIpdDesc != nullptr ? ulnDescGetDescRec(sIpdDesc, aNumber) : nullptr;
    // The two missing records mean different things. No APD record is the application's omission,
    // so it is reported as an unbound parameter; no IPD record is an inconsistency inside the
    // driver, so it names the calling function in aWhere. The APD is tested first, so it decides
    // when both are absent.
    if (*aApd == nullptr) {
        (void)ulnErrorExtended(aFnContext, static_cast<int32_t>(aRowIndex + 1), aNumber, ULN_EI_07002_NOT_BOUND);
        return -1;
    }
    if (*aIpd == nullptr) {
        (void)ulnErrorExtended(aFnContext, static_cast<int32_t>(aRowIndex + 1), aNumber, ULN_EI_HY013_MEMORY,
                               aWhere);
        return -1;
    }
    return 0;
}

// The value and length addresses of row aRowIndex by the APD's binding.
void *ulnParamRowAddress(ulnStmt *aStmt, ulnDescRec *aApd, uint32_t aRowIndex, ulnIndLenPtrPair *aPair)
{
    // The APD header is dereferenced without a null test, so call this after ulnParamRecords has
    // found the record in that same APD. The bind offset, bind type and row index are applied
    // alike to the value and to its length words, which keeps them on the same row.
    ulnDesc         *sApdDesc = ulnStmtGetApd(aStmt);
    ulnIndLenPtrPair sBound = {aApd->mIndicatorPtr, aApd->mOctetLengthPtr};
    *aPair = ulnBindCalcUserIndLenPair(&sBound, sApdDesc->mBindOffsetPtr, sApdDesc->mBindType, aRowIndex);
    return ulnBindCalcUserDataAddr(aApd->mDataPtr, sApdDesc->mBindOffsetPtr, sApdDesc->mBindType,
                                   aApd->mMeta.mOctetLength, aRowIndex);
}

// The length-or-indicator value a builder gets. An indicator that says NULL wins even
// without a length address.
int32_t ulnParamLengthValue(const ulnStmt *aStmt, const ulnDescRec *aApd, const ulnIndLenPtrPair *aPair)
{
    // The order of the tests sets the precedence: NULL from the indicator, then the length word,
    // then a default when the application gave no length address. The value SQL_NULL_DATA must be
    // returned unchanged, because the builders receive this one number as both length and NULL
    // mark.
    if (aPair->mIndicatorPtr != nullptr && *aPair->mIndicatorPtr == SQL_NULL_DATA) {
        return SQL_NULL_DATA;
    }
    if (aPair->mLengthPtr != nullptr) {
        return ulnBindGetUserIndLenValue(aPair);
    }
    // With no length word, the statement's attribute decides whether the buffer is taken as
    // null-terminated text or as filled to its bound size. A 20-byte buffer gives SQL_NTS when
    // mAttrInputNTS is set and 20 when it is not.
    return aStmt->mAttrInputNTS != 0 ? SQL_NTS : static_cast<int32_t>(aApd->mMeta.mOctetLength);
}

namespace {

// Runs the pair's builder on one value, releasing the conversion scratch after it.
int32_t ulnParamBuild(ulnFnContext *aFnContext, ulnStmt *aStmt, ulnDescRec *aApd, ulnDescRec *aIpd, void *aValue,
                      int32_t aLength, uint32_t aRowIndex)
{
    // Shard-core types are recognised by mVerboseType and leave before the builder lookup, so they
    // need no builder in mBindInfo. Their function is given the row index and the value address
    // but not aLength.
    if (aApd->mMeta.mVerboseType >= ULN_TYPE_MT_BASE && aApd->mMeta.mVerboseType <= ULN_TYPE_MT_BASE + 27) {
        return ulsdParamProcess_DATAs_ShardCore(aFnContext, aStmt, aApd, aIpd, aRowIndex, aApd->mIndex, aValue);
    }
    // The builder is chosen earlier, when ulnParamProcess_INFOs fills mBindInfo from the two
    // descriptions. A null here means this pair of application and server types has no conversion,
    // and the diagnostic carries both type numbers.
    ulnParamDataInBuildAnyFunc sBuilder = aApd->mBindInfo.mParamDataInBuildAnyFunc;
    if (sBuilder == nullptr) {
        (void)ulnErrorExtended(aFnContext, static_cast<int32_t>(aRowIndex + 1), aApd->mIndex,
                               ULN_EI_HY000_BINDINFO_MISSING, "ulnParamProcess_DATAs",
                               static_cast<int32_t>(aApd->mMeta.mCType), static_cast<int32_t>(aIpd->mMeta.mMType));
        return -1;
    }
    // With the ODBC values, -2 and -5 are refused here, as is -100 or lower, which is the range
    // SQL_LEN_DATA_AT_EXEC produces. SQL_NTS (-3) and SQL_NULL_DATA (-1) go on to the builder. A
    // null value address skips the test and is left to the builder.
    if (aValue != nullptr && (aLength == SQL_DATA_AT_EXEC || aLength == SQL_DEFAULT_PARAM ||
                              aLength <= SQL_LEN_DATA_AT_EXEC_OFFSET)) {
        // A builder refuses these without a word; say why the row failed.
        (void)ulnErrorExtended(aFnContext, static_cast<int32_t>(aRowIndex + 1), aApd->mIndex,
                               ULN_EI_HYC00_NOT_IMPLEMENTED);
        return -1;
    }
    // The scratch object lives for one value. The builder's result is held in sRc so that the
    // scratch is released after a failed conversion too.
    ulnCharSet sCharSet;
    ulnCharSetInitialize(&sCharSet);
    int32_t sRc = sBuilder(aFnContext, aApd, aIpd, aValue, aLength, aRowIndex, nullptr, &sCharSet);
    ulnCharSetFinalize(&sCharSet);
    return sRc;
}

// Room for the descriptions ParamInfoSetList carries, reused while it is large enough.
int32_t ulnParamFillWireInfo(ulnFnContext *aFnContext, ulnStmt *aStmt, uint16_t aCount)
{
    // The statement exposes the array as const to its readers; this function is the one that fills
    // it, hence the cast. An array that is too small is replaced by a new one from the statement's
    // memory, and a failed allocation leaves the old pointer and count as they were.
    ulnParamInfoWire *sInfo = const_cast<ulnParamInfoWire *>(aStmt->mParamInfo);
    if (sInfo == nullptr || aStmt->mParamInfoCount < aCount) {
        uluMemory *sMemory = aStmt->mObj.mMemory;
        void      *sArea = nullptr;
        if (sMemory->mOp->mMalloc(sMemory, &sArea, static_cast<uint32_t>(sizeof(ulnParamInfoWire)) * aCount) != 0) {
            (void)ulnError(aFnContext, ULN_EI_HY001_MEMORY, "ulnParamProcess_INFOs");
            return -1;
        }
        sInfo = static_cast<ulnParamInfoWire *>(sArea);
    }
    for (uint32_t i = 1; i <= aCount; i++) {
        // The records are used without null tests: ulnParamProcess_INFOs has already walked the
        // same parameters through ulnParamRecords and built their mBindInfo. Parameter numbers
        // start at 1 and array slots at 0, so parameter 3 fills slot 2.
        const ulnDescRec  *sApd = ulnDescGetDescRec(ulnStmtGetApd(aStmt), i);
        const ulnBindInfo &sBind = sApd->mBindInfo;
        sInfo[i - 1] = ulnParamInfoWire{.mDataType = static_cast<uint32_t>(ulnTypeMap_MTYPE_MTD(sBind.mMTYPE)),
                                        .mLanguage = sBind.mLanguage,
                                        .mArguments = sBind.mArguments,
                                        .mPrecision = static_cast<int32_t>(sBind.mPrecision),
                                        .mScale = sBind.mScale,
                                        .mInOutType = ulnBindInfoCmParamInOutType(sBind.mInOutType),
                                        .mAppType = ulnTypeMap_CTYPE_SQLC(static_cast<ulnCTYPE>(sApd->mMeta.mCType))};
    }
    aStmt->mParamInfo = sInfo;
    // mParamInfoCount records the room in the array, not the number of parameters in the current
    // execution. After 5 parameters and then 3, it stays 5 and the array is reused; a later
    // execution with 8 allocates again. Storing the smaller number would cause needless
    // allocations.
    aStmt->mParamInfoCount = aCount > aStmt->mParamInfoCount ? aCount : aStmt->mParamInfoCount;
    return 0;
}

// The upper bound matters as much as the two named types: the type number comes from a description
// and goes on to size lookups, so a number at or beyond ULN_MTYPE_MAX is turned away before
// ulnTypeGetMaxMtSize sees it.
bool ulnParamHasWireSize(uint32_t aMTYPE)
{
    return aMTYPE != ULN_MTYPE_NULL && aMTYPE != ULN_MTYPE_GEOMETRY && aMTYPE < ULN_MTYPE_MAX;
}

// An output the server does not return reads as NULL. An in-out parameter is left alone:
// its words are also the input of the next execution, and a statement with no output
// values (an INSERT bound by SQLSetParam) gets none back to put there.
void ulnParamPresetOutputs(const ulnDescRec *aIpd, const ulnIndLenPtrPair *aPair)
{
    if (aIpd->mInOutType != ULN_PARAM_INOUT_TYPE_OUTPUT) {
        return;
    }
    // The application may bind one word for both length and indicator. The zero is then skipped,
    // so that the word ends as SQL_NULL_DATA. With separate words the length becomes 0 and the
    // indicator SQL_NULL_DATA.
    if (aPair->mLengthPtr != nullptr && aPair->mLengthPtr != aPair->mIndicatorPtr) {
        *aPair->mLengthPtr = 0;
    }
    if (aPair->mIndicatorPtr != nullptr) {
        *aPair->mIndicatorPtr = SQL_NULL_DATA;
    }
}

/* ---- processors of the row path ---- */

int32_t ulnParamProcess_DATA(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnDescRec *aApd, ulnDescRec *aIpd,
                             void *aValue, ulnIndLenPtrPair *aPair, uint32_t aRowIndex)
{
    // Builds one value and sends it in a request of its own, unlike ulnParamProcess_DATAs, which
    // gathers whole rows in the chunk. The chunk is emptied on both outcomes, so the next
    // parameter starts at its beginning and a half-built value is not sent with it.
    ulnStmt *sStmt = ulnParamStmtOf(aFnContext);
    int32_t  sLength = ulnParamLengthValue(sStmt, aApd, aPair);
    if (ulnParamBuild(aFnContext, sStmt, aApd, aIpd, aValue, sLength, aRowIndex) != 0) {
        sStmt->mChunk.mUsed = 0;
        sStmt->mChunk.mRowCount = 0;
        // A distinct code tells the caller that this row's value was refused, after the builder's
        // diagnostic; a failure of the write itself is passed on as its own return code.
        return ULN_PARAM_ROW_REFUSED;
    }
    int32_t sRc = ulnWriteParamDataInREQ(aFnContext, aPtContext, aApd->mIndex);
    sStmt->mChunk.mUsed = 0;
    sStmt->mChunk.mRowCount = 0;
    return sRc;
}

// For parameters that have nothing to send at this point: pure outputs, and LOBs bound by value,
// whose contents belong to the later LOB phase. Returning 0 lets the row move on to its next
// parameter.
int32_t ulnParamProcess_DEFAULT(ulnFnContext *, ulnPtContext *, ulnDescRec *, ulnDescRec *, void *,
                                ulnIndLenPtrPair *, uint32_t)
{
    return 0;
}

// Fills slots 3 and 7 of the table. ulnBindDataWriteRow computes a base of 0 or 4 plus at most 2,
// so it does not select them.
int32_t ulnParamProcess_ERROR(ulnFnContext *, ulnPtContext *, ulnDescRec *, ulnDescRec *, void *,
                              ulnIndLenPtrPair *, uint32_t)
{
    return 0;
}

// Called more than once for the same parameter, with the state in mPDContext deciding what
// happens. The first call asks for data and stops the execution; once pieces have been gathered,
// the repeated call sends them and drops the context. The value and length addresses are unused,
// since the data comes from the context.
int32_t ulnParamProcess_DATA_AT_EXEC(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnDescRec *aApd,
                                     ulnDescRec *aIpd, void *, ulnIndLenPtrPair *, uint32_t aRowIndex)
{
    ulnStmt      *sStmt = ulnParamStmtOf(aFnContext);
    ulnPDContext *sContext = &aApd->mPDContext;
    switch (ulnPDContextGetState(sContext)) {
        case ULN_PD_ST_NONE:
        case ULN_PD_ST_NEED_DATA:
            // Returning -1 here is a pause rather than an error with a diagnostic.
            // mProcessingParamNumber still names this parameter, so the resumed row comes back to
            // it, and a repeated call before data arrives simply asks again.
            ulnPDContextSetState(sContext, ULN_PD_ST_NEED_DATA);
            ulnExecStopForData(aFnContext, sStmt);
            return -1;
        case ULN_PD_ST_INITIAL:
            (void)ulnErrorExtended(aFnContext, ULN_ROW_NUMBER_UNKNOWN, aApd->mIndex, ULN_EI_HY013_MEMORY,
                                   "ulnParamProcess_DATA_AT_EXEC");
            return -1;
        case ULN_PD_ST_ACCUMULATING: {
            // A value put as SQL_NULL_DATA goes as NULL; its buffer is never read.
            int32_t sLength = ulnPDContextIsNull(sContext) ? SQL_NULL_DATA
                                                           : static_cast<int32_t>(ulnPDContextGetDataLength(sContext));
            // The length counts bytes and a UTF-16 unit takes two, so an odd count means half a
            // unit is missing: 5 bytes are two units and a stray byte. NULL is excluded first
            // because SQL_NULL_DATA is itself odd.
            if (aApd->mMeta.mCType == ULN_CTYPE_WCHAR && sLength != SQL_NULL_DATA && (sLength & 1) != 0) {
                // The pieces ended inside a UTF-16 unit: refused whole, never cut.
                ulnPDContextFinalize(sContext);
                ulnDescRemovePDContext(aApd->mParentDesc, sContext);
                (void)ulnErrorExtended(aFnContext, static_cast<int32_t>(aRowIndex + 1), aApd->mIndex,
                                       ULN_EI_HY090_STRING_LENGTH);
                return ULN_PARAM_ROW_REFUSED;
            }
            // Both addresses point at the local length, so ulnParamLengthValue finds NULL through
            // the indicator and otherwise the gathered byte count. The local outlives the call
            // below, which is as long as the pair is needed.
            ulnIndLenPtrPair sPair = {&sLength, &sLength};
            // The gathered pieces are not the application's buffer: its length must not
            // cut them.
            uint32_t sBufferLength = aApd->mMeta.mOctetLength;
            aApd->mMeta.mOctetLength = 0;
            int32_t sRc = ulnParamProcess_DATA(aFnContext, aPtContext, aApd, aIpd, ulnPDContextGetBuffer(sContext),
                                               &sPair, aRowIndex);
            // The bound size is put back before looking at the result, so a refused value does not
            // leave the application's binding at 0 for later rows. The context is released after
            // the send, because the builder reads from its buffer.
            aApd->mMeta.mOctetLength = sBufferLength;
            ulnPDContextFinalize(sContext);
            ulnDescRemovePDContext(aApd->mParentDesc, sContext);
            return sRc;
        }
        default:
            return 0;
    }
}

} // namespace

// Indexed by ulnBindDataWriteRow: 0 for an input or in-out value, 1 for a pure output, 2 for data
// supplied during execution, with 4 added for a LOB bound by value. An in-out integer uses slot 0;
// a by-value LOB with data at execution uses slot 6 and sends nothing here. The order of the
// entries must match that arithmetic.
const ulnParamProcessFunc gUlnParamProcessorTable[ULN_PARAM_PROCESSOR_COUNT] = {
    ulnParamProcess_DATA,    ulnParamProcess_DEFAULT, ulnParamProcess_DATA_AT_EXEC, ulnParamProcess_ERROR,
    ulnParamProcess_DEFAULT, ulnParamProcess_DEFAULT, ulnParamProcess_DEFAULT,      ulnParamProcess_ERROR,
};

// Prepares an execution before its rows are built. A first pass checks the descriptions, picks the
// builders and adds up a row size; then the chunk is reserved, and if a description changed, the
// output buffers and LOB arrays are prepared and the descriptions sent. The row functions depend
// on the mBindInfo and buffers left here.
int32_t ulnParamProcess_INFOs(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint32_t aRowIndex)
{
    ulnStmt *sStmt = ulnParamStmtOf(aFnContext);
    ulnDbc  *sDbc = ulnDiagFindDbc(aFnContext->mHandle.mObj);
    uint16_t sCount = ulnBindCalcNumberOfParamsToSend(sStmt);
    uint8_t  sChanged = 0;
    uint64_t sRowSize = 0;
    for (uint32_t i = 1; i <= sCount; i++) {
        ulnDescRec *sApd;
        ulnDescRec *sIpd;
        if (ulnParamRecords(aFnContext, sStmt, i, aRowIndex, "ulnParamProcess_INFOs", &sApd, &sIpd) != 0) {
            return -1;
        }
        uint8_t sRecordChanged = 0;
        if (ulnBindInfoBuild4Param(&sApd->mMeta, &sIpd->mMeta, sIpd->mInOutType, &sApd->mBindInfo,
                                   &sRecordChanged) != 0) {
            (void)ulnErrorExtended(aFnContext, static_cast<int32_t>(aRowIndex + 1), i, ULN_EI_HY000_BINDINFO_MISSING,
                                   "ulnParamProcess_INFOs", static_cast<int32_t>(sApd->mMeta.mCType),
                                   static_cast<int32_t>(sIpd->mMeta.mMType));
            return -1;
        }
        // One changed parameter is enough to send the whole list again, so the marks are joined
        // over the parameters instead of acted on one by one.
        sChanged |= sRecordChanged;
        // A description from the server may name a type no value can be sent in.
        if (!ulnParamHasWireSize(sIpd->mMeta.mMType)) {
            (void)ulnErrorExtended(aFnContext, static_cast<int32_t>(aRowIndex + 1), i, ULN_EI_HY000_UNHANDLED_TYPE,
                                   ulnTypeMap_MTYPE_MTD(sIpd->mMeta.mMType));
            return -1;
        }
        sRowSize += ulnTypeGetMaxMtSize(sDbc, &sIpd->mMeta);
    }
    // The builders grow the chunk for a value longer than the estimate; this only saves
    // the growth in the common case, so a huge estimate is not taken up front.
    uint64_t sChunkSize = sRowSize * ulnStmtGetAttrParamsetSize(sStmt);
    // The cap is 4 MiB, 4194304 bytes. Rows of 100 bytes with a set of 1000 reserve 100000 bytes;
    // rows of 10000 bytes would come to 10000000 and reserve the cap instead. The product is held
    // in 64 bits, and the comparison comes before the cast to 32.
    const uint64_t sChunkCap = 4u << 20;
    uint8_t *sData = nullptr;
    if (ulnStmtAllocChunk(sStmt, static_cast<uint32_t>(sChunkSize < sChunkCap ? sChunkSize : sChunkCap), &sData) != 0) {
        (void)ulnError(aFnContext, ULN_EI_HY001_MEMORY, "ulnParamProcess_INFOs");
        return -1;
    }
    // mBindInfoChanged forces the work even when the comparison above found no difference. When
    // neither is set, the buffers and the list from the earlier execution are kept and nothing is
    // written.
    if (sChanged != 0 || sStmt->mBindInfoChanged != 0) {
        for (uint32_t i = 1; i <= sCount; i++) {
            ulnDescRec *sApd = ulnDescGetDescRec(ulnStmtGetApd(sStmt), i);
            ulnDescRec *sIpd = ulnDescGetDescRec(ulnStmtGetIpd(sStmt), i);
            if (ulnParamIsLobByValue(sApd, sIpd)) {
                // One LOB element per row of the set: ulnParamOutLocator later stores row 3's
                // locator in element 2. The array must therefore be arranged for the whole set
                // before any reply arrives.
                if (ulnDescRecArrangeLobArray(sIpd, ulnStmtGetAttrParamsetSize(sStmt)) != 0) {
                    (void)ulnError(aFnContext, ULN_EI_HY001_MEMORY, "ulnParamProcess_INFOs");
                    return -1;
                }
                sStmt->mHasLobParam = 1;
            } else if (sApd->mBindInfo.mInOutType == ULN_PARAM_INOUT_TYPE_OUTPUT ||
                       sApd->mBindInfo.mInOutType == ULN_PARAM_INOUT_TYPE_IN_OUT) {
                ulnMTYPE sMTYPE = sApd->mBindInfo.mMTYPE;
                // Fixed types have a size of their own; other types take the precision agreed in
                // the binding, so a precision of 30 asks for 31 bytes. ulnParamOutValue decodes
                // the server's value into this buffer and reports an error if it is absent.
                uint32_t sSize = ulnTypeIsFixedMType(sMTYPE) != 0 ? ulnTypeGetSizeOfFixedType(sMTYPE)
                                                                  : sApd->mBindInfo.mPrecision;
                if (ulnDescRecPrepareOutParamBuffer(sIpd, sSize + 1, sMTYPE) != 0) {
                    (void)ulnError(aFnContext, ULN_EI_HY001_MEMORY,
                                   "ulnParamProcess_INFOs : output column buffer prep fail");
                    return -1;
                }
            }
        }
        // The array is filled before the request is written, since the request carries the
        // descriptions from mParamInfo.
        if (ulnParamFillWireInfo(aFnContext, sStmt, sCount) != 0 ||
            ulnWriteParamInfoSetListREQ(aFnContext, aPtContext, sCount) != 0) {
            return -1;
        }
        // Row data starts from an empty chunk after the descriptions, with the row count
        // restarting alongside the used length. The two describe the same contents and must be
        // reset together.
        sStmt->mChunk.mUsed = 0;
        sStmt->mChunk.mRowCount = 0;
    }
    // Cleared at the very end, so the early returns above leave a pending mark in place for the
    // next attempt.
    sStmt->mBindInfoChanged = 0;
    return 0;
}

// Appends one whole row to the chunk, parameter by parameter, without sending it. A row counts
// only when complete: a failure rewinds mUsed to where the row began and leaves mRowCount alone.
// If two rows fill 200 bytes and the third fails halfway, the chunk is back at 200 bytes and two
// rows.
int32_t ulnParamProcess_DATAs(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint32_t aRowIndex)
{
    (void)aPtContext;
    ulnStmt *sStmt = ulnParamStmtOf(aFnContext);
    uint16_t sCount = ulnBindCalcNumberOfParamsToSend(sStmt);
    uint32_t sSavedUsed = sStmt->mChunk.mUsed;
    for (uint32_t i = 1; i <= sCount; i++) {
        ulnDescRec *sApd;
        ulnDescRec *sIpd;
        if (ulnParamRecords(aFnContext, sStmt, i, aRowIndex, "ulnParamProcess_DATAs", &sApd, &sIpd) != 0) {
            sStmt->mChunk.mUsed = sSavedUsed;
            return -1;
        }
        // Parameters without input bytes in the row are skipped: pure outputs have no value to
        // send, and by-value LOBs get theirs through a locator. In-out parameters are not skipped,
        // because they carry input as well.
        if (ulnParamIsLobByValue(sApd, sIpd) || sIpd->mInOutType == ULN_PARAM_INOUT_TYPE_OUTPUT) {
            continue;
        }
        ulnIndLenPtrPair sPair;
        void   *sValue = ulnParamRowAddress(sStmt, sApd, aRowIndex, &sPair);
        int32_t sLength = ulnParamLengthValue(sStmt, sApd, &sPair);
        if (ulnParamBuild(aFnContext, sStmt, sApd, sIpd, sValue, sLength, aRowIndex) != 0) {
            sStmt->mChunk.mUsed = sSavedUsed;
            return -1;
        }
    }
    sStmt->mChunk.mRowCount += 1;
    return 0;
}

// Sends a row one parameter at a time and can be resumed. mProcessingParamNumber holds the place:
// it is set before each parameter is processed, kept on a non-zero return, and set back to 1 when
// the row is finished, ready for the next row.
int32_t ulnBindDataWriteRow(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnStmt *aStmt, uint32_t aRowIndex)
{
    uint16_t sCount = ulnBindCalcNumberOfParamsToSend(aStmt);
    // A place beyond the last parameter means the row has nothing left to send, for instance when
    // no parameters are to be sent and the place is 1. It is reset here because the loop below
    // would not run.
    if (aStmt->mProcessingParamNumber > sCount) {
        aStmt->mProcessingParamNumber = 1;
        return 0;
    }
    for (uint32_t i = aStmt->mProcessingParamNumber; i <= sCount; i++) {
        aStmt->mProcessingParamNumber = i;
        ulnDescRec *sApd;
        ulnDescRec *sIpd;
        if (ulnParamRecords(aFnContext, aStmt, i, aRowIndex, "ulnBindDataWriteRow", &sApd, &sIpd) != 0) {
            return -1;
        }
        ulnIndLenPtrPair sPair;
        void    *sValue = ulnParamRowAddress(aStmt, sApd, aRowIndex, &sPair);
        uint32_t sBase = 0;
        if (ulnParamIsLobByValue(sApd, sIpd)) {
            sBase = 4;
            aStmt->mHasLobParam = 1;
        }
        uint32_t sIndex;
        // Asking the application for data makes sense only for a value that goes to the server, so
        // a pure output marked as data at execution is treated as a plain output.
        if (ulnDescRecIsDataAtExecParam(sApd, aRowIndex) == VQP_TRUE &&
            sIpd->mInOutType != ULN_PARAM_INOUT_TYPE_OUTPUT) {
            // Bit 0x1 records that some parameter waits for data; bit 0x2 is added when it is a
            // LOB bound by value. The bits are joined into mExecuteFlags, so later parameters do
            // not erase what earlier ones recorded.
            aStmt->mExecuteFlags |= sBase == 4 ? 0x3 : 0x1;
            sIndex = sBase + 2;
        } else {
            sIndex = sBase + (sIpd->mInOutType == ULN_PARAM_INOUT_TYPE_OUTPUT ? 1 : 0);
        }
        int32_t sRc = gUlnParamProcessorTable[sIndex](aFnContext, aPtContext, sApd, sIpd, sValue, &sPair, aRowIndex);
        if (sRc != 0) {
            return sRc;
        }
        // Done after the processor has succeeded, so a parameter that stops or fails leaves its
        // words as the application set them. Real output values overwrite the preset when the
        // reply arrives.
        ulnParamPresetOutputs(sIpd, &sPair);
    }
    aStmt->mProcessingParamNumber = 1;
    return 0;
}

// Applies the output preset without sending anything, starting from the parameter where the row
// stands and leaving that place unchanged. A missing record returns -1 without a diagnostic, so
// the caller has no message from here.
int32_t ulnBindDataSetUserIndLenValue(ulnStmt *aStmt, uint32_t aRowIndex)
{
    uint16_t sCount = ulnBindCalcNumberOfParamsToSend(aStmt);
    for (uint32_t i = aStmt->mProcessingParamNumber; i <= sCount; i++) {
        ulnDesc    *sApdDesc = ulnStmtGetApd(aStmt);
        ulnDesc    *sIpdDesc = ulnStmtGetIpd(aStmt);
        ulnDescRec *sApd = sApdDesc != nullptr ? ulnDescGetDescRec(sApdDesc, i) : nullptr;
        ulnDescRec *sIpd = sIpdDesc != nullptr ? ulnDescGetDescRec(sIpdDesc, i) : nullptr;
        if (sApd == nullptr || sIpd == nullptr) {
            return -1;
        }
        ulnIndLenPtrPair sPair;
        (void)ulnParamRowAddress(aStmt, sApd, aRowIndex, &sPair);
        ulnParamPresetOutputs(sIpd, &sPair);
    }
    return 0;
}

/* ---- replies ---- */

int ulnCallbackParamDataInResult(cmiProtocolContext *, cmiProtocol *, void *, void *)
{
    return 0;
}

// Takes the server's answer for a range of rows: it reads the fields in wire order, queues one
// result object for the range and then applies the outcome to each row. A failed read returns -1;
// errors found after the fields are read are posted as diagnostics and return 0, since the reply
// has been consumed and the stream is in step.
int ulnCallbackParamDataInListResult(cmiProtocolContext *aPtContext, cmiProtocol *aProtocol, void *aOwner,
                                     void *aUserContext)
{
    (void)aProtocol;
    (void)aOwner;
    ulnFnContext *sFnContext = static_cast<ulnFnContext *>(aUserContext);
    uint32_t      sStatementId = 0, sFirst = 0, sLast = 0;
    uint16_t      sResultSetCount = 0;
    uint64_t      sAffected = 0, sFetched = 0;
    if (cmiReadUInt(aPtContext, &sStatementId) != 0 || cmiReadUInt(aPtContext, &sFirst) != 0 ||
        cmiReadUInt(aPtContext, &sLast) != 0 || cmiReadUShort(aPtContext, &sResultSetCount) != 0 ||
        cmiReadULong(aPtContext, &sAffected) != 0 || cmiReadULong(aPtContext, &sFetched) != 0) {
        return -1;
    }
    ulnStmt *sStmt = ulnParamStmtOf(sFnContext);
    if (sStmt == nullptr) {
        return 0;
    }
    // The execution's answer, as ExecuteV2's is: a prepare that travelled deferred with it
    // has changed the statement's state, so the call's own transition is chosen again. Rows
    // answered while the call has stopped for data leave that to the call that ends the
    // execution: the statement waits for data, which the call's transition must not undo.
    if (!ulnExecIsStoppedForData(sStmt)) {
        ulnUpdateDeferredState(sFnContext, sStmt);
    }
    // The rows address the status array: they must lie in the execution.
    uint32_t sRows = ulnStmtGetAttrParamsetSize(sStmt);
    // Row numbers in the reply start at 1. For a set of 10, the range 3 to 5 is accepted; 0 to 5,
    // 5 to 3 and 8 to 11 are refused before a result is queued or a status written.
    if (sFirst == 0 || sFirst > sLast || sLast > sRows) {
        (void)ulnError(sFnContext, ULN_EI_08S01_LINK, "The server reported parameter rows outside the execution.");
        return 0;
    }
    sStmt->mResultSetCount = sResultSetCount;
    int64_t    sAffectedCount = static_cast<int64_t>(sAffected);
    ulnResult *sResult = ulnStmtTakeResult(sStmt);
    if (sResult == nullptr) {
        (void)ulnError(sFnContext, ULN_EI_HY001_MEMORY, "ulnCallbackParamDataInListResult");
        return 0;
    }
    sResult->mAffectedRowCount = sAffectedCount;
    sResult->mFetchedRowCount = sFetched;
    // Results count rows from 0 while the reply counts from 1, so rows 3 to 5 are stored as 2 to
    // 4.
    sResult->mFromRowNumber = sFirst - 1;
    sResult->mToRowNumber = sLast - 1;
    // The count arrives unsigned and is read as signed, so 64 one-bits become -1, meaning no row
    // count. A count of 0 is a real answer and still marks the result as having one.
    if (sAffectedCount != -1) {
        sResult->mType |= ULN_RESULT_TYPE_ROWCOUNT;
    }
    // A reply can carry both a row count and result sets, so the type bits are added, not
    // assigned. The open-cursor mark records that there are results to fetch.
    if (sResultSetCount != 0) {
        sResult->mType |= ULN_RESULT_TYPE_RESULTSET;
        sStmt->mCursor.mIsServerCursorOpen = 1;
    }
    ulnStmtAddResult(sStmt, sResult);

    // Saved before the rows are applied so that the trace line appears when this range turned the
    // return code into SQL_NO_DATA, and not again for a code that was already there.
    int16_t sBefore = sFnContext->mSqlReturn;
    for (uint32_t sRow = sFirst; sRow <= sLast; sRow++) {
        ulnExecApplyRowOutcome(sFnContext, sStmt, sRow, sAffectedCount);
    }
    if (sBefore != SQL_NO_DATA && sFnContext->mSqlReturn == SQL_NO_DATA) {
        ULN_TRACE_LOG(sFnContext, ULN_TRACE_LOG_LEVEL_MID, nullptr, 0, "ulnCBDataInListRes",
                      " [rows from %u to %u] SQL_NO_DATA", sFirst, sLast);
    }
    return 0;
}

/* ---- output parameters ---- */

namespace {

// Eight bytes of locator, eight of size and one flag byte make 17. The flag is stepped over
// without being read, but it must be counted or the next parameter would start one byte early.
constexpr uint32_t ULN_PARAM_OUT_LOCATOR_ENTRY = 17;      // locator, size, inline flag

// Reads eight bytes with the most significant first, independent of the machine's own byte order
// and the address's alignment. Six zero bytes followed by 01 and 02 give 258. The caller must have
// checked that eight bytes are there.
uint64_t ulnParamOutU64(const uint8_t *aBytes)
{
    uint64_t sValue = 0;
    for (int i = 0; i < 8; i++) {
        sValue = sValue << 8 | aBytes[i];
    }
    return sValue;
}

// Where one parameter's output entry lies in the reply's data, and whether the walk
// may go on after it.
struct ulnParamOutWalk {
    // The walk is sequential: entries carry no parameter number, so mOffset must advance by
    // exactly the size of each entry. mOffset must not pass mLength, because the remaining length
    // is an unsigned subtraction. mData is borrowed from the chunk or the shared block and is
    // valid while the reply is being handled.
    ulnFnContext  *mFnContext;
    ulnStmt       *mStmt;
    const uint8_t *mData;
    uint32_t       mLength;
    uint32_t       mOffset;
    uint32_t       mRow;      // 1-based
};

// Returns -1 in the same expression style as its callers need, so posting the diagnostic and
// ending the walk are one step. mRow is already 1-based and goes into the diagnostic without
// adjustment.
int32_t ulnParamOutPost(ulnParamOutWalk *aWalk, uint16_t aNumber, uint32_t aCode, const char *aText)
{
    (void)ulnErrorExtended(aWalk->mFnContext, static_cast<int32_t>(aWalk->mRow), aNumber, aCode, aText);
    return -1;
}

// A LOB bound by value: its locator and size go to the row's ulnLob.
int32_t ulnParamOutLocator(ulnParamOutWalk *aWalk, ulnDescRec *aIpd)
{
    if (aWalk->mLength - aWalk->mOffset < ULN_PARAM_OUT_LOCATOR_ENTRY) {
        return ulnParamOutPost(aWalk, aIpd->mIndex, ULN_EI_08S01_LINK, "ParamDataOutList is shorter than its entries.");
    }
    ulnLob *sLob = ulnDescRecGetLobElement(aIpd, aWalk->mRow - 1);
    if (sLob == nullptr) {
        return ulnParamOutPost(aWalk, aIpd->mIndex, ULN_EI_HY013_MEMORY,
                               "ulnBindStoreLobLocator : Cannot find LOB locator");
    }
    const uint8_t *sEntry = aWalk->mData + aWalk->mOffset;
    // A fresh object for this execution: the LOB phase opens it by its locator.
    (void)ulnLobInitialize(sLob, aIpd->mMeta.mMType);
    uint64_t sLocator = ulnParamOutU64(sEntry);
    // A zero locator leaves the object as initialised, without a locator state, so a locator from
    // an earlier execution is not carried over. The entry is stepped over in both cases.
    if (sLocator != 0) {
        sLob->mLocatorID = sLocator;
        sLob->mState = ULN_LOB_STATE_LOCATOR_SET;
        sLob->mSize = static_cast<uint32_t>(ulnParamOutU64(sEntry + 8));
    }
    aWalk->mOffset += ULN_PARAM_OUT_LOCATOR_ENTRY;
    return 0;
}

// The conversion of a decoded output value into the application's buffer, with the
// NULL and length rules of the fetch conversions.
int32_t ulnParamOutConvert(ulnParamOutWalk *aWalk, ulnDescRec *aApd, ulnColumn *aColumn, void *aValue,
                           ulnIndLenPtrPair *aPair)
{
    // The filter is looked up from the application's type and the decoded column's type. Without
    // one, the diagnostic is posted and -1 ends the walk, whereas a failure inside a filter
    // affects one value and lets the walk go on.
    ulnConvFilter sFilter = ulnConvGetFilter(aApd->mMeta.mCType, aColumn->mMTYPE);
    if (sFilter == nullptr) {
        (void)ulnErrorExtended(aWalk->mFnContext, static_cast<int32_t>(aWalk->mRow), aApd->mIndex,
                               ULN_EI_07006_RESTRICTED);
        return -1;
    }
    ulnAppBuffer  sBuffer = {aApd->mMeta.mCType, static_cast<uint8_t *>(aValue), aApd->mMeta.mOctetLength, nullptr, 0};
    ulnLengthPair sLength = {0, 0};
    if (sFilter(aWalk->mFnContext, &sBuffer, aColumn, &sLength, static_cast<uint16_t>(aWalk->mRow)) != 0) {
        return 0;  // the cell left its diagnostic; the other values are still delivered
    }
    // A needed length of 0 or -1 is delivered as NULL. The shared-word rule applies here as well:
    // the zero length is not written where the NULL mark will go.
    if (sLength.mNeeded == 0 || sLength.mNeeded == -1) {
        if (aPair->mLengthPtr != nullptr && aPair->mLengthPtr != aPair->mIndicatorPtr) {
            *aPair->mLengthPtr = 0;
        }
        if (aPair->mIndicatorPtr != nullptr) {
            *aPair->mIndicatorPtr = SQL_NULL_DATA;
        }
        return 0;
    }
    if (aPair->mLengthPtr != nullptr) {
        *aPair->mLengthPtr = sLength.mNeeded;
    }
    // For a value needing 5 bytes, separate words end as length 5 and indicator 0. With one shared
    // word it holds 5, and the zero must not be written over it.
    if (aPair->mIndicatorPtr != nullptr && aPair->mIndicatorPtr != aPair->mLengthPtr) {
        *aPair->mIndicatorPtr = 0;
    }
    return 0;
}

// One output value in the raw row format: decoded into the IPD's out-parameter buffer,
// then delivered to the application's row.
// A shard-core output value goes into the application's buffer in its in-memory form,
// the buffer's length being both its room and its slot.
int32_t ulnParamOutShardCore(ulnParamOutWalk *aWalk, ulnDescRec *aApd, ulnDescRec *aIpd, ulnColumn *aColumn)
{
    // The walk's row starts at 1 and the address calculation at 0, hence the subtraction. The
    // value goes directly to the address found here, without passing through ulnParamOutConvert.
    ulnIndLenPtrPair sPair;
    void    *sValue = ulnParamRowAddress(aWalk->mStmt, aApd, aWalk->mRow - 1, &sPair);
    uint32_t sRoom = aApd->mMeta.mOctetLength > 0 ? (uint32_t)aApd->mMeta.mOctetLength : 0;
    if (ulsdDataCopyFromMT(aWalk->mFnContext, const_cast<uint8_t *>(aWalk->mData + aWalk->mOffset),
                           aWalk->mLength - aWalk->mOffset, static_cast<uint8_t *>(sValue), sRoom, aColumn,
                           sRoom) != 0) {
        return ulnParamOutPost(aWalk, aIpd->mIndex, ULN_EI_GEO_PARAM_VALUE, "ulnCallbackParamDataOutList");
    }
    // The copy has set mMtLength to the size of the entry in the reply. It is added before the
    // length words are written, so NULL values move the walk forward too.
    aWalk->mOffset += aColumn->mMtLength;
    if (sPair.mIndicatorPtr != nullptr) {
        *sPair.mIndicatorPtr = aColumn->mDataLength == -1 ? SQL_NULL_DATA : 0;
    }
    if (sPair.mLengthPtr != nullptr && sPair.mLengthPtr != sPair.mIndicatorPtr) {
        *sPair.mLengthPtr = aColumn->mDataLength == -1 ? 0 : aColumn->mDataLength;
    }
    return 0;
}

// Decodes one value from the raw row format into the column held in the IPD's buffer, then
// converts it to the application's type. A NULL is handled here and does not reach the conversion.
// Bad framing returns -1 and ends the walk, since the start of the next entry is then unknown.
int32_t ulnParamOutValue(ulnParamOutWalk *aWalk, ulnDescRec *aApd, ulnDescRec *aIpd)
{
    // The buffer prepared by ulnParamProcess_INFOs is laid out as a ulnColumn header followed
    // directly by its data area, which is why mBuffer is pointed just past the header.
    ulnColumn *sColumn = reinterpret_cast<ulnColumn *>(aIpd->mOutParamBuffer);
    if (sColumn == nullptr) {
        return ulnParamOutPost(aWalk, aIpd->mIndex, ULN_EI_HY013_MEMORY, "ulnBindProcssOutParamData");
    }
    // The column is reused from row to row, so the position, remaining text and state left by an
    // earlier value are cleared before decoding. Otherwise a conversion could continue where the
    // previous value stopped.
    sColumn->mGDPosition = 0;
    sColumn->mRemainTextLen = 0;
    sColumn->mGDState = 0;
    sColumn->mBuffer = aIpd->mOutParamBuffer + sizeof(ulnColumn);
    if (aApd->mMeta.mVerboseType >= ULN_TYPE_MT_BASE && aApd->mMeta.mVerboseType < ULN_TYPE_MT_BASE + ULN_MTYPE_MAX) {
        return ulnParamOutShardCore(aWalk, aApd, aIpd, sColumn);
    }
    if (ulnDataBuildColumnFromMT(aWalk->mFnContext, aWalk->mData + aWalk->mOffset, aWalk->mLength - aWalk->mOffset,
                                 sColumn) != 0) {
        return -1;
    }
    // The decoded size is compared with what remains before the offset moves. With 10 bytes left
    // and an entry claiming 12, adding first would make the next subtraction wrap to a huge
    // length.
    if (sColumn->mMtLength > aWalk->mLength - aWalk->mOffset) {
        return ulnParamOutPost(aWalk, aIpd->mIndex, ULN_EI_08S01_LINK, "ParamDataOutList is shorter than its entries.");
    }
    ulnIndLenPtrPair sPair;
    void *sValue = ulnParamRowAddress(aWalk->mStmt, aApd, aWalk->mRow - 1, &sPair);
    // The step comes before the NULL test so that every return below leaves the walk at the next
    // parameter.
    aWalk->mOffset += sColumn->mMtLength;
    if (sColumn->mDataLength == -1) {
        if (sPair.mLengthPtr != nullptr && sPair.mLengthPtr != sPair.mIndicatorPtr) {
            *sPair.mLengthPtr = 0;
        }
        // Without an indicator address the application cannot be told about the NULL. The
        // diagnostic is posted for this parameter, but 0 is returned so that the remaining outputs
        // are still delivered.
        if (sPair.mIndicatorPtr == nullptr) {
            (void)ulnErrorExtended(aWalk->mFnContext, static_cast<int32_t>(aWalk->mRow), aApd->mIndex,
                                   ULN_EI_22002_INDICATOR);
            return 0;
        }
        *sPair.mIndicatorPtr = SQL_NULL_DATA;
        return 0;
    }
    return ulnParamOutConvert(aWalk, aApd, sColumn, sValue, &sPair);
}

} // namespace

// Handles the output values of one row. The header gives the statement, the row and the byte count
// of the data; after the checks, the data is made available as one contiguous run and walked in
// parameter order. Once the length is accepted, a refusal must still consume those bytes, or the
// next reply would be read from the middle of this one.
int ulnCallbackParamDataOutList(cmiProtocolContext *aPtContext, cmiProtocol *aProtocol, void *aOwner,
                                void *aUserContext)
{
    (void)aProtocol;
    (void)aOwner;
    ulnFnContext *sFnContext = static_cast<ulnFnContext *>(aUserContext);
    uint32_t      sStatementId = 0, sRow = 0, sLength = 0;
    if (cmiReadUInt(aPtContext, &sStatementId) != 0 || cmiReadUInt(aPtContext, &sRow) != 0 ||
        cmiReadUInt(aPtContext, &sLength) != 0) {
        return -1;
    }
    // The length is checked first because it is used below to skip, to allocate and to read.
    if (ulnReplyCheckLength(sFnContext, aPtContext, sLength, "output parameters") != 0) {
        return -1;
    }
    ulnObject *sObject = sFnContext != nullptr ? sFnContext->mHandle.mObj : nullptr;
    ulnDbc    *sDbc = sObject != nullptr ? ulnDiagFindDbc(sObject) : nullptr;
    // The skips below need a time limit even when no connection object was found, so the largest
    // value stands for no limit.
    int64_t    sTimeout = sDbc != nullptr ? sDbc->mConnectionTimeoutUsec : INT64_MAX;
    if (sDbc == nullptr) {
        if (sFnContext != nullptr) {
            ulnSetReturnCode(sFnContext, SQL_INVALID_HANDLE);
        }
        return cmiSplitSkipRead(aPtContext, sLength, sTimeout);
    }
    ulnStmt *sStmt = ulnParamStmtOf(sFnContext);
    if (sStmt == nullptr) {
        (void)ulnError(sFnContext, ULN_EI_HY013_MEMORY, "ulnCallbackParamDataOutList : Object type does not match");
        return cmiSplitSkipRead(aPtContext, sLength, sTimeout);
    }
    // Values for another statement would be written through this statement's bindings, so a
    // different id discards the data after posting the diagnostic.
    if (sStmt->mStatementID != sStatementId) {
        (void)ulnErrorExtended(sFnContext, static_cast<int32_t>(sRow), SQL_COLUMN_NUMBER_UNKNOWN,
                               ULN_EI_HY013_MEMORY, "ulnCallbackParamDataOutList");
        return cmiSplitSkipRead(aPtContext, sLength, sTimeout);
    }
    // The row addresses the application's buffers: it must lie in the execution.
    if (sRow == 0 || sRow > ulnStmtGetAttrParamsetSize(sStmt)) {
        (void)ulnError(sFnContext, ULN_EI_08S01_LINK, "The server reported parameter rows outside the execution.");
        return cmiSplitSkipRead(aPtContext, sLength, sTimeout);
    }
    const uint8_t *sData = nullptr;
    if (sDbc->mCmiLinkImpl == CMN_LINK_IMPL_IPCDA) {
        if (cmiReadLeft(aPtContext) < sLength) {
            return -1;
        }
        // On the shared-memory link the data already lies in the read block and is used in place.
        // The whole length must be present there, and the cursor is moved past it before the walk,
        // so a walk that ends early still leaves the stream at the next reply.
        sData = aPtContext->mReadBlock->mData + aPtContext->mReadBlock->mCursor;
        aPtContext->mReadBlock->mCursor = static_cast<uint16_t>(aPtContext->mReadBlock->mCursor + sLength);
    } else {
        // On other links the data may span several blocks, so it is collected in the statement's
        // chunk to give the walk one unbroken run of bytes.
        uint8_t *sChunk = nullptr;
        if (ulnStmtAllocChunk(sStmt, sLength, &sChunk) != 0) {
            // Nothing can hold the values: say so and keep the reply in step.
            (void)ulnError(sFnContext, ULN_EI_HY001_MEMORY, "ulnCallbackParamDataOutList");
            return cmiSplitSkipRead(aPtContext, sLength, sTimeout);
        }
        if (cmiSplitRead(aPtContext, sLength, sChunk, sTimeout) != 0) {
            return -1;
        }
        sData = sChunk;
    }

    ulnParamOutWalk sWalk = {sFnContext, sStmt, sData, sLength, 0, sRow};
    uint16_t        sCount = ulnBindCalcNumberOfParamsToSend(sStmt);
    for (uint32_t i = 1; i <= sCount; i++) {
        ulnDescRec *sApd;
        ulnDescRec *sIpd;
        // A missing record or a failed entry ends the loop without returning -1. The bytes have
        // been taken from the stream and the diagnostic is posted, so the protocol can continue;
        // values delivered before the break stay in the application's buffers.
        if (ulnParamRecords(sFnContext, sStmt, i, sRow - 1, "ulnCallbackParamDataOutList", &sApd, &sIpd) != 0) {
            break;
        }
        int32_t sRc = 0;
        // The tests must follow the order in which the server writes the entries. Input parameters
        // that are not by-value LOBs have no entry and must not move the offset.
        if (ulnParamIsLobByValue(sApd, sIpd)) {
            sRc = ulnParamOutLocator(&sWalk, sIpd);
        } else if (sIpd->mInOutType == ULN_PARAM_INOUT_TYPE_OUTPUT || sIpd->mInOutType == ULN_PARAM_INOUT_TYPE_IN_OUT) {
            sRc = ulnParamOutValue(&sWalk, sApd, sIpd);
        }
        if (sRc != 0) {
            break;
        }
    }
    return 0;
}

/* ---- shared-memory rows ---- */

namespace {

// Places aSize bytes at the next 8-byte boundary of the shared block; false when they do
// not fit.
bool ulnParamIpcdaPut(cmbBlock *aBlock, const void *aBytes, uint32_t aSize)
{
    uintptr_t sAddress = reinterpret_cast<uintptr_t>(aBlock->mData) + aBlock->mCursor;
    // The outer remainder turns a full 8 into 0 for an address already on the boundary. With an
    // aligned block and the cursor at 13, the padding is 3 and the bytes start at 16; four bytes
    // then leave the cursor at 20.
    uint32_t  sPad = static_cast<uint32_t>((8 - sAddress % 8) % 8);
    // Padding and bytes are tested together before the block changes, so a refusal leaves cursor
    // and contents untouched. The sum is formed in 32 bits because the cursor itself is 16 bits
    // wide.
    if (static_cast<uint32_t>(aBlock->mCursor) + sPad + aSize > aBlock->mBlockSize) {
        return false;
    }
    aBlock->mCursor = static_cast<uint16_t>(aBlock->mCursor + sPad);
    std::memcpy(aBlock->mData + aBlock->mCursor, aBytes, aSize);
    aBlock->mCursor = static_cast<uint16_t>(aBlock->mCursor + aSize);
    // mDataSize is the furthest extent written and only grows here, so writing at a rewound cursor
    // does not shorten what the block already holds.
    if (aBlock->mDataSize < aBlock->mCursor) {
        aBlock->mDataSize = aBlock->mCursor;
    }
    return true;
}

// Size of a value of an application type on the shared-memory path; 0 for a type the
// path does not carry.
uint32_t ulnParamIpcdaFixedSize(uint32_t aCType)
{
    // Zero serves as the refusal, so the caller must test it before copying. ULN_CTYPE_CHAR is
    // absent because its size varies and the caller writes it with a count of its own.
    switch (aCType) {
        case ULN_CTYPE_SSHORT:
        case ULN_CTYPE_USHORT: return 2;
        case ULN_CTYPE_SLONG:
        case ULN_CTYPE_ULONG: return 4;
        case ULN_CTYPE_SBIGINT:
        case ULN_CTYPE_DOUBLE: return 8;
        case ULN_CTYPE_TIMESTAMP: return sizeof(SQL_TIMESTAMP_STRUCT);
        default: return 0;
    }
}

} // namespace

// Writes one row straight into the shared write block. An entry is a 4-byte length word, then for
// text a 2-byte count and the characters, each part on an 8-byte boundary. The text "abc" at
// aligned offset 0 puts the word at 0, the count at 8 and the characters at 16, leaving the cursor
// at 19. A failure returns the cursor to the row's start.
int32_t ulnParamProcess_IPCDA_DATAs(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint32_t aRowIndex,
                                    uint64_t *aWrittenLength)
{
    ulnStmt  *sStmt = ulnParamStmtOf(aFnContext);
    cmbBlock *sBlock = aPtContext->mCmiPtContext.mWriteBlock;
    uint16_t  sStart = sBlock->mCursor;
    uint16_t  sCount = ulnBindCalcNumberOfParamsToSend(sStmt);
    for (uint32_t i = 1; i <= sCount; i++) {
        ulnDescRec *sApd;
        ulnDescRec *sIpd;
        if (ulnParamRecords(aFnContext, sStmt, i, aRowIndex, "ulnParamProcess_IPCDA_DATAs", &sApd, &sIpd) != 0) {
            sBlock->mCursor = sStart;
            return -1;
        }
        int32_t sLength = 0;
        if (sApd->mIndicatorPtr != nullptr) {
            // Copied bytewise, so the application's length word need not be aligned.
            std::memcpy(&sLength, sApd->mIndicatorPtr, sizeof(sLength));
        }
        // NULL is written as the length word alone, with no value part after it. A parameter
        // without a data address is sent in the same way.
        if (sLength == SQL_NULL_DATA || sApd->mDataPtr == nullptr) {
            const int32_t sNull = SQL_NULL_DATA;
            if (!ulnParamIpcdaPut(sBlock, &sNull, 4)) {
                sBlock->mCursor = sStart;
                return -1;
            }
            continue;
        }
        uint32_t sCType = sApd->mMeta.mCType;
        bool     sFits = ulnParamIpcdaPut(sBlock, &sLength, 4);
        if (sFits && sCType == ULN_CTYPE_CHAR) {
            const char *sText = static_cast<const char *>(sApd->mDataPtr);
            // A negative length such as SQL_NTS means the text ends at its terminator; the search
            // stops at 65535 characters, the largest number the 2-byte count can hold. An explicit
            // length is held to the same limit.
            size_t      sTextLength = sLength >= 0 ? static_cast<size_t>(sLength) : strnlen(sText, 65535);
            if (sTextLength > 65535) {
                sTextLength = 65535;
            }
            uint16_t sSent = static_cast<uint16_t>(sTextLength);
            // Text longer than the parameter's declared length is cut to it: 12 characters for a
            // length of 10 send 10. The count written next is the reduced one, so it matches the
            // characters that follow.
            if (sSent > static_cast<uint16_t>(sIpd->mMeta.mLength)) {
                sSent = static_cast<uint16_t>(sIpd->mMeta.mLength);
            }
            sFits = ulnParamIpcdaPut(sBlock, &sSent, 2) && ulnParamIpcdaPut(sBlock, sText, sSent);
        } else if (sFits) {
            uint32_t sSize = ulnParamIpcdaFixedSize(sCType);
            // An application type this path does not carry is reported with a diagnostic naming
            // the type, unlike lack of room, which returns -1 silently. The cursor is rewound
            // first, removing the length word already placed.
            if (sSize == 0) {
                sBlock->mCursor = sStart;
                (void)ulnErrorExtended(aFnContext, static_cast<int32_t>(aRowIndex + 1), i, ULN_EI_HYC00_IPCDA_C_TYPE,
                                       static_cast<int32_t>(sCType));
                return -1;
            }
            sFits = ulnParamIpcdaPut(sBlock, sApd->mDataPtr, sSize);
        }
        if (!sFits) {
            // Out of room in the shared block: the caller sends the query another way.
            sBlock->mCursor = sStart;
            return -1;
        }
    }
    *aWrittenLength = static_cast<uint64_t>(sBlock->mCursor - sStart);
    // The row is counted after its last parameter has been placed, so a rewound row is not
    // included. The written length handed back covers the padding as well as the values.
    sStmt->mChunk.mRowCount += 1;
    return 0;
}
