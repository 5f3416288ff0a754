// The plugin libgstzqvisual.so: one element, zqvisual.
#include <gst/gst.h>

#include "apps/gstreamer/zqvisual_element.h"

// GST_PLUGIN_DEFINE below expands to code that uses PACKAGE, so the build fails without it.
#define PACKAGE "zq_visual"

namespace {

// Returning FALSE makes GStreamer treat the plugin as failed to load.
gboolean InitPlugin(GstPlugin* plugin) { return ZqVisualRegister(plugin); }

}  // namespace

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, zqvisual, "The zq_visual effects as a visualisation element",
                  InitPlugin, "1.0", "LGPL", "zq_visual", "zq_visual")
