/*
 * Small MAC configuration and debug operations, called by the WAL on the
 * pdev's thread (the unit-test timers from the pdev's unit-test tick), and
 * the MAC's BSSID slots, called by the WAL at vdev up and proxy-station
 * set-up and again by the MAC reset with the values kept.
 *
 * Every operation of the table in the header is recorded in a ring (the
 * crash dump and the tests read it).  The self-generated chain masks are
 * kept per handle; the BSSID, multiple-BSSID and proxy-station setters
 * write the MAC's slot registers and keep what they wrote in the MAC's
 * reset-state record.  None of them takes the register lock: the WAL
 * serialises them, and the MAC reset holds both locks.  The other
 * operations write no register.
 */
#include "whal/whal_mac_cfg_ops.h"

#include <cstring>

#include "chips/int/regs.h"
#include "hw/hwio.h"
#include "kora/kora.h"
#include "phy/phyrf_bb.h"
#include "platform/log/wlan_log.h"
#include "platform/util/last_calls.h"
#include "whal/whal_dev.h"

#define WHAL_SELFGEN_HANDLES 2u

static struct {
    whal_dev *whal;
    uint32_t mask[WHAL_SELFGEN_RESP_SLOTS];
} whal_selfgen_tbl[WHAL_SELFGEN_HANDLES];

static whal_op_rec whal_ops_ring[WHAL_OPS_LOG_LEN];
static uint32_t whal_ops_count;

static void whal_op(uint32_t kind, whal_dev *whal, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0,
                    uint32_t e = 0, uint32_t f = 0, uint32_t g = 0, uint32_t h = 0)
{
    whal_op_rec *r = &whal_ops_ring[whal_ops_count % WHAL_OPS_LOG_LEN];
    *r = whal_op_rec{kind, whal, {a, b, c, d, e, f, g, h}};
    whal_ops_count++;
}

uint32_t whal_ops_log(whal_op_rec *out, uint32_t max)
{
    return last_calls_copy(whal_ops_ring, whal_ops_count, out, max);
}

void whal_ops_log_clear(void)
{
    whal_ops_count = 0;
    for (auto &r : whal_selfgen_tbl)
        r = {};
}

static uint32_t *whal_selfgen_row(whal_dev *whal, bool create)
{
    if (whal == nullptr)
        return nullptr;
    for (auto &r : whal_selfgen_tbl)
        if (r.whal == whal)
            return r.mask;
    if (!create)
        return nullptr;
    for (auto &r : whal_selfgen_tbl)
        if (r.whal == nullptr) {
            r.whal = whal;
            return r.mask;
        }
    return nullptr;
}

void whalUpdateSelfGenRespChainMaskAll(whal_dev *whal, uint32_t mask, uint32_t flag)
{
    whal_op(WHAL_OP_SELFGEN, whal, mask, flag);
    uint32_t *row = whal_selfgen_row(whal, true);
    if (row == nullptr)
        return;
    for (uint32_t i = 0; i < WHAL_SELFGEN_RESP_SLOTS; i++)
        row[i] = mask;
}

void whalUpdateSelfGenRespChainMaskAll(whal_dev *whal, const uint32_t slots[WHAL_SELFGEN_RESP_SLOTS], uint32_t flag)
{
    if (slots == nullptr)
        return;
    whal_op(WHAL_OP_SELFGEN, whal, slots[0], flag);
    uint32_t *row = whal_selfgen_row(whal, true);
    if (row == nullptr)
        return;
    for (uint32_t i = 0; i < WHAL_SELFGEN_RESP_SLOTS; i++)
        row[i] = slots[i];
}

uint32_t whal_selfgen_resp_chainmask(whal_dev *whal, uint32_t slot)
{
    const uint32_t *row = whal_selfgen_row(whal, false);
    if (row == nullptr || slot >= WHAL_SELFGEN_RESP_SLOTS)
        return 0;
    return row[slot];
}

