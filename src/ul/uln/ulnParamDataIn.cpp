// Parameter value builders: the common frame and the 51 builders. See ulnParamDataIn.h.
#include "ul/uln/ulnParamDataIn.h"

#include "core/vqe/vqe.h"
#include "core/vqi/vqi.h"
#include "core/vqp/vqp.h"
#include "mt/mtcc/mtc.h"
#include "mt/mtcd/mtd.h"
#include "ul/uln/uln.h"
#include "ul/uln/ulnCharSet.h"
#include "ul/uln/ulnConvNumeric.h"
#include "ul/uln/ulnParamDataInWire.h"

#include <cmath>
#include <cstdarg>
#include <cstring>

// Returns a pointer to the end of the used bytes with room for aSize more, but does not advance
// mUsed; the caller does that once it has written. Growth moves the data, so a pointer from an
// earlier call must not be kept across this one. Null means that no room could be had and the
// chunk is unchanged.
uint8_t *ulnStmtChunkReserve(ulnStmt *aStmt, uint64_t aSize)
{
    ulnStmtChunk *sChunk = &aStmt->mChunk;
    // Computed in 64 bits, so a used count near the 32-bit limit plus a large request cannot wrap
    // and appear to fit.
    uint64_t      sNeed = static_cast<uint64_t>(sChunk->mUsed) + aSize;
    if (sChunk->mData == nullptr || sNeed > sChunk->mSize) {
        // Doubling keeps the number of copies low when many values are appended. With mSize 1000
        // and mUsed 900, a request for 300 needs 1200 and gets 2000, which is then raised to
        // ULN_STMT_CHUNK_SIZE if that is larger.
        uint64_t sNewSize = static_cast<uint64_t>(sChunk->mSize) * 2;
        if (sNewSize < sNeed) {
            sNewSize = sNeed;
        }
        if (sNewSize < ULN_STMT_CHUNK_SIZE) {
            sNewSize = ULN_STMT_CHUNK_SIZE;
        }
        uluMemory *sMemory = aStmt->mObj.mMemory;
        void      *sData = nullptr;
        // mSize is a 32-bit field, so a larger size is refused before the cast could cut it.
        if (sNewSize > UINT32_MAX || sMemory->mOp->mMalloc(sMemory, &sData, static_cast<uint32_t>(sNewSize)) != 0) {
            return nullptr;
        }
        // Values appended earlier must survive the move. The first allocation has nothing to copy,
        // and the chunk's fields are changed only after the new memory is there.
        if (sChunk->mData != nullptr && sChunk->mUsed > 0) {
            std::memcpy(sData, sChunk->mData, sChunk->mUsed);
        }
        sChunk->mData = static_cast<uint8_t *>(sData);
        sChunk->mSize = static_cast<uint32_t>(sNewSize);
    }
    return sChunk->mData + sChunk->mUsed;
}

namespace {

// One value being built: the builder's arguments and what the frame found for them.
struct ulnParamIn {
    ulnFnContext  *mFnContext;
    ulnDescRec    *mApd;
    ulnDescRec    *mIpd;
    // The application's own memory, with no promise of alignment. The builders therefore copy
    // multi-byte values out with memcpy instead of casting the pointer.
    const uint8_t *mValue;
    int32_t        mIndicator;
    // Counted from zero; diagnostics add one to it.
    uint32_t       mRowNumber;
    ulnCharSet    *mCharSet;
    ulnStmt       *mStmt;
    ulnDbc        *mDbc;
    ulnCTYPE       mCType;     // DEFAULT replaced by the IPD type's default
    // Stays null, with mLength 0, for builders of fixed-size types, which read mValue. After a
    // conversion it no longer points at the application's memory.
    const uint8_t *mText;      // the value's bytes after length and conversion
    uint32_t       mLength;
};

// How a value's length is measured under SQL_NTS.
enum ulnParamLengthKind : uint32_t {
    ULN_PARAM_LENGTH_FIXED = 0,   // fixed-size application types: the length is not read
    ULN_PARAM_LENGTH_TEXT,        // text: up to the first NUL (CHAR) or zero unit (WCHAR)
    ULN_PARAM_LENGTH_BUFFER,      // the buffer length
};

// Frame results.
constexpr int32_t ULN_PARAM_GO = 0;
constexpr int32_t ULN_PARAM_FAIL = -1;
constexpr int32_t ULN_PARAM_DONE = 1;   // the value was NULL and its null form appended

// Posts a diagnostic for this row and parameter and returns ULN_PARAM_FAIL, so a builder can write
// it straight into its return statement. A caller that wants to post a warning and carry on must
// discard the result.
int32_t ulnParamInError(ulnParamIn *aIn, uint32_t aCode, ...)
{
    ulnErrorMgr sError;
    va_list     sArgs;
    va_start(sArgs, aCode);
    ulnErrorMgrSetUlErrorVA(&sError, aCode, sArgs);
    va_end(sArgs);
    // The row number becomes one-based here. The parameter number is the index of the APD record.
    ulnErrorAddDiagRec(aIn->mFnContext, &sError, static_cast<int32_t>(aIn->mRowNumber + 1),
                       aIn->mApd->mIndex);
    return ULN_PARAM_FAIL;
}

// Reports the text that could not be read. The length goes along with the pointer because mText is
// a counted string and need not end in a NUL. It needs mText to be set, so it suits builders that
// measure a length.
int32_t ulnParamInNumberTextError(ulnParamIn *aIn)
{
    return ulnParamInError(aIn, ULN_EI_22018_NUMBER_TEXT, static_cast<int>(aIn->mLength),
                           reinterpret_cast<const char *>(aIn->mText));
}

// Room for aSize more bytes at the end of the work chunk; null with HY001 posted when
// memory runs out.
uint8_t *ulnParamInReserve(ulnParamIn *aIn, uint64_t aSize)
{
    // The used count is not moved here, so a builder that fails after reserving leaves no
    // half-written value behind.
    uint8_t *sTarget = ulnStmtChunkReserve(aIn->mStmt, aSize);
    if (sTarget == nullptr) {
        ulnParamInError(aIn, ULN_EI_HY001_MEMORY, "ulnParamDataInBuildAny");
    }
    return sTarget;
}

// Appends an encoding assembled by the caller: aHead (a few header bytes) then aBody.
int32_t ulnParamInAppend(ulnParamIn *aIn, const uint8_t *aHead, uint32_t aHeadSize, const uint8_t *aBody,
                         uint32_t aBodySize)
{
    // Head and body are reserved together: either both fit or nothing is written. The sum is
    // widened first so that it cannot wrap.
    uint8_t *sTarget = ulnParamInReserve(aIn, static_cast<uint64_t>(aHeadSize) + aBodySize);
    if (sTarget == nullptr) {
        return ULN_PARAM_FAIL;
    }
    // memcpy must not be given a null pointer even for zero bytes, and ulnParamInAppendFixed
    // passes a null body, so both copies are guarded.
    if (aHeadSize > 0) {
        std::memcpy(sTarget, aHead, aHeadSize);
    }
    if (aBodySize > 0) {
        std::memcpy(sTarget + aHeadSize, aBody, aBodySize);
    }
    // The value becomes part of the chunk at this point, after both copies. On every failure path
    // above the chunk ends where it did before.
    aIn->mStmt->mChunk.mUsed += aHeadSize + aBodySize;
    return 0;
}

int32_t ulnParamInAppendFixed(ulnParamIn *aIn, const uint8_t *aBytes, uint32_t aSize)
{
    return ulnParamInAppend(aIn, aBytes, aSize, nullptr, 0);
}

// Appends a two-byte length followed by the bytes, the form shared by the character and byte
// builders. Three bytes of text take five bytes in the chunk, and an empty value is just a length
// of 0.
int32_t ulnParamInAppendU16Value(ulnParamIn *aIn, const uint8_t *aBytes, uint32_t aLength)
{
    if (aLength > ULN_PARAM_U16_VALUE_MAX) {
        // The length field cannot carry it: refuse rather than send a cut value.
        return ulnParamInError(aIn, ULN_EI_HY090_BUFFER_LENGTH, static_cast<int32_t>(aLength));
    }
    uint8_t sHead[2];
    ulnParamWireU16(sHead, static_cast<uint16_t>(aLength));
    return ulnParamInAppend(aIn, sHead, 2, aBytes, aLength);
}

// Each wire type has its own null encoding, looked up by aWire. A builder must therefore name the
// wire type it also uses for its ordinary values.
int32_t ulnParamInAppendNull(ulnParamIn *aIn, ulnParamWire aWire)
{
    const ulnParamNullForm &sForm = gUlnParamNullForms[aWire];
    return ulnParamInAppendFixed(aIn, sForm.mBytes, sForm.mSize);
}

// An explicit C type is taken as it is. For the default, the IPD's server type decides, so the
// same binding can be read as a different C type for a different parameter type.
ulnCTYPE ulnParamInResolveCType(const ulnDescRec *aApd, const ulnDescRec *aIpd)
{
    ulnCTYPE sCType = aApd->mMeta.mCType;
    if (sCType == ULN_CTYPE_DEFAULT) {
        sCType = ulnTypeMap_SQLC_CTYPE(static_cast<int16_t>(ulnTypeGetDefault_SQL_C_TYPE(aIpd->mMeta.mMType)));
    }
    return sCType;
}

// The cast can turn a very large octet length negative. Callers test for a value above zero and
// treat the rest as "no buffer length given".
int32_t ulnParamInBufferLength(const ulnParamIn *aIn)
{
    return static_cast<int32_t>(aIn->mApd->mMeta.mOctetLength);
}

// The length of a variable-length value (frame step 4).
uint32_t ulnParamInMeasure(const ulnParamIn *aIn, ulnParamLengthKind aKind)
{
    // Expects an indicator that is either SQL_NTS or not negative; ulnParamInBegin has turned the
    // others away by then.
    int32_t sBuffer = ulnParamInBufferLength(aIn);
    if (aIn->mIndicator == SQL_NTS) {
        // Binary data may contain zero bytes, so SQL_NTS cannot mean a search for a terminator
        // here: the whole buffer is the value, or nothing when no length was bound.
        if (aKind == ULN_PARAM_LENGTH_BUFFER) {
            return sBuffer > 0 ? static_cast<uint32_t>(sBuffer) : 0;
        }
        // A bound buffer length limits the search, so text that fills its buffer without a
        // terminator is still read within it. Without such a length only the terminator ends the
        // search.
        uint64_t sBound = sBuffer > 0 ? static_cast<uint64_t>(sBuffer) : UINT64_MAX;
        uint64_t sLength = 0;
        if (aIn->mCType == ULN_CTYPE_WCHAR) {
            // Both bytes of a unit must be zero to end wide text, since one zero byte is normal in
            // it. The test on two more bytes leaves out an odd last byte: a 5-byte buffer without
            // terminator gives length 4.
            while (sLength + 2 <= sBound && (aIn->mValue[sLength] != 0 || aIn->mValue[sLength + 1] != 0)) {
                sLength += 2;
            }
        } else {
            while (sLength < sBound && aIn->mValue[sLength] != 0) {
                sLength++;
            }
        }
        return static_cast<uint32_t>(sLength);
    }
    // An explicit length is cut to the bound buffer length, so a length of 20 over a buffer of 8
    // reads 8 bytes. Length 0 stays 0, which is an empty value and not NULL.
    uint32_t sLength = static_cast<uint32_t>(aIn->mIndicator);
    if (sBuffer > 0 && sLength > static_cast<uint32_t>(sBuffer)) {
        sLength = static_cast<uint32_t>(sBuffer);
    }
    return sLength;
}

// The common frame: connection, NULL, indicators, length. ULN_PARAM_DONE when a NULL's
// null form was appended.
int32_t ulnParamInBegin(ulnParamIn *aIn, ulnFnContext *aFnContext, ulnDescRec *aApd, ulnDescRec *aIpd,
                        void *aValue, int32_t aIndicator, uint32_t aRowNumber, ulnCharSet *aCharSet,
                        ulnParamWire aWire, ulnParamLengthKind aKind)
{
    *aIn = ulnParamIn{};
    aIn->mFnContext = aFnContext;
    aIn->mApd = aApd;
    aIn->mIpd = aIpd;
    aIn->mValue = static_cast<const uint8_t *>(aValue);
    aIn->mIndicator = aIndicator;
    aIn->mRowNumber = aRowNumber;
    aIn->mCharSet = aCharSet;
    ulnObject *sObj = aFnContext->mHandle.mObj;
    // The connection supplies the character set modules and the date format, and the statement
    // supplies the chunk. Both are looked up before the NULL test because even a null form is
    // appended to the statement's chunk.
    aIn->mDbc = sObj != nullptr ? ulnDiagFindDbc(sObj) : nullptr;
    aIn->mStmt = sObj != nullptr && sObj->mType == ULN_OBJ_TYPE_STMT ? aFnContext->mHandle.mStmt : nullptr;
    if (aIn->mDbc == nullptr || aIn->mStmt == nullptr) {
        ulnSetReturnCode(aFnContext, SQL_INVALID_HANDLE);
        return ULN_PARAM_FAIL;
    }
    aIn->mCType = ulnParamInResolveCType(aApd, aIpd);
    // A null value pointer counts as NULL whatever the indicator says. For fixed-size types this
    // is the only use made of the indicator.
    if (aValue == nullptr || aIndicator == SQL_NULL_DATA) {
        // DONE tells the builder to stop with success, since the value is already in the chunk.
        // Going on would append a second value for the same parameter.
        return ulnParamInAppendNull(aIn, aWire) == 0 ? ULN_PARAM_DONE : ULN_PARAM_FAIL;
    }
    // Fixed-size types leave here, before the length checks, with mText null and mLength 0. A
    // builder that needs either must ask for another length kind.
    if (aKind == ULN_PARAM_LENGTH_FIXED) {
        return ULN_PARAM_GO;
    }
    // These indicators say that there is no value at this address to read. For example,
    // SQL_LEN_DATA_AT_EXEC(10) is -110, below the offset of -100. The call fails without posting a
    // diagnostic of its own.
    if (aIndicator == SQL_DATA_AT_EXEC || aIndicator == SQL_DEFAULT_PARAM ||
        aIndicator <= SQL_LEN_DATA_AT_EXEC_OFFSET) {
        return ULN_PARAM_FAIL;
    }
    if (aIndicator < 0 && aIndicator != SQL_NTS) {
        // -4 and -6 to -99 mean nothing for an input value; never copy with them.
        return ulnParamInError(aIn, ULN_EI_HY090_BUFFER_LENGTH, aIndicator);
    }
    // The measured text starts out as the application's bytes; a later conversion replaces both
    // fields.
    aIn->mText = aIn->mValue;
    aIn->mLength = ulnParamInMeasure(aIn, aKind);
    return ULN_PARAM_GO;
}

// Opens a builder: declares sIn and runs the frame, returning from the builder itself when the
// value was NULL (0) or failed (-1). The declaration stands outside the do block so that the rest
// of the builder can use sIn, which also means one use per function. It relies on the parameter
// names that ULN_PARAM_BUILDER gives.
#define ULN_PARAM_BEGIN(aWire, aKind)                                                                       \
    ulnParamIn sIn;                                                                                         \
    do {                                                                                                    \
        int32_t sBegin = ulnParamInBegin(&sIn, aFnContext, aDescRecApd, aDescRecIpd, aUserDataPtr,          \
                                         aUserOctetLength, aRowNumber, aCharSet, (aWire), (aKind));         \
        if (sBegin != ULN_PARAM_GO) {                                                                       \
            return sBegin == ULN_PARAM_DONE ? 0 : -1;                                                       \
        }                                                                                                   \
    } while (0)

// Gives every builder the same signature, so that they can be chosen and called alike. A parameter
// that a builder does not use is cast to void in its body.
#define ULN_PARAM_BUILDER(aName)                                                                            \
    int32_t ulnParamDataInBuildAny_##aName(ulnFnContext *aFnContext, ulnDescRec *aDescRecApd,               \
                                           ulnDescRec *aDescRecIpd, void *aUserDataPtr,                     \
                                           int32_t aUserOctetLength, uint32_t aRowNumber,                   \
                                           uint8_t *aConversionBuffer, ulnCharSet *aCharSet)

