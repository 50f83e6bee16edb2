/*
 * Vdev start, up, down, stop and reconfig.
 *
 * The WLAN layer's vdev manager drives each vdev through
 *   start (bound to its MAC) -> up (joins or forms its BSS) -> down -> stop
 * and reprograms a started vdev with reconfig.  Everything here runs on
 * "WLAN BE", which owns the pdev's up counts, its first-HE-station record
 * and its interference state, so no lock is taken.  The MAC interrupt
 * handlers bound here run later on "WLAN RT0" and reach vdevs only through
 * event delivery.
 *
 * What these steps program:
 *  - a station's BSS slot 0 or 1 gets the slot's six MAC interrupts (start,
 *    reconfig) and loses them again at stop;
 *  - non-station vdevs share the pdev's group interrupt;
 *  - up takes the TSF id and BSS slot (tsf_alloc), writes the BSSID and
 *    association id, counts the vdev per type, applies the 2.4 GHz
 *    baseband workaround and starts interference detection for a lone
 *    5/6 GHz access point; down undoes it in reverse.
 *
 * The first started vdev of a pdev and the last stopped vdev of all pdevs
 * are announced to "WLAN_HIF" with message 59.
 *
 * Host input (BSSID, association id) is checked before anything changes
 * and refused with status 3.  A TID 29 that cannot be made for the
 * uplink-response peer skips that peer's scheduling with an error trace:
 * the vdev still comes up.
 */
#include "wal/wal_vdev.h"

#include <cstring>

#include "phy/phyrf_bb.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_init.h"
#include "sched/sched_algo.h"
#include "wal/wal_ast.h"
#include "wal/wal_beacon.h"
#include "wal/wal_concurrency.h"
#include "wal/wal_dev.h"
#include "wal/wal_intr.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_phy.h"
#include "wal/wal_phy_dev_hw.h"
#include "wal/wal_rx.h"
#include "wal/wal_soc.h"
#include "wal/wal_soc_dev_hw.h"
#include "wal/wal_spectral.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_bw_recipe.h"
#include "whal/whal_beacon.h"
#include "whal/whal_dev.h"
#include "whal/whal_intr.h"
#include "whal/whal_mac_cfg_ops.h"
#include "whal/whal_recv.h"
#include "whal/whal_tsf.h"
#include "whal/whal_xmit_control.h"

#define WAL_VDEV_UP_LOG_MODULE 5u
#define WAL_VDEV_UP_LOG_ERR 1u
#define WAL_VDEV_UP_LOG_INFO 3u

/* Pdev parameter set to 1 when a vdev takes the uplink-response role. */
#define WAL_VDEV_UL_RESP_PDEV_PARAM 52u

/* Receive-filter bits an access point sets while up. */
#define WAL_VDEV_RXF_AP 0x40u
// Added to 0x40 only for a vdev that carries flag BIT20; down tests the same flag before clearing
// it, so the flag must not change while the vdev is up.
#define WAL_VDEV_RXF_AP_BIT20 0x400u
#define WAL_VDEV_RXF_UL_RESP 0x800u
/* Beacon-control bit cleared for sub-type 6 access points. */
#define WAL_VDEV_BCN_CTRL_BIT6 (1u << 6)
/* bss_flags bits (in the first 16-bit unit, or the second for 19). */
#define WAL_VDEV_BSSF_UL_RESP (1u << 7)
// While this is set in bss_flags[0], down leaves the station's RSSI history, index, count and
// average as they are.
#define WAL_VDEV_BSSF_KEEP_RSSI (1u << 15)
// The flags are numbered across 16-bit units, so bit 19 lands in bss_flags[1] as bit 19 - 16 = 3,
// mask 0x8.
#define WAL_VDEV_BSSF_BIT19 (1u << (19 - 16))
/* Pdev intf_cap bit: interference detection wanted on 6 GHz. */
#define WAL_PDEV_INTF_CAP_6G (1u << 2)
/* Entries of the MAC's IBSS table written at IBSS up and down. */
#define WAL_VDEV_IBSS_TABLE_ENTRIES 21u
/* Uplink-response TID and the pdev/vdev parameters that select the role. */
#define WAL_VDEV_UL_RESP_TID 29u
#define WAL_VDEV_UL_RESP_VDEV_PARAM 27u
/* Vdev type that skips the baseband workaround. */
#define WAL_VDEV_TYPE_NO_BB_RESET 6u

/* ---- small helpers ------------------------------------------------------------ */

static uint32_t pidx(const wal_pdev *pdev)
{
    // A mac_id past the per-pdev arrays falls back to entry 0, which keeps the index into bss_id
    // in range.
    return pdev->mac_id < WAL_VDEV_MAX_PDEVS ? pdev->mac_id : 0;
}

// bss_id keeps one slot per pdev, and the entry is picked by the pdev the vdev is bound to now.
// vdev->pdev is dereferenced without a test, so callers check it first.
static uint32_t vdev_bss_slot(const wal_vdev *vdev)
{
    return vdev->bss_id[pidx(vdev->pdev)];
}

/* The vdev's channel: its BSS record's frequency, or the operating
 * channel of its pdev when the record carries none. */
static uint32_t vdev_chan_mhz(const wal_vdev *vdev)
{
    const uint32_t mhz = vdev->bss != nullptr ? vdev->bss->chan_freq : 0u;
    // Frequency 0 stands both for a missing BSS record and for a record without a channel.
    if (mhz == 0 && vdev->pdev != nullptr)
        return vdev->pdev->cur_chan.mhz;
    return mhz;
}

// Both ends are inclusive. The band starts above the 5920 MHz limit of in_5g_intf, so no frequency
// passes both tests: 5955 is 6 GHz only, 5180 is 5 GHz only, and 5921 to 5924 are neither.
static bool in_6g(uint32_t mhz)
{
    return mhz >= 5925 && mhz <= 7125;
}

static bool in_5g_intf(uint32_t mhz)
{
    return mhz >= 4900 && mhz <= 5920;
}

// Gives null for a pdev without a table as well as for an empty entry. The index is not checked
// here: callers loop below max_vdevs and test the result.
static wal_vdev *vdev_at(wal_pdev *pdev, uint32_t i)
{
    return pdev->vdev_table != nullptr ? (wal_vdev *)pdev->vdev_table[i] : nullptr;
}

/* The capability byte of a peer's data block; 0 when the peer has none. */
static uint8_t peer_cap(const wal_peer *peer)
{
    if (peer == nullptr)
        return 0;
    // The capability byte is not in the peer itself but in the cached data block found by its
    // software peer id. Returning 0 when any link is absent makes every capability mask test fail,
    // so callers need no checks of their own.
    qcache_peer *e = wal_get_qcache_peer(peer->sw_peer_id);
    if (e == nullptr || e->data == nullptr)
        return 0;
    return e->data[WAL_PEER_DATA_CAP_OFF];
}

