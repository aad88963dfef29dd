// The conversions shared by the wide-character functions, and their text identifiers.
#include "ul/ulc/ulcWide.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "core/vqi/vqi.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnGetInfo.h"

// SQL_NTS reads aText until a zero unit, so the caller must rule out a null text first, as convert
// and convertBytes do.
int64_t ulcWideByteLength(const SQLWCHAR *aText, int32_t aLength)
{
    if (aLength == SQL_NTS) {
        int64_t sUnits = 0;
        while (aText[sUnits] != 0) {
            sUnits++;
        }
        return sUnits * (int64_t)sizeof(SQLWCHAR);
    }
    // SQL_NTS was answered above, so -1 here can only mean an invalid length. A count of 5 units
    // gives 10 bytes.
    return aLength < 0 ? -1 : (int64_t)aLength * (int64_t)sizeof(SQLWCHAR);
}

namespace {

// Does the identifier appear in the list.
template <size_t N>
bool ulcWideListed(const int32_t (&aList)[N], int32_t aId)
{
    return std::find(aList, aList + N, aId) != aList + N;
}

// A listed attribute has its value converted by the W attribute and option functions. One left out
// passes through as it is, so a text attribute missing here would stay in narrow bytes.
const int32_t kTextConnectAttrs[] = {
    SQL_ATTR_CURRENT_CATALOG, SQL_ATTR_DATE_FORMAT,      SQL_ATTR_NLS_USE,
    SQL_ATTR_APP_INFO,        SQL_ATTR_XA_NAME,          SQL_ATTR_NLS_CHARACTERSET,
    SQL_ATTR_NLS_NCHAR_CHARACTERSET,
};

// Column attributes are looked up here too, but only after ColAttributesMap, so the list needs
// just the mapped identifiers.
const int32_t kTextDescFields[] = {
    SQL_DESC_TYPE_NAME,        SQL_DESC_TABLE_NAME,     SQL_DESC_SCHEMA_NAME,    SQL_DESC_CATALOG_NAME,
    SQL_DESC_LABEL,            SQL_DESC_BASE_COLUMN_NAME, SQL_DESC_BASE_TABLE_NAME, SQL_DESC_LITERAL_PREFIX,
    SQL_DESC_LITERAL_SUFFIX,   SQL_DESC_LOCAL_TYPE_NAME, SQL_DESC_NAME,
};

const int32_t kTextDiagFields[] = {
    SQL_DIAG_SQLSTATE,        SQL_DIAG_MESSAGE_TEXT,    SQL_DIAG_DYNAMIC_FUNCTION, SQL_DIAG_CLASS_ORIGIN,
    SQL_DIAG_SUBCLASS_ORIGIN, SQL_DIAG_CONNECTION_NAME, SQL_DIAG_SERVER_NAME,
};

// High surrogates run from 0xD800 to 0xDBFF and low ones from 0xDC00 to 0xDFFF. Each range is
// tested half open, so kLowFirst ends one and starts the other.
constexpr SQLWCHAR kHighFirst = 0xD800;
constexpr SQLWCHAR kLowFirst  = 0xDC00;
constexpr SQLWCHAR kLowEnd    = 0xE000;  // one past the last low surrogate

bool isHigh(SQLWCHAR aUnit) { return aUnit >= kHighFirst && aUnit < kLowFirst; }
bool isLow(SQLWCHAR aUnit) { return aUnit >= kLowFirst && aUnit < kLowEnd; }

// A byte vector that clears itself when asked to, at its end.
struct WipedBytes {
    std::vector<uint8_t> mBytes;
    bool                 mSecret;
    ~WipedBytes()
    {
        if (mSecret) {
            // The capacity is cleared, not just the size, so that the whole allocation is covered.
            ulcWideWipe(mBytes.data(), mBytes.capacity());
        }
    }
};

// UTF-16 units between host order and the big-endian order of the converters.
uint16_t swapUnit(uint16_t aUnit)
{
    // On a little-endian host 0x0041 becomes 0x4100, which lies in memory as the bytes 00 41. The
    // swap is its own inverse, so input and output both use it.
    if constexpr (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) {
        return (uint16_t)((aUnit >> 8) | (aUnit << 8));
    }
    return aUnit;
}

// Sets are compared by id, so two module pointers with the same id count as one set and skip the
// converter.
bool sameSet(const mtlModule *aLeft, const mtlModule *aRight) { return aLeft->mId == aRight->mId; }

uint32_t widestOf(const mtlModule *aModule)
{
    // convertUnits takes this as the bytes to reserve for each UTF-16 unit. An answer of 0 is
    // raised to 1 so that the reserved size does not collapse to nothing.
    uint32_t sWidest = aModule->maxPrecision(1);
    return sWidest == 0 ? 1 : sWidest;
}

// One byte shared by all ulcWideIn objects that hold a judged length. text() hands it out as a
// writable pointer, so a core must not write through it.
char gUlcWideEmpty[1] = {'\0'};

}  // namespace

