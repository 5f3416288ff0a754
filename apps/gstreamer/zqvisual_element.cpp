/*
 * A GStreamer element that turns raw audio into video drawn by the zq_visual module. Chain
 * converts each audio buffer to floats, and ProcessSamples feeds them to the history in pieces,
 * stopping at each frame's due sample so that PushFrame can draw and push it. Caps, segment, gap
 * and flush events on the sink pad change the same Stream, which the streaming thread uses without
 * a lock; the QoS time and the properties are shared with other threads. ChangeState loads the
 * module before data flows and drops the drawing state once the pads are inactive.
 */
#include "apps/gstreamer/zqvisual_element.h"

#include <gst/audio/audio.h>
#include <gst/video/video.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "apps/gstreamer/frame_copy.h"
#include "apps/gstreamer/frame_schedule.h"
#include "apps/gstreamer/module_owner.h"
#include "apps/gstreamer/module_path.h"
#include "apps/gstreamer/sample_format.h"
#include "apps/zqvis/audio_blocks.h"
#include "apps/zqvis/effect_names.h"
#include "apps/zqvis/module_library.h"
#include "apps/zqvis/mono_history.h"
#include "apps/zqvis/offline_visual.h"
#include "effects/effect_kind.h"

GST_DEBUG_CATEGORY_STATIC(zqvisual_debug);
#define GST_CAT_DEFAULT zqvisual_debug

namespace {

constexpr int DefaultWidth = 1280;
constexpr int DefaultHeight = 720;
constexpr int DefaultFps = 30;
constexpr int LastEffect = EffectKindCount - 1;

// The ids start at 1 because GObject reserves property id 0.
enum Property { PropertyEffect = 1, PropertyCycleSeconds, PropertyModule };

// The streaming thread's own state; the properties are read under the object lock or atomically.
struct Stream {
    // Audio
    int sampleRate = 0;
    // ProcessSamples divides by this. It is set by SetAudioCaps along with the sample rate, which
    // is checked before audio is processed.
    int channels = 0;
    SampleFormat format = SampleFormat::S16;
    std::unique_ptr<AudioBlocks> blocks;
    // One sample long until SetAudioCaps knows the rate and makes one that holds the blocks'
    // window.
    MonoHistory history{1};
    std::vector<float> samples;  // the latest buffer's, interleaved

    // Timing: a stretch starts at `stretchTime` with sample `stretchSample` of the history, and
    // its frames follow `schedule`; a discontinuity, a flush or new caps start a new one.
    FrameSchedule schedule;
    // False after a reset or a new segment, until the next audio fixes the stretch's time and
    // sample.
    bool stretchStarted = false;
    GstClockTime stretchTime = 0;
    uint64_t stretchSample = 0;
    // Counted from the stretch's start, including the frames skipped as late.
    uint64_t nextFrame = 0;
    // Turns timestamps into running time, which drives the effect cycle, the module's clock and
    // the lateness check.
    GstSegment segment;
    GstClockTime qosEarliest = GST_CLOCK_TIME_NONE;  // under the object lock: the QoS events set it

    // Video
    bool negotiated = false;
    // Describes the caps in force once `negotiated` is set; buffers are mapped with it and new
    // frame rates compared with it.
    GstVideoInfo video;
    // Holds one reference to an active pool, which must be made inactive before it is let go.
    GstBufferPool* pool = nullptr;

    // The module
    std::unique_ptr<ModuleLibrary> module;
    // Built from *module and declared after it, so it is destroyed first when the Stream goes.
    std::unique_ptr<OfflineVisual> visual;
    // True from a successful TakeModule until the matching GiveBackModule in StopVisual.
    bool owner = false;
    // Limits the busy warning to one for each wait instead of one for each frame.
    bool toldBusy = false;
    // Makes PrepareVisual start the effect again even if its kind is unchanged; it stays set until
    // a start succeeds.
    bool restartEffect = false;
    // The size last given to the visual, against which PrepareVisual spots a new output size.
    int visualWidth = 0;
    int visualHeight = 0;
};

}  // namespace

// GObject allocates this struct as zeroed memory and runs no C++ constructors on it. The C++
// members are therefore pointers, created in gst_zq_visual_init and deleted in Finalize. The
// parent must stay the first member for the GObject casts to work.
struct _GstZqVisual {
    GstElement parent;
    GstPad* sinkpad;
    GstPad* srcpad;
    std::atomic<int>* effect;
    std::atomic<unsigned>* cycleSeconds;
    std::string* modulePath;  // under the object lock
    Stream* stream;
};

G_DEFINE_TYPE(GstZqVisual, gst_zq_visual, GST_TYPE_ELEMENT)

namespace {

// Native-endian formats, because AppendAsFloat reads the bytes directly as int16_t or float.
GstStaticPadTemplate sinkTemplate =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS,
                            GST_STATIC_CAPS("audio/x-raw, format = (string) { " GST_AUDIO_NE(S16) ", " GST_AUDIO_NE(
                                F32) " }, layout = (string) interleaved, rate = (int) [ 8000, 192000 ], "
                                     "channels = (int) [ 1, 2 ]"));

// Both formats are one plane of 4 bytes a pixel, as CopyFrame writes. The lowest rate of 1/1
// leaves out 0/1, a variable rate, for which no frame schedule can be made.
GstStaticPadTemplate srcTemplate = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("video/x-raw, format = (string) { BGRx, RGBx }, width = (int) [ 16, 8192 ], "
                    "height = (int) [ 16, 8192 ], framerate = (fraction) [ 1/1, 1000/1 ]"));

