/*
 * Per-user TLVs of a PPDU descriptor: the TQM command 0x091 (and the
 * second command of types 21 and 22), the MPDU-scheduler TLV 0x093, the
 * peer TLVs 0x0AD, 0x0AE, 0x10A and 0x0DB (0x149 for the uplink user of
 * types 7 and 8), and the RU and multi-link TLVs 0x046, 0x047, 0x03C,
 * 0x03D, 0x164, 0x1E2, 0x1E3 and 0x16F.
 *
 * The transmit path calls these once per user, after whal_xmit_setup_ppdu
 * and on the same thread; whal_xmit_set_tqm_stop_byte_cnt and
 * whal_xmit_set_tqm_mpduq may change a command already written.  A filler
 * reaches only the users the type lays out at its position; where the
 * filler cannot do without its position it asserts (source "whal_xmit"),
 * otherwise it leaves the descriptor as it is.
 *
 * Multi-link peers (link record word 0 bit 0) get the multi-link header
 * stamp on their TLVs: bits 19-21 the chip state of the peer's link, bits
 * 22-24 the descriptor id word's link bits, bit 25 set.
 */
#include "whal/whal_xmit.h"

#include "chips/int/tx_ppdu_tlv.h"
#include "chips/int/tx_user_tlv.h"
#include "phy/wal_ru.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/platform_allocram.h"
#include "platform/platform_mlo.h"
#include "whal/whal_xmit_tlv.h"
#include "whal/whal_xmit_txpower.h"

#undef FW_SRC_NAME
// Fills a user's parts of an already laid-out PPDU descriptor by finding each TLV's position and
// changing selected bit fields in place, so bits it does not write keep what earlier setup left
// there. TQM commands go through one shared writer, which runs a second time when the user's
// record asks for a second command, and a trace follows each write. The peer TLVs start from an
// input record that whal_xmit_setup_user_tlvs also hands to whal_xmit_fill_0ae. The RU fill
// gathers its inputs in one context and chooses its writers by bits of the per-user record at the
// end of the block, so that record must be complete before it runs. The descriptor and the debug
// settings in g_whal_xmit_dbg are the state these steps share.
#define FW_SRC_NAME "whal_xmit"

/* The type of the offset tables' entries, as the assertion texts name it. */
typedef uint16_t A_DESC_OFFSET;

