/*
 * Direct DMA with the host: the capture engines of the PHY write spectral
 * FFT reports, CFR captures and wifi-radar captures straight into buffers
 * in host memory.  The host owns, per pdev and module, a ring of 8-byte
 * buffer addresses in its memory, a head index it writes and a tail index
 * the firmware writes (indexes count 4-byte units: an element spans two,
 * they run from 0 to 2N - 1).
 *
 * Per pdev there are three module contexts (modules 0 spectral, 1 CFR,
 * 3 wifi radar), each with a ring object made at pdev attach: the host ring
 * reader copies new buffer addresses from the host ring into the local
 * input ring by DMA, the capture ring feeder (pcss_ring_feeder.h) hands
 * them to the capture rings and moves filled ones to the output ring, the
 * reader moves the host tail by the count moved, and the report sends the
 * filled buffers' addresses to the host in event 0x401c.
 *
 * Everything runs on the pdev's real-time thread: the capture signals, the
 * poll, module and stop timers, and the DMA copy completions (the copy
 * service completes on the thread that started the copy).  No lock: the
 * state bits allow one head fetch or element read and one tail write per
 * ring at a time, and the feeder's busy flag keeps a second pass out.
 *
 * What the host writes is not trusted: a configuration with N = 0, or a
 * ring, head or tail outside host memory, is refused; a head index that is
 * odd or not below 2N is ignored and counted; a buffer address outside host
 * memory never reaches a capture engine (it is counted and skipped, and the
 * host gets its slot back with the next tail move).
 */
#pragma once

#include <cstdint>

#include "platform/cmnos/cmnos_timer.h"
#include "platform/mem/platform_dma.h"
#include "wal/pcss_ring_feeder.h"

struct wal_pdev;
struct ring_if;

#define DDMA_MODULE_SPECTRAL 0u
#define DDMA_MODULE_CFR 1u
#define DDMA_MODULE_WIFIRADAR 3u
#define DDMA_SLOTS 3u
#define DDMA_MAX_PDEVS 2u

/* Statuses of dma_prepare and the host configuration. */
#define DDMA_OK 0
#define DDMA_NOT_CONFIGURED (-1)
#define DDMA_EINVAL_MODULE 14
#define DDMA_SHORT 15
#define DDMA_NO_RING 17
#define DDMA_PENDING 22

/* State byte bits of the reader. */
#define HRR_CONFIGURED 0x01u
#define HRR_RUNNING 0x02u
#define HRR_READ_PASS 0x04u
#define HRR_STOP_PENDING 0x08u
#define HRR_COPY_OUT 0x10u
#define HRR_TAIL_DIRTY 0x20u
#define HRR_TAIL_WRITE 0x40u

#define DDMA_EVENT_ID 0x401cu
#define DDMA_REPORT_MAX 5u

/* The local index record: the host's head copied in, the tail written out,
 * the shadow tail (the next element to read). */
struct host_ring_idx {
    uint32_t head;
    uint32_t tail;
    uint32_t shadow;
};

typedef void (*ddma_notify_fn)(uint32_t op, void *arg);
typedef void (*ddma_status_fn)(void *arg, uint32_t status);
typedef void (*ddma_prepare_fn)(void *arg, int status);

struct host_ring_reader {
    cmnos_timer poll_timer;
    platform_dma_compl read_compl;
    platform_dma_compl tail_compl;
    uint64_t base;
    uint64_t head_addr;
    uint64_t tail_addr;
    uint64_t head_pa;
    uint64_t tail_pa;
    host_ring_idx *idx;
    ring_if *in_ring;
    void *read_dst;
    ddma_notify_fn notify;
    void *notify_arg;
    ddma_status_fn release_cb;
    void *release_arg;
    uint32_t n;
    uint16_t inflight;
    uint8_t state;
    uint32_t poll_ms;
    /* What the host wrote that was not taken. */
    uint32_t bad_heads;
    uint32_t bad_addrs;
    uint32_t skipped; /* bad elements whose slots the next tail move returns */
    uint32_t copy_fails;
};

