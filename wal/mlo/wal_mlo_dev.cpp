/*
 * Multi-link device services as the soc and pdev attach, the multi-link
 * manager, the inter-chip messages and the error path use them.
 *
 * The multi-link soc init decides the soc's flag word from the multi-link
 * option bytes of the attach configuration (or, without them, from the
 * platform's multi-link configuration); the set-up after the pdev exists
 * prepares the time-sync-master check, finds the partner chips' shared
 * areas, announces this chip's links and builds the inter-chip channels.
 * Without a multi-link group both only log that multi-link is not
 * supported, and the soc attach goes on.
 *
 * The device area of the shared region holds the chip state words, the
 * links' time-sync records and their multi-link time slots.  Every image
 * writes only its own chip's word, its own links' records and slots;
 * everything it reads of another image's is checked before use (link and
 * chip numbers from partner messages, periods before they divide).
 *
 * Time sync: one link of the group is the time-sync master (elected
 * atomically through the master-elected word, so two images never both
 * win); it relays its multi-link time to the other links once a second,
 * and every image sends the others its 40-byte time record (type 47).
 * The time-sync interrupt estimates the drift of the local clock against
 * the master's from a ring of ten samples and programs the MAC's
 * compensation.  A partner's crash moves the master role and starts the
 * multi-link recovery, or hands the crash to the platform's crash path.
 */
#include "wal/wal_mlo_dev.h"

#include <cstring>

#include "core/err/err.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_cache.h"
#include "platform/cmnos/cmnos_intrinf.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_mlo.h"
#include "platform/platform_reg_base.h"
#include "wal/ar_wal_mlo_ipc.h"
#include "wal/umac_recovery.h"
#include "wal/wal_intr.h"
#include "wal/wal_ml_connection_pause.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_mlo_dev_testing.h"
#include "wal/wal_pdev.h"
#include "wal/wal_soc.h"
#include "wal/wal_soc_cfg.h"
#include "wal/wal_soc_dev_hw.h"
#include "wal/wal_swba.h"
#include "wal/wal_vdev.h"
#include "whal/whal_dev.h"
#include "whal/whal_mlo.h"
#include "whal/whal_mlo_link.h"
#include "whal/whal_reo.h"
#include "whal/whal_umac_cmn.h"

#define WAL_MLO_LOG_MODULE 5u
#define WAL_MLO_LOG_INFO 2u

#define WAL_MLO_LOG_ERR 5u

/* Option bytes of the configuration and what the soc init makes of them. */
#define WAL_MLO_OPT_SUPPORTED 0u
#define WAL_MLO_OPT_ROLE 1u
#define WAL_MLO_OPT_CHIP_IDX 2u
#define WAL_MLO_OPT_CHIPS 3u
#define WAL_MLO_OPT_AREAS 4u
#define WAL_MLO_SINGLE_CHIP_BIT (1u << 6) /* of the WSI bridge's first register */
/* This chip's words in the platform's multi-link table: its chip-type
 * code (the integrated and the attached radio's) and its sync state. */
#define WAL_MLO_CHIP_TYPE_INT 0x504u
#define WAL_MLO_CHIP_TYPE_ATTACHED 0x505u
#define WAL_MLO_CHIP_SYNC_READY 3u

#define WAL_MLO_TS_TIMER_US 1000000u
#define WAL_MLO_PARTNER_TS_US 500000u
#define WAL_MLO_MASTER_PERIOD_US 1000000u
#define WAL_MLO_MAX_REJECTS 10u
#define WAL_MLO_CRASH_TSYNC_CTRL 16u
#define WAL_MLO_SCRATCH_CRASH_REASON 14u
#define WAL_MLO_TS_STATS_WORD0 0x28u
#define WAL_MLO_DBG_RING_STROBE (1u << 5)
#define WAL_MLO_HOST_IND_UMAC_STEP 5u

namespace {

wal_mlo_dev_state g_dev;
wal_mlo_pdev_rec g_pdev_rec[WAL_SOC_MAX_PDEVS];
uint32_t g_recoveries;
uint32_t g_links_registered;

}  // namespace

static void wal_mlo_not_supported_log(void)
{
    WLAN_LOG(WAL_MLO_LOG_MODULE, WAL_MLO_LOG_INFO, "MLO : wal_mlo_soc_init return. MLO not supported!!");
}

static uint32_t wal_mlo_own_chip(const wal_soc *soc)
{
    return (soc->mlo_flags & WAL_MLO_F_CHIP_IDX_MASK) >> WAL_MLO_F_CHIP_IDX_SHIFT;
}

static uint32_t wal_mlo_chip_count(const wal_soc *soc)
{
    return (soc->mlo_flags & WAL_MLO_F_CHIPS_MASK) >> WAL_MLO_F_CHIPS_SHIFT;
}

static bool wal_mlo_crash_handling(const wal_soc *soc)
{
    return (soc->mlo_flags & WAL_MLO_F_SUPPORTED) && (soc->mlo_flags & WAL_MLO_F_CRASH_HANDLING);
}

wal_mlo_dev_state *wal_mlo_dev_state_get(void) { return &g_dev; }

wal_mlo_pdev_rec *wal_mlo_pdev_rec_get(const wal_pdev *pdev)
{
    return pdev != nullptr && pdev->mac_id < WAL_SOC_MAX_PDEVS ? &g_pdev_rec[pdev->mac_id] : nullptr;
}

/* The configuration's option bytes, or the platform's multi-link
 * configuration when the host gave none. */
static void wal_mlo_opt_bytes(const wal_soc *soc, uint8_t out[5])
{
    static const uint8_t zero[5] = {};
    if (soc->cfg != nullptr && memcmp(soc->cfg->mlo_opt, zero, sizeof(zero)) != 0) {
        memcpy(out, soc->cfg->mlo_opt, 5);
        return;
    }
    out[WAL_MLO_OPT_SUPPORTED] = plat_mlo_group_enabled() ? 1 : 0;
    out[WAL_MLO_OPT_ROLE] = 0;
    out[WAL_MLO_OPT_CHIP_IDX] = (uint8_t)platform_mlo_this_chip_id();
    out[WAL_MLO_OPT_CHIPS] = (uint8_t)platform_mlo_num_chips();
    out[WAL_MLO_OPT_AREAS] = platform_mlo_shmem_base() != 0 ? 1 : 0;
}

/* This chip's partners and their links, from its row of the platform's
 * chip table; a slot without a chip ends nothing, it is only skipped. */
static void wal_mlo_topology_copy(void)
{
    const int row = platform_mlo_chip_row_index(platform_mlo_this_chip_id());
    const platform_mlo_chip_row *r = row >= 0 ? platform_mlo_chip_row_get((uint32_t)row) : nullptr;
    if (r == nullptr)
        return;
    for (uint32_t i = 0; i < PLAT_MLO_MAX_PARTNERS; i++) {
        if (r->partner[i].chip_id < 0)
            continue;
        g_dev.topo[g_dev.topo_count++] = r->partner[i];
    }
}

/* With the platform's multi-link configuration this chip publishes its
 * chip-type code (in an enabled group) and its sync state (in an enabled
 * group, or with the shared region alone) for its partners. */
static void wal_mlo_chip_words_publish(void)
{
    if (platform_mlo_get_mode() == 1)
        return;
    const uint32_t chip = platform_mlo_this_chip_id();
    const bool group = plat_mlo_group_enabled();
    if (group)
        platform_mlo_chip_type_set(
            chip, (uint16_t)(target_reg_base_is_attached() ? WAL_MLO_CHIP_TYPE_ATTACHED : WAL_MLO_CHIP_TYPE_INT));
    if (group || platform_mlo_shmem_base() != 0)
        platform_mlo_chip_sync_set(chip, WAL_MLO_CHIP_SYNC_READY);
}

