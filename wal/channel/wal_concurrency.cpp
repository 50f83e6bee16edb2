/*
 * The pdev's shared MAC resources and who holds them.
 *
 * A MAC has two TSF timers, four BSS slots, three station-address slots and
 * one address/mask pair (station "slot" 3) that accepts a whole family of
 * addresses.  Vdev commands on "WLAN BE" take and give them back here:
 * tsf_alloc / tsf_free at vdev up and down, staid_alloc / staid_free when a
 * vdev's address is registered.  When a more deserving vdev arrives (an
 * access point needs TSF 1), the holder is moved with tsf_realloc and told
 * through vdev event 0x100000.  Nothing here fails: a vdev that finds no
 * free resource simply gets none (255) or goes onto the mask.  The maps are
 * touched only on "WLAN BE", so no lock is taken.
 *
 * TSF-id and station-id histories: each a ring of the last 128 slot
 * changes, allocated once by the soc attach on "WLAN BE" and written later
 * by the slot code (which appends; nothing here takes a lock).
 *
 * The packet-number check contexts are the receive path's per-soc state;
 * they are only allocated here.
 */
#include "wal/wal_concurrency.h"
#include "wal/wal_concurrency_testing.h"

#include <cstring>

#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_pdev.h"
#include "wal/wal_soc.h"
#include "wal/wal_vdev.h"
#include "whal/whal_beacon.h"
#include "whal/whal_dev.h"
#include "whal/whal_recv.h"
#include "whal/whal_tsf.h"

static wal_hist_ring *wal_tsf_hist;
static wal_hist_ring *wal_staid_hist;
static void *wal_rx_pn_ctx;

static wal_hist_ring *wal_hist_ring_alloc(uint32_t entries, uint32_t entry_bytes)
{
    wal_hist_ring *r = (wal_hist_ring *)wal_alloc_soc_mem(sizeof(*r));
    r->entries = entries;
    r->entry_bytes = entry_bytes;
    r->next = 0;
    r->buf = (uint8_t *)wal_alloc_soc_mem(entries * entry_bytes);
    return r;
}

void wal_concurrency_tsf_hist_alloc(wal_soc *soc)
{
    (void)soc;
    wal_tsf_hist = wal_hist_ring_alloc(WAL_TSF_HIST_ENTRIES, WAL_TSF_HIST_ENTRY_BYTES);
}

void wal_concurrency_staid_hist_alloc(wal_soc *soc)
{
    (void)soc;
    wal_staid_hist = wal_hist_ring_alloc(WAL_STAID_HIST_ENTRIES, WAL_STAID_HIST_ENTRY_BYTES);
}

wal_hist_ring *wal_concurrency_tsf_hist(void)
{
    return wal_tsf_hist;
}

wal_hist_ring *wal_concurrency_staid_hist(void)
{
    return wal_staid_hist;
}

/* Allocates an empty context; the checks fill it per peer and TID. */
void wal_rx_pn_ctx_init(wal_soc *soc)
{
    (void)soc;
    wal_rx_pn_ctx = wal_alloc_soc_mem(64);
}

void *wal_rx_pn_ctx_get(void)
{
    return wal_rx_pn_ctx;
}

/* ---- helpers --------------------------------------------------------------- */

#define WAL_CONC_LOG_MODULE 5u
#define WAL_CONC_LOG_ERR 1u
#define WAL_CONC_LOG_INFO 3u

