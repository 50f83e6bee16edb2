/*
 * The host's airtime-fairness and bandwidth-fairness commands (0x5015,
 * 0x6011, 0x6012, 0x45001-0x45003): one routine for the table's six
 * entries, registered by the WLAN layer's start-up.  See sched_atf_cmd.cpp.
 */
#pragma once

#include <cstdint>

struct wal_pdev;
struct wmi_parsed_ent;

void sched_atf_wmi_register(void);
const struct wmi_dispatch_tbl *sched_atf_wmi_tbl_get(void);
void sched_atf_wmi_cmd_handler(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len);
/* Scales each per-AC group's shares by its per-peer pool once a peer
 * assignment is complete. */
void sched_atf_group_finalise(wal_pdev *pdev);

/* What the group commands last configured, by element index. */
struct sched_atf_dbg_grp_ent {
    uint32_t id;
    uint32_t units;
    uint32_t flags;
};
struct sched_atf_dbg_grp {
    sched_atf_dbg_grp_ent grp[16];
    uint32_t copies;
    uint32_t total_peers;
    uint32_t implicit_units;
};
sched_atf_dbg_grp *sched_atf_dbg_grp_get(void);
