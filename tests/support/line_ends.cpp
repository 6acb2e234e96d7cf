/*
 * Builds the converted copy byte by byte; a '\r' already in the text passes through unchanged.
 */
#include "line_ends.h"

#include "platform.h"

std::string withLineEnds(std::string_view text) {
  std::string converted;
  converted.reserve(text.size());
  for (const char byte : text) {
    if (byte == '\n') {
      converted += lineEnd;
    } else {
      converted += byte;
    }
  }
  return converted;
}
