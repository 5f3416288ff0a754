/*
 * Checks how a texture request is bent to what a device offers. The first table pins FormatCost,
 * the price of replacing one pixel format by another. The second runs FitTextureRequest against
 * software devices with chosen limits, where that price decides the format and the limits decide
 * sides and mip levels. The last tests cover arguments out of range and a failing device call. The
 * fixture owns the device and, after each test, drops it and clears armed faults and profile
 * changes.
 */
#include <gtest/gtest.h>

#include "tests/texture/case_name.h"
#include "tests/texture/texture_test_support.h"
#include "pixels/surface_loading.h"
#include "texture/texture_fitting.h"

namespace {

// The lookup takes a plain 32-bit code, so the enum is cast here once for both sides of a
// comparison.
const PixelFormatInfo& Row(D3DFORMAT format) { return FindPixelFormat(static_cast<std::uint32_t>(format)); }

struct CostCase {
    const char* name;
    D3DFORMAT requested;
    D3DFORMAT candidate;
    // 0 means nothing is lost or added; 0xFFFFFFFF means the candidate may not stand in at all.
    DWORD cost;
};

class FormatCostTable : public testing::TestWithParam<CostCase> {};

// A wanted channel that is absent costs 0x1000000, each bit short 65536, an unwanted channel 0x100
// and each surplus bit 1. The bits of an absent or unwanted channel are not counted again:
// A8R8G8B8 to R5G6B5 pays once for alpha, then for 3 + 2 + 3 colour bits.
TEST_P(FormatCostTable, WeighsMissingChannelsThenBitsThenSurplus) {
    EXPECT_EQ(FormatCost(Row(GetParam().requested), Row(GetParam().candidate)), GetParam().cost);
}

// Direction matters: X8R8G8B8 to R5G6B5 is 8 bits short and costs 524288, while the reverse has 8
// bits to spare and costs 8.
INSTANTIATE_TEST_SUITE_P(
    Pairs, FormatCostTable,
    testing::Values(CostCase{"SameFormat", D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, 0},
                    CostCase{"UnwantedAlpha", D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, 0x100},
                    CostCase{"FewerBits", D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, 3 * 65536 + 2 * 65536 + 3 * 65536},
                    CostCase{"MissingAlpha", D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, 0x1000000 + 8 * 65536},
                    CostCase{"SurplusBits", D3DFMT_R5G6B5, D3DFMT_X8R8G8B8, 3 + 2 + 3},
                    CostCase{"ColourServesLuminance", D3DFMT_L8, D3DFMT_X8R8G8B8, 0},
                    CostCase{"ColourServesPalette", D3DFMT_P8, D3DFMT_A8R8G8B8, 0},
                    CostCase{"LuminanceCannotServeColour", D3DFMT_X8R8G8B8, D3DFMT_L8, 0xFFFFFFFFu},
                    CostCase{"ColourCannotServeSigned", D3DFMT_V8U8, D3DFMT_A8R8G8B8, 0xFFFFFFFFu},
                    CostCase{"SignedCannotServeColour", D3DFMT_A8R8G8B8, D3DFMT_Q8W8V8U8, 0xFFFFFFFFu},
                    CostCase{"SignedServesSigned", D3DFMT_V8U8, D3DFMT_L6V5U5, 0x100 + 3 * 65536 + 3 * 65536},
                    CostCase{"NoSubstituteForAnExactOnlyRow", D3DFMT_A8R8G8B8, D3DFMT_DXT5, 0xFFFFFFFFu},
                    CostCase{"UnknownAsksForEightBitArgb", D3DFMT_UNKNOWN, D3DFMT_A8R8G8B8, 0}),
    CaseName());

struct FitCase {
    const char* name;
    DeviceLimits limits;
    UINT width, height, mips;
    D3DFORMAT format;
    HRESULT result;
    // Compared only when `result` is a success, so a failing row may hold any values here.
    UINT fittedWidth, fittedHeight, fittedMips;
    D3DFORMAT fittedFormat;
};

// Starts from the default limits and lets `change` alter some. A plain function pointer accepts
// only lambdas that capture nothing.
DeviceLimits Limits(void (*change)(DeviceLimits&)) {
    DeviceLimits limits;
    change(limits);
    return limits;
}

// TextureDeviceTest is already a testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class FitAgainstProfiles : public TextureDeviceTest, public testing::WithParamInterface<FitCase> {};

TEST_P(FitAgainstProfiles, AdjustsTheRequest) {
    const FitCase& c = GetParam();
    IDirect3DDevice8* device = MakeDevice(c.limits);
    ASSERT_NE(device, nullptr);
    // The call writes its answer through these pointers, so it gets copies and the case keeps the
    // original request to compare with.
    UINT width = c.width;
    UINT height = c.height;
    UINT mips = c.mips;
    D3DFORMAT format = c.format;
    ASSERT_EQ(FitTextureRequest(device, &width, &height, &mips, 0, &format, D3DPOOL_MANAGED), c.result);
    if (FAILED(c.result)) {
        // Nothing is written back on failure.
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(format, c.format);
        return;
    }
    EXPECT_EQ(width, c.fittedWidth);
    EXPECT_EQ(height, c.fittedHeight);
    EXPECT_EQ(mips, c.fittedMips);
    EXPECT_EQ(format, c.fittedFormat);
}

// As a mip count this asks for the full chain: 512 x 512 halves down to 1 x 1 in 10 levels.
constexpr UINT All = USE_DEFAULT;
constexpr D3DFORMAT Argb = D3DFMT_A8R8G8B8;

// The longer fitted side sets the chain: 256 x 32 with an aspect limit of 2 becomes 64 x 32, which
// has 7 levels. DXT rounding follows the power-of-two step, so 1 x 5 goes to 1 x 8 and then 4 x 8.
// A request for 20 levels at 256 x 256 is cut to 9.
INSTANTIATE_TEST_SUITE_P(
    Profiles, FitAgainstProfiles,
    testing::Values(FitCase{"PowerOfTwoRoundsUp", Limits([](DeviceLimits& l) { l.powerOfTwo = true; }), 300, 300, All,
                            Argb, D3D_OK, 512, 512, 10, Argb},
                    FitCase{"NonPowerOfTwoHasOneLevel", DeviceLimits{}, 300, 300, All, Argb, D3D_OK, 300, 300, 1, Argb},
                    FitCase{"SquareOnlyTakesTheSmallerSide", Limits([](DeviceLimits& l) { l.squareOnly = true; }), 256,
                            64, 0, Argb, D3D_OK, 64, 64, 7, Argb},
                    FitCase{"AspectLimitLowersTheLongSide", Limits([](DeviceLimits& l) { l.maxAspect = 2; }), 256, 32,
                            All, Argb, D3D_OK, 64, 32, 7, Argb},
                    FitCase{"MaximumSizeClamps", Limits([](DeviceLimits& l) { l.maxSize = 128; }), 300, 200, All, Argb,
                            D3D_OK, 128, 128, 8, Argb},
                    FitCase{"ZeroSidesBecomeOne", DeviceLimits{}, 0, 0, All, Argb, D3D_OK, 1, 1, 1, Argb},
                    FitCase{"DxtSidesBecomeMultiplesOfFour", DeviceLimits{}, 2, 6, All, D3DFMT_DXT1, D3D_OK, 4, 8, 4,
                            D3DFMT_DXT1},
                    FitCase{"DxtAfterPowerOfTwo", Limits([](DeviceLimits& l) { l.powerOfTwo = true; }), 1, 5, All,
                            D3DFMT_DXT3, D3D_OK, 4, 8, 4, D3DFMT_DXT3},
                    FitCase{"NoMipmapsMeansOneLevel", Limits([](DeviceLimits& l) { l.noMipmaps = true; }), 64, 64, All,
                            Argb, D3D_OK, 64, 64, 1, Argb},
                    FitCase{"SmallerMipRequestStays", DeviceLimits{}, 256, 256, 3, Argb, D3D_OK, 256, 256, 3, Argb},
                    FitCase{"LargerMipRequestIsCut", DeviceLimits{}, 256, 256, 20, Argb, D3D_OK, 256, 256, 9, Argb},
                    FitCase{"MissingXrgbTakesArgbOverRgb565", Limits([](DeviceLimits& l) {
                                // A8R8G8B8 costs 0x100 for its unwanted alpha, far less than the 8
                                // lost bits of R5G6B5.
                                l.formats = {D3DFMT_R5G6B5, D3DFMT_A8R8G8B8};
                            }),
                            8, 8, 1, D3DFMT_X8R8G8B8, D3D_OK, 8, 8, 1, Argb},
                    FitCase{"TieGoesToTheEarlierRow", Limits([](DeviceLimits& l) {
                                // A4R4G4B4 loses 4 x 4 bits and A1R5G5B5 loses 7 + 3 x 3, 16 each,
                                // and both are 16-bit formats. The winner is listed last here, so
                                // the order of the device's list does not settle the tie.
                                l.formats = {D3DFMT_R5G6B5, D3DFMT_A4R4G4B4, D3DFMT_A1R5G5B5};
                            }),
                            8, 8, 1, Argb, D3D_OK, 8, 8, 1, D3DFMT_A1R5G5B5},
                    FitCase{"EqualCostGoesToFewerBits", Limits([](DeviceLimits& l) {
                                // Both hold the 8 alpha bits and add three unwanted channels, so
                                // the costs are equal and the 16-bit format beats the 32-bit one.
                                l.formats = {D3DFMT_A8R8G8B8, D3DFMT_A8R3G3B2};
                            }),
                            8, 8, 1, D3DFMT_A8, D3D_OK, 8, 8, 1, D3DFMT_A8R3G3B2},
                    FitCase{"ExactOnlyFormatIsTakenWhenOffered", DeviceLimits{}, 8, 8, 1, D3DFMT_R8G8B8, D3D_OK, 8, 8,
                            1, D3DFMT_R8G8B8},
                    FitCase{"DxtRequestFallsBackToColour", Limits([](DeviceLimits& l) {
                                l.formats = {D3DFMT_R5G6B5, D3DFMT_A8R8G8B8};
                            }),
                            8, 8, 1, D3DFMT_DXT1, D3D_OK, 8, 8, 1, Argb},
                    FitCase{"LuminanceServedByColour", Limits([](DeviceLimits& l) {
                                // Colour serves luminance at cost 0, while A8L8 would pay for an
                                // unwanted alpha channel.
                                l.formats = {D3DFMT_A8L8, D3DFMT_X8R8G8B8};
                            }),
                            8, 8, 1, D3DFMT_L8, D3D_OK, 8, 8, 1, D3DFMT_X8R8G8B8},
                    FitCase{"SignedServedBySigned", Limits([](DeviceLimits& l) {
                                // L6V5U5 costs 393472, yet it wins because the colour format is
                                // barred outright.
                                l.formats = {D3DFMT_A8R8G8B8, D3DFMT_L6V5U5};
                            }),
                            8, 8, 1, D3DFMT_V8U8, D3D_OK, 8, 8, 1, D3DFMT_L6V5U5},
                    FitCase{"SignedNeverServedByColour", Limits([](DeviceLimits& l) {
                                l.formats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8};
                            }),
                            8, 8, 1, D3DFMT_V8U8, D3DERR_NOTAVAILABLE, 0, 0, 0, D3DFMT_UNKNOWN}),
    CaseName());

