/*
 * Receive control of a pdev: suspend and resume for requester modules,
 * PHY on, the WAL receive filter flags and the multicast filter.
 *
 * Suspend and resume run on the pdev's owning thread ("WLAN RT0" for
 * MAC 0); a call from any other thread is refused with result 0 after an
 * error trace.  Each module id (below 32) holds its own bit of
 * suspend_module_mask: the first suspend stops the MAC's receive, later
 * ones only add their bit, and the resume that clears the last bit starts
 * the MAC again.  A suspend hands the receive rings' suspend to "WLAN BE"
 * (thread message 66, rx_suspend_resume_msg) and waits on the pdev's
 * suspend-completion object before it marks receive suspended; when there
 * is no "WLAN BE" thread, or the message cannot be posted, it marks
 * receive suspended without waiting rather than wait for ever.  The
 * resume posts the rings' resume (message 66 again) without waiting.
 *
 * The WAL filter flags map bit by bit onto the MAC's receive filter word
 * (flag bits 0-12); the MAC word is rewritten from its current value and
 * the flags are kept in rx_filter_flags.  The multicast filter is written
 * under the pdev's mutex.
 *
 * What is not kept here: the WHAL's per-MAC receive enable word and
 * receive match selection (the MAC has neither), the receive trace
 * records, and the held-buffer list of the receive debug byte.
 */
#include "wal/wal_rx_control.h"

#include <cstring>

#include "phy/phyrf_crash.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_init.h"
#include "wal/data_rx_reorder.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_key.h"
#include "wal/wal_rx.h"
#include "wal/wal_rx_refill.h"
#include "wal/wal_soc.h"
#include "wal/wal_soc_dev_hw.h"
#include "wal/wal_tx.h"
#include "wal/wal_vdev.h"
#include "whal/whal_recv.h"
#include "whal/whal_recv_recipes.h"

#define WAL_RX_CTRL_LOG_MODULE 5u
#define WAL_RX_CTRL_LOG_INFO 2u
#define WAL_RX_CTRL_LOG_ERR 1u

/* PHY settings profiles around a stop and a start (phyrf_adt_RunProfile
 * runs them on the pdev's PHY). */
#define WAL_RX_PHY_PROFILE_SUSPEND 0u
#define WAL_RX_PHY_PROFILE_PRESTART 1u
#define WAL_RX_PHY_PROFILE_STARTED 39u

/* Stop and start modes of the WHAL. */
#define WAL_RX_MODE_ACTIVE_STOP 1u
#define WAL_RX_MODE_RESTART_FULL 2u
#define WAL_RX_MODE_RESTART_QUICK 1u
#define WAL_RX_MODE_INACTIVE 5u

/* Soc configuration byte: bit 0 EMLSR logging, bit 1 the quick restart. */
#define WAL_RX_SOC_CFG_EMLSR 0x1u
#define WAL_RX_SOC_CFG_QUICK 0x2u

/* The MAC filter bits of WAL flag bits 0-12. */
static const uint32_t k_filter_map[WAL_RX_FILTER_FLAG_BITS] = {
    0x00000001u,
    0x00000002u,
    0x00000004u,
    0x00000020u,
    0x00080000u,
    0x00002000u,
    0x00000100u,
    0x00000010u,
    0x02000000u,
    0x00020000u,
    0x00000200u,
    0x10000000u,
    0x08000000u,
};

/* Global receive-stop override: when the word is non-zero, MAC 0 stops and
 * starts in mode 5 while the byte is non-zero. */
uint32_t g_wal_rx_stop_override_word;
uint8_t g_wal_rx_stop_override_byte;
/* Interval of the receive recovery check (microseconds). */
uint32_t g_wal_rx_rchk_interval_us = WAL_RX_RCHK_INTERVAL_US;

bool wal_rx_on_table_thread(void)
{
    cmnos_thread_blk *me = cmnos_thread_get_current();
    return me != nullptr && cmnos_thread_get_by_id(me->thread_id) == me;
}

