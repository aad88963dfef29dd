// Round trips of one protocol context with the test server over each link kind a client
// on the server's machine can use: TCP loopback, a UNIX-domain socket, IPC and IPCDA.
// A round trip sends one echo request and reads the echoed reply: a message of one
// packet (100 bytes), and a message of eight packets (eight full 32 KB blocks each way;
// on IPCDA, whose request and reply each live in one 32 KB shared buffer, eight
// exchanges of a full buffer). The servers run in this process, each on threads of its
// own. The report at the end prints each kind's time per round trip as a ratio to the
// UNIX-domain socket (below 1.00 is faster).

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cm/cme/cme.h"
#include "cm/cmi/cmi.h"
#include "support/zephsrv/zephsrv.h"
#include "support/zephsrv/zephsrv_ipc.h"

using namespace zeph::test;

namespace {

constexpr int64_t  kTimeout      = 10000000;
constexpr uint32_t kSmall        = 100;
constexpr uint32_t kPacketBytes  = CMB_BLOCK_DEFAULT_SIZE - CMP_HEADER_SIZE;
constexpr uint32_t kBufferBytes  = 32000;  // one echo operation that fills an IPCDA buffer
constexpr int      kPackets      = 8;
constexpr int      kIterations   = 400;

std::vector<uint8_t> echoOp(uint32_t aSize)
{
    std::vector<uint8_t> sOp = {kSrvOpEcho, (uint8_t)(aSize >> 24), (uint8_t)(aSize >> 16), (uint8_t)(aSize >> 8),
                                (uint8_t)aSize};
    sOp.resize(5 + aSize, 0x5A);
    return sOp;
}

int echoCallback(cmiProtocolContext *aContext, cmiProtocol *, void *, void *aUser)
{
    uint32_t sLength = 0;
    if (cmiReadUInt(aContext, &sLength) != 0) {
        return -1;
    }
    auto *sBytes = static_cast<std::vector<uint8_t> *>(aUser);
    sBytes->resize(sLength);
    return cmiSplitRead(aContext, sLength, sBytes->data(), kTimeout);
}

// One connected client of a link kind.
struct Client {
    cmiLink           *mLink = nullptr;
    cmiProtocolContext mContext{};
    bool               mOk = false;

    Client(int32_t aImpl, cmiConnectArg aArg)
    {
        cmiMakeCmBlockNull(&mContext);
        mOk = cmiAllocLink(&mLink, CMN_LINK_TYPE_PEER_CLIENT, aImpl) == 0 &&
              cmiAllocCmBlock(&mContext, CMP_MODULE_DB, mLink, nullptr) == 0 &&
              cmiConnect(&mContext, &aArg, kTimeout, 13) == 0;
        if (!mOk) {
            std::fprintf(stderr, "connect: %s\n", vqiGetErrorMgr()->mErrorMessage);
        }
    }
    ~Client()
    {
        if (mLink != nullptr) {
            (void)cmiFreeCmBlock(&mContext);
            (void)cmiFreeLink(mLink);
        }
    }

    // A packet link: the request written (split into blocks as it fills), the reply read.
    bool exchange(const std::vector<uint8_t> &aRequest, std::vector<uint8_t> *aReply)
    {
        return cmiSplitWrite(&mContext, (uint32_t)aRequest.size(), aRequest.data()) == 0 &&
               cmiSend(&mContext, 1) == 0 && cmiRecv(&mContext, aReply, kTimeout) == 0;
    }

