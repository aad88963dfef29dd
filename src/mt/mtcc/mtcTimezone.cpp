// The local time zone's offset from UTC, computed anew at every call.

#include "mt/mtcc/mtc.h"

#include <sys/time.h>

#include <ctime>

#include "core/vqp/vqp.h"

int64_t getSystemTimezoneSecond()
{
    struct timeval sNow;
    time_t sSeconds = gettimeofday(&sNow, nullptr) == 0 ? sNow.tv_sec : 0;

    struct tm sLocal;
    struct tm sUtc;
    localtime_r(&sSeconds, &sLocal);
    gmtime_r(&sSeconds, &sUtc);

    int64_t sOffset = (sLocal.tm_hour * 3600 + sLocal.tm_min * 60) - (sUtc.tm_hour * 3600 + sUtc.tm_min * 60);
    if (sLocal.tm_mday != sUtc.tm_mday) {
        // Local time is a day ahead when the day grew by one, or fell back across
        // a month end; it is a day behind otherwise.
        int sDays = sLocal.tm_mday - sUtc.tm_mday;
        sOffset += (sDays <= 2 && sDays != -1) ? 86400 : -86400;
    }
    return sOffset;
}

char *getSystemTimezoneString(char *aBuffer)
{
    int64_t sOffset = getSystemTimezoneSecond();
    int64_t sMagnitude = sOffset < 0 ? -sOffset : sOffset;
    vqpSnprintf(aBuffer, 7, sOffset < 0 ? "-%02d:%02d" : "+%02d:%02d", static_cast<int>(sMagnitude / 3600),
                static_cast<int>((sMagnitude % 3600) / 60));
    return aBuffer;
}
