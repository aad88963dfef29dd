// Connection strings: the parser's reports, the type and append rule of one value, and
// the output connection string with its measuring and its re-parse.
#include "ul/uln/ulnConnString.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "core/vqp/vqp.h"
#include "ul/uln/uln.h"

namespace {

// Records every report as one line of text; answers with a fixed flag set.
struct Recorder {
    // Reports in the order the parser made them; parse() joins them with " | " for comparison with
    // a table row.
    std::vector<std::string> mEvents;
    // Filled for ULN_CONNSTR_PAIR reports alone, so the index is the pair's place among pairs that
    // have a value. UlnConnStrAttr relies on this when it picks the middle value of three.
    std::vector<std::string> mValues;  // of the pairs
    // Returned for pairs only; the default counts the pair and lets parsing go on.
    int32_t                  mAnswer = ULN_CONNSTR_COUNT;
};
// Where record() writes. These tests hand the parser a null context, so the recorder is reached
// through this global; it must be set before a parse starts and cleared before the local Recorder
// it points to goes out of scope.
Recorder *gRecorder = nullptr;

// Parser callback. Key and value arrive as a pointer with a length, so the strings are built from
// the length and no terminator is expected.
int32_t record(ulnFnContext *, int32_t aKind, int32_t aPosition, const char *aKey, int32_t aKeyLength,
                const char *aValue, int32_t aValueLength, uint32_t)
{
    std::string sLine;
    switch (aKind) {
    case ULN_CONNSTR_PAIR:
        sLine = "pair " + std::string(aKey, (size_t)aKeyLength) + "=" + std::string(aValue, (size_t)aValueLength);
        gRecorder->mValues.emplace_back(aValue, (size_t)aValueLength);
        break;
    case ULN_CONNSTR_PAIR_NO_VALUE:
        // A "!" is added when the value pointer is not null, so an expected "novalue DSN" also
        // checks that a missing value is reported as a null pointer and not as an empty string.
        sLine = "novalue " + std::string(aKey, (size_t)aKeyLength) + (aValue == nullptr ? "" : "!");
        break;
    default:
        // Format errors show the zero-based position and the offending character, or "none" when
        // the text ended there: "DSN myhost" gives "error 4 m", and "DSN" gives "error 3 none".
        sLine = "error " + std::to_string(aPosition) + (aKey == nullptr ? " none" : " " + std::string(1, *aKey));
        break;
    }
    gRecorder->mEvents.push_back(sLine);
    // The answer applies to pairs alone. A key without a value gets 0 and is not counted, which is
    // why "DSN=;UID=x" yields two events but a count of 1.
    return aKind == ULN_CONNSTR_PAIR ? gRecorder->mAnswer : 0;
}

// Runs one parse with a fresh recorder. The parser's return value goes to aCount (the number of
// counted pairs, or -1 on failure) and the joined events are returned, so a row can check both
// together.
std::string parse(const std::string &aText, int32_t *aCount, int32_t aAnswer = ULN_CONNSTR_COUNT)
{
    Recorder sRecorder;
    sRecorder.mAnswer = aAnswer;
    gRecorder         = &sRecorder;
    *aCount           = ulnConnStrParse(nullptr, aText.c_str(), (int32_t)aText.size(), record, 93);
    gRecorder         = nullptr;
    std::string sJoined;
    for (const std::string &sEvent : sRecorder.mEvents) {
        sJoined += (sJoined.empty() ? "" : " | ") + sEvent;
    }
    return sJoined;
}

TEST(UlnConnStrParse, ReportsPairsValuesAndFormatErrors)
{
    // One row: the input, the parser's return value and the joined events. Events reported before
    // a failure are kept, so a row may list a pair and still expect -1.
    struct Case {
        const char *mText;
        int32_t     mCount;
        const char *mEvents;
    };
    // Positions count from the start of the whole text. In "ALTERNATE_SERVERS=(a-b:1)" the key
    // takes 0 to 16, "=" is 17, "(" is 18 and "a" is 19, so the refused "-" is at 20. In
    // "PWD=x{a;b}" the brace does not open the value, so ";" ends the pair at "x{a" and the rest,
    // "b}", fails as a key at position 9.
    const Case kCases[] = {
        {"DSN=myhost;UID=u;CONNTYPE=1", 3, "pair DSN=myhost | pair UID=u | pair CONNTYPE=1"},
        {" ; ;DSN = myhost ;", 1, "pair DSN=myhost"},
        {"DSN", -1, "error 3 none"},
        {"DSN ", -1, "error 4 none"},
        {"DSN myhost", -1, "error 4 m"},
        {"1=2", -1, "error 0 1"},
        {"APP_INFO=\"a;b=c\";UID=u", 2, "pair APP_INFO=\"a;b=c\" | pair UID=u"},
        {"PWD=\"x\";CONNTYPE=2", 2, "pair PWD=\"x\" | pair CONNTYPE=2"},
        {"PWD=\"x;CONNTYPE=2", -1, "error 17 none"},
        {"ALTERNATE_SERVERS=(host1:1001,host2:1002)", 1, "pair ALTERNATE_SERVERS=(host1:1001,host2:1002)"},
        {"ALTERNATE_SERVERS=( h:1 , [::1]:2 )", 1, "pair ALTERNATE_SERVERS=( h:1 , [::1]:2 )"},
        {"ALTERNATE_SERVERS=(a-b:1)", -1, "error 20 -"},
        {"ALTERNATE_SERVERS=(a:1", -1, "error 22 none"},
        {"DSN=[::1]", 1, "pair DSN=[::1]"},
        {"DSN=[a b]", -1, "error 6  "},
        {"DSN=[a;UID=x]", -1, "error 6 ;"},
        {"DSN=;UID=x", 1, "novalue DSN | pair UID=x"},
        {"DSN=  ", 0, "novalue DSN"},
        {"=x", 1, "pair =x"},
        {"DSN=a b c \t", 1, "pair DSN=a b c"},
        {"PWD=a=b;X_1=2", 2, "pair PWD=a=b | pair X_1=2"},
        {"", 0, ""},
        {"  ;;  ", 0, ""},
        {"K\xC3\xA9=1", -1, "error 1 \xC3"},
        // Braces hold ";" and "=", "}}" stands for "}", blanks may follow the closing brace.
        {"APP_INFO={a;b=c};UID=u", 2, "pair APP_INFO={a;b=c} | pair UID=u"},
        {"PWD={ab}};c}  ;X=1", 2, "pair PWD={ab}};c} | pair X=1"},
        {"PWD={}", 1, "pair PWD={}"},
        {"PWD= {a;b}", 1, "pair PWD={a;b}"},
        // Strings read before braces had a meaning read as they always did.
        {"PWD={MANAGER}", 1, "pair PWD={MANAGER}"},
        {"PWD={a}b;X=1", 2, "pair PWD={a}b | pair X=1"},
        {"PWD={a}};X=1", 2, "pair PWD={a}} | pair X=1"},
        {"PWD={ab;X=1", 2, "pair PWD={ab | pair X=1"},
        {"PWD={a} b;X=1", 2, "pair PWD={a} b | pair X=1"},
        {"PWD=x{a;b}", -1, "pair PWD=x{a | error 9 }"},
    };
    for (const Case &sCase : kCases) {
        int32_t     sCount  = 0;
        std::string sEvents = parse(sCase.mText, &sCount);
        EXPECT_EQ(sCount, sCase.mCount) << sCase.mText;
        EXPECT_EQ(sEvents, sCase.mEvents) << sCase.mText;
    }
}

// The trace's copy hides secrets where the parser ends their values, and everything it
// could not parse past a well-formed "KEY=".
TEST(UlnConnStrMaskSecrets, MasksWhereTheParserEndsEachValue)
{
    struct Case {
        const char *mText;
        const char *mMasked;
    };
    // The mask has eight asterisks whatever the value's length, and an empty value stays empty. In
    // "PWD=x;UID" two masks meet: one for "x" and one for the unparsable ";UID", which gives
    // sixteen. A key counts as a password key when it merely contains such a word, as XPWD_NOT
    // does, but without a "=" after it, as in "{SPWD}", nothing is masked.
    const Case kCases[] = {
        {"PWD={ab;secret}", "PWD=********"},
        {"UID=u;pwd = {a}}b;c} ;X=1", "UID=u;pwd = ******** ;X=1"},
        {"PASSWD=x;APP_INFO={a;b}", "PASSWD=********;APP_INFO={a;b}"},
        {"My_PassPhrase=x;NEWPW=y;UserPassWd=(z)", "My_PassPhrase=********;NEWPW=********;UserPassWd=********"},
        {"OLD_PWD=;UID=u", "OLD_PWD=;UID=u"},
        {"UID=u;PWD=\"tig;er", "UID=u;PWD=********"},
        {"UID=u;PWD=(a!b)", "UID=u;PWD=********"},
        {"UID=u;PWD secret;X=1", "UID=u********"},
        {"UID=u;PWD={secret", "UID=u;PWD=********"},
        {"PWD=x;UID", "PWD=****************"},
        {"", ""},
        // A password pair inside another pair's value is masked there, to that value's end.
        {"DSN={127.0.0.1;PWD=secret};UID=u", "DSN={127.0.0.1;PWD=********;UID=u"},
        {"DSN={h;Password = {a;b}}};UID=u", "DSN={h;Password = ********;UID=u"},
        {"DSN=\"h;pwd=s\";UID=u", "DSN=\"h;pwd=********;UID=u"},
        {"APP_INFO={NEWPWD=x};UID=u", "APP_INFO={NEWPWD=********;UID=u"},
        {"DSN={h;XPWD_NOT=1}", "DSN={h;XPWD_NOT=********"},
        {"DSN={SPWD}", "DSN={SPWD}"},
    };
    for (const Case &sCase : kCases) {
        // The masked text is a new allocation owned by the caller and released with vqpMemFree.
        // Empty input also gives a non-null, empty string.
        char *sMasked = ulnConnStrMaskSecrets(sCase.mText, (int32_t)std::strlen(sCase.mText));
        ASSERT_NE(sMasked, nullptr);
        EXPECT_STREQ(sMasked, sCase.mMasked) << sCase.mText;
        vqpMemFree(sMasked);
    }
}

// Any text the trace prints: a password pair is masked wherever it stands.
TEST(UlnConnStrMaskText, MasksEveryPasswordPairInAnyText)
{
    struct Case {
        const char *mText;
        const char *mMasked;
    };
    // The input need not be a connection string. An unbraced value runs to ";" or the end of the
    // text, so " (30)" disappears with the password, while a closing brace ends its value and "
    // done" survives. A brace that is left open masks everything to the end.
    const Case kCases[] = {
        {"DSN=127.0.0.1;PWD=secret (30)", "DSN=127.0.0.1;PWD=********"},
        {"connect to x: pwd = {a;b}}c} done", "connect to x: pwd = ******** done"},
        {"PASSWORD=\"q;r\";UID=u", "PASSWORD=********;UID=u"},
        {"PWD={open;rest", "PWD=********"},
        {"PWD=a;PWD=b;X=1", "PWD=********;PWD=********;X=1"},
        {"no secret here, SPWD alone", "no secret here, SPWD alone"},
        {"UID=sys", "UID=sys"},
        {"", ""},
    };
    for (const Case &sCase : kCases) {
        char *sMasked = ulnConnStrMaskText(sCase.mText, (int32_t)std::strlen(sCase.mText));
        ASSERT_NE(sMasked, nullptr);
        EXPECT_STREQ(sMasked, sCase.mMasked) << sCase.mText;
        vqpMemFree(sMasked);
    }
}

TEST(UlnConnStrParse, FollowsTheCallbackFlagsAndTheSixteenBitLength)
{
    int32_t sCount = 0;
    // Stopping still honours the count flag of the same answer: A is counted, B is not reported.
    EXPECT_EQ(parse("A=1;B=2", &sCount, ULN_CONNSTR_COUNT | ULN_CONNSTR_STOP), "pair A=1");
    EXPECT_EQ(sCount, 1);
    // With no flag set the parser goes on and reports both pairs, but counts neither.
    EXPECT_EQ(parse("A=1;B=2", &sCount, 0), "pair A=1 | pair B=2");
    EXPECT_EQ(sCount, 0);
    // A failing answer ends the parse at once and turns the result into -1, although the text
    // itself is well formed.
    EXPECT_EQ(parse("A=1;B=2", &sCount, ULN_CONNSTR_FAIL), "pair A=1");
    EXPECT_EQ(sCount, -1);

    // The length is a signed 16-bit number: 65,536 + 3 reads three characters.
    Recorder sRecorder;
    // The parser is called directly here because parse() passes the text's real length.
    gRecorder = &sRecorder;
    EXPECT_EQ(ulnConnStrParse(nullptr, "A=1;B=2", 65536 + 3, record, 93), 1);
    // 65,535 becomes -1 as a signed 16-bit number. A negative length reads nothing and is no
    // error, as the -3 below shows too.
    EXPECT_EQ(ulnConnStrParse(nullptr, "A=1;B=2", 65535, record, 93), 0);
    EXPECT_EQ(ulnConnStrParse(nullptr, "A=1;B=2", -3, record, 93), 0);
    gRecorder = nullptr;
    // One event for the three calls together: the pair A=1 from the first.
    EXPECT_EQ(sRecorder.mEvents.size(), 1u);
}

// A value is written as it is when the parser gives it back unchanged, else in braces
// ("}}" for "}"); either way the reader hands the attribute setter exactly the value.
TEST(UlnConnStrAttr, EveryValueIsWrittenSoThatItIsReadBackWhole)
{
    struct Case {
        const char *mValue;
        int32_t     mType;
        const char *mAppended;
    };
    // Braces are chosen when the bare value would be read differently. "{ab}" written bare would
    // come back as "ab", so it is wrapped and its closing brace doubled: "{" + "{ab}}" + "}" gives
    // "{{ab}}}". A lone "}" or the inner braces of "a{b}" do not open a value and stay plain. Null
    // and empty values append nothing.
    const Case kCases[] = {
        {nullptr, ULN_CONNSTR_ATTR_TYPE_NONE, ""},
        {"", ULN_CONNSTR_ATTR_TYPE_NONE, ""},
        {"scott", ULN_CONNSTR_ATTR_TYPE_PLAIN, "PWD=scott;"},
        {"a=b\"c", ULN_CONNSTR_ATTR_TYPE_PLAIN, "PWD=a=b\"c;"},
        {"a{b}", ULN_CONNSTR_ATTR_TYPE_PLAIN, "PWD=a{b};"},
        {"\"tiger\"", ULN_CONNSTR_ATTR_TYPE_BRACED, "PWD={\"tiger\"};"},
        {" lead", ULN_CONNSTR_ATTR_TYPE_BRACED, "PWD={ lead};"},
        {"trail\t", ULN_CONNSTR_ATTR_TYPE_BRACED, "PWD={trail\t};"},
        {"a;b", ULN_CONNSTR_ATTR_TYPE_BRACED, "PWD={a;b};"},
        {"{ab}", ULN_CONNSTR_ATTR_TYPE_BRACED, "PWD={{ab}}};"},
        {"{x;CONNTYPE=2}", ULN_CONNSTR_ATTR_TYPE_BRACED, "PWD={{x;CONNTYPE=2}}};"},
        {"a;\"b", ULN_CONNSTR_ATTR_TYPE_BRACED, "PWD={a;\"b};"},
        {"a}b;c", ULN_CONNSTR_ATTR_TYPE_BRACED, "PWD={a}}b;c};"},
        {"(a!b)", ULN_CONNSTR_ATTR_TYPE_BRACED, "PWD={(a!b)};"},
        {"[x]", ULN_CONNSTR_ATTR_TYPE_BRACED, "PWD={[x]};"},
        // Values that would end a quoted value early and open pairs of their own.
        {"\"x\";CONNTYPE=2;DSN=\"y\"", ULN_CONNSTR_ATTR_TYPE_BRACED, "PWD={\"x\";CONNTYPE=2;DSN=\"y\"};"},
        {"\"open", ULN_CONNSTR_ATTR_TYPE_BRACED, "PWD={\"open};"},
        {"}", ULN_CONNSTR_ATTR_TYPE_PLAIN, "PWD=};"},
        {"{", ULN_CONNSTR_ATTR_TYPE_BRACED, "PWD={{};"},
        {"x};UID=y;{", ULN_CONNSTR_ATTR_TYPE_BRACED, "PWD={x}};UID=y;{};"},
    };
    for (const Case &sCase : kCases) {
        // Gives the null row a readable name in failure messages.
        const char *sShown = sCase.mValue == nullptr ? "(null)" : sCase.mValue;
        EXPECT_EQ(ulnConnStrGetAttrType(sCase.mValue), sCase.mType) << sShown;
        // Must start as a terminated string, because the append goes after whatever text the
        // buffer already holds.
        char sBuffer[128] = "";
        EXPECT_EQ(ulnConnStrAppendStrAttr(sBuffer, sizeof(sBuffer), "PWD", sCase.mValue), 0) << sShown;
        EXPECT_STREQ(sBuffer, sCase.mAppended) << sShown;
        if (sCase.mAppended[0] != '\0') {
            // What was written parses back to one pair, whose value stands for the value.
            const std::string sText = std::string("UID=u;") + sBuffer + "DSN=d";
            Recorder          sRecorder;
            // The recorder is set by hand because the check needs mValues, which parse() does not
            // return.
            gRecorder = &sRecorder;
            // The pairs on both sides make a leak visible: a value that ended early or ran on
            // would change the count of three or swallow DSN=d.
            EXPECT_EQ(ulnConnStrParse(nullptr, sText.c_str(), (int32_t)sText.size(), record, 93), 3) << sText;
            gRecorder = nullptr;
            ASSERT_EQ(sRecorder.mValues.size(), 3u) << sText;
            std::string sValue = sRecorder.mValues[1];
            char        sInner[128];
            // Undoes the braces: "{a}}b;c}" gives "a}b;c" with length 5. The result is used by its
            // length. A negative length leaves the raw value standing.
            int32_t     sInnerLength = ulnConnStrUnbrace(sValue.data(), (int32_t)sValue.size(), sInner);
            if (sInnerLength >= 0) {
                sValue.assign(sInner, (size_t)sInnerLength);
            }
            EXPECT_EQ(sValue, sCase.mValue) << sText;
        }
    }
    // Appends after what the buffer holds and reports a cut, ending the text at the room.
    char sSmall[12] = "UID=u;";
    // Twelve bytes hold eleven characters and the terminator. "UID=u;" and "PWD=" take ten of
    // them, so one character of the value fits.
    EXPECT_EQ(ulnConnStrAppendStrAttr(sSmall, sizeof(sSmall), "PWD", "secret"), VQP_RC_TRUNCATED);
    EXPECT_STREQ(sSmall, "UID=u;PWD=s");
    char sBraced[12] = "UID=u;";
    // The one free place goes to the opening brace, so a cut result can end inside an unclosed
    // value.
    EXPECT_EQ(ulnConnStrAppendStrAttr(sBraced, sizeof(sBraced), "PWD", "a;b"), VQP_RC_TRUNCATED);
    EXPECT_STREQ(sBraced, "UID=u;PWD={");
}

TEST(UlnCStrLenOfInt, CountsDigitsAndSign)
{
    // The sign counts as a character. INT32_MIN is the edge case, since its positive counterpart
    // does not fit in an int32_t: "-2147483648" has 11 characters.
    const std::pair<int32_t, int32_t> kCases[] = {{0, 1}, {7, 1}, {10, 2}, {-1, 2}, {-10, 3},
                                                   {INT32_MAX, 10}, {INT32_MIN, 11}};
    for (const auto &[sValue, sLength] : kCases) {
        EXPECT_EQ(ulnCStrLenOfInt(sValue), sLength) << sValue;
    }
}

/* ---- output connection string ---- */

class OutConnString : public ::testing::Test {
protected:
    // The environment is allocated first because the connection is created on it. The function
    // context is bound to the connection, so what the builder reports can be read back through
    // mHandle in state().
    void SetUp() override
    {
        ASSERT_EQ(ulnAllocHandle(SQL_HANDLE_ENV, nullptr, &mEnv), SQL_SUCCESS);
        ASSERT_EQ(ulnAllocHandle(SQL_HANDLE_DBC, mEnv, &mHandle), SQL_SUCCESS);
        mDbc = static_cast<ulnDbc *>(mHandle);
        ulnInitFnContext(&mFnContext, ULN_FID_DRIVERCONNECT, mDbc, ULN_OBJ_TYPE_DBC);
    }
    // Freed in reverse order, the connection before the environment it belongs to.
    void TearDown() override
    {
        EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_DBC, mHandle), SQL_SUCCESS);
        EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_ENV, mEnv), SQL_SUCCESS);
    }
    // Sets a string attribute on the handle; a null value goes in with length 0 and clears it.
    void text(char **aField, const char *aValue)
    {
        ASSERT_EQ(ulnDbcSetStringAttr(aField, aValue, aValue == nullptr ? 0 : (int32_t)std::strlen(aValue)), 0);
    }
    // Builds into a buffer filled with 'Z' and not with zeros, so the terminator has to come from
    // the builder. The call returns 0 even when the text is cut; a cut shows in the diagnostic and
    // in aTotal, which holds the full length.
    std::string build(int32_t aBufferLength, int32_t *aTotal)
    {
        std::vector<char> sBuffer((size_t)aBufferLength + 1, 'Z');
        EXPECT_EQ(ulnConnStrBuildOutConnString(&mFnContext, sBuffer.data(), aBufferLength, aTotal), 0);
        return std::string(sBuffer.data());
    }
    // SQLSTATE of the connection's first diagnostic record, or "" when there is none. Older
    // records stay until they are removed, so a test clears them before it expects a new state.
    std::string state()
    {
        char    sState[6] = "";
        int32_t sNative = 0;
        char    sMessage[256];
        int16_t sLength = 0;
        if (ulnGetDiagRec(SQL_HANDLE_DBC, mHandle, 1, sState, &sNative, sMessage, sizeof(sMessage), &sLength,
                          VQP_FALSE) != SQL_SUCCESS) {
            return "";
        }
        return sState;
    }

    void        *mEnv = nullptr;
    // The same object as mDbc: this untyped form is for the handle functions, mDbc for access to
    // the fields.
    void        *mHandle = nullptr;
    ulnDbc      *mDbc = nullptr;
    ulnFnContext mFnContext{};
};

