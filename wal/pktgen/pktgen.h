/*
 * The packet generator: test data frames at a fixed rate straight into the
 * MAC's generator ring, without the host's data path.
 *
 * The factory test (any thread) fills a pktgen_req and calls
 * pktgen_data_tx_start_msg_send; message 79 takes it to "PKTGEN", which
 * builds the frames in its pool and posts them, refilling on signal 3; the
 * MAC's completions (interrupt 24) return packets to the pool and the last
 * one sends message 81 to the thread the request names.
 * pktgen_data_tx_stop_msg_send ends an endless run (message 80, naming the
 * run it stops: a run that ended before the message came is not followed
 * by a stop of the next one).  The
 * receive counters of the test PHY are read with pktgen_rx_stats_snapshot.
 *
 * A request is refused (PKTGEN_EINVAL, nothing sent) when its pdev, mode,
 * bandwidth or security type is out of range or its frame does not fit a
 * packet of the pool.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "kora/kora.h"

struct cmnos_thread_blk;

#define PKTGEN_PKTS_PER_TID 255u
#define PKTGEN_PKT_BYTES 1584u
#define PKTGEN_POOL_LEAD 64u
#define PKTGEN_PDEV_AREA_BYTES (PKTGEN_PKTS_PER_TID * PKTGEN_PKT_BYTES) /* 403920 */
#define PKTGEN_MAX_PDEVS 3u
#define PKTGEN_POOL_BYTES (PKTGEN_POOL_LEAD + PKTGEN_MAX_PDEVS * PKTGEN_PDEV_AREA_BYTES)
#define PKTGEN_HTT_TX_COMPL_IDX_BITMAP_BYTES 128u
#define PKTGEN_COOKIES (PKTGEN_HTT_TX_COMPL_IDX_BITMAP_BYTES * 8u) /* 1024 */
#define PKTGEN_BITMAP_WORDS (PKTGEN_COOKIES / 32u)
#define PKTGEN_RING_ENTRIES 256u
#define PKTGEN_CMPL_ENTRIES 1024u
#define PKTGEN_DESC_BYTES 32u
#define PKTGEN_COUNT_ENDLESS 0xFFFFFFFFu

/* Thread messages, and the signal of the refill. */
#define PKTGEN_START_MSG_ID 79u
#define PKTGEN_STOP_MSG_ID 80u
#define PKTGEN_DONE_MSG_ID 81u
#define PKTGEN_REFILL_SIG 3u
#define PKTGEN_COMPL_IRQ 24u
#define PKTGEN_ROOM_IRQ 26u

#define PKTGEN_OK 0u
#define PKTGEN_EINVAL 1u
#define PKTGEN_EBUSY 2u

/* Modes 1 to 4. */
#define PKTGEN_MODE_MIN 1u
#define PKTGEN_MODE_CONT 1u /* one MPDU per frame, never split */
#define PKTGEN_MODE_BURST 2u
#define PKTGEN_MODE_RETRY 3u /* retry intervals */
#define PKTGEN_MODE_AGGR 4u  /* one frame per MPDU of the aggregate */
#define PKTGEN_MODE_MAX 4u

/* Request aggregation bits. */
#define PKTGEN_AGGR_MPDU 0x1u  /* aggregate MPDUs */
#define PKTGEN_AGGR_AMSDU 0x2u /* A-MSDU */
#define PKTGEN_MPDU_UNIT_DEFAULT 4045u
#define PKTGEN_AGGR_OVERHEAD 100u

/* Device roles, which set the DS bits and the address order. */
#define PKTGEN_ROLE_AP 0u  /* From DS: DA, BSSID, SA */
#define PKTGEN_ROLE_STA 1u /* To DS: BSSID, SA, DA */
#define PKTGEN_ROLE_WDS 2u /* To and From DS: BSSID, SA, DA, SA */

