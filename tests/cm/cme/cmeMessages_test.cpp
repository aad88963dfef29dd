// The communication layer's message table.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "cm/cm_test_support.h"
#include "cm/cme/cme.h"
#include "support/zeph_error_table.h"

namespace {

// What the raising sites pass, by code: every message not listed takes no argument.
const std::map<uint32_t, const char *> &argumentsByCode()
{
    // Built on the first call and shared by every later lookup. Each value spells out the
    // conversions in argument order with nothing between them, so "%s%s" means two strings. A
    // message that gains an argument needs an entry here, because a code that is not found is
    // treated as taking none.
    static const std::map<uint32_t, const char *> sArgs = {
        {CME_ERR_SOCKET_OPEN, "%u"},          {CME_ERR_SOCKET_BIND, "%u"},
        {CME_ERR_SELECT, "%d"},               {CME_ERR_CONNECT, "%u"},
        {CME_ERR_PROTOCOL_HEADER, "%s"},      {CME_ERR_GETADDRINFO, "%s"},
        {CME_ERR_SETSOCKOPT, "%s"},           {CME_ERR_SSL_LOAD_CERTIFICATE, "%s"},
        {CME_ERR_SSL_LOAD_PRIVATE_KEY, "%s"}, {CME_ERR_SSL_VERIFY_PRIVATE_KEY, "%s"},
        {CME_ERR_SSL_HANDSHAKE, "%s"},        {CME_ERR_SSL_READ, "%s"},
        {CME_ERR_SSL_WRITE, "%s"},            {CME_ERR_SSL_SHUTDOWN, "%s"},
        {CME_ERR_SSL_LOAD_TRUSTED_LOCATIONS, "%s"}, {CME_ERR_SSL_LOAD_TRUSTED_CA_FILE, "%s"},
        {CME_ERR_SSL_VERIFY_PEER, "%s"},      {CME_ERR_SSL_ERROR, "%s"},
        {CME_ERR_LIBRARY_OPEN, "%s%s"},       {CME_ERR_LIBRARY_LOAD_FUNCTIONS, "%s%s"},
        {CME_ERR_GETSOCKOPT, "%s"},           {CME_ERR_SYSTEM_FUNCTION, "%s"},
        {CME_ERR_IB_OPEN, "%u"},              {CME_ERR_IB_BIND, "%u"},
        {CME_ERR_IB_CONNECT, "%u"},           {CME_ERR_IB_SETSOCKOPT, "%s"},
        {CME_ERR_IB_GETSOCKOPT, "%s"},        {CME_ERR_INVALID_DIRECTION, "%d"},
    };
    return sArgs;
}

TEST(CmeMessages, EveryRowExpandsWithTheArgumentsItsRaisersPass)
{
    // CME_ROW turns each entry of CME_MESSAGE_LIST into one push_back, so the rows keep the list's
    // order. It uses only the entry's name. The count() test comes before at() because at() throws
    // for a code that is not in the map.
    std::vector<zeph::test::ErrorTableRow> sRows;
#define CME_ROW(aName, aIndex, aAction, aNumber, aText) \
    sRows.push_back({CME_ERR_##aName, argumentsByCode().count(CME_ERR_##aName) ? argumentsByCode().at(CME_ERR_##aName) : ""});
    CME_MESSAGE_LIST(CME_ROW)
#undef CME_ROW
    EXPECT_TRUE(zeph::test::checkErrorTable(VQI_E_SECTION_CM, gCmErrorFactory, CME_MESSAGE_COUNT, sRows));
}

// Codes and texts as users and peers' error mappings see them.
TEST(CmeMessages, CodesAndTextsAreTheSystemsOwn)
{
    // A code carries two things: its upper 20 bits are the number shown to users and its low 12
    // bits are the row in gCmErrorFactory. For example, 0x7102301F shows as ERR-71023 and selects
    // row 0x01F, which is 31.
    struct Case {
        uint32_t mCode;
        // Written as a literal, so a message that moves in the list or changes its number fails
        // here instead of silently changing what peers receive.
        uint32_t mExpectedCode;
        const char *mShown;
        const char *mText;
    };
    // Texts are compared as stored, before any formatting, which is why the private key row still
    // contains its <0%s> marker.
    const Case sCases[] = {
        {CME_ERR_PROTOCOL_MARSHAL, 0x7102301Fu, "ERR-71023", "Protocol marshal error"},
        {CME_ERR_SESSION_LIMIT_REACHED, 0x7100B009u, "ERR-7100B", "Session limit reached"},
        {CME_ERR_SOCKET_WOULD_BLOCK, 0x7303102Au, "ERR-73031", "Socket operation would be blocked"},
        {CME_ERR_IB_WOULD_BLOCK, 0x730C1066u, "ERR-730C1", "IB rsocket operation would be blocked"},
        {CME_ERR_STRING_TRUNCATED, 0x72038030u, "ERR-72038", "String truncated"},
        {CME_ERR_CONNECTION_CLOSED, 0x7101A018u, "ERR-7101A", "Connection closed"},
        {CME_ERR_INVALID_DATA_TYPE, 0x7102B026u, "ERR-7102B", "Invalid data type"},
        {CME_ERR_NUMERIC_SIZE_OVERFLOW, 0x7102E027u, "ERR-7102E", "Numeric data size overflow"},
        {CME_ERR_INCOMPLETE_VARIABLE, 0x71026021u, "ERR-71026", "Incomplete variable"},
        {CME_ERR_VARIABLE_NOT_EMPTY, 0x71027022u, "ERR-71027", "Variable not empty"},
        {CME_ERR_VARIABLE_PIECE_RANGE, 0x71028023u, "ERR-71028", "Variable piece range mismatch"},
        {CME_ERR_VARIABLE_SEQUENCE_SIZE, 0x71029024u, "ERR-71029", "Variable sequence size mismatch"},
        {CME_ERR_INVALID_VARIABLE_TYPE, 0x7102A025u, "ERR-7102A", "Invalid variable type"},
        {CME_ERR_VARIABLE_PIECE_TOO_LARGE, 0x7103A031u, "ERR-7103A", "Variable piece too large"},
        {CME_ERR_VARIABLE_SIZE_MISMATCH, 0x7103B032u, "ERR-7103B", "Variable size mismatch"},
        {CME_ERR_VARIABLE_RANGE_MISMATCH, 0x7103C033u, "ERR-7103C", "Variable range mismatch"},
        {CME_ERR_SEM_OP, 0x70079037u, "ERR-70079", "Unable to execute operations on a semaphore"},
        {CME_ERR_SHM_ATTACH, 0x70076034u, "ERR-70076", "Unable to attach the shared memory"},
        {CME_ERR_SSL_LOAD_PRIVATE_KEY, 0x710A1046u, "ERR-710A1", "Failed to load a private key. SSL error: <0%s>"},
        {CME_ERR_NO_ERROR, 0x72000000u, "ERR-72000", "No CM module error"},
    };
    for (const Case &sCase : sCases) {
        SCOPED_TRACE(sCase.mText);
        EXPECT_EQ(sCase.mCode, sCase.mExpectedCode);
        // Large enough for any code: "ERR-", the five hex digits left after the shift and the
        // terminator take 10 bytes.
        char sShown[16];
        snprintf(sShown, sizeof(sShown), "ERR-%05X", sCase.mCode >> 12);
        EXPECT_STREQ(sShown, sCase.mShown);
        EXPECT_STREQ(gCmErrorFactory[sCase.mCode & 0xFFF], sCase.mText);
    }
    // Pins the last row of the table, so a message appended to the list has to be reflected here
    // too.
    EXPECT_STREQ(gCmErrorFactory[CME_MESSAGE_COUNT - 1], "Invalid direction: <0%d>");
}

// Each vqiSetErrorCode replaces the current error, so the message and the retry answer must be
// read before the next code is set.
TEST(CmeMessages, RaisedCodesFormatTheirArguments)
{
    vqiSetErrorCode(CME_ERR_SOCKET_OPEN, 24);
    EXPECT_STREQ(vqiGetErrorMgr()->mErrorMessage, "Unable to create a socket, errno=24");
    vqiSetErrorCode(CME_ERR_LIBRARY_OPEN, "libssl.so", "not found");
    EXPECT_STREQ(vqiGetErrorMgr()->mErrorMessage, "Failed to open the libssl.so library. Error: not found");
    // The two retry checks form a pair: a library that cannot be opened gives -1, while a socket
    // that would block gives 0.
    EXPECT_EQ(vqiIsRetry(), -1);
    vqiSetErrorCode(CME_ERR_SOCKET_WOULD_BLOCK);
    EXPECT_EQ(vqiIsRetry(), 0);

    // An index past the table is the manager's own text.
    vqiSetErrorCode(VQI_E_MAKE(7, 1, 0x0C3, 104));
    // Index 104 has to stay beyond the last row. Once the list holds more than 104 messages, this
    // code would select a real text and the expectation would fail.
    EXPECT_STREQ(vqiGetErrorMgr()->mErrorMessage, "Out of ErrorCode Bound");
}

} // namespace