TEST_F(OutConnString, WritesThePairsInOrderUnderTheirConditions)
{
    int32_t sTotal = 0;
    // A fresh handle: the environment's ODBC version, the initial NLS_USE and the one
    // pair written always.
    std::string sFresh = build(512, &sTotal);
    EXPECT_EQ(sFresh, "ODBC_VERSION=2;NLS_USE=US7ASCII;NLS_NCHAR_LITERAL_REPLACE=0;");
    // The total does not include the terminator.
    EXPECT_EQ(sTotal, (int32_t)sFresh.size());

    text(&mDbc->mDsn, "prod");
    text(&mDbc->mUserName, "scott");
    // Set so that its absence from the output can be checked below.
    text(&mDbc->mPassword, "tiger");
    mDbc->mAutoCommit = 0;
    text(&mDbc->mDateFormat, "YYYY;MM");  // holds ";": in braces
    text(&mDbc->mTimeZone, "\"x\";CONNTYPE=2");  // in braces, one value: no pair of its own
    mDbc->mConnectionTimeout = 5;
    mDbc->mQueryTimeout = 30;
    // Set like the other time-outs, yet the expected text holds no pair for it.
    mDbc->mLoginTimeout = 60;
    mDbc->mConnectionPooling = 1;
    mDbc->mDisconnectBehavior = 0;
    mDbc->mTxnIsolation = 8;
    // PORT_NO is written only along with a connection type, so both are set here.
    mDbc->mConnType = 1;
    mDbc->mPortNumber = 21000;
    mDbc->mStackSize = 1024;
    mDbc->mDeferPrepares = 0;
    // The leading blank would be dropped from a bare value, hence the braces in the expected text.
    text(&mDbc->mSslCa, " /ca path");
    mDbc->mSslVerify = 1;
    std::string sOut = build(1024, &sTotal);
    EXPECT_EQ(sOut,
              "DSN=prod;UID=scott;AUTOCOMMIT=OFF;ODBC_VERSION=2;DATE_FORMAT={YYYY;MM};"
              "TIME_ZONE={\"x\";CONNTYPE=2};NLS_USE=US7ASCII;"
              "NLS_NCHAR_LITERAL_REPLACE=0;CONNECTION_TIMEOUT=5;QUERY_TIMEOUT=30;CONNECTION_POOLING=ON;"
              "DISCONNECT_BEHAVIOR=RETURN_TO_POOL,0;TXN_ISOLATION=SERIALIZABLE;PORT_NO=21000;CONNTYPE=1;"
              "STACK_SIZE=1024;DEFER_PREPARES=OFF;SSL_CA={ /ca path};SSL_VERIFY=ON;");
    EXPECT_EQ(sTotal, (int32_t)sOut.size());
    EXPECT_EQ(sOut.find("tiger"), std::string::npos);
    EXPECT_EQ(state(), "");

    // Re-parsed, it gives the same pairs back, one per written value.
    int32_t     sCount = 0;
    std::string sEvents = parse(sOut, &sCount);
    // One for each pair written above. If the CONNTYPE=2 inside TIME_ZONE were read as a pair,
    // this would be 20.
    EXPECT_EQ(sCount, 19) << sEvents;
    EXPECT_NE(sEvents.find("pair DATE_FORMAT={YYYY;MM} |"), std::string::npos) << sEvents;
    EXPECT_NE(sEvents.find("pair TIME_ZONE={\"x\";CONNTYPE=2} |"), std::string::npos) << sEvents;
    EXPECT_EQ(sEvents.find("pair CONNTYPE=2"), std::string::npos) << sEvents;
}

