/*
 * Transmit status and early receive termination: what the MAC reports of
 * a finished PPDU, turned into the transmit path's records.
 *
 * The transmit completion processing calls these on its completion
 * thread, after the MAC has released the descriptor: the response status
 * records the MAC wrote into the 0x08A TLV, the per-user status (completion
 * reason, block acknowledgement, counters), the acknowledged and failed
 * MPDU bitmaps, and the schedule-level early-receive-termination status.
 * On the posting side, whal_xmit_early_rx_term_update writes the uplink
 * users' early-receive-termination parameters into the descriptor before
 * it is queued.  No locks; the debugging counter of the early-receive-
 * termination switch is a global word updated without one.
 *
 * Everything the MAC wrote (status records, acknowledgement bitmaps and
 * their starting sequence numbers, window flags) is untrusted: every count
 * is bounded by the record it indexes, and a status record the MAC could
 * not have meant (an impossible fourth-record word) gives a failed status
 * with an error trace, never a stop.  Assertions (source "whal_xmit")
 * guard only the firmware's own arguments.
 */
#include <bit>
#include <cstring>

#include "chips/int/tx_mpdu.h"
#include "chips/int/tx_ppdu_tlv.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "whal/whal_tsf.h"
#include "whal/whal_xmit.h"
#include "whal/whal_xmit_control.h"
#include "whal/whal_xmit_testing.h"
#include "whal/whal_xmit_tlv.h"

#undef FW_SRC_NAME
#define FW_SRC_NAME "whal_xmit"

#define WHAL_XMIT_LOG_MODULE 12u
#define WHAL_XMIT_LOG_INFO 2u

namespace {

constexpr uint32_t SEQ_NONE = 0xFFFFu;
constexpr uint32_t SEQ_SPACE = 4096;
constexpr uint32_t SHIFT_UP_MAX = 1024;
constexpr uint32_t SHIFT_DOWN_MIN = 3072;
constexpr uint16_t k_resp_rec_off[6] = {232, 248, 264, 280, 312, 312};

/* Flag bits of the user-status record. */
constexpr uint32_t F_REASON_OTHER = 1u << 3;
constexpr uint32_t F_REASON4 = 1u << 9;
constexpr uint32_t F_REASON5 = 1u << 11;
constexpr uint32_t F_REASON3 = 1u << 12;
constexpr uint32_t F_REASON2 = 1u << 13;
constexpr uint32_t F_REASON1 = 1u << 14;
constexpr uint32_t F_NO_BITMAP = 1u << 15;
constexpr uint32_t F_REASON2_RETRY = 1u << 19;
constexpr uint32_t F_T11_RESP = 1u << 20;
constexpr uint32_t F_SCHED_END = 1u << 21;
constexpr uint32_t F_FIRST_1 = 1u << 23;

/* bm[0 .. words) shifted towards higher positions by k bits. */
void shift_up(const uint64_t *in, uint64_t *out, uint32_t words, uint32_t k)
{
    const uint32_t ws = k / 64, bs = k % 64;
    for (uint32_t i = 0; i < words; i++) {
        uint64_t v = 0;
        if (i >= ws) {
            v = in[i - ws] << bs;
            if (bs != 0 && i > ws)
                v |= in[i - ws - 1] >> (64 - bs);
        }
        out[i] = v;
    }
}

/* bm[0 .. words) shifted towards lower positions by k bits. */
void shift_down(const uint64_t *in, uint64_t *out, uint32_t words, uint32_t k)
{
    const uint32_t ws = k / 64, bs = k % 64;
    for (uint32_t i = 0; i < words; i++) {
        uint64_t v = 0;
        if (i + ws < words) {
            v = in[i + ws] >> bs;
            if (bs != 0 && i + ws + 1 < words)
                v |= in[i + ws + 1] << (64 - bs);
        }
        out[i] = v;
    }
}

/* The acknowledgement window in 64-bit words, by the response's flags. */
uint32_t ack_window_words(uint32_t f)
{
    if (f & (1u << 18))
        return 16;
    if (f & (1u << 0))
        return 4;
    if (f & (1u << 2 | 1u << 4))
        return 1;
    if (f & (1u << 1))
        return 2;
    if (f & (1u << 3))
        return 1;
    if (f & (1u << 19))
        return 8;
    return 16;
}

void count_up(uint32_t *w, uint32_t shift, uint32_t width)
{
    *w = whal_bits(*w, shift, width, whal_get(*w, shift, width) + 1u);
}

uint32_t g_ert_panic_count;

}  // namespace