namespace {

#define WHAL_XMIT_LOG_MODULE 12u
#define WHAL_XMIT_LOG_INFO 2u
#define WHAL_XMIT_TRACE_MPDU_SCHED 2u
#define WHAL_XMIT_TRACE_TQM_CMD 3u
#define WHAL_MPDU_SCHED_LEN 56u
#define WHAL_HW_PEER_LEN 72u

// The bit number must be below 32, because a wider shift is undefined. Bytes and half words are
// widened first, so bits above their own size read as 0.
inline bool bit(uint32_t w, uint32_t n) { return ((w >> n) & 1u) != 0; }
// The low 24 bits include the link bits 21-23, so the number differs between links. An id word of
// 0x00A00005 gives 0xA00005, and its link reads 5.
inline uint32_t cmd_num(const uint8_t *desc) { return whal_desc_id(desc) & 0xFFFFFFu; }
/* Types 15 to 20 and 23 to 25: the types with the 0x18A container TLV. */
inline bool type_has_container_tlv(uint32_t type) { return (type >= 15 && type <= 20) || (type >= 23 && type <= 25); }

// The null tests come first, so a true result also promises a link record. chip_state and the
// multi-link branches below dereference that record without testing it again.
bool is_ml(const whal_xmit_user *u) { return u != nullptr && u->link != nullptr && (u->link->w0 & 1u) != 0; }

// Needs a user with a link record, so call it only after is_ml has returned true. The mask holds
// the result to the three bits of the header's value field.
uint32_t chip_state(const whal_xmit_user *u)
{
    return platform_mlo_chip_state(whal_get(u->link->w0, WHAL_XMIT_LINK_CHIP_SHIFT, WHAL_XMIT_LINK_CHIP_WIDTH)) & 7u;
}

/* The four link flags: the link record's three, or bits 1-4 of the user
 * flag byte without one. */
uint32_t link_flags(const whal_xmit_user *u)
{
    if (u == nullptr)
        return 0;
    // A flag byte of 0x16 without a link record gives 0xB. With a link record the mask leaves
    // three bits, so the fourth flag reads 0.
    return u->link != nullptr ? u->link->flags & 7u : (u->flags >> 1) & 0xFu;
}

// The value field shares bits 19-21 with the top of the tag and length field. Stamp a header after
// its tag and length are written, or that write wipes the chip state. The user must have passed
// is_ml.
void ml_stamp(uint8_t *desc, uint8_t *tlv, const whal_xmit_user *u)
{
    whal_tlv_value(tlv, chip_state(u));
    whal_tlv_link(tlv, whal_desc_id_link(desc));
    whal_w_or(tlv, WHAL_TLV_FLAG_BIT);
}

/* The 44-byte per-user record idx at the end of the block. */
const uint8_t *user_rec(const uint8_t *desc, uint32_t idx)
{
    const uint32_t type = whal_desc_type(desc);
    // The type indexes both offset tables below, so it is checked before either is read.
    A_ASSERT(type <= WHAL_PPDU_DESC_MAX_TYPE);
    const uint32_t first = WHAL_PPDU_DESC_HDR_LEN + whal_ppdu_desc_user_rec_offset[type];
    // The whole record must end before the block's trailer. For idx 2 the record starts 88 bytes
    // after the first one, and 132 bytes from the first one must fit.
    A_ASSERT(first + (idx + 1) * WHAL_PPDU_DESC_USER_REC_LEN <= whal_ppdu_desc_trailer_offset[type]);
    return desc + first + idx * WHAL_PPDU_DESC_USER_REC_LEN;
}
// Here n counts 32-bit words, while other code indexes the record by byte: word 7 is bytes 28-31,
// and bit 3 of byte 25 is bit 11 of word 6.
inline uint32_t urec_w(const uint8_t *rec, uint32_t n) { return whal_rd32(rec + 4 * n); }

bool has_second_cmd(uint8_t *desc, uint32_t user)
{
    // The TLV test runs first, so the record, with its assertions, is read only for types that
    // have a place for the second command. The record's bit 14 of word 7 then decides for this
    // user.
    return whal_desc_tlv(desc, whal_ppdu_desc_tqm_cmd_part2_offset, 0) != nullptr &&
           bit(urec_w(user_rec(desc, user), 7), 14);
}

/* The fields of the TQM command. */
struct tqm_vals {
    // Bus address of the MPDU queue. The low 32 bits fill payload word 2 and the upper part goes
    // into a field of word 3.
    uint64_t queue_bus;
    // Stays 0 unless option bit 5 is set, and is written to the command only in that case.
    uint64_t dest_bus;
    // Window as a count of at least 1; the command stores it minus one.
    uint32_t window;
    // The limit the caller asks for. Option bit 0, the debug setting and the transmit
    // configuration word can each replace it.
    uint32_t max_mpdu;
    uint32_t options;
    // MSDU queue number, used only when option bits 0 and 8 are both set and the number is not 0.
    uint32_t start;
    uint32_t user;
};

// Writes payload words 0 to 6 of one command and leaves word 7, which the log line reads as the
// stop byte count. The values arrive as a const reference and are adjusted in local copies, so a
// second call with the same values starts from the same window and limit.
void tqm_cmd_write(const whal_dev *dev, uint8_t *desc, uint8_t *t, const whal_xmit_user *params, const tqm_vals &v)
{
    const uint32_t o = v.options;
    if (is_ml(params)) {
        ml_stamp(desc, t, params);
        whal_w_or(whal_pl(t, 5), TX_TQM_CMD_ML_PEER);
    }
    // Replaces the whole word, so bits 24-31 become 0.
    whal_wr32(whal_pl(t, 0), cmd_num(desc));
    whal_w_clr(whal_pl(t, 1), TX_TQM_CMD_W1_CLEAR13);
    // Without option bit 1 the link flag field keeps what it already held.
    if (bit(o, 1))
        whal_w_set(whal_pl(t, 1), TX_TQM_CMD_LINK_FLAGS_SHIFT, TX_TQM_CMD_LINK_FLAGS_WIDTH, link_flags(params));
    whal_w_clr(whal_pl(t, 1), TX_TQM_CMD_W1_CLEAR12);

    // A bus address of 0x123456780 puts 0x23456780 here and 1 in the upper field of word 3.
    whal_wr32(whal_pl(t, 2), static_cast<uint32_t>(v.queue_bus));
    whal_w_set(
        whal_pl(t, 3), TX_TQM_CMD_QUEUE_HI_SHIFT, TX_TQM_CMD_QUEUE_HI_WIDTH, static_cast<uint32_t>(v.queue_bus >> 32));
    whal_w_clr(whal_pl(t, 3), TX_TQM_CMD_QUEUE_ON);
    whal_w_or(whal_pl(t, 3), TX_TQM_CMD_W3_SET21);

    uint32_t window = v.window;
    uint32_t max_mpdu = v.max_mpdu;
    // Option bit 0 limits the command to one MPDU but keeps the caller's window. Bit 8 counts only
    // together with it and narrows the window to 1 as well. Options 0x101 with start 7 give window
    // 1, stored as 0, and MSDU queue 7 marked valid.
    if (bit(o, 0)) {
        max_mpdu = 1;
        if (bit(o, 8)) {
            whal_w_or(whal_pl(t, 6), 1u << TX_TQM_CMD_ONE_START_SHIFT);
            window = 1;
            if (v.start != 0) {
                whal_w_or(whal_pl(t, 5), TX_TQM_CMD_MSDUQ_VALID);
                whal_w_set(whal_pl(t, 5), TX_TQM_CMD_MSDUQ_SHIFT, TX_TQM_CMD_MSDUQ_WIDTH, v.start);
            }
        }
    }
    // Option bit 5 chooses the target. When clear, the queue is switched on for the device's
    // pmac_id; when set, QUEUE_ON stays clear and words 4 and 5 take the destination address.
    if (!bit(o, 5)) {
        whal_w_or(whal_pl(t, 3), TX_TQM_CMD_QUEUE_ON | TX_TQM_CMD_W3_SET21);
        whal_w_set(whal_pl(t, 3), TX_TQM_CMD_PMAC_SHIFT, TX_TQM_CMD_PMAC_WIDTH, dev->pmac_id);
    } else {
        whal_w_clr(whal_pl(t, 3), TX_TQM_CMD_QUEUE_ON);
        whal_wr32(whal_pl(t, 4), static_cast<uint32_t>(v.dest_bus));
        whal_w_set(
            whal_pl(t, 5), TX_TQM_CMD_DEST_HI_SHIFT, TX_TQM_CMD_DEST_HI_WIDTH, static_cast<uint32_t>(v.dest_bus >> 32));
    }

    const uint32_t target_window = window;
    // The field below holds the window minus one, so a window of 0 would wrap and fill the field
    // with ones.
    A_ASSERT_AT(target_window, 20718);
    // The debug limit does not apply to a one-MPDU command.
    if (g_whal_xmit_dbg.max_mpdu != 0 && !bit(o, 0))
        max_mpdu = g_whal_xmit_dbg.max_mpdu;
    // This word comes last and beats the caller's limit, the debug limit and the one-MPDU limit. A
    // word of 0x805 gives a limit of 5. Without a registered reader the word is 0 and the earlier
    // limit stands.
    if (const uint32_t cfg = whal_xmit_txpower_cfg(dev->mac_id, 2))
        max_mpdu = cfg & 0x7FFu;
    uint8_t *w6 = whal_pl(t, 6);
    // A window of 64 is stored as 63; the log line adds the one back.
    whal_w_set(w6, TX_TQM_CMD_WINDOW_SHIFT, TX_TQM_CMD_WINDOW_WIDTH, target_window - 1);
    whal_w_set(w6, TX_TQM_CMD_MPDUS_SHIFT, TX_TQM_CMD_MPDUS_WIDTH, max_mpdu);
    whal_w_set(w6, TX_TQM_CMD_OPT6_SHIFT, TX_TQM_CMD_OPT_WIDTH, bit(o, 6));
    whal_w_set(w6, TX_TQM_CMD_OPT2_SHIFT, TX_TQM_CMD_OPT_WIDTH, bit(o, 2));
    whal_w_set(w6, TX_TQM_CMD_OPT4_SHIFT, TX_TQM_CMD_OPT_WIDTH, bit(o, 4));
    whal_w_set(w6, TX_TQM_CMD_OPT3_SHIFT, TX_TQM_CMD_OPT_WIDTH, bit(o, 3));
    whal_w_set(whal_pl(t, 3), TX_TQM_CMD_USER_SHIFT, TX_TQM_CMD_USER_WIDTH, v.user);
}

/* The lowest (lowest = true) or highest slot not above max_slot whose
 * bit is set in mask; -1 when none. */
int32_t slot_in_mask(uint32_t mask, uint32_t max_slot, bool lowest)
{
    // With mask 0x16 (slots 1, 2 and 4) and max_slot 3, the lowest slot is 1 and the highest is 2,
    // since slot 4 lies above the bound.
    for (uint32_t k = 0; k <= max_slot; k++) {
        const uint32_t s = lowest ? k : max_slot - k;
        if (bit(mask, s))
            return static_cast<int32_t>(s);
    }
    return -1;
}

inline uint32_t s8(const uint8_t *s, uint32_t off) { return s[off]; }
inline uint32_t s16(const uint8_t *s, uint32_t off) { return whal_rd16(s + off); }
// Unlike s8 and s16, which take a byte offset, this takes a word index: s32(s, 7) reads bytes
// 28-31.
inline uint32_t s32(const uint8_t *s, uint32_t n) { return whal_rd32(s + 4 * n); }

/* One slot of the link-slot TLV 0x047 (slot l of link 0, record s). */
void fill_link_slot(uint8_t *t, uint32_t l, const uint8_t *s, const whal_xmit_links *links)
{
    const bool f = bit(s8(s, 24), 5);
    // The link value is passed on only for a slot whose flag is set; otherwise the field is
    // written as 0, so no older value remains.
    const uint32_t v = f ? links->b[3] : 0u;
    const uint32_t w7 = s32(s, 7);
    const uint32_t start = w7 & 0xFFu;
    // Both ends are included, hence the added one: start 10 and last 17 give a count of 8. The
    // mask keeps the result to a byte.
    const uint32_t count = (whal_get(w7, WHAL_XMIT_SLOT_LAST_SHIFT, WHAL_XMIT_SLOT_LAST_WIDTH) - start + 1) & 0xFFu;
    const uint32_t h6 = whal_rd16(links->b + 12);
    switch (l) {
    case 0:
    case 1: {
        // Slots 0 and 1 share one layout, a word apart, and each puts its flag in the following
        // word. Slot 0's flag therefore sits in slot 1's word, and slot 1's flag in slot 2's, so
        // these must remain field writes and not whole-word stores.
        uint8_t *w = whal_pl(t, 6 + l);
        whal_w_set(w, TX_LINK_SLOTS_START_SHIFT, TX_LINK_SLOTS_SC_WIDTH, start);
        whal_w_set(w, TX_LINK_SLOTS_COUNT_SHIFT, TX_LINK_SLOTS_SC_WIDTH, count);
        whal_w_set(w, TX_LINK_SLOTS_LINK_SHIFT, TX_LINK_SLOTS_LINK_WIDTH, v);
        whal_w_set(whal_pl(t, 7 + l), TX_LINK_SLOTS_FLAG_SHIFT, TX_LINK_SLOTS_FLAG_WIDTH, f);
        break;
    }
    case 2:
        whal_w_set(whal_pl(t, 8), TX_LINK_SLOTS_START_SHIFT, TX_LINK_SLOTS_SC_WIDTH, start);
        whal_w_set(whal_pl(t, 8), TX_LINK_SLOTS_COUNT_SHIFT, TX_LINK_SLOTS_SC_WIDTH, count);
        // Masking with 0xC rounds the index down to a multiple of 4, which selects a group of four
        // bits. With links->b[2] equal to 6 the shift is 4, so a half word of 0x00F0 gives 0xF.
        whal_w_set(whal_pl(t, 8), TX_LINK_SLOTS_GROUP2_SHIFT, TX_LINK_SLOTS_GROUP2_WIDTH, h6 >> (links->b[2] & 0xCu));
        whal_w_set(whal_pl(t, 9), TX_LINK_SLOTS_LINK2_SHIFT, TX_LINK_SLOTS_LINK_WIDTH, v);
        whal_w_set(whal_pl(t, 9), TX_LINK_SLOTS_FLAG2_SHIFT, TX_LINK_SLOTS_FLAG_WIDTH, f);
        break;
    case 3:
        whal_w_set(whal_pl(t, 9), TX_LINK_SLOTS_START3_SHIFT, TX_LINK_SLOTS_SC_WIDTH, start);
        whal_w_set(whal_pl(t, 9), TX_LINK_SLOTS_COUNT3_SHIFT, TX_LINK_SLOTS_SC_WIDTH, count);
        // The same half word is selected here in groups of eight: an index of 13 shifts by 8,
        // where slot 2 would shift by 12.
        whal_w_set(whal_pl(t, 10), TX_LINK_SLOTS_GROUP3_SHIFT, TX_LINK_SLOTS_GROUP3_WIDTH, h6 >> (links->b[2] & 0x8u));
        whal_w_set(whal_pl(t, 10), TX_LINK_SLOTS_LINK3_SHIFT, TX_LINK_SLOTS_LINK_WIDTH, v);
        whal_w_set(whal_pl(t, 10), TX_LINK_SLOTS_FLAG3_SHIFT, TX_LINK_SLOTS_FLAG_WIDTH, f);
        break;
    default:
        // The RU fill turns away a max_slot above 4, so this case is slot 4. Its start is a byte
        // of word 10, next to the fields slot 3 uses, and the rest goes to word 11 with the half
        // word not shifted.
        whal_pl(t, 10)[TX_LINK_SLOTS_START4_BYTE] = static_cast<uint8_t>(start);
        whal_w_set(whal_pl(t, 11), TX_LINK_SLOTS_COUNT4_SHIFT, TX_LINK_SLOTS_SC_WIDTH, count);
        whal_w_set(whal_pl(t, 11), TX_LINK_SLOTS_FLAG4_SHIFT, TX_LINK_SLOTS_FLAG_WIDTH, f);
        whal_w_set(whal_pl(t, 11), TX_LINK_SLOTS_LINK4_SHIFT, TX_LINK_SLOTS_LINK4_WIDTH, v);
        whal_w_set(whal_pl(t, 11), TX_LINK_SLOTS_MASK4_SHIFT, TX_LINK_SLOTS_MASK4_WIDTH, h6);
        break;
    }
    /* Fields every slot rewrites: the last slot written wins. */
    const uint32_t w6 = s32(s, 6);
    whal_w_set(whal_pl(t, 0),
               TX_LINK_SLOTS_MODE_SHIFT,
               TX_LINK_SLOTS_MODE_WIDTH,
               whal_get(w6, WHAL_XMIT_SLOT_MODE_SHIFT, WHAL_XMIT_SLOT_MODE_WIDTH));
    whal_w_set(whal_pl(t, 0),
               TX_LINK_SLOTS_MODE2_SHIFT,
               TX_LINK_SLOTS_MODE2_WIDTH,
               whal_get(w6, WHAL_XMIT_SLOT_MODE2_SHIFT, WHAL_XMIT_SLOT_MODE2_WIDTH));
    uint8_t *p1 = whal_pl(t, 1);
    whal_w_set(p1,
               TX_LINK_SLOTS_B0_SHIFT,
               TX_LINK_SLOTS_B_WIDTH,
               whal_get(w6, WHAL_XMIT_SLOT_B0_SHIFT, WHAL_XMIT_SLOT_B_WIDTH));
    whal_w_set(p1,
               TX_LINK_SLOTS_B1_SHIFT,
               TX_LINK_SLOTS_B_WIDTH,
               whal_get(w6, WHAL_XMIT_SLOT_B1_SHIFT, WHAL_XMIT_SLOT_B_WIDTH));
    whal_w_set(p1,
               TX_LINK_SLOTS_BITS_SHIFT,
               TX_LINK_SLOTS_BITS_WIDTH,
               whal_get(whal_rd32(links->b + 4), WHAL_XMIT_LINKS_W1_B_SHIFT, WHAL_XMIT_LINKS_W1_WIDTH));
    // These are bits 14 and 15 of the links word read just above. If either is set, the flag and
    // the top field keep their earlier contents.
    if ((links->b[5] & 0xC0u) == 0) {
        whal_w_or(p1, TX_LINK_SLOTS_W1_LINKS5_CLEAR);
        whal_w_set(p1, TX_LINK_SLOTS_TOP_SHIFT, TX_LINK_SLOTS_TOP_WIDTH, 0);
    }
    uint8_t *p2 = whal_pl(t, 2);
    whal_w_set(p2, TX_LINK_SLOTS_B0_SHIFT, TX_LINK_SLOTS_B_WIDTH, s8(s, 38));
    whal_w_set(p2,
               TX_LINK_SLOTS_SLOT5_SHIFT,
               TX_LINK_SLOTS_SLOT5_WIDTH,
               whal_get(s32(s, 23), WHAL_XMIT_SLOT_SLOT5_SHIFT, WHAL_XMIT_SLOT_SLOT5_WIDTH));
    whal_w_set(p2, TX_LINK_SLOTS_GAP_SHIFT, TX_LINK_SLOTS_GAP_WIDTH, 0);
    whal_w_set(p2, TX_LINK_SLOTS_LINKS_VALUE_SHIFT, TX_LINK_SLOTS_LINKS_VALUE_WIDTH, whal_rd16(links->b + 10));
    whal_w_set(whal_pl(t, 3), TX_LINK_SLOTS_FIRST_SHIFT, TX_LINK_SLOTS_FIRST_WIDTH, links->b[0]);
}

uint32_t sched_u32(const whal_rate_sched *s, uint32_t off) { return whal_rd32(s->b + off); }

/* The fields of one response entry of class c in the RU TLV 0x03D. */
void fill_ru_class_entry(uint8_t *t, uint32_t c, uint32_t start, uint32_t flags, uint32_t v, uint32_t size,
                         uint32_t mask)
{
    // Classes 0 to 3 use payload words 4 to 7 and class 4 uses word 9, so word 8 is skipped.
    uint8_t *w = whal_pl(t, c <= 3 ? 4 + c : 9);
    whal_w_set(w, TX_RU_ENTRY_START_SHIFT, TX_RU_ENTRY_START_WIDTH, start);
    whal_w_set(w, TX_RU_ENTRY_FLAGS_SHIFT, TX_RU_ENTRY_FLAGS_WIDTH, flags);
    whal_w_set(w, TX_RU_ENTRY_LINK_SHIFT, TX_RU_ENTRY_LINK_WIDTH, v);
    whal_w_set(w, TX_RU_ENTRY_SIZE_SHIFT, TX_RU_ENTRY_SIZE_WIDTH, size);
    // The flags are stored a second time in a packed summary: classes 0 to 3 side by side in word
    // 10, class 4 in word 11.
    if (c <= 3)
        whal_w_set(whal_pl(t, 10), TX_RU_ENTRY_CLASS_FLAGS_STEP * c, TX_RU_ENTRY_CLASS_FLAGS_WIDTH, flags);
    else
        whal_w_set(whal_pl(t, 11), TX_RU_ENTRY_CLASS4_FLAGS_SHIFT, TX_RU_ENTRY_CLASS_FLAGS_WIDTH, flags);
    // Classes 0 and 1 have no mask field, so the mask argument is ignored for them. Class 3 keeps
    // the low 8 bits in the top byte of word 11, and class 4 keeps 16 bits in the upper half of
    // word 12.
    if (c == 2)
        whal_w_set(whal_pl(t, 11), TX_RU_ENTRY_CLASS2_MASK_SHIFT, TX_RU_ENTRY_CLASS2_MASK_WIDTH, mask);
    else if (c == 3)
        whal_pl(t, 11)[3] = static_cast<uint8_t>(mask);
    else if (c == 4)
        whal_wr16(whal_pl(t, 12) + 2, mask);
}

}  // namespace

