// The date format model scanner: cuts a model such as "YYYY-MM-DD HH:MI:SS" into
// elements by longest match over the element table. One scanner per conversion
// call, owned by the caller, so threads never share scanning state.

#include <cstring>

#include "core/vqi/vqi.h"
#include "core/vqp/vqp.h"
#include "mt/mtcd/mtd.h"

// Holds the scanning state for one model and hands out its elements one at a time. The calls must
// go in order: mtddllex_init, mtddl_scan_bytes, then mtddllex until it returns MTD_DL_END, and
// finally mtddllex_destroy. Each mtddllex call tries a keyword first, then a run of separators,
// then a quoted literal, and falls back to a single unknown byte. The text and length of the
// current element are read through the two getters before the next call overwrites them.
struct mtddlScanner {
    char    *mModel;     // private copy of the model, NUL-terminated
    uint32_t mLength;    // bytes of the model before its first NUL
    uint32_t mPosition;  // next byte to scan
    char    *mText;      // the current element, NUL-terminated
    uint32_t mTextLength;
};

namespace {

// A keyword and its code; a keyword whose code depends on the letter case lists its
// accepted spellings instead, and any other spelling vanishes from the model.
struct Spelling {
    const char *mText;
    int32_t     mCode;
};

struct Keyword {
    const char    *mText;  // upper case
    int32_t        mCode;  // 0: chosen by mSpellings
    // Unused entries have a null mText, which codeOf skips.
    const Spelling mSpellings[5];
};

// Table order does not matter, because the longest match wins. Each mText must be upper case, as
// only the model's bytes are upper-cased for the comparison.
constexpr Keyword kKeywords[] = {
    {"AM", 0, {{"AM", MTD_DL_AM_U}, {"Am", MTD_DL_AM_I}, {"aM", MTD_DL_AM_L}, {"am", MTD_DL_AM_L}}},
    {"PM", 0, {{"PM", MTD_DL_PM_U}, {"Pm", MTD_DL_PM_I}, {"pM", MTD_DL_PM_L}, {"pm", MTD_DL_PM_L}}},
    {"DAY", 0, {{"DAY", MTD_DL_DAY_U}, {"Day", MTD_DL_DAY_I}, {"day", MTD_DL_DAY_L}}},
    {"DY", 0, {{"DY", MTD_DL_DY_U}, {"Dy", MTD_DL_DY_I}, {"dy", MTD_DL_DY_L}}},
    {"MON", 0, {{"MON", MTD_DL_MON_U}, {"Mon", MTD_DL_MON_I}, {"mon", MTD_DL_MON_L}}},
    {"MONTH", 0, {{"MONTH", MTD_DL_MONTH_U}, {"Month", MTD_DL_MONTH_I}, {"month", MTD_DL_MONTH_L}}},
    {"RM", 0, {{"RM", MTD_DL_RM_U}, {"Rm", MTD_DL_RM_U}, {"rM", MTD_DL_RM_L}, {"rm", MTD_DL_RM_L}}},
    {"CC", MTD_DL_CC, {}},
    {"DDD", MTD_DL_DDD, {}},
    {"DD", MTD_DL_DD, {}},
    {"D", MTD_DL_D, {}},
    {"FF", MTD_DL_FF, {}},
    {"FF1", MTD_DL_FF1, {}},
    {"FF2", MTD_DL_FF2, {}},
    {"FF3", MTD_DL_FF3, {}},
    {"FF4", MTD_DL_FF4, {}},
    {"FF5", MTD_DL_FF5, {}},
    {"FF6", MTD_DL_FF6, {}},
    {"HH", MTD_DL_HH, {}},
    {"HH12", MTD_DL_HH12, {}},
    {"HH24", MTD_DL_HH24, {}},
    {"MI", MTD_DL_MI, {}},
    {"MM", MTD_DL_MM, {}},
    {"Q", MTD_DL_Q, {}},
    {"RRRR", MTD_DL_RRRR, {}},
    {"RR", MTD_DL_RR, {}},
    {"SSSSSSSS", MTD_DL_SSSSSSSS, {}},
    {"SSSSSS", MTD_DL_SSSSSS, {}},
    {"SSSSS", MTD_DL_SSSSS, {}},
    {"SS", MTD_DL_SS, {}},
    {"WW", MTD_DL_WW, {}},
    {"W", MTD_DL_W, {}},
    {"Y,YYY", MTD_DL_Y_YYY, {}},
    {"YYYY", MTD_DL_YYYY, {}},
    {"YYY", MTD_DL_YYY, {}},
    {"YY", MTD_DL_YY, {}},
    {"Y", MTD_DL_Y, {}},
    {"FM", MTD_DL_FM, {}},
    {"IW", MTD_DL_IW, {}},
    {"WW2", MTD_DL_WW2, {}},
    {"SYYYY", MTD_DL_SYYYY, {}},
    {"SCC", MTD_DL_SCC, {}},
    {"IYYY", MTD_DL_IYYY, {}},
    {"IYY", MTD_DL_IYY, {}},
    {"IY", MTD_DL_IY, {}},
    {"I", MTD_DL_I, {}},
};

// The '"' is left out because it opens a literal, and '&' because it is to come back as unknown.
// The class test keeps out letters and digits.
bool isSeparator(uint8_t aByte)
{
    return aByte == '\t' || aByte == '\n' || aByte == '\r' || aByte == ' ' ||
           (aByte >= 0x21 && aByte <= 0x7E && aByte != '"' && aByte != '&' &&
            (vqpCharClassOf(static_cast<char>(aByte)) & VQP_CHAR_CLASS_PUNCT) != 0);
}

// The keyword spelled at aText (at most aLeft bytes), longest first; null if none.
const Keyword *longestKeyword(const char *aText, uint32_t aLeft, uint32_t *aLength)
{
    const Keyword *sBest = nullptr;
    uint32_t sBestLength = 0;
    for (const Keyword &k : kKeywords) {
        uint32_t n = static_cast<uint32_t>(std::strlen(k.mText));
        // Skips keywords that cannot beat the current best, so HH24 wins over HH, and those longer
        // than the remaining model, so the comparison stays inside it.
        if (n <= sBestLength || n > aLeft) {
            continue;
        }
        uint32_t i = 0;
        while (i < n && vqpCharToUpper(static_cast<uint8_t>(aText[i])) == static_cast<uint8_t>(k.mText[i])) {
            i++;
        }
        if (i == n) {
            sBest = &k;
            sBestLength = n;
        }
    }
    *aLength = sBestLength;
    return sBest;
}

// The code of a keyword as spelled, 0 when the spelling is not one of its own.
int32_t codeOf(const Keyword &aKeyword, const char *aText, uint32_t aLength)
{
    if (aKeyword.mCode != 0) {
        return aKeyword.mCode;
    }
    for (const Spelling &s : aKeyword.mSpellings) {
        // Compares with letter case, unlike the keyword search. "Day" has a code but "dAY" does
        // not, so the latter yields 0. The length bound is needed because the model text continues
        // after the keyword.
        if (s.mText != nullptr && std::strncmp(s.mText, aText, aLength) == 0) {
            return s.mCode;
        }
    }
    return 0;
}

}  // namespace

