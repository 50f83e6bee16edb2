// Airtime fairness: the host's six configuration commands built by the
// host peer and run through the image's WMI parser (one table of cases,
// bad input among them), the accounting and eligibility decisions, the
// group shares and the coefficient search, and the share metrics with the
// master sort's ranking of two stations by their shares.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/wmi_host_atf.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log_mem.h"
#include "sched/sched_algo_qos.h"
#include "sched/sched_algo_run.h"
#include "sched/sched_atf.h"
#include "sched/sched_atf_cmd.h"
#include "sched/sched_latency.h"
#include "sched/sched_sawf_weight.h"
#include "tests/support/sched_trigger_fixture.h"
#include "tests/support/wmi_cmd_parse.h"
#include "wal/sawf.h"
#include "wal/wal_peer_fast.h"
#include "wal/wal_tqm.h"
#include "wal/wal_tx.h"

namespace {

using namespace sched_trigger_test;

const uint8_t kMacB[6] = {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x51};
const uint8_t kMacC[6] = {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x52};
const uint8_t kUnknown[6] = {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x5F};

host::wmi_mac mac_of(const uint8_t *m)
{
    host::wmi_mac r{};
    memcpy(r.data(), m, 6);
    return r;
}

/* The log records written since seq with this format. */
std::vector<wlan_log_mem_rec> logs_since(uint32_t seq, const char *fmt)
{
    std::vector<wlan_log_mem_rec> out;
    for (uint32_t i = seq; i < wlan_log_mem_written(); i++) {
        wlan_log_mem_rec r;
        if (wlan_log_mem_read(i, &r) && strcmp(wlan_log_desc_at(r.desc_index)->fmt, fmt) == 0)
            out.push_back(r);
    }
    return out;
}

class SchedAtf : public ThreeStationSchedTest {
public:
    using ThreeStationSchedTest::pb;
    using ThreeStationSchedTest::pc;
    SchedAtf() : ThreeStationSchedTest(kMacB, kMacC) {}
    void SetUp() override
    {
        ThreeStationSchedTest::SetUp();
        if (HasFatalFailure())
            return;
        for (sched_txq_ctxt &q : ctx->txq)
            (void)cmd_ring_drain(ctx, q.txq_id);
        reset();
    }
    /* The ATF state of the pdev and its peers as a pdev starts. */
    void reset()
    {
        sched_algo_qos_cfg_reset();
        sched_qos_pdev *p = qos();
        memset(&p->atf, 0, sizeof(p->atf));
        p->atf.min_units = SCHED_ATF_UNITS_FULL;
        p->atf.common_pct = 100.0f;
        for (sched_qos_peer &pp : p->peer)
            memset(&pp.atf, 0, sizeof(pp.atf));
        p->atf_cfg = 1;
        p->scheme = 0;
        log_mark = wlan_log_mem_written();
    }
    void TearDown() override
    {
        qos()->scheme = 0;
        qos()->atf_cfg = 0;
        sched_atf_cfg_reset();
        ThreeStationSchedTest::TearDown();
    }
    sched_qos_pdev *qos() { return sched_algo_qos_pdev(ctx); }
    sched_atf_pdev &atf() { return qos()->atf; }
    sched_atf_peer &pe(wal_peer *p) { return qos()->peer[p->sw_peer_id].atf; }
    /* The parser runs on "WLAN RT0", as the image runs it. */
    bool cmd(uint32_t id, const std::vector<uint8_t> &tlvs)
    {
        bool ok = false;
        on_thread(kRt, [&] { ok = test_support::wmi_parse_and_run(id, tlvs, sched_atf_wmi_cmd_handler); });
        return ok;
    }
    size_t logged(const char *fmt) { return logs_since(log_mark, fmt).size(); }
    /* n host frames on TID tidno of p, the TID registered. */
    wal_tid *queued(wal_peer *p, uint32_t tidno, uint32_t n = 1)
    {
        wal_tid *t = tid_of(p, tidno);
        for (uint32_t i = 0; i < n; i++) {
            fr_prm fr = host_frame(p, tidno, 60, 0x00801000u + i * 0x100u);
            EXPECT_EQ(enque(p, t, fr), 0u);
        }
        on_thread(kSched, [&] { sched_algo_tid_register(t); });
        return t;
    }
    uint32_t log_mark = 0;
};

/* ---- the commands ------------------------------------------------------------------------------ */

struct cmd_case {
    const char *name;
    std::function<void(SchedAtf &)> run;
    std::function<void(SchedAtf &)> check;
};

const std::vector<cmd_case> &cmd_cases()
{
    using H = SchedAtf;
    static const std::vector<cmd_case> v = {
        {"peer_100_units_is_10_percent_and_window_scale_10",
         [](H &t) {
             ASSERT_TRUE(
                 t.cmd(host::WMI_HOST_CMD_PEER_ATF_REQUEST, host::wmi_peer_atf_tlvs(1, {{mac_of(kMacB), 100}})));
         },
         [](H &t) {
             EXPECT_FLOAT_EQ(t.pe(t.pb).pct, 10.0f);
             EXPECT_EQ(t.atf().win_scale, 10u);
             EXPECT_TRUE(t.pe(t.pb).flags & SCHED_ATF_PF_PEER);
             EXPECT_TRUE(t.qos()->scheme & SCHED_SCHEME_ATF);
             auto l = logs_since(t.log_mark, "ATF_DBG:WMI Entry: %d ATF-UNITS: %d\n");
             ASSERT_EQ(l.size(), 1u);
             EXPECT_EQ(l[0].args[0], 1u);
             EXPECT_EQ(l[0].args[1], 100u);
         }},
        {"the_smallest_of_the_command_sets_the_window_scale",
         [](H &t) {
             ASSERT_TRUE(t.cmd(host::WMI_HOST_CMD_PEER_ATF_REQUEST,
                               host::wmi_peer_atf_tlvs(1, {{mac_of(kMacB), 400}, {mac_of(kMacC), 250}})));
         },
         [](H &t) {
             EXPECT_EQ(t.atf().win_scale, 4u);
             EXPECT_FLOAT_EQ(t.pe(t.pc).pct, 25.0f);
         }},
        {"vdev_request_is_obsolete",
         [](H &t) { ASSERT_TRUE(t.cmd(host::WMI_HOST_CMD_VDEV_ATF_REQUEST, host::wmi_vdev_atf_request_tlvs(0))); },
         [](H &t) {
             EXPECT_EQ(t.logged("ATF_DBG:WMI_VDEV_ATF_REQUEST_CMDID is obsolete. Use WMI_PEER_ATF_REQUEST_CMDID "
                                "instead"),
                       1u);
             EXPECT_FALSE(t.qos()->scheme & SCHED_SCHEME_ATF);
         }},
        {"an_unknown_id_is_an_invalid_command",
         [](H &t) {
             wmi_parsed_ent e[3] = {};
             sched_atf_wmi_cmd_handler(nullptr, 0x45009u, e, 0);
         },
         [](H &t) {
             EXPECT_EQ(t.logged("ATF_DBG:Invalid WMI command\n"), 1u);
             EXPECT_EQ(t.atf().err.invalid_cmd, 1u);
         }},
        {"group_16_or_units_0_change_nothing_and_count",
         [](H &t) {
             ASSERT_TRUE(t.cmd(host::WMI_HOST_CMD_ATF_SSID_GROUP,
                               host::wmi_atf_group_tlvs(1, {{16, 300, 0}, {3, 0, 0}}, false)));
         },
         [](H &t) {
             EXPECT_EQ(t.atf().err.invalid_grp_id, 1u);
             EXPECT_EQ(t.atf().err.invalid_units, 1u);
             for (const sched_atf_group &g : t.atf().grp)
                 EXPECT_FALSE(g.flags & SCHED_ATF_GF_CONFIGURED) << "group " << (int)g.id;
             EXPECT_EQ(sched_atf_dbg_grp_get()->grp[0].id, 16u) << "the debug copy keeps what the host sent";
         }},
        {"unversioned_after_versioned_is_counted_logged_and_stored",
         [](H &t) {
             host::wmi_atf_group v{2, 400, 1, 0, 4, 200};
             ASSERT_TRUE(t.cmd(host::WMI_HOST_CMD_ATF_SSID_GROUP, host::wmi_atf_group_tlvs(1, {v}, true)));
             EXPECT_FLOAT_EQ(t.atf().common_pct, 60.0f) << "the type-1 group's 40 % left the pool";
             ASSERT_TRUE(t.cmd(host::WMI_HOST_CMD_ATF_SSID_GROUP, host::wmi_atf_group_tlvs(1, {{5, 300, 0}}, false)));
         },
         [](H &t) {
             EXPECT_EQ(t.atf().err.invalid_cmd, 1u);
             EXPECT_EQ(t.logged("ATF_DBG : Invalid group command version \n"), 1u);
             EXPECT_TRUE(t.atf().grp[5].flags & SCHED_ATF_GF_CONFIGURED);
             EXPECT_FLOAT_EQ(t.atf().grp[5].pct, 30.0f);
             EXPECT_FLOAT_EQ(t.atf().grp[2].peer_pool, 5.0f) << "(200 / 4) / 10";
         }},
        {"peer_to_group_after_a_versioned_group_changes_nothing",
         [](H &t) {
             ASSERT_TRUE(
                 t.cmd(host::WMI_HOST_CMD_ATF_SSID_GROUP, host::wmi_atf_group_tlvs(1, {{2, 400, 0, 0, 4, 200}}, true)));
             ASSERT_TRUE(
                 t.cmd(host::WMI_HOST_CMD_PEER_ATF_EXT, host::wmi_peer_atf_group_tlvs(1, {{mac_of(kMacB), 2, 0}})));
         },
         [](H &t) {
             EXPECT_EQ(t.pe(t.pb).grp, 0u);
             EXPECT_EQ(t.logged("ATF_DBG : WMI_PEER_ATF_EXT_REQUEST_CMDID is not applicable for 512 peer mode \n"), 1u);
         }},
        {"an_extended_command_with_more_pending_waits_for_the_last_to_finalise",
         [](H &t) {
             ASSERT_TRUE(t.cmd(host::WMI_HOST_CMD_ATF_SSID_GROUP, host::wmi_atf_group_tlvs(1, {{1, 600, 0}}, false)));
             ASSERT_TRUE(t.cmd(host::WMI_HOST_CMD_ATF_GROUP_WMM_AC,
                               host::wmi_atf_group_ac_tlvs(1, {{1, {400, 200, 300, 100}}})));
             t.atf().grp[1].peer_pool = 50.0f;
             ASSERT_TRUE(t.cmd(host::WMI_HOST_CMD_PEER_ATF_REQUEST,
                               host::wmi_peer_atf_ext_tlvs(1, 3, {{mac_of(kMacB), 100, 1, true}})));
             EXPECT_FLOAT_EQ(t.atf().grp[1].ac_pct[0], 40.0f) << "more pending: not finalised yet";
             ASSERT_TRUE(t.cmd(host::WMI_HOST_CMD_PEER_ATF_REQUEST,
                               host::wmi_peer_atf_ext_tlvs(1, 0, {{mac_of(kMacC), 50, 1, false}})));
         },
         [](H &t) {
             /* The pool lost B's explicit 10 %: 40 left, each AC scaled by 40 / 100. */
             EXPECT_FLOAT_EQ(t.atf().grp[1].ac_pct[0], 16.0f);
             EXPECT_FLOAT_EQ(t.atf().grp[1].ac_pct[2], 12.0f);
             EXPECT_EQ(t.pe(t.pb).grp, 1u);
             EXPECT_TRUE(t.pe(t.pb).flags & SCHED_ATF_PF_EXPLICIT);
             EXPECT_FALSE(t.pe(t.pc).flags & SCHED_ATF_PF_EXPLICIT);
             EXPECT_EQ(t.atf().win_scale, SCHED_ATF_UNITS_FULL) << "a per-AC group's window scale";
         }},
        {"any_command_while_latency_scheduling_leaves_the_peers",
         [](H &t) {
             t.qos()->scheme = SCHED_SCHEME_LATENCY;
             ASSERT_TRUE(
                 t.cmd(host::WMI_HOST_CMD_PEER_ATF_REQUEST, host::wmi_peer_atf_tlvs(1, {{mac_of(kMacB), 500}})));
             ASSERT_TRUE(t.cmd(host::WMI_HOST_CMD_PEER_BWF_REQUEST, host::wmi_peer_bwf_tlvs({{mac_of(kMacB), 90000}})));
             ASSERT_TRUE(
                 t.cmd(host::WMI_HOST_CMD_PEER_ATF_EXT, host::wmi_peer_atf_group_tlvs(1, {{mac_of(kMacB), 3, 1}})));
         },
         [](H &t) {
             const sched_atf_peer &p = t.pe(t.pb);
             EXPECT_EQ(p.pct, 0.0f);
             EXPECT_EQ(p.flags, 0u);
             EXPECT_EQ(p.bwf_tput, 0u);
             EXPECT_EQ(p.grp, 0u);
             EXPECT_EQ(t.qos()->scheme, SCHED_SCHEME_LATENCY);
         }},
        {"bwf_stores_the_throughput_over_1000_and_switches_bwf_on",
         [](H &t) {
             ASSERT_TRUE(t.cmd(host::WMI_HOST_CMD_PEER_BWF_REQUEST,
                               host::wmi_peer_bwf_tlvs({{mac_of(kMacC), 2500000, 0x12345, 7}})));
         },
         [](H &t) {
             EXPECT_EQ(t.pe(t.pc).bwf_tput, 2500u);
             EXPECT_EQ(t.pe(t.pc).bwf_v2, 0x2345u) << "16 bits kept";
             EXPECT_EQ(t.pe(t.pc).bwf_v3, 7u);
             EXPECT_EQ(t.qos()->scheme, SCHED_SCHEME_ATF | SCHED_SCHEME_BWF);
             EXPECT_EQ(t.logged("SCHED_DBG :BWF enable %d, sched_scheme_cnt %d"), 1u);
         }},
        /* bad input */
        {"a_pdev_id_that_names_no_pdev_is_refused",
         [](H &t) {
             ASSERT_TRUE(
                 t.cmd(host::WMI_HOST_CMD_PEER_ATF_REQUEST, host::wmi_peer_atf_tlvs(0, {{mac_of(kMacB), 500}})));
             ASSERT_TRUE(t.cmd(host::WMI_HOST_CMD_ATF_SSID_GROUP, host::wmi_atf_group_tlvs(9, {{1, 300, 0}}, false)));
         },
         [](H &t) {
             EXPECT_EQ(t.pe(t.pb).pct, 0.0f);
             EXPECT_FALSE(t.atf().grp[1].flags & SCHED_ATF_GF_CONFIGURED);
             EXPECT_EQ(t.atf().err.invalid_pdev, 2u);
         }},
        {"the_walk_stops_at_the_smaller_of_announced_and_sent_records",
         [](H &t) {
             ASSERT_TRUE(t.cmd(host::WMI_HOST_CMD_PEER_ATF_REQUEST,
                               host::wmi_peer_atf_tlvs(1, {{mac_of(kMacB), 200}, {mac_of(kMacC), 300}}, 1)));
             ASSERT_TRUE(
                 t.cmd(host::WMI_HOST_CMD_PEER_BWF_REQUEST, host::wmi_peer_bwf_tlvs({{mac_of(kMacC), 4000}}, 40)));
         },
         [](H &t) {
             EXPECT_FLOAT_EQ(t.pe(t.pb).pct, 20.0f);
             EXPECT_EQ(t.pe(t.pc).pct, 0.0f) << "announced one record";
             EXPECT_EQ(t.pe(t.pc).bwf_tput, 4u) << "announced 40, sent one";
         }},
        {"unknown_peers_group_ids_and_units_past_100_percent_are_counted",
         [](H &t) {
             ASSERT_TRUE(t.cmd(
                 host::WMI_HOST_CMD_PEER_ATF_REQUEST,
                 host::wmi_peer_atf_tlvs(1, {{mac_of(kUnknown), 200}, {mac_of(kMacB), 1001}, {mac_of(kMacC), 300}})));
             ASSERT_TRUE(t.cmd(host::WMI_HOST_CMD_PEER_ATF_REQUEST,
                               host::wmi_peer_atf_ext_tlvs(1, 0, {{mac_of(kMacB), 100, 200, true}})));
             ASSERT_TRUE(
                 t.cmd(host::WMI_HOST_CMD_ATF_GROUP_WMM_AC, host::wmi_atf_group_ac_tlvs(1, {{7, {100, 0, 0, 0}}})));
         },
         [](H &t) {
             EXPECT_EQ(t.atf().err.invalid_peer, 1u);
             EXPECT_EQ(t.atf().err.invalid_units, 1u);
             EXPECT_EQ(t.atf().err.invalid_grp_id, 1u);
             EXPECT_EQ(t.atf().err.invalid_grp, 1u) << "group 7 is not configured";
             EXPECT_EQ(t.pe(t.pb).pct, 0.0f);
             EXPECT_FLOAT_EQ(t.pe(t.pc).pct, 30.0f) << "the rest of the command is applied";
         }},
        {"zero_units_for_every_peer_turn_the_scheme_off",
         [](H &t) {
             ASSERT_TRUE(t.cmd(host::WMI_HOST_CMD_PEER_ATF_REQUEST,
                               host::wmi_peer_atf_tlvs(1, {{mac_of(kMacB), 700}, {mac_of(kMacC), 300}})));
             ASSERT_TRUE(t.cmd(host::WMI_HOST_CMD_PEER_ATF_REQUEST,
                               host::wmi_peer_atf_tlvs(1, {{mac_of(kMacB), 0}, {mac_of(kMacC), 0}})));
         },
         [](H &t) {
             EXPECT_FALSE(t.qos()->scheme & SCHED_SCHEME_ATF);
             EXPECT_FALSE(t.pe(t.pb).flags & SCHED_ATF_PF_PEER);
             EXPECT_EQ(t.atf().err.zero_units, 2u);
         }},
    };
    return v;
}

TEST_F(SchedAtf, HostCommandsThroughTheParser)
{
    for (const cmd_case &c : cmd_cases()) {
        SCOPED_TRACE(c.name);
        reset();
        *sched_atf_dbg_grp_get() = sched_atf_dbg_grp{};
        c.run(*this);
        c.check(*this);
    }
}

/* The parser refuses records and fixed parts the definitions do not
 * allow before the handler sees them: a record whose header says less
 * than the first one, and a wrong tag. */
TEST_F(SchedAtf, MalformedStreamsNeverReachTheHandler)
{
    std::vector<uint8_t> t = host::wmi_peer_atf_tlvs(1, {{mac_of(kMacB), 200}, {mac_of(kMacC), 300}});
    std::vector<uint8_t> bad_tag = t;
    bad_tag[2] = 0x01; /* the fixed part's tag */
    EXPECT_FALSE(cmd(host::WMI_HOST_CMD_PEER_ATF_REQUEST, bad_tag));
    std::vector<uint8_t> cut = t;
    cut.resize(cut.size() - 3); /* the second record cut short */
    cmd(host::WMI_HOST_CMD_PEER_ATF_REQUEST, cut);
    EXPECT_EQ(pe(pc).pct, 0.0f) << "a record cut short is never applied";
}

/* ---- accounting and eligibility --------------------------------------------------------------- */

TEST_F(SchedAtf, ReceivedPpduChargesAtLeastFiftyMicroseconds)
{
    wal_tid *t = queued(pb, 0);
    qos()->scheme = SCHED_SCHEME_ATF;
    const struct {
        uint32_t air, want;
    } rows[] = {{20, 50}, {50, 50}, {51, 51}, {400, 400}};
    uint32_t sum = 0;
    for (const auto &r : rows) {
        sched_atf_airtime_charge(ctx->pdev, t, 0, r.air, 0);
        sum += r.want;
        EXPECT_EQ(pe(pb).rx_us, sum) << r.air;
        EXPECT_EQ(atf().grp[0].rx_us, sum);
    }
    EXPECT_EQ(atf().rx_tot[0], sum);
    qos()->scheme = 0;
    sched_atf_airtime_charge(ctx->pdev, t, 0, 300, 0);
    EXPECT_EQ(pe(pb).rx_us, sum) << "nothing is charged while ATF is off";
}

TEST_F(SchedAtf, PeerIsEligibleUntilItsAirtimeReachesItsShareOfTheElapsedWindow)
{
    wal_tid *t = queued(pb, 0);
    sched_qos_tid *qt = sched_algo_qos_tid_find(ctx, t);
    ASSERT_NE(qt, nullptr);
    sched_txq_ctxt *q = &ctx->txq[WAL_TID_TXQ(t)];
    qos()->scheme = SCHED_SCHEME_ATF;
    sched_atf_peer &p = pe(pb);
    p.flags = SCHED_ATF_PF_PEER | SCHED_ATF_PF_EXPLICIT;
    p.pct = 25.0f;
    const uint64_t start = qos()->win.start_us, now = start + 400000; /* 400 ms into the window */
    qos()->peer[pb->sw_peer_id].win_id = qos()->win.id;
    qos()->peer[pb->sw_peer_id].reset_mask = ~0u;
    const struct {
        uint32_t tx, rx;
        uint32_t eligible;
    } rows[] = {{0, 0, 1}, {50000, 0, 1}, {99999, 0, 1}, {100000, 0, 0}, {60000, 40000, 0}, {60000, 39999, 1}};
    for (const auto &r : rows) {
        p.tx_us = r.tx;
        p.rx_us = r.rx;
        EXPECT_EQ(sched_atf_tid_eligible(q, qt, 0, 1, now), r.eligible) << r.tx << " + " << r.rx;
    }
    p.flags = 0;
    p.tx_us = 1000000;
    EXPECT_EQ(sched_atf_tid_eligible(q, qt, 0, 1, now), 1u) << "a peer without a share is never held";
}

/* SSID-group priority: TIDs registered on queue 1 count as private (an
 * ATF peer whose group share is above the threshold) or public (any
 * other); the private-only check asks for fewer than 20 of them and a
 * public one, or a public count emptied at most the configured time ago;
 * unregistering uncounts them. */
TEST_F(SchedAtf, SsidGroupCountsAndThePrivateOnlyCheck)
{
    g_sched_atf_cfg.ssid_pri_en = 1;
    g_sched_atf_cfg.ssid_pri_thresh = 20.0f;
    g_sched_atf_cfg.pub_empty_ms = 5;
    atf().grp[1].pct = 40.0f;
    pe(pb).flags = SCHED_ATF_PF_PEER;
    pe(pb).grp = 1;
    wal_tid *tb = queued(pb, 1), *tc = queued(pc, 1);
    ASSERT_EQ(WAL_TID_TXQ(tb), 1u) << "TID 1 registers on queue 1";
    EXPECT_EQ(atf().priv_tids, 1u) << "an ATF peer in a group of 40 percent";
    EXPECT_EQ(atf().pub_tids, 1u) << "a peer without a share";
    const uint32_t now = (uint32_t)cmnos_time_ms() + 100000u;
    EXPECT_EQ(sched_atf_grp_private_only(ctx, now), 1u) << "a public TID is active";
    atf().pub_empty_ms = 0xFFFFFFF0u;
    const uint32_t before = (uint32_t)cmnos_time_ms();
    on_thread(kSched, [&] { sched_algo_tid_unregister(tc, 0); });
    EXPECT_EQ(atf().pub_tids, 0u);
    EXPECT_EQ(atf().priv_tids, 1u);
    const uint32_t emptied = atf().pub_empty_ms;
    EXPECT_GE(emptied, before) << "the public count emptied now";
    EXPECT_LE(emptied, (uint32_t)cmnos_time_ms());
    const struct {
        uint32_t after_ms, priv;
        uint32_t want;
    } rows[] = {{0, 1, 1}, {5, 1, 1}, {6, 1, 0}, {0, 19, 1}, {0, 20, 0}};
    for (const auto &r : rows) {
        atf().priv_tids = r.priv;
        EXPECT_EQ(sched_atf_grp_private_only(ctx, emptied + r.after_ms), r.want) << r.after_ms << " ms, " << r.priv;
        EXPECT_EQ(atf().priv_only, r.want) << "the answer is kept";
    }
    atf().priv_tids = 1;
    on_thread(kSched, [&] { sched_algo_tid_unregister(tb, 0); });
    EXPECT_EQ(atf().priv_tids, 0u);
    g_sched_atf_cfg.ssid_pri_en = 0;
    wal_tid *t0 = queued(pc, 2);
    EXPECT_EQ(atf().pub_tids + atf().priv_tids, 0u) << "nothing counts without the enable byte";
    on_thread(kSched, [&] { sched_algo_tid_unregister(t0, 0); });
    (void)now;
}

/* The hold decision: off the latency path a TID served less than 500 us
 * ago with little queued is held; with group priority and its per-TID
 * bypass, TIDs 0 to 7 (VO ones too) are held instead while only private
 * groups are active and their queue was served less than their latency
 * interval / 1000 ms ago. */
TEST_F(SchedAtf, HoldDecisionByRecentServiceOrByLatency)
{
    wal_tid *t = queued(pb, 0), *tv = queued(pb, 6);
    sched_qos_tid *qt = sched_algo_qos_tid_find(ctx, t), *qv = sched_algo_qos_tid_find(ctx, tv);
    ASSERT_NE(qt, nullptr);
    ASSERT_NE(qv, nullptr);
    ASSERT_EQ(qv->ac, 3u);
    sched_txq_ctxt *q = &ctx->txq[WAL_TID_TXQ(t)], *qvo = &ctx->txq[WAL_TID_TXQ(tv)];
    pe(pb).tx_us = 1000; /* above the 800 us that lets a TID through */
    sched_lat_tid *lt = sched_lat_tid_rec(ctx, pb->sw_peer_id, 0, true),
                  *lv = sched_lat_tid_rec(ctx, pb->sw_peer_id, 6, true);
    ASSERT_NE(lt, nullptr);
    ASSERT_NE(lv, nullptr);
    lt->si = lv->si = 20000; /* a latency interval / 1000 of 20 ms */
    const uint64_t now = 50000000;
    struct row {
        const char *name;
        bool bypass;
        uint32_t served_ago_us; /* the TID and its queue */
        uint32_t queued;
        uint32_t pub_tids;
        uint32_t held, vo_held;
    };
    const row rows[] = {
        {"recent, small", false, 499, 999, 0, 1, 0},
        {"500 us ago", false, 500, 999, 0, 0, 0},
        {"1000 queued", false, 100, 1000, 0, 0, 0},
        {"latency: within the interval", true, 19999, 5000, 1, 1, 1},
        {"latency: the interval passed", true, 20000, 5000, 1, 0, 0},
        {"latency: no group active", true, 100, 5000, 0, 0, 0},
    };
    for (const row &r : rows) {
        g_sched_atf_cfg.grp_pri_en = g_sched_atf_cfg.grp_pri_bypass = r.bypass ? 1 : 0;
        atf().pub_tids = r.pub_tids;
        atf().priv_tids = 0;
        atf().pub_empty_ms = 0;
        qt->served_us = qv->served_us = (uint32_t)now - r.served_ago_us;
        qos()->txq[q->txq_id].served_us = qos()->txq[qvo->txq_id].served_us = (uint32_t)now - r.served_ago_us;
        EXPECT_EQ(sched_atf_tid_hold(q, qt, r.queued, now), r.held) << r.name;
        EXPECT_EQ(sched_atf_tid_hold(qvo, qv, r.queued, now), r.vo_held) << r.name << " (VO)";
    }
    /* TID 8 is off the latency path even with the bypass. */
    wal_tid *t8 = queued(pb, 8);
    sched_qos_tid *q8 = sched_algo_qos_tid_find(ctx, t8);
    ASSERT_NE(q8, nullptr);
    sched_lat_tid_rec(ctx, pb->sw_peer_id, 8, true)->si = 20000;
    atf().pub_tids = 1;
    q8->served_us = (uint32_t)now - 19999;
    qos()->txq[WAL_TID_TXQ(t8)].served_us = (uint32_t)now - 19999;
    EXPECT_EQ(sched_atf_tid_hold(&ctx->txq[WAL_TID_TXQ(t8)], q8, 5000, now), 0u);
    g_sched_atf_cfg.grp_pri_en = g_sched_atf_cfg.grp_pri_bypass = 0;
}

TEST_F(SchedAtf, RefundLargerThanTheUsageLeavesOne)
{
    wal_tid *t = queued(pb, 0);
    sched_qos_tid *qt = sched_algo_qos_tid_find(ctx, t);
    ASSERT_NE(qt, nullptr);
    pe(pb).usage = 5.0f;
    atf().grp[0].usage = 3.0f;
    sched_atf_usage_book_peer(ctx, qt, 2.0f, 0);
    EXPECT_FLOAT_EQ(pe(pb).usage, 7.0f);
    EXPECT_FLOAT_EQ(atf().grp[0].usage, 5.0f);
    sched_atf_usage_book_peer(ctx, qt, 6.0f, 1);
    EXPECT_FLOAT_EQ(pe(pb).usage, 1.0f);
    EXPECT_FLOAT_EQ(atf().grp[0].usage, 1.0f) << "never negative";
    pe(pb).usage = 9.0f;
    sched_atf_usage_book_peer(ctx, qt, 6.0f, 1);
    EXPECT_FLOAT_EQ(pe(pb).usage, 3.0f);
}

TEST_F(SchedAtf, GroupSharesPerActiveAc)
{
    sched_atf_group &g = atf().grp[4];
    g.flags = SCHED_ATF_GT_POOL | SCHED_ATF_GF_CONFIGURED | SCHED_ATF_GF_AC_SHARES;
    g.pct = 40.0f;
    sched_atf_peer peer{};
    peer.grp = 4;
    qos()->peer[pb->sw_peer_id].atf = peer;
    const float want[4] = {40.0f, 20.0f, 40.0f / 3.0f, 10.0f};
    for (uint32_t ac = 0; ac < 4; ac++) {
        sched_atf_grp_ac_active_update(ctx, ac, &peer, 1);
        EXPECT_FLOAT_EQ(g.ac_share, want[ac]) << ac + 1 << " active ACs";
    }
    sched_atf_grp_ac_active_update(ctx, 3, &peer, 1);
    EXPECT_FLOAT_EQ(g.ac_share, 10.0f) << "a second TID of an active AC changes nothing";
    sched_atf_grp_ac_active_update(ctx, 7, &peer, 0);
    EXPECT_EQ(g.ac_tids[0], 0u) << "AC 7 reads as AC 0";
    EXPECT_FLOAT_EQ(g.ac_share, 40.0f / 3.0f);
    peer.flags = SCHED_ATF_PF_EXPLICIT;
    sched_atf_grp_ac_active_update(ctx, 1, &peer, 0);
    EXPECT_EQ(g.ac_tids[1], 1u) << "an explicit peer is left out";
}

TEST_F(SchedAtf, CoefficientStaysWithinZeroAndBadMinusOne)
{
    sched_atf_se se{};
    uint64_t t = 1000;
    sched_atf_se_start(&se, t);
    int32_t highest = 0;
    /* Each period at least as good as the best: the coefficient climbs. */
    for (int i = 0; i < 10; i++) {
        t += 100;
        sched_atf_se_evaluate(&se, t);
        EXPECT_LE(se.coeff, se.bad - 1);
        highest = se.coeff > highest ? se.coeff : highest;
    }
    EXPECT_EQ(highest, 4) << "the bad bound starts at 5";
    /* Much worse periods: it falls, never below 0, and the bad bound follows. */
    for (int i = 0; i < 10; i++) {
        t += 100000;
        sched_atf_se_evaluate(&se, t);
        EXPECT_GE(se.coeff, 0);
    }
    EXPECT_EQ(se.coeff, 0);
    EXPECT_LE(se.bad, 4);
}

/* A period's metric is µs x 100 per MSDU, the best the smallest so far; a
 * time not after the start changes nothing; with the group log on each
 * update is logged with the TID's peer and number. */
TEST_F(SchedAtf, CoefficientSearchUpdateMeasuresThePeriodAndLogsIt)
{
    wal_tid *t = queued(pb, 2);
    sched_qos_tid *qt = sched_algo_qos_tid_find(ctx, t);
    ASSERT_NE(qt, nullptr);
    sched_atf_se se{};
    sched_atf_se_start(&se, 1000);
    se.msdus = 4;
    sched_atf_se_update(&se, 1000, qt);
    EXPECT_EQ(se.cur_metric, 100000000u) << "no time passed";
    sched_atf_se_update(&se, 1200, qt);
    EXPECT_EQ(se.cur_metric, 200u * 100u / 4u);
    EXPECT_EQ(se.best_metric, 5000u);
    se.msdus = 1;
    g_sched_atf_cfg.grp_log = 1;
    sched_atf_se_update(&se, 1200, qt);
    EXPECT_EQ(se.cur_metric, 20000u);
    EXPECT_EQ(se.best_metric, 5000u) << "the best stays";
    auto l =
        logs_since(log_mark,
                   "GRP_PRI_DBG,PeerID, %d,tid->tid_num, %d, se->num_msdus, %d, time diff, %d, se->cur_metric, %d, "
                   "se->best_metric, %d, se->cur_coeff, %d, se->good_coeff, %d, se->bad_coeff, %d\n");
    ASSERT_EQ(l.size(), 1u) << "only the logged update";
    EXPECT_EQ(l[0].args[0], (uint32_t)pb->sw_peer_id);
    EXPECT_EQ(l[0].args[1], 2u);
    EXPECT_EQ(l[0].args[2], 1u);
    EXPECT_EQ(l[0].args[3], 200u);
    EXPECT_EQ(l[0].args[4], 20000u);
    EXPECT_EQ(l[0].args[5], 5000u);
    EXPECT_EQ(l[0].args[8], 5u) << "the bad bound of a first start";
}

TEST_F(SchedAtf, UplinkRuShareIsItsUnitsOverTheBandwidthsUnits)
{
    const struct {
        uint32_t kind, kind_byte, bw, ru;
        int32_t rc;
        float share;
    } rows[] = {
        {0, 3, 0, 3, 0, 4.0f / 9.0f},    /* 106 tones of 20 MHz */
        {0, 3, 2, 3, 0, 4.0f / 37.0f},   /* 106 tones of 80 MHz */
        {0, 3, 3, 11, 0, 74.0f / 74.0f}, /* 2x996 of 160 MHz */
        {1, 3, 4, 15, 0, 1.0f},          /* EHT 4x996 of 320 MHz */
        {2, 3, 0, 3, 0, 0.0f},           /* neither HE nor EHT */
        {0, 2, 0, 3, -1, -5.0f},         /* not a data user: nothing stored */
        {0, 3, 5, 3, -1, -5.0f},         /* bandwidth index above 4 */
    };
    for (const auto &r : rows) {
        float out = -5.0f;
        EXPECT_EQ(sched_algo_ul_user_ru_share(r.kind, r.kind_byte, r.bw, r.ru, &out), r.rc);
        EXPECT_FLOAT_EQ(out, r.share) << r.kind << " " << r.bw << " " << r.ru;
    }
}

/* ---- metrics ---------------------------------------------------------------------------------- */

TEST_F(SchedAtf, AcShareMetricOfImplicitPeersInPerAcGroups)
{
    wal_tid *t = queued(pb, 0);
    sched_atf_group g{};
    g.flags = SCHED_ATF_GF_CONFIGURED | SCHED_ATF_GF_AC_SHARES;
    for (uint32_t ac = 0; ac < 4; ac++)
        g.ac_usage[ac] = 2.0f + (float)ac;
    g.ac_pct[0] = 10.0f;
    g.ac_share = 6.0f;
    sched_atf_peer p{};
    const uint32_t tw = t->type_word;
    t->type_word = (tw & ~(0xFu << 22)) | (5u << 22); /* AC field 5 */
    EXPECT_FLOAT_EQ(sched_atf_ac_share_metric(ctx, &g, &p, t), 16.0f / 2.0f) << "AC 5 is taken as AC 0";
    g.ac_pct[0] = 0.0f;
    g.ac_share = 0.3f;
    EXPECT_FLOAT_EQ(sched_atf_ac_share_metric(ctx, &g, &p, t), 1.0f / 2.0f) << "x is at least 1.0";
    g.ac_cfg[0] = 1;
    g.ac_pct[0] = 8.0f;
    EXPECT_FLOAT_EQ(sched_atf_ac_share_metric(ctx, &g, &p, t), 8.0f / 2.0f) << "a configured AC that is not active";
    p.flags = SCHED_ATF_PF_EXPLICIT;
    p.pct = 30.0f;
    p.usage = 4.0f;
    p.pending_us = 120; /* 2 in 50 µs units */
    EXPECT_FLOAT_EQ(sched_atf_ac_share_metric(ctx, &g, &p, t), 30.0f / 6.0f) << "an explicit peer's own share";
    t->type_word = tw;
}

TEST_F(SchedAtf, PeerAndGroupShareMetricsScaleByTheirFactor)
{
    const struct {
        float usage, factor;
        uint32_t pending;
        float want;
    } rows[] = {{1.0f, 70.0f, 0, 70.0f}, {4.0f, 30.0f, 149, 30.0f / 6.0f}, {2.0f, 10.0f, 49, 5.0f}};
    for (const auto &r : rows)
        EXPECT_FLOAT_EQ(sched_atf_peer_share_metric(r.usage, r.factor, r.pending), r.want) << r.pending;
    EXPECT_FLOAT_EQ(sched_atf_group_share_metric(4.0f, 20.0f), 5.0f);
    EXPECT_EQ(sched_atf_group_share_metric(0.0f, 20.0f), 0.0f) << "a usage of 0 gives 0";
}

TEST_F(SchedAtf, GroupTableResetsOnlyOnAnAtfConfiguredPdev)
{
    sched_atf_group &g = atf().grp[3];
    g.pct = 25.0f;
    g.usage = 9.0f;
    g.ac_active[2] = 1;
    g.tx_us = 77;
    g.v3 = 1234;
    qos()->atf_cfg = 0;
    sched_atf_group_table_reset_ctx(ctx);
    EXPECT_FLOAT_EQ(g.pct, 25.0f) << "kept without ATF configuration";
    EXPECT_EQ(g.tx_us, 77u);
    qos()->atf_cfg = 1;
    sched_atf_group_table_reset_ctx(ctx);
    EXPECT_EQ(g.pct, 0.0f);
    EXPECT_FLOAT_EQ(g.usage, 1.0f);
    EXPECT_FLOAT_EQ(g.ac_usage[2], 1.0f);
    EXPECT_EQ(g.ac_active[2], 0u);
    EXPECT_EQ(g.tx_us, 0u);
    EXPECT_EQ(g.v3, 1234u) << "other fields are kept";
}

/* The operator burst preset: set up only on an ATF-configured pdev with
 * its preset flag; each window gives it its VI and VO budgets, downlink
 * completions of VI and VO use them up (other ACs and uplink leave them),
 * and each pass turns what is left into the burst-mode bits. */
TEST_F(SchedAtf, OperatorBurstBudgetsLastAWindow)
{
    g_sched_atf_cfg.burst_vi_ms = 3;
    g_sched_atf_cfg.burst_vo_ms = 1;
    g_sched_atf_cfg.burst_cnt = 1;
    EXPECT_EQ(sched_atf_operator_preset(ctx->pdev), 0u) << "no preset flag";
    atf().mode |= SCHED_ATF_PM_PRESET;
    qos()->atf_cfg = 0;
    EXPECT_EQ(sched_atf_operator_preset(ctx->pdev), 0u) << "not ATF-configured";
    EXPECT_EQ(atf().preset, 0u);
    EXPECT_EQ(g_sched_atf_cfg.grp_pri_en, 0u);
    qos()->atf_cfg = 1;
    ASSERT_EQ(sched_atf_operator_preset(ctx->pdev), 1u);
    EXPECT_EQ(atf().preset, 1u);
    EXPECT_EQ(g_sched_atf_cfg.grp_pri_en, 1u);
    EXPECT_EQ(g_sched_atf_cfg.grp_pri_bypass, 1u);
    EXPECT_EQ(g_sched_atf_cfg.idle_pattern[2], 0u);
    EXPECT_EQ(atf().vi_budget_us, 3000u);
    EXPECT_EQ(atf().vo_budget_us, 1000u);

    /* Completions: one user on TID t of pb, its part of the TXOP us. */
    auto complete = [&](uint32_t tidno, uint16_t us, uint32_t seq) {
        wal_tid *t = queued(pb, tidno);
        sched_user_rec u{};
        u.tidq = t;
        u.peer = pb;
        u.txtime_us = us;
        sched_cmd cmd{};
        cmd.users = &u;
        cmd.num_users = 1;
        cmd.sched_seq_type = seq;
        sched_txq_ctxt *q = &ctx->txq[WAL_TID_TXQ(t)];
        cmd.txq_id = q->txq_id;
        sched_algo_qos_completion(ctx, q, &cmd, 1u << 7);
    };
    const struct {
        uint32_t tidno; /* 5 VI, 6 VO, 0 BE */
        uint16_t us;
        uint32_t seq;
        uint32_t vi, vo, bits;
    } rows[] = {
        {5, 1200, 0, 1800, 1000, SCHED_ATF_BURST_ALL},
        {0, 5000, 0, 1800, 1000, SCHED_ATF_BURST_ALL}, /* BE has no budget */
        {6, 400, 0, 1800, 600, SCHED_ATF_BURST_ALL},
        {6, 900, 7, 1800, 600, SCHED_ATF_BURST_ALL}, /* an uplink result */
        {6, 900, 0, 1800, 0, SCHED_ATF_BURST_VI},    /* floor 0 */
        {5, 2000, 0, 0, 0, 0u},
    };
    for (const auto &r : rows) {
        complete(r.tidno, r.us, r.seq);
        EXPECT_EQ(atf().vi_budget_us, r.vi) << r.tidno << " " << r.us;
        EXPECT_EQ(atf().vo_budget_us, r.vo) << r.tidno << " " << r.us;
        sched_algo_burst_mode_update(&atf());
        EXPECT_EQ(atf().burst_bits, r.bits) << r.tidno << " " << r.us;
    }
    /* VI budget without VI bursts gives no bits. */
    atf().vi_budget_us = 500;
    g_sched_atf_cfg.burst_cnt = 0;
    sched_algo_burst_mode_update(&atf());
    EXPECT_EQ(atf().burst_bits, 0u);
    /* The next window reloads both budgets. */
    sched_qos_window &w = qos()->win;
    sched_algo_check_window(ctx, w.start_us + (uint64_t)w.len_ms * 1000u + 1u);
    EXPECT_EQ(atf().vi_budget_us, 3000u);
    EXPECT_EQ(atf().vo_budget_us, 1000u);
    atf().preset = 0;
    atf().mode = 0;
}

/* Bandwidth fairness: a peer below its configured throughput (Mbit/s,
 * from its bytes of the window) ranks ten times higher than its share
 * alone says, one at or above it by its share. */
TEST_F(SchedAtf, BwfMetricFavoursAPeerBelowItsThroughput)
{
    sched_atf_peer p{};
    p.usage = 2.0f; /* share metric 100 / 2 */
    const uint64_t start = 1000000, sec = start + 1000000;
    const struct {
        uint16_t tput;
        uint32_t bytes;
        uint64_t now;
        float want;
    } rows[] = {
        {0, 2500000, sec, 50.0f},                        /* no throughput set: the share */
        {10, 2500000, sec, 50.0f * 10.0f / 20.0f},       /* 20 Mbit/s, above */
        {10, 1250000, sec, 50.0f},                       /* 10 Mbit/s, met */
        {10, 625000, sec, 50.0f * 10.0f * 10.0f / 5.0f}, /* 5 Mbit/s, below */
        {10, 0, sec, 50.0f * 10.0f * 10.0f},             /* nothing served counts as 1 */
        {10, 1, start, 50.0f * 10.0f * 10.0f / 8.0f},    /* no time counts as 1 µs */
    };
    for (const auto &r : rows) {
        p.bwf_tput = r.tput;
        p.bwf_bytes = r.bytes;
        EXPECT_FLOAT_EQ(sched_atf_bwf_metric(start, &p, 100.0f, r.now), r.want) << r.tput << " " << r.bytes;
    }
}

/* The idle cycle of an AC queue: its mark is 25 while another AC queue
 * with registered TIDs is busy, else 0; empty passes count the queue's
 * idle counter round to the mark, a pass with users clears them. */
TEST_F(SchedAtf, IdleCycleFollowsTheOtherAcQueues)
{
    wal_tid *be = queued(pb, 0), *vi = queued(pb, 5);
    sched_txq_ctxt *q = &ctx->txq[WAL_TID_TXQ(be)];
    const uint32_t other = WAL_TID_TXQ(vi);
    ASSERT_NE(other, q->txq_id);
    ASSERT_LE(other, 3u);
    ASSERT_LE(q->txq_id, 3u);
    sched_atf_pdev &a = atf();
    const uint32_t id = q->txq_id;
    a.empty_cnt[other] = 0;
    qos()->txq[id].list[0].flags &= ~SCHED_QOS_LIST_RESORT;
    for (uint32_t pass = 1; pass <= 27; pass++) {
        sched_atf_idle_update(q, 1);
        EXPECT_EQ(a.idle_mark[id], 25u);
        EXPECT_EQ(a.idle_cnt[id], pass <= 25 ? pass : pass - 26u) << "pass " << pass;
    }
    EXPECT_TRUE(qos()->txq[id].list[0].flags & SCHED_QOS_LIST_RESORT);
    EXPECT_EQ(a.empty_cnt[id], 27u);
    for (uint32_t pass = 0; pass < 90; pass++)
        sched_atf_idle_update(q, 1);
    EXPECT_EQ(a.empty_cnt[id], 100u) << "at most 100";
    /* The other queue idle too: no mark, the counter stays at 0. */
    a.empty_cnt[other] = 50;
    sched_atf_idle_update(q, 1);
    EXPECT_EQ(a.idle_mark[id], 0u);
    EXPECT_EQ(a.idle_cnt[id], 0u);
    /* A pass with users clears the queue's count and every idle counter. */
    a.idle_cnt[other] = 7;
    a.idle_cnt[id] = 3;
    sched_atf_idle_update(q, 0);
    EXPECT_EQ(a.empty_cnt[id], 0u);
    EXPECT_EQ(a.idle_cnt[id], 0u);
    EXPECT_EQ(a.idle_cnt[other], 0u);
}

/* A peer's window reset: its airtime and usage start again, and with the
 * dynamic window on, a peer whose use grew by at least 3 % of the window
 * while staying below its share asks for a dynamic window. */
TEST_F(SchedAtf, PeerWindowResetAndTheDynamicWindowRequest)
{
    g_sched_atf_cfg.dyn_win_en = 1;
    const uint32_t len = qos()->win.len_ms;
    ASSERT_GT(len, 0u);
    const uint32_t growth = len * 3u * 10u / 50u, allowed = len * 10u; /* 50 % share, in 50 µs units */
    const struct {
        uint32_t last, used;
        uint8_t req;
    } rows[] = {
        {0, growth, 1},
        {0, growth - 1, 0},  /* too little growth */
        {growth, growth, 0}, /* no growth */
        {0, allowed, 0},     /* the share is used up */
        {100, 100 + growth, 1},
    };
    sched_atf_peer &p = pe(pb);
    sched_atf_group &g = atf().grp[0];
    for (const auto &r : rows) {
        atf().dyn_req = 0;
        p = sched_atf_peer{};
        p.pct = 50.0f;
        p.last_used = r.last;
        p.tx_us = r.used * 50u / 2u;
        p.rx_us = r.used * 50u - p.tx_us;
        p.usage = 7.0f;
        g.usage = 4.0f;
        g.tx_us = 900;
        g.ac_usage[1] = 3.0f;
        atf().total_us = 12345;
        sched_atf_peer_window_reset(ctx, &p);
        EXPECT_EQ(atf().dyn_req, r.req) << r.last << " -> " << r.used;
        EXPECT_EQ(p.last_used, r.used);
        EXPECT_EQ(p.tx_us + p.rx_us, 0u);
        EXPECT_FLOAT_EQ(p.usage, 1.0f);
        EXPECT_EQ(p.win_id, qos()->win.id);
        EXPECT_FLOAT_EQ(g.usage, 1.0f);
        EXPECT_FLOAT_EQ(g.ac_usage[1], 1.0f);
        EXPECT_EQ(g.tx_us, 0u);
        EXPECT_EQ(atf().total_us, 0u);
    }
    /* In versioned group mode an implicit peer takes its group's per-peer
     * share; an explicit one keeps its own. */
    atf().mode = SCHED_ATF_PM_GROUP | SCHED_ATF_PM_VERSIONED;
    g.peer_pool = 12.5f;
    p = sched_atf_peer{};
    p.pct = 40.0f;
    sched_atf_peer_window_reset(ctx, &p);
    EXPECT_FLOAT_EQ(p.pct, 12.5f);
    p.pct = 40.0f;
    p.flags = SCHED_ATF_PF_EXPLICIT;
    sched_atf_peer_window_reset(ctx, &p);
    EXPECT_FLOAT_EQ(p.pct, 40.0f);
    p = sched_atf_peer{};
    atf().mode = 0;
}

/* With ATF on, the window switches after max(100 per configured group,
 * 32) schedules. */
TEST_F(SchedAtf, DynamicWindowLengthFollowsTheConfiguredGroups)
{
    qos()->scheme = SCHED_SCHEME_ATF;
    const struct {
        uint32_t groups, schedules;
    } rows[] = {{0, 32}, {1, 100}, {16, 1600}};
    for (const auto &r : rows) {
        for (uint32_t g = 0; g < SCHED_ATF_GROUPS; g++)
            atf().grp[g].flags = g < r.groups ? SCHED_ATF_GF_CONFIGURED : 0u;
        sched_qos_window &w = qos()->win;
        const uint64_t now = w.start_us + 1;
        const uint16_t id = w.id;
        w.sched_cnt = r.schedules - 1;
        sched_algo_check_window(ctx, now);
        EXPECT_EQ(w.id, id) << r.groups << " groups: one schedule short";
        w.sched_cnt = r.schedules;
        sched_algo_check_window(ctx, now);
        EXPECT_EQ(w.id, (uint16_t)(id + 1)) << r.groups << " groups";
    }
}

/* With ATF on, the container list of a QoS queue ranks the station below
 * its share above the one over it, whatever their queued data; a negative
 * group percentage keeps a station's TID out of the list (counted). */
TEST_F(SchedAtf, MasterSortRanksTheStationBelowItsShareFirst)
{
    wal_tid *b = queued(pb, 0, 1), *c = queued(pc, 0, 3);
    sched_txq_ctxt *q = &ctx->txq[WAL_TID_TXQ(b)];
    ASSERT_EQ(WAL_TID_TXQ(c), q->txq_id);
    ASSERT_TRUE(cmd(host::WMI_HOST_CMD_PEER_ATF_REQUEST,
                    host::wmi_peer_atf_tlvs(1, {{mac_of(kMacB), 600}, {mac_of(kMacC), 400}})));
    auto sorted = [&] {
        sched_qos_list &l = qos()->txq[q->txq_id].list[0];
        l.flags |= SCHED_QOS_LIST_FULL;
        sch_result *res = &ctx->result;
        memset(res, 0, SCH_RESULT_PASS_BYTES);
        res->dl.tail = &res->dl.head;
        res->ul.tail = &res->ul.head;
        res->pass_start_us = qos()->win.start_us + 1;
        on_thread(kSched, [&] { sched_algo_qos_master_sort(q, res, 0); });
        std::vector<wal_tid *> v;
        for (sched_qos_container *k = l.head; k != nullptr; k = k->next)
            v.push_back(k->qt->tid);
        return v;
    };
    /* Both at usage 1: 60 % over 40 %. */
    EXPECT_EQ(sorted(), (std::vector<wal_tid *>{b, c}));
    /* B used more than its share: 60 / 3 below 40 / 1. */
    pe(pb).usage = 3.0f;
    EXPECT_EQ(sorted(), (std::vector<wal_tid *>{c, b}));
    /* C over its share too. */
    pe(pc).usage = 4.0f;
    EXPECT_EQ(sorted(), (std::vector<wal_tid *>{b, c}));
    /* B's group with a negative percentage: B's TID is excluded. */
    pe(pb).grp = 9;
    atf().grp[9].pct = -1.0f;
    const uint32_t before = atf().neg_grp_cnt;
    EXPECT_EQ(sorted(), (std::vector<wal_tid *>{c}));
    EXPECT_GT(atf().neg_grp_cnt, before);
}

/* A TID whose software MSDU queue carries a configured service class is
 * a SAWF TID while SAWF is on: the weighting sees its queue with the
 * class's limits, the master sort's SAWF slots come from the weighting
 * (0 without a queue's statistics, which the transmit path keeps), and
 * the ATF hold never holds it.  Without the class it is an ordinary TID
 * again. */
TEST_F(SchedAtf, ServiceClassQueuesMakeTheTidASawfTid)
{
    sawf_init();
    wal_sawf_svc_class *c = sawf_svc_class_get(7);
    ASSERT_NE(c, nullptr);
    const wal_sawf_svc_class saved = *c;
    c->configured = 1;
    c->min_thruput_kbps = 1000;
    c->max_thruput_kbps = 0xFFFFFFFFu;
    c->svc_interval_ms = 20;
    c->delay_bound_ms = 0xFFFF;
    c->disabled_sched_modes = SCHED_SAWF_NO_DL_OFDMA;
    wal_tid *t = queued(pb, 0), *other = queued(pc, 0);
    const uint32_t hq = wal_tqm_alloc_msduq_info(pb->sw_peer_id, 0, 0);
    ASSERT_NE(hq, WAL_TQM_MSDUQ_INFO_NONE);
    ASSERT_NE(wal_peer_sw_msduq_create(t, hq, 0), nullptr);
    sawf_svc_class_apply(pb->sw_peer_id, 0, 7, false);
    sched_sawf_tid view;
    sched_sawf_msduq mq[SCHED_SAWF_MSDUQS];
    sched_sawf_class cls[SCHED_SAWF_MSDUQS];
    ASSERT_EQ(sched_sawf_tid_view(t, &view, mq, cls), 1u);
    ASSERT_NE(view.q[0], nullptr);
    EXPECT_EQ(view.q[0]->cls->si_ms, 20u);
    EXPECT_EQ(view.q[0]->cls->min_tput, 1000u);
    EXPECT_EQ(view.q[0]->cls->disabled_modes, SCHED_SAWF_NO_DL_OFDMA);
    EXPECT_EQ(view.q[0]->stats, nullptr);
    for (uint32_t i = 1; i < SCHED_SAWF_MSDUQS; i++)
        EXPECT_EQ(view.q[i], nullptr) << i;
    EXPECT_EQ(sched_sawf_tid_view(other, &view, mq, cls), 0u) << "a TID without class queues";

    sched_qos_tid *qt = sched_algo_qos_tid_find(ctx, t), *qo = sched_algo_qos_tid_find(ctx, other);
    ASSERT_NE(qt, nullptr);
    ASSERT_NE(qo, nullptr);
    sched_txq_ctxt *q = &ctx->txq[WAL_TID_TXQ(t)];
    const uint64_t now = qos()->win.start_us + 1000;
    pe(pb).tx_us = pe(pc).tx_us = 1000;
    auto weigh = [&](sched_qos_tid *r) {
        float vec[SCHED_QOS_METRICS];
        on_thread(kSched, [&] { (void)sched_algo_qos_weights_calc(q, r, now, vec); });
        return std::vector<float>(vec, vec + SCHED_QOS_METRICS);
    };
    /* A TID served 100 us ago with little queued: the hold keeps an
     * ordinary one back. */
    auto held = [&](sched_qos_tid *r) {
        r->served_us = (uint32_t)now - 100u;
        return sched_atf_tid_hold(q, r, 10, now);
    };
    (void)weigh(qt);
    EXPECT_EQ(qt->word & SCHED_QT_SAWF, 0u) << "SAWF is off";
    qos()->sawf_en = 1;
    sched_algo_qos_weight_config(ctx);
    const std::vector<float> v = weigh(qt);
    EXPECT_NE(qt->word & SCHED_QT_SAWF, 0u);
    for (uint32_t type = 3; type <= 5; type++) {
        ASSERT_LT(qos()->type_idx[type], SCHED_QOS_METRICS) << type;
        EXPECT_EQ(v[qos()->type_idx[type]], 0.0f) << "no statistics, no urgency: type " << type;
    }
    (void)weigh(qo);
    EXPECT_EQ(qo->word & SCHED_QT_SAWF, 0u);
    EXPECT_EQ(held(qt), 0u) << "a SAWF TID is never held";
    EXPECT_EQ(held(qo), 1u);
    sawf_svc_class_apply(pb->sw_peer_id, 0, 7, true);
    (void)weigh(qt);
    EXPECT_EQ(qt->word & SCHED_QT_SAWF, 0u) << "the class removed";
    EXPECT_EQ(held(qt), 1u);
    qos()->sawf_en = 0;
    sched_algo_qos_weight_config(ctx);
    *c = saved;
}

}  // namespace

