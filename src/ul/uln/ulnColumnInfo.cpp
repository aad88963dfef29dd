// Column and parameter information from the server. See ulnColumnInfo.h.
#include "ul/uln/ulnColumnInfo.h"

#include "cm/cmi/cmi.h"
#include "cm/cme/cme.h"
#include "cm/cmn/cmn.h"
#include "core/vqi/vqi.h"
#include "ul/uln/uln.h"
#include "ul/uln/ulnBind.h"
#include "ul/uln/ulnCallback.h"
#include "ul/uln/ulnCharSet.h"
#include "ul/uln/ulnTypes.h"

#include <cstring>

namespace {

// Decodes the server's column and parameter descriptions into descriptor records. The callbacks
// wrap the link in a ulnInfoReader, read the head of the reply, and check that it belongs to the
// statement being served. Columns go through ulnInfoFillColumn into the IRD, parameters into the
// IPD unless a record is already there. The reply is a byte stream without resynchronisation, so
// an entry that cannot be stored must still be read to its end. Problems with an entry are posted
// as diagnostics and the callback returns 0; -1 is kept for a failed read.
constexpr uint32_t ULN_INFO_NAME_COUNT = 7;
// Type 4, language 4, arguments 1, precision 4, scale 4 and flags 1 make 18 bytes. The sum must
// match the reads in ulnInfoFillColumn.
constexpr uint32_t ULN_INFO_FIXED_SIZE = 18;                   // type .. flags of a column entry

// The server's type ids the row decoder has no layout for, though the type table names them.
constexpr int32_t ULN_MTD_ID_NUMBER = 10002;
constexpr int32_t ULN_MTD_ID_GEOMETRY = 10003;

// The order is that of the names in the reply: ulnInfoFillColumn gives the i-th name read to the
// i-th setter.
const ulnDescRecNameSetter gUlnColumnNameSetters[ULN_INFO_NAME_COUNT] = {
    ulnDescRecSetDisplayName,   ulnDescRecSetColumnName, ulnDescRecSetBaseColumnName, ulnDescRecSetTableName,
    ulnDescRecSetBaseTableName, ulnDescRecSetSchemaName, ulnDescRecSetCatalogName,
};

// Carries the link and its reading rules through the helpers. mIPCDA has three effects: a reply
// cannot continue in another block, LOB columns are refused, and a column entry ends with a 4-byte
// slot size.
struct ulnInfoReader {
    cmiProtocolContext *mPt;
    int64_t             mTimeout;
    bool                mIPCDA;
};

// Reads (or skips, aDest null) aLength bytes of the reply, continuing into the next block
// of the message when the value runs on; a reply that ends first fails instead of waiting.
int32_t ulnInfoRead(ulnInfoReader *aReader, void *aDest, uint32_t aLength)
{
    // With 3 bytes left and 4 wanted, the read goes on if another block follows. In the last
    // block, or on an IPCDA link, it fails at once, since waiting for more bytes would last until
    // the time-out.
    if (cmiReadLeft(aReader->mPt) < aLength &&
        (aReader->mIPCDA || cmpHeaderIsLastBlock(&aReader->mPt->mReadHeader) == VQP_TRUE)) {
        VQI_SET_ERROR(CME_ERR_PROTOCOL_MARSHAL);
        return -1;
    }
    return aDest != nullptr ? cmiSplitRead(aReader->mPt, aLength, aDest, aReader->mTimeout)
                            : cmiSplitSkipRead(aReader->mPt, aLength, aReader->mTimeout);
}

int32_t ulnInfoReadU8(ulnInfoReader *aReader, uint8_t *aValue)
{
    return ulnInfoRead(aReader, aValue, 1);
}

int32_t ulnInfoReadU16(ulnInfoReader *aReader, uint16_t *aValue)
{
    // The high byte comes first, whatever the host's order: 01 02 gives 258. On failure *aValue is
    // left untouched.
    uint8_t sBytes[2];
    if (ulnInfoRead(aReader, sBytes, 2) != 0) {
        return -1;
    }
    *aValue = static_cast<uint16_t>(sBytes[0] << 8 | sBytes[1]);
    return 0;
}

int32_t ulnInfoReadU32(ulnInfoReader *aReader, uint32_t *aValue)
{
    // High byte first: 00 00 27 12 gives 10002. The casts before the shifts keep a first byte of
    // 0x80 or more out of the sign bit of an int.
    uint8_t sBytes[4];
    if (ulnInfoRead(aReader, sBytes, 4) != 0) {
        return -1;
    }
    *aValue = static_cast<uint32_t>(sBytes[0]) << 24 | static_cast<uint32_t>(sBytes[1]) << 16 |
              static_cast<uint32_t>(sBytes[2]) << 8 | sBytes[3];
    return 0;
}

ulnInfoReader ulnInfoReaderOf(cmiProtocolContext *aPt, ulnDbc *aDbc)
{
    ulnInfoReader sReader{};
    sReader.mPt = aPt;
    // Without a connection the wait is practically unlimited and the link is treated as an
    // ordinary one.
    sReader.mTimeout = aDbc != nullptr ? aDbc->mConnectionTimeoutUsec : INT64_MAX;
    sReader.mIPCDA = aDbc != nullptr && aDbc->mCmiLinkImpl == CMN_LINK_IMPL_IPCDA;
    return sReader;
}

// The reader of a reply a callback gets: the connection of the call being answered sets
// its time-out and whether the reply lies in a shared-memory block.
ulnInfoReader ulnInfoReaderOfReply(cmiProtocolContext *aPt, void *aUserContext)
{
    ulnFnContext *sFnContext = static_cast<ulnFnContext *>(aUserContext);
    return ulnInfoReaderOf(aPt, sFnContext != nullptr ? ulnDiagFindDbc(sFnContext->mHandle.mObj) : nullptr);
}

// The head of a column description reply: statement id, result set and a 16-bit field
// (the column number, or the count of a list).
int32_t ulnInfoReadColumnHead(ulnInfoReader *aReader, uint32_t *aStatementId, uint16_t *aResultSet,
                              uint16_t *aField)
{
    // The || chain reads the fields in wire order and stops at the first failure; together they
    // take 8 bytes.
    return ulnInfoReadU32(aReader, aStatementId) != 0 || ulnInfoReadU16(aReader, aResultSet) != 0 ||
                   ulnInfoReadU16(aReader, aField) != 0
               ? -1
               : 0;
}

ulnStmt *ulnInfoStmtOf(void *aUserContext)
{
    ulnFnContext *sFnContext = static_cast<ulnFnContext *>(aUserContext);
    // The object type is tested before the handle is used as a statement. A null result makes the
    // callbacks ignore the reply's content, not fail.
    if (sFnContext == nullptr || sFnContext->mHandle.mObj == nullptr ||
        sFnContext->mHandle.mObj->mType != ULN_OBJ_TYPE_STMT) {
        return nullptr;
    }
    return sFnContext->mHandle.mStmt;
}

// The MTYPE of a described server type, or ULN_MTYPE_MAX when the driver cannot take
// values of it on this link.
ulnMTYPE ulnInfoMTYPE(int32_t aMtdType, bool aIPCDA)
{
    // Tested ahead of the type table, which would return a usable MTYPE for these two.
    if (aMtdType == ULN_MTD_ID_NUMBER || aMtdType == ULN_MTD_ID_GEOMETRY) {
        return ULN_MTYPE_MAX;
    }
    ulnMTYPE sMTYPE = ulnTypeMap_MTD_MTYPE(aMtdType);
    if (aIPCDA && ulnTypeIsLob(sMTYPE)) {
        return ULN_MTYPE_MAX;
    }
    return sMTYPE;
}

// Skips the rest of one column entry behind its fixed fields.
int32_t ulnInfoSkipNames(ulnInfoReader *aReader)
{
    // A name is a length byte followed by that many bytes, so a name of 4 characters in a
    // single-byte set takes 5 bytes and an empty one takes 1.
    for (uint32_t i = 0; i < ULN_INFO_NAME_COUNT; i++) {
        uint8_t sLength = 0;
        if (ulnInfoReadU8(aReader, &sLength) != 0 || ulnInfoRead(aReader, nullptr, sLength) != 0) {
            return -1;
        }
    }
    return aReader->mIPCDA ? ulnInfoRead(aReader, nullptr, 4) : 0;
}

int32_t ulnInfoSkipEntry(ulnInfoReader *aReader)
{
    if (ulnInfoRead(aReader, nullptr, ULN_INFO_FIXED_SIZE) != 0) {
        return -1;
    }
    return ulnInfoSkipNames(aReader);
}

void ulnInfoSetTypeTexts(ulnDescRec *aDescRec, ulnMTYPE aMTYPE)
{
    aDescRec->mSearchable = static_cast<int16_t>(ulnTypeGetInfoSearchable(aMTYPE));
    aDescRec->mLiteralPrefix = ulnTypeGetInfoLiteralPrefix(aMTYPE);
    aDescRec->mLiteralSuffix = ulnTypeGetInfoLiteralSuffix(aMTYPE);
    aDescRec->mTypeName = ulnTypeGetInfoName(aMTYPE);
    // The display size depends on mMeta, so the meta data must be built before this function is
    // called.
    aDescRec->mDisplaySize = static_cast<uint32_t>(ulnTypeGetDisplaySize(aMTYPE, &aDescRec->mMeta));
}

// Outcome of filling one column.
enum ulnInfoFill : int32_t {
    ULN_INFO_FILLED = 0,
    ULN_INFO_STOPPED = 1,   // a diagnostic was posted: this entry and the later ones are skipped
    ULN_INFO_LINK_FAILED = -1,
};

// Reads one column entry into IRD record aColumn. On ULN_INFO_STOPPED the whole entry
// has been read, so that the caller skips the later ones in step.
ulnInfoFill ulnInfoFillColumn(ulnFnContext *aFnContext, ulnInfoReader *aReader, ulnStmt *aStmt, uint16_t aColumn)
{
    uint32_t sType = 0, sLanguage = 0, sPrecision = 0, sScale = 0;
    uint8_t  sArguments = 0, sFlags = 0;
    if (ulnInfoReadU32(aReader, &sType) != 0 || ulnInfoReadU32(aReader, &sLanguage) != 0 ||
        ulnInfoReadU8(aReader, &sArguments) != 0 || ulnInfoReadU32(aReader, &sPrecision) != 0 ||
        ulnInfoReadU32(aReader, &sScale) != 0 || ulnInfoReadU8(aReader, &sFlags) != 0) {
        return ULN_INFO_LINK_FAILED;
    }
    ulnMTYPE sMTYPE = ulnInfoMTYPE(static_cast<int32_t>(sType), aReader->mIPCDA);
    if (sMTYPE >= ULN_MTYPE_MAX) {
        (void)ulnError(aFnContext, ULN_EI_HY000_UNHANDLED_TYPE, static_cast<int32_t>(sType));
        // The fixed fields are already consumed, so just the names, and the slot size on IPCDA,
        // remain to be skipped.
        if (ulnInfoSkipNames(aReader) != 0) {
            return ULN_INFO_LINK_FAILED;
        }
        return ULN_INFO_STOPPED;
    }
    ulnDesc    *sIrd = ulnStmtGetIrd(aStmt);
    ulnDescRec *sRecord = nullptr;
    if (sIrd == nullptr || ulnBindArrangeNewDescRec(sIrd, aColumn, &sRecord) != 0) {
        (void)ulnError(aFnContext, ULN_EI_HY001_MEMORY, "ulnCallbackColumnInfoGetResult");
        return ulnInfoSkipNames(aReader) != 0 ? ULN_INFO_LINK_FAILED : ULN_INFO_STOPPED;
    }
    ulnDbc *sDbc = aStmt->mParentDbc;
    ulnMetaBuild4Ird(sDbc, &sRecord->mMeta, sMTYPE, sPrecision, sScale, sFlags);
    sRecord->mMeta.mLanguage = sLanguage;
    ulnInfoSetTypeTexts(sRecord, sMTYPE);
    for (uint32_t i = 0; i < ULN_INFO_NAME_COUNT; i++) {
        uint8_t sReadOk = 1;
        if (ulnBindSetDescRecName(aReader->mPt, sRecord, gUlnColumnNameSetters[i], aFnContext, &sReadOk) != 0) {
            // sReadOk separates two failures: 0 means the bytes could not be read and the stream
            // is lost; 1 means the name was read but could not be converted, so reading can go on.
            if (sReadOk == 0) {
                return ULN_INFO_LINK_FAILED;
            }
            (void)ulnError(aFnContext, ULN_EI_HY001_MEMORY, "ulnCallbackColumnInfoGetResult");
            // Skip the names left of this entry so that the next read is in step.
            for (uint32_t j = i + 1; j < ULN_INFO_NAME_COUNT; j++) {
                // If name 2 failed, names 3 to 6 are still in the stream and are passed over here.
                uint8_t sLength = 0;
                if (ulnInfoReadU8(aReader, &sLength) != 0 || ulnInfoRead(aReader, nullptr, sLength) != 0) {
                    return ULN_INFO_LINK_FAILED;
                }
            }
            if (aReader->mIPCDA && ulnInfoRead(aReader, nullptr, 4) != 0) {
                return ULN_INFO_LINK_FAILED;
            }
            (void)ulnDescAddDescRec(sIrd, sRecord);
            return ULN_INFO_STOPPED;
        }
    }
    if (aReader->mIPCDA && ulnInfoReadU32(aReader, &sRecord->mSlotSize) != 0) {
        return ULN_INFO_LINK_FAILED;
    }
    // The record joins the IRD after its entry is completely read, so a failure here leaves the
    // stream in step.
    if (ulnDescAddDescRec(sIrd, sRecord) != 0) {
        (void)ulnError(aFnContext, ULN_EI_HY001_MEMORY, "ulnCallbackColumnInfoGetResult");
        return ULN_INFO_STOPPED;
    }
    return ULN_INFO_FILLED;
}

bool ulnInfoMatches(ulnStmt *aStmt, uint32_t aStatementId, uint16_t aResultSetNumber)
{
    // Both numbers must agree, which keeps a reply for another statement, or for another result
    // set of this one, out of the current IRD.
    return aStmt != nullptr && aStmt->mStatementID == aStatementId &&
           aStmt->mCurrentResultSetNumber == aResultSetNumber;
}

} // namespace

