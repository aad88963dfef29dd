// Bind information of a parameter: what the server is told about the value of one APD
// record (server type, precision, scale, language, direction) and the value builder.
//
// Who calls: binding, the descriptor setter (marks it for rebuilding), execute and the
// request writers. The bind-information module owns the map that fills it.
#pragma once

#include <cstdint>

struct ulnFnContext;

typedef struct ulnBindInfo {
    uint32_t mMTYPE;       // 28 until built: the information must be sent again
    uint32_t mPrecision;
    int32_t  mScale;
    uint32_t mLanguage;
    uint32_t mInOutType;   // 4 not set
    uint8_t  mArguments;
    void    *mParamDataInBuildAnyFunc;
} ulnBindInfo;

void ulnBindInfoInitialize(ulnBindInfo *aBindInfo);
void ulnBindInfoSetType(ulnBindInfo *aBindInfo, uint32_t aMTYPE);
