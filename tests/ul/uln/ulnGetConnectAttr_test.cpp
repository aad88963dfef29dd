// Reading connection attributes (SQLGetConnectAttr: the table, texts cut to the buffer,
// the states that keep attributes out) and the server's connection answers (ConnectEx
// result, PropertyGet results of every form, and answers that cannot be taken).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "mt/mtcl/mtl.h"
#include "ul/uln/ulnCallback.h"
#include "ul/uln/ulnProperty.h"
#include "ul/uln/uln_test_link.h"

using namespace zeph::test;

namespace {

// A connection as SQLAllocHandle makes it: every attribute at its initial value.
struct AllocatedDbc {
    void *mEnv = nullptr;
    void *mDbc = nullptr;
    AllocatedDbc()
    {
        EXPECT_EQ(ulnAllocHandle(SQL_HANDLE_ENV, nullptr, &mEnv), SQL_SUCCESS);
        EXPECT_EQ(ulnAllocHandle(SQL_HANDLE_DBC, mEnv, &mDbc), SQL_SUCCESS);
    }
    ~AllocatedDbc()
    {
        EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_DBC, mDbc), SQL_SUCCESS);
        EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_ENV, mEnv), SQL_SUCCESS);
    }
    ulnDbc *dbc() { return static_cast<ulnDbc *>(mDbc); }
};

// Returns what the buffer holds afterwards, even when the call failed. The buffer starts at -7, so
// -7 coming back means that the call wrote nothing; aResult tells whether it succeeded.
int32_t readNumber(ulnDbc *aDbc, int32_t aAttribute, int16_t *aResult = nullptr)
{
    int32_t sValue = -7;
    int16_t sResult = ulnGetConnectAttr(aDbc, aAttribute, &sValue, 0, nullptr);
    if (aResult != nullptr) {
        *aResult = sResult;
    }
    return sValue;
}

TEST(UlnGetConnectAttr, ValuesBeforeConnectAndTheAttributesKeptOut)
{
    AllocatedDbc sHandles;
    ulnDbc *sDbc = sHandles.dbc();
    int16_t sResult = 0;
    EXPECT_EQ(readNumber(sDbc, 102, &sResult), 255);  // AUTOCOMMIT nobody set
    EXPECT_EQ(sResult, SQL_SUCCESS);
    EXPECT_EQ(readNumber(sDbc, 1209, &sResult), 1);  // not connected: dead
    EXPECT_EQ(sResult, SQL_SUCCESS);

    ASSERT_EQ(ulnSetConnectAttr(sDbc, 103, reinterpret_cast<void *>(0), 0), SQL_SUCCESS);
    // Zero set for attribute 103 reads back as 4294967295. readNumber returns it signed, as -1,
    // hence the cast.
    EXPECT_EQ((uint32_t)readNumber(sDbc, 103), 4294967295u);

    char sNls[] = "us7ascii";
    // -3 is SQL_NTS: the length is taken from the terminator. The value goes in in lower case and
    // is read back in upper case.
    ASSERT_EQ(ulnSetConnectAttr(sDbc, 2005, sNls, -3), SQL_SUCCESS);
    // Four bytes hold three characters and the terminator, so US7ASCII comes back as US7. The x
    // filling shows that the call wrote all four bytes, the terminator included. The reported
    // length is that of the cut text, 3 and not 8, and the cut gives no warning.
    char sBuffer[4] = {'x', 'x', 'x', 'x'};
    int32_t sLength = -1;
    EXPECT_EQ(ulnGetConnectAttr(sDbc, 2005, sBuffer, 4, &sLength), SQL_SUCCESS);
    EXPECT_STREQ(sBuffer, "US7");
    EXPECT_EQ(sLength, 3);
    char sWide[32];
    EXPECT_EQ(ulnGetConnectAttr(sDbc, 2003, sWide, 32, &sLength), SQL_SUCCESS);  // unset text
    EXPECT_STREQ(sWide, "");
    EXPECT_EQ(sLength, 0);

    // Before connect only some attributes can be read.
    EXPECT_EQ(ulnGetConnectAttr(sDbc, 2025, sWide, 32, &sLength), SQL_ERROR);
    EXPECT_EQ(diagState(sDbc), "08003");
    // Attribute 2059 is the session ID. It can be read before connect and is 0 as long as there is
    // no session.
    EXPECT_EQ(readNumber(sDbc, 2059, &sResult), 0);
    EXPECT_EQ(sResult, SQL_SUCCESS);
    EXPECT_EQ(ulnGetConnectAttr(nullptr, 102, sWide, 4, nullptr), SQL_INVALID_HANDLE);
}

