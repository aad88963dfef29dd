// Call stacks and the names of the functions on them, read from the ELF symbol
// table of each loaded object's file. The file is outside input as far as this
// reader is concerned: every offset, count and size taken from it is checked
// against the file's size before it is used.

#include "core/vqp/vqp.h"

#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

// Captures the calling thread's stack from this call on; the signal context is ignored. A result
// of zero or less from backtrace becomes an empty stack, so mCount can bound loops over mFrames
// without further checks.
vqp_rc_t vqpCallstackInitFromSC(vqpCallstack *aStack, void * /*aSignalContext*/)
{
    int sCount = backtrace(aStack->mFrames, VQP_CALLSTACK_MAX_FRAMES);
    aStack->mCount = sCount > 0 ? (uint32_t)sCount : 0;
    aStack->mIndex = 0;
    aStack->mCurrent = nullptr;
    return VQP_RC_SUCCESS;
}

// Nothing to release: vqpCallstackInitFromSC stores raw addresses in the caller's own structure
// and allocates nothing there.
vqp_rc_t vqpCallstackFinal(vqpCallstack * /*aStack*/)
{
    return VQP_RC_SUCCESS;
}

vqp_rc_t vqpSymTableInit(void)
{
    return VQP_RC_SUCCESS;
}

vqp_rc_t vqpSymTableFinal(void)
{
    return VQP_RC_SUCCESS;
}

namespace {

// Wraps aText without copying it, so the text must outlive the result. The const is cast away only
// to fit the string type; nothing may be written through it.
vqp_str_t vqpSymConstStr(const char *aText)
{
    vqp_str_t sStr = {0, -1, -1, const_cast<char *>(aText)};
    return sStr;
}

// An open object file and its size.
struct vqpSymFile {
    int mFd = -1;
    uint64_t mSize = 0;

    ~vqpSymFile()
    {
        if (mFd != -1) {
            close(mFd);
        }
    }

    // On failure mFd is -1 again, so the same object can be opened a second time, as vqpSymFind
    // does with its fallback path. Calling it while a file is open would lose the earlier
    // descriptor.
    bool open(const char *aPath)
    {
        mFd = ::open(aPath, O_RDONLY | O_CLOEXEC);
        if (mFd == -1) {
            return false;
        }
        struct stat sStat;
        if (fstat(mFd, &sStat) != 0 || sStat.st_size < 0) {
            close(mFd);
            mFd = -1;
            return false;
        }
        mSize = (uint64_t)sStat.st_size;
        return true;
    }

    // True when [aOffset, aOffset + aLength) lies inside the file.
    bool holds(uint64_t aOffset, uint64_t aLength) const
    {
        // Comparing against the remainder avoids a sum that could wrap: offset 2^64 - 8 plus
        // length 16 would come out as 8. The first test must come first, since it keeps mSize -
        // aOffset from going below zero. In a file of 100 bytes, offset 90 with length 20 fails
        // because 20 > 10.
        return aOffset <= mSize && aLength <= mSize - aOffset;
    }

