/*
 * The PHY of a frame the hardware scheduler model sent, as the air's
 * AIR_TX report carries it, and the radiotap header (link type 127) that
 * the model's capture and the host peer's --pcap put in front of a frame.
 *
 * Both sides of the host link use these: the model packs the PHY into the
 * report's second rate word (bit 31 marks a scheduler frame) and writes its
 * own capture; the host peer unpacks the word and writes the same capture.
 * Pure functions, no state.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hostlink {

/* preamble: 0 OFDM, 1 CCK, 2 HT, 3 VHT, 4 HE, 5 EHT; mcs as the rate code
 * carries it (OFDM and CCK: the rate's code order); nss 1 to 8; bw 0 20 MHz
 * to 4 320 MHz; gi 0 0.8 µs, 1 0.4 µs, 2 1.6 µs, 3 3.2 µs. */
constexpr uint8_t AIR_PREAMBLE_HT = 2; /* the first preamble whose rates are MCSs */
struct air_phy {
    uint8_t preamble = 0;
    uint8_t mcs = 0;
    uint8_t nss = 1;
    uint8_t bw = 0;
    uint8_t gi = 0;
    bool ampdu = false;      /* the frame is a subframe of an A-MPDU */
    bool ampdu_last = false; /* and its last one */
    bool beamformed = false; /* steered by the receiver's channel vectors (radiotap HE TxBF) */
    /* The chains a transmitted PPDU went out on (bit k chain k; 0 not
     * known): radiotap carries an antenna namespace per chain. */
    uint8_t tx_chains = 0;
    /* The PPDU's transmit power (radiotap dBm TX power) when known. */
    bool tx_power_known = false;
    int8_t tx_power_dbm = 0;
    /* A user's frame of a downlink HE or EHT multi-user (OFDMA) PPDU: the
     * user's RU (ru_size 0 26 tones, 1 52, 2 106, 3 242, 4 484, 5 996,
     * 6 2x996, and for EHT 7 4x996, 8 52+26, 9 106+26; ru_offset its index
     * among the RUs of that size in the PPDU's band) and the PPDU's
     * signalling common field (HE-SIG-B, or EHT-SIG with eht_sig): one RU
     * allocation subfield per 20 MHz channel from the lowest (n_sub of
     * them; the low eight bits in sub, bit 8 as bit k of sub_hi), the
     * centre 26-tone RU bits (bit 0 the lower 80 MHz, bit 1 the upper) and
     * the signalling MCS. */
    bool mu = false;
    uint8_t ru_size = 0;
    uint8_t ru_offset = 0;
    uint8_t n_sub = 0;
    uint8_t sub[8] = {};
    uint8_t centre26 = 0;
    uint8_t sig_mcs = 0;
    uint8_t sub_hi = 0;
    bool eht_sig = false;
};

/* Second rate word of a scheduler frame's report: bit 31 set, bits 0-7 the
 * legacy rate in 500 kbit/s (0 for HT and later), 8-10 preamble, 11-15
 * MCS, 16-18 NSS - 1, 19-21 bandwidth, 22-23 GI, bit 24 A-MPDU, bit 25 its
 * last subframe. */
constexpr uint32_t AIR_PHY_SCHED = 1u << 31;
uint32_t air_phy_word(const air_phy &phy);
air_phy air_phy_of(uint32_t word);
/* Bit 26 of the word: the report carries the MU block (AIR_PHY_MU_BYTES,
 * after the TSF, before the frame): RU size, RU offset, subfield count,
 * centre 26-tone bits, signalling MCS, the subfields' bits 8 (sub_hi),
 * a flag byte (bit 0 EHT-SIG), a zero byte, eight subfields. */
constexpr uint32_t AIR_PHY_MU = 1u << 26;
/* Bit 27 of the word: the PPDU is beamformed. */
constexpr uint32_t AIR_PHY_TXBF = 1u << 27;
/* Bit 28 of the word: the report carries one byte of the chains the PPDU
 * went out on (air_phy's tx_chains), after the MU block or the TSF. */
