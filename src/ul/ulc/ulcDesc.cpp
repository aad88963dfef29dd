// Descriptor fields and records.
#include "ul/ulc/ulc.h"

// Passes descriptor reads and writes to the uln cores, with the handle turned by ulcDesc and the
// core's SQLRETURN handed back. Field values stay untyped pointers, so aFieldId alone tells the
// core how to treat aValue.
SQLRETURN SQLSetDescField(SQLHDESC aDesc, SQLSMALLINT aRecNumber, SQLSMALLINT aFieldId, SQLPOINTER aValue,
                          SQLINTEGER aBufferLength)
{
    (void)aBufferLength;  // the core reads text fields to their NUL
    return ulnSetDescField(ulcDesc(aDesc), aRecNumber, aFieldId, aValue);
}

SQLRETURN SQLGetDescField(SQLHDESC aDesc, SQLSMALLINT aRecNumber, SQLSMALLINT aFieldId, SQLPOINTER aValue,
                          SQLINTEGER aBufferLength, SQLINTEGER *aStringLength)
{
    // Unlike the setter, the getter does pass the buffer length on, together with the place for
    // the resulting length.
    return ulnGetDescField(ulcDesc(aDesc), aRecNumber, aFieldId, aValue, aBufferLength, aStringLength);
}

SQLRETURN SQLGetDescRec(SQLHDESC aDesc, SQLSMALLINT aRecNumber, SQLCHAR *aName, SQLSMALLINT aBufferLength,
                        SQLSMALLINT *aNameLength, SQLSMALLINT *aType, SQLSMALLINT *aSubType, SQLLEN *aLength,
                        SQLSMALLINT *aPrecision, SQLSMALLINT *aScale, SQLSMALLINT *aNullable)
{
    return ulnGetDescRec(ulcDesc(aDesc), aRecNumber, ulcText(aName), aBufferLength, aNameLength, aType, aSubType,
                         aLength, aPrecision, aScale, aNullable);
}