// Hands all arguments on unchanged to another builder. That builder runs the frame, so the
// forwarding one must not use ULN_PARAM_BEGIN as well, or a NULL would be appended twice.
#define ULN_PARAM_FORWARD(aName)                                                                            \
    ulnParamDataInBuildAny_##aName(aFnContext, aDescRecApd, aDescRecIpd, aUserDataPtr, aUserOctetLength,    \
                                   aRowNumber, aConversionBuffer, aCharSet)

// Converts the value's text from one module to another into the conversion record and
// points mText/mLength at the result; the converter posts its own diagnostic.
int32_t ulnParamInConvert(ulnParamIn *aIn, const mtlModule *aFrom, const mtlModule *aTo)
{
    if (ulnCharSetConvert(aIn->mCharSet, aIn->mFnContext, nullptr, aFrom, aTo, aIn->mText,
                          static_cast<int32_t>(aIn->mLength), ULN_CHARSET_SRC_HOST_ORDER) != 0) {
        return ULN_PARAM_FAIL;
    }
    // The text now lies in the conversion record of mCharSet, so it has to be used before that
    // record takes another conversion.
    aIn->mText = ulnCharSetGetConvertedText(aIn->mCharSet);
    aIn->mLength = static_cast<uint32_t>(ulnCharSetGetConvertedTextLen(aIn->mCharSet));
    return ULN_PARAM_GO;
}

// Frame step 5 for the CHAR builders that are not CHAR_CHAR or CHAR_NCHAR: wide text to
// the database character set, narrow text as it is.
int32_t ulnParamInDatabaseText(ulnParamIn *aIn)
{
    // The number and date parsers that follow read single-byte digits and signs, which wide text
    // does not offer until it is converted.
    if (aIn->mCType != ULN_CTYPE_WCHAR) {
        return ULN_PARAM_GO;
    }
    return ulnParamInConvert(aIn, aIn->mDbc->mWcharLangModule, aIn->mDbc->mDatabaseLangModule);
}

uint32_t ulnParamInPrecision(const ulnParamIn *aIn)
{
    return ulnBindInfoGetPrecision(&aIn->mApd->mBindInfo);
}

// What a value may carry past the column size it was bound with: the padding a store
// into the column drops anyway.
constexpr uint8_t kTextPad = ' ';
constexpr uint8_t kBinaryPad = 0;

// A value longer than the column size it was bound with is refused (22001), never sent
// cut: only padding past the size is left off.
int32_t ulnParamInFitPrecision(ulnParamIn *aIn, uint8_t aPad)
{
    uint32_t sPrecision = ulnParamInPrecision(aIn);
    // A precision of 0 sets no limit. Text at or under the limit goes unchanged; it is not padded
    // here.
    if (sPrecision == 0 || aIn->mLength <= sPrecision) {
        return ULN_PARAM_GO;
    }
    // With a size of 5, "hello" followed by two spaces passes and is sent as 5 bytes, while "hello
    // w" is refused because its seventh byte is not padding. One byte that differs is enough.
    for (uint32_t i = sPrecision; i < aIn->mLength; i++) {
        if (aIn->mText[i] != aPad) {
            return ulnParamInError(aIn, ULN_EI_22001_RIGHT_TRUNCATION);
        }
    }
    aIn->mLength = sPrecision;
    return ULN_PARAM_GO;
}

