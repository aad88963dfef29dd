// Exhaustive comparison of the character-set converters with the C library's iconv:
// every one- and two-byte sequence (and every EUC-JP three-byte sequence behind 0x8F) of
// each multi-byte set to UTF-16, and every UTF-16 unit back to each set.  The converters
// follow the library's own rules where those differ from iconv; each such difference is
// named in intendedDecodeDifference / intendedEncodeDifference below, and any other
// disagreement fails the test.

#include "core/vqi/vqi.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct SetInfo {
    vqiConvCharSetId mId;
    const char* mName;
    const char* mIconvName;
    vqiConvFunc mToWc;
    vqiConvFunc mFromWc;
};

const SetInfo kSets[] = {
    {VQI_CONV_EUCKR, "EUC-KR", "EUC-KR", vqiConvConvertMbToWc4Euckr, vqiConvConvertWcToMb4Euckr},
    {VQI_CONV_CP949, "CP949", "CP949", vqiConvConvertMbToWc4Cp949, vqiConvConvertWcToMb4Cp949},
    {VQI_CONV_EUCJP, "EUC-JP", "EUC-JP", vqiConvConvertMbToWc4Eucjp, vqiConvConvertWcToMb4Eucjp},
    {VQI_CONV_SJIS, "Shift_JIS", "SJIS", vqiConvConvertMbToWc4Sjis, vqiConvConvertWcToMb4Sjis},
    {VQI_CONV_CP932, "CP932", "CP932", vqiConvConvertMbToWc4Cp932, vqiConvConvertWcToMb4Cp932},
    {VQI_CONV_BIG5, "Big5", "BIG5", vqiConvConvertMbToWc4Big5, vqiConvConvertWcToMb4Big5},
    {VQI_CONV_GB2312, "GB2312", "EUC-CN", vqiConvConvertMbToWc4Gb2312, vqiConvConvertWcToMb4Gb2312},
    {VQI_CONV_CP936, "CP936", "CP936", vqiConvConvertMbToWc4Cp936, vqiConvConvertWcToMb4Cp936},
    {VQI_CONV_UTF8, "UTF-8", "UTF-8", vqiConvConvertMbToWc4Utf8, vqiConvConvertWcToMb4Utf8},
};

// One iconv descriptor, reset before every sequence.
class Iconv {
public:
    Iconv(const char* aTo, const char* aFrom) : mCd(iconv_open(aTo, aFrom)) {}
    ~Iconv()
    {
        if (ok()) {
            iconv_close(mCd);
        }
    }
    bool ok() const { return mCd != reinterpret_cast<iconv_t>(-1); }

    // Converts the whole input; false when iconv rejects any of it.
    bool convert(const uint8_t* aIn, size_t aLen, std::string* aOut)
    {
        iconv(mCd, nullptr, nullptr, nullptr, nullptr);
        char sBuf[16];
        char* sIn = reinterpret_cast<char*>(const_cast<uint8_t*>(aIn));
        size_t sInLeft = aLen;
        char* sOut = sBuf;
        size_t sOutLeft = sizeof(sBuf);
        size_t sRet = iconv(mCd, &sIn, &sInLeft, &sOut, &sOutLeft);
        if (sRet == static_cast<size_t>(-1) || sInLeft != 0) {
            return false;
        }
        sOut = sBuf + (sizeof(sBuf) - sOutLeft);
        size_t sFlushLeft = sOutLeft;
        if (iconv(mCd, nullptr, nullptr, &sOut, &sFlushLeft) == static_cast<size_t>(-1)) {
            return false;
        }
        aOut->assign(sBuf, sizeof(sBuf) - sFlushLeft);
        return true;
    }

private:
    iconv_t mCd;
};

// The UTF-16 unit a sequence of exactly aLen bytes decodes to, or -1.
int32_t oursToWc(const SetInfo& aSet, const uint8_t* aSeq, int32_t aLen)
{
    uint8_t sOut[4];
    int32_t sAdvance = 0;
    int32_t sRet = aSet.mToWc(aSeq, aLen, &sAdvance, sOut, sizeof(sOut));
    if (sRet != 2 || sAdvance != aLen) {
        return -1;
    }
    return (sOut[0] << 8) | sOut[1];
}

