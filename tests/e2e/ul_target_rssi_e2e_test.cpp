// The UL Target RSSI the RU allocator gives each uplink user reaches the
// air in its Trigger's User Info, end to end through wlanhost: an access
// point on 80 MHz with three HE stations of the air (AIDs 1, 2 and 3),
// the host's manual uplink trigger naming all three, and data for the
// uplink in each station's queue.  With the allocator's manual target of -60 dBm (its
// unit-test command) and a per-AID target of -55 dBm for AID 3 (the
// scheduler's unit-test setter) tshark reads UL Target RSSI 55 for AID 3
// and 50 for the others, and the allocator computes no target; without
// manual targets each user's target is the one the allocator's
// "UL_TPC_DBG:" line computed for its AID at the MCS and RU size the
// Trigger gives it.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "phy/wal_rate.h"
#include "sched/sched_algo_unit_test.h"
#include "tests/e2e/wlanhost_run.h"
#include "tests/support/frame_fields.h"
#include "tests/support/test_support.h"
#include "wal/wal_tx_send_selfgen.h"

namespace {

const char *const kAp = "02:0a:f5:10:20:31";
const char *const kSta[3] = {"02:0a:f5:10:20:40", "02:0a:f5:10:20:41", "02:0a:f5:10:20:42"};

struct run_case {
    const char *name;
    bool manual; /* manual -60, AID 3 at -55 */
    bool fixed;  /* the vdev's fixed uplink rate: HE MCS 2, one stream */
};
const uint16_t kFixedRate = wal_rc_make(WAL_RATE_PREAMBLE_HE, 0, 2);

std::string scenario(const run_case &c)
{
    std::ostringstream s;
    s << "wlan up\nwmi init vdevs=16 peers=512\npdev sched-policy qos\nvdev create 0 ap mac=" << kAp
      << "\nvdev start 0 freq=5180 width=80\nvdev up 0 bssid=" << kAp << "\npeer create 0 " << kAp << "\n";
    for (unsigned i = 0; i < 3; i++)
        s << "air place " << kSta[i] << " aid=" << i + 1 << "\n";
    for (unsigned i = 0; i < 3; i++)
        s << "peer create 0 " << kSta[i] << "\npeer assoc 0 " << kSta[i] << " aid=" << i + 1 << " qos=1 he=1\n";
    if (c.fixed)
        s << "vdev param 0 0x23 " << kFixedRate << "\n";
    s << "wmi echo\n";
    /* The scheduler polls the stations' buffers (BSRP) all along: the
     * manual targets are set before the log switch goes on, so that no
     * poll in between computes a target, and the stations' data is queued
     * after the host's trigger, so that no buffer report answered to a
     * poll earns a Basic Trigger of the scheduler's own ahead of the
     * host's. */
    if (c.manual)
        s << "ut 0x4B 7 -60\nut 0x47 " << sched_algo_ut_setter_case("g_ru_alloc_cfg.aid_target_rssi") << " 2 -55\n";
    s << "ut 0x47 " << sched_algo_ut_setter_case("g_ru_alloc_cfg.ul_tpc_log") << " 1\n";
    s << "vdev ul-trigger 0 mu " << kSta[0] << "," << kSta[1] << "," << kSta[2] << " ac=0 count=1\n";
    for (const char *sta : kSta)
        s << "air ul-queue " << sta << " 0 3000\n";
    /* The host's Trigger has gone once its feedback came. */
    s << "expect event 0x4D001 peers=3\nwmi echo\n";
    /* The settings go back to their defaults. */
    s << "ut 0x47 " << sched_algo_ut_setter_case("g_ru_alloc_cfg.ul_tpc_log") << " 0\n";
    if (c.manual)
        s << "ut 0x4B 7 0\nut 0x47 " << sched_algo_ut_setter_case("g_ru_alloc_cfg.aid_target_rssi") << " 2 0\n";
    for (const char *sta : kSta)
        s << "peer delete 0 " << sta << "\n";
    s << "peer delete 0 " << kAp << "\nvdev stop 0\nvdev down 0\nlog wait\nlog write\nvdev delete 0\nwlan down\n";
    return s.str();
}

std::string file_text(const std::string &path)
{
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

/* The RU size code of an HE RU Allocation index (B7-B1, as tshark
 * reads it): 26, 52, 106, 242, 484 and 996 tones. */
unsigned ru_size_of(unsigned i) { return i < 37 ? 0u : i < 53 ? 1u : i < 61 ? 3u : i < 65 ? 5u : i < 67 ? 6u : 8u; }

/* The UL Target RSSI, UL MCS and RU size of each AID in the first
 * Basic Trigger on the air. */
struct user_field {
    long target = -1;
    long mcs = -1;
    unsigned ru_size = 0;
};
std::map<unsigned, user_field> basic_trigger_users(const std::string &air)
{
    std::istringstream in(wlanhost_run::tshark_fields(
        air,
        "-E separator=';' -e wlan.trigger.he.user_info.aid12 -e wlan.trigger.he.target_rssi "
        "-e wlan.trigger.he.mcs -e wlan.trigger.he.ru_allocation "
        "-Y 'wlan.fc.type_subtype == 0x0012 && wlan.trigger.he.trigger_type == 0'"));
    std::string line;
    std::map<unsigned, user_field> out;
    if (!std::getline(in, line))
        return out;
    const auto f = test_support::split_fields(line, ';');
    if (f.size() < 4)
        return out;
    const auto aids = test_support::split_fields(f[0], ',');
    const auto targets = test_support::split_fields(f[1], ',');
    const auto mcs = test_support::split_fields(f[2], ',');
    const auto ru = test_support::split_fields(f[3], ',');
    for (size_t i = 0; i < aids.size() && i < targets.size() && i < mcs.size() && i < ru.size(); i++) {
        if (aids[i].empty() || targets[i].empty() || mcs[i].empty() || ru[i].empty())
            continue;
        out[(unsigned)std::stoul(aids[i], nullptr, 0)] = {std::stol(targets[i], nullptr, 0),
                                                          std::stol(mcs[i], nullptr, 0),
                                                          ru_size_of((unsigned)std::stoul(ru[i], nullptr, 0))};
    }
    return out;
}

TEST(UlTargetRssiE2E, TheAllocatorsTargetRssiReachesEachUsersUserInfoOnTheAir)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    ASSERT_NE(sched_algo_ut_setter_case("g_ru_alloc_cfg.ul_tpc_log"), 0u);
    ASSERT_NE(sched_algo_ut_setter_case("g_ru_alloc_cfg.aid_target_rssi"), 0u);
    const run_case cases[] = {
        {"ul_target_manual", true, false}, {"ul_target_computed", false, false}, {"ul_target_fixed", false, true}};
    static const std::regex dbg_re("UL_TPC_DBG: AID: (\\d+), bw: (\\d+), ru_size: (\\d+), mcs: (\\d+), "
                                   "delta_p_mcs_100x: (-?\\d+), delta_p_ru_100x: (-?\\d+), rssi_ref_100x: (-?\\d+), "
                                   "target_rssi_error_100x: (-?\\d+) => target_rssi_100x: (-?\\d+)");
    for (const run_case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string air = test_support::run_path(std::string(c.name) + "_air.pcap");
        wlanhost_run::options o;
        o.extra = {"--air-pcap", air};
        const auto r = wlanhost_run::run(c.name, scenario(c), o);
        const std::string out = r.out + r.err;
        ASSERT_EQ(r.code, 0) << out.substr(out.size() > 4000 ? out.size() - 4000 : 0);
        const std::string log = file_text(r.log);
        ASSERT_FALSE(log.empty());

        const auto basic = basic_trigger_users(air);
        ASSERT_EQ(basic.size(), 3u) << "a Basic Trigger to the three stations";
        if (c.manual) {
            EXPECT_EQ(basic.at(1).target, -60 + 110);
            EXPECT_EQ(basic.at(2).target, -60 + 110);
            EXPECT_EQ(basic.at(3).target, -55 + 110);
            EXPECT_EQ(log.find("=> target_rssi_100x"), std::string::npos) << "a manual target is not computed";
            continue;
        }
        if (c.fixed) {
            /* Users on the vdev's fixed uplink rate are triggered at it
             * and get no computed target: the Trigger carries its
             * default. */
            for (const auto &[aid, u] : basic) {
                SCOPED_TRACE(aid);
                EXPECT_EQ(u.mcs, wal_rc_mcs(kFixedRate));
                EXPECT_EQ(u.target, (long)wal_tx_selfgen_ul_target_rssi(0));
            }
            EXPECT_EQ(log.find("=> target_rssi_100x"), std::string::npos) << "no target is computed";
            continue;
        }
        /* Each user's target in the Basic Trigger is the one the
         * allocator computed for its AID at the MCS and RU size the
         * Trigger gives it, in the range the allocator clamps to (the
         * first computation of each: the stations' answers move their
         * power figures afterwards). */
        struct computed_target {
            unsigned ru_size;
            long t100;
        };
        std::map<std::pair<unsigned, long>, computed_target> computed;
        for (std::sregex_iterator it(log.begin(), log.end(), dbg_re), end; it != end; ++it) {
            const std::pair<unsigned, long> key{(unsigned)std::stoul((*it)[1]), std::stol((*it)[4])};
            if (computed.count(key) == 0)
                computed[key] = {(unsigned)std::stoul((*it)[3]), std::stol((*it)[9])};
        }
        for (const auto &[aid, u] : basic) {
            SCOPED_TRACE(aid);
            ASSERT_EQ(computed.count({aid, u.mcs}), 1u) << "a computed target at the Trigger's MCS " << u.mcs;
            const computed_target &t = computed.at({aid, u.mcs});
            EXPECT_EQ(u.ru_size, t.ru_size);
            EXPECT_GE(t.t100, -11000);
            EXPECT_LE(t.t100, -2000);
            EXPECT_EQ(u.target, t.t100 / 100 + 110);
        }
    }
}

}  // namespace
