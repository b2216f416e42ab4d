#include "MemoryPages.h"

#ifdef Q_OS_LINUX
#include <sys/mman.h>

#include <cstdint>
#endif

namespace memorypages
{

#ifdef Q_OS_LINUX

namespace
{

constexpr std::uintptr_t kPage = 4096;

std::uintptr_t pageStart(std::uintptr_t address)
{
    return address & ~(kPage - 1);
}

} // namespace

void preferHugePages(void* data, qsizetype size)
{
    // The whole pages within the range: the rest is another block's.
    const auto from = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t begin = pageStart(from + kPage - 1);
    const std::uintptr_t end = pageStart(from + std::uintptr_t(size));
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), size_t(end - begin), MADV_HUGEPAGE);
}

void populate(void* data, qsizetype size)
{
    // Every page the range touches: handing over a page another block
    // shares changes nothing in it. Linux 5.14 and later; an older system
    // answers EINVAL, and the pages come as they are written.
#ifdef MADV_POPULATE_WRITE
    const auto from = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t begin = pageStart(from);
    const std::uintptr_t end = pageStart(from + std::uintptr_t(size) + kPage - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), size_t(end - begin), MADV_POPULATE_WRITE);
#else
    Q_UNUSED(data);
    Q_UNUSED(size);
#endif
}

#else

// Windows commits a block's memory when it is taken and hands its pages over
// as they are first written; no advice changes that here.
void preferHugePages(void*, qsizetype) {}

void populate(void*, qsizetype) {}

#endif

} // namespace memorypages
