// One fetched value through the driver's fetch path: the raw wire value decoded into a
// column (ulnDataBuildColumnFromMT) and converted by ulnConvert and its cell, against the
// C library doing the same job on the same value. The report at the end prints the
// ratio ours / C library per case (below 1 is faster), from the medians when run with
// --benchmark_repetitions.

#include <benchmark/benchmark.h>

#include "bench/zeph_bench_times.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "mt/mtcl/mtl.h"
#include "ul/uln/uln.h"
#include "ul/uln/ulnConv.h"

namespace {

// A statement on a connection, built as the handle creators build them.
class BenchStatement {
public:
    // The pool comes first because setUp draws each object's memory from it. The connection's
    // fields are filled before ulnInitFnContext ties the function context to the statement, which
    // reaches them through mParentDbc.
    BenchStatement()
    {
        mPool = uluChunkPoolCreate(4096, 20, 2);
        setUp(&mDbc.mObj, ULN_OBJ_TYPE_DBC, ULN_S_C4);
        setUp(&mStmt.mObj, ULN_OBJ_TYPE_STMT, ULN_S_S5);
        mStmt.mParentDbc = &mDbc;
        // Database and client text are both UTF-8 here, so the CHAR cases measure no change of
        // character set; UTF-16 is set only for national and wide text.
        mDbc.mDatabaseLangModule = &mtclUTF8;
        mDbc.mNationalLangModule = &mtclUTF16;
        mDbc.mClientLangModule = &mtclUTF8;
        mDbc.mWcharLangModule = &mtclUTF16;
        ulnInitFnContext(&mFnContext, ULN_FID_FETCH, &mStmt, ULN_OBJ_TYPE_STMT);
    }
    // Teardown runs opposite to construction: statement, then connection, then the pool their
    // memory came from. Within an object the diagnostic header goes before the memory, and mMemory
    // must be the last thing used.
    ~BenchStatement()
    {
        for (ulnObject *sObject : {&mStmt.mObj, &mDbc.mObj}) {
            ulnDestroyDiagHeader(&sObject->mDiagHeader, 1);
            ulnObjectMarkDestroyed(sObject);
            sObject->mMemory->mOp->mDestroyMyself(sObject->mMemory);
        }
        mPool->mOp->mDestroyMyself(mPool);
    }

    // Decodes aRaw as aMTYPE and converts it into aBuffer as aCTYPE.
    int32_t fetch(uint32_t aMTYPE, const std::string &aRaw, uint32_t aCTYPE, void *aBuffer, uint32_t aSize)
    {
        // A zeroed column for each call keeps anything left by the previous value out of this one,
        // as if every value were the first of its column.
        ulnColumn sColumn = {};
        sColumn.mColumnNumber = 1;
        sColumn.mMTYPE = (uint16_t)aMTYPE;
        // The decoded value is written to mArea, so a case's decoded form must fit its 64 bytes.
        sColumn.mBuffer = mArea;
        if (ulnDataBuildColumnFromMT(&mFnContext, reinterpret_cast<const uint8_t *>(aRaw.data()),
                                     (uint32_t)aRaw.size(), &sColumn) != 0) {
            return -1;
        }
        ulnAppBuffer     sBuffer = {aCTYPE, static_cast<uint8_t *>(aBuffer), aSize, nullptr, 0};
        ulnIndLenPtrPair sPair = {&mIndicator, &mLength};
        // The outcome is read from mColumnStatus below; any nonzero status, a warning included,
        // makes the fetch count as failed.
        ulnConvert(&mFnContext, &sBuffer, &sColumn, 1, &sPair);
        return sBuffer.mColumnStatus == 0 ? 0 : -1;
    }

private:
    uluChunkPool *mPool = nullptr;
    ulnDbc        mDbc{};
    ulnStmt       mStmt{};
    ulnFnContext  mFnContext{};
    int32_t       mIndicator = 0;
    int32_t       mLength = 0;
    // Aligned to 8 so that a decoded double or 64-bit integer can be stored and read in place.
    alignas(8) uint8_t mArea[64];

