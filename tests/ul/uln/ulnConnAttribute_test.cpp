// Connection attribute table: self-checks of the transcribed rows and the keyword map,
// the three lookups, the switched-off set, and the README's table of keywords: its
// spellings, and what a connect with each keyword does.
#include "ul/uln/ulnConnAttribute.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/zephsrv/zephsrv_sql.h"
#include "ul/uln/uln.h"
#include "ul/uln/ulnConnect.h"
#include "uln_test_handles.h"

// Code that holds an id indexes the table directly, so a row inserted or moved without its id
// would silently hand out another attribute's limits and defaults.
TEST(ulnConnAttrTable, RowsAreIndexedByTheirId)
{
    for (uint32_t i = 0; i < ULN_CONN_ATTR_MAX; i++) {
        const ulnConnAttribute &sRow = gUlnConnAttrTable[i];
        EXPECT_EQ(sRow.mConnAttrID, i);
        // A row without a keyword holds an empty string, not null. The check stops the test
        // because the later messages print the key.
        ASSERT_NE(sRow.mKey, nullptr) << i;
        EXPECT_LE(sRow.mAttrType, (uint32_t)ULN_CONN_ATTR_TYPE_CALLBACK) << i;
        // Only plain integer rows keep minimum, default and maximum in order. APP_INFO, for one,
        // carries 1, 0 and 128, which would break the rule.
        if (sRow.mAttrType == ULN_CONN_ATTR_TYPE_INT) {
            EXPECT_LE(sRow.mMinValue, sRow.mDefValue) << sRow.mKey;
            EXPECT_LE(sRow.mDefValue, sRow.mMaxValue) << sRow.mKey;
        }
        if (sRow.mAttrType == ULN_CONN_ATTR_TYPE_DISCRETE_INT) {
            // A list row's default is one of its names' values.
            ASSERT_NE(sRow.mCheck, nullptr) << sRow.mKey;
            // These three rows start as found, so their default need not be in their list; they
            // are still required to have one.
            bool sFound = sRow.mConnAttrID == ULN_CONN_ATTR_TXN_ISOLATION ||
                          sRow.mConnAttrID == ULN_CONN_ATTR_SHARD_CONNTYPE ||
                          sRow.mConnAttrID == ULN_CONN_ATTR_PRIVILEGE;
            for (const ulnDiscreteInt *sEntry = sRow.mCheck; sEntry->mKey != nullptr; sEntry++) {
                sFound = sFound || sEntry->mValue == sRow.mDefValue;
            }
            EXPECT_TRUE(sFound) << sRow.mKey;
        }
    }
}