/* BSSID and association id from the host: a BSSID is needed for every
 * type but monitor; stations and IBSS members cannot sit in a group
 * BSS. */
static bool host_bss_ok(const wal_vdev *vdev, const uint8_t *bssid, uint32_t assoc_id)
{
    // The id is in the low 14 bits. Bits 14 and 15 are let through and masked off by the callers,
    // while anything above bit 15 is refused: 0xC001 is taken as id 1, 0x10001 is rejected. The
    // test comes before the type checks, so it binds monitor vdevs too.
    if ((assoc_id & 0x3FFFu) > WAL_VDEV_MAX_ASSOC_ID || (assoc_id & ~0xFFFFu) != 0)
        return false;
    // A monitor vdev may therefore pass with a null BSSID, and code that runs for that type must
    // not read through the pointer.
    if (vdev->vdev_type == WAL_VDEV_TYPE_MONITOR)
        return true;
    if (bssid == nullptr)
        return false;
    // Bit 0 of the first octet marks a group address: one starting 01 is refused, one starting 02
    // is accepted.
    if ((vdev->vdev_type == WAL_VDEV_TYPE_STA || vdev->vdev_type == WAL_VDEV_TYPE_IBSS) && (bssid[0] & 1u))
        return false;
    return true;
}

// Reads the filter, changes the given bits and writes it back, so bits that belong to other users
// survive. With 0x441 in the filter, turning 0x40 off writes 0x401.
static void rx_filter_bits(wal_pdev *pdev, uint32_t bits, bool on)
{
    const uint32_t cur = whal_recv_get_rx_filter(pdev->whal);
    whal_recv_update_rx_filter(pdev->whal, on ? (cur | bits) : (cur & ~bits));
}

/* BSSID and association id of a BSS slot; a vdev without a slot has
 * nothing to program. */
static void bss_slot_write(wal_pdev *pdev, uint32_t slot, const uint8_t *bssid, uint32_t aid)
{
    if (slot < WAL_NUM_BSS_SLOTS)
        whalWriteBssidAssocid(pdev->whal, slot, bssid, aid);
}

// Sends to the thread with id 0 and passes the calling thread's id as the first argument. When no
// such thread exists the message is dropped silently.
static void first_last_msg(void)
{
    cmnos_thread_blk *t = cmnos_thread_get_by_id(0);
    if (t != nullptr)
        cmnos_thread_msg_send(t, WAL_VDEV_FIRST_LAST_MSG_ID, cmnos_thread_get_current_id(), 0, 0, 0);
}

// Counts by the STARTED flag, so start sets the flag and stop clears it before asking; the result
// then already reflects the vdev being handled.
static uint32_t started_on(wal_pdev *pdev)
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < pdev->max_vdevs; i++) {
        wal_vdev *v = vdev_at(pdev, i);
        if (v != nullptr && (v->flags & WAL_VDEV_FLAG_STARTED))
            n++;
    }
    return n;
}

/* ---- station interrupt sets ---------------------------------------------------- */

template <uint32_t EVT, uint32_t SLOT>
static uint32_t sta_slot_isr(wal_pdev *pdev, uint32_t first)
{
    (void)first;
    // A handler receives just the pdev and an interrupt value, so the event and slot are fixed as
    // template arguments and each table entry becomes a function of its own.
    return wal_vdev_sta_slot_broadcast(pdev, EVT, SLOT);
}

// The beacon-miss role goes through the delay routine with its slot instead of being broadcast as
// an event at once.
template <uint32_t SLOT>
static uint32_t sta_hwbmiss_isr(wal_pdev *pdev, uint32_t first)
{
    (void)first;
    return wal_vdev_sta_hwbmiss_delay(pdev, SLOT);
}

// Takes no slot, so both columns of the table can share it.
static uint32_t sta_all_isr(wal_pdev *pdev, uint32_t first)
{
    (void)first;
    return wal_vdev_sta_broadcast_all(pdev);
}

// Handler of the one interrupt that non-station vdevs share. wal_vdev_up registers it and
// wal_vdev_stop masks it when the pdev has no started vdev left.
static uint32_t group_isr(wal_pdev *pdev, uint32_t first)
{
    (void)first;
    return wal_vdev_group_event_broadcast(pdev);
}

/* One role of a slot's set: its MAC bit on slot 0 and 1 and the handler. */
struct sta_intr_role {
    // Both arrays are indexed by slot, so a slot must be 0 or 1 before it reaches them.
    uint32_t bit[2];
    wal_pdev_intr_hdlr_t hdlr[2];
};

// These values index g_sta_roles, so the order here must match the order of its rows. The numbers
// in the names are event values, not MAC bits: ROLE_0x1000 is raised by MAC bit 0x400 on slot 0
// and 0x01000000 on slot 1.
enum { ROLE_0x10, ROLE_0x8, ROLE_BMISS, ROLE_0x1000, ROLE_0x2000, ROLE_ALL, ROLE_COUNT };

// All twelve MAC bits differ, so switching one slot's set on or off leaves the other slot's
// interrupts alone. A new row needs bits that no other row uses.
static const sta_intr_role g_sta_roles[ROLE_COUNT] = {
    {{0x80u, 0x00800000u}, {sta_slot_isr<0x10u, 0>, sta_slot_isr<0x10u, 1>}},
    {{0x8000u, 0x00040000u}, {sta_slot_isr<0x8u, 0>, sta_slot_isr<0x8u, 1>}},
    {{0x40u, 0x00400000u}, {sta_hwbmiss_isr<0>, sta_hwbmiss_isr<1>}},
    {{0x400u, 0x01000000u}, {sta_slot_isr<0x1000u, 0>, sta_slot_isr<0x1000u, 1>}},
    {{0x2000u, 0x02000000u}, {sta_slot_isr<0x2000u, 0>, sta_slot_isr<0x2000u, 1>}},
    {{0x20000u, 0x00100000u}, {sta_all_isr, sta_all_isr}},
};

// Switches one role of one slot. The slot is not checked here, so callers must rule out values
// above 1.
static void sta_role_set(wal_pdev *pdev, uint32_t role, uint32_t slot, bool on)
{
    const sta_intr_role &r = g_sta_roles[role];
    if (on) {
        // The handler is registered before the bit is enabled, so an interrupt that fires at once
        // already finds it.
        wal_pdev_register_intr_handler(pdev, r.bit[slot], r.hdlr[slot]);
        whal_intr_enable(pdev->whal, r.bit[slot]);
    } else {
        // Only the enable bit is taken away; the handler stays registered, and a later enable
        // registers it again.
        whal_intr_disable(pdev->whal, r.bit[slot]);
    }
}

