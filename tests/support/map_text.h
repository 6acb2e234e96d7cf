#pragma once

// Label maps written the way the tests draw them: cells separated by spaces, rows by " / ".
// "" is an image of no rows; "1 0 /  / 4" holds an empty middle row.

#include <string>

#include "image.h"

Image mapFromText(const std::string& text);
std::string textOfMap(const Image& image);
