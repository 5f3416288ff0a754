// What the live window writes over the picture: the effect's name for two seconds after it
// starts, "paused" while paused, and the keys when asked for them.
#pragma once

#include <chrono>
#include <string>
#include <vector>

// The window's keys, one a line; `effectCount` for the keys that choose an effect.
std::vector<std::string> KeyHelpLines(int effectCount);

class LiveOverlay {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr auto NameShown = std::chrono::seconds(2);

    explicit LiveOverlay(int effectCount) : effectCount_(effectCount) {}

    void EffectStarted(const std::string& name, Clock::time_point now);
    void ToggleKeys() { keysShown_ = !keysShown_; }

    // The lines to show at `now`, top to bottom; none when there is nothing to say.
    std::vector<std::string> Lines(Clock::time_point now, bool paused) const;

private:
    int effectCount_;
    std::string name_;
    Clock::time_point nameUntil_{};
    bool keysShown_ = false;
};
