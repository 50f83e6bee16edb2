/*
 * Self-generated announcement, poll and protection frames: the builders
 * that tx_send_selfgen_construct_pkt calls for the kinds that are not
 * Trigger frames (see wal_tx_send_selfgen.h).
 *
 * Each writes IEEE 802.11 fields little-endian into a frame buffer of cap
 * bytes, returns the Frame Control through fc and the length.  A builder
 * checks the length a frame will have against cap before it writes: a
 * frame that does not fit (many users, a long template, a long BAR
 * padding) is refused with length 0 and nothing is written past cap.
 * Duration fields other than those of RTS are left for the hardware (0).
 */
#include <algorithm>

#include "platform/log/wlan_log.h"
#include "wal/wal_tx_send_selfgen_internal.h"

#undef FW_SRC_NAME
#define FW_SRC_NAME "wal_tx_send_selfgen"

using namespace sg_detail;

namespace {

constexpr uint32_t k_ndpa_fixed = 17;

/* The first user's peer as RA, the vdev as TA, the token byte. */
void ndpa_fixed(const wal_tx_selfgen_seq *sg, uint8_t *f, uint32_t token_byte)
{
    hdr16(f, 0x54, 0x00, 0, sg->users[0].addr, sg->vdev_addr);
    f[16] = (uint8_t)token_byte;
}

/* HE and EHT transmit-mode classes (modes 1 to 5: 1, 2, 0, 4, 4). */
uint32_t mode_class(uint32_t m)
{
    static constexpr uint8_t k_class[6] = {0, 1, 2, 0, 4, 4};
    return m < 6 ? k_class[m] : 0u;
}

uint32_t he_ru_end(uint32_t bw)
{
    static constexpr uint8_t k_end[4] = {8, 17, 36, 73};
    return k_end[bw < 4 ? bw : 3];
}

/* Feedback Type And Ng (B25-B26), Codebook (B28) and Nc (B29-B31 HE,
 * B21-B24 EHT) from the peer's sounding capability. */
uint32_t fb_from_cap(uint8_t cap, uint32_t nc, uint32_t nc_shift)
{
    uint32_t v = 0;
    const uint32_t kind = (cap >> 2) & 3u;
    if (kind == 1)
        v |= 1u << 25 | nc << nc_shift;
    else if (kind == 2)
        v |= 3u << 25 | nc << nc_shift;
    v |= (uint32_t)(cap & 1u) << 26;
    v |= (uint32_t)((cap >> 1) & 1u) << 28;
    return v;
}

uint32_t tlv_len_left(uint32_t n, uint32_t cap, uint32_t need) { return n + need <= cap ? 1u : 0u; }

const uint8_t k_ltf_per_nsts[8] = {1, 2, 4, 4, 6, 6, 8, 8};

}  // namespace

uint32_t wal_tx_selfgen_build_vht_ndpa(wal_tx_selfgen_seq *sg, uint8_t *f, uint32_t cap, uint16_t *fc)
{
    if (cap < k_ndpa_fixed)
        return 0;
    ndpa_fixed(sg, f, (uint32_t)sg->token << 2);
    const uint8_t snd_cap = sg->users[0].snd_cap;
    uint32_t n = k_ndpa_fixed;
    for (uint32_t i = 0; i < n_users(sg); i++) {
        const wal_tx_selfgen_user &u = sg->users[i];
        if (!u.valid || !u.sounding_req)
            continue;
        if (!tlv_len_left(n, cap, 2))
            return 0;
        uint32_t fb = 0, nc = 0;
        if (sg->tx_mode == 1 || sg->tx_mode == 2) {
            fb = 1, nc = u.nc;
        } else if (!(sg->opt1 & SG_O1_MU_SOUNDING)) {
            fb = 0, nc = 0;
        } else if (((snd_cap >> 3) & 3u) == 0) {
            nc = u.nc;
        } else {
            fb = 1;
            nc = (sg->opt1 & SG_O1_MU_NC) ? u.nc : 0u;
        }
        put16(f + n, (u.aid & 0x7FFu) | fb << 12 | (nc & 7u) << 13);
        n += 2;
    }
    if (sg->num_users > 1) {
        addr(f + 4, k_bcast);
        if (sg->users[0].bw_sig)
            f[10] |= 1;
    }
    *fc = fc_of(f);
    return n;
}

