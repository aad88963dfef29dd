// RMIDs opened and closed on threads of their own while another thread keeps enlisting
// fresh handles in whichever XA connection is newest: the list, the records and the
// enlisted handles' links stay sound (run under ASan and ThreadSanitizer).
#include "ul/ulx/ulx_test_tm.h"

#include <atomic>
#include <thread>

#include "ul/ulx/ulx.h"

using namespace zeph::test;

namespace {

class XaThreadsTest : public XaServerTest {};

TEST_F(XaThreadsTest, OpenAndCloseRaceWithEnlisting)
{
    constexpr int kRounds = 8;
    std::atomic<int>  sRunning{2};
    std::atomic<int>  sEnlisted{0};
    std::atomic<bool> sOpenFailed{false};
    const std::string sOpen = openString();
    auto sCycle = [&](int aRmid) {
        for (int i = 0; i < kRounds; i++) {
            std::string sText = sOpen;
            if (kRm.mOpen(sText.data(), aRmid, TMNOFLAGS) != XA_OK ||
                kRm.mClose(nullptr, aRmid, TMNOFLAGS) != XA_OK) {
                sOpenFailed = true;
            }
        }
        sRunning--;
    };
    std::thread sFirst(sCycle, 21);
    std::thread sSecond(sCycle, 22);
    std::thread sEnlister([&] {
        while (sRunning.load() > 0) {
            SQLHDBC sDbc = nullptr;
            if (SQLAllocHandle(SQL_HANDLE_DBC, mEnv, &sDbc) != SQL_SUCCESS) {
                continue;
            }
            SQLRETURN sRc = SQLSetConnectAttr(sDbc, SQL_ATTR_ENLIST_IN_XA, reinterpret_cast<SQLPOINTER>(1), 0);
            if (sRc == SQL_SUCCESS) {
                sEnlisted++;
            } else {
                EXPECT_EQ(diagOf(SQL_HANDLE_DBC, sDbc).substr(0, 5), "HY011");
            }
            EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, sDbc), SQL_SUCCESS);
        }
    });
    sFirst.join();
    sSecond.join();
    sEnlister.join();
    EXPECT_FALSE(sOpenFailed.load());
    ulxXaConnection *sRecord = nullptr;
    EXPECT_EQ(ulxGetFirstConnection(&sRecord), -1);
    // Not a requirement of the race, only a sign that both paths ran.
    RecordProperty("enlisted", sEnlisted.load());
}

} // namespace
