// The reader's heap at its peak. This program replaces the global allocation functions with
// ones that count the bytes held, which is why it is a program of its own; its tests run on one
// thread.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "image_text.h"
#include "read_image_sizes.h"
#include "scratch_directory.h"

namespace {

std::size_t heldBytes = 0;
std::size_t peakBytes = 0;

// Each block starts with its size, in as many bytes as keep the alignment that new promises.
constexpr std::size_t sizeField = alignof(std::max_align_t);

void* allocate(std::size_t size) {
  auto* const block = static_cast<unsigned char*>(std::malloc(sizeField + size));
  if (block == nullptr) {
    std::abort();
  }
  std::memcpy(block, &size, sizeof size);
  heldBytes += size;
  peakBytes = std::max(peakBytes, heldBytes);
  return block + sizeField;
}

void release(void* memory) {
  if (memory != nullptr) {
    auto* const block = static_cast<unsigned char*>(memory) - sizeField;
    std::size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    heldBytes -= size;
    std::free(block);
  }
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* memory) noexcept { release(memory); }
void operator delete[](void* memory) noexcept { release(memory); }
void operator delete(void* memory, std::size_t) noexcept { release(memory); }
void operator delete[](void* memory, std::size_t) noexcept { release(memory); }

namespace {

// The most heap that reading the named file takes at once, past what was held before.
std::size_t peakWhileReading(const std::string& name, Image& image) {
  const std::size_t before = heldBytes;
  peakBytes = heldBytes;
  readImage(name, image);
  return peakBytes - before;
}

// A row past `longRow` is sized once from its line and moved into the image, so while it is
// read the heap holds the row, the buffer it had at `longRow` and the reader's reads of the file
// (4 * readSize with room to spare), and never a second copy of the row.
TEST(ReadImageMemory, ALongRowPeaksAtItselfAndItsBufferAtTheLongRowPoint) {
  const std::size_t length = 4 * longRow;
  std::string line;
  for (std::size_t k = 0; k < length; ++k) {
    line += k % 3 == 0 ? "1," : "0,";
  }
  line.pop_back();
  for (const std::string lineEnd : {"\n", "\r\n"}) {
    SCOPED_TRACE(lineEnd == "\n" ? "LF" : "CR LF");
    const ScratchDirectory directory;
    const std::string name = directory.writeFile("row.txt", line + lineEnd);
    Image image;
    const std::size_t peak = peakWhileReading(name, image);
    ASSERT_EQ(image.size(), 1u);
    ASSERT_EQ(image[0].size(), length);
    const std::size_t cellBytes = sizeof(std::int32_t);
    EXPECT_LE(peak, (length + longRow) * cellBytes + 4 * readSize);
  }
}

}  // namespace