namespace {

/* HE (eht 0) and EHT NDP Announcements. */
uint32_t he_eht_ndpa(wal_tx_selfgen_seq *sg, uint8_t *f, uint32_t cap, uint16_t *fc, bool eht)
{
    if (cap < k_ndpa_fixed)
        return 0;
    ndpa_fixed(sg, f, (uint32_t)sg->token << 2 | (eht ? 3u : 2u));
    const uint32_t cls = mode_class(sg->tx_mode);
    const uint8_t snd_cap = sg->users[0].snd_cap;
    uint32_t n = k_ndpa_fixed, infos = 0, users = 0;
    for (uint32_t i = 0; i < n_users(sg); i++) {
        const wal_tx_selfgen_user &u = sg->users[i];
        if (!u.valid)
            continue;
        const bool check = eht ? (cls == 3 || cls == 4) : (cls == 2 || cls == 4);
        if (check && u.ul_participant == 0)
            continue;
        if (!tlv_len_left(n, cap, 4))
            return 0;
        users++;
        uint32_t v = u.aid & 0x7FFu;
        const uint32_t nc_shift = eht ? 21u : 29u;
        const uint32_t nc = u.nc & (eht ? 0xFu : 7u);
        if (eht) {
            const uint32_t pbw = sg->bw > 4 ? 0x1FFu : (u.partial_bw[sg->bw] & 0x1FFu);
            v |= pbw << 11;
        } else {
            v |= he_ru_end(sg->bw) << 18;
        }
        if (!(sg->opt1 & SG_O1_FB_FROM_CAP)) {
            const uint32_t cb = (sg->opt1 & SG_O1_CODEBOOK) ? 1u : 0u;
            if (!eht) {
                v |= cb << 25 | cb << 28;
                if (sg->tx_mode != 0 || (sg->opt1 & SG_O1_NC))
                    v |= nc << nc_shift;
            } else {
                if (sg->tx_mode == 3)
                    v |= 1u << 25 | 1u << 28 | nc << nc_shift;
                else if (sg->tx_mode == 5)
                    v |= nc << nc_shift | cb << 25 | cb << 28;
                if (sg->opt1 & SG_O1_NC)
                    v |= nc << nc_shift;
            }
        } else {
            v |= fb_from_cap(snd_cap, nc, nc_shift);
        }
        v |= 1u << 27;
        put32(f + n, v);
        n += 4;
        infos++;
    }
    if (infos == 1 && (sg->num_users > 1 || (sg->opt1 & SG_O1_BCAST_NDPA))) {
        if (!tlv_len_left(n, cap, 4))
            return 0;
        put32(f + n, 0);
        n += 4;
    }
    if (eht) {
        if (sg->users[0].bw_sig)
            f[10] |= 1;
    } else if (sg->bw != 0 && users > 0) {
        f[10] |= 1;
    }
    if (sg->num_users > 1 || (sg->opt1 & SG_O1_BCAST_NDPA))
        addr(f + 4, k_bcast);
    *fc = fc_of(f);
    return n;
}

}  // namespace

uint32_t wal_tx_selfgen_build_he_ndpa(wal_tx_selfgen_seq *sg, uint8_t *f, uint32_t cap, uint16_t *fc)
{
    return he_eht_ndpa(sg, f, cap, fc, false);
}

uint32_t wal_tx_selfgen_build_eht_ndpa(wal_tx_selfgen_seq *sg, uint8_t *f, uint32_t cap, uint16_t *fc)
{
    if (f == nullptr || sg == nullptr) {
        WLAN_LOG(SG_LOG_MODULE, SG_LOG_ERR, "selfgen: EHT NDPA without a frame or user information");
        return 0;
    }
    return he_eht_ndpa(sg, f, cap, fc, true);
}

uint32_t wal_tx_selfgen_sac_sta_info(const wal_tx_selfgen_user *u)
{
    if (!(u->az_opt & 2u))
        return 0;
    return 2043u | (uint32_t)u->sac << 11 | 1u << 27;
}

uint32_t wal_tx_selfgen_ntbr_sta_info(const wal_tx_selfgen_seq *sg)
{
    const wal_tx_selfgen_user &u = sg->users[0];
    return (uint32_t)(u.r2i_nsts & 7u) << 17 | (uint32_t)(u.r2i_rep & 7u) << 20 | (uint32_t)(u.i2r_nsts & 7u) << 23 |
           1u << 27 | (uint32_t)(u.i2r_rep & 7u) << 28;
}

