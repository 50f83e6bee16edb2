/*
 * The WHAL soc context, the hardware link ids of the MACs, and the per-MAC
 * locks.
 *
 * The soc context is one static array of handles, one per MAC of the
 * image, indexed by MAC id.  whal_attach fills it and the link table once,
 * before any WLAN thread calls into WHAL; afterwards every thread reads
 * them without a lock.
 *
 * Locks: each MAC has a MAC mutex (whole sequences: MAC reset, channel
 * change, platform freeze) and a register lock (read-modify-write register
 * sequences, multi-word counter reads).  Both are recursive, so a holder
 * may call WHAL functions that take the same lock again.  A thread that
 * needs both takes the MAC mutex first; the release order is free.  The
 * reset module initialises both at attach (whal_reset_state_alloc).
 *
 * Below the locks: the MAC's addresses, its PHY forwards and the MAC
 * settings of the pdev parameters.  Every setter the MAC reset re-applies
 * writes its registers and the MAC's reset-state record together (the
 * reset calls it again with the kept value).  They run on the WAL's thread
 * or from the MAC reset, which holds both locks; the receive address
 * slots and the NAV override mode take the register lock themselves.
 */
#include "whal/whal_dev.h"

#include "platform/cmnos/cmnos_assert.h"

namespace {

whal_dev g_whal_soc_ctx[WHAL_MAX_MACS];

/* MAC id of each hardware link, WHAL_HW_LINK_NONE for links of others. */
uint8_t g_whal_hw_link_map[WHAL_HW_LINKS] = {WHAL_HW_LINK_NONE, WHAL_HW_LINK_NONE,
                                             WHAL_HW_LINK_NONE, WHAL_HW_LINK_NONE,
                                             WHAL_HW_LINK_NONE, WHAL_HW_LINK_NONE};

kora_mutex_t g_whal_reg_lock[WHAL_MAX_MACS];
kora_mutex_t g_whal_mac_mutex[WHAL_MAX_MACS];

}  // namespace

whal_dev *whal_get_soc_ctx(void)
{
    return &g_whal_soc_ctx[0];
}

uint8_t whal_get_chip_id(uint32_t mac_id)
{
    if (mac_id != 0)
        A_ASSERT_AT(0, 46);
    return g_whal_soc_ctx[0].hw_link_id;
}

uint8_t whal_get_hw_link_id(uint32_t hw_link_id)
{
    if (hw_link_id >= WHAL_HW_LINKS)
        A_ASSERT_AT(0, 55);
    return g_whal_hw_link_map[hw_link_id];
}

void whal_hw_link_map_clear(void)
{
    for (uint32_t n = 0; n < WHAL_HW_LINKS; n++)
        g_whal_hw_link_map[n] = WHAL_HW_LINK_NONE;
}

void whal_hw_link_map_init(void)
{
    whal_hw_link_map_clear();
    for (uint32_t m = 0; m < WHAL_MAX_MACS; m++) {
        uint8_t link = g_whal_soc_ctx[m].hw_link_id;
        /* The attach only stores link ids 0..5; anything else would index
         * past the table, so it simply maps no link. */
        if (link < WHAL_HW_LINKS)
            g_whal_hw_link_map[link] = (uint8_t)m;
    }
}

/* ---- locks ------------------------------------------------------------------------ */

kora_mutex_t *whal_reg_lock_get(uint32_t mac_id)
{
    A_ASSERT(mac_id < WHAL_MAX_MACS);
    return &g_whal_reg_lock[mac_id];
}

kora_mutex_t *whal_mac_mutex_get(uint32_t mac_id)
{
    A_ASSERT(mac_id < WHAL_MAX_MACS);
    return &g_whal_mac_mutex[mac_id];
}

void whal_lock(uint32_t mac_id)
{
    kora_rmutex_lock(whal_reg_lock_get(mac_id));
}

void whal_unlock(uint32_t mac_id)
{
    kora_rmutex_unlock(whal_reg_lock_get(mac_id));
}

void whal_mac_mutex_lock_by_id(uint32_t mac_id)
{
    kora_rmutex_lock(whal_mac_mutex_get(mac_id));
}

void whal_mac_mutex_unlock_by_id(uint32_t mac_id)
{
    kora_rmutex_unlock(whal_mac_mutex_get(mac_id));
}

/* ---- MAC set-up the WAL attach programs ------------------------------------------ */

#include <cstring>

#include "platform/log/wlan_log.h"

#define WHAL_MGMT_LOG_MODULE 7u
#define WHAL_MGMT_LOG_INFO 2u

