#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "console.h"
#include "image_text.h"

namespace {

constexpr char endOfText = '\x1a';

// Large enough that system calls cost nothing next to parsing, small enough to stay in cache.
constexpr std::size_t blockSize = 1 << 16;

// A descriptor for reading, or -1 when the name names nothing that can be read as a file.
int openImageFile(const std::string& filename) {
  // The system stops a name at its first NUL, which would open some other file.
  if (filename.empty() || filename.find('\0') != std::string::npos) {
    return -1;
  }
  const int inFile = ::open(filename.c_str(), O_RDONLY | O_CLOEXEC);
  if (inFile < 0) {
    return -1;
  }
  struct stat status {};
  if (::fstat(inFile, &status) != 0 || S_ISDIR(status.st_mode)) {
    ::close(inFile);
    return -1;
  }
  return inFile;
}

// Reads up to one block; a read error ends the file as its end would.
std::size_t readBlock(int inFile, char* block) {
  for (;;) {
    const ssize_t got = ::read(inFile, block, blockSize);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    return got > 0 ? static_cast<std::size_t>(got) : 0;
  }
}

// What the parser knows of the token it is in: its length and its first and last bytes are
// enough to tell an exact "0" or "1", with or without the carriage return of a CR LF line end.
struct Token {
  std::size_t length = 0;
  char first = 0;
  char last = 0;
};

void appendCellOfToken(const Token& token, std::size_t length, std::vector<std::int32_t>& row) {
  if (length == 1 && (token.first == '0' || token.first == '1')) {
    row.push_back(token.first - '0');
  }
}

}  // namespace

void readImage(const std::string& filename, Image& image) {
  const int inFile = openImageFile(filename);
  if (inFile < 0) {
    writeOutput("Failed to open input file.\n");
    std::exit(EXIT_SUCCESS);
  }

  std::vector<char> block(blockSize);
  std::vector<std::int32_t> row;  // reused for every line; each image row is copied exactly sized
  Token token;
  bool inLine = false;  // bytes seen since the last line feed
  bool textEnded = false;
  while (!textEnded) {
    std::size_t size = readBlock(inFile, block.data());
    if (size == 0) {
      break;
    }
    if (const void* stop = std::memchr(block.data(), endOfText, size)) {
      size = static_cast<std::size_t>(static_cast<const char*>(stop) - block.data());
      textEnded = true;
    }
    for (std::size_t i = 0; i < size; ++i) {
      const char byte = block[i];
      if (byte == ',') {
        appendCellOfToken(token, token.length, row);
        token = {};
        inLine = true;
      } else if (byte == '\n') {
        const bool endsInCarriageReturn = token.length > 0 && token.last == '\r';
        appendCellOfToken(token, token.length - (endsInCarriageReturn ? 1 : 0), row);
        token = {};
        image.emplace_back(row.begin(), row.end());
        row.clear();
        inLine = false;
      } else {
        if (token.length == 0) {
          token.first = byte;
        }
        token.last = byte;
        ++token.length;
        inLine = true;
      }
    }
  }
  if (inLine) {
    appendCellOfToken(token, token.length, row);
    image.emplace_back(row.begin(), row.end());
  }
  ::close(inFile);
}