void whal_vdev_cfg(whal_dev *whal, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f,
                   uint32_t g, uint32_t h)
{
    whal_op(WHAL_OP_VDEV_CFG, whal, a, b, c, d, e, f, g, h);
}

uint32_t whal_pdev_cmd(whal_dev *whal, uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    whal_op(WHAL_OP_PDEV_CMD, whal, a, b, c, d);
    return 0;
}

uint32_t whal_counter_read(whal_dev *whal, uint32_t idx)
{
    whal_op(WHAL_OP_COUNTER, whal, idx);
    return 0;
}

void whal_toggle_on(whal_dev *whal)
{
    whal_op(WHAL_OP_TOGGLE_ON, whal);
}

void whal_toggle_off(whal_dev *whal)
{
    whal_op(WHAL_OP_TOGGLE_OFF, whal);
}

uint32_t whal_ut_timer_start(whal_dev *whal, uint32_t group, uint32_t idx, uint32_t period_ms)
{
    whal_op(WHAL_OP_UT_START, whal, group, idx, period_ms);
    return 0;
}

void whal_ut_timer_stop(whal_dev *whal, uint32_t group, uint32_t idx)
{
    whal_op(WHAL_OP_UT_STOP, whal, group, idx);
}

void whal_ut_timer_output(whal_dev *whal, uint32_t group, uint32_t idx, uint32_t level)
{
    whal_op(WHAL_OP_UT_OUTPUT, whal, group, idx, level);
}

void whal_ut_action(whal_dev *whal, uint32_t action)
{
    whal_op(WHAL_OP_UT_ACTION, whal, action);
}

/* ---- BSSID slots ------------------------------------------------------------------- */

uint8_t g_whal_phy_if_flag;

