// zq_test_host: drives zq_visual.dll as a player does and reports each check.
//
//   zq_test_host [--module PATH] [--expect KINDS] [--dump DIR]
//
// --expect: comma-separated effect kinds that must start and draw (default every kind the
// module counts). Any other kind whose start fails is reported as skipped; one that starts is
// checked like the expected ones.
// --dump: write each effect's captured picture to DIR/effect_N.bmp.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "effects/effect_kind.h"
#include "platform/win32.h"
#include <tlhelp32.h>

#include "windows/test_host/check_log.h"
#include "windows/test_host/frame_source.h"
#include "windows/test_host/host_window.h"
#include "windows/test_host/module_pictures.h"
#include "windows/test_host/visual_module.h"

namespace {

constexpr int StateFailed = 0;
constexpr int StateRunning = 2;
constexpr int StateIdle = 3;
constexpr UINT SpectrumSize = 512;
constexpr UINT WaveformSize = 512;
constexpr DWORD FramePeriodMs = 20;
constexpr DWORD DeviceTimeoutMs = 30000;
constexpr DWORD EffectTimeoutMs = 30000;
constexpr DWORD LitTimeoutMs = 5000;
constexpr DWORD SwitchSettleMs = 300;
constexpr DWORD ThreadSettleMs = 2000;  // for the runtime's own threads to end after a device is gone
constexpr int StartStopCycles = 20;
constexpr int BurstRounds = 150;
constexpr int SharedBurstRounds = 60;
constexpr int BurstThreads = 3;
constexpr DWORD HangLimitMs = 120000;

struct Options {
    std::string modulePath = "zq_visual.dll";
    std::set<int> expectedKinds;  // empty: every kind the module counts
    std::string dumpDir;
};

bool ParseKinds(const std::string& text, std::set<int>& kinds) {
    kinds.clear();
    size_t start = 0;
    while (start <= text.size()) {
        const size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!item.empty()) {
            char* end = nullptr;
            const long kind = std::strtol(item.c_str(), &end, 10);
            if (*end != '\0' || kind < 0 || kind > 1000) {
                return false;
            }
            kinds.insert(static_cast<int>(kind));
        }
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return true;
}

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--module" && hasValue) {
            options.modulePath = argv[++i];
        } else if (argument == "--expect" && hasValue) {
            if (!ParseKinds(argv[++i], options.expectedKinds)) {
                return false;
            }
        } else if (argument == "--dump" && hasValue) {
            options.dumpDir = argv[++i];
        } else {
            return false;
        }
    }
    return true;
}

// Ends the process with a failure when one step hangs (a render thread that never answers
// would otherwise leave the run to the outer time limit, with no word on where it stuck).
class Watchdog {
public:
    explicit Watchdog(CheckLog& checkLog) : log_(checkLog) {
        thread_ = CreateThread(nullptr, 0, &Watchdog::Run, this, 0, nullptr);
    }
    void Arm(const char* step) {
        stepName_.store(step);
        deadline_.store(GetTickCount() + HangLimitMs);
    }

private:
    static DWORD WINAPI Run(LPVOID self) {
        auto* watchdog = static_cast<Watchdog*>(self);
        for (;;) {
            Sleep(500);
            const DWORD limit = watchdog->deadline_.load();
            if (limit != 0 && static_cast<LONG>(GetTickCount() - limit) > 0) {
                watchdog->log_.Check(false, watchdog->stepName_.load(),
                                     "no progress for " + std::to_string(HangLimitMs) + " ms");
                watchdog->log_.Finish();
                ExitProcess(3);
            }
        }
    }
    CheckLog& log_;
    HANDLE thread_ = nullptr;
    std::atomic<const char*> stepName_{""};
    std::atomic<DWORD> deadline_{0};
};

// One player session: a window, the module, the record and a frame source.
class Player {
public:
    Player(VisualModule& visualModule, HostWindow& hostWindow)
        : module_(visualModule), window_(hostWindow), record_(hostWindow.Handle()),
          frames_(SpectrumSize, WaveformSize) {}

    const void* Record() const { return record_.bytes; }

    // Sends one frame of audio data and returns the state the module reports.
    int SendFrame() {
        frames_.Next();
        return module_.MakeVisual(frames_.Spectrum(), frames_.Waveform());
    }

