// SQLBindCol and SQLBindParameter: the records a binding arranges and the statement's
// parameter summary.
#include "ul/uln/ulnCallFrame.h"
#include "ul/uln/uln.h"

#include "ul/uln/ulnAnalyzeStmt.h"
#include "ul/uln/ulnNeighbours.h"
#include "ul/uln/ulnTraceLog.h"

#include <cstdint>
#include <cstring>

#define ULN_BIND_NOT_GIVEN (-32768)  // precision and scale an application record does not carry

/* ==== Records ==== */

int32_t ulnBindArrangeNewDescRec(ulnDesc *aDesc, uint16_t aIndex, ulnDescRec **aDescRec)
{
    ulnDescRec *sRec = ulnDescGetDescRec(aDesc, aIndex);
    if (sRec != nullptr) {
        // A rebinding reuses the record with what it owns: the LOB array, the out-parameter
        // buffer and the bind information, whose comparison tells execute what changed.
        if (ulnDescRemoveDescRec(aDesc, sRec, 0) != 0) {
            return -1;
        }
        ulnDescRecInitialize(aDesc, sRec, aIndex);
    } else {
        if (ulnDescRecCreate(aDesc, &sRec) != 0) {
            return -1;
        }
        ulnDescRecInitialize(aDesc, sRec, aIndex);
        ulnDescRecInitLobArray(sRec);
        ulnDescRecInitOutParamBuffer(sRec);
        ulnBindInfoInitialize(&sRec->mBindInfo);
    }
    *aDescRec = sRec;
    return 0;
}

// Puts an arranged record back into its descriptor; a record that cannot go back is kept
// for the next arrangement instead of being lost with the descriptor's memory.
static int32_t ulnBindAddDescRec(ulnDesc *aDesc, ulnDescRec *aDescRec)
{
    if (ulnDescAddDescRec(aDesc, aDescRec) != 0) {
        cmtListAddLast(&aDesc->mFreeDescRecList, &aDescRec->mList);
        return -1;
    }
    return 0;
}

// The application side of a record: type description, direction and the three pointers.
static void ulnBindSetAppRecord(ulnDescRec *aDescRec, ulnCTYPE aCTYPE, int16_t aSQLCType, uint32_t aInOutType,
                                void *aDataPtr, int32_t aBufferLength, int32_t *aStrLenOrIndPtr)
{
    ulnMetaInitialize(&aDescRec->mMeta);
    aDescRec->mInOutType = aInOutType;
    ulnMetaBuild4ArdApd(&aDescRec->mMeta, aCTYPE, aSQLCType, aBufferLength);
    aDescRec->mDataPtr = aDataPtr;
    aDescRec->mOctetLengthPtr = aStrLenOrIndPtr;
    aDescRec->mIndicatorPtr = aStrLenOrIndPtr;
}

/* ==== Columns ==== */

int32_t ulnBindColBody(ulnFnContext *aFnContext, ulnDescRec *aDescRecArd, int16_t aTargetType, void *aTargetValuePtr,
                       int32_t aBufferLength, int32_t *aStrLenOrIndPtr)
{
    ulnCTYPE sCTYPE = ulnTypeMap_SQLC_CTYPE(aTargetType);
    if (sCTYPE == ULN_CTYPE_MAX) {
        // Callers other than SQLBindCol come without its checks; a type without a
        // description must not reach the builder.
        return ulnError(aFnContext, ULN_EI_HY003_APP_TYPE, (int)aTargetType);
    }
    ulnBindSetAppRecord(aDescRecArd, sCTYPE, aTargetType, ULN_PARAM_INOUT_TYPE_MAX, aTargetValuePtr, aBufferLength,
                        aStrLenOrIndPtr);
    aDescRecArd->mMeta.mPrecision = ULN_BIND_NOT_GIVEN;
    aDescRecArd->mMeta.mScale = ULN_BIND_NOT_GIVEN;
    if (ulnBindAddDescRec(aDescRecArd->mParentDesc, aDescRecArd) != 0) {
        return ulnError(aFnContext, ULN_EI_HY001_MEMORY, "ulnBindColBody");
    }
    return 0;
}