/* ---- TQM command ---------------------------------------------------------------------- */

void whal_xmit_trace_tqm_cmd(uint32_t mac_id, const uint8_t *pl)
{
    // The argument points at the payload, not the TLV header, so byte 24 is payload word 6.
    // Everything traced is read back from the descriptor, so call this after the command's fields
    // are written.
    const uint32_t w6 = whal_rd32(pl + 24);
    uint8_t rec[12];
    whal_wr32(rec, whal_rd32(pl) & 0xFFFFFFu);
    whal_wr16(rec + 4, whal_get(w6, TX_TQM_CMD_MPDUS_SHIFT, TX_TQM_CMD_MPDUS_WIDTH));
    rec[6] = static_cast<uint8_t>(w6);
    // Four options are packed two bits apart in one byte. With OPT2 and OPT3 reading 1 and the
    // other two 0, the byte is 0x44.
    rec[7] = static_cast<uint8_t>(whal_get(w6, TX_TQM_CMD_ONE_START_SHIFT, TX_TQM_CMD_OPT_WIDTH) |
                                  whal_get(w6, TX_TQM_CMD_OPT2_SHIFT, TX_TQM_CMD_OPT_WIDTH) << 2 |
                                  whal_get(w6, TX_TQM_CMD_OPT4_SHIFT, TX_TQM_CMD_OPT_WIDTH) << 4 |
                                  whal_get(w6, TX_TQM_CMD_OPT3_SHIFT, TX_TQM_CMD_OPT_WIDTH) << 6);
    whal_wr32(rec + 8, whal_rd32(pl + 4) & 0xFu);
    whal_xmit_trace(mac_id, WHAL_XMIT_TRACE_TQM_CMD, rec, sizeof(rec));
    // The trace record is written on each call, while the text line, the only one of the two with
    // the stop byte count, also needs debug flag bit 5.
    if (bit(g_whal_xmit_dbg.flags, 5))
        WLAN_LOG(WHAL_XMIT_LOG_MODULE,
                 WHAL_XMIT_LOG_INFO,
                 "tqm_dbg: list_command cmd_num:0x%x, max_mpdu_cnt=%u, window_size=%u, stop_byte_cnt=%u",
                 whal_rd32(pl) & 0xFFFFFFu,
                 whal_get(w6, TX_TQM_CMD_MPDUS_SHIFT, TX_TQM_CMD_MPDUS_WIDTH),
                 whal_get(w6, TX_TQM_CMD_WINDOW_SHIFT, TX_TQM_CMD_WINDOW_WIDTH) + 1,
                 whal_rd32(pl + 28) & 0xFFFFFFu);
}

void whal_xmit_setup_tqm_cmd(const whal_dev *dev, void *desc_v, const whal_xmit_user *params, uint32_t user,
                             const void *mpdu_queue, uint32_t window, uint32_t max_mpdu, const void *dest_addr,
                             uint32_t options, uint32_t start)
{
    auto *desc = static_cast<uint8_t *>(desc_v);
    const uint32_t desc_type = whal_desc_type(desc);
    tqm_vals v = {0, 0, window, max_mpdu, options, start, user};
    if (bit(options, 5)) {
        // A destination address is required only when option bit 5 asks for one; without the bit
        // the argument is not looked at.
        A_ASSERT_AT((dest_addr), 20632);
        v.dest_bus = platform_virt_to_phys(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(dest_addr)));
    }
    // Must come before the next assertion, which uses the type to index the offset table.
    if (desc_type > WHAL_PPDU_DESC_MAX_TYPE)
        A_ASSERT_AT((0), 20642);
    // A zero table entry means that the type has no TQM command.
    A_ASSERT_AT(((((const A_DESC_OFFSET *)(&whal_ppdu_desc_tqm_cmd_part1_offset))[(desc_type)])), 20636);
    uint8_t *t =
        whal_ppdu_desc_pos(desc, whal_ppdu_desc_tqm_cmd_part1_offset, nullptr, WHAL_PPDU_DESC_091_STRIDE, user);
    // The type may have the command and still have no position for this user.
    if (t == nullptr)
        A_ASSERT((0));
    A_ASSERT_AT((mpdu_queue), 20678);
    v.queue_bus = platform_virt_to_phys(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(mpdu_queue)));

    tqm_cmd_write(dev, desc, t, params, v);
    whal_xmit_trace_tqm_cmd(dev->mac_id, whal_pl(t, 0));
    if (!has_second_cmd(desc, user))
        return;
    // The first command gives up these option bits when a second one follows. Its trace has
    // already been taken, so the traced record still shows the options as first written.
    whal_w_clr(whal_pl(t, 6), TX_TQM_CMD_OPTS_MASK);
    uint8_t *t2 =
        whal_ppdu_desc_pos(desc, whal_ppdu_desc_tqm_cmd_part2_offset, nullptr, WHAL_PPDU_DESC_091_STRIDE, user);
    if (t2 == nullptr)
        A_ASSERT_AT((0), 20756);
    // Built from the same values as the first command, and without the option clearing just
    // applied to that one.
    tqm_cmd_write(dev, desc, t2, params, v);
    whal_xmit_trace_tqm_cmd(dev->mac_id, whal_pl(t2, 0));
}

void whal_xmit_set_tqm_msduq(void *desc_v, uint32_t user, uint32_t qnum)
{
    auto *desc = static_cast<uint8_t *>(desc_v);
    // Queue numbers have 20 bits: 0xFFFFF is accepted, while 0x100000 returns with the descriptor
    // unchanged.
    if (qnum >> 20)
        return;
    uint8_t *t =
        whal_ppdu_desc_pos(desc, whal_ppdu_desc_tqm_cmd_part1_offset, nullptr, WHAL_PPDU_DESC_091_STRIDE, user);
    if (t == nullptr)
        return;
    // The number takes effect through its valid bit, so the two are set together, here and in the
    // second command.
    whal_w_or(whal_pl(t, 5), TX_TQM_CMD_MSDUQ_VALID);
    whal_w_set(whal_pl(t, 5), TX_TQM_CMD_MSDUQ_SHIFT, TX_TQM_CMD_MSDUQ_WIDTH, qnum);
    if (!has_second_cmd(desc, user))
        return;
    if (uint8_t *t2 =
            whal_ppdu_desc_pos(desc, whal_ppdu_desc_tqm_cmd_part2_offset, nullptr, WHAL_PPDU_DESC_091_STRIDE, user)) {
        whal_w_or(whal_pl(t2, 5), TX_TQM_CMD_MSDUQ_VALID);
        whal_w_set(whal_pl(t2, 5), TX_TQM_CMD_MSDUQ_SHIFT, TX_TQM_CMD_MSDUQ_WIDTH, qnum);
    }
}

void whal_xmit_set_tqm_stop_byte_cnt(const whal_dev *dev, void *desc_v, uint32_t user, uint32_t count)
{
    auto *desc = static_cast<uint8_t *>(desc_v);
    uint8_t *t =
        whal_ppdu_desc_pos(desc, whal_ppdu_desc_tqm_cmd_part1_offset, nullptr, WHAL_PPDU_DESC_091_STRIDE, user);
    if (t == nullptr)
        return;
    // whal_xmit_setup_tqm_cmd does not write this field, so the count survives only from this call
    // or from the descriptor's earlier contents.
    whal_w_set(whal_pl(t, TX_TQM_CMD_STOP_BYTE_CNT_WORD),
               TX_TQM_CMD_STOP_BYTE_CNT_SHIFT,
               TX_TQM_CMD_STOP_BYTE_CNT_WIDTH,
               count);
    // Traced after the write, so that the log line shows the new count.
    whal_xmit_trace_tqm_cmd(dev->mac_id, whal_pl(t, 0));
    if (!has_second_cmd(desc, user))
        return;
    if (uint8_t *t2 =
            whal_ppdu_desc_pos(desc, whal_ppdu_desc_tqm_cmd_part2_offset, nullptr, WHAL_PPDU_DESC_091_STRIDE, user)) {
        whal_w_set(whal_pl(t2, TX_TQM_CMD_STOP_BYTE_CNT_WORD),
                   TX_TQM_CMD_STOP_BYTE_CNT_SHIFT,
                   TX_TQM_CMD_STOP_BYTE_CNT_WIDTH,
                   count);
        whal_xmit_trace_tqm_cmd(dev->mac_id, whal_pl(t2, 0));
    }
}

