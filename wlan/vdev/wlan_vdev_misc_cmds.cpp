/*
 * The vdev command table's remaining commands and the vdev manager's small
 * WAL and peer event handlers.
 *
 * The command handlers run on "WLAN RT0" from the vdev command table.
 * Each finds its vdev through the checked lookup, reads its fixed part
 * only as far as the TLV header says it reaches and its arrays only as far
 * as their counts say, and stops silently (or with the message named
 * where one exists) on a vdev, WAL vdev or peer that is missing.  The
 * event handlers run where the WAL delivers their events (the device's
 * events on the pdev's owner thread, "WLAN RT0" for MAC 0) and the receive
 * hooks on the receive thread; air frames are checked against the bytes
 * they hold before any field is read.
 */
#include <cstring>

#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_evt.h"
#include "phy/phyrf/phyrf_afc.h"
#include "phy/phyrf/phyrf_afc_tpc.h"
#include "phy/phyrf_ctx.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "sched/ratectrl.h"
#include "sched/ru_alloc.h"
#include "sched/sched_algo_trigger.h"
#include "types/le_bytes.h"
#include "types/wlan_phymode.h"
#include "wal/wal_concurrency.h"
#include "wal/wal_connection_pause.h"
#include "wal/wal_dev.h"
#include "wal/wal_pdev.h"
#include "wal/wal_pdev_evt.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_mgmt.h"
#include "wal/wal_phy.h"
#include "wal/wal_spectral.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_compl.h"
#include "wal/wal_vdev.h"
#include "wal/wal_vdev_bcn_track.h"
#include "wal/wal_vdev_ctrl.h"
#include "whal/whal_dev.h"
#include "whal/whal_tsf.h"
#include "wlan/beacon/wlan_quiet_ie_sta.h"
#include "wlan/offload/wlan_mbssid.h"
#include "wlan/scan/wlan_scan_sch.h"
#include "wlan/wlan_beacon.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_peer_rate.h"
#include "wlan/wlan_stats.h"
#include "wlan/wlan_thermal_mgr.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_cmd.h"
#include "wlan/wlan_vdev_misc.h"
#include "wlan/wlan_vdev_misc_testing.h"
#include "wlan/wlan_vdev_mlo.h"
#include "wlan/wlan_vdev_pause.h"
#include "wlan/wlan_vdev_schedule.h"
#include "wlan/wlan_vdev_stop.h"
#include "wlan/wlan_vdev_tbtt.h"
#include "wlan/wlan_vdev_up.h"
#include "wlan/wmi/wlan_wmi_evt.h"

#define MISC_LOG_MODULE 20u
#define MISC_LOG_ERR 1u
#define MISC_LOG_INFO 3u

namespace {

using le::rd32;

// Writes v least significant byte first, one byte at a time, so neither the CPU's byte order nor
// the alignment of p matters: 0x11223344 lands as 44 33 22 11. Event payloads in this code are
// written through it.
void put32(uint8_t *p, uint32_t v)
{
    for (uint32_t b = 0; b < 4; b++)
        p[b] = (uint8_t)(v >> (8 * b));
}

/* The created vdev the fixed part's first word names, with need bytes of
 * fixed part; null otherwise.  *f receives the fixed part. */
wlan_vdev *vdev_of(const wmi_parsed_ent *cmd, uint32_t need, const uint8_t **f)
{
    // A need below 4 is raised to 4 because the vdev id in the first word is read below whatever
    // the caller asked for. A caller that reads further words must pass the byte count up to the
    // end of its last one.
    const uint8_t *p = wlan_vdev_cmd_fixed(cmd, need < 4 ? 4 : need);
    // *f is written before the null check and before the lookup, so it can be null or can point at
    // a command whose vdev is unusable. Callers therefore test the returned vdev, not f, before
    // they read.
    if (f != nullptr)
        *f = p;
    if (p == nullptr)
        return nullptr;
    wlan_vdev *v = wlan_vdev_find_vdev(g_pdev_p, rd32(p));
    // A table entry with the FREE bit set can still be found by its id; it counts as missing here,
    // so the handlers don't act on a vdev that was not created.
    return v != nullptr && (v->vdev_state & WLAN_VDEV_STATE_FREE) == 0 ? v : nullptr;
}

// Goes from the vdev to its MAC's wlan pdev and from there to the WAL one. A vdev without a device
// pointer falls back to the global device. The result can be null, which whal_of checks before it
// follows the pointer.
wal_pdev *wal_pdev_of(const wlan_vdev *vdev)
{
    wlan_pdev *p = wlan_get_pdev(vdev->dev != nullptr ? vdev->dev : g_pdev_p, vdev->mac_id);
    return p != nullptr ? p->wal_dev : nullptr;
}

whal_dev *whal_of(const wlan_vdev *vdev)
{
    wal_pdev *wp = wal_pdev_of(vdev);
    return wp != nullptr ? wp->whal : nullptr;
}

// Allocates an event of n words, writes word i at byte 4 * i and sends it. The caller builds the
// whole payload, including the TLV header in word 0. False means that no buffer was available and
// nothing was sent; most callers drop that result.
bool send_words(uint32_t event_id, const uint32_t *w, uint32_t n)
{
    wmi_evt_buf *e = wlan_vdev_event_alloc(4 * n);
    if (e == nullptr)
        return false;
    for (uint32_t i = 0; i < n; i++)
        put32(e->payload + 4 * i, w[i]);
    wmi_event_send(e, event_id, 4 * n);
    return true;
}

// The module's state for the per-vdev and per-MAC settings taken from commands. Zero is the
// initial value of each field, which is what lets the reset be a plain memset. Per-vdev arrays
// have WLAN_VDEV_TBL_SLOTS entries, hence the vdev_id range checks before they are indexed.
wlan_vdev_misc_rec g_misc;

}  // namespace

wlan_vdev_misc_rec *wlan_vdev_misc_rec_get(void) { return &g_misc; }

// Also drops the registered off-channel listeners, since they live in g_misc. The TSF samples in
// g_tsf and the TID getter in g_ul_trig_tid are separate statics and keep their values across this
// call.
void wlan_vdev_misc_reset(void) { memset(&g_misc, 0, sizeof g_misc); }

/* ---- AFC power, spectral scan, beacon resync, rate-control parameters -------------- */

void wlan_vdev_afc_power_update_cmd(const wmi_parsed_ent *cmd, uint32_t len)
{
    (void)len;
    const uint8_t *f = nullptr;
    wlan_vdev *vdev = vdev_of(cmd, 4, &f);
    if (vdev == nullptr)
        return;
    // The low 16 bits of the TLV header are the length in bytes of what follows it. The lookup
    // only made sure of the vdev id, so the number of power words has to be derived from this
    // length.
    const uint32_t bytes = rd32(static_cast<const uint8_t *>(cmd[0].value)) & 0xFFFFu;
    wal_afc_power_rec rec{};
    // The vdev id takes 4 of the bytes and a partial last word is dropped: a length of 16 gives
    // (16 - 4) / 4 = 3 words, a length of 18 also 3, and a length of 4 or less gives none.
    const uint32_t have = bytes > 4 ? (bytes - 4) / 4 : 0;
    // Capped at the size of rec.words, so a longer command loses its tail instead of writing past
    // the record.
    rec.n_words = have < WAL_AFC_WORDS ? have : WAL_AFC_WORDS;
    for (uint32_t i = 0; i < rec.n_words; i++)
        rec.words[i] = rd32(f + 4 + 4 * i);
    /* Without the device's override only the first field's byte is taken. */
    if (!g_misc.afc_override && rec.n_words > 0) {
        // A first word of 0x1234 becomes 0x34 and is handed on as a record of one word, whatever
        // else the host sent.
        rec.words[0] &= 0xFFu;
        rec.n_words = 1;
    }
    // Reached with n_words of 0 as well, when the command carried nothing but the vdev id.
    wal_afc_power_update(wal_pdev_of(vdev), &rec);
}

void wlan_vdev_spectral_scan_cmd(const wmi_parsed_ent *cmd, uint32_t len)
{
    (void)len;
    const uint8_t *f = nullptr;
    // The 16 bytes are the vdev id and the three words passed on below; a shorter fixed part is
    // refused as a whole, so the WAL does not see a partly filled configuration.
    wlan_vdev *vdev = vdev_of(cmd, 16, &f);
    if (vdev != nullptr)
        wal_spectral_scan_config(wal_pdev_of(vdev), rd32(f + 4), rd32(f + 8), rd32(f + 12));
}

void wlan_vdev_bcn_resync_cmd(const wmi_parsed_ent *cmd, uint32_t len)
{
    (void)len;
    // The request needs nothing but the vdev, so no fixed-part pointer is taken. The address of
    // this handler goes along as the argument that tells the arbiter who asked.
    wlan_vdev *vdev = vdev_of(cmd, 4, nullptr);
    if (vdev != nullptr)
        BEACON_RESYNC_ARBITER_REQUEST(
            vdev, WLAN_BCN_RESYNC_CLIENT_VDEV_MGR, reinterpret_cast<const void *>(&wlan_vdev_bcn_resync_cmd));
}

// Hands the command's five words to rate control as one message and keeps part of one setting in
// g_misc. The message is built on the stack and its post result is ignored, so a failed post does
// not stop the bookkeeping that follows.
void wlan_vdev_rc_sched_params_cmd(const wmi_parsed_ent *cmd, uint32_t len)
{
    (void)len;
    const uint8_t *f = nullptr;
    wlan_vdev *vdev = vdev_of(cmd, 24, &f);
    if (vdev == nullptr)
        return;
    rc_msg m{};
    m.id = 15;
    m.peer = nullptr;
    m.u.vdev = vdev;
    for (uint32_t i = 0; i < 5; i++)
        m.u.words[1 + i] = rd32(f + 4 + 4 * i);
    (void)rc_node_update_post(1, &m);
    // Only a command whose first word after the vdev id is 0 updates the kept setting, and only
    // the low 12 bits of the next word are kept: 0x12345 is stored as 0x345. The id check protects
    // the per-vdev array.
    if (rd32(f + 4) == 0 && vdev->wal_vdev_ptr != nullptr && vdev->vdev_id < WLAN_VDEV_TBL_SLOTS)
        g_misc.rc_whal_setting[vdev->vdev_id] = (uint16_t)(rd32(f + 8) & 0xFFFu);
}

void wlan_vdev_scan_sch_option_cmd(const wmi_parsed_ent *cmd, uint32_t len)
{
    (void)len;
    const uint8_t *f = nullptr;
    wlan_vdev *vdev = vdev_of(cmd, 8, &f);
    wlan_scan_sch *sch = wlan_scan_sch_get_ctx();
    // The host's word is reduced to 0 or 1, so a value such as 5 requests suppression just as 1
    // does. The scheduler context is checked too, since the command may find none.
    if (vdev != nullptr && sch != nullptr)
        wlan_scan_sch_suppress_req(sch, 8, vdev->vdev_id, rd32(f + 4) != 0 ? 1u : 0u);
}

