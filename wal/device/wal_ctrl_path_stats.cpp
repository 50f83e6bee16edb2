/*
 * The control-path statistics producers (see wal_ctrl_path_stats.h).
 *
 * The latency-profile report is asked for by the HTT statistics dispatch
 * as a soc-level type: the profiles of the platform's profile module
 * become one configuration TLV, one entry TLV per enabled profile and a
 * summary TLV with their number.  Only the first entry of a report carries
 * the first-entry word 1; the word is kept here across the calls of one
 * report and set again by the configuration TLV.  Counts and durations are
 * copied as the module keeps them (the low word of each 64-bit total); an
 * average of a profile that never ran is 0.
 *
 * The arena naming compares a platform arena's name with the control-path
 * names after their common prefix; it reads only the names it is given.
 */
#include "wal/wal_ctrl_path_stats.h"

#include <cstring>

#include "hostif/htt/wal_htt_stats.h"
#include "platform/debug/latency_profile.h"
#include "types/le_bytes.h"

#define LPROF_CFG_BYTES 28u
#define LPROF_ENTRY_BYTES 124u
#define LPROF_SUMMARY_BYTES 8u
#define LPROF_NO_ROOM 8u
#define LPROF_HIGH_FIRST 87u
#define CP_ARENA_PREFIX_LEN 26u
#define CP_ARENA_MATCHED 24u

using le::wr32;

namespace {

uint32_t g_first_entry;

uint8_t *tlv(wal_htt_stats_req *req, uint32_t tag, uint32_t bytes)
{
    uint8_t *p = wal_htt_stats_buf_reserve(req, bytes);
    if (p == nullptr)
        return nullptr;
    memset(p, 0, bytes);
    wr32(p, wal_htt_stats_tlv_hdr(tag, bytes - 4));
    return p;
}

bool entry(wal_htt_stats_req *req, uint32_t id, const latency_profile_rec *r)
{
    uint8_t *t = tlv(req, WAL_LPROF_TAG_ENTRY, LPROF_ENTRY_BYTES);
    if (t == nullptr)
        return false;
    uint8_t *p = t + 4;
    wr32(p, g_first_entry);
    char name[LATENCY_PROFILE_NAME_BYTES];
    latency_profile_name(id, name);
    memcpy(p + 4, name, sizeof(name));
    const uint32_t count = r->entries;
    const uint32_t total = (uint32_t)r->total;
    const uint32_t w[] = {
        count,
        count != 0 ? (uint32_t)r->min : 0u,
        (uint32_t)r->max,
        0,
        total,
        count != 0 ? total / count : 0u,
        r->threshold,
        r->hist[0],
        r->hist[1],
        r->hist[2],
        r->spare[0],
        r->spare[1],
        r->discarded,
        r->max_intr,
        r->intr_at_entry,
        r->spare[2],
        r->spare2,
        0,
        r->intr_none,
        r->intr_1_4,
        r->intr_more,
    };
    for (uint32_t i = 0; i < sizeof(w) / sizeof(w[0]); i++)
        wr32(p + 36 + 4 * i, w[i]);
    g_first_entry = 0;
    return true;
}

const char *const k_cp_arena_names[WAL_CP_ARENA_NAMES + 1] = {
    "WMI_CTRL_PATH_STATS_ARENA_HRAM",
    "WMI_CTRL_PATH_STATS_ARENA_HCRAM",
    "WMI_CTRL_PATH_STATS_ARENA_HREMOTE",
    "WMI_CTRL_PATH_STATS_ARENA_HCREMOTE",
    "WMI_CTRL_PATH_STATS_ARENA_REMOTE",
    "WMI_CTRL_PATH_STATS_ARENA_SRAM",
    "WMI_CTRL_PATH_STATS_ARENA_SRAM_AUX",
    "WMI_CTRL_PATH_STATS_ARENA_PAGEABLE",
    "WMI_CTRL_PATH_STATS_ARENA_CMEM",
    "WMI_CTRL_PATH_STATS_ARENA_TRAM",
    "WMI_CTRL_PATH_STATS_ARENA_HWIO",
    "WMI_CTRL_PATH_STATS_ARENA_CALDB",
    "WMI_CTRL_PATH_STATS_ARENA_M3",
    "WMI_CTRL_PATH_STATS_ARENA_ETMREMOTE",
    "WMI_CTRL_PATH_STATS_ARENA_M3_DUMP",
    "WMI_CTRL_PATH_STATS_ARENA_EMUPHY",
    "WMI_CTRL_PATH_STATS_ARENA_DBG_SRAM",
    "WMI_CTRL_PATH_STATS_ARENA_DBG_SRAM_AUX",
    "WMI_CTRL_PATH_STATS_ARENA_SRAM_AUX_OVERFLOW",
    "WMI_CTRL_PATH_STATS_ARENA_LUSK",
    "WMI_CTRL_PATH_STATS_ARENA_MLO_SHMEM",
    "WMI_CTRL_PATH_STATS_ARENA_MLO_H_SHMEM",
    "WMI_CTRL_PATH_STATS_ARENA_MLO_HC_SHMEM",
    "WMI_CTRL_PATH_STATS_ARENA_RRI_CMD",
    "WMI_CTRL_PATH_STATS_ARENA_SRAM_CLADE",
    "WMI_CTRL_PATH_STATS_ARENA_UNKNOWN",
};

}  // namespace

