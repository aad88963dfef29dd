// The printf engine: conversions against the C library where the two agree, the
// engine's own rules where they differ, bounded truncation, refusal of formats beyond
// the fixed arrays, stream staging and failing writes.

// The table hands ints to narrow conversions on purpose: the length modifiers must
// narrow the promoted value exactly as the C library does.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wformat"
#endif

#include "core/vqp/vqp.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "support/zeph_test_support.h"

namespace {

struct FormatCase {
    const char *mFormat;
    std::function<vqp_rc_t(char *, size_t)> mOurs;
    std::function<int(char *, size_t)> mLibc;  // empty where the engine differs on purpose
    const char *mExpected;
};

// A case the C library prints the same way.
#define SAME(aExpected, aFormat, ...)                                                           \
    FormatCase{aFormat,                                                                         \
               [](char *b, size_t n) { return vqpSnprintf(b, n, aFormat __VA_OPT__(, ) __VA_ARGS__); }, \
               [](char *b, size_t n) { return std::snprintf(b, n, aFormat __VA_OPT__(, ) __VA_ARGS__); }, \
               aExpected}

// A case where the engine's own rule holds and the C library prints otherwise (or the
// format is not one the C library knows).
#define OWN(aExpected, aFormat, ...)                                                            \
    FormatCase{aFormat,                                                                         \
               [](char *b, size_t n) { return vqpSnprintf(b, n, aFormat __VA_OPT__(, ) __VA_ARGS__); }, \
               nullptr, aExpected}

const double kInf = HUGE_VAL;
const double kNan = std::nan("");
const char *const kNullText = nullptr;
const void *const kNullPointer = nullptr;

const FormatCase kCases[] = {
    // plain text and %%
    SAME("plain text", "plain text"),
    SAME("100%", "100%%"),
    SAME("a%b", "a%%b"),
    // integers: sizes, signs, bases
    SAME("42", "%d", 42),
    SAME("-42", "%i", -42),
    SAME("-2147483648", "%d", INT_MIN),
    SAME("4294967295", "%u", 4294967295u),
    SAME("-9223372036854775808", "%ld", LONG_MIN),
    SAME("9223372036854775807", "%lld", LLONG_MAX),
    SAME("18446744073709551615", "%llu", ULLONG_MAX),
    SAME("18446744073709551615", "%zu", SIZE_MAX),
    SAME("-5", "%td", static_cast<ptrdiff_t>(-5)),
    SAME("44", "%hhd", 300),
    SAME("-1", "%hhd", 255),
    SAME("4464", "%hd", 70000),
    SAME("65535", "%hu", -1),
    SAME("0", "%hhu", 256),
    SAME("ffffffff", "%x", -1),
    SAME("ffffffffffffffff", "%lx", -1L),
    SAME("10", "%o", 8),
    SAME("010", "%#o", 8),
    SAME("1777777777777777777777", "%llo", ULLONG_MAX),
    SAME("ff", "%x", 255),
    SAME("0xff", "%#x", 255),
    SAME("0XFF", "%#X", 255),
    SAME("0", "%#x", 0),
    SAME("0", "%#o", 0),
    SAME("0x1234", "%p", reinterpret_cast<void *>(0x1234)),
    // integer field assembly: width, precision, pad, sign
    SAME("-0042", "%05d", -42),
    SAME("00042", "%.5d", 42),
    SAME("   00042", "%8.5d", 42),
    SAME("-00042", "%.5d", -42),
    SAME("42   |", "%-5d|", 42),
    SAME("+5", "%+d", 5),
    SAME(" 5", "% d", 5),
    SAME("+0005", "%+05d", 5),
    SAME("  0x0ff", "%#7.3x", 255),
    SAME("0x00ff", "%#06x", 255),
    SAME("     0xff", "%#9x", 255),
    SAME("42", "%1d", 42),
    // '*' and positional arguments
    SAME("42   ", "%*d", -5, 42),
    SAME("   42", "%*d", 5, 42),
    SAME("42   |", "%-*d|", 5, 42),
    SAME("007", "%.*d", 3, 7),
    SAME("b a", "%2$s %1$s", "a", "b"),
    SAME("    42", "%1$*2$d", 42, 6),
    SAME("x=  7 y=7", "x=%1$*2$d y=%1$d", 7, 3),
    SAME("0007|b", "%1$.*2$d|%3$s", 7, 4, "b"),
    // characters and strings
    SAME("A", "%c", 'A'),
    SAME("    A", "%5c", 'A'),
    SAME("A  |", "%-3c|", 'A'),
    SAME("hi", "%s", "hi"),
    SAME("hel", "%.3s", "hello"),
    SAME("        he", "%10.2s", "hello"),
    SAME("ab    |", "%-6s|", "ab"),
    SAME("hello", "%.10s", "hello"),
    SAME("", "%.0s", "hello"),
    // floating conversions
    SAME("0.000000e+00", "%e", 0.0),
    SAME("100000", "%g", 100000.0),
    SAME("1e+06", "%g", 1000000.0),
    SAME("1e+04", "%.0e", 12345.0),
    SAME("  0.001000", "%10f", 0.001),
    SAME("inf", "%f", kInf),
    SAME("-inf", "%e", -kInf),
    SAME("+INF", "%+F", kInf),
    SAME("  nan", "%05f", kNan),
    SAME("NAN", "%G", kNan),
    SAME("   inf|", "%6f|", kInf),
    SAME("inf   |", "%-6f|", kInf),
    SAME(" inf", "% f", kInf),
    SAME("1.000000e+100", "%e", 1e100),
    SAME("1.000000e-100", "%e", 1e-100),
    SAME("1.234560E+02", "%E", 123.456),
    SAME("3.142", "%.3f", 3.14159),
    SAME("2", "%.0f", 2.5),
    SAME("3.", "%#.0f", 3.0),
    SAME("3.e+00", "%#.0e", 3.0),
    SAME("0.0001", "%g", 0.0001),
    SAME("1e-05", "%g", 0.00001),
    SAME("1E-10", "%G", 1e-10),
    SAME("1.23457e+08", "%g", 123456789.0),
    SAME("3.14", "%.3g", 3.14159),
    SAME("     3.142", "%10.4g", 3.14159),
    SAME("2.5       |", "%-10g|", 2.5),
    SAME("+2.5", "%+g", 2.5),
    SAME("-1.500000", "%f", -1.5),
    SAME("-001.50", "%07.2f", -1.5),
    SAME("100000000000000000000.000000", "%f", 1e20),
    SAME("0.01", "%.2f", 0.005),
    SAME("0.00000", "%.5f", 1e-7),
    SAME("1.0e+01", "%5.1e", 9.96),
    SAME("123456", "%.0f", 123456.4),
    SAME("1.797693e+308", "%e", 1.7976931348623157e308),
    SAME("4.940656e-324", "%e", 4.9406564584124654e-324),
    SAME("12", "%g", 12.0),
    SAME("1e+100", "%g", 1e100),
    SAME("0.5", "%.1f", 0.45 + 0.05),
    SAME("1.0000000000000001e+300", "%.16e", 1e300),
    SAME("1.0000000000000001e-01", "%.16e", 0.1),
    SAME("1.000e+01", "%.3e", 9.9996),
    SAME("0.10000000000000001", "%.17g", 0.1),
    SAME("0.333333333333333", "%.15G", 1.0 / 3),
    SAME("1.234568E+08", "%.7G", 123456789.0),
    // mixed
    SAME("id=7 name=abc val=2.50 hex=0x1f!", "id=%d name=%s val=%.2f hex=%#x!", 7, "abc", 2.5, 31),
    SAME("[  -3|x|   1.5e+00]", "[%4d|%c|%10.1e]", -3, 'x', 1.5),

    // Where the engine prints otherwise than the C library, on purpose:
    OWN("    %", "%5%"),           // %% takes a width like %c
    OWN("0", "%.0d", 0),           // a zero always prints one digit
    OWN("0", "%p", kNullPointer),  // null is the number 0, no "(nil)"
    OWN("0.000000", "%f", -0.0),   // a zero never carries a sign
    OWN("0.000000e+00", "%e", -0.0),
    OWN("0", "%g", -0.0),
    OWN("nan", "%f", -kNan),       // not-a-number never carries a sign
    OWN("00042", "%05.0d", 42),    // a precision below 1 keeps the '0' pad
    // digits beyond the 17th significant one come back as zeros from the platform
    OWN("0.100000000000000010000000000000", "%.30f", 0.1),
    // '#' with g keeps precision digits after the point (counted after the leading zeros)
    OWN("1.500000", "%#g", 1.5),
    // (and vqpSnprintf with size 0 returns VQP_RC_TRUNCATED: see the truncation test)

    // The engine's own rules where the C library's behaviour is not defined or not known.
    OWN("", ""),
    OWN("42   ", "%-05d", 42),
    OWN("+5", "%+ d", 5),
    OWN("%q", "%q"),
    OWN("a%qb7", "a%qb%d", 7),
    OWN("%Lf", "%Lf"),
    OWN("%jd 3", "%jd %d", 3),
    OWN("%", "%"),
    OWN("ab%", "ab%"),
    OWN("x%5", "x%5"),
    OWN("x%.3l", "x%.3l"),
    OWN("%*5d", "%*5d", 3),
    OWN("(null)", "%s", kNullText),
    OWN("   (null)", "%3s", kNullText),  // a null text counts as empty for the field
    OWN("(null)", "%.2s", kNullText),
    OWN("(null)", nullptr),
    OWN("%5-d", "%5-d", 3),  // digits right after '%' are the width: no flags after them
};

TEST(VqpPrintf, FormatsTheTableAndAgreesWithTheCLibrary)
{
    for (const FormatCase &c : kCases) {
        SCOPED_TRACE(std::string("format: ") + (c.mFormat == nullptr ? "(null)" : c.mFormat));
        char sOurs[512];
        std::memset(sOurs, 'Z', sizeof(sOurs));
        ASSERT_EQ(c.mOurs(sOurs, sizeof(sOurs)), VQP_RC_SUCCESS);
        EXPECT_STREQ(sOurs, c.mExpected);
        if (c.mLibc) {
            char sLibc[512];
            c.mLibc(sLibc, sizeof(sLibc));
            EXPECT_STREQ(sOurs, sLibc) << "differs from the C library";
        }
    }
}

TEST(VqpPrintf, PrintsLibraryStrings)
{
    vqp_str_t sConst = VQP_STR_INIT_CONST("library");
    vqp_str_t sHeap = VQP_STR_INIT_HEAP(16, 32);  // no buffer yet: printed as empty
    const vqp_str_t *kNull = nullptr;
    char sText[64];
    ASSERT_EQ(vqpSnprintf(sText, sizeof(sText), "[%S|%.3S|%9S|%-9S|%S|%S]", &sConst, &sConst, &sConst, &sConst,
                          &sHeap, kNull),
              VQP_RC_SUCCESS);
    EXPECT_STREQ(sText, "[library|lib|  library|library  ||(null)]");
    EXPECT_EQ(sConst.mLength, 7) << "the length is measured once and kept";
    vqpMemFree(sHeap.mString);
}

TEST(VqpPrintf, TruncatesToTheBufferAndAlwaysTerminates)
{
    struct Cut {
        size_t mSize;
        const char *mExpected;
        vqp_rc_t mRc;
    };
    const Cut kCuts[] = {
        {8, "0123456", VQP_RC_TRUNCATED},
        {10, "012345678", VQP_RC_TRUNCATED},
        {11, "0123456789", VQP_RC_SUCCESS},
        {1, "", VQP_RC_TRUNCATED},
        {200, "0123456789", VQP_RC_SUCCESS},
    };
    for (const Cut &c : kCuts) {
        SCOPED_TRACE(c.mSize);
        char sBuffer[256];
        std::memset(sBuffer, 'Z', sizeof(sBuffer));
        EXPECT_EQ(vqpSnprintf(sBuffer, c.mSize, "%s%d", "01234", 56789), c.mRc);
        EXPECT_STREQ(sBuffer, c.mExpected);
        EXPECT_EQ(sBuffer[c.mSize], 'Z') << "wrote past the size";
    }

    // Size 0 writes nothing at all, even for an empty text.
    char sGuard = 'Z';
    EXPECT_EQ(vqpSnprintf(&sGuard, 0, ""), VQP_RC_TRUNCATED);
    EXPECT_EQ(vqpSnprintf(&sGuard, 0, "abc"), VQP_RC_TRUNCATED);
    EXPECT_EQ(sGuard, 'Z');

    // Padding and floating output cut in the middle.
    char sSmall[6];
    EXPECT_EQ(vqpSnprintf(sSmall, sizeof(sSmall), "%10d", 1), VQP_RC_TRUNCATED);
    EXPECT_STREQ(sSmall, "     ");
    EXPECT_EQ(vqpSnprintf(sSmall, sizeof(sSmall), "%.3e", 1234.5), VQP_RC_TRUNCATED);
    EXPECT_STREQ(sSmall, "1.234");
}

TEST(VqpPrintf, ReportsTheFullLengthAndStoresItThroughN)
{
    auto sizeOf = [](char *aBuffer, size_t aSize, int64_t *aLength, const char *aFormat, ...) {
        va_list sArgs;
        va_start(sArgs, aFormat);
        vqp_rc_t sRc = vqpVsnprintfSize(aBuffer, aSize, aLength, aFormat, sArgs);
        va_end(sArgs);
        return sRc;
    };
    char sBuffer[4];
    int64_t sLength = 0;
    EXPECT_EQ(sizeOf(sBuffer, sizeof(sBuffer), &sLength, "%s-%d", "abcdef", 12), VQP_RC_TRUNCATED);
    EXPECT_EQ(sLength, 9);
    EXPECT_STREQ(sBuffer, "abc");

    int sCount = -1;
    signed char sByte[2] = {0x11, 0x22};
    short sShort = -1;
    long long sLong = -1;
    char sText[64];
    EXPECT_EQ(vqpSnprintf(sText, sizeof(sText), "hello%n, %hhn%s%hn%lln", &sCount, &sByte[0], "world", &sShort,
                          &sLong),
              VQP_RC_SUCCESS);
    EXPECT_STREQ(sText, "hello, world");
    EXPECT_EQ(sCount, 5);
    EXPECT_EQ(sByte[0], 7);
    EXPECT_EQ(sByte[1], 0x22) << "%hhn stores one byte only";
    EXPECT_EQ(sShort, 12);
    EXPECT_EQ(sLong, 12);

    // The count goes on past a full buffer.
    char sTiny[3];
    EXPECT_EQ(vqpSnprintf(sTiny, sizeof(sTiny), "abcdef%n", &sCount), VQP_RC_TRUNCATED);
    EXPECT_EQ(sCount, 6);
}

#define ARGS10(b) b + 0, b + 1, b + 2, b + 3, b + 4, b + 5, b + 6, b + 7, b + 8, b + 9
#define ARGS100                                                                                          \
    ARGS10(1), ARGS10(11), ARGS10(21), ARGS10(31), ARGS10(41), ARGS10(51), ARGS10(61), ARGS10(71),       \
        ARGS10(81), ARGS10(91)

TEST(VqpPrintf, RefusesFormatsBeyondItsFixedArraysWithoutWriting)
{
    std::string sHundred;
    for (int i = 0; i < 100; i++) {
        sHundred += "%%";
    }
    char sBuffer[512];
    ASSERT_EQ(vqpSnprintf(sBuffer, sizeof(sBuffer), sHundred.c_str()), VQP_RC_SUCCESS);
    EXPECT_EQ(std::string(sBuffer), std::string(100, '%'));

    // The 100th argument is the last one reachable, by position or by sequence.
    ASSERT_EQ(vqpSnprintf(sBuffer, sizeof(sBuffer), "%100$d %1$d", ARGS100), VQP_RC_SUCCESS);
    EXPECT_STREQ(sBuffer, "100 1");
    std::string sSequential;
    for (int i = 0; i < 100; i++) {
        sSequential += "%d.";
    }
    ASSERT_EQ(vqpSnprintf(sBuffer, sizeof(sBuffer), sSequential.c_str(), ARGS100), VQP_RC_SUCCESS);
    EXPECT_EQ(std::string(sBuffer).substr(0, 8), "1.2.3.4.");
    EXPECT_EQ(std::string(sBuffer).substr(std::strlen(sBuffer) - 4), "100.");

    const std::string kRefused[] = {
        std::string("text before ") + sHundred + "%%",
        "%101$d",
        "%1$d %101$s",
        "%*101$d",
        "%.*101$d",
        "%99999999999999999999$d",
        std::string("%d") + sSequential,
        [] {  // 50 conversions, each naming three slots by sequence: 150 slots
            std::string s;
            for (int i = 0; i < 50; i++) {
                s += "%*.*d";
            }
            return s;
        }(),
    };
    for (const std::string &sFormat : kRefused) {
        SCOPED_TRACE(sFormat.substr(0, 40));
        std::memset(sBuffer, 'Z', sizeof(sBuffer));
        EXPECT_EQ(vqpSnprintf(sBuffer, sizeof(sBuffer), sFormat.c_str(), ARGS100), EINVAL);
        EXPECT_EQ(sBuffer[0], '\0');
        EXPECT_EQ(sBuffer[1], 'Z') << "wrote output for a refused format";
    }
}

// An output target that fails on its third operation: the engine stops at once with
// that result and keeps what it produced.
struct FailingTarget {
    static int sCalls;
    static std::string sOut;
    static vqp_rc_t count()
    {
        return ++sCalls >= 3 ? EPIPE : VQP_RC_SUCCESS;
    }
    static vqp_rc_t putChr(vqpPrintfContext *aContext, char aChr)
    {
        if (count() != VQP_RC_SUCCESS) {
            return EPIPE;
        }
        sOut += aChr;
        aContext->mWritten++;
        return VQP_RC_SUCCESS;
    }
    static vqp_rc_t putStr(vqpPrintfContext *aContext, const char *aStr, int64_t aLength)
    {
        if (count() != VQP_RC_SUCCESS) {
            return EPIPE;
        }
        sOut.append(aStr, static_cast<size_t>(aLength));
        aContext->mWritten += aLength;
        return VQP_RC_SUCCESS;
    }
    static vqp_rc_t putPad(vqpPrintfContext *aContext, char aChr, int64_t aCount)
    {
        if (count() != VQP_RC_SUCCESS) {
            return EPIPE;
        }
        sOut.append(static_cast<size_t>(aCount), aChr);
        aContext->mWritten += aCount;
        return VQP_RC_SUCCESS;
    }
};
int FailingTarget::sCalls = 0;
std::string FailingTarget::sOut;

vqp_rc_t formatTo(vqpPrintfContext *aContext, const char *aFormat, ...)
{
    va_list sArgs;
    va_start(sArgs, aFormat);
    vqp_rc_t sRc = vqpPrintfCore(aContext, aFormat, sArgs);
    va_end(sArgs);
    return sRc;
}

TEST(VqpPrintf, StopsAtTheFirstFailingOutputOperation)
{
    const vqpPrintfOutputOp sOps = {
        .mPutChr = FailingTarget::putChr,
        .mPutStr = FailingTarget::putStr,
        .mPutPad = FailingTarget::putPad,
    };
    vqpPrintfContext sContext{};
    sContext.mOp = &sOps;
    EXPECT_EQ(formatTo(&sContext, "a=%d b=%5s c=%d", 1, "x", 3), EPIPE);
    EXPECT_EQ(FailingTarget::sOut, "a=1");
    EXPECT_EQ(sContext.mWritten, 3);
}

using zeph::test::readFile;

TEST(VqpPrintf, StagesStreamOutputAcrossTheBufferBoundary)
{
    zeph::test::TempDir sDir;
    const std::string sPath = (sDir.path() / "out.txt").string();
    vqpStd sFile{};
    ASSERT_EQ(vqpStdOpen(&sFile, sPath.c_str(), "w"), VQP_RC_SUCCESS);
    // Unbuffered, so every staged piece is a write of its own and must land in order.
    std::setvbuf(sFile.mFile, nullptr, _IONBF, 0);

    const std::string s127(127, 'a');
    const std::string s128(128, 'b');
    const std::string s300(300, 'c');
    std::string sExpected;
    struct Piece {
        const char *mFormat;
        const std::string *mText;
        int mNumber;
        std::string mOut;
    };
    const Piece kPieces[] = {
        {"%s|", &s127, 0, s127 + "|"},                       // the literal fills the stage exactly
        {"x%s", &s128, 0, std::string("x") + s128},                       // a string of exactly one stage
        {"%s", &s300, 0, s300},                              // longer than the stage: written straight
        {"%s%300d!", &s127, 5, s127 + std::string(299, ' ') + "5!"},  // a pad across two boundaries
        {"%2$-200d%1$s", &s128, 7, std::string("7") + std::string(199, ' ') + s128},
        {"tail %s after", &s127, 0, std::string("tail ") + s127 + " after"},
    };
    for (const Piece &p : kPieces) {
        ASSERT_EQ(vqpFprintf(&sFile, p.mFormat, p.mText->c_str(), p.mNumber), VQP_RC_SUCCESS) << p.mFormat;
        sExpected += p.mOut;
    }
    // A format with a number first, and characters one by one through a full stage.
    std::string sLong;
    for (int i = 0; i < 200; i++) {
        sLong += static_cast<char>('a' + i % 26);
    }
    ASSERT_EQ(vqpFprintf(&sFile, "%d:%s", 42, sLong.c_str()), VQP_RC_SUCCESS);
    sExpected += std::string("42:") + sLong;
    ASSERT_EQ(vqpStdClose(&sFile), VQP_RC_SUCCESS);
    EXPECT_EQ(readFile(sPath), sExpected);
}

TEST(VqpPrintf, ReportsFailingStreamWrites)
{
    vqpStd sFull{};
    ASSERT_EQ(vqpStdOpen(&sFull, "/dev/full", "w"), VQP_RC_SUCCESS);
    std::setvbuf(sFull.mFile, nullptr, _IONBF, 0);
    EXPECT_NE(vqpFprintf(&sFull, "%s", "short"), VQP_RC_SUCCESS) << "staged bytes flushed at the end";
    EXPECT_NE(vqpFprintf(&sFull, "%300d", 1), VQP_RC_SUCCESS) << "a pad that overflows the stage";
    std::string sLong(1000, 'x');
    EXPECT_NE(vqpFprintf(&sFull, "%s", sLong.c_str()), VQP_RC_SUCCESS) << "a long text written straight";
    vqpStdClose(&sFull);

    // Through the platform's own buffer the failure shows once that buffer is written.
    ASSERT_EQ(vqpStdOpen(&sFull, "/dev/full", "w"), VQP_RC_SUCCESS);
    vqp_rc_t sRc = VQP_RC_SUCCESS;
    for (int i = 0; i < 1000 && sRc == VQP_RC_SUCCESS; i++) {
        sRc = vqpFprintf(&sFull, "%s\n", sLong.c_str());
    }
    EXPECT_NE(sRc, VQP_RC_SUCCESS);
    vqpStdClose(&sFull);
}

TEST(VqpPrintf, PrintsToStandardOutput)
{
    zeph::test::TempDir sDir;
    // Run in a child so that standard output can be pointed at a file.
    const std::string sPath = (sDir.path() / "stdout.txt").string();
    pid_t sPid = fork();
    ASSERT_GE(sPid, 0);
    if (sPid == 0) {
        if (std::freopen(sPath.c_str(), "w", stdout) == nullptr) {
            _exit(2);
        }
        vqp_rc_t sRc = vqpPrintf("%s=%04d\n", "value", 42);
        std::fflush(stdout);
        _exit(sRc == VQP_RC_SUCCESS ? 0 : 1);
    }
    int sStatus = 0;
    waitpid(sPid, &sStatus, 0);
    ASSERT_TRUE(WIFEXITED(sStatus));
    EXPECT_EQ(WEXITSTATUS(sStatus), 0);
    EXPECT_EQ(readFile(sPath), "value=0042\n");
}

}  // namespace
