/*
 * MAC error and panic handling: the summaries the interrupt collectors keep
 * of the error and panic bits they saw, read by the code that must behave
 * differently while a panic is pending.
 */
#pragma once

#include <cstdint>

/* The DMAC-common interrupt state: bit per source id (2 DMXI, 4 DMCMN, ...). */
struct whal_dmcmn_int_state {
    uint32_t enable;
    uint32_t reserved;
    uint32_t err_summary;
    uint32_t panic_summary;
};

/* The one DMAC-common state record. */
whal_dmcmn_int_state *whal_dmcmn_int_state_get(void);

/* The second WHAL settings word (the WAL debug command writes it); bit 7
 * makes the TQM command and status rings type 10. */
#define WHAL_CFG_FLAGS2_DEFAULT 0x5432u
extern uint32_t whal_cfg_flags2;

/* The MAC's error statistics (one record per MAC): the count of flush
 * failures, which the transmit flushes add to. */
struct whal_mac_err_stats {
    uint32_t flush_fail;
};
/* The record of mac_id, or null for a MAC this image does not drive. */
whal_mac_err_stats *whal_mac_err_stats_get(uint32_t mac_id);
