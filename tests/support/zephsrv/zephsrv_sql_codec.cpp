// The SQL mode's wire codec: request decoders, reply encoders and the numeric and DATE
// wire values, all written from the byte layouts.
#include "support/zephsrv/zephsrv_sql_codec.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "support/zephsrv/zephsrv_sql_tables.h"

namespace zeph::test::sql {

namespace {

// Turns request messages into SqlRequest records and builds replies as lists of blocks.
// sqlDecodeMessage reads an operation byte, finds its decoder and repeats on the same reader until
// the payload is used up. Decoders read their fields first and ask the reader's bad flag
// afterwards. Encoders tell begin() how many bytes must stay together, write those, and pass long
// values to split(). Fields are big-endian, except the bound-column list and the simple-query
// rows, and numerics and dates are converted from and to text.
constexpr int kMaxNumericDigits = 38;  // significant decimal digits the format keeps exactly
constexpr int kMaxExponent      = 63;  // base-100 exponent range of the sign-and-exponent byte

bool readText16(SqlReader &aReader, std::string *aText)
{
    *aText = aReader.bytes(aReader.u16());
    return !aReader.bad();
}

} // namespace

// Once a read runs short the reader stays bad: later reads give 0 and move nothing. A decoder can
// therefore read a whole layout and test bad() once at its end, but must test it earlier where a
// count it has read drives a loop.
uint64_t SqlReader::take(int aWidth)
{
    if (mBad || left() < (size_t)aWidth) {
        mBad = true;
        return 0;
    }
    uint64_t sValue = 0;
    for (int i = 0; i < aWidth; i++) {
        sValue = (sValue << 8) | mData[mPos++];
    }
    return sValue;
}

// The count is compared in 64 bits, before the cast, so a huge length from the wire fails here and
// allocates nothing. A failed read gives an empty string, which only bad() tells from a value that
// really is empty.
std::string SqlReader::bytes(uint64_t aCount)
{
    if (mBad || aCount > left()) {
        mBad = true;
        return {};
    }
    std::string sBytes(reinterpret_cast<const char *>(mData + mPos), (size_t)aCount);
    mPos += (size_t)aCount;
    return sBytes;
}

// Prints the fields that are not 0, since one record serves every layout and most fields are
// unused in a given request. A field that was sent as 0 is therefore left out as well. The text
// goes out in hex because it can hold arbitrary bytes, such as parameter data.
std::string SqlRequest::describe() const
{
    std::string sText = sqlOpName(mOp);
    auto        sField = [&](const char *aName, uint64_t aValue) {
        if (aValue != 0) {
            sText += std::string(" ") + aName + "=" + std::to_string(aValue);
        }
    };
    sField("stmt", mStmtId);
    sField("rs", mResultSet);
    sField("number", mNumber);
    sField("mode", mMode);
    sField("first", mFirstRow);
    sField("last", mLastRow);
    sField("firstcol", mFirstColumn);
    sField("lastcol", mLastColumn);
    sField("locator", mLocator);
    if (!mText.empty()) {
        sText += " text=" + sqlHex(mText);
    }
    if (mOp == kOpConnectEx) {
        sText += " db=" + mDatabase + " user=" + mUser + " password=" + mPassword;
    }
    for (const SqlParamInfo &sParam : mParams) {
        sText += " param(" + std::to_string(sParam.mNumber) + " type=" + std::to_string(sParam.mType) +
                 " lang=" + std::to_string(sParam.mLanguage) + " args=" + std::to_string(sParam.mArguments) +
                 " prec=" + std::to_string(sParam.mPrecision) + " scale=" + std::to_string(sParam.mScale) +
                 " inout=" + std::to_string(sParam.mInOut) + ")";
    }
    return sText;
}

// Request decoders, one per request layout.

bool sqlDecodeHandshake(SqlReader &aReader, SqlRequest *aRequest)
{
    // The body is 5 bytes, kept raw in mText; their content is not examined here.
    aRequest->mText = aReader.bytes(5);
    return !aReader.bad();
}

bool sqlDecodeConnectEx(SqlReader &aReader, SqlRequest *aRequest)
{
    if (!readText16(aReader, &aRequest->mDatabase) || !readText16(aReader, &aRequest->mUser) ||
        !readText16(aReader, &aRequest->mPassword)) {
        return false;
    }
    // The 2-byte field that ends the request goes to mNumber; mMode takes the 1-byte fields of
    // other layouts.
    aRequest->mNumber = aReader.u16();
    return !aReader.bad();
}

bool sqlDecodeDisconnect(SqlReader &aReader, SqlRequest *aRequest)
{
    aRequest->mMode = aReader.u8();
    return !aReader.bad();
}

bool sqlDecodePropertyGet(SqlReader &aReader, SqlRequest *aRequest)
{
    aRequest->mNumber = aReader.u16();
    return !aReader.bad();
}

bool sqlDecodePropertySetV2(SqlReader &aReader, SqlRequest *aRequest)
{
    aRequest->mNumber = aReader.u16();
    aRequest->mText   = aReader.bytes(aReader.u32());
    return !aReader.bad();
}

bool sqlDecodePrepare(SqlReader &aReader, SqlRequest *aRequest)
{
    aRequest->mStmtId = aReader.u32();
    aRequest->mMode   = aReader.u8();
    aRequest->mText   = aReader.bytes(aReader.u32());
    return !aReader.bad();
}

bool sqlDecodeColumnInfoGet(SqlReader &aReader, SqlRequest *aRequest)
{
    aRequest->mStmtId    = aReader.u32();
    aRequest->mResultSet = aReader.u16();
    aRequest->mNumber    = aReader.u16();
    return !aReader.bad();
}

bool sqlDecodeParamInfoGet(SqlReader &aReader, SqlRequest *aRequest)
{
    aRequest->mStmtId = aReader.u32();
    aRequest->mNumber = aReader.u16();
    return !aReader.bad();
}

namespace {

// The bound-column list of an IPCDA execution: a count and that many indexes, 2 bytes each
// in the client's byte order (little-endian here), unlike every other field.
bool readBoundColumns(SqlReader &aReader, SqlRequest *aRequest)
{
    // The two bytes are put together by hand, low one first, because u16() reads the other order.
    // When they are missing the result is 0 and the reader is left bad.
    auto sHostU16 = [&aReader] {
        const std::string sBytes = aReader.bytes(2);
        return sBytes.size() == 2 ? (uint16_t)((uint8_t)sBytes[0] | (uint8_t)sBytes[1] << 8) : (uint16_t)0;
    };
    const uint16_t sCount = sHostU16();
    // The announced count is held against the bytes that remain before the loop starts, so a count
    // larger than the message adds no index at all.
    if (aReader.bad() || (size_t)sCount * 2 > aReader.left()) {
        return false;
    }
    for (uint16_t i = 0; i < sCount; i++) {
        aRequest->mBoundColumns.push_back(sHostU16());
    }
    return !aReader.bad();
}

} // namespace

bool sqlDecodeParamInfoSetList(SqlReader &aReader, SqlRequest *aRequest)
{
    aRequest->mStmtId = aReader.u32();
    aRequest->mNumber = aReader.u16();
    const size_t sEntry = aRequest->mIPCDA ? 22 : 20;  // IPCDA adds the application type
    // An entry is 2 + 4 + 4 + 1 + 4 + 4 + 1 = 20 bytes, with 2 more on IPCDA. A request announcing
    // 100 entries with fewer than 2000 bytes left fails here, before any entry is stored.
    if (aReader.bad() || (size_t)aRequest->mNumber * sEntry > aReader.left()) {
        return false;
    }
    for (uint16_t i = 0; i < aRequest->mNumber; i++) {
        SqlParamInfo sParam;
        sParam.mNumber    = aReader.u16();
        sParam.mType      = (int32_t)aReader.u32();
        sParam.mLanguage  = aReader.u32();
        sParam.mArguments = aReader.u8();
        sParam.mPrecision = aReader.u32();
        sParam.mScale     = (int32_t)aReader.u32();
        sParam.mInOut     = aReader.u8();
        if (aRequest->mIPCDA) {
            sParam.mAppType = (int16_t)aReader.u16();
        }
        aRequest->mParams.push_back(sParam);
    }
    return !aReader.bad();
}

bool sqlDecodeParamDataInListV2(SqlReader &aReader, SqlRequest *aRequest)
{
    aRequest->mStmtId   = aReader.u32();
    aRequest->mFirstRow = aReader.u32();
    aRequest->mLastRow  = aReader.u32();
    aRequest->mMode     = aReader.u8();
    // The length of the data comes before the bound-column list and the data itself after it, so
    // the length has to be kept while the list is read.
    const uint64_t sLength = aReader.u64();
    if (aRequest->mIPCDA && !readBoundColumns(aReader, aRequest)) {
        return false;
    }
    // The position is taken before bytes() moves the reader past the data, so it marks where the
    // data begins in the payload.
    aRequest->mDataAt = aReader.position();
    aRequest->mText   = aReader.bytes(sLength);
    return !aReader.bad();
}

bool sqlDecodeExecuteV2(SqlReader &aReader, SqlRequest *aRequest)
{
    aRequest->mStmtId   = aReader.u32();
    aRequest->mFirstRow = aReader.u32();
    aRequest->mMode     = aReader.u8();
    // The list is read only on IPCDA, and only when the fixed fields before it were complete.
    return !aReader.bad() && (!aRequest->mIPCDA || readBoundColumns(aReader, aRequest));
}

bool sqlDecodeFetchV2(SqlReader &aReader, SqlRequest *aRequest)
{
    aRequest->mStmtId      = aReader.u32();
    aRequest->mResultSet   = aReader.u16();
    aRequest->mFirstRow    = aReader.u32();
    aRequest->mFirstColumn = aReader.u16();
    aRequest->mLastColumn  = aReader.u16();
    (void)aReader.u64();  // always zero
    return !aReader.bad();
}

bool sqlDecodeFree(SqlReader &aReader, SqlRequest *aRequest)
{
    aRequest->mStmtId    = aReader.u32();
    aRequest->mResultSet = aReader.u16();
    aRequest->mMode      = aReader.u8();
    return !aReader.bad();
}

bool sqlDecodeStmtId(SqlReader &aReader, SqlRequest *aRequest)
{
    aRequest->mStmtId = aReader.u32();
    return !aReader.bad();
}

bool sqlDecodeParamDataIn(SqlReader &aReader, SqlRequest *aRequest)
{
    aRequest->mStmtId = aReader.u32();
    aRequest->mNumber = aReader.u16();
    aRequest->mText   = aReader.bytes(aReader.u32());
    return !aReader.bad();
}

bool sqlDecodeLobFree(SqlReader &aReader, SqlRequest *aRequest)
{
    // The locator stays as its 8 raw bytes, the form each entry has in the list that
    // sqlDecodeLobFreeAll leaves in mText.
    aRequest->mText = aReader.bytes(8);
    return !aReader.bad();
}

bool sqlDecodeLobFreeAll(SqlReader &aReader, SqlRequest *aRequest)
{
    uint64_t sCount = aReader.u64();
    // What is left is divided rather than the count multiplied: 2^61 locators times 8 wraps to 0
    // in 64 bits and would pass. After this test the product below cannot overflow.
    if (aReader.bad() || sCount > aReader.left() / 8) {
        return false;
    }
    aRequest->mFirstRow = (uint32_t)sCount;
    aRequest->mText     = aReader.bytes(sCount * 8);
    return !aReader.bad();
}

// The LOB requests: a locator, then offsets and lengths as each layout has them.
bool sqlDecodeLobLocator(SqlReader &aReader, SqlRequest *aRequest)
{
    aRequest->mLocator = aReader.u64();
    return !aReader.bad();
}

// Offset and size borrow the two row fields, so describe() prints them as "first" and "last".
bool sqlDecodeLobRange(SqlReader &aReader, SqlRequest *aRequest)
{
    aRequest->mLocator  = aReader.u64();
    aRequest->mFirstRow = aReader.u32();  // offset
    aRequest->mLastRow  = aReader.u32();  // size
    return !aReader.bad();
}

bool sqlDecodeLobPut(SqlReader &aReader, SqlRequest *aRequest)
{
    aRequest->mLocator = aReader.u64();
    aRequest->mText    = aReader.bytes(aReader.u32());
    return !aReader.bad();
}

bool sqlDecodeLobTrim(SqlReader &aReader, SqlRequest *aRequest)
{
    aRequest->mLocator  = aReader.u64();
    aRequest->mFirstRow = aReader.u32();  // offset
    return !aReader.bad();
}

bool sqlDecodeTransaction(SqlReader &aReader, SqlRequest *aRequest)
{
    aRequest->mMode = aReader.u8();
    return !aReader.bad();
}

bool sqlDecodeSavepoint(SqlReader &aReader, SqlRequest *aRequest)
{
    aRequest->mText = aReader.bytes(aReader.u32());
    return !aReader.bad();
}

// The operations of a message follow each other without a length of their own, so the end of one
// is known only by decoding it. An unknown operation or a short field therefore fails the whole
// message, as nothing tells where the next operation starts. Requests decoded before the failure
// stay in aRequests, and a caller must go by the result.
bool sqlDecodeMessage(const std::vector<uint8_t> &aPayload, std::vector<SqlRequest> *aRequests)
{
    SqlReader sReader(aPayload.data(), aPayload.size());
    while (sReader.left() > 0) {
        SqlRequest  sRequest;
        sRequest.mOp        = sReader.u8();
        SqlDecodeFn sDecode = sqlDecoderOf(sRequest.mOp);
        if (sDecode == nullptr || !sDecode(sReader, &sRequest)) {
            return false;
        }
        aRequests->push_back(sRequest);
    }
    return true;
}

// The reply writer.

SqlReplyWriter::SqlReplyWriter(size_t aLimit)
    : mLimit(aLimit == 0 || aLimit > kMaxPayload ? kMaxPayload : aLimit), mBlocks(1)
{
}

// Starts a new block when aFixedBytes more would pass the limit, so that these bytes are not cut
// in two. With a limit of 100 and 95 bytes written, asking for 12 moves on to the next block. An
// empty block is kept whatever is asked, since a new one would hold no more. put() and raw() do
// not look at the limit, so an encoder has to count here everything it writes before a split().
void SqlReplyWriter::begin(size_t aFixedBytes)
{
    if (!mBlocks.back().empty() && mBlocks.back().size() + aFixedBytes > mLimit) {
        mBlocks.emplace_back();
    }
}

// An empty block is used as it is, so repeated calls leave no empty block in the middle of the
// reply.
void SqlReplyWriter::newBlock()
{
    if (!mBlocks.back().empty()) {
        mBlocks.emplace_back();
    }
}

void SqlReplyWriter::put(uint64_t aValue, int aWidth)
{
    for (int i = aWidth - 1; i >= 0; i--) {
        mBlocks.back().push_back((uint8_t)(aValue >> (8 * i)));
    }
}

void SqlReplyWriter::raw(const std::string &aBytes) { mBlocks.back().insert(mBlocks.back().end(), aBytes.begin(), aBytes.end()); }

// Fills the rest of the current block and goes on in new ones. With a limit of 10 and 7 bytes
// used, 25 bytes go out as 3, 10, 10 and 2. A block that ends up exactly full gets no successor
// until more bytes come.
void SqlReplyWriter::split(const std::string &aBytes)
{
    size_t sDone = 0;
    while (sDone < aBytes.size()) {
        // The block can already be past the limit, when a fixed part larger than the limit was
        // written to it. The subtraction below would then wrap, so such a block has to be left
        // first.
        if (mBlocks.back().size() >= mLimit) {
            mBlocks.emplace_back();
        }
        size_t sRoom = std::min(mLimit - mBlocks.back().size(), aBytes.size() - sDone);
        mBlocks.back().insert(mBlocks.back().end(), aBytes.begin() + (std::ptrdiff_t)sDone,
                              aBytes.begin() + (std::ptrdiff_t)(sDone + sRoom));
        sDone += sRoom;
    }
}

// Leaves aOther empty but usable, since take() swaps its blocks out.
void SqlReplyWriter::append(SqlReplyWriter &aOther)
{
    // Each of aOther's blocks starts with an operation: it joins the current block when
    // both fit in one, as its operations would have, written here.
    for (std::vector<uint8_t> &sBlock : aOther.take()) {
        if (mBlocks.back().size() + sBlock.size() > mLimit) {
            newBlock();
        }
        mBlocks.back().insert(mBlocks.back().end(), sBlock.begin(), sBlock.end());
    }
}

// Drops what was written after the mark: first the later blocks, which makes the marked block the
// last one again, then that block's tail. The mark must still lie within what is written. After a
// take() or a cut to an earlier mark, the resizes would add empty blocks or zero bytes instead of
// removing anything.
void SqlReplyWriter::cutTo(const Mark &aMark)
{
    mBlocks.resize(aMark.mBlocks);
    mBlocks.back().resize(aMark.mBytes);
}

// Hands the blocks over and puts one empty block back, because the other methods use
// mBlocks.back() without a test. An empty last block is not handed over, so a writer that got
// nothing gives an empty list rather than one empty block.
std::vector<std::vector<uint8_t>> SqlReplyWriter::take()
{
    std::vector<std::vector<uint8_t>> sBlocks;
    sBlocks.swap(mBlocks);
    mBlocks.emplace_back();
    if (!sBlocks.empty() && sBlocks.back().empty()) {
        sBlocks.pop_back();
    }
    return sBlocks;
}

size_t SqlReplyWriter::size() const
{
    size_t sSize = 0;
    for (const auto &sBlock : mBlocks) {
        sSize += sBlock.size();
    }
    return sSize;
}

// Copies the blocks into one run of bytes and, unlike take(), leaves the writer unchanged.
std::vector<uint8_t> SqlReplyWriter::joined() const
{
    std::vector<uint8_t> sAll;
    for (const auto &sBlock : mBlocks) {
        sAll.insert(sAll.end(), sBlock.begin(), sBlock.end());
    }
    return sAll;
}

// Numeric values: a length byte, the sign-and-exponent byte, base-100 digits.

bool sqlNumericFromText(const std::string &aText, std::string *aWire)
{
    // The text becomes a string of decimal digits and a power of ten, which are then lined up into
    // base-100 pairs. Spaces around the number are allowed; anything else left over fails the
    // conversion, and aWire is written only on success.
    size_t i = 0;
    while (i < aText.size() && aText[i] == ' ') {
        i++;
    }
    bool sNegative = false;
    if (i < aText.size() && (aText[i] == '+' || aText[i] == '-')) {
        sNegative = aText[i++] == '-';
    }
    std::string sDigits;
    int64_t     sScale = 0;  // the value is sDigits x 10^-sScale before the exponent
    bool        sPoint = false, sAny = false;
    for (; i < aText.size(); i++) {
        char c = aText[i];
        if (c >= '0' && c <= '9') {
            sAny = true;
            // Leading zeros are not stored, so they do not count towards the 38 digits, but those
            // after the point still raise the scale: "0.05" gives the digit 5 with scale 2.
            if (!(sDigits.empty() && c == '0')) {
                sDigits.push_back(c);
            }
            if (sPoint) {
                sScale++;
            }
        } else if (c == '.' && !sPoint) {
            sPoint = true;
        } else {
            break;
        }
    }
    if (!sAny) {
        return false;
    }
    int64_t sExponent = 0;
    if (i < aText.size() && (aText[i] == 'e' || aText[i] == 'E')) {
        i++;
        bool sExpNegative = false;
        if (i < aText.size() && (aText[i] == '+' || aText[i] == '-')) {
            sExpNegative = aText[i++] == '-';
        }
        size_t sStart = i;
        // The bound keeps a long exponent from overflowing. For "1e1000000" the loop stops at
        // 100000, and the digit left over fails the end-of-text test below.
        for (; i < aText.size() && aText[i] >= '0' && aText[i] <= '9' && sExponent < 100000; i++) {
            sExponent = sExponent * 10 + (aText[i] - '0');
        }
        if (i == sStart) {
            return false;
        }
        sExponent = sExpNegative ? -sExponent : sExponent;
    }
    while (i < aText.size() && aText[i] == ' ') {
        i++;
    }
    if (i != aText.size()) {
        return false;
    }
    int64_t sPower = sExponent - sScale;  // value = digits x 10^sPower
    // Trailing zeros move into the power, so "1200" and "12e2" give the same bytes and only
    // significant digits count towards the limit.
    while (!sDigits.empty() && sDigits.back() == '0') {
        sDigits.pop_back();
        sPower++;
    }
    // Zero is the sign byte 0x80 alone with a length of 1, whatever sign, scale or exponent the
    // text had: "-0.00" is sent as plain zero.
    if (sDigits.empty()) {
        *aWire = std::string("\x01\x80", 2);
        return true;
    }
    // A number with too many digits is refused, not rounded.
    if ((int)sDigits.size() > kMaxNumericDigits) {
        return false;
    }
    // A base-100 digit needs an even power of ten, so 125 x 10^-1 becomes 1250 x 10^-2. The
    // remainder of a negative odd power is -1, which is why the test is against 0 and not 1.
    if (sPower % 2 != 0) {
        sDigits.push_back('0');
        sPower--;
    }
    // An odd number of digits is padded in front, which leaves the value unchanged: 125 is paired
    // as 01 25.
    if (sDigits.size() % 2 != 0) {
        sDigits.insert(sDigits.begin(), '0');
    }
    int64_t sCount = (int64_t)sDigits.size() / 2;
    // sPower is even here, so the division is exact. e counts the base-100 digits before the
    // point: 12.5 has the pairs 12 and 50 and the power -2, so e = 2 - 1 = 1.
    int64_t e      = sCount + sPower / 2;
    if (e > kMaxExponent || e < -kMaxExponent) {
        return false;
    }
    std::string sWire;
    sWire.push_back((char)(sCount + 1));
    // A negative number has the top bit clear, its exponent reversed and each pair taken from 99.
    // 12.5 is sent as length 3, sign byte 0xC1 and digits 12 and 50; -12.5 as length 3, sign byte
    // 63 and digits 87 and 49. With e from -63 to 63 the low seven bits stay between 1 and 127, so
    // they do not spill into the sign bit and 0x80 is left to zero.
    sWire.push_back((char)(sNegative ? 64 - e : 0x80 | (e + 64)));
    for (int64_t d = 0; d < sCount; d++) {
        int sPair = (sDigits[2 * d] - '0') * 10 + (sDigits[2 * d + 1] - '0');
        sWire.push_back((char)(sNegative ? 99 - sPair : sPair));
    }
    *aWire = sWire;
    return true;
}

// aBody starts at the sign byte, without the length byte that sqlNumericFromText writes in front.
// The pairs are spread into one string of decimal digits, and the exponent then says where the
// point goes. An empty body is not a number and gives false.
bool sqlNumericToText(const std::string &aBody, std::string *aText)
{
    if (aBody.empty()) {
        return false;
    }
    uint8_t sSign     = (uint8_t)aBody[0];
    bool    sPositive = (sSign & 0x80) != 0;
    int     e         = sPositive ? (sSign & 0x7F) - 64 : 64 - (sSign & 0x7F);
    std::string sDigits;
    for (size_t i = 1; i < aBody.size(); i++) {
        int d = (uint8_t)aBody[i];
        d     = sPositive ? d : 99 - d;
        // A byte above 99 makes d negative in a negative number and too large in a positive one,
        // so both tests are needed.
        if (d < 0 || d > 99) {
            return false;
        }
        sDigits.push_back((char)('0' + d / 10));
        sDigits.push_back((char)('0' + d % 10));
    }
    // This also takes a body of the sign byte alone: searching an empty string gives npos too.
    if (sDigits.find_first_not_of('0') == std::string::npos) {
        *aText = "0";
        return true;
    }
    // The point stands 2e digits from the start of the digit string.
    int64_t sPoint = 2 * (int64_t)e;
    // Zeros are added until the point falls within the digit string or at its edge. Digits "05"
    // with e = -1 put it at -2, so the string becomes "0005" with the point at 0, which is 0.0005.
    // Digits "12" with e = 2 put it at 4, so the string becomes "1200".
    if (sPoint <= 0) {
        sDigits.insert(0, (size_t)(-sPoint), '0');
        sPoint = 0;
    } else if (sPoint > (int64_t)sDigits.size()) {
        sDigits.append((size_t)sPoint - sDigits.size(), '0');
    }
    std::string sInt  = sDigits.substr(0, (size_t)sPoint);
    std::string sFrac = sDigits.substr((size_t)sPoint);
    // The leading zero of the first pair goes here, as in 01 25; a whole part of zeros only
    // becomes empty and is written as a single 0 below.
    sInt.erase(0, std::min(sInt.find_first_not_of('0'), sInt.size()));
    while (!sFrac.empty() && sFrac.back() == '0') {
        sFrac.pop_back();
    }
    std::string sText = (sPositive ? "" : "-") + (sInt.empty() ? std::string("0") : sInt);
    if (!sFrac.empty()) {
        sText += "." + sFrac;
    }
    *aText = sText;
    return true;
}

// DATE values: year (signed 16-bit), month-day-hour word, minute-second-microsecond word.

bool sqlDateFromText(const std::string &aText, std::string *aWire)
{
    // "2024-03-15 10:20:30.5" becomes the year 0x07E8, then 3 << 10 | 15 << 5 | 10 = 0x0DEA, then
    // 20 << 26 | 30 << 20 | 500000 = 0x51E7A120: 8 bytes in all. A date without a time gets
    // midnight.
    int  sYear = 0, sMonth = 0, sDay = 0, sHour = 0, sMinute = 0, sSecond = 0, sMicro = 0;
    char sSep  = 0;
    int  sUsed = 0;
    // %n stores how far the scan came and is not counted among the conversions, so 3 is full
    // success.
    if (sscanf(aText.c_str(), "%5d-%2d-%2d%n", &sYear, &sMonth, &sDay, &sUsed) != 3) {
        return false;
    }
    std::string sRest = aText.substr((size_t)sUsed);
    if (!sRest.empty()) {
        int sMore = 0;
        // The time may be missing, but once something follows the date it must be complete: the
        // separator and three numbers make the 4 conversions.
        if (sscanf(sRest.c_str(), "%c%2d:%2d:%2d%n", &sSep, &sHour, &sMinute, &sSecond, &sMore) != 4 ||
            (sSep != ' ' && sSep != 'T')) {
            return false;
        }
        sRest = sRest.substr((size_t)sMore);
        if (!sRest.empty()) {
            // The fraction is a point with 1 to 6 digits after it.
            if (sRest[0] != '.' || sRest.size() < 2 || sRest.size() > 7 ||
                sRest.find_first_not_of("0123456789", 1) != std::string::npos) {
                return false;
            }
            std::string sFraction = sRest.substr(1);
            // The digits are filled up on the right to make microseconds: ".5" is 500000 and ".05"
            // is 50000.
            sFraction.append(6 - sFraction.size(), '0');
            sMicro = std::stoi(sFraction);
        }
    }
    // February has 29 days in the table; the leap-year test below takes the last one away in other
    // years.
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool sLeap = (sYear % 4 == 0 && sYear % 100 != 0) || sYear % 400 == 0;
    // The month is checked before it indexes kDays, so these tests must keep their order. Year
    // -32768 is outside the range because it marks the null date.
    if (sYear < -32767 || sYear > 32767 || sMonth < 1 || sMonth > 12 || sDay < 1 || sDay > kDays[sMonth - 1] ||
        (sMonth == 2 && sDay == 29 && !sLeap) || sHour > 23 || sMinute > 59 || sSecond > 59) {
        return false;
    }
    *aWire = sqlBE((uint16_t)(int16_t)sYear, 2) + sqlBE((uint32_t)(sMonth << 10 | sDay << 5 | sHour), 2) +
             sqlBE((uint32_t)sMinute << 26 | (uint32_t)sSecond << 20 | (uint32_t)sMicro, 4);
    return true;
}

// Checks the fields by encoding the printed text again and comparing the bytes. A month of 13 fits
// its 4 bits but is refused by sqlDateFromText, and microseconds above 999999 print as seven
// digits and fail there too. aText has been written by then, so a caller must look at the result
// before using it.
bool sqlDateToText(const std::string &aWire, std::string *aText)
{
    if (aWire.size() != 8) {
        return false;
    }
    SqlReader sReader(reinterpret_cast<const uint8_t *>(aWire.data()), aWire.size());
    int16_t   sYear = (int16_t)sReader.u16();
    uint16_t  sMdh  = sReader.u16();
    uint32_t  sMsu  = sReader.u32();
    if (sYear == -32768) {
        return false;
    }
    char sText[48];
    snprintf(sText, sizeof(sText), "%04d-%02u-%02u %02u:%02u:%02u.%06u", sYear, (unsigned)(sMdh >> 10) & 0xF,
             (unsigned)(sMdh >> 5) & 0x1F, (unsigned)sMdh & 0x1F, (unsigned)(sMsu >> 26), (unsigned)(sMsu >> 20) & 0x3F,
             (unsigned)sMsu & 0xFFFFF);
    std::string sCheck;
    *aText = sText;
    return sqlDateFromText(*aText, &sCheck) && sCheck == aWire;
}

// Reply encoders.

void sqlEncodeErrorResult(SqlReplyWriter &aOut, uint8_t aFailedOp, uint32_t aIndex, uint32_t aCode,
                          const std::string &aMessage)
{
    // The length field has 2 bytes, so a longer message is cut at 65535 bytes to keep the length
    // and the text in step.
    std::string sMessage = aMessage.substr(0, 0xFFFF);
    // The fixed part is 1 + 1 + 4 + 4 + 2 = 12 bytes; only the text may run on into further
    // blocks.
    aOut.begin(12);
    aOut.u8(kOpErrorResult);
    aOut.u8(aFailedOp);
    aOut.u32(aIndex);
    aOut.u32(aCode);
    aOut.u16((uint16_t)sMessage.size());
    aOut.split(sMessage);
}

void sqlEncodeConnectExResult(SqlReplyWriter &aOut, uint32_t aSessionId, uint32_t aCode, uint32_t aDays)
{
    aOut.begin(21);
    aOut.u8(kOpConnectExResult);
    aOut.u32(aSessionId);
    aOut.u32(aCode);
    aOut.u32(aDays);
    aOut.u64(0);
}

void sqlEncodeEmpty(SqlReplyWriter &aOut, uint8_t aOp)
{
    aOut.begin(1);
    aOut.u8(aOp);
}

void sqlEncodePrepareResult(SqlReplyWriter &aOut, uint32_t aStmtId, uint32_t aType, uint16_t aParams,
                            uint16_t aResultSets, bool aSimple)
{
    // There are 13 bytes for every transport and 1 more for the simple-query mark on IPCDA. Asking
    // for 14 elsewhere at most starts a new block one byte early.
    aOut.begin(14);
    aOut.u8(kOpPrepareResult);
    aOut.u32(aStmtId);
    aOut.u32(aType);
    aOut.u16(aParams);
    aOut.u16(aResultSets);
    if (aOut.ipcda()) {
        aOut.u8(aSimple ? 1 : 0);
    }
}

namespace {

} // namespace

// The size of a column's slot in a shared-memory row: a 2-byte length and the text or
// bytes, the numeric with its length byte, or the fixed width; 0 for the types that take
// no slot.
uint32_t sqlSlotSize(const SqlColumnInfo &aInfo)
{
    const SqlTypeRow *sType = sqlTypeById(aInfo.mType);
    if (sType == nullptr) {
        return 0;
    }
    switch (sType->mWire) {
    case SqlWire::Text:
    case SqlWire::NationalText:
    case SqlWire::Byte:
    case SqlWire::Binary: return 2 + aInfo.mPrecision;
    // A length byte, the sign byte and 19 base-100 digits, enough for 38 decimal digits that pair
    // up evenly.
    case SqlWire::Numeric: return 21;
    case SqlWire::Int16: return 2;
    case SqlWire::Int32:
    case SqlWire::Real: return 4;
    case SqlWire::Int64:
    case SqlWire::Double:
    case SqlWire::Date: return 8;
    default: return 0;
    }
}

namespace {

// One column entry: 18 fixed bytes, then seven names of at most 255 bytes each, and on
// IPCDA the slot size.
std::string columnEntry(const SqlColumnInfo &aInfo, bool aIPCDA)
{
    std::string sEntry = sqlBE((uint32_t)aInfo.mType, 4) + sqlBE(aInfo.mLanguage, 4) + sqlBE(aInfo.mArguments, 1) +
                         sqlBE(aInfo.mPrecision, 4) + sqlBE((uint32_t)aInfo.mScale, 4) + sqlBE(aInfo.mFlags, 1);
    for (const std::string *sName : {&aInfo.mDisplayName, &aInfo.mColumnName, &aInfo.mBaseColumnName,
                                     &aInfo.mTableName, &aInfo.mBaseTableName, &aInfo.mSchemaName,
                                     &aInfo.mCatalogName}) {
        std::string sCut = sName->substr(0, 255);
        sEntry += sqlBE(sCut.size(), 1) + sCut;
    }
    if (aIPCDA) {
        sEntry += sqlBE(sqlSlotSize(aInfo), 4);
    }
    return sEntry;
}

} // namespace

void sqlEncodeColumnInfoResult(SqlReplyWriter &aOut, uint32_t aStmtId, uint16_t aResultSet, uint16_t aColumn,
                               const SqlColumnInfo &aInfo)
{
    // The entry is built first because begin() needs its size: the 9 bytes of the head and the
    // entry go into one block together.
    std::string sEntry = columnEntry(aInfo, aOut.ipcda());
    aOut.begin(9 + sEntry.size());
    aOut.u8(kOpColumnInfoGetResult);
    aOut.u32(aStmtId);
    aOut.u16(aResultSet);
    aOut.u16(aColumn);
    aOut.raw(sEntry);
}

void sqlEncodeColumnInfoListResult(SqlReplyWriter &aOut, uint32_t aStmtId, uint16_t aResultSet,
                                   const std::vector<SqlColumnInfo> &aColumns)
{
    aOut.begin(9);
    aOut.u8(kOpColumnInfoGetListResult);
    aOut.u32(aStmtId);
    aOut.u16(aResultSet);
    aOut.u16((uint16_t)aColumns.size());
    for (const SqlColumnInfo &sColumn : aColumns) {
        std::string sEntry = columnEntry(sColumn, aOut.ipcda());
        // Each entry is kept whole, but the list may go on in a new block between two of them.
        aOut.begin(sEntry.size());
        aOut.raw(sEntry);
    }
}

void sqlEncodeParamInfoResult(SqlReplyWriter &aOut, uint32_t aStmtId, const SqlParamInfo &aInfo)
{
    aOut.begin(26);
    aOut.u8(kOpParamInfoGetResult);
    aOut.u32(aStmtId);
    aOut.u16(aInfo.mNumber);
    aOut.u32((uint32_t)aInfo.mType);
    aOut.u32(aInfo.mLanguage);
    aOut.u8(aInfo.mArguments);
    aOut.u32(aInfo.mPrecision);
    aOut.u32((uint32_t)aInfo.mScale);
    aOut.u8(aInfo.mInOut);
    aOut.u8(0);
}

void sqlEncodeFetchIds(SqlReplyWriter &aOut, uint8_t aOp, uint32_t aStmtId, uint16_t aResultSet)
{
    aOut.begin(7);
    aOut.u8(aOp);
    aOut.u32(aStmtId);
    aOut.u16(aResultSet);
}

void sqlEncodeFetchResult(SqlReplyWriter &aOut, const std::string &aRow)
{
    // Only the operation and the length stay together. The row itself may span blocks, and the
    // length sent ahead of it tells the reader where it ends.
    aOut.begin(5);
    aOut.u8(kOpFetchResult);
    aOut.u32((uint32_t)aRow.size());
    aOut.split(aRow);
}

void sqlEncodeExecuteResult(SqlReplyWriter &aOut, uint32_t aStmtId, uint32_t aRow, uint16_t aResultSets,
                            int64_t aAffected, uint64_t aRows, bool aInline)
{
    // As in the prepare result, the last of the 28 bytes is written on IPCDA only.
    aOut.begin(28);
    aOut.u8(kOpExecuteV2Result);
    aOut.u32(aStmtId);
    aOut.u32(aRow);
    aOut.u16(aResultSets);
    aOut.u64((uint64_t)aAffected);
    aOut.u64(aRows);
    if (aOut.ipcda()) {
        aOut.u8(aInline ? 1 : 0);
    }
}

void sqlEncodeParamDataInListResult(SqlReplyWriter &aOut, uint32_t aStmtId, uint32_t aFirst, uint32_t aLast,
                                    uint16_t aResultSets, int64_t aAffected, uint64_t aFetched)
{
    aOut.begin(31);
    aOut.u8(kOpParamDataInListV2Result);
    aOut.u32(aStmtId);
    aOut.u32(aFirst);
    aOut.u32(aLast);
    aOut.u16(aResultSets);
    aOut.u64((uint64_t)aAffected);
    aOut.u64(aFetched);
}

void sqlEncodeParamDataOutList(SqlReplyWriter &aOut, uint32_t aStmtId, uint32_t aRow,
                               const std::vector<SqlLobOut> &aEntries)
{
    // The entries, 8 + 8 + 1 = 17 bytes each, are counted in with the 13 bytes of the head, so the
    // list is not split over blocks.
    aOut.begin(13 + 17 * aEntries.size());
    aOut.u8(kOpParamDataOutList);
    aOut.u32(aStmtId);
    aOut.u32(aRow);
    aOut.u32((uint32_t)(17 * aEntries.size()));
    for (const SqlLobOut &sEntry : aEntries) {
        aOut.u64(sEntry.mLocator);
        aOut.u64(sEntry.mLength);
        aOut.u8(0);  // the value stays on the server
    }
}

// Sends the same operation and head as sqlEncodeParamDataOutList, but the values come already in
// their wire form and may run over several blocks.
void sqlEncodeParamDataOutRow(SqlReplyWriter &aOut, uint32_t aStmtId, uint32_t aRow, const std::string &aValues)
{
    aOut.begin(13);
    aOut.u8(kOpParamDataOutList);
    aOut.u32(aStmtId);
    aOut.u32(aRow);
    aOut.u32((uint32_t)aValues.size());
    aOut.split(aValues);
}

void sqlEncodeLobGetSizeResult(SqlReplyWriter &aOut, uint64_t aLocator, uint32_t aLength)
{
    aOut.begin(13);
    aOut.u8(kOpLobGetSizeResult);
    aOut.u64(aLocator);
    aOut.u32(aLength);
}

// The length sent is aClaimed, not the size of aPiece, so a caller can announce more bytes than
// follow, as the LobPieceOverrun fault needs.
void sqlEncodeLobGetResult(SqlReplyWriter &aOut, uint64_t aLocator, uint32_t aOffset, const std::string &aPiece,
                           uint32_t aClaimed)
{
    // Every piece begins a block of its own. raw() does not split, so the caller has to keep a
    // piece within the block limit less the 17 bytes of the head.
    aOut.newBlock();
    aOut.begin(17 + aPiece.size());
    aOut.u8(kOpLobGetResult);
    aOut.u64(aLocator);
    aOut.u32(aOffset);
    aOut.u32(aClaimed);
    aOut.raw(aPiece);
}

// The value is sent as it is with no length in front, so a property whose value needs one must
// have it in aValue already.
void sqlEncodePropertyGetResult(SqlReplyWriter &aOut, uint16_t aId, const std::string &aValue)
{
    aOut.begin(3 + aValue.size());
    aOut.u8(kOpPropertyGetResult);
    aOut.u16(aId);
    aOut.raw(aValue);
}

void sqlEncodeMessage(SqlReplyWriter &aOut, const std::string &aText)
{
    aOut.begin(5);
    aOut.u8(kOpMessage);
    aOut.u32((uint32_t)aText.size());
    aOut.split(aText);
}

// Writes the low aWidth bytes and drops the rest: 0x12345 in 2 bytes gives 23 45. Signed values
// are cast to the unsigned type of their width by the callers.
std::string sqlBE(uint64_t aValue, int aWidth)
{
    std::string sBytes;
    for (int i = aWidth - 1; i >= 0; i--) {
        sBytes.push_back((char)(uint8_t)(aValue >> (8 * i)));
    }
    return sBytes;
}

std::string sqlHex(const std::string &aBytes)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string       sHex;
    for (unsigned char c : aBytes) {
        sHex.push_back(kDigits[c >> 4]);
        sHex.push_back(kDigits[c & 15]);
    }
    return sHex;
}

