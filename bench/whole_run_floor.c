/* The floor of a whole blobcount run: only the moves that no run can avoid, with the same
 * reply and the same output bytes. It prompts and reads the reply a byte at a time, reads the
 * named image file in 64 KiB blocks and writes one int32 cell for each cell of its text (the
 * digit every other byte, as in a file of one-digit cells), then sweeps the cells as the
 * operations must at the least: read-write (first pass), read and read-write (second pass),
 * read (count). Its output is the text of the file named on its command line, prepared before
 * the timing (blobcount's own output for the image), copied line by line into a buffer and
 * written one line per write, as the printer must. */

#define _GNU_SOURCE
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

enum { blockSize = 64 << 10 };

/* Every sum lands here, so that no sweep can be left out. */
static volatile uint32_t sink;

static void writeAll(const char *bytes, size_t length) {
  while (length > 0) {
    const ssize_t written = write(STDOUT_FILENO, bytes, length);
    if (written <= 0) {
      return;
    }
    bytes += written;
    length -= (size_t)written;
  }
}

/* The cells' memory, on huge pages when it spans a few of them, as blobcount asks for: 4 KiB
 * pages would cost a fault each, which no run needs to pay. */
static int32_t *cellMemory(size_t bytes) {
  const size_t hugePage = (size_t)2 << 20;
  if (bytes < 4 * hugePage) {
    return malloc(bytes);
  }
  char *const mapped = mmap(NULL, bytes + hugePage, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) {
    abort();
  }
  char *const aligned = (char *)(((uintptr_t)mapped + hugePage - 1) & ~(uintptr_t)(hugePage - 1));
  madvise(aligned, bytes, MADV_HUGEPAGE);
  return (int32_t *)(void *)aligned;
}

int main(int argc, char **argv) {
  if (argc != 2) {
    static const char usage[] = "usage: whole_run_floor OUTPUT_TEXT < reply\n";
    (void)!write(STDERR_FILENO, usage, sizeof usage - 1);
    return 2;
  }
  const int output = open(argv[1], O_RDONLY);
  struct stat outputStatus;
  if (output < 0 || fstat(output, &outputStatus) != 0) {
    return 2;
  }

  writeAll("Enter input filename: ", 22);
  char filename[4096];
  size_t length = 0;
  char byte;
  while (length + 1 < sizeof filename && read(STDIN_FILENO, &byte, 1) == 1 && byte != '\n') {
    filename[length++] = byte;
  }
  filename[length] = '\0';

  const int file = open(filename, O_RDONLY);
  struct stat status;
  if (file < 0 || fstat(file, &status) != 0) {
    return 2;
  }
  int32_t *const cells = cellMemory(((size_t)status.st_size / 2 + 1) * sizeof(int32_t));
  static char block[blockSize];
  size_t count = 0;
  ssize_t got;
  /* Blocks of even length keep the digits at even offsets across blocks. */
  while ((got = read(file, block, blockSize)) > 0) {
    const size_t digits = ((size_t)got + 1) / 2;
    for (size_t k = 0; k < digits; ++k) {
      cells[count + k] = block[2 * k] & 1;
    }
    count += digits;
  }
  close(file);

  uint32_t sum = 0;
  for (size_t k = 0; k < count; ++k) {
    cells[k] = cells[k] * 3 + 1;
  }
  for (size_t k = 0; k < count; ++k) {
    sum += (uint32_t)cells[k];
  }
  for (size_t k = 0; k < count; ++k) {
    cells[k] = cells[k] - 1;
  }
  for (size_t k = 0; k < count; ++k) {
    sum += (uint32_t)cells[k];
  }
  sink = sum;

  const size_t textLength = (size_t)outputStatus.st_size;
  const char *text = textLength > 0 ?
      mmap(NULL, textLength, PROT_READ, MAP_PRIVATE | MAP_POPULATE, output, 0) : "";
  if (text == MAP_FAILED) {
    return 2;
  }
  /* The prompt is already written: the text goes on after it. */
  size_t at = textLength >= 22 && memcmp(text, "Enter input filename: ", 22) == 0 ? 22 : 0;
  char *line = malloc(blockSize);
  size_t lineCapacity = blockSize;
  while (at < textLength) {
    const char *end = memchr(text + at, '\n', textLength - at);
    const size_t lineLength = end != NULL ? (size_t)(end - (text + at)) + 1 : textLength - at;
    if (lineLength > lineCapacity) {
      lineCapacity = lineLength;
      free(line);
      line = malloc(lineCapacity);
    }
    memcpy(line, text + at, lineLength);
    writeAll(line, lineLength);
    at += lineLength;
  }
  free(line);
  return 0;
}
