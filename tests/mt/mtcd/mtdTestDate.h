// Shows a DATE's fields as text, so a failing comparison prints the whole value.
#pragma once

#include <cstdio>
#include <string>

#include "mt/mtcd/mtd.h"

namespace zeph::test {

inline std::string showDate(const mtdDateValue &aDate)
{
    char s[64];
    std::snprintf(s, sizeof(s), "%d-%02u-%02u %02u:%02u:%02u.%06u", aDate.mYear, MTD_DATE_GET_MONTH(&aDate),
                  MTD_DATE_GET_DAY(&aDate), MTD_DATE_GET_HOUR(&aDate), MTD_DATE_GET_MINUTE(&aDate),
                  MTD_DATE_GET_SECOND(&aDate), MTD_DATE_GET_MICROSECOND(&aDate));
    return s;
}

}  // namespace zeph::test
