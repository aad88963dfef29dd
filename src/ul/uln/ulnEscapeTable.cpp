// The escape-clause keywords the driver rewrites, matched case-sensitively in this order.

#include "ul/uln/ulnEscape.h"

const ulnEscapeModule gEscapeModule[ULN_ESCAPE_MODULE_COUNT] = {
    {.mKeyword = "d", .mFunc = ulnEscapeUnescapeDate},
    {.mKeyword = "t", .mFunc = ulnEscapeUnescapeTime},
    {.mKeyword = "ts", .mFunc = ulnEscapeUnescapeTimestamp},
    {.mKeyword = "call", .mFunc = ulnEscapeUnescapeProcedureCall},
};
