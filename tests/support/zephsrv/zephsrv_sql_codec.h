// The SQL mode's own wire codec: requests decoded and replies encoded field by field,
// big-endian, written from the byte layouts of the operations and nothing else (no
// driver code, no value makers). Test support only.
//
// Who calls it: the SQL session (zephsrv_sql_session.cpp) decodes each operation of a
// request message with the decoder its table row names, and writes every reply through
// SqlReplyWriter, which knows where a reply may continue in the next block: only inside
// row bytes and message bytes, and between whole column entries. The golden tests call
// the decoders and encoders directly.
//
// Invariants: SqlReader never reads past its bytes (a short read marks it bad and yields
// zeros); every decoder fails on a bad reader. Nothing here keeps state between calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zeph::test::sql {

// Operation codes of the DB protocol module this mode speaks.
enum SqlOp : uint8_t {
    kOpMessage                 = 0,
    kOpErrorResult             = 1,
    kOpDisconnect              = 6,
    kOpDisconnectResult        = 7,
    kOpPropertyGet             = 8,
    kOpPropertyGetResult       = 9,
    kOpPropertySet             = 10,
    kOpPropertySetResult       = 11,
    kOpPrepare                 = 12,
    kOpPrepareResult           = 13,
    kOpPlanGet                 = 14,
    kOpPlanGetResult           = 15,
    kOpColumnInfoGet           = 16,
    kOpColumnInfoGetResult     = 17,
    kOpColumnInfoGetListResult = 18,
    kOpParamInfoGet            = 21,
    kOpParamInfoGetResult      = 22,
    kOpParamInfoSetList        = 25,
    kOpParamInfoSetListResult  = 26,
    kOpParamDataIn             = 27,
    kOpParamDataOutList        = 29,
    kOpFetch                   = 36,
    kOpFetchBeginResult        = 37,
    kOpFetchResult             = 38,
    kOpFetchEndResult          = 40,
    kOpFree                    = 41,
    kOpFreeResult              = 42,
    kOpCancel                  = 43,
    kOpCancelResult            = 44,
    kOpTransaction             = 45,
    kOpTransactionResult       = 46,
    kOpLobGetSize              = 47,
    kOpLobGetSizeResult        = 48,
    kOpLobGet                  = 49,
    kOpLobGetResult            = 50,
    kOpLobPutBegin             = 51,
    kOpLobPutBeginResult       = 52,
    kOpLobPut                  = 53,
    kOpLobPutEnd               = 54,
    kOpLobPutEndResult         = 55,
    kOpLobFree                 = 56,
    kOpLobFreeResult           = 57,
    kOpLobFreeAll              = 58,
    kOpLobFreeAllResult        = 59,
    kOpParamDataInResult       = 71,
    kOpHandshake               = 72,
    kOpHandshakeResult         = 73,
    kOpPrepareByCID            = 74,
    kOpCancelByCID             = 75,
    kOpLobTrim                 = 76,
    kOpLobTrimResult           = 77,
    kOpConnectEx               = 78,
    kOpConnectExResult         = 79,
    kOpFetchV2                 = 80,
    kOpPropertySetV2           = 81,
    kOpIPCDALastOpEnded        = 82,
    kOpParamDataInListV2       = 83,
    kOpParamDataInListV2Result = 84,
    kOpExecuteV2               = 85,
    kOpExecuteV2Result         = 86,
    kOpSetSavepoint            = 101,
    kOpSetSavepointResult      = 102,
    kOpRollbackToSavepoint     = 103,
    kOpRollbackToSavepointResult = 104,
    kOpXaOperation             = 60,
    kOpXaXid                   = 61,
    kOpXaResult                = 62,
    kOpXaTransaction           = 63,
    kOpShardPrepare            = 97,
    kOpShardPrepareResult      = 98,
    kOpShardEndPendingTx       = 99,
    kOpShardEndPendingTxResult = 100,
    kOpShardStmtPartialRollback       = 105,
    kOpShardStmtPartialRollbackResult = 106,
};

