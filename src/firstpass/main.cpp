// blobcount-firstpass: asks for an image file and prints the provisional label map of the first
// labelling pass alone, where one object can still carry several labels.

#include <string>

#include "console.h"
#include "image_text.h"
#include "labeling.h"

int main() {
  const std::string filename = promptForFilename();
  Image image;
  readImage(filename, image);
  writeLine("");
  writeLine("First Pass:");
  firstPass(image);
  printImage(image);
  return 0;
}
