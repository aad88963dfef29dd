// The runtime's entry: its one-time start, the dispatch by statement kind, the
// thread-local result areas and the helpers generated code calls directly.
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/vqe/vqe.h"
#include "ul/uln/ulnStart.h"
#include "ul/ulp/ulp.h"

// Every statement enters through ulpDoEmsql, which passes two start-up gates before it looks up a
// handler: a once-control that creates gUlpLibLatch4Init, then a flag test under that latch that
// builds the connection manager. The handler table is computed from kKindRows, and a compile-time
// check keeps those rows complete. The multithread option is raised by a statement's mIsMT or
// stored by ulpSetOptionThread, while ulpLatch asks ulpIsMultiThread() whether to lock at all. The
// null tests, numeric conversions and SQLDA routines work on their arguments alone and need no
// start-up.
std::atomic<uint8_t> gUlpLibOption[ULP_LIB_OPTION_COUNT] = {0, 0};
// 1 means the connection manager is still to be built; with any other value ulpLibStartConnMgr
// returns without touching the latch.
std::atomic<int32_t> gUlpLibDoInitProc{1};
// Usable only after ulpLibInitializeOnce has run, so nothing may lock it ahead of the vqpThrOnce
// call in ulpDoEmsql.
vqpThrRwlock          gUlpLibLatch4Init;

namespace {

// The path the runtime's own latch errors name for this file.
constexpr const char *kSourcePath = "src/ul/ulp/lib/ulpLibInterface";

// The getters below return the address of the calling thread's own copy, so a pointer kept from
// one thread does not show another thread's results and dies with its thread.
thread_local ulpSqlca sSqlcaData;
thread_local int32_t  sSqlcodeData;
// Five SQLSTATE characters, as in HY009, and the terminator.
thread_local char     sSqlstateData[6];

vqpThrOnceControl gUlpLibOnce = VQP_THR_ONCE_INITIALIZER;

void ulpLibInitializeOnce()
{
    VQE_ASSERT_TEXT(ulnInitialize() == 0, "ulnInitialize() == VQI_SUCCESS");
    if (vqpThrRwlockCreate(&gUlpLibLatch4Init, VQP_THR_RWLOCK_DEFAULT) != 0) {
        ulpFatal(ULP_ERR_LATCH_INIT, kSourcePath, __LINE__);
    }
}

// Builds the connection manager once: the flag is tested again under the latch, so
// threads that arrive together build it once.
void ulpLibStartConnMgr()
{
    // Once the flag has left 1, later statements pay for one atomic load here instead of a write
    // latch.
    if (gUlpLibDoInitProc.load(std::memory_order_acquire) != 1) {
        return;
    }
    if (vqpThrRwlockLockWrite(&gUlpLibLatch4Init) != 0) {
        ulpFatal(ULP_ERR_LATCH_WRITE, kSourcePath, __LINE__);
    }
    if (gUlpLibDoInitProc.load(std::memory_order_acquire) == 1) {
        VQE_ASSERT_TEXT(ulpInitializeConnMgr() == 0, "ulpInitializeConnMgr() == VQI_SUCCESS");
    }
    if (vqpThrRwlockUnlock(&gUlpLibLatch4Init) != 0) {
        ulpFatal(ULP_ERR_LATCH_RELEASE, kSourcePath, __LINE__);
    }
}

} // namespace

namespace {

// Each kind with its handler; the dispatch table is derived from these rows.
struct ulpKindRow {
    ulpStmtType     mKind;
    ulpLibInterFunc mHandler;
};
// Row order is free because mKind picks the slot. Several kinds may share a handler, as S_ExecDML
// and S_Execute do, but a kind may appear only once.
constexpr ulpKindRow kKindRows[] = {
    {S_SetOptThread, ulpSetOptionThread},
    {S_Connect, ulpConnect},
    {S_Disconnect, ulpDisconnect},
    {S_DirectDML, ulpRunDirectQuery},
    {S_DirectSEL, ulpRunDirectQuery},
    {S_DirectRB, ulpRunDirectQuery},
    {S_DirectPSM, ulpRunDirectQuery},
    {S_DirectOTH, ulpRunDirectQuery},
    {S_ExecIm, ulpExecuteImmediate},
    {S_Prepare, ulpPrepare},
    {S_ExecDML, ulpExecute},
    {S_Execute, ulpExecute},
    {S_DeclareCur, ulpDeclareCursor},
    {S_Open, ulpOpen},
    {S_Fetch, ulpFetch},
    {S_Close, ulpClose},
    {S_CloseRel, ulpCloseRelease},
    {S_DeclareStmt, ulpDeclareStmt},
    {S_AutoCommit, ulpAutoCommit},
    {S_Commit, ulpCommit},
    {S_Batch, ulpBatch},
    {S_Free, ulpFree},
    {S_AlterSession, ulpAlterSession},
    {S_FreeLob, ulpFreeLob},
    {S_FailOver, ulpFailOver},
    {S_BindVariables, ulpBindVariable},
    {S_SetArraySize, ulpSetArraySize},
    {S_SelectList, ulpSelectList},
    {S_DirectANY, ulpRunDirectQuery},
};

constexpr std::array<ulpLibInterFunc, ULP_STMT_TYPE_COUNT> dispatchTable()
{
    std::array<ulpLibInterFunc, ULP_STMT_TYPE_COUNT> sTable{};
    for (const ulpKindRow &sRow : kKindRows) {
        sTable[sRow.mKind] = sRow.mHandler;
    }
    return sTable;
}

// Compares kinds, not handlers: a function's address is no constant under the sanitizers.
constexpr bool everyKindHasAHandler()
{
    bool sSeen[ULP_STMT_TYPE_COUNT] = {};
    for (const ulpKindRow &sRow : kKindRows) {
        // The range test comes first so that sSeen is not indexed past its end.
        if (sRow.mKind >= ULP_STMT_TYPE_COUNT || sSeen[sRow.mKind]) {
            return false;
        }
        sSeen[sRow.mKind] = true;
    }
    // With no duplicates and no kind out of range, 29 rows can only fill all 29 slots, so no null
    // handler is left in the table.
    return sizeof(kKindRows) / sizeof(kKindRows[0]) == ULP_STMT_TYPE_COUNT;
}
static_assert(everyKindHasAHandler(), "each statement kind 0-28 has one handler");

} // namespace