uint32_t wal_tx_selfgen_build_ntbr_ndpa(wal_tx_selfgen_seq *sg, uint8_t *f, uint32_t cap, uint16_t *fc)
{
    const wal_tx_selfgen_user &u = sg->users[0];
    const uint32_t sac = wal_tx_selfgen_sac_sta_info(&u);
    const uint32_t len = 21u + (sac != 0 ? 4u : 0u);
    if (cap < len)
        return 0;
    hdr16(f, 0x54, 0x00, 0, u.addr, sg->vdev_addr);
    f[16] = (uint8_t)(u.rng_token * 4u + 1u);
    put32(f + 17, wal_tx_selfgen_ntbr_sta_info(sg));
    if (sac != 0)
        put32(f + 21, sac);
    WLAN_LOG(SG_LOG_MODULE,
             SG_LOG_INFO,
             "NTBR_NDPA: TA: %02x:%02x:%2x, RA: %02x:%02x:%2x, sac:0x%x",
             f[13],
             f[14],
             f[15],
             f[7],
             f[8],
             f[9],
             u.sac);
    *fc = fc_of(f);
    return len;
}

uint32_t wal_tx_selfgen_build_tbr_ndpa(wal_tx_selfgen_seq *sg, uint8_t *f, uint32_t cap, uint16_t *fc)
{
    if (cap < 21)
        return 0;
    const uint32_t token = sg->ranging_token & 0xFFu;
    hdr16(f, 0x54, 0x00, 0, sg->num_users == 1 ? sg->users[0].addr : k_bcast, sg->vdev_addr);
    f[16] = (uint8_t)(token * 4u + 1u);
    put32(f + 17, 2044u | 1u << 27 | (token & 7u) << 29);
    uint32_t n = 21, ltf = 0, sac_last = 0;
    for (uint32_t i = 0; i < n_users(sg); i++) {
        const wal_tx_selfgen_user &u = sg->users[i];
        const uint32_t sac = wal_tx_selfgen_sac_sta_info(&u);
        if (!tlv_len_left(n, cap, sac != 0 ? 8u : 4u))
            return 0;
        const uint32_t v = (u.aid & 0x7FFu) | (ltf & 0x3Fu) << 11 | (uint32_t)(u.r2i_nsts & 7u) << 17 |
                           (uint32_t)(u.r2i_rep & 7u) << 20 | (uint32_t)(u.i2r_nsts & 7u) << 23 | 1u << 27 |
                           (uint32_t)(u.i2r_rep & 7u) << 28;
        put32(f + n, v);
        n += 4;
        ltf += (u.r2i_rep + 1u) * k_ltf_per_nsts[u.r2i_nsts & 7u];
        if (sac != 0) {
            put32(f + n, sac);
            n += 4;
            sac_last = u.sac;
        }
    }
    WLAN_LOG(SG_LOG_MODULE,
             SG_LOG_INFO,
             "TBR_NDPA: TA: %02x:%02x:%2x, RA: %02x:%02x:%2x, sac:0x%x",
             f[13],
             f[14],
             f[15],
             f[7],
             f[8],
             f[9],
             sac_last);
    *fc = fc_of(f);
    return n;
}

uint32_t wal_tx_selfgen_build_bfrp(wal_tx_selfgen_seq *sg, uint32_t cmd, uint8_t *f, uint32_t cap, uint16_t *fc)
{
    if (cap < 17)
        return 0;
    hdr16(f, 0x44, 0x00, 0, cmd_user(sg, cmd)->addr, sg->vdev_addr);
    f[10] |= 1;
    f[16] = 0xFF;
    *fc = fc_of(f);
    return 17;
}

uint32_t wal_tx_selfgen_build_bar(wal_pdev *pdev, wal_tx_selfgen_seq *sg, uint32_t cmd, uint8_t *f, uint32_t cap,
                                  uint16_t *fc)
{
    wal_tx_selfgen_pdev *c = wal_tx_selfgen_ctx(pdev);
    wal_tx_selfgen_user *u = cmd_user(sg, cmd);
    const uint32_t ui = SG_CMD_USER(cmd);
    uint32_t len = 20;
    const uint32_t second = (sg->opt1 & (1u << 31)) ? 0u : 1u;
    if (((sg->tx_mode == 4 || sg->tx_mode == 5) && ui == second) || g_wal_tx_selfgen_test.bar_pad_on) {
        const uint32_t p =
            g_wal_tx_selfgen_test.bar_pad != 0 ? g_wal_tx_selfgen_test.bar_pad : (sg->num_users == 4 ? 110u : 0u);
        len += std::min(p, 241u);
    }
    if (cap < len)
        return 0;
    const uint8_t *ra = u->addr;
    if (sg->opt1 & SG_O1_GROUP_BAR) {
        ra = sg->group_bar_peer;
        c->group_bar_cnt++;
    }
    hdr16(f, 0x84, 0x00, 0, ra, sg->vdev_addr);
    f[16] = 0x04;
    f[17] = (uint8_t)((u->tid & 0xFu) << 4);
    put16(f + 18, (uint32_t)(u->ssn & 0xFFFu) << 4);
    memset(f + 20, 0, len - 20);
    u->ssn_ptr = reinterpret_cast<uint16_t *>(f + 18);
    *fc = fc_of(f);
    return len;
}

