// The driver's error table, expanded from the one list in ulnErrorList.h and indexed by
// the low 12 bits of the code. The factory that vqiSetClientErrorCode reads is derived
// from these rows.

#include "ul/uln/ulnDiag.h"

#include <array>

#define ULN_ROW_OF(aName, aCode, aState, aText) \
    {.mRow = ULN_ROW_##aName, .mCode = aCode, .mSQLSTATE = aState, .mMessage = aText},
#define ULN_ROW_OF_UNCODED(aName, aState, aText) \
    {.mRow = ULN_ROW_##aName, .mCode = 0, .mSQLSTATE = aState, .mMessage = aText},
constexpr ulnErrorRow gUlnErrorRows[ULN_ERROR_ROW_COUNT] = {ULN_ERROR_LIST(ULN_ROW_OF, ULN_ROW_OF_UNCODED)};
#undef ULN_ROW_OF
#undef ULN_ROW_OF_UNCODED

// A code's row bits pick its own row: a row moved or a code mistyped fails here.
#define ULN_CHECK_ROW_BITS(aName, aCode, aState, aText) \
    static_assert(VQI_E_INDEX(aCode) == ULN_ROW_##aName, "row bits of ULN_EI_" #aName);
#define ULN_CHECK_NOTHING(aName, aState, aText)
ULN_ERROR_LIST(ULN_CHECK_ROW_BITS, ULN_CHECK_NOTHING)
#undef ULN_CHECK_ROW_BITS
#undef ULN_CHECK_NOTHING

namespace {

constexpr std::array<vqiClientErrorFactory, ULN_ERROR_ROW_COUNT> deriveFactory()
{
    std::array<vqiClientErrorFactory, ULN_ERROR_ROW_COUNT> sOut{};
    for (size_t i = 0; i < sOut.size(); i++) {
        sOut[i] = vqiClientErrorFactory{gUlnErrorRows[i].mSQLSTATE, gUlnErrorRows[i].mMessage};
    }
    return sOut;
}

constexpr std::array<vqiClientErrorFactory, ULN_ERROR_ROW_COUNT> kUlnErrorFactory = deriveFactory();

}  // namespace

const vqiClientErrorFactory *const gUlnErrorFactory = kUlnErrorFactory.data();
