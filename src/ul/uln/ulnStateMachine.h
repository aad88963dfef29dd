// The call frame and the ODBC state machine.
//
// A core function fills its call context (ulnInitFnContext), calls ulnEnter, works,
// calls ulnExit on every path after a successful entry (unless the handle itself is
// gone) and returns the context's return code. ulnEnter checks the handle (live, of the
// expected kind), takes its lock, clears its diagnostics and runs the state function of
// the cell at (function id, handle state) of its kind's table; ulnExit runs that function
// again for the transition and releases the lock.
//
// Invariants:
// - The three tables and the table of state functions are constant; a cell names a slot
//   of ulnStateFuncTbl and an error code (ULN_EI_NONE for none). Descriptors have no
//   table: every call takes slot 0 without error.
// - The lock is held from a successful ulnEnter to ulnExit. SQLCancel on a statement not
//   waiting for data runs without it and only writes the atomic running function id.
// - With the connection attribute FORCE_UNLOCK set, SQLDisconnect, SQLEndTran and
//   SQLFreeHandle of a statement wait for the lock at most gUlnForceUnlockWaitUsec and
//   then fail with HYT01, recorded on the handle; a lock held by another thread is never
//   released on its behalf.
#pragma once

#include <atomic>
#include <cstdint>

#include "ul/uln/ulnObject.h"

typedef struct ulnStateCell {
    uint32_t mStateFuncSlot;  // index into ulnStateFuncTbl
    uint32_t mErrorCode;      // ULN_EI_NONE for none
} ulnStateCell;

extern const ulnStateCell (&ulnStateEnvTbl)[ULN_FID_MAX][ULN_ENV_STATE_COUNT];
extern const ulnStateCell (&ulnStateDbcTbl)[ULN_FID_MAX][ULN_DBC_STATE_COUNT];
extern const ulnStateCell (&ulnStateStmtTbl)[ULN_FID_MAX][ULN_STMT_STATE_COUNT];

// Slots of the state functions: slot s holds ulnSFID_nn with nn = s up to slot 52,
// s + 7 for slots 53 to 78 and s + 11 for slots 79 to 86.
#define ULN_STATE_FUNC_SLOT_COUNT 87
extern const ulnStateFunc ulnStateFuncTbl[ULN_STATE_FUNC_SLOT_COUNT];
constexpr int32_t ulnStateFuncSlotOf(int32_t aFunctionNumber)
{
    return aFunctionNumber <= 52                            ? aFunctionNumber
           : aFunctionNumber >= 60 && aFunctionNumber <= 85 ? aFunctionNumber - 7
           : aFunctionNumber >= 90 && aFunctionNumber <= 97 ? aFunctionNumber - 11
                                                            : -1;
}

// The frame.
int32_t      ulnEnter(ulnFnContext *aFnContext, void *aArgs);
int32_t      ulnExit(ulnFnContext *aFnContext);
ulnStateFunc ulnStateGetStateFunc(ulnFnContext *aFnContext);
void         ulnUpdateDeferredState(ulnFnContext *aFnContext, struct ulnStmt *aStmt);

// How long a FORCE_UNLOCK call waits for a lock another thread holds (microseconds).
extern std::atomic<int64_t> gUlnForceUnlockWaitUsec;
#define ULN_FORCE_UNLOCK_WAIT_DEFAULT_USEC 10000000

// Conditions of the statement state functions.
vqp_bool_t ulnStateCheckR(ulnFnContext *aFnContext);
vqp_bool_t ulnStateCheckLastResult(ulnFnContext *aFnContext);
// After an execution that succeeded: S5 with the cursor open when it made a result set,
// else S4.
void ulnStateMoveExecuted(ulnFnContext *aFnContext);

// The state functions, each (context) → 0 to allow, -1 to refuse.
int32_t ulnSF_NotImplemented(ulnFnContext *aFnContext);
#define ULN_DECLARE_SFID(aNumber) int32_t ulnSFID_##aNumber(ulnFnContext *aFnContext);
ULN_DECLARE_SFID(00) ULN_DECLARE_SFID(01) ULN_DECLARE_SFID(02) ULN_DECLARE_SFID(03) ULN_DECLARE_SFID(05)
ULN_DECLARE_SFID(06)
ULN_DECLARE_SFID(07) ULN_DECLARE_SFID(08) ULN_DECLARE_SFID(09) ULN_DECLARE_SFID(10)
ULN_DECLARE_SFID(16) ULN_DECLARE_SFID(17) ULN_DECLARE_SFID(18) ULN_DECLARE_SFID(19) ULN_DECLARE_SFID(20)
ULN_DECLARE_SFID(21) ULN_DECLARE_SFID(22) ULN_DECLARE_SFID(23) ULN_DECLARE_SFID(24) ULN_DECLARE_SFID(25)
ULN_DECLARE_SFID(26) ULN_DECLARE_SFID(27) ULN_DECLARE_SFID(28) ULN_DECLARE_SFID(29)
ULN_DECLARE_SFID(36) ULN_DECLARE_SFID(37) ULN_DECLARE_SFID(38) ULN_DECLARE_SFID(39) ULN_DECLARE_SFID(40)
ULN_DECLARE_SFID(41) ULN_DECLARE_SFID(42) ULN_DECLARE_SFID(43) ULN_DECLARE_SFID(44) ULN_DECLARE_SFID(45)
ULN_DECLARE_SFID(46) ULN_DECLARE_SFID(47) ULN_DECLARE_SFID(49) ULN_DECLARE_SFID(50) ULN_DECLARE_SFID(51)
ULN_DECLARE_SFID(52)
ULN_DECLARE_SFID(60) ULN_DECLARE_SFID(61) ULN_DECLARE_SFID(65) ULN_DECLARE_SFID(67) ULN_DECLARE_SFID(68)
ULN_DECLARE_SFID(70) ULN_DECLARE_SFID(71) ULN_DECLARE_SFID(74) ULN_DECLARE_SFID(75) ULN_DECLARE_SFID(76)
ULN_DECLARE_SFID(77) ULN_DECLARE_SFID(78) ULN_DECLARE_SFID(82) ULN_DECLARE_SFID(83) ULN_DECLARE_SFID(84)
ULN_DECLARE_SFID(85)
ULN_DECLARE_SFID(90) ULN_DECLARE_SFID(91) ULN_DECLARE_SFID(94) ULN_DECLARE_SFID(95) ULN_DECLARE_SFID(96)
#undef ULN_DECLARE_SFID

// Arguments handed to ulnEnter that are numbers (a handle type, an attribute, an option,
// an information type) travel as the number itself in the pointer; handles as pointers.
#define ULN_ARG_FROM_INT(aValue) ((void *)(uintptr_t)(uint32_t)(aValue))
#define ULN_ARG_TO_INT(aArgs)    ((uint32_t)(uintptr_t)(aArgs))
