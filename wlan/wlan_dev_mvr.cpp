/*
 * Multiple vdev restart: the host moves several vdevs of one device to a
 * new channel with one command (0x4028).
 *
 * The device dispatcher calls wlan_pdev_multiple_vdev_restart_cmd on
 * "WLAN RT0".  The whole command is checked before any vdev is touched:
 * the pdev id, the vdev count against every array the host sent, each
 * vdev id against the table and its records, the channel and the phy
 * modes, then the start check of every listed vdev.  A refused command is
 * answered at once with the multiple-restart response carrying the status
 * and the failure bitmap (one bit per listed vdev id below 64, word id /
 * 32, bit id % 32); no vdev is taken down.
 *
 * An accepted command pauses each vdev for module 16 and takes an up vdev
 * down, as the single restart does, then starts each one again on the one
 * channel, with its own phy mode and preferred stream counts when the
 * host sent them.  Each vdev is counted towards the one multiple-restart
 * response, which the start completion sends once the last vdev is
 * accounted for (wlan_vdev_multiple_restart_account).
 */
#include <cstring>

#include "hostif/wmi/wmi.h"
#include "hostif/wmi/wmi_evt.h"
#include "hostif/wmi/wmi_tlv_defs.h"
#include "hostif/wmi/wmi_tlv_view.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "wlan/resmgr/resmgr.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_dev_wmi.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_pause.h"
#include "wlan/wlan_vdev_schedule.h"
#include "wlan/wlan_vdev_start.h"
#include "wlan/wlan_vdev_stop.h"

#define MVR_LOG_MODULE 6u
#define MVR_LOG_INFO 3u
#define MVR_LOG_ERR 5u

/* Parsed-command entries of 0x4028. */
#define MVR_ENT_FIXED 0u
#define MVR_ENT_VDEV_IDS 1u
#define MVR_ENT_CHAN 2u
#define MVR_ENT_PHYMODES 3u
#define MVR_ENT_TX_STREAMS 4u
#define MVR_ENT_RX_STREAMS 5u
#define MVR_ENT_DFS_CHAN 6u
#define MVR_ENT_PUNCTURE 7u

#define MVR_F_COUNTED (1u << 0)
#define MVR_F_PHYMODES (1u << 1)
#define MVR_AP_CHAN_FLAGS 0x10400u
#define MVR_PAUSE_BIT15 (1u << 15)
#define MVR_BITMAP_WORDS 2u
#define MVR_RESP_TAG 869u
#define MVR_DFS_REC_LEN 28u
#define MVR_MAX_STREAMS 8u

/* What the last request asked for, and the per-vdev restart records. */
static uint32_t g_mvr_last_count;
static uint32_t g_mvr_last_pdev_id;
struct mvr_vdev_rec {
    uint64_t start_us;
    uint32_t counted;
    uint32_t in_progress;
};
static mvr_vdev_rec g_mvr_vdev[WLAN_MAX_VDEVS];

static uint32_t u32_at(const wmi_parsed_ent *e, uint32_t i)
{
    return wmi_le32_get(static_cast<const uint8_t *>(e->value) + 4u * i);
}

static uint32_t count_of(const wmi_parsed_ent *e) { return e->value != nullptr ? e->count : 0u; }

/* The pdev id a response carries: the MAC id, one-based when the resource
 * manager says so (as the start completion's response); the host's value
 * when it names no device. */
static uint32_t resp_pdev_id(const wlan_ctx *dev, uint32_t pdev_id)
{
    if (pdev_id == 0 || pdev_id > WLAN_NUM_MACS || dev->pdevs[pdev_id - 1] == nullptr)
        return pdev_id;
    const uint32_t off = (dev->resmgr_flags & WLAN_DEV_RESMGR_F_PDEV_ID_1BASED) ? 1u : 0u;
    return dev->pdevs[pdev_id - 1]->mac_id + off;
}