void wal_rx_mac_cfg_set(wal_pdev *pdev, uint32_t value1, uint32_t value2)
{
    whal_recv_state *rs = pdev != nullptr ? whal_recv_state_get(pdev->mac_id) : nullptr;
    if (rs == nullptr)
        return;
    rs->mgmt_rx_cfg[0] = value1;
    rs->mgmt_rx_cfg[1] = value2;
}

wal_rx_ctx *wal_rx_ctx_of(wal_pdev *pdev)
{
    return pdev != nullptr ? static_cast<wal_rx_ctx *>(pdev->rx_ctx) : nullptr;
}

uint32_t wal_rx_is_running(const wal_rx_ctx *rx)
{
    return rx != nullptr && rx->run_state[0] == WAL_RX_RUNNING_SRC && rx->run_state[1] == WAL_RX_RUNNING_DST;
}

static bool on_owner(const wal_pdev *pdev)
{
    return pdev->owner != nullptr && cmnos_thread_get_current_id() == pdev->owner->thread_id;
}

static uint8_t soc_cfg(const wal_pdev *pdev) { return pdev->soc != nullptr ? pdev->soc->cfg_bytes[0] : 0; }

static uint32_t override_mode(const wal_pdev *pdev, uint32_t mode)
{
    if (g_wal_rx_stop_override_word != 0 && pdev->mac_id == 0 && g_wal_rx_stop_override_byte != 0)
        return WAL_RX_MODE_INACTIVE;
    return mode;
}

static uint32_t stop_result(uint32_t status)
{
    switch (status) {
    case WHAL_RECV_STOP_OK: return WAL_RX_SUSPEND_OK;
    case WHAL_RECV_STOP_PHY_OFF_FAIL: return WAL_RX_SUSPEND_PHY_OFF_FAIL;
    case WHAL_RECV_STOP_PMAC_BUSY: return WAL_RX_SUSPEND_PMAC_BUSY;
    default: return WAL_RX_SUSPEND_STOP_FAIL;
    }
}

/* Posts thread message 66 (rx_suspend_resume_msg) to "WLAN BE": value 1
 * suspends the receive rings there, which signals the pdev's
 * suspend-completion object once no ring update is in flight; a suspend
 * waits for that (not when the message cannot be posted).  Any other
 * value resumes them, without waiting. */
static void post_suspend_resume(wal_pdev *pdev, uint32_t value)
{
    cmnos_thread_blk *be = cmnos_thread_get_by_id(WAL_RX_BE_THREAD_ID);
    wal_rx_refill_ctx *r = wal_rx_refill_ctx_of(pdev);
    if (be == nullptr || r == nullptr)
        return;
    if (cmnos_thread_get_current_id() == WAL_RX_BE_THREAD_ID) {
        rx_suspend_resume_msg(nullptr, value, (uint32_t)(uintptr_t)pdev, 0);
        if (value == 1)
            (void)kora_sem_try_down(&r->suspend_done);
        return;
    }
    if (cmnos_thread_msg_send(be, WAL_RX_SUSPEND_RESUME_MSG, 0, value, (uint32_t)(uintptr_t)pdev, 0) == 0) {
        cmnos_error_trace_record();
        return;
    }
    if (value == 1)
        kora_sem_down(&r->suspend_done);
}

/* The suspend of a requester module, as wal_rx_suspend
 * (wal_rx_suspend_call.cpp) hands it on: the first module's suspend stops
 * the MAC's receive and waits for "WLAN BE" to take the rings' suspend;
 * a later module only adds its bit.  flags is the caller's wait word,
 * which the suspend logs; the wait itself is on the owning thread's
 * suspend-completion object whatever it says.  A call off the owning
 * thread is refused. */
