// Descriptor records: creation and reuse, initial values, the out-parameter buffer, the
// LOB array, the data-at-execution test and the names.

#include <cstring>

#include "cm/cmt/cmt.h"
#include "core/vqe/vqe.h"
#include "ul/uln/ulnColumn.h"
#include "ul/uln/ulnDesc.h"

namespace {

// A LOB locator value in an out-parameter buffer is an ulnLob, whatever size was asked.
constexpr uint32_t kLocatorOutParamSize = 80;
// The locator size is a fixed number rather than sizeof(ulnLob), so this stops the build if ulnLob
// ever outgrows it; the value would otherwise run past the data area.
static_assert(sizeof(ulnLob) <= kLocatorOutParamSize, "a locator out-parameter holds an ulnLob");

// The data follows the ulnColumn header in the same allocation. Rounding the header up to 8 keeps
// the data offset a multiple of 8: a 42-byte header, say, would put the data at offset 48.
constexpr uint32_t kOutParamHead = ULU_ALIGN8((uint32_t)sizeof(ulnColumn));

// SQL_DATA_AT_EXEC, and SQL_LEN_DATA_AT_EXEC(n) for every n.

void copyName(char *aField, uint32_t aMax, const char *aName, uint32_t aLength)
{
    // Longer names are cut to aMax bytes and a null name counts as empty. The terminator goes at
    // index sLength, which can equal aMax, so the field must have room for aMax + 1 bytes.
    uint32_t sLength = aName == nullptr ? 0 : (aLength < aMax ? aLength : aMax);
    if (sLength > 0) {
        std::memcpy(aField, aName, sLength);
    }
    aField[sLength] = '\0';
}

}  // namespace

// Hands out a record from the descriptor's free list if there is one, otherwise a zeroed one from
// its memory. A recycled record still holds its earlier contents, so the caller must run
// ulnDescRecInitialize before using it. On failure *aDescRec is null and -1 is returned.
int32_t ulnDescRecCreate(ulnDesc *aDesc, ulnDescRec **aDescRec)
{
    VQE_ASSERT(aDesc != nullptr);
    VQE_ASSERT(ULN_OBJ_GET_TYPE(aDesc) == ULN_OBJ_TYPE_DESC);
    VQE_ASSERT(aDesc->mObj.mDescType >= ULN_DESC_TYPE_APD && aDesc->mObj.mDescType <= ULN_DESC_TYPE_IPD);
    *aDescRec = nullptr;
    if (!cmtListIsEmpty(&aDesc->mFreeDescRecList)) {
        // The last node is taken. Its mData leads back to the record, because cmtListInitNode
        // stored the record's own address there.
        vqlListNode *sNode = aDesc->mFreeDescRecList.mPrev;
        cmtListRemove(sNode);
        *aDescRec = static_cast<ulnDescRec *>(sNode->mData);
        return 0;
    }
    uluMemory *sMemory = aDesc->mObj.mMemory;
    void *sSpace = nullptr;
    if (sMemory->mOp->mMalloc(sMemory, &sSpace, sizeof(ulnDescRec)) != 0) {
        return -1;
    }
    ulnDescRec *sRec = static_cast<ulnDescRec *>(sSpace);
    std::memset(static_cast<void *>(sRec), 0, sizeof(ulnDescRec));
    cmtListInitNode(&sRec->mList, sRec);
    *aDescRec = sRec;
    return 0;
}

// Gives a new or recycled record its starting values and ties it to its descriptor and index. It
// leaves the out-parameter buffer and the LOB array alone; those have their own init functions.
// The list node is reset too, so the record must not be linked in a list at this point.
void ulnDescRecInitialize(ulnDesc *aDesc, ulnDescRec *aDescRec, uint16_t aIndex)
{
    cmtListInitNode(&aDescRec->mList, aDescRec);
    aDescRec->mReserved = 0;
    aDescRec->mParentDesc = aDesc;
    aDescRec->mIndex = aIndex;
    ulnMetaInitialize(&aDescRec->mMeta);
    ulnPDContextCreate(&aDescRec->mPDContext);
    aDescRec->mInOutType = ULN_PARAM_INOUT_TYPE_MAX;
    aDescRec->mDataPtr = nullptr;
    aDescRec->mOctetLengthPtr = nullptr;
    aDescRec->mIndicatorPtr = nullptr;
    aDescRec->mFileOptionsPtr = nullptr;
    aDescRec->mDisplaySize = 0;
    aDescRec->mUnnamed = 0;
    aDescRec->mUnsigned = 0;
    aDescRec->mSearchable = 0;
    // These four are pointers to string literals, so nothing may write through them or free them.
    // The names cleared in the loop below are storage in the record that copyName fills.
    aDescRec->mTypeName = "";
    aDescRec->mLiteralPrefix = "";
    aDescRec->mLiteralSuffix = "";
    aDescRec->mLocalTypeName = "";
    aDescRec->mSlotSize = 0;
    for (char *sName : {aDescRec->mDisplayName, aDescRec->mColumnName, aDescRec->mBaseColumnName,
                        aDescRec->mTableName, aDescRec->mBaseTableName, aDescRec->mCatalogName,
                        aDescRec->mSchemaName}) {
        sName[0] = '\0';
    }
}

