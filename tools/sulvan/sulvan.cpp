// sulvan: the benchmark's metric calculator.
//
//   sulvan 1 <SF> <log_file>              power metric from a file of timings
//   sulvan 2 <SF> <# streams> <log_file>  throughput metric from a file of stream times
//   sulvan 3 <Power@Size> <Throughput@Size>  composite metric (their geometric mean)
//
// Talks to no database and uses only the standard and mathematics libraries.
//
// A script reads the metric from standard output and trusts the exit status, so nothing
// is printed as a metric unless the input can give one:
//   0    the metric was printed;
//   1    the input cannot give a metric: a scale factor, stream count or metric argument
//        that is not a positive number, a timing file line that holds anything but one
//        number (blank lines are skipped), or a timing file without the timings its mode
//        needs (why, with the file's line, is printed instead of the metric);
//   2    a usage error (no mode, an unknown mode, the wrong number of arguments): the
//        usage text is printed;
//   255  the timing file cannot be opened or read.
// Every message goes to standard output, where the metric would have gone.
//
// The number of lines is not checked: the power metric divides by the benchmark's 24
// intervals and the throughput metric sums its lines, however many the file holds, so a
// file cut short still gives a metric. Noticing a short file is the caller's part.

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kExitMetric = 0;
constexpr int kExitBadInput = 1;
constexpr int kExitUsage = 2;
constexpr int kExitUnreadable = -1;  // 255 to the shell

int usage()
{
    std::printf("%s\n", "\r\nUsage :\r");
    std::printf("%s\n", "  Calcuate TPC-H Power@Size      => sulvan 1 <SF> <log_file> \r");
    std::printf("%s\n", "  Calcuate TPC-H Throughput@Size => sulvan 2 <SF> <# sreams> <log_file> \r");
    std::printf("%s\n", "  Calcuate TPC-H sulvan@Size       => sulvan 3 <Power@Size> <Throughput@Size> \r\n\r");
    return kExitUsage;
}

// A whole base-10 integer from 1 to INT_MAX: "10", never "abc", "0", "-3", "1.5" or "7x",
// which strtol would take as 0, -3, 1 or 7 and turn into a wrong metric.
bool toPositiveInt(const char *aText, int *aValue)
{
    if (*aText < '0' || *aText > '9') {
        return false;
    }
    char *sEnd = nullptr;
    errno = 0;
    const long sValue = std::strtol(aText, &sEnd, 10);
    if (*sEnd != '\0' || errno == ERANGE || sValue < 1 || sValue > INT_MAX) {
        return false;
    }
    *aValue = static_cast<int>(sValue);
    return true;
}

// A whole finite number above 0, as a metric argument of mode 3.
bool toPositiveNumber(const char *aText, double *aValue)
{
    char *sEnd = nullptr;
    const double sValue = std::strtod(aText, &sEnd);
    if (sEnd == aText || *sEnd != '\0' || !std::isfinite(sValue) || !(sValue > 0.0)) {
        return false;
    }
    *aValue = sValue;
    return true;
}

constexpr char kWhiteSpace[] = " \t\r\n\f\v";

bool isBlank(const char *aLine) { return aLine[std::strspn(aLine, kWhiteSpace)] == '\0'; }

// The text of a read as a message shows it: without its line end.
void printRead(const char *aLine)
{
    std::printf("\"%.*s\"\n", static_cast<int>(std::strcspn(aLine, "\r\n")), aLine);
}

// The one number a line holds, with white space around it and nothing else: "12.5abc",
// "1 2" or "abc" would otherwise be read as 12.5, 1 or 0 and turn into a plausible metric.
bool toOneNumber(const char *aLine, double *aValue)
{
    char *sEnd = nullptr;
    *aValue = std::strtod(aLine, &sEnd);
    return sEnd != aLine && isBlank(sEnd);
}

// Whether the read in aLine ends its line; a read that filled the buffer may end exactly
// at the line's end, which the next character shows (the line feed is then taken).
bool endsLine(const char *aLine, FILE *aFile)
{
    if (std::strchr(aLine, '\n') != nullptr) {
        return true;
    }
    const int sNext = std::getc(aFile);
    if (sNext == EOF || sNext == '\n') {
        return true;
    }
    std::ungetc(sNext, aFile);
    return false;
}

// Reads past the rest of a line; whether all of it was white space.
bool skipRestOfLine(FILE *aFile)
{
    bool sBlank = true;
    int  c;
    while ((c = std::getc(aFile)) != EOF && c != '\n') {
        sBlank = sBlank && std::strchr(kWhiteSpace, c) != nullptr;
    }
    return sBlank;
}

// What a mode makes of its timing file. aAccept is called for every value with its line
// number and the line it came from; it prints why and returns false when the value cannot
// be one of the mode's timings.
enum class Timings { Read, Refused, Unreadable };

