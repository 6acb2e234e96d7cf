// Where no huge pages are asked for: the system's allocator is left to itself.

#include "platform.h"

void prepareMemoryFor(std::size_t) {}

void prepareTable(void*, std::size_t) {}
