// The fetch request that other calls send along with their own requests.
#include "ul/uln/ulnFetch.h"

#include "ul/uln/ulnObject.h"
#include "ul/uln/ulnRequestWriters.h"
#include "ul/uln/ulnStmt.h"

int32_t ulnFetchRequestFetch(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint32_t aRows, uint16_t aFirst,
                             uint16_t aLast)
{
    ulnStmt *sStmt = aFnContext->mHandle.mStmt;
    sStmt->mFetchedRowCount = 0;
    sStmt->mFetchedBytes = 0;
    return ulnWriteFetchV2REQ(aFnContext, aPtContext, aRows, aFirst, aLast);
}
