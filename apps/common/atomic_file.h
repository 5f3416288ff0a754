// Writing a whole file so that no partial file is ever left under its name.
#pragma once

#include <cstddef>
#include <string>

// Writes `bytes` to a new temporary file beside `path` and renames it over `path`. False with a
// message in *error on failure, leaving `path` as it was.
bool WriteFileAtomically(const std::string& path, const void* bytes, std::size_t size, std::string* error);
