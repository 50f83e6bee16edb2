/*
 * vdev miscellany.
 *
 * The WLAN module init calls wlan_vdev_misc_init once on "WLAN RT0".  It
 * only builds the zeroed table (soc arena); FILS discovery and the other
 * commands fill its rows.  The keep-alive commands and the station kickout
 * run on "WLAN RT0" too: the keep-alive state they set is the vdev's
 * (wlan_vdev_keepalive.h).
 */
#include "wlan/wlan_vdev_misc.h"
#include "wlan/wlan_vdev_misc_testing.h"

#include <cstring>

#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_evt.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_fils.h"
#include "wal/wal_pdev.h"
#include "wal/wal_soc.h"
#include "wlan/beacon/wlan_beacon_tx_offload.h"
#include "wlan/frames/wlan_framegen.h"
#include "wlan/offload/wlan_pm_arbiter.h"
#include "wlan/resmgr/resmgr_mlo_mgr.h"
#include "wlan/resmgr/resmgr_mlo_mgr_sm.h"
#include "wlan/resmgr/virtual_channel.h"
#include "wlan/wlan_crc32.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_mgmt_local_txrx.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_cmd.h"
#include "wlan/wlan_vdev_keepalive.h"
#include "wlan/wlan_vdev_mlo.h"
#include "wlan/wlan_vdev_start.h"
#include "wlan/wlan_vdev_up.h"
#include "wlan/wmi/wlan_wmi_evt.h"

#define WLAN_VDEV_MISC_LOG_MODULE 20u
#define WLAN_VDEV_MISC_LOG_ERR 1u
#define WLAN_VDEV_MISC_LOG_INFO 3u

// The result has one row of per_vdev_bytes for each slot, laid end to end, so the row of vdev n
// starts at n * per_vdev_bytes. The row size is the caller's choice: 0 means that no table is
// wanted, and null comes back before anything is taken from the arena.
uint8_t *wlan_vdev_misc_init(wlan_ctx *dev, uint32_t per_vdev_bytes)
{
    (void)dev;
    if (per_vdev_bytes == 0)
        return nullptr;
    uint32_t bytes = WLAN_VDEV_MISC_SLOTS * per_vdev_bytes;
    auto *t = static_cast<uint8_t *>(cmnos_allocram_soc_arena(bytes));
    // Later commands fill the rows piecemeal, so a row nobody has written must read as zeros.
    memset(t, 0, bytes);
    return t;
}

// Builds the word from single bytes, least significant first, so p needs no alignment. The bytes
// 05 80 04 00 give 0x00048005. The caller must know that four bytes are there.
static uint32_t misc_rd32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

/* ---- FILS discovery frames ------------------------------------------------------ */

/*
 * The beacon code's discovery alert asks for a frame each FILS period
 * (wlan_vdev_fils_enqueue, "WLAN RT0"); its completion comes back on the
 * pdev's thread.  Bit 16 of ctrl_flags2 is set before the send and
 * cleared by the completion (or by a refused send), so that a period
 * never queues a second frame behind one still in the air.
 */

static wlan_vdev_fils_rec g_fils[WLAN_VDEV_MISC_SLOTS];

// Null for a null vdev or an id past the table. The getters below turn that null into 0, so their
// callers need no check of their own.
const wlan_vdev_fils_rec *wlan_vdev_fils_rec_get(const wlan_vdev *vdev)
{
    return vdev != nullptr && vdev->vdev_id < WLAN_VDEV_MISC_SLOTS ? &g_fils[vdev->vdev_id] : nullptr;
}

// Works the period out afresh on each call from the vdev's parameters, its mode bits and its
// present MAC. A migration therefore calls it after mac_id has changed: the band check then looks
// at the new pdev.
void wlan_vdev_fils_set_period(wlan_vdev *vdev)
{
    if (vdev == nullptr || vdev->vdev_id >= WLAN_VDEV_MISC_SLOTS)
        return;
    const wlan_vdev_param_rec *r = wlan_vdev_params_get(vdev);
    uint32_t period = 0;
    // With neither FILS mode bit set the period stays 0, and that 0 is still handed to the WAL
    // below, which switches a running period off.
    if (r != nullptr &&
        (wlan_vdev_bits_get(&vdev->ctrl_flags2) & (WLAN_VDEV_CTRL2_FILS_FW | WLAN_VDEV_CTRL2_FILS_HOST)))
        period = r->fils_period_us;
    if (period > WLAN_VDEV_FILS_PERIOD_MAX_US)
        period = WLAN_VDEV_FILS_PERIOD_MAX_US;
    /* Of several MACs only those on the 6 GHz band send them. */
    const wlan_pdev *pd = wlan_get_pdev(vdev->dev != nullptr ? vdev->dev : g_pdev_p, vdev->mac_id);
    // With a single pdev the band check is skipped and the period stands. With several, a vdev
    // whose MAC has no device record is asked about with a null pdev.
    if (period != 0 && wal_soc_pdev_count() > 1 && !wal_pdev_fils_supported(pd != nullptr ? pd->wal_dev : nullptr))
        period = 0;
    // Recorded even when the vdev has no WAL vdev yet. The completion handler compares each
    // frame's time with this value, so it must be the period after the bounds above and not the
    // host's raw one.
    g_fils[vdev->vdev_id].wal_period_us = period;
    /* The WAL vdev's timer raises the discovery alert each period. */
    if (vdev->wal_vdev_ptr != nullptr)
        (void)wal_vdev_set_fils_period(vdev->wal_vdev_ptr, period);
}

uint32_t wlan_vdev_fils_period(const wlan_vdev *vdev)
{
    const wlan_vdev_fils_rec *f = wlan_vdev_fils_rec_get(vdev);
    return f != nullptr ? f->wal_period_us : 0;
}

// Counts every request that reached the record, the refused ones too, and not the frames sent.
uint32_t wlan_vdev_fils_enqueue_count(const wlan_vdev *vdev)
{
    const wlan_vdev_fils_rec *f = wlan_vdev_fils_rec_get(vdev);
    return f != nullptr ? f->requests : 0;
}