void wlan_vdev_sta_quiet_cmd(const wmi_parsed_ent *cmd, uint32_t len)
{
    (void)len;
    const uint8_t *f = nullptr;
    wlan_vdev *vdev = vdev_of(cmd, 20, &f);
    if (vdev == nullptr)
        return;
    // The words are not passed on in the order they arrive: w3 goes before w2 in the call. w3 is
    // used twice, once converted to µs and once as the raw TU count cut to 16 bits. For example,
    // w3 = 100 gives 102400 µs and 100.
    const uint32_t w2 = rd32(f + 4), w3 = rd32(f + 8), w4 = rd32(f + 12), w5 = rd32(f + 16);
    /* TU to µs in 64 bits: the host's 32-bit TU values do not wrap. */
    wlan_quiet_ie_sta_set(
        vdev, (uint64_t)w3 * 1024u, (uint64_t)w2 * 1024u, (uint64_t)w4 * 1024u, w5, vdev, (uint16_t)w3);
}

/* ---- TSF timestamp action and the TSF report ---------------------------------------- */

/* The TSF report's samples of the last action, per vdev. */
struct wlan_vdev_tsf_rec {
    // Filled by actions 3 and 4 and cleared at the start of each action on the vdev; tsf stays 0
    // when the vdev was not up.
    uint64_t tsf;
    uint64_t ztimer;
    uint32_t tqm_low;
    uint32_t wake;
};
static wlan_vdev_tsf_rec g_tsf[WLAN_VDEV_TBL_SLOTS];

// Sends the vdev's stored sample, not a fresh one: the values are those the last timestamp action
// left in g_tsf, so a call without an earlier action reports zeros. The TSF id is the exception,
// being read from the WAL vdev at the time of the report.
void wlan_vdev_tsf_report(wlan_vdev *vdev)
{
    if (vdev == nullptr || vdev->vdev_id >= WLAN_VDEV_TBL_SLOTS)
        return;
    const wlan_vdev_tsf_rec &r = g_tsf[vdev->vdev_id];
    const wal_vdev *wv = vdev->wal_vdev_ptr;
    // A vdev without a WAL vdev reports the id as all ones. The following word of the report is 1
    // only for an id below 2, so the host can tell from it that the id is not usable.
    const uint32_t tsf_id = wv != nullptr ? wv->tsf_id : 0xFFFFFFFFu;
    // Word 0 is the TLV header: the tag in the upper half and the length without the header itself
    // in the lower half. 64-bit values are split low word first. The position in this array is the
    // position in the event, so entries can't be moved or left out, zeros included.
    const uint32_t w[WLAN_VDEV_TSF_REPORT_LEN / 4] = {
        WLAN_VDEV_TSF_REPORT_TAG << 16 | (WLAN_VDEV_TSF_REPORT_LEN - 4u),
        vdev->vdev_id,
        (uint32_t)r.tsf,
        (uint32_t)(r.tsf >> 32),
        (uint32_t)r.ztimer,
        (uint32_t)(r.ztimer >> 32),
        tsf_id,
        tsf_id < 2 ? 1u : 0u,
        vdev->mac_id,
        0,
        0,
        0,
        r.tqm_low,
        0,
        r.wake,
    };
    WLAN_LOG(MISC_LOG_MODULE,
             MISC_LOG_INFO,
             "wlan_vdev_tsf_report: vdev_id = %d, tsf_low = 0x%x, tsf_high = 0x%x, ztimer_low=0x%x, "
             "ztimer_high=0x%x,tqm_low=0x%x, tqm_high=0x%x, mac_id = %d, tsf_id = %d",
             vdev->vdev_id,
             w[2],
             w[3],
             w[4],
             w[5],
             r.tqm_low,
             0u,
             vdev->mac_id,
             tsf_id);
    (void)send_words(WLAN_VDEV_TSF_REPORT_EVENTID, w, WLAN_VDEV_TSF_REPORT_LEN / 4);
}

// Actions 3 and 4 take a sample and report it, 5 and 6 switch the automatic report on and off, and
// any other action ends without a report. Action 3 insists on a vdev that is up, while 4 also
// reports for one that is down.
void wlan_vdev_tsf_tstamp_action(wlan_vdev *vdev, uint32_t action)
{
    if (vdev == nullptr || vdev->vdev_id >= WLAN_VDEV_TBL_SLOTS)
        return;
    WLAN_LOG(MISC_LOG_MODULE,
             MISC_LOG_INFO,
             "wlan_vdev_tsf_tstamp_action:vdev_id = %d, action = 0x%x",
             vdev->vdev_id,
             action);
    wlan_vdev_tsf_rec &r = g_tsf[vdev->vdev_id];
    // Cleared before the action is looked at, so the old sample is gone even when the action is
    // only a switch of the automatic report or is refused because the vdev is down.
    memset(&r, 0, sizeof r);
    const bool up = (vdev->vdev_state & WLAN_VDEV_STATE_UP) != 0;
    whal_dev *h = whal_of(vdev);
    if (action == 5 || action == 6) {
        // The automatic report belongs to the device, not to this vdev: switching it through one
        // vdev affects the device as a whole.
        wlan_pdev_tsf_auto_report_enable(vdev->dev != nullptr ? vdev->dev : g_pdev_p, action == 5 ? 1u : 0u);
        return;
    }
    if (action == 3 || action == 4) {
        if (!up && action == 3) {
            WLAN_LOG(MISC_LOG_MODULE,
                     MISC_LOG_INFO,
                     "wlan_vdev_tsf_tstamp_action: vdev_id = %d, vdev_ifUp = %d",
                     vdev->vdev_id,
                     0u);
            return;
        }
        // With action 4 on a vdev that is down the TSF is reported as 0, but the timers and the
        // wake state are still real samples. The three clocks are read one after another, so keep
        // these reads together: work put between them widens the gap between values meant to be
        // compared.
        r.tsf = up ? wal_vdev_get_tsf64(vdev->wal_vdev_ptr) : 0;
        r.ztimer = plat_get_time_us();
        r.tqm_low = whal_get_tqm_timer(h);
        // Bit 0 of the sleep status means asleep, and the report carries the opposite: 1 for
        // awake.
        r.wake = (whal_get_sleep_status(h) & 1u) ? 0u : 1u;
        wlan_vdev_tsf_report(vdev);
        return;
    }
    if (!up && action >= 1 && action <= 2)
        WLAN_LOG(MISC_LOG_MODULE,
                 MISC_LOG_INFO,
                 "wlan_vdev_tsf_tstamp_action: vdev_id = %d, vdev_ifUp = %d",
                 vdev->vdev_id,
                 0u);
}

void wlan_vdev_tsf_tstamp_action_cmd(const wmi_parsed_ent *cmd, uint32_t len)
{
    (void)len;
    const uint8_t *f = nullptr;
    wlan_vdev *vdev = vdev_of(cmd, 8, &f);
    if (vdev != nullptr)
        wlan_vdev_tsf_tstamp_action(vdev, rd32(f + 4));
}

/* ---- ARP statistics ------------------------------------------------------------------- */

const wlan_vdev_arp_stats *wlan_vdev_arp_stats_get(const wlan_vdev *vdev)
{
    return vdev != nullptr && vdev->vdev_id < WLAN_VDEV_TBL_SLOTS ? &g_misc.arp[vdev->vdev_id] : nullptr;
}

// Applies one enable or disable to a single vdev's record. Enabling adds the given types to those
// already on, and disabling removes just the given ones: with types 0b11 on, a disable of 0b01
// leaves 0b10. Any enable value other than 0 or 1 changes nothing.
static void arp_stats_apply(wlan_vdev_arp_stats &a, uint32_t enable, uint32_t types, uint32_t gw, uint32_t cc)
{
    if (enable == 1) {
        a.pkt_types |= types;
        if (types & WLAN_ARP_STATS_GW)
            a.gw_addr = gw;
        if (types & WLAN_ARP_STATS_CONN)
            a.cc_addr = cc;
        // The gateway word serves two types: it is stored as gw_addr for one and as gw_ip for the
        // other. Enabling the ARP type again restarts both counters from zero, even if it was
        // already active.
        if (types & WLAN_ARP_STATS_ARP) {
            a.gw_ip = gw;
            a.active = 1;
            a.req_cnt = 0;
            a.resp_cnt = 0;
        }
        return;
    }
    if (enable != 0)
        return;
    a.pkt_types &= ~types;
    if (types & WLAN_ARP_STATS_GW)
        a.gw_addr = 0;
    // The connection counters are cleared on disable only, so enabling the type again without a
    // disable lets the counts run on. The ARP counters, in contrast, are cleared both ways.
    if (types & WLAN_ARP_STATS_CONN) {
        a.cc_addr = 0;
        a.conn_cnt[0] = a.conn_cnt[1] = 0;
    }
    if (types & WLAN_ARP_STATS_ARP) {
        a.gw_ip = 0;
        a.active = 0;
        a.req_cnt = 0;
        a.resp_cnt = 0;
    }
}

void wlan_vdev_dispatch_set_arp_stats_cmd(const wmi_parsed_ent *cmd, uint32_t len)
{
    (void)len;
    const uint8_t *f = nullptr;
    wlan_vdev *vdev = vdev_of(cmd, 20, &f);
    if (vdev == nullptr || vdev->vdev_id >= WLAN_VDEV_TBL_SLOTS)
        return;
    const uint32_t enable = rd32(f + 4), types = rd32(f + 8), gw = rd32(f + 12), cc = rd32(f + 16);
    // The command's own vdev is updated first, then the same values go to its multi-link partners,
    // so that the links of one connection keep the same filter. Each link still has its own
    // counters.
    arp_stats_apply(g_misc.arp[vdev->vdev_id], enable, types, gw, cc);
    const uint32_t partners = wlan_vdev_mlo_partner_bitmap(vdev->vdev_id);
    if (partners != 0) {
        for (uint32_t i = 0; i < WLAN_VDEV_TBL_SLOTS; i++) {
            // The own vdev is skipped should the partner bitmap include it, since it was handled
            // above. With vdev 0 and a bitmap of 0b101, only vdev 2 is updated here.
            if (i == vdev->vdev_id || !((partners >> i) & 1u))
                continue;
            WLAN_LOG(
                MISC_LOG_MODULE,
                MISC_LOG_INFO,
                "wlan_vdev_set_param wlan_vdev_dispatch_set_arp_stats_cmdbeacon: ml_vdev_bitmap =%0x ml_vdevId=%0x ",
                partners,
                i);
            arp_stats_apply(g_misc.arp[i], enable, types, gw, cc);
        }
    }
}

