// The SQL mode seen from a client that frames and encodes its requests by hand over the
// communication layer's links: sessions, statements, arrays, fetches, transactions,
// savepoints, cancel, errors and deliberate faults, with rows checked against SQLite
// reading the same database.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <cstring>
#include <map>
#include <thread>

#include "cm/cm_test_support.h"
#include "cm/cmp/cmp.h"
#include "support/zeph_test_support.h"
#include "support/zephsrv/zephsrv_sql_session.h"
#include "support/zephsrv/zephsrv_sqlite_rows.h"

using zeph::test::currentError;
using zeph::test::SqlFault;
using zeph::test::SqlFaultRule;
using zeph::test::SqlServerConfig;
using zeph::test::ZephSqlServer;
using namespace zeph::test::sql;

namespace {

// How long the test client waits for a reply it expects: far beyond what a reply takes on a
// loaded machine, so that only a reply that never comes runs out of it.
constexpr int64_t kReplyWaitUs = std::chrono::microseconds(zeph::test::kLoadedMachineBound).count();

// Request bytes, big-endian, written here and not with the server's codec.
struct Req {
    std::string mBytes;
    Req &u8(uint64_t v) { return put(v, 1); }
    Req &u16(uint64_t v) { return put(v, 2); }
    Req &u32(uint64_t v) { return put(v, 4); }
    Req &u64(uint64_t v) { return put(v, 8); }
    Req &raw(const std::string &s) { mBytes += s; return *this; }
    Req &put(uint64_t v, int w)
    {
        for (int i = w - 1; i >= 0; i--) {
            mBytes.push_back((char)(uint8_t)(v >> (8 * i)));
        }
        return *this;
    }
};

Req connectEx(const std::string &aUser = "sys", const std::string &aPassword = "manager")
{
    return Req().u8(78).u16(0).u16(aUser.size()).raw(aUser).u16(aPassword.size()).raw(aPassword).u16(0);
}
Req prepare(const std::string &aSql, uint32_t aStmt = 0, uint8_t aMode = 0)
{
    return Req().u8(12).u32(aStmt).u8(aMode).u32(aSql.size()).raw(aSql);
}
Req execute(uint32_t aStmt, uint32_t aRow, uint8_t aOption) { return Req().u8(85).u32(aStmt).u32(aRow).u8(aOption); }
Req columnInfo(uint32_t aStmt) { return Req().u8(16).u32(aStmt).u16(0).u16(0); }
Req fetch(uint32_t aStmt, uint32_t aRows) { return Req().u8(80).u32(aStmt).u16(0).u32(aRows).u16(0).u16(0).u64(0); }
Req transaction(uint8_t aType) { return Req().u8(45).u8(aType); }
Req savepoint(uint8_t aOp, const std::string &aName) { return Req().u8(aOp).u32(aName.size()).raw(aName); }
Req setProperty(uint16_t aId, const std::string &aValue) { return Req().u8(81).u16(aId).u32(aValue.size()).raw(aValue); }
// Types and precisions of the markers in order; each an input (1) unless aInOut says.
Req paramInfo(uint32_t aStmt, const std::vector<std::pair<int32_t, uint32_t>> &aTypes,
              const std::vector<uint8_t> &aInOut = {})
{
    Req sReq = Req().u8(25).u32(aStmt).u16(aTypes.size());
    for (size_t i = 0; i < aTypes.size(); i++) {
        sReq.u16(i + 1).u32((uint32_t)aTypes[i].first).u32(0).u8(1).u32(aTypes[i].second).u32(0).u8(
            i < aInOut.size() ? aInOut[i] : 1);
    }
    return sReq;
}
// The LOB writes through a locator: the whole value from offset 0, in one piece.
std::vector<Req> lobPut(uint64_t aLocator, const std::string &aValue)
{
    return {Req().u8(51).u64(aLocator).u32(0).u32(aValue.size()),
            Req().u8(53).u64(aLocator).u32(aValue.size()).raw(aValue), Req().u8(54).u64(aLocator)};
}
// An XA request of resource manager 1 on the branch of format 1 whose global id is aGtrid
// (no qualifier).
constexpr uint8_t kXaStart = 3, kXaEnd = 4, kXaPrepare = 5, kXaCommit = 6, kXaRollback = 7;
constexpr uint64_t kTmSuspend = 0x02000000, kTmResume = 0x08000000, kTmOnePhase = 0x40000000;
Req xa(uint8_t aMode, const std::string &aGtrid, uint64_t aFlags = 0)
{
    return Req().u8(63).u8(aMode).u32(1).u64(aFlags).u64(0).u64(1).u64(aGtrid.size()).u64(0).raw(
        aGtrid + std::string(128 - aGtrid.size(), '\0'));
}
Req paramData(uint32_t aStmt, uint32_t aFirst, uint32_t aLast, uint8_t aOption, const std::string &aData)
{
    return Req().u8(83).u32(aStmt).u32(aFirst).u32(aLast).u8(aOption).u64(aData.size()).raw(aData);
}

// One reply operation, read here from its layout.
struct Op {
    uint8_t                  mOp = 0;
    std::vector<int64_t>     mF;      // the integer fields in order
    std::string              mBytes;  // the variable bytes (message, row, text)
    std::vector<int32_t>     mTypes;  // column types of a column list
    std::vector<std::pair<int64_t, int64_t>> mSizes;  // their precisions and scales
    std::vector<std::string> mNames;  // display names of a column list
};

struct Reply {
    std::vector<Op>      mOps;
    std::vector<size_t>  mBlockEnds;  // offsets in the joined payload where blocks ended
    std::vector<std::pair<size_t, size_t>> mFixed;  // ranges a block must not end inside
    uint16_t             mSessionId = 0;
    bool                 mOk = false;
    std::string          mError;
};

class Reader {
public:
    explicit Reader(const std::string &aBytes) : mBytes(aBytes) {}
    uint64_t get(int w)
    {
        uint64_t v = 0;
        for (int i = 0; i < w; i++) {
            v = v << 8 | (uint8_t)mBytes.at(mPos++);
        }
        return v;
    }
    std::string take(size_t n)
    {
        std::string s = mBytes.substr(mPos, n);
        if (s.size() != n) {
            throw std::out_of_range("short");
        }
        mPos += n;
        return s;
    }
    size_t pos() const { return mPos; }
    bool   done() const { return mPos >= mBytes.size(); }

private:
    const std::string &mBytes;
    size_t             mPos = 0;
};

void parseEntries(Reader &r, Op *aOp, size_t aCount, Reply *aReply)
{
    for (size_t i = 0; i < aCount; i++) {
        size_t sStart = r.pos();
        aOp->mTypes.push_back((int32_t)r.get(4));
        r.get(4), r.get(1);
        int64_t sPrecision = (int64_t)r.get(4);
        aOp->mSizes.emplace_back(sPrecision, (int32_t)r.get(4));
        r.get(1);
        for (int n = 0; n < 7; n++) {
            std::string sName = r.take(r.get(1));
            if (n == 0) {
                aOp->mNames.push_back(sName);
            }
        }
        aReply->mFixed.push_back({sStart, r.pos()});
    }
}

// Parses the joined reply, recording which byte ranges are fixed parts.
void parse(const std::string &aBytes, Reply *aReply)
{
    Reader r(aBytes);
    while (!r.done()) {
        Op     sOp;
        size_t sStart = r.pos();
        sOp.mOp       = (uint8_t)r.get(1);
        auto f        = [&](int w) { sOp.mF.push_back((int64_t)r.get(w)); };
        auto fixedEnd = [&] { aReply->mFixed.push_back({sStart, r.pos()}); };
        switch (sOp.mOp) {
        case 0: f(4); fixedEnd(); sOp.mBytes = r.take((size_t)sOp.mF[0]); break;
        case 1: f(1), f(4), f(4), f(2); fixedEnd(); sOp.mBytes = r.take((size_t)sOp.mF[3]); break;
        case 7: case 11: case 26: case 42: case 44: case 46: case 52: case 55: case 77: case 102: case 104:
        case 106:
            fixedEnd();
            break;
        case 29: f(4), f(4), f(4); fixedEnd(); sOp.mBytes = r.take((size_t)sOp.mF[2]); break;
        case 62: f(1), f(4); fixedEnd(); break;
        case 9: {
            f(2);
            int64_t id = sOp.mF[0];
            if (id == 16 || id == 18 || id == 20 || id == 21) {
                sOp.mBytes = r.take(r.get(4));
            } else {
                f(id == 6 || id == 7 || id == 22 || id == 34 ? 1 : 4);
            }
            fixedEnd();
            break;
        }
        case 13: f(4), f(4), f(2), f(2); fixedEnd(); break;
        case 17: f(4), f(2), f(2); parseEntries(r, &sOp, 1, aReply); fixedEnd(); break;
        case 18: f(4), f(2), f(2); fixedEnd(); parseEntries(r, &sOp, (size_t)sOp.mF[2], aReply); break;
        case 22: f(4), f(2), f(4), f(4), f(1), f(4), f(4), f(1), f(1); fixedEnd(); break;
        case 37: case 40: f(4), f(2); fixedEnd(); break;
        case 38: f(4); fixedEnd(); sOp.mBytes = r.take((size_t)sOp.mF[0]); break;
        case 73: sOp.mBytes = r.take(5); fixedEnd(); break;
        case 79: f(4), f(4), f(4), f(8); fixedEnd(); break;
        case 84: f(4), f(4), f(4), f(2), f(8), f(8); fixedEnd(); break;
        case 86: f(4), f(4), f(2), f(8), f(8); fixedEnd(); break;
        default: throw std::out_of_range("unknown reply operation " + std::to_string(sOp.mOp));
        }
        aReply->mOps.push_back(sOp);
    }
}

struct Client {
    cmiLink  *mLink = nullptr;
    cmbBlock *mBlock = nullptr;
    uint32_t  mSendSeq = 0, mRecvSeq = 0;
    bool      mConnected = false;

    explicit Client(const ZephSqlServer &aServer, size_t aListener = 0)
        : Client(aServer.linkImpl(aListener), aServer.connectArg(aListener))
    {
    }
    Client(int32_t aLinkImpl, cmiConnectArg aArg)
    {
        EXPECT_EQ(cmiAllocLink(&mLink, CMN_LINK_TYPE_PEER_CLIENT, aLinkImpl), 0) << currentError();
        mConnected = peer()->mPeerOp->mConnect(peer(), &aArg, 2000000, 13) == 0;
        EXPECT_EQ(peer()->mPeerOp->mAllocBlock(peer(), &mBlock), 0);
    }
    ~Client()
    {
        peer()->mPeerOp->mFreeBlock(peer(), mBlock);
        (void)cmiFreeLink(mLink);
    }
    cmnLinkPeer *peer() { return static_cast<cmnLinkPeer *>(mLink); }

    // One request message, in blocks of at most aBlock payload bytes.
    bool send(const std::vector<Req> &aRequests, size_t aBlock = 32752)
    {
        std::string sAll;
        for (const Req &sReq : aRequests) {
            sAll += sReq.mBytes;
        }
        for (size_t sAt = 0; sAt < sAll.size() || sAt == 0; sAt += aBlock) {
            size_t sLength = std::min(aBlock, sAll.size() - sAt);
            memcpy(mBlock->mData + CMP_HEADER_SIZE, sAll.data() + sAt, sLength);
            mBlock->mCursor   = (uint16_t)(CMP_HEADER_SIZE + sLength);
            mBlock->mDataSize = mBlock->mCursor;
            cmpHeader sHeader;
            cmpHeaderInitialize(&sHeader);
            sHeader.mSerialNo = mSendSeq++ | (sAt + sLength >= sAll.size() ? CMP_HEADER_SERIAL_LAST : 0);
            cmpHeaderWrite(&sHeader, mBlock);
            if (peer()->mPeerOp->mSend(peer(), mBlock) != 0) {
                return false;
            }
            if (sAt + sLength >= sAll.size()) {
                break;
            }
        }
        return true;
    }

    Reply recv(int64_t aTimeoutUs = kReplyWaitUs)
    {
        Reply       sReply;
        std::string sAll;
        for (;;) {
            cmpHeader sHeader;
            mBlock->mDataSize = 0;
            mBlock->mCursor   = 0;
            if (peer()->mPeerOp->mRecv(peer(), &mBlock, &sHeader, aTimeoutUs) != 0) {
                sReply.mError = currentError();
                return sReply;
            }
            EXPECT_EQ(sHeader.mSerialNo & CMP_HEADER_SERIAL_MASK, mRecvSeq++);
            sReply.mSessionId = sHeader.mLayout7.mSessionID;
            sAll.append(reinterpret_cast<char *>(mBlock->mData) + CMP_HEADER_SIZE, sHeader.mPayloadLength);
            sReply.mBlockEnds.push_back(sAll.size());
            if (cmpHeaderIsLastBlock(&sHeader) == VQP_TRUE) {
                break;
            }
        }
        try {
            parse(sAll, &sReply);
            sReply.mOk = true;
        } catch (const std::out_of_range &e) {
            sReply.mError = e.what();
        }
        return sReply;
    }

    Reply call(const std::vector<Req> &aRequests)
    {
        EXPECT_TRUE(send(aRequests));
        return recv();
    }

    uint32_t login()
    {
        Reply sHello = call({Req().u8(72).u8(1).u8(7).u8(1).u8(7).u8(0)});
        EXPECT_TRUE(sHello.mOk && sHello.mOps.size() == 1 && sHello.mOps[0].mOp == 73) << sHello.mError;
        Reply sReply = call({connectEx()});
        EXPECT_TRUE(sReply.mOk && sReply.mOps.size() == 1 && sReply.mOps[0].mOp == 79) << sReply.mError;
        return sReply.mOk && !sReply.mOps.empty() && !sReply.mOps[0].mF.empty() ? (uint32_t)sReply.mOps[0].mF[0] : 0;
    }
};

// The reply's operations in order, an XA result with its code.
std::string opcodes(const Reply &aReply)
{
    std::string sText;
    for (const Op &sOp : aReply.mOps) {
        sText += (sText.empty() ? "" : " ") + std::to_string(sOp.mOp);
        if (sOp.mOp == kOpXaResult) {
            sText += "(" + std::to_string((int32_t)sOp.mF[1]) + ")";  // the XA code
        }
    }
    return aReply.mOk ? sText : "failed: " + aReply.mError;
}

// A table w of 40 rows: an id and a body of aBodyBytes letters.
SqlServerConfig wideRows(int aBodyBytes)
{
    SqlServerConfig sConfig;
    sConfig.mInitSql = "CREATE TABLE w (id INTEGER, body VARCHAR(4000));"
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40) "
                       "INSERT INTO w SELECT i, printf('%.*c', " + std::to_string(aBodyBytes) + ", 'a') FROM n;";
    return sConfig;
}

// A table lb of a key and a CLOB, whose LOB parameters bound by value get locators.
SqlServerConfig lobTable()
{
    SqlServerConfig sConfig;
    sConfig.mInitSql = "CREATE TABLE lb (k INTEGER PRIMARY KEY, l CLOB);";
    return sConfig;
}

// Runs aSql, whose one marker is a CLOB bound by value; false (the replies shown) unless
// the execution gave the one locator, which *aLocator then holds.
::testing::AssertionResult runWithLocator(Client &aClient, const std::string &aSql, uint64_t *aLocator)
{
    Reply sRun = aClient.call({prepare(aSql), paramInfo(0, {{40, 0}}, {4}), execute(0, 1, 1)});
    if (opcodes(sRun) != "13 26 29 86" || sRun.mOps[2].mBytes.size() != 17) {
        return ::testing::AssertionFailure() << aSql << ": replies " << opcodes(sRun) << ", not one locator";
    }
    *aLocator = Reader(sRun.mOps[2].mBytes).get(8);
    return ::testing::AssertionSuccess();
}

// Runs aSql, a statement that answers nothing but its execution.
void runStatement(Client &aClient, const std::string &aSql)
{
    Reply sReply = aClient.call({prepare(aSql), execute(0, 1, 1)});
    EXPECT_EQ(opcodes(sReply), "13 86") << aSql << ": " << (sReply.mOps.size() > 1 ? sReply.mOps[1].mBytes : "");
}

// Inserts key aKey into lb with its CLOB bound by value.
::testing::AssertionResult insertWithLocator(Client &aClient, int aKey, uint64_t *aLocator)
{
    return runWithLocator(aClient, "INSERT INTO lb (k, l) VALUES (" + std::to_string(aKey) + ", ?)", aLocator);
}

// A raw value of a column of the given type, as text the way SQLite shows it.
std::string rawText(Reader &r, int32_t aType)
{
    switch (aType) {
    case 1: case 12: case 20001: case 20003: return r.take(r.get(2));
    case 4: { int64_t v = (int32_t)r.get(4); return v == INT32_MIN ? "NULL" : std::to_string(v); }
    case -5: { int64_t v = (int64_t)r.get(8); return v == INT64_MIN ? "NULL" : std::to_string(v); }
    case 2: case 6: {
        std::string sBody = r.take(r.get(1)), sText;
        return sBody.empty() ? "NULL" : sqlNumericToText(sBody, &sText) ? sText : "bad numeric";
    }
    case 8: {
        uint64_t sBits = r.get(8);
        double   d;
        memcpy(&d, &sBits, 8);
        char sText[40];
        snprintf(sText, sizeof(sText), "%.15g", d);
        std::string sShown = sText;  // as SQLite shows a REAL: always with a point
        if (sShown.find_first_of(".en") == std::string::npos) {
            sShown += ".0";
        }
        return (sBits >> 52 & 0x7FF) == 0x7FF ? "NULL" : sShown;
    }
    case 9: {
        std::string sText;
        return sqlDateToText(r.take(8), &sText) ? sText : "NULL";
    }
    default: return "type " + std::to_string(aType);
    }
}

using zeph::test::sqliteRows;

