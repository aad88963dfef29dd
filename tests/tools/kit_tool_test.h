// The kit's precompiled programs run as a user runs them: child processes with a clean
// environment (HOST, PORT, DBUSER, DBPASS and a temporary ZEPHALON_HOME, nothing else of
// ours), their files in a temporary directory and a time limit on each run, against the
// SQL test server in this process. The server holds the tables the programs work on:
// HISTORY, ORDERS and LINEITEM with the benchmark's column names, orders 1..N each with
// (key % 3) + 2 line items.
#pragma once

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cm/cmp/cmp.h"
#include "support/zeph_test_support.h"
#include "support/zephsrv/zephsrv_sql.h"
#include "support/zephsrv/zephsrv_sqlite_rows.h"
#include "ul/uln/ulnStart.h"

namespace zeph::test {

// The tables of the kit's programs, with orders 1..aOrders.
inline std::string kitTablesSql(int aOrders)
{
    return "CREATE TABLE HISTORY (H_P_KEY BIGINT, H_S_KEY BIGINT, H_O_KEY BIGINT, H_L_KEY BIGINT, H_DELTA BIGINT);"
           "CREATE TABLE ORDERS (O_ORDERKEY BIGINT PRIMARY KEY, O_CUSTKEY INTEGER, O_ORDERSTATUS CHAR(1),"
           " O_TOTALPRICE DOUBLE, O_ORDERDATE DATE, O_ORDERPRIORITY CHAR(15), O_CLERK CHAR(15),"
           " O_SHIPPRIORITY INTEGER, O_COMMENT VARCHAR(79));"
           "CREATE TABLE LINEITEM (L_ORDERKEY BIGINT, L_PARTKEY INTEGER, L_SUPPKEY INTEGER, L_LINENUMBER INTEGER,"
           " L_QUANTITY DOUBLE, L_EXTENDEDPRICE DOUBLE, L_DISCOUNT DOUBLE, L_TAX DOUBLE, L_RETURNFLAG CHAR(1),"
           " L_LINESTATUS CHAR(1), L_SHIPDATE DATE, L_COMMITDATE DATE, L_RECEIPTDATE DATE,"
           " L_SHIPINSTRUCT CHAR(25), L_SHIPMODE CHAR(10), L_COMMENT VARCHAR(44),"
           " PRIMARY KEY (L_ORDERKEY, L_LINENUMBER));"
           "WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < " +
           std::to_string(aOrders) +
           ") INSERT INTO ORDERS SELECT k, k % 1000 + 1, 'O', k * 10.5, '1995-01-01', '1-URGENT', 'Clerk#1', 0,"
           " 'order ' || k FROM n;"
           "WITH RECURSIVE l(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM l WHERE n < 4)"
           " INSERT INTO LINEITEM SELECT O_ORDERKEY, n * 7, n * 3, n, n, n * 100.0, 0.05, 0.08, 'N', 'O',"
           " '1995-02-01', '1995-02-10', '1995-02-20', 'NONE', 'MAIL', 'item' FROM ORDERS, l"
           " WHERE n <= O_ORDERKEY % 3 + 2;";
}

struct ToolRun {
    int         mExitCode = -1;  // -1 when it did not exit normally
    int         mSignal = 0;     // the signal that ended it, if one did
    bool        mTimedOut = false;
    std::string mOut;
    std::string mErr;
};

// A run started and not yet waited for: its process and the read ends of its output.
struct ToolChild {
    pid_t mPid = -1;
    int   mOut = -1;
    int   mErr = -1;
};

class KitToolTest : public ::testing::Test {
protected:
    virtual void configure(SqlServerConfig &aConfig) const { (void)aConfig; }
    virtual int  orders() const { return 20; }

    void SetUp() override
    {
        // The driver start also starts the communication layer the server runs on.
        ASSERT_EQ(ulnInitialize(), 0);
        SqlServerConfig sConfig;
        sConfig.mInitSql = kitTablesSql(orders());
        sConfig.mLifetimeMs = kSrvNoLifetime;
        configure(sConfig);
        mServer = std::make_unique<ZephSqlServer>(sConfig);
        ASSERT_TRUE(mServer->start()) << mServer->error();
    }

    void TearDown() override
    {
        mServer.reset();
        (void)ulnFinalize();
    }

    // The environment a run gets: the settings of a user of this server and nothing else
    // but the sanitizers' options.
    std::map<std::string, std::string> environment() const
    {
        std::map<std::string, std::string> sEnv = {
            {"HOST", "127.0.0.1"},
            {"PORT", std::to_string(mServer->port())},
            {"DBUSER", "sys"},
            {"DBPASS", "manager"},
            {"ZEPHALON_HOME", (mDir.path() / "home").string()},
        };
        for (const char *sName : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "LSAN_OPTIONS"}) {
            if (const char *sValue = getenv(sName)) {
                sEnv[sName] = sValue;
            }
        }
        return sEnv;
    }

    // Runs aProgram with aArgs in the environment above, changed by aChanges (a value of
    // nullopt removes the variable), for at most aLimit.
    ToolRun run(const std::string &aProgram, const std::vector<std::string> &aArgs,
                 const std::map<std::string, std::optional<std::string>> &aChanges = {},
                 std::chrono::seconds aLimit = std::chrono::seconds(120)) const
    {
        return finish(start(aProgram, aArgs, aChanges), aProgram, aLimit);
    }