template <typename Fn>
Timings forEachTiming(const char *aPath, Fn aAccept)
{
    FILE *sFile = std::fopen(aPath, "r");
    if (sFile == nullptr) {
        std::printf("fopen error: %d\n", errno);
        return Timings::Unreadable;
    }
    char    sLine[128];
    long    sLineNo = 0;
    double  sValue = 0.0;
    Timings sOutcome = Timings::Read;
    while (sOutcome == Timings::Read && std::fgets(sLine, sizeof(sLine), sFile) != nullptr) {
        sLineNo++;
        // A line whose text goes on past one read cannot be one timing: read in pieces it
        // would give several values. White space after the read changes nothing, and white
        // space alone is no value (a trailing blank line is no interval).
        if (!endsLine(sLine, sFile) && !skipRestOfLine(sFile)) {
            std::printf("line %ld of %s is longer than %zu characters\n", sLineNo, aPath, sizeof(sLine) - 1);
            sOutcome = Timings::Refused;
        } else if (isBlank(sLine)) {
            continue;
        } else if (!toOneNumber(sLine, &sValue)) {
            std::printf("line %ld of %s is not one number: ", sLineNo, aPath);
            printRead(sLine);
            sOutcome = Timings::Refused;
        } else if (!aAccept(sValue, sLineNo, sLine)) {
            sOutcome = Timings::Refused;
        }
    }
    const bool sReadError = sOutcome == Timings::Read && std::ferror(sFile) != 0;
    const int  sError = errno;
    std::fclose(sFile);
    if (sReadError) {
        // A directory opens but cannot be read: the values read before the failure are
        // not the file's timings, so no metric may come of them.
        std::printf("read error: %d (%s)\n", sError, aPath);
        return Timings::Unreadable;
    }
    return sOutcome;
}

int exitOf(Timings aTimings) { return aTimings == Timings::Refused ? kExitBadInput : kExitUnreadable; }

int powerMetric(int aScale, const char *aPath)
{
    double sLogSum = 0.0;
    long   sCount = 0;
    // The logarithm of 0 or of a negative interval would print inf or nan as the metric.
    const Timings sTimings = forEachTiming(aPath, [&](double aValue, long aLineNo, const char *aLine) {
        if (!std::isfinite(aValue) || !(aValue > 0.0)) {
            std::printf("line %ld of %s is no interval above 0 seconds: ", aLineNo, aPath);
            printRead(aLine);
            return false;
        }
        sLogSum += std::log(aValue);
        sCount++;
        return true;
    });
    if (sTimings != Timings::Read) {
        return exitOf(sTimings);
    }
    if (sCount == 0) {
        std::printf("%s holds no interval\n", aPath);
        return kExitBadInput;
    }
    // The divisor is the benchmark's 22 queries and 2 refresh functions,
    // whatever the number of lines.
    std::printf("%f\n", std::exp(sLogSum * (-1.0 / 24.0)) * 3600.0 * aScale);
    return kExitMetric;
}

int throughputMetric(int aScale, int aStreams, const char *aPath)
{
    double sTotal = 0.0;
    const Timings sTimings = forEachTiming(aPath, [&](double aValue, long aLineNo, const char *aLine) {
        if (!std::isfinite(aValue) || aValue < 0.0) {
            std::printf("line %ld of %s is no stream time: ", aLineNo, aPath);
            printRead(aLine);
            return false;
        }
        sTotal += aValue;
        return true;
    });
    if (sTimings != Timings::Read) {
        return exitOf(sTimings);
    }
    // Dividing by a total of 0 would print inf as the metric.
    if (!(sTotal > 0.0)) {
        std::printf("%s holds no stream time above 0 seconds\n", aPath);
        return kExitBadInput;
    }
    // 79200 = 22 queries x 3600 seconds; the product is taken in 64 bits so a
    // large stream count cannot overflow it.
    const int64_t sWork = static_cast<int64_t>(aStreams) * 79200;
    std::printf("%f\n", static_cast<double>(sWork) / sTotal * aScale);
    return kExitMetric;
}

int compositeMetric(const char *aPower, const char *aThroughput)
{
    double sPower = 0.0;
    double sThroughput = 0.0;
    if (!toPositiveNumber(aPower, &sPower)) {
        std::printf("Power@Size must be a number above 0, not \"%s\"\n", aPower);
        return kExitBadInput;
    }
    if (!toPositiveNumber(aThroughput, &sThroughput)) {
        std::printf("Throughput@Size must be a number above 0, not \"%s\"\n", aThroughput);
        return kExitBadInput;
    }
    std::printf("%f\n", std::sqrt(sPower * sThroughput));
    return kExitMetric;
}

// The scale factor, or the stream count, as a positive whole number; false after saying why.
bool takeCount(const char *aWhat, const char *aText, int *aValue)
{
    if (toPositiveInt(aText, aValue)) {
        return true;
    }
    std::printf("the %s must be a whole number above 0, not \"%s\"\n", aWhat, aText);
    return false;
}

}  // namespace

int main(int argc, char **argv)
{
    int sMode = 0;
    if (argc < 2 || !toPositiveInt(argv[1], &sMode)) {
        return usage();
    }
    int sScale = 0;
    int sStreams = 0;
    switch (sMode) {
    case 1:
        if (argc != 4) {
            return usage();
        }
        if (!takeCount("scale factor", argv[2], &sScale)) {
            return kExitBadInput;
        }
        return powerMetric(sScale, argv[3]);
    case 2:
        if (argc != 5) {
            return usage();
        }
        if (!takeCount("scale factor", argv[2], &sScale) || !takeCount("stream count", argv[3], &sStreams)) {
            return kExitBadInput;
        }
        return throughputMetric(sScale, sStreams, argv[4]);
    case 3:
        if (argc != 4) {
            return usage();
        }
        return compositeMetric(argv[2], argv[3]);
    default:
        return usage();
    }
}
