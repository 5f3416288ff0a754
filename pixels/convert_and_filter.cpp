/*
 * Converts one surface region into another by offering the job to a fixed list of paths until one
 * accepts it. Each region gets a codec, and a path that does not fit the job returns false to pass
 * it on. If no path accepts, the result is E_FAIL.
 */
#include "pixels/filter_paths.h"
#include "pixels/nearest_rounding.h"
#include "pixels/surface_loading.h"

bool IsValidImageFilter(DWORD filter) {
    const DWORD type = filter & ImageFilter::TypeMask;
    return type >= ImageFilter::None && type <= ImageFilter::Box && filter < 0x100000u;
}

HRESULT ConvertAndFilter(SurfaceRegion& destination, const SurfaceRegion& source, DWORD filter) {
    if (!IsValidImageFilter(filter)) {
        return D3DERR_INVALIDCALL;
    }
    // Set before the destination codec is created from this region; the caller's region keeps the
    // change.
    destination.UseDither = (filter & ImageFilter::Dither) != 0;

    // Declared before the codecs, so it still holds when they store pending writes on reset.
    const NearestRoundingScope rounding;
    std::unique_ptr<PixelCodec> destinationCodec = CreatePixelCodec(destination);
    std::unique_ptr<PixelCodec> sourceCodec = CreatePixelCodec(source);
    HRESULT result = E_FAIL;
    if (destinationCodec && sourceCodec && destinationCodec->IsSigned == sourceCodec->IsSigned) {
        const FilterJob job{*destinationCodec, *sourceCodec, filter};
        using Path = bool (*)(const FilterJob&);
        // Order matters: ConvertSameSize precedes the filters, so equal sizes are not resampled
        // even when Point or Box is asked for.
        static constexpr Path Paths[] = {CopyRawPixels, ConvertSameSize, FilterNone,    FilterPoint,
                                         FilterBox,     FilterLinear,    FilterTriangle};
        // An empty destination has nothing to receive, whatever the source.
        const bool emptyDestination = destinationCodec->Width == 0 || destinationCodec->Height == 0;
        for (Path path : Paths) {
            // Testing for empty first also keeps FilterPoint from dividing by a zero width or
            // height.
            if (emptyDestination || path(job)) {
                result = D3D_OK;
                break;
            }
        }
    }
    // The destination first: a caching codec stores its pending writes as it goes.
    destinationCodec.reset();
    sourceCodec.reset();
    return result;
}
