// libFuzzer target of the multi-link part of peer association: any bytes
// as the association command's fixed part, multi-link records and
// partner-link records, on an access-point (or station) vdev that is one
// link of an ML BSS.  Byte 0 picks the set-up (bit 0 a station vdev, bit 1
// no WAL peer, bit 2 a bridge peer, bit 3 the ML BSS's link properties
// already set); bytes 1-3 give the fixed part's length and the counts of
// multi-link and partner records; the rest fills them in order.  Every TLV
// sits in a heap block of exactly its length, as the WMI parser leaves it,
// so a read past the host's data is a finding.  After the command the ML
// peer, when one was set up, is torn down, and the MLO manager must have
// no record left: every record the command took goes back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "hostif/wmi/wmi_dispatch.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "wal/wal_peer.h"
#include "wlan/resmgr/resmgr_mlo_mgr.h"
#include "wlan/resmgr/resmgr_mlo_mgr_testing.h"
#include "wlan/wlan_peer_assoc.h"
#include "wlan/wlan_vdev.h"

namespace {

wlan_vdev g_vdev;
wlan_bss_info g_bss;
wlan_peer g_peer;
wal_peer g_wal;
volatile uint32_t g_sink;
const uint8_t kMld[6] = {0x02, 0x4D, 0x4C, 0x44, 0x00, 0x01};

wlan_vdev *fake_vdev_get(uint32_t id) { return id == 0 ? &g_vdev : nullptr; }
wlan_peer *fake_peer_find(wlan_vdev *vdev, const uint8_t mac[6])
{
    return (vdev == g_peer.vdev && memcmp(mac, g_peer.mac, 6) == 0) ? &g_peer : nullptr;
}
void fake_set_param(wal_peer *, uint32_t id, uint32_t value) { g_sink = g_sink + id + value; }
void fake_event(uint32_t id, const uint8_t *, uint32_t len) { g_sink = g_sink + id + len; }
void fake_kickout(wlan_peer *peer) { g_sink = g_sink + peer->aid; }
void fake_rc(wlan_peer *, const rc_peer_params *blk) { g_sink = g_sink + blk->phymode; }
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

const wlan_peer_assoc_ops k_ops = {fake_vdev_get,
                                   fake_peer_find,
                                   fake_set_param,
                                   fake_event,
                                   fake_kickout,
                                   fake_rc,
                                   fake_tid,
                                   fake_notify,
                                   fake_history,
                                   fake_listen,
                                   fake_he_ops,
                                   fake_cck,
                                   fake_dev_get,
                                   fake_gap,
                                   fake_ibss};

/* The WAL's multi-link peer attach looks only at what it is given. */
uint32_t fake_attach(wal_peer *, const wal_ml_peer_cfg *cfg, uint32_t owner)
{
    const uint8_t *b = reinterpret_cast<const uint8_t *>(cfg);
    uint32_t s = owner;
    for (size_t i = 0; i < 40; i++)
        s += b[i];
    g_sink = s;
    return 0;
}
void fake_anchor(mlomgr_ml_peer *, uint32_t) {}
void fake_force(mlomgr_ml_bss *) {}
const mlomgr_ops k_mlo_ops = {fake_attach, fake_anchor, fake_force};

void *block(const uint8_t *&p, size_t &left, size_t bytes)
{
    uint8_t *b = static_cast<uint8_t *>(malloc(bytes));
    memset(b, 0, bytes);
    const size_t take = bytes < left ? bytes : left;
    memcpy(b, p, take);
    p += take;
    left -= take;
    return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    /* A fresh soc arena for the link state machine's engine of this run. */
    alignas(64) static uint8_t soc_mem[256u << 10];
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, soc_mem, sizeof(soc_mem), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    wlan_peer_assoc_ops_set(&k_ops);
    mlomgr_ops_set(&k_mlo_ops);
    mlomgr_reset();
    mlomgr_ml_peer_pool_init(2);
    const uint8_t role = data[0];
    memset((void *)&g_vdev, 0, sizeof(g_vdev));
    memset((void *)&g_peer, 0, sizeof(g_peer));
    memset((void *)&g_wal, 0, sizeof(g_wal));
    g_bss = wlan_bss_info{};
    g_vdev.ic_opmode = (role & 1u) ? WLAN_IC_OPMODE_STA : WLAN_IC_OPMODE_AP;
    g_vdev.bss_info = &g_bss;
    g_bss.chan_mhz = 5180;
    g_peer.vdev = &g_vdev;
    g_peer.peer_type = (role & 4u) ? WLAN_PEER_TYPE_BRIDGE : 0;
    g_peer.wal_peer_ptr = (role & 2u) ? nullptr : &g_wal;

    /* The vdev's context and the ML BSS of its link (made as a partner's,
     * since the vdev is no vdev of a device table). */
    mlomgr_vdev_mlo_info *info = mlomgr_alloc_vdev_mlo_info(0);
    memcpy(info->mld_addr, kMld, 6);
    g_vdev.mlo_ctx = info;
    if (!(role & 1u)) {
        mlomgr_link_params lp{};
        lp.opmode = WLAN_IC_OPMODE_AP;
        memcpy(lp.mld_addr, kMld, 6);
        lp.flags = MLOMGR_CREATE_F_AP | MLOMGR_CREATE_F_ANCHOR;
        mlomgr_ml_link *l = mlomgr_create_link(&lp, nullptr);
        info->link = l;
        info->ml_bss = l != nullptr ? l->ml_bss : nullptr;
        if ((role & 8u) && info->ml_bss != nullptr) {
            mlomgr_link_prop e{};
            (void)mlomgr_set_link_props(info->ml_bss, 0, &e);
        }
    }

    const uint8_t *p = data + 4;
    size_t left = size - 4;
    const size_t fixed_len = 4u + data[1];
    const uint32_t n_ml = data[2] & 7u, n_partner = data[3] & 7u;
    uint8_t *fixed = static_cast<uint8_t *>(block(p, left, fixed_len));
    fixed[0] = (uint8_t)(fixed_len - 4u);
    fixed[1] = (uint8_t)((fixed_len - 4u) >> 8);
    if (fixed_len >= 16) {
        /* Point the command at the test's vdev and peer. */
        memset(fixed + 4, 0, 12);
        memcpy(fixed + 4, g_peer.mac, 4);
    }
    wmi_parsed_ent ent[WLAN_PEER_ASSOC_ENTS] = {};
    void *ml = n_ml != 0 ? block(p, left, n_ml * WLAN_PEER_ASSOC_ML_LEN) : nullptr;
    void *partner = n_partner != 0 ? block(p, left, n_partner * WLAN_PEER_ASSOC_PARTNER_LEN) : nullptr;
    ent[WLAN_PEER_ASSOC_ENT_FIXED] = {fixed, 1, 0};
    if (ml != nullptr)
        ent[WLAN_PEER_ASSOC_ENT_ML] = {ml, n_ml, 0};
    if (partner != nullptr)
        ent[WLAN_PEER_ASSOC_ENT_PARTNER] = {partner, n_partner, 0};
    wlan_peer_assoc(ent, (uint32_t)size);

    /* The peer goes: its ML peer with it, then the vdev's link and record. */
    if (g_peer.ml_peer != nullptr)
        mlomgr_wlan_ml_peer_teardown(&g_peer);
    if (info->link != nullptr)
        mlomgr_delete_link(info->link);
    mlomgr_free_vdev_mlo_info(info);
    if (mlomgr_ml_bss_count() != 0 || mlomgr_wlan_ml_peer_avail() != 2)
        abort();
    free(fixed);
    free(ml);
    free(partner);
    wlan_peer_assoc_ops_set(nullptr);
    mlomgr_ops_set(nullptr);
    return 0;
}