TEST_F(OutConnString, MeasuresAndCutsWithTheTruncationWarning)
{
    text(&mDbc->mDsn, "abcdefg");  // 12 + 28 = 40 characters in all
    // With the ODBC version at 0 and NLS_USE cleared, those two pairs drop out, which leaves
    // exactly the 40 characters that the boundary checks below count on.
    mDbc->mOdbcVersion = 0;
    text(&mDbc->mNlsUse, nullptr);
    int32_t     sTotal = 0;
    std::string sWhole = build(200, &sTotal);
    ASSERT_EQ(sTotal, 40) << sWhole;

    // A length of 10 leaves room for nine characters and the terminator, while the total still
    // reports all 40.
    std::string sCut = build(10, &sTotal);
    EXPECT_EQ(sCut, sWhole.substr(0, 9));
    EXPECT_EQ(sTotal, 40);
    EXPECT_EQ(state(), "01004");

    ulnDiagRecRemoveAll(&mDbc->mObj);
    // The boundary: 41 bytes hold the 40 characters and the terminator without a warning, 40 bytes
    // lose the last character.
    EXPECT_EQ(build(41, &sTotal), sWhole);
    EXPECT_EQ(state(), "");
    EXPECT_EQ(build(40, &sTotal), sWhole.substr(0, 39));
    EXPECT_EQ(state(), "01004");

    // Measuring only: no buffer, or one of length 0 that stays untouched.
    ulnDiagRecRemoveAll(&mDbc->mObj);
    // Reset so that the 40 checked below must come from the measuring call.
    sTotal = 0;
    EXPECT_EQ(ulnConnStrBuildOutConnString(&mFnContext, nullptr, 0, &sTotal), 0);
    EXPECT_EQ(sTotal, 40);
    EXPECT_EQ(state(), "");
    char sUntouched[4] = "xyz";
    EXPECT_EQ(ulnConnStrBuildOutConnString(&mFnContext, sUntouched, 0, &sTotal), 0);
    EXPECT_STREQ(sUntouched, "xyz");
    // A buffer of length 0 earns the truncation warning, whereas the null buffer above is plain
    // measuring and raises nothing.
    EXPECT_EQ(state(), "01004");
}

}  // namespace