// Replies with the vdev's own counters alone, without adding those of its partners. The event
// comes in two lengths: the connection part is appended only while that type is enabled.
void wlan_vdev_get_arp_stats_cmd(const wmi_parsed_ent *cmd, uint32_t len)
{
    (void)len;
    wlan_vdev *vdev = vdev_of(cmd, 4, nullptr);
    if (vdev == nullptr || vdev->vdev_id >= WLAN_VDEV_TBL_SLOTS)
        return;
    const wlan_vdev_arp_stats &a = g_misc.arp[vdev->vdev_id];
    const bool conn = (a.pkt_types & WLAN_ARP_STATS_CONN) != 0;
    const uint32_t n = conn ? WLAN_VDEV_ARP_STATS_CONN_LEN : WLAN_VDEV_ARP_STATS_LEN;
    // The array holds the longer form and n decides how much of it is sent. The header in word 0
    // gives the length of the first structure in both cases, because the connection part is a TLV
    // array of its own: its 12 bytes are one structure header and the two 4-byte counts.
    uint32_t w[WLAN_VDEV_ARP_STATS_CONN_LEN / 4] = {
        WLAN_VDEV_ARP_STATS_TAG << 16 | (WLAN_VDEV_ARP_STATS_LEN - 4u),
        vdev->vdev_id,
        0,
        0,
        0,
        a.req_cnt,
        0,
        a.resp_cnt,
        a.active,
        a.active ? 0u : 1u,
        WMI_TLV_TAG_ARRAY_STRUC << 16 | 12u,
        WLAN_VDEV_ARP_CONN_TAG << 16 | 8u,
        a.conn_cnt[0],
        a.conn_cnt[1],
    };
    if (!send_words(WLAN_VDEV_ARP_STATS_EVENTID, w, n / 4))
        WLAN_LOG(MISC_LOG_MODULE,
                 MISC_LOG_ERR,
                 "WMI_VDEV_GET_ARP_STAT_CMDID: vdev_id = %d event alloc failed",
                 vdev->vdev_id);
}

/* ---- MAC address set and restore --------------------------------------------------------- */

void wlan_vdev_set_restore_mac_addr(wlan_vdev *vdev, const uint8_t mac[6], uint32_t set, uint32_t freq)
{
    if (vdev == nullptr)
        return;
    wal_vdev *wv = vdev->wal_vdev_ptr;
    // The WAL's third argument is a restore flag, the opposite of set. A missing WAL vdev counts
    // as a failed update, so that a set is still answered.
    const uint32_t st = wv != nullptr ? wal_vdev_update_random_mac_addr(mac, wv, set != 0 ? 0u : 1u) : 1u;
    if (set == 0)
        return;
    // The sense is turned round for the host: the WAL returns 0 for success, while the event
    // carries 1 for success and 0 for failure.
    const uint32_t status = st == 0 ? 1u : 0u;
    wmi_evt_buf *e = wlan_vdev_event_alloc(WLAN_VDEV_MAC_ADDR_RESP_LEN);
    WLAN_LOG(MISC_LOG_MODULE,
             MISC_LOG_INFO,
             "set_restore_mac_addr status = %d, freq = %d, evh = 0x%x",
             status,
             freq,
             (uint32_t)(uintptr_t)e);
    if (e == nullptr) {
        // Without a buffer the host would not learn that the address changed, so a successful set
        // is undone. The st test also keeps a null wv out of this call, because a missing WAL vdev
        // left st at 1.
        if (st == 0)
            (void)wal_vdev_update_random_mac_addr(mac, wv, 1);
        return;
    }
    put32(e->payload, WLAN_VDEV_MAC_ADDR_RESP_TAG << 16 | (WLAN_VDEV_MAC_ADDR_RESP_LEN - 4u));
    put32(e->payload + 4, vdev->vdev_id);
    put32(e->payload + 8, status);
    wmi_event_send(e, WLAN_VDEV_MAC_ADDR_RESP_EVENTID, WLAN_VDEV_MAC_ADDR_RESP_LEN);
}

void wlan_vdev_set_mac_addr_cmd(const wmi_parsed_ent *cmd, uint32_t len)
{
    (void)len;
    const uint8_t *f = nullptr;
    wlan_vdev *vdev = vdev_of(cmd, 20, &f);
    if (vdev == nullptr)
        return;
    // The words after the vdev id are the two address words, the set flag and the frequency, which
    // makes up the 20 bytes asked for above.
    const uint32_t w[2] = {rd32(f + 4), rd32(f + 8)};
    uint8_t mac[6];
    wlan_wmi_mac_addr_from_wmi(w, mac);
    wlan_vdev_set_restore_mac_addr(vdev, mac, rd32(f + 12), rd32(f + 16));
}

/* ---- off-channel limit ---------------------------------------------------------------- */

uint32_t wlan_vdev_offchan_limit_listener_register(wlan_vdev_offchan_limit_cb cb)
{
    for (wlan_vdev_offchan_limit_cb &slot : g_misc.offchan_listeners) {
        if (slot == cb)
            return 11;
        if (slot == nullptr) {
            slot = cb;
            return 0;
        }
    }
    return 2;
}

void wlan_vdev_offchan_limit_listeners_clear(void)
{
    memset(g_misc.offchan_listeners, 0, sizeof g_misc.offchan_listeners);
}

// Stores or removes one vdev's limit, then recomputes the combined limit over the vdevs that have
// one and tells the listeners. The lookup is spelt out instead of using vdev_of because the error
// message needs the id the host sent.
void wlan_vdev_offchan_limit_cmd(const wmi_parsed_ent *cmd, uint32_t len)
{
    (void)len;
    const uint8_t *f = wlan_vdev_cmd_fixed(cmd, 16);
    if (f == nullptr)
        return;
    const uint32_t vdev_id = rd32(f);
    wlan_vdev *vdev = wlan_vdev_find_vdev(g_pdev_p, vdev_id);
    // The table range is checked as well, because vdev_id indexes the limits and is the shift
    // count for the mask.
    if (vdev == nullptr || (vdev->vdev_state & WLAN_VDEV_STATE_FREE) || vdev_id >= WLAN_VDEV_TBL_SLOTS) {
        WLAN_LOG(MISC_LOG_MODULE, MISC_LOG_ERR, "LIMIT_OFFCHAN_ERROR vdev_id=%d", vdev_id);
        return;
    }
    wlan_vdev_offchan_limit &c = g_misc.offchan[vdev_id];
    const uint32_t flags = rd32(f + 4);
    // Bit 0 of the flags switches the limit on. Without it the vdev's mask bit and its record are
    // both cleared, and the times the host sent along are ignored.
    if (flags & 1u) {
        g_misc.offchan_mask |= 1u << vdev_id;
        c.flags = flags;
        c.max_offchan_time = rd32(f + 8);
        c.rest_time = rd32(f + 12);
    } else {
        g_misc.offchan_mask &= ~(1u << vdev_id);
        memset(&c, 0, sizeof c);
    }
    // The strictest values win: flags are merged, the shortest off-channel time and the longest
    // rest time are taken. Limits of {100, 20} and {60, 50} combine to {60, 50}. With no limit
    // active the result is all zeros.
    wlan_vdev_offchan_limit r{};
    bool any = false;
    for (uint32_t i = 0; i < WLAN_VDEV_TBL_SLOTS; i++) {
        const bool on = (g_misc.offchan_mask >> i) & 1u;
        // Clients 0 and 1 are logged even without a limit; the later ones only when they have one.
        if (i > 1 && !on)
            continue;
        const wlan_vdev_offchan_limit &k = g_misc.offchan[i];
        WLAN_LOG(MISC_LOG_MODULE,
                 MISC_LOG_INFO,
                 "LIMIT_OFFCHAN_ARBITER client=%d flag=0x%x max_offchan_time=%d rest_time=%d",
                 i,
                 k.flags,
                 k.max_offchan_time,
                 k.rest_time);
        if (!on)
            continue;
        r.flags |= k.flags;
        // r starts at zero, which would win each comparison for the minimum. The any flag makes
        // the first active limit be taken as it is, and only later ones are compared with it.
        r.max_offchan_time = any && r.max_offchan_time < k.max_offchan_time ? r.max_offchan_time : k.max_offchan_time;
        r.rest_time = r.rest_time > k.rest_time ? r.rest_time : k.rest_time;
        any = true;
    }
    // Stored before the listeners are called. They are given just the mask of limited vdevs, so
    // one that needs the combined times finds the new ones in the record.
    g_misc.offchan_result = r;
    WLAN_LOG(MISC_LOG_MODULE,
             MISC_LOG_INFO,
             "LIMIT_OFFCHAN_ARBITER_RESULT flag=0x%x max_offchan_time=%d rest_time=%d",
             r.flags,
             r.max_offchan_time,
             r.rest_time);
    // Listeners run after each accepted command, also when neither the mask nor the result
    // changed, and in the order they were registered.
    for (wlan_vdev_offchan_limit_cb cb : g_misc.offchan_listeners)
        if (cb != nullptr)
            cb(g_misc.offchan_mask);
}

/* ---- aggregation size and software retries -------------------------------------------- */

const wlan_vdev_aggr *wlan_vdev_aggr_get(const wlan_vdev *vdev)
{
    return vdev != nullptr && vdev->vdev_id < WLAN_VDEV_TBL_SLOTS ? &g_misc.aggr[vdev->vdev_id] : nullptr;
}

