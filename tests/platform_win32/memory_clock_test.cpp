#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/win32.h"
#include "platform/win32/host_window.h"

namespace {

TEST(GlobalMemory, ZeroInitFillsWithZerosEvenWhereMemoryWasUsedBefore) {
    constexpr SIZE_T Size = 4096;
    for (int round = 0; round < 4; ++round) {
        auto* dirty = static_cast<std::uint8_t*>(GlobalAlloc(GMEM_FIXED, Size));
        ASSERT_NE(dirty, nullptr);
        std::memset(dirty, 0xAB, Size);
        ASSERT_EQ(GlobalFree(dirty), nullptr);

        auto* clean = static_cast<const std::uint8_t*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, Size));
        ASSERT_NE(clean, nullptr);
        SIZE_T nonZero = 0;
        for (SIZE_T i = 0; i < Size; ++i) {
            nonZero += clean[i] != 0 ? 1 : 0;
        }
        EXPECT_EQ(nonZero, 0u);
        ASSERT_EQ(GlobalFree(const_cast<std::uint8_t*>(clean)), nullptr);
    }
}

TEST(GlobalMemory, FreeingWhatIsNoLiveBlockFailsAndReturnsIt) {
    void* block = GlobalAlloc(GPTR, 16);
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(GlobalFree(block), nullptr);
    SetLastError(ERROR_SUCCESS);
    // GlobalFree returns null on success and the handle itself on failure.
    EXPECT_EQ(GlobalFree(block), block);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    int notABlock = 0;
    EXPECT_EQ(GlobalFree(&notABlock), &notABlock);
    EXPECT_EQ(GlobalFree(nullptr), nullptr);
}

TEST(GlobalMemory, ZeroBytesGiveDistinctBlocksAndUnsupportedRequestsFail) {
    void* first = GlobalAlloc(GPTR, 0);
    void* second = GlobalAlloc(GPTR, 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(GlobalFree(first), nullptr);
    EXPECT_EQ(GlobalFree(second), nullptr);

    const UINT movable = 0x0002;
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(GlobalAlloc(movable, 16), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    SetLastError(ERROR_SUCCESS);
    // Adding a header or rounding up would wrap this size to a small one, so it has to be refused
    // before such sums.
    EXPECT_EQ(GlobalAlloc(GPTR, SIZE_MAX), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
}

class VirtualClockTest : public testing::Test {
protected:
    void TearDown() override { UseVirtualClock(0); }
};

TEST_F(VirtualClockTest, WhileEnabledTimeIsWhatWasSet) {
    UseVirtualClock(1);
    for (const uint32_t ms : {0u, 40u, 123456u, 0xFFFFFFFFu}) {
        SetVirtualTime(ms);
        EXPECT_EQ(timeGetTime(), ms);
        Sleep(2);
        EXPECT_EQ(timeGetTime(), ms) << "a virtual clock does not run by itself";
    }
}

TEST_F(VirtualClockTest, DisabledClockRunsWithTheSystem) {
    UseVirtualClock(1);
    SetVirtualTime(5);
    UseVirtualClock(0);
    const DWORD before = timeGetTime();
    Sleep(20);
    const DWORD after = timeGetTime();
    // Unsigned differences stay right across the 32-bit wrap.
    EXPECT_GE(after - before, 20u);
    EXPECT_LT(after - before, 10000u);
    // This holds only if both clocks count from about the same start.
    EXPECT_LT(GetTickCount() - after, 10000u);
}

}  // namespace