struct ReadCase {
    int32_t mAttribute;
    int16_t mResult;
    const char *mState;
    int32_t mValue;  // what the buffer holds afterwards (-7: untouched)
};

TEST(UlnGetConnectAttr, EachKindOfRowOnAConnectedHandle)
{
    AllocatedDbc sHandles;
    ulnDbc *sDbc = sHandles.dbc();
    ULN_OBJ_SET_STATE(sDbc, ULN_S_C4);  // connected as far as the frame is concerned
    // The fields are written directly, with values that show what a read does to them: 3 comes
    // back as 0 from the flag attribute 2015, and 0x100000002 comes back as 2 from attribute 111,
    // because the buffer takes only 32 bits.
    sDbc->mTrace = 5;
    sDbc->mLongDataCompat = 3;
    sDbc->mQuietMode = reinterpret_cast<void *>(uintptr_t{0x100000002});
    sDbc->mSessionID = 77;
    const ReadCase sCases[] = {
        {104, SQL_SUCCESS_WITH_INFO, "01S02", 5},
        {111, SQL_SUCCESS_WITH_INFO, "01S02", 2},  // the low 32 bits
        {1208, SQL_SUCCESS_WITH_INFO, "01S02", -7},
        {2015, SQL_SUCCESS, "", 0},  // a flag is 1 only for 1
        {2059, SQL_SUCCESS, "", 77},
        {1209, SQL_SUCCESS, "", 1},  // no link
        {10014, SQL_ERROR, "HYC00", -7},
        {2053, SQL_ERROR, "HY092", -7},  // SSL settings are not read back
        {4242, SQL_ERROR, "HY092", -7},
    };
    // All the cases run on one handle, so an empty state after a case that warned (2015 after
    // 1208) also shows that a call drops the records of the one before.
    for (const ReadCase &sCase : sCases) {
        SCOPED_TRACE(sCase.mAttribute);
        int16_t sResult = 0;
        EXPECT_EQ(readNumber(sDbc, sCase.mAttribute, &sResult), sCase.mValue);
        EXPECT_EQ(sResult, sCase.mResult);
        EXPECT_EQ(diagState(sDbc), sCase.mState);
    }
    std::string sMessage;
    readNumber(sDbc, 1207);
    diagState(sDbc, &sMessage);
    EXPECT_EQ(sMessage, "Option value changed. SQL_ATTR_ENLIST_IN_XA.");

    char sName[] = "my_xa";
    ASSERT_EQ(ulnSetConnectAttr(sDbc, 2025, sName, -3), SQL_ERROR);  // cannot change while connected
    // The setter refuses attribute 2025 in this state, so the name is written straight into the
    // field to give the reads below a text.
    ASSERT_EQ(ulnDbcSetStringAttr(&sDbc->mXaName, "my_xa", 5), 0);
    char sBuffer[51];
    int32_t sLength = 0;
    EXPECT_EQ(ulnGetConnectAttr(sDbc, 2025, sBuffer, sizeof(sBuffer), &sLength), SQL_SUCCESS);
    EXPECT_STREQ(sBuffer, "my_xa");
    EXPECT_EQ(sLength, 5);
    // A null value pointer is allowed: a text's length is told whole, a number written
    // nowhere.
    sLength = -1;
    EXPECT_EQ(ulnGetConnectAttr(sDbc, 2025, nullptr, 51, &sLength), SQL_SUCCESS);
    EXPECT_EQ(sLength, 5);
    EXPECT_EQ(ulnGetConnectAttr(sDbc, 2025, nullptr, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(ulnGetConnectAttr(sDbc, 102, nullptr, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(diagState(sDbc), "");
    EXPECT_EQ(ulnGetConnectAttr(sDbc, 4242, nullptr, 0, nullptr), SQL_ERROR);
    EXPECT_EQ(diagState(sDbc), "HY092");
    // Back to the unconnected state before the destructor of AllocatedDbc frees the handle and
    // expects success.
    ULN_OBJ_SET_STATE(sDbc, ULN_S_C2);
}

TEST(UlnGetConnectAttr, EveryRowNamesAFieldOfItsWidth)
{
    for (const ulnGetConnAttrRow &sRow : gUlnGetConnAttrTable) {
        SCOPED_TRACE(sRow.mSQLAttribute);
        if (sRow.mKind == ULN_GET_CONN_ATTR_NUMBER) {
            EXPECT_TRUE(sRow.mWidth == 1 || sRow.mWidth == 4 || sRow.mWidth == 8);
        }
        // The kinds are ordered: for those up to ULN_GET_CONN_ATTR_TEXT the offset must lie inside
        // ulnDbc. The place of a new kind in the enumeration decides whether this check covers it.
        if (sRow.mKind <= ULN_GET_CONN_ATTR_TEXT) {
            EXPECT_LT(sRow.mOffset, sizeof(ulnDbc));
        }
        // Counts the rows with this attribute, the row itself included, so 1 means unique and a
        // duplicate gives 2.
        int sSame = 0;
        for (const ulnGetConnAttrRow &sOther : gUlnGetConnAttrTable) {
            sSame += sOther.mSQLAttribute == sRow.mSQLAttribute;
        }
        EXPECT_EQ(sSame, 1);
    }
}

class ConnAnswersTest : public LinkedDbcTest {
protected:
    void SetUp() override
    {
        LinkedDbcTest::SetUp();
        ASSERT_EQ(mtlInitialize("US7ASCII", 1), 0);
        useCallbacks({{CMP_OP_DB_PropertyGetResult, ulnCallbackDBPropertyGetResult},
                      {CMP_OP_DB_ConnectExResult, ulnCallbackDBConnectExResult}});
    }
    void TearDown() override
    {
        mtlFinalize();
        LinkedDbcTest::TearDown();
    }

    // Reads one reply message on a fresh call on aHandle.
    int32_t readReply(void *aHandle, uint32_t aType)
    {
        // Old records are dropped first, so a record found afterwards comes from this reply. No
        // request is sent here, so the mark that a reply is due is set by hand.
        ulnClearDiagnosticInfoFromObject(static_cast<ulnObject *>(aHandle));
        ulnInitFnContext(&mFn, ULN_FID_CONNECT, aHandle, aType);
        mPt->mNeedReadProtocol = 1;
        return ulnReadProtocol(&mFn, mPt, 2000000);
    }
};

// An unset text shows as (null), which keeps it apart from an empty one; building a std::string
// from a null pointer would be undefined.
std::string text(const char *aText)
{
    return aText != nullptr ? aText : "(null)";
}

struct AnswerCase {
    const char *mName;
    Bytes mReply;
    int32_t mResult;
    std::function<std::string(ulnDbc *)> mRead;
    const char *mExpected;
};

// The cases share one connection and run in order, so a refused answer is checked against what an
// earlier case left: isolation code 2 leaves 8, which the unknown code 7 must not change, and the
// empty date format leaves (null), which the two bad lengths must not replace. Reordering the rows
// changes the expected values.
TEST_F(ConnAnswersTest, PropertyAnswersOfEveryFormAndThoseRefused)
{
    ulnDbc *sDbc = mHandles.mDbc;
    // Starts a reply with the operation byte and the 2-byte property id. Each case appends the
    // value in the form its property has, or leaves it out to cut the reply short.
    auto op = [](uint16_t aId) { return Bytes().u8(CMP_OP_DB_PropertyGetResult).u16(aId); };
    // The isolation level arrives as a server code and is stored as the ODBC value: 1 becomes 4
    // (repeatable read) and 2 becomes 8 (serializable).
    auto sTxn = [](ulnDbc *d) { return std::to_string(d->mTxnIsolation); };
    auto sDate = [](ulnDbc *d) { return text(d->mDateFormat); };
    const AnswerCase sCases[] = {
        {"autocommit byte", op(ULN_PROPERTY_AUTOCOMMIT).u8(0), 0, [](ulnDbc *d) { return std::to_string(d->mAutoCommit); }, "0"},
        {"isolation 1", op(ULN_PROPERTY_ISOLATION_LEVEL).u32(1), 0, sTxn, "4"},
        {"isolation 2", op(ULN_PROPERTY_ISOLATION_LEVEL).u32(2), 0, sTxn, "8"},
        {"unknown isolation code", op(ULN_PROPERTY_ISOLATION_LEVEL).u32(7), -1, sTxn, "8"},
        {"query time-out", op(ULN_PROPERTY_QUERY_TIMEOUT).u32(77), 0, [](ulnDbc *d) { return std::to_string(d->mQueryTimeout); }, "77"},
        {"date format", op(ULN_PROPERTY_DATE_FORMAT).u32(10).text("YYYY-MM-DD"), 0, sDate, "YYYY-MM-DD"},
        {"empty date format", op(ULN_PROPERTY_DATE_FORMAT).u32(0), 0, sDate, "(null)"},
        {"server version", op(ULN_PROPERTY_SERVER_PACKAGE_VERSION).u32(5).text("7.1.7"), 0, [](ulnDbc *d) { return text(d->mServerVersion); },
         "7.1.7"},
        {"character set", op(ULN_PROPERTY_NLS_CHARACTERSET).u32(4).text("UTF8"), 0,
         [](ulnDbc *d) { return text(d->mNlsCharacterSet) + (d->mDatabaseLangModule == &mtclUTF8 ? " utf8" : ""); },
         "UTF8 utf8"},
        {"unknown character set", op(ULN_PROPERTY_NLS_NCHAR_CHARACTERSET).u32(6).text("NOSUCH"), -1,
         [](ulnDbc *d) { return std::to_string(d->mNationalLangModule == nullptr); }, "1"},
        {"server flag", op(ULN_PROPERTY_SERVER_FLAG).u8(0), 0, [](ulnDbc *d) { return std::to_string(d->mServerFlag22); }, "1"},
        {"global transaction level", op(ULN_PROPERTY_GLOBAL_TRANSACTION_LEVEL).u8(2), 0,
         [](ulnDbc *d) { return std::to_string(d->mGlobalTransactionLevel); }, "2"},
        {"lob cache threshold", op(ULN_PROPERTY_LOB_CACHE_THRESHOLD).u32(4096), 0,
         [](ulnDbc *d) { return std::to_string(d->mLobCacheThreshold); }, "4096"},
        {"id 30", op(30).u32(1), -1, sTxn, "8"},
        {"id without a form", op(17).u32(1), -1, sTxn, "8"},
        {"length 0xFFFFFFFF", op(ULN_PROPERTY_DATE_FORMAT).u32(0xFFFFFFFFu), -1, sDate, "(null)"},
        {"length beyond the reply", op(ULN_PROPERTY_DATE_FORMAT).u32(100).text("abc"), -1, sDate, "(null)"},
        {"cut byte", op(ULN_PROPERTY_AUTOCOMMIT), -1, sTxn, "8"},
    };
    for (const AnswerCase &sCase : sCases) {
        SCOPED_TRACE(sCase.mName);
        reply(sCase.mReply);
        EXPECT_EQ(readReply(sDbc, ULN_OBJ_TYPE_DBC), sCase.mResult);
        EXPECT_EQ(sCase.mRead(sDbc), sCase.mExpected);
        if (sCase.mResult != 0) {
            EXPECT_NE(diag(&sDbc->mObj), "");
        }
    }

    // Through a statement the answer fills its connection; a descriptor takes none.
    reply(op(ULN_PROPERTY_QUERY_TIMEOUT).u32(5).u8(CMP_OP_DB_PropertyGetResult).u16(11).u32(64));
    // The reply holds two answers and a single read takes both, the time-out 5 and the value 64
    // for property 11.
    EXPECT_EQ(readReply(mHandles.mStmt, ULN_OBJ_TYPE_STMT), 0);
    EXPECT_EQ(sDbc->mQueryTimeout, 5u);
    EXPECT_EQ(sDbc->mStackSize, 64);
    reply(op(ULN_PROPERTY_QUERY_TIMEOUT).u32(9));
    EXPECT_EQ(readReply(mHandles.mDesc, ULN_OBJ_TYPE_DESC), -1);
    EXPECT_EQ(sDbc->mQueryTimeout, 5u);
}

TEST_F(ConnAnswersTest, ConnectExAnswerGivesTheSessionToLaterRequests)
{
    ulnDbc *sDbc = mHandles.mDbc;
    // State that a new session must clear: the next sequence number goes back to 0, and 3 is no
    // longer marked as used.
    sDbc->mNextCIDSeq = 9;
    ulnDbcSetUsingCIDSeq(sDbc, 3);
    // Built by hand and not through reply(), because the header must carry the session as well:
    // bytes 10 and 11 get 0x12 and 0x34. Taking mReplySerial and advancing it keeps the packet in
    // the sequence of replies.
    std::vector<uint8_t> sPacket = makePacket(mReplySerial++ | CMP_HEADER_SERIAL_LAST,
                                              Bytes().u8(CMP_OP_DB_ConnectExResult).u32(0x1234).u32(0).u32(0).u64(0).mBytes);
    sPacket[10] = 0x12;
    sPacket[11] = 0x34;
    serverSend(&mLink, sPacket);
    EXPECT_EQ(readReply(sDbc, ULN_OBJ_TYPE_DBC), 0);
    EXPECT_EQ(mFn.mSqlReturn, SQL_SUCCESS);
    EXPECT_EQ(sDbc->mSessionID, 0x1234u);
    EXPECT_EQ(sDbc->mNextCIDSeq, 0u);
    EXPECT_EQ(ulnDbcCheckUsingCIDSeq(sDbc, 3), VQP_FALSE);

    // The next request carries the session.
    EXPECT_EQ(mPt->mCmiPtContext.mWriteHeader.mLayout7.mSessionID, 0x1234);

    // A password close to expiry is a warning with the days left.
    reply(Bytes().u8(CMP_OP_DB_ConnectExResult).u32(0x1234).u32(0x420E1000u).u32(3).u64(0));
    // After the session ID the answer has a result code and a number, here the 3 days. The answer
    // is still taken, so the read returns 0 and the warning shows only in mSqlReturn and the
    // diagnostic record.
    EXPECT_EQ(readReply(sDbc, ULN_OBJ_TYPE_DBC), 0);
    EXPECT_EQ(mFn.mSqlReturn, SQL_SUCCESS_WITH_INFO);
    std::string sMessage;
    EXPECT_EQ(diag(&sDbc->mObj, 1, &sMessage), "01000");
    EXPECT_EQ(sMessage, "The password will expire within 3 day(s).");

    // On another handle the answer is a broken invariant, reported and not used.
    sDbc->mSessionID = 1;
    reply(Bytes().u8(CMP_OP_DB_ConnectExResult).u32(0x55).u32(0).u32(0).u64(0));
    readReply(mHandles.mStmt, ULN_OBJ_TYPE_STMT);
    EXPECT_EQ(diag(&mHandles.mStmt->mObj), "HY013");
    EXPECT_EQ(sDbc->mSessionID, 1u);

    // A short answer is not read past its end.
    reply(Bytes().u8(CMP_OP_DB_ConnectExResult).u32(0x66).u32(0));
    // The answer ends after the result code. Its session 0x66 is complete, yet it must not be
    // stored: a cut answer changes nothing in the connection's session.
    EXPECT_EQ(readReply(sDbc, ULN_OBJ_TYPE_DBC), -1);
    EXPECT_EQ(sDbc->mSessionID, 1u);
}

}  // namespace
