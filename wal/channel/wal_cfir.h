/*
 * Channel-response captures shared by several users: the RTT frame path,
 * the host's periodic CFR capture and the WLAN layer's management frames
 * each keep a capture request on the pdev's list; the list's wishes are
 * merged into one capture configuration, the CFR direct-DMA ring (module
 * 1) is prepared when a capture needs it, the MAC is programmed
 * (whal_cfir_configure) and every request whose wish changed or was not
 * granted hears of the configuration applied.
 *
 * The configuration word: bit 0 rtt, bit 1 capture_cfr, bit 2
 * capture_cir, bit 3 capture_rcc, bit 4 capture_11bCir; bits 1, 2 and 4
 * need the ring.  Two slots alternate: the merge goes into the working
 * slot, the other holds what was applied last; the working index flips
 * with every change that succeeds.
 *
 * Requests are changed on their users' threads and the ring preparation
 * completes on the ring's thread; no lock is taken.
 */
#pragma once

#include <cstdint>

struct wal_pdev;
struct direct_dma_wmi;
struct direct_dma_config;

#define WAL_CFIR_RTT 0x01u
#define WAL_CFIR_CFR 0x02u
#define WAL_CFIR_CIR 0x04u
#define WAL_CFIR_RCC 0x08u
#define WAL_CFIR_11B_CIR 0x10u
#define WAL_CFIR_DMA_BITS (WAL_CFIR_CFR | WAL_CFIR_CIR | WAL_CFIR_11B_CIR)

/* Results of wal_cfir_apply. */
#define WAL_CFIR_APPLIED 0
#define WAL_CFIR_APPLIED_PREPARED 11
#define WAL_CFIR_NO_MODULE 17
#define WAL_CFIR_WAITING 24

/* DMA state bits. */
#define WAL_CFIR_DMA_WANTED 0x01u
#define WAL_CFIR_DMA_11B 0x02u
#define WAL_CFIR_DMA_PREPARED 0x04u

struct wal_cfir_req;
/* Told the configuration applied (low byte); its result is passed on. */
typedef int32_t (*wal_cfir_notify_fn)(wal_cfir_req *req, uint32_t applied);

struct wal_cfir_req {
    wal_cfir_req *next;
    uint32_t cfg;
    wal_cfir_notify_fn notify; /* may be null */
    uint8_t mark;              /* pdev index + 1 while registered */
};

typedef int32_t (*wal_cfir_resolve_fn)(wal_pdev *pdev, int32_t status);

struct wal_cfir_pdev {
    wal_cfir_req *head;
    uint32_t slot[2];
    uint8_t work; /* index of the working slot */
    uint8_t dma_state;
    wal_cfir_resolve_fn resolve;
};

/* The pdev's capture state (null for a pdev index this soc has not). */
wal_cfir_pdev *wal_cfir_pdev_get(const wal_pdev *pdev);
/* Every pdev's capture state forgotten (pdev attach). */
void wal_cfir_pdev_reset(const wal_pdev *pdev);

void wal_cfir_req_register(wal_pdev *pdev, wal_cfir_req *req);
void wal_cfir_req_unregister(wal_cfir_req *req);
int32_t wal_cfir_recompute(wal_pdev *pdev);
int32_t wal_cfir_apply(wal_pdev *pdev);
/* The ring preparation's completion (a ddma_prepare_fn on the pdev). */
void wal_cfir_apply_cb(void *pdev, int status);
int32_t wal_cfir_resolve(wal_pdev *pdev, int32_t status);
uint32_t wal_cfir_dma_ready(wal_pdev *pdev, uint32_t req_flags);
direct_dma_wmi *wal_cfir_get_ddma_ctx(wal_pdev *pdev);
direct_dma_config *wal_rtt_get_cfr_ring(wal_pdev *pdev);
uint32_t wal_rtt_cfir_fixed_chain(wal_pdev *pdev);
/* The CFR ring feeder of every pdev; 0.  It runs on "WLAN RT0" bit 22,
 * which the CFR ring's capture interrupt raises. */
#define WAL_CFIR_SIG 22u
uint32_t wal_cfir_sig_hdlr(void *arg);