    // Reads exactly aLength bytes at aOffset, which must lie inside the file.
    bool read(uint64_t aOffset, void *aBuffer, size_t aLength) const
    {
        if (!holds(aOffset, aLength)) {
            return false;
        }
        size_t sDone = 0;
        while (sDone < aLength) {
            // pread leaves the file position alone and may deliver less than asked, so the loop
            // goes on from sDone.
            ssize_t sCount = pread(mFd, (char *)aBuffer + sDone, aLength - sDone,
                                   (off_t)(aOffset + sDone));
            if (sCount == -1 && errno == EINTR) {
                continue;
            }
            // Zero means the file ended early, for instance because it shrank after open took its
            // size; without this exit the loop would never finish.
            if (sCount <= 0) {
                return false;
            }
            sDone += (size_t)sCount;
        }
        return true;
    }
};

// Finds the function symbol holding aAddress; false when there is none or the
// file does not describe one consistently.
bool vqpSymLookup(const vqpSymFile &aFile, uintptr_t aBase, uintptr_t aAddress, char *aName,
                  uintptr_t *aStart)
{
    Elf64_Ehdr sHeader;
    if (!aFile.read(0, &sHeader, sizeof(sHeader)) ||
        std::memcmp(sHeader.e_ident, ELFMAG, SELFMAG) != 0 ||
        sHeader.e_ident[EI_CLASS] != ELFCLASS64) {
        return false;
    }
    // The entry size must match the structure because the table is indexed as an array of
    // Elf64_Shdr below. The count is widened before the multiplication.
    if (sHeader.e_shentsize != sizeof(Elf64_Shdr) || sHeader.e_shnum == 0 ||
        !aFile.holds(sHeader.e_shoff, (uint64_t)sHeader.e_shnum * sizeof(Elf64_Shdr))) {
        return false;
    }

    // The last symbol table wins.
    Elf64_Shdr sSymtab = {};
    bool sHaveSymtab = false;
    for (uint32_t i = 0; i < sHeader.e_shnum; i++) {
        Elf64_Shdr sSection;
        if (!aFile.read(sHeader.e_shoff + (uint64_t)i * sizeof(Elf64_Shdr), &sSection,
                        sizeof(sSection))) {
            return false;
        }
        if (sSection.sh_type == SHT_SYMTAB) {
            sSymtab = sSection;
            sHaveSymtab = true;
        }
    }
    // A symbol table's sh_link is the index of the section holding its names; index 0 is the
    // reserved null section and cannot be one.
    if (!sHaveSymtab || sSymtab.sh_link == 0 || sSymtab.sh_link >= sHeader.e_shnum) {
        return false;
    }
    Elf64_Shdr sStrtab;
    if (!aFile.read(sHeader.e_shoff + (uint64_t)sSymtab.sh_link * sizeof(Elf64_Shdr), &sStrtab,
                    sizeof(sStrtab)) ||
        sStrtab.sh_size == 0 || !aFile.holds(sStrtab.sh_offset, sStrtab.sh_size) ||
        !aFile.holds(sSymtab.sh_offset, sSymtab.sh_size)) {
        return false;
    }

    // Symbol values in an ET_EXEC file are already run-time addresses; in other files they are
    // relative to the load base. With base 0x7f0000000000 and value 0x1130 the function starts at
    // 0x7f0000001130.
    uintptr_t sAdd = sHeader.e_type == ET_EXEC ? 0 : aBase;
    const uint64_t sSymCount = sSymtab.sh_size / sizeof(Elf64_Sym);
    // Reading 256 symbols at a time keeps the stack use fixed and saves a system call per symbol.
    // For 600 symbols the chunks hold 256, 256 and 88.
    Elf64_Sym sChunk[256];
    for (uint64_t sFirst = 0; sFirst < sSymCount; sFirst += 256) {
        uint64_t sInChunk = sSymCount - sFirst < 256 ? sSymCount - sFirst : 256;
        if (!aFile.read(sSymtab.sh_offset + sFirst * sizeof(Elf64_Sym), sChunk,
                        (size_t)sInChunk * sizeof(Elf64_Sym))) {
            return false;
        }
        for (uint64_t i = 0; i < sInChunk; i++) {
            const Elf64_Sym &sSym = sChunk[i];
            if (ELF64_ST_TYPE(sSym.st_info) != STT_FUNC) {
                continue;
            }
            uintptr_t sStart = (uintptr_t)sSym.st_value + sAdd;
            // Subtracting instead of computing the end avoids overflow from a huge st_size. A
            // symbol of size 0 matches no address, and the first symbol that matches is taken.
            if (aAddress < sStart || aAddress - sStart >= sSym.st_size) {
                continue;
            }
            if (sSym.st_name >= sStrtab.sh_size) {
                return false;
            }
            // The read stops at the end of the string table or of the buffer, whichever is nearer.
            // The buffer is cleared first and its last byte set to zero, so a name that is too
            // long is cut and still terminated.
            uint64_t sRoom = sStrtab.sh_size - sSym.st_name;
            size_t sLen = sRoom < VQP_SYM_NAME_SIZE ? (size_t)sRoom : VQP_SYM_NAME_SIZE;
            std::memset(aName, 0, VQP_SYM_NAME_SIZE);
            if (!aFile.read(sStrtab.sh_offset + sSym.st_name, aName, sLen)) {
                return false;
            }
            aName[VQP_SYM_NAME_SIZE - 1] = '\0';
            *aStart = sStart;
            return true;
        }
    }
    return false;
}

}  // namespace

