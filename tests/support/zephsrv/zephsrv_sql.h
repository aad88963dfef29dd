// The SQL mode of the loopback test server: a peer that runs real SQL on SQLite and
// answers as the server does (sessions, statements, rows in the wire value formats,
// transactions, savepoints, cancel, faults on request). Test support only: never part of
// the product library.
//
// One database file serves every listener and session (WAL journal, busy time-out, no
// flush to disk at commit: the file is thrown away, or kept only as a convenience); each
// session has its own SQLite handle and each connection a thread of the underlying
// ZephServer, whose transport carries the SQL mode unchanged. The file is a temporary
// one removed at stop, or one the configuration names, kept. Listeners can be stopped and
// started again on their port, and count their accepts. The server stops by itself after
// its lifetime when one is set (by default none); stop() (or the destructor) ends it at
// once.
//
// By default it answers as a server does: a fetch that leaves the row count to the
// server gets a full reply block of rows, and the database character set is UTF8, which
// is what SQLite stores (mAnswers can name another set for tests of conversion).
//
// What the SQL offers beyond SQLite's own: SLEEP(ms), which a cancel interrupts;
// TO_DATE(text, format) for 'YYYY-MM-DD', 'HH:MI:SS' and 'YYYY-MM-DD HH:MI:SS.SSSSSS'
// (dates are kept as ISO text, and TO_DATE's results are typed DATE); SEND_MESSAGE(text),
// a server message for a client that asked for them (property 39). :name markers count
// one parameter per occurrence. Exact numerics are kept as text.
//
// LOBs: columns declared BLOB or CLOB are described as server types 30 and 40, and their
// values travel by locator (zephsrv_sql_lob.cpp). A fetched value gets a locator holding
// a copy of it; a LOB parameter bound by value (described as an output of type 31 or 41)
// gets a locator through ParamDataOutList, whose writes (an empty one included) give its
// rows the value, NULL until one comes. Its rows are those its statement put the locator's
// marker in (found through SQLite's update hook); each write stores the whole value in
// them at its end (LobPutEnd, LobTrim), for every statement to see, and between writes
// SQLite follows them for the locator (temporary triggers). Choices where the protocol
// leaves room:
// LobPutBegin(offset) followed by data makes the value bytes [0, offset) of the old one
// followed by the data; a read past the end, and any use of an unknown or freed locator,
// is answered with ErrorResult (LobFree of one is ignored: it gets no reply); locators end
// with the transaction (commit or rollback), and in autocommit mode when their statement
// runs again, closes its cursor or is freed. A write through a LOB parameter's locator
// whose transaction ended otherwise than by the transaction request (a COMMIT or ROLLBACK
// text, autocommit switched on, a rollback the server made on its own) is refused, with
// 25S03 where it was rolled back; one whose row is gone (deleted, replaced, its table
// emptied or dropped, rolled back to a savepoint) is refused too, and never lands in a row
// that took its key or rowid; a row moved off its key or rowid, or whose table was renamed,
// is followed. The transaction is told before the row. Such a write stores nothing, and
// freeing the locator is silent. A statement with such a parameter that changes rows the
// hook cannot see (a table without rowids) is refused and undone. A request whose SQL fails
// and rolls the transaction back on its way (a conflict clause, a trigger's RAISE(ROLLBACK),
// also one a LOB write fires) is answered with 25S03, as a server answers a deadlock's
// victim.
//
// The communication layer must be started (shared LOCAL pool and messages) before
// start(), as for ZephServer.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/zephsrv/zephsrv.h"