// An XA transaction branch identifier as the XA requests and XaXid carry it: three signed
// 64-bit fields and 128 data bytes.
struct SqlXid {
    int64_t     mFormat = 0;
    int64_t     mGtrid = 0;  // bytes of the global id at the start of mData
    int64_t     mBqual = 0;  // bytes of the branch qualifier behind it
    std::string mData = std::string(128, '\0');
};

// The bounds-checked big-endian reader every decoder goes through.
class SqlReader {
public:
    SqlReader(const uint8_t *aData, size_t aSize) : mData(aData), mSize(aSize) {}
    uint8_t  u8() { return (uint8_t)take(1); }
    uint16_t u16() { return (uint16_t)take(2); }
    uint32_t u32() { return (uint32_t)take(4); }
    uint64_t u64() { return take(8); }
    // aCount bytes as they are; empty and bad when fewer are left.
    std::string bytes(uint64_t aCount);
    bool   bad() const { return mBad; }
    size_t position() const { return mPos; }
    size_t left() const { return mSize - mPos; }

private:
    uint64_t take(int aWidth);
    const uint8_t *mData;
    size_t         mSize;
    size_t         mPos = 0;
    bool           mBad = false;
};

// One parameter description of ParamInfoSetList.
struct SqlParamInfo {
    uint16_t mNumber    = 0;
    int32_t  mType      = 0;  // the server's type id
    uint32_t mLanguage  = 0;
    uint8_t  mArguments = 0;
    uint32_t mPrecision = 0;
    int32_t  mScale     = 0;
    uint8_t  mInOut     = 1;  // 1 input, 2 input-output, 4 output
    int16_t  mAppType   = 0;  // IPCDA: the application's type (its SQL_C code)
};

// One decoded request operation; the fields its layout has are set, the rest stay zero.
struct SqlRequest {
    uint8_t     mOp = 0;
    uint32_t    mStmtId = 0;       // statement id, or the client id of the ...ByCID forms
    uint16_t    mResultSet = 0;
    uint16_t    mNumber = 0;       // column or parameter number, parameter count, property id
    uint8_t     mMode = 0;         // prepare mode, execute option, free mode, completion, option
    uint32_t    mFirstRow = 0;     // first row, row number, record count of a fetch
    uint32_t    mLastRow = 0;
    uint16_t    mFirstColumn = 0;
    uint16_t    mLastColumn = 0;
    std::string mText;             // SQL text, savepoint name, property value, row data
    std::string mDatabase, mUser, mPassword;
    std::vector<SqlParamInfo> mParams;
    uint64_t    mLocator = 0;      // the LOB operations' locator
    // XaOperation and XaTransaction: the XA operation goes in mMode.
    int32_t mRmid = 0;
    int64_t mXaFlags = 0;
    int64_t mXaCount = 0;
    SqlXid  mXid;  // XaTransaction only
    // Set before decoding when the request came over IPCDA, whose ParamInfoSetList entries
    // carry the application type and whose executions carry the bound-column list (the
    // indexes of the statement's bound columns, in host byte order).
    bool                  mIPCDA = false;
    std::vector<uint16_t> mBoundColumns;
    size_t                mDataAt = 0;  // ParamDataInListV2: where its data starts in the message

    // The fields as one line of text, for tests and fault reports.
    std::string describe() const;
};

// Decodes one operation whose code byte the reader has just passed. False on a short or
// malformed operation (the message cannot be read further).
using SqlDecodeFn = bool (*)(SqlReader &aReader, SqlRequest *aRequest);

// The decoder of an operation code; null for codes this mode does not read.
SqlDecodeFn sqlDecoderOf(uint8_t aOp);

// Decodes a whole message of operations (the golden tests use it).
bool sqlDecodeMessage(const std::vector<uint8_t> &aPayload, std::vector<SqlRequest> *aRequests);

// Collects reply operations into block payloads. A fixed part (begin) never straddles two
// blocks; split bytes may continue in the next block. A block is closed once it would pass
// the soft limit; a fixed part bigger than the limit gets a block of its own.
class SqlReplyWriter {
public:
    static constexpr size_t kMaxPayload = 32752;
    explicit SqlReplyWriter(size_t aLimit = kMaxPayload);