namespace {
constexpr uint8_t k_t1[4] = {24, 28, 36, 48}; /* by bandwidth code 0-3 */
constexpr uint8_t k_t2[4] = {28, 32, 40, 56};
constexpr uint8_t k_t3[4] = {24, 24, 28, 32};
uint32_t bw4(uint32_t b) { return b < 4 ? b : 3u; }
}  // namespace

uint32_t wal_tx_selfgen_resp_len_mu(const wal_pdev *pdev, const wal_tx_selfgen_seq *sg, uint32_t prot)
{
    const wal_tx_selfgen_pdev *c = wal_tx_selfgen_ctx(pdev);
    const uint32_t b = bw4(sg->users[0].resp[SG_RESP_BASIC].bw);
    if (sg->opt2 & (1u << 14))
        return k_t1[b];
    const uint32_t r = bw4(sg->tx_mode == 9 || sg->tx_mode == 10 ? sg->resp_bw2 : sg->resp_bw);
    const bool f = c->band_5g != 0;
    const uint32_t n = sg->num_users;
    uint32_t d = k_t1[b] + (r == 1 ? 18u : 0u) + k_t2[r] + (f ? 100u : 88u) + n * k_t3[r] + (f ? 104u : 98u) + 40u * n;
    if (prot >= 2)
        d += sg->extra_dur;
    return d;
}

uint32_t wal_tx_selfgen_resp_len_su(const wal_pdev *pdev, const wal_tx_selfgen_seq *sg, uint32_t prot)
{
    const wal_tx_selfgen_pdev *c = wal_tx_selfgen_ctx(pdev);
    const wal_tx_selfgen_user &u = sg->users[0];
    const bool f = c->band_5g != 0;
    const uint32_t p = u.phy_class == 2 ? 40u : (u.phy_class == 3 || u.phy_class == 4) ? 44u : 20u;
    uint32_t d = k_t1[bw4(u.resp[SG_RESP_BASIC].bw)] + (f ? 32u : 20u) + p;
    if (prot == 2)
        d += (f ? 72u : 66u) + sg->extra_dur;
    return d;
}

uint32_t wal_tx_selfgen_prot_duration(const wal_pdev *pdev, const wal_tx_selfgen_seq *sg, uint32_t prot, uint32_t dflt)
{
    const wal_tx_selfgen_pdev *c = wal_tx_selfgen_ctx(pdev);
    const uint32_t m = sg->tx_mode;
    const bool mu = m >= 7 && m <= 10;
    const uint32_t mu_d = mu ? wal_tx_selfgen_resp_len_mu(pdev, sg, prot) + c->dur_tbl[14] : 0u;
    switch (prot) {
    case 1: return mu ? mu_d : m == 0 ? wal_tx_selfgen_resp_len_su(pdev, sg, prot) + c->dur_tbl[0] : dflt;
    case 2:
        if (mu)
            return mu_d;
        if (m == 4 || m == 5)
            return sg->pos_dur[0];
        return m == 0 ? wal_tx_selfgen_resp_len_su(pdev, sg, prot) + c->dur_tbl[0] : sg->rts_dur;
    case 3: return mu ? mu_d : sg->prot_dur;
    case 4: return mu ? mu_d : 0u;
    default: return dflt;
    }
}

uint32_t wal_tx_selfgen_build_rts(wal_pdev *pdev, wal_tx_selfgen_seq *sg, uint32_t cmd, uint8_t *f, uint32_t cap,
                                  uint16_t *fc)
{
    if (cap < 16)
        return 0;
    const uint32_t dur = wal_tx_selfgen_prot_duration(pdev, sg, SG_CMD_PROT(cmd), 44);
    hdr16(f, 0xB4, 0x00, dur, cmd_user(sg, cmd)->addr, sg->vdev_addr);
    if ((sg->opt_byte & 0x10u) && (sg->opt2 & (3u << 30)))
        f[10] |= 1;
    *fc = fc_of(f);
    return 16;
}

namespace {
void qos_hdr(const wal_tx_selfgen_seq *sg, const wal_tx_selfgen_user *u, uint8_t *f, uint8_t fc0)
{
    const uint8_t ds = sg->vdev_opmode == 0 ? 0x02 : sg->vdev_opmode == 1 ? 0x01 : 0x00;
    hdr16(f, fc0, ds, 0, u->addr, sg->vdev_addr);
    addr(f + 16, sg->vdev_opmode == 1 ? u->addr : sg->vdev_addr);
    memset(f + 22, 0, 4);
}
}  // namespace