    // Sends frames while pumping messages until the state is one of `wanted` or time runs out.
    // Returns the last state seen.
    int WaitForState(std::initializer_list<int> wanted, DWORD timeoutMs) {
        const DWORD start = GetTickCount();
        for (;;) {
            window_.PumpMessages();
            const int state = SendFrame();
            for (int value : wanted) {
                if (state == value) {
                    return state;
                }
            }
            if (GetTickCount() - start > timeoutMs) {
                return state;
            }
            Sleep(FramePeriodMs);
        }
    }

    // Sends frames for a while, whatever the state.
    void Send(DWORD durationMs) {
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < durationMs) {
            window_.PumpMessages();
            SendFrame();
            Sleep(FramePeriodMs);
        }
    }

    // Plays for a while; returns false if the state ever left Running.
    bool Play(DWORD durationMs) {
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < durationMs) {
            window_.PumpMessages();
            if (SendFrame() != StateRunning) {
                return false;
            }
            Sleep(FramePeriodMs);
        }
        return true;
    }

    bool Select(int kind, UINT size1 = SpectrumSize, UINT size2 = WaveformSize) {
        int result = -1;
        const std::string name = "effect " + std::to_string(kind);
        const int accepted = module_.SetEffect(record_.bytes, name.c_str(), kind, size1, size2, &result);
        return accepted == 1 && result == 0;
    }

private:
    VisualModule& module_;
    HostWindow& window_;
    VisualHostRecord record_;
    FrameSource frames_;
};

void WriteBitmap(const std::string& path, const WindowPicture& picture) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return;
    }
    const DWORD pixelBytes = static_cast<DWORD>(picture.pixels.size() * sizeof(uint32_t));
    BITMAPFILEHEADER header{};
    BITMAPINFOHEADER info{};
    header.bfType = 0x4D42;  // "BM"
    header.bfOffBits = sizeof header + sizeof info;
    header.bfSize = header.bfOffBits + pixelBytes;
    info.biSize = sizeof info;
    info.biWidth = picture.width;
    info.biHeight = -picture.height;
    info.biPlanes = 1;
    info.biBitCount = 32;
    info.biCompression = BI_RGB;
    std::fwrite(&header, sizeof header, 1, file);
    std::fwrite(&info, sizeof info, 1, file);
    std::fwrite(picture.pixels.data(), 1, pixelBytes, file);
    std::fclose(file);
}

std::string Describe(const WindowPicture& picture) {
    return std::to_string(picture.width) + "x" + std::to_string(picture.height) + ", " +
           std::to_string(picture.CountLitPixels()) + " lit pixels, " + std::to_string(picture.CountColours(64)) +
           " colours";
}

// Threads of this process now (the watchdog's among them).
int CountProcessThreads() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return -1;
    }
    int count = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        count += entry.th32OwnerProcessID == GetCurrentProcessId() ? 1 : 0;
        entry.dwSize = sizeof entry;
    }
    CloseHandle(snapshot);
    return count;
}

std::string KindName(int kind) { return "effect " + std::to_string(kind); }

// Plays on until the window shows something or time runs out: the first frames of a device
// can take a while to reach the screen. Returns the last capture.
WindowPicture CaptureLitPicture(Player& player, HostWindow& window) {
    const DWORD start = GetTickCount();
    for (;;) {
        WindowPicture picture = window.Capture();
        if (!picture.captured || picture.CountLitPixels() > 0 || GetTickCount() - start > LitTimeoutMs) {
            return picture;
        }
        player.Play(100);
    }
}

// Checks that a running effect shows a picture that is not black and that it moves.
void CheckEffectDraws(CheckLog& log, Player& player, HostWindow& window, int kind, const Options& options) {
    const std::string name = KindName(kind);
    log.Check(player.Play(1000), name + " keeps running while frames arrive");
    const WindowPicture first = CaptureLitPicture(player, window);
    log.Check(first.captured, name + " client area can be read back");
    log.Check(first.CountLitPixels() > 0, name + " draws into the window", Describe(first));
    player.Play(400);
    const WindowPicture second = window.Capture();
    log.Check(second.captured && second.pixels != first.pixels, name + " picture moves over time");
    if (!options.dumpDir.empty()) {
        WriteBitmap(options.dumpDir + "\\effect_" + std::to_string(kind) + ".bmp", first);
    }
}

// The calls of a burst; every burst ends with one of the first three.
enum class BurstCall { ReleaseEffect, Start, StartUnknownKind, MakeVisual };

int StateAfter(BurstCall last) {
    switch (last) {
    case BurstCall::ReleaseEffect: return StateIdle;
    case BurstCall::Start: return StateRunning;
    default: return StateFailed;
    }
}

