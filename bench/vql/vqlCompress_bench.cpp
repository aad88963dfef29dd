// Compression and decompression speed of 32 KB block payloads against liblzo2's
// lzo1x_1_12_compress (the same method and dictionary size) and lzo1x_decompress_safe
// (the checked decoder). Each pair runs on the same payload; the report at the end
// prints ours / reference time ratios (below 1 is faster), from the medians when run
// with --benchmark_repetitions.

#include "core/vql/vql.h"

#include <benchmark/benchmark.h>
#include <lzo/lzo1x.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t kPayload = 32752;  // a 32 KB block behind its 16-byte header

// The generator's sequence is fixed by the C++ standard for a given seed, so the payload is the
// same on each run and machine.
Bytes makeText()
{
    static const char *kWords[] = {"select", "from", "where", "lineitem", "orders", "and",
                                   "l_orderkey", "=", "?", "commit", "history", "rows",
                                   "the", "of", "value", "1994-01-01", "42", "\n",
                                   "customer", "nation", "supplier", "partsupp", "region"};
    std::mt19937 sRng(1);
    Bytes sOut;
    while (sOut.size() < kPayload) {
        const char *sWord = kWords[sRng() % (sizeof(kWords) / sizeof(kWords[0]))];
        sOut.insert(sOut.end(), sWord, sWord + std::strlen(sWord));
        sOut.push_back(sRng() % 7 == 0 ? ',' : ' ');
        // About one word in five is followed by a number below 100000, which breaks up the repeats
        // that the small word list gives.
        if (sRng() % 5 == 0) {
            std::string sNumber = std::to_string(sRng() % 100000);
            sOut.insert(sOut.end(), sNumber.begin(), sNumber.end());
            sOut.push_back(' ');
        }
    }
    // The loop stops at or past the payload size, so the last word or number may be cut.
    sOut.resize(kPayload);
    return sOut;
}

// Rows as the server sends them: big-endian integers, short texts, numerics.
Bytes makeRows()
{
    std::mt19937 sRng(2);
    Bytes sOut;
    uint32_t sKey = 1000;
    while (sOut.size() < kPayload) {
        // Keys rise by 1 to 3, so neighbouring rows share most of their key bytes.
        sKey += 1 + sRng() % 3;
        // The initialiser zeroes the rest of the row, and bytes 32 to 39 stay zero.
        uint8_t sRow[40] = {0x2a, 0, 0, 0};
        // High byte first: key 1001, which is 0x3E9, is stored as 00 00 03 E9.
        sRow[4] = (uint8_t)(sKey >> 24);
        sRow[5] = (uint8_t)(sKey >> 16);
        sRow[6] = (uint8_t)(sKey >> 8);
        sRow[7] = (uint8_t)sKey;
        // The text is 9 letters and signs plus 9 digits, so with its terminator it takes 19 of the
        // 20 bytes and ends before byte 28, which is set next.
        std::snprintf((char *)sRow + 8, 20, "Customer#%09u", (unsigned)(sRng() % 150000));
        sRow[28] = 3;
        sRow[29] = (uint8_t)(0xC1 + sRng() % 2);
        sRow[30] = (uint8_t)(sRng() % 100);
        sRow[31] = (uint8_t)(sRng() % 100);
        sOut.insert(sOut.end(), sRow, sRow + sizeof(sRow));
    }
    // 819 rows of 40 bytes make 32760, so the last row loses 8 bytes.
    sOut.resize(kPayload);
    return sOut;
}

// Takes the second 32752 bytes of the program file, so the payload depends on the machine. A short
// file is filled up with zeros, and one that cannot be opened yields a payload of zeros alone.
Bytes makeBinary()
{
    std::ifstream sIn("/bin/ls", std::ios::binary);
    Bytes sAll((std::istreambuf_iterator<char>(sIn)), std::istreambuf_iterator<char>());
    if (sAll.size() < 2 * kPayload) {
        sAll.resize(2 * kPayload, 0);
    }
    return Bytes(sAll.begin() + kPayload, sAll.begin() + 2 * kPayload);
}

