// The data-source file: where it is found, how its lines read, the dumps, and the
// text-cleaning and URL helpers.
#include "ul/uln/ulnDataSource.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/zeph_test_support.h"
#include "ul/uln/ulnConnAttribute.h"

namespace {

using zeph::test::TempDir;

// Each test gets a fresh HOME, no ZEPHALON_HOME and a working directory of its own; the
// loaded file is unloaded at the end.
class DataSourceFile : public ::testing::Test {
protected:
    // HOME is pointed at a directory that holds no file until a test writes one. The old variables
    // and the old working directory are read before they are changed, since TearDown can only put
    // back what was saved here.
    void SetUp() override
    {
        saveVariable("HOME", &mHome);
        saveVariable("ZEPHALON_HOME", &mZephHome);
        setenv("HOME", (mDir.path() / "home").c_str(), 1);
        unsetenv("ZEPHALON_HOME");
        std::filesystem::create_directories(mDir.path() / "home");
        std::filesystem::create_directories(mDir.path() / "zhome" / "conf");
        std::filesystem::create_directories(mDir.path() / "cwd");
        mOldCwd = std::filesystem::current_path();
        std::filesystem::current_path(mDir.path() / "cwd");
    }
    // Unloads only when load() succeeded, then leaves the test's directory before mDir is
    // destroyed with the fixture, so the process does not stay inside it.
    void TearDown() override
    {
        if (mLoaded) {
            ulnConfigFileUnLoad();
        }
        std::filesystem::current_path(mOldCwd);
        restoreVariable("HOME", mHome);
        restoreVariable("ZEPHALON_HOME", mZephHome);
    }
    // The flag tells an unset variable from one set to an empty text. The value is copied because
    // the pointer from getenv may go stale at the next setenv.
    static void saveVariable(const char *aName, std::pair<bool, std::string> *aSaved)
    {
        const char *sValue = std::getenv(aName);
        *aSaved = {sValue != nullptr, sValue != nullptr ? sValue : ""};
    }
    // A variable that was unset is removed again rather than set to an empty text, so later tests
    // see the environment as it was.
    static void restoreVariable(const char *aName, const std::pair<bool, std::string> &aSaved)
    {
        if (aSaved.first) {
            setenv(aName, aSaved.second.c_str(), 1);
        } else {
            unsetenv(aName);
        }
    }
    // aWhere is relative to the test's own directory: "home", "cwd" or "zhome/conf", which SetUp
    // has already created.
    void write(const std::string &aWhere, const std::string &aText)
    {
        mDir.write(aWhere + "/" ULN_CONFIG_FILE_NAME, aText);
    }
    // A failed ASSERT here returns from this helper only, so the calling test goes on, and mLoaded
    // stays false to keep TearDown from unloading.
    void load()
    {
        ASSERT_EQ(ulnConfigFileLoad(), 0);
        mLoaded = true;
    }
    // The entries of a data source as "KEYWORD=value" lines; "none" when it does not exist.
    static std::string entries(const char *aName)
    {
        ulnDataSource *sDataSource = ulnConfigFileGetDataSource(aName);
        if (sDataSource == nullptr) {
            return "none";
        }
        std::string sText;
        // The list is circular and its head sits inside the data source itself: the walk ends on
        // coming back to the head, and an empty section gives an empty text, not "none".
        for (vqlListNode *sNode = sDataSource->mConnAttrList.mNext; sNode != &sDataSource->mConnAttrList;
             sNode = sNode->mNext) {
            auto *sEntry = static_cast<ulnDataSourceConnAttr *>(sNode->mData);
            // The keyword comes from the attribute's id, so it shows the library's spelling and
            // not the file's: "Port_No" prints as PORT_NO and "SERVER" as Server.
            sText += std::string(ulnGetConnAttrKEYWORDfromConnAttrId(sEntry->mConnAttrID)) + "=" + sEntry->mValue + ";";
        }
        return sText;
    }

