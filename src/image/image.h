#pragma once

#include <cstdint>
#include <vector>

// The grid every operation works on: rows from the top, each row its cells from the left.
// A cell is 0 for background; a foreground cell holds 1 when read and a label >= 1 after a
// labelling pass. Rows may differ in length, and a row may be empty.
using Image = std::vector<std::vector<std::int32_t>>;