/* ---- latency and service classes ---------------------------------------------------------------- */

namespace {

host::wmi_latency_elem lat(const uint8_t *mac, uint32_t tid, uint32_t si, uint32_t flags, uint32_t min = 0,
                           uint32_t burst = 0, uint32_t delay = 0)
{
    host::wmi_latency_elem e;
    if (mac != nullptr)
        e.mac = mac_of(mac);
    e.si = si;
    e.burst = burst;
    e.min_tput = min;
    e.delay = delay;
    e.flags = tid | flags;
    return e;
}

class SchedLatency : public SchedAtf {
public:
    bool lat_cmd(uint32_t id, const std::vector<uint8_t> &tlvs)
    {
        bool ok = false;
        on_thread(kRt, [&] { ok = test_support::wmi_parse_and_run(id, tlvs, sched_latency_wmi_cmd_handler); });
        return ok;
    }
    /* The triggers every ring of the pdev holds, taken. */
    std::vector<sched_trigger_msg> triggers()
    {
        std::vector<sched_trigger_msg> out;
        for (uint32_t w = 0; w < SCHED_TRIG_RINGS; w++)
            for (const sched_trigger_msg &m : ring_take(w))
                out.push_back(m);
        return out;
    }
    sched_lat_pdev &l() { return qos()->lat; }
    const sched_lat_tid *rec(wal_peer *p, uint32_t tid) { return sched_lat_tid_rec(ctx, p->sw_peer_id, tid, false); }
    void SetUp() override
    {
        SchedAtf::SetUp();
        memset(&qos()->lat, 0, sizeof(qos()->lat));
    }
    /* The stations' vdev. */
    uint32_t vdev_id() { return pb->vdev->vdev_id; }
};

TEST_F(SchedLatency, VdevRowsKeepTheServiceIntervalWithinItsBounds)
{
    const struct {
        uint32_t si, want;
    } rows[] = {{5, 10}, {10, 10}, {250, 250}, {200000, 100000}};
    uint32_t tid = 0;
    for (const auto &r : rows) {
        ASSERT_TRUE(
            lat_cmd(host::WMI_HOST_CMD_VDEV_LATENCY,
                    host::wmi_vdev_latency_tlvs(vdev_id(), {lat(nullptr, tid, r.si, host::WMI_HOST_LAT_DL, 0, 700)})));
        EXPECT_EQ(l().vdev[vdev_id()].tid[tid].si, r.want) << r.si;
        EXPECT_EQ(l().vdev[vdev_id()].tid[tid].burst, 700u);
        tid++;
    }
    ASSERT_TRUE(lat_cmd(host::WMI_HOST_CMD_VDEV_LATENCY,
                        host::wmi_vdev_latency_tlvs(vdev_id(),
                                                    {lat(nullptr, 9, 20, host::WMI_HOST_LAT_DL),
                                                     lat(nullptr, 6, 0, host::WMI_HOST_LAT_DL),
                                                     lat(nullptr, 6, 40, host::WMI_HOST_LAT_UL | (3u << 8))})));
    EXPECT_EQ(l().err.invalid_tid, 1u) << "TID 9";
    EXPECT_EQ(l().vdev[vdev_id()].tid[6].si, 0u) << "interval 0 is skipped";
    EXPECT_EQ(l().vdev[vdev_id()].ul[3].si, 40u) << "the uplink row of VO";
    ASSERT_TRUE(lat_cmd(host::WMI_HOST_CMD_VDEV_LATENCY,
                        host::wmi_vdev_latency_tlvs(15, {lat(nullptr, 1, 20, host::WMI_HOST_LAT_DL)})));
    EXPECT_EQ(l().err.invalid_vdev, 1u) << "a vdev id without a vdev";
}

TEST_F(SchedLatency, NewTidQueuesTakeTheirVdevsRow)
{
    ASSERT_TRUE(lat_cmd(host::WMI_HOST_CMD_VDEV_LATENCY,
                        host::wmi_vdev_latency_tlvs(vdev_id(), {lat(nullptr, 0, 30, host::WMI_HOST_LAT_DL, 0, 4000)})));
    wal_tid *t = queued(pb, 0);
    const sched_lat_tid *r = rec(pb, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->si, 30u);
    EXPECT_EQ(r->burst, 4000u);
    EXPECT_TRUE(r->flags & SCHED_LAT_F_SET);
    EXPECT_TRUE(sched_algo_qos_tid_find(ctx, t)->word & SCHED_QT_LATENCY_CFG);
}

TEST_F(SchedLatency, PeerElements)
{
    const uint32_t dl = host::WMI_HOST_LAT_DL, ul = host::WMI_HOST_LAT_UL;
    /* Interval 0 and minimum throughput 0 clear the latency-set flag. */
    ASSERT_TRUE(lat_cmd(host::WMI_HOST_CMD_PEER_LATENCY, host::wmi_peer_latency_tlvs(1, {lat(kMacB, 2, 20, dl)})));
    ASSERT_NE(rec(pb, 2), nullptr);
    EXPECT_TRUE(rec(pb, 2)->flags & SCHED_LAT_F_SET);
    EXPECT_EQ(rec(pb, 2)->si, 20u);
    ASSERT_TRUE(lat_cmd(host::WMI_HOST_CMD_PEER_LATENCY, host::wmi_peer_latency_tlvs(1, {lat(kMacB, 2, 0, dl)})));
    EXPECT_FALSE(rec(pb, 2)->flags & SCHED_LAT_F_SET);
    EXPECT_EQ(rec(pb, 2)->burst, 0u);
    /* An interval below the floor becomes 10. */
    ASSERT_TRUE(lat_cmd(host::WMI_HOST_CMD_PEER_LATENCY, host::wmi_peer_latency_tlvs(1, {lat(kMacB, 3, 4, dl)})));
    EXPECT_EQ(rec(pb, 3)->si, 10u);
    EXPECT_EQ(l().ull_present, 1u);

    /* The uplink bit for a peer without trigger capability: nothing, not
     * even the downlink part. */
    caps(pc, 0, 0);
    ASSERT_TRUE(lat_cmd(host::WMI_HOST_CMD_PEER_LATENCY,
                        host::wmi_peer_latency_tlvs(1, {lat(kMacC, 4, 20, dl | ul | (2u << 8), 500)})));
    EXPECT_EQ(rec(pc, 4), nullptr);
    EXPECT_EQ(rec(pc, 27), nullptr);
    EXPECT_EQ(l().err.ul_ignored, 1u);
    EXPECT_EQ(logs_since(log_mark, "SAWF_DBG: Ignoring UL trigger set for peer %u ac %u tid %u").size(), 1u);

    /* With the capability: the uplink TID of VI and its trigger AC bit. */
    caps(pc, 0, 0x2);
    ASSERT_TRUE(lat_cmd(
        host::WMI_HOST_CMD_PEER_LATENCY,
        host::wmi_peer_latency_tlvs(1, {lat(kMacC, 4, 20, ul | host::WMI_HOST_LAT_UL_TRIG | (2u << 8), 800, 0, 30)})));
    ASSERT_NE(rec(pc, 27), nullptr);
    EXPECT_EQ(rec(pc, 27)->min_tput, 800u);
    EXPECT_EQ(rec(pc, 27)->delay_bound, 30u);
    EXPECT_EQ(rec(pc, 27)->tput_thresh, 600u);
    EXPECT_EQ(l().ul_mask[pc->sw_peer_id], 1u << 2);
    EXPECT_EQ(l().deter_si[pc->sw_peer_id], 20u);
    /* All four values 0: the deterministic trigger and the AC bit go. */
    ASSERT_TRUE(
        lat_cmd(host::WMI_HOST_CMD_PEER_LATENCY,
                host::wmi_peer_latency_tlvs(1, {lat(kMacC, 4, 0, ul | host::WMI_HOST_LAT_UL_TRIG | (2u << 8))})));
    EXPECT_EQ(l().ul_mask[pc->sw_peer_id], 0u);
    EXPECT_EQ(l().deter_si[pc->sw_peer_id], 0u);
    caps(pc, 0, 0);
}

TEST_F(SchedLatency, TheEleventhTidReusesLatencyIndexOne)
{
    std::vector<host::wmi_latency_elem> e;
    for (uint32_t tid = 0; tid < 8; tid++)
        e.push_back(lat(kMacB, tid, 20, host::WMI_HOST_LAT_DL));
    for (uint32_t tid = 0; tid < 3; tid++)
        e.push_back(lat(kMacC, tid, 20, host::WMI_HOST_LAT_DL));
    ASSERT_TRUE(lat_cmd(host::WMI_HOST_CMD_PEER_LATENCY, host::wmi_peer_latency_tlvs(1, e)));
    EXPECT_EQ(rec(pb, 0)->idx, 1u);
    EXPECT_EQ(rec(pb, 7)->idx, 8u);
    EXPECT_EQ(rec(pc, 1)->idx, 10u);
    EXPECT_EQ(rec(pc, 2)->idx, 1u) << "the eleventh";
    EXPECT_EQ(l().idx[0].packed, (uint32_t)pc->sw_peer_id << 12 | 2u << 24);
}

/* The SAWF slots of an uplink TID: its rate (queued bytes x 8000 / µs of
 * the window) against the minimum throughput the host gave it. */
TEST_F(SchedLatency, UplinkTidsRankByHowFarTheirRateIsBelowTheirMinimumThroughput)
{
    caps(pb, 0, 0x2);
    ASSERT_TRUE(lat_cmd(
        host::WMI_HOST_CMD_PEER_LATENCY,
        host::wmi_peer_latency_tlvs(1, {lat(kMacB, 0, 20, host::WMI_HOST_LAT_UL | host::WMI_HOST_LAT_UL_TRIG, 800)})));
    const uint32_t ul_tidno = wal_peer_ul_tid_of_ac(0);
    wal_tid *ul = tid_of(pb, ul_tidno);
    ASSERT_NE(ul, nullptr);
    on_thread(kSched, [&] { sched_algo_tid_register(ul); });
    sched_qos_tid *qt = sched_algo_qos_tid_find(ctx, ul);
    ASSERT_NE(qt, nullptr);
    sched_lat_tid *r = sched_lat_tid_rec(ctx, pb->sw_peer_id, ul_tidno, false);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->min_tput, 800u);
    const uint64_t w = 5000000, sec = w + 1000000;
    const struct {
        uint32_t queued;
        uint64_t now;
        float ratio;
        uint32_t rate;
    } rows[] = {
        {50000, sec, 2.0f, 400},  /* 400 kbps of 800 */
        {10000, sec, 10.0f, 80},  /* 80 kbps */
        {100000, sec, 0.0f, 800}, /* the minimum met */
        {300000, sec, 0.0f, 2400},
        {0, sec, 0.0f, 0},  /* no rate: no ratio */
        {1, w, 0.0f, 8000}, /* no time in the window counts as 1 µs */
    };
    for (const auto &row : rows) {
        EXPECT_FLOAT_EQ(sched_algo_ul_min_tput_ratio(ctx, qt, row.queued, w, row.now), row.ratio) << row.queued;
        EXPECT_EQ(r->ul_rate, row.rate) << "the rate is kept in the TID";
    }
    /* Armed and late: its service interval accumulates once, then it is marked. */
    r->sawf_state = SCHED_LAT_SAWF_ARMED;
    const uint32_t late = l().ul_late;
    EXPECT_FLOAT_EQ(sched_algo_ul_min_tput_ratio(ctx, qt, 50000, w, sec), 2.0f);
    EXPECT_EQ(r->served_acc, 20u);
    EXPECT_EQ(r->sawf_state, SCHED_LAT_SAWF_ARMED | SCHED_LAT_SAWF_LATE);
    EXPECT_EQ(l().ul_late, late + 1);
    (void)sched_algo_ul_min_tput_ratio(ctx, qt, 50000, w, sec);
    EXPECT_EQ(r->served_acc, 20u) << "already late";
    /* A ratio below the floor counts as 0. */
    l().ul_ratio_floor = 3.0f;
    EXPECT_EQ(sched_algo_ul_min_tput_ratio(ctx, qt, 50000, w, sec), 0.0f);
    EXPECT_FLOAT_EQ(sched_algo_ul_min_tput_ratio(ctx, qt, 10000, w, sec), 10.0f);
    l().ul_ratio_floor = 0.0f;

