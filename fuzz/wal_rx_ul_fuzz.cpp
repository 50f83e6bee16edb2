// libFuzzer target of what stations and partner images write into the
// uplink queue-depth updates: the per-user records of received PPDUs
// (frame and QoS Control, HT Control and its A-Control list, the BSR of a
// QoS Null, the eight Queue Size bytes and the TID bitmaps, the trigger
// descriptor's index and check byte in ul_rate_info, the excluding field
// of the location word, MPDU counts and bytes, null delimiters) through
// the per-user updates and the end of the PPDU, and partner links'
// message 65.  Two stations (sw_peer_ids 1 and 2) are associated on a
// pdev whose self-generated pool holds two live trigger descriptors.
//
// The input is a run of steps, a selector byte then its argument:
//  bit 7 clear: a PPDU of (selector & 3) + 1 users, each user 52 bytes
//    laid into its record field by field (the sw_peer_id byte picks
//    station 1, 2, an unknown id or none); each user runs the per-user
//    updates and the PPDU ends as the receive walk ends it;
//  bit 7 set: a partner's message of 56 bytes, applied as the inter-chip
//    handler applies it, with a length of (selector & 0x3F).
// The stations' uplink records live on across inputs.  Whatever the
// stations wrote, nothing stops, nothing is read past its
// record or table, and every station's per-AC queue depths stay readable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/wal_peer_fuzz_rig.h"
#include "wal/wal_rx_status.h"
#include "wal/wal_rx_ul.h"
#include "wal/wal_rx_user.h"
#include "wal/wal_tx_send_selfgen.h"

namespace {

constexpr size_t kUserBytes = 52;
constexpr size_t kMsgBytes = WAL_RX_UL_MLO_QDEPTH_LEN;

fuzz_rig::peer_rig<2> g_rig;
wal_tx_selfgen_desc *g_desc[2];

void check(bool ok)
{
    if (!ok)
        abort();
}

uint32_t rd32(const uint8_t *p) { return (uint32_t)p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
uint16_t rd16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }

void setup()
{
    check(g_rig.setup(0, 64, 0));
    g_rig.pdev.mac_id = 0;
    for (qcache_peer &q : g_rig.entry)
        q.qpeer_flags = QPEER_F_DATA_ALLOWED;
    wal_rx_ul_reset();
    wal_rx_user_reset();
    check(wal_tx_selfgen_attach(&g_rig.pdev, 4, 256, 8));
    for (uint32_t i = 0; i < 2; i++) {
        wal_tx_selfgen_seq sg{};
        sg.num_users = (uint8_t)(i + 1);
        g_desc[i] = wal_tx_selfgen_desc_alloc(&g_rig.pdev, &sg, 0, i == 0 ? SG_TRIG_BASIC : SG_TRIG_BSRP);
        check(g_desc[i] != nullptr);
    }
}

void user_lay(wal_rx_ppdu_status *r, uint32_t i, const uint8_t *b)
{
    wal_rx_ppdu_user &u = r->users[i];
    switch (b[0] & 3u) {
    case 0: u.sw_peer_id = 1, r->peers[i] = &g_rig.peer[0]; break;
    case 1: u.sw_peer_id = 2, r->peers[i] = &g_rig.peer[1]; break;
    case 2: u.sw_peer_id = rd16(b + 48), r->peers[i] = nullptr; break;
    default: u.sw_peer_id = 0xFFFF, r->peers[i] = nullptr; break;
    }
    u.valid = b[1];
    u.fc_field = rd16(b + 2);
    u.qos_control_field = rd16(b + 4);
    u.ht_control_field = rd32(b + 6);
    u.ht_control_null_field = rd32(b + 10);
    memcpy(u.qsize, b + 14, 8);
    u.qos_data_tid_bitmap = rd16(b + 22);
    u.qos_data_tid_eosp_bitmap = rd16(b + 24);
    /* A named descriptor is one of the live two, or any index. */
    uint32_t info = rd32(b + 26);
    if ((b[0] & 4u) && (info & (1u << 30))) {
        wal_tx_selfgen_desc *d = g_desc[(b[0] >> 3) & 1u];
        info = (info & ~0xFFFFu) | wal_tx_selfgen_desc_index(&g_rig.pdev, d) | (d->id & 0xFFu) << 8;
    }
    u.ul_rate_info = info;
    u.word96 = rd32(b + 30);
    u.mpdu_counts = rd32(b + 34);
    u.rx_mpdu_bytes_count = rd32(b + 38);
    u.received_psdu_ok_bytes = rd32(b + 42);
    u.null_delims = rd16(b + 46);
    r->user_mask = (uint8_t)(r->user_mask | 1u << i);
}

void ppdu(const uint8_t *b, uint32_t users)
{
    wal_rx_ppdu_status r{};
    r.ppdu_id = rd16(b);
    r.ppdu_timestamp = rd32(b + 2);
    r.ppdu_dur_us = rd32(b + 6);
    r.reception_kind = b[10];
    r.reception_type = b[11];
    r.phy_err_code = b[12] & 1u ? b[13] : WAL_RX_PHY_ERR_NONE;
    r.rssi = (int8_t)b[14];
    r.bw = b[15];
    r.n_users = (uint8_t)users;
    for (uint32_t i = 0; i < users; i++)
        user_lay(&r, i, b + 16 + kUserBytes * i);
    for (uint32_t i = 0; i < users; i++)
        wal_rx_ppdu_user_update(&g_rig.pdev, &r, i);
    wal_rx_uplink_ppdu_done(&g_rig.pdev, &r, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = (setup(), true);
    (void)ready;
    /* The stations' records carry over from run to run, as they do from
     * PPDU to PPDU. */
    wal_rx_user_reset();
    size_t at = 0;
    while (at < size) {
        const uint8_t sel = data[at++];
        if (sel & 0x80u) {
            uint8_t m[kMsgBytes] = {};
            const size_t n = size - at < kMsgBytes ? size - at : kMsgBytes;
            memcpy(m, data + at, n);
            at += n;
            ul_mlo_proc_qdepth_params(&g_rig.pdev, m, sel & 0x3Fu);
            continue;
        }
        const uint32_t users = (sel & 3u) + 1u;
        const size_t need = 16 + kUserBytes * users;
        uint8_t b[16 + kUserBytes * 4] = {};
        const size_t n = size - at < need ? size - at : need;
        memcpy(b, data + at, n);
        at += n;
        ppdu(b, users);
    }
    for (uint16_t id = 1; id <= 2; id++)
        for (uint32_t ac = 0; ac < WAL_RX_UL_ACS; ac++)
            (void)wal_rx_ul_ac_qdepth(id, ac);
    return 0;
}
