// Text cleaning of data-source and server-list values, and the URL splitter.
#include <cstring>

#include "core/vqp/vqp.h"
#include "ul/uln/ulnDataSource.h"

char *urlCleanKeyWord(char *aText)
{
    if (aText == nullptr) {
        return nullptr;
    }
    char *sOut = aText;
    for (const char *sIn = aText; *sIn != '\0'; sIn++) {
        if (*sIn != ' ' && *sIn != '\t') {
            *sOut++ = *sIn;
        }
    }
    *sOut = '\0';
    return aText;
}

char *urlCleanValue(char *aText)
{
    if (aText == nullptr) {
        return nullptr;
    }
    char  sOpen = '\0';  // what opened the current quoted part, 0 outside one
    char *sOut  = aText;
    for (const char *sIn = aText; *sIn != '\0'; sIn++) {
        char sChr = *sIn;
        if (sOpen == '\0') {
            if (sChr == '"' || sChr == '{') {
                sOpen = sChr;
            } else if (sChr != '\t') {
                *sOut++ = sChr;
            }
        } else if (sOpen == '"' && (sChr == '"' || sChr == '{')) {
            sOpen = '\0';
        } else if (sOpen == '{' && sChr == '}') {
            sOpen = '\0';
        } else {
            *sOut++ = sChr;
        }
    }
    *sOut = '\0';
    return aText;
}

char *urlCleanLead(char *aText)
{
    if (aText == nullptr) {
        return nullptr;
    }
    while (*aText == '\t' || *aText == ' ' || *aText == '"' || *aText == '{') {
        *aText++ = '\0';
    }
    return aText;
}

namespace {

// Where a part that runs to one of aStops (or the end) ends.
size_t partEnd(const char *aText, size_t aFrom, const char *aStops)
{
    size_t i = aFrom;
    while (aText[i] != '\0' && std::strchr(aStops, aText[i]) == nullptr) {
        i++;
    }
    return i;
}

}  // namespace

int32_t urlParse(char *aText, char *aParts[ULN_URL_PART_COUNT])
{
    for (int i = 0; i < ULN_URL_PART_COUNT; i++) {
        aParts[i] = nullptr;
    }
    if (aText == nullptr) {
        return -1;
    }
    char *sText = aText;
    while (*sText == '\t' || *sText == ' ' || *sText == '"' || *sText == '{') {
        sText++;
    }
    size_t sSchemeEnd = partEnd(sText, 0, ":/?# ");
    if (sText[sSchemeEnd] != ':' || sSchemeEnd == 0) {
        return -1;
    }
    // Start and length of each part in the text; -1 for an absent part.
    int64_t sStart[ULN_URL_PART_COUNT] = {0, -1, -1, -1, -1};
    size_t  sLength[ULN_URL_PART_COUNT] = {sSchemeEnd, 0, 0, 0, 0};
    size_t  i = sSchemeEnd + 1;
    if (sText[i] == '/' && sText[i + 1] == '/') {
        i += 2;
        size_t sEnd                = partEnd(sText, i, "/?# \"'");
        sStart[ULN_URL_AUTHORITY]  = (int64_t)i;
        sLength[ULN_URL_AUTHORITY] = sEnd - i;
        i                          = sEnd;
    }
    size_t sPathEnd = partEnd(sText, i, "?# \"'");
    if (sPathEnd > i) {
        sStart[ULN_URL_PATH]  = (int64_t)i;
        sLength[ULN_URL_PATH] = sPathEnd - i;
    }
    i = sPathEnd;
    if (sText[i] == '?') {
        size_t sEnd            = partEnd(sText, i + 1, "# \"'");
        sStart[ULN_URL_QUERY]  = (int64_t)(i + 1);
        sLength[ULN_URL_QUERY] = sEnd - i - 1;
        i                      = sEnd;
    }
    if (sText[i] == '#') {
        size_t sEnd               = partEnd(sText, i + 1, " \"'");
        sStart[ULN_URL_FRAGMENT]  = (int64_t)(i + 1);
        sLength[ULN_URL_FRAGMENT] = sEnd - i - 1;
    }
    // Each part moves to the front in order with a NUL after it; every part but the path
    // lost at least one separator, and the path ends at a character of its own or at the
    // text's NUL, so the parts fit where the text was.
    size_t sTotal = std::strlen(sText);
    void  *sCopy  = nullptr;
    if (vqpMemAlloc(&sCopy, sTotal + 1) != 0) {
        return -1;
    }
    std::memcpy(sCopy, sText, sTotal + 1);
    const char *sSource = static_cast<const char *>(sCopy);
    char       *sOut    = sText;
    for (int p = 0; p < ULN_URL_PART_COUNT; p++) {
        if (sStart[p] < 0) {
            continue;
        }
        std::memcpy(sOut, sSource + sStart[p], sLength[p]);
        aParts[p] = sOut;
        sOut += sLength[p];
        *sOut++ = '\0';
    }
    vqpMemFree(sCopy);
    for (char *sChr = aParts[ULN_URL_SCHEME]; *sChr != '\0'; sChr++) {
        *sChr = (char)vqpCharToLower((unsigned char)*sChr);
    }
    return 0;
}

int32_t ulnSetConnAttrUrl(void) { return -1; }
