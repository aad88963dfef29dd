// The OpenSSL functions the layer looks up, in lookup order: one row per entry of
// CMN_OPENSSL_FUNCTIONS, naming where its pointer goes in the cmnOpenssl record.
#include <cstddef>

#include "cm/cmn/cmn.h"

#define CMN_OPENSSL_ROW(aLib, aName, aResult, aParams)                                                  \
    {.mName     = #aName,                                                                               \
     .mLib      = CMN_OPENSSL_LIB_##aLib,                                                               \
     .mOptional = __builtin_strcmp(#aName, "FIPS_mode_set") == 0 ? VQP_TRUE : VQP_FALSE,                \
     .mOffset   = offsetof(cmnOpenssl, m_##aName)},

const cmnOpensslFunction gCmnOpensslFunctions[] = {CMN_OPENSSL_FUNCTIONS(CMN_OPENSSL_ROW)};

#undef CMN_OPENSSL_ROW

const uint32_t gCmnOpensslFunctionCount = sizeof(gCmnOpensslFunctions) / sizeof(gCmnOpensslFunctions[0]);
