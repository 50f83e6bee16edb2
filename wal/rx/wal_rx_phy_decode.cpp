/*
 * The PHY decode of a received PPDU.  See wal_rx_phy_decode.h.
 */
#include "wal/wal_rx_phy_decode.h"

#include <cstring>

#include "chips/int/rx_status_tlv.h"
#include "hostif/pktlog/pktlog.h"
#include "platform/log/wlan_log.h"
#include "types/le_bytes.h"
#include "wal/wal_pdev.h"
#include "wal/wal_rate.h"
#include "wal/wal_rc_peer.h"
#include "wal/wal_rx_evm.h"
#include "wal/wal_rx_status.h"
#include "wal/wal_soc.h"
#include "whal/whal_recv_tlv.h"

#define PHY_LOG_MODULE 5u
#define PHY_LOG_INFO 2u
#define PHY_LOG_WARN 1u
#define L_UL_COMMON 16u
#define L_PILOT_EVM 264u
/* Preamble types of the user-information entry. */
#define PT_OFDM 0u
#define PT_CCK 1u
#define PT_HT 2u
#define PT_VHT 3u
#define PT_HE 4u
#define PT_EHT 6u
#define PT_NONE 255u
#define FMT_SU 0u
#define FMT_MU 2u
#define FMT_TB 5u
/* PHY flag bits written here. */
#define PF_HT_AGGR (1u << 4)
#define PF_HE_ER (1u << 5)
#define PF_BF (1u << 6)
#define PF_VHT_MU (3u << 2)
#define PF_SGI (1u << 7)
#define PF_STBC (1u << 9)
#define PF_LDPC (1u << 10)
#define MU_TYPE_MIMO 4u
#define MU_TYPE_OFDMA 5u
/* The packet log's pilot EVM record: event 29, 48 bytes. */
#define PILOT_EVM_PKTLOG_EVENT 29u
#define PILOT_EVM_PKTLOG_BYTES 48u
#define LOG_MASK_SUMMARY (1u << 1)
#define LOG_MASK_PILOT_WARN (1u << 3)

static wal_rx_phy_snapshot g_snap;

wal_rx_phy_snapshot *wal_rx_phy_snapshot_get(void) { return &g_snap; }