struct direct_dma_config {
    host_ring_reader reader; /* first: the reader is the ring object's head */
    pcss_ring_feeder feeder;
    ddma_prepare_fn prep_cb;
    void *prep_arg;
    ddma_status_fn mod_release_cb;
    void *mod_release_arg;
    cmnos_timer stop_timer;
    uint32_t waiting;
    uint32_t stop_armed;
    uint8_t attached;
};

struct direct_dma_wmi {
    cmnos_timer timer;
    uint64_t last_evt_us;
    uint64_t last_pass_us;
    wal_pdev *pdev;
    direct_dma_config *ring;
    uint32_t buffers_per_event;
    uint32_t timeout_ms;
    uint32_t module_id;
    uint32_t events_sent;
    uint32_t buffers_reported;
    uint32_t evt_alloc_fails; /* reports kept back for want of an event */
};

/* ---- attach and lookup ------------------------------------------------------------ */

/* Creates the pdev's module contexts and ring objects (pdev attach). */
void wal_direct_dma_pdev_attach(wal_pdev *pdev);
/* Module 0, 1 or 3 of the pdev; null for module 2, ids above 3 and a pdev
 * without contexts. */
direct_dma_wmi *wal_spectral_get_ctx(wal_pdev *pdev, uint32_t module);
direct_dma_wmi *wal_spectral_ddma_ctx(wal_pdev *pdev);
/* Every pdev's contexts forgotten (tests). */
void wal_direct_dma_reset_all(void);

/* ---- the host configuration ------------------------------------------------------- */

struct ddma_host_cfg {
    uint32_t pdev_id;
    uint32_t module_id;
    uint64_t base;
    uint64_t head_addr;
    uint64_t tail_addr;
    uint32_t elems;
    uint32_t buffers_per_event;
    uint32_t timeout_ms;
};
/* Validates and stores the configuration, logs the reader line and calls
 * dma_prepare with cb.  Returns the status for the host when the
 * configuration is refused (14, 17, or 22 for a ring the host cannot have
 * meant: no elements, or ring or index words outside host memory), else
 * DDMA_IN_PROGRESS: cb tells the outcome, before returning or later. */
int wal_direct_dma_host_cfg(wal_pdev *pdev, const ddma_host_cfg *cfg, ddma_prepare_fn cb, void *arg);
#define DDMA_BAD_RING 22
#define DDMA_IN_PROGRESS 0x7FFFFFFF

/* ---- ring object ------------------------------------------------------------------ */

void dma_prepare(direct_dma_config *ring, ddma_prepare_fn cb, void *arg);
bool direct_dma_is_attached(direct_dma_config *ring);
bool direct_dma_rings_fed(uint32_t count, direct_dma_config *ring);
void direct_dma_ring_stop(direct_dma_config *ring);
void direct_dma_ring_feed(direct_dma_config *ring);
uint32_t wal_wifiradar_ddma_attached(wal_pdev *pdev);

/* ---- module contexts -------------------------------------------------------------- */

int direct_dma_module_start(direct_dma_wmi *m);
void direct_dma_module_arm_timer(direct_dma_wmi *m);
void direct_dma_report_buffers(direct_dma_wmi *m, uint32_t wait);

/* ---- host ring reader ------------------------------------------------------------- */

int host_ring_reader_start(host_ring_reader *r);
void host_ring_reader_stop(host_ring_reader *r);
void host_ring_reader_fetch_head(host_ring_reader *r);
void host_ring_reader_read_elems(host_ring_reader *r);
int host_ring_reader_copy(host_ring_reader *r, uint64_t dst, uint64_t src, uint32_t len);
int host_ring_reader_release(host_ring_reader *r, uint32_t count);
void host_ring_reader_debug_set(uint32_t on);

/* Signal handlers of the real-time thread (signals 22 and 37 of modules 1
 * and 3 take the ring object). */
uint32_t direct_dma_ring_sig(void *ring);