TEST(ulnConnAttrTable, SpotRowsCarryTheirValues)
{
    struct Case {
        uint32_t    mId;
        const char *mKey;
        int32_t     mSQLAttr;
        // 64 bits are needed: QUERY_TIMEOUT goes up to 4294967295, and SHARD_PIN spans the whole
        // int64_t range.
        int64_t     mMin, mDef, mMax;
        int32_t     mProperty;
    };
    // The picks cover rows with and without an SQL attribute number, with and without a property,
    // and one whose keyword is empty.
    const Case sCases[] = {
        {ULN_CONN_ATTR_DSN, "DSN", ULN_CONN_ATTR_NO_SQL_ATTR, 0, 0, 0, ULN_CONN_ATTR_NO_PROPERTY},
        {ULN_CONN_ATTR_QUERY_TIMEOUT, "QUERY_TIMEOUT", 0, 0, 60, 4294967295LL, 13},
        {ULN_CONN_ATTR_PACKET_SIZE, "PACKET_SIZE", 112, 1024, 8192, 131072, ULN_CONN_ATTR_NO_PROPERTY},
        {ULN_CONN_ATTR_PORT_NO, "PORT_NO", 2007, 0, 20300, 65535, ULN_CONN_ATTR_NO_PROPERTY},
        {ULN_CONN_ATTR_APP_INFO, "APP_INFO", 2008, 1, 0, 128, 4},
        {ULN_CONN_ATTR_MESSAGE_CALLBACK, "", 2071, 0, 0, 0, 39},
        {ULN_CONN_ATTR_SSL_CAPATH, "SSL_CAPATH", 2053, 0, 0, 0, ULN_CONN_ATTR_NO_PROPERTY},
        {ULN_CONN_ATTR_SHARD_PIN, "SHARD_PIN", ULN_CONN_ATTR_NO_SQL_ATTR, INT64_MIN, 0, INT64_MAX,
         ULN_CONN_ATTR_NO_PROPERTY},
        {ULN_CONN_ATTR_GLOBAL_TRANSACTION_LEVEL, "GLOBAL_TRANSACTION_LEVEL", 2072, 0, 1, 2, 34},
    };
    for (const Case &sCase : sCases) {
        const ulnConnAttribute &sRow = gUlnConnAttrTable[sCase.mId];
        EXPECT_STREQ(sRow.mKey, sCase.mKey);
        EXPECT_EQ(sRow.mSQLAttrID, sCase.mSQLAttr) << sCase.mKey;
        EXPECT_EQ(sRow.mMinValue, sCase.mMin) << sCase.mKey;
        EXPECT_EQ(sRow.mDefValue, sCase.mDef) << sCase.mKey;
        EXPECT_EQ(sRow.mMaxValue, sCase.mMax) << sCase.mKey;
        EXPECT_EQ(sRow.mPropertyID, sCase.mProperty) << sCase.mKey;
    }
    // A null check pointer means the row has no list of values, unlike DATE_FORMAT, which points
    // at gSQL_DATE.
    EXPECT_EQ(gUlnConnAttrTable[ULN_CONN_ATTR_URL].mCheck, nullptr);
    EXPECT_EQ(gUlnConnAttrTable[ULN_CONN_ATTR_DATE_FORMAT].mCheck, gSQL_DATE);
    EXPECT_EQ(gUlnConnAttrTable[ULN_CONN_ATTR_NLS_USE].mAttrType, (uint32_t)ULN_CONN_ATTR_TYPE_UPPERCASE_STRING);
}

// Code that walks a list stops at the entry with a null key, so each list needs one, and that
// entry must hold the end value.
TEST(ulnConnAttrTable, ValueListsEndWithTheUnacceptableValue)
{
    const ulnDiscreteInt *sLists[] = {gULN_BOOL, gULN_MUL_TIME, gULN_MUL, gULN_CONNTYPE, gULN_SHARD_CONNTYPE,
                                      gULN_SQL_TXN, gSQL_OV_ODBC, gULN_POOL, gULN_ACCESS_MODE,
                                      gULN_OPTIMIZER_MODE, gULN_EXPLAIN_PLAN, gULN_TRACELOG, gULN_PRIVILEGE,
                                      gSQL_DATE, gNULL_LIST};
    // Counts are paired with sLists by position and leave out the end entry, so gNULL_LIST has 0.
    // A name added to a list needs its count raised here.
    const int sCounts[] = {14, 9, 6, 12, 6, 4, 6, 2, 2, 4, 3, 4, 1, 6, 0};
    for (size_t i = 0; i < sizeof(sLists) / sizeof(sLists[0]); i++) {
        int sCount = 0;
        while (sLists[i][sCount].mKey != nullptr) {
            sCount++;
        }
        EXPECT_EQ(sCount, sCounts[i]) << "list " << i;
        EXPECT_EQ(sLists[i][sCount].mValue, ULN_CONN_ATTR_LIST_END_VALUE) << "list " << i;
    }
    EXPECT_STREQ(gSQL_DATE[1].mText, "mm/dd/yyyy");
    // Index 6 is the end entry after the six formats. Its text is empty rather than null.
    EXPECT_STREQ(gSQL_DATE[6].mText, "");
}

