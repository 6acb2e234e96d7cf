// Files by name under node, through node's own fs. emscripten's file layer for node takes a name
// as UTF-8, so a name of other bytes opens nothing; reads a named pipe or /dev/stdin at an
// offset, which fails (ESPIPE) and reads as an empty file; and keeps 32 bits of a read's offset,
// so a read ahead past 2 GiB wraps to the file's start. node takes a name as bytes, reads in
// sequence where asked to and takes an offset as a double, exact for any file's size.

#include <emscripten.h>

#include <algorithm>
#include <cstdint>

#include "platform.h"

namespace {

// The descriptor of the file named by `length` bytes at `name`, else -1, also for a directory.
// Each file's position is kept here, as node has no call that tells it.
EM_JS(int, openWithNode, (const char* name, int length), {
  var fs = require('fs');
  var file = -1;
  try {
    file = fs.openSync(Buffer.from(HEAPU8.subarray(name, name + length)), 'r');
    if (fs.fstatSync(file).isDirectory()) {
      fs.closeSync(file);
      return -1;
    }
  } catch (error) {
    return -1;
  }
  Module.filePositions = Module.filePositions || new Map();
  Module.filePositions.set(file, 0);
  return file;
});

// The size of a regular file, else 0.
EM_JS(double, sizeWithNode, (int file), {
  var status = require('fs').fstatSync(file);
  return status.isFile() ? status.size : 0;
});

// Reads up to `capacity` bytes from `skip` bytes past the file's position, moving it only where
// `skip` is negative: then the read is the next in sequence. The bytes read, 0 at the end or
// on an error, -1 where the file cannot be read at an offset.
EM_JS(int, readWithNode, (int file, double skip, char* buffer, int capacity), {
  var position = Module.filePositions.get(file);
  try {
    var got =
        require('fs').readSync(file, HEAPU8, buffer, capacity, skip < 0 ? null : position + skip);
    if (skip < 0) {
      Module.filePositions.set(file, position + got);
    }
    return got;
  } catch (error) {
    return skip < 0 ? 0 : -1;
  }
});

EM_JS(void, closeWithNode, (int file), {
  Module.filePositions.delete(file);
  require('fs').closeSync(file);
});

// A read of at most what a call's int holds.
int chunkOf(std::size_t capacity) {
  return static_cast<int>(std::min<std::size_t>(capacity, std::size_t{1} << 30));
}

}  // namespace

FileHandle openFile(const std::string& name, std::uint64_t& size) {
  size = 0;
  // The system stops a name at its first NUL, which would open some other file.
  if (name.empty() || name.find('\0') != std::string::npos) {
    return noFile;
  }
  const int file = openWithNode(name.data(), static_cast<int>(name.size()));
  if (file < 0) {
    return noFile;
  }
  size = static_cast<std::uint64_t>(sizeWithNode(file));
  return file;
}

std::size_t readFile(FileHandle file, char* buffer, std::size_t capacity) {
  const int got = readWithNode(static_cast<int>(file), -1, buffer, chunkOf(capacity));
  return static_cast<std::size_t>(got);
}

std::optional<std::size_t> readFileAhead(FileHandle file, std::uint64_t skip, char* buffer,
                                         std::size_t capacity) {
  const int got =
      readWithNode(static_cast<int>(file), static_cast<double>(skip), buffer, chunkOf(capacity));
  if (got < 0) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(got);
}

void closeFile(FileHandle file) { closeWithNode(static_cast<int>(file)); }