    /* In the SAWF preset the uplink TID's type 3 is its latency metric and
     * type 5 its ratio (no queued data here: 0); a downlink TID has 0 in all
     * three SAWF slots. */
    qos()->sawf_en = 1;
    sched_algo_qos_weight_config(ctx);
    const uint8_t *ti = qos()->type_idx;
    ASSERT_LT(ti[3], SCHED_QOS_METRICS);
    ASSERT_LT(ti[5], SCHED_QOS_METRICS);
    sched_txq_ctxt *q = &ctx->txq[WAL_TID_TXQ(ul)];
    const uint64_t now = qos()->win.start_us + 100000;
    float vec[SCHED_QOS_METRICS];
    on_thread(kSched, [&] { ASSERT_EQ(sched_algo_qos_weights_calc(q, qt, now, vec), 0); });
    EXPECT_FLOAT_EQ(vec[ti[3]], sched_algo_tid_latency_metric(ctx, qt, now));
    EXPECT_GT(vec[ti[3]], 0.0f) << "100 ms unserved at a 20 ms interval";
    EXPECT_EQ(vec[ti[5]], 0.0f);
    wal_tid *dl = queued(pb, 0);
    sched_qos_tid *dqt = sched_algo_qos_tid_find(ctx, dl);
    ASSERT_NE(dqt, nullptr);
    sched_txq_ctxt *dq = &ctx->txq[WAL_TID_TXQ(dl)];
    on_thread(kSched, [&] { ASSERT_EQ(sched_algo_qos_weights_calc(dq, dqt, now, vec), 0); });
    for (uint32_t type : {3u, 4u, 5u})
        EXPECT_EQ(vec[ti[type]], 0.0f) << "type " << type;
    qos()->sawf_en = 0;
    sched_algo_qos_weight_config(ctx);
    caps(pb, 0, 0);
}