namespace zeph::test {

// A deliberate fault, applied to the request message that carries the rule's operation
// for the n-th time (counted over the whole server).
enum class SqlFault {
    CloseBeforeReply,  // close the connection without a reply
    CloseMidReply,     // send the reply's first block without the last-block mark, then close
    Delay,             // answer after mDelayMs
    Silence,           // answer nothing; wait until the client leaves
    // Begin the reply and never end it, then answer nothing until the client leaves: the
    // first block without the last-block mark (IPC: a packet header promising more), on
    // IPCDA the reply started with only its first operation counted.
    StallMidReply,
    Reset,             // reset the connection instead of answering
    ErrorResult,       // answer that operation with the given error instead of running it
    RowError,          // send an error in place of row mRow of a result set, then close its cursor
    // LOB replies (mOp the LobGet or any operation they follow):
    LobPieceOverrun,   // the first LobGetResult piece claims more bytes than its block holds
    LobOtherLocator,   // the LobGetResult pieces name another locator than the one asked for
    LobUnsolicitedSize,  // a LobGetSizeResult nobody asked for follows the operation's replies
    // XA requests (the rule's mOp is XaOperation or XaTransaction):
    XaCode,            // answer with XaResult mXaCode instead of running the request
    XaAnnounce,        // a recover announces mXaCode XIDs and sends the real ones, at most that many
    XaBadXid,          // a recover sends its XIDs with the global id's length set to mXaCode
    XaHeuristic,       // the branch the request names, when prepared, is first committed heuristically
    // An end of the branch the session works in finds it chosen as a deadlock's victim:
    // the branch is ended, rolled back and marked rollback-only, and the end answers
    // XA_RBROLLBACK.
    XaRollbackOnly,
    // A notice beside the replies of the request, which runs as ever: an ErrorResult with
    // mCode and mMessage naming mFailedOp (0: the request's own) and mIndex, before or
    // after them. A warning's code (0x31206000, 01007) or one whose action says to ignore
    // it (0x32FFE000) makes it one.
    NoticeBefore,
    NoticeAfter,
};

struct SqlFaultRule {
    uint8_t     mOp         = 0;
    uint32_t    mOccurrence = 1;  // 1 = the first time
    SqlFault    mFault      = SqlFault::CloseBeforeReply;
    int64_t     mDelayMs    = 0;
    uint32_t    mCode       = 0x31FFE000;  // ErrorResult: full server code and message
    std::string mMessage    = "injected fault";
    uint8_t     mFailedOp   = 0;     // the failed operation named; 0 = the rule's own
    // When not 0, the rule applies to a connection's n-th request message (1 = the
    // handshake, 2 = the logical connect) whatever it carries, in place of an operation;
    // mOccurrence then counts such messages over the server. Every fault but ErrorResult.
    uint32_t    mSessionMessage = 0;
    // RowError: the row of the result set (1 = its first) the error replaces, whichever
    // fetch reaches it; mOp and mOccurrence are not used, mFailedOp 0 names FetchV2.
    uint64_t    mRow = 0;
    int32_t     mXaCode = 0;  // see the Xa faults
    uint32_t    mIndex = 0;   // the index a notice names (a parameter row, a property)
};

// Where the error of a parameter row that fails to run goes among the replies to a list
// of rows: in the row's place, after the results of every other row of the list, or
// before them (a server may report its rows in any order).
enum class SqlRowErrorPlace { InPlace, AfterRows, BeforeRows };

// Procedures the SQL mode runs for "EXECUTE [? :=] [user.|package.]name(...)" (the
// arguments markers or literals, one per parameter in order; "? :=" takes a function's
// result). The dictionary lists them: SYS_PROCEDURES_ and SYS_PROC_PARAS_ for stand-alone
// ones, SYS_PACKAGE_PARAS_ for those of a package, SYS_USERS_ for their owners.
//
// One argument as the body sees it: a scalar as SQLite keeps it, or an array of numbers
// (parameter type 1000003), which travels as one BINARY buffer: a 40-byte little-endian
// header (version 0x302EDAA9, the elements' SQL type, the array's size, elements
// returned, a NULL flag, zeros) and the elements in the client's own format.
struct SqlProcArg {
    enum class Kind { Null, Integer, Real, Text, Array };
    Kind        mKind = Kind::Null;
    int64_t     mInt = 0;
    double      mReal = 0;
    std::string mText;
    // Arrays. The elements' SQL type: 4 INTEGER, -5 BIGINT, 5 SMALLINT (in mInts), 7 REAL,
    // 8 DOUBLE (in mReals). An output array is sent with as many elements as the body
    // leaves (for an input-output one: the type it came with when the body sets none).
    int32_t              mElementType = 0;
    uint32_t             mCount = 0;       // the array's size, as the buffer that came said
    std::vector<int64_t> mInts;
    std::vector<double>  mReals;
    bool                 mHasNull = false;           // sent as the header's NULL flag
    uint32_t             mVersion = 0x302EDAA9u;     // sent as the header's version
    size_t               mWireBytes = 0;             // the size of the buffer that came in
};
// Runs a call: aArgs holds the function's result first (when it has one), then one entry
// per parameter; outputs are what the body leaves there. False fails the call with aError.
using SqlProcBody = std::function<bool(std::vector<SqlProcArg> &aArgs, std::string *aError)>;

struct SqlProcParam {
    std::string mName = {};
    uint8_t     mInOut = 1;      // 1 input, 2 input-output, 4 output
    int32_t     mDataType = 4;   // the server's type; 1000003 an array
};

struct SqlProcedure {
    std::string               mUser = {};     // the owner; "" the session's user
    std::string               mPackage = {};  // "" a procedure or function of its own
    std::string               mName = {};
    std::vector<SqlProcParam> mParams = {};
    int32_t                   mReturnType = 0;  // a function's result type; 0 a procedure
    SqlProcBody               mBody = {};     // none: the call does nothing
};

struct SqlServerConfig {
    // Run once on a new database before the first listener starts; a kept database file
    // that exists already has had it.
    std::string mInitSql;
    std::string mDatabase;  // the database file to keep; "" a temporary file removed at stop
    // Run in each session on its dictionary (schema SYSTEM_) once it is attached: rows of
    // SYS_PROCEDURES_, SYS_PROC_PARAS_, SYS_SYNONYMS_, SYS_PRIVILEGES_ and SYS_GRANT_OBJECT_,
    // which start empty.
    std::string mDictionarySql;
    // Accepted logins; empty accepts any user and password.
    std::vector<std::pair<std::string, std::string>> mUsers;
    std::map<uint16_t, std::string> mAnswers;  // property answers replacing the defaults
    // The result code and days a successful ConnectEx answers with (0x420E1000: the
    // password expires within that many days).
    uint32_t mConnectExCode = 0;
    uint32_t mConnectExDays = 0;
    // Properties the server refuses, each with the failed operation its error names
    // (8 PropertyGet, 10 PropertySet or 81 PropertySetV2), and the code it refuses with.
    std::map<uint16_t, uint8_t> mRefusedProperties;
    uint32_t                    mRefusalCode = 0x420DB000;
    std::vector<SqlFaultRule>   mFaults;
    std::vector<SqlProcedure>   mProcedures;  // see SqlProcedure
    // The end of a result set goes in a reply of its own: a fetch that sends rows never
    // announces the end, the next fetch answers with the end alone.
    bool    mLateFetchEnd = false;
    SqlRowErrorPlace mRowErrorPlace = SqlRowErrorPlace::InPlace;
    size_t  mBlockPayload = 32752;  // most reply bytes in a block; small values give the smallest blocks
    // A fetch that leaves the row count to the server (0) gets the rows that fill one reply
    // block, as a production server answers; false gives one row per such fetch, for tests
    // that count rows reply by reply.
    bool    mFetchFillsBlock = true;
    // IPCDA: the statement texts the server marks as simple queries when they are prepared
    // (texts without markers whose result columns are texts or integers); the rows of
    // such a query come inline, in the channel's simple-query data area, when they fit
    // it, and are fetched by the usual requests when they do not.
    std::vector<std::string> mSimpleQueries;
    // LOB values (BLOB and CLOB columns): those of at most this many bytes come inline
    // with their row (0: none), and LobGet answers in pieces of at most mLobPieceSize
    // bytes (0: what one block holds), each piece in a block of its own.
    uint32_t mLobInlineThreshold = 0;
    uint32_t mLobPieceSize       = 0;
    int64_t mLifetimeMs   = kSrvNoLifetime;
    int64_t mBusyTimeoutMs = 5000;
    // A test's hook: when it answers true, the next connection gets no thread, as when the
    // system has none left, and is refused with kSqlRefusalMessage.
    std::function<bool()> mThreadFails;
};

// The message of the handshake's ErrorResult (a general error) to a connection the
// server has no thread for.
constexpr const char *kSqlRefusalMessage = "The server cannot start a thread for the connection.";

// Where one listener listens: its transport, and for TCP the host and port (0 a port the
// system picks), for UNIX the socket file ("" one in a temporary directory). A TLS
// listener is a TCP one with the layer that speaks TLS on its connections (SrvTlsLayer).
// IPC and IPCDA listeners make their socket file (path()) and shared-memory objects
// themselves, with mChannels channels, and for IPCDA a message queue per channel when
// mMessageQ is set; the client needs ZEPHALON_HOME set to use them.
struct SqlListenAt {
    SrvTransport mTransport = SrvTransport::TCP4;
    std::string  mHost;  // "" the transport's loopback address
    uint16_t     mPort = 0;
    std::string  mPath;
    std::shared_ptr<SrvLayer> mLayer = nullptr;  // TLS: required; otherwise none
    int32_t      mChannels = 8;
    bool         mMessageQ = false;
};

namespace sql {
struct SqlShared;
}

// One session the server holds (logged in, not yet disconnected): its id, its login's
// user and its session properties as text, by property id.
struct SqlSessionInfo {
    uint32_t                        mId = 0;
    std::string                     mUser;
    std::map<uint16_t, std::string> mProperties;
};

class ZephSqlServer {
public:
    explicit ZephSqlServer(SqlServerConfig aConfig);
    ~ZephSqlServer();
    ZephSqlServer(const ZephSqlServer &) = delete;
    ZephSqlServer &operator=(const ZephSqlServer &) = delete;