void whal_xmit_get_resp_status(void *desc_v, whal_xmit_status_rec *out, uint32_t sel, uint32_t p)
{
    auto *desc = static_cast<uint8_t *>(desc_v);
    uint8_t *t = whal_ppdu_desc_pos(desc, whal_ppdu_desc_tlv08a_offset, nullptr, WHAL_PPDU_DESC_08A_STRIDE, p);
    if (t == nullptr)
        A_ASSERT_AT((0), 18952);
    if (sel > 5)
        A_ASSERT_AT((0), 18985);
    const uint8_t *rec = whal_pl(t, 0) + k_resp_rec_off[sel];
    const uint32_t w1 = whal_rd32(rec + 4), w2 = whal_rd32(rec + 8), w3 = whal_rd32(rec + 12);
    out->w[37] = whal_bits(
        out->w[37], WHAL_XMIT_STATUS_W37_RESP_SHIFT, WHAL_XMIT_RESP_STAT_BYTE_WIDTH, whal_xmit_resp_stat_w37(w3));
    out->w[44] = whal_xmit_resp_stat_w44(w1, w2, w3);
}

void whal_xmit_init_status_rec(whal_xmit_status_rec *rec, const void *desc_v, uint32_t value)
{
    const auto *desc = static_cast<const uint8_t *>(desc_v);
    auto *b = reinterpret_cast<uint8_t *>(rec->w);
    b[18] = 0xFF;
    rec->w[0] = whal_rd32(desc + WHAL_PPDU_DESC_ID_OFF);
    b[16] = desc[WHAL_PPDU_DESC_NUSERS_OFF];
    rec->w[7] = value;
}

