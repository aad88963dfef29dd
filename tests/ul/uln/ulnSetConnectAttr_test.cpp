// Setting connection attributes: text values by kind (units, lists, texts, upper case),
// ODBC numbers and string-length codes, the per-attribute actions, CONNTYPE first-wins,
// the connection-string pair callback, and attributes reaching the server as
// properties on a connected handle (sent first, stored only on success, switched off
// after a refusal).
#include <gtest/gtest.h>

#include "uln_test_sql_session.h"
#include "ul/uln/ulnGetConnectAttr.h"
#include "ul/uln/ulnStmtAttr.h"

#include <cstring>
#include <string>

#include <unistd.h>

#include "mt/mtcl/mtl.h"
#include "support/zephsrv/zephsrv_sql.h"
#include "ul/uln/ulnConnect.h"
#include "ul/uln/ulnCallback.h"
#include "ul/uln/uln_test_link.h"

using namespace zeph::test;

namespace {

// Starts with an unconnected handle, so that setting an attribute changes only the handle. Tests
// that want traffic call connect() first and queue the server's replies before the call that reads
// them.
class SetConnAttrTest : public LinkedDbcTest {
protected:
    void SetUp() override
    {
        LinkedDbcTest::SetUp();
        // Language names such as those in NLS_USE are looked up in these modules. TearDown
        // releases them before the base part goes, the reverse of the order here.
        ASSERT_EQ(mtlInitialize("US7ASCII", 1), 0);
        useCallbacks({{CMP_OP_DB_ErrorResult, ulnCallbackErrorResult},
                      {CMP_OP_DB_PropertySetResult, ulnCallbackDBPropertySetResult}});
        mDbc = mHandles.mDbc;
        // The base fixture hands over a connected handle; left like that, the first attribute set
        // would try to talk to the server.
        mDbc->mIsConnected = 0;
        // The first connection type set on a handle stays, so a type left by the base would hide
        // the ones the tests set.
        mDbc->mConnType = 0;
    }
    void TearDown() override
    {
        mtlFinalize();
        LinkedDbcTest::TearDown();
    }

    // A fresh call context on the connection, its diagnostics cleared.
    ulnFnContext *fresh()
    {
        ulnClearDiagnosticInfoFromObject(&mDbc->mObj);
        // There is one shared context, so a further call to fresh() starts it anew; results of the
        // previous call have to be checked before that.
        ulnInitFnContext(&mFn, ULN_FID_SETCONNECTATTR, mDbc, ULN_OBJ_TYPE_DBC);
        return &mFn;
    }

    // Takes the way of a connection string: the keyword gives the attribute id, and the text is
    // then converted by that id. The value goes with its length, so an empty text is a real value
    // and not a missing one.
    int32_t byKeyword(const char *aKeyword, const std::string &aValue)
    {
        uint32_t sId = ulnGetConnAttrIDfromKEYWORD(aKeyword, (int32_t)std::strlen(aKeyword));
        EXPECT_LT(sId, (uint32_t)ULN_CONN_ATTR_MAX) << aKeyword;
        return ulnSetConnAttrById(fresh(), sId, aValue.data(), (int32_t)aValue.size());
    }

    // Only marks the handle as connected and moves it to state C4. The link itself comes from the
    // base fixture and no handshake takes place.
    void connect()
    {
        mDbc->mIsConnected = 1;
        ULN_OBJ_SET_STATE(mDbc, ULN_S_C4);
    }

    // Has to be called before the attribute is set, because the setting call reads the reply
    // itself.
    void replyOk() { reply(Bytes().u8(CMP_OP_DB_PropertySetResult)); }

    // The request for a property sent as a 4-byte number: operation, property id, the length 4,
    // then the value. Texts and one-byte properties have other lengths and are spelled out in the
    // tests.
    static Bytes propertyNumber(uint16_t aId, uint32_t aValue)
    {
        return Bytes().u8(CMP_OP_DB_PropertySetV2).u16(aId).u32(4).u32(aValue);
    }