    // IPCDA: the request written in place as the driver's writers do, the reply read.
    bool exchangeIPCDA(const std::vector<uint8_t> &aOp, std::vector<uint8_t> *aReply)
    {
        cmbBlock           *sBlock = mContext.mWriteBlock;
        cmiIPCDABufferHead *sHead  = reinterpret_cast<cmiIPCDABufferHead *>(sBlock);
        while (std::atomic_ref<uint32_t>(sHead->mReadFlag).load(std::memory_order_acquire) == CMI_IPCDA_FLAG_TAKEN) {
            std::this_thread::yield();
        }
        std::atomic_ref<uint32_t>(sHead->mWriteFlag).store(CMI_IPCDA_FLAG_TAKEN, std::memory_order_release);
        sBlock->mBlockSize = CMB_BLOCK_IPCDA_SIZE;
        sBlock->mData      = reinterpret_cast<uint8_t *>(sBlock) + CMI_IPCDA_DATA_OFFSET;
        std::atomic_ref<uint32_t>(sHead->mReadFlag).store(CMI_IPCDA_FLAG_TAKEN, std::memory_order_release);
        memcpy(sBlock->mData + CMP_HEADER_SIZE, aOp.data(), aOp.size());
        uint16_t sSize = (uint16_t)(CMP_HEADER_SIZE + aOp.size());
        std::atomic_ref<uint16_t>(sBlock->mDataSize).store(sSize, std::memory_order_release);
        std::atomic_ref<uint32_t>(sHead->mOpCount).fetch_add(1, std::memory_order_acq_rel);
        sBlock->mData[sSize] = CMP_OP_DB_IPCDALastOpEnded;
        std::atomic_ref<uint16_t>(sBlock->mDataSize).store((uint16_t)(sSize + 1), std::memory_order_release);
        std::atomic_ref<uint32_t>(sHead->mOpCount).fetch_add(1, std::memory_order_acq_rel);
        std::atomic_ref<uint32_t>(sHead->mWriteFlag).store(CMI_IPCDA_FLAG_COMPLETE, std::memory_order_release);
        return cmiRecvIPCDA(&mContext, aReply, 0, 0) == 0;
    }
};

// The servers, made once for the whole run.
struct Servers {
    std::unique_ptr<ZephServer>    mTCP;
    std::unique_ptr<ZephServer>    mUNIX;
    std::unique_ptr<ZephShmServer> mIPC;
    std::unique_ptr<ZephShmServer> mIPCDA;

    static SrvConfig echoConfig(SrvTransport aTransport)
    {
        SrvConfig sConfig;
        sConfig.mTransport  = aTransport;
        sConfig.mLifetimeMs = 600000;
        sConfig.mScript.push_back(SrvStep::acceptHandshake());
        SrvStep sEcho;
        sEcho.mAnswer = [](const SrvMessage &aRequest) { return aRequest.mPayload; };
        // Enough echo steps for every round trip of the run (benchmarks may repeat).
        sConfig.mScript.resize(1 + 8 * kIterations * kPackets, sEcho);
        return sConfig;
    }