namespace {

using le::rd16;
using le::rd32;
uint32_t tag_of(uint32_t h) { return (h >> RX_TLV_HDR_TAG_SHIFT) & RX_TLV_HDR_TAG_MASK; }
uint32_t len_of(uint32_t h) { return (h >> RX_TLV_HDR_LEN_SHIFT) & RX_TLV_HDR_LEN_MASK; }
uint32_t align8(uint32_t n) { return (n + 7u) & ~7u; }

wal_rx_phy_stats &st() { return wal_rx_soc_status_stats_get()->phy; }

/* A TLV of the PPDU's buffer with a value of len bytes (or any length):
 * through whal_recv_tlv_find, then among the nested TLVs of the container,
 * which the search does not enter.  *out_len gets the value's length. */
const uint8_t *tlv_find(const uint8_t *buf, uint32_t tag, uint32_t len, uint32_t *out_len = nullptr)
{
    if (buf == nullptr)
        return nullptr;
    const uint8_t *v = whal_recv_tlv_find(buf, tag, len);
    if (v != nullptr && v >= buf + 8) {
        if (out_len != nullptr)
            *out_len = len_of(rd32(v - 8));
        return v;
    }
    uint32_t pos = 0;
    while (pos + 8u <= WHAL_RECV_STATUS_BUF_LEN) {
        const uint32_t h = rd32(buf + pos), t = tag_of(h), l = len_of(h);
        const uint32_t next = pos + 8u + align8(l);
        if (t == 0 || t == RX_TLV_PPDU_END || next > WHAL_RECV_STATUS_BUF_LEN)
            return nullptr;
        if (t == RX_TLV_PPDU_END_CONT && l > 8u) {
            for (uint32_t q = pos + 16u; q + 8u <= pos + 8u + l;) {
                const uint32_t nh = rd32(buf + q), nt = tag_of(nh), nl = len_of(nh);
                if (nt == 0 || q + 8u + nl > pos + 8u + l)
                    break;
                if (nt == tag && (nl == len || len == WHAL_RECV_TLV_ANY_LEN)) {
                    if (out_len != nullptr)
                        *out_len = nl;
                    return buf + q + 8u;
                }
                q += 8u + align8(nl);
            }
        }
        pos = next;
    }
    return nullptr;
}

uint32_t entry_word(const wal_rx_ppdu_status *rec, uint32_t i, uint32_t w) { return rd32(rec->c310[i] + 4u * w); }

/* MCS of an entry: word 3 bits 0-3; MCS 0 with word 4 bit 14 is the EHT
 * rate 14 when PHY flags bits 12-13 are 1, else 15. */
uint32_t entry_mcs(const wal_rx_ppdu_status *rec, uint32_t i)
{
    uint32_t mcs = entry_word(rec, i, 3) & 0xFu;
    if (mcs == 0 && (entry_word(rec, i, 4) & (1u << 14)) != 0)
        mcs = ((rec->phy_flags >> 12) & 3u) == 1u ? 14u : 15u;
    return mcs;
}

/* The RU size index of a sum of segment sizes. */
uint32_t ru_sum_index(uint32_t sum)
{
    if (sum <= 8)
        return sum;
    switch (sum) {
    case 14: return 9;
    case 15: return 10;
    case 18: return 11;
    case 24: return 12;
    case 30: return 13;
    case 36: return 14;
    case 44: return 15;
    default: return 0;
    }
}

uint32_t entry_ru_size(const wal_rx_ppdu_status *rec, uint32_t i)
{
    const uint32_t w4 = entry_word(rec, i, 4);
    uint32_t sum = 0;
    for (uint32_t k = 0; k < 4; k++) {
        const uint32_t s = (w4 >> (16 + 4 * k)) & 0xFu;
        if (s != 0xFu)
            sum += s;
    }
    return ru_sum_index(sum);
}

/* The decoded rate of code at bandwidth bw (below 5) in GI column gi: the
 * rix, or WAL_RATE_NONE. */
uint32_t rate_of(uint32_t code, uint32_t bw, uint32_t gi, uint32_t *kbps)
{
    const uint16_t rix = rt_code_to_index(code, bw);
    if (rix > WAL_RATE_LAST_RIX)
        return WAL_RATE_NONE;
    *kbps = wal_rate_table.rows[rix].kbps[gi & 3u];
    return rix;
}

void count_valid(uint32_t kind, uint32_t mcs, uint32_t nss, uint32_t bw, uint32_t gi, bool stbc, bool ldpc, bool bf)
{
    wal_rx_phy_stats &s = st();
    if (kind >= WAL_RX_PHY_KINDS || mcs >= 16)
        return;
    s.mcs[kind][mcs]++;
    if (nss < 2)
        s.nss[kind][nss]++;
    if (bw < 5)
        s.bw[kind][bw]++;
    s.gi_mcs[kind][gi & 3u][mcs]++;
    if (stbc) {
        s.stbc_mcs[mcs]++;
        s.stbc++;
    }
    if (ldpc)
        s.ldpc++;
    if (bf) {
        s.bf_mcs[mcs]++;
        s.bf++;
    }
}

/* The decode of one PPDU's signalling (step 2). */
struct decode {
    wal_pdev *pdev;
    wal_rx_ppdu_user *users;
    wal_rx_ppdu_status *rec;
    const uint8_t *buf;
    uint32_t kbps = WAL_RX_RATE_DEFAULT_KBPS;
    uint32_t bw = 0;
    bool bw_known = false;
    bool bf = false;
};

/* Results of a branch. */
enum class end { close, stop };

end invalid()
{
    st().invalid++;
    return end::stop;
}

end ofdm(decode &d)
{
    static const uint8_t k_pos[8] = {6, 4, 2, 0, 7, 5, 3, 1};
    d.rec->reception_kind = WAL_RATE_PREAMBLE_OFDM;
    const uint8_t *v = tlv_find(d.buf, RX_TLV_LSIG, 8);
    const uint32_t r = v != nullptr ? rd32(v) & 0xFu : 0u;
    if (r >= 8) {
        uint32_t kbps = 0;
        if (rate_of(wal_rc_make(WAL_RATE_PREAMBLE_OFDM, 0, r & 7u), 0, 0, &kbps) != WAL_RATE_NONE) {
            d.kbps = kbps;
            d.rec->rate_code = wal_rc_make(WAL_RATE_PREAMBLE_OFDM, 0, r & 7u);
        }
        st().ofdm_rate[k_pos[r & 7u]]++;
    } else {
        st().invalid++; /* the decode goes on */
    }
    st().bw[0][0]++;
    d.bw = 0, d.bw_known = true;
    return end::close;
}

end cck(decode &d)
{
    /* Codes 1-4: 1, 2, 5.5, 11 Mbit/s (long preamble); 5-7: 2, 5.5, 11
     * (short).  CCK MCS 0 11, 1 5.5, 2 2, 3 1 Mbit/s, bit 2 short. */
    static const uint8_t k_mcs[8] = {0, 3, 2, 1, 0, 2 | 4, 1 | 4, 0 | 4};
    static const uint8_t k_pos[8] = {0, 0, 1, 2, 3, 1, 2, 3};
    d.rec->reception_kind = WAL_RATE_PREAMBLE_CCK;
    const uint8_t *v = tlv_find(d.buf, RX_TLV_CCK, 8);
    const uint32_t c = v != nullptr ? rd32(v) & 0xFu : 0u;
    if (c >= 1 && c <= 7) {
        uint32_t kbps = 0;
        if (rate_of(wal_rc_make(WAL_RATE_PREAMBLE_CCK, 0, k_mcs[c]), 0, 0, &kbps) != WAL_RATE_NONE) {
            d.kbps = kbps;
            d.rec->rate_code = wal_rc_make(WAL_RATE_PREAMBLE_CCK, 0, k_mcs[c]);
        }
        st().cck_rate[k_pos[c]]++;
    } else {
        st().invalid++;
    }
    st().bw[1][0]++;
    d.bw = 0, d.bw_known = true;
    return end::close;
}

end ht(decode &d)
{
    const uint8_t *v = tlv_find(d.buf, RX_TLV_HT_SIG, 8);
    if (v == nullptr)
        return invalid();
    const uint32_t s1 = rd32(v), s2 = rd32(v + 4);
    const uint32_t mcs = s1 & 0x1Fu;
    if (mcs > 15)
        return invalid();
    const uint32_t bw = (s1 >> 7) & 1u, nss = mcs / 8u, rmcs = mcs % 8u;
    const uint32_t gi = (s2 & (1u << 7)) != 0 ? WAL_RATE_GI_0_4 : WAL_RATE_GI_0_8;
    uint32_t kbps = 0;
    const uint32_t rix = rate_of(wal_rc_make(WAL_RATE_PREAMBLE_HT, nss, rmcs), bw, gi, &kbps);
    if (rix == WAL_RATE_NONE) {
        WLAN_LOG(PHY_LOG_MODULE,
                 PHY_LOG_WARN,
                 "[HT Sig]MCS value is not correct (%d) or rate_table_index is  not correct (%d)",
                 mcs,
                 rix);
        return invalid();
    }
    wal_rx_ppdu_status *r = d.rec;
    r->reception_kind = WAL_RATE_PREAMBLE_HT;
    const bool stbc = (s2 & (3u << 4)) != 0, ldpc = (s2 & (1u << 6)) != 0;
    if ((s2 & (1u << 4)) != 0)
        r->phy_flags |= PF_STBC;
    if (ldpc)
        r->phy_flags |= PF_LDPC;
    if ((s2 & (1u << 3)) != 0)
        r->phy_flags |= PF_HT_AGGR;
    d.kbps = kbps, d.bw = bw, d.bw_known = true;
    r->rate_code = wal_rc_make(WAL_RATE_PREAMBLE_HT, nss, rmcs);
    count_valid(WAL_RATE_PREAMBLE_HT, rmcs, nss, bw, gi, stbc, ldpc, false);
    return end::close;
}

end vht(decode &d)
{
    const uint8_t *v = tlv_find(d.buf, RX_TLV_VHT_SIG_A, 8);
    if (v == nullptr)
        return invalid();
    wal_rx_ppdu_status *r = d.rec;
    const uint32_t a1 = rd32(v), a2 = rd32(v + 4);
    const uint32_t bw = a1 & 3u, gid = (a1 >> 4) & 0x3Fu, nsts = (a1 >> 10) & 7u;
    const bool stbc = (a1 & (1u << 3)) != 0, sgi = (a2 & 3u) != 0, ldpc = (a2 & (1u << 2)) != 0;
    const uint32_t mcs = (a2 >> 4) & 0xFu;
    const bool bf = (a2 & (1u << 8)) != 0;
    if (gid != 0 && gid != 63) {
        static const uint32_t k_shift[4] = {16, 17, 19, 19};
        static const uint32_t k_len[4] = {8, 8, 16, 32};
        const uint8_t *b = tlv_find(d.buf, RX_TLV_VHT_SIG_B20 + bw, k_len[bw]);
        const uint32_t sigb = b != nullptr ? rd32(b) : 0u;
        r->vht_group_id = (uint8_t)gid;
        r->vht_sig_a[0] = a1;
        r->vht_sig_a[1] = a2;
        r->vht_sig_b = sigb;
        r->phy_flags |= PF_VHT_MU;
        r->reception_kind = WAL_RATE_PREAMBLE_VHT;
        d.bw = bw, d.bw_known = true;
        const uint32_t mu_mcs = (sigb >> k_shift[bw]) & 0xFu;
        g_snap.mcs = (uint8_t)mu_mcs;
        return end::close;
    }
    const uint32_t nss = !stbc ? nsts : nsts == 0 ? 0u : (nsts + 1u) / 2u - 1u;
    if (nss > 1)
        return invalid();
    const uint32_t gi = sgi ? WAL_RATE_GI_0_4 : WAL_RATE_GI_0_8;
    uint32_t kbps = 0;
    if (rate_of(wal_rc_make(WAL_RATE_PREAMBLE_VHT, nss, mcs), bw, gi, &kbps) == WAL_RATE_NONE) {
        WLAN_LOG(PHY_LOG_MODULE, PHY_LOG_WARN, "MCS value is not correct (%d)", mcs);
        return invalid();
    }
    r->reception_kind = WAL_RATE_PREAMBLE_VHT;
    if (bf)
        r->phy_flags |= PF_BF;
    if (sgi)
        r->phy_flags |= PF_SGI;
    if (stbc)
        r->phy_flags |= PF_STBC;
    if (ldpc)
        r->phy_flags |= PF_LDPC;
    d.kbps = kbps, d.bw = bw, d.bw_known = true, d.bf = bf;
    r->rate_code = wal_rc_make(WAL_RATE_PREAMBLE_VHT, nss, mcs);
    count_valid(WAL_RATE_PREAMBLE_VHT, mcs, nss, bw, gi, stbc, ldpc, bf);
    return end::close;
}

end he_su(decode &d)
{
    const uint8_t *v = tlv_find(d.buf, RX_TLV_HE_SIG_A, 8);
    if (v == nullptr)
        return end::stop;
    wal_rx_ppdu_status *r = d.rec;
    const uint32_t a1 = rd32(v), a2 = rd32(v + 4);
    const uint32_t nsts = (a1 >> 23) & 7u;
    if ((a2 & (1u << 30)) != 0 || nsts > 1)
        return end::stop;
    const uint32_t mcs = (a1 >> 3) & 0xFu, gl = (a1 >> 21) & 3u;
    const bool dcm = (a1 & (1u << 7)) != 0, er = (a2 & (1u << 26)) != 0;
    const uint32_t bw = er ? 0u : (a1 >> 19) & 3u;
    const bool ldpc = (a2 & (1u << 7)) != 0, bf = (a2 & (1u << 10)) != 0;
    bool stbc = (a2 & (1u << 9)) != 0;
    uint32_t gi;
    if (gl <= 1)
        gi = dcm && mcs != 0 && !stbc ? WAL_RATE_GI_0_4 : WAL_RATE_GI_0_8;
    else if (gl == 2)
        gi = WAL_RATE_GI_1_6;
    else if (dcm && stbc) {
        gi = WAL_RATE_GI_0_8;
        stbc = false;
    } else {
        gi = WAL_RATE_GI_3_2;
    }
    const uint32_t ltf = gl == 0 ? 0u : gl <= 2 ? 1u : 2u;
    uint32_t kbps = 0;
    if (rate_of(wal_rc_make(WAL_RATE_PREAMBLE_HE, nsts, mcs), bw, gi, &kbps) == WAL_RATE_NONE)
        return end::stop;
    if (er)
        r->phy_flags |= PF_HE_ER;
    if (stbc)
        r->phy_flags |= PF_STBC;
    if (ldpc)
        r->phy_flags |= PF_LDPC;
    r->reception_kind = WAL_RATE_PREAMBLE_HE;
    st().he_ltf[ltf]++;
    if (dcm)
        st().dcm_mcs[mcs]++;
    if (bw <= 2) {
        g_snap.he_sig_a[bw][0] = a1;
        g_snap.he_sig_a[bw][1] = a2;
    }
    d.kbps = kbps, d.bw = bw, d.bw_known = true, d.bf = bf;
    count_valid(WAL_RATE_PREAMBLE_HE, mcs, nsts, bw, gi, stbc, ldpc, bf);
    return end::close;
}

end he_mu(decode &d)
{
    wal_rx_phy_stats &s = st();
    if (tlv_find(d.buf, RX_TLV_HE_SIG_B_MU, 8) != nullptr) {
        s.he_mu_mimo++;
        return end::close;
    }
    const uint8_t *u = tlv_find(d.buf, RX_TLV_HE_SIG_B_USER, 8);
    if (u == nullptr)
        return invalid();
    const uint32_t w = rd32(u), mcs = (w >> 15) & 0xFu, nsts = (w >> 11) & 7u;
    if (nsts > 1)
        return invalid();
    s.he_mu_mcs[mcs]++;
    const uint8_t *c = tlv_find(d.buf, RX_TLV_HE_SIG_B_COMMON, 8);
    if (c != nullptr) {
        const uint8_t ru = c[0];
        int32_t idx = -1;
        if (ru >= 1 && ru <= 36)
            idx = 0;
        else if (ru >= 37 && ru <= 52)
            idx = 1;
        else if (ru >= 53 && ru <= 60)
            idx = 2;
        else if (ru >= 61 && ru <= 64)
            idx = 3;
        else if (ru >= 65 && ru <= 66)
            idx = 4;
        else if (ru == 67)
            idx = 5;
        if (idx >= 0)
            s.he_mu_ru[idx]++;
        g_snap.he_mu_ru_alloc = ru;
    }
    /* User 0's statistics TLV: bits 0-10 of the word at offset 20 of the TLV. */
    const uint8_t *us = whal_recv_find_user_tlv(d.buf, 0);
    if (us != nullptr && (rd32(us + 12) & 0x7FFu) != 0)
        s.he_mu_ofdma++;
    return end::close;
}

end he(decode &d, uint32_t format)
{
    if (format == FMT_SU)
        return he_su(d);
    if (format == FMT_TB) {
        d.rec->reception_kind = WAL_RATE_PREAMBLE_HE;
        (void)wal_rx_tlv126_parse(d.buf, d.pdev, d.rec);
        const uint32_t n = wal_rx_ul_user_info_parse(d.users, d.rec);
        wal_rx_fdrssi_update(d.pdev, d.rec, n, d.rec->bw, MU_TYPE_OFDMA, d.rec->rx_chain_mask);
        return end::stop;
    }
    return he_mu(d);
}

end eht(decode &d, uint32_t format)
{
    wal_rx_ppdu_status *r = d.rec;
    r->reception_kind = WAL_RATE_PREAMBLE_EHT;
    (void)wal_rx_tlv126_parse(d.buf, d.pdev, r);
    wal_rx_phy_stats &s = st();
    if (format == FMT_TB) {
        const uint32_t n = wal_rx_ul_user_info_parse(d.users, r);
        wal_rx_fdrssi_update(d.pdev, r, n, r->bw, MU_TYPE_OFDMA, r->rx_chain_mask);
        d.bw = r->bw, d.bw_known = true;
        return end::close;
    }
    if (r->n310 == 0 || (format != FMT_MU && format != FMT_SU))
        return end::close;
    const uint32_t mcs = entry_mcs(r, 0), nss = (entry_word(r, 0, 4) >> 8) & 7u;
    const uint32_t bw = (entry_word(r, 0, 3) >> 16) & 7u;
    const bool ldpc = (entry_word(r, 0, 4) & (1u << 15)) != 0;
    if (bw > 4)
        return invalid(); /* no bandwidth above 320 MHz */
    if (format == FMT_MU) {
        s.eht_mu_mcs[mcs]++;
        s.eht_mu_nss[nss]++;
        s.eht_mu_bw[bw]++;
        s.eht_mu_ru[entry_ru_size(r, 0)]++;
        if (ldpc)
            s.eht_mu_ldpc++;
        return end::close;
    }
    if (ldpc)
        r->phy_flags |= PF_LDPC;
    const uint32_t gi = (r->phy_flags >> 7) & 3u;
    const uint16_t code = wal_rc_make(WAL_RATE_PREAMBLE_EHT, nss, mcs);
    uint32_t kbps = 0;
    if (rate_of(code, bw, gi, &kbps) != WAL_RATE_NONE) {
        d.kbps = kbps;
        count_valid(WAL_RATE_PREAMBLE_EHT, mcs, nss, bw, gi, false, ldpc, false);
    }
    d.bw = bw, d.bw_known = true;
    /* A build that knows punctured bandwidths takes the rate of the
     * PPDU's bandwidth class; where it finds none the rate stays the
     * default. */
    if (wal_rx_eht_rate_hook != nullptr) {
        d.kbps = WAL_RX_RATE_DEFAULT_KBPS;
        if (wal_rx_eht_rate_hook(d.pdev, r, code, bw, &kbps))
            d.kbps = kbps;
    }
    return end::close;
}

/* Step 3. */
void closing(decode &d)
{
    wal_rx_ppdu_status *r = d.rec;
    const uint32_t n = wal_rx_pilot_evm_update(d.buf, d.pdev, r);
    const uint8_t *t100 = tlv_find(d.buf, RX_TLV_RSSI, WHAL_RECV_TLV_ANY_LEN);
    uint32_t bw = d.bw;
    if (t100 != nullptr) {
        const uint32_t w = rd32(t100), type = w & 0xFu, tbw = (w >> 5) & 7u;
        if (type <= 1)
            wal_rx_fdrssi_update(d.pdev, r, n, tbw, type == 0 ? MU_TYPE_OFDMA : MU_TYPE_MIMO, (w >> 8) & 0xFFu);
        if (!d.bw_known)
            bw = tbw;
        r->reception_type = (uint8_t)type;
    } else {
        r->reception_type = WAL_RX_RECEPTION_TYPE_NO_RSSI;
    }
    r->rate_kbps = d.kbps;
    r->bw = bw;
    r->phy_flags = (uint16_t)((r->phy_flags & ~PF_BF) | (d.bf ? PF_BF : 0u));
    g_snap.bw = (uint8_t)bw;
}

}  // namespace