uint32_t wal_rx_suspend_run(wal_pdev *pdev, uint32_t module, uint32_t flags)
{
    if (pdev == nullptr)
        return WAL_RX_SUSPEND_WRONG_THREAD;
    if (!on_owner(pdev)) {
        cmnos_error_trace_record();
        if (!on_owner(pdev))
            return WAL_RX_SUSPEND_WRONG_THREAD;
    }
    phyrf_adt_RunProfile(pdev->phy, WAL_RX_PHY_PROFILE_SUSPEND, nullptr, 0);
    wal_rx_ctx *rx = wal_rx_ctx_of(pdev);
    const uint32_t bit = module < 32 ? 1u << module : 0u;
    if (!wal_rx_is_running(rx)) {
        rx->idle_hold_mask |= bit;
        return WAL_RX_SUSPEND_NOT_RUNNING;
    }
    if (__atomic_load_n(&rx->status_flags, __ATOMIC_ACQUIRE) & WAL_RX_STATUS_SUSPENDED) {
        if (rx->suspend_module_mask == 0 || (module != WAL_RX_MODULE_RESET && (rx->suspend_module_mask & bit) != 0))
            cmnos_error_trace_record();
        rx->suspend_module_mask |= bit;
        return WAL_RX_SUSPEND_OK;
    }

    wal_unit_test_wow_enter(pdev);
    uint64_t t = kora_timer_get_ticks();
    if (pdev->mac_id == 0)
        rx->stop_ts[0] = t;
    const uint32_t mode = override_mode(pdev, pdev->mac_active != 0 ? WAL_RX_MODE_ACTIVE_STOP : WAL_RX_MODE_INACTIVE);
    if ((soc_cfg(pdev) & WAL_RX_SOC_CFG_EMLSR) != 0 && mode != WAL_RX_MODE_INACTIVE)
        WLAN_LOG(
            WAL_RX_CTRL_LOG_MODULE, WAL_RX_CTRL_LOG_INFO, "WhalEmlsrConfig: dev_id %d, enable %d", pdev->mac_id, 1);
    const uint32_t status = whalStopPcuReceive(pdev->whal, mode, pdev->opt_byte == 0 ? 1u : 0u);
    WLAN_LOG(WAL_RX_CTRL_LOG_MODULE,
             WAL_RX_CTRL_LOG_INFO,
             "rx_suspend on pdev:%d, module:%d, status:%d, flags %x, caller: %x g_suspend_lpl_config = 0x%x",
             pdev->mac_id,
             module,
             status,
             flags,
             (uint32_t)(uintptr_t)__builtin_return_address(0),
             0);
    const uint32_t result = stop_result(status);

    __atomic_fetch_or(&rx->status_flags, WAL_RX_STATUS_SUSPENDING, __ATOMIC_ACQ_REL);
    post_suspend_resume(pdev, 1);
    __atomic_fetch_or(&rx->status_flags, WAL_RX_STATUS_SUSPENDED, __ATOMIC_ACQ_REL);
    __atomic_fetch_and(&rx->status_flags, ~WAL_RX_STATUS_SUSPENDING, __ATOMIC_ACQ_REL);
    if (pdev->mac_id == 0)
        rx->stop_ts[1] = kora_timer_get_ticks();
    rx->suspend_module_mask |= bit;
    const whal_recv_state *rs = pdev->whal != nullptr ? whal_recv_state_get(pdev->mac_id) : nullptr;
    if (rs != nullptr) {
        rx->mac_rx_counters[0] = rs->stats.stop_count;
        rx->mac_rx_counters[1] = rs->stats.start_count;
    }
    rx->stop_attempts++;
    if (status != WHAL_RECV_STOP_OK)
        rx->stop_failures++;

    if ((rx->rchk_flags & WAL_RX_RCHK_ARMED) != 0 && module != WAL_RX_MODULE_CHAN_CHANGE) {
        cmnos_timer_disarm(&rx->rchk_timer);
        rx->rchk_due = 1;
        rx->rchk_flags &= ~WAL_RX_RCHK_ARMED;
    }
    if (status != WHAL_RECV_STOP_OK)
        wal_unit_test_wow_exit(pdev, 0);
    return result;
}

/* The recovery-check timer: initialised by the first resume, armed by a
 * resume in mode 2.  Its handler is the receive path's recovery check. */
