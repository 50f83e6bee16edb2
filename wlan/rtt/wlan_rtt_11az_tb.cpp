/*
 * Ranging (RTT): trigger-based availability windows (see wlan_rtt_11az_tb.h).
 */
#include "wlan/rtt/wlan_rtt_11az_tb.h"

#include <cstring>

#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_beacon.h"
#include "wal/wal_rtt_11az.h"
#include "wal/wal_rx_control.h"
#include "wlan/rtt/wlan_rtt_11az_api.h"
#include "wlan/rtt/wlan_rtt_11az_ista.h"
#include "wlan/rtt/wlan_rtt_chan.h"
#include "wlan/rtt/wlan_rtt_ctxt.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_vdev.h"

#define RTT_LOG_MODULE 5u
#define RTT_LOG_INFO 3u
#define RTT_LOG_ERR 5u

namespace {

// Slot n is bit n % 8 of byte n / 8, so slot 13 clears 0x20 in byte 1. Slots off either end are
// ignored, which lets the caller ask for the neighbours of a beacon slot without checking the
// window's edges.
void clear_slot(uint8_t *bitmap, uint32_t bytes, int64_t slot)
{
    if (slot < 0 || (uint64_t)slot >= (uint64_t)bytes * 8u)
        return;
    bitmap[slot / 8] = (uint8_t)(bitmap[slot / 8] & ~(1u << (slot % 8)));
}

// Gives the next multiple of m at or above v: 1234 with m 100 gives 1300, and 1300 stays 1300. An
// m of 0 returns v instead of dividing by it.
uint64_t round_up(uint64_t v, uint64_t m) { return m == 0 ? v : (v + m - 1) / m * m; }

}  // namespace

// Clears the slots a beacon would disturb, with a margin that shrinks as stage rises. For a beacon
// in slot s, stage 0 clears s-1 to s+2, stage 1 s-1 to s+1, stage 2 s and s+1, and stage 3 just s.
// Times are in TU, and tbtt must be the next beacon, since one falling earlier in the window is
// not looked for. Bits are cleared and never set, so the caller fills the bitmap first.
void get_aw_bmap_for_stage(uint32_t stage, uint8_t *bitmap, uint32_t bytes, uint64_t tbtt, uint32_t bi,
                           uint64_t aw_start, uint32_t dur)
{
    // A beacon interval of 0 would divide by zero below and keep the loop from advancing; the
    // bitmap is then left as it came.
    if (bitmap == nullptr || bi == 0 || stage > 3)
        return;
    // Moves a beacon time that lies before the window to the first beacon at or after its start:
    // tbtt 1250, interval 100 and start 1300 give 1350.
    if (tbtt < aw_start)
        tbtt += (aw_start - tbtt + bi - 1) / bi * bi;
    for (; tbtt < aw_start + dur; tbtt += bi) {
        const uint64_t off = tbtt - aw_start;
        const int64_t slot = (int64_t)(off / RTT_11AZ_AW_SLOT_TU);
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_INFO,
                 "TBR:get_aw_bmap_for_stage: stage:%d, bcn_offset_from_aw_start_tu:%u, bcn_pos_in_aw_10tu_unit:%u",
                 stage,
                 (uint32_t)off,
                 (uint32_t)slot);
        // A beacon in the window's first slot has no slot before it to clear.
        if (stage <= 1 && off > 9)
            clear_slot(bitmap, bytes, slot - 1);
        clear_slot(bitmap, bytes, slot);
        if (stage <= 2)
            clear_slot(bitmap, bytes, slot + 1);
        if (stage == 0)
            clear_slot(bitmap, bytes, slot + 2);
    }
}