const std::string kProgram = std::string(ZEPH_BINARY_DIR) + "/tests/support/zephsrv/zephsrv_server";

// The server program running in a child process, with the lines it printed at start.
// Should the test die first, the child gets SIGTERM.
class ServerProcess {
public:
    ~ServerProcess()
    {
        if (mPid > 0) {
            (void)kill(mPid, SIGKILL);
            (void)waitpid(mPid, nullptr, 0);
        }
    }
    // Starts the program with aArgs and reads aLines lines of its output.
    bool start(const std::vector<std::string> &aArgs, size_t aLines)
    {
        int sOutput = -1;
        mPid = zeph::test::zephSpawnProgram(kProgram, aArgs, &sOutput);
        if (mPid < 0) {
            return false;
        }
        mLines = zeph::test::zephReadLines(sOutput, aLines);
        return mLines.size() == aLines;
    }
    bool running() const { return mPid > 0 && waitpid(mPid, nullptr, WNOHANG) == 0; }
    // Sends aSignal and waits: the exit status, or -1 when it did not exit by itself.
    int signal(int aSignal)
    {
        int sStatus = 0;
        (void)kill(mPid, aSignal);
        (void)waitpid(mPid, &sStatus, 0);
        mPid = -1;
        return WIFEXITED(sStatus) ? WEXITSTATUS(sStatus) : -1;
    }
    const std::vector<std::string> &lines() const { return mLines; }
    pid_t                           pid() const { return mPid; }

private:
    pid_t                    mPid = -1;
    std::vector<std::string> mLines;
};

// A client of the program's listener that printed aLine ("port N" or "path P").
std::unique_ptr<Client> clientOf(const std::string &aLine)
{
    cmiConnectArg sArg{};
    static thread_local std::string sPath;
    if (aLine.rfind("path ", 0) == 0) {
        sPath                = aLine.substr(5);
        sArg.mUNIX.mFilePath = sPath.c_str();
        return std::make_unique<Client>(CMN_LINK_IMPL_UNIX, sArg);
    }
    sArg.mTCP.mHost = "127.0.0.1";
    sArg.mTCP.mPort = (uint16_t)std::stoi(aLine.substr(5));
    return std::make_unique<Client>(CMN_LINK_IMPL_TCP, sArg);
}

} // namespace

// A session from connect to disconnect: properties, DDL, an array insert with :name
// markers, a fetch over several FetchV2 requests, commit, rollback and savepoints.
TEST(ZephSqlServer, RunsASessionAsTheServerDoes)
{
    ZephSqlServer sServer(SqlServerConfig{});
    ASSERT_TRUE(sServer.start()) << sServer.error();
    Client sClient(sServer);
    ASSERT_TRUE(sClient.mConnected);
    ASSERT_EQ(opcodes(sClient.call({Req().u8(72).u8(1).u8(7).u8(1).u8(7).u8(0)})), "73");

    Reply sConnect = sClient.call({connectEx(), setProperty(6, std::string(1, '\0')), Req().u8(8).u16(16),
                                   Req().u8(8).u16(8), Req().u8(8).u16(6)});
    ASSERT_EQ(opcodes(sConnect), "79 11 9 9 9");
    EXPECT_NE(sConnect.mOps[0].mF[0], 0);
    EXPECT_EQ(sConnect.mSessionId, sConnect.mOps[0].mF[0]) << "the session id rides in the header";
    EXPECT_EQ(sConnect.mOps[2].mBytes, "YYYY/MM/DD HH:MI:SS");
    EXPECT_EQ(sConnect.mOps[3].mF[1], 0);
    EXPECT_EQ(sConnect.mOps[4].mF[1], 0) << "autocommit as set";

    Reply sCreate = sClient.call({prepare("CREATE TABLE t (id INTEGER PRIMARY KEY, name VARCHAR(20), "
                                          "price NUMERIC(10,2), born DATE, score DOUBLE)"),
                                  execute(0, 1, 1)});
    ASSERT_EQ(opcodes(sCreate), "13 86");
    EXPECT_EQ(sCreate.mOps[0].mF[1], 0x20000);

    // Five rows in one list; the second :id is one more marker.
    std::string sRows;
    for (int i = 1; i <= 5; i++) {
        std::string sName = "name" + std::to_string(i), sPrice, sBorn;
        ASSERT_TRUE(sqlNumericFromText(std::to_string(i) + ".25", &sPrice));
        ASSERT_TRUE(sqlDateFromText("2024-03-1" + std::to_string(i) + " 13:45:10.123456", &sBorn));
        double   sScore = i * 1.5;
        uint64_t sBits;
        memcpy(&sBits, &sScore, 8);
        sRows += Req().u32(i).u16(sName.size()).raw(sName).raw(sPrice).raw(sBorn).u64(sBits).mBytes;
    }
    Reply sInsert = sClient.call({prepare("INSERT INTO t VALUES (:id, :name, :price, :born, :score)"),
                                  paramInfo(0, {{4, 10}, {12, 20}, {2, 10}, {9, 0}, {8, 0}}),
                                  paramData(0, 1, 5, 2, sRows), execute(0, 1, 4)});
    ASSERT_EQ(opcodes(sInsert), "13 26 84");
    EXPECT_EQ(sInsert.mOps[0].mF[1], 0x10002);
    EXPECT_EQ(sInsert.mOps[0].mF[2], 5) << "every marker counted";
    EXPECT_EQ(sInsert.mOps[2].mF, (std::vector<int64_t>{sInsert.mOps[0].mF[0], 1, 5, 0, 1, 0}));
    ASSERT_EQ(opcodes(sClient.call({transaction(1)})), "46");

    const std::string sSelect = "SELECT id, name, price, born, score FROM t ORDER BY id";
    Reply sQuery = sClient.call({prepare(sSelect), columnInfo(0), execute(0, 1, 1), columnInfo(0), fetch(0, 2)});
    ASSERT_EQ(opcodes(sQuery), "13 18 86 18 37 38 38");
    const uint32_t sStmt = (uint32_t)sQuery.mOps[0].mF[0];
    EXPECT_EQ(sQuery.mOps[0].mF[3], 1);
    EXPECT_EQ(sQuery.mOps[3].mTypes, (std::vector<int32_t>{4, 12, 2, 9, 8}));
    EXPECT_EQ(sQuery.mOps[3].mNames, (std::vector<std::string>{"id", "name", "price", "born", "score"}));
    EXPECT_EQ(sQuery.mOps[2].mF[4], 5) << "result rows";
    std::vector<Op> sFetched(sQuery.mOps.begin() + 5, sQuery.mOps.end());
    Reply           sMore = sClient.call({fetch(sStmt, 2)});
    ASSERT_EQ(opcodes(sMore), "38 38");
    sFetched.insert(sFetched.end(), sMore.mOps.begin(), sMore.mOps.end());
    sMore = sClient.call({fetch(sStmt, 2)});
    ASSERT_EQ(opcodes(sMore), "38 40") << "the end comes with the last rows";
    sFetched.push_back(sMore.mOps[0]);
    std::vector<std::string> sGot;
    for (const Op &sRow : sFetched) {
        Reader      r(sRow.mBytes);
        std::string sText;
        for (int32_t sType : sQuery.mOps[3].mTypes) {
            sText += (sText.empty() ? "" : "|") + rawText(r, sType);
        }
        EXPECT_TRUE(r.done());
        sGot.push_back(sText);
    }
    EXPECT_EQ(sGot, sqliteRows(sServer.databasePath(), sSelect));
    EXPECT_EQ(sGot[1], "2|name2|2.25|2024-03-12 13:45:10.123456|3.0");

    // Rollback forgets, a savepoint keeps what came before it; the name is quoted.
    ASSERT_EQ(opcodes(sClient.call({prepare("INSERT INTO t (id) VALUES (99)"), execute(0, 1, 1), transaction(2)})),
              "13 86 46");
    ASSERT_EQ(opcodes(sClient.call({prepare("INSERT INTO t (id) VALUES (100)"), execute(0, 1, 1),
                                    savepoint(101, "a\"b"), prepare("INSERT INTO t (id) VALUES (101)"),
                                    execute(0, 1, 1), savepoint(103, "a\"b"), transaction(1)})),
              "13 86 102 13 86 104 46");
    EXPECT_EQ(sqliteRows(sServer.databasePath(), "SELECT id FROM t WHERE id > 5"), (std::vector<std::string>{"100"}));
    ASSERT_EQ(opcodes(sClient.call({Req().u8(41).u32(sStmt).u16(0xFFFF).u8(1), Req().u8(6).u8(0)})), "42 7");
    EXPECT_TRUE(sServer.faults().empty());
}

// Nothing answers ExecuteV2 options 3 to 6; an atomic array runs in a savepoint that a
// failing row rolls back, the row named in its error.
TEST(ZephSqlServer, ArraysAndTheirSilentOptions)
{
    ZephSqlServer sServer(SqlServerConfig{});
    ASSERT_TRUE(sServer.start()) << sServer.error();
    Client sClient(sServer);
    sClient.login();
    Reply sPrepared = sClient.call({prepare("CREATE TABLE u (a INTEGER PRIMARY KEY)"), execute(0, 1, 1),
                                    prepare("INSERT INTO u VALUES (?)"), paramInfo(0, {{4, 10}})});
    ASSERT_EQ(opcodes(sPrepared), "13 86 13 26");
    const uint32_t sInsert = (uint32_t)sPrepared.mOps[2].mF[0];
    for (uint8_t sOption : {3, 4}) {
        ASSERT_TRUE(sClient.send({execute(sInsert, 1, sOption)}));
    }
    ASSERT_TRUE(sClient.send({execute(sInsert, 1, 6)}));
    std::string sRows = Req().u32(1).u32(1).u32(3).mBytes;
    Reply       sArray = sClient.call({paramData(sInsert, 1, 3, 5, sRows), execute(sInsert, 1, 7)});
    ASSERT_EQ(opcodes(sArray), "84 1 84 86") << "the first reply answers the first message that expects one";
    EXPECT_EQ(sArray.mOps[1].mF[0], 83);
    EXPECT_EQ(sArray.mOps[1].mF[1], 2) << "the failing row, 1-based";
    EXPECT_EQ(sArray.mOps[1].mF[2], kErrConstraint);
    EXPECT_TRUE(sqliteRows(sServer.databasePath(), "SELECT a FROM u").empty()) << "the atomic array rolled back";

    // Values one by one (ParamDataIn) and LOB frees are answered by nothing; the execution
    // that follows them is.
    ASSERT_TRUE(sClient.send({Req().u8(56).u64(1), Req().u8(58).u64(2).u64(1).u64(2)}));
    Reply sOneByOne = sClient.call({Req().u8(27).u32(sInsert).u16(1).u32(4).u32(42), execute(sInsert, 1, 1)});
    ASSERT_EQ(opcodes(sOneByOne), "86");
    EXPECT_EQ(sqliteRows(sServer.databasePath(), "SELECT a FROM u"), (std::vector<std::string>{"42"}));
    ASSERT_EQ(opcodes(sClient.call({Req().u8(41).u32(0).u16(0).u8(0), prepare("DELETE FROM u"), execute(0, 1, 1)})),
              "42 13 86");

    // The same rows as an ordinary array: the failing row fails alone.
    Reply sPlain = sClient.call({paramData(sInsert, 1, 3, 2, sRows)});
    ASSERT_EQ(opcodes(sPlain), "84 1 84");
    EXPECT_EQ(sPlain.mOps[1].mF[1], 2);
    EXPECT_EQ(sqliteRows(sServer.databasePath(), "SELECT a FROM u ORDER BY a"), (std::vector<std::string>{"1", "3"}));
}

// An atomic array its client gives up on before its end (it closes or frees the statement,
// opens another array on it, or ends the transaction) is undone then and there, and what
// it held goes: another connection writes at once, and nothing of the array is stored. An
// array whose transaction ended runs none of its later rows, and its end says why.
TEST(ZephSqlServer, AnAtomicArrayGivenUpOnIsUndoneAndHoldsNothing)
{
    SqlServerConfig sConfig;
    sConfig.mBusyTimeoutMs  = 200;
    ZephSqlServer sServer(sConfig);
    ASSERT_TRUE(sServer.start()) << sServer.error();
    Client sClient(sServer);
    sClient.login();
    Client sOther(sServer);
    sOther.login();
    Reply sPrepared = sClient.call({prepare("CREATE TABLE u (a INTEGER PRIMARY KEY)"), execute(0, 1, 1),
                                    prepare("INSERT INTO u VALUES (?)"), paramInfo(0, {{4, 10}})});
    ASSERT_EQ(opcodes(sPrepared), "13 86 13 26");
    const uint32_t sInsert = (uint32_t)sPrepared.mOps[2].mF[0];
    struct Case {
        const char      *mName;
        std::vector<Req> mEnd;   // what gives the array up
        std::string      mOps;   // its replies
        std::vector<Req> mAfter; // what the client sends of the array after
        std::string      mAfterOps;
    };
    const Case kCases[] = {
        {"the statement closed", {Req().u8(41).u32(sInsert).u16(0).u8(0)}, "42", {}, ""},
        {"another array opened", {execute(sInsert, 1, 6), execute(sInsert, 1, 7)}, "86", {}, ""},
        {"the transaction committed", {transaction(1)}, "46",
         {paramData(sInsert, 2, 2, 5, Req().u32(8).mBytes), execute(sInsert, 1, 7)}, "84 1"},
        {"the transaction rolled back", {transaction(2)}, "46",
         {paramData(sInsert, 2, 2, 5, Req().u32(8).mBytes), execute(sInsert, 1, 7)}, "84 1"},
        {"the statement freed", {Req().u8(41).u32(sInsert).u16(0).u8(1)}, "42", {}, ""},
    };
    for (const Case &sCase : kCases) {
        SCOPED_TRACE(sCase.mName);
        ASSERT_TRUE(sClient.send({execute(sInsert, 1, 6)}));
        ASSERT_EQ(opcodes(sClient.call({paramData(sInsert, 1, 1, 5, Req().u32(7).mBytes)})), "84");
        ASSERT_EQ(opcodes(sClient.call(sCase.mEnd)), sCase.mOps);
        if (!sCase.mAfter.empty()) {
            Reply sAfter = sClient.call(sCase.mAfter);
            ASSERT_EQ(opcodes(sAfter), sCase.mAfterOps);
            EXPECT_EQ(sAfter.mOps[1].mF[0], 85) << "the array's end fails";
        }
        EXPECT_EQ(opcodes(sOther.call({prepare("INSERT INTO u VALUES (99)"), execute(0, 1, 1)})), "13 86");
        EXPECT_EQ(sqliteRows(sServer.databasePath(), "SELECT a FROM u"), (std::vector<std::string>{"99"}));
        ASSERT_EQ(opcodes(sOther.call({prepare("DELETE FROM u"), execute(0, 1, 1)})), "13 86");
    }
    EXPECT_TRUE(sServer.faults().empty());
}

// An execution that brings no value for one of its statement's markers is refused with
// the code the driver reports as 07001, and stores nothing: no values at all, a value
// put for one marker of two, rows described and sent for one marker of two. A value for
// every marker is stored.
TEST(ZephSqlServer, AnExecutionWithoutAValueForEveryMarkerIsRefused)
{
    ZephSqlServer sServer(SqlServerConfig{});
    ASSERT_TRUE(sServer.start()) << sServer.error();
    Client sClient(sServer);
    sClient.login();
    Reply sPrepared = sClient.call({prepare("CREATE TABLE u (a INTEGER, b INTEGER)"), execute(0, 1, 1),
                                    prepare("INSERT INTO u VALUES (?, :2)")});
    ASSERT_EQ(opcodes(sPrepared), "13 86 13");
    const uint32_t sInsert = (uint32_t)sPrepared.mOps[2].mF[0];
    EXPECT_EQ(sPrepared.mOps[2].mF[2], 2) << "both markers counted";
    auto sValue = [&](uint16_t aNumber, uint32_t aValue) {
        return Req().u8(27).u32(sInsert).u16(aNumber).u32(4).u32(aValue);
    };
    const Req sBoth = paramInfo(sInsert, {{4, 10}, {4, 10}});
    struct Case {
        const char      *mName;
        std::vector<Req> mRequests;
        std::string      mReplies;
    };
    const Case kCases[] = {
        {"no values", {execute(sInsert, 1, 1)}, "1"},
        {"a value for the first marker", {sBoth, sValue(1, 7), execute(sInsert, 1, 1)}, "26 1"},
        {"a value for the second marker", {sBoth, sValue(2, 7), execute(sInsert, 1, 1)}, "26 1"},
        {"rows of one value", {paramInfo(sInsert, {{4, 10}}), paramData(sInsert, 1, 2, 2, Req().u32(1).u32(2).mBytes)},
         "26 1 1"},
    };
    for (const Case &sCase : kCases) {
        Reply sReply = sClient.call(sCase.mRequests);
        ASSERT_EQ(opcodes(sReply), sCase.mReplies) << sCase.mName;
        for (const Op &sOp : sReply.mOps) {
            if (sOp.mOp == 1) {
                EXPECT_EQ(sOp.mF[2], kErrParamMissing) << sCase.mName << ": " << sOp.mBytes;
            }
        }
        EXPECT_TRUE(sqliteRows(sServer.databasePath(), "SELECT a, b FROM u").empty()) << sCase.mName;
    }
    Reply sWhole = sClient.call({sBoth, sValue(1, 7), sValue(2, 8), execute(sInsert, 1, 1)});
    ASSERT_EQ(opcodes(sWhole), "26 86");
    Reply sRows = sClient.call({sBoth, paramData(sInsert, 1, 1, 1, Req().u32(9).u32(10).mBytes)});
    ASSERT_EQ(opcodes(sRows), "26 84");
    EXPECT_EQ(sqliteRows(sServer.databasePath(), "SELECT a, b FROM u ORDER BY a"),
              (std::vector<std::string>{"7|8", "9|10"}));
    EXPECT_TRUE(sServer.faults().empty());
}

