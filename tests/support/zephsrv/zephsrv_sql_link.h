// Framing for the SQL mode over any peer link of the communication layer: one request
// message in (its blocks checked for sign, sequence and the last-block mark, compressed
// blocks opened), one reply message out as the blocks the reply writer cut. The link's
// own operations do the transport, so the SQL mode runs over whatever link the server
// accepted. Used by one connection thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cm/cmi/cmi.h"
#include "support/zephsrv/zephsrv_sql_session.h"

namespace zeph::test::sql {

class SqlLink {
public:
    SqlLink(cmiLink *aLink, SqlShared &aShared, std::function<bool()> aStopping);
    ~SqlLink();
    SqlLink(const SqlLink &) = delete;
    SqlLink &operator=(const SqlLink &) = delete;

    // One request message. False when the client left, the framing broke or time ran out.
    bool read(std::vector<uint8_t> *aPayload);
    // One reply message; with aBreakOff only its first block goes, unmarked as last.
    bool send(const std::vector<std::vector<uint8_t>> &aBlocks, bool aBreakOff);
    void reset();  // ends the connection with a reset instead of an orderly close
    void setSessionId(uint16_t aId) { mSessionId = aId; }

private:
    cmnLinkPeer          *mLink;
    SqlShared            &mShared;
    std::function<bool()> mStopping;
    cmbBlock             *mBlock = nullptr;
    uint32_t              mReadSeq = 0;
    uint32_t              mWriteSeq = 0;
    uint16_t              mSessionId = 0;
};

} // namespace zeph::test::sql
