// The protocol modules: their records, operation names and callback tables.
#include "cm/cme/cme.h"
#include "cm/cmi/cmi.h"
#include "core/vqe/vqe.h"

// One slot per code plus one for the bound itself, which is the last entry of the list, so the
// bound has a printable name too although it is no operation.
const char *const gCmpOpBaseMapClient[CMP_OP_BASE_MAX_VER1 + 1] = {
#define CMP_OP_BASE_NAME(aWord, aCode) [aCode] = "CMP_OP_BASE_" #aWord,
    CMP_OP_BASE_LIST(CMP_OP_BASE_NAME)
#undef CMP_OP_BASE_NAME
};

const char *const gCmpOpDBMapClient[CMP_OP_DB_MAX + 1] = {
#define CMP_OP_DB_NAME(aWord, aCode) [aCode] = "CMP_OP_DB_" #aWord,
    CMP_OP_DB_LIST(CMP_OP_DB_NAME)
#undef CMP_OP_DB_NAME
};

const char *const gCmpOpRPMapClient[CMP_OP_RP_MAX_VER1 + 1] = {
#define CMP_OP_RP_NAME(aWord, aCode) [aCode] = "CMP_OP_RP_" #aWord,
    CMP_OP_RP_LIST(CMP_OP_RP_NAME)
#undef CMP_OP_RP_NAME
};

// The codes of each list run 0, 1, 2, ... with the bound last: the designators must come
// in rising order, and one name per code up to the bound leaves no gap.
namespace {
// Each list entry expands to +1, so three entries give 0 +1 +1 +1 = 3, which passes the assertions
// below only with a bound of 2.
#define CMP_OP_COUNT_ONE(aWord, aCode) +1
constexpr int sBaseCount = 0 CMP_OP_BASE_LIST(CMP_OP_COUNT_ONE);
constexpr int sDBCount   = 0 CMP_OP_DB_LIST(CMP_OP_COUNT_ONE);
constexpr int sRPCount   = 0 CMP_OP_RP_LIST(CMP_OP_COUNT_ONE);
#undef CMP_OP_COUNT_ONE
static_assert(sBaseCount == CMP_OP_BASE_MAX_VER1 + 1, "base names run 0 to the bound");
static_assert(sDBCount == CMP_OP_DB_MAX + 1, "db names run 0 to the bound");
static_assert(sRPCount == CMP_OP_RP_MAX_VER1 + 1, "rp names run 0 to the bound");
} // namespace

// --- base module: complete but used by no context of this client.

const cmpArgInitializeFunction gCmpArgInitializeFunctionBASEClient[CMP_OP_BASE_MAX_VER1] = {
    [CMP_OP_BASE_Error]     = cmpArgInitializeBASEError,
    [CMP_OP_BASE_Handshake] = cmpArgNULL,
};
const cmpArgFinalizeFunction gCmpArgFinalizeFunctionBASEClient[CMP_OP_BASE_MAX_VER1] = {
    [CMP_OP_BASE_Error]     = cmpArgFinalizeBASEError,
    [CMP_OP_BASE_Handshake] = cmpArgNULL,
};
const cmpReadFunction gCmpReadFunctionBASEClient[CMP_OP_BASE_MAX_VER1] = {
    [CMP_OP_BASE_Error]     = cmpReadBASEError,
    [CMP_OP_BASE_Handshake] = cmpReadBASEHandshake,
};
const cmpWriteFunction gCmpWriteFunctionBASEClient[CMP_OP_BASE_MAX_VER1] = {
    [CMP_OP_BASE_Error]     = cmpWriteBASEError,
    [CMP_OP_BASE_Handshake] = cmpWriteBASEHandshake,
};
// Not const, unlike the tables above, because cmpModule reaches callbacks through a writable
// pointer; cmiSetCallback refuses the base module, so it never changes these two.
cmpCallbackFunction gCmpCallbackFunctionBASEClient[CMP_OP_BASE_MAX_VER1] = {
    [CMP_OP_BASE_Error]     = cmpCallbackBASEError,
    [CMP_OP_BASE_Handshake] = cmpCallbackBASEHandshake,
};