/* Security types of the header. */
#define PKTGEN_SEC_NONE 0u
#define PKTGEN_SEC_IV4_LAST 3u /* 1 to 3: the 4-byte IV with the key id */
#define PKTGEN_SEC_CCMP 4u     /* 4 and 5: the 8-byte packet-number header, Extended IV */
#define PKTGEN_SEC_GCMP 5u
#define PKTGEN_SEC_TKIP 6u /* the 8-byte TSC header */
#define PKTGEN_SEC_MAX 6u

#define PKTGEN_HDR_MAX 32u /* 4 addresses + QoS control */

struct pktgen_req {
    uint32_t pdev_id;
    uint32_t pkt_len;   /* payload bytes of a frame */
    uint32_t mode;      /* 1 to 4 */
    uint32_t count;     /* frames; PKTGEN_COUNT_ENDLESS runs until the stop */
    uint32_t aggr;      /* PKTGEN_AGGR_* */
    uint32_t mpdu_unit; /* per-MPDU unit of the peer's TID, 0 when it gives none */
    uint16_t rate_code;
    uint8_t bw;   /* 0 to 4 */
    int8_t power; /* 0.5 dBm */
    uint32_t rc_flags; /* bits 0-7: the chains the frames go out on (0: the MAC's) */
    uint8_t da[6];
    uint8_t sa[6];
    uint8_t bssid[6];
    uint8_t role;      /* PKTGEN_ROLE_* */
    uint8_t qos;       /* 1: QoS data */
    uint8_t sec_type;  /* PKTGEN_SEC_* */
    uint8_t key_id;    /* 0 to 3 */
    uint8_t frag_roll; /* 1: the fragment number rolls from frame to frame */
    uint8_t pad[3];
    cmnos_thread_blk *notify; /* receives message 81 at the end; may be null */
    void (*compl_cb)(uint32_t pdev_id, uint32_t completed);
    /* Runs on the notify thread when it serves message 81. */
    void (*done_cb)(uint32_t pdev_id);
};

/* What the stop reports: the transmit counters of the pdev's MAC since the
 * start (and, full, the two 16-entry histograms); taken at the stop's
 * request and again at the run's end, so an ended run's result counts
 * every frame it sent. */
struct pktgen_result {
    uint32_t tx_mpdu;
    uint32_t tx_bytes;
    uint32_t tx_fail;
    uint32_t mcs_hist[16];
    uint32_t bw_hist[16];
};

struct pktgen_rx_stats {
    uint32_t fcs_ok;
    uint32_t fcs_fail;
    int32_t rssi_avg; /* -128 when no frame was counted */
    uint32_t user_ok[16];
    uint32_t user_fail[16];
};

/* The MAC counters of one pdev, as read. */
struct pktgen_mac_counters {
    uint32_t tx_mpdu, tx_bytes, tx_fail;
    uint32_t rx_ok, rx_fail, rssi_cnt;
    int32_t rssi_sum;
    uint32_t mcs_hist[16], bw_hist[16], user_ok[16], user_fail[16];
    /* Good RTS and CTS frames received. */
    uint32_t rx_rts, rx_cts;
    /* Receive chains 0 and 1: the sum and count of their readings. */
    int32_t chain_rssi_sum[2];
    uint32_t chain_rssi_cnt[2];
};