    // Starts aProgram as run() does, without waiting for it.
    ToolChild start(const std::string &aProgram, const std::vector<std::string> &aArgs,
                    const std::map<std::string, std::optional<std::string>> &aChanges = {}) const
    {
        std::map<std::string, std::string> sEnv = environment();
        for (const auto &[sName, sValue] : aChanges) {
            if (sValue.has_value()) {
                sEnv[sName] = *sValue;
            } else {
                sEnv.erase(sName);
            }
        }
        std::vector<std::string> sArgStrings = {aProgram};
        sArgStrings.insert(sArgStrings.end(), aArgs.begin(), aArgs.end());
        std::vector<std::string> sEnvStrings;
        for (const auto &[sName, sValue] : sEnv) {
            sEnvStrings.push_back(sName + "=" + sValue);
        }
        std::vector<char *> sArgv, sEnvp;
        for (std::string &s : sArgStrings) {
            sArgv.push_back(s.data());
        }
        for (std::string &s : sEnvStrings) {
            sEnvp.push_back(s.data());
        }
        sArgv.push_back(nullptr);
        sEnvp.push_back(nullptr);

        ToolChild sChild;
        int       sOut[2], sErr[2];
        if (pipe(sOut) != 0 || pipe(sErr) != 0) {
            ADD_FAILURE() << "pipe";
            return sChild;
        }
        (void)mkdir((mDir.path() / "home").c_str(), 0700);
        pid_t sPid = fork();
        if (sPid == 0) {
            if (mKeepPermissions) {
                (void)prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);  // fails where it was never had
            }
            (void)chdir(mDir.path().c_str());
            dup2(sOut[1], 1);
            dup2(sErr[1], 2);
            close(sOut[0]);
            close(sOut[1]);
            close(sErr[0]);
            close(sErr[1]);
            execve(sArgv[0], sArgv.data(), sEnvp.data());
            _exit(127);
        }
        close(sOut[1]);
        close(sErr[1]);
        sChild = {sPid, sOut[0], sErr[0]};
        return sChild;
    }

    // Collects a started run's output until it ends, for at most aLimit, and waits for it.
    ToolRun finish(const ToolChild &aChild, const std::string &aProgram,
                   std::chrono::seconds aLimit = std::chrono::seconds(120)) const
    {
        ToolRun sRun;
        if (aChild.mPid < 0) {
            return sRun;
        }
        const pid_t   sPid = aChild.mPid;
        const auto    sDeadline = std::chrono::steady_clock::now() + aLimit;
        struct pollfd sFds[2] = {{aChild.mOut, POLLIN, 0}, {aChild.mErr, POLLIN, 0}};
        std::string  *sInto[2] = {&sRun.mOut, &sRun.mErr};
        int           sOpen = 2;
        while (sOpen > 0) {
            auto sLeft = std::chrono::duration_cast<std::chrono::milliseconds>(sDeadline -
                                                                                std::chrono::steady_clock::now());
            if (sLeft.count() <= 0) {
                sRun.mTimedOut = true;
                kill(sPid, SIGKILL);
                break;
            }
            if (poll(sFds, 2, (int)sLeft.count()) < 0 && errno != EINTR) {
                break;
            }
            for (int i = 0; i < 2; i++) {
                if (sFds[i].fd >= 0 && (sFds[i].revents & (POLLIN | POLLHUP)) != 0) {
                    char    sBuf[4096];
                    ssize_t n = read(sFds[i].fd, sBuf, sizeof(sBuf));
                    if (n > 0) {
                        sInto[i]->append(sBuf, (size_t)n);
                    } else {
                        close(sFds[i].fd);
                        sFds[i].fd = -1;
                        sOpen--;
                    }
                }
            }
        }
        for (struct pollfd &sFd : sFds) {
            if (sFd.fd >= 0) {
                close(sFd.fd);
            }
        }
        int sStatus = 0;
        waitpid(sPid, &sStatus, 0);
        if (WIFEXITED(sStatus)) {
            sRun.mExitCode = WEXITSTATUS(sStatus);
        } else if (WIFSIGNALED(sStatus)) {
            sRun.mSignal = WTERMSIG(sStatus);
        }
        EXPECT_FALSE(sRun.mTimedOut) << aProgram << " ran out of time";
        return sRun;
    }

    // The rows SQLite holds for a query, joined by newlines.
    std::string rows(const std::string &aSql) const
    {
        std::string sText;
        for (const std::string &sRow : sqliteRows(mServer->databasePath(), aSql)) {
            sText += sRow + "\n";
        }
        return sText;
    }

    // Whether any request of a session reached the server.
    bool connected() const { return !mServer->sessionLog().empty(); }

    TempDir                        mDir;
    std::unique_ptr<ZephSqlServer> mServer;
    // Whether the programs run without the power to override file permissions, so that
    // run by root too they find a folder without write permission taking no new file.
    bool mKeepPermissions = false;
};

} // namespace zeph::test