static void rchk_timer_start(wal_rx_ctx *rx, uint32_t mode)
{
    if ((rx->rchk_flags & WAL_RX_RCHK_INIT) == 0) {
        cmnos_timer_init(&rx->rchk_timer);
        plat_timer_init(&rx->rchk_timer, wal_rx_recovery_sfm_check, (uint32_t)(uintptr_t)rx->pdev);
        rx->rchk_enable = 1;
        rx->rchk_due = 1;
        rx->rchk_flags |= WAL_RX_RCHK_INIT;
    }
    if ((rx->rchk_flags & WAL_RX_RCHK_ARMED) == 0 && mode == WAL_RX_MODE_RESTART_FULL) {
        if (wal_rx_on_table_thread())
            cmnos_timer_arm(&rx->rchk_timer, g_wal_rx_rchk_interval_us, 0);
        rx->rchk_flags |= WAL_RX_RCHK_ARMED;
    }
}

uint32_t wal_rx_resume_module(wal_pdev *pdev, uint32_t module) { return wal_rx_resume(pdev, module, 0); }

/* The resume of a requester module, as wal_rx_resume
 * (wal_rx_suspend_call.cpp) hands it on: the last module's resume starts
 * the MAC's receive again, and the rings' resume goes to "WLAN BE"
 * without a wait. */
uint32_t wal_rx_resume_run(wal_pdev *pdev, uint32_t module, uint32_t flags)
{
    if (pdev == nullptr)
        return 0;

    phyrf_adt_RunProfile(pdev->phy, WAL_RX_PHY_PROFILE_PRESTART, nullptr, 0);
    if (!on_owner(pdev)) {
        cmnos_error_trace_record();
        if (!on_owner(pdev))
            return 0;
    }
    if ((soc_cfg(pdev) & WAL_RX_SOC_CFG_QUICK) != 0)
        flags |= 1u;
    WLAN_LOG(WAL_RX_CTRL_LOG_MODULE,
             WAL_RX_CTRL_LOG_INFO,
             "rx resume on pdev :%d, module:%d, flag:%x, caller:0x%x g_suspend_lpl_config = 0x%x",
             pdev->mac_id,
             module,
             flags,
             (uint32_t)(uintptr_t)__builtin_return_address(0),
             0);
    wal_rx_ctx *rx = wal_rx_ctx_of(pdev);
    const uint32_t bit = module < 32 ? 1u << module : 0u;
    rx->idle_hold_mask &= ~bit;
    if (!wal_rx_is_running(rx)) {
        /* The suspend ran the PHY's suspend profile (ANI and the OLPC
         * temperature compensation off) before it looked at the run state,
         * so a suspend and resume made before the host's rings are all set
         * up run its post-start profile here, once the last module that
         * suspended then has resumed: ANI comes back on after a channel
         * change whether the rings were set up before it or not. */
        if (rx->idle_hold_mask == 0)
            phyrf_adt_RunProfile(pdev->phy, WAL_RX_PHY_PROFILE_STARTED, nullptr, 0);
        return 0;
    }
    if (__atomic_load_n(&rx->status_flags, __ATOMIC_ACQUIRE) & WAL_RX_STATUS_SUSPENDED) {
        if ((rx->suspend_module_mask & bit) == 0)
            cmnos_error_trace_record();
        rx->suspend_module_mask &= ~bit;
        if (rx->suspend_module_mask != 0)
            return 0;
    }

    uint32_t mode = (flags & 1u) != 0 ? WAL_RX_MODE_RESTART_QUICK : WAL_RX_MODE_RESTART_FULL;
    if (pdev->mac_active == 0)
        mode = WAL_RX_MODE_INACTIVE;
    mode = override_mode(pdev, mode);
    if (pdev->mac_id == 0)
        rx->start_ts[0] = kora_timer_get_ticks();
    whal_recv_start_pcu_rx(pdev->whal, mode);
    if ((soc_cfg(pdev) & WAL_RX_SOC_CFG_EMLSR) != 0 && mode != WAL_RX_MODE_INACTIVE && mode != 3)
        WLAN_LOG(
            WAL_RX_CTRL_LOG_MODULE, WAL_RX_CTRL_LOG_INFO, "WhalEmlsrConfig: dev_id %d, enable %d", pdev->mac_id, 1);
    if (pdev->mac_id == 0)
        rx->start_ts[1] = kora_timer_get_ticks();

    __atomic_fetch_and(&rx->status_flags, ~WAL_RX_STATUS_SUSPENDED, __ATOMIC_ACQ_REL);
    post_suspend_resume(pdev, 0);
    rx->resumes++;
    rchk_timer_start(rx, mode);

    /* A module that suspended before receive ran still holds the PHY's
     * settings stopped. */
    if (rx->idle_hold_mask == 0)
        phyrf_adt_RunProfile(pdev->phy, WAL_RX_PHY_PROFILE_STARTED, nullptr, 0);
    wal_unit_test_wow_exit(pdev, 0);
    return 0;
}