int32_t iconvToWc(Iconv& aIconv, const uint8_t* aSeq, int32_t aLen)
{
    std::string sOut;
    if (!aIconv.convert(aSeq, aLen, &sOut) || sOut.size() != 2) {
        return -1;
    }
    return (static_cast<uint8_t>(sOut[0]) << 8) | static_cast<uint8_t>(sOut[1]);
}

bool inRange(uint32_t aByte, uint32_t aLow, uint32_t aHigh)
{
    return aByte >= aLow && aByte <= aHigh;
}

// Where the library reads a sequence other than iconv does, and why.
bool intendedDecodeDifference(vqiConvCharSetId aSet, const std::vector<uint8_t>& aSeq, int32_t aOurs, int32_t aTheirs)
{
    uint32_t b0 = aSeq[0];
    uint32_t b1 = aSeq.size() > 1 ? aSeq[1] : 0;
    switch (aSet) {
        case VQI_CONV_EUCKR:
            // iconv reads the C1 bytes 0x80-0xA0 and 0xFF as themselves; EUC-KR has no
            // such single bytes.
            return aSeq.size() == 1 && aOurs < 0 && aTheirs == static_cast<int32_t>(b0);
        case VQI_CONV_CP949:
            // The user-defined rows 0xC9 and 0xFE are private use U+E000-U+E0BB.
            if ((b0 == 0xC9 || b0 == 0xFE) && inRange(b1, 0xA1, 0xFE) && aTheirs < 0) {
                return aOurs == static_cast<int32_t>((b0 == 0xC9 ? 0xE000 : 0xE05E) + b1 - 0xA1);
            }
            // 0xA2 0xE8 (U+327E, added to KS X 1001 later) is not part of CP949.
            return b0 == 0xA2 && b1 == 0xE8 && aOurs < 0;
        case VQI_CONV_EUCJP:
            // Rows 0xF5-0xFE of both planes are private use U+E000-U+E757.
            if (aSeq.size() == 2 && inRange(b0, 0xF5, 0xFE) && inRange(b1, 0xA1, 0xFE) && aTheirs < 0) {
                return aOurs == static_cast<int32_t>(0xE000 + (b0 - 0xF5) * 94 + b1 - 0xA1);
            }
            if (aSeq.size() == 3 && b0 == 0x8F && inRange(b1, 0xF5, 0xFE) && inRange(aSeq[2], 0xA1, 0xFE) &&
                aTheirs < 0) {
                return aOurs == static_cast<int32_t>(0xE3AC + (b1 - 0xF5) * 94 + aSeq[2] - 0xA1);
            }
            // iconv reads stray C1 bytes as themselves.
            return aSeq.size() == 1 && aOurs < 0 && aTheirs == static_cast<int32_t>(b0);
        case VQI_CONV_SJIS:
            // 0x5C is the backslash here (iconv: yen sign), 0x7E the overline as in iconv.
            if (aSeq.size() == 1 && b0 == 0x5C) {
                return aOurs == 0x5C && aTheirs == 0xA5;
            }
            // Leads 0xF0-0xF9 are private use U+E000-U+E757.
            if (inRange(b0, 0xF0, 0xF9) && aTheirs < 0) {
                return aOurs == static_cast<int32_t>(0xE000 + (b0 - 0xF0) * 188 + (b1 - 0x40) - (b1 >= 0x80 ? 1 : 0));
            }
            return false;
        case VQI_CONV_CP932:
            // Row 1 of JIS X 0208 keeps its standard code points where Windows uses
            // full-width forms (wave dash, double vertical line, minus, cent, pound, not);
            // the Windows forms are still accepted when writing CP932.
            if (b0 == 0x81 && ((b1 == 0x60 && aOurs == 0x301C && aTheirs == 0xFF5E) ||
                               (b1 == 0x61 && aOurs == 0x2016 && aTheirs == 0x2225) ||
                               (b1 == 0x7C && aOurs == 0x2212 && aTheirs == 0xFF0D) ||
                               (b1 == 0x91 && aOurs == 0x00A2 && aTheirs == 0xFFE0) ||
                               (b1 == 0x92 && aOurs == 0x00A3 && aTheirs == 0xFFE1) ||
                               (b1 == 0xCA && aOurs == 0x00AC && aTheirs == 0xFFE2))) {
                return true;
            }
            return false;
        case VQI_CONV_BIG5:
            // Lead 0xC8 is outside the set here; iconv reads 0x80 and 0xFF as themselves.
            if (b0 == 0xC8 && aOurs < 0) {
                return true;
            }
            return aSeq.size() == 1 && aOurs < 0 && aTheirs == static_cast<int32_t>(b0);
        case VQI_CONV_CP936:
            // What GBK leaves free is private use: rows 0xAA-0xAF and 0xF8-0xFE from U+E000,
            // the low trails of rows 0xA1-0xA7 from U+E4C6.
            if (aTheirs < 0 && aOurs >= 0xE000 && aOurs <= 0xE765) {
                return (inRange(b0, 0xAA, 0xAF) || inRange(b0, 0xF8, 0xFE) || inRange(b0, 0xA1, 0xA7)) &&
                       aSeq.size() == 2;
            }
            return false;
        case VQI_CONV_UTF8:
            // Surrogate code points in three bytes pass through as single units.
            return aSeq.size() == 3 && b0 == 0xED && aOurs >= 0xD800 && aOurs <= 0xDFFF && aTheirs < 0;
        default:
            return false;
    }
}

