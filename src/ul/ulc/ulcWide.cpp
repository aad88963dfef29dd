// The conversions shared by the wide-character functions, and their text identifiers.
#include "ul/ulc/ulcWide.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

int64_t ulcWideByteLength(const SQLWCHAR *aText, int32_t aLength)
{
    if (aLength == SQL_NTS) {
        int64_t sUnits = 0;
        while (aText[sUnits] != 0) {
            sUnits++;
        }
        return sUnits * (int64_t)sizeof(SQLWCHAR);
    }
    return aLength < 0 ? -1 : (int64_t)aLength * (int64_t)sizeof(SQLWCHAR);
}

namespace {

// Does the identifier appear in the list.
template <size_t N>
bool ulcWideListed(const int32_t (&aList)[N], int32_t aId)
{
    return std::find(aList, aList + N, aId) != aList + N;
}

const int32_t kTextConnectAttrs[] = {
    SQL_ATTR_CURRENT_CATALOG, SQL_ATTR_DATE_FORMAT,      SQL_ATTR_NLS_USE,
    SQL_ATTR_APP_INFO,        SQL_ATTR_XA_NAME,          SQL_ATTR_NLS_CHARACTERSET,
    SQL_ATTR_NLS_NCHAR_CHARACTERSET,
};

const int32_t kTextDescFields[] = {
    SQL_DESC_TYPE_NAME,        SQL_DESC_TABLE_NAME,     SQL_DESC_SCHEMA_NAME,    SQL_DESC_CATALOG_NAME,
    SQL_DESC_LABEL,            SQL_DESC_BASE_COLUMN_NAME, SQL_DESC_BASE_TABLE_NAME, SQL_DESC_LITERAL_PREFIX,
    SQL_DESC_LITERAL_SUFFIX,   SQL_DESC_LOCAL_TYPE_NAME, SQL_DESC_NAME,
};

const int32_t kTextDiagFields[] = {
    SQL_DIAG_SQLSTATE,        SQL_DIAG_MESSAGE_TEXT,    SQL_DIAG_DYNAMIC_FUNCTION, SQL_DIAG_CLASS_ORIGIN,
    SQL_DIAG_SUBCLASS_ORIGIN, SQL_DIAG_CONNECTION_NAME, SQL_DIAG_SERVER_NAME,
};

const int32_t kTextInfoTypes[] = {
    SQL_DATA_SOURCE_NAME,        SQL_DRIVER_NAME,
    SQL_DRIVER_VER,              SQL_ODBC_VER,
    SQL_ROW_UPDATES,             SQL_SERVER_NAME,
    SQL_SEARCH_PATTERN_ESCAPE,   SQL_DATABASE_NAME,
    SQL_DBMS_NAME,               SQL_DBMS_VER,
    SQL_ACCESSIBLE_TABLES,       SQL_ACCESSIBLE_PROCEDURES,
    SQL_PROCEDURES,              SQL_DATA_SOURCE_READ_ONLY,
    SQL_EXPRESSIONS_IN_ORDERBY,  SQL_IDENTIFIER_QUOTE_CHAR,
    SQL_MULT_RESULT_SETS,        SQL_MULTIPLE_ACTIVE_TXN,
    SQL_OUTER_JOINS,             SQL_OWNER_TERM,
    SQL_PROCEDURE_TERM,          SQL_QUALIFIER_NAME_SEPARATOR,
    SQL_QUALIFIER_TERM,          SQL_TABLE_TERM,
    SQL_USER_NAME,               SQL_INTEGRITY,
    SQL_DRIVER_ODBC_VER,         SQL_COLUMN_ALIAS,
    SQL_KEYWORDS,                SQL_ORDER_BY_COLUMNS_IN_SELECT,
    SQL_SPECIAL_CHARACTERS,      SQL_MAX_ROW_SIZE_INCLUDES_LONG,
    SQL_NEED_LONG_DATA_LEN,      SQL_LIKE_ESCAPE_CLAUSE,
    SQL_DM_VER,                  SQL_DESCRIBE_PARAMETER,
    SQL_CATALOG_NAME,            SQL_COLLATION_SEQ,
};

}  // namespace

bool ulcWideIsTextConnectAttr(int32_t aAttribute) { return ulcWideListed(kTextConnectAttrs, aAttribute); }
bool ulcWideIsTextDescField(int32_t aField) { return ulcWideListed(kTextDescFields, aField); }
bool ulcWideIsTextDiagField(int32_t aField) { return ulcWideListed(kTextDiagFields, aField); }
bool ulcWideIsTextInfo(int32_t aInfoType) { return ulcWideListed(kTextInfoTypes, aInfoType); }

namespace {

// Clears a copy of secret text before it is freed.
void ulcWideWipe(void *aText, int64_t aBytes)
{
    if (aText != nullptr && aBytes > 0) {
        explicit_bzero(aText, (size_t)aBytes);
    }
}

}  // namespace

