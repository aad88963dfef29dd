// LOB operations that need the server's write, free and trim exchanges (LobPutBegin and
// LobPutEnd around the pieces, LobFree, LobTrim) and are not built yet. Each keeps its final signature and refuses with HYC00 "This
// optional feature is not implemented." on the call, so that a value is never silently
// left unread or unsent; a function leaves this file when its exchange is built.
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnLob.h"
#include "ul/uln/ulnLobBuffer.h"

namespace {

int32_t notImplemented(ulnFnContext *aFnContext)
{
    (void)ulnError(aFnContext, ULN_EI_HYC00_NOT_IMPLEMENTED);
    return -1;
}

}  // namespace

int32_t ulnLobClose(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnLob *aLob)
{
    (void)aPtContext;
    (void)aLob;
    return notImplemented(aFnContext);
}

int32_t ulnLobOverWrite(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnLob *aLob, ulnLobBuffer *aBuffer)
{
    (void)aPtContext;
    (void)aLob;
    (void)aBuffer;
    return notImplemented(aFnContext);
}

int32_t ulnLobAppend(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnLob *aLob, ulnLobBuffer *aBuffer)
{
    (void)aPtContext;
    (void)aLob;
    (void)aBuffer;
    return notImplemented(aFnContext);
}

int32_t ulnLobUpdate(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnLob *aLob, ulnLobBuffer *aBuffer,
                     uint32_t aOffset, uint32_t aReplacedLength)
{
    (void)aPtContext;
    (void)aLob;
    (void)aBuffer;
    (void)aOffset;
    (void)aReplacedLength;
    return notImplemented(aFnContext);
}

int32_t ulnLobTrim(ulnFnContext *aFnContext, ulnPtContext *aPtContext, ulnLob *aLob, uint32_t aOffset)
{
    (void)aPtContext;
    (void)aLob;
    (void)aOffset;
    return notImplemented(aFnContext);
}
