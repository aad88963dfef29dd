// Placeholder value builders: every builder id points here until the parameter value
// builders are in. Running one refuses the value rather than sending garbage.
#include "ul/uln/ulnBindInfo.h"

// Fills the builder table with one function that ignores its arguments and returns -1, so
// whichever id the bind information picks, the work chunk stays untouched and the caller gets a
// failure.
static int32_t ulnParamDataInBuildAnyStub(ulnFnContext *, ulnDescRec *, ulnDescRec *, void *, int32_t, uint32_t,
                                          uint8_t *, ulnCharSet *)
{
    return -1;
}

// The designator ties each entry to its id, so the order of the rows does not matter.
#define ULN_STUB_ROW(aId) [aId] = ulnParamDataInBuildAnyStub
// Ids 0 to 50 each need a row: an id left out would hold a null function pointer, and a call
// through it would be undefined instead of returning -1. ulnParamDataInTable.cpp defines the same
// array, so a program links one or the other.
const ulnParamDataInBuildAnyFunc gUlnParamDataInBuildAnyFuncArray[ULN_BIND_PARAMDATA_IN_FUNC_MAX] = {
    ULN_STUB_ROW(0), ULN_STUB_ROW(1), ULN_STUB_ROW(2), ULN_STUB_ROW(3), ULN_STUB_ROW(4), ULN_STUB_ROW(5),
    ULN_STUB_ROW(6), ULN_STUB_ROW(7), ULN_STUB_ROW(8), ULN_STUB_ROW(9), ULN_STUB_ROW(10), ULN_STUB_ROW(11),
    ULN_STUB_ROW(12), ULN_STUB_ROW(13), ULN_STUB_ROW(14), ULN_STUB_ROW(15), ULN_STUB_ROW(16), ULN_STUB_ROW(17),
    ULN_STUB_ROW(18), ULN_STUB_ROW(19), ULN_STUB_ROW(20), ULN_STUB_ROW(21), ULN_STUB_ROW(22), ULN_STUB_ROW(23),
    ULN_STUB_ROW(24), ULN_STUB_ROW(25), ULN_STUB_ROW(26), ULN_STUB_ROW(27), ULN_STUB_ROW(28), ULN_STUB_ROW(29),
    ULN_STUB_ROW(30), ULN_STUB_ROW(31), ULN_STUB_ROW(32), ULN_STUB_ROW(33), ULN_STUB_ROW(34), ULN_STUB_ROW(35),
    ULN_STUB_ROW(36), ULN_STUB_ROW(37), ULN_STUB_ROW(38), ULN_STUB_ROW(39), ULN_STUB_ROW(40), ULN_STUB_ROW(41),
    ULN_STUB_ROW(42), ULN_STUB_ROW(43), ULN_STUB_ROW(44), ULN_STUB_ROW(45), ULN_STUB_ROW(46), ULN_STUB_ROW(47),
    ULN_STUB_ROW(48), ULN_STUB_ROW(49), ULN_STUB_ROW(50),
};
#undef ULN_STUB_ROW
