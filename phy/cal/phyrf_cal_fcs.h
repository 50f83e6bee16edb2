/*
 * The calibration's fast-channel-switch (FCS) control of each PHY: the
 * decision flags of the calibrations, the channel each table index was
 * last calibrated on, and the PHY's calibration context.
 *
 * phyrf_cal_InitFcsCtl starts a PHY's control afresh; the board attach
 * runs it for each PHY it finds.
 */
#pragma once

#include <cstdint>

#include "phy/phyrf_ctx.h"

/* The calibration context of a PHY with no calibration in progress. */
#define PHYRF_CAL_CTX_IDLE 11u
#define PHYRF_FCS_SCAN_NONE 0xFFu
#define PHYRF_FCS_STARTUP_RUNS 1u
#define PHYRF_FCS_STARTUP_LIMIT 2u
#define PHYRF_FCS_TBL_IDXS 3u
#define PHYRF_FCS_CHAN_REC_BYTES 28u

/* The PHY's decision flags, one byte each. */
struct phyrf_fcs_flags {
    uint8_t doCalFlag, doCalFlagCombIQ, doCalFlagRxDCO, doCalFlagPdc, doCalFlagRxSpur, doCalFlagPdet;
};
struct phyrf_fcs_ctl {
    uint8_t *doCalFlag, *doCalFlagCombIQ, *doCalFlagRxDCO, *doCalFlagPdc, *doCalFlagRxSpur, *doCalFlagPdet;
    uint8_t prev_chan[PHYRF_FCS_TBL_IDXS][PHYRF_FCS_CHAN_REC_BYTES];
    uint8_t preProfileExcludeScan;
    uint8_t txloCorrupted;
    uint8_t cur_context;
    uint8_t scan_flags;
    uint8_t startup_runs;
    uint8_t startup_limit;
};

/* The calibration requests kept per channel slot, 3 x PHY + bit 0 of the
 * table index (slot 0 for scans): a non-zero byte asks the next full
 * channel switch back to an unchanged channel to run that calibration
 * all the same.  The chain byte is cleared by such a switch when the
 * chain masks are unchanged too. */
#define PHYRF_FCS_REQ_SLOTS (3u * PHYRF_MAX_PHYS)
struct phyrf_fcs_req {
    uint8_t chain, combIQ, rxdco, rxspur;
};
/* The requests of slot, or null past the slots. */
phyrf_fcs_req *phyrf_cal_FcsRequest(uint32_t slot);
/* The slot of phy_id's table index tbl_idx in calling context ctx. */
uint32_t phyrf_cal_FcsRequestSlot(uint32_t phy_id, uint32_t tbl_idx, uint32_t ctx);

/* Clears the control of phy_id, its flags and its channel slots'
 * requests, points the control at the flags, and leaves the PHY idle with its start-up runs to come.  An id
 * past the PHYs does nothing. */
void phyrf_cal_InitFcsCtl(uint32_t phy_id);
/* The control of phy_id, or null past the PHYs. */
phyrf_fcs_ctl *phyrf_cal_FcsCtl(uint32_t phy_id);
