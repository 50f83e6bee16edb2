/*
 * The PHY/RF layer's transceiver delay query and CFR enable, which the
 * WHAL's ranging and CFR set-ups call (see phyrf_rtt.h).  The
 * transceiver's delays are not modelled: the query does not answer.  The
 * CFR enable runs the CFR profile while the profile switch is on.  They
 * sit in a file of their own so that a test can link its own ahead of the
 * PHY/RF layer.
 */
#include "phy/phyrf_rtt.h"

#include "phy/phyrf_crash.h"

/* The CFR enable's profile: flags bits 0-2, then bytes 1-3. */
#define PHYRF_PROFILE_CFR 12u

uint32_t hcaTrxCmd_11624(phyrf_phy_ctx *phy, const uint8_t *args, uint32_t direction, int32_t *delay)
{
    (void)phy, (void)args, (void)direction, (void)delay;
    return 0;
}

void phyrf_reset_cfr_enable(phyrf_phy_ctx *phy, const uint8_t *record)
{
    if (phyrf_profile_switch == 0)
        return;
    /* The profile's record: the three enables of byte 0 (bits 0, 1, 2)
     * as bytes 0, 1 and 5 around the three chain bytes. */
    uint8_t p[6] = {(uint8_t)(record[0] & 1u),
                    (uint8_t)((record[0] >> 1) & 1u),
                    record[1],
                    record[2],
                    record[3],
                    (uint8_t)((record[0] >> 2) & 1u)};
    phyrf_adt_RunProfile(phy, PHYRF_PROFILE_CFR, p, 0);
}