// Reads one name, converts it from the database set to the client set and passes it to aSetter. A
// return of -1 alone does not tell whether the stream is still usable; *aReadOk does, as it
// becomes 1 once the bytes are in. aFnContext must not be null.
int32_t ulnBindSetDescRecName(cmiProtocolContext *aPtContext, ulnDescRec *aDescRec, ulnDescRecNameSetter aSetter,
                              ulnFnContext *aFnContext, uint8_t *aReadOk)
{
    ulnDbc       *sDbc = ulnDiagFindDbc(aFnContext->mHandle.mObj);
    ulnInfoReader sReader = ulnInfoReaderOf(aPtContext, sDbc);
    // The one-byte length is at most 255, which leaves room for the terminator.
    char          sName[256];
    uint8_t       sLength = 0;
    *aReadOk = 0;
    if (ulnInfoReadU8(&sReader, &sLength) != 0 || ulnInfoRead(&sReader, sName, sLength) != 0) {
        return -1;
    }
    *aReadOk = 1;
    sName[sLength] = '\0';
    ulnCharSet sCharSet;
    ulnCharSetInitialize(&sCharSet);
    int32_t sRc = ulnCharSetConvert(&sCharSet, aFnContext, nullptr, sDbc != nullptr ? sDbc->mDatabaseLangModule : nullptr,
                                    sDbc != nullptr ? sDbc->mClientLangModule : nullptr, sName, sLength, 0);
    if (sRc == 0) {
        // The text lies in sName or in the record's own buffer and is gone after
        // ulnCharSetFinalize and the return, so the setter has to run before them.
        aSetter(aDescRec, reinterpret_cast<const char *>(ulnCharSetGetConvertedText(&sCharSet)),
                static_cast<uint32_t>(ulnCharSetGetConvertedTextLen(&sCharSet)));
    }
    ulnCharSetFinalize(&sCharSet);
    return sRc == 0 ? 0 : -1;
}

