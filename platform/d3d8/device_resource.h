// The common life of a texture, vertex buffer or image surface: a reference count for the
// application, a reference on its device while the application holds it, and bindings through
// which the device keeps a released object's contents until it unbinds them.
#pragma once

#include <atomic>

#include "platform/d3d8/call_recorder.h"
#include "platform/d3d8/device.h"

// Like the platform's interfaces, these objects have no virtual destructor: they end in Release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace zq::d3d8 {

template <class Interface>
class DeviceResource : public Interface, public TracedObject {
public:
    DeviceResource(Device& device, D3DPOOL pool, D3DRESOURCETYPE type) : device_(&device), pool_(pool), type_(type) {
        device_->AddRef();
        device_->ResourceCreated(pool_);
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
        if (object != nullptr) {
            *object = nullptr;
        }
        return E_NOINTERFACE;
    }

    ULONG STDMETHODCALLTYPE AddRef() override {
        const ULONG before = refs_.fetch_add(1, std::memory_order_acq_rel);
        if (before == 0) {
            // Taken back from the device's binding after the application had released it.
            device_->AddRef();
            device_->ResourceCreated(pool_);
        }
        return before + 1;
    }

    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) {
            if (Recording()) {
                Record(Operation::Release, D3D_OK, {TracedId()});
            }
            Device* device = device_;
            device->ResourceReleased(pool_);
            if (bindings_ == 0) {
                delete this;
            }
            device->Release();  // may end the device, which unbinds and so ends this object
        }
        return left;
    }

    HRESULT GetDeviceInterface(IDirect3DDevice8** device) {
        if (device == nullptr) {
            return D3DERR_INVALIDCALL;
        }
        device_->AddRef();
        *device = device_;
        return D3D_OK;
    }

    D3DPOOL Pool() const { return pool_; }
    D3DRESOURCETYPE ResourceType() const { return type_; }
    Device& OwnerDevice() const { return *device_; }

    // The device's own hold, for state that refers to the object (SetTexture, SetStreamSource).
    void Bind() { ++bindings_; }
    void Unbind() {
        if (--bindings_ == 0 && refs_.load(std::memory_order_acquire) == 0) {
            delete this;
        }
    }

protected:
    virtual ~DeviceResource() = default;

    DWORD priority_ = 0;

private:
    Device* device_;
    D3DPOOL pool_;
    D3DRESOURCETYPE type_;
    std::atomic<ULONG> refs_{1};
    ULONG bindings_ = 0;
};

// The IDirect3DResource8 methods that textures and vertex buffers answer alike.
template <class Interface>
class Resource : public DeviceResource<Interface> {
public:
    using DeviceResource<Interface>::DeviceResource;

    HRESULT STDMETHODCALLTYPE GetDevice(IDirect3DDevice8** device) override { return this->GetDeviceInterface(device); }
    DWORD STDMETHODCALLTYPE SetPriority(DWORD priority) override {
        const DWORD previous = this->priority_;
        this->priority_ = priority;
        return previous;
    }
    DWORD STDMETHODCALLTYPE GetPriority() override { return this->priority_; }
    void STDMETHODCALLTYPE PreLoad() override {}
    D3DRESOURCETYPE STDMETHODCALLTYPE GetType() override { return this->ResourceType(); }
};

}  // namespace zq::d3d8

#pragma GCC diagnostic pop
