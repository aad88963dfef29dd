// The SQL mode's XA branches: state the server keeps for each transaction branch a
// resource manager started. Test support only.
//
// A branch belongs to the server, not to a session: any session finds it by its XID, and
// it outlives the link of the session that started it. Its work runs in its own SQLite
// transaction on its own handle, held by a session object of its own (the holder), which
// also keeps the branch's transaction state (its LOB locators and statement marks) while
// no session works in it. While a session works in a branch, the session's mDb and mTx
// are the branch's, its statements are prepared on the branch's handle, and the
// handle's update hook and SQL functions serve it (the holder's mWorker). Inside a branch
// the session commits nothing by itself, whatever its autocommit: the branch's work is
// one transaction, which savepoints divide as any other.
//
// Locks: SqlXaRegistry::mMutex guards the map, every branch's state and owner, and the XA
// log. A branch's handle is used by the session that works in it, or under the mutex
// when the branch is ended (prepare, commit, rollback).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/zephsrv/zephsrv_sql_log.h"

namespace zeph::test::sql {

class SqlSession;

enum class SqlXaState { Active, Idle, Suspended, RollbackOnly, Prepared, HeuristicCommitted };

struct SqlXaBranch {
    std::string                 mXidWire;  // formatID, lengths and data, as XaXid sends them
    std::unique_ptr<SqlSession> mHolder;   // owns the branch's handle
    sqlite3                    *mDb = nullptr;
    SqlXaState                  mState = SqlXaState::Active;
    uint32_t                    mOwner = 0;  // the session working in it (by session id); 0 none
    int64_t                     mChangesAtStart = 0;

    SqlXaBranch();
    ~SqlXaBranch();  // rolls back what is left and closes the handle
};

struct SqlXaRegistry {
    std::mutex                                          mMutex;
    std::map<std::string, std::unique_ptr<SqlXaBranch>> mBranches;  // by XID key
    SqlLog                                              mLog;       // see ZephSqlServer::xaLog
};

} // namespace zeph::test::sql