namespace {

const uint8_t k_zero_mac[6] = {0, 0, 0, 0, 0, 0};

struct random_mac_table {
    uint8_t valid;          /* bit i: entry i holds an address */
    uint8_t mac[WAL_RANDOM_MAC_ENTRIES][6];
};
random_mac_table g_random_mac;
uint32_t g_conc_seq;

uint32_t pidx(const wal_pdev *pdev)
{
    return pdev->mac_id < WAL_SOC_MAX_PDEVS ? pdev->mac_id : 0;
}

wal_vdev *vdev_by_id(wal_pdev *pdev, uint32_t id)
{
    if (id == WAL_TSF_ID_NONE || pdev->vdev_table == nullptr || id >= pdev->max_vdevs)
        return nullptr;
    return (wal_vdev *)pdev->vdev_table[id];
}

bool is_proxy(const wal_vdev *v)
{
    return (v->flags & WAL_VDEV_FLAG_PROXY_STA) != 0;
}

bool is_started(const wal_vdev *v)
{
    return (v->flags & WAL_VDEV_FLAG_STARTED) != 0;
}

uint32_t tsf_map_word(const wal_pdev *pdev)
{
    return (uint32_t)pdev->pdev_tsf_id_map[0] | (uint32_t)pdev->pdev_tsf_id_map[1] << 8;
}

uint32_t bss_map_word(const wal_pdev *pdev)
{
    uint32_t w = 0;
    for (uint32_t i = 0; i < 4; i++)
        w |= (uint32_t)pdev->pdev_bss_id_map[i] << (8 * i);
    return w;
}

uint32_t sta_map_word(const wal_pdev *pdev)
{
    uint32_t w = 0;
    for (uint32_t i = 0; i < 4; i++)
        w |= (uint32_t)pdev->pdev_sta_id_map[i] << (8 * i);
    return w;
}

uint32_t mac_half(const uint8_t *m, uint32_t i)
{
    return (uint32_t)m[2 * i] << 8 | m[2 * i + 1];
}

uint8_t *hist_slot(wal_hist_ring *r)
{
    if (r == nullptr || r->buf == nullptr || r->entries == 0)
        return nullptr;
    uint8_t *e = r->buf + (r->next % r->entries) * r->entry_bytes;
    r->next = (r->next + 1) % r->entries;
    memset(e, 0, r->entry_bytes);
    return e;
}

void put32(uint8_t *p, uint32_t v)
{
    memcpy(p, &v, 4);
}

void put16(uint8_t *p, uint16_t v)
{
    memcpy(p, &v, 2);
}

/* One TSF history entry: seq, phase, type, seq low half, flags, phase
 * argument, pdev id, vdev id, two words of caller trace, tsf_id, bss_id,
 * both maps. */
void tsf_hist(wal_pdev *pdev, wal_vdev *vdev, uint8_t phase, uint32_t arg, void *caller)
{
    uint8_t *e = hist_slot(wal_concurrency_tsf_hist());
    if (e == nullptr)
        return;
    const uint32_t seq = g_conc_seq++;
    put32(e + 0, seq);
    e[4] = phase;
    e[5] = (uint8_t)vdev->vdev_type;
    put16(e + 6, (uint16_t)seq);
    put32(e + 8, vdev->flags);
    put32(e + 12, arg);
    e[16] = (uint8_t)pdev->mac_id;
    e[17] = (uint8_t)vdev->vdev_id;
    put32(e + 20, (uint32_t)(uintptr_t)caller);
    put16(e + 28, (uint16_t)vdev->tsf_id);
    put16(e + 30, (uint16_t)vdev->bss_id[pidx(pdev)]);
    put32(e + 32, tsf_map_word(pdev));
    put32(e + 36, bss_map_word(pdev));
}

/* One station-id history entry: seq, phase, type, vdev id, pdev id, slot,
 * map, the address concerned, caller. */
void staid_hist(wal_pdev *pdev, wal_vdev *vdev, uint8_t phase, uint32_t slot, const uint8_t *mac,
                void *caller)
{
    uint8_t *e = hist_slot(wal_concurrency_staid_hist());
    if (e == nullptr)
        return;
    put32(e + 0, g_conc_seq++);
    e[4] = phase;
    e[5] = vdev != nullptr ? (uint8_t)vdev->vdev_type : 0xFF;
    e[6] = vdev != nullptr ? (uint8_t)vdev->vdev_id : 0xFF;
    e[7] = pdev != nullptr ? (uint8_t)pdev->mac_id : 0xFF;
    put32(e + 8, slot);
    put32(e + 12, pdev != nullptr ? sta_map_word(pdev) : 0);
    if (mac != nullptr)
        memcpy(e + 16, mac, 6);
    put32(e + 24, (uint32_t)(uintptr_t)caller);
}

void tsf_log(const wal_pdev *pdev, const wal_vdev *vdev, bool freed)
{
    const uint32_t p = pidx(pdev);
    if (freed)
        WLAN_LOG(WAL_CONC_LOG_MODULE, WAL_CONC_LOG_INFO,
                 "tsf_free: pdev_id = %d vdev_id = %d type = %d tsf_id = 0x%x bss_id = 0x%x "
                 "pdev_tsf_id_map = 0x%x pdev_bss_id_map = 0x%x",
                 pdev->mac_id, vdev->vdev_id, vdev->vdev_type, vdev->tsf_id, vdev->bss_id[p],
                 tsf_map_word(pdev), bss_map_word(pdev));
    else
        WLAN_LOG(WAL_CONC_LOG_MODULE, WAL_CONC_LOG_INFO,
                 "tsf_alloc: pdev_id = %d vdev_id = %d type = %d tsf_id = 0x%x bss_id = 0x%x "
                 "pdev_tsf_id_map = 0x%x pdev_bss_id_map = 0x%x",
                 pdev->mac_id, vdev->vdev_id, vdev->vdev_type, vdev->tsf_id, vdev->bss_id[p],
                 tsf_map_word(pdev), bss_map_word(pdev));
}

/* The pdevs whose vdevs may sit on a mask: the soc's, and pdev itself
 * when it is not (yet) in the soc's table. */
uint32_t mask_pdevs(wal_pdev *pdev, wal_pdev *out[WAL_SOC_MAX_PDEVS + 1])
{
    wal_soc *soc = wal_soc_get();
    uint32_t n = 0;
    bool seen = false;
    for (uint32_t i = 0; i < soc->num_pdevs && i < WAL_SOC_MAX_PDEVS; i++) {
        if (soc->pdevs[i] == nullptr)
            continue;
        out[n++] = soc->pdevs[i];
        seen = seen || soc->pdevs[i] == pdev;
    }
    if (!seen && pdev != nullptr)
        out[n++] = pdev;
    return n;
}

/* Moves a receive-filter user set; the MAC bit follows the set's
 * emptiness. */
void rx_filter_users(wal_pdev *pdev, uint16_t *users, uint32_t on, uint16_t bits, uint32_t filter_bit)
{
    const bool was = *users != 0;
    if (on)
        *users |= bits;
    else
        *users &= (uint16_t)~bits;
    const bool is = *users != 0;
    if (was == is)
        return;
    uint32_t w = whal_recv_get_rx_filter(pdev->whal);
    w = is ? (w | filter_bit) : (w & ~filter_bit);
    whal_recv_update_rx_filter(pdev->whal, w);
}

void rx_filter_bit(wal_pdev *pdev, uint32_t on, uint32_t filter_bit)
{
    uint32_t w = whal_recv_get_rx_filter(pdev->whal);
    w = on ? (w | filter_bit) : (w & ~filter_bit);
    whal_recv_update_rx_filter(pdev->whal, w);
}

}  // namespace

/* ---- TSF ids and BSS slots ------------------------------------------------------------ */

struct wal_tsf_pairing_row {
    uint8_t t0, t1, mode;
};
#define WAL_TSF_ANY 0xFFu
#define WAL_TSF_NO_OWNER 7u
static const wal_tsf_pairing_row k_tsf_pairing[] = {
    {WAL_TSF_NO_OWNER, WAL_TSF_NO_OWNER, 0},
    {0, WAL_TSF_NO_OWNER, 3},
    {WAL_TSF_NO_OWNER, 0, 6},
    {2, WAL_TSF_ANY, 1},
    {WAL_TSF_ANY, 2, 4},
};

void wal_tsf_owner_types(wal_pdev *pdev, uint32_t types[2])
{
    for (uint32_t i = 0; i < WAL_NUM_TSF; i++) {
        wal_vdev *v = vdev_by_id(pdev, pdev->pdev_tsf_id_map[i]);
        types[i] = v != nullptr && (v->flags & WAL_VDEV_FLAG_BIT21) ? v->vdev_type : WAL_TSF_NO_OWNER;
    }
}

void wal_tsf_pairing_update(wal_pdev *pdev)
{
    if (pdev == nullptr)
        return;
    uint32_t t[2];
    wal_tsf_owner_types(pdev, t);
    uint32_t mode = 0;
    for (const wal_tsf_pairing_row &r : k_tsf_pairing) {
        if ((r.t0 == WAL_TSF_ANY || r.t0 == t[0]) && (r.t1 == WAL_TSF_ANY || r.t1 == t[1])) {
            mode = r.mode;
            break;
        }
    }
    whal_tsf_mode_set(pdev->whal, WHAL_TSF_OP_PAIRING, mode);
}