bool ulcWideIsTextConnectAttr(int32_t aAttribute) { return ulcWideListed(kTextConnectAttrs, aAttribute); }
bool ulcWideIsTextDescField(int32_t aField) { return ulcWideListed(kTextDescFields, aField); }
bool ulcWideIsTextDiagField(int32_t aField) { return ulcWideListed(kTextDiagFields, aField); }

// A text answer is one the information table gives as text, whatever its type.
bool ulcWideIsTextInfo(int32_t aInfoType)
{
    // The range is checked before the cast: 65536 would otherwise narrow to 0 and be looked up as
    // a different information type.
    if (aInfoType < 0 || aInfoType > std::numeric_limits<uint16_t>::max()) {
        return false;
    }
    const ulnInfoAnswer *sAnswer = ulnGetInfoFind((uint16_t)aInfoType);
    return sAnswer != nullptr && sAnswer->mKind != ULN_INFO_KIND_U16 && sAnswer->mKind != ULN_INFO_KIND_U32;
}

const mtlModule *ulcWideNarrowModule(void *aHandle)
{
    // Liveness is settled before the handle is cast and followed to its connection.
    if (aHandle == nullptr || ulnObjectIsLive(aHandle) != VQP_TRUE) {
        return nullptr;
    }
    const ulnDbc *sDbc = ulnDiagFindDbc(static_cast<ulnObject *>(aHandle));
    if (sDbc != nullptr && sDbc->mClientLangModule != nullptr) {
        return sDbc->mClientLangModule;
    }
    // The fallback lookup by default name fills only the local pointer; gClientModule is left as
    // it was.
    const mtlModule *sClient = gClientModule.load();
    if (sClient == nullptr) {
        (void)mtlModuleByName(&sClient, ULN_DBC_DEFAULT_NLS, (uint32_t)std::strlen(ULN_DBC_DEFAULT_NLS));
    }
    return sClient;
}

// An empty vector's data() may be null, which explicit_bzero must not be given.
void ulcWideWipe(void *aText, size_t aBytes)
{
    if (aText != nullptr && aBytes > 0) {
        explicit_bzero(aText, aBytes);
    }
}

/* ---- input ---- */

bool ulcWideIn::fail(uint32_t aCode, int32_t aSource, int32_t aTarget, int32_t aSourceAt, int32_t aTargetAt)
{
    // The code and its arguments are kept for refuse() to post later. The constant false lets a
    // caller fail and return in one statement.
    mError = aCode;
    mArgs[0] = aSource;
    mArgs[1] = aTarget;
    mArgs[2] = aSourceAt;
    mArgs[3] = aTargetAt;
    return false;
}

