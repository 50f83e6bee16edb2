/*
 * The binary log's buffer format, which every radio image writes and the
 * host's decoder reads: a buffer of WLAN_BINLOG_BUF_WORDS 32-bit words;
 * words 0 to 4 are left for the transfer headers its sender writes (word 3
 * the log TLV header, word 4 the count of records dropped), words 5-7 meta
 * record 0 {0, 4, format identifier}, words 8-11 meta record 1 {0,
 * (1 << 16) | 8, base time low, high}, records from word 12.  A record is
 * three header words (type 7 and time bits 32-55; time bits 0-31;
 * descriptor index, writer's thread id, level and argument bytes) and up to
 * nine argument words; its time counts from the buffer's base.
 */
#pragma once

#include <cstdint>

#define WLAN_BINLOG_BUF_WORDS 375u
#define WLAN_BINLOG_BUF_BYTES (4u * WLAN_BINLOG_BUF_WORDS)
#define WLAN_BINLOG_HDR_WORDS 5u
#define WLAN_BINLOG_FIRST_REC 12u
#define WLAN_BINLOG_REC_TYPE 7u
#define WLAN_BINLOG_FORMAT_ID 0x140C864Bu
#define WLAN_BINLOG_TLV_TAG 0x11u
#define WLAN_BINLOG_MAX_ARGS 9u
#define WLAN_BINLOG_THREAD_NONE 31u /* writer without a thread id */

/* The three header words of a record of nargs argument words at w: ts is
 * the time since the buffer's base, level the record's level (its low
 * three bits are kept). */
inline void wlan_binlog_rec_header(uint32_t *w, uint64_t ts, uint32_t desc_index, uint32_t tid, uint32_t level,
                                   uint32_t nargs)
{
    w[0] = WLAN_BINLOG_REC_TYPE << 24 | ((uint32_t)(ts >> 32) & 0x00FFFFFFu);
    w[1] = (uint32_t)ts;
    w[2] = desc_index << 16 | (tid & 31u) << 11 | (level & 7u) << 8 | 4u * nargs;
}

/* The log TLV header (word 3) of a buffer filled up to word fill. */
inline uint32_t wlan_binlog_tlv_header(uint32_t fill) { return WLAN_BINLOG_TLV_TAG << 16 | ((fill - 4u) * 4u); }