TEST(ulnConnAttrTable, KeywordMapIsSortedUniqueAndPointsAtRowsWithKeywords)
{
    // Ids that at least one spelling leads to; compared with the attribute table at the end.
    std::set<uint32_t> sReached;
    for (int i = 0; i < ULN_CONN_ATTR_KEYWORD_COUNT; i++) {
        const ulnConnAttrMap &sRow = gUlnConnAttrMap_KEYWORD[i];
        ASSERT_NE(sRow.mKey, nullptr) << i;
        ASSERT_LT(sRow.mConnAttrID, (uint32_t)ULN_CONN_ATTR_MAX) << sRow.mKey;
        EXPECT_STRNE(gUlnConnAttrTable[sRow.mConnAttrID].mKey, "") << sRow.mKey;
        // The map is held in lower case and callers may write any case, so a capital letter in a
        // map key would break the matching.
        for (const char *p = sRow.mKey; *p != 0; p++) {
            EXPECT_FALSE(std::isupper(static_cast<unsigned char>(*p))) << sRow.mKey;
        }
        if (i > 0) {
            // Strictly less than its successor, which rules out duplicate spellings as well as
            // wrong order.
            EXPECT_LT(std::strcmp(gUlnConnAttrMap_KEYWORD[i - 1].mKey, sRow.mKey), 0) << sRow.mKey;
        }
        sReached.insert(sRow.mConnAttrID);
    }
    // The count excludes one closing row, which has a null key for loops that walk the map and the
    // not-found id ULN_CONN_ATTR_MAX.
    EXPECT_EQ(gUlnConnAttrMap_KEYWORD[ULN_CONN_ATTR_KEYWORD_COUNT].mKey, nullptr);
    EXPECT_EQ(gUlnConnAttrMap_KEYWORD[ULN_CONN_ATTR_KEYWORD_COUNT].mConnAttrID, (uint32_t)ULN_CONN_ATTR_MAX);
    // Every keyword row but the two set only by number or environment is reachable.
    for (uint32_t i = 0; i < ULN_CONN_ATTR_MAX; i++) {
        bool sHasKeyword = gUlnConnAttrTable[i].mKey[0] != 0;
        bool sUnreachable = i == ULN_CONN_ATTR_NLS_CHARACTERSET_VALIDATION ||
                            i == ULN_CONN_ATTR_SHARD_CLIENT_CONNECTION_REPORT;
        // The check works both ways: a row with a keyword must be reached by the map, while a row
        // without one, or one of the two exceptions, must not be.
        EXPECT_EQ(sReached.count(i) == 1, sHasKeyword && !sUnreachable) << i;
    }
}

TEST(ulnConnAttrLookup, EveryKeywordInMixedCaseFindsItsRow)
{
    for (int i = 0; i < ULN_CONN_ATTR_KEYWORD_COUNT; i++) {
        std::string sKey = gUlnConnAttrMap_KEYWORD[i].mKey;
        // Every other character is raised, so conntype is looked up as CoNnTyPe. Underscores and
        // digits stay as they are.
        for (size_t j = 0; j < sKey.size(); j += 2) {
            sKey[j] = static_cast<char>(std::toupper(static_cast<unsigned char>(sKey[j])));
        }
        EXPECT_EQ(ulnGetConnAttrIDfromKEYWORD(sKey.c_str(), (int32_t)sKey.size()),
                  gUlnConnAttrMap_KEYWORD[i].mConnAttrID)
            << sKey;
    }
}

