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

class SqlLink : public SrvWire {
public:
    SqlLink(cmiLink *aLink, int32_t aLinkImpl, SqlShared &aShared);
    ~SqlLink() override;
    SqlLink(const SqlLink &) = delete;
    SqlLink &operator=(const SqlLink &) = delete;

    bool    read(std::vector<uint8_t> *aPayload, const std::function<bool()> &aLeaving) override;
    bool    send(const std::vector<std::vector<uint8_t>> &aBlocks, bool aBreakOff) override;
    void    reset() override;  // a reset instead of an orderly close
    void    close() override;  // the link's own shutdown
    void    setSessionId(uint16_t aId) override { mSessionId = aId; }
    int32_t linkImpl() const override { return mLinkImpl; }

private:
    cmnLinkPeer          *mLink;
    int32_t               mLinkImpl;
    SqlShared            &mShared;
    cmbBlock             *mBlock = nullptr;
    uint32_t              mReadSeq = 0;
    uint32_t              mWriteSeq = 0;
    uint16_t              mSessionId = 0;
};

} // namespace zeph::test::sql