/* Uplink parameters for a trigger-capable station: the
 * station's uplink TID of the AC is allocated when it has none, its
 * deterministic-trigger state starts again and the scheduler is told of
 * the TID; a removal (all four values 0) tells nothing. */
TEST_F(SchedLatency, UplinkParametersTellTheSchedulerOfTheUplinkTid)
{
    const uint32_t ul = host::WMI_HOST_LAT_UL | host::WMI_HOST_LAT_UL_TRIG | (3u << 8); /* VO */
    const uint32_t tidno = wal_peer_ul_tid_of_ac(3);
    caps(pc, 0, 0x2);
    (void)triggers();
    ASSERT_EQ(wal_peer_get_tid(pc, tidno), nullptr) << "the station has no uplink TID of VO yet";
    ASSERT_TRUE(lat_cmd(host::WMI_HOST_CMD_PEER_LATENCY, host::wmi_peer_latency_tlvs(1, {lat(kMacC, 0, 25, ul, 900)})));
    wal_tid *t = wal_peer_get_tid(pc, tidno);
    ASSERT_NE(t, nullptr);
    std::vector<sched_trigger_msg> got = triggers();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].tidq, t);
    EXPECT_EQ(got[0].tid_num, tidno);
    EXPECT_EQ(got[0].sw_peer_id, pc->sw_peer_id);
    sched_lat_tid *r = sched_lat_tid_rec(ctx, pc->sw_peer_id, tidno, false);
    ASSERT_NE(r, nullptr);
    r->flags |= SCHED_LAT_F_DETER_MASK;
    ASSERT_TRUE(lat_cmd(host::WMI_HOST_CMD_PEER_LATENCY, host::wmi_peer_latency_tlvs(1, {lat(kMacC, 0, 40, ul, 900)})));
    EXPECT_EQ(r->flags & SCHED_LAT_F_DETER_MASK, 0u) << "the deterministic state starts again";
    EXPECT_EQ(wal_peer_get_tid(pc, tidno), t) << "the same TID";
    EXPECT_EQ(triggers().size(), 1u);
    ASSERT_TRUE(lat_cmd(host::WMI_HOST_CMD_PEER_LATENCY, host::wmi_peer_latency_tlvs(1, {lat(kMacC, 0, 0, ul)})));
    EXPECT_EQ(l().ul_mask[pc->sw_peer_id], 0u);
    EXPECT_TRUE(triggers().empty()) << "a removal sends nothing";
    caps(pc, 0, 0);
}

