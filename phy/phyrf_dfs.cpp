/*
 * The radar detector's attach: run once from the board-data attach when
 * the board enables the detector, on the thread of the WHAL attach.
 *
 * Every record comes from the baseband's block command, in a fixed order:
 * the interface record, the detector object, the event pool, one pulse
 * ring per segment, the sidx buffer, the filter pointer table and a
 * record per filter.  A missing interface record leaves the detector out;
 * a missing sidx buffer leaves a detector without its event pool and
 * first pulse ring; any other missing record stops the image, because the
 * detector would then run on records it does not have.  The records are
 * never freed.
 */
#include "phy/phyrf_dfs.h"
#include "phy/phyrf_dfs_testing.h"

#include <cstring>

#include "phy/dfs/phyrf_dfs_radar.h"
#include "phy/phyrf_attach_ctx.h"
#include "phy/phyrf_hca.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"

#define PHYRF_DFS_LOG_MODULE 3u
#define PHYRF_DFS_LOG_LEVEL 5u

/* Where the detector's fatal stops are recorded. */
#define DFS_SRC "dfs"
#define DFS_LINE_OBJECT 411
#define DFS_LINE_EVENTS 481
#define DFS_LINE_PULSES 510
#define DFS_LINE_PULSES_EXT 546
#define DFS_LINE_FILTER_TABLE 615
#define DFS_LINE_FILTER 633

/* Seeds of the detector's parameters after its filters are initialised. */
#define DFS_PARAM_A 50u
#define DFS_PARAM_C_HI 0x7FFFFFFFu
#define DFS_PARAM_D 4u
#define DFS_PARAM_E_LO 2u
#define DFS_PARAM_E_HI 1800u
#define DFS_PARAM_F 40u

dfs_ic *g_dfs_ic;

namespace {

/* The detector object the last attach allocated, also when the attach
 * then dropped it from g_dfs_ic. */
ath_dfs *g_last_object;
uint8_t g_single_segment;

uint64_t dfs_tsf64(dfs_ic *ic)
{
    (void)ic;
    return 0;
}

const void *dfs_find_channel(dfs_ic *ic, uint32_t freq, uint32_t flags)
{
    (void)ic, (void)flags;
    const phyrf_chan_tbl *t = phyrf_chan_tbl_get();
    for (uint32_t i = 0; i < t->total && i < PHYRF_CHAN_TBL_ENTRIES; i++)
        if (t->e[i].freq == freq)
            return &t->e[i];
    return nullptr;
}

/* Channel number to MHz: 14 is 2484, 1 to 13 lie on 2407 + 5 n, the rest
 * on 5000 + 5 n (the 6 GHz flag bit 0 moves them to 5950 + 5 n). */
uint32_t dfs_ieee2mhz(dfs_ic *ic, uint32_t chan, uint32_t flags)
{
    (void)ic;
    if ((flags & 1u) != 0)
        return chan == 2 ? 5935u : 5950u + 5u * chan;
    if (chan == 14)
        return 2484;
    if (chan >= 1 && chan < 14)
        return 2407u + 5u * chan;
    return 5000u + 5u * chan;
}

uint32_t dfs_isdfsenabled(dfs_ic *ic)
{
    (void)ic;
    return 1;
}

void *dfs_alloc(uint32_t size) { return hcaBbCmd_dfs_1507(size); }

void queue_init(dfs_event_q *q)
{
    q->first = nullptr;
    q->last = &q->first;
}

void queue_append(dfs_event_q *q, dfs_event *e)
{
    e->re_next = nullptr;
    *q->last = e;
    q->last = &e->re_next;
}

/* Steps after the pulse rings; false when the sidx buffer was missing. */
bool alloc_sidx_and_filters(ath_dfs *dfs)
{
    dfs->sidx_buf = static_cast<dfs_sidx_buf *>(dfs_alloc(sizeof(dfs_sidx_buf)));
    if (dfs->sidx_buf == nullptr) {
        WLAN_LOG(PHYRF_DFS_LOG_MODULE, PHYRF_DFS_LOG_LEVEL, "%s: sidx pulse buffer allocation failed\n", "dfs_attach");
        dfs->events = nullptr;
        dfs->pulses = nullptr;
        g_dfs_ic->ic_dfs = nullptr;
        return false;
    }
    memset(dfs->sidx_buf, 0, sizeof(dfs_sidx_buf));
    dfs->sidx_buf->mask = DFS_SIDX_BUF_MASK;
    dfs->filters = static_cast<dfs_filter **>(dfs_alloc(DFS_MAX_FILTERS * sizeof(dfs_filter *)));
    if (dfs->filters == nullptr)
        A_ASSERT_SRC_AT(0, DFS_SRC, DFS_LINE_FILTER_TABLE);
    for (uint32_t i = 0; i < DFS_MAX_FILTERS; i++) {
        dfs->filters[i] = static_cast<dfs_filter *>(dfs_alloc(sizeof(dfs_filter)));
        if (dfs->filters[i] == nullptr)
            A_ASSERT_SRC_AT(0, DFS_SRC, DFS_LINE_FILTER);
        memset(dfs->filters[i], 0, sizeof(dfs_filter));
    }
    return true;
}

dfs_pulseline *alloc_pulses(bool ext_seg)
{
    dfs_pulseline *p = static_cast<dfs_pulseline *>(dfs_alloc(sizeof(dfs_pulseline)));
    if (p == nullptr && !ext_seg)
        A_ASSERT_SRC_AT(0, DFS_SRC, DFS_LINE_PULSES);
    if (p == nullptr)
        A_ASSERT_SRC_AT(0, DFS_SRC, DFS_LINE_PULSES_EXT);
    memset(p, 0, sizeof(dfs_pulseline));
    p->pl_mask = DFS_MAX_PULSE_BUFFER_MASK;
    return p;
}

}  // namespace

