// Checks a whole message table at once, so that a slip in one row fails a test instead
// of showing up (or crashing) the first time that error is raised.
//
// Use, for a section table registered with vqiRegistErrorFromBuffer:
//
//     #include "support/zeph_error_table.h"
//     TEST(CmErrorTable, EveryRowExpandsWithItsArguments)
//     {
//         EXPECT_TRUE(zeph::test::checkErrorTable(VQI_E_SECTION_CM, gCmErrorFactory, 104, {
//             {CM_ERR_ABORT_FOO, ""},          // row 0: no argument
//             {CM_ERR_ABORT_BAR, "%u"},        // row 1: one 32-bit number
//             {CM_ERR_ABORT_BAZ, "%s%d"},      // row 2: argument 0 a text, argument 1 an int
//             ...
//         }));
//     }
//
// checkRegisteredErrorTable(VQI_E_SECTION_CM, {...}) checks what is registered for the
// section instead (after the layer's start), and checkClientErrorTable a client table of
// {SQLSTATE, format} rows with the same row list. Row k of the list declares the code that raises row k of the table and
// the placeholder texts of its arguments in argument order (what the raising sites
// pass: "%c" "%s" "%.*s" "%d" "%u" "%ld" "%lu" "%vd" "%vu" "%x" "%lx" "%vx").
//
// Checked for every row: the format is present and valid, no argument is shown with two
// kinds, the arguments have exactly the declared kinds, the expansion with sample values
// equals an independent substitution, the code's index is the row and its section the
// table's, and no code is declared twice. Each failure names the row and the format.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/vqi/vqi.h"

