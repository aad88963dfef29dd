// Connection strings: the parser of keyword=value pairs, the writer of one pair for the
// embedded-SQL runtime's CONNECT and the pool, the output connection string of
// SQLDriverConnect, and the masking of secrets for the traces.
//
// Who calls: SQLDriverConnect (parse twice, then build the output string), the
// embedded-SQL runtime and the pool (append user and password), failover (parse the
// server list), the driver's and the pool's traces (mask).
// The parser keeps no state and never writes the text; every pair, pair without value
// and format error goes to the caller's callback, whose flag bits steer the walk.
//
// No value may carry another pair: a value is written as it is only when the parser
// reads it back as that one value, and otherwise in braces, which the reader takes apart
// again, so any value arrives whole.
#pragma once

#include <cstdint>

struct ulnFnContext;

// What the parser reports (the kind), and the answer bits of the callback; the pair
// callback of the attribute setters uses the same names.
#ifndef ULN_CONNSTR_PAIR
#define ULN_CONNSTR_PAIR          0  // keyword and value
#define ULN_CONNSTR_PAIR_NO_VALUE 1  // keyword with nothing after "=" (value null, length 0)
#define ULN_CONNSTR_FORMAT_ERROR  2  // position, and the offending character or null
#define ULN_CONNSTR_COUNT         1  // count this pair
#define ULN_CONNSTR_STOP          2  // stop now, the parser returns the count
#define ULN_CONNSTR_FAIL          4  // stop with failure, the parser returns -1
#endif

// The filter is handed through untouched: the driver's callback takes it as the one
// attribute id to apply, or ULN_CONN_ATTR_MAX (93) for all of them.
typedef int32_t (*ulnConnStrParseCallback)(struct ulnFnContext *aFnContext, int32_t aKind, int32_t aPosition,
                                           const char *aKey, int32_t aKeyLength, const char *aValue,
                                           int32_t aValueLength, uint32_t aFilter);

// The number of pairs the callback counted, or -1 after a format error or a failing
// callback. aLength is taken as a signed 16-bit number; 0 or less parses nothing.
int32_t ulnConnStrParse(struct ulnFnContext *aFnContext, const char *aText, int32_t aLength,
                        ulnConnStrParseCallback aCallback, uint32_t aFilter);

// Values: one in double quotes runs to the next quote, "(" to ")" and "[" to "]", each
// handed over with its enclosing characters. One in braces, as ODBC applications write
// it, runs to the closing "}" with "}}" standing for "}", may hold ";" and "=", and is
// handed over with its braces too; it is a braced value only when blanks and then ";" or
// the end follow the closing brace, and otherwise a plain value as before braces had a
// meaning. Anything else runs to the next ";", without the blanks at its end.

// The position of the brace that closes a braced value opening at aStart, or -1 when
// there is none (the parser and the trace's masking both go by it).
int32_t ulnConnStrBracedEnd(const char *aText, int32_t aStart, int32_t aLength);

// The value a braced value stands for (without braces, "}}" read as "}") written to aOut
// (room for aLength bytes): its length, or -1 when aValue is not one braced value.
int32_t ulnConnStrUnbrace(const char *aValue, int32_t aLength, char *aOut);

// Whether a keyword names a secret: a password keyword of the attribute table, or any
// keyword holding "PW" or "PASS" in any case (a misspelt password key is a password too).
bool ulnConnStrIsSecretKey(const char *aKey, int32_t aLength);

// A copy of a connection string for the trace, each secret's value replaced by
// asterisks and, when the string does not parse, everything from the end of its last
// good pair on; values end where the parser ends them. A secret pair standing inside
// another pair's value ("DSN={host;PWD=x}") is masked there too, to that value's end.
// Allocated (vqpMemFree); null when memory ran out.
char *ulnConnStrMaskSecrets(const char *aText, int32_t aLength);

// The language module the NLS_USE pair of a connection string names (the last such pair
// wins, as when the string is applied), or null when it has none or names no module.
// Only the keywords and that value are read: the rest of the text may be in any
// ASCII-compatible form.
const struct mtlModule *ulnConnStrNlsUseModule(const char *aText, int32_t aLength);

// A copy of any text (a trace line) with the value of every secret pair in it masked,
// wherever the pair stands: a braced value to its closing brace, a quoted one to its
// closing quote, any other to the next ";" (or the text's end when that cannot be told).
// Allocated (vqpMemFree); null when memory ran out.
char *ulnConnStrMaskText(const char *aText, int32_t aLength);

// How a value is written after "KEY=". Every value can be: the reader hands a double-quoted
// value over with its quotes, so quoting would change it; the brace form is read back as
// exactly the value.
#define ULN_CONNSTR_ATTR_TYPE_NONE     0  // null or empty: nothing to write
#define ULN_CONNSTR_ATTR_TYPE_PLAIN    1  // as it is
#define ULN_CONNSTR_ATTR_TYPE_BRACED   2  // in braces, "}}" for each "}"
int32_t ulnConnStrGetAttrType(const char *aValue);

// Appends "KEY=value;" by the value's type to the terminated text in aBuffer, bounded by
// aBufferSize: 0, or VQP_RC_TRUNCATED when it was cut (the text then ends at the room's end).
int32_t ulnConnStrAppendStrAttr(char *aBuffer, int32_t aBufferSize, const char *aKey, const char *aValue);

// Writes the output connection string of the call's connection into aBuffer and its
// full length into *aTotalLength (either may be null); a cut adds 01004. Returns 0.
int32_t ulnConnStrBuildOutConnString(struct ulnFnContext *aFnContext, char *aBuffer, int32_t aBufferLength,
                                     int32_t *aTotalLength);

// Characters of aValue printed in decimal.
int32_t ulnCStrLenOfInt(int32_t aValue);
