// The NULL value of every built-in type, in the machine's byte order.
#include "mt/mtcd/mtd.h"

// Gives each built-in type a constant holding the image of its NULL. The plain numbers and the
// interval reserve a value or bit pattern, while the array images are all zero except nibble's,
// which starts with a reserved length.
const int64_t          mtdBigintNull    = MTD_BIGINT_NULL;
const int32_t          mtdIntegerNull   = MTD_INTEGER_NULL;
const int16_t          mtdSmallintNull  = MTD_SMALLINT_NULL;
// Kept as integer bits so the exact pattern survives; doubleNull copies the DOUBLE one bytewise.
const uint32_t         mtcdRealNull     = MTD_REAL_NULL_BITS;
const uint64_t         mtcdDoubleNull   = MTD_DOUBLE_NULL_BITS;
const mtdIntervalValue mtcdIntervalNull = {MTD_INTERVAL_NULL_SECOND, MTD_INTERVAL_NULL_MICROSECOND};
// The leading zero is the length byte, and length zero means NULL.
const uint8_t          mtcdNumericNull[3] = {0, 0, 0};
const uint8_t          mtdBooleanNull     = 2;
const uint8_t          mtdNullNull        = 0;
const uint8_t          mtcdNibbleNull[2]  = {MTD_NIBBLE_NULL_LENGTH, 0};
const uint32_t         mtcdBitNull[2]     = {0, 0};
const uint32_t         mtdVarbitNull[2]   = {0, 0};
const uint32_t         mtdBlobNull[2]     = {0, 0};
const uint32_t         mtdClobNull[2]     = {0, 0};
const uint32_t         mtcdBinaryNull[3]  = {0, 0, 0};
const uint16_t         mtcdCharNull[2]    = {0, 0};
const uint16_t         mtcdNcharNull[2]   = {0, 0};
const uint16_t         mtcdByteNull[2]    = {0, 0};
const uint16_t         mtcdVarbyteNull[2] = {0, 0};
const uint16_t         mtcdEcharNull[3]   = {0, 0, 0};
const uint16_t         mtdEvarcharNull[3] = {0, 0, 0};
