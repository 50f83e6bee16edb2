/*
 * Self-generated frame statistics: the counters of posted and completed
 * self-generated PPDUs and the HTT statistics TLVs that report them (see
 * wal_tx_send_selfgen.h).  The post operation counts a posted PPDU, the
 * completion feedback each completed one; the host's statistics request
 * of type 12 is answered from the pdev's block or, per link, from the
 * link records' blocks.  Counters are plain increments of the one thread
 * per pdev that posts and completes selfgen PPDUs.
 */
#include <algorithm>

#include "hostif/htt/wal_htt_stats.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_pdev.h"
#include "wal/wal_tx_send_selfgen_internal.h"

using namespace sg_detail;

namespace {

void inc(wal_tx_selfgen_pdev *c, uint32_t w, uint32_t link, bool plus_link)
{
    if (w >= WAL_SELFGEN_STATS_WORDS)
        return;
    c->stats[w]++;
    if (plus_link && link < WAL_SELFGEN_LINKS && c->links[link].valid && w < WAL_SELFGEN_LINK_WORDS)
        c->links[link].stats[w]++;
}

/* AC of a user's TID for the Basic (basic true) and BSRP kinds; -1: not counted. */
int32_t ac_of(uint32_t tid, bool basic)
{
    if (tid >= 25 && tid <= 28)
        return g_wal_tx_selfgen_test.tid_ac[tid - 25] & 3;
    if (basic)
        return -1;
    static constexpr uint8_t k_std[8] = {0, 1, 1, 0, 2, 2, 3, 3};
    if (tid < 8)
        return k_std[tid];
    return tid <= 16 ? 0 : -1;
}

}  // namespace

void wal_tx_selfgen_count_posted(wal_pdev *pdev, uint32_t desc_word, const wal_tx_selfgen_seq *sg)
{
    const int32_t kind = wal_tx_selfgen_kind_of_ftype((desc_word >> 15) & 0x3Fu);
    if (kind < 0 || sg == nullptr)
        return;
    wal_tx_selfgen_pdev *c = wal_tx_selfgen_ctx(pdev);
    const uint32_t m = sg->tx_mode;
    uint32_t w = 0xFFFFFFFFu;
    switch (kind) {
    case 0: w = m == 0 ? 5u : w; break;
    case 1: w = m == 0 ? 8u : w; break;
    case 7: w = m == 0 ? 11u : w; break;
    case 8: w = m == 0 ? 14u : w; break;
    case 18: w = m == 0 ? 17u : w; break;
    case 11: w = 20; break;
    case 12: w = 23; break;
    case 9: w = (m == 0 || m == 16) ? 146u : w; break;
    case 10: w = (m == 0 || m == 16) ? 149u : w; break;
    case 4: w = m == 0 ? 256u : w; break;
    default:
        if (kind >= 28 && kind <= 33)
            w = (sg->num_users == 1 ? 26u : 86u) + (uint32_t)(kind - 28);
        break;
    }
    if (w != 0xFFFFFFFFu)
        inc(c, w, 0xFF, false);
}