// Returns a copy, as SetProperty may replace the string from another thread once the lock is
// released.
std::string ModulePathOf(GstZqVisual* self) {
    GST_OBJECT_LOCK(self);
    std::string path = *self->modulePath;
    GST_OBJECT_UNLOCK(self);
    return path;
}

std::string NameOf(GstZqVisual* self) {
    // The name is a copy that the caller must free; g_free accepts null.
    gchar* name = gst_object_get_name(GST_OBJECT(self));
    std::string result = name != nullptr ? name : "zqvisual";
    g_free(name);
    return result;
}

// --- The module ------------------------------------------------------------------------------

bool LoadModule(GstZqVisual* self) {
    Stream& stream = *self->stream;
    // The library is loaded on the way to READY and kept until the way back to NULL.
    if (stream.module != nullptr) {
        return true;
    }
    const std::string path = ModulePathOf(self);
    auto module = std::make_unique<ModuleLibrary>();
    std::string error;
    if (!module->Load(path, &error)) {
        GST_ELEMENT_ERROR(self, RESOURCE, NOT_FOUND,
                          ("The visualisation module '%s' cannot be loaded. Set the element's 'module' property "
                           "(or ZQ_VISUAL_MODULE) to the path of libzq_visual.so, or install zq_visual.",
                           path.c_str()),
                          ("%s", error.c_str()));
        return false;
    }
    // Stored only after a successful load, so a failure leaves the module null and a later state
    // change tries again.
    stream.module = std::move(module);
    return true;
}

// Stops drawing and lets another element have the module.
void StopVisual(GstZqVisual* self) {
    Stream& stream = *self->stream;
    // The visual ends before the module is given back; otherwise another element could start on it
    // while this one still runs.
    if (stream.visual != nullptr) {
        stream.visual->End();
        stream.visual.reset();
    }
    if (stream.owner) {
        GiveBackModule(self);
        stream.owner = false;
    }
    stream.toldBusy = false;
}

// A fixed effect is returned as it is. When cycling, the running time alone decides, so nothing is
// remembered between frames: with 15 s for each of 7 effects, 100 s gives 100 / 15 = 6, and 110 s
// gives 7 % 7 = 0.
int WantedEffect(GstZqVisual* self, GstClockTime runningTime) {
    const int effect = self->effect->load();
    if (effect != CycleEffects) {
        return effect;
    }
    const GstClockTime period = static_cast<GstClockTime>(self->cycleSeconds->load()) * GST_SECOND;
    if (!GST_CLOCK_TIME_IS_VALID(runningTime) || period == 0) {
        return 0;
    }
    // The module says how many effects it has; the one we build has EffectKindCount.
    const ModuleLibrary* module = self->stream->module.get();
    const int count = module != nullptr && module->GetVisualCount != nullptr ? module->GetVisualCount()
                                                                             : EffectKindCount;
    // A count of 0 or less is taken as 1, as the remainder would otherwise divide by zero.
    return static_cast<int>((runningTime / period) % static_cast<GstClockTime>(std::max(count, 1)));
}

// Makes sure this element drives the module with effect `kind` at the output size. False with
// *busy when another element has the module, false and an error posted when it fails.
bool PrepareVisual(GstZqVisual* self, int kind, bool* busy) {
    Stream& stream = *self->stream;
    *busy = false;
    if (!stream.owner) {
        std::string holder;
        // Tried again for each frame that is not skipped while another element holds the module,
        // so this one takes over once it is given back.
        if (!TakeModule(self, NameOf(self), &holder)) {
            if (!stream.toldBusy) {
                GST_ELEMENT_WARNING(self, RESOURCE, BUSY,
                                    ("zq_visual is drawing for the element '%s' in this process; this one shows "
                                     "black frames until that one stops.",
                                     holder.c_str()),
                                    ("the module has one render thread for the whole process"));
                stream.toldBusy = true;
            }
            *busy = true;
            return false;
        }
        stream.owner = true;
    }
    const int width = GST_VIDEO_INFO_WIDTH(&stream.video);
    const int height = GST_VIDEO_INFO_HEIGHT(&stream.video);
    std::string error;
    if (stream.visual == nullptr) {
        auto visual = std::make_unique<OfflineVisual>(*stream.module);
        if (!visual->Begin(width, height, &error)) {
            GST_ELEMENT_ERROR(self, LIBRARY, INIT, ("The visualisation module could not start: %s.", error.c_str()),
                              (nullptr));
            return false;
        }
        // Stored only after Begin succeeds, so stream.visual is never one that failed to start.
        stream.visual = std::move(visual);
        stream.visualWidth = width;
        stream.visualHeight = height;
        stream.restartEffect = true;
    }
    // Caps may change the size in the middle of a stream; the visual is kept and resized, and its
    // effect started again at the new size.
    if (width != stream.visualWidth || height != stream.visualHeight) {
        stream.visual->Resize(width, height);
        stream.visualWidth = width;
        stream.visualHeight = height;
        stream.restartEffect = true;
    }
    if (stream.restartEffect || stream.visual->Effect() != kind) {
        GST_DEBUG_OBJECT(self, "starting effect %d at %dx%d", kind, width, height);
        if (!stream.visual->StartEffect(kind, BlockBytes, &error)) {
            GST_ELEMENT_ERROR(self, LIBRARY, INIT,
                              ("zq_visual's effect %d could not start at %dx%d: %s. Try another effect or size.", kind,
                               width, height, error.c_str()),
                              (nullptr));
            return false;
        }
        stream.restartEffect = false;
    }
    return true;
}