void wlan_vdev_aggr_size_cmd(const wmi_parsed_ent *cmd, uint32_t len)
{
    (void)len;
    const uint8_t *f = nullptr;
    wlan_vdev *vdev = vdev_of(cmd, 16, &f);
    if (vdev == nullptr || vdev->vdev_id >= WLAN_VDEV_TBL_SLOTS)
        return;
    // The enable word packs the selection: bits 0 and 1 are the access category, bit 2 chooses
    // receive over transmit, and bit 5 limits the change to that one category. So 0x22 sets the
    // transmit size of category 2, and 0x06 the receive size of all four values of the category
    // field.
    const uint32_t tx_size = rd32(f + 4), rx_size = rd32(f + 8), en = rd32(f + 12);
    const uint32_t rx = (en >> 2) & 1u, ac = en & 3u;
    uint32_t size = rx ? rx_size : tx_size;
    // Bit 3 is refused before anything is stored, so the earlier sizes stay in force.
    if (en & (1u << 3)) {
        WLAN_LOG(MISC_LOG_MODULE,
                 MISC_LOG_ERR,
                 "Error: vdev id %d, aggregation type %d, ac %d, max num frames %d, enable_bitmap %d \n",
                 vdev->vdev_id,
                 rx,
                 ac,
                 size,
                 en);
        return;
    }
    wlan_vdev_aggr &a = g_misc.aggr[vdev->vdev_id];
    const uint32_t limit = rx ? WLAN_VDEV_AGGR_RX_MAX : WLAN_VDEV_AGGR_TX_MAX;
    // Too large a size is lowered to the direction's maximum instead of being refused; the log at
    // the end shows the value after this step.
    if (size > limit)
        size = limit;
    const bool per_ac = (en & (1u << 5)) != 0;
    if (!rx) {
        // A transmit size of 0 becomes 1, a single frame, whereas a receive size of 0 is stored as
        // 0. The result is written back to size for the log.
        const uint16_t v = (uint16_t)(size == 0 ? 1u : size);
        size = v;
        for (uint32_t i = 0; i < WLAN_VDEV_AGGR_ACS; i++)
            if (!per_ac || i == ac)
                a.tx_ac[i] = v;
        // tx_size follows the last transmit command even when bit 5 limited it to one category, so
        // the per-category array is the one that tells the categories apart.
        a.tx_size = v;
    } else if (!(en & (1u << 4))) {
        for (uint32_t i = 0; i < WLAN_VDEV_AGGR_ACS; i++)
            if (!per_ac || i == ac)
                a.rx_ac[i] = (uint8_t)size;
    }
    WLAN_LOG(MISC_LOG_MODULE,
             MISC_LOG_INFO,
             "vdev id %d, aggregation type %d, ac %d, max num frames %d, enable_bitmap %d rx_size %d\n",
             vdev->vdev_id,
             rx,
             ac,
             size,
             en,
             a.rx_ac[ac]);
}

void wlan_vdev_sw_retry_th_cmd(const wmi_parsed_ent *cmd, uint32_t len)
{
    (void)len;
    const uint8_t *f = nullptr;
    wlan_vdev *vdev = vdev_of(cmd, 16, &f);
    if (vdev == nullptr)
        return;
    const uint32_t ac = rd32(f + 4), type = rd32(f + 8), th = rd32(f + 12);
    WLAN_LOG(MISC_LOG_MODULE,
             MISC_LOG_INFO,
             "vdev id %d, ac %d, software retry type %d, software retry threshold %d, pdev->agg_retry_th %d, "
             "pdev->non_agg_retry_th %d",
             vdev->vdev_id,
             ac,
             type,
             th,
             WAL_PDEV_AGG_RETRY_TH,
             WAL_PDEV_NON_AGG_RETRY_TH);
    // Checked after the log, so a refused command still leaves a trace. The access category must
    // be 0 to 3 and the type 0 or 1.
    if (ac > 3 || type > 1 || vdev->wal_vdev_ptr == nullptr)
        return;
    const uint32_t dev_th = type == 1 ? WAL_PDEV_AGG_RETRY_TH : WAL_PDEV_NON_AGG_RETRY_TH;
    // The device's threshold for the type is the upper limit: the host can lower a vdev's retries
    // but not raise them above it. If the device's were 15, a request for 20 would set 15 and one
    // for 4 would set 4.
    wal_vdev_set_sw_retry_th(vdev->wal_vdev_ptr, ac, type, th < dev_th ? th : dev_th);
}

/* ---- WFA test configuration, big data, peer groups, LTF key seed, spatial reuse ------ */

uint8_t wlan_vdev_wfa_byte(const wlan_vdev *vdev)
{
    return vdev != nullptr && vdev->vdev_id < WLAN_VDEV_TBL_SLOTS ? g_misc.wfa[vdev->vdev_id] : 0u;
}

// Changes only the settings whose optional TLV is present and leaves the others as they were.
// Three of them share one byte per vdev: bits 0 and 1 for the RSNXE override, bit 2 for ignoring a
// CSA, bit 3 for the deauth on an SA query timeout. The vdev has to be up.
void wlan_vdev_handle_wfa_config_cmd(const wmi_parsed_ent *cmd, uint32_t len)
{
    (void)len;
    wlan_vdev *vdev = vdev_of(cmd, 4, nullptr);
    if (vdev == nullptr || vdev->vdev_id >= WLAN_VDEV_TBL_SLOTS || !(vdev->vdev_state & WLAN_VDEV_STATE_UP))
        return;
    uint8_t &b = g_misc.wfa[vdev->vdev_id];
    /* Each optional TLV {header, value...}; present when it holds one. */
    auto value = [cmd](uint32_t i, uint32_t word) -> const uint8_t * {
        // word counts from the first one after the TLV header, which is what the added 4 skips. A
        // null result means that the TLV is absent and its setting must not be touched.
        const uint8_t *v = static_cast<const uint8_t *>(cmd[i].value);
        return v != nullptr && cmd[i].count >= 1 ? v + 4 + 4 * word : nullptr;
    };
    if (const uint8_t *p = value(1, 0))
        b = (uint8_t)((b & ~3u) | (rd32(p) & 3u));
    if (const uint8_t *p = value(2, 0))
        b = (uint8_t)((b & ~4u) | ((rd32(p) & 1u) << 2));
    if (const uint8_t *p = value(3, 0))
        b = (uint8_t)((b & ~8u) | ((rd32(p) & 1u) << 3));
    uint32_t oci_types = 0, oci_chan = 0;
    if (const uint8_t *p = value(4, 0)) {
        oci_types = rd32(p);
        oci_chan = rd32(p + 4);
        // The OCI override is not part of the kept byte. It goes straight to the WAL vdev, and the
        // locals exist for the log, which shows zeros when the TLV was absent.
        if (vdev->wal_vdev_ptr != nullptr)
            wal_vdev_set_oci_override(vdev->wal_vdev_ptr, oci_types, oci_chan);
    }
    WLAN_LOG(MISC_LOG_MODULE,
             MISC_LOG_INFO,
             "wlan_vdev_handle_wfa_config_cmd override_rsnxe=%d, ignore_csa=%d, deauth_on_saquery_timeout=%d "
             "override_oci_chan frame_types=%d, override_oci_chan=%d",
             b & 3u,
             (b >> 2) & 1u,
             (b >> 3) & 1u,
             oci_types,
             oci_chan);
}

void wlan_vdev_bigdata_stats_cmd(const wmi_parsed_ent *cmd, uint32_t len)
{
    (void)len;
    wlan_vdev *vdev = vdev_of(cmd, 4, nullptr);
    if (vdev == nullptr) {
        WLAN_LOG(MISC_LOG_MODULE, MISC_LOG_ERR, "BIGDATA ERR: vdev NULL or FREE");
        return;
    }
    wlan_stats_bigdata_req(vdev->dev != nullptr ? vdev->dev : g_pdev_p, vdev->vdev_id);
}

void wlan_vdev_peer_group_cmd(const wmi_parsed_ent *cmd, uint32_t len)
{
    (void)len;
    const uint8_t *f = nullptr;
    wlan_vdev *vdev = vdev_of(cmd, 8, &f);
    if (vdev == nullptr || vdev->wal_vdev_ptr == nullptr || vdev->vdev_id >= WLAN_VDEV_TBL_SLOTS)
        return;
    const uint32_t on = rd32(f + 4) != 0 ? 1u : 0u;
    // Kept for the vdev in addition to being applied to its peers below, because the loop reaches
    // only the peers that exist now.
    g_misc.peer_group[vdev->vdev_id] = (uint8_t)on;
    uint32_t idx = 0;
    // wlan_vdev_peer_find looks from idx on and leaves idx at the peer it found, so idx++ is
    // needed before the next search; without it the same peer would come back for ever. Peers
    // without a WAL peer are passed over.
    for (wlan_peer *p = wlan_vdev_peer_find(vdev, &idx); p != nullptr; idx++, p = wlan_vdev_peer_find(vdev, &idx))
        if (p->wal_peer_ptr != nullptr)
            wal_wmmac_peer_enable(wal_wmmac_ctx_of(p->wal_peer_ptr), on);
}

void wlan_vdev_set_ltf_keyseed_handler(const wmi_parsed_ent *cmd, uint32_t len)
{
    (void)len;
    const uint8_t *f = nullptr;
    wlan_vdev *vdev = vdev_of(cmd, 12, &f);
    if (vdev == nullptr)
        return;
    const uint32_t w[2] = {rd32(f + 4), rd32(f + 8)};
    uint8_t mac[6];
    wlan_wmi_mac_addr_from_wmi(w, mac);
    wlan_peer *peer = wlan_find_peer(vdev, mac);
    // The result is only logged: the host gets no reply when the address names no peer of this
    // vdev.
    uint32_t status = WLAN_VDEV_NOT_FOUND;
    if (peer != nullptr) {
        // The event carries the peer itself as an integer. It lives on this stack frame, so a
        // listener must not hold on to the event after the notify call returns.
        wlan_vdev_event ev{};
        ev.code = WLAN_VDEV_EVT_LTF_KEYSEED;
        ev.data = (uintptr_t)peer;
        wlan_vdev_event_notify(vdev, &ev);
        status = 0;
    }
    WLAN_LOG(MISC_LOG_MODULE,
             MISC_LOG_INFO,
             "wlan_vdev_set_ltf_keyseed_handler peer_mac %02x:%02x status %d",
             mac[4],
             mac[5],
             status);
}

void wlan_vdev_sr_prohibit_cmd(const wmi_parsed_ent *cmd, uint32_t len)
{
    (void)len;
    const uint8_t *f = nullptr;
    wlan_vdev *vdev = vdev_of(cmd, 12, &f);
    // The first word after the id is the TID mask and the second the prohibit value, the same
    // order in which the unit test's case 3 calls the WAL.
    if (vdev != nullptr && vdev->wal_vdev_ptr != nullptr)
        wal_vdev_set_sr_prohibit(vdev->wal_vdev_ptr, rd32(f + 4), rd32(f + 8));
}

/* ---- transmit power control ----------------------------------------------------------- */

const wlan_vdev_tpc *wlan_vdev_tpc_get(const wlan_vdev *vdev)
{
    return vdev != nullptr && vdev->vdev_id < WLAN_VDEV_TBL_SLOTS ? &g_misc.tpc[vdev->vdev_id] : nullptr;
}

/* Reads n {header, frequency, quarter-dB power} entries of TLV i into out,
 * converted to whole dB (toward zero).  False when the TLV holds fewer. */