static void sta_intr_set(wal_pdev *pdev, uint32_t slot, bool on)
{
    // The role table has columns for slots 0 and 1 only. A station with any other slot value gets
    // no MAC interrupts and nothing is changed.
    if (slot > 1)
        return;
    for (uint32_t role = 0; role < ROLE_COUNT; role++)
        sta_role_set(pdev, role, slot, on);
}

// The caller names the slot, which need not be the one recorded in the vdev; the vdev only
// supplies the pdev.
void wal_vdev_sta_intr_set(wal_vdev *vdev, uint32_t slot, uint32_t on)
{
    if (vdev != nullptr && vdev->pdev != nullptr)
        sta_intr_set(vdev->pdev, slot, on != 0);
}

// Switches two of the six roles and leaves the other four as they were, on the vdev's own slot.
// For example, arguments 1 and 0 on slot 1 enable 0x01000000 and disable 0x02000000.
void wal_vdev_sta_intr_config(wal_vdev *vdev, uint32_t on_0x1000, uint32_t on_0x2000)
{
    if (vdev == nullptr || vdev->pdev == nullptr)
        return;
    const uint32_t slot = vdev_bss_slot(vdev);
    if (slot > 1)
        return;
    sta_role_set(vdev->pdev, ROLE_0x1000, slot, on_0x1000 != 0);
    sta_role_set(vdev->pdev, ROLE_0x2000, slot, on_0x2000 != 0);
}

/* ---- start ---------------------------------------------------------------------- */

uint32_t wal_vdev_start(wal_vdev *vdev)
{
    if (vdev == nullptr || vdev->pdev == nullptr)
        return WAL_VDEV_E_BADARG;
    wal_pdev *pdev = vdev->pdev;
    WLAN_LOG(WAL_VDEV_UP_LOG_MODULE, WAL_VDEV_UP_LOG_INFO, "wal_vdev_start vdev_id %d vdev_type %d vdev's mac %dbss_peer %d",
             vdev->vdev_id, vdev->vdev_type, vdev->pdev_id, (uint32_t)(uintptr_t)vdev->bss_peer);

    if (vdev->vdev_type == WAL_VDEV_TYPE_STA)
        sta_intr_set(pdev, vdev_bss_slot(vdev), true);

    // Must be set before started_on is asked below, because this vdev has to be in the count.
    vdev->flags |= WAL_VDEV_FLAG_STARTED;
    wal_pdev_chan_segments_update(pdev, nullptr);
    // A migrating vdev keeps its scheduler and BSS parameters across the start. bss_tail below is
    // cleared either way.
    if (vdev->migrating != 1) {
        if (vdev->sched != nullptr)
            vdev->sched->sched_param83 = 0;
        if (vdev->bss != nullptr)
            vdev->bss->bss_param84 = 0;
    }
    if (vdev->bss != nullptr)
        vdev->bss->bss_tail = 0;

    // The count includes this vdev, so 1 means that no other vdev of the pdev is started. Vdevs on
    // other pdevs play no part here, unlike in wal_vdev_stop.
    if (started_on(pdev) == 1)
        first_last_msg();
    return WAL_VDEV_OK;
}

/* ---- up --------------------------------------------------------------------------- */

/* Interference detection settings for the pdev's current channel; the
 * detection state starts afresh. */
static void awgn_config(wal_pdev *pdev)
{
    // The mode table turns the channel's PHY mode into a bandwidth value, which is stored for the
    // detector and also indexes the class words printed below.
    const uint32_t bw = whal_xmit_mode_table_lookup(pdev->cur_chan.phy_mode);
    // Runs ahead of the assignments, so nothing it resets can undo them.
    wal_pdev_intf_reset(pdev);
    pdev->awgn_bw = (uint8_t)bw;
    pdev->awgn_state = 0x55;
    pdev->awgn_cfg_word = g_wal_awgn_cfg_word;
    memcpy(pdev->awgn_cfg, g_wal_awgn_det_cfg, sizeof(pdev->awgn_cfg));
    WLAN_LOG(WAL_VDEV_UP_LOG_MODULE, WAL_VDEV_UP_LOG_INFO,
             "AWGN_INT_DBG bw = 0x%x ed = 0x%x gi = 0x%x tx_rx_prop = %d ed_thres_1 = %d ed_thres_2 = %d\n", bw,
             g_wal_awgn_class_words[bw][0], g_wal_awgn_class_words[bw][1], pdev->awgn_cfg[3], pdev->awgn_cfg[0],
             pdev->awgn_cfg[1]);
}

static void up_access_point(wal_vdev *vdev, wal_pdev *pdev, const uint8_t *bssid, uint32_t aid)
{
    // Two cases lead to the clear: flag BIT25 alone, or flag BIT20 together with a second chain
    // byte of 2. BIT20 with any other chain byte leaves the beacon-control bit alone.
    if ((vdev->flags & WAL_VDEV_FLAG_BIT25) || ((vdev->flags & WAL_VDEV_FLAG_BIT20) && vdev->chain_bytes[1] == 2))
        whal_beacon_ctrl_clear(pdev->whal, WAL_VDEV_BCN_CTRL_BIT6);
    if (vdev->flags & WAL_VDEV_FLAG_BIT20)
        rx_filter_bits(pdev, WAL_VDEV_RXF_AP_BIT20, true);
    rx_filter_bits(pdev, WAL_VDEV_RXF_AP, true);
    wal_tsf_pairing_update(pdev);
    // An access point on slot 1 does not get its BSSID and association id written here.
    if (vdev_bss_slot(vdev) != 1)
        bss_slot_write(pdev, vdev_bss_slot(vdev), bssid, aid);
    if (vdev->subtype == 3) {
        // The local clock and the vdev's TSF are read back to back, so the pair relates the two
        // time bases at the moment of up. It needs the TSF id, which wal_vdev_up has taken by now.
        vdev->up_time_us = cmnos_time_us();
        vdev->up_tsf = wal_vdev_get_bss_tsf64(vdev);
    }
    if (vdev->bss != nullptr && (vdev->bss->bss_flags[0] & WAL_VDEV_BSSF_COLOR)) {
        // Slots above 3 are folded onto 3, so slot 2 stays 2 and slot 5 becomes 3. The station
        // path folds them onto 0 instead.
        const uint32_t slot = vdev_bss_slot(vdev) < 3 ? vdev_bss_slot(vdev) : 3;
        whal_bss_color_cfg(pdev->whal, slot, vdev->bss->bss_color, vdev->rssi_beacon, vdev->rssi_beacon);
    }
}

