/*
 * WLAN vdev events into the coex engine (see wal_coex_ops.h): one record
 * per vdev slot, the vdev lists by operating mode, the 2.4 GHz channel
 * list, the counts the system update reads, the per-MAC WLAN-state word
 * and the concurrency evaluation's band-coex mode.
 *
 * Every event ends with its log line, which reports and clears
 * accumulator 1.  An event whose required argument is missing, or whose
 * record index is past the table, is dropped with Error bits 0x4 and 0x2.
 */
#undef FW_SRC_NAME
#define FW_SRC_NAME "wal_coex_vdev"

#include <cstring>

#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "types/wlan_phymode.h"
#include "wal/wal_pdev.h"
#include "wal/wal_soc.h"
#include "wal/wal_tqm_cmn.h"
#include "whal/whal_coex.h"
#include "wlan/coex/wal_coex_main.h"
#include "wlan/coex/wal_coex_ops.h"
#include "wlan/coex/wal_coex_sched_ops.h"

// wal_coex_band_of puts everything up to this value in band 0, including frequency 0, which stands
// for no channel. Code that needs a real 2.4 GHz channel therefore tests for zero separately, as
// chan_add and down_path do.
#define WAL_COEX_2G_LAST_MHZ 2999u
#define WAL_COEX_5G_FIRST_MHZ 4900u
#define WAL_COEX_5G_LAST_MHZ 5920u
#define WAL_COEX_OP_AP 0u
#define WAL_COEX_OP_STA 1u
#define WAL_COEX_OP_2 2u
#define WAL_COEX_OP_4 4u
#define WAL_COEX_OP_6 6u
#define WAL_COEX_SUBOP_GO 3u
#define WAL_COEX_SUBOP_CLI 2u
// Events above this number never trigger a reassessment; at or below it, reassesses() names the
// exceptions.
#define WAL_COEX_EVENTS_REASSESS_LAST 28u
#define WAL_COEX_MNGR_WLAN 2u
#define WAL_COEX_REASON_VDEV 33u
#define WAL_COEX_REASON_DHCP 31u
#define WAL_COEX_SCAN_TYPE_BT 3u
#define WAL_COEX_SCAN_TYPE_W2 4u
#define WAL_COEX_HW_MODE_W2A 2u
#define WAL_COEX_HW_MODE_W2B 6u
#define WAL_COEX_CONN_NONE 0u
#define WAL_COEX_CONN_CONNECTING 1u
#define WAL_COEX_CONN_CONNECTED 2u
#define WAL_COEX_WLAN_FLAG_EV20 0x100u
#define WAL_COEX_WLAN_FLAG_CONN 0x400u
#define WAL_COEX_WLAN_FLAG_PSP_OK 0x2u
#define WAL_COEX_BM_MODE_SINGLE 1u
#define WAL_COEX_BM_MODE_PAIR 2u
#define WAL_COEX_BM_MODE_MULTI 3u
#define WAL_COEX_BM_MODE_MULTI_DBS 4u
#define WAL_COEX_BMISS_A 40u
#define WAL_COEX_BMISS_B 20u
#define WAL_COEX_PAUSE_MOVE 0x4u
#define WAL_COEX_DESC_PHY_MODE 8u
#define WAL_COEX_WS_BITS 9u

#define WAL_COEX_REASON_OFFCHAN_START 22u
#define WAL_COEX_REASON_OFFCHAN_END 23u