uint32_t wal_tx_selfgen_build_qos_null(wal_tx_selfgen_seq *sg, uint32_t cmd, uint8_t *f, uint32_t cap, uint16_t *fc)
{
    if (cap < 26)
        return 0;
    qos_hdr(sg, cmd_user(sg, cmd), f, 0xC8);
    *fc = fc_of(f);
    return 26;
}

uint32_t wal_tx_selfgen_build_qos_data_fill(wal_pdev *pdev, wal_tx_selfgen_seq *sg, uint32_t cmd,
                                            wal_tx_selfgen_msdu *m, uint16_t *fc)
{
    wal_tx_selfgen_pdev *c = wal_tx_selfgen_ctx(pdev);
    if (c->fill_buf == nullptr || c->fill_len < 26)
        return 0;
    m->frame = c->fill_buf;
    m->cap = c->fill_len;
    qos_hdr(sg, cmd_user(sg, cmd), m->frame, 0x88);
    c->fill_cnt++;
    const uint32_t s = 1u + (sg->fill_nss & 7u);
    const uint32_t l = (s + 1u) & ~1u;
    const uint32_t t = 4u * sg->t4;
    uint32_t symbols = 0;
    if (sg->fill_rate_kind == 0) {
        const uint32_t p = s == 1 ? 40u : 36u + 4u * l;
        symbols = 1u + (std::max(32u + t, p) - p) / 4u;
    } else if (sg->fill_rate_kind == 1) {
        const uint32_t p = s == 1 ? 56u : 52u + 4u * l;
        symbols = (uint32_t)((double)(std::max(36u + t, p) - p) / 13.6 + 1.0);
    }
    const uint32_t bits = symbols * sg->fill_dbps;
    uint32_t len = 26;
    if (sg->fill_rate_kind <= 1 && bits > 85)
        len = std::max(26u, 1u + (bits - 86u) / 8u);
    /* The fill frame carries the static buffer's bytes: never more. */
    len = std::min(len, c->fill_len);
    *fc = fc_of(m->frame);
    return len;
}

namespace {
uint32_t noack_hdr(const wal_tx_selfgen_seq *sg, const wal_tx_selfgen_user *u, const uint8_t *a3, uint8_t *f,
                   uint32_t cap, uint16_t *fc)
{
    if (cap < 24)
        return 0;
    hdr16(f, 0xE0, (u->az_opt & 1u) ? 0x40 : 0x00, 0, u->addr, sg->vdev_addr);
    addr(f + 16, a3);
    put16(f + 22, 0);
    *fc = fc_of(f);
    return 24;
}
}  // namespace

uint32_t wal_tx_selfgen_build_action_noack(wal_tx_selfgen_seq *sg, uint8_t *f, uint32_t cap, uint16_t *fc)
{
    return noack_hdr(sg, &sg->users[0], sg->users[0].addr, f, cap, fc);
}

uint32_t wal_tx_selfgen_build_lmr_header(wal_tx_selfgen_seq *sg, uint32_t mpdu_idx, uint8_t *f, uint32_t cap,
                                         uint16_t *fc)
{
    const wal_tx_selfgen_user *u = &sg->users[mpdu_idx < WAL_SELFGEN_MAX_USERS ? mpdu_idx : 0];
    return noack_hdr(sg, u, sg->vdev_addr, f, cap, fc);
}

uint32_t wal_tx_selfgen_build_from_template(wal_pdev *pdev, uint32_t i, uint8_t *f, uint32_t cap, uint16_t *fc)
{
    static constexpr uint8_t k_tid[WAL_SELFGEN_TEMPLATES] = {0, 6, 4, 3, 7, 5, 1};
    const wal_tx_selfgen_tmpl &t = wal_tx_selfgen_ctx(pdev)->tmpl;
    const uint32_t len = t.len;
    /* The TID rewrite needs the QoS Control at byte 24; the frame must fit. */
    if (i >= WAL_SELFGEN_TEMPLATES || t.frames[i] == nullptr || len < 26 || len > cap) {
        WLAN_LOG(SG_LOG_MODULE, SG_LOG_ERR, "selfgen: template %u of %u bytes refused (buffer %u)", i, len, cap);
        return 0;
    }
    memcpy(f, t.frames[i], len);
    const uint32_t tid = t.mode != 0 ? (i == 0 ? 0u : 3u) : k_tid[i];
    f[24] = (uint8_t)((f[24] & 0xF0u) | tid);
    *fc = fc_of(f);
    return len;
}
