/*
 * Packet information: the records producers in every layer reserve and
 * commit for the host's packet log, the packet log's handler record, and
 * the on/off algorithm that keeps the packet log on only while traffic is
 * light.
 *
 * Driven by: producers on any thread (wal_soc_pkt_info_post / _ext /
 * _copy_post); the packet log's host commands on "WLAN RT0" (register,
 * unregister); the WAL's pdev monitor and transmit path
 * (_wal_soc_pkt_info_run_algo).  The WAL soc's attach fills the hooks the
 * registration needs of the current pdev (wal_soc_pkt_info_hooks_set);
 * until then there is no pdev and no receive filter to take.
 *
 * Locking rule: the algorithm's samples, averages and state are guarded by
 * one mutex; the handler record changes only on "WLAN RT0", and a
 * reservation or commit reads it without the lock.
 */
#pragma once

#include <cstdint>

/* Filters by WMI pdev id: 0 (every device) and one per device. */
#define WAL_SOC_MAX_PDEVS_PKTLOG 4u

/* Reserves room for one record of type and length: 1 with *data pointing at
 * it, 0 with *data = 0 when no room could be had.  The room comes from the
 * provider set with wal_soc_pkt_info_provider_set when there is one (tests
 * and tools), else from the packet log's _pktlog_getbuf once it has
 * registered; before that there is never room.  Without a consumer
 * (wal_soc_pkt_info_consumer_set) records are not packed together: each
 * has a block of its own; with one, they are packed into the buffer list. */
uint32_t wal_soc_pkt_info_post(void **data, uint32_t type, uint32_t length);
/* The packet log's buffer provider: (type, length) -> room for the record,
 * or null.  Null (the start) gives no room. */
typedef void *(*wal_soc_pkt_info_alloc_fn)(uint32_t type, uint32_t length);
void wal_soc_pkt_info_provider_set(wal_soc_pkt_info_alloc_fn fn);

/* Completes a record with its subtype and MAC id and hands it to the
 * packet log's commit (when registered) with meta = subtype.  Records of
 * the block types (6, 7, 10, 25, 28, 29) go as their block, 80 bytes in
 * front of the data; type 26 is handed as it is given.  reserved is 0 in
 * every call but the on/off algorithm's record, which gives its class
 * (0x800). */
void wal_soc_pkt_info_post_ext(void **data, uint32_t type, uint32_t length, uint32_t reserved, uint32_t subtype,
                               uint32_t mac_id);

/* The packet-log handler record: the packet log's buffer provider and
 * commit, the event classes it takes and its per-pdev state.  Filled by
 * _wal_soc_register_pkt_info_handler; getbuf is null until then. */
typedef uint32_t (*wal_soc_pkt_getbuf_fn)(void *ctx, void **out_buf, uint32_t type, uint32_t size, uint32_t flags);
typedef void (*wal_soc_pkt_commit_fn)(void *ctx, uint32_t one, void **pbuf, uint32_t type, uint32_t *plen,
                                      uint32_t reserved, uint32_t meta, uint32_t mac_id);
struct wal_soc_pkt_filter {
    uint32_t enable;
    uint32_t filter_type;
    uint32_t mac_lo;
    uint32_t mac_hi;
};
struct wal_soc_pkt_info_handler {
    wal_soc_pkt_getbuf_fn getbuf;
    wal_soc_pkt_commit_fn commit;
    uint32_t event_bitmap; /* bit 29: packet logging on */
    uint32_t reserved;
    void *handler_ctx;
    uint32_t auto_mode;
    uint32_t trigger_active;
    uint32_t force_mode;
    uint32_t pdev_bitmap;
    wal_soc_pkt_filter pdev_filter[WAL_SOC_MAX_PDEVS_PKTLOG];
    uint32_t event_class_mask;
};
wal_soc_pkt_info_handler *wal_soc_pkt_info_handler_get(void);
/* Installs the packet log's callbacks with the classes of bitmap; auto
 * mode for enable 0, forced mode otherwise.  With class 23 on, the current
 * pdev's receive filter takes flag 0x1000 (WAL_SOC_PKTLOG_RX_FILTER).
 * Records are not packed into aggregation blocks, so none is flushed. */