TEST_F(TextureDeviceTest, FittingRefusesUsageAndPoolOutsideTheirRanges) {
    IDirect3DDevice8* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    struct Request {
        DWORD usage;
        D3DPOOL pool;
        HRESULT result;
    };
    const Request requests[] = {
        {0, D3DPOOL_MANAGED, D3D_OK},
        {USE_DEFAULT, D3DPOOL_MANAGED, D3D_OK},
        {D3DUSAGE_DYNAMIC, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
        {0, static_cast<D3DPOOL>(3), D3DERR_INVALIDCALL},
    };
    // The request is set up afresh each time, since a successful call writes to it.
    for (const Request& request : requests) {
        UINT width = 16;
        UINT height = 16;
        UINT mips = 0;
        D3DFORMAT format = D3DFMT_A8R8G8B8;
        EXPECT_EQ(FitTextureRequest(device, &width, &height, &mips, request.usage, &format, request.pool),
                  request.result)
            << request.usage << " " << request.pool;
    }
}

TEST_F(TextureDeviceTest, FittingPassesDeviceFailuresOn) {
    IDirect3DDevice8* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    // Armed after the device exists, so that creating it cannot use up the fault.
    ASSERT_TRUE(zq::d3d8::ArmFault("GetDeviceCaps", 1, D3DERR_INVALIDDEVICE));
    UINT width = 16;
    UINT height = 16;
    UINT mips = 0;
    D3DFORMAT format = D3DFMT_A8R8G8B8;
    EXPECT_EQ(FitTextureRequest(device, &width, &height, &mips, 0, &format, D3DPOOL_MANAGED), D3DERR_INVALIDDEVICE);
}

}  // namespace
