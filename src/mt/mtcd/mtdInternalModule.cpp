// The built-in modules in registration order; the order is each module's number.
#include "mt/mtcd/mtd.h"

mtdModule *const mtdInternalModule[MTD_BUILTIN_MODULE_COUNT + 1] = {
    &mtcdBigint,  &mtcdBit,      &mtcdVarbit,  &mtcdBlob,    &mtcdBoolean, &mtcdChar,   &mtcdDate,
    &mtcdDouble,  &mtcdFloat,    &mtcdInteger, &mtcdInterval, &mtcdList,   &mtcdNull,   &mtcdNumber,
    &mtcdNumeric, &mtcdReal,     &mtcdSmallint, &mtcdVarchar, &mtcdByte,   &mtcdNibble, &mtcdClob,
    &mtcdBinary,  &mtcdNchar,    &mtcdNvarchar, &mtcdEchar,   &mtcdEvarchar, &mtcdVarbyte, nullptr,
};
