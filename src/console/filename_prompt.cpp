#include "console.h"
#include "platform.h"

std::string promptForFilename() {
  writeStandardOutput("Enter input filename: ");
  std::string filename;
  // One byte at a time: a buffered read could swallow lines that belong to whoever reads
  // standard input after us.
  char byte = 0;
  while (readStandardInputByte(byte)) {
    if (byte == '\n') {
      if (!filename.empty() && filename.back() == '\r') {
        filename.pop_back();
      }
      break;
    }
    filename.push_back(byte);
  }
  return filename;
}
