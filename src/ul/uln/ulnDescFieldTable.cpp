// The descriptor field identifiers: header or record field, how SQLGetDescField reads
// each and how SQLSetDescField treats it.

#include <iterator>

#include "ul/uln/ulnDesc.h"

#define H VQP_TRUE
#define R VQP_FALSE

const ulnDescField gUlnDescFieldTable[] = {
    {.mId = 2,    .mIsHeader = R, .mGet = ULN_DESC_GET_INT16,   .mSet = ULN_DESC_SET_IGNORED},     // CONCISE_TYPE
    {.mId = 6,    .mIsHeader = R, .mGet = ULN_DESC_GET_INT32,   .mSet = ULN_DESC_SET_IGNORED},     // DISPLAY_SIZE
    {.mId = 8,    .mIsHeader = R, .mGet = ULN_DESC_GET_INT16,   .mSet = ULN_DESC_SET_IGNORED},     // UNSIGNED
    {.mId = 9,    .mIsHeader = R, .mGet = ULN_DESC_GET_INT16,   .mSet = ULN_DESC_SET_IGNORED},     // FIXED_PREC_SCALE
    {.mId = 10,   .mIsHeader = R, .mGet = ULN_DESC_GET_INT16,   .mSet = ULN_DESC_SET_IGNORED},     // UPDATABLE
    {.mId = 11,   .mIsHeader = R, .mGet = ULN_DESC_GET_HYC00,   .mSet = ULN_DESC_SET_IGNORED},     // AUTO_UNIQUE_VALUE
    {.mId = 12,   .mIsHeader = R, .mGet = ULN_DESC_GET_HYC00,   .mSet = ULN_DESC_SET_IGNORED},     // CASE_SENSITIVE
    {.mId = 13,   .mIsHeader = R, .mGet = ULN_DESC_GET_INT16,   .mSet = ULN_DESC_SET_IGNORED},     // SEARCHABLE
    {.mId = 14,   .mIsHeader = R, .mGet = ULN_DESC_GET_TEXT,    .mSet = ULN_DESC_SET_IGNORED},     // TYPE_NAME
    {.mId = 15,   .mIsHeader = R, .mGet = ULN_DESC_GET_TEXT,    .mSet = ULN_DESC_SET_IGNORED},     // TABLE_NAME
    {.mId = 16,   .mIsHeader = R, .mGet = ULN_DESC_GET_TEXT,    .mSet = ULN_DESC_SET_IGNORED},     // SCHEMA_NAME
    {.mId = 17,   .mIsHeader = R, .mGet = ULN_DESC_GET_TEXT,    .mSet = ULN_DESC_SET_IGNORED},     // CATALOG_NAME
    {.mId = 18,   .mIsHeader = R, .mGet = ULN_DESC_GET_TEXT,    .mSet = ULN_DESC_SET_IGNORED},     // LABEL
    {.mId = 20,   .mIsHeader = H, .mGet = ULN_DESC_GET_INT32,   .mSet = ULN_DESC_SET_STORED},      // ARRAY_SIZE
    {.mId = 21,   .mIsHeader = H, .mGet = ULN_DESC_GET_POINTER, .mSet = ULN_DESC_SET_IGNORED},     // ARRAY_STATUS_PTR
    {.mId = 22,   .mIsHeader = R, .mGet = ULN_DESC_GET_TEXT,    .mSet = ULN_DESC_SET_IGNORED},     // BASE_COLUMN_NAME
    {.mId = 23,   .mIsHeader = R, .mGet = ULN_DESC_GET_TEXT,    .mSet = ULN_DESC_SET_IGNORED},     // BASE_TABLE_NAME
    {.mId = 24,   .mIsHeader = H, .mGet = ULN_DESC_GET_POINTER, .mSet = ULN_DESC_SET_IGNORED},     // BIND_OFFSET_PTR
    {.mId = 25,   .mIsHeader = H, .mGet = ULN_DESC_GET_INT32,   .mSet = ULN_DESC_SET_STORED},      // BIND_TYPE
    {.mId = 26,   .mIsHeader = R, .mGet = ULN_DESC_GET_INT32,   .mSet = ULN_DESC_SET_IGNORED},     // DATETIME_INTERVAL_PRECISION
    {.mId = 27,   .mIsHeader = R, .mGet = ULN_DESC_GET_TEXT,    .mSet = ULN_DESC_SET_IGNORED},     // LITERAL_PREFIX
    {.mId = 28,   .mIsHeader = R, .mGet = ULN_DESC_GET_TEXT,    .mSet = ULN_DESC_SET_IGNORED},     // LITERAL_SUFFIX
    {.mId = 29,   .mIsHeader = R, .mGet = ULN_DESC_GET_TEXT,    .mSet = ULN_DESC_SET_IGNORED},     // LOCAL_TYPE_NAME
    {.mId = 30,   .mIsHeader = R, .mGet = ULN_DESC_GET_HY013,   .mSet = ULN_DESC_SET_HY013},       // MAXIMUM_SCALE
    {.mId = 31,   .mIsHeader = R, .mGet = ULN_DESC_GET_HY013,   .mSet = ULN_DESC_SET_HY013},       // MINIMUM_SCALE
    {.mId = 32,   .mIsHeader = R, .mGet = ULN_DESC_GET_HYC00,   .mSet = ULN_DESC_SET_IGNORED},     // NUM_PREC_RADIX
    {.mId = 33,   .mIsHeader = R, .mGet = ULN_DESC_GET_INT16,   .mSet = ULN_DESC_SET_IGNORED},     // PARAMETER_TYPE
    {.mId = 34,   .mIsHeader = H, .mGet = ULN_DESC_GET_POINTER, .mSet = ULN_DESC_SET_IGNORED},     // ROWS_PROCESSED_PTR
    {.mId = 35,   .mIsHeader = R, .mGet = ULN_DESC_GET_HYC00,   .mSet = ULN_DESC_SET_IGNORED},     // ROWVER
    {.mId = 1001, .mIsHeader = H, .mGet = ULN_DESC_GET_INT16,   .mSet = ULN_DESC_SET_READ_ONLY_IRD}, // COUNT
    {.mId = 1002, .mIsHeader = R, .mGet = ULN_DESC_GET_INT16,   .mSet = ULN_DESC_SET_STORED},      // TYPE
    {.mId = 1003, .mIsHeader = R, .mGet = ULN_DESC_GET_INT32,   .mSet = ULN_DESC_SET_IGNORED},     // LENGTH
    {.mId = 1004, .mIsHeader = R, .mGet = ULN_DESC_GET_POINTER, .mSet = ULN_DESC_SET_STORED_APP},  // OCTET_LENGTH_PTR
    {.mId = 1005, .mIsHeader = R, .mGet = ULN_DESC_GET_INT16,   .mSet = ULN_DESC_SET_STORED},      // PRECISION
    {.mId = 1006, .mIsHeader = R, .mGet = ULN_DESC_GET_INT16,   .mSet = ULN_DESC_SET_STORED},      // SCALE
    {.mId = 1007, .mIsHeader = R, .mGet = ULN_DESC_GET_INT16,   .mSet = ULN_DESC_SET_IGNORED},     // DATETIME_INTERVAL_CODE
    {.mId = 1008, .mIsHeader = R, .mGet = ULN_DESC_GET_INT16,   .mSet = ULN_DESC_SET_IGNORED},     // NULLABLE
    {.mId = 1009, .mIsHeader = R, .mGet = ULN_DESC_GET_POINTER, .mSet = ULN_DESC_SET_STORED_APP},  // INDICATOR_PTR
    {.mId = 1010, .mIsHeader = R, .mGet = ULN_DESC_GET_POINTER, .mSet = ULN_DESC_SET_STORED_APP},  // DATA_PTR
    {.mId = 1011, .mIsHeader = R, .mGet = ULN_DESC_GET_TEXT,    .mSet = ULN_DESC_SET_IGNORED},     // NAME
    {.mId = 1012, .mIsHeader = R, .mGet = ULN_DESC_GET_INT16,   .mSet = ULN_DESC_SET_IGNORED},     // UNNAMED
    {.mId = 1013, .mIsHeader = R, .mGet = ULN_DESC_GET_INT32,   .mSet = ULN_DESC_SET_IGNORED},     // OCTET_LENGTH
    {.mId = 1099, .mIsHeader = H, .mGet = ULN_DESC_GET_INT16,   .mSet = ULN_DESC_SET_READ_ONLY},   // ALLOC_TYPE
};
static_assert(std::size(gUlnDescFieldTable) == ULN_DESC_FIELD_COUNT, "one row per field identifier");

#undef H
#undef R

const ulnDescField *ulnDescFieldFind(int16_t aFieldId)
{
    for (const ulnDescField &sRow : gUlnDescFieldTable) {
        if (sRow.mId == aFieldId) {
            return &sRow;
        }
    }
    return nullptr;
}