uint32_t wal_latency_prof_cfg_tlv(wal_htt_stats_req *req)
{
    uint8_t *t = tlv(req, WAL_LPROF_TAG_CFG, LPROF_CFG_BYTES);
    if (t == nullptr)
        return LPROF_NO_ROOM;
    g_first_entry = 1;
    uint32_t w[LATENCY_PROFILE_CFG_WORDS];
    latency_profile_cfg_words(w);
    for (uint32_t i = 0; i < LATENCY_PROFILE_CFG_WORDS; i++)
        wr32(t + 4 + 4 * i, w[i]);
    return 0;
}

int32_t wal_latency_prof_entries(wal_htt_stats_req *req, uint32_t part)
{
    const uint32_t first = part == 0 ? LPROF_HIGH_FIRST : 0u;
    const uint32_t end = part == 0 ? PROF_MAX_ID : LPROF_HIGH_FIRST;
    int32_t n = 0;
    for (uint32_t id = first; id < end; id++) {
        const latency_profile_rec *r = latency_profile_rec_get(id);
        if (r == nullptr || !r->enabled)
            continue;
        if (!entry(req, id, r))
            return -1;
        n++;
    }
    return n;
}

void wal_latency_prof_report(wal_htt_stats_req *req, uint32_t part)
{
    if (req == nullptr)
        return;
    if (req->reset) {
        latency_profile_report_reset();
        return;
    }
    bool ok = wal_latency_prof_cfg_tlv(req) == 0;
    int32_t n = 0;
    if (ok) {
        n = wal_latency_prof_entries(req, part);
        ok = n >= 0;
    }
    if (ok) {
        uint8_t *t = tlv(req, WAL_LPROF_TAG_SUMMARY, LPROF_SUMMARY_BYTES);
        ok = t != nullptr;
        if (ok)
            wr32(t + 4, (uint32_t)n);
    }
    wal_htt_stats_buf_commit(req, ok ? WAL_HTT_STATS_COMPLETE : WAL_HTT_STATS_PARTIAL, 1);
}

const char *wal_ctrl_path_stats_arena_text(uint32_t id)
{
    return k_cp_arena_names[id < WAL_CP_ARENA_NAMES ? id : WAL_CP_ARENA_NAMES];
}

void wal_ctrl_path_stats_arena_name(const wal_cp_arena *arena, wal_cp_arena_out *out)
{
    if (arena == nullptr || out == nullptr || arena->name == nullptr)
        return;
    for (uint32_t i = 0; i < CP_ARENA_MATCHED; i++) {
        if (strcmp(arena->name, k_cp_arena_names[i] + CP_ARENA_PREFIX_LEN) == 0) {
            out->arena_id = i;
            break;
        }
    }
    out->start = arena->start;
    out->size = arena->size;
}