const uint8_t *wal_rx_tlv126_parse(const uint8_t *buf, wal_pdev *pdev, wal_rx_ppdu_status *rec)
{
    (void)pdev;
    if (rec == nullptr)
        return nullptr;
    const uint8_t *v = tlv_find(buf, RX_TLV_UL_COMMON, L_UL_COMMON);
    if (v == nullptr)
        return nullptr;
    const uint32_t w2 = rd32(v + 8), w3 = rd32(v + 12);
    const uint32_t ltf = (w2 >> 18) & 3u;
    if (ltf < 3)
        st().he_ltf[ltf]++;
    rec->phy_flags = (uint16_t)((rec->phy_flags & ~(3u << 7 | 3u << 12 | 3u << 14)) | ((w2 >> 16) & 3u) << 7 |
                                (w3 & 3u) << 12 | ((w3 >> RX_UL_COMMON_SUBCHAN_FIELD_SHIFT) & 3u) << 14);
    rec->subchan_bitmap = (uint16_t)(w3 >> RX_UL_COMMON_BITMAP_SHIFT);
    rec->power.min_total_gain = (int16_t)rd16(v + 2);
    rec->rx_chain_mask = (uint8_t)((w2 >> 26) & 0x3Fu);
    rec->ul_common_word = rd16(v + 14);
    return v;
}

