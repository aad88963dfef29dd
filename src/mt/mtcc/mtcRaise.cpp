// The one raising path of the value layer: code, then the raising source position.
#include "mt/mtcc/mtc.h"

#include <cstring>

#include "core/vqi/vqi.h"

int32_t mtcRaiseError(uint32_t aCode, const char *aFile, uint32_t aLine)
{
    vqiErrorMgr *sError = vqiSetErrorCode(aCode);
    const char  *sBase  = vqiVaBasename(aFile);
    size_t       sLen   = strnlen(sBase, sizeof(sError->mErrorFile) - 1);

    memcpy(sError->mErrorFile, sBase, sLen);
    sError->mErrorFile[sLen] = '\0';
    sError->mErrorLine       = aLine;
    return -1;
}
