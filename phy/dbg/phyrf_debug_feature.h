/*
 * The PHY debug commands that exercise single features of the radio: the
 * AFC state (89), software profile overrides of the settings sequencer
 * (93), the FCS/RRI enable flags (103), the receive-time-domain event log
 * (122), the angle-of-arrival data (134) and the 11az ranging settings
 * (138).  Each takes the dispatcher's argument list (n words, a[0] the
 * sub-command, a[1] most often the PHY id), checks the count before it
 * reads a word, and logs a refusal without changing anything.
 *
 * Run on the host command thread; not locked.
 */
#pragma once

#include <cstdint>

void phyrf_debug_DebugCmdPhyOnOffSeq(uint32_t n, const uint32_t *a);
void phyrf_debug_AfcDebugCmd(uint32_t n, const uint32_t *a);
void phyrf_debug_OverrideSwProfile(uint32_t n, const uint32_t *a);
void phyrf_debug_MMHostCmdEnableDisableFcs(uint32_t n, const uint32_t *a);
void phyrf_debug_RxtdEvtLogOp(uint32_t n, const uint32_t *a);
void phyrf_debug_DumpAoa(uint32_t n, const uint32_t *a);
void phyrf_debug_Rtt11azCmd(uint32_t n, const uint32_t *a);

/* ---- PHY on/off sequence ---- */

/* What the sequence test asks of the WAL, which registers them at its
 * attach: the PHY off and on around the test, and the receive stops. */
struct phyrf_debug_phy_onoff_ops {
    void (*phy_off)(uint32_t phy_id);
    void (*phy_on)(uint32_t phy_id);
    void (*stop_pcu_rx)(uint32_t phy_id);
    void (*stop_rx_dma)(uint32_t phy_id);
};
void phyrf_debug_phy_onoff_ops_register(const phyrf_debug_phy_onoff_ops *ops);
/* The off status the last sequence test reported. */
uint32_t phyrf_debug_PhyOnOffStatus(void);

/* ---- FCS/RRI ---- */

/* The FCS feature's enable bits (bits 0-2 group 0, 3-5 group 1) and the
 * state the disable steps clear, per group. */
struct phyrf_fcs_group_state {
    uint8_t item0[2];
    uint8_t item1;
    uint8_t item2[2];
    uint16_t item2_value;
    uint8_t item3[17];
};
struct phyrf_fcs_state {
    uint32_t rriEnableFlag;
    phyrf_fcs_group_state group[2];
};
phyrf_fcs_state *phyrf_debug_FcsState(void);

/* ---- RXTD event log ---- */

/* The request value that bypasses the event log. */
#define PHYRF_RXTD_BYPASS 64u
struct phyrf_rxtd_state {
    uint32_t bypass;
    uint32_t configured;
    uint32_t enable_mask; /* bit 0: event log bypass */
};
const phyrf_rxtd_state *phyrf_debug_RxtdState(uint32_t phy_id);

/* ---- 11az ranging ---- */

struct phyrf_rtt11az_block {
    uint16_t delta_threshold[4];
    uint16_t power_scale[4];
    uint8_t corrupted_che_limit[4];
};
static_assert(sizeof(phyrf_rtt11az_block) == 20, "the ranging block the baseband reads");
struct phyrf_rtt11az_settings {
    uint8_t integrity_programmed;
    phyrf_rtt11az_block block;
};
const phyrf_rtt11az_settings *phyrf_debug_Rtt11azSettings(uint32_t phy_id);

/* ---- angle of arrival ---- */

/* The entries [*first, *end) a group of an angle-of-arrival table of
 * count entries selects: about a third of them for groups 0-2, all for a
 * larger group. */
void phyrf_debug_AoaGroupRange(uint32_t count, uint32_t group, uint32_t *first, uint32_t *end);
/* Logs the group's entries: the gain indices each stop index closes,
 * then the stop index, with the phase in degrees when deg is set. */
void phyrf_debug_AoaGroupDump(const uint16_t *phase, const uint16_t *stop, uint32_t count, uint32_t group,
                              uint32_t deg);

/* A fresh image's state of these commands. */
void phyrf_debug_feature_forget(void);
