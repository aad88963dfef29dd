// The conversions of the wide-character (UTF-16) functions: each W function converts its
// text arguments into the narrow text its core takes, calls the same core as its narrow
// twin, and converts the text the core wrote back into UTF-16.
//
// Who calls: the W functions of ulcWide*.cpp only.
//
// Narrow text is the connection's own client character set (the one its NLS settings
// chose), so a wide program sees what a narrow one sees; a handle without a connection
// (an environment) uses the application's set. A connect converts with the set the
// connection will use. Wide text is UTF-16 in host order; a length counts 2-byte units
// unless the function measures in bytes.
//
// Outputs: a core writes a text result into a narrow buffer of this layer's own, big
// enough for the whole text (a second run when the first was too small), so that the
// wide result is measured on the whole text: lengths count the whole result, a cut
// happens only when the wide text does not fit, never inside a surrogate pair, and the
// buffer always ends with a zero unit. A cut returns SQL_SUCCESS_WITH_INFO with a 01004
// record (the diagnostic functions report it by their return code only).
//
// Inputs: a text that cannot be converted fails the call with a record saying why,
// before its core runs; a length the core must judge (a negative one other than SQL_NTS)
// and a null SQL text reach the core, which records its own error as for a narrow call.
//
// Secret texts (passwords, connection strings) are cleared in every copy this layer
// makes before the copy is freed. No locks of their own; temporary buffers belong to
// the call.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "ul/ulc/ulc.h"

// The byte length of a wide text: up to its first zero unit for SQL_NTS; -1 for any other
// negative length. Measured in 64 bits: no length wraps.
int64_t ulcWideByteLength(const SQLWCHAR *aText, int32_t aLength);

// The set a handle's narrow text is in: its connection's client set, else the
// application's; null when there is none or the handle is not live.
const mtlModule *ulcWideNarrowModule(void *aHandle);

// Clears a copy of secret text before it is freed; every such copy is cleared through
// it, whether or not it holds anything.
void ulcWideWipe(void *aText, size_t aBytes);

// One wide text argument in the narrow set. A null text passes as null with length 0.
// The converted text lives as long as the record and ends with a NUL not counted in its
// length (for the steps that read to the NUL).
class ulcWideIn {
public:
    // aSecret: the text is a password or may hold one; its copies are cleared when freed.
    explicit ulcWideIn(void *aHandle, bool aSecret = false) : mHandle(aHandle), mSecret(aSecret) {}
    ~ulcWideIn();
    ulcWideIn(const ulcWideIn &) = delete;
    ulcWideIn &operator=(const ulcWideIn &) = delete;

    // Converts into aModule instead of the handle's narrow set (a connect's own set).
    void target(const mtlModule *aModule) { mTarget = aModule; }

    // aLength counts units; SQL_NTS ends the text at its first zero unit; any other
    // negative length passes to the core as it is, with an empty text, for the core to
    // refuse. False when the text cannot be converted (refuse() says why).
    bool convert(const SQLWCHAR *aText, int32_t aLength);
    // As convert, for a core whose length argument has 16 bits: a converted text longer
    // than such a length can say fails instead of being cut.
    bool convert16(const SQLWCHAR *aText, int32_t aLength);
    // A text measured in bytes (attribute values); SQL_NTS ends it at its first zero
    // unit; any other negative or an odd byte count fails.
    bool convertBytes(const void *aText, int64_t aBytes);

    char   *text();
    // The converted length; SQL_NTS for an empty text the application ended with a zero
    // unit, so that a core that refuses a zero length answers as for the narrow call.
    int32_t length() const;

    // After a failed conversion: the record of why becomes the handle's only one, and the
    // code the call returns (SQL_INVALID_HANDLE for a handle that is not live).
    SQLRETURN refuse() const;

private:
    bool convertUnits(const SQLWCHAR *aText, int64_t aUnits);
    bool fail(uint32_t aCode, int32_t aSource, int32_t aTarget, int32_t aSourceAt, int32_t aTargetAt);