static bool tpc_entries(const wmi_parsed_ent *cmd, uint32_t i, uint32_t n, wlan_vdev_tpc_entry *out)
{
    const uint8_t *v = static_cast<const uint8_t *>(cmd[i].value);
    if (n == 0)
        return true;
    if (v == nullptr || cmd[i].count < n)
        return false;
    for (uint32_t k = 0; k < n; k++) {
        // Added 4 skips the entry's own TLV header.
        const uint8_t *e = v + k * WLAN_VDEV_TPC_ENTRY_BYTES + 4;
        out[k].chan_cfreq = rd32(e);
        // The cast to signed comes before the division, as powers can be negative. -7 quarter-dB
        // becomes -1 dB; divided as an unsigned number it would turn into a huge positive power.
        out[k].tx_power = (int32_t)rd32(e + 4) / 4;
    }
    return true;
}

/* A 6 GHz channel's levels go to the WAL pdev's power compliance: the PSD
 * levels when the host sent any, else the per-channel powers; the EIRP of
 * the full bandwidth is the host's last EIRP level (or its first power),
 * in the power mode the PHY is in. */
static void tpc_compliance(const wlan_vdev *vdev, const wlan_vdev_tpc &t)
{
    wlanTpcPowerCmd c{};
    c.power_mode = g_phyrf_power_type6G;
    c.is_psd = t.n_psd != 0 ? 1u : 0u;
    c.is_home = 1;
    const wlan_vdev_tpc_entry *lv = c.is_psd != 0 ? t.psd : t.chan;
    const uint32_t n = c.is_psd != 0 ? t.n_psd : t.n_chan;
    // The vdev keeps up to WLAN_VDEV_TPC_LEVELS entries, but the compliance command has room for
    // PHYRF_AFC_TPC_LEVELS. Further entries are left out, and num_pwr_levels below is capped in
    // the same way so that it matches what was copied.
    for (uint32_t k = 0; k < n && k < PHYRF_AFC_TPC_LEVELS; k++)
        c.levels[k] = {(uint16_t)lv[k].chan_cfreq, (int16_t)lv[k].tx_power};
    c.num_pwr_levels = (uint8_t)(n < PHYRF_AFC_TPC_LEVELS ? n : PHYRF_AFC_TPC_LEVELS);
    // With EIRP levels, the last one is taken. Without them the first channel power stands in, and
    // with neither the value is 0.
    c.eirp = (int16_t)(t.n_eirp != 0 ? t.eirp[t.n_eirp - 1].tx_power : t.n_chan != 0 ? t.chan[0].tx_power : 0);
    wal_pdev *wp = vdev->wal_vdev_ptr != nullptr ? vdev->wal_vdev_ptr->pdev : nullptr;
    if (wp != nullptr)
        (void)wal_pdev_apply_tpc_compliance(wp, &c);
}

// Reads the host's three lists of power levels, keeps them for the vdev and, on a 6 GHz channel,
// applies them at once. The new setting is built in a local record and stored only when complete,
// so a refused command leaves the previous one in force.
void wlan_vdev_tpc_cmd(const wmi_parsed_ent *cmd, uint32_t len)
{
    (void)len;
    const uint8_t *f = nullptr;
    wlan_vdev *vdev = vdev_of(cmd, 16, &f);
    if (vdev == nullptr || vdev->vdev_id >= WLAN_VDEV_TBL_SLOTS)
        return;
    const uint32_t n = rd32(f + 4), n_psd = rd32(f + 8), n_eirp = rd32(f + 12);
    // All three counts have to be checked before tpc_entries runs, because it writes that many
    // entries into fixed-size arrays.
    if (n > WLAN_VDEV_TPC_LEVELS) {
        WLAN_LOG(MISC_LOG_MODULE,
                 MISC_LOG_ERR,
                 "iwconfig_logs:: SET_TPC: num_pwr_levels %d are invalid.SET_TPC is not honored ",
                 n);
        return;
    }
    if (n_psd > WLAN_VDEV_TPC_LEVELS || n_eirp > WLAN_VDEV_TPC_LEVELS) {
        WLAN_LOG(MISC_LOG_MODULE,
                 MISC_LOG_ERR,
                 "iwconfig_logs:: AFC_CTL - SET_TPC psd_num_pwr_levels %d, eirp_num_pwr_levels %d  are "
                 "invalid.SET_TPC is not honored",
                 n_psd,
                 n_eirp);
        return;
    }
    wlan_vdev_tpc t{};
    if (!tpc_entries(cmd, 1, n, t.chan) || !tpc_entries(cmd, 2, n_psd, t.psd) || !tpc_entries(cmd, 3, n_eirp, t.eirp)) {
        WLAN_LOG(MISC_LOG_MODULE,
                 MISC_LOG_ERR,
                 "iwconfig_logs:: SET_TPC: num_pwr_levels %d are invalid.SET_TPC is not honored ",
                 n);
        return;
    }
    t.n_chan = n;
    t.n_psd = n_psd;
    t.n_eirp = n_eirp;
    for (uint32_t k = 0; k < n; k++)
        WLAN_LOG(MISC_LOG_MODULE,
                 MISC_LOG_INFO,
                 "iwconfig_logs:: SET_TPC ch_power_info.chan_cfreq[%d] = %d, ch_power_info.tx_power[%d] = %d",
                 k,
                 t.chan[k].chan_cfreq,
                 k,
                 (uint32_t)t.chan[k].tx_power);
    for (uint32_t k = 0; k < n_psd; k++)
        WLAN_LOG(MISC_LOG_MODULE,
                 MISC_LOG_INFO,
                 "iwconfig_logs:: AFC_CTL - SET_TPC psd_power_info.chan_cfreq[%d] = %d, psd_power_info.psd_power[%d] = "
                 "%d",
                 k,
                 t.psd[k].chan_cfreq,
                 k,
                 (uint32_t)t.psd[k].tx_power);
    for (uint32_t k = 0; k < n_eirp; k++)
        WLAN_LOG(MISC_LOG_MODULE,
                 MISC_LOG_INFO,
                 "iwconfig_logs:: AFC_CTL - SET_TPC eirp_power_info.chan_cfreq[%d] = %d, "
                 "eirp_power_info.eirp_power[%d] = %d",
                 k,
                 t.eirp[k].chan_cfreq,
                 k,
                 (uint32_t)t.eirp[k].tx_power);
    // A vdev without BSS information counts as 0 MHz, hence not 6 GHz: its levels are stored but
    // not passed to the WAL. 5955 MHz lies in the range, 5825 MHz does not.
    const uint32_t mhz = vdev->bss_info != nullptr ? vdev->bss_info->chan_mhz : 0u;
    t.client_6g = mhz >= 5925 && mhz <= 7125 ? 1u : 0u;
    // Stored after client_6g is set, so that readers of wlan_vdev_tpc_get see the flag together
    // with the levels it was decided for.
    g_misc.tpc[vdev->vdev_id] = t;
    if (t.client_6g != 0)
        tpc_compliance(vdev, t);
    WLAN_LOG(MISC_LOG_MODULE,
             MISC_LOG_INFO,
             "AWGN_INT_DBG power_mode_change AWGN/OBSS Timer initialised pdev_id = %d\n",
             vdev->mac_id);
}

/* ---- UL-OFDMA manual triggers --------------------------------------------------------- */

/* The peer's TID, made when the peer has none yet: the WAL's, for a peer
 * with a queue-cache entry. */
static wal_tid *ul_trig_tid_dflt(wal_peer *wp, uint32_t tidno)
{
    if (_wal_get_qcache_peer(wp->sw_peer_id) == nullptr)
        return nullptr;
    wal_tid *tid = wal_peer_get_tid(wp, tidno);
    if (tid == nullptr && ar_wal_peer_alloc_tid_with_flags(wp, tidno, &tid, 0) != WAL_TID_ALLOC_OK)
        return nullptr;
    return tid;
}
// The TID source is a pointer so that it can be replaced; passing null to the setter below brings
// the default back. ulofdma_trig calls it without a null check and relies on that rule.
static wlan_vdev_tid_get_t g_ul_trig_tid = ul_trig_tid_dflt;

void wlan_vdev_ul_trig_tid_get_set(wlan_vdev_tid_get_t fn) { g_ul_trig_tid = fn != nullptr ? fn : ul_trig_tid_dflt; }

/* The host's uplink bandwidth (MHz) and RUs (first index, size in tones)
 * of rec checked and taken into its Basic Trigger fields: none at all
 * (all three 0) leaves the scheduler's; else the bandwidth must be 20, 40,
 * 80, 160 or 320 MHz and no wider than the vdev's channel, the size an HE
 * RU size that bandwidth has, and the record's peers must each find an
 * RU of it from the first index on.  False refuses the command. */
static bool ul_trig_ru_take(const wlan_vdev *vdev, wal_ul_trig_rec *rec)
{
    // Zero means that the scheduler chooses, so both fields are cleared first and a refused or
    // empty request leaves no half-made choice in the record.
    rec->host_bw = 0;
    rec->host_ru_size = 0;
    if (rec->bw == 0)
        return rec->ru_start == 0 && rec->ru_size == 0;
    uint32_t code = 0;
    // Finds the power-of-two step of the bandwidth: 20 MHz gives 0, 40 gives 1, 80 gives 2. A
    // value such as 60 matches none and ends at RU_BWS, which is refused below.
    while (code < RU_BWS && (20u << code) != rec->bw)
        code++;
    const uint32_t chan = vdev->bss_info != nullptr ? wlan_phymode_to_bw_mhz(vdev->bss_info->phymode, 0) : 0u;
    // A vdev without BSS information has a channel width of 0, so any explicit bandwidth is
    // refused for it. The smallest HE RU has 26 tones.
    if (code == RU_BWS || rec->bw > chan || rec->ru_size < 26)
        return false;
    const int32_t size = ru_alloc_tones_to_ru_size(rec->ru_size, RU_GEN_HE);
    if (size < 0)
        return false;
    const uint32_t count = ru_alloc_ru_count(code, (uint32_t)size, RU_GEN_HE);
    // The first comparison has to stand first: it keeps the unsigned subtraction from wrapping.
    // With a count of 9, a start of 7 and 3 peers, 9 - 7 = 2 RUs remain and the command is
    // refused; 2 peers would fit.
    if (rec->ru_start >= count || count - rec->ru_start < rec->num_peers)
        return false;
    // Stored one higher than the step, because 0 is taken for "no host bandwidth": 80 MHz has step
    // 2 and is stored as 3.
    rec->host_bw = (uint8_t)(code + 1u);
    rec->host_ru_size = (uint8_t)size;
    return true;
}