// Bytes without repeats to exploit: the compressed form comes out no smaller in practice, which is
// the case the extra output room is for.
Bytes makeRandom()
{
    std::mt19937 sRng(3);
    Bytes sOut(kPayload);
    for (auto &sByte : sOut) {
        sByte = (uint8_t)sRng();
    }
    return sOut;
}

// Built once and shared by the benchmarks and the report. The map sorts by name, so both
// registration and report go binary, random, rows, text, zeros.
const std::map<std::string, Bytes> &payloads()
{
    static const std::map<std::string, Bytes> sPayloads = {
        {"text", makeText()},
        {"rows", makeRows()},
        {"binary", makeBinary()},
        {"random", makeRandom()},
        {"zeros", Bytes(kPayload, 0)},
    };
    return sPayloads;
}

// 36309 bytes, 3557 more than the payload. liblzo2's compressor is given no output limit, so the
// buffer must hold its worst growth: 32752 / 16 + 64 + 3 = 2114 bytes.
constexpr size_t kRoom = 34261 + 2048;

void ownCompress(benchmark::State &aState, const std::string &aName)
{
    const Bytes &sIn = payloads().at(aName);
    // Elements of pointer type give the work area pointer alignment. The division requires the
    // work size to be a multiple of the pointer size, since the memset below clears the full size.
    std::vector<void *> sWork(VQL_COMPRESS_WORK_SIZE / sizeof(void *));
    Bytes sOut(kRoom);
    uint32_t sLen = 0;
    for (auto _ : aState) {
        // Clearing sits inside the timed loop so that both sides pay for a fresh dictionary.
        std::memset(sWork.data(), 0, VQL_COMPRESS_WORK_SIZE);
        vqlCompress(sIn.data(), (uint32_t)sIn.size(), sOut.data(), (uint32_t)kRoom, &sLen,
                    sWork.data());
        benchmark::DoNotOptimize(sOut.data());
    }
    aState.SetBytesProcessed((int64_t)aState.iterations() * (int64_t)sIn.size());
    // The length left by the last iteration; it shows the compression reached next to the speed.
    aState.counters["size"] = sLen;
}

void refCompress(benchmark::State &aState, const std::string &aName)
{
    const Bytes &sIn = payloads().at(aName);
    std::vector<uint8_t> sWork(LZO1X_1_12_MEM_COMPRESS);
    Bytes sOut(kRoom);
    lzo_uint sLen = 0;
    for (auto _ : aState) {
        // liblzo2 clears its dictionary itself; ours leaves that to the caller.
        lzo1x_1_12_compress(sIn.data(), sIn.size(), sOut.data(), &sLen, sWork.data());
        benchmark::DoNotOptimize(sOut.data());
    }
    aState.SetBytesProcessed((int64_t)aState.iterations() * (int64_t)sIn.size());
    aState.counters["size"] = (double)sLen;
}

// Runs before the timed loops of the decoders, so its cost is not measured.
Bytes referenceStream(const Bytes &aIn)
{
    std::vector<uint8_t> sWork(LZO1X_1_12_MEM_COMPRESS);
    Bytes sOut(kRoom);
    lzo_uint sLen = 0;
    lzo1x_1_12_compress(aIn.data(), aIn.size(), sOut.data(), &sLen, sWork.data());
    // Cut to the real length because the decoders take size() as the stream length, and liblzo2
    // reports an error for input left after the end marker.
    sOut.resize(sLen);
    return sOut;
}

// Both decoders read the same stream, made by liblzo2.
void ownDecompress(benchmark::State &aState, const std::string &aName)
{
    const Bytes sStream = referenceStream(payloads().at(aName));
    Bytes sOut(32768);
    uint32_t sLen = 0;
    for (auto _ : aState) {
        if (vqlDecompress(sStream.data(), (uint32_t)sStream.size(), sOut.data(), 32768, &sLen) != 0) {
            // After SkipWithError the loop has to be left by hand, hence the break.
            aState.SkipWithError("rejected");
            break;
        }
        benchmark::DoNotOptimize(sOut.data());
    }
    // Counts the bytes produced, not the compressed bytes read, so the speed is on the same scale
    // as for compression.
    aState.SetBytesProcessed((int64_t)aState.iterations() * (int64_t)kPayload);
}

