// Device ids: stable across runs and distinct from the "none" and "default" ids.
#include "platform/sound/plsndid.h"

#include <gtest/gtest.h>

TEST(PlsndDeviceId, StableDistinctAndNeverSpecial)
{
    const PlSndDeviceId a = plsndDeviceIdFromName("OpenAL Soft");
    EXPECT_EQ(a, plsndDeviceIdFromName("OpenAL Soft"));
    EXPECT_NE(a, plsndDeviceIdFromName("OpenAL Soft "));
    EXPECT_NE(a, plsndDefaultDeviceId());
    // Pinned: the settings file keeps these bytes, so the hash must never change.
    const PlSndDeviceId empty = plsndDeviceIdFromName("");
    EXPECT_EQ(empty[0], 0x25);
    EXPECT_EQ(empty[1], 0x23);
    PlSndDeviceId zero{};
    EXPECT_NE(plsndDeviceIdFromName(nullptr), zero);
    EXPECT_EQ(plsndDeviceIdFromName(nullptr), empty);
}
