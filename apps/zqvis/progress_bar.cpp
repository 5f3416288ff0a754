/*
 * Formats and redraws a one-line progress display. ProgressBar notes the start time when it is
 * built, Update passes the elapsed seconds to ProgressLine, and Finish moves on to a new line if a
 * bar was drawn.
 */
#include "apps/zqvis/progress_bar.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace {

std::string Clock(double seconds) {
    const long whole = std::lround(std::max(0.0, seconds));
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

}  // namespace

std::string ProgressLine(long done, long total, double seconds, int barWidth) {
    const double part = total > 0 ? std::clamp(static_cast<double>(done) / static_cast<double>(total), 0.0, 1.0) : 1.0;
    // Rounded down, so the bar fills up only at the end: 45 of 60 frames on a width of 30 give 22
    // marks and 8 dots.
    const int filled = static_cast<int>(part * barWidth);
    std::string line = "[" + std::string(static_cast<std::size_t>(filled), '#') +
                       std::string(static_cast<std::size_t>(barWidth - filled), '.') + "] ";
    const double rate = seconds > 0.0 ? static_cast<double>(done) / seconds : 0.0;
    char figures[96];
    // 45 frames in 3 seconds make 15 a second, and the 15 still to do read 0:01. Before the first
    // frame there is no rate, so no time left is given.
    if (rate > 0.0) {
        std::snprintf(figures, sizeof figures, "%ld/%ld frames  %.1f fps  %s left", done, total, rate,
                      Clock(static_cast<double>(total - done) / rate).c_str());
    } else {
        std::snprintf(figures, sizeof figures, "%ld/%ld frames", done, total);
    }
    return line + figures;
}

ProgressBar::ProgressBar(long total, std::FILE* to)
    : total_(total), to_(to), terminal_(isatty(fileno(to)) == 1), start_(std::chrono::steady_clock::now()) {}

void ProgressBar::Update(long done) {
    if (!terminal_) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (drawn_ && done < total_ && now - lastDrawn_ < std::chrono::milliseconds(100)) {
        return;
    }
    const double seconds = std::chrono::duration<double>(now - start_).count();
    // The padding wipes what a longer line before left.
    std::fprintf(to_, "\r%s   ", ProgressLine(done, total_, seconds, 30).c_str());
    std::fflush(to_);
    drawn_ = true;
    lastDrawn_ = now;
}

void ProgressBar::Finish() {
    if (terminal_ && drawn_) {
        std::fprintf(to_, "\n");
        drawn_ = false;
    }
}
