/*
 * The device reset funnel of the pdevs and the soc.
 *
 * Request side (any thread): _wal_dev_reset admits or refuses a reset of
 * one pdev under the pdev's reset_lock, logs and traces the request,
 * bounds runaway repetition (reset_capture) and posts message 32 to the
 * pdev's owning thread; _wal_dev_global_reset(_with_reason) does the same
 * for the soc under global_reset_lock and posts message 150 to
 * "WLAN RT0".  When the sender is the target thread the message layer
 * runs the handler at once.  The locks are held only around the masks
 * and the capture, never across a reset.
 *
 * Execution side: wal_dev_reset_msg_handler runs wal_dev_reset_exec on
 * the owning thread: quiesce transmit and receive, map the mode to the
 * MAC reset's flags and cause, run wal_dev_reset_hw, then
 * wal_dev_reset_complete resumes, publishes pdev event 0x8000 and clears
 * the mode's pending bit.  The global handler runs pdev 0's reset inside
 * it, resets the DMA side and completes.
 *
 * What must never fail: a mode is a shift count, so a mode of 32 or more
 * is refused before any mask is touched; a request that cannot be posted
 * gives its pending bit back; a reason-91 request that waits for a
 * pending reset of its mode never waits for itself and never waits
 * without bound.
 *
 * A mode-13 completion first has "WLAN BE" reset the receive rings
 * (message 117) and waits, bounded, for its answer.  The completion of a
 * pdev that is up (power state 2) with a vdev of flag bit 4 clears bit 6
 * of the MAC's control register.
 *
 * Not done here: the mode-11 receive-ring refresh of the baseband.  The
 * two rendezvous objects of a global reset are counters of their
 * releases.
 */
#include "wal/wal_dev_reset.h"
#include "wal/wal_dev_reset_testing.h"

#include "chips/int/regs.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_delay.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/debug/latency_profile.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_beacon.h"
#include "wal/wal_pdev.h"
#include "wal/wal_pdev_evt.h"
#include "wal/wal_rx.h"
#include "wal/wal_soc.h"
#include "wal/wal_soc_dev_hw.h"
#include "wal/wal_spectral.h"
#include "wal/wal_tx.h"
#include "wal/wal_vdev.h"
#include "whal/whal_dev.h"

#define WAL_DEV_RESET_LOG_MODULE 5u
#define WAL_DEV_RESET_LOG_INFO 2u
#define WAL_DEV_RESET_LOG_ERR 1u

/* Trace record of a request: code 0xA with the record kind, thread and
 * MAC as the device core's trace words carry them. */
#define WAL_DEV_RESET_TRACE_CODE 0xAu
#define WAL_DEV_RESET_TRACE_KIND 0x20u

/* A reason-91 request on a pdev other than 0 waits at most this many
 * steps of WAL_DEV_RESET_WAIT_STEP_US for the pending reset. */
#define WAL_DEV_RESET_WAIT_STEPS 1000u
#define WAL_DEV_RESET_WAIT_STEP_US 100

/* Latency profile points. */
#define PROF_RESET_MSG 82u
#define PROF_RESET_MODE9 85u
#define PROF_TX_ABORT 32u
#define PROF_RX_SUSPEND 34u
#define PROF_RESET_HW 92u
#define PROF_RX_RESUME 35u
#define PROF_TX_RESUME 33u
#define PROF_GLOBAL 81u
#define PROF_GLOBAL_MSG 87u
#define PROF_DMAC 88u
#define PROF_GLOBAL_TAIL 89u
#define PROF_GLOBAL_COMPLETE 90u

#define WAL_DEV_RESET_HW_STATE_BIT7 0x80u

/* A mode-13 completion waits this long (100 ms) for "WLAN BE". */
#define WAL_DEV_RESET_RX_RINGS_WAIT_TICKS (KORA_TICKS_PER_SEC / 10u)

/* The MAC control registers whose bit 6 the completion clears. */
#define WAL_DEV_RESET_MAC0_CTRL_REG RXDMA_MAC_CMN_CFG(0)
#define WAL_DEV_RESET_MAC1_CTRL_REG RXDMA_MAC_CMN_CFG(1)
#define WAL_DEV_RESET_MAC_CTRL_BIT6 0x40u
#define WAL_DEV_RESET_VDEV_FLAG_BIT4 0x10u
#define WAL_DEV_RESET_PDEV_UP 2u