void wal_rx_ul_ru_decode(const uint8_t *entry, wal_rx_ppdu_user *user, wal_rx_ppdu_status *rec, uint32_t user_id)
{
    /* RUs of each size index in one 80 MHz segment. */
    static const uint8_t k_per80[9] = {37, 16, 12, 8, 8, 4, 2, 4, 1};
    (void)rec, (void)user_id;
    if (entry == nullptr || user == nullptr)
        return;
    const uint32_t w4 = rd32(entry + 16), w5 = rd32(entry + 20);
    uint32_t sum = 0, start = 0;
    bool present[4];
    for (uint32_t k = 0; k < 4; k++) {
        const uint32_t s = (w4 >> (16 + 4 * k)) & 0xFu;
        present[k] = s != 0xFu;
        if (present[k]) {
            sum += s;
            start = (w5 >> (8 * k)) & 0x3Fu;
        }
    }
    const uint32_t idx = ru_sum_index(sum);
    for (uint32_t k = 0; k < 4; k++)
        if (!present[k])
            start += idx < 9 ? k_per80[idx] : 0u;
    user->ru_size_idx = idx;
    user->ru_start_idx = (uint8_t)start;
}

uint32_t wal_rx_ul_user_info_parse(wal_rx_ppdu_user *users, wal_rx_ppdu_status *rec)
{
    if (users == nullptr || rec == nullptr)
        return 0;
    const uint32_t n = rec->n310 < WAL_RX_PPDU_USERS ? rec->n310 : WAL_RX_PPDU_USERS;
    uint32_t done = 0;
    const wal_rx_ppdu_user *first = nullptr;
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t uid = entry_word(rec, i, 0) >> 26;
        if (uid >= WAL_RX_PPDU_USERS) {
            st().ul_user_bad++; /* no user record of that id */
            continue;
        }
        wal_rx_ppdu_user *u = &users[uid];
        if (u->user_index != uid)
            WLAN_LOG(PHY_LOG_MODULE, PHY_LOG_WARN, "user id didn't match (%d %d)", uid, u->user_index);
        const uint32_t w3 = entry_word(rec, i, 3), w4 = entry_word(rec, i, 4);
        const uint32_t mcs = entry_mcs(rec, i), nss = (w4 >> 8) & 7u, bw = (w3 >> 16) & 7u;
        const uint32_t ldpc = (w4 >> 15) & 1u;
        u->rate = (uint16_t)((u->rate & 0xF800u) | mcs | nss << 4 | bw << 7 | ldpc << 10);
        wal_rx_ul_ru_decode(rec->c310[i], u, rec, uid);
        if (first == nullptr)
            first = u;
        done++;
    }
    if (first != nullptr)
        rec->bw = (first->rate >> 7) & 7u;
    return done;
}

