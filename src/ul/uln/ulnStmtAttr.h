// Statement attributes: SQLSetStmtAttr, SQLGetStmtAttr and SQLSetScrollOptions.
//
// Who calls: the API layer (SQLSetStmtAttr, SQLGetStmtAttr, SQLSetStmtOption,
// SQLGetStmtOption, SQLParamOptions and SQLSetScrollOptions forward here unchanged) and
// the embedded-SQL runtime.
//
// Every attribute is one row of gUlnStmtAttrTable: its kind and the functions that set
// and read it. The four cursor attributes pull one another along; each change a setter
// makes to another attribute is reported as 01S02 with a text that names it. Values live
// in the statement record, its cursor and its descriptors (ulnStmt.h). Everything runs
// under the connection's mutex taken by the call frame.
#pragma once

#include <cstdint>

#include "ul/uln/ulnOdbc.h"
#include "ul/uln/ulnStmt.h"

struct ulnDbc;

// How a value travels: SQLGetStmtAttr writes 4 bytes for an integer and 8 for the others.
typedef enum ulnStmtAttrKind {
    ULN_STMT_ATTR_INTEGER = 0,
    ULN_STMT_ATTR_POINTER,
    ULN_STMT_ATTR_HANDLE,
    ULN_STMT_ATTR_INT64,
    ULN_STMT_ATTR_UNSUPPORTED   // refused with HYC00 both ways
} ulnStmtAttrKind;

// A setter takes the pointer-wide value (integers in its low 32 bits); a getter returns
// the value widened to 64 bits. Both return 0 or -1 with a diagnostic. A null setter or
// getter refuses with HY092.
typedef int32_t (*ulnStmtAttrSetFunc)(struct ulnFnContext *aFnContext, ulnStmt *aStmt, uintptr_t aValue);
typedef int32_t (*ulnStmtAttrGetFunc)(struct ulnFnContext *aFnContext, ulnStmt *aStmt, uint64_t *aValue);

typedef struct ulnStmtAttr {
    int32_t            mId;
    const char        *mName;
    ulnStmtAttrKind    mKind;
    vqp_bool_t         mNeedsClosedUnprepared;  // 24000 when open, HY011 when prepared, before the value
    ulnStmtAttrSetFunc mSet;
    ulnStmtAttrGetFunc mGet;
} ulnStmtAttr;

extern const ulnStmtAttr gUlnStmtAttrTable[];
extern const uint32_t    gUlnStmtAttrCount;
// The row of an attribute, or null.
const ulnStmtAttr *ulnStmtAttrFind(int32_t aAttribute);
// True for the cursor attributes the state functions guard.
vqp_bool_t         ulnStmtAttrIsCursorAttr(int32_t aAttribute);

/* ---- the cursor cascades ---- */

// One value of a cursor attribute: the value stored (or none), a warning when the value
// is taken as another, and up to three other cursor fields it pulls along, each with the
// condition under which it does and the text of its warning. A pull warns only when the
// field really changes.
typedef enum ulnCursorField {
    ULN_CURSOR_FIELD_NONE = 0,
    ULN_CURSOR_FIELD_TYPE,
    ULN_CURSOR_FIELD_SCROLLABLE,
    ULN_CURSOR_FIELD_SENSITIVITY,
    ULN_CURSOR_FIELD_CONCURRENCY
} ulnCursorField;

typedef enum ulnCursorPullWhen {
    ULN_CURSOR_PULL_ALWAYS = 0,
    ULN_CURSOR_PULL_IF_SCROLLABLE,
    ULN_CURSOR_PULL_IF_NOT_SCROLLABLE,
    ULN_CURSOR_PULL_IF_FORWARD_READ_ONLY,      // forward-only cursor, read-only concurrency
    ULN_CURSOR_PULL_IF_FORWARD_NOT_READ_ONLY
} ulnCursorPullWhen;

typedef struct ulnCursorPull {
    ulnCursorField    mField;
    uint32_t          mValue;
    ulnCursorPullWhen mWhen;
    const char       *mText;
} ulnCursorPull;

