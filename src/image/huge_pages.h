#pragma once

#include <cstddef>

// Asks that the next `bytes` of heap memory be backed by transparent huge pages. A large image
// is millions of small row allocations; in 4 KiB pages their first touch costs a fault per page,
// about a quarter of a whole run. Does nothing where the system or the allocator refuses.
void preferHugePagesForNext(std::size_t bytes);
