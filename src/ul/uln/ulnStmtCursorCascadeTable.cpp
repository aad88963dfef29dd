// How each value of the four cursor attributes stores itself and pulls the others along,
// with the text of every warning. A value not in the table is refused with HY024.

#include "ul/uln/ulnStmtAttr.h"

namespace {

// Short names for the four fields, so that a row shows at a glance which field it stores and which
// it pulls. The cursor type is pulled by the scrollable rows and by the two sensitivity rows that
// store a value.
constexpr ulnCursorField kType = ULN_CURSOR_FIELD_TYPE;
// Pulled by every cursor type row: SQL_CURSOR_FORWARD_ONLY makes it SQL_NONSCROLLABLE, the other
// types make it SQL_SCROLLABLE.
constexpr ulnCursorField kScrollable = ULN_CURSOR_FIELD_SCROLLABLE;
// Pulled by the concurrency rows and by the cursor type rows other than SQL_CURSOR_FORWARD_ONLY,
// which leaves the sensitivity as it was.
constexpr ulnCursorField kSensitivity = ULN_CURSOR_FIELD_SENSITIVITY;
// Pulled only by the sensitivity rows: SQL_INSENSITIVE brings SQL_CONCUR_READ_ONLY and
// SQL_SENSITIVE brings SQL_CONCUR_ROWVER.
constexpr ulnCursorField kConcurrency = ULN_CURSOR_FIELD_CONCURRENCY;

// Builds one pull: the field to change, its new value, the condition and the complete warning. The
// condition defaults to ULN_CURSOR_PULL_ALWAYS, so a row names one only where the pull depends on
// the other attributes. Only the pointer to the text is kept, so pass a string literal or
// something else that lives as long as the table.
constexpr ulnCursorPull pull(ulnCursorField aField, uint32_t aValue, const char *aText,
                             ulnCursorPullWhen aWhen = ULN_CURSOR_PULL_ALWAYS)
{
    // Designated initializers must follow the order in which the struct declares its members, so
    // reordering ulnCursorPull means reordering this line too.
    return {.mField = aField, .mValue = aValue, .mWhen = aWhen, .mText = aText};
}

// Pulls shared by a value and the value taken in its place.
constexpr ulnCursorPull kKeysetScrollable =
    pull(kScrollable, SQL_SCROLLABLE,
         "SQL_ATTR_CURSOR_SCROLLABLE automatically changed to SQL_SCROLLABLE as a result of setting "
         "SQL_ATTR_CURSOR_TYPE to SQL_CURSOR_KEYSET_DRIVEN");
// Used by the SQL_CURSOR_KEYSET_DRIVEN row and by the SQL_CURSOR_DYNAMIC row, which stores
// keyset-driven as well. The text therefore names the stored type, even when the application asked
// for a dynamic cursor.
constexpr ulnCursorPull kKeysetSensitive =
    pull(kSensitivity, SQL_SENSITIVE,
         "SQL_ATTR_CURSOR_SENSITIVITY automatically changed to SQL_SENSITIVE as a result of setting "
         "SQL_ATTR_CURSOR_TYPE to SQL_CURSOR_KEYSET_DRIVEN");
// Shared by three rows, since SQL_CONCUR_LOCK and SQL_CONCUR_VALUES are both stored as
// SQL_CONCUR_ROWVER. The warning names the stored value, not the requested one.
constexpr ulnCursorPull kRowverSensitive =
    pull(kSensitivity, SQL_SENSITIVE,
         "SQL_ATTR_CURSOR_SENSITIVITY automatically changed to SQL_SENSITIVE as a result of setting "
         "SQL_ATTR_CONCURRENCY to SQL_CONCUR_ROWVER");

}  // namespace