// Builds the initiator's element from a bitmap that starts with every slot free; when assoc is
// set, the slots around the station's beacons are taken out at the widest margin. With 10 TU
// slots, count 10, TSF 1234, next beacon 1250 and interval 100, the window starts at 1300, the
// beacon at 1350 falls in slot 5, slots 4 to 7 are cleared and the bitmap is 0F 03. Returns the
// builder's result, or 0 without an output buffer.
uint32_t get_ista_availability_window(uint8_t *out, uint32_t count, uint32_t assoc, uint64_t sta_tsf_tu,
                                      uint64_t next_tbtt_tu, uint32_t bi)
{
    if (out == nullptr)
        return 0;
    if (count > RTT_11AZ_AW_MAX_SLOTS)
        count = RTT_11AZ_AW_MAX_SLOTS;
    uint8_t bitmap[RTT_11AZ_AW_BYTES];
    memset(bitmap, 0xFF, sizeof bitmap);
    if (assoc != 0 && count != 0) {
        const uint64_t per = (uint64_t)count * RTT_11AZ_AW_SLOT_TU;
        // The window starts at the next multiple of its length, strictly after now: a TSF exactly
        // on a boundary gives the following one.
        const uint64_t aw_start = (sta_tsf_tu / per + 1) * per;
        get_aw_bmap_for_stage(0, bitmap, sizeof bitmap, next_tbtt_tu, bi, aw_start, (uint32_t)per);
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_INFO,
                 "rtt_11az_find_assoc_mode_ista_aw: sta_tsf:0x%x%08x, tbtt:0x%x%08x, time_to_aw_start:0x%x%08x, "
                 "aw_start_tsf:0x%x%08x",
                 (uint32_t)(sta_tsf_tu >> 32),
                 (uint32_t)sta_tsf_tu,
                 (uint32_t)(next_tbtt_tu >> 32),
                 (uint32_t)next_tbtt_tu,
                 (uint32_t)((aw_start - sta_tsf_tu) >> 32),
                 (uint32_t)(aw_start - sta_tsf_tu),
                 (uint32_t)(aw_start >> 32),
                 (uint32_t)aw_start);
    }
    const uint32_t n = (count + 7) / 8;
    // Clears the padding bits after the last slot, so they are not offered as free: count 10 keeps
    // the low two bits of byte 1. A remainder means n is at least 1, so the index holds.
    if (count % 8 != 0)
        bitmap[n - 1] = (uint8_t)(bitmap[n - 1] & ((1u << (count % 8)) - 1u));
    WLAN_LOG(
        RTT_LOG_MODULE,
        RTT_LOG_INFO,
        "get_ista_availability_window: avail_bmap_len:%d, avail_bmap_end:%d isPaddingERR:%d, aw_bmap:%08x:%08x:%08x",
        count,
        n,
        0u,
        (uint32_t)bitmap[0] | (uint32_t)bitmap[1] << 8 | (uint32_t)bitmap[2] << 16 | (uint32_t)bitmap[3] << 24,
        (uint32_t)bitmap[4] | (uint32_t)bitmap[5] << 8 | (uint32_t)bitmap[6] << 16 | (uint32_t)bitmap[7] << 24,
        (uint32_t)bitmap[8] | (uint32_t)bitmap[9] << 8 | (uint32_t)bitmap[10] << 16 | (uint32_t)bitmap[11] << 24);
    return wlan_rtt_11az_build_ista_awe(out, count, bitmap);
}

