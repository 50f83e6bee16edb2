/*
 * The template and beacon-control commands of access-point vdevs (see
 * wlan_beacon_tx_offload_wmi.h).
 *
 * The dispatcher calls wlan_beacon_tx_offload_wmi_handler on "WLAN RT0"
 * with the parser's table: entry 0 is the fixed part (its header first),
 * the arrays follow in the order of the command's definition.  Nothing
 * here trusts what the host stated: every length and offset is checked
 * against the bytes the parser handed over before any byte is copied.
 *
 * A beacon template runs: checks (vdev kind, EMA word, lengths, offsets,
 * element walk), then the context, then either staging (an EMA template
 * that is not the set's last) or the store of the whole set, the switch
 * countdown and the periodicity.  The templates' Multiple BSSID elements
 * are not parsed, so the slots' non-transmitted maps come only from the
 * map records.
 *
 * On a multi-link vdev the store tells the partner links (through the MLO
 * manager's critical-update sync) of each critical element kind the new
 * template starts to carry: a switch announcement while a countdown runs,
 * a Quiet element, a reconfiguration Multi-Link element; a switch
 * announcement the template no longer carries ends the partners' count-
 * down.  A template with the same kinds as the one before sends nothing.
 */
#include "wlan/beacon/wlan_beacon_tx_offload_wmi.h"
#include "wlan/beacon/wlan_beacon_tx_offload_wmi_testing.h"

#include <cstring>

#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_tlv_view.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "types/le_bytes.h"
#include "wal/wal_beacon.h"
#include "wal/wal_concurrency.h"
#include "wal/wal_pdev.h"
#include "wal/wal_vdev.h"
#include "wlan/beacon/wlan_beacon_tx_offload.h"
#include "wlan/beacon/wlan_quiet_ie_ap.h"
#include "wlan/offload/wlan_mbssid.h"
#include "wlan/offload/wlan_pmf.h"
#include "wlan/resmgr/resmgr_mlo_mgr.h"
#include "wlan/resmgr/resmgr_mlo_mgr_ipc.h"
#include "wlan/wlan_beacon.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_mlo.h"
#include "wlan/wlan_vdev_tbtt.h"
#include "wlan/wlan_vdev_up.h"

#define BCN_LOG_MODULE 6u
#define BCN_LOG_INFO 3u
#define BCN_LOG_ERR 1u

#define BCN_VDEV_F_NON_EMA 0x1u
#define BCN_VDEV_F_MBSSID_TX 0x2u
#define BCN_VDEV_F_MBSSID_NON_TX 0x4u
#define BCN_VDEV_F_EMA 0x8u
#define BCN_SUBTYPE_MESH 6u
#define BCN_SUBTYPE_8 8u
#define BCN_WAL_PARAM_BCN_TX 42u
#define BCN_IE_CSA 37u
#define BCN_IE_ECSA 60u
#define BCN_IE_EXT 255u
#define BCN_EXT_MAX_CHSWITCH_TIME 52u
#define BCN_IE_QUIET 40u
#define BCN_EXT_MULTI_LINK 107u
#define BCN_ML_TYPE_RECONFIG 2u
#define BCN_CHAN_UNKNOWN 0xFFFFu
#define BCN_QUIET_MAX_MS 30000u
#define BCN_SWBA_REQ_TIM 0x1u
#define BCN_SWBA_REQ_QUIET 0x2u
#define BCN_MAP_REC_BYTES 24u
#define BCN_PRB_OFFLD_W0 1u
#define BCN_PRB_OFFLD_W1 3u
/* Template feature flag: the beacons are protected (an MMIE each). */
#define BCN_TMPL_FEAT_PROTECTED 0x1u

