#include <cmath>
#include <new>

#include "pixels/filter_weights.h"

namespace {

constexpr float NegligibleWeight = 0.00001f;

// Gathers consecutive contributions to one destination index into one pair.
class WeightGatherer {
public:
    explicit WeightGatherer(WeightList& list) : list_(list) {}
    void Add(std::int64_t index, float contribution) {
        if (index != current_) {
            Flush();
            current_ = index;
        }
        sum_ += contribution;
    }
    void Flush() {
        if (current_ >= 0 && sum_ > NegligibleWeight) {
            list_.push_back(WeightedIndex{static_cast<std::uint32_t>(current_), sum_});
        }
        sum_ = 0.0f;
    }

private:
    WeightList& list_;
    std::int64_t current_ = -1;
    float sum_ = 0.0f;
};

}  // namespace

// In destination coordinates, where destination pixel j covers [j, j + 1), the tent of source
// pixel i rises over [(i - 0.5) s, (i + 0.5) s) and falls over [(i + 0.5) s, (i + 1.5) s).
bool BuildTriangleWeights(std::uint32_t m, std::uint32_t n, bool wrap, std::vector<WeightList>& lists) {
    try {
        lists.assign(m, WeightList{});
        const float s = static_cast<float>(n) / static_cast<float>(m);
        const float halfOverS = 0.5f / s;
        const float count = static_cast<float>(n);
        const std::int64_t n64 = n;
        for (std::uint32_t i = 0; i < m; ++i) {
            WeightGatherer gatherer(lists[i]);
            for (std::uint32_t k = 0; k < 2; ++k) {
                const float g = static_cast<float>(i + k) - 0.5f;
                float start = g * s;
                float end = start + s;
                if (!wrap) {
                    start = start < 0.0f ? 0.0f : start;
                    end = end > count ? count : end;
                }
                for (std::int64_t j = static_cast<std::int64_t>(std::floor(start)); static_cast<float>(j) < end; ++j) {
                    std::int64_t index = j;
                    if (index < 0) {
                        index += n64;
                    } else if (index >= n64) {
                        index -= n64;
                    }
                    const float lo = std::fmax(static_cast<float>(j), start);
                    const float hi = std::fmin(static_cast<float>(j + 1), end);
                    float height = (lo + hi) * halfOverS - g;
                    if (!wrap) {
                        if (g < 0.0f) {
                            height = 1.0f;  // the outer half of the first pixel is flat
                        }
                        if (g + 1.0f >= static_cast<float>(m)) {
                            height = 0.0f;  // and so is that of the last
                        }
                    }
                    if (k == 1) {
                        height = 1.0f - height;
                    }
                    gatherer.Add(index, (hi - lo) * height);
                }
            }
            gatherer.Flush();
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