/* Slot 1 for a slot-less vdev (2 while suspended), else 2, else none. */
static uint32_t bss_slot_without_tsf(wal_pdev *pdev, const wal_vdev *vdev)
{
    const uint32_t first = vdev->suspended ? 2u : 1u;
    if (pdev->pdev_bss_id_map[first] == WAL_TSF_ID_NONE)
        return first;
    if (pdev->pdev_bss_id_map[2] == WAL_TSF_ID_NONE)
        return 2;
    return WAL_TSF_ID_NONE;
}

void tsf_alloc(wal_pdev *pdev, wal_vdev *vdev)
{
    if (pdev == nullptr || vdev == nullptr)
        return;
    void *caller = __builtin_return_address(0);
    const uint32_t p = pidx(pdev);
    if (pdev->tsf_alloc_mode != 0 && vdev->tsf_id != WAL_TSF_ID_NONE)
        return;
    tsf_hist(pdev, vdev, 1, 0, caller);
    if (vdev->tsf_id != WAL_TSF_ID_NONE || vdev->bss_id[p] != WAL_TSF_ID_NONE)
        WLAN_LOG(WAL_CONC_LOG_MODULE, WAL_CONC_LOG_ERR,
                 "tsf_alloc: vdev_id = %d still holds tsf_id = 0x%x bss_id = 0x%x caller %x",
                 vdev->vdev_id, vdev->tsf_id, vdev->bss_id[p], (uint32_t)(uintptr_t)caller);

    wal_vdev *other = nullptr;
    uint32_t flag = 0;
    uint32_t tsf = WAL_TSF_ID_NONE;
    const uint32_t type = vdev->vdev_type;

    if (type == WAL_VDEV_TYPE_STA) {
        if (is_proxy(vdev)) {
            vdev->tsf_id = WAL_TSF_ID_NONE;
            vdev->bss_id[p] = WAL_TSF_ID_NONE;
            tsf_log(pdev, vdev, false);
            tsf_hist(pdev, vdev, 2, 0, caller);
            return;
        }
        if (!vdev->suspended) {
            if (pdev->pdev_tsf_id_map[0] == WAL_TSF_ID_NONE)
                tsf = 0;
            else if (pdev->pdev_tsf_id_map[1] == WAL_TSF_ID_NONE)
                tsf = 1;
        }
        if (tsf != WAL_TSF_ID_NONE) {
            whal_tsf_mode_set(pdev->whal, tsf == 0 ? WHAL_TSF_OP_TSF0 : WHAL_TSF_OP_TSF1, 1);
            pdev->pdev_tsf_id_map[tsf] = (uint8_t)vdev->vdev_id;
        }
    } else if (type == WAL_VDEV_TYPE_AP || type == WAL_VDEV_TYPE_IBSS || type == WAL_VDEV_TYPE_OTHER) {
        tsf = 1;
        bool take_map = true;
        wal_vdev *holder = vdev_by_id(pdev, pdev->pdev_tsf_id_map[1]);
        if (holder == vdev)
            holder = nullptr;
        if (holder != nullptr && holder->vdev_type == WAL_VDEV_TYPE_STA) {
            if (is_started(holder)) {
                other = holder;
                flag = 2;
            } else {
                tsf_free(pdev, holder);
            }
        } else if (holder != nullptr && holder->vdev_type == WAL_VDEV_TYPE_AP &&
                   type == WAL_VDEV_TYPE_OTHER) {
            take_map = false;
        }
        if (take_map)
            pdev->pdev_tsf_id_map[1] = (uint8_t)vdev->vdev_id;
        whal_tsf_mode_set(pdev->whal, WHAL_TSF_OP_TSF1, type == WAL_VDEV_TYPE_IBSS ? 2u : 0u);
    }
    vdev->tsf_id = tsf;

    uint32_t bss = WAL_TSF_ID_NONE;
    if (type == WAL_VDEV_TYPE_STA || type == WAL_VDEV_TYPE_IBSS || type == WAL_VDEV_TYPE_OTHER) {
        if (tsf == 1) {
            wal_vdev *h1 = vdev_by_id(pdev, pdev->pdev_bss_id_map[1]);
            if (h1 != nullptr && h1 != vdev) {
                if (other == nullptr)
                    other = h1;
                if (other == h1)
                    flag |= 0x10;
            }
            bss = 1;
        } else if (tsf == 0) {
            bss = 0;
        } else {
            bss = bss_slot_without_tsf(pdev, vdev);
        }
    } else if (type == WAL_VDEV_TYPE_AP) {
        bss = 3;
    }
    if (bss != WAL_TSF_ID_NONE)
        pdev->pdev_bss_id_map[bss] = (uint8_t)vdev->vdev_id;
    vdev->bss_id[p] = bss;

    tsf_log(pdev, vdev, false);
    tsf_hist(pdev, vdev, 2, 0, caller);
    if (other != nullptr && flag != 0)
        tsf_realloc(pdev, other, flag);
    wal_tsf_pairing_update(pdev);
}

/* The first started, awake, non-proxy STA without a TSF, preferring one
 * that has no BSS slot either. */
static wal_vdev *tsf_waiting_sta(wal_pdev *pdev, const wal_vdev *except)
{
    const uint32_t p = pidx(pdev);
    wal_vdev *with_bss = nullptr;
    for (uint32_t i = 0; pdev->vdev_table != nullptr && i < pdev->max_vdevs; i++) {
        wal_vdev *v = (wal_vdev *)pdev->vdev_table[i];
        if (v == nullptr || v == except || v->vdev_type != WAL_VDEV_TYPE_STA || !is_started(v) ||
            v->suspended || is_proxy(v) || v->tsf_id != WAL_TSF_ID_NONE)
            continue;
        if (v->bss_id[p] == WAL_TSF_ID_NONE)
            return v;
        if (with_bss == nullptr)
            with_bss = v;
    }
    return with_bss;
}

/* Another vdev of type `type` on the pdev whose id equals `id` in the
 * field chosen (TSF or BSS slot), or null. */
