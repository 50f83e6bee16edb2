/*
 * The copy-engine pipe table and the service-to-pipe map of the platform.
 *
 * The platform thread fills the defaults when it starts; the host's WLAN
 * configuration request may replace them later; the copy-engine layer is
 * started with the result when the WLAN mode is set.  The WLAN thread inits
 * read the pipe flags to decide which thread serves which pipe (flag 0x10:
 * "WLAN_HIF", 0x20: "WLAN RT0").  Written on the platform thread only.
 */
#pragma once

#include <cstdint>

#define PLAT_CE_PIPES 12u
#define PLAT_CE_SVC_MAP_CNT 32u

/* Flag values a service leaves on its pipe. */
#define PLAT_CE_FLAG_HIF 0x10u   /* served by "WLAN_HIF" (thread id 0) */
#define PLAT_CE_FLAG_RT0 0x20u   /* served by "WLAN RT0" (thread id 1) */
#define PLAT_CE_FLAG_BE 0x40u

/* Directions. */
#define PLAT_CE_DIR_T2H 1u
#define PLAT_CE_DIR_H2T 2u
#define PLAT_CE_DIR_BOTH 3u

/* One pipe record, in the firmware service's pipe-configuration layout. */
struct plat_ce_pipe_cfg {
    uint32_t pipe;
    uint32_t dir;
    uint32_t nentries;
    uint32_t nbytes_max;
    uint32_t flags;
    uint32_t reserved;     /* written 0 */
};
static_assert(sizeof(plat_ce_pipe_cfg) == 24, "pipe record is 24 bytes");

/* One service-map record; service id 0 ends the map. */
struct plat_ce_svc_map {
    uint32_t service_id;
    uint32_t dir;
    uint32_t pipe;
};
static_assert(sizeof(plat_ce_svc_map) == 12, "service-map record is 12 bytes");

void plat_set_one_ce_pipe_cfg(uint32_t pipe, uint32_t dir, uint32_t nentries, uint32_t nbytes_max,
                              uint32_t flags, uint32_t attr);
void plat_set_one_ce_service_map_cfg(uint32_t idx, uint32_t service_id, uint32_t dir, uint32_t pipe);
void plat_ce_service_flags_apply(uint32_t service_id, uint32_t dir, uint32_t pipe);
void plat_ce_fixed_pipes_set(void);
/* The defaults the platform thread writes when it starts. */
void plat_ce_defaults_set(void);

/* Read access: pipe >= PLAT_CE_PIPES or idx >= PLAT_CE_SVC_MAP_CNT give null. */
const plat_ce_pipe_cfg *plat_ce_pipe_cfg_get(uint32_t pipe);
const plat_ce_svc_map *plat_ce_svc_map_get(uint32_t idx);
uint32_t plat_ce_pipe_attr_get(uint32_t pipe);