void whal_xmit_proc_user_status(const whal_dev *dev, void *desc_v, uint32_t type, const whal_xmit_user_info *info)
{
    auto *desc = static_cast<uint8_t *>(desc_v);
    whal_xmit_user_status *user_status = info->user_status;
    A_ASSERT_AT((user_status), 7297);
    whal_xmit_user_status *us = user_status;
    const whal_xmit_status_ptrs *ptrs = info->ptrs;
    const uint32_t dtype = whal_desc_type(desc);

    /* The call counter counts every call. */
    count_up(&us->counters, WHAL_XMIT_US_CNT_CALLS_SHIFT, WHAL_XMIT_US_CNT_CALLS_WIDTH);

    /* The counters the descriptor gives. */
    if (info->selfgen != nullptr) {
        us->counters =
            whal_bits(us->counters, WHAL_XMIT_US_CNT_PROT_SHIFT, WHAL_XMIT_US_CNT_PROT_WIDTH, info->selfgen[0] & 7u);
        us->counters = whal_bits(
            us->counters, WHAL_XMIT_US_CNT_FRAME_SHIFT, WHAL_XMIT_US_CNT_FRAME_WIDTH, info->selfgen[0] & 0x1Fu);
    } else if (uint8_t *t88 = whal_desc_tlv(desc, whal_ppdu_desc_tlv088_offset, 0)) {
        const uint32_t w = whal_rd32(whal_pl(t88, 0));
        us->counters = whal_bits(us->counters,
                                 WHAL_XMIT_US_CNT_PROT_SHIFT,
                                 WHAL_XMIT_US_CNT_PROT_WIDTH,
                                 whal_get(w, TX_PPDU_FRAME_PROT_MODE_SHIFT, TX_PPDU_FRAME_PROT_MODE_WIDTH));
        us->counters = whal_bits(us->counters,
                                 WHAL_XMIT_US_CNT_FRAME_SHIFT,
                                 WHAL_XMIT_US_CNT_FRAME_WIDTH,
                                 whal_get(w, TX_PPDU_FRAME_CODE_SHIFT, TX_PPDU_FRAME_CODE_WIDTH));
    }
    /* The user's 44-byte record. */
    if (dtype <= WHAL_PPDU_DESC_MAX_TYPE && info->user < whal_ppdu_desc_num_user[dtype]) {
        const uint8_t *rec = desc + WHAL_PPDU_DESC_HDR_LEN + whal_ppdu_desc_user_rec_offset[dtype] +
                             WHAL_PPDU_DESC_USER_REC_LEN * info->user;
        if (info->flags & (1u << 4 | 1u << 5)) {
            us->word58 =
                whal_bits(us->word58, WHAL_XMIT_US_W58_TAIL_SHIFT, WHAL_XMIT_US_W58_TAIL_WIDTH, whal_rd16(rec + 42));
            us->word58 =
                whal_bits(us->word58, WHAL_XMIT_US_W58_B1_2_SHIFT, WHAL_XMIT_US_W58_FLAG_WIDTH, (rec[1] >> 2) & 1u);
        }
        us->word58 =
            whal_bits(us->word58, WHAL_XMIT_US_W58_B1_5_SHIFT, WHAL_XMIT_US_W58_FLAG_WIDTH, (rec[1] >> 5) & 1u);
    }
    /* The completion time, and flag bit 23. */
    if (info->sched != nullptr)
        us->tstamp = info->sched->end;
    if (ptrs == nullptr)
        us->ack_start = SEQ_NONE;
    if (ptrs != nullptr && ptrs->first != nullptr &&
        whal_get(ptrs->first[1], WHAL_XMIT_FIRST_KIND_SHIFT, WHAL_XMIT_FIRST_KIND_WIDTH) == 1)
        us->flags |= F_FIRST_1;
    /* Queue 2's window closes when the response ended it. */
    if ((info->flags & (1u << 1 | 1u << 6)) != 0 && info->rec5 != nullptr &&
        (info->rec5[0] & (1u << 4 | 1u << 25)) != 0) {
        const uint32_t now = whal_get_global_tsf32(dev);
        hwio_write(static_cast<uint32_t>(dev->regs + WHAL_XMIT_WIN_START_REG(2)), now);
        hwio_write(static_cast<uint32_t>(dev->regs + WHAL_XMIT_WIN_END_REG(2)), now);
        whal_xmit_set_queue_flag_bits(dev, 4, 0);
        hwio_write_masked(static_cast<uint32_t>(dev->regs + WHAL_XMIT_WIN_ENABLE_REG), 1u << 2, 0);
    }
    /* No fourth record: status 4. */
    if (info->rec4 == nullptr) {
        us->status = 4;
        us->ack_start = SEQ_NONE;
        if (uint8_t *t109 =
                whal_ppdu_desc_pos(desc, whal_ppdu_desc_tlv109_offset, nullptr, WHAL_PPDU_DESC_109_STRIDE, info->user))
            us->ack_start = whal_get(whal_rd32(whal_pl(t109, TX_MPDU_LIST_START_SEQ_WORD)),
                                     TX_MPDU_LIST_START_SEQ_SHIFT,
                                     TX_MPDU_LIST_START_SEQ_WIDTH);
        us->field_a = us->field_b = 0;
        return;
    }
    /* A fourth record the MAC cannot have meant fails the user. */
    if (ptrs != nullptr && ((info->rec4[10] & 0xFFFFu) == 0xFFFFu || info->rec4[10] > 0xFFFEFFFFu)) {
        cmnos_error_trace_record();
        us->status = 3;
        us->flags |= F_REASON_OTHER;
        us->field_a = us->field_b = 0;
        return;
    }
    /* The completion reason. */
    const uint32_t reason = ptrs != nullptr && ptrs->reason != nullptr
                                ? whal_get(ptrs->reason[0], WHAL_XMIT_REASON_SHIFT, WHAL_XMIT_REASON_WIDTH)
                                : 0xFu;
    const whal_xmit_ack_rec *ack = ptrs != nullptr ? ptrs->ack : nullptr;
    switch (reason) {
    case 0: {
        const bool ack_clean =
            ack != nullptr && whal_get(ack->w0, WHAL_XMIT_ACK_ERR_SHIFT, WHAL_XMIT_ACK_ERR_WIDTH) == 0;
        const bool rec4_neg = static_cast<int16_t>(info->rec4[1] >> 16) < 0;
        if (dtype == WHAL_PPDU_DESC_TYPE_11 && (ack_clean || rec4_neg)) {
            us->status = 1;
            us->flags |= F_T11_RESP;
        } else {
            us->status = 0;
        }
        break;
    }
    case 1:
        us->status = 1;
        us->flags |= F_REASON1;
        count_up(&us->counters, WHAL_XMIT_US_CNT_REASON1_SHIFT, WHAL_XMIT_US_CNT_REASON1_WIDTH);
        break;
    case 2:
        us->status = 1;
        us->flags |= F_REASON2;
        count_up(&us->counters, WHAL_XMIT_US_CNT_REASON2_SHIFT, WHAL_XMIT_US_CNT_REASON2_WIDTH);
        if (ack != nullptr && ((ack->w1 >> WHAL_XMIT_ACK_RETRIED_SHIFT) & 1u) != 0)
            us->flags |= F_REASON2 | F_REASON2_RETRY;
        break;
    case 3:
        us->status = 1;
        us->flags |= F_REASON3;
        break;
    case 4:
        us->status = 1;
        us->flags |= F_REASON4;
        break;
    case 5:
        us->status = 1;
        us->flags |= F_REASON5;
        break;
    default:
        us->status = 3;
        us->flags |= F_REASON_OTHER;
        break;
    }
    /* The acknowledgement bitmap. */
    uint32_t n = 0;
    if (ack != nullptr) {
        n = (info->ack_window + 63u) / 64u;
        if (n > WHAL_XMIT_ACK_WORDS)
            n = WHAL_XMIT_ACK_WORDS;
        memset(us->ack_bitmap, 0, sizeof(us->ack_bitmap));
        memcpy(us->ack_bitmap, ack->bitmap, 8u * n);
        us->ack_ssn_word = ack->ssn_word;
        us->resp_flags = ack->resp_flags;
        us->ack_first = us->ack_bitmap[0];
        us->ack_start = whal_get(ack->ssn_word, WHAL_XMIT_ACK_SSN_SHIFT, WHAL_XMIT_ACK_SSN_WIDTH);
        us->acked = 0;
        for (uint32_t i = 0; i < n; i++)
            us->acked += static_cast<uint32_t>(std::popcount(us->ack_bitmap[i]));
    } else {
        us->flags |= F_NO_BITMAP;
        const whal_xmit_seq_rec *seq = ptrs != nullptr ? ptrs->seq : nullptr;
        us->ack_first = seq != nullptr ? seq->bitmap0 : 0u;
        us->ack_start = seq != nullptr ? seq->start : SEQ_NONE;
        us->acked = 0;
    }
    if (us->status == 0 && (us->flags & F_NO_BITMAP) == 0)
        whal_xmit_proc_ack_bitmap(us, n == 0 ? WHAL_XMIT_ACK_WORDS : n);
    /* A schedule that ended early. */
    if (info->sched != nullptr && info->sched->w[0] == 2 &&
        ((info->sched->w[1] >> WHAL_XMIT_SCHED_EARLY_END_SHIFT) & 1u) != 0) {
        us->status = 2;
        us->flags |= F_SCHED_END;
    }
    if (us->status != 0)
        us->field_a = us->field_b = 0;
    (void)type;
}