static wal_vdev *other_ap_on(wal_pdev *pdev, const wal_vdev *vdev, bool bss, uint32_t id)
{
    const uint32_t p = pidx(pdev);
    for (uint32_t i = 0; pdev->vdev_table != nullptr && i < pdev->max_vdevs; i++) {
        wal_vdev *v = (wal_vdev *)pdev->vdev_table[i];
        if (v == nullptr || v == vdev || v->vdev_type != WAL_VDEV_TYPE_AP)
            continue;
        if ((bss ? v->bss_id[p] : v->tsf_id) == id)
            return v;
    }
    return nullptr;
}

static bool aps_up(wal_pdev *pdev, const wal_vdev *except)
{
    for (uint32_t i = 0; pdev->vdev_table != nullptr && i < pdev->max_vdevs; i++) {
        wal_vdev *v = (wal_vdev *)pdev->vdev_table[i];
        if (v != nullptr && v != except && v->vdev_type == WAL_VDEV_TYPE_AP && (v->flags & WAL_VDEV_FLAG_UP))
            return true;
    }
    return false;
}

void tsf_free(wal_pdev *pdev, wal_vdev *vdev)
{
    if (pdev == nullptr || vdev == nullptr)
        return;
    void *caller = __builtin_return_address(0);
    const uint32_t p = pidx(pdev);
    if (vdev->tsf_id == WAL_TSF_ID_NONE && vdev->bss_id[p] == WAL_TSF_ID_NONE)
        return;
    tsf_hist(pdev, vdev, 3, 0, caller);
    if (is_proxy(vdev)) {
        vdev->tsf_id = WAL_TSF_ID_NONE;
        vdev->bss_id[p] = WAL_TSF_ID_NONE;
        return;
    }
    const uint32_t type = vdev->vdev_type;
    const uint32_t tsf = vdev->tsf_id;
    bool released = false;
    if (tsf < WAL_NUM_TSF && pdev->pdev_tsf_id_map[tsf] == vdev->vdev_id) {
        if (type == WAL_VDEV_TYPE_AP) {
            wal_vdev *ap = other_ap_on(pdev, vdev, false, tsf);
            wal_vdev *t4 = wal_soc_find_type4_vdev();
            if (ap != nullptr)
                pdev->pdev_tsf_id_map[tsf] = (uint8_t)ap->vdev_id;
            else if (t4 != nullptr && t4 != vdev && t4->tsf_id == 1 && tsf == 1)
                pdev->pdev_tsf_id_map[1] = (uint8_t)t4->vdev_id;
            else
                released = true;
        } else if (type == WAL_VDEV_TYPE_OTHER) {
            released = tsf == 1;
        } else {
            released = true;
        }
        if (released)
            pdev->pdev_tsf_id_map[tsf] = WAL_TSF_ID_NONE;
    }
    vdev->tsf_id = WAL_TSF_ID_NONE;

    const uint32_t bss = vdev->bss_id[p];
    if (bss < WAL_NUM_BSS_SLOTS) {
        if (type == WAL_VDEV_TYPE_AP && aps_up(pdev, vdev)) {
            if (wal_vdev *ap = other_ap_on(pdev, vdev, true, bss))
                pdev->pdev_bss_id_map[bss] = (uint8_t)ap->vdev_id;
        } else if (pdev->pdev_bss_id_map[bss] == vdev->vdev_id) {
            pdev->pdev_bss_id_map[bss] = WAL_TSF_ID_NONE;
        }
    }
    vdev->bss_id[p] = WAL_TSF_ID_NONE;

    if (released && (type == WAL_VDEV_TYPE_AP || type == WAL_VDEV_TYPE_OTHER)) {
        if (tsf == 1) {
            wal_vdev *s = vdev_by_id(pdev, pdev->pdev_bss_id_map[1]);
            if (s == nullptr || s->bss_id[p] != 1 || s->vdev_type == WAL_VDEV_TYPE_OTHER)
                return;
            tsf_realloc(pdev, s, 0x8);
        }
    } else if (released) {
        if (wal_vdev *w = tsf_waiting_sta(pdev, vdev)) {
            tsf_realloc(pdev, w, tsf == 0 ? 0x84u : 0x28u);
        } else if (tsf == 0) {
            wal_vdev *s = vdev_by_id(pdev, pdev->pdev_tsf_id_map[1]);
            if (s != nullptr && s->vdev_type == WAL_VDEV_TYPE_STA)
                tsf_realloc(pdev, s, 0x84);
        }
    }
    wal_tsf_pairing_update(pdev);
    tsf_log(pdev, vdev, true);
    tsf_hist(pdev, vdev, 4, 0, caller);
}

void tsf_realloc(wal_pdev *pdev, wal_vdev *vdev, uint32_t flag)
{
    if (pdev == nullptr || vdev == nullptr)
        return;
    void *caller = __builtin_return_address(0);
    const uint32_t p = pidx(pdev);
    tsf_hist(pdev, vdev, 5, flag, caller);
    const uint32_t mode = (flag >> 8) & 3u;
    if (mode == 0) {
        if (flag & 0x10)
            wal_vdev_rx_filter_update(vdev, 0);
        if (flag & 0xA0) {
            wal_vdev_rx_filter_update(vdev, 0);
            const uint32_t old = vdev->bss_id[p];
            if (old < WAL_NUM_BSS_SLOTS) {
                if (const whal_bss_color_slot *s = whal_bss_color_get(pdev->whal, old))
                    vdev->rssi_beacon = s->lo;
                if (pdev->pdev_bss_id_map[old] == vdev->vdev_id)
                    pdev->pdev_bss_id_map[old] = WAL_TSF_ID_NONE;
            }
            const uint32_t slot = (flag & 0x20) ? 1u : 0u;
            pdev->pdev_bss_id_map[slot] = (uint8_t)vdev->vdev_id;
            vdev->bss_id[p] = slot;
        }
    }
    if ((flag & 0x10) || (mode == 1 && (flag & 0xF0) == 0)) {
        const uint32_t old = vdev->bss_id[p];
        if (old < WAL_NUM_BSS_SLOTS && pdev->pdev_bss_id_map[old] == vdev->vdev_id)
            pdev->pdev_bss_id_map[old] = WAL_TSF_ID_NONE;
        vdev->bss_id[p] = WAL_TSF_ID_NONE;
    }
    const uint32_t old_tsf = vdev->tsf_id;
    switch (flag & 0xFu) {
    case 8:
        pdev->pdev_tsf_id_map[1] = (uint8_t)vdev->vdev_id;
        vdev->tsf_id = 1;
        whal_tsf_mode_set(pdev->whal, WHAL_TSF_OP_TSF1, 1);
        break;
    case 4:
        if (old_tsf < WAL_NUM_TSF && pdev->pdev_tsf_id_map[old_tsf] == vdev->vdev_id)
            pdev->pdev_tsf_id_map[old_tsf] = WAL_TSF_ID_NONE;
        pdev->pdev_tsf_id_map[0] = (uint8_t)vdev->vdev_id;
        vdev->tsf_id = 0;
        whal_tsf_mode_set(pdev->whal, WHAL_TSF_OP_TSF0, 1);
        break;
    case 2:
        if (old_tsf < WAL_NUM_TSF && pdev->pdev_tsf_id_map[old_tsf] == vdev->vdev_id)
            pdev->pdev_tsf_id_map[old_tsf] = WAL_TSF_ID_NONE;
        vdev->tsf_id = WAL_TSF_ID_NONE;
        break;
    default:
        break;
    }
    WLAN_LOG(WAL_CONC_LOG_MODULE, WAL_CONC_LOG_INFO,
             "tsf_realloc (flag=0x%x): pdev_id = %d vdev_id = %d type = %d tsf_id = 0x%x bss_id = 0x%x "
             "pdev_tsf_id_map = 0x%x pdev_bss_id_map = 0x%x",
             flag, pdev->mac_id, vdev->vdev_id, vdev->vdev_type, vdev->tsf_id, vdev->bss_id[p],
             tsf_map_word(pdev), bss_map_word(pdev));
    tsf_hist(pdev, vdev, 6, flag, caller);
    wal_vdev_notify_tsf_realloc(vdev, flag);
}

