// A software device on an invisible window, with the limits the command line gave it.
#pragma once

#include <string>

#include "apps/zqtex/command_line.h"
#include "platform/d3d8.h"

class HeadlessDevice {
public:
    HeadlessDevice() = default;
    ~HeadlessDevice();
    HeadlessDevice(const HeadlessDevice&) = delete;
    HeadlessDevice& operator=(const HeadlessDevice&) = delete;

    // False with a message when the profile is refused or no device can be made.
    bool Create(const DeviceLimits& limits, std::string* error);
    IDirect3DDevice8* Device() const { return device_; }

private:
    HWND window_ = nullptr;
    IDirect3D8* direct3d_ = nullptr;
    IDirect3DDevice8* device_ = nullptr;
};