// Works in two passes: the first collects the peers and their TIDs and can refuse the command, the
// second marks the TIDs and sends the triggers. mu selects the multi-user form, which differs in
// the number of peers, the messages and the clearing of the vdev's record when a peer lacks HE.
static void ulofdma_trig(const wmi_parsed_ent *cmd, uint32_t mu)
{
    const char *const name = mu ? "MU_TRIG" : "SU_TRIG";
    (void)name;
    const uint8_t *f = wlan_vdev_cmd_fixed(cmd, 24);
    if (f == nullptr)
        return;
    wlan_vdev *vdev = wlan_vdev_find_vdev(g_pdev_p, rd32(f));
    if (vdev == nullptr || (vdev->vdev_state & WLAN_VDEV_STATE_FREE) || vdev->wal_vdev_ptr == nullptr) {
        if (mu)
            WLAN_LOG(MISC_LOG_MODULE,
                     MISC_LOG_ERR,
                     "WMI_VDEV_SET_ULOFDMA_MANUAL_MU_TRIG_CMDID  Invalid vdev_id:%d",
                     rd32(f));
        else
            WLAN_LOG(MISC_LOG_MODULE,
                     MISC_LOG_ERR,
                     "WMI_VDEV_SET_ULOFDMA_MANUAL_SU_TRIG_CMDID  Invalid vdev_id:%d",
                     rd32(f));
        return;
    }
    wal_ul_trig_rec rec{};
    rec.type = mu;
    // Masked to 0 to 3, so the access category is in range for the TID lookup whatever the host
    // sent.
    rec.ac = rd32(f + 4) & 3u;
    rec.count = rd32(f + 8);
    rec.bw = rd32(f + 12);
    rec.ru_start = rd32(f + 16);
    rec.ru_size = rd32(f + 20);
    /* The peer list {MAC low word, MAC high word}: as many as the list
     * holds, at most the record's (a single-user trigger names one). */
    const uint8_t *list = static_cast<const uint8_t *>(cmd[1].value);
    // A command without a list gives no peers. It still sets the vdev's record if the RU fields
    // pass, but marks no TID and sends no trigger.
    uint32_t n = list != nullptr ? cmd[1].count : 0;
    const uint32_t cap = mu ? WAL_UL_TRIG_MAX_PEERS : 1u;
    if (n > cap)
        n = cap;
    /* The stations' uplink queue of the AC: the TID the scheduler's
     * manual-trigger eligibility looks at.  Every listed peer is checked
     * before any is handed over; the record is set before the first
     * TID becomes of the manual kind, so that the scheduler never sees a
     * manual TID of the command without the record that names all its
     * peers. */
    const uint32_t ul_tidno = wal_peer_ul_tid_of_ac(rec.ac);
    wal_peer *wps[WAL_UL_TRIG_MAX_PEERS];
    wal_tid *tids[WAL_UL_TRIG_MAX_PEERS];
    for (uint32_t k = 0; k < n; k++) {
        const uint32_t w[2] = {rd32(list + 8 * k), rd32(list + 8 * k + 4)};
        uint8_t mac[6];
        wlan_wmi_mac_addr_from_wmi(w, mac);
        wlan_peer *peer = wlan_find_peer(vdev, mac);
        // An address that names no usable peer is skipped, not an error, so num_peers can end up
        // below n. The arrays are filled by num_peers and not by k, which keeps them free of gaps.
        if (peer == nullptr || peer->wal_peer_ptr == nullptr)
            continue;
        // This may allocate a TID before the peer's HE support is known. Such a TID stays with its
        // peer when the command is refused later; only the manual marking is held back until the
        // second pass.
        wal_tid *tid = g_ul_trig_tid(peer->wal_peer_ptr, ul_tidno);
        if (tid == nullptr) {
            if (mu)
                WLAN_LOG(MISC_LOG_MODULE,
                         MISC_LOG_ERR,
                         "WMI_VDEV_SET_ULOFDMA_MANUAL_MU_TRIG_CMDID - Failed to allocate TID");
            else
                WLAN_LOG(MISC_LOG_MODULE,
                         MISC_LOG_ERR,
                         "WMI_VDEV_SET_ULOFDMA_MANUAL_SU_TRIG_CMDID - Failed to allocate TID");
            return;
        }
        if (!(peer->peer_flags & WLAN_PEER_F_HE)) {
            if (mu) {
                WLAN_LOG(MISC_LOG_MODULE,
                         MISC_LOG_ERR,
                         "WMI_VDEV_SET_ULOFDMA_MANUAL_MU_TRIG_CMDID - Peer does not support UL OFDMA");
                // The multi-user form also drops the record of an earlier manual trigger on this
                // vdev; the single-user form leaves it in place.
                wal_vdev_ul_trig_clear(vdev->wal_vdev_ptr);
            } else {
                WLAN_LOG(MISC_LOG_MODULE,
                         MISC_LOG_ERR,
                         "WMI_VDEV_SET_ULOFDMA_MANUAL_SU_TRIG_CMDID - Peer does not support UL OFDMA");
            }
            return;
        }
        // The three arrays share one index, so entry k of wps, tids and sw_peer_id belongs to the
        // same peer. The list was cut to the record's capacity above, which bounds this index.
        wps[rec.num_peers] = peer->wal_peer_ptr;
        tids[rec.num_peers] = tid;
        rec.sw_peer_id[rec.num_peers++] = peer->wal_peer_ptr->sw_peer_id;
    }
    // Has to come after the loop, since the check needs the number of peers really found and not
    // the number listed.
    if (!ul_trig_ru_take(vdev, &rec)) {
        if (mu)
            WLAN_LOG(MISC_LOG_MODULE,
                     MISC_LOG_ERR,
                     "WMI_VDEV_SET_ULOFDMA_MANUAL_MU_TRIG_CMDID - Invalid bw:%d ru_start:%d ru_size:%d num_peers:%d",
                     rec.bw,
                     rec.ru_start,
                     rec.ru_size,
                     rec.num_peers);
        else
            WLAN_LOG(MISC_LOG_MODULE,
                     MISC_LOG_ERR,
                     "WMI_VDEV_SET_ULOFDMA_MANUAL_SU_TRIG_CMDID - Invalid bw:%d ru_start:%d ru_size:%d num_peers:%d",
                     rec.bw,
                     rec.ru_start,
                     rec.ru_size,
                     rec.num_peers);
        return;
    }
    wal_vdev_ul_trig_set(vdev->wal_vdev_ptr, &rec);
    for (uint32_t k = 0; k < rec.num_peers; k++) {
        wal_tid *tid = tids[k];
        wal_tid_ul_manual_mark(tid, 1);
        // An atomic OR, so that a change to another bit of the flags word in a different context
        // isn't lost. The mark and the flag are both set before the trigger is sent, as the
        // scheduler may look at the TID as soon as it has the message.
        __atomic_fetch_or(&tid->flags, WLAN_TID_F_UL_TRIG, __ATOMIC_SEQ_CST);
        sched_trigger_msg m{};
        m.sw_peer_id = wps[k]->sw_peer_id;
        m.tid_num = ul_tidno;
        m.tidq = tid;
        sched_algo_send_trigger(tid, &m);
    }
}

void wlan_vdev_ulofdma_su_trig_cmd(const wmi_parsed_ent *cmd, uint32_t len)
{
    (void)len;
    ulofdma_trig(cmd, 0);
}

void wlan_vdev_ulofdma_mu_trig_cmd(const wmi_parsed_ent *cmd, uint32_t len)
{
    (void)len;
    ulofdma_trig(cmd, 1);
}

/* ---- the vdev unit test ------------------------------------------------------------- */

void wlan_vdev_unit_test(uint32_t vdev_id, uint32_t nargs, const uint32_t *args)
{
    wlan_vdev *vdev = wlan_vdev_find_vdev(g_pdev_p, vdev_id);
    if (vdev == nullptr || (vdev->vdev_state & WLAN_VDEV_STATE_FREE) || args == nullptr || nargs == 0)
        return;
    // Handled before the argument count is checked further, because the thermal test takes nargs
    // itself and may do with the command word alone. The remaining commands need a value in
    // args[1].
    if (args[0] == WLAN_THERMAL_UT_TEMP || args[0] == WLAN_THERMAL_UT_ENABLE) {
        (void)wlan_thermal_unit_test(vdev, nargs, args);
        return;
    }
    if (nargs < 2)
        return;
    const uint32_t value = args[1];
    switch (args[0]) {
    case 0:
        WLAN_LOG(MISC_LOG_MODULE,
                 MISC_LOG_INFO,
                 "wlan_vdev_unit_test: vdev_id = %d, cmd = WMI_VDEV_PARAM_ABG_MODE_TX_CHAIN_NUM, value = 0x%x",
                 vdev_id,
                 value);
        wlan_vdev_set_param(vdev, WLAN_VDEV_PARAM_ABG_MODE_TX_CHAIN_NUM, value);
        break;
    case 1:
        WLAN_LOG(MISC_LOG_MODULE,
                 MISC_LOG_INFO,
                 "wlan_vdev_unit_test: vdev_id = %d, set_ctrl_path_sw_event_bitmap: value = 0x%x",
                 vdev_id,
                 value);
        // The bitmap is kept per MAC, not per vdev: two vdevs on one MAC overwrite each other's
        // value.
        if (vdev->mac_id < WLAN_VDEV_MISC_MACS)
            g_misc.ctrl_path_sw_evt_bitmap[vdev->mac_id] = value;
        break;
    case 2:
        WLAN_LOG(
            MISC_LOG_MODULE, MISC_LOG_INFO, "wlan_vdev_unit_test: vdev_id = %d, vdev threshold = %u", vdev_id, value);
        wlan_vdev_set_param(vdev, WLAN_VDEV_PARAM_THRESHOLD, value);
        break;
    case 3:
        if (vdev->wal_vdev_ptr == nullptr)
            break;
        if (nargs < 3) {
            WLAN_LOG(
                MISC_LOG_MODULE, MISC_LOG_INFO, "wlan_vdev_unit_test: vdev_id = %d, sr prohibit = %d", vdev_id, value);
            // Without a third argument the value applies to all TIDs; with one, args[2] is the
            // mask of the TIDs it applies to.
            wal_vdev_set_sr_prohibit(vdev->wal_vdev_ptr, WLAN_VDEV_ALL_TIDS, value);
        } else {
            WLAN_LOG(MISC_LOG_MODULE,
                     MISC_LOG_INFO,
                     "wlan_vdev_unit_test: vdev_id = %d, sr prohibit = %d, tid_mask = 0x%x",
                     vdev_id,
                     value,
                     args[2]);
            wal_vdev_set_sr_prohibit(vdev->wal_vdev_ptr, args[2], value);
        }
        break;
    default: break;
    }
}

/* ---- vdev flag event, BSS peer events ------------------------------------------------- */

