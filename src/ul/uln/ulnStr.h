// Small functions on NUL-terminated texts for the data-source file reader and the
// failover server list. Reentrant; they keep no state.
#pragma once

// First occurrence of aChr in aText, or null; the terminator is never matched.
char *ulnStrChr(const char *aText, int aChr);
// Last occurrence of aChr in aText, or null; looking for 0 gives the terminator.
char *ulnStrRchr(const char *aText, int aChr);
// Splits *aText at the first character of aDelimiters: that character becomes 0, *aText
// moves past it (null when the text ends first) and the token's start is returned. A null
// *aText gives null. Adjacent delimiters give empty tokens.
char *ulnStrSep(char **aText, const char *aDelimiters);