namespace {

/* Step 1a: a BSRP user that does not answer three times running (the
 * configured threshold) is marked as missing its reports; an answer
 * clears the marks. */
void bsrp_track(const wal_tx_selfgen_pdev *c, const wal_tx_selfgen_seq *sg, wal_tx_selfgen_user &u, uint32_t word)
{
    if (sg->tx_mode != 2 || !(sg->opt1 & (1u << 24)) || !(u.resp[SG_RESP_BSRP].ul_flags & 1u))
        return;
    if (word == 0) {
        u.ul_ctx_word = (uint16_t)(u.ul_ctx_word & ~0x7Fu);
        return;
    }
    const uint32_t thresh = c->bsrp_miss_thresh != 0 ? c->bsrp_miss_thresh : 3u;
    const uint32_t n = ((u.ul_ctx_word & 7u) + 1u) & 7u;
    if (n >= thresh)
        u.ul_ctx_word = (uint16_t)((u.ul_ctx_word & ~7u) | 0x40u);
    else
        u.ul_ctx_word = (uint16_t)((u.ul_ctx_word & ~7u) | n);
}

/* The QoS Null answer of a multi-link kickout probe: the peer answered,
 * so a transmitted probe clears the TID's excess-retry flag.  The hand-off
 * of the TID to the multi-link kickout exchange is not made here. */
void qos_null_probe(const wal_tx_selfgen_pdev *c, const wal_tx_selfgen_user &u, const wal_tx_selfgen_compl *st)
{
    if (c->stako_log)
        WLAN_LOG(SG_LOG_MODULE,
                 SG_LOG_INFO,
                 "MLO_STAKO_LOG: Xretry qos null response received - tidno = %d, sw peer id = %d\n",
                 u.tid,
                 u.sw_peer_id);
    if ((st->user_ppdu_w1 >> 27) == 0 && u.tid_flags != nullptr)
        __atomic_fetch_and(u.tid_flags, ~(1u << 2), __ATOMIC_SEQ_CST);
}

/* The unit-test trigger failure counter, when armed for this trigger type. */
void trig_fail_advance(uint32_t trig)
{
    wal_tx_selfgen_test_sw &t = g_wal_tx_selfgen_test;
    if (t.trig_fail_state != SG_TRIG_FAIL_ARMED || t.trig_fail_type != trig)
        return;
    if (++t.trig_fail_count >= t.trig_fail_target)
        t.trig_fail_state = SG_TRIG_FAIL_DONE;
}

}  // namespace

