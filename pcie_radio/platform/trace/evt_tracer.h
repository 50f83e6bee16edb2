/*
 * The event tracer of the PCIe-radio image (source evt_tracer): writers on
 * any thread append 36-byte entries {header, tick low word, 28 payload
 * bytes} to a 512-entry local ring; every 128 entries the entries written
 * since the last copy move to a 4096-entry remote ring in memory the host
 * reads.  With save mode 1 each completed half of the remote ring is
 * marked ready for the host (ready_half) and the platform thread's signal
 * 21 is raised.
 *
 * Writing takes no lock and formats nothing: two mask tests, one atomic
 * increment of the local sequence, a copy of at most 28 bytes.  The flush
 * lock serialises the copies and the suspension changes; a writer that
 * finds it held leaves its entries to a later copy.  The consumer (signal
 * 18 of WLAN_HIF) advances the local read index.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "kora/kora.h"
#include "platform/service/wlfw_service_v01.h"

#define EVT_TRACE_ENTRY 36u
#define EVT_TRACE_PAYLOAD 28u
#define EVT_TRACE_LOCAL 512u
#define EVT_TRACE_REMOTE 4096u
#define EVT_TRACE_MODULES 20u
#define EVT_TRACE_HALF (EVT_TRACE_REMOTE / 2u)
#define EVT_TRACE_HALF_BYTES (EVT_TRACE_HALF * EVT_TRACE_ENTRY)
#define EVT_TRACE_REMOTE_BYTES ((EVT_TRACE_REMOTE + 1u) * EVT_TRACE_ENTRY)
#define EVT_TRACE_SIG_CONSUME 18u
#define EVT_TRACE_PLAT_SIG_SAVE 21u
#define EVT_TRACE_TIME_SYNC 0x0003000Fu
#define EVT_TRACE_LF_SIGNALLED 0x2u
#define EVT_TRACE_LF_NO_NOTIFY 0x4u

struct evt_trace_ring {
    uint32_t size;
    uint32_t entry_size;
    uint32_t write_idx;
    uint8_t *buf;
    uint32_t seq;
    uint32_t spare;
    uint32_t read_idx;
    uint32_t flags;
};
static_assert(sizeof(void *) != 4 || sizeof(evt_trace_ring) == 32, "ring record of 32 bytes");

struct evt_trace_ctrl {
    uint32_t running;
    uint32_t suspend_bits;
    uint32_t last_flush_seq;
    uint32_t suspend_count;
    uint32_t module_enable;
    uint8_t module_level[EVT_TRACE_MODULES];
    alignas(4) uint64_t remote_phys;
    uint16_t half_mark;
    uint8_t save_mode;
    uint8_t ready_half;
    uint32_t pad;
};
static_assert(sizeof(evt_trace_ctrl) == 56 && offsetof(evt_trace_ctrl, remote_phys) == 40, "trace control of 56 bytes");

struct evt_trace_state {
    evt_trace_ctrl *ctrl;
    evt_trace_ring *local;
    evt_trace_ring *remote;
    kora_mutex_t lock;
};
extern evt_trace_state evt_trace;

/* Allocates and sets up control and both rings (remote_phys given); the
 * local ring's flags are left 4 (consumer notification off). */
int evt_trace_init(uint64_t remote_phys_hint);
/* Forgets the tracer (its arena memory stays). */
void evt_trace_reset(void);
void evt_trace_ring_init(evt_trace_ring *ring, uint32_t kind);
void evt_trace_log(uint32_t header, uint32_t word, uint32_t level, const void *payload, uint32_t length);
void evt_trace_buf_flush_local_to_remote(uint32_t seq);
uint32_t evt_trace_consume(void *arg);
void evt_trace_suspend_set(uint32_t suspend);
/* The ready half's {address, size}: size 0 with ready_half 0; clears
 * ready_half. */
void evt_trace_save_take(uint64_t *addr, uint32_t *size);
/* The file-save indication of the ready half: "evt_trace.bin", 73,728
 * bytes in one segment at the half's address (0 with none ready); clears
 * ready_half. */
void evt_trace_save_ind_build(wlfw_file_save_ind_msg *ind);
/* Sends that indication to the registered clients; 0.  The platform
 * thread's signal 21 is the one the copy raises for it; this handler is
 * not on the platform thread's rows. */
uint32_t evt_trace_save_ind(void *arg);
void wlan_dbg_trace_module_set(uint32_t index, uint32_t value);
void wlan_dbg_trace_level_set(uint32_t index, uint32_t value);
