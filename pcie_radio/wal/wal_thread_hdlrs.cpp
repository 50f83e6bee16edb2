/*
 * The least WAL handlers of the WLAN thread bodies (see wal_thread_hdlrs.h).
 */
#include "pcie_radio/wal/wal_thread_hdlrs.h"

#include <cstring>

#include "chips/pcie/mac.h"
#include "pcie_radio/platform/cmnos/cmnos_assert.h"
#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "pcie_radio/platform/cmnos/cmnos_thread.h"
#include "pcie_radio/wal/wal_tx_send.h"
#include "pcie_radio/whal/whal_dev.h"
#include "pcie_radio/whal/whal_hwsch.h"

wal_thread_hdlr_log wal_thread_hdlrs;
wal_tx_de_rec wal_tx_de;
wal_tx_isr_rec wal_tx_isr;

void wal_pdev_register_event_handler(void *pdev, wal_pdev_evt_fn fn, uint32_t mask)
{
    wal_thread_hdlrs.evt_regs++;
    wal_thread_hdlrs.evt_fn = fn;
    wal_thread_hdlrs.evt_mask = mask;
    wal_thread_hdlrs.evt_pdev = pdev;
}

void wal_rt_pdev_timer_hdlr(cmnos_timer *, void *pdev)
{
    if (pdev != nullptr)
        static_cast<wal_rt_pdev *>(pdev)->timer_runs++;
}

void wal_tx_isr_request(uint32_t bits) { __atomic_fetch_or(&wal_tx_isr.req, bits, __ATOMIC_ACQ_REL); }

uint32_t tx_send_completion_isr_hdlr(void *)
{
    __atomic_fetch_add(&wal_tx_isr.runs, 1u, __ATOMIC_RELAXED);
    if (whal_hwsch_fes() == nullptr)
        return 0; /* the MAC layer not attached: no ring to walk */
    whal_dev *dev = whal_default_dev();
    const uint32_t mac = whal_dev_mac_id(dev);
    tx_send_pdev_ctx *c = &tx_send_ctx;
    const bool records = __atomic_load_n(&c->status_ring, __ATOMIC_ACQUIRE) != nullptr;
    /* TLVs of the range still open (no done TLV closed it yet). */
    uint32_t taken = 0, done = 0, open = 0;
    for (;;) {
        uint32_t *tlv = nullptr;
        if (whal_hwsch_fes_status_peek(dev, &tlv) != 0) {
            __atomic_fetch_add(&wal_tx_isr.fes_errors, 1u, __ATOMIC_RELAXED);
            break;
        }
        if (tlv == nullptr)
            break;
        const uint32_t header = tlv[0];
        /* A done TLV too short for its payload closes nothing. */
        const bool closes = header >> 26 == MAC_FES_TLV_TAG_DONE && (header >> 10 & 0xFFFFu) >= MAC_FES_TLV_DONE_BYTES;
        /* A done TLV's payload: {schedule id, queue | done}. */
        const uint32_t queue = closes ? tlv[2] & 0x1Fu : MAC_HWSCH_QUEUES;
        if (whal_hwsch_fes_status_advance(mac, tlv) != 0) {
            __atomic_fetch_add(&wal_tx_isr.fes_errors, 1u, __ATOMIC_RELAXED);
            break;
        }
        taken++;
        open++;
        if (!closes)
            continue;
        done++;
        /* No schedule status reports this FES: its TLVs go to the DSR as
         * a reaped range, which hands their space back. */
        if (records)
            (void)tx_send_isr_add_reap_status(c, queue, whal_hwsch_fes_status_tail(mac), true, true);
        open = 0;
    }
    if (taken == 0)
        return 0;
    __atomic_fetch_add(&wal_tx_isr.fes_tlvs, taken, __ATOMIC_RELAXED);
    __atomic_fetch_add(&wal_tx_isr.done_tlvs, done, __ATOMIC_RELAXED);
    __atomic_fetch_add(&wal_tx_isr.commits, 1u, __ATOMIC_RELAXED);
    if (!records) {
        /* No status ring (the attach found no room for it): the space
         * goes back here. */
        whal_hwsch_fes_status_set_tail_idx(dev, whal_hwsch_fes_status_tail(mac));
        PCIE_LOG(3, 5, "tx_send_update_isr_status_head_and_trigger_tac: num_elem %d", 0u);
        return taken;
    }
    if (open != 0)
        (void)tx_send_isr_add_reap_status(c, MAC_HWSCH_QUEUES, whal_hwsch_fes_status_tail(mac), false, true);
    tx_send_update_isr_status_head_and_trigger_tac(c);
    return taken;
}

void tx_send_completion_isr_hdlr_wrapper(void *ctx, uint32_t)
{
    const uint32_t req = __atomic_load_n(&wal_tx_isr.req, __ATOMIC_ACQUIRE);
    PCIE_LOG(3, 5, "isr_hdlr (pdev=%d): req=%x\n", 0u, req);
    if (req != 0) {
        __atomic_fetch_and(&wal_tx_isr.req, ~req, __ATOMIC_ACQ_REL);
        if ((req & WAL_TX_ISR_REQ_IDENTITY) != 0)
            (void)cmnos_thread_set_identity(WAL_TX_ISR_THREAD_ID, "WLAN_TX_COMPL_ISR");
    }
    if (cmnos_thread_get_current() == nullptr)
        cmnos_assert_fail("wal_tx_send_isr", "tx_send_completion_isr_hdlr_wrapper", 670);
    (void)tx_send_completion_isr_hdlr(ctx);
    /* Counted last: whoever sees the count sees the run's work. */
    __atomic_store_n(&wal_thread_hdlrs.isr_ctx, ctx, __ATOMIC_RELAXED);
    __atomic_fetch_add(&wal_thread_hdlrs.isr_calls, 1u, __ATOMIC_RELEASE);
}

void wal_tx_de_wdog_timer_hdlr(cmnos_timer *, void *)
{
    wal_tx_de.wdog_runs++;
    wal_tx_de.wdog_count++;
}

void wal_tx_sched_dev_ready(void *) { wal_thread_hdlrs.sched_ready++; }

void wal_tx_send_pdev_event_hdlr(void *, uint32_t event, const uint32_t *)
{
    wal_thread_hdlrs.tx_send_pdev_events++;
    wal_thread_hdlrs.tx_send_last_event = event;
}
void whalXmitSetTxPowerLimits(uint32_t) { wal_thread_hdlrs.tx_power_updates++; }

void wal_thread_hdlrs_reset(void)
{
    memset(&wal_thread_hdlrs, 0, sizeof wal_thread_hdlrs);
    memset(&wal_tx_de, 0, sizeof wal_tx_de);
    memset(&wal_tx_isr, 0, sizeof wal_tx_isr);
    wal_tx_de.wdog_timer.next = CMNOS_TIMER_UNARMED;
}
