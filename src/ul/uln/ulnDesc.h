// Descriptor handles (ulnDesc) and their records (ulnDescRec); SQLGetDescRec,
// SQLGetDescField and SQLSetDescField.
//
// A descriptor describes a statement's parameters (APD, IPD) or result columns (ARD,
// IRD). Every statement owns four implicit ones; an application may allocate explicit
// ones on a connection and put them in place of a statement's APD or ARD.
//
// Who calls: statement creation (implicit descriptors), SQLAllocHandle and SQLFreeHandle
// (explicit ones), binding, describe, execute and fetch (records), the API layer (the
// three calls below).
//
// Invariants:
// - A descriptor uses its parent's lock; everything here runs under it.
// - Records, list nodes and out-parameter buffers come from the descriptor's memory
//   object and go with its rewind (ulnDescRollBackToInitial) or its destruction; records
//   removed with keep 1 are recycled. Only the record array is a system allocation.
// - mDescRecArray[n] is the record numbered n or null; mCount is the highest n in use
//   (0 when none); every record in the array is also in mDescRecList.
// - The header's state holds the allocation type (1 implicit, 2 explicit) from creation on.
#pragma once

#include <cstdint>

#include "ul/uln/ulnBindInfo.h"
#include "ul/uln/ulnLob.h"
#include "ul/uln/ulnMeta.h"
#include "ul/uln/ulnPDContext.h"
#include "ul/uln/ulnObject.h"

struct ulnStmt;

#define ULN_DESC_TYPE_MAX 5

#define ULN_DESC_ALLOCTYPE_IMPLICIT SQL_DESC_ALLOC_AUTO
#define ULN_DESC_ALLOCTYPE_EXPLICIT SQL_DESC_ALLOC_USER

#define ULN_DESC_REC_ARRAY_UNIT 50
#define ULN_DESC_DISPLAY_NAME_MAX 42
#define ULN_DESC_NAME_MAX         128

// A record's in/out type is one of ULN_PARAM_INOUT_TYPE_* (ulnBindInfo.h).

typedef struct ulnDescRec {
    vqlListNode         mList;              // in the descriptor's record or free list; mData = the record
    uint64_t            mReserved;
    struct ulnDesc     *mParentDesc;
    uint16_t            mIndex;             // parameter or column number, 0 the bookmark
    ulnBindInfo         mBindInfo;          // APD records
    ulnMeta             mMeta;
    uint32_t            mInOutType;         // ULN_PARAM_INOUT_TYPE_*
    ulnPDContext        mPDContext;
    uluArray           *mLobArray;          // one ulnLob per row, or null
    uint32_t            mOutParamBufferSize;
    uint8_t            *mOutParamBuffer;    // an ulnColumn and its data area
    void               *mDataPtr;           // SQL_DESC_DATA_PTR
    int32_t            *mOctetLengthPtr;    // SQL_DESC_OCTET_LENGTH_PTR
    int32_t            *mIndicatorPtr;      // SQL_DESC_INDICATOR_PTR
    uint32_t           *mFileOptionsPtr;    // a file binding's per-row file options, else null
    uint32_t            mDisplaySize;
    int16_t             mUnnamed;
    int16_t             mUnsigned;
    int16_t             mSearchable;
    const char         *mTypeName;
    char                mDisplayName[ULN_DESC_DISPLAY_NAME_MAX + 1];
    char                mColumnName[ULN_DESC_NAME_MAX + 1];
    char                mBaseColumnName[ULN_DESC_NAME_MAX + 1];
    char                mTableName[ULN_DESC_NAME_MAX + 1];
    char                mBaseTableName[ULN_DESC_NAME_MAX + 1];
    char                mCatalogName[ULN_DESC_NAME_MAX + 1];
    char                mSchemaName[ULN_DESC_NAME_MAX + 1];
    const char         *mLiteralPrefix;
    const char         *mLiteralSuffix;
    const char         *mLocalTypeName;
    uint32_t            mSlotSize;          // shared-memory links only
} ulnDescRec;