// An SQL_NUMERIC_STRUCT printed as decimal text (SQL_C_DEFAULT on a NUMERIC parameter,
// which travels as VARCHAR): its value bytes with the APD's scale.
int32_t ulnParamInNumericStructText(ulnParamIn *aIn, char *aText, uint32_t aTextSize)
{
    // The copy below reads a whole structure, so a bound buffer known to be smaller is refused
    // first. A buffer length of 0 or less says nothing and is let through.
    if (ulnParamInBufferLength(aIn) > 0 && ulnParamInBufferLength(aIn) < static_cast<int32_t>(sizeof(SQL_NUMERIC_STRUCT))) {
        return ulnParamInError(aIn, ULN_EI_22003_BINARY_LENGTH);
    }
    SQL_NUMERIC_STRUCT sStruct;
    std::memcpy(&sStruct, aIn->mValue, sizeof(sStruct));
    // val holds the number least significant byte first, so zero bytes at the end are leading
    // zeros. The number 12345 is 0x3039, stored as 39 30 and then zeros, which leaves a size of 2.
    uint32_t sSize = SQL_MAX_NUMERIC_LEN;
    while (sSize > 0 && sStruct.val[sSize - 1] == 0) {
        sSize--;
    }
    ulncNumeric sBinary;
    // The value is treated as a base-256 number and then converted to base 10, so that all 16
    // bytes take part without a wider integer type.
    ulncNumericInitFromData(&sBinary, 256, ULNC_ENDIAN_LITTLE, sStruct.val, SQL_MAX_NUMERIC_LEN, sSize);
    uint8_t     sDigits[ULNC_DECIMAL_DIGITS_INTEGER + 2];
    ulncNumeric sDecimal;
    ulncNumericInitialize(&sDecimal, 10, ULNC_ENDIAN_BIG, sDigits, sizeof(sDigits));
    // In SQL_NUMERIC_STRUCT a sign of 1 means positive and 0 means negative.
    sBinary.mSign = sStruct.sign == 1 ? 1 : 0;
    sBinary.mPrecision = 1;
    // The scale comes from the descriptor record, not from the scale field inside the structure.
    sBinary.mScale = aIn->mApd->mMeta.mScale;
    if (ulncNumericToNumeric(&sDecimal, &sBinary) != 0) {
        return ulnParamInError(aIn, ULN_EI_22018_CAST);
    }
    sDecimal.mPrecision = sDecimal.mSize;
    int32_t sResult[2];
    ulncDecimalPrint(&sDecimal, aText, aTextSize, 0, sResult);
    if (sResult[1] > sResult[0]) {
        return ulnParamInError(aIn, ULN_EI_22018_CAST);
    }
    // mText now points into the caller's array, which therefore has to live until the value has
    // been appended.
    aIn->mText = reinterpret_cast<const uint8_t *>(aText);
    aIn->mLength = static_cast<uint32_t>(sResult[0]);
    return ULN_PARAM_GO;
}

// Text into CHAR/VARCHAR (aNational 0) or NCHAR/NVARCHAR (aNational 1).
int32_t ulnParamInCharText(ulnParamIn *aIn, bool aNational)
{
    // Any C type other than CHAR is taken as wide text at first; the NUMERIC case below then
    // replaces the choice.
    const mtlModule *sFrom = aIn->mCType == ULN_CTYPE_CHAR ? aIn->mDbc->mClientLangModule : aIn->mDbc->mWcharLangModule;
    const mtlModule *sTo = aNational ? aIn->mDbc->mNationalLangModule : aIn->mDbc->mDatabaseLangModule;
    // Declared at function level because mText may point into it right up to the append at the
    // end.
    char sNumericText[64];
    if (aIn->mCType == ULN_CTYPE_NUMERIC) {
        // The default type of a NUMERIC parameter is the structure: send its digits as text.
        if (ulnParamInNumericStructText(aIn, sNumericText, sizeof(sNumericText)) != 0) {
            return ULN_PARAM_FAIL;
        }
        // The digits were printed by the driver as narrow text, so they are converted from the
        // client set like CHAR data.
        sFrom = aIn->mDbc->mClientLangModule;
    }
    if (sFrom == nullptr || sTo == nullptr) {
        return ulnParamInError(aIn, ULN_EI_HY000_CONVERT_CHARSET);
    }
    // UTF-16 on either side forces a conversion even when both modules have the same id. Otherwise
    // narrow text whose two sets match is sent without a copy through the conversion record.
    bool sUtf16 = sFrom->mId == ULN_CHARSET_UTF16_ID || sTo->mId == ULN_CHARSET_UTF16_ID;
    if ((aNational || sUtf16 || sFrom->mId != sTo->mId) && ulnParamInConvert(aIn, sFrom, sTo) != 0) {
        return ULN_PARAM_FAIL;
    }
    // The column size counts the bytes the database holds: the text is measured as it
    // arrives there, after conversion, so that a wider client set refuses nothing that fits.
    if (!aNational && !sUtf16 && ulnParamInFitPrecision(aIn, kTextPad) != ULN_PARAM_GO) {
        return ULN_PARAM_FAIL;
    }
    return ulnParamInAppendU16Value(aIn, aIn->mText, aIn->mLength);
}

int32_t ulnParamInNumericError(ulnParamIn *aIn, const char *aTypeName)
{
    // Tells an overflow apart from unreadable text by the error code that the failed mtc call left
    // behind. It has to be called directly after that failure, before another call can set a
    // different code.
    if (vqiGetErrorCode() == MTC_ERR_VALUE_OVERFLOW) {
        return ulnParamInError(aIn, ULN_EI_22003_VALUE_OUT_OF_RANGE, aTypeName);
    }
    return ulnParamInNumberTextError(aIn);
}

int32_t ulnParamInAppendNumeric(ulnParamIn *aIn, const mtdNumericValue *aValue)
{
    // The first byte of the value is its length, which does not count itself, so 1 + mLength bytes
    // are sent. A numeric with length 0 is that single byte.
    return ulnParamInAppendFixed(aIn, reinterpret_cast<const uint8_t *>(aValue), 1u + aValue->mLength);
}

int32_t ulnParamInAppendU32(ulnParamIn *aIn, uint32_t aValue)
{
    uint8_t sBytes[4];
    ulnParamWireU32(sBytes, aValue);
    return ulnParamInAppendFixed(aIn, sBytes, 4);
}

int32_t ulnParamInAppendU64(ulnParamIn *aIn, uint64_t aValue)
{
    // Eight bytes are assembled in a local array first because the end of the chunk has no
    // particular alignment.
    uint8_t sBytes[8];
    ulnParamWireU64(sBytes, aValue);
    return ulnParamInAppendFixed(aIn, sBytes, 8);
}

int32_t ulnParamInAppendInteger(ulnParamIn *aIn, int64_t aValue, uint32_t aSize)
{
    // The array holds the widest integer, so aSize must not exceed 8. The builders here pass 2, 4
    // or 8.
    uint8_t sBytes[8];
    ulnParamWireInteger(sBytes, aValue, aSize);
    return ulnParamInAppendFixed(aIn, sBytes, aSize);
}

int32_t ulnParamInAppendDate(ulnParamIn *aIn, const mtdDateValue *aDate)
{
    uint8_t sBytes[8];
    // Each field goes through the wire writer of its own width: year in bytes 0 and 1, the packed
    // month, day and hour in 2 and 3, the rest in 4 to 7. Copying the structure in one piece would
    // send it in host order.
    ulnParamWireU16(sBytes, static_cast<uint16_t>(aDate->mYear));
    ulnParamWireU16(sBytes + 2, aDate->mMonDayHour);
    ulnParamWireU32(sBytes + 4, aDate->mMinSecMic);
    return ulnParamInAppendFixed(aIn, sBytes, 8);
}

// Reads text as an integer for SMALLINT and INTEGER: as an integer first, else as a
// floating-point number truncated toward zero. False with the diagnostic posted.
bool ulnParamInTextToInteger(ulnParamIn *aIn, int64_t aLimit, int64_t *aValue)
{
    const char *sText = reinterpret_cast<const char *>(aIn->mText);
    const char *sEnd = nullptr;
    int32_t     sSign = 1;
    uint64_t    sMagnitude = 0;
    if (vqpCStrToInt64(sText, aIn->mLength, &sSign, &sMagnitude, 10, &sEnd) != VQP_RC_SUCCESS) {
        ulnParamInNumberTextError(aIn);
        return false;
    }
    // The integer parser stopped before the end, as it does at the point in "12.9". The whole text
    // is then read again as a floating-point number, which must use up every byte.
    if (sEnd != sText + aIn->mLength) {
        double sDouble = 0;
        // NaN is refused by name because comparisons with it are false, so it would pass both
        // range tests below.
        if (vqpCStrToDouble(sText, aIn->mLength, &sDouble, &sEnd) != VQP_RC_SUCCESS ||
            sEnd != sText + aIn->mLength || std::isnan(sDouble)) {
            ulnParamInNumberTextError(aIn);
            return false;
        }
        // The fraction is dropped before the range is tested. For SMALLINT "32767.9" becomes 32767
        // and is accepted, while "32768.1" becomes 32768 and is refused; "-12.9" becomes -12.
        double sTruncated = std::trunc(sDouble);
        if (sTruncated > static_cast<double>(aLimit) || sTruncated < -static_cast<double>(aLimit)) {
            ulnParamInError(aIn, ULN_EI_22003_NUMERIC_RANGE);
            return false;
        }
        *aValue = static_cast<int64_t>(sTruncated);
        return true;
    }
    // The type's minimum is its null form, so the range is symmetric.
    if (sMagnitude > static_cast<uint64_t>(aLimit)) {
        ulnParamInError(aIn, ULN_EI_22003_NUMERIC_RANGE);
        return false;
    }
    *aValue = sSign < 0 ? -static_cast<int64_t>(sMagnitude) : static_cast<int64_t>(sMagnitude);
    return true;
}

