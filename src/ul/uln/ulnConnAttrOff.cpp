// Switching off a connection attribute whose server property the server does not know:
// the attribute is reset and later sets of it are accepted without effect until the
// next connect on the handle.
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnObject.h"
#include "ul/uln/ulnProperty.h"

// Maps a server property to the connection attribute that carries it, puts that attribute's field
// in aDbc back to zero or an empty text, and records the attribute's id in mConnAttrOff, the set
// ulnConnAttrArrHasId searches. The field is cleared before the id is added, so when the add fails
// the caller gets -1 with the field already cleared. A property with no attribute to switch off
// posts HY000 and returns -1 before the set is touched.
int32_t ulnSetConnectAttrOff(ulnFnContext *aFnContext, ulnDbc *aDbc, uint32_t aPropertyId)
{
    uint32_t sAttribute = 0;
    ulnShardDbcContext *sShard = &aDbc->mShardDbcCxt;
    switch (aPropertyId) {
    case ULN_PROPERTY_ISOLATION_LEVEL:
        aDbc->mTxnIsolation = 0;
        sAttribute = ULN_CONN_ATTR_TXN_ISOLATION;
        break;
    case ULN_PROPERTY_LOB_CACHE_THRESHOLD:
        aDbc->mLobCacheThreshold = 0;
        sAttribute = ULN_CONN_ATTR_LOB_CACHE_THRESHOLD;
        break;
    case ULN_PROPERTY_SHARD_LINKER_TYPE:
        sShard->mShardLinkerType = 0;
        sAttribute = ULN_CONN_ATTR_SHARD_LINKER_TYPE;
        break;
    case ULN_PROPERTY_SHARD_NODE_NAME:
        sShard->mShardTargetDataNodeName[0] = '\0';
        sAttribute = ULN_CONN_ATTR_SHARD_NODE_NAME;
        break;
    case ULN_PROPERTY_SHARD_PIN:
        sShard->mShardPin = 0;
        sAttribute = ULN_CONN_ATTR_SHARD_PIN;
        break;
    case ULN_PROPERTY_SHARD_META_NUMBER:
        sShard->mShardMetaNumber = 0;
        sAttribute = ULN_CONN_ATTR_SHARD_META_NUMBER;
        break;
    case ULN_PROPERTY_SHARD_CLIENT:
        sShard->mShardClient = 0;
        sAttribute = ULN_CONN_ATTR_SHARD_CLIENT;
        break;
    case ULN_PROPERTY_SHARD_SESSION_TYPE:
        sShard->mShardSessionType = 0;
        sAttribute = ULN_CONN_ATTR_SHARD_SESSION_TYPE;
        break;
    // No field of the connection is cleared here; only the id goes into the set.
    case ULN_PROPERTY_MESSAGE_CALLBACK:
        sAttribute = ULN_CONN_ATTR_MESSAGE_CALLBACK;
        break;
    case ULN_PROPERTY_GLOBAL_TRANSACTION_LEVEL:
        (void)ulnError(aFnContext, ULN_EI_HY000_INCOMPATIBLE, "GLOBAL_TRANSACTION_LEVEL");
        return -1;
    case ULN_PROPERTY_SHARD_CLIENT_CONNECTION_REPORT:
        (void)ulnError(aFnContext, ULN_EI_HY000_INCOMPATIBLE, "SHARD_CLIENT_CONNECTION_REPORT");
        return -1;
    default:
        (void)ulnError(aFnContext, ULN_EI_HY000_INCOMPATIBLE, "UNKNOWN");
        return -1;
    }
    // An id already held also gives 0, so switching the same property off twice succeeds. On -1
    // the set has lost the ids it held before, too.
    if (ulnConnAttrArrAddId(&aDbc->mConnAttrOff, sAttribute) != 0) {
        (void)ulnError(aFnContext, ULN_EI_HY001_MEMORY, "ulnSetConnectAttrOff");
        return -1;
    }
    return 0;
}