static wal_dev_reset_req g_wal_dev_reset_last;

static uint32_t dev_reset_clock_ms(void) { return (uint32_t)cmnos_time_ms(); }
uint32_t (*wal_dev_reset_time_ms)(void) = dev_reset_clock_ms;

static wal_soc *soc_of(const wal_pdev *pdev)
{
    return pdev != nullptr && pdev->soc != nullptr ? pdev->soc : wal_soc_get();
}

/* The pdev's owning thread; a pdev without one is owned by "WLAN RT0". */
static cmnos_thread_blk *owner_of(const wal_pdev *pdev)
{
    return pdev->owner != nullptr ? pdev->owner : cmnos_thread_get_by_id(WAL_DEV_GLOBAL_RESET_THREAD);
}

static uint32_t num_pdevs_of(const wal_soc *soc) { return soc != nullptr ? soc->num_pdevs : 1u; }

static void count_mode(wal_pdev *pdev, uint32_t mode)
{
    if (pdev->mac_id == 0 && mode < WAL_DEV_RESET_MODES)
        pdev->reset_stats.mode_cnt[mode]++;
}

static void clear_pending(wal_pdev *pdev, uint32_t bits)
{
    kora_mutex_lock(&pdev->reset_lock);
    pdev->reset_inprog &= ~bits;
    kora_mutex_unlock(&pdev->reset_lock);
}

static void dev_reset_trace(const wal_pdev *pdev, uint32_t c0, uint32_t c1, uint32_t now, uint32_t status,
                            uint32_t mode)
{
    const uint32_t tid = cmnos_thread_get_current_id() & 0x1Fu;
    const uint32_t word =
        WAL_DEV_RESET_TRACE_CODE | WAL_DEV_RESET_TRACE_KIND << 16 | tid << 8 | (pdev->mac_id & 0x3u) << 28;
    const uint32_t rec[6] = {c0, c1, now, pdev->reset_inprog, status, mode & 0xFFu};
    wlan_dbg_trace_record(word & WLAN_DBG_TRACE_W0_MODULE_MASK, word, 1, rec, sizeof(rec));
}

/* The repetition check: the same two return addresses, mode and reason
 * within 30 ms of the previous request count as a repetition; the
 * eleventh in a row stops the image. */
static void dev_reset_capture(wal_pdev *pdev, uint32_t c0, uint32_t c1, uint32_t now, uint32_t mode, uint32_t reason)
{
    wal_reset_capture *reset_capture = &pdev->reset_capture;
    kora_mutex_lock(&pdev->reset_lock);
    if (reset_capture->last_reset_ms != 0 && reset_capture->c0 == c0 && reset_capture->c1 == c1 &&
        reset_capture->mode == mode && reset_capture->reason == reason &&
        now - reset_capture->last_reset_ms <= WAL_DEV_RESET_REPEAT_MS) {
        reset_capture->consec_reset_cnt++;
        if (reset_capture->consec_reset_cnt > WAL_DEV_RESET_MAX_CONSEC_CNT - 1) {
            kora_mutex_unlock(&pdev->reset_lock);
            A_ASSERT_SRC_AT(reset_capture->consec_reset_cnt < WAL_DEV_RESET_MAX_CONSEC_CNT, "wal_phy_dev", __LINE__);
        }
    } else {
        reset_capture->c0 = c0;
        reset_capture->c1 = c1;
        reset_capture->mode = mode;
        reset_capture->reason = reason;
        reset_capture->consec_reset_cnt = 0;
    }
    reset_capture->last_reset_ms = now;
    kora_mutex_unlock(&pdev->reset_lock);
}

void wal_dev_reset_repeat_clear(wal_pdev *pdev)
{
    if (pdev == nullptr)
        return;
    kora_mutex_lock(&pdev->reset_lock);
    pdev->reset_capture.consec_reset_cnt = 0;
    pdev->reset_capture.last_reset_ms = 0;
    kora_mutex_unlock(&pdev->reset_lock);
}

uint32_t wal_dev_reset_begin(wal_pdev *pdev, uint32_t mode)
{
    A_ASSERT(mode <= WAL_DEV_RESET_MODE_MAX);
    uint32_t status = WAL_DEV_RESET_OK;
    kora_mutex_lock(&pdev->reset_lock);
    if (pdev->state_flags & WAL_PDEV_SF_RESET_DIS)
        status = WAL_DEV_RESET_DISABLED;
    else if (pdev->reset_inprog & (1u << mode))
        status = WAL_DEV_RESET_PENDING;
    else
        pdev->reset_inprog |= 1u << mode;
    kora_mutex_unlock(&pdev->reset_lock);
    return status;
}