namespace {

// The shift is defined for n below 32 only, so callers that pass a vdev or MAC number check the
// range first.
uint32_t bit(uint32_t n) { return 1u << n; }

wal_coex_dev *dev(void) { return wal_coex_dev_get(); }

void err(uint32_t bits) { wal_coex_err_set(WAL_COEX_ACC_WLAN, bits); }

// A missing argument reads as 0. This lets the dispatcher pass optional event arguments straight
// through, such as the strict value of a scan start; a non-null pointer must lead to an aligned
// 32-bit value.
uint32_t rd(const void *p) { return p != nullptr ? *(const uint32_t *)p : 0u; }

// The frequency is stored low byte first: bytes 0x6C, 0x09 give 0x096C, which is 2412 MHz.
uint16_t desc_mhz(const wal_coex_vdev_data *d) { return (uint16_t)(d->chan_desc[0] | (uint32_t)d->chan_desc[1] << 8); }

// Fills the hole with the last entry, so the order is not kept: removing 4 from {4, 1, 7} leaves
// {7, 1}. An index that is not in the list changes nothing.
void list_remove(wal_coex_vdev_list *l, uint32_t idx)
{
    for (uint32_t i = 0; i < l->count; i++) {
        if (l->idx[i] != idx)
            continue;
        l->idx[i] = l->idx[l->count - 1u];
        l->count--;
        return;
    }
}

// A slot is held at most once per list, so repeated bring-ups may call this freely. As indices are
// below WAL_COEX_VDEV_RECS and duplicates are refused, the bound on the count is not reached in
// normal use.
void list_add(wal_coex_vdev_list *l, uint32_t idx)
{
    for (uint32_t i = 0; i < l->count; i++)
        if (l->idx[i] == idx)
            return;
    if (l->count < WAL_COEX_VDEV_RECS)
        l->idx[l->count++] = (uint8_t)idx;
}

/* The list of a record's op and subop (WAL_COEX_LISTS: none). */
uint32_t list_of(uint32_t op, uint32_t subop)
{
    if (op == WAL_COEX_OP_2)
        return WAL_COEX_LIST_OP2;
    if (op == WAL_COEX_OP_STA)
        return subop == WAL_COEX_SUBOP_CLI ? WAL_COEX_LIST_CLI : WAL_COEX_LIST_STA;
    if (op == WAL_COEX_OP_AP)
        return subop == WAL_COEX_SUBOP_GO ? WAL_COEX_LIST_GO : WAL_COEX_LIST_AP;
    return WAL_COEX_LISTS;
}

// Tries each list rather than the one that matches the record's mode, because the record may also
// have been put in the op 4/6 list by up_path. It must run before the slot is reused for another
// mode.
void lists_drop(uint32_t idx)
{
    for (uint32_t l = 0; l < WAL_COEX_LISTS; l++)
        list_remove(&dev()->list[l], idx);
}

bool chan_listed(uint16_t mhz)
{
    for (uint32_t i = 0; i < dev()->chan_count; i++)
        if (dev()->chan_list[i] == mhz)
            return true;
    return false;
}

/* Tells BT which channels WLAN takes (add) or frees: the descriptor's
 * PHY mode gives the width (20 MHz 0, 40 MHz 1, others are refused by
 * the AFH update and keep 20 MHz). */
void afh_update(const uint8_t *desc, uint32_t add)
{
    const uint32_t mhz = wlan_phymode_to_bw_mhz(desc[8], 0);
    const uint32_t bw = mhz == 20 ? 0u : mhz == 40 ? 1u : 2u;
    COEX_UPDATE_AFH(desc, bw, 0, add);
}

// Keeps one entry per frequency. Zero, a frequency outside band 0 and one already present are
// ignored silently; a full list sets an error bit and the bring-up goes on without the entry.
void chan_add(uint16_t mhz)
{
    wal_coex_dev *c = dev();
    if (mhz == 0 || wal_coex_band_of(mhz) != 0 || chan_listed(mhz))
        return;
    if (c->chan_count >= WAL_COEX_CHAN_LIST) {
        err(WAL_COEX_ERR_VE_CHAN_FULL);
        return;
    }
    c->chan_list[c->chan_count++] = mhz;
}

// Same swap with the last entry as list_remove, so the channel order is not stable. An unlisted
// frequency, 5 GHz ones included, falls through without effect.
void chan_remove(uint16_t mhz)
{
    wal_coex_dev *c = dev();
    for (uint32_t i = 0; i < c->chan_count; i++) {
        if (c->chan_list[i] != mhz)
            continue;
        c->chan_list[i] = c->chan_list[c->chan_count - 1u];
        c->chan_count--;
        return;
    }
}

// Rebuilds the state from the record's own fields once a temporary state (scan, off-channel, MAC
// move) ends. The order matters: without a completed start the record is down whatever else is
// set, and off-channel outranks the peer count. Callers must update start_complete, offchan and
// num_peers first.
uint16_t derived_state(const wal_coex_vdev_rec *r)
{
    if (!r->start_complete)
        return WAL_COEX_VS_DOWN;
    if (r->offchan)
        return WAL_COEX_VS_OFFCHAN;
    return r->num_peers != 0 ? WAL_COEX_VS_UP_PEERS : WAL_COEX_VS_UP;
}

void set_swbmiss_2g_sta(uint32_t on)
{
    wal_coex_dev *c = dev();
    if (c->ops.set_swbmiss == nullptr)
        return;
    for (uint32_t i = 0; i < c->num_vdev_recs; i++) {
        const wal_coex_vdev_rec &r = c->vdev[i];
        if (r.valid && r.opmode == WAL_COEX_OP_STA && r.band == 0)
            c->ops.set_swbmiss(r.vdev_byte, on);
    }
}

/* The concurrency evaluation: the MAC's band-coex mode and the counts. */
void concurrency_eval(wal_coex_vdev_rec *r)
{
    wal_coex_dev *c = dev();
    uint32_t coex_vdevs = 0, on_mac = 0, first = WAL_COEX_ID_NONE, second = WAL_COEX_ID_NONE;
    for (uint32_t i = 0; i < c->num_vdev_recs; i++) {
        const wal_coex_vdev_rec &v = c->vdev[i];
        if (!v.valid || v.vdev_state == WAL_COEX_VS_DOWN || v.vdev_state == WAL_COEX_VS_STOPPING)
            continue;
        coex_vdevs++;
        if (v.mac_id == r->mac_id) {
            on_mac++;
            // The second slot is filled only by a vdev on another channel than the first. Two
            // vdevs at 2412 and 2437 give PAIR; two that are both at 2412 leave it empty and give
            // MULTI.
            if (first == WAL_COEX_ID_NONE)
                first = i;
            else if (second == WAL_COEX_ID_NONE && v.chan != c->vdev[first].chan)
                second = i;
        }
    }
    wal_coex_mac_state *ms = wal_coex_mac_state_get(r->mac_id);
    // With no active vdev left, the MAC keeps its last band_mode and the PSP_OK flag stays as it
    // was.
    if (coex_vdevs != 0 && ms != nullptr) {
        uint32_t mode;
        // Two or more vdevs on this MAC decide the mode by themselves. Otherwise the total over
        // the MACs counts: one vdev here and one on another MAC give MULTI_DBS in hardware modes 2
        // and 6, and MULTI in other modes.
        if (on_mac >= 2)
            mode = second != WAL_COEX_ID_NONE ? WAL_COEX_BM_MODE_PAIR : WAL_COEX_BM_MODE_MULTI;
        else if (coex_vdevs > 1)
            mode = c->wlan_hw_mode == WAL_COEX_HW_MODE_W2A || c->wlan_hw_mode == WAL_COEX_HW_MODE_W2B
                       ? WAL_COEX_BM_MODE_MULTI_DBS
                       : WAL_COEX_BM_MODE_MULTI;
        else
            mode = WAL_COEX_BM_MODE_SINGLE;
        ms->band_mode = (uint8_t)mode;
        const uint32_t sta_like = c->list[WAL_COEX_LIST_STA].count + c->list[WAL_COEX_LIST_CLI].count;
        // PSP_OK needs two different channels on this MAC, at most one chain, and either a GO in
        // the lists or a STA/CLI count equal to the number of active vdevs. With one STA and one
        // plain AP active, 1 is not 2 and the flag is cleared.
        const bool psp_ok = mode == WAL_COEX_BM_MODE_PAIR && c->num_chains <= 1 &&
                            (c->list[WAL_COEX_LIST_GO].count != 0 || sta_like == coex_vdevs);
        c->wlan_flags = psp_ok ? c->wlan_flags | WAL_COEX_WLAN_FLAG_PSP_OK : c->wlan_flags & ~WAL_COEX_WLAN_FLAG_PSP_OK;
    }
    if (wal_coex_a2dp_differs() && c->ops.set_bmiss_count != nullptr)
        for (uint32_t i = 0; i < c->num_vdev_recs; i++)
            if (c->vdev[i].valid && c->vdev[i].opmode == WAL_COEX_OP_STA && c->vdev[i].band == 0)
                c->ops.set_bmiss_count(c->vdev[i].vdev_byte, WAL_COEX_BMISS_A, WAL_COEX_BMISS_B);
    // The results are cleared first because the loop below adds to them; a channel that is no
    // longer in use must fall back to 0 for the mcc test.
    c->conn_sta = c->conn_sta_on = c->op2_on = c->plain_sta = 0;
    c->sta_chan = c->p2p_chan = 0;
    uint32_t aps = 0;
    for (uint32_t i = 0; i < c->num_vdev_recs; i++) {
        const wal_coex_vdev_rec &v = c->vdev[i];
        if (!v.valid || v.band != 0)
            continue;
        if (v.opmode == WAL_COEX_OP_AP && !v.offchan)
            aps++;
        if (v.opmode == WAL_COEX_OP_STA && v.conn == WAL_COEX_CONN_CONNECTED) {
            c->conn_sta++;
            if (!v.offchan)
                c->conn_sta_on++;
            // Plain stations alone set sta_chan. If several are connected, the one in the highest
            // slot wins.
            if (v.subop == 0) {
                c->plain_sta++;
                c->sta_chan = v.chan;
            }
        }
        if (v.opmode == WAL_COEX_OP_2 && !v.offchan)
            c->op2_on++;
        // Unlike sta_chan, this asks for no finished connection: a valid 2.4 GHz client or GO
        // record is enough.
        if ((v.opmode == WAL_COEX_OP_STA && v.subop == WAL_COEX_SUBOP_CLI) ||
            (v.opmode == WAL_COEX_OP_AP && v.subop == WAL_COEX_SUBOP_GO))
            c->p2p_chan = v.chan;
    }
    (void)aps;
    // Both channels must be known and differ: 2412 with 2437 gives 1, while 2412 with 2412, or
    // with 0, gives 0.
    c->mcc = c->sta_chan != 0 && c->p2p_chan != 0 && c->sta_chan != c->p2p_chan ? 1u : 0u;
}

/* Brings the record up from the channel descriptor. */
void rec_bring_up(wal_coex_vdev_rec *r, uint32_t idx, uint32_t mac, const wal_coex_vdev_data *d)
{
    wal_coex_dev *c = dev();
    const uint16_t mhz = desc_mhz(d);
    chan_add(mhz);
    r->index = (uint8_t)idx;
    r->mac_id = (uint8_t)mac;
    r->chan = mhz;
    r->band = (uint8_t)wal_coex_band_of(mhz);
    // List membership changes only for a new record or a changed mode. The old entries go first,
    // otherwise the slot would be counted under two modes in concurrency_eval.
    if (!r->valid || r->opmode != d->op || r->subop != d->subop) {
        if (r->valid)
            lists_drop(idx);
        r->opmode = d->op;
        r->subop = d->subop;
        const uint32_t l = list_of(d->op, d->subop);
        if (l < WAL_COEX_LISTS)
            list_add(&c->list[l], idx);
        if (l == WAL_COEX_LIST_GO)
            r->bt_role[0] = r->bt_role[1] = 0xFF;
    }
    r->valid = 1;
    // The descriptor is copied because the caller's may live on its stack, as in
    // wlan_coex_vdev_notify, and down_path needs the same bytes later to free the channel towards
    // BT.
    memcpy(r->chan_desc, d->chan_desc, sizeof(r->chan_desc));
    // This is a high-water mark, not a count of live records: bringing up slot 3 first makes it 4
    // with slots 0 to 2 empty. Loops bounded by it must test valid.
    if (idx + 1u > c->num_vdev_recs)
        c->num_vdev_recs = (uint8_t)(idx + 1u);
    if (r->band == 0)
        afh_update(r->chan_desc, 1);
}

void start_path(wal_coex_vdev_rec *r, uint32_t idx, uint32_t mac, const wal_coex_vdev_data *d, bool start_event)
{
    // up_path passes start_event as false when no start prepared the record; then the record is
    // filled in here and the state is left to up_path.
    rec_bring_up(r, idx, mac, d);
    if (!start_event)
        return;
    // The state must be set before the evaluation below, which skips records that are down or
    // stopping.
    r->vdev_state = WAL_COEX_VS_STARTING;
    if (d->op == WAL_COEX_OP_AP && d->subop == 0) {
        r->num_peers = d->num_peers;
        concurrency_eval(r);
    } else if (d->op != WAL_COEX_OP_4 && d->op != WAL_COEX_OP_6) {
        // Tells the coming up event that the record is already prepared. A plain AP and ops 4 and
        // 6 do not get the flag here, so up_path normally brings their record up again from its
        // own descriptor.
        r->flags |= WAL_COEX_VF_UP;
        if (d->op == WAL_COEX_OP_AP)
            r->num_peers = d->num_peers;
    }
}

void up_path(wal_coex_vdev_rec *r, uint32_t idx, uint32_t mac, const wal_coex_vdev_data *d)
{
    wal_coex_dev *c = dev();
    if (d->op == WAL_COEX_OP_4 || d->op == WAL_COEX_OP_6)
        list_add(&c->list[WAL_COEX_LIST_OP46], idx);
    // The flag is used up here: it shows that the record is prepared, so the bring-up is skipped.
    // A record already up with peers takes the same way, and an up event repeated for it does not
    // send the channel to BT again.
    if ((r->flags & WAL_COEX_VF_UP) != 0 || r->vdev_state == WAL_COEX_VS_UP_PEERS)
        r->flags &= (uint16_t)~WAL_COEX_VF_UP;
    else
        start_path(r, idx, mac, d, false);
    r->num_peers = d->num_peers;
    // derived_state reads num_peers and start_complete, so both are written before it. With three
    // peers and no off-channel period the state becomes UP_PEERS, with none it becomes UP.
    r->start_complete = 1;
    r->vdev_state = derived_state(r);
    // The active count goes up only with peers present; down_path takes it back under the same
    // condition.
    if (r->num_peers != 0) {
        c->coex_active_vdevs++;
        concurrency_eval(r);
    }
    c->psp_change = 0;
    if (wal_coex_wght_get() != nullptr)
        wal_coex_wght_get()->wlan_psp = 0;
}

void down_path(wal_coex_vdev_rec *r, uint32_t idx, uint16_t final_state)
{
    wal_coex_dev *c = dev();
    // A record that is already down or stopping is refused with an error bit, so the channel, list
    // and active-count release below is not repeated for it.
    if (r->vdev_state == WAL_COEX_VS_DOWN || r->vdev_state == WAL_COEX_VS_STOPPING) {
        err(WAL_COEX_ERR_VE_DOWN);
        return;
    }
    // PTA coex is switched off before the record is taken apart, and only for a real 2.4 GHz
    // channel while it is enabled.
    if (r->chan != 0 && r->chan <= WAL_COEX_2G_LAST_MHZ && c->pta.en_coex == 1) {
        WLAN_LOG(
            WAL_COEX_LOG_MODULE, WAL_COEX_LOG_INFO, "COEX_VDEV_STATE: Disabling PTA coex because vdev is brought down");
        wal_coex_enable_check(0);
    }
    // Ends what the mode may have left running: the DHCP timer that conn_change arms for an AP, or
    // the software beacon miss setting that a type 3 scan may have turned off for a 2.4 GHz
    // station.
    if (r->opmode == WAL_COEX_OP_AP)
        cmnos_timer_disarm(&c->dhcp_timer);
    else if (r->opmode == WAL_COEX_OP_STA && r->band == 0 && c->ops.set_swbmiss != nullptr)
        c->ops.set_swbmiss(r->vdev_byte, 1);
    if (r->num_peers != 0) {
        // A count of zero is reported instead of decremented, as it would wrap.
        if (c->coex_active_vdevs == 0)
            err(WAL_COEX_ERR_VE_ACTIVE0);
        else
            c->coex_active_vdevs--;
    }
    // The valid test matters because chan_desc is filled by rec_bring_up alone. The record must
    // not be cleared before this point: the AFH release, the channel removal and the steps above
    // read its old values.
    if (r->valid && r->band == 0 && r->chan != 0)
        afh_update(r->chan_desc, 0);
    chan_remove(r->chan);
    lists_drop(idx);
    // The slot's identity survives the clearing. mac_id in particular is needed by the evaluation
    // below, which picks the MAC state from it, while the cleared valid field already keeps this
    // record out of the counts.
    const uint8_t mac = r->mac_id, vb = r->vdev_byte;
    *r = wal_coex_vdev_rec{};
    r->mac_id = mac;
    r->vdev_byte = vb;
    r->index = (uint8_t)idx;
    r->vdev_state = final_state;
    concurrency_eval(r);
}

void scan_start(wal_coex_vdev_rec *r, uint32_t type, uint32_t strict)
{
    wal_coex_dev *c = dev();
    c->scan_changed = c->scan_active = 1;
    c->scan_count = 0;
    if (strict != 0)
        c->strict_scan = 1;
    // The record may be null here: scan events are accepted for an index past the table, and then
    // just the device-wide scan fields change.
    if (r != nullptr) {
        r->flags |= WAL_COEX_VF_SCAN;
        r->vdev_state = WAL_COEX_VS_SCAN;
    }
    const wal_coex_bt_dev *bt = wal_coex_bt_dev_get();
    if (type == WAL_COEX_SCAN_TYPE_BT && bt != nullptr) {
        // Compares the links in profile slots 1, 2 and 4 with those marked high. With counts 1, 0,
        // 1 and one of them high, 2 is more than 1 and the software beacon miss is turned off for
        // the 2.4 GHz stations during the scan.
        const uint32_t n = (uint32_t)bt->count[1] + bt->count[2] + bt->count[4];
        const uint32_t h = (uint32_t)bt->high[1] + bt->high[2] + bt->high[4];
        if (n > h)
            set_swbmiss_2g_sta(0);
    }
    c->scan_type = (uint8_t)type;
    c->strict_dur_scan = (uint8_t)strict;
}

void scan_end(wal_coex_vdev_rec *r, uint32_t type)
{
    wal_coex_dev *c = dev();
    c->scan_changed = 1;
    c->scan_active = 0;
    // Uses the strict value saved by scan_start, so it has to come before the reset at the end of
    // the function.
    if (c->strict_dur_scan)
        c->strict_scan = 1;
    if (r != nullptr) {
        // The state is derived anew instead of restored, so peers or an off-channel period that
        // changed during the scan are taken into account.
        r->flags &= (uint16_t)~WAL_COEX_VF_SCAN;
        r->vdev_state = derived_state(r);
    }
    c->scan_end_us = (uint32_t)cmnos_time_us();
    // The type comes from the end event, not from the saved scan_type. The setting is turned on
    // without checking whether the start had turned it off.
    if (type == WAL_COEX_SCAN_TYPE_BT)
        set_swbmiss_2g_sta(1);
    c->scan_type = 0;
    c->strict_dur_scan = 0;
}

// Keeps the per-mode count of 2.4 GHz vdevs for ops 0 to 2; other modes and bands have no counter.
// A step below zero sets that mode's error bit and leaves the count at 0.
void op_count_step(const wal_coex_vdev_rec *r, bool dec)
{
    if (r->band != 0 || r->opmode > WAL_COEX_OP_2)
        return;
    static const uint32_t kErr[3] = {WAL_COEX_ERR_VE_OP0, WAL_COEX_ERR_VE_OP1, WAL_COEX_ERR_VE_OP2};
    uint8_t &n = dev()->op_count_2g[r->opmode];
    if (!dec)
        n++;
    else if (n == 0)
        err(kErr[r->opmode]);
    else
        n--;
}

/* Exactly one BT A2DP link beside dynamic OCS: the off-channel period
 * changes the weights. */
bool offchan_weights_apply(const wal_coex_dev *c)
{
    const wal_coex_bt_dev *bt = wal_coex_bt_dev_get();
    return bt != nullptr && bt->count[WAL_COEX_PROF_A2DP] - bt->high[WAL_COEX_PROF_A2DP] == 1 &&
           c->coex_policy_state == WAL_COEX_POLICY_DYN_OCS;
}

// Start and end each do two things: they move the record and its mode count, which happens in any
// case, and they adjust the weights, which needs coex on MAC 0 and no pause. If the latter is not
// met, an error bit is set but the state change stands.
void offchan(wal_coex_vdev_rec *r, bool start)
{
    wal_coex_dev *c = dev();
    wal_coex_wght_block *wb = wal_coex_wght_get();
    const wal_coex_intvl_state *ivl = wal_coex_intvl_get();
    if (start) {
        r->vdev_state = WAL_COEX_VS_OFFCHAN;
        // The old flag guards the count, so a repeated start or end event does not step it twice.
        if (!r->offchan)
            op_count_step(r, true);
        r->offchan = 1;
    } else {
        if (r->offchan)
            op_count_step(r, false);
        // Must be cleared before derived_state, which would otherwise report off-channel again.
        r->offchan = 0;
        r->vdev_state = derived_state(r);
        r->released = 0;
    }
    const bool mac0 = wal_coex_mac() == 0 && wal_soc_get_num_macs() >= 1;
    if (!mac0 || wal_coex_pause_check() == 0) {
        err(WAL_COEX_ERR_VE_OFFCHAN);
    } else if (wb != nullptr && offchan_weights_apply(c)) {
        // Only lowers the group: from 6 it goes to 3, while a group of 3 or less stays. An active
        // override leaves the weights alone.
        if (start && wb->cur_group > 3 && c->ocs_override == 0) {
            /* BT gets more of the medium while WLAN is away. */
            wal_coex_weight_group_apply(3, WAL_COEX_REASON_OFFCHAN_START);
            c->reason_bits = (uint8_t)(c->reason_bits & ~1u);
        } else if (!start && r->mac_id == 0 && ivl != nullptr && ivl->btsm_state == 2 && wb->hold == 0 &&
                   c->ocs_hold_running == 0) {
            /* Back on channel: WLAN holds group 6 until the OCS-hold timer. */
            wb->hold = 1;
            wal_coex_weight_group_apply(6, WAL_COEX_REASON_OFFCHAN_END);
            wal_coex_ocs_hold_start();
        }
    }
    // Recorded even when the weights could not be changed, so the weight block still knows whether
    // WLAN is away.
    if (wb != nullptr)
        wb->offchan = start ? 1u : 0u;
}

void conn_change(wal_coex_vdev_rec *r, uint32_t state)
{
    wal_coex_dev *c = dev();
    r->prev_conn = r->conn;
    if (state == WAL_COEX_CONN_CONNECTED) {
        // Set before the evaluation, which counts only stations whose record says connected.
        r->conn = WAL_COEX_CONN_CONNECTED;
        c->wlan_flags &= ~WAL_COEX_WLAN_FLAG_CONN;
        // The bitmap has 32 places; a larger vdev number has no bit, and the mask of 0 then leaves
        // the map unchanged.
        c->pending_conn_bm &= ~(r->vdev_byte < 32 ? bit(r->vdev_byte) : 0u);
        if (wal_coex_wght_get() != nullptr)
            wal_coex_wght_get()->wlan_psp = 0;
        concurrency_eval(r);
    } else if (state == WAL_COEX_CONN_CONNECTING) {
        r->conn = WAL_COEX_CONN_CONNECTING;
        // A client joining a 2.4 GHz AP that has peers starts the DHCP period. The timer is
        // disarmed first so that it runs its full time again, and it is shared: dhcp_vdev holds
        // the latest AP.
        if (r->opmode == WAL_COEX_OP_AP && r->band == 0 && r->num_peers != 0) {
            cmnos_timer_disarm(&c->dhcp_timer);
            c->dhcp_vdev = r->index;
            plat_timer_arm(&c->dhcp_timer, c->dhcp_period_us, 0);
            wal_coex_tid_prio_mark(r->index, 2);
        }
    } else {
        r->conn = WAL_COEX_CONN_NONE;
    }
}

void traffic(wal_coex_vdev_rec *r, uint32_t on)
{
    wal_coex_dev *c = dev();
    // Traffic marks matter for 2.4 GHz records alone; others return with their flags untouched.
    if (r->band != 0)
        return;
    if (on == 0) {
        r->flags &= (uint16_t) ~(WAL_COEX_VF_TRAFFIC | WAL_COEX_VF_TRAFFIC2);
        c->psp_change = 0;
        if (wal_coex_wght_get() != nullptr)
            wal_coex_wght_get()->wlan_psp = 0;
    } else {
        // Each on event restarts the one shared timer and makes this record its owner. The off
        // branch clears the flags but does not disarm the timer.
        r->flags |= WAL_COEX_VF_TRAFFIC;
        c->traffic_vdev = r->index;
        cmnos_timer_disarm(&c->traffic_timer);
        plat_timer_arm(&c->traffic_timer, c->traffic_period_us, 0);
    }
}

// Event numbers that are dropped without a first argument. An event whose case in
// WAL_COEX_VDEV_STATE dereferences its data directly has to be listed here or in needs_both; those
// that go through rd() tolerate null.
bool needs_d(uint32_t e)
{
    switch (e) {
    case 0:
    case 1:
    case 2:
    case 8:
    case 9:
    case 12:
    case 13:
    case 15:
    case 16:
    case 17:
    case 18:
    case 20: return true;
    default: return false;
    }
}

bool needs_both(uint32_t e) { return e == 4 || e == 5 || e == 7 || e == 14 || e == 23; }

// Tells which events recompute the WLAN state and run the manager. The dispatcher adds one case by
// itself: a connection event counts when it really changed the record's conn value.
bool reassesses(uint32_t e)
{
    switch (e) {
    case 3:
    case 8:
    case 13:
    case 15:
    case 16:
    case 17:
    case 19:
    case 23:
    case 24: return false;
    default: return e <= WAL_COEX_EVENTS_REASSESS_LAST;
    }
}

}  // namespace

