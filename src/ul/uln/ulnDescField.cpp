// SQLGetDescRec, SQLGetDescField and SQLSetDescField.

#include <cstring>

#include "cm/cmt/cmt.h"
#include "core/vqe/vqe.h"
#include "ul/uln/ulnCallFrame.h"
#include "ul/uln/ulnBind.h"
#include "ul/uln/ulnColumn.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDesc.h"
#include "ul/uln/ulnStateMachine.h"
#include "ul/uln/ulnStmt.h"

namespace {

// The largest SQL_DESC_ARRAY_SIZE accepted on an APD; setHeaderField does not apply it to the
// other kinds.
constexpr uint32_t kApdArraySizeMax = 65535;

// Guards the entry points against a descriptor whose kind is outside the run from APD to IPD.
bool isDescKind(uint32_t aKind) { return aKind >= ULN_DESC_TYPE_APD && aKind <= ULN_DESC_TYPE_IPD; }

// Separates the two sides of a descriptor pair. On APD and ARD a type code is a C type and the
// application's pointers are stored; on IPD and IRD it is an SQL type and those pointers are
// ignored.
bool isApplicationDesc(const ulnDesc *aDesc)
{
    return aDesc->mObj.mDescType == ULN_DESC_TYPE_APD || aDesc->mObj.mDescType == ULN_DESC_TYPE_ARD;
}

// The connection the descriptor belongs to, or null when its parent is no connection or
// statement.
ulnDbc *connectionOf(ulnDesc *aDesc)
{
    ulnObject *sParent = aDesc->mParentObject;
    // The parent's type is checked before the connection is looked up, so a descriptor that was
    // created but not yet initialised, with no parent set, gives null here.
    if (sParent == nullptr || (sParent->mType != ULN_OBJ_TYPE_DBC && sParent->mType != ULN_OBJ_TYPE_STMT)) {
        return nullptr;
    }
    return ulnDiagFindDbc(&aDesc->mObj);
}

// Steps every getter shares: a descriptor the call can read, and whether an IRD has
// anything to describe yet. -1 when the call ends here with the context's code set.
int32_t checkReadable(ulnFnContext *aFnContext, ulnDesc *aDesc, uint8_t *aLongDataCompat)
{
    ulnDbc *sDbc = connectionOf(aDesc);
    // The kind and the connection are checked before the cursor, so an unusable descriptor is
    // reported as an invalid handle and not as one without data.
    if (!isDescKind(aDesc->mObj.mDescType) || sDbc == nullptr) {
        ulnError(aFnContext, ULN_EI_INVALID_HANDLE);
        return -1;
    }
    // An IRD describes a result, so until its statement's cursor is open the answer is
    // SQL_NO_DATA. No diagnostic is posted for it; the return code alone is set.
    if (aDesc->mObj.mDescType == ULN_DESC_TYPE_IRD && aDesc->mStmt != nullptr &&
        aDesc->mStmt->mCursor.mIsOpen != 1) {
        aFnContext->mSqlReturn = SQL_NO_DATA;
        return -1;
    }
    *aLongDataCompat = ulnDbcGetLongDataCompat(sDbc);
    return 0;
}

// The SQL type a record describes, as SQLGetDescRec and SQL_DESC_TYPE return it.
int16_t recordType(const ulnDescRec *aRec, uint8_t aLongDataCompat)
{
    int16_t sType = aRec->mMeta.mVerboseType;
    // A verbose type from ULN_TYPE_MT_BASE up is an internal type with that base added, so the
    // base is taken off before the mapping. Smaller values are SQL codes already.
    if (sType >= ULN_TYPE_MT_BASE) {
        sType = (int16_t)ulnTypeMap_MTYPE_SQL((uint32_t)(sType - ULN_TYPE_MT_BASE));
    }
    // The LOB mapping comes last so that it also sees codes that came from an internal type; the
    // connection's long-data setting decides its result.
    return ulnTypeMap_LOB_SQLTYPE(sType, aLongDataCompat);
}

// ULN_PARAM_INOUT_TYPE_MAX is what recordToSet gives a new record whose direction nobody has set,
// and it reads as an input parameter. A value outside the four cases gives 0.
int16_t parameterType(uint32_t aInOutType)
{
    switch (aInOutType) {
    case ULN_PARAM_INOUT_TYPE_INPUT:
    case ULN_PARAM_INOUT_TYPE_MAX:
        return SQL_PARAM_INPUT;
    case ULN_PARAM_INOUT_TYPE_OUTPUT:
        return SQL_PARAM_OUTPUT;
    case ULN_PARAM_INOUT_TYPE_IN_OUT:
        return SQL_PARAM_INPUT_OUTPUT;
    default:
        return 0;
    }
}

// Writes aText through the bounded string copy; the 32-bit length receives its length.
int32_t writeText(ulnFnContext *aFnContext, const char *aText, void *aValue, int32_t aBufferLength,
                  int32_t *aStringLength)
{
    // A negative length is refused before anything is written, and aStringLength is then left
    // untouched.
    if (aBufferLength < 0) {
        ulnError(aFnContext, ULN_EI_HY090_BUFFER_LENGTH, aBufferLength);
        return -1;
    }
    // The copy reports its length in 16 bits, which is dropped here. The caller gets the full text
    // length in 32 bits instead, even when the buffer is shorter: a text of 10 characters reports
    // 10 with a buffer of 5. A null text counts as length 0.
    int16_t sLength = -1;
    size_t sTextLength = aText == nullptr ? 0 : std::strlen(aText);
    ulnDataWriteStringToUserBuffer(aFnContext, aText, (int32_t)sTextLength, static_cast<char *>(aValue),
                                   aBufferLength, &sLength);
    if (aStringLength != nullptr) {
        *aStringLength = (int32_t)sTextLength;
    }
    return 0;
}

// The type is named at each call and fixes how many bytes reach the application, so changing it
// changes what callers see in their variable. Copying bytes also means the target needs no
// alignment. A null target is skipped and the call still succeeds.
template <typename T>
void writeValue(void *aValue, T aNumber)
{
    if (aValue != nullptr) {
        std::memcpy(aValue, &aNumber, sizeof(T));
    }
}

// Answers from the descriptor itself; no record is involved. Pointer fields return the stored
// address, not what it points to. An identifier without a case, which includes an unknown one
// asked for with record number 0, ends in HY013.
int32_t getHeaderField(ulnFnContext *aFnContext, ulnDesc *aDesc, int16_t aFieldId, void *aValue)
{
    switch (aFieldId) {
    case SQL_DESC_ARRAY_SIZE: writeValue<uint32_t>(aValue, aDesc->mArraySize); return 0;
    case SQL_DESC_ARRAY_STATUS_PTR: writeValue<void *>(aValue, aDesc->mArrayStatusPtr); return 0;
    case SQL_DESC_BIND_OFFSET_PTR: writeValue<void *>(aValue, aDesc->mBindOffsetPtr); return 0;
    case SQL_DESC_BIND_TYPE: writeValue<uint32_t>(aValue, aDesc->mBindType); return 0;
    case SQL_DESC_ROWS_PROCESSED_PTR: writeValue<void *>(aValue, aDesc->mRowsProcessedPtr); return 0;
    // mCount is the highest record number in use, so it counts gaps: records 1 and 5 give 5.
    case SQL_DESC_COUNT: writeValue<int16_t>(aValue, (int16_t)aDesc->mCount); return 0;
    case SQL_DESC_ALLOC_TYPE: writeValue<int16_t>(aValue, (int16_t)aDesc->mAllocType); return 0;
    default:
        ulnError(aFnContext, ULN_EI_HY013_MEMORY, "ulnGetDescHeaderField");
        return -1;
    }
}

int32_t getRecordField(ulnFnContext *aFnContext, ulnDescRec *aRec, const ulnDescField *aField, void *aValue,
                       int32_t aBufferLength, int32_t *aStringLength, uint8_t aCompat)
{
    // The field is null when an identifier unknown to the table came with a record number that
    // does exist.
    if (aField == nullptr || aField->mGet == ULN_DESC_GET_HY013) {
        ulnError(aFnContext, ULN_EI_HY013_MEMORY, "ulnGetDescRecordField");
        return -1;
    }
    // Unsupported fields are turned away by their table row, before the switch could find a case
    // for them.
    if (aField->mGet == ULN_DESC_GET_HYC00) {
        ulnError(aFnContext, ULN_EI_HYC00_NOT_IMPLEMENTED);
        return -1;
    }
    const ulnMeta &sMeta = aRec->mMeta;
    switch (aField->mId) {
    // The concise code gets the same LOB mapping as recordType, so both type fields follow the
    // connection's long-data setting.
    case SQL_DESC_CONCISE_TYPE: writeValue<int16_t>(aValue, ulnTypeMap_LOB_SQLTYPE(sMeta.mConciseType, aCompat)); return 0;
    case SQL_DESC_DISPLAY_SIZE: writeValue<uint32_t>(aValue, aRec->mDisplaySize); return 0;
    case SQL_DESC_UNSIGNED: writeValue<int16_t>(aValue, aRec->mUnsigned); return 0;
    case SQL_DESC_FIXED_PREC_SCALE: writeValue<int16_t>(aValue, sMeta.mFixedPrecScale); return 0;
    // The same answer for every record; whether a column can be updated is not tracked in the
    // record.
    case SQL_DESC_UPDATABLE: writeValue<int16_t>(aValue, SQL_ATTR_READWRITE_UNKNOWN); return 0;
    case SQL_DESC_SEARCHABLE: writeValue<int16_t>(aValue, aRec->mSearchable); return 0;
    case SQL_DESC_TYPE_NAME:
    // Both identifiers answer with mTypeName.
    case SQL_DESC_LOCAL_TYPE_NAME: return writeText(aFnContext, aRec->mTypeName, aValue, aBufferLength, aStringLength);
    case SQL_DESC_TABLE_NAME: return writeText(aFnContext, aRec->mTableName, aValue, aBufferLength, aStringLength);
    case SQL_DESC_SCHEMA_NAME: return writeText(aFnContext, aRec->mSchemaName, aValue, aBufferLength, aStringLength);
    case SQL_DESC_CATALOG_NAME: return writeText(aFnContext, aRec->mCatalogName, aValue, aBufferLength, aStringLength);
    case SQL_DESC_LABEL:
    // Both the label and the name come from the display name, which is also the name ulnGetDescRec
    // returns.
    case SQL_DESC_NAME: return writeText(aFnContext, aRec->mDisplayName, aValue, aBufferLength, aStringLength);
    case SQL_DESC_BASE_COLUMN_NAME: return writeText(aFnContext, aRec->mBaseColumnName, aValue, aBufferLength, aStringLength);
    case SQL_DESC_BASE_TABLE_NAME: return writeText(aFnContext, aRec->mBaseTableName, aValue, aBufferLength, aStringLength);
    case SQL_DESC_DATETIME_INTERVAL_PRECISION: writeValue<uint32_t>(aValue, sMeta.mDatetimeIntPrecision); return 0;
    case SQL_DESC_LITERAL_PREFIX: return writeText(aFnContext, aRec->mLiteralPrefix, aValue, aBufferLength, aStringLength);
    case SQL_DESC_LITERAL_SUFFIX: return writeText(aFnContext, aRec->mLiteralSuffix, aValue, aBufferLength, aStringLength);
    case SQL_DESC_PARAMETER_TYPE: writeValue<int16_t>(aValue, parameterType(aRec->mInOutType)); return 0;
    case SQL_DESC_TYPE: writeValue<int16_t>(aValue, recordType(aRec, aCompat)); return 0;
    case SQL_DESC_LENGTH: writeValue<uint32_t>(aValue, sMeta.mLength); return 0;
    case SQL_DESC_OCTET_LENGTH_PTR: writeValue<void *>(aValue, aRec->mOctetLengthPtr); return 0;
    case SQL_DESC_PRECISION: writeValue<int16_t>(aValue, sMeta.mPrecision); return 0;
    case SQL_DESC_SCALE: writeValue<int16_t>(aValue, sMeta.mScale); return 0;
    case SQL_DESC_DATETIME_INTERVAL_CODE: writeValue<int16_t>(aValue, sMeta.mDatetimeIntCode); return 0;
    case SQL_DESC_NULLABLE: writeValue<int16_t>(aValue, sMeta.mNullable); return 0;
    case SQL_DESC_INDICATOR_PTR: writeValue<void *>(aValue, aRec->mIndicatorPtr); return 0;
    case SQL_DESC_DATA_PTR: writeValue<void *>(aValue, aRec->mDataPtr); return 0;
    case SQL_DESC_UNNAMED: writeValue<int16_t>(aValue, aRec->mUnnamed); return 0;
    case SQL_DESC_OCTET_LENGTH: writeValue<uint32_t>(aValue, sMeta.mOctetLength); return 0;
    default:
        // Reached when the field table knows an identifier as readable but this switch has no case
        // for it, so a new table row needs a case here as well.
        ulnError(aFnContext, ULN_EI_HY013_MEMORY, "ulnGetDescRecordField");
        return -1;
    }
}

/* ---- setting ---- */

int32_t setHeaderField(ulnFnContext *aFnContext, ulnDesc *aDesc, const ulnDescField *aField, void *aValue)
{
    // Integer fields arrive in the pointer argument itself, not behind it, so the address is
    // converted to a number and never followed.
    uint32_t sNumber = (uint32_t)(uintptr_t)aValue;
    switch (aField->mSet) {
    case ULN_DESC_SET_READ_ONLY:
        ulnError(aFnContext, ULN_EI_HY091_READ_ONLY, (int32_t)aField->mId);
        return -1;
    // An IRD refuses the field, while the other kinds accept it and change nothing.
    case ULN_DESC_SET_READ_ONLY_IRD:
        if (aDesc->mObj.mDescType == ULN_DESC_TYPE_IRD) {
            ulnError(aFnContext, ULN_EI_HY091_READ_ONLY, (int32_t)aField->mId);
            return -1;
        }
        return 0;
    case ULN_DESC_SET_STORED:
        // Field 20 goes to mArraySize and any other header field marked ULN_DESC_SET_STORED goes
        // to mBindType. A further header field given that treatment in the table would therefore
        // overwrite the bind type unless it gets a branch here.
        if (aField->mId == 20) {
            // On an APD 65535 is taken and 65536 is refused with the old size kept; the other
            // kinds take any 32-bit number.
            if (aDesc->mObj.mDescType == ULN_DESC_TYPE_APD && sNumber > kApdArraySizeMax) {
                ulnError(aFnContext, ULN_EI_HY024_ARRAY_SIZE);
                return -1;
            }
            aDesc->mArraySize = sNumber;
        } else {
            aDesc->mBindType = sNumber;
        }
        return 0;
    // The remaining treatments succeed without storing anything.
    default:
        return 0;
    }
}

// The record the setter works on: the existing one, or one arranged in the statement's
// current descriptor of the same kind. Null with the diagnostic posted.
ulnDescRec *recordToSet(ulnFnContext *aFnContext, ulnDesc *aDesc, int16_t aRecNumber)
{
    // The sign is tested first because the cast would turn a negative number into a large one. A
    // number within mCount can still be a gap with no record, which then continues to the creation
    // below.
    if (aRecNumber >= 0 && (uint16_t)aRecNumber <= aDesc->mCount) {
        ulnDescRec *sRec = ulnDescGetDescRec(aDesc, (uint16_t)aRecNumber);
        if (sRec != nullptr) {
            return sRec;
        }
    }
    ulnStmt *sStmt = aDesc->mStmt;
    // A descriptor whose parent is a connection has no statement, so its existing records can be
    // changed but no new one can be made through here.
    if (sStmt == nullptr || aRecNumber < 0) {
        ulnError(aFnContext, ULN_EI_07009_DESC_INDEX, (int32_t)aRecNumber);
        return nullptr;
    }
    // The new record goes into the descriptor the statement uses now for this kind, which need not
    // be aDesc: an application may have put an explicit descriptor in its place.
    ulnDesc *sTarget = ulnStmtGetDescOfKind(sStmt, aDesc->mObj.mDescType);
    ulnDescRec *sRec = nullptr;
    if (sTarget == nullptr || ulnBindArrangeNewDescRec(sTarget, (uint16_t)aRecNumber, &sRec) != 0) {
        ulnError(aFnContext, ULN_EI_HY001_MEMORY, "ulnSetDescRecordField");
        return nullptr;
    }
    // An arranged record may be a recycled one, so its description is cleared and its direction
    // set to the unset value before it becomes visible in the array.
    ulnMetaInitialize(&sRec->mMeta);
    sRec->mInOutType = ULN_PARAM_INOUT_TYPE_MAX;
    // Adding the record can raise the target's mCount, so from here on the record counts as one in
    // use.
    if (ulnDescAddDescRec(sTarget, sRec) != 0) {
        cmtListAddLast(&sTarget->mFreeDescRecList, &sRec->mList);  // recycled by the next arrangement
        ulnError(aFnContext, ULN_EI_HY001_MEMORY, "ulnSetDescRecordField");
        return nullptr;
    }
    return sRec;
}

// Whether the field sets a record's type on this descriptor. The concise code does on
// every descriptor the application describes; an IRD keeps the server's description.
bool setsRecordType(const ulnDesc *aDesc, int16_t aFieldId)
{
    // True even on an IRD, where the concise code gives false.
    if (aFieldId == SQL_DESC_TYPE) {
        return true;
    }
    const ulnDescField *sField = ulnDescFieldFind(aFieldId);
    // The table's treatment is tested, not the identifier, so any field marked
    // ULN_DESC_SET_STORED_NOT_IRD is handled as one that sets the type and has its value checked
    // as a type code.
    return sField != nullptr && sField->mSet == ULN_DESC_SET_STORED_NOT_IRD &&
           aDesc->mObj.mDescType != ULN_DESC_TYPE_IRD;
}

// Checks a value the field cannot take before anything changes; a field that sets the
// record's type gives the internal type it names.
int32_t checkRecordValue(ulnFnContext *aFnContext, ulnDesc *aDesc, int16_t aFieldId, void *aValue,
                         uint32_t *aInternalType)
{
    // Other fields pass unchecked, and aInternalType keeps what the caller put in it.
    if (!setsRecordType(aDesc, aFieldId)) {
        return 0;
    }
    int16_t sCode = (int16_t)(intptr_t)aValue;
    // The same number is read as a C type on an application descriptor and as an SQL type on the
    // others, so each side has its own map, limit and SQLSTATE.
    if (isApplicationDesc(aDesc)) {
        *aInternalType = ulnTypeMap_SQLC_CTYPE(sCode);
        // A result at or above the limit means that the code names no known type.
        if (*aInternalType >= ULN_CTYPE_MAX) {
            ulnError(aFnContext, ULN_EI_HY003_APP_TYPE, (int32_t)sCode);
            return -1;
        }
    } else {
        *aInternalType = ulnTypeMap_SQL_MTYPE(sCode);
        if (*aInternalType >= ULN_MTYPE_MAX) {
            ulnError(aFnContext, ULN_EI_HY004_SQL_TYPE, (int32_t)sCode);
            return -1;
        }
    }
    return 0;
}

// Stores a value that checkRecordValue has already passed; nothing can fail here. Fields without a
// case, and pointers set on an IPD or IRD, are left unchanged without an error.
void setRecordField(ulnDesc *aDesc, ulnDescRec *aRec, int16_t aFieldId, void *aValue, uint32_t aInternalType)
{
    bool sApplication = isApplicationDesc(aDesc);
    int16_t sNumber = (int16_t)(intptr_t)aValue;
    switch (aFieldId) {
    case SQL_DESC_TYPE:
        // An application record keeps the code as given in both type fields besides the internal C
        // type. The others take just the internal type, and ulnSetDescField has the rest of an IPD
        // record rebuilt from it.
        if (sApplication) {
            aRec->mMeta.mCType = aInternalType;
            aRec->mMeta.mConciseType = sNumber;
            aRec->mMeta.mVerboseType = sNumber;
        } else {
            aRec->mMeta.mMType = aInternalType;
        }
        return;
    case SQL_DESC_CONCISE_TYPE:
        // A datetime or interval concise code stands for its verbose type and subcode.
        setRecordField(aDesc, aRec, SQL_DESC_TYPE, aValue, aInternalType);
        // Must follow the call above, which has just set the verbose type to the concise code;
        // here it is replaced by the verbose type proper and the subcode is added.
        if (sApplication) {
            aRec->mMeta.mVerboseType = ulnTypeGetOdbcVerboseType(sNumber);
            aRec->mMeta.mDatetimeIntCode = ulnTypeGetOdbcDatetimeIntCode(sNumber);
        }
        return;
    case SQL_DESC_OCTET_LENGTH_PTR:
        if (sApplication) {
            aRec->mOctetLengthPtr = static_cast<int32_t *>(aValue);
        }
        return;
    case SQL_DESC_PRECISION:
        // ULN_MTYPE_MAX is no valid type, so the bind information no longer names the type it held
        // before the change. Setting the data pointer does the same.
        ulnBindInfoSetType(&aRec->mBindInfo, ULN_MTYPE_MAX);
        aRec->mMeta.mPrecision = sNumber;
        return;
    case SQL_DESC_SCALE:
        aRec->mMeta.mScale = sNumber;
        return;
    case SQL_DESC_INDICATOR_PTR:
        if (sApplication) {
            aRec->mIndicatorPtr = static_cast<int32_t *>(aValue);
        }
        return;
    case SQL_DESC_DATA_PTR:
        if (sApplication) {
            ulnBindInfoSetType(&aRec->mBindInfo, ULN_MTYPE_MAX);
            aRec->mDataPtr = aValue;
        }
        return;
    default:
        return;
    }
}

}  // namespace

