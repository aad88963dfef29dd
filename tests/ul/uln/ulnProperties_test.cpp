// Client properties with a temporary home: defaults, the properties file, the
// environment over it, "?" expansion and the cut of a long path.
#include "ul/uln/ulnProperties.h"

#include "support/zeph_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// These are cleared before and after each test. A variable that ulnPropertiesCreate reads but that
// is absent here would let the environment of whoever runs the tests change the results, so the
// list has to grow with the properties.
const char *const kVariables[] = {
    "ZEPHALON_HOME",
    "ZEPHALON_UNIXDOMAIN_FILEPATH",
    "ZEPHALON_IPC_FILEPATH",
    "ZEPHALON_IPCDA_FILEPATH",
    "ZEPHALON_IPCDA_CLIENT_SLEEP_TIME",
    "ZEPHALON_IPCDA_CLIENT_EXPIRE_COUNT",
    "ZEPHALON_IPCDA_CLIENT_MESSAGEQ_TIMEOUT",
};

class Properties : public ::testing::Test {
protected:
    // The home directory is prepared but ZEPHALON_HOME is not set; a test that wants it sets it
    // itself. The conf directory starts without a properties file, so defaults apply until
    // writeConf() is called.
    void SetUp() override
    {
        clearEnvironment();
        mHome = mDir.path().string();
        std::filesystem::create_directories(mDir.path() / "conf");
    }
    void TearDown() override
    {
        ulnPropertiesDestroy(&mProps);
        // The environment belongs to the whole process, so values left behind would reach the
        // tests that run later.
        clearEnvironment();
    }
    static void clearEnvironment()
    {
        for (const char *sName : kVariables) {
            unsetenv(sName);
        }
    }
    void writeConf(const std::string &aText) { mDir.write("conf/zephalon.properties", aText); }
    std::string text(const vqp_str_t &aStr) { return ulnPropertiesText(&aStr); }

    zeph::test::TempDir mDir;
    std::string         mHome;
    // Zeroed at the start because TearDown() destroys it even when a test never filled it, as in
    // the test that uses its own structs.
    ulnProperties       mProps = {};
};

TEST_F(Properties, HomeGivesDefaultPathsAndTimings)
{
    setenv("ZEPHALON_HOME", mHome.c_str(), 1);
    ulnPropertiesCreate(&mProps);
    EXPECT_EQ(text(mProps.mHomeDir), mHome);
    EXPECT_EQ(text(mProps.mConfFilePath), mHome + "/conf/zephalon.properties");
    EXPECT_EQ(text(mProps.mUnixdomainFilepath), mHome + "/trc/cm-unix");
    EXPECT_EQ(text(mProps.mIpcFilepath), mHome + "/trc/cm-ipc");
    EXPECT_EQ(text(mProps.mIPCDAFilepath), mHome + "/trc/cm-ipcda");
    EXPECT_EQ(mProps.mIPCDASleepTime, 400u);
    EXPECT_EQ(mProps.mIPCDAExpireCount, 0u);
    EXPECT_EQ(mProps.mIPCDAMessageQTimeout, 100u);
}

// Without a home the paths stay empty, instead of becoming a bare "/trc/cm-ipc" at the file
// system's root. The timings do not depend on the home and keep their defaults.
TEST_F(Properties, NoHomeLeavesPathsEmptyWithSaneTimings)
{
    ulnPropertiesCreate(&mProps);
    EXPECT_EQ(text(mProps.mHomeDir), "");
    EXPECT_EQ(text(mProps.mIpcFilepath), "");
    EXPECT_EQ(mProps.mIPCDASleepTime, 400u);
    EXPECT_EQ(mProps.mIPCDAExpireCount, 0u);
    EXPECT_EQ(mProps.mIPCDAMessageQTimeout, 100u);
}