static whal_mac_cfg whal_mac_cfgs[WHAL_MAX_MACS];

whal_mac_cfg *whal_mac_cfg_get(uint32_t mac_id)
{
    return mac_id < WHAL_MAX_MACS ? &whal_mac_cfgs[mac_id] : nullptr;
}

static whal_mac_cfg *whal_mac_cfg_of(const whal_dev *whal)
{
    return whal != nullptr ? whal_mac_cfg_get(whal->mac_id) : nullptr;
}

void whal_cur_chan_set(whal_dev *whal, const void *chan, uint32_t bytes)
{
    whal_mac_cfg *c = whal_mac_cfg_of(whal);
    if (c == nullptr)
        return;
    memset(c->cur_chan, 0, sizeof(c->cur_chan));
    memcpy(c->cur_chan, chan, bytes < WHAL_CUR_CHAN_BYTES ? bytes : WHAL_CUR_CHAN_BYTES);
}

/* The following keep what they were given; no register is written. */
void whal_rx_enable(whal_dev *whal, uint32_t on)
{
    if (whal_mac_cfg *c = whal_mac_cfg_of(whal))
        c->rx_enabled = on;
}

void whal_addr_filter_set(whal_dev *whal, uint32_t mode, const uint8_t addr[6])
{
    if (whal_mac_cfg *c = whal_mac_cfg_of(whal)) {
        c->filter_mode = mode;
        memcpy(c->filter_addr, addr, 6);
    }
}

void whal_restore_ext_cfg(whal_dev *whal, uint32_t mac_id, uint32_t value)
{
    if (whal_mac_cfg *c = whal_mac_cfg_get(whal != nullptr ? whal->mac_id : mac_id))
        c->ext_cfg = value;
}

void whal_step_set(whal_dev *whal, uint32_t index, uint32_t word)
{
    whal_mac_cfg *c = whal_mac_cfg_of(whal);
    if (c != nullptr && index < WHAL_STEP_WORDS)
        c->step_word[index] = word;
}

void whal_step_base_set(whal_dev *whal, uint16_t base0, uint16_t base1, uint16_t step)
{
    if (whal_mac_cfg *c = whal_mac_cfg_of(whal)) {
        c->step_base[0] = base0;
        c->step_base[1] = base1;
        c->step = step;
    }
}

void whal_cfg_rec_set(whal_dev *whal, void *rec)
{
    if (whal_mac_cfg *c = whal_mac_cfg_of(whal))
        c->cfg_rec = rec;
}

/* ---- receive addresses ---------------------------------------------------------- */

#include "hw/hwio.h"

namespace {

uint32_t addr_lo(const uint8_t a[6])
{
    return (uint32_t)a[0] | (uint32_t)a[1] << 8 | (uint32_t)a[2] << 16 | (uint32_t)a[3] << 24;
}

uint32_t addr_hi(const uint8_t a[6])
{
    return (uint32_t)a[4] | (uint32_t)a[5] << 8;
}

}  // namespace

namespace {

void write_addr_slot(whal_dev *whal, uint32_t slot, const uint8_t addr[6])
{
    const uint32_t lo = (uint32_t)whal->regs + WHAL_STA_ADDR_LO_OFS(slot);
    const uint32_t hi = (uint32_t)whal->regs + WHAL_STA_ADDR_HI_OFS(slot);
    hwio_write(lo, addr_lo(addr));
    hwio_write(hi, (hwio_read(hi) & 0xFFFF0000u) | addr_hi(addr));
}

}  // namespace

void whal_set_addr_slot(whal_dev *whal, uint32_t slot, const uint8_t addr[6])
{
    if (whal == nullptr || slot >= WHAL_STA_ADDR_SLOTS)
        return;
    if (whal_reset_state *st = whal_reset_state_get(whal->mac_id))
        memcpy(st->addr_slot[slot], addr, 6);
    if (whal->regs == 0)
        return;
    whal_lock(whal->mac_id);
    write_addr_slot(whal, slot, addr);
    whal_unlock(whal->mac_id);
}

void whal_reapply_addr_slots(whal_dev *whal)
{
    if (whal == nullptr || whal->regs == 0)
        return;
    const whal_reset_state *st = whal_reset_state_get(whal->mac_id);
    if (st == nullptr)
        return;
    whal_lock(whal->mac_id);
    for (uint32_t slot = 0; slot < WHAL_STA_ADDR_SLOTS; slot++)
        write_addr_slot(whal, slot, st->addr_slot[slot]);
    whal_unlock(whal->mac_id);
}