bool ulcWideIn::convertUnits(const SQLWCHAR *aText, int64_t aUnits)
{
    mNull = false;
    const mtlModule *sWide = ulcWcharModule();
    // A set given through target() wins over the handle's own, so it must be set before the
    // conversion starts.
    const mtlModule *sTarget = mTarget != nullptr ? mTarget : ulcWideNarrowModule(mHandle);
    if (sWide == nullptr || sTarget == nullptr) {
        return fail(ULN_EI_HY000_CONVERT_CHARSET, 0, 0, 0, -1);
    }
    int32_t sWideId = mtlGetIdnCharSet(sWide);
    int32_t sTargetId = mtlGetIdnCharSet(sTarget);
    // A surrogate without its partner is no character: no set can hold it.
    for (int64_t i = 0; i < aUnits; i++) {
        // A complete pair is stepped over as one, so its low half is not then taken for a lone
        // surrogate.
        if (isHigh(aText[i]) && i + 1 < aUnits && isLow(aText[i + 1])) {
            i++;
        } else if (isHigh(aText[i]) || isLow(aText[i])) {
            // The position is reported in bytes: a lone surrogate at unit 3 gives 6. The -1 stands
            // where no target position exists yet.
            return fail(ULN_EI_HY000_CONVERT_CHARSET, sWideId, sTargetId, (int32_t)(i * 2), -1);
        }
    }
    // Worst case, computed in 64 bits: 10 units in a set of up to 3 bytes reserve 30. Equality
    // with the int32_t maximum is refused too, since the NUL needs one byte more.
    int64_t sSize = aUnits * (int64_t)widestOf(sTarget);
    if (sSize >= std::numeric_limits<int32_t>::max()) {
        return fail(ULN_EI_HY090_BUFFER_LENGTH, (int32_t)std::min<int64_t>(aUnits, INT32_MAX), 0, 0, 0);
    }
    // The big-endian copy the converter reads. Its destructor clears a secret text on the failure
    // return as well as on success.
    WipedBytes sBig{std::vector<uint8_t>((size_t)aUnits * 2), mSecret};
    for (int64_t i = 0; i < aUnits; i++) {
        uint16_t sUnit = swapUnit(aText[i]);
        std::memcpy(sBig.mBytes.data() + i * 2, &sUnit, 2);
    }
    // Sized once: a vector that grew would leave a copy behind in the memory it left.
    mText.assign((size_t)sSize + 1, '\0');
    int32_t sWritten = 0;
    // When the target is the wide set itself, the big-endian bytes are already the result.
    if (sameSet(sWide, sTarget)) {
        std::memcpy(mText.data(), sBig.mBytes.data(), sBig.mBytes.size());
        sWritten = (int32_t)sBig.mBytes.size();
    } else if (aUnits > 0) {
        int32_t sSrcRemain = (int32_t)sBig.mBytes.size();
        int32_t sDestRemain = (int32_t)sSize;
        // A zero return is not enough: source bytes left over also mean that the text was not
        // wholly converted.
        if (vqiConvConvertBuffer(sWideId, sTargetId, sBig.mBytes.data(), &sSrcRemain, mText.data(), &sDestRemain,
                                 VQI_CONV_STRICT) != 0 ||
            sSrcRemain != 0) {
            // Positions come from what remains: 20 bytes given and 14 left puts the failure at
            // byte 6.
            int32_t sAt = (int32_t)sBig.mBytes.size() - sSrcRemain;
            // The partial result is cleared here whether or not the text was marked secret.
            ulcWideWipe(mText.data(), mText.size());
            return fail(ULN_EI_HY000_CONVERT_CHARSET, sWideId, sTargetId, sAt, (int32_t)sSize - sDestRemain);
        }
        sWritten = (int32_t)sSize - sDestRemain;
    }
    mText[(size_t)sWritten] = '\0';
    mText.resize((size_t)sWritten + 1);  // shrinking keeps the memory: nothing is copied
    return true;
}

bool ulcWideIn::convertBytes(const void *aText, int64_t aBytes)
{
    mNull = aText == nullptr;
    if (mNull) {
        return true;
    }
    if (aBytes == SQL_NTS) {
        mNts = true;
        aBytes = ulcWideByteLength(static_cast<const SQLWCHAR *>(aText), SQL_NTS);
    }
    // Unlike convert, a bad length is refused here and not left to the core. 8 bytes make 4 units,
    // while 7 would split a unit and fail.
    if (aBytes < 0 || aBytes % (int64_t)sizeof(SQLWCHAR) != 0 || aBytes > std::numeric_limits<int32_t>::max()) {
        mNull = false;
        // The length is clamped because the record's arguments are 32 bits wide.
        return fail(ULN_EI_HY090_BUFFER_LENGTH, (int32_t)std::clamp<int64_t>(aBytes, INT32_MIN, INT32_MAX), 0, 0, 0);
    }
    return convertUnits(static_cast<const SQLWCHAR *>(aText), aBytes / (int64_t)sizeof(SQLWCHAR));
}

bool ulcWideIn::convert(const SQLWCHAR *aText, int32_t aLength)
{
    mNull = aText == nullptr;
    if (mNull) {
        return true;
    }
    mNts = aLength == SQL_NTS;
    int64_t sBytes = ulcWideByteLength(aText, aLength);
    // True is returned although nothing was converted. For -5, text() gives an empty string and
    // length() gives -5, so the core sees the application's own value.
    if (sBytes < 0) {
        mJudged = true;
        mJudgedLength = aLength;
        return true;
    }
    return convertUnits(aText, sBytes / (int64_t)sizeof(SQLWCHAR));
}

