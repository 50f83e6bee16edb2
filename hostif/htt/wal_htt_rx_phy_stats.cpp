/*
 * The soc's PHY histograms in the receive rate statistics: the receive PHY
 * decode (wal_rx_phy_decode.cpp) counts every PPDU by preamble, rate, MCS,
 * streams, bandwidth and GI into the soc's receive counters; the producers
 * of types 10 and 30 copy them into their TLVs here, and the two types'
 * resets clear what each reports.
 *
 * The soc keeps one set of histograms for all its pdevs, so every pdev's
 * reply carries the same counters after its own pdev field.  Every counter
 * is a 32-bit little-endian word, written byte by byte.
 *
 * TLV 35 (type 10, 1984 payload bytes), by payload word:
 *   0 the pdev field;  1 invalid signalling;  2-9 PPDUs per preamble type
 *   0-7 of the first user entry;  10-17 OFDM PPDUs per rate, ascending 6, 9,
 *   12, 18, 24, 36, 48, 54 Mbit/s;  18-21 CCK PPDUs at 1, 2, 5.5, 11
 *   Mbit/s;  22-85 per MCS 0-15 of HT, VHT, HE and EHT (16 words a kind);
 *   86-93 per NSS field 0-1 of the same four kinds;  94-123 per bandwidth
 *   20-320 MHz of OFDM, CCK, HT, VHT, HE, EHT (5 words a kind);  124-379 per
 *   GI column (0.8, 0.4, 1.6, 3.2 us) and MCS of HT, VHT, HE, EHT (64 words a
 *   kind, 16 a column);  380-382 HE-LTF 1x, 2x, 4x;  383-398 STBC per MCS,
 *   399 STBC;  400 LDPC;  401-416 beamformed per MCS, 417 beamformed;
 *   418-433 DCM per MCS;  434 HE multi-user PPDUs with a MU-MIMO user
 *   field, 435 those with user 0's statistics bits;  436-451 HE multi-user
 *   per MCS;  452-457 HE multi-user per RU of 26, 52, 106, 242, 484, 996
 *   tones;  458 user entries and reports naming a user of 4 or more;  the
 *   rest 0.
 *
 * TLV 103 (type 30, 1096 payload bytes), by payload word:
 *   0 the pdev field;  1-16 EHT multi-user per MCS;  17-24 per NSS field
 *   0-7;  25-29 per bandwidth;  30-45 per RU size index;  46 EHT
 *   multi-user LDPC;  47-50 power reports of MU type 4 (other, EHT) and 5
 *   (other, EHT);  51-66 the final power values as bytes [MU type 4, 5]
 *   [other, EHT][user 0-3][stream 0-3];  67-77 the last PPDU's pilot EVM
 *   area (44 bytes: the negated dB of the first 16 pilots of streams 0 and
 *   1, per stream minimum, maximum and mean, streams, pilots, data symbols
 *   and channel as 16-bit words);  78-79 pilot EVM records dropped for want
 *   of a packet-log buffer on MAC 0 and MAC 1;  the rest 0.
 *
 * Runs on "WLAN_HIF" with the producer; the counters are read without a
 * lock while "WLAN BE" counts, so a reply is a snapshot.
 */
#include <cstring>

#include "hostif/htt/wal_htt_stats.h"
#include "types/le_bytes.h"
#include "wal/wal_rx_phy_decode.h"
#include "wal/wal_rx_status.h"

namespace {

using le::wr32;

/* n counters from word w of the payload on. */
void words(uint8_t *payload, uint32_t w, const uint32_t *src, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++)
        wr32(payload + 4 * (w + i), src[i]);
}

/* The first kind with MCS, NSS and GI counts: HT (reception kind 2). */
constexpr uint32_t FIRST_RATE_KIND = 2;
constexpr uint32_t RATE_KINDS = WAL_RX_PHY_KINDS - FIRST_RATE_KIND;

wal_rx_phy_stats &phy() { return wal_rx_soc_status_stats_get()->phy; }

}  // namespace

