/*
 * The receive rate TLVs of HTT statistics types 10 and 30: decode and
 * readable lines (host/htt_host_rx_phy.h).
 */
#include "host/htt_host_rx_phy.h"

#include <cstdio>

namespace host {

namespace {

uint32_t rd32(const uint8_t *p)
{
    // Built byte by byte, so the result does not depend on the host's byte order or on alignment.
    // The casts come before the shifts because a uint8_t becomes an int, and a high byte shifted
    // by 24 could run into its sign bit.
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

/* Reads n words from payload word w on. */
void rd_words(const htt_stats_tlv &t, uint32_t w, uint32_t *out, uint32_t n)
{
    // There is no bounds check here: the caller must first have made sure that the value holds
    // words w to w + n - 1.
    for (uint32_t i = 0; i < n; i++)
        out[i] = rd32(t.value.data() + 4 * (w + i));
}

// Least lengths in words, one past the last word each decoder reads (458 and 79). A longer TLV is
// accepted and its tail ignored.
constexpr uint32_t RATE_WORDS = 459, EXT_WORDS = 80;
const char *const k_kind[6] = {"OFDM", "CCK", "HT", "VHT", "HE", "EHT"};
// Preamble types are not reception kinds: EHT is type 6 here but kind 5 in k_kind, so the two
// tables cannot stand in for each other.
const char *const k_pre[8] = {"OFDM", "CCK", "HT", "VHT", "HE", "type5", "EHT", "type7"};
const char *const k_ofdm[8] = {"6M", "9M", "12M", "18M", "24M", "36M", "48M", "54M"};
const char *const k_cck[4] = {"1M", "2M", "5.5M", "11M"};
const char *const k_bw[5] = {"20", "40", "80", "160", "320"};
const char *const k_gi[4] = {"0.8", "0.4", "1.6", "3.2"};
const char *const k_ltf[3] = {"1x", "2x", "4x"};
const char *const k_ru[6] = {"26", "52", "106", "242", "484", "996"};

/* "name a=1 b=2" of the non-zero counts (labels, or the index + base), or
 * "" when all are 0. */
std::string group(const char *name, const uint32_t *v, uint32_t n, const char *const *labels = nullptr,
                  uint32_t base = 0)
{
    // The counts {0, 3, 0, 1} under "mcs" give "mcs 1=3 3=1"; with base 1, {2, 0} under "nss"
    // gives "nss 1=2". A label table must have at least n entries.
    std::string s;
    for (uint32_t i = 0; i < n; i++) {
        if (v[i] == 0)
            continue;
        s += " " + (labels != nullptr ? std::string(labels[i]) : std::to_string(i + base)) + "=" + std::to_string(v[i]);
    }
    return s.empty() ? s : name + s;
}

/* Joins the non-empty groups with "; ". */
std::string join(const std::vector<std::string> &parts)
{
    // The separator is written only once something stands before it, so empty groups leave no
    // stray "; ".
    std::string s;
    for (const std::string &p : parts)
        if (!p.empty())
            s += (s.empty() ? "" : "; ") + p;
    return s;
}

uint32_t sum(const uint32_t *v, uint32_t n)
{
    // The total wraps at 32 bits, like the counters it adds.
    uint32_t t = 0;
    for (uint32_t i = 0; i < n; i++)
        t += v[i];
    return t;
}

void rate_lines(const htt_rx_phy_hist &h, std::vector<std::string> &out)
{
    // With an empty name the group begins with its own space, which is why the text before it ends
    // in a bare colon.
    std::string pre = group("", h.preamble, 8, k_pre);
    out.push_back("rx phy PPDUs:" + (pre.empty() ? std::string(" none") : pre) +
                  "; invalid=" + std::to_string(h.invalid) + " bad-user=" + std::to_string(h.ul_user_bad));
    for (uint32_t k = 0; k < 6; k++) {
        std::vector<std::string> parts;
        if (k == 0)
            parts.push_back(group("rate", h.ofdm_rate, 8, k_ofdm));
        else if (k == 1)
            parts.push_back(group("rate", h.cck_rate, 4, k_cck));
        else {
            // The GI counts are kept per MCS; each column is added up over its 16 MCS values, so 2
            // at MCS 1 and 1 at MCS 9 print as 3 for that GI.
            uint32_t nss[2] = {h.nss[k][0], h.nss[k][1]}, gi[4] = {};
            for (uint32_t g = 0; g < 4; g++)
                gi[g] = sum(h.gi_mcs[k][g], 16);
            parts.push_back(group("mcs", h.mcs[k], 16));
            parts.push_back(group("nss", nss, 2, nullptr, 1));
            parts.push_back(group("bw", h.bw[k], 5, k_bw));
            parts.push_back(group("gi", gi, 4, k_gi));
        }
        // The other kinds have added their bandwidth above, between NSS and GI.
        if (k < 2)
            parts.push_back(group("bw", h.bw[k], 5, k_bw));
        const std::string s = join(parts);
        // A kind without any count gets no line.
        if (!s.empty())
            out.push_back(std::string("rx phy ") + k_kind[k] + ": " + s);
    }
    // DCM has no total of its own in the TLV, unlike STBC, LDPC and beamforming, so it is added up
    // from its MCS counts.
    const uint32_t dcm = sum(h.dcm_mcs, 16);
    out.push_back("rx phy coding: " + join({group("he-ltf", h.he_ltf, 3, k_ltf),
                                            "stbc=" + std::to_string(h.stbc),
                                            "ldpc=" + std::to_string(h.ldpc),
                                            "beamformed=" + std::to_string(h.bf),
                                            "dcm=" + std::to_string(dcm)}));
    if (h.he_mu_mimo != 0 || sum(h.he_mu_mcs, 16) != 0 || sum(h.he_mu_ru, 6) != 0)
        out.push_back("rx phy HE MU: " +
                      join({"PPDUs=" + std::to_string(h.he_mu_mimo) + " ofdma=" + std::to_string(h.he_mu_ofdma),
                            group("mcs", h.he_mu_mcs, 16),
                            group("ru", h.he_mu_ru, 6, k_ru)}));
}

void ext_lines(const htt_rx_phy_ext &e, std::vector<std::string> &out)
{
    // Groups of zeros come back empty and LDPC is left out at 0, so eht is empty when nothing was
    // counted and the line says "none".
    const std::string eht = join({group("mcs", e.eht_mu_mcs, 16),
                                  group("nss", e.eht_mu_nss, 8, nullptr, 1),
                                  group("bw", e.eht_mu_bw, 5, k_bw),
                                  group("ru", e.eht_mu_ru, 16),
                                  e.eht_mu_ldpc != 0 ? "ldpc=" + std::to_string(e.eht_mu_ldpc) : ""});
    out.push_back("rx phy EHT MU: " + (eht.empty() ? std::string("none") : eht));
    out.push_back("rx phy power reports: mu-mimo=" + std::to_string(e.fdrssi[0][0]) + " (EHT " +
                  std::to_string(e.fdrssi[0][1]) + ") ofdma=" + std::to_string(e.fdrssi[1][0]) + " (EHT " +
                  std::to_string(e.fdrssi[1][1]) + ")");
    char b[160];
    snprintf(b,
             sizeof(b),
             "rx phy pilot evm: streams %u pilots %u symbols %u channel %u",
             e.pilot_streams,
             e.pilot_pilots,
             e.pilot_symbols,
             e.pilot_channel);
    std::string s = b;
    // The arrays hold two streams, while pilot_streams comes from the TLV and may be larger; the
    // line then still shows the full number but the values of two streams.
    for (uint32_t st = 0; st < 2 && st < e.pilot_streams; st++) {
        snprintf(b,
                 sizeof(b),
                 "; stream %u min %d max %d mean %d dB",
                 st,
                 e.pilot_min[st],
                 e.pilot_max[st],
                 e.pilot_mean[st]);
        s += b;
    }
    out.push_back(s + "; drops mac0=" + std::to_string(e.pilot_drops[0]) + " mac1=" + std::to_string(e.pilot_drops[1]));
}

}  // namespace

bool htt_rx_phy_rate_decode(const htt_stats_tlv &t, htt_rx_phy_hist &h)
{
    if (t.tag != HTT_HOST_TAG_RX_RATE || t.value.size() < 4 * RATE_WORDS)
        return false;
    // The reset matters when h is used again: the MCS, NSS and GI rows of kinds 0 and 1 are not
    // filled below and have to read 0.
    h = htt_rx_phy_hist{};
    h.pdev = rd32(t.value.data()) & 0xFFu;
    rd_words(t, 1, &h.invalid, 1);
    rd_words(t, 2, h.preamble, 8);
    rd_words(t, 10, h.ofdm_rate, 8);
    rd_words(t, 18, h.cck_rate, 4);
    // The TLV has four blocks for HT to EHT, stored as kinds 2 to 5. For HE, k is 2: its MCS
    // counts start at word 22 + 32 = 54, its NSS at 90, and its second GI column at 124 + 128 + 16
    // = 268.
    for (uint32_t k = 0; k < 4; k++) {
        rd_words(t, 22 + 16 * k, h.mcs[2 + k], 16);
        rd_words(t, 86 + 2 * k, h.nss[2 + k], 2);
        for (uint32_t g = 0; g < 4; g++)
            rd_words(t, 124 + 64 * k + 16 * g, h.gi_mcs[2 + k][g], 16);
    }
    // Bandwidth covers all six kinds, so k is the kind itself here: 6 * 5 words from 94 end just
    // before the GI block at 124.
    for (uint32_t k = 0; k < 6; k++)
        rd_words(t, 94 + 5 * k, h.bw[k], 5);
    // From here the fields follow one another, each starting where the one before ends: 380 + 3 =
    // 383, 383 + 16 = 399, and so on to word 458.
    rd_words(t, 380, h.he_ltf, 3);
    rd_words(t, 383, h.stbc_mcs, 16);
    rd_words(t, 399, &h.stbc, 1);
    rd_words(t, 400, &h.ldpc, 1);
    rd_words(t, 401, h.bf_mcs, 16);
    rd_words(t, 417, &h.bf, 1);
    rd_words(t, 418, h.dcm_mcs, 16);
    rd_words(t, 434, &h.he_mu_mimo, 1);
    rd_words(t, 435, &h.he_mu_ofdma, 1);
    rd_words(t, 436, h.he_mu_mcs, 16);
    rd_words(t, 452, h.he_mu_ru, 6);
    rd_words(t, 458, &h.ul_user_bad, 1);
    return true;
}

bool htt_rx_phy_ext_decode(const htt_stats_tlv &t, htt_rx_phy_ext &e)
{
    if (t.tag != HTT_HOST_TAG_RX_RATE_EXT || t.value.size() < 4 * EXT_WORDS)
        return false;
    e = htt_rx_phy_ext{};
    e.pdev = rd32(t.value.data()) & 0xFFu;
    rd_words(t, 1, e.eht_mu_mcs, 16);
    rd_words(t, 17, e.eht_mu_nss, 8);
    rd_words(t, 25, e.eht_mu_bw, 5);
    rd_words(t, 30, e.eht_mu_ru, 16);
    rd_words(t, 46, &e.eht_mu_ldpc, 1);
    // The four words fill the array row by row: word 48 goes to [0][1] and word 49 to [1][0].
    rd_words(t, 47, &e.fdrssi[0][0], 4);
    const uint8_t *p = t.value.data() + 4 * 51;
    // The bytes run with the stream fastest, then user, kind and MU type: byte 21 = 16 + 4 + 1
    // goes to [0][1][1][1]. The 64 bytes take 16 words, so the next field starts at word 67.
    for (uint32_t i = 0; i < 64; i++)
        (&e.final_power[0][0][0][0])[i] = p[i];
    p = t.value.data() + 4 * 67;
    // The cast brings back the sign: byte 0xEC becomes -20.
    for (uint32_t i = 0; i < 32; i++)
        (&e.pilot[0][0])[i] = (int8_t)p[i];
    // Past the pilots, p is at word 75. The 12 bytes read from there end at word 78, where the
    // drop counts start.
    p += 32;
    // The values are grouped by kind, not by stream: both minima, then both maxima, then both
    // means.
    for (uint32_t s = 0; s < 2; s++) {
        e.pilot_min[s] = (int8_t)p[s];
        e.pilot_max[s] = (int8_t)p[2 + s];
        e.pilot_mean[s] = (int8_t)p[4 + s];
    }
    e.pilot_streams = p[6];
    e.pilot_pilots = p[7];
    // Two bytes, low one first: 0x34, 0x12 gives 0x1234.
    e.pilot_symbols = (uint16_t)(p[8] | p[9] << 8);
    e.pilot_channel = (uint16_t)(p[10] | p[11] << 8);
    rd_words(t, 78, e.pilot_drops, 2);
    return true;
}

std::vector<std::string> htt_rx_phy_lines(const htt_stats_tlv &t)
{
    std::vector<std::string> out;
    htt_rx_phy_hist h;
    htt_rx_phy_ext e;
    // The tags differ, so at most one decoder accepts t; a TLV that is too short falls through
    // both and gives no lines.
    if (htt_rx_phy_rate_decode(t, h))
        rate_lines(h, out);
    else if (htt_rx_phy_ext_decode(t, e))
        ext_lines(e, out);
    return out;
}

}  // namespace host