// A query followed by further queries makes one result set each: the replies count them,
// and a later one opens when a column-info or fetch request names it; never backwards.
TEST(ZephSqlServer, SeveralQueriesMakeSeveralResultSets)
{
    ZephSqlServer sServer(SqlServerConfig{});
    ASSERT_TRUE(sServer.start()) << sServer.error();
    Client sClient(sServer);
    sClient.login();
    auto sColumnsOf = [](uint32_t aStmt, uint16_t aSet) { return Req().u8(16).u32(aStmt).u16(aSet).u16(0); };
    auto sFetchOf   = [](uint32_t aStmt, uint16_t aSet, uint32_t aRows) {
        return Req().u8(80).u32(aStmt).u16(aSet).u32(aRows).u16(0).u16(0).u64(0);
    };
    Reply sFirst = sClient.call({prepare("SELECT 1 AS x UNION ALL SELECT 2; SELECT 'two' AS y, 3 AS z;"),
                                 execute(0, 1, 1), fetch(0, 10)});
    ASSERT_EQ(opcodes(sFirst), "13 86 37 38 38 40");
    EXPECT_EQ(sFirst.mOps[0].mF[3], 2) << "result sets at prepare";
    EXPECT_EQ(sFirst.mOps[1].mF[2], 2) << "result sets at execute";
    const uint32_t sStmt = (uint32_t)sFirst.mOps[0].mF[0];

    Reply sSecond = sClient.call({sColumnsOf(sStmt, 1), sFetchOf(sStmt, 1, 10)});
    ASSERT_EQ(opcodes(sSecond), "18 37 38 40");
    EXPECT_EQ(sSecond.mOps[0].mF[1], 1);
    EXPECT_EQ(sSecond.mOps[0].mNames, (std::vector<std::string>{"y", "z"}));
    EXPECT_EQ(sSecond.mOps[1].mF[1], 1);
    Reader      r(sSecond.mOps[2].mBytes);
    std::string sText = rawText(r, sSecond.mOps[0].mTypes[0]);
    EXPECT_EQ(sText + "|" + rawText(r, sSecond.mOps[0].mTypes[1]), "two|3");
    EXPECT_EQ(sSecond.mOps[3].mF[1], 1);

    Reply sBack = sClient.call({sFetchOf(sStmt, 0, 10)});
    ASSERT_EQ(opcodes(sBack), "1");
    EXPECT_EQ(sBack.mOps[0].mF[2], kErrCursorState);
    Reply sPast = sClient.call({sFetchOf(sStmt, 2, 10)});
    ASSERT_EQ(opcodes(sPast), "1");

    // A new execution starts again at the first result set.
    Reply sAgain = sClient.call({execute(sStmt, 1, 1), sFetchOf(sStmt, 0, 10), sFetchOf(sStmt, 1, 10)});
    ASSERT_EQ(opcodes(sAgain), "86 37 38 38 40 37 38 40");
}

// Errors carry full codes the driver maps: syntax, missing table and column, constraint,
// a value its type cannot carry (while rows stream, named as the row operation), refused
// logins and properties.
TEST(ZephSqlServer, ErrorsCarryMappedCodes)
{
    SqlServerConfig sConfig;
    sConfig.mUsers          = {{"sys", "manager"}};
    sConfig.mRefusedProperties = {{29, 81}, {12, 8}};
    ZephSqlServer sServer(sConfig);
    ASSERT_TRUE(sServer.start()) << sServer.error();
    {
        Client sIntruder(sServer);
        ASSERT_EQ(opcodes(sIntruder.call({Req().u8(72).u8(1).u8(7).u8(1).u8(7).u8(0)})), "73");
        Reply sRefused = sIntruder.call({connectEx("sys", "wrong")});
        ASSERT_EQ(opcodes(sRefused), "1");
        EXPECT_EQ(sRefused.mOps[0].mF[2], kErrLogin);
    }
    Client sClient(sServer);
    sClient.login();
    struct Case {
        std::string mSql;
        uint32_t    mCode;
    } sCases[] = {
        {"SELEC 1", kErrSyntax},
        {"SELECT * FROM nowhere", kErrNoTable},
        {"SELECT missing_col FROM sqlite_master", kErrNoColumn},
        {"SELECT 1; CREATE TABLE w (a INTEGER)", kErrSyntax},
        {"CREATE TABLE w (a INTEGER); SELECT 2", kErrSyntax},
        {"SELECT 1; SELECT ?", kErrSyntax},
    };
    for (const Case &sCase : sCases) {
        Reply sReply = sClient.call({prepare(sCase.mSql), execute(0, 1, 1)});
        ASSERT_EQ(opcodes(sReply), "1 1") << sCase.mSql;
        EXPECT_EQ(sReply.mOps[0].mF[0], 12);
        EXPECT_EQ(sReply.mOps[0].mF[2], sCase.mCode) << sCase.mSql << ": " << sReply.mOps[0].mBytes;
        EXPECT_EQ((sReply.mOps[0].mF[2] >> 24) & 0xF, 1) << "never the ignore action";
    }
    Reply sUnique = sClient.call({prepare("CREATE TABLE v (a INTEGER PRIMARY KEY, s SMALLINT, txt VARCHAR(70000))"),
                                  execute(0, 1, 1), prepare("INSERT INTO v VALUES (1, 5, 'x'), (2, 70000, 'y')"),
                                  execute(0, 1, 1), execute(0, 1, 1)});
    ASSERT_EQ(opcodes(sUnique), "13 86 13 86 1");
    EXPECT_EQ(sUnique.mOps[4].mF[2], kErrConstraint);

    Reply sStream = sClient.call({prepare("SELECT a, s FROM v ORDER BY a"), execute(0, 1, 1), fetch(0, 10)});
    ASSERT_EQ(opcodes(sStream), "13 86 37 38 1") << "rows before the bad value arrive first";
    EXPECT_EQ(sStream.mOps[4].mF[0], 36);
    EXPECT_EQ(sStream.mOps[4].mF[2], kErrOutOfRange);
    Reply sLong = sClient.call({prepare("SELECT substr(hex(zeroblob(40000)), 1, 70000) AS big"), execute(0, 1, 1),
                                fetch(0, 10)});
    ASSERT_EQ(opcodes(sLong), "13 86 37 1");
    EXPECT_EQ(sLong.mOps[3].mF[2], kErrOutOfRange) << "text over 65535 bytes is never cut";

    Reply sProps = sClient.call({setProperty(29, Req().u32(5).mBytes), Req().u8(8).u16(12), setProperty(9, "x")});
    ASSERT_EQ(opcodes(sProps), "1 1 1");
    EXPECT_EQ(sProps.mOps[0].mF, (std::vector<int64_t>{81, 29, 0x420DB000, (int64_t)sProps.mOps[0].mBytes.size()}));
    EXPECT_EQ(sProps.mOps[1].mF[0], 8);
    EXPECT_EQ(sProps.mOps[1].mF[1], 12);
    EXPECT_EQ(sProps.mOps[2].mF[2], kErrProtocol) << "a value of the wrong size";
}

// A many-block fetch ends blocks only inside row bytes, message bytes or between column
// entries, with the smallest blocks and with full ones.
TEST(ZephSqlServer, ManyBlockRepliesSplitOnlyWhereAllowed)
{
    for (size_t sPayload : {48u, 32752u}) {
        SqlServerConfig sConfig = wideRows(3000);
        sConfig.mBlockPayload   = sPayload;
        ZephSqlServer sServer(sConfig);
        ASSERT_TRUE(sServer.start()) << sServer.error();
        Client sClient(sServer);
        sClient.login();
        Reply sReply = sClient.call({prepare("SELECT id, body, id * 2 AS twice, 'label' AS tag FROM w"),
                                     columnInfo(0), execute(0, 1, 1), fetch(0, 1000)});
        ASSERT_TRUE(sReply.mOk) << sReply.mError;
        EXPECT_EQ(sReply.mOps.size(), 3u + 1 + 40 + 1);
        EXPECT_GT(sReply.mBlockEnds.size(), 3u) << sPayload;
        for (size_t sEnd : sReply.mBlockEnds) {
            for (auto [sStart, sStop] : sReply.mFixed) {
                EXPECT_FALSE(sEnd > sStart && sEnd < sStop) << "block ends inside a fixed part at " << sEnd;
            }
        }
    }
}

// A fetch of the server's own count (0 rows) gets one row, or with mFetchFillsBlock the
// rows that fill one reply block (at least one, even when it alone is larger), and the
// next such fetch goes on where the last one stopped.
TEST(ZephSqlServer, AFetchOfTheServersCountGetsOneRowOrABlockOfRows)
{
    struct Case {
        bool   mFill;
        size_t mPayload;
        size_t mFirst;  // rows of the first fetch
    };
    // A row travels as 5 + 4 + 2 + 1000 = 1011 bytes: 32 of them fill 32752.
    for (Case sCase : {Case{false, 32752, 1}, Case{true, 32752, 32}, Case{true, 100, 1}}) {
        SqlServerConfig sConfig  = wideRows(1000);
        sConfig.mFetchFillsBlock = sCase.mFill;
        sConfig.mBlockPayload    = sCase.mPayload;
        ZephSqlServer sServer(sConfig);
        ASSERT_TRUE(sServer.start()) << sServer.error();
        Client sClient(sServer);
        sClient.login();
        Reply sFirst = sClient.call({prepare("SELECT id, body FROM w"), execute(0, 1, 1), fetch(0, 0)});
        ASSERT_TRUE(sFirst.mOk) << sFirst.mError;
        // PrepareResult, ExecuteV2Result, FetchBeginResult, then the rows.
        ASSERT_EQ(sFirst.mOps.size(), 3 + sCase.mFirst) << sCase.mFill << " " << sCase.mPayload;
        uint32_t sStmt = (uint32_t)sFirst.mOps[0].mF[0];
        Reply    sNext = sClient.call({fetch(sStmt, 0)});
        ASSERT_TRUE(sNext.mOk && !sNext.mOps.empty()) << sNext.mError;
        Reader r(sNext.mOps[0].mBytes);
        EXPECT_EQ(r.get(4), sCase.mFirst + 1) << "the next fetch starts at the next row";
    }
}

// Faults by rule: the n-th request of an operation is met with a close, a close in the
// middle of the reply, a delay, silence, a reset or an error.
TEST(ZephSqlServer, FaultRulesMisbehaveOnTheirOccurrence)
{
    struct Case {
        SqlFault    mFault;
        const char *mExpect;
    } sCases[] = {
        {SqlFault::CloseBeforeReply, "gone"}, {SqlFault::CloseMidReply, "gone"}, {SqlFault::Delay, "46"},
        {SqlFault::Silence, "timeout"},       {SqlFault::Reset, "gone"},        {SqlFault::ErrorResult, "1"},
    };
    for (const Case &sCase : sCases) {
        SqlServerConfig sConfig;
        SqlFaultRule    sRule;
        sRule.mOp         = 45;
        sRule.mOccurrence = 2;
        sRule.mFault      = sCase.mFault;
        sRule.mDelayMs    = 300;
        sConfig.mFaults   = {sRule};
        ZephSqlServer sServer(sConfig);
        ASSERT_TRUE(sServer.start()) << sServer.error();
        Client sClient(sServer);
        sClient.login();
        ASSERT_EQ(opcodes(sClient.call({transaction(1)})), "46") << "the first occurrence is spared";
        auto sStart = std::chrono::steady_clock::now();
        ASSERT_TRUE(sClient.send({transaction(1), transaction(2)}));
        Reply   sReply = sClient.recv(sCase.mFault == SqlFault::Silence ? 400000 : kReplyWaitUs);
        int64_t sMs    = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sStart).count();
        std::string sGot = sReply.mOk ? std::to_string(sReply.mOps.at(0).mOp) : sMs >= 350 && sCase.mFault == SqlFault::Silence ? "timeout" : "gone";
        EXPECT_EQ(sGot, sCase.mExpect) << (int)sCase.mFault << " " << sReply.mError;
        if (sCase.mFault == SqlFault::Delay) {
            EXPECT_GE(sMs, 290);
            EXPECT_EQ(opcodes(sReply), "46 46");
        }
        if (sCase.mFault == SqlFault::ErrorResult) {
            EXPECT_EQ(opcodes(sReply), "1 46") << "the error stands for that operation only";
            EXPECT_EQ(sReply.mOps[0].mF[2], 0x31FFE000);
        }
    }
}