// --- Video caps and buffers ------------------------------------------------------------------

bool SetUpPool(GstZqVisual* self, GstCaps* caps) {
    Stream& stream = *self->stream;
    GstQuery* query = gst_query_new_allocation(caps, TRUE);
    // The result needs no check: a query nobody answers lists no pools, and the defaults above
    // stand.
    gst_pad_peer_query(self->srcpad, query);
    GstBufferPool* pool = nullptr;
    guint size = static_cast<guint>(GST_VIDEO_INFO_SIZE(&stream.video));
    guint minimum = 0;
    guint maximum = 0;
    if (gst_query_get_n_allocation_pools(query) > 0) {
        gst_query_parse_nth_allocation_pool(query, 0, &pool, &size, &minimum, &maximum);
        // A proposed size smaller than one frame is raised to the frame's size.
        size = std::max(size, static_cast<guint>(GST_VIDEO_INFO_SIZE(&stream.video)));
    }
    // With video meta a buffer can describe its own strides; the option is set below only if
    // downstream understands it.
    const bool videoMeta = gst_query_find_allocation_meta(query, GST_VIDEO_META_API_TYPE, nullptr);
    gst_query_unref(query);
    // The first round uses downstream's pool if it offered one, the second a new pool of our own.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (pool == nullptr) {
            pool = gst_video_buffer_pool_new();
        }
        // The config is a copy that set_config takes over, so it is not freed here.
        GstStructure* config = gst_buffer_pool_get_config(pool);
        gst_buffer_pool_config_set_params(config, caps, size, minimum, maximum);
        if (videoMeta) {
            gst_buffer_pool_config_add_option(config, GST_BUFFER_POOL_OPTION_VIDEO_META);
        }
        if (gst_buffer_pool_set_config(pool, config) && gst_buffer_pool_set_active(pool, TRUE)) {
            // The old pool goes only when the new one is active, so a failed set-up leaves
            // stream.pool as it was.
            if (stream.pool != nullptr) {
                gst_buffer_pool_set_active(stream.pool, FALSE);
                gst_object_unref(stream.pool);
            }
            stream.pool = pool;
            return true;
        }
        // Downstream's pool refused these caps: fall back to a pool of our own.
        gst_object_unref(pool);
        pool = nullptr;
    }
    return false;
}

void DropPool(Stream& stream) {
    if (stream.pool != nullptr) {
        gst_buffer_pool_set_active(stream.pool, FALSE);
        gst_object_unref(stream.pool);
        stream.pool = nullptr;
    }
}

// A new frame rate starts a new stretch at the next frame's time, so no frame is repeated.
void Retime(Stream& stream, int fpsNumerator, int fpsDenominator) {
    // Moves the stretch's origin to the next frame while the old schedule can still tell where
    // that is. At 44100 Hz and 30 fps with nextFrame 10, the origin moves by 333333333 ns and
    // 14700 samples, and the old frame 10 becomes frame 0 at the new rate.
    if (stream.stretchStarted && stream.schedule.Valid()) {
        stream.stretchTime += stream.schedule.FrameNanoseconds(stream.nextFrame);
        stream.stretchSample += stream.schedule.DueSample(stream.nextFrame);
        stream.nextFrame = 0;
    }
    stream.schedule = FrameSchedule(stream.sampleRate, fpsNumerator, fpsDenominator);
}

// Picks the output caps downstream accepts, nearest to 1280x720 at 30 fps.
bool Negotiate(GstZqVisual* self) {
    Stream& stream = *self->stream;
    GstCaps* allowed = gst_pad_get_allowed_caps(self->srcpad);
    // Null means that no peer is linked; the pad's own template then sets the limits.
    if (allowed == nullptr) {
        allowed = gst_pad_get_pad_template_caps(self->srcpad);
    }
    if (gst_caps_is_empty(allowed)) {
        gst_caps_unref(allowed);
        return false;
    }
    // Keeps the first structure, the one downstream prefers. Both calls take over the reference,
    // so `allowed` must not be used after this.
    GstCaps* caps = gst_caps_truncate(gst_caps_make_writable(allowed));
    GstStructure* structure = gst_caps_get_structure(caps, 0);
    // The nearest value inside downstream's range is taken: widths of 16 to 640 give 640.
    gst_structure_fixate_field_nearest_int(structure, "width", DefaultWidth);
    gst_structure_fixate_field_nearest_int(structure, "height", DefaultHeight);
    if (gst_structure_has_field(structure, "framerate")) {
        gst_structure_fixate_field_nearest_fraction(structure, "framerate", DefaultFps, 1);
    } else {
        gst_structure_set(structure, "framerate", GST_TYPE_FRACTION, DefaultFps, 1, nullptr);
    }
    // Settles whatever is still open, such as a choice between BGRx and RGBx.
    caps = gst_caps_fixate(caps);
    // A reconfigure that leaves the caps as they are keeps the pool.
    GstCaps* current = gst_pad_get_current_caps(self->srcpad);
    const bool unchanged = current != nullptr && stream.negotiated && stream.pool != nullptr &&
                           gst_caps_is_equal(current, caps);
    if (current != nullptr) {
        gst_caps_unref(current);
    }
    if (unchanged) {
        gst_caps_unref(caps);
        return true;
    }
    GstVideoInfo video;
    // FrameSchedule needs both parts of the rate to be positive; 0/1, a variable rate, is turned
    // down here.
    const bool usable = gst_video_info_from_caps(&video, caps) && GST_VIDEO_INFO_FPS_N(&video) > 0 &&
                        GST_VIDEO_INFO_FPS_D(&video) > 0;
    if (!usable || !gst_pad_set_caps(self->srcpad, caps)) {
        GST_WARNING_OBJECT(self, "downstream offers no usable video caps: %" GST_PTR_FORMAT, static_cast<void*>(caps));
        gst_caps_unref(caps);
        return false;
    }
    GST_DEBUG_OBJECT(self, "video caps %" GST_PTR_FORMAT, static_cast<void*>(caps));
    // Compared before stream.video is overwritten. A new size at the same rate leaves the schedule
    // and the frame count running.
    const bool rateChanged = !stream.negotiated ||
                             GST_VIDEO_INFO_FPS_N(&video) != GST_VIDEO_INFO_FPS_N(&stream.video) ||
                             GST_VIDEO_INFO_FPS_D(&video) != GST_VIDEO_INFO_FPS_D(&stream.video);
    stream.video = video;
    stream.negotiated = true;
    if (rateChanged && stream.sampleRate > 0) {
        Retime(stream, GST_VIDEO_INFO_FPS_N(&video), GST_VIDEO_INFO_FPS_D(&video));
    }
    // SetUpPool takes the frame size from stream.video, so it comes after the new caps are stored.
    const bool pooled = SetUpPool(self, caps);
    gst_caps_unref(caps);
    return pooled;
}

