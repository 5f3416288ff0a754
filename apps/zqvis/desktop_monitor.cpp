/*
 * Finds the input that records what the default output plays. DefaultMonitorDescription runs pactl
 * twice, first for the default sink's name and then for the source listing, and SourceDescription
 * looks up in that listing how the sink's monitor is described. ChooseDesktopInput matches the
 * description against the inputs its caller passes. A failed step yields an empty string, which
 * the chooser takes as no known default and answers with the first monitor.
 */
#include "apps/zqvis/desktop_monitor.h"

#include <cstdio>
#include <sstream>

namespace {

// What a shell command prints, or empty when it fails.
std::string Output(const char* command) {
    std::FILE* pipe = popen(command, "r");
    if (pipe == nullptr) {
        return {};
    }
    std::string text;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        text.append(buffer, got);
    }
    // The exit status is known only after pclose, so text from a command that fails in the end is
    // dropped, not parsed.
    return pclose(pipe) == 0 ? text : std::string();
}

std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    // Blank text gives npos, which substr would throw on, so it is caught first.
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

}  // namespace

std::string SourceDescription(const std::string& listing, const std::string& source) {
    std::istringstream lines(listing);
    std::string line;
    bool inside = false;
    while (std::getline(lines, line)) {
        const std::string field = Trimmed(line);
        if (StartsWith(field, "Name:")) {
            // Each Name: line switches the search on or off, so a Description: counts only under
            // the wanted source.
            inside = Trimmed(field.substr(5)) == source;
        } else if (inside && StartsWith(field, "Description:")) {
            return Trimmed(field.substr(12));
        }
    }
    return {};
}

bool ChooseDesktopInput(const std::vector<std::string>& inputs, const std::string& defaultMonitor, std::string* chosen,
                        std::string* error) {
    // A full pass for the exact match comes first, so the default's monitor wins even when another
    // monitor is listed before it.
    for (const std::string& input : inputs) {
        if (!defaultMonitor.empty() && input == defaultMonitor) {
            *chosen = input;
            return true;
        }
    }
    for (const std::string& input : inputs) {
        if (StartsWith(input, "Monitor of ")) {
            *chosen = input;
            return true;
        }
    }
    *error = inputs.empty() ? "the sound system offers no inputs at all, so the desktop's sound cannot be heard"
                            : "the sound system offers no monitor of an output (PulseAudio and PipeWire do); "
                              "zqvis capture --list-devices lists the inputs there are, --device NAME takes one";
    return false;
}

std::string DefaultMonitorDescription() {
    const std::string sink = Trimmed(Output("LC_ALL=C pactl get-default-sink 2>/dev/null"));
    if (sink.empty()) {
        return {};
    }
    return SourceDescription(Output("LC_ALL=C pactl list sources 2>/dev/null"), sink + ".monitor");
}