/* A reason-91 request that found its mode pending.  On a pdev other than
 * 0 it waits, bounded, for that reset to complete, unless the reset would
 * run on this very thread; on pdev 0 it stays refused. */
static uint32_t dev_reset_global_wait(wal_pdev *pdev, uint32_t mode)
{
    wal_soc *soc = soc_of(pdev);
    uint32_t status = WAL_DEV_RESET_PENDING;
    if (pdev->mac_id == 0) {
        if (!(soc != nullptr && soc->num_pdevs == 0))
            pdev->reset_stats.global_refused++;
        return status;
    }
    if (cmnos_thread_get_current() == owner_of(pdev))
        return status;
    __atomic_or_fetch(&pdev->flags, WAL_PDEV_F_GLOBAL_WAIT, __ATOMIC_SEQ_CST);
    for (uint32_t i = 0; i < WAL_DEV_RESET_WAIT_STEPS && status == WAL_DEV_RESET_PENDING; i++) {
        cmnos_delay_us(WAL_DEV_RESET_WAIT_STEP_US);
        status = wal_dev_reset_begin(pdev, mode);
    }
    __atomic_and_fetch(&pdev->flags, ~WAL_PDEV_F_GLOBAL_WAIT, __ATOMIC_SEQ_CST);
    if (status == WAL_DEV_RESET_OK && pdev->mac_id < num_pdevs_of(soc))
        pdev->reset_stats.retry_ok++;
    return status;
}

/* Return addresses of the request: the caller's and its caller's. */
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wframe-address"
#endif
__attribute__((noinline)) uint32_t _wal_dev_reset(wal_pdev *pdev, uint32_t mode, uint32_t reason)
{
    const uint32_t c0 = (uint32_t)(uintptr_t)__builtin_return_address(0);
    const uint32_t c1 = (uint32_t)(uintptr_t)__builtin_return_address(1);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
    wal_dev_reset_req *last = &g_wal_dev_reset_last;
    last->count++;
    last->pdev = pdev;
    last->mode = mode;
    last->reason = reason;
    if (pdev == nullptr)
        return WAL_DEV_RESET_BAD_MODE;
    if (mode > WAL_DEV_RESET_MODE_MAX) {
        WLAN_LOG(WAL_DEV_RESET_LOG_MODULE,
                 WAL_DEV_RESET_LOG_ERR,
                 "_wal_dev_reset[%u]: invalid mode=%x reason=%x",
                 pdev->mac_id,
                 mode,
                 reason);
        return WAL_DEV_RESET_BAD_MODE;
    }
    const uint32_t now = wal_dev_reset_time_ms();
    wal_soc *soc = soc_of(pdev);
    if (soc->hw_mode == WAL_DEV_RESET_HW_MODE_GLOBAL && soc->global_reset_inprog == 0)
        return _wal_dev_global_reset_with_reason(mode, reason);

    uint32_t status = WAL_DEV_RESET_OK;
    if (mode != WAL_DEV_RESET_MODE_BARE) {
        status = wal_dev_reset_begin(pdev, mode);
        if (reason == WAL_DEV_RESET_REASON_GLOBAL && status == WAL_DEV_RESET_PENDING)
            status = dev_reset_global_wait(pdev, mode);
        WLAN_LOG(WAL_DEV_RESET_LOG_MODULE,
                 WAL_DEV_RESET_LOG_INFO,
                 "_wal_dev_reset[%u]: mode=%x reason=%x,c0=%lx,c1=%lx,inprog=%d,dis=%d,en=%x",
                 pdev->mac_id,
                 mode,
                 reason,
                 c0,
                 c1,
                 pdev->reset_inprog,
                 (pdev->state_flags & WAL_PDEV_SF_RESET_DIS) ? 1u : 0u,
                 status);
        dev_reset_trace(pdev, c0, c1, now, status, mode);
        dev_reset_capture(pdev, c0, c1, now, mode, reason);
    }
    if (status != WAL_DEV_RESET_OK)
        return status;
    cmnos_thread_blk *owner = owner_of(pdev);
    if (owner == nullptr ||
        cmnos_thread_msg_send(owner, WAL_DEV_RESET_MSG_ID, 0, mode, (uint32_t)(uintptr_t)pdev, reason) == 0) {
        if (mode != WAL_DEV_RESET_MODE_BARE)
            clear_pending(pdev, 1u << mode);
        WLAN_LOG(WAL_DEV_RESET_LOG_MODULE,
                 WAL_DEV_RESET_LOG_ERR,
                 "_wal_dev_reset[%u]: mode=%x not posted",
                 pdev->mac_id,
                 mode);
        return WAL_DEV_RESET_NO_RESOURCE;
    }
    return WAL_DEV_RESET_OK;
}