namespace {

/* One completion as the counting steps see it. */
struct sg_compl_ctx {
    wal_tx_selfgen_pdev *c;
    wal_tx_selfgen_seq *sg;
    wal_tx_selfgen_user &u;
    const wal_tx_selfgen_compl *st;
    uint32_t k, n, m, L;
    bool flag, m45;
};

/* A type-2 entry: the response outcome of the self-generated PPDU. */
void count_response(const sg_compl_ctx &x)
{
    wal_tx_selfgen_pdev *c = x.c;
    wal_tx_selfgen_seq *sg = x.sg;
    wal_tx_selfgen_user &u = x.u;
    const wal_tx_selfgen_compl *st = x.st;
    const uint32_t k = x.k, n = x.n, m = x.m, L = x.L;
    const bool flag = x.flag, m45 = x.m45;
    if (k == 22 || k == 23)
        bsrp_track(c, sg, u, st->compl_word);
    if (st->compl_word == 0 && (st->entry_flags & (1u << 10))) {
        switch (k) {
        case 0:
            if (n == 1)
                inc(c, 6, L, true);
            break;
        case 1:
            if (n == 1)
                inc(c, 9, L, true);
            break;
        case 3:
            if (n == 1)
                inc(c, 0, L, true);
            break;
        case 4: inc(c, m == 0 ? 257u : 1u, L, false); break;
        case 5: inc(c, 2, L, true); break;
        case 7:
            if (!m45 && n == 1)
                inc(c, 12, L, true);
            break;
        case 8:
            if (!m45 && n == 1)
                inc(c, 15, L, true);
            break;
        case 9:
            if (!m45 && n == 1)
                inc(c, 147, L, true);
            break;
        case 10:
            if (!m45 && n == 1)
                inc(c, 150, L, true);
            break;
        case 11: inc(c, 21, L, true); break;
        case 12: inc(c, 24, L, true); break;
        case 26:
            if (sg->opt2 & (1u << 23))
                qos_null_probe(c, u, st);
            inc(c, 4, L, true);
            break;
        default: break;
        }
    }
    if (flag && k == 0 && n == 1)
        inc(c, 228, L, true);
    if (flag && k == 1 && n == 1 && st->compl_word != 0) {
        inc(c, 9, L, true);
        inc(c, 227, L, true);
    }
}

/* A type-3 entry of a flagged sequence: the PPDUs counted as sent. */
void count_flagged(const sg_compl_ctx &x, bool w2)
{
    wal_tx_selfgen_pdev *c = x.c;
    const uint32_t k = x.k, n = x.n, m = x.m, L = x.L;
    const bool m45 = x.m45;
    switch (k) {
    case 0:
        if (m == 0)
            inc(c, 228, L, true);
        break;
    case 1:
        if (n == 1 && w2) {
            inc(c, 9, L, true);
            inc(c, 227, L, true);
        }
        break;
    case 4:
        if (m == 0)
            inc(c, 258, L, false);
        break;
    case 7:
        if (!m45 && n == 1)
            inc(c, 230, L, true);
        break;
    case 8:
        if (!m45 && n == 1 && w2) {
            inc(c, 15, L, true);
            inc(c, 229, L, true);
        }
        break;
    case 9:
        if (!m45 && n == 1)
            inc(c, 234, L, true);
        break;
    case 10:
        if (!m45 && n == 1 && w2) {
            inc(c, 150, L, true);
            inc(c, 233, L, true);
        }
        break;
    case 11: inc(c, 232, L, true); break;
    case 12:
        if (w2) {
            inc(c, 24, L, true);
            inc(c, 231, L, true);
        }
        break;
    case 18: inc(c, 242, L, false); break;
    case 19: inc(c, 253, L, false); break;
    default: break;
    }
}

/* A type-3 entry: the frame exchange's outcome by kind, and the trigger
 * failure runs. */
void count_outcome(const sg_compl_ctx &x)
{
    wal_tx_selfgen_pdev *c = x.c;
    wal_tx_selfgen_seq *sg = x.sg;
    wal_tx_selfgen_user &u = x.u;
    const wal_tx_selfgen_compl *st = x.st;
    const uint32_t k = x.k, n = x.n, m = x.m, L = x.L;
    const uint32_t code = st->fes_compl >> 27;
    const bool ok = code == 0;
    const uint32_t reason = (st->fes_compl >> 18) & 0xFFu;
    const bool flush_test = reason == 95 && ((st->fes_more >> 21) & 0x1Fu) < 3;
    const bool b28 = (sg->opt2 & (1u << 28)) != 0;
    int32_t ac;
    switch (k) {
    case 11:
        if (!ok)
            inc(c, 232, L, true);
        break;
    case 12:
        if (!ok)
            inc(c, 231, L, true);
        break;
    case 14:
    case 15: {
        const bool he = k == 14;
        if (m == (he ? 7u : 8u))
            inc(c, ok ? (he ? 152u : 189u) : (he ? 235u : 245u), L, false);
        ac = ac_of(u.tid, true);
        if (b28 && ac >= 0) {
            const uint32_t base = he ? (ok ? (n == 1 ? 173u : 181u) : (n == 1 ? 177u : 185u))
                                     : (ok ? (n == 1 ? 211u : 219u) : (n == 1 ? 215u : 223u));
            inc(c, base + (uint32_t)ac, L, false);
        }
        break;
    }
    case 16: inc(c, ok ? 154u : 239u, L, false); break;
    case 17: inc(c, ok ? 191u : 250u, L, false); break;
    case 18:
        if (m == 0)
            inc(c, 18, L, false);
        break;
    case 20: inc(c, ok ? 155u : 241u, L, false); break;
    case 21:
        if (ok)
            inc(c, 192, L, false);
        else if (code == 7) {
            inc(c, 193, L, false);
            if (flush_test)
                inc(c, 194, L, false);
        } else
            inc(c, 252, L, false);
        break;
    case 22:
    case 23: {
        const bool he = k == 22;
        if (ok)
            inc(c, he ? 153u : 190u, L, false);
        else if (he || code != 7)
            inc(c, he ? 237u : 247u, L, false);
        else if (flush_test)
            inc(c, 248, L, false);
        ac = ac_of(u.tid, false);
        if (ac >= 0) {
            const uint32_t ac0 = he ? (ok ? 165u : 169u) : (ok ? 203u : 207u);
            const uint32_t acn = he ? (ok ? 157u : 161u) : (ok ? 195u : 199u);
            inc(c, ac == 0 ? ac0 : acn + (uint32_t)ac, L, false);
        }
        break;
    }
    default: break;
    }
    if (!ok) {
        if (k == 14 || k == 15)
            trig_fail_advance(SG_TRIG_BASIC);
        else if (k == 16 || k == 17)
            trig_fail_advance(SG_TRIG_MUBAR);
        else if (k == 22 || k == 23)
            trig_fail_advance(SG_TRIG_BSRP);
    }
}

}  // namespace

