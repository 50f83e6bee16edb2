/*
 * MPDU lists, buffer entries and PDG bypass: which MPDUs a PPDU carries.
 *
 * Each user with an MPDU list owns 7 MPDU entries (0x0A9, 32 bytes apart;
 * 64 in type 6) that point into the user's buffer lists (7 buffer entries
 * of 16 bytes each); the user's 0x109 TLV gives the list's starting
 * sequence number and bitmap.  The buffer lists lie in the descriptor's
 * buffer area, right after its block (whal_xmit_buf_area_len): 128 bytes
 * per user index, and a user's second list 128 bytes after its first.
 *
 * The transmit path calls these on the transmit thread that owns the
 * descriptor, after the initialiser and before the descriptor is queued;
 * the retry-list builder runs on the completion side, once the MAC has
 * released the previous transmission's entries.  No locks.
 *
 * Arguments of the firmware's own making assert (source "whal_xmit"): a
 * type without MPDU entries, an entry, list or buffer index outside the
 * type, a user id the type does not take.  What the MAC wrote (the
 * previous transmission's entries and bitmap) is never trusted: the
 * retry-list builder bounds every count and index by the descriptor, and a
 * list it cannot build leaves the descriptor exactly as the initialiser
 * laid it out and returns -1.
 */
#include <bit>
#include <cstring>

#include "chips/int/tx_mpdu.h"
#include "chips/int/tx_ppdu_tlv.h"
#include "phy/phyrf_ctx.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_cache.h"
#include "platform/mem/platform_allocram.h"
#include "whal/whal_xmit.h"
#include "whal/whal_xmit_control.h"
#include "whal/whal_xmit_tlv.h"

#undef FW_SRC_NAME
#define FW_SRC_NAME "whal_xmit"

namespace {

constexpr uint32_t TAG_0A9 = TX_MPDU_ENTRY_TAG;
constexpr uint32_t TAG_109 = TX_MPDU_LIST_TAG;
constexpr uint32_t TAG_1B9 = 0x1B9u;
constexpr uint32_t ENTRY_LEN = WHAL_PPDU_DESC_MPDU_ENTRY_LEN;
constexpr uint32_t ENTRY_PAYLOAD = ENTRY_LEN - WHAL_TLV_HDR_LEN;
constexpr uint32_t LIST_ENTRIES = 7;

/* Type 6: 64 MPDU entries at block byte 1672, the 0x1B9 position at block
 * byte 3728 (136-byte payload), 2208 bytes cleaned after a build. */
constexpr uint32_t T6_ENTRIES_OFF = 1672;
constexpr uint32_t T6_1B9_OFF = 3728;
constexpr uint32_t T6_1B9_LEN = 136;
constexpr uint32_t T6_CLEAN_LEN = 2208;
constexpr uint32_t T6_108_OFF = 3720;  /* the list's 0x108 marker */
constexpr uint32_t STATE_BM_WORD0 = 3; /* state words 3.. the bitmap */
constexpr uint32_t RETRY_WINDOW = 1024;
constexpr uint32_t RETRY_WINDOW_WORDS = RETRY_WINDOW / 32;
static_assert((RETRY_WINDOW_WORDS + 1) * 4 <= T6_1B9_LEN, "the window's bitmap fits the 0x1B9 payload");
static_assert(STATE_BM_WORD0 + RETRY_WINDOW_WORDS <= WHAL_XMIT_RETRY_STATE_WORDS, "and the state's");

bool has_entries(uint32_t type)
{
    return (type >= 1 && type <= 4) || type == 7 || type == 8 || (type >= 13 && type <= 20) ||
           (type >= 23 && type <= 25);
}

uint32_t bus_lo(uint64_t bus) { return static_cast<uint32_t>(bus); }
uint32_t bus_hi(uint64_t bus) { return static_cast<uint32_t>(bus >> 32) & 0xFFu; }
uint64_t bus_of(const void *p) { return platform_virt_to_phys(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p))); }

/* MPDU entry idx of user's list (list u lies u x 7 x 32 bytes after list 0). */
uint8_t *mpdu_entry(uint8_t *desc, uint32_t user, uint32_t idx)
{
    const uint32_t type = whal_desc_type(desc);
    return desc + WHAL_PPDU_DESC_HDR_LEN + whal_ppdu_desc_tlv0a9_offset[type] +
           (user * whal_ppdu_desc_mpdu_entries[type] + idx) * ENTRY_LEN;
}