// Gives 0 for 2.4 GHz, 1 for 4900 to 5920 MHz and 2 for the rest: 2412 gives 0, 5180 gives 1, and
// both 3500 and 5955 give 2.
uint32_t wal_coex_band_of(uint32_t mhz)
{
    if (mhz <= WAL_COEX_2G_LAST_MHZ)
        return 0;
    if (mhz >= WAL_COEX_5G_FIRST_MHZ && mhz <= WAL_COEX_5G_LAST_MHZ)
        return 1;
    return 2;
}

// Entry point for the vdev events: checks the arguments, lets one case update the record, then
// reassesses the WLAN state and runs the manager if the event calls for it. Without a device or
// handle it returns before the log line.
void WAL_COEX_VDEV_STATE(const wal_coex_vdev_handle *h, uint32_t e, const void *d, const void *d2)
{
    wal_coex_dev *c = dev();
    if (c == nullptr || h == nullptr)
        return;
    const uint32_t idx = h->index;
    wal_coex_vdev_rec *r = idx < WAL_COEX_VDEV_RECS ? &c->vdev[idx] : nullptr;
    const uint32_t mac = h->pdev != nullptr ? h->pdev->mac_id : WAL_COEX_MAC_NONE;
    bool changed = false;
    const bool scan = e == WAL_COEX_VE_SCAN_START || e == WAL_COEX_VE_SCAN_END;
    // The identity is refreshed before the arguments are checked, so it changes even for an event
    // that is then dropped. The helpers depend on mac_id and vdev_byte being current.
    if (r != nullptr) {
        r->mac_id = (uint8_t)mac;
        r->vdev_byte = h->vdev_id;
        r->prev_conn = 0;
    }
    // Past this test the record is non-null for all events but the two scan ones, which is why the
    // other cases use it unchecked.
    if ((needs_d(e) && d == nullptr) || (needs_both(e) && (d == nullptr || d2 == nullptr)) || (r == nullptr && !scan)) {
        err(WAL_COEX_ERR_VE_DATA | WAL_COEX_ERR_VE_DATA2);
    } else {
        const wal_coex_vdev_data *vd = (const wal_coex_vdev_data *)d;
        switch (e) {
        case WAL_COEX_VE_DOWN: down_path(r, idx, WAL_COEX_VS_DOWN); break;
        case WAL_COEX_VE_START:
            // A channel-only descriptor is ignored on start. On up it fills the record without a
            // state change, and on stopping it frees the listed channel but keeps the record.
            if ((vd->flags & WAL_COEX_VD_CHAN_ONLY) == 0)
                start_path(r, idx, mac, vd, true);
            break;
        case WAL_COEX_VE_UP:
            if ((vd->flags & WAL_COEX_VD_CHAN_ONLY) != 0)
                rec_bring_up(r, idx, mac, vd);
            else
                up_path(r, idx, mac, vd);
            break;
        case WAL_COEX_VE_SCAN_START: scan_start(r, rd(d), rd(d2)); break;
        case WAL_COEX_VE_SCAN_END: scan_end(r, rd(d)); break;
        case WAL_COEX_VE_AP_UP:
            if (r->opmode == WAL_COEX_OP_AP || r->opmode == WAL_COEX_OP_2 || r->opmode == WAL_COEX_OP_4 ||
                r->opmode == WAL_COEX_OP_6)
                r->flags |= WAL_COEX_VF_UP;
            break;
        case WAL_COEX_VE_CONN: {
            const uint8_t before = r->conn;
            conn_change(r, rd(d));
            // Compared after the call, so a repeated report of the same state does not cause a
            // reassessment below.
            changed = r->conn != before;
            r->prev_conn = before;
            break;
        }
        case WAL_COEX_VE_OFFCHAN_START: offchan(r, true); break;
        case WAL_COEX_VE_OFFCHAN_END: offchan(r, false); break;
        case WAL_COEX_VE_STOPPING:
            if ((vd->flags & WAL_COEX_VD_CHAN_ONLY) != 0)
                chan_remove(desc_mhz(vd));
            else
                down_path(r, idx, WAL_COEX_VS_STOPPING);
            break;
        case WAL_COEX_VE_MAC:
        case 24:
            if (d2 != nullptr)
                r->mac_id = (uint8_t)rd(d2);
            break;
        case WAL_COEX_VE_LINK_TIME:
        case 16: r->link_time = rd(d); break;
        case WAL_COEX_VE_SCAN_DUR: r->scan_dur = rd(d); break;
        case WAL_COEX_VE_TRAFFIC: traffic(r, rd(d)); break;
        case WAL_COEX_VE_WLAN_FLAG:
            c->wlan_flags =
                rd(d) != 0 ? c->wlan_flags | WAL_COEX_WLAN_FLAG_EV20 : c->wlan_flags & ~WAL_COEX_WLAN_FLAG_EV20;
            break;
        case WAL_COEX_VE_MOVE_START:
            // The record takes MAC 0 and the new channel at the start of the move, if coex runs on
            // MAC 0 and the target lies in 2.4 GHz; otherwise it is just marked as moving.
            if (wal_coex_mac() == 0 && vd != nullptr && desc_mhz(vd) <= WAL_COEX_2G_LAST_MHZ) {
                r->mac_id = 0;
                r->chan = desc_mhz(vd);
            }
            r->flags |= WAL_COEX_VF_MAC_MOVE;
            r->vdev_state = WAL_COEX_VS_MAC_MOVE;
            // Coex on the 2.4 GHz band is paused for the length of the move; the end event takes
            // this reason bit away and leaves the others.
            if (whal_coex_cfg_get() != nullptr && whal_coex_cfg_get()->coex_band == 0)
                c->pause_reason |= WAL_COEX_PAUSE_MOVE;
            break;
        case WAL_COEX_VE_MOVE_END:
            // With the flag gone, the state comes from the record again, so a vdev with peers
            // returns to UP_PEERS.
            r->flags &= (uint16_t)~WAL_COEX_VF_MAC_MOVE;
            r->vdev_state = derived_state(r);
            if (whal_coex_cfg_get() != nullptr && whal_coex_cfg_get()->coex_band == 0)
                c->pause_reason &= (uint8_t)~WAL_COEX_PAUSE_MOVE;
            break;
        case WAL_COEX_VE_MIGRATE: wal_coex_vdev_migrate(rd(d), rd(d2)); break;
        case WAL_COEX_VE_MARK_UP: r->flags |= WAL_COEX_VF_UP; break;
        case WAL_COEX_VE_MARK_DOWN: r->flags &= (uint16_t)~WAL_COEX_VF_UP; break;
        default: break;
        }
        if (reassesses(e) || (e == WAL_COEX_VE_CONN && changed)) {
            // Falls back to the coex MAC if there is no record or its MAC number is out of range,
            // for example when the handle had no pdev.
            const uint32_t m = r != nullptr && r->mac_id < WAL_COEX_NUM_MACS ? r->mac_id : wal_coex_mac();
            // Runs before the manager, so that the manager is called with the state words already
            // updated.
            wal_coex_reassess_wlanstate(m);
            const uint32_t cm = wal_coex_mac();
            WAL_COEX_MNGR(WAL_COEX_MNGR_WLAN, WAL_COEX_REASON_VDEV, cm < 32 ? bit(cm) : 0u);
        }
    }
    // Packs the mode into the high and the submode into the low four bits: op 1 with subop 2 logs
    // as 0x12. 0xFF means no record.
    const uint32_t opsub = r != nullptr ? ((uint32_t)(r->opmode & 0xFu) << 4 | (r->subop & 0xFu)) : 0xFFu;
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "WAL_COEX_VDEV_STATE: Error(0x%x) id(%u) stimulus(%u) vdev_state(0x%x) strict_dur_scan(%u) num_peers(%u) "
             "pdev(%u) chan(%u) [2gndl|op|subop](0x%02x)",
             wal_coex_err_take(WAL_COEX_ACC_WLAN, 0),
             (uint32_t)h->vdev_id,
             e,
             r != nullptr ? (uint32_t)r->vdev_state : 0u,
             (uint32_t)c->strict_dur_scan,
             r != nullptr ? (uint32_t)r->num_peers : 0u,
             mac,
             r != nullptr ? (uint32_t)r->chan : 0u,
             opsub);
}