    Servers()
    {
        mTCP  = std::make_unique<ZephServer>(echoConfig(SrvTransport::TCP4));
        mUNIX = std::make_unique<ZephServer>(echoConfig(SrvTransport::UNIX));
        ShmSrvConfig sShm;
        sShm.mLifetimeMs = 600000;
        sShm.mChannels   = 16;  // a channel comes free only once the server saw its client go
        mIPC             = std::make_unique<ZephShmServer>(sShm);
        sShm.mIPCDA      = true;
        mIPCDA           = std::make_unique<ZephShmServer>(sShm);
        if (!mTCP->start() || !mUNIX->start() || !mIPC->start() || !mIPCDA->start()) {
            std::fprintf(stderr, "cannot start the servers\n");
            std::exit(1);
        }
    }
};

Servers *gServers = nullptr;

cmiConnectArg pathArg(const std::string &aPath)
{
    cmiConnectArg sArg{};
    sArg.mUNIX.mFilePath = aPath.c_str();
    return sArg;
}

void roundTrip(benchmark::State &aState, int32_t aImpl)
{
    const bool    sLarge = aState.range(0) != 0;
    cmiConnectArg sArg   = aImpl == CMN_LINK_IMPL_TCP    ? gServers->mTCP->connectArg()
                           : aImpl == CMN_LINK_IMPL_UNIX ? gServers->mUNIX->connectArg()
                           : aImpl == CMN_LINK_IMPL_IPC  ? pathArg(gServers->mIPC->path())
                                                         : pathArg(gServers->mIPCDA->path());
    Client sClient(aImpl, sArg);
    if (!sClient.mOk) {
        aState.SkipWithError("connect");
        return;
    }
    std::vector<uint8_t> sReply;
    if (aImpl == CMN_LINK_IMPL_IPCDA) {
        const std::vector<uint8_t> sOp = echoOp(sLarge ? kBufferBytes : kSmall);
        for (auto _ : aState) {
            for (int i = 0; i < (sLarge ? kPackets : 1); i++) {
                if (!sClient.exchangeIPCDA(sOp, &sReply)) {
                    aState.SkipWithError(vqiGetErrorMgr()->mErrorMessage);
                    return;
                }
            }
        }
    } else {
        const std::vector<uint8_t> sOp = echoOp(sLarge ? kPackets * kPacketBytes - 5 : kSmall);
        for (auto _ : aState) {
            if (!sClient.exchange(sOp, &sReply)) {
                aState.SkipWithError(vqiGetErrorMgr()->mErrorMessage);
                return;
            }
        }
    }
}

const char *const kKinds[] = {"tcp", "unix", "ipc", "ipcda"};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &aRuns) override
    {
        ConsoleReporter::ReportRuns(aRuns);
        for (const Run &sRun : aRuns) {
            if (sRun.run_type != Run::RT_Iteration || sRun.error_occurred) {
                continue;
            }
            std::string sName = sRun.benchmark_name();
            sName             = sName.substr(0, sName.find("/iterations:"));
            // The best of the repetitions: the machine's other load only ever adds time.
            if (mTimes.count(sName) == 0 || sRun.GetAdjustedRealTime() < mTimes[sName]) {
                mTimes[sName] = sRun.GetAdjustedRealTime();
            }
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nratio to the UNIX-domain socket (time per round trip; below 1.00 is faster)\n");
        for (const char *sSize : {"1", "8"}) {
            std::string sUnix = std::string("roundtrip/unix/") + (sSize[0] == '1' ? "0" : "1");
            for (const char *sKind : kKinds) {
                std::string sName = std::string("roundtrip/") + sKind + "/" + (sSize[0] == '1' ? "0" : "1");
                if (mTimes.count(sName) != 0 && mTimes.count(sUnix) != 0) {
                    std::printf("  %s-packet %-6s %.2f\n", sSize, sKind, mTimes[sName] / mTimes[sUnix]);
                }
            }
        }
    }

private:
    std::map<std::string, double> mTimes;
};

} // namespace

BENCHMARK_CAPTURE(roundTrip, tcp, CMN_LINK_IMPL_TCP)->Name("roundtrip/tcp")->Arg(0)->Arg(1)->Iterations(kIterations)->Repetitions(3);
BENCHMARK_CAPTURE(roundTrip, unix, CMN_LINK_IMPL_UNIX)->Name("roundtrip/unix")->Arg(0)->Arg(1)->Iterations(kIterations)->Repetitions(3);
BENCHMARK_CAPTURE(roundTrip, ipc, CMN_LINK_IMPL_IPC)->Name("roundtrip/ipc")->Arg(0)->Arg(1)->Iterations(kIterations)->Repetitions(3);
BENCHMARK_CAPTURE(roundTrip, ipcda, CMN_LINK_IMPL_IPCDA)->Name("roundtrip/ipcda")->Arg(0)->Arg(1)->Iterations(kIterations)->Repetitions(3);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (cmiInitialize(-1) != 0 || cmiSetCallback(CMP_MODULE_DB, kSrvOpEcho, echoCallback) != 0) {
        std::fprintf(stderr, "cannot start the communication layer\n");
        return 1;
    }
    int sExit = 0;
    {
        Servers sServers;
        gServers = &sServers;
        RatioReporter sReporter;
        benchmark::RunSpecifiedBenchmarks(&sReporter);
        gServers = nullptr;
        sServers.mTCP->stop();
        sServers.mUNIX->stop();
        sServers.mIPC->stop();
        sServers.mIPCDA->stop();
    }
    (void)cmiFinalize();
    benchmark::Shutdown();
    return sExit;
}