    void             *mHandle;
    bool              mSecret;
    const mtlModule  *mTarget = nullptr;
    std::vector<char> mText;
    bool              mNull = true;
    bool              mNts = false;  // the application's length was SQL_NTS
    bool              mJudged = false;  // an invalid length the core judges
    int32_t           mJudgedLength = 0;
    uint32_t          mError = 0;
    int32_t           mArgs[4] = {0, 0, 0, 0};
};

// The bound of the narrow buffer of a core whose length has 16 bits, and of the others.
#define ULC_WIDE_NARROW_MAX16 INT16_MAX
#define ULC_WIDE_NARROW_MAX32 (1 << 24)

// A first narrow buffer for a result of aUnits units: a UTF-16 unit takes at most three
// bytes in the narrow sets; a longer text costs a second run.
inline int64_t ulcWideNarrowHint(int64_t aUnits) { return aUnits * 3 + 1; }

// A core's narrow text result, run in a buffer of this layer's own.
class ulcWideNarrow {
public:
    explicit ulcWideNarrow(bool aSecret = false) : mSecret(aSecret) {}
    ~ulcWideNarrow();
    ulcWideNarrow(const ulcWideNarrow &) = delete;
    ulcWideNarrow &operator=(const ulcWideNarrow &) = delete;

    // Runs aCore(buffer, size, &length) -> SQLRETURN with a buffer of at least aHint bytes
    // (at most aMax), and once more with room for the whole text when the length it
    // reported did not fit. The last run's code.
    template <typename tCore>
    SQLRETURN run(int64_t aHint, int32_t aMax, tCore aCore)
    {
        int32_t   sSize = (int32_t)std::min<int64_t>(std::max<int64_t>(aHint, kFirstSize), aMax);
        SQLRETURN sReturn = SQL_ERROR;
        for (int sRun = 0; sRun < 2; sRun++) {
            allocate(sSize);
            mReported = 0;
            sReturn = aCore(mBuffer.data(), sSize, &mReported);
            if (!SQL_SUCCEEDED(sReturn) || mReported < sSize || sSize >= aMax) {
                break;
            }
            sSize = (int32_t)std::min<int64_t>((int64_t)mReported + 1, aMax);
        }
        return sReturn;
    }

    // The text the last run left: its reported length, within the buffer.
    const char *text() const { return mBuffer.data(); }
    int32_t     length() const;

private:
    static constexpr int32_t kFirstSize = 256;
    void allocate(int32_t aSize);

    bool              mSecret;
    std::vector<char> mBuffer;
    int32_t           mReported = 0;
};

// The narrow text in UTF-16 (host order) into aBuffer of aUnits units (nothing written
// for a null buffer or fewer than one unit): the text whole, or cut before the unit
// that would not leave room for the zero unit and never between the two units of a
// pair, and the zero unit after it. *aUnitsOut: the whole text's units. True when cut
// (a null buffer is never cut).
bool ulcWidePut(void *aHandle, const ulcWideNarrow &aNarrow, SQLWCHAR *aBuffer, int64_t aUnits, int64_t *aUnitsOut);

// A cut the call reports with 01004 on its handle: aCore raised to SQL_SUCCESS_WITH_INFO.
SQLRETURN ulcWideCut(void *aHandle, SQLRETURN aCore);

// The families of output, after a successful run of aNarrow: each writes the converted
// text into the application's buffer and the whole length in its unit (bytes for
// attribute values, characters for the others); a cut returns SQL_SUCCESS_WITH_INFO with
// 01004 on the handle when aRecord. A failed core's code is returned as it is.
SQLRETURN ulcWideOutBytes(void *aHandle, SQLRETURN aCore, const ulcWideNarrow &aNarrow, void *aBuffer,
                          int64_t aBufferLength, int64_t *aLength, bool aRecord);
SQLRETURN ulcWideOutChars(void *aHandle, SQLRETURN aCore, const ulcWideNarrow &aNarrow, SQLWCHAR *aBuffer,
                          int64_t aBufferLength, int64_t *aLength, bool aRecord);

// The text identifiers, whose values the attribute and option families convert.
bool ulcWideIsTextConnectAttr(int32_t aAttribute);
bool ulcWideIsTextDescField(int32_t aField);  // also column attributes, after ColAttributesMap
bool ulcWideIsTextDiagField(int32_t aField);
bool ulcWideIsTextInfo(int32_t aInfoType);
