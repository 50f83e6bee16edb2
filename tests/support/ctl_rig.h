// Shared rig of the CTL engine's tests: a board image holding a CTL block
// built with the host's CTL block builder, the engine and the regulatory
// CTL values laid afresh, the PHY's current channel, and the push of a
// block fragment by fragment as the host sends it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/bdf_image.h"
#include "phy/ctl/phyrf_ctl.h"
#include "phy/phyrf/phyrf_afc.h"
#include "phy/phyrf/phyrf_regulatory_ctl.h"
#include "phy/phyrf_reset.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "tests/support/bdf_board_rig.h"
#include "types/wal_channel.h"

namespace ctl_rig {

/* Phy modes by band and width. */
constexpr uint8_t k_mode_5g20 = 16, k_mode_5g80 = 18, k_mode_2g20 = 21;
/* The arena of the push buffer. */
constexpr uint32_t k_push_arena = 3;
/* Channel flag of a home channel. */
constexpr uint32_t k_home = 0x8;

/* Lays the push buffer's arena afresh on memory of its own and forgets
 * the engine (whose push buffer lay in the arena before). */
inline void push_arena_lay()
{
    alignas(64) static uint8_t arena[64u << 10];
    cmnos_allocram_arena_set(k_push_arena, arena, sizeof arena, 8, k_push_arena);
    phyrf_ctl_forget();
}

/* A block with one allowed rule of range id range for region group rg:
 * total power limit total_db, no EIRP or PSD limit, antenna gain only. */
inline host::ctl_block one_rule(uint8_t range, int8_t rg, uint8_t total_db)
{
    host::ctl_block b;
    b.rule(0, range, 1, rg, 0, 0).power_rule(0, 0, 255, total_db, 0, 0);
    return b;
}

class CtlEngine : public bdf_board_rig::BoardData {
protected:
    void SetUp() override
    {
        BoardData::SetUp();
        push_arena_lay();
        phyrf_regulatory_ctl_reset();
        saved_debug_ = *phyrf_reset_GetDebugConfig();
        /* The 6 GHz power type a reset or an AFC response of an earlier
         * test chose: the rules here are of power type 0. */
        saved_power_type6g_ = g_phyrf_power_type6G;
        g_phyrf_power_type6G = 0;
    }
    void TearDown() override
    {
        *phyrf_reset_GetDebugConfig() = saved_debug_;
        g_phyrf_power_type6G = saved_power_type6g_;
        phyrf_ctl_forget();
        phyrf_regulatory_ctl_reset();
        BoardData::TearDown();
    }
    /* A 2.4 + 5 GHz image holding block. */
    void image_with(const host::ctl_block &block)
    {
        use(host::bdf_builder(bdf_board_rig::k_2g | bdf_board_rig::k_5g).ctl(block.bytes()).build());
    }
    /* The CTL region of 5 GHz and 2.4 GHz channels (high nibble of the CTL
     * values). */
    static void regions(uint8_t r5, uint8_t r2, uint8_t r6 = 0)
    {
        const uint8_t rec[2] = {static_cast<uint8_t>(r5 << 4), static_cast<uint8_t>(r2 << 4)};
        phyrf_regulatory_StoreCtlParams(0x1, rec, sizeof rec);
        /* The 6 GHz CTL value comes with a country's 6 GHz domain: set
         * directly here (the rig resets the record). */
        const_cast<phyrf_ctl_state *>(phyrf_regulatory_ctl_state())->ctl6 = static_cast<int8_t>(r6 << 4);
    }
    static wal_channel chan(uint16_t mhz, uint8_t mode, uint32_t flags = k_home, uint16_t centre = 0)
    {
        wal_channel c{};
        c.mhz = mhz;
        c.band_center_freq1 = centre != 0 ? centre : mhz;
        c.phy_mode = mode;
        c.flags = flags;
        return c;
    }
    /* Pushes every fragment of block. */
    static void push(const std::vector<uint8_t> &block)
    {
        for (const std::vector<uint8_t> &f : host::ctl_fragments(block))
            phyrf_ctl_SetCtlTable(static_cast<uint32_t>(f.size()), f.data());
    }

private:
    phyrf_debug_config saved_debug_{};
    uint8_t saved_power_type6g_ = 0;
};

}  // namespace ctl_rig
