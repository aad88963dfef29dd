// Taking and returning 32 KB blocks from the shared-style LOCAL pool against the system
// allocator (malloc and free of the same record plus data), in the steady state of a
// protocol context: a few blocks in hand, returned and taken again. The report at the
// end prints pool / malloc time ratios (below 1 is faster).

#include "cm/cmb/cmb.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kBlockSize = CMB_BLOCK_DEFAULT_SIZE;

void poolBlocks(benchmark::State &aState)
{
    const int sInHand = (int)aState.range(0);
    cmbPool  *sPool   = nullptr;
    if (cmbPoolAlloc(&sPool, CMB_POOL_IMPL_LOCAL, kBlockSize) != 0) {
        aState.SkipWithError("pool");
        return;
    }
    std::vector<cmbBlock *> sBlocks((size_t)sInHand);
    for (auto _ : aState) {
        for (cmbBlock *&sBlock : sBlocks) {
            sPool->mOp->mAllocBlock(sPool, &sBlock);
            sBlock->mData[0] = 1;
        }
        for (cmbBlock *sBlock : sBlocks) {
            sPool->mOp->mFreeBlock(sPool, sBlock);
        }
        benchmark::ClobberMemory();
    }
    cmbPoolFree(sPool);
}

void mallocBlocks(benchmark::State &aState)
{
    const int          sInHand = (int)aState.range(0);
    std::vector<void *> sBlocks((size_t)sInHand);
    for (auto _ : aState) {
        for (void *&sBlock : sBlocks) {
            sBlock = std::malloc(sizeof(cmbBlock) + kBlockSize);
            static_cast<uint8_t *>(sBlock)[sizeof(cmbBlock)] = 1;
        }
        for (void *sBlock : sBlocks) {
            std::free(sBlock);
        }
        benchmark::ClobberMemory();
    }
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &aRuns) override
    {
        ConsoleReporter::ReportRuns(aRuns);
        for (const Run &sRun : aRuns) {
            mTimes[sRun.benchmark_name()] = sRun.GetAdjustedRealTime();
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nratio pool/malloc (time per round; below 1.00 is faster)\n");
        for (int sInHand : {1, 4, 16}) {
            std::string sPool   = "blocks/pool/" + std::to_string(sInHand);
            std::string sMalloc = "blocks/malloc/" + std::to_string(sInHand);
            if (mTimes.count(sPool) != 0 && mTimes.count(sMalloc) != 0) {
                std::printf("  %2d in hand: %.2f\n", sInHand, mTimes[sPool] / mTimes[sMalloc]);
            }
        }
    }

private:
    std::map<std::string, double> mTimes;
};

} // namespace

BENCHMARK(poolBlocks)->Name("blocks/pool")->Arg(1)->Arg(4)->Arg(16);
BENCHMARK(mallocBlocks)->Name("blocks/malloc")->Arg(1)->Arg(4)->Arg(16);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter sReporter;
    benchmark::RunSpecifiedBenchmarks(&sReporter);
    benchmark::Shutdown();
    return 0;
}