namespace zeph::test {

struct ErrorTableRow {
    uint32_t mCode;      // the code that raises this row
    const char *mArgs;   // placeholder texts of its arguments in argument order, "" for none
};

namespace detail {

// Splits "%s%d" into kinds; false on an unknown placeholder text.
inline bool declaredKinds(const char *aArgs, std::vector<int32_t> &aKinds)
{
    const char *sPos = aArgs;
    while (*sPos != '\0') {
        const vqiTypeInfo *sFound = nullptr;
        for (const vqiTypeInfo *sRow = gVqiTypeInfo; sRow->mKind != VQI_ARG_NONE; sRow++) {
            if (std::strncmp(sPos, sRow->mHolder, (size_t)sRow->mHolderLen) == 0 &&
                (sFound == nullptr || sRow->mHolderLen > sFound->mHolderLen)) {
                sFound = sRow;
            }
        }
        if (sFound == nullptr) {
            return false;
        }
        aKinds.push_back(sFound->mKind);
        sPos += sFound->mHolderLen;
    }
    return true;
}

// A sample value per argument, and how it must read in the message.
struct Sample {
    vqiErrorArgValue mValue;
    std::string mText;
};

inline Sample sampleFor(int32_t aKind, int32_t aArg)
{
    static const char *const sTexts[] = {"alpha", "beta", "gamma", "delta"};
    Sample s{};
    char sBuf[64];
    switch (aKind) {
    case VQI_ARG_CHAR:
        s.mValue.mInt = 'A' + aArg;
        s.mText = std::string(1, (char)('A' + aArg));
        break;
    case VQI_ARG_STRING:
        s.mValue.mText = sTexts[aArg % 4];
        s.mText = sTexts[aArg % 4];
        break;
    case VQI_ARG_STRLEN:
        s.mValue.mText = "truncated-text";
        s.mValue.mInt = 3 + aArg % 5;
        s.mText = std::string("truncated-text", (size_t)s.mValue.mInt);
        break;
    case VQI_ARG_INT:
    case VQI_ARG_UINT:
        s.mValue.mInt = -(1000 + aArg);
        s.mText = std::to_string(-(1000 + aArg));
        break;
    case VQI_ARG_HEX:
        s.mValue.mInt = 0xBEEF00 + aArg;
        std::snprintf(sBuf, sizeof(sBuf), "%x", (unsigned)(0xBEEF00 + aArg));
        s.mText = sBuf;
        break;
    case VQI_ARG_LONG:
    case VQI_ARG_VLONG:
        s.mValue.mInt = -5000000000LL - aArg;
        s.mText = std::to_string(-5000000000LL - aArg);
        break;
    case VQI_ARG_ULONG:
    case VQI_ARG_VULONG:
        s.mValue.mInt = (int64_t)(18000000000000000000ULL + (uint64_t)aArg);
        s.mText = std::to_string(18000000000000000000ULL + (uint64_t)aArg);
        break;
    default:
        s.mValue.mInt = (int64_t)(0xFEDCBA9876543210ULL + (uint64_t)aArg);
        std::snprintf(sBuf, sizeof(sBuf), "%llx", 0xFEDCBA9876543210ULL + (unsigned long long)aArg);
        s.mText = sBuf;
        break;
    }
    return s;
}

// Substitutes "<N%kind>" by the sample of argument N, without the manager's parser.
inline std::string substitute(const char *aFormat, const std::vector<Sample> &aSamples)
{
    std::string sOut;
    for (const char *sPos = aFormat; *sPos != '\0';) {
        if (sPos[0] == '<' && sPos[1] >= '0' && sPos[1] <= '9') {
            int32_t sArg = 0;
            const char *sDigit = sPos + 1;
            while (*sDigit >= '0' && *sDigit <= '9') {
                sArg = sArg * 10 + (*sDigit++ - '0');
            }
            const char *sEnd = std::strchr(sPos, '>');
            if (sEnd != nullptr && sArg < (int32_t)aSamples.size()) {
                sOut += aSamples[(size_t)sArg].mText;
                sPos = sEnd + 1;
                continue;
            }
        }
        sOut += *sPos++;
    }
    return sOut;
}

inline std::string checkOneRow(size_t aRow, uint32_t aSection, const char *aFormat, const ErrorTableRow &aDecl)
{
    std::ostringstream sWhy;
    sWhy << "row " << aRow << " (code 0x" << std::hex << aDecl.mCode << std::dec << ", format \""
         << (aFormat != nullptr ? aFormat : "(null)") << "\"): ";
    if (VQI_E_INDEX(aDecl.mCode) != aRow) {
        return sWhy.str() + "the code's index is " + std::to_string(VQI_E_INDEX(aDecl.mCode));
    }
    if (VQI_E_SECTION(aDecl.mCode) != aSection) {
        return sWhy.str() + "the code's section is " + std::to_string(VQI_E_SECTION(aDecl.mCode)) +
               ", the table's " + std::to_string(aSection);
    }
    if (aFormat == nullptr) {
        return sWhy.str() + "no format";
    }
    vqiErrorFormatInfo sInfo;
    if (vqiErrorParseFormat(aFormat, &sInfo) != 0) {
        return sWhy.str() + "the format is invalid";
    }
    if (sInfo.mKindConflict == VQP_TRUE) {
        return sWhy.str() + "one argument is shown with two kinds";
    }
    std::vector<int32_t> sKinds;
    if (aDecl.mArgs == nullptr || !declaredKinds(aDecl.mArgs, sKinds)) {
        return sWhy.str() + "the declared arguments \"" + (aDecl.mArgs ? aDecl.mArgs : "(null)") +
               "\" are not placeholder texts";
    }
    std::vector<int32_t> sActual(sInfo.mArgKind, sInfo.mArgKind + sInfo.mArgCount);
    if (sKinds != sActual) {
        std::string sHave;
        for (int32_t sKind : sActual) {
            for (const vqiTypeInfo *r = gVqiTypeInfo; r->mKind != VQI_ARG_NONE; r++) {
                if (r->mKind == sKind) {
                    sHave += r->mHolder;
                }
            }
        }
        return sWhy.str() + "declared \"" + aDecl.mArgs + "\" but the format takes \"" + sHave + "\"";
    }
    std::vector<Sample> sSamples;
    std::vector<vqiErrorArgValue> sValues;
    for (int32_t i = 0; i < sInfo.mArgCount; i++) {
        sSamples.push_back(sampleFor(sInfo.mArgKind[i], i));
        sValues.push_back(sSamples.back().mValue);
    }
    std::vector<char> sMessage(VQI_ERROR_MSG_SIZE);
    vqiErrorRenderFormat(sMessage.data(), aFormat, &sInfo, sValues.data());
    std::string sExpected = substitute(aFormat, sSamples);
    if (sExpected != sMessage.data()) {
        return sWhy.str() + "expands to \"" + sMessage.data() + "\", expected \"" + sExpected + "\"";
    }
    return "";
}

inline ::testing::AssertionResult finish(const std::vector<std::string> &aFaults)
{
    if (aFaults.empty()) {
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult sResult = ::testing::AssertionFailure();
    for (const std::string &sFault : aFaults) {
        sResult << "\n  " << sFault;
    }
    return sResult;
}

inline void checkCounts(size_t aCount, const std::vector<ErrorTableRow> &aRows, std::vector<std::string> &aFaults)
{
    if (aRows.size() != aCount) {
        aFaults.push_back("the table has " + std::to_string(aCount) + " rows, " +
                          std::to_string(aRows.size()) + " are declared");
    }
    std::set<uint32_t> sSeen;
    for (const ErrorTableRow &sRow : aRows) {
        if (!sSeen.insert(sRow.mCode).second) {
            std::ostringstream s;
            s << "code 0x" << std::hex << sRow.mCode << " is declared twice";
            aFaults.push_back(s.str());
        }
    }
}

}  // namespace detail

// A section table as registered with vqiRegistErrorFromBuffer(aSectionCode, ..., aCount, aFormats).
inline ::testing::AssertionResult checkErrorTable(uint32_t aSectionCode, const char *const *aFormats,
                                                  size_t aCount, const std::vector<ErrorTableRow> &aRows)
{
    std::vector<std::string> sFaults;
    detail::checkCounts(aCount, aRows, sFaults);
    for (size_t i = 0; i < aRows.size() && i < aCount; i++) {
        std::string sFault = detail::checkOneRow(i, aSectionCode >> 28, aFormats[i], aRows[i]);
        if (!sFault.empty()) {
            sFaults.push_back(sFault);
        }
    }
    return detail::finish(sFaults);
}

// The table registered for a section (after the owning layer's start ran), as the
// manager sees it.
inline ::testing::AssertionResult checkRegisteredErrorTable(uint32_t aSectionCode,
                                                            const std::vector<ErrorTableRow> &aRows)
{
    const vqiErrorSection &sSlot = vqiErrorStorage[aSectionCode >> 28];
    if (sSlot.mErrorMsg == nullptr || sSlot.mHeader.mErrorMsgCount == 0) {
        return ::testing::AssertionFailure() << "no table is registered for section " << (aSectionCode >> 28);
    }
    return checkErrorTable(aSectionCode, sSlot.mErrorMsg, (size_t)sSlot.mHeader.mErrorMsgCount, aRows);
}

// A client table of {SQLSTATE, format} rows (section 5); also checks every SQLSTATE
// has exactly five characters.
inline ::testing::AssertionResult checkClientErrorTable(const vqiClientErrorFactory *aTable, size_t aCount,
                                                        const std::vector<ErrorTableRow> &aRows)
{
    std::vector<std::string> sFaults;
    detail::checkCounts(aCount, aRows, sFaults);
    for (size_t i = 0; i < aRows.size() && i < aCount; i++) {
        std::string sFault = detail::checkOneRow(i, VQI_E_SECTION_CLIENT >> 28, aTable[i].mErrorMsg, aRows[i]);
        if (sFault.empty() && (aTable[i].mErrorState == nullptr || std::strlen(aTable[i].mErrorState) != 5)) {
            sFault = "row " + std::to_string(i) + ": the SQLSTATE \"" +
                     (aTable[i].mErrorState ? aTable[i].mErrorState : "(null)") + "\" is not 5 characters";
        }
        if (!sFault.empty()) {
            sFaults.push_back(sFault);
        }
    }
    return detail::finish(sFaults);
}

}  // namespace zeph::test