int32_t wal_rx_phy_on(wal_pdev *pdev, uint32_t module)
{
    if (pdev == nullptr)
        return -1;
    WLAN_LOG(WAL_RX_CTRL_LOG_MODULE,
             WAL_RX_CTRL_LOG_INFO,
             "rx phy_on pdev :%d, module:%d, caller:0x%x",
             pdev->mac_id,
             module,
             (uint32_t)(uintptr_t)__builtin_return_address(0));
    phyrf_adt_RunProfile(pdev->phy, WAL_RX_PHY_PROFILE_PRESTART, nullptr, 0);
    whal_recv_start_pcu_rx(pdev->whal, WAL_RX_MODE_RESTART_FULL);
    return phyrf_adt_RunProfile(pdev->phy, WAL_RX_PHY_PROFILE_STARTED, nullptr, 0);
}

/* ---- receive filter ------------------------------------------------------------------ */

uint32_t wal_rx_filter_mac_bits(uint32_t flags)
{
    uint32_t mac = 0;
    for (uint32_t i = 0; i < WAL_RX_FILTER_FLAG_BITS; i++)
        if ((flags & (1u << i)) != 0)
            mac |= k_filter_map[i];
    return mac;
}

void wal_rx_filter_set(wal_pdev *pdev, uint32_t flags)
{
    wal_rx_ctx *rx = wal_rx_ctx_of(pdev);
    if (rx == nullptr)
        return;
    const uint32_t mac = wal_rx_filter_mac_bits(flags);
    if (mac != 0)
        whal_recv_update_rx_filter(pdev->whal, whal_recv_get_rx_filter(pdev->whal) | mac);
    rx->rx_filter_flags |= flags;
}

void wal_rx_filter_clear(wal_pdev *pdev, uint32_t flags)
{
    wal_rx_ctx *rx = wal_rx_ctx_of(pdev);
    if (rx == nullptr)
        return;
    const uint32_t mac = wal_rx_filter_mac_bits(flags);
    if (mac != 0)
        whal_recv_update_rx_filter(pdev->whal, whal_recv_get_rx_filter(pdev->whal) & ~mac);
    rx->rx_filter_flags &= ~flags;
}

/* Receive mode word of the pdev: bits 17-18 copied into bits 19-20 while a
 * vdev's filter is on. */
#define WAL_RX_MODE_BITS_SRC 0x00060000u
#define WAL_RX_MODE_BITS_DST 0x00180000u

void wal_rx_vdev_filter_on(wal_pdev *pdev)
{
    if (pdev == nullptr)
        return;
    wal_rx_filter_set(pdev, WAL_RX_FILTER_VDEV);
    pdev->rx_filter_active = 1;
    if ((pdev->rx_mode_word & WAL_RX_MODE_BITS_SRC) != 0)
        pdev->rx_mode_word |= (pdev->rx_mode_word & WAL_RX_MODE_BITS_SRC) << 2;
}

void wal_rx_vdev_filter_off(wal_pdev *pdev)
{
    if (pdev == nullptr)
        return;
    wal_rx_filter_clear(pdev, WAL_RX_FILTER_VDEV);
    pdev->rx_mode_word &= ~WAL_RX_MODE_BITS_DST;
}

/* The MAC filter with every WAL flag in force applied again (after a
 * channel change or a thread pause put the MAC's filter back). */
