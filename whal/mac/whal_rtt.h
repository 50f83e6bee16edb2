/*
 * Ranging hardware: the MAC and PHY side of fine timing measurement and
 * 802.11az ranging.
 *
 * The WAL's ranging module and the ranging command layer keep the protocol
 * to themselves and call this module for the chains ranging frames and
 * self-generated responses use, the MAC set-up around a ranging frame, the
 * time of departure or arrival of a frame in picoseconds, the per-chain
 * RSSI and first-arrival correction of a received ranging frame, its
 * bandwidth and preamble, the hardware slots of ranging peers' security
 * buffers, and the MAC's packet-number and 12-bit counters (which the MAC
 * reset also latches and restores).
 *
 * Everything runs on the calling WAL thread and takes no lock of its own.
 * Input that comes from received frames (timestamps, RSSI bytes, signalling
 * words) never stops the image: unusable values give the neutral results
 * below (-1 chains, 0x80808080 RSSI words, status 12, result 0).
 */
#pragma once

#include <cstdint>

struct whal_dev;

/* ---- chain record (one per MAC) ------------------------------------------------------------ */

struct whal_rtt_chain_cfg {
    uint32_t prepared;     /* 1 between whal_rtt_frame_prepare and whal_rtt_frame_recover */
    uint32_t selfgen_mode; /* 0 automatic, 1 first transmit chain, 2 fixed */
    uint8_t rtt_selfgen_tx_chain_idx;
    uint8_t selfgen_applied;
    uint8_t rtt_rx_chain_idx; /* 0xFF: none */
    uint32_t cfr_mode;        /* 2: captures use cfr_rx_chain_idx */
    uint8_t cfr_chain;
    uint8_t cfr_applied;
    uint8_t cfr_rx_chain_idx;
};

/* Zeroes MAC 0's record and sets cfr_mode 2 (WHAL attach). */
void whal_rtt_chain_cfg_init(void);
/* The record of mac_id (null for a MAC this image does not drive). */
whal_rtt_chain_cfg *whal_rtt_chain_cfg_get(uint32_t mac_id);
/* args[0]: 0 the self-generated half, 1 the CFR half; args[1] the mode;
 * count 2: chain, applied and receive chain 0; count 3: chain and receive
 * chain args[2]; count 4 or more: chain args[2], receive chain args[3].
 * Nothing for count 1 or less, another half or another MAC. */
void whal_rtt_set_chain_cfg(uint32_t mac_id, uint32_t count, const uint32_t *args);
/* Chain choice on event 1 (prepare), 2 (timing measurement received) or 3
 * (recover).  0, or -1 for a chain mode other than 0, 1 and 2 (logged;
 * nothing is programmed). */
int32_t whal_rtt_recv_sta_txrx_chain_handle_event(whal_dev *dev, uint32_t event);
void whal_rtt_frame_prepare(whal_dev *dev, uint32_t frame_type, uint32_t enable);
void whal_rtt_frame_recover(whal_dev *dev, uint32_t frame_type);
uint32_t whal_rtt_get_rx_chainmask(whal_dev *dev);
/* The lowest set bit of the low byte of mask; 64 when it is zero. */
uint32_t whal_rtt_first_chain(uint32_t mask);
/* info: word 0 bits 16-23 the chain mask, byte 4 n.  The index of the n-th
 * set bit, -1 when there are fewer. */
int32_t whal_rtt_nth_chain(const uint8_t *info);

/* ---- timing ---------------------------------------------------------------------------------- */

/* An arrival of a received ranging frame. */
struct whal_rtt_arrival {
    uint32_t ts;   /* timestamp (PHY clock) */
    uint8_t code;  /* arrival code: 3 - (code - 3) is the mode for codes 3 to 5 */
    uint8_t flags; /* bit 5: GIM delay valid */
    uint16_t gim;  /* GIM delay, 100 ps units */
    uint32_t saved;
};