// Shared by CHAR_SMALLINT and CHAR_INTEGER. aLimit and aSize must describe the same type, because
// the append writes aSize bytes without testing the range again.
int32_t ulnParamInTextInteger(ulnParamIn *aIn, int64_t aLimit, uint32_t aSize)
{
    if (ulnParamInDatabaseText(aIn) != 0) {
        return ULN_PARAM_FAIL;
    }
    int64_t sValue = 0;
    if (!ulnParamInTextToInteger(aIn, aLimit, &sValue)) {
        return ULN_PARAM_FAIL;
    }
    return ulnParamInAppendInteger(aIn, sValue, aSize);
}

int32_t ulnParamInMakeDate(ulnParamIn *aIn, int32_t aYear, uint32_t aMonth, uint32_t aDay, uint32_t aHour,
                           uint32_t aMinute, uint32_t aSecond, uint32_t aMicroSecond, const char *aWhere,
                           mtdDateValue *aDate)
{
    // Fields wider than the date's 8-bit fields are refused before they are cut.
    if (aMonth > 255 || aDay > 255 || aHour > 255 || aMinute > 255 || aSecond > 255 ||
        mtdDateInterfaceMakeDate(aDate, static_cast<int16_t>(aYear), static_cast<uint8_t>(aMonth),
                                 static_cast<uint8_t>(aDay), static_cast<uint8_t>(aHour),
                                 static_cast<uint8_t>(aMinute), static_cast<uint8_t>(aSecond), aMicroSecond) != 0) {
        return ulnParamInError(aIn, ULN_EI_22008_DATETIME_OVERFLOW, aWhere);
    }
    return ULN_PARAM_GO;
}

int32_t ulnParamInTimestamp(ulnParamIn *aIn, const char *aWhere)
{
    SQL_TIMESTAMP_STRUCT sValue;
    // The structure is copied out because the application's pointer may not be aligned for it.
    std::memcpy(&sValue, aIn->mValue, sizeof(sValue));
    mtdDateValue sDate;
    if (ulnParamInMakeDate(aIn, sValue.year, sValue.month, sValue.day, sValue.hour, sValue.minute, sValue.second,
                           sValue.fraction / 1000, aWhere, &sDate) != 0) {
        return ULN_PARAM_FAIL;
    }
    return ulnParamInAppendDate(aIn, &sDate);
}

// The time of day on 1111-11-11.
int32_t ulnParamInTimeOfDay(ulnParamIn *aIn, uint32_t aHour, uint32_t aMinute, uint32_t aSecond)
{
    mtdDateValue sDate;
    if (ulnParamInMakeDate(aIn, 1111, 11, 11, aHour, aMinute, aSecond, 0, "Parameter", &sDate) != 0) {
        return ULN_PARAM_FAIL;
    }
    return ulnParamInAppendDate(aIn, &sDate);
}

int32_t ulnParamInDay(ulnParamIn *aIn, int32_t aYear, uint32_t aMonth, uint32_t aDay)
{
    mtdDateValue sDate;
    // The time of day is midnight, so a DATE parameter carries no leftover hours, minutes or
    // seconds.
    if (ulnParamInMakeDate(aIn, aYear, aMonth, aDay, 0, 0, 0, 0, "Parameter", &sDate) != 0) {
        return ULN_PARAM_FAIL;
    }
    return ulnParamInAppendDate(aIn, &sDate);
}

// BIT builders: the SQL_C_BIT byte, 0 or 1.
bool ulnParamInBitValue(ulnParamIn *aIn, uint8_t *aBit)
{
    *aBit = aIn->mValue[0];
    // Only 0 and 1 are accepted. The append helpers rely on this, since they add the bit to the
    // character '0' or multiply it by 128.
    if (*aBit > 1) {
        ulnParamInError(aIn, ULN_EI_22003_BIT_VALUE);
        return false;
    }
    return true;
}

// The application integer of a TO_ builder, widened; aIsUnsigned tells how to read it.
// A type the bind map never pairs with the target is a broken invariant.
struct ulnParamInteger {
    // Holds every type whose values fit a signed 64-bit integer, including the unsigned ones up to
    // 32 bits.
    int64_t  mSigned;
    // Used together with mIsUnsigned for the 8-byte unsigned types, whose upper half would turn
    // negative as a signed value.
    uint64_t mUnsigned;
    bool     mIsUnsigned;
};

// Reads as many bytes as the C type has and widens them. Each case copies into a variable of the
// exact type, so the sign is extended for signed types and zeros are filled in for unsigned ones.
ulnParamInteger ulnParamInReadInteger(const ulnParamIn *aIn)
{
    ulnParamInteger sValue{};
    switch (aIn->mCType) {
        case ULN_CTYPE_STINYINT: { int8_t v; std::memcpy(&v, aIn->mValue, 1); sValue.mSigned = v; break; }
        case ULN_CTYPE_UTINYINT: { uint8_t v; std::memcpy(&v, aIn->mValue, 1); sValue.mSigned = v; break; }
        case ULN_CTYPE_SSHORT:   { int16_t v; std::memcpy(&v, aIn->mValue, 2); sValue.mSigned = v; break; }
        case ULN_CTYPE_USHORT:   { uint16_t v; std::memcpy(&v, aIn->mValue, 2); sValue.mSigned = v; break; }
        case ULN_CTYPE_SLONG:    { int32_t v; std::memcpy(&v, aIn->mValue, 4); sValue.mSigned = v; break; }
        case ULN_CTYPE_ULONG:    { uint32_t v; std::memcpy(&v, aIn->mValue, 4); sValue.mSigned = v; break; }
        case ULN_CTYPE_SBIGINT:  { int64_t v; std::memcpy(&v, aIn->mValue, 8); sValue.mSigned = v; break; }
        // Locators are read like an unsigned 64-bit integer and share its range check in
        // ulnParamInToInteger.
        case ULN_CTYPE_UBIGINT:
        case ULN_CTYPE_BLOB_LOCATOR:
        case ULN_CTYPE_CLOB_LOCATOR:
            std::memcpy(&sValue.mUnsigned, aIn->mValue, 8);
            sValue.mIsUnsigned = true;
            break;
        default:
            vqeAssert("0", __FILE__, __LINE__);
    }
    return sValue;
}

// Range check of the TO_ builders: a value must lie in -aLimit .. aLimit. The type's
// minimum is refused too: it is the null form and would arrive as NULL.
int32_t ulnParamInToInteger(ulnParamIn *aIn, int64_t aLimit, uint32_t aSize, const char *aTypeName)
{
    ulnParamInteger sValue = ulnParamInReadInteger(aIn);
    if (sValue.mIsUnsigned) {
        // Compared while still unsigned. If it were cast first, the largest 64-bit value would
        // become -1 and pass as a valid number.
        if (sValue.mUnsigned > static_cast<uint64_t>(aLimit)) {
            return ulnParamInError(aIn, ULN_EI_22003_VALUE_OUT_OF_RANGE, aTypeName);
        }
        sValue.mSigned = static_cast<int64_t>(sValue.mUnsigned);
    } else if (sValue.mSigned > aLimit || sValue.mSigned < -aLimit) {
        return ulnParamInError(aIn, ULN_EI_22003_VALUE_OUT_OF_RANGE, aTypeName);
    }
    return ulnParamInAppendInteger(aIn, sValue.mSigned, aSize);
}

// BINARY builders of fixed-size server types: the bytes of a host-order value.
int32_t ulnParamInBinaryFixed(ulnParamIn *aIn, uint32_t aSize)
{
    // The length must match exactly. A shorter value would make the copy below read past it, and a
    // longer one has no place in a fixed-size type.
    if (aIn->mLength != aSize) {
        return ulnParamInError(aIn, ULN_EI_22003_BINARY_LENGTH);
    }
    uint64_t sValue = 0;
    // Loading through a variable of the right width reads the bytes in host order, so that the
    // append can write them in wire order. REAL and DOUBLE use this path too, since only their bit
    // pattern matters here.
    switch (aSize) {
        case 2: { uint16_t v; std::memcpy(&v, aIn->mValue, 2); sValue = v; break; }
        case 4: { uint32_t v; std::memcpy(&v, aIn->mValue, 4); sValue = v; break; }
        default: std::memcpy(&sValue, aIn->mValue, 8); break;
    }
    return ulnParamInAppendInteger(aIn, static_cast<int64_t>(sValue), aSize);
}

} // namespace

/* ==== builders ==== */

// A pair without a builder: a LOB bound by value or the NULL server type. The bind map
// should never choose it; refuse the value with a diagnostic instead of ending the process.
ULN_PARAM_BUILDER(OLD)
{
    (void)aUserDataPtr;
    (void)aUserOctetLength;
    (void)aConversionBuffer;
    (void)aCharSet;
    // The frame is not run, so a NULL is refused like any other value. Both type numbers are put
    // in the message to show which pair was chosen.
    ulnErrorExtended(aFnContext, static_cast<int32_t>(aRowNumber + 1), aDescRecApd->mIndex,
                     ULN_EI_HY000_BINDINFO_MISSING, "ulnParamDataInBuildAny_OLD",
                     static_cast<int32_t>(aDescRecApd->mMeta.mCType), static_cast<int32_t>(aDescRecIpd->mMeta.mMType));
    return -1;
}

ULN_PARAM_BUILDER(CHAR_CHAR)
{
    (void)aConversionBuffer;
    // The wire type serves the NULL case, and the text length kind allows SQL_NTS to search for
    // the terminator.
    ULN_PARAM_BEGIN(ULN_PARAM_WIRE_CHAR, ULN_PARAM_LENGTH_TEXT);
    return ulnParamInCharText(&sIn, false);
}

ULN_PARAM_BUILDER(CHAR_NCHAR)
{
    (void)aConversionBuffer;
    // National text shares the CHAR null form, as both kinds of value start with a two-byte
    // length.
    ULN_PARAM_BEGIN(ULN_PARAM_WIRE_CHAR, ULN_PARAM_LENGTH_TEXT);
    return ulnParamInCharText(&sIn, true);
}

ULN_PARAM_BUILDER(CHAR_SMALLINT)
{
    (void)aConversionBuffer;
    ULN_PARAM_BEGIN(ULN_PARAM_WIRE_SMALLINT, ULN_PARAM_LENGTH_TEXT);
    // The limit is the same on both sides of zero, so -32768 is refused.
    return ulnParamInTextInteger(&sIn, INT16_MAX, 2);
}