// --- db and rp: callbacks registered at start; the field-by-field tables are the
// marshalling forms' (cmpMarshalDB.cpp, cmpMarshalRP.cpp).

cmpCallbackFunction gCmpCallbackFunctionDBClient[CMP_OP_DB_MAX];
// Static storage leaves these slots null until cmpModuleInitializeStatic fills them with
// cmpCallbackNULL.
cmpCallbackFunction gCmpCallbackFunctionRPClient[CMP_OP_RP_MAX_VER1];

cmpModule gCmpModuleClientBASE = {
    .mName                  = "base",
    .mModuleID              = CMP_MODULE_BASE,
    .mVersionMax            = 2,
    .mOpMaxLegacy           = CMP_OP_BASE_MAX_VER1,
    .mOpMax                 = CMP_OP_BASE_MAX_VER1,
    .mArgInitializeFunction = gCmpArgInitializeFunctionBASEClient,
    .mArgFinalizeFunction   = gCmpArgFinalizeFunctionBASEClient,
    .mReadFunction          = gCmpReadFunctionBASEClient,
    .mWriteFunction         = gCmpWriteFunctionBASEClient,
    .mCallbackFunction      = gCmpCallbackFunctionBASEClient,
};

// The two bounds belong to different tables: the argument, read and write tables have
// CMP_OP_DB_FORM_MAX slots, the callback table CMP_OP_DB_MAX. An index checked against mOpMax
// alone is only good for the callbacks.
cmpModule gCmpModuleClientDB = {
    .mName                  = "db",
    .mModuleID              = CMP_MODULE_DB,
    .mVersionMax            = 7,
    .mOpMaxLegacy           = CMP_OP_DB_FORM_MAX,
    .mOpMax                 = CMP_OP_DB_MAX,
    .mArgInitializeFunction = gCmpArgInitializeFunctionDBClient,
    .mArgFinalizeFunction   = gCmpArgFinalizeFunctionDBClient,
    .mReadFunction          = gCmpReadFunctionDBClient,
    .mWriteFunction         = gCmpWriteFunctionDBClient,
    .mCallbackFunction      = gCmpCallbackFunctionDBClient,
};

cmpModule gCmpModuleClientRP = {
    .mName                  = "rp",
    .mModuleID              = CMP_MODULE_RP,
    .mVersionMax            = 2,
    .mOpMaxLegacy           = CMP_OP_RP_FORM_MAX,
    .mOpMax                 = CMP_OP_RP_MAX_VER1,
    .mArgInitializeFunction = gCmpArgInitializeFunctionRPClient,
    .mArgFinalizeFunction   = gCmpArgFinalizeFunctionRPClient,
    .mReadFunction          = gCmpReadFunctionRPClient,
    .mWriteFunction         = gCmpWriteFunctionRPClient,
    .mCallbackFunction      = gCmpCallbackFunctionRPClient,
};

// Indexed by module id; an id without a designator here would have a null slot.
cmpModule *gCmpModuleClient[CMP_MODULE_MAX] = {
    [CMP_MODULE_BASE] = &gCmpModuleClientBASE,
    [CMP_MODULE_DB]   = &gCmpModuleClientDB,
    [CMP_MODULE_RP]   = &gCmpModuleClientRP,
};

// Must run before the first cmiSetCallback, since it overwrites every db and rp callback slot. The
// base module is left out because its callbacks are set where its table is defined.
int cmpModuleInitializeStatic()
{
    for (cmpModule *sModule : {&gCmpModuleClientDB, &gCmpModuleClientRP}) {
        for (uint32_t i = 0; i < sModule->mOpMax; i++) {
            sModule->mCallbackFunction[i] = cmpCallbackNULL;
        }
    }
    return 0;
}

// Nothing is allocated at start, so there is nothing to release; registered callbacks stay in
// their tables.
int cmpModuleFinalizeStatic()
{
    return 0;
}