/* ---- out-parameter buffer ---- */

void ulnDescRecInitOutParamBuffer(ulnDescRec *aDescRec)
{
    aDescRec->mOutParamBufferSize = 0;
    aDescRec->mOutParamBuffer = nullptr;
}

// Only forgets the buffer. The memory came from the descriptor's uluMemory and is not released
// here.
void ulnDescRecFinalizeOutParamBuffer(ulnDescRec *aDescRec) { ulnDescRecInitOutParamBuffer(aDescRec); }

// Makes the buffer hold at least the wanted size and resets its ulnColumn header. The layout is
// header, data, then one zero byte. A buffer that is large enough is kept: with 100 bytes in
// place, a request for 40 reuses it and mOutParamBufferSize stays 100.
int32_t ulnDescRecPrepareOutParamBuffer(ulnDescRec *aDescRec, uint32_t aNewSize, uint32_t aMTYPE)
{
    uint32_t sSize = aMTYPE == ULN_MTYPE_BLOB_LOCATOR || aMTYPE == ULN_MTYPE_CLOB_LOCATOR ? kLocatorOutParamSize
                                                                                       : aNewSize;
    if (aDescRec->mOutParamBuffer == nullptr || aDescRec->mOutParamBufferSize < sSize) {
        // Without this the 32-bit sum in the allocation below could wrap and yield a block far
        // smaller than sSize.
        if (sSize > UINT32_MAX - kOutParamHead - 1) {
            return -1;
        }
        uluMemory *sMemory = aDescRec->mParentDesc->mObj.mMemory;
        void *sSpace = nullptr;
        if (sMemory->mOp->mMalloc(sMemory, &sSpace, kOutParamHead + sSize + 1) != 0) {
            return -1;
        }
        aDescRec->mOutParamBuffer = static_cast<uint8_t *>(sSpace);
        aDescRec->mOutParamBufferSize = sSize;
    }
    uint8_t *sBuffer = aDescRec->mOutParamBuffer;
    ulnColumn *sColumn = reinterpret_cast<ulnColumn *>(sBuffer);
    std::memset(static_cast<void *>(sColumn), 0, sizeof(ulnColumn));
    sColumn->mColumnNumber = aDescRec->mIndex;
    sColumn->mMTYPE = (uint16_t)aMTYPE;
    sColumn->mGDState = 0;
    sColumn->mGDPosition = 0;
    sColumn->mBuffer = sBuffer + kOutParamHead;
    // The zero byte sits after the full capacity, not after the size asked for this time.
    sBuffer[kOutParamHead + aDescRec->mOutParamBufferSize] = 0;
    return 0;
}

/* ---- LOB array ---- */

void ulnDescRecInitLobArray(ulnDescRec *aDescRec) { aDescRec->mLobArray = nullptr; }

// Creates the array on first use, then reserves room for aCount elements and resets the contents,
// so locators from an earlier call do not survive. If creation fails the pointer is put back to
// null, which lets a later call try again.
int32_t ulnDescRecArrangeLobArray(ulnDescRec *aDescRec, uint32_t aCount)
{
    if (aDescRec->mLobArray == nullptr &&
        uluArrayCreate(aDescRec->mParentDesc->mObj.mMemory, &aDescRec->mLobArray, sizeof(ulnLob),
                       ULN_LOB_ARRAY_ELEMENTS_PER_BLOCK, aDescRec) != 0) {
        aDescRec->mLobArray = nullptr;
        return -1;
    }
    if (uluArrayReserve(aDescRec->mLobArray, aCount) != 0) {
        return -1;
    }
    uluArrayInitializeContent(aDescRec->mLobArray);
    return 0;
}

