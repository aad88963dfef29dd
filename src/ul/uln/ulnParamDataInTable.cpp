// The table of parameter value builders and the null form of each wire form.
#include "ul/uln/ulnParamDataIn.h"
#include "ul/uln/ulnParamDataInWire.h"

// Holds two constant lookup tables: one leads from a builder id to its function, the other from a
// wire form to the bytes that stand for NULL. The first is expanded from ULN_PARAM_BUILDERS, which
// also declares the functions, so a name listed there needs both an id and a definition.
#define ULN_PARAM_BUILDER_ROW(aName) [ULN_PARAM_BUILD_##aName] = ulnParamDataInBuildAny_##aName,
const ulnParamDataInBuildAnyFunc gUlnParamDataInBuildAnyFuncArray[ULN_BIND_PARAMDATA_IN_FUNC_MAX] = {
    ULN_PARAM_BUILDERS(ULN_PARAM_BUILDER_ROW)
};
#undef ULN_PARAM_BUILDER_ROW

// Only the first mSize bytes of an entry count. The integer forms take the lowest value: SMALLINT
// 80 00 is -32768, so that number has the same bytes as NULL. CHAR and BYTE use length 0, as an
// empty value would, while NIBBLE uses count FF, which keeps count 0 distinct.
const ulnParamNullForm gUlnParamNullForms[ULN_PARAM_WIRE_MAX] = {
    [ULN_PARAM_WIRE_CHAR] = {.mSize = 2, .mBytes = {0x00, 0x00}},
    [ULN_PARAM_WIRE_BYTE] = {.mSize = 2, .mBytes = {0x00, 0x00}},
    [ULN_PARAM_WIRE_NUMERIC] = {.mSize = 1, .mBytes = {0x00}},
    [ULN_PARAM_WIRE_SMALLINT] = {.mSize = 2, .mBytes = {0x80, 0x00}},
    [ULN_PARAM_WIRE_INTEGER] = {.mSize = 4, .mBytes = {0x80, 0x00, 0x00, 0x00}},
    [ULN_PARAM_WIRE_BIGINT] = {.mSize = 8, .mBytes = {0x80, 0, 0, 0, 0, 0, 0, 0}},
    [ULN_PARAM_WIRE_REAL] = {.mSize = 4, .mBytes = {0x7F, 0xFF, 0xFF, 0xFF}},
    [ULN_PARAM_WIRE_DOUBLE] = {.mSize = 8, .mBytes = {0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    [ULN_PARAM_WIRE_BINARY] = {.mSize = 8, .mBytes = {0, 0, 0, 0, 0, 0, 0, 0}},
    [ULN_PARAM_WIRE_BIT] = {.mSize = 4, .mBytes = {0, 0, 0, 0}},
    [ULN_PARAM_WIRE_NIBBLE] = {.mSize = 1, .mBytes = {0xFF}},
    [ULN_PARAM_WIRE_DATE] = {.mSize = 8, .mBytes = {0x80, 0, 0, 0, 0, 0, 0, 0}},
    [ULN_PARAM_WIRE_INTERVAL] = {.mSize = 16, .mBytes = {0x80, 0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0}},
};