int cmpCallbackNULL(cmiProtocolContext *, cmiProtocol *, void *, void *)
{
    VQI_RAISE(CME_ERR_CALLBACK_NOT_EXIST);
}

// Serves as a marker as well as a function: cmiInitializeProtocol and cmiFinalizeProtocol compare
// against its address to skip the call when an operation has no variable-data members.
int cmpArgNULL(cmiProtocol *)
{
    return 0;
}

// --- registration and the operation record

int cmiSetCallback(uint8_t aModuleID, uint8_t aOpID, cmpCallbackFunction aCallback)
{
    // Checked before the table lookup, so the index below is one of two ids whose slots are
    // filled.
    if (aModuleID != CMP_MODULE_DB && aModuleID != CMP_MODULE_RP) {
        VQI_RAISE(CME_ERR_INVALID_MODULE);
    }
    cmpModule *sModule = gCmpModuleClient[aModuleID];
    // The bound is exclusive: a code equal to mOpMax is refused, even though the name maps have an
    // entry for it.
    if (aOpID >= sModule->mOpMax) {
        VQI_RAISE(CME_ERR_INVALID_OPERATION);
    }
    // A null callback unregisters: the slot goes back to cmpCallbackNULL, so a dispatcher finds a
    // function that reports the error instead of a null pointer.
    sModule->mCallbackFunction[aOpID] = aCallback != nullptr ? aCallback : cmpCallbackNULL;
    return 0;
}

// The operation code is not checked here: the caller must keep it at or below the bound of the
// module's name map.
const char *cmiGetOpName(uint32_t aModuleID, uint32_t aOpID)
{
    switch (aModuleID) {
    case CMP_MODULE_BASE:
        return gCmpOpBaseMapClient[aOpID];
    case CMP_MODULE_DB:
        return gCmpOpDBMapClient[aOpID];
    case CMP_MODULE_RP:
        return gCmpOpRPMapClient[aOpID];
    default:
        VQE_ASSERT(aModuleID < CMP_MODULE_MAX);
        return nullptr;
    }
}

// Prepares the record for one operation and remembers the matching finaliser in it, so that
// cmiFinalizeProtocol needs neither module nor code. The code indexes the argument tables
// unchecked and must lie below mOpMaxLegacy.
int cmiInitializeProtocol(cmiProtocol *aProtocol, cmpModule *aModule, uint8_t aOpID)
{
    aProtocol->mOpID              = aOpID;
    // Set before anything can fail, so finalising a record whose initialisation was refused does
    // nothing.
    aProtocol->mFinalizeFunction  = cmpArgNULL;
    if (aModule->mArgInitializeFunction == nullptr) {
        // The module's field-by-field form is not part of this build.
        VQI_RAISE(CME_ERR_INVALID_OPERATION);
    }
    aProtocol->mFinalizeFunction = aModule->mArgFinalizeFunction[aOpID];
    cmpArgInitializeFunction sInitialize = aModule->mArgInitializeFunction[aOpID];
    if (sInitialize != cmpArgNULL && sInitialize(aProtocol) != 0) {
        // After a failed initialiser the record must not be finalised through the operation's own
        // function, as its members may be only partly prepared.
        aProtocol->mFinalizeFunction = cmpArgNULL;
        return -1;
    }
    return 0;
}

// Can be called repeatedly: success resets the finaliser to cmpArgNULL, so a second call returns 0
// at once. On failure the finaliser stays in place and the record still counts as unreleased.
int cmiFinalizeProtocol(cmiProtocol *aProtocol)
{
    if (aProtocol->mFinalizeFunction != cmpArgNULL) {
        if (aProtocol->mFinalizeFunction(aProtocol) != 0) {
            return -1;
        }
        aProtocol->mFinalizeFunction = cmpArgNULL;
    }
    return 0;
}

// Makes a later cmiFinalizeProtocol a no-op without running any initialiser. It releases nothing,
// so a record that still holds pieces has to be finalised first.
void cmiInitializeProtocolNullFinalization(cmiProtocol *aProtocol)
{
    aProtocol->mFinalizeFunction = cmpArgNULL;
}