int16_t ulnBindCol(ulnStmt *aStmt, uint16_t aColumnNumber, int16_t aTargetType, void *aTargetValuePtr,
                   int32_t aBufferLength, int32_t *aStrLenOrIndPtr)
{
    ulnCallFrame sFrame(ULN_FID_BINDCOL, aStmt, ULN_OBJ_TYPE_STMT, __func__);
    if (!sFrame.entered()) {
        return sFrame.result();
    }
    ulnFnContext &sFnContext = sFrame.mFnContext;
    if (ulnBindCheckColArgs(&sFnContext, aStmt->mParentDbc, aColumnNumber, aTargetType, aBufferLength) == 0) {
        ulnDescRec *sRec = nullptr;
        if (ulnBindArrangeNewDescRec(ulnStmtGetArd(aStmt), aColumnNumber, &sRec) != 0) {
            (void)ulnError(&sFnContext, ULN_EI_HY001_MEMORY, "ulnBindCol");
        } else {
            (void)ulnBindColBody(&sFnContext, sRec, aTargetType, aTargetValuePtr, aBufferLength, aStrLenOrIndPtr);
        }
    }
    (void)sFrame.leave();

    bool sFailed = sFnContext.mSqlReturn != SQL_SUCCESS && sFnContext.mSqlReturn != SQL_SUCCESS_WITH_INFO;
    ULN_TRACE_LOG(&sFnContext, sFailed ? ULN_TRACE_LOG_LEVEL_LOW : ULN_TRACE_LOG_LEVEL_MID, nullptr, 0,
                  __func__,
                  sFailed ? " [%2u ctype: %3d buf: %p len: %3d] fail" : " [%2u ctype: %3d buf: %p len: %3d]",
                  (unsigned)aColumnNumber, (int)aTargetType, aTargetValuePtr, (int)aBufferLength);
    return sFnContext.mSqlReturn;
}

/* ==== Parameters ==== */

int32_t ulnBindParamIpdPart(ulnFnContext *aFnContext, ulnDescRec **aDescRecIpd, uint16_t aIndex, ulnMTYPE aMTYPE,
                            int16_t aParamType, uint32_t aColumnSize, int16_t aDecimalDigits, uint32_t aInOutType)
{
    ulnStmt *sStmt = aFnContext->mHandle.mStmt;
    ulnDesc *sIpd = ulnStmtGetIpd(sStmt);
    ulnDescRec *sRec = nullptr;
    if (ulnBindArrangeNewDescRec(sIpd, aIndex, &sRec) != 0) {
        return ulnError(aFnContext, ULN_EI_HY001_MEMORY, "BindParamIpdPart");
    }
    ulnMetaInitialize(&sRec->mMeta);
    ulnMetaBuild4IpdByMeta(&sRec->mMeta, aMTYPE, aParamType, aColumnSize, aDecimalDigits);
    sRec->mInOutType = aInOutType;
    if (ulnBindAddDescRec(sIpd, sRec) != 0) {
        return ulnError(aFnContext, ULN_EI_HY001_MEMORY, "BindParamIpdPart");
    }
    ulnMetaAdjustIpdByMeta(sStmt->mParentDbc, &sRec->mMeta, aColumnSize, aMTYPE);
    *aDescRecIpd = sRec;
    return 0;
}

// The application type of a parameter's buffer; a value type of 30000 and above names a
// value already in the server's format. HY003 for a type without one: a server-format
// parameter type takes its application type from the MTYPE, so the type checks before
// never saw the value type itself. A server type whose values have no in-memory form
// (DATE, TIME, the LOBs) has no buffer type either.
static int32_t ulnBindGetApdCTYPE(ulnFnContext *aFnContext, int16_t aValueType, ulnCTYPE *aCTYPE)
{
    *aCTYPE = aValueType >= ULN_TYPE_MT_BASE
                  ? ulsdValueTypeMap_MTYPE_CTYPE(static_cast<ulnMTYPE>(aValueType - ULN_TYPE_MT_BASE))
                  : ulnTypeMap_SQLC_CTYPE(aValueType);
    if (*aCTYPE == ULN_CTYPE_MAX) {
        return ulnError(aFnContext, ULN_EI_HY003_APP_TYPE, (int)aValueType);
    }
    return 0;
}

int32_t ulnBindParamApdPart(ulnFnContext *aFnContext, ulnDescRec **aDescRecApd, uint16_t aIndex, int16_t aValueType,
                            uint32_t aInOutType, void *aParamValuePtr, int32_t aBufferLength, int32_t *aStrLenOrIndPtr)
{
    ulnCTYPE sCTYPE = ULN_CTYPE_MAX;
    if (ulnBindGetApdCTYPE(aFnContext, aValueType, &sCTYPE) != 0) {
        return -1;
    }
    ulnDesc *sApd = ulnStmtGetApd(aFnContext->mHandle.mStmt);
    ulnDescRec *sRec = nullptr;
    if (ulnBindArrangeNewDescRec(sApd, aIndex, &sRec) != 0) {
        return ulnError(aFnContext, ULN_EI_HY001_MEMORY, "BindParamApdPart");
    }
    ulnBindSetAppRecord(sRec, sCTYPE, aValueType, aInOutType, aParamValuePtr, aBufferLength, aStrLenOrIndPtr);
    if (ulnBindAddDescRec(sApd, sRec) != 0) {
        return ulnError(aFnContext, ULN_EI_HY001_MEMORY, "BindParamApdPart");
    }
    *aDescRecApd = sRec;
    return 0;
}