void wal_rx_fdrssi_update(wal_pdev *pdev, wal_rx_ppdu_status *rec, uint32_t n, uint32_t bw, uint32_t mu_type,
                          uint32_t chain_mask)
{
    if (rec == nullptr)
        return;
    wal_rx_phy_stats &s = st();
    const bool tracked = mu_type == MU_TYPE_MIMO || mu_type == MU_TYPE_OFDMA;
    const uint32_t mt = mu_type == MU_TYPE_OFDMA ? 1u : 0u;
    const uint32_t kind = rec->reception_kind == WAL_RATE_PREAMBLE_EHT ? 1u : 0u;
    if (tracked)
        s.fdrssi[mt][kind]++;
    if (n == 0)
        return;
    memcpy(g_snap.power, &rec->power, sizeof(g_snap.power));
    for (uint32_t u = 0; u < WAL_RX_PPDU_USERS; u++) {
        uint32_t streams = 0;
        if (u < n)
            while (streams < 4 && rec->power.raw[u][streams] != 0)
                streams++;
        for (uint32_t k = 0; k < 4; k++) {
            uint8_t fin = 0;
            if (k < streams) {
                const uint8_t raw = rec->power.raw[u][k];
                fin = (uint8_t)wal_ul_power_calc(
                    pdev, rec->power.min_total_gain, bw, raw, chain_mask, streams == 1 ? 1u : 0u);
                rec->power.final_[u][k] = fin;
                WLAN_LOG(PHY_LOG_MODULE,
                         PHY_LOG_INFO,
                         "FDRSSI: ul_mu_type %d, user %d, nss %d, min_total_gain %d, Raw %d, Final %d.\n",
                         mu_type,
                         u,
                         k,
                         rec->power.min_total_gain,
                         raw,
                         fin);
            }
            if (tracked)
                s.final_power[mt][kind][u][k] = fin;
        }
    }
}