/* Sets bit mode of global_reset_inprog (and, for the reason-91 entry, the
 * soc's global-reset-pending flag): false when it was already set. */
static bool global_reset_admit(wal_soc *soc, uint32_t mode, bool set_pending)
{
    kora_mutex_lock(&soc->global_reset_lock);
    const bool admitted = (soc->global_reset_inprog & (1u << mode)) == 0;
    if (admitted) {
        soc->global_reset_inprog |= 1u << mode;
        if (set_pending)
            soc->global_status |= WAL_SOC_STATUS_GLOBAL_RESET;
    }
    kora_mutex_unlock(&soc->global_reset_lock);
    return admitted;
}

/* Posts message 150; on failure gives the mode's bit (and the pending
 * flag) back. */
static uint32_t global_reset_post(wal_soc *soc, uint32_t mode, uint32_t reason)
{
    cmnos_thread_blk *rt = cmnos_thread_get_by_id(WAL_DEV_GLOBAL_RESET_THREAD);
    if (rt != nullptr &&
        cmnos_thread_msg_send(rt, WAL_DEV_GLOBAL_RESET_MSG_ID, 0, mode, (uint32_t)(uintptr_t)soc, reason) != 0)
        return WAL_DEV_RESET_OK;
    kora_mutex_lock(&soc->global_reset_lock);
    soc->global_reset_inprog &= ~(1u << mode);
    if (soc->global_reset_inprog == 0)
        soc->global_status &= (uint8_t)~WAL_SOC_STATUS_GLOBAL_RESET;
    kora_mutex_unlock(&soc->global_reset_lock);
    WLAN_LOG(WAL_DEV_RESET_LOG_MODULE, WAL_DEV_RESET_LOG_ERR, "_wal_dev_global_reset: mode=%x not posted", mode);
    return WAL_DEV_RESET_NO_RESOURCE;
}

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wframe-address"
#endif
__attribute__((noinline)) uint32_t _wal_dev_global_reset_with_reason(uint32_t mode, uint32_t reason)
{
    const uint32_t c0 = (uint32_t)(uintptr_t)__builtin_return_address(0);
    const uint32_t c1 = (uint32_t)(uintptr_t)__builtin_return_address(1);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
    if (mode > WAL_DEV_RESET_MODE_MAX)
        return WAL_DEV_RESET_BAD_MODE;
    wal_soc *soc = wal_soc_get();
    if (!global_reset_admit(soc, mode, false))
        return WAL_DEV_RESET_PENDING;
    WLAN_LOG(WAL_DEV_RESET_LOG_MODULE,
             WAL_DEV_RESET_LOG_INFO,
             "_wal_dev_global_reset_with_reason: mode=%x reason=%x,c0=%lx,c1=%lx,inprog=%d",
             mode,
             reason,
             c0,
             c1,
             soc->global_reset_inprog);
    return global_reset_post(soc, mode, reason);
}

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wframe-address"
#endif
__attribute__((noinline)) void _wal_dev_global_reset(uint32_t mode)
{
    const uint32_t c0 = (uint32_t)(uintptr_t)__builtin_return_address(0);
    const uint32_t c1 = (uint32_t)(uintptr_t)__builtin_return_address(1);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
    wal_soc *soc = wal_soc_get();
    if (mode > WAL_DEV_RESET_MODE_MAX || !global_reset_admit(soc, mode, true)) {
        WLAN_LOG(WAL_DEV_RESET_LOG_MODULE,
                 WAL_DEV_RESET_LOG_INFO,
                 "_wal_dev_global_reset: mode=%x inprog=%d",
                 mode,
                 soc->global_reset_inprog);
        return;
    }
    WLAN_LOG(WAL_DEV_RESET_LOG_MODULE,
             WAL_DEV_RESET_LOG_INFO,
             "_wal_dev_global_reset: mode=%x reason=%x,c0=%lx,c1=%lx,inprog=%d",
             mode,
             WAL_DEV_RESET_REASON_GLOBAL,
             c0,
             c1,
             soc->global_reset_inprog);
    (void)global_reset_post(soc, mode, WAL_DEV_RESET_REASON_GLOBAL);
}