void whal_sta_addr_set(whal_dev *whal, uint32_t slot, const uint8_t addr[6]) { whal_set_addr_slot(whal, slot, addr); }

namespace {

/* Keeps a 6-byte address in the reset state's field (kept_of picks it)
 * and writes it into a low and a high register, whole words. */
void set_addr_pair(whal_dev *whal, uint8_t *(*kept_of)(whal_reset_state *), uint32_t lo_ofs, uint32_t hi_ofs,
                   const uint8_t addr[6])
{
    if (whal == nullptr || addr == nullptr)
        return;
    if (whal_reset_state *st = whal_reset_state_get(whal->mac_id))
        memcpy(kept_of(st), addr, 6);
    if (whal->regs == 0)
        return;
    hwio_write((uint32_t)whal->regs + lo_ofs, addr_lo(addr));
    hwio_write((uint32_t)whal->regs + hi_ofs, addr_hi(addr));
}

}  // namespace

void whal_set_mac_addr(whal_dev *whal, const uint8_t addr[6])
{
    set_addr_pair(
        whal, [](whal_reset_state *st) { return st->mac_addr; }, WHAL_ADDR_MASK_LO_OFS, WHAL_ADDR_MASK_HI_OFS, addr);
}

void whal_set_addr_b(whal_dev *whal, const uint8_t addr[6])
{
    set_addr_pair(
        whal, [](whal_reset_state *st) { return st->addr_b; }, WHAL_ADDR_B_LO_OFS, WHAL_ADDR_B_HI_OFS, addr);
}

/* Counts the programming; the MLO block's mask register is not written. */
void whal_mlo_partner_mask(whal_dev *whal)
{
    if (whal_mac_cfg *c = whal_mac_cfg_of(whal))
        c->partner_mask_writes++;
}

/* ---- PHY forwards ------------------------------------------------------------------ */

#include "phy/phyrf_bb.h"
#include "phy/phyrf_ctx.h"

namespace {

uint32_t g_whal_phy_cmds[WHAL_MAX_MACS];

}  // namespace

void whal_reset_phy_cmd(whal_dev *whal, uint32_t tx, uint32_t rx)
{
    if (whal == nullptr || whal->mac_id >= WHAL_MAX_MACS || whal->phy_ctx == nullptr)
        return;
    phyrf_reset_chan_cmd(whal->phy_ctx, tx, rx);
    g_whal_phy_cmds[whal->mac_id]++;
}

void whal_get_chainmask(whal_dev *whal, uint16_t *tx, uint16_t *rx)
{
    if (whal == nullptr || whal->phy_ctx == nullptr) {
        if (tx != nullptr)
            *tx = 0;
        if (rx != nullptr)
            *rx = 0;
        return;
    }
    phyrf_reset_GetCurChanParams(whal->phy_ctx, tx, rx);
}

static uint32_t g_whal_num_macs = 1;

void whal_set_num_macs(uint32_t count)
{
    if (count == 0 || count > WHAL_SOC_HW_MACS) {
        cmnos_error_trace_record();
        return;
    }
    g_whal_num_macs = count;
    WLAN_LOG(WHAL_MGMT_LOG_MODULE, WHAL_MGMT_LOG_INFO, "whal_set_num_macs: num_macs = %d", count);
}

uint32_t whal_get_num_macs(void) { return g_whal_num_macs; }

uint32_t whal_reset_phy_cmd_count(const whal_dev *whal)
{
    return whal != nullptr && whal->mac_id < WHAL_MAX_MACS ? g_whal_phy_cmds[whal->mac_id] : 0;
}

void whal_phy_cmd_90a(whal_dev *whal)
{
    if (whal != nullptr && whal->phy_ctx != nullptr)
        hcaBbCmd_phy_90A(whal->phy_ctx, 0, 0, 64);
}

/* ---- MAC settings of the pdev parameters ------------------------------------------ */

namespace {

/* NAV override register of the MAC window. */
constexpr uint32_t WHAL_NAV_OVERRIDE_REG = 0x17698;
constexpr uint32_t WHAL_NAV_OVERRIDE_EN = 0x1u;
constexpr uint32_t WHAL_NAV_OVERRIDE_MODE_SHIFT = 9;
constexpr uint32_t WHAL_NAV_OVERRIDE_VALUE_SHIFT = 11;
constexpr uint32_t WHAL_NAV_OVERRIDE_KEEP = ~0x7FFFFFFu; /* bits 27-31 */
/* Cleared with NAV override mode 0. */
constexpr uint32_t WHAL_NAV_OVERRIDE_AUX_REG = 0x1503C;
/* Inter-frame register: the reset-mode fields and the IFS increments. */
constexpr uint32_t WHAL_IFS_REG = 0xF000;
constexpr uint32_t WHAL_IFS_ADD_MAX = 63;

whal_mac_param_rec g_whal_mac_params[WHAL_MAX_MACS];

whal_mac_param_rec *params_of(const whal_dev *whal)
{
    return whal != nullptr && whal->mac_id < WHAL_MAX_MACS ? &g_whal_mac_params[whal->mac_id] : nullptr;
}

}  // namespace

