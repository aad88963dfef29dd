// Small functions on texts: for the data-source file reader and the failover server list,
// and the length check of text arguments. Reentrant; they keep no state.
#pragma once

#include <cstdint>

// A text argument's length: 0 when it is SQL_NTS or not negative and, with a maximum other
// than 0, not above it; -1 otherwise (the caller raises HY090 with the length).
int32_t ulnCheckStringLength(int32_t aLength, int32_t aMaximum);

// First occurrence of aChr in aText, or null; the terminator is never matched.
char *ulnStrChr(const char *aText, int aChr);
// Last occurrence of aChr in aText, or null; looking for 0 gives the terminator.
char *ulnStrRchr(const char *aText, int aChr);
// Splits *aText at the first character of aDelimiters: that character becomes 0, *aText
// moves past it (null when the text ends first) and the token's start is returned. A null
// *aText gives null. Adjacent delimiters give empty tokens.
char *ulnStrSep(char **aText, const char *aDelimiters);