/* Per-pdev generator state. */
struct pktgen_dev {
    pktgen_req req;
    volatile uint32_t running; /* 1 between start and done */
    uint32_t stopping;
    uint32_t endless;
    uint32_t total;  /* frames to send (endless: 0) */
    uint32_t queued; /* next sequence number, from 1 */
    uint32_t posted;
    uint32_t completed;
    uint32_t last_done; /* count of the last completion, all ones before the first */
    uint32_t outstanding;
    uint32_t max_pend;
    uint32_t peak_pend;  /* most entries in flight seen */
    uint32_t min_refill; /* lowest entries in flight at a refill */
    uint32_t refills;
    uint32_t mpdus;    /* MPDUs per frame */
    uint32_t mpdu_len; /* payload bytes per MPDU */
    uint32_t hdr_len;
    uint32_t frame_len;
    uint32_t tries;
    uint32_t intervals;
    uint32_t rc_flags;
    uint32_t desc_mode;
    uint32_t frag;
    uint32_t next_idx;
    uint32_t done_msgs; /* message 81 served for this pdev */
    uint32_t run;       /* the run's number, one higher each start; a stop names the run it stops */
    uint32_t set_up;    /* "PKTGEN" has set this run's counts up from its start message */
    uint64_t start_ms;
    uint64_t end_ms;
    pktgen_mac_counters base; /* MAC counters at the start */
    pktgen_result result;
};

/* Sizes, offsets and the global switches. */
extern uint32_t g_pktgen_max_pending_tcl[PKTGEN_MAX_PDEVS];
extern uint32_t g_pktgen_amsdu_enable;
extern uint32_t g_pktgen_pdev_mode_flag[PKTGEN_MAX_PDEVS];
extern uint32_t g_pktgen_flag;

/* The first-use set-up; later calls do nothing. */
void pktgen_init_once(void);
uint32_t pktgen_data_tx_start_msg_send(const pktgen_req *req);
uint32_t pktgen_data_tx_stop_msg_send(uint32_t pdev_id);
/* The generator record of a pdev (null outside the MACs). */
pktgen_dev *pktgen_dev_get(uint32_t pdev_id);
uint32_t wal_pktgen_is_active(const pktgen_dev *dev);

/* The handlers of "PKTGEN". */
void pktgen_tx_msg_handler(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);
void pktgen_tx_stop_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);
void pktgen_tx_done_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);
uint32_t pktgen_tx_refill(void *arg);
void tx_complete_intr_handler(uint32_t irq);

/* One frame into the ring entry desc: its header in buf (bus address
 * bus), the descriptor, its cookie marked (pool lock held). */
void pktgen_post_one(pktgen_dev *dev, uint8_t *buf, uint32_t *desc, uint32_t cookie, uint64_t bus);
/* One completion's first word (state lock held): PKTGEN_COMPL_DROPPED for
 * one out of range (counted), PKTGEN_COMPL_REFILL when its pdev has frames
 * left to post, else PKTGEN_COMPL_DONE. */
#define PKTGEN_COMPL_DONE 0u
#define PKTGEN_COMPL_REFILL 1u
#define PKTGEN_COMPL_DROPPED 2u
uint32_t pktgen_complete_entry(uint32_t w0, uint32_t macs);

/* The run's settings from its request: MPDUs and their length, header and
 * frame length, the frames to send (mode 4: one per MPDU), the endless
 * flag (modes 1 and 2), tries and retry intervals (mode 3), the rate and
 * descriptor flags (mode 4 clears the rate flags and sets the generator
 * flag). */
void pktgen_mode_setup(pktgen_dev *dev);
/* The frames the run of dev still has to post (state lock held): none
 * before "PKTGEN" has set the run up from its start message, none while it
 * stops; an endless run a ring's worth. */
uint32_t pktgen_remaining(const pktgen_dev *dev);

/* PKTGEN_OK when the request can be served, else PKTGEN_EINVAL. */
uint32_t pktgen_req_check(const pktgen_req *req);

