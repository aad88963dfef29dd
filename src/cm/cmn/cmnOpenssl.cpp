// Loading OpenSSL at run time: the libraries, their functions, the library's start and
// the error kept when any of it fails.
#include <cstdlib>
#include <cstring>

#include "cm/cme/cme.h"
#include "cm/cmi/cmi.h"
#include "cm/cmn/cmn.h"

uint32_t gSslLibErrorCode                   = CME_ERR_NO_ERROR;
char     gSslLibErrorMsg[VQI_ERROR_MSG_SIZE] = "";

namespace {

// What OPENSSL_init_ssl replaces: the library start, every cipher and digest without
// reading the configuration file, and the error texts of both libraries.
constexpr uint64_t kOpensslInitLoadCryptoStrings = 0x00000002;
constexpr uint64_t kOpensslInitAddAllCiphers     = 0x00000004;
constexpr uint64_t kOpensslInitAddAllDigests     = 0x00000008;
constexpr uint64_t kOpensslInitNoLoadConfig      = 0x00000080;
constexpr uint64_t kOpensslInitLoadSslStrings    = 0x00200000;
constexpr uint64_t kOpensslInitOptions = kOpensslInitLoadCryptoStrings | kOpensslInitAddAllCiphers |
                                         kOpensslInitAddAllDigests | kOpensslInitNoLoadConfig |
                                         kOpensslInitLoadSslStrings;

struct cmnOpensslLibrary {
    const char *mName;      // as the messages name it
    const char *mFallback;  // the versioned file, for a system without the development link
};

constexpr cmnOpensslLibrary kLibraries[] = {
    [CMN_OPENSSL_LIB_SSL]    = {.mName = "ssl", .mFallback = "libssl.so.3"},
    [CMN_OPENSSL_LIB_CRYPTO] = {.mName = "crypto", .mFallback = "libcrypto.so.3"},
};

vqpDl *cmnOpensslLib(cmnOpenssl *aOpenssl, uint8_t aLib)
{
    return aLib == CMN_OPENSSL_LIB_SSL ? &aOpenssl->mSslLib : &aOpenssl->mCryptoLib;
}

// "lib<name>.so", else the versioned file; both loader texts are kept for the message.
int cmnOpensslOpen(vqpDl *aDl, const cmnOpensslLibrary &aLibrary)
{
    if (vqpDlOpen(aDl, nullptr, aLibrary.mName, VQP_TRUE) == VQP_RC_SUCCESS) {
        return 0;
    }
    char sFirst[VQP_DL_ERROR_SIZE];
    (void)vqpSnprintf(sFirst, sizeof(sFirst), "%s", vqpDlError(aDl) == nullptr ? "" : vqpDlError(aDl));
    if (vqpDlOpen(aDl, nullptr, aLibrary.mFallback, VQP_FALSE) == VQP_RC_SUCCESS) {
        return 0;
    }
    char sBoth[2 * VQP_DL_ERROR_SIZE];
    (void)vqpSnprintf(sBoth, sizeof(sBoth), "%s; %s", sFirst, vqpDlError(aDl) == nullptr ? "" : vqpDlError(aDl));
    aDl->mLibrary = nullptr;
    VQI_RAISE(CME_ERR_LIBRARY_OPEN, aLibrary.mName, sBoth);
}

int cmnOpensslLookUp(cmnOpenssl *aOpenssl)
{
    for (uint32_t i = 0; i < gCmnOpensslFunctionCount; i++) {
        const cmnOpensslFunction &sRow = gCmnOpensslFunctions[i];
        vqpDl                    *sDl  = cmnOpensslLib(aOpenssl, sRow.mLib);
        void                     *sAddress = vqpDlSym(sDl, sRow.mName);
        if (sAddress == nullptr && sRow.mOptional != VQP_TRUE) {
            VQI_RAISE(CME_ERR_LIBRARY_LOAD_FUNCTIONS, kLibraries[sRow.mLib].mName,
                      vqpDlError(sDl) == nullptr ? sRow.mName : vqpDlError(sDl));
        }
        memcpy(reinterpret_cast<char *>(aOpenssl) + sRow.mOffset, &sAddress, sizeof(sAddress));
    }
    return 0;
}

} // namespace

int cmnOpensslRaiseLoadError()
{
    vqiSetErrorLocation(vqiSetErrorCodeAndMsg(gSslLibErrorCode, gSslLibErrorMsg), __FILE__, __LINE__);
    return -1;
}

int cmnOpensslInitialize(cmnOpenssl **aOpenssl)
{
    cmnOpenssl *sOpenssl = static_cast<cmnOpenssl *>(calloc(1, sizeof(cmnOpenssl)));
    int         sResult  = -1;
    if (sOpenssl != nullptr && cmnOpensslOpen(&sOpenssl->mSslLib, kLibraries[CMN_OPENSSL_LIB_SSL]) == 0 &&
        cmnOpensslOpen(&sOpenssl->mCryptoLib, kLibraries[CMN_OPENSSL_LIB_CRYPTO]) == 0 &&
        cmnOpensslLookUp(sOpenssl) == 0) {
        if (sOpenssl->m_OPENSSL_init_ssl(kOpensslInitOptions, nullptr) == 1) {
            sOpenssl->mInitialized = 1;
            sResult                = 0;
        } else {
            char sText[256];
            VQI_SET_ERROR(CME_ERR_SSL_ERROR,
                          cmnOpensslErrorMessage(sOpenssl, sText, sizeof(sText), "OPENSSL_init_ssl failed"));
        }
    }
    if (sResult == 0) {
        *aOpenssl = sOpenssl;
        return 0;
    }
    gSslLibErrorCode = vqiGetErrorCode();
    (void)vqpSnprintf(gSslLibErrorMsg, sizeof(gSslLibErrorMsg), "%s", vqiGetErrorMgr()->mErrorMessage);
    (void)cmnOpensslDestroy(&sOpenssl);
    *aOpenssl = nullptr;
    return -1;
}

int cmnOpensslDestroy(cmnOpenssl **aOpenssl)
{
    cmnOpenssl *sOpenssl = *aOpenssl;
    if (sOpenssl == nullptr) {
        return 0;
    }
    if (sOpenssl->mInitialized == 1) {
        // The library cleans up after itself at process exit; its cleanup calls here
        // would pull OpenSSL from under every other user in the process. The layer loads
        // no configuration, so it has no configuration modules of its own to unload.
        if (sOpenssl->m_FIPS_mode_set != nullptr) {
            (void)sOpenssl->m_FIPS_mode_set(0);
        }
        sOpenssl->mInitialized = 0;
    }
    for (vqpDl *sDl : {&sOpenssl->mSslLib, &sOpenssl->mCryptoLib}) {
        if (sDl->mLibrary != nullptr) {
            (void)vqpDlClose(sDl);
        }
    }
    free(sOpenssl);
    *aOpenssl = nullptr;
    return 0;
}

const char *cmnOpensslErrorMessage(cmnOpenssl *aOpenssl, char *aBuffer, size_t aSize, const char *aFallback)
{
    if (aOpenssl == nullptr) {
        (void)cmnOpensslRaiseLoadError();
        return nullptr;
    }
    unsigned long sError = aOpenssl->m_ERR_get_error();
    if (sError == 0) {
        (void)vqpSnprintf(aBuffer, aSize, "%s", aFallback);
    } else {
        aOpenssl->m_ERR_error_string_n(sError, aBuffer, aSize);
    }
    return aBuffer;
}
