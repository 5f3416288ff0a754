// The line colour is module-wide and starts at yellow when the module loads, so this test runs
// in a process of its own, where no frame has been drawn before it.
#include <gtest/gtest.h>

#include <vector>

#include "effects/effect_manager.h"
#include "effects/vertex_types.h"
#include "tests/effects/recording_device.h"

namespace {

struct Rgb {
    int red, green, blue;
    bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "(" << c.red << ", " << c.green << ", " << c.blue << ")";
}

class LineColorCycle {
public:
    void Start() { ASSERT_TRUE(manager.StartEffect(&direct3d, &device, nullptr, "line", SpinningLineKind, 0, 0)); }
    void Stop() { manager.ReleaseCurrentEffect(); }

    // Draws one frame and returns the colour of its line (the whole line has one colour).
    Rgb Frame() {
        manager.UpdateEffect(data.data(), nullptr);
        manager.RenderEffect(40);
        const std::vector<ColoredVertex> line = LastUpload<ColoredVertex>(device);
        EXPECT_EQ(line.size(), 264u);
        if (line.empty()) {
            return {};
        }
        const D3DCOLOR color = line.back().color;
        EXPECT_EQ(color, line.front().color);
        EXPECT_EQ(color >> 24, 0u);
        return {static_cast<int>((color >> 16) & 0xff), static_cast<int>((color >> 8) & 0xff),
                static_cast<int>(color & 0xff)};
    }

    InertDirect3D direct3d;
    RecordingDevice device;
    std::vector<BYTE> data = std::vector<BYTE>(264, 100);
    EffectManager manager;
};

// Consecutive colours differ by one step of 3 in exactly two channels, in opposite directions.
void ExpectOneStep(const Rgb& from, const Rgb& to) {
    const int changes[] = {to.red - from.red, to.green - from.green, to.blue - from.blue};
    int up = 0, down = 0;
    for (int change : changes) {
        up += change == 3;
        down += change == -3;
        EXPECT_TRUE(change == 0 || change == 3 || change == -3) << from << " -> " << to;
    }
    EXPECT_EQ(up, 1) << from << " -> " << to;
    EXPECT_EQ(down, 1) << from << " -> " << to;
}

TEST(LineColorCycle, RunsYellowMagentaCyanYellowAcrossRestarts) {
    const Rgb yellow = {255, 255, 0}, magenta = {255, 0, 255}, cyan = {0, 255, 255};
    LineColorCycle cycle;
    cycle.Start();

    Rgb previous = yellow;
    Rgb colour = cycle.Frame();
    EXPECT_EQ(colour, (Rgb{255, 252, 3}));  // the first frame ever drawn
    ExpectOneStep(previous, colour);
    previous = colour;
    for (int frame = 2; frame <= 85; ++frame) {
        colour = cycle.Frame();
        ExpectOneStep(previous, colour);
        previous = colour;
    }
    EXPECT_EQ(colour, magenta);

    // A new effect object carries on from magenta.
    cycle.Stop();
    cycle.Start();
    for (int frame = 86; frame <= 170; ++frame) {
        if (frame == 120) {
            // A frame lost to a failed upload still moves the colour on.
            cycle.device.FailCall("VertexBuffer::Lock");
            cycle.manager.RenderEffect(40);
            cycle.device.StopFailing("VertexBuffer::Lock");
            continue;
        }
        colour = cycle.Frame();
        if (frame == 121) {
            EXPECT_EQ(colour.red, previous.red - 6);
            EXPECT_EQ(colour.green, previous.green + 6);
        } else {
            ExpectOneStep(previous, colour);
        }
        previous = colour;
    }
    EXPECT_EQ(colour, cyan);

    // Even another kind in between does not reset it.
    cycle.Stop();
    EXPECT_FALSE(cycle.manager.StartEffect(&cycle.direct3d, &cycle.device, nullptr, "none", 7, 0, 0));
    cycle.Start();
    for (int frame = 171; frame <= 255; ++frame) {
        colour = cycle.Frame();
        ExpectOneStep(previous, colour);
        previous = colour;
    }
    EXPECT_EQ(colour, yellow);
    EXPECT_EQ(cycle.Frame(), (Rgb{255, 252, 3}));  // and round again
    cycle.Stop();
}

}  // namespace