// Draws frame `frame` of the stretch from the blocks of the audio before its time and pushes it.
GstFlowReturn PushFrame(GstZqVisual* self, uint64_t frame) {
    Stream& stream = *self->stream;
    const GstClockTime time = stream.stretchTime + stream.schedule.FrameNanoseconds(frame);
    // The difference of two rounded times, so each frame ends exactly where the next begins: at 30
    // fps the first three last 33333333, 33333333 and 33333334 ns.
    const GstClockTime duration = stream.schedule.FrameNanoseconds(frame + 1) - stream.schedule.FrameNanoseconds(frame);
    const GstClockTime runningTime = gst_segment_to_running_time(&stream.segment, GST_FORMAT_TIME, time);
    // QoS events are handled in SrcEvent, possibly on another thread, so the time is copied under
    // the lock.
    GST_OBJECT_LOCK(self);
    const GstClockTime earliest = stream.qosEarliest;
    GST_OBJECT_UNLOCK(self);
    // A frame is skipped if it would already be over at the earliest useful time. That is no
    // error, and the caller still counts it.
    if (GST_CLOCK_TIME_IS_VALID(earliest) && GST_CLOCK_TIME_IS_VALID(runningTime) &&
        runningTime + duration < earliest) {
        GST_LOG_OBJECT(self, "frame at %" GST_TIME_FORMAT " is too late, skipped", GST_TIME_ARGS(time));
        return GST_FLOW_OK;
    }

    const int kind = WantedEffect(self, runningTime);
    bool busy = false;
    // When another element has the module, a black frame is still sent, so downstream keeps
    // getting video. For a real failure PrepareVisual has already posted the error.
    if (!PrepareVisual(self, kind, &busy) && !busy) {
        return GST_FLOW_ERROR;
    }
    GstBuffer* buffer = nullptr;
    if (gst_buffer_pool_acquire_buffer(stream.pool, &buffer, nullptr) != GST_FLOW_OK) {
        return GST_FLOW_FLUSHING;
    }
    GstVideoFrame mapped;
    if (!gst_video_frame_map(&mapped, &stream.video, buffer, GST_MAP_WRITE)) {
        gst_buffer_unref(buffer);
        GST_ELEMENT_ERROR(self, RESOURCE, WRITE, ("Cannot write into a video buffer."), (nullptr));
        return GST_FLOW_ERROR;
    }
    // The stride comes from the mapped frame, as a buffer from the pool may pad its rows.
    const VideoPlane plane{static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&mapped, 0)),
                           GST_VIDEO_FRAME_PLANE_STRIDE(&mapped, 0), GST_VIDEO_FRAME_WIDTH(&mapped),
                           GST_VIDEO_FRAME_HEIGHT(&mapped)};
    bool drawn = busy;
    if (busy) {
        ClearPlane(plane);
    } else {
        // The window ends at the sample nearest the frame's time and the clock reads the nearest
        // millisecond, as in `zqvis render`, so both draw the same frames from the same song.
        // The blocks' slow gain counts the samples between two frames; after a flush the history
        // starts again at 0, a step backwards the blocks do not count.
        const auto windowEnd =
            static_cast<std::ptrdiff_t>(stream.stretchSample + stream.schedule.WindowEndSample(frame));
        stream.blocks->SetEffectKind(kind);
        // The blocks fetch samples by their position in the history, which ProcessSamples has
        // filled up to this frame's due sample.
        stream.blocks->MakeEndingAt(windowEnd, [&](std::ptrdiff_t at) { return stream.history.At(at); });
        // Half a millisecond is added to round to the nearest: 33.33 ms reads 33 and 66.67 ms
        // reads 67. A time outside the segment reads 0.
        const auto ms = static_cast<uint32_t>(
            GST_CLOCK_TIME_IS_VALID(runningTime) ? (runningTime + GST_MSECOND / 2) / GST_MSECOND : 0);
        FrameView view;
        std::string error;
        drawn = stream.visual->Draw(stream.blocks->Spectrum(), stream.blocks->Waveform(), ms, &view, &error);
        if (drawn) {
            const VideoLayout layout =
                GST_VIDEO_INFO_FORMAT(&stream.video) == GST_VIDEO_FORMAT_RGBx ? VideoLayout::Rgbx : VideoLayout::Bgrx;
            CopyFrame(view, layout, plane);
        } else {
            GST_ELEMENT_ERROR(self, LIBRARY, FAILED, ("zq_visual stopped drawing: %s.", error.c_str()), (nullptr));
        }
    }
    // Unmapped on both paths, before the buffer is released or handed on.
    gst_video_frame_unmap(&mapped);
    if (!drawn) {
        gst_buffer_unref(buffer);
        return GST_FLOW_ERROR;
    }
    GST_BUFFER_PTS(buffer) = time;
    GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
    GST_BUFFER_DURATION(buffer) = duration;
    GST_BUFFER_OFFSET(buffer) = GST_BUFFER_OFFSET_NONE;
    // Frame 0 opens a stretch, whose time need not follow on from the frame before it.
    if (frame == 0) {
        GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
    }
    // The push takes over the buffer whatever it returns, so there is no unref after it.
    return gst_pad_push(self->srcpad, buffer);
}

