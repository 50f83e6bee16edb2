// Shared builders of the coex scheduler's tests: the engine fixture with
// coex on, the virtual clock and a WLAN timer thread, the WLAN coex
// policy's callback slots filled by recorders of their calls, BT schedule
// entries written where the MAC coex layer's scheduling interrupt leaves
// them, and readers of the interval register's writes.
#pragma once

#include <cstdint>
#include <vector>

#include "chips/int/coex.h"
#include "kora/kora_sim.h"
#include "tests/support/timer_thread.h"
#include "tests/support/wal_coex_engine_fixture.h"
#include "wlan/coex/wal_coex_ops.h"
#include "wlan/coex/wal_coex_sched_ops.h"

namespace wal_coex_test {

/* What the policy's callbacks were called with. */
struct sched_policy_calls {
    std::vector<std::pair<uint32_t, uint32_t>> ocs_start, cts2s_event, cts2s_sched, bt_activity;
    std::vector<std::vector<uint32_t>> psp_params;
    std::vector<uint32_t> ps_prof, psp_vdev;
    int32_t ocs_start_result = 0;
    uint32_t sched_result = 0;
    uint32_t psp_state = 0;
    uint32_t reenter_exit_psp = 0; /* psp_vdev_enable calls WAL_COEX_EXIT_PSP once */
};
inline sched_policy_calls &scalls()
{
    static sched_policy_calls c;
    return c;
}

class CoexSchedFixture : public CoexEngineFixture {
protected:
    void SetUp() override
    {
        CoexEngineFixture::SetUp();
        /* The timer thread plays the coex owner, so that nothing is
         * posted away as a deferred call. */
        const cmnos_thread_blk *owner = wal_coex_owner_thread(0);
        tt.blk.thread_id = owner != nullptr ? owner->thread_id : 5u;
        kora_sim::set_virtual_clock(true);
        scalls() = sched_policy_calls{};
        coex_on();
        ivl = wal_coex_intvl_get();
        wb = wal_coex_wght_get();
        pb = wal_coex_policy_get();
        ASSERT_NE(ivl, nullptr);
        ASSERT_NE(wb, nullptr);
        ASSERT_NE(pb, nullptr);
        hw_model::write_log_clear();
    }
    void TearDown() override
    {
        /* No coex timer stays listed on the thread block that goes away. */
        tt.run([this] {
            cmnos_timer_disarm(&dev->intvl_timer);
            cmnos_timer_disarm(&dev->crit_toggle_timer);
            cmnos_timer_disarm(&dev->syncocs_timer);
            cmnos_timer_disarm(&dev->wsi_timer);
            cmnos_timer_disarm(&dev->cts2_seq_timer);
            wal_coex_ocs_hold_stop();
            cmnos_timer_disarm(&ivl->coex_timer);
            for (uint32_t m = 0; m < WAL_COEX_NUM_MACS; m++)
                cmnos_timer_disarm(&wal_coex_tput_mon_get(m)->timer);
        });
        kora_sim::set_virtual_clock(false);
        CoexEngineFixture::TearDown();
    }

    /* The policy's callback slots, each recording its calls. */
    void install_policy()
    {
        wal_coex_ops &o = dev->ops;
        o.ocs_req_start = [](uint32_t d, uint32_t i) {
            scalls().ocs_start.emplace_back(d, i);
            return scalls().ocs_start_result;
        };
        o.cts2s_event = [](uint32_t s, uint32_t r) { scalls().cts2s_event.emplace_back(s, r); };
        o.cts2s_schedule = [](uint32_t delay, uint32_t end, void *) {
            scalls().cts2s_sched.emplace_back(delay, end);
            return scalls().sched_result;
        };
        o.psp_set_params = [](uint32_t a, uint32_t b, uint32_t c) { scalls().psp_params.push_back({a, b, c}); };
        o.psp_get_state = [] { return scalls().psp_state; };
        o.psp_vdev_enable = [](uint32_t v, uint32_t on) {
            scalls().psp_vdev.push_back(v << 8 | on);
            if (scalls().reenter_exit_psp != 0) {
                scalls().reenter_exit_psp = 0;
                WAL_COEX_EXIT_PSP(9);
            }
        };
        o.ps_prof = [](uint32_t on) { scalls().ps_prof.push_back(on); };
        o.bt_activity = [](uint32_t on, uint32_t w) { scalls().bt_activity.emplace_back(on, w); };
    }

    /* The algorithm selection gives algo (a forced policy with a forced BT
     * link, so that coex counts as running). */
    void force_algo(uint32_t algo)
    {
        pb->forced_policy = algo;
        dev->forced_link = 1;
    }

    /* BT schedule entries {start, end, priority} as the MAC coex layer's
     * scheduling interrupt leaves them. */
    void bt_schedule(const std::vector<std::array<uint32_t, 3>> &entries)
    {
        ASSERT_NE(st->sched_buf, nullptr);
        uint32_t i = 0;
        for (const auto &e : entries) {
            const uint32_t w[4] = {e[0], e[1], e[2] << 11, 0};
            for (uint32_t k = 0; k < 16; k++)
                st->sched_buf[16 * i + k] = (uint8_t)(w[k / 4] >> (8 * (k % 4)));
            i++;
        }
        st->sched_valid = i;
    }

    static uint32_t now_us() { return (uint32_t)plat_get_time_us(); }

    timer_thread_support::timer_thread tt{5};
    wal_coex_intvl_state *ivl = nullptr;
    wal_coex_wght_block *wb = nullptr;
    wal_coex_policy_block *pb = nullptr;
};

}  // namespace wal_coex_test
