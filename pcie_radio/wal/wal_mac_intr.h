/*
 * The WAL's MAC interrupt handlers of the PCIe-radio image: the UMAC
 * groups' handlers that log and judge every fatal source (stopping the
 * image when the stop-on-fatal setting is on), the device reset request
 * with its reason, and the full MAC reset's timing set-up.  Run on WLAN
 * RT0.
 */
#pragma once

#include <cstdint>

#include "pcie_radio/whal/whal_reset_timing.h"

/* Stop the image on a fatal UMAC source (1 at start). */
extern uint32_t wal_umac_stop_on_fatal;

/* The UMAC groups the interrupt layer binds. */
enum wal_umac_group : uint32_t { WAL_UMAC_MISC = 0, WAL_UMAC_TCL = 1, WAL_UMAC_TQM = 2 };
/* Runs the group's handler (the misc one with source_id), then logs,
 * judges and clears each fatal source; returns the handler's result. */
uint32_t wal_umac_intr_hdlr(uint32_t group, uint32_t source_id);
/* The UMAC interrupt as WLAN RT0 receives it (interrupt 28, signal 24):
 * each group with a source in the summary gets its handler, the TCL, TQM
 * and coexistence groups before the misc one; returns 0. */
uint32_t wal_umac_intr_dispatch(void);
/* The coexistence group's handler: the coexistence source's routine; 0. */
uint32_t wal_coex_umac_intr_hdlr(void);
/* REO3 bit-3 events handled under stop-on-fatal. */
uint32_t wal_umac_reo3_sm_count(void);

/* A device reset request: the count and the last reason (6: MAC panic). */
struct wal_reset_req {
    uint32_t requests;
    uint32_t last_reason;
};
void wal_dev_reset_capture(void *pdev, uint32_t reason);
const wal_reset_req *wal_dev_reset_req(void);

/* The full MAC reset's timing set-up: band 1 up to 2999 MHz, else 2. */
int32_t whal_reset_full(uint32_t block, uint32_t chan_mhz, whal_timing_params *record);

void wal_mac_intr_forget(void);
