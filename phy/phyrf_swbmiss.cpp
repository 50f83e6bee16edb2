/*
 * The power-save layer's side of the software beacon miss (see
 * phyrf_swbmiss.h).
 */
#include "phy/phyrf_swbmiss.h"

namespace {
swbmiss_module_hist_rec g_hist[SWBMISS_HIST_RECS];
uint32_t g_hist_next;
}  // namespace

uint32_t swbmiss_GetPsState(const wlan_vdev *vdev)
{
    (void)vdev;
    return 1;
}

void swbmiss_module_history_record(const void *owner, const void *ctx, uint32_t module_id, uint32_t bitmap, uint32_t op)
{
    swbmiss_module_hist_rec &r = g_hist[g_hist_next % SWBMISS_HIST_RECS];
    r.owner = owner;
    r.ctx = ctx;
    r.module_id = module_id;
    r.bitmap = bitmap;
    r.op = op;
    g_hist_next = (g_hist_next + 1) % SWBMISS_HIST_RECS;
}

const swbmiss_module_hist_rec *swbmiss_module_history_get(uint32_t *next_idx)
{
    if (next_idx != nullptr)
        *next_idx = g_hist_next;
    return g_hist;
}