// Where the library writes a UTF-16 unit other than iconv does, and why.
bool intendedEncodeDifference(vqiConvCharSetId aSet, uint32_t aWc, const std::string& aOurs, const std::string& aTheirs,
                              bool aTheirsOk)
{
    bool sPrivate = aWc >= 0xE000 && aWc <= 0xF8FF;
    switch (aSet) {
        case VQI_CONV_EUCKR:
        case VQI_CONV_EUCJP:
        case VQI_CONV_BIG5:
            // iconv writes the C1 controls as single bytes.
            if (aWc >= 0x80 && aWc <= 0xFF && aOurs.empty() && aTheirsOk && aTheirs.size() == 1) {
                return true;
            }
            if (aSet == VQI_CONV_EUCKR) {
                // iconv writes the won sign U+20A9 as the full-width won (0xA3 0xDC);
                // KS X 1001 has no won sign of its own.
                return aWc == 0x20A9 && aOurs.empty();
            }
            if (aSet == VQI_CONV_BIG5) {
                // iconv keeps a row 0xC8 of private-use characters; lead 0xC8 is outside
                // the set here.
                return sPrivate && aOurs.empty() && aTheirs.size() == 2 && static_cast<uint8_t>(aTheirs[0]) == 0xC8;
            }
            if (aSet == VQI_CONV_EUCJP) {
                // Private use back to rows 0xF5-0xFE; the yen sign and overline as
                // one-byte JIS X 0201 forms.
                if (sPrivate && !aTheirsOk && aWc <= 0xE757) {
                    return true;
                }
                return (aWc == 0x00A5 && aOurs == "\x5C") || (aWc == 0x203E && aOurs == "\x7E");
            }
            return false;
        case VQI_CONV_CP949:
            // Private use back to the user-defined rows; U+327E is not part of CP949.
            return (sPrivate && !aTheirsOk && aWc <= 0xE0BB) || (aWc == 0x327E && aOurs.empty());
        case VQI_CONV_SJIS:
            // U+005C stays the backslash; U+007E has no Shift_JIS form (0x7E is the
            // overline); private use back to leads 0xF0-0xF9.
            // The full-width cent, pound and not signs are written only by CP932 (iconv
            // writes them as the JIS X 0208 cent, pound and not signs).
            return (aWc == 0x7E && aOurs.empty()) || (aWc == 0x5C && aOurs == "\x5C") ||
                   (sPrivate && !aTheirsOk && aWc <= 0xE757) ||
                   ((aWc == 0xFFE0 || aWc == 0xFFE1 || aWc == 0xFFE2) && aOurs.empty());
        case VQI_CONV_CP932:
            // The em dash has no CP932 form (iconv writes the horizontal bar 0x81 0x5C).
            // The full-width not sign, read back from 0x81 0xCA as the JIS X 0208 not sign
            // here, is written in its IBM extension form 0xFA 0x54.
            return (aWc == 0x2014 && aOurs.empty()) || (aWc == 0xFFE2 && aOurs == "\xFA\x54");
        case VQI_CONV_CP936:
            // Private use back to the free GBK rows.
            return sPrivate && !aTheirsOk && aWc <= 0xE765;
        default:
            return false;
    }
}