int ulnCallbackColumnInfoGetResult(cmiProtocolContext *aPtContext, cmiProtocol *aProtocol, void *aOwner,
                                   void *aUserContext)
{
    (void)aProtocol;
    (void)aOwner;
    ulnFnContext *sFnContext = static_cast<ulnFnContext *>(aUserContext);
    ulnStmt      *sStmt = ulnInfoStmtOf(aUserContext);
    ulnInfoReader sReader = ulnInfoReaderOfReply(aPtContext, aUserContext);
    uint32_t      sStatementId = 0;
    uint16_t      sResultSet = 0;
    uint16_t      sColumn = 0;
    if (ulnInfoReadColumnHead(&sReader, &sStatementId, &sResultSet, &sColumn) != 0) {
        return -1;
    }
    if (!ulnInfoMatches(sStmt, sStatementId, sResultSet)) {
        return ulnInfoSkipEntry(&sReader);
    }
    // A stopped entry returns 0 like a filled one: its diagnostic is posted and the stream is in
    // step.
    return ulnInfoFillColumn(sFnContext, &sReader, sStmt, sColumn) == ULN_INFO_LINK_FAILED ? -1 : 0;
}

int ulnCallbackColumnInfoGetListResult(cmiProtocolContext *aPtContext, cmiProtocol *aProtocol, void *aOwner,
                                       void *aUserContext)
{
    (void)aProtocol;
    (void)aOwner;
    ulnFnContext *sFnContext = static_cast<ulnFnContext *>(aUserContext);
    ulnStmt      *sStmt = ulnInfoStmtOf(aUserContext);
    ulnInfoReader sReader = ulnInfoReaderOfReply(aPtContext, aUserContext);
    uint32_t      sStatementId = 0;
    uint16_t      sResultSet = 0;
    uint16_t      sCount = 0;
    if (ulnInfoReadColumnHead(&sReader, &sStatementId, &sResultSet, &sCount) != 0) {
        return -1;
    }
    bool sFilling = ulnInfoMatches(sStmt, sStatementId, sResultSet);
    if (sFilling && sStmt->mParentStmt != nullptr) {
        // The hidden rowset statement of a keyset cursor has the bookmark as column 0.
        ulnDescRec *sBookmark = nullptr;
        ulnDesc    *sIrd = ulnStmtGetIrd(sStmt);
        if (sIrd == nullptr || ulnBindArrangeNewDescRec(sIrd, 0, &sBookmark) != 0 ||
            ulnDescAddDescRec(sIrd, sBookmark) != 0) {
            (void)ulnError(sFnContext, ULN_EI_HY001_MEMORY, "ulnCallbackColumnInfoGetResult");
            sFilling = false;
        }
    }
    // List entries carry no column number, so position supplies it, starting at 1. The 32-bit
    // counter matters: a 16-bit one would wrap at a count of 65535 and the loop would not end.
    for (uint32_t sColumn = 1; sColumn <= sCount; sColumn++) {
        if (!sFilling) {
            if (ulnInfoSkipEntry(&sReader) != 0) {
                return -1;
            }
            continue;
        }
        ulnInfoFill sFill = ulnInfoFillColumn(sFnContext, &sReader, sStmt, static_cast<uint16_t>(sColumn));
        if (sFill == ULN_INFO_LINK_FAILED) {
            return -1;
        }
        // After the first entry that cannot be stored, the rest are skipped. With 3 columns and an
        // unhandled type in the second, column 1 is filled, 2 gets a diagnostic, 3 is read over,
        // and the result is 0.
        sFilling = sFill == ULN_INFO_FILLED;
    }
    return 0;
}

