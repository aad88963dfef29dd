// Feeds arbitrary bytes, as the server would return them in a procedure-array buffer, to
// the reading of the buffer after an execution: the header checks, the NULL check and the
// copy back into the host array. Whatever the header claims, a read succeeds only for the
// right version and element type, copies exactly the host array's bytes from behind the
// header, and touches nothing outside the buffer and the host array.
//
// Input: byte 0 picks the host type (six that can be passed and one that cannot), byte 1
// the array's size (0 to 255); the rest fills the buffer, which has exactly the size the
// binding gives it (missing bytes are zero).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ul/ulp/ulp.h"

namespace {

void check(bool aCondition)
{
    if (!aCondition) {
        abort();
    }
}

struct HostKind {
    uint16_t mType;
    uint32_t mSize;
};
constexpr HostKind kKinds[] = {{H_INT, 4},   {H_LONG, 8},   {H_LONGLONG, 8}, {H_SHORT, 2},
                               {H_FLOAT, 4}, {H_DOUBLE, 8}, {H_CHAR, 4}};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *aData, size_t aSize)
{
    if (aSize < 2) {
        return 0;
    }
    const HostKind &sKind = kKinds[aData[0] % (sizeof(kKinds) / sizeof(kKinds[0]))];
    const uint32_t  sCount = aData[1];
    const size_t    sElements = (size_t)sKind.mSize * sCount;
    std::vector<uint8_t> sBuffer(ULP_PSM_ARRAY_HEADER_SIZE + sElements, 0);
    memcpy(sBuffer.data(), aData + 2, std::min(aSize - 2, sBuffer.size()));
    std::vector<uint8_t> sHost(sElements, 0xA5);

    ulpSqlca        sSqlca;
    int32_t         sSqlcode = 0;
    char            sSqlstate[6] = "";
    ulpSqlStatement sStmt;
    memset(&sStmt, 0, sizeof(sStmt));
    sStmt.mStmttype = S_DirectPSM;
    sStmt.mSqlca = &sSqlca;
    sStmt.mSqlcode = &sSqlcode;
    sStmt.mSqlstate = sSqlstate;
    ulpHostVar sVar;
    memset(&sVar, 0, sizeof(sVar));
    sVar.mHostVar = sHost.empty() ? nullptr : sHost.data();
    sVar.mType = sKind.mType;
    sVar.mSizeof = sKind.mSize;
    sVar.mIsArr = 1;
    sVar.mArrSize = sCount;
    sVar.mInOut = ULP_HV_INOUT;
    int32_t sInd = -1;
    sVar.mHostInd = &sInd;
    ulpPSMArrInfo sEntry;
    memset(&sEntry, 0, sizeof(sEntry));
    sEntry.mHostVar = sVar;
    sEntry.mBuffer = sBuffer.data();
    sEntry.mBufferSize = (uint32_t)sBuffer.size();

    int32_t sRc = ulpPSMArrayRead(&sStmt, &sEntry.mHostVar, sEntry.mBuffer);
    uint32_t sWords[5];
    memcpy(sWords, sBuffer.data(), sizeof(sWords));
    const int32_t sType = ulpPSMArrayElementType(sKind.mType);
    const bool    sGood = sWords[0] == ULP_PSM_ARRAY_VERSION && sType != 0 && (int32_t)sWords[1] == sType;
    check((sRc == 0) == sGood);
    if (sRc == 0) {
        check(sInd == (int32_t)sWords[3]);
        check(sElements == 0 || memcmp(sHost.data(), sBuffer.data() + ULP_PSM_ARRAY_HEADER_SIZE, sElements) == 0);
        check((ulpPSMArrayHasNullCheck(&sStmt, sEntry.mBuffer, &sEntry) == 0) == (sWords[4] != 1));
    } else {
        check(sSqlcode < 0);
        check(sElements == 0 || sHost[0] == 0xA5);
    }
    return 0;
}