// Reads several fields of one record at once; each output pointer may be null and is then skipped.
// The checks come before the first write, so a refused call leaves the outputs alone.
int16_t ulnGetDescRec(ulnDesc *aDesc, int16_t aRecNumber, char *aName, int16_t aBufferLength, int16_t *aNameLength,
                      int16_t *aType, int16_t *aSubType, int32_t *aLength, int16_t *aPrecision, int16_t *aScale,
                      int16_t *aNullable)
{
    ulnCallFrame sFrame(ULN_FID_GETDESCREC, aDesc, ULN_OBJ_TYPE_DESC, __func__);
    ulnFnContext &sFnContext = sFrame.mFnContext;
    uint8_t sCompat = 0;
    // The descriptor is read only after the frame was entered; the order of the two conditions
    // matters.
    if (!sFrame.entered() || checkReadable(&sFnContext, aDesc, &sCompat) != 0) {
        return sFrame.leave();
    }
    // Past the end is the normal stop for a caller that steps through the records, so it is
    // SQL_NO_DATA and not an error. With mCount 3, record 4 ends this way, while 0 and -1 get
    // 07009.
    if (aRecNumber > (int32_t)aDesc->mCount) {
        sFnContext.mSqlReturn = SQL_NO_DATA;
        return sFrame.leave();
    }
    if (aRecNumber < 1) {
        ulnError(&sFnContext, ULN_EI_07009_DESC_INDEX, (int32_t)aRecNumber);
        return sFrame.leave();
    }
    ulnDescRec *sRec = ulnDescGetDescRec(aDesc, (uint16_t)aRecNumber);
    // A gap below mCount: the number is in range but no record was made for it.
    if (sRec == nullptr) {
        ulnError(&sFnContext, ULN_EI_HY013_MEMORY, "ulnColAttribute2");
        return sFrame.leave();
    }
    // The buffer length matters only when there is a buffer, so a negative one passes with a null
    // name.
    if (aName != nullptr && aBufferLength < 0) {
        ulnError(&sFnContext, ULN_EI_HY090_BUFFER_LENGTH, (int32_t)aBufferLength);
        return sFrame.leave();
    }
    ulnDataWriteStringToUserBuffer(&sFnContext, sRec->mDisplayName, (int32_t)std::strlen(sRec->mDisplayName), aName,
                                   aBufferLength, aNameLength);
    int16_t sType = 0;
    if (aType != nullptr) {
        sType = recordType(sRec, sCompat);
        *aType = sType;
    }
    if (aSubType != nullptr) {
        *aSubType = aType != nullptr && (sType == 9 || sType == 10) ? sRec->mMeta.mDatetimeIntCode : 0;
    }
    if (aLength != nullptr) {
        *aLength = (int32_t)(sRec->mMeta.mOctetLength + 1);
    }
    if (aPrecision != nullptr) {
        *aPrecision = sRec->mMeta.mPrecision;
    }
    if (aScale != nullptr) {
        *aScale = sRec->mMeta.mScale;
    }
    if (aNullable != nullptr) {
        *aNullable = sRec->mMeta.mNullable;
    }
    return sFrame.leave();
}