static void ibss_table_write(wal_pdev *pdev, bool valid)
{
    for (uint32_t i = 0; i < WAL_VDEV_IBSS_TABLE_ENTRIES; i++) {
        // Each entry starts from its present contents, so only the IBSS bit changes; an entry that
        // cannot be read starts from zeros.
        whal_ibss_entry e = {};
        if (const whal_ibss_entry *cur = whal_ibss_table_get(pdev->whal, i))
            e = *cur;
        e.ctrl = valid ? (e.ctrl | WHAL_IBSS_ENTRY_IBSS) : (e.ctrl & ~WHAL_IBSS_ENTRY_IBSS);
        whal_ibss_table_write(pdev->whal, i, &e, 0);
    }
}

// Shared by stations and IBSS members. The slot, association id and receive filter are common; an
// IBSS vdev then returns early, so the colour and address-table steps at the end are for stations
// alone.
static void up_sta_ibss(wal_vdev *vdev, wal_pdev *pdev, const uint8_t *bssid, uint32_t aid)
{
    const uint32_t slot = vdev_bss_slot(vdev);
    bss_slot_write(pdev, slot, bssid, aid);
    vdev->assoc_id = (uint16_t)aid;
    whal_tsf_sync_pulse(pdev->whal, slot);
    // A suspended vdev leaves the receive filter untouched.
    if (!vdev->suspended)
        wal_vdev_rx_filter_update(vdev, 1);

    if (vdev->vdev_type == WAL_VDEV_TYPE_IBSS) {
        // Peers of a migrating vdev keep their address entries. Otherwise each peer that has an
        // entry is pointed at the new BSSID; index 0xFFFF means it has none.
        if (vdev->migrating != 1)
            for (wal_peer *p = vdev->peer_head; p != nullptr; p = p->next)
                if (p->ast_index != 0xFFFFu)
                    wal_peer_set_addr_type(p, WAL_PEER_ADDR_TYPE_A, bssid);
        // The pointer cannot be null here: host_bss_ok refuses a missing BSSID for an IBSS vdev
        // before anything is programmed.
        memcpy(vdev->bssid, bssid, sizeof(vdev->bssid));
        wal_tsf_pairing_update(pdev);
        // The last argument tells TSF 1 from the rest: id 1 gives 1, any other id gives 0.
        whal_tsf_mode_set(pdev->whal, WHAL_TSF_OP_IBSS_UP, vdev->tsf_id == 1 ? 1u : 0u);
        ibss_table_write(pdev, true);
        return;
    }
    // A proxy station stops here, with its slot and filter programmed but no BSS colour and no
    // entries for the transmitted BSSID.
    if (vdev->flags & WAL_VDEV_FLAG_PROXY_STA)
        return;
    if (vdev->bss != nullptr && (vdev->bss->bss_flags[0] & WAL_VDEV_BSSF_COLOR))
        whal_bss_color_cfg(pdev->whal, slot > 3 ? 0u : slot, vdev->bss->bss_color, vdev->rssi_beacon,
                           vdev->rssi_beacon);
    wal_peer *bp = vdev->bss_peer;
    // A profile count or index of zero skips the extra entries, as does a vdev without a BSS peer.
    if (bp == nullptr || vdev->profile_num == 0 || vdev->profile_idx == 0)
        return;
    /* The transmitted BSSID of a multiple-BSSID set reaches this station's
     * BSS peer too. */
    for (uint32_t flags : {WAL_VDEV_AST_TRANS_BSSID_A, WAL_VDEV_AST_TRANS_BSSID_B}) {
        uint16_t idx = 0xFFFF;
        // The two entries are tried independently. A failure is only logged, so it neither stops
        // the second attempt nor makes the up fail.
        const uint32_t st = wal_ast_alloc_entry(pdev, vdev->trans_bssid, bp->sw_peer_key, &idx, bp->sw_peer_id, flags);
        if (st != 0)
            WLAN_LOG(WAL_VDEV_UP_LOG_MODULE, WAL_VDEV_UP_LOG_ERR,
                     "wal_vdev_up: vdev_id %d trans_bssid ast flags 0x%x status %d", vdev->vdev_id, flags, st);
    }
}

/* A station that may answer uplink triggers for the pdev.  `up` says
 * whether the vdev must already be up (the one being brought up is not
 * yet). */
static bool ul_resp_candidate(const wal_vdev *v, bool up)
{
    // Suspended stations, those of subtype 2 and those without a BSS peer are ruled out, so code
    // that works on a chosen vdev may use its bss_peer without a null check.
    if (v->vdev_type != WAL_VDEV_TYPE_STA || v->subtype == 2 || v->bss_peer == nullptr || v->suspended)
        return false;
    if (!(v->flags & WAL_VDEV_FLAG_STARTED) || (up && !(v->flags & WAL_VDEV_FLAG_UP)))
        return false;
    return (peer_cap(v->bss_peer) & WAL_PEER_CAP_UL_RESP) != 0;
}

// The holder is found by the flag in its BSS record. The vdev's up state is not looked at, because
// the flag stays set through down and is removed in wal_vdev_stop.
static bool ul_resp_held(wal_pdev *pdev)
{
    for (uint32_t i = 0; i < pdev->max_vdevs; i++) {
        wal_vdev *v = vdev_at(pdev, i);
        if (v != nullptr && v->bss != nullptr && (v->bss->bss_flags[0] & WAL_VDEV_BSSF_UL_RESP))
            return true;
    }
    return false;
}

/* The uplink-response peer's TID 29 and its scheduling.  A TID that
 * cannot be made leaves the peer unscheduled: the vdev still comes up and
 * the failure goes to the error trace. */