void wal_tx_selfgen_count_completion(wal_pdev *pdev, wal_tx_selfgen_seq *sg, const wal_tx_selfgen_compl *st)
{
    if (sg == nullptr || st == nullptr)
        return;
    const uint32_t k = SG_CMD_KIND(st->cmd);
    const uint32_t ui = (st->cmd & SG_CMD_SECOND_LIST) ? sg->users2[0] : (k == 3 ? SG_CMD_USER(st->cmd) : 0u);
    const sg_compl_ctx x = {wal_tx_selfgen_ctx(pdev),
                            sg,
                            sg->users[ui < WAL_SELFGEN_MAX_USERS ? ui : 0],
                            st,
                            k,
                            sg->num_users,
                            sg->tx_mode,
                            st->link,
                            (st->entry_flags & (1u << 5)) != 0,
                            sg->tx_mode == 4 || sg->tx_mode == 5};
    if (st->type == 2) {
        count_response(x);
        return;
    }
    if (st->type != 3)
        return;
    if (x.flag)
        count_flagged(x, st->fes_w2 != 0);
    count_outcome(x);
}

/* ---- the host's request ------------------------------------------------------------------------ */

namespace {

struct tlv_map {
    uint16_t tag;
    uint16_t bytes;
};
constexpr tlv_map k_tlvs[7] = {{47, 160}, {48, 60}, {49, 336}, {138, 336}, {46, 60}, {50, 188}, {137, 196}};

/* Word k of a TLV from counter w (the block's or, from w256 on, the pdev's). */
void put_w(uint8_t *t, uint32_t k, const uint32_t *blk, uint32_t blk_words, const uint32_t *pdev_blk, uint32_t w)
{
    const uint32_t v = w >= 256 ? pdev_blk[w] : (w < blk_words ? blk[w] : 0u);
    put32(t + 4 * k, v);
}

void fill(uint32_t tag, uint8_t *t, const uint32_t *b, uint32_t bw, const uint32_t *pb, uint32_t mac_word)
{
    auto W = [&](uint32_t k, uint32_t w) { put_w(t, k, b, bw, pb, w); };
    switch (tag) {
    case 47:
        put32(t + 4, mac_word);
        W(2, 0), W(3, 1), W(4, 2), W(5, 4);
        for (uint32_t i = 0; i < 5; i++)
            W(15 + i, 256 + i);
        for (uint32_t i = 0; i < 4; i++)
            W(36 + i, 261 + i);
        break;
    case 48: W(1, 6), W(2, 9), W(8, 5), W(9, 8); break;
    case 49:
    case 138: {
        const bool he = tag == 49;
        W(1, he ? 12 : 147), W(2, he ? 15 : 150);
        for (uint32_t i = 0; i < 4; i++)
            W(12 + i, (he ? 152 : 189) + i);
        W(17, he ? 11 : 146), W(18, he ? 14 : 149);
        for (uint32_t i = 0; i < 16; i++) {
            W(36 + i, (he ? 157 : 195) + i);
            W(52 + i, (he ? 173 : 211) + i);
        }
        break;
    }
    case 46: W(1, 227), W(2, 228), W(8, 7), W(9, 10); break;
    case 50:
        W(1, 229), W(2, 230), W(12, 235), W(13, 237), W(14, 239), W(15, 241), W(25, 13), W(26, 16);
        W(44, 236), W(45, 238), W(46, 240);
        break;
    case 137:
        W(1, 233), W(2, 234), W(12, 245), W(13, 247), W(14, 250), W(15, 252), W(25, 148), W(26, 151);
        W(44, 246), W(45, 249), W(46, 251);
        break;
    case 111:
        for (uint32_t i = 0; i < 5; i++)
            W(1 + i, 265 + i), W(8 + i, 270 + i);
        for (uint32_t i = 0; i < 8; i++)
            W(15 + i, 275 + i);
        break;
    case 112:
    case 139: {
        const bool a = tag == 112;
        for (uint32_t i = 0; i < 5; i++) {
            W(1 + i, (a ? 283 : 301) + i), W(8 + i, (a ? 288 : 306) + i), W(45 + i, (a ? 332 : 371) + i);
            W(60 + i, (a ? 345 : 384) + i), W(75 + i, (a ? 319 : 358) + i);
        }
        for (uint32_t i = 0; i < 8; i++) {
            W(15 + i, (a ? 293 : 311) + i), W(52 + i, (a ? 337 : 376) + i), W(67 + i, (a ? 350 : 389) + i);
            W(82 + i, (a ? 324 : 363) + i);
        }
        break;
    }
    default: break;
    }
}

bool write_tlv(wal_htt_stats_req *req, uint32_t tag, uint32_t bytes, const uint32_t *b, uint32_t bw, const uint32_t *pb,
               uint32_t mac_word)
{
    uint8_t *t = wal_htt_stats_buf_reserve(req, bytes);
    if (t == nullptr)
        return false;
    put32(t, wal_htt_stats_tlv_hdr(tag, bytes - 4));
    fill(tag, t, b, bw, pb, mac_word);
    return true;
}

}  // namespace

