#include "apps/zqvis/effect_names.h"

std::string EffectName(int kind) {
    if (kind >= 0 && kind < static_cast<int>(std::size(EffectNames))) {
        return EffectNames[kind];
    }
    return "effect " + std::to_string(kind);
}

std::string EffectList() {
    std::string list;
    for (int kind = 0; kind < static_cast<int>(std::size(EffectNames)); ++kind) {
        list += (kind > 0 ? ", " : "") + std::to_string(kind) + " " + EffectNames[kind];
    }
    return list;
}
