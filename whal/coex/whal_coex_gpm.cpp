/*
 * The MCI message path (see whal_coex.h): GPM send and its completion
 * wait, the GPM receive ring, system messages and indications, the
 * Bluetooth sleep state, and the link bring-up and recovery.
 *
 * GPMs are sent from the coexistence layer's thread and from the
 * calibration thread (the PHY's calibration hook); the receive ring is
 * processed in the SMH interrupt service.  The transmit lock of the MCI
 * state makes one send whole: its wait for the previous send, its four
 * words and its start go out together, so two senders never mix their
 * words in the transmit registers.  The lock is recursive for its holder,
 * so a link recovery after a send time-out may send again.  The ring
 * indices belong to the receiving side, which takes no lock.  Every wait
 * is bounded by the poll limit and poll delay of whal_mci_config; a limit
 * of 0 times out at once.
 *
 * Received entries are handed to the GPM callback as the Bluetooth side
 * wrote them.  The indices come from the hardware: one above the ring
 * stops the image; the count is limited to the ring, and every entry is
 * reached modulo the ring, so no entry outside it is ever read.
 */
#undef FW_SRC_NAME
#define FW_SRC_NAME "whal_coex_gpm"

#include <cstring>

#include "hw/hwio.h"
#include "phy/phyrf_hds.h"
#include "phy/phyrf_trx.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_cache.h"
#include "platform/cmnos/cmnos_delay.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/platform_allocram.h"
#include "types/le_bytes.h"
#include "whal/whal_coex.h"
#include "whal/whal_coex_reg.h"

#define WHAL_COEX_LOG_MODULE 5u
#define WHAL_COEX_LOG_ERR 1u
#define WHAL_COEX_LOG_INFO 2u

#define MCI_NUM_OF_GPM_EXT WHAL_MCI_RING_ENTRIES

namespace {

using le::rd32;
using le::wr32;

/* The read index register takes indices up to the ring's size only. */
void sw_index_write(uint32_t idx)
{
    if (idx > MCI_NUM_OF_GPM_EXT)
        return;
    hwio_write_masked(WHAL_MCI_RING_SW_IDX, 0xFFu, idx);
}

void ring_process(bool overflow)
{
    whal_mci_state *st = whal_mci_state_get();
    if (st == nullptr || st->gpm_ring == nullptr)
        return;
    uint32_t NumGPMIndex = hwio_read(WHAL_MCI_RING_HW_IDX) & 0xFFu;
    A_ASSERT(NumGPMIndex <= MCI_NUM_OF_GPM_EXT);
    const uint32_t hw_idx = NumGPMIndex;
    NumGPMIndex = hwio_read(WHAL_MCI_RING_SW_IDX) & 0xFFu;
    A_ASSERT(NumGPMIndex <= MCI_NUM_OF_GPM_EXT);
    const uint32_t sw_idx = NumGPMIndex;

    uint32_t count = hw_idx - sw_idx;
    if (sw_idx > hw_idx)
        count += MCI_NUM_OF_GPM_EXT;
    count &= 0xFFFFu;
    if (count > MCI_NUM_OF_GPM_EXT)
        count = MCI_NUM_OF_GPM_EXT;
    bool full = false;
    if (overflow && count == 0) {
        const uint32_t size = hwio_read(WHAL_MCI_RING_SIZE) & 0xFFu;
        if (size != 0) {
            full = true;
            count = size < MCI_NUM_OF_GPM_EXT ? size : MCI_NUM_OF_GPM_EXT;
        }
    }

    if (st->recovery != 0) {
        if (st->coex_active)
            WLAN_LOG(WHAL_COEX_LOG_MODULE,
                     WHAL_COEX_LOG_ERR,
                     "ERROR_COEX_MCI_GPM: Drop GPM, Recovery in progress: SWGpmIndex(%u) NumGPM(%u)",
                     sw_idx,
                     count);
    } else {
        cmnos_cache_inval_range(st->gpm_ring, WHAL_MCI_RING_BYTES);
        for (uint32_t k = 0; k < count; k++) {
            uint8_t *e = st->gpm_ring + ((sw_idx + k) % MCI_NUM_OF_GPM_EXT) * WHAL_MCI_GPM_BYTES;
            if (rd32(e + 4) == WHAL_MCI_GPM_EMPTY)
                st->empty_slots++;
            else if (st->cbs.gpm_rx != nullptr)
                st->cbs.gpm_rx(e);
            wr32(e + 4, WHAL_MCI_GPM_EMPTY);
        }
        cmnos_cache_clean_range(st->gpm_ring, WHAL_MCI_RING_BYTES);
        if (overflow && st->cbs.batch_done != nullptr)
            st->cbs.batch_done();
    }

    uint32_t next = hw_idx;
    if (full)
        next = hw_idx == 0 ? MCI_NUM_OF_GPM_EXT - 1 : hw_idx - 1;
    sw_index_write(next);
}

/* The completion wait of the send before; the caller holds the transmit
 * lock. */
void wait_send_done_locked(whal_mci_state *st)
{
    const int32_t limit = st->poll_limit;
    uint32_t count = 0;
    bool timed_out = limit <= 0;
    while (!timed_out && (hwio_read(WHAL_MCI_TX_CTRL) & 1u) != 0) {
        if (count >= (uint32_t)limit) {
            timed_out = true;
            break;
        }
        cmnos_delay_us(st->poll_delay);
        count++;
    }
    if (!timed_out) {
        st->tx_busy = 0;
        return;
    }
    if (st->coex_active) {
        const uint32_t ctrl = hwio_read(WHAL_MCI_TX_CTRL);
        WLAN_LOG(WHAL_COEX_LOG_MODULE,
                 WHAL_COEX_LOG_ERR,
                 "COEX_GENERIC_ERROR: MCI_BT_IntfTimeout(%u), TX_MCI_GPM:%d, TRANSFER_PWRDOWN_ERR:%d ",
                 count,
                 ctrl & 1u,
                 (ctrl >> 1) & 1u);
    }
    st->tx_busy = 0;
    whal_mci_link_recover();
}

}  // namespace

