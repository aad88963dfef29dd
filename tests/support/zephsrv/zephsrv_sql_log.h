// A log of the SQL mode that tests read (requests, session requests, XA requests): only
// its most recent lines are kept, so a server that runs for long does not grow with
// every request. The owner's mutex guards it. Test support only.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

namespace zeph::test::sql {

// Far more than any test reads between two clears; the oldest line goes first.
constexpr size_t kSqlLogLines = 10000;

class SqlLog {
public:
    void add(std::string aLine)
    {
        if (mLines.size() >= kSqlLogLines) {
            mLines.pop_front();
        }
        mLines.push_back(std::move(aLine));
    }
    std::vector<std::string> lines() const { return {mLines.begin(), mLines.end()}; }
    void                     clear() { mLines.clear(); }

private:
    std::deque<std::string> mLines;
};

} // namespace zeph::test::sql
