// Reading an input whole and making sure an output can be written, with the system's reason
// ("No such file or directory", "Is a directory", "Permission denied") when either cannot.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// False with a message naming the file and the reason; the data must fit the loader's 32-bit sizes.
bool ReadInputFile(const std::string& path, std::vector<std::uint8_t>* bytes, std::string* error);

// Whether a file can be written at `path` (not a folder, and its folder takes new files), found
// by creating and removing a file beside it. False with a message when not.
bool CheckOutputWritable(const std::string& path, std::string* error);

// Makes the folder a batch writes into when it is not there yet (its parent must be); nothing
// when it exists. False with a message when it cannot be made.
bool MakeOutputFolder(const std::string& folder, std::string* error);
