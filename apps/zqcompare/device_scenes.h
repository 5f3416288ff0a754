// Small scenes drawn with direct device calls, one for each thing the effects rely on, so that
// a difference between two devices can be traced to one state.
#pragma once

#include <string>
#include <vector>

#include "platform/d3d8.h"

struct DeviceScene {
    std::string name;
    std::string shows;  // what a reader of the comparison should look for
    int frames;
    void (*draw)(IDirect3DDevice8* device, int frame);
};

const std::vector<DeviceScene>& DeviceScenes();
const DeviceScene* FindDeviceScene(const std::string& name);
