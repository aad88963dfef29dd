// The configuration-file reader: small files in a temporary directory against
// one definition table, with every callback and message recorded.

#include "core/vql/vql.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "support/zeph_test_support.h"

namespace {

// Row ids carry the row's type in their hundreds so the recorder can print values.
enum {
    // Dividing an id by 100 selects the branch in recordValue that reads the value: ID_PORT is
    // 304, 304 / 100 is 3, so the value is read as a uint32_t. A new id has to sit in the hundred
    // that matches its row's type, or the recorder reads through a pointer of the wrong type.
    ID_BOOL = 101,
    ID_BLIST = 102,
    ID_INT = 201,
    ID_SLIST = 202,
    ID_UINT = 301,
    ID_ULIST = 302,
    ID_LIST = 303,
    ID_PORT = 304,
    ID_SLONG = 401,
    ID_ULONG = 501,
    ID_STR = 601,
    ID_NULLSTR = 602,
    ID_ONE = 603,
    ID_NAME = 604,
    ID_X = 605,
    ID_BOX = 701,
    ID_DEEP = 702,
    ID_GROUPS = 703,
    // Numbered in the 200s because the INNER row is a signed integer, although the key lives
    // inside BOX.
    ID_INNER = 203,
};

struct Recorder {
    // Entries have the form path=value@line, such as "box.inner=3@2", with "dflt" in place of the
    // line for a default.
    std::vector<std::string> mValues;
    std::vector<std::string> mErrors;
    // Off by default, so that a case lists just what its text assigns and not every top-level row
    // it leaves out.
    bool mShowDefaults = false;
    // A negative number switches the limit off. The value that reaches the limit is still
    // recorded, because the check follows the push.
    int mStopAfterValues = -1;  // answer nonzero at this many values
    // recordError returns this for each message. Zero lets the load go on after a semantic error,
    // while nonzero ends it with ECANCELED.
    int32_t mErrorAnswer = 0;
    std::string mPathPrefix;    // stripped from messages
};

std::string text(const vqp_str_t *aStr)
{
    if (aStr == nullptr || aStr->mString == nullptr) {
        return "(null)";
    }
    // A negative length marks a zero-terminated string. Otherwise exactly mLength bytes are taken,
    // so text that follows in the same buffer stays out.
    return aStr->mLength >= 0 ? std::string(aStr->mString, (size_t)aStr->mLength)
                              : std::string(aStr->mString);
}

// aKeys holds the path from the outermost key inwards, and entry aDepth - 1 is the key that
// receives the value. Returning nonzero asks vqlConfLoad to stop.
int32_t recordValue(uint32_t aDepth, vqlConfKey *aKeys, uint32_t aLine, void *aValue, void *aUser)
{
    Recorder *sRec = (Recorder *)aUser;
    // Top-level defaults only when asked for; those of groups always show.
    if (aLine == VQL_CONF_LINE_DEFAULT && aDepth == 1 && !sRec->mShowDefaults) {
        return 0;
    }
    std::string sOut;
    for (uint32_t i = 0; i < aDepth; i++) {
        // Names are printed as they arrive. A key from the file keeps the file's spelling and a
        // default carries the table's, which is why one entry can read groups.NAME=anon@dflt.
        sOut += (i > 0 ? "." : "") + text(&aKeys[i].mName);
    }
    int32_t sId = aKeys[aDepth - 1].mID;
    char sBuf[64];
    switch (sId / 100) {
    case 1:
        // A value from the file is one byte; a default is the row's int field.
        snprintf(sBuf, sizeof(sBuf), "%d",
                 aLine == VQL_CONF_LINE_DEFAULT ? *(int32_t *)aValue : *(uint8_t *)aValue);
        break;
    case 2:
        snprintf(sBuf, sizeof(sBuf), "%" PRId32, *(int32_t *)aValue);
        break;
    case 3:
        snprintf(sBuf, sizeof(sBuf), "%" PRIu32, *(uint32_t *)aValue);
        break;
    case 4:
        snprintf(sBuf, sizeof(sBuf), "%" PRId64, *(int64_t *)aValue);
        break;
    case 5:
        snprintf(sBuf, sizeof(sBuf), "%" PRIu64, *(uint64_t *)aValue);
        break;
    default:
        // Strings end up here, as does any id outside 100 to 599. The buffer keeps at most 63
        // characters, so an expected string has to be shorter than that to compare in full.
        snprintf(sBuf, sizeof(sBuf), "%s", text((vqp_str_t *)aValue).c_str());
        break;
    }
    sOut += "=" + std::string(sBuf) + "@" +
            (aLine == VQL_CONF_LINE_DEFAULT ? std::string("dflt") : std::to_string(aLine));
    sRec->mValues.push_back(sOut);
    // The size is cast to int so that it compares as signed with the limit, whose -1 has a meaning
    // of its own.
    if (sRec->mStopAfterValues >= 0 && (int)sRec->mValues.size() >= sRec->mStopAfterValues) {
        return 1;
    }
    return 0;
}

// Checks that the message begins with the same path and line that arrive as separate arguments,
// then strips that prefix. The temporary path differs between runs, so the expected lists could
// not contain it.
int32_t recordError(vqp_str_t *aPath, uint32_t aLine, vqp_str_t *aMessage, void *aUser)
{
    Recorder *sRec = (Recorder *)aUser;
    std::string sMsg = text(aMessage);
    std::string sPrefix = text(aPath) + ":" + std::to_string(aLine) + ": ";
    EXPECT_EQ(sMsg.compare(0, sPrefix.size(), sPrefix), 0) << sMsg;
    // Kept as "line: reason" so the table stays short.
    sRec->mErrors.push_back(std::to_string(aLine) + ": " + sMsg.substr(sPrefix.size()));
    return sRec->mErrorAnswer;
}

vqlConfDef row(const char *aName, int32_t aId, int32_t aType, int32_t aMax = 0)
{
    // Zeroing the row leaves defaults, bounds and mChildren at zero or null for the caller to fill
    // in. Zero bounds and a zero count mean no limit: SLIST has neither and still accepts
    // 2147483647, and ULIST takes a dozen entries.
    vqlConfDef sRow = {};
    sRow.mName = aName;
    sRow.mID = aId;
    sRow.mType = aType;
    sRow.mMaxValueCount = aMax;
    return sRow;
}

// The definition table every case loads with.
struct Definitions {
    // The child arrays are members because the container rows point into them. A copied
    // Definitions would still point at the arrays of the original, so each test builds its own
    // object.
    vqlConfDef mDeep[2];
    vqlConfDef mBox[3];
    vqlConfDef mGroup[3];
    // The constructor fills fifteen rows, terminator included, and leaves the remaining ones
    // unset. A new row must go before the terminator, and the array must keep room for it.
    vqlConfDef mTop[18];