int16_t ulnGetDescField(ulnDesc *aDesc, int16_t aRecNumber, int16_t aFieldId, void *aValue, int32_t aBufferLength,
                        int32_t *aStringLength)
{
    ulnCallFrame sFrame(ULN_FID_SETDESCFIELD, aDesc, ULN_OBJ_TYPE_DESC, __func__);
    ulnFnContext &sFnContext = sFrame.mFnContext;
    uint8_t sCompat = 0;
    if (!sFrame.entered() || checkReadable(&sFnContext, aDesc, &sCompat) != 0) {
        return sFrame.leave();
    }
    // Unlike ulnGetDescRec, a number past mCount is an error here, and this holds for header
    // fields too.
    if (aRecNumber > (int32_t)aDesc->mCount) {
        ulnError(&sFnContext, ULN_EI_07009_DESC_INDEX, (int32_t)aRecNumber);
        return sFrame.leave();
    }
    const ulnDescField *sField = ulnDescFieldFind(aFieldId);
    // An identifier missing from the table counts as a header field with record number 0 and as a
    // record field otherwise. Either way it goes on to a getter that posts HY013, unless the
    // record itself is missing.
    bool sHeader = sField != nullptr ? sField->mIsHeader == VQP_TRUE : aRecNumber == 0;
    if (sHeader) {
        if (aRecNumber != 0) {
            ulnError(&sFnContext, ULN_EI_07009_DESC_INDEX, (int32_t)aRecNumber);
        } else {
            // The result is not needed: a failure has already been posted in the context, and
            // leaving the frame turns that into the return code.
            getHeaderField(&sFnContext, aDesc, aFieldId, aValue);
        }
        return sFrame.leave();
    }
    // The bookmark record, number 0, cannot be read through this call and is reported like a
    // missing one.
    ulnDescRec *sRec = aRecNumber >= 1 ? ulnDescGetDescRec(aDesc, (uint16_t)aRecNumber) : nullptr;
    if (sRec == nullptr) {
        ulnError(&sFnContext, ULN_EI_07009_DESC_INDEX, (int32_t)aRecNumber);
        return sFrame.leave();
    }
    getRecordField(&sFnContext, sRec, sField, aValue, aBufferLength, aStringLength, sCompat);
    return sFrame.leave();
}