bool ulcWideIn::convertBytes(const void *aText, int64_t aBytes)
{
    mNull = aText == nullptr;
    if (mNull) {
        return true;
    }
    const mtlModule *sWide = ulcWcharModule();
    if (aBytes < 0 || aBytes > std::numeric_limits<int32_t>::max() || sWide == nullptr ||
        !ulnObjectIsLive(mHandle) || getDbcFromObj(mHandle) == nullptr) {
        return false;
    }
    // A null target module is the connection's client character set. Strict: a character
    // that set cannot hold fails rather than turning into a stand-in.
    ulnCharSet sCharSet;
    ulnCharSetInitialize(&sCharSet);
    bool sDone = ulnCharSetConvert(&sCharSet, nullptr, mHandle, sWide, nullptr, aText, (int32_t)aBytes,
                                   ULN_CHARSET_SRC_HOST_ORDER | ULN_CHARSET_CONVERT_STRICT) == 0;
    if (sDone) {
        const char *sText = (const char *)ulnCharSetGetConvertedText(&sCharSet);
        mText.assign(sText, sText + ulnCharSetGetConvertedTextLen(&sCharSet));
        mText.push_back('\0');
    }
    // Secret text (a password, a connection string) leaves no copy behind: the converted
    // text (all the converter allocated: a failure may stop past the converted length)
    // and the swapped copy of the input are the converter's own buffers.
    if (mSecret) {
        const mtlModule *sClient = getDbcFromObj(mHandle)->mClientLangModule;
        uint32_t         sWidest = sClient != nullptr ? sClient->maxPrecision(1) : 1;
        ulcWideWipe(sCharSet.mConvertedText, aBytes * (sWidest == 0 ? 1 : sWidest));
        ulcWideWipe(sCharSet.mSwappedSrc, sCharSet.mSrcLen);
    }
    ulnCharSetFinalize(&sCharSet);
    return sDone;
}

bool ulcWideIn::convert(const SQLWCHAR *aText, int32_t aLength)
{
    return convertBytes(aText, aText == nullptr ? 0 : ulcWideByteLength(aText, aLength));
}

bool ulcWideIn::convert16(const SQLWCHAR *aText, int32_t aLength)
{
    return convert(aText, aLength) && length() <= std::numeric_limits<int16_t>::max();
}

ulcWideIn::~ulcWideIn()
{
    if (mSecret) {
        ulcWideWipe(mText.data(), (int64_t)mText.size());
    }
}

int32_t ulcWideOut(void *aHandle, void *aBuffer, int32_t aNarrowLength, int64_t aBoundBytes, int64_t aCutUnit,
                   bool *aCoreCut)
{
    if (aCoreCut != nullptr) {
        *aCoreCut = false;
    }
    SQLWCHAR *sUnits = static_cast<SQLWCHAR *>(aBuffer);
    auto      sCut = [&]() {
        if (aCutUnit >= 0) {
            sUnits[aCutUnit] = 0;
        }
        return -1;
    };
    const mtlModule *sWide = ulcWcharModule();
    if (aBoundBytes < 0) {
        return -1;
    }
    if (sWide == nullptr || !ulnObjectIsLive(aHandle) || getDbcFromObj(aHandle) == nullptr) {
        return sCut();
    }
    // The narrow text is copied out first: the wide text overwrites the buffer it is in.
    const char *sNarrow = static_cast<const char *>(aBuffer);
    int32_t     sLength = 0;
    // The core wrote at most its byte limit, never more than the buffer holds.
    int64_t     sLimit = std::min<int64_t>(aNarrowLength, aBoundBytes + (int64_t)sizeof(SQLWCHAR));
    while (sLength < sLimit && sNarrow[sLength] != '\0') {
        sLength++;
    }
    if (aCoreCut != nullptr) {
        *aCoreCut = sLength < aNarrowLength;
    }
    std::vector<char> sCopy(sNarrow, sNarrow + sLength);
    sCopy.push_back('\0');
    // The copy may hold a connection string with its password.
    struct Wipe {
        std::vector<char> &mText;
        ~Wipe() { explicit_bzero(mText.data(), mText.size()); }
    } sWipe{sCopy};
    int32_t    sBound = (int32_t)std::min<int64_t>(aBoundBytes, std::numeric_limits<int32_t>::max());
    ulnCharSet sCharSet;
    ulnCharSetInitialize(&sCharSet);
    int32_t sRc = ulnCharSetConvertUseBuffer(&sCharSet, nullptr, aHandle, nullptr, sWide, sCopy.data(), sLength,
                                             aBuffer, sBound, ULN_CHARSET_DEST_HOST_ORDER);
    bool    sWhole = sRc == 0 && sCharSet.mConsumedLen == sLength && sCharSet.mRemainderLen == 0;
    int32_t sWritten = sCharSet.mWrittenLen;
    ulnCharSetFinalize(&sCharSet);
    if (!sWhole) {
        return sCut();
    }
    sUnits[sWritten / 2] = 0;
    return sWritten;
}

SQLRETURN ulcWideOutAttribute(void *aHandle, SQLRETURN aCore, bool aText, void *aBuffer, int32_t aBufferLength,
                              int32_t *aLength)
{
    if (!SQL_SUCCEEDED(aCore) || !aText || aBuffer == nullptr) {
        return aCore;
    }
    bool    sCoreCut = false;
    int32_t sWritten = ulcWideOut(aHandle, aBuffer, *aLength, (int64_t)aBufferLength - 2,
                                  aBufferLength >= 2 ? aBufferLength / 2 - 1 : -1, &sCoreCut);
    // A text the core cut already is reported as a cut, though what it left converts.
    if (sWritten < 0 || sCoreCut) {
        *aLength = aBufferLength;
        return SQL_SUCCESS_WITH_INFO;
    }
    *aLength = sWritten;
    return aCore;
}

void ulcWideOutName(void *aHandle, SQLRETURN aCore, SQLWCHAR *aBuffer, int64_t aBufferLength, int32_t aNarrowLength)
{
    if (!SQL_SUCCEEDED(aCore) || aBuffer == nullptr || aBufferLength < 1) {
        return;
    }
    (void)ulcWideOut(aHandle, aBuffer, aNarrowLength, aBufferLength * 2 - 2, aBufferLength - 1, nullptr);
}