/* The user's buffer area (128 bytes per user index). */
uint8_t *buf_area(uint8_t *desc, uint32_t user)
{
    return desc + whal_xmit_word_table_get(whal_desc_type(desc)) + WHAL_XMIT_BUF_LIST_LEN * user;
}

/* A padding TLV over n bytes of entries: tag 0x081, the link of the
 * descriptor id word, bits 0 and 25-31 kept. */
void pad_header(uint8_t *tlv, uint32_t len, uint32_t link)
{
    whal_tlv_tag_len(tlv, WHAL_TLV_TAG_PAD, len);
    whal_tlv_link(tlv, link);
}

}  // namespace

uint32_t whal_xmit_buf_area_len(uint32_t desc_type)
{
    if (desc_type > WHAL_PPDU_DESC_MAX_TYPE || whal_ppdu_desc_mpdu_lists[desc_type] == 0)
        return 0;
    return WHAL_XMIT_BUF_LIST_LEN * (whal_ppdu_desc_mpdu_lists[desc_type] + 1u);
}

void whal_xmit_set_mpdu_entry(void *desc_v, uint32_t idx, uint32_t last, uint32_t user)
{
    auto *desc = static_cast<uint8_t *>(desc_v);
    const uint32_t type = whal_desc_type(desc);
    const bool short_lists = (type >= 1 && type <= 4) || type == 13 || type == 14;
    if (!has_entries(type) || last > 13 || (last >= 7 && short_lists))
        A_ASSERT_AT(0, 16062);
    if (idx >= whal_ppdu_desc_mpdu_entries[type] || user >= whal_ppdu_desc_mpdu_lists[type])
        A_ASSERT_AT(0, 16067);
    const uint8_t *list = buf_area(desc, user) + 8 + (last >= 7 ? WHAL_XMIT_BUF_LIST_LEN : 0u);
    uint8_t *e = mpdu_entry(desc, user, idx);
    /* The lists of the users after the first are laid out as padding: the
     * entry filled becomes the user's MPDU-details TLV. */
    if (user != 0) {
        whal_tlv_tag(e, TX_MPDU_ENTRY_TAG);
        whal_tlv_user(e, user);
    }
    const uint64_t bus = bus_of(list);
    whal_wr32(whal_pl(e, TX_MPDU_ENTRY_BUF_ADDR_LO_WORD), bus_lo(bus));
    whal_w_set(whal_pl(e, TX_MPDU_ENTRY_BUF_ADDR_HI_WORD),
               TX_MPDU_ENTRY_BUF_ADDR_HI_SHIFT,
               TX_MPDU_ENTRY_BUF_ADDR_HI_WIDTH,
               bus_hi(bus));
    whal_w_set(whal_pl(e, TX_MPDU_ENTRY_LAST_BUF_WORD),
               TX_MPDU_ENTRY_LAST_BUF_SHIFT,
               TX_MPDU_ENTRY_LAST_BUF_WIDTH,
               last >= 7 ? last - 7 : last);
}

void whal_xmit_trim_mpdu_list(void *desc_v, uint32_t n, uint32_t user)
{
    auto *desc = static_cast<uint8_t *>(desc_v);
    const uint32_t type = whal_desc_type(desc);
    if (type > WHAL_PPDU_DESC_MAX_TYPE || whal_ppdu_desc_tlv0a9_offset[type] == 0 ||
        user >= whal_ppdu_desc_mpdu_lists[type])
        return;
    const uint32_t e_count = whal_ppdu_desc_mpdu_entries[type];
    if (n >= e_count)
        return;
    const uint32_t link = whal_desc_id_link(desc);
    pad_header(mpdu_entry(desc, user, n), ENTRY_LEN * (e_count - n) - WHAL_TLV_HDR_LEN, link);
    for (uint32_t i = n + 1; i < e_count; i++)
        whal_tlv_tag(mpdu_entry(desc, user, i), WHAL_TLV_TAG_PAD);
}

