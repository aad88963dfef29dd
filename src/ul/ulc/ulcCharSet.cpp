// The character-set setup of the first environment allocation: the language modules of
// UTF-16 text and of the application's narrow text, looked up once for the life of the
// process. No lock: two first allocations may both look up and store, and they store the
// same modules.
#include "ul/ulc/ulc.h"

#include <cstring>

#include "core/vqp/vqp.h"

std::atomic<const mtlModule *> gWcharModule{nullptr};
std::atomic<const mtlModule *> gClientModule{nullptr};

namespace {

bool lookUp(std::atomic<const mtlModule *> *aTarget, const char *aName)
{
    const mtlModule *sModule = nullptr;
    if (mtlModuleByName(&sModule, aName, static_cast<uint32_t>(std::strlen(aName))) != 0) {
        return false;
    }
    aTarget->store(sModule);
    return true;
}

}  // namespace

const mtlModule *ulcWcharModule()
{
    if (gWcharModule.load() == nullptr) {
        (void)lookUp(&gWcharModule, "UTF16");
    }
    return gWcharModule.load();
}

SQLRETURN ulcSetupCharSet(SQLRETURN aHeld)
{
    if (ulcWcharModule() == nullptr) {
        return SQL_ERROR;
    }
    if (gClientModule.load() != nullptr) {
        return aHeld;
    }
    char *sName = nullptr;
    if (vqpEnvGet("ZEPHALON_NLS_USE", &sName) == VQP_RC_SUCCESS && lookUp(&gClientModule, sName)) {
        return aHeld;
    }
    return lookUp(&gClientModule, ULN_DBC_DEFAULT_NLS) ? aHeld : SQL_ERROR;
}