void wal_tx_selfgen_stats_tlvs(wal_pdev *pdev, wal_htt_stats_req *req)
{
    wal_tx_selfgen_pdev *c = wal_tx_selfgen_ctx(pdev);
    if (req->reset) {
        memset(c->stats, 0, sizeof(c->stats));
        for (auto &l : c->links)
            memset(l.stats, 0, sizeof(l.stats));
        return;
    }
    const uint32_t cfg = req->param[0];
    const uint32_t mac_word = c->mac_idx != 0 ? 255u : c->mac_id_byte;
    bool ok = true;
    auto seven = [&](const uint32_t *b, uint32_t bw) {
        for (const tlv_map &m : k_tlvs)
            if (ok)
                ok = write_tlv(req, m.tag, m.bytes, b, bw, c->stats, mac_word);
    };
    if (!(cfg & 1u)) {
        seven(c->stats, WAL_SELFGEN_STATS_WORDS);
    } else {
        const uint32_t want = (cfg >> 1) & 0xFFu;
        for (const wal_tx_selfgen_link &l : c->links)
            if (l.valid && (want == 255 || want == l.link_id))
                seven(l.stats, WAL_SELFGEN_LINK_WORDS);
    }
    if (ok)
        ok = write_tlv(req, 111, 240, c->stats, WAL_SELFGEN_STATS_WORDS, c->stats, mac_word);
    if (ok)
        ok = write_tlv(req, 112, 420, c->stats, WAL_SELFGEN_STATS_WORDS, c->stats, mac_word);
    if (ok)
        ok = write_tlv(req, 139, 420, c->stats, WAL_SELFGEN_STATS_WORDS, c->stats, mac_word);
    wal_htt_stats_buf_commit(req, ok ? WAL_HTT_STATS_COMPLETE : WAL_HTT_STATS_PARTIAL, 1);
}