/* ---- send -------------------------------------------------------------------------------- */

uint32_t whal_mci_send_gpm(const uint8_t *msg)
{
    whal_mci_state *st = whal_mci_state_get();
    const whal_coex_cfg *cfg = whal_coex_cfg_get();
    if (st == nullptr || cfg == nullptr || msg == nullptr)
        return 0;
    const uint32_t powered = cfg->mac_state & WHAL_COEX_MAC_POWERED_ALL;
    if (powered != 0 && st->bus_paused == 0 && (hwio_read(WHAL_PMH_BT_STATE) & 1u) != 0) {
        kora_mutex_lock(&st->tx_lock);
        if (st->tx_busy)
            wait_send_done_locked(st);
        hwio_write(WHAL_MCI_TX_W0, rd32(msg));
        hwio_write(WHAL_MCI_TX_W3, rd32(msg + 12));
        hwio_write(WHAL_MCI_TX_W2, rd32(msg + 8));
        hwio_write(WHAL_MCI_TX_W1, rd32(msg + 4));
        hwio_write(WHAL_MCI_TX_CTRL, (hwio_read(WHAL_MCI_TX_CTRL) & ~0xDu) | 1u);
        st->tx_busy = 1;
        kora_mutex_unlock(&st->tx_lock);
        return 1;
    }
    if (st->init_complete) {
        const uint32_t sleep = whal_coex_sync_bt_state();
        WLAN_LOG(WHAL_COEX_LOG_MODULE,
                 WHAL_COEX_LOG_ERR,
                 "ERROR_COEX_MCI_GPM: AnyMacPowerUp (%u) IsMCIBusPaused (%u), whal_mci_get_sleep_state(%u), "
                 "SleepOverride(%u), IsMciHWBusy(%u) IsMciInitComplete(%u) MCIBasicSyncError(%u) "
                 "whal_mci_get_wsi_state(%u)\n",
                 powered,
                 (uint32_t)st->bus_paused,
                 sleep,
                 0u,
                 (uint32_t)st->tx_busy,
                 (uint32_t)st->init_complete,
                 (uint32_t)st->basic_sync_err,
                 (uint32_t)st->link_state);
    } else if (st->coex_active) {
        WLAN_LOG(WHAL_COEX_LOG_MODULE,
                 WHAL_COEX_LOG_ERR,
                 "ERROR_COEX_MCI_GPM: ERROR - MCI Init is NOT complete ! Dropping GPM - 0x%x",
                 rd32(msg));
    }
    return 0;
}

void whal_mci_wait_send_done(void)
{
    whal_mci_state *st = whal_mci_state_get();
    if (st == nullptr)
        return;
    kora_mutex_lock(&st->tx_lock);
    wait_send_done_locked(st);
    kora_mutex_unlock(&st->tx_lock);
}

/* ---- receive ring ------------------------------------------------------------------------ */

void whal_coex_gpm_rx(void) { ring_process(false); }

void whal_coex_gpm_rx_overflow(void) { ring_process(true); }