void wal_concurrency_vdev_attach(wal_vdev *vdev, wal_pdev *pdev)
{
    if (vdev == nullptr || pdev == nullptr)
        return;
    vdev->tsf_id = WAL_TSF_ID_NONE;
    for (uint32_t i = 0; i < WAL_SOC_MAX_PDEVS; i++) {
        vdev->bss_id[i] = WAL_TSF_ID_NONE;
        vdev->sta_id[i] = WAL_TSF_ID_NONE;
        vdev->spoof_sta_id[i] = WAL_TSF_ID_NONE;
        vdev->spoof_type[i] = 0;
    }
    tsf_hist(pdev, vdev, 7, 0, __builtin_return_address(0));
    if (!is_proxy(vdev) && !(vdev->flags & WAL_VDEV_FLAG_DEFER_MAC))
        staid_alloc(pdev, vdev);
}

/* ---- station-address slots ------------------------------------------------------------ */

void wal_sta_mask_recompute(wal_pdev *pdev)
{
    if (pdev == nullptr)
        return;
    const uint32_t p = pidx(pdev);
    uint8_t and_acc[6], or_acc[6];
    memset(and_acc, 0xFF, 6);
    memset(or_acc, 0, 6);
    bool any = false;
    auto fold = [&](const uint8_t *m) {
        for (uint32_t i = 0; i < 6; i++) {
            and_acc[i] &= m[i];
            or_acc[i] |= m[i];
        }
        any = true;
    };
    wal_pdev *pdevs[WAL_SOC_MAX_PDEVS + 1];
    const uint32_t np = mask_pdevs(pdev, pdevs);
    for (uint32_t k = 0; k < np; k++) {
        wal_pdev *q = pdevs[k];
        for (uint32_t i = 0; q->vdev_table != nullptr && i < q->max_vdevs; i++) {
            const wal_vdev *v = (const wal_vdev *)q->vdev_table[i];
            if (v == nullptr)
                continue;
            if (v->sta_id[p] == WAL_STA_ID_MASK)
                fold(v->mac_addr);
            if (v->spoof_sta_id[p] == WAL_STA_ID_MASK)
                fold(v->spoof_mac[p]);
            if ((v->flags & WAL_VDEV_FLAG_ALT_STAID) && v->alt_sta_id[p] == WAL_STA_ID_MASK)
                fold(v->alt_mac_addr);
        }
    }
    for (uint32_t i = 0; i < WAL_RANDOM_MAC_ENTRIES; i++)
        if (g_random_mac.valid & (1u << i))
            fold(g_random_mac.mac[i]);
    for (uint32_t i = 0; i < 6; i++) {
        pdev->base_mac[i] = any ? and_acc[i] : 0;
        pdev->mask_mac[i] = any ? (uint8_t)~(and_acc[i] ^ or_acc[i]) : 0xFF;
    }
    whal_sta_addr_set(pdev->whal, WAL_STA_ID_MASK, pdev->base_mac);
    whal_set_mac_addr(pdev->whal, pdev->mask_mac);
}

static void staid_log(const wal_pdev *pdev, const wal_vdev *vdev, bool freed)
{
    const uint32_t p = pidx(pdev);
    const uint8_t *m = vdev->mac_addr;
    if (freed)
        WLAN_LOG(WAL_CONC_LOG_MODULE, WAL_CONC_LOG_INFO,
                 "staid_free: pdev_id = %d vdev_id = %d (%x.%x.%x) type = %d sta_id = 0x%x pdev_sta_id_map = 0x%x",
                 pdev->mac_id, vdev->vdev_id, mac_half(m, 0), mac_half(m, 1), mac_half(m, 2),
                 vdev->vdev_type, vdev->sta_id[p], sta_map_word(pdev));
    else
        WLAN_LOG(WAL_CONC_LOG_MODULE, WAL_CONC_LOG_INFO,
                 "staid_alloc: pdev_id = %d vdev_id = %d (%x.%x.%x) type = %d sta_id = 0x%x pdev_sta_id_map = 0x%x",
                 pdev->mac_id, vdev->vdev_id, mac_half(m, 0), mac_half(m, 1), mac_half(m, 2),
                 vdev->vdev_type, vdev->sta_id[p], sta_map_word(pdev));
}