void wal_mlo_soc_init(wal_soc *soc)
{
    wal_mlo_chip_words_publish();
    g_dev.topo_count = 0;
    memset(g_dev.topo, 0, sizeof(g_dev.topo));
    uint8_t b[5];
    wal_mlo_opt_bytes(soc, b);
    soc->mlo_flags = (b[WAL_MLO_OPT_ROLE] & WAL_MLO_F_ROLE_MASK) |
                     (b[WAL_MLO_OPT_CHIP_IDX] & 3u) << WAL_MLO_F_CHIP_IDX_SHIFT |
                     (b[WAL_MLO_OPT_CHIPS] & 7u) << WAL_MLO_F_CHIPS_SHIFT;
    if (b[WAL_MLO_OPT_AREAS] != 0)
        soc->mlo_flags |= WAL_MLO_F_SHMEM_AREAS;
    if (b[WAL_MLO_OPT_SUPPORTED] == 0) {
        soc->mlo_flags = 0;
        wal_mlo_not_supported_log();
        return;
    }
    soc->mlo_flags |= WAL_MLO_F_SUPPORTED;
    if (!(soc->mlo_flags & WAL_MLO_F_SHMEM_AREAS))
        return;
    const uint32_t v = hwio_read(WSIB_BASE);
    hwio_write(WSIB_BASE, wal_mlo_chip_count(soc) == 1 ? v | WAL_MLO_SINGLE_CHIP_BIT : v & ~WAL_MLO_SINGLE_CHIP_BIT);
    wal_mlo_topology_copy();
}

void wal_mlo_queue_table_alloc(wal_ml_queue_table **out, uint32_t entries, uint32_t list_len, uint8_t opt)
{
    if (out == nullptr)
        return;
    wal_ml_queue_table *t = (wal_ml_queue_table *)wal_alloc_soc_mem(sizeof(*t));
    *out = t;
    t->list_len = (uint16_t)list_len;
    t->opt = opt;
    t->free_head = WAL_ML_QUEUE_END;
    /* Sizes come from the host: an impossible table stays empty. */
    if (entries == 0 || entries > WAL_ML_QUEUE_MAX_ENTRIES)
        return;
    t->ents = (wal_ml_queue_ent *)wal_alloc_soc_mem(entries * sizeof(wal_ml_queue_ent));
    t->links = (uint16_t *)wal_alloc_soc_mem(entries * 2u * sizeof(uint16_t));
    if (t->ents == nullptr || t->links == nullptr) {
        t->ents = nullptr;
        t->links = nullptr;
        return;
    }
    t->entries = (uint16_t)entries;
    for (uint32_t i = 0; i < entries; i++) {
        t->ents[i].owner = WAL_ML_QUEUE_END;
        t->links[2 * i] = (uint16_t)(i == 0 ? WAL_ML_QUEUE_END : i - 1);
        t->links[2 * i + 1] = (uint16_t)(i + 1 == entries ? WAL_ML_QUEUE_END : i + 1);
    }
    t->free_head = 0;
    t->free_count = entries;
}

/* ---- the device area ------------------------------------------------------------------ */

wal_mlo_dev_area *wal_mlo_dev_area_get(void)
{
    const wal_soc *soc = wal_soc_get();
    const uint32_t base = platform_mlo_shmem_base();
    if (!(soc->mlo_flags & WAL_MLO_F_SHMEM_AREAS) || base == 0)
        return nullptr;
    return (wal_mlo_dev_area *)(uintptr_t)(base + WAL_MLO_DEV_AREA_OFF);
}

uint32_t wal_mlo_chip_state_get(uint32_t chip)
{
    const wal_mlo_dev_area *a = wal_mlo_dev_area_get();
    if (a == nullptr || chip >= WAL_MLO_GROUP_CHIPS)
        return WAL_MLO_CHIP_RUNNING;
    cmnos_cache_inval_range(&a->chip_state[chip], sizeof(uint32_t));
    return __atomic_load_n(&a->chip_state[chip], __ATOMIC_ACQUIRE) & 0xFFu;
}

static void wal_mlo_chip_state_put(uint32_t state)
{
    wal_mlo_dev_area *a = wal_mlo_dev_area_get();
    const wal_soc *soc = wal_soc_get();
    const uint32_t self = wal_mlo_own_chip(soc);
    if (a == nullptr || self >= WAL_MLO_GROUP_CHIPS)
        return;
    const uint32_t rs = soc->mlo_recovery_in_progress == 1 ? 1u : soc->mlo_recovery_mode & 0xFFu;
    __atomic_store_n(&a->chip_state[self], state | rs << 8, __ATOMIC_RELEASE);
    cmnos_cache_clean_range(&a->chip_state[self], sizeof(uint32_t));
}

/* The time-sync record of a hardware link (null: none). */
static wal_mlo_ts_rec *ts_rec(uint32_t link)
{
    wal_mlo_dev_area *a = wal_mlo_dev_area_get();
    if (a == nullptr || link >= WAL_MLO_HW_LINKS || wal_soc_get()->mlo_link_chip[link] == WAL_MLO_CHIP_NONE)
        return nullptr;
    cmnos_cache_inval_range(&a->link_ts[link], sizeof(wal_mlo_ts_rec));
    return &a->link_ts[link];
}

static void ts_rec_clean(const wal_mlo_ts_rec *r)
{
    if (r != nullptr)
        cmnos_cache_clean_range(r, sizeof(*r));
}

static uint32_t ts_flags(const wal_mlo_ts_rec *r)
{
    return r != nullptr ? __atomic_load_n(&r->flags, __ATOMIC_ACQUIRE) : 0u;
}

static bool is_master(const wal_mlo_ts_rec *r)
{
    return (ts_flags(r) & WAL_MLO_TS_MASTER_MASK) == WAL_MLO_TS_MASTER_MASK;
}

static uint32_t pdev_link(const wal_pdev *pdev)
{
    return pdev != nullptr && pdev->whal != nullptr && pdev->whal->hw_link_id < WAL_MLO_HW_LINKS
               ? pdev->whal->hw_link_id
               : WAL_MLO_LINK_NONE;
}

uint32_t wal_mlo_link_slot(uint32_t hw_link)
{
    const uint32_t mask = platform_mlo_link_mask();
    if (hw_link >= WAL_MLO_HW_LINKS || !(mask & (1u << hw_link)))
        return WAL_MLO_LINK_NONE;
    return (uint32_t)__builtin_popcount(mask & ((1u << hw_link) - 1u));
}

/* The first valid link of chip (WAL_MLO_LINK_NONE: none). */
static uint32_t chip_first_link(uint32_t chip)
{
    const uint32_t mask = platform_mlo_chip_link_mask(chip) & ((1u << WAL_MLO_HW_LINKS) - 1u);
    return mask != 0 ? (uint32_t)__builtin_ctz(mask) : WAL_MLO_LINK_NONE;
}

static uint32_t link_chip(uint32_t link)
{
    return link < WAL_MLO_HW_LINKS ? wal_soc_get()->mlo_link_chip[link] : WAL_MLO_CHIP_NONE;
}

/* The next link of the group's chain after link that lies on another chip
 * (WAL_MLO_LINK_NONE: none): the valid links in hardware-link order,
 * wrapping. */
static uint32_t next_chain_link(uint32_t link)
{
    const uint32_t mask = platform_mlo_link_mask();
    const uint32_t chip = link_chip(link);
    for (uint32_t k = 1; k < WAL_MLO_HW_LINKS; k++) {
        const uint32_t l = (link + k) % WAL_MLO_HW_LINKS;
        if ((mask & (1u << l)) && link_chip(l) != chip && link_chip(l) != WAL_MLO_CHIP_NONE)
            return l;
    }
    return WAL_MLO_LINK_NONE;
}

