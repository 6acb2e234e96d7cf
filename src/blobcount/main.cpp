// blobcount: asks for an image file, labels its 4-connected objects and prints the final label
// map and the number of objects found.

#include <string>

#include "console.h"
#include "image_text.h"
#include "labeling.h"

int main() {
  const std::string filename = promptForFilename();
  Image image;
  readImage(filename, image);
  firstPass(image);
  secondPass(image);
  writeLine("Second Pass:");
  printImage(image);
  writeLine("");
  const std::int32_t objects = countObjects(image);
  writeLine(std::to_string(objects) + " objects found.");
  return 0;
}
