// The SQL mode's tables: operations, data types, session properties.
#include "support/zephsrv/zephsrv_sql_tables.h"

#include <cstring>
#include <string>

#include "support/zephsrv/zephsrv_sql_session.h"

namespace zeph::test::sql {

// The requests this mode reads; a later operation is one more row.
const SqlOpRow gSqlOpTable[] = {
    {.mOp = kOpHandshake, .mName = "CMP_OP_DB_Handshake", .mDecode = sqlDecodeHandshake, .mHandle = sqlHandleHandshake},
    {.mOp = kOpConnectEx, .mName = "CMP_OP_DB_ConnectEx", .mDecode = sqlDecodeConnectEx, .mHandle = sqlHandleConnectEx},
    {.mOp = kOpDisconnect, .mName = "CMP_OP_DB_Disconnect", .mDecode = sqlDecodeDisconnect, .mHandle = sqlHandleDisconnect},
    {.mOp = kOpPropertyGet, .mName = "CMP_OP_DB_PropertyGet", .mDecode = sqlDecodePropertyGet, .mHandle = sqlHandlePropertyGet, .mKeepsRows = true},
    {.mOp = kOpPropertySetV2, .mName = "CMP_OP_DB_PropertySetV2", .mDecode = sqlDecodePropertySetV2, .mHandle = sqlHandlePropertySetV2},
    {.mOp = kOpPrepare, .mName = "CMP_OP_DB_Prepare", .mDecode = sqlDecodePrepare, .mHandle = sqlHandlePrepare},
    {.mOp = kOpPrepareByCID, .mName = "CMP_OP_DB_PrepareByCID", .mDecode = sqlDecodePrepare, .mHandle = sqlHandlePrepare},
    {.mOp = kOpColumnInfoGet, .mName = "CMP_OP_DB_ColumnInfoGet", .mDecode = sqlDecodeColumnInfoGet, .mHandle = sqlHandleColumnInfoGet, .mKeepsRows = true},
    {.mOp = kOpParamInfoGet, .mName = "CMP_OP_DB_ParamInfoGet", .mDecode = sqlDecodeParamInfoGet, .mHandle = sqlHandleParamInfoGet, .mKeepsRows = true},
    {.mOp = kOpParamInfoSetList, .mName = "CMP_OP_DB_ParamInfoSetList", .mDecode = sqlDecodeParamInfoSetList, .mHandle = sqlHandleParamInfoSetList, .mKeepsRows = true},
    {.mOp = kOpParamDataInListV2, .mName = "CMP_OP_DB_ParamDataInListV2", .mDecode = sqlDecodeParamDataInListV2, .mHandle = sqlHandleParamDataInListV2},
    {.mOp = kOpParamDataIn, .mName = "CMP_OP_DB_ParamDataIn", .mDecode = sqlDecodeParamDataIn, .mHandle = sqlHandleParamDataIn, .mKeepsRows = true},
    {.mOp = kOpExecuteV2, .mName = "CMP_OP_DB_ExecuteV2", .mDecode = sqlDecodeExecuteV2, .mHandle = sqlHandleExecuteV2},
    {.mOp = kOpFetchV2, .mName = "CMP_OP_DB_FetchV2", .mDecode = sqlDecodeFetchV2, .mHandle = sqlHandleFetchV2, .mKeepsRows = true},
    {.mOp = kOpFree, .mName = "CMP_OP_DB_Free", .mDecode = sqlDecodeFree, .mHandle = sqlHandleFree},
    {.mOp = kOpCancel, .mName = "CMP_OP_DB_Cancel", .mDecode = sqlDecodeStmtId, .mHandle = sqlHandleCancel},
    {.mOp = kOpCancelByCID, .mName = "CMP_OP_DB_CancelByCID", .mDecode = sqlDecodeStmtId, .mHandle = sqlHandleCancel},
    {.mOp = kOpLobFree, .mName = "CMP_OP_DB_LobFree", .mDecode = sqlDecodeLobFree, .mHandle = sqlHandleLobFree, .mKeepsRows = true},
    {.mOp = kOpLobFreeAll, .mName = "CMP_OP_DB_LobFreeAll", .mDecode = sqlDecodeLobFreeAll, .mHandle = sqlHandleLobFree, .mKeepsRows = true},
    {.mOp = kOpLobGetSize, .mName = "CMP_OP_DB_LobGetSize", .mDecode = sqlDecodeLobLocator, .mHandle = sqlHandleLobGetSize, .mKeepsRows = true},
    {.mOp = kOpLobGet, .mName = "CMP_OP_DB_LobGet", .mDecode = sqlDecodeLobRange, .mHandle = sqlHandleLobGet, .mKeepsRows = true},
    {.mOp = kOpLobPutBegin, .mName = "CMP_OP_DB_LobPutBegin", .mDecode = sqlDecodeLobRange, .mHandle = sqlHandleLobPutBegin, .mKeepsRows = true},
    {.mOp = kOpLobPut, .mName = "CMP_OP_DB_LobPut", .mDecode = sqlDecodeLobPut, .mHandle = sqlHandleLobPut, .mKeepsRows = true},
    {.mOp = kOpLobPutEnd, .mName = "CMP_OP_DB_LobPutEnd", .mDecode = sqlDecodeLobLocator, .mHandle = sqlHandleLobPutEnd},
    {.mOp = kOpLobTrim, .mName = "CMP_OP_DB_LobTrim", .mDecode = sqlDecodeLobTrim, .mHandle = sqlHandleLobTrim},
    {.mOp = kOpTransaction, .mName = "CMP_OP_DB_Transaction", .mDecode = sqlDecodeTransaction, .mHandle = sqlHandleTransaction},
    {.mOp = kOpSetSavepoint, .mName = "CMP_OP_DB_SetSavepoint", .mDecode = sqlDecodeSavepoint, .mHandle = sqlHandleSavepoint},
    {.mOp = kOpPlanGet, .mName = "CMP_OP_DB_PlanGet", .mDecode = sqlDecodeStmtId, .mHandle = sqlHandlePlanGet, .mKeepsRows = true},
    {.mOp = kOpRollbackToSavepoint, .mName = "CMP_OP_DB_RollbackToSavepoint", .mDecode = sqlDecodeSavepoint, .mHandle = sqlHandleSavepoint},
    {.mOp = kOpXaOperation, .mName = "CMP_OP_DB_XaOperation", .mDecode = sqlDecodeXaOperation, .mHandle = sqlHandleXaOperation},
    {.mOp = kOpXaTransaction, .mName = "CMP_OP_DB_XaTransaction", .mDecode = sqlDecodeXaTransaction, .mHandle = sqlHandleXaTransaction},
    {.mOp = kOpShardPrepare, .mName = "CMP_OP_DB_ShardPrepare", .mDecode = sqlDecodeShardXid, .mHandle = sqlHandleShardPrepare},
    {.mOp = kOpShardEndPendingTx, .mName = "CMP_OP_DB_ShardEndPendingTx", .mDecode = sqlDecodeShardEndPendingTx, .mHandle = sqlHandleShardEndPendingTx},
    {.mOp = kOpShardStmtPartialRollback, .mName = "CMP_OP_DB_ShardStmtPartialRollback", .mDecode = sqlDecodeNothing, .mHandle = sqlHandleShardStmtPartialRollback},
};
// The element count has to be taken in this file: the header declares the array without a bound,
// so sizeof on it does not compile elsewhere. It follows the table on its own, which is why one
// added row needs no other change here. The cast gives the lookups a signed bound to match their
// int index.
const int gSqlOpCount = (int)(sizeof(gSqlOpTable) / sizeof(gSqlOpTable[0]));

// Declared type names and the server type each selects, the first row of an id being the
// one its name is reported by.
const SqlTypeRow gSqlTypeTable[] = {
    {.mId = 1, .mName = "CHAR", .mWire = SqlWire::Text, .mPrecision = 1, .mArguments = 1},
    {.mId = 12, .mName = "VARCHAR", .mWire = SqlWire::Text, .mPrecision = 65535, .mArguments = 1},
    {.mId = 12, .mName = "TEXT", .mWire = SqlWire::Text, .mPrecision = 65535, .mArguments = 1},
    {.mId = -8, .mName = "NCHAR", .mWire = SqlWire::NationalText, .mPrecision = 1, .mArguments = 1},
    {.mId = -9, .mName = "NVARCHAR", .mWire = SqlWire::NationalText, .mPrecision = 32767, .mArguments = 1},
    {.mId = 2, .mName = "NUMERIC", .mWire = SqlWire::Numeric, .mPrecision = 38, .mArguments = 2},
    {.mId = 2, .mName = "DECIMAL", .mWire = SqlWire::Numeric, .mPrecision = 38, .mArguments = 2},
    {.mId = 2, .mName = "NUMBER", .mWire = SqlWire::Numeric, .mPrecision = 38, .mArguments = 2},
    {.mId = 6, .mName = "FLOAT", .mWire = SqlWire::Numeric, .mPrecision = 38, .mArguments = 1},
    {.mId = 5, .mName = "SMALLINT", .mWire = SqlWire::Int16, .mPrecision = 5, .mArguments = 0},
    {.mId = 4, .mName = "INTEGER", .mWire = SqlWire::Int32, .mPrecision = 10, .mArguments = 0},
    {.mId = 4, .mName = "INT", .mWire = SqlWire::Int32, .mPrecision = 10, .mArguments = 0},
    {.mId = -5, .mName = "BIGINT", .mWire = SqlWire::Int64, .mPrecision = 19, .mArguments = 0},
    {.mId = 7, .mName = "REAL", .mWire = SqlWire::Real, .mPrecision = 7, .mArguments = 0},
    {.mId = 8, .mName = "DOUBLE", .mWire = SqlWire::Double, .mPrecision = 15, .mArguments = 0},
    {.mId = 9, .mName = "DATE", .mWire = SqlWire::Date, .mPrecision = 30, .mArguments = 0},
    {.mId = 9, .mName = "TIMESTAMP", .mWire = SqlWire::Date, .mPrecision = 30, .mArguments = 0},
    {.mId = 20001, .mName = "BYTE", .mWire = SqlWire::Byte, .mPrecision = 1, .mArguments = 1},
    {.mId = 20003, .mName = "VARBYTE", .mWire = SqlWire::Byte, .mPrecision = 65535, .mArguments = 1},
    {.mId = -2, .mName = "BINARY", .mWire = SqlWire::Binary, .mPrecision = 65535, .mArguments = 1},
    // LOBs: columns are described as 30 and 40; parameters arrive as 31 and 41.
    {.mId = 30, .mName = "BLOB", .mWire = SqlWire::Blob, .mPrecision = 0, .mArguments = 0},
    {.mId = 31, .mName = "BLOB", .mWire = SqlWire::Blob, .mPrecision = 0, .mArguments = 0},
    {.mId = 40, .mName = "CLOB", .mWire = SqlWire::Clob, .mPrecision = 0, .mArguments = 0},
    {.mId = 41, .mName = "CLOB", .mWire = SqlWire::Clob, .mPrecision = 0, .mArguments = 0},
    {.mId = -7, .mName = "BIT", .mWire = SqlWire::Bit, .mPrecision = 1, .mArguments = 1},
    {.mId = -100, .mName = "VARBIT", .mWire = SqlWire::Bit, .mPrecision = 64000, .mArguments = 1},
    {.mId = 20002, .mName = "NIBBLE", .mWire = SqlWire::Nibble, .mPrecision = 254, .mArguments = 1},
};
// This counts rows, not distinct types: aliases such as INTEGER and INT share id 4, and BLOB and
// CLOB each take two rows for their two ids. Code that walks the table up to this count therefore
// meets some ids and some names twice.
const int gSqlTypeCount = (int)(sizeof(gSqlTypeTable) / sizeof(gSqlTypeTable[0]));

// Session properties: how PropertySetV2 carries each and how PropertyGetResult answers it.
const SqlPropertyRow gSqlPropertyTable[] = {
    {.mId = 0, .mSetForm = SqlForm::Text, .mGetForm = SqlForm::None, .mDefault = ""},
    {.mId = 1, .mSetForm = SqlForm::Int64, .mGetForm = SqlForm::None, .mDefault = "0"},
    {.mId = 2, .mSetForm = SqlForm::Int64, .mGetForm = SqlForm::None, .mDefault = "0"},
    {.mId = 3, .mSetForm = SqlForm::Text, .mGetForm = SqlForm::None, .mDefault = ""},
    {.mId = 4, .mSetForm = SqlForm::Text, .mGetForm = SqlForm::None, .mDefault = ""},
    {.mId = 5, .mSetForm = SqlForm::Text, .mGetForm = SqlForm::None, .mDefault = "US7ASCII"},
    {.mId = 6, .mSetForm = SqlForm::Byte, .mGetForm = SqlForm::Byte, .mDefault = "1"},
    {.mId = 7, .mSetForm = SqlForm::Byte, .mGetForm = SqlForm::Byte, .mDefault = "0"},
    {.mId = 8, .mSetForm = SqlForm::Int32, .mGetForm = SqlForm::Int32, .mDefault = "0"},
    {.mId = 9, .mSetForm = SqlForm::Int32, .mGetForm = SqlForm::Int32, .mDefault = "0"},
    {.mId = 10, .mSetForm = SqlForm::Int32, .mGetForm = SqlForm::Int32, .mDefault = "0"},
    {.mId = 11, .mSetForm = SqlForm::Int32, .mGetForm = SqlForm::Int32, .mDefault = "1024"},
    {.mId = 12, .mSetForm = SqlForm::Int32, .mGetForm = SqlForm::Int32, .mDefault = "0"},
    {.mId = 13, .mSetForm = SqlForm::Int32, .mGetForm = SqlForm::Int32, .mDefault = "600"},
    {.mId = 14, .mSetForm = SqlForm::Int32, .mGetForm = SqlForm::Int32, .mDefault = "60"},
    {.mId = 15, .mSetForm = SqlForm::Int32, .mGetForm = SqlForm::Int32, .mDefault = "3600"},
    {.mId = 16, .mSetForm = SqlForm::Text, .mGetForm = SqlForm::Text, .mDefault = "YYYY/MM/DD HH:MI:SS"},
    {.mId = 18, .mSetForm = SqlForm::None, .mGetForm = SqlForm::Text, .mDefault = "7.1.0.3.7"},
    {.mId = 19, .mSetForm = SqlForm::Int32, .mGetForm = SqlForm::None, .mDefault = "0"},
    {.mId = 20, .mSetForm = SqlForm::Text, .mGetForm = SqlForm::Text, .mDefault = "UTF8"},
    {.mId = 21, .mSetForm = SqlForm::Text, .mGetForm = SqlForm::Text, .mDefault = "UTF16"},
    {.mId = 22, .mSetForm = SqlForm::None, .mGetForm = SqlForm::Byte, .mDefault = "0"},
    {.mId = 23, .mSetForm = SqlForm::Int32, .mGetForm = SqlForm::Int32, .mDefault = "0"},
    {.mId = 24, .mSetForm = SqlForm::Text, .mGetForm = SqlForm::None, .mDefault = ""},
    {.mId = 25, .mSetForm = SqlForm::Int32, .mGetForm = SqlForm::Int32, .mDefault = "0"},
    {.mId = 26, .mSetForm = SqlForm::Text, .mGetForm = SqlForm::None, .mDefault = ""},
    {.mId = 29, .mSetForm = SqlForm::Int32, .mGetForm = SqlForm::Int32, .mDefault = "8192"},
    {.mId = 31, .mSetForm = SqlForm::Byte, .mGetForm = SqlForm::None, .mDefault = "0"},
    {.mId = 32, .mSetForm = SqlForm::Text, .mGetForm = SqlForm::None, .mDefault = ""},
    {.mId = 33, .mSetForm = SqlForm::Int64, .mGetForm = SqlForm::None, .mDefault = "0"},
    {.mId = 34, .mSetForm = SqlForm::Byte, .mGetForm = SqlForm::Byte, .mDefault = "0"},
    {.mId = 35, .mSetForm = SqlForm::Int64, .mGetForm = SqlForm::None, .mDefault = "0"},
    {.mId = 36, .mSetForm = SqlForm::Byte, .mGetForm = SqlForm::None, .mDefault = "0"},
    {.mId = 37, .mSetForm = SqlForm::Byte, .mGetForm = SqlForm::None, .mDefault = "0"},
    {.mId = 39, .mSetForm = SqlForm::Byte, .mGetForm = SqlForm::None, .mDefault = "0"},
};
// The count is no upper bound for property ids. The table skips 17, 27, 28, 30 and 38, so its 35
// rows reach up to id 39, and an id must be searched for and not used as an index: id 18 sits at
// index 17.
const int gSqlPropertyCount = (int)(sizeof(gSqlPropertyTable) / sizeof(gSqlPropertyTable[0]));

// Finds the row by a linear scan, and both sqlDecoderOf and sqlOpName go through it, so one row
// decides how a request is decoded, handled and named. The pointer leads into the constant table:
// it stays valid for the whole run, must not be freed, and can be read from several threads
// without a lock.
const SqlOpRow *sqlOpRow(uint8_t aOp)
{
    for (int i = 0; i < gSqlOpCount; i++) {
        // The match is on the code and not on the position, so rows may stand in any order. The
        // codes must be unique, though: a second row with the same code would never be reached,
        // and its decoder and handler would stay unused.
        if (gSqlOpTable[i].mOp == aOp) {
            return &gSqlOpTable[i];
        }
    }
    // A uint8_t can hold values that no row lists, such as the 250 that the tests send, so null is
    // an ordinary result here and callers have to test for it before they read a field.
    return nullptr;
}

// Gives the decoder alone, for a caller that needs no handler. The pointer does not identify the
// operation, since rows share decoders: Prepare and PrepareByCID both yield sqlDecodePrepare, and
// Cancel, CancelByCID and PlanGet all yield sqlDecodeStmtId. Whoever needs to tell these apart
// must keep the operation code as well.
SqlDecodeFn sqlDecoderOf(uint8_t aOp)
{
    const SqlOpRow *sRow = sqlOpRow(aOp);
    // Null is passed on for an unlisted code, and calling through a null function pointer is
    // undefined, so the result has to be checked first.
    return sRow == nullptr ? nullptr : sRow->mDecode;
}

// Unlike the other lookups this one never returns null, so its result can go straight into a
// message or a log line. The text is a string literal either way, and the caller does not own it.
const char *sqlOpName(uint8_t aOp)
{
    const SqlOpRow *sRow = sqlOpRow(aOp);
    // All codes without a row share this one text, which does not contain the number. Where the
    // number matters, the caller has to print it beside the name.
    return sRow == nullptr ? "CMP_OP_DB_unknown" : sRow->mName;
}

// Goes from a type id to its row. The ids are sparse and partly negative, from -100 to 20003,
// hence the search and the signed parameter: an id read as an unsigned 32-bit value must be
// converted back to int32_t, or -5 (BIGINT) would arrive as 4294967291.
const SqlTypeRow *sqlTypeById(int32_t aId)
{
    for (int i = 0; i < gSqlTypeCount; i++) {
        // The first match wins, which makes the row order matter: id 12 gives VARCHAR and not
        // TEXT, id 2 gives NUMERIC and not DECIMAL or NUMBER. Rows that share an id agree in wire
        // form, precision and argument count, so only the reported name depends on the order. A
        // new alias belongs below the row whose name should be shown.
        if (gSqlTypeTable[i].mId == aId) {
            return &gSqlTypeTable[i];
        }
    }
    // No default type is substituted for an unknown id; what to do then is left to the caller.
    return nullptr;
}

// Goes from a declared name to its row, ignoring case. The name is given by pointer and length and
// needs no terminator, so a caller can point into a longer declaration: for "varchar(20)" it
// passes length 7 and gets the VARCHAR row. The length must cover the bare name only, because
// arguments or trailing blanks counted in it prevent a match.
const SqlTypeRow *sqlTypeByName(const char *aName, size_t aLength)
{
    for (int i = 0; i < gSqlTypeCount; i++) {
        // Equal lengths are required first, since strncasecmp over aLength bytes alone would
        // accept prefixes: "INT" with length 3 would match INTEGER, which comes earlier, and "VAR"
        // would match VARCHAR. With length 0 the first test fails on every row, so aName is not
        // read at all and the result is null.
        if (strlen(gSqlTypeTable[i].mName) == aLength && strncasecmp(gSqlTypeTable[i].mName, aName, aLength) == 0) {
            // For names listed twice the earlier row is returned: "blob" gives id 30 and "clob" id
            // 40, the column ids. The parameter ids 31 and 41 can be reached only through
            // sqlTypeById.
            return &gSqlTypeTable[i];
        }
    }
    // Only the exact spellings in the table are known, so a name of several words such as
    // "character varying" ends here unless the caller has already turned it into a listed one.
    return nullptr;
}

// Finds how a session property travels and what it answers by default. A row that is found does
// not mean that the property can be both set and read: id 18 has no set form and id 0 has no get
// form, so the caller must also compare the form for its direction with SqlForm::None.
const SqlPropertyRow *sqlPropertyRow(uint16_t aId)
{
    for (int i = 0; i < gSqlPropertyCount; i++) {
        // Each id has a single row holding both directions, so a set and a get of the same
        // property cannot disagree about which default belongs to it.
        if (gSqlPropertyTable[i].mId == aId) {
            return &gSqlPropertyTable[i];
        }
    }
    // The ids left out of the table end here as well as those above 39. This differs from a row
    // whose form is None, which is a known property that does not travel in that direction.
    return nullptr;
}

} // namespace zeph::test::sql
