// Allocate-and-rewind cycles of a handle's memory object against malloc/free of the same
// sizes: each cycle makes the allocations a statement call typically makes (small records
// and texts, now and then a large buffer) and then drops them all, by one rewind to the
// handle's savepoint or by one free per block. The report at the end prints the ratio
// ours / malloc (below 1 is faster), from the medians when run with --benchmark_repetitions.

#include "ul/ulu/ulu.h"

#include <benchmark/benchmark.h>

#include "bench/zeph_bench_times.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

const std::vector<uint32_t> &cycleSizes()
{
    static const std::vector<uint32_t> sSizes = [] {
        std::mt19937 sRng(7);
        std::vector<uint32_t> sOut;
        for (int i = 0; i < 64; i++) {
            sOut.push_back(sRng() % 16 == 0 ? 4096 + sRng() % 8192 : 16 + sRng() % 240);
        }
        return sOut;
    }();
    return sSizes;
}

void BM_UluMemoryCycle(benchmark::State &aState)
{
    uluChunkPool *sPool = uluChunkPoolCreate(4096, 20, 2);
    uluMemory *sMemory = nullptr;
    if (sPool == nullptr || uluMemoryCreate(sPool, &sMemory) != 0 || sMemory->mOp->mMarkSP(sMemory) != 0) {
        aState.SkipWithError("no memory object");
        return;
    }
    const std::vector<uint32_t> &sSizes = cycleSizes();
    for (auto _ : aState) {
        for (uint32_t sSize : sSizes) {
            void *sPtr = nullptr;
            sMemory->mOp->mMalloc(sMemory, &sPtr, sSize);
            benchmark::DoNotOptimize(sPtr);
            static_cast<char *>(sPtr)[0] = 1;
        }
        sMemory->mOp->mFreeToSP(sMemory, 1);
    }
    sPool->mOp->mDestroyMyself(sPool);
}
BENCHMARK(BM_UluMemoryCycle);

void BM_MallocCycle(benchmark::State &aState)
{
    const std::vector<uint32_t> &sSizes = cycleSizes();
    std::vector<void *> sBlocks(sSizes.size());
    for (auto _ : aState) {
        for (size_t i = 0; i < sSizes.size(); i++) {
            sBlocks[i] = std::malloc(sSizes[i]);
            benchmark::DoNotOptimize(sBlocks[i]);
            static_cast<char *>(sBlocks[i])[0] = 1;
        }
        for (void *sBlock : sBlocks) {
            std::free(sBlock);
        }
    }
}
BENCHMARK(BM_MallocCycle);

// Prints the ratios once every function has run.
class RatioReporter : public ZephBenchTimes {
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        double sOurs = timeOf("BM_UluMemoryCycle");
        double sRef = timeOf("BM_MallocCycle");
        if (sOurs > 0 && sRef > 0) {
            std::printf("\nallocate-and-rewind cycle, uluMemory / malloc+free: %.3f\n", sOurs / sRef);
        }
    }
};

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter sReporter;
    benchmark::RunSpecifiedBenchmarks(&sReporter);
    benchmark::Shutdown();
    return 0;
}
