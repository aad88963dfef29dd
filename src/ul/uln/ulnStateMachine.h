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
// - The three tables and the table of state functions are constant; a cell names a state
//   function by its number and an error code (ULN_EI_NONE for none). Descriptors have no
//   table: every call takes function 00 without error.
// - The lock is held from a successful ulnEnter to ulnExit. SQLCancel on a statement not
//   waiting for data runs without it and only writes the atomic running function id.
// - With the connection attribute FORCE_UNLOCK set, SQLDisconnect, SQLEndTran and
//   SQLFreeHandle of a statement wait for the lock at most gUlnForceUnlockWaitUsec and
//   then fail with HYT01, recorded on the handle; a lock held by another thread is never
//   released on its behalf.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "ul/uln/ulnObject.h"

typedef struct ulnStateCell {
    uint32_t mStateFunc;  // the number nn of the cell's state function ulnSFID_nn
    uint32_t mErrorCode;  // ULN_EI_NONE for none
} ulnStateCell;

extern const ulnStateCell (&ulnStateEnvTbl)[ULN_FID_MAX][ULN_ENV_STATE_COUNT];
extern const ulnStateCell (&ulnStateDbcTbl)[ULN_FID_MAX][ULN_DBC_STATE_COUNT];
extern const ulnStateCell (&ulnStateStmtTbl)[ULN_FID_MAX][ULN_STMT_STATE_COUNT];

// The state functions by number: a cell's number nn leads to ulnSFID_nn. Numbers the
// tables never name have no entry (null); numbers whose function the driver does not
// implement lead to ulnSF_NotImplemented.
#define ULN_STATE_FUNC_COUNT 98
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
// The state a positioned call that ends without moving the cursor leaves: the rowset it
// was on, reached by SQLFetch or SQLFetchScroll (S6) or SQLExtendedFetch (S7), else the
// open cursor before any fetch (S5).
int16_t ulnStateOfPositionedEnd(const struct ulnStmt *aStmt);

// What the state functions share: whether the frame runs them at entry (else at exit),
// and a refusal that records aCode and returns -1.
inline bool ulnStateAtEntry(const ulnFnContext *aFnContext) { return aFnContext->mWhere == ULN_STATE_ENTRY_POINT; }
int32_t     ulnStateRefuse(ulnFnContext *aFnContext, uint32_t aCode);
template <size_t N> bool ulnStateIsOneOf(uint32_t aValue, const uint32_t (&aList)[N])
{
    for (uint32_t sItem : aList) {
        if (sItem == aValue) {
            return true;
        }
    }
    return false;
}

// The state functions, each (context) → 0 to allow, -1 to refuse. Each lives in the
// file of the calls whose cells name it; the frame's own are in ulnStateFuncs.cpp.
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
ULN_DECLARE_SFID(85) ULN_DECLARE_SFID(86)
ULN_DECLARE_SFID(90) ULN_DECLARE_SFID(91) ULN_DECLARE_SFID(94) ULN_DECLARE_SFID(95) ULN_DECLARE_SFID(96)
#undef ULN_DECLARE_SFID

