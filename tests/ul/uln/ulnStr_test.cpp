// Small text functions of the data-source reader and the failover server list.
#include "ul/uln/ulnStr.h"

#include <gtest/gtest.h>

// Fixes the edge cases of two character searches, which accept null text, and of a splitter that
// cuts the caller's buffer in place while moving a cursor along it.
TEST(ulnStr, ChrAndRchrFindFirstAndLast)
{
    const char *sText = "host:port:x";
    EXPECT_EQ(ulnStrChr(sText, ':'), sText + 4);
    EXPECT_EQ(ulnStrRchr(sText, ':'), sText + 9);
    EXPECT_EQ(ulnStrChr(sText, 'q'), nullptr);
    EXPECT_EQ(ulnStrRchr(sText, 'q'), nullptr);
    EXPECT_EQ(ulnStrChr(sText, 0), nullptr);          // the terminator is never matched
    EXPECT_EQ(ulnStrRchr(sText, 0), sText + 11);      // but the reverse search sees it first
    EXPECT_EQ(ulnStrRchr("", 'a'), nullptr);
    const char *sOne = "h";
    EXPECT_EQ(ulnStrRchr(sOne, 'h'), sOne);
    EXPECT_EQ(ulnStrChr(nullptr, 'a'), nullptr);
    EXPECT_EQ(ulnStrRchr(nullptr, 0), nullptr);
}

TEST(ulnStr, SepSplitsInPlaceWithEmptyTokens)
{
    // The text is an array because splitting writes terminators into it.
    char sText[] = "a,,b";
    char *sCursor = sText;
    EXPECT_STREQ(ulnStrSep(&sCursor, ","), "a");
    EXPECT_STREQ(ulnStrSep(&sCursor, ","), "");
    EXPECT_STREQ(ulnStrSep(&sCursor, ","), "b");
    // A null cursor marks the end, and a further call then returns null.
    EXPECT_EQ(sCursor, nullptr);
    EXPECT_EQ(ulnStrSep(&sCursor, ","), nullptr);

    char sMixed[] = "x;y z";
    sCursor = sMixed;
    // Each character of the separator string ends a token on its own.
    EXPECT_STREQ(ulnStrSep(&sCursor, "; "), "x");
    EXPECT_STREQ(ulnStrSep(&sCursor, "; "), "y");
    EXPECT_STREQ(ulnStrSep(&sCursor, "; "), "z");
    EXPECT_EQ(sCursor, nullptr);
}