/* ---- execution ----------------------------------------------------------------------- */

void wal_dev_reset_msg_handler(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg;
    const uint32_t mode = (uint32_t)p1;
    wal_pdev *pdev = (wal_pdev *)(uintptr_t)p2;
    const uint32_t reason = p3;
    if (pdev == nullptr || mode > WAL_DEV_RESET_MODE_MAX) {
        cmnos_error_trace_record();
        return;
    }
    const bool profiled = mode != WAL_DEV_RESET_MODE_DMAC_ONLY && reason != WAL_DEV_RESET_REASON_GLOBAL;
    if (profiled)
        latency_profile_enter(PROF_RESET_MSG);
    if (mode != WAL_DEV_RESET_MODE_BARE) {
        if (pdev->mac_active != 0)
            wal_dev_reset_exec(pdev, mode, reason);
        else
            clear_pending(pdev, 1u << mode);
    }
    if (profiled)
        latency_profile_exit(PROF_RESET_MSG);
}

/* The flags and cause of the MAC reset of a mode: false when the mode
 * runs no hardware reset. */
static bool dev_reset_hw_args(wal_pdev *pdev, uint32_t mode, uint32_t reason, uint32_t abort_ok, uint32_t rx,
                              uint32_t *flags_out, uint32_t *cause_out)
{
    const wal_soc *soc = soc_of(pdev);
    uint32_t flags = 2, cause = 0xB;
    switch (mode) {
    case 0:
    case 2:
        cause = 2;
        count_mode(pdev, mode);
        break;
    case 1:
    case 8:
    case 10:
    case 14: return false;
    case 3:
    case 5:
        flags = 6;
        cause = mode == 3 ? 2u : 0x402u;
        __atomic_or_fetch(&pdev->flags, WAL_PDEV_F_RESTART, __ATOMIC_SEQ_CST);
        count_mode(pdev, mode);
        break;
    case 4:
        cause = 0x202;
        count_mode(pdev, mode);
        break;
    case 6:
    case 15:
    case 18:
        cause = mode == 15 ? 0x1000002u : 2u;
        if (rx == 7) {
            cause |= 0x800;
            flags = 2;
            count_mode(pdev, mode);
            pdev->reset_stats.rx_drain_fail++;
        } else if (rx == 1) {
            flags = soc->hw_mode == WAL_DEV_RESET_HW_MODE_GLOBAL ? 2u : 10u;
            count_mode(pdev, mode);
        } else {
            flags = 2;
        }
        if (reason == WAL_DEV_RESET_REASON_90) {
            flags |= 0x100;
            pdev->reset_stats.reason90++;
        }
        break;
    case WAL_DEV_RESET_MODE_ESCALATE:
        if (abort_ok != 0 && rx == 1) {
            whal_tx_mon_txpcu_config(pdev->whal, 0);
            count_mode(pdev, mode);
            return false;
        }
        kora_mutex_lock(&pdev->reset_lock);
        pdev->reset_inprog &= ~(1u << WAL_DEV_RESET_MODE_ESCALATE);
        pdev->reset_inprog |= 1u << WAL_DEV_RESET_MODE_ESCALATED;
        kora_mutex_unlock(&pdev->reset_lock);
        pdev->reset_escalated = 1;
        cause = 2;
        break;
    case 9:
        cause = reason == 96 ? 0x4000802u : 0x802u;
        count_mode(pdev, mode);
        break;
    case 12:
        cause = 0x400002;
        count_mode(pdev, mode);
        break;
    case 13:
        flags = 0x12;
        cause = 2;
        if (rx == 7) {
            cause = 0x800802;
            count_mode(pdev, mode);
        } else if (rx == 1 && soc->hw_mode != WAL_DEV_RESET_HW_MODE_GLOBAL) {
            count_mode(pdev, mode);
            flags = 0x1A;
        }
        break;
    case 16:
        cause = 0x8002;
        count_mode(pdev, mode);
        break;
    case 17:
        cause = 0x2000802;
        count_mode(pdev, mode);
        break;
    default: break; /* 19, 20: flags 2, cause 0xB */
    }
    if (mode != 13 && rx == 7)
        cause |= 0x800000;
    *flags_out = flags;
    *cause_out = cause;
    return true;
}