void wal_pdev_refresh_rx_filter(wal_pdev *pdev)
{
    wal_rx_ctx *rx = wal_rx_ctx_of(pdev);
    if (rx == nullptr || pdev->whal == nullptr)
        return;
    const uint32_t mac = wal_rx_filter_mac_bits(rx->rx_filter_flags);
    const uint32_t cur = whal_recv_get_rx_filter(pdev->whal);
    if ((cur | mac) != cur)
        whal_recv_update_rx_filter(pdev->whal, cur | mac);
}

/* ---- multicast filter ------------------------------------------------------------------ */

void wal_rx_set_mcast_filter_mac_addr_hash(wal_vdev *vdev)
{
    /* The hash is the vdev's two filter words; the MAC takes them only
     * while the vdev is the pdev's one vdev up, and the receive filter is
     * rewritten from its users either way. */
    if (vdev == nullptr || vdev->pdev == nullptr)
        return;
    wal_pdev *pdev = vdev->pdev;
    kora_mutex_lock(&pdev->pdev_lock);
    const uint32_t f0 = vdev->mcast_filter[0], f1 = vdev->mcast_filter[1];
    WLAN_LOG(WAL_RX_CTRL_LOG_MODULE,
             WAL_RX_CTRL_LOG_INFO,
             "%s: filter0 (0x%x) filter1 (0x%x)\n",
             "wal_rx_set_mcast_filter_mac_addr_hash",
             f0,
             f1);
    if (pdev->vdev_up_total == 1)
        whal_recv_set_mcast_filter(pdev->whal, f0, f1);
    kora_mutex_unlock(&pdev->pdev_lock);
}

void wal_rx_mcast_filter_open(wal_vdev *vdev)
{
    if (vdev == nullptr || vdev->pdev == nullptr)
        return;
    wal_pdev *pdev = vdev->pdev;
    kora_mutex_lock(&pdev->pdev_lock);
    whal_recv_set_mcast_filter(pdev->whal, 0xFFFFFFFFu, 0xFFFFFFFFu);
    kora_mutex_unlock(&pdev->pdev_lock);
}

/* ---- the receive frame hook ------------------------------------------------------------------ */

void wal_rx_dup_check_hook_set(void *arg)
{
    const wal_soc *soc = wal_soc_get();
    if (soc == nullptr)
        return;
    /* The reorder pools and timer lists, fresh for the hook. */
    static const uint16_t timeouts[4] = {
        DATA_RX_TIMEOUT_DEFAULT_MS, DATA_RX_TIMEOUT_DEFAULT_MS, DATA_RX_TIMEOUT_DEFAULT_MS, DATA_RX_TIMEOUT_DEFAULT_MS};
    data_rx_reorder_attach(timeouts);
    for (uint32_t i = 0; i < soc->num_pdevs; i++) {
        wal_rx_ctx *rx = wal_rx_ctx_of(wal_soc_get_pdev(i));
        if (rx == nullptr)
            continue;
        rx->frame_hook = data_rx_dup_check;
        rx->frame_hook_arg = arg;
    }
}

/* 802.11 header fields of a data frame. */
#define WAL_RX_FC0_TYPE_DATA 0x08u
#define WAL_RX_FC0_TYPE_MASK 0x0Cu
#define WAL_RX_FC0_QOS 0x80u
#define WAL_RX_FC0_NO_BODY 0x40u
#define WAL_RX_FC1_DS_MASK 0x03u
#define WAL_RX_FC1_PROTECTED 0x40u
#define WAL_RX_HDR3_LEN 24u
#define WAL_RX_ADDR4_LEN 6u
#define WAL_RX_QOS_LEN 2u
/* The 8-byte CCMP/GCMP or TKIP header after the MAC header. */
#define WAL_RX_SEC_HDR_LEN 8u
#define WAL_RX_SEC_EXT_IV 0x20u

/* The frame's PN (48 bits, little-endian) from its security header: TKIP's
 * layout for a peer whose key is TKIP (TSC1, WEP seed, TSC0, key id, TSC2-5),
 * else the CCMP/GCMP layout (PN0, PN1, reserved, key id, PN2-5).  The peer's
 * key decides: a CCMP header whose PN1 happens to look like the WEP seed of
 * its PN0 is still read as CCMP. */