/* The pieces, exposed for their tests. */
uint8_t *pktgen_pool_base(void);
uint8_t *pktgen_pkt_addr(uint8_t *pool, uint32_t pdev_id, uint32_t index);
inline constexpr uint32_t pktgen_cookie(uint32_t pdev_id, uint32_t index)
{
    return pdev_id * PKTGEN_PKTS_PER_TID + index;
}
inline constexpr uint32_t pktgen_cookie_pdev(uint32_t cookie) { return cookie / PKTGEN_PKTS_PER_TID; }
inline constexpr uint32_t pktgen_cookie_index(uint32_t cookie) { return cookie % PKTGEN_PKTS_PER_TID; }
uint32_t pktgen_cookie_in_use(uint32_t cookie);
uint32_t pktgen_bad_completions(void);
/* MPDU count and bytes per MPDU of len under mode and aggregation. */
void pktgen_calc_aggr_size(uint32_t mode, uint32_t len, uint32_t aggr, uint32_t unit, uint32_t *mpdus,
                           uint32_t *mpdu_len);
/* The header's length (with the security header) for the request. */
uint32_t pktgen_header_len(const pktgen_req *req);
/* Writes the header into buf (at least PKTGEN_HDR_MAX + 8 bytes); returns
 * its length. */
uint32_t pktgen_build_header(const pktgen_req *req, uint8_t *buf, uint32_t seq, uint32_t frag, uint64_t pn);
uint32_t pktgen_rate_bytes(uint32_t duration_us, uint32_t rate_code, uint32_t bw);
uint32_t pktgen_rate_duration(uint32_t bytes, uint32_t rate_code, uint32_t bw);
void pktgen_set_flag(void);
void pktgen_hw_reset(void);

/* The RU maps of a pdev (three words each). */
#define PKTGEN_RU_WORDS 3u
#define PKTGEN_RU_HE_ENTRIES 74u  /* the HE tone plan's user entries */
#define PKTGEN_RU_EHT_ENTRIES 96u /* the EHT tone plan's */
#define PKTGEN_RU_NO_USER 255u
/* Tone plan: byte 0 bit 0 EHT, byte 1 the RU count, then the user entry of
 * each RU of the HE or EHT table. */
struct pktgen_tone_plan {
    uint8_t flags;
    uint8_t ru_count;
    uint8_t he_users[PKTGEN_RU_HE_ENTRIES];
    uint8_t eht_users[PKTGEN_RU_EHT_ENTRIES];
};
void pktgen_ru_bitmap_set(uint32_t pdev_id, const pktgen_tone_plan *plan);
const uint32_t *pktgen_ru_bitmap_get(uint32_t pdev_id);
/* Receive map: flag bit 0 picks the layout of the entry array. */
struct pktgen_rx_map_rec {
    uint32_t flags;
    uint8_t count_a;
    uint8_t entries_a[PKTGEN_RU_WORDS * 32];
    uint8_t count_b;
    uint8_t entries_b[PKTGEN_RU_WORDS * 32];
};
void pktgen_rx_map(uint32_t pdev_id, const pktgen_rx_map_rec *rec);
const uint32_t *pktgen_rx_map_get(uint32_t pdev_id);

/* Receive counters of the pdev's MAC since the start. */
uint32_t pktgen_rx_stats_snapshot(uint32_t pdev_id, pktgen_rx_stats *out);
uint32_t pktgen_rx_stats_snapshot_ofdma(uint32_t pdev_id, pktgen_rx_stats *out, uint32_t option);
/* The transmit deltas since the start into the result record. */
void pktgen_stats_snapshot(pktgen_dev *dev, uint32_t full);
/* Takes the transmit deltas again once the run has ended: a stop asked
 * while frames were still queued took them before the last went out. */
void pktgen_result_refresh(uint32_t pdev_id);
/* Takes the transmit deltas of a run that still runs, so far (a run that
 * has ended keeps the result its end took). */
void pktgen_result_running(uint32_t pdev_id);
/* The completions the current run of pdev_id has counted so far (0 until
 * "PKTGEN" has set the run up, and outside the MACs) and, in *run, that
 * run's number; read under the generator's state lock, so a thread other
 * than the completions' can follow a run's count. */
uint32_t pktgen_tx_completions(uint32_t pdev_id, uint32_t *run);
void pktgen_mac_counters_read(uint32_t mac, pktgen_mac_counters *c);
