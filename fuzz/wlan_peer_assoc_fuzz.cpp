// libFuzzer target of peer association: any bytes as the association
// command, on one vdev with one peer.  Byte 0 picks the set-up (bits 0-1
// the vdev's operating mode, bit 2 TDLS peer, bit 3 bridge peer, bit 4 the
// peer is being deleted, bit 5 a 2.4 GHz channel, bit 6 a 6 GHz channel,
// bit 7 no WAL peer); bytes 1-8 give the length of the fixed part and the
// byte counts or record counts of the seven further TLVs; the rest fills
// them in order.  Every TLV sits in a heap block of exactly its length, as
// the WMI parser leaves it, so a read past the host's data is a finding.
// The neighbours (WAL parameters, events, rate control) are stand-ins that
// only look at what they are given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "hostif/wmi/wmi_dispatch.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "wal/wal_peer.h"
#include "wlan/wlan_peer_assoc.h"
#include "wlan/wlan_vdev.h"

namespace {

wlan_vdev g_vdev;
wlan_bss_info g_bss;
wlan_peer g_peer;
wal_peer g_wal;
volatile uint32_t g_sink;

wlan_vdev *fake_vdev_get(uint32_t id) { return id == 0 ? &g_vdev : nullptr; }
wlan_peer *fake_peer_find(wlan_vdev *vdev, const uint8_t mac[6])
{
    return (vdev == g_peer.vdev && memcmp(mac, g_peer.mac, 6) == 0) ? &g_peer : nullptr;
}
void fake_set_param(wal_peer *, uint32_t id, uint32_t value) { g_sink = g_sink + id + value; }
void fake_event(uint32_t id, const uint8_t *p, uint32_t len)
{
    uint32_t s = id;
    for (uint32_t i = 0; i < len; i++)
        s += p[i];
    g_sink = s;
}
void fake_kickout(wlan_peer *peer) { g_sink = g_sink + peer->aid; }
void fake_rc(wlan_peer *, const rc_peer_params *blk)
{
    const uint8_t *b = reinterpret_cast<const uint8_t *>(blk);
    uint32_t s = 0;
    for (size_t i = 0; i < sizeof(*blk); i++)
        s += b[i];
    g_sink = s;
}
void fake_tid(wal_peer *) {}
void fake_notify(wlan_vdev *, wlan_peer *, uint32_t code) { g_sink = g_sink + code; }

void fake_history(uint32_t event, const uint8_t *, uint32_t type, wlan_vdev *) { g_sink = g_sink + event + type; }
void fake_listen(wlan_vdev *, uint32_t intval) { g_sink = g_sink + intval; }
void fake_he_ops(wlan_vdev *, uint32_t he_ops) { g_sink = g_sink + he_ops; }
uint32_t fake_cck(wal_pdev *, uint32_t module_id, uint32_t enable, uint32_t min_rix)
{
    g_sink = g_sink + module_id + enable + min_rix;
    return 0;
}
wlan_ctx *fake_dev_get(const wlan_vdev *) { return nullptr; }
void fake_ibss(wlan_vdev *) {}
int fake_gap(wlan_pdev *, uint32_t, uint32_t, uint32_t) { return 0; }

const wlan_peer_assoc_ops k_ops = {fake_vdev_get, fake_peer_find, fake_set_param, fake_event,  fake_kickout,
                                   fake_rc,       fake_tid,       fake_notify,    fake_history, fake_listen,
                                   fake_he_ops,   fake_cck,       fake_dev_get,   fake_gap,     fake_ibss};

/* Record sizes of the array TLVs (1 for byte arrays). */
const uint32_t k_rec[WLAN_PEER_ASSOC_ENTS] = {
    0, 1, 1, WLAN_PEER_ASSOC_VHT_REC_LEN, WLAN_PEER_ASSOC_MCS_REC_LEN, WLAN_PEER_ASSOC_MCS_REC_LEN,
    WLAN_PEER_ASSOC_ML_LEN, WLAN_PEER_ASSOC_PARTNER_LEN};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    /* The transmit block's module map comes from arena 0, made once. */
    alignas(64) static uint8_t arena0[64 * 1024];
    static const bool arena_set = (cmnos_allocram_arena_set(0, arena0, sizeof(arena0), 8, 0), true);
    (void)arena_set;
    if (size < 1 + WLAN_PEER_ASSOC_ENTS)
        return 0;
    wlan_peer_assoc_ops_set(&k_ops);
    const uint8_t role = data[0];
    memset((void *)&g_vdev, 0, sizeof(g_vdev));
    memset((void *)&g_peer, 0, sizeof(g_peer));
    memset((void *)&g_wal, 0, sizeof(g_wal));
    g_bss = wlan_bss_info{};
    g_vdev.ic_opmode = (uint8_t)(role & 3u);
    g_vdev.bss_info = &g_bss;
    g_bss.chan_mhz = (role & 0x20) ? 2412 : (role & 0x40) ? 5955 : 5180;
    g_peer.vdev = &g_vdev;
    g_peer.peer_type = (role & 4) ? WLAN_PEER_TYPE_TDLS : (role & 8) ? WLAN_PEER_TYPE_BRIDGE : 0;
    g_peer.state = (role & 0x10) ? WLAN_PEER_ST_DEL_IN_PROG : 0;
    g_peer.wal_peer_ptr = (role & 0x80) ? nullptr : &g_wal;