constexpr uint32_t AIR_PHY_CHAINS = 1u << 28;
constexpr size_t AIR_PHY_MU_BYTES = 16;
void air_phy_mu_pack(const air_phy &phy, uint8_t out[AIR_PHY_MU_BYTES]);
/* Fills phy's MU fields (mu set) from a packed block; a count above 8
 * keeps 8. */
void air_phy_mu_unpack(const uint8_t in[AIR_PHY_MU_BYTES], air_phy *phy);
/* Airtime of a frame of len bytes (its FCS not counted) at the PHY phy
 * (null: the lowest rate of the band, 1 Mbit/s CCK below 3 GHz, 6 Mbit/s
 * OFDM above): preamble and header, then the symbols of the SERVICE
 * field, the frame with its FCS and the tail, at the MCS's data rate for
 * HT and later (the 0.8 µs guard interval's). */
uint32_t air_airtime_us(size_t len, uint32_t mhz, const air_phy *phy);
/* The preamble and header part of that airtime. */
uint32_t air_preamble_us(uint32_t mhz, const air_phy *phy);
/* The legacy rate of an OFDM or CCK PHY in 500 kbit/s; 0 for the others. */
uint8_t air_phy_rate_500k(const air_phy &phy);

/* The radiotap header of one frame: TSFT (tsf), Flags (no FCS carried),
 * Rate (legacy frames), Channel; dBm TX power when the PHY knows it; for a
 * scheduler frame also MCS (HT),
 * A-MPDU status (with reference ampdu_ref), VHT or HE.  An HE MU user's
 * frame has HE format MU with its RU (data bandwidth/RU allocation and RU
 * allocation offset) and the HE-MU field: the SIG-B MCS, the bandwidth,
 * each content channel's RU allocation subfields (channel 1 those of the
 * odd 20 MHz channels counting from 1, channel 2 the even ones) and the
 * centre 26-tone RU bits.  An EHT frame carries no rate field of the
 * fixed ones.  An EHT MU user's frame has U-SIG and EHT after them as
 * radiotap TLVs (present bit 28; types 33 and 34, each padded to four
 * bytes).  U-SIG: PHY version EHT, the bandwidth (0 20 MHz to 4 the first
 * 320 MHz channelisation), downlink, and of U-SIG-2 the PPDU type DL
 * OFDMA, the validate bits, no puncturing and the EHT-SIG MCS.  EHT: the
 * guard interval, the user's RU/MRU size and index, the RU allocation
 * subfields of 20 MHz channels 0 to 7 (content channel 1 takes channels
 * 0, 2, 4, 6 in its slots 1-1, 1-2, 2-1, 2-2; content channel 2 channels
 * 1, 3, 5, 7), and one user field with the MCS and streams.  phy null: a
 * frame of the hand-off port, at the band's lowest rate (1 Mbit/s CCK
 * below 3 GHz, 6 Mbit/s OFDM above). */
std::vector<uint8_t> air_radiotap(uint64_t tsf, uint32_t mhz, const air_phy *phy, uint32_t ampdu_ref);

/* What a radio reports of a frame it received: the combined signal, each
 * chain's (dBm; -128 where it has none), the noise floor, and an FCS that
 * failed.  The radiotap header of such a frame also has Antenna signal
 * and Antenna noise in its first namespace (the combined signal), one
 * more radiotap namespace per chain with a reading (its Antenna signal
 * and Antenna index), and the bad-FCS flag when the FCS failed.  Chains
 * are left out of a header with TLVs. */
struct air_rx_report {
    int8_t signal = -128;
    int8_t chain[4] = {-128, -128, -128, -128};
    int8_t noise = -128;
    bool bad_fcs = false;
};
std::vector<uint8_t> air_radiotap(uint64_t tsf, uint32_t mhz, const air_phy *phy, uint32_t ampdu_ref,
                                  const air_rx_report *rx);