// A statement sleeping on the server is cancelled from a second link that sent only the
// handshake, by its id and by its client id, in an XA branch too, and ends with the
// interrupted code long before its sleep would. The test waits for the events it checks,
// each with a bound far beyond what any load makes them take: the statement asleep on the
// server (a cancel that came before it would be cleared by the execution), then its reply.
TEST(ZephSqlServer, CancelFromASecondLinkEndsASleepingStatement)
{
    ZephSqlServer sServer(SqlServerConfig{});
    ASSERT_TRUE(sServer.start()) << sServer.error();
    const struct {
        const char *mName;
        bool        mByClientId;
        bool        mInBranch;
    } kCases[] = {{"by id", false, false}, {"by client id", true, false}, {"by id, in an XA branch", false, true}};
    for (const auto &sCase : kCases) {
        SCOPED_TRACE(sCase.mName);
        const bool sByClientId = sCase.mByClientId;
        Client     sClient(sServer);
        sClient.login();
        if (sCase.mInBranch) {
            ASSERT_EQ(opcodes(sClient.call({xa(kXaStart, "cancel")})), "62(0)");
        }
        const std::string sSleep = "SELECT SLEEP(600000), 1";  // ten minutes
        Reply sPrepared = sClient.call({sByClientId ? Req().u8(74).u32(0x10005).u8(1).u32(sSleep.size()).raw(sSleep)
                                                    : prepare(sSleep)});
        ASSERT_EQ(opcodes(sPrepared), "13");
        const uint32_t sStmt = (uint32_t)sPrepared.mOps[0].mF[0];
        ASSERT_TRUE(sClient.send({execute(sStmt, 1, 1)}));
        const auto sLimit = std::chrono::steady_clock::now() + zeph::test::kLoadedMachineBound;
        while (sServer.sleepsRunning() == 0 && std::chrono::steady_clock::now() < sLimit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_EQ(sServer.sleepsRunning(), 1u) << "the statement did not start sleeping";
        Client sCanceller(sServer);
        ASSERT_EQ(opcodes(sCanceller.call({Req().u8(72).u8(1).u8(7).u8(1).u8(7).u8(0)})), "73");
        ASSERT_EQ(opcodes(sCanceller.call({sByClientId ? Req().u8(75).u32(0x10005) : Req().u8(43).u32(sStmt)})), "44");
        Reply sEnded = sClient.recv();
        ASSERT_EQ(opcodes(sEnded), "1");
        EXPECT_EQ(sEnded.mOps[0].mF[2], kErrInterrupted);
        EXPECT_EQ(sServer.sleepsRunning(), 0u);
        // The session goes on.
        EXPECT_EQ(opcodes(sClient.call({prepare("SELECT 1"), execute(0, 1, 1)})), "13 86");
        if (sCase.mInBranch) {
            EXPECT_EQ(opcodes(sClient.call({xa(kXaEnd, "cancel"), xa(kXaRollback, "cancel")})), "62(0) 62(0)");
        }
    }
}

// Listeners stop and start again on their port; each counts what it accepted.
TEST(ZephSqlServer, ListenersStopAndStartOnTheirPort)
{
    ZephSqlServer sServer(SqlServerConfig{});
    ASSERT_TRUE(sServer.start(2)) << sServer.error();
    ASSERT_EQ(sServer.listenerCount(), 2u);
    EXPECT_NE(sServer.port(0), sServer.port(1));
    {
        Client sFirst(sServer, 1);
        EXPECT_NE(sFirst.login(), 0u);
    }
    uint16_t sPort = sServer.port(1);
    ASSERT_TRUE(sServer.stopListener(1));
    EXPECT_EQ(sServer.acceptCount(1), 1u);
    ASSERT_TRUE(sServer.startListener(1)) << sServer.error();
    EXPECT_EQ(sServer.port(1), sPort);
    {
        Client sAgain(sServer, 1);
        EXPECT_NE(sAgain.login(), 0u);
        Client sOther(sServer, 0);
        EXPECT_NE(sOther.login(), 0u);
    }
    EXPECT_EQ(sServer.acceptCount(1), 2u);
    EXPECT_EQ(sServer.acceptCount(0), 1u);
}

// The program runs the SQL mode alone, its database made by the init file first; init
// statements that fail or a database it cannot open end it with status 1, an init file it
// cannot read with status 2.
TEST(ZephSqlServer, RunsAloneFromTheShell)
{
    const std::string sProgram = std::string(ZEPH_BINARY_DIR) + "/tests/support/zephsrv/zephsrv_server";
    zeph::test::TempDir sDir;
    const std::string   sGood = sDir.write("good.sql", "CREATE TABLE k (a INTEGER);\nINSERT INTO k VALUES (7);\n");
    const std::string   sBad  = sDir.write("bad.sql", "CREATE TABLE k (a INTEGER;\n");
    zeph::test::ProgramResult sRun = zeph::test::runProgram({sProgram, "--sql", "--init", sGood, "--lifetime", "100"});
    EXPECT_EQ(sRun.mExitCode, 0);
    EXPECT_EQ(sRun.mOut.rfind("port ", 0), 0u) << sRun.mOut;
    EXPECT_EQ(zeph::test::runProgram({sProgram, "--sql", "--init", sBad, "--lifetime", "100"}).mExitCode, 1);
    EXPECT_EQ(zeph::test::runProgram({sProgram, "--sql", "--init", "/nonexistent/init.sql"}).mExitCode, 2);
    // A database that cannot be opened is no usage error: status 1, the file named, no usage.
    zeph::test::ProgramResult sNoDb = zeph::test::runProgram(
        {"/bin/sh", "-c", "exec \"$0\" --sql --db /nonexistent/dir/x.db --lifetime 100 2>&1", sProgram});
    EXPECT_EQ(sNoDb.mExitCode, 1);
    EXPECT_EQ(sNoDb.mOut, "cannot start: database /nonexistent/dir/x.db: unable to open database file\n");
}

// The program serves SQL over TCP and a UNIX socket at once, keeps a named database file
// across a restart (its init file runs on the new database only), and runs until SIGTERM
// or SIGINT, ending with status 0 and taking its socket file with it.
TEST(ZephSqlServer, ProgramServesTcpAndUnixUntilTold)
{
    zeph::test::TempDir sDir;
    const std::string   sInit = sDir.write("init.sql", "CREATE TABLE k (a INTEGER);\nINSERT INTO k VALUES (7);\n");
    const std::string   sDb = (sDir.path() / "kept.db").string(), sSocket = (sDir.path() / "s.sock").string();
    const std::vector<std::string> sArgs = {"--sql", "--port", "0", "--unix", "--path", sSocket, "--db", sDb,
                                            "--init", sInit};
    auto sInsert = [](const std::string &aLine, int aValue) {
        std::unique_ptr<Client> sClient = clientOf(aLine);
        ASSERT_TRUE(sClient->mConnected) << aLine;
        sClient->login();
        EXPECT_EQ(opcodes(sClient->call({prepare("INSERT INTO k VALUES (" + std::to_string(aValue) + ")"),
                                         execute(0, 1, 1)})),
                  "13 86")
            << aLine;
    };
    const struct {
        int         mSignal;
        int         mFirst;  // the value each run inserts over TCP, the next over the socket
        const char *mRows;
    } sRuns[] = {{SIGTERM, 8, "7 8 9"}, {SIGINT, 10, "7 8 9 10 11"}};
    for (const auto &sRun : sRuns) {
        SCOPED_TRACE(strsignal(sRun.mSignal));
        ServerProcess sServer;
        ASSERT_TRUE(sServer.start(sArgs, 2));
        ASSERT_EQ(sServer.lines()[0].rfind("port ", 0), 0u) << sServer.lines()[0];
        ASSERT_EQ(sServer.lines()[1], "path " + sSocket);
        sInsert(sServer.lines()[0], sRun.mFirst);
        sInsert(sServer.lines()[1], sRun.mFirst + 1);
        EXPECT_TRUE(sServer.running());
        EXPECT_EQ(sServer.signal(sRun.mSignal), 0);
        EXPECT_FALSE(std::filesystem::exists(sSocket));
        std::string sRows;
        for (const std::string &sRow : sqliteRows(sDb, "SELECT a FROM k ORDER BY a")) {
            sRows += (sRows.empty() ? "" : " ") + sRow;
        }
        EXPECT_EQ(sRows, sRun.mRows);
    }
}

// --help lists every flag and exits 0; a flag the program does not know, a flag without
// its argument, a bad number, flags of different modes or a flag of another link (a
// message queue but for IPCDA, channels but for a shared-memory link, both shared-memory
// links) give the usage and status 2, and start nothing (each has a lifetime, so that a
// program that took it would end all the same).
TEST(ZephSqlServer, ProgramCommandLine)
{
    zeph::test::ProgramResult sHelp = zeph::test::runProgram({kProgram, "--help"});
    EXPECT_EQ(sHelp.mExitCode, 0);
    for (const char *sFlag : {"--sql", "--tcp4", "--tcp6", "--host", "--port", "--unix", "--path", "--db", "--init",
                              "--refuse", "--ipc", "--ipcda", "--channels", "--messageq", "--lifetime", "--help"}) {
        EXPECT_NE(sHelp.mOut.find(std::string("  ") + sFlag + " "), std::string::npos) << sFlag << " in\n" << sHelp.mOut;
    }
    const std::vector<std::vector<std::string>> sBad = {
        {"--bogus"},       {"--sql", "--port"},        {"--sql", "--port", "65536"}, {"--sql", "--lifetime", "x"},
        {"--db", "a.db"},  {"--sql", "--refuse", "1", "x"}, {"--ipc", "--unix"},     {"--tcp4", "--unix"},
        {"--sql", "--path", ""},
        {"--ipc", "--messageq"}, {"--sql", "--ipc", "--messageq"}, {"--messageq"}, {"--sql", "--tcp4", "--messageq"},
        {"--tcp4", "--channels", "3"}, {"--sql", "--channels", "2"}, {"--sql", "--unix", "--channels", "2"},
        {"--ipc", "--ipcda"}, {"--sql", "--ipcda", "--ipc"},
    };
    for (std::vector<std::string> sArgs : sBad) {
        std::string sShown;
        for (const std::string &sArg : sArgs) {
            sShown += " " + sArg;
        }
        sArgs.insert(sArgs.begin(), {kProgram, "--lifetime", "100"});
        zeph::test::ProgramResult sRun = zeph::test::runProgram(sArgs);
        EXPECT_EQ(sRun.mExitCode, 2) << sShown;
        EXPECT_EQ(sRun.mOut, "") << sShown;
    }
}

// Two sessions inserting at once both succeed, each waiting while the other writes, in
// autocommit and in transactions committed every 100 rows.
TEST(ZephSqlServer, ConcurrentWritersWaitForEachOther)
{
    for (bool sAutoCommit : {true, false}) {
        SCOPED_TRACE(sAutoCommit ? "autocommit" : "transactions");
        SqlServerConfig sConfig;
        sConfig.mInitSql        = "CREATE TABLE c (writer INTEGER, n INTEGER);";
        // A writer waits while the other's transaction of 100 rows runs: as long as that
        // takes on a loaded machine.
        sConfig.mBusyTimeoutMs = std::chrono::milliseconds(zeph::test::kLoadedMachineBound).count();
        ZephSqlServer sServer(sConfig);
        ASSERT_TRUE(sServer.start()) << sServer.error();
        auto sWriter = [&](int aWriter, std::string *aFailure) {
            Client sClient(sServer);
            sClient.login();
            std::vector<Req> sSetUp = {prepare("INSERT INTO c VALUES (?, ?)"), paramInfo(0, {{4, 10}, {4, 10}})};
            if (!sAutoCommit) {
                sSetUp.push_back(setProperty(6, std::string(1, '\0')));
            }
            Reply sPrepared = sClient.call(sSetUp);
            if (!sPrepared.mOk || sPrepared.mOps.empty() || sPrepared.mOps[0].mOp != 13) {
                *aFailure = "prepare: " + opcodes(sPrepared);
                return;
            }
            const uint32_t sStmt = (uint32_t)sPrepared.mOps[0].mF[0];
            for (int n = 1; n <= 1000 && aFailure->empty(); n++) {
                std::vector<Req> sRow = {paramData(sStmt, 1, 1, 2, Req().u32(aWriter).u32(n).mBytes)};
                if (!sAutoCommit && n % 100 == 0) {
                    sRow.push_back(transaction(1));
                }
                std::string sGot = opcodes(sClient.call(sRow));
                if (sGot != (!sAutoCommit && n % 100 == 0 ? "84 46" : "84")) {
                    *aFailure = "row " + std::to_string(n) + ": " + sGot;
                }
            }
        };
        std::string sFailure[2];
        std::thread sOther(sWriter, 2, &sFailure[1]);
        sWriter(1, &sFailure[0]);
        sOther.join();
        EXPECT_EQ(sFailure[0], "");
        EXPECT_EQ(sFailure[1], "");
        EXPECT_EQ(sqliteRows(sServer.databasePath(), "SELECT writer, count(*), sum(n) FROM c GROUP BY writer"),
                  (std::vector<std::string>{"1|1000|500500", "2|1000|500500"}));
    }
}

// Values keep their types and exactness: expressions typed by their first value, TO_DATE
// results as DATEs, '' as NULL, national text in UTF-16, numerics exact to 38 digits;
// statement kinds and cursors that close at commit; server messages on request.
TEST(ZephSqlServer, ValuesStatementKindsAndMessages)
{
    ZephSqlServer sServer(SqlServerConfig{});
    ASSERT_TRUE(sServer.start()) << sServer.error();
    Client sClient(sServer);
    sClient.login();

    Reply sTyped = sClient.call({prepare("SELECT TO_DATE('2024-01-31','YYYY-MM-DD'), TO_DATE('13:45:10','HH:MI:SS'), "
                                         "TO_DATE('2024-01-31 01:02:03.5','YYYY-MM-DD HH:MI:SS.SSSSSS'), '' AS e, "
                                         "1 + 1, 2.5, x'0102', NULL"),
                                 execute(0, 1, 1), columnInfo(0), fetch(0, 1)});
    ASSERT_EQ(opcodes(sTyped), "13 86 18 37 38 40");
    EXPECT_EQ(sTyped.mOps[2].mTypes, (std::vector<int32_t>{9, 9, 9, 12, -5, 8, -2, 12}));
    Reader      r(sTyped.mOps[4].mBytes);
    for (const char *sDate : {"2024-01-31 00:00:00.000000", "1970-01-01 13:45:10.000000", "2024-01-31 01:02:03.500000"}) {
        EXPECT_EQ(rawText(r, 9), sDate);
    }
    EXPECT_EQ(sqlHex(r.take(2)), "0000") << "'' travels as NULL";
    EXPECT_EQ(rawText(r, -5), "2");
    EXPECT_EQ(rawText(r, 8), "2.5");
    EXPECT_EQ(sqlHex(r.take(10)), "0000000200000000" "0102");
    EXPECT_EQ(sqlHex(r.take(2)), "0000");
    EXPECT_TRUE(r.done());

    // Exact numerics and national text go in and come back unchanged.
    const std::string sBig = "-1234567890123456789012345678901234.5678", sNational = std::string("\x00h\x00\xE9", 4);
    std::string       sNumeric;
    ASSERT_TRUE(sqlNumericFromText(sBig, &sNumeric));
    Reply sStored = sClient.call({prepare("CREATE TABLE x (n NUMERIC(38,4), s NVARCHAR(10))"), execute(0, 1, 1),
                                  prepare("INSERT INTO x VALUES (?, ?)"), paramInfo(0, {{2, 38}, {-9, 10}}),
                                  paramData(0, 1, 1, 1, sNumeric + Req().u16(4).raw(sNational).mBytes),
                                  prepare("SELECT n, s FROM x"), execute(0, 1, 1), fetch(0, 5)});
    ASSERT_EQ(opcodes(sStored), "13 86 13 26 84 13 86 37 38 40");
    EXPECT_EQ(sStored.mOps[8].mBytes, sNumeric + Req().u16(4).raw(sNational).mBytes);
    EXPECT_EQ(sqliteRows(sServer.databasePath(), "SELECT typeof(n), n FROM x"),
              (std::vector<std::string>{"text|" + sBig}));

    // Only a table's column types change: a view's alias named like a type stays.
    Reply sView = sClient.call({prepare("CREATE VIEW vx AS SELECT n number FROM x"), execute(0, 1, 1),
                                prepare("SELECT number FROM vx"), execute(0, 1, 1), columnInfo(0)});
    ASSERT_EQ(opcodes(sView), "13 86 13 86 18");
    EXPECT_EQ(sView.mOps[4].mTypes, (std::vector<int32_t>{2}));
    EXPECT_EQ(sView.mOps[4].mNames, (std::vector<std::string>{"number"}));

    // Statement kinds, and a searched UPDATE that touched nothing.
    Reply sKinds = sClient.call({prepare("UPDATE x SET n = 1 WHERE n = 2"), execute(0, 1, 1),
                                 prepare("DELETE FROM x WHERE 0")});
    ASSERT_EQ(opcodes(sKinds), "13 86 13");
    EXPECT_EQ(sKinds.mOps[0].mF[1], 0x10003);
    EXPECT_EQ(sKinds.mOps[1].mF[3], 0) << "affected rows";
    EXPECT_EQ(sKinds.mOps[2].mF[1], 0x10004);

    // With prepare mode 0x2 the cursor closes at commit; without it, it stays.
    ASSERT_EQ(opcodes(sClient.call({setProperty(6, std::string(1, '\0'))})), "11");
    Reply sCursors = sClient.call({prepare("SELECT 1 UNION ALL SELECT 2", 0, 2), execute(0, 1, 1),
                                   prepare("SELECT 3 UNION ALL SELECT 4"), execute(0, 1, 1), transaction(1)});
    ASSERT_EQ(opcodes(sCursors), "13 86 13 86 46");
    Reply sAfter = sClient.call({fetch((uint32_t)sCursors.mOps[0].mF[0], 1), fetch((uint32_t)sCursors.mOps[2].mF[0], 1)});
    ASSERT_EQ(opcodes(sAfter), "1 37 38");
    EXPECT_EQ(sAfter.mOps[0].mF[2], kErrCursorState);

    // Messages only for a client that asked for them.
    EXPECT_EQ(opcodes(sClient.call({prepare("SELECT SEND_MESSAGE('hello')"), execute(0, 1, 1)})), "13 86");
    Reply sMessage = sClient.call({setProperty(39, std::string(1, '\1')), prepare("SELECT SEND_MESSAGE('hello')"),
                                   execute(0, 1, 1)});
    ASSERT_EQ(opcodes(sMessage), "11 13 86 0");
    EXPECT_EQ(sMessage.mOps[3].mBytes, "hello");
    // In an XA branch as well: the statement runs on the branch's handle for this session.
    Reply sInBranch = sClient.call({xa(kXaStart, "msg"), prepare("SELECT SEND_MESSAGE('in a branch')"),
                                    execute(0, 1, 1), xa(kXaEnd, "msg"), xa(kXaRollback, "msg")});
    ASSERT_EQ(opcodes(sInBranch), "62(0) 13 86 0 62(0) 62(0)");
    EXPECT_EQ(sInBranch.mOps[3].mBytes, "in a branch");
}

// A postfix cast with a length, or a precision and scale, or a type named in several
// words, runs as its CAST does, written directly and prepared with markers of every form:
// the same column type, precision and scale, and the same value. Two colons inside quotes
// and comments stay text.
TEST(ZephSqlServer, PostfixCastsWithALengthOrPrecisionRunAsTheirCast)
{
    ZephSqlServer sServer(SqlServerConfig{});
    ASSERT_TRUE(sServer.start()) << sServer.error();
    Client sClient(sServer);
    sClient.login();
    const struct {
        const char *mValue;  // a literal of the direct text and the marker's value
        const char *mType;
        int32_t     mColumnType;
        int64_t     mPrecision;
        const char *mShown;
    } sCases[] = {
        {"abc", "varchar(5)", 12, 5, "abc"},
        {"1.25", "numeric(10,2)", 2, 10, "1.25"},
        {"2.5", "numeric ( 6 , 1 )", 2, 6, "2.5"},
        {"7", "integer(3)", 4, 3, "7"},
        {"abc", "character varying(4)", 12, 4, "abc"},
        {"abc", "char varying (6)", 12, 6, "abc"},
    };
    for (const auto &sCase : sCases) {
        SCOPED_TRACE(sCase.mType);
        const std::string sType = sCase.mType, sValue = sCase.mValue, sLiteral = "'" + sValue + "'";
        const auto        sTwice = Req().u16(sValue.size()).raw(sValue).u16(sValue.size()).raw(sValue).mBytes;
        const struct {
            const char      *mHow;
            std::vector<Req> mRun;
        } sRuns[] = {
            {"direct", {prepare("SELECT " + sLiteral + "::" + sType + ", CAST(" + sLiteral + " AS " + sType + ")"),
                        execute(0, 1, 1)}},
            {"with a marker", {prepare("SELECT ?::" + sType + ", CAST(? AS " + sType + ")"),
                               paramInfo(0, {{12, 20}, {12, 20}}), paramData(0, 1, 1, 1, sTwice)}},
            {"with named markers", {prepare("SELECT $1::" + sType + ", CAST(@b AS " + sType + ")"),
                                    paramInfo(0, {{12, 20}, {12, 20}}), paramData(0, 1, 1, 1, sTwice)}},
        };
        for (const auto &sRun : sRuns) {
            SCOPED_TRACE(sRun.mHow);
            std::vector<Req> sRequests = sRun.mRun;
            sRequests.push_back(columnInfo(0));
            sRequests.push_back(fetch(0, 1));
            Reply sReply = sClient.call(sRequests);
            ASSERT_EQ(opcodes(sReply), sRun.mRun.size() == 2 ? "13 86 18 37 38 40" : "13 26 84 18 37 38 40");
            const Op &sColumns = sReply.mOps[sReply.mOps.size() - 4];
            EXPECT_EQ(sColumns.mTypes, (std::vector<int32_t>{sCase.mColumnType, sCase.mColumnType}));
            ASSERT_EQ(sColumns.mSizes.size(), 2u);
            EXPECT_EQ(sColumns.mSizes[0], sColumns.mSizes[1]) << "precision and scale as the CAST's";
            EXPECT_EQ(sColumns.mSizes[0].first, sCase.mPrecision);
            Reader r(sReply.mOps[sReply.mOps.size() - 2].mBytes);
            EXPECT_EQ(rawText(r, sCase.mColumnType), sCase.mShown);
            EXPECT_EQ(rawText(r, sCase.mColumnType), sCase.mShown);
            EXPECT_TRUE(r.done());
        }
    }
    // Nested in an expression, and beside two colons that are text.
    Reply sNested = sClient.call({prepare("SELECT length(?::varchar(5)) + ('1.5'::numeric(4,1))::integer, "
                                          "'a::varchar(5)' /* b::numeric(1,0) */ -- c::char(2)\n"),
                                  paramInfo(0, {{12, 20}}), paramData(0, 1, 1, 1, Req().u16(4).raw("abcd").mBytes),
                                  fetch(0, 1)});
    ASSERT_EQ(opcodes(sNested), "13 26 84 37 38 40");
    Reader r(sNested.mOps[4].mBytes);
    EXPECT_EQ(rawText(r, -5), "5");
    EXPECT_EQ(rawText(r, 12), "a::varchar(5)");
    EXPECT_TRUE(r.done());
}

// Requests this server cannot read are refused with an error and recorded; the session
// and its connection go on.
TEST(ZephSqlServer, UnreadableRequestsAreRefused)
{
    ZephSqlServer sServer(SqlServerConfig{});
    ASSERT_TRUE(sServer.start()) << sServer.error();
    Client sClient(sServer);
    ASSERT_EQ(opcodes(sClient.call({prepare("SELECT 1")})), "1") << "no session before ConnectEx";
    sClient.login();
    struct Case {
        Req         mRequest;
        const char *mExpect;
    } sCases[] = {
        {Req().u8(250).u32(1), "1"},                                           // no such operation
        {Req().u8(12).u32(0).u8(0).u32(0xFFFFFFFF).raw("SELECT 1"), "1"},      // text longer than the message
        {Req().u8(25).u32(0).u16(2).u16(1), "1"},                              // a list cut short
        {Req().u8(83).u32(2).u32(1).u32(0xFFFFFFFF).u8(2).u64(4).u32(7), "1"}, // rows beyond the data
        {Req().u8(80).u32(12345).u16(0).u32(1).u16(0).u16(0).u64(0), "1"},     // no such statement
        {Req().u8(45).u8(9), "1"},                                             // no such completion
    };
    ASSERT_EQ(opcodes(sClient.call({prepare("CREATE TABLE p (a INTEGER)"), execute(0, 1, 1),
                                    prepare("INSERT INTO p VALUES (?)"), paramInfo(0, {{4, 10}})})),
              "13 86 13 26");
    for (const Case &sCase : sCases) {
        Reply sReply = sClient.call({sCase.mRequest, transaction(1)});
        EXPECT_EQ(opcodes(sReply).substr(0, 1), sCase.mExpect) << sqlHex(sCase.mRequest.mBytes);
    }
    EXPECT_EQ(sServer.faults().size(), 3u) << "the unreadable ones are recorded";
    EXPECT_EQ(opcodes(sClient.call({prepare("SELECT 1"), execute(0, 1, 1), fetch(0, 1)})), "13 86 37 38 40");
    EXPECT_TRUE(sqliteRows(sServer.databasePath(), "SELECT a FROM p").empty());
}

// The logical connect of a fresh connection in one message: every Set is acknowledged and
// every Get answered in the property's form, in request order, with the answers a test
// configured.
TEST(ZephSqlServer, AnswersTheLogicalConnectSeries)
{
    SqlServerConfig sConfig;
    sConfig.mAnswers        = {{20, "UTF8"}, {16, "YYYY-MM-DD"}, {8, "2"}};
    ZephSqlServer sServer(sConfig);
    ASSERT_TRUE(sServer.start()) << sServer.error();
    Client sClient(sServer);
    ASSERT_EQ(opcodes(sClient.call({Req().u8(72).u8(1).u8(7).u8(1).u8(7).u8(0)})), "73");
    auto sText = [](const std::string &aText) { return Req().u32(aText.size()).raw(aText).mBytes; };
    std::vector<Req> sSeries = {connectEx()};
    std::string      sExpect = "79";
    auto sGet = [&](uint16_t aId) { sSeries.push_back(Req().u8(8).u16(aId)); sExpect += " 9"; };
    auto sSet = [&](uint16_t aId, const std::string &aValue) { sSeries.push_back(setProperty(aId, aValue)); sExpect += " 11"; };
    sGet(34);
    sSet(0, sText("7.1.0.3.7"));
    sSet(1, Req().u64(0x0007000100000007ull).mBytes);
    sSet(2, Req().u64(4242).mBytes);
    sSet(3, sText("ODBC-64LE"));
    sSet(5, sText("US7ASCII"));
    for (uint16_t sId : {22, 20, 21, 16, 6, 7, 9, 11, 13, 25, 15, 14, 12, 10, 18, 29, 8}) {
        sGet(sId);
    }
    sSet(19, Req().u32(0).mBytes);
    sSet(39, std::string(1, '\0'));
    Reply sReply = sClient.call(sSeries);
    ASSERT_EQ(opcodes(sReply), sExpect);
    std::map<int64_t, Op> sAnswers;
    for (const Op &sOp : sReply.mOps) {
        if (sOp.mOp == 9) {
            sAnswers[sOp.mF[0]] = sOp;
        }
    }
    EXPECT_EQ(sAnswers[20].mBytes, "UTF8");
    EXPECT_EQ(sAnswers[21].mBytes, "UTF16");
    EXPECT_EQ(sAnswers[16].mBytes, "YYYY-MM-DD");
    EXPECT_EQ(sAnswers[8].mF[1], 2);
    EXPECT_EQ(sAnswers[6].mF[1], 1) << "autocommit on by default";
    EXPECT_EQ(sAnswers[18].mBytes, "7.1.0.3.7");
    EXPECT_TRUE(sServer.faults().empty());
}

// _PROWID is SQLite's rowid, sent as a BIGINT named "_PROWID" (also over a table whose
// INTEGER PRIMARY KEY is its rowid) and usable in WHERE; with more than one table it is
// refused, and such texts without it still run.
TEST(ZephSqlServer, ProwidIsTheRowIdOfOnePlainTable)
{
    SqlServerConfig sConfig;
    sConfig.mInitSql = "CREATE TABLE k (a INTEGER, b VARCHAR(10));"
                       "INSERT INTO k VALUES (10, 'x'), (20, 'y'), (30, 'z');"
                       "CREATE TABLE p (id INTEGER PRIMARY KEY, c VARCHAR(10));"
                       "INSERT INTO p VALUES (7, 'seven');";
    ZephSqlServer sServer(sConfig);
    ASSERT_TRUE(sServer.start()) << sServer.error();
    Client sClient(sServer);
    sClient.login();

    Reply sRows = sClient.call({prepare("SELECT _prowid, b FROM k WHERE _PROWID IN (3, 1) ORDER BY _PROWID"),
                                execute(0, 1, 1), columnInfo(0), fetch(0, 10)});
    ASSERT_EQ(opcodes(sRows), "13 86 18 37 38 38 40");
    EXPECT_EQ(sRows.mOps[2].mTypes, (std::vector<int32_t>{-5, 12}));
    EXPECT_EQ(sRows.mOps[2].mNames, (std::vector<std::string>{"_PROWID", "b"}));
    for (auto [sOp, sWant] : {std::pair<size_t, std::string>{4, "1|x"}, {5, "3|z"}}) {
        Reader r(sRows.mOps[sOp].mBytes);
        std::string sKey = rawText(r, -5);
        EXPECT_EQ(sKey + "|" + rawText(r, 12), sWant);
    }

    Reply sKeyed = sClient.call({prepare("SELECT _PROWID FROM p"), execute(0, 1, 1), columnInfo(0), fetch(0, 10)});
    ASSERT_EQ(opcodes(sKeyed), "13 86 18 37 38 40");
    EXPECT_EQ(sKeyed.mOps[2].mTypes, (std::vector<int32_t>{-5}));
    Reader r(sKeyed.mOps[4].mBytes);
    EXPECT_EQ(rawText(r, -5), "7");

    for (const char *sJoin : {"SELECT _PROWID, b FROM k, p", "SELECT _PROWID FROM k JOIN p ON k.a = p.id",
                              "SELECT _PROWID FROM (SELECT * FROM k)"}) {
        Reply sReply = sClient.call({prepare(sJoin)});
        ASSERT_EQ(opcodes(sReply), "1") << sJoin;
        EXPECT_EQ(sReply.mOps[0].mF[2], kErrSyntax) << sJoin;
    }
    EXPECT_EQ(opcodes(sClient.call({prepare("SELECT b, c FROM k, p")})), "13");
}

namespace {

// Entries of /proc/<aPid>/<aWhat>: the lines of its "maps" (its mappings) or the
// threads of its "task" folder.
size_t procEntries(pid_t aPid, const std::string &aWhat)
{
    const std::string sPath = "/proc/" + std::to_string(aPid) + "/" + aWhat;
    if (aWhat == "task") {
        std::error_code sError;
        size_t          sCount = 0;
        for (std::filesystem::directory_iterator sIt(sPath, sError), sEnd; !sError && sIt != sEnd;
             sIt.increment(sError)) {
            sCount++;
        }
        return sCount;
    }
    std::ifstream sFile(sPath);
    return (size_t)std::count(std::istreambuf_iterator<char>(sFile), std::istreambuf_iterator<char>(), '\n');
}

// The server's threads once those of the connections just closed have ended: a
// connection's thread leaves a moment after its client closes, so a count taken at once
// may hold one or two still on their way out. Waits up to two seconds for the count to
// come down to aAtMost (or, with aAtMost 0, for a tenth of a second) and returns it.
size_t settledThreads(pid_t aPid, size_t aAtMost)
{
    size_t sCount = procEntries(aPid, "task");
    for (int i = 0; i < (aAtMost == 0 ? 10 : 200) && (aAtMost == 0 || sCount > aAtMost); i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        sCount = std::min(sCount, procEntries(aPid, "task"));
    }
    return sCount;
}

// A field of /proc/<aPid>/status in kB ("VmRSS", "VmSize"); 0 when it cannot be read.
size_t statusKb(pid_t aPid, const std::string &aField)
{
    std::ifstream sFile("/proc/" + std::to_string(aPid) + "/status");
    std::string   sLine;
    while (std::getline(sFile, sLine)) {
        if (sLine.rfind(aField + ":", 0) == 0) {
            return std::strtoul(sLine.c_str() + aField.size() + 1, nullptr, 10);
        }
    }
    return 0;
}

} // namespace

// Any number of connections come and go, each served by a thread of its own that is
// joined once it ends. The server program runs with little address space to spare, as
// much as a few dozen idle thread stacks take: its mappings and threads stay as they
// were after the first connections (which settle the allocator), and every connection
// is served.
TEST(ZephSqlServer, ManySuccessiveConnectionsLeaveNoThreadOrStackBehind)
{
    constexpr size_t   kConnections = 1200;
    constexpr size_t   kSettle      = 200;
    constexpr size_t   kCheckEvery  = 200;
    constexpr uint64_t kSpareBytes  = 256ull << 20;
    ServerProcess      sProgram;
    ASSERT_TRUE(sProgram.start({"--sql"}, 1));
    const uint64_t sNow   = (uint64_t)statusKb(sProgram.pid(), "VmSize") * 1024;
    struct rlimit  sLimit = {};
    ASSERT_GT(sNow, 0u);
    ASSERT_EQ(prlimit(sProgram.pid(), RLIMIT_AS, nullptr, &sLimit), 0) << strerror(errno);
    sLimit.rlim_cur = std::min<rlim_t>(sLimit.rlim_max, sNow + kSpareBytes);
    ASSERT_EQ(prlimit(sProgram.pid(), RLIMIT_AS, &sLimit, nullptr), 0) << strerror(errno);
    size_t sMaps = 0, sThreads = 0;
    for (size_t i = 1; i <= kConnections; i++) {
        {
            std::unique_ptr<Client> sClient = clientOf(sProgram.lines()[0]);
            ASSERT_TRUE(sClient->mConnected) << "connection " << i;
            ASSERT_EQ(opcodes(sClient->call({Req().u8(72).u8(1).u8(7).u8(1).u8(7).u8(0)})), "73")
                << "connection " << i;
        }
        if (i == kSettle) {
            sThreads = settledThreads(sProgram.pid(), 0);
            sMaps    = procEntries(sProgram.pid(), "maps");
        } else if (i > kSettle && i % kCheckEvery == 0) {
            // The connection just closed may not have ended or been joined yet: one
            // thread, one stack more.
            EXPECT_LE(settledThreads(sProgram.pid(), sThreads + 1), sThreads + 1) << "after " << i << " connections";
            EXPECT_LE(procEntries(sProgram.pid(), "maps"), sMaps + 8) << "after " << i << " connections";
        }
    }
    std::unique_ptr<Client> sClient = clientOf(sProgram.lines()[0]);
    ASSERT_TRUE(sClient->mConnected);
    sClient->login();
    EXPECT_EQ(opcodes(sClient->call({prepare("SELECT 1"), execute(0, 1, 1), fetch(0, 1)})), "13 86 37 38 40");
    EXPECT_TRUE(sProgram.running());
}

// A connection the server has no thread for is refused with the server's error and
// closed; the server goes on and serves the next one. Only the first connection's thread
// fails to start here, as it would when the system has none left.
TEST(ZephSqlServer, ConnectionWithoutAThreadIsRefusedAndTheNextServed)
{
    std::atomic<int> sStarts{0};
    SqlServerConfig  sConfig;
    sConfig.mThreadFails     = [&] { return sStarts++ == 0; };
    ZephSqlServer sServer(sConfig);
    ASSERT_TRUE(sServer.start()) << sServer.error();
    {
        Client sRefused(sServer);
        ASSERT_TRUE(sRefused.mConnected);
        Reply sReply = sRefused.call({Req().u8(72).u8(1).u8(7).u8(1).u8(7).u8(0)});
        ASSERT_EQ(opcodes(sReply), "1");
        EXPECT_EQ(sReply.mOps[0].mF[0], 72) << "the failed operation: the handshake";
        EXPECT_EQ(sReply.mOps[0].mF[2], kErrGeneral);
        EXPECT_EQ(sReply.mOps[0].mBytes, zeph::test::kSqlRefusalMessage);
        EXPECT_FALSE(sRefused.recv(2000000).mOk) << "the refused connection is closed";
    }
    Client sServed(sServer);
    ASSERT_TRUE(sServed.mConnected);
    sServed.login();
    EXPECT_EQ(opcodes(sServed.call({prepare("SELECT 1"), execute(0, 1, 1), fetch(0, 1)})), "13 86 37 38 40");
    EXPECT_EQ(sServer.acceptCount(0), 2u);
    EXPECT_TRUE(sServer.faults().empty());
}

// The server program's memory does not grow with every statement a kept connection
// runs: what it logs for tests keeps only its recent lines, and in a transaction that
// never ends (a monitoring or benchmark reader that never commits, a loader that sets a
// savepoint around each change) only the last statement keeps the savepoint it started
// behind, whatever savepoints the client sets and releases or rolls back to between.
TEST(ZephSqlServer, MemoryStaysFlatOverManyStatementsOnAKeptConnection)
{
    constexpr size_t kStatements = 12000;  // each round; more than a log keeps
    // A program of its own for each workload, so that none reuses what an earlier one
    // freed. The address sanitizer's quarantine would hold every freed block for a while.
    const char *sAsan = getenv("ASAN_OPTIONS");
    std::string sKept = sAsan != nullptr ? sAsan : "";
    auto        sStart = [&](ServerProcess *aProgram) {
        (void)setenv("ASAN_OPTIONS", (sKept + (sKept.empty() ? "" : ":") + "quarantine_size_mb=0").c_str(), 1);
        const bool sStarted = aProgram->start({"--sql"}, 1);
        if (sAsan != nullptr) {
            (void)setenv("ASAN_OPTIONS", sKept.c_str(), 1);
        } else {
            (void)unsetenv("ASAN_OPTIONS");
        }
        return sStarted;
    };
    // A step of a cycle: a statement text, or the savepoint request naming a savepoint.
    struct Step {
        const char *mText;
        bool        mRequest = false;
    };
    const Step kChange = {"INSERT OR REPLACE INTO m VALUES (1, 'x')"};
    const struct {
        const char       *mName;
        bool              mAutoCommit;
        std::vector<Step> mCycle;  // run in turn, a cycle a message
    } kWorkloads[] = {
        {"autocommit", true, {{"SELECT 1 WHERE 0"}}},
        {"one transaction, never ended", false, {{"SELECT 1 WHERE 0"}}},
        {"savepoint cycles around a change", false, {{"SAVEPOINT s8"}, kChange, {"RELEASE SAVEPOINT s8"}}},
        {"savepoint cycles with nothing between", false, {{"SAVEPOINT s8"}, {"RELEASE SAVEPOINT s8"}}},
        {"savepoint cycles rolled back to", false,
         {{"SAVEPOINT s8"}, kChange, {"ROLLBACK TO SAVEPOINT s8"}, {"RELEASE SAVEPOINT s8"}}},
        {"nested savepoint cycles", false,
         {{"SAVEPOINT a"}, kChange, {"SAVEPOINT b"}, kChange, {"RELEASE b"}, {"ROLLBACK TO a"}, kChange, {"RELEASE a"}}},
        {"savepoints set by request, released in a text", false,
         {{"s8", true}, kChange, {"RELEASE SAVEPOINT s8"}}},
    };
    for (const auto &sWorkload : kWorkloads) {
        SCOPED_TRACE(sWorkload.mName);
        ServerProcess sProgram;
        ASSERT_TRUE(sStart(&sProgram));
        std::unique_ptr<Client> sClient = clientOf(sProgram.lines()[0]);
        ASSERT_TRUE(sClient->mConnected);
        sClient->login();
        ASSERT_EQ(opcodes(sClient->call({prepare("CREATE TABLE m (k INTEGER PRIMARY KEY, v)"), execute(0, 1, 1),
                                         setProperty(6, std::string(1, sWorkload.mAutoCommit ? '\1' : '\0'))})),
                  "13 86 11");
        std::vector<Req> sCycle;
        std::string      sReplies;
        for (const Step &sStep : sWorkload.mCycle) {
            if (sStep.mRequest) {
                sCycle.push_back(savepoint(101, sStep.mText));
                sReplies += " 102";
                continue;
            }
            Reply sPrepared = sClient->call({prepare(sStep.mText)});
            ASSERT_EQ(opcodes(sPrepared), "13") << sStep.mText;
            sCycle.push_back(execute((uint32_t)sPrepared.mOps[0].mF[0], 1, 1));
            sReplies += " 86";
        }
        sReplies.erase(0, 1);
        auto sRound = [&](size_t aStatements) {
            for (size_t i = 0; i < aStatements; i += sCycle.size()) {
                ASSERT_EQ(opcodes(sClient->call(sCycle)), sReplies) << "statement " << i;
            }
        };
        // A cycle goes in one message and the logs keep a line a message: a first round of
        // as many messages fills them up to what they keep.
        ASSERT_NO_FATAL_FAILURE(sRound(kStatements * sCycle.size()));
        const size_t sBefore = statusKb(sProgram.pid(), "VmRSS");
        ASSERT_NO_FATAL_FAILURE(sRound(kStatements));
        ASSERT_NO_FATAL_FAILURE(sRound(kStatements));
        const size_t sAfter = statusKb(sProgram.pid(), "VmRSS");
        ASSERT_GT(sBefore, 0u);
        // Growing with every statement, even by a few dozen bytes, would show as a megabyte.
        EXPECT_LT(sAfter, sBefore + 256) << "kB after " << 2 * kStatements << " more statements";
    }
}

// Under manual commit a statement or an array row that fails is undone alone and the rest
// of the transaction commits; the shard partial rollback undoes the last statement alone;
// savepoints set between statements, by request or in the text, keep what came before
// them, however many statements have run since, and cycles of them (set, released or
// rolled back to, nested) change none of this.
TEST(ZephSqlServer, InATransactionAFailureOrThePartialRollbackUndoesOneStatement)
{
    ZephSqlServer sServer(SqlServerConfig{});
    ASSERT_TRUE(sServer.start()) << sServer.error();
    Client sClient(sServer);
    sClient.login();
    Reply sPrepared = sClient.call({prepare("CREATE TABLE u (a INTEGER PRIMARY KEY)"), execute(0, 1, 1),
                                    setProperty(6, std::string(1, '\0')), prepare("INSERT INTO u VALUES (?), (?)"),
                                    paramInfo(0, {{4, 10}, {4, 10}}), prepare("INSERT INTO u VALUES (?)"),
                                    paramInfo(0, {{4, 10}})});
    ASSERT_EQ(opcodes(sPrepared), "13 86 11 13 26 13 26");
    const uint32_t sPair = (uint32_t)sPrepared.mOps[3].mF[0];
    const uint32_t sOne  = (uint32_t)sPrepared.mOps[5].mF[0];
    auto sRun = [](const std::string &aSql) { return std::vector<Req>{prepare(aSql), execute(0, 1, 1)}; };
    auto sInsert = [&](int aValue) { return sRun("INSERT INTO u VALUES (" + std::to_string(aValue) + ")"); };
    const Req sPartialRollback = Req().u8(105);
    struct Case {
        const char                    *mName;
        std::vector<std::vector<Req>>  mSteps;  // joined into one message
        std::string                    mReplies;
        std::vector<std::string>       mCommitted;
    };
    const Case kCases[] = {
        // The failing statement inserted 2 before it failed on 1.
        {"a failed statement", {sInsert(1), sRun("INSERT INTO u VALUES (2), (1)"), sInsert(3)},
         "13 86 13 1 13 86", {"1", "3"}},
        // The second row inserted 1001 before it failed on 1.
        {"a failed array row",
         {sInsert(1), {paramData(sPair, 1, 3, 2, Req().u32(1005).u32(5).u32(1001).u32(1).u32(1006).u32(6).mBytes)},
          sInsert(3)},
         "13 86 84 1 84 13 86", {"1", "3", "5", "6", "1005", "1006"}},
        {"the partial rollback", {sInsert(1), sInsert(2), {sPartialRollback}}, "13 86 13 86 106", {"1"}},
        {"the partial rollback after an array", {sInsert(1), {paramData(sOne, 1, 2, 2, Req().u32(2).u32(3).mBytes)},
                                                 {sPartialRollback}},
         "13 86 84 106", {"1"}},
        {"the partial rollback after an atomic array",
         {sInsert(1), {execute(sOne, 1, 6), paramData(sOne, 1, 2, 5, Req().u32(2).u32(3).mBytes), execute(sOne, 1, 7)},
          sInsert(4), {sPartialRollback}},
         "13 86 84 86 13 86 106", {"1", "2", "3"}},
        {"a savepoint set between statements",
         {sInsert(1), {savepoint(101, "sp")}, sInsert(2), sInsert(3), {savepoint(103, "sp")}, sInsert(4)},
         "13 86 102 13 86 13 86 104 13 86", {"1", "4"}},
        {"a savepoint in the statement text",
         {sInsert(1), sRun("SAVEPOINT sp"), sInsert(2), sInsert(3), sRun("ROLLBACK TO sp"), sInsert(4)},
         "13 86 13 86 13 86 13 86 13 86 13 86", {"1", "4"}},
        // Savepoint cycles, as a loader runs them in one long transaction.
        {"savepoint cycles released and rolled back to",
         {sInsert(1), sRun("SAVEPOINT s8"), sInsert(2), sRun("RELEASE SAVEPOINT s8"), sRun("SAVEPOINT s8"),
          sInsert(3), sRun("ROLLBACK TO SAVEPOINT s8"), sRun("RELEASE SAVEPOINT s8"), sInsert(4)},
         "13 86 13 86 13 86 13 86 13 86 13 86 13 86 13 86 13 86", {"1", "2", "4"}},
        {"a failed statement in a cycle",
         {sRun("SAVEPOINT s8"), sInsert(1), sRun("INSERT INTO u VALUES (2), (1)"), sInsert(3),
          sRun("RELEASE SAVEPOINT s8")},
         "13 86 13 86 13 1 13 86 13 86", {"1", "3"}},
        {"the partial rollback in a cycle",
         {sRun("SAVEPOINT s8"), sInsert(1), sInsert(2), {sPartialRollback}, sRun("RELEASE SAVEPOINT s8")},
         "13 86 13 86 13 86 106 13 86", {"1"}},
        {"the partial rollback after a cycle",
         {sInsert(1), sRun("SAVEPOINT s8"), sInsert(2), sRun("RELEASE SAVEPOINT s8"), sInsert(3), {sPartialRollback}},
         "13 86 13 86 13 86 13 86 13 86 106", {"1", "2"}},
        {"the partial rollback in nested cycles",
         {sRun("SAVEPOINT a"), sInsert(1), sRun("SAVEPOINT b"), sInsert(2), sRun("RELEASE b"), sInsert(3),
          {sPartialRollback}, sRun("RELEASE a")},
         "13 86 13 86 13 86 13 86 13 86 13 86 106 13 86", {"1", "2"}},
        {"a cycle set by request and released in a text",
         {sInsert(1), {savepoint(101, "s8")}, sInsert(2), sRun("RELEASE SAVEPOINT s8"), sInsert(3), {sPartialRollback}},
         "13 86 102 13 86 13 86 13 86 106", {"1", "2"}},
        // A savepoint ends what the partial rollback can undo: right after one, in a text or
        // by request, it finds no statement, and the savepoint and what came before stay.
        {"the partial rollback right after a savepoint",
         {sInsert(1), sRun("SAVEPOINT s8"), {sPartialRollback}, sInsert(2), sRun("ROLLBACK TO s8"),
          {savepoint(101, "s9")}, {sPartialRollback}, sInsert(3), {savepoint(103, "s9")}, sInsert(4)},
         "13 86 13 86 1 13 86 13 86 102 1 13 86 104 13 86", {"1", "4"}},
    };
    // Each case runs in the session's transaction under manual commit, and in an XA branch
    // on the session with autocommit on: the branch's work is one transaction all the
    // same, which savepoints divide as any other, and its end and commit end it.
    const struct {
        const char      *mName;
        char             mAutoCommit;
        std::vector<Req> mBegin, mEnd;
        std::string      mBegun, mEnded;
    } kTransactions[] = {
        {"manual commit", '\0', {}, {transaction(1)}, "", "46"},
        {"an XA branch", '\1', {xa(kXaStart, "sp")}, {xa(kXaEnd, "sp"), xa(kXaCommit, "sp", kTmOnePhase)}, "62(0)",
         "62(0) 62(0)"},
    };
    for (const auto &sTransaction : kTransactions) {
        SCOPED_TRACE(sTransaction.mName);
        ASSERT_EQ(opcodes(sClient.call({setProperty(6, std::string(1, sTransaction.mAutoCommit))})), "11");
        for (const Case &c : kCases) {
            SCOPED_TRACE(c.mName);
            std::vector<Req> sRequests;
            for (const std::vector<Req> &sStep : c.mSteps) {
                sRequests.insert(sRequests.end(), sStep.begin(), sStep.end());
            }
            if (!sTransaction.mBegin.empty()) {
                ASSERT_EQ(opcodes(sClient.call(sTransaction.mBegin)), sTransaction.mBegun);
            }
            ASSERT_EQ(opcodes(sClient.call(sRequests)), c.mReplies);
            ASSERT_EQ(opcodes(sClient.call(sTransaction.mEnd)), sTransaction.mEnded);
            EXPECT_EQ(sqliteRows(sServer.databasePath(), "SELECT a FROM u ORDER BY a"), c.mCommitted);
            ASSERT_EQ(opcodes(sClient.call({prepare("DELETE FROM u"), execute(0, 1, 1), transaction(1)})), "13 86 46");
        }
    }
    // In a branch a commit or a rollback by request is refused, and autocommit switched on
    // commits nothing: the work stays the branch's, for its end to commit or, here, roll back.
    ASSERT_EQ(opcodes(sClient.call({setProperty(6, std::string(1, '\0')), xa(kXaStart, "local"),
                                    prepare("INSERT INTO u VALUES (1)"), execute(0, 1, 1), transaction(1),
                                    transaction(2), setProperty(6, std::string(1, '\1')),
                                    prepare("INSERT INTO u VALUES (2)"), execute(0, 1, 1)})),
              "11 62(0) 13 86 1 1 11 13 86");
    ASSERT_EQ(opcodes(sClient.call({xa(kXaEnd, "local"), xa(kXaRollback, "local")})), "62(0) 62(0)");
    EXPECT_EQ(sqliteRows(sServer.databasePath(), "SELECT a FROM u"), std::vector<std::string>{});
    EXPECT_TRUE(sServer.xaBranches().empty());
    EXPECT_TRUE(sServer.faults().empty());
}

// In an XA branch, on a session with autocommit on, a LOB parameter bound by value gets
// its locator as outside one, and the value written through it is the branch's work:
// stored whole when the branch commits, in one phase or in two, after a suspend and a
// resume too; gone when it rolls back, or with a savepoint rolled back to. The locator is
// the branch's: once the session left the branch it is not open. The server's own
// placeholder for the value is never left in a row.
TEST(ZephSqlServer, InAnXaBranchALobWrittenThroughItsLocatorIsTheBranchsWork)
{
    ZephSqlServer sServer(lobTable());
    ASSERT_TRUE(sServer.start()) << sServer.error();
    Client sClient(sServer);
    sClient.login();
    struct Case {
        const char      *mName;
        std::vector<Req> mBeforeWrite;  // after the execution that made the locator
        std::string      mBeforeWriteReplies;
        std::string      mWriteReplies;
        std::vector<Req> mAfterWrite;  // ends the branch
        std::string      mAfterWriteReplies;
        bool             mStored;  // whether the row holds the value; if not, whether the row is there
        bool             mRow;
    };
    auto sXa = [](const std::string &aBranch, std::vector<std::pair<uint8_t, uint64_t>> aRequests) {
        std::vector<Req> sRequests;
        for (const auto &[sMode, sFlags] : aRequests) {
            sRequests.push_back(xa(sMode, aBranch, sFlags));
        }
        return sRequests;
    };
    const std::vector<Case> kCases = {
        {"one phase", {}, "", "52 55", sXa("b1", {{kXaEnd, 0}, {kXaCommit, kTmOnePhase}}), "62(0) 62(0)", true, true},
        {"two phases", {}, "", "52 55", sXa("b2", {{kXaEnd, 0}, {kXaPrepare, 0}, {kXaCommit, 0}}),
         "62(0) 62(0) 62(0)", true, true},
        {"rolled back", {}, "", "52 55", sXa("b3", {{kXaEnd, 0}, {kXaRollback, 0}}), "62(0) 62(0)", false, false},
        {"prepared, then rolled back", {}, "", "52 55", sXa("b4", {{kXaEnd, 0}, {kXaPrepare, 0}, {kXaRollback, 0}}),
         "62(0) 62(0) 62(0)", false, false},
        {"suspended and resumed before the write", sXa("b5", {{kXaEnd, kTmSuspend}, {kXaStart, kTmResume}}),
         "62(0) 62(0)", "52 55", sXa("b5", {{kXaEnd, 0}, {kXaCommit, kTmOnePhase}}), "62(0) 62(0)", true, true},
        {"written after a savepoint rolled back to", {savepoint(101, "before")}, "102", "52 55",
         {savepoint(103, "before"), xa(kXaEnd, "b6"), xa(kXaCommit, "b6", kTmOnePhase)}, "104 62(0) 62(0)", false,
         true},
        {"written after the branch's end", sXa("b7", {{kXaEnd, 0}}), "62(0)", "1 1 1",
         sXa("b7", {{kXaCommit, kTmOnePhase}}), "62(0)", false, true},
    };
    int sKey = 0;
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.mName);
        sKey++;
        const std::string sBranch = "b" + std::to_string(sKey);
        const std::string sValue = std::string(3000, (char)('a' + sKey)) + " of case " + std::to_string(sKey);
        ASSERT_EQ(opcodes(sClient.call({xa(kXaStart, sBranch)})), "62(0)");
        uint64_t sLocator = 0;
        ASSERT_TRUE(insertWithLocator(sClient, sKey, &sLocator));
        if (!c.mBeforeWrite.empty()) {
            ASSERT_EQ(opcodes(sClient.call(c.mBeforeWrite)), c.mBeforeWriteReplies);
        }
        EXPECT_EQ(opcodes(sClient.call(lobPut(sLocator, sValue))), c.mWriteReplies);
        ASSERT_EQ(opcodes(sClient.call(c.mAfterWrite)), c.mAfterWriteReplies);
        const std::string sWhere = " FROM lb WHERE k = " + std::to_string(sKey);
        EXPECT_EQ(sqliteRows(sServer.databasePath(), "SELECT l = '" + sValue + "', length(l)" + sWhere),
                  !c.mRow      ? std::vector<std::string>{}
                  : c.mStored ? std::vector<std::string>{"1|" + std::to_string(sValue.size())}
                              : std::vector<std::string>{"NULL|NULL"});
        EXPECT_EQ(sqliteRows(sServer.databasePath(), "SELECT count(*) FROM lb WHERE instr(l, 'zephsrv-lob') > 0"),
                  std::vector<std::string>{"0"});
    }
    EXPECT_TRUE(sServer.xaBranches().empty());
    EXPECT_TRUE(sServer.faults().empty());
}