namespace {

/* 2^24 x 10^(-dB/10) for 0 to 50 dB: the pilot EVM mean is taken over
 * linear values. */
const uint32_t k_db_lin[WAL_RX_PILOT_EVM_MAX_DB + 1] = {
    16777216, 13326616, 10585708, 8408526, 6679130, 5305422, 4214246, 3347495, 2659010, 2112126, 1677722,
    1332662,  1058571,  840853,   667913,  530542,  421425,  334749,  265901,  211213,  167772,  133266,
    105857,   84085,    66791,    53054,   42142,   33475,   26590,   21121,   16777,   13327,   10586,
    8409,     6679,     5305,     4214,    3347,    2659,    2112,    1678,    1333,    1059,    841,
    668,      531,      421,      335,     266,     211,     168};

/* The dB (0 to 50) whose linear value lies nearest to lin. */
uint32_t lin_db(uint32_t lin)
{
    uint32_t best = 0, best_d = 0xFFFFFFFFu;
    for (uint32_t d = 0; d <= WAL_RX_PILOT_EVM_MAX_DB; d++) {
        const uint32_t diff = k_db_lin[d] > lin ? k_db_lin[d] - lin : lin - k_db_lin[d];
        if (diff < best_d)
            best = d, best_d = diff;
    }
    return best;
}

void pilot_analyse(const uint8_t *rep, wal_rx_ppdu_status *rec)
{
    wal_rx_pilot_evm &a = st().pilot_evm;
    const uint32_t w0 = rd32(rep);
    const uint32_t symbols = w0 & 0xFFFFu, streams = (w0 >> 16) & 0xFFu, pilots = w0 >> 24;
    g_snap.evm_channel = (uint16_t)(rd32(rep + 260) >> 16);
    g_snap.evm_streams = (uint8_t)streams;
    g_snap.evm_pilots = (uint8_t)pilots;
    if (pilots < 1 || pilots > 64 || streams < 1 || streams > WAL_RX_PILOT_STREAMS || g_snap.freeze != 0)
        return;
    a.streams = (uint8_t)streams;
    a.pilots = (uint8_t)pilots;
    a.data_symbols = (uint16_t)symbols;
    a.channel = g_snap.evm_channel;
    /* The factory receive test's EVM capture takes each stream's pilots in
     * a row of their own (it keeps them only while it collects). */
    uint8_t rows[WAL_EVM_CHAINS][WAL_EVM_PILOTS] = {};
    for (uint32_t s = 0; s < streams && s < WAL_EVM_CHAINS; s++)
        for (uint32_t p = 0; p < pilots && p < WAL_EVM_PILOTS; p++)
            rows[s][p] = rep[4 + p * streams + s];
    wal_rx_evm_capture(streams, pilots, &rows[0][0]);
    for (uint32_t s = 0; s < streams; s++) {
        uint32_t lo = 0xFF, hi = 0, sum = 0;
        for (uint32_t p = 0; p < pilots; p++) {
            uint32_t db = rep[4 + p * streams + s];
            if (db > WAL_RX_PILOT_EVM_MAX_DB) {
                if ((g_snap.log_mask & LOG_MASK_PILOT_WARN) != 0)
                    WLAN_LOG(PHY_LOG_MODULE,
                             PHY_LOG_WARN,
                             "pilot_evm warning: strem_idx: %d pilot_idx %d pilot_evm_dB %d",
                             s,
                             p,
                             db);
                db = WAL_RX_PILOT_EVM_MAX_DB;
            }
            lo = db < lo ? db : lo;
            hi = db > hi ? db : hi;
            sum += k_db_lin[db];
            if (p < WAL_RX_PILOT_KEPT)
                a.pilot[s][p] = (int8_t) - (int32_t)db;
        }
        const uint32_t mean = lin_db(sum / pilots);
        a.min_db[s] = (int8_t)lo;
        a.max_db[s] = (int8_t)hi;
        a.mean_db[s] = (int8_t)mean;
        if ((g_snap.log_mask & LOG_MASK_SUMMARY) != 0)
            WLAN_LOG(PHY_LOG_MODULE, PHY_LOG_INFO, "RX pilot evm stream %d: min %d max %d mean %d", s, lo, hi, mean);
    }
    if ((g_snap.log_mask & LOG_MASK_SUMMARY) != 0)
        WLAN_LOG(PHY_LOG_MODULE,
                 PHY_LOG_INFO,
                 "RX pilot evm. channel %d pkt_type %d bw %d MCS%d ppdu duration %dus",
                 g_snap.evm_channel,
                 g_snap.preamble_type,
                 rec->bw,
                 g_snap.mcs,
                 rec->ppdu_dur_us);
}

/* The pilot EVM record for the packet log when it takes event 29: the
 * pdev's MAC, the PPDU id, the stream and pilot counts, the soc values
 * (the first 16 pilots of each stream, then minimum, maximum and mean). */
void pilot_pktlog(wal_pdev *pdev, const wal_rx_ppdu_status *rec)
{
    if (!pktlog_is_event_enabled(PILOT_EVM_PKTLOG_EVENT, PILOT_EVM_PKTLOG_BYTES))
        return;
    wal_rx_phy_stats &s = st();
    const uint32_t mac_id = pdev != nullptr ? pdev->mac_id : 0u;
    void *d = nullptr;
    if (wal_soc_pkt_info_post(&d, PILOT_EVM_PKTLOG_EVENT, PILOT_EVM_PKTLOG_BYTES) == 0 || d == nullptr) {
        if (mac_id < 2)
            s.pilot_evm_drops[mac_id]++;
        return;
    }
    auto *b = static_cast<uint8_t *>(d);
    const wal_rx_pilot_evm &a = s.pilot_evm;
    memset(b, 0, PILOT_EVM_PKTLOG_BYTES);
    if (pdev != nullptr)
        memcpy(b, pdev->mac_addr, 6);
    b[6] = (uint8_t)rec->ppdu_id;
    b[7] = (uint8_t)(rec->ppdu_id >> 8);
    b[8] = a.streams;
    b[9] = a.pilots;
    memcpy(b + 10, a.pilot, sizeof(a.pilot));
    memcpy(b + 42, a.min_db, 2);
    memcpy(b + 44, a.max_db, 2);
    memcpy(b + 46, a.mean_db, 2);
    wal_soc_pkt_info_post_ext(&d, PILOT_EVM_PKTLOG_EVENT, PILOT_EVM_PKTLOG_BYTES, 0, 0, mac_id);
}

}  // namespace

