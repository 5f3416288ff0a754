// The module has one render thread and one state for the whole process, so one element at a
// time drives it. The first to take it keeps it until it stops; the others wait their turn.
#pragma once

#include <string>

// Takes the module for `owner` if it is free (or already this owner's); otherwise returns
// false with the current owner's name in *holder.
bool TakeModule(const void* owner, const std::string& name, std::string* holder);
// Gives the module back; does nothing unless `owner` holds it.
void GiveBackModule(const void* owner);