bool ulcWideIn::convert16(const SQLWCHAR *aText, int32_t aLength)
{
    if (!convert(aText, aLength)) {
        return false;
    }
    // The limit applies to the converted bytes, not the units given: 20000 units that take 2 bytes
    // each make 40000 and fail. Null texts, SQL_NTS and judged lengths are 0 or negative and pass.
    if (length() > std::numeric_limits<int16_t>::max()) {
        return fail(ULN_EI_HY090_BUFFER_LENGTH, length(), 0, 0, 0);
    }
    return true;
}

char *ulcWideIn::text()
{
    if (mNull) {
        return nullptr;
    }
    return mJudged ? gUlcWideEmpty : mText.data();
}

int32_t ulcWideIn::length() const
{
    if (mNull) {
        return 0;
    }
    if (mJudged) {
        return mJudgedLength;
    }
    // The NUL that convertUnits appends is counted in the vector's size, hence the subtraction.
    int32_t sLength = (int32_t)mText.size() - 1;
    return sLength == 0 && mNts ? SQL_NTS : sLength;
}

SQLRETURN ulcWideIn::refuse() const
{
    // A dead handle has no narrow set, so its conversion fails and ends up here. It cannot hold a
    // record, so only the code tells.
    if (mHandle == nullptr || ulnObjectIsLive(mHandle) != VQP_TRUE) {
        return SQL_INVALID_HANDLE;
    }
    return ulnDiagPostAfterCall(mHandle, SQL_ERROR, true, mError, mArgs[0], mArgs[1], mArgs[2], mArgs[3]);
}

ulcWideIn::~ulcWideIn()
{
    if (mSecret) {
        // mText was shrunk after the conversion, so its capacity is larger than its text; clearing
        // by capacity covers the tail as well.
        ulcWideWipe(mText.data(), mText.capacity());
    }
}

/* ---- output ---- */

void ulcWideNarrow::allocate(int32_t aSize)
{
    // run() may allocate twice, so the first run's text is cleared before its buffer is replaced.
    if (mSecret) {
        ulcWideWipe(mBuffer.data(), mBuffer.capacity());
    }
    // A fresh vector is swapped in, because growing the old one could free its memory uncleared.
    // The extra byte lies beyond the size the core is told, which keeps a NUL at the very end.
    std::vector<char> sFresh((size_t)aSize + 1, '\0');
    mBuffer.swap(sFresh);
    if (mSecret) {
        ulcWideWipe(sFresh.data(), sFresh.capacity());
    }
}

int32_t ulcWideNarrow::length() const
{
    if (mBuffer.empty()) {
        return 0;
    }
    // A negative report counts as 0, and one larger than the buffer is held to the size the core
    // was given, so toUnits never reads past the end.
    return std::min<int32_t>(std::max<int32_t>(mReported, 0), (int32_t)mBuffer.size() - 1);
}

ulcWideNarrow::~ulcWideNarrow()
{
    if (mSecret) {
        ulcWideWipe(mBuffer.data(), mBuffer.capacity());
    }
}

namespace {

// The narrow text as UTF-16 units in host order. Each narrow byte gives at most one
// unit. Without a set to read it by, each byte stands for itself.
void toUnits(void *aHandle, const char *aText, int32_t aLength, std::vector<SQLWCHAR> *aUnits)
{
    const mtlModule *sFrom = ulcWideNarrowModule(aHandle);
    const mtlModule *sWide = ulcWcharModule();
    aUnits->assign((size_t)aLength + 1, 0);
    if (aLength == 0) {
        aUnits->resize(0);
        return;
    }
    if (sFrom == nullptr || sWide == nullptr) {
        // The cast to uint8_t keeps byte 0xE9 as unit 0x00E9; a signed char would be extended to
        // 0xFFE9.
        for (int32_t i = 0; i < aLength; i++) {
            (*aUnits)[(size_t)i] = (uint8_t)aText[i];
        }
        aUnits->resize((size_t)aLength);
        return;
    }
    int32_t sBytes = 0;
    if (sameSet(sFrom, sWide)) {
        // An odd last byte is half a unit and is dropped: 7 bytes give 6.
        sBytes = aLength & ~1;
        std::memcpy(aUnits->data(), aText, (size_t)sBytes);
    } else {
        int32_t sSrcRemain = aLength;
        int32_t sDestRemain = aLength * 2;
        // Not strict: a byte the set does not read becomes a replacement character.
        (void)vqiConvConvertBuffer(mtlGetIdnCharSet(sFrom), mtlGetIdnCharSet(sWide), aText, &sSrcRemain,
                                   aUnits->data(), &sDestRemain, 0);
        // With 5 narrow bytes the limit is 10; if 4 remain, 6 were written, which makes 3 units.
        sBytes = aLength * 2 - sDestRemain;
    }
    aUnits->resize((size_t)sBytes / 2);
    for (SQLWCHAR &sUnit : *aUnits) {
        sUnit = swapUnit(sUnit);
    }
}

}  // namespace