void whal_xmit_proc_ack_bitmap(whal_xmit_user_status *status, uint32_t n)
{
    whal_xmit_user_status *us = status;
    if ((us->skip & WHAL_XMIT_US_SKIP) != 0) {
        us->failed = 0;
        return;
    }
    if (n == 0 || n > WHAL_XMIT_ACK_WORDS)
        n = WHAL_XMIT_ACK_WORDS;

    /* Sent: the user's MPDUs up to its count; the rest pending. */
    uint64_t sent[WHAL_XMIT_ACK_WORDS] = {}, pending[WHAL_XMIT_ACK_WORDS] = {};
    uint32_t bits_remaining = us->mpdu_count;
    uint32_t total = 0;
    for (uint32_t w = 0; w < n; w++) {
        const uint64_t bm = us->mpdu_bitmap[w];
        const uint32_t pc = static_cast<uint32_t>(std::popcount(bm));
        total += pc;
        if (pc <= bits_remaining) {
            sent[w] = bm;
            bits_remaining -= pc;
        } else {
            uint64_t keep = 0, rest = bm;
            for (uint32_t i = 0; i < bits_remaining; i++) {
                keep |= rest & (0 - rest);
                rest &= rest - 1;
            }
            sent[w] = keep;
            bits_remaining = 0;
        }
        pending[w] = bm & ~sent[w];
    }
    if (bits_remaining != 0) {
        if ((g_whal_xmit_dbg.dbg_byte & (1u << 4)) != 0)
            us->mpdu_count = total;
        else
            A_ASSERT_AT((bits_remaining == 0), 6864);
    }

    /* The response's bitmap aligned onto the list's. */
    uint64_t ack[WHAL_XMIT_ACK_WORDS] = {}, aligned[WHAL_XMIT_ACK_WORDS] = {};
    const uint32_t win = ack_window_words(us->resp_flags);
    memcpy(ack, us->ack_bitmap, 8u * win);
    const uint32_t d =
        (whal_get(us->ack_ssn_word, WHAL_XMIT_ACK_SSN_SHIFT, WHAL_XMIT_ACK_SSN_WORD_WIDTH) - us->mpdu_start) %
        SEQ_SPACE;
    if (d < SHIFT_UP_MAX)
        shift_up(ack, aligned, n, d);
    else if (d > SHIFT_DOWN_MIN)
        shift_down(ack, aligned, WHAL_XMIT_ACK_WORDS, SEQ_SPACE - d);

    /* Acknowledged and failed; the first word of pending or failed. */
    uint32_t failed = 0;
    uint64_t first = 0;
    for (uint32_t w = 0; w < n; w++) {
        const uint64_t acked = aligned[w] & sent[w];
        const uint64_t f = sent[w] & ~acked;
        failed += static_cast<uint32_t>(std::popcount(f));
        if (w == 0)
            first = pending[0] | f;
    }
    if (us->result != nullptr)
        *us->result = first;
    us->failed = failed & 0xFFFFu;
}

