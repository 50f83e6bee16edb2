/*
 * The RX DC offset and RX spur calibrations.
 *
 * The RX DC offset calibration's cal DB form and its decision: a chain's
 * 256-entry correction table (9-bit I and Q values and a 2-bit flag per
 * entry) packed into the cal DB entry's 320 16-bit words, and the final
 * case that tells the state machine to calibrate, restore or skip.
 *
 * The packed form: 512 10-bit fields, least significant bit first (field k
 * is bits 10k to 10k+9 of the little-endian bit string of the words).
 * Field 2e is entry e's low half: its I value in bits 0-8 and flag bit 0
 * in bit 9; field 2e+1 its high half: the Q value and flag bit 1.
 *
 * The state machine saves and restores a chain's table through its cal DB
 * entry whenever the cal DB is in use; the transmit chain mask it hands the
 * chip layer in the routine's input is only the chip's to read.
 */
#pragma once

#include <cstdint>

struct phyrf_phy_ctx;

#define PHYRF_RXDCO_ENTRIES 256u
#define PHYRF_RXDCO_CALDB_WORDS 320u

/* Packs one chain's table into out; values wider than 9 bits lose their
 * upper bits, flags their bits above 1. */
void phyrf_rxdco_PackLut(const uint16_t i_vals[PHYRF_RXDCO_ENTRIES], const uint16_t q_vals[PHYRF_RXDCO_ENTRIES],
                         const uint8_t flags[PHYRF_RXDCO_ENTRIES], uint16_t out[PHYRF_RXDCO_CALDB_WORDS]);
/* Rebuilds one chain's table from its packed form. */
void phyrf_rxdco_UnpackLut(const uint16_t in[PHYRF_RXDCO_CALDB_WORDS], uint16_t i_vals[PHYRF_RXDCO_ENTRIES],
                           uint16_t q_vals[PHYRF_RXDCO_ENTRIES], uint8_t flags[PHYRF_RXDCO_ENTRIES]);

/* Final cases of a calibration decision. */
enum {
    PHYRF_CAL_FC_RESTORE = 0,
    PHYRF_CAL_FC_NEED_CAL = 1,
    PHYRF_CAL_FC_RESTORE_HW = 3,
    PHYRF_CAL_FC_FORCE_DISABLE = 5,
};
/* Calling contexts. */
enum {
    PHYRF_CAL_CTX_HOME = 0,
    PHYRF_CAL_CTX_RETURN = 1,
    PHYRF_CAL_CTX_SCAN = 2,
};

/* What the RX DC offset decision reads. */
struct phyrf_rxdco_decide_in {
    uint32_t caldb_case; /* the cal DB's final case for the calibration */
    uint8_t force;       /* 1: calibrate whatever the cal DB says */
    uint8_t context;
    uint8_t retry; /* 1: the last calibration on the table index failed */
    uint8_t caldb_in_use;
    uint16_t freq1;
};
/* The final case: the cal DB's, made a calibration by the force byte, by a
 * failed last calibration when returning to a home channel with the cal
 * DB in use, and on 2447 MHz always. */
uint32_t phyrf_rxdco_FinalCase(const phyrf_rxdco_decide_in *in);
/* 1 when the calibration is skipped on a switch back to the same home
 * channel (logged): the PHY's do-cal byte is 0, the context is a return
 * and the allowance of the table index is set. */
uint32_t phyrf_rxdco_HomeSkip(uint8_t do_cal, uint32_t context, uint32_t allowance, uint32_t home_ch);

/* ---- RX DC offset globals ------------------------------------------------------------- */

/* The PHYs these calibrations serve and the columns of a PHY's previous
 * profile. */
#define PHYRF_RXDCO_NUM_PHY 1u
#define PHYRF_RXDCO_PROFILE_COLUMNS 4u
#define PHYRF_RXDCO_ALLOWANCE_WORDS 6u

/* The RX DC offset calibration's state: the PHY's do-cal byte, its
 * previous profile, the final cases of the last decisions, the retry and
 * allowance tables of the table indices and the work area of a LUT. */