// Under manual commit a write through a LOB parameter's locator (LobPutBegin, its pieces,
// LobPutEnd, LobTrim) is refused, with why, once its transaction ended (a COMMIT text,
// autocommit switched on) or was rolled back (in a text, or by the server on its own: a
// conflict clause or a trigger that rolls back, answered with the rolled-back
// transaction's code), or its row is gone (rolled back to a savepoint, in a text or by
// request, or deleted); the transaction is told before the row, and nothing is stored:
// not in a row made later with the same key, inserted or moved there, either. A savepoint
// rolled back to that brings the row back, or was set after it, leaves the write its row,
// and so does an update of the row in place; freeing a refused locator is as silent as any
// free.
TEST(ZephSqlServer, ALobWriteWhoseRowOrTransactionIsGoneIsRefused)
{
    ZephSqlServer sServer(lobTable());
    ASSERT_TRUE(sServer.start()) << sServer.error();
    Client sClient(sServer);
    sClient.login();
    ASSERT_EQ(opcodes(sClient.call({setProperty(6, std::string(1, '\0'))})), "11");
    auto sRun = [](const std::string &aSql) { return std::vector<Req>{prepare(aSql), execute(0, 1, 1)}; };
    auto sJoin = [](std::vector<std::vector<Req>> aSteps) {
        std::vector<Req> sAll;
        for (const std::vector<Req> &sStep : aSteps) {
            sAll.insert(sAll.end(), sStep.begin(), sStep.end());
        }
        return sAll;
    };
    constexpr const char *kRowGone = "its row is gone", *kEnded = "its transaction ended",
                         *kRolledBack = "its transaction was rolled back";
    struct Case {
        const char      *mName;
        std::vector<Req> mBefore;  // before the execution that makes the locator
        std::string      mBeforeReplies;
        std::vector<Req> mAfter;  // between the execution and the write
        std::string      mAfterReplies;
        const char      *mRefusal;  // why the write is refused; null when it is stored
        std::string      mCommitted;  // the row after the commit that ends the case; "" none
    };
    const int kKeys = 18;  // the key of case n is n
    const Case kCases[] = {
        {"ROLLBACK", {}, "", sRun("ROLLBACK"), "13 86", kRolledBack, ""},
        {"rollback transaction, in lower case", {}, "", sRun("rollback transaction"), "13 86", kRolledBack, ""},
        {"ROLLBACK TO a savepoint before the row", sRun("SAVEPOINT a"), "13 86", sRun("ROLLBACK TO a"), "13 86",
         kRowGone, ""},
        {"the savepoint rollback by request", {savepoint(101, "a")}, "102", {savepoint(103, "a")}, "104", kRowGone, ""},
        {"a DELETE of the row", {}, "", sRun("DELETE FROM lb WHERE k = 5"), "13 86", kRowGone, ""},
        {"COMMIT", {}, "", sRun("COMMIT"), "13 86", kEnded, "6:(null)"},
        {"autocommit switched on", {}, "", {setProperty(6, std::string(1, '\1'))}, "11", kEnded, "7:(null)"},
        {"the key inserted again after a ROLLBACK", {}, "",
         sJoin({sRun("ROLLBACK"), sRun("INSERT INTO lb VALUES (8, 'again')")}), "13 86 13 86", kRolledBack,
         "8:again"},
        {"ROLLBACK TO a savepoint after the row", {}, "", sJoin({sRun("SAVEPOINT b"), sRun("ROLLBACK TO b")}),
         "13 86 13 86", nullptr, "9:value"},
        // The server rolls the transaction back on its own, as it does to a deadlock's victim.
        {"INSERT OR ROLLBACK of the row's own key", {}, "", sRun("INSERT OR ROLLBACK INTO lb VALUES (10, 'x')"),
         "13 1", kRolledBack, ""},
        {"a trigger's RAISE(ROLLBACK)",
         sJoin({sRun("CREATE TABLE v (k INTEGER)"),
                sRun("CREATE TRIGGER v666 BEFORE INSERT ON v WHEN new.k = 666 BEGIN SELECT RAISE(ROLLBACK, 'no 666'); "
                     "END")}),
         "13 86 13 86", sRun("INSERT INTO v VALUES (666)"), "13 1", kRolledBack, ""},
        // A rollback to a savepoint that brings the row back gives the write its row again;
        // a row made in its place by a statement is another row.
        {"the row deleted and rolled back to a savepoint before",
         {}, "", sJoin({sRun("SAVEPOINT s"), sRun("DELETE FROM lb WHERE k = 12"), sRun("ROLLBACK TO s")}),
         "13 86 13 86 13 86", nullptr, "12:value"},
        {"the row deleted and its key inserted again", {}, "",
         sJoin({sRun("DELETE FROM lb WHERE k = 13"), sRun("INSERT INTO lb VALUES (13, 'again')")}), "13 86 13 86",
         kRowGone, "13:again"},
        {"the row replaced by INSERT OR REPLACE", {}, "", sRun("INSERT OR REPLACE INTO lb VALUES (14, 'new')"), "13 86",
         kRowGone, "14:new"},
        {"the row deleted and another moved to its key", sRun("INSERT INTO lb VALUES (115, 'moved')"), "13 86",
         sJoin({sRun("DELETE FROM lb WHERE k = 15"), sRun("UPDATE lb SET k = 15 WHERE k = 115")}), "13 86 13 86",
         kRowGone, "15:moved"},
        {"its LOB column given another value in place", {}, "", sRun("UPDATE lb SET l = 'other' WHERE k = 16"),
         "13 86", nullptr, "16:value"},
        {"its key updated in place", {}, "", sRun("UPDATE lb SET k = 17 WHERE k = 17"), "13 86", nullptr, "17:value"},
        {"nothing between", {}, "", {}, "", nullptr, "18:value"},
    };
    static_assert(sizeof(kCases) / sizeof(kCases[0]) == kKeys);
    int sKey = 0;
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.mName);
        sKey++;
        if (!c.mBefore.empty()) {
            ASSERT_EQ(opcodes(sClient.call(c.mBefore)), c.mBeforeReplies);
        }
        uint64_t sLocator = 0;
        ASSERT_TRUE(insertWithLocator(sClient, sKey, &sLocator));
        if (!c.mAfter.empty()) {
            Reply sAfter = sClient.call(c.mAfter);
            ASSERT_EQ(opcodes(sAfter), c.mAfterReplies);
            // A statement that failed and took the transaction along says so.
            for (const Op &sOp : sAfter.mOps) {
                if (sOp.mOp == kOpErrorResult) {
                    EXPECT_EQ(sOp.mF[2], kErrRolledBack) << sOp.mBytes;
                    EXPECT_TRUE(sOp.mBytes.ends_with("; the transaction was rolled back")) << sOp.mBytes;
                }
            }
        }
        std::vector<Req> sWrite = lobPut(sLocator, "value of case " + std::to_string(sKey));
        sWrite.push_back(Req().u8(76).u64(sLocator).u32(5));  // LobTrim to "value"
        Reply sWritten = sClient.call(sWrite);
        EXPECT_EQ(opcodes(sWritten), c.mRefusal == nullptr ? "52 55 77" : "1 1 1");
        for (const Op &sOp : sWritten.mOps) {
            if (sOp.mOp == kOpErrorResult) {
                EXPECT_EQ(sOp.mBytes, "LOB locator " + std::to_string(sLocator) + " cannot be written: " + c.mRefusal);
                EXPECT_EQ(sOp.mF[2], c.mRefusal == kRolledBack ? kErrRolledBack : kErrGeneral);
            }
        }
        // The driver's give-up frees its locators after its rollback: no reply either way.
        // The commit ends the case, and manual commit goes on for the next.
        ASSERT_EQ(opcodes(sClient.call({Req().u8(56).u64(sLocator), Req().u8(58).u64(1).u64(sLocator),
                                        transaction(1), setProperty(6, std::string(1, '\0'))})),
                  "46 11");
        EXPECT_EQ(sqliteRows(sServer.databasePath(),
                             "SELECT k || ':' || ifnull(l, '(null)') FROM lb WHERE k = " + std::to_string(sKey)),
                  c.mCommitted.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.mCommitted});
    }
    // A write whose transaction ends between its LobPutBegin and the rest: its pieces get
    // no reply, so its LobPutEnd carries the refusal.
    uint64_t sLocator = 0;
    ASSERT_TRUE(insertWithLocator(sClient, 100, &sLocator));
    const std::vector<Req> sWrite = lobPut(sLocator, "cut");
    ASSERT_EQ(opcodes(sClient.call({sWrite[0]})), "52");
    ASSERT_EQ(opcodes(sClient.call(sRun("COMMIT"))), "13 86");
    Reply sEnded = sClient.call({sWrite[1], sWrite[2]});
    ASSERT_EQ(opcodes(sEnded), "1");
    EXPECT_EQ(sEnded.mOps[0].mF[0], (int64_t)kOpLobPutEnd);
    EXPECT_EQ(sEnded.mOps[0].mBytes, "LOB locator " + std::to_string(sLocator) + " cannot be written: " + kEnded);
    EXPECT_EQ(sqliteRows(sServer.databasePath(), "SELECT ifnull(l, '(null)') FROM lb WHERE k = 100"),
              std::vector<std::string>{"(null)"});
    EXPECT_TRUE(sServer.faults().empty());
}