// The lookup takes a text and a length, and the whole of that length must match: conntyp and
// conntypes both miss although they differ from conntype by one letter.
TEST(ulnConnAttrLookup, KeywordEdges)
{
    struct Case {
        const char *mText;
        // Passed on as given and not taken from the text, so that the table can hold lengths
        // shorter than the text, zero and negative ones.
        int32_t     mLength;
        uint32_t    mId;
    };
    const Case sCases[] = {
        {"ConnType", 8, ULN_CONN_ATTR_CONNTYPE},
        {"CONNTYPE", 8, ULN_CONN_ATTR_CONNTYPE},
        {"conntyp", 7, ULN_CONN_ATTR_MAX},
        {"conntypes", 9, ULN_CONN_ATTR_MAX},
        {"conntype=1", 8, ULN_CONN_ATTR_CONNTYPE},  // only the given length counts
        {"conntype", 0, ULN_CONN_ATTR_MAX},
        {"conntype", -1, ULN_CONN_ATTR_MAX},
        {"nls_characterset_validation", 27, ULN_CONN_ATTR_MAX},
        {"shard_client_connection_report", 30, ULN_CONN_ATTR_MAX},
        {"CONNECTION_RETRY_COUNT", 22, ULN_CONN_ATTR_CONNECTION_RETRY_COUNT},
        {"connectionretrycount", 20, ULN_CONN_ATTR_CONNECTION_RETRY_COUNT},
        {"Connection_Retry_Delay", 22, ULN_CONN_ATTR_CONNECTION_RETRY_DELAY},
        {"IPCDA_FILEPATH", 14, ULN_CONN_ATTR_IPCDA_FILEPATH},
        {"access_mode", 11, ULN_CONN_ATTR_ACCESS_MODE},        // first row
        {"xa_name", 7, ULN_CONN_ATTR_XA_NAME},                 // last rows
        {"xa_log_dir", 10, ULN_CONN_ATTR_XA_LOG_DIR},
        {"aaa", 3, ULN_CONN_ATTR_MAX},
        {"zzz", 3, ULN_CONN_ATTR_MAX},
    };
    for (const Case &sCase : sCases) {
        EXPECT_EQ(ulnGetConnAttrIDfromKEYWORD(sCase.mText, sCase.mLength), sCase.mId)
            << sCase.mText << "/" << sCase.mLength;
    }
    // Kept out of the table because the loop's failure message prints mText, which must not be
    // null.
    EXPECT_EQ(ulnGetConnAttrIDfromKEYWORD(nullptr, 3), (uint32_t)ULN_CONN_ATTR_MAX);
}

TEST(ulnConnAttrLookup, SqlAttributeAndKeywordById)
{
    // An SQL attribute number need not be unique: SSL_CAPATH carries 2053 as well, and the answer
    // has to be SSL_CA.
    EXPECT_EQ(ulnGetConnAttrIDfromSQL_ATTR_ID(2053), (uint32_t)ULN_CONN_ATTR_SSL_CA);
    // Rows without an SQL attribute share one marker value, DSN and SHARD_PIN among them. Looking
    // the marker up gives DSN, not the not-found id.
    EXPECT_EQ(ulnGetConnAttrIDfromSQL_ATTR_ID(ULN_CONN_ATTR_NO_SQL_ATTR), (uint32_t)ULN_CONN_ATTR_DSN);
    // Zero is a real attribute number here, so it must not be treated as a missing one.
    EXPECT_EQ(ulnGetConnAttrIDfromSQL_ATTR_ID(0), (uint32_t)ULN_CONN_ATTR_QUERY_TIMEOUT);
    EXPECT_EQ(ulnGetConnAttrIDfromSQL_ATTR_ID(2031), (uint32_t)ULN_CONN_ATTR_NLS_CHARACTERSET_VALIDATION);
    EXPECT_EQ(ulnGetConnAttrIDfromSQL_ATTR_ID(99999), (uint32_t)ULN_CONN_ATTR_MAX);
    EXPECT_STREQ(ulnGetConnAttrKEYWORDfromConnAttrId(ULN_CONN_ATTR_TIME_ZONE), "TIME_ZONE");
    // An id outside the table, be it the first one past the end or the largest possible, gives a
    // printable text instead of a null pointer.
    EXPECT_STREQ(ulnGetConnAttrKEYWORDfromConnAttrId(ULN_CONN_ATTR_MAX), "UNKNOWN");
    EXPECT_STREQ(ulnGetConnAttrKEYWORDfromConnAttrId(0xFFFFFFFFu), "UNKNOWN");
}