whal_mac_param_rec *whal_mac_param_get(uint32_t mac_id)
{
    return mac_id < WHAL_MAX_MACS ? &g_whal_mac_params[mac_id] : nullptr;
}

void whal_set_tx_power_limit(whal_dev *whal, uint32_t limit, uint32_t is_2g)
{
    if (whal_mac_param_rec *p = params_of(whal))
        p->tx_power_limit[is_2g != 0 ? 1 : 0] = limit;
}

void whal_mac_param_set(whal_dev *whal, uint32_t value)
{
    if (whal_mac_param_rec *p = params_of(whal))
        p->mac_param = value;
}

namespace {

whal_reset_state *kept_of(const whal_dev *whal)
{
    return whal != nullptr ? whal_reset_state_get(whal->mac_id) : nullptr;
}

/* The NAV override register as the MAC holds it; without a register
 * window, the value last kept. */
uint32_t nav_read(const whal_dev *whal, const whal_reset_state *st)
{
    if (whal->regs != 0)
        return hwio_read((uint32_t)whal->regs + WHAL_NAV_OVERRIDE_REG);
    return st != nullptr ? st->nav_override : 0u;
}

void nav_write(const whal_dev *whal, whal_reset_state *st, uint32_t v)
{
    if (whal->regs != 0)
        hwio_write((uint32_t)whal->regs + WHAL_NAV_OVERRIDE_REG, v);
    if (st != nullptr)
        st->nav_override = v;
    WLAN_LOG(WHAL_MGMT_LOG_MODULE, WHAL_MGMT_LOG_INFO, "whalSetMACNAVOverrideCfg: 0x%x ", v);
}

}  // namespace

void whalSetMACNAVOverrideCfg(whal_dev *whal, uint32_t mode, uint32_t value)
{
    if (whal == nullptr)
        return;
    whal_reset_state *st = kept_of(whal);
    const uint32_t v = (nav_read(whal, st) & WHAL_NAV_OVERRIDE_KEEP) |
                       (value & 0xFFFFu) << WHAL_NAV_OVERRIDE_VALUE_SHIFT |
                       (mode & 0x3u) << WHAL_NAV_OVERRIDE_MODE_SHIFT | WHAL_NAV_OVERRIDE_EN;
    nav_write(whal, st, v);
}

void whal_set_nav_override_mode(whal_dev *whal, uint32_t mode)
{
    if (whal == nullptr)
        return;
    whal_reset_state *st = kept_of(whal);
    whal_lock(whal->mac_id);
    const uint32_t mode_bits = 0x3u << WHAL_NAV_OVERRIDE_MODE_SHIFT;
    const uint32_t v =
        (nav_read(whal, st) & ~mode_bits) | (mode & 0x3u) << WHAL_NAV_OVERRIDE_MODE_SHIFT | WHAL_NAV_OVERRIDE_EN;
    if (mode == 0 && whal->regs != 0)
        hwio_write((uint32_t)whal->regs + WHAL_NAV_OVERRIDE_AUX_REG, 0);
    nav_write(whal, st, v);
    whal_unlock(whal->mac_id);
}

uint32_t whal_nav_override_get(whal_dev *whal) { return whal != nullptr ? nav_read(whal, kept_of(whal)) : 0u; }

void whal_ps_event_write(whal_dev *whal, uint32_t code, uint32_t peer_id)
{
    if (whal == nullptr || whal->regs == 0)
        return;
    whal_lock(whal->mac_id);
    hwio_write((uint32_t)whal->regs + WHAL_PS_EVENT_REG, (code & 0xFFFFu) << 16 | (peer_id & 0xFFFFu));
    whal_unlock(whal->mac_id);
}

void whal_ps_mode_set(whal_dev *whal, uint32_t index, uint32_t mode)
{
    if (whal == nullptr || whal->regs == 0 || index >= WHAL_PS_MODE_INDEXES)
        return;
    const uint32_t addr = (uint32_t)whal->regs + WHAL_PS_MODE_REG;
    const uint32_t shift = 2 * index;
    whal_lock(whal->mac_id);
    hwio_write(addr, (hwio_read(addr) & ~(0x3u << shift)) | (mode & 0x3u) << shift);
    whal_unlock(whal->mac_id);
}