/* The ranging module's transmit or receive message of a frame, as far as
 * the timing reads it. */
struct whal_rtt_txrx_msg {
    uint32_t start_ts; /* start timestamp (PHY clock) */
    uint32_t end_ts;
    uint32_t rate_word; /* bits 19-20 the transmit mode */
    uint16_t rate_code;
    uint16_t group_delay; /* transmit group delay, 100 ps units */
    whal_rtt_arrival fa;  /* first arrival */
    whal_rtt_arrival sa;  /* second arrival */
    uint32_t ppdu_id;
    uint32_t dep_ts; /* departure timestamp */
    uint16_t dep_delay;
    uint16_t pad;
    uint32_t dep_saved;
};

/* The ranging PHY context as the timing reads it. */
struct whal_rtt_phy_ctx {
    uint32_t c0, c1; /* counts */
    uint32_t w0, w1; /* bandwidth indices */
    uint32_t h0, h1; /* chain words (low bytes) */
    uint8_t e0, e1;
};

#define WHAL_RTT_TRACE_SLOTS 6u
/* The MAC's ranging timing trace (six slots). */
uint64_t *whal_rtt_trace_slots(uint32_t mac_id);

/* Time of departure (types 0, 3) or arrival (1, 2) in picoseconds. */
int64_t rtt_get_toda(whal_dev *dev, const whal_rtt_txrx_msg *msg, uint32_t toda_type, const whal_rtt_phy_ctx *ctx);
/* First-arrival correction in picoseconds: 1 with *out set, 0 (out
 * untouched) when the status carries none. */
uint32_t whal_rtt_get_fac(const uint32_t *status, uint32_t sel, int32_t *out, const whal_rtt_phy_ctx *ctx);
void whal_rtt_perf_dump(uint32_t mac_id, uint32_t a1, uint32_t a2, uint32_t a3, uint32_t a4, uint32_t a5, uint32_t a6);

/* ---- received-frame information ------------------------------------------------------------------ */

/* Per-chain RSSI words of chains 0-3 and 4-7 from the receive status's
 * RSSI information (8 words); 0x80808080 twice without one. */
void ar_wal_get_rssi_chain(const uint32_t *rssi_info, uint32_t out[2]);
/* rec: the send side's chain group words (2), then the receive side's (2). */
uint32_t whal_rtt_recv_sta_rssi(const uint32_t *rec, uint32_t chain);
uint32_t whal_rtt_send_sta_rssi(const uint32_t *rec, uint32_t chain);
uint32_t whal_rtt_best_rssi(const uint32_t *rec, uint32_t side);
int32_t whal_rtt_get_preamble(uint32_t word);
int32_t whal_rtt_get_rx_bw(const uint32_t *status);
void rtt_recv_sta_get_rxbw(const uint32_t *status, int32_t *rx_bw, int32_t *rx_preamble);

/* The rate of the frame of msg: 0 (kbps untouched) when its rate code and
 * bandwidth (rate word bits 21-23) name no rate-table entry, else the rate
 * code's bits 0-4, with *kbps (when given) the entry's rate at the guard
 * interval of rate word bits 15-16. */
uint32_t whal_rtt_get_rate_info(const whal_rtt_txrx_msg *msg, uint32_t *kbps, uint32_t arg);

/* ---- receive message and 802.11az reports ----------------------------------------------------------- */