    const uint8_t *p = data + 1 + WLAN_PEER_ASSOC_ENTS;
    size_t left = size - 1 - WLAN_PEER_ASSOC_ENTS;
    void *blocks[WLAN_PEER_ASSOC_ENTS] = {};
    wmi_parsed_ent ent[WLAN_PEER_ASSOC_ENTS] = {};
    for (uint32_t i = 0; i < WLAN_PEER_ASSOC_ENTS; i++) {
        uint32_t count = data[1 + i];
        size_t bytes;
        if (i == WLAN_PEER_ASSOC_ENT_FIXED) {
            bytes = 4u + (size_t)count;               /* up to 259 bytes: shorter and longer than the fixed part */
        } else if (i == WLAN_PEER_ASSOC_ENT_VHT) {
            count = count & 1u;
            bytes = count * k_rec[i];
        } else {
            bytes = (size_t)count * k_rec[i];
        }
        if (bytes == 0)
            continue;
        uint8_t *b = static_cast<uint8_t *>(malloc(bytes));
        memset(b, 0, bytes);
        size_t take = bytes < left ? bytes : left;
        memcpy(b, p, take);
        p += take;
        left -= take;
        if (i == WLAN_PEER_ASSOC_ENT_FIXED || i == WLAN_PEER_ASSOC_ENT_VHT) {
            const uint32_t hdr = (uint32_t)(bytes - 4u);
            b[0] = (uint8_t)hdr;
            b[1] = (uint8_t)(hdr >> 8);
            count = 1;
        }
        if (i == WLAN_PEER_ASSOC_ENT_FIXED) {
            /* Point the command at the test's vdev and peer most of the time. */
            if (bytes >= 16 && !(data[1] & 1u)) {
                memset(b + 4, 0, 12);
                memcpy(b + 4, g_peer.mac, 4);
            }
        }
        blocks[i] = b;
        ent[i] = {b, count, 0};
    }
    wlan_peer_assoc(ent, (uint32_t)(size - 1 - WLAN_PEER_ASSOC_ENTS));
    if (g_peer.state & WLAN_PEER_ST_ASSOC_DEFER) {
        uint8_t msg[WLAN_PEER_ASSOC_CONF_MSG_LEN];
        wlan_peer_assoc_conf_msg_fill(&g_peer, msg);
        wlan_peer_assoc_conf_msg_hdlr(nullptr, msg, sizeof(msg));
    }
    for (void *b : blocks)
        free(b);
    wlan_peer_assoc_ops_set(nullptr);
    return 0;
}