// A row is keyed by mAttribute and mValue together, and each pair appears once. mSubstituted is
// null when the value is stored as asked; otherwise it holds the warning for the replacement.
// SQL_CURSOR_DYNAMIC, for example, stores SQL_CURSOR_KEYSET_DRIVEN, then pulls SQL_SCROLLABLE and
// SQL_SENSITIVE. SQL_UNSPECIFIED carries a text but names no field and pulls nothing. Where one
// field has two pulls, their conditions are opposites, so keep them paired: SQL_SCROLLABLE on a
// forward-only cursor gives a static type if read-only, else a keyset-driven one. The longest
// list, for SQL_INSENSITIVE, has three pulls, so mPulls needs room for three.
const ulnCursorCascade gUlnCursorCascadeTable[] = {
    /* ---- SQL_ATTR_CURSOR_TYPE ---- */
    {.mAttribute = SQL_ATTR_CURSOR_TYPE, .mValue = SQL_CURSOR_FORWARD_ONLY, .mSubstituted = nullptr,
     .mField = kType, .mStored = SQL_CURSOR_FORWARD_ONLY,
     .mPulls = {pull(kScrollable, SQL_NONSCROLLABLE,
                     "SQL_ATTR_CURSOR_SCROLLABLE automatically changed to SQL_NONSCROLLABLE as a result of setting "
                     "SQL_ATTR_CURSOR_TYPE to SQL_CURSOR_FORWARD_ONLY")}},
    {.mAttribute = SQL_ATTR_CURSOR_TYPE, .mValue = SQL_CURSOR_KEYSET_DRIVEN, .mSubstituted = nullptr,
     .mField = kType, .mStored = SQL_CURSOR_KEYSET_DRIVEN,
     .mPulls = {kKeysetScrollable,
                kKeysetSensitive}},
    {.mAttribute = SQL_ATTR_CURSOR_TYPE, .mValue = SQL_CURSOR_DYNAMIC,
     .mSubstituted = "SQL_ATTR_CURSOR_TYPE changed to SQL_CURSOR_KEYSET_DRIVEN", .mField = kType,
     .mStored = SQL_CURSOR_KEYSET_DRIVEN,
     .mPulls = {kKeysetScrollable,
                kKeysetSensitive}},
    {.mAttribute = SQL_ATTR_CURSOR_TYPE, .mValue = SQL_CURSOR_STATIC, .mSubstituted = nullptr, .mField = kType,
     .mStored = SQL_CURSOR_STATIC,
     .mPulls = {pull(kScrollable, SQL_SCROLLABLE,
                     "SQL_ATTR_CURSOR_SCROLLABLE automatically changed to SQL_SCROLLABLE as a result of setting "
                     "SQL_ATTR_CURSOR_TYPE to SQL_CURSOR_STATIC"),
                pull(kSensitivity, SQL_INSENSITIVE,
                     "SQL_ATTR_CURSOR_SENSITIVITY automatically changed to SQL_INSENSITIVE as a result of setting "
                     "SQL_ATTR_CURSOR_TYPE to SQL_CURSOR_STATIC")}},

    /* ---- SQL_ATTR_CONCURRENCY ---- */
    {.mAttribute = SQL_ATTR_CONCURRENCY, .mValue = SQL_CONCUR_READ_ONLY, .mSubstituted = nullptr,
     .mField = kConcurrency, .mStored = SQL_CONCUR_READ_ONLY,
     .mPulls = {pull(kSensitivity, SQL_INSENSITIVE,
                     "SQL_ATTR_CURSOR_SENSITIVITY automatically changed to SQL_INSENSITIVE as a result of setting "
                     "SQL_ATTR_CONCURRENCY to SQL_CONCUR_READ_ONLY")}},
    {.mAttribute = SQL_ATTR_CONCURRENCY, .mValue = SQL_CONCUR_LOCK,
     .mSubstituted = "SQL_ATTR_CONCURRENCY changed to SQL_CONCUR_ROWVER", .mField = kConcurrency,
     .mStored = SQL_CONCUR_ROWVER,
     .mPulls = {kRowverSensitive}},
    {.mAttribute = SQL_ATTR_CONCURRENCY, .mValue = SQL_CONCUR_ROWVER, .mSubstituted = nullptr,
     .mField = kConcurrency, .mStored = SQL_CONCUR_ROWVER,
     .mPulls = {kRowverSensitive}},
    {.mAttribute = SQL_ATTR_CONCURRENCY, .mValue = SQL_CONCUR_VALUES,
     .mSubstituted = "SQL_ATTR_CONCURRENCY changed to SQL_CONCUR_ROWVER", .mField = kConcurrency,
     .mStored = SQL_CONCUR_ROWVER,
     .mPulls = {kRowverSensitive}},

    /* ---- SQL_ATTR_CURSOR_SCROLLABLE ---- */
    {.mAttribute = SQL_ATTR_CURSOR_SCROLLABLE, .mValue = SQL_NONSCROLLABLE, .mSubstituted = nullptr,
     .mField = kScrollable, .mStored = SQL_NONSCROLLABLE,
     .mPulls = {pull(kType, SQL_CURSOR_FORWARD_ONLY,
                     "SQL_ATTR_CURSOR_TYPE automatically changed to SQL_CURSOR_FORWARD_ONLY as a result of setting "
                     "SQL_ATTR_SCROLLABLE to SQL_NONSCROLLABLE")}},
    {.mAttribute = SQL_ATTR_CURSOR_SCROLLABLE, .mValue = SQL_SCROLLABLE, .mSubstituted = nullptr,
     .mField = kScrollable, .mStored = SQL_SCROLLABLE,
     .mPulls = {pull(kType, SQL_CURSOR_STATIC,
                     "SQL_ATTR_CURSOR_TYPE automatically changed to SQL_CURSOR_STATIC as a result of setting "
                     "SQL_ATTR_SCROLLABLE to SQL_SCROLLABLE",
                     ULN_CURSOR_PULL_IF_FORWARD_READ_ONLY),
                pull(kType, SQL_CURSOR_KEYSET_DRIVEN,
                     "SQL_ATTR_CURSOR_TYPE automatically changed to SQL_CURSOR_KEYSET_DRIVEN as a result of "
                     "setting SQL_ATTR_SCROLLABLE to SQL_SCROLLABLE",
                     ULN_CURSOR_PULL_IF_FORWARD_NOT_READ_ONLY)}},

    /* ---- SQL_ATTR_CURSOR_SENSITIVITY ---- */
    {.mAttribute = SQL_ATTR_CURSOR_SENSITIVITY, .mValue = SQL_UNSPECIFIED,
     .mSubstituted = "SQL_UNSPECIFIED is not supported", .mField = ULN_CURSOR_FIELD_NONE, .mStored = 0,
     .mPulls = {}},
    {.mAttribute = SQL_ATTR_CURSOR_SENSITIVITY, .mValue = SQL_INSENSITIVE, .mSubstituted = nullptr,
     .mField = kSensitivity, .mStored = SQL_INSENSITIVE,
     .mPulls = {pull(kConcurrency, SQL_CONCUR_READ_ONLY,
                     "SQL_ATTR_CONCURRENCY automatically changed to SQL_CONCUR_READ_ONLY as a result of setting "
                     "SQL_ATTR_CURSOR_SENSITIVITY to SQL_INSENSITIVE"),
                pull(kType, SQL_CURSOR_STATIC,
                     "SQL_ATTR_CURSOR_TYPE automatically changed to SQL_CURSOR_STATIC as a result of setting "
                     "SQL_ATTR_CURSOR_SENSITIVITY to SQL_INSENSITIVE",
                     ULN_CURSOR_PULL_IF_SCROLLABLE),
                pull(kType, SQL_CURSOR_FORWARD_ONLY,
                     "SQL_ATTR_CURSOR_TYPE automatically changed to SQL_CURSOR_FORWARD_ONLY as a result of "
                     "setting SQL_ATTR_CURSOR_SENSITIVITY to SQL_INSENSITIVE",
                     ULN_CURSOR_PULL_IF_NOT_SCROLLABLE)}},
    {.mAttribute = SQL_ATTR_CURSOR_SENSITIVITY, .mValue = SQL_SENSITIVE, .mSubstituted = nullptr,
     .mField = kSensitivity, .mStored = SQL_SENSITIVE,
     .mPulls = {pull(kConcurrency, SQL_CONCUR_ROWVER,
                     "SQL_ATTR_CONCURRENCY automatically changed to SQL_CONCUR_ROWVER as a result of setting "
                     "SQL_ATTR_CURSOR_SENSITIVITY to SQL_SENSITIVE"),
                pull(kType, SQL_CURSOR_KEYSET_DRIVEN,
                     "SQL_ATTR_CURSOR_TYPE automatically changed to SQL_CURSOR_KEYSET_DRIVEN as a result of setting "
                     "SQL_ATTR_CURSOR_SENSITIVITY to SQL_SENSITIVE")}},
};

// Derived from the array, so a new row is counted without further edits. It must stay in this
// file, where the array's full size is known. A const at namespace scope has internal linkage in
// C++ unless an extern declaration comes first.
const uint32_t gUlnCursorCascadeCount = sizeof(gUlnCursorCascadeTable) / sizeof(gUlnCursorCascadeTable[0]);