void whal_xmit_early_rx_term_status(whal_xmit_sch_proc *sch_proc)
{
    A_ASSERT_AT((sch_proc), 8034);
    static const whal_xmit_sched_status k_none = {};
    const whal_xmit_sched_status *s = sch_proc->status != nullptr ? sch_proc->status : &k_none;
    sch_proc->state = 2;
    sch_proc->flags |= 1u << 8;
    sch_proc->reports++;
    sch_proc->num_users =
        static_cast<uint8_t>(whal_get(s->w[2], WHAL_XMIT_SCHED_USERS_SHIFT, WHAL_XMIT_SCHED_USERS_WIDTH));
    sch_proc->resp_num =
        static_cast<uint8_t>(whal_get(s->w[2], WHAL_XMIT_SCHED_RESP_SHIFT, WHAL_XMIT_SCHED_RESP_WIDTH));
    uint32_t w5 = s->w[5];
    if (sch_proc->resp_num == 7)
        w5 = whal_bits(
            w5, WHAL_XMIT_SCHED_RESP133_SHIFT, WHAL_XMIT_SCHED_RESP133_WIDTH, (s->w[1] & 0xFFu) == 133 ? 1u : 0u);
    sch_proc->word5 = w5;
    sch_proc->start = s->start;
    sch_proc->end = s->end;
    sch_proc->fes_dur = s->end - s->start;
    if (g_whal_xmit_dbg.ert_log != 0 && whal_get(s->w[5], WHAL_XMIT_SCHED_ERR_SHIFT, WHAL_XMIT_SCHED_ERR_WIDTH) == 0)
        WLAN_LOG(WHAL_XMIT_LOG_MODULE,
                 WHAL_XMIT_LOG_INFO,
                 "EARLY_RX_TERM: num_user/resp: [%d/%d], cmd_result/abort: %d/%d fes_dur: %d \n",
                 sch_proc->num_users,
                 sch_proc->resp_num,
                 whal_get(s->w[5], WHAL_XMIT_SCHED_RESULT_SHIFT, WHAL_XMIT_SCHED_RESULT_WIDTH),
                 whal_get(s->w[5], WHAL_XMIT_SCHED_ERR_SHIFT, WHAL_XMIT_SCHED_ERR_WIDTH),
                 static_cast<uint32_t>(sch_proc->fes_dur));
    /* The debugging switch: stop after a number of matching schedules. */
    const whal_xmit_dbg &dbg = g_whal_xmit_dbg;
    if (dbg.ert_panic_limit != 0 && dbg.ert_panic_disable == 0) {
        const uint32_t link = whal_get(s->w[1], WHAL_XMIT_SCHED_LINK_SHIFT, WHAL_XMIT_SCHED_LINK_WIDTH);
        if ((dbg.ert_panic_link > 15 || link == dbg.ert_panic_link) &&
            ((dbg.ert_panic_resp_mask >> sch_proc->resp_num) & 1u) != 0) {
            g_ert_panic_count++;
            const bool panic_check = g_ert_panic_count < dbg.ert_panic_limit;
            A_ASSERT_SRC_AT(panic_check, "whal_debug", 1535);
        }
    }
}