void whal_quiet_tx_set(whal_dev *whal, uint32_t on)
{
    if (whal == nullptr || whal->regs == 0)
        return;
    const uint32_t addr = (uint32_t)whal->regs + WHAL_QUIET_REG;
    whal_lock(whal->mac_id);
    hwio_write(addr, on ? hwio_read(addr) | 1u : hwio_read(addr) & ~1u);
    whal_unlock(whal->mac_id);
}

namespace {

/* Field of window 0xF000 each reset-mode selector 1-4 writes. */
constexpr uint8_t k_mode_field_shift[WHAL_RESET_MODE_SELECTORS] = {16, 0, 24, 8};

}  // namespace

void whal_reset_set_mode(whal_dev *whal, uint32_t selector, uint32_t value)
{
    if (whal == nullptr)
        return;
    const uint32_t addr = (uint32_t)whal->regs + WHAL_IFS_REG;
    uint32_t v = whal->regs != 0 ? hwio_read(addr) : 0u;
    const bool known = selector >= 1 && selector <= WHAL_RESET_MODE_SELECTORS;
    if (known) {
        const uint32_t shift = k_mode_field_shift[selector - 1];
        v = (v & ~(0xFFu << shift)) | (value & 0xFFu) << shift;
        if (whal_reset_state *st = kept_of(whal))
            st->mode_field[selector - 1] = value;
    }
    /* An unknown selector writes the register back as it was. */
    if (whal->regs != 0)
        hwio_write(addr, v);
}

void whal_reset_add_ifs(whal_dev *whal, uint32_t n)
{
    if (whal == nullptr || n == 0)
        return;
    const uint32_t k = n < WHAL_IFS_ADD_MAX ? n : WHAL_IFS_ADD_MAX;
    if (whal->regs != 0) {
        const uint32_t addr = (uint32_t)whal->regs + WHAL_IFS_REG;
        const uint32_t v = hwio_read(addr);
        /* Bits 24-31 add with the carry out of bit 31 lost; bits 16-23
         * wrap within their field. */
        const uint32_t hi = (v + (k << 24)) & 0xFF000000u;
        const uint32_t mid = ((((v >> 16) & 0xFFu) + k) & 0xFFu) << 16;
        hwio_write(addr, hi | mid | (v & 0xFFFFu));
    }
    if (whal_reset_state *st = kept_of(whal))
        st->ifs_add = k;
}

void whal_recv_set_flag(whal_dev *whal, uint32_t on)
{
    if (whal_mac_param_rec *p = params_of(whal))
        p->recv_flag = on;
}

void whal_rx_chainmask_set(whal_dev *whal, uint32_t value)
{
    if (whal == nullptr)
        return;
    if (whal_mac_param_rec *p = params_of(whal))
        p->dev_cfg = value != 0 ? p->dev_cfg | WHAL_DEV_CFG_RX_CHAIN_BITS : p->dev_cfg & ~WHAL_DEV_CFG_RX_CHAIN_BITS;
    whal->flags = (uint8_t)((whal->flags & ~(1u << WHAL_FLAG_RX_CHAIN_BIT)) | (value & 1u) << WHAL_FLAG_RX_CHAIN_BIT);
}

void whal_mac_cfg_apply(whal_dev *whal, uint32_t kind)
{
    (void)kind;
    if (whal_mac_param_rec *p = params_of(whal))
        p->cfg_applies++;
}

uint32_t whal_hw_variant_get(whal_dev *whal)
{
    const whal_mac_param_rec *p = params_of(whal);
    return p != nullptr ? p->hw_variant & 0x3u : 0u;
}

/* ---- packet-number register ----------------------------------------------------- */

uint64_t whal_pn_register_read(uintptr_t regs)
{
    const uint32_t base = (uint32_t)regs;
    hwio_write(base + WHAL_PN_SNAP_CTRL_REG, WHAL_PN_SNAP_BUSY);
    for (uint32_t i = 0; i < WHAL_PN_SNAP_POLLS; i++) {
        if (!(hwio_read(base + WHAL_PN_SNAP_CTRL_REG) & WHAL_PN_SNAP_BUSY))
            break;
    }
    const uint32_t lo = hwio_read(base + WHAL_PN_SNAP_LO_REG);
    const uint32_t hi = hwio_read(base + WHAL_PN_SNAP_HI_REG);
    return (uint64_t)hi << 32 | lo;
}