wal_rx_eht_rate_fn wal_rx_eht_rate_hook;

uint32_t wal_rx_pilot_evm_update(const uint8_t *buf, wal_pdev *pdev, wal_rx_ppdu_status *rec)
{
    (void)pdev;
    wal_rx_phy_stats &s = st();
    memset(&s.pilot_evm, 0, sizeof(s.pilot_evm));
    if (rec == nullptr)
        return 0;
    uint32_t len = 0;
    const uint8_t *v = tlv_find(buf, RX_TLV_REPORTS, WHAL_RECV_TLV_ANY_LEN, &len);
    if (v == nullptr || len == 0) {
        pilot_pktlog(pdev, rec);
        return 0;
    }
    const uint8_t *end = v + len;
    if (end > buf + WHAL_RECV_STATUS_BUF_LEN)
        end = buf + WHAL_RECV_STATUS_BUF_LEN;
    const uint8_t *rep = nullptr;
    uint32_t users = 0;
    for (const uint8_t *p = v; p + 8 <= end;) {
        const uint32_t h = rd32(p), tag = tag_of(h), l = len_of(h), uid = h >> RX_TLV_HDR_USER_SHIFT;
        if (tag == 0 || p + 8 + l > end)
            break;
        const uint8_t *val = p + 8;
        if (tag == RX_TLV_PILOT_EVM && l >= L_PILOT_EVM)
            rep = val;
        else if (tag == RX_TLV_RAW_POWER && l != 0) {
            if (uid >= WAL_RX_PPDU_USERS || l < 4) {
                s.ul_user_bad++; /* no user record of that id */
            } else {
                memcpy(rec->power.raw[uid], val, 4);
                users++;
            }
        } else if (tag == RX_TLV_MIN_GAIN && l >= 1) {
            rec->power.min_total_gain = val[0];
        }
        p += 8 + align8(l);
    }
    if (rep != nullptr)
        pilot_analyse(rep, rec);
    pilot_pktlog(pdev, rec);
    return users;
}

