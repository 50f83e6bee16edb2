/*
 * Small MAC configuration and debug operations of the WHAL that the WAL
 * calls directly: self-generated response chain masks, the BSSID and
 * association id of a vdev, the vdev configuration call, the pdev command,
 * the counters and the toggled control, and the unit-test timers and
 * periodic debug actions; the MAC's BSSID slots, its multiple-BSSID
 * profile and the proxy-station bits.
 */
#pragma once

#include <cstdint>

struct whal_dev;

#define WHAL_SELFGEN_RESP_SLOTS 6u

/* Programs every self-generated response slot with mask; flag 1 forces it. */
void whalUpdateSelfGenRespChainMaskAll(whal_dev *whal, uint32_t mask, uint32_t flag);
/* Programs slot i with slots[i]. */
void whalUpdateSelfGenRespChainMaskAll(whal_dev *whal, const uint32_t slots[WHAL_SELFGEN_RESP_SLOTS], uint32_t flag);
/* The mask a slot holds (tests, dumps); 0 for a slot outside the set. */
uint32_t whal_selfgen_resp_chainmask(whal_dev *whal, uint32_t slot);

void whal_vdev_cfg(whal_dev *whal, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f,
                   uint32_t g, uint32_t h);
uint32_t whal_pdev_cmd(whal_dev *whal, uint32_t a, uint32_t b, uint32_t c, uint32_t d);
/* A MAC counter; 0 for an index outside the counter set. */
#define WHAL_COUNTERS 4u
uint32_t whal_counter_read(whal_dev *whal, uint32_t idx);
/* The two controls a toggle alternates between. */
void whal_toggle_on(whal_dev *whal);
void whal_toggle_off(whal_dev *whal);

/* Unit-test timers: group (0 host, 1 firmware, 2 hardware, 3 further,
 * 4 last group) and index.  Start returns the output level the timer
 * starts with. */
uint32_t whal_ut_timer_start(whal_dev *whal, uint32_t group, uint32_t idx, uint32_t period_ms);
void whal_ut_timer_stop(whal_dev *whal, uint32_t group, uint32_t idx);
void whal_ut_timer_output(whal_dev *whal, uint32_t group, uint32_t idx, uint32_t level);
/* Periodic debug action 0 to 3 of the unit-test tick. */
void whal_ut_action(whal_dev *whal, uint32_t action);

/* Every call above, oldest first, in a ring of WHAL_OPS_LOG_LEN. */
enum whal_op_kind : uint32_t {
    WHAL_OP_SELFGEN = 1,
    WHAL_OP_BSSID_AID,
    WHAL_OP_VDEV_CFG,
    WHAL_OP_PDEV_CMD,
    WHAL_OP_COUNTER,
    WHAL_OP_TOGGLE_ON,
    WHAL_OP_TOGGLE_OFF,
    WHAL_OP_UT_START,
    WHAL_OP_UT_STOP,
    WHAL_OP_UT_OUTPUT,
    WHAL_OP_UT_ACTION,
    WHAL_OP_PROXY_STA,
};
struct whal_op_rec {
    uint32_t kind;
    whal_dev *whal;
    uint32_t arg[8];
};
#define WHAL_OPS_LOG_LEN 128u
/* Copies up to max records, oldest first; returns the count copied. */
uint32_t whal_ops_log(whal_op_rec *out, uint32_t max);
void whal_ops_log_clear(void);

/* ---- BSSID slots ------------------------------------------------------------------- */

/* BSSID slots 0-3 carry an association id; slots 4-7 are the
 * non-transmitted BSSIDs of slot 0's multiple-BSSID profile. */
#define WHAL_BSSID_SLOTS 8u
/* The association id that is programmed but never kept. */
#define WHAL_AID_INVALID 4094u

/* PHY-interface flag: 0 writes slot 0's association id straight into the
 * PHY's register, non-zero passes it through the PHY interface
 * (whalSetHalphyAssocid).  0 at start. */
extern uint8_t g_whal_phy_if_flag;

/* BSSID and association id of BSS slot 0-3 (recorded as
 * WHAL_OP_BSSID_AID: slot, low word, high word, id).  A non-zero id first
 * sets bit 27 of window 0xC0BC; the call is logged.  Slot 0: window
 * 0x9218/0x921C, id in bits 16-28, then the id to the PHY; slots 1-3:
 * 0xC000 + 8 (slot - 1) and the next word, id in bits 17-29.  bss_id 255
 * sets slot 3 to all ones and keeps all ones with id 0; any other bss_id
 * writes no slot.  After a slot write the reset state keeps the BSSID and
 * the id unless the id is WHAL_AID_INVALID.  A null bssid is zeros. */
void whalWriteBssidAssocid(whal_dev *whal, uint32_t hw_slot, const uint8_t *bssid, uint32_t assoc_id);
/* Logs the association id and, with the PHY-interface flag set, hands it
 * to the PHY (command 0x907). */
void whalSetHalphyAssocid(whal_dev *whal, uint32_t assoc_id);
/* The EMLSR beacon-protection id: valid rewrites slot bss_id with its kept
 * BSSID and the low 16 bits of assoc_id, else with WHAL_AID_INVALID;
 * logged either way. */
void whal_emlsr_bcn_prot_aid(whal_dev *whal, uint32_t valid, uint32_t bss_id, uint32_t assoc_id);
/* BSSID slot 0-7 (slot 0 id in bits 16-28, the others in bits 17-29).
 * Slots 0-3 keep the BSSID and clear the slot's multiple-BSSID index and
 * count; slots 4-7 keep the address, the slot number and clear index and
 * count of entry slot - 4.  Slots above 7 do nothing. */
void whal_set_bssid_slot(whal_dev *whal, uint32_t slot, const uint8_t addr[6], uint32_t assoc_id);
/* Slot 0's multiple-BSSID profile (any other slot does nothing): the
 * transmitted BSSID into slot 0, the profile word (0xC678) and the BSSID
 * mask (0xC684, (-count) AND 0x3FF, 0x3FF without a count); a profile
 * member (index and count non-zero) transmits ntx_bssid, flags bit 30 of
 * slot 0's high word and puts its own BSSID into slot ntx_slot (4-7). */
void whal_set_mbssid(whal_dev *whal, uint32_t slot, const uint8_t bssid[6], uint32_t assoc_id, uint32_t ntx_slot,
                     const uint8_t ntx_bssid[6], uint32_t index, uint32_t count);
/* Proxy-station enable (bit bss_id) and flag (bit bss_id + 8) of window
 * 0xC0B4 for BSS id 0, 1, 4 or 5 (recorded as WHAL_OP_PROXY_STA: bss_id,
 * enable, flag); ids 0-3 are kept.  Any other id is logged
 * ("Unhandled BSS_ID") and leaves the register alone. */
void whalConfigProxyStaParams(whal_dev *whal, uint32_t bss_id, uint32_t enable, uint32_t flag);