namespace {

uint32_t vdev_chan_mhz(const wlan_vdev *v)
{
    // The channel given at vdev start wins; the BSS's channel is the fallback while the start
    // information has none. 0 means that neither is known.
    const wlan_vdev_start_info *info = wlan_vdev_start_info_get(v);
    if (info != nullptr && info->chan.chan.chan_mhz != 0)
        return info->chan.chan.chan_mhz;
    return v->bss_info != nullptr ? v->bss_info->chan_mhz : 0u;
}

// Low byte first, as 802.11 fields are sent: a beacon interval of 100 becomes 64 00.
void put16(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

/* The firmware's FILS discovery frame into f (its length known from
 * six_g): the header, then {category, action, FD frame control,
 * timestamp (the hardware's), beacon interval, short SSID} and, with the
 * 6 GHz fields, {operating class, primary channel}. */
void fils_build(wlan_vdev *v, uint8_t *f, bool six_g, uint32_t mhz)
{
    static const uint8_t kBcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // 0xD0 is the frame control byte of a management action frame. The vdev's own address is
    // passed twice, since an access point is both the sender and the BSS.
    wlan_frmgen_build_hdr(f, wlan_frmgen_next_seq_ctrl(v, nullptr, nullptr), 0xD0, 0, kBcast, v->mac_addr, v->mac_addr);
    // The body starts behind the 24-byte management header. The last byte written is frame offset
    // 41, or 43 with the 6 GHz fields, so six_g must be the same value the caller used to choose
    // the buffer's length.
    uint8_t *b = f + 24;
    b[0] = WLAN_ACTION_CAT_PUBLIC;
    b[1] = WLAN_PUBLIC_ACTION_FILS_DISC;
    put16(b + 2, six_g ? WLAN_FILS_FD_CTRL_6G : WLAN_FILS_FD_CTRL);
    /* b[4..11]: the timestamp, written by the hardware at transmission. */
    put16(b + 12, v->bss_info != nullptr ? v->bss_info->bcn_intval : 0u);
    const wlan_vdev_start_info *info = wlan_vdev_start_info_get(v);
    // A stored length larger than the SSID array is taken as 0, so the CRC never reads past the
    // array.
    const uint32_t ssid_len = info != nullptr && info->ssid_len <= sizeof info->ssid ? info->ssid_len : 0u;
    const uint32_t short_ssid = info != nullptr ? wlan_crc32(info->ssid, ssid_len) : 0u;
    // The short SSID is the CRC-32 of the SSID, sent low byte first.
    for (uint32_t i = 0; i < 4; i++)
        b[14 + i] = (uint8_t)(short_ssid >> (8 * i));
    if (six_g) {
        /* 6 GHz: operating class 131 (20 MHz), channel (MHz - 5950) / 5. */
        b[18] = 131;
        // For example 5955 MHz gives channel 1 and 6115 MHz gives (6115 - 5950) / 5 = 33.
        b[19] = (uint8_t)((mhz - 5950u) / 5u);
    }
}

// Fits the send's completion callback to wlan_vdev_fils_comp; ctx is the vdev that
// wlan_vdev_fils_enqueue put in the completion record.
void fils_cmpl(void *ctx, uint32_t status) { wlan_vdev_fils_comp(static_cast<wlan_vdev *>(ctx), status); }

}  // namespace

// A request passes three gates in turn: no earlier frame in flight, the pdev on the vdev's
// channel, and a free buffer. Then the frame is filled and sent. The first gate that fails sets
// the reason, and the request is dropped, not queued: the next period asks again.
void wlan_vdev_fils_enqueue(wlan_vdev *vdev)
{
    if (vdev == nullptr || vdev->vdev_id >= WLAN_VDEV_MISC_SLOTS)
        return;
    wlan_vdev_fils_rec *rec = &g_fils[vdev->vdev_id];
    // Counted before any check, so each request ends up in exactly one of sent, blocked or
    // enq_fail, and requests is their sum.
    rec->requests++;
    const uint32_t now = (uint32_t)cmnos_time_ms();
    const wlan_pdev *pd = wlan_get_pdev(vdev->dev != nullptr ? vdev->dev : g_pdev_p, vdev->mac_id);
    wal_pdev *wp = pd != nullptr ? pd->wal_dev : nullptr;
    const uint32_t mhz = vdev_chan_mhz(vdev);
    uint32_t reason = 0;
    // The completion has not come back yet. This has a counter of its own, because it tells of
    // slow transmission and not of a failed enqueue.
    if (wlan_vdev_bits_get(&vdev->ctrl_flags2) & WLAN_VDEV_CTRL2_FILS_IN_FLIGHT) {
        reason = WLAN_FILS_ENQ_IN_FLIGHT;
        rec->blocked++;
    } else if (wp == nullptr || wp->cur_chan.mhz != mhz) {
        // The pdev may be away on another channel, for a scan or another vdev, and a discovery
        // frame sent there would announce a BSS that is not on it. A vdev without a pdev ends here
        // too.
        reason = WLAN_FILS_ENQ_OFF_CHAN;
    } else {
        uint32_t tlen = 0;
        const uint8_t *tmpl = wlan_vdev_fd_tmpl(vdev->vdev_id, &tlen);
        // Both the mode bit and a 6 GHz channel are needed. The flag alone on a 5180 MHz channel
        // gives the short frame without operating class and channel.
        const bool six_g =
            (wlan_vdev_bits_get(&vdev->ctrl_flags2) & WLAN_VDEV_CTRL2_FILS_6G) && mhz >= 5925u && mhz <= 7125u;
        // The host's template, stored by wlan_vdev_fd_tmpl_cmd_hdlr, goes first. One of length 0
        // counts as none, and the firmware's own frame is built. The test here must match the one
        // that fills the buffer below, or the length and the content would disagree.
        const uint32_t len = tmpl != nullptr && tlen != 0 ? tlen : six_g ? WLAN_FILS_FD_LEN_6G : WLAN_FILS_FD_LEN;
        uint8_t *f = nullptr;
        kbf *buf = wlan_mgmt_frame_buf(len, &f);
        if (buf == nullptr) {
            reason = WLAN_FILS_ENQ_NO_BUF;
        } else {
            if (tmpl != nullptr && tlen != 0)
                memcpy(f, tmpl, tlen);
            else
                fils_build(vdev, f, six_g, mhz);
            // The completion runs on the pdev's thread and may come before the send call returns.
            // Were the bit set after the send, it could land on top of that completion's clear,
            // and every later request would be refused as in flight.
            wlan_vdev_bits_set(&vdev->ctrl_flags2, WLAN_VDEV_CTRL2_FILS_IN_FLIGHT);
            const wlan_mgmt_txrx_cmpl cmpl = {fils_cmpl, vdev};
            if (wlan_mgmt_txrx_send_from_local(vdev,
                                               nullptr,
                                               WLAN_VDEV_FILS_TID,
                                               buf,
                                               WLAN_MGMT_RATE_DEFAULT,
                                               WLAN_MGMT_RATE_DEFAULT,
                                               0,
                                               &cmpl,
                                               wp) != 0) {
                // No completion is counted on for a refused send, so the bit is taken back here;
                // left set, it would block the vdev's discovery frames from then on.
                wlan_vdev_bits_clear(&vdev->ctrl_flags2, WLAN_VDEV_CTRL2_FILS_IN_FLIGHT);
                reason = WLAN_FILS_ENQ_SEND_FAIL;
            }
        }
    }
    // Also written on success, so 0 here means that the latest request was sent.
    rec->last_reason = reason;
    if (reason == 0) {
        rec->sent++;
        rec->last_enq_ms = now;
        return;
    }
    // A request behind a frame in flight is already counted in blocked.
    if (reason != WLAN_FILS_ENQ_IN_FLIGHT)
        rec->enq_fail++;
    WLAN_LOG(WLAN_VDEV_MISC_LOG_MODULE,
             WLAN_VDEV_MISC_LOG_ERR,
             "FILS_DEBUG vdev_id %d  FILS_ENQUEUE_FAIL cur_time %u ms last_enq_time %u ms last_completion_time %u ms "
             "reason_code %d",
             vdev->vdev_id,
             now,
             rec->last_enq_ms,
             rec->last_comp_ms,
             reason);
}

// Ends what wlan_vdev_fils_enqueue began: it frees the vdev for the next frame, judges how long
// this one took, and passes the time on to the partner links.
void wlan_vdev_fils_comp(wlan_vdev *vdev, uint32_t status)
{
    if (vdev == nullptr || vdev->vdev_id >= WLAN_VDEV_MISC_SLOTS)
        return;
    wlan_vdev_bits_clear(&vdev->ctrl_flags2, WLAN_VDEV_CTRL2_FILS_IN_FLIGHT);
    wlan_vdev_fils_rec *rec = &g_fils[vdev->vdev_id];
    const uint32_t now = (uint32_t)cmnos_time_ms();
    // The unsigned difference stays right when the millisecond count wraps: sent at 0xFFFFFFF0 and
    // completed at 0x10 gives 32 ms.
    const uint32_t spent = now - rec->last_enq_ms;
    // A failed frame is only logged as failed. The lateness test is for frames that did go out,
    // and it needs a period: after FILS was switched off, a last completion has nothing to be
    // compared with.
    if (status != 0) {
        rec->failed++;
        WLAN_LOG(WLAN_VDEV_MISC_LOG_MODULE,
                 WLAN_VDEV_MISC_LOG_ERR,
                 "FILS_DEBUG vdev_id %d FILS_TX_FAIL comp_status %d p_tx_comp_desc's status %d                   "
                 "tx_tries %d flush_reason %d seq_num %d (comp_time_ms - enq_time_ms) %u ms fils tx time %u us",
                 vdev->vdev_id,
                 status,
                 status,
                 0u,
                 0u,
                 0u,
                 spent,
                 0u);
    } else if (rec->wal_period_us != 0 && spent > rec->wal_period_us / 1000u) {
        // The period is in microseconds and the time in milliseconds: with a period of 20000, a
        // frame that took 20 ms passes and one of 21 ms is logged.
        WLAN_LOG(WLAN_VDEV_MISC_LOG_MODULE,
                 WLAN_VDEV_MISC_LOG_INFO,
                 "FILS_DEBUG vdev_id %d (comp_time_ms - enq_time_ms) is %u ms > than fils_period %d                   "
                 "ms cur_tsf_time  %u us next_tftt_abs %u us calc_fils_period %u us",
                 vdev->vdev_id,
                 spent,
                 rec->wal_period_us / 1000u,
                 now * 1000u,
                 0u,
                 rec->wal_period_us);
    }
    // Failed frames count as completed too, so completed minus failed is the number that went out.
    rec->completed++;
    rec->last_comp_ms = now;
    /* The partner links time their own discovery frames from the last one
     * any link of the device sent. */
    const bcn_ctxt *c = wlan_bcn_ctxt(vdev);
    // Bit n stands for vdev id n. Without a beacon context the map is 0 and no partner is touched.
    const uint64_t partners = c != nullptr ? c->partner_map : 0u;
    for (uint32_t id = 0; id < WLAN_VDEV_MISC_SLOTS; id++) {
        if (id == vdev->vdev_id || !((partners >> id) & 1u))
            continue;
        const wlan_vdev *p = wlan_vdev_get(id);
        // Only partners that are up and have a WAL vdev are told; the map may still name one that
        // is down or free.
        if (p == nullptr || p->wal_vdev_ptr == nullptr || (p->vdev_state & WLAN_VDEV_STATE_FREE) ||
            !(p->vdev_state & WLAN_VDEV_STATE_UP))
            continue;
        // Only the time is shared. The partner's own completed count stays as it was, so its
        // counters still describe its own frames.
        g_fils[id].partner_comps++;
        g_fils[id].last_comp_ms = now;
    }
}

/* ---- the miscellaneous vdev commands -------------------------------------------- */

/*
 * The multi-link link information request 0x48008 {MLD address (two
 * words), a word}: the vdev whose MLD address it names and its partners,
 * answered by event 0x48006 {status, the three words, 0} and one record
 * per link {vdev id | link id << 8 | active << 16, link value}.  The link id
 * is 255 for a link that is not active.  Status 1: no vdev has the
 * address, or a partner is missing or free; 4: an up partner is not
 * multi-link marked.  A refused request is answered with its status and
 * no links.
 */
namespace {

// Packs the first word of a link record and gives the second through value. Vdev 3 on active link
// 1, with the link current, gives 0x00010103; a vdev without a link gives 0x0000FF03 and value 0.
uint32_t link_rec_word(const wlan_vdev *v, uint32_t *value)
{
    const mlomgr_vdev_mlo_info *mi = wlan_vdev_mlo_ctx(v);
    const mlomgr_ml_link *l = mi != nullptr ? mi->link : nullptr;
    *value = l != nullptr ? l->half : 0u;
    const uint32_t link_id = l != nullptr && l->state == MLO_LINK_ACTIVE ? l->link_id : 0xFFu;
    // The active bit comes from the link's current field and the link id from its state. The two
    // are tested apart, so a record can carry a real link id with the active bit clear.
    const uint32_t active = l != nullptr && l->current == 1 ? 1u : 0u;
    return (uint32_t)v->vdev_id | link_id << 8 | active << 16;
}

}  // namespace

void wlan_vdev_mlo_get_link_info_cmd(const wmi_parsed_ent *cmd, uint32_t len)
{
    (void)len;
    // Without its fixed part the command gets no answer at all, since there are no request words
    // to echo. Every later refusal is answered with a status.
    const uint8_t *f = wlan_vdev_cmd_fixed(cmd, 12);
    if (f == nullptr)
        return;
    uint8_t mld[6];
    uint32_t w[2] = {misc_rd32(f), misc_rd32(f + 4)};
    wlan_wmi_mac_addr_from_wmi(w, mld);
    wlan_vdev *vdev = nullptr;
    // Stops at the first created vdev with this MLD address; the other links of the device are
    // reached through its partner bitmap.
    for (uint32_t id = 0; id < WLAN_VDEV_TBL_SLOTS && vdev == nullptr; id++) {
        wlan_vdev *v = wlan_vdev_get(id);
        if (v != nullptr && !(v->vdev_state & WLAN_VDEV_STATE_FREE) && wlan_vdev_mlo_mld_match(v, mld))
            vdev = v;
    }
    uint32_t status = vdev != nullptr ? 0u : 1u;
    uint32_t bitmap = 0, tmp_id = 0;
    if (vdev != nullptr) {
        // The partner bitmap is joined with the vdev's own bit, so that the answer lists the whole
        // device.
        bitmap = wlan_vdev_mlo_partner_bitmap(vdev->vdev_id) | 1u << vdev->vdev_id;
        // The first bad partner ends the loop, and tmp_id keeps its id for the log line. The vdev
        // itself is skipped, as the search above has checked it.
        for (uint32_t id = 0; id < WLAN_VDEV_TBL_SLOTS && status == 0; id++) {
            if (!(bitmap & (1u << id)) || id == vdev->vdev_id)
                continue;
            const wlan_vdev *p = wlan_vdev_get(id);
            tmp_id = id;
            // A partner that exists but is not up passes without the multi-link mark; the mark is
            // demanded of up partners only.
            if (p == nullptr || (p->vdev_state & WLAN_VDEV_STATE_FREE))
                status = 1;
            else if ((p->vdev_state & WLAN_VDEV_STATE_UP) && !wlan_vdev_mlo_mark_test(p))
                status = 4;
        }
    }
    if (status != 0) {
        WLAN_LOG(WLAN_VDEV_MISC_LOG_MODULE,
                 WLAN_VDEV_MISC_LOG_ERR,
                 "WMI_MLO_VDEV_GET_LINK_INFO_CMDID: failed, status:%d vdev:0x%p ml_vdev_bitmap:0x%x tmp_vdev_id:%d",
                 status,
                 (uint32_t)(uintptr_t)vdev,
                 bitmap,
                 tmp_id);
        // Cleared after the log line has printed it. With no bits left the record count is 0 and
        // the refusal goes out as the bare head.
        bitmap = 0;
    }
    uint32_t n = 0;
    // Counts the links, one per bit: a bitmap of 0x9 means vdevs 0 and 3 and gives two records.
    for (uint32_t id = 0; id < WLAN_VDEV_TBL_SLOTS; id++)
        n += (bitmap >> id) & 1u;
    const uint32_t bytes = WLAN_VDEV_MLO_LINK_INFO_HEAD + WLAN_VDEV_MLO_LINK_REC * n;
    wmi_evt_buf *e = wlan_vdev_event_alloc(bytes);
    if (e == nullptr) {
        WLAN_LOG(
            WLAN_VDEV_MISC_LOG_MODULE, WLAN_VDEV_MISC_LOG_ERR, "WMI_MLO_VDEV_GET_LINK_INFO_CMDID: event alloc failed");
        return;
    }
    uint8_t *d = e->payload;
    // Appends one word, low byte first, and moves d on. The calls below write seven words before
    // the records and three for each record, so the two size constants must stay at 28 and 12
    // bytes: the buffer was sized with them.
    auto put = [&d](uint32_t v) {
        for (uint32_t b = 0; b < 4; b++)
            *d++ = (uint8_t)(v >> (8 * b));
    };
    // Each header word has the tag in its upper half and in its lower half the number of bytes
    // that follow it. Here 20 stands for the five words status, three echoed words and 0.
    put(WLAN_VDEV_MLO_LINK_INFO_TAG << 16 | 20u);
    put(status);
    put(misc_rd32(f));
    put(misc_rd32(f + 4));
    put(misc_rd32(f + 8));
    put(0);
    put(0x12u << 16 | WLAN_VDEV_MLO_LINK_REC * n);
    for (uint32_t id = 0; id < WLAN_VDEV_TBL_SLOTS; id++) {
        if (!(bitmap & (1u << id)))
            continue;
        uint32_t value = 0;
        // The lookup cannot give null here: a bit is left in the bitmap only when the vdev and all
        // its partners passed the checks above.
        const uint32_t word = link_rec_word(wlan_vdev_get(id), &value);
        put(WLAN_VDEV_MLO_LINK_REC_TAG << 16 | 8u);
        put(word);
        put(value & 0xFFFFu);
    }
    wmi_event_send(e, WLAN_VDEV_MLO_LINK_INFO_EVENTID, bytes);
}

/* ---- keep-alive commands ------------------------------------------------------------- */

/*
 * 0x1C005 {vdev id, a word, method, interval (s)} with an optional ARP
 * template {header, two address words, MAC as two words}; 0x1D006 {vdev
 * id, interval}; 0x1D007 {vdev id}, answered by the keep-alive report
 * 0x1D00B {vdev id, interval, 0}.  The dispatcher has already checked that
 * the vdev exists; every value is the host's and taken as it is (an
 * interval of 0 turns the keep-alive off, one too large for the TSF is
 * bounded where the timer is armed).
 */

static void keepalive_apply(wlan_vdev *vdev)
{
    // The old timer is stopped for every kind of vdev, but only a station starts again. Other
    // vdevs keep the new values without a running keep-alive. Callers store the new settings
    // first, because the restart works from them.
    wlan_vdev_keepalive_stop(vdev);
    if (vdev->ic_opmode == WLAN_IC_OPMODE_STA)
        wlan_vdev_keepalive_restart(vdev);
}

void wlan_vdev_keepalive_cfg_cmd(const wmi_parsed_ent *cmd, uint32_t len)
{
    (void)len;
    // The fields sit at offsets 0 (vdev id), 8 (method) and 12 (interval); the word at offset 4 is
    // passed over.
    const uint8_t *f = wlan_vdev_cmd_fixed(cmd, WLAN_VDEV_KA_CFG_BYTES);
    wlan_vdev *vdev = f != nullptr ? wlan_vdev_find_vdev(g_pdev_p, misc_rd32(f)) : nullptr;
    if (vdev == nullptr || (vdev->vdev_state & WLAN_VDEV_STATE_FREE)) {
        cmnos_error_trace_record();
        return;
    }
    vdev->keepalive_method = (uint8_t)misc_rd32(f + 8);
    vdev->keepalive_interval = misc_rd32(f + 12);
    const uint32_t m = misc_rd32(f + 8);
    // A template is taken only for the two ARP methods and only if the host sent one. In the other
    // cases the vdev keeps the template words and MAC it had.
    if ((m == WLAN_KA_METHOD_ARP_REQ || m == WLAN_KA_METHOD_ARP_RESP) && cmd[1].value != nullptr) {
        // The 4 skips the template's own header word. Two address words follow, and then the MAC
        // in the two-word form that the converter unpacks into six bytes.
        const uint8_t *t = static_cast<const uint8_t *>(cmd[1].value) + 4;
        vdev->keepalive_tmpl_words[0] = misc_rd32(t);
        vdev->keepalive_tmpl_words[1] = misc_rd32(t + 4);
        uint32_t w[2] = {misc_rd32(t + 8), misc_rd32(t + 12)};
        wlan_wmi_mac_addr_from_wmi(w, vdev->keepalive_tmpl_mac);
    }
    WLAN_LOG(WLAN_VDEV_MISC_LOG_MODULE,
             WLAN_VDEV_MISC_LOG_INFO,
             "KA: WMI_VDEV_KEEPALIVE_CFG vdev_id = %d keepalive_method = %d keepalive_interval = %d",
             vdev->vdev_id,
             m,
             vdev->keepalive_interval);
    keepalive_apply(vdev);
}

// The short form of the command carries no method, so the keep-alive goes back to null frames even
// if an ARP method was set before. A bad vdev is ignored here without an error trace.
void wlan_vdev_set_keepalive_cmd(const wmi_parsed_ent *cmd, uint32_t len)
{
    (void)len;
    const uint8_t *f = wlan_vdev_cmd_fixed(cmd, 8);
    wlan_vdev *vdev = f != nullptr ? wlan_vdev_find_vdev(g_pdev_p, misc_rd32(f)) : nullptr;
    if (vdev == nullptr || (vdev->vdev_state & WLAN_VDEV_STATE_FREE))
        return;
    vdev->keepalive_interval = misc_rd32(f + 4);
    vdev->keepalive_method = WLAN_KA_METHOD_NULL;
    keepalive_apply(vdev);
}

void wlan_vdev_get_keepalive_cmd(const wmi_parsed_ent *cmd, uint32_t len)
{
    (void)len;
    const uint8_t *f = wlan_vdev_cmd_fixed(cmd, 4);
    wlan_vdev *vdev = f != nullptr ? wlan_vdev_find_vdev(g_pdev_p, misc_rd32(f)) : nullptr;
    if (vdev == nullptr || (vdev->vdev_state & WLAN_VDEV_STATE_FREE))
        return;
    wmi_evt_buf *e = wlan_vdev_event_alloc(WLAN_VDEV_KA_REPORT_LEN);
    if (e == nullptr) {
        WLAN_LOG(WLAN_VDEV_MISC_LOG_MODULE,
                 WLAN_VDEV_MISC_LOG_ERR,
                 "WMI_VDEV_GET_KEEPALIVE_CMDID: vdev_id = %d event alloc failed",
                 vdev->vdev_id);
        return;
    }
    uint8_t *d = e->payload;
    // The length in the header word leaves out that word itself, hence the 4 taken off. The loop
    // below writes four words, 16 bytes, which the report length has to cover.
    const uint32_t w[4] = {
        WLAN_VDEV_KA_REPORT_TAG << 16 | (WLAN_VDEV_KA_REPORT_LEN - 4u), vdev->vdev_id, vdev->keepalive_interval, 0u};
    for (uint32_t i = 0; i < 4; i++)
        for (uint32_t b = 0; b < 4; b++)
            d[4 * i + b] = (uint8_t)(w[i] >> (8 * b));
    wmi_event_send(e, WLAN_VDEV_KA_REPORT_EVENTID, WLAN_VDEV_KA_REPORT_LEN);
}

/* ---- station kickout ----------------------------------------------------------------- */

void wlan_vdev_sta_kickout(wlan_peer *peer, uint32_t reason)
{
    // Logged ahead of the null checks, so a kickout for a missing peer still leaves a trace.
    WLAN_LOG(WLAN_VDEV_MISC_LOG_MODULE, WLAN_VDEV_MISC_LOG_INFO, "STA_KICKOUT: Reason=%d", reason);
    if (peer == nullptr || peer->vdev == nullptr)
        return;
    const wlan_vdev *vdev = peer->vdev;
    // The event's reason depends on the vdev's mode. For a station, 0 becomes 1 and anything else
    // 2; for an access point, 3 becomes 6 and anything else 1. In other modes the peer is left as
    // it is and no event goes out.
    if (vdev->ic_opmode == WLAN_IC_OPMODE_STA)
        peer->kickout_reason = reason == 0 ? 1u : 2u;
    else if (vdev->ic_opmode == WLAN_IC_OPMODE_AP)
        peer->kickout_reason = reason == 3 ? 6u : 1u;
    else
        return;
    (void)wlan_wmi_send_sta_kickout_event(peer);
}

/* ---- lookups and power-management votes ------------------------------------------ */

namespace {

/* The created vdev in slot id, or null. */
wlan_vdev *live(const wlan_ctx *mgr, uint32_t id)
{
    // The finders below all go through this check, so a null manager simply makes them find
    // nothing, and a freed slot's stale address or mode can never match.
    wlan_vdev *v = mgr != nullptr ? wlan_vdev_find_vdev(mgr, id) : nullptr;
    return v != nullptr && !(v->vdev_state & WLAN_VDEV_STATE_FREE) ? v : nullptr;
}

// A null address matches no vdev, so callers may pass one on unchecked.
bool same_addr(const wlan_vdev *v, const uint8_t *addr) { return addr != nullptr && memcmp(v->mac_addr, addr, 6) == 0; }

uint32_t chan_of(const wlan_vdev *v)
{
    const wlan_vdev_start_info *info = wlan_vdev_start_info_get(v);
    if (info != nullptr && info->chan.chan.chan_mhz != 0)
        return info->chan.chan.chan_mhz;
    return v->bss_info != nullptr ? v->bss_info->chan_mhz : 0u;
}

/* The vdev matching pred, preferring one on mac_id, else the last. */
template <typename Pred>
wlan_vdev *find_pref(const wlan_ctx *mgr, uint32_t mac_id, Pred pred)
{
    // With matches at id 2 (MAC 1), id 5 (MAC 0) and id 7 (MAC 1), asking for MAC 0 gives id 5 at
    // once, while asking for MAC 2 runs to the end and gives id 7.
    wlan_vdev *last = nullptr;
    for (uint32_t id = 0; id < WLAN_VDEV_TBL_SLOTS; id++) {
        wlan_vdev *v = live(mgr, id);
        if (v == nullptr || !pred(v))
            continue;
        if (v->mac_id == mac_id)
            return v;
        last = v;
    }
    return last;
}

// Walks the slots upwards, so when several vdevs match, the lowest id is returned.
template <typename Pred>
wlan_vdev *find_first(const wlan_ctx *mgr, Pred pred)
{
    for (uint32_t id = 0; id < WLAN_VDEV_TBL_SLOTS; id++)
        if (wlan_vdev *v = live(mgr, id); v != nullptr && pred(v))
            return v;
    return nullptr;
}

}  // namespace

// For callers that cannot go on without the vdev. A free slot asserts just like an id with no
// vdev.
wlan_vdev *wlan_vdev_find_vdev_or_panic(const wlan_ctx *mgr, uint32_t vdev_id)
{
    wlan_vdev *vdev = live(mgr, vdev_id);
    A_ASSERT(vdev);
    return vdev;
}

wlan_vdev *wlan_vdev_wal_vdev_to_vdev_or_panic(const wal_vdev *wv)
{
    wlan_vdev *vdev = wv != nullptr ? wlan_vdev_wal_vdev_to_vdev(wv) : nullptr;
    A_ASSERT(vdev);
    return vdev;
}

wlan_vdev *wlan_vdev_find_sta_on_mac(const wlan_ctx *mgr, uint32_t mac_id)
{
    return find_first(
        mgr, [mac_id](const wlan_vdev *v) { return v->ic_opmode == WLAN_IC_OPMODE_STA && v->mac_id == mac_id; });
}

// The MAC is a condition here: a vdev with this address on another MAC is not returned.
// wlan_vdev_find_by_mac_addr_pref is the one that falls back to it.
wlan_vdev *wlan_vdev_find_by_mac_addr_on_mac(const wlan_ctx *mgr, const uint8_t addr[6], uint32_t mac_id)
{
    return find_first(mgr, [addr, mac_id](const wlan_vdev *v) { return v->mac_id == mac_id && same_addr(v, addr); });
}

wlan_vdev *wlan_vdev_find_entry_by_mac(const wlan_ctx *mgr, const uint8_t addr[6])
{
    return find_first(mgr, [addr](const wlan_vdev *v) { return same_addr(v, addr); });
}

wlan_vdev *wlan_vdev_find_by_mac_addr_pref(const wlan_ctx *mgr, const uint8_t addr[6], uint32_t mac_id)
{
    return find_pref(mgr, mac_id, [addr](const wlan_vdev *v) { return same_addr(v, addr); });
}

// Mode and sub-mode must both match, but the MAC is only a wish: the result may be on another one,
// so a caller that cares must look at mac_id.
wlan_vdev *wlan_vdev_find_by_opmode(const wlan_ctx *mgr, uint32_t opmode, uint32_t sub_opmode, uint32_t mac_id)
{
    return find_pref(mgr, mac_id, [opmode, sub_opmode](const wlan_vdev *v) {
        return v->ic_opmode == opmode && v->sub_opmode == sub_opmode;
    });
}

wlan_vdev *wlan_vdev_find_active_ap(void)
{
    for (uint32_t id = 0; id < WLAN_VDEV_TBL_SLOTS; id++) {
        wlan_vdev *v = g_pdev_p != nullptr ? wlan_vdev_find_vdev(g_pdev_p, id) : nullptr;
        // The access point must be started, not necessarily up, and sub-mode 3 is passed over.
        if (v != nullptr && v->ic_opmode == WLAN_IC_OPMODE_AP && v->sub_opmode != 3 &&
            (v->vdev_state & WLAN_VDEV_STATE_ACTIVE))
            return v;
    }
    return nullptr;
}

wlan_vdev *wlan_vdev_find_sta_by_bssid(const uint8_t addr[6])
{
    return find_first(g_pdev_p, [addr](const wlan_vdev *v) {
        // Compares the address of the station's BSS peer, not the vdev's own. A station that has
        // no BSS peer yet is skipped.
        return v->ic_opmode == WLAN_IC_OPMODE_STA && v->bss_peer != nullptr && addr != nullptr &&
               memcmp(v->bss_peer->mac, addr, 6) == 0;
    });
}

uint32_t wlan_vdev_count_active_mac0(void)
{
    uint32_t n = 0;
    for (uint32_t id = 0; id < WLAN_VDEV_TBL_SLOTS; id++)
        if (const wlan_vdev *v = live(g_pdev_p, id);
            v != nullptr && (v->vdev_state & WLAN_VDEV_STATE_ACTIVE) && v->mac_id == 0)
            n++;
    return n;
}

// Writes one entry of three words for each started vdev, in id order, and returns how many were
// written. out must have room for max_entries entries; further vdevs are left out without notice,
// and a null out gives 0.
uint32_t wlan_vdev_fill_vdev_mac_entry(const wlan_ctx *mgr, uint8_t *out, uint32_t max_entries)
{
    uint32_t n = 0;
    for (uint32_t id = 0; out != nullptr && id < WLAN_VDEV_TBL_SLOTS && n < max_entries; id++) {
        const wlan_vdev *v = live(mgr, id);
        if (v == nullptr || !(v->vdev_state & WLAN_VDEV_STATE_ACTIVE))
            continue;
        // The pdev id reported is the MAC id plus one, so MAC 0 appears as pdev 1.
        const uint32_t w[3] = {
            WLAN_VDEV_MAC_ENTRY_TAG << 16 | (WLAN_VDEV_MAC_ENTRY_BYTES - 4u), v->mac_id + 1u, v->vdev_id};
        uint8_t *d = out + WLAN_VDEV_MAC_ENTRY_BYTES * n;
        for (uint32_t i = 0; i < 3; i++)
            for (uint32_t b = 0; b < 4; b++)
                d[4 * i + b] = (uint8_t)(w[i] >> (8 * b));
        WLAN_LOG(WLAN_VDEV_MISC_LOG_MODULE,
                 WLAN_VDEV_MISC_LOG_INFO,
                 "wlan_vdev_fill_vdev_mac_entry: vdev_id=%d, pdev_id=%d",
                 v->vdev_id,
                 v->mac_id + 1u);
        n++;
    }
    return n;
}

// Compares each up vdev's channel on this MAC with the first one found: 2412 and 2437 MHz give 1,
// twice 5180 gives 0. One vdev alone, or a null pdev, gives 0.
uint32_t wlan_vdev_mac_is_multi_chan(const wlan_pdev *pdev)
{
    if (pdev == nullptr)
        return 0;
    uint32_t first = 0;
    for (uint32_t id = 0; id < WLAN_VDEV_TBL_SLOTS; id++) {
        const wlan_vdev *v = live(g_pdev_p, id);
        // Vdevs with the multi-link flag 2, a suspended link, receive nothing and so do not make
        // the MAC share its time between channels.
        if (v == nullptr || v->mac_id != pdev->mac_id || !(v->vdev_state & WLAN_VDEV_STATE_UP) ||
            wlan_vdev_mlo_test_flag2(v))
            continue;
        const uint32_t mhz = chan_of(v);
        // 0 doubles as "none yet", so vdevs without a known channel that come first are passed
        // over until one has a channel.
        if (first == 0)
            first = mhz;
        else if (mhz != first)
            return 1;
    }
    return 0;
}

const resmgr_vc_chan_param *wlan_vdev_get_chan_param(const wlan_vdev *vdev)
{
    if (vdev == nullptr || (vdev->vdev_state & WLAN_VDEV_STATE_FREE) || vdev->resmgr_link == nullptr)
        return nullptr;
    // The pointer belongs to the vdev's resource-manager link and is only lent: it must not be
    // kept beyond the link's life.
    return static_cast<const resmgr_vc_link *>(vdev->resmgr_link)->chan;
}

void wlan_vdev_pm_vote_mac(const wlan_ctx *mgr, uint32_t mac_id)
{
    // The vote is worked out from the vdevs as they are now, so this is to be called after a
    // vdev's state, channel or MAC has changed. With one channel the vote is 0. It goes through
    // client 0, which wlan_vdev_pm_vote_all_macs also uses for every kind but 1.
    wlan_pdev *pd = mgr != nullptr ? wlan_get_pdev(mgr, mac_id) : nullptr;
    if (pd == nullptr || pd->pm_arb == nullptr || pd->vdev_mgr_client[0] == nullptr)
        return;
    (void)wlan_pm_arb_vote(
        pd->pm_arb, pd->vdev_mgr_client[0], wlan_vdev_mac_is_multi_chan(pd) ? WLAN_VDEV_PM_VOTE_MULTI_CHAN : 0u);
}

void wlan_vdev_pm_vote_macs(uint32_t mac_a, uint32_t mac_b)
{
    wlan_vdev_pm_vote_mac(g_pdev_p, mac_a);
    wlan_vdev_pm_vote_mac(g_pdev_p, mac_b);
}

/* ---- maximum pause delay ------------------------------------------------------------- */

void wlan_vdev_set_max_pause_delay_us(wlan_vdev *vdev, uint32_t delay_us)
{
    if (vdev == nullptr || vdev->resmgr_link == nullptr)
        return;
    WLAN_LOG(6u, 3u, "wlan_vdev_set_max_pause_delay_us vdev_id=%d curr_pause_delay=0x%x max_pause_delay_us = 0x%x",
             vdev->vdev_id, vdev->pause_delay_us, delay_us);
    vdev->max_pause_delay_us = delay_us;
    // A new maximum pulls the current delay down but never up: a current 8000 with a maximum of
    // 5000 becomes 5000, and with 10000 it stays. All ones means no limit, so the current delay is
    // left alone.
    if (delay_us != 0xFFFFFFFFu && vdev->pause_delay_us > delay_us)
        vdev->pause_delay_us = delay_us;
}

void wlan_vdev_max_pause_delay_restore(wlan_vdev *vdev)
{
    // The flag marks a maximum that wlan_vdev_max_pause_delay_set_mac has overridden. Without it
    // there is nothing to undo, and the vdev's own value must not be overwritten.
    if (vdev == nullptr || !(vdev->offload_flags & WLAN_VDEV_OFFLD_PAUSE_DELAY_SET))
        return;
    /* The device's station pause delay of the vdev's band, as up set it;
     * a device without one (all ones) gives the default. */
    const wlan_vdev_up_cfg *cfg = wlan_vdev_up_cfg_get();
    const uint32_t mhz = vdev->bss_info != nullptr ? vdev->bss_info->chan_mhz : 0u;
    // A vdev without BSS information has 0 MHz here and so gets the 2.4 GHz value.
    const uint32_t d = mhz < 3000u ? cfg->sta_pause_delay_2g : cfg->sta_pause_delay_5g;
    vdev->max_pause_delay_us = d != 0xFFFFFFFFu ? d : WLAN_VDEV_DEF_MAX_PAUSE_DELAY_US;
    // Only the maximum comes back; a current delay that was pulled down stays as it is. With the
    // flag cleared, a second restore does nothing.
    vdev->offload_flags &= ~WLAN_VDEV_OFFLD_PAUSE_DELAY_SET;
}

void wlan_vdev_max_pause_delay_set_mac(uint32_t mac_id, uint32_t value, uint32_t set)
{
    for (uint32_t id = 0; id < WLAN_VDEV_TBL_SLOTS; id++) {
        wlan_vdev *v = live(g_pdev_p, id);
        // Only up stations of sub-mode 0 on this MAC are changed. One that comes up later is not
        // covered by an earlier call.
        if (v == nullptr || v->mac_id != mac_id || v->ic_opmode != WLAN_IC_OPMODE_STA || v->sub_opmode != 0 ||
            !(v->vdev_state & WLAN_VDEV_STATE_UP))
            continue;
        if (set) {
            wlan_vdev_set_max_pause_delay_us(v, value);
            // Remembers the override, so that the later call with set 0 restores just the vdevs
            // that were changed.
            v->offload_flags |= WLAN_VDEV_OFFLD_PAUSE_DELAY_SET;
        } else {
            wlan_vdev_max_pause_delay_restore(v);
        }
    }
}

/* ---- FILS discovery template ------------------------------------------------------ */

#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_tlv_view.h"

namespace {
// One stored template. The pool can be smaller than the vdev table, so a vdev takes a buffer with
// its first template and keeps it for the following ones.
struct fd_tmpl_buf {
    uint8_t used;
    uint8_t pad[3];
    // Valid bytes in the array below; 0 keeps the buffer with its vdev but makes the sender build
    // its own frame.
    uint32_t len;
    uint8_t bytes[WLAN_VDEV_FD_TMPL_MAX];
};
fd_tmpl_buf g_fd_bufs[WLAN_VDEV_FD_TMPL_BUFS];
// The buffer each vdev holds, or null. An entry points into the pool above, and the buffer's used
// mark must be set as long as it does.
fd_tmpl_buf *g_fd_of_vdev[WLAN_VDEV_MISC_SLOTS];
}  // namespace

int32_t wlan_vdev_fd_tmpl_cmd_hdlr(const wmi_parsed_ent *tlvs)
{
    if (tlvs == nullptr || tlvs[0].value == nullptr)
        return -1;
    const uint8_t *fx = static_cast<const uint8_t *>(tlvs[0].value);
    const uint32_t vdev_id = wmi_le32_get(fx + 4), len = wmi_le32_get(fx + 8);
    // The number of bytes that really came with the command. The length the host states is checked
    // against it as well as against the buffer, so the copy stays inside both.
    const uint32_t sent = tlvs[1].value != nullptr ? tlvs[1].count : 0;
    if (len > WLAN_VDEV_FD_TMPL_MAX || len > sent) {
        WLAN_LOG(WLAN_VDEV_MISC_LOG_MODULE, WLAN_VDEV_MISC_LOG_ERR, "FD_TMPL_CMD: buf_len is greater than max len");
        return -1;
    }
    const wlan_vdev *v = wlan_vdev_get(vdev_id);
    // The slot test must come before g_fd_of_vdev is indexed, since the id is the host's.
    if (v == nullptr || (v->vdev_state & WLAN_VDEV_STATE_FREE) != 0 || vdev_id >= WLAN_VDEV_MISC_SLOTS) {
        WLAN_LOG(WLAN_VDEV_MISC_LOG_MODULE, WLAN_VDEV_MISC_LOG_ERR, "FD_TMPL_CMD: invalid vdev_id");
        return -1;
    }
    fd_tmpl_buf *b = g_fd_of_vdev[vdev_id];
    // Runs only for a vdev without a buffer and stops as soon as one is taken; a repeated command
    // overwrites the vdev's own buffer in place.
    for (uint32_t i = 0; b == nullptr && i < WLAN_VDEV_FD_TMPL_BUFS; i++)
        if (!g_fd_bufs[i].used) {
            b = &g_fd_bufs[i];
            b->used = 1;
            g_fd_of_vdev[vdev_id] = b;
        }
    if (b == nullptr) {
        WLAN_LOG(WLAN_VDEV_MISC_LOG_MODULE, WLAN_VDEV_MISC_LOG_ERR, "failed to allocate buffer for FD TMPL CMD");
        return -1;
    }
    b->len = len;
    // With length 0 the host may have sent no data at all, and the source pointer may then be
    // null.
    if (len != 0)
        memcpy(b->bytes, tlvs[1].value, len);
    return 0;
}

// Lends the buffer itself, which the next template command for the vdev overwrites;
// wlan_vdev_fils_enqueue copies it into the frame at once. A non-null result can have length 0, so
// callers test both.
const uint8_t *wlan_vdev_fd_tmpl(uint32_t vdev_id, uint32_t *len)
{
    const fd_tmpl_buf *b = vdev_id < WLAN_VDEV_MISC_SLOTS ? g_fd_of_vdev[vdev_id] : nullptr;
    if (len != nullptr)
        *len = b != nullptr ? b->len : 0;
    return b != nullptr ? b->bytes : nullptr;
}

void wlan_vdev_fd_tmpl_reset(void)
{
    // The pool and the map have to be cleared together: a pointer left in the map would lead to a
    // buffer marked free, which another vdev could then take. The FILS counters and periods start
    // again from 0 as well, but the vdevs' in-flight bits are not touched.
    memset(g_fd_bufs, 0, sizeof g_fd_bufs);
    memset(g_fd_of_vdev, 0, sizeof g_fd_of_vdev);
    memset(g_fils, 0, sizeof g_fils);
}
