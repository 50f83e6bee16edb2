/*
 * The WAL device of the PCIe-radio image (see wal_dev_attach.h).
 */
#include "pcie_radio/wal/wal_dev_attach.h"

#include <cstring>

#include "chips/pcie/tcl.h"
#include "pcie_radio/platform/cmnos/cmnos_intrinf.h"
#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "pcie_radio/platform/wlan_thread/wlan_thread.h"
#include "pcie_radio/wal/wal_hwsch_ring.h"
#include "pcie_radio/wal/wal_thread_sigs.h"
#include "pcie_radio/wal/wal_tx_de_mgmt.h"
#include "pcie_radio/wal/wal_tx_send.h"
#include "pcie_radio/whal/whal_dev.h"

namespace {

wal_dev_rec g_rec;
wal_rt_pdev g_pdevs[WAL_RT_PDEVS];
bool g_attached;

/* The pdev record's start: nothing armed, no second timer. */
void pdev_lay(wal_rt_pdev *p)
{
    /* An earlier WLAN start may have left the timer on a list. */
    cmnos_timer_disarm(&p->timer);
    memset(p, 0, sizeof *p);
    p->timer.next = CMNOS_TIMER_UNARMED;
}

}  // namespace

wal_dev_rec *wal_dev_attach(const wal_dev_attach_cfg *cfg)
{
    if (cfg == nullptr)
        return nullptr;
    const uint32_t n = cfg->pdev_count < WAL_RT_PDEVS ? cfg->pdev_count : WAL_RT_PDEVS;
    memset(&g_rec, 0, sizeof g_rec);
    g_rec.pdev_count = n;
    for (uint32_t i = 0; i < n; i++) {
        pdev_lay(&g_pdevs[i]);
        g_rec.pdev[i] = &g_pdevs[i];
    }
    uint32_t rules = 0;
    if (cfg->mac_base != 0) {
        const wal_tx_de_pdev tcl = {cfg->special_rate, cfg->mac_base};
        _wal_tx_tcl_lce_config(&tcl);
        rules = cfg->mac_base + TCL_LCE_RULE_BASE;
    }
    /* The completion's status ring goes with the scheduler's rings, before
     * the interrupt can run; without them nothing reaches it. */
    tx_send_forget();
    if (cfg->hwsch_rings != 0) {
        const int r = wal_hwsch_ring_setup(whal_default_dev(), WAL_HWSCH_RING_ENTRIES, WAL_HWSCH_FES_WORDS);
        PCIE_LOG(3,
                 4,
                 "wal_dev_attach: scheduler rings of %d entries, FES ring of %d words: %d",
                 WAL_HWSCH_RING_ENTRIES,
                 WAL_HWSCH_FES_WORDS,
                 r);
        if (tx_send_attach() != 0)
            PCIE_LOG(3, 4, "wal_dev_attach: no room for the tx status ring of %d records", TX_SEND_STATUS_RING_ENTRIES);
    }
    __atomic_store_n(&wlan_tx_compl_ctx, static_cast<void *>(&wal_tx_ctx), __ATOMIC_RELEASE);
    (void)cmnos_intr_isr_attach(WAL_TX_COMPL_INTR, wlan_tx_compl_isr);
    /* The interrupt's first run gives its thread a WLAN identity. */
    wal_tx_isr_request(WAL_TX_ISR_REQ_IDENTITY);
    if ((__atomic_load_n(&cmnos_intr_state.registered, __ATOMIC_ACQUIRE) >> WAL_TX_COMPL_INTR & 1u) != 0)
        cmnos_gsli_isr_trigger(WAL_TX_COMPL_INTR);
    g_attached = true;
    PCIE_LOG(3, 4, "wal_dev_attach: pdevs %d, TCL rules at 0x%x, tx completion source %d", n, rules, WAL_TX_COMPL_INTR);
    return &g_rec;
}

wal_dev_rec *wal_dev_get(void) { return g_attached ? &g_rec : nullptr; }

void wal_dev_forget(void)
{
    for (wal_rt_pdev &p : g_pdevs)
        cmnos_timer_disarm(&p.timer);
    memset(&g_rec, 0, sizeof g_rec);
    g_attached = false;
    if (cmnos_intr_handler_get(WAL_TX_COMPL_INTR) == reinterpret_cast<void *>(wlan_tx_compl_isr))
        (void)cmnos_intr_isr_attach(WAL_TX_COMPL_INTR, nullptr);
    __atomic_store_n(&wlan_tx_compl_ctx, static_cast<void *>(nullptr), __ATOMIC_RELEASE);
    tx_send_forget();
}
