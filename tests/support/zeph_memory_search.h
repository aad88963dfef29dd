// Searches the process's own writable memory (heap, stacks, data) for a secret, to show
// that no copy of it outlives what held it. The secret is given masked (each byte XORed
// with a key), so that the search itself never puts the plain bytes into memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace zeph::test {

constexpr uint8_t kSecretMaskKey = 0x5A;

inline std::vector<uint8_t> maskSecret(const std::string &aPlain)
{
    std::vector<uint8_t> sMasked(aPlain.begin(), aPlain.end());
    for (uint8_t &sByte : sMasked) {
        sByte ^= kSecretMaskKey;
    }
    return sMasked;
}

// The addresses of the writable mappings where the unmasked secret stands (empty: none).
// Reads /proc/self/maps; a sanitizer's shadow (regions of a gigabyte and more) is skipped,
// and freed or poisoned bytes are read without the sanitizer's check: they are what is
// searched.
__attribute__((no_sanitize("address"))) inline std::vector<uintptr_t>
findSecretInMemory(const std::vector<uint8_t> &aMasked)
{
    constexpr size_t kLargest = size_t(1) << 30;
    std::vector<uintptr_t> sFound;
    FILE                  *sMaps = std::fopen("/proc/self/maps", "r");
    if (sMaps == nullptr || aMasked.empty()) {
        if (sMaps != nullptr) {
            std::fclose(sMaps);
        }
        return sFound;
    }
    char sLine[512];
    while (std::fgets(sLine, sizeof(sLine), sMaps) != nullptr) {
        unsigned long sStart = 0;
        unsigned long sEnd = 0;
        char          sPerms[8] = "";
        if (std::sscanf(sLine, "%lx-%lx %7s", &sStart, &sEnd, sPerms) != 3 || sPerms[0] != 'r' ||
            sPerms[1] != 'w' || std::strstr(sLine, "[vvar") != nullptr || std::strstr(sLine, "[vsyscall]") != nullptr) {
            continue;
        }
        const uint8_t *sBytes = reinterpret_cast<const uint8_t *>(sStart);
        const size_t   sSize = sEnd - sStart;
        if (sSize >= kLargest) {
            continue;
        }
        for (size_t i = 0; i + aMasked.size() <= sSize; i++) {
            if ((uint8_t)(sBytes[i] ^ kSecretMaskKey) != aMasked[0]) {
                continue;
            }
            size_t j = 1;
            while (j < aMasked.size() && (uint8_t)(sBytes[i + j] ^ kSecretMaskKey) == aMasked[j]) {
                j++;
            }
            if (j == aMasked.size()) {
                sFound.push_back(sStart + i);
            }
        }
    }
    std::fclose(sMaps);
    return sFound;
}

} // namespace zeph::test
