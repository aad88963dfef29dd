// Feeds a connected driver a server's reply stream of arbitrary bytes: the peer answers
// each request message of a fixed session (connect, query, fetch, prepare and execute,
// a LOB's length and a range of it, free, disconnect) with the input's next reply
// message. Nothing the peer sends may crash the driver, overrun or leak memory, or make
// a call wait for data that will never come: a driver that waits on the peer while the
// peer waits on it aborts the target.
//
// Input: the peer's script (uln_test_peer.h): records of a flags byte, a big-endian
// 16-bit length and the block's payload. The seeds are sessions recorded against the SQL
// test server (ulnHostile_test with ZEPH_REPLY_SEED_DIR=<dir> writes fresh ones).
#include <poll.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "ul/uln/fuzz/ulnReplyPath_session.h"
#include "ul/uln/uln_test_peer.h"

namespace {

// Long enough for the slowest sanitizer build between two requests of the session.
constexpr int kQuietMs = 5000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *aData, size_t aSize)
{
    static SQLHENV  sEnv = nullptr;
    static uint16_t sPort = 0;
    static int      sListen = -1;
    if (sEnv == nullptr) {
        if (SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &sEnv) != SQL_SUCCESS ||
            (sListen = zeph::test::peerListen(&sPort)) < 0) {
            abort();
        }
    }
    std::vector<zeph::test::ScriptBlock> sScript = zeph::test::parseScript(aData, aSize);
    bool        sAnswered = true;
    std::thread sPeer([&] {
        if (!zeph::test::peerWait(sListen, kQuietMs)) {
            return;  // the driver never connected
        }
        int sFd = ::accept(sListen, nullptr, nullptr);
        if (sFd >= 0) {
            sAnswered = zeph::test::serveScript(sFd, sScript, kQuietMs);
        }
    });
    zeph::test::runReplyPathSession(sEnv, sPort);
    sPeer.join();
    if (!sAnswered) {
        fprintf(stderr, "the driver waited on the peer while the peer waited on it\n");
        abort();
    }
    return 0;
}