struct phyrf_rxdco_cal_state {
    uint8_t *doCalFlagRxDCO;
    uint8_t *previousProfile;
    uint8_t g_previous_rxdcofinalCase[2];
    uint8_t localrxDcoValid;
    uint8_t home_result[PHYRF_RXDCO_NUM_PHY];
    uint8_t last_state; /* 0xFF: no state yet */
    uint8_t *retry;     /* PHYRF_CAL_TBL_IDXS bytes */
    uint32_t *allowance;
    uint32_t lut[PHYRF_RXDCO_ENTRIES];
};
/* Clears the state and points its tables at cleared globals; the first
 * final case becomes "calibrate", the second is kept.  Logs both. */
void rf_RxdcoGlobalVar_Initial(void);
const phyrf_rxdco_cal_state *phyrf_rxdco_CalState(void);

/* ---- RX DC offset state machine ------------------------------------------------------ */

/* The chip layer's RX DC offset routine (calibration kind 0) and the
 * dispatcher entries run before it. */
#define PHYRF_CAL_KIND_RXDCO 0u
#define PHYRF_RXDCO_PREP_OP0 306u
#define PHYRF_RXDCO_PREP_OP1 242u
#define PHYRF_RXDCO_INPUT_BYTES 24u
#define PHYRF_RXDCO_OUTPUT_BYTES 16u
/* The routine's result area: per chain 256 I and 256 Q values and a
 * 2-bit flag per entry.  The input (byte 0 the command, byte 1 the
 * transmit chain mask's two bits, byte 2 the chain, bytes 4 and 7 1, the
 * area's address at byte 8) and the output (the area's address) name it. */
struct phyrf_rxdco_area {
    uint16_t i[2][PHYRF_RXDCO_ENTRIES];
    uint16_t q[2][PHYRF_RXDCO_ENTRIES];
    uint8_t flags[2][PHYRF_RXDCO_ENTRIES];
};
phyrf_rxdco_area *phyrf_rxdco_Area(void);
/* Runs the RX DC offset calibration of PHY 0 for the request's command
 * and mode: the home-channel skip, the final case, the measurement with
 * each chain's table saved packed into its cal DB entry of the table
 * index, the restore that unpacks it, or the disable; keeps the allowance
 * and retry of the table index.  1 for another PHY. */
uint32_t phyrf_calsm_RxDcoStandalone(phyrf_phy_ctx *phy, uint32_t calCmd, uint32_t calMode);

/* ---- RX spur ------------------------------------------------------------------------ */

/* Calibration commands of a per-kind input's first byte. */
#define PHYRF_CAL_DOCAL 1u
#define PHYRF_CAL_ENABLE 4u
#define PHYRF_CAL_DISABLE 8u
/* The chip layer's spur operation: a 24-byte input (byte 0 the command)
 * and a 4-byte output. */
#define PHYRF_RXSPUR_CHIP_OP 74u
#define PHYRF_CAL_TBL_IDXS 3u
/* The 5/6 GHz phy modes (bit n: phy mode n). */
#define PHYRF_CAL_MODES_5G6G 0x7F1FC751ull

/* What a spur calibration runs on. */
struct phyrf_rxspur_req {
    uint8_t phy_id;
    uint8_t phy_mode;
    uint8_t context;
    uint8_t tbl_idx; /* the current channel's table index (bit 0 used) */
    uint8_t force;
    uint16_t mhz;
    uint32_t chan_flags;
    uint16_t sig; /* the current channel's signature */
};
/* The spur calibration's bookkeeping per table index. */
struct phyrf_rxspur_state {
    uint8_t home;
    uint8_t retry[PHYRF_CAL_TBL_IDXS];
    uint32_t allowance[PHYRF_CAL_TBL_IDXS];
    uint16_t sig;
};
const phyrf_rxspur_state *phyrf_rxspur_State(void);
/* Decides (calibrate, enable only or disable), runs the chip layer's spur
 * operation and keeps the allowance and retry of the table index; 1 for a
 * PHY mode outside the 5/6 GHz set, another PHY or no request, else the
 * operation's status.  In scan context it always disables and leaves the
 * allowance and retry alone. */
uint32_t phyrf_rxspur_Standalone(const phyrf_rxspur_req *req);
/* Clears the bookkeeping; 0. */
uint32_t phyrf_rxspur_ResetState(void);
