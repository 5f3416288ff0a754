// How closely DXT surfaces are encoded. The default is the principal-axis fit; Best searches
// for endpoints with less error, at a fraction of the speed, and is used only when asked for.
#pragma once

enum class DxtQuality { Default, Best };

// The quality of the DXT surfaces that this thread writes.
DxtQuality CurrentDxtQuality();

// Sets the quality for this thread while it lives, then restores the one before.
class DxtQualityScope {
public:
    explicit DxtQualityScope(DxtQuality quality);
    ~DxtQualityScope();
    DxtQualityScope(const DxtQualityScope&) = delete;
    DxtQualityScope& operator=(const DxtQualityScope&) = delete;

private:
    DxtQuality previous_;
};