void wal_dev_reset_exec(wal_pdev *pdev, uint32_t mode, uint32_t reason)
{
    wal_soc *soc = soc_of(pdev);
    whal_dev *whal = pdev->whal;
    if (mode == 9)
        latency_profile_enter(PROF_RESET_MODE9);
    if (whal != nullptr && (reason == WAL_DEV_RESET_REASON_GLOBAL || soc->hw_mode == WAL_DEV_RESET_HW_MODE_GLOBAL))
        whal->in_reset = 1;
    if (pdev->flags & WAL_PDEV_F_RESTART)
        soc->reset_restart = 1;
    if (whal != nullptr)
        __atomic_add_fetch(&whal->reset_depth, 1u, __ATOMIC_SEQ_CST);

    bool hw = true;
    bool spectral_aborted = false;
    uint32_t flags = 2, cause = 0xB;
    if (mode == 11) {
        cause = 0x1800;
        count_mode(pdev, mode);
    } else {
        if (wal_spectral_scan_is_running(pdev)) {
            wal_abort_spectral_scan(pdev);
            spectral_aborted = true;
        }
        uint32_t abort_ok = 0, rx = 1;
        if (!(soc->reset_state & WAL_SOC_RESET_GLOBAL_QUIESCED)) {
            latency_profile_enter(PROF_TX_ABORT);
            abort_ok = wal_tx_abort(pdev, mode == WAL_DEV_RESET_MODE_DMAC_ONLY ? 3u : 5u);
            latency_profile_exit(PROF_TX_ABORT);
            if (!(pdev->flags & WAL_PDEV_F_QUIESCE_SKIP)) {
                latency_profile_enter(PROF_RX_SUSPEND);
                rx = wal_rx_suspend(pdev, 5, 1);
                latency_profile_exit(PROF_RX_SUSPEND);
            }
        }
        hw =
            mode <= WAL_DEV_RESET_MODE_TABLE_MAX && dev_reset_hw_args(pdev, mode, reason, abort_ok, rx, &flags, &cause);
    }
    if (hw && whal != nullptr) {
        latency_profile_enter(PROF_RESET_HW);
        wal_dev_reset_hw(whal, nullptr, pdev->chan_change_flag, flags, cause, reason);
        latency_profile_exit(PROF_RESET_HW);
        __atomic_and_fetch(&pdev->hw_state, ~WAL_DEV_RESET_HW_STATE_BIT7, __ATOMIC_SEQ_CST);
    }

    const uint32_t me = cmnos_thread_get_current_id();
    if (reason == WAL_DEV_RESET_REASON_GLOBAL) {
        if (me != soc->global_reset_thread) {
            __atomic_add_fetch(&soc->reset_rendezvous_released[0], 1u, __ATOMIC_SEQ_CST);
            if (mode == WAL_DEV_RESET_MODE_DMAC_ONLY)
                return;
            __atomic_add_fetch(&soc->reset_rendezvous_released[1], 1u, __ATOMIC_SEQ_CST);
        } else {
            return;
        }
    }
    if (soc->hw_mode == WAL_DEV_RESET_HW_MODE_GLOBAL)
        return;
    wal_dev_reset_complete(pdev, mode, reason);
    if (spectral_aborted)
        wal_resume_spectral_scan(pdev);
    if (mode == 9)
        latency_profile_exit(PROF_RESET_MODE9);
}

/* Has "WLAN BE" reset the pdev's receive rings (message 117) and waits
 * for its answer.  An answer left over from a wait that timed out is
 * taken first so that it cannot stand for this one. */