// Finds the slot in which another session's responder has its window, so that a new session can
// offer that same slot. All times are carried to the responder's clock, and the result is a bitmap
// with a single bit set. Returns 0, or RTT_11AZ_AW_FAIL with the bitmap untouched when the
// responder's TSF or its window is not yet known.
uint32_t wlan_rtt_11az_ista_get_aligned_aw(const init_ctxt *other, uint32_t count, uint64_t now_us, uint8_t *bitmap)
{
    if (other == nullptr || bitmap == nullptr || count == 0 || other->az_peer_tsf == 0 || other->az_rsta_aw_count == 0)
        return RTT_11AZ_AW_FAIL;
    if (count > RTT_11AZ_AW_MAX_SLOTS)
        count = RTT_11AZ_AW_MAX_SLOTS;
    // The responder's TSF now is its last known value plus the local time passed since; a local
    // time before the sync point counts as no time passed.
    const uint64_t since = now_us >= other->az_sync_local_us ? now_us - other->az_sync_local_us : 0;
    const uint64_t rsta_tsf = other->az_peer_tsf + since;
    const uint64_t per = (uint64_t)count * RTT_11AZ_AW_SLOT_US;
    const uint64_t aw_start = (rsta_tsf / per + 1) * per;
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_11az_ista_get_aligned_aw: curr_ista_tsf:0x%08x, curr_rsta_tsf:0x%08x, aw_start_tsf:0x%08x",
             (uint32_t)now_us,
             (uint32_t)rsta_tsf,
             (uint32_t)aw_start);
    /* The other window: its partial TSF (TSF bits 10 to 25) nearest the
     * responder's TU now, repeating every periodicity x 100 TU (the
     * window's own length when 0). */
    const uint8_t *w = other->az_rsta_aw;
    const uint64_t partial = (uint64_t)w[0] | (uint64_t)w[1] << 8;
    const uint64_t now_tu = rsta_tsf >> 10;
    // Sixteen bits of TU wrap every 65536 TU, so the upper bits come from now and are then
    // corrected by one wrap if the result is over half a wrap away. With now 0x2FFF0 and partial
    // 0x0010, the first guess 0x20010 becomes 0x30010.
    uint64_t win_tu = (now_tu & ~0xFFFFull) | partial;
    // The second test keeps the subtraction from going below zero when the TSF is still small.
    if (win_tu > now_tu + 0x8000u && win_tu >= 0x10000u)
        win_tu -= 0x10000u;
    else if (win_tu + 0x8000u < now_tu)
        win_tu += 0x10000u;
    const uint64_t period = w[3] != 0 ? (uint64_t)w[3] * 100u * 1024u : per;
    uint64_t win = win_tu << 10;
    // Steps a window that has already passed forward by whole periods to its first occurrence at
    // or after aw_start, so the subtraction below cannot wrap.
    if (win < aw_start)
        win += (aw_start - win + period - 1) / period * period;
    // An occurrence beyond the first window is folded back into it: 23 slots after the start with
    // count 10 gives slot 3.
    const uint32_t slot = (uint32_t)(((win - aw_start) / RTT_11AZ_AW_SLOT_US) % count);
    memset(bitmap, 0, RTT_11AZ_AW_BYTES);
    bitmap[slot / 8] = (uint8_t)(1u << (slot % 8));
    WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_INFO, "wlan_rtt_11az_ista_get_aligned_aw: Setting BIT at offset:%u", slot);
    return 0;
}

// Chooses the initiator's window from the first source that applies: the configured override, the
// slot of another running trigger-based session, the beacon-free slots of an associated station on
// the same radio, or else all slots. Returns the length from the element builder, or 0 on a null
// argument.
uint32_t wlan_rtt_11az_ista_aw_elem(wlan_rtt_ctxt *rtt, const init_ctxt *ic, uint32_t count, uint8_t *out)
{
    if (rtt == nullptr || ic == nullptr || out == nullptr)
        return 0;
    if (rtt->az.aw_len_override != 0) {
        // The override brings its own length, which replaces the caller's count and is held to the
        // bitmap's size.
        count = rtt->az.aw_len_override < RTT_11AZ_AW_MAX_SLOTS ? rtt->az.aw_len_override : RTT_11AZ_AW_MAX_SLOTS;
        return wlan_rtt_11az_build_ista_awe(out, count, rtt->az.aw_override);
    }
    if (count > RTT_11AZ_AW_MAX_SLOTS)
        count = RTT_11AZ_AW_MAX_SLOTS;
    for (uint32_t i = 0; i < RTT_MAX_INIT_CTXT; i++) {
        const init_ctxt *o = &rtt->init[i];
        const bool tb = o->tmr_subtype == RTT_11AZ_SUB_TB || o->az_subtype == RTT_11AZ_SUB_TB;
        // A session counts here if it is another one, its slot is in use, it is trigger-based and
        // its state is 18 to 20. If its responder's window is not known yet, the search goes on to
        // the next.
        if (o == ic || (rtt->init_ctxt_usage_flags & (1u << i)) == 0 || !tb || o->curr_state < 18 || o->curr_state > 20)
            continue;
        uint8_t bitmap[RTT_11AZ_AW_BYTES];
        if (wlan_rtt_11az_ista_get_aligned_aw(o, count, cmnos_time_us(), bitmap) == 0)
            return wlan_rtt_11az_build_ista_awe(out, count, bitmap);
    }
    /* The association-mode window: the radio's station vdev. */
    const uint32_t mac_id = ic->vdev != nullptr ? ic->vdev->mac_id : 0u;
    wlan_vdev *sta = nullptr;
    // The search ends at the first station vdev in use on this radio; without a device it finds
    // none.
    for (uint32_t i = 0; rtt->dev != nullptr && i < WLAN_MAX_VDEVS && sta == nullptr; i++) {
        wlan_vdev *v = rtt->dev->vdev_tbl[i];
        if (v != nullptr && v->vdev_state != WLAN_VDEV_STATE_FREE && v->ic_opmode == WLAN_IC_OPMODE_STA &&
            v->mac_id == mac_id)
            sta = v;
    }
    if (sta == nullptr) {
        WLAN_LOG(
            RTT_LOG_MODULE, RTT_LOG_INFO, "rtt_11az_find_assoc_mode_ista_aw: no STA vdev present on mac_id:%u", mac_id);
        return get_ista_availability_window(out, count, 0, 0, 0, 0);
    }
    const wal_vdev_bcn_state *bs = wal_vdev_bcn_state_get(sta->wal_vdev_ptr);
    // The period must be at least 1024 us so that the interval passed below is at least 1 TU. With
    // 0, get_aw_bmap_for_stage would return early and the beacon slots would be offered as free.
    const bool assoc = sta->bss_peer != nullptr && sta->bss_peer->aid != 0 && sta->wal_vdev_ptr != nullptr &&
                       bs != nullptr && bs->rx_bcn_period >= 1024u;
    if (!assoc)
        return get_ista_availability_window(out, count, 0, 0, 0, 0);
    // The WAL's times are in microseconds; shifting by 10 gives the TU that the window code works
    // in, so a beacon period of 102400 us becomes 100.
    return get_ista_availability_window(out,
                                        count,
                                        1,
                                        wal_vdev_get_bss_tsf64(sta->wal_vdev_ptr) >> 10,
                                        wal_vdev_next_tbtt(sta->wal_vdev_ptr) >> 10,
                                        (uint32_t)(bs->rx_bcn_period / 1024u));
}