    Definitions()
    {
        mDeep[0] = row("X", ID_X, VQL_CONF_TYPE_STRING);
        // VQL_CONF_TYPE_NONE is what ends a table. A null name is not enough, since a container
        // row may have one and then serves any name.
        mDeep[1] = row(nullptr, 0, VQL_CONF_TYPE_NONE);

        mBox[0] = row("INNER", ID_INNER, VQL_CONF_TYPE_SINT);
        mBox[0].mDefaultSInt = 1;
        mBox[1] = row("DEEP", ID_DEEP, VQL_CONF_TYPE_CONTAINER);
        mBox[1].mChildren = mDeep;
        mBox[2] = row(nullptr, 0, VQL_CONF_TYPE_NONE);

        mGroup[0] = row("NAME", ID_NAME, VQL_CONF_TYPE_STRING);
        // Group defaults show up in the expected lists: a group that sets just port = 2 also
        // yields groups.NAME=anon@dflt.
        mGroup[0].mDefaultString = "anon";
        mGroup[1] = row("PORT", ID_PORT, VQL_CONF_TYPE_UINT);
        mGroup[1].mDefaultUInt = 80;
        mGroup[2] = row(nullptr, 0, VQL_CONF_TYPE_NONE);

        // The index moves on in the last statement for each row, so a further field of a row has
        // to be set before the line with i++. Row order matters too, since defaults are handed
        // over in table order.
        int i = 0;
        mTop[i] = row("BOOL_KEY", ID_BOOL, VQL_CONF_TYPE_BOOLEAN);
        mTop[i++].mDefaultBoolean = 1;
        mTop[i++] = row("BLIST", ID_BLIST, VQL_CONF_TYPE_BOOLEAN);
        mTop[i] = row("INT_KEY", ID_INT, VQL_CONF_TYPE_SINT);
        mTop[i].mDefaultSInt = -5;
        // With these bounds -42 is accepted, while 101 is reported as an overflow although it fits
        // in 32 bits.
        mTop[i].mMinSInt = -100;
        mTop[i++].mMaxSInt = 100;
        mTop[i++] = row("SLIST", ID_SLIST, VQL_CONF_TYPE_SINT);
        mTop[i] = row("UINT_KEY", ID_UINT, VQL_CONF_TYPE_UINT);
        mTop[i++].mDefaultUInt = 7;
        mTop[i++] = row("ULIST", ID_ULIST, VQL_CONF_TYPE_UINT);
        // At most two values: (1, 2, 3, 4) hands over 1 and 2 and reports a single "too many
        // value" for the rest.
        mTop[i++] = row("LIST_KEY", ID_LIST, VQL_CONF_TYPE_UINT, 2);
        mTop[i] = row("SLONG_KEY", ID_SLONG, VQL_CONF_TYPE_SLONG);
        mTop[i++].mDefaultSLong = -9;
        mTop[i] = row("ULONG_KEY", ID_ULONG, VQL_CONF_TYPE_ULONG);
        mTop[i].mDefaultULong = 10;
        // The lower bound rejects 4. The upper one, 2 to the power 40, lets 4G (4294967296)
        // through, which shows that the value is kept in 64 bits.
        mTop[i].mMinULong = 5;
        mTop[i++].mMaxULong = 1ull << 40;
        mTop[i] = row("STR_KEY", ID_STR, VQL_CONF_TYPE_STRING);
        mTop[i++].mDefaultString = "dflt";
        mTop[i++] = row("NULLSTR", ID_NULLSTR, VQL_CONF_TYPE_STRING);
        mTop[i++] = row("ONE", ID_ONE, VQL_CONF_TYPE_STRING, 1);
        mTop[i] = row("BOX", ID_BOX, VQL_CONF_TYPE_CONTAINER);
        mTop[i++].mChildren = mBox;
        // The maximum counts whole groups, so a third parenthesised group is reported and dropped.
        mTop[i] = row("GROUPS", ID_GROUPS, VQL_CONF_TYPE_CONTAINER, 2);
        mTop[i++].mChildren = mGroup;
        mTop[i++] = row(nullptr, 0, VQL_CONF_TYPE_NONE);
    }
};

struct Outcome {
    vqp_rc_t mRc;
    int32_t mLastAnswer;
    Recorder mRec;
};

// Writes the text to a temporary file and loads it. The recorder is taken by value, so a test can
// configure one and use it for several loads, each starting from the same state; the results are
// in the returned copy.
Outcome load(const std::string &aText, vqlConfDef *aTable, Recorder aRec = Recorder())
{
    zeph::test::TempDir sDir;
    // The path string is built on the characters of sPath, so sPath has to stay alive until
    // vqlConfLoad has returned.
    std::string sPath = sDir.write("test.conf", aText);
    vqp_str_t sPathStr = VQP_STR_INIT_CONST(sPath.c_str());
    Outcome sOut;
    sOut.mRec = aRec;
    // A value that no callback here returns, so an answer written by the load can be told from an
    // untouched one.
    sOut.mLastAnswer = -99;
    sOut.mRc = vqlConfLoad(&sPathStr, aTable, recordValue, recordError, &sOut.mLastAnswer,
                           &sOut.mRec);
    return sOut;
}

typedef std::vector<std::string> Lines;

// Values and errors are compared as two separate lists, each in callback order. How the two
// interleave is not checked.
struct Case {
    const char *mName;
    std::string mText;
    vqp_rc_t mRc;
    Lines mValues;
    Lines mErrors;
};

void runCases(const std::vector<Case> &aCases)
{
    for (const Case &c : aCases) {
        // Each case needs a fresh table because a load can write to it, as the nameless container
        // test shows for mType.
        Definitions sDefs;
        Outcome sOut = load(c.mText, sDefs.mTop);
        // EXPECT rather than ASSERT lets the remaining cases run after a failure, and the case
        // name tells which one it was.
        EXPECT_EQ(sOut.mRc, c.mRc) << c.mName;
        EXPECT_EQ(sOut.mRec.mValues, c.mValues) << c.mName;
        EXPECT_EQ(sOut.mRec.mErrors, c.mErrors) << c.mName;
    }
}

// Bad values are semantic errors: each is reported and dropped, the rest of the list is still read
// and the load returns 0. The error lists follow the order of the bad entries, so in the ulist
// case 4G, -1, 1X, 4294967296 and 12KB give overflow, overflow, mismatch, overflow, mismatch.
TEST(VqlConf, ValuesOfEveryType)
{
    // Suffixes multiply by powers of 1024, in either letter case: 2K is 2 * 1024 = 2048 and 3m is
    // 3 * 1048576 = 3145728. A leading 0 means octal, so 010 is 8. The same 4G fits ulong_key but
    // overflows the 32-bit ulist. Backslashes inside quotes stay in the value, and a quoted value
    // that spans lines is reported at the line where it starts.
    runCases({
        {"one of each",
         "bool_key = yes\n"
         "int_key = -42\n"
         "uint_key = 2K   # a size\n"
         "slong_key = -0x10\n"
         "ulong_key = 4G\n"
         "str_key = \"quoted \\\"x\\\" (text), # kept\"\n"
         "nullstr = bare-word.with/chars\n",
         0,
         {"bool_key=1@1", "int_key=-42@2", "uint_key=2048@3", "slong_key=-16@4",
          "ulong_key=4294967296@5", "str_key=quoted \\\"x\\\" (text), # kept@6",
          "nullstr=bare-word.with/chars@7"},
         {}},
        {"keys match without case, blanks before =", "Int_Key\t  = 7\n", 0, {"Int_Key=7@1"}, {}},
        {"booleans by their first character",
         "blist = (y, Yes, t, True, 1, n, F, false, 0, off)\n", 0,
         {"blist=1@1", "blist=1@1", "blist=1@1", "blist=1@1", "blist=1@1", "blist=0@1",
          "blist=0@1", "blist=0@1", "blist=0@1"},
         {"1: BLIST type mismatch (BOOLEAN)"}},
        {"unsigned values, suffixes and bases",
         "ulist = (2K, 4G, -1, 1X, 0K, 0x10, 010, 3m, 1g, 4294967295, 4294967296, 12KB)\n", 0,
         {"ulist=2048@1", "ulist=0@1", "ulist=16@1", "ulist=8@1", "ulist=3145728@1",
          "ulist=1073741824@1", "ulist=4294967295@1"},
         {"1: ULIST value overflow", "1: ULIST value overflow", "1: ULIST type mismatch (UNSIGNED INTEGER)",
          "1: ULIST value overflow", "1: ULIST type mismatch (UNSIGNED INTEGER)"}},
        {"signed limits and bounds",
         "slist = (2147483647, -2147483648, 2147483648, -2147483649, 0x, -)\n"
         "int_key = 101\n",
         0, {"slist=2147483647@1", "slist=-2147483648@1"},
         {"1: SLIST value overflow", "1: SLIST value overflow",
          "1: SLIST type mismatch (SIGNED INTEGER)", "1: SLIST type mismatch (SIGNED INTEGER)",
          "2: INT_KEY value overflow"}},
        {"unsigned long bounds", "ulong_key = 4\n", 0, {}, {"1: ULONG_KEY value overflow"}},
        {"a size that does not fit in 64 bits", "slong_key = 0x7FFFFFFFFFFFFFFFK\n", 0, {},
         {"1: SLONG_KEY value overflow"}},
        {"a quoted value for a number is not counted",
         "list_key = (\"1\", 2, 3)\n", 0, {"list_key=2@1", "list_key=3@1"},
         {"1: LIST_KEY type mismatch (UNSIGNED INTEGER)"}},
        {"a value for a container", "box = 5\n", 0, {}, {"1: BOX type mismatch (CONTAINER)"}},
        {"an empty list hands nothing over", "str_key = ()\n", 0, {}, {}},
        {"windows line ends", "int_key = 1\r\nuint_key = 2\r\n", 0,
         {"int_key=1@1", "uint_key=2@2"}, {}},
        {"no line feed at the end", "int_key = 5", 0, {"int_key=5@1"}, {}},
        {"a quoted value spans lines and they are counted",
         "str_key = \"a\nb\"\nint_key = 3\n", 0, {"str_key=a\nb@1", "int_key=3@3"}, {}},
    });
}

// Covers errors the load survives. The return code stays 0, the offending part is skipped, and
// reading resumes with the next entry, which is why many cases end in a plain assignment that must
// still arrive.
TEST(VqlConf, ContainersListsAndCounts)
{
    // A group's defaults follow its own values when the group closes. In the first groups case the
    // second group gives port = 2 and then NAME=anon, while the third exceeds the maximum and
    // yields neither values nor defaults. Error paths are in capitals whatever the file's
    // spelling, as in BOX.ZZZ.
    runCases({
        {"named containers nest",
         "box = (\n  inner = 3\n  deep = (x = hi)\n)\n", 0,
         {"box.inner=3@2", "box.deep.x=hi@3"}, {}},
        {"the list form of one key", "ONE = (a, b, c)\n", 0, {"ONE=a@1"},
         {"1: ONE too many value"}},
        {"too many values skips the rest of the entry only",
         "list_key = (1, 2, 3, 4)\nint_key = 9\n", 0,
         {"list_key=1@1", "list_key=2@1", "int_key=9@2"}, {"1: LIST_KEY too many value"}},
        {"groups get defaults for what they leave out, up to the maximum",
         "groups = ((name = a port = 1), (port = 2),\n (name = c))\nint_key = 4\n", 0,
         {"groups.name=a@1", "groups.port=1@1", "groups.port=2@1", "groups.NAME=anon@dflt",
          "int_key=4@3"},
         {"2: GROUPS too many value"}},
        {"a named container gets no defaults for what it leaves out", "box = (deep = (x = 1))\n",
         0, {"box.deep.x=1@1"}, {}},
        {"unknown keys are reported with their path and skipped",
         "nope = 1\nbox = (zzz = (a = (b = 1)) inner = 4)\nint_key = 2\n", 0,
         {"box.inner=4@2", "int_key=2@3"}, {"1: NOPE unknown", "2: BOX.ZZZ unknown"}},
        {"a key inside a key that is no container",
         "int_key = (x = 1)\nuint_key = 1\n", 0, {"uint_key=1@2"},
         {"1: INT_KEY type mismatch (SIGNED INTEGER)"}},
        {"a second assignment is reported with the first line and not handed over",
         "int_key = 1\n\nINT_KEY = 2\n", 0, {"int_key=1@1"}, {"3: INT_KEY duplicated (line 1)"}},
        {"duplicates count per scope", "groups = ((port = 1 port = 2), (port = 3))\n", 0,
         {"groups.port=1@1", "groups.NAME=anon@dflt", "groups.port=3@1", "groups.NAME=anon@dflt"},
         {"1: GROUPS.PORT duplicated (line 1)"}},
        {"an assignment without value hands over the default with its line",
         "int_key =\nstr_key = # nothing\nnullstr =\nbox =\n", 0,
         {"int_key=-5@1", "str_key=dflt@2", "nullstr=(null)@3"}, {}},
        {"an assignment without value on the last line", "uint_key =", 0, {"uint_key=7@1"}, {}},
    });
}

// Values are handed over while the file is being read, so those before the error have already
// arrived when EINVAL comes back. A caller cannot treat a failed load as if nothing had been
// assigned.
TEST(VqlConf, SyntaxErrorsEndTheLoadAtTheirLine)
{
    runCases({
        {"a key without assignment", "int_key = 1\nKEY\nuint_key = 2\n", EINVAL, {"int_key=1@1"},
         {"2: syntax error"}},
        {"a list without parentheses", "int_key = 1, 2\nuint_key = 2\n", EINVAL, {"int_key=1@1"},
         {"1: syntax error"}},
        {"entries in a container are not comma-separated",
         "box = (inner = 1, deep = (x = 2))\nuint_key = 2\n", EINVAL, {"box.inner=1@1"},
         {"1: syntax error"}},
        {"a stray closing parenthesis", "int_key = 1\n\n  )\nuint_key = 3\n", EINVAL,
         {"int_key=1@1"}, {"3: syntax error"}},
        {"a value followed by another value on its line", "box = (inner = 1 2)\n", EINVAL, {},
         {"1: invalid token"}},
        {"values and entries do not mix", "box = (inner = 1\n 2)\n", EINVAL, {"box.inner=1@1"},
         {"2: syntax error"}},
        {"an empty group", "groups = ((), (port = 1))\n", EINVAL, {}, {"1: syntax error"}},
        {"a comma with nothing after it", "list_key = (2, )\n", EINVAL, {"list_key=2@1"},
         {"1: syntax error"}},
        {"a value after a group", "groups = ((port = 1), 2)\n", EINVAL,
         {"groups.port=1@1", "groups.NAME=anon@dflt"}, {"1: syntax error"}},
        {"a group after a value", "list_key = (2, (x = 1))\n", EINVAL, {"list_key=2@1"},
         {"1: syntax error"}},
        {"an unclosed container", "box = (inner = 1\n", EINVAL, {"box.inner=1@1"},
         {"2: syntax error"}},
        {"a brace", "int_key = 1\nstr_key = {x}\nuint_key = 2\n", EINVAL, {"int_key=1@1"},
         {"2: invalid token"}},
        {"a carriage return alone", "int_key = 1\ruint_key = 2\n", EINVAL, {"int_key=1@1"},
         {"1: invalid token"}},
        {"a value followed by more on its line", "str_key = a b\n", EINVAL, {},
         {"1: invalid token"}},
        {"an unterminated quote is not taken as the rest of the file",
         "str_key = \"open\nint_key = 1\n", EINVAL, {}, {"1: invalid token"}},
    });
}

TEST(VqlConf, NestingIsLimited)
{
    // A table that contains itself: N = (N = (... (V = 1) ...)).
    vqlConfDef sTable[3];
    sTable[0] = row("N", 1, VQL_CONF_TYPE_CONTAINER);
    // Pointing the row at its own array makes N and V known at every depth, so three rows allow
    // any nesting.
    sTable[0].mChildren = sTable;
    sTable[1] = row("V", 201, VQL_CONF_TYPE_SINT);
    sTable[2] = row(nullptr, 0, VQL_CONF_TYPE_NONE);
    // nested(2) gives "n = (n = (v = 1))" and a line feed.
    auto nested = [](int aLevels) {
        std::string s;
        for (int i = 0; i < aLevels; i++) {
            s += "n = (";
        }
        s += "v = 1";
        s += std::string((size_t)aLevels, ')');
        return s + "\n";
    };
    Outcome sTen = load(nested(9), sTable);  // nine containers and the value: ten levels
    EXPECT_EQ(sTen.mRc, 0);
    // ASSERT, because the next line indexes the vector.
    ASSERT_EQ(sTen.mRec.mValues.size(), 1u);
    EXPECT_EQ(sTen.mRec.mValues[0], "n.n.n.n.n.n.n.n.n.v=1@1");

    // Ten containers and the value make eleven levels, one more than the limit, so v is not handed
    // over.
    Outcome sEleven = load(nested(10), sTable);
    EXPECT_EQ(sEleven.mRc, EINVAL);
    EXPECT_EQ(sEleven.mRec.mValues, Lines{});
    EXPECT_EQ(sEleven.mRec.mErrors, Lines{"1: depth overflow"});

    // Inside a skipped subtree the levels are not counted, but the nesting
    // itself is still bounded.
    std::string sDeep = "zzz = (" + nested(200) + ")\n";
    // The unknown key is a survivable error and is reported first; the nesting below it then ends
    // the load, so two messages arrive.
    Outcome sSkipped = load(sDeep, sTable);
    EXPECT_EQ(sSkipped.mRc, EINVAL);
    ASSERT_EQ(sSkipped.mRec.mErrors.size(), 2u);
    EXPECT_EQ(sSkipped.mRec.mErrors[0], "1: ZZZ unknown");
    EXPECT_EQ(sSkipped.mRec.mErrors[1], "1: parse failure");
}

TEST(VqlConf, DefaultsOfKeysTheFileLeavesOut)
{
    Definitions sDefs;
    Recorder sRec;
    sRec.mShowDefaults = true;
    Outcome sOut = load("int_key = 3\nbox = (inner = 2)\n", sDefs.mTop, sRec);
    EXPECT_EQ(sOut.mRc, 0);
    // Values from the file come first, then the missing keys in table order. INT_KEY is absent
    // because it was assigned, and the containers BOX and GROUPS get no call of their own.
    EXPECT_EQ(sOut.mRec.mValues,
              (Lines{"int_key=3@1", "box.inner=2@2", "BOOL_KEY=1@dflt", "BLIST=0@dflt",
                     "SLIST=0@dflt", "UINT_KEY=7@dflt", "ULIST=0@dflt", "LIST_KEY=0@dflt",
                     "SLONG_KEY=-9@dflt", "ULONG_KEY=10@dflt", "STR_KEY=dflt@dflt",
                     "NULLSTR=(null)@dflt", "ONE=(null)@dflt"}));
    // Rows without a default value of their own still get the call (zero).
    Definitions sMore;
    Recorder sAll;
    sAll.mShowDefaults = true;
    Outcome sEmpty = load("# only a comment\n", sMore.mTop, sAll);
    EXPECT_EQ(sEmpty.mRc, 0);
    // The table has fourteen rows before the terminator, and two of them are containers, which
    // leaves twelve defaults.
    EXPECT_EQ(sEmpty.mRec.mValues.size(), 12u);

    // A load that ends with an error assigns no defaults.
    Definitions sBad;
    // sRec still has mShowDefaults set, so a default sent after the error would be recorded and
    // fail the comparison below.
    Outcome sFailed = load("int_key = 3\n)\n", sBad.mTop, sRec);
    EXPECT_EQ(sFailed.mRc, EINVAL);
    EXPECT_EQ(sFailed.mRec.mValues, Lines{"int_key=3@1"});
}

TEST(VqlConf, CallbacksCanStopTheLoad)
{
    Definitions sDefs;
    Recorder sStop;
    // The first value is answered with 1, so uint_key on the next line must not arrive.
    sStop.mStopAfterValues = 1;
    Outcome sOut = load("int_key = 1\nuint_key = 2\n", sDefs.mTop, sStop);
    EXPECT_EQ(sOut.mRc, ECANCELED);
    EXPECT_EQ(sOut.mLastAnswer, 1);
    EXPECT_EQ(sOut.mRec.mValues, Lines{"int_key=1@1"});

    Definitions sDefs2;
    Recorder sRefuse;
    sRefuse.mErrorAnswer = 7;
    // An unknown key alone would let the load go on to int_key; the answer 7 stops it and is
    // passed back through mLastAnswer.
    Outcome sErr = load("nope = 1\nint_key = 2\n", sDefs2.mTop, sRefuse);
    EXPECT_EQ(sErr.mRc, ECANCELED);
    EXPECT_EQ(sErr.mLastAnswer, 7);
    EXPECT_EQ(sErr.mRec.mValues, Lines{});

    // An error callback refusing a fatal error also gives ECANCELED.
    Definitions sDefs3;
    // With an answer of 0 a brace gives EINVAL, so this shows that the callback's refusal takes
    // precedence over the code of the error itself.
    Outcome sFatal = load("{\n", sDefs3.mTop, sRefuse);
    EXPECT_EQ(sFatal.mRc, ECANCELED);
}

TEST(VqlConf, NamelessContainerServesAnyName)
{
    // Names without a row of their own, alpha and beta, are served by the nameless container,
    // while fixed still finds its named row. The second alpha is handed over as well, not dropped
    // as a duplicate.
    vqlConfDef sInner[2] = {row("V", 201, VQL_CONF_TYPE_SINT), row(nullptr, 0, VQL_CONF_TYPE_NONE)};
    vqlConfDef sTable[3] = {row("FIXED", 202, VQL_CONF_TYPE_SINT),
                            row(nullptr, 9, VQL_CONF_TYPE_CONTAINER),
                            row(nullptr, 0, VQL_CONF_TYPE_NONE)};
    sTable[1].mChildren = sInner;
    Outcome sOut = load("alpha = (v = 1)\nfixed = 2\nbeta = (v = 2)\nalpha = (v = 3)\n", sTable);
    EXPECT_EQ(sOut.mRc, 0);
    EXPECT_EQ(sOut.mRec.mValues,
              (Lines{"alpha.v=1@1", "fixed=2@2", "beta.v=2@3", "alpha.v=3@4"}));
    // The load rewrites the row's type in the caller's own table, so that table must be writable
    // and may differ afterwards.
    EXPECT_EQ(sTable[1].mType, VQL_CONF_TYPE_UNNAMED_CONTAINER);
}

TEST(VqlConf, KeysWithoutCallbacksAreCountedOnly)
{
    // The row is a signed integer while the file gives words, so a conversion would report a
    // mismatch for x. The maximum of 1 makes y the entry that is one too many.
    vqlConfDef sTable[2] = {row("ONE", 601, VQL_CONF_TYPE_SINT, 1),
                            row(nullptr, 0, VQL_CONF_TYPE_NONE)};
    zeph::test::TempDir sDir;
    std::string sPath = sDir.write("c.conf", "one = (x, y)\n");
    vqp_str_t sPathStr = VQP_STR_INIT_CONST(sPath.c_str());
    Recorder sRec;
    // No conversion, so no mismatch for x, but the count still applies to y.
    EXPECT_EQ(vqlConfLoad(&sPathStr, sTable, nullptr, recordError, nullptr, &sRec), 0);
    EXPECT_EQ(sRec.mErrors, Lines{"1: ONE too many value"});
    // Without an error callback the semantic errors are silent.
    EXPECT_EQ(vqlConfLoad(&sPathStr, sTable, nullptr, nullptr, nullptr, nullptr), 0);
}

TEST(VqlConf, FileAndArgumentFailures)
{
    Definitions sDefs;
    zeph::test::TempDir sDir;
    std::string sEmpty = sDir.write("empty.conf", "");
    std::string sGood = sDir.write("good.conf", "int_key = 1\n");
    Recorder sRec;
    int32_t sAnswer = -1;

    vqp_str_t sEmptyStr = VQP_STR_INIT_CONST(sEmpty.c_str());
    // A file of no bytes gives VQP_RC_END_OF_FILE, unlike one that holds just a comment, which
    // loads with 0.
    EXPECT_EQ(vqlConfLoad(&sEmptyStr, sDefs.mTop, recordValue, recordError, &sAnswer, &sRec),
              VQP_RC_END_OF_FILE);
    EXPECT_TRUE(sRec.mValues.empty());

    std::string sMissing = (sDir.path() / "missing.conf").string();
    vqp_str_t sMissingStr = VQP_STR_INIT_CONST(sMissing.c_str());
    EXPECT_EQ(vqlConfLoad(&sMissingStr, sDefs.mTop, recordValue, nullptr, nullptr, &sRec), ENOENT);

    vqp_str_t sGoodStr = VQP_STR_INIT_CONST(sGood.c_str());
    EXPECT_EQ(vqlConfLoad(nullptr, sDefs.mTop, recordValue, nullptr, nullptr, &sRec), EINVAL);
    EXPECT_EQ(vqlConfLoad(&sGoodStr, nullptr, recordValue, nullptr, nullptr, &sRec), EINVAL);
    // The descriptor exists but its text pointer is null, which gives EFAULT; a null descriptor or
    // a null table gives EINVAL.
    vqp_str_t sNoText = {0, -1, -1, nullptr};
    EXPECT_EQ(vqlConfLoad(&sNoText, sDefs.mTop, recordValue, nullptr, nullptr, &sRec), EFAULT);

    // A path string whose text goes on past its length names only its first bytes.
    std::string sLonger = sGood + "XYZ";
    // The third field is the length. Setting it to the size of sGood leaves "XYZ" out of the file
    // name, and the load succeeds only if the reader respects the length instead of looking for
    // the terminating zero.
    vqp_str_t sCut = {0, -1, (int32_t)sGood.size(), const_cast<char *>(sLonger.c_str())};
    sRec.mValues.clear();
    EXPECT_EQ(vqlConfLoad(&sCut, sDefs.mTop, recordValue, nullptr, nullptr, &sRec), 0);
    EXPECT_EQ(sRec.mValues, Lines{"int_key=1@1"});

    // One character beyond VQP_PATH_MAX, so the path is refused for its length and not as a
    // missing file.
    std::string sTooLong(VQP_PATH_MAX + 1, 'p');
    vqp_str_t sLongStr = VQP_STR_INIT_CONST(sTooLong.c_str());
    EXPECT_EQ(vqlConfLoad(&sLongStr, sDefs.mTop, recordValue, nullptr, nullptr, &sRec),
              ENAMETOOLONG);
}

TEST(VqlConf, MessagesNameTheFileAndFitTheirBuffer)
{
    Definitions sDefs;
    zeph::test::TempDir sDir;
    std::string sKey(100, 'k');
    std::string sPath = sDir.write("m.conf", "\n" + sKey + " = 1\n");
    vqp_str_t sPathStr = VQP_STR_INIT_CONST(sPath.c_str());
    struct Seen {
        std::string mPath;
        uint32_t mLine = 0;
        std::string mMessage;
    } sSeen;
    // The lambda captures nothing, which lets it convert to a plain function pointer; it reaches
    // sSeen through aUser. The texts are copied into std::string so that they can be checked after
    // the load has returned.
    auto sCallback = [](vqp_str_t *aPath, uint32_t aLine, vqp_str_t *aMsg, void *aUser) -> int32_t {
        Seen *s = (Seen *)aUser;
        s->mPath = text(aPath);
        s->mLine = aLine;
        s->mMessage = text(aMsg);
        return 0;
    };
    EXPECT_EQ(vqlConfLoad(&sPathStr, sDefs.mTop, nullptr, sCallback, nullptr, &sSeen), 0);
    EXPECT_EQ(sSeen.mPath, sPath);
    EXPECT_EQ(sSeen.mLine, 2u);
    // The key path is cut to 65 characters, in capitals, before " unknown".
    EXPECT_EQ(sSeen.mMessage, sPath + ":2: " + std::string(65, 'K') + " unknown");
}

}  // namespace
