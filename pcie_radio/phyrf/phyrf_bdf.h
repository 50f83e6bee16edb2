/*
 * The board-data side of the PHY attach of the PCIe-radio image: the
 * radio's SAR-limit state and board-data checksum, the PHY handle check,
 * and the ftmIf board-data operations the MAC layer's attach runs in its
 * order.  The board-data component answers the FEM/LNA mode, which picks
 * the PHY table set; every operation is kept in a short journal (its
 * command id) that the attach's callers can read back.
 */
#pragma once

#include <cstdint>

#include "pcie_radio/phyrf/phyrf_ctx.h"

/* Command ids of the board-data operations, in the journal. */
enum phyrf_bdf_op : uint32_t {
    PHYRF_BDF_INIT = 0x11A00u,
    PHYRF_BDF_FAKE = 0x11A01u,
    PHYRF_BDF_FEM_LNA = 0x11A02u,
    PHYRF_BDF_CAL_INFO = 0x11A03u,
    PHYRF_BDF_NF_MAX_CCA = 0x11A04u,
    PHYRF_BDF_11ACC = 0x11ACCu,
    PHYRF_BDF_11A7B = 0x11A7Bu,
    PHYRF_BDF_11A92 = 0x11A92u,
    PHYRF_BDF_11A4A = 0x11A4Au,
    PHYRF_BDF_CHECKSUM = 0x11AFFu,
};
constexpr uint32_t PHYRF_BDF_JOURNAL = 16u;

struct phyrf_bdf_state {
    uint32_t sar_active; /* a SAR limit set is active */
    uint32_t fem_lna;    /* the FEM/LNA mode the board data names */
    int32_t nf_max_cca;  /* the noise floor's maximum CCA power, dBm */
    uint32_t crc_bad;    /* the board data's checksum does not match */
    uint32_t ops;        /* operations run (the journal keeps the first 16) */
    uint32_t journal[PHYRF_BDF_JOURNAL];
};
extern phyrf_bdf_state phyrf_bdf;

uint32_t phyrf_bdf_SarLimitActive(void);
/* 0 when the checksum matches; else logs "error in BDF CRC sum" and
 * returns -1. */
int32_t phyrf_bdf_BdfCheckSum(void);
/* Prepares PHY phy_id's record and returns it (null for an id without
 * one). */
phyrf_phy_ctx *phyrf_init_GetHandle(uint32_t phy_id);

void ftmIf_BdfBdfInit(void);
uint32_t ftmIf_BdfGetFakeBdf(void);
uint32_t ftmIf_BdfGetFemLnaMode(void);
uint32_t ftmIf_BdfGetCalInfo(void);
int32_t ftmIf_BdfGetNFMaxCCAPwr(void);
void ftmIf_BdfCmd_11ACC(void);
void ftmIf_BdfCmd_11A7B(void);
void ftmIf_BdfCmd_11A92(void);
void ftmIf_BdfCmdSel_11A4A(void);

/* Clears the state and the journal (start-up and tests). */
void phyrf_bdf_reset(void);
