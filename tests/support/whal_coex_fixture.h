// Shared builders of the coexistence tests: the UMAC fixture (an attached
// WHAL, whose attach allocates the coexistence records) with the
// coexistence blocks and the Bluetooth peer of the model installed, fakes
// of the coexistence layer's callbacks that record every call, the link
// configured with a small poll limit, and readers of the log and of the
// writes to one register.
#pragma once

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "hw/hw_coex.h"
#include "phy/phyrf_trx.h"
#include "tests/support/hca_rig.h"
#include "tests/support/hw_write_log.h"
#include "tests/support/trx_rec_rig.h"
#include "tests/support/whal_umac_fixture.h"
#include "tests/wlan/wlan_log_capture.h"
#include "whal/whal_coex.h"

namespace whal_coex_test {

using namespace whal_umac_test;

/* What the fake coexistence layer was called with. */
struct layer_calls {
    std::vector<uint32_t> link_state;
    uint32_t link_up_notice = 0;
    std::vector<uint32_t> power_notice;
    std::vector<std::array<uint8_t, 16>> gpm;
    std::vector<std::vector<uint32_t>> sys_msg; /* type, then the words */
    uint32_t wake_followup = 0;
    uint32_t batch_done = 0;
    uint32_t first_powerup = 0;
    std::vector<std::pair<uint32_t, uint32_t>> indication;
    std::vector<uint32_t> sched_link;
    uint32_t layer_cb[2] = {0, 0};
    /* Called from the GPM callback (the layer's answer, a storm, ...). */
    void (*on_gpm)(const uint8_t *entry) = nullptr;
};
inline layer_calls &calls()
{
    static layer_calls c;
    return c;
}

inline void cb_link_state(uint32_t s, uint32_t, void *) { calls().link_state.push_back(s); }
inline void cb_link_up_notice(uint32_t, uint32_t, uint32_t, uint32_t) { calls().link_up_notice++; }
inline void cb_power_notice(uint32_t code, uint32_t, void *) { calls().power_notice.push_back(code); }
inline void cb_gpm(const uint8_t *e)
{
    std::array<uint8_t, 16> m;
    memcpy(m.data(), e, 16);
    calls().gpm.push_back(m);
    if (calls().on_gpm != nullptr)
        calls().on_gpm(e);
}
inline void cb_sys_msg(uint32_t type, uint32_t n, const uint32_t *w, void *)
{
    std::vector<uint32_t> v{type};
    for (uint32_t i = 0; i < n; i++)
        v.push_back(w[i]);
    calls().sys_msg.push_back(v);
}
inline void cb_batch_done() { calls().batch_done++; }
inline void cb_indication(uint32_t type, uint32_t ts) { calls().indication.emplace_back(type, ts); }
inline void cb_sched(uint32_t link, const uint8_t *) { calls().sched_link.push_back(link); }

/* The system message types sent, in order. */
inline std::vector<uint32_t> sys_types()
{
    std::vector<uint32_t> t;
    for (const auto &m : calls().sys_msg)
        t.push_back(m[0]);
    return t;
}

class CoexFixture : public UmacFixture {
protected:
    static constexpr uint16_t kPollLimit = 5;

    void SetUp() override
    {
        UmacFixture::SetUp();
        hw_coex::install();
        calls() = layer_calls{};
        st = whal_mci_state_get();
        cfg = whal_coex_cfg_get();
        ctx = whal_coex_ctx_get();
        ASSERT_NE(st, nullptr);
        ASSERT_NE(cfg, nullptr);
        ASSERT_NE(ctx, nullptr);
        st->cbs.link_state = cb_link_state;
        st->cbs.link_up_notice = cb_link_up_notice;
        st->cbs.power_notice = cb_power_notice;
        st->cbs.gpm_rx = cb_gpm;
        st->cbs.sys_msg_send = cb_sys_msg;
        st->cbs.batch_done = cb_batch_done;
        st->cbs.sys_indication = cb_indication;
        ctx->sched_cb = cb_sched;
        whal_mci_config({nullptr, nullptr, 0, kPollLimit, 1});
        trx_rec_rig::install();
        hw_model::write_log_clear();
        log_seq = wlan_log_mem_written();
    }
    void TearDown() override
    {
        trx_rec_rig::uninstall();
        hw_coex::uninstall();
        UmacFixture::TearDown();
    }

    /* The link as an MCI power-up leaves it: ring armed, masks in force,
     * MAC 0 powered, the link up. */
    void link_up()
    {
        whal_coex_gpm_ring_reset();
        st->smh_mask = st->smh_mask_def = 0x38Fu;
        st->pmh_mask = st->pmh_mask_def = 0x1183u;
        st->lmh_mask = st->lmh_mask_def = 0x18000u;
        st->mcim_mask = st->mcim_mask_def = 0x8FFu;
        st->loop_limit = 255;
        cfg->mac_state |= WHAL_COEX_MAC_POWERED(0);
        st->link_state = WHAL_MCI_LINK_UP;
        st->init_complete = 1;
        hw_coex::bt_awake(true);
        calls() = layer_calls{};
        hw_model::write_log_clear();
        log_seq = wlan_log_mem_written();
    }

    std::vector<wlan_test::log_rec> logs(const std::string &prefix) const
    {
        return wlan_test::logs_since(log_seq, prefix);
    }
    static std::vector<uint32_t> writes_to(uint32_t addr) { return hw_write_log::writes_to(addr); }
    /* Addresses written since the log was cleared, in order. */
    static std::vector<uint32_t> write_addrs()
    {
        std::vector<uint32_t> v;
        for (const hw_model::hw_write &w : hw_model::write_log())
            v.push_back(w.addr);
        return v;
    }
    static hw_coex::gpm msg(uint8_t first)
    {
        hw_coex::gpm m{};
        for (uint32_t i = 0; i < 16; i++)
            m[i] = (uint8_t)(first + i);
        return m;
    }

    whal_mci_state *st = nullptr;
    whal_coex_cfg *cfg = nullptr;
    whal_coex_ctx *ctx = nullptr;
    uint32_t log_seq = 0;
};

}  // namespace whal_coex_test
