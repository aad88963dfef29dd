// Assertions.
#pragma once

/* ==== Assertions ==== */

// Broken invariants anywhere in the library end the process through vqeAssert:
// the check is written at the call site (VQE_ASSERT), only a failure reaches
// here. The report goes to an installed callback once, otherwise to standard
// error as "<path>:<line>: Assertion failed: <expression>"; the process always
// ends by abort. The callback, the handled flag and the callback depth are
// process-wide plain variables without a lock: threads failing together each
// abort, so a callback must not count on being the only report.

#include <cstdint>

typedef void (*vqeAssertCallback)(const char *aExpression, const char *aFile, unsigned long aLine);

// Installs the report callback, replacing any earlier one; null removes it.
void vqeSetAssertCallback(vqeAssertCallback aCallback);

// Reports a failed condition and aborts; does not return.
[[noreturn]] void vqeAssert(const char *aExpression, const char *aFile, unsigned long aLine);

#define VQE_ASSERT(aCondition) \
    ((aCondition) ? static_cast<void>(0) : vqeAssert(#aCondition, __FILE__, __LINE__))

// The same, reporting aText as the expression: for the checks whose report is fixed
// text that the code's own spelling (a cast, a local name) would not reproduce.
#define VQE_ASSERT_TEXT(aCondition, aText) \
    ((aCondition) ? static_cast<void>(0) : vqeAssert(aText, __FILE__, __LINE__))

/* ==== end of Assertions ==== */