void whal_coex_gpm_ring_reset(void)
{
    whal_mci_state *st = whal_mci_state_get();
    if (st == nullptr)
        return;
    if (st->gpm_ring == nullptr) {
        if (st->coex_active)
            WLAN_LOG(WHAL_COEX_LOG_MODULE, WHAL_COEX_LOG_ERR, "NULL: Buffers not allocated");
        return;
    }
    memset(st->gpm_ring, 0xFE, WHAL_MCI_RING_BYTES);
    cmnos_cache_clean_range(st->gpm_ring, WHAL_MCI_RING_BYTES);
    const uint64_t bus = platform_virt_to_phys((uint32_t)(uintptr_t)st->gpm_ring);
    hwio_write_masked(WHAL_MCI_RING_BASE_LO, ~3u, (uint32_t)bus);
    hwio_write_masked(WHAL_MCI_RING_BASE_HI, 0x1Fu, (uint32_t)(bus >> 32));
    hwio_write_masked(WHAL_MCI_RING_HW_IDX, 0xFFu, 0);
    sw_index_write(0);
    whal_coex_reg_set(WHAL_MCI_RING_HW_IDX, 1u << 8);
    hwio_write_masked(WHAL_MCI_RING_SIZE, 0xFFu, MCI_NUM_OF_GPM_EXT);
}

void whal_coex_msg_buffers_reset(uint32_t full)
{
    whal_coex_gpm_ring_reset();
    whal_coex_bmh_init(full);
    whal_mci_state *st = whal_mci_state_get();
    if (full && st != nullptr) {
        st->smh_mask = st->smh_mask_def;
        st->pmh_mask = st->pmh_mask_def;
        st->lmh_mask = st->lmh_mask_def;
        st->mcim_mask = st->mcim_mask_def;
    }
    hwio_write(WHAL_MCIM_CFG, 0x8FFu);
}

/* ---- system messages and indications ----------------------------------------------------- */

void whal_mci_send_sys_msg(uint32_t type, uint32_t nwords, const uint32_t *data)
{
    whal_mci_state *st = whal_mci_state_get();
    if (st != nullptr && st->cbs.sys_msg_send != nullptr)
        st->cbs.sys_msg_send(type, nwords, data, st->layer_cfg);
}

void whal_mci_send_sys_type(uint32_t type) { whal_mci_send_sys_msg(type, 0, nullptr); }

void whal_mci_send_sys_word(uint32_t value)
{
    const uint32_t words[2] = {1, value};
    whal_mci_send_sys_msg(1, 2, words);
}

void whal_mci_sys_indication(uint32_t type, uint32_t timestamp)
{
    whal_mci_state *st = whal_mci_state_get();
    if (st == nullptr)
        return;
    if (st->ind_idx > WHAL_MCI_IND_ENTRIES - 1)
        st->ind_idx = 0;
    st->ind[st->ind_idx] = {timestamp, type};
    st->ind_idx++;
    st->ind_cnt++;
    if (st->cbs.sys_indication != nullptr)
        st->cbs.sys_indication(type, timestamp);
    WLAN_LOG(WHAL_COEX_LOG_MODULE,
             WHAL_COEX_LOG_INFO,
             "COEX_SYS_INDICATION: SYS_INDICATION type(%d) at time(0x%x)",
             type,
             timestamp);
}

void whal_mci_wake_pulse(void)
{
    if ((hwio_read(WHAL_PMH_STROBE) & (1u << 31)) == 0) {
        whal_coex_reg_set(WHAL_PMH_STROBE, 1u << 0);
        whal_coex_reg_clr(WHAL_PMH_STROBE, 1u << 0);
    }
    whal_mci_sys_indication(0, hwio_read(WHAL_CXC_TIMESTAMP));
}

void whal_mci_sleep_pulse(void)
{
    if ((hwio_read(WHAL_PMH_STROBE) & (1u << 30)) == 0) {
        whal_coex_reg_set(WHAL_PMH_STROBE, 1u << 1);
        whal_coex_reg_clr(WHAL_PMH_STROBE, 1u << 1);
    }
    whal_mci_sys_indication(1, hwio_read(WHAL_CXC_TIMESTAMP));
}

void whal_mci_mac_wake(uint32_t mac)
{
    if (mac > 1)
        return;
    const uint32_t strobe = mac == 0 ? 1u << 0 : 1u << 6;
    const uint32_t raised = mac == 0 ? 1u << 2 : 1u << 8;
    whal_coex_reg_clr(WHAL_PMH_MAC_CTRL, strobe);
    whal_coex_reg_set(WHAL_PMH_MAC_CTRL, strobe);
    if ((hwio_read(WHAL_PMH_MAC_CTRL) & raised) != 0)
        whal_mci_sys_indication(0, hwio_read(WHAL_CXC_TIMESTAMP));
}

uint32_t whal_coex_sync_bt_state(void)
{
    const uint32_t awake = hwio_read(WHAL_PMH_BT_STATE) & 1u;
    whal_mci_state *st = whal_mci_state_get();
    if (st != nullptr && awake != st->bt_awake)
        whal_coex_set_bt_state(awake);
    return awake;
}