const char* CallName(BurstCall call) {
    switch (call) {
    case BurstCall::ReleaseEffect: return "ReleaseEffect";
    case BurstCall::Start: return "SetEffect";
    default: return "SetEffect of an unknown kind";
    }
}

// One player thread's burst: a few random calls with random short pauses, which meet the render
// thread at every point of its handling, then `last`.
struct Burst {
    VisualModule* module;
    const void* record;
    int kind;
    unsigned seed;
    BurstCall last;
};

DWORD WINAPI PlayBurst(LPVOID argument) {
    const Burst& burst = *static_cast<const Burst*>(argument);
    std::mt19937 random(burst.seed);
    const UINT sizes[] = {SpectrumSize, SpectrumSize + 64, SpectrumSize * 2};
    static const std::vector<unsigned char> Data(SpectrumSize * 2, 0x40);
    const int calls = static_cast<int>(random() % 7);
    for (int i = 0; i <= calls; ++i) {
        const BurstCall call = i == calls ? burst.last : static_cast<BurstCall>(random() % 4);
        const UINT size = sizes[random() % 3];
        int result = -1;
        switch (call) {
        case BurstCall::ReleaseEffect: burst.module->ReleaseEffect(); break;
        case BurstCall::Start: burst.module->SetEffect(burst.record, "burst", burst.kind, size, size, &result); break;
        case BurstCall::StartUnknownKind:
            burst.module->SetEffect(burst.record, "burst", burst.module->GetVisualCount(), size, size, &result);
            break;
        case BurstCall::MakeVisual: burst.module->MakeVisual(Data.data(), Data.data()); break;
        }
        const unsigned pause = random() % 4;
        if (pause < 2) {
            Sleep(pause);
        }
    }
    return 0;
}

// Bursts of switches from `threads` player threads at once, all ending with the same call, so the
// last call made is that one: the state must settle on what it asks for and stay there.
void CheckBursts(CheckLog& log, Watchdog& watchdog, VisualModule& module, Player& player, int kind, int rounds,
                 int threads) {
    std::mt19937 random(4242u + static_cast<unsigned>(threads));
    int settled = 0;
    std::string firstFault;
    for (int round = 0; round < rounds; ++round) {
        watchdog.Arm("bursts of switches");
        const BurstCall last = static_cast<BurstCall>(random() % 3);
        std::vector<Burst> bursts(threads, Burst{&module, player.Record(), kind, 0, last});
        if (threads == 1) {
            bursts[0].seed = random();
            PlayBurst(&bursts[0]);
        } else {
            std::vector<HANDLE> running;
            for (Burst& burst : bursts) {
                burst.seed = random();
                running.push_back(CreateThread(nullptr, 0, PlayBurst, &burst, 0, nullptr));
            }
            for (HANDLE thread : running) {
                if (thread != nullptr) {
                    WaitForSingleObject(thread, INFINITE);
                    CloseHandle(thread);
                }
            }
        }
        const int wanted = StateAfter(last);
        const int reached = player.WaitForState({wanted}, EffectTimeoutMs);
        // A request the thread still held back would show within a few passes of its loop.
        player.Send(SwitchSettleMs);
        const int kept = player.SendFrame();
        if (reached == wanted && kept == wanted) {
            ++settled;
        } else if (firstFault.empty()) {
            firstFault = "round " + std::to_string(round) + ", last call " + CallName(last) + ": states " +
                         std::to_string(reached) + ", then " + std::to_string(kept);
        }
    }
    log.Check(settled == rounds,
              std::to_string(rounds) + " bursts of switches from " + std::to_string(threads) +
                  " thread(s) settle on the last call",
              std::to_string(settled) + " of " + std::to_string(rounds) + " settled" +
                  (firstFault.empty() ? "" : "; first fault: " + firstFault));
    module.ReleaseEffect();
    player.WaitForState({StateIdle}, EffectTimeoutMs);
}

