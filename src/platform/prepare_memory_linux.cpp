// glibc's malloc can use huge pages itself, but only when told by an environment variable
// (GLIBC_TUNABLES=glibc.malloc.hugetlb=1), and the programs read no environment. So the heap is
// grown here by `bytes` at once and the new range advised with madvise(MADV_HUGEPAGE); freed
// again, it stays the top of the heap, and the rows that follow are cut from it. Measured on
// 4096x4096 images (64 MiB of cells): the image's 16,000 page faults fall to about 40.
//
// On a virtual machine that hands free memory back to its host (free page reporting, as the
// AMD EPYC VM of the bench does), a huge page is often cut from such memory, and the kernel's
// zeroing of it then waits for the host: 10-20 % of runs stall 50-200 ms. Whole runs at 4096²,
// 50 each with and without the advice (BLOBCOUNT_HUGE_PAGES=OFF), at f7cc634: the median CPU
// time with it is 0.52-0.79 of that without on every image (five families, three pictures);
// the 90th percentile is 0.61-0.87 on four of them and 1.10-1.36 on the other four. The
// advice stays: without it every run would pay 1.3-1.9x the median to spare a tenth of the
// runs their stall.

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

// Asks for huge pages for the whole huge pages within [from, to).
void adviseHugePages(std::uintptr_t from, std::uintptr_t to) {
  const std::uintptr_t first = (from + hugePage - 1) & ~(hugePage - 1);
  const std::uintptr_t last = to & ~(hugePage - 1);
  if (last > first) {
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  }
}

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
    adviseHugePages(before, after);
  }
  std::free(probe);
#else
  (void)bytes;
#endif
}

// A table larger than largestHeapRow has a mapping of its own, which the advice above does not
// reach.
void prepareTable(void* start, std::size_t bytes) {
#ifdef BLOBCOUNT_HUGE_PAGES
  if (bytes < 4 * hugePage) {
    return;
  }
  const auto from = reinterpret_cast<std::uintptr_t>(start);
  adviseHugePages(from, from + bytes);
#else
  (void)start;
  (void)bytes;
#endif
}
