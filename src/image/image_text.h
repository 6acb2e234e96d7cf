#pragma once

// The text forms of an image: the file that holds one, and the printed label map.

#include <string>

#include "image.h"

// Appends one row to `image` for every line of the named file, in file order.
//
// A line ends at a line feed; one carriage return directly before it belongs to the line end.
// A byte 0x1A ends the text. A last line without a line feed is still a line, and an empty line
// gives an empty row. Within a line the cells are separated by commas, and only the exact tokens
// "1" and "0" make cells; every other token is dropped and leaves no gap.
//
// When the file cannot be opened for reading (missing, unreadable, a directory, an empty name or
// one holding a NUL byte) it writes "Failed to open input file." and ends the process with
// status 0; it returns only after reading the whole file.
void readImage(const std::string& filename, Image& image);

// Writes the image to standard output, one line per row: each cell in decimal followed by one
// space, then the line end. An empty row prints as an empty line, an image of no rows as nothing.
void printImage(const Image& image);
