/*
 * Joins text and line end in one string, for a single write.
 */
#include <string>

#include "console.h"
#include "platform.h"

void writeLine(std::string_view text) {
  std::string line;
  line.reserve(text.size() + lineEnd.size());
  line.append(text).append(lineEnd);
  writeStandardOutput(line);
}