static void sec_pn(const uint8_t *h, bool tkip, uint8_t pn[DATA_RX_PN_LEN])
{
    memset(pn, 0, DATA_RX_PN_LEN);
    pn[0] = tkip ? h[2] : h[0];
    pn[1] = tkip ? h[0] : h[1];
    for (uint32_t i = 0; i < 4; i++)
        pn[2 + i] = h[4 + i];
}

uint32_t wal_rx_frame_hook_run(wal_pdev *pdev, wal_vdev *vdev, wal_peer *peer, const uint8_t *frame, uint32_t len)
{
    wal_rx_ctx *rx = wal_rx_ctx_of(pdev);
    if (rx == nullptr || rx->frame_hook == nullptr || frame == nullptr || len < WAL_RX_HDR3_LEN)
        return 0;
    const uint8_t fc0 = frame[0], fc1 = frame[1];
    if ((fc0 & WAL_RX_FC0_TYPE_MASK) != WAL_RX_FC0_TYPE_DATA || (fc0 & WAL_RX_FC0_NO_BODY) != 0)
        return 0;
    uint32_t hdr_len = WAL_RX_HDR3_LEN;
    if ((fc1 & WAL_RX_FC1_DS_MASK) == WAL_RX_FC1_DS_MASK)
        hdr_len += WAL_RX_ADDR4_LEN;
    uint32_t tid = 0;
    if ((fc0 & WAL_RX_FC0_QOS) != 0) {
        hdr_len += WAL_RX_QOS_LEN;
        if (len < hdr_len)
            return 0;
        tid = frame[hdr_len - WAL_RX_QOS_LEN] & 0x0Fu;
    }
    data_rx_desc desc = {};
    desc.seq = (uint16_t)(((uint32_t)frame[22] | (uint32_t)frame[23] << 8) >> 4);
    desc.kind = (frame[4] & 1u) != 0 ? 1u : 0u;
    desc.key_id = DATA_RX_KEY_ID_NONE;
    if ((fc1 & WAL_RX_FC1_PROTECTED) != 0) {
        if (len < hdr_len + WAL_RX_SEC_HDR_LEN || (frame[hdr_len + 3] & WAL_RX_SEC_EXT_IV) == 0)
            return 0;
        desc.mpdu_word |= DATA_RX_MPDU_PROTECTED;
        desc.key_id = (uint8_t)(frame[hdr_len + 3] >> 6);
        const data_rx_peer_state *st = peer != nullptr ? peer->rx_dup_state : nullptr;
        const bool tkip = st != nullptr && (st->cipher == WAL_KEY_TYPE_TKIP || st->cipher == WAL_KEY_TYPE_TKIP_NOMIC);
        sec_pn(frame + hdr_len, tkip, desc.pn);
    }
    data_rx_status status = {};
    status.hdr = frame;
    status.hdr_len = (uint16_t)hdr_len;
    rx->frame_hook(pdev, vdev, peer, &desc, tid, &status);
    return status.verdict == DATA_RX_VERDICT_REPEAT || status.verdict == DATA_RX_VERDICT_REPLAY ? WAL_RX_HOOK_REPEAT
                                                                                                : 1u;
}

/* ---- receive block-ack sessions ------------------------------------------------------ */

namespace {

struct rx_ba_sess {
    uint16_t ssn;
    uint16_t win;
};
/* Per sw_peer_id: the TIDs with a session, and each TID's values. */
uint16_t g_rx_ba_tids[WAL_PEER_MAX_SW_PEER_ID];
rx_ba_sess g_rx_ba[WAL_PEER_MAX_SW_PEER_ID][16];

/* The peer's MAC address as the trace's word: its first four bytes. */
uint32_t peer_mac_word(wal_peer *peer)
{
    uint8_t mac[6] = {};
    (void)wal_peer_get_mac_addr_dbg(peer, mac);
    return (uint32_t)mac[0] | (uint32_t)mac[1] << 8 | (uint32_t)mac[2] << 16 | (uint32_t)mac[3] << 24;
}

}  // namespace

