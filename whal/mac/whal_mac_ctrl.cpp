/*
 * The MAC's small controls (see whal_mac_ctrl.h).  A write to a bit or a
 * field keeps the register's other bits.
 */
#include "whal/whal_mac_ctrl.h"

#include "chips/int/mac.h"
#include "hw/hwio.h"
#include "phy/phyrf_bb.h"
#include "whal/whal_dev.h"

namespace {

constexpr uint32_t WHAL_MAC_MODE_REG = MAC_STA_ADDR0_HI_OFF, WHAL_MAC_MODE_BIT = 1u << 16;
constexpr uint32_t WHAL_MAC_MODE_ON = 2;
constexpr uint32_t WHAL_TXPCU_MISC = 0xF030;
constexpr uint32_t WHAL_TXPCU_VALUE = MAC_TXPCU_RESP_VALUE_OFF, WHAL_TXPCU_VALUE2 = MAC_RXPCU_RESP_VALUE_OFF;
constexpr uint32_t WHAL_TXPCU_VALUE_MIN = 0x1000000;
constexpr uint32_t WHAL_WIN1B0 = 0x1B0;
constexpr uint32_t WHAL_MLO_TBL_LO = 0xCE0C, WHAL_MLO_TBL_HI = 0xCE10;
constexpr uint32_t WHAL_MLO_TBL_CTRL = 0xCCBC;
constexpr uint32_t WHAL_MLO_TBL_W0 = 0xCE04, WHAL_MLO_TBL_W1 = 0xCE08;
constexpr uint32_t WHAL_MLO_TBL_FILL = 0x11111111u;

/* The BSS enable bits, in the order they are written. */
struct bss_bit {
    uint32_t off;
    uint32_t bit;
};
constexpr bss_bit k_bss_bits[] = {
    {0xC678, 27},
    {0xC04C, 31},
    {0xC678, 0},
    {0xC9E0, 1},
    {0xC9DC, 9},
    {0xC29C, 31},
};

void put_bits(uintptr_t regs, uint32_t off, uint32_t mask, uint32_t value)
{
    if (regs != 0)
        hwio_write_masked((uint32_t)regs + off, mask, value & mask);
}

void put_bit(uintptr_t regs, uint32_t off, uint32_t bit, uint32_t on)
{
    put_bits(regs, off, 1u << bit, on != 0 ? 1u << bit : 0u);
}

void keep_flag(uint32_t mac_id, uint8_t flag, uint32_t on)
{
    whal_reset_state *st = whal_reset_state_get(mac_id);
    if (st == nullptr)
        return;
    st->flags = (uint8_t)(on != 0 ? st->flags | flag : st->flags & ~flag);
}

}  // namespace

void whal_set_mac_mode(whal_dev *whal, uint32_t mode)
{
    if (whal == nullptr)
        return;
    put_bits(whal->regs, WHAL_MAC_MODE_REG, WHAL_MAC_MODE_BIT, mode == WHAL_MAC_MODE_ON ? WHAL_MAC_MODE_BIT : 0u);
    whal->mode = mode;
    if (whal_reset_state *st = whal_reset_state_get(whal->mac_id))
        st->state = mode;
}

void whal_set_bss_ctrl(whal_dev *whal, uint32_t on)
{
    if (whal == nullptr)
        return;
    keep_flag(whal->mac_id, WHAL_RESET_FLAG_BSS_CTRL, on);
    for (const bss_bit &b : k_bss_bits)
        put_bit(whal->regs, b.off, b.bit, on);
}

void whal_set_txpcu_bit4(uint32_t mac_id, uintptr_t regs, uint32_t on)
{
    put_bit(regs, WHAL_TXPCU_MISC, 4, on);
    keep_flag(mac_id, WHAL_RESET_FLAG_TXPCU_BIT4, on);
}

void whal_set_txpcu_value(whal_dev *whal, uint32_t mac_id, uint32_t value)
{
    if (whal_reset_state *st = whal_reset_state_get(mac_id))
        st->txpcu_value = value;
    if (whal == nullptr || value < WHAL_TXPCU_VALUE_MIN)
        return;
    put_bit(whal->regs, WHAL_TXPCU_VALUE, 31, 1);
    put_bits(whal->regs, WHAL_TXPCU_VALUE, 0xFFFFFFu, value);
    put_bits(whal->regs, WHAL_TXPCU_VALUE, 3u << 24, 3u << 24);
    put_bits(whal->regs, WHAL_TXPCU_VALUE2, 0xFFFFFFu, value);
}

void whal_set_txpcu_bits(whal_dev *whal, uint32_t a, uint32_t b)
{
    if (whal == nullptr)
        return;
    for (uint32_t bit = 17; bit >= 11; bit--)
        put_bit(whal->regs, WHAL_TXPCU_MISC, bit, (b >> (bit - 11)) & 1u);
    hcaBbCmdSel_reset_507(whal->phy_ctx, a, 1);
}

void whal_apply_win1b0_cfg(whal_dev *whal, const whal_reset_state *rec)
{
    if (whal == nullptr || rec == nullptr || rec->win1b0_valid == 0)
        return;
    put_bits(whal->regs, WHAL_WIN1B0, 0x1FFu, rec->win1b0_value);
}

/* The table's address is a 40-bit bus address like every other one the
 * MAC is given: bits 32-39 are the low byte of the high word. */
void whal_set_mlo_table_addr(whal_dev *whal, uint32_t ignored, uint32_t low, uint32_t high)
{
    (void)ignored;
    if (whal == nullptr || whal->mlo_hw == 0 || whal->regs == 0)
        return;
    hwio_write((uint32_t)whal->regs + WHAL_MLO_TBL_LO, low);
    put_bits(whal->regs, WHAL_MLO_TBL_HI, 0xFFu, high);
    put_bit(whal->regs, WHAL_MLO_TBL_HI, 16, 1);
    put_bit(whal->regs, WHAL_MLO_TBL_CTRL, 12, 0);
    hwio_write((uint32_t)whal->regs + WHAL_MLO_TBL_W0, WHAL_MLO_TBL_FILL);
    hwio_write((uint32_t)whal->regs + WHAL_MLO_TBL_W1, WHAL_MLO_TBL_FILL);
}

void whal_mac_reg_byte_write(whal_dev *whal, uint32_t off, uint32_t lane, uint32_t value)
{
    if (whal == nullptr || whal->regs == 0 || lane > 3)
        return;
    hwio_write_masked((uint32_t)whal->regs + off, 0xFFu << (8 * lane), (value & 0xFFu) << (8 * lane));
}