void staid_alloc(wal_pdev *pdev, wal_vdev *vdev)
{
    if (pdev == nullptr || vdev == nullptr)
        return;
    void *caller = __builtin_return_address(0);
    const uint32_t p = pidx(pdev);
    /* A second registration keeps the slot it has: taking another would
     * leak the first. */
    if (vdev->sta_id[p] != WAL_TSF_ID_NONE)
        return;
    staid_hist(pdev, vdev, 1, vdev->sta_id[p], vdev->mac_addr, caller);
    uint32_t slot = WAL_STA_ID_MASK;
    for (uint32_t i = 0; i < WAL_NUM_STA_SLOTS; i++) {
        if (pdev->pdev_sta_id_map[i] == WAL_TSF_ID_NONE) {
            slot = i;
            break;
        }
    }
    vdev->sta_id[p] = slot;
    pdev->pdev_sta_id_map[slot] = (uint8_t)vdev->vdev_id;
    if (slot < WAL_NUM_STA_SLOTS)
        whal_sta_addr_set(pdev->whal, slot, vdev->mac_addr);
    else
        wal_sta_mask_recompute(pdev);
    staid_log(pdev, vdev, false);
    staid_hist(pdev, vdev, 2, slot, vdev->mac_addr, caller);
}

void staid_free(wal_pdev *pdev, wal_vdev *vdev)
{
    if (pdev == nullptr || vdev == nullptr)
        return;
    void *caller = __builtin_return_address(0);
    const uint32_t p = pidx(pdev);
    const uint32_t slot = vdev->sta_id[p];
    if (slot > WAL_STA_ID_MASK)
        return;
    staid_hist(pdev, vdev, 3, slot, vdev->mac_addr, caller);
    vdev->sta_id[p] = WAL_TSF_ID_NONE;
    if (slot < WAL_NUM_STA_SLOTS) {
        if (pdev->pdev_sta_id_map[slot] == vdev->vdev_id)
            pdev->pdev_sta_id_map[slot] = WAL_TSF_ID_NONE;
        whal_sta_addr_set(pdev->whal, slot, k_zero_mac);
    } else {
        uint8_t last = WAL_TSF_ID_NONE;
        for (uint32_t i = 0; pdev->vdev_table != nullptr && i < pdev->max_vdevs; i++) {
            const wal_vdev *v = (const wal_vdev *)pdev->vdev_table[i];
            if (v != nullptr && v != vdev &&
                (v->sta_id[p] == WAL_STA_ID_MASK || v->spoof_sta_id[p] == WAL_STA_ID_MASK))
                last = (uint8_t)v->vdev_id;
        }
        pdev->pdev_sta_id_map[WAL_STA_ID_MASK] = last;
        wal_sta_mask_recompute(pdev);
    }
    staid_log(pdev, vdev, true);
    staid_hist(pdev, vdev, 4, slot, vdev->mac_addr, caller);
}

/* ---- addresses ------------------------------------------------------------------------- */

