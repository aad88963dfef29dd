// The ODBC constants and structures the driver core compares, returns and fills: those
// of the public header that applications compile against, so the two never disagree.
#pragma once

#include <cstdint>

#include "ul/include/zephcli.h"

// A return code that lets the application go on: SQL_SUCCESS or SQL_SUCCESS_WITH_INFO.
inline bool ulnSucceeded(int16_t aReturn) { return aReturn == SQL_SUCCESS || aReturn == SQL_SUCCESS_WITH_INFO; }
