// SQLNativeSql: the text as the server would receive it, in the client character set.

#include <cstring>

#include "ul/uln/ulnCallFrame.h"
#include "ul/uln/uln.h"
#include "ul/uln/ulnCharSet.h"
#include "ul/uln/ulnEscape.h"
#include "ul/uln/ulnStr.h"

namespace {

// Copies the result NUL-terminated into the application's buffer; 01004 when it is cut.
void ulnNativeSqlDeliver(ulnFnContext *aFnContext, const uint8_t *aResult, int32_t aResultLen, char *aOutText,
                         int32_t aBufferLength)
{
    // A null aOutText asks for the length alone: nothing is copied, but the warning still follows
    // the stated aBufferLength, so a 10-byte result with length 10 warns because the NUL needs an
    // eleventh byte.
    if (aOutText == nullptr) {
        if (aResultLen >= aBufferLength) {
            (void)ulnError(aFnContext, ULN_EI_01004_TRUNCATED);
        }
        return;
    }
    if (aBufferLength <= 0) {
        // No byte of the buffer may be written, not even the NUL.
        (void)ulnError(aFnContext, ULN_EI_01004_TRUNCATED);
        return;
    }
    // Strictly less, since the NUL takes one byte: a 5-byte result fits a buffer of 6, not of 5.
    if (aResultLen < aBufferLength) {
        memcpy(aOutText, aResult, (size_t)aResultLen);
        aOutText[aResultLen] = '\0';
        return;
    }
    // With aBufferLength 4, "SELECT" arrives as "SEL" and the NUL.
    memcpy(aOutText, aResult, (size_t)aBufferLength - 1);
    aOutText[aBufferLength - 1] = '\0';
    (void)ulnError(aFnContext, ULN_EI_01004_TRUNCATED);
}

}  // namespace

// Returns -1 once a diagnostic is recorded, and the caller then skips all conversion and leaves
// the outputs unwritten.
int32_t ulnNativeSqlCheckArgs(ulnFnContext *aFnContext, const char *aInText, int32_t aInLength, char *aOutText,
                              int32_t aBufferLength)
{
    if (aInText == nullptr) {
        (void)ulnError(aFnContext, ULN_EI_HY009_NULL_POINTER);
        return -1;
    }
    // A negative aBufferLength is refused only when there is a buffer; with a null aOutText it
    // passes and ends as a truncation warning.
    if (ulnCheckStringLength(aInLength, 0) != 0 || (aOutText != nullptr && aBufferLength < 0)) {
        (void)ulnError(aFnContext, ULN_EI_HY090_BUFFER_LENGTH, aInLength);
        return -1;
    }
    return 0;
}

// Converts the text to the database character set, resolves its escapes there, converts the
// outcome back and delivers it; each step runs only if the one before succeeded.
int16_t ulnNativeSql(ulnDbc *aDbc, const char *aInText, int32_t aInLength, char *aOutText, int32_t aBufferLength,
                     int32_t *aOutLength)
{
    ulnCallFrame sFrame(ULN_FID_NATIVESQL, aDbc, ULN_OBJ_TYPE_DBC, __func__);
    if (!sFrame.entered()) {
        return sFrame.result();
    }
    ulnFnContext &sFnContext = sFrame.mFnContext;
    if (ulnNativeSqlCheckArgs(&sFnContext, aInText, aInLength, aOutText, aBufferLength) == 0) {
        // The null check has already passed, so strlen has a string to read.
        if (aInLength == SQL_NTS) {
            aInLength = (int32_t)strlen(aInText);
        }
        ulnCharSet sToDatabase;
        ulnCharSet sToClient;
        ulnEscape  sEscape;
        // All three are initialised before the first step that can fail, because the finalizers
        // below run on every path.
        ulnCharSetInitialize(&sToDatabase);
        ulnCharSetInitialize(&sToClient);
        ulnEscapeInitialize(&sEscape);
        if (ulnCharSetConvert(&sToDatabase, &sFnContext, nullptr, nullptr, aDbc->mDatabaseLangModule, aInText,
                              aInLength, ULN_CHARSET_SRC_HOST_ORDER | ULN_CHARSET_CONVERT_STRICT) == 0) {
            if (ulnEscapeUnescapeByLen(&sEscape, (const char *)ulnCharSetGetConvertedText(&sToDatabase),
                                       ulnCharSetGetConvertedTextLen(&sToDatabase)) != 0) {
                (void)ulnError(&sFnContext, ULN_EI_HY001_MEMORY, "ulnPrepDoText");
            } else if (ulnCharSetConvert(&sToClient, &sFnContext, nullptr, aDbc->mDatabaseLangModule, nullptr,
                                         ulnEscapeUnescapedSql(&sEscape), ulnEscapeUnescapedLen(&sEscape),
                                         ULN_CHARSET_DEST_HOST_ORDER) == 0) {
                int32_t sResultLen = ulnCharSetGetConvertedTextLen(&sToClient);
                // The full length, set before any cut: a 6-byte result in a 4-byte buffer still
                // reports 6.
                if (aOutLength != nullptr) {
                    *aOutLength = sResultLen;
                }
                ulnNativeSqlDeliver(&sFnContext, ulnCharSetGetConvertedText(&sToClient), sResultLen, aOutText,
                                    aBufferLength);
            }
        }
        // Only after delivery, which reads the text obtained from sToClient.
        ulnCharSetFinalize(&sToDatabase);
        ulnCharSetFinalize(&sToClient);
        ulnEscapeFinalize(&sEscape);
    }
    (void)sFrame.leave();
    return sFnContext.mSqlReturn;
}