void whal_coex_set_bt_state(uint32_t awake)
{
    whal_mci_state *st = whal_mci_state_get();
    if (st == nullptr)
        return;
    st->bt_awake = (uint8_t)awake;
    if (awake == 1 && st->cbs.wake_followup != nullptr) {
        whal_mci_send_sys_type(3);
        st->cbs.wake_followup();
    }
}

void whal_coex_notify(uint32_t code, uint32_t arg)
{
    whal_mci_state *st = whal_mci_state_get();
    if (st != nullptr && st->cbs.power_notice != nullptr)
        st->cbs.power_notice(code, arg, st->layer_cfg);
}

void whal_mci_link_up_notify(uint32_t state)
{
    whal_mci_state *st = whal_mci_state_get();
    if (st != nullptr && st->cbs.link_state != nullptr)
        st->cbs.link_state(state, 0, st->layer_cfg);
}

void whal_mci_cb_install(void (*handshake)(uint32_t code, uint32_t kind, const uint32_t *args, void *rec),
                         void (*replay)(void))
{
    whal_mci_state *st = whal_mci_state_get();
    if (st == nullptr)
        return;
    st->cbs.sys_msg_send = handshake;
    st->cbs.wake_followup = replay;
}

uint32_t whal_mci_ready_get(void)
{
    whal_mci_state *st = whal_mci_state_get();
    if (st == nullptr)
        return 0;
    st->ready = hwio_read(WHAL_MCI_STATUS) & 1u;
    return st->ready;
}

void whal_mci_access_step(uint32_t flag)
{
    whal_mci_state *st = whal_mci_state_get();
    if (st == nullptr || flag == 0 || whal_coex_sync_bt_state() != 0)
        return;
    whal_mci_wake_pulse();
    for (int32_t i = 0; i < st->poll_limit && whal_coex_sync_bt_state() == 0; i++)
        cmnos_delay_us(st->poll_delay);
}

void whal_mci_link_reset_pulse(void)
{
    whal_coex_reg_clr(WHAL_MCI_LINK_RESET, 1u << 0);
    whal_coex_reg_set(WHAL_MCI_LINK_RESET, 1u << 0);
}

/* ---- link bring-up and recovery ---------------------------------------------------------- */

void whal_mci_link_recover(void)
{
    whal_mci_state *st = whal_mci_state_get();
    if (st == nullptr)
        return;
    whal_coex_msg_buffers_reset(0);
    whal_coex_trx_enable();
    whal_coex_int_clear_all();
    whal_coex_int_restore();

    st->basic_sync_err = 0;
    st->init_complete = 0;
    whal_coex_reg_set(WHAL_MCIM_LINK_SYNC, 1u << 0);
    const int32_t limit = st->poll_limit;
    int32_t count = 0;
    if (limit > 0) {
        while ((hwio_read(WHAL_MCIM_LINK_SYNC) & (1u << 1)) == 0) {
            count++;
            if (st->basic_sync_err)
                break;
            cmnos_delay_us(st->poll_delay);
            if (count >= limit)
                break;
        }
    }
    whal_coex_reg_clr(WHAL_MCIM_LINK_SYNC, 1u << 0);

    if (limit <= 0 || count >= limit || st->basic_sync_err) {
        phyrf_phy_ctx *trx = whal_coex_trx_obj(0);
        if (trx != nullptr && phyrf_IsCalProfileBitSet(trx, 0))
            hcaTrxCmdSel_10200(hcaPtrWord(trx), 2);
        const whal_coex_cfg *cfg = whal_coex_cfg_get();
        if (cfg != nullptr && cfg->pta_enabled == 0)
            whal_coex_cxc_power_down();
        st->link_err_cnt++;
        st->link_state = WHAL_MCI_LINK_FAILED;
        whal_mci_link_up_notify(WHAL_MCI_LINK_FAILED);
        return;
    }
    whal_mci_wake_pulse();
    whal_mci_link_up();
}

void whal_mci_link_up(void)
{
    whal_mci_state *st = whal_mci_state_get();
    if (st == nullptr)
        return;
    st->bt_awake = 0;
    st->link_err_cnt = 0;
    whal_coex_reg_clr(WHAL_MCI_LINK_RESET, 1u << 0);
    whal_coex_reg_set(WHAL_MCI_LINK_RESET, 1u << 0);
    whal_mci_send_sys_type(3);
    whal_mci_send_sys_type(0);
    hwio_write_masked(WHAL_CXC(0x68u), 0xFFFu, 20);
    const whal_coex_cfg *cfg = whal_coex_cfg_get();
    if (cfg != nullptr && cfg->wlan1_band == 0)
        whal_mci_send_sys_word(7);
    st->init_complete = 1;
}