// A locator whose statement put its marker in several rows writes each value to all of
// them or to none: a write one row's trigger refuses leaves every row as it was, and once
// one of the rows is gone the writes are refused.
TEST(ZephSqlServer, ALocatorOfSeveralRowsWritesToAllOrNone)
{
    SqlServerConfig sConfig = lobTable();
    sConfig.mInitSql += "INSERT INTO lb VALUES (1, NULL), (2, NULL);"
                        "CREATE TRIGGER not_two BEFORE UPDATE ON lb WHEN new.k = 2 AND new.l = 'bad' BEGIN "
                        "SELECT RAISE(ABORT, 'no bad in 2'); END;";
    ZephSqlServer sServer(sConfig);
    ASSERT_TRUE(sServer.start()) << sServer.error();
    Client sClient(sServer);
    sClient.login();
    ASSERT_EQ(opcodes(sClient.call({setProperty(6, std::string(1, '\0'))})), "11");
    uint64_t sLocator = 0;
    ASSERT_TRUE(runWithLocator(sClient, "UPDATE lb SET l = ? WHERE k IN (1, 2)", &sLocator));
    ASSERT_EQ(opcodes(sClient.call(lobPut(sLocator, "good"))), "52 55");
    Reply sBad = sClient.call(lobPut(sLocator, "bad"));
    ASSERT_EQ(opcodes(sBad), "52 1");
    EXPECT_EQ(sBad.mOps[1].mBytes, "cannot store the LOB: no bad in 2");
    ASSERT_EQ(opcodes(sClient.call({prepare("DELETE FROM lb WHERE k = 2"), execute(0, 1, 1)})), "13 86");
    Reply sGone = sClient.call(lobPut(sLocator, "again"));
    ASSERT_EQ(opcodes(sGone), "1 1");
    EXPECT_EQ(sGone.mOps[1].mBytes, "LOB locator " + std::to_string(sLocator) + " cannot be written: its row is gone");
    ASSERT_EQ(opcodes(sClient.call({transaction(1)})), "46");
    EXPECT_EQ(sqliteRows(sServer.databasePath(), "SELECT k || ':' || ifnull(l, 'NULL') FROM lb ORDER BY k"),
              std::vector<std::string>{"1:good"});
    EXPECT_TRUE(sServer.faults().empty());
}