static void ul_resp_peer_setup(wal_pdev *pdev, wal_vdev *v)
{
    wal_peer *peer = v->bss_peer;
    // The filter bit and the two OMI settings are applied before the scheduling test, so they hold
    // even when the peer is not scheduled below.
    rx_filter_bits(pdev, WAL_VDEV_RXF_UL_RESP, true);
    wal_tx_omi_config(peer, pdev, 3, 0, 1);
    wal_tx_omi_config(peer, pdev, 4, 0, 1);
    WLAN_LOG(WAL_VDEV_UP_LOG_MODULE, WAL_VDEV_UP_LOG_INFO,
             "pdev(%x)peer %x,vdev-up for tidLen update,refcnt=%x,htc=%x,remap=%x,security=%x is_master=%x",
             pdev->mac_id, peer->sw_peer_id, 0, 0, 0, 0, 0);
    // Goes on when the peer's queue is already scheduled, or when the firmware mode is 1 and the
    // pdev's role request is pending; otherwise no TID is made.
    if (!wal_tx_txq_is_scheduled(peer, pdev) && !(platform_get_fw_mode() == 1 && pdev->ul_resp_pending))
        return;
    wal_tid *tid = nullptr;
    const uint32_t st = ar_wal_peer_alloc_tid_with_flags(peer, WAL_VDEV_UL_RESP_TID, &tid, 0);
    // Both the status and the pointer are tested, because the trigger below carries the TID and is
    // sent on it.
    if (st != WAL_TID_ALLOC_OK || tid == nullptr) {
        WLAN_LOG(WAL_VDEV_UP_LOG_MODULE, WAL_VDEV_UP_LOG_ERR,
                 "wal_vdev_up: ul_resp tid %d alloc failed peer_id %d status %d, not scheduled",
                 WAL_VDEV_UL_RESP_TID, peer->sw_peer_id, st);
        cmnos_error_trace_record();
        return;
    }
    const sched_trigger_msg trig = {peer->sw_peer_id, (uint8_t)WAL_VDEV_UL_RESP_TID, 0, tid, 0};
    sched_algo_send_trigger(tid, &trig);
}

// Gives the uplink-response role to at most one station of the pdev, and only while a request is
// pending. The holder need not be the vdev that is coming up.
static void up_ul_resp(wal_vdev *vdev, wal_pdev *pdev)
{
    if (!pdev->ul_resp_pending || ul_resp_held(pdev))
        return;
    wal_vdev *chosen = nullptr;
    // Stations that are already up win, lowest table index first. If vdevs 1 and 3 qualify while
    // vdev 0 comes up, vdev 1 gets the role.
    for (uint32_t i = 0; i < pdev->max_vdevs && chosen == nullptr; i++) {
        wal_vdev *v = vdev_at(pdev, i);
        if (v != nullptr && ul_resp_candidate(v, true))
            chosen = v;
    }
    // The vdev coming up has no UP flag yet on its first up, so the loop passes over it and it is
    // tried here without that condition.
    if (chosen == nullptr && ul_resp_candidate(vdev, false))
        chosen = vdev;
    if (chosen == nullptr)
        return;
    wal_pdev_set_param(pdev, WAL_VDEV_UL_RESP_PDEV_PARAM, 1);
    wal_vdev_set_param(chosen, WAL_VDEV_UL_RESP_VDEV_PARAM, 1);
    config_ul_resp(pdev, chosen, 1);
    // This is the mark ul_resp_held looks for; without it the next vdev up would run the selection
    // again.
    if (chosen->bss != nullptr)
        chosen->bss->bss_flags[0] |= WAL_VDEV_BSSF_UL_RESP;
    // The peer is set up only if config_ul_resp really made it the pdev's uplink-response peer.
    if (wal_tx_ul_resp_peer_get(pdev) == chosen->bss_peer)
        ul_resp_peer_setup(pdev, chosen);
}

/* The 2.4 GHz baseband workaround and the first HE station record. */
static void up_he_and_bb(wal_vdev *vdev, wal_pdev *pdev)
{
    const bool low_band = pdev->cur_chan.mhz < WAL_CHAN_5G_FIRST_MHZ;
    // 0xFF in the record means that no HE station holds it, so the hook runs for the first such
    // station only. Later ones leave the record alone until down releases it.
    if (vdev->vdev_type == WAL_VDEV_TYPE_STA && (peer_cap(vdev->bss_peer) & WAL_PEER_CAP_HE_ANY) &&
        pdev->first_he_sta_vdev_id == 0xFF) {
        if (low_band)
            phyrf_reset_BbResetCmd505_k10(pdev->phy);
        whal_reset_hook(pdev->whal);
        pdev->first_he_sta_vdev_id = (uint8_t)vdev->vdev_id;
    }
    // Runs for each up on the low band, not just the first HE station. A first HE station at 2412
    // MHz thus gets the baseband reset before the hook and again here.
    if (vdev->vdev_type != WAL_VDEV_TYPE_NO_BB_RESET && low_band)
        phyrf_reset_BbResetCmd505_k10(pdev->phy);
}

// Relies on the counts already including this vdev, so wal_vdev_up calls it after the counting
// step.
static void up_interference(wal_vdev *vdev, wal_pdev *pdev)
{
    const uint32_t mhz = vdev_chan_mhz(vdev);
    // Set only when this is the one vdev up on the pdev. down_interference clears it once no vdev
    // is up on 6 GHz.
    if (in_6g(mhz) && pdev->vdev_up_total == 1 && (pdev->intf_cap & WAL_PDEV_INTF_CAP_6G))
        pdev->six_ghz_flag = 1;
    const uint32_t aps = pdev->vdev_up_cnt[WAL_VDEV_TYPE_AP];
    const uint32_t stas = pdev->vdev_up_cnt[WAL_VDEV_TYPE_STA];
    // On 6 GHz one access point, or the flag, is enough, whatever stations are up. On 5 GHz a
    // station rules detection out: one access point at 5180 MHz starts it alone, but not beside a
    // station.
    if (!((in_6g(mhz) && (aps == 1 || pdev->six_ghz_flag)) || (in_5g_intf(mhz) && aps == 1 && stas == 0)))
        return;
    awgn_config(pdev);
    wal_pdev_awgn_timer_ctl(pdev, 0, 1, 0);
    WLAN_LOG(WAL_VDEV_UP_LOG_MODULE, WAL_VDEV_UP_LOG_INFO,
             "AWGN_INT_DBG/OBSS_INT_DBG vdev_up: type AWGN/OBSS Timer initialised pdev_id = %d vdev_id = %d",
             pdev->mac_id, vdev->vdev_id);
}

// Value for the log lines only; 255 is printed for a type that has no counter of its own.
static uint32_t cnt_per_opmode(const wal_vdev *vdev, const wal_pdev *pdev)
{
    return vdev->vdev_type < WAL_VDEV_UP_COUNT_TYPES ? pdev->vdev_up_cnt[vdev->vdev_type] : 255u;
}

