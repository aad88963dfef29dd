// The call frame of a driver entry, as one object.
//
// An entry declares an ulnCallFrame with its function id, handle, handle kind and its own
// name (__func__): the constructor fills the call context and enters (ulnEnter). The
// entry then does its work on sFrame.mFnContext; dbc() finds the governing connection and
// protocol() opens that connection's protocol context for the call. leave() closes an
// open protocol context, exits (ulnExit) and returns the call's return code; the
// destructor leaves when the entry did not, so every path exits exactly once. A call
// that freed its own handle says so (handleGone) and is not exited.
//
// In debug builds leaving after a failed core (leave(-1)) checks that the core recorded
// why on the handle.
#pragma once

#include <cstdint>

#include "ul/uln/ulnObject.h"

struct ulnDbc;
struct ulnPtContext;

class ulnCallFrame {
public:
    ulnCallFrame(uint32_t aFuncID, void *aHandle, uint32_t aObjType, const char *aCaller, void *aArgs = nullptr);
    ~ulnCallFrame();
    ulnCallFrame(const ulnCallFrame &) = delete;
    ulnCallFrame &operator=(const ulnCallFrame &) = delete;

    // Whether the call was entered; when not, result() is the answer.
    bool entered() const { return mEntered; }
    const char *caller() const { return mCaller; }
    int16_t result() const { return mFnContext.mSqlReturn; }

    // The connection that governs the handle; null, with SQL_INVALID_HANDLE, when none.
    ulnDbc *dbc();
    // The connection's protocol context opened for the call; null, with the reason
    // recorded, when there is no connection or it cannot be opened.
    ulnPtContext *protocol();
    // Closes the protocol context now (0 or -1); leaving closes it otherwise.
    int32_t closeProtocol();
    // The call keeps its protocol context open past its end (a request waits for data).
    void keepProtocolOpen() { mProtocol = nullptr; }
    // The call freed its own handle: leaving does not exit.
    void handleGone() { mEntered = false; }

    // Exits once and returns the call's return code.
    int16_t leave();
    // As leave(), for a core whose result is aCoreResult (0 or -1): a core that failed
    // has recorded why (checked in debug builds); a failure that left a success code
    // still fails the call.
    int16_t leave(int32_t aCoreResult);

    ulnFnContext mFnContext;

private:
    const char   *mCaller;
    ulnPtContext *mProtocol = nullptr;
    bool          mEntered = false;
    bool          mLeft = false;
};
