#pragma once

// For the tests of the Windows platform alone: a name, as characters, in the form CreateFileW
// opens it (see windows.cpp); past MAX_PATH the \\?\ form, \\?\UNC\server\share\... for a UNC
// path.

#include <string>

std::wstring openableForm(const std::wstring& name);
