// The descriptor field identifiers: header or record field, how SQLGetDescField reads
// each and how SQLSetDescField treats it.

#include <iterator>

#include "ul/uln/ulnDesc.h"

// H and R keep the rows below narrow enough to read as columns. They fill mIsHeader: H marks a
// field held once for the whole descriptor, R a field held in each record. Both are undefined
// right after the table, because macros this short would otherwise replace the same letters in
// later code.
#define H VQP_TRUE
#define R VQP_FALSE

// Each row answers three independent questions about one identifier, so a new field needs all
// three decided. SQL_DESC_COUNT, for example, is a header field, is read as a 16-bit integer and
// has its own set rule for the IRD, while SQL_DESC_DATA_PTR is a record field, is read as a
// pointer and is stored under the rule for application descriptors. The rows are not sorted and
// need not be, since ulnDescFieldFind scans them. Identifiers must be unique, because the scan
// stops at the first match and a second row for the same one would have no effect.
const ulnDescField gUlnDescFieldTable[] = {
    {.mId = SQL_DESC_CONCISE_TYPE,                .mIsHeader = R, .mGet = ULN_DESC_GET_INT16,   .mSet = ULN_DESC_SET_STORED_NOT_IRD},
    {.mId = SQL_DESC_DISPLAY_SIZE,                .mIsHeader = R, .mGet = ULN_DESC_GET_INT32,   .mSet = ULN_DESC_SET_IGNORED},
    {.mId = SQL_DESC_UNSIGNED,                    .mIsHeader = R, .mGet = ULN_DESC_GET_INT16,   .mSet = ULN_DESC_SET_IGNORED},
    {.mId = SQL_DESC_FIXED_PREC_SCALE,            .mIsHeader = R, .mGet = ULN_DESC_GET_INT16,   .mSet = ULN_DESC_SET_IGNORED},
    {.mId = SQL_DESC_UPDATABLE,                   .mIsHeader = R, .mGet = ULN_DESC_GET_INT16,   .mSet = ULN_DESC_SET_IGNORED},
    {.mId = SQL_DESC_AUTO_UNIQUE_VALUE,           .mIsHeader = R, .mGet = ULN_DESC_GET_HYC00,   .mSet = ULN_DESC_SET_IGNORED},
    {.mId = SQL_DESC_CASE_SENSITIVE,              .mIsHeader = R, .mGet = ULN_DESC_GET_HYC00,   .mSet = ULN_DESC_SET_IGNORED},
    {.mId = SQL_DESC_SEARCHABLE,                  .mIsHeader = R, .mGet = ULN_DESC_GET_INT16,   .mSet = ULN_DESC_SET_IGNORED},
    {.mId = SQL_DESC_TYPE_NAME,                   .mIsHeader = R, .mGet = ULN_DESC_GET_TEXT,    .mSet = ULN_DESC_SET_IGNORED},
    {.mId = SQL_DESC_TABLE_NAME,                  .mIsHeader = R, .mGet = ULN_DESC_GET_TEXT,    .mSet = ULN_DESC_SET_IGNORED},
    {.mId = SQL_DESC_SCHEMA_NAME,                 .mIsHeader = R, .mGet = ULN_DESC_GET_TEXT,    .mSet = ULN_DESC_SET_IGNORED},
    {.mId = SQL_DESC_CATALOG_NAME,                .mIsHeader = R, .mGet = ULN_DESC_GET_TEXT,    .mSet = ULN_DESC_SET_IGNORED},
    {.mId = SQL_DESC_LABEL,                       .mIsHeader = R, .mGet = ULN_DESC_GET_TEXT,    .mSet = ULN_DESC_SET_IGNORED},
    {.mId = SQL_DESC_ARRAY_SIZE,                  .mIsHeader = H, .mGet = ULN_DESC_GET_INT32,   .mSet = ULN_DESC_SET_STORED},
    {.mId = SQL_DESC_ARRAY_STATUS_PTR,            .mIsHeader = H, .mGet = ULN_DESC_GET_POINTER, .mSet = ULN_DESC_SET_IGNORED},
    {.mId = SQL_DESC_BASE_COLUMN_NAME,            .mIsHeader = R, .mGet = ULN_DESC_GET_TEXT,    .mSet = ULN_DESC_SET_IGNORED},
    {.mId = SQL_DESC_BASE_TABLE_NAME,             .mIsHeader = R, .mGet = ULN_DESC_GET_TEXT,    .mSet = ULN_DESC_SET_IGNORED},
    {.mId = SQL_DESC_BIND_OFFSET_PTR,             .mIsHeader = H, .mGet = ULN_DESC_GET_POINTER, .mSet = ULN_DESC_SET_IGNORED},
    {.mId = SQL_DESC_BIND_TYPE,                   .mIsHeader = H, .mGet = ULN_DESC_GET_INT32,   .mSet = ULN_DESC_SET_STORED},
    {.mId = SQL_DESC_DATETIME_INTERVAL_PRECISION, .mIsHeader = R, .mGet = ULN_DESC_GET_INT32,   .mSet = ULN_DESC_SET_IGNORED},
    {.mId = SQL_DESC_LITERAL_PREFIX,              .mIsHeader = R, .mGet = ULN_DESC_GET_TEXT,    .mSet = ULN_DESC_SET_IGNORED},
    {.mId = SQL_DESC_LITERAL_SUFFIX,              .mIsHeader = R, .mGet = ULN_DESC_GET_TEXT,    .mSet = ULN_DESC_SET_IGNORED},
    {.mId = SQL_DESC_LOCAL_TYPE_NAME,             .mIsHeader = R, .mGet = ULN_DESC_GET_TEXT,    .mSet = ULN_DESC_SET_IGNORED},
    {.mId = SQL_DESC_MAXIMUM_SCALE,               .mIsHeader = R, .mGet = ULN_DESC_GET_HY013,   .mSet = ULN_DESC_SET_HY013},
    {.mId = SQL_DESC_MINIMUM_SCALE,               .mIsHeader = R, .mGet = ULN_DESC_GET_HY013,   .mSet = ULN_DESC_SET_HY013},
    {.mId = SQL_DESC_NUM_PREC_RADIX,              .mIsHeader = R, .mGet = ULN_DESC_GET_HYC00,   .mSet = ULN_DESC_SET_IGNORED},
    {.mId = SQL_DESC_PARAMETER_TYPE,              .mIsHeader = R, .mGet = ULN_DESC_GET_INT16,   .mSet = ULN_DESC_SET_IGNORED},
    {.mId = SQL_DESC_ROWS_PROCESSED_PTR,          .mIsHeader = H, .mGet = ULN_DESC_GET_POINTER, .mSet = ULN_DESC_SET_IGNORED},
    {.mId = SQL_DESC_ROWVER,                      .mIsHeader = R, .mGet = ULN_DESC_GET_HYC00,   .mSet = ULN_DESC_SET_IGNORED},
    {.mId = SQL_DESC_COUNT,                       .mIsHeader = H, .mGet = ULN_DESC_GET_INT16,   .mSet = ULN_DESC_SET_READ_ONLY_IRD},
    {.mId = SQL_DESC_TYPE,                        .mIsHeader = R, .mGet = ULN_DESC_GET_INT16,   .mSet = ULN_DESC_SET_STORED},
    {.mId = SQL_DESC_LENGTH,                      .mIsHeader = R, .mGet = ULN_DESC_GET_INT32,   .mSet = ULN_DESC_SET_IGNORED},
    {.mId = SQL_DESC_OCTET_LENGTH_PTR,            .mIsHeader = R, .mGet = ULN_DESC_GET_POINTER, .mSet = ULN_DESC_SET_STORED_APP},
    {.mId = SQL_DESC_PRECISION,                   .mIsHeader = R, .mGet = ULN_DESC_GET_INT16,   .mSet = ULN_DESC_SET_STORED},
    {.mId = SQL_DESC_SCALE,                       .mIsHeader = R, .mGet = ULN_DESC_GET_INT16,   .mSet = ULN_DESC_SET_STORED},
    {.mId = SQL_DESC_DATETIME_INTERVAL_CODE,      .mIsHeader = R, .mGet = ULN_DESC_GET_INT16,   .mSet = ULN_DESC_SET_IGNORED},
    {.mId = SQL_DESC_NULLABLE,                    .mIsHeader = R, .mGet = ULN_DESC_GET_INT16,   .mSet = ULN_DESC_SET_IGNORED},
    {.mId = SQL_DESC_INDICATOR_PTR,               .mIsHeader = R, .mGet = ULN_DESC_GET_POINTER, .mSet = ULN_DESC_SET_STORED_APP},
    {.mId = SQL_DESC_DATA_PTR,                    .mIsHeader = R, .mGet = ULN_DESC_GET_POINTER, .mSet = ULN_DESC_SET_STORED_APP},
    {.mId = SQL_DESC_NAME,                        .mIsHeader = R, .mGet = ULN_DESC_GET_TEXT,    .mSet = ULN_DESC_SET_IGNORED},
    {.mId = SQL_DESC_UNNAMED,                     .mIsHeader = R, .mGet = ULN_DESC_GET_INT16,   .mSet = ULN_DESC_SET_IGNORED},
    {.mId = SQL_DESC_OCTET_LENGTH,                .mIsHeader = R, .mGet = ULN_DESC_GET_INT32,   .mSet = ULN_DESC_SET_IGNORED},
    {.mId = SQL_DESC_ALLOC_TYPE,                  .mIsHeader = H, .mGet = ULN_DESC_GET_INT16,   .mSet = ULN_DESC_SET_READ_ONLY},
};
// Adding or removing a row means changing ULN_DESC_FIELD_COUNT in step, or the build stops here.
// The check compares counts only: a row entered twice in place of another one still passes, so
// uniqueness has to be kept by hand.
static_assert(std::size(gUlnDescFieldTable) == ULN_DESC_FIELD_COUNT, "one row per field identifier");

#undef H
#undef R

// Maps an identifier to its row by a linear scan of the table. The result points into the constant
// table itself, so it stays valid for the life of the program and the caller must neither free nor
// change it. Callers have to test for null before reading mGet, mSet or mIsHeader.
const ulnDescField *ulnDescFieldFind(int16_t aFieldId)
{
    // The row is bound by reference because its address is returned. A loop variable taken by
    // value would be a local copy, and the returned pointer would dangle.
    for (const ulnDescField &sRow : gUlnDescFieldTable) {
        if (sRow.mId == aFieldId) {
            return &sRow;
        }
    }
    // Null is the answer for an identifier that has no row. No diagnostic is raised here, so
    // reporting the unknown field is left to the caller.
    return nullptr;
}