TEST(ulnConnAttrArr, KeepsOneCopyAndGrowsByDoubling)
{
    ulnConnAttrArr sArr;
    ulnConnAttrArrInit(&sArr);
    // A lookup in an array that has never been added to must answer not found.
    EXPECT_EQ(ulnConnAttrArrHasId(&sArr, 13), -1);
    EXPECT_EQ(ulnConnAttrArrAddId(&sArr, 13), 0);
    // Adding an id that is already there succeeds and leaves the length at 1.
    EXPECT_EQ(ulnConnAttrArrAddId(&sArr, 13), 0);
    EXPECT_EQ(sArr.mLen, 1u);
    // The size is in bytes: 32 bytes hold eight ids of four bytes each.
    EXPECT_EQ(sArr.mSize, 32u);
    // Eight more ids make nine in all. The ninth no longer fits in 32 bytes, so the size doubles
    // to 64.
    for (uint32_t i = 20; i < 28; i++) {
        EXPECT_EQ(ulnConnAttrArrAddId(&sArr, i), 0);
    }
    EXPECT_EQ(sArr.mLen, 9u);
    EXPECT_EQ(sArr.mSize, 64u);
    // The id added last is found after the growth, and 28, just past the loop's end, is not.
    EXPECT_EQ(ulnConnAttrArrHasId(&sArr, 27), 0);
    EXPECT_EQ(ulnConnAttrArrHasId(&sArr, 28), -1);

    ulnConnAttrArrReInit(&sArr);  // emptied, memory kept
    EXPECT_EQ(sArr.mLen, 0u);
    EXPECT_EQ(sArr.mSize, 64u);
    EXPECT_EQ(ulnConnAttrArrHasId(&sArr, 13), -1);

    // Final also clears the pointer and the size, so the array no longer refers to the memory it
    // had.
    ulnConnAttrArrFinal(&sArr);
    EXPECT_EQ(sArr.mArr, nullptr);
    EXPECT_EQ(sArr.mSize, 0u);
}