    void begin(size_t aFixedBytes);  // room for a fixed part, in this block or a new one
    void newBlock();                 // what follows starts a block of its own
    void u8(uint8_t aValue) { put(aValue, 1); }
    void u16(uint16_t aValue) { put(aValue, 2); }
    void u32(uint32_t aValue) { put(aValue, 4); }
    void u64(uint64_t aValue) { put(aValue, 8); }
    void raw(const std::string &aBytes);      // part of the current fixed part
    void split(const std::string &aBytes);    // bytes that may continue in later blocks
    void append(SqlReplyWriter &aOther);      // aOther's replies follow; it is emptied

    bool empty() const { return mBlocks.size() == 1 && mBlocks[0].empty(); }
    // Replies laid out as on IPCDA: the prepare and execute results' simple-query bytes and
    // the column entries' slot sizes.
    void setIPCDA(bool aIPCDA) { mIPCDA = aIPCDA; }
    bool ipcda() const { return mIPCDA; }
    size_t size() const;  // the bytes written so far, over every block
    // A point in the replies to cut back to: what was written after it is dropped.
    struct Mark {
        size_t mBlocks = 0;  // blocks up to and with the one written in
        size_t mBytes  = 0;  // the bytes of that block
    };
    Mark mark() const { return {mBlocks.size(), mBlocks.back().size()}; }
    void cutTo(const Mark &aMark);
    std::vector<std::vector<uint8_t>> take();
    std::vector<uint8_t> joined() const;  // all blocks as one byte string

private:
    void put(uint64_t aValue, int aWidth);
    size_t mLimit;
    bool   mIPCDA = false;
    std::vector<std::vector<uint8_t>> mBlocks;
};

// Wire values built from the value formats' byte layouts.
// Decimal text (sign, digits, point, exponent) to the server's numeric, length byte
// first; false when the text is no number or needs more than 38 significant digits or an
// exponent beyond the format.
bool sqlNumericFromText(const std::string &aText, std::string *aWire);
// The server's numeric (without its length byte) to canonical decimal text.
bool sqlNumericToText(const std::string &aBody, std::string *aText);
// "YYYY-MM-DD HH:MM:SS.ffffff" (time part and fraction optional) to the 8-byte DATE.
bool sqlDateFromText(const std::string &aText, std::string *aWire);
// The 8-byte DATE to "YYYY-MM-DD HH:MM:SS.ffffff"; false for the null value or bad fields.
bool sqlDateToText(const std::string &aWire, std::string *aText);

// BIT and VARBIT values (u32 bit count, then the bits from the first byte's top bit) and
// NIBBLE values (nibble count, 255 for NULL, then the nibbles from the first byte's top
// half) to and from their text in SQLite ("0110", "a3f"); false for text or wire bytes
// that are no such value (zephsrv_sql_bits.cpp).
bool sqlBitsFromText(const std::string &aText, std::string *aWire);
bool sqlBitsToText(SqlReader &aReader, std::string *aText);
bool sqlNibblesFromText(const std::string &aText, std::string *aWire);
bool sqlNibblesToText(SqlReader &aReader, std::string *aText, bool *aNull);

// Reply encoders: one per reply operation.
void sqlEncodeErrorResult(SqlReplyWriter &aOut, uint8_t aFailedOp, uint32_t aIndex, uint32_t aCode,
                          const std::string &aMessage);
void sqlEncodeConnectExResult(SqlReplyWriter &aOut, uint32_t aSessionId, uint32_t aCode, uint32_t aDays);
void sqlEncodeEmpty(SqlReplyWriter &aOut, uint8_t aOp);  // results that carry nothing
void sqlEncodePrepareResult(SqlReplyWriter &aOut, uint32_t aStmtId, uint32_t aType, uint16_t aParams,
                            uint16_t aResultSets, bool aSimple = false);