// --- Audio in ---------------------------------------------------------------------------------

// Forgets the audio and the timing: what follows starts afresh, and the effect restarts.
void ResetStream(GstZqVisual* self) {
    Stream& stream = *self->stream;
    // Clearing puts the history's position back to 0, so stretchSample must go back with it:
    // ExpectedTime subtracts one from the other as unsigned numbers.
    stream.history.Clear();
    stream.stretchStarted = false;
    stream.stretchSample = 0;
    stream.nextFrame = 0;
    GST_OBJECT_LOCK(self);
    stream.qosEarliest = GST_CLOCK_TIME_NONE;
    GST_OBJECT_UNLOCK(self);
    stream.restartEffect = true;
}

// The time of the history's next sample when the stream runs on without a gap.
GstClockTime ExpectedTime(const Stream& stream) {
    // For a stretch that began at 2 s with sample 1000, a history ending at 45100 holds 44100
    // samples of it, so at 44100 Hz the next sample is expected at 3 s.
    const uint64_t samples = static_cast<uint64_t>(stream.history.End()) - stream.stretchSample;
    return stream.stretchTime + gst_util_uint64_scale_int(samples, GST_SECOND, stream.sampleRate);
}

// Call this before the new samples are appended, as the history's end becomes the stretch's first
// sample. The first audio after a reset or a segment starts a stretch; later audio does so only if
// it is marked discontinuous and has a valid time.
void StartStretchIfNeeded(GstZqVisual* self, GstClockTime pts, bool discontinuous) {
    Stream& stream = *self->stream;
    if (stream.stretchStarted) {
        if (!discontinuous || !GST_CLOCK_TIME_IS_VALID(pts)) {
            return;
        }
        // A discontinuity of less than half a frame keeps the stretch going.
        const GstClockTime expected = ExpectedTime(stream);
        // The times are unsigned, so the smaller is taken from the larger.
        const GstClockTime gap = pts > expected ? pts - expected : expected - pts;
        // At 30 fps a shift below about 16.7 ms counts as imprecise timestamps, not as missing
        // audio.
        if (gap * 2 < stream.schedule.FrameNanoseconds(1)) {
            return;
        }
        GST_DEBUG_OBJECT(self, "discontinuity of %" GST_TIME_FORMAT ", new stretch", GST_TIME_ARGS(gap));
    }
    stream.stretchStarted = true;
    // Audio without a timestamp is placed at the segment's start.
    stream.stretchTime = GST_CLOCK_TIME_IS_VALID(pts) ? pts : stream.segment.start;
    // The history is not cleared, so the first windows of the new stretch still contain the audio
    // before it.
    stream.stretchSample = static_cast<uint64_t>(stream.history.End());
    stream.nextFrame = 0;
}

// Hands the frames in stream.samples on to the history; every video frame whose due sample
// lies among them is drawn from exactly the samples before it.
GstFlowReturn ProcessSamples(GstZqVisual* self) {
    Stream& stream = *self->stream;
    const auto channels = static_cast<std::size_t>(stream.channels);
    const std::size_t frames = stream.samples.size() / channels;
    GstFlowReturn result = GST_FLOW_OK;
    std::size_t used = 0;
    while (result == GST_FLOW_OK) {
        // Both numbers are positions in the history. With buffers of 1024 samples at 48000 Hz and
        // 30 fps, frame 0 is drawn at 0, and frame 1, due at 1600, lies beyond the first buffer.
        // In the second buffer 1600 - 1024 = 576 samples are appended, frame 1 is drawn, and the
        // other 448 follow after the loop.
        const auto appended = static_cast<uint64_t>(stream.history.End());
        const uint64_t due = stream.stretchSample + stream.schedule.DueSample(stream.nextFrame);
        // A frame due exactly at the buffer's end waits for the next buffer.
        if (due >= appended + (frames - used)) {
            break;
        }
        // This cannot go below zero: a stretch starts at the history's end, and due samples never
        // step backwards.
        const auto take = static_cast<std::size_t>(due - appended);
        // `used` counts frames across all channels, hence the factor for the offset into
        // interleaved samples.
        stream.history.Append(stream.samples.data() + used * channels, take, stream.channels);
        used += take;
        result = PushFrame(self, stream.nextFrame);
        // Counted even if the frame was skipped or its push failed, so no frame is made twice.
        ++stream.nextFrame;
    }
    // The rest is appended even after a failed push, so the history's position still matches the
    // audio received.
    stream.history.Append(stream.samples.data() + used * channels, frames - used, stream.channels);
    return result;
}

