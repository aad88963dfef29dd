// Passwords that a connection text must carry whole: each has a character or a shape the
// connection-string reader treats specially (a pair's end, blanks it trims, the openers
// of enclosed values, the brace form's own closing character). Every channel that writes
// a password into a connection text logs in with each of them; the test server checks it.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace zeph::test {

inline const std::vector<std::string> &awkwardPasswords()
{
    static const std::vector<std::string> sPasswords = {
        "man;ager",       " lead",       "trail ",   "\tboth ", "{ab}",       "{ab",    "a}b",
        "}",              "}}{{",        "{a;b}}",   "\"quoted\"", "a\"b;c",  "(paren)", "(a!b)",
        "[bracket]",      "x;UID=other", "a=b",      "p;CONNTYPE=9;DSN=elsewhere",
    };
    return sPasswords;
}

// One user per password, "u0", "u1", ..., so that one server checks every case.
inline std::vector<std::pair<std::string, std::string>> awkwardPasswordUsers()
{
    std::vector<std::pair<std::string, std::string>> sUsers;
    for (size_t i = 0; i < awkwardPasswords().size(); i++) {
        sUsers.emplace_back("u" + std::to_string(i), awkwardPasswords()[i]);
    }
    return sUsers;
}

} // namespace zeph::test
