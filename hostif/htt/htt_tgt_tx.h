/*
 * HTT periodic vdev statistics (H2T 26, T2H 44) and the transmit-latency
 * configuration (H2T 37, T2H 58).
 *
 * H2T 26 word 0: bits 8-15 the pdev selector (mode 1: pdev index + 1, 0
 * none), bit 16 enable, bits 17-24 the period in units of 8 ms, bits 25-26
 * the mode; words 1 and 2 the mode-1 parameters.  With mode other than 1 and
 * enable set, a periodic timer on "WLAN_HIF" sends, each period, T2H 44
 * messages: word 0 type 44, MAC id + 1 in bits 8-15, TLV bytes in bits
 * 16-31; words 1-3 zero; then per pdev a 12-byte TLV of tag 125 and one
 * 104-byte TLV of tag 126 per reported vdev (up, id below 48, type not 3).
 *
 * H2T 37 word 0: bits 8-10 the vdev, bit 11 enable, bits 12-27 the
 * interval, bits 28-31 the granularity.
 *
 * Threads: the handlers and the timer run on "WLAN_HIF"; the power
 * callback may run on another thread and takes the state's mutex.  Host
 * input: a message shorter than its layout is counted and ignored; a
 * period of 0 disables.
 */
#pragma once

#include <cstdint>

#include "hostif/hif/hif.h"
#include "kora/kora.h"
#include "platform/cmnos/cmnos_timer.h"

#define HTT_H2T_VDEV_TXRX_STATS_CFG 26u
#define HTT_H2T_TX_LATENCY_CFG 37u
#define HTT_T2H_VDEV_TXRX_STATS 44u
#define HTT_T2H_TX_LATENCY 58u
#define HTT_H2T_VDEV_TXRX_STATS_CFG_LEN 12u
#define HTT_H2T_TX_LATENCY_CFG_LEN 4u

/* TLV header words of the periodic messages. */
#define HTT_VDEV_STATS_PDEV_TLV_HDR 0x807Du  /* tag 125, 8 bytes */
#define HTT_VDEV_STATS_VDEV_TLV_HDR 0x6407Eu /* tag 126, 100 bytes */
#define HTT_VDEV_STATS_PDEV_TLV_LEN 12u
#define HTT_VDEV_STATS_VDEV_TLV_LEN 104u
/* Vdevs with this id or above are not reported. */
#define HTT_VDEV_STATS_MAX_VDEV_ID 48u

struct htt_vdev_stats_state {
    uint8_t pdev_sel;
    uint8_t enable;
    uint16_t period_ms;
    uint8_t mode;
    uint32_t mode1_words[2];
    cmnos_timer timer;
    uint8_t timer_running;
    kora_mutex_t lock;
    /* The upload buffer. */
    uint8_t msg_count;
    hif_nbuf *cur_buf;
    uint8_t *wr_ptr;
    uint16_t buf_size;
    uint16_t hdr_len;
    int16_t remaining;
    int16_t outstanding; /* T2H 44 messages sent and not completed */
    /* diagnosis */
    uint32_t short_msg;     /* H2T 26 or 37 shorter than its layout */
    uint32_t ticks_skipped; /* ticks with a message outstanding */
    uint32_t no_buf;        /* reservations that found no buffer */
};

struct htt_tx_latency_cfg {
    uint8_t vdev_bitmap;
    uint8_t enable;
    uint16_t interval;
    uint8_t granularity;
};

htt_vdev_stats_state *htt_tgt_vdev_stats_state(void);
htt_tx_latency_cfg *htt_tgt_tx_latency_cfg_get(void);

void htt_tgt_vdev_txrx_stats_cfg(uint8_t *msg, uint32_t len);
void htt_tgt_vdev_stats_done(hif_nbuf *buf);
void htt_tgt_vdev_stats_timer(cmnos_timer *timer, uint32_t arg);
/* On/off of the statistics timer with the thread's power state (on == 1). */
void htt_tgt_vdev_stats_power_cb(void *ctx, uint64_t on);
void htt_tgt_tx_latency_cfg(uint8_t *msg, uint32_t len);
void htt_tgt_tx_latency_done(hif_nbuf *buf);

/* Installs the H2T 26 and 37 handlers and the T2H 44 and 58 completions. */
void htt_tgt_tx_handlers_init(void);

/* The timer operations, in a table so that a test can stand in for them. */
struct htt_vdev_stats_timer_ops {
    void (*arm)(cmnos_timer *timer, uint64_t timeout_us, uint32_t periodic);
    uint32_t (*disarm)(cmnos_timer *timer);
};
extern htt_vdev_stats_timer_ops g_htt_vdev_stats_timer_ops;
extern const htt_vdev_stats_timer_ops g_htt_vdev_stats_timer_ops_default;