void whal_xmit_setup_mpdu_list(void *desc_v, uint32_t start, uint32_t bitmap, uint32_t user, uint32_t userid)
{
    auto *desc = static_cast<uint8_t *>(desc_v);
    const uint32_t desc_type = whal_desc_type(desc);
    uint8_t *t109 = whal_ppdu_desc_pos(desc, whal_ppdu_desc_tlv109_offset, nullptr, WHAL_PPDU_DESC_109_STRIDE, user);
    if (t109 == nullptr)
        A_ASSERT((0));
    A_ASSERT_AT((userid == 0 || (userid == 1 && (desc_type == WHAL_PPDU_DESC_SU_UL_MUEDCA ||
                                                 desc_type == WHAL_PPDU_DESC_SU_UL_MUEDCA_AUX_EMLSR))),
                21291);
    whal_wr32(whal_pl(t109, TX_MPDU_LIST_BITMAP_WORD), bitmap);
    whal_w_set(
        whal_pl(t109, TX_MPDU_LIST_START_SEQ_WORD), TX_MPDU_LIST_START_SEQ_SHIFT, TX_MPDU_LIST_START_SEQ_WIDTH, start);
    whal_tlv_user(t109, userid);
    if (user >= whal_ppdu_desc_mpdu_lists[desc_type])
        return;
    uint32_t pos = 0;
    bool searching = true;
    for (uint32_t i = 0; i < LIST_ENTRIES; i++) {
        uint8_t *e = mpdu_entry(desc, user, i);
        if (whal_tlv_tag_of(e) == WHAL_TLV_TAG_PAD)
            break;
        const uint32_t from = i == 0 ? 0u : pos + 1u;
        if (searching) {
            const uint32_t rest = from < LIST_ENTRIES ? (bitmap & 0x7Fu) >> from : 0u;
            if (rest != 0) {
                pos = from + static_cast<uint32_t>(std::countr_zero(rest));
            } else {
                pos = LIST_ENTRIES;
                searching = false;
            }
        } else {
            pos = from;
        }
        whal_w_set(whal_pl(e, TX_MPDU_ENTRY_SEQ_WORD),
                   TX_MPDU_ENTRY_SEQ_SHIFT,
                   TX_MPDU_ENTRY_SEQ_WIDTH,
                   (start + pos) & 0xFFFu);
    }
}

uint8_t *whal_xmit_set_single_mpdu_entry(void *desc_v, uint32_t user)
{
    auto *desc = static_cast<uint8_t *>(desc_v);
    const uint32_t type = whal_desc_type(desc);
    if (type > WHAL_PPDU_DESC_MAX_TYPE || whal_ppdu_desc_tlv0a9_offset[type] == 0 ||
        whal_ppdu_desc_mpdu_lists[type] < user + 1)
        return nullptr;
    uint8_t *e = mpdu_entry(desc, user, 0);
    whal_tlv_tag(e, TAG_0A9);
    whal_tlv_user(e, user);
    const uint64_t bus = bus_of(buf_area(desc, user) + 8);
    whal_wr32(whal_pl(e, TX_MPDU_ENTRY_BUF_ADDR_LO_WORD), bus_lo(bus));
    whal_pl(e, TX_MPDU_ENTRY_BUF_ADDR_HI_WORD)[0] = static_cast<uint8_t>(bus_hi(bus));
    whal_w_set(whal_pl(e, TX_MPDU_ENTRY_LAST_BUF_WORD), TX_MPDU_ENTRY_LAST_BUF_SHIFT, TX_MPDU_ENTRY_LAST_BUF_WIDTH, 0);
    pad_header(mpdu_entry(desc, user, 1), ENTRY_LEN * LIST_ENTRIES - 40u, whal_desc_id_link(desc));
    return whal_pl(e, 0);
}

void whal_xmit_setup_single_mpdu(void *desc, uint32_t user, uint32_t length)
{
    uint8_t *hw_mpdu_details = whal_xmit_set_single_mpdu_entry(desc, user);
    A_ASSERT_AT(hw_mpdu_details != NULL, 23945);
    whal_w_set(
        hw_mpdu_details + 4 * TX_MPDU_ENTRY_LEN_WORD, TX_MPDU_ENTRY_LEN_SHIFT, TX_MPDU_ENTRY_LEN_WIDTH, length + 4u);
    whal_w_set(hw_mpdu_details + 4 * TX_MPDU_ENTRY_BUF_COUNT_WORD,
               TX_MPDU_ENTRY_BUF_COUNT_SHIFT,
               TX_MPDU_ENTRY_BUF_COUNT_WIDTH,
               1);
}