void _wal_soc_register_pkt_info_handler(uint32_t bitmap, void *ctx, uint32_t enable);
/* Clears every class but bit 31 and both modes and gives the receive
 * filter flag 0x1000 back; the callbacks stay. */
#define WAL_SOC_PKTLOG_RX_FILTER 0x1000u
#define WAL_SOC_PKTLOG_RX_CLASS (1u << 23)
void _wal_soc_unregister_pkt_info_handler(void);
/* Non-zero when the handler is installed and a class of mask is on. */
uint32_t wal_soc_pktlog_event_enabled(uint32_t mask);

/* What the last wal_soc_pkt_info_post_ext call was given, and how many
 * calls there have been: the only trace of a record while no packet log
 * consumes them. */
struct wal_soc_pkt_info_post_rec {
    uint32_t count;
    const void *data; /* *data as passed */
    uint32_t type;
    uint32_t length;
    uint32_t reserved;
    uint32_t subtype;
    uint32_t mac_id;
};
const wal_soc_pkt_info_post_rec *wal_soc_pkt_info_post_ext_last(void);

/* ---- what the packet log needs of the WAL soc ----------------------------------- */

/* Filled by the WAL soc's attach.  Each entry may be null (nothing to do).
 *  - cur_mac_id: the MAC id of the current pdev, or 32 or more when there
 *    is none;
 *  - rx_filter_take: flag 0x1000 (WAL_SOC_PKTLOG_RX_FILTER) on the current
 *    pdev's receive filter, remembered for rx_filter_give;
 *  - rx_filter_give: the flag back on the pdev that took it, while it is
 *    still the current one, and the soc's packet-log receive mark cleared;
 *  - rx_filter_mark: the soc's mark that the packet log itself asked for
 *    the current pdev's receive filter;
 *  - decode_toggle: flips the soc's decode-information debug toggle. */
struct wal_soc_pkt_info_hooks {
    uint32_t (*cur_mac_id)(void);
    void (*rx_filter_take)(void);
    void (*rx_filter_give)(void);
    void (*rx_filter_mark)(void);
    void (*decode_toggle)(void);
};
void wal_soc_pkt_info_hooks_set(const wal_soc_pkt_info_hooks *hooks);
const wal_soc_pkt_info_hooks *wal_soc_pkt_info_hooks_get(void);

/* ---- reserve, copy and commit in one call --------------------------------------- */

/* Reserves a record of type and length, copies length bytes of data into
 * it and commits it with subtype flags on MAC 0: 1 when committed, 0 (and
 * nothing reserved) for null data, length 0 or no room. */
uint32_t wal_soc_pkt_info_copy_post(uint32_t type, const void *data, uint32_t length, uint32_t flags);

/* ---- the on/off algorithm ------------------------------------------------------- */

/* One traffic sample of a sampling period (24 bytes). */
struct wal_soc_pkt_info_sample {
    uint32_t rx_msdu;
    uint32_t rx_ppdu;
    uint32_t tx_msdu;
    uint32_t tx_ppdu;
    uint32_t phy_mode;
    uint32_t reserved;
};
#define WAL_SOC_PKT_INFO_SAMPLES 6u
/* Sample kinds: 0 and 1 (the device goes to sleep or wakes) clear the
 * ring, 2 stores a sample; any other kind only runs the decision. */
#define WAL_SOC_PKT_INFO_SAMPLE_SLEEP 0u
#define WAL_SOC_PKT_INFO_SAMPLE_WAKE 1u
#define WAL_SOC_PKT_INFO_SAMPLE_STORE 2u
/* The event class whose records the algorithm reports its changes in, and
 * the record: type 10 of 220 bytes, committed with class 0x800, subtype 11.
 * Byte 0 the new state, byte 4 the reason (1: no monitored phy mode, the
 * device asleep or too few samples; 2: the traffic averages), the six
 * averages at 8 and the six thresholds compared with at 32 (each a
 * little-endian word: tx_msdu, tx_ppdu, rx_msdu, rx_ppdu, msdu sum, ppdu
 * sum), and the sample block at 56: the six samples as stored, the write
 * index at 200 and the count at 204, zero up to 220. */