/* What the receive path hands over of a received ranging frame. */
struct whal_rtt_rx_ppdu {
    uint32_t rate_word;
    uint16_t rate_code;
    uint16_t pad;
    uint32_t status[3]; /* word 2: bits 20-22 bandwidth, bits 23-30 */
};
struct whal_rtt_rx_tlvs {
    uint16_t start_lo, start_hi; /* receive status start timestamp */
    uint32_t end_ts;
    uint16_t group_delay;
    uint16_t pad;
    const uint8_t *loc_info; /* 112 bytes, or null */
};
#define WHAL_RTT_LOC_INFO_BYTES 112u
#define WHAL_RTT_INTEGRITY_BYTES 24u
/* The receive side of a ranging message. */
struct whal_rtt_rx_msg {
    whal_rtt_txrx_msg t;
    uint8_t bw;
    uint8_t b23_30;
    uint8_t has_loc;
    uint8_t loc_info[WHAL_RTT_LOC_INFO_BYTES];
};
void whal_rtt_fill_rx_msg(whal_rtt_rx_msg *msg, const whal_rtt_rx_ppdu *ppdu, const whal_rtt_rx_tlvs *tlvs);

/* The PPDU information of a self-generated response as the transmit status
 * carries it. */
struct whal_rtt_ppdu_info {
    uint32_t word0; /* bits 4-7, bits 27-29 bandwidth */
    uint32_t word1; /* bits 0-7 */
    uint8_t ranging;
    uint8_t pad;
    uint16_t field; /* the 16-bit field before the address */
    uint8_t addr[6];
    uint16_t pad2;
    uint32_t start_ts, end_ts;
};
struct whal_rtt_11az_tlvs {
    const uint32_t *txs; /* word 0 bits 0-2 the response generation */
    const whal_rtt_ppdu_info *ppdu;
    const uint8_t *loc_info;  /* 112 bytes */
    const uint8_t *integrity; /* 24 bytes */
};
struct whal_rtt_11az_report {
    uint32_t flags;
    uint8_t bw;
    uint8_t addr[6];
    uint32_t start_ts, end_ts;
    uint8_t loc_info[WHAL_RTT_LOC_INFO_BYTES];
    uint8_t integrity[WHAL_RTT_INTEGRITY_BYTES];
};
/* hdr: the frame's first two words (null: none). */
uint32_t whal_rtt_11az_selfgen_resp_report(whal_rtt_11az_report *report, const whal_rtt_11az_tlvs *tlvs,
                                           uint8_t *addr_out, const uint32_t *hdr, uint32_t *is_match);
struct whal_rtt_11az_ts {
    uint32_t start_ts, end_ts;
    uint16_t txs_w1;
    uint8_t bw;
    uint8_t pad;
    uint16_t field;
};
uint32_t whal_rtt_11az_resp_ts(whal_rtt_11az_ts *out, const uint32_t *txs, const whal_rtt_ppdu_info *ppdu);
void whal_rtt_dump_loc_info(const uint32_t *loc, uint32_t val, uint32_t c);
void whal_rtt_dump_integrity_data(const uint32_t *words, uint32_t c);

/* ---- PHY commands ------------------------------------------------------------------------------ */

void whal_rtt_phy_cmd(whal_dev *dev, uint8_t a, uint8_t b, uint16_t c, uint16_t d, uint8_t e, uint8_t f);
void whal_rtt_phy_cfg_set(whal_dev *dev, uint8_t a, uint8_t b);
void whal_rtt_phy_session_set(whal_dev *dev, uint8_t active);
/* The WAL buffer configuration record of the ranging entry: three 16-bit
 * fields. */
struct whal_rtt_buf_cfg_rec {
    uint16_t a, b, c;
};
void whal_rtt_buf_cfg(uint32_t x, whal_rtt_buf_cfg_rec *cfg);

/* ---- security slots of ranging peers -------------------------------------------------------------- */

void whal_rtt_peer_slot_set(uintptr_t regs, uint32_t k, uint64_t addr1, uint64_t addr2, uint64_t addr3);
void whal_rtt_peer_slot_set_id(uintptr_t regs, uint32_t k, uint16_t id);
uint16_t whal_rtt_peer_slot_get_id(uintptr_t regs, uint32_t k);
void whal_rtt_peer_slot_clear(uintptr_t regs, uint32_t k, uint32_t which);