std::string hex(const std::vector<uint8_t>& aSeq)
{
    std::string s;
    char b[4];
    for (uint8_t c : aSeq) {
        std::snprintf(b, sizeof(b), "%02X", c);
        s += b;
    }
    return s;
}

std::string hex(const std::string& aSeq)
{
    return hex(std::vector<uint8_t>(aSeq.begin(), aSeq.end()));
}

class IconvAgreement : public ::testing::TestWithParam<SetInfo> {};

TEST_P(IconvAgreement, EveryOneAndTwoByteSequenceDecodesAsIconvSaysOrAsIntended)
{
    const SetInfo& sSet = GetParam();
    Iconv sIconv("UTF-16BE", sSet.mIconvName);
    ASSERT_TRUE(sIconv.ok()) << sSet.mIconvName;
    std::vector<std::vector<uint8_t>> sSeqs;
    for (uint32_t b0 = 0; b0 < 256; b0++) {
        sSeqs.push_back({static_cast<uint8_t>(b0)});
        if (b0 >= 0x80) {
            for (uint32_t b1 = 0; b1 < 256; b1++) {
                sSeqs.push_back({static_cast<uint8_t>(b0), static_cast<uint8_t>(b1)});
            }
        }
    }
    if (sSet.mId == VQI_CONV_EUCJP || sSet.mId == VQI_CONV_UTF8) {
        for (uint32_t b1 = 0x80; b1 < 256; b1++) {
            for (uint32_t b2 = 0x80; b2 < 256; b2++) {
                uint8_t sLead = sSet.mId == VQI_CONV_EUCJP ? 0x8F : 0xED;
                sSeqs.push_back({sLead, static_cast<uint8_t>(b1), static_cast<uint8_t>(b2)});
            }
        }
    }
    int sFailures = 0;
    int sDecoded = 0;
    for (const auto& sSeq : sSeqs) {
        int32_t sOurs = oursToWc(sSet, sSeq.data(), static_cast<int32_t>(sSeq.size()));
        int32_t sTheirs = iconvToWc(sIconv, sSeq.data(), static_cast<int32_t>(sSeq.size()));
        sDecoded += sOurs >= 0;
        if (sOurs == sTheirs || intendedDecodeDifference(sSet.mId, sSeq, sOurs, sTheirs)) {
            continue;
        }
        if (++sFailures <= 20) {
            ADD_FAILURE() << sSet.mName << " " << hex(sSeq) << ": ours " << std::hex << sOurs << ", iconv "
                          << sTheirs;
        }
    }
    EXPECT_EQ(sFailures, 0) << sSet.mName;
    EXPECT_GT(sDecoded, 128) << sSet.mName;
}

