// sulvan: the benchmark's metric calculator.
//
//   sulvan 1 <SF> <log_file>              power metric from a file of timings
//   sulvan 2 <SF> <# streams> <log_file>  throughput metric from a file of stream times
//   sulvan 3 <Power@Size> <Throughput@Size>  composite metric (their geometric mean)
//
// Talks to no database and uses only the standard and mathematics libraries.

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void usage()
{
    std::printf("%s\n", "\r\nUsage :\r");
    std::printf("%s\n", "  Calcuate TPC-H Power@Size      => sulvan 1 <SF> <log_file> \r");
    std::printf("%s\n", "  Calcuate TPC-H Throughput@Size => sulvan 2 <SF> <# sreams> <log_file> \r");
    std::printf("%s\n", "  Calcuate TPC-H sulvan@Size       => sulvan 3 <Power@Size> <Throughput@Size> \r\n\r");
}

int toInt(const char *aText)
{
    return static_cast<int>(std::strtol(aText, nullptr, 10));
}

bool isBlank(const char *aLine)
{
    for (const char *s = aLine; *s != '\0'; s++) {
        if (*s != ' ' && *s != '\t' && *s != '\r' && *s != '\n' && *s != '\f' && *s != '\v') {
            return false;
        }
    }
    return true;
}

// Calls aEach for every value of the timing file. A read that holds no number
// counts as 0; a read of white space alone is not a value at all (taking it as 0
// would turn the power metric into infinity because of a trailing blank line).
// Returns false, after printing why, when the file cannot be opened or a read fails
// (a directory opens but cannot be read): the values read before the failure are not
// the file's timings, so no metric may come of them.
template <typename Fn>
bool forEachTiming(const char *aPath, Fn aEach)
{
    FILE *sFile = std::fopen(aPath, "r");
    if (sFile == nullptr) {
        std::printf("fopen error: %d\n", errno);
        return false;
    }
    char sLine[128];
    while (std::fgets(sLine, sizeof(sLine), sFile) != nullptr) {
        if (!isBlank(sLine)) {
            aEach(std::atof(sLine));
        }
    }
    const bool sReadError = std::ferror(sFile) != 0;
    const int  sError = errno;
    std::fclose(sFile);
    if (sReadError) {
        // Beside the open error, with the file's name: a failed read may come from any
        // of the calls that read it.
        std::printf("read error: %d (%s)\n", sError, aPath);
        return false;
    }
    return true;
}

int powerMetric(int aScale, const char *aPath)
{
    double sLogSum = 0.0;
    if (!forEachTiming(aPath, [&](double aValue) { sLogSum += std::log(aValue); })) {
        return -1;
    }
    // The divisor is the benchmark's 22 queries and 2 refresh functions,
    // whatever the number of lines.
    std::printf("%f\n", std::exp(sLogSum * (-1.0 / 24.0)) * 3600.0 * aScale);
    return 0;
}

int throughputMetric(int aScale, int aStreams, const char *aPath)
{
    double sTotal = 0.0;
    if (!forEachTiming(aPath, [&](double aValue) { sTotal += aValue; })) {
        return -1;
    }
    // 79200 = 22 queries x 3600 seconds; the product is taken in 64 bits so a
    // large stream count cannot overflow it.
    const int64_t sWork = static_cast<int64_t>(aStreams) * 79200;
    std::printf("%f\n", static_cast<double>(sWork) / sTotal * aScale);
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        usage();
        return 0;
    }
    switch (toInt(argv[1])) {
    case 1:
        if (argc != 4) {
            usage();
            return 0;
        }
        return powerMetric(toInt(argv[2]), argv[3]);
    case 2:
        if (argc != 5) {
            usage();
            return 0;
        }
        return throughputMetric(toInt(argv[2]), toInt(argv[3]), argv[4]);
    case 3:
        if (argc != 4) {
            usage();
            return 0;
        }
        std::printf("%f\n", std::sqrt(std::atof(argv[2]) * std::atof(argv[3])));
        return 0;
    default:
        usage();
        return 0;
    }
}
