/*
 * Turns the flags and the leak count of one finished drive into separate non-fatal expectations,
 * so a single call reports each rule the run broke and the calling test carries on.
 */
#include "support/safe_run.h"

#include <gtest/gtest.h>

namespace safety {

void expectSafeRun(const host::DriveResult &r) {
    EXPECT_FALSE(r.runaway) << "a loop bound was hit: no end object, or a row callback that never returned -1";
    EXPECT_FALSE(r.overrun) << "a row written past its length";
    EXPECT_FALSE(r.badRow) << "a row number outside the frame";
    EXPECT_FALSE(r.badObject) << "an object that is not the host's, or an unusable image object";
    EXPECT_TRUE(r.servicesClean) << "a block left live or released wrongly";
    EXPECT_EQ(r.leakedBlocks, 0u) << "blocks still live after shut-down";
}

} // namespace safety
