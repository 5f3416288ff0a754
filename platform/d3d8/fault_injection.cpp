/*
 * Keeps one fault slot per faultable operation and decides, call by call, whether that operation
 * must fail now. ArmFault fills a slot, InjectedFault counts the calls and hands out the failure,
 * and the clearing functions empty slots again. One mutex guards the slots; an atomic count of
 * armed slots lets calls return without locking when nothing is armed.
 */
#include "platform/d3d8/fault_injection.h"

#include <array>
#include <atomic>
#include <mutex>
#include <optional>

#include "platform/d3d8/fault_points.h"

namespace zq::d3d8 {
namespace {

struct Fault {
    bool armed = false;
    unsigned firstCall = 0;
    unsigned times = 0;  // 0: no end
    HRESULT result = D3D_OK;
    unsigned callsSeen = 0;
    unsigned failuresInjected = 0;
};

constexpr size_t FaultableCount = static_cast<size_t>(EndOfFaultable);

struct FaultTable {
    std::mutex mutex;
    std::array<Fault, FaultableCount> faults;
    std::atomic<unsigned> armedCount{0};  // lets unarmed calls skip the lock
};

// Built on first use, so it is ready even if a call arrives during static initialization.
FaultTable& Table() {
    static FaultTable table;
    return table;
}

bool FindOperation(const char* name, Operation& operation) {
    if (name == nullptr) {
        return false;
    }
    const std::optional<Operation> named = OperationNamed(name);
    // Release has a name but lies at the end of the faultable range, so it is turned away here and
    // cannot index past the table.
    if (!named || static_cast<size_t>(*named) >= FaultableCount) {
        return false;
    }
    operation = *named;
    return true;
}

// The caller must hold the table's mutex. The count drops only for an armed slot, so clearing a
// slot twice does not take it below zero.
void Disarm(FaultTable& table, Fault& fault) {
    if (fault.armed) {
        table.armedCount.fetch_sub(1, std::memory_order_relaxed);
    }
    fault = Fault{};
}

}  // namespace

const std::vector<std::string>& FaultableOperations() {
    static const std::vector<std::string> Names = [] {
        std::vector<std::string> faultable;
        for (size_t i = 0; i < FaultableCount; ++i) {
            faultable.emplace_back(OperationName(static_cast<Operation>(i)));
        }
        return faultable;
    }();
    return Names;
}

HRESULT InjectedFault(Operation operation) {
    FaultTable& table = Table();
    if (table.armedCount.load(std::memory_order_acquire) == 0 || static_cast<size_t>(operation) >= FaultableCount) {
        return D3D_OK;
    }
    std::lock_guard lock(table.mutex);
    Fault& fault = table.faults[static_cast<size_t>(operation)];
    if (!fault.armed) {
        return D3D_OK;
    }
    // Calls are counted from the moment of arming, and only while this operation is armed.
    const unsigned call = ++fault.callsSeen;
    if (call < fault.firstCall) {
        return D3D_OK;
    }
    // With firstCall 3 and times 2, calls 3 and 4 give differences 0 and 1 and fail; call 5 gives
    // 2 and goes ahead. Subtracting avoids the overflow that firstCall + times could have. A spent
    // fault stays armed, so its failure count can still be read.
    if (fault.times != 0 && call - fault.firstCall >= fault.times) {
        return D3D_OK;
    }
    ++fault.failuresInjected;
    return fault.result;
}

bool ArmFault(const char* operationName, unsigned nthCall, HRESULT result, unsigned times) {
    Operation operation;
    if (!FindOperation(operationName, operation) || nthCall == 0 || SUCCEEDED(result)) {
        return false;
    }
    FaultTable& table = Table();
    std::lock_guard lock(table.mutex);
    Fault& fault = table.faults[static_cast<size_t>(operation)];
    // Emptying the slot first resets its counters and keeps armedCount at one per armed slot when
    // an operation is armed again.
    Disarm(table, fault);
    fault.armed = true;
    fault.firstCall = nthCall;
    fault.times = times;
    fault.result = result;
    table.armedCount.fetch_add(1, std::memory_order_release);
    return true;
}

void ClearFault(const char* operationName) {
    Operation operation;
    if (!FindOperation(operationName, operation)) {
        return;
    }
    FaultTable& table = Table();
    std::lock_guard lock(table.mutex);
    Disarm(table, table.faults[static_cast<size_t>(operation)]);
}

void ClearAllFaults() {
    FaultTable& table = Table();
    std::lock_guard lock(table.mutex);
    for (Fault& fault : table.faults) {
        Disarm(table, fault);
    }
}

unsigned InjectedFailures(const char* operationName) {
    Operation operation;
    if (!FindOperation(operationName, operation)) {
        return 0;
    }
    FaultTable& table = Table();
    std::lock_guard lock(table.mutex);
    // Clearing the fault also resets this number, so read it before ClearFault.
    return table.faults[static_cast<size_t>(operation)].failuresInjected;
}

}  // namespace zq::d3d8