ULN_PARAM_BUILDER(CHAR_INTEGER)
{
    (void)aConversionBuffer;
    ULN_PARAM_BEGIN(ULN_PARAM_WIRE_INTEGER, ULN_PARAM_LENGTH_TEXT);
    // Works like SMALLINT with four bytes; text such as "1e3" can still be accepted through the
    // floating-point reading.
    return ulnParamInTextInteger(&sIn, INT32_MAX, 4);
}

ULN_PARAM_BUILDER(CHAR_BIGINT)
{
    (void)aConversionBuffer;
    ULN_PARAM_BEGIN(ULN_PARAM_WIRE_BIGINT, ULN_PARAM_LENGTH_TEXT);
    if (ulnParamInDatabaseText(&sIn) != 0) {
        return -1;
    }
    // BIGINT goes through a decimal number instead of ulnParamInTextInteger. A double holds 53
    // bits of precision, so reading a 19-digit number that way could change its last digits.
    uint8_t     sDigits[ULNC_DECIMAL_DIGITS_INTEGER];
    ulncNumeric sDecimal;
    ulncNumericInitialize(&sDecimal, 10, ULNC_ENDIAN_BIG, sDigits, sizeof(sDigits));
    sDecimal.mSign = 1;
    int32_t sRc = ulncCharToNumeric(&sDecimal, ULNC_CHAR_NUMERIC_DIGITS, sIn.mText, sIn.mLength);
    // Too many digits and unreadable characters give different diagnostics, so the overflow result
    // is tested before the general one.
    if (sRc == ULNC_CHAR_NUMERIC_OVERFLOW) {
        return ulnParamInError(&sIn, ULN_EI_22003_NUMERIC_RANGE);
    }
    if (sRc != ULNC_CHAR_NUMERIC_OK) {
        return ulnParamInNumberTextError(&sIn);
    }
    uint8_t  sOverflow = 0;
    uint64_t sMagnitude = ulncDecimalToSLong(&sDecimal, &sOverflow);
    // -2^63 is BIGINT's null form.
    if (sOverflow != 0 || sMagnitude > static_cast<uint64_t>(INT64_MAX)) {
        return ulnParamInError(&sIn, ULN_EI_22003_NUMERIC_RANGE);
    }
    // A sign of 0 means negative. The magnitude is at most 2^63 - 1 by now, so neither the cast
    // nor the negation can overflow.
    int64_t sValue = sDecimal.mSign == 0 ? -static_cast<int64_t>(sMagnitude) : static_cast<int64_t>(sMagnitude);
    return ulnParamInAppendInteger(&sIn, sValue, 8);
}

ULN_PARAM_BUILDER(CHAR_NUMERIC)
{
    (void)aConversionBuffer;
    ULN_PARAM_BEGIN(ULN_PARAM_WIRE_NUMERIC, ULN_PARAM_LENGTH_TEXT);
    if (ulnParamInDatabaseText(&sIn) != 0) {
        return -1;
    }
    mtdNumericValue sValue;
    mtdNumericValue sRounded;
    uint8_t         sChanged = 0;
    // The text is first read with the largest mantissa, so that rounding to the bound precision
    // and scale happens once, in the canonize step, where a change can be noticed.
    if (mtcMakeNumeric(&sValue, MTD_NUMERIC_MANTISSA_MAXIMUM, sIn.mText, sIn.mLength) != 0) {
        return ulnParamInNumericError(&sIn, "Numeric");
    }
    // There are no digits to round in a numeric of length 0, so its single length byte is sent as
    // it stands.
    if (sValue.mLength == 0) {
        return ulnParamInAppendNumeric(&sIn, &sValue);
    }
    if (mtcNumericCanonize(&sValue, &sRounded, static_cast<int32_t>(ulnParamInPrecision(&sIn)),
                           ulnBindInfoGetScale(&aDescRecApd->mBindInfo), &sChanged) != 0) {
        return ulnParamInNumericError(&sIn, "Numeric");
    }
    if (sChanged != 0) {
        // Digits below the bound scale were rounded away: the value goes, with a warning.
        (void)ulnParamInError(&sIn, ULN_EI_01S07_FRACTION);
    }
    // sRounded is used only when the canonize step reported a change; otherwise the value as first
    // read is sent.
    return ulnParamInAppendNumeric(&sIn, sChanged != 0 ? &sRounded : &sValue);
}

ULN_PARAM_BUILDER(CHAR_FLOAT)
{
    (void)aConversionBuffer;
    ULN_PARAM_BEGIN(ULN_PARAM_WIRE_NUMERIC, ULN_PARAM_LENGTH_TEXT);
    if (ulnParamInDatabaseText(&sIn) != 0) {
        return -1;
    }
    // Converts decimal digits to base-100 mantissa digits. Ten decimal digits can need six of them
    // when the first holds one digit, as in 1 23 45 67 89 0x, and (10 + 2) / 2 is 6. For nine
    // digits the result is 5.
    uint32_t sMaximum = (ulnParamInPrecision(&sIn) + 2) / 2;
    if (sMaximum == 0 || sMaximum > MTD_NUMERIC_MANTISSA_MAXIMUM) {
        sMaximum = MTD_NUMERIC_MANTISSA_MAXIMUM;
    }
    mtdNumericValue sValue;
    if (mtcMakeNumeric(&sValue, sMaximum, sIn.mText, sIn.mLength) != 0) {
        return ulnParamInNumericError(&sIn, "Float");
    }
    return ulnParamInAppendNumeric(&sIn, &sValue);
}

ULN_PARAM_BUILDER(CHAR_REAL)
{
    (void)aConversionBuffer;
    ULN_PARAM_BEGIN(ULN_PARAM_WIRE_REAL, ULN_PARAM_LENGTH_TEXT);
    if (ulnParamInDatabaseText(&sIn) != 0) {
        return -1;
    }
    float sValue = 0;
    if (mtcMakeReal(&sValue, sIn.mText, sIn.mLength) != 0) {
        return ulnParamInNumericError(&sIn, "Real");
    }
    uint32_t sBits;
    // The bits are moved into an integer of the same size so that the wire writer can order the
    // bytes. The number 1.0 becomes 0x3F800000; a plain cast would give 1.
    std::memcpy(&sBits, &sValue, 4);
    return ulnParamInAppendU32(&sIn, sBits);
}

ULN_PARAM_BUILDER(CHAR_DOUBLE)
{
    (void)aConversionBuffer;
    ULN_PARAM_BEGIN(ULN_PARAM_WIRE_DOUBLE, ULN_PARAM_LENGTH_TEXT);
    if (ulnParamInDatabaseText(&sIn) != 0) {
        return -1;
    }
    double sValue = 0;
    if (mtcMakeDouble(&sValue, sIn.mText, sIn.mLength) != 0) {
        return ulnParamInNumericError(&sIn, "Double");
    }
    uint64_t sBits;
    // Same step as for REAL with eight bytes: 1.0 becomes 0x3FF0000000000000.
    std::memcpy(&sBits, &sValue, 8);
    return ulnParamInAppendU64(&sIn, sBits);
}

ULN_PARAM_BUILDER(CHAR_BIT)
{
    (void)aConversionBuffer;
    ULN_PARAM_BEGIN(ULN_PARAM_WIRE_BIT, ULN_PARAM_LENGTH_TEXT);
    if (ulnParamInDatabaseText(&sIn) != 0) {
        return -1;
    }
    constexpr uint32_t sAreaSize = 8200;
    // Tested before the parser writes into the stack area. Each character of text can give one
    // bit, rounded up to whole bytes, so 9 characters need 2 bytes after the header.
    if (MTD_BIT_HEADER_SIZE + (static_cast<uint64_t>(sIn.mLength) + 7) / 8 > sAreaSize) {
        return ulnParamInError(&sIn, ULN_EI_HY090_BUFFER_LENGTH, static_cast<int32_t>(sIn.mLength));
    }
    alignas(uint32_t) uint8_t sArea[sAreaSize];
    mtdBitValue *sValue = reinterpret_cast<mtdBitValue *>(sArea);
    if (mtcMakeBit(sValue, sIn.mText, sIn.mLength) != 0) {
        return ulnParamInNumberTextError(&sIn);
    }
    // The length here counts bits, so it is compared with the precision after parsing and not with
    // the length of the text.
    if (sValue->mLength > ulnParamInPrecision(&sIn)) {
        return ulnParamInError(&sIn, ULN_EI_22003_VALUE_OUT_OF_RANGE, "Bit");
    }
    uint8_t sHead[4];
    ulnParamWireU32(sHead, sValue->mLength);
    // The wire form is a four-byte bit count and then the bytes. Three bits are sent as count 3
    // and one byte.
    return ulnParamInAppend(&sIn, sHead, 4, sValue->mValue, (sValue->mLength + 7) / 8);
}

ULN_PARAM_BUILDER(CHAR_BINARY)
{
    (void)aConversionBuffer;
    ULN_PARAM_BEGIN(ULN_PARAM_WIRE_BINARY, ULN_PARAM_LENGTH_TEXT);
    if (ulnParamInDatabaseText(&sIn) != 0) {
        return -1;
    }
    void *sArea = nullptr;
    // The text can be long, so this area comes from the heap. It allows one byte per character of
    // text besides the header.
    if (vqpMemAlloc(&sArea, static_cast<size_t>(sIn.mLength) + MTD_BINARY_HEADER_SIZE) != VQP_RC_SUCCESS) {
        return -1;
    }
    mtdBinaryValue *sValue = static_cast<mtdBinaryValue *>(sArea);
    int32_t         sRc;
    if (mtcMakeBinary(sValue, sIn.mText, sIn.mLength) != 0) {
        sRc = ulnParamInNumberTextError(&sIn);
    } else {
        // The header is eight bytes: the length in the first four and zeros in the rest, which the
        // initialiser supplies.
        uint8_t sHead[8] = {};
        ulnParamWireU32(sHead, sValue->mLength);
        sRc = ulnParamInAppend(&sIn, sHead, 8, sValue->mValue, sValue->mLength);
    }
    // Both branches reach this free, which is why the error path stores its result instead of
    // returning. The append has copied the bytes by then.
    vqpMemFree(sArea);
    return sRc;
}

