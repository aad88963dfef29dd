// Information: which functions the library supports and what its data source is.
#include "ul/ulc/ulc.h"

#include "ul/uln/ulnGetInfo.h"

SQLRETURN SQLGetFunctions(SQLHDBC aDbc, SQLUSMALLINT aFunctionId, SQLUSMALLINT *aSupported)
{
    return ulnGetFunctions(ulcDbc(aDbc), aFunctionId, aSupported);
}

SQLRETURN SQLGetInfo(SQLHDBC aDbc, SQLUSMALLINT aInfoType, SQLPOINTER aValue, SQLSMALLINT aBufferLength,
                     SQLSMALLINT *aStringLength)
{
    return ulnGetInfo(ulcDbc(aDbc), aInfoType, aValue, aBufferLength, aStringLength);
}