uint32_t wal_vdev_up(wal_vdev *vdev, const uint8_t *bssid, uint32_t assoc_id)
{
    // All checks are made before the chain hook and the TSF allocation, so a refused call leaves
    // the vdev and the hardware as they were.
    if (vdev == nullptr || vdev->pdev == nullptr || !host_bss_ok(vdev, bssid, assoc_id))
        return WAL_VDEV_E_BADARG;
    wal_pdev *pdev = vdev->pdev;
    // Drops the two top bits that host_bss_ok tolerates: 0xC005 becomes 5.
    const uint32_t aid = assoc_id & 0x3FFFu;

    if (pdev->vdev_chain_hook != nullptr)
        pdev->vdev_chain_hook(pdev, (int32_t)vdev->vdev_type);
    if (vdev->subtype == 2) {
        /* The vdev's TSF runs on across the new TSF id without a jump. */
        const uint64_t before = wal_vdev_get_bss_tsf64(vdev);
        tsf_alloc(pdev, vdev);
        const uint64_t after = wal_vdev_get_bss_tsf64(vdev);
        // The arithmetic is unsigned and wraps, so the sum is the value read before the allocation
        // even when the new timer was ahead: with 1000 before and 5000 after, the difference wraps
        // and 1000 is written.
        whal_tsf_set(pdev->whal, vdev->tsf_id, after + (before - after));
    } else {
        tsf_alloc(pdev, vdev);
    }
    if (vdev->vdev_type != WAL_VDEV_TYPE_STA) {
        // As with the station roles, the handler goes in before the enable. Repeating this for a
        // second non-station vdev installs the same handler again.
        wal_pdev_register_intr_handler(pdev, WAL_VDEV_GROUP_INTR, group_isr);
        whal_intr_enable(pdev->whal, WAL_VDEV_GROUP_INTR);
    }

    // The TSF id and BSS slot have to be taken by now, since the branches program the slot. Access
    // points and monitors never go through the uplink-response selection.
    switch (vdev->vdev_type) {
    case WAL_VDEV_TYPE_MONITOR:
        wal_rx_monitor_vdev_up(pdev);
        break;
    case WAL_VDEV_TYPE_AP:
        up_access_point(vdev, pdev, bssid, aid);
        break;
    case WAL_VDEV_TYPE_STA:
    case WAL_VDEV_TYPE_IBSS:
        up_sta_ibss(vdev, pdev, bssid, aid);
        up_ul_resp(vdev, pdev);
        break;
    default:
        up_ul_resp(vdev, pdev);
        break;
    }

    // An up on a vdev that is already up, for instance with a new BSSID, programs the hardware
    // again but is counted once. Down takes away one count, so this guard keeps the two in
    // balance.
    if (!(vdev->flags & WAL_VDEV_FLAG_UP)) {
        if (vdev->vdev_type < WAL_VDEV_UP_COUNT_TYPES)
            pdev->vdev_up_cnt[vdev->vdev_type]++;
        pdev->vdev_up_total++;
        vdev->flags |= WAL_VDEV_FLAG_UP;
    }

    up_he_and_bb(vdev, pdev);
    WLAN_LOG(WAL_VDEV_UP_LOG_MODULE, WAL_VDEV_UP_LOG_INFO,
             "wal_vdev_up: pdev_id %d vdev_id %d, vdev_type %d flags 0x%x cnt_per_opmode %d", pdev->mac_id,
             vdev->vdev_id, vdev->vdev_type, vdev->flags, cnt_per_opmode(vdev, pdev));
    up_interference(vdev, pdev);

    // The total already includes this vdev, so this runs from the second one on.
    if (pdev->vdev_up_total > 1)
        wal_rx_multi_vdev_update(pdev);
    if (vdev->vdev_type == WAL_VDEV_TYPE_AP && vdev->hw_beacon)
        whal_beacon_hw_enable(pdev->whal, 1);
    WLAN_LOG(WAL_VDEV_UP_LOG_MODULE, WAL_VDEV_UP_LOG_INFO,
             "TSF_FR: wal_vdev_up: wal_pdev_time_sync_update_tsf_offsets");
    wal_pdev_tsf_resync(pdev, vdev->tsf_id);
    // Sent when this is the only access point up; down_access_point sends the matching 0 after the
    // last one has gone.
    if (vdev->vdev_type == WAL_VDEV_TYPE_AP && pdev->vdev_up_cnt[WAL_VDEV_TYPE_AP] == 1)
        wal_vdev_wifiradar_notify(pdev, 1);
    return WAL_VDEV_OK;
}

/* ---- down ------------------------------------------------------------------------- */

static const uint8_t k_zero_bssid[6] = {};

static void down_sta_ibss(wal_vdev *vdev, wal_pdev *pdev)
{
    // Needs the slot the vdev still holds, which is why wal_vdev_down calls tsf_free only after
    // this.
    bss_slot_write(pdev, vdev_bss_slot(vdev), k_zero_bssid, 0);
    wal_vdev_rx_filter_update(vdev, 0);
    // The history survives either by the flag in the BSS record or because the vdev is migrating
    // and will go on using it.
    const bool keep = (vdev->bss != nullptr && (vdev->bss->bss_flags[0] & WAL_VDEV_BSSF_KEEP_RSSI)) ||
                      vdev->migrating == 1;
    if (!keep && vdev->stats != nullptr) {
        memset(vdev->stats->rssi_hist, 0, sizeof(vdev->stats->rssi_hist));
        vdev->stats->rssi_idx = 0;
        vdev->stats->rssi_count = 0;
        vdev->stats->rssi_avg = 0;
    }
    if (vdev->vdev_type == WAL_VDEV_TYPE_IBSS) {
        ibss_table_write(pdev, false);
        wal_tsf_pairing_update(pdev);
    }
}

static void down_access_point(wal_vdev *vdev, wal_pdev *pdev)
{
    // wal_vdev_down has already taken this vdev out of the count, so zero means it was the last
    // access point. While another is up, the shared receive-filter bit stays set.
    if (pdev->vdev_up_cnt[WAL_VDEV_TYPE_AP] == 0) {
        rx_filter_bits(pdev, WAL_VDEV_RXF_AP, false);
        wal_tsf_pairing_update(pdev);
        bss_slot_write(pdev, vdev_bss_slot(vdev), k_zero_bssid, 0);
        wal_vdev_wifiradar_notify(pdev, 0);
    }
    if (vdev->flags & WAL_VDEV_FLAG_BIT20)
        rx_filter_bits(pdev, WAL_VDEV_RXF_AP_BIT20, false);
    vdev->flags &= ~WAL_VDEV_FLAG_BIT18;
}

