/*
 * The pdevs' TPC records as the TPC fillers read them (see
 * wal_pdev_tpc.h): this image's MAC keeps no TPC statistics, and every
 * byte reads 0.  It sits in a file of its own so that a test can link its
 * own entry ahead of the WAL's library.
 */
#include "wal/wal_pdev_tpc.h"

const wal_tpc_rec *wal_pdev_tpc_stats(uint32_t idx)
{
    static const wal_tpc_rec zero[WAL_TPC_PDEVS] = {};
    return idx < WAL_TPC_PDEVS ? &zero[idx] : nullptr;
}
