/*
 * Receive status TLV helpers: the search through the status TLVs the MAC
 * writes for each received PPDU (with the shortcut through a container's
 * index), the per-chain RSSI extraction and the power sum of RSSI values,
 * the checks of a few PPDU-level TLVs, and small accessors on receive ring
 * descriptors and status buffers.
 *
 * A status TLV opens with a 64-bit header: tag in bits 1-9, payload length
 * in bytes in bits 10-21, user number in bits 26-31, upper word 0.  The next
 * TLV starts at the first 8-byte boundary at or after header + 8 + length;
 * an all-zero header ends a stream.
 */
#pragma once

#include <cstdint>

#include "chips/int/rx_status_tlv.h"

struct whal_dev;

/* Bytes of one receive status buffer; no walk reads past them. */
#define WHAL_RECV_STATUS_BUF_LEN RX_STATUS_BUF_BYTES
/* Length value of whal_recv_tlv_find that accepts any payload length. */
#define WHAL_RECV_TLV_ANY_LEN 0xFFFFu

#define WHAL_RECV_TLV_RSSI_LEN RX_RSSI_LEN

/* Destination of the PPDU-level TLV checks. */
struct whal_recv_tlv_rec {
    uint32_t flags;  /* bit 0: a tag-294 TLV seen; bit 1: tag-192 words copied; bit 6: signature */
    uint16_t status; /* bit 11: bit 23 of the tag-294 TLV's third word */
    uint16_t pad;
    uint32_t dst[4]; /* payload words 0, 2, 3 and 4 of the tag-192 TLV */
};

/* Input of the FD-RSSI combination. */
struct whal_recv_fd_rssi_rec {
    uint32_t ctrl;     /* bits 8-10: last stream; bits 16+4k..19+4k: 0xF marks chain k unusable */
    uint32_t info;     /* bits 16-18: bandwidth, for the log */
    uint32_t chain[4]; /* byte s: the chain's RSSI of stream s, in dB */
};

/* Byte offset within a combination output block where stream values go. */
#define WHAL_RECV_FD_RSSI_OUT_OFS 216u
/* Number of 4-byte slots in the output block (idx below this). */
#define WHAL_RECV_FD_RSSI_SLOTS 8u
#define WHAL_RECV_FD_RSSI_OUT_LEN (WHAL_RECV_FD_RSSI_OUT_OFS + 4u * WHAL_RECV_FD_RSSI_SLOTS)

/* Searches the status buffer buf (WHAL_RECV_STATUS_BUF_LEN bytes) for a TLV
 * of tag with payload length len (WHAL_RECV_TLV_ANY_LEN: any length).
 * Returns its payload, the position a container's index gives for the tag,
 * or null (missing, ended, or a damaged stream). */
const uint8_t *whal_recv_tlv_find(const uint8_t *buf, uint32_t tag, uint32_t len);
/* The tag-100 TLV of length 168 (the per-chain RSSI), or null. */
const uint8_t *whal_recv_find_rssi_tlv(const uint8_t *buf);
/* The first chain's RSSI block of the tag-100 TLV, or null. */
const uint8_t *whal_recv_rssi_block(const uint8_t *buf);
/* The payload of the last tag-279 TLV of user before a tag-293 TLV, or null. */
const uint8_t *whal_recv_find_user_tlv(const uint8_t *buf, uint32_t user);
/* Copies chain 0-3's 16 subchannel RSSI bytes (chain_bit 1, 2, 4 or 8) of a
 * tag-100 payload to out; other chain_bit values copy nothing. */
void whal_recv_get_chain_rssi(const uint8_t *payload, uint8_t out[16], uint32_t chain_bit);
/* Power sum of two RSSI values in 1/16 dB. */
uint16_t whal_recv_db_add(uint16_t a, uint16_t b);
/* One chain's subchannel bytes combined into one value in dB, by the
 * bandwidth class in bits 5-7 of word (1-4); other classes give 0. */
