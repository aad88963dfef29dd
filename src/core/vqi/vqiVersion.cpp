// The library's version, build-time and package strings.

#include "core/vqi/vqi.h"

#include <cstring>

static const char *const sOperatingSystem = "LINUX";
static const int32_t sKernelMajor = 2;
static const int32_t sKernelMinor = 6;
static const int32_t sWordBits = 64;
static const char *const sBuildKind = "release";
static const char *const sCompiler = "gcc";
// Brings its own leading dash, so the package format puts none before it: the string ends in
// "release-gcc-unknown_ver".
static const char *const sVersionSuffix = "-unknown_ver";
static const char *const sCopyRight = "Copyright (c) the Zephalon client library authors. All rights reserved.";

static char sProductionTime[VQI_PRODUCTION_TIME_STRING_SIZE];
static char sPackageInfo[VQI_PACKAGE_INFO_STRING_SIZE];
static char sSystemInfo[VQI_SYSTEM_INFO_STRING_SIZE];

int32_t vqiMkProductionTimeString(void)
{
    (void)vqpSnprintf(sProductionTime, sizeof(sProductionTime), "%s %s", __DATE__, __TIME__);
    return 0;
}

// Appends aText to the system string only while it fits whole.
static void vqiVersionAppendSystem(const char *aText)
{
    size_t sLen = std::strlen(sSystemInfo);
    size_t sAdd = std::strlen(aText);
    // The strict comparison leaves a byte for the NUL, which the copy of sAdd + 1 bytes brings
    // along.
    if (sLen + sAdd < sizeof(sSystemInfo)) {
        std::memcpy(sSystemInfo + sLen, aText, sAdd + 1);
    }
}

// The system string is started afresh from the package string, so a repeated call does not pile up
// suffixes.
int32_t vqiMkSystemInfoString(void)
{
    (void)vqpSnprintf(sPackageInfo, sizeof(sPackageInfo), "%s_%d.%d-%dbit-%s-%s-%s%s", sOperatingSystem,
                      sKernelMajor, sKernelMinor, sWordBits, VQI_VERSION_STRING, sBuildKind, sCompiler,
                      sVersionSuffix);
    (void)vqpSnprintf(sSystemInfo, sizeof(sSystemInfo), "%s", sPackageInfo);
    vqiVersionAppendSystem(" (");
    vqiVersionAppendSystem(sOperatingSystem);
    vqiVersionAppendSystem(")");
    return 0;
}

const char *vqiGetVersionString(void)
{
    return VQI_VERSION_STRING;
}

const char *vqiGetCopyRightString(void)
{
    return sCopyRight;
}

const char *vqiGetProductionTimeString(void)
{
    return sProductionTime;
}

const char *vqiGetSystemInfoString(void)
{
    return sSystemInfo;
}

const char *vqiGetPackageInfoString(void)
{
    return sPackageInfo;
}