const std::array<ulpLibInterFunc, ULP_STMT_TYPE_COUNT> gUlpLibInterFuncArray = dispatchTable();

extern "C" int ulpDoEmsql(char *aConnName, ulpSqlStatement *aStmt, void *aReserved)
{
    vqpThrOnce(&gUlpLibOnce, ulpLibInitializeOnce);
    ulpLibStartConnMgr();
    // This only ever raises the option: a later statement with another mIsMT leaves it at 1.
    if (aStmt->mIsMT == 1) {
        gUlpLibOption[ULP_LIB_OPTION_MULTITHREAD].store(1, std::memory_order_release);
    }
    if (aStmt->mStmttype >= ULP_STMT_TYPE_COUNT) {
        ulnErrorMgr sError;
        ulpSetErrorCode(&sError, ULP_ERR_UNKNOWN_STMT_TYPE);
        ulpPrintfErrorCode(vqpStdGetStderr(), &sError);
        VQE_ASSERT_TEXT(false, "0 <= aStmt->mStmttype < ULP_STMT_TYPE_COUNT");
    }
    return gUlpLibInterFuncArray[aStmt->mStmttype](aConnName, aStmt, aReserved);
}

// Unlike mIsMT, this can also turn the option off, by an mOption of 0.
int ulpSetOptionThread(const char *, ulpSqlStatement *aStmt, void *)
{
    gUlpLibOption[ULP_LIB_OPTION_MULTITHREAD].store((uint8_t)aStmt->mOption, std::memory_order_release);
    return 0;
}

extern "C" ulpSqlca *ulpGetSqlca(void) { return &sSqlcaData; }

extern "C" int32_t *ulpGetSqlcode(void) { return &sSqlcodeData; }

extern "C" char *ulpGetSqlstate(void) { return sSqlstateData; }

// ---- Null sentinels ----

extern "C" int ulpShortIsNull(short *aValue) { return *aValue == INT16_MIN; }

// The type's smallest value stands for NULL, so a genuine -2147483648 reads as NULL too.
extern "C" int ulpIntIsNull(int *aValue) { return *aValue == INT32_MIN; }

extern "C" int ulpLongIsNull(int64_t *aValue) { return *aValue == INT64_MIN; }

extern "C" int ulpFloatIsNull(float *aValue)
{
    uint32_t sBits;
    memcpy(&sBits, aValue, sizeof(sBits));
    // True when all exponent bits are set, which covers infinities as well as NaN. 1.0f is
    // 0x3F800000 and masks to itself, so it is not NULL.
    return (sBits & 0x7F800000u) == 0x7F800000u;
}