// Takes digits of either case and skips spaces and tabs, even inside a pair, so "4 1" gives 0x41.
// Bytes are added to what aBytes already holds, and those read before a wrong character stay there
// when the result is false.
bool sqlUnhex(const std::string &aHex, std::vector<uint8_t> *aBytes)
{
    int sHigh = -1;
    for (char c : aHex) {
        int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (v < 0) {
            if (c == ' ' || c == '\t') {
                continue;
            }
            return false;
        }
        if (sHigh < 0) {
            sHigh = v;
        } else {
            aBytes->push_back((uint8_t)(sHigh << 4 | v));
            sHigh = -1;
        }
    }
    // A digit left without its partner fails the conversion.
    return sHigh < 0;
}

// Lays the rows out one after another in the host's byte order. A row is an 8-byte head, then for
// each column another 8-byte head and its slot, so a row with one INTEGER takes 8 + 8 + 4 = 20
// bytes. aValues and aNulls need an entry for every column of every row. On false, aRows can still
// hold the rows finished before the failure.
bool sqlEncodeSimpleRows(const std::vector<SqlColumnInfo> &aColumns, const std::vector<std::vector<std::string>> &aValues,
                         const std::vector<std::vector<bool>> &aNulls, std::string *aRows)
{
    constexpr size_t kHead = 8;
    aRows->clear();
    for (size_t r = 0; r < aValues.size(); r++) {
        std::string sRow(kHead, '\0');
        for (size_t c = 0; c < aColumns.size(); c++) {
            const SqlTypeRow *sType = sqlTypeById(aColumns[c].mType);
            const uint32_t    sSlot = sqlSlotSize(aColumns[c]);
            // A column without a slot fails the whole result, since a row has no way here to carry
            // it.
            if (sType == nullptr || sSlot == 0) {
                return false;
            }
            std::string    sColumn(kHead + sSlot, '\0');
            const uint16_t sNumber = (uint16_t)(c + 1);
            // Columns are numbered from 1. The other 6 bytes of the head stay 0.
            memcpy(&sColumn[0], &sNumber, sizeof(sNumber));
            const std::string &sValue = aValues[r][c];
            switch (sType->mWire) {
            case SqlWire::Text:
            case SqlWire::Byte: {
                // A length of 0 is NULL; a value longer than the slot has none.
                const uint16_t sLength = aNulls[r][c] ? 0 : (uint16_t)std::min<size_t>(sValue.size(), sSlot - 2);
                // Bytes of the slot after the value keep the zeros the string was made with.
                memcpy(&sColumn[kHead], &sLength, sizeof(sLength));
                memcpy(&sColumn[kHead + 2], sValue.data(), sLength);
                break;
            }
            case SqlWire::Numeric: {
                // The numeric as a row carries it, its length byte first (0: NULL).
                std::string sNumeric(1, '\0');
                // The size test can fail even for a valid number: 38 digits with an odd power of
                // ten spread over 20 pairs and need 22 bytes, one more than the slot has.
                if ((!aNulls[r][c] && !sqlNumericFromText(sValue, &sNumeric)) || sNumeric.size() > sSlot) {
                    return false;
                }
                memcpy(&sColumn[kHead], sNumeric.data(), sNumeric.size());
                break;
            }
            case SqlWire::Date: {
                // The date's three fields, each in the host's byte order; NULL is the
                // null date (year -32768, the rest 0).
                int16_t  sYear = INT16_MIN;
                uint16_t sMonDayHour = 0;
                uint32_t sMinSecMic = 0;
                if (!aNulls[r][c]) {
                    std::string sDate;
                    if (!sqlDateFromText(sValue, &sDate)) {
                        return false;
                    }
                    // sqlDateFromText gives big-endian fields, so they are read back as numbers
                    // before they are copied in the host's order.
                    SqlReader sFields(reinterpret_cast<const uint8_t *>(sDate.data()), sDate.size());
                    sYear       = (int16_t)sFields.u16();
                    sMonDayHour = sFields.u16();
                    sMinSecMic  = sFields.u32();
                }
                memcpy(&sColumn[kHead], &sYear, 2);
                memcpy(&sColumn[kHead + 2], &sMonDayHour, 2);
                memcpy(&sColumn[kHead + 4], &sMinSecMic, 4);
                break;
            }
            case SqlWire::Int16:
            case SqlWire::Int32:
            case SqlWire::Int64: {
                // The host's integer of the slot's width; NULL is the type's smallest value.
                const int64_t sNumber64 = aNulls[r][c] ? INT64_MIN : strtoll(sValue.c_str(), nullptr, 10);
                // Each width needs its own smallest value: INT64_MIN cut down to 32 or 16 bits
                // would be 0, an ordinary value and not NULL.
                const int16_t sNumber16 = aNulls[r][c] ? INT16_MIN : (int16_t)sNumber64;
                const int32_t sNumber32 = aNulls[r][c] ? INT32_MIN : (int32_t)sNumber64;
                const void   *sFrom     = sSlot == 2 ? (const void *)&sNumber16 : sSlot == 4 ? (const void *)&sNumber32
                                                                                              : (const void *)&sNumber64;
                memcpy(&sColumn[kHead], sFrom, sSlot);
                break;
            }
            // Types that have a slot but no form here, such as national text, binary and the
            // floating-point ones, end here as well.
            default: return false;
            }
            sRow += sColumn;
        }
        // The length is known only once all columns are in, so it is written into the head last.
        // It counts the head itself, so adding it to a row's start gives the start of the next.
        const uint32_t sLength = (uint32_t)sRow.size();
        memcpy(&sRow[0], &sLength, sizeof(sLength));
        *aRows += sRow;
    }
    return true;
}

} // namespace zeph::test::sql