void wlan_vdev_send_flag_event(wlan_vdev *vdev)
{
    if (vdev == nullptr)
        return;
    // The header's length of 8 covers the two words after it, the vdev id and a constant 1.
    const uint32_t w[3] = {WLAN_VDEV_FLAG_EVT_TAG << 16 | 8u, vdev->vdev_id, 1};
    (void)send_words(WLAN_VDEV_FLAG_EVENTID, w, 3);
}

// Adds or removes a handler on the BSS peer's WAL peer, depending on reg. The mask matters for
// adding only. The WAL vdev is passed in both cases, and removal has to name the same handler that
// was added.
uint32_t wlan_vdev_bss_peer_event_set(wlan_vdev *vdev, uint32_t mask, wal_peer_evt_cb_t handler, uint32_t reg)
{
    if (vdev == nullptr || vdev->bss_peer == nullptr || vdev->bss_peer->wal_peer_ptr == nullptr)
        return WLAN_VDEV_NOT_FOUND;
    wal_peer *wp = vdev->bss_peer->wal_peer_ptr;
    return reg ? wal_peer_register_event(wp, vdev->wal_vdev_ptr, handler, mask)
               : wal_peer_unregister_event(wp, vdev->wal_vdev_ptr, handler);
}

// Decides whether a management frame may go out while the station is still connecting: 2 allows
// it, 0 leaves the decision to the caller's normal rules.
uint32_t wlan_vdev_mgmt_allow_connecting(wlan_vdev *vdev, uint32_t subtype)
{
    if (vdev == nullptr)
        return 0;
    const bool auth = subtype == 0xB0u;
    // The value is the frame control byte, in which the 0x0C bits are the frame type and zero
    // means management. The test takes in more than its name says: 0x10 and 0x30 pass, and so do
    // 0x50, 0x80 and 0xC0, while 0x00 and 0x20 don't.
    const bool assoc_resp = (subtype & 0x0Cu) == 0 && ((subtype & 0x80u) || (subtype & 0x50u)) && subtype != 0;
    if (!auth && !assoc_resp)
        return 0;
    const wlan_peer *p = vdev->bss_peer;
    // The exception needs a BSS peer whose association state, held in the low 4 bits, is anything
    // but 3. In state 3 the function returns 0 even for the frames accepted above.
    if (p == nullptr || p->peer_type != WLAN_PEER_TYPE_BSS || (p->assoc_state & 0xFu) == 3)
        return 0;
    WLAN_LOG(MISC_LOG_MODULE, MISC_LOG_INFO, "allow during connecting, subtype:%x", subtype);
    return 2;
}

/* ---- the station's WAL vdev and BSS peer events ------------------------------------------ */

void wlan_vdev_sta_wal_evt_hdlr(wal_vdev *wv, wal_vdev_event *evt, void *arg)
{
    wlan_vdev *vdev = static_cast<wlan_vdev *>(arg);
    if (vdev == nullptr || evt == nullptr || wv == nullptr)
        return;
    if (evt->event == WAL_VDEV_EVT_TIMER) {
        uint32_t word;
        // Copied instead of read through a cast pointer, so the event data need not be aligned for
        // a 32-bit access. A non-zero word votes 3 and zero votes 0.
        memcpy(&word, evt->data, sizeof word);
        wlan_vdev_pm_client_vote(vdev, word != 0 ? 3u : 0u);
        return;
    }
    if (evt->event != WAL_VDEV_EVT_TSF_REALLOC)
        return;
    if (vdev->vdev_state & WLAN_VDEV_STATE_UP) {
        // The vdev may be up without stored up information; the reconfiguration then runs with an
        // association id of 0.
        const wlan_vdev_up_info *info = wlan_vdev_up_info_get(vdev);
        (void)wal_vdev_reconfig(wv, wv->bssid, info != nullptr ? info->aid : 0u, WAL_VDEV_RECONFIG_BSS);
    } else {
        WLAN_LOG(MISC_LOG_MODULE, MISC_LOG_INFO, "wlan_vdev_reconfig: wlan_vdev vdev_id = %d is not up", vdev->vdev_id);
    }
    // The resync is requested after the reconfiguration and also for a vdev that is not up. Only
    // the multi-link mark holds it back.
    if (!wlan_vdev_mlo_mark_test(vdev))
        BEACON_RESYNC_ARBITER_REQUEST(vdev, 4, nullptr);
}

// Runs once per registration: it reports the first event to the vdev's schedule and then removes
// itself. If the WAL peer has no wlan peer or vdev, it returns early and remains registered for a
// later event.
void wlan_vdev_bss_peer_first_evt_hdlr(wal_peer *wp, wal_peer_event *evt)
{
    (void)evt;
    wlan_peer *peer = wlan_peer_of_wal_peer(wp);
    if (peer == nullptr || peer->vdev == nullptr)
        return;
    wlan_vdev *vdev = peer->vdev;
    wlan_vdev_schedule_event_hdlr(vdev, 1);
    (void)wal_peer_unregister_event(wp, vdev->wal_vdev_ptr, wlan_vdev_bss_peer_first_evt_hdlr);
}

// Connects the station's two event handlers when it comes up. The BSS peer has to exist with its
// WAL peer by then, or the second registration is turned down and, as its result is ignored,
// nothing reports it.
void wlan_vdev_sta_up_events_register(wlan_vdev *vdev)
{
    if (vdev == nullptr || vdev->wal_vdev_ptr == nullptr)
        return;
    /* Both registrations find an earlier one of the same handler: a
     * repeated up registers nothing twice.  Without a free record the
     * station runs without these events. */
    wal_vdev *wv = vdev->wal_vdev_ptr;
    (void)wal_vdev_register_event_handler(wv, wlan_vdev_sta_wal_evt_hdlr, vdev, WLAN_VDEV_STA_WAL_EVENTS);
    (void)wlan_vdev_bss_peer_event_set(vdev, WLAN_VDEV_BSS_PEER_FIRST_EVT, wlan_vdev_bss_peer_first_evt_hdlr, 1);
}

/* ---- multiple BSSID learn and the IBSS beacon hook ------------------------------------- */

uint32_t wlan_vdev_mbssid_learn(wlan_vdev *vdev, uint32_t max_bssid_ind, const uint8_t *ta)
{
    if (vdev == nullptr || vdev->wal_vdev_ptr == nullptr || ta == nullptr)
        return WLAN_VDEV_INVALID;
    /* The indicator is an air byte: 1 to 8 profiles' worth (2^n up to 256). */
    if (max_bssid_ind < 1 || max_bssid_ind > 8)
        return WLAN_VDEV_INVALID;
    wal_vdev *wv = vdev->wal_vdev_ptr;
    const uint32_t num = 1u << max_bssid_ind;
    memcpy(wv->trans_bssid, ta, 6);
    /* The profile index: the low bits by which the vdev's BSSID differs
     * from the transmitting BSSID. */
    const uint8_t *bssid = vdev->bss_info != nullptr ? vdev->bss_info->bssid : wv->bssid;
    // Only the last octet is compared, modulo the size of the set, so a wrap is handled: with 8
    // profiles, 0x02 against 0x06 gives (2 - 6) & 7 = 4.
    const uint32_t idx = ((uint32_t)bssid[5] - ta[5]) & (num - 1u);
    // An indicator of 8 means 256 profiles, which does not fit the 8-bit field and is stored as
    // 255. The index needs no such limit, as its greatest value is 255.
    wv->profile_num = (uint8_t)(num > 0xFFu ? 0xFFu : num);
    wv->profile_idx = (uint8_t)idx;
    g_misc.rx_filter_flags |= WLAN_VDEV_RXF_MBSSID;
    wal_vdev_mbssid_update(wv, bssid);
    return 0;
}

// Tests whether a received beacon comes from the transmitting BSSID of a set that contains the
// station's own BSS. Returns 1 when the set was learned and 0 otherwise. It works only while the
// NON_TX detect flag is set, so most beacons leave early.
uint32_t wlan_vdev_mbssid_detect(wlan_vdev *vdev, const uint8_t *frame, uint32_t len)
{
    // 24 bytes is the length of a management frame header; it covers the transmitter address at
    // offset 10 that is read below.
    if (vdev == nullptr || frame == nullptr || len < 24 || vdev->ic_opmode != WLAN_IC_OPMODE_STA ||
        vdev->bss_info == nullptr)
        return 0;
    wlan_vdev_up_info *info = wlan_vdev_up_info_get(vdev);
    if (info == nullptr || !(info->mbssid_detect & WLAN_VDEV_MBSSID_DETECT_NON_TX))
        return 0;
    /* A beacon of the BSSID itself says nothing of a set. */
    const uint8_t *ta = frame + 10;
    if (memcmp(ta, vdev->bss_info->bssid, 6) == 0)
        return 0;
    uint32_t profile = 0;
    // Profile 0 would be the transmitting BSSID itself, so a match with that index is not taken as
    // a non-transmitted profile.
    if (!wlan_mbssid_is_bssid_matched(frame, len, vdev->bss_info->bssid, &profile) || profile == 0)
        return 0;
    // The indicator comes from the frame and is range-checked by the learn function. When that
    // fails, the detect flag stays set and a later beacon can try again.
    if (wlan_vdev_mbssid_learn(vdev, wlan_mbssid_get_max_indicator(frame, len), ta) != 0)
        return 0;
    memcpy(info->trans_bssid, ta, 6);
    // Ends the detection after one success, so later beacons no longer pay for the element search
    // or rewrite the WAL vdev.
    info->mbssid_detect &= (uint8_t)~WLAN_VDEV_MBSSID_DETECT_NON_TX;
    return 1;
}

// Returns 2 for a beacon the host should see and 1 for one it need not. A beacon from a known peer
// only refreshes the time that peer was last heard. One from an unknown sender goes to the host if
// it has the IBSS capability bit and an SSID that isn't empty.
uint32_t wlan_vdev_ibss_beacon_hook(wlan_vdev *vdev, wlan_peer *peer, const uint8_t *ies, uint32_t ies_len,
                                    uint16_t capinfo)
{
    if (vdev == nullptr)
        return 1;
    if (peer != nullptr) {
        peer->last_rx_us = cmnos_time_us();
        return 1;
    }
    uint32_t send = 0;
    if (ies != nullptr && ies_len >= WLAN_IBSS_BCN_MIN_IES && (capinfo & 0x2u)) {
        /* Walk the elements: the host sees a beacon that names an SSID. */
        uint32_t off = 0;
        // off never passes ies_len, so the subtraction can't wrap. The second test makes sure that
        // the whole element is there; a truncated last one ends the walk. A 3-byte SSID element at
        // offset 0 takes 2 + 3 bytes, so the next starts at 5.
        while (ies_len - off >= 2 && 2u + ies[off + 1] <= ies_len - off) {
            if (ies[off] == 0 && ies[off + 1] != 0)
                send = 1;
            off += 2u + ies[off + 1];
        }
    }
    WLAN_LOG(MISC_LOG_MODULE,
             MISC_LOG_INFO,
             "Received IBSS Beacon peer = 0x%x send_to_host = %d",
             (uint32_t)(uintptr_t)peer,
             send);
    return send ? 2u : 1u;
}

