// How value tests show what they got, so a failure prints the bytes or the error code
// instead of a pass/fail bit: bytes as "02 C1 01", the thread's error as "ERR 21011011".
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/vqi/vqi.h"

namespace zeph::test {

inline std::string hexOf(const uint8_t *aBytes, uint32_t aCount)
{
    static const char *sDigits = "0123456789ABCDEF";
    std::string        sOut;
    for (uint32_t i = 0; i < aCount; i++) {
        if (i > 0) {
            sOut += ' ';
        }
        sOut += sDigits[aBytes[i] >> 4];
        sOut += sDigits[aBytes[i] & 15];
    }
    return sOut;
}

inline std::string errorText()
{
    char sBuffer[32];
    snprintf(sBuffer, sizeof(sBuffer), "ERR %08X", vqiGetErrorCode());
    return sBuffer;
}

} // namespace zeph::test