namespace {

// The rows of the README's table of connection-string keywords: the spellings of the
// first column and the text of the second.
struct ReadmeKeywordRow {
    // Spelled as in the README, without the backticks; a row may give several spellings of one
    // keyword.
    std::vector<std::string> mKeywords;
    std::string              mMeaning;
};

// Reads the README line by line and keeps the table rows under one heading. If the file or the
// heading is not found the result is empty, so callers check for that before they trust a loop
// over it.
std::vector<ReadmeKeywordRow> readmeKeywordRows()
{
    std::ifstream                 sReadme(std::string(ZEPH_SOURCE_DIR) + "/README.md");
    EXPECT_TRUE(sReadme.good());
    std::vector<ReadmeKeywordRow> sRows;
    std::string                   sLine;
    bool                          sInSection = false;
    while (std::getline(sReadme, sLine)) {
        // Each second-level heading switches the section on or off. Deeper headings start with ###
        // and do not match, so they leave it as it is.
        if (sLine.rfind("## ", 0) == 0) {
            sInSection = sLine == "## Connection strings";
            continue;
        }
        // Only rows whose first cell opens with a backtick count, which passes over the table's
        // header, its dashed line and the prose.
        if (!sInSection || sLine.rfind("| `", 0) != 0) {
            continue;
        }
        // The search starts at 1 to step over the row's leading bar, so this is the bar that
        // closes the first cell.
        const size_t     sSecond = sLine.find('|', 1);
        const std::string sCell = sLine.substr(1, sSecond - 1);
        ReadmeKeywordRow sRow;
        // The text up to the third bar. A bar written inside the description would cut it short
        // there.
        sRow.mMeaning = sLine.substr(sSecond + 1, sLine.find('|', sSecond + 1) - sSecond - 1);
        // Takes backticks in pairs, so a cell with `UID`, `USER` yields UID and USER, and the
        // comma between them is ignored.
        for (size_t sOpen = sCell.find('`'); sOpen != std::string::npos; sOpen = sCell.find('`', sOpen + 1)) {
            const size_t sClose = sCell.find('`', sOpen + 1);
            EXPECT_NE(sClose, std::string::npos) << sLine;
            // An unpaired backtick has already failed the test above; leaving the loop keeps npos
            // out of the length computed below.
            if (sClose == std::string::npos) {
                break;
            }
            sRow.mKeywords.push_back(sCell.substr(sOpen + 1, sClose - sOpen - 1));
            // Moves on to the closing backtick, so that the loop's own step looks for the next
            // opening one and does not take the text between two keywords for a keyword.
            sOpen = sClose;
        }
        sRows.push_back(sRow);
    }
    return sRows;
}

std::string upper(std::string aText)
{
    for (char &c : aText) {
        // The cast matters: toupper is undefined for negative values, which a plain char can hold.
        c = (char)std::toupper((unsigned char)c);
    }
    return aText;
}

// A value each keyword takes that changes nothing a connect on loopback TCP needs. "@"
// stands for the server's port.
const std::map<std::string, std::string> kSampleValues = {
    {"DSN", "127.0.0.1"}, {"DATASOURCENAME", "127.0.0.1"},
    {"SERVER", "127.0.0.1"}, {"HOST", "127.0.0.1"}, {"HOSTNAME", "127.0.0.1"}, {"SERVERNAME", "127.0.0.1"},
    {"PORT_NO", "@"}, {"PORT", "@"}, {"CONNTYPE", "TCP"},
    {"UID", "sys"}, {"USER", "sys"}, {"USERID", "sys"}, {"USERNAME", "sys"},
    {"PWD", "manager"}, {"PASSWORD", "manager"},
    {"DATABASE", "mydb"}, {"DBNAME", "mydb"}, {"PRIVILEGE", "SYSDBA"},
    {"LOGIN_TIMEOUT", "30"}, {"TIMEOUT", "30"}, {"CONNECTION_TIMEOUT", "30"},
    {"UNIXDOMAIN_FILEPATH", "/nonexistent/cm-unix"}, {"UNIXDOMAINFILEPATH", "/nonexistent/cm-unix"},
    {"IPC_FILEPATH", "/nonexistent/cm-ipc"}, {"IPCFILEPATH", "/nonexistent/cm-ipc"},
    {"IPCDA_FILEPATH", "/nonexistent/cm-ipcda"}, {"IPCDAFILEPATH", "/nonexistent/cm-ipcda"},
    {"PREFER_IPV6", "OFF"}, {"SOCK_BIND_ADDR", "127.0.0.1"}, {"SOCK_RCVBUF_BLOCK_RATIO", "2"},
    {"SSL_CA", "/nonexistent/ca.pem"}, {"SSL_CAPATH", "/nonexistent"}, {"SSL_CERT", "/nonexistent/cert.pem"},
    {"SSL_KEY", "/nonexistent/key.pem"}, {"SSL_CIPHER", "HIGH"}, {"SSL_VERIFY", "OFF"},
    {"IB_LATENCY", "0"}, {"IB_CONCHKSPIN", "1"},
    {"ALTERNATE_SERVERS", "(127.0.0.1:@)"}, {"ALTERNATESERVERS", "(127.0.0.1:@)"},
    {"LOAD_BALANCE", "OFF"}, {"LOADBALANCE", "OFF"},
    {"CONNECTION_RETRY_COUNT", "1"}, {"CONNECTIONRETRYCOUNT", "1"},
    {"CONNECTION_RETRY_DELAY", "1"}, {"CONNECTIONRETRYDELAY", "1"},
    {"SESSION_FAILOVER", "OFF"}, {"SESSIONFAILOVER", "OFF"},
    {"NLS_USE", "US7ASCII"}, {"IDN_LANG", "US7ASCII"}, {"NLS_NCHAR_LITERAL_REPLACE", "0"},
    {"NLS_CHARACTERSET", "UTF8"}, {"NLS_NCHAR_CHARACTERSET", "UTF16"},
    {"DATE_FORMAT", "YYYY-MM-DD"}, {"DATE_FMT", "YYYY-MM-DD"}, {"DATEFORMAT", "YYYY-MM-DD"},
    {"DEFAULT_DATE_FORMAT", "YYYY-MM-DD"}, {"TIME_ZONE", "+00:00"},
    {"AUTOCOMMIT", "ON"}, {"TXN_ISOLATION", "READ_COMMITTED"}, {"ACCESS_MODE", "READ_WRITE"},
    {"QUERY_TIMEOUT", "60"}, {"FETCH_TIMEOUT", "60"}, {"UTRANS_TIMEOUT", "60"}, {"DDL_TIMEOUT", "60"},
    {"IDLE_TIMEOUT", "60"}, {"EXPLAIN_PLAN", "OFF"}, {"OPTIMIZER_MODE", "COST"},
    {"STACK_SIZE", "1024"}, {"HEADER_DISPLAY_MODE", "0"}, {"GLOBAL_TRANSACTION_LEVEL", "1"},
    {"LOB_CACHE_THRESHOLD", "8192"}, {"MAX_STATEMENTS_PER_SESSION", "100"}, {"APP_INFO", "keywords"},
    {"DEFER_PREPARES", "OFF"}, {"ODBC_COMPATIBILITY", "3"}, {"ODBC_VERSION", "3"}, {"LONGDATACOMPAT", "OFF"},
    {"FORCE_UNLOCK", "0"}, {"PDO_DEFER_PROTOCOLS", "0"}, {"ASYNC_ENABLE", "OFF"},
    {"CONNECTION_POOLING", "OFF"}, {"DISCONNECT_BEHAVIOR", "DISCONNECT"}, {"PACKET_SIZE", "8192"},
    {"TRACELOG", "off"}, {"XA_NAME", "keywords"}, {"XA_LOG_DIR", "/nonexistent"},
    {"SHARD_LINKER_TYPE", "0"}, {"SHARD_NODE_NAME", "node1"}, {"SHARD_CONNTYPE", "TCP"},
    {"SHARD_SESSION_TYPE", "0"}, {"SHARD_PIN", "0"}, {"SHARD_META_NUMBER", "0"}, {"SHARD_CLIENT", "0"},
    {"URL", "zephalon://127.0.0.1"}, {"URI", "zephalon://127.0.0.1"}, {"METADATA_ID", "1"},
    {"GPKICONFDIR", "/nonexistent"}, {"GPKIWORKDIR", "/nonexistent"}, {"USERCERT", "/nonexistent/cert"},
    {"USERKEY", "/nonexistent/key"}, {"USERAID", "aid"}, {"USERPASSWD", "secret"},
};

}  // namespace

