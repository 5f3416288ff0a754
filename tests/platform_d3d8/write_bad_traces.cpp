// write_bad_traces DIR: writes every bad trace of bad_traces.h to DIR/NAME.trace, and
// DIR/expected.txt with a line "NAME.trace<TAB>reason" for each, so that another program
// (the Windows trace player) can be checked to refuse them with those reasons.
#include <cstdio>
#include <string>

#include "tests/platform_d3d8/bad_traces.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_bad_traces DIR\n");
        return 2;
    }
    const std::string directory = argv[1];
    std::FILE* expected = std::fopen((directory + "/expected.txt").c_str(), "w");
    if (expected == nullptr) {
        std::fprintf(stderr, "write_bad_traces: cannot write %s/expected.txt\n", directory.c_str());
        return 1;
    }
    bool ok = true;
    for (const zq::d3d8::testing::BadTrace& trace : zq::d3d8::testing::BadTraces()) {
        const std::string name = std::string(trace.name) + ".trace";
        ok = trace.build().WriteTo(directory + "/" + name) && ok;
        std::fprintf(expected, "%s\t%s\n", name.c_str(), trace.expected.c_str());
    }
    ok = std::fclose(expected) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "write_bad_traces: cannot write the traces to %s\n", directory.c_str());
    }
    return ok ? 0 : 1;
}