int ulnCallbackParamInfoGetResult(cmiProtocolContext *aPtContext, cmiProtocol *aProtocol, void *aOwner,
                                  void *aUserContext)
{
    (void)aProtocol;
    (void)aOwner;
    ulnFnContext *sFnContext = static_cast<ulnFnContext *>(aUserContext);
    ulnStmt      *sStmt = ulnInfoStmtOf(aUserContext);
    ulnInfoReader sReader = ulnInfoReaderOfReply(aPtContext, aUserContext);
    uint32_t      sStatementId = 0, sType = 0, sLanguage = 0, sPrecision = 0, sScale = 0;
    uint16_t      sNumber = 0;
    uint8_t       sArguments = 0, sDirection = 0, sSpare = 0;
    // The entry is read completely, 25 bytes without names or slot size, before anything is
    // decided, so each later return of 0 leaves the stream in step.
    if (ulnInfoReadU32(&sReader, &sStatementId) != 0 || ulnInfoReadU16(&sReader, &sNumber) != 0 ||
        ulnInfoReadU32(&sReader, &sType) != 0 || ulnInfoReadU32(&sReader, &sLanguage) != 0 ||
        ulnInfoReadU8(&sReader, &sArguments) != 0 || ulnInfoReadU32(&sReader, &sPrecision) != 0 ||
        ulnInfoReadU32(&sReader, &sScale) != 0 || ulnInfoReadU8(&sReader, &sDirection) != 0 ||
        ulnInfoReadU8(&sReader, &sSpare) != 0) {
        return -1;
    }
    // Parameters belong to the statement and not to a result set, so the statement id alone is
    // compared.
    if (sStmt == nullptr || sStmt->mStatementID != sStatementId) {
        return 0;
    }
    ulnDesc *sIpd = ulnStmtGetIpd(sStmt);
    if (sIpd == nullptr) {
        (void)ulnError(sFnContext, ULN_EI_HY013_MEMORY, "ulnCallbackParamInfoGetResult");
        return 0;
    }
    if (ulnDescGetDescRec(sIpd, sNumber) != nullptr) {
        return 0;   // the application's binding wins
    }
    ulnMTYPE sMTYPE = ulnInfoMTYPE(static_cast<int32_t>(sType), sReader.mIPCDA);
    if (sMTYPE >= ULN_MTYPE_MAX) {
        (void)ulnError(sFnContext, ULN_EI_HY000_UNHANDLED_TYPE, static_cast<int32_t>(sType));
        return 0;
    }
    ulnDescRec *sRecord = nullptr;
    if (ulnDescRecCreate(sIpd, &sRecord) != 0) {
        (void)ulnError(sFnContext, ULN_EI_HY001_MEMORY, "ulnCallbackParamInfoGetResult");
        return 0;
    }
    // The record gets its number and empty buffers, bind info and meta first; the described values
    // are filled in on top of that.
    ulnDescRecInitialize(sIpd, sRecord, sNumber);
    ulnDescRecInitOutParamBuffer(sRecord);
    ulnDescRecInitLobArray(sRecord);
    ulnBindInfoInitialize(&sRecord->mBindInfo);
    ulnMetaInitialize(&sRecord->mMeta);
    // The scale arrives as 32 bits and its low 16 are taken as signed: FFFFFFFE is masked to FFFE
    // and becomes -2.
    ulnMetaBuild4IpdByMeta(&sRecord->mMeta, sMTYPE, static_cast<int16_t>(ulnTypeMap_MTYPE_SQL(sMTYPE)), sPrecision,
                           static_cast<int16_t>(sScale & 0xFFFF));
    sRecord->mMeta.mLanguage = sLanguage;
    sRecord->mInOutType = ulnBindInfoConvUlnParamInOutType(sDirection);
    // Runs after ulnMetaBuild4IpdByMeta because the display size is computed from the finished
    // meta data.
    ulnInfoSetTypeTexts(sRecord, sMTYPE);
    if (ulnDescAddDescRec(sIpd, sRecord) != 0) {
        (void)ulnError(sFnContext, ULN_EI_HY001_MEMORY, "ulnCallbackParamInfoGetResult");
    }
    return 0;
}

int ulnCallbackParamInfoSetListResult(cmiProtocolContext *aPtContext, cmiProtocol *aProtocol, void *aOwner,
                                      void *aUserContext)
{
    (void)aPtContext;
    (void)aProtocol;
    (void)aOwner;
    (void)aUserContext;
    // Accepts the reply without taking anything from it.
    return 0;
}