// The README's table of connection-string keywords is the user's copy of the keyword
// map: its first column names every spelling the map accepts, and nothing else.
TEST(ulnConnAttrTable, TheReadmeTableListsEveryKeyword)
{
    std::set<std::string> sListed;  // lower case, as the map holds them
    for (const ReadmeKeywordRow &sRow : readmeKeywordRows()) {
        // A copy, because it is put into lower case below; the lookup before that sees the
        // README's own spelling.
        for (std::string sKeyword : sRow.mKeywords) {
            // First direction: whatever the README lists, the driver must read.
            EXPECT_NE(ulnGetConnAttrIDfromKEYWORD(sKeyword.c_str(), (int32_t)sKeyword.size()), ULN_CONN_ATTR_MAX)
                << "the README lists " << sKeyword << ", which the driver does not read";
            for (char &c : sKeyword) {
                c = (char)std::tolower((unsigned char)c);
            }
            sListed.insert(sKeyword);
        }
    }
    // Without rows the loop above checks nothing, so an empty result is reported as a missing
    // table.
    ASSERT_FALSE(sListed.empty()) << "no table under \"## Connection strings\"";
    // Second direction: each spelling in the map, up to the row with the null key, must have been
    // listed.
    for (const ulnConnAttrMap *sEntry = gUlnConnAttrMap_KEYWORD; sEntry->mKey != nullptr; sEntry++) {
        EXPECT_EQ(sListed.count(sEntry->mKey), 1u) << "the README's table misses the keyword " << sEntry->mKey;
    }
}