// Looks at the vdevs that remain up. The caller must have cleared this vdev's UP flag, or it would
// count itself and detection would never end.
static void down_interference(wal_vdev *vdev, wal_pdev *pdev)
{
    uint32_t up_6g = 0, up_intf = 0;
    for (uint32_t i = 0; i < pdev->max_vdevs; i++) {
        wal_vdev *v = vdev_at(pdev, i);
        if (v == nullptr || !(v->flags & WAL_VDEV_FLAG_UP))
            continue;
        const uint32_t mhz = vdev_chan_mhz(v);
        up_6g += in_6g(mhz) ? 1u : 0u;
        // One span covers both bands and the few MHz between them, so detection stays on while any
        // vdev is up anywhere from 4900 to 7125 MHz.
        up_intf += (mhz >= 4900 && mhz <= 7125) ? 1u : 0u;
    }
    if (in_6g(vdev_chan_mhz(vdev)) && up_6g == 0 && (pdev->intf_cap & WAL_PDEV_INTF_CAP_6G))
        pdev->six_ghz_flag = 0;
    // The first call serves as a query: only if it returns nonzero is the second made, with the
    // first argument 0, to clear the timer.
    if (up_intf == 0 && wal_pdev_awgn_timer_ctl(pdev, 1, 0, 0)) {
        wal_pdev_awgn_timer_ctl(pdev, 0, 0, 0);
        WLAN_LOG(WAL_VDEV_UP_LOG_MODULE, WAL_VDEV_UP_LOG_INFO,
                 "AWGN_INT_DBG/OBSS_INT_DBG vdev_down clearing timer handler pdev_id - %d vdev_id - %d",
                 pdev->mac_id, vdev->vdev_id);
    }
}

uint32_t wal_vdev_down(wal_vdev *vdev)
{
    if (vdev == nullptr || vdev->pdev == nullptr)
        return WAL_VDEV_E_BADARG;
    wal_pdev *pdev = vdev->pdev;
    WLAN_LOG(WAL_VDEV_UP_LOG_MODULE, WAL_VDEV_UP_LOG_INFO,
             "wal_vdev_down pdev_id %d vdev_id %d vdev_type %d flags 0x%x cnt_per_opmode %d", pdev->mac_id,
             vdev->vdev_id, vdev->vdev_type, vdev->flags, cnt_per_opmode(vdev, pdev));
    // A second down, or one without an up, changes nothing, so the counts cannot be lowered twice
    // for one vdev.
    if (!(vdev->flags & WAL_VDEV_FLAG_UP))
        return WAL_VDEV_OK;

    // The test against zero keeps the unsigned counter from wrapping to a huge value.
    if (vdev->vdev_type < WAL_VDEV_UP_COUNT_TYPES && pdev->vdev_up_cnt[vdev->vdev_type] > 0)
        pdev->vdev_up_cnt[vdev->vdev_type]--;
    if (pdev->vdev_up_total > 0)
        pdev->vdev_up_total--;
    // Cleared before the per-type steps, because the scans further down must no longer see this
    // vdev as up.
    vdev->flags &= ~WAL_VDEV_FLAG_UP;

    switch (vdev->vdev_type) {
    case WAL_VDEV_TYPE_STA:
    case WAL_VDEV_TYPE_IBSS:
        down_sta_ibss(vdev, pdev);
        break;
    case WAL_VDEV_TYPE_MONITOR:
        pdev->monitor_byte = 0;
        break;
    case WAL_VDEV_TYPE_AP:
        down_access_point(vdev, pdev);
        break;
    default:
        break;
    }

    const bool low_band = pdev->cur_chan.mhz < WAL_CHAN_5G_FIRST_MHZ;
    // The cast matches the one made when the id was stored. Setting 0xFF again lets the next HE
    // station that comes up take the record.
    if (pdev->first_he_sta_vdev_id == (uint8_t)vdev->vdev_id) {
        if (low_band)
            phyrf_reset_BbResetCmd505_k10(pdev->phy);
        whal_reset_hook(pdev->whal);
        pdev->first_he_sta_vdev_id = 0xFF;
    }
    if (vdev->vdev_type != WAL_VDEV_TYPE_NO_BB_RESET && low_band)
        phyrf_reset_BbResetCmd505_k10(pdev->phy);

    // A migrating vdev keeps bit 19 of its BSS flags.
    if (vdev->migrating != 1 && vdev->bss != nullptr)
        vdev->bss->bss_flags[1] &= (uint16_t)~WAL_VDEV_BSSF_BIT19;
    // Up passes the vdev's type to this hook; -1 marks a down.
    if (pdev->vdev_chain_hook != nullptr)
        pdev->vdev_chain_hook(pdev, -1);
    // Comes after the per-type steps, which still use the slot, and before the interference scan,
    // which goes by flags and frequencies.
    tsf_free(pdev, vdev);
    down_interference(vdev, pdev);

    // With a single vdev left, its multicast filter is programmed again, provided it is a station
    // or of type OTHER and bit 0 of its time record's flags is set.
    if (pdev->vdev_up_total == 1) {
        for (uint32_t i = 0; i < pdev->max_vdevs; i++) {
            wal_vdev *v = vdev_at(pdev, i);
            if (v != nullptr && (v->flags & WAL_VDEV_FLAG_UP) &&
                (v->vdev_type == WAL_VDEV_TYPE_STA || v->vdev_type == WAL_VDEV_TYPE_OTHER) &&
                v->sta_time != nullptr && (v->sta_time->flags & 1u)) {
                wal_rx_set_mcast_filter_mac_addr_hash(v);
                break;
            }
        }
    }
    return WAL_VDEV_OK;
}

/* ---- stop ------------------------------------------------------------------------- */

static void stop_sta(wal_vdev *vdev, wal_pdev *pdev)
{
    // Without a TSF id there are no slot interrupts to undo; the vdev timer is stopped instead. If
    // event 0x80000 went out, a closing timer event follows it, and clearing the mark keeps that
    // from being sent twice.
    if (vdev->tsf_id == WAL_VDEV_SLOT_NONE) {
        cmnos_timer_disarm(&vdev->vdev_timer);
        if (vdev->evt_0x80000_sent) {
            wal_vdev_event evt = {};
            wal_vdev_deliver_event(vdev, &evt, WAL_VDEV_EVT_TIMER);
            vdev->evt_0x80000_sent = 0;
        }
        return;
    }
    // Only ids 0 and 1 have an interrupt set, and from here on the TSF id serves as the slot
    // number.
    if (vdev->tsf_id > 1)
        return;
    const uint32_t slot = vdev->tsf_id;
    whal_sta_slot_intr_reset(pdev->whal, slot, slot == 0 ? WAL_VDEV_STA_INTR_SLOT0 : WAL_VDEV_STA_INTR_SLOT1);
    sta_intr_set(pdev, slot, false);
    (void)wal_vdev_delay_wake_disarm(vdev);
}