// Rebuilds the state word of the given MAC from the records. For other MACs only the scan bit is
// refreshed, so a change on them shows after a call with their own number.
void wal_coex_reassess_wlanstate(uint32_t mac)
{
    wal_coex_dev *c = dev();
    if (c == nullptr)
        return;
    const bool hw2 = c->wlan_hw_mode == WAL_COEX_HW_MODE_W2A || c->wlan_hw_mode == WAL_COEX_HW_MODE_W2B;
    bool all_off = c->num_vdev_recs != 0;
    uint32_t any = 0;
    for (uint32_t m = 0; m < WAL_COEX_NUM_MACS; m++) {
        uint32_t w = 0;
        // Scan type 4 and hardware modes 2 and 6 set the scan bit on each MAC, with or without a
        // scanning record there.
        bool scan = c->scan_type == WAL_COEX_SCAN_TYPE_W2 || hw2;
        for (uint32_t i = 0; i < c->num_vdev_recs; i++) {
            const wal_coex_vdev_rec &r = c->vdev[i];
            if (!r.valid)
                continue;
            // Records are visited once per MAC, so this total is a multiple of the real number; it
            // serves only to tell none from some.
            any++;
            if (r.vdev_state != WAL_COEX_VS_OFFCHAN)
                all_off = false;
            // Comes after the off-channel test on purpose: all_off must cover the records of the
            // other MACs as well.
            if (r.mac_id != m)
                continue;
            if ((r.flags & WAL_COEX_VF_SCAN) != 0)
                scan = true;
            if ((r.flags & WAL_COEX_VF_UP) != 0)
                w |= bit(0);
            // The bits add up over the records of the MAC. One record that is up with peers (0x2)
            // and has traffic (0x80) gives 0x82, and 0x86 if a scan is on.
            if (r.vdev_state == WAL_COEX_VS_UP_PEERS)
                w |= bit(1);
            if (r.vdev_state == WAL_COEX_VS_UP)
                w |= bit(3);
            if (r.vdev_state == WAL_COEX_VS_OFFCHAN)
                w |= bit(4);
            if (r.num_peers != 0 && r.band == 0 && !r.offchan && r.conn == WAL_COEX_CONN_CONNECTING)
                w |= bit(5);
            if ((r.flags & WAL_COEX_VF_TRAFFIC) != 0)
                w |= bit(7);
        }
        const wal_coex_vdev_list &l46 = c->list[WAL_COEX_LIST_OP46];
        for (uint32_t i = 0; i < l46.count; i++) {
            const wal_coex_vdev_rec &r = c->vdev[l46.idx[i]];
            if (r.mac_id == m && (r.flags & WAL_COEX_VF_MAC_MOVE) != 0)
                w |= bit(8);
        }
        wal_coex_mac_state *ms = &c->mac[m];
        const uint32_t old = ms->wlan_state;
        if (m == mac) {
            // Assigned rather than merged, so bits whose cause has gone disappear, bit 6 included;
            // it is set again below if it still holds.
            ms->wlan_state = w | (scan ? bit(2) : 0u);
        } else {
            ms->wlan_state = (old & ~bit(2)) | (scan ? bit(2) : 0u);
        }
    }
    // Can be decided only after the loops, and needs at least one valid record, all of them
    // off-channel.
    if (any != 0 && all_off && mac < WAL_COEX_NUM_MACS)
        c->mac[mac].wlan_state |= bit(6);
    const uint32_t mb = mac < WAL_COEX_NUM_MACS ? (mac << 4 | c->mac[mac].band) : 0xFFu;
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "BTCOEX_DBG_MCI_2: wal_coex_reassess_wlanstate - [mac|band](0x%2x) state(0x%x)",
             mb,
             mac < WAL_COEX_NUM_MACS ? c->mac[mac].wlan_state : 0u);
}

