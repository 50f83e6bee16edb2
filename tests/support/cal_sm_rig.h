// Shared builders of the calibration state machine tests: a transceiver
// stand-in in the component table's transceiver slot that keeps the
// calibration commands it receives (id and the request they point at) and
// answers each id what the test scripted (1 by default, success) after the
// virtual time the test gives it, and the
// state machine, statistics and current channel as a fresh image has them,
// on the virtual clock, with a board that enables calibration on 2.4 GHz
// and the PHY's fast-channel-switch control asking for calibration.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "host/bdf_image.h"
#include "kora/kora_sim.h"
#include "phy/hca_HwComponent.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/phyrf/phyrf_cal_sm_v3.h"
#include "phy/phyrf/phyrf_cal_v3.h"
#include "phy/phyrf_bdf_view.h"
#include "phy/phyrf_cal_fcs.h"
#include "phy/phyrf_cal_stats.h"
#include "phy/phyrf_caldb.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_hds_engine.h"

namespace cal_sm_rig {

struct trx_cmd {
    uint32_t id;
    hcaCalContext req; /* the request the first argument points at */
};

class scripted_trx final : public HcaHwComponent {
public:
    scripted_trx() : held_(hcaComponentTable[HCA_COMP_TRX]) { hcaComponentTable[HCA_COMP_TRX] = this; }
    ~scripted_trx() override
    {
        if (hcaComponentTable[HCA_COMP_TRX] == this)
            hcaComponentTable[HCA_COMP_TRX] = held_;
    }
    scripted_trx(const scripted_trx &) = delete;
    scripted_trx &operator=(const scripted_trx &) = delete;

    void answer(uint32_t id, uint32_t value) { answers_[id] = value; }
    /* Each command of id takes us microseconds of the virtual clock. */
    void spend(uint32_t id, uint32_t us) { spend_[id] = us; }
    /* The calibration commands (0x11000 to 0x1102A) received, in order. */
    std::vector<trx_cmd> cmds;
    std::vector<uint32_t> others;

    uint32_t processCmd(hcaCmdFrame *f) override
    {
        if (f->cmdId >= 0x11000u && f->cmdId <= 0x1102Au) {
            trx_cmd c{f->cmdId, {}};
            if (f->argBytes >= 4 && f->args[0] != 0)
                std::memcpy(&c.req, reinterpret_cast<const void *>((uintptr_t)f->args[0]), sizeof c.req);
            cmds.push_back(c);
        } else {
            others.push_back(f->cmdId);
        }
        const auto t = spend_.find(f->cmdId);
        if (t != spend_.end())
            kora_sim::advance_ticks((uint64_t)t->second * 192u / 10u); /* 19.2 ticks per us */
        const auto a = answers_.find(f->cmdId);
        return a != answers_.end() ? a->second : 1u;
    }
    uint32_t queryPair(uint32_t, uint32_t *out0, uint32_t *out1) override
    {
        *out0 = *out1 = 0;
        return 1;
    }
    std::vector<uint32_t> ids() const
    {
        std::vector<uint32_t> v;
        for (const auto &c : cmds)
            v.push_back(c.id);
        return v;
    }

private:
    HcaHwComponent *held_;
    std::map<uint32_t, uint32_t> answers_;
    std::map<uint32_t, uint32_t> spend_;
};

/* The state machine, the statistics and the current context as a fresh
 * image has them, on a 2437 MHz current channel and with no calibration
 * database loaded; restored at the end. */
class fresh {
public:
    fresh()
        : saved_chan_(phyrf_cs_state_get()->cur_chan), saved_ctx_(phyrf_curCallingCtx),
          saved_clock_(kora_sim::virtual_clock()), saved_db_(caldb_tempBinFile), saved_db_len_(caldb_tempBinLen)
    {
        kora_sim::set_virtual_clock(true);
        caldb_tempBinFile = nullptr;
        caldb_tempBinLen = 0;
        phyrf_cal_sm_Reset();
        phyrf_cal_stats_forget();
        wal_channel &c = phyrf_cs_state_get()->cur_chan;
        c = wal_channel{};
        c.mhz = 2437;
        c.band_center_freq1 = 2437;
        c.phy_mode = 3;
        img_ = host::bdf_default_image();
        allow(true);
        saved_fcs_ = *phyrf_cal_FcsCtl(0);
        if (saved_fcs_.doCalFlag != nullptr)
            for (uint32_t i = 0; i < 6; i++)
                saved_flags_[i] = *flag(i);
        phyrf_cal_InitFcsCtl(0);
        *phyrf_cal_FcsCtl(0)->doCalFlag = 1;
    }
    /* The board's calibration enable of the 2.4 GHz band. */
    void allow(bool on)
    {
        img_[host::bdf_band_offset(1, host::bdf_band::b2g) + PHYRF_BDF_CAL_ENABLE_2G] = on ? 1 : 0;
        phyrf_bdf_view_override(img_.data(), (uint32_t)img_.size());
    }
    ~fresh()
    {
        phyrf_cal_sm_Reset();
        phyrf_cal_stats_forget();
        phyrf_cs_state_get()->cur_chan = saved_chan_;
        phyrf_curCallingCtx = saved_ctx_;
        caldb_tempBinFile = saved_db_;
        caldb_tempBinLen = saved_db_len_;
        kora_sim::set_virtual_clock(saved_clock_);
        phyrf_bdf_view_override(nullptr, 0);
        *phyrf_cal_FcsCtl(0) = saved_fcs_;
        if (saved_fcs_.doCalFlag != nullptr)
            for (uint32_t i = 0; i < 6; i++)
                *flag(i) = saved_flags_[i];
    }
    fresh(const fresh &) = delete;
    fresh &operator=(const fresh &) = delete;

    static phyrf_phy_ctx *phy() { return phyrf_GetPhyCtx(0); }
    static uint32_t counter(uint32_t ctx, uint32_t type, phyrf_cal_stats_ctr k)
    {
        return phyrf_cal_stats_get(0)->ctr.cnt[ctx][type][k];
    }

private:
    wal_channel saved_chan_;
    uint8_t saved_ctx_;
    bool saved_clock_;
    uint8_t *saved_db_;
    uint32_t saved_db_len_;
    std::vector<uint8_t> img_;
    static uint8_t *flag(uint32_t i)
    {
        phyrf_fcs_ctl *f = phyrf_cal_FcsCtl(0);
        uint8_t *const all[] = {
            f->doCalFlag, f->doCalFlagRxDCO, f->doCalFlagCombIQ, f->doCalFlagPdc, f->doCalFlagRxSpur, f->doCalFlagPdet};
        return all[i];
    }
    uint8_t saved_flags_[6] = {};
    phyrf_fcs_ctl saved_fcs_{};
};

}  // namespace cal_sm_rig
