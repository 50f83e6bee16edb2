/*
 * Rate control's debug and test commands and the peer rate report.
 *
 * ratectrl_unit_test takes the host's numbered test commands (argument 0
 * the command 1..89, then 32-bit arguments): each checks its argument
 * count and ranges before any change and writes one configuration, vdev
 * or peer field that rate control reads at its next completion or rate
 * find; commands out of range, without a handler or with a count the
 * command does not take are ignored.  They run on "WLAN BE" and write
 * single words or bytes that the scheduler thread reads; no lock.
 *
 * rc_peer_rate_report sends WMI event 0x6008 for a peer: a fixed header
 * TLV 0x1DA {MAC (two words), sw_peer_id, MAC id, phymode | class << 8 |
 * NSS << 16}, an array (tag 0x12) of 48 bytes {position, valid-rate count,
 * mask index} for each of the 16 rate-mask indices, a TLV 0x1E9 with no
 * value, an array (tag 0x12) of 1152 bytes holding for each mask index a
 * 72-byte record {mask index, count, two zero bytes, valid mask (two
 * words), up to 30 rix of the sorted rate list (16 bits, 0xFFFF after the
 * last)}, and a TLV 0x1EA {lead rix of the five bandwidth groups (16 bits
 * each, 0xFFFF none), non-data rate code, RTS rix, two zero bytes}.
 */
#pragma once

#include "types/wmi_ids.h"
#include <cstdint>

struct rc_node;
struct wal_vdev;

#define RC_UT_CMD_MAX 89u
#define RC_RATE_REPORT_BYTES 1256u
#define RC_RATE_REPORT_TAG_FIXED 0x1DAu
#define RC_RATE_REPORT_TAG_MID 0x1E9u
#define RC_RATE_REPORT_TAG_TAIL 0x1EAu
#define RC_RATE_REPORT_SUMMARY_BYTES 48u
#define RC_RATE_REPORT_LIST_BYTES 1152u
#define RC_RATE_REPORT_LIST_REC 72u
#define RC_RATE_REPORT_LIST_RIX 30u

void ratectrl_unit_test(uint32_t num_args, const uint32_t *args);
/* Command 3: args[1] vdev id, args[2] sub-command 0..5, args[3] value. */
void _RATE_GTX_dbg(const uint32_t *args);

/* Writes the report of node (with the peer's MAC) to out (at least
 * RC_RATE_REPORT_BYTES); the bytes written. */
uint32_t rc_peer_rate_report_fill(const rc_node *node, const uint8_t mac[6], uint32_t mac_id, uint8_t *out);
/* Sends the report of the peer with sw_peer_id to the host. */
void rc_peer_rate_report(uint16_t sw_peer_id, const uint8_t mac[6]);