// Looks up without creating: null comes back when no array was arranged or the lookup of aIndex
// fails.
ulnLob *ulnDescRecGetLobElement(ulnDescRec *aDescRec, uint32_t aIndex)
{
    void *sElement = nullptr;
    if (aDescRec->mLobArray == nullptr ||
        uluArrayGetElement(aDescRec->mLobArray, aIndex, &sElement, ULU_ARRAY_NOT_CREATE) != 0) {
        return nullptr;
    }
    return static_cast<ulnLob *>(sElement);
}

/* ---- data at execution ---- */

vqp_bool_t ulnDescRecIsDataAtExecParam(ulnDescRec *aDescRec, uint32_t aRow)
{
    // A file binding's lengths are the lengths of its file names.
    if (aDescRec == nullptr || aDescRec->mOctetLengthPtr == nullptr || aDescRec->mMeta.mCType == ULN_CTYPE_FILE) {
        return VQP_FALSE;
    }
    ulnDesc *sDesc = aDescRec->mParentDesc;
    // Lengths and indicators are 32-bit values, so column-wise binding steps 4 bytes.
    uintptr_t sAddress = reinterpret_cast<uintptr_t>(aDescRec->mOctetLengthPtr);
    // The offset is read through the pointer on each call, so the application can move its
    // bindings without binding again.
    if (sDesc->mBindOffsetPtr != nullptr) {
        sAddress += *sDesc->mBindOffsetPtr;
    }
    // Row-wise binding steps by mBindType bytes. Row 3 lies 12 bytes on with column-wise binding
    // and 192 bytes on when mBindType is 64.
    sAddress += (uintptr_t)aRow * (sDesc->mBindType == 0 ? sizeof(int32_t) : sDesc->mBindType);
    int32_t sValue;
    // The stride and offset come from the application, so the address may be unaligned; memcpy
    // reads it where a direct int32_t load might not.
    std::memcpy(&sValue, reinterpret_cast<const void *>(sAddress), sizeof(sValue));
    // SQL_LEN_DATA_AT_EXEC(n) is -100 - n, so n = 20 arrives as -120 and passes the second test.
    // SQL_NULL_DATA (-1) and SQL_NTS (-3) match neither.
    return sValue == SQL_DATA_AT_EXEC || sValue <= SQL_LEN_DATA_AT_EXEC_OFFSET ? VQP_TRUE : VQP_FALSE;
}

/* ---- names ---- */

void ulnDescRecSetDisplayName(ulnDescRec *aDescRec, const char *aName, uint32_t aLength)
{
    copyName(aDescRec->mDisplayName, ULN_DESC_DISPLAY_NAME_MAX, aName, aLength);
}

void ulnDescRecSetColumnName(ulnDescRec *aDescRec, const char *aName, uint32_t aLength)
{
    copyName(aDescRec->mColumnName, ULN_DESC_NAME_MAX, aName, aLength);
    // This setter alone also maintains mUnnamed, so the column name should not be written without
    // it. The given length decides the flag, before any cut to the maximum.
    aDescRec->mUnnamed = aLength == 0 ? SQL_UNNAMED : SQL_NAMED;
}

void ulnDescRecSetBaseColumnName(ulnDescRec *aDescRec, const char *aName, uint32_t aLength)
{
    copyName(aDescRec->mBaseColumnName, ULN_DESC_NAME_MAX, aName, aLength);
}

void ulnDescRecSetTableName(ulnDescRec *aDescRec, const char *aName, uint32_t aLength)
{
    copyName(aDescRec->mTableName, ULN_DESC_NAME_MAX, aName, aLength);
}

void ulnDescRecSetBaseTableName(ulnDescRec *aDescRec, const char *aName, uint32_t aLength)
{
    copyName(aDescRec->mBaseTableName, ULN_DESC_NAME_MAX, aName, aLength);
}

void ulnDescRecSetSchemaName(ulnDescRec *aDescRec, const char *aName, uint32_t aLength)
{
    copyName(aDescRec->mSchemaName, ULN_DESC_NAME_MAX, aName, aLength);
}

void ulnDescRecSetCatalogName(ulnDescRec *aDescRec, const char *aName, uint32_t aLength)
{
    copyName(aDescRec->mCatalogName, ULN_DESC_NAME_MAX, aName, aLength);
}