/* The parser stops latency streams the definitions do not allow: a wrong
 * tag never reaches the handler and an element cut short is never
 * applied, for the vdev and the peer form alike. */
TEST_F(SchedLatency, MalformedStreamsNeverApplyAnElement)
{
    const uint32_t dl = host::WMI_HOST_LAT_DL;
    struct form {
        uint32_t id;
        std::vector<uint8_t> tlvs;
        std::function<bool()> second_applied;
    };
    const form forms[] = {
        {host::WMI_HOST_CMD_VDEV_LATENCY,
         host::wmi_vdev_latency_tlvs(vdev_id(), {lat(nullptr, 1, 20, dl), lat(nullptr, 2, 30, dl)}),
         [&] { return l().vdev[vdev_id()].tid[2].si != 0; }},
        {host::WMI_HOST_CMD_PEER_LATENCY,
         host::wmi_peer_latency_tlvs(1, {lat(kMacB, 1, 20, dl), lat(kMacB, 2, 30, dl)}),
         [&] { return rec(pb, 2) != nullptr; }},
    };
    for (const form &f : forms) {
        SCOPED_TRACE(f.id);
        memset(&qos()->lat, 0, sizeof(qos()->lat));
        std::vector<uint8_t> bad_tag = f.tlvs;
        bad_tag[2] ^= 0x01;
        EXPECT_FALSE(lat_cmd(f.id, bad_tag));
        EXPECT_FALSE(f.second_applied());
        std::vector<uint8_t> cut = f.tlvs;
        cut.resize(cut.size() - 3);
        (void)lat_cmd(f.id, cut);
        EXPECT_FALSE(f.second_applied()) << "an element cut short is never applied";
        ASSERT_TRUE(lat_cmd(f.id, f.tlvs));
        EXPECT_TRUE(f.second_applied()) << "the whole stream applies both";
    }
}

