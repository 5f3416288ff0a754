/*
 * Builds the inputs and measurements for tests of the zqvisual element. A global test environment
 * starts GStreamer and loads the plugin, so that NewHarness can then create the element by name.
 * PushAudio cuts a stretch of signal into timed buffers from MakeAudio and feeds them in, passing
 * back the next sample position so that a later call can carry on without a gap. PullAll drains
 * the resulting frames, which LitShare and Brightness reduce to single numbers.
 */
#include "tests/gstreamer/element_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace {

class GstreamerWithPlugin : public ::testing::Environment {
public:
    void SetUp() override {
        gst_init(nullptr, nullptr);
        GError* error = nullptr;
        GstPlugin* plugin = gst_plugin_load_file(ZQVISUAL_PLUGIN, &error);
        ASSERT_NE(plugin, nullptr) << (error != nullptr ? error->message : "no reason given");
        // Drops only the reference the load call returned; the registry keeps the plugin, so its
        // element can still be created.
        gst_object_unref(plugin);
    }
};

// Registers during static initialisation, before the tests run, and GoogleTest takes ownership of
// the object, so it must not be deleted here.
const auto* const PluginEnvironment = ::testing::AddGlobalTestEnvironment(new GstreamerWithPlugin);

constexpr double Pi = 3.14159265358979323846;

}  // namespace

std::string AudioFormat::Caps() const {
    return "audio/x-raw,format=" + format + ",layout=interleaved,channels=" + std::to_string(channels) +
           ",rate=" + std::to_string(rate);
}

GstBuffer* MakeAudio(const AudioFormat& audio, uint64_t first, std::size_t frames, Signal signal) {
    const bool f32 = audio.format == "F32LE";
    const std::size_t width = f32 ? 4 : 2;
    const auto channels = static_cast<std::size_t>(audio.channels);
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, frames * channels * width, nullptr);
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_WRITE);
    // Seeding from the start sample makes a buffer repeatable: the same `first` and frame count
    // give the same noise in every run.
    std::mt19937 random(static_cast<unsigned>(first));
    std::uniform_real_distribution<double> noise(-0.7, 0.7);
    for (std::size_t frame = 0; frame < frames; ++frame) {
        double value = 0.0;
        if (signal == Signal::Noise) {
            value = noise(random);
        } else if (signal == Signal::Bass) {
            const double t = static_cast<double>(first + frame) / audio.rate;
            // Time counts from the start of the stream, so the sines stay in phase across buffers.
            // The peak is at most 0.45 + 0.35 + 0.1 * 0.7 = 0.87, which keeps the 16-bit
            // conversion in range.
            value = 0.45 * std::sin(2 * Pi * 60 * t) + 0.35 * std::sin(2 * Pi * 110 * t) + 0.1 * noise(random);
        }
        for (std::size_t channel = 0; channel < channels; ++channel) {
            // Channels are interleaved and carry the same value. In 16-bit stereo, frame 3 of
            // channel 1 lies at byte (3 * 2 + 1) * 2 = 14.
            uint8_t* at = map.data + (frame * channels + channel) * width;
            if (f32) {
                const auto sample = static_cast<float>(value);
                std::memcpy(at, &sample, sizeof sample);
            } else {
                const auto sample = static_cast<int16_t>(std::lround(value * 32767.0));
                std::memcpy(at, &sample, sizeof sample);
            }
        }
    }
    gst_buffer_unmap(buffer, &map);
    // The scaling helper avoids overflow in the intermediate product. At 44100 Hz, sample 44100 is
    // stamped at exactly one second.
    GST_BUFFER_PTS(buffer) = gst_util_uint64_scale_int(first, GST_SECOND, audio.rate);
    GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale_int(frames, GST_SECOND, audio.rate);
    return buffer;
}

