/*
 * HTT extended statistics: the host's request (H2T type 16), its dispatch
 * by statistics type to the producers, and the confirmation buffers (T2H
 * type 28) into which producers reserve their TLVs.
 *
 * A reply is one or more confirmation messages.  Each starts with a 16-byte
 * header: word 0 the type 28, words 1-2 the host's cookie, word 3 the
 * statistics type (bits 0-7), the status (bits 8-10: 0 complete, 1
 * partial, 2 empty or refused), the done bit (bit 11, the last message of
 * the reply) and the length of the TLVs that follow (bits 16-31).  Every
 * TLV starts with one word: tag in bits 0-11, payload bytes from bit 12.
 *
 * Threads: the request handler, the dispatch and the producers run on
 * "WLAN_HIF", one request at a time.  A request that arrives while another
 * is answered gets an empty confirmation with status 2 at once.  Nothing
 * here stops the image on host input: a short message, an unknown type or
 * a pdev the image does not have is answered or ignored and counted.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "hostif/hif/hif.h"
#include "hostif/htt/htt_stats_build.h"

struct wal_pdev;
struct wal_soc;

#define HTT_H2T_EXT_STATS_REQ 16u
#define HTT_T2H_EXT_STATS_CONF 28u
/* Bytes of the request the handler reads (words 0 to 7). */
#define HTT_H2T_EXT_STATS_REQ_LEN 32u

/* The 28-byte buffer prefix and the 16-byte confirmation header. */
#define WAL_HTT_STATS_HDR_LEN 44u
#define WAL_HTT_STATS_CONF_HDR 16u

/* Confirmation status (word 3 bits 8-10). */
#define WAL_HTT_STATS_COMPLETE 0u
#define WAL_HTT_STATS_PARTIAL 1u
#define WAL_HTT_STATS_EMPTY 2u

/* The type that asks for the reset pass; the last type any producer has. */
#define WAL_HTT_STATS_TYPE_RESET 0u
#define WAL_HTT_STATS_TYPE_MAX 68u

/* Tags the request side writes itself. */
#define WAL_HTT_STATS_TAG_END109 109u
#define WAL_HTT_STATS_TAG_END110 110u

/* A TLV header word. */
inline uint32_t wal_htt_stats_tlv_hdr(uint32_t tag, uint32_t payload) { return htt_stats_tlv_word(tag, payload); }

/* One request and its open confirmation buffer. */
struct wal_htt_stats_req {
    uint32_t type;
    uint8_t pdev_bitmap; /* bit 0 the soc, bit n the pdev of index n - 1 */
    uint32_t param[4];
    uint32_t cookie_lo;
    uint32_t cookie_hi;
    uint8_t buf_count; /* buffers opened for this request */
    hif_nbuf *cur_buf; /* open buffer (its 28-byte prefix first), or null */
    uint8_t *wr_ptr;   /* next free byte of the open buffer */
    uint16_t buf_size; /* bytes of the open buffer, prefix included */
    uint16_t hdr_len;  /* 44 */
    int16_t remaining; /* free bytes left */
    uint32_t last_status;
    uint32_t done;
    uint32_t reset;   /* reset pass: producers clear, nothing is sent */
    uint32_t pending; /* the static record is in use */
};

/* What the request side refused, for diagnosis. */
struct wal_htt_stats_counters {
    uint32_t short_req; /* H2T 16 shorter than its 32 bytes: ignored */
    uint32_t busy;      /* answered with status 2 while another was pending */
    uint32_t bufs;      /* confirmation buffers opened */
    uint32_t no_buf;    /* a buffer could not be opened */
    uint32_t skipped;   /* per-pdev requests skipped during a reset */
};
wal_htt_stats_counters *wal_htt_stats_counters_get(void);

/* ---- request side -------------------------------------------------------------------- */

