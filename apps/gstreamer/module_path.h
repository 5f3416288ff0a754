// The module an element loads unless its `module` property says otherwise.
#pragma once

#include <string>

// $ZQ_VISUAL_MODULE when set; the module of the build folder when this plugin is the one built
// there; otherwise the installed module.
std::string ElementModulePath();