/* This link's record set up at the soc set-up: capable, not master. */
static void ts_rec_own_init(uint32_t own)
{
    wal_mlo_ts_rec *r = ts_rec(own);
    if (r == nullptr)
        return;
    memset(r, 0, sizeof(*r));
    __atomic_store_n(&r->flags, WAL_MLO_TS_CAPABLE, __ATOMIC_RELEASE);
    ts_rec_clean(r);
}

/* ---- pdev link set-up ------------------------------------------------------------------ */

/* Registers each other present link of this chip's static link table
 * with the MAC's multi-link block. */
void wal_mlo_pdev_link_setup(wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->whal == nullptr)
        return;
    const uint32_t own = pdev_link(pdev);
    const uint32_t mask = platform_mlo_link_mask();
    uint32_t partners = 0;
    for (uint32_t l = 0; l < WAL_MLO_HW_LINKS; l++)
        if ((mask & (1u << l)) && l != own)
            partners |= 1u << l;
    whal_mlo_set_link_enable(pdev->whal, partners);
    g_links_registered++;
}

/* ---- time-sync master --------------------------------------------------------------------- */

static void pdev_ts_clear(wal_mlo_pdev_rec *r)
{
    const uint64_t local = r->local_ts;
    r->last_master_ts = 0;
    r->last_ext = 0;
    r->comp_period = 0;
    r->local_ref = 0;
    r->dir = r->step = 0;
    memset(r->samples, 0, sizeof(r->samples));
    r->idx = 0;
    r->rejects = 0;
    r->avg = 0;
    r->local_ts = local;
}