// Everything that can be refused is checked before a record is looked up or made: kind, field,
// connection and then type code. A rejected value therefore leaves no new record that would raise
// mCount.
int16_t ulnSetDescField(ulnDesc *aDesc, int16_t aRecNumber, int16_t aFieldId, void *aValue)
{
    ulnCallFrame sFrame(ULN_FID_SETDESCFIELD, aDesc, ULN_OBJ_TYPE_DESC, __func__);
    if (!sFrame.entered()) {
        return sFrame.result();
    }
    ulnFnContext &sFnContext = sFrame.mFnContext;
    if (!isDescKind(aDesc->mObj.mDescType)) {
        ulnError(&sFnContext, ULN_EI_INVALID_HANDLE);
        return sFrame.leave();
    }
    const ulnDescField *sField = ulnDescFieldFind(aFieldId);
    if (sField == nullptr || sField->mSet == ULN_DESC_SET_HY013) {
        ulnError(&sFnContext, ULN_EI_HY013_MEMORY, "");
        return sFrame.leave();
    }
    // Header fields end here, and aRecNumber is not looked at for them.
    if (sField->mIsHeader == VQP_TRUE) {
        setHeaderField(&sFnContext, aDesc, sField, aValue);
        return sFrame.leave();
    }
    // A field taken without being stored makes no record either: a record the application
    // never bound would count as a bound parameter or column from then on.
    if (sField->mSet == ULN_DESC_SET_IGNORED) {
        // The number is still checked for its sign, but one past mCount is accepted, as no record
        // is needed.
        if (aRecNumber < 0) {
            ulnError(&sFnContext, ULN_EI_07009_DESC_INDEX, (int32_t)aRecNumber);
        }
        return sFrame.leave();
    }
    ulnDbc *sDbc = connectionOf(aDesc);
    if (sDbc == nullptr) {
        ulnError(&sFnContext, ULN_EI_INVALID_HANDLE);
        return sFrame.leave();
    }
    // Stays 0 for a field that sets no type; setRecordField then makes no use of it, apart from
    // the case stopped below.
    uint32_t sInternalType = 0;
    if (checkRecordValue(&sFnContext, aDesc, aFieldId, aValue, &sInternalType) != 0) {
        return sFrame.leave();
    }
    // The record may belong to another descriptor than aDesc, though of the same kind, so the
    // tests on aDesc's kind below hold for it too.
    ulnDescRec *sRec = recordToSet(&sFnContext, aDesc, aRecNumber);
    if (sRec == nullptr) {
        return sFrame.leave();
    }
    // This is the concise code on an IRD, accepted without effect. Its value was not mapped, so
    // going on would write the internal type 0 over the server's description.
    if (aFieldId == SQL_DESC_CONCISE_TYPE && !setsRecordType(aDesc, aFieldId)) {
        return sFrame.leave();
    }
    setRecordField(aDesc, sRec, aFieldId, aValue, sInternalType);
    // The IPD's description is rebuilt from its type, which either type field sets.
    int16_t sRebuiltField = setsRecordType(aDesc, aFieldId) ? (int16_t)SQL_DESC_TYPE : aFieldId;
    // An IRD is not rebuilt, and an IPD without a statement cannot be, as both calls below work
    // through the statement and the parameter number.
    if (aDesc->mObj.mDescType == ULN_DESC_TYPE_IPD && aDesc->mStmt != nullptr &&
        (sRebuiltField == SQL_DESC_TYPE || sRebuiltField == SQL_DESC_PRECISION || sRebuiltField == SQL_DESC_SCALE)) {
        int32_t sNumber = (int32_t)(intptr_t)aValue;
        ulnMetaBuild4IpdByStmt(aDesc->mStmt, (uint16_t)aRecNumber, sRebuiltField, sNumber);
        ulnMetaAdjustIpdByStmt(sDbc, aDesc->mStmt, (uint16_t)aRecNumber, (uint32_t)sNumber);
    }
    // A parameter counts once both its records exist, whichever the application set last.
    if ((aDesc->mObj.mDescType == ULN_DESC_TYPE_IPD || aDesc->mObj.mDescType == ULN_DESC_TYPE_APD) &&
        aDesc->mStmt != nullptr) {
        // Runs for every stored APD or IPD field, not just for types, because recordToSet may have
        // made the missing record of the pair for any of them.
        ulnBindAdjustStmtInfo(aDesc->mStmt);
    }
    return sFrame.leave();
}