ULN_PARAM_BUILDER(CHAR_NIBBLE)
{
    (void)aConversionBuffer;
    ULN_PARAM_BEGIN(ULN_PARAM_WIRE_NIBBLE, ULN_PARAM_LENGTH_TEXT);
    if (ulnParamInDatabaseText(&sIn) != 0) {
        return -1;
    }
    // Has to come before the parse, because the stack area below is sized for the longest nibble
    // value.
    if (sIn.mLength > MTD_NIBBLE_PRECISION_MAXIMUM) {
        return ulnParamInError(&sIn, ULN_EI_HY090_BUFFER_LENGTH, static_cast<int32_t>(sIn.mLength));
    }
    uint8_t         sArea[128 + MTD_NIBBLE_HEADER_SIZE];
    mtdNibbleValue *sValue = reinterpret_cast<mtdNibbleValue *>(sArea);
    if (mtcMakeNibble(sValue, sIn.mText, sIn.mLength) != 0) {
        return ulnParamInNumberTextError(&sIn);
    }
    // Two nibbles share a byte and an odd one takes a byte to itself, so 3 nibbles are sent as the
    // header and 2 bytes. The area already has the wire layout.
    return ulnParamInAppendFixed(&sIn, sArea, MTD_NIBBLE_HEADER_SIZE + (sValue->mLength + 1u) / 2);
}

ULN_PARAM_BUILDER(CHAR_BYTE)
{
    (void)aConversionBuffer;
    ULN_PARAM_BEGIN(ULN_PARAM_WIRE_BYTE, ULN_PARAM_LENGTH_TEXT);
    if (ulnParamInDatabaseText(&sIn) != 0) {
        return -1;
    }
    // This limit on the text and the size of the stack area below belong together; a change to one
    // needs a look at the other.
    if (sIn.mLength > ULN_PARAM_U16_VALUE_MAX - 1) {
        return ulnParamInError(&sIn, ULN_EI_HY090_BUFFER_LENGTH, static_cast<int32_t>(sIn.mLength));
    }
    alignas(uint16_t) uint8_t sArea[MTD_BYTE_HEADER_SIZE + 32768];
    mtdByteValue *sValue = reinterpret_cast<mtdByteValue *>(sArea);
    if (mtcMakeByte(sValue, sIn.mText, sIn.mLength) != 0) {
        return ulnParamInNumberTextError(&sIn);
    }
    // The length is written again by the wire writer, so the host-order length inside sValue is
    // not what is sent.
    return ulnParamInAppendU16Value(&sIn, sValue->mValue, sValue->mLength);
}

ULN_PARAM_BUILDER(CHAR_TIMESTAMP)
{
    (void)aConversionBuffer;
    ULN_PARAM_BEGIN(ULN_PARAM_WIRE_DATE, ULN_PARAM_LENGTH_TEXT);
    if (ulnParamInDatabaseText(&sIn) != 0) {
        return -1;
    }
    const char  *sFormat = sIn.mDbc->mDateFormat != nullptr ? sIn.mDbc->mDateFormat : "";
    // Starts as the null date instead of whatever the stack held.
    mtdDateValue sDate = mtcdDateNull;
    if (mtdDateInterfaceToDate(&sDate, sIn.mText, sIn.mLength, reinterpret_cast<const uint8_t *>(sFormat),
                               static_cast<uint32_t>(std::strlen(sFormat))) != 0) {
        // The text may lack a terminator and may be long, so the message gets a copy of at most 31
        // bytes. The 32nd byte stays zero from the initialiser and ends the string.
        char     sQuoted[32] = {};
        uint32_t sCopy = sIn.mLength < 31 ? sIn.mLength : 31;
        std::memcpy(sQuoted, sIn.mText, sCopy);
        return ulnParamInError(&sIn, ULN_EI_22007_DATE_FORMAT, sQuoted, sFormat);
    }
    return ulnParamInAppendDate(&sIn, &sDate);
}

ULN_PARAM_BUILDER(CHAR_INTERVAL)
{
    (void)aConversionBuffer;
    ULN_PARAM_BEGIN(ULN_PARAM_WIRE_INTERVAL, ULN_PARAM_LENGTH_TEXT);
    if (ulnParamInDatabaseText(&sIn) != 0) {
        return -1;
    }
    mtdIntervalValue sValue;
    if (mtcMakeInterval(&sValue, sIn.mText, sIn.mLength) != 0) {
        return ulnParamInNumberTextError(&sIn);
    }
    uint8_t sBytes[16];
    // Seconds come first and microseconds second, eight bytes each. The casts keep the bit
    // pattern, so a negative interval keeps its sign.
    ulnParamWireU64(sBytes, static_cast<uint64_t>(sValue.mSecond));
    ulnParamWireU64(sBytes + 8, static_cast<uint64_t>(sValue.mMicroSecond));
    return ulnParamInAppendFixed(&sIn, sBytes, 16);
}

ULN_PARAM_BUILDER(NUMERIC_NUMERIC)
{
    (void)aConversionBuffer;
    ULN_PARAM_BEGIN(ULN_PARAM_WIRE_NUMERIC, ULN_PARAM_LENGTH_BUFFER);
    // SQL_C_NUMERIC has a fixed size: applications pass 0 or no indicator for "not NULL".
    // Only SQL_NTS over a buffer length still measures by that length, as it always did.
    if (sIn.mCType == ULN_CTYPE_NUMERIC && (sIn.mIndicator != SQL_NTS || ulnParamInBufferLength(&sIn) <= 0)) {
        // Without this, an indicator of 0 would have been measured as an empty value and refused
        // by the size test that follows.
        sIn.mLength = sizeof(SQL_NUMERIC_STRUCT);
    }
    if (sIn.mLength != sizeof(SQL_NUMERIC_STRUCT)) {
        return ulnParamInError(&sIn, ULN_EI_22003_BINARY_LENGTH);
    }
    SQL_NUMERIC_STRUCT sStruct;
    std::memcpy(&sStruct, sIn.mValue, sizeof(sStruct));
    // A value bound as BINARY has no scale of its own in the descriptor, so the one inside the
    // structure counts. For SQL_C_NUMERIC the APD's scale is used instead.
    int32_t sScale = sIn.mCType == ULN_CTYPE_BINARY ? sStruct.scale : aDescRecApd->mMeta.mScale;
    bool    sPositive = sStruct.sign == 1;

    uint32_t sSize = SQL_MAX_NUMERIC_LEN;
    // Drops the leading zeros, which stand at the end of this little-endian array.
    while (sSize > 0 && sStruct.val[sSize - 1] == 0) {
        sSize--;
    }
    // Zero has no significant digit, and the steps below look at the first and last one. It is
    // sent as a length of 1 and one byte, whatever sign or scale the structure gives.
    if (sSize == 0) {
        static const uint8_t sZero[2] = {0x01, 0x80};
        return ulnParamInAppendFixed(&sIn, sZero, 2);
    }
    ulncNumeric sBinary;
    ulncNumericInitFromData(&sBinary, 256, ULNC_ENDIAN_LITTLE, sStruct.val, SQL_MAX_NUMERIC_LEN, sSize);
    sBinary.mSign = sPositive ? 1 : 0;
    sBinary.mPrecision = 1;
    sBinary.mScale = sScale;
    uint8_t     sCells[ULNC_MT_NUMERIC_DIGITS];
    ulncNumeric sCent;
    // The server's digits are base 100, most significant first, so the base-256 value is converted
    // into that form.
    ulncNumericInitialize(&sCent, 100, ULNC_ENDIAN_BIG, sCells, sizeof(sCells));
    if (ulncNumericToNumeric(&sCent, &sBinary) != 0) {
        return -1;
    }
    // The server's numeric has an even decimal scale.
    if (sScale % 2 != 0) {
        // 12.345 arrives as 12345 with scale 3. The shift makes it 123450 and the scale 4, which
        // splits into the base-100 digits 12, 34 and 50.
        if (ulncShiftLeft(&sCent) != 0) {
            return -1;
        }
        // A negative scale is left odd, because the integer division by 2 further down rounds
        // toward zero. For 5 with scale -3 the shift gives 50, and -3 / 2 is -1, so the result is
        // 50 times 100, or 5000.
        if (sScale > 0) {
            sScale += 1;
        }
    }
    // The converted digits sit at the end of the array, so the first one is found by counting back
    // from there.
    uint8_t *sDigits = sCells + sizeof(sCells) - sCent.mSize;
    uint32_t sCount = sCent.mSize;
    // Trailing zero digits are removed and each takes two off the scale. The number 500 is 5, 0
    // with scale 0 and becomes 5 with scale -2, so equal numbers get equal bytes.
    while (sCount > 1 && sDigits[sCount - 1] == 0) {
        sCount--;
        sScale -= 2;
    }
    bool    sLastIsTens = sDigits[sCount - 1] % 10 == 0;
    // Counts decimal digits: two per base-100 digit, less one if the first is below 10 and less
    // one if the last ends in zero. For 12, 34, 50 that is 6 - 0 - 1 = 5.
    int32_t sPrecision = 2 * static_cast<int32_t>(sCount) - (sDigits[0] < 10 ? 1 : 0) - (sLastIsTens ? 1 : 0);
    // These limits also keep the exponent byte in range. Precision 38 allows at most 20 base-100
    // digits, so the exponent lies between 1 - 64 = -63 and 20 + 42 = 62, and with 64 added it
    // fits in seven bits.
    if (sPrecision > 38 || sScale < -84 || sScale > 128) {
        return ulnParamInError(&sIn, ULN_EI_22018_CAST);
    }
    // The value's own decimal scale: an odd negative scale was made even upward, and a
    // last base-100 digit that is a multiple of ten carries one decimal place less.
    int32_t sDecimalScale = (sScale < 0 && sScale % 2 != 0 ? sScale + 1 : sScale) - (sLastIsTens ? 1 : 0);
    // A value with more decimal places than the parameter is refused, not rounded: 12.345 has
    // scale 3 and does not go into a scale of 2. FLOAT is exempt from this test.
    if (aDescRecIpd->mMeta.mMType != ULN_MTYPE_FLOAT && sDecimalScale > aDescRecIpd->mMeta.mScale) {
        return ulnParamInError(&sIn, ULN_EI_22003_SCALE);
    }
    // The number of base-100 digits before the decimal point. For 12.345 it is 3 - 4 / 2 = 1.
    int32_t sExponent = static_cast<int32_t>(sCount) - sScale / 2;
    uint8_t sValue[2 + ULNC_MT_NUMERIC_DIGITS];
    sValue[0] = static_cast<uint8_t>(sCount + 1);
    // Positive numbers have the top bit set and negative ones have it clear with the exponent
    // mirrored. 12.345 gives 0xC1 (128 + 65) and -12.345 gives 0x3F (64 - 1).
    sValue[1] = sPositive ? static_cast<uint8_t>(0x80 | (sExponent + 64)) : static_cast<uint8_t>(64 - sExponent);
    for (uint32_t i = 0; i < sCount; i++) {
        // Digits of a negative number are stored as their complement to 99, so 12, 34, 50 become
        // 87, 65, 49. Together with the mirrored exponent this makes larger numbers compare higher
        // byte by byte.
        sValue[2 + i] = sPositive ? sDigits[i] : static_cast<uint8_t>(99 - sDigits[i]);
    }
    return ulnParamInAppendFixed(&sIn, sValue, 2 + sCount);
}

