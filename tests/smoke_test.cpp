/*
 * Checks one entry of the default palette against its expected colour.
 */
#include <gtest/gtest.h>

#include "video/screen.h"

TEST(Smoke, DefaultPaletteNamedEntries) {
    const auto& p = zax::defaultPalette();
    EXPECT_EQ(p[105], (zax::Rgb{7, 0, 28}));
}
