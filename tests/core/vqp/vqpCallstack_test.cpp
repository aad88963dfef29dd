// Call-stack walks and the ELF symbol reader, including object files whose
// tables point outside the file.

#include "core/vqp/vqp.h"

#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/zeph_test_support.h"

namespace {

struct Walk {
    std::vector<std::string> mNames;
    int mStopAt = -1;
};

int32_t collect(vqpCallstackFrame *aFrame, void *aData)
{
    Walk *sWalk = (Walk *)aData;
    EXPECT_EQ(aFrame->mFrameNo, (int32_t)sWalk->mNames.size());
    const char *sName = aFrame->mSymInfo.mSymbolName.mString;
    sWalk->mNames.push_back(sName != nullptr ? sName : "");
    return aFrame->mFrameNo == sWalk->mStopAt ? 1 : 0;
}

}  // namespace

extern "C" __attribute__((noinline)) vqp_rc_t vqpTestWalkFromHere(Walk *aWalk)
{
    vqp_rc_t sRc = vqpCallstackTraceInternal(nullptr, collect, aWalk);
    asm volatile("" ::: "memory");  // keep the call from becoming a tail call
    return sRc;
}

namespace {

TEST(VqpCallstack, WalkNamesTheFunctionsOnTheStack)
{
    Walk sWalk;
    EXPECT_EQ(vqpTestWalkFromHere(&sWalk), 0);
    ASSERT_GE(sWalk.mNames.size(), 2u);
    EXPECT_NE(std::find(sWalk.mNames.begin(), sWalk.mNames.end(), "vqpTestWalkFromHere"),
              sWalk.mNames.end());

    Walk sStopped;
    sStopped.mStopAt = 0;
    EXPECT_EQ(vqpTestWalkFromHere(&sStopped), ECANCELED);
    EXPECT_EQ(sStopped.mNames.size(), 1u);
}

TEST(VqpCallstack, CaptureRecordsFramesAndStartsAtTheFirst)
{
    vqpCallstack sStack;
    sStack.mIndex = 77;
    EXPECT_EQ(vqpCallstackInitFromSC(&sStack, nullptr), 0);
    EXPECT_GT(sStack.mCount, 1u);
    EXPECT_LE(sStack.mCount, (uint32_t)VQP_CALLSTACK_MAX_FRAMES);
    EXPECT_EQ(sStack.mIndex, 0u);
    Walk sWalk;
    EXPECT_EQ(vqpCallstackTraceInternal(&sStack, collect, &sWalk), 0);
    EXPECT_EQ(sWalk.mNames.size(), sStack.mCount);
    EXPECT_EQ(vqpCallstackFinal(&sStack), 0);
}

TEST(VqpSym, AddressOutsideEveryObjectIsNotFound)
{
    char sName[VQP_SYM_NAME_SIZE];
    vqpSymInfo sInfo;
    EXPECT_EQ(vqpSymFind(sName, &sInfo, (void *)0x10), ENOENT);
    EXPECT_EQ(sInfo.mFileName.mString, nullptr);
    EXPECT_EQ(sInfo.mSymbolName.mString, nullptr);
}

// Offsets inside the copy of the test library that the corruptions below use.
struct ElfLayout {
    uint64_t mSymtabHeader = 0;   // file offset of the symbol table's section header
    uint64_t mStrtabHeader = 0;   // same for its string table
    uint64_t mAnswerSymbol = 0;   // file offset of the symbol record of the function
};

using zeph::test::readFile;

ElfLayout layoutOf(const std::string &aImage)
{
    ElfLayout sLayout;
    const Elf64_Ehdr *sHeader = (const Elf64_Ehdr *)aImage.data();
    for (unsigned i = 0; i < sHeader->e_shnum; i++) {
        uint64_t sAt = sHeader->e_shoff + i * sizeof(Elf64_Shdr);
        const Elf64_Shdr *sSection = (const Elf64_Shdr *)(aImage.data() + sAt);
        if (sSection->sh_type != SHT_SYMTAB) {
            continue;
        }
        sLayout.mSymtabHeader = sAt;
        sLayout.mStrtabHeader = sHeader->e_shoff + sSection->sh_link * sizeof(Elf64_Shdr);
        const Elf64_Shdr *sStr = (const Elf64_Shdr *)(aImage.data() + sLayout.mStrtabHeader);
        for (uint64_t s = 0; s < sSection->sh_size / sizeof(Elf64_Sym); s++) {
            uint64_t sSymAt = sSection->sh_offset + s * sizeof(Elf64_Sym);
            const Elf64_Sym *sSym = (const Elf64_Sym *)(aImage.data() + sSymAt);
            if (std::strcmp(aImage.data() + sStr->sh_offset + sSym->st_name,
                            "vqpTestModuleAnswer") == 0) {
                sLayout.mAnswerSymbol = sSymAt;
            }
        }
    }
    return sLayout;
}

template <typename T>
void poke(std::string &aImage, uint64_t aOffset, T aValue)
{
    std::memcpy(&aImage[aOffset], &aValue, sizeof(T));
}

// The test module copied under a temporary name and loaded from there, so that a test
// can change the file behind the mapped copy. mAnswer is null when the load failed.
struct LoadedCopy {
    zeph::test::TempDir mTemp;
    const std::string   mPath = (mTemp.path() / "libcopy.so").string();
    vqpDl               mDl{};
    void               *mAnswer = nullptr;

