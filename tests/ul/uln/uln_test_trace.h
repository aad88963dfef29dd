// The driver trace log during a test: switched on at a level into files of a temporary
// directory while a TraceCapture lives, and read back as one text.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/zeph_test_support.h"
#include "ul/uln/ulnTraceLog.h"

namespace zeph::test {

class TraceCapture {
public:
    // aLevel as the trace level keyword reads it ("low", "mid", "high").
    explicit TraceCapture(const char *aLevel)
    {
        const std::string sPrefix = (mDir.path() / "trc").string();
        setenv("ZEPHALON_CLI_TRCLOG_LEVEL", aLevel, 1);
        setenv("ZEPHALON_CLI_TRCLOG_FILE", sPrefix.c_str(), 1);
        ulnInitTraceLog();
    }
    ~TraceCapture() { stop(); }
    TraceCapture(const TraceCapture &) = delete;
    TraceCapture &operator=(const TraceCapture &) = delete;

    // Switches the trace off and returns everything it wrote.
    std::string finish()
    {
        stop();
        std::string sText;
        for (const auto &sEntry : std::filesystem::directory_iterator(mDir.path())) {
            std::ifstream     sIn(sEntry.path());
            std::stringstream sAll;
            sAll << sIn.rdbuf();
            sText += sAll.str();
        }
        return sText;
    }

private:
    void stop()
    {
        if (!mStopped) {
            unsetenv("ZEPHALON_CLI_TRCLOG_LEVEL");
            unsetenv("ZEPHALON_CLI_TRCLOG_FILE");
            ulnInitTraceLog();
            mStopped = true;
        }
    }

    TempDir mDir;
    bool    mStopped = false;
};

} // namespace zeph::test