uint8_t *whal_xmit_get_buf_entry(void *desc_v, uint32_t user, uint32_t idx)
{
    auto *desc = static_cast<uint8_t *>(desc_v);
    const uint32_t type = whal_desc_type(desc);
    if (idx >= WHAL_XMIT_BUF_ENTRIES || whal_xmit_buf_area_len(type) == 0 || user >= whal_ppdu_desc_mpdu_lists[type])
        A_ASSERT_AT(0, 15971);
    return buf_area(desc, user) + WHAL_XMIT_BUF_ENTRY_LEN * idx + 8;
}

void whal_xmit_set_buf_entry(void *desc_v, const void *buf, uint32_t length, uint32_t user, uint32_t list, uint32_t idx,
                             uint32_t id, uint32_t flag)
{
    auto *desc = static_cast<uint8_t *>(desc_v);
    const uint32_t type = whal_desc_type(desc);
    if (idx >= WHAL_XMIT_BUF_ENTRIES || whal_xmit_buf_area_len(type) == 0 || list > 1 ||
        user + list > whal_ppdu_desc_mpdu_lists[type])
        A_ASSERT_AT(0, 15971);
    uint8_t *e = buf_area(desc, user) + WHAL_XMIT_BUF_LIST_LEN * list + WHAL_XMIT_BUF_ENTRY_LEN * idx + 8;
    const uint64_t bus = bus_of(buf);
    static_assert(TX_BUF_ENTRY_ADDR_HI_WORD == 1 && TX_BUF_ENTRY_ID_WORD == 1 && TX_BUF_ENTRY_FLAG_WORD == 1,
                  "one read-modify-write of word 1");
    whal_wr32(e + 4 * TX_BUF_ENTRY_ADDR_LO_WORD, bus_lo(bus));
    uint32_t w1 = whal_rd32(e + 4);
    w1 = whal_bits(w1, TX_BUF_ENTRY_ADDR_HI_SHIFT, TX_BUF_ENTRY_ADDR_HI_WIDTH, bus_hi(bus));
    w1 = whal_bits(w1, TX_BUF_ENTRY_ID_SHIFT, TX_BUF_ENTRY_ID_WIDTH, id);
    w1 = whal_bits(w1, TX_BUF_ENTRY_FLAG_SHIFT, TX_BUF_ENTRY_FLAG_WIDTH, flag != 0 ? 1u : 0u);
    whal_wr32(e + 4, w1);
    whal_w_set(e + 4 * TX_BUF_ENTRY_FILLED_WORD, TX_BUF_ENTRY_FILLED_SHIFT, TX_BUF_ENTRY_FILLED_WIDTH, 1);
    whal_w_set(e + 4 * TX_BUF_ENTRY_LEN_WORD, TX_BUF_ENTRY_LEN_SHIFT, TX_BUF_ENTRY_LEN_WIDTH, length);
}

/* ---- the retry list of a type-6 descriptor ----------------------------------------------- */

