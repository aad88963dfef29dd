// Speed of the character-set converter against the C library's iconv on a few MB of
// mixed text: UTF-8 to UTF-16 and back, and EUC-KR, Shift_JIS and GBK to UTF-8.  Ours
// runs two ways: a caller's loop of vqiConvConvertCharSet2 calls, one per character, and
// vqiConvConvertBuffer over the whole text; iconv converts the whole text in one call.
// At the end a table prints, per conversion, iconv's time divided by ours (above 1: we
// are faster), from the median of five interleaved runs of each.

#include "core/vqi/vqi.h"

#include "bench/zeph_bench_times.h"

#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// A floor, not an exact size: makeUtf8Text tests it before adding a word and its run of
// characters, so a text ends a little above 4194304 bytes. The converters take sizes as int32_t,
// and output buffers are twice the text, so a larger value here must keep both within that range.
constexpr size_t kTextBytes = 4 << 20;

// Converts all of aIn with our converter; returns the bytes written.
size_t oursConvert(vqiConvCharSetId aFrom, vqiConvCharSetId aTo, const std::string& aIn, std::vector<char>& aOut)
{
    // Both positions are counted back from the ends, because the converter updates the remaining
    // counts and not the pointers. With 10 source bytes and 7 remaining, the next call reads at
    // offset 3.
    const char* sSrcEnd = aIn.data() + aIn.size();
    char* sDestEnd = aOut.data() + aOut.size();
    int32_t sSrcRemain = static_cast<int32_t>(aIn.size());
    int32_t sRoom = static_cast<int32_t>(aOut.size());
    while (sSrcRemain > 0) {
        // A successful call has to lower sSrcRemain, since nothing else moves the loop towards its
        // end.
        if (vqiConvConvertCharSet2(aFrom, aTo, sSrcEnd - sSrcRemain, &sSrcRemain, sDestEnd - sRoom, &sRoom, -1) != 0) {
            std::fprintf(stderr, "conversion failed\n");
            std::abort();
        }
    }
    return aOut.size() - sRoom;
}

// Takes the whole text in one call. Source bytes left over count as failure even when the call
// returns 0, because a partly converted text would look faster than it is.
size_t oursBuffer(vqiConvCharSetId aFrom, vqiConvCharSetId aTo, const std::string& aIn, std::vector<char>& aOut)
{
    int32_t sSrcRemain = static_cast<int32_t>(aIn.size());
    int32_t sRoom = static_cast<int32_t>(aOut.size());
    if (vqiConvConvertBuffer(aFrom, aTo, aIn.data(), &sSrcRemain, aOut.data(), &sRoom, -1) != 0 || sSrcRemain != 0) {
        std::fprintf(stderr, "conversion failed\n");
        std::abort();
    }
    return aOut.size() - sRoom;
}

size_t iconvConvert(iconv_t aCd, const std::string& aIn, std::vector<char>& aOut)
{
    // The descriptor is reused for each iteration, and a call with null buffers puts it back in
    // its initial state, so nothing carries over from the previous text.
    iconv(aCd, nullptr, nullptr, nullptr, nullptr);
    // iconv wants a pointer to a non-const char pointer: it advances the pointer but does not
    // write to the input, so the cast leaves aIn unchanged.
    char* sIn = const_cast<char*>(aIn.data());
    size_t sInLeft = aIn.size();
    char* sOut = aOut.data();
    size_t sOutLeft = aOut.size();
    // Only the value -1 means failure, which includes an output buffer that is too small. Other
    // results count the characters converted irreversibly and are accepted here.
    if (iconv(aCd, &sIn, &sInLeft, &sOut, &sOutLeft) == static_cast<size_t>(-1)) {
        std::perror("iconv");
        std::abort();
    }
    return aOut.size() - sOutLeft;
}

