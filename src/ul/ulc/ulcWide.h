// The conversions of the wide-character (UTF-16) functions: each W function converts its
// text arguments into the narrow text its core takes, calls the same core as its narrow
// twin, and converts the text the core wrote back into UTF-16.
//
// Who calls: the W functions of ulcWide*.cpp only.
//
// Narrow text is always the connection's own client character set (the one its NLS
// settings chose), never a process-wide guess, so a wide program sees what a narrow one
// sees. The connection is found from the handle given (a statement's or descriptor's
// connection); an environment or null handle makes every conversion fail. Wide text is
// UTF-16 in host order, a length counts 2-byte units. Failures add no diagnostic record:
// input conversions make the function return -1 before its core runs; output conversions
// report a cut. No locks of their own; temporary buffers belong to the call.
#pragma once

#include <cstdint>
#include <vector>

#include "ul/ulc/ulc.h"
#include "ul/uln/ulnCharSet.h"

// The byte length of a wide text: up to its first zero unit for SQL_NTS; -1 for any other
// negative length. Measured in 64 bits: no length wraps.
int64_t ulcWideByteLength(const SQLWCHAR *aText, int32_t aLength);

// One wide text argument in the connection's client character set. A null text passes as
// null with length 0. The converted text lives as long as the record and ends with a NUL
// not counted in its length (for the steps that read to the NUL).
class ulcWideIn {
public:
    // aSecret: the text is a password or may hold one; its copies are cleared when freed.
    explicit ulcWideIn(void *aHandle, bool aSecret = false) : mHandle(aHandle), mSecret(aSecret) {}
    ~ulcWideIn();
    ulcWideIn(const ulcWideIn &) = delete;
    ulcWideIn &operator=(const ulcWideIn &) = delete;

    // aLength counts units; SQL_NTS ends the text at its first zero unit. False when the
    // text cannot be converted (another negative length, no connection, a character the
    // client set cannot hold, no memory).
    bool convert(const SQLWCHAR *aText, int32_t aLength);
    // As convert, for a core whose length argument has 16 bits: a converted text longer
    // than such a length can say fails instead of being cut.
    bool convert16(const SQLWCHAR *aText, int32_t aLength);
    // A text measured in bytes (attribute values).
    bool convertBytes(const void *aText, int64_t aBytes);

    char   *text() { return mNull ? nullptr : mText.data(); }
    int32_t length() const { return mNull ? 0 : (int32_t)mText.size() - 1; }

private:
    void             *mHandle;
    bool              mSecret;
    std::vector<char> mText;
    bool              mNull = true;
};

// Converts the narrow text a core left at the start of aBuffer (at most aNarrowLength
// bytes, the length it reported, up to its first NUL) into UTF-16 in place, writing at
// most aBoundBytes bytes, and ends it with a zero unit. Returns the bytes converted when
// all of that text fit; otherwise -1, with the zero unit at unit index aCutUnit (none
// when it is negative). A negative bound writes nothing and is a cut. *aCoreCut (when
// given) tells whether the core had cut its text already (less in the buffer than the
// length it reported).
int32_t ulcWideOut(void *aHandle, void *aBuffer, int32_t aNarrowLength, int64_t aBoundBytes, int64_t aCutUnit,
                   bool *aCoreCut);

// The attribute family (values of text attributes, fields and information types, lengths
// in bytes), after a core that had aBufferLength bytes: converts when aCore is 0 or 1,
// aText is set and the buffer is not null; *aLength (the core's narrow length on entry)
// becomes the converted byte count, or the buffer length for a cut, which returns 1.
SQLRETURN ulcWideOutAttribute(void *aHandle, SQLRETURN aCore, bool aText, void *aBuffer, int32_t aBufferLength,
                              int32_t *aLength);

// The name family (names and translated SQL text, lengths in characters): converts the
// core's result into aBuffer of aBufferLength characters. The core's return code and
// length stand whatever the conversion does.
void ulcWideOutName(void *aHandle, SQLRETURN aCore, SQLWCHAR *aBuffer, int64_t aBufferLength, int32_t aNarrowLength);

// The text identifiers, whose values the attribute and option families convert.
bool ulcWideIsTextConnectAttr(int32_t aAttribute);
bool ulcWideIsTextDescField(int32_t aField);  // also column attributes, after ColAttributesMap
bool ulcWideIsTextDiagField(int32_t aField);
bool ulcWideIsTextInfo(int32_t aInfoType);
