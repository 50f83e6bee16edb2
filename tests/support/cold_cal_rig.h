/*
 * The cold calibration's and the regeneration's neighbours for tests: a
 * cal data area lent to the platform, PHY 0 with a MAC handle, the board
 * data's list settings and calibration time-out as a test chooses them,
 * and a WAL double whose
 * pdev keeps a current channel that every reset moves (so a test sees
 * which channel is in use at the end), whose resets take the virtual
 * time a test gives them, and that records the resets, the PHY power and
 * the home-channel records in order.
 */
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "phy/phyrf_caldb.h"
#include "phy/phyrf_caldb_testing.h"
#include "phy/phyrf_cbc.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_init.h"
#include "phy/phyrf_reset.h"
#include "platform/hostdata/platform_bdf_and_cal.h"
#include "platform/hostdata/platform_bdf_and_cal_testing.h"
#include "platform/platform_init.h"

namespace cold_cal_rig {

/* One call the WAL double saw: "reset", "off", "on", "home0", "home1". */
struct wal_call {
    std::string what;
    uint32_t mhz;
    uint32_t args[4]; /* a reset's switch type, flags, cause, reason */
    uint8_t profile;  /* the calibration profile in force during the call */
    void *mac = nullptr; /* a reset's MAC handle */
};

struct board {
    uint8_t list_flag = 0;
    uint8_t repeat = 0;
    uint32_t has_6g = 0;
    uint32_t skip_regen = 0;
    uint32_t persistent = 0;                           /* the cal DB persistence setting answers 1 */
    uint32_t cal_timeout = 0xFFFFFFFFu;                /* the calibration time-out setting (ms; all ones: none) */
    uint32_t reset_us = 0;                             /* µs of the virtual clock each reset takes */
    std::vector<uint16_t> lists[PHYRF_CBC_MODE_LISTS]; /* the board's entries per list */
};

inline board &the_board()
{
    static board b;
    return b;
}
inline std::vector<wal_call> &calls()
{
    static std::vector<wal_call> c;
    return c;
}
inline wal_channel &pdev_chan()
{
    static wal_channel c;
    return c;
}
inline int &pdev_marker()
{
    static int m;
    return m;
}
inline bool &no_pdev()
{
    static bool b;
    return b;
}

inline const phyrf_cbc_wal_ops &wal_double()
{
    static const phyrf_cbc_wal_ops ops = {
        [](void *mac, const wal_channel *c, uint32_t a, uint32_t b, uint32_t cause, uint32_t reason) -> uint32_t {
            calls().push_back({"reset", c->mhz, {a, b, cause, reason}, calProfile, mac});
            pdev_chan() = *c;
            if (the_board().reset_us != 0)
                kora_sim::advance_ticks((uint64_t)the_board().reset_us * 192u / 10u); /* 19.2 ticks per µs */
            return 0;
        },
        [](uint32_t) {
            calls().push_back({"off", 0, {}, calProfile});
        },
        [](uint32_t) {
            calls().push_back({"on", 0, {}, calProfile});
        },
        [](uint32_t) -> void * { return no_pdev() ? nullptr : &pdev_marker(); },
        [](void *, const wal_channel *c, uint32_t flag) {
            calls().push_back({flag ? "home1" : "home0", c->mhz, {}, calProfile});
        },
        [](void *, wal_channel *out) { *out = pdev_chan(); },
    };
    return ops;
}

inline const phyrf_cbc_bdf_ops &board_ops()
{
    static const phyrf_cbc_bdf_ops ops = {
        [](phyrf_phy_ctx *) { return the_board().list_flag; },
        [](phyrf_phy_ctx *) { return the_board().repeat; },
        [](phyrf_phy_ctx *, uint16_t *list, uint32_t m, uint32_t n) {
            const std::vector<uint16_t> &v = the_board().lists[m];
            for (uint32_t i = 0; i < n && i < v.size(); i++)
                list[i] = v[i];
        },
        [](phyrf_phy_ctx *) { return the_board().has_6g; },
        [](uint32_t kind) -> uint32_t {
            if (kind == PHYRF_CBC_SETTING_SKIP_REGEN && the_board().skip_regen)
                return 1u;
            if (kind == PHYRF_CBC_SETTING_PERSISTENT && the_board().persistent)
                return 1u;
            if (kind == PHYRF_CBC_SETTING_CAL_TIMEOUT)
                return the_board().cal_timeout;
            return 0xFFFFFFFFu;
        },
    };
    return ops;
}

/* Lays the neighbours; the area is len bytes (the cal DB's size when 0). */
class ColdCalRig : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_clock_ = kora_sim::virtual_clock();
        phyrf_cbc_reset();
        phyrf_caldb_test_reset();
        platform_bdf_cal_reset();
        the_board() = board{};
        calls().clear();
        no_pdev() = false;
        pdev_chan() = wal_channel{};
        pdev_chan().mhz = 2437;
        pdev_chan().band_center_freq1 = 2437;
        g_phyrf_cbc_bdf_ops = board_ops();
        phyrf_cbc_wal_ops_register(&wal_double());
        g_plat_bdf_cal_ops = {
            [](uint32_t, uint32_t, uint32_t) { return 1u; }, [](uint32_t) { return 1u; }, [](uint32_t) {}};
        phy_ = phyrf_GetPhyCtx(0);
        saved_phy_ = *phy_;
        phy_->pMacHandle = &pdev_marker();
        limits_ = *phyrf_reset_struct_get()->pFreqLimits;
        caps_ = *phyrf_reset_struct_get()->pDevCapsStruct;
        phyrf_reset_struct_get()->pDevCapsStruct->boardOpFlags = 3;
        phyrf_reset_struct_get()->pDevCapsStruct->own_limits = &own_limits();
        set_limits(2300, 2500, 4900, 7200);
    }
    void TearDown() override
    {
        *phy_ = saved_phy_;
        *phyrf_reset_struct_get()->pFreqLimits = limits_;
        *phyrf_reset_struct_get()->pDevCapsStruct = caps_;
        phyrf_cbc_wal_ops_register(nullptr);
        phyrf_cbc_reset();
        phyrf_caldb_test_reset();
        platform_bdf_cal_reset();
        phyrf_init_SetPhyRfMode(0);
        if (pump_.joinable()) {
            pump_stop_ = true;
            pump_.join();
        }
        kora_sim::set_virtual_clock(saved_clock_);
    }
    /* Runs the calibration on the virtual clock, where the resets move
     * the time by reset_us each and the run's own sleeps (before and after
     * the passes) are woken by a pump that moves the clock to each due
     * time the image waits for.  The pump stops when the rig is torn
     * down. */
    void on_virtual_clock()
    {
        kora_sim::set_virtual_clock(true);
        if (pump_.joinable())
            return;
        pump_stop_ = false;
        pump_ = std::thread([this] {
            while (!pump_stop_) {
                uint64_t due = 0;
                const uint64_t now = kora_timer_get_ticks_slow();
                if (kora_sim::next_deadline(&due) && due > now)
                    kora_sim::advance_ticks(due - now);
                std::this_thread::yield();
            }
        });
    }
    /* The radio's own band limits, which the channel checks use. */
    static phyrf_freq_limits &own_limits()
    {
        static phyrf_freq_limits l;
        return l;
    }
    static void set_limits(uint32_t lo2, uint32_t hi2, uint32_t lo5, uint32_t hi5)
    {
        phyrf_freq_limits *l = &own_limits();
        l->lo2g = (uint16_t)lo2;
        l->hi2g = (uint16_t)hi2;
        l->lo5g = (uint16_t)lo5;
        l->hi5g = (uint16_t)hi5;
    }
    /* Lends an area of len bytes (the cal DB's size when 0). */
    void lend(uint32_t len = 0)
    {
        area_.assign(len != 0 ? len : phyrf_caldb_GetCalDbSize(), 0);
        platform_cal_area_set((uint32_t)(uintptr_t)area_.data(), (uint32_t)area_.size());
    }
    /* The cal DB as the cold calibration left it in the area. */
    uint32_t word(uint32_t at) const
    {
        uint32_t w;
        memcpy(&w, &area_[at], 4);
        return w;
    }
    uint16_t synopsis_freq(uint32_t i) const
    {
        const uint32_t at = PHYRF_CALDB_SYNOPSIS_OFF + i * PHYRF_CALDB_SYNOPSIS_ENTRY;
        return (uint16_t)(area_[at] | area_[at + 1] << 8);
    }
    std::vector<uint32_t> listed() const
    {
        std::vector<uint32_t> f;
        for (uint32_t i = 0; i < phyrf_cbc_CalChCount(); i++)
            f.push_back(phyrf_cbc_CalChList()[i].freq);
        return f;
    }
    std::vector<uint32_t> resets() const
    {
        std::vector<uint32_t> f;
        for (const wal_call &c : calls())
            if (c.what == "reset")
                f.push_back(c.mhz);
        return f;
    }

    phyrf_phy_ctx *phy_ = nullptr;
    phyrf_phy_ctx saved_phy_{};
    phyrf_freq_limits limits_{};
    phyrf_dev_caps caps_{};
    std::vector<uint8_t> area_;
    bool saved_clock_ = false;
    std::thread pump_;
    std::atomic<bool> pump_stop_{false};
};

}  // namespace cold_cal_rig
