// The effects as zqvis names them, by kind: in the window's title, over the picture and in the
// help texts.
#pragma once

#include <cstddef>
#include <iterator>
#include <string>

#include "effects/effect_kind.h"

inline constexpr const char* EffectNames[] = {
    "spinning line", "fountain",          "mirrored fountain", "curve fountain",
    "curve curtain", "fog curve curtain", "afterimages",
};
static_assert(std::size(EffectNames) == EffectKindCount, "every effect kind needs its name, and only those");

// The name of `kind`; "effect N" for a kind the table does not know (a newer module).
std::string EffectName(int kind);

// "0 spinning line, 1 fountain, ..." for the help texts, in lines of at most `width`
// characters, each line after the first starting with `indent`.
std::string EffectList(const std::string& indent, std::size_t width);