namespace {

/* The descriptor's type-6 MPDU positions and the 0x1B9 position back to
 * the initialiser's layout: 24-byte padding TLVs with zero payloads, the
 * 136-byte padding TLV, every header with the link the initialiser gave
 * (the one its 0x108 marker still carries). */
void restore_t6_layout(uint8_t *desc)
{
    const uint32_t link = whal_get(whal_rd32(desc + T6_108_OFF), WHAL_TLV_LINK_SHIFT, TX_PPDU_TLV_LINK_WIDTH);
    for (uint32_t i = 0; i < WHAL_XMIT_RETRY_MAX; i++) {
        uint8_t *e = desc + T6_ENTRIES_OFF + i * ENTRY_LEN;
        memset(e, 0, ENTRY_LEN);
        whal_wr32(e, whal_tlv_hdr(WHAL_TLV_TAG_PAD, ENTRY_PAYLOAD, link, 0));
    }
    uint8_t *t = desc + T6_1B9_OFF;
    memset(t, 0, WHAL_TLV_HDR_LEN + T6_1B9_LEN);
    whal_wr32(t, whal_tlv_hdr(WHAL_TLV_TAG_PAD, T6_1B9_LEN, link, 0));
}

uint32_t seq_of(const uint8_t *entry)
{
    return whal_get(whal_rd32(entry + WHAL_TLV_HDR_LEN + 4 * TX_MPDU_ENTRY_SEQ_WORD),
                    TX_MPDU_ENTRY_SEQ_SHIFT,
                    TX_MPDU_ENTRY_SEQ_WIDTH);
}

/* Word w of the previous transmission's bitmap (0 beyond its TLV). */
uint32_t prev_bm_word(const uint8_t *tlv, uint32_t words, uint32_t w)
{
    return w < words ? whal_rd32(tlv + WHAL_TLV_HDR_LEN + 4 + 4 * w) : 0u;
}

/* Set bits of the previous bitmap at positions below q. */
uint32_t prev_rank(const uint8_t *tlv, uint32_t words, uint32_t q)
{
    uint32_t n = 0;
    for (uint32_t w = 0; w < q / 32; w++)
        n += static_cast<uint32_t>(std::popcount(prev_bm_word(tlv, words, w)));
    const uint32_t r = q % 32;
    if (r != 0)
        n += static_cast<uint32_t>(std::popcount(prev_bm_word(tlv, words, q / 32) & ((1u << r) - 1u)));
    return n;
}

struct retry_trace {
    uint32_t id;
    uint32_t n_start;
    uint32_t left_pos;
};
static_assert(sizeof(retry_trace) == 12, "trace event 7 carries 12 bytes");

}  // namespace

