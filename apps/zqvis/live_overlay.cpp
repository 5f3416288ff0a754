/*
 * Builds the overlay's text afresh from the stored state, the moment and the paused flag, so a
 * caller can ask every frame and compare the answer with the last.
 */
#include "apps/zqvis/live_overlay.h"

#include <algorithm>

std::vector<std::string> KeyHelpLines(int effectCount) {
    // The digit keys reach no further than effect 9: 4 effects give "0 - 3", 12 give "0 - 9".
    const std::string choose = effectCount <= 1 ? "0" : "0 - " + std::to_string(effectCount > 10 ? 9 : effectCount - 1);
    // The choice is padded to the 16 columns of the other keys: "0 - 9" has 5 characters and gets
    // 11 spaces.
    return {
        "N / Right       next effect",
        "P / Left        previous effect",
        choose + std::string(16 - std::min<std::size_t>(15, choose.size()), ' ') + "choose an effect",
        "F / dbl-click   full screen",
        "Space           pause",
        "H / F1          these keys",
        "Q / Esc         quit",
    };
}

void LiveOverlay::EffectStarted(const std::string& name, Clock::time_point now) {
    name_ = name;
    nameUntil_ = now + NameShown;
}

std::vector<std::string> LiveOverlay::Lines(Clock::time_point now, bool paused) const {
    std::vector<std::string> lines;
    if (now < nameUntil_ || keysShown_) {
        lines.push_back(name_);
    }
    if (paused) {
        lines.push_back("paused");
    }
    if (keysShown_) {
        if (!lines.empty()) {
            lines.emplace_back();
        }
        const std::vector<std::string> keys = KeyHelpLines(effectCount_);
        lines.insert(lines.end(), keys.begin(), keys.end());
    }
    return lines;
}