void wal_htt_rx_phy_rate_fill(uint8_t *payload)
{
    const wal_rx_phy_stats &s = phy();
    wr32(payload + 4 * 1, s.invalid);
    words(payload, 2, s.preamble, 8);
    words(payload, 10, s.ofdm_rate, 8);
    words(payload, 18, s.cck_rate, 4);
    for (uint32_t k = 0; k < RATE_KINDS; k++) {
        words(payload, 22 + 16 * k, s.mcs[FIRST_RATE_KIND + k], 16);
        words(payload, 86 + 2 * k, s.nss[FIRST_RATE_KIND + k], 2);
        for (uint32_t g = 0; g < 4; g++)
            words(payload, 124 + 64 * k + 16 * g, s.gi_mcs[FIRST_RATE_KIND + k][g], 16);
    }
    for (uint32_t k = 0; k < WAL_RX_PHY_KINDS; k++)
        words(payload, 94 + 5 * k, s.bw[k], 5);
    words(payload, 380, s.he_ltf, 3);
    words(payload, 383, s.stbc_mcs, 16);
    wr32(payload + 4 * 399, s.stbc);
    wr32(payload + 4 * 400, s.ldpc);
    words(payload, 401, s.bf_mcs, 16);
    wr32(payload + 4 * 417, s.bf);
    words(payload, 418, s.dcm_mcs, 16);
    wr32(payload + 4 * 434, s.he_mu_mimo);
    wr32(payload + 4 * 435, s.he_mu_ofdma);
    words(payload, 436, s.he_mu_mcs, 16);
    words(payload, 452, s.he_mu_ru, 6);
    wr32(payload + 4 * 458, s.ul_user_bad);
}

void wal_htt_rx_phy_ext_fill(uint8_t *payload)
{
    const wal_rx_phy_stats &s = phy();
    words(payload, 1, s.eht_mu_mcs, 16);
    words(payload, 17, s.eht_mu_nss, 8);
    words(payload, 25, s.eht_mu_bw, 5);
    words(payload, 30, s.eht_mu_ru, 16);
    wr32(payload + 4 * 46, s.eht_mu_ldpc);
    words(payload, 47, &s.fdrssi[0][0], 4);
    memcpy(payload + 4 * 51, s.final_power, sizeof(s.final_power));
    const wal_rx_pilot_evm &e = s.pilot_evm;
    uint8_t *p = payload + 4 * 67;
    memcpy(p, e.pilot, sizeof(e.pilot));
    p += sizeof(e.pilot);
    memcpy(p, e.min_db, 2);
    memcpy(p + 2, e.max_db, 2);
    memcpy(p + 4, e.mean_db, 2);
    p[6] = e.streams;
    p[7] = e.pilots;
    p[8] = (uint8_t)e.data_symbols;
    p[9] = (uint8_t)(e.data_symbols >> 8);
    p[10] = (uint8_t)e.channel;
    p[11] = (uint8_t)(e.channel >> 8);
    words(payload, 78, s.pilot_evm_drops, 2);
}

void wal_htt_rx_phy_rate_reset(void)
{
    wal_rx_phy_stats &s = phy();
    s.invalid = 0;
    memset(s.preamble, 0, sizeof(s.preamble));
    memset(s.ofdm_rate, 0, sizeof(s.ofdm_rate));
    memset(s.cck_rate, 0, sizeof(s.cck_rate));
    memset(s.mcs, 0, sizeof(s.mcs));
    memset(s.nss, 0, sizeof(s.nss));
    memset(s.bw, 0, sizeof(s.bw));
    memset(s.gi_mcs, 0, sizeof(s.gi_mcs));
    memset(s.he_ltf, 0, sizeof(s.he_ltf));
    memset(s.stbc_mcs, 0, sizeof(s.stbc_mcs));
    s.stbc = 0;
    s.ldpc = 0;
    memset(s.bf_mcs, 0, sizeof(s.bf_mcs));
    s.bf = 0;
    memset(s.dcm_mcs, 0, sizeof(s.dcm_mcs));
    s.he_mu_mimo = 0;
    s.he_mu_ofdma = 0;
    memset(s.he_mu_mcs, 0, sizeof(s.he_mu_mcs));
    memset(s.he_mu_ru, 0, sizeof(s.he_mu_ru));
    s.ul_user_bad = 0;
}

void wal_htt_rx_phy_ext_reset(void)
{
    wal_rx_phy_stats &s = phy();
    memset(s.eht_mu_mcs, 0, sizeof(s.eht_mu_mcs));
    memset(s.eht_mu_nss, 0, sizeof(s.eht_mu_nss));
    memset(s.eht_mu_bw, 0, sizeof(s.eht_mu_bw));
    memset(s.eht_mu_ru, 0, sizeof(s.eht_mu_ru));
    s.eht_mu_ldpc = 0;
    memset(s.fdrssi, 0, sizeof(s.fdrssi));
    memset(s.final_power, 0, sizeof(s.final_power));
    memset(&s.pilot_evm, 0, sizeof(s.pilot_evm));
    memset(s.pilot_evm_drops, 0, sizeof(s.pilot_evm_drops));
}
