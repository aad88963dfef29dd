// The communication layer's message table, derived from CME_MESSAGE_LIST.
#include "cm/cme/cme.h"

namespace {

#define CME_INDEX_ROW(aName, aIndex, aAction, aNumber, aText) (aIndex),
constexpr uint32_t kListedIndexes[] = {CME_MESSAGE_LIST(CME_INDEX_ROW)};
#undef CME_INDEX_ROW

// Each row must stand at its own index: a list edited out of order fails the build.
constexpr bool cmeRowsInOrder()
{
    for (uint32_t i = 0; i < sizeof(kListedIndexes) / sizeof(kListedIndexes[0]); i++) {
        if (kListedIndexes[i] != i) {
            return false;
        }
    }
    return true;
}
static_assert(sizeof(kListedIndexes) / sizeof(kListedIndexes[0]) == CME_MESSAGE_COUNT,
              "the table holds every message");
static_assert(cmeRowsInOrder(), "messages are listed in index order");

} // namespace

const char *const gCmErrorFactory[CME_MESSAGE_COUNT] = {
#define CME_TEXT_ROW(aName, aIndex, aAction, aNumber, aText) aText,
    CME_MESSAGE_LIST(CME_TEXT_ROW)
#undef CME_TEXT_ROW
};

int cmeRegistErrorMessages()
{
    // The manager keeps the pointer and only reads through it.
    return vqiRegistErrorFromBuffer(VQI_E_SECTION_CM, vqiVersionID, CME_MESSAGE_COUNT,
                                    const_cast<const char **>(gCmErrorFactory)) == 0 ? 0 : -1;
}