// Video caps for the stream's audio, made again when downstream asks.
bool EnsureNegotiated(GstZqVisual* self) {
    if (self->stream->negotiated && !gst_pad_check_reconfigure(self->srcpad)) {
        return true;
    }
    if (Negotiate(self)) {
        return true;
    }
    // Checking the reconfigure flag also clears it, so it is set again here to have the next
    // buffer retry.
    gst_pad_mark_reconfigure(self->srcpad);
    return false;
}

// Only a new sample rate replaces the blocks and the history and resets the stream. New channels
// or a new sample format alone leave the stretch running, as the history's length and the schedule
// do not depend on them.
bool SetAudioCaps(GstZqVisual* self, GstCaps* caps) {
    Stream& stream = *self->stream;
    GstAudioInfo audio;
    if (!gst_audio_info_from_caps(&audio, caps)) {
        return false;
    }
    const int rate = GST_AUDIO_INFO_RATE(&audio);
    if (rate != stream.sampleRate) {
        // The value for cycling is below 0 and no effect kind, so the blocks start with 0;
        // PushFrame sets the real kind before it uses them.
        stream.blocks = std::make_unique<AudioBlocks>(rate, std::max(self->effect->load(), 0));
        // The spare sample is for frames whose window ends one sample before they are due. At 8000
        // Hz and 30 fps, frame 2 falls at 533.33: it is due at 534, but its window ends at 533.
        stream.history = MonoHistory(stream.blocks->WindowSize() + 1);  // the window, and a sample
        stream.sampleRate = rate;
        ResetStream(self);
        // The video caps may stay the same, and then no Retime follows to bring the schedule to
        // the new audio rate.
        if (stream.negotiated) {
            stream.schedule = FrameSchedule(rate, GST_VIDEO_INFO_FPS_N(&stream.video),
                                            GST_VIDEO_INFO_FPS_D(&stream.video));
        }
    }
    stream.channels = GST_AUDIO_INFO_CHANNELS(&audio);
    stream.format = GST_AUDIO_INFO_FORMAT(&audio) == GST_AUDIO_FORMAT_F32 ? SampleFormat::F32 : SampleFormat::S16;
    // Video caps go out now, ahead of the segment that follows.
    EnsureNegotiated(self);
    // Failing to agree on video does not refuse the audio caps: the pad stays marked for
    // reconfiguring, and Chain tries again.
    return true;
}

// Owns `buffer`, so each way out must unref it exactly once.
GstFlowReturn Chain(GstPad* pad, GstObject* parent, GstBuffer* buffer) {
    auto* self = GST_ZQ_VISUAL(parent);
    Stream& stream = *self->stream;
    if (stream.sampleRate <= 0) {
        // Back from READY, the caps the pad still holds apply.
        if (GstCaps* caps = gst_pad_get_current_caps(pad)) {
            SetAudioCaps(self, caps);
            gst_caps_unref(caps);
        }
    }
    if (stream.sampleRate <= 0) {
        gst_buffer_unref(buffer);
        GST_ELEMENT_ERROR(self, CORE, NEGOTIATION, ("No audio format was set before the first audio."), (nullptr));
        return GST_FLOW_NOT_NEGOTIATED;
    }
    if (!EnsureNegotiated(self)) {
        gst_buffer_unref(buffer);
        // Negotiation can also fail because the pad is flushing, as in a seek, which is not a
        // format error.
        return GST_PAD_IS_FLUSHING(self->srcpad) ? GST_FLOW_FLUSHING : GST_FLOW_NOT_NEGOTIATED;
    }
    StartStretchIfNeeded(self, GST_BUFFER_PTS(buffer), GST_BUFFER_IS_DISCONT(buffer));

    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        gst_buffer_unref(buffer);
        GST_ELEMENT_ERROR(self, RESOURCE, READ, ("Cannot read an audio buffer."), (nullptr));
        return GST_FLOW_ERROR;
    }
    const std::size_t bytesPerFrame = static_cast<std::size_t>(stream.channels) *
                                      (stream.format == SampleFormat::S16 ? 2 : 4);
    stream.samples.clear();
    // The division comes first, to drop an incomplete frame at the end: 1003 bytes of stereo S16
    // are 250 frames, or 500 samples.
    AppendAsFloat(map.data, map.size / bytesPerFrame * static_cast<std::size_t>(stream.channels), stream.format,
                  &stream.samples);
    gst_buffer_unmap(buffer, &map);
    // The samples have been copied, so the input can go before any drawing starts.
    gst_buffer_unref(buffer);
    return ProcessSamples(self);
}