namespace {

#define WHAL_SLOT_LOG_MODULE 7u
#define WHAL_SLOT_LOG_INFO 2u

/* Slot 0's BSSID pair; slots 1-3 at WHAL_BSSID1_LO + 8 (slot - 1), slots
 * 4-7 at WHAL_BSSID4_LO + 8 (slot - 4). */
constexpr uint32_t WHAL_BSSID0_LO = MAC_BSSID0_LO_OFF;
constexpr uint32_t WHAL_BSSID1_LO = MAC_BSSID1_LO_OFF;
constexpr uint32_t WHAL_BSSID4_LO = MAC_BSSID4_LO_OFF;
constexpr uint32_t WHAL_AID_MASK = MAC_BSSID_AID_MASK;
constexpr uint32_t WHAL_AID0_SHIFT = MAC_BSSID0_AID_SHIFT, WHAL_AID_SHIFT = MAC_BSSID_AID_SHIFT;
constexpr uint32_t WHAL_BSSID_MBSS_FLAG = 1u << 30;
constexpr uint32_t WHAL_MAC_CTRL_C0BC = 0xC0BC;
constexpr uint32_t WHAL_AID_VALID_BIT = 1u << 27;
constexpr uint32_t WHAL_BSS_ID_ALL = 255;
constexpr uint32_t WHAL_BSS_ID_LAST = 3;
/* The PHY's association id register of PMAC 0 and PMAC 1. */
constexpr uint32_t WHAL_PHY_AID_REG[2] = {PHY_AID(0), PHY_AID(1)};
/* Multiple-BSSID profile of slot 0. */
constexpr uint32_t WHAL_MBSS_CTRL = 0xC678, WHAL_MBSS_MASK = 0xC684;
constexpr uint32_t WHAL_MBSS_ENABLE_REG = 0xC9DC, WHAL_MBSS_ENABLE_BIT = 1u << 9;
constexpr uint32_t WHAL_MBSS_MASK_ALL = 0x3FF;
constexpr uint32_t WHAL_PROXY_STA_REG = 0xC0B4;

const uint8_t k_zero_addr[6] = {};

uint32_t lo_of(const uint8_t a[6])
{
    return (uint32_t)a[0] | (uint32_t)a[1] << 8 | (uint32_t)a[2] << 16 | (uint32_t)a[3] << 24;
}

uint32_t hi_of(const uint8_t a[6]) { return (uint32_t)a[4] | (uint32_t)a[5] << 8; }

uint32_t reg_of(const whal_dev *whal, uint32_t off) { return (uint32_t)whal->regs + off; }

/* One BSSID pair: the address, with the association id in the high
 * register's bits from aid_shift and the extra high bits given. */
void write_bssid_pair(const whal_dev *whal, uint32_t lo_ofs, const uint8_t addr[6], uint32_t assoc_id,
                      uint32_t aid_shift, uint32_t extra)
{
    if (whal->regs == 0)
        return;
    hwio_write(reg_of(whal, lo_ofs), lo_of(addr));
    hwio_write(reg_of(whal, lo_ofs + 4), hi_of(addr) | (assoc_id & WHAL_AID_MASK) << aid_shift | extra);
}

/* The window offset of BSSID slot 0-7's low register. */
uint32_t bssid_lo_ofs(uint32_t slot)
{
    if (slot == 0)
        return WHAL_BSSID0_LO;
    return slot < 4 ? WHAL_BSSID1_LO + 8 * (slot - 1) : WHAL_BSSID4_LO + 8 * (slot - 4);
}

void set_bit(const whal_dev *whal, uint32_t off, uint32_t bit, uint32_t on)
{
    if (whal->regs != 0)
        hwio_write_masked(reg_of(whal, off), bit, on != 0 ? bit : 0u);
}

/* Slot 0's association id to the PHY: straight into the PHY's register
 * without a PHY interface, else through it. */
void phy_assoc_id(whal_dev *whal, uint32_t assoc_id)
{
    if (g_whal_phy_if_flag != 0) {
        whalSetHalphyAssocid(whal, assoc_id);
        return;
    }
    hwio_write(WHAL_PHY_AID_REG[whal->pmac_id == 1 ? 1 : 0], assoc_id);
    kora_busywait_us(1);
}

void keep_slot(whal_dev *whal, uint32_t slot, const uint8_t addr[6], uint32_t assoc_id)
{
    whal_reset_state *st = whal_reset_state_get(whal->mac_id);
    if (st == nullptr)
        return;
    memcpy(st->bssid[slot], addr, 6);
    st->aid[slot] = (uint16_t)assoc_id;
}

}  // namespace

