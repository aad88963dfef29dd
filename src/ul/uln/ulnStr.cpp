/*
 * Helpers for zero-terminated strings: searches that accept a null text, a splitter that cuts in
 * place, and a check of ODBC length arguments.
 */
#include "ul/uln/ulnStr.h"

#include "core/vqp/vqp.h"
#include "ul/uln/ulnOdbc.h"

#include <cstdint>

char *ulnStrChr(const char *aText, int aChr)
{
    if (aText == nullptr) {
        return nullptr;
    }
    const char sChr = static_cast<char>(aChr);
    for (const char *p = aText; *p != 0; p++) {
        if (*p == sChr) {
            return const_cast<char *>(p);
        }
    }
    return nullptr;
}

char *ulnStrRchr(const char *aText, int aChr)
{
    if (aText == nullptr) {
        return nullptr;
    }
    const char sChr = static_cast<char>(aChr);
    size_t sLength = vqpCStrLen(aText, INT32_MAX);
    // Searching for 0 therefore returns the end of the text, whereas ulnStrChr returns null for
    // it.
    for (size_t i = sLength + 1; i > 0; i--) {  // the terminator first
        if (aText[i - 1] == sChr) {
            return const_cast<char *>(aText + i - 1);
        }
    }
    return nullptr;
}

// Overwrites the delimiter, so the text must be writable. Empty pieces are kept: "a,,b" gives "a",
// "", "b", then null.
char *ulnStrSep(char **aText, const char *aDelimiters)
{
    char *sStart = *aText;
    if (sStart == nullptr) {
        return nullptr;
    }
    for (char *p = sStart; *p != 0; p++) {
        if (ulnStrChr(aDelimiters, *p) != nullptr) {
            *p = 0;
            *aText = p + 1;
            return sStart;
        }
    }
    *aText = nullptr;
    return sStart;
}

// Returns 0 if acceptable: SQL_NTS is the only negative length allowed, and a maximum of 0 means
// no limit.
int32_t ulnCheckStringLength(int32_t aLength, int32_t aMaximum)
{
    if (aLength < 0) {
        return aLength == SQL_NTS ? 0 : -1;
    }
    return aMaximum == 0 || aLength <= aMaximum ? 0 : -1;
}
