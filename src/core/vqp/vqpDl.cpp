// Dynamic loading through the platform's loader.

#include "core/vqp/vqp.h"

#include <dlfcn.h>

#include <cstring>

static void vqpDlKeepError(vqpDl *aDl)
{
    const char *sText = dlerror();
    if (sText == nullptr) {
        aDl->mError[0] = '\0';
        return;
    }
    size_t sLen = strnlen(sText, VQP_DL_ERROR_SIZE - 1);
    memcpy(aDl->mError, sText, sLen);
    aDl->mError[sLen] = '\0';
}

// Appends aText to aBuf at *aPos; false when it does not fit with its terminator.
static bool vqpDlAppend(char *aBuf, size_t *aPos, const char *aText)
{
    size_t sLen = strnlen(aText, VQP_DL_FILE_NAME_SIZE);
    if (*aPos + sLen >= VQP_DL_FILE_NAME_SIZE) {
        return false;
    }
    memcpy(aBuf + *aPos, aText, sLen);
    *aPos += sLen;
    aBuf[*aPos] = '\0';
    return true;
}

// "dir/libname.so", "libname.so", "dir/name" or "name". A name that does not
// fit is refused rather than cut, since the cut name may be another library.
static vqp_rc_t vqpDlFileName(char *aBuf, const char *aDir, const char *aName,
                              vqp_bool_t aAddPrefix)
{
    size_t sPos = 0;
    aBuf[0] = '\0';
    bool sFits = true;
    if (aDir != nullptr) {
        sFits = vqpDlAppend(aBuf, &sPos, aDir) && vqpDlAppend(aBuf, &sPos, "/");
    }
    if (aAddPrefix == VQP_TRUE) {
        sFits = sFits && vqpDlAppend(aBuf, &sPos, "lib") && vqpDlAppend(aBuf, &sPos, aName) &&
                vqpDlAppend(aBuf, &sPos, ".so");
    } else {
        sFits = sFits && vqpDlAppend(aBuf, &sPos, aName);
    }
    return sFits ? VQP_RC_SUCCESS : ENAMETOOLONG;
}

vqp_rc_t vqpDlOpen(vqpDl *aDl, const char *aDir, const char *aName, vqp_bool_t aAddPrefix)
{
    aDl->mError[0] = '\0';
    aDl->mLibrary = nullptr;
    char sFile[VQP_DL_FILE_NAME_SIZE];
    const char *sPath = nullptr;
    if (aName != nullptr) {
        vqp_rc_t sRc = vqpDlFileName(sFile, aDir, aName, aAddPrefix);
        if (sRc != VQP_RC_SUCCESS) {
            return sRc;
        }
        sPath = sFile;
    }
    void *sLibrary = dlopen(sPath, RTLD_LAZY);
    if (sLibrary == nullptr) {
        vqpDlKeepError(aDl);
        return VQP_RC_DL_FAILURE;
    }
    aDl->mLibrary = sLibrary;
    return VQP_RC_SUCCESS;
}

vqp_rc_t vqpDlClose(vqpDl *aDl)
{
    aDl->mError[0] = '\0';
    if (dlclose(aDl->mLibrary) != 0) {
        vqpDlKeepError(aDl);
        return VQP_RC_DL_FAILURE;
    }
    aDl->mLibrary = nullptr;
    return VQP_RC_SUCCESS;
}

void *vqpDlSym(vqpDl *aDl, const char *aSymbol)
{
    aDl->mError[0] = '\0';
    (void)dlerror();  // forget an older failure of this thread
    void *sAddress = dlsym(aDl->mLibrary, aSymbol);
    if (sAddress == nullptr) {
        vqpDlKeepError(aDl);
    }
    return sAddress;
}

const char *vqpDlError(vqpDl *aDl)
{
    return aDl->mError[0] == '\0' ? nullptr : aDl->mError;
}
