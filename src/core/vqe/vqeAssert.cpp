// Failed assertions: one report, then abort.

#include "core/vqe/vqe.h"
#include "core/vqp/vqp.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cstring>

vqeAssertCallback gVqeAssertCallback = nullptr;
uint8_t           gVqeAssertCallbackDone = 0;  // set once an assertion was handled
int               gVqeAssertDepth = 0;         // callback calls in progress

namespace {

// Writes "<path>:<line>: Assertion failed: <expression>\n" to standard error.
// The line is put together by hand and written with one writev: no buffered
// stream, formatting engine or allocation is involved, so a failure inside any
// of them still gets reported, and lines of threads failing together do not mix.
void printAssertion(const char *aExpression, const char *aFile, unsigned long aLine)
{
    const char *sFile = aFile != nullptr ? aFile : "";
    const char *sExpr = aExpression != nullptr ? aExpression : "";

    // The line is printed as a signed 32-bit number.
    int64_t sLine = static_cast<int32_t>(aLine);
    char sDigits[16];
    char *sEnd = sDigits + sizeof(sDigits);
    char *sPos = sEnd;
    bool sNegative = sLine < 0;
    uint64_t sMagnitude = sNegative ? static_cast<uint64_t>(-sLine) : static_cast<uint64_t>(sLine);
    do {
        *--sPos = static_cast<char>('0' + sMagnitude % 10);
        sMagnitude /= 10;
    } while (sMagnitude != 0);
    if (sNegative) {
        *--sPos = '-';
    }

    static const char kColon[] = ":";
    static const char kMiddle[] = ": Assertion failed: ";
    static const char kNewline[] = "\n";
    struct iovec sParts[] = {
        {const_cast<char *>(sFile), std::strlen(sFile)},
        {const_cast<char *>(kColon), sizeof(kColon) - 1},
        {sPos, static_cast<size_t>(sEnd - sPos)},
        {const_cast<char *>(kMiddle), sizeof(kMiddle) - 1},
        {const_cast<char *>(sExpr), std::strlen(sExpr)},
        {const_cast<char *>(kNewline), sizeof(kNewline) - 1},
    };
    // Best effort: there is nothing left to report a failed write to.
    ssize_t sIgnored = writev(STDERR_FILENO, sParts, sizeof(sParts) / sizeof(sParts[0]));
    (void)sIgnored;
}

}  // namespace

void vqeSetAssertCallback(vqeAssertCallback aCallback)
{
    gVqeAssertCallback = aCallback;
}

void vqeAssert(const char *aExpression, const char *aFile, unsigned long aLine)
{
    if (gVqeAssertCallbackDone != 0) {
        // A later failure, possibly raised while the process is aborting: make
        // sure the abort below is not intercepted again.
        vqpSignalSetExceptionHandler(nullptr);
        printAssertion(aExpression, aFile, aLine);
    } else {
        vqeAssertCallback sCallback = gVqeAssertCallback;
        if (sCallback != nullptr && gVqeAssertDepth <= 0) {
            gVqeAssertDepth++;
            sCallback(aExpression, aFile, aLine);
            gVqeAssertDepth--;
        } else {
            // No callback, or a failure inside the callback itself.
            printAssertion(aExpression, aFile, aLine);
        }
        gVqeAssertCallbackDone = 1;
    }
    vqpProcAbort();
}