uint32_t whal_xmit_ert_panic_count(void) { return g_ert_panic_count; }

void whal_xmit_ert_panic_count_reset(void) { g_ert_panic_count = 0; }

void whal_xmit_early_rx_term_update(void *desc_v, const whal_xmit_ert_user *users, uint32_t n_users)
{
    static const uint8_t k_field_shift[7] = {4, 8, 11, 16, 20, 24, 28};
    static const uint8_t k_field_width[7] = {4, 3, 3, 4, 4, 4, 4};
    auto *desc = static_cast<uint8_t *>(desc_v);
    uint32_t configured = 0;
    for (uint32_t i = 0; i < n_users; i++) {
        const whal_xmit_ert_user &u = users[i];
        const uint32_t userid = u.userid;
        A_ASSERT_AT(userid < WHAL_MAX_UL_MU_USERS, 17500);
        uint8_t *t1f1 =
            whal_ppdu_desc_pos(desc, whal_ppdu_desc_tlv1f1_offset, nullptr, WHAL_PPDU_DESC_1F1_STRIDE, userid);
        uint8_t *t0db =
            whal_ppdu_desc_pos(desc, whal_ppdu_desc_tlv0db_offset, nullptr, WHAL_PPDU_DESC_0DB_STRIDE, userid);
        if (t1f1 == nullptr || t0db == nullptr || u.peer == nullptr)
            A_ASSERT((0));
        uint32_t w0 = 3u;
        for (uint32_t f = 0; f < 7; f++)
            w0 = whal_bits(w0, k_field_shift[f], k_field_width[f], u.field[f]);
        uint32_t w1 = 0;
        for (uint32_t t = 0; t < 4; t++)
            w1 = whal_bits(w1, TX_ERT_THR_STEP * t, TX_ERT_THR_WIDTH, u.thr[t]);
        whal_wr32(whal_pl(t1f1, 0), w0);
        whal_wr32(whal_pl(t1f1, 1), w1);
        whal_wr32(whal_pl(t1f1, 2), u.b[0] | static_cast<uint32_t>(u.b[1]) << 8);
        uint8_t *w = whal_pl(t0db, 9);
        whal_w_set(w, TX_ERT_PEER_MODE_SHIFT, TX_ERT_PEER_MODE_WIDTH, u.peer->mode);
        whal_w_set(w, TX_ERT_PEER_THRESHOLD_SHIFT, TX_ERT_PEER_THRESHOLD_WIDTH, u.peer->threshold);
        if (g_whal_xmit_dbg.ert_log != 0)
            WLAN_LOG(WHAL_XMIT_LOG_MODULE,
                     WHAL_XMIT_LOG_INFO,
                     "EARLY_RX_TERM: good/bad: [%d/%d] \n",
                     u.peer->good,
                     u.peer->bad);
        configured++;
    }
    if (uint8_t *t1f0 = whal_desc_tlv(desc, whal_ppdu_desc_tlv1f0_offset, 0)) {
        whal_w_set(whal_pl(t1f0, 0), TX_ERT_USERS_SHIFT, TX_ERT_USERS_WIDTH, configured);
        whal_w_set(whal_pl(t1f0, 0), TX_ERT_ON_SHIFT, TX_ERT_ON_WIDTH, configured != 0 ? 1u : 0u);
    } else if (configured != 0) {
        A_ASSERT((0));
    }
    if (uint8_t *tda = whal_desc_tlv(desc, whal_ppdu_desc_tlv0da_offset, 0))
        whal_w_set(whal_pl(tda, 0), TX_ERT_LIST_USERS_SHIFT, TX_ERT_LIST_USERS_WIDTH, configured);
}