typedef struct ulnDesc {
    ulnObject       mObj;
    ulnObject      *mParentObject;      // its connection when explicit, its statement when implicit
    uint32_t        mAllocType;         // ULN_DESC_ALLOCTYPE_*
    uint32_t       *mRowsProcessedPtr;  // SQL_DESC_ROWS_PROCESSED_PTR
    uint16_t       *mArrayStatusPtr;    // SQL_DESC_ARRAY_STATUS_PTR
    uint32_t       *mBindOffsetPtr;     // SQL_DESC_BIND_OFFSET_PTR
    uint32_t        mArraySize;         // SQL_DESC_ARRAY_SIZE
    uint32_t        mBindType;          // SQL_DESC_BIND_TYPE: 0 column-wise, else the row size
    uint16_t        mCount;             // SQL_DESC_COUNT
    uint32_t        mInitialSPIndex;    // savepoint marked right after creation
    vqlListNode     mAssociatedStmtList;
    uint32_t        mDescRecArraySize;
    ulnDescRec    **mDescRecArray;
    vqlListNode     mDescRecList;
    uint16_t        mDescRecCount;      // records in mDescRecList
    vqlListNode     mPDContextList;
    vqlListNode     mFreeDescRecList;   // the last removed is reused first
    struct ulnStmt *mStmt;              // the parent when it is a statement
} ulnDesc;

// A statement that uses the descriptor as its APD or ARD.
typedef struct ulnStmtAssociatedWithDesc {
    vqlListNode     mList;   // mData = the node
    struct ulnStmt *mStmt;
} ulnStmtAssociatedWithDesc;

/* ---- descriptors ---- */

int32_t ulnDescCreate(ulnObject *aParentObject, ulnDesc **aDesc, uint32_t aDescType, uint32_t aAllocType);
int32_t ulnDescInitialize(ulnDesc *aDesc, ulnObject *aParentObject);
int32_t ulnDescInitializeUserPart(ulnDesc *aDesc);
int32_t ulnDescDestroy(ulnDesc *aDesc);
int32_t ulnDescRollBackToInitial(ulnDesc *aDesc);

int32_t  ulnDescAddDescRec(ulnDesc *aDesc, ulnDescRec *aDescRec);
int32_t  ulnDescRemoveDescRec(ulnDesc *aDesc, ulnDescRec *aDescRec, uint32_t aKeep);
uint16_t ulnDescFindHighestBoundIndex(ulnDesc *aDesc, uint16_t aStartIndex);
// The record numbered aIndex, or null. Inline: SQLGetData reaches it on every call.
inline ulnDescRec *ulnDescGetDescRec(ulnDesc *aDesc, uint16_t aIndex)
{
    if (aIndex >= aDesc->mDescRecArraySize || aDesc->mDescRecArray == nullptr) {
        return nullptr;
    }
    return aDesc->mDescRecArray[aIndex];
}

int32_t ulnDescAddStmtToAssociatedStmtList(struct ulnStmt *aStmt, ulnDesc *aDesc);
int32_t ulnDescRemoveStmtFromAssociatedStmtList(struct ulnStmt *aStmt, ulnDesc *aDesc);
// Copies the descriptor's associations aside (on the heap), so that the descriptor's own
// memory can be rewound; Recover puts them back into it. *aSavepoint is aMemory's
// savepoint at the save, which Recover expects to find unchanged (aMemory is the
// parent's memory; nothing is allocated from it).
int32_t ulnDescSaveAssociatedStmtList(ulnDesc *aDesc, uluMemory *aMemory, vqlListNode *aSavedList,
                                      uint32_t *aSavepoint);
int32_t ulnDescRecoverAssociatedStmtList(ulnDesc *aDesc, uluMemory *aMemory, vqlListNode *aSavedList,
                                         uint32_t aSavepoint);

void ulnDescAddPDContext(ulnDesc *aDesc, ulnPDContext *aContext);
void ulnDescRemovePDContext(ulnDesc *aDesc, ulnPDContext *aContext);
void ulnDescRemoveAllPDContext(ulnDesc *aDesc);

int32_t ulnDescCheckConsistency(ulnDesc *aDesc);
void    ulnDescInitStatusArrayValues(ulnDesc *aDesc, uint32_t aStartIndex, uint32_t aArraySize, uint16_t aValue);

/* ---- records ---- */