// Fills aInfo in two stages: the loader gives the file and base address, then vqpSymLookup
// searches that file for the function. Success therefore promises only the first stage; a null
// mSymbolAddress means no function was found. A found name lies in aNameBuffer, which needs
// VQP_SYM_NAME_SIZE bytes and must live as long as the name is used.
vqp_rc_t vqpSymFind(char *aNameBuffer, vqpSymInfo *aInfo, void *aAddress)
{
    aInfo->mSymbolName = vqpSymConstStr(nullptr);
    aInfo->mSymbolAddress = nullptr;
    Dl_info sObject;
    if (dladdr(aAddress, &sObject) == 0 || sObject.dli_fname == nullptr) {
        aInfo->mFileName = vqpSymConstStr(nullptr);
        aInfo->mBaseAddress = nullptr;
        return ENOENT;
    }
    aInfo->mFileName = vqpSymConstStr(sObject.dli_fname);
    aInfo->mBaseAddress = sObject.dli_fbase;

    vqpSymFile sFile;
    if (!sFile.open(sObject.dli_fname)) {
        char sExe[1024];
        // readlink does not terminate its result, so one byte is held back for the zero written
        // below.
        ssize_t sLen = readlink("/proc/self/exe", sExe, sizeof(sExe) - 1);
        if (sLen <= 0) {
            return VQP_RC_SUCCESS;
        }
        sExe[sLen] = '\0';
        if (!sFile.open(sExe)) {
            return VQP_RC_SUCCESS;
        }
    }
    uintptr_t sStart = 0;
    if (vqpSymLookup(sFile, (uintptr_t)sObject.dli_fbase, (uintptr_t)aAddress, aNameBuffer,
                     &sStart)) {
        aInfo->mSymbolName = vqpSymConstStr(aNameBuffer);
        aInfo->mSymbolAddress = (void *)sStart;
    }
    return VQP_RC_SUCCESS;
}

vqp_rc_t vqpCallstackTraceInternal(vqpCallstack *aStack, vqpCallstackCallback aCallback,
                                   void *aData)
{
    // Used only when the caller passes no stack. The capture then begins inside
    // vqpCallstackInitFromSC, so the tracing functions themselves can show up as the first frames.
    vqpCallstack sOwn;
    if (aStack == nullptr) {
        (void)vqpCallstackInitFromSC(&sOwn, nullptr);
        aStack = &sOwn;
    }
    // One frame is reused for the whole walk, so a callback must copy whatever it wants to keep,
    // the symbol name included.
    vqpCallstackFrame sFrame;
    sFrame.mSymInfo.mFileName = vqpSymConstStr(nullptr);
    sFrame.mSymInfo.mSymbolName = vqpSymConstStr(nullptr);
    sFrame.mSymInfo.mBaseAddress = nullptr;
    sFrame.mSymInfo.mSymbolAddress = nullptr;
    uint32_t sCount = aStack->mCount <= VQP_CALLSTACK_MAX_FRAMES ? aStack->mCount
                                                                 : VQP_CALLSTACK_MAX_FRAMES;
    for (uint32_t i = 0; i < sCount; i++) {
        // mIndex is already one past the frame being shown while the callback runs. It is not read
        // here, so another trace of the same stack starts at frame 0 again.
        aStack->mIndex = i + 1;
        aStack->mCurrent = aStack->mFrames[i];
        sFrame.mFrameNo = (int32_t)i;
        sFrame.mAddress = aStack->mFrames[i];
        (void)vqpSymFind(sFrame.mNameBuffer, &sFrame.mSymInfo, sFrame.mAddress);
        // The callback also gets frames whose lookup failed, with null names, and ends the walk by
        // returning nonzero.
        if (aCallback(&sFrame, aData) != 0) {
            return ECANCELED;
        }
    }
    return VQP_RC_SUCCESS;
}