    // Makes the database (running the init SQL) and starts aListeners listeners on
    // 127.0.0.1. False with error() set when any of it fails.
    bool start(size_t aListeners = 1, SrvTransport aTransport = SrvTransport::TCP4);
    // The same with one listener per entry, each where it says.
    bool start(const std::vector<SqlListenAt> &aWhere);
    void stop();

    // Listener i: stopped (its connections end) and started again on the same port, or
    // an IPC or IPCDA listener on the same key base (on a fresh one with aFreshKeys), with
    // aChannels channels from now on when given.
    bool   stopListener(size_t aIndex);
    bool   startListener(size_t aIndex, int32_t aChannels = 0, bool aFreshKeys = false);
    size_t listenerCount() const { return mListeners.size(); }
    size_t acceptCount(size_t aIndex) const;  // connections accepted, over every start
    uint16_t      port(size_t aIndex = 0) const;
    const std::string &path(size_t aIndex = 0) const;  // a UNIX, IPC or IPCDA listener's socket file
    int32_t            keyBase(size_t aIndex = 0) const;  // an IPC or IPCDA listener's key base; 0 others
    cmiConnectArg connectArg(size_t aIndex = 0) const;
    int32_t       linkImpl(size_t aIndex = 0) const;  // the link kind a client connects with

