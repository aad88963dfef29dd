// Whether a connection's session is still there, as SQLCancel reads it from another
// thread: a cancel is entered without the connection's lock while the call it cancels
// may lose the link and clear the flag. The paths that clear it on a link loss, and the
// cancel that reads it, go through these atomic accesses.
#pragma once

#include <atomic>

#include "ul/uln/ulnDbc.h"

inline void ulnDbcMarkLinkLost(ulnDbc *aDbc)
{
    std::atomic_ref<uint8_t>(aDbc->mIsConnected).store(0, std::memory_order_relaxed);
}

inline bool ulnDbcStillConnected(ulnDbc *aDbc)
{
    return std::atomic_ref<uint8_t>(aDbc->mIsConnected).load(std::memory_order_relaxed) == 1;
}
