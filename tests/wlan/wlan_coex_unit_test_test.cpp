/*
 * The coex unit test's sub-command dispatch in process, on the coex
 * engine: sub-commands outside 11 to 48 change nothing, the TDM guard's
 * bound, and the checks of each coex configuration test (a refused test
 * logs its command number and the usage, an accepted one reaches the WAL
 * configuration with its code).
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/wal_coex_engine_fixture.h"
#include "wlan/coex/wal_coex_dev.h"
#include "wlan/coex/wlan_coex_ps.h"
#include "wlan/coex/wlan_coex_unit_test.h"

namespace {

class CoexUnitTest : public wal_coex_test::CoexEngineFixture {
protected:
    void run(std::vector<uint32_t> a) { wlan_coex_test_dispatch((uint32_t)a.size(), a.data()); }
    size_t lines(const char *prefix) const { return logs(prefix).size(); }
};

TEST_F(CoexUnitTest, SubCommandsOutsideTheTableChangeNothing)
{
    const uint32_t guard = wlan_coex_psp_get()->tdm_guard_us;
    const uint8_t test_byte = wal_coex_policy_get()->test_byte;
    /* Each would set the guard or the test byte if it reached a row. */
    for (uint32_t sub : {0u, 1u, 6u, 10u, 49u, 50u, 255u, 0x80000000u, 0xFFFFFFFFu}) {
        mark();
        run({sub, 77, 77, 77});
        EXPECT_TRUE(logs("").empty()) << sub;
        EXPECT_EQ(wlan_coex_psp_get()->tdm_guard_us, guard) << sub;
        EXPECT_EQ(wal_coex_policy_get()->test_byte, test_byte) << sub;
    }
    wlan_coex_test_dispatch(0, nullptr);
    run({11, 0x5A});
    EXPECT_EQ(wal_coex_policy_get()->test_byte, 0x5A);
    run({11});
    EXPECT_EQ(wal_coex_policy_get()->test_byte, 0x5A) << "no argument, no change";
}

TEST_F(CoexUnitTest, TheTdmGuardTakesAtMost65535)
{
    struct row {
        uint32_t value;
        bool taken;
    };
    const uint32_t before = wlan_coex_psp_get()->tdm_guard_us;
    for (const row &r :
         {row{0, true}, row{65535, true}, row{65536, false}, row{70000, false}, row{0xFFFFFFFF, false}}) {
        wlan_coex_psp_get()->tdm_guard_us = before;
        mark();
        run({17, r.value});
        EXPECT_EQ(wlan_coex_psp_get()->tdm_guard_us, r.taken ? r.value : before) << r.value;
        const auto refused = logs("wlan_coex_test: TDM guard");
        ASSERT_EQ(refused.size(), r.taken ? 0u : 1u) << r.value;
        if (!r.taken)
            EXPECT_EQ(refused[0].args, (std::vector<uint32_t>{r.value, 2})) << r.value;
    }
}

TEST_F(CoexUnitTest, ConfigurationTestsCheckTheirInputs)
{
    struct row {
        std::vector<uint32_t> args; /* after sub-command 48 */
        const char *applied;        /* the WAL's line, or null when refused */
    };
    const row rows[] = {
        {{1, 1, 1}, "COEX_PTA_ENABLE"},
        {{1, 0, 0}, "COEX_PTA_ENABLE"},
        {{1, 2, 0}, nullptr},
        {{1, 1}, nullptr},
        {{1, 1, 0, 0}, nullptr},
        {{2, 1, 3, 255, 200, 2, 0xFFFFFFFF}, ""},
        {{2, 2, 0, 0, 0, 0, 0}, nullptr},
        {{2, 0, 4, 0, 0, 0, 0}, nullptr},
        {{2, 0, 0, 256, 0, 0, 0}, nullptr},
        {{2, 0, 0, 0, 0, 3, 0}, nullptr},
        {{2, 0, 0, 0, 0, 0}, nullptr},
        {{3, 1}, nullptr},
        {{4, 100, 100}, ""},
        {{4, 100, 101}, nullptr},
        {{4, 100}, nullptr},
        {{5, 63, 0, 255, 255}, ""},
        {{5, 63, 0, 256, 0}, nullptr},
        {{5, 63, 0, 0}, nullptr},
        {{6}, nullptr},
        {{}, nullptr},
    };
    for (const row &r : rows) {
        mark();
        std::vector<uint32_t> a = {WLAN_COEX_UT_CFG};
        a.insert(a.end(), r.args.begin(), r.args.end());
        run(a);
        const auto invalid = logs("COEX_UNIT_TEST_COMMANDS: Invalid Values");
        const uint32_t test = r.args.empty() ? 0u : r.args[0];
        if (r.applied == nullptr) {
            ASSERT_EQ(invalid.size(), 1u) << test;
            EXPECT_EQ(invalid[0].args, (std::vector<uint32_t>{test}));
            EXPECT_EQ(lines("COEX_UNIT_TEST_COMMANDS: COEX_"), 5u) << "the usage's five input lines";
            EXPECT_TRUE(logs("COEX_PTA_ENABLE").empty()) << test;
            EXPECT_TRUE(logs("COEX_UNIT_TEST_COMMANDS: Configure").empty()) << test;
        } else {
            EXPECT_TRUE(invalid.empty()) << test;
            if (r.applied[0] != '\0')
                EXPECT_FALSE(logs(r.applied).empty()) << test << " " << r.applied;
        }
    }
    /* The one accepted PTA test reached PTA 1's record; the refused ones
     * left it. */
    EXPECT_EQ(dev->pta.rec[1].pta_mode, 3u);
    EXPECT_EQ(dev->pta.rec[1].first_slot_time, 255u);
    EXPECT_EQ(dev->pta.rec[1].bt_priority_time, 200u);
}

}  // namespace