void refDecompress(benchmark::State &aState, const std::string &aName)
{
    const Bytes sStream = referenceStream(payloads().at(aName));
    Bytes sOut(32768);
    for (auto _ : aState) {
        // Room on the way in, length on the way out, so it is set again for each call; otherwise
        // the previous result would serve as the room.
        lzo_uint sLen = 32768;
        if (lzo1x_decompress_safe(sStream.data(), sStream.size(), sOut.data(), &sLen, nullptr) !=
            LZO_E_OK) {
            aState.SkipWithError("rejected");
            break;
        }
        benchmark::DoNotOptimize(sOut.data());
    }
    aState.SetBytesProcessed((int64_t)aState.iterations() * (int64_t)kPayload);
}

// Collects the time per iteration of every run to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &aRuns) override
    {
        ConsoleReporter::ReportRuns(aRuns);
        // With repetitions the median stands for a benchmark, else its single run.
        for (const Run &sRun : aRuns) {
            // This name carries no aggregate suffix, so a median and its single runs share one
            // key.
            std::string sName = sRun.run_name.str();
            if (sRun.run_type == Run::RT_Aggregate) {
                // Other aggregates, such as mean and standard deviation, are passed over.
                if (sRun.aggregate_name == "median") {
                    mMedians[sName] = sRun.GetAdjustedCPUTime();
                }
            } else {
                // With repetitions the last run stays here, and ratio prefers the median.
                mTimes[sName] = sRun.GetAdjustedCPUTime();
            }
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nratio own/liblzo2 (time per block; below 1.00 is faster)\n");
        std::printf("%-8s %10s %12s\n", "payload", "compress", "decompress");
        for (const auto &sPayload : payloads()) {
            const std::string &sName = sPayload.first;
            std::printf("%-8s %10.2f %12.2f\n", sName.c_str(),
                        ratio("compress/own/" + sName, "compress/liblzo2/" + sName),
                        ratio("decompress/own/" + sName, "decompress/liblzo2/" + sName));
        }
    }

private:
    // Divides medians when both sides have one, otherwise the last single runs. A missing side or
    // a zero reference gives 0, printed as 0.00. Own 30 against reference 40 gives 0.75.
    double ratio(const std::string &aOwn, const std::string &aRef)
    {
        // The count tests come first because operator[] would insert an entry for a missing name;
        // its use is also why this method is not const.
        if (mMedians.count(aOwn) != 0 && mMedians.count(aRef) != 0 && mMedians[aRef] != 0) {
            return mMedians[aOwn] / mMedians[aRef];
        }
        if (mTimes.count(aOwn) == 0 || mTimes.count(aRef) == 0 || mTimes[aRef] == 0) {
            return 0;
        }
        return mTimes[aOwn] / mTimes[aRef];
    }
    std::map<std::string, double> mTimes;
    std::map<std::string, double> mMedians;
};

}  // namespace

int main(int argc, char **argv)
{
    // liblzo2 requires this call to succeed before its other functions are used.
    if (lzo_init() != LZO_E_OK) {
        return 1;
    }
    for (const auto &sPayload : payloads()) {
        const std::string sName = sPayload.first;
        // The four name patterns must match those built in Finalize, or the ratio is printed as
        // 0.00. sName is stored by value with the benchmark, so it may go out of scope here.
        benchmark::RegisterBenchmark(("compress/own/" + sName).c_str(), ownCompress, sName);
        benchmark::RegisterBenchmark(("compress/liblzo2/" + sName).c_str(), refCompress, sName);
        benchmark::RegisterBenchmark(("decompress/own/" + sName).c_str(), ownDecompress, sName);
        benchmark::RegisterBenchmark(("decompress/liblzo2/" + sName).c_str(), refDecompress, sName);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter sReporter;
    benchmark::RunSpecifiedBenchmarks(&sReporter);
    benchmark::Shutdown();
    return 0;
}