int32_t ulnBindParamBody(ulnFnContext *aFnContext, uint16_t aParamNumber, const char *aParamName,
                         int16_t aInputOutputType, int16_t aValueType, int16_t aParamType, uint32_t aColumnSize,
                         int16_t aDecimalDigits, void *aParamValuePtr, int32_t aBufferLength,
                         int32_t *aStrLenOrIndPtr)
{
    ulnStmt *sStmt = aFnContext->mHandle.mStmt;
    ulnMTYPE sMTYPE = ULN_MTYPE_MAX;
    ulnCTYPE sCTYPE = ULN_CTYPE_MAX;
    ulnCTYPE sApdCTYPE = ULN_CTYPE_MAX;
    if (ulnBindResolveParamTypes(aFnContext, aValueType, aParamType, &sMTYPE, &sCTYPE) != 0 ||
        ulnBindGetApdCTYPE(aFnContext, aValueType, &sApdCTYPE) != 0) {
        return -1;
    }
    uint32_t sInOutType = ulnBindMapInOutType(aInputOutputType);

    // A named marker may stand at several positions; each gets the same binding.
    uint16_t  sSinglePosition = aParamNumber;
    uint16_t *sPositions = &sSinglePosition;
    uint16_t  sPositionCount = 1;
    if (aParamName != nullptr) {
        uint16_t *sNamed = nullptr;
        uint16_t  sNamedCount = 0;
        if (ulnAnalyzeStmtGetPosArr(sStmt->mAnalyzeStmt, aParamName, &sNamed, &sNamedCount) == 0 &&
            sNamedCount > 0) {
            sPositions = sNamed;
            sPositionCount = sNamedCount;
        }
    }
    for (uint16_t i = 0; i < sPositionCount; i++) {
        ulnDescRec *sIpdRec = nullptr;
        ulnDescRec *sApdRec = nullptr;
        if (ulnBindParamIpdPart(aFnContext, &sIpdRec, sPositions[i], sMTYPE, aParamType, aColumnSize,
                                aDecimalDigits, sInOutType) != 0 ||
            ulnBindParamApdPart(aFnContext, &sApdRec, sPositions[i], aValueType, sInOutType, aParamValuePtr,
                                aBufferLength, aStrLenOrIndPtr) != 0) {
            return -1;
        }
        (void)ulnBindAdjustStmtInfo(sStmt);
    }
    return 0;
}

int16_t ulnBindParameter(ulnStmt *aStmt, uint16_t aParamNumber, const char *aParamName, int16_t aInputOutputType,
                         int16_t aValueType, int16_t aParamType, uint32_t aColumnSize, int16_t aDecimalDigits,
                         void *aParamValuePtr, int32_t aBufferLength, int32_t *aStrLenOrIndPtr)
{
    ulnCallFrame sFrame(ULN_FID_BINDPARAMETER, aStmt, ULN_OBJ_TYPE_STMT, __func__);
    if (!sFrame.entered()) {
        return sFrame.result();
    }
    ulnFnContext &sFnContext = sFrame.mFnContext;
    if (ulnBindCheckParamArgs(&sFnContext, aStmt->mParentDbc, aParamNumber, aInputOutputType, aValueType,
                              aParamType, aParamValuePtr, aBufferLength, aStrLenOrIndPtr) == 0) {
        // Before a deferred prepare reaches the server the bindings are the only count
        // there is. Raised only for a binding that passed its checks: a refused call
        // changes nothing.
        if (aStmt->mAttrDeferPrepares != 0 && aParamNumber > aStmt->mParamCount) {
            aStmt->mParamCount = aParamNumber;
        }
        (void)ulnBindParamBody(&sFnContext, aParamNumber, aParamName, aInputOutputType, aValueType, aParamType,
                               aColumnSize, aDecimalDigits, aParamValuePtr, aBufferLength, aStrLenOrIndPtr);
    }
    (void)sFrame.leave();

    bool sFailed = sFnContext.mSqlReturn != SQL_SUCCESS && sFnContext.mSqlReturn != SQL_SUCCESS_WITH_INFO;
    ULN_TRACE_LOG(&sFnContext, sFailed ? ULN_TRACE_LOG_LEVEL_LOW : ULN_TRACE_LOG_LEVEL_MID, nullptr, 0,
                  __func__,
                  sFailed ? " [%2u io: %d ctype: %3d stype: %2d size: %3u buf: %p  len: %3d] fail"
                          : " [%2u io: %d ctype: %3d stype: %2d size: %3u buf: %p  len: %3d]",
                  (unsigned)aParamNumber, (int)aInputOutputType, (int)aValueType, (int)aParamType, (unsigned)aColumnSize,
                  aParamValuePtr, (int)aBufferLength);
    return sFnContext.mSqlReturn;
}