uint32_t wal_rx_ba_setup_notify(wal_peer *peer, uint32_t tid, uint32_t ssn, uint32_t win, uint32_t add)
{
    if (peer == nullptr)
        return WAL_RX_BA_NOTIFY_FULL;
    wal_rx_ctx *rx = wal_rx_ctx_of(peer->pdev);
    WLAN_LOG(WAL_RX_CTRL_LOG_MODULE,
             WAL_RX_CTRL_LOG_INFO,
             "WAL_DBGID_RX_BA_SETUP  0x%x 0x%x 0x%x 0x%x 0x%x MAC:%x",
             (uint32_t)peer->sw_peer_id << 16 | (tid & 0xFFFFu),
             rx != nullptr ? (uint32_t)rx->rx_ba_count | (uint32_t)rx->rx_ba_max << 16 : 0u,
             ssn,
             win,
             add,
             peer_mac_word(peer));
    if (rx != nullptr) {
        if (add != 0) {
            if (rx->rx_ba_count >= rx->rx_ba_max)
                return WAL_RX_BA_NOTIFY_FULL;
            rx->rx_ba_count++;
        } else if (rx->rx_ba_count != 0) {
            rx->rx_ba_count--;
        }
    }
    wal_rx_ba_notify_evt evt = {};
    evt.event = WAL_RX_BA_PEER_EVENT;
    evt.add = add != 0 ? 1u : 0u;
    evt.tid = tid;
    evt.ssn = (uint16_t)ssn;
    evt.win = (uint16_t)win;
    wal_peer_notify_event(peer, evt, WAL_RX_BA_PEER_EVENT);
    return 0;
}

uint32_t wal_rx_ba_reorder_setup(wal_peer *peer, uint32_t tid, uint32_t ssn, uint32_t win)
{
    if (peer == nullptr || peer->sw_peer_id >= WAL_PEER_MAX_SW_PEER_ID || tid >= 16)
        return 1;
    const uint16_t bit = (uint16_t)(1u << tid);
    /* A TID that already holds a session keeps its count and takes the
     * new values. */
    if (!(g_rx_ba_tids[peer->sw_peer_id] & bit)) {
        if (wal_rx_ba_setup_notify(peer, tid, ssn, win, 1) != 0)
            return 1;
        g_rx_ba_tids[peer->sw_peer_id] |= bit;
    }
    g_rx_ba[peer->sw_peer_id][tid] = {(uint16_t)(ssn & 0xFFFu), (uint16_t)win};
    return 0;
}

uint32_t wal_rx_ba_reorder_teardown(wal_peer *peer, uint32_t tid)
{
    if (peer == nullptr || peer->sw_peer_id >= WAL_PEER_MAX_SW_PEER_ID || tid >= 16)
        return 1;
    const uint16_t bit = (uint16_t)(1u << tid);
    if (!(g_rx_ba_tids[peer->sw_peer_id] & bit))
        return 1;
    g_rx_ba_tids[peer->sw_peer_id] &= (uint16_t)~bit;
    g_rx_ba[peer->sw_peer_id][tid] = {0, 1};
    (void)wal_rx_ba_setup_notify(peer, tid, 0, 1, 0);
    return 0;
}

uint32_t wal_rx_ba_reorder_window(const wal_peer *peer, uint32_t tid)
{
    if (peer == nullptr || peer->sw_peer_id >= WAL_PEER_MAX_SW_PEER_ID || tid >= 16 ||
        !(g_rx_ba_tids[peer->sw_peer_id] & (1u << tid)))
        return 0;
    return g_rx_ba[peer->sw_peer_id][tid].win;
}

uint32_t wal_rx_ba_sessions_used(const wal_pdev *pdev)
{
    const wal_rx_ctx *rx = pdev != nullptr ? static_cast<const wal_rx_ctx *>(pdev->rx_ctx) : nullptr;
    return rx != nullptr ? rx->rx_ba_count : 0u;
}