uint32_t wal_vdev_stop(wal_vdev *vdev)
{
    if (vdev == nullptr || vdev->pdev == nullptr)
        return WAL_VDEV_E_BADARG;
    // Stopping a vdev that is not started succeeds without effect, so the last-vdev message is not
    // repeated.
    if (!(vdev->flags & WAL_VDEV_FLAG_STARTED))
        return WAL_VDEV_OK;
    wal_pdev *pdev = vdev->pdev;
    vdev->flags &= ~WAL_VDEV_FLAG_STARTED;

    // The flag is already cleared, so this counts only the other vdevs of the pdev.
    const uint32_t here = started_on(pdev);
    uint32_t all = here;
    wal_soc *soc = wal_soc_get();
    // Adds the other pdevs and skips this one, which is counted already. Without a SoC record only
    // this pdev counts.
    for (uint32_t i = 0; soc != nullptr && i < soc->num_pdevs && i < WAL_SOC_MAX_PDEVS; i++)
        if (soc->pdevs[i] != nullptr && soc->pdevs[i] != pdev)
            all += started_on(soc->pdevs[i]);
    // Example: the last vdev of one pdev stops while another pdev still has one. Then here is 0
    // and all is 1, so the group interrupt below is switched off but no message goes out.
    if (all == 0)
        first_last_msg();
    if (here == 0) {
        if (wal_spectral_scan_is_running(pdev)) {
            wal_abort_spectral_scan(pdev);
            WLAN_LOG(WAL_VDEV_UP_LOG_MODULE, WAL_VDEV_UP_LOG_INFO, "Spectral disabled as vdevs are zero: pdev:%d",
                     pdev->mac_id);
        }
        // The interrupt is shared by the pdev's vdevs, so it may go off only when none is started.
        whal_intr_disable(pdev->whal, WAL_VDEV_GROUP_INTR);
    }
    WLAN_LOG(WAL_VDEV_UP_LOG_MODULE, WAL_VDEV_UP_LOG_INFO, "wal_vdev_stop vdev_id %d vdev_type %d", vdev->vdev_id,
             vdev->vdev_type);

    if (vdev->vdev_type == WAL_VDEV_TYPE_MONITOR)
        wal_rx_monitor_vdev_stop(pdev);
    else if (vdev->vdev_type == WAL_VDEV_TYPE_STA)
        stop_sta(vdev, pdev);
    if (vdev->vdev_type != WAL_VDEV_TYPE_STA && vdev->vdev_type != WAL_VDEV_TYPE_MONITOR &&
        vdev->vdev_type != WAL_VDEV_TYPE_NO_BB_RESET)
        wal_vdev_swba_restart(vdev, nullptr);

    wal_tx_wmm_param_enable(pdev, 0);
    // Gives the role back if this vdev holds it. Clearing the flag makes ul_resp_held false again,
    // so a later up can choose another station.
    if (wal_tx_ul_resp_vdev_get(pdev) == vdev) {
        config_ul_resp(pdev, vdev, 0);
        if (vdev->bss != nullptr)
            vdev->bss->bss_flags[0] &= (uint16_t)~WAL_VDEV_BSSF_UL_RESP;
    }
    return WAL_VDEV_OK;
}

/* ---- reconfig ------------------------------------------------------------------- */

uint32_t wal_vdev_reconfig(wal_vdev *vdev, const uint8_t *bssid, uint32_t assoc_id, uint32_t what)
{
    if (vdev == nullptr || vdev->pdev == nullptr)
        return WAL_VDEV_E_BADARG;
    // The address arguments are checked only when the BSS part is asked for; a call that just
    // switches interrupts may pass a null BSSID.
    if ((what & WAL_VDEV_RECONFIG_BSS) && !host_bss_ok(vdev, bssid, assoc_id))
        return WAL_VDEV_E_BADARG;
    wal_pdev *pdev = vdev->pdev;

    // The low four bits select one action, so one call can enable or disable a single slot's set,
    // and any other value does nothing here. The BSS part below is tested separately and can be
    // combined with it.
    switch (what & 0xFu) {
    case WAL_VDEV_RECONFIG_EN_SLOT0:
    case WAL_VDEV_RECONFIG_EN_SLOT1:
        sta_intr_set(pdev, (what & 0xFu) == WAL_VDEV_RECONFIG_EN_SLOT0 ? 0u : 1u, true);
        // The vdev timer is stopped once the slot's interrupts are on; the disable case stops the
        // delayed wake instead.
        cmnos_timer_disarm(&vdev->vdev_timer);
        break;
    case WAL_VDEV_RECONFIG_DIS_SLOT0:
    case WAL_VDEV_RECONFIG_DIS_SLOT1:
        sta_intr_set(pdev, (what & 0xFu) == WAL_VDEV_RECONFIG_DIS_SLOT0 ? 0u : 1u, false);
        (void)wal_vdev_delay_wake_disarm(vdev);
        break;
    default:
        break;
    }

    if (!(what & WAL_VDEV_RECONFIG_BSS))
        return WAL_VDEV_OK;
    const uint32_t slot = vdev_bss_slot(vdev);
    WLAN_LOG(WAL_VDEV_UP_LOG_MODULE, WAL_VDEV_UP_LOG_INFO, "wal_vdev_reconfig vdev_id %d  tsf_id is %d",
             vdev->vdev_id, vdev->tsf_id);
    // A null BSSID gets this far only for a monitor vdev, and zeros are then written to the slot.
    bss_slot_write(pdev, slot, bssid != nullptr ? bssid : k_zero_bssid, assoc_id & 0x3FFFu);
    // The colour bit has an effect only together with the BSS bit, because a call without that has
    // returned above.
    if ((what & WAL_VDEV_RECONFIG_COLOR) && vdev->bss != nullptr)
        whal_bss_color_cfg(pdev->whal, slot, vdev->bss->bss_color, vdev->rssi_beacon, vdev->rssi_beacon);
    wal_vdev_rx_filter_update(vdev, 1);
    return WAL_VDEV_OK;
}

/* ---- pending frames of a vdev's peers ------------------------------------------- */

uint32_t wal_vdev_peers_pending_count(wal_peer *first_peer)
{
    // Walks the chain from the given peer by its next links, so a null first peer gives 0. No lock
    // is taken here; the list must not change during the walk.
    uint32_t n = 0;
    for (wal_peer *p = first_peer; p != nullptr; p = p->next)
        n += wal_peer_sw_pending_frames(p);
    return n;
}

// The same walk, summing wal_peer_pending_frames instead of the software-only count of the
// function above.
uint32_t wal_vdev_peers_pending_count_all(wal_peer *first_peer)
{
    uint32_t n = 0;
    for (wal_peer *p = first_peer; p != nullptr; p = p->next)
        n += wal_peer_pending_frames(p);
    return n;
}