// Returns the state of the first 2.4 GHz entry in the AP list, or 0xFFFF if there is none. GOs are
// kept in another list and are not considered.
uint32_t wal_coex_ap_2g_state(void)
{
    const wal_coex_dev *c = dev();
    if (c == nullptr)
        return 0xFFFFu;
    const wal_coex_vdev_list &l = c->list[WAL_COEX_LIST_AP];
    for (uint32_t i = 0; i < l.count; i++) {
        const wal_coex_vdev_rec &r = c->vdev[l.idx[i]];
        if (r.band == 0)
            return r.vdev_state;
    }
    return 0xFFFFu;
}

// Clears the vdev's bit in each of the AP state bitmaps. An index of 32 or more has no bit and
// changes nothing, but the line is logged all the same.
void UPDATE_SPECIFIC_AP_STATE(uint32_t vdev_index)
{
    wal_coex_dev *c = dev();
    if (c != nullptr && vdev_index < 32)
        for (uint32_t &bm : c->ap_state_bm)
            bm &= ~bit(vdev_index);
    WLAN_LOG(WAL_COEX_LOG_MODULE, WAL_COEX_LOG_INFO, "UPDATE_SPECIFIC_AP_STATE: connected:%u, behaviour:%u", 0u, 0u);
}

// Passes the stream count to vdevs that have peers and sit on 2.4 GHz, on MACs whose own band is
// also 2.4 GHz. The value is handed on unchecked.
void COEX_SET_NSS(uint32_t nss)
{
    wal_coex_dev *c = dev();
    if (c == nullptr)
        return;
    for (uint32_t m = 0; m < WAL_COEX_NUM_MACS; m++) {
        if (c->mac[m].band != 0)
            continue;
        for (uint32_t i = 0; i < c->num_vdev_recs && i < WAL_COEX_VDEV_RECS; i++) {
            const wal_coex_vdev_rec &r = c->vdev[i];
            if (!r.valid || r.mac_id != m || r.num_peers == 0 || r.band != 0)
                continue;
            if (c->ops.set_nss != nullptr)
                c->ops.set_nss(r.vdev_byte, nss);
            if (whal_coex_log_enable_get() != 0)
                WLAN_LOG(WAL_COEX_LOG_MODULE,
                         WAL_COEX_LOG_INFO,
                         "COEX_SET_NSS: VdevId(%u) NumStreams(%u)",
                         (uint32_t)r.vdev_byte,
                         nss);
        }
    }
}

