// SQLSetEnvAttr and SQLGetEnvAttr: one row per environment attribute says what setting
// and reading it do; anything else is an unknown attribute.
#include "ul/uln/ulnCallFrame.h"
#include "ul/uln/ulnEnv.h"

#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnStateMachine.h"

#include <cstring>

namespace {

// Serves reading and setting of environment attributes through a table that pairs each attribute
// number with a setter and a getter. The two entry functions open a call frame, look the row up,
// run its function and close the frame; row functions report failure only by raising an error,
// which reaches the caller through the context's mSqlReturn. The state functions at the end refuse
// calls that come before an ODBC version is set.
typedef void (*ulnEnvAttrSet)(ulnFnContext *aFnContext, ulnEnv *aEnv, int32_t aAttribute, int32_t aValue);
typedef void (*ulnEnvAttrGet)(ulnFnContext *aFnContext, ulnEnv *aEnv, int32_t aAttribute, int32_t *aValue);

struct ulnEnvAttrRow {
    int32_t       mAttribute;
    ulnEnvAttrSet mSet;
    ulnEnvAttrGet mGet;
};

// Negative values are stopped before the cast to unsigned. A value such as 4 passes that test and
// is refused by ulnEnvSetOdbcVersion, so both cases end as HY092 with the attribute number as
// argument.
void setOdbcVersion(ulnFnContext *aFnContext, ulnEnv *aEnv, int32_t aAttribute, int32_t aValue)
{
    if (aValue < 0 || ulnEnvSetOdbcVersion(aEnv, static_cast<uint32_t>(aValue)) != 0) {
        (void)ulnError(aFnContext, ULN_EI_HY092_OPTION, aAttribute);
    }
}

void getOdbcVersion(ulnFnContext *aFnContext, ulnEnv *aEnv, int32_t aAttribute, int32_t *aValue)
{
    (void)aFnContext;
    (void)aAttribute;
    *aValue = static_cast<int32_t>(ulnEnvGetOdbcVersion(aEnv));
}

// Output NTS stays on: 1 is accepted and changes nothing, 0 asks for an unbuilt feature.
void setOutputNts(ulnFnContext *aFnContext, ulnEnv *aEnv, int32_t aAttribute, int32_t aValue)
{
    (void)aEnv;
    (void)aAttribute;
    if (aValue == 0) {
        (void)ulnError(aFnContext, ULN_EI_HYC00_NOT_IMPLEMENTED);
    } else if (aValue != 1) {
        (void)ulnError(aFnContext, ULN_EI_HY024_ATTR_VALUE);
    }
}

void getOutputNts(ulnFnContext *aFnContext, ulnEnv *aEnv, int32_t aAttribute, int32_t *aValue)
{
    (void)aFnContext;
    (void)aAttribute;
    (void)ulnEnvGetOutputNts(aEnv, aValue);
}

void setNotImplemented(ulnFnContext *aFnContext, ulnEnv *aEnv, int32_t aAttribute, int32_t aValue)
{
    (void)aEnv;
    (void)aAttribute;
    (void)aValue;
    (void)ulnError(aFnContext, ULN_EI_HYC00_NOT_IMPLEMENTED);
}

void getNotImplemented(ulnFnContext *aFnContext, ulnEnv *aEnv, int32_t aAttribute, int32_t *aValue)
{
    (void)aEnv;
    (void)aAttribute;
    (void)aValue;
    (void)ulnError(aFnContext, ULN_EI_HYC00_NOT_IMPLEMENTED);
}

// A new attribute needs one row here with both functions filled in, because the callers run mSet
// and mGet without testing them for null.
const ulnEnvAttrRow kEnvAttrTable[] = {
    {.mAttribute = ULN_ENV_ATTR_ODBC_VERSION, .mSet = setOdbcVersion, .mGet = getOdbcVersion},
    {.mAttribute = ULN_ENV_ATTR_CONNECTION_POOLING, .mSet = setNotImplemented, .mGet = getNotImplemented},
    {.mAttribute = ULN_ENV_ATTR_CP_MATCH, .mSet = setNotImplemented, .mGet = getNotImplemented},
    {.mAttribute = ULN_ENV_ATTR_OUTPUT_NTS, .mSet = setOutputNts, .mGet = getOutputNts},
};

// A null result means the attribute is unknown, which both callers report as HY092.
const ulnEnvAttrRow *findEnvAttr(int32_t aAttribute)
{
    for (const ulnEnvAttrRow &sRow : kEnvAttrTable) {
        if (sRow.mAttribute == aAttribute) {
            return &sRow;
        }
    }
    return nullptr;
}

}  // namespace

