// Replays a fuzz target's corpus without libFuzzer: every file named on the command
// line, or found in a directory named there, goes once through the target's entry
// function. Linked into a CTest program so the plain and sanitizer builds run the
// corpus; a target reports a fault by aborting.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *aData, size_t aSize);

namespace {

void replayFile(const std::filesystem::path &aPath)
{
    std::ifstream sIn(aPath, std::ios::binary);
    std::vector<uint8_t> sBytes((std::istreambuf_iterator<char>(sIn)),
                                std::istreambuf_iterator<char>());
    // A copy of exactly the file's size, so that a sanitizer sees any read behind it.
    std::vector<uint8_t> sExact(sBytes);
    LLVMFuzzerTestOneInput(sExact.empty() ? nullptr : sExact.data(), sExact.size());
}

}  // namespace

int main(int argc, char **argv)
{
    size_t sCount = 0;
    for (int i = 1; i < argc; i++) {
        std::filesystem::path sArg(argv[i]);
        if (std::filesystem::is_directory(sArg)) {
            std::vector<std::filesystem::path> sFiles;
            for (const auto &sEntry : std::filesystem::directory_iterator(sArg)) {
                if (sEntry.is_regular_file()) {
                    sFiles.push_back(sEntry.path());
                }
            }
            std::sort(sFiles.begin(), sFiles.end());
            for (const auto &sFile : sFiles) {
                replayFile(sFile);
                sCount++;
            }
        } else {
            replayFile(sArg);
            sCount++;
        }
    }
    std::printf("replayed %zu inputs\n", sCount);
    return sCount > 0 ? 0 : 1;
}
