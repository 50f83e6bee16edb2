/*
 * Hardware set-up of the soc and its pdevs, run by the soc and pdev attach
 * on "WLAN BE" during the host's WMI init.
 *
 * The soc's debug set-up writes the two debug-register values the trace
 * hardware needs and allocates the soc's debug transmit peer.  The pdev's
 * hardware configuration names the threads of its MAC.
 *
 * First forms: the WHAL debug and trace inits, the time bases, the
 * debug-protection interrupt binding and the hardware reset only record
 * what they were asked; the device reset and the pdev hardware layers
 * complete them.
 */
#include "wal/wal_soc_dev_hw.h"

#include "hw/hwio.h"
#include "wal/wal_peer_mgmt.h"
#include "wal/wal_soc.h"

/* Nothing to set up until the WHAL debug records exist. */
void wal_soc_whal_debug_init(wal_soc *soc)
{
    (void)soc;
}

void wal_soc_hw_dbg_init(wal_soc *soc)
{
    wal_peer_dbg_special_alloc(soc);
    hwio_write(WAL_SOC_HW_DBG_REG0, WAL_SOC_HW_DBG_REG0_VAL);
    hwio_write(WAL_SOC_HW_DBG_REG1, WAL_SOC_HW_DBG_REG1_VAL);
    wal_soc_signal60_raise_all(soc);
}

/* No thread waits on signal 60 before the soc's work exists. */
void wal_soc_signal60_raise_all(wal_soc *soc)
{
    (void)soc;
}

/* The time base follows with the host time offsets. */
void wal_soc_time_init(wal_soc *soc)
{
    (void)soc;
}

void wal_pdev_hw_cfg_init(wal_pdev *pdev)
{
    wal_pdev_hw_cfg *c = (wal_pdev_hw_cfg *)wal_alloc_soc_mem(sizeof(*c));
    c->mac_id = pdev->mac_id;
    c->compl_thread = "WLAN TAC0";
    c->sched_thread = "WLAN_SCHED0";
    c->intr_thread = "WLAN RT0";
    pdev->hw_cfg = c;
}

/* The time base follows with the host time offsets. */
void wal_pdev_time_init(wal_pdev *pdev)
{
    (void)pdev;
}

/* The bit-9 error handler is bound with the MAC error handling. */
void wal_pdev_debug_prot_intr_bind(wal_pdev *pdev)
{
    (void)pdev;
}

static wal_dev_reset_hw_rec wal_dev_reset_hw_rec_last;

/* Recorded only: the reset sequence comes with the device reset. */
uint32_t wal_dev_reset_hw(whal_dev *whal, const wal_channel *chan, uint32_t kind, uint32_t a,
                          uint32_t b, uint32_t reason)
{
    wal_dev_reset_hw_rec *r = &wal_dev_reset_hw_rec_last;
    r->count++;
    r->whal = whal;
    r->mhz = chan != nullptr ? chan->mhz : 0;
    r->kind = kind;
    r->a = a;
    r->b = b;
    r->reason = reason;
    return 0;
}

const wal_dev_reset_hw_rec *wal_dev_reset_hw_last(void)
{
    return &wal_dev_reset_hw_rec_last;
}