#define WAL_SOC_PKT_INFO_ALGO_CLASS 0x400u
#define WAL_SOC_PKT_INFO_ALGO_COMMIT_CLASS 0x800u
#define WAL_SOC_PKT_INFO_ALGO_TYPE 10u
#define WAL_SOC_PKT_INFO_ALGO_SUBTYPE 11u
#define WAL_SOC_PKT_INFO_ALGO_BYTES 220u
/* Feeds one sample of kind kind (sample may be null for kinds other than
 * 2) and decides whether the packet log is on. */
void _wal_soc_pkt_info_run_algo(uint32_t kind, const wal_soc_pkt_info_sample *sample);
/* Whether phy_mode is one the algorithm decides for (others keep the
 * packet log on). */
bool wal_soc_pkt_info_monitored_mode(uint32_t phy_mode);
/* The algorithm's decision: 1 on, 0 off.  A registration turns it on; in
 * auto mode (the host's enable 0) records are reserved only while it is
 * on. */
uint32_t wal_soc_pkt_info_state(void);

/* ---- the buffer list of an attached consumer ------------------------------------ */

/* While a consumer is attached, reservations pack their records into
 * buffers of 840 bytes taken from the handler's provider: a 48-byte buffer
 * header, then each record behind a 4-byte record header {type, flags,
 * length (16 bits)} with its length padded to a multiple of 4.  A record
 * that does not fit the open buffer queues it and opens the next; when the
 * provider has no buffer the oldest queued one is taken again (its records
 * are lost and counted).  A type-26 record queues its buffer at once (the
 * buffer carries the flush flag) and a type-10 record carries record flag
 * 8.  The consumer takes queued buffers oldest first and gives each back
 * when done; detaching it gives every queued buffer and the open one back,
 * to be filled again by the next consumer. */
#define WAL_SOC_PKT_INFO_BUF_BYTES 840u
#define WAL_SOC_PKT_INFO_BUF_HDR_BYTES 48u
#define WAL_SOC_PKT_INFO_REC_HDR_BYTES 4u
#define WAL_SOC_PKT_INFO_BUF_FLUSH 0x1u
#define WAL_SOC_PKT_INFO_REC_FLAG_ALGO 0x8u
struct wal_soc_pkt_info_buf {
    union { /* the queue's link, in 8 bytes on every build */
        wal_soc_pkt_info_buf *next;
        uint64_t next_slot;
    };
    uint32_t size;  /* 840 */
    uint32_t count; /* records */
    uint32_t used;  /* bytes behind the header */
    uint32_t flags; /* WAL_SOC_PKT_INFO_BUF_FLUSH */
    uint32_t lost;  /* records lost when this buffer was taken again */
    uint8_t reserved[WAL_SOC_PKT_INFO_BUF_HDR_BYTES - sizeof(uint64_t) - 5 * sizeof(uint32_t)];
};
static_assert(sizeof(wal_soc_pkt_info_buf) == WAL_SOC_PKT_INFO_BUF_HDR_BYTES, "buffer header of 48 bytes");
/* The consumer: queued is called (outside the lock) each time a buffer is
 * queued. */
struct wal_soc_pkt_info_consumer {
    void (*queued)(void *ctx);
    void *ctx;
};
/* Attaches a consumer (null detaches it). */
void wal_soc_pkt_info_consumer_set(const wal_soc_pkt_info_consumer *consumer);
/* The oldest queued buffer, or null; the consumer gives it back with
 * wal_soc_pkt_info_buf_done. */
wal_soc_pkt_info_buf *wal_soc_pkt_info_buf_take(void);
void wal_soc_pkt_info_buf_done(wal_soc_pkt_info_buf *buf);
