// The fetch request that other calls send along with their own requests.
#include "ul/uln/ulnFetch.h"

#include "ul/uln/ulnObject.h"
#include "ul/uln/ulnRequestWriters.h"

int32_t ulnFetchRequestFetch(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint32_t aRows, uint16_t aFirst,
                             uint16_t aLast)
{
    ulnFetchInitForFetchResult(aFnContext);
    return ulnWriteFetchV2REQ(aFnContext, aPtContext, aRows, aFirst, aLast);
}
