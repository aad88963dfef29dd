// The time of each benchmark function of a run, for reports that print ratios of ours
// against a reference: a single run's time, or the median when the run was asked for
// repetitions; and the median of the client thread's CPU per run where a function sets
// the counter client_cpu_ms, and the median of the benchmark thread's CPU time. A report
// derives from it and prints its ratios in Finalize.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

// Starts Google Benchmark with the runs of all functions interleaved in random order: a
// load that comes and goes on the machine then falls on ours and the reference alike.
// With aRepetitions, each function runs that many times and reports its median (the
// command line may still ask for other counts: its flags come after these). The arguments
// are rewritten in place (aArgv keeps pointing at storage that lives for the program).
inline void zephBenchInitializeInterleaved(int *aArgc, char ***aArgv, int aRepetitions = 0)
{
    static std::string         sInterleave = "--benchmark_enable_random_interleaving=true";
    static std::string         sRepetitions;
    static std::string         sAggregates = "--benchmark_report_aggregates_only=true";
    static std::vector<char *> sArgs;
    sArgs.assign(*aArgv, *aArgv + *aArgc);
    sArgs.insert(sArgs.begin() + 1, sInterleave.data());
    if (aRepetitions > 0) {
        sRepetitions = "--benchmark_repetitions=" + std::to_string(aRepetitions);
        sArgs.insert(sArgs.begin() + 2, {sRepetitions.data(), sAggregates.data()});
    }
    *aArgc = (int)sArgs.size();
    *aArgv = sArgs.data();
    benchmark::Initialize(aArgc, *aArgv);
}

class ZephBenchTimes : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &aRuns) override
    {
        ConsoleReporter::ReportRuns(aRuns);
        for (const Run &sRun : aRuns) {
            if (sRun.run_type == Run::RT_Iteration || sRun.aggregate_name == "median") {
                mTimes[sRun.run_name.function_name] = sRun.GetAdjustedRealTime();
            }
            if (sRun.aggregate_name == "median") {
                mThreadCpu[sRun.run_name.function_name] = sRun.GetAdjustedCPUTime();
            }
            auto sCpu = sRun.counters.find("client_cpu_ms");
            if (sRun.aggregate_name == "median" && sCpu != sRun.counters.end()) {
                mCpuMs[sRun.run_name.function_name] = sCpu->second.value;
            }
        }
    }

protected:
    // Time per iteration of a function, 0 when it did not run.
    double timeOf(const std::string &aFunction) const
    {
        auto sFound = mTimes.find(aFunction);
        return sFound == mTimes.end() ? 0 : sFound->second;
    }

    // Median client CPU milliseconds per run of a function, 0 when it has none.
    double cpuOf(const std::string &aFunction) const
    {
        auto sFound = mCpuMs.find(aFunction);
        return sFound == mCpuMs.end() ? 0 : sFound->second;
    }

    // Median CPU time of the benchmark's own thread per iteration (the unit the function
    // reports in), 0 when it did not run with repetitions.
    double threadCpuOf(const std::string &aFunction) const
    {
        auto sFound = mThreadCpu.find(aFunction);
        return sFound == mThreadCpu.end() ? 0 : sFound->second;
    }

    std::map<std::string, double> mTimes;
    std::map<std::string, double> mCpuMs;
    std::map<std::string, double> mThreadCpu;
};
