// Private to the parameter value builders: the wire forms they append, the null form of
// each, the big-endian writers and the builders' declarations for their table.
#pragma once

#include "ul/uln/ulnBindInfo.h"

#include <cstdint>

// The wire forms a builder appends; each has one null form.
enum ulnParamWire : uint32_t {
    ULN_PARAM_WIRE_CHAR = 0,    // u16 length and text
    ULN_PARAM_WIRE_BYTE,        // u16 length and bytes
    ULN_PARAM_WIRE_NUMERIC,     // length byte, sign-exponent, base-100 digits
    ULN_PARAM_WIRE_SMALLINT,
    ULN_PARAM_WIRE_INTEGER,
    ULN_PARAM_WIRE_BIGINT,      // also the locators
    ULN_PARAM_WIRE_REAL,
    ULN_PARAM_WIRE_DOUBLE,
    ULN_PARAM_WIRE_BINARY,      // u32 length, four 00, bytes
    ULN_PARAM_WIRE_BIT,         // u32 bit count, bits
    ULN_PARAM_WIRE_NIBBLE,      // count byte, nibbles
    ULN_PARAM_WIRE_DATE,        // the server's DATE value (TIMESTAMP, DATE, TIME)
    ULN_PARAM_WIRE_INTERVAL,    // seconds, microseconds
    ULN_PARAM_WIRE_MAX
};

struct ulnParamNullForm {
    uint8_t mSize;
    uint8_t mBytes[16];
};

extern const ulnParamNullForm gUlnParamNullForms[ULN_PARAM_WIRE_MAX];

inline void ulnParamWireU16(uint8_t *aTarget, uint16_t aValue)
{
    aTarget[0] = static_cast<uint8_t>(aValue >> 8);
    aTarget[1] = static_cast<uint8_t>(aValue);
}

inline void ulnParamWireU32(uint8_t *aTarget, uint32_t aValue)
{
    for (int i = 3; i >= 0; i--) {
        aTarget[i] = static_cast<uint8_t>(aValue);
        aValue >>= 8;
    }
}

inline void ulnParamWireU64(uint8_t *aTarget, uint64_t aValue)
{
    for (int i = 7; i >= 0; i--) {
        aTarget[i] = static_cast<uint8_t>(aValue);
        aValue >>= 8;
    }
}

// The low aSize bytes of a two's-complement value, big-endian.
inline void ulnParamWireInteger(uint8_t *aTarget, int64_t aValue, uint32_t aSize)
{
    uint64_t sValue = static_cast<uint64_t>(aValue);
    for (uint32_t i = aSize; i > 0; i--) {
        aTarget[i - 1] = static_cast<uint8_t>(sValue);
        sValue >>= 8;
    }
}

// The builders in table order (their ids are ULN_PARAM_BUILD_<name>).
#define ULN_PARAM_BUILDERS(X)                                                                               \
    X(OLD) X(CHAR_CHAR) X(CHAR_SMALLINT) X(CHAR_INTEGER) X(CHAR_BIGINT) X(CHAR_NUMERIC) X(CHAR_BIT)         \
    X(CHAR_REAL) X(CHAR_FLOAT) X(CHAR_DOUBLE) X(CHAR_BINARY) X(CHAR_NIBBLE) X(CHAR_BYTE) X(CHAR_TIMESTAMP)  \
    X(CHAR_INTERVAL) X(CHAR_NCHAR) X(NUMERIC_NUMERIC) X(BIT_CHAR) X(BIT_NCHAR) X(BIT_NUMERIC) X(BIT_BIT)    \
    X(BIT_SMALLINT) X(BIT_INTEGER) X(BIT_BIGINT) X(BIT_REAL) X(BIT_DOUBLE) X(TO_SMALLINT) X(TO_INTEGER)     \
    X(TO_BIGINT) X(FLOAT_REAL) X(DOUBLE_DOUBLE) X(BINARY_CHAR) X(BINARY_NCHAR) X(BINARY_BINARY)             \
    X(BINARY_NUMERIC) X(BINARY_BIT) X(BINARY_NIBBLE) X(BINARY_BYTE) X(BINARY_SMALLINT) X(BINARY_INTEGER)    \
    X(BINARY_BIGINT) X(BINARY_DOUBLE) X(BINARY_REAL) X(BINARY_INTERVAL) X(BINARY_TIMESTAMP) X(BINARY_DATE)  \
    X(DATE_DATE) X(TIME_TIME) X(TIMESTAMP_DATE) X(TIMESTAMP_TIME) X(TIMESTAMP_TIMESTAMP)

#define ULN_PARAM_DECLARE_BUILDER(aName)                                                                    \
    int32_t ulnParamDataInBuildAny_##aName(ulnFnContext *aFnContext, ulnDescRec *aDescRecApd,               \
                                           ulnDescRec *aDescRecIpd, void *aUserDataPtr,                     \
                                           int32_t aUserOctetLength, uint32_t aRowNumber,                   \
                                           uint8_t *aConversionBuffer, ulnCharSet *aCharSet);
ULN_PARAM_BUILDERS(ULN_PARAM_DECLARE_BUILDER)
#undef ULN_PARAM_DECLARE_BUILDER