void whal_xmit_set_tqm_mpduq(void *desc_v, const whal_xmit_user *params, uint32_t type, uint32_t user,
                             const void *mpduq, uint32_t limit)
{
    auto *desc = static_cast<uint8_t *>(desc_v);
    A_ASSERT_AT((mpduq), 26082);
    const uint64_t bus = platform_virt_to_phys(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(mpduq)));
    if (type > WHAL_PPDU_DESC_MAX_TYPE)
        return;
    uint8_t *x = whal_ppdu_desc_pos(desc, whal_ppdu_desc_tlv10a_offset, nullptr, WHAL_PPDU_DESC_10A_STRIDE, user);
    uint8_t *m = whal_desc_tlv(desc, whal_ppdu_desc_tlv115_offset, 0);
    uint8_t *t =
        whal_ppdu_desc_pos(desc, whal_ppdu_desc_tqm_cmd_part1_offset, nullptr, WHAL_PPDU_DESC_091_STRIDE, user);
    // All three TLVs are looked up before the first write, so a descriptor lacking one of them is
    // left entirely unchanged.
    if (x == nullptr || m == nullptr || t == nullptr)
        return;
    // TLV 0x115 becomes padding. Only its tag changes, so its length still covers the same bytes.
    whal_tlv_tag(m, WHAL_TLV_TAG_PAD);
    whal_w_or(whal_pl(t, 6), TX_TQM_CMD_RETARGETED);
    // The bit ends up set only for a user without a second command.
    if (has_second_cmd(desc, user))
        whal_w_clr(whal_pl(t, 6), TX_TQM_CMD_RETARGETED);
    whal_wr32(whal_pl(t, 2), static_cast<uint32_t>(bus));
    uint8_t *w3 = whal_pl(t, 3);
    whal_w_set(w3, TX_TQM_CMD_QUEUE_HI_SHIFT, TX_TQM_CMD_QUEUE_HI_WIDTH, static_cast<uint32_t>(bus >> 32));
    whal_w_set(w3, TX_TQM_CMD_USER_SHIFT, TX_TQM_CMD_USER_WIDTH, user);
    whal_w_or(w3, TX_TQM_CMD_QUEUE_ON);
    // Clears the field into which tqm_cmd_write put the device's pmac_id; this function has no
    // device to take a new one from.
    whal_w_set(w3, TX_TQM_CMD_PMAC_SHIFT, TX_TQM_CMD_PMAC_AREA_WIDTH, 0);
    // The limit is switched on even when it is 0, which is what whal_xmit_set_tid_mpduq passes.
    whal_w_or(whal_pl(x, 10), TX_PEER_EXT_LIMIT_ON);
    whal_w_set(whal_pl(x, 11), TX_PEER_EXT_LIMIT_SHIFT, TX_PEER_EXT_LIMIT_WIDTH, limit);
    if (is_ml(params)) {
        // Unlike ml_stamp, this puts the descriptor's link bits in the value field and leaves the
        // link field as it was.
        whal_tlv_value(t, whal_desc_id_link(desc));
        whal_w_or(t, WHAL_TLV_FLAG_BIT);
    }
}

void whal_xmit_set_tid_mpduq(void *desc_v, const whal_xmit_user *params, uint32_t type, uint32_t user,
                             const void *mpduq, uint32_t ssn_offset)
{
    A_ASSERT((mpduq));
    whal_xmit_set_tqm_mpduq(desc_v, params, type, user, mpduq, 0);
    auto *desc = static_cast<uint8_t *>(desc_v);
    // The call above returns nothing, so the command's position is looked up again here and may be
    // null.
    uint8_t *t =
        whal_ppdu_desc_pos(desc, whal_ppdu_desc_tqm_cmd_part1_offset, nullptr, WHAL_PPDU_DESC_091_STRIDE, user);
    if (type > WHAL_PPDU_DESC_MAX_TYPE || t == nullptr)
        return;
    whal_w_set(whal_pl(t, 3), WHAL_TQM_SSN_OFF_SHIFT, WHAL_TQM_SSN_OFF_BITS, ssn_offset);
}

/* ---- MPDU-scheduler TLV ----------------------------------------------------------------- */

void whal_xmit_setup_mpdu_sched(const whal_dev *dev, void *desc_v, const whal_xmit_user *params, uint32_t user,
                                uint32_t part_num, uint8_t *rec)
{
    auto *desc = static_cast<uint8_t *>(desc_v);
    // Part 0 and part 2 are the only positions handled; any value other than 0 would take the part
    // 2 branch below.
    A_ASSERT_AT(((part_num == 0 || part_num == 2)), 20977);
    const uint32_t type = whal_desc_type(desc);
    const uint32_t idl = whal_desc_id_link(desc);
    uint8_t *t;
    if (part_num == 0) {
        uint8_t *pad = whal_ppdu_desc_pos(
            desc, whal_ppdu_desc_tlv093_offset, whal_ppdu_desc_tlv093_at0, WHAL_PPDU_DESC_093_STRIDE, user);
        if (pad == nullptr)
            A_ASSERT_AT((0), 21018);
        const bool small = type == WHAL_PPDU_DESC_SU_UL_MUEDCA || type == WHAL_PPDU_DESC_SU_UL_MUEDCA_AUX_EMLSR ||
                           desc[WHAL_PPDU_DESC_NUSERS_OFF] <= 1;
        // Changes the caller's record, not just the descriptor. A descriptor with four users and
        // neither of the two named types gets 41; one with a single user gets 7.
        rec[45] = small ? 7 : 41;
        // The part 0 position begins with a padding TLV that has an 8-byte payload, and the
        // scheduler TLV follows it.
        whal_tlv_tag_len(pad, WHAL_TLV_TAG_PAD, 8);
        whal_tlv_link(pad, idl);
        whal_w_set(whal_pl(pad, 0), TX_MPDU_SCHED_PAD_SPAN_SHIFT, TX_MPDU_SCHED_PAD_SPAN_WIDTH, 80);
        // One header length steps over the padding header and the second steps over its 8-byte
        // payload.
        t = pad + 2 * WHAL_TLV_HDR_LEN;
    } else {
        t = whal_ppdu_desc_pos(desc, whal_ppdu_desc_tlv093_part2_offset, nullptr, WHAL_PPDU_DESC_093P2_STRIDE, user);
        if (t == nullptr)
            A_ASSERT((0));
        // The debug overrides reach only part 2. Any of bits 1-3 of the setting replaces the byte
        // in the caller's record.
        if (g_whal_xmit_dbg.sched_dbg & 0xEu)
            rec[45] = 254;
        if (g_whal_xmit_dbg.sched_byte & 0x4u) {
            // Word 11 spans record bytes 44-47 and so includes byte 45 set just above; the field
            // write keeps the bits around it.
            uint8_t *w11 = rec + 44;
            whal_w_set(
                w11,
                TX_MPDU_SCHED_DBG_SHIFT,
                TX_MPDU_SCHED_DBG_WIDTH,
                whal_get(g_whal_xmit_dbg.sched_dbg, WHAL_XMIT_SCHED_DBG_BYTE_SHIFT, WHAL_XMIT_SCHED_DBG_BYTE_WIDTH));
            whal_w_or(w11, TX_MPDU_SCHED_DBG_ON);
        }
    }
    whal_w_set(t,
               TX_PPDU_TLV_TAG_SHIFT,
               TX_PPDU_TLV_TAG_LEN_LINK_WIDTH,
               0x093u | WHAL_MPDU_SCHED_LEN << TX_PPDU_TLV_TAG_WIDTH | idl << TX_PPDU_TLV_TAG_LEN_WIDTH);
    // Must follow the header write above, which covers bits 1-24 and would replace the chip state
    // and link bits.
    if (is_ml(params))
        ml_stamp(desc, t, params);
    // User 0 and stride 0 are passed because the descriptor has one such TLV for all users; each
    // call writes its header again.
    uint8_t *m = whal_ppdu_desc_pos(desc, whal_ppdu_desc_tlv14a_offset, whal_ppdu_desc_tlv14a_at0, 0, 0);
    if (m == nullptr)
        A_ASSERT_AT((0), 21076);
    // The value carries only a tag and a link, so the length bits between them become 0.
    whal_w_set(m, TX_PPDU_TLV_TAG_SHIFT, TX_PPDU_TLV_TAG_LEN_LINK_WIDTH, 0x14Au | idl << TX_PPDU_TLV_TAG_LEN_WIDTH);

    // The copy comes before the field writes below, or it would overwrite the command number and
    // link flags with whatever the record held.
    memcpy(whal_pl(t, 0), rec, WHAL_MPDU_SCHED_LEN);
    whal_w_set(whal_pl(t, 0), TX_MPDU_SCHED_CMD_NUM_SHIFT, TX_MPDU_SCHED_CMD_NUM_WIDTH, cmd_num(desc));
    whal_w_clr(whal_pl(t, 1), TX_MPDU_SCHED_W1_CLEAR);
    whal_w_set(whal_pl(t, 1), TX_MPDU_SCHED_LINK_FLAGS_SHIFT, TX_MPDU_SCHED_LINK_FLAGS_WIDTH, link_flags(params));

    // The record must be at least 64 bytes long: 56 go into the TLV, while bytes 56-63 are read
    // only for this trace.
    const uint32_t tr[5] = {whal_desc_id(desc),
                            whal_rd32(rec + 60) & ~0x80u,
                            whal_rd32(rec + 20),
                            whal_rd32(rec + 52),
                            whal_rd32(rec + 56)};
    whal_xmit_trace(dev->mac_id, WHAL_XMIT_TRACE_MPDU_SCHED, tr, sizeof(tr));
}

/* ---- peer TLVs ------------------------------------------------------------------------------ */

namespace {

uint32_t entry_index(const uint8_t *desc, const whal_xmit_user_in *in)
{
    // The AUX_EMLSR type steps two entries for each j, the others one. With i and j both 1 the
    // entry is 3 there and 2 elsewhere.
    const uint32_t k = whal_desc_type(desc) == WHAL_PPDU_DESC_SU_UL_MUEDCA_AUX_EMLSR ? 2u : 1u;
    return in->i + k * in->j;
}

}  // namespace

