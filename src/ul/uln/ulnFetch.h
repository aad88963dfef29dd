// Fetching rows of an open result set from the server into the row cache.
//
// Who calls: execute (the first fetch travels with the execution), SQLMoreResults (the
// next result set's first fetch) and SQLParamData (subsystem 7).
//
// Invariants: writers only; the caller has initialised the connection's protocol context
// and flushes and reads. Runs under the connection's lock.
#pragma once

#include <cstdint>

struct ulnFnContext;
struct ulnPtContext;

// Clears the per-request counters of the context's statement and writes FetchV2 for
// aRows rows (0 leaves the count to the server) of columns aFirst..aLast (0, 0 = all).
int32_t ulnFetchRequestFetch(ulnFnContext *aFnContext, ulnPtContext *aPtContext, uint32_t aRows, uint16_t aFirst,
                             uint16_t aLast);