void wlan_coex_vdev_notify(uint32_t vdev_id, uint32_t type, uint32_t op, uint32_t subop, wal_pdev *pdev, uint32_t mhz,
                           uint32_t num_peers, uint32_t phymode, uint32_t cfreq1)
{
    // Indexed by type: 0 start, 1 up, 2 down, 3 stopping. The range test below protects this table
    // as well as the record table.
    static const uint8_t kEvent[4] = {WAL_COEX_VE_START, WAL_COEX_VE_UP, WAL_COEX_VE_DOWN, WAL_COEX_VE_STOPPING};
    if (type >= 4 || vdev_id >= WAL_COEX_VDEV_RECS)
        return;
    wal_coex_vdev_handle h{(uint8_t)vdev_id, (uint8_t)vdev_id, pdev};
    // Zeroed, so the channel-only flag is clear and the events take their full paths.
    wal_coex_vdev_data d{};
    d.op = (uint8_t)op;
    d.subop = (uint8_t)subop;
    d.num_peers = (uint16_t)num_peers;
    // Frequencies are written low byte first, as desc_mhz reads them: a cfreq1 of 2422 (0x0976)
    // becomes 0x76, 0x09. Byte 8 holds the PHY mode from which afh_update works out the width.
    d.chan_desc[0] = (uint8_t)mhz;
    d.chan_desc[1] = (uint8_t)(mhz >> 8);
    d.chan_desc[2] = (uint8_t)cfreq1;
    d.chan_desc[3] = (uint8_t)(cfreq1 >> 8);
    d.chan_desc[8] = (uint8_t)phymode;
    WAL_COEX_VDEV_STATE(&h, kEvent[type], &d, nullptr);
}

void wlan_coex_vdev_conn_notify(uint32_t vdev_id, wal_pdev *pdev, uint32_t state)
{
    // States above connected are refused here, because conn_change would take them for a
    // disconnect.
    if (vdev_id >= WAL_COEX_VDEV_RECS || state > WAL_COEX_CONN_CONNECTED)
        return;
    wal_coex_vdev_handle h{(uint8_t)vdev_id, (uint8_t)vdev_id, pdev};
    WAL_COEX_VDEV_STATE(&h, WAL_COEX_VE_CONN, &state, nullptr);
}
