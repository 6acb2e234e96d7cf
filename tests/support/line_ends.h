#pragma once

#include <string>
#include <string_view>

// Expected output, drawn with '\n' line ends, as the programs write it: each '\n' becomes the
// platform's line end.
std::string withLineEnds(std::string_view text);
