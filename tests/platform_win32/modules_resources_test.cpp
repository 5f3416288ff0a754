/*
 * Checks module registration, lookup by name, resource access and the current directory calls.
 * ModuleTest registers a small table under a fixed name, and its tests follow the usual path from
 * module handle to FindResourceA, LoadResource and LockResource, along with the error code left by
 * each kind of miss. Registrations and the working directory belong to the whole process, so the
 * fixtures undo their changes after each test. Last-error values are usually cleared just before a
 * call that should fail, which ties the code to that call.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win32.h"
#include "platform/win32/module_resources.h"

namespace {

// The tests tell these arrays apart by address and size and do not decode them. Their lengths, 7,
// 2, 1 and 5, all differ.
const unsigned char BitmapBytes[] = {40, 0, 0, 0, 1, 2, 3};
const unsigned char GermanBitmapBytes[] = {9, 9};
const unsigned char NeutralBitmapBytes[] = {7};
const unsigned char TgaBytes[] = {0, 0, 10, 0, 0};

// An array rather than a pointer, so sizeof counts the characters plus the terminator.
const char RegisteredPath[] = "/opt/zq/lib/zq_visual.dll";

// A null type name means that the type number next to it counts. Number 1003 appears twice, German
// (1031) ahead of neutral (0), so a search that simply took the first match would return the wrong
// one.
const ModuleResourceEntry ModuleTable[] = {
    {nullptr, 2, 1001, 1031, BitmapBytes, sizeof(BitmapBytes)},
    {"TGA", 0, 1007, 1031, TgaBytes, sizeof(TgaBytes)},
    {nullptr, 2, 1003, 1031, GermanBitmapBytes, sizeof(GermanBitmapBytes)},
    {nullptr, 2, 1003, 0, NeutralBitmapBytes, sizeof(NeutralBitmapBytes)},
};

class ModuleTest : public testing::Test {
protected:
    void SetUp() override {
        // The count is passed by hand and must follow the length of ModuleTable.
        module_ = RegisterModuleResources("zq_visual.dll", RegisteredPath, ModuleTable, 4);
        ASSERT_NE(module_, nullptr);
    }
    // Without this the name would stay taken, and the next SetUp would be refused with
    // ERROR_ALREADY_EXISTS.
    void TearDown() override { UnregisterModuleResources(module_); }
    HMODULE module_ = nullptr;
};

TEST_F(ModuleTest, NamesFindTheModuleAsTheLoaderComparesThem) {
    // Case is ignored, a missing extension counts as .dll, and the full registered path works too.
    for (const char* name :
         {"zq_visual.dll", "ZQ_VISUAL.DLL", "Zq_Visual.Dll", "zq_visual", "/OPT/zq/lib/zq_visual.dll"}) {
        EXPECT_EQ(GetModuleHandleA(name), module_) << name;
    }
    // A trailing dot means "no extension", so .dll is not added to "zq_visual.". A path has to
    // match as a whole; sharing the file name is not enough.
    for (const char* name : {"zq_visual.exe", "zq_visua", "zq_visual.", "other.dll", "/lib/zq_visual.dll"}) {
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(GetModuleHandleA(name), nullptr) << name;
        EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND) << name;
    }
}

TEST_F(ModuleTest, UnregisteredModuleIsGoneAndANameIsRegisteredOnce) {
    SetLastError(ERROR_SUCCESS);
    // This collides with zq_visual.dll once case is ignored and .dll is added.
    EXPECT_EQ(RegisterModuleResources("ZQ_Visual", nullptr, ModuleTable, 1), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);

    const HMODULE other = RegisterModuleResources("other.dll", nullptr, ModuleTable, 1);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, module_);
    UnregisterModuleResources(other);
    EXPECT_EQ(GetModuleHandleA("other.dll"), nullptr);
    // The old handle must stop working along with the name.
    EXPECT_EQ(FindResourceA(other, MAKEINTRESOURCEA(1001), RT_BITMAP), nullptr);
    EXPECT_EQ(GetModuleHandleA("zq_visual.dll"), module_);
}

TEST_F(ModuleTest, BadTablesAreRefused) {
    // A size of 10 with no data behind it makes the whole table invalid.
    const ModuleResourceEntry missingBytes[] = {{nullptr, 2, 1, 0, nullptr, 10}};
    EXPECT_EQ(RegisterModuleResources("bad.dll", nullptr, missingBytes, 1), nullptr);
    EXPECT_EQ(RegisterModuleResources("bad.dll", nullptr, nullptr, 3), nullptr);
    EXPECT_EQ(RegisterModuleResources(nullptr, nullptr, ModuleTable, 1), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

std::string ExecutablePath() {
    char path[PATH_MAX] = {};
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    // readlink adds no terminator, so its return value sets the length. A failure gives an empty
    // string, which the caller checks for.
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

TEST_F(ModuleTest, FileNamesOfTheExecutableAndOfARegisteredModule) {
    char name[MAX_PATH] = {};
    const std::string executable = ExecutablePath();
    ASSERT_FALSE(executable.empty());
    EXPECT_EQ(GetModuleFileNameA(nullptr, name, MAX_PATH), executable.size());
    EXPECT_EQ(name, executable);
    // The handle obtained for a null name and a null handle both stand for the executable.
    EXPECT_EQ(GetModuleFileNameA(GetModuleHandleA(nullptr), name, MAX_PATH), executable.size());
    EXPECT_EQ(GetModuleHandleA(executable.c_str()), GetModuleHandleA(nullptr));

    // The returned length leaves out the terminator: 26 bytes of array give 25.
    EXPECT_EQ(GetModuleFileNameA(module_, name, MAX_PATH), sizeof(RegisteredPath) - 1);
    EXPECT_STREQ(name, RegisteredPath);

    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(GetModuleFileNameA(reinterpret_cast<HMODULE>(0x1234), name, MAX_PATH), 0u);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

struct TruncationCase {
    DWORD size;
    DWORD result;
    const char* written;
    DWORD error;
};

TEST_F(ModuleTest, TooSmallABufferGetsAsMuchAsFitsWithATerminator) {
    static_assert(sizeof(RegisteredPath) - 1 == 25, "the cases below cut a name of 25 characters");
    // Size 26 holds the 25 characters and a terminator. Size 25 holds 24 and a terminator but also
    // returns 25, the buffer size, so the last error is what separates a full name from a cut one.
    // Size 0 leaves no room even for the terminator, and the buffer stays as it was.
    const TruncationCase cases[] = {
        {26, 25, "/opt/zq/lib/zq_visual.dll", ERROR_SUCCESS},
        {25, 25, "/opt/zq/lib/zq_visual.dl", ERROR_INSUFFICIENT_BUFFER},
        {5, 5, "/opt", ERROR_INSUFFICIENT_BUFFER},
        {1, 1, "", ERROR_INSUFFICIENT_BUFFER},
        {0, 0, "untouched", ERROR_INSUFFICIENT_BUFFER},
    };
    for (const TruncationCase& c : cases) {
        SCOPED_TRACE(c.size);
        // Refilled for each case, so that a buffer nobody wrote to can be recognised.
        char name[40] = "untouched";
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(GetModuleFileNameA(module_, name, c.size), c.result);
        EXPECT_STREQ(name, c.written);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

struct LookupCase {
    const char* description;
    LPCSTR name;
    LPCSTR type;
    const void* data;  // null: not found, with `error`
    DWORD size;
    DWORD error;
};

TEST_F(ModuleTest, ResourceLookupByNumberAndTypeHitsAndMisses) {
    // The error shows how far the search got. Number 1007 as a bitmap fails on the name, because
    // the module does have bitmaps; 1001 as RT_RCDATA fails on the type, because no entry has that
    // type. A leading # makes text count as a number.
    const LookupCase cases[] = {
        {"numbered bitmap", MAKEINTRESOURCEA(1001), RT_BITMAP, BitmapBytes, sizeof(BitmapBytes), 0},
        {"named type", MAKEINTRESOURCEA(1007), "TGA", TgaBytes, sizeof(TgaBytes), 0},
        {"named type in other case", MAKEINTRESOURCEA(1007), "tga", TgaBytes, sizeof(TgaBytes), 0},
        {"number written as text", "#1001", "#2", BitmapBytes, sizeof(BitmapBytes), 0},
        {"neutral language first", MAKEINTRESOURCEA(1003), RT_BITMAP, NeutralBitmapBytes, 1, 0},
        {"missing number", MAKEINTRESOURCEA(1004), RT_BITMAP, nullptr, 0, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"number of another type", MAKEINTRESOURCEA(1007), RT_BITMAP, nullptr, 0, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"bitmap under the named type", MAKEINTRESOURCEA(1001), "TGA", nullptr, 0, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"name that is no number", "BITMAP1001", RT_BITMAP, nullptr, 0, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"missing numbered type", MAKEINTRESOURCEA(1001), RT_RCDATA, nullptr, 0, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"missing named type", MAKEINTRESOURCEA(1007), "TGAX", nullptr, 0, ERROR_RESOURCE_TYPE_NOT_FOUND},
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.description);
        SetLastError(ERROR_SUCCESS);
        const HRSRC found = FindResourceA(module_, c.name, c.type);
        if (c.data == nullptr) {
            EXPECT_EQ(found, nullptr);
            EXPECT_EQ(GetLastError(), c.error);
            continue;
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(SizeofResource(module_, found), c.size);
        const HGLOBAL loaded = LoadResource(module_, found);
        ASSERT_NE(loaded, nullptr);
        // Comparing addresses shows that the caller receives the registered array itself, not a
        // copy.
        EXPECT_EQ(LockResource(loaded), c.data);
    }
}

TEST_F(ModuleTest, ResourcesBelongToTheirModule) {
    // Same number and type as an entry of module_, but other bytes, so the data returned reveals
    // which module was searched.
    const ModuleResourceEntry otherTable[] = {{nullptr, 2, 1001, 1031, TgaBytes, sizeof(TgaBytes)}};
    const HMODULE other = RegisterModuleResources("other.dll", nullptr, otherTable, 1);
    ASSERT_NE(other, nullptr);
    const HRSRC ours = FindResourceA(module_, MAKEINTRESOURCEA(1001), RT_BITMAP);
    const HRSRC theirs = FindResourceA(other, MAKEINTRESOURCEA(1001), RT_BITMAP);
    ASSERT_NE(ours, nullptr);
    ASSERT_NE(theirs, nullptr);
    EXPECT_EQ(LockResource(LoadResource(other, theirs)), TgaBytes);

    SetLastError(ERROR_SUCCESS);
    // A resource handle is good only together with the module it was found in.
    EXPECT_EQ(SizeofResource(other, ours), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(LoadResource(other, ours), nullptr);
    EXPECT_EQ(LoadResource(module_, nullptr), nullptr);
    UnregisterModuleResources(other);
    // Unregistering the module also ends the resource handles found in it.
    EXPECT_EQ(SizeofResource(other, theirs), 0u);

    // The executable carries no resources.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCEA(1001), RT_BITMAP), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_DATA_NOT_FOUND);
    SetLastError(ERROR_SUCCESS);
    // An unknown module gives a different error from a known one without resources.
    EXPECT_EQ(FindResourceA(reinterpret_cast<HMODULE>(0x5000), MAKEINTRESOURCEA(1001), RT_BITMAP), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

class CurrentDirectoryTest : public testing::Test {
protected:
    void SetUp() override {
        original_ = std::filesystem::current_path();
        // This has to be a writable array, since mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/zq_win32_dir_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // The system reports the working directory with links resolved. If /tmp were a link,
        // comparing with the unresolved path would fail.
        folder_ = std::filesystem::canonical(pattern);
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a test uses it.
        std::ofstream(folder_ / "file.txt") << "x";
    }
    void TearDown() override {
        // Leave the folder before deleting it; otherwise the process would be left in a directory
        // that no longer exists.
        std::filesystem::current_path(original_);
        std::filesystem::remove_all(folder_);
    }
    std::filesystem::path original_;
    std::filesystem::path folder_;
};

TEST_F(CurrentDirectoryTest, SetChangesTheProcessDirectoryAndGetReportsIt) {
    ASSERT_TRUE(SetCurrentDirectoryA(folder_.c_str()));
    EXPECT_EQ(std::filesystem::current_path(), folder_);
    const std::string expected = folder_.string();
    char buffer[MAX_PATH] = {};
    // Success returns the length without the terminator, while the failures below return the size
    // needed with it.
    EXPECT_EQ(GetCurrentDirectoryA(MAX_PATH, buffer), expected.size());
    EXPECT_EQ(buffer, expected);

    // Too small: nothing written, the size needed with its terminator returned.
    char small[4] = "abc";
    EXPECT_EQ(GetCurrentDirectoryA(sizeof(small), small), expected.size() + 1);
    EXPECT_STREQ(small, "abc");
    // A buffer exactly as long as the text is one byte short. If /tmp is not a link, the path has
    // 24 characters, so 24 is refused and 25 is the answer.
    EXPECT_EQ(GetCurrentDirectoryA(static_cast<DWORD>(expected.size()), buffer), expected.size() + 1);
    EXPECT_EQ(GetCurrentDirectoryA(0, nullptr), expected.size() + 1);
}

TEST_F(CurrentDirectoryTest, FailuresLeaveTheDirectoryAndSayWhy) {
    ASSERT_TRUE(SetCurrentDirectoryA(folder_.c_str()));
    struct Case {
        std::string path;
        DWORD error;
    };
    // A missing path and a path to a plain file must give different errors.
    const Case cases[] = {
        {(folder_ / "missing").string(), ERROR_FILE_NOT_FOUND},
        {(folder_ / "file.txt").string(), ERROR_DIRECTORY},
    };
    for (const Case& c : cases) {
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(SetCurrentDirectoryA(c.path.c_str())) << c.path;
        EXPECT_EQ(GetLastError(), c.error) << c.path;
        EXPECT_EQ(std::filesystem::current_path(), folder_);
    }
    EXPECT_FALSE(SetCurrentDirectoryA(nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
