// The ODBC 2 column attributes that name a descriptor field by another number; every
// other identifier is the field itself.
#include "ul/ulc/ulc.h"

namespace {

struct ColAttributesRow {
    uint16_t mIdentifier;
    uint16_t mField;
};

const ColAttributesRow kColAttributesMap[] = {
    {.mIdentifier = SQL_COLUMN_COUNT, .mField = SQL_DESC_COUNT},
    {.mIdentifier = SQL_COLUMN_NAME, .mField = SQL_DESC_NAME},
    {.mIdentifier = SQL_COLUMN_LENGTH, .mField = SQL_DESC_LENGTH},
    {.mIdentifier = SQL_COLUMN_PRECISION, .mField = SQL_DESC_PRECISION},
    {.mIdentifier = SQL_COLUMN_SCALE, .mField = SQL_DESC_SCALE},
    {.mIdentifier = SQL_COLUMN_NULLABLE, .mField = SQL_DESC_NULLABLE},
};

}  // namespace

uint16_t ColAttributesMap(uint16_t aIdentifier)
{
    for (const ColAttributesRow &sRow : kColAttributesMap) {
        if (sRow.mIdentifier == aIdentifier) {
            return sRow.mField;
        }
    }
    return aIdentifier;
}
