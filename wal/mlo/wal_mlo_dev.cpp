/*
 * Multi-link device services as the soc and pdev attach use them, on
 * "WLAN BE" during the host's WMI init.
 *
 * The multi-link soc init decides the soc's flag word from the platform's
 * multi-link configuration; the set-up after the pdev exists arms the
 * time-sync-master check, finds the partner chips' shared areas, announces
 * this chip's links and builds the inter-chip channels.  Without a
 * multi-link group both only log that multi-link is not supported, and
 * the soc attach goes on.
 *
 * The set-up also publishes this chip's link in the multi-link shared
 * region: the chip of each hardware link comes from the platform's
 * multi-link table, each link's state lies at a fixed place of the
 * region, and this image marks its own link's state ready before it
 * builds the producer channels.
 *
 * The shared-area lookup finds no area (every chip stays absent), the
 * time-sync-master check has no work, and the pdev link registration only
 * counts.  Of the recovery, the partner-down check reads the soc's
 * bitmap of partner chips that are not running, and the recovery start
 * marks the recovery running and counts it; the links of the affected
 * multi-link peers are not marked lost here.
 */
#include "wal/wal_mlo_dev.h"

#include <cstring>

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_cache.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_mlo.h"
#include "wal/ar_wal_mlo_ipc.h"
#include "wal/wal_intr.h"
#include "wal/wal_mlo_dev_testing.h"
#include "wal/wal_soc.h"
#include "wal/wal_swba.h"
#include "whal/whal_dev.h"

#define WAL_MLO_LOG_MODULE 5u
#define WAL_MLO_LOG_INFO 2u

static void wal_mlo_not_supported_log(void)
{
    WLAN_LOG(WAL_MLO_LOG_MODULE, WAL_MLO_LOG_INFO, "MLO : wal_mlo_soc_init return. MLO not supported!!");
}

void wal_mlo_soc_init(wal_soc *soc)
{
    soc->mlo_flags = 0;
    if (!plat_mlo_group_enabled()) {
        wal_mlo_not_supported_log();
        return;
    }
    soc->mlo_flags |= WAL_MLO_F_SUPPORTED | (platform_mlo_this_chip_id() & 3u) << WAL_MLO_F_CHIP_IDX_SHIFT;
    if (platform_mlo_shmem_base() != 0)
        soc->mlo_flags |= WAL_MLO_F_SHMEM_AREAS;
}

wal_ml_queue_table *wal_mlo_queue_table_alloc(uint32_t entries, uint32_t list_len, uint8_t opt)
{
    wal_ml_queue_table *t = (wal_ml_queue_table *)wal_alloc_soc_mem(sizeof(*t));
    t->entries = entries;
    t->list_len = list_len;
    t->opt = opt;
    uint64_t words = (uint64_t)entries * list_len;
    /* Sizes come from the host: an impossible table stays empty. */
    if (words != 0 && words <= 0x10000u)
        t->table = wal_alloc_soc_mem((uint32_t)words * 4u);
    return t;
}

static uint32_t wal_mlo_links_registered;

/* Counted only: the MAC's multi-link block is programmed with the links by
 * the multi-link device layer. */
void wal_mlo_pdev_link_setup(wal_pdev *pdev)
{
    (void)pdev;
    wal_mlo_links_registered++;
}

/* The time-sync-master check: no work until the time sync exists. */
static void wal_mlo_tsm_check(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    (void)arg;
}

/* The three shared-region areas of a chip; none are found yet. */
static bool wal_mlo_chip_areas_lookup(uint32_t chip, void *areas[3])
{
    (void)chip;
    areas[0] = areas[1] = areas[2] = nullptr;
    return false;
}

static uint32_t wal_mlo_own_chip(const wal_soc *soc)
{
    return (soc->mlo_flags & WAL_MLO_F_CHIP_IDX_MASK) >> WAL_MLO_F_CHIP_IDX_SHIFT;
}

/* The interrupt is taken and nothing is compensated (no drift
 * compensation). */
void wal_mlo_handle_mlo_ts_sync_int(wal_pdev *pdev)
{
    (void)pdev;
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

void wal_mlo_soc_setup(wal_soc *soc, wal_pdev *pdev)
{
    if (!(soc->mlo_flags & WAL_MLO_F_SUPPORTED) ||
        (soc->mlo_flags & WAL_MLO_F_ROLE_MASK) == WAL_MLO_F_ROLE_NO_LOCAL) {
        wal_mlo_not_supported_log();
        return;
    }
    cmnos_timer_setfn(&soc->tsm_timer, wal_mlo_tsm_check, (uint32_t)(uintptr_t)soc);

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
    wal_mlo_producer_sw_ipc_init(soc, pdev);
    wal_mlo_doorbell_setup(pdev);
    soc->mlo_flags |= WAL_MLO_F_SETUP_DONE;
}

/* ---- recovery ------------------------------------------------------------------------- */

uint32_t wal_mlo_partner_chip_down(void) { return wal_soc_get()->mlo_partner_down != 0 ? 1u : 0u; }

static uint32_t wal_mlo_recoveries;

void wal_mlo_recovery(void)
{
    wal_soc *soc = wal_soc_get();
    if (soc->mlo_recovery_in_progress == 1)
        return;
    soc->mlo_recovery_in_progress = 1;
    wal_mlo_recoveries++;
    WLAN_LOG(WAL_MLO_LOG_MODULE, WAL_MLO_LOG_INFO, "wal_mlo_recovery: MLO RECOVERY STARTED");
}

uint32_t wal_mlo_recovery_count(void) { return wal_mlo_recoveries; }

/* ---- the host's multi-link set-up, ready and standby ------------------------------------- */

namespace {
wal_mlo_host_steps g_host_steps;
}

void wal_mlo_setup(wal_pdev *pdev)
{
    g_host_steps.setups++;
    g_host_steps.last_setup_pdev = pdev;
}

void wal_mlo_ready(wal_pdev *pdev)
{
    g_host_steps.readies++;
    g_host_steps.last_ready_pdev = pdev;
}

void wal_mlo_standby(void) { g_host_steps.standbys++; }

const wal_mlo_host_steps *wal_mlo_host_steps_get(void) { return &g_host_steps; }

void wal_mlo_host_steps_reset(void)
{
    g_host_steps = wal_mlo_host_steps{};
    wal_mlo_recoveries = 0;
}