static void dev_reset_rx_rings(wal_pdev *pdev)
{
    while (kora_sem_try_down(&pdev->rx_rings_reset_done) == 0) {
    }
    cmnos_thread_blk *be = cmnos_thread_get_by_id(WAL_RX_RINGS_RESET_THREAD);
    if (be == nullptr || cmnos_thread_msg_send(be,
                                               WAL_RX_RINGS_RESET_MSG_ID,
                                               0,
                                               0,
                                               (uint32_t)(uintptr_t)pdev,
                                               (uint32_t)(uintptr_t)&pdev->rx_rings_reset_done) == 0) {
        WLAN_LOG(WAL_DEV_RESET_LOG_MODULE,
                 WAL_DEV_RESET_LOG_ERR,
                 "wal_dev_reset_complete[%u]: rx rings reset not posted",
                 pdev->mac_id);
        return;
    }
    if (kora_sem_down_timeout(&pdev->rx_rings_reset_done, WAL_DEV_RESET_RX_RINGS_WAIT_TICKS) != 0)
        WLAN_LOG(WAL_DEV_RESET_LOG_MODULE,
                 WAL_DEV_RESET_LOG_ERR,
                 "wal_dev_reset_complete[%u]: rx rings reset not answered",
                 pdev->mac_id);
}

/* Clears bit 6 of the MAC's control register when the pdev is up and one
 * of its vdevs has flag bit 4 set. */
static void dev_reset_mac_ctrl(wal_pdev *pdev)
{
    if (pdev->power_state_done != WAL_DEV_RESET_PDEV_UP || pdev->mac_id > 1)
        return;
    for (const wal_vdev *v = (const wal_vdev *)pdev->vdev_list_head; v != nullptr; v = v->next) {
        if (v->flags & WAL_DEV_RESET_VDEV_FLAG_BIT4) {
            const uint32_t reg = pdev->mac_id == 0 ? WAL_DEV_RESET_MAC0_CTRL_REG : WAL_DEV_RESET_MAC1_CTRL_REG;
            hwio_write_masked(reg, WAL_DEV_RESET_MAC_CTRL_BIT6, 0);
            return;
        }
    }
}