// Each row of the README's keyword table says what a connect with its keyword does: the
// connect fails with HYC00 ("fails the connect with HYC00"), succeeds with the warning
// 01S02 ("warns 01S02"), or is accepted. Every spelling of every row is connected with.
TEST(ulnConnAttrTable, EachReadmeRowSaysWhatAConnectWithItsKeywordDoes)
{
    void *sEnv = nullptr;
    ASSERT_EQ(ulnAllocHandle(SQL_HANDLE_ENV, nullptr, &sEnv), SQL_SUCCESS);
    // A server on loopback answers the connects, so the result codes come from real connection
    // attempts and not from parsing the string alone.
    zeph::test::ZephSqlServer sServer(zeph::test::SqlServerConfig{});
    ASSERT_TRUE(sServer.start()) << sServer.error();
    const std::string sPort = std::to_string(sServer.port());
    const std::vector<ReadmeKeywordRow> sRows = readmeKeywordRows();
    ASSERT_FALSE(sRows.empty());
    size_t sRefused = 0;
    for (const ReadmeKeywordRow &sRow : sRows) {
        // The README's wording decides what is expected. The two phrases are matched literally,
        // and a row with neither must connect without a warning, so rephrasing one changes this
        // test.
        const bool sFails = sRow.mMeaning.find("fails the connect with HYC00") != std::string::npos;
        const bool sWarns = sRow.mMeaning.find("warns 01S02") != std::string::npos;
        sRefused += sFails ? 1 : 0;
        for (const std::string &sKeyword : sRow.mKeywords) {
            SCOPED_TRACE(sKeyword);
            // The sample keys are upper case, hence upper(). A keyword added to the README needs a
            // sample value too, or the test stops here.
            auto sSample = kSampleValues.find(upper(sKeyword));
            ASSERT_NE(sSample, kSampleValues.end()) << "no value to connect with for " << sKeyword;
            std::string sValue = sSample->second;
            // Replaces each @ in turn; the port is all digits, so no new @ appears and the loop
            // ends.
            for (size_t sAt; (sAt = sValue.find('@')) != std::string::npos;) {
                sValue.replace(sAt, 1, sPort);
            }
            // The keyword under test follows a set that connects by itself. Where it repeats one
            // of those, as PORT does with PORT_NO, the sample has the same value, so either may
            // win.
            const std::string sText =
                "SERVER=127.0.0.1;PORT_NO=" + sPort + ";UID=sys;PWD=manager;" + sKeyword + "=" + sValue;
            // Each spelling gets a new connection handle, so that no attribute or diagnostic
            // carries over from the one before.
            void *sDbc = nullptr;
            ASSERT_EQ(ulnAllocHandle(SQL_HANDLE_DBC, sEnv, &sDbc), SQL_SUCCESS);
            const int16_t sRc = ulnDriverConnect(static_cast<ulnDbc *>(sDbc), sText.c_str(), SQL_NTS, nullptr, 0,
                                                 nullptr);
            // Read straight after the connect, because a later call on the handle may replace its
            // diagnostics.
            const std::string sState = zeph::test::diagState(sDbc);
            if (sFails) {
                EXPECT_EQ(sRc, SQL_ERROR) << sText;
                EXPECT_EQ(sState, "HYC00") << sText;
            } else if (sWarns) {
                EXPECT_EQ(sRc, SQL_SUCCESS_WITH_INFO) << sText;
                EXPECT_EQ(sState, "01S02") << sText;
            } else {
                EXPECT_EQ(sRc, SQL_SUCCESS) << sText << ": " << sState;
            }
            // Covers success with a warning as well. A connection must be closed before its handle
            // is freed, and after a refused connect there is nothing to close.
            if (SQL_SUCCEEDED(sRc)) {
                EXPECT_EQ(ulnDisconnect(static_cast<ulnDbc *>(sDbc)), SQL_SUCCESS);
            }
            EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_DBC, sDbc), SQL_SUCCESS);
        }
    }
    // The table has rows of each kind: a parser that found no claim would pass vacuously.
    EXPECT_GT(sRefused, 0u);
    // By now each connection has been closed and its handle freed; the environment goes last
    // because the connection handles were allocated from it.
    sServer.stop();
    EXPECT_EQ(ulnFreeHandle(SQL_HANDLE_ENV, sEnv), SQL_SUCCESS);
}