int32_t mtddllex_init(mtddlScanner **aScanner)
{
    if (aScanner == nullptr) {
        return EINVAL;
    }
    void *sScanner = nullptr;
    // Zeroed memory matters: a null mModel makes mtddllex return the end code if nothing has been
    // loaded yet.
    vqp_rc_t sRc = vqpMemCalloc(&sScanner, 1, sizeof(mtddlScanner));
    *aScanner = static_cast<mtddlScanner *>(sScanner);
    return sRc;
}

int32_t mtddl_scan_bytes(const char *aModel, uint32_t aLength, mtddlScanner *aScanner)
{
    vqpMemFree(aScanner->mModel);
    vqpMemFree(aScanner->mText);
    // Cleared before the new allocations, so that if one fails the scanner does not keep pointers
    // to freed buffers.
    aScanner->mModel = nullptr;
    aScanner->mText = nullptr;
    void *sModel = nullptr;
    void *sText = nullptr;
    // Both buffers get the size of the whole model plus two bytes, so even an element spanning the
    // entire model fits in mText with its terminator. The cast comes before the addition so that
    // it is done in size_t.
    const size_t sSize = static_cast<size_t>(aLength) + 2;
    if (vqpMemAlloc(&sModel, sSize) != 0 || vqpMemAlloc(&sText, sSize) != 0) {
        vqpMemFree(sModel);
        return ENOMEM;
    }
    aScanner->mModel = static_cast<char *>(sModel);
    aScanner->mText = static_cast<char *>(sText);
    std::memcpy(aScanner->mModel, aModel, aLength);
    aScanner->mModel[aLength] = '\0';
    aScanner->mModel[aLength + 1] = '\0';
    aScanner->mLength = static_cast<uint32_t>(std::strlen(aScanner->mModel));  // byte 0 ends the model
    aScanner->mPosition = 0;
    aScanner->mText[0] = '\0';
    aScanner->mTextLength = 0;
    return 0;
}