TEST_F(SchedLatency, BadPeerElementsAreCountedAndTheRestApplied)
{
    const uint32_t dl = host::WMI_HOST_LAT_DL;
    ASSERT_TRUE(lat_cmd(
        host::WMI_HOST_CMD_PEER_LATENCY,
        host::wmi_peer_latency_tlvs(
            1, {lat(kMacB, 200, 20, dl), lat(kUnknown, 1, 20, dl), lat(kMacB, 1, 20, 0), lat(kMacB, 5, 20, dl)})));
    EXPECT_EQ(l().err.invalid_tid, 1u) << "TID 200 is refused";
    EXPECT_EQ(rec(pb, 200), nullptr);
    EXPECT_EQ(l().err.no_peer, 1u);
    EXPECT_EQ(l().err.no_dir, 1u);
    EXPECT_NE(rec(pb, 5), nullptr) << "the rest is applied";
    ASSERT_TRUE(lat_cmd(host::WMI_HOST_CMD_PEER_LATENCY, host::wmi_peer_latency_tlvs(0, {lat(kMacB, 6, 20, dl)})));
    EXPECT_EQ(rec(pb, 6), nullptr) << "pdev id 0 names no pdev";
    EXPECT_EQ(l().err.invalid_pdev, 1u);
}

}  // namespace
