// Lookups over the connection attribute table and the set of attributes switched off.
#include "ul/uln/ulnConnAttribute.h"

#include "core/vqp/vqp.h"


namespace {

// <0, 0, >0 as the first aLength bytes of aKeyword (folded to lower case) sort before,
// equal to or after the whole of aRowKey; a longer row keyword sorts after.
int compareKeyword(const char *aKeyword, int32_t aLength, const char *aRowKey)
{
    for (int32_t i = 0; i < aLength; i++) {
        unsigned char sGiven = vqpCharToLower(static_cast<unsigned char>(aKeyword[i]));
        unsigned char sRow = static_cast<unsigned char>(aRowKey[i]);
        // The row's keyword ended first, so the given one sorts after it. Leaving here also keeps
        // the loop from reading past the row's terminator.
        if (sRow == 0) {
            return 1;
        }
        if (sGiven != sRow) {
            return sGiven < sRow ? -1 : 1;
        }
    }
    // All aLength bytes matched, so only the row's next byte decides: "ui" against "uid" gives -1
    // because "d" is left over, while "uid" gives 0.
    return aRowKey[aLength] == 0 ? 0 : -1;
}

}  // namespace

uint32_t ulnGetConnAttrIDfromKEYWORD(const char *aKeyword, int32_t aLength)
{
    if (aKeyword == nullptr || aLength <= 0) {
        return ULN_CONN_ATTR_MAX;
    }
    int32_t sLow = 0;
    // The range searched is sLow up to but not including sHigh, so the ending row, whose mKey is
    // null, is never compared.
    int32_t sHigh = ULN_CONN_ATTR_KEYWORD_COUNT;
    while (sLow < sHigh) {
        int32_t sMid = sLow + (sHigh - sLow) / 2;
        int sCmp = compareKeyword(aKeyword, aLength, gUlnConnAttrMap_KEYWORD[sMid].mKey);
        if (sCmp == 0) {
            return gUlnConnAttrMap_KEYWORD[sMid].mConnAttrID;
        }
        if (sCmp < 0) {
            sHigh = sMid;
        } else {
            sLow = sMid + 1;
        }
    }
    return ULN_CONN_ATTR_MAX;
}

uint32_t ulnGetConnAttrIDfromSQL_ATTR_ID(int32_t aSQLAttribute)
{
    for (uint32_t i = 0; i < ULN_CONN_ATTR_MAX; i++) {
        if (gUlnConnAttrTable[i].mSQLAttrID == aSQLAttribute) {
            return i;
        }
    }
    return ULN_CONN_ATTR_MAX;
}

const char *ulnGetConnAttrKEYWORDfromConnAttrId(uint32_t aConnAttrID)
{
    return aConnAttrID < ULN_CONN_ATTR_MAX ? gUlnConnAttrTable[aConnAttrID].mKey : "UNKNOWN";
}

void ulnConnAttrArrInit(ulnConnAttrArr *aArr)
{
    aArr->mArr = nullptr;
    aArr->mLen = 0;
    aArr->mSize = 0;
}

void ulnConnAttrArrReInit(ulnConnAttrArr *aArr)
{
    // Storage and capacity stay, so later adds fill the same block again.
    aArr->mLen = 0;
}

void ulnConnAttrArrFinal(ulnConnAttrArr *aArr)
{
    vqpMemFree(aArr->mArr);
    // Clearing the fields after the free leaves no stale pointer, and the next add allocates
    // afresh.
    ulnConnAttrArrInit(aArr);
}

int32_t ulnConnAttrArrHasId(const ulnConnAttrArr *aArr, uint32_t aConnAttrID)
{
    for (uint32_t i = 0; i < aArr->mLen; i++) {
        if (aArr->mArr[i] == aConnAttrID) {
            return 0;
        }
    }
    return -1;
}

int32_t ulnConnAttrArrAddId(ulnConnAttrArr *aArr, uint32_t aConnAttrID)
{
    // Each id is held once, so repeated adds do not grow the set.
    if (ulnConnAttrArrHasId(aArr, aConnAttrID) == 0) {
        return 0;
    }
    if (aArr->mArr == nullptr) {
        void *sMem = nullptr;
        if (vqpMemCalloc(&sMem, ULN_CONN_ATTR_ARR_FIRST_COUNT, sizeof(uint32_t)) != VQP_RC_SUCCESS) {
            ulnConnAttrArrInit(aArr);
            return -1;
        }
        aArr->mArr = static_cast<uint32_t *>(sMem);
        // Capacity is counted in bytes, not ids: 8 ids of 4 bytes make 32.
        aArr->mSize = ULN_CONN_ATTR_ARR_FIRST_COUNT * sizeof(uint32_t);
        aArr->mLen = 0;
    } else if ((aArr->mLen + 1) * sizeof(uint32_t) > aArr->mSize) {
        void *sMem = aArr->mArr;
        // Capacity doubles when the next id does not fit: the ninth needs 36 bytes of 32, so the
        // block grows to 64, room for 16.
        if (vqpMemRealloc(&sMem, static_cast<size_t>(aArr->mSize) * 2) != VQP_RC_SUCCESS) {
            ulnConnAttrArrFinal(aArr);
            return -1;
        }
        aArr->mArr = static_cast<uint32_t *>(sMem);
        aArr->mSize *= 2;
    }
    aArr->mArr[aArr->mLen++] = aConnAttrID;
    return 0;
}