    LoadedCopy()
    {
        std::filesystem::copy_file(VQP_TEST_MODULE_PATH, mPath);
        if (vqpDlOpen(&mDl, nullptr, mPath.c_str(), VQP_FALSE) == 0) {
            mAnswer = vqpDlSym(&mDl, "vqpTestModuleAnswer");
        }
    }

    // Replaces the file under the loaded name; the loaded copy stays mapped.
    void replaceFile(const std::string &aImage) const
    {
        const std::string sNext = (mTemp.path() / "next").string();
        std::ofstream(sNext, std::ios::binary) << aImage;
        std::filesystem::rename(sNext, mPath);
    }
};

TEST(VqpSym, ReaderStaysInsideTheFileWhateverItsTablesSay)
{
    LoadedCopy sCopy;
    void *sAnswer = sCopy.mAnswer;
    ASSERT_NE(sAnswer, nullptr);

    char sName[VQP_SYM_NAME_SIZE];
    vqpSymInfo sInfo;
    ASSERT_EQ(vqpSymFind(sName, &sInfo, sAnswer), 0);
    ASSERT_NE(sInfo.mSymbolName.mString, nullptr);
    EXPECT_STREQ(sInfo.mSymbolName.mString, "vqpTestModuleAnswer");
    EXPECT_EQ(sInfo.mSymbolAddress, sAnswer);
    EXPECT_EQ(std::string(sInfo.mFileName.mString), sCopy.mPath);
    EXPECT_NE(sInfo.mBaseAddress, nullptr);
    // Inside the function, past its first byte.
    ASSERT_EQ(vqpSymFind(sName, &sInfo, (char *)sAnswer + 1), 0);
    EXPECT_STREQ(sInfo.mSymbolName.mString, "vqpTestModuleAnswer");

    const std::string sGood = readFile(sCopy.mPath);
    const ElfLayout sLayout = layoutOf(sGood);
    ASSERT_NE(sLayout.mSymtabHeader, 0u);
    ASSERT_NE(sLayout.mAnswerSymbol, 0u);

    const uint64_t sHuge = 0x4000000000000000ull;
    struct Case {
        const char *mName;
        std::function<void(std::string &)> mSpoil;
    };
    const Case sCases[] = {
        {"section table far beyond the end",
         [](std::string &f) { poke<uint64_t>(f, offsetof(Elf64_Ehdr, e_shoff), sHuge); }},
        {"more sections than the file holds",
         [](std::string &f) { poke<uint16_t>(f, offsetof(Elf64_Ehdr, e_shnum), 0xFFFF); }},
        {"oversized section entries",
         [](std::string &f) { poke<uint16_t>(f, offsetof(Elf64_Ehdr, e_shentsize), 200); }},
        {"symbol table size beyond the end",
         [&](std::string &f) { poke<uint64_t>(f, sLayout.mSymtabHeader + offsetof(Elf64_Shdr, sh_size), sHuge); }},
        {"symbol table offset beyond the end",
         [&](std::string &f) { poke<uint64_t>(f, sLayout.mSymtabHeader + offsetof(Elf64_Shdr, sh_offset), sHuge); }},
        {"string table link out of range",
         [&](std::string &f) { poke<uint32_t>(f, sLayout.mSymtabHeader + offsetof(Elf64_Shdr, sh_link), 0xFFFFFF); }},
        {"string table beyond the end",
         [&](std::string &f) { poke<uint64_t>(f, sLayout.mStrtabHeader + offsetof(Elf64_Shdr, sh_offset), sHuge); }},
        {"name offset beyond the string table",
         [&](std::string &f) { poke<uint32_t>(f, sLayout.mAnswerSymbol + offsetof(Elf64_Sym, st_name), 0xFFFFFFF0u); }},
        {"cut after the header", [](std::string &f) { f.resize(sizeof(Elf64_Ehdr)); }},
        {"cut in the middle", [](std::string &f) { f.resize(f.size() / 2); }},
        {"not an object file", [](std::string &f) { f = "#!/bin/sh\necho hello\n"; }},
        {"empty", [](std::string &f) { f.clear(); }},
    };
    for (const Case &c : sCases) {
        std::string sImage = sGood;
        c.mSpoil(sImage);
        sCopy.replaceFile(sImage);

        std::memset(sName, 'q', sizeof(sName));
        // What the search costs, not how long a loaded machine takes to run it.
        auto sStart = zeph::test::threadCpuTime();
        EXPECT_EQ(vqpSymFind(sName, &sInfo, sAnswer), 0) << c.mName;
        EXPECT_EQ(sInfo.mSymbolName.mString, nullptr) << c.mName;
        EXPECT_EQ(sInfo.mSymbolAddress, nullptr) << c.mName;
        EXPECT_LT(zeph::test::threadCpuTime() - sStart, std::chrono::seconds(2)) << c.mName;
    }
    EXPECT_EQ(vqpDlClose(&sCopy.mDl), 0);
}

TEST(VqpSym, LongNamesAreCutToTheBuffer)
{
    // The reader keeps at most 63 bytes of a name and always terminates it.
    LoadedCopy sCopy;
    void *sAnswer = sCopy.mAnswer;
    ASSERT_NE(sAnswer, nullptr);

    // Point the symbol's name at the start of a long run of name bytes: the
    // string table's own text from an earlier name that runs into later ones
    // would do, but an explicit one is clearer: rewrite the table in place.
    std::string sImage = readFile(sCopy.mPath);
    const ElfLayout sLayout = layoutOf(sImage);
    const Elf64_Shdr *sStr = (const Elf64_Shdr *)(sImage.data() + sLayout.mStrtabHeader);
    const Elf64_Sym *sSym = (const Elf64_Sym *)(sImage.data() + sLayout.mAnswerSymbol);
    uint64_t sAt = sStr->sh_offset + sSym->st_name;
    uint64_t sEnd = sStr->sh_offset + sStr->sh_size;
    ASSERT_GT(sEnd - sAt, 20u);
    // Fill from the name to the table's end, leaving no terminator at all.
    for (uint64_t i = sAt; i < sEnd; i++) {
        sImage[i] = 'n';
    }
    sCopy.replaceFile(sImage);

    char sName[VQP_SYM_NAME_SIZE];
    vqpSymInfo sInfo;
    ASSERT_EQ(vqpSymFind(sName, &sInfo, sAnswer), 0);
    ASSERT_NE(sInfo.mSymbolName.mString, nullptr);
    size_t sExpect = sEnd - sAt < VQP_SYM_NAME_SIZE - 1 ? sEnd - sAt : VQP_SYM_NAME_SIZE - 1;
    EXPECT_EQ(std::strlen(sName), sExpect);
    EXPECT_EQ(std::string(sName), std::string(sExpect, 'n'));
    EXPECT_EQ(vqpDlClose(&sCopy.mDl), 0);
}

}  // namespace
