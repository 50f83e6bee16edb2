// libFuzzer target of resource-manager links as vdev start, scan and the
// offloads drive them: each input is a run of actions (create a link with
// a channel and attributes taken from the bytes, update one with a mask
// and maybe a new channel, delete one).  Channel MHz, PHY mode (any byte,
// so modes past the arbitration table), DFS flag, second frequency,
// option bits, latency and chain count all come from the input.  After
// every action the virtual-channel lists must be consistent: the MAC's
// counts match its list, every channel's counters match its links, a
// channel with 160 MHz links has its representative among them, and no
// registered link carries a PHY mode beyond the table.  At the end of the
// input every link is deleted and the MAC must be back to no channel.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "wal/wal_pdev.h"
#include "wlan/resmgr/resmgr.h"
#include "wlan/resmgr/resmgr_dyn_sch.h"
#include "wlan/resmgr/resmgr_vcm.h"
#include "wlan/resmgr/virtual_channel.h"
#include "wlan/wlan_dev.h"

namespace {

constexpr uint32_t kVdevs = 8;
constexpr uint32_t kMaxLinks = 16;
alignas(64) uint8_t g_soc_mem[2u << 20];
wlan_ctx g_dev;
wlan_pdev g_pdev;
wal_pdev g_wal;
resmgr *g_rm;
resmgr_vc_list *g_list;
resmgr_vc_link *g_links[kMaxLinks];

const uint16_t kMhz[] = {2412, 2437, 5180, 5200, 5260, 5500, 5955, 6115};

struct reader {
    const uint8_t *p;
    size_t n;
    uint8_t byte()
    {
        if (n == 0)
            return 0;
        n--;
        return *p++;
    }
};

void setup()
{
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_soc_mem, sizeof(g_soc_mem), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    cmnos_thread_register_foreign(1, "WLAN RT0");
    g_dev.dev_count = 1;
    g_dev.pdevs[0] = &g_pdev;
    g_pdev.wal_dev = &g_wal;
    g_pdev.band_cap = 0x3;
    g_rm = resmgr_create(&g_dev, kVdevs);
    g_list = resmgr_vcm_find_vc(g_rm, &g_wal);
    /* The dynamic scheduler's period timer needs a WLAN thread: off. */
    if (resmgr_dyn_sch_ctx *ds = resmgr_dyn_sch_get(g_rm, &g_wal))
        resmgr_dyn_sch_enable(ds, 0, 0, RESMGR_DYN_SCH_HOST_MODULE_ID);
    if (g_list == nullptr)
        abort();
}

void check()
{
    uint32_t vcs = 0, homes = 0;
    for (const virtual_chan *vc = g_list->head; vc != nullptr; vc = vc->next) {
        vcs++;
        homes += (vc->flags & VC_F_HOME) != 0;
        uint32_t links = 0, eph = 0, l160 = 0;
        bool rep_found = false;
        for (const resmgr_vc_link *l = vc->link_head; l != nullptr; l = l->next) {
            links++;
            eph += (l->link_flags & RESMGR_LINK_EPHEMERAL_MASK) != 0;
            l160 += (l->link_flags & RESMGR_LINK_F_160) != 0;
            rep_found = rep_found || l == vc->link_80M_80M_160M;
            if (l->vc != vc || l->chan->phy_mode > RESMGR_VC_PHYMODE_MAX || l->chan->chan_mhz == 0)
                abort();
        }
        if (links != vc->link_count || eph != vc->ephemeral_link_count || l160 != vc->link_160_cnt ||
            links - l160 != vc->no_160_link_cnt || links == 0)
            abort();
        if (l160 != 0 && !rep_found)
            abort();
        if ((vc->flags & VC_F_HOME) && eph == links)
            abort();
        if (!(vc->flags & VC_F_HOME) && eph != links)
            abort();
    }
    if (vcs != g_list->vc_count || homes != g_list->home_chan_count)
        abort();
}

resmgr_vc_chan_param read_chan(reader &r)
{
    resmgr_vc_chan_param c{};
    const uint8_t m = r.byte();
    c.chan_mhz = (m & 0x80) ? (uint16_t)(r.byte() | r.byte() << 8) : kMhz[m % (sizeof(kMhz) / sizeof(kMhz[0]))];
    c.phy_mode = r.byte();
    if (c.phy_mode >= 40 && c.phy_mode < 200)
        c.phy_mode %= 33;
    const uint8_t f = r.byte();
    c.chan_flags = (uint16_t)((f & 0x1) ? RESMGR_VC_CHAN_F_DFS : 0u) | (uint16_t)((f & 0x2) ? 0x8080u : 0u);
    c.band_center_freq1 = (uint16_t)(c.chan_mhz + 10 * (f >> 4));
    c.band_center_freq2 = (f & 0x4) ? (uint16_t)(5775 + 80 * ((f >> 3) & 1)) : 0;
    c.max_bandwidth = (uint8_t)(f >> 5);
    return c;
}

resmgr_vc_link_attr read_attr(reader &r, const resmgr_vc_chan_param *c)
{
    resmgr_vc_link_attr a{};
    const uint8_t o = r.byte();
    a.options = (uint32_t)(o & 0xCF) | (uint32_t)((o & 0x10) ? RESMGR_VC_ATTR_BUSY : 0u) |
                (uint32_t)((o & 0x20) ? RESMGR_VC_ATTR_F10 : 0u);
    a.valid_attr = r.byte() & 1u;
    a.switch_out_us = r.byte() * 100u;
    a.latency_us = r.byte() * 1000u;
    a.chain_count = r.byte() & 7u;
    a.chan = c;
    return a;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        setup();
        ready = true;
    }
    reader r{data, size};
    int ps_ctx = 0;
    while (r.n != 0) {
        const uint8_t op = r.byte();
        const uint32_t idx = (op >> 2) % kMaxLinks;
        switch (op & 3) {
        case 0: {
            if (g_links[idx] != nullptr)
                break;
            const resmgr_vc_chan_param c = read_chan(r);
            resmgr_vc_link_attr a = read_attr(r, &c);
            if (op & 0x40)
                a.ps_ctx = &ps_ctx;
            const resmgr_vc_link_param p{&g_wal, nullptr, nullptr, idx};
            g_links[idx] = resmgr_vc_link_create(g_rm->vcm, idx, &p, nullptr, &a);
            if (g_links[idx] != nullptr && c.phy_mode > RESMGR_VC_PHYMODE_MAX)
                abort();
            break;
        }
        case 1: {
            if (g_links[idx] == nullptr)
                break;
            const uint8_t kind = r.byte();
            const resmgr_vc_chan_param c = (kind & 1) ? read_chan(r) : resmgr_vc_chan_param{};
            resmgr_vc_link_attr a = read_attr(r, (kind & 1) ? &c : nullptr);
            a.update_mask = (uint32_t)r.byte() | (uint32_t)(kind & 2) << 7;
            resmgr_vc_link_update(g_rm, g_links[idx], &a);
            break;
        }
        case 2:
            if (g_links[idx] != nullptr) {
                resmgr_vc_link_delete(g_rm, g_links[idx]);
                g_links[idx] = nullptr;
            }
            break;
        default:
            if (g_links[idx] != nullptr)
                resmgr_vc_link_set_valid(g_rm, g_links[idx]);
            break;
        }
        check();
    }
    for (auto &l : g_links) {
        if (l != nullptr)
            resmgr_vc_link_delete(g_rm, l);
        l = nullptr;
    }
    check();
    if (g_list->head != nullptr || g_list->vc_count != 0 || g_list->home_chan_count != 0)
        abort();
    return 0;
}
