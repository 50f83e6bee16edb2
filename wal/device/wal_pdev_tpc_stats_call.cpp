/*
 * The pdevs' TPC records as the TPC fillers read them (see
 * wal_pdev_tpc.h).  A record's rate powers are the PHY/RF layer's rate
 * power table as the last transmit-power set-up left it: one 16-bit entry
 * per rate index, its two 8-bit powers as they are, indexes 0-251 in the
 * first array and 252-480 in the second.  The board-data context keeps one
 * table for the image, so every pdev's record shows it; the other fields
 * read 0.  It sits in a file of its own so that a test can link its own
 * entry ahead of the WAL's library.
 */
#include "phy/ctl/phyrf_tpc_setup.h"
#include "wal/wal_pdev_tpc.h"

static_assert(WAL_TPC_RATES0 + WAL_TPC_RATES1 == PHYRF_TPC_RATE_ENTRIES, "the two arrays hold every rate index");

const wal_tpc_rec *wal_pdev_tpc_stats(uint32_t idx)
{
    static wal_tpc_rec recs[WAL_TPC_PDEVS] = {};
    if (idx >= WAL_TPC_PDEVS)
        return nullptr;
    wal_tpc_rec &r = recs[idx];
    const uint16_t *table = phyrf_tpc_setup_get()->rate_power[0];
    for (uint32_t i = 0; i < WAL_TPC_RATES0; i++)
        r.rates0[i] = (int16_t)table[i];
    for (uint32_t i = 0; i < WAL_TPC_RATES1; i++)
        r.rates1[i] = (int16_t)table[WAL_TPC_RATES0 + i];
    return &r;
}
