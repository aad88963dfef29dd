// The helpers that read a session property row's field in a connection, and the table's
// self-checks.

#include "ul/uln/ulnProperty.h"

#include <cstring>

using Form = ulnPropertyForm;
using Field = ulnPropertyField;

namespace {

// Runs at compile time through the static_assert at the end. Each id must be strictly greater than
// the one before it, so a duplicate fails as well as a misplaced row: 5, 7, 7 is refused at the
// third row.
constexpr bool idsAscendAndFit()
{
    for (size_t i = 0; i < gUlnPropertyCount; i++) {
        if (gUlnPropertyTable[i].mID >= ULN_PROPERTY_ID_LIMIT ||
            (i > 0 && gUlnPropertyTable[i].mID <= gUlnPropertyTable[i - 1].mID)) {
            return false;
        }
    }
    return true;
}

// An answer the reader takes must be skippable by its form when it cannot be taken.
constexpr bool answersAreSkippable()
{
    for (const ulnPropertyRow &sRow : gUlnPropertyTable) {
        if (sRow.mAnswer != Form::None && sRow.mField == Field::None) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Scans the table from the start and gives null for an id no row has, so callers must check before
// using the row.
const ulnPropertyRow *ulnPropertyFind(uint16_t aID)
{
    for (size_t i = 0; i < gUlnPropertyCount; i++) {
        if (gUlnPropertyTable[i].mID == aID) {
            return &gUlnPropertyTable[i];
        }
    }
    return nullptr;
}

// The offset counts bytes from the start of the connection, hence the char pointer. A row without
// a field gives null, so mField must be checked before the result is read.
void *ulnPropertyFieldOf(const ulnPropertyRow *aRow, ulnDbc *aDbc)
{
    return aRow->mField == Field::None ? nullptr : reinterpret_cast<char *>(aDbc) + aRow->mOffset;
}

namespace {

int64_t numberOf(const ulnPropertyRow *aRow, const void *aField)
{
    switch (aRow->mField) {
    case Field::U8: return *static_cast<const uint8_t *>(aField);
    case Field::U32: {
        // int32_t fields hold -1 for unset: the four bytes are compared as signed then.
        int32_t sValue = 0;
        std::memcpy(&sValue, aField, sizeof(sValue));
        // With a negative mUnset the bytes FF FF FF FF read as -1 and match it; otherwise they
        // read as 4294967295, an ordinary large value.
        return aRow->mUnset < 0 ? sValue : static_cast<int64_t>(static_cast<uint32_t>(sValue));
    }
    case Field::I64: return *static_cast<const int64_t *>(aField);
    case Field::Presence: return *static_cast<void *const *>(aField) != nullptr ? 1 : 0;
    default: return 0;
    }
}

}  // namespace

bool ulnPropertyIsUnset(const ulnPropertyRow *aRow, ulnDbc *aDbc)
{
    const void *sField = ulnPropertyFieldOf(aRow, aDbc);
    switch (aRow->mField) {
    case Field::None: return true;
    case Field::Text: return *static_cast<char *const *>(sField) == nullptr;
    case Field::Chars: return static_cast<const char *>(sField)[0] == '\0';
    // A Presence field counts as 1 or 0 here, so a null pointer is unset only in a row whose
    // mUnset is 0.
    default: return numberOf(aRow, sField) == aRow->mUnset;
    }
}

// Texts come back as pointers into the connection's own data, not copies. Numbers travel in the
// pointer value itself and must not be dereferenced.
const void *ulnPropertyValueOf(const ulnPropertyRow *aRow, ulnDbc *aDbc)
{
    const void *sField = ulnPropertyFieldOf(aRow, aDbc);
    switch (aRow->mField) {
    case Field::None: return nullptr;
    case Field::Text: return *static_cast<char *const *>(sField);
    case Field::Chars: return sField;
    case Field::U32:
        // Going through uint32_t stops sign extension: -1 becomes 0xFFFFFFFF, not a pointer with
        // all 64 bits set.
        return reinterpret_cast<const void *>(static_cast<uintptr_t>(static_cast<uint32_t>(numberOf(aRow, sField))));
    default: return reinterpret_cast<const void *>(static_cast<uintptr_t>(numberOf(aRow, sField)));
    }
}

void ulnPropertyInitFields(ulnDbc *aDbc)
{
    for (size_t i = 0; i < gUlnPropertyCount; i++) {
        const ulnPropertyRow *sRow = &gUlnPropertyTable[i];
        void *sField = ulnPropertyFieldOf(sRow, aDbc);
        switch (sRow->mField) {
        // The cast keeps only the low byte, so mUnset must lie in 0 to 255 for ulnPropertyIsUnset
        // to recognise the field afterwards.
        case Field::U8: *static_cast<uint8_t *>(sField) = static_cast<uint8_t>(sRow->mUnset); break;
        case Field::U32: {
            uint32_t sValue = static_cast<uint32_t>(sRow->mUnset);
            std::memcpy(sField, &sValue, sizeof(sValue));
            break;
        }
        default: break;  // texts, shard fields and pointers have owners of their own
        }
    }
}

namespace {

struct IsolationCode {
    uint32_t mLevel;
    uint32_t mCode;
};
constexpr IsolationCode kIsolationCodes[] = {
    {SQL_TXN_READ_COMMITTED, 0}, {SQL_TXN_REPEATABLE_READ, 1}, {SQL_TXN_SERIALIZABLE, 2}};

}  // namespace

// The level is compared at its full 64 bits, so a value too wide for 32 bits matches nothing. On
// false, *aCode is left untouched.
bool ulnPropertyIsolationToWire(uint64_t aLevel, uint32_t *aCode)
{
    for (const IsolationCode &sRow : kIsolationCodes) {
        if (sRow.mLevel == aLevel) {
            *aCode = sRow.mCode;
            return true;
        }
    }
    return false;
}

// The inverse search over the same rows: code 1 gives SQL_TXN_REPEATABLE_READ, while 3 returns
// false and leaves *aLevel as it was.
bool ulnPropertyIsolationFromWire(uint32_t aCode, uint32_t *aLevel)
{
    for (const IsolationCode &sRow : kIsolationCodes) {
        if (sRow.mCode == aCode) {
            *aLevel = sRow.mLevel;
            return true;
        }
    }
    return false;
}

static_assert(idsAscendAndFit(), "property ids are unique, ascending and below ULN_PROPERTY_ID_LIMIT");
static_assert(answersAreSkippable(), "every answered property has a field to take it");
static_assert(ULN_PROPERTY_SHORT_TEXT_MAX == ULN_DBC_SHARD_NODE_NAME_MAX, "the short text is the shard node name");