    // The object's memory must exist before ulnObjectInitialize takes it, and the diagnostic
    // header is added to an object already initialized.
    void setUp(ulnObject *aObject, uint32_t aType, int16_t aState)
    {
        uluMemory *sMemory = nullptr;
        uluMemoryCreate(mPool, &sMemory);
        ulnObjectInitialize(aObject, aType, 0, aState, mPool, sMemory);
        ulnCreateDiagHeader(aObject, nullptr);
    }
};

// Most significant byte first: be(1234567, 4) gives 00 12 D6 87. aWidth may be at most 8, since a
// wider shift is undefined, and bits above the width are dropped silently.
std::string be(uint64_t aValue, int aWidth)
{
    std::string sOut;
    for (int i = aWidth - 1; i >= 0; i--) {
        sOut += (char)(uint8_t)(aValue >> (8 * i));
    }
    return sOut;
}

// The bits are copied into an integer so that be can order them by shifts, whatever the byte order
// of the host.
std::string rawDouble(double aValue)
{
    uint64_t sBits;
    memcpy(&sBits, &aValue, 8);
    return be(sBits, 8);
}

// A two-byte length, then the bytes with no terminator: "12345" becomes 00 05 31 32 33 34 35. The
// length field limits the text to 65535 bytes.
std::string rawText(const std::string &aText) { return be(aText.size(), 2) + aText; }

// 2024-03-15 13:05:07
const uint16_t kMonDayHour = (3 << 10) | (15 << 5) | 13;
// Minute 5 sits from bit 26 up and second 7 in bits 20 to 25, giving 0x14700000; the low 20 bits
// stay zero.
const uint32_t kMinSecMic = (5u << 26) | (7u << 20);

// Defines and registers one case. The statement and the raw value are built once outside the loop,
// so only decoding and conversion are timed. The buffer has 64 elements of the target type, hence
// 64 bytes for char and 512 for double. The name needs a BM_Ref_ function with the same ending, or
// the report leaves the case out.
#define OURS(aName, aMTYPE, aRaw, aCTYPE, aBufferType)                                           \
    void BM_Ours_##aName(benchmark::State &aState)                                               \
    {                                                                                            \
        BenchStatement sStatement;                                                               \
        std::string    sRaw = aRaw;                                                              \
        aBufferType    sBuffer[64];                                                              \
        for (auto _ : aState) {                                                                  \
            if (sStatement.fetch(aMTYPE, sRaw, aCTYPE, sBuffer, sizeof(sBuffer)) != 0) {         \
                aState.SkipWithError("conversion failed");                                       \
                break;                                                                           \
            }                                                                                    \
            benchmark::DoNotOptimize(sBuffer);                                                   \
        }                                                                                        \
    }                                                                                            \
    BENCHMARK(BM_Ours_##aName);

OURS(IntegerToChar, ULN_MTYPE_INTEGER, be(1234567, 4), ULN_CTYPE_CHAR, char)
OURS(DoubleToChar, ULN_MTYPE_DOUBLE, rawDouble(3.14159265358979), ULN_CTYPE_CHAR, char)
OURS(DateToChar, ULN_MTYPE_TIMESTAMP, be(2024, 2) + be(kMonDayHour, 2) + be(kMinSecMic, 4), ULN_CTYPE_CHAR, char)
OURS(VarcharToSLong, ULN_MTYPE_VARCHAR, rawText("12345"), ULN_CTYPE_SLONG, int32_t)
OURS(VarcharToDouble, ULN_MTYPE_VARCHAR, rawText("3.14159"), ULN_CTYPE_DOUBLE, double)
// NUMERIC(12,2) 1234567890.12 and 3.14159 in the server's numeric: sign-exponent byte,
// base-100 digits.
OURS(NumericToChar, ULN_MTYPE_NUMERIC, std::string("\x07\xC5\x0C\x22\x38\x4E\x5A\x0C", 8), ULN_CTYPE_CHAR, char)
OURS(NumericToDouble, ULN_MTYPE_NUMERIC, std::string("\x05\xC1\x03\x0E\x0F\x5A", 6), ULN_CTYPE_DOUBLE, double)

void BM_Ref_IntegerToChar(benchmark::State &aState)
{
    char             sBuffer[64];
    // Volatile forces a fresh load in each iteration, so the compiler cannot format a known
    // constant ahead of time.
    volatile int32_t sValue = 1234567;
    for (auto _ : aState) {
        snprintf(sBuffer, sizeof(sBuffer), "%d", sValue);
        benchmark::DoNotOptimize(sBuffer);
    }
}
BENCHMARK(BM_Ref_IntegerToChar);

void BM_Ref_DoubleToChar(benchmark::State &aState)
{
    char            sBuffer[64];
    volatile double sValue = 3.14159265358979;
    for (auto _ : aState) {
        // Fifteen significant digits are just enough to print every digit of 3.14159265358979.
        snprintf(sBuffer, sizeof(sBuffer), "%.15G", sValue);
        benchmark::DoNotOptimize(sBuffer);
    }
}
BENCHMARK(BM_Ref_DoubleToChar);

void BM_Ref_DateToChar(benchmark::State &aState)
{
    char              sBuffer[64];
    volatile uint16_t sWord = kMonDayHour;
    volatile uint32_t sTime = kMinSecMic;
    for (auto _ : aState) {
        // Unpacking is part of the timed work, as it is for the driver: kMonDayHour is 3565, which
        // yields 3, 15 and 13, and the text is 2024/03/15 13:05:07. The year is passed as a plain
        // constant.
        snprintf(sBuffer, sizeof(sBuffer), "%04d/%02d/%02d %02d:%02d:%02d", 2024, (sWord >> 10) & 15,
                 (sWord >> 5) & 31, sWord & 31, (int)(sTime >> 26), (int)((sTime >> 20) & 63));
        benchmark::DoNotOptimize(sBuffer);
    }
}
BENCHMARK(BM_Ref_DateToChar);

void BM_Ref_VarcharToSLong(benchmark::State &aState)
{
    std::string sText = "12345";
    for (auto _ : aState) {
        // strtol needs a terminator that a length-prefixed value lacks, so the copy is timed too.
        // The array takes at most 7 characters plus the terminator.
        char sCopy[8];
        memcpy(sCopy, sText.data(), sText.size());
        sCopy[sText.size()] = '\0';
        long sValue = strtol(sCopy, nullptr, 10);
        benchmark::DoNotOptimize(sValue);
    }
}
BENCHMARK(BM_Ref_VarcharToSLong);

// strtod of a text as the row holds it: copied out and terminated first.
void refStrtod(benchmark::State &aState, const std::string &aText)
{
    for (auto _ : aState) {
        // Room for 15 characters and the terminator; a longer aText would overrun it.
        char sCopy[16];
        memcpy(sCopy, aText.data(), aText.size());
        sCopy[aText.size()] = '\0';
        double sValue = strtod(sCopy, nullptr);
        benchmark::DoNotOptimize(sValue);
    }
}

void BM_Ref_VarcharToDouble(benchmark::State &aState) { refStrtod(aState, "3.14159"); }
BENCHMARK(BM_Ref_VarcharToDouble);

void BM_Ref_NumericToChar(benchmark::State &aState)
{
    char            sBuffer[64];
    // The reference starts from a binary double, so it formats two decimals but decodes no
    // base-100 digits.
    volatile double sValue = 1234567890.12;
    for (auto _ : aState) {
        snprintf(sBuffer, sizeof(sBuffer), "%.2f", sValue);
        benchmark::DoNotOptimize(sBuffer);
    }
}
BENCHMARK(BM_Ref_NumericToChar);

// The C library has no numeric type to decode, so parsing the same number as text stands in for
// it.
void BM_Ref_NumericToDouble(benchmark::State &aState) { refStrtod(aState, "3.14159"); }
BENCHMARK(BM_Ref_NumericToDouble);

// Prints the ratios once every function has run.
class RatioReporter : public ZephBenchTimes {
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nvalue through decode and ulnConvert / C library:\n");
        for (const auto &[sName, sTime] : mTimes) {
            // rfind with position 0 matches only at the start, so reference entries are passed
            // over here and looked up by name below.
            if (sName.rfind("BM_Ours_", 0) != 0) {
                continue;
            }
            // The prefix is 8 characters long: BM_Ours_DateToChar leaves DateToChar, which is
            // paired with BM_Ref_DateToChar.
            std::string sCase = sName.substr(8);
            double      sRef = timeOf("BM_Ref_" + sCase);
            // A case prints only when both times are positive, which also keeps the division away
            // from zero.
            if (sTime > 0 && sRef > 0) {
                std::printf("  %-18s %.3f\n", sCase.c_str(), sTime / sRef);
            }
        }
    }
};

}  // namespace

int main(int argc, char **argv)
{
    zephBenchInitializeInterleaved(&argc, &argv, 7);
    // The reporter gathers times during the run, and the library calls its Finalize after the last
    // benchmark, so the ratios come out once at the end.
    RatioReporter sReporter;
    benchmark::RunSpecifiedBenchmarks(&sReporter);
    benchmark::Shutdown();
    return 0;
}
