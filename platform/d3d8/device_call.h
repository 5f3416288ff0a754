// One call of a device operation, in the shape every such method has: the operation's fault
// point is asked as the call starts, and the call is recorded under the operation's name as it
// ends. A method that returns without Finish (a failure nothing records, a lock that could not
// write) leaves no record.
#pragma once

#include <initializer_list>
#include <span>
#include <vector>

#include "platform/d3d8/call_recorder.h"
#include "platform/d3d8/fault_points.h"

namespace zq::d3d8 {

class DeviceCall {
public:
    explicit DeviceCall(Operation operation) : operation_(operation), fault_(InjectedFault(operation)) {}
    DeviceCall(const DeviceCall&) = delete;
    DeviceCall& operator=(const DeviceCall&) = delete;

    // The failure armed for this call, or D3D_OK when the call goes ahead.
    HRESULT Fault() const { return fault_; }

    // Ends the call with `result`: records it with these arguments and bytes while something
    // records, and hands the result back for the method to return.
    HRESULT Finish(HRESULT result, std::initializer_list<DWORD> arguments, std::span<const BYTE> data = {}) const {
        if (Recording()) {
            Record(operation_, result, arguments, data);
        }
        return result;
    }

    // The same for arguments that take building (matrices, rectangles): `describe` appends them
    // to the vector it is given, and runs only while something records.
    template <class Describe>
    HRESULT Finish(HRESULT result, Describe&& describe) const {
        if (Recording()) {
            RecordedCall call = CallRecord(operation_, result);
            describe(call.arguments);
            Record(std::move(call));
        }
        return result;
    }

private:
    Operation operation_;
    HRESULT fault_;
};

}  // namespace zq::d3d8