int32_t ulnDescRecCreate(ulnDesc *aDesc, ulnDescRec **aDescRec);
void    ulnDescRecInitialize(ulnDesc *aDesc, ulnDescRec *aDescRec, uint16_t aIndex);
void    ulnDescRecInitOutParamBuffer(ulnDescRec *aDescRec);
void    ulnDescRecFinalizeOutParamBuffer(ulnDescRec *aDescRec);
int32_t ulnDescRecPrepareOutParamBuffer(ulnDescRec *aDescRec, uint32_t aNewSize, uint32_t aMTYPE);
void    ulnDescRecInitLobArray(ulnDescRec *aDescRec);
int32_t ulnDescRecArrangeLobArray(ulnDescRec *aDescRec, uint32_t aCount);
ulnLob *ulnDescRecGetLobElement(ulnDescRec *aDescRec, uint32_t aIndex);
// True when the length/indicator of row aRow (0-based) asks for data at execution.
vqp_bool_t ulnDescRecIsDataAtExecParam(ulnDescRec *aDescRec, uint32_t aRow);

void ulnDescRecSetDisplayName(ulnDescRec *aDescRec, const char *aName, uint32_t aLength);
void ulnDescRecSetColumnName(ulnDescRec *aDescRec, const char *aName, uint32_t aLength);
void ulnDescRecSetBaseColumnName(ulnDescRec *aDescRec, const char *aName, uint32_t aLength);
void ulnDescRecSetTableName(ulnDescRec *aDescRec, const char *aName, uint32_t aLength);
void ulnDescRecSetBaseTableName(ulnDescRec *aDescRec, const char *aName, uint32_t aLength);
void ulnDescRecSetSchemaName(ulnDescRec *aDescRec, const char *aName, uint32_t aLength);
void ulnDescRecSetCatalogName(ulnDescRec *aDescRec, const char *aName, uint32_t aLength);

/* ---- the field table ---- */

// How SQLGetDescField reads a field and SQLSetDescField treats it.
typedef enum ulnDescFieldGet {
    ULN_DESC_GET_INT16 = 0,
    ULN_DESC_GET_INT32,
    ULN_DESC_GET_POINTER,
    ULN_DESC_GET_TEXT,
    ULN_DESC_GET_HYC00,        // not supported
    ULN_DESC_GET_HY013         // an internal error names the getter
} ulnDescFieldGet;

typedef enum ulnDescFieldSet {
    ULN_DESC_SET_IGNORED = 0,     // accepted without any change
    ULN_DESC_SET_STORED,          // on every kind
    ULN_DESC_SET_STORED_APP,      // on APD and ARD; ignored on the others
    ULN_DESC_SET_STORED_NOT_IRD,  // on APD, ARD and IPD; ignored on an IRD
    ULN_DESC_SET_READ_ONLY,       // HY091
    ULN_DESC_SET_READ_ONLY_IRD,   // HY091 on an IRD; ignored on the others
    ULN_DESC_SET_HY013
} ulnDescFieldSet;

typedef struct ulnDescField {
    int16_t         mId;
    vqp_bool_t      mIsHeader;
    ulnDescFieldGet mGet;
    ulnDescFieldSet mSet;
} ulnDescField;

#define ULN_DESC_FIELD_COUNT 43
extern const ulnDescField gUlnDescFieldTable[ULN_DESC_FIELD_COUNT];
// The row of a field identifier, or null.
const ulnDescField *ulnDescFieldFind(int16_t aFieldId);

/* ---- API functions ---- */

int16_t ulnGetDescRec(ulnDesc *aDesc, int16_t aRecNumber, char *aName, int16_t aBufferLength, int16_t *aNameLength,
                      int16_t *aType, int16_t *aSubType, int32_t *aLength, int16_t *aPrecision, int16_t *aScale,
                      int16_t *aNullable);
int16_t ulnGetDescField(ulnDesc *aDesc, int16_t aRecNumber, int16_t aFieldId, void *aValue, int32_t aBufferLength,
                        int32_t *aStringLength);
int16_t ulnSetDescField(ulnDesc *aDesc, int16_t aRecNumber, int16_t aFieldId, void *aValue);
