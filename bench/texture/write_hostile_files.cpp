// Writes the hostile test files into a folder, for hostile_files.sh to run zqtex on.
#include <cstdio>
#include <string>

#include "tests/texture/hostile_images.h"

int main(int argc, char** argv) {
    // Exit code 2 means wrong usage, 1 a file that could not be written.
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_hostile_files FOLDER\n");
        return 2;
    }
    for (const HostileFile& file : HostileFiles()) {
        const std::string path = std::string(argv[1]) + "/" + file.name;
        // The folder must already exist, since fopen does not create it. Binary mode keeps the
        // bytes unchanged on Windows.
        std::FILE* out = std::fopen(path.c_str(), "wb");
        if (out == nullptr || std::fwrite(file.bytes.data(), 1, file.bytes.size(), out) != file.bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        std::fclose(out);
        std::printf("%s\n", path.c_str());
    }
    return 0;
}