// A write to one row that a trigger refuses after the store (RAISE(FAIL), which keeps what
// the statement did so far) leaves the row as it was and none of the trigger's work: the
// refused value is never committed.
TEST(ZephSqlServer, ALocatorsWriteATriggerFailsAfterTheStoreLeavesNothing)
{
    SqlServerConfig sConfig = lobTable();
    sConfig.mInitSql += "CREATE TABLE log (what TEXT);"
                        "CREATE TRIGGER no_bad AFTER UPDATE ON lb WHEN new.l = 'bad' BEGIN "
                        "INSERT INTO log VALUES ('saw bad'); SELECT RAISE(FAIL, 'no bad'); END;";
    ZephSqlServer sServer(sConfig);
    ASSERT_TRUE(sServer.start()) << sServer.error();
    Client sClient(sServer);
    sClient.login();
    ASSERT_EQ(opcodes(sClient.call({setProperty(6, std::string(1, '\0'))})), "11");
    uint64_t sLocator = 0;
    ASSERT_TRUE(insertWithLocator(sClient, 1, &sLocator));
    ASSERT_EQ(opcodes(sClient.call(lobPut(sLocator, "good"))), "52 55");
    Reply sBad = sClient.call(lobPut(sLocator, "bad"));
    ASSERT_EQ(opcodes(sBad), "52 1");
    EXPECT_EQ(sBad.mOps[1].mBytes, "cannot store the LOB: no bad");
    ASSERT_EQ(opcodes(sClient.call({transaction(1)})), "46");
    EXPECT_EQ(sqliteRows(sServer.databasePath(), "SELECT k || ':' || ifnull(l, 'NULL') FROM lb ORDER BY k"),
              std::vector<std::string>{"1:good"});
    EXPECT_EQ(sqliteRows(sServer.databasePath(), "SELECT count(*) FROM log"), std::vector<std::string>{"0"});
    EXPECT_TRUE(sServer.faults().empty());
}

// Under manual commit, whichever request's SQL rolls the transaction back on its way (a
// trigger's RAISE(ROLLBACK) fired by a LOB write's store, at LobPutEnd or LobTrim; an
// execution, an atomic array's row) fails with the rolled-back transaction's code and its
// own message plus "; the transaction was rolled back"; the locator then writes nothing,
// and nothing of the transaction is stored.
TEST(ZephSqlServer, EveryRequestWhoseSqlRollsTheTransactionBackSaysSo)
{
    SqlServerConfig sConfig = lobTable();
    sConfig.mInitSql += "CREATE TRIGGER no_two AFTER UPDATE ON lb WHEN new.l = 'row-two' BEGIN "
                        "SELECT RAISE(ROLLBACK, 'no row-two'); END;";
    ZephSqlServer sServer(sConfig);
    ASSERT_TRUE(sServer.start()) << sServer.error();
    Client sClient(sServer);
    sClient.login();
    ASSERT_EQ(opcodes(sClient.call({setProperty(6, std::string(1, '\0'))})), "11");
    Reply sPrepared = sClient.call({prepare("INSERT OR ROLLBACK INTO lb (k) VALUES (?)"), paramInfo(0, {{4, 10}})});
    ASSERT_EQ(opcodes(sPrepared), "13 26");
    const uint32_t sKeyed = (uint32_t)sPrepared.mOps[0].mF[0];
    const std::string kRolledBack = "; the transaction was rolled back";
    struct Case {
        const char *mName;
        // The requests, given the key of the row whose locator they use and that locator.
        std::function<std::vector<Req>(int, uint64_t)> mRequests;
        std::string mReplies;
        uint8_t     mFailedOp;
        std::string mMessage;  // before "; the transaction was rolled back"
    };
    const Case kCases[] = {
        {"a LOB write stored at LobPutEnd", [](int, uint64_t aLocator) { return lobPut(aLocator, "row-two"); },
         "52 1", kOpLobPutEnd, "cannot store the LOB: no row-two"},
        {"a LOB trim",
         [](int, uint64_t aLocator) {
             std::vector<Req> sWrite = lobPut(aLocator, "row-two and more");
             sWrite.push_back(Req().u8(76).u64(aLocator).u32(7));
             return sWrite;
         },
         "52 55 1", kOpLobTrim, "cannot store the LOB: no row-two"},
        {"an execution", [](int aKey, uint64_t) {
             return std::vector<Req>{prepare("UPDATE lb SET l = 'row-two' WHERE k = " + std::to_string(aKey)),
                                     execute(0, 1, 1)};
         },
         "13 1", kOpExecuteV2, "no row-two"},
        {"an atomic array's row", [&](int aKey, uint64_t) {
             return std::vector<Req>{execute(sKeyed, 1, 6), paramData(sKeyed, 1, 1, 5, Req().u32(aKey).mBytes)};
         },
         "1", kOpParamDataInListV2, "UNIQUE constraint failed: lb.k"},
    };
    int sKey = 0;
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.mName);
        uint64_t sLocator = 0;
        ASSERT_TRUE(insertWithLocator(sClient, ++sKey, &sLocator));
        Reply sReply = sClient.call(c.mRequests(sKey, sLocator));
        ASSERT_EQ(opcodes(sReply), c.mReplies);
        const Op &sFailed = sReply.mOps.back();
        EXPECT_EQ(sFailed.mF[0], c.mFailedOp);
        EXPECT_EQ(sFailed.mF[2], kErrRolledBack);
        EXPECT_EQ(sFailed.mBytes, c.mMessage + kRolledBack);
        // The locator went with its transaction, and so did the row.
        Reply sLater = sClient.call({lobPut(sLocator, "later")[0]});
        ASSERT_EQ(opcodes(sLater), "1");
        EXPECT_EQ(sLater.mOps[0].mBytes,
                  "LOB locator " + std::to_string(sLocator) + " cannot be written: its transaction was rolled back");
        EXPECT_EQ(sLater.mOps[0].mF[2], kErrRolledBack);
        ASSERT_EQ(opcodes(sClient.call({Req().u8(56).u64(sLocator), execute(sKeyed, 1, 7), transaction(1)})),
                  "86 46");
        EXPECT_EQ(sqliteRows(sServer.databasePath(), "SELECT k FROM lb"), std::vector<std::string>{});
    }
    EXPECT_TRUE(sServer.faults().empty());
}