/* The refusal: the response with the status and one bit per listed id. */
static void refuse(uint32_t pdev_id, uint32_t requestor, int32_t status, const wmi_parsed_ent *ids, uint32_t n)
{
    uint32_t bitmap[MVR_BITMAP_WORDS] = {0, 0};
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t id = u32_at(ids, i);
        if (id < 32u * MVR_BITMAP_WORDS)
            bitmap[id / 32u] |= 1u << (id % 32u);
    }
    WLAN_LOG(
        MVR_LOG_MODULE, MVR_LOG_ERR, "Multi_VDEV_START  vdev_bitmap= 0x%x Error:%d\n", bitmap[0], (uint32_t)status);
    cmnos_error_trace_record();
    const uint32_t len = 16u + 4u + 4u * MVR_BITMAP_WORDS;
    wmi_evt_buf *e = wlan_dev_wmi_event_alloc(len);
    if (e == nullptr)
        return;
    uint8_t *p = e->payload;
    wmi_le32_put(p, MVR_RESP_TAG << 16 | 12u);
    wmi_le32_put(p + 4, pdev_id);
    wmi_le32_put(p + 8, requestor);
    wmi_le32_put(p + 12, (uint32_t)status);
    wmi_le32_put(p + 16, WMI_TLV_TAG_ARRAY_UINT32 << 16 | (4u * MVR_BITMAP_WORDS));
    for (uint32_t w = 0; w < MVR_BITMAP_WORDS; w++)
        wmi_le32_put(p + 20 + 4 * w, bitmap[w]);
    wmi_event_send(e, WLAN_PDEV_MULTIPLE_VDEV_RESTART_RESP_EVENTID, len);
}

/* The command's channel; false when it names no channel a vdev can take. */
static bool chan_of(const wmi_parsed_ent *e, wlan_vdev_chan_tlv *c)
{
    const wmi_tlv_view v = wmi_tlv_view_of(e);
    memset(c, 0, sizeof(*c));
    if (v.p == nullptr || v.len < 20u)
        return false;
    c->tlv_header = wmi_tlv_view_word(v, 0);
    c->chan_mhz = wmi_tlv_view_word(v, 4);
    c->band_center_freq1 = wmi_tlv_view_word(v, 8);
    c->band_center_freq2 = wmi_tlv_view_word(v, 12);
    c->info = wmi_tlv_view_word(v, 16);
    c->reg_info_1 = wmi_tlv_view_word(v, 20);
    c->reg_info_2 = wmi_tlv_view_word(v, 24);
    return c->chan_mhz != 0 && c->chan_mhz <= 7125u && c->band_center_freq1 <= 7125u && c->band_center_freq2 <= 7125u &&
           (c->info & WLAN_CHAN_INFO_PHY_MODE_MASK) <= WLAN_VDEV_START_PHY_MODE_MAX;
}

/* The whole command's checks: 0, or the refusal status. */
static int32_t check_cmd(wlan_ctx *dev, const wmi_parsed_ent *tlvs, uint32_t pdev_id, uint32_t n, uint32_t flags,
                         wlan_vdev_chan_tlv *chan, bool *streams)
{
    uint32_t first, end;
    if (pdev_id == 0 || !wlan_pdev_id_range(dev, pdev_id, &first, &end))
        return 3;
    const wmi_parsed_ent *ids = &tlvs[MVR_ENT_VDEV_IDS];
    if (n == 0 || n > WLAN_MAX_VDEVS || count_of(ids) < n || !chan_of(&tlvs[MVR_ENT_CHAN], chan))
        return WLAN_VDEV_START_INVALID;
    if (flags & MVR_F_PHYMODES) {
        const wmi_parsed_ent *pm = &tlvs[MVR_ENT_PHYMODES];
        if (count_of(pm) < n)
            return WLAN_VDEV_START_INVALID;
        for (uint32_t i = 0; i < n; i++)
            if ((u32_at(pm, i) & WLAN_CHAN_INFO_PHY_MODE_MASK) > WLAN_VDEV_START_PHY_MODE_MAX)
                return WLAN_VDEV_START_INVALID;
    }
    const uint32_t ntx = count_of(&tlvs[MVR_ENT_TX_STREAMS]), nrx = count_of(&tlvs[MVR_ENT_RX_STREAMS]);
    *streams = ntx != 0 && nrx != 0;
    if ((ntx != 0 && ntx < n) || (nrx != 0 && nrx < n))
        return WLAN_VDEV_START_INVALID;
    for (uint32_t i = 0; *streams && i < n; i++)
        if ((u32_at(&tlvs[MVR_ENT_TX_STREAMS], i) & 0xFFu) > MVR_MAX_STREAMS ||
            (u32_at(&tlvs[MVR_ENT_RX_STREAMS], i) & 0xFFu) > MVR_MAX_STREAMS)
            return WLAN_VDEV_START_INVALID;
    const wmi_parsed_ent *dfs = &tlvs[MVR_ENT_DFS_CHAN];
    if (count_of(dfs) != 0) {
        const uint8_t *r = static_cast<const uint8_t *>(dfs->value);
        const uint32_t mhz = wmi_le32_get(r + 4);
        if (mhz == 0 || mhz > 7125u)
            return WLAN_VDEV_START_INVALID;
    }
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t id = u32_at(ids, i);
        const wlan_vdev *v = id < WLAN_MAX_VDEVS ? wlan_vdev_find_vdev(dev, id) : nullptr;
        if (v == nullptr || (v->vdev_state & WLAN_VDEV_STATE_FREE) || v->mac_id != first)
            return 3;
        for (uint32_t j = 0; j < i; j++)
            if (u32_at(ids, j) == id)
                return WLAN_VDEV_START_INVALID;
    }
    for (uint32_t i = 0; i < n; i++) {
        wlan_vdev_chan_tlv c = *chan;
        if (flags & MVR_F_PHYMODES)
            c.info = (c.info & ~WLAN_CHAN_INFO_PHY_MODE_MASK) |
                     (u32_at(&tlvs[MVR_ENT_PHYMODES], i) & WLAN_CHAN_INFO_PHY_MODE_MASK);
        const int32_t st = wlan_vdev_start_check(u32_at(ids, i), 1, c);
        if (st != WLAN_VDEV_START_OK)
            return st;
    }
    return WLAN_VDEV_START_OK;
}

