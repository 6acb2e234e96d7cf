#pragma once

// Label maps written the way the tests draw them: cells separated by spaces, rows by " / ".
// "" is an image of no rows; "1 0 /  / 4" holds an empty middle row.

#include <string>

#include "image.h"

Image mapFromText(const std::string& text);
std::string textOfMap(const Image& image);

// `copies` copies of `cells`, as map text: repeated("0 1", 2) is "0 1 0 1".
std::string repeated(const char* cells, std::size_t copies);

// A drawn map before and after an operation, for tables of cases.
struct MapCase {
  const char* name;
  std::string before;
  std::string after;
};

// Runs `pass` on each case's map and compares the result with the drawing.
void expectEachCase(const std::vector<MapCase>& cases, void (*pass)(Image&));