// A gap in the audio is silence: its frames are drawn from it as from any other audio.
void ProcessGap(GstZqVisual* self, GstEvent* gap) {
    Stream& stream = *self->stream;
    GstClockTime timestamp = GST_CLOCK_TIME_NONE;
    GstClockTime duration = GST_CLOCK_TIME_NONE;
    gst_event_parse_gap(gap, &timestamp, &duration);
    if (stream.sampleRate <= 0 || !GST_CLOCK_TIME_IS_VALID(timestamp) || !GST_CLOCK_TIME_IS_VALID(duration) ||
        !EnsureNegotiated(self)) {
        return;
    }
    // Passing true has the gap's time compared with the expected one, as for a buffer marked
    // discontinuous.
    StartStretchIfNeeded(self, timestamp, true);
    // Half a second at 44100 Hz becomes 22050 silent frames.
    const uint64_t samples = gst_util_uint64_scale_int(duration, stream.sampleRate, GST_SECOND);
    stream.samples.assign(static_cast<std::size_t>(samples) * static_cast<std::size_t>(stream.channels), 0.0f);
    ProcessSamples(self);
}

gboolean SinkEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
    auto* self = GST_ZQ_VISUAL(parent);
    Stream& stream = *self->stream;
    // Caps and gap events end here, because the element answers them with its own video caps and
    // frames. Segments and flushes also go to the default handler, which passes them downstream.
    switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_CAPS: {
        GstCaps* caps = nullptr;
        gst_event_parse_caps(event, &caps);
        const bool accepted = SetAudioCaps(self, caps);
        gst_event_unref(event);
        return accepted;
    }
    case GST_EVENT_SEGMENT: {
        const GstSegment* segment = nullptr;
        gst_event_parse_segment(event, &segment);
        if (segment->format != GST_FORMAT_TIME) {
            GST_ELEMENT_ERROR(self, STREAM, FORMAT, ("The audio must come with a time segment."), (nullptr));
            gst_event_unref(event);
            return FALSE;
        }
        // The parsed segment belongs to the event, which is handed on below, so it is copied.
        gst_segment_copy_into(segment, &stream.segment);
        // The next audio (another song, gapless) starts a new stretch of frames at its own time.
        stream.stretchStarted = false;
        break;
    }
    case GST_EVENT_GAP:
        ProcessGap(self, event);
        gst_event_unref(event);
        return TRUE;
    case GST_EVENT_FLUSH_STOP:
        // Without this the next audio would be measured against the stretch before the flush.
        ResetStream(self);
        gst_segment_init(&stream.segment, GST_FORMAT_TIME);
        break;
    default: break;
    }
    return gst_pad_event_default(pad, parent, event);
}

gboolean SrcEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
    auto* self = GST_ZQ_VISUAL(parent);
    if (GST_EVENT_TYPE(event) == GST_EVENT_QOS) {
        // Late frames are skipped here; the audio upstream has nothing to do with them.
        GstQOSType type;
        gdouble proportion = 0.0;
        GstClockTimeDiff diff = 0;
        GstClockTime timestamp = GST_CLOCK_TIME_NONE;
        gst_event_parse_qos(event, &type, &proportion, &diff, &timestamp);
        GST_OBJECT_LOCK(self);
        // A positive difference tells how late a frame came: 40 ms late at 2 s makes 2.04 s the
        // earliest time worth drawing for. A frame in time leaves its own timestamp.
        self->stream->qosEarliest =
            diff > 0 && GST_CLOCK_TIME_IS_VALID(timestamp) ? timestamp + static_cast<GstClockTime>(diff) : timestamp;
        GST_OBJECT_UNLOCK(self);
        gst_event_unref(event);
        return TRUE;
    }
    return gst_pad_event_default(pad, parent, event);
}

// --- The element ------------------------------------------------------------------------------

GstStateChangeReturn ChangeState(GstElement* element, GstStateChange transition) {
    auto* self = GST_ZQ_VISUAL(element);
    Stream& stream = *self->stream;
    // Loaded before the parent class acts, so a missing library fails the change to READY rather
    // than the playback.
    if (transition == GST_STATE_CHANGE_NULL_TO_READY && !LoadModule(self)) {
        return GST_STATE_CHANGE_FAILURE;
    }
    // Reset before the parent class activates the pads, as the streaming thread may use this state
    // from then on.
    if (transition == GST_STATE_CHANGE_READY_TO_PAUSED) {
        stream.sampleRate = 0;
        stream.negotiated = false;
        gst_segment_init(&stream.segment, GST_FORMAT_TIME);
        ResetStream(self);
    }
    // On the way down the parent class deactivates the pads, so the clean-up below has to come
    // after this call.
    const GstStateChangeReturn result =
        GST_ELEMENT_CLASS(gst_zq_visual_parent_class)->change_state(element, transition);
    if (result == GST_STATE_CHANGE_FAILURE) {
        return result;
    }
    switch (transition) {
    case GST_STATE_CHANGE_PAUSED_TO_READY:
        // The pads are inactive now, so the streaming thread is out of the element.
        StopVisual(self);
        DropPool(stream);
        stream.blocks.reset();
        // With the rate at 0, Chain takes the caps from the pad again after the next start.
        stream.sampleRate = 0;
        stream.negotiated = false;
        break;
    // The visual built from the library was already dropped on the way to READY.
    case GST_STATE_CHANGE_READY_TO_NULL: stream.module.reset(); break;
    default: break;
    }
    return result;
}

