/*
 * A rig for the scheduler's TWT side in process: the scheduler fixture's
 * pdev with three HE stations, its neighbours replaced through the TWT
 * policy's own operations table: the pdev TSF is the rig's settable
 * clock, the slot plan answers the slots the test sets (or none), and each
 * peer's next two SPs are the descriptors the test gives it (a peer
 * without any has no session).  Calls into the policy run on a thread
 * block of id 8, as on "WLAN_SCHED0", on the virtual clock.
 */
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <vector>

#include "sched/sched_algo.h"
#include "sched/sched_algo_qos.h"
#include "sched/sched_algo_twt.h"
#include "sched/twt_ap.h"
#include "tests/support/sched_algo_run_double.h"
#include "tests/support/sched_trigger_fixture.h"

namespace twt_sched_rig {

using namespace sched_trigger_test;

inline const uint8_t kMacB[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x56};
inline const uint8_t kMacC[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x57};

inline uint64_t g_now;
inline uint32_t g_slot_valid;
inline twt_slot_info g_cur, g_next;
inline std::map<uint16_t, std::array<twt_ap_sp_desc, 2>> g_descs;

inline uint64_t tsf(wal_pdev *) { return g_now; }
inline uint32_t slots(wal_pdev *, twt_slot_info *cur, twt_slot_info *next)
{
    if (!g_slot_valid)
        return 0;
    *cur = g_cur;
    *next = g_next;
    return 1;
}
inline uint32_t descs(wal_peer *p, twt_ap_sp_desc *d)
{
    auto it = g_descs.find(p->sw_peer_id);
    if (it == g_descs.end())
        return 0;
    d[0] = it->second[0];
    d[1] = it->second[1];
    return 1;
}

/* An SP descriptor as the TWT AP writes it. */
inline twt_ap_sp_desc sp(uint64_t start, uint64_t end, uint32_t flags = 0, uint8_t dl = 0, uint8_t ul = 0)
{
    twt_ap_sp_desc d{};
    d.start = start;
    d.end = end;
    d.flags = flags;
    d.dl_tids = dl;
    d.ul_tids = ul;
    return d;
}
inline twt_slot_info slot(uint8_t idx, uint64_t start, uint64_t end) { return twt_slot_info{idx, {}, 0, start, end}; }

/* A scheduling round as the round records keep it. */
struct txq_run {
    uint32_t txq_id;
    uint32_t source;
    bool operator==(const txq_run &o) const { return txq_id == o.txq_id && source == o.source; }
};
inline std::ostream &operator<<(std::ostream &os, const txq_run &r)
{
    return os << "{q" << r.txq_id << " 0x" << std::hex << r.source << std::dec << "}";
}

class TwtSchedTest : public ThreeStationSchedTest {
protected:
    TwtSchedTest() : ThreeStationSchedTest(kMacB, kMacC), sched(kSched) {}
    timer_thread sched;
    uint32_t round_mark = 0;

    void SetUp() override
    {
        ThreeStationSchedTest::SetUp();
        if (HasFatalFailure())
            return;
        kora_sim::set_virtual_clock(true);
        sched_twt_cfg_reset();
        sched_twt_policy_reset();
        g_now = 50'000'000;
        g_slot_valid = 0;
        g_descs.clear();
        *sched_twt_ops_get() = sched_twt_ops{tsf, slots, descs};
        for (wal_peer *p : {peer, pb, pc})
            qp(p)->type_flags |= QPEER_T_HE;
        sched.run([&] { sched_algo_thread_start(pdev); });
    }
    void TearDown() override
    {
        for (wal_peer *p : {peer, pb, pc})
            if (p != nullptr && sched_twt_peer_registered(p))
                run([&] { twt_peer_unregister(p); });
        sched_twt_ops_reset();
        sched_twt_policy_reset();
        sched_twt_cfg_reset();
        kora_sim::set_virtual_clock(false);
        ThreeStationSchedTest::TearDown();
    }
    void run(const std::function<void()> &fn) { sched.run(fn); }
    sched_twt_pdev &twt() { return ctx->twt; }
    void give(wal_peer *p, const twt_ap_sp_desc &a, const twt_ap_sp_desc &b = twt_ap_sp_desc{})
    {
        g_descs[p->sw_peer_id] = {a, b};
    }
    void reg(wal_peer *p)
    {
        run([&] { twt_peer_register(p); });
    }
    void tick()
    {
        run([&] { twt_scheduler_timer(ctx); });
    }
    /* The TWT peers in list order. */
    std::vector<wal_peer *> listed()
    {
        std::vector<wal_peer *> v;
        for (wal_peer *p = twt().head; p != nullptr && v.size() < 16; p = twt_sched_state_of(p)->next)
            v.push_back(p);
        return v;
    }
    void mark_rounds() { round_mark = sched_algo_round_count(); }
    /* The rounds of the TWT queues since mark_rounds. */
    std::vector<txq_run> rounds()
    {
        std::vector<txq_run> v;
        const uint32_t n = sched_algo_round_count();
        for (uint32_t i = round_mark; i < n; i++) {
            const sched_algo_round_rec *r = sched_algo_round_at(i - (n > SCHED_ROUND_RECS ? n - SCHED_ROUND_RECS : 0));
            if (r != nullptr && twt_sched_txq(r->txq_id))
                v.push_back(txq_run{r->txq_id, r->source});
        }
        return v;
    }
    bool timer_listed() { return twt().timer_init && twt().timer.next != CMNOS_TIMER_NOT_LISTED; }
};

}  // namespace twt_sched_rig
