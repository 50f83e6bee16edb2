/*
 * The Reduced Neighbor Report of the beacon templates, kept current in
 * place.
 *
 * The host writes the report of the access points beside a vdev into its
 * beacon template; the TBTT offsets in it change whenever a neighbour's
 * beacon times move.  wlan_beacon_rnr_refresh walks every RNR element of a
 * template slot with wlan_rnr_parse and, while the slot asks for it (slot
 * flag bit 2, set at template store and by wlan_beacon_rnr_mark_all when
 * the vdev manager moves TBTTs), writes into each TBTT Information field
 * whose BSSID is an active access point of this device on the field's
 * channel the time from this vdev's next TBTT to that neighbour's first
 * TBTT after it, in TU.  An offset that cannot be settled (this vdev's
 * TBTT already passed, the neighbour not beaconing or without interval:
 * 255; a neighbour beaconing at another interval) keeps the slot's flag so
 * that the next beacon tries again.  A BSSID of no vdev of this device
 * keeps the host's value: the device keeps no list of the access points
 * of other chips.  The MLD parameters (slot flag bit 3) are not rewritten:
 * no vdev here carries the multi-link partner state they come from, so
 * the request is only cleared.
 *
 * Runs on the thread of the template commands and of the beacon alert;
 * only the slot's own template buffer is written, and only inside the
 * elements the walk checked against the template's length.
 */
#include "wlan/beacon/wlan_beacon_tx_offload.h"

#include <cstring>

#include "platform/log/wlan_log.h"
#include "wal/wal_beacon.h"
#include "wal/wal_vdev.h"
#include "wlan/frames/wlan_framegen.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"

#define RNR_LOG_MODULE 6u
#define RNR_LOG_INFO 3u

#define RNR_EID 201u
#define RNR_TU_US 1024u
#define RNR_OFFSET_UNKNOWN 255u
#define RNR_OFFSET_MAX 254u

namespace {

bool active_ap(const wlan_vdev *v)
{
    return v != nullptr && !(v->vdev_state & WLAN_VDEV_STATE_FREE) && (v->vdev_state & WLAN_VDEV_STATE_ACTIVE) &&
           v->ic_opmode == WLAN_IC_OPMODE_AP && v->bss_info != nullptr && v->wal_vdev_ptr != nullptr;
}

/* The global operating class of a frequency (0 when none holds it). */
uint32_t op_class_of(uint32_t mhz)
{
    for (const wlan_op_class *r = wlan_op_class_global; r->op_class != 0; r++)
        for (uint32_t i = 0; i < WLAN_OP_CLASS_CHANS && r->chans[i] != 0; i++)
            if (r->start_mhz + 5u * r->chans[i] == mhz)
                return r->op_class;
    return 0;
}

/* The active access point of this device with the field's BSSID on its
 * channel, or null. */
wlan_vdev *neighbour(const wlan_vdev *self, const uint8_t *ni, const wlan_rnr_record *r)
{
    wlan_ctx *dev = self->dev != nullptr ? self->dev : g_pdev_p;
    for (uint32_t id = 0; dev != nullptr && id < WLAN_VDEV_TBL_SLOTS; id++) {
        wlan_vdev *v = wlan_vdev_find_vdev(dev, id);
        if (v == self || !active_ap(v) || memcmp(v->bss_info->bssid, r->bssid, 6) != 0 ||
            v->bss_info->chan_mhz != r->freq)
            continue;
        const uint32_t mhz = v->bss_info->chan_mhz;
        WLAN_LOG(RNR_LOG_MODULE,
                 RNR_LOG_INFO,
                 "OPTDBG: vdevid:%d,  vdev chan_idx:%d, vdev opclass:%d, cca_regdomain:%d, rnr opclass: %d, "
                 "rnr_chidx:%d",
                 v->vdev_id,
                 mhz >= 5955u ? (mhz - 5950u) / 5u : (mhz >= 5000u ? (mhz - 5000u) / 5u : (mhz - 2407u) / 5u),
                 op_class_of(mhz),
                 0u,
                 ni[2],
                 ni[3]);
        return v;
    }
    return nullptr;
}

/* The TBTT offset in TU of neighbour nb seen from self; 255 when it
 * cannot be settled. */
uint32_t tbtt_offset_tu(wlan_vdev *self, wlan_vdev *nb)
{
    wal_vdev *wa = self->wal_vdev_ptr, *wb = nb->wal_vdev_ptr;
    const wal_vdev_bcn_state *sa = wal_vdev_bcn_state_get(wa), *sb = wal_vdev_bcn_state_get(wb);
    const uint32_t bi_b = nb->bss_info->bcn_intval;
    if (sa == nullptr || sb == nullptr || bi_b == 0 || !wal_vdev_is_beaconing(wb) || sb->next_beacon_tsf == 0)
        return RNR_OFFSET_UNKNOWN;
    const uint64_t tsf_a = wal_vdev_get_bss_tsf64(wa), tsf_b = wal_vdev_get_bss_tsf64(wb);
    if (sa->next_beacon_tsf <= tsf_a)
        return RNR_OFFSET_UNKNOWN;
    /* Both next TBTTs as time from now. */
    const int64_t da = (int64_t)(sa->next_beacon_tsf - tsf_a);
    const int64_t db = (int64_t)(sb->next_beacon_tsf - tsf_b);
    const int64_t bi_us = (int64_t)bi_b * RNR_TU_US;
    int64_t d = db - da;
    if (d < 0)
        d += (-d + bi_us - 1) / bi_us * bi_us;
    if (d < (int64_t)RNR_TU_US)
        return bi_b < RNR_OFFSET_UNKNOWN ? bi_b : RNR_OFFSET_MAX;
    const uint64_t tu = (uint64_t)d / RNR_TU_US;
    return tu >= RNR_OFFSET_UNKNOWN ? RNR_OFFSET_MAX : (uint32_t)tu;
}

}  // namespace

