/*
 * The host peer's reading of the image's PHY histograms: the receive rate
 * TLVs of HTT statistics types 10 (TLV 35) and 30 (TLV 103), decoded into
 * named counters and printed as readable lines ("rx phy HT: mcs 1=1 ...").
 *
 * The layout is the image's (its words in order, 32-bit little-endian):
 * TLV 35 the pdev field, invalid signalling, PPDUs per preamble type, OFDM
 * and CCK PPDUs per rate, MCS, NSS field and GI x MCS of HT, VHT, HE and
 * EHT, bandwidth of all six reception kinds, HE-LTF, STBC, LDPC,
 * beamforming, DCM and the HE multi-user counts; TLV 103 the EHT
 * multi-user counts, the uplink power reports and the last PPDU's pilot
 * EVM values.
 *
 * Callers: tests and wlanhost.  Nothing here trusts the image: a TLV
 * shorter than the words it reads is refused, never read past.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/htt_host.h"

namespace host {

constexpr uint16_t HTT_HOST_TAG_RX_RATE = 35;
constexpr uint16_t HTT_HOST_TAG_RX_RATE_EXT = 103;

/* Reception kinds: 0 OFDM, 1 CCK, 2 HT, 3 VHT, 4 HE, 5 EHT.  MCS, NSS and
 * GI are kept for kinds 2 to 5; GI columns 0.8, 0.4, 1.6, 3.2 us. */
struct htt_rx_phy_hist {
    uint32_t pdev = 0;
    uint32_t invalid = 0;
    uint32_t preamble[8] = {};  /* by the entry's preamble type (6 is EHT) */
    uint32_t ofdm_rate[8] = {}; /* 6, 9, 12, 18, 24, 36, 48, 54 Mbit/s */
    uint32_t cck_rate[4] = {};  /* 1, 2, 5.5, 11 Mbit/s */
    uint32_t mcs[6][16] = {};
    uint32_t nss[6][2] = {}; /* NSS field 0 (one stream) and 1 */
    uint32_t bw[6][5] = {};  /* 20 to 320 MHz */
    uint32_t gi_mcs[6][4][16] = {};
    uint32_t he_ltf[3] = {};
    uint32_t stbc_mcs[16] = {};
    uint32_t stbc = 0;
    uint32_t ldpc = 0;
    uint32_t bf_mcs[16] = {};
    uint32_t bf = 0;
    uint32_t dcm_mcs[16] = {};
    uint32_t he_mu_mimo = 0, he_mu_ofdma = 0;
    uint32_t he_mu_mcs[16] = {};
    uint32_t he_mu_ru[6] = {}; /* 26 to 996 tones */
    uint32_t ul_user_bad = 0;
};
/* TLV 35; false when it is another tag or shorter than 459 words. */
bool htt_rx_phy_rate_decode(const htt_stats_tlv &t, htt_rx_phy_hist &out);

struct htt_rx_phy_ext {
    uint32_t pdev = 0;
    uint32_t eht_mu_mcs[16] = {};
    uint32_t eht_mu_nss[8] = {};
    uint32_t eht_mu_bw[5] = {};
    uint32_t eht_mu_ru[16] = {};
    uint32_t eht_mu_ldpc = 0;
    uint32_t fdrssi[2][2] = {};           /* MU type 4, 5; other, EHT */
    uint8_t final_power[2][2][4][4] = {}; /* [MU type][kind][user][stream] */
    int8_t pilot[2][16] = {};             /* negated dB of the first 16 pilots */
    int8_t pilot_min[2] = {}, pilot_max[2] = {}, pilot_mean[2] = {};
    uint8_t pilot_streams = 0, pilot_pilots = 0;
    uint16_t pilot_symbols = 0, pilot_channel = 0;
    uint32_t pilot_drops[2] = {}; /* per MAC */
};
/* TLV 103; false when it is another tag or shorter than 80 words. */
bool htt_rx_phy_ext_decode(const htt_stats_tlv &t, htt_rx_phy_ext &out);

/* The readable lines of a TLV 35 or 103 (none for other tags): one line
 * per reception kind with counts, "rx phy HT: mcs 1=1 9=1; nss 1=1 2=1;
 * bw 20=1 40=1; gi 0.8=1 0.4=1" (only non-zero counts), then the PPDU
 * totals, the flags and the multi-user, power and pilot EVM lines. */
std::vector<std::string> htt_rx_phy_lines(const htt_stats_tlv &t);

}  // namespace host