    const std::string &databasePath() const;
    const std::string &error() const { return mError; }
    // Breaches of the protocol a client made, as text; empty when none.
    std::vector<std::string> faults() const;
    // Requests of operation aOp read so far, over every session.
    uint32_t opCount(uint8_t aOp) const;
    // SLEEP calls waiting now, over every session. Unlike opCount, which counts a request
    // when it is read, before it runs, this tells that the statement is under way: a
    // cancel sent now reaches it.
    uint32_t sleepsRunning() const;
    // IPCDA: the executions whose rows went inline, in the simple-query data area.
    uint32_t inlineResults() const;
    // Stalls every session as a stopped server process would (SIGSTOP): a request read
    // is neither run nor answered, a request of several blocks is not read past the block
    // read, and a shared-memory server's presence stays, until stall(false).
    // stalledRequests() tells how many requests wait so.
    void     stall(bool aStalled);
    uint32_t stalledRequests() const;
    // Ends the server as a killed process ends: nothing more is read or answered, the
    // socket links close, and a shared-memory listener's semaphores get what the system
    // gives back for a process that dies (its own holds, on which clients tell that it has
    // gone), its objects staying until stop().
    void die();
    // The session requests (ConnectEx, PropertyGet, PropertySetV2, Disconnect) the server
    // decoded, in order over every connection, each as "<message> <request>": the
    // message is the number of the request message on its connection (1 = the
    // handshake), the request "ConnectEx db=... user=... password=... mode=N",
    // "Get <id>", "Set <id>=<value as text>" or "Disconnect". This log, the message log and
    // the XA log keep their most recent lines only (kSqlLogLines each).
    std::vector<std::string> sessionLog() const;
    void                     clearSessionLog();
    // The sessions open now, by id. A session closes when its client disconnects or
    // leaves, when dropSession names it, and when it has waited for a request longer
    // than its IDLE_TIMEOUT property (12) in seconds (0: never).
    std::vector<SqlSessionInfo> sessions() const;
    // Ends session aId as a server that drops it: its connection closes as soon as it
    // waits for a request (a request being run is answered first). False when no such
    // session is open.
    bool                        dropSession(uint32_t aId);
    // Every request message read, in order over every connection, as the short names of
    // its operations separated by spaces ("Prepare ColumnInfoGet ExecuteV2 FetchV2:0");
    // a fetch shows the row count it asked for after a colon.
    std::vector<std::string> messageLog() const;
    void                     clearMessageLog();
    // Every XA request decoded, in order over every connection, with its answer:
    // "<operation> rmid=R flags=F count=C -> code" (open, close, recover) or
    // "<operation> rmid=R flags=F xid=<format>:<global id hex>:<qualifier hex> -> code".
    std::vector<std::string> xaLog() const;
    // The branches the server holds, as "<xid> <state>" (state: active, idle, suspended,
    // rollback-only, prepared, heuristically-committed).
    std::vector<std::string> xaBranches() const;

private:
    struct Listener;
    bool startOne(Listener *aListener);

    std::shared_ptr<sql::SqlShared>        mShared;
    std::vector<std::unique_ptr<Listener>> mListeners;
    std::string                            mError;
};

} // namespace zeph::test
