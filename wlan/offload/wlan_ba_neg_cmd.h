/*
 * The host's block-ack negotiation commands: requests to the block-ack
 * owner (scheduler requests of type 6, thread message 75) to send or
 * answer block-ack exchanges.
 *
 * 0x8001-0x8006 {vdev id, peer MAC (two words), tid, value 2, value 3}:
 *   0x8001 kind 0 (the peer's negotiation goes manual);
 *   0x8002 kind 1 (an ADDBA Request for tid);
 *   0x8004 kind 2 (a DELBA for tid: value 2 the reason, value 3 the
 *          initiator);
 *   0x8005 kind 3 (value 2 the status of the next ADDBA Response);
 *   0x8006 kind 4 (a Block Ack Request for tid), only for a peer with
 *          capability flag bit 25.
 * 0x8003 and the other ids of the group are ignored.  The vdev must exist
 * (id below 32), the peer be found on it by MAC, not be the vdev's own BSS
 * peer nor being deleted, be associated (state 3), a QoS and HT peer;
 * unless its flag bit 0 is set only 0x8001 passes.  Anything else is
 * dropped silently.  Runs where the WMI dispatcher runs it.
 */
#pragma once

#include <cstdint>

struct wmi_parsed_ent;
struct wmi_dispatch_tbl;

#define WLAN_BA_PEER_F_AUTH (1u << 0)
#define WLAN_BA_PEER_F_QOS (1u << 1)
#define WLAN_BA_PEER_F_HT (1u << 12)
#define WLAN_BA_PEER_F_BAR (1u << 25)

void wlan_ba_neg_cmd(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len);
/* Registers the table; called once by the WLAN start-up. */
void wlan_ba_neg_wmi_register(void);
const wmi_dispatch_tbl *wlan_ba_neg_wmi_tbl_get(void);
/* Requests posted so far (tests). */
uint32_t wlan_ba_neg_posted(void);