// The converted units are cleared on every return, secret or not, since aNarrow's mark is not
// visible here. sWipe is declared after sUnits and so runs while that memory is still owned.
bool ulcWidePut(void *aHandle, const ulcWideNarrow &aNarrow, SQLWCHAR *aBuffer, int64_t aUnits, int64_t *aUnitsOut)
{
    std::vector<SQLWCHAR> sUnits;
    toUnits(aHandle, aNarrow.text(), aNarrow.length(), &sUnits);
    struct Wipe {
        std::vector<SQLWCHAR> &mUnits;
        ~Wipe() { ulcWideWipe(mUnits.data(), mUnits.capacity() * sizeof(SQLWCHAR)); }
    } sWipe{sUnits};
    int64_t sWhole = (int64_t)sUnits.size();
    *aUnitsOut = sWhole;
    if (aBuffer == nullptr) {
        return false;
    }
    // With no room even for the zero unit, the result counts as cut, even for an empty text.
    if (aUnits < 1) {
        return true;
    }
    // One unit is kept for the zero: a text of 5 units in a buffer of 5 copies 4 and is cut.
    int64_t sCopy = std::min<int64_t>(sWhole, aUnits - 1);
    // If the cut falls between a high unit at index 3 and its low unit at index 4, the copy
    // shrinks from 4 units to 3.
    if (sCopy < sWhole && sCopy > 0 && isHigh(sUnits[(size_t)sCopy - 1]) && isLow(sUnits[(size_t)sCopy])) {
        sCopy--;
    }
    std::memcpy(aBuffer, sUnits.data(), (size_t)sCopy * sizeof(SQLWCHAR));
    aBuffer[sCopy] = 0;
    return sCopy < sWhole;
}

SQLRETURN ulcWideCut(void *aHandle, SQLRETURN aCore)
{
    // The flag is false here, where refuse() passes true to make its record the handle's only one.
    SQLRETURN sReturn = ulnDiagPostAfterCall(aHandle, aCore, false, ULN_EI_01004_TRUNCATED);
    return sReturn == SQL_SUCCESS ? SQL_SUCCESS_WITH_INFO : sReturn;
}

SQLRETURN ulcWideOutBytes(void *aHandle, SQLRETURN aCore, const ulcWideNarrow &aNarrow, void *aBuffer,
                          int64_t aBufferLength, int64_t *aLength, bool aRecord)
{
    // On failure neither the application's buffer nor *aLength is touched.
    if (!SQL_SUCCEEDED(aCore)) {
        return aCore;
    }
    int64_t sUnits = 0;
    // The division rounds down: 9 bytes hold 4 units, so at most 3 of text and the zero unit.
    bool    sCut = ulcWidePut(aHandle, aNarrow, static_cast<SQLWCHAR *>(aBuffer),
                              aBufferLength / (int64_t)sizeof(SQLWCHAR), &sUnits);
    *aLength = sUnits * (int64_t)sizeof(SQLWCHAR);
    if (!sCut) {
        return aCore;
    }
    return aRecord ? ulcWideCut(aHandle, aCore) : SQL_SUCCESS_WITH_INFO;
}

SQLRETURN ulcWideOutChars(void *aHandle, SQLRETURN aCore, const ulcWideNarrow &aNarrow, SQLWCHAR *aBuffer,
                          int64_t aBufferLength, int64_t *aLength, bool aRecord)
{
    if (!SQL_SUCCEEDED(aCore)) {
        return aCore;
    }
    // aBufferLength already counts units here, so ulcWidePut can store the whole length straight
    // into *aLength.
    bool sCut = ulcWidePut(aHandle, aNarrow, aBuffer, aBufferLength, aLength);
    if (!sCut) {
        return aCore;
    }
    return aRecord ? ulcWideCut(aHandle, aCore) : SQL_SUCCESS_WITH_INFO;
}