int32_t mtddllex(mtddlScanner *aScanner)
{
    while (aScanner->mModel != nullptr && aScanner->mPosition < aScanner->mLength) {
        const char *sStart = aScanner->mModel + aScanner->mPosition;
        const uint32_t sLeft = aScanner->mLength - aScanner->mPosition;
        // The fallback is one unknown byte, which also covers a quote that is never closed. Every
        // pass thus consumes at least one byte.
        uint32_t sLength = 1;
        int32_t sCode = MTD_DL_UNKNOWN;

        uint32_t sKeywordLength = 0;
        // Keywords go before separators, so Y,YYY is matched whole and its comma is not taken as a
        // separator.
        const Keyword *sKeyword = longestKeyword(sStart, sLeft, &sKeywordLength);
        if (sKeyword != nullptr) {
            sLength = sKeywordLength;
            sCode = codeOf(*sKeyword, sStart, sKeywordLength);
        } else if (isSeparator(static_cast<uint8_t>(sStart[0]))) {
            // Adjacent separators, blanks included, form one element, so ", " comes back once with
            // length 2.
            while (sLength < sLeft && isSeparator(static_cast<uint8_t>(sStart[sLength]))) {
                sLength++;
            }
            sCode = MTD_DL_SEPARATOR;
        } else if (sStart[0] == '"') {
            const char *sClose = static_cast<const char *>(std::memchr(sStart + 1, '"', sLeft - 1));
            if (sClose != nullptr) {
                // The length includes both quotes; the reader strips them. The first '"' after the
                // opening one ends the literal, as there is no escape.
                sLength = static_cast<uint32_t>(sClose - sStart) + 1;
                sCode = MTD_DL_QUOTED;
            }
        }

        // Must come before the test for a vanishing keyword, or the loop would meet the same bytes
        // forever.
        aScanner->mPosition += sLength;
        if (sCode == 0) {
            continue;  // a case pattern the keyword does not know vanishes
        }
        std::memcpy(aScanner->mText, sStart, sLength);
        aScanner->mText[sLength] = '\0';
        aScanner->mTextLength = sLength;
        return sCode;
    }
    // The position stays at the end, so further calls keep returning this code.
    return MTD_DL_END;
}

// The text belongs to the scanner and is overwritten by the next mtddllex call, so a caller that
// needs it longer must copy it.
const char *mtddlget_text(mtddlScanner *aScanner)
{
    return aScanner->mText != nullptr ? aScanner->mText : "";
}

uint32_t mtddlget_leng(mtddlScanner *aScanner)
{
    return aScanner->mTextLength;
}

void mtddllex_destroy(mtddlScanner *aScanner)
{
    // Null is accepted because mtdDateInterfaceToDate calls this even when creating the scanner
    // failed.
    if (aScanner != nullptr) {
        vqpMemFree(aScanner->mModel);
        vqpMemFree(aScanner->mText);
        vqpMemFree(aScanner);
    }
}

int32_t mtddlRaiseElementNotAllowed(const uint8_t *aFormat, uint32_t aFormatLen, uint32_t aOffset)
{
    char sRest[65];
    // An offset at or past the end gives an empty rest instead of letting the unsigned subtraction
    // wrap.
    const uint32_t sLeft = aOffset < aFormatLen ? aFormatLen - aOffset : 0;
    const uint32_t sRestLength = sLeft < 64 ? sLeft : 64;
    // The model is passed with a length and need not be terminated, so up to 64 bytes are copied
    // and closed with a NUL. For "YYYY DAY" and offset 5 the message gets "DAY".
    std::memcpy(sRest, aFormat + aOffset, sRestLength);
    sRest[sRestLength] = '\0';
    vqiSetErrorCode(MTD_ERR_ELEMENT_NOT_ALLOWED, sRest);
    return -1;
}
