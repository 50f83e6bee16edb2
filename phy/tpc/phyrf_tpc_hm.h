/*
 * The TPC health monitor: per PHY a ring of the last ten distinct power
 * choices of the first receive chain (power, target power, GLUT index, DAC
 * gain, time, rate), running sums of the power and target changes that a
 * filter threshold clears, and the check that the hardware's GLUT pick
 * follows the target power (a higher target must not take a lower GLUT
 * entry or, on the same entry, a lower DAC gain, and the reverse).
 */
#pragma once

#include <cstdint>

#include "phy/phyrf_ctx.h"
#include "phy/wal_rate.h"

#define PHYRF_TPC_HM_RING 10u

struct phyrf_tpc_hm_entry {
    int16_t pwr;
    int16_t tgt;
    uint8_t glut;
    uint8_t dac;
    uint16_t rateCode;
    uint16_t rtIdx;
    uint64_t time_ms;
};

struct phyrf_tpc_hm {
    uint8_t on;        /* the PHY's monitor flag */
    uint8_t dbg;       /* logs every update */
    uint8_t threshold; /* the filter threshold of the running sums */
    uint8_t cur;       /* ring index of the latest entry */
    uint32_t updates;  /* entries stored */
    uint32_t abnormal; /* GLUT picks against the target's change */
    int32_t pwrdel, tgtdel;
    phyrf_tpc_hm_entry ring[PHYRF_TPC_HM_RING];
};
/* The monitor of a PHY (null PHY: PHY 0's); null past the PHYs. */
phyrf_tpc_hm *phyrf_tpc_hm_get(phyrf_phy_ctx *phy);
void phyrf_tpc_hm_reset(void);

/* One packet's choice: pwr holds the power per chain (at least up to the
 * first chain of the current receive chain mask, at most four chains). */
void phyrf_tpc_HmGlutUpdate(phyrf_phy_ctx *phy, uint32_t glutIdx, const int16_t *pwr, int16_t tgtPwr, uint32_t dacGain,
                            const wal_rate_tbl *tbl, uint32_t rtIdx);
