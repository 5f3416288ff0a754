// The desktop's sound as an input: the monitor source of the default output, as PulseAudio and
// PipeWire offer it. SDL lists inputs by their descriptions, so the default output's monitor is
// found by name through `pactl` and then by its description among SDL's inputs.
#pragma once

#include <string>
#include <vector>

// From `pactl list sources` (in the C locale): the description of the source called `source`;
// empty when it is not listed.
std::string SourceDescription(const std::string& listing, const std::string& source);

// Chooses the input that records what the default output plays: the one whose description is
// `defaultMonitor` when there is one, else the first monitor in `inputs`. False with what to do
// when there is none.
bool ChooseDesktopInput(const std::vector<std::string>& inputs, const std::string& defaultMonitor, std::string* chosen,
                        std::string* error);

// Asks `pactl` for the default output's monitor and returns its description; empty when pactl is
// missing or has no answer.
std::string DefaultMonitorDescription();