uint32_t wlan_beacon_rnr_tbtt_cb(void *ctx, const uint8_t *ni, uint32_t index, const wlan_rnr_record *r)
{
    rnr_walk *w = static_cast<rnr_walk *>(ctx);
    if (!(w->c->flags & BCN_CTXT_F_RNR_TBTT) || !(r->present & WLAN_RNR_HAS_BSSID))
        return 1;
    wlan_vdev *nb = neighbour(w->vdev, ni, r);
    if (nb == nullptr)
        return 1;
    /* The walk checked that the whole field lies in the element: its first
     * byte is the TBTT offset. */
    uint8_t *field = const_cast<uint8_t *>(ni) + 4u + index * ni[1];
    const uint32_t tu = tbtt_offset_tu(w->vdev, nb);
    field[0] = (uint8_t)tu;
    const uint32_t bi_a = w->vdev->bss_info != nullptr ? w->vdev->bss_info->bcn_intval : 0u;
    if (tu == RNR_OFFSET_UNKNOWN || bi_a != nb->bss_info->bcn_intval)
        w->unsettled = true;
    return 1;
}

void wlan_beacon_rnr_refresh(wlan_vdev *vdev, uint32_t slot)
{
    bcn_ctxt *c = wlan_bcn_ctxt(vdev);
    if (c == nullptr || c->slots == nullptr || slot >= c->slot_count)
        return;
    bcn_tmpl_slot *s = &c->slots[slot];
    bcn_ctxt_flags_clear(c, BCN_CTXT_F_RNR_TBTT | BCN_CTXT_F_RNR_MLD);
    if (s->flags & BCN_SLOT_F_RNR_TBTT)
        bcn_ctxt_flags_set(c, BCN_CTXT_F_RNR_TBTT);
    if (s->flags & BCN_SLOT_F_RNR_MLD)
        bcn_ctxt_flags_set(c, BCN_CTXT_F_RNR_MLD);
    rnr_walk w{vdev, c, false};
    for (uint32_t at = BCN_IE_START; s->buf != nullptr && at + 2u <= s->len;) {
        const uint32_t n = s->buf[at + 1];
        if (n > s->len - at - 2u)
            break;
        if (s->buf[at] == RNR_EID)
            wlan_rnr_parse(s->buf + at, wlan_beacon_rnr_tbtt_cb, &w);
        at += 2u + n;
    }
    /* The offsets went into the template: the next beacon takes them. */
    wlan_bcn_frame_forget(c);
    s->flags = (uint8_t)(s->flags & ~(BCN_SLOT_F_RNR_TBTT | BCN_SLOT_F_RNR_MLD));
    if ((c->flags & BCN_CTXT_F_RNR_TBTT) && w.unsettled)
        s->flags = (uint8_t)(s->flags | BCN_SLOT_F_RNR_TBTT);
    bcn_ctxt_flags_clear(c, BCN_CTXT_F_RNR_TBTT | BCN_CTXT_F_RNR_MLD);
}

void wlan_beacon_rnr_mark_all(wlan_ctx *dev)
{
    for (uint32_t id = 0; dev != nullptr && id < WLAN_VDEV_TBL_SLOTS; id++) {
        wlan_vdev *v = wlan_vdev_find_vdev(dev, id);
        bcn_ctxt *c = wlan_bcn_ctxt(v);
        if (v == nullptr || (v->vdev_state & WLAN_VDEV_STATE_FREE) || !(v->vdev_state & WLAN_VDEV_STATE_ACTIVE) ||
            c == nullptr || c->slots == nullptr)
            continue;
        for (uint32_t s = 0; s < c->slot_count; s++)
            c->slots[s].flags = (uint8_t)(c->slots[s].flags | BCN_SLOT_F_RNR_TBTT);
    }
}
