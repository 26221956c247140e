// The fast open against the line-by-line rules on randomly damaged copies of
// a real file: the same records kept, byte for byte, the same repairs, the
// same refusals. ZARVEK_DAMAGE_SEEDS sets how many copies (a few hundred by
// default; the bench run uses more).
#include "damaged_copies.h"

#include <gtest/gtest.h>

TEST(DocdbDamagedCopies, FastOpenKeepsWhatTheLineRulesKeep) {
    QTemporaryDir dir;
    const QByteArray source = damaged::realFile(dir.path());
    ASSERT_GT(source.count('\n'), 80);
    const int seeds = qEnvironmentVariableIsSet("ZARVEK_DAMAGE_SEEDS") ? qEnvironmentVariableIntValue("ZARVEK_DAMAGE_SEEDS") : 300;
    int failed = 0, rewritten = 0;
    for (int seed = 0; seed < seeds; ++seed) {
        const QByteArray copy = seed == 0 ? source : damaged::damage(source, quint32(seed));
        const damaged::Kept want = damaged::reference(copy);
        const damaged::Kept got = damaged::opened(copy, dir.path());
        failed += want.fails;
        rewritten += want.rewritten;
        ASSERT_EQ(got.fails, want.fails) << "seed " << seed;
        EXPECT_EQ(got.rewritten, want.rewritten) << "seed " << seed;
        ASSERT_EQ(got.compacted.toStdString(), want.compacted.toStdString()) << "seed " << seed;
    }
    // The damage reaches every outcome.
    EXPECT_GT(failed, 0);
    EXPECT_GT(rewritten, seeds / 3);
    EXPECT_GT(seeds - failed - rewritten, 0);
}
