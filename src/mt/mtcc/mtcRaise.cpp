// The one raising path of the value layer: code, then the raising source position.
#include "mt/mtcc/mtc.h"

#include "core/vqi/vqi.h"

int32_t mtcRaiseError(uint32_t aCode, const char *aFile, uint32_t aLine)
{
    vqiSetErrorLocation(vqiSetErrorCode(aCode), aFile, aLine);
    return -1;
}
