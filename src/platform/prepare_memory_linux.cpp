// glibc's malloc can use huge pages itself, but only when told by an environment variable
// (GLIBC_TUNABLES=glibc.malloc.hugetlb=1), and the programs read no environment. So the heap is
// grown here by `bytes` at once and the new range advised with madvise(MADV_HUGEPAGE); freed
// again, it stays the top of the heap, and the rows that follow are cut from it. Measured on
// 4096x4096 images (64 MiB of cells): the image's 16,000 page faults fall to about 40, and whole
// runs take 0.8-0.9 of the time.

#include <features.h>  // __GLIBC__, which the C++ headers of some libraries leave undefined

#include "platform.h"

#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 33)
#define BLOBCOUNT_HUGE_PAGES 1
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#endif

#ifdef BLOBCOUNT_HUGE_PAGES
namespace {

constexpr std::uintptr_t hugePage = std::uintptr_t{2} << 20;

// The largest rows glibc still serves from the heap rather than from a mapping of their own.
constexpr int largestHeapRow = 32 << 20;

}  // namespace
#endif

void prepareMemoryFor(std::size_t bytes) {
#ifdef BLOBCOUNT_HUGE_PAGES
  if (bytes < 4 * hugePage) {
    return;
  }
  // Freed memory stays in the heap instead of going back to the system, so the advised range
  // outlives the probe below; a run is short and ends soon after its last free.
  if (::mallopt(M_MMAP_THRESHOLD, largestHeapRow) == 0 ||
      ::mallopt(M_TRIM_THRESHOLD, INT32_MAX) == 0) {
    return;
  }
  // A probe just larger than the free top of the heap makes the heap grow now, by `bytes`.
  ::mallopt(M_TOP_PAD, static_cast<int>(std::min<std::size_t>(bytes, INT32_MAX)));
  const auto before = reinterpret_cast<std::uintptr_t>(::sbrk(0));
  void* const probe = std::malloc(::mallinfo2().keepcost + 4096);
  const auto after = reinterpret_cast<std::uintptr_t>(::sbrk(0));
  ::mallopt(M_TOP_PAD, 128 << 10);  // glibc's default again
  // Only when the heap really grew: a replaced allocator (a sanitizer's, valgrind's) does not.
  if (probe != nullptr && after > before && after - before >= bytes / 2) {
    const std::uintptr_t first = (before + hugePage - 1) & ~(hugePage - 1);
    const std::uintptr_t last = after & ~(hugePage - 1);
    if (last > first) {
      ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
  }
  std::free(probe);
#else
  (void)bytes;
#endif
}
