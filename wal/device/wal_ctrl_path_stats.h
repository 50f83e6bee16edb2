/*
 * Producers of the host's control-path statistics: the latency-profile
 * report as HTT statistics TLVs (types 25 and 67) and the naming of a
 * platform memory arena by its control-path arena id.
 *
 * Both run on the thread of the statistics request ("WLAN_HIF").
 */
#pragma once

#include <cstdint>

struct wal_htt_stats_req;

/* The statistics types of the report: 25 profiles 0-86, 67 profiles
 * 87-102. */
#define WAL_HTT_STATS_TYPE_LATENCY 25u
#define WAL_HTT_STATS_TYPE_LATENCY_HIGH 67u

/* TLV tags of the report. */
#define WAL_LPROF_TAG_ENTRY 91u
#define WAL_LPROF_TAG_CFG 92u
#define WAL_LPROF_TAG_SUMMARY 93u

/* A reset request resets every profile and writes nothing; otherwise the
 * configuration TLV, one entry TLV per enabled profile of the part and the
 * summary TLV, then a commit with status 0 (1 as soon as one does not
 * fit). */
void wal_latency_prof_report(wal_htt_stats_req *req, uint32_t part);
/* The configuration TLV; 0, or 8 when the buffer has no room.  Makes the
 * next entry the report's first. */
uint32_t wal_latency_prof_cfg_tlv(wal_htt_stats_req *req);
/* One entry TLV per enabled profile of part (0: 87-102, else 0-86); the
 * number written, or -1 when the buffer runs out. */
int32_t wal_latency_prof_entries(wal_htt_stats_req *req, uint32_t part);

/* A platform arena as the memory statistics see it, and what its naming
 * fills. */
struct wal_cp_arena {
    const char *name; /* null: an arena without a name */
    uint32_t start;
    uint32_t size;
};
struct wal_cp_arena_out {
    uint32_t arena_id;
    uint32_t start;
    uint32_t size;
};
/* The 25 control-path arena names in id order; id 25 and above name the
 * unknown arena. */
#define WAL_CP_ARENA_NAMES 25u
const char *wal_ctrl_path_stats_arena_text(uint32_t id);
/* For an arena with a name: a match among the first 24 names (after their
 * common prefix) stores its id; start and size are stored in every case.
 * An arena without a name leaves out untouched. */
void wal_ctrl_path_stats_arena_name(const wal_cp_arena *arena, wal_cp_arena_out *out);