void wal_dev_reset_complete(wal_pdev *pdev, uint32_t mode, uint32_t reason)
{
    (void)reason;
    wal_soc *soc = soc_of(pdev);
    if (mode == WAL_DEV_RESET_MODE_RX_RINGS)
        dev_reset_rx_rings(pdev);
    if (!(pdev->flags & WAL_PDEV_F_QUIESCE_SKIP)) {
        latency_profile_enter(PROF_RX_RESUME);
        wal_rx_resume(pdev, 5, 0);
        latency_profile_exit(PROF_RX_RESUME);
    }
    wal_pdev_rx_filter_restore(pdev);
    uint32_t bits = mode <= WAL_DEV_RESET_MODE_MAX ? 1u << mode : 0u;
    /* An escalated mode-7 reset also gives back the mode-2 bit it took. */
    if (mode == WAL_DEV_RESET_MODE_ESCALATE && pdev->reset_escalated) {
        bits |= 1u << WAL_DEV_RESET_MODE_ESCALATED;
        pdev->reset_escalated = 0;
    }
    clear_pending(pdev, bits);
    latency_profile_enter(PROF_TX_RESUME);
    wal_tx_abort_resume(pdev, 1, 5);
    latency_profile_exit(PROF_TX_RESUME);
    wal_pdev_event evt = {};
    wal_pdev_notify_event(pdev, &evt, WAL_DEV_RESET_DONE_EVENT);
    if (whal_dev *whal = pdev->whal) {
        uint32_t depth = __atomic_load_n(&whal->reset_depth, __ATOMIC_SEQ_CST);
        while (depth != 0 && !__atomic_compare_exchange_n(
                                 &whal->reset_depth, &depth, depth - 1, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
        }
        whal->in_reset = 0;
    }
    soc->reset_restart = 0;
    dev_reset_mac_ctrl(pdev);
    pdev->reset_stats.last_complete_ms = (uint32_t)cmnos_time_ms();
    if (pdev->mac_id < num_pdevs_of(soc))
        pdev->reset_stats.completed++;
}

/* ---- global reset ------------------------------------------------------------------- */

void wal_dev_global_reset_quiesce(void)
{
    wal_soc *soc = wal_soc_get();
    soc->reset_state |= WAL_SOC_RESET_GLOBAL_QUIESCED;
    wal_pdev *pdev0 = wal_soc_get_pdev(0);
    if (pdev0 == nullptr || pdev0->mac_active == 0)
        return;
    const uint32_t abort_ok = wal_tx_abort(pdev0, 5);
    uint32_t rx = 1;
    if (!(pdev0->flags & WAL_PDEV_F_QUIESCE_SKIP))
        rx = wal_rx_suspend(pdev0, 5, 0);
    if (abort_ok != 0 && (rx == 1 || rx == 2))
        return;
    uint32_t flags = rx == 7 ? 2u : 10u;
    const uint32_t cause = rx == 7 ? 0x800002u : 2u;
    if (pdev0->whal != nullptr)
        whal_reset(pdev0->whal, nullptr, pdev0->chan_change_flag, &flags, cause);
}

static void global_reset_clear(wal_soc *soc, uint32_t mode, bool pending_flag)
{
    kora_mutex_lock(&soc->global_reset_lock);
    soc->global_reset_inprog &= ~(1u << mode);
    if (pending_flag)
        soc->global_status &= (uint8_t)~WAL_SOC_STATUS_GLOBAL_RESET;
    kora_mutex_unlock(&soc->global_reset_lock);
}

void wal_dev_global_reset_msg_handler(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg;
    const uint32_t mode = (uint32_t)p1;
    wal_soc *soc = (wal_soc *)(uintptr_t)p2;
    uint32_t reason = p3;
    if (soc == nullptr || mode > WAL_DEV_RESET_MODE_MAX) {
        cmnos_error_trace_record();
        return;
    }
    if (mode != WAL_DEV_RESET_MODE_DMAC_ONLY)
        latency_profile_enter(PROF_GLOBAL);
    latency_profile_enter(PROF_GLOBAL_MSG);
    soc->global_reset_thread = cmnos_thread_get_current_id();
    if (soc->hw_mode != WAL_DEV_RESET_HW_MODE_GLOBAL)
        reason = WAL_DEV_RESET_REASON_GLOBAL;
    else
        wal_dev_global_reset_quiesce();
    latency_profile_exit(PROF_GLOBAL_MSG);

    wal_pdev *pdev0 = wal_soc_get_pdev(0);
    if (pdev0 != nullptr)
        (void)_wal_dev_reset(pdev0, mode, reason);
    soc->reset_state &= (uint8_t)~WAL_SOC_RESET_GLOBAL_QUIESCED;

    if (pdev0 == nullptr || (pdev0->reset_inprog & (1u << mode)) == 0) {
        /* Refused (disabled): nothing of the MAC is reset. */
        global_reset_clear(soc, mode, true);
        WLAN_LOG(WAL_DEV_RESET_LOG_MODULE, WAL_DEV_RESET_LOG_INFO, "DMAC is in power down, skip dmac reset");
        if (mode != WAL_DEV_RESET_MODE_DMAC_ONLY)
            latency_profile_exit(PROF_GLOBAL);
        return;
    }
    latency_profile_enter(PROF_DMAC);
    whalDmacReset(mode == WAL_DEV_RESET_MODE_DMAC_ONLY ? 0x10000002u : 2u, mode == 13 ? 0x12u : 2u, pdev0->mac_active);
    latency_profile_exit(PROF_DMAC);
    latency_profile_enter(PROF_GLOBAL_TAIL);
    if (mode == WAL_DEV_RESET_MODE_DMAC_ONLY)
        return;

    kora_mutex_lock(&soc->global_reset_lock);
    soc->global_status &= (uint8_t)~WAL_SOC_STATUS_GLOBAL_RESET;
    kora_mutex_unlock(&soc->global_reset_lock);
    if ((pdev0->reset_inprog & (1u << mode)) != 0 && owner_of(pdev0) == cmnos_thread_get_current()) {
        latency_profile_enter(PROF_GLOBAL_COMPLETE);
        wal_dev_reset_complete(pdev0, mode, reason);
        latency_profile_exit(PROF_GLOBAL_COMPLETE);
    }
    global_reset_clear(soc, mode, false);
    WLAN_LOG(WAL_DEV_RESET_LOG_MODULE,
             WAL_DEV_RESET_LOG_INFO,
             "DEV_RESET_DEBUG [exit]_wal_dev_global_reset: mode=%x reason=%x,inprog=%d",
             mode,
             reason,
             soc->global_reset_inprog);
    latency_profile_exit(PROF_GLOBAL_TAIL);
    latency_profile_exit(PROF_GLOBAL);
}

const wal_dev_reset_req *wal_dev_reset_last_req(void) { return &g_wal_dev_reset_last; }
