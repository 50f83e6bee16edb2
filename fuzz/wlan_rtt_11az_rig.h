// The world of the 802.11az ranging core's fuzz targets: one device with
// a station vdev (0) and an access point (1) on 5180 MHz, no WAL pdev (no
// frame goes out: every send fails at once), the ranging context made
// afresh for each input, and three peers the frames may come from: none,
// an unassociated ranging (PASN) peer and an associated station.  Each
// frame lies in a heap block of exactly its length, so a read past it is
// a finding.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz/wmi_dev_fuzz_rig.h"
#include "fuzz/wmi_evt_keep.h"
#include "platform/cmnos/cmnos_thread.h"
#include "tests/support/virtual_rt0.h"
#include "wlan/offldmgr.h"
#include "wlan/rtt/wlan_rtt.h"
#include "wlan/rtt/wlan_rtt_11az_api.h"
#include "wlan/rtt/wlan_rtt_ctxt.h"
#include "wlan/rtt/wlan_rtt_init.h"
#include "wlan/rtt/wlan_rtt_pasn.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"

namespace az_rig {

alignas(64) inline uint8_t g_arena0[1u << 20];
alignas(64) inline uint8_t g_soc_mem[2u << 20];
inline wlan_ctx *g_dev;
inline virtual_rt0::Thread g_rt0;
inline wlan_bss_info g_bss[2];
inline wlan_peer g_peers[2];
inline const uint8_t kPeerMac[2][6] = {{0x02, 0x44, 0, 0, 0, 1}, {0x02, 0x44, 0, 0, 0, 2}};

inline void check(bool ok, const char *who, int line = __builtin_LINE())
{
    if (ok)
        return;
    fprintf(stderr, "%s: check at line %d\n", who, line);
    abort();
}

inline void setup()
{
    fuzz_rig::wmi_arenas_set(g_soc_mem, sizeof(g_soc_mem), g_arena0, sizeof(g_arena0));
    cmnos_thread_register_foreign(1, "WLAN RT0");
    if (!g_rt0.enter())
        abort();
    fuzz_rig::wmi_link_fresh();
    g_dev = fuzz_rig::wmi_dev_create(2);
    for (uint32_t i = 0; i < 2; i++) {
        wlan_vdev *v = g_dev->vdev_tbl[i];
        v->vdev_state = 0;
        v->ic_opmode = i == 0 ? WLAN_IC_OPMODE_STA : WLAN_IC_OPMODE_AP;
        const uint8_t mac[6] = {0x00, 0x03, 0x7F, 0x00, 0x00, (uint8_t)(0x10 + i)};
        memcpy(v->mac_addr, mac, 6);
        g_bss[i].chan_mhz = 5180;
        v->bss_info = &g_bss[i];
        v->is_up = 1;
        wlan_peer &p = g_peers[i];
        memcpy(p.mac, kPeerMac[i], 6);
        p.vdev = g_dev->vdev_tbl[1];
        p.peer_type = i == 0 ? WLAN_PEER_TYPE_PASN : WLAN_PEER_TYPE_DEFAULT;
        p.aid = i == 0 ? 0 : 3;
    }
}

/* Peer k % 3: none, the ranging peer, the associated station. */
inline wlan_peer *peer(uint32_t k) { return k % 3 == 0 ? nullptr : &g_peers[k % 3 - 1]; }

/* A copy of n bytes in a block of exactly that size (1 for none). */
inline uint8_t *block(const uint8_t *p, size_t n)
{
    uint8_t *b = static_cast<uint8_t *>(malloc(n ? n : 1));
    if (n)
        memcpy(b, p, n);
    return b;
}

/* Walks the input's steps of 4 bytes, each followed by its frame of
 * byte 3's length (cut at the input's end): a step whose byte 0 % kinds
 * is kinds - 1 lets byte 1 ms pass on "WLAN RT0"; any other is given to
 * step with its frame copied into an exact-size block, freed after. */
template <typename Step>
void for_each_step(const uint8_t *data, size_t size, uint32_t kinds, Step step)
{
    size_t at = 0;
    while (size - at >= 4) {
        const uint8_t *s = data + at;
        at += 4;
        if (s[0] % kinds == kinds - 1) {
            g_rt0.advance((uint64_t)s[1] * 1000u);
            continue;
        }
        size_t n = s[3];
        if (n > size - at)
            n = size - at;
        uint8_t *f = block(data + at, n);
        at += n;
        step(s, f, n);
        free(f);
        fuzz_rig::wmi_evt_keep::release();
    }
}

inline void end_input()
{
    wlan_rtt_deinit();
    fuzz_rig::wmi_evt_keep::release();
}

}  // namespace az_rig