// clang-format off
#define ULN_STATE_FUNC_LIST(ULN_SF, ULN_SF_NONE) \
    ULN_SF(0, ulnSFID_00) \
    ULN_SF(1, ulnSFID_01) \
    ULN_SF(2, ulnSFID_02) \
    ULN_SF(3, ulnSFID_03) \
    ULN_SF(4, ulnSF_NotImplemented) \
    ULN_SF(5, ulnSFID_05) \
    ULN_SF(6, ulnSFID_06) \
    ULN_SF(7, ulnSFID_07) \
    ULN_SF(8, ulnSFID_08) \
    ULN_SF(9, ulnSFID_09) \
    ULN_SF(10, ulnSFID_10) \
    ULN_SF(11, ulnSF_NotImplemented) \
    ULN_SF(12, ulnSF_NotImplemented) \
    ULN_SF(13, ulnSF_NotImplemented) \
    ULN_SF(14, ulnSF_NotImplemented) \
    ULN_SF(15, ulnSF_NotImplemented) \
    ULN_SF(16, ulnSFID_16) \
    ULN_SF(17, ulnSFID_17) \
    ULN_SF(18, ulnSFID_18) \
    ULN_SF(19, ulnSFID_19) \
    ULN_SF(20, ulnSFID_20) \
    ULN_SF(21, ulnSFID_21) \
    ULN_SF(22, ulnSFID_22) \
    ULN_SF(23, ulnSFID_23) \
    ULN_SF(24, ulnSFID_24) \
    ULN_SF(25, ulnSFID_25) \
    ULN_SF(26, ulnSFID_26) \
    ULN_SF(27, ulnSFID_27) \
    ULN_SF(28, ulnSFID_28) \
    ULN_SF(29, ulnSFID_29) \
    ULN_SF(30, ulnSF_NotImplemented) \
    ULN_SF(31, ulnSF_NotImplemented) \
    ULN_SF(32, ulnSF_NotImplemented) \
    ULN_SF(33, ulnSF_NotImplemented) \
    ULN_SF(34, ulnSF_NotImplemented) \
    ULN_SF(35, ulnSF_NotImplemented) \
    ULN_SF(36, ulnSFID_36) \
    ULN_SF(37, ulnSFID_37) \
    ULN_SF(38, ulnSFID_38) \
    ULN_SF(39, ulnSFID_39) \
    ULN_SF(40, ulnSFID_40) \
    ULN_SF(41, ulnSFID_41) \
    ULN_SF(42, ulnSFID_42) \
    ULN_SF(43, ulnSFID_43) \
    ULN_SF(44, ulnSFID_44) \
    ULN_SF(45, ulnSFID_45) \
    ULN_SF(46, ulnSFID_46) \
    ULN_SF(47, ulnSFID_47) \
    ULN_SF(48, ulnSF_NotImplemented) \
    ULN_SF(49, ulnSFID_49) \
    ULN_SF(50, ulnSFID_50) \
    ULN_SF(51, ulnSFID_51) \
    ULN_SF(52, ulnSFID_52) \
    ULN_SF_NONE(53) \
    ULN_SF_NONE(54) \
    ULN_SF_NONE(55) \
    ULN_SF_NONE(56) \
    ULN_SF_NONE(57) \
    ULN_SF_NONE(58) \
    ULN_SF_NONE(59) \
    ULN_SF(60, ulnSFID_60) \
    ULN_SF(61, ulnSFID_61) \
    ULN_SF(62, ulnSF_NotImplemented) \
    ULN_SF(63, ulnSF_NotImplemented) \
    ULN_SF(64, ulnSF_NotImplemented) \
    ULN_SF(65, ulnSFID_65) \
    ULN_SF(66, ulnSF_NotImplemented) \
    ULN_SF(67, ulnSFID_67) \
    ULN_SF(68, ulnSFID_68) \
    ULN_SF(69, ulnSF_NotImplemented) \
    ULN_SF(70, ulnSFID_70) \
    ULN_SF(71, ulnSFID_71) \
    ULN_SF(72, ulnSF_NotImplemented) \
    ULN_SF(73, ulnSF_NotImplemented) \
    ULN_SF(74, ulnSFID_74) \
    ULN_SF(75, ulnSFID_75) \
    ULN_SF(76, ulnSFID_76) \
    ULN_SF(77, ulnSFID_77) \
    ULN_SF(78, ulnSFID_78) \
    ULN_SF(79, ulnSF_NotImplemented) \
    ULN_SF(80, ulnSF_NotImplemented) \
    ULN_SF(81, ulnSF_NotImplemented) \
    ULN_SF(82, ulnSFID_82) \
    ULN_SF(83, ulnSFID_83) \
    ULN_SF(84, ulnSFID_84) \
    ULN_SF(85, ulnSFID_85) \
    ULN_SF(86, ulnSFID_86) \
    ULN_SF_NONE(87) \
    ULN_SF_NONE(88) \
    ULN_SF_NONE(89) \
    ULN_SF(90, ulnSFID_90) \
    ULN_SF(91, ulnSFID_91) \
    ULN_SF(92, ulnSF_NotImplemented) \
    ULN_SF(93, ulnSF_NotImplemented) \
    ULN_SF(94, ulnSFID_94) \
    ULN_SF(95, ulnSFID_95) \
    ULN_SF(96, ulnSFID_96) \
    ULN_SF(97, ulnSF_NotImplemented)
// clang-format on

#define ULN_SF_ENTRY(aNumber, aFunc) aFunc,
#define ULN_SF_ENTRY_NONE(aNumber) nullptr,
inline constexpr ulnStateFunc ulnStateFuncTbl[ULN_STATE_FUNC_COUNT] = {ULN_STATE_FUNC_LIST(ULN_SF_ENTRY, ULN_SF_ENTRY_NONE)};
#undef ULN_SF_ENTRY
#undef ULN_SF_ENTRY_NONE
// Whether a number has a state function (a cell may name it), from the same list.
#define ULN_SF_NAMED(aNumber, aFunc) true,
#define ULN_SF_NAMED_NONE(aNumber) false,
inline constexpr bool ulnStateFuncNamed[ULN_STATE_FUNC_COUNT] = {ULN_STATE_FUNC_LIST(ULN_SF_NAMED, ULN_SF_NAMED_NONE)};
#undef ULN_SF_NAMED
#undef ULN_SF_NAMED_NONE

// Arguments handed to ulnEnter that are numbers (a handle type, an attribute, an option,
// an information type) travel as the number itself in the pointer; handles as pointers.
#define ULN_ARG_FROM_INT(aValue) ((void *)(uintptr_t)(uint32_t)(aValue))
#define ULN_ARG_TO_INT(aArgs)    ((uint32_t)(uintptr_t)(aArgs))