/* H2T type 16 handler (installed by wal_htt_stats_handlers_init). */
void htt_tgt_ext_stats_req(uint8_t *msg, uint32_t len);
/* Dispatch of one request record (also the reset pass's). */
void wal_htt_stats_req_process(wal_soc *soc, wal_htt_stats_req *req);
/* Installs the H2T 16 handler and the completion of T2H 28. */
void wal_htt_stats_handlers_init(void);

/* ---- producer side ------------------------------------------------------------------- */

/* n bytes, zeroed, in the open buffer (a full one goes out as partial and a
 * new one opens), or null when no buffer can be had. */
uint8_t *wal_htt_stats_buf_reserve(wal_htt_stats_req *req, uint32_t n);
/* The request's upload buffer as a sink of the common TLV builders. */
htt_stats_sink wal_htt_stats_sink(wal_htt_stats_req *req);
/* Sends the open buffer with status and the done bit. */
void wal_htt_stats_buf_commit(wal_htt_stats_req *req, uint32_t status, uint32_t done);
/* Ends the reply with an empty message of status 2. */
void wal_htt_stats_commit_if_ready(wal_htt_stats_req *req);
/* End the reply with one 8-byte TLV of tag 110 or 109 carrying the type. */
void wal_htt_stats_end_tlv110(wal_htt_stats_req *req);
void wal_htt_stats_end_tlv109(wal_htt_stats_req *req);
/* 1 to go on; 0 when the request was answered as skipped (pdev in reset). */
uint32_t wal_htt_stats_report_error(wal_pdev *pdev, wal_htt_stats_req *req);
/* Opens a buffer of up to hint + 44 bytes (the open one is sent first as
 * partial); 0 when none could be had. */
uint32_t wal_htt_stats_buf_open(wal_htt_stats_req *req, uint32_t hint);

/* A statistics ring: the counts written to it, the oldest overwritten
 * once its slots are full. */
#define WAL_HTT_STATS_RING_SLOTS 16u
struct wal_htt_stats_ring {
    uint32_t head;    /* slot of the next count */
    uint32_t written; /* counts written in all */
    uint32_t slot[WAL_HTT_STATS_RING_SLOTS];
};
void wal_htt_stats_ring_write(wal_htt_stats_ring *ring, uint32_t count);

/* ---- producers (the statistics producers' module) -------------------------------------- */

/* The per-pdev statistics types this module's producers answer, each named
 * by what its records carry (the transmit queues' types 6, 8 and 12, the
 * PHY's 37 and 38 and the multi-link peers' 41 are named beside their
 * producers). */
