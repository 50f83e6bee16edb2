/*
 * Per-packet transmit power: for a rate about to be sent, the power each
 * chain may use, from the rate's target power lowered by the CTL limit,
 * the regulatory limit, the non-HT offset and the power-save reduction,
 * then replaced by a debug override when one is active.  Also the
 * regulatory step alone, the maximum power of the transmit chain mask and
 * the debug dump of a rate index.
 *
 * Runs on the MAC's transmit path; the state is the PHY/RF layer's and is
 * kept per PHY.  Powers are signed quarter dB.
 */
#pragma once

#include <cstdint>

#include "phy/tpc/phyrf_tpc_trx.h"
#include "phy/wal_rate.h"

struct phyrf_phy_ctx;

/* Configuration flags of the WHAL that skip the CTL and regulatory steps. */
#define PHYRF_TPC_CFG_SKIP_LIMITS 0x50u
#define PHYRF_TPC_FLAG_DUMP (1u << 2)
#define PHYRF_TPC_FLAG_HM (1u << 9)
/* The regulatory result's floor. */
#define PHYRF_TPC_REG_FLOOR (-40)

/* The TPC configuration of a PHY, per chain index (number of chains - 1). */
struct phyrf_tpc_config {
    int16_t maxRegAllowedPower[PHYRF_TPC_CHAINS];
    int16_t maxRegAllowedPower6GEIRP[PHYRF_TPC_CHAINS];
    int16_t maxRegOnlyAllowedPower[PHYRF_TPC_CHAINS];
    int16_t minPSD[PHYRF_TPC_CHAINS];
    int16_t regLowerBound[PHYRF_TPC_CHAINS];
    uint8_t isCTLMax;
    uint8_t use6GEirpOnce;
    uint8_t cfgLog; /* the iwconfig log texts on; the non-HT offset skipped */
    uint8_t userAllowedPowerOn;
    int16_t userAllowedPower;
};

/* The regulatory power information of the current channel. */
struct phyrf_reg_pwr_info {
    int16_t eirp_power;
    int16_t psd;
    int16_t antGain6G;
    uint8_t psdFlag;    /* the channel is a PSD channel */
    uint8_t psdEnabled; /* PSD in use on the PHY */
    uint32_t psdMask;
};

/* The debug override: a negative flag word replaces every chain's power. */
struct phyrf_tpc_override {
    int32_t flag;
    int16_t power[PHYRF_TPC_CHAINS];
};

/* The transmit-power scaling of the TPC layer: direct, 4 x setting; else
 * settings 1 to 5 take 4 x their table value. */
struct phyrf_tpc_scaling {
    uint8_t direct;
    uint8_t setting;
    uint8_t table[6];
};

/* The per-PHY state the per-packet power reads. */
struct phyrf_tpc_pkt_state {
    phyrf_tpc_config cfg;
    phyrf_reg_pwr_info reg;
    phyrf_tpc_override ovr;
    phyrf_tpc_scaling scale;
    uint32_t flags;          /* TPC debug flags: bit 2 dump, bit 9 health monitor */
    uint16_t dumpLo, dumpHi; /* rate indices dumped */
    uint8_t dumpOn;          /* the dump bit of the debug record */
    uint16_t chanMhz;        /* the channel recorded at the first packet */
    uint8_t computingMax;    /* GetTpcMaxTxPwr is running */
    uint8_t lastGlut;        /* the CTL step's latest GLUT index */
    int16_t step[4][2];      /* chains 0 and 1 after target, CTL, regulatory and the last step */
};
phyrf_tpc_pkt_state *phyrf_tpc_pkt_state_get(phyrf_phy_ctx *phy);
/* Lays the state of every PHY afresh (attach; tests). */
void phyrf_tpc_pkt_reset(void);

/* ---- the per-packet power's packet-log record ------------------------------ */

/* Category 29, sub-type 1, 132 bytes, little-endian: byte 0 = 0, bytes 1-2
 * the CTL step's latest GLUT index; chains 0 and 1 (16 bits each) after
 * the target step at 4, the CTL step at 8, the regulatory step at 12 and
 * the last step at 20; rcFlags at 88; rtIdx, rate code and scaled power at
 * 92 (8, 8, 16 bits); chains, streams and MCS at 96 (8, 8, 5 bits); rtIdx
 * and the channel's MHz at 100 (16, 16); segment 1's centre and the phy
 * mode at 104 (16, 16); the transmit mode in byte 111; the 6 GHz power
 * mode << 8 at 112.  Other bytes 0. */
#define PHYRF_TPC_PKTLOG_CATEGORY 29u
#define PHYRF_TPC_PKTLOG_SUBTYPE 1u
#define PHYRF_TPC_PKTLOG_BYTES 132u
/* The packet log's event class of the record. */
#define PHYRF_TPC_PKTLOG_CLASS 2u
/* The host packet log as the WAL registers it at attach: whether it takes
 * a class, the reserve of a record's room and its commit. */
struct phyrf_tpc_pktlog_ops {
    bool (*class_on)(uint32_t event_class);
    uint32_t (*reserve)(void **data, uint32_t type, uint32_t length);
    void (*commit)(void **data, uint32_t type, uint32_t length, uint32_t reserved, uint32_t subtype, uint32_t mac_id);
};
/* Null: no record is made. */
void phyrf_tpc_pktlog_register(const phyrf_tpc_pktlog_ops *ops);

/* Fills pwr[0..nChains-1] (at most PHYRF_TPC_CHAINS) with the power per
 * chain of rtIdx and returns chain 0's.  A null phy is PHY 0's. */
int16_t GetRateTPCPerChain(phyrf_phy_ctx *phy, const wal_rate_tbl *tbl, uint32_t rtIdx, uint32_t rcFlags,
                           uint32_t txMode, int16_t *pwr, uint32_t nChains, uint32_t whalCfg);

struct phyrf_reg_pwr_in {
    phyrf_phy_ctx *phy;
    uint32_t rcFlags;
    uint32_t nChains;
    uint32_t flags; /* bit 0: the regulatory-only limit */
    int16_t scaledPower;
};
#define PHYRF_REG_PWR_ONLY 1u
struct phyrf_reg_pwr_out {
    int16_t *pwr;  /* nChains powers, lowered in place */
    int16_t limit; /* the limit applied */
};
/* Lowers each of the nChains powers to the regulatory limit of the
 * packet's chain count (the chains of the rcFlags chain mask, or nChains
 * when the mask has none); a null record is an assertion failure. */
void GetRegulatoryPwrPerChain(const phyrf_reg_pwr_in *in, phyrf_reg_pwr_out *out);
/* The 6 GHz client variant: each chain takes the user-allowed power. */
void phyrf_bdf_UserAllowedPower(const phyrf_reg_pwr_in *in, phyrf_reg_pwr_out *out);

/* Maximum power of the PHY's transmit chain mask at mhz, in half dB. */
uint16_t GetTpcMaxTxPwr(phyrf_phy_ctx *phy, uint32_t mhz);

/* Logs the kind of rate rtIdx is. */
void phyrf_bdf_DumpRateIdx(const wal_rate_tbl *tbl, uint32_t rtIdx);
