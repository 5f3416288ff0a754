/*
 * Turns effect kinds into text, singly or as a wrapped list, with both functions reading one table
 * so numbers and names agree.
 */
#include "apps/zqvis/effect_names.h"

std::string EffectName(int kind) {
    if (kind >= 0 && kind < static_cast<int>(std::size(EffectNames))) {
        return EffectNames[kind];
    }
    return "effect " + std::to_string(kind);
}

std::string EffectList(const std::string& indent, std::size_t width) {
    std::string list;
    std::size_t lineStart = 0;
    for (int kind = 0; kind < static_cast<int>(std::size(EffectNames)); ++kind) {
        const std::string item = std::to_string(kind) + " " + EffectNames[kind] +
                                 (kind + 1 < static_cast<int>(std::size(EffectNames)) ? "," : "");
        if (kind > 0) {
            // The 1 is the joining space: at width 70 with 60 characters on the line, an item of 9
            // still fits and one of 10 wraps.
            if (list.size() - lineStart + 1 + item.size() > width) {
                list += "\n" + indent;
                // Taken after the indent is added, so the indent does not count towards the width.
                lineStart = list.size();
            } else {
                list += " ";
            }
        }
        list += item;
    }
    return list;
}
