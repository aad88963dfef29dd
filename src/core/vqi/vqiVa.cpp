// Small text helpers of the error manager and its neighbours.

#include "core/vqi/vqi.h"

#include <cstring>

const char *vqiVaBasename(const char *aPath)
{
    size_t sLen = strnlen(aPath, VQP_PATH_MAX);
    for (size_t i = sLen; i > 0; i--) {
        if (aPath[i - 1] == '/') {
            return aPath + i;
        }
    }
    return aPath;
}