void whal_xmit_fill_0ae(void *desc_v, whal_xmit_user_in *in)
{
    auto *desc = static_cast<uint8_t *>(desc_v);
    const uint32_t type = whal_desc_type(desc);
    // Returns before the lookup, which would otherwise assert if this type has no 0x0AE position.
    if (type == WHAL_PPDU_DESC_SU_PDG_BYPASS)
        return;
    uint8_t *t = whal_ppdu_desc_pos(
        desc, whal_ppdu_desc_tlv0ae_offset, nullptr, WHAL_PPDU_DESC_0AE_STRIDE, entry_index(desc, in));
    if (t == nullptr)
        A_ASSERT_AT((0), 16157);
    // These are copies. Setting bit 20 in in->peer[0] further down does not change w0 for the
    // tests that follow it.
    const uint32_t w0 = in->peer[0], w1 = in->peer[1], w2 = in->peer[2], f = in->flags;
    uint8_t *p0 = whal_pl(t, 0), *p1 = whal_pl(t, 1);

    if (is_ml(in->params) && in->count == 0) {
        whal_w_or(p1, TX_PEER_CTRL_W1_ML_FIRST);
        if (whal_get(f, WHAL_XMIT_UIN_F_LINK_SHIFT, WHAL_XMIT_UIN_F_LINK_WIDTH) == 1)
            whal_w_or(p1, TX_PEER_CTRL_W1_ML_FIRST_LINK1);
    }
    // Bits 8, 9, 14, 17-19 and 22-31 survive from the descriptor; the others are rebuilt from
    // zero. Bits 8 and 9 are only ever added below, so once set they stay set through a refill.
    const uint32_t keep = 1u << 8 | 1u << 9 | 1u << 14 | 7u << 17 | 0x3FFu << 22;
    uint32_t v = whal_rd32(p0) & keep;
    // The two starting values differ in bits 3, 5, 11, 12 and 16. Bits 3 and 16 can still be added
    // below from the peer words.
    v |= bit(w2, 8) ? 0x1A4C7u | 1u << 3 | 1u << 5 | 1u << 11 | 1u << 12 : 0xA4C7u;
    // Bit 21 is set either way. Bit 22 is among the kept bits, so without flag 12 it keeps its
    // earlier value.
    v |= bit(f, 12) ? 3u << 21 : 1u << 21;
    if (bit(f, 13))
        v = (v | 1u << 23) & ~(1u << 24);
    // Must follow the choice of starting value, since both values contain bit 6, which is removed
    // here.
    if (bit(f, 14) && !bit(w0, 28))
        v = (v & ~(1u << 6 | 1u << 26)) | 1u << 25;
    if (w0 & 0x8100u)
        v |= 1u << 8;
    // The mask tests peer bits 4, 14, 20 and 25. Bit 20 is also the one stored back, so a later
    // fill from the same peer words passes this test again.
    if (w0 & 0x2104010u) {
        v |= 1u << 9;
        in->peer[0] |= 1u << 20;
    }
    if (bit(w0, 23))
        v |= 1u << 3;
    if (bit(w1, 25))
        v |= 1u << 16;
    whal_wr32(p0, v);
    // 0xFFFF stands for no value. whal_xmit_setup_user_tlvs passes it for counts above 1 to skip
    // this block.
    if (in->value16 != 0xFFFFu) {
        // Word 0 takes the value only when peer bit 19 allows it, while word 1 receives bits 4 to
        // 6 regardless.
        if (bit(w0, 19)) {
            whal_w_set(p0, TX_PEER_CTRL_VALUE_SHIFT, TX_PEER_CTRL_VALUE_WIDTH, in->value16);
            whal_w_clr(p0, TX_PEER_CTRL_W0_NO_VALUE);
        }
        if (bit(in->value16, 4))
            whal_w_set(p1, TX_PEER_CTRL_VALUE4_SHIFT, TX_PEER_CTRL_VALUE4_WIDTH, 1);
        whal_w_set(p1,
                   TX_PEER_CTRL_VALUE56_SHIFT,
                   TX_PEER_CTRL_VALUE56_WIDTH,
                   whal_get(in->value16, WHAL_XMIT_UIN_VALUE56_SHIFT, WHAL_XMIT_UIN_VALUE56_WIDTH));
    }
    // Comes after the whole-word write of payload word 0, which would otherwise undo these
    // settings.
    if (type_has_container_tlv(type)) {
        whal_w_set(p0, TX_PEER_CTRL_TRIG_SHIFT, TX_PEER_CTRL_TRIG_WIDTH, 3);
        whal_w_or(p0, TX_PEER_CTRL_W0_CONTAINER);
        whal_w_clr(p0, TX_PEER_CTRL_W0_CONTAINER_CLEAR);
    }
}

void whal_xmit_fill_0db(void *desc_v, const whal_xmit_user_in *in)
{
    auto *desc = static_cast<uint8_t *>(desc_v);
    const uint32_t type = whal_desc_type(desc);
    uint8_t *t =
        whal_ppdu_desc_pos(desc, whal_ppdu_desc_tlv0db_offset, nullptr, WHAL_PPDU_DESC_0DB_STRIDE, in->i + in->j);
    if (t == nullptr)
        A_ASSERT_AT((0), 16304);
    // The record index comes from entry_index while the TLV position uses the plain sum, so they
    // can differ: for AUX_EMLSR with i 0 and j 1, the position is 1 and the record is 2.
    const uint8_t *urec = user_rec(desc, entry_index(desc, in));
    const bool ml = is_ml(in->params);
    const uint32_t lf = link_flags(in->params), cmd = cmd_num(desc);
    uint8_t *p1 = whal_pl(t, 1), *p5 = whal_pl(t, 5);

    if (ml) {
        whal_w_set(p5, TX_USER_ADDR_CHIP_STATE_SHIFT, TX_USER_ADDR_CHIP_STATE_WIDTH, chip_state(in->params));
        whal_w_or(p5, TX_USER_ADDR_ML);
    }
    // Other types write the addresses and the buffer only for in->i 0, and later entries keep what
    // the descriptor holds.
    if (in->i == 0 || type_has_container_tlv(type)) {
        // The source holds two 6-byte addresses in a row, and flag bit 0 selects the first. The
        // copy fills word 0 and the low half of word 1, leaving the upper half alone.
        if (in->addrs != nullptr)
            memcpy(whal_pl(t, 0), in->addrs + (bit(in->flags, 0) ? 0 : 6), 6);
        if (in->buffer != nullptr) {
            const uint64_t bus = platform_virt_to_phys(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(in->buffer)));
            whal_wr32(whal_pl(t, 2), static_cast<uint32_t>(bus));
            // One byte is kept of the upper part, so the buffer's bus address is carried in 40
            // bits.
            whal_pl(t, 3)[0] = static_cast<uint8_t>(bus >> 32);
        }
        if (bit(urec_w(urec, 4), 1) || bit(in->sp->b[20], 1))
            whal_w_or(p1, TX_USER_ADDR_W1_UREC4_1_OR_SP20_1);
    }
    // Splits the four link flags over two words: 0xB puts 1 in word 5 and 5 in word 9.
    const auto link_fields = [&](uint8_t *x) {
        whal_w_set(whal_pl(x, 5), TX_USER_ADDR_LINK_FLAG0_SHIFT, TX_USER_ADDR_LINK_FLAG0_WIDTH, lf & 1u);
        whal_w_set(whal_pl(x, 9), TX_USER_ADDR_LINK_FLAGS_SHIFT, TX_USER_ADDR_LINK_FLAGS_WIDTH, lf >> 1);
    };
    // A key of 0 means the user has none. The code is then written only when bit 1 of record byte
    // 12 is clear, and the key, user and command number fields are not touched.
    if (in->key == 0) {
        if (!bit(urec[12], 1)) {
            whal_w_or(p1, TX_USER_ADDR_CODE_ON);
            // Bit 0 is always set and the low four bits of the code sit above it, so code 5 is
            // stored as 11.
            whal_w_set(p5, TX_USER_ADDR_CODE_SHIFT, TX_USER_ADDR_CODE_WIDTH, 1u | (in->code & 0xFu) << 1);
        }
    } else {
        whal_wr32(whal_pl(t, 4), static_cast<uint32_t>(in->key));
        whal_w_set(p5, TX_USER_ADDR_KEY_HI_SHIFT, TX_USER_ADDR_KEY_HI_WIDTH, static_cast<uint32_t>(in->key >> 32));
        whal_w_set(p5, TX_USER_ADDR_USER_SHIFT, TX_USER_ADDR_USER_WIDTH, in->i);
        // Flag bit 2 holds back the command number, the code and the link flags, while the key
        // itself has already been written.
        if (!bit(in->flags, 2)) {
            whal_w_or(p1, TX_USER_ADDR_KEY_CMD_ON | TX_USER_ADDR_CODE_ON);
            link_fields(t);
            whal_w_clr(p5, TX_USER_ADDR_W5_KEY_CMD_CLEAR);
            whal_w_set(p5, TX_USER_ADDR_CODE_SHIFT, TX_USER_ADDR_CODE_WIDTH, 1u | (in->code & 0xFu) << 1);
            whal_w_set(whal_pl(t, 8), TX_USER_ADDR_CMD_NUM_SHIFT, TX_USER_ADDR_CMD_NUM_WIDTH, cmd);
            if (ml)
                whal_w_or(p1, TX_USER_ADDR_KEY_CMD_ON | TX_USER_ADDR_CODE_ON | TX_USER_ADDR_ML_KEY_CMD_ON);
        }
        if (bit(urec[25], 3)) {
            whal_w_or(p1, TX_USER_ADDR_REC77_ON);
            whal_w_set(p1, TX_USER_ADDR_REC77_SHIFT, TX_USER_ADDR_REC77_WIDTH, in->rec_b77);
        }
    }
    if (ml)
        whal_w_set(whal_pl(t, 8),
                   TX_USER_ADDR_LINK_VALUE_SHIFT,
                   TX_USER_ADDR_LINK_VALUE_WIDTH,
                   whal_get(in->params->link->w0, WHAL_XMIT_LINK_VALUE_SHIFT, WHAL_XMIT_LINK_VALUE_WIDTH));

    // Only the two uplink types go on to the 0x149 TLV.
    if (type != WHAL_PPDU_DESC_SU_UL_MUEDCA && type != WHAL_PPDU_DESC_SU_UL_MUEDCA_AUX_EMLSR)
        return;
    // Indexed by in->j alone, unlike the 0x0DB position above. A missing position skips the uplink
    // part without an assertion.
    uint8_t *u = whal_ppdu_desc_pos(desc, whal_ppdu_desc_tlv149_offset, nullptr, WHAL_PPDU_DESC_149_STRIDE, in->j);
    if (u == nullptr)
        return;
    whal_wr32(whal_pl(u, 3), cmd);
    uint32_t w = whal_rd32(whal_pl(u, 0));
    // Keeps bits 1-14 and 21-31, sets bits 0 and 15 and clears bits 16-20. The next line also
    // drops bit 8 from the kept range.
    w = (w & (0x3FFFu << 1 | 0x7FFu << 21)) | 0x8001u;
    w &= ~(1u << 8);
    if (ml)
        w = whal_bits(whal_bits(w, TX_UL_USER_ML_SHIFT, TX_UL_USER_ML_WIDTH, 1),
                      TX_UL_USER_CHIP_STATE_SHIFT,
                      TX_UL_USER_CHIP_STATE_WIDTH,
                      chip_state(in->params));
    whal_wr32(whal_pl(u, 0), w);
    if (in->key != 0) {
        whal_wr32(whal_pl(u, 1), static_cast<uint32_t>(in->key));
        whal_pl(u, 2)[0] = static_cast<uint8_t>(in->key >> 32);
    }
    if (in->key != 0 && !bit(in->flags, 2))
        link_fields(t);
}