// Writes a whole builder that checks the bit and passes it to the helper whose name ends in the
// same aName. A new bit builder therefore needs its ulnParamInAppendBit_ function defined before
// the macro is used.
#define ULN_PARAM_BIT_BUILDER(aName, aWire)                                                                 \
    ULN_PARAM_BUILDER(aName)                                                                                \
    {                                                                                                       \
        (void)aConversionBuffer;                                                                            \
        ULN_PARAM_BEGIN(aWire, ULN_PARAM_LENGTH_FIXED);                                                     \
        uint8_t sBit;                                                                                       \
        if (!ulnParamInBitValue(&sIn, &sBit)) {                                                             \
            return -1;                                                                                      \
        }                                                                                                   \
        return ulnParamInAppendBit_##aName(&sIn, sBit);                                                     \
    }

namespace {
// One character as text: the two-byte length 1, then '0' or '1'.
int32_t ulnParamInAppendBit_BIT_CHAR(ulnParamIn *aIn, uint8_t aBit)
{
    const uint8_t sBytes[3] = {0x00, 0x01, static_cast<uint8_t>('0' + aBit)};
    return ulnParamInAppendFixed(aIn, sBytes, 3);
}
// The same character in two bytes with the zero byte first, hence the length of 2.
int32_t ulnParamInAppendBit_BIT_NCHAR(ulnParamIn *aIn, uint8_t aBit)
{
    const uint8_t sBytes[4] = {0x00, 0x02, 0x00, static_cast<uint8_t>('0' + aBit)};
    return ulnParamInAppendFixed(aIn, sBytes, 4);
}
// For a bit of 1 these are the bytes NUMERIC_NUMERIC builds for the number 1: length 2, exponent
// byte 0xC1 and the digit 1.
int32_t ulnParamInAppendBit_BIT_NUMERIC(ulnParamIn *aIn, uint8_t aBit)
{
    const uint8_t sBytes[3] = {0x02, 0xC1, aBit};
    return ulnParamInAppendFixed(aIn, sBytes, 3);
}
// A bit count of 1 in four bytes, then one byte with the bit at its top: 1 is sent as 0x80 because
// bits fill a byte from the high end.
int32_t ulnParamInAppendBit_BIT_BIT(ulnParamIn *aIn, uint8_t aBit)
{
    const uint8_t sBytes[5] = {0x00, 0x00, 0x00, 0x01, static_cast<uint8_t>(aBit * 128)};
    return ulnParamInAppendFixed(aIn, sBytes, 5);
}
// The integer helpers need no range check, as the value is 0 or 1; they differ in the number of
// bytes alone.
int32_t ulnParamInAppendBit_BIT_SMALLINT(ulnParamIn *aIn, uint8_t aBit) { return ulnParamInAppendInteger(aIn, aBit, 2); }
int32_t ulnParamInAppendBit_BIT_INTEGER(ulnParamIn *aIn, uint8_t aBit) { return ulnParamInAppendInteger(aIn, aBit, 4); }
int32_t ulnParamInAppendBit_BIT_BIGINT(ulnParamIn *aIn, uint8_t aBit) { return ulnParamInAppendInteger(aIn, aBit, 8); }
int32_t ulnParamInAppendBit_BIT_REAL(ulnParamIn *aIn, uint8_t aBit)
{
    // The bit is turned into a floating-point number first, so that 1 is sent as the pattern of
    // 1.0 and not as the integer 1.
    float    sValue = aBit;
    uint32_t sBits;
    std::memcpy(&sBits, &sValue, 4);
    return ulnParamInAppendU32(aIn, sBits);
}
int32_t ulnParamInAppendBit_BIT_DOUBLE(ulnParamIn *aIn, uint8_t aBit)
{
    double   sValue = aBit;
    uint64_t sBits;
    std::memcpy(&sBits, &sValue, 8);
    return ulnParamInAppendU64(aIn, sBits);
}
} // namespace

// Each line defines one builder. The wire type given here is used for a NULL alone; the ordinary
// encoding is in the matching helper.
ULN_PARAM_BIT_BUILDER(BIT_CHAR, ULN_PARAM_WIRE_CHAR)
ULN_PARAM_BIT_BUILDER(BIT_NCHAR, ULN_PARAM_WIRE_CHAR)
ULN_PARAM_BIT_BUILDER(BIT_NUMERIC, ULN_PARAM_WIRE_NUMERIC)
ULN_PARAM_BIT_BUILDER(BIT_BIT, ULN_PARAM_WIRE_BIT)
ULN_PARAM_BIT_BUILDER(BIT_SMALLINT, ULN_PARAM_WIRE_SMALLINT)
ULN_PARAM_BIT_BUILDER(BIT_INTEGER, ULN_PARAM_WIRE_INTEGER)
ULN_PARAM_BIT_BUILDER(BIT_BIGINT, ULN_PARAM_WIRE_BIGINT)
ULN_PARAM_BIT_BUILDER(BIT_REAL, ULN_PARAM_WIRE_REAL)
ULN_PARAM_BIT_BUILDER(BIT_DOUBLE, ULN_PARAM_WIRE_DOUBLE)

ULN_PARAM_BUILDER(TO_SMALLINT)
{
    (void)aConversionBuffer;
    ULN_PARAM_BEGIN(ULN_PARAM_WIRE_SMALLINT, ULN_PARAM_LENGTH_FIXED);
    // The size, limit and type name describe the server type. The size of the application's value
    // comes from the C type in ulnParamInReadInteger.
    return ulnParamInToInteger(&sIn, INT16_MAX, 2, "Smallint");
}

ULN_PARAM_BUILDER(TO_INTEGER)
{
    (void)aConversionBuffer;
    ULN_PARAM_BEGIN(ULN_PARAM_WIRE_INTEGER, ULN_PARAM_LENGTH_FIXED);
    return ulnParamInToInteger(&sIn, INT32_MAX, 4, "Integer");
}

ULN_PARAM_BUILDER(TO_BIGINT)
{
    (void)aConversionBuffer;
    ULN_PARAM_BEGIN(ULN_PARAM_WIRE_BIGINT, ULN_PARAM_LENGTH_FIXED);
    // Every signed value except -2^63 fits, and an unsigned value fits up to 2^63 - 1.
    return ulnParamInToInteger(&sIn, INT64_MAX, 8, "Bigint");
}

ULN_PARAM_BUILDER(FLOAT_REAL)
{
    (void)aConversionBuffer;
    ULN_PARAM_BEGIN(ULN_PARAM_WIRE_REAL, ULN_PARAM_LENGTH_FIXED);
    uint32_t sBits;
    // The four bytes are copied as bits, with no conversion or range check, and leave in wire
    // order.
    std::memcpy(&sBits, sIn.mValue, 4);
    return ulnParamInAppendU32(&sIn, sBits);
}

ULN_PARAM_BUILDER(DOUBLE_DOUBLE)
{
    (void)aConversionBuffer;
    ULN_PARAM_BEGIN(ULN_PARAM_WIRE_DOUBLE, ULN_PARAM_LENGTH_FIXED);
    uint64_t sBits;
    std::memcpy(&sBits, sIn.mValue, 8);
    return ulnParamInAppendU64(&sIn, sBits);
}

ULN_PARAM_BUILDER(BINARY_CHAR)
{
    (void)aConversionBuffer;
    ULN_PARAM_BEGIN(ULN_PARAM_WIRE_CHAR, ULN_PARAM_LENGTH_BUFFER);
    // The bytes are taken as text already in the database's form: no conversion takes place, and
    // the padding that may be cut is spaces.
    if (ulnParamInFitPrecision(&sIn, kTextPad) != ULN_PARAM_GO) {
        return -1;
    }
    return ulnParamInAppendU16Value(&sIn, sIn.mText, sIn.mLength);
}

ULN_PARAM_BUILDER(BINARY_BYTE)
{
    (void)aConversionBuffer;
    ULN_PARAM_BEGIN(ULN_PARAM_WIRE_BYTE, ULN_PARAM_LENGTH_BUFFER);
    // Here zero bytes are the padding that may be cut, so a trailing space past the size is
    // refused as data.
    if (ulnParamInFitPrecision(&sIn, kBinaryPad) != ULN_PARAM_GO) {
        return -1;
    }
    return ulnParamInAppendU16Value(&sIn, sIn.mText, sIn.mLength);
}