TEST_P(IconvAgreement, EveryUtf16UnitEncodesAsIconvSaysOrAsIntended)
{
    const SetInfo& sSet = GetParam();
    Iconv sIconv(sSet.mIconvName, "UTF-16BE");
    ASSERT_TRUE(sIconv.ok()) << sSet.mIconvName;
    int sFailures = 0;
    for (uint32_t sWc = 0; sWc < 0x10000; sWc++) {
        uint8_t sIn[2] = {static_cast<uint8_t>(sWc >> 8), static_cast<uint8_t>(sWc)};
        uint8_t sOut[4];
        int32_t sAdvance = 0;
        int32_t sRet = sSet.mFromWc(sIn, 2, &sAdvance, sOut, sizeof(sOut));
        ASSERT_EQ(sAdvance, 2);
        ASSERT_TRUE(sRet > 0 || sRet == VQI_CONV_RET_NO_MAPPING) << std::hex << sWc;
        std::string sOurs = sRet > 0 ? std::string(reinterpret_cast<char*>(sOut), sRet) : std::string();
        std::string sTheirs;
        bool sTheirsOk = sWc < 0xD800 || sWc > 0xDFFF ? sIconv.convert(sIn, 2, &sTheirs) : false;
        if (!sTheirsOk) {
            sTheirs.clear();
        }
        if (sOurs == sTheirs || intendedEncodeDifference(sSet.mId, sWc, sOurs, sTheirs, sTheirsOk)) {
            continue;
        }
        if (sSet.mId == VQI_CONV_UTF8 && sWc >= 0xD800 && sWc <= 0xDFFF) {
            continue;  // each unit on its own: surrogates come out as three bytes
        }
        if (++sFailures <= 20) {
            ADD_FAILURE() << sSet.mName << " U+" << std::hex << sWc << ": ours " << hex(sOurs) << ", iconv "
                          << (sTheirsOk ? hex(sTheirs) : std::string("none"));
        }
    }
    EXPECT_EQ(sFailures, 0) << sSet.mName;
}

// Decoding then encoding gives back the same code point, and every code point the
// encoder writes decodes to itself.
TEST_P(IconvAgreement, EncodedCharactersDecodeBackToTheSameUnit)
{
    const SetInfo& sSet = GetParam();
    for (uint32_t sWc = 0; sWc < 0x10000; sWc++) {
        uint8_t sIn[2] = {static_cast<uint8_t>(sWc >> 8), static_cast<uint8_t>(sWc)};
        uint8_t sMb[4];
        int32_t sAdvance = 0;
        int32_t sLen = sSet.mFromWc(sIn, 2, &sAdvance, sMb, sizeof(sMb));
        if (sLen <= 0) {
            continue;
        }
        int32_t sBack = oursToWc(sSet, sMb, sLen);
        uint32_t sExpected = sWc;
        if (sSet.mId == VQI_CONV_EUCJP || sSet.mId == VQI_CONV_SJIS || sSet.mId == VQI_CONV_CP932) {
            // The yen sign and overline are written as their one-byte JIS X 0201 forms,
            // which read back as ASCII in EUC-JP and CP932 (and 0x5C in Shift_JIS).
            if (sWc == 0xA5) {
                sExpected = 0x5C;
            } else if (sWc == 0x203E && sSet.mId != VQI_CONV_SJIS) {
                sExpected = 0x7E;
            } else if (sSet.mId == VQI_CONV_CP932) {
                // The Windows forms of row 1 are accepted but read back as JIS X 0208.
                switch (sWc) {
                    case 0x2225: sExpected = 0x2016; break;
                    case 0xFF0D: sExpected = 0x2212; break;
                    case 0xFF5E: sExpected = 0x301C; break;
                    case 0xFFE0: sExpected = 0x00A2; break;
                    case 0xFFE1: sExpected = 0x00A3; break;
                    default: break;
                }
            }
        }
        EXPECT_EQ(sBack, static_cast<int32_t>(sExpected)) << sSet.mName << " U+" << std::hex << sWc << " -> "
                                                          << hex(std::string(reinterpret_cast<char*>(sMb), sLen));
    }
}

INSTANTIATE_TEST_SUITE_P(AllMultiByteSets, IconvAgreement, ::testing::ValuesIn(kSets),
                         [](const ::testing::TestParamInfo<SetInfo>& aInfo) {
                             std::string s = aInfo.param.mName;
                             for (char& c : s) {
                                 if (c == '-' || c == '_') {
                                     c = 'x';
                                 }
                             }
                             return s;
                         });

} // namespace
