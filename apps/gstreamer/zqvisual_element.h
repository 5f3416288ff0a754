// zqvisual: a GStreamer element of class Visualization. Audio in (S16 or F32, mono or stereo),
// video out (BGRx or RGBx); each output frame is the module's drawing of the audio at that
// frame's time, with the frame's running time as the module's clock.
#pragma once

#include <gst/gst.h>

G_BEGIN_DECLS

#define GST_TYPE_ZQ_VISUAL (gst_zq_visual_get_type())
G_DECLARE_FINAL_TYPE(GstZqVisual, gst_zq_visual, GST, ZQ_VISUAL, GstElement)

// Registers the element with `plugin`.
gboolean ZqVisualRegister(GstPlugin* plugin);

G_END_DECLS

// Effects the `effect` property takes; -1 cycles through them.
inline constexpr int CycleEffects = -1;
inline constexpr unsigned DefaultCycleSeconds = 20;
