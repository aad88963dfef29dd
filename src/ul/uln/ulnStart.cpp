// The driver's process-wide start and stop.
#include "ul/uln/ulnStart.h"

#include "cm/cmi/cmi.h"
#include "core/vqe/vqe.h"
#include "core/vqp/vqp.h"
#include "ul/uln/ulnCallback.h"
#include "ul/uln/ulnTraceLog.h"
#include "ul/uln/ulnNeighbours.h"

#include <atomic>
#include <cstring>

// Brings the shared driver parts up and down around one counter. Each start, stop or count query
// first goes through gUlnInitOnce, so the mutex exists before InitLock takes it. Under that lock
// ulnInitialize gives the step from 0 to 1 to startOnce, and ulnFinalize tears down on the step
// from 1 to 0. The count alone tells later calls what happened: -1 stands for a failure that is
// not tried again.
#define ULN_DEFAULT_NLS_NAME      "US7ASCII"
#define ULN_DEFAULT_NLS_NAME_SIZE 128

const mtlModule *gNlsModuleForUT = nullptr;

namespace {

vqpThrOnceControl gUlnInitOnce = VQP_THR_ONCE_INITIALIZER;
vqpThrMutex       gUlnInitMutex;
int32_t           gUlnInitCount = 0;  // guarded by gUlnInitMutex

std::atomic<ulnStartFault> sStartFault{nullptr};

class InitLock {
public:
    InitLock() { VQE_ASSERT(vqpThrMutexLock(&gUlnInitMutex) == VQP_RC_SUCCESS); }
    ~InitLock() { VQE_ASSERT(vqpThrMutexUnlock(&gUlnInitMutex) == VQP_RC_SUCCESS); }
    InitLock(const InitLock &) = delete;
    InitLock &operator=(const InitLock &) = delete;
};

int32_t registerCallbacks(void)
{
    // One load into a local keeps the null test and the call on the same pointer, even if
    // ulnInitializeSetFault stores another in between.
    ulnStartFault sFault = sStartFault.load();
    if (sFault != nullptr && sFault() != 0) {
        return -1;
    }
    for (const ulnCallbackRow &sRow : gUlnCallbackTable) {
        if (cmiSetCallback(CMP_MODULE_DB, sRow.mOpID, ulnCallbackAwaited) != 0) {
            return -1;
        }
    }
    return 0;
}

// The first start; the parts already started stay started when a later step fails.
int32_t startOnce(void)
{
    char sName[ULN_DEFAULT_NLS_NAME_SIZE];
    // The copy below takes the 8 letters without their terminator, so this zero fill is what ends
    // the string that strlen measures as 8.
    std::memset(sName, 0, sizeof(sName));
    std::memcpy(sName, ULN_DEFAULT_NLS_NAME, sizeof(ULN_DEFAULT_NLS_NAME) - 1);

    if (cmiInitialize(-1) != 0) {
        return -1;
    }
    if (mtlInitialize(sName, 1) != 0) {
        return -1;
    }
    if (mtlModuleByName(&gNlsModuleForUT, sName, static_cast<uint32_t>(std::strlen(sName))) != 0) {
        return -1;
    }
    (void)ulnConfigFileLoad();
    if (registerCallbacks() != 0) {
        return -1;
    }
    ulnInitTraceLog();
    ulnInitTraceLogPrefetchAsyncStat();
    return 0;
}

}  // namespace

void ulnInitializeOnce(void)
{
    VQE_ASSERT(vqpThrMutexCreate(&gUlnInitMutex, VQP_THR_MUTEX_DEFAULT) == VQP_RC_SUCCESS);
    gUlnInitCount = 0;
}

int32_t ulnInitialize(void)
{
    VQE_ASSERT(vqpInitialize() == VQP_RC_SUCCESS);
    vqpThrOnce(&gUlnInitOnce, ulnInitializeOnce);

    InitLock sLock;
    if (gUlnInitCount < 0) {
        return -1;
    }
    if (gUlnInitCount > 0) {
        gUlnInitCount++;
        return 0;
    }
    if (startOnce() != 0) {
        gUlnInitCount = -1;
        return -1;
    }
    gUlnInitCount = 1;
    return 0;
}

int32_t ulnFinalize(void)
{
    vqpThrOnce(&gUlnInitOnce, ulnInitializeOnce);
    {
        InitLock sLock;
        if (gUlnInitCount < 0) {
            return -1;
        }
        if (gUlnInitCount == 0) {
            return 0;  // a stop without a start changes nothing
        }
        gUlnInitCount--;
        // Two starts and two stops take the count through 1, 2, 1, 0, so the teardown runs in the
        // second stop, in the reverse of startOnce's order.
        if (gUlnInitCount == 0) {
            ulnFinalizeTraceLogPrefetchAsyncStat();
            ulnFinalTraceLog();
            ulnConfigFileUnLoad();
            int32_t sMtl = mtlFinalize();
            int32_t sCmi = cmiFinalize();
            // Both results are taken before either is tested, so a failed mtlFinalize does not
            // keep cmiFinalize from running.
            if (sMtl != 0 || sCmi != 0) {
                gUlnInitCount = -1;
                return -1;
            }
        }
    }
    (void)vqpFinalize();
    return 0;
}

int32_t ulnGetInitCount(void)
{
    vqpThrOnce(&gUlnInitOnce, ulnInitializeOnce);
    InitLock sLock;
    return gUlnInitCount;
}

void ulnInitializeSetFault(ulnStartFault aFault)
{
    sStartFault.store(aFault);
}

int32_t ulnDestroy(void)
{
    cmiDestroy();
    return 0;
}

int32_t ulnLoadOpenedXaConnections2QIRN(void)
{
    return ulxXaRegisterOpenedConnections2QIRN();
}
