// vqpSnprintf against the C library's snprintf on the same formats and arguments.
// Prints the usual table, then one line per format with the ratio
// (engine time / C library time; below 1 means the engine is faster).

#include "core/vqp/vqp.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// Each shape runs the same call through both formatters. The format is hidden from the
// compiler so that neither call is folded into something cheaper at build time.
#define BENCH_PAIR(aName, aFormat, ...)                                               \
    void aName##_vqp(benchmark::State &aState)                                        \
    {                                                                                 \
        char sBuffer[256];                                                            \
        int sSeed = 0;                                                                \
        for (auto _ : aState) {                                                       \
            const char *sFormat = aFormat;                                            \
            benchmark::DoNotOptimize(sFormat);                                        \
            benchmark::DoNotOptimize(sSeed);                                          \
            vqpSnprintf(sBuffer, sizeof(sBuffer), sFormat, __VA_ARGS__);              \
            benchmark::DoNotOptimize(sBuffer);                                        \
            sSeed++;                                                                  \
        }                                                                             \
    }                                                                                 \
    void aName##_libc(benchmark::State &aState)                                       \
    {                                                                                 \
        char sBuffer[256];                                                            \
        int sSeed = 0;                                                                \
        for (auto _ : aState) {                                                       \
            const char *sFormat = aFormat;                                            \
            benchmark::DoNotOptimize(sFormat);                                        \
            benchmark::DoNotOptimize(sSeed);                                          \
            std::snprintf(sBuffer, sizeof(sBuffer), sFormat, __VA_ARGS__);            \
            benchmark::DoNotOptimize(sBuffer);                                        \
            sSeed++;                                                                  \
        }                                                                             \
    }                                                                                 \
    BENCHMARK(aName##_vqp);                                                           \
    BENCHMARK(aName##_libc);

const char *kName = "connection_pool";  // not constant: read at run time

// Each line defines and registers two functions, such as Integer_vqp and Integer_libc; printRatios
// pairs them by these suffixes. The arguments are pasted into both bodies and may use sSeed, the
// local counter there, so the value changes per iteration: 0, 7919, 15838. At least one argument
// must follow the format, since the macro puts a comma before them; that is why Literal ends in %s
// with an empty text.
BENCH_PAIR(Integer, "%d", sSeed * 7919)
BENCH_PAIR(Integers, "%d %ld %u %x", sSeed, static_cast<long>(sSeed) * 1000003L, 42u + sSeed, sSeed)
BENCH_PAIR(PaddedInteger, "%08d|%-6d|%+5d", sSeed, sSeed & 0xFF, -sSeed)
BENCH_PAIR(String, "%s", kName)
BENCH_PAIR(Strings, "%s=%s;%-18s|", "DSN", kName, "SQLConnect")
BENCH_PAIR(Mixed, "[%s] %d rows in %lld us, code %05X: %s", "exec", sSeed, 123456789LL + sSeed, sSeed & 0xFFFFF,
           kName)
BENCH_PAIR(Float, "%.2f", sSeed * 0.25)
BENCH_PAIR(Literal, "a plain message of some length without conversions%s", "")

// Collects the CPU time of every run so that the ratios can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &aRuns) override
    {
        for (const Run &r : aRuns) {
            // Runs with the same name overwrite each other, so with repetitions the last one
            // counts. Aggregates get a longer name such as Integer_vqp_median, which does not end
            // in _vqp and so stays out of the ratios.
            mTimes[r.benchmark_name()] = r.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(aRuns);
    }
    // Walks the collected names, takes those of the engine's side and looks up the partner of
    // each. It must be called after the run, when mTimes is filled.
    void printRatios() const
    {
        std::printf("\nvqpSnprintf / snprintf (CPU time ratio, below 1 is faster):\n");
        // The map is sorted, so the lines come in alphabetical order and not in that of the
        // definitions above.
        for (const auto &[sName, sTime] : mTimes) {
            const std::string kSuffix = "_vqp";
            // The length test comes first because the subtraction is unsigned and would wrap for a
            // short name. It also rejects a name that is nothing but the suffix.
            if (sName.size() <= kSuffix.size() || sName.compare(sName.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0) {
                continue;
            }
            // Integer_vqp loses its last 4 characters and becomes Integer, and the partner sought
            // is Integer_libc.
            std::string sBase = sName.substr(0, sName.size() - kSuffix.size());
            auto sLibc = mTimes.find(sBase + "_libc");
            // The partner is missing when a filter left it out, and a zero time cannot be divided
            // by; both cases print no line. Times of 60 and 80 give 0.75.
            if (sLibc != mTimes.end() && sLibc->second > 0) {
                std::printf("  %-16s %.2f\n", sBase.c_str(), sTime / sLibc->second);
            }
        }
    }

private:
    // CPU time per iteration by full benchmark name. Both functions of a pair use the library's
    // default unit, so the unit cancels in the ratio.
    std::map<std::string, double> mTimes;
};

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // Kept as the concrete type because printRatios is not part of the library's reporter
    // interface and is called by hand below.
    RatioReporter sReporter;
    benchmark::RunSpecifiedBenchmarks(&sReporter);
    sReporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