uint64_t PushAudio(GstHarness* harness, const AudioFormat& audio, uint64_t first, double seconds, Signal signal,
                   std::size_t bufferFrames) {
    const auto end = first + static_cast<uint64_t>(std::llround(seconds * audio.rate));
    while (first < end) {
        // The last buffer may be short: one second at 44100 Hz in buffers of 1024 gives 43 full
        // ones and one of 68. `bufferFrames` must be above zero, or `first` would never advance.
        const auto frames = static_cast<std::size_t>(std::min<uint64_t>(bufferFrames, end - first));
        // The push takes ownership of the buffer, so it isn't released here. A bad flow result
        // fails the test but the loop goes on.
        EXPECT_EQ(gst_harness_push(harness, MakeAudio(audio, first, frames, signal)), GST_FLOW_OK);
        first += frames;
    }
    return first;
}

Frames PullAll(GstHarness* harness) {
    Frames buffers;
    // Doesn't wait: a null result means the queue is empty at this moment and ends the loop.
    while (GstBuffer* buffer = gst_harness_try_pull(harness)) {
        buffers.emplace_back(buffer);
    }
    return buffers;
}

double LitShare(GstBuffer* buffer, int width, int height) {
    GstMapInfo map;
    if (width <= 0 || height <= 0 || !gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        return 0.0;
    }
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::size_t lit = 0;
    // Stops at the end of the mapped data, yet the result is still divided by the full pixel
    // count, so pixels missing from a short buffer count as dark.
    for (std::size_t i = 0; i < pixels && i * 4 + 3 < map.size; ++i) {
        const uint8_t* pixel = map.data + i * 4;
        lit += std::max({pixel[0], pixel[1], pixel[2]}) > 8 ? 1 : 0;
    }
    gst_buffer_unmap(buffer, &map);
    return static_cast<double>(lit) / static_cast<double>(pixels);
}

double Brightness(GstBuffer* buffer, int width, int height) {
    GstMapInfo map;
    if (width <= 0 || height <= 0 || !gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        return 0.0;
    }
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    double sum = 0.0;
    for (std::size_t i = 0; i < pixels && i * 4 + 3 < map.size; ++i) {
        const uint8_t* pixel = map.data + i * 4;
        // The fourth byte is padding and is left out, which is why the order of red and blue
        // doesn't matter. A frame of pure red gives 255 / (3 * 255), about 0.33.
        sum += pixel[0] + pixel[1] + pixel[2];
    }
    gst_buffer_unmap(buffer, &map);
    return sum / (3.0 * 255.0 * static_cast<double>(pixels));
}

HarnessPtr NewHarness(int effect, const AudioFormat& audio, const std::string& video) {
    GstElement* element = gst_element_factory_make("zqvisual", nullptr);
    if (element == nullptr) {
        ADD_FAILURE() << "no zqvisual element";
        return nullptr;
    }
    g_object_set(element, "effect", effect, nullptr);
    GstHarness* harness = gst_harness_new_with_element(element, "sink", "src");
    // The harness holds its own reference to the element, so this one can go.
    gst_object_unref(element);
    // The wanted video format is set first because setting the source caps sends a caps event into
    // the element, which may negotiate its output right then.
    gst_harness_set_sink_caps_str(harness, video.c_str());
    gst_harness_set_src_caps_str(harness, audio.Caps().c_str());
    return HarnessPtr(harness);
}

// Messages of other types ahead of the match are removed and dropped, so the order in which a test
// asks for types matters. The caller must unref the result.
GstMessage* PopMessage(GstBus* bus, GstMessageType type) { return gst_bus_pop_filtered(bus, type); }

std::string MessageText(GstMessage* message) {
    GError* error = nullptr;
    gchar* debug = nullptr;
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        gst_message_parse_error(message, &error, &debug);
    } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_WARNING) {
        gst_message_parse_warning(message, &error, &debug);
    } else {
        // Other message types give an empty string, without even the separator.
        return {};
    }
    std::string text = error != nullptr ? error->message : "";
    text += " | ";
    text += debug != nullptr ? debug : "";
    // The parse calls hand over copies, so both are freed once the text is built; either may be
    // null.
    g_clear_error(&error);
    g_free(debug);
    return text;
}