/* ---- MAC counters ------------------------------------------------------------------------------------ */

/* Latch and read the packet-number counter (windows 0x11104:0x11100) and
 * the 12-bit counter (0x11108 bits 0-11).  The latch bit is read up to five
 * times; the value is read whether or not it cleared.  *gave_up (when
 * given) is 1 when it never cleared, else 0. */
uint64_t whal_pn_counter_read(uintptr_t regs, uint32_t *gave_up);
uint32_t whal_hw_counter12_read(uintptr_t regs, uint32_t *gave_up);
void whal_pn_counter_write(uintptr_t regs, uint64_t v);
void whal_hw_counter12_write(uintptr_t regs, uint32_t v);
/* out[1..12] from the ranging counter block (out[9] 0, not read). */
void whal_rtt_read_counter_block(uintptr_t regs, uint32_t out[13]);

/* ---- the MAC's 802.11az ranging block ------------------------------------------------------------- */

/* Latch and read the ranging sequence counter: the request bit is read at
 * most four times and the 12 bits are read whether or not it cleared;
 * *gave_up (when given) is 1 when it never cleared. */
uint32_t whal_rtt_11az_seq_counter_read(uintptr_t regs, uint32_t *gave_up);
void whal_rtt_11az_mac_state_read(uintptr_t regs, uint32_t out[11]);
void whal_rtt_11az_chain_delays_read(uintptr_t regs, uint32_t out[2][6]);
void whal_rtt_11az_delay_groups_read(uintptr_t regs, uint32_t out[6][9][2]);
/* The per-MAC ranging state: sessions active (on) or none. */
void whal_rtt_11az_ranging_state_set(uintptr_t regs, uint32_t on);
uint32_t whal_rtt_11az_ranging_state_get(uintptr_t regs);
/* BSS registration id 0-7 marked in use (on) or cleared; other ids do
 * nothing. */
void whal_rtt_11az_bss_reg_set(uintptr_t regs, uint32_t id, uint32_t on);
uint32_t whal_rtt_11az_bss_reg_get(uintptr_t regs);
/* BSSID register id (0-3) programmed with a BSSID and an AID or RSID;
 * bssid null clears it.  Other ids do nothing (get: 0 and zeros). */
void whal_rtt_11az_bssid_set(uintptr_t regs, uint32_t id, const uint8_t *bssid, uint32_t aid_rsid);
uint32_t whal_rtt_11az_bssid_get(uintptr_t regs, uint32_t id, uint8_t bssid[6]);
uint16_t whal_rtt_11az_mac_param(uintptr_t regs);
/* The radio's ranging configuration: the setting's low byte and the
 * one-shot flag's in the MAC's configuration row. */
void whal_rtt_set_pdev_cfg(uintptr_t regs, uint32_t value, uint32_t flag);
uint32_t whal_rtt_pdev_cfg_get(uintptr_t regs);
/* Clears flag bit 9 (which 1) or bit 8 (otherwise) of a row of the ranging
 * peer table; a row beyond the table changes nothing. */
void whal_rtt_peer_tbl_clear_flag(uintptr_t regs, uint32_t row, uint32_t which);
uint32_t whal_rtt_peer_tbl_row_get(uintptr_t regs, uint32_t row);
void whal_rtt_peer_tbl_row_set(uintptr_t regs, uint32_t row, uint32_t word);
/* The MAC's ranging peer programming: word 0 bits 0-7 the ranging index,
 * bit 8 secure LMR, bit 9 associated, bit 10 no immediate feedback, bits
 * 16-31 the AID or RSID; word 1 bits 0-15 the sw_peer_id. */
void whal_rtt_11az_set_peer_hw(uintptr_t regs, uint32_t vreg_index, uint32_t secure_lmr, uint32_t sw_peer_id,
                               uint32_t aid_rsid, uint32_t is_assoc, uint32_t no_immediate_r2i_feedback);