/* Pauses and takes down one vdev before its restart. */
static void take_down(wlan_vdev *vdev, uint32_t flags)
{
    mvr_vdev_rec *r = &g_mvr_vdev[vdev->vdev_id];
    vdev->vdev_state |= WLAN_VDEV_STATE_RESTART;
    r->start_us = cmnos_time_us();
    r->counted = (flags & MVR_F_COUNTED) ? 1u : 0u;
    if (wlan_vdev_sched *s = wlan_vdev_sched_get(vdev))
        s->mvr_queued = 1;
    if ((vdev->vdev_state & WLAN_VDEV_STATE_UP) || (vdev->pause_bitmap & MVR_PAUSE_BIT15)) {
        (void)_wlan_vdev_pause(vdev, 0, WLAN_PAUSE_MOD_VDEV_STOP, nullptr, nullptr);
        vdev->pause_bitmap &= ~MVR_PAUSE_BIT15;
        if (wlan_vdev_start_info *info = wlan_vdev_start_info_get(vdev))
            info->wal_restart = 1;
        wlan_vdev_down(vdev);
        if (wlan_vdev_start_info *info = wlan_vdev_start_info_get(vdev))
            info->wal_restart = 0;
        r->in_progress = 1;
    } else if (vdev->vdev_state & WLAN_VDEV_STATE_ACTIVE) {
        (void)_wlan_vdev_pause(vdev, 0, WLAN_PAUSE_MOD_VDEV_STOP, nullptr, nullptr);
        r->in_progress = 1;
    }
}