void whal_xmit_setup_user_tlvs(void *desc_v, whal_xmit_user_in *in)
{
    auto *desc = static_cast<uint8_t *>(desc_v);
    const uint32_t type = whal_desc_type(desc);
    const uint32_t v16 = in->value16;
    // Hides the value from whal_xmit_fill_0ae for counts above 1. It is put back right after the
    // call, so the caller's record ends up unchanged and word 0 of TLV 0x10A still gets the real
    // value.
    if (in->count > 1)
        in->value16 = 0xFFFF;
    whal_xmit_fill_0ae(desc, in);
    in->value16 = v16;
    if (type == WHAL_PPDU_DESC_SU_PDG_BYPASS)
        return;

    const uint32_t e = entry_index(desc, in);
    const uint32_t *pw = in->peer;
    const uint32_t o = in->options, f = in->flags;
    uint8_t *x = whal_ppdu_desc_pos(desc, whal_ppdu_desc_tlv10a_offset, nullptr, WHAL_PPDU_DESC_10A_STRIDE, e);
    if (x == nullptr)
        A_ASSERT_AT((0), 16517);
    // The value fills the upper half and the flags the lower: 0x0012 with flags 0x0005 gives
    // 0x00120005.
    whal_wr32(whal_pl(x, 0), (v16 & 0xFFFFu) << 16 | (f & 0xFFFFu));
    for (uint32_t n : {5u, 6u, 7u, 8u, 12u})
        whal_wr32(whal_pl(x, n), in->value32);
    uint8_t *x1 = whal_pl(x, 1);
    // Option bit 4 wins over the peer bit. When neither applies, the bit keeps its earlier state.
    if (bit(o, 4))
        whal_w_clr(x1, TX_PEER_EXT_W1_PEER0_13);
    else if (bit(pw[0], 13))
        whal_w_or(x1, TX_PEER_EXT_W1_PEER0_13);
    if (bit(o, 7))
        whal_w_or(x1, TX_PEER_EXT_W1_OPT7);
    if (bit(pw[1], 15))
        whal_w_set(x1, TX_PEER_EXT_PEER15_SHIFT, TX_PEER_EXT_PEER15_WIDTH, 1);
    whal_w_set(x1, TX_PEER_EXT_CODE_SHIFT, TX_PEER_EXT_CODE_WIDTH, in->code);
    // A count of 0 skips the block. Otherwise the count minus one is stored modulo 16, so 1 gives
    // 0 and 16 gives 15.
    if (const uint32_t v = whal_get(pw[2], WHAL_XMIT_PEER_W2_COUNT_SHIFT, WHAL_XMIT_PEER_W2_COUNT_WIDTH)) {
        whal_wr32(whal_pl(x, 9), 0xFFFFFFFFu);
        whal_w_or(x1, TX_PEER_EXT_COUNT_ON);
        whal_w_set(x1, TX_PEER_EXT_COUNT_SHIFT, TX_PEER_EXT_COUNT_WIDTH, (v + 15) % 16);
    }
    // Stored as twice the units less one, so 3 units give 5. A value of 0 is skipped because the
    // subtraction would wrap.
    if (bit(pw[2], 8))
        if (const uint32_t v = whal_get(pw[2], WHAL_XMIT_PEER_W2_UNITS_SHIFT, WHAL_XMIT_PEER_W2_UNITS_WIDTH))
            whal_w_set(whal_pl(x, 2), TX_PEER_EXT_UNITS_SHIFT, TX_PEER_EXT_UNITS_WIDTH, 2 * v - 1);

    if (type <= WHAL_PPDU_DESC_MAX_TYPE && (bit(pw[0], 6) || bit(pw[0], 21))) {
        uint8_t *da = whal_desc_tlv(desc, whal_ppdu_desc_tlv0da_offset, 0);
        if (da == nullptr)
            A_ASSERT_AT((0), 16598);
        // Takes back the bit that peer bit 13 may have set above, so this must stay after that
        // step.
        whal_w_clr(x1, TX_PEER_EXT_W1_PEER0_13);
        if (bit(pw[0], 21))
            whal_w_or(whal_pl(da, 0), TX_USER_LIST_W0_PEER0_21);
    }

    const uint32_t stride = type == WHAL_PPDU_DESC_TYPE_4 ? WHAL_PPDU_DESC_0AD_STRIDE_T4 : WHAL_PPDU_DESC_0AD_STRIDE;
    uint8_t *a = whal_ppdu_desc_pos(desc, whal_ppdu_desc_tlv0ad_offset, nullptr, stride, e);
    if (a == nullptr)
        A_ASSERT_AT((0), 16616);
    const uint8_t *hw_peer = in->hw_peer;
    A_ASSERT_AT((hw_peer), 16617);
    // The hardware peer record is copied whole first and then adjusted in the descriptor, so the
    // changes below do not reach the shared record and must stay after the copy.
    memcpy(whal_pl(a, 0), hw_peer, WHAL_HW_PEER_LEN);
    const bool ml = is_ml(in->params);
    const uint8_t ufb = in->params != nullptr ? in->params->flags : 0;
    uint8_t *a3 = whal_pl(a, 3), *a12 = whal_pl(a, 12);
    if (bit(pw[0], 30))
        whal_wr32(whal_pl(a, 4), ~whal_rd32(whal_pl(a, 4)));
    if (ml && whal_get(f, WHAL_XMIT_UIN_F_ML_SHIFT, WHAL_XMIT_UIN_F_ML_WIDTH) != 0 && !bit(o, 1))
        whal_w_or(a3, TX_HW_PEER_W3_ML_FLAGS);
    // Passes when flag bit 2 is set and bits 3, 8 and 9 are all clear: 0x4 qualifies, 0x104 does
    // not.
    if (in->count == 0 && (f & 0x30Cu) == 0x4u && !bit(ufb, 0))
        whal_w_or(a3, TX_HW_PEER_W3_ML_FLAGS);
    if (ml && in->count == 0)
        whal_w_set(a12, TX_HW_PEER_UFLAG_SHIFT, TX_HW_PEER_UFLAG_WIDTH, ufb & 1u);
    // Without flag bit 14 the mode is forced to 7; with it, the copied mode stands unless the peer
    // and sp bits tested below force 7 too.
    if (!bit(f, 14))
        whal_w_set(a3, TX_HW_PEER_MODE_SHIFT, TX_HW_PEER_MODE_WIDTH, 7);
    whal_w_set(a12, TX_HW_PEER_ARG_SHIFT, TX_HW_PEER_ARG_WIDTH, in->arg11);
    if ((bit(pw[3], 18) || bit(pw[4], 4)) && bit(in->sp->b[156], 0))
        whal_w_set(a3, TX_HW_PEER_MODE_SHIFT, TX_HW_PEER_MODE_WIDTH, 7);
    if (bit(o, 3))
        whal_w_or(a3, TX_HW_PEER_W3_OPT3);
    if (bit(o, 6))
        whal_w_or(a3, TX_HW_PEER_W3_OPT6);
    // Comes after the places that can set ML_FLAGS, because with option bit 1 an ML field of 2
    // must remove them again.
    if (!bit(o, 1))
        whal_w_clr(a3, TX_HW_PEER_W3_OPT1_KEEP);
    else if (whal_get(f, WHAL_XMIT_UIN_F_ML_SHIFT, WHAL_XMIT_UIN_F_ML_WIDTH) == 2)
        whal_w_clr(a3, TX_HW_PEER_W3_ML_FLAGS);
    if (bit(in->user_rec_b21, 4))
        whal_w_clr(a3, TX_HW_PEER_W3_OPT1_KEEP);
    if (in->ext != nullptr) {
        // A 16-bit store, so the low half of word 2 is left as it was.
        whal_wr16(whal_pl(x, 2) + 2, in->ext[1] >> 16);
        whal_wr32(whal_pl(x, 3), in->ext[2]);
        whal_wr32(whal_pl(x, 4), in->ext[3]);
    }

    // Copies the last two bytes of the 72-byte peer record into the descriptor header itself, the
    // upper half of header word 9.
    if (bit(pw[2], 8))
        whal_wr16(desc + 38, whal_rd16(hw_peer + 70));

    /* The link entry of the user in the 0x1B7 (or 0x1B8) TLV; the link
     * bitmaps of the 0x1B8 TLV are not written here. */
    if (!bit(pw[3], 10) || in->params == nullptr || in->params->link == nullptr)
        return;
    uint8_t *b = whal_desc_tlv(desc, whal_ppdu_desc_tlv1b7_offset, 0);
    if (b == nullptr)
        b = whal_desc_tlv(desc, whal_ppdu_desc_tlv1b8_offset, 0);
    /* The 0x1B7 TLV carries four link entries (0x1B8 more). */
    if (b == nullptr || in->i >= 4)
        return;
    const uint32_t lw = in->params->link->w0;
    // Entries are two bytes each and start 24 bytes into the payload, so in->i 3 uses bytes 30 and
    // 31.
    uint8_t *le = whal_pl(b, 0) + 24 + 2 * in->i;
    whal_wr16(le,
              whal_bits(whal_rd16(le),
                        TX_LINK_ENTRY_ID_SHIFT,
                        TX_LINK_ENTRY_ID_WIDTH,
                        whal_get(lw, WHAL_XMIT_LINK_ID_SHIFT, WHAL_XMIT_LINK_ID_WIDTH)));
    const uint32_t b88 = in->sp->b[88];
    // Link bit 27 forces the state to 1. Otherwise bit 17 supplies it, provided bit 1 or 2 of
    // sp->b[88] is set; with none of these the state is not written.
    if ((b88 & 0x6u) != 0 || bit(lw, 27))
        whal_wr16(
            le,
            whal_bits(
                whal_rd16(le), TX_LINK_ENTRY_STATE_SHIFT, TX_LINK_ENTRY_STATE_WIDTH, bit(lw, 27) ? 1 : bit(lw, 17)));
}

/* ---- multi-link and RU TLVs ------------------------------------------------------------- */