void wal_mlo_make_new_time_sync_master(uint32_t hw_link)
{
    wal_mlo_dev_area *a = wal_mlo_dev_area_get();
    wal_mlo_ts_rec *r = ts_rec(hw_link);
    if (a == nullptr || r == nullptr || !(ts_flags(r) & WAL_MLO_TS_CAPABLE))
        return;
    /* One image wins the election: the word goes from 0 to 1 once.  The
     * link shows itself master before it takes the word, so that a pass
     * of another image that finds the word taken also finds its master
     * and leaves the word alone; a candidate that loses takes the mark
     * back. */
    __atomic_fetch_or(&r->flags, WAL_MLO_TS_MASTER, __ATOMIC_ACQ_REL);
    ts_rec_clean(r);
    uint32_t none = 0;
    if (!__atomic_compare_exchange_n(&a->master_elected, &none, 1u, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
        __atomic_fetch_and(&r->flags, ~WAL_MLO_TS_MASTER, __ATOMIC_ACQ_REL);
        ts_rec_clean(r);
        return;
    }
    cmnos_cache_clean_range(&a->master_elected, sizeof(uint32_t));
    WLAN_LOG(WAL_MLO_LOG_MODULE,
             WAL_MLO_LOG_INFO,
             "TSM: wal_mlo_make_new_time_sync_master setting new time_sync_master link_id : %d, chip_id : %d",
             hw_link,
             link_chip(hw_link));
    wal_pdev *pdev = wal_mlo_pdev_of_link(hw_link);
    if (pdev == nullptr) {
        ts_rec_clean(r);
        return;
    }
    r->period_us = WAL_MLO_MASTER_PERIOD_US;
    r->avg_drift = 0;
    ts_rec_clean(r);
    if (wal_mlo_pdev_rec *p = wal_mlo_pdev_rec_get(pdev))
        pdev_ts_clear(p);
    wal_mlo_ts_timers_start(pdev);
}

void wal_mlo_mark_as_invalid_time_sync_master(void)
{
    const uint32_t own = wal_mlo_own_link();
    WLAN_LOG(WAL_MLO_LOG_MODULE,
             WAL_MLO_LOG_INFO,
             " TSM: wal_mlo_mark_as_invalid_time_sync_master: resetting the master status and setting invalid master "
             "for link_id: %d, chip_id: %d ",
             own,
             link_chip(own));
    wal_mlo_ts_rec *r = ts_rec(own);
    if (r == nullptr || !(ts_flags(r) & WAL_MLO_TS_CAPABLE))
        return;
    __atomic_fetch_and(&r->flags, ~(WAL_MLO_TS_MASTER | WAL_MLO_TS_INVALID), __ATOMIC_ACQ_REL);
    __atomic_fetch_or(&r->flags, WAL_MLO_TS_INVALID, __ATOMIC_ACQ_REL);
    ts_rec_clean(r);
}

static void platform_crash_path(uint32_t chip)
{
    g_dev.platform_crashes++;
    (void)platform_mlo_partner_crash_ind(chip);
}

void wal_dev_mlo_handle_partner_chip_crash(uint32_t chip)
{
    wal_soc *soc = wal_soc_get();
    const uint32_t self = wal_mlo_own_chip(soc);
    if (wal_mlo_chip_state_get(self) != WAL_MLO_CHIP_RUNNING || chip >= WAL_MLO_GROUP_CHIPS)
        return;
    const uint32_t old = chip_first_link(chip);
    wal_mlo_ts_rec *old_rec = ts_rec(old);
    if (old_rec != nullptr && is_master(old_rec)) {
        uint32_t l = next_chain_link(old);
        /* An invalid master is passed over; the chain holds at most six
         * links. */
        for (uint32_t guard = 0;
             l != WAL_MLO_LINK_NONE && (ts_flags(ts_rec(l)) & WAL_MLO_TS_INVALID) && guard < WAL_MLO_HW_LINKS;
             guard++)
            l = next_chain_link(l);
        const uint32_t lf = ts_flags(ts_rec(l));
        if (l != WAL_MLO_LINK_NONE && !(lf & (WAL_MLO_TS_MASTER | WAL_MLO_TS_INVALID)) &&
            (platform_mlo_link_mask() & (1u << l)) && l == chip_first_link(self)) {
            wal_mlo_dev_area *a = wal_mlo_dev_area_get();
            __atomic_store_n(&a->master_elected, 0u, __ATOMIC_RELEASE);
            __atomic_fetch_and(&old_rec->flags, ~WAL_MLO_TS_MASTER, __ATOMIC_ACQ_REL);
            ts_rec_clean(old_rec);
            WLAN_LOG(WAL_MLO_LOG_MODULE,
                     WAL_MLO_LOG_INFO,
                     "TSM: wal_dev_mlo_handle_partner_chip_crash reset old chip time sync master flag and will make "
                     "new chip as master_link_id : %d, current_chip_id : %d",
                     l,
                     self);
            wal_mlo_make_new_time_sync_master(l);
        }
    }
    if (soc->mlo_recovery_mode > WAL_MLO_RECOVERY_MODE1 && wal_mlo_crashed_chip_count(0) <= 1)
        wal_mlo_recovery();
    else
        platform_crash_path(chip);
}

/* A partner that crashed runs again (a new image came up on its chip and
 * marked it running) and no recovery runs: the crashed-chip bitmap and
 * the partner-down word let it go, and the sends to it flow again. */
static void partner_chip_back(wal_soc *soc, uint32_t chip)
{
    (void)wal_mlo_crashed_chip_count(3);
    (void)wal_mlo_partner_chip_down();
    WLAN_LOG(WAL_MLO_LOG_MODULE,
             WAL_MLO_LOG_INFO,
             "wal_mlo_recovery: partner chip %d is running again, crashed chips bitmap 0x%x",
             chip,
             soc->mlo_crashed_chips);
}

void wal_mlo_tsm_check(void)
{
    wal_soc *soc = wal_soc_get();
    for (uint32_t i = 0; i < WAL_SOC_MAX_PDEVS; i++) {
        wal_pdev *p = wal_soc_get_pdev(i);
        if (p == nullptr)
            continue;
        wal_mlo_ipc_kick_rings(p->mac_id);
        wal_mlo_bcast_doorbell_resend(p);
    }
    if (cmnos_thread_get_current_id() == WLAN_THREAD_ID_RT0 && wal_mlo_crash_handling(soc)) {
        const uint32_t self = wal_mlo_own_chip(soc);
        const uint32_t chips = wal_mlo_chip_count(soc);
        for (uint32_t chip = 0; chip < chips && chip < WAL_MLO_GROUP_CHIPS; chip++) {
            if (chip != self) {
                const uint32_t st = wal_mlo_chip_state_get(chip);
                if (st == WAL_MLO_CHIP_CRASHED)
                    wal_dev_mlo_handle_partner_chip_crash(chip);
                else if (st == WAL_MLO_CHIP_RUNNING && chip < 32 && ((soc->mlo_crashed_chips >> chip) & 1u) &&
                         soc->mlo_recovery_in_progress != 1)
                    partner_chip_back(soc, chip);
                continue;
            }
            /* The election word as it was before the scan: a word taken
             * after it belongs to an election the scan may have missed
             * and is not this pass's to clear. */
            wal_mlo_dev_area *a = wal_mlo_dev_area_get();
            if (a != nullptr)
                cmnos_cache_inval_range(&a->master_elected, sizeof(uint32_t));
            uint32_t seen = a != nullptr ? __atomic_load_n(&a->master_elected, __ATOMIC_ACQUIRE) : 0u;
            bool found = false;
            if (soc->mlo_flags & WAL_MLO_F_SHMEM_AREAS)
                for (uint32_t l = 0; l < WAL_MLO_HW_LINKS; l++)
                    found |= is_master(ts_rec(l));
            if (found || g_dev.participation != 1)
                continue;
            /* A word left set without a master (its image went) is
             * cleared, but only from the value seen before the scan. */
            if (a != nullptr && seen != 0)
                (void)__atomic_compare_exchange_n(
                    &a->master_elected, &seen, 0u, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
            const uint32_t first = chip_first_link(self);
            WLAN_LOG(WAL_MLO_LOG_MODULE,
                     WAL_MLO_LOG_INFO,
                     "TSM: no chip is time_sync_master link_id : %d, chip_id : %d",
                     first,
                     self);
            if (!(ts_flags(ts_rec(first)) & WAL_MLO_TS_INVALID))
                wal_mlo_make_new_time_sync_master(first);
        }
    }
    if (g_dev.dbg_opt & WAL_MLO_DBG_RING_STROBE)
        whal_mlo_ring_pulse();
}

static void wal_mlo_tsm_timer(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    (void)arg;
    wal_mlo_tsm_check();
}

/* ---- relay and timer offsets ------------------------------------------------------------- */

static void relay_timer_fn(cmnos_timer *timer, uint32_t arg)
{
    wal_pdev *pdev = wal_soc_get_pdev(arg);
    periodic_wal_mlo_fw_time_sync_relay(pdev);
    cmnos_timer_arm(timer, WAL_MLO_TS_TIMER_US, 0);
}

static void offset_timer_fn(cmnos_timer *timer, uint32_t arg)
{
    wal_pdev *pdev = wal_soc_get_pdev(arg);
    wal_mlo_timer_offset_send(pdev);
    cmnos_timer_arm(timer, WAL_MLO_TS_TIMER_US, 0);
}

void wal_mlo_ts_timers_start(wal_pdev *pdev)
{
    const wal_soc *soc = wal_soc_get();
    wal_mlo_pdev_rec *r = wal_mlo_pdev_rec_get(pdev);
    if (r == nullptr || !wal_mlo_crash_handling(soc))
        return;
    if (is_master(ts_rec(pdev_link(pdev)))) {
        whal_mlo_comp_period_set(pdev->whal, 0);
        if (!timer_listed(&r->relay_timer)) {
            cmnos_timer_setfn(&r->relay_timer, relay_timer_fn, pdev->mac_id);
            cmnos_timer_arm(&r->relay_timer, WAL_MLO_TS_TIMER_US, 0);
        }
    }
    if (!timer_listed(&r->offset_timer)) {
        cmnos_timer_setfn(&r->offset_timer, offset_timer_fn, pdev->mac_id);
        cmnos_timer_arm(&r->offset_timer, WAL_MLO_TS_TIMER_US, 0);
    }
}

void periodic_wal_mlo_fw_time_sync_relay(wal_pdev *pdev)
{
    const uint32_t cur = pdev_link(pdev);
    if (cur == WAL_MLO_LINK_NONE)
        return;
    const uint32_t next = next_chain_link(cur);
    if (next == WAL_MLO_LINK_NONE)
        return;
    if ((ts_flags(ts_rec(next)) & (WAL_MLO_TS_CAPABLE | WAL_MLO_TS_MASTER)) != WAL_MLO_TS_CAPABLE)
        return;
    WLAN_LOG(WAL_MLO_LOG_MODULE,
             WAL_MLO_LOG_INFO,
             "mlo_dbg_ts_sync : periodic_wal_mlo_fw_time_sync_relay: curr_link_id=%u, thread_id=%u, next_link_id:%d, "
             "mlo_time=%u",
             cur,
             cmnos_thread_get_current_id(),
             next,
             (uint32_t)whal_mlo_get_mlo_ts(pdev->whal));
    whal_mlo_ts_relay(pdev->whal);
}

static bool recovery_blocks_sends(const wal_soc *soc)
{
    return (wal_mlo_partner_chip_down() || soc->mlo_recovery_in_progress == 1) &&
           soc->mlo_recovery_mode == WAL_MLO_RECOVERY_MODE2;
}

static bool chip_skipped_crashed(const wal_soc *soc, uint32_t chip)
{
    return (wal_mlo_partner_chip_down() || soc->mlo_recovery_in_progress == 1) &&
           soc->mlo_recovery_mode == WAL_MLO_RECOVERY_CRASH_ALL && chip < 32 && (soc->mlo_crashed_chips >> chip) & 1u;
}

static void put64(uint8_t *p, uint64_t v)
{
    for (int i = 0; i < 8; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}

static uint32_t get32(const uint8_t *p) { return (uint32_t)p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

/* A time record as ten little-endian words in two log lines: the record
 * this chip sends, or the one it stores for the partner chip whose link
 * sent it. */
static void time_rec_log(bool rx, uint32_t link, uint32_t chip, const uint8_t *rec)
{
    for (uint32_t w = 0; w < WAL_MLO_TIME_REC_BYTES / 4; w += 5) {
        const uint8_t *p = rec + 4 * w;
        if (rx)
            WLAN_LOG(WAL_MLO_LOG_MODULE,
                     WAL_MLO_LOG_INFO,
                     "mlo_dbg_ts_sync : wal_mlo_timer_offset_rx: src_link_id=%u, chip_id=%u, words %u-%u: %08x %08x "
                     "%08x %08x %08x",
                     link,
                     chip,
                     w,
                     w + 4,
                     get32(p),
                     get32(p + 4),
                     get32(p + 8),
                     get32(p + 12),
                     get32(p + 16));
        else
            WLAN_LOG(WAL_MLO_LOG_MODULE,
                     WAL_MLO_LOG_INFO,
                     "mlo_dbg_ts_sync : wal_mlo_timer_offset_send: chip_id=%u, words %u-%u: %08x %08x %08x %08x %08x",
                     chip,
                     w,
                     w + 4,
                     get32(p),
                     get32(p + 4),
                     get32(p + 8),
                     get32(p + 12),
                     get32(p + 16));
    }
}

void wal_mlo_timer_offset_send(wal_pdev *pdev)
{
    wal_soc *soc = wal_soc_get();
    if (pdev == nullptr || !wal_mlo_crash_handling(soc) || recovery_blocks_sends(soc))
        return;
    if (pdev->mac_id != 0)
        ERR_FATAL("MLO : timer offset on pdev %d, not pdev 0", pdev->mac_id, 0, 0);
    const uint32_t self = wal_mlo_own_chip(soc);
    if (self >= WAL_MLO_GROUP_CHIPS)
        return;
    const uint64_t now = cmnos_time_us();
    const uint64_t counter = (uint64_t)hwio_read(SOC_CMN_HW_COUNTER_HI) << 32 | hwio_read(SOC_CMN_HW_COUNTER_LO);
    uint64_t t = 0;
    whal_mlo_get_master_ts(pdev->whal, &t, nullptr);
    const uint64_t reg = hwio_read(TQM_MLO_COUNTER);
    const uint64_t offset = 0;
    uint8_t *rec = g_dev.time_rec[self];
    put64(rec, t);
    put64(rec + 8, (t + counter) - now);
    put64(rec + 16, (t + counter) - reg);
    put64(rec + 24, (t + counter) - (offset + counter));
    put64(rec + 32, counter);
    time_rec_log(false, WAL_MLO_LINK_NONE, self, rec);
    const uint32_t own = pdev_link(pdev);
    for (uint32_t chip = 0; chip < WAL_MLO_GROUP_CHIPS; chip++) {
        if (chip == self)
            continue;
        const uint32_t dest = chip_first_link(chip);
        if (dest == WAL_MLO_LINK_NONE)
            continue;
        if (chip_skipped_crashed(soc, chip)) {
            WLAN_LOG(
                WAL_MLO_LOG_MODULE, WAL_MLO_LOG_INFO, "wal_mlo_recovery ML_TIMER_OFFSET crashed chip is : %d", chip);
            continue;
        }
        wal_mlo_ipc_msg m = {};
        m.bytes[0] = WAL_MLO_TIMER_OFFSET_TYPE;
        m.bytes[1] = (uint8_t)(1u << dest);
        m.bytes[2] = (uint8_t)own;
        m.bytes[3] = 0;
        memcpy(m.bytes + 4, rec, WAL_MLO_TIME_REC_BYTES);
        if (wal_mlo_ipc_send(wal_mlo_ipc_chan_get(pdev, 1, dest), &m) == WAL_MLO_IPC_OK)
            g_dev.offset_sends++;
    }
}

void wal_mlo_timer_offset_rx(wal_pdev *pdev, const uint8_t *msg, uint32_t len)
{
    (void)pdev;
    /* The sender's link names its chip: a link out of range, a link no
     * chip serves or a record cut short is dropped and counted. */
    const uint32_t src = msg != nullptr && len >= 4 ? (uint32_t)msg[2] | (uint32_t)msg[3] << 8 : 0xFFFFu;
    const uint32_t chip = src < WAL_MLO_HW_LINKS ? link_chip(src) : WAL_MLO_CHIP_NONE;
    if (len < 4 + WAL_MLO_TIME_REC_BYTES || chip >= WAL_MLO_GROUP_CHIPS || chip == wal_mlo_own_chip(wal_soc_get())) {
        g_dev.bad_msgs[2]++;
        return;
    }
    memcpy(g_dev.time_rec[chip], msg + 4, WAL_MLO_TIME_REC_BYTES);
    g_dev.offset_rx++;
    time_rec_log(true, src, chip, g_dev.time_rec[chip]);
}

void wal_mlo_link_halt(wal_pdev *pdev, uint32_t halted)
{
    wal_mlo_ts_rec *r = ts_rec(pdev_link(pdev));
    if (r == nullptr)
        return;
    r->hold = halted != 0 ? 1 : 0;
    ts_rec_clean(r);
    if (halted != 0)
        whal_mlo_comp_period_set(pdev->whal, 0);
}

void wal_mlo_partner_time_sync(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    wal_pdev *pdev = wal_soc_get_pdev(arg);
    wal_mlo_dev_area *a = wal_mlo_dev_area_get();
    const uint32_t slot = wal_mlo_link_slot(pdev_link(pdev));
    if (pdev == nullptr || a == nullptr || slot >= WAL_MLO_HW_LINKS)
        return;
    a->link_time[slot] = whal_mlo_get_mlo_ts(pdev->whal);
    cmnos_cache_clean_range(&a->link_time[slot], sizeof(uint64_t));
}

/* ---- the time-sync interrupt ------------------------------------------------------------------ */

/* Whether the sample lies in the window of the average: within 30 % of
 * it (the bounds truncated to integers), or, for an average of 0, within
 * 16 bits. */
static bool sample_in_window(int64_t sample, int16_t avg)
{
    const int64_t a = avg;
    if (a == 0)
        return sample == (int64_t)(int16_t)sample;
    const int64_t x = (a * 7) / 10, y = (a * 13) / 10;
    const int64_t lo = (int16_t)(a > 0 ? x : y), hi = (int16_t)(a > 0 ? y : x);
    return sample >= lo && sample <= hi;
}

static void ts_stats_post(wal_pdev *pdev, const wal_mlo_pdev_rec *r, uint64_t master, uint16_t ext)
{
    const wal_soc *soc = wal_soc_get();
    uint32_t w[WAL_MLO_TS_STATS_BYTES / 4];
    w[0] = WAL_MLO_TS_STATS_WORD0 | 1u << (8 + (pdev->mac_id & 1u)) | (wal_mlo_own_chip(soc) & 3u) << 10 |
           (pdev->whal != nullptr ? pdev->whal->mac_id & 0xFFFFu : 0u) << 16;
    w[1] = (uint32_t)r->local_ts;
    w[2] = (uint32_t)(r->local_ts >> 32);
    w[3] = (uint32_t)master;
    w[4] = (uint32_t)(master >> 32);
    w[5] = ext;
    w[6] = (uint16_t)r->dir | ((uint32_t)(uint16_t)r->step & 0x3FFu) << 16;
    w[7] = r->comp_period;
    cmnos_thread_blk *hif = cmnos_thread_get_by_id(WLAN_THREAD_ID_HIF);
    if (hif == nullptr)
        return;
    void *p = cmnos_thread_msg_reserve(hif, WAL_MLO_TS_STATS_MSG_ID, sizeof(w));
    if (p == nullptr)
        return;
    memcpy(p, w, sizeof(w));
    cmnos_thread_msg_post(hif);
}

/* Steps 4 and 5 of the interrupt: one drift sample; false when the
 * handler returns (a rejected sample). */
static bool drift_sample(wal_pdev *pdev, wal_mlo_pdev_rec *r, wal_mlo_ts_rec *rec, uint64_t master, uint16_t ext,
                         uint64_t local)
{
    if (master == r->last_master_ts)
        return true;
    const int64_t d = (int64_t)(master - r->last_master_ts);
    const int64_t l = (int64_t)(local - r->local_ref);
    const uint32_t period = rec->period_us;
    /* A zero period or no local time between the references gives no
     * sample: the previous average and compensation stay. */
    if (period == 0 || l <= 0)
        return true;
    const int64_t sample = l >= 2 * (int64_t)period ? d * (int64_t)period / l : d;
    if (!sample_in_window(sample, r->avg)) {
        if (++r->rejects > WAL_MLO_MAX_REJECTS) {
            memset(r->samples, 0, sizeof(r->samples));
            r->idx = 0;
            r->avg = 0;
            rec->avg_drift = 0;
            r->rejects = 0;
            r->last_master_ts = master;
            r->last_ext = ext;
            r->local_ref = local;
            r->local_ts = local;
        }
        return false;
    }
    r->rejects = 0;
    r->samples[r->idx] = (int16_t)sample;
    r->idx = (uint8_t)((r->idx + 1) % WAL_MLO_DRIFT_SAMPLES);
    int32_t sum = 0, n = 0;
    for (int16_t s : r->samples) {
        sum += s;
        n += s != 0 ? 1 : 0;
    }
    /* Only zero samples in the ring: no new average. */
    if (n != 0) {
        r->avg = (int16_t)(sum / n);
        rec->avg_drift = r->avg;
        const uint32_t mag = (uint32_t)(r->avg < 0 ? -r->avg : r->avg);
        if (mag > 1 && rec->hold == 0) {
            r->comp_period = period / mag;
            r->dir = r->avg > 0 ? 1 : -1;
            r->step = 0;
            whal_mlo_comp_period_set(pdev->whal, r->comp_period);
            whal_mlo_comp_step_set(pdev->whal, r->step, r->dir);
            WLAN_LOG(WAL_MLO_LOG_MODULE,
                     WAL_MLO_LOG_INFO,
                     "MLO : wal_mlo_handle_mlo_ts_sync_int: compensation period:%lu us:%d clks:%d",
                     r->comp_period,
                     r->step,
                     r->dir);
        }
    }
    r->local_ref = local;
    return true;
}

void wal_mlo_handle_mlo_ts_sync_int(wal_pdev *pdev)
{
    wal_mlo_pdev_rec *r = wal_mlo_pdev_rec_get(pdev);
    const uint32_t own = pdev_link(pdev);
    wal_mlo_ts_rec *rec = ts_rec(own);
    if (r == nullptr || rec == nullptr || !(ts_flags(rec) & WAL_MLO_TS_CAPABLE))
        return;
    const uint64_t local = whal_mlo_get_local_ts(pdev->whal);
    const uint64_t mlo = whal_mlo_get_mlo_ts(pdev->whal);
    uint64_t master = 0;
    uint16_t ext = 0;
    whal_mlo_get_master_ts(pdev->whal, &master, &ext);
    const uint32_t count = ++rec->intr_count;
    if (is_master(rec)) {
        if (count >= 2)
            for (uint32_t l = 0; l < WAL_MLO_HW_LINKS; l++) {
                const wal_mlo_ts_rec *o = ts_rec(l);
                if (l == own || o == nullptr || !(ts_flags(o) & WAL_MLO_TS_CAPABLE) || is_master(o))
                    continue;
                WLAN_LOG(WAL_MLO_LOG_MODULE,
                         WAL_MLO_LOG_INFO,
                         "MLO : wal_mlo_handle_mlo_ts_sync_int: master TS drift:%d period:%lu linkid:%d",
                         o->avg_drift,
                         rec->period_us,
                         l);
            }
    } else {
        periodic_wal_mlo_fw_time_sync_relay(pdev);
        for (uint32_t l = 0; l < WAL_MLO_HW_LINKS; l++) {
            const wal_mlo_ts_rec *o = ts_rec(l);
            if (l != own && is_master(o)) {
                rec->period_us = o->period_us;
                break;
            }
        }
        if (count >= 2 && !drift_sample(pdev, r, rec, master, ext, local)) {
            ts_rec_clean(rec);
            return;
        }
    }
    if (count == 1) {
        wal_mlo_dev_area *a = wal_mlo_dev_area_get();
        const uint32_t slot = wal_mlo_link_slot(own);
        if (a != nullptr && slot < WAL_MLO_HW_LINKS) {
            a->link_time[slot] = mlo;
            cmnos_cache_clean_range(&a->link_time[slot], sizeof(uint64_t));
        }
        r->local_ref = local;
    }
    ts_rec_clean(rec);
    r->last_master_ts = master;
    r->last_ext = ext;
    r->local_ts = local;
    if (wal_scratch_reg_index(WAL_SCRATCH_ID_MLO_LO) == WAL_SCRATCH_REG_NONE ||
        wal_scratch_reg_index(WAL_SCRATCH_ID_MLO_HI) == WAL_SCRATCH_REG_NONE) {
        WLAN_LOG(
            WAL_MLO_LOG_MODULE, WAL_MLO_LOG_INFO, "scratch registers have not been allocated by host for mlo offset");
    } else {
        (void)wal_scratch_reg_write(WAL_SCRATCH_ID_MLO_LO, (uint32_t)master);
        (void)wal_scratch_reg_write(WAL_SCRATCH_ID_MLO_HI, (uint32_t)(master >> 32));
    }
    whal_mlo_sync_time_set(pdev->whal, mlo);
    ts_stats_post(pdev, r, master, ext);
}

/* The three shared-region areas of a chip; none are found yet. */
static bool wal_mlo_chip_areas_lookup(uint32_t chip, void *areas[3])
{
    (void)chip;
    areas[0] = areas[1] = areas[2] = nullptr;
    return false;
}

#define WAL_MLO_DOORBELL_ARENA 13u
#define WAL_MLO_DOORBELL_RING_BYTES 64u
#define WAL_MLO_COMPL_THREAD0 6u   /* "WLAN TAC0" */

/* The pdev's doorbell context, the partner mask, the time-sync interrupt
 * (the handler of interrupt 16 it shares with the beacon alert)
 * and, for MAC 0, the doorbell ring and its signal on the completion
 * thread. */
static void wal_mlo_doorbell_setup(wal_pdev *pdev)
{
    wal_mlo_doorbell_ctx *d =
        (wal_mlo_doorbell_ctx *)cmnos_allocram(WAL_MLO_DOORBELL_ARENA, sizeof(wal_mlo_doorbell_ctx), 0);
    d->pdev = pdev;
    d->ring = nullptr;
    pdev->doorbell = d;
    whal_mlo_partner_mask(pdev->whal);
    wal_swba_intr_register(pdev);
    whal_intr_enable(pdev->whal, 1u << WAL_MLO_TS_SYNC_INTR_BIT);
    if (pdev->mac_id != 0)
        return;
    d->ring = cmnos_allocram(WAL_MLO_DOORBELL_ARENA, WAL_MLO_DOORBELL_RING_BYTES, 0);
    cmnos_thread_signal_handler_set(WAL_MLO_COMPL_THREAD0, WAL_MLO_DOORBELL_SIG, pdev);
}

/* One link entry per partner chip of the group that has links: the chip
 * number, then the chip at the far end of the hardware channels of kinds
 * 4, 5 and 6 (the partner itself), then the partner's link mask. */
static void wal_mlo_link_entries_setup(wal_soc *soc)
{
    memset(soc->link_entries, 0, sizeof(soc->link_entries));
    soc->num_link_entries = 0;
    const uint32_t self = wal_mlo_own_chip(soc);
    for (uint32_t chip = 0; chip < WAL_SOC_MAX_CHIPS && soc->num_link_entries < WAL_SOC_LINK_ENTRIES; chip++) {
        const uint32_t mask = platform_mlo_chip_link_mask(chip);
        if (chip == self || mask == 0)
            continue;
        uint8_t *e = soc->link_entries[soc->num_link_entries++];
        e[0] = e[1] = e[2] = e[3] = (uint8_t)chip;
        e[4] = (uint8_t)mask;
    }
}

/* The chip of each hardware link, each link's state in the shared
 * region, and this image's own link's state written and marked ready. */
static void wal_mlo_link_states_setup(wal_soc *soc, wal_pdev *pdev)
{
    memset(soc->mlo_link_chip, WAL_MLO_CHIP_NONE, sizeof(soc->mlo_link_chip));
    memset(soc->mlo_link_state, 0, sizeof(soc->mlo_link_state));
    for (uint32_t chip = 0; chip < WAL_SOC_MAX_CHIPS; chip++) {
        const uint32_t mask = platform_mlo_chip_link_mask(chip);
        for (uint32_t l = 0; l < WAL_SOC_MAX_CHIPS; l++)
            if (mask & (1u << l))
                soc->mlo_link_chip[l] = (uint8_t)chip;
    }
    wal_mlo_link_entries_setup(soc);
    const uint32_t base = platform_mlo_shmem_base();
    if (!(soc->mlo_flags & WAL_MLO_F_SHMEM_AREAS) || base == 0)
        return;
    for (uint32_t l = 0; l < WAL_SOC_MAX_CHIPS; l++)
        if (soc->mlo_link_chip[l] != WAL_MLO_CHIP_NONE)
            soc->mlo_link_state[l] =
                (wal_mlo_link_state *)(uintptr_t)(base + WAL_MLO_LINK_STATE_OFF + l * WAL_MLO_LINK_STATE_STRIDE);
    const uint32_t own = pdev->whal != nullptr ? pdev->whal->hw_link_id : WAL_SOC_MAX_CHIPS;
    wal_mlo_link_state *st = own < WAL_SOC_MAX_CHIPS ? soc->mlo_link_state[own] : nullptr;
    if (st == nullptr)
        return;
    memset(st, 0, sizeof(*st));
    st->chip = soc->mlo_link_chip[own];
    st->hw_link_id = (uint8_t)own;
    __atomic_store_n(&st->flags, (uint8_t)WAL_MLO_LINK_READY, __ATOMIC_RELEASE);
    cmnos_cache_clean_range(st, sizeof(*st));
}

/* The chip's multi-link IPC rings for the pdev's own link, in the
 * shared configuration block the partner chips read. */
static void ipc_rings_setup(wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->whal == nullptr)
        return;
    const uint8_t link = pdev->whal->hw_link_id;
    const uint32_t n = whal_mlo_ipc_rings_setup(link);
    WLAN_LOG(WAL_MLO_LOG_MODULE, WAL_MLO_LOG_INFO, "MLO IPC rings: link %d, %d set up", link, n);
}

void wal_mlo_soc_setup(wal_soc *soc, wal_pdev *pdev)
{
    if (!(soc->mlo_flags & WAL_MLO_F_SUPPORTED) ||
        (soc->mlo_flags & WAL_MLO_F_ROLE_MASK) == WAL_MLO_F_ROLE_NO_LOCAL) {
        wal_mlo_not_supported_log();
        return;
    }
    cmnos_timer_setfn(&soc->tsm_timer, wal_mlo_tsm_timer, 0);

    for (uint32_t chip = 0; chip < WAL_SOC_MAX_CHIPS; chip++) {
        void *areas[3];
        soc->chip_state[chip] = WAL_MLO_CHIP_NONE;
        soc->chip_region[chip] = soc->chip_region2[chip] = soc->chip_region3[chip] = nullptr;
        if (!(soc->mlo_flags & WAL_MLO_F_SHMEM_AREAS) || !wal_mlo_chip_areas_lookup(chip, areas))
            continue;
        soc->chip_region[chip] = areas[0];
        soc->chip_region2[chip] = areas[1];
        soc->chip_region3[chip] = areas[2];
        soc->chip_state[chip] = chip == wal_mlo_own_chip(soc) ? 1 : 0;
    }

    WLAN_LOG(WAL_MLO_LOG_MODULE, WAL_MLO_LOG_INFO, " WSI_REMAP MLO: num_links = %d valid_link_bmap= %d ",
             (uint32_t)platform_mlo_link_count((uint32_t)platform_mlo_find_group()), platform_mlo_link_mask());

    wal_mlo_link_states_setup(soc, pdev);
    ts_rec_own_init(pdev_link(pdev));
    /* This image comes up on its chip: the chip's state word, which the
     * image it replaces may have left crashed or going down, says running,
     * so that the partners send to it and stop recovering from it. */
    wal_mlo_chip_state_put(WAL_MLO_CHIP_RUNNING);
    /* The multi-link IPC rings first: a hardware channel set up next
     * takes over the record of a ring set up here. */
    if (soc->mlo_flags & WAL_MLO_F_SHMEM_AREAS)
        ipc_rings_setup(pdev);
    wal_mlo_producer_sw_ipc_init(soc, pdev);
    wal_mlo_doorbell_setup(pdev);
    if (soc->mlo_flags & WAL_MLO_F_SHMEM_AREAS)
        wal_hwmlo_recovery_enable();
    soc->mlo_flags |= WAL_MLO_F_SETUP_DONE;
}

void wal_hwmlo_recovery_enable(void)
{
    whal_hwmlo_recovery_set(1);
    whal_wsi_intr_enable();
    /* A chip whose WSI interrupt has a controller line binds interrupt 67
     * ("WLAN_TX_DE" signal 10) to it; without the interrupt controller (no
     * interrupt module in this run) there is nothing to register with. */
    const uint32_t line = whal_wsi_intr_line();
    if (line == 0)
        return;
    cmnos_intr_line_set(WAL_MLO_WSI_INTR_ID, (uint16_t)line);
    if (cmnos_intr_ctrl_handle_get() != nullptr) {
        (void)cmnos_intr_register(WAL_MLO_WSI_INTR_ID);
        (void)cmnos_intr_enable(WAL_MLO_WSI_INTR_ID);
    }
}

/* ---- crash accounting and recovery -------------------------------------------------------- */

uint32_t wal_mlo_partner_chip_down(void)
{
    wal_soc *soc = wal_soc_get();
    const uint32_t self = wal_mlo_own_chip(soc);
    uint32_t down = 0;
    if (wal_mlo_dev_area_get() != nullptr)
        for (uint32_t c = 0; c < WAL_MLO_GROUP_CHIPS; c++)
            if (c != self && wal_mlo_chip_state_get(c) != WAL_MLO_CHIP_RUNNING)
                down |= 1u << c;
    /* The bits the shared table gave follow it: a partner running again
     * is no longer down. */
    soc->mlo_partner_down = (soc->mlo_partner_down & ~g_dev.area_down) | down;
    g_dev.area_down = down;
    return soc->mlo_partner_down != 0 ? 1u : 0u;
}

uint32_t wal_mlo_crashed_chip_count(uint32_t caller)
{
    wal_soc *soc = wal_soc_get();
    const uint32_t self = wal_mlo_own_chip(soc);
    for (uint32_t c = 0; c < WAL_MLO_GROUP_CHIPS; c++) {
        if (c == self)
            continue;
        const uint32_t st = wal_mlo_chip_state_get(c);
        if (st == WAL_MLO_CHIP_CRASHED)
            soc->mlo_crashed_chips |= 1u << c;
        else if (st == WAL_MLO_CHIP_RUNNING && soc->mlo_recovery_in_progress != 1)
            soc->mlo_crashed_chips &= ~(1u << c);
    }
    const uint32_t k = caller & 3u;
    g_dev.crash_count_us[k] = cmnos_time_us();
    g_dev.crash_count_bmap[k] = soc->mlo_crashed_chips;
    return (uint32_t)__builtin_popcount(soc->mlo_crashed_chips);
}

#define WAL_MLO_PDEV_RECOVERY_SEEN (1u << 0)
#define WAL_MLO_PDEV_RECOVERY_PAUSED (1u << 1)
#define WAL_MLO_PDEV_RECOVERY_DRAINED (1u << 2)

void wal_mlo_recovery(void)
{
    wal_soc *soc = wal_soc_get();
    if (soc->mlo_recovery_in_progress == 1)
        return;
    soc->mlo_recovery_in_progress = 1;
    g_dev.recovery_start_us = cmnos_time_us();
    g_recoveries++;
    WLAN_LOG(WAL_MLO_LOG_MODULE, WAL_MLO_LOG_INFO, "wal_mlo_recovery: MLO RECOVERY STARTED");
    if (soc->mlo_recovery_mode < WAL_MLO_RECOVERY_MODE2 && g_dev.participation != 1)
        return;
    (void)wal_mlo_crashed_chip_count(1);
    for (uint32_t i = 0; i < WAL_SOC_MAX_PDEVS; i++) {
        wal_pdev *p = wal_soc_get_pdev(i);
        if (p == nullptr)
            continue;
        uint32_t &f = g_dev.pdev_recovery_flags[i & 3u];
        f |= WAL_MLO_PDEV_RECOVERY_SEEN;
        for (wal_vdev *v = (wal_vdev *)p->vdev_list_head; v != nullptr; v = v->next)
            wal_ml_peer_recovery_links_down(v, soc->mlo_crashed_chips);
        f |= WAL_MLO_PDEV_RECOVERY_PAUSED;
        for (wal_vdev *v = (wal_vdev *)p->vdev_list_head; v != nullptr; v = v->next)
            wal_ml_connection_pause_recovery_block(v);
        f |= WAL_MLO_PDEV_RECOVERY_DRAINED;
    }
    g_dev.recovery_active = 1;
    if (g_dev.host_ind_enabled && !g_dev.host_ind_sent) {
        wal_umac_recovery_msg_handler(WAL_MLO_HOST_IND_UMAC_STEP);
        g_dev.host_ind_sent = 1;
        g_dev.host_ind_flags |= 1u;
    }
}

uint32_t wal_mlo_recovery_count(void) { return g_recoveries; }

uint32_t wal_mlo_recovery_done(void)
{
    wal_soc *soc = wal_soc_get();
    soc->mlo_recovery_in_progress = 0;
    g_dev.recovery_active = 0;
    g_dev.host_ind_enabled = 0;
    g_dev.host_ind_sent = 0;
    g_dev.host_ind_flags = 0;
    g_dev.participation = 0;
    return wal_mlo_crashed_chip_count(3);
}

void wal_mlo_crash_reason_set(void)
{
    const wal_soc *soc = wal_soc_get();
    const uint32_t self = wal_mlo_own_chip(soc);
    if (!wal_mlo_crash_handling(soc) || (soc->mlo_flags & WAL_MLO_F_ROLE_MASK) == WAL_MLO_F_ROLE_NO_LOCAL ||
        wal_mlo_chip_state_get(self) != WAL_MLO_CHIP_RUNNING)
        return;
    g_dev.crash_time_ms = cmnos_time_ms();
    g_dev.crash_bmap = soc->mlo_crashed_chips;
    g_dev.crash_recovery_state = soc->mlo_recovery_mode;
    wal_mlo_chip_state_put(WAL_MLO_CHIP_CRASHED);
    for (uint32_t i = 0; i < WAL_SOC_MAX_PDEVS; i++) {
        wal_pdev *p = wal_soc_get_pdev(i);
        if (p != nullptr && (ts_flags(ts_rec(pdev_link(p))) & WAL_MLO_TS_CAPABLE))
            whal_mlo_tsync_ctrl_set(p->whal, WAL_MLO_CRASH_TSYNC_CTRL);
    }
    if (!wal_scratch_reg_write(WAL_MLO_SCRATCH_CRASH_REASON, 1u))
        WLAN_LOG(WAL_MLO_LOG_MODULE,
                 WAL_MLO_LOG_INFO,
                 "scratch registers have not been allocated by host for 'T6 crash reason'");
}

void wal_mlo_chip_going_down(void)
{
    const wal_soc *soc = wal_soc_get();
    if (!wal_mlo_crash_handling(soc) || (soc->mlo_flags & WAL_MLO_F_ROLE_MASK) == WAL_MLO_F_ROLE_NO_LOCAL)
        return;
    wal_mlo_chip_state_put(WAL_MLO_CHIP_GOING_DOWN);
}

/* ---- the multi-link start ------------------------------------------------------------------ */

void wal_mlo_wsi_ring_setup(void)
{
    wal_soc *soc = wal_soc_get();
    g_dev.wsi_configured = 1;
    __atomic_fetch_or(&soc->mlo_flags, WAL_MLO_F_WSI_RINGS, __ATOMIC_SEQ_CST);
    hwio_write(SOC_CFG_WSI_P_STATUS, 2u);
    hwio_write(SOC_CFG_WSI_S1_STATUS, 63u);
    hwio_write(SOC_CFG_WSI_P_ENABLE, 2u);
    hwio_write(SOC_CFG_WSI_S1_ENABLE, 63u);
}

/* The multi-link start of a pdev: the WSI rings, the time-sync timers,
 * the partner time-sync timer and, on the master's link, the ping. */
static void wal_mlo_start(wal_pdev *pdev)
{
    wal_mlo_pdev_rec *r = wal_mlo_pdev_rec_get(pdev);
    if (r == nullptr)
        return;
    wal_mlo_wsi_ring_setup();
    wal_mlo_ts_timers_start(pdev);
    if (!timer_listed(&r->partner_ts_timer)) {
        cmnos_timer_setfn(&r->partner_ts_timer, wal_mlo_partner_time_sync, pdev->mac_id);
        cmnos_timer_arm(&r->partner_ts_timer, WAL_MLO_PARTNER_TS_US, 1);
    }
    const wal_soc *soc = wal_soc_get();
    if (wal_mlo_crash_handling(soc) && is_master(ts_rec(pdev_link(pdev))))
        wal_mlo_wsi_ping_post(pdev);
}

/* ---- the host's multi-link set-up, ready and standby ------------------------------------- */

#define WAL_MLO_TSM_PERIOD_US 1000000u

namespace {
wal_mlo_host_steps g_host_steps;
}

/* The set-up makes this chip take part in the recovery and arms the
 * time-sync-master check on the calling thread, whose first pass runs at
 * once: the master is known before the ready starts the timers. */
void wal_mlo_setup(wal_pdev *pdev)
{
    g_host_steps.setups++;
    g_host_steps.last_setup_pdev = pdev;
    wal_soc *soc = wal_soc_get();
    if (!(soc->mlo_flags & WAL_MLO_F_SETUP_DONE))
        return;
    g_dev.participation = 1;
    if (!timer_listed(&soc->tsm_timer)) {
        cmnos_timer_setfn(&soc->tsm_timer, wal_mlo_tsm_timer, 0);
        cmnos_timer_arm(&soc->tsm_timer, WAL_MLO_TSM_PERIOD_US, 1);
    }
    wal_mlo_tsm_check();
}

void wal_mlo_ready(wal_pdev *pdev)
{
    g_host_steps.readies++;
    g_host_steps.last_ready_pdev = pdev;
    if (pdev != nullptr && (wal_soc_get()->mlo_flags & WAL_MLO_F_SETUP_DONE))
        wal_mlo_start(pdev);
}

void wal_mlo_standby(void) { g_host_steps.standbys++; }

const wal_mlo_host_steps *wal_mlo_host_steps_get(void) { return &g_host_steps; }

void wal_mlo_host_steps_reset(void)
{
    g_host_steps = wal_mlo_host_steps{};
    g_recoveries = 0;
    g_links_registered = 0;
    g_dev = wal_mlo_dev_state{};
    g_dev.ping_period_ms = WAL_MLO_PING_PERIOD_MS_DEFAULT;
    g_dev.loss_threshold = WAL_MLO_PING_LOSS_DEFAULT;
    for (wal_mlo_pdev_rec &r : g_pdev_rec) {
        r = wal_mlo_pdev_rec{};
        cmnos_timer_init(&r.relay_timer);
        cmnos_timer_init(&r.offset_timer);
        cmnos_timer_init(&r.partner_ts_timer);
        cmnos_timer_init(&r.ping_timer);
    }
}