struct SqlColumnInfo {
    int32_t     mType = 12;
    uint32_t    mLanguage = 0;
    uint8_t     mArguments = 0;
    uint32_t    mPrecision = 0;
    int32_t     mScale = 0;
    uint8_t     mFlags = 1;  // bit 0 nullable
    std::string mDisplayName, mColumnName, mBaseColumnName, mTableName, mBaseTableName, mSchemaName,
        mCatalogName;
};
void sqlEncodeColumnInfoResult(SqlReplyWriter &aOut, uint32_t aStmtId, uint16_t aResultSet, uint16_t aColumn,
                               const SqlColumnInfo &aInfo);
void sqlEncodeColumnInfoListResult(SqlReplyWriter &aOut, uint32_t aStmtId, uint16_t aResultSet,
                                   const std::vector<SqlColumnInfo> &aColumns);
void sqlEncodeParamInfoResult(SqlReplyWriter &aOut, uint32_t aStmtId, const SqlParamInfo &aInfo);
void sqlEncodeFetchIds(SqlReplyWriter &aOut, uint8_t aOp, uint32_t aStmtId, uint16_t aResultSet);  // 37, 40
void sqlEncodeFetchResult(SqlReplyWriter &aOut, const std::string &aRow);
// aInline: the query's rows lie in the simple-query data area (an IPCDA reply only).
void sqlEncodeExecuteResult(SqlReplyWriter &aOut, uint32_t aStmtId, uint32_t aRow, uint16_t aResultSets,
                            int64_t aAffected, uint64_t aRows, bool aInline = false);
// The rows of a simple query as an IPCDA client reads them in place: per row an 8-byte
// head (its length from its start, 4 bytes, then zeros), per column an 8-byte head (the
// column number, 2 bytes, then zeros) and the value in the column's slot, all in the
// host's byte order. False when a column's type has no slot, or a value is no value of
// its type or longer than its slot holds (the rows then go the usual way).
bool sqlEncodeSimpleRows(const std::vector<struct SqlColumnInfo> &aColumns,
                         const std::vector<std::vector<std::string>> &aValues,
                         const std::vector<std::vector<bool>> &aNulls, std::string *aRows);
// The size of a column's slot in such a row; 0 for a type that has none.
uint32_t sqlSlotSize(const struct SqlColumnInfo &aInfo);
void sqlEncodeParamDataInListResult(SqlReplyWriter &aOut, uint32_t aStmtId, uint32_t aFirst, uint32_t aLast,
                                    uint16_t aResultSets, int64_t aAffected, uint64_t aFetched);
// One entry of ParamDataOutList for a LOB parameter bound by value: its locator and length.
struct SqlLobOut {
    uint64_t mLocator = 0;
    uint64_t mLength = 0;
};
void sqlEncodeParamDataOutList(SqlReplyWriter &aOut, uint32_t aStmtId, uint32_t aRow,
                               const std::vector<SqlLobOut> &aEntries);
// ParamDataOutList with the output values of one row already in the row format.
void sqlEncodeParamDataOutRow(SqlReplyWriter &aOut, uint32_t aStmtId, uint32_t aRow, const std::string &aValues);
void sqlEncodeLobGetSizeResult(SqlReplyWriter &aOut, uint64_t aLocator, uint32_t aLength);
// One LobGetResult piece, in a block of its own; aClaimed is the length field (aPiece's
// size unless a fault claims more).
void sqlEncodeLobGetResult(SqlReplyWriter &aOut, uint64_t aLocator, uint32_t aOffset, const std::string &aPiece,
                           uint32_t aClaimed);
void sqlEncodePropertyGetResult(SqlReplyWriter &aOut, uint16_t aId, const std::string &aValue);
void sqlEncodeMessage(SqlReplyWriter &aOut, const std::string &aText);
void sqlEncodeXaResult(SqlReplyWriter &aOut, uint8_t aXaOp, int32_t aCode);  // zephsrv_sql_xa.cpp
void sqlEncodeXaXid(SqlReplyWriter &aOut, const SqlXid &aXid);

// Helpers shared by the codec's users.
std::string sqlBE(uint64_t aValue, int aWidth);
std::string sqlHex(const std::string &aBytes);
bool        sqlUnhex(const std::string &aHex, std::vector<uint8_t> *aBytes);

} // namespace zeph::test::sql