void whalWriteBssidAssocid(whal_dev *whal, uint32_t hw_slot, const uint8_t *bssid, uint32_t assoc_id)
{
    const uint8_t *a = bssid != nullptr ? bssid : k_zero_addr;
    whal_op(WHAL_OP_BSSID_AID, whal, hw_slot, lo_of(a), hi_of(a), assoc_id);
    if (whal == nullptr)
        return;
    if (assoc_id != 0)
        set_bit(whal, WHAL_MAC_CTRL_C0BC, WHAL_AID_VALID_BIT, 1);
    WLAN_LOG(WHAL_SLOT_LOG_MODULE,
             WHAL_SLOT_LOG_INFO,
             "whalWriteBssidAssocid, mac=%u,BSS_ID=%u,bssid=%02X:%02X:%02X:%02X:%02X:%02X,assoc_id=%u",
             whal->mac_id,
             hw_slot,
             a[0],
             a[1],
             a[2],
             a[3],
             a[4],
             a[5],
             assoc_id);
    if (hw_slot == WHAL_BSS_ID_ALL) {
        /* Slot 3 matches every BSSID; its kept id is cleared. */
        if (whal->regs != 0) {
            hwio_write(reg_of(whal, bssid_lo_ofs(WHAL_BSS_ID_LAST)), 0xFFFFFFFFu);
            hwio_write(reg_of(whal, bssid_lo_ofs(WHAL_BSS_ID_LAST) + 4), 0xFFFFu);
        }
        const uint8_t all[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        keep_slot(whal, WHAL_BSS_ID_LAST, all, 0);
        return;
    }
    if (hw_slot > WHAL_BSS_ID_LAST)
        return;
    if (hw_slot == 0) {
        write_bssid_pair(whal, WHAL_BSSID0_LO, a, assoc_id, WHAL_AID0_SHIFT, 0);
        phy_assoc_id(whal, assoc_id);
    } else {
        write_bssid_pair(whal, bssid_lo_ofs(hw_slot), a, assoc_id, WHAL_AID_SHIFT, 0);
    }
    /* The invalid id is programmed but never kept. */
    if (assoc_id != WHAL_AID_INVALID)
        keep_slot(whal, hw_slot, a, assoc_id);
}

void whalSetHalphyAssocid(whal_dev *whal, uint32_t assoc_id)
{
    if (whal == nullptr)
        return;
    WLAN_LOG(WHAL_SLOT_LOG_MODULE,
             WHAL_SLOT_LOG_INFO,
             "whalSetHalphyAssocid  p_whal_mac_struct->dev_id %d, assoc_id %d",
             whal->mac_id,
             assoc_id);
    if (g_whal_phy_if_flag != 0)
        hcaBbCmd_phy_907(whal->phy_ctx, assoc_id);
}

void whal_emlsr_bcn_prot_aid(whal_dev *whal, uint32_t valid, uint32_t bss_id, uint32_t assoc_id)
{
    if (whal == nullptr)
        return;
    const whal_reset_state *st = whal_reset_state_get(whal->mac_id);
    /* Only slots 0-3 have a kept BSSID. */
    uint8_t bssid[6] = {};
    if (st != nullptr && bss_id < WHAL_BSS_SLOTS)
        memcpy(bssid, st->bssid[bss_id], 6);
    if (valid != 0) {
        whalWriteBssidAssocid(whal, bss_id, bssid, assoc_id & 0xFFFFu);
        WLAN_LOG(WHAL_SLOT_LOG_MODULE,
                 WHAL_SLOT_LOG_INFO,
                 "EMLSR_BCN_PROT SET_AID_VALID  pdev %d assoc_id %d bssid %d id %d\n",
                 whal->mac_id,
                 assoc_id & 0xFFFFu,
                 bss_id,
                 assoc_id);
        return;
    }
    whalWriteBssidAssocid(whal, bss_id, bssid, WHAL_AID_INVALID);
    WLAN_LOG(WHAL_SLOT_LOG_MODULE,
             WHAL_SLOT_LOG_INFO,
             "EMLSR_BCN_PROT SET_AID_INVALID pdev %d assoc_id %d bssid %d id %d\n",
             whal->mac_id,
             WHAL_AID_INVALID,
             bss_id,
             assoc_id);
}

void whal_set_bssid_slot(whal_dev *whal, uint32_t slot, const uint8_t addr[6], uint32_t assoc_id)
{
    if (whal == nullptr || slot >= WHAL_BSSID_SLOTS)
        return;
    const uint8_t *a = addr != nullptr ? addr : k_zero_addr;
    write_bssid_pair(whal, bssid_lo_ofs(slot), a, assoc_id, slot == 0 ? WHAL_AID0_SHIFT : WHAL_AID_SHIFT, 0);
    whal_reset_state *st = whal_reset_state_get(whal->mac_id);
    if (st == nullptr)
        return;
    if (slot < WHAL_BSS_SLOTS) {
        memcpy(st->bssid[slot], a, 6);
        st->ntx_index[slot] = 0;
        st->ntx_count[slot] = 0;
        return;
    }
    const uint32_t e = slot - WHAL_BSS_SLOTS;
    memcpy(st->ntx_bssid[e], a, 6);
    st->ntx_slot[e] = slot;
    st->ntx_index[e] = 0;
    st->ntx_count[e] = 0;
}

void whal_set_mbssid(whal_dev *whal, uint32_t slot, const uint8_t bssid[6], uint32_t assoc_id, uint32_t ntx_slot,
                     const uint8_t ntx_bssid[6], uint32_t index, uint32_t count)
{
    if (whal == nullptr || slot != 0)
        return;
    const uint8_t *own = bssid != nullptr ? bssid : k_zero_addr;
    const uint8_t *tx = k_zero_addr;
    uint32_t enable = 0, mask = WHAL_MBSS_MASK_ALL, flag = 0;
    const bool nontx = index != 0 && count != 0;
    if (index == 0)
        tx = own;
    else if (count != 0)
        tx = ntx_bssid != nullptr ? ntx_bssid : k_zero_addr;
    if (count != 0) {
        enable = 1;
        mask = (0u - count) & WHAL_MBSS_MASK_ALL;
        set_bit(whal, WHAL_MBSS_ENABLE_REG, WHAL_MBSS_ENABLE_BIT, 1);
    }
    if (nontx)
        flag = WHAL_BSSID_MBSS_FLAG;
    write_bssid_pair(whal, WHAL_BSSID0_LO, tx, assoc_id, WHAL_AID0_SHIFT, flag);
    if (whal->regs != 0) {
        const uint32_t ctrl = enable | (index & 0x7FFu) << 1 | (count & 0x7FFu) << 12 |
                              (nontx ? (ntx_slot & 7u) << 24 : 0u) | enable << 28;
        hwio_write(reg_of(whal, WHAL_MBSS_CTRL), ctrl);
        hwio_write(reg_of(whal, WHAL_MBSS_MASK), mask);
    }
    if (ntx_slot < WHAL_BSS_SLOTS || ntx_slot >= WHAL_BSSID_SLOTS)
        return;
    /* The non-transmitted slot holds the own BSSID only for a profile
     * member (index and count set). */
    write_bssid_pair(whal, bssid_lo_ofs(ntx_slot), nontx ? own : k_zero_addr, assoc_id, WHAL_AID_SHIFT, 0);
    whal_reset_state *st = whal_reset_state_get(whal->mac_id);
    if (st == nullptr)
        return;
    const uint32_t e = ntx_slot - WHAL_BSS_SLOTS;
    st->ntx_slot[e] = ntx_slot;
    st->ntx_index[e] = (uint8_t)index;
    st->ntx_count[e] = (uint8_t)count;
    memcpy(st->ntx_bssid[e], tx, 6);
}

/* ---- proxy station ------------------------------------------------------------------- */

void whalConfigProxyStaParams(whal_dev *whal, uint32_t bss_id, uint32_t enable, uint32_t flag)
{
    whal_op(WHAL_OP_PROXY_STA, whal, bss_id, enable, flag);
    if (whal == nullptr)
        return;
    if (bss_id < WHAL_BSS_SLOTS) {
        if (whal_reset_state *st = whal_reset_state_get(whal->mac_id)) {
            st->proxy_a[bss_id] = (uint8_t)enable;
            st->proxy_b[bss_id] = (uint8_t)flag;
        }
    }
    /* BSS ids 0, 1, 4 and 5 have their enable bit at bss_id and their flag
     * bit at bss_id + 8. */
    if (bss_id != 0 && bss_id != 1 && bss_id != 4 && bss_id != 5) {
        WLAN_LOG(WHAL_SLOT_LOG_MODULE, WHAL_SLOT_LOG_INFO, "whalConfigProxyStaParams Unhandled BSS_ID :%d ", bss_id);
        return;
    }
    set_bit(whal, WHAL_PROXY_STA_REG, 1u << bss_id, enable & 1u);
    set_bit(whal, WHAL_PROXY_STA_REG, 1u << (bss_id + 8), flag & 1u);
}