void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* paramSpec) {
    auto* self = GST_ZQ_VISUAL(object);
    switch (id) {
    // WantedEffect loads the value for each frame it draws, so a change shows at the next one.
    case PropertyEffect: self->effect->store(g_value_get_int(value)); break;
    case PropertyCycleSeconds: self->cycleSeconds->store(g_value_get_uint(value)); break;
    // A null path brings back the default.
    case PropertyModule: {
        const gchar* path = g_value_get_string(value);
        GST_OBJECT_LOCK(self);
        *self->modulePath = path != nullptr ? path : ElementModulePath();
        GST_OBJECT_UNLOCK(self);
        break;
    }
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, paramSpec);
    }
}

void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* paramSpec) {
    auto* self = GST_ZQ_VISUAL(object);
    switch (id) {
    case PropertyEffect: g_value_set_int(value, self->effect->load()); break;
    case PropertyCycleSeconds: g_value_set_uint(value, self->cycleSeconds->load()); break;
    // The value keeps its own copy, so the temporary string may go.
    case PropertyModule: g_value_set_string(value, ModulePathOf(self).c_str()); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, paramSpec);
    }
}

void Finalize(GObject* object) {
    auto* self = GST_ZQ_VISUAL(object);
    // Both calls read the stream, so they come before it is deleted; after an ordinary shutdown
    // they find nothing left to do.
    StopVisual(self);
    DropPool(*self->stream);
    delete self->stream;
    delete self->modulePath;
    delete self->cycleSeconds;
    delete self->effect;
    // Comes last, as the parent class tears down the object that `self` points to.
    G_OBJECT_CLASS(gst_zq_visual_parent_class)->finalize(object);
}

}  // namespace

// G_DEFINE_TYPE has already declared this function and the init function at file scope, so both
// must stay outside the unnamed namespace.
static void gst_zq_visual_class_init(GstZqVisualClass* klass) {
    auto* objectClass = G_OBJECT_CLASS(klass);
    auto* elementClass = GST_ELEMENT_CLASS(klass);
    objectClass->set_property = SetProperty;
    objectClass->get_property = GetProperty;
    objectClass->finalize = Finalize;
    elementClass->change_state = ChangeState;

    const auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
    // Lives as long as the class, as static strings must.
    static const std::string EffectBlurb = "The effect to draw: " + EffectList("", std::string::npos) +
                                           "; -1 cycles through all of them";
    // GObject refuses values outside the range, so the setter stores what it gets without a check.
    g_object_class_install_property(objectClass, PropertyEffect,
                                    g_param_spec_int("effect", "Effect", EffectBlurb.c_str(), CycleEffects, LastEffect,
                                                     CycleEffects,
                                                     static_cast<GParamFlags>(flags | GST_PARAM_MUTABLE_PLAYING)));
    // The minimum of 1 keeps the period in WantedEffect above zero.
    g_object_class_install_property(
        objectClass, PropertyCycleSeconds,
        g_param_spec_uint("cycle-seconds", "Cycle seconds", "Seconds each effect shows while effect is -1", 1, 3600,
                          DefaultCycleSeconds, static_cast<GParamFlags>(flags | GST_PARAM_MUTABLE_PLAYING)));
    // The default string is copied by GObject, unlike the name and the blurb, so a temporary will
    // do.
    g_object_class_install_property(
        objectClass, PropertyModule,
        g_param_spec_string("module", "Module", "Path of the zq_visual module library (libzq_visual.so)",
                            ElementModulePath().c_str(), static_cast<GParamFlags>(flags | GST_PARAM_MUTABLE_READY)));

    gst_element_class_add_static_pad_template(elementClass, &sinkTemplate);
    gst_element_class_add_static_pad_template(elementClass, &srcTemplate);
    gst_element_class_set_static_metadata(elementClass, "zq_visual", "Visualization",
                                          "Draws the zq_visual effects from the audio", "zq_visual developers");
}

static void gst_zq_visual_init(GstZqVisual* self) {
    self->effect = new std::atomic<int>(CycleEffects);
    self->cycleSeconds = new std::atomic<unsigned>(DefaultCycleSeconds);
    self->modulePath = new std::string(ElementModulePath());
    self->stream = new Stream();
    // These GStreamer structs have no constructors, so their defaults are filled in by hand.
    gst_video_info_init(&self->stream->video);
    gst_segment_init(&self->stream->segment, GST_FORMAT_TIME);

    self->sinkpad = gst_pad_new_from_static_template(&sinkTemplate, "sink");
    gst_pad_set_chain_function(self->sinkpad, Chain);
    gst_pad_set_event_function(self->sinkpad, SinkEvent);
    // The element takes over the pad's reference, which is why Finalize does not release the pads.
    gst_element_add_pad(GST_ELEMENT(self), self->sinkpad);

    self->srcpad = gst_pad_new_from_static_template(&srcTemplate, "src");
    gst_pad_set_event_function(self->srcpad, SrcEvent);
    gst_element_add_pad(GST_ELEMENT(self), self->srcpad);
}

gboolean ZqVisualRegister(GstPlugin* plugin) {
    // The category has to exist before any code of the element logs to it.
    GST_DEBUG_CATEGORY_INIT(zqvisual_debug, "zqvisual", 0, "zq_visual visualisation");
    // The rank of none keeps automatic plugging from choosing the element; a pipeline has to ask
    // for it by name.
    return gst_element_register(plugin, "zqvisual", GST_RANK_NONE, GST_TYPE_ZQ_VISUAL);
}
