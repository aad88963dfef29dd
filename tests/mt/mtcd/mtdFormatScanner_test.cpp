/*
 * Checks how the scanner cuts a date format model into elements, each a code with the text it
 * matched. The scan helper takes a model through the whole life of a scanner: init, scan_bytes,
 * mtddllex until MTD_DL_END, then destroy. The first test compares complete element lists, and the
 * second drives the scanner directly to see where a model ends and that a scanner can be given a
 * new one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mt/mtcd/mtd.h"

namespace {

// The defaulted comparison lets whole vectors of elements be compared in one expectation.
struct Element {
    int32_t mCode;
    std::string mText;
    bool operator==(const Element &) const = default;
};

// GoogleTest finds this by argument lookup and uses it to print elements when a comparison fails.
void PrintTo(const Element &e, std::ostream *os)
{
    *os << e.mCode << ":'" << e.mText << "'";
}

std::vector<Element> scan(const std::string &aModel)
{
    mtddlScanner *sScanner = nullptr;
    EXPECT_EQ(mtddllex_init(&sScanner), 0);
    EXPECT_EQ(mtddl_scan_bytes(aModel.data(), static_cast<uint32_t>(aModel.size()), sScanner), 0);
    std::vector<Element> sElements;
    for (int32_t c = mtddllex(sScanner); c != MTD_DL_END; c = mtddllex(sScanner)) {
        // The reported length must match the text up to its terminator, so callers may use either.
        EXPECT_EQ(mtddlget_leng(sScanner), std::string(mtddlget_text(sScanner)).size());
        // Copied into a string at once, before the next mtddllex call can change the scanner's
        // text.
        sElements.push_back({c, mtddlget_text(sScanner)});
    }
    mtddllex_destroy(sScanner);
    return sElements;
}

TEST(MtdFormatScanner, CutsModelsIntoElements)
{
    // The longest match wins: HH24 beats HH, and IYYYY is cut into IYYY and Y. When a longer word
    // breaks off, its shorter form is taken, as MONT gives MON and T. Characters that start no
    // element come out singly with code 1, also the quote of an unclosed string. Names have
    // separate codes for their spellings, and a mixed spelling such as moNTH is matched but gives
    // no element.
    const struct {
        std::string mModel;
        std::vector<Element> mElements;
    } kCases[] = {
        {"YYYY-MM-DD HH:MI:SS.SSSSSS",
         {{48, "YYYY"}, {54, "-"}, {26, "MM"}, {54, "-"}, {10, "DD"}, {54, " "}, {22, "HH"}, {54, ":"}, {25, "MI"},
          {54, ":"}, {44, "SS"}, {54, "."}, {42, "SSSSSS"}}},
        {"HH24", {{24, "HH24"}}},
        {"fmDD", {{53, "fm"}, {10, "DD"}}},
        {"yyyy-mm-dd", {{48, "yyyy"}, {54, "-"}, {26, "mm"}, {54, "-"}, {10, "dd"}}},
        {"Month", {{31, "Month"}}},
        {"MONTH", {{30, "MONTH"}}},
        {"month", {{32, "month"}}},
        {"moNTH", {}},
        {"dAY DaY mON MOnth dY", {{54, " "}, {54, " "}, {54, " "}, {54, " "}}},
        {"\"abc\"def", {{52, "\"abc\""}, {14, "d"}, {1, "e"}, {1, "f"}}},
        {"WW2", {{56, "WW2"}}},
        {"RRR", {{40, "RR"}, {1, "R"}}},
        {"", {}},
        {"DAX", {{14, "D"}, {1, "A"}, {1, "X"}}},
        {"HH1", {{22, "HH"}, {1, "1"}}},
        {"MONT", {{27, "MON"}, {1, "T"}}},
        {"SSSSSSS", {{42, "SSSSSS"}, {1, "S"}}},
        {"IYYYY", {{59, "IYYY"}, {51, "Y"}}},
        {"WW1", {{45, "WW"}, {1, "1"}}},
        {"SC", {{1, "S"}, {1, "C"}}},
        {"DDDD", {{9, "DDD"}, {14, "D"}}},
        {"Y,YYY", {{47, "Y,YYY"}}},
        {"Y,Y", {{51, "Y"}, {54, ","}, {51, "Y"}}},
        {"A.M.", {{1, "A"}, {54, "."}, {1, "M"}, {54, "."}}},
        {"  - x", {{54, "  - "}, {1, "x"}}},
        {"\"open", {{1, "\""}, {1, "o"}, {1, "p"}, {1, "e"}, {1, "n"}}},
        {"Am aM PM pm Rm rM", {{3, "Am"}, {54, " "}, {4, "aM"}, {54, " "}, {33, "PM"}, {54, " "}, {35, "pm"},
                               {54, " "}, {37, "Rm"}, {54, " "}, {38, "rM"}}},
        {"Dy dy DY Day day DAY", {{12, "Dy"}, {54, " "}, {13, "dy"}, {54, " "}, {11, "DY"}, {54, " "}, {7, "Day"},
                                  {54, " "}, {8, "day"}, {54, " "}, {6, "DAY"}}},
        {"SYYYY SCC IYY IY I IW FF3 FF CC Q W", {{57, "SYYYY"}, {54, " "}, {58, "SCC"}, {54, " "}, {60, "IYY"},
                                                {54, " "}, {61, "IY"}, {54, " "}, {62, "I"}, {54, " "},
                                                {55, "IW"}, {54, " "}, {18, "FF3"}, {54, " "}, {15, "FF"},
                                                {54, " "}, {5, "CC"}, {54, " "}, {36, "Q"}, {54, " "}, {46, "W"}}},
        {"RRRR SSSSSSSS SSSSS HH12 &", {{39, "RRRR"}, {54, " "}, {41, "SSSSSSSS"}, {54, " "}, {43, "SSSSS"},
                                        {54, " "}, {23, "HH12"}, {54, " "}, {1, "&"}}},
    };
    for (const auto &c : kCases) {
        EXPECT_EQ(scan(c.mModel), c.mElements) << c.mModel;
    }
}

TEST(MtdFormatScanner, ModelEndsAtNulAndNeedNotBeTerminated)
{
    // The given length is 5, yet the NUL after DD ends the model and MM is never returned.
    const char sModel[] = {'D', 'D', '\0', 'M', 'M'};
    mtddlScanner *sScanner = nullptr;
    ASSERT_EQ(mtddllex_init(&sScanner), 0);
    ASSERT_EQ(mtddl_scan_bytes(sModel, 5, sScanner), 0);
    EXPECT_EQ(mtddllex(sScanner), MTD_DL_DD);
    EXPECT_EQ(mtddllex(sScanner), MTD_DL_END);
    // A new model restarts the scanner.
    ASSERT_EQ(mtddl_scan_bytes("YY", 1, sScanner), 0);
    // Only one of the two letters was handed over, so the length limits the scan where no NUL
    // does.
    EXPECT_EQ(mtddllex(sScanner), MTD_DL_Y);
    EXPECT_EQ(mtddllex(sScanner), MTD_DL_END);
    mtddllex_destroy(sScanner);
    EXPECT_NE(mtddllex_init(nullptr), 0);
}

}  // namespace
