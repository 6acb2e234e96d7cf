#pragma once

// A pipe, which a reader cannot seek in, to read a file name from.

#include <functional>
#include <string>

// Calls `use` with a name that opens a pipe, while another thread writes `bytes` into it.
void withPipeNamed(const std::string& bytes, const std::function<void(const std::string&)>& use);
