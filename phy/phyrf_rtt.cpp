/*
 * The PHY/RF layer's ranging and CFR entries (phyrf_rtt.h).  They run on
 * the calling WAL thread.  The ranging command goes to the baseband object
 * as a frame; the delay query and the CFR enable keep what they were
 * given.
 */
#include "phy/phyrf_rtt.h"

#include <cstring>

#include "phy/hca_HwComponent.h"
#include "phy/phyrf_crash.h"

uint32_t phyrf_profile_switch = 1;

namespace {

uint8_t g_rtt_settings[PHYRF_MAX_PHYS][3];
phyrf_rtt_calls g_calls;
uint32_t g_delay_ok;
int32_t g_delay;

/* The CFR enable's profile record: flags bits 0-2, then bytes 1-3. */
constexpr uint32_t PHYRF_PROFILE_CFR = 12;

}  // namespace

uint8_t *phyrf_rtt_settings(uint32_t phy_id) { return phy_id < PHYRF_MAX_PHYS ? g_rtt_settings[phy_id] : nullptr; }

/* The ranging selector's frame: context, record and kind words, to the
 * baseband's RTT range. */
void hcaBbCmdSel_rtt_305(phyrf_phy_ctx *phy, const uint8_t *record, uint32_t kind)
{
    uint32_t args[3] = {hcaPtrWord(phy), hcaPtrWord(record), kind};
    (void)hcaBbSend(0x305, args, 3);
}

uint32_t hcaTrxCmd_11624(phyrf_phy_ctx *phy, const uint8_t *args, uint32_t direction, int32_t *delay)
{
    (void)phy;
    g_calls.delay_queries++;
    memcpy(g_calls.delay_args, args, sizeof g_calls.delay_args);
    g_calls.delay_direction = direction;
    if (g_delay_ok == 0)
        return 0;
    *delay = g_delay;
    return 1;
}

void phyrf_trx_delay_answer_set(uint32_t ok, int32_t delay)
{
    g_delay_ok = ok;
    g_delay = delay;
}

void phyrf_reset_cfr_enable(phyrf_phy_ctx *phy, const uint8_t *record)
{
    g_calls.cfr_enables++;
    memcpy(g_calls.cfr_record, record, sizeof g_calls.cfr_record);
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

phyrf_rtt_calls *phyrf_rtt_calls_get(void) { return &g_calls; }