    ulnDbc *mDbc = nullptr;
};

// Gives a null field a printable form, so that "not set" can be compared and differs from an empty
// text.
static std::string text(const char *aField)
{
    return aField != nullptr ? aField : "(null)";
}

// One text value, the SQLSTATE it must leave, and the field's content afterwards. The cases share
// one handle and run in order, so for a refused value mStored is what an earlier case stored.
struct ValueCase {
    const char *mKeyword;
    const char *mValue;
    const char *mState;  // "" = accepted without a record
    std::function<std::string(ulnDbc *)> mRead;
    const char *mStored;  // what mRead gives afterwards
};

// Each value is converted by the kind of its attribute. A refused one must leave the stored value
// alone, while one that was merely changed is stored with a warning of class 01.
TEST_F(SetConnAttrTest, TextValuesAreConvertedByTheirKindOrRefused)
{
    auto sQuery = [](ulnDbc *d) { return std::to_string(d->mQueryTimeout); };
    auto sPacket = [](ulnDbc *d) { return std::to_string(d->mPacketSize); };
    auto sAuto = [](ulnDbc *d) { return std::to_string(d->mAutoCommit); };
    auto sNls = [](ulnDbc *d) { return text(d->mNlsUse); };
    auto sDate = [](ulnDbc *d) { return text(d->mDateFormat); };
    auto sDsn = [](ulnDbc *d) { return text(d->mDsn); };
    auto sNode = [](ulnDbc *d) { return std::string(d->mShardDbcCxt.mShardTargetDataNodeName); };
    auto sLogin = [](ulnDbc *d) { return std::to_string(d->mLoginTimeout); };
    auto sTxn = [](ulnDbc *d) { return std::to_string(d->mTxnIsolation); };
    // The longest node name that is accepted and one character more. Both strings have to outlive
    // the table, which keeps pointers into them.
    const std::string s40(40, 'n');
    const std::string s41(41, 'n');
    // Units are multiplied out, so "2min" is 120 and "1h" is 3600, but they must be in lower case:
    // "2MIN" is refused. 18446744073709551617 is 2^64 + 1 and would pass as 1 if it wrapped. A
    // login timeout of 0 is stored as 4294967295, the largest 32-bit value. Brackets around an
    // address are removed, unless nothing stands between them. A name that is too long is refused
    // here, not cut, and the 40 characters stay.
    const ValueCase sCases[] = {
        {"QUERY_TIMEOUT", "2min", "", sQuery, "120"},
        {"QUERY_TIMEOUT", "3 min", "", sQuery, "180"},
        {"QUERY_TIMEOUT", "7", "", sQuery, "7"},
        {"QUERY_TIMEOUT", "2MIN", "HY024", sQuery, "7"},
        {"QUERY_TIMEOUT", "2x", "HY024", sQuery, "7"},
        {"QUERY_TIMEOUT", "abc", "HY024", sQuery, "7"},
        {"QUERY_TIMEOUT", "", "HY024", sQuery, "7"},
        // 307445734561825861 × 60 wraps to 44 in 64 bits, which would pass the range.
        {"QUERY_TIMEOUT", "307445734561825861min", "HY024", sQuery, "7"},
        {"QUERY_TIMEOUT", "18446744073709551617", "HY024", sQuery, "7"},
        {"QUERY_TIMEOUT", "99999999999999999999999", "HY024", sQuery, "7"},
        {"QUERY_TIMEOUT", "-1", "HY024", sQuery, "7"},
        {"PACKET_SIZE", "64K", "01S02", sPacket, "65536"},
        {"PACKET_SIZE", "512", "HY024", sPacket, "65536"},
        {"AUTOCOMMIT", "yes", "", sAuto, "1"},
        {"AUTOCOMMIT", "Off", "", sAuto, "0"},
        {"AUTOCOMMIT", "maybe", "HY024", sAuto, "0"},
        {"NLS_USE", "us7ascii", "", sNls, "US7ASCII"},
        {"NLS_USE", "nonesuch", "HY000", sNls, "US7ASCII"},
        {"DATE_FORMAT", "ISO", "", sDate, "yyyy-mm-dd"},
        {"DATE_FORMAT", "YYYY/MM/DD", "", sDate, "YYYY/MM/DD"},
        {"DATE_FORMAT", "", "HY024", sDate, "YYYY/MM/DD"},
        {"DSN", "[fe80::1]", "", sDsn, "fe80::1"},
        {"DSN", "[]", "", sDsn, "[]"},
        {"SHARD_NODE_NAME", s40.c_str(), "", sNode, s40.c_str()},
        {"SHARD_NODE_NAME", s41.c_str(), "HY001", sNode, s40.c_str()},
        {"LOGIN_TIMEOUT", "0", "", sLogin, "4294967295"},
        {"LOGIN_TIMEOUT", "1h", "", sLogin, "3600"},
        {"TXN_ISOLATION", "SERIALIZABLE", "", sTxn, "8"},
        {"TXN_ISOLATION", "read_uncommitted", "01S02", sTxn, "2"},
    };
    for (const ValueCase &sCase : sCases) {
        SCOPED_TRACE(std::string(sCase.mKeyword) + "=" + sCase.mValue);
        int32_t sResult = byKeyword(sCase.mKeyword, sCase.mValue);
        std::string sState = diag(&mDbc->mObj);
        EXPECT_EQ(sState, sCase.mState);
        // A state of class 01 is only a warning, so "01S02" goes with result 0 and "HY024" with
        // -1. An empty state means there is no record at all.
        bool sRefused = sState.size() == 5 && sState.compare(0, 2, "01") != 0;
        EXPECT_EQ(sResult, sRefused ? -1 : 0);
        EXPECT_EQ(sCase.mRead(mDbc), sCase.mStored);
    }
    // Repeated because each case clears the diagnostics of the one before, and the message is
    // wanted here as well as the state.
    byKeyword("NLS_USE", "nonesuch");
    std::string sMessage;
    diag(&mDbc->mObj, 1, &sMessage);
    EXPECT_EQ(sMessage, "No idn Default Factory found.");
    // The failed lookup also leaves the language module in place that "us7ascii" had selected.
    EXPECT_EQ(mDbc->mClientLangModule, &mtclAscii);
}

// The same attributes by their ODBC numbers. Numeric ones take the value from the pointer itself;
// text ones read the length argument either as a count or as one of the negative ODBC codes.
TEST_F(SetConnAttrTest, OdbcNumbersAndStringLengthCodes)
{
    // Level 1, read uncommitted, is raised to 2, read committed. The call succeeds, but the caller
    // has to be told, hence SQL_SUCCESS_WITH_INFO.
    ASSERT_EQ(ulnSetConnectAttr(mDbc, 108, reinterpret_cast<void *>(1), 0), SQL_SUCCESS_WITH_INFO);
    std::string sMessage;
    EXPECT_EQ(diag(&mDbc->mObj, 1, &sMessage), "01S02");
    EXPECT_EQ(sMessage, "Option value changed. SQL_ATTR_TXN_ISOLATION changed to SQL_TXN_READ_COMMITTED.");
    EXPECT_EQ(mDbc->mTxnIsolation, 2u);
    // The levels are the bits 1, 2, 4 and 8. A 3 is two of them together, so it is refused instead
    // of being rounded to a neighbour.
    EXPECT_EQ(ulnSetConnectAttr(mDbc, 108, reinterpret_cast<void *>(3), 0), SQL_ERROR);
    EXPECT_EQ(diag(&mDbc->mObj), "HY024");
    // A packet size is stored as asked and still answers with information, like "64K" in the text
    // test.
    EXPECT_EQ(ulnSetConnectAttr(mDbc, 112, reinterpret_cast<void *>(4096), 0), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(mDbc->mPacketSize, 4096u);
    EXPECT_EQ(ulnSetConnectAttr(mDbc, 9999, nullptr, 0), SQL_ERROR);
    EXPECT_EQ(diag(&mDbc->mObj, 1, &sMessage), "HY092");
    EXPECT_EQ(sMessage, "Invalid attribute/option identifier : 9999.");
    EXPECT_EQ(ulnSetConnectAttr(mDbc, 0, reinterpret_cast<void *>(-1), 0), SQL_ERROR);  // below the minimum

    // Text attributes: the length code decides how much of the text counts.
    char sText[] = "abcdefghijkl";
    // One length code, the state it leaves, and how much of sText is stored.
    struct LengthCase {
        int32_t mLength;
        const char *mState;
        const char *mStored;
    };
    // -3 takes the text up to its terminator. The codes for fixed types give that type's size: 2
    // bytes for -7 and -8, 4 for -5 and -6, 8 for the pointer code -4. Codes from -100 down carry
    // a length, so -105 means 105 - 100 = 5 bytes. -1 stores null. The two refused codes come
    // after it, so null is what they must leave.
    const LengthCase sLengths[] = {
        {-3, "", "abcdefghijkl"}, {-8, "", "ab"}, {-7, "", "ab"}, {-4, "", "abcdefgh"}, {-5, "", "abcd"},
        {-6, "", "abcd"},         {3, "", "abc"},  {-105, "", "abcde"}, {-1, "", "(null)"},
        {-2, "HY090", "(null)"},  {-50, "HY090", "(null)"},
    };
    for (const LengthCase &sCase : sLengths) {
        SCOPED_TRACE(sCase.mLength);
        ulnSetConnectAttr(mDbc, 109, sText, sCase.mLength);
        EXPECT_EQ(diag(&mDbc->mObj), sCase.mState);
        EXPECT_EQ(text(mDbc->mCurrentCatalog), sCase.mStored);
    }
    // A null pointer is refused when the code says a terminated text follows. This is not the same
    // as -1, which asks for null.
    EXPECT_EQ(ulnSetConnectAttr(mDbc, 109, nullptr, -3), SQL_ERROR);
    EXPECT_EQ(diag(&mDbc->mObj), "HY009");
    // Unconnected, the translate attributes need a connection.
    EXPECT_EQ(ulnSetConnectAttr(mDbc, 106, sText, -3), SQL_ERROR);
    EXPECT_EQ(diag(&mDbc->mObj), "08003");
    // Without a handle there is nowhere to put a diagnostic, so the return value is all the caller
    // gets.
    EXPECT_EQ(ulnSetConnectAttr(nullptr, 109, sText, -3), SQL_INVALID_HANDLE);
}

// Attributes that do more than store a value. The steps share one handle, and some need the effect
// of the step before, so their order matters.
TEST_F(SetConnAttrTest, ActionsOfTheSpecialAttributes)
{
    // The first CONNTYPE set on a handle stays, as in CONNTYPE=2;CONNTYPE=1.
    EXPECT_EQ(ulnCallbackSetConnAttr(fresh(), ULN_CONNSTR_PAIR, 0, "CONNTYPE", 8, "2", 1, ULN_CONNSTR_FILTER_ALL),
              ULN_CONNSTR_COUNT);
    // The second pair still counts as used, although it changes nothing.
    EXPECT_EQ(ulnCallbackSetConnAttr(fresh(), ULN_CONNSTR_PAIR, 11, "CONNTYPE", 8, "1", 1, ULN_CONNSTR_FILTER_ALL),
              ULN_CONNSTR_COUNT);
    EXPECT_EQ(mDbc->mConnType, 2u);
    // The type also selects the link implementation, so the two fields have to change together.
    EXPECT_EQ(mDbc->mCmiLinkImpl, (uint32_t)CMN_LINK_IMPL_UNIX);
    // Back to unset, since otherwise the first-wins rule would answer before the value 0 is looked
    // at.
    mDbc->mConnType = 0;
    EXPECT_EQ(ulnSetConnAttrConnType(fresh(), 0), -1);
    std::string sMessage;
    EXPECT_EQ(diag(&mDbc->mObj, 1, &sMessage), "HY010");
    EXPECT_EQ(sMessage, "Invalid connection type : (0).");

    // TIME_ZONE=OS_TZ becomes the system's offset.
    EXPECT_EQ(byKeyword("TIME_ZONE", "os_tz"), 0);
    const std::string sZone = text(mDbc->mTimeZone);
    // Only the form is checked, a sign and hh:mm, because the offset depends on the machine that
    // runs the test.
    EXPECT_TRUE(sZone.size() == 6 && (sZone[0] == '+' || sZone[0] == '-') && isdigit(sZone[1]) &&
                isdigit(sZone[2]) && sZone[3] == ':' && isdigit(sZone[4]) && isdigit(sZone[5]))
        << sZone;
    EXPECT_EQ(byKeyword("TIME_ZONE", "+09:00"), 0);
    EXPECT_EQ(text(mDbc->mTimeZone), "+09:00");

    // Flags keep 1 for 1 only; one-byte fields take the value.
    EXPECT_EQ(byKeyword("PREFER_IPV6", "on"), 0);
    EXPECT_EQ(mDbc->mPreferIPv6, 1);
    // 2 is the largest value accepted, and it is kept as 2, not turned into a flag.
    EXPECT_EQ(byKeyword("PDO_DEFER_PROTOCOLS", "2"), 0);
    EXPECT_EQ(mDbc->mPdoDeferProtocols, 2u);
    EXPECT_EQ(byKeyword("PDO_DEFER_PROTOCOLS", "3"), -1);
    // The shard connection type is also first-wins: TCP is accepted afterwards, but the field
    // keeps the value that SSL gave it.
    EXPECT_EQ(byKeyword("SHARD_CONNTYPE", "SSL"), 0);
    EXPECT_EQ(byKeyword("SHARD_CONNTYPE", "TCP"), 0);
    EXPECT_EQ(mDbc->mShardDbcCxt.mShardConnType, 6);
    EXPECT_EQ(byKeyword("CONNECTION_TIMEOUT", "2"), 0);
    // Given in seconds and kept in microseconds: 2 becomes 2000000.
    EXPECT_EQ(mDbc->mConnectionTimeoutUsec, 2000000);

    // A path of its own, "?" for the home directory.
    EXPECT_EQ(byKeyword("UNIXDOMAIN_FILEPATH", "/tmp/x.sock"), 0);
    EXPECT_STREQ(mDbc->mUnixdomainFilepath, "/tmp/x.sock");

    // XA: no XA connection exists to stand in for.
    EXPECT_EQ(ulnSetConnectAttr(mDbc, 1208, reinterpret_cast<void *>(1), 0), SQL_ERROR);
    EXPECT_EQ(diag(&mDbc->mObj), "HY011");
    // Switching off what was never on is no error.
    EXPECT_EQ(ulnSetConnectAttr(mDbc, 1208, reinterpret_cast<void *>(0), 0), SQL_SUCCESS);

    // Pointer attributes have no text form.
    EXPECT_EQ(ulnSetConnAttrById(fresh(), ULN_CONN_ATTR_FAILOVER_CALLBACK, "x", 1), -1);
    EXPECT_EQ(diag(&mDbc->mObj), "HY013");
}

// The callback runs once for each pair of a connection string and steers the parser by its result:
// 0 for a pair not used, COUNT for one that was set, STOP added when a filter has found its
// attribute, and FAIL when a value was refused. A pair that cannot be used leaves a warning and
// does not end the parsing.
TEST_F(SetConnAttrTest, PairCallbackReportsWhatItCouldNotUse)
{
    std::string sMessage;
    // A keyword without a value is skipped and reported; the message shows {null} in place of the
    // value.
    EXPECT_EQ(ulnCallbackSetConnAttr(fresh(), ULN_CONNSTR_PAIR_NO_VALUE, 0, "DSN", 3, nullptr, 0,
                                     ULN_CONNSTR_FILTER_ALL),
              0);
    EXPECT_EQ(diag(&mDbc->mObj, 1, &sMessage), "01S00");
    EXPECT_EQ(sMessage, "Connection string pair [DSN = {null};] ignored.");

    // Longer than the message will show. Of the 50 characters, 36 are printed, followed by " ..".
    const std::string sLong(50, 'v');
    EXPECT_EQ(ulnCallbackSetConnAttr(fresh(), ULN_CONNSTR_PAIR, 0, "NO_SUCH_KEY", 11, sLong.data(), 50,
                                     ULN_CONNSTR_FILTER_ALL),
              0);
    EXPECT_EQ(diag(&mDbc->mObj, 1, &sMessage), "01S00");
    EXPECT_EQ(sMessage, "Connection string pair [NO_SUCH_KEY = {" + std::string(36, 'v') + " ..};] ignored.");

    const char *sText = "DSN myhost";
    // For a format error the callback gets the position and a pointer to the place where parsing
    // stopped. Position 4 of "DSN myhost" is the m, and it is shown although the length passed is
    // 0.
    EXPECT_EQ(ulnCallbackSetConnAttr(fresh(), ULN_CONNSTR_FORMAT_ERROR, 4, sText + 4, 0, nullptr, 0,
                                     ULN_CONNSTR_FILTER_ALL),
              0);
    EXPECT_EQ(diag(&mDbc->mObj, 1, &sMessage), "HY090");
    EXPECT_EQ(sMessage, "Invalid connection string format: 4 : [m]");
    // When there is no text to point at, a question mark stands for the character.
    ulnCallbackSetConnAttr(fresh(), ULN_CONNSTR_FORMAT_ERROR, 3, nullptr, 0, nullptr, 0, ULN_CONNSTR_FILTER_ALL);
    diag(&mDbc->mObj, 1, &sMessage);
    EXPECT_EQ(sMessage, "Invalid connection string format: 3 : [?]");

    // A filter handles its one attribute and stops there; other pairs pass unseen.
    EXPECT_EQ(ulnCallbackSetConnAttr(fresh(), ULN_CONNSTR_PAIR, 0, "UID", 3, "u", 1, ULN_CONN_ATTR_DSN), 0);
    EXPECT_EQ(ulnCallbackSetConnAttr(fresh(), ULN_CONNSTR_PAIR, 0, "NOPE", 4, "u", 1, ULN_CONN_ATTR_DSN), 0);
    EXPECT_EQ(diag(&mDbc->mObj), "");
    // Keywords are matched without regard to case. A filtered pass wants one attribute, so STOP
    // tells the parser that the rest need not be read.
    EXPECT_EQ(ulnCallbackSetConnAttr(fresh(), ULN_CONNSTR_PAIR, 0, "dsn", 3, "h", 1, ULN_CONN_ATTR_DSN),
              ULN_CONNSTR_COUNT | ULN_CONNSTR_STOP);
    EXPECT_EQ(text(mDbc->mDsn), "h");
    // The keyword is known but its value is no number. That is a failure, unlike an unknown
    // keyword, which is only ignored with a warning.
    EXPECT_EQ(ulnCallbackSetConnAttr(fresh(), ULN_CONNSTR_PAIR, 0, "PORT_NO", 7, "x", 1, ULN_CONNSTR_FILTER_ALL),
              ULN_CONNSTR_FAIL);
    EXPECT_EQ(ulnSetConnAttrByProfileFunc(fresh(), "dsn", "ODBC.INI"), 0);
}

// Guards the two tables indexed by attribute id. An attribute added to one needs its entry in the
// other, and one that has a server property must not get the ignoring action, which would drop the
// value silently.
TEST_F(SetConnAttrTest, EveryAttributeHasAnActionAndEveryPropertyIsSentByIt)
{
    for (uint32_t sId = 0; sId < ULN_CONN_ATTR_MAX; sId++) {
        const ulnSetConnAttrAction &sAction = gUlnSetConnAttrActions[sId];
        ASSERT_NE(sAction.mApply, nullptr) << sId;
        if (gUlnConnAttrTable[sId].mPropertyID != ULN_CONN_ATTR_NO_PROPERTY) {
            // A forwarded attribute goes through a step that sends it.
            EXPECT_NE(sAction.mApply, ulnSetConnAttrIgnore) << sId;
        }
        // The store step writes a field of the given width, so a width other than 1, 4 or 8 would
        // not match a number field of the handle.
        if (sAction.mApply == ulnSetConnAttrStoreNumber) {
            EXPECT_TRUE(sAction.mWidth == 1 || sAction.mWidth == 4 || sAction.mWidth == 8) << sId;
        }
    }
}

// On a connected handle the server is asked first and the field changes only after it agrees.
// Otherwise the handle would report a value that the session does not have.
TEST_F(SetConnAttrTest, ConnectedHandleSendsThePropertyAndStoresOnlyOnSuccess)
{
    connect();
    replyOk();
    // Attribute 0, the query timeout, is property 13 on the wire.
    ASSERT_EQ(ulnSetConnectAttr(mDbc, 0, reinterpret_cast<void *>(30), 0), SQL_SUCCESS);
    EXPECT_EQ(readRequest(), propertyNumber(13, 30).mBytes);
    EXPECT_EQ(mDbc->mQueryTimeout, 30u);

    // A refusal of another kind leaves the value as it was.
    reply(errorResult(CMP_OP_DB_PropertySetV2, 0, 0x31FFE000u, "no"));
    EXPECT_EQ(ulnSetConnectAttr(mDbc, 0, reinterpret_cast<void *>(40), 0), SQL_ERROR);
    EXPECT_EQ(readRequest(), propertyNumber(13, 40).mBytes);
    EXPECT_EQ(mDbc->mQueryTimeout, 30u);

    // Text travels as its length plus 4, then the length and the bytes.
    replyOk();
    char sFormat[] = "YYYY-MM-DD";
    // Attribute 2003 is property 16. The format has 10 characters, so the lengths are 14 and 10.
    ASSERT_EQ(ulnSetConnectAttr(mDbc, 2003, sFormat, -3), SQL_SUCCESS);
    EXPECT_EQ(readRequest(), Bytes().u8(CMP_OP_DB_PropertySetV2).u16(16).u32(14).u32(10).text("YYYY-MM-DD").mBytes);
    EXPECT_EQ(text(mDbc->mDateFormat), "YYYY-MM-DD");
    reply(errorResult(CMP_OP_DB_PropertySetV2, 0, 0x31FFE000u, "no"));
    char sOther[] = "DD";
    EXPECT_EQ(ulnSetConnectAttr(mDbc, 2003, sOther, -3), SQL_ERROR);
    readRequest();
    EXPECT_EQ(text(mDbc->mDateFormat), "YYYY-MM-DD");

    // Attributes without a property only change the handle.
    EXPECT_EQ(ulnSetConnectAttr(mDbc, 2035, reinterpret_cast<void *>(5), 0), SQL_SUCCESS);
    EXPECT_TRUE(readRequest().empty());
    EXPECT_EQ(mDbc->mConnectionRetryCount, 5u);
    // Some attributes cannot change while connected.
    EXPECT_EQ(ulnSetConnectAttr(mDbc, 2005, sFormat, -3), SQL_ERROR);
    EXPECT_EQ(diag(&mDbc->mObj), "08002");
}

// When the server does not know the property, the attribute is switched off. Later settings are
// then accepted and ignored, so an application can go on with an older server.
TEST_F(SetConnAttrTest, RefusedPropertySwitchesItsAttributeOffUntilTheNextConnect)
{
    connect();
    // A known value other than 0, so that the reset can be seen.
    mDbc->mTxnIsolation = 2;
    reply(errorResult(CMP_OP_DB_PropertySetV2, 8, 0x420DB000u, "unknown property"));  // index: the property
    (void)ulnSetConnectAttr(mDbc, 108, reinterpret_cast<void *>(4), 0);
    // Level 4 is sent as code 1; the server has its own numbering for isolation levels.
    EXPECT_EQ(readRequest(), propertyNumber(8, 1).mBytes);
    EXPECT_EQ(mDbc->mTxnIsolation, 0u);  // reset, not the value the server did not take
    EXPECT_EQ(ulnConnAttrArrHasId(&mDbc->mConnAttrOff, ULN_CONN_ATTR_TXN_ISOLATION), 0);

    // Now accepted with no traffic and no effect.
    EXPECT_EQ(ulnSetConnectAttr(mDbc, 108, reinterpret_cast<void *>(8), 0), SQL_SUCCESS);
    EXPECT_TRUE(readRequest().empty());
    EXPECT_EQ(mDbc->mTxnIsolation, 0u);
    ulnConnAttrArrReInit(&mDbc->mConnAttrOff);
}

namespace {
// Does nothing; the test needs only a function that is not null.
void ignoreMessage(uint8_t *, uint32_t, void *) {}
}  // namespace

// The server has to know only whether messages are wanted at all. Property 39 is therefore sent
// when the first callback comes and when the last one goes, but not when one replaces another.
TEST_F(SetConnAttrTest, MessageCallbackTellsTheServerOnlyWhenWantingChanges)
{
    connect();
    ulnMessageCallbackStruct sFirst = {.mFunction = ignoreMessage, .mUserData = nullptr};
    ulnMessageCallbackStruct sSecond = {.mFunction = ignoreMessage, .mUserData = &sFirst};
    ulnMessageCallbackStruct sNone = {.mFunction = nullptr, .mUserData = nullptr};
    replyOk();
    ASSERT_EQ(ulnSetConnectAttr(mDbc, 2071, &sFirst, 0), SQL_SUCCESS);
    EXPECT_EQ(readRequest(), Bytes().u8(CMP_OP_DB_PropertySetV2).u16(39).u32(1).u8(1).mBytes);
    // No reply is queued: only the pointer in the handle changes.
    ASSERT_EQ(ulnSetConnectAttr(mDbc, 2071, &sSecond, 0), SQL_SUCCESS);
    EXPECT_TRUE(readRequest().empty());
    EXPECT_EQ(mDbc->mMessageCallback, &sSecond);
    replyOk();
    // A record without a function takes the callback away, so the server is told 0 and the handle
    // keeps null instead of the record's address.
    ASSERT_EQ(ulnSetConnectAttr(mDbc, 2071, &sNone, 0), SQL_SUCCESS);
    EXPECT_EQ(readRequest(), Bytes().u8(CMP_OP_DB_PropertySetV2).u16(39).u32(1).u8(0).mBytes);
    EXPECT_EQ(mDbc->mMessageCallback, nullptr);
}

}  // namespace

// Against the SQL test server, connected by the connect core: the logical connect's
// answers fill the handle, later sets travel as PropertySetV2 of the session, and a
// property the server does not know is switched off for the rest of the session.
namespace {

using zeph::test::diagState;
using zeph::test::SqlServerConfig;
using zeph::test::ZephSqlServer;

// Picks the property settings out of the server's session log, in the order they came. What stands
// before the first space of a line is cut off, so a line made of a prefix and "Set 13=30" yields
// "Set 13=30". Lines with no space, or with another command after it, are left out.
std::vector<std::string> setsIn(const ZephSqlServer &aServer)
{
    std::vector<std::string> sSets;
    for (const std::string &sLine : aServer.sessionLog()) {
        size_t sAt = sLine.find(' ');
        if (sAt != std::string::npos && sLine.compare(sAt + 1, 4, "Set ") == 0) {
            sSets.push_back(sLine.substr(sAt + 1));
        }
    }
    return sSets;
}

// The same rules as above, but with a real login: the handle gets its values from the server's
// answers, and the server's log shows which settings really arrived.
TEST(SetConnAttrOnServer, AttributesBecomeSessionPropertiesOfAConnectedHandle)
{
    SqlServerConfig sConfig;
    // The server will refuse property 29, so the attribute is already switched off by the logical
    // connect, before the test sets it.
    sConfig.mRefusedProperties[29] = CMP_OP_DB_PropertySetV2;  // LOB_CACHE_THRESHOLD unknown
    ZephSqlServer sServer(sConfig);
    void *sEnv = nullptr;
    void *sHandle = nullptr;
    ASSERT_EQ(ulnAllocHandle(SQL_HANDLE_ENV, nullptr, &sEnv), SQL_SUCCESS);
    ASSERT_TRUE(sServer.start()) << sServer.error();
    ASSERT_EQ(ulnAllocHandle(SQL_HANDLE_DBC, sEnv, &sHandle), SQL_SUCCESS);
    ulnDbc *sDbc = static_cast<ulnDbc *>(sHandle);
    // The pairs of a connection string reach the handle through the pair callback; the
    // connect core then connects.
    ulnFnContext sFn;
    ulnInitFnContext(&sFn, ULN_FID_DRIVERCONNECT, sDbc, ULN_OBJ_TYPE_DBC);
    const std::string sPort = std::to_string(sServer.port());
    const std::pair<std::string, std::string> sPairs[] = {
        {"Server", "127.0.0.1"}, {"CONNTYPE", "1"}, {"UID", "sys"}, {"PWD", "manager"}, {"PORT_NO", sPort}};
    // The pairs go in one at a time as a parser would deliver them. Each must be counted as used,
    // or the connect below would start with something missing.
    for (const auto &[sKey, sValue] : sPairs) {
        ASSERT_EQ(ulnCallbackSetConnAttr(&sFn, ULN_CONNSTR_PAIR, 0, sKey.data(), (int32_t)sKey.size(), sValue.data(),
                                         (int32_t)sValue.size(), ULN_CONNSTR_FILTER_ALL),
                  ULN_CONNSTR_COUNT)
            << sKey;
    }
    // The core connects but is called here below the API function, so the test moves the handle to
    // state C4 itself.
    ASSERT_EQ(ulnConnectCore(sDbc, &sFn), 0) << diagState(sDbc);
    ULN_OBJ_SET_STATE(sDbc, ULN_S_C4);

    // The server's answers to the logical connect are in the handle.
    int32_t sNumber = 0;
    ASSERT_EQ(ulnGetConnectAttr(sDbc, 2059, &sNumber, 0, nullptr), SQL_SUCCESS);
    EXPECT_NE(sNumber, 0);  // the session id
    ASSERT_EQ(ulnGetConnectAttr(sDbc, 102, &sNumber, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(sNumber, 1);  // the server's autocommit
    char sText[64];
    int32_t sLength = 0;
    ASSERT_EQ(ulnGetConnectAttr(sDbc, 2029, sText, sizeof(sText), &sLength), SQL_SUCCESS);
    EXPECT_GT(sLength, 0);
    EXPECT_NE(sDbc->mDatabaseLangModule, nullptr);
    ASSERT_EQ(ulnGetConnectAttr(sDbc, 1209, &sNumber, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(sNumber, 0);  // the link is alive
    // 0 means the id is in the list: the connect has noted the refused property.
    EXPECT_EQ(ulnConnAttrArrHasId(&sDbc->mConnAttrOff, ULN_CONN_ATTR_LOB_CACHE_THRESHOLD), 0);

    // The connect sends settings of its own; clearing the log leaves only those made below.
    sServer.clearSessionLog();
    char sFormat[] = "YYYY-MM-DD";
    EXPECT_EQ(ulnSetConnectAttr(sDbc, 0, reinterpret_cast<void *>(30), 0), SQL_SUCCESS);
    EXPECT_EQ(ulnSetConnectAttr(sDbc, 102, reinterpret_cast<void *>(0), 0), SQL_SUCCESS);
    EXPECT_EQ(ulnSetConnectAttr(sDbc, 2003, sFormat, -3), SQL_SUCCESS);
    // Level 1 is raised to 2 before it is sent, and 2 has the code 0 on the wire, so the log shows
    // "Set 8=0" and not 1.
    EXPECT_EQ(ulnSetConnectAttr(sDbc, 108, reinterpret_cast<void *>(1), 0), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(ulnSetConnectAttr(sDbc, 2048, reinterpret_cast<void *>(4096), 0), SQL_SUCCESS);  // switched off
    EXPECT_EQ(ulnSetConnectAttr(sDbc, 2035, reinterpret_cast<void *>(3), 0), SQL_SUCCESS);     // not a property
    // Six settings were made but four are expected: the switched-off threshold and the retry count
    // must not reach the server. The order is compared as well.
    const std::vector<std::string> sExpected = {"Set 13=30", "Set 6=0", "Set 16=YYYY-MM-DD", "Set 8=0"};
    EXPECT_EQ(setsIn(sServer), sExpected);
    // The ignored 4096 was not stored either.
    EXPECT_EQ(sDbc->mLobCacheThreshold, 0);
    ASSERT_EQ(ulnGetConnectAttr(sDbc, 108, &sNumber, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(sNumber, 2);

    // Once the server is gone the connection reads as dead.
    sServer.stop();
    for (int i = 0; i < 100 && sNumber == 0; i++) {
        (void)ulnGetConnectAttr(sDbc, 1209, &sNumber, 0, nullptr);
        usleep(10000);
    }
    ASSERT_EQ(ulnGetConnectAttr(sDbc, 1209, &sNumber, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(sNumber, 1);

    // Taken down step by step, because no API disconnect is used: the physical connection, the
    // connected flag, the link, then the state, so that the handle can be freed. The connection
    // has to go before its environment.
    ulnClosePhysicalConn(sDbc);
    sDbc->mIsConnected = 0;
    (void)ulnDbcFreeLink(sDbc);
    ULN_OBJ_SET_STATE(sDbc, ULN_S_C2);
    EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_DBC, sHandle), SQL_SUCCESS);
    EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_ENV, sEnv), SQL_SUCCESS);
}

// Calls run synchronously: SQL_ATTR_ASYNC_ENABLE takes OFF, refuses ON with HYC00 and
// always reads OFF, on a connection and on a statement.
class AsyncEnable : public zeph::test::SqlSessionTest {};

TEST_F(AsyncEnable, OffIsAcceptedOnIsRefusedAndOffIsRead)
{
    // OFF comes again after the refused ON, to show that the refusal leaves nothing behind,
    // neither in the value nor in the diagnostics.
    for (uintptr_t sValue : {SQL_ASYNC_ENABLE_OFF, SQL_ASYNC_ENABLE_ON, SQL_ASYNC_ENABLE_OFF}) {
        bool    sOn = sValue == SQL_ASYNC_ENABLE_ON;
        int16_t sWant = sOn ? SQL_ERROR : SQL_SUCCESS;
        EXPECT_EQ(ulnSetConnectAttr(mDbc, SQL_ATTR_ASYNC_ENABLE, reinterpret_cast<void *>(sValue), 0), sWant);
        // Only the first five characters, the SQLSTATE, are compared; the full diagnostic is
        // printed when the check fails.
        EXPECT_EQ(diag(mDbc).substr(0, 5), sOn ? "HYC00" : "") << diag(mDbc);
        // Starts at a value that is not OFF, so the read must really have written it. The
        // statement's variable below starts at 7 for the same reason.
        int32_t sRead = -1;
        EXPECT_EQ(ulnGetConnectAttr(mDbc, SQL_ATTR_ASYNC_ENABLE, &sRead, 0, nullptr), SQL_SUCCESS) << diag(mDbc);
        EXPECT_EQ(sRead, (int32_t)SQL_ASYNC_ENABLE_OFF);

        // A statement takes the same value through its own function, so the refusal has to show up
        // in the statement's diagnostics too.
        EXPECT_EQ(ulnSetStmtAttr(mStmt, SQL_ATTR_ASYNC_ENABLE, reinterpret_cast<void *>(sValue)), sWant);
        EXPECT_EQ(diag(mStmt).substr(0, 5), sOn ? "HYC00" : "") << diag(mStmt);
        uint32_t sStmtRead = 7;
        EXPECT_EQ(ulnGetStmtAttr(mStmt, SQL_ATTR_ASYNC_ENABLE, &sStmtRead, 0, nullptr), SQL_SUCCESS) << diag(mStmt);
        EXPECT_EQ(sStmtRead, (uint32_t)SQL_ASYNC_ENABLE_OFF);
    }
    // The statement still runs.
    EXPECT_EQ(prepare(mStmt, "SELECT a FROM t"), SQL_SUCCESS) << diag(mStmt);
}

}  // namespace
