/*
 * Arbitration of a virtual channel's links into one set of channel
 * parameters: the PHY-mode combination table, latency, switch-out time and
 * chain count, the home-channel reprogramming that follows a change, and
 * SMPS for the channel.
 *
 * Called on every link register, update and unregister and by the
 * resource manager core after the host sets a quota; "WLAN RT0" only.
 */
#pragma once

#include <cstdint>

#include "wlan/resmgr/resmgr_types.h"
#include "wlan/resmgr/virtual_channel.h"

#define RESMGR_VC_PHYMODES 33u           /* table rows and columns: modes 0-32 */
#define RESMGR_VC_ARB_KEEP 0u            /* keep the candidate */
#define RESMGR_VC_ARB_TAKE 1u            /* take the link's parameters */
#define RESMGR_VC_ARB_IMPOSSIBLE 255u    /* the modes cannot share a channel */
#define RESMGR_VC_ARB_MODE_SAME 33u      /* high byte: PHY mode unchanged */

/* Table entry [candidate][link]: low byte result, high byte resulting
 * PHY mode (33 unchanged).  Modes above 32 give 255 / 33. */
uint16_t resmgr_vc_phymode_entry(uint32_t cand_mode, uint32_t link_mode);
/* The whole table (33 x 33, row = candidate). */
extern const uint16_t resmgr_vc_phymode_tbl[RESMGR_VC_PHYMODES][RESMGR_VC_PHYMODES];

/* Arbitrates the virtual channel's links (steps of the arbitration), then
 * SMPS when smps is nonzero. */
void resmgr_vc_arbitrate(resmgr *rm, virtual_chan *vc, uint32_t smps);
/* SMPS arbitration alone (only with an SMPS instance). */
void resmgr_vc_arb_smps(virtual_chan *vc);
/* The channel's chains are to change: its SMPS instance is told the
 * receive and transmit masks and the channel's width, so that the peers
 * hear of the change first.  When SMPS calls back, the outcome is logged
 * ("RESMGR_VC_SMPS_CFG_DONE: chan_mhz = %d status = %d", 0 once every peer
 * took it).  Returns what wlan_smps_vc_cfg_notify returns (24 when the
 * callback follows), or 10 for a channel without an SMPS instance. */
int32_t resmgr_vc_smps_chain_notify(virtual_chan *vc, uint32_t tx_chainmask, uint32_t rx_chainmask);

/* OR of every registered link's arbiter callback, in list order, called as
 * callback(link cb_arg, arg, link). */
uint32_t resmgr_vc_arbiter_notify(virtual_chan *vc, void *arg);
/* Calls the query callback of each link with valid attribute bit 0 and flag
 * 0x008: the first call gets arg, later ones null; 1 stops the walk.
 * Returns the last result (0 when none ran). */
uint32_t resmgr_vc_ask_links(virtual_chan *vc, void *arg);

/* Programs the virtual channel's home parameters into WAL (flag 1) or
 * takes them out (flag 0). */
void resmgr_vc_program_home(virtual_chan *vc, uint32_t flag);
