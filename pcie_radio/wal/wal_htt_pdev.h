/*
 * WAL's side of the HTT data-path set-up in the PCIe-radio image (source
 * wal_htt_pdev): the soc and pdev records HTT reads (pdev count, each
 * pdev's WLAN thread and MAC id, the soc configuration word, the 64-bit global value copied into ring set-ups,
 * the three host-ring records), and the handlers of the pdev messages
 * HTT posts (56 ring set-up and selection, 122 flow search, 123 FISA, 130
 * 3-tuple hash).  Each handler keeps the request it got (the last
 * WAL_HTT_PDEV_KEEP of them, with a count per message); a ring set-up is
 * answered to the host as set up (T2H 26) unless the soc says its rings
 * fail, and a host ring (ids 5, 6, 14) marks its host-ring record ready.
 * Ring set-ups and flow-search set-ups are logged with what they carry.
 * No handler programs a ring or table into the hardware.
 *
 * Who calls: WLAN_HIF's host-interface start registers the handlers
 * (wal_htt_pdev_attach); they run on the pdev's thread.  HTT reads the
 * records on its receive path.
 *
 * Locking rule: the records are written by the pdev thread; the host-ring
 * bytes are read by HTT's wait with atomic loads.
 */
#pragma once

#include <cstdint>

#include "pcie_radio/platform/htt/htt_tgt.h"

#define WAL_HTT_PDEV_KEEP 16u
#define WAL_HTT_REQ_BYTES 96u
#define WAL_HTT_HOST_RINGS 3u
#define WAL_HTT_EVT_FORMAT_SHIFT 4u

struct wal_htt_pdev_rec {
    uint32_t thread_id;
    uint32_t mac_id;
};

struct wal_htt_soc_rec {
    uint32_t exists;     /* 0: no soc, one pdev */
    uint32_t pdev_count; /* with a soc */
    wal_htt_pdev_rec pdev[HTT_PDEVS_MAX];
    uint32_t cfg_word; /* bits 0-3 kind-1 event format, 4-7 kind-0 */
    uint32_t global[2];
    uint8_t host_ring[WAL_HTT_HOST_RINGS][4]; /* byte 0 bit 0: set up */
    uint32_t rings_fail;                      /* ring set-ups are not reported */
};
extern wal_htt_soc_rec wal_htt_soc;

/* One request a handler got: its message id and bytes. */
struct wal_htt_kept {
    uint32_t msg_id;
    uint32_t bytes;
    uint8_t data[WAL_HTT_REQ_BYTES];
};
struct wal_htt_pdev_log {
    uint32_t count; /* all kept so far; the last WAL_HTT_PDEV_KEEP stay */
    wal_htt_kept kept[WAL_HTT_PDEV_KEEP];
    uint32_t per_msg[4]; /* 56, 122, 123, 130 */
};
extern wal_htt_pdev_log wal_htt_log;

uint32_t wal_htt_pdev_count(void);
/* The pdev's WLAN thread id; 10 for none. */
uint32_t wal_htt_pdev_thread_id(uint32_t pdev);
uint32_t wal_htt_pdev_mac_id(uint32_t pdev);
uint32_t wal_htt_soc_cfg_word(void);
uint64_t wal_htt_global_value(void);
/* True when a host-ring record says its ring is set up. */
bool wal_htt_host_ring_ready(void);

void wal_htt_pdev_attach(void);
void wal_htt_pdev_msg_hdlr(void *arg, void *payload, uint32_t bytes);
/* The newest kept request of message id (null when none). */
const wal_htt_kept *wal_htt_last(uint32_t msg_id);
/* No soc, pdev 0 on WLAN RT0, nothing kept. */
void wal_htt_pdev_reset(void);
