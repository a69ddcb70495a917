/*
 * Advises the kernel and the allocator about memory, rounding ranges inward to whole pages.
 */
#include "MemoryPages.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace ondrel::platform {

void releasePages(char *begin, char *end)
{
    static const uintptr_t pageSize = uintptr_t(sysconf(_SC_PAGESIZE));
    // Rounding inward spares neighbouring data on shared edge pages, which would be wiped too.
    // With 4096-byte pages, 5000 to 13000 becomes 8192 to 12288, a single page.
    const uintptr_t first = (reinterpret_cast<uintptr_t>(begin) + pageSize - 1) & ~(pageSize - 1);
    const uintptr_t last = reinterpret_cast<uintptr_t>(end) & ~(pageSize - 1);
    // Only a hint: when it fails, the memory simply stays until the buffer is freed.
    if (first < last)
        madvise(reinterpret_cast<void *>(first), last - first, MADV_DONTNEED);
}

void preferLargePages(void *begin, void *end)
{
    constexpr uintptr_t largePage = uintptr_t(1) << 21;
    const uintptr_t first = (reinterpret_cast<uintptr_t>(begin) + largePage - 1) & ~(largePage - 1);
    const uintptr_t last = reinterpret_cast<uintptr_t>(end) & ~(largePage - 1);
    // A range that holds no complete, aligned 2 MiB block is left alone.
    if (first < last)
        madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
}

void returnFreeMemory()
{
    malloc_trim(0);
}

} // namespace ondrel::platform
