// Shared builders of the coex policy tests: the engine fixture with a
// 2.4 GHz pdev for MAC 0, vdev events as the WLAN coex policy hands them,
// BT profile counts as BT's link updates leave them, and a recorder of
// the WLAN coex policy's callbacks.
#pragma once

#include <vector>

#include "tests/support/wal_coex_engine_fixture.h"
#include "wal/wal_coex.h"
#include "wlan/coex/wal_coex_ops.h"

namespace wal_coex_test {

struct policy_calls {
    std::vector<std::vector<uint32_t>> sleep_vote, cck, pause;
    int32_t sleep_answer = 1;
};
inline policy_calls &pcalls()
{
    static policy_calls c;
    return c;
}

class CoexPolicyFixture : public CoexEngineFixture {
protected:
    void SetUp() override
    {
        CoexEngineFixture::SetUp();
        pcalls() = policy_calls{};
        pdev0 = wal_pdev{};
        pdev0.mac_id = 0;
        pdev0.cur_chan.mhz = 2437;
        dev->mac[0].activity = 2;
        wc = wal_coex_ctx_get();
        ASSERT_NE(wc, nullptr);
    }

    /* Event e on record idx (op, subop, peers, MHz) of MAC 0. */
    void vdev_event(uint32_t idx, uint32_t e, uint32_t op, uint32_t subop, uint32_t mhz, uint32_t peers = 0,
                    uint32_t flags = 0)
    {
        wal_coex_vdev_handle h{(uint8_t)idx, (uint8_t)idx, &pdev0};
        wal_coex_vdev_data d{};
        d.flags = flags;
        d.op = (uint8_t)op;
        d.subop = (uint8_t)subop;
        d.num_peers = (uint16_t)peers;
        d.chan_desc[0] = (uint8_t)mhz;
        d.chan_desc[1] = (uint8_t)(mhz >> 8);
        WAL_COEX_VDEV_STATE(&h, e, &d, nullptr);
    }
    /* A scalar event (d, and d2 when given). */
    void vdev_word(uint32_t idx, uint32_t e, const uint32_t *d, const uint32_t *d2 = nullptr)
    {
        wal_coex_vdev_handle h{(uint8_t)idx, (uint8_t)idx, &pdev0};
        WAL_COEX_VDEV_STATE(&h, e, d, d2);
    }
    /* An access point brought up on MHz (start, then up). */
    void ap_up(uint32_t idx, uint32_t mhz, uint32_t peers = 0)
    {
        vdev_event(idx, WAL_COEX_VE_START, 0, 0, mhz, peers);
        vdev_event(idx, WAL_COEX_VE_UP, 0, 0, mhz, peers);
    }
    /* BT profiles: count and high count of a type; the total follows. */
    void bt_profile(uint32_t type, uint8_t count, uint8_t high = 0)
    {
        bt->count[type] = count;
        bt->high[type] = high;
        uint32_t t = 0;
        for (uint32_t i = 1; i < WAL_COEX_PROF_TYPES; i++)
            t += bt->count[i];
        bt->total_prof = (uint8_t)t;
    }
    void install_callbacks()
    {
        dev->ops.sleep_vote = [](uint32_t a, uint32_t b, uint32_t c) {
            pcalls().sleep_vote.push_back({a, b, c});
            return pcalls().sleep_answer;
        };
        dev->ops.enable_cck_rates = [](wal_pdev *, uint32_t a, uint32_t b, uint32_t p) {
            pcalls().cck.push_back({a, b, p});
        };
    }
    uint32_t reassess_logs() const { return (uint32_t)logs("BTCOEX_DBG_MCI_2: wal_coex_reassess_wlanstate").size(); }
    std::vector<wlan_test::log_rec> vdev_logs() const { return logs("WAL_COEX_VDEV_STATE: Error(0x%x)"); }

    wal_pdev pdev0{};
    wal_coex_ctx *wc = nullptr;
};

}  // namespace wal_coex_test