/* The PHY signalling of a PPDU the air delivers to a MAC, as a captured
 * frame's radiotap fields give it (or a test sets it).  preamble as in
 * air_phy; mcs: OFDM the RATE field's code order (48, 24, 12, 6, 54, 36,
 * 18, 9 Mbit/s), CCK 0-3 for 1, 2, 5.5, 11 Mbit/s, HT the HT-SIG MCS
 * index (0-31, streams included), VHT and HE the data MCS; nss 1 to 8; bw
 * 0 20 MHz to 4 320 MHz; gi as in air_phy; he_format 0 SU, 1 extended-range
 * SU, 2 multi-user, 3 trigger-based; he_ltf 0 1x, 1 2x, 2 4x. */
struct air_rx_phy {
    uint8_t preamble = 0;
    uint8_t mcs = 0;
    uint8_t nss = 1;
    uint8_t bw = 0;
    uint8_t gi = 0;
    uint8_t he_format = 0;
    uint8_t he_ltf = 0;
    uint8_t group_id = 0;
    bool short_preamble = false;
    bool stbc = false;
    bool ldpc = false;
    bool dcm = false;
    bool beamformed = false;
    bool ampdu = false;
    bool fcs = false;     /* the captured frame ends with its FCS (not carried on the link) */
    bool bad_fcs = false; /* the frame failed its FCS check (radiotap Flags 0x40) */
    /* The punctured-channel indication of a non-OFDMA EHT PPDU's U-SIG
     * (0 to 24; 0 no puncturing), when punct_known. */
    uint8_t punct = 0;
    bool punct_known = false;
};
/* The PHY of a received PPDU in the form a transmitted one's radiotap
 * header takes (air_radiotap): CCK's rate order turned to air_phy's, an
 * HT MCS index split into MCS and streams. */
air_phy air_phy_of_rx(const air_rx_phy &phy);
/* The occupied 20 MHz subchannels (bit 0 the lowest) of a non-OFDMA EHT
 * PPDU of bandwidth bw (2 80 MHz, 3 160 MHz, 4 320 MHz) whose U-SIG
 * carries punctured-channel indication index: 4, 8 or 16 bits; 0 for an
 * index the bandwidth does not define, or another bandwidth. */
uint16_t air_usig_punct_occupied(uint32_t bw, uint32_t index);
/* Bytes of air_rx_phy packed for the host link (AIR_SEND_PHY): byte 9
 * the punctured-channel indication, bit 7 when it is known. */
constexpr size_t AIR_RX_PHY_BYTES = 12;
void air_rx_phy_pack(const air_rx_phy &phy, uint8_t out[AIR_RX_PHY_BYTES]);
air_rx_phy air_rx_phy_unpack(const uint8_t in[AIR_RX_PHY_BYTES]);

/* Reads the radiotap header at the front of a captured frame (n bytes):
 * its length, the channel's MHz (0 without a Channel field) and the PHY of
 * its Rate, Channel, MCS, A-MPDU, VHT and HE fields.  A legacy rate that
 * is neither an OFDM nor a CCK rate gives OFDM with mcs 0xFF; fields
 * after one this reader does not know (the namespaces, the vendor fields)
 * are not read.  The U-SIG and EHT TLVs give an EHT PHY (the bandwidth;
 * the guard interval; the MCS and streams of the first user field;
 * he_format 2 for a DL OFDMA PPDU; the punctured-channel indication of
 * a non-OFDMA one, U-SIG-2 B3-B7, when its mask covers them).  False when the header does not fit in n bytes or is not
 * version 0. */
bool air_radiotap_parse(const uint8_t *p, size_t n, air_rx_phy *phy, uint32_t *mhz, size_t *hdr_len);

/* The signals a radiotap header gives (dBm; -128 where it gives none):
 * the combined antenna signal of its first radiotap namespace, and each
 * antenna's (0-3) from the later radiotap namespaces that carry an
 * Antenna and an antenna-signal field.  Reading stops at a vendor
 * namespace or a field this reader does not know.  False when the header
 * gives no signal or does not fit in n bytes. */
struct air_rx_signals {
    int8_t combined = -128;
    int8_t chain[4] = {-128, -128, -128, -128};
};
bool air_radiotap_signals(const uint8_t *p, size_t n, air_rx_signals *out);

}  // namespace hostlink