int16_t ulnSetEnvAttr(ulnEnv *aEnv, int32_t aAttribute, void *aValue)
{
    ulnCallFrame sFrame(ULN_FID_SETENVATTR, aEnv, ULN_OBJ_TYPE_ENV, __func__, ULN_ARG_FROM_INT(aAttribute));
    // A frame that was not entered already holds the call's result, so the function returns it
    // without looking at the attribute and without calling leave.
    if (!sFrame.entered()) {
        return sFrame.result();
    }
    ulnFnContext &sFnContext = sFrame.mFnContext;
    const ulnEnvAttrRow *sRow = findEnvAttr(aAttribute);
    if (sRow == nullptr) {
        (void)ulnError(&sFnContext, ULN_EI_HY092_OPTION, aAttribute);
    } else {
        // The pointer argument is the number itself and is never dereferenced: a pointer value of
        // 3 arrives as the integer 3. The step through intptr_t makes the narrowing to 32 bits
        // explicit.
        sRow->mSet(&sFnContext, aEnv, aAttribute, static_cast<int32_t>(reinterpret_cast<intptr_t>(aValue)));
    }
    (void)sFrame.leave();
    return sFnContext.mSqlReturn;
}

int32_t ulnGetEnvAttrCheckArgs(ulnFnContext *aFnContext, void *aValue, int32_t *aStringLength)
{
    if (aValue == nullptr || aStringLength == nullptr) {
        (void)ulnError(aFnContext, ULN_EI_HY009_NULL_POINTER);
        return -1;
    }
    return 0;
}

int16_t ulnGetEnvAttr(ulnEnv *aEnv, int32_t aAttribute, void *aValue, int32_t aBufferLength,
                      int32_t *aStringLength)
{
    (void)aBufferLength;
    (void)aStringLength;  // every value is an integer: no length is written
    ulnCallFrame sFrame(ULN_FID_GETENVATTR, aEnv, ULN_OBJ_TYPE_ENV, __func__);
    if (!sFrame.entered()) {
        return sFrame.result();
    }
    ulnFnContext &sFnContext = sFrame.mFnContext;
    // Both output pointers are optional; a null value pointer gets nothing.
    const ulnEnvAttrRow *sRow = findEnvAttr(aAttribute);
    if (sRow == nullptr) {
        (void)ulnError(&sFnContext, ULN_EI_HY092_OPTION, aAttribute);
    } else {
        int32_t sValue = 0;
        sRow->mGet(&sFnContext, aEnv, aAttribute, &sValue);
        // The value goes through a local, so a getter that raises an error leaves the caller's
        // buffer untouched. On success four bytes are written whatever aBufferLength says, and
        // memcpy asks no alignment of the target.
        if (sFnContext.mSqlReturn == SQL_SUCCESS && aValue != nullptr) {
            std::memcpy(aValue, &sValue, sizeof(sValue));
        }
    }
    (void)sFrame.leave();
    return sFnContext.mSqlReturn;
}

/* ---- state functions ---- */

// SQLGetEnvAttr and the environment's other calls in E1: refused until the ODBC
// version is set.
int32_t ulnSFID_91(ulnFnContext *aFnContext)
{
    if (ulnStateAtEntry(aFnContext) && aFnContext->mHandle.mEnv->mOdbcVersion == 0) {
        return ulnStateRefuse(aFnContext, ULN_EI_HY010_SEQUENCE);
    }
    return 0;
}

// SQLSetEnvAttr in E1: only SQL_ATTR_ODBC_VERSION until the version is set.
int32_t ulnSFID_96(ulnFnContext *aFnContext)
{
    // The attribute number is read back from the frame argument that ulnSetEnvAttr packed with
    // ULN_ARG_FROM_INT. Letting the version attribute through is what allows an environment at
    // version 0 to get out of that state.
    if (ulnStateAtEntry(aFnContext) && ULN_ARG_TO_INT(aFnContext->mArgs) != SQL_ATTR_ODBC_VERSION &&
        aFnContext->mHandle.mEnv->mOdbcVersion == 0) {
        return ulnStateRefuse(aFnContext, ULN_EI_HY010_SEQUENCE);
    }
    return 0;
}