// Under manual commit, A inserts rows 1 to 3 with their CLOBs bound by value, writes row 1's
// value and the first piece of row 2's ("A2 "); another statement of the session then
// moves, empties, replaces, drops, renames or copies rows; A writes the rest of row 2's
// value and row 3's, and commits. Each write lands in its own row, wherever it moved, or is
// refused with why when the row is gone; never in another row: the application's rows keep
// their values, and a copy keeps what it copied ("A2 ") and never takes more.
TEST(ZephSqlServer, ALobLocatorWritesOnlyItsOwnRow)
{
    ZephSqlServer sServer(SqlServerConfig{});
    ASSERT_TRUE(sServer.start()) << sServer.error();
    Client sClient(sServer);
    sClient.login();
    auto sRun = [&](const std::string &aSql) { runStatement(sClient, aSql); };
    // The key is the rowid, or the rowid lies apart from it (the application's rows come first: 1 and 2).
    const std::string kKeyed = "CREATE TABLE t (k INTEGER PRIMARY KEY, s TEXT UNIQUE, l CLOB)";
    const std::string kApart = "CREATE TABLE t (k INTEGER, s TEXT UNIQUE, l CLOB)";
    const std::vector<std::string> kAll = {"1|a1|A1 value", "2|a2|A2 value", "3|a3|A3 value", "50|app|app value",
                                           "51|other|other value"};
    // Row 2 gone, and in its place a copy of it made after its first piece.
    const std::vector<std::string> kCopyInItsPlace = {"1|a1|A1 value", "2|copy|A2 ", "3|a3|A3 value",
                                                      "50|app|app value", "51|other|other value"};
    struct Case {
        const char              *mName;
        const std::string       &mTable;
        std::vector<std::string> mBetween;
        std::string              mWrites;  // the replies to row 2's rest and row 3's value
        std::vector<int>         mRefused;  // the rows whose writes are refused, their rows gone
        std::vector<std::string> mRows;  // the table after the commit
        const char              *mReadFrom = "t";  // the table's name then
    };
    const Case kCases[] = {
        {"nothing between", kKeyed, {}, "52 55 52 55", {}, kAll},
        {"moved off its key and back", kKeyed, {"UPDATE t SET k = 52 WHERE k = 2", "UPDATE t SET k = 2 WHERE k = 52"},
         "52 55 52 55", {}, kAll},
        {"another column updated", kKeyed, {"UPDATE t SET s = 'a2 again' WHERE k = 2"}, "52 55 52 55", {},
         {"1|a1|A1 value", "2|a2 again|A2 value", "3|a3|A3 value", "50|app|app value", "51|other|other value"}},
        {"moved off its key and another row onto it", kKeyed,
         {"UPDATE t SET k = 52 WHERE k = 2", "UPDATE t SET k = 2 WHERE k = 50"}, "52 55 52 55", {},
         {"1|a1|A1 value", "2|app|app value", "3|a3|A3 value", "51|other|other value", "52|a2|A2 value"}},
        {"moved off its key and a new row inserted there", kKeyed,
         {"UPDATE t SET k = 52 WHERE k = 2", "INSERT INTO t VALUES (2, 'new', 'new value')"}, "52 55 52 55", {},
         {"1|a1|A1 value", "2|new|new value", "3|a3|A3 value", "50|app|app value", "51|other|other value",
          "52|a2|A2 value"}},
        // Row 1 lands on key 2, row 2 on key 3, row 3 on key 4: each row's key holds another's.
        {"every key moved up, then down to one past", kKeyed,
         {"UPDATE t SET k = k + 100", "UPDATE t SET k = k - 99 WHERE k >= 100"}, "52 55 52 55", {},
         {"2|a1|A1 value", "3|a2|A2 value", "4|a3|A3 value", "51|app|app value", "52|other|other value"}},
        {"the table emptied by DELETE without WHERE, its key inserted again", kKeyed,
         {"DELETE FROM t", "INSERT INTO t VALUES (2, 'app', 'app value')"}, "1 1 1 1", {2, 3}, {"2|app|app value"}},
        {"the table emptied by DELETE without WHERE, a row moved onto its key", kKeyed,
         {"DELETE FROM t", "INSERT INTO t VALUES (50, 'app', 'app value')", "UPDATE t SET k = 2 WHERE k = 50"},
         "1 1 1 1", {2, 3}, {"2|app|app value"}},
        {"replaced through another UNIQUE index", kKeyed, {"INSERT OR REPLACE INTO t VALUES (60, 'a2', 'replacing')"},
         "1 1 52 55", {2},
         {"1|a1|A1 value", "3|a3|A3 value", "50|app|app value", "51|other|other value", "60|a2|replacing"}},
        {"replaced through another UNIQUE index, the new row moved onto its key", kKeyed,
         {"INSERT OR REPLACE INTO t VALUES (60, 'a2', 'replacing')", "UPDATE t SET k = 2 WHERE k = 60"}, "1 1 52 55",
         {2}, {"1|a1|A1 value", "2|a2|replacing", "3|a3|A3 value", "50|app|app value", "51|other|other value"}},
        {"UPDATE OR REPLACE onto its key while it is there", kKeyed, {"UPDATE OR REPLACE t SET k = 2 WHERE k = 50"},
         "1 1 52 55", {2}, {"1|a1|A1 value", "2|app|app value", "3|a3|A3 value", "51|other|other value"}},
        {"the table dropped and made again", kKeyed,
         {"DROP TABLE t", kKeyed, "INSERT INTO t VALUES (2, 'app', 'app value')"}, "1 1 1 1", {2, 3},
         {"2|app|app value"}},
        {"the table dropped and made again, a row moved onto its key", kKeyed,
         {"DROP TABLE t", kKeyed, "INSERT INTO t VALUES (50, 'app', 'app value')", "UPDATE t SET k = 2 WHERE k = 50"},
         "1 1 1 1", {2, 3}, {"2|app|app value"}},
        {"the table renamed", kKeyed, {"ALTER TABLE t RENAME TO t2"}, "52 55 52 55", {}, kAll, "t2"},
        {"the table renamed, and another made with its name", kKeyed,
         {"ALTER TABLE t RENAME TO t2", kKeyed, "INSERT INTO t VALUES (2, 'app', 'app value')"}, "52 55 52 55", {},
         kAll, "t2"},
        {"its rowid changed", kApart, {"UPDATE t SET rowid = 100 WHERE k = 2"}, "52 55 52 55", {}, kAll},
        {"its rowid changed and another row moved onto it", kApart,
         {"UPDATE t SET rowid = 100 WHERE k = 2", "UPDATE t SET rowid = 4 WHERE k = 50"}, "52 55 52 55", {}, kAll},
        {"a copy at another key", kKeyed, {"INSERT INTO t SELECT k + 200, s || ' copy', l FROM t WHERE k = 2"},
         "52 55 52 55", {},
         {"1|a1|A1 value", "2|a2|A2 value", "3|a3|A3 value", "50|app|app value", "51|other|other value",
          "202|a2 copy|A2 "}},
        {"a copy of it in its place by INSERT OR REPLACE", kKeyed,
         {"INSERT OR REPLACE INTO t SELECT k, 'copy', l FROM t WHERE k = 2"}, "1 1 52 55", {2}, kCopyInItsPlace},
        {"a copy moved onto its key once it was deleted", kKeyed,
         {"INSERT INTO t SELECT 202, 'copy', l FROM t WHERE k = 2", "DELETE FROM t WHERE k = 2",
          "UPDATE t SET k = 2 WHERE k = 202"},
         "1 1 52 55", {2}, kCopyInItsPlace},
        {"a copy moved onto its key by UPDATE OR REPLACE", kKeyed,
         {"INSERT INTO t SELECT 202, 'copy', l FROM t WHERE k = 2", "UPDATE OR REPLACE t SET k = 2 WHERE k = 202"},
         "1 1 52 55", {2}, kCopyInItsPlace},
        {"moved off its key, deleted there, and a copy moved onto it", kKeyed,
         {"INSERT INTO t SELECT 202, 'copy', l FROM t WHERE k = 2", "UPDATE t SET k = 52 WHERE k = 2",
          "DELETE FROM t WHERE k = 52", "UPDATE t SET k = 2 WHERE k = 202"},
         "1 1 52 55", {2}, kCopyInItsPlace},
    };
    ASSERT_EQ(opcodes(sClient.call({setProperty(6, std::string(1, '\0'))})), "11");
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.mName);
        sRun("DROP TABLE IF EXISTS t");
        sRun("DROP TABLE IF EXISTS t2");
        sRun(c.mTable);
        sRun("INSERT INTO t VALUES (50, 'app', 'app value'), (51, 'other', 'other value')");
        ASSERT_EQ(opcodes(sClient.call({transaction(1)})), "46");
        uint64_t sLocators[4] = {};
        for (int sRow = 1; sRow <= 3; sRow++) {
            ASSERT_TRUE(runWithLocator(sClient,
                                       "INSERT INTO t (k, s, l) VALUES (" + std::to_string(sRow) + ", 'a" +
                                           std::to_string(sRow) + "', ?)",
                                       &sLocators[sRow]));
        }
        std::vector<Req> sStop = lobPut(sLocators[1], "A1 value");
        for (const Req &sPiece : lobPut(sLocators[2], "A2 ")) {
            sStop.push_back(sPiece);
        }
        ASSERT_EQ(opcodes(sClient.call(sStop)), "52 55 52 55");
        for (const std::string &sSql : c.mBetween) {
            sRun(sSql);
        }
        std::vector<Req> sRest = {Req().u8(51).u64(sLocators[2]).u32(3).u32(5),
                                  Req().u8(53).u64(sLocators[2]).u32(5).raw("value"), Req().u8(54).u64(sLocators[2])};
        for (const Req &sPiece : lobPut(sLocators[3], "A3 value")) {
            sRest.push_back(sPiece);
        }
        Reply sWritten = sClient.call(sRest);
        EXPECT_EQ(opcodes(sWritten), c.mWrites);
        std::vector<std::string> sRefusals, sExpected;
        for (const Op &sOp : sWritten.mOps) {
            if (sOp.mOp == kOpErrorResult) {
                sRefusals.push_back(sOp.mBytes);
            }
        }
        for (int sRow : c.mRefused) {
            const std::string sWhy = "LOB locator " + std::to_string(sLocators[sRow]) + " cannot be written: its row is gone";
            sExpected.insert(sExpected.end(), {sWhy, sWhy});  // at LobPutBegin and at LobPutEnd
        }
        EXPECT_EQ(sRefusals, sExpected);
        EXPECT_EQ(opcodes(sClient.call({transaction(1)})), "46");
        EXPECT_EQ(sqliteRows(sServer.databasePath(), "SELECT k || '|' || s || '|' || ifnull(l, 'NULL') FROM " +
                                                         std::string(c.mReadFrom) + " ORDER BY k"),
                  c.mRows);
    }
    EXPECT_TRUE(sServer.faults().empty());
}

// Once a write through a LOB parameter's locator ends (LobPutEnd, LobTrim), its row holds
// the value written so far for every statement: SQL over the column in the same transaction
// (length, LIKE, a concatenation, a copy into another table) sees it, and so does another
// session once the transaction commits. While a write is under way (its LobPutBegin and
// pieces came, not yet its LobPutEnd) the row holds what it held before; a copy made then or
// between two writes keeps what it copied. A rollback to a savepoint takes a write back,
// and the writes after it go on from what stands.
TEST(ZephSqlServer, ALobValueIsItsRowsForEveryStatementOnceWritten)
{
    SqlServerConfig sConfig = lobTable();
    sConfig.mInitSql += "CREATE TABLE lc (k INTEGER, l CLOB);"
                        "CREATE TABLE seen (k INTEGER PRIMARY KEY AUTOINCREMENT, what TEXT, saw TEXT);";
    sConfig.mLobInlineThreshold = 4096;
    ZephSqlServer sServer(sConfig);
    ASSERT_TRUE(sServer.start()) << sServer.error();
    Client sClient(sServer);
    sClient.login();
    ASSERT_EQ(opcodes(sClient.call({setProperty(6, std::string(1, '\0'))})), "11");
    auto sRun = [&](const std::string &aSql) { runStatement(sClient, aSql); };
    // What the session's SQL sees of row 1's value now, kept in the transaction.
    auto sSee = [&](const std::string &aWhat) {
        sRun("INSERT INTO seen (what, saw) SELECT '" + aWhat + "', ifnull(length(l), 'NULL') || '|' || "
             "ifnull(l LIKE 'one%', 'NULL') || '|' || ifnull(l, 'NULL') FROM lb WHERE k = 1");
    };
    uint64_t sLocator = 0;
    ASSERT_TRUE(insertWithLocator(sClient, 1, &sLocator));
    const auto sWrite = [&](uint32_t aAt, const std::string &aBytes) {
        return std::vector<Req>{Req().u8(51).u64(sLocator).u32(aAt).u32(aBytes.size()),
                                Req().u8(53).u64(sLocator).u32(aBytes.size()).raw(aBytes), Req().u8(54).u64(sLocator)};
    };
    sSee("nothing written");
    std::vector<Req> sFirst = sWrite(0, "one ");
    ASSERT_EQ(opcodes(sClient.call({sFirst[0], sFirst[1]})), "52");
    sSee("a write under way");
    sRun("INSERT INTO lc SELECT 10, l FROM lb WHERE k = 1");
    ASSERT_EQ(opcodes(sClient.call({sFirst[2]})), "55");
    sSee("one write ended");
    sRun("INSERT INTO lc SELECT 11, l FROM lb WHERE k = 1");
    ASSERT_EQ(opcodes(sClient.call(sWrite(4, "two"))), "52 55");
    sSee("two writes ended");
    sRun("UPDATE lb SET l = l || '!' WHERE k = 1");
    sSee("concatenated");
    ASSERT_EQ(opcodes(sClient.call({Req().u8(76).u64(sLocator).u32(3)})), "77");
    sSee("trimmed");
    // A rollback to a savepoint takes the write after it back; the next goes on from what stands.
    ASSERT_EQ(opcodes(sClient.call({savepoint(101, "s")})), "102");
    ASSERT_EQ(opcodes(sClient.call(sWrite(3, " two"))), "52 55");
    ASSERT_EQ(opcodes(sClient.call({savepoint(103, "s")})), "104");
    sSee("rolled back to it");
    ASSERT_EQ(opcodes(sClient.call(sWrite(3, " three"))), "52 55");
    ASSERT_EQ(opcodes(sClient.call({transaction(1)})), "46");
    EXPECT_EQ(sqliteRows(sServer.databasePath(), "SELECT what || ': ' || saw FROM seen ORDER BY k"),
              (std::vector<std::string>{"nothing written: NULL|NULL|NULL", "a write under way: NULL|NULL|NULL",
                                        "one write ended: 4|1|one ", "two writes ended: 7|1|one two",
                                        "concatenated: 8|1|one two!", "trimmed: 3|1|one",
                                        "rolled back to it: 3|1|one"}));
    EXPECT_EQ(sqliteRows(sServer.databasePath(), "SELECT k || ':' || ifnull(l, 'NULL') FROM lc ORDER BY k"),
              (std::vector<std::string>{"10:NULL", "11:one "}));
    // Another session reads the committed value through the server.
    Client sOther(sServer);
    sOther.login();
    Reply sRead = sOther.call({prepare("SELECT l FROM lb WHERE k = 1"), execute(0, 1, 1), fetch(0, 1)});
    ASSERT_EQ(opcodes(sRead), "13 86 37 38 40");
    EXPECT_EQ(sRead.mOps[3].mBytes.substr(17), "one three");
    EXPECT_TRUE(sServer.faults().empty());
}

// A commit has nothing left to do for the values of LOB parameters bound by value: those
// written are in their rows, those never written are NULL, whether their locators were
// freed or not, and no row anywhere holds the server's marker.
TEST(ZephSqlServer, ACommitFindsEveryLobValueInItsRow)
{
    SqlServerConfig sConfig = lobTable();
    ZephSqlServer   sServer(sConfig);
    ASSERT_TRUE(sServer.start()) << sServer.error();
    Client sClient(sServer);
    sClient.login();
    ASSERT_EQ(opcodes(sClient.call({setProperty(6, std::string(1, '\0'))})), "11");
    constexpr int kRows = 200;
    std::vector<std::string> sExpected;
    std::vector<Req>         sFreesAndCommit;  // LobFree has no reply
    for (int sKey = 1; sKey <= kRows; sKey++) {
        uint64_t sLocator = 0;
        ASSERT_TRUE(insertWithLocator(sClient, sKey, &sLocator));
        const bool sWritten = sKey % 2 == 0;
        if (sWritten) {
            ASSERT_EQ(opcodes(sClient.call(lobPut(sLocator, "value " + std::to_string(sKey)))), "52 55");
        }
        if (sKey % 4 < 2) {
            sFreesAndCommit.push_back(Req().u8(56).u64(sLocator));
        }
        sExpected.push_back(std::to_string(sKey) + ":" + (sWritten ? "value " + std::to_string(sKey) : "NULL"));
    }
    sFreesAndCommit.push_back(transaction(1));
    ASSERT_EQ(opcodes(sClient.call(sFreesAndCommit)), "46");
    EXPECT_EQ(sqliteRows(sServer.databasePath(), "SELECT k || ':' || ifnull(l, 'NULL') FROM lb ORDER BY k"), sExpected);
    EXPECT_EQ(sqliteRows(sServer.databasePath(), "SELECT count(*) FROM lb WHERE instr(l, 'zephsrv-lob') > 0"),
              std::vector<std::string>{"0"});
    EXPECT_TRUE(sServer.faults().empty());
}

// A statement whose LOB parameter bound by value changes rows the server cannot follow (a
// table without rowids, directly or through a trigger; a table a trigger empties at once,
// which SQLite reports no row of) is refused with why and undone, in a transaction and under
// autocommit alike; so is one whose rows cannot take the NULL a locator's rows hold until a
// write through it.
TEST(ZephSqlServer, ALobParameterWhoseRowsTheServerCannotFollowIsRefused)
{
    SqlServerConfig sConfig;
    sConfig.mInitSql = "CREATE TABLE w (k INTEGER PRIMARY KEY, l CLOB) WITHOUT ROWID;"
                       "CREATE TABLE t (k INTEGER PRIMARY KEY, l CLOB);"
                       "CREATE TABLE e (k INTEGER); INSERT INTO e VALUES (1), (2);"
                       "CREATE TABLE n (k INTEGER PRIMARY KEY, l CLOB NOT NULL);"
                       "CREATE TRIGGER t_to_w AFTER INSERT ON t WHEN new.k = 3 BEGIN "
                       "INSERT INTO w VALUES (new.k, new.l); END;"
                       "CREATE TRIGGER t_empties_e AFTER INSERT ON t WHEN new.k = 4 BEGIN DELETE FROM e; END;";
    ZephSqlServer sServer(sConfig);
    ASSERT_TRUE(sServer.start()) << sServer.error();
    Client sClient(sServer);
    sClient.login();
    const std::string kCannotFollow = "LOB parameters bound by value are written only into tables with rowids: "
                                      "the statement changed rows the server cannot follow";
    const struct {
        const char *mName;
        std::string mSql;
        std::string mRefusal;
    } kCases[] = {
        {"into the table", "INSERT INTO w (k, l) VALUES (1, ?)", kCannotFollow},
        {"an update of it", "UPDATE w SET l = ? WHERE k = 0", kCannotFollow},
        {"through a trigger", "INSERT INTO t (k, l) VALUES (3, ?)", kCannotFollow},
        {"a trigger that empties a table", "INSERT INTO t (k, l) VALUES (4, ?)", kCannotFollow},
        {"into a NOT NULL column", "INSERT INTO n (k, l) VALUES (1, ?)",
         "cannot store the LOB: NOT NULL constraint failed: n.l"},
    };
    ASSERT_EQ(opcodes(sClient.call({prepare("INSERT INTO w VALUES (0, 'zero')"), execute(0, 1, 1)})), "13 86");
    for (char sAutoCommit : {'\0', '\1'}) {
        ASSERT_EQ(opcodes(sClient.call({setProperty(6, std::string(1, sAutoCommit))})), "11");
        for (const auto &c : kCases) {
            SCOPED_TRACE(std::string(c.mName) + (sAutoCommit != 0 ? ", autocommit" : ""));
            Reply sRun = sClient.call({prepare(c.mSql), paramInfo(0, {{40, 0}}, {4}), execute(0, 1, 1)});
            ASSERT_EQ(opcodes(sRun), "13 26 1");
            EXPECT_EQ(sRun.mOps[2].mBytes, c.mRefusal);
        }
        ASSERT_EQ(opcodes(sClient.call({transaction(1)})), "46");
        EXPECT_EQ(sqliteRows(sServer.databasePath(), "SELECT 'w ' || k || ':' || l FROM w UNION ALL SELECT 't ' || k "
                                                     "FROM t UNION ALL SELECT 'e ' || k FROM e UNION ALL SELECT 'n ' "
                                                     "|| k FROM n"),
                  (std::vector<std::string>{"w 0:zero", "e 1", "e 2"}));
    }
    EXPECT_TRUE(sServer.faults().empty());
}
