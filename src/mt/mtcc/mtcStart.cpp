// The type layer's start and stop for a client: both registries built once for any
// number of users under one process-wide mutex, and the column type test.
#include "mt/mtcc/mtc.h"

#include "core/vqp/vqp.h"
#include "mt/mtcl/mtl.h"

namespace {

// gMtcMutex guards gMtcInitCount and the building and freeing of both registries.
vqpThrOnceControl gMtcOnceControl = VQP_THR_ONCE_INITIALIZER;
vqpThrMutex       gMtcMutex;
int32_t           gMtcResult    = 0;  // -1 once creating the mutex failed, for good
int32_t           gMtcInitCount = 0;

void mtccInitializeMutex()
{
    if (vqpThrMutexCreate(&gMtcMutex, VQP_THR_MUTEX_DEFAULT) != 0) {
        MTC_RAISE(MTC_ERR_MUTEX_CREATE);
        gMtcResult = -1;
    }
}

int32_t lockLayer()
{
    vqpThrOnce(&gMtcOnceControl, mtccInitializeMutex);
    if (gMtcResult != 0) {
        return -1;
    }
    if (vqpThrMutexLock(&gMtcMutex) != 0) {
        return MTC_RAISE(MTC_ERR_MUTEX_LOCK);
    }
    return 0;
}

int32_t unlockLayer()
{
    if (vqpThrMutexUnlock(&gMtcMutex) != 0) {
        return MTC_RAISE(MTC_ERR_MUTEX_UNLOCK);
    }
    return 0;
}

}  // namespace

int32_t mtcInitializeForClient(const char *aDefaultLanguage)
{
    if (lockLayer() != 0) {
        return -1;
    }
    if (gMtcInitCount == 0) {
        if (mtlInitialize(aDefaultLanguage, 1) != 0 || mtdInitialize(nullptr, 0) != 0) {
            (void)unlockLayer();
            return -1;
        }
    }
    gMtcInitCount++;
    return unlockLayer();
}

int32_t mtcFinalizeForClient()
{
    if (lockLayer() != 0) {
        return -1;
    }
    if (gMtcInitCount > 0 && --gMtcInitCount == 0) {
        if (mtdFinalize() != 0 || mtlFinalize() != 0) {
            (void)unlockLayer();
            return -1;
        }
    }
    return unlockLayer();
}

void mtcDestroyForClient()
{
}

int32_t mtcGetInitCount()
{
    if (lockLayer() != 0) {
        return -1;
    }
    int32_t sCount = gMtcInitCount;
    (void)unlockLayer();
    return sCount;
}

int32_t mtcIsSameType(const mtcColumn *aColumn1, const mtcColumn *aColumn2)
{
    return aColumn1->module == aColumn2->module &&
                   (aColumn1->flag & MTC_COLUMN_ARGUMENT_COUNT_MASK) ==
                       (aColumn2->flag & MTC_COLUMN_ARGUMENT_COUNT_MASK) &&
                   aColumn1->precision == aColumn2->precision && aColumn1->scale == aColumn2->scale
               ? 1
               : 0;
}