/* The attach starts the pulse detector's filters through
 * dfs_init_radar_filters, for the domain known so far, FCC's until the
 * host names one (the detector's own set-up, phy/dfs/).  That call sits
 * in a file of its own (phyrf_dfs_filters.cpp), so that a test can link
 * its own ahead of the PHY/RF layer's library and have the start refused,
 * which the image's tables never do.
 *
 * Once the filters are started the attach seeds the detector's
 * parameters; a refused start leaves them as the allocation left them
 * (zero), and the detector stays enabled all the same: the attach logs
 * the refusal and the detector runs on the filters it has (none for a
 * domain without tables). */

void phyrf_dfs_attach(void)
{
    dfs_ic *ic = static_cast<dfs_ic *>(dfs_alloc(sizeof(dfs_ic)));
    if (ic == nullptr) {
        WLAN_LOG(PHYRF_DFS_LOG_MODULE,
                 PHYRF_DFS_LOG_LEVEL,
                 "%s:Allocation of g_dfs_ic[dfs_detector_id] failed %zu",
                 "phyrf_dfs_attach",
                 (uint32_t)sizeof(dfs_ic));
        return;
    }
    g_dfs_ic = ic;
    memset(ic, 0, sizeof(dfs_ic));
    ic->ic_dfs_attach = ol_if_dfs_attach;
    ic->ic_get_TSF64 = dfs_tsf64;
    ic->ic_find_channel = dfs_find_channel;
    ic->ic_ieee2mhz = dfs_ieee2mhz;
    ic->ic_dfs_isdfsenabled = dfs_isdfsenabled;
    ic->ic_single_segment = g_single_segment;
    if (ic->ic_dfs != nullptr)
        return;

    ath_dfs *dfs = static_cast<ath_dfs *>(dfs_alloc(sizeof(ath_dfs)));
    if (dfs == nullptr)
        A_ASSERT_SRC_AT(0, DFS_SRC, DFS_LINE_OBJECT);
    memset(dfs, 0, sizeof(ath_dfs));
    g_last_object = dfs;
    dfs->dfs_ic_p = ic;
    ic->ic_dfs = dfs;

    dfs_radar_info info;
    memset(&info, 0, sizeof info);
    ic->ic_dfs_attach(ic, &dfs->dfs_caps, &info);

    memset(&dfs->status, 0, sizeof dfs->status);
    dfs->last_reset_tsf = ic->ic_get_TSF64(ic);
    queue_init(&dfs->dfs_eventq);
    queue_init(&dfs->dfs_radarq);
    queue_init(&dfs->dfs_arq);

    dfs->events = static_cast<dfs_event *>(dfs_alloc(DFS_MAX_EVENTS * sizeof(dfs_event)));
    if (dfs->events == nullptr)
        A_ASSERT_SRC_AT(0, DFS_SRC, DFS_LINE_EVENTS);
    memset(dfs->events, 0, DFS_MAX_EVENTS * sizeof(dfs_event));
    for (uint32_t i = 0; i < DFS_MAX_EVENTS; i++)
        queue_append(&dfs->dfs_eventq, &dfs->events[i]);

    const bool two = ic->ic_single_segment != 1;
    dfs->pulses = alloc_pulses(false);
    if (two)
        dfs->pulses_ext_seg = alloc_pulses(true);

    if (!alloc_sidx_and_filters(dfs))
        return;

    const uint64_t tsf = ic->ic_get_TSF64(ic);
    dfs->enable = 1;
    dfs->last_event_tsf[0] = tsf;
    dfs->last_event_tsf[1] = tsf;
    dfs->state = 0;
    dfs->counter = 0;
    dfs->seg_param[0] = DFS_SEG_PARAM_DEFAULT;
    if (two)
        dfs->seg_param[1] = DFS_SEG_PARAM_DEFAULT;

    if (dfs_init_radar_filters(ic, &info) != 0) {
        WLAN_LOG(PHYRF_DFS_LOG_MODULE, PHYRF_DFS_LOG_LEVEL, " %s: Radar Filter Intialization Failed \n", "dfs_attach");
        return;
    }
    dfs->param_a = DFS_PARAM_A;
    dfs->param_b = 0;
    dfs->param_c = (uint64_t)DFS_PARAM_C_HI << 32;
    dfs->param_d = DFS_PARAM_D;
    dfs->param_e = ((uint64_t)DFS_PARAM_E_HI << 32) | DFS_PARAM_E_LO;
    dfs->param_f = DFS_PARAM_F;
}

void phyrf_dfs_single_segment_set(uint8_t on) { g_single_segment = on; }

ath_dfs *phyrf_dfs_last_object(void) { return g_last_object; }

void phyrf_dfs_reset(void)
{
    g_dfs_ic = nullptr;
    g_last_object = nullptr;
    g_single_segment = 0;
}

int dfs_init_radar_filters_run(void)
{
    const uint32_t domain = phyrf_dfs_domain_get();
    return dfs_InitRadarFilters(domain != 0 ? domain : DFS_DOMAIN_FCC);
}