namespace {

// A result other than null also proves that ic->vdev is set, which rtt_11az_tb_release_session
// relies on when it reads the vdev.
wal_pdev *pdev_of(const init_ctxt *ic)
{
    const wlan_rtt_ctxt *rtt = ic->rtt;
    if (rtt == nullptr || rtt->dev == nullptr || ic->vdev == nullptr)
        return nullptr;
    const wlan_pdev *pd = wlan_get_pdev(rtt->dev, ic->vdev->mac_id);
    return pd != nullptr ? pd->wal_dev : nullptr;
}

uint32_t bss_reg_of(const init_ctxt *ic) { return (ic->az_tb_word >> RTT_AZ_TB_BSS_REG_SHIFT) & 0xFu; }

// Replaces the four-bit field and keeps the other bits of az_tb_word; an id above 15 would be cut
// to its low four bits.
void set_bss_reg(init_ctxt *ic, uint32_t id)
{
    ic->az_tb_word =
        (uint16_t)((ic->az_tb_word & ~(0xFu << RTT_AZ_TB_BSS_REG_SHIFT)) | (id & 0xFu) << RTT_AZ_TB_BSS_REG_SHIFT);
}

}  // namespace

// Takes what a trigger-based session needs: the radio awake, the trigger receive filter and,
// unless the peer is the vdev's own BSS, a BSSID registration. It may be called again for the same
// session, as the filter and the registration are each recorded and not taken twice. Returns 0
// when ready; on RTT_AZ_ERR_FRAME the instance has already been ended here, so the caller must not
// carry on with it.
uint32_t prepare_tb_ranging_session(init_ctxt *ic)
{
    if (ic == nullptr || ic->rtt == nullptr)
        return RTT_11AZ_NO_CTXT;
    const bool assoc = ic->peer != nullptr && ic->vdev != nullptr && ic->vdev->bss_peer == ic->peer;
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "prepare_tb_ranging_session: index:%d, req_id:%d, state:%d, is_assoc_mode:%d",
             ic->index,
             ic->req_id,
             ic->curr_state,
             assoc ? 1u : 0u);
    ic->curr_state = RTT_AZ_ST_TB_PREPARE;
    /* The radio stays awake for the window (released with the instance). */
    if (ic->vdev != nullptr)
        wlan_rtt_chan_pm_hold(ic->rtt, ic, ic->vdev->mac_id);
    wal_pdev *wp = pdev_of(ic);
    // The flag is set together with the filter, so the release clears the filter just for a
    // session that set it.
    if (wp != nullptr && (ic->az_req_flags & RTT_AZ_REQ_TRIG_FILTER) == 0) {
        wal_rx_filter_set(wp, RTT_11AZ_RX_FILTER_TRIG);
        ic->az_req_flags |= RTT_AZ_REQ_TRIG_FILTER;
    }
    // The field must hold RTT_AZ_TB_BSS_REG_NONE before the first call; any other value is taken
    // as an existing registration and skips the allocation. dest_mac and az_aid_rsid must be
    // filled in by then too.
    if (assoc || bss_reg_of(ic) != RTT_AZ_TB_BSS_REG_NONE)
        return 0;
    const uint32_t id = wal_rtt_11az_alloc_and_setup_bssid_rsid(
        wp, ic->vdev != nullptr ? ic->vdev->wal_vdev_ptr : nullptr, 0, ic->dest_mac, ic->az_aid_rsid);
    if (id == WAL_RTT_11AZ_BSSID_NONE) {
        // The state and the error are set before the instance is ended, so that they are in place
        // when wlan_rtt_11az_ranging_instance_done runs.
        ic->curr_state = RTT_AZ_ST_TB_RUNNING;
        ic->rtt->report_err = RTT_AZ_ERR_FRAME;
        wlan_rtt_11az_ranging_instance_done(ic);
        return RTT_AZ_ERR_FRAME;
    }
    set_bss_reg(ic, id);
    return 0;
}

