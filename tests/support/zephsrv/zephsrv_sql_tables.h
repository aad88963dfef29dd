// The SQL mode's tables, one per fact: the operations it reads (decoder and handler per
// code), the server's data types it carries, and the session properties with their value
// forms. Everything else (lookups, names) is derived from them. Test support only.
#pragma once

#include <cstdint>

#include "support/zephsrv/zephsrv_sql_codec.h"

namespace zeph::test::sql {

class SqlSession;

// Handles one decoded request, writing its replies (none for requests that expect none).
using SqlHandleFn = void (*)(SqlSession &aSession, const SqlRequest &aRequest, SqlReplyWriter &aOut);

struct SqlOpRow {
    uint8_t     mOp;
    const char *mName;
    SqlDecodeFn mDecode;
    SqlHandleFn mHandle;
    // The request never ends a transaction: whether it did is not looked at after it
    // (sqlLobNoteEnd).
    bool        mKeepsRows = false;
};
extern const SqlOpRow gSqlOpTable[];
extern const int      gSqlOpCount;
const SqlOpRow *sqlOpRow(uint8_t aOp);
const char     *sqlOpName(uint8_t aOp);  // "CMP_OP_DB_..." or "op N"

// How a value of a server type travels.
// Bit and Nibble values are kept in SQLite as text: "0"/"1" per bit, one hex digit per nibble
// (the declared types have numeric affinity, so a leading zero of such a text is lost).
enum class SqlWire { Text, NationalText, Numeric, Int16, Int32, Int64, Real, Double, Date, Byte, Binary, Bit, Nibble,
                     Blob, Clob };
// A LOB kind: its value stays here and travels by locator (zephsrv_sql_lob.cpp).
inline bool sqlWireIsLob(SqlWire aWire) { return aWire == SqlWire::Blob || aWire == SqlWire::Clob; }

struct SqlTypeRow {
    int32_t     mId;          // the server's type id on the wire
    const char *mName;        // the declared type name that selects it
    SqlWire     mWire;
    uint32_t    mPrecision;   // precision reported when the declaration gives none
    uint8_t     mArguments;   // type arguments in use: 0, 1 (precision), 2 (precision and scale)
};
extern const SqlTypeRow gSqlTypeTable[];
extern const int        gSqlTypeCount;
const SqlTypeRow *sqlTypeById(int32_t aId);
const SqlTypeRow *sqlTypeByName(const char *aName, size_t aLength);

// A session property: its value form on the wire and the server's answer by default.
enum class SqlForm { None, Byte, Int32, Int64, Text };
struct SqlPropertyRow {
    uint16_t    mId;
    SqlForm     mSetForm;  // the PropertySetV2 value form; None when not settable
    SqlForm     mGetForm;  // the PropertyGetResult form; None when not readable
    const char *mDefault;  // the answer as text (numbers in decimal)
};
extern const SqlPropertyRow gSqlPropertyTable[];
extern const int            gSqlPropertyCount;
const SqlPropertyRow *sqlPropertyRow(uint16_t aId);
// The session property the server closes an idle session by (seconds, 0 never).
constexpr uint16_t kSqlPropertyIdleTimeout = 12;

// Request decoders (zephsrv_sql_codec.cpp), one per layout.
bool sqlDecodeHandshake(SqlReader &aReader, SqlRequest *aRequest);
bool sqlDecodeConnectEx(SqlReader &aReader, SqlRequest *aRequest);
bool sqlDecodeDisconnect(SqlReader &aReader, SqlRequest *aRequest);
bool sqlDecodePropertyGet(SqlReader &aReader, SqlRequest *aRequest);
bool sqlDecodePropertySetV2(SqlReader &aReader, SqlRequest *aRequest);
bool sqlDecodePrepare(SqlReader &aReader, SqlRequest *aRequest);
bool sqlDecodeColumnInfoGet(SqlReader &aReader, SqlRequest *aRequest);
bool sqlDecodeParamInfoGet(SqlReader &aReader, SqlRequest *aRequest);
bool sqlDecodeParamInfoSetList(SqlReader &aReader, SqlRequest *aRequest);
bool sqlDecodeParamDataInListV2(SqlReader &aReader, SqlRequest *aRequest);
bool sqlDecodeExecuteV2(SqlReader &aReader, SqlRequest *aRequest);
bool sqlDecodeFetchV2(SqlReader &aReader, SqlRequest *aRequest);
bool sqlDecodeFree(SqlReader &aReader, SqlRequest *aRequest);
bool sqlDecodeStmtId(SqlReader &aReader, SqlRequest *aRequest);
bool sqlDecodeTransaction(SqlReader &aReader, SqlRequest *aRequest);
bool sqlDecodeParamDataIn(SqlReader &aReader, SqlRequest *aRequest);
bool sqlDecodeLobFree(SqlReader &aReader, SqlRequest *aRequest);
bool sqlDecodeLobFreeAll(SqlReader &aReader, SqlRequest *aRequest);
bool sqlDecodeSavepoint(SqlReader &aReader, SqlRequest *aRequest);
bool sqlDecodeLobLocator(SqlReader &aReader, SqlRequest *aRequest);  // LobGetSize, LobPutEnd
bool sqlDecodeLobRange(SqlReader &aReader, SqlRequest *aRequest);    // LobGet, LobPutBegin
bool sqlDecodeLobPut(SqlReader &aReader, SqlRequest *aRequest);
bool sqlDecodeLobTrim(SqlReader &aReader, SqlRequest *aRequest);
bool sqlDecodeXaOperation(SqlReader &aReader, SqlRequest *aRequest);    // zephsrv_sql_xa.cpp
bool sqlDecodeXaTransaction(SqlReader &aReader, SqlRequest *aRequest);
bool sqlDecodeShardXid(SqlReader &aReader, SqlRequest *aRequest);         // ShardPrepare: the XID in mText
bool sqlDecodeShardEndPendingTx(SqlReader &aReader, SqlRequest *aRequest);  // and the completion in mMode
bool sqlDecodeNothing(SqlReader &aReader, SqlRequest *aRequest);

} // namespace zeph::test::sql