    TempDir                      mDir;
    std::filesystem::path        mOldCwd;
    std::pair<bool, std::string> mHome, mZephHome;
    bool                         mLoaded = false;
};

TEST_F(DataSourceFile, IsTakenFromTheFirstLocationThatOpens)
{
    // The three files hold the same section with different values, so the DSN that comes back
    // tells which file was read.
    write("zhome/conf", "[src]\nDSN=zephalon_home\n");
    write("home", "[src]\nDSN=home\n");
    write("cwd", "[src]\nDSN=working_directory\n");

    setenv("ZEPHALON_HOME", (mDir.path() / "zhome").c_str(), 1);
    load();
    EXPECT_EQ(entries("src"), "DSN=zephalon_home;");
    // Lookups take a name alone and search what is loaded, so each load is undone before the next
    // to leave nothing of the earlier file behind.
    ulnConfigFileUnLoad();

    // ZEPHALON_HOME without conf/zephalon_cli.ini: the home directory's file.
    std::filesystem::remove(mDir.path() / "zhome/conf" / ULN_CONFIG_FILE_NAME);
    load();
    EXPECT_EQ(entries("src"), "DSN=home;");
    ulnConfigFileUnLoad();

    // Neither: the working directory's.
    unsetenv("HOME");
    // The file under home still exists here, but with HOME unset it cannot be reached, which
    // leaves the working directory.
    unsetenv("ZEPHALON_HOME");
    load();
    EXPECT_EQ(entries("src"), "DSN=working_directory;");
    ulnConfigFileUnLoad();

    // With no file in reach, loading still returns 0 and there are simply no data sources; a
    // missing file is no error.
    std::filesystem::remove(mDir.path() / "cwd" / ULN_CONFIG_FILE_NAME);
    load();
    EXPECT_EQ(entries("src"), "none");
}

TEST_F(DataSourceFile, ReadsSectionsAndEntriesLineByLine)
{
    // Blanks and tabs are dropped even inside a value, and the text from the last '#' on is cut:
    // "21 000 # test" gives 21000 and "scott#1#2" gives scott#1. The entry ahead of the first
    // section, the unknown keyword and the line without an equals sign leave no trace.
    write("home",
          "DSN=before_any_section\n"
          "# a comment\n"
          "\n"
          "   [ prod ]\n"
          "Port_No = 21 000 # test\n"
          "DATE_FORMAT=YYYY MM DD\n"
          "UID=scott#1#2\n"
          "unknown_key=1\n"
          "a line without equals\n"
          "  # indented comment\n"
          "\tSERVER=\thost\t\r\n"
          "[prod db]\n"
          "PWD=x\n"
          "[no closing bracket\n"
          "NLS_USE=UTF8\n"
          "[prod]\n"
          "PORT_NO=1\n"
          "[Prod]\n"
          "PORT_NO=2\n"
          "[empty]\n");
    load();
    EXPECT_EQ(entries("prod"), "PORT_NO=21000;DATE_FORMAT=YYYYMMDD;UID=scott#1;Server=host;");
    // "[prod db]" names prod, seen before: its entries and those after the bad header go.
    EXPECT_EQ(entries("Prod"), "PORT_NO=2;");
    // An existing section without entries reads as an empty text, and names are matched with their
    // case: prod and Prod are two sources, while PROD is none.
    EXPECT_EQ(entries("empty"), "");
    EXPECT_EQ(entries("PROD"), "none");
    EXPECT_EQ(ulnConfigFileGetDataSource(nullptr), nullptr);
}

TEST_F(DataSourceFile, SkipsALineTooLongForTheBufferWhole)
{
    // Each over-long line's tail, read on its own, would open a section or add an entry.
    std::string sPad(ULN_CONFIG_FILE_LINE_SIZE - 1, 'x');
    // The UID line is the longest that fits: 4 bytes of "UID=" and SIZE - 5 of value make SIZE -
    // 1, leaving one byte for the terminator. The NLS_USE value alone spans three buffers, so
    // skipping must go on until the line feed. The last line has no line feed and still counts.
    write("home", "[prod]\n"
                  "APP_INFO=" + sPad + "[evil]\n"
                  "PORT_NO=1\n"
                  "APP_INFO=" + sPad + "PORT_NO=31337\n"
                  "UID=" + std::string(ULN_CONFIG_FILE_LINE_SIZE - 5, 'u') + "\n"
                  "NLS_USE=" + std::string(ULN_CONFIG_FILE_LINE_SIZE * 3, 'n') + "\n"
                  "DSN=last");
    load();
    EXPECT_EQ(ulnConfigFileGetDataSource("evil"), nullptr);
    // The line that fills the buffer to its last byte but its line feed still counts.
    EXPECT_EQ(entries("prod"), "PORT_NO=1;UID=" + std::string(ULN_CONFIG_FILE_LINE_SIZE - 5, 'u') + ";DSN=last;");
}

TEST_F(DataSourceFile, DumpsEverySourceWithoutPasswords)
{
    write("home", "[a]\nUID=scott\nPWD=tiger\nUSERPASSWD=lion\n[b]\nPORT_NO=5\n");
    load();
    testing::internal::CaptureStdout();
    ulnConfigFileDumpFromName("a");
    std::string sOne = testing::internal::GetCapturedStdout();
    EXPECT_EQ(sOne, " DataSource:a\nAttribute:UID,Value:scott\nAttribute:PWD,Value:" ULN_PASSWORD_MASK
                    "\nAttribute:USERPASSWD,Value:" ULN_PASSWORD_MASK "\n");

    // An unknown name and a null one are dumped within one capture, so neither may print anything.
    testing::internal::CaptureStdout();
    ulnConfigFileDumpFromName("missing");
    ulnConfigFileDumpFromName(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    testing::internal::CaptureStdout();
    ulnConfigFileDump();
    std::string sAll = testing::internal::GetCapturedStdout();
    // The dump of one source must appear unchanged inside the dump of all, so both keep the same
    // layout and the same mask.
    EXPECT_NE(sAll.find(sOne), std::string::npos) << sAll;
    EXPECT_NE(sAll.find(" DataSource:b\nAttribute:PORT_NO,Value:5\n"), std::string::npos) << sAll;
    EXPECT_EQ(sAll.find("tiger"), std::string::npos);
    EXPECT_EQ(sAll.find("lion"), std::string::npos);
}

// The README shows the file's format with an example section; read as the file, it gives
// the section it shows, every line an entry of its keyword and value.
TEST_F(DataSourceFile, TheReadmesExampleSectionReadsAsShown)
{
    std::ifstream            sReadme(std::string(ZEPH_SOURCE_DIR) + "/README.md");
    std::vector<std::string> sLines;  // the example, without its indent
    std::string              sLine;
    bool                     sInSection = false;
    size_t                   sIndent = 0;
    // Collecting starts at the first "[name]" line indented by four or more blanks under the
    // heading. It goes on while lines have that same indent and stops at the first one that
    // differs.
    while (std::getline(sReadme, sLine)) {
        if (sLine.rfind("## ", 0) == 0) {
            sInSection = sLine == "## Connection strings";
        } else if (sInSection && sLines.empty()) {
            sIndent = sLine.find_first_not_of(' ');
            // The test against npos comes first, so back() is never called on an empty line.
            if (sIndent != std::string::npos && sIndent >= 4 && sLine[sIndent] == '[' && sLine.back() == ']') {
                sLines.push_back(sLine.substr(sIndent));
            }
        } else if (sInSection && sLine.size() > sIndent && sLine.find_first_not_of(' ') == sIndent) {
            sLines.push_back(sLine.substr(sIndent));
        } else if (!sLines.empty()) {
            break;
        }
    }
    // Needs the header and at least one entry. A README that cannot be opened also ends up here,
    // with no lines at all.
    ASSERT_GE(sLines.size(), 2u) << "no example section under \"## Connection strings\"";
    std::string sFile, sShown;
    for (size_t i = 0; i < sLines.size(); i++) {
        sFile += sLines[i] + "\n";
        if (i > 0) {
            const size_t sEquals = sLines[i].find('=');
            ASSERT_NE(sEquals, std::string::npos) << sLines[i];
            const std::string sKeyword = sLines[i].substr(0, sEquals);
            const uint32_t    sId = ulnGetConnAttrIDfromKEYWORD(sKeyword.c_str(), (int32_t)sKeyword.size());
            // ULN_CONN_ATTR_MAX is what the lookup gives for a keyword it does not know, so a
            // misspelt key in the README fails here by name.
            ASSERT_NE(sId, (uint32_t)ULN_CONN_ATTR_MAX) << sLines[i];
            // The value is expected exactly as printed, so the example can hold nothing that
            // reading would strip, such as a blank or a '#' inside a value.
            sShown += std::string(ulnGetConnAttrKEYWORDfromConnAttrId(sId)) + "=" + sLines[i].substr(sEquals + 1) + ";";
        }
    }
    write("home", sFile);
    load();
    const std::string sName = sLines[0].substr(1, sLines[0].size() - 2);
    EXPECT_EQ(entries(sName.c_str()), sShown) << sFile;
}

TEST(UlnUrlText, CleansKeywordsValuesAndLeads)
{
    struct Case {
        char *(*mFn)(char *);
        const char *mIn;
        const char *mOut;
    };
    // In a value the outer quotes or braces go and a tab inside them stays, while one outside is
    // dropped. Within braces the first '}' closes the group, so a later one is kept, as is a '}'
    // that nothing opened.
    const Case kCases[] = {
        {urlCleanKeyWord, " a b\tc ", "abc"},
        {urlCleanValue, "\"a\tb\"\tc", "a\tbc"},
        {urlCleanValue, "{x\"y{z}w}", "x\"y{zw}"},
        {urlCleanValue, "\"a{b", "ab"},
        {urlCleanValue, "}plain", "}plain"},
        {urlCleanLead, " \t\"{host", "host"},
    };
    for (const Case &sCase : kCases) {
        // The functions write into the text they are given, so each case works on a copy and not
        // on the literal.
        std::string sText = sCase.mIn;
        EXPECT_STREQ(sCase.mFn(sText.data()), sCase.mOut) << sCase.mIn;
    }
    EXPECT_EQ(urlCleanKeyWord(nullptr), nullptr);
    EXPECT_EQ(urlCleanValue(nullptr), nullptr);
    EXPECT_EQ(urlCleanLead(nullptr), nullptr);
    EXPECT_EQ(ulnSetConnAttrUrl(), -1);
}

TEST(UlnUrlText, SplitsAUrlIntoItsParts)
{
    struct Case {
        const char *mIn;
        int32_t     mResult;
        const char *mParts[ULN_URL_PART_COUNT];
    };
    const Case kCases[] = {
        {"HTTP://host:80/p/q?x=1#frag", 0, {"http", "host:80", "/p/q", "x=1", "frag"}},
        {" \"{zeph:/path only", 0, {"zeph", nullptr, "/path", nullptr, nullptr}},
        {"a:", 0, {"a", nullptr, nullptr, nullptr, nullptr}},
        {"a://h?#", 0, {"a", "h", nullptr, "", ""}},
        {"a:p'q", 0, {"a", nullptr, "p", nullptr, nullptr}},
        {":x", -1, {}},
        {"host/a:b", -1, {}},
        {"noscheme", -1, {}},
    };
    for (const Case &sCase : kCases) {
        std::string sText = sCase.mIn;
        // Left unset on purpose of the check below: the parts are compared after a refusal too, so
        // urlParse has to set every one to null even when it returns -1.
        char       *sParts[ULN_URL_PART_COUNT];
        EXPECT_EQ(urlParse(sText.data(), sParts), sCase.mResult) << sCase.mIn;
        for (int i = 0; i < ULN_URL_PART_COUNT; i++) {
            if (sCase.mParts[i] == nullptr) {
                EXPECT_EQ(sParts[i], nullptr) << sCase.mIn << " part " << i;
            } else {
                ASSERT_NE(sParts[i], nullptr) << sCase.mIn << " part " << i;
                EXPECT_STREQ(sParts[i], sCase.mParts[i]) << sCase.mIn << " part " << i;
            }
        }
    }
}

}  // namespace