typedef struct ulnCursorCascade {
    int32_t        mAttribute;
    uint32_t       mValue;
    const char    *mSubstituted;  // warned first; null when the value is taken as it is
    ulnCursorField mField;        // where the value goes; NONE stores nothing
    uint32_t       mStored;
    ulnCursorPull  mPulls[3];     // in order; unused ones have no field
} ulnCursorCascade;

extern const ulnCursorCascade gUlnCursorCascadeTable[];
extern const uint32_t         gUlnCursorCascadeCount;
// Applies the row of (aAttribute, aValue) to the context's statement; HY024 without one.
int32_t ulnStmtApplyCursorCascade(struct ulnFnContext *aFnContext, int32_t aAttribute, uint32_t aValue);

/* ---- the calls ---- */

int16_t ulnSetStmtAttr(ulnStmt *aStmt, int32_t aAttribute, void *aValue);
int16_t ulnGetStmtAttr(ulnStmt *aStmt, int32_t aAttribute, void *aValue, int32_t aBufferLength,
                       int32_t *aStringLength);
int16_t ulnSetScrollOptions(ulnStmt *aStmt, uint16_t aConcurrency, int32_t aKeysetSize, uint16_t aRowsetSize);

/* ---- checks ---- */

int32_t ulnStmtAttrCheckUnsupportedAttr(struct ulnFnContext *aFnContext, int32_t aAttribute);
int32_t ulnSetStmtAttrCheckHY011(struct ulnFnContext *aFnContext);
int32_t ulnSetStmtAttrCheck24000(struct ulnFnContext *aFnContext);
int32_t ulnSetStmtAttrCheckHY017(struct ulnFnContext *aFnContext, struct ulnDesc *aDesc);

/* ---- setters with side effects ---- */

int32_t ulnSetStmtAttrDoCursorType(struct ulnFnContext *aFnContext, uint32_t aValue);
int32_t ulnSetStmtAttrDoConcurrency(struct ulnFnContext *aFnContext, uint32_t aValue);
int32_t ulnSetStmtAttrDoScrollable(struct ulnFnContext *aFnContext, uint32_t aValue);
int32_t ulnSetStmtAttrDoSensitivity(struct ulnFnContext *aFnContext, uint32_t aValue);
int32_t ulnStmtSetAttrPrefetchAsync(struct ulnFnContext *aFnContext, uint32_t aValue);
int32_t ulnStmtSetAttrPrefetchAutoTuning(struct ulnFnContext *aFnContext, uint32_t aValue);
int32_t ulnStmtSetAttrPrefetchAutoTuningMin(struct ulnFnContext *aFnContext, uint32_t aValue);
int32_t ulnStmtSetAttrPrefetchAutoTuningMax(struct ulnFnContext *aFnContext, uint32_t aValue);
// SQL_ATTR_APP_ROW_DESC (aKind ARD) and SQL_ATTR_APP_PARAM_DESC (aKind APD).
int32_t ulnSetStmtAttrAppDesc(struct ulnFnContext *aFnContext, struct ulnDesc *aDesc, uint32_t aKind);
// SQL_ATTR_ROW_ARRAY_SIZE and SQL_ROWSET_SIZE: both remember the size in force before the
// first time either is set.
int32_t ulnSetStmtAttrRowArraySize(struct ulnFnContext *aFnContext, uint32_t aValue);
int32_t ulnSetStmtAttrRowsetSize(struct ulnFnContext *aFnContext, uint32_t aValue);
// The three prefetch sizes exclude one another: setting one zeroes the other two.
int32_t ulnSetStmtAttrPrefetchSize(struct ulnFnContext *aFnContext, int32_t aAttribute, uint32_t aValue);

// The connection's SQLGetInfo (information functions); SQLSetScrollOptions reads the
// cursor-attribute masks 145, 147, 151 and 168 through it.
int16_t ulnGetInfo(struct ulnDbc *aDbc, uint16_t aInfoType, void *aValue, int16_t aBufferLength,
                   int16_t *aStringLength);
