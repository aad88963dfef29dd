// The driver's protocol context: the communication layer's context of a connection and
// the driver's count of what it still has to send and read. One lives in each connection
// and serves its statements and descriptors; the protocol wrappers extend its use.
#pragma once

#include <cstdint>

#include "cm/cmi/cmi.h"

typedef struct ulnPtContext {
    int32_t            mNeedReadProtocol;  // replies still expected
    uint8_t            mNeedFlush;         // requests written and not sent
    cmiProtocolContext mCmiPtContext;
} ulnPtContext;