void whal_xmit_fill_mlo_link_tlvs(void *desc_v, uint32_t type, const whal_xmit_links *links, const whal_xmit_sp *sp,
                                  uint32_t user, uint32_t max_slot, uint32_t slot_mask, const uint32_t *ext,
                                  uint32_t flag)
{
    auto *desc = static_cast<uint8_t *>(desc_v);
    if (type > WHAL_PPDU_DESC_MAX_TYPE)
        return;
    // The bound keeps each index into links->slot within its slots, since the loops below start at
    // max_slot and go down.
    A_ASSERT(max_slot < WHAL_XMIT_SLOTS);
    const uint32_t n = links->b[1];
    if (uint8_t *c = whal_ppdu_desc_pos(desc, whal_ppdu_desc_tlv164_offset, whal_ppdu_desc_tlv164_at0, 0, 0)) {
        whal_tlv_tag(c, 0x164u);
        uint8_t *p0 = whal_pl(c, 0);
        // Read once before either field changes. Each call adds its links to both counts, so two
        // users with two links each raise them by 4, and the fields must start at 0 for each PPDU.
        const uint32_t w = whal_rd32(p0);
        whal_w_set(p0,
                   TX_LINK_COUNT_A_SHIFT,
                   TX_LINK_COUNT_WIDTH,
                   whal_get(w, TX_LINK_COUNT_A_SHIFT, TX_LINK_COUNT_WIDTH) + n);
        whal_w_set(p0,
                   TX_LINK_COUNT_B_SHIFT,
                   TX_LINK_COUNT_WIDTH,
                   whal_get(w, TX_LINK_COUNT_B_SHIFT, TX_LINK_COUNT_WIDTH) + n);
        whal_w_clr(p0, TX_LINK_COUNT_W0_CLEAR);
        whal_w_set(p0, TX_LINK_COUNT_FLAG_SHIFT, TX_LINK_COUNT_FLAG_WIDTH, (flag & 0xFFu) != 0 ? 1 : 0);
    }
    uint8_t *e2 = whal_ppdu_desc_pos(desc, whal_ppdu_desc_tlv1e2_offset, nullptr, WHAL_PPDU_DESC_1E2_STRIDE, user);
    uint8_t *e3 = whal_ppdu_desc_pos(desc, whal_ppdu_desc_tlv1e3_offset, nullptr, WHAL_PPDU_DESC_1E3_STRIDE, user);
    // The link counts above have already been raised when this returns.
    if (e2 == nullptr || e3 == nullptr)
        return;
    /* A user's positions carry two links. */
    A_ASSERT(n <= WHAL_XMIT_LINKS);
    // Declared outside the loop, so a second link's entry also shows the slots tested for the
    // first.
    uint32_t tested = 0;
    for (uint32_t l = 0; l < n; l++) {
        // A user's stride holds two link entries, each half a stride long.
        uint8_t *t = e2 + l * (WHAL_PPDU_DESC_1E2_STRIDE / 2);
        /* The slot of the 0x1E2 entry: the highest qualifying slot from
         * max_slot down; the search ends at slot 0, and a link without one
         * leaves its entry as padding. */
        const uint8_t *s = nullptr;
        for (int32_t k = static_cast<int32_t>(max_slot); k >= 0; k--) {
            if (!bit(slot_mask, static_cast<uint32_t>(k)))
                continue;
            tested |= 1u << k;
            const uint8_t *r = links->slot[l][k];
            // True when the top byte of word 7, record byte 31, is not 0. With mask 0xB, max_slot
            // 3 and slot 3 failing this test, slot 2 is skipped, slot 1 is taken if it passes, and
            // the tested bits are 0xA.
            if (r != nullptr && s32(r, 7) > 0xFFFFFFu) {
                s = r;
                break;
            }
        }
        if (s != nullptr) {
            whal_tlv_tag(t, 0x1E2u);
            uint8_t *p0 = whal_pl(t, 0);
            whal_w_set(p0, TX_LINK_SLOT_ID_SHIFT, TX_LINK_SLOT_ID_WIDTH, s8(s, 4));
            whal_w_set(p0, TX_LINK_SLOT_LINK_SHIFT, TX_LINK_SLOT_LINK_WIDTH, bit(s8(s, 24), 5) ? links->b[3] + l : 0u);
            whal_w_set(p0, TX_LINK_SLOT_VALUE_SHIFT, TX_LINK_SLOT_VALUE_WIDTH, s16(s, 36));
            whal_wr32(whal_pl(t, 1), s32(s, 0));
            whal_wr32(whal_pl(t, 2), s32(s, 12));
            whal_w_set(whal_pl(t, 3), TX_LINK_SLOT_BYTE_SHIFT, TX_LINK_SLOT_BYTE_WIDTH, s8(s, 52));
            whal_w_or(whal_pl(t, 3), TX_LINK_SLOT_BYTE_ON);
            whal_w_set(whal_pl(t, 3), TX_LINK_SLOT_COPY_SHIFT, TX_LINK_SLOT_COPY_WIDTH, 0);
            whal_w_set(whal_pl(t, 4), TX_LINK_SLOT_VALUE2_SHIFT, TX_LINK_SLOT_VALUE2_WIDTH, s16(s, 40));
            whal_w_set(whal_pl(t, 4), TX_LINK_SLOT_TESTED_SHIFT, TX_LINK_SLOT_TESTED_WIDTH, tested);
        }

        // This entry takes the highest slot in the mask without the test on word 7, so its slot
        // can differ from the one in the 0x1E2 entry.
        const int32_t k3 = slot_in_mask(slot_mask, max_slot, false);
        const uint8_t *s3 = k3 >= 0 ? links->slot[l][k3] : nullptr;
        if (s3 == nullptr)
            continue;
        uint8_t *u = e3 + l * (WHAL_PPDU_DESC_1E3_STRIDE / 2);
        whal_tlv_tag(u, 0x1E3u);
        // Record byte 31 replaces the top byte of word 17: 0xAA112233 with byte 0x40 gives
        // 0x40112233.
        whal_wr32(whal_pl(u, 0), (s32(s3, 17) & 0xFFFFFFu) | s8(s3, 31) << 24);
        whal_wr32(whal_pl(u, 1), s32(s3, 16));
        whal_wr32(whal_pl(u, 3), s32(s3, 20));
        whal_wr32(whal_pl(u, 5), s32(s3, 22));
        whal_wr16(whal_pl(u, 2) + 2, whal_rd16(links->b + 12));
        whal_wr16(whal_pl(u, 4) + 2, whal_rd16(sp->b + 70));
        uint8_t *p6 = whal_pl(u, 6);
        // Read back from the 0x1E2 entry, as is the index below, so that entry must be written
        // first. For a link without a qualifying slot, both take what the padding entry already
        // holds.
        whal_w_set(p6,
                   TX_LINK_SLOT_EXT_COPY_SHIFT,
                   TX_LINK_SLOT_EXT_COPY_WIDTH,
                   whal_get(whal_rd32(whal_pl(t, 3)), TX_LINK_SLOT_COPY_SHIFT, TX_LINK_SLOT_COPY_WIDTH));
        whal_w_set(p6, TX_LINK_SLOT_EXT_LINK_SHIFT, TX_LINK_SLOT_EXT_LINK_WIDTH, l);
        whal_w_set(p6, TX_LINK_SLOT_EXT_MASK_SHIFT, TX_LINK_SLOT_EXT_MASK_WIDTH, slot_mask);
        whal_w_set(p6, TX_LINK_SLOT_EXT_BYTE_SHIFT, TX_LINK_SLOT_EXT_BYTE_WIDTH, s8(s3, 76));
        uint8_t *p7 = whal_pl(u, 7);
        whal_w_set(p7,
                   TX_LINK_SLOT_EXT_INDEX_SHIFT,
                   TX_LINK_SLOT_EXT_INDEX_WIDTH,
                   whal_get(whal_rd32(whal_pl(t, 0)), TX_LINK_SLOT_LINK_SHIFT, TX_LINK_SLOT_LINK_WIDTH));
        whal_w_set(p7,
                   TX_LINK_SLOT_EXT_BITS_SHIFT,
                   TX_LINK_SLOT_EXT_BITS_WIDTH,
                   whal_get(whal_rd32(links->b + 4), WHAL_XMIT_LINKS_W1_A_SHIFT, WHAL_XMIT_LINKS_W1_WIDTH));
        whal_w_set(p7, TX_LINK_SLOT_EXT_FLAG_SHIFT, TX_LINK_SLOT_EXT_FLAG_WIDTH, ext != nullptr ? bit(ext[0], 27) : 0);
        whal_wr32(whal_pl(u, 9), s32(s3, 18));
        whal_wr32(whal_pl(u, 10), 0);
    }
}

