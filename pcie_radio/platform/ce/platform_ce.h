/*
 * The copy-engine service map and pipe table of the PCIe-radio image
 * (source platform_ce): which pipe carries which host-interface service in
 * which direction, and each pipe's row, attribute word and servicing
 * thread (the WLAN thread id that polls it; 10 for none).  The platform
 * thread loads the defaults at its start (plat_ce_defaults_load); the
 * host's WLAN configuration request replaces them.  Written on the
 * platform thread before the host interface reads them: no lock.
 */
#pragma once

#include <cstdint>

#define PLAT_CE_PIPES 12u
#define PIPE_TO_CE_MAP_CNT 32u
#define PLAT_CE_NO_THREAD 10u

struct plat_ce_pipe_row {
    uint32_t pipe;
    uint32_t dir;
    uint32_t nentries;
    uint32_t nbytes_max;
    uint32_t flags;
    uint32_t reserved;
};
static_assert(sizeof(plat_ce_pipe_row) == 24, "pipe row of 24 bytes");

struct plat_ce_svc_entry {
    uint32_t service_id;
    uint32_t dir; /* 1 out, 2 in */
    uint32_t pipe;
};
static_assert(sizeof(plat_ce_svc_entry) == 12, "service-map entry of 12 bytes");

struct plat_ce_cfg_t {
    plat_ce_svc_entry map[PIPE_TO_CE_MAP_CNT];
    plat_ce_pipe_row pipe[PLAT_CE_PIPES];
    uint32_t attr[PLAT_CE_PIPES];
    uint32_t thread[PLAT_CE_PIPES];
};
extern plat_ce_cfg_t plat_ce_cfg;

void plat_set_one_ce_service_map_cfg(uint32_t index, uint32_t service_id, uint32_t dir, uint32_t pipe);
void plat_ce_pipe_attr_from_service(uint32_t service_id, uint32_t dir, uint32_t pipe);
void plat_ce_pipe_cfg_set(uint32_t pipe, uint32_t dir, uint32_t nentries, uint32_t nbytes_max, uint32_t flags,
                          uint32_t thread);
void plat_ce_cfg_finish(void);
/* Clears the tables and loads the default map and pipe table. */
void plat_ce_defaults_load(void);

/* The platform copy: an external copier (the PCIe path) that a driver
 * registers, called with (destination, source, length, mode 2). */
#define PLAT_CE_COPY_MODE 2u
typedef int (*plat_ce_copier_fn)(uint64_t dst, uint64_t src, uint32_t len, uint32_t mode);
extern plat_ce_copier_fn plat_ce_copier;
/* Copies len bytes from src to dst (bus addresses) and waits for the end;
 * 0 on success.  The copy runs through the registered copier; without one
 * there is no copy path in this image and the copy fails with -1.  The
 * address attribute word is the copier's concern; out (when given) gets
 * the copy's completion value. */
int platform_ce_send(uint64_t dst, uint64_t src, uint32_t len, uint32_t attr, uint32_t *out);

/* WLAN_HIF's message that runs a platform copy for another thread: the
 * message's words are the destination, the source and the length. */
#define PLAT_CE_MSG_HIF_MEMCPY 44u
/* The result of the last copy the message ran. */
extern int plat_hif_memcpy_result;
/* Runs the copy through the registered copier, keeps its result and raises
 * bit 1 of the platform context's signal object; a failed copy (or none
 * registered) is an impossible state and asserts. */
void plat_hif_memcpy_msg_handler(void *arg, uint64_t dst, uint64_t src, uint64_t len);