/* ---- operating-mode indication -------------------------------------------------------- */

/* The widest class (0 20 MHz ... 4 320 MHz) the peer's association flags
 * give it. */
static uint32_t peer_max_bw(const wlan_peer *p)
{
    if (p->ext_flags & (1u << 1))
        return 4;
    if (p->peer_flags & (1u << 30))
        return 3;
    if (p->peer_flags & (1u << 26))
        return 2;
    return (p->peer_flags & (1u << 13)) ? 1u : 0u;
}

// Handles an operating-mode change received from a peer: checks it against what the peer
// associated with, sets the new values in the WAL and tells the host. A refused change alters
// nothing and sends no event.
uint32_t wlan_vdev_omi_rx_hook(wlan_vdev *vdev, wal_peer *wp, uint32_t rx_nss, uint32_t rx_bw, uint32_t words_a,
                               uint32_t words_b)
{
    if (vdev == nullptr || wp == nullptr)
        return WLAN_VDEV_INVALID;
    wlan_peer *peer = wlan_peer_of_wal_peer(wp);
    if (peer == nullptr)
        return WLAN_VDEV_NOT_FOUND;
    if (peer->vdev != vdev) {
        WLAN_LOG(MISC_LOG_MODULE, MISC_LOG_INFO, "vdev %d ignore the packet!", vdev->vdev_id);
        return WLAN_VDEV_INVALID;
    }
    const uint32_t max_bw = peer_max_bw(peer);
    const uint32_t bss_bw = max_bw;
    // rx_nss counts from zero, so 1 stands for two streams: a peer with nss 2 may send 0 or 1, and
    // 2 is refused. The bandwidth class may equal the association's but not exceed it.
    if (rx_nss + 1u > peer->nss || rx_bw > max_bw) {
        WLAN_LOG(MISC_LOG_MODULE,
                 MISC_LOG_ERR,
                 "OMI: Error peernss = 0x%lx OMI nss = 0x%lx bssBw= %1x OMI Bw= %1x peerMaxBw = %d\n",
                 peer->nss,
                 rx_nss + 1u,
                 bss_bw,
                 rx_bw,
                 max_bw);
        return WLAN_VDEV_INVALID;
    }
    // The WAL takes the stream count in its zero-based form, while the event below carries rx_nss
    // + 1.
    wlan_peer_wal_set_param(wp, 0x45, rx_nss);
    wlan_peer_wal_set_param(wp, 0x44, rx_bw);
    const uint32_t w[WLAN_OMI_EVT_LEN / 4] = {
        WLAN_OMI_EVT_TAG << 16 | (WLAN_OMI_EVT_LEN - 4u),
        peer->sw_peer_id,
        peer->mac_w[0],
        peer->mac_w[1],
        2,
        rx_nss + 1u,
        rx_bw,
        words_a,
    };
    (void)words_b;
    (void)send_words(WLAN_OMI_EVENTID, w, WLAN_OMI_EVT_LEN / 4);
    return 0;
}

/* ---- channel-change CCK check ------------------------------------------------------- */

void wlan_vdev_chan_change_cck_check(wlan_vdev *vdev)
{
    if (vdev == nullptr || vdev->ic_opmode == WLAN_IC_OPMODE_MONITOR || vdev->bss_info == nullptr)
        return;
    const uint32_t mhz = vdev->bss_info->chan_mhz;
    uint32_t idx = 0;
    for (wlan_peer *p = wlan_vdev_peer_find(vdev, &idx); p != nullptr; idx++, p = wlan_vdev_peer_find(vdev, &idx)) {
        // rc_chan_mhz remembers the channel a peer was last handled for, so repeated channel
        // events for the same frequency cost nothing and do not rebuild its rates.
        if (p->rc_chan_mhz == mhz)
            continue;
        p->rc_chan_mhz = (uint16_t)mhz;
        // CCK exists only in the 2.4 GHz band. A move to 5180 MHz sets both bits and a move back
        // to 2437 MHz clears both; the rate mask is applied again in either case.
        if (mhz > 2999)
            p->state |= WLAN_PEER_ST_HIGH_BAND | WLAN_PEER_ST_CCK_MASKED;
        else
            p->state &= (uint8_t) ~(WLAN_PEER_ST_HIGH_BAND | WLAN_PEER_ST_CCK_MASKED);
        wlan_peer_mask_cck_rates(p, WLAN_VDEV_CCK_MASK_REASON);
    }
}

/* ---- STA disconnect clean-up and the device's WAL events ------------------------------ */

void wlan_vdev_sta_disconnect_cleanup(wlan_vdev *vdev)
{
    if (vdev == nullptr)
        return;
    vdev->vdev_state &= (uint16_t) ~((1u << 7) | (1u << 8) | (1u << 10));
    // The start request is ended before its control bits are cleared, and both are done only while
    // the request exists.
    if (vdev->hp_chreq != nullptr) {
        wlan_vdev_end_start_chreq(vdev);
        wlan_vdev_bits_clear(&vdev->ctrl_flags, WLAN_VDEV_CTRL_HP_STATE_MASK | (1u << 28));
    }
    wlan_vdev_mlo_del_resume_chreq(vdev);
    /* The other channel requests and the resource-manager link. */
    wlan_vdev_release_chreqs(vdev);
    if (vdev->vdev_state & (1u << 14))
        vdev->vdev_state &= (uint16_t) ~(1u << 14);
    vdev->vdev_state &= (uint16_t) ~((1u << 3) | (1u << 13));
    // Either sign of a pause is enough, as the flag and the bitmap of reasons are kept separately.
    // The WAL is unpaused first, then both are cleared whatever the reasons were, so no old reason
    // blocks the next connection.
    if ((vdev->vdev_state & WLAN_VDEV_STATE_PAUSED) || vdev->pause_bitmap != 0) {
        if (vdev->wal_vdev_ptr != nullptr)
            (void)wal_vdev_tx_unpause(vdev->wal_vdev_ptr, WLAN_VDEV_DISCONNECT_MODULE, nullptr);
        vdev->vdev_state &= (uint16_t)~WLAN_VDEV_STATE_PAUSED;
        vdev->pause_bitmap = 0;
    }
}

void wlan_vdev_kickout_peer_hdlr(wal_peer *wp, wal_peer_event *evt)
{
    // Other events delivered to this handler are ignored. event_hi is passed on to the kickout as
    // it is.
    if (evt == nullptr || evt->event != TX_KICKOUT_EVT)
        return;
    wlan_peer *peer = wlan_peer_of_wal_peer(wp);
    if (peer == nullptr)
        return;
    wlan_vdev_sta_kickout(peer, evt->event_hi);
}

/* The wlan peer whose WAL peer has this handle, compared only: the event
 * may arrive after the peer went. */
static wlan_peer *peer_of_handle(uint32_t handle)
{
    for (uint32_t i = 0; i < WLAN_VDEV_TBL_SLOTS; i++) {
        wlan_vdev *v = wlan_vdev_get(i);
        if (v == nullptr || (v->vdev_state & WLAN_VDEV_STATE_FREE))
            continue;
        uint32_t idx = 0;
        for (wlan_peer *p = wlan_vdev_peer_find(v, &idx); p != nullptr; idx++, p = wlan_vdev_peer_find(v, &idx))
            if ((uint32_t)(uintptr_t)p->wal_peer_ptr == handle)
                return p;
    }
    return nullptr;
}

// Spreads the device's WAL events: a new peer gets the kickout handler, a finished reset sets up
// the AP beacon times of that MAC again, a channel change rechecks the CCK rates, and a deleted
// peer cleans up the station that used it.
void wlan_vdev_dev_wal_event_handler(void *pdev, void *evt, void *arg)
{
    (void)arg;
    const wal_pdev_event *e = static_cast<const wal_pdev_event *>(evt);
    if (e == nullptr)
        return;
    if (e->event_id == WAL_PDEV_EVT_PEER_CREATE) {
        uint32_t handle;
        memcpy(&handle, e->payload, 4);
        // The payload holds only the WAL handle, so the wlan peer is searched for. If none has
        // that handle yet, no kickout handler is registered.
        wlan_peer *p = peer_of_handle(handle);
        if (p != nullptr && p->vdev != nullptr)
            (void)wal_peer_register_event(
                p->wal_peer_ptr, p->vdev->wal_vdev_ptr, wlan_vdev_kickout_peer_hdlr, TX_KICKOUT_EVT);
        return;
    }
    if (e->event_id == WAL_PDEV_EVT_RESET_DONE) {
        const wal_pdev *wp = static_cast<const wal_pdev *>(pdev);
        if (wp != nullptr)
            wlan_vdev_ap_tbtt_config(wp->mac_id);
        return;
    }
    if (e->event_id == WAL_PDEV_EVT_CHAN_CHANGE) {
        const wal_pdev *wp = static_cast<const wal_pdev *>(pdev);
        for (uint32_t i = 0; i < WLAN_VDEV_TBL_SLOTS; i++) {
            wlan_vdev *v = wlan_vdev_find_vdev(g_pdev_p, i);
            // Only vdevs on the pdev that changed channel are checked; without a pdev pointer all
            // created ones are. Checking too many is harmless, since peers already on their
            // channel are skipped.
            if (v != nullptr && !(v->vdev_state & WLAN_VDEV_STATE_FREE) && (wp == nullptr || wal_pdev_of(v) == wp))
                wlan_vdev_chan_change_cck_check(v);
        }
        return;
    }
    if (e->event_id != WAL_PDEV_EVT_PEER_DELETE)
        return;
    uint32_t handle;
    memcpy(&handle, e->payload, 4);
    /* The handle is compared, never followed: the WAL peer may be gone. */
    for (uint32_t i = 0; i < WLAN_VDEV_TBL_SLOTS; i++) {
        wlan_vdev *v = wlan_vdev_find_vdev(g_pdev_p, i);
        if (v == nullptr || (v->vdev_state & WLAN_VDEV_STATE_FREE) || v->bss_peer == nullptr)
            continue;
        if ((uint32_t)(uintptr_t)v->bss_peer->wal_peer_ptr != handle)
            continue;
        // Only a station depends on its BSS peer in this way; the BSS peers of other operating
        // modes go without a clean-up here. The loop doesn't stop at the first match.
        if (v->ic_opmode == WLAN_IC_OPMODE_STA)
            wlan_vdev_sta_disconnect_cleanup(v);
    }
}