enum wal_htt_stats_type : uint32_t {
    WAL_HTT_STATS_TYPE_TX = 1,                  /* transmit counters */
    WAL_HTT_STATS_TYPE_RX = 2,                  /* receive counters */
    WAL_HTT_STATS_TYPE_HWQ = 3,                 /* per hardware queue */
    WAL_HTT_STATS_TYPE_SCHQ = 4,                /* per scheduler queue */
    WAL_HTT_STATS_TYPE_ERR = 5,                 /* errors and interrupt digests */
    WAL_HTT_STATS_TYPE_TX_RATE = 9,             /* transmit rates and signal */
    WAL_HTT_STATS_TYPE_RX_RATE = 10,            /* receive rates and signal */
    WAL_HTT_STATS_TYPE_SRING_INFO = 15,         /* the rings' state */
    WAL_HTT_STATS_TYPE_SFM_INFO = 16,           /* the SFM's state */
    WAL_HTT_STATS_TYPE_VDEV_TX = 17,            /* per vdev, by sub-record choice */
    WAL_HTT_STATS_TYPE_HIST = 19,               /* periodic history */
    WAL_HTT_STATS_TYPE_VDEV_MU = 22,            /* per vdev, four selectors */
    WAL_HTT_STATS_TYPE_SR = 23,                 /* spatial reuse */
    WAL_HTT_STATS_TYPE_TRIGGER = 26,            /* trigger counters */
    WAL_HTT_STATS_TYPE_CTRL_PATH = 29,          /* control-path frames of one address */
    WAL_HTT_STATS_TYPE_RX_RATE_EXT = 30,        /* receive rate and chain matrices */
    WAL_HTT_STATS_TYPE_COUNTER_SETS = 31,       /* three counter sets */
    WAL_HTT_STATS_TYPE_SOC_MAC_WORDS = 35,      /* the soc's per-MAC words */
    WAL_HTT_STATS_TYPE_SELECTOR_ARRAYS = 40,    /* five selectors' arrays */
    WAL_HTT_STATS_TYPE_RESET_STATE = 45,        /* the WHAL reset state */
    WAL_HTT_STATS_TYPE_MAIN_COUNTERS = 46,      /* the main counters by selector */
    WAL_HTT_STATS_TYPE_PDEV_TABLES = 48,        /* pdev counters and tables */
    WAL_HTT_STATS_TYPE_HW_STATS = 49,           /* hardware counters */
    WAL_HTT_STATS_TYPE_ZERO_TABLES = 50,        /* tables reported empty */
    WAL_HTT_STATS_TYPE_TX_RATE_TABLES = 51,     /* transmit rate tables */
    WAL_HTT_STATS_TYPE_CAL = 52,                /* cold-boot calibration report */
    WAL_HTT_STATS_TYPE_UMAC_RECOVERY = 55,      /* UMAC recovery */
    WAL_HTT_STATS_TYPE_TX_SMALL = 57,           /* six transmit counters */
    WAL_HTT_STATS_TYPE_VDEV_UL = 59,            /* per vdev, uplink */
    WAL_HTT_STATS_TYPE_UL_TRIGGER = 60,         /* uplink trigger counters */
    WAL_HTT_STATS_TYPE_SMALL_COUNTERS = 63,     /* four counters */
    WAL_HTT_STATS_TYPE_ENTRY_TABLE = 64,        /* six entries */
    WAL_HTT_STATS_TYPE_INTERLEAVED_ARRAYS = 68, /* three interleaved arrays */
};

/* The types whose producers have no reset action; a reset pass passes them over. */
constexpr bool wal_htt_stats_type_without_reset(uint64_t type)
{
    return type == WAL_HTT_STATS_TYPE_PDEV_TABLES || type == WAL_HTT_STATS_TYPE_ZERO_TABLES ||
           type == WAL_HTT_STATS_TYPE_TX_RATE_TABLES;
}

typedef void (*wal_htt_stats_producer_t)(wal_pdev *pdev, wal_htt_stats_req *req);
/* The producer of a per-pdev type, or null when this image has none. */
wal_htt_stats_producer_t wal_htt_stats_producer(uint32_t type);
/* The pdev field of a TLV: for MAC 0 the soc's PMAC id, else 0xFF. */
uint32_t wal_htt_stats_pdev_field(const wal_pdev *pdev);
/* Ring information (type 15) and SFM information (type 16). */
void wal_htt_sring_info_stats(wal_pdev *pdev, wal_htt_stats_req *req);
void wal_htt_sfm_info_stats(wal_pdev *pdev, wal_htt_stats_req *req);
/* Type 29's producer. */
void ctrl_path_stats_dbg(wal_pdev *pdev, wal_htt_stats_req *req);

/* The soc's PHY histograms (wal_htt_rx_phy_stats.cpp): the payload of
 * type 10's TLV 35 and of type 30's TLV 103 after their pdev field, and the
 * resets of what each carries. */
void wal_htt_rx_phy_rate_fill(uint8_t *payload);
void wal_htt_rx_phy_ext_fill(uint8_t *payload);
void wal_htt_rx_phy_rate_reset(void);
void wal_htt_rx_phy_ext_reset(void);

/* Uplink user-count histogram: count[n - 1] counts the user masks with n
 * bits set (1 to 16); last_mask keeps the low 16 bits of the last one. */
struct wal_htt_ul_user_hist {
    uint16_t last_mask;
    uint32_t count[16];
};
void wal_htt_ul_user_hist_update(wal_htt_ul_user_hist *hist, uint32_t mask);
