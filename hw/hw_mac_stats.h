/*
 * The statistics registers of the PCIe radio chip (chips/pcie/mac_stats.h)
 * as a test sets them: plain words of the register file that read back
 * what was written, until the chip is reset.
 *
 * Callers: tests.
 */
#pragma once

#include <cstdint>

#include "chips/pcie/mac_stats.h"
#include "hw/hw_chip.h"

namespace hw_mac_stats {

inline void set_hwq(uint32_t i, uint32_t v)
{
    if (i < MAC_HWQ_CNTS)
        hw_chip::reg_write(MAC_HWQ_CNT(i), v);
}
/* Block i of the soc list (mac false) or of the MAC list. */
inline void set_block(bool mac, uint32_t i, uint32_t counter, uint32_t second)
{
    if (i >= (mac ? MAC_BLKS : SOC_BLKS))
        return;
    const uint32_t base = mac ? MAC_BLK_CNT_BASE : SOC_BLK_CNT_BASE;
    hw_chip::reg_write(BLK_CNT(base, i), counter);
    hw_chip::reg_write(BLK_CNT2(base, i), second);
}
inline void set_hw_counter(uint32_t i, uint32_t v)
{
    if (i < MAC_HW_CNTS)
        hw_chip::reg_write(MAC_HW_CNT(i), v);
}
inline void set_rxpcu_debug(uint32_t a, uint32_t b)
{
    hw_chip::reg_write(RXPCU_DBG_RD0, a);
    hw_chip::reg_write(RXPCU_DBG_RD1, b);
}
/* The SFM's three counter registers, whole words (the firmware masks them). */
inline void set_sfm(uint32_t a, uint32_t b, uint32_t c)
{
    hw_chip::reg_write(MAC_SFM_CNT0, a);
    hw_chip::reg_write(MAC_SFM_CNT1, b);
    hw_chip::reg_write(MAC_SFM_CNT2, c);
}
/* The head and tail pointers a hardware-owned ring reads. */
inline void set_srng_ptrs(uint32_t ring, uint32_t hp, uint32_t tp)
{
    if (ring >= SRNG_HW_RINGS)
        return;
    hw_chip::reg_write(SRNG_HW_HP(ring), hp);
    hw_chip::reg_write(SRNG_HW_TP(ring), tp);
}
/* Every statistics register back to 0. */
inline void clear()
{
    for (uint32_t i = 0; i < MAC_HWQ_CNTS; i++)
        set_hwq(i, 0);
    for (uint32_t i = 0; i < SOC_BLKS; i++)
        set_block(false, i, 0, 0);
    for (uint32_t i = 0; i < MAC_BLKS; i++)
        set_block(true, i, 0, 0);
    for (uint32_t i = 0; i < MAC_HW_CNTS; i++)
        set_hw_counter(i, 0);
    set_rxpcu_debug(0, 0);
    set_sfm(0, 0, 0);
    for (uint32_t i = 0; i < SRNG_HW_RINGS; i++)
        set_srng_ptrs(i, 0, 0);
}

}  // namespace hw_mac_stats
