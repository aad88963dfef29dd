// The auto-tuning states: the letter each shows in the statistics log and the function
// that runs a tuning pass in it. T, S and O share the tuning rules; the rules themselves
// tell them apart.
#include "ul/uln/ulnSemiAsyncPrefetch.h"

const ulnAutoTuningStateRow gAutoTuningStateTable[ULN_AUTO_TUNING_STATE_COUNT] = {
    [ULN_AUTO_TUNING_STATE_INIT]    = {.mLetter = 'I', .mFunc = ulnFetchAutoTuningStateFuncInit},
    [ULN_AUTO_TUNING_STATE_TUNING]  = {.mLetter = 'T', .mFunc = ulnFetchAutoTuningStateFuncTuning},
    [ULN_AUTO_TUNING_STATE_STABLE]  = {.mLetter = 'S', .mFunc = ulnFetchAutoTuningStateFuncTuning},
    [ULN_AUTO_TUNING_STATE_OPTIMAL] = {.mLetter = 'O', .mFunc = ulnFetchAutoTuningStateFuncTuning},
    [ULN_AUTO_TUNING_STATE_FLOODED] = {.mLetter = 'F', .mFunc = ulnFetchAutoTuningStateFuncFlooded},
    [ULN_AUTO_TUNING_STATE_RESET]   = {.mLetter = 'R', .mFunc = ulnFetchAutoTuningStateFuncReset},
    [ULN_AUTO_TUNING_STATE_ASSERT]  = {.mLetter = 'X', .mFunc = ulnFetchAutoTuningStateFuncAssert},
    [ULN_AUTO_TUNING_STATE_END]     = {.mLetter = 'E', .mFunc = ulnFetchAutoTuningStateFuncEnd},
};