// Values are settled in layers: the default, then the file, then the environment. The sleep time
// goes from 400 to the file's 250 and ends at 5000, while the message queue timeout goes from 100
// to 7 and stays there, as its variable is empty.
TEST_F(Properties, FileValuesExpandAndEnvironmentWins)
{
    writeConf("IPC_FILEPATH = \"?/sock/ipc\"\n"
              "UNIXDOMAIN_FILEPATH = \"/abs/unix\"\n"
              "IPCDA_FILEPATH = \"\"\n"
              "IPCDA_CLIENT_SLEEP_TIME = 250\n"
              "IPCDA_CLIENT_EXPIRE_COUNT = 5000000\n"   // above its maximum: the default stays
              "IPCDA_CLIENT_MESSAGEQ_TIMEOUT = 7\n");
    setenv("ZEPHALON_HOME", mHome.c_str(), 1);
    setenv("ZEPHALON_UNIXDOMAIN_FILEPATH", "?/env/unix", 1);
    setenv("ZEPHALON_IPCDA_CLIENT_SLEEP_TIME", "5000", 1);   // the file's bound does not apply
    // A negative number from the environment becomes 0 instead of wrapping round to a huge
    // unsigned value.
    setenv("ZEPHALON_IPCDA_CLIENT_EXPIRE_COUNT", "-3", 1);
    setenv("ZEPHALON_IPCDA_CLIENT_MESSAGEQ_TIMEOUT", "", 1); // empty: ignored
    ulnPropertiesCreate(&mProps);
    EXPECT_EQ(text(mProps.mIpcFilepath), mHome + "/sock/ipc");
    EXPECT_EQ(text(mProps.mUnixdomainFilepath), mHome + "/env/unix");
    EXPECT_EQ(text(mProps.mIPCDAFilepath), mHome + "/trc/cm-ipcda");  // empty entry keeps the default
    EXPECT_EQ(mProps.mIPCDASleepTime, 5000u);
    EXPECT_EQ(mProps.mIPCDAExpireCount, 0u);
    EXPECT_EQ(mProps.mIPCDAMessageQTimeout, 7u);
}

TEST_F(Properties, EnvironmentNumbersReadTheirLeadingDigits)
{
    struct Case {
        const char *mValue;
        uint32_t    mExpected;
    };
    // Reading skips a leading blank and stops at the first character that is no digit. A text
    // without digits gives 0, not the default of 400, and a number beyond 32 bits stops at
    // UINT32_MAX.
    const Case sCases[] = {{"12abc", 12}, {"abc", 0}, {"-1", 0}, {" 42", 42}, {"99999999999", UINT32_MAX}};
    for (const Case &sCase : sCases) {
        setenv("ZEPHALON_IPCDA_CLIENT_SLEEP_TIME", sCase.mValue, 1);
        // Every case gets its own zeroed struct and destroys it again, so no value is carried over
        // from the case before.
        ulnProperties sProps = {};
        ulnPropertiesCreate(&sProps);
        EXPECT_EQ(sProps.mIPCDASleepTime, sCase.mExpected) << sCase.mValue;
        ulnPropertiesDestroy(&sProps);
    }
}

TEST_F(Properties, ExpandIntoABufferCutsAndTerminates)
{
    setenv("ZEPHALON_HOME", mHome.c_str(), 1);
    ulnPropertiesCreate(&mProps);
    char sBuffer[1024];
    // The "?" grows into the home path, so the result is longer than 2000 characters. The buffer
    // takes the first 1023 plus the terminator, and the cut still counts as success (0).
    std::string sLong = "?" + std::string(2000, 'x');
    ASSERT_EQ(ulnPropertiesExpandValues(&mProps, sBuffer, sizeof(sBuffer), sLong.c_str(), (int32_t)sLong.size()), 0);
    EXPECT_EQ(std::string(sBuffer), (mHome + std::string(2000, 'x')).substr(0, 1023));

    ASSERT_EQ(ulnPropertiesExpandValues(&mProps, sBuffer, sizeof(sBuffer), "a?b?", 4), 0);
    EXPECT_EQ(std::string(sBuffer), "a" + mHome + "b" + mHome);
    // A length of 0 is a valid empty value and gives an empty string. A buffer size of 0 is an
    // error, as not even the terminator would fit.
    ASSERT_EQ(ulnPropertiesExpandValues(&mProps, sBuffer, sizeof(sBuffer), "abc", 0), 0);
    EXPECT_STREQ(sBuffer, "");
    EXPECT_EQ(ulnPropertiesExpandValues(&mProps, sBuffer, 0, "abc", 3), -1);
    EXPECT_EQ(ulnPropertiesExpandValues(nullptr, sBuffer, 8, "abc", 3), -1);
    char sSmall[4];
    // Four bytes hold "abc" and the terminator, so the cut applies to plain text as well as to an
    // expanded "?".
    ASSERT_EQ(ulnPropertiesExpandValues(&mProps, sSmall, sizeof(sSmall), "abcdef", 6), 0);
    EXPECT_STREQ(sSmall, "abc");
}

}  // namespace
