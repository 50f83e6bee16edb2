/*
 * The copy-engine pipe table and the service-to-pipe map of the platform.
 *
 * The platform thread fills the defaults when it starts; the host's WLAN
 * configuration request may replace them later (plat_ce_wlan_cfg_apply);
 * platform_ce starts the copy-engine layer with the result when the WLAN
 * mode is set.  The WLAN thread inits read the pipe flags to decide which
 * thread serves which pipe (flag 0x10: "WLAN_HIF", 0x20: "WLAN RT0").
 * Written on the platform thread only, so no lock is taken; the copy-engine
 * layer reads the tables after platform_ce.
 */
#pragma once

#include <cstddef>
#include <cstdint>

struct kora_signal_t;

/* The platform's host-interface mode word; platform_init sets it to 9
 * (host interface over copy engines) before it has the host interface's
 * copy-engine start registered (plat_init_ops). */
#define PLAT_HIF_MODE_CE 9u
extern uint32_t plat_hif_mode;

#define PLAT_CE_PIPES 12u
#define PLAT_CE_SVC_MAP_CNT 32u

/* Flag values a service leaves on its pipe. */
#define PLAT_CE_FLAG_HIF 0x10u   /* served by "WLAN_HIF" (thread id 0) */
#define PLAT_CE_FLAG_RT0 0x20u   /* served by "WLAN RT0" (thread id 1) */
#define PLAT_CE_FLAG_BE 0x40u

/* Directions (0 unused; 4 host to host, which some hosts name for a pipe
 * the image does not serve). */
#define PLAT_CE_DIR_T2H 1u
#define PLAT_CE_DIR_H2T 2u
#define PLAT_CE_DIR_BOTH 3u
#define PLAT_CE_DIR_H2H 4u

/* What a host's configuration may ask of a pipe: the ring index arithmetic
 * needs a power-of-two entry count, and a descriptor's length is 16 bits. */
#define PLAT_CE_NENTRIES_MAX 8192u
#define PLAT_CE_NBYTES_MAX 65535u
/* Service records a configuration request may carry. */
#define PLAT_CE_CFG_SVC_MAX 24u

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
static_assert(offsetof(plat_ce_pipe_cfg, dir) == 4 && offsetof(plat_ce_pipe_cfg, nentries) == 8 &&
                  offsetof(plat_ce_pipe_cfg, nbytes_max) == 12 && offsetof(plat_ce_pipe_cfg, flags) == 16 &&
                  offsetof(plat_ce_pipe_cfg, reserved) == 20,
              "pipe record layout");

/* One service-map record; service id 0 ends the map. */
struct plat_ce_svc_map {
    uint32_t service_id;
    uint32_t dir;
    uint32_t pipe;
};
static_assert(sizeof(plat_ce_svc_map) == 12, "service-map record is 12 bytes");
static_assert(offsetof(plat_ce_svc_map, dir) == 4 && offsetof(plat_ce_svc_map, pipe) == 8,
              "service-map record layout");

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
/* The flag value the services left on a pipe (0 for pipe >= PLAT_CE_PIPES). */
uint32_t plat_ce_pipe_flag_val_get(uint32_t pipe);

/* Shorthand writers of the default map: {2, 3}, {1, 2}, {dir, 0}, {1, 1}. */
void plat_set_ce_svc_h2t_pipe3(uint32_t idx, uint32_t service_id);
void plat_set_ce_svc_t2h_pipe2(uint32_t idx, uint32_t service_id);
void plat_set_ce_svc_pipe0(uint32_t idx, uint32_t service_id, uint32_t dir);
void plat_set_ce_svc_t2h_pipe1(uint32_t idx, uint32_t service_id);

/* ---- the host's WLAN configuration request --------------------------------- */

/* One pipe entry of the request, as the service message carries it. */
struct plat_ce_pipe_req {
    uint32_t pipe;
    uint32_t dir;
    uint32_t nentries;
    uint32_t nbytes_max;
    uint32_t flags;
};

/* Results of plat_ce_wlan_cfg_apply; the firmware service answers every
 * refusal with its invalid-request error (48). */
#define PLAT_CE_CFG_OK 0
#define PLAT_CE_CFG_EBADSVC 1    /* a service record out of range */
#define PLAT_CE_CFG_EBADPIPE 2   /* a pipe entry out of range */
#define PLAT_CE_CFG_ECOUNT 3     /* more records than the tables take */
#define PLAT_CE_CFG_ERR_CODE 48u /* the firmware service's answer to a refusal */

/*
 * Replaces the pipe table, the service map and both per-pipe word tables
 * with the request's lists (services first, applying the flag rule, then
 * the pipes with their flags ORed with the pipe's flag value), then sets
 * the fixed pipes 6 and 8.  Everything is checked before anything is
 * written: a refused request leaves the previous configuration whole.
 * npipes <= PLAT_CE_PIPES, nsvc <= PLAT_CE_CFG_SVC_MAX; null lists need a
 * zero count.
 */
int plat_ce_wlan_cfg_apply(const plat_ce_pipe_req *pipes, uint32_t npipes, const plat_ce_svc_map *svc,
                           uint32_t nsvc);

/* ---- starting the copy-engine layer ----------------------------------------- */

/* What platform_ce hands the copy-engine layer beside the tables. */
struct plat_ce_config {
    uint64_t addr[2];   /* the two addresses the layer is started with */
    uint32_t count;     /* the pipe/service count word */
};

/* The copy-engine layer's start routine: the live pipe table (12 records)
 * and service map (32 records), the configuration's two addresses and count
 * word, then 2 and 0.  Returns 0 on success. */
typedef int (*plat_ce_start_fn)(const plat_ce_pipe_cfg *pipes, const plat_ce_svc_map *svc_map, uint64_t addr0,
                                uint64_t addr1, uint32_t count, uint32_t arg5, uint32_t arg6);
/* Registered by the copy-engine layer; null until then. */
extern plat_ce_start_fn ce_start_hook;

/*
 * Starts the copy-engine layer (platform thread, WLAN mode set).  A start
 * that fails, or no registered start routine, stops the image with
 * "Assertion ce_ctrl.status == 0 failed".  On success sets mask 2 on
 * done_sig (the platform context's signal object; null skips it).
 */
void platform_ce(const plat_ce_config *cfg, kora_signal_t *done_sig);

/* ---- ring defaults for the WAL ----------------------------------------------- */

#define PLAT_CE_RING_CNT 24u
#define PLAT_CE_RING_REG_BASE 0xB500FCu

struct plat_ce_ring_ent {
    uint32_t w0;
    uint32_t w1;
    uint32_t w2;
};
static_assert(sizeof(plat_ce_ring_ent) == 12, "ring entry is 12 bytes");

/* Fills the WAL's 24-entry ring table (first words 0..14, then 16) and the
 * soc context's 24 entries (register address, third word cleared); either
 * pointer may be null. */
void plat_ce_ring_defaults(plat_ce_ring_ent *tbl, plat_ce_ring_ent *soc_tbl);