// Mixed text in UTF-8: runs of ASCII words between runs of characters drawn from the
// character sets' repertoires (the caller picks which), about half the bytes ASCII.
std::string makeUtf8Text(const std::vector<uint32_t>& aRepertoire)
{
    static const char* const kWords[] = {"select ", "from ", "where ", "id = 42 ", "and ", "name, ", "order by ",
                                         "2026-12-14 ", "(1, 2, 3) ", "value "};
    std::string sText;
    // A fixed seed gives the same text for the same repertoire on each run, so timings of separate
    // runs can be compared.
    uint32_t sSeed = 12345;
    size_t sNext = 0;
    while (sText.size() < kTextBytes) {
        // The multiplication wraps modulo 2^32 as unsigned arithmetic. The low bits of such a
        // generator repeat after short periods, so the picks below shift them away.
        sSeed = sSeed * 1103515245 + 12345;
        sText += kWords[(sSeed >> 16) % 10];
        // Gives runs of 2 to 7 characters.
        int sRun = 2 + (sSeed >> 8) % 6;
        for (int i = 0; i < sRun; i++) {
            // sNext keeps counting across runs, so the repertoire is walked in order and wraps at
            // its end. An empty repertoire would make this a modulo by zero.
            uint32_t c = aRepertoire[sNext++ % aRepertoire.size()];
            if (c < 0x800) {
                // Two-byte form: U+00E9 becomes C3 A9. Characters below 0x80 must not be in the
                // repertoire, since there is no one-byte branch for them.
                sText += static_cast<char>(0xC0 | (c >> 6));
                sText += static_cast<char>(0x80 | (c & 0x3F));
            } else {
                // Three-byte form: U+AC00 becomes EA B0 80. It reaches up to U+FFFF, which covers
                // the 16-bit values that repertoire collects.
                sText += static_cast<char>(0xE0 | (c >> 12));
                sText += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                sText += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
    }
    return sText;
}

std::string oursTo(vqiConvCharSetId aTo, const std::string& aUtf8)
{
    // The worst growth is ASCII to UTF-16, one byte to two, so twice the input is enough.
    std::vector<char> sOut(aUtf8.size() * 2 + 16);
    size_t n = oursConvert(VQI_CONV_UTF8, aTo, aUtf8, sOut);
    return std::string(sOut.data(), n);
}

// Characters of a set's repertoire: decode every pair of the given rows.
std::vector<uint32_t> repertoire(vqiConvFunc aToWc, uint32_t aLeadLow, uint32_t aLeadHigh, uint32_t aTrailLow)
{
    std::vector<uint32_t> sChars;
    for (uint32_t l = aLeadLow; l <= aLeadHigh; l++) {
        for (uint32_t t = aTrailLow; t <= 0xFE; t++) {
            uint8_t sIn[2] = {static_cast<uint8_t>(l), static_cast<uint8_t>(t)};
            uint8_t sOut[2];
            int32_t sAdvance;
            // Many byte pairs in the ranges may have no character; a pair is kept just when the
            // decoder reports two bytes for it.
            if (aToWc(sIn, 2, &sAdvance, sOut, 2) == 2) {
                // The decoder writes the high byte first, so AC 00 is read as U+AC00.
                sChars.push_back((sOut[0] << 8) | sOut[1]);
            }
        }
    }
    return sChars;
}

// One conversion to measure. mText is encoded in mFrom, and the two iconv names must mean the same
// encodings as mFrom and mTo, or the check in BM_Iconv rejects the case. mName ends the benchmark
// names and is how the report finds the times, so it must be unique.
struct Case {
    const char* mName;
    vqiConvCharSetId mFrom;
    vqiConvCharSetId mTo;
    const char* mIconvFrom;
    const char* mIconvTo;
    std::string mText;
};

std::vector<Case>& cases()
{
    // Built once, on the first call, which main makes while registering; later callers get
    // references to the same texts.
    static std::vector<Case> sCases = [] {
        // 25 lead bytes by 94 trail bytes, so at most 2350 characters.
        std::vector<uint32_t> sKo = repertoire(vqiConvConvertMbToWc4Euckr, 0xB0, 0xC8, 0xA1);
        std::vector<uint32_t> sJa = repertoire(vqiConvConvertMbToWc4Sjis, 0x82, 0x9F, 0x40);
        std::vector<uint32_t> sZh = repertoire(vqiConvConvertMbToWc4Cp936, 0xB0, 0xF7, 0xA1);
        std::vector<uint32_t> sMixed;
        // Taking one character from each source in turn mixes the scripts closely. The modulo lets
        // a repertoire shorter than 3000 start over.
        for (size_t i = 0; i < 3000; i++) {
            sMixed.push_back(sKo[i % sKo.size()]);
            sMixed.push_back(sJa[i % sJa.size()]);
            sMixed.push_back(sZh[i % sZh.size()]);
            sMixed.push_back(0xE0 + i % 32);  // Latin-1 letters
        }
        std::string sMixedUtf8 = makeUtf8Text(sMixed);
        std::vector<Case> v;
        // The name UTF-16BE fixes the byte order and keeps iconv from putting a byte order mark in
        // front, which would make the outputs differ.
        v.push_back({"UTF-8 to UTF-16", VQI_CONV_UTF8, VQI_CONV_UTF16, "UTF-8", "UTF-16BE", sMixedUtf8});
        v.push_back({"UTF-16 to UTF-8", VQI_CONV_UTF16, VQI_CONV_UTF8, "UTF-16BE", "UTF-8",
                     oursTo(VQI_CONV_UTF16, sMixedUtf8)});
        // The text is drawn from the characters decoded from this same set, then encoded into it;
        // the next two cases do likewise.
        v.push_back({"EUC-KR to UTF-8", VQI_CONV_EUCKR, VQI_CONV_UTF8, "EUC-KR", "UTF-8",
                     oursTo(VQI_CONV_EUCKR, makeUtf8Text(sKo))});
        v.push_back({"Shift_JIS to UTF-8", VQI_CONV_SJIS, VQI_CONV_UTF8, "SJIS", "UTF-8",
                     oursTo(VQI_CONV_SJIS, makeUtf8Text(sJa))});
        v.push_back({"GBK to UTF-8", VQI_CONV_CP936, VQI_CONV_UTF8, "CP936", "UTF-8",
                     oursTo(VQI_CONV_CP936, makeUtf8Text(sZh))});
        return v;
    }();
    return sCases;
}

void BM_Ours(benchmark::State& aState, size_t aCase)
{
    const Case& c = cases()[aCase];
    // Allocated outside the timed loop and overwritten by each iteration.
    std::vector<char> sOut(c.mText.size() * 2 + 16);
    for (auto _ : aState) {
        benchmark::DoNotOptimize(oursConvert(c.mFrom, c.mTo, c.mText, sOut));
    }
    // Counts source bytes, so the three functions report speeds on the same scale for a case.
    aState.SetBytesProcessed(static_cast<int64_t>(aState.iterations() * c.mText.size()));
}

void BM_OursBuffer(benchmark::State& aState, size_t aCase)
{
    const Case& c = cases()[aCase];
    std::vector<char> sOut(c.mText.size() * 2 + 16);
    for (auto _ : aState) {
        benchmark::DoNotOptimize(oursBuffer(c.mFrom, c.mTo, c.mText, sOut));
    }
    aState.SetBytesProcessed(static_cast<int64_t>(aState.iterations() * c.mText.size()));
}

void BM_Iconv(benchmark::State& aState, size_t aCase)
{
    const Case& c = cases()[aCase];
    // iconv_open takes the target encoding first, the reverse of the order in Case.
    iconv_t sCd = iconv_open(c.mIconvTo, c.mIconvFrom);
    std::vector<char> sOut(c.mText.size() * 2 + 16);
    // Both sides must produce the same bytes, else the comparison is meaningless.
    std::vector<char> sCheck(sOut.size());
    size_t sOursLen = oursConvert(c.mFrom, c.mTo, c.mText, sCheck);
    size_t sTheirsLen = iconvConvert(sCd, c.mText, sOut);
    std::vector<char> sCheckBuffer(sOut.size());
    size_t sBufferLen = oursBuffer(c.mFrom, c.mTo, c.mText, sCheckBuffer);
    if (sOursLen != sTheirsLen || std::string(sCheck.data(), sOursLen) != std::string(sOut.data(), sTheirsLen) ||
        sBufferLen != sOursLen || std::string(sCheckBuffer.data(), sBufferLen) != std::string(sCheck.data(), sOursLen)) {
        // Once the state is marked as skipped, the loop below runs no iterations and control still
        // reaches iconv_close.
        aState.SkipWithError("outputs differ");
    }
    for (auto _ : aState) {
        benchmark::DoNotOptimize(iconvConvert(sCd, c.mText, sOut));
    }
    aState.SetBytesProcessed(static_cast<int64_t>(aState.iterations() * c.mText.size()));
    iconv_close(sCd);
}

// Prints the usual console report, then the ratio table from each function's median.
class RatioReporter : public ZephBenchTimes {
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-20s %10s %10s %10s %9s %9s\n", "conversion", "per char", "buffer", "iconv",
                    "ratio/ch", "ratio/buf");
        std::printf("%-20s %10s %10s %10s\n", "", "MB/s", "MB/s", "MB/s");
        for (const Case& c : cases()) {
            double sOurs = timeOf("ours/" + std::string(c.mName));
            double sBuffer = timeOf("buffer/" + std::string(c.mName));
            double sTheirs = timeOf("iconv/" + std::string(c.mName));
            // timeOf gives 0 for a function that did not run, for instance when a filter left it
            // out. The row is dropped then, which also avoids dividing by zero.
            if (sOurs <= 0 || sBuffer <= 0 || sTheirs <= 0) {
                continue;
            }
            // Source megabytes of 10^6 bytes. A 4.2 MB text in 10 ms gives 4.2 / 0.01 = 420 MB/s;
            // with iconv at 30 ms the ratio is 3.00.
            double sMb = c.mText.size() / 1e6;
            // Adjusted times are in the runs' time unit (milliseconds here).
            std::printf("%-20s %10.1f %10.1f %10.1f %9.2f %9.2f\n", c.mName, sMb / (sOurs / 1e3),
                        sMb / (sBuffer / 1e3), sMb / (sTheirs / 1e3), sTheirs / sOurs, sTheirs / sBuffer);
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    // The prefixes must match those Finalize looks up, and the unit must stay milliseconds,
    // because Finalize divides by 1e3 to get seconds.
    for (size_t i = 0; i < cases().size(); i++) {
        benchmark::RegisterBenchmark(("ours/" + std::string(cases()[i].mName)).c_str(), BM_Ours, i)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("buffer/" + std::string(cases()[i].mName)).c_str(), BM_OursBuffer, i)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("iconv/" + std::string(cases()[i].mName)).c_str(), BM_Iconv, i)
            ->Unit(benchmark::kMillisecond);
    }
    zephBenchInitializeInterleaved(&argc, &argv, 5);
    RatioReporter sReporter;
    benchmark::RunSpecifiedBenchmarks(&sReporter);
    benchmark::Shutdown();
    return 0;
}
