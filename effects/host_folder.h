// Effects 1 to 6 make the folder of the player's executable the current directory while they
// are created.
#pragma once

// Cuts the executable's path at its last separator (a backslash on Windows, a slash on Linux)
// and makes that folder current; without a separator the whole name is tried, which fails
// harmlessly. Nothing is reported: the effects do not depend on the outcome.
void EnterHostProgramFolder();

// The folder part of `path` as EnterHostProgramFolder takes it, written into `folder`
// (at least as large as `path`); false when the path has no separator.
bool CutAtLastSeparator(const char* path, char* folder);