/* ==== The parameter summary ==== */

uint16_t ulnBindCalcNumberOfParamsToSend(ulnStmt *aStmt) { return aStmt->mParamCount; }

uint16_t ulnBindCountMarkersToSend(ulnStmt *aStmt, const char *aText, int32_t aLength, bool *aUncertain)
{
    *aUncertain = false;
    if (aText == nullptr) {
        return 0;
    }
    uint16_t sMarkers =
        ulnAnalyzeStmtCountMarkers(aText, aLength == SQL_NTS ? (int32_t)strlen(aText) : aLength, aUncertain);
    return ulnBindMarkersToSend(aStmt, sMarkers, *aUncertain);
}

uint16_t ulnBindMarkersToSend(ulnStmt *aStmt, uint16_t aMarkers, bool aUncertain)
{
    uint16_t sHighest = ulnStmtGetApd(aStmt)->mCount;
    if (aUncertain) {
        // The server may count markers the scan does not: until its count comes, any
        // bound parameter may be one.
        return sHighest;
    }
    return aMarkers < sHighest ? aMarkers : sHighest;
}

int32_t ulnBindAdjustStmtInfo(ulnStmt *aStmt)
{
    ulnDesc *sApd = ulnStmtGetApd(aStmt);
    ulnDesc *sIpd = ulnStmtGetIpd(aStmt);
    uint16_t sCount = ulnBindCalcNumberOfParamsToSend(aStmt);
    int64_t  sDataSize = 0;
    int32_t  sInOutTypeWithLob = 0;
    int32_t  sInOutType = 0;
    for (uint32_t sNumber = 1; sNumber <= sCount; sNumber++) {
        ulnDescRec *sApdRec = ulnDescGetDescRec(sApd, (uint16_t)sNumber);
        if (sApdRec == nullptr) {
            continue;
        }
        // SQLSetDescField can make an APD record alone, or one whose pair the server
        // cannot take; such a parameter is not counted, and its execute refuses it.
        ulnDescRec *sIpdRec = ulnDescGetDescRec(sIpd, (uint16_t)sNumber);
        if (sIpdRec == nullptr) {
            continue;
        }
        ulnCTYPE sCTYPE = sApdRec->mMeta.mCType;
        ulnMTYPE sMTYPE = sIpdRec->mMeta.mMType;
        if (ulnBindInfoGetMTYPEtoSet(sCTYPE, sMTYPE) == ULN_MTYPE_MAX) {
            continue;
        }
        sDataSize += (int64_t)ulnBindConvSizeMap[sCTYPE][sMTYPE](aStmt->mParentDbc, sIpdRec->mMeta.mOctetLength) + 8;
        if (sDataSize > INT32_MAX) {
            sDataSize = INT32_MAX;  // an estimate: saturates rather than wraps
        }
        if (ulnTypeIsLob(sMTYPE) && sCTYPE != ULN_CTYPE_BLOB_LOCATOR &&
            sCTYPE != ULN_CTYPE_CLOB_LOCATOR) {
            sInOutTypeWithLob |= 2;
        } else {
            // A direction never set travels as input, as its bind information says.
            uint32_t sDirection =
                sIpdRec->mInOutType == ULN_PARAM_INOUT_TYPE_MAX ? ULN_PARAM_INOUT_TYPE_INPUT : sIpdRec->mInOutType;
            sInOutTypeWithLob |= (int32_t)sDirection;
            sInOutType |= (int32_t)sDirection;
        }
    }
    aStmt->mBindDataSize = (int32_t)sDataSize;
    aStmt->mInOutTypeWithLob = sInOutTypeWithLob;
    aStmt->mInOutType = sInOutType;
    aStmt->mBindInfoChanged = 1;
    return 0;
}