// Loading: the six functions by ordinal, each the same address as by name.
bool CheckExports(CheckLog& log, const VisualModule& module, const Options& options) {
    if (!log.Check(module.IsLoaded(), "module loads",
                   options.modulePath + ", error " + std::to_string(module.LoadError()))) {
        return false;
    }
    for (int i = 0; i < VisualModule::ExportCount; ++i) {
        const ExportLookup& entry = module.Exports()[i];
        log.Check(entry.byOrdinal != nullptr && entry.byOrdinal == entry.byName,
                  "ordinal " + std::to_string(entry.ordinal) + " is " + entry.name);
    }
    return module.AllExportsResolved();
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: zq_test_host [--module PATH] [--expect 0,1,...] [--dump DIR]\n");
        return 2;
    }
    CheckLog log;
    Watchdog watchdog(log);

    watchdog.Arm("loading the module");
    VisualModule module(options.modulePath);
    if (!CheckExports(log, module, options)) {
        return log.Finish();
    }
    CheckModulePictures(log, module.Handle());
    // The module's count sizes everything below; it must be the number of kinds it was built with.
    const int effectCount = module.GetVisualCount();
    log.Check(effectCount == EffectKindCount,
              "GetVisualCount is the number of effect kinds (" + std::to_string(EffectKindCount) +
                  ") before InitVisual",
              "it is " + std::to_string(effectCount));
    if (options.expectedKinds.empty()) {
        for (int kind = 0; kind < effectCount; ++kind) {
            options.expectedKinds.insert(kind);
        }
    }
    if (!options.expectedKinds.empty()) {
        const int highest = *options.expectedKinds.rbegin();
        log.Check(highest < effectCount, "every expected kind is one the module counts",
                  "kind " + std::to_string(highest) + " expected, the module counts " + std::to_string(effectCount));
    }
    log.Check(module.MakeVisual(nullptr, nullptr) == StateIdle, "MakeVisual before InitVisual reports idle");

    HostWindow window(320, 240);
    if (!log.Check(window.Handle() != nullptr, "player window is created")) {
        return log.Finish();
    }
    const WindowPicture blank = window.Capture();
    // Without this, a lit capture later could come from anything but the module's drawing.
    log.Check(blank.captured && blank.CountLitPixels() == 0, "window is black before the module draws",
              Describe(blank));

    Player player(module, window);
    const int threadsBefore = CountProcessThreads();
    watchdog.Arm("starting the render thread");
    if (!log.Check(module.InitVisual(player.Record()) == 1, "InitVisual starts the render thread")) {
        return log.Finish();
    }
    const int deviceState = player.WaitForState({StateIdle, StateFailed}, DeviceTimeoutMs);
    if (!log.Check(deviceState == StateIdle, "render thread creates its device",
                   "state " + std::to_string(deviceState))) {
        module.ReleaseVisual();
        return log.Finish();
    }
    log.Check(module.InitVisual(player.Record()) == 1, "second InitVisual reports the running thread");

    // Every kind the module carries: starts, runs, draws, stops.
    std::vector<int> carried;
    for (int kind = 0; kind < effectCount; ++kind) {
        const std::string name = KindName(kind);
        const bool expected = options.expectedKinds.count(kind) != 0;
        watchdog.Arm("starting an effect");
        log.Check(player.Select(kind), name + " is accepted by SetEffect");
        const int state = player.WaitForState({StateRunning, StateFailed}, EffectTimeoutMs);
        if (state != StateRunning && !expected) {
            log.Skip(name, "not carried yet (start reports state " + std::to_string(state) + ")");
        } else if (log.Check(state == StateRunning, name + " starts", "state " + std::to_string(state))) {
            carried.push_back(kind);
            CheckEffectDraws(log, player, window, kind, options);
        }
        watchdog.Arm("stopping an effect");
        module.ReleaseEffect();
        log.Check(player.WaitForState({StateIdle}, EffectTimeoutMs) == StateIdle, name + " stop returns to idle");
    }

    if (!carried.empty()) {
        // Switching: the stop and the next start are both pending when the thread wakes.
        watchdog.Arm("switching effects");
        log.Check(player.Select(carried.front()) &&
                      player.WaitForState({StateRunning, StateFailed}, EffectTimeoutMs) == StateRunning,
                  "first effect of the switch runs");
        for (size_t i = 0; i < carried.size(); ++i) {
            const int next = carried[(i + 1) % carried.size()];
            module.ReleaseEffect();
            const bool accepted = player.Select(next);
            // The old effect reported Running too: let the thread take the stop (one pass of its
            // loop) before waiting for the new effect, which must then keep running.
            player.Send(SwitchSettleMs);
            const int state = player.WaitForState({StateRunning, StateFailed}, EffectTimeoutMs);
            log.Check(accepted && state == StateRunning && player.Play(500), "switch to " + KindName(next) + " runs",
                      "state " + std::to_string(state));
            const WindowPicture picture = CaptureLitPicture(player, window);
            log.Check(picture.CountLitPixels() > 0, "switch to " + KindName(next) + " draws", Describe(picture));
        }
        // A kind that does not exist fails, and a switch back from the failure runs again: the
        // stale state before each switch differs from the awaited one, so each wait is exact,
        // and a start handled before its stop would end both switches in Idle instead.
        module.ReleaseEffect();
        player.Select(effectCount);
        log.Check(player.WaitForState({StateFailed}, EffectTimeoutMs) == StateFailed,
                  "switch to an unknown kind reports failure");
        module.ReleaseEffect();
        player.Select(carried.front());
        log.Check(player.WaitForState({StateRunning}, EffectTimeoutMs) == StateRunning,
                  "switch back from a failed start runs");
        module.ReleaseEffect();
        player.WaitForState({StateIdle}, EffectTimeoutMs);

        // Bursts of random switches, from one player thread and from several.
        CheckBursts(log, watchdog, module, player, carried.front(), BurstRounds, 1);
        CheckBursts(log, watchdog, module, player, carried.front(), SharedBurstRounds, BurstThreads);

        // Start/stop cycles: each cycle starts, plays and stops every kind that runs, with
        // buffer sizes that change every other start.
        int completed = 0;
        int starts = 0;
        std::string firstFault;
        for (int cycle = 0; cycle < StartStopCycles; ++cycle) {
            watchdog.Arm("start/stop cycles");
            for (const int kind : carried) {
                const UINT size1 = SpectrumSize + 64u * static_cast<UINT>(starts / 2 % 3);
                const UINT size2 = WaveformSize + 32u * static_cast<UINT>(starts % 2);
                ++starts;
                const bool accepted = player.Select(kind, size1, size2);
                const int running = player.WaitForState({StateRunning, StateFailed}, EffectTimeoutMs);
                const bool played = running == StateRunning && player.Play(60);
                module.ReleaseEffect();
                const int idle = player.WaitForState({StateIdle}, EffectTimeoutMs);
                if (accepted && played && idle == StateIdle) {
                    ++completed;
                } else if (firstFault.empty()) {
                    firstFault = "cycle " + std::to_string(cycle) + ", " + KindName(kind) + ": states " +
                                 std::to_string(running) + ", " + std::to_string(idle);
                }
            }
        }
        log.Check(completed == starts,
                  std::to_string(StartStopCycles) + " start/stop cycles over every running kind (" +
                      std::to_string(carried.size()) + ")",
                  std::to_string(completed) + " of " + std::to_string(starts) + " starts completed" +
                      (firstFault.empty() ? "" : "; first fault: " + firstFault));

        // ReleaseVisual while an effect draws: the thread releases everything and ends.
        watchdog.Arm("ReleaseVisual while an effect runs");
        log.Check(player.Select(carried.front()) &&
                      player.WaitForState({StateRunning, StateFailed}, EffectTimeoutMs) == StateRunning &&
                      player.Play(300),
                  "effect runs before ReleaseVisual");
    }
    watchdog.Arm("ReleaseVisual");
    module.ReleaseVisual();
    // The render thread has ended when ReleaseVisual returns, but a worker of the Direct3D
    // runtime that the device started may still be on its way out: give it a moment.
    int threadsAfter = CountProcessThreads();
    for (const DWORD settleStart = GetTickCount();
         threadsAfter > threadsBefore && GetTickCount() - settleStart < ThreadSettleMs;) {
        Sleep(10);
        threadsAfter = CountProcessThreads();
    }
    log.Check(threadsAfter == threadsBefore, "ReleaseVisual ends the render thread",
              std::to_string(threadsBefore) + " threads before InitVisual, " + std::to_string(threadsAfter) +
                  " after ReleaseVisual");
    module.ReleaseEffect();
    log.Check(module.GetVisualCount() == effectCount, "GetVisualCount is the same after ReleaseVisual");

    // The handle was cleared: a new render thread can start, make its device and end again.
    watchdog.Arm("restarting the render thread");
    log.Check(module.InitVisual(player.Record()) == 1 &&
                  player.WaitForState({StateIdle, StateFailed}, DeviceTimeoutMs) == StateIdle,
              "InitVisual after ReleaseVisual starts a new thread");
    module.ReleaseVisual();

    // Unloading and loading again: the module's events are destroyed and made anew.
    watchdog.Arm("unloading and reloading");
    module.Unload();
    VisualModule again(options.modulePath);
    log.Check(again.IsLoaded() && again.AllExportsResolved() && again.GetVisualCount() == effectCount &&
                  again.MakeVisual(nullptr, nullptr) == StateIdle,
              "module loads again after unloading, idle");
    again.Unload();
    return log.Finish();
}