extern "C" int ulpDoubleIsNull(double *aValue)
{
    uint64_t sBits;
    memcpy(&sBits, aValue, sizeof(sBits));
    return (sBits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull;
}

// ---- Numeric structures ----

namespace {

// Reads val[0] to val[7] as little-endian, starting from the highest byte: 0x39, 0x30 and then
// zeros give 0x3039, which is 12345.
uint64_t magnitudeLow(const ulpNumericStruct *aNumeric)
{
    uint64_t sValue = 0;
    for (int i = 7; i >= 0; i--) {
        sValue = sValue << 8 | aNumeric->val[i];
    }
    return sValue;
}

} // namespace

// The magnitude only, sign not applied: generated programs rely on it as it is.
extern "C" int64_t ulpNumericToLong(ulpNumericStruct *aNumeric) { return (int64_t)magnitudeLow(aNumeric); }

// A sign of 0 means negative: magnitude 12345 with scale 2 and sign 0 gives -123.45. A negative
// scale multiplies, so -3 means times 1000.
extern "C" double ulpNumericToDouble(ulpNumericStruct *aNumeric)
{
    double sValue = (double)(int64_t)magnitudeLow(aNumeric);
    if (aNumeric->scale > 0) {
        sValue /= std::pow(10.0, aNumeric->scale);
    } else if (aNumeric->scale < 0) {
        sValue *= std::pow(10.0, -aNumeric->scale);
    }
    return aNumeric->sign == 0 ? -sValue : sValue;
}

// ---- SQLDA ----

extern "C" SQLDA *SQLSQLDAAlloc(int aCount)
{
    // Zeroed memory leaves the array pointers null, so SQLSQLDAFree can clean up after a partial
    // failure. N also starts at 0, and the caller must raise it before a describe, which refuses
    // an N below the number of columns or parameters.
    SQLDA *sSqlda = static_cast<SQLDA *>(calloc(1, sizeof(SQLDA)));
    if (sSqlda == nullptr) {
        return nullptr;
    }
    size_t sCount = aCount > 0 ? (size_t)aCount : 0;
    // One extra entry keeps the request above zero: calloc may return null for zero elements, and
    // that would look like a failed allocation.
    sSqlda->V = static_cast<char **>(calloc(sCount + 1, sizeof(char *)));
    sSqlda->L = static_cast<int32_t *>(calloc(sCount + 1, sizeof(int32_t)));
    sSqlda->T = static_cast<int16_t *>(calloc(sCount + 1, sizeof(int16_t)));
    sSqlda->I = static_cast<int16_t **>(calloc(sCount + 1, sizeof(int16_t *)));
    if (sSqlda->V == nullptr || sSqlda->L == nullptr || sSqlda->T == nullptr || sSqlda->I == nullptr) {
        SQLSQLDAFree(sSqlda);
        return nullptr;
    }
    return sSqlda;
}

extern "C" void SQLSQLDAFree(SQLDA *aSqlda)
{
    if (aSqlda == nullptr) {
        return;
    }
    free(aSqlda->V);
    free(aSqlda->L);
    free(aSqlda->T);
    free(aSqlda->I);
    free(aSqlda);
}

// ---- Options ----

extern "C" int ulpGetStmtOption(ulpSqlStatement *aStmt, int aNumber)
{
    if (aStmt->mEsqlopts == nullptr || aNumber < 0 || ULP_OPT_BYTE(aNumber) >= ULP_ESQLOPTS_SIZE) {
        return 0;
    }
    // Returns the whole byte, not a single bit; the cast keeps a byte such as 0x80 at 128 where
    // char is signed.
    return (uint8_t)aStmt->mEsqlopts[ULP_OPT_BYTE(aNumber)];
}

extern "C" uint64_t ulpAlign(uint64_t aValue, uint32_t aAlign)
{
    // Rounds up to a multiple, which need not be a power of two: 13 with 8 gives 20 / 8 * 8 = 16,
    // and 16 stays 16. An alignment of 0 would divide by zero, so the value passes unchanged.
    return aAlign == 0 ? aValue : (aValue + aAlign - 1) / aAlign * aAlign;
}

// ---- Latches ----

ulpLatch::ulpLatch(vqpThrRwlock *aLatch, Mode aMode, const char *aFile, int32_t aLine) : mFile(aFile), mLine(aLine)
{
    // The option is asked only here. The release goes by mLatch, so a change of the option in
    // between cannot unbalance lock and unlock.
    if (!ulpIsMultiThread()) {
        return;
    }
    if ((aMode == Read ? vqpThrRwlockLockRead(aLatch) : vqpThrRwlockLockWrite(aLatch)) != 0) {
        ulpFatal(aMode == Read ? ULP_ERR_LATCH_READ : ULP_ERR_LATCH_WRITE, aFile, aLine);
    }
    mLatch = aLatch;
}

void ulpLatch::release()
{
    if (mLatch != nullptr && vqpThrRwlockUnlock(mLatch) != 0) {
        ulpFatal(ULP_ERR_LATCH_RELEASE, mFile, mLine);
    }
    // Clearing the pointer makes a second release do nothing.
    mLatch = nullptr;
}

// Creates the latch whatever the multithread option says, so it already exists if threading is
// turned on later. The caller's file and line go into the fatal report.
void ulpLatchCreate(vqpThrRwlock *aLatch, const char *aFile, int32_t aLine)
{
    if (vqpThrRwlockCreate(aLatch, VQP_THR_RWLOCK_DEFAULT) != 0) {
        ulpFatal(ULP_ERR_LATCH_INIT, aFile, aLine);
    }
}

void ulpLatchDestroy(vqpThrRwlock *aLatch, const char *aFile, int32_t aLine)
{
    if (vqpThrRwlockDestroy(aLatch) != 0) {
        ulpFatal(ULP_ERR_LATCH_DESTROY, aFile, aLine);
    }
}
