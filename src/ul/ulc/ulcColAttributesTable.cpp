// The ODBC 2 column attributes that name a descriptor field by another number; every
// other identifier is the field itself.
#include "ul/ulc/ulc.h"

namespace {

struct ColAttributesRow {
    uint16_t mIdentifier;
    uint16_t mField;
};

const ColAttributesRow kColAttributesMap[] = {
    {.mIdentifier = 0, .mField = 1001},  // column count
    {.mIdentifier = 1, .mField = 1011},  // name
    {.mIdentifier = 3, .mField = 1003},  // length
    {.mIdentifier = 4, .mField = 1005},  // precision
    {.mIdentifier = 5, .mField = 1006},  // scale
    {.mIdentifier = 7, .mField = 1008},  // nullable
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