ULN_PARAM_BUILDER(BINARY_NCHAR)
{
    (void)aConversionBuffer;
    // SQL_NTS measures up to the first NUL here: the bytes are text in the client set.
    ULN_PARAM_BEGIN(ULN_PARAM_WIRE_CHAR, ULN_PARAM_LENGTH_TEXT);
    // The conversion runs for every value here, and the two-byte length then counts the converted
    // bytes, not those the application gave.
    if (ulnParamInConvert(&sIn, sIn.mDbc->mClientLangModule, sIn.mDbc->mNationalLangModule) != 0) {
        return -1;
    }
    return ulnParamInAppendU16Value(&sIn, sIn.mText, sIn.mLength);
}

ULN_PARAM_BUILDER(BINARY_BINARY)
{
    (void)aConversionBuffer;
    ULN_PARAM_BEGIN(ULN_PARAM_WIRE_BINARY, ULN_PARAM_LENGTH_BUFFER);
    if (ulnParamInFitPrecision(&sIn, kBinaryPad) != ULN_PARAM_GO) {
        return -1;
    }
    // Same eight-byte header as in CHAR_BINARY: four bytes of length, then four zero bytes.
    uint8_t sHead[8] = {};
    ulnParamWireU32(sHead, sIn.mLength);
    return ulnParamInAppend(&sIn, sHead, 8, sIn.mText, sIn.mLength);
}

ULN_PARAM_BUILDER(BINARY_NUMERIC)
{
    // The other builder sees the C type BINARY, so it insists on the exact size of the structure
    // and takes the scale stored inside it.
    return ULN_PARAM_FORWARD(NUMERIC_NUMERIC);
}

ULN_PARAM_BUILDER(BINARY_BIT)
{
    (void)aConversionBuffer;
    ULN_PARAM_BEGIN(ULN_PARAM_WIRE_BIT, ULN_PARAM_LENGTH_BUFFER);
    uint32_t sCount = 0;
    // The count is read only if the header is there. A shorter value keeps a count of 0 and is
    // refused by the test below.
    if (sIn.mLength >= MTD_BIT_HEADER_SIZE) {
        std::memcpy(&sCount, sIn.mValue, 4);
    }
    // Rounded up to whole bytes in 64 bits, so a count near the 32-bit limit cannot wrap to a
    // small number. Twelve bits need 2 bytes after the header.
    uint64_t sBytes = (static_cast<uint64_t>(sCount) + 7) / 8;
    if (sIn.mLength < MTD_BIT_HEADER_SIZE || sIn.mLength < MTD_BIT_HEADER_SIZE + sBytes) {
        return ulnParamInError(&sIn, ULN_EI_22023_BIT_PRECISION);
    }
    uint8_t sHead[4];
    ulnParamWireU32(sHead, sCount);
    // Sends the bytes that the count calls for; further bytes in the application's buffer are left
    // out.
    return ulnParamInAppend(&sIn, sHead, 4, sIn.mValue + MTD_BIT_HEADER_SIZE, static_cast<uint32_t>(sBytes));
}

ULN_PARAM_BUILDER(BINARY_NIBBLE)
{
    (void)aConversionBuffer;
    ULN_PARAM_BEGIN(ULN_PARAM_WIRE_NIBBLE, ULN_PARAM_LENGTH_BUFFER);
    // The first byte is the nibble count. An empty value takes the null length instead, so that
    // one test refuses both. With a count of 5 the value needs 1 + 3 bytes.
    uint32_t sCount = sIn.mLength >= 1 ? sIn.mValue[0] : MTD_NIBBLE_NULL_LENGTH;
    if (sCount == MTD_NIBBLE_NULL_LENGTH || sIn.mLength < 1 + (sCount + 1) / 2) {
        return ulnParamInError(&sIn, ULN_EI_22023_NIBBLE_PRECISION);
    }
    return ulnParamInAppendFixed(&sIn, sIn.mValue, 1 + (sCount + 1) / 2);
}

ULN_PARAM_BUILDER(BINARY_SMALLINT)
{
    (void)aConversionBuffer;
    ULN_PARAM_BEGIN(ULN_PARAM_WIRE_SMALLINT, ULN_PARAM_LENGTH_BUFFER);
    // The value must be exactly two bytes. With SQL_NTS the bound buffer length is what gets
    // compared.
    return ulnParamInBinaryFixed(&sIn, 2);
}

ULN_PARAM_BUILDER(BINARY_INTEGER)
{
    (void)aConversionBuffer;
    ULN_PARAM_BEGIN(ULN_PARAM_WIRE_INTEGER, ULN_PARAM_LENGTH_BUFFER);
    return ulnParamInBinaryFixed(&sIn, 4);
}

ULN_PARAM_BUILDER(BINARY_BIGINT)
{
    (void)aConversionBuffer;
    ULN_PARAM_BEGIN(ULN_PARAM_WIRE_BIGINT, ULN_PARAM_LENGTH_BUFFER);
    return ulnParamInBinaryFixed(&sIn, 8);
}

ULN_PARAM_BUILDER(BINARY_DOUBLE)
{
    (void)aConversionBuffer;
    ULN_PARAM_BEGIN(ULN_PARAM_WIRE_DOUBLE, ULN_PARAM_LENGTH_BUFFER);
    // Eight bytes of a host-order double, sent as a bit pattern in the same way as a BIGINT.
    return ulnParamInBinaryFixed(&sIn, 8);
}

ULN_PARAM_BUILDER(BINARY_REAL)
{
    (void)aConversionBuffer;
    ULN_PARAM_BEGIN(ULN_PARAM_WIRE_REAL, ULN_PARAM_LENGTH_BUFFER);
    return ulnParamInBinaryFixed(&sIn, 4);
}

ULN_PARAM_BUILDER(BINARY_INTERVAL)
{
    (void)aUserDataPtr;
    (void)aUserOctetLength;
    (void)aConversionBuffer;
    (void)aCharSet;
    (void)aDescRecIpd;
    // The frame is not run, so this pair is refused for every value, NULL included.
    ulnErrorExtended(aFnContext, static_cast<int32_t>(aRowNumber + 1), aDescRecApd->mIndex,
                     ULN_EI_07006_INTERVAL_INPUT);
    return -1;
}

ULN_PARAM_BUILDER(BINARY_TIMESTAMP)
{
    (void)aConversionBuffer;
    ULN_PARAM_BEGIN(ULN_PARAM_WIRE_DATE, ULN_PARAM_LENGTH_BUFFER);
    // The helper copies a whole structure, so a length other than its size is refused before
    // anything is read.
    if (sIn.mLength != sizeof(SQL_TIMESTAMP_STRUCT)) {
        return ulnParamInError(&sIn, ULN_EI_22003_BINARY_LENGTH);
    }
    return ulnParamInTimestamp(&sIn, "ulnParamDataInBuildAny_BINARY_TIMESTAMP");
}

ULN_PARAM_BUILDER(BINARY_DATE)
{
    // The bytes are read as date text in the connection's date format, and not as a structure as
    // in BINARY_TIMESTAMP.
    return ULN_PARAM_FORWARD(CHAR_TIMESTAMP);
}

ULN_PARAM_BUILDER(DATE_DATE)
{
    (void)aConversionBuffer;
    ULN_PARAM_BEGIN(ULN_PARAM_WIRE_DATE, ULN_PARAM_LENGTH_FIXED);
    SQL_DATE_STRUCT sValue;
    std::memcpy(&sValue, sIn.mValue, sizeof(sValue));
    // Month and day are checked when the date is made, so a month of 13 ends in a diagnostic and
    // nothing is appended.
    return ulnParamInDay(&sIn, sValue.year, sValue.month, sValue.day);
}

ULN_PARAM_BUILDER(TIME_TIME)
{
    (void)aConversionBuffer;
    ULN_PARAM_BEGIN(ULN_PARAM_WIRE_DATE, ULN_PARAM_LENGTH_FIXED);
    SQL_TIME_STRUCT sValue;
    std::memcpy(&sValue, sIn.mValue, sizeof(sValue));
    return ulnParamInTimeOfDay(&sIn, sValue.hour, sValue.minute, sValue.second);
}

ULN_PARAM_BUILDER(TIMESTAMP_DATE)
{
    (void)aConversionBuffer;
    ULN_PARAM_BEGIN(ULN_PARAM_WIRE_DATE, ULN_PARAM_LENGTH_FIXED);
    SQL_TIMESTAMP_STRUCT sValue;
    std::memcpy(&sValue, sIn.mValue, sizeof(sValue));
    // The time fields are dropped without a warning: 2024-05-06 07:08:09 is sent as midnight of
    // that day.
    return ulnParamInDay(&sIn, sValue.year, sValue.month, sValue.day);
}

ULN_PARAM_BUILDER(TIMESTAMP_TIME)
{
    (void)aConversionBuffer;
    ULN_PARAM_BEGIN(ULN_PARAM_WIRE_DATE, ULN_PARAM_LENGTH_FIXED);
    SQL_TIMESTAMP_STRUCT sValue;
    std::memcpy(&sValue, sIn.mValue, sizeof(sValue));
    // The date fields and the fraction are dropped, so 07:08:09.5 is sent as 07:08:09 on the fixed
    // date.
    return ulnParamInTimeOfDay(&sIn, sValue.hour, sValue.minute, sValue.second);
}

ULN_PARAM_BUILDER(TIMESTAMP_TIMESTAMP)
{
    (void)aConversionBuffer;
    ULN_PARAM_BEGIN(ULN_PARAM_WIRE_DATE, ULN_PARAM_LENGTH_FIXED);
    // All fields are kept, down to the microsecond. The length was not measured, as the type has a
    // fixed size.
    return ulnParamInTimestamp(&sIn, "Parameter");
}
