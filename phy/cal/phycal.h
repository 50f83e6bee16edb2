/*
 * The PHY calibrations of the integrated radio: the command convention,
 * calibration mode, the recipe trigger, the GC RAM owner bit and the
 * table dump they share, and the entries the operation switch reaches.
 */
#pragma once

#include <cstdint>

#include "hw/hwio.h"
#include "phy/phydev.h"

/* calCmdId values every calibration accepts; anything else runs it. */
#define CAL_RESTORE 2u
#define CAL_ENABLE 4u
#define CAL_DISABLE 8u
#define CAL_SAVE 16u
enum phyCalCmd { PHYCAL_RESTORE, PHYCAL_ENABLE, PHYCAL_DISABLE, PHYCAL_SAVE, PHYCAL_DOCAL };
/* The command of a calCmdId: (id - 2) rotated right by one selects 0, 1, 3
 * and 7 for restore, enable, disable and save. */
phyCalCmd phyCalCmdOf(uint32_t calCmdId);

/* Log switches of phyCalDbgFlags per calibration. */
#define PHYCAL_DBG_RXDCO (1u << 0)
#define PHYCAL_DBG_FDMT (1u << 1)
#define PHYCAL_DBG_NF (1u << 6)
#define PHYCAL_DBG_PDC (1u << 26)

/* ---- register access ---------------------------------------------------- */
inline uint32_t cal_rd(uint32_t a) { return hwio_read(a); }
inline void cal_wr(uint32_t a, uint32_t v) { hwio_write(a, v); }
/* Bits [lo, lo + width) of a := v, the other bits kept. */
inline void cal_field(uint32_t a, uint32_t lo, uint32_t width, uint32_t v)
{
    const uint32_t m = (width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1u)) << lo;
    cal_wr(a, (cal_rd(a) & ~m) | ((v << lo) & m));
}
inline void cal_set(uint32_t a, uint32_t m) { cal_wr(a, cal_rd(a) | m); }
inline void cal_clr(uint32_t a, uint32_t m) { cal_wr(a, cal_rd(a) & ~m); }
inline uint32_t cal_bits(uint32_t v, uint32_t lo, uint32_t width) { return (v >> lo) & ((1u << width) - 1u); }
/* The signed value of the low width bits of v. */
inline int32_t cal_sext(uint32_t v, uint32_t width)
{
    const uint32_t m = 1u << (width - 1u);
    v &= (m << 1) - 1u;
    return (int32_t)(v ^ m) - (int32_t)m;
}

/* ---- calibration mode and utilities ------------------------------------- */
struct calSavedParam {
    uint32_t rxChainMask;
    uint32_t reg291be0;
};
extern calSavedParam calSavedParams[1];
void enter_cal_from_normal_tx_rx(phyInput *in);
void exit_cal_to_normal_tx_rx(uint32_t phyBase);
/* 1 when the recipe of the block finished, 0 after 4000 polls 100 us apart. */
uint32_t trigger_cal(uint32_t blockBase);
void cal_set_gc_ram_control(uint32_t phyBase, uint32_t chain, uint32_t owner);
inline void cal_gc_ram_to_hw(uint32_t phyBase, uint32_t chain) { cal_set_gc_ram_control(phyBase, chain, 1); }
void cal_set_chain_map(uint32_t phyId, uint32_t phyBase);
/* The physical chain that serves logical chain c of a PHY. */
uint32_t cal_chain_map(uint32_t phyId, uint32_t c);
void phyDumpCalLuts_ravelx(phyInput *in, const uint8_t *calDumpReq);
/* The bandwidth class (0-4) of a bwCode. */
uint32_t cal_bw_class(uint32_t bwCode);
/* The board-data byte of the PHY at off, or -1 without a record. */
int32_t cal_bdf_byte(const phyInput *in, uint32_t off);

/* ---- the calibrations -------------------------------------------------- */
uint32_t phyCombinedCal_ravelx(phyInput *in, uint8_t *fdmtInput, uint8_t *saveArea);
uint32_t phyRxDCOCal_ravelx(phyInput *in, uint8_t *calInput, uint8_t *saveArea);
void phyTIAdcCal(phyInput *in, const uint8_t *cmd);
uint32_t phyNFCal(phyInput *in, uint8_t *req, uint8_t *res);
void phyNFCalLogStatus(phyInput *in);
void phyNFCalSetCtrlBits(phyInput *in, const uint8_t *req);
void phyNFCalRegAccess(phyInput *in, const uint8_t *req, uint8_t *res);
void phyNFCalReadResult(phyInput *in, const uint8_t *req, uint8_t *res);

/* Forgets the calibrations' static state (the TI-ADC done flag, the saved
 * parameters) as an image start leaves it. */
void phycal_forget(void);

/* Peak-detector calibration (kind 12): cmd byte 0 2 restores the chain of
 * byte 1 from the saved records cmd bytes 8-11 name, 16 saves it into the
 * buffer data bytes 4-7 name, anything else calibrates; 1 on success. */
uint32_t pkdet_cal_cmd_ravelx(phyInput *in, const uint8_t *cmd, uint8_t *data);
/* The detector threshold of a measured DCOC resolution (form 0 or 1). */
uint32_t pkdet_threshold(uint32_t form, uint32_t status, uint32_t dcocRes);
/* In firmware mode `mode` with SBS byte 0: the DCOC resolution mode field
 * (bits 25-26) of the chain's parameter register `reg` becomes `first` at
 * 2412, 2437, 2462 and 2472 MHz and `second` on every other channel. */
void pkdet_set_dcoc_mode(uint32_t mode, uint32_t sbs, uint32_t channel, uint32_t reg, uint32_t first, uint32_t second);

/* PA droop compensation commands (calibration kind 13). */
uint32_t phyPDCCal_ravelx(phyInput *in, uint8_t *calInput, uint8_t *third);