void wlan_pdev_multiple_vdev_restart_cmd(wlan_ctx *dev, const wmi_parsed_ent *tlvs)
{
    WLAN_LOG(MVR_LOG_MODULE, MVR_LOG_INFO, "phymode_param Received multi-vdev command");
    const wmi_tlv_view fx = wmi_tlv_view_of(&tlvs[MVR_ENT_FIXED]);
    const uint32_t pdev_id = wmi_tlv_view_word(fx, 4);
    const uint32_t requestor = wmi_tlv_view_word(fx, 8);
    const uint32_t flag_word = wmi_tlv_view_word(fx, 12);
    const uint32_t n = wmi_tlv_view_word(fx, 20);
    const uint32_t flags = wmi_tlv_view_word(fx, 24);
    const uint32_t value16 = wmi_tlv_view_word(fx, 28) & 0xFFFFu;
    g_mvr_last_count = n;
    g_mvr_last_pdev_id = pdev_id;
    const wmi_parsed_ent *ids = &tlvs[MVR_ENT_VDEV_IDS];
    const uint32_t listed = count_of(ids) < n ? count_of(ids) : n;

    wlan_vdev_chan_tlv chan;
    bool streams = false;
    const int32_t st = check_cmd(dev, tlvs, pdev_id, n, flags, &chan, &streams);
    if (st != WLAN_VDEV_START_OK) {
        if (listed != 0) {
            if (wlan_vdev *v0 = wlan_vdev_find_vdev(dev, u32_at(ids, 0)))
                if (wlan_vdev_start_info *info = wlan_vdev_start_info_get(v0))
                    info->requestor_id = requestor;
        }
        refuse(resp_pdev_id(dev, pdev_id), requestor, st, ids, listed);
        return;
    }

    wlan_pdev *pd = dev->pdevs[pdev_id - 1];
    if (flags & MVR_F_COUNTED) {
        pd->restart_expected = n;
        pd->restart_progress = 0;
    }
    pd->fail_bitmap = 0;
    wlan_vdev_multiple_restart_expect(pd->mac_id, n, requestor);

    for (uint32_t i = 0; i < n; i++)
        take_down(wlan_vdev_find_vdev(dev, u32_at(ids, i)), flags);

    const wmi_parsed_ent *dfs = &tlvs[MVR_ENT_DFS_CHAN];
    const wmi_parsed_ent *punct = &tlvs[MVR_ENT_PUNCTURE];
    const uint32_t punct_bitmap = count_of(punct) != 0 ? u32_at(punct, 1) : 0u;
    WLAN_LOG(MVR_LOG_MODULE,
             MVR_LOG_INFO,
             "VDEV_SEQ_DBG WMI_PDEV_MULTIPLE_VDEV_RESTART_REQ for pdev_id %d flag 0x%x num_vdev %d num_dbw_chan:%d "
             "dbw_chan_info:%d puncture_bitmap:0x%x",
             pdev_id,
             flags,
             n,
             count_of(dfs),
             count_of(dfs) != 0 ? 1u : 0u,
             punct_bitmap);
    wlan_vdev_chan_tlv start_chan = chan;
    if (count_of(dfs) != 0) {
        const uint8_t *r = static_cast<const uint8_t *>(dfs->value);
        start_chan.chan_mhz = wmi_le32_get(r + 4);
        start_chan.band_center_freq1 = wmi_le32_get(r + 8);
        start_chan.band_center_freq2 = wmi_le32_get(r + 12);
        start_chan.info = wmi_le32_get(r + 16);
        WLAN_LOG(MVR_LOG_MODULE,
                 MVR_LOG_INFO,
                 "PROG_DFS: mhz:%u cf1:%u cf2:%u info:%u",
                 start_chan.chan_mhz,
                 start_chan.band_center_freq1,
                 start_chan.band_center_freq2,
                 start_chan.info);
    }
    if (count_of(punct) != 0)
        WLAN_LOG(MVR_LOG_MODULE, MVR_LOG_INFO, "PROG_DFS:dbw_info punture_bit_map:0x%x", punct_bitmap);

    for (uint32_t i = 0; i < n; i++) {
        wlan_vdev *vdev = wlan_vdev_find_vdev(dev, u32_at(ids, i));
        wlan_vdev_start_info *info = wlan_vdev_start_info_get(vdev);
        if (streams && info != nullptr) {
            const uint8_t tx = (uint8_t)u32_at(&tlvs[MVR_ENT_TX_STREAMS], i);
            const uint8_t rx = (uint8_t)u32_at(&tlvs[MVR_ENT_RX_STREAMS], i);
            for (int k = 0; k < 3; k++) {
                info->tx_streams[k] = tx;
                info->rx_streams[k] = rx;
            }
            WLAN_LOG(MVR_LOG_MODULE,
                     MVR_LOG_INFO,
                     "Update Stream: vdev_id=%d preferred_tx_stream = %d preferred_rx_stream = %d",
                     vdev->vdev_id,
                     tx,
                     rx);
        }
        wlan_vdev_start_req req;
        memset(&req, 0, sizeof(req));
        req.requestor_id = requestor;
        req.chan = start_chan;
        if (flags & MVR_F_PHYMODES) {
            const uint32_t pm = u32_at(&tlvs[MVR_ENT_PHYMODES], i) & WLAN_CHAN_INFO_PHY_MODE_MASK;
            req.chan.info = (req.chan.info & ~WLAN_CHAN_INFO_PHY_MODE_MASK) | pm;
            WLAN_LOG(MVR_LOG_MODULE, MVR_LOG_INFO, "phymode_param: applying phymode=%d for vdev at index %d", pm, i);
        }
        req.link_chan = req.chan;
        if (flag_word != 0)
            req.start_flags |= WLAN_VDEV_START_F_NO_HW_ACK;
        req.puncture_bitmap = (uint16_t)punct_bitmap;
        req.puncture_bitmap2 = (uint16_t)value16;
        wlan_vdev_start(vdev, &req);
        g_mvr_vdev[vdev->vdev_id].in_progress = 0;
    }
}