namespace {

wlan_bcn_offld_switches g_sw;
uint32_t g_subtype8[WLAN_VDEV_TBL_SLOTS];

/* The fixed words of command 0x7003 (words 1 to 13). */
struct bcn_tmpl_fixed {
    uint32_t vdev_id, tim_offset, len, csa_offset, ecsa_offset, csa_event_bitmap;
    uint32_t third_offset, feature_flags, ema;
};

/* One checked template: the bytes the host sent and what was stated. */
struct bcn_tmpl_in {
    const uint8_t *bytes;
    uint32_t len;
    const uint8_t *maps; /* map records, BCN_MAP_REC_BYTES each */
    uint32_t nmaps;
};

const uint8_t *fixed_of(const wmi_parsed_ent *tlvs, uint32_t words)
{
    if (tlvs == nullptr || tlvs[0].value == nullptr)
        return nullptr;
    const uint8_t *h = static_cast<const uint8_t *>(tlvs[0].value);
    if ((wmi_le32_get(h) & 0xFFFFu) < 4 * words)
        return nullptr;
    return h + 4;
}

using le::rd64;

wlan_vdev *known_vdev(uint32_t id)
{
    wlan_vdev *v = id < WLAN_VDEV_TBL_SLOTS ? wlan_vdev_get(id) : nullptr;
    return v != nullptr && !(v->vdev_state & WLAN_VDEV_STATE_FREE) ? v : nullptr;
}

/* The bytes of the template TLV (entry idx), when they hold len. */
bool template_bytes(const wmi_parsed_ent *tlvs, uint32_t idx, uint32_t len, bcn_tmpl_in *in)
{
    const uint32_t sent = tlvs[idx].value != nullptr ? tlvs[idx].count : 0;
    if (len > sent)
        return false;
    in->bytes = static_cast<const uint8_t *>(tlvs[idx].value);
    in->len = len;
    return true;
}

void map_records(const wmi_parsed_ent *tlvs, uint32_t idx, bcn_tmpl_in *in)
{
    in->maps = static_cast<const uint8_t *>(tlvs[idx].value);
    in->nmaps = in->maps != nullptr ? tlvs[idx].count : 0;
}

/* The element walk from byte 36: the last element must end exactly at the
 * stated length. */
bool beacon_sanity(const uint8_t *bytes, uint32_t len)
{
    if (bytes == nullptr || len == 0) {
        WLAN_LOG(BCN_LOG_MODULE, BCN_LOG_ERR, "beacon_sanity: invalid param :%p %d", (uint32_t)(uintptr_t)bytes, len);
        return false;
    }
    if (len > BCN_TMPL_SANITY_MAX_LEN)
        WLAN_LOG(BCN_LOG_MODULE,
                 BCN_LOG_ERR,
                 "beacon_sanity: beacon len:%d exceeded max_len:%d",
                 len,
                 BCN_TMPL_SANITY_MAX_LEN);
    if (len < BCN_IE_START) {
        WLAN_LOG(BCN_LOG_MODULE, BCN_LOG_ERR, "beacon_sanity: invalid beacon len:%d", len);
        return false;
    }
    uint32_t pos = BCN_IE_START, remaining = len - BCN_IE_START;
    while (remaining >= 2) {
        const uint32_t ie = bytes[pos], ie_len = bytes[pos + 1];
        WLAN_LOG(
            BCN_LOG_MODULE, BCN_LOG_INFO, "beacon_sanity: ie:%d ie_len:%d remaining_len:%d\n", ie, ie_len, remaining);
        if (ie_len + 2 > remaining)
            break;
        remaining -= ie_len + 2;
        pos += ie_len + 2;
    }
    if (remaining != 0) {
        WLAN_LOG(BCN_LOG_MODULE, BCN_LOG_ERR, "beacon_sanity: invalid beacon len:%d", len);
        return false;
    }
    WLAN_LOG(BCN_LOG_MODULE, BCN_LOG_INFO, "beacon_sanity: valid beacon template");
    return true;
}

/* Offset of element id (ext: the extension id of element 255) from byte
 * 36, 0 when absent or cut short. */
uint32_t find_ie(const uint8_t *bytes, uint32_t len, uint32_t id, int32_t ext)
{
    for (uint32_t pos = BCN_IE_START; pos + 2 <= len;) {
        const uint32_t l = bytes[pos + 1];
        if (pos + 2 + l > len)
            return 0;
        if (bytes[pos] == id && (ext < 0 || (l >= 1 && bytes[pos + 2] == (uint32_t)ext)))
            return pos;
        pos += 2 + l;
    }
    return 0;
}

bool offset_ok(uint32_t off, uint32_t len) { return off == 0 || off < len; }

void slot_put(bcn_tmpl_slot *s, const bcn_tmpl_fixed &f, const bcn_tmpl_in &in)
{
    s->csa_offset = (uint16_t)f.csa_offset;
    s->ecsa_offset = (uint16_t)f.ecsa_offset;
    s->third_offset = (uint16_t)f.third_offset;
    s->len = (uint16_t)in.len;
    memcpy(s->buf, in.bytes, in.len);
}

void slot_copy(bcn_tmpl_slot *to, const bcn_tmpl_slot *from)
{
    to->csa_offset = from->csa_offset;
    to->ecsa_offset = from->ecsa_offset;
    to->third_offset = from->third_offset;
    to->len = from->len;
    memcpy(to->buf, from->buf, from->len);
}

void or_maps(const bcn_tmpl_in &in, uint64_t *cat1, uint64_t *cat2)
{
    for (uint32_t i = 0; i < in.nmaps; i++) {
        const uint8_t *r = in.maps + i * BCN_MAP_REC_BYTES;
        *cat1 |= rd64(r + 8);
        *cat2 |= rd64(r + 16);
    }
}

/* Keeps a template that is not the last of its EMA set in the first
 * spare slot (index maxpp or above) without a staged template. */
void wlan_beacon_tmpl_stage(bcn_ctxt *c, uint32_t idx, uint32_t maxpp, const bcn_tmpl_fixed &f, const bcn_tmpl_in &in)
{
    wlan_bcn_frame_forget(c);
    for (uint32_t s = maxpp; s < c->slot_count; s++) {
        bcn_tmpl_slot *sl = &c->slots[s];
        if (sl->flags & BCN_SLOT_F_STAGED)
            continue;
        slot_put(sl, f, in);
        sl->target = (uint8_t)idx;
        sl->flags = (uint8_t)(sl->flags | BCN_SLOT_F_STAGED);
        return;
    }
}

/* The switch-count, TIM and countdown state of the set's last template. */
void tmpl_csa_state(wlan_vdev *vdev, bcn_ctxt *c, const bcn_tmpl_fixed &f, const bcn_tmpl_in &in)
{
    c->vdev_id = vdev->vdev_id;
    c->tim_offset = (uint16_t)f.tim_offset;
    c->last_cmpl = 2;
    c->csa_event_bitmap = f.csa_event_bitmap;
    if (!(c->flags & BCN_CTXT_F_CSA)) {
        if (f.ecsa_offset != 0) {
            c->current_csa_count = in.bytes[f.ecsa_offset];
        } else if (f.csa_offset != 0) {
            c->current_csa_count = in.bytes[f.csa_offset];
            if (vdev->sub_opmode == BCN_SUBTYPE_MESH)
                wlan_beacon_mesh_countdown_start(vdev, c->current_csa_count);
        }
    }
    if (f.csa_offset != 0 || f.ecsa_offset != 0) {
        bcn_ctxt_flags_clear(c, BCN_CTXT_F_DO_NOT_SEND | BCN_CTXT_F_CSA_STEPPED);
        bcn_ctxt_flags_set(c, BCN_CTXT_F_CSA);
    } else {
        bcn_ctxt_flags_clear(c, BCN_CTXT_F_CSA);
    }
    wal_vdev *wv = vdev->wal_vdev_ptr;
    wlan_pmac *m = wlan_pmac_get(vdev->mac_id);
    if (wv != nullptr && wv->pdev != nullptr && wv->pdev->bcn_suspend != 0 && (c->flags & BCN_CTXT_F_CSA) &&
        m != nullptr && !(m->csa_owner & 1u)) {
        m->csa_owner = (uint8_t)(vdev->vdev_id << 1 | 1u);
        m->csa_cur_sw_count = c->current_csa_count;
    }
}

/* Max Channel Switch Time without a countdown on a 5 GHz channel: the
 * beacons are suspended, the WAL vdev's TBTT interval becomes the beacon
 * interval in µs (when it has a beacon timing record), and the vdev takes
 * a TSF slot and pushes its TBTT timing to the WAL. */
void tmpl_max_chswitch_time(wlan_vdev *vdev, const bcn_ctxt *c, const bcn_tmpl_in &in)
{
    if (find_ie(in.bytes, in.len, BCN_IE_EXT, BCN_EXT_MAX_CHSWITCH_TIME) == 0 || (c->flags & BCN_CTXT_F_CSA))
        return;
    const uint32_t mhz = vdev->bss_info != nullptr ? vdev->bss_info->chan_mhz : 0;
    wal_vdev *wv = vdev->wal_vdev_ptr;
    if (mhz < 4900 || mhz > 5920 || wv == nullptr || wv->pdev == nullptr)
        return;
    wv->pdev->bcn_suspend = 1;
    wv->pdev->bcn_suspend_tsf = 1;
    wal_vdev_beacon_intval_set(wv, wlan_vdev_tbtt_intval_tu(vdev) * WLAN_TBTT_TU_US);
    tsf_alloc(wv->pdev, wv);
    wlan_vdev_wal_tbtt_update(vdev, 0);
}

/* Periodicity and the per-slot marks of a stored set of pp templates. */
void tmpl_periodicity(wlan_vdev *vdev, bcn_ctxt *c, uint32_t pp)
{
    c->pending_pp = (uint8_t)pp;
    if (pp == 1 || c->pp == 0)
        c->pp = (uint8_t)pp;
    const bool tx = (vdev->vdev_flags & BCN_VDEV_F_MBSSID_TX) != 0;
    for (uint32_t s = 0; s < pp && s < c->slot_count; s++) {
        c->slots[s].flags = (uint8_t)(c->slots[s].flags | BCN_SLOT_F_RNR_TBTT | BCN_SLOT_F_RNR_MLD);
        wlan_beacon_rnr_refresh(vdev, s);
        if (!tx)
            continue;
        /* The slot's map: the started non-transmitted vdevs its
         * profiles name. */
        if (c->slots[s].buf != nullptr) {
            wlan_mbssid_update_rec rec{vdev, 0, 0};
            wlan_mbssid_index_update(c->slots[s].buf, c->slots[s].len, &rec, WLAN_MBSSID_UPD_MARK_ALL);
            c->slots[s].nontx_map = rec.vdev_bitmap;
        }
        const uint32_t d0 = wlan_beacon_min_dtim_count(vdev->dev, c->slots[0].nontx_map);
        WLAN_LOG(BCN_LOG_MODULE,
                 BCN_LOG_INFO,
                 "BCN_TMPL_CMDID: dtim_count_tmpl0:%d, nonTxVdevMap: 0x%x 0x%x Cur_idx:%d",
                 d0,
                 (uint32_t)c->slots[0].nontx_map,
                 (uint32_t)(c->slots[0].nontx_map >> 32),
                 c->cur_idx);
        if (c->cur_idx == 0xFF)
            c->pp = c->pending_pp;
        else if (c->pp_countdown == 0 && c->pp != c->pending_pp)
            c->pp_countdown = (uint8_t)(d0 + 1);
        WLAN_LOG(BCN_LOG_MODULE,
                 BCN_LOG_INFO,
                 "BCN_TMPL_CMDID: dtim_count:%d, pp:%d new_pp_eff_in_bcn:%d",
                 d0,
                 c->pp,
                 c->pp_countdown);
    }
}

/* The channel a switch announcement names, in MHz, in the band of the
 * current channel; 0xFFFF when there is none to tell. */
uint32_t announced_mhz(const bcn_tmpl_in &in, uint32_t cur_mhz)
{
    uint32_t ch = 0;
    if (const uint32_t at = find_ie(in.bytes, in.len, BCN_IE_ECSA, -1); at != 0 && in.bytes[at + 1] >= 4)
        ch = in.bytes[at + 4];
    else if (const uint32_t at2 = find_ie(in.bytes, in.len, BCN_IE_CSA, -1); at2 != 0 && in.bytes[at2 + 1] >= 3)
        ch = in.bytes[at2 + 3];
    if (ch == 0 || cur_mhz == BCN_CHAN_UNKNOWN)
        return BCN_CHAN_UNKNOWN;
    if (cur_mhz < 3000)
        return ch == 14 ? 2484u : 2407u + 5u * ch;
    return (cur_mhz >= 5925 ? 5950u : 5000u) + 5u * ch;
}

/* The critical element kinds of a template (MLOMGR_CU_*). */
uint32_t critical_kinds(const bcn_ctxt *c, const bcn_tmpl_in &in)
{
    uint32_t k = 0;
    if ((c->flags & BCN_CTXT_F_CSA) &&
        (find_ie(in.bytes, in.len, BCN_IE_CSA, -1) != 0 || find_ie(in.bytes, in.len, BCN_IE_ECSA, -1) != 0))
        k |= MLOMGR_CU_CSA;
    if (find_ie(in.bytes, in.len, BCN_IE_QUIET, -1) != 0)
        k |= MLOMGR_CU_QUIET;
    /* A Multi-Link element of the reconfiguration type: [2] 107, [3..4]
     * the control, its type in bits 0-2. */
    const uint32_t ml = find_ie(in.bytes, in.len, BCN_IE_EXT, BCN_EXT_MULTI_LINK);
    if (ml != 0 && in.bytes[ml + 1] >= 3 && (in.bytes[ml + 3] & 7u) == BCN_ML_TYPE_RECONFIG)
        k |= MLOMGR_CU_LINK_REMOVAL;
    return k;
}

/* The multi-link critical update of a stored template: the kinds that
 * changed advance the change count and reach the partner links. */
void tmpl_mlo_critical_update(wlan_vdev *vdev, bcn_ctxt *c, const bcn_tmpl_in &in)
{
    mlomgr_vdev_mlo_info *m = wlan_vdev_mlo_ctx(vdev);
    if (m == nullptr || !wlan_vdev_is_mlo(vdev))
        return;
    const uint32_t was = c->cu_kinds, now = critical_kinds(c, in);
    c->cu_kinds = (uint8_t)now;
    uint32_t changed = now & ~was;
    if ((was & MLOMGR_CU_CSA) && !(now & MLOMGR_CU_CSA))
        changed |= MLOMGR_CU_COUNTDOWN_OVER;
    if (changed == 0)
        return;
    m->update_flags |= WLAN_BCN_MLO_UPD_BPCC_INC;
    if (changed & MLOMGR_CU_CSA) {
        const uint32_t ms = (uint32_t)cmnos_time_ms();
        const uint32_t cur = vdev->bss_info != nullptr ? vdev->bss_info->chan_mhz : BCN_CHAN_UNKNOWN;
        WLAN_LOG(BCN_LOG_MODULE,
                 BCN_LOG_INFO,
                 "MCST : curr chan %d(=0xFFFF if vdev->bss is not valid), vdev-id %d, %d",
                 cur,
                 vdev->vdev_id,
                 ms);
        WLAN_LOG(BCN_LOG_MODULE,
                 BCN_LOG_INFO,
                 "MCST : new chan %d(=0xFFFF if vdev->bss is not valid), vdev-id %d, %d",
                 announced_mhz(in, cur),
                 vdev->vdev_id,
                 ms);
    }
    resmgr_mlomgr_vdev_mlo_cu_sync_ipc(vdev, MLOMGR_CU_BCN_UPDATE | changed);
}

/* Stores the set's last template (after the set's staged ones) and
 * derives the per-beacon state. */
void wlan_beacon_tmpl_store(wlan_vdev *vdev, bcn_ctxt *c, uint32_t idx, uint32_t pp, uint32_t maxpp,
                            const bcn_tmpl_fixed &f, const bcn_tmpl_in &in)
{
    /* The next beacon is built from the new template. */
    wlan_bcn_frame_forget(c);
    for (uint32_t s = maxpp; maxpp != 0 && s < c->slot_count; s++) {
        bcn_tmpl_slot *st = &c->slots[s];
        if (!(st->flags & BCN_SLOT_F_STAGED) || st->target >= maxpp)
            continue;
        bcn_tmpl_slot *to = &c->slots[st->target];
        slot_copy(to, st);
        to->flags = (uint8_t)(to->flags | BCN_SLOT_F_REPORT | BCN_SLOT_F_RNR_MLD);
        st->flags = (uint8_t)(st->flags & ~(BCN_SLOT_F_REPORT | BCN_SLOT_F_STAGED));
        st->target = 0xFF;
    }
    bcn_tmpl_slot *sl = &c->slots[idx];
    slot_put(sl, f, in);
    sl->target = (uint8_t)idx;
    sl->flags = (uint8_t)(sl->flags | BCN_SLOT_F_REPORT);
    /* From the first accepted template on, the device beacons itself. */
    if (wlan_ctx *dev = vdev->dev != nullptr ? vdev->dev : g_pdev_p)
        dev->bcn_fw_tx = 1;
    or_maps(in, &c->nontx_map[0], &c->nontx_map[1]);
    tmpl_max_chswitch_time(vdev, c, in);
    tmpl_mlo_critical_update(vdev, c, in);
    tmpl_periodicity(vdev, c, pp);
}

void invalid_template(bcn_ctxt *c, uint32_t idx)
{
    if (c == nullptr || c->slots == nullptr || idx >= c->slot_count)
        return;
    c->slots[idx].invalid_cnt++;
    WLAN_LOG(BCN_LOG_MODULE,
             BCN_LOG_ERR,
             "beacon_sanity: invalid template index:%d count:%d",
             idx,
             c->slots[idx].invalid_cnt);
}

void decode_bcn_fixed(const uint8_t *w, bcn_tmpl_fixed *f)
{
    f->vdev_id = wmi_le32_get(w);
    f->tim_offset = wmi_le32_get(w + 4);
    f->len = wmi_le32_get(w + 8);
    f->csa_offset = wmi_le32_get(w + 12);
    f->ecsa_offset = wmi_le32_get(w + 16);
    f->csa_event_bitmap = wmi_le32_get(w + 20);
    f->third_offset = wmi_le32_get(w + 28);
    f->feature_flags = wmi_le32_get(w + 44);
    f->ema = wmi_le32_get(w + 48);
}

void wlan_beacon_tmpl_cmd(const wmi_parsed_ent *tlvs, const bcn_tmpl_fixed &f, wlan_vdev *vdev)
{
    const wlan_vdev_up_cfg *cfg = wlan_vdev_up_cfg_get();
    const uint32_t maxpp = cfg->bcn_maxpp, ema_cnt = cfg->ema_max_vap_cnt, vf = vdev->vdev_flags;
    uint32_t pp = f.ema & 0xFFu, idx = f.ema >> 8 & 0xFFu;
    const uint32_t first = f.ema >> 16 & 0xFFu;
    uint32_t last = f.ema >> 24 & 0xFFu;
    WLAN_LOG(BCN_LOG_MODULE,
             BCN_LOG_INFO,
             "BCN_TMPL_CMDID: vdevid:%d, tmplt_idx:%d, first:%d, last:%d, pp:%d, maxpp:%d, vdev_flags:0x%x, "
             "ema_max_vap_cnt:%d",
             vdev->vdev_id,
             idx,
             first,
             last,
             pp,
             maxpp,
             vf,
             ema_cnt);
    if (vf & BCN_VDEV_F_MBSSID_NON_TX) {
        cmnos_error_trace_record();
        return;
    }
    if (vdev->ic_opmode == WLAN_IC_OPMODE_AP && vdev->sub_opmode == BCN_SUBTYPE_8) {
        g_subtype8[vdev->vdev_id]++;
        return;
    }
    const bool ema_tx = wlan_bcn_is_ema_tx(vdev) != 0;
    if (ema_tx && (maxpp == 0 || ema_cnt == 0)) {
        cmnos_error_trace_record();
        return;
    }
    const bool any = f.ema != 0 || maxpp != 0 || ema_cnt != 0;
    const bool ema = !(vf & BCN_VDEV_F_NON_EMA) &&
                     (((vf & BCN_VDEV_F_EMA) && any) ||
                      (!(vf & (BCN_VDEV_F_MBSSID_TX | BCN_VDEV_F_EMA)) && (maxpp != 0 || ema_cnt != 0)));
    if (ema) {
        if (idx >= pp) {
            WLAN_LOG(BCN_LOG_MODULE, BCN_LOG_ERR, "tmplt_idx %d >= profile_period %d", idx, pp);
            cmnos_error_trace_record();
            return;
        }
        /* The slot array holds maxpp templates in force. */
        if (pp > maxpp && pp > 1) {
            WLAN_LOG(BCN_LOG_MODULE, BCN_LOG_ERR, "BCN_TMPL_CMDID: pp:%d above maxpp:%d", pp, maxpp);
            cmnos_error_trace_record();
            return;
        }
    } else {
        pp = 1;
        idx = 0;
        last = 1;
    }
    bcn_tmpl_in in{};
    if (!template_bytes(tlvs, 2, f.len, &in) || !offset_ok(f.tim_offset, f.len) || !offset_ok(f.csa_offset, f.len) ||
        !offset_ok(f.ecsa_offset, f.len)) {
        cmnos_error_trace_record();
        return;
    }
    map_records(tlvs, 4, &in);
    const int32_t made = wlan_bcn_ctxt_alloc(vdev);
    bcn_ctxt *c = wlan_bcn_ctxt(vdev);
    if (made < 0 || c == nullptr)
        return;
    wlan_bcn_ctxt_unrelease(c);
    const uint32_t mhz = vdev->bss_info != nullptr ? vdev->bss_info->chan_mhz : 0;
    if (made == 1 && mhz >= 5925 && mhz <= 7125)
        (void)wlan_bcn_prb_buf_alloc(c);
    /* A set larger than the context's slots is refused. */
    if (idx >= c->slot_count || pp > c->slot_count) {
        cmnos_error_trace_record();
        return;
    }
    if (!beacon_sanity(in.bytes, in.len)) {
        invalid_template(c, idx);
        return;
    }
    if (!last) {
        wlan_beacon_tmpl_stage(c, idx, maxpp, f, in);
        return;
    }
    tmpl_csa_state(vdev, c, f, in);
    /* Feature flag bit 0: the vdev's beacons are protected. */
    wlan_pmf_set_beacon_protection(vdev->vdev_id, f.feature_flags & BCN_TMPL_FEAT_PROTECTED);
    wlan_beacon_tmpl_store(vdev, c, idx, pp, ema ? maxpp : 0, f, in);
}

void wlan_prb_tmpl_cmd(const wmi_parsed_ent *tlvs, uint32_t len, wlan_vdev *vdev)
{
    bcn_tmpl_in in{};
    if (!template_bytes(tlvs, 2, len, &in)) {
        cmnos_error_trace_record();
        return;
    }
    map_records(tlvs, 3, &in);
    const int32_t made = wlan_bcn_ctxt_alloc(vdev);
    bcn_ctxt *c = wlan_bcn_ctxt(vdev);
    if (made < 0 || c == nullptr) {
        WLAN_LOG(BCN_LOG_MODULE,
                 BCN_LOG_ERR,
                 "WMI_PRB_TMPL_CMDID: vdevid:%d, vdev_act:%d",
                 vdev->vdev_id,
                 (vdev->vdev_state & WLAN_VDEV_STATE_ACTIVE) ? 1u : 0u);
        cmnos_error_trace_record();
        return;
    }
    wlan_bcn_ctxt_unrelease(c);
    if (made == 1) {
        c->cb_head = c->cb_tail = nullptr;
        c->bcn_pending_count = 0;
        bcn_ctxt_flags_set(c, BCN_CTXT_F_BUF_FREE);
    }
    if (wlan_bcn_prb_buf_alloc(c) != 0) {
        cmnos_error_trace_record();
        return;
    }
    if (len != 0)
        memcpy(c->prb_buf, in.bytes, len);
    c->prb_len = (uint16_t)len;
    c->prb_flags[0] = BCN_PRB_OFFLD_W0;
    c->prb_flags[1] = BCN_PRB_OFFLD_W1;
    bcn_ctxt_flags_set(c, BCN_CTXT_F_PRB_STATUS);
    uint64_t m1 = 0, m2 = 0;
    or_maps(in, &m1, &m2);
    c->partner_map |= m1 | m2;
    const uint32_t csa = find_ie(in.bytes, len, BCN_IE_CSA, -1), ecsa = find_ie(in.bytes, len, BCN_IE_ECSA, -1);
    c->prb_csa_off = (uint16_t)(csa != 0 ? csa + 4 : 0);
    c->prb_ecsa_off = (uint16_t)(ecsa != 0 ? ecsa + 5 : 0);
    WLAN_LOG(
        BCN_LOG_MODULE, BCN_LOG_INFO, "WOW_PROBE_RESP_TX: PRB TMPL CMDID, probe_resp_len=%d flags=%x", len, c->flags);
}

void fils_tmpl_cmd(const wmi_parsed_ent *tlvs)
{
    const uint8_t *w = fixed_of(tlvs, 2);
    if (w == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    const uint32_t len = wmi_le32_get(w + 4);
    wlan_vdev *vdev = known_vdev(wmi_le32_get(w));
    bcn_tmpl_in in{};
    if (len > BCN_FILS_MAX_LEN || vdev == nullptr || vdev->ic_opmode == WLAN_IC_OPMODE_STA)
        return;
    if (!template_bytes(tlvs, 1, len, &in)) {
        cmnos_error_trace_record();
        return;
    }
    if (bcn_ctxt *c = wlan_bcn_ctxt(vdev))
        wlan_bcn_ctxt_unrelease(c);
    bcn_fils_ctxt *fc = wlan_bcn_fils_ctxt_alloc(vdev);
    if (fc == nullptr)
        return;
    fc->vdev_id = vdev->vdev_id;
    fc->len = (uint16_t)len;
    if (len != 0)
        memcpy(fc->buf, in.bytes, len);
}

void bcn_offload_ctrl_cmd(const wmi_parsed_ent *tlvs)
{
    const uint8_t *w = fixed_of(tlvs, 2);
    if (w == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    wlan_vdev *vdev = known_vdev(wmi_le32_get(w));
    const uint32_t value = wmi_le32_get(w + 4);
    bcn_ctxt *c = wlan_bcn_ctxt(vdev);
    uint8_t *req = wlan_bcn_swba_req(vdev);
    if (c == nullptr || req == nullptr)
        return;
    switch (value) {
    case 0:
    case 1:
        if (vdev->wal_vdev_ptr != nullptr)
            (void)wal_vdev_set_param(vdev->wal_vdev_ptr, BCN_WAL_PARAM_BCN_TX, value);
        break;
    case 2:
        if ((*req & ~BCN_SWBA_REQ_TIM) != 0)
            break;
        *req = (uint8_t)(*req & ~BCN_SWBA_REQ_TIM);
        bcn_ctxt_flags_clear(c, BCN_CTXT_F_SWBA_EVT);
        WLAN_LOG(BCN_LOG_MODULE, BCN_LOG_INFO, "QUIET IE AP_swba: TIM  Disable value = %x", value);
        break;
    case 3:
        *req = (uint8_t)(*req | BCN_SWBA_REQ_TIM);
        bcn_ctxt_flags_set(c, BCN_CTXT_F_SWBA_EVT);
        WLAN_LOG(BCN_LOG_MODULE, BCN_LOG_INFO, "QUIET IE AP_swba: TIM  Enable value = %x", value);
        break;
    default: break;
    }
}

/* The quiet setting {vdev, period, duration ms, offset, flags} of a known
 * vdev that is not a station. */
void quiet_ap_apply(wlan_vdev *vdev, uint32_t period, uint32_t dur_ms, uint32_t offset, uint32_t flags)
{
    /* The duration is bounded in milliseconds before it becomes µs. */
    if (dur_ms > BCN_QUIET_MAX_MS) {
        WLAN_LOG(BCN_LOG_MODULE,
                 BCN_LOG_ERR,
                 "QUIET IE AP: start quiet IE: input duration out of range, duration_us = %d",
                 dur_ms);
        cmnos_error_trace_record();
        return;
    }
    wlan_quiet_ap_cfg *q = wlan_quiet_ie_ap_cfg(vdev);
    if (q == nullptr)
        return;
    q->period = period;
    q->duration_ms = dur_ms;
    q->offset_ms = offset;
    q->flags = flags;
    q->configured = 1;
    if (flags & 1u) {
        uint64_t start = 0;
        (void)wlan_quiet_ie_ap_schedule(vdev, dur_ms * 1000u, period, &start, nullptr);
    } else {
        wlan_quiet_ie_ap_cancel(vdev);
    }
    WLAN_LOG(BCN_LOG_MODULE,
             BCN_LOG_INFO,
             "QUIET IE AP: vdev_id= %x period = %x duration = %x off = %x flag = %x",
             vdev->vdev_id,
             period,
             dur_ms,
             offset,
             flags);
    bcn_ctxt *c = wlan_bcn_ctxt(vdev);
    uint8_t *req = wlan_bcn_swba_req(vdev);
    if (c == nullptr || req == nullptr) {
        WLAN_LOG(BCN_LOG_MODULE, BCN_LOG_INFO, "QUIET IE AP_swba: BCN_CTXT Null");
        return;
    }
    if (flags & 4u) {
        *req = (uint8_t)(*req | BCN_SWBA_REQ_QUIET);
        bcn_ctxt_flags_set(c, BCN_CTXT_F_SWBA_EVT);
        WLAN_LOG(BCN_LOG_MODULE, BCN_LOG_INFO, "QUIET IE AP_swba: SWBA  Enable value = %x", (uint32_t)*req);
        return;
    }
    *req = (uint8_t)(*req & ~BCN_SWBA_REQ_QUIET);
    if (*req == 0)
        bcn_ctxt_flags_clear(c, BCN_CTXT_F_SWBA_EVT);
    WLAN_LOG(BCN_LOG_MODULE, BCN_LOG_INFO, "QUIET IE AP_swba: SWBA  disable value = %x", (uint32_t)*req);
}

void quiet_ap_cmd(const wmi_parsed_ent *tlvs)
{
    const uint8_t *w = fixed_of(tlvs, 5);
    if (w == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    wlan_vdev *vdev = known_vdev(wmi_le32_get(w));
    if (vdev == nullptr || vdev->ic_opmode == WLAN_IC_OPMODE_STA)
        return;
    quiet_ap_apply(vdev, wmi_le32_get(w + 4), wmi_le32_get(w + 8), wmi_le32_get(w + 12), wmi_le32_get(w + 16));
}

void bcn_tmpl_dispatch(const wmi_parsed_ent *tlvs)
{
    const uint8_t *w = fixed_of(tlvs, 13);
    if (w == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    bcn_tmpl_fixed f{};
    decode_bcn_fixed(w, &f);
    if (f.len > BCN_TMPL_MAX_LEN) {
        WLAN_LOG(BCN_LOG_MODULE,
                 BCN_LOG_ERR,
                 "Beacon template length is %d and is greater than max size %d",
                 f.len,
                 BCN_TMPL_MAX_LEN);
        return;
    }
    wlan_vdev *vdev = known_vdev(f.vdev_id);
    if (vdev == nullptr)
        return;
    if (!(vdev->vdev_state & WLAN_VDEV_STATE_ACTIVE))
        wlan_bcn_tmpl_buf_flags_set(vdev, 0xF00u);
    if (vdev->ic_opmode == WLAN_IC_OPMODE_STA)
        return;
    wlan_beacon_tmpl_cmd(tlvs, f, vdev);
}

void prb_tmpl_dispatch(const wmi_parsed_ent *tlvs)
{
    const uint8_t *w = fixed_of(tlvs, 3);
    if (w == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    const uint32_t len = wmi_le32_get(w + 4);
    if (len > BCN_TMPL_MAX_LEN) {
        WLAN_LOG(BCN_LOG_MODULE,
                 BCN_LOG_ERR,
                 "Probe response template length is %d and is greater than max size %d",
                 len,
                 BCN_TMPL_MAX_LEN);
        return;
    }
    wlan_vdev *vdev = known_vdev(wmi_le32_get(w));
    if (vdev == nullptr || vdev->ic_opmode == WLAN_IC_OPMODE_STA)
        return;
    wlan_prb_tmpl_cmd(tlvs, len, vdev);
}

}  // namespace

void wlan_beacon_tx_offload_wmi_handler(void *, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t)
{
    switch (cmd_id) {
    case WMI_BCN_TMPL_CMDID: bcn_tmpl_dispatch(tlvs); break;
    case WMI_PRB_TMPL_CMDID: prb_tmpl_dispatch(tlvs); break;
    case WMI_FILS_DISCOVERY_TMPL_CMDID: fils_tmpl_cmd(tlvs); break;
    case WMI_BCN_OFFLOAD_CTRL_CMDID: bcn_offload_ctrl_cmd(tlvs); break;
    case WMI_VDEV_QUIET_AP_CMDID: quiet_ap_cmd(tlvs); break;
    default: break;
    }
}

#define E(id)                                                                                                          \
    {                                                                                                                  \
        wlan_beacon_tx_offload_wmi_handler, (id), 0, 0                                                                 \
    }
static const wmi_dispatch_entry k_entries[] = {
    E(WMI_BCN_TMPL_CMDID),
    E(WMI_PRB_TMPL_CMDID),
    E(WMI_FILS_DISCOVERY_TMPL_CMDID),
    E(WMI_BCN_OFFLOAD_CTRL_CMDID),
    E(WMI_VDEV_QUIET_AP_CMDID),
};
#undef E

static wmi_dispatch_tbl g_tbl = {
    nullptr,
    0,
    0xFFFFFF,
    sizeof k_entries / sizeof k_entries[0],
    k_entries,
    WMI_EXEC_MODE_INLINE,
};

void wlan_beacon_tx_offload_wmi_register(wlan_ctx *) { wmi_register_dispatch_table(&g_tbl); }

const wmi_dispatch_tbl *wlan_beacon_tx_offload_wmi_tbl(void) { return &g_tbl; }

wlan_bcn_offld_switches *wlan_bcn_offld_switches_get(void) { return &g_sw; }

uint32_t wlan_beacon_subtype8_count(const wlan_vdev *vdev)
{
    return vdev != nullptr && vdev->vdev_id < WLAN_VDEV_TBL_SLOTS ? g_subtype8[vdev->vdev_id] : 0;
}

void wlan_beacon_tx_offload_unit_test(uint32_t nargs, const uint32_t *args)
{
    if (nargs < 2 || args == nullptr)
        return;
    switch (args[0]) {
    case 1: g_sw.health_count = args[1]; break;
    case 2: {
        if (nargs < 6) {
            WLAN_LOG(BCN_LOG_MODULE, BCN_LOG_ERR, "QUIET IE AP: num_args= %x failed", nargs);
            return;
        }
        wlan_vdev *vdev = known_vdev(args[1]);
        if (vdev != nullptr && vdev->ic_opmode != WLAN_IC_OPMODE_STA)
            quiet_ap_apply(vdev, args[2], args[3], args[4], args[5]);
        break;
    }
    case 3: g_sw.mu_edca_dbg = args[1]; break;
    case 4: g_sw.he_rts_dbg = args[1]; break;
    case 5:
    case 6:
        (args[0] == 5 ? g_sw.bcn_stop : g_sw.prb_stop) = args[1];
        WLAN_LOG(BCN_LOG_MODULE, BCN_LOG_INFO, "BEACON_TX_OFFLD_UT: %d %d", g_sw.bcn_stop, g_sw.prb_stop);
        break;
    default: break;
    }
}

void wlan_beacon_tx_offload_wmi_reset(void)
{
    g_sw = wlan_bcn_offld_switches{};
    memset(g_subtype8, 0, sizeof(g_subtype8));
}

uint32_t wlan_beacon_min_dtim_count(const wlan_ctx *dev, uint64_t map)
{
    (void)dev;
    uint32_t least = 0xFF;
    for (uint32_t id = 0; id < 64 && map != 0; id++) {
        if (!(map >> id & 1u))
            continue;
        map &= ~(1ull << id);
        const wlan_vdev *v = wlan_vdev_get(id);
        if (v == nullptr || (v->vdev_state & WLAN_VDEV_STATE_FREE) || !(v->vdev_state & WLAN_VDEV_STATE_ACTIVE) ||
            v->bcn_core == nullptr)
            continue;
        if (v->bcn_core->dtim_count < least)
            least = v->bcn_core->dtim_count;
    }
    return least < 0xFF ? least : 0u;
}
