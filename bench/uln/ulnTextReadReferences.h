// Earlier readings of where a text's statements may begin, kept only so that the text
// reading benchmark can print today's cost beside theirs in one run: the product never
// builds or links them. Each answers the question ulnAnalyzeStmtReadStarts answers, as
// the driver answered it at that commit.
#pragma once

#include <cstdint>

#include "ul/uln/ulnAnalyzeStmt.h"

namespace zeph::bench {

// The reading as of 100df66: the readings that stand alike kept in groups, each moved on
// its own and compared with the others after every byte some group looks at.
namespace readingAsOf100df66 {
ulnAnalyzeStmtStarts readStarts(const char *aText, int32_t aLength, const char *const *aWords, uint32_t aWordCount);
}

// The reading as of 543e6af: as one while the readings stand together; apart, by sets of
// readings, or by a byte per reading moved by 512-bit table looks where the machine has
// byte permutes (its plain call took them there).
namespace readingAsOf543e6af {
bool                 hasLanes();
ulnAnalyzeStmtStarts readStarts(const char *aText, int32_t aLength, const char *const *aWords, uint32_t aWordCount,
                                bool aByLanes);
}

}  // namespace zeph::bench