void wal_rc_rx_rate_decode(wal_pdev *pdev, wal_rx_ppdu_user *users, wal_rx_ppdu_status *rec)
{
    if (rec == nullptr)
        return;
    decode d{pdev, users, rec, rec->tlv_buf};
    const uint32_t w2 = rec->n310 != 0 ? entry_word(rec, 0, 2) : 0u;
    const uint32_t type = rec->n310 != 0 ? (w2 >> 24) & 0xFu : PT_NONE;
    const uint32_t format = rec->n310 != 0 ? w2 >> 29 : 255u;
    g_snap.preamble_type = (uint8_t)type;
    g_snap.format = (uint8_t)format;
    g_snap.mcs = rec->n310 != 0 ? (uint8_t)entry_mcs(rec, 0) : 0u;
    rec->rate_kbps = WAL_RX_RATE_DEFAULT_KBPS;
    rec->rate_code = WAL_RATE_NONE;
    if (type < 8)
        st().preamble[type]++;
    end e = end::close; /* preamble type 5 and no entry: nothing to decode */
    switch (type) {
    case PT_OFDM: e = ofdm(d); break;
    case PT_CCK: e = cck(d); break;
    case PT_HT: e = ht(d); break;
    case PT_VHT: e = vht(d); break;
    case PT_HE: e = he(d, format); break;
    case PT_EHT: e = eht(d, format); break;
    default: break;
    }
    if (e == end::close)
        closing(d);
}