// Undoes the registration and the filter of prepare_tb_ranging_session, but not the hold on the
// radio. Each mark is reset once handled, so a second call does nothing. The session's vdev must
// still be attached: without it the marks are reset but the WAL is not called.
void rtt_11az_tb_release_session(init_ctxt *ic)
{
    if (ic == nullptr)
        return;
    wal_pdev *wp = pdev_of(ic);
    const uint32_t id = bss_reg_of(ic);
    if (id != RTT_AZ_TB_BSS_REG_NONE) {
        if (wp != nullptr)
            (void)wal_rtt_11az_free_and_setup_bssid_rsid(wp, ic->vdev->wal_vdev_ptr, id);
        set_bss_reg(ic, RTT_AZ_TB_BSS_REG_NONE);
    }
    if ((ic->az_req_flags & RTT_AZ_REQ_TRIG_FILTER) != 0) {
        if (wp != nullptr)
            wal_rx_filter_clear(wp, RTT_11AZ_RX_FILTER_TRIG);
        ic->az_req_flags &= ~RTT_AZ_REQ_TRIG_FILTER;
    }
}

// Answers an initiator's availability element with one slot for this session. It checks and trims
// the offered bitmap, finds the AID or RSID, places the next window on the TSF and picks a slot,
// first one shared with a running session, then one clear of beacons. On success out holds 8 bytes
// and rc keeps the slot and the first window's time; on failure it returns RTT_11AZ_AW_FAIL and
// leaves out and aid_rsid unwritten.
uint32_t wlan_rtt_11az_process_tb_availability_window(wlan_rtt_ctxt *rtt, resp_ctxt *rc, const uint8_t *elem,
                                                      uint32_t elem_len, const rtt_11az_rsta_time *t, uint8_t *out,
                                                      uint16_t *aid_rsid)
{
    if (rtt == nullptr || rc == nullptr || t == nullptr || out == nullptr || aid_rsid == nullptr)
        return RTT_11AZ_AW_FAIL;
    // The lengths are tested before the bytes they cover are read. A length above 3 means the
    // extended ID, the two count bytes and at least one bitmap byte are present.
    const bool ok = elem != nullptr && elem_len >= 2 && elem[1] + 2u <= elem_len && elem[0] == RTT_EID_EXT &&
                    elem[1] > 3 && elem[2] == RTT_EXT_ISTA_AWE;
    if (!ok) {
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_ERR,
                 "TBR: wlan_rtt_11az_process_tb_availability_window: Invalid iSTA AW: id:%d, id_ext:%d, len:%d",
                 elem != nullptr && elem_len > 0 ? elem[0] : 0u,
                 elem != nullptr && elem_len > 2 ? elem[2] : 0u,
                 elem != nullptr && elem_len > 1 ? elem[1] : 0u);
        return RTT_11AZ_AW_FAIL;
    }
    // The slot count is the low nine bits of a little-endian field: bytes 0A 02 give 0x20A, hence
    // 10.
    uint32_t count = ((uint32_t)elem[3] | (uint32_t)elem[4] << 8) & 0x1FFu;
    if (count > RTT_11AZ_AW_MAX_SLOTS)
        count = RTT_11AZ_AW_MAX_SLOTS;
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "TBR: wlan_rtt_11az_process_tb_availability_window: rsta bi:%u, ista aw count:%u",
             t->bi_tu,
             count);
    /* The offered bitmap, at most 12 bytes and no further than the element. */
    uint8_t ista[RTT_11AZ_AW_BYTES] = {};
    // The element's length includes three bytes ahead of the bitmap. Bitmap bytes that were not
    // sent stay zero and so count as not available.
    uint32_t have = elem[1] - 3u;
    if (have > RTT_11AZ_AW_BYTES)
        have = RTT_11AZ_AW_BYTES;
    memcpy(ista, elem + 5, have);
    uint32_t set_bits = 0;
    for (uint32_t i = 0; i < RTT_11AZ_AW_BYTES; i++) {
        // Bits at or past count are dropped, or the search below could pick a slot outside the
        // window. With count 10 the masks are FF, 03 and then 0.
        uint8_t mask = 0;
        if (i * 8 + 8 <= count)
            mask = 0xFF;
        else if (i * 8 < count)
            mask = (uint8_t)((1u << (count - i * 8)) - 1u);
        ista[i] &= mask;
        set_bits += (uint32_t)__builtin_popcount(ista[i]);
        if (mask != 0 && mask != 0xFF)
            WLAN_LOG(
                RTT_LOG_MODULE,
                RTT_LOG_INFO,
                "TBR: after pad reset, ista_awe->avail_bmap[%d]== 0x%x, pad_mask:0x%x, total_set_bits_in_ista_aw:%u",
                i,
                ista[i],
                mask,
                set_bits);
    }
    // Passing this test also proves that count is not 0, which the division by per below depends
    // on.
    if (set_bits == 0) {
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_ERR, "TBR: no bits set in iSTA AW");
        return RTT_11AZ_AW_FAIL;
    }
    uint16_t id = t->aid;
    // An associated initiator is addressed by its AID; any other gets an RSID, stored in rc at
    // once so that it stays on record even if no slot is found.
    if (t->assoc == 0) {
        if (rtt_11az_alloc_rsid(rtt, &id) != 0) {
            WLAN_LOG(RTT_LOG_MODULE,
                     RTT_LOG_ERR,
                     "process_tb_availability_window: resp_ctxt:%p ERR: alloc RSID failed",
                     (uint32_t)(uintptr_t)rc);
            return RTT_11AZ_AW_FAIL;
        }
        rc->az_rsid = id;
    }
    const uint64_t tsf_tu = t->tsf_us >> 10, tbtt_tu = t->next_tbtt_us >> 10;
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "TBR: tsf:0x%x%08x, tsf_tu::0x%x%08x, tbtt:0x%x%08x, tbtt_tu:0x%x%08x",
             (uint32_t)(t->tsf_us >> 32),
             (uint32_t)t->tsf_us,
             (uint32_t)(tsf_tu >> 32),
             (uint32_t)tsf_tu,
             (uint32_t)(t->next_tbtt_us >> 32),
             (uint32_t)t->next_tbtt_us,
             (uint32_t)(tbtt_tu >> 32),
             (uint32_t)tbtt_tu);
    const uint32_t per = count * RTT_11AZ_AW_SLOT_TU;
    uint64_t next_aw = round_up(tsf_tu, per);
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "TBR: i_periodicity:%u, time_already_passed_in_curr_aw:%u, time_of_next_aw_start_tu:%u",
             per,
             (uint32_t)(tsf_tu % per),
             (uint32_t)next_aw);
    // A start too close to now is moved by a whole window, which keeps it on a multiple of the
    // window's length. A TSF exactly on a boundary has a lead of 0.
    if (next_aw - tsf_tu < RTT_11AZ_AW_MIN_LEAD_TU) {
        next_aw += per;
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_INFO,
                 "TBR: time_of_next_aw_start_tu += i_periodicity, NEW time_of_next_aw_start_tu:%u",
                 (uint32_t)next_aw);
    }
    uint32_t offset = RTT_11AZ_AW_NONE;
    // A slot already used by another live trigger-based session is taken first if this initiator
    // offers it, without regard to beacons. The test against count keeps the offset inside both
    // the bitmap and this window.
    for (uint32_t i = 0; i < RTT_MAX_RESP_CTXT && offset == RTT_11AZ_AW_NONE; i++) {
        const resp_ctxt &o = rtt->resp[i];
        if (&o == rc || o.az_terminated != 0 || o.az_subtype != RTT_11AZ_SUB_TB ||
            (o.ftm_state != RTT_11AZ_RSTA_ST_TB_A && o.ftm_state != RTT_11AZ_RSTA_ST_TB_B) || o.az_aw_offset >= count)
            continue;
        if ((ista[o.az_aw_offset / 8] & (1u << (o.az_aw_offset % 8))) != 0)
            offset = o.az_aw_offset;
    }
    // Each stage starts from a fresh copy of the offer, because the pruning clears bits, and the
    // margin around beacons is narrowed only when nothing is left. If slots 4 to 7 are offered and
    // the beacon is in slot 5, stage 0 clears all four and stage 1 leaves slot 7.
    for (uint32_t stage = 0; stage < 4 && offset == RTT_11AZ_AW_NONE; stage++) {
        uint8_t b[RTT_11AZ_AW_BYTES];
        memcpy(b, ista, sizeof b);
        get_aw_bmap_for_stage(stage, b, sizeof b, tbtt_tu, t->bi_tu, next_aw, per);
        for (uint32_t i = 0; i < RTT_11AZ_AW_BYTES; i++) {
            // __builtin_ctz is undefined for 0, so empty bytes are skipped; the first byte with a
            // bit gives the earliest free slot.
            if (b[i] == 0)
                continue;
            WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_INFO, "TBR: after applying policy, avail_bmap[%d]:0x%x", i, b[i]);
            /* The slot is the byte's place in the bitmap plus its bit. */
            offset = 8u * i + (uint32_t)__builtin_ctz(b[i]);
            WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_INFO, "TBR: RSTA derived offset:%u", offset);
            break;
        }
    }
    // Reached with no slot when beacons fall in every offered slot, even at the narrowest margin.
    if (offset == RTT_11AZ_AW_NONE)
        return RTT_11AZ_AW_FAIL;
    const uint64_t first_tu = next_aw + (uint64_t)offset * RTT_11AZ_AW_SLOT_TU;
    rc->az_aw_offset = (uint16_t)offset;
    rc->az_first_aw_tsf = first_tu << 10;
    out[0] = RTT_EID_EXT;
    out[1] = 6;
    out[2] = RTT_EXT_RSTA_AWE;
    out[3] = 1;
    // The low 16 bits of the TU time, low byte first: 1350 is sent as 46 05. The initiator's side
    // restores the upper bits from its estimate of this clock.
    out[4] = (uint8_t)first_tu;
    out[5] = (uint8_t)(first_tu >> 8);
    out[6] = RTT_11AZ_RSTA_DURATION;
    // The period in units of ten slots: count 10 gives 1. A count below 10 gives 0, which
    // wlan_rtt_11az_ista_get_aligned_aw reads as the window's own length.
    out[7] = (uint8_t)(count / 10);
    *aid_rsid = id;
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "TBR: rawif->partial_tsf:%u, duration:%u, periodicity:%u, resp_tb_param->aid_rsid:%u, time to first TF "
             "Poll(ms): %u",
             (uint32_t)(first_tu & 0xFFFFu),
             RTT_11AZ_RSTA_DURATION,
             count / 10,
             id,
             (uint32_t)(((first_tu << 10) - t->tsf_us) / 1000u));
    return 0;
}