int32_t whal_xmit_pdg_bypass_build_retry_list(uint32_t mac_id, void *desc_v, const void *prev_v,
                                              whal_xmit_retry_state *state)
{
    auto *desc = static_cast<uint8_t *>(desc_v);
    const auto *prev = static_cast<const uint8_t *>(prev_v);
    A_ASSERT(whal_desc_type(desc) == WHAL_PPDU_DESC_TYPE_6);
    uint32_t *sw = state->w;
    const uint32_t n = whal_get(sw[0], WHAL_XMIT_RETRY_COUNT_SHIFT, WHAL_XMIT_RETRY_COUNT_WIDTH);
    const uint32_t start = whal_get(sw[0], WHAL_XMIT_RETRY_START_SHIFT, WHAL_XMIT_RETRY_START_WIDTH);
    uint32_t e_end = 0;
    bool have_end = false;
    uint32_t m = 0;

    auto fail = [&]() -> int32_t {
        cmnos_error_trace_record();
        if (m == 0 && have_end)
            sw[1] = whal_bits(sw[1], WHAL_XMIT_RETRY_POS_SHIFT, WHAL_XMIT_RETRY_POS_WIDTH, e_end);
        restore_t6_layout(desc);
        cmnos_cache_clean_range(desc + T6_ENTRIES_OFF, T6_CLEAN_LEN);
        return -1;
    };

    /* The previous list: at most as many entries as a retry list holds. */
    if (n == 0 || n > WHAL_XMIT_RETRY_MAX)
        return fail();
    cmnos_cache_inval_range(prev, 160 + ENTRY_LEN * n);
    const uint8_t *tail = prev + ENTRY_LEN * n;
    const uint32_t tail_tag = whal_tlv_tag_of(tail);
    if (tail_tag != TAG_109 && tail_tag != TAG_1B9)
        return fail();
    const uint32_t tail_len = whal_tlv_len_of(tail);
    const uint32_t bm_words = tail_len >= 4 ? (tail_len - 4) / 4 : 0u;
    const uint32_t last_seq = seq_of(prev + ENTRY_LEN * (n - 1));

    /* A continuing list must still match its previous transmission. */
    bool cont = (sw[0] >> WHAL_XMIT_RETRY_CONT_SHIFT) != 0;
    if (cont) {
        const uint32_t count = whal_get(sw[1], WHAL_XMIT_RETRY_PREV_SHIFT, WHAL_XMIT_RETRY_PREV_WIDTH);
        if (count > n || count == 0 ||
            whal_get(sw[1], WHAL_XMIT_RETRY_LAST_SEQ_SHIFT, WHAL_XMIT_RETRY_LAST_SEQ_WIDTH) !=
                seq_of(prev + ENTRY_LEN * (count - 1))) {
            sw[0] &= ~(1u << WHAL_XMIT_RETRY_CONT_SHIFT);
            cont = false;
        }
    }
    const uint32_t stored = cont ? whal_get(sw[1], WHAL_XMIT_RETRY_POS_SHIFT, WHAL_XMIT_RETRY_POS_WIDTH) : 0u;
    sw[1] = (last_seq & 0xFFFu) | stored << WHAL_XMIT_RETRY_POS_SHIFT | n << WHAL_XMIT_RETRY_PREV_SHIFT;
    if (!cont)
        memset(&sw[2], 0, 4 * (WHAL_XMIT_RETRY_STATE_WORDS - 2));

    /* The window, in positions from the starting sequence number. */
    e_end = (last_seq - start) % RETRY_WINDOW;
    have_end = true;
    const uint32_t s = cont ? stored + 1 : 0u;
    if (cont && stored == e_end)
        return fail();

    /* The list information, cleared, with its start. */
    uint8_t *t1b9 = desc + T6_1B9_OFF;
    memset(t1b9, 0, WHAL_TLV_HDR_LEN + T6_1B9_LEN);
    whal_wr32(t1b9 + WHAL_TLV_HDR_LEN, start);
    sw[2] = whal_bits(sw[2], WHAL_XMIT_RETRY_START_SHIFT, WHAL_XMIT_RETRY_START_WIDTH, start);

    /* Walk the window a bitmap word at a time. */
    const uint32_t limit = n < WHAL_XMIT_RETRY_MAX ? n : WHAL_XMIT_RETRY_MAX;
    uint32_t reached = s;
    bool full = false;
    for (uint32_t w = s / 32; w <= e_end / 32 && !full; w++) {
        const uint32_t lo = w * 32 < s ? s - w * 32 : 0u;
        const uint32_t hi = w * 32 + 31 > e_end ? e_end - w * 32 : 31u;
        const uint32_t range = (hi == 31 ? 0xFFFFFFFFu : (1u << (hi + 1)) - 1u) & ~((1u << lo) - 1u);
        uint32_t want = prev_bm_word(tail, bm_words, w) & ~sw[STATE_BM_WORD0 + w] & range;
        uint32_t placed = 0;
        while (want != 0) {
            if (m == limit) {
                full = true;
                break;
            }
            const uint32_t bit = static_cast<uint32_t>(std::countr_zero(want));
            const uint32_t q = w * 32 + bit;
            const uint32_t idx = prev_rank(tail, bm_words, q);
            if (idx >= n)
                return fail();
            const uint8_t *src = prev + ENTRY_LEN * idx;
            /* The entries are the MAC's writing: an entry of another tag,
             * length or sequence number is refused, so that the copied
             * positions stay one chain of 32-byte TLVs. */
            if (whal_tlv_tag_of(src) != TAG_0A9 || whal_tlv_len_of(src) != ENTRY_PAYLOAD ||
                ((seq_of(src) - start) & 0xFFFu) != q)
                return fail();
            memcpy(desc + T6_ENTRIES_OFF + m * ENTRY_LEN, src, ENTRY_LEN);
            m++;
            placed |= 1u << bit;
            reached = q;
            want &= want - 1;
        }
        sw[STATE_BM_WORD0 + w] |= placed;
        whal_wr32(t1b9 + WHAL_TLV_HDR_LEN + 4 + 4 * w, sw[STATE_BM_WORD0 + w]);
    }
    if (m == 0)
        return fail();

    /* Where the next list goes on. */
    uint32_t pos;
    if (full)
        pos = cont && stored >= reached ? stored : reached;
    else
        pos = e_end;
    sw[1] = whal_bits(sw[1], WHAL_XMIT_RETRY_POS_SHIFT, WHAL_XMIT_RETRY_POS_WIDTH, pos);

    /* One padding TLV after the last entry placed, the list information,
     * the count, the trace and the cache. */
    if (m < WHAL_XMIT_RETRY_MAX) {
        uint8_t *pad = desc + T6_ENTRIES_OFF + m * ENTRY_LEN;
        const uint32_t link = whal_get(whal_rd32(desc + T6_108_OFF), WHAL_TLV_LINK_SHIFT, TX_PPDU_TLV_LINK_WIDTH);
        whal_wr32(pad,
                  whal_tlv_hdr(WHAL_TLV_TAG_PAD, ENTRY_LEN * (WHAL_XMIT_RETRY_MAX - m) - WHAL_TLV_HDR_LEN, link, 0));
        whal_wr32(pad + 4, 0);
    }
    whal_tlv_tag_len(t1b9, TAG_1B9, T6_1B9_LEN);
    whal_tlv_link(t1b9, whal_get(whal_rd32(desc + T6_108_OFF), TX_PPDU_TLV_LINK_SHIFT, TX_PPDU_TLV_LINK_WIDTH));
    if (whal_xmit_state *st = whal_xmit_state_get(mac_id))
        st->retry_lists++;
    const retry_trace tr = {whal_desc_id(desc), n | start << 16, (sw[1] & 0x3FFFFFu) | (WHAL_XMIT_RETRY_MAX - m) << 22};
    whal_xmit_trace(mac_id, 7, &tr, sizeof(tr));
    cmnos_cache_clean_range(desc + T6_ENTRIES_OFF, T6_CLEAN_LEN);
    sw[0] |= 1u << WHAL_XMIT_RETRY_CONT_SHIFT;
    return whal_get(sw[1], WHAL_XMIT_RETRY_POS_SHIFT, WHAL_XMIT_RETRY_POS_WIDTH) != e_end ? 1 : 0;
}