void wal_vdev_set_mac_addr(wal_vdev *vdev, wal_pdev *pdev, const uint8_t *mac)
{
    if (vdev == nullptr || pdev == nullptr || mac == nullptr)
        return;
    WLAN_LOG(WAL_CONC_LOG_MODULE, WAL_CONC_LOG_INFO,
             "wal_vdev_set_mac_addr: pdev_id = %d vdev_id = %d mac=%02x:%02x:%02x:%02x:%02x:%02x",
             pdev->mac_id, vdev->vdev_id, mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    memcpy(vdev->mac_addr, mac, 6);
    const uint32_t slot = vdev->sta_id[pidx(pdev)];
    if (slot < WAL_NUM_STA_SLOTS)
        whal_sta_addr_set(pdev->whal, slot, mac);
    else if (slot == WAL_STA_ID_MASK)
        wal_sta_mask_recompute(pdev);
}

void wal_vdev_set_spoofed_mac_addr(wal_vdev *vdev, wal_pdev *pdev, const uint8_t *mac,
                                   uint32_t share_own_slot, uint32_t force_mask)
{
    if (vdev == nullptr || pdev == nullptr || mac == nullptr)
        return;
    const uint32_t p = pidx(pdev);
    const uint32_t own = vdev->sta_id[p];
    uint32_t slot = WAL_STA_ID_MASK;
    uint8_t kind = 1;
    if (share_own_slot && own <= WAL_STA_ID_MASK) {
        slot = own;
        kind = 2;
    } else if (!force_mask) {
        for (uint32_t i = 0; i < WAL_NUM_STA_SLOTS; i++) {
            if (pdev->pdev_sta_id_map[i] == WAL_TSF_ID_NONE) {
                slot = i;
                break;
            }
        }
    }
    staid_hist(pdev, vdev, 5, slot, mac, __builtin_return_address(0));
    vdev->spoof_sta_id[p] = slot;
    memcpy(vdev->spoof_mac[p], mac, 6);
    vdev->spoof_type[p] = kind;
    if (slot < WAL_NUM_STA_SLOTS)
        whal_sta_addr_set(pdev->whal, slot, mac);
    else
        wal_sta_mask_recompute(pdev);
    WLAN_LOG(WAL_CONC_LOG_MODULE, WAL_CONC_LOG_INFO,
             "wal_vdev_set_spoofed_mac_addr: pdev_id = %d vdev_id = %d spoof_mac=%x.%x.%x spoof_type=%d "
             "sta_id = 0x%x spoof_sta_id=0x%x",
             pdev->mac_id, vdev->vdev_id, mac_half(mac, 0), mac_half(mac, 1), mac_half(mac, 2), kind,
             own, slot);
    staid_hist(pdev, vdev, 6, slot, mac, __builtin_return_address(0));
}

void wal_vdev_restore_mac(wal_vdev *vdev, wal_pdev *pdev)
{
    if (vdev == nullptr || pdev == nullptr)
        return;
    const uint32_t p = pidx(pdev);
    const uint32_t slot = vdev->spoof_sta_id[p];
    const uint32_t kind = vdev->spoof_type[p];
    staid_hist(pdev, vdev, 7, slot, vdev->spoof_mac[p], __builtin_return_address(0));
    vdev->spoof_sta_id[p] = WAL_TSF_ID_NONE;
    vdev->spoof_type[p] = 0;
    if (slot == WAL_STA_ID_MASK)
        wal_sta_mask_recompute(pdev);
    else if (slot == vdev->sta_id[p])
        whal_sta_addr_set(pdev->whal, slot, vdev->mac_addr);
    else if (slot < WAL_NUM_STA_SLOTS && pdev->pdev_sta_id_map[slot] == WAL_TSF_ID_NONE)
        whal_sta_addr_set(pdev->whal, slot, k_zero_mac);
    WLAN_LOG(WAL_CONC_LOG_MODULE, WAL_CONC_LOG_INFO,
             "wal_vdev_restore_mac: pdev_id = %d vdev_id = %d spoof_type = %d sta_id = 0x%x spoof_sta_id=0x%x",
             pdev->mac_id, vdev->vdev_id, kind, vdev->sta_id[p], vdev->spoof_sta_id[p]);
    staid_hist(pdev, vdev, 8, slot, vdev->spoof_mac[p], __builtin_return_address(0));
}

uint32_t wal_vdev_update_random_mac_addr(const uint8_t *mac, wal_vdev *vdev, uint32_t del)
{
    if (mac == nullptr)
        return 2;
    /* A zero or group address on the mask would widen it to accept
     * nearly every frame: refuse it. */
    if (memcmp(mac, k_zero_mac, 6) == 0 || (mac[0] & 1u))
        return 3;
    int found = -1, free_idx = -1;
    for (uint32_t i = 0; i < WAL_RANDOM_MAC_ENTRIES; i++) {
        const bool valid = g_random_mac.valid & (1u << i);
        if (valid && memcmp(g_random_mac.mac[i], mac, 6) == 0 && found < 0)
            found = (int)i;
        if (!valid && free_idx < 0)
            free_idx = (int)i;
    }
    if (del) {
        if (found < 0)
            return 7;
        g_random_mac.valid &= (uint8_t)~(1u << found);
        memset(g_random_mac.mac[found], 0, 6);
    } else if (found < 0) {
        if (free_idx < 0)
            return 8;
        memcpy(g_random_mac.mac[free_idx], mac, 6);
        g_random_mac.valid |= (uint8_t)(1u << free_idx);
    }
    const uint32_t vid = vdev != nullptr ? vdev->vdev_id : 0xFFu;
    staid_hist(vdev != nullptr ? vdev->pdev : nullptr, vdev, del ? 10 : 9, 0, mac,
               __builtin_return_address(0));
    wal_soc *soc = wal_soc_get();
    for (uint32_t i = 0; i < soc->num_pdevs && i < WAL_SOC_MAX_PDEVS; i++)
        wal_sta_mask_recompute(soc->pdevs[i]);
    if (vdev != nullptr && vdev->pdev != nullptr && wal_soc_get_pdev(vdev->pdev->mac_id) != vdev->pdev)
        wal_sta_mask_recompute(vdev->pdev);
    if (del)
        WLAN_LOG(WAL_CONC_LOG_MODULE, WAL_CONC_LOG_INFO,
                 "wal_vdev_del_random_mac_addr: vdev_id = %d spoof_mac=%x.%x.%x", vid, mac_half(mac, 0),
                 mac_half(mac, 1), mac_half(mac, 2));
    else
        WLAN_LOG(WAL_CONC_LOG_MODULE, WAL_CONC_LOG_INFO,
                 "wal_vdev_add_random_mac_addr:vdev_id = %d spoof_mac=%x.%x.%x", vid, mac_half(mac, 0),
                 mac_half(mac, 1), mac_half(mac, 2));
    return 0;
}

uint8_t wal_random_mac_valid(void)
{
    return g_random_mac.valid;
}

const uint8_t *wal_random_mac_entry(uint32_t idx)
{
    return idx < WAL_RANDOM_MAC_ENTRIES ? g_random_mac.mac[idx] : nullptr;
}

void wal_random_mac_reset(void)
{
    memset(&g_random_mac, 0, sizeof(g_random_mac));
}

/* ---- receive-filter users ----------------------------------------------------------------- */

void wal_vdev_update_rx_filter(wal_pdev *pdev, uint32_t on, uint16_t user_bits)
{
    if (pdev != nullptr)
        rx_filter_users(pdev, &pdev->rx_filter_users_10, on, user_bits, 0x10u);
}

void wal_pdev_rx_filter_group_a_update(wal_pdev *pdev, uint32_t on, uint16_t user_bits)
{
    if (pdev != nullptr)
        rx_filter_users(pdev, &pdev->rx_filter_users_20, on, user_bits, 0x20u);
}

void wal_pdev_rx_filter_group_b_update(wal_pdev *pdev, uint32_t on, uint16_t user_bits)
{
    if (pdev != nullptr)
        rx_filter_users(pdev, &pdev->rx_filter_users_4000, on, user_bits, 0x4000u);
}

void wal_vdev_set_rx_filter_type(wal_pdev *pdev, uint32_t on, uint16_t user_bits)
{
    if (pdev == nullptr)
        return;
    const bool was = pdev->rx_filter_type_users != 0;
    if (on)
        pdev->rx_filter_type_users |= user_bits;
    else
        pdev->rx_filter_type_users &= (uint16_t)~user_bits;
    const bool is = pdev->rx_filter_type_users != 0;
    if (was == is)
        return;
    if (is)
        whal_recv_set_filter_type(pdev->whal, 1, 20);
    else
        whal_recv_set_filter_type(pdev->whal, 0, 0);
}

void wal_vdev_rx_filter_update(wal_vdev *vdev, uint32_t on)
{
    if (vdev == nullptr || vdev->pdev == nullptr)
        return;
    wal_pdev *pdev = vdev->pdev;
    const uint32_t bss = vdev->bss_id[pidx(pdev)];
    if (bss == 0)
        rx_filter_bit(pdev, on, 0x40u);
    else if (bss == 1)
        rx_filter_bit(pdev, on, 0x800u);
    else
        wal_vdev_update_rx_filter(pdev, on, 0x80u);
}

void wal_concurrency_pdev_init(wal_pdev *pdev)
{
    if (pdev == nullptr)
        return;
    memset(pdev->pdev_tsf_id_map, WAL_TSF_ID_NONE, sizeof(pdev->pdev_tsf_id_map));
    memset(pdev->pdev_bss_id_map, WAL_TSF_ID_NONE, sizeof(pdev->pdev_bss_id_map));
    memset(pdev->pdev_sta_id_map, WAL_TSF_ID_NONE, sizeof(pdev->pdev_sta_id_map));
    memset(pdev->base_mac, 0, sizeof(pdev->base_mac));
    memset(pdev->mask_mac, 0xFF, sizeof(pdev->mask_mac));
    memset(pdev->non_trans_bss_map, WAL_TSF_ID_NONE, sizeof(pdev->non_trans_bss_map));
}

/* ---- alternate-address station slots ------------------------------------------------- */

/* The alternate address searches from the top so that it stays clear of
 * the slots the vdevs' own addresses fill from the bottom. */
void wal_vdev_alt_staid_alloc(wal_pdev *pdev, wal_vdev *vdev)
{
    if (pdev == nullptr || vdev == nullptr)
        return;
    void *caller = __builtin_return_address(0);
    const uint32_t p = pidx(pdev);
    /* Taking a second slot would leak the first. */
    if (vdev->flags & WAL_VDEV_FLAG_ALT_STAID)
        return;
    staid_hist(pdev, vdev, 1, WAL_TSF_ID_NONE, vdev->alt_mac_addr, caller);
    uint32_t slot = WAL_STA_ID_MASK;
    for (uint32_t i = WAL_NUM_STA_SLOTS; i-- > 0;) {
        if (pdev->pdev_sta_id_map[i] == WAL_TSF_ID_NONE) {
            slot = i;
            break;
        }
    }
    vdev->alt_sta_id[p] = slot;
    vdev->flags |= WAL_VDEV_FLAG_ALT_STAID;
    pdev->pdev_sta_id_map[slot] = (uint8_t)vdev->vdev_id;
    if (slot < WAL_NUM_STA_SLOTS)
        whal_sta_addr_set(pdev->whal, slot, vdev->alt_mac_addr);
    else
        wal_sta_mask_recompute(pdev);
    staid_hist(pdev, vdev, 2, slot, vdev->alt_mac_addr, caller);
}

void wal_vdev_alt_staid_free(wal_pdev *pdev, wal_vdev *vdev)
{
    if (pdev == nullptr || vdev == nullptr || !(vdev->flags & WAL_VDEV_FLAG_ALT_STAID))
        return;
    void *caller = __builtin_return_address(0);
    const uint32_t p = pidx(pdev);
    const uint32_t slot = vdev->alt_sta_id[p];
    vdev->flags &= ~WAL_VDEV_FLAG_ALT_STAID;
    vdev->alt_sta_id[p] = WAL_TSF_ID_NONE;
    if (slot > WAL_STA_ID_MASK)
        return;
    staid_hist(pdev, vdev, 3, slot, vdev->alt_mac_addr, caller);
    if (slot < WAL_NUM_STA_SLOTS) {
        if (pdev->pdev_sta_id_map[slot] == vdev->vdev_id)
            pdev->pdev_sta_id_map[slot] = WAL_TSF_ID_NONE;
        whal_sta_addr_set(pdev->whal, slot, k_zero_mac);
    } else {
        uint8_t last = WAL_TSF_ID_NONE;
        for (uint32_t i = 0; pdev->vdev_table != nullptr && i < pdev->max_vdevs; i++) {
            const wal_vdev *v = (const wal_vdev *)pdev->vdev_table[i];
            if (v == nullptr)
                continue;
            const bool alt_on_mask = v != vdev && (v->flags & WAL_VDEV_FLAG_ALT_STAID) &&
                                     v->alt_sta_id[p] == WAL_STA_ID_MASK;
            if (v->sta_id[p] == WAL_STA_ID_MASK || v->spoof_sta_id[p] == WAL_STA_ID_MASK || alt_on_mask)
                last = (uint8_t)v->vdev_id;
        }
        pdev->pdev_sta_id_map[WAL_STA_ID_MASK] = last;
        wal_sta_mask_recompute(pdev);
    }
    staid_hist(pdev, vdev, 4, slot, vdev->alt_mac_addr, caller);
}

/* ---- concurrency event log ------------------------------------------------------------ */

namespace {

struct conc_evt_ring {
    uint8_t rec[WAL_CONC_EVT_LOG_ENTRIES][WAL_CONC_EVT_REC_BYTES];
    uint32_t next;
    uint32_t seq;
};

conc_evt_ring g_conc_evt[WAL_SOC_MAX_PDEVS];

void conc_put32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

void conc_put16(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

/* Writes one record; caller is the return address of the logging call. */
void conc_evt_write(wal_pdev *pdev, const void *object, uint32_t kind, uint32_t sub_kind, uint32_t flags,
                    uint32_t caller)
{
    if (pdev == nullptr || pdev->mac_id >= WAL_SOC_MAX_PDEVS)
        return;
    conc_evt_ring &r = g_conc_evt[pdev->mac_id];
    uint8_t *p = r.rec[r.next % WAL_CONC_EVT_LOG_ENTRIES];
    memset(p, 0, WAL_CONC_EVT_REC_BYTES);
    conc_put32(p + 0, r.seq++);
    conc_put32(p + 4, (uint32_t)(uintptr_t)object);
    conc_put16(p + 8, kind);
    conc_put16(p + 10, sub_kind);
    conc_put32(p + 12, flags);
    conc_put32(p + 16, (uint32_t)cmnos_time_ms());
    /* Only the innermost caller: walking further frames could leave the
     * stack of a thread's entry function. */
    conc_put32(p + 20, caller);
    r.next = (r.next + 1) % WAL_CONC_EVT_LOG_ENTRIES;
}

}  // namespace

void wal_concurrency_event_log(wal_pdev *pdev, const void *object, uint32_t kind, uint32_t sub_kind,
                               uint32_t flags)
{
    conc_evt_write(pdev, object, kind, sub_kind, flags, (uint32_t)(uintptr_t)__builtin_return_address(0));
}

void wal_concurrency_event_log_vdev(wal_vdev *vdev, uint32_t kind, uint32_t sub_kind, uint32_t flags)
{
    if (vdev == nullptr)
        return;
    conc_evt_write(vdev->pdev, vdev, kind, sub_kind, flags, (uint32_t)(uintptr_t)__builtin_return_address(0));
}

const uint8_t *wal_concurrency_event_log_rec(uint32_t mac_id, uint32_t idx)
{
    if (mac_id >= WAL_SOC_MAX_PDEVS || idx >= WAL_CONC_EVT_LOG_ENTRIES)
        return nullptr;
    return g_conc_evt[mac_id].rec[idx];
}

uint32_t wal_concurrency_event_log_next(uint32_t mac_id)
{
    return mac_id < WAL_SOC_MAX_PDEVS ? g_conc_evt[mac_id].next : 0;
}

uint32_t wal_concurrency_event_log_written(uint32_t mac_id)
{
    return mac_id < WAL_SOC_MAX_PDEVS ? g_conc_evt[mac_id].seq : 0;
}

void wal_concurrency_event_log_reset(void)
{
    memset(g_conc_evt, 0, sizeof(g_conc_evt));
}