uint32_t whal_recv_combine_subband_rssi(uint32_t word, const uint8_t bytes[16]);
/* Combines the valid chains' words into one RSSI byte per stream at
 * out[216 + 4 idx + s]; out holds WHAL_RECV_FD_RSSI_OUT_LEN bytes.  An idx
 * of WHAL_RECV_FD_RSSI_SLOTS or more stores nothing. */
void whal_recv_combine_fd_rssi(const whal_recv_fd_rssi_rec *rec, uint32_t idx, uint8_t *out);
/* Checks a tag-294 TLV and records its flags in rec; -1 for another tag. */
int whal_recv_check_tlv_294(const uint8_t *tlv, whal_recv_tlv_rec *rec);
/* 0 when the tag-294 TLV carries the response kind and id; else -1. */
int whal_recv_match_tlv_294(const uint8_t *tlv, uint32_t id);
/* Copies the words of the tag-192 TLV that follows a tag-294 TLV; -1 when
 * the TLV at byte 16 is not tag 192. */
int whal_recv_check_tlv_192(const uint8_t *tlv, whal_recv_tlv_rec *rec);
/* Saves the first 24 bytes of a status buffer as the last reclaimed header
 * and clears bytes 0-7 and 16-23 so the next hardware write shows. */
void whal_recv_status_reclaim(uint8_t *buf);
/* The first 24 bytes of the buffer last reclaimed. */
const uint8_t *whal_recv_last_reclaimed(void);
/* Marks at most five slots of a 128-byte ring descriptor block. */
void whal_recv_ring_desc_init(uint8_t *desc, uint32_t n, uint32_t arg);
void whal_recv_ring_desc_set(uint8_t *desc, uint32_t value);
void whal_recv_ring_desc_get(const uint8_t *rec, uint32_t *word_out, uint16_t *half_out, uint32_t *flag_out);
uint32_t whal_recv_ring_desc_valid(const uint8_t *rec);
uint32_t whal_recv_status_nibble(const uint8_t *rec);
void whal_recv_status_invalidate(const void *addr);
/* Receive address slot 0 of the MAC: bytes 0-3, then bytes 4-5 with bits
 * 16-19 of the high register kept and its other bits cleared. */
void whal_recv_set_addr_slot0(whal_dev *dev, const uint8_t addr[6]);
/* Bit 0 of the receive control register. */
void whal_recv_set_ctrl_bit(uint32_t v);
/* Head and tail of REO ring 1-4 when its status shows it set up. */
void whal_recv_ring_hp_tp(uint32_t ring, uint32_t *hp_out, uint32_t *tp_out);

/* ---- receive state readers ----------------------------------------------------------- */

/* Copies words of the MAC's receive state record to out: selector 0-4 one
 * word each (start count, stop count, PHY-off time-outs, start
 * acknowledgement failures, drain time-outs), selector 5 the seven flush,
 * PCU command and receive DMA counters, selector 6 the sixteen per-reason
 * stop counters; other selectors, or a MAC without a record, copy nothing.
 * Returns the words copied. */
uint32_t whal_recv_get_stats(uint32_t mac, uint32_t *out, uint32_t sel);
/* Copies the 164 bytes of the MAC's receive state record that follow its
 * counters to out, then pulses the capture register (1, then 0).  A MAC
 * without a record copies and writes nothing. */
void whal_recv_copy_capture(uint32_t mac, uint8_t *out);
/* Reads the receive DMA's two source-ring registers of the MAC (and drops
 * the values) when the receive ring of ring_type 2 or 5 is set up. */
void whal_recv_ring_touch(uint32_t mac, uint32_t ring_type);

/* The receive rings, one record per ring type and MAC, indexed by ring
 * type plus MAC id (0 or 1); a record whose ring_sz is 0 is a ring not set
 * up.  The WAL's receive attach leaves every record at ring_sz 0. */
struct whal_sring;
#define WAL_RX_RING_TYPES 8u
#define WAL_RX_RING_ARR_LEN (WAL_RX_RING_TYPES + 1u)
extern whal_sring wal_rx_ring_arr[WAL_RX_RING_ARR_LEN];
