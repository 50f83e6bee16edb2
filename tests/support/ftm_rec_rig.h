/*
 * The per-rate test records in process: the factory-test rig with the
 * current chain mask of PHY 0 settable, little-endian word access into a
 * record, and the EVM capture filled frame by frame through the receive
 * path's capture call.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "ftm/ftm_rate_stats.h"
#include "ftm/ftm_test_rec.h"
#include "phy/phyrf_reset.h"
#include "tests/support/ftm_rig.h"
#include "wal/wal_rx_evm.h"

namespace ftm_rec_rig {

inline int32_t word(const uint8_t *r, uint32_t at)
{
    return (int32_t)((uint32_t)r[at] | (uint32_t)r[at + 1] << 8 | (uint32_t)r[at + 2] << 16 |
                     (uint32_t)r[at + 3] << 24);
}
inline void set_word(uint8_t *r, uint32_t at, int32_t v)
{
    for (uint32_t i = 0; i < 4; i++)
        r[at + i] = (uint8_t)((uint32_t)v >> (8 * i));
}

class FtmRecRig : public ftm_rig::FtmRig {
protected:
    void SetUp() override
    {
        FtmRig::SetUp();
        init();
        ftm_TestRecPoolInit();
    }
    /* The current chain mask that the PHY reports. */
    void chains(uint16_t mask) { phyrf_reset_SetChainMask(&phy_, mask, mask); }
    /* n frames of k chains, bytes_per bytes each; frame f's pilot i of
     * chain c is value(f, c, i). */
    template <typename F>
    void capture(uint32_t n, uint32_t k, uint32_t bytes_per, F value)
    {
        wal_rx_evm_start();
        std::vector<uint8_t> p(WAL_EVM_PILOTS * 4);
        for (uint32_t f = 0; f < n; f++) {
            for (uint32_t c = 0; c < 4; c++)
                for (uint32_t i = 0; i < WAL_EVM_PILOTS; i++)
                    p[c * WAL_EVM_PILOTS + i] = value(f, c, i);
            wal_rx_evm_capture(k, bytes_per, p.data());
        }
    }
    /* A receive record hung on slot s. */
    uint8_t *rx_rec(uint32_t s)
    {
        uint8_t *r = ftm_TestRecGet();
        ftmTestStats.rxSlot[s] = r;
        return r;
    }
    const uint8_t *cmd_buf() const { return ftm_unified_cmd_buf(); }
};

}  // namespace ftm_rec_rig
