// The effects' names as the player shows them: one for every kind, and the list in the help
// texts wrapped to the width asked for.
#include "apps/zqvis/effect_names.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

TEST(EffectNames, EveryKindHasItsOwnNameAndAnUnknownKindItsNumber) {
    EXPECT_EQ(EffectName(0), "spinning line");
    EXPECT_EQ(EffectName(EffectKindCount - 1), "afterimages");
    EXPECT_EQ(EffectName(EffectKindCount), "effect " + std::to_string(EffectKindCount));
    EXPECT_EQ(EffectName(-1), "effect -1");
}

TEST(EffectNames, TheListHoldsEveryNameInOrderWithinTheWidth) {
    const std::string list = EffectList("    ", 40);
    std::istringstream lines(list);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        EXPECT_LE(line.size(), count == 0 ? 40u : 44u) << line;
        EXPECT_EQ(line.rfind("    ", 0) == 0, count > 0) << line;
        ++count;
    }
    EXPECT_GT(count, 1);
    std::size_t at = 0;
    for (int kind = 0; kind < EffectKindCount; ++kind) {
        const std::string item = std::to_string(kind) + " " + EffectName(kind);
        const std::size_t found = list.find(item, at);
        ASSERT_NE(found, std::string::npos) << item << " in " << list;
        at = found + item.size();
    }
}

}  // namespace
