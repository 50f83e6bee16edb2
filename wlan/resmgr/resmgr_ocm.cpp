/*
 * The off-channel manager: per device, the pools of the off-channel
 * schedulers, one scheduler instance and one dynamic home-channel
 * scheduler per MAC, and the minimum catch-up durations the host sets.
 *
 * resmgr_create builds it once on "WLAN RT0" during module init; the
 * instances are created in MAC order and live for the life of the image.
 */
#include "wlan/resmgr/resmgr_ocm.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "wlan/resmgr/resmgr.h"
#include "wlan/resmgr/resmgr_dyn_sch.h"
#include "wlan/resmgr/resmgr_ocs.h"

#define RESMGR_OCM_LOG_MODULE 6u
#define RESMGR_OCM_LOG_INFO 3u

/* Catch-up durations the host may set; anything else gives the default. */
#define RESMGR_OCM_CAT_DUR_MIN 4800u
#define RESMGR_OCM_CAT_DUR_MAX 20480u
#define RESMGR_OCM_CAT_DUR_DEF 10240u

#define RESMGR_OCM_BAND0 0x1u
#define RESMGR_OCM_BAND1 0x2u

resmgr_ocm *resmgr_ocm_create(resmgr *rm, uint32_t num_vdevs)
{
    auto *ocm = static_cast<resmgr_ocm *>(resmgr_alloc(sizeof(resmgr_ocm)));
    memset(ocm, 0, sizeof(*ocm));
    rm->ocm = ocm;

    resmgr_ocs_pools *pools = resmgr_ocs_pools_create(num_vdevs, num_vdevs);
    ocm->alloc_pool = pools->alloc;
    ocm->win_pool = pools->win;
    ocm->prio_list_pool = pools->prio;
    ocm->chreq_pool = pools->chreq;
    ocm->chan_pool = pools->chan;
    ocm->sched_pool = pools->entry;
    ocm->param_pool = pools->params;
    WLAN_LOG(RESMGR_OCM_LOG_MODULE, RESMGR_OCM_LOG_INFO, "RESMGR_OCS_ALLOCRAM_SIZE  size_in_bytes = %d",
             RESMGR_OCM_ALLOC_BYTES_PER_ENTRY * RESMGR_OCM_ALLOC_COUNT(num_vdevs));
    ocm->rm = rm;
    ocm->one = 1;
    ocm->paused = 0;

    const uint32_t macs = resmgr_num_macs(rm);
    for (uint32_t i = 0; i < macs; i++)
        ocm->ocs[i] = resmgr_ocs_create(rm, ocm, pools, resmgr_mac_pdev(rm, i), (uint8_t)i);
    for (uint32_t i = 0; i < macs; i++)
        ocm->dyn_sch[i] = resmgr_dyn_sch_create(rm, resmgr_mac_pdev(rm, i));
    return ocm;
}

resmgr_ocs *resmgr_ocm_ocs_of_mac(const resmgr_ocm *ocm, uint32_t mac)
{
    if (ocm == nullptr || mac >= WLAN_NUM_MACS)
        return nullptr;
    return ocm->ocs[mac];
}

uint32_t resmgr_ocm_min_cat_dur_for_bands(const resmgr *rm, uint32_t band_bits)
{
    const uint32_t b0 = rm->cfg->min_cat_dur_band0;
    const uint32_t b1 = rm->cfg->min_cat_dur_band1;
    switch (band_bits & (RESMGR_OCM_BAND0 | RESMGR_OCM_BAND1)) {
    case RESMGR_OCM_BAND0: return b0;
    case RESMGR_OCM_BAND1: return b1;
    case RESMGR_OCM_BAND0 | RESMGR_OCM_BAND1: return b0 < b1 ? b0 : b1;
    default: return 0;
    }
}

/* Gives every scheduler instance the duration its MAC's bands call for. */
static void resmgr_ocm_update_ocs_min_cat_dur(resmgr *rm)
{
    const uint32_t macs = resmgr_num_macs(rm);
    for (uint32_t i = 0; i < macs; i++) {
        resmgr_ocs *ocs = rm->ocm->ocs[i];
        const wlan_pdev *p = rm->dev->pdevs[i];
        if (ocs == nullptr || p == nullptr)
            continue;
        const uint32_t dur = resmgr_ocm_min_cat_dur_for_bands(rm, p->band_cap);
        if (dur == 0)
            continue;
        ocs->min_cat_dur = (uint16_t)dur;
        WLAN_LOG(RESMGR_OCM_LOG_MODULE, RESMGR_OCM_LOG_INFO,
                 "resmgr_ocm_update_ocs_min_cat_dur: ocs_ins = %d, min_cat_dur = %d", i, dur);
    }
}

void resmgr_ocm_set_chan_time(resmgr *rm, uint32_t half, uint32_t duration)
{
    if (rm == nullptr || rm->cfg == nullptr || rm->ocm == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    uint32_t dur = duration & 0xFFFFu;
    if (dur < RESMGR_OCM_CAT_DUR_MIN || dur > RESMGR_OCM_CAT_DUR_MAX)
        dur = RESMGR_OCM_CAT_DUR_DEF;
    if (half != 0)
        rm->cfg->min_cat_dur_band1 = dur;
    else
        rm->cfg->min_cat_dur_band0 = dur;
    resmgr_ocm_update_ocs_min_cat_dur(rm);
}