namespace {

/* The context every TLV writer of one user's RU fill reads. */
struct ru_fill {
    uint8_t *desc;
    uint32_t type;
    uint32_t user;
    uint32_t n_users;
    // The highest slot index, at most 4; loops include it.
    uint32_t max_slot;
    uint32_t slot_mask;
    bool ru;  /* the user is placed on an RU (record word 6 bit 22) */
    bool eht; /* word 6 bit 12 */
    const whal_xmit_links *links;
    const whal_rate_sched *sched;
    const whal_resp_list *list;
    const whal_resp_rec *series;
    // Remains 0, like the mask, until the link TLVs are done, so ru_fill_link_tlvs must not depend
    // on either.
    uint32_t n;    /* response entries of the list */
    uint32_t mask; /* the series' entry mask */
};

/* TLVs 0x046 and 0x047: the link and its slots. */
void ru_fill_link_tlvs(const ru_fill &f, uint32_t h70)
{
    const whal_xmit_links *links = f.links;
    const uint32_t lw1 = whal_rd32(links->b + 4);
    if (uint8_t *t = whal_desc_tlv(f.desc, whal_ppdu_desc_tlv046_offset, 0)) {
        whal_tlv_tag_len(t, 0x046u, 8);
        uint8_t *p0 = whal_pl(t, 0);
        whal_w_set(p0, TX_LINK_INFO_ONE_SHIFT, TX_LINK_INFO_ONE_WIDTH, 1);
        whal_w_set(p0,
                   TX_LINK_INFO_BITS_SHIFT,
                   TX_LINK_INFO_BITS_WIDTH,
                   whal_get(lw1, WHAL_XMIT_LINKS_W1_A_SHIFT, WHAL_XMIT_LINKS_W1_WIDTH));
        whal_w_set(p0, TX_LINK_INFO_BYTE_SHIFT, TX_LINK_INFO_BYTE_WIDTH, links->b[0]);
        whal_w_clr(p0, TX_LINK_INFO_W0_CLEAR);
        whal_w_set(p0, TX_LINK_INFO_FLAG_SHIFT, TX_LINK_INFO_FLAG_WIDTH, bit(lw1, 15));
        whal_w_set(p0, TX_LINK_INFO_MAX_SLOT_SHIFT, TX_LINK_INFO_MAX_SLOT_WIDTH, f.max_slot);
        whal_w_set(whal_pl(t, 1), TX_LINK_INFO_VALUE_SHIFT, TX_LINK_INFO_VALUE_WIDTH, whal_rd16(links->b + 10));
        whal_w_set(whal_pl(t, 1), TX_LINK_INFO_INDEX_SHIFT, TX_LINK_INFO_INDEX_WIDTH, links->b[2]);
    }
    uint8_t *t = whal_ppdu_desc_pos(f.desc, whal_ppdu_desc_tlv047_offset, nullptr, WHAL_PPDU_DESC_047_STRIDE, f.user);
    // The 0x046 TLV above is written even when this returns for a zero links->b[0] or a missing
    // position.
    if (links->b[0] == 0 || t == nullptr)
        return;
    whal_tlv_tag(t, 0x047u);
    // Covers the slots of link 0 only. Slots outside the mask or without a record leave their
    // fields as they were.
    for (uint32_t l = 0; l <= f.max_slot; l++) {
        const uint8_t *s = links->slot[0][l];
        if (!bit(f.slot_mask, l) || s == nullptr)
            continue;
        fill_link_slot(t, l, s, links);
        whal_w_set(whal_pl(t, 0), TX_LINK_SLOTS_VALUE_SHIFT, TX_LINK_SLOTS_VALUE_WIDTH, h70);
    }
}

/* TLV 0x08A's response kinds with their 0x0AA entries, and 0x09D's
 * trigger bits. */
void ru_fill_resp_kinds(const ru_fill &f)
{
    uint8_t *x = whal_desc_tlv(f.desc, whal_ppdu_desc_tlv08a_offset, 0);
    const uint32_t aa_stride =
        f.type == WHAL_PPDU_DESC_TYPE_4 ? WHAL_PPDU_DESC_0AA_STRIDE_T4 : WHAL_PPDU_DESC_0AD_STRIDE;
    uint8_t *aa = whal_ppdu_desc_pos(f.desc, whal_ppdu_desc_tlv0aa_offset, nullptr, aa_stride, f.user);
    // If either TLV is missing, the trigger bits of 0x09D are skipped as well.
    if (x == nullptr || aa == nullptr)
        return;
    for (uint32_t k = 0; k < f.n; k++) {
        const uint32_t kind = f.series->b[24 + k];
        if (!bit(f.mask, k) || kind > 5)
            continue;
        whal_w_or(whal_pl(x, 10), 1u << kind);
        // Entries are 12 bytes each and start at payload byte 32, so kind 2 begins at byte 56.
        uint8_t *e = whal_pl(aa, 0) + 32 + 12 * kind;
        whal_w_set(e, TX_RATE_ENTRY_LINK_SHIFT, TX_RATE_ENTRY_LINK_WIDTH, f.ru ? 0u : f.links->b[3]);
        whal_w_or(e, TX_RATE_ENTRY_LINK_ON);
    }
    const uint32_t h248 = whal_rd16(f.sched->b + 248);
    // The 0x09D TLV is required only when one of these bits is set. Types above 20 get kind 3; for
    // the others bit 3 wins when both are set.
    if (bit(h248, 3) || bit(h248, 4)) {
        uint8_t *d = whal_desc_tlv(f.desc, whal_ppdu_desc_tlv09d_offset, 0);
        if (d == nullptr)
            A_ASSERT_AT((0), 22128);
        whal_w_or(whal_pl(d, 2), TX_PPDU_CTRL_TRIG_ON);
        whal_w_set(whal_pl(d, 3),
                   TX_PPDU_CTRL_TRIG_KIND_SHIFT,
                   TX_PPDU_CTRL_TRIG_KIND_WIDTH,
                   f.type > 20    ? 3u
                   : bit(h248, 3) ? 1u
                                  : 2u);
    }
}

/* TLV 0x03C, the user count and per-class counts; returns the count it
 * wrote, or -1 when the descriptor has no 0x03C. */
int32_t ru_fill_user_counts(const ru_fill &f)
{
    static const uint8_t k_code_bits[6] = {0, 1, 2, 3, 4, 6};
    uint8_t *c = whal_desc_tlv(f.desc, whal_ppdu_desc_tlv03c_offset, 0);
    if (c == nullptr)
        return -1;
    whal_tlv_tag(c, 0x03Cu);
    uint8_t *p0 = whal_pl(c, 0);
    // RU users are counted by the descriptor: each call adds one, so a third user finds 2 and
    // writes 3. Other users write the full number each time.
    const uint32_t count =
        f.ru ? (whal_get(whal_rd32(p0), TX_RU_COUNTS_USERS_SHIFT, TX_RU_COUNTS_USERS_WIDTH) + 1) & 0xFFu
             : f.n_users & 0xFFu;
    whal_w_set(p0, TX_RU_COUNTS_RU_SHIFT, TX_RU_COUNTS_RU_WIDTH, f.ru);
    whal_w_set(p0, TX_RU_COUNTS_USERS_SHIFT, TX_RU_COUNTS_USERS_WIDTH, count);
    // An RU user updates the class counts on each call, whereas otherwise the last user writes
    // them once for the whole PPDU.
    if (f.ru || f.user + 1 == f.n_users) {
        for (uint32_t k = 0; k < f.n; k++) {
            if (!bit(f.mask, k))
                continue;
            const uint32_t cls = f.list->b[12 + k];
            // The byte numbers match the word numbers fill_ru_class_entry uses: classes 0 to 3 at
            // 4 to 7 and class 4 at 9. A class outside 1 to 4 lands on byte 4.
            const uint32_t at = cls == 1 ? 5u : cls == 2 ? 6u : cls == 3 ? 7u : cls == 4 ? 9u : 4u;
            whal_pl(c, 0)[at] = static_cast<uint8_t>(f.ru ? count : whal_rd16(f.series->b + 8 + 2 * k) + 1);
        }
    }
    const uint32_t code = sched_u32(f.sched, 212);
    // Keeps the code inside the six entries of k_code_bits, read near the end.
    A_ASSERT(code < 6);
    if (code == 4 || code == 5)
        whal_w_set(whal_pl(c, 2), TX_RU_COUNTS_WIDE_SHIFT, TX_RU_COUNTS_WIDE_WIDTH, code - 3);
    // True exactly when the half word at byte 10 is not 0, which is the value stored below.
    if (whal_rd32(f.links->b + 8) > 0xFFFFu) {
        whal_w_or(whal_pl(c, 2), TX_RU_COUNTS_VALUE_ON);
        whal_wr16(whal_pl(c, 3), whal_rd16(f.links->b + 10));
    }
    whal_w_set(whal_pl(c, 3), TX_RU_COUNTS_INDEX_SHIFT, TX_RU_COUNTS_INDEX_WIDTH, f.links->b[2]);
    whal_w_clr(whal_pl(c, 3), TX_RU_COUNTS_W3_CLEAR);
    whal_w_set(p0, TX_RU_COUNTS_CODE_BITS_SHIFT, TX_RU_COUNTS_CODE_BITS_WIDTH, k_code_bits[code]);
    return static_cast<int32_t>(count);
}

/* TLV 0x03D at the given entry: one RU entry per response class. */
void ru_fill_ru_entries(const ru_fill &f, uint32_t entry, uint32_t h70, const wal_rate_tbl *rate_table,
                        const whal_ru_rec *ru_rec)
{
    static const uint8_t k_size_full[5] = {9, 18, 37, 74, 148};
    static const uint8_t k_ru_size[16] = {1, 2, 0, 4, 0, 9, 18, 0, 37, 0, 0, 74, 0, 0, 0, 0};
    static const uint8_t k_ru_size_eht[16] = {1, 2, 3, 4, 5, 9, 18, 27, 37, 55, 64, 74, 92, 111, 129, 148};
    const whal_xmit_links *links = f.links;
    uint8_t *t = whal_ppdu_desc_pos(f.desc, whal_ppdu_desc_tlv03d_offset, nullptr, WHAL_PPDU_DESC_03D_STRIDE, entry);
    if (t == nullptr)
        return;
    whal_tlv_tag(t, 0x03Du);
    // Without links the slot table is not read and the first payload byte stays as it was.
    if (links->b[1] != 0) {
        const int32_t k = slot_in_mask(f.slot_mask, f.max_slot, true);
        if (k >= 0 && links->slot[0][k] != nullptr)
            whal_pl(t, 0)[0] = links->slot[0][k][31];
    }
    whal_wr32(whal_pl(t, 3), 0);
    whal_w_set(whal_pl(t, 2), TX_RU_ENTRY_VALUE_SHIFT, TX_RU_ENTRY_VALUE_WIDTH, h70);
    whal_w_set(whal_pl(t, 2), TX_RU_ENTRY_MU_SHIFT, TX_RU_ENTRY_MU_WIDTH, f.n_users > 1 ? 1 : 0);
    for (uint32_t k = 0; k < f.n; k++) {
        const uint32_t cls = f.list->b[12 + k];
        if (!bit(f.mask, k) || cls > 4)
            continue;
        // Marks the class as present, so class 2 sets bit 18. Bits are only added here, and word 2
        // is not cleared first.
        whal_w_or(whal_pl(t, 2), 1u << (16 + cls));
        const uint32_t rix = whal_rd16(f.sched->b + 80 + 2 * k);
        // Checked before the index is used, since it comes from the schedule as a plain half word.
        A_ASSERT(rix < RATE_TABLE_SIZE);
        const uint32_t rf = rate_table->rows[rix].rate_code;
        uint32_t start = 0, v = 0, size, chmask;
        if (!f.ru) {
            v = links->b[3];
            /* Without the EHT sizes there is no 320 MHz class. */
            size = f.eht || cls < 4 ? k_size_full[cls] : 0u;
            chmask = whal_rd16(links->b + 12);
        } else {
            // The RU record may be null for users who are not placed on an RU, as it is read only
            // in this branch.
            A_ASSERT(ru_rec != nullptr);
            const uint32_t z = whal_rd32(ru_rec->b + 196 + 4 * k);
            const uint32_t r = ru_rec->b[188 + k];
            uint8_t rr[WAL_RU_REC_LEN];
            wal_ru_table_lookup(z, r, rr);
            start = rr[0];
            // A size code of 16 or more is outside both tables and gives size 0.
            size = z < 16 ? (f.eht ? k_ru_size_eht[z] : k_ru_size[z]) : 0u;
            // Classes below 2 have no mask field in the entry, so the mask is not computed for
            // them.
            chmask = cls >= 2 && z > 4 ? whal_xmit_ru_chan_mask(z, r) : 0u;
        }
        fill_ru_class_entry(t, cls, start, rf & 7u, v, size, chmask);
    }
}

/* TLV 0x16F of a single user: the RU flags (word 6 bit 23) or padding
 * with the link id, in both of type 5's positions. */
void ru_fill_single_user_flags(const whal_dev *dev, const ru_fill &f, uint32_t w6)
{
    uint8_t *t = whal_ppdu_desc_pos(f.desc, whal_ppdu_desc_tlv16f_offset, whal_ppdu_desc_tlv16f_at0, 0, 0);
    if (t == nullptr)
        return;
    if (bit(w6, 23)) {
        whal_tlv_tag(t, 0x16Fu);
        whal_w_clr(whal_pl(t, 0), TX_SU_RU_FLAGS_CLEAR);
        whal_w_or(whal_pl(t, 0), TX_SU_RU_FLAGS_SET);
        return;
    }
    /* Type 5 keeps a second 8-byte position at TLV offset 16 with it. */
    for (uint8_t *q : {t, f.desc + WHAL_PPDU_DESC_HDR_LEN + 16}) {
        whal_tlv_tag_len(q, WHAL_TLV_TAG_PAD, 8);
        // The link comes from the device here, not from the descriptor id word as in the other
        // headers.
        whal_tlv_link(q, dev->hw_link_id);
    }
}

}  // namespace

void whal_xmit_fill_user_ru_tlvs(const whal_dev *dev, void *desc_v, const whal_xmit_links *links,
                                 const whal_xmit_sp *sp, const whal_rate_sched *sched, const wal_rate_tbl *rate_table,
                                 const whal_ru_rec *ru_rec, uint32_t n_users, uint32_t user, const whal_resp_list *list,
                                 const whal_resp_rec *series, uint32_t slot_mask, uint32_t flag)
{
    auto *desc = static_cast<uint8_t *>(desc_v);
    const uint32_t type = whal_desc_type(desc);
    const uint32_t max_slot = sched_u32(sched, 208);
    // The slot TLV has places for slots 0 to 4, so a higher bound leaves the descriptor untouched,
    // as does an unknown type.
    if (max_slot > 4 || type > WHAL_PPDU_DESC_MAX_TYPE)
        return;
    const bool su_rec = type == WHAL_PPDU_DESC_SU_PDG_BYPASS || type == WHAL_PPDU_DESC_TYPE_1 ||
                        type == WHAL_PPDU_DESC_TYPE_3 || type == WHAL_PPDU_DESC_TYPE_13;
    // The listed types read record 0 whatever the user number. Its word 4 holds the gates below:
    // bit 1 for the link TLVs, bit 21 for the multi-link TLVs and bit 22 for the RU TLVs.
    const uint8_t *urec = user_rec(desc, su_rec ? 0 : user);
    const uint32_t w4 = urec_w(urec, 4), w6 = urec_w(urec, 6);
    const uint32_t h70 = whal_rd16(sp->b + 70);
    ru_fill f{
        desc, type, user, n_users, max_slot, slot_mask, bit(w6, 22), bit(w6, 12), links, sched, list, series, 0, 0};

    if (bit(w4, 1))
        ru_fill_link_tlvs(f, h70);
    if (bit(w4, 21))
        whal_xmit_fill_mlo_link_tlvs(
            desc, type, links, sp, user, max_slot, slot_mask, reinterpret_cast<const uint32_t *>(urec + 12), flag);
    if (!bit(w4, 22))
        return;

    f.n = list->b[22];
    // Bounds the loops over the response entries before any of them runs.
    A_ASSERT(f.n <= WHAL_RESP_ENTRIES);
    f.mask = whal_rd16(series->b + 20);
    ru_fill_resp_kinds(f);
    // Must run before the entries are filled, because the count it returns selects the RU user's
    // 0x03D entry.
    const int32_t count = ru_fill_user_counts(f);
    // Adding 0xFF modulo 256 subtracts one, so the third RU user, with count 3, takes entry 2.
    // Without an RU or without a 0x03C TLV the user number is the entry.
    const uint32_t entry = f.ru && count >= 0 ? (static_cast<uint32_t>(count) + 0xFFu) & 0xFFu : user;
    ru_fill_ru_entries(f, entry, h70, rate_table, ru_rec);
    if (n_users <= 1)
        ru_fill_single_user_flags(dev, f, w6);
}