/* ---- PDG bypass ------------------------------------------------------------------------ */

uint32_t whal_xmit_vht_sig_crc(uint32_t w0, uint32_t w1)
{
    const uint64_t data = (w0 & 0xFFFFFFu) | static_cast<uint64_t>(w1 & 0x3FFu) << 24;
    uint32_t r = 0xFF;
    for (uint32_t i = 0; i < 34; i++) {
        const uint32_t in = static_cast<uint32_t>(data >> i) & 1u;
        const uint32_t fb = ((r >> 7) & 1u) ^ in;
        r = (r << 1) & 0xFFu;
        if (fb != 0)
            r ^= 0x07u;
    }
    return ~r & 0xFFu;
}

namespace {

constexpr uint32_t T0_09D_OFF = 8;
constexpr uint32_t T0_CLASS_OFF = 632;
constexpr uint32_t T0_CLASS_LEN = 440;
constexpr uint32_t PDG_RESP_ENTRIES = 10; /* classes at response-list bytes 12 to 21 */

struct stamp {
    uint16_t off;
    uint16_t tag;
};
constexpr stamp k_class_stamps[] = {{0, 0x13B},
                                    {16, 0x089},
                                    {56, 0x048},
                                    {80, 0x13E},
                                    {96, 0x049},
                                    {112, 0x13E},
                                    {128, 0x03F},
                                    {352, 0x0D1},
                                    {376, 0x087},
                                    {416, 0x086},
                                    {424, 0x15E},
                                    {432, 0x13C}};

/* The firmware's class-3 signal TLV payload. */
constexpr uint8_t k_class3_sig[32] = {0x01, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                      0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00,
                                      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

void class_block_fill(uint8_t *desc, uint32_t c, const whal_xmit_pdg_in *in)
{
    uint8_t *blk = desc + WHAL_PPDU_DESC_HDR_LEN + T0_CLASS_OFF + T0_CLASS_LEN * c;
    for (const stamp &st : k_class_stamps)
        whal_tlv_tag(blk + st.off, st.tag);
    whal_w_set(whal_pl(blk, 0), TX_CLASS_BLOCK_CLASS_SHIFT, TX_CLASS_BLOCK_CLASS_WIDTH, c);

    /* The VHT-SIG-A TLV at +248. */
    uint8_t *sig = blk + 248;
    whal_tlv_tag_len(sig, 0x04Cu, 8);
    uint32_t s0 = in->sig[c][0] | 1u << 2 | 1u << 22 | 1u << 23;
    uint32_t s1 = (in->sig[c][1] & ~(0xFu << 4) & ~(0x3Fu << 25)) | 1u << 9 | 1u << 24;
    s1 = whal_bits(s1, TX_VHT_SIG_A2_CRC_SHIFT, TX_VHT_SIG_A2_CRC_WIDTH, whal_xmit_vht_sig_crc(s0, s1));
    whal_wr32(whal_pl(sig, 0), s0);
    whal_wr32(whal_pl(sig, 1), s1);

    /* The class's own signal TLV at +280 (40 bytes in all). */
    uint8_t *t = blk + 280;
    const uint32_t link = whal_get(whal_rd32(t), WHAL_TLV_LINK_SHIFT, TX_PPDU_TLV_LINK_WIDTH);
    switch (c) {
    case 0:
    case 1:
        whal_tlv_tag_len(t, c == 0 ? 0x04Du : 0x04Eu, 8);
        whal_wr32(t + 16, whal_tlv_hdr(WHAL_TLV_TAG_PAD, 16, link, 0));
        whal_wr32(t + 20, 0);
        break;
    case 2:
        whal_tlv_tag_len(t, 0x04Fu, 16);
        whal_wr32(t + 24, whal_tlv_hdr(WHAL_TLV_TAG_PAD, 8, link, 0));
        whal_wr32(t + 28, 0);
        break;
    default:
        whal_tlv_tag_len(t, 0x050u, 32);
        memcpy(whal_pl(t, 0), k_class3_sig, sizeof(k_class3_sig));
        break;
    }
}

}  // namespace

void whal_xmit_setup_pdg_bypass(const whal_dev *dev, void *desc_v, const whal_xmit_pdg_in *in)
{
    auto *desc = static_cast<uint8_t *>(desc_v);
    const uint32_t desc_type = whal_desc_type(desc);
    A_ASSERT_AT((desc_type == WHAL_PPDU_DESC_SU_PDG_BYPASS), 10858);

    /* The responses of the schedule. */
    uint32_t mask;
    if (in->resp_kind <= 4)
        mask = 1u << in->resp_kind;
    else if (in->resp_kind == 6)
        mask = in->sched_mask & 0xFFFFu;
    else
        mask = in->rate_mask & 0xFFFFu;
    if (mask != (in->stored_mask & 0xFFFFu))
        cmnos_error_trace_record();

    uint16_t tx_mask = 0;
    phyrf_reset_GetCurChanParams(dev->phy_ctx, &tx_mask, nullptr);
    A_ASSERT_AT((tx_mask), 10935);

    /* The 0x09D fields and header word 8. */
    uint8_t *t9d = desc + WHAL_PPDU_DESC_HDR_LEN + T0_09D_OFF;
    whal_w_set(whal_pl(t9d, 2), TX_PPDU_CTRL_BYPASS_SHIFT, TX_PPDU_CTRL_BYPASS_WIDTH, 1);
    whal_w_clr(whal_pl(t9d, 3), TX_PPDU_CTRL_TRIG_KIND_MASK | TX_PPDU_CTRL_CTRL_MODE_MASK);
    whal_w_or(whal_pl(t9d, 3), TX_PPDU_CTRL_CTRL_MODE_1);
    whal_w_or(whal_hw(desc, 8), 0x3FFFu << 16);
    const uint32_t w8_field =
        whal_get(whal_rd32(whal_hw(desc, 8)), TX_PPDU_DESC_SCHED_VALUE_SHIFT, TX_PPDU_DESC_SCHED_VALUE_WIDTH);

    /* The class block of each response. */
    uint8_t *t0a4 = whal_desc_tlv(desc, whal_ppdu_desc_tlv0a4_offset, 0);
    if (t0a4 == nullptr)
        A_ASSERT_AT((0), 11008);
    for (uint32_t i = 0; i < PDG_RESP_ENTRIES; i++) {
        if (((mask >> i) & 1u) == 0)
            continue;
        const uint32_t c = in->list != nullptr ? in->list->b[12 + i] : 0u;
        if (c > 3)
            A_ASSERT_AT((0), 10961);
        class_block_fill(desc, c, in);
        whal_wr16(whal_pl(t0a4, 0) + 6, w8_field);
    }
}
