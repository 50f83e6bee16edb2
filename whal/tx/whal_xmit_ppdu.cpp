/*
 * PPDU set-up: the descriptor header's control words, the PPDU-level TLVs
 * 0x09D, 0x088, 0x0DA, 0x1F3 and 0x1CA, protection, the register writes the
 * MAC executes around the PPDU (its own, and in multi-link transmissions
 * those of the other links), and the PHY TLV 0x08A with its response
 * entries.
 *
 * The transmit path calls whal_xmit_setup_ppdu once per PPDU on the thread
 * that owns the descriptor, after whal_xmit_ppdu_desc_init and before the
 * per-user fillers; the transmit path also calls some of the helpers below
 * on their own (the 0x1C9/0x1A2 filler, the TQM-command reset, the 0x08A
 * repeat fields, the response kinds).  Nothing here allocates or locks.
 *
 * Assertions (source "whal_xmit"): a descriptor without the 0x09D TLV of
 * its index, a PPDU index beyond the type's users, a missing register-write
 * entry, a link beyond a per-link list, a PHY TLV set-up on a type without
 * the 0x088 or 0x08A TLV, and response records with more entries than they
 * hold.
 */
#include "whal/whal_xmit.h"

#include "chips/int/tx_ppdu_tlv.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/mem/platform_allocram.h"
#include "platform/platform_mlo.h"
#include "whal/whal_xmit_control.h"
#include "whal/whal_xmit_tlv.h"
#include "whal/whal_xmit_txpower.h"

#undef FW_SRC_NAME
#define FW_SRC_NAME "whal_xmit"

namespace {

/* MAC registers that the set-up's own register writes address. */
#define WHAL_XMIT_RW_REG0 0x94B0ACu
#define WHAL_XMIT_RW_REG1 0x94B0B0u
#define WHAL_TLV_TAG_09A 0x09Au
#define WHAL_TLV_TAG_14D 0x14Du
#define WHAL_STATUS_13 13u

// All three helpers take a byte offset into the record, whatever the width they read. Fields may
// therefore overlap: b16(sp, 114) covers the byte that b8(sp, 115) reads, and both forms are used
// below for flags.
inline uint32_t b8(const whal_xmit_sp *sp, uint32_t off) { return sp->b[off]; }
inline uint32_t b16(const whal_xmit_sp *sp, uint32_t off) { return whal_rd16(sp->b + off); }
inline uint32_t b32(const whal_xmit_sp *sp, uint32_t off) { return whal_rd32(sp->b + off); }
// n must be below 32, because a shift by the full width of the word is undefined in C++.
inline bool bit(uint32_t w, uint32_t n) { return ((w >> n) & 1u) != 0; }

// The types that get no PHY TLV set-up. whal_xmit_setup_ppdu asks twice, once for the PHY field of
// the 0x09D TLV and once before whal_xmit_setup_phy_tlv, so that the field is 0 exactly when the
// PHY step is skipped.
inline bool type_no_phy(uint32_t type)
{
    return type == WHAL_PPDU_DESC_SU_PDG_BYPASS || type == WHAL_PPDU_DESC_TYPE_2 || type == WHAL_PPDU_DESC_TYPE_12;
}
// These two types take control mode 2 where others take 1, and their own value in header word 14.
inline bool type_ul(uint32_t type)
{
    return type == WHAL_PPDU_DESC_SU_UL_MUEDCA || type == WHAL_PPDU_DESC_SU_UL_MUEDCA_AUX_EMLSR;
}
/* Types 15 to 20 and 23 to 25: the trigger-based types with the 0x18A
 * container TLV. */
inline bool type_has_container_tlv(uint32_t type) { return (type >= 15 && type <= 20) || (type >= 23 && type <= 25); }

// Asserts on a MAC without transmit state, so callers use the result without a test of their own.
whal_xmit_state *state_of(const whal_dev *dev)
{
    whal_xmit_state *s = whal_xmit_state_get(dev->mac_id);
    A_ASSERT(s != nullptr);
    return s;
}

/* A register-write entry's bus address field: payload words 2 and 3. */
void rw_addr(uint8_t *tlv, uint64_t bus)
{
    // Both words are overwritten whole. Anything that has to share payload word 3 with the upper
    // address half must be set after this call.
    whal_wr32(whal_pl(tlv, 2), static_cast<uint32_t>(bus));
    whal_wr32(whal_pl(tlv, 3), static_cast<uint32_t>(bus >> 32));
}

/* ---- header control words --------------------------------------------------- */

void setup_ctrl_words(const whal_dev *dev, uint8_t *desc, uint32_t type, const uint32_t *r, const whal_xmit_sp *sp)
{
    const bool no_override = g_whal_xmit_dbg.override == nullptr;
    // The clamp needs request word 0 bit 0 and no debug override. With an override installed,
    // neither the clamp mode nor the limit of 5 below is applied.
    const bool clamp = bit(r[0], 0) && no_override;
    uint8_t *w7 = whal_hw(desc, 7), *w8 = whal_hw(desc, 8), *w13 = whal_hw(desc, 13);

    if (clamp)
        whal_w_set(w7, TX_PPDU_DESC_CLAMP_MODE_SHIFT, TX_PPDU_DESC_CLAMP_MODE_WIDTH, 1);
    // The field starts from what word 13 already holds, and a nonzero halfword 70 replaces it, cut
    // to 9 bits. The clamp comes last so that it covers both sources: halfword 0x20A gives 0x00A,
    // that is 10, and ends as 5 with the clamp or 10 without it.
    uint32_t f = whal_get(whal_rd32(w13), TX_PPDU_DESC_AREA_UNITS2_SHIFT, TX_PPDU_DESC_AREA_UNITS2_WIDTH);
    if (b16(sp, 70) != 0)
        f = b16(sp, 70) & 0x1FFu;
    if (clamp && f > 5)
        f = 5;
    whal_w_set(w13, TX_PPDU_DESC_AREA_UNITS2_SHIFT, TX_PPDU_DESC_AREA_UNITS2_WIDTH, f);

    // Any of the three request bits makes this field valid, and request word 0 bit 29 then turns
    // its value from 1 to 0. With none of the three set, the field keeps its earlier content.
    if (bit(r[0], 9) || bit(r[0], 11) || bit(r[1], 2))
        whal_w_set(w7, TX_PPDU_DESC_REQ_INV_SHIFT, TX_PPDU_DESC_REQ_INV_WIDTH, bit(r[0], 29) ? 0 : 1);
    if (bit(r[1], 2))
        whal_w_set(w7, TX_PPDU_DESC_CTRL_MODE_SHIFT, TX_PPDU_DESC_CTRL_MODE_WIDTH, 1);
    if (bit(r[2], 8)) {
        whal_xmit_set_ctrl_words(desc);
        // Mask 0x7800 is bits 11 to 14, the limit kinds that whal_xmit_set_mode_codes handles.
        // When one of them is set, that function loads word 10 from the record afterwards; when
        // none is, nothing else in this set-up writes the word, so it is zeroed here.
        if ((r[1] & 0x7800u) == 0)
            whal_wr32(whal_hw(desc, 10), 0);
    }
    // This has to stay after the two steps above, which also write the control mode. For the
    // uplink types request word 3 bit 26 has the last word: 1 when set, otherwise 2.
    if (type_ul(type))
        whal_w_set(w7, TX_PPDU_DESC_CTRL_MODE_SHIFT, TX_PPDU_DESC_CTRL_MODE_WIDTH, bit(r[3], 26) ? 1 : 2);

    if (bit(r[1], 17) && bit(r[1], 18))
        whal_w_or(w7, TX_PPDU_DESC_W7_REQ1_17_18);
    // Without request bit 18 the value field is filled with ones (0x3FFF) and the ON flag is left
    // alone, so a reader of word 8 must look at the flag and not only at the value.
    if (bit(r[1], 18)) {
        whal_w_set(w8,
                   TX_PPDU_DESC_SCHED_VALUE_SHIFT,
                   TX_PPDU_DESC_SCHED_VALUE_WIDTH,
                   whal_get(b32(sp, 32), WHAL_XMIT_SP_SCHED_VALUE_SHIFT, WHAL_XMIT_SP_SCHED_VALUE_WIDTH));
        whal_w_or(w8, TX_PPDU_DESC_SCHED_VALUE_ON);
    } else {
        whal_w_set(w8, TX_PPDU_DESC_SCHED_VALUE_SHIFT, TX_PPDU_DESC_SCHED_VALUE_WIDTH, 0x3FFFu);
    }
    if (bit(r[1], 26))
        whal_w_or(w7, TX_PPDU_DESC_W7_REQ1_26);
    // With request word 0 bit 0 set the flag is not touched at all. Otherwise it is 1 unless word
    // 0 bit 29 or word 3 bit 4 is set.
    if (!bit(r[0], 0))
        whal_w_set(w8, TX_PPDU_DESC_REQ_FLAG_SHIFT, TX_PPDU_DESC_REQ_FLAG_WIDTH, bit(r[0], 29) || bit(r[3], 4) ? 0 : 1);
    if (bit(r[0], 9) || bit(r[0], 11) || bit(r[1], 2))
        whal_w_or(w8, TX_PPDU_DESC_W8_WITH_REQ_INV);
    // Must follow the OR above. Bits 9 and 29 together take the flag away again, even when bit 11
    // or request word 1 bit 2 had also asked for it.
    if (bit(r[0], 9) && bit(r[0], 29))
        whal_w_clr(w8, TX_PPDU_DESC_W8_WITH_REQ_INV);
    // Three independent reasons lead to power mode 1: request bit 9, request bit 29, or a
    // transmit-power setting of 1 for this MAC. No path here sets the field back to 0.
    if (bit(r[0], 9) || whal_xmit_txpower_cfg(dev->mac_id, 0) == 1 || bit(r[0], 29))
        whal_w_set(w7, TX_PPDU_DESC_POWER_MODE_SHIFT, TX_PPDU_DESC_POWER_MODE_WIDTH, 1);
    if (bit(r[0], 9) && bit(r[1], 6))
        whal_w_or(w7, TX_PPDU_DESC_W7_REQ0_9_REQ1_6);

    if (bit(r[3], 0) && bit(r[3], 1))
        whal_w_or(w8, TX_PPDU_DESC_W8_REQ3_0_1);
    if (bit(r[3], 1) && bit(r[3], 2))
        whal_w_or(w7, TX_PPDU_DESC_W7_REQ3_1_2);
    if (bit(r[3], 2))
        whal_w_or(whal_hw(desc, 18), TX_PPDU_DESC_W18_REQ3_2);
    whal_w_set(w13, TX_PPDU_DESC_SCHED_BYTE_SHIFT, TX_PPDU_DESC_SCHED_BYTE_WIDTH, b8(sp, 68));
}

/* ---- the 0x09D TLV ---------------------------------------------------------------- */

/* The request's and schedule parameters' flags in payload words 1 to 5 of
 * the PPDU control TLV 0x09D. */
void setup_ppdu_ctrl_flags(const whal_dev *dev, uint8_t *desc, uint8_t *t, uint32_t type, const uint32_t *r,
                           const whal_xmit_sp *sp)
{
    const whal_xmit_state *st = state_of(dev);
    const uint32_t id = whal_desc_id(desc);
    uint8_t *pw1 = whal_pl(t, 1), *pw2 = whal_pl(t, 2), *pw3 = whal_pl(t, 3);

    if (bit(r[2], 8))
        whal_w_or(pw1, TX_PPDU_CTRL_W1_REQ2_8);
    if (bit(r[1], 30) && bit(r[2], 3))
        whal_w_or(pw1, TX_PPDU_CTRL_W1_REQ1_30_REQ2_3);
    if (bit(r[2], 3) && bit(r[2], 30))
        whal_w_or(pw1, TX_PPDU_CTRL_W1_REQ2_3_30);

    if (bit(r[1], 2))
        whal_w_set(pw2, TX_PPDU_CTRL_REQ_MODE_SHIFT, TX_PPDU_CTRL_REQ_MODE_WIDTH, 2);
    // The descriptor id's ring field selects the per-MAC entry, and the flag is raised only while
    // that entry is 0.
    if (bit(r[1], 19) && st->id_entry[whal_get(id, TX_PPDU_DESC_ID_RING_SHIFT, TX_PPDU_DESC_ID_RING_WIDTH)] == 0)
        whal_w_or(pw2, TX_PPDU_CTRL_W2_REQ1_19);
    if (bit(r[0], 14) || type == WHAL_PPDU_DESC_SU_PDG_BYPASS || g_whal_xmit_dbg.dbg_09d != 0)
        whal_w_or(pw2, TX_PPDU_CTRL_W2_REQ0_14);
    // Schedule byte 17 tells whether byte 16 holds a selection. A selection of 0 is thus possible,
    // and the ON flag in payload word 4 is what marks the field in word 2 as valid.
    if (bit(r[1], 22) && b8(sp, 17) != 0) {
        whal_w_set(pw2, TX_PPDU_CTRL_SEL_SHIFT, TX_PPDU_CTRL_SEL_WIDTH, b8(sp, 16));
        whal_w_or(whal_pl(t, 4), TX_PPDU_CTRL_SEL_ON);
    }
    if (bit(r[0], 24)) {
        whal_w_or(pw2, TX_PPDU_CTRL_W2_REQ0_24);
        if (bit(r[2], 30))
            whal_w_or(pw2, TX_PPDU_CTRL_W2_REQ0_24_REQ2_30);
    }

    // Byte 12 gates the whole group of schedule bytes 5 to 9. They don't land in order: bytes 5,
    // 6, 7 and 9 go to payload word 3, and byte 8 goes to word 4.
    if (bit(r[1], 1) && b8(sp, 12) != 0) {
        whal_w_set(pw3, TX_PPDU_CTRL_SCHED0_SHIFT, TX_PPDU_CTRL_SCHED0_WIDTH, b8(sp, 5));
        whal_w_set(pw3, TX_PPDU_CTRL_SCHED1_SHIFT, TX_PPDU_CTRL_SCHED12_WIDTH, b8(sp, 6));
        whal_w_set(pw3, TX_PPDU_CTRL_SCHED2_SHIFT, TX_PPDU_CTRL_SCHED12_WIDTH, b8(sp, 7));
        whal_w_set(pw3, TX_PPDU_CTRL_SCHED3_SHIFT, TX_PPDU_CTRL_SCHED3_WIDTH, b8(sp, 9));
        whal_w_set(whal_pl(t, 4), TX_PPDU_CTRL_SCHED4_SHIFT, TX_PPDU_CTRL_SCHED4_WIDTH, b8(sp, 8));
    }
    if (bit(r[2], 20) || bit(r[3], 16))
        whal_w_or(pw3, TX_PPDU_CTRL_W3_REQ2_20_OR_REQ3_16);
    if (bit(r[2], 8))
        whal_w_set(pw3, TX_PPDU_CTRL_CTRL_MODE_SHIFT, TX_PPDU_CTRL_CTRL_MODE_WIDTH, 2);

    // Word 5 is written whole on every call. It becomes 0 only when request word 0 bit 14 and mode
    // word 1 come together; either one alone still gives 0x55555555.
    const bool quiet = bit(r[0], 14) && st->mode_word == 1;
    whal_wr32(whal_pl(t, 5), quiet ? 0u : 0x55555555u);
}

/* ---- 0x1CA and 0x1F3 ------------------------------------------------------------------- */

/* TLV 0x1CA: the bus addresses of the schedule buffer's two halves. */
void fill_sched_buf_addrs(uint8_t *desc, const uint32_t *r, const whal_xmit_sp *sp)
{
    // Every test is made before the tag is written, so a request that fails one of them leaves the
    // TLV as the initialiser laid it out.
    if (!(bit(r[3], 16) || bit(r[4], 1)))
        return;
    uint8_t *t = whal_desc_tlv(desc, whal_ppdu_desc_tlv1ca_offset, 0);
    const uint32_t buf = b32(sp, 152);
    if (t == nullptr || buf == 0 || !bit(b8(sp, 156), 1))
        return;
    whal_tlv_tag_len(t, 0x1CAu, 16);
    whal_tlv_user(t, b8(sp, 4));
    // The buffer is held as a 32-bit virtual address, and the MAC needs bus addresses. The two
    // parts start 64 and 128 bytes into the buffer; its first 64 bytes are not passed on here.
    const uint64_t a = platform_virt_to_phys(buf + 64);
    const uint64_t c = platform_virt_to_phys(buf + 128);
    whal_wr32(whal_pl(t, 0), static_cast<uint32_t>(a));
    whal_pl(t, 1)[0] = static_cast<uint8_t>(a >> 32);
    // The second address starts in the middle of a word, so it is split at bit 16 and not at bit
    // 32. For 0x1234567880 the halfword gets 0x7880 and the field in word 2 gets 0x123456.
    whal_wr16(whal_pl(t, 1) + 2, static_cast<uint32_t>(c));
    whal_w_set(whal_pl(t, 2), TX_SCHED_BUF_HI_SHIFT, TX_SCHED_BUF_HI_WIDTH, static_cast<uint32_t>(c >> 16));
}

/* TLV 0x1F3: schedule parameters, the descriptor id word and the frame
 * record's word 10. */
void fill_ppdu_id_tlv(uint8_t *desc, const whal_xmit_sp *sp, const whal_xmit_frame *frame)
{
    uint8_t *t = whal_desc_tlv(desc, whal_ppdu_desc_tlv1f3_offset, 0);
    if (t == nullptr)
        return;
    whal_tlv_tag_len(t, 0x1F3u, 16);
    whal_tlv_user(t, 0);
    whal_wr16(whal_pl(t, 0), b16(sp, 174));
    whal_wr16(whal_pl(t, 0) + 2, b16(sp, 176));
    whal_w_set(whal_pl(t, 1), TX_PPDU_ID_VALUE_SHIFT, TX_PPDU_ID_VALUE_WIDTH, b16(sp, 172));
    whal_w_set(whal_pl(t, 1), TX_PPDU_ID_BYTE_SHIFT, TX_PPDU_ID_BYTE_WIDTH, b8(sp, 180));
    whal_wr32(whal_pl(t, 2), whal_desc_id(desc));
    // A PPDU without a frame record writes 0, so the field doesn't keep whatever the descriptor
    // held before.
    whal_w_set(whal_pl(t, 3), TX_PPDU_ID_FRAME_SHIFT, TX_PPDU_ID_FRAME_WIDTH, frame != nullptr ? frame->w[10] : 0u);
}

/* ---- register writes ------------------------------------------------------------------ */

/* The 0x14D entry of link l in one per-link list. */
void link_entry(const whal_dev *dev, uint8_t *desc, uint8_t *t, uint32_t l, uint32_t value)
{
    // Fills one entry for a link other than the sender's own. The entry carries link number l in
    // its header value and again in the written word, while the TLV link field holds the
    // descriptor's own link.
    const uint32_t id = whal_desc_id(desc), idl = whal_desc_id_link(desc);
    whal_tlv_tag_len(t, WHAL_TLV_TAG_14D, WHAL_PPDU_DESC_REG_WRITE_LEN);
    whal_tlv_value(t, l);
    whal_tlv_link(t, idl);
    whal_w_or(t, WHAL_TLV_FLAG_BIT);
    whal_w_or(whal_pl(t, 3), 0x900u);
    whal_w_set(whal_pl(t, 3), TX_REG_WRITE_PMAC_SHIFT, TX_REG_WRITE_PMAC_WIDTH, dev->pmac_id);
    // The link fields are ORed into the caller's value, so the value must have bits 19 to 24 clear
    // and idl must fit in bits 19 to 21. For value 0x200029A, idl 1 and link 2 the result is
    // 0x288029A.
    whal_wr32(whal_pl(t, 4), value | idl << 19 | l << 22);
    whal_w_set(whal_pl(t, 0), TX_REG_WRITE_ID_SHIFT, TX_REG_WRITE_ID_WIDTH, id);
    whal_w_clr(whal_pl(t, 1), 0xF0u | 0x3000u);
}

void link_reg_writes(const whal_dev *dev, uint8_t *desc, const uint32_t *r, const whal_xmit_sp *sp, uint32_t own)
{
    // Does nothing unless the type has both per-link lists and both the request and the schedule
    // parameters ask for it (request word 3 bit 10, schedule halfword 114 bit 10).
    uint8_t *l0 = whal_desc_tlv(desc, whal_ppdu_desc_link_reg_write0_offset, 0);
    uint8_t *l1 = whal_desc_tlv(desc, whal_ppdu_desc_link_reg_write1_offset, 0);
    const uint32_t h114 = b16(sp, 114);
    if (l0 == nullptr || l1 == nullptr || !bit(r[3], 10) || !bit(h114, 10))
        return;
    const uint32_t mask = h114 & 0x3Fu;
    for (uint32_t l = 0; l < 6; l++) {
        // The own link is passed over because its register writes are the pair that
        // whal_xmit_setup_ppdu adds just before through whal_xmit_set_reg_write_entry. With mask
        // 0x07 and own link 1, only links 0 and 2 get entries.
        if (!bit(mask, l) || l == own)
            continue;
        /* Each list holds one entry per link of the group it serves. */
        if (l >= WHAL_PPDU_DESC_LINK_ENTRIES)
            A_ASSERT_AT((0), 15311);
        // The slot is chosen by the link number and not by a running count, so links missing from
        // the mask leave gaps whose slots keep their earlier content.
        link_entry(dev, desc, l0 + l * WHAL_PPDU_DESC_REG_WRITE_STRIDE, l, 0x200029Au);
        link_entry(dev, desc, l1 + l * WHAL_PPDU_DESC_REG_WRITE_STRIDE, l, 0x200022Au);
    }
}

/* The set-up's own pair of 0x09A entries (schedule parameter byte 118). */
void own_reg_writes(const whal_dev *dev, uint8_t *desc, const whal_xmit_sp *sp)
{
    // Bit 0 of the byte enables the pair, and bits 1 and 2 choose the data written to the two
    // registers.
    const uint32_t b118 = b8(sp, 118);
    uint8_t *t = whal_desc_tlv(desc, whal_ppdu_desc_reg_write_list_offset, 0);
    if (!bit(b118, 0) || t == nullptr)
        return;
    const uint32_t idl = whal_desc_id_link(desc);
    for (uint32_t e = 0; e < 2; e++) {
        uint8_t *x = t + e * WHAL_PPDU_DESC_REG_WRITE_STRIDE;
        whal_tlv_tag_len(x, WHAL_TLV_TAG_09A, WHAL_PPDU_DESC_REG_WRITE_LEN);
        whal_tlv_value(x, idl);
        whal_tlv_link(x, idl);
        whal_w_or(x, WHAL_TLV_FLAG_BIT);
        rw_addr(x, dev->regs_bus + (e == 0 ? WHAL_XMIT_RW_REG0 : WHAL_XMIT_RW_REG1));
        // Bit 2 wins over bit 1: a byte of 0x07 writes 0xEC00 and 0xC000, 0x03 writes 0xAC00 and
        // 0x8000. With 0x01 the addresses are still set, but payload word 4 keeps what it held.
        if (bit(b118, 2))
            whal_wr32(whal_pl(x, 4), e == 0 ? 0xEC00u : 0xC000u);
        else if (bit(b118, 1))
            whal_wr32(whal_pl(x, 4), e == 0 ? 0xAC00u : 0x8000u);
    }
}

/* ---- PHY TLV ------------------------------------------------------------------------ */

uint32_t frame_code(const uint32_t *r)
{
    // The first match wins, so the order of the tests is the priority between request bits. A
    // request with word 4 bit 1 and word 2 bit 3 both set gets 24 and not 16. Word 0 bit 1 and the
    // debug configuration bit come first and force 0.
    if (bit(r[0], 1))
        return 0;
    if (g_whal_xmit_dbg.cfg_byte & 0x8u)
        return 0;
    if (bit(r[4], 5))
        return 25;
    if (bit(r[4], 1))
        return 24;
    if (bit(r[4], 0))
        return 23;
    if (bit(r[2], 3) || bit(r[2], 5))
        return 16;
    if (bit(r[2], 2))
        return 15;
    if (bit(r[1], 20))
        return 6;
    if (bit(r[0], 13))
        return 5;
    if (bit(r[1], 1))
        return 4;
    // The fallback is 5, the same code as request word 0 bit 13 gives, unless word 3 bit 13 asks
    // for 18.
    return bit(r[3], 13) ? 18 : 5;
}

uint32_t resp_count(const whal_resp_list *list)
{
    // The count indexes the byte arrays of the response record, so it is checked here once and the
    // loops over the entries need no bound of their own.
    const uint32_t n = list->b[22];
    A_ASSERT(n <= WHAL_RESP_ENTRIES);
    return n;
}

// Bit i of this halfword selects entry i of the response list; an entry whose bit is clear is left
// out of every walk that uses the mask.
uint32_t resp_mask(const whal_resp_rec *rec) { return whal_rd16(rec->b + 20); }

/* The response list's entries in the 0x08A TLV: each entry's two bytes and
 * its symbol count at unit 26 (capped at 15) in the entry word of its kind.
 * The companion halfwords of payload words 133 and 134 are not written. */
void phy_resp_entries(uint8_t *pl, const whal_resp_list *list, const whal_resp_rec *rec)
{
    const uint32_t n = resp_count(list), mask = resp_mask(rec);
    for (uint32_t k = 0; k < n; k++) {
        // The kind was stored by whal_xmit_prepare_resp_kinds, which therefore has to run first.
        // Kinds 0 to 5 map to payload words 98 to 103; a larger kind would land in word 104 and
        // beyond, which encode_entry uses, so it is passed over.
        const uint32_t kind = rec->b[24 + k];
        if (!bit(mask, k) || kind > 5)
            continue;
        whal_w_or(pl, TX_PHY_RESP_ON);
        const uint32_t lo = rec->b[8 + 2 * k], hi = rec->b[9 + 2 * k];
        // The two bytes share one symbol count, so the larger one decides it. The count function
        // can return up to 31, hence the separate cap at 15 that follows.
        uint32_t sym = whal_xmit_resp_symbol_count(list->b[12 + k], lo > hi ? lo : hi, 26);
        if (sym > 15)
            sym = 15;
        uint8_t *e = pl + 4 * (98 + kind);
        whal_w_set(e, TX_PHY_RESP_LO_SHIFT, TX_PHY_RESP_BYTE_WIDTH, lo);
        whal_w_set(e, TX_PHY_RESP_HI_SHIFT, TX_PHY_RESP_BYTE_WIDTH, hi);
        whal_w_set(e, TX_PHY_RESP_SYM_SHIFT, TX_PHY_RESP_SYM_WIDTH, sym);
    }
}

/* ---- response-entry encoders ---------------------------------------------------------- */

/* Writes one entry's values (9 bits each) and codes into payload words 104
 * to 112 of the 0x08A TLV by its mode: 0 one value, 1 two, 2 four, 3 and 4
 * the wider sets (three values per word of 108 to 112 with 6-bit codes). */
void encode_entry(uint8_t *pl, uint32_t mode, const uint32_t *v, uint32_t code)
{
    // The modes use separate fields, so entries of different modes can be encoded into the same
    // TLV one after another. Two entries of the same mode share their fields, and the later one
    // replaces the earlier.
    uint8_t *w104 = pl + 4 * 104, *w105 = pl + 4 * 105;
    switch (mode) {
    case 0:
        whal_w_set(w105, TX_PHY_ENC_CODE0_SHIFT, TX_PHY_ENC_CODE0_WIDTH, code);
        whal_w_set(w104, TX_PHY_ENC_VALUE0_SHIFT, TX_PHY_ENC_VALUE_WIDTH, v[0]);
        break;
    case 1:
        whal_w_set(w105, TX_PHY_ENC_CODE1A_SHIFT, TX_PHY_ENC_CODE1_WIDTH, code);
        whal_w_set(w105, TX_PHY_ENC_CODE1B_SHIFT, TX_PHY_ENC_CODE1_WIDTH, code);
        whal_w_set(w104, TX_PHY_ENC_VALUE1_SHIFT, TX_PHY_ENC_VALUE_WIDTH, v[0]);
        whal_w_set(w104, TX_PHY_ENC_VALUE2_SHIFT, TX_PHY_ENC_VALUE_WIDTH, v[1]);
        break;
    // Here the four values are spread over two words, v[0] and v[1] in word 106, v[2] and v[3] in
    // word 107, with the code stored twice in word 105.
    case 2:
        whal_w_set(w105, TX_PHY_ENC_CODE2A_SHIFT, TX_PHY_ENC_CODE2_WIDTH, code);
        whal_w_set(w105, TX_PHY_ENC_CODE2B_SHIFT, TX_PHY_ENC_CODE2_WIDTH, code);
        whal_w_set(pl + 4 * 106, TX_PHY_ENC_VALUE0_SHIFT, TX_PHY_ENC_VALUE_WIDTH, v[0]);
        whal_w_set(pl + 4 * 106, TX_PHY_ENC_VALUE1_SHIFT, TX_PHY_ENC_VALUE_WIDTH, v[1]);
        whal_w_set(pl + 4 * 107, TX_PHY_ENC_VALUE0_SHIFT, TX_PHY_ENC_VALUE_WIDTH, v[2]);
        whal_w_set(pl + 4 * 107, TX_PHY_ENC_VALUE1_SHIFT, TX_PHY_ENC_VALUE_WIDTH, v[3]);
        break;
    case 3:
    case 4: {
        uint8_t *w = pl + 4 * (mode == 3 ? 108 : 110);
        // Three values fit in one word, at shifts of 0, 1 and 2 value widths; i / 3 moves the
        // fourth to the start of the next word. Mode 3 thus fills words 108 and 109, mode 4 fills
        // 110 and 111, and both keep their code in word 112.
        for (uint32_t i = 0; i < 4; i++)
            whal_w_set(w + 4 * (i / 3), TX_PHY_ENC_VALUE_WIDTH * (i % 3), TX_PHY_ENC_VALUE_WIDTH, v[i]);
        whal_w_set(
            pl + 4 * 112, mode == 3 ? TX_PHY_ENC_CODE3_SHIFT : TX_PHY_ENC_CODE4_SHIFT, TX_PHY_ENC_CODE34_WIDTH, code);
        break;
    }
    // A mode above 4 has no layout, and the TLV stays as it was.
    default: break;
    }
}

}  // namespace

/* ---- public operations -------------------------------------------------------------- */

void whal_xmit_set_ctrl_words(void *desc_v)
{
    // Sets the control word count, the words and the mode together, since they depend on the same
    // type test. setup_ctrl_words may still change the mode afterwards for the uplink types.
    auto *desc = static_cast<uint8_t *>(desc_v);
    const bool ul = type_ul(whal_desc_type(desc));
    whal_w_set(whal_hw(desc, 15), TX_PPDU_DESC_CTRL_COUNT_SHIFT, TX_PPDU_DESC_CTRL_COUNT_WIDTH, 3);
    whal_wr32(whal_hw(desc, 14), ul ? 0x10001u : 0x110011u);
    whal_w_set(whal_hw(desc, 7), TX_PPDU_DESC_CTRL_MODE_SHIFT, TX_PPDU_DESC_CTRL_MODE_WIDTH, ul ? 2 : 1);
}

void whal_xmit_copy_desc_id_word(void *desc_v, uint32_t p)
{
    auto *desc = static_cast<uint8_t *>(desc_v);
    const uint32_t id = whal_desc_id(desc);
    if (uint8_t *t = whal_ppdu_desc_pos(desc, whal_ppdu_desc_tlv09d_offset, nullptr, WHAL_PPDU_DESC_09D_STRIDE, p))
        whal_wr32(whal_pl(t, 0), id);
    // Only the low 16 bits of the id go into the 0x1B6 TLV, at payload bytes 10 and 11. Either TLV
    // may be absent from a type, and its copy is then left out.
    if (uint8_t *t = whal_desc_tlv(desc, whal_ppdu_desc_tlv1b6_offset, 0))
        whal_wr16(whal_pl(t, 0) + 10, id);
}

void whal_xmit_set_mode_codes(uint32_t mac_id, void *desc_v, uint32_t fa, uint32_t fb, const uint8_t *rec)
{
    auto *desc = static_cast<uint8_t *>(desc_v);
    const whal_xmit_state *st = whal_xmit_state_get(mac_id);
    A_ASSERT(st != nullptr);
    uint8_t *w8 = whal_hw(desc, 8);

    // The first set bit of 8, 9 and 10 decides the start kind (2, 0 or 1). With none set, the kind
    // stays as it was.
    if (bit(fb, 8))
        whal_w_set(w8, TX_PPDU_DESC_START_KIND_SHIFT, TX_PPDU_DESC_START_KIND_WIDTH, 2);
    else if (bit(fb, 9))
        whal_w_set(w8, TX_PPDU_DESC_START_KIND_SHIFT, TX_PPDU_DESC_START_KIND_WIDTH, 0);
    else if (bit(fb, 10))
        whal_w_set(w8, TX_PPDU_DESC_START_KIND_SHIFT, TX_PPDU_DESC_START_KIND_WIDTH, 1);

    // Bits 11 to 14 choose the limit kind in the same first-match way: 3, 2, 0 or 1. Kind 3 also
    // marks a start as given, and it is the only kind for which whal_xmit_lower_hdr_word10 does
    // anything.
    if (bit(fb, 11)) {
        whal_w_set(w8, TX_PPDU_DESC_LIMIT_KIND_SHIFT, TX_PPDU_DESC_LIMIT_KIND_WIDTH, 3);
        whal_w_or(w8, 1u << TX_PPDU_DESC_START_GIVEN_SHIFT);
    } else if (bit(fb, 12)) {
        whal_w_set(w8, TX_PPDU_DESC_LIMIT_KIND_SHIFT, TX_PPDU_DESC_LIMIT_KIND_WIDTH, 2);
    } else if (bit(fb, 13)) {
        whal_w_set(w8, TX_PPDU_DESC_LIMIT_KIND_SHIFT, TX_PPDU_DESC_LIMIT_KIND_WIDTH, 0);
    } else if (bit(fb, 14)) {
        whal_w_set(w8, TX_PPDU_DESC_LIMIT_KIND_SHIFT, TX_PPDU_DESC_LIMIT_KIND_WIDTH, 1);
    }

    // Any of the start bits loads header word 11, either as a time relative to the MAC's time base
    // or as the record's low 32 bits unchanged.
    if (fb & (1u << 5 | 1u << 8 | 1u << 9 | 1u << 10)) {
        const uint64_t t = whal_rd64(rec + 48);
        if ((bit(fa, 4) || bit(fa, 14)) && t != 0) {
            // The difference is taken in 64 bits and then cut to 32, so the time base must be near
            // the time for the result to make sense. A time of 1000100 with a base of 1000000
            // gives 105. On this path bit 5 doesn't change the start kind.
            whal_wr32(whal_hw(desc, 11), static_cast<uint32_t>(t - st->time_base + 5));
        } else {
            if (bit(fb, 5)) {
                // Replaces the kind that bits 8 to 10 chose above, so bit 5 wins when the time is
                // used unchanged.
                whal_w_set(
                    w8, TX_PPDU_DESC_START_KIND_SHIFT, TX_PPDU_DESC_START_KIND_WIDTH, TX_PPDU_DESC_START_KIND_TIME);
                whal_w_set(w8, TX_PPDU_DESC_START_GIVEN_SHIFT, TX_PPDU_DESC_START_FLAGS_WIDTH, 1);
            }
            whal_wr32(whal_hw(desc, 11), whal_rd32(rec + 48));
        }
    }
    // The same four limit bits as above. Without them word 10 is left alone, which keeps the 0
    // that setup_ctrl_words may have put there.
    if (fb & 0x7800u)
        whal_wr32(whal_hw(desc, 10), whal_rd32(rec + 40));
}

void whal_xmit_set_hdr_word8(void *desc_v, uint32_t value, uint32_t code)
{
    auto *desc = static_cast<uint8_t *>(desc_v);
    whal_wr32(whal_hw(desc, 11), value);
    uint8_t *w8 = whal_hw(desc, 8);
    // Writes the whole flags field with the value 1, while whal_xmit_desc_set_start_time only ORs
    // in the lowest flag and keeps its neighbours.
    whal_w_set(w8, TX_PPDU_DESC_START_GIVEN_SHIFT, TX_PPDU_DESC_START_FLAGS_WIDTH, 1);
    whal_w_set(w8, TX_PPDU_DESC_START_KIND_SHIFT, TX_PPDU_DESC_START_KIND_WIDTH, code);
}

void whal_xmit_desc_set_start_time(void *desc_v, uint32_t time, uint32_t kind)
{
    auto *desc = static_cast<uint8_t *>(desc_v);
    whal_wr32(desc + TX_PPDU_DESC_START_TIME_OFF, time);
    uint8_t *ctl = desc + TX_PPDU_DESC_START_CTL_OFF;
    whal_w_or(ctl, 1u << TX_PPDU_DESC_START_GIVEN_SHIFT);
    whal_w_set(ctl, TX_PPDU_DESC_START_KIND_SHIFT, TX_PPDU_DESC_START_KIND_WIDTH, kind);
}

// Can only tighten the limit, never relax it, and only for limit kind 3, so the kind has to be set
// before the call. With word 10 at 500, a value of 300 is stored and a value of 700 is ignored.
void whal_xmit_lower_hdr_word10(void *desc_v, uint32_t value)
{
    auto *desc = static_cast<uint8_t *>(desc_v);
    if (whal_get(whal_rd32(whal_hw(desc, 8)), TX_PPDU_DESC_LIMIT_KIND_SHIFT, TX_PPDU_DESC_LIMIT_KIND_WIDTH) != 3)
        return;
    if (value < whal_rd32(whal_hw(desc, 10)))
        whal_wr32(whal_hw(desc, 10), value);
}

void whal_xmit_fill_1e7_16f(void *desc_v, uint32_t flags, const whal_xmit_sp *sp)
{
    auto *desc = static_cast<uint8_t *>(desc_v);
    uint8_t *d = whal_desc_tlv(desc, whal_ppdu_desc_tlv09d_offset, 0);
    uint8_t *e7 = whal_desc_tlv(desc, whal_ppdu_desc_tlv1e7_offset, 0);
    const bool b156_1 = bit(b8(sp, 156), 1);

    // Bits 0, 1 and 5 of the flags are alternatives tested in this order, and the first one set
    // ends the function. This case needs only the 0x09D TLV; the other two also use the 0x1E7 TLV
    // when the type has one.
    if (bit(flags, 0)) {
        if (d != nullptr) {
            whal_w_set(whal_pl(d, 6), TX_PPDU_CTRL_PROT_KIND_SHIFT, TX_PPDU_CTRL_PROT_KIND_WIDTH, 1);
            whal_w_set(whal_pl(d, 1), TX_PPDU_CTRL_PROT_MODE_SHIFT, TX_PPDU_CTRL_PROT_MODE_WIDTH, 1);
        }
        return;
    }
    if (bit(flags, 1)) {
        if (d != nullptr) {
            whal_w_or(whal_pl(d, 6), 1u << TX_PPDU_CTRL_PROT_KIND_SHIFT);
            whal_w_set(whal_pl(d, 1), TX_PPDU_CTRL_PROT_MODE_SHIFT, TX_PPDU_CTRL_PROT_MODE_WIDTH, 1);
        }
        // A type without the 0x1E7 TLV stops here, with the protection kind and mode set but no
        // protection level and no 0x16F TLV.
        if (e7 == nullptr)
            return;
        whal_tlv_tag(e7, 0x1E7u);
        // Schedule byte 156 bit 1 drives both this level (2 or 1) and the mode in the 0x1E7
        // payload (1 or 0), so the two must be changed together.
        if (d != nullptr)
            whal_w_set(whal_pl(d, 6), TX_PPDU_CTRL_PROT_LEVEL_SHIFT, TX_PPDU_CTRL_PROT_LEVEL_WIDTH, b156_1 ? 2 : 1);
        uint8_t *p0 = whal_pl(e7, 0);
        whal_w_set(p0, TX_PROT_MODE_SHIFT, TX_PROT_MODE_WIDTH, b156_1 ? 1 : 0);
        whal_w_set(p0, TX_PROT_SCHED_SHIFT, TX_PROT_SCHED_WIDTH, b8(sp, 0));
        whal_w_or(p0, TX_PROT_ON);
        if (uint8_t *f = whal_ppdu_desc_pos(desc, whal_ppdu_desc_tlv16f_offset, whal_ppdu_desc_tlv16f_at0, 0, 0)) {
            whal_tlv_tag(f, 0x16Fu);
            whal_w_or(whal_pl(f, 0), 0x4003u);
        }
        return;
    }
    if (bit(flags, 5)) {
        if (e7 != nullptr) {
            whal_tlv_tag(e7, 0x1E7u);
            uint8_t *p0 = whal_pl(e7, 0);
            whal_w_set(p0, TX_PROT_MODE_SHIFT, TX_PROT_MODE_WIDTH, 2);
            whal_w_set(p0, TX_PROT_SCHED_SHIFT, TX_PROT_SCHED_WIDTH, b8(sp, 0));
            whal_w_or(p0, TX_PROT_ON);
        }
        if (d != nullptr) {
            whal_w_set(whal_pl(d, 6), TX_PPDU_CTRL_PROT_KIND_SHIFT, TX_PPDU_CTRL_PROT_KIND_WIDTH, 7);
            whal_w_set(whal_pl(d, 1), TX_PPDU_CTRL_PROT_MODE_SHIFT, TX_PPDU_CTRL_PROT_MODE_WIDTH, 1);
        }
    }
}

void whal_xmit_fill_1c9_1a2(void *desc_v, uint32_t flags1, uint32_t flags2, uint32_t value, uint32_t enable,
                            uint32_t flag24, uint32_t a, const uint8_t *data, uint32_t b, uint32_t u, uint32_t ubits)
{
    auto *desc = static_cast<uint8_t *>(desc_v);
    // The two TLVs are independent: flags2 bit 1 asks for 0x1C9, the test further down for 0x1A2,
    // and a call may fill both, one or neither. A missing 0x1C9 position asserts, whereas a
    // missing 0x1A2 position is passed over quietly.
    if (bit(flags2, 1)) {
        uint8_t *t = whal_ppdu_desc_pos(desc, whal_ppdu_desc_tlv1c9_offset, nullptr, WHAL_PPDU_DESC_1C9_STRIDE, u);
        /* Only the types with a 0x1C9 position for the user come here. */
        if (t == nullptr)
            A_ASSERT_AT((0), 15102);
        whal_tlv_tag(t, 0x1C9u);
        whal_tlv_user(t, ubits);
        // The 32-bit value straddles two payload words: for 0x12345678 the upper half of word 1
        // gets 0x5678 and the start of word 2 gets 0x1234.
        whal_wr16(whal_pl(t, 1) + 2, value);
        whal_wr16(whal_pl(t, 2), value >> 16);
        const uint32_t w0 = whal_rd32(whal_pl(t, 0));
        // Only bits 4 to 7 of the old word survive. a is cut to 6 bits at bit 10 and b to 16 bits
        // at bit 16: with those old bits clear, a = 3 and b = 0x20 give 0x00200C05.
        whal_wr32(whal_pl(t, 0), (w0 & 0xF0u) | ((a << 10) & 0xFC00u) | (b & 0xFFFFu) << 16 | 5u);
        uint32_t w3 = whal_rd32(whal_pl(t, 3)) & ~(0xFu << 19 | 0x7u << 24);
        // The constant puts 4 in the field at bits 19 to 22 and 6 in the one at bits 24 to 26,
        // both cleared just before; flag24 raises the second to 7.
        w3 |= 0x6200000u | (flag24 != 0 ? 1u << 24 : 0u);
        whal_wr32(whal_pl(t, 3), w3);
    }
    if (enable == 0 || !(bit(flags1, 18) || bit(flags2, 4)))
        return;
    uint8_t *t = whal_ppdu_desc_pos(desc, whal_ppdu_desc_tlv1a2_offset, nullptr, WHAL_PPDU_DESC_1A2_STRIDE, u);
    if (t == nullptr || data == nullptr)
        return;
    whal_tlv_tag_len(t, 0x1A2u, 56);
    whal_tlv_user(t, u);
    // The copy has a fixed size equal to the TLV's payload length, so the caller must supply at
    // least 56 bytes.
    memcpy(whal_pl(t, 0), data, 56);
}

void whal_xmit_fill_1b6(void *desc_v, uint32_t type, uint32_t flags, const whal_xmit_sp *sp)
{
    auto *desc = static_cast<uint8_t *>(desc_v);
    if (type > WHAL_PPDU_DESC_MAX_TYPE || !bit(flags, 10))
        return;
    uint8_t *t = whal_desc_tlv(desc, whal_ppdu_desc_tlv1b6_offset, 0);
    if (t == nullptr)
        return;
    const uint32_t id = whal_desc_id(desc);
    whal_tlv_tag(t, 0x1B6u);
    whal_wr16(whal_pl(t, 0) + 10, id);
    // Keeps bits 0 to 18, sets bit 19 and clears everything above it. It has to come before the
    // four field writes below, which go into the same word.
    whal_wr32(whal_pl(t, 0), (whal_rd32(whal_pl(t, 0)) & 0x7FFFFu) | 1u << 19);
    whal_w_set(whal_pl(t, 3),
               TX_PPDU_INFO_RING_SHIFT,
               TX_PPDU_INFO_RING_WIDTH,
               whal_get(id, TX_PPDU_DESC_ID_RING_SHIFT, TX_PPDU_DESC_ID_RING_WIDTH));
    const uint32_t w88 = b32(sp, 88);
    // Up to here the TLV names only the descriptor and its ring. The schedule's details follow
    // only if word 88 bit 1 or byte 115 bit 1 announces them.
    if (!(bit(w88, 1) || bit(b8(sp, 115), 1)))
        return;
    uint8_t *p0 = whal_pl(t, 0);
    whal_w_set(p0,
               TX_PPDU_INFO_A_SHIFT,
               TX_PPDU_INFO_A_WIDTH,
               whal_get(w88, WHAL_XMIT_SP_INFO_A_SHIFT, WHAL_XMIT_SP_INFO_A_WIDTH));
    whal_w_set(p0,
               TX_PPDU_INFO_B_SHIFT,
               TX_PPDU_INFO_B_WIDTH,
               whal_get(w88, WHAL_XMIT_SP_INFO_B_SHIFT, WHAL_XMIT_SP_INFO_B_WIDTH));
    whal_w_set(p0,
               TX_PPDU_INFO_C_SHIFT,
               TX_PPDU_INFO_C_WIDTH,
               whal_get(w88, WHAL_XMIT_SP_INFO_C_SHIFT, WHAL_XMIT_SP_INFO_C_WIDTH));
    whal_w_set(p0,
               TX_PPDU_INFO_D_SHIFT,
               TX_PPDU_INFO_D_WIDTH,
               whal_get(w88, WHAL_XMIT_SP_INFO_D_SHIFT, WHAL_XMIT_SP_INFO_D_WIDTH));
    whal_wr16(whal_pl(t, 1), b16(sp, 94));
    whal_wr16(whal_pl(t, 1) + 2, b16(sp, 96));
    // Writes the whole of word 2, so the id has to be put in again: its low 16 bits go back to the
    // upper half, where the halfword write at byte 10 had placed them.
    whal_wr32(whal_pl(t, 2), id << 16 | b16(sp, 98));
    whal_wr32(whal_pl(t, 4), b32(sp, 100));
    whal_wr32(whal_pl(t, 5), b32(sp, 104));
}

void whal_xmit_fill_1b7_1b8(void *desc_v, uint32_t type, uint32_t flags, const whal_xmit_sp *sp, uint32_t status)
{
    auto *desc = static_cast<uint8_t *>(desc_v);
    if (type > WHAL_PPDU_DESC_MAX_TYPE || !bit(flags, 10))
        return;
    uint8_t *t = whal_desc_tlv(desc, whal_ppdu_desc_tlv1b7_offset, 0);
    uint32_t tag = 0x1B7u;
    // The 0x1B7 position is preferred and 0x1B8 is the fallback. Both share the payload layout
    // written below, and only the tag differs.
    if (t == nullptr) {
        t = whal_desc_tlv(desc, whal_ppdu_desc_tlv1b8_offset, 0);
        tag = 0x1B8u;
    }
    if (t == nullptr)
        return;
    whal_tlv_tag(t, tag);
    whal_wr32(whal_pl(t, 1), whal_desc_id(desc));
    whal_wr32(whal_pl(t, 2), b32(sp, 116));
    // Status 13 cancels the request made by byte 115 bit 1, but not the one made by word 88 bit 1.
    if (!(bit(b32(sp, 88), 1) || (bit(b8(sp, 115), 1) && status != WHAL_STATUS_13)))
        return;
    whal_wr32(whal_pl(t, 4), b32(sp, 104));
    whal_wr32(whal_pl(t, 3), b32(sp, 100));
    uint8_t *pl = whal_pl(t, 0);
    // Bytes 18 and 19 are the upper half of payload word 4, so this must come after the 32-bit
    // write of that word, which would otherwise wipe it out.
    whal_wr16(pl + 18, b16(sp, 108));
    const uint32_t lo = bit(b16(sp, 114), 9) ? b16(sp, 110) : whal_rd16(pl + 24);
    whal_wr32(whal_pl(t, 5), b16(sp, 108) << 16 | lo);
    whal_wr16(pl + 20, b16(sp, 112));
}

void whal_xmit_setup_reg_writes(const whal_dev *dev, void *desc_v, uint32_t type, const whal_xmit_req *req,
                                const whal_xmit_sp *sp, uint32_t status, uint32_t status_h10)
{
    auto *desc = static_cast<uint8_t *>(desc_v);
    if (type == WHAL_PPDU_DESC_TYPE_6)
        return;
    const uint32_t *r = req->w;
    const whal_xmit_state *st = state_of(dev);
    const uint32_t sw = st->switch_word;
    const bool b115_1 = bit(b8(sp, 115), 1), b115_2 = bit(b8(sp, 115), 2);

    // The same six-bit link mask that link_reg_writes walks, stored for every type that gets here
    // whether or not it has per-link lists.
    desc[74] = static_cast<uint8_t>(b16(sp, 114) & 0x3Fu);
    if (type <= WHAL_PPDU_DESC_MAX_TYPE)
        own_reg_writes(dev, desc, sp);

    uint8_t *x = whal_desc_tlv(desc, whal_ppdu_desc_tlv08a_offset, 0);
    uint8_t *w142 = x != nullptr ? whal_pl(x, 142) : nullptr;
    // True when nothing in the request or the schedule calls for a response. Byte 115 bit 1
    // normally does, but status 13 cancels it, so with request word 1 bits 0, 1, 2 and 21 clear,
    // status 13 leads to the first branch even with that bit set.
    const bool no_resp = !bit(r[1], 1) && !bit(r[1], 2) &&
                         ((!bit(r[1], 21) && !b115_1) || (b115_1 && !bit(r[1], 21) && status == WHAL_STATUS_13)) &&
                         !(bit(r[1], 0) && bit(b16(sp, 92), 0));
    if (no_resp) {
        // A type without the 0x08A TLV has no word 142, yet the steps below still apply to it.
        if (w142 != nullptr)
            whal_w_set(w142, TX_PHY_RESP_LIMIT_SHIFT, TX_PHY_RESP_LIMIT_WIDTH, 0xFF);
        if (bit(r[3], 10) && bit(b8(sp, 90), 6))
            whal_xmit_fill_1b6(desc, type, r[3], sp);
        if (bit(sw, 20) && (b115_2 || !bit(sw, 21)))
            whal_xmit_fill_1b7_1b8(desc, type, r[3], sp, status);
    } else {
        if (w142 != nullptr) {
            // The limit comes from the request only if bit 21 says that it carries one; otherwise
            // the field is filled with ones, as in the branch without a response.
            whal_w_set(w142,
                       TX_PHY_RESP_LIMIT_SHIFT,
                       TX_PHY_RESP_LIMIT_WIDTH,
                       bit(r[1], 21) ? whal_get(r[1], WHAL_XMIT_REQ_RESP_LIMIT_SHIFT, WHAL_XMIT_REQ_RESP_LIMIT_WIDTH)
                                     : 0xFFu);
            // Mode 1 needs the debug switch bit, status 34 or 35 and bit 0 of the status halfword
            // all at once. Every other combination keeps 3.
            uint32_t mode = 3;
            if (bit(g_whal_xmit_dbg.dbg_switch, 6) && (status == 34 || status == 35) && bit(status_h10, 0))
                mode = 1;
            whal_w_set(w142, TX_PHY_RESP_MODE_SHIFT, TX_PHY_RESP_MODE_WIDTH, mode);
        }
        whal_xmit_fill_1b6(desc, type, r[3], sp);
        whal_xmit_fill_1b7_1b8(desc, type, r[3], sp, status);
    }

    if (uint8_t *z = whal_desc_tlv(desc, whal_ppdu_desc_zero_pad_offset, 0))
        whal_tlv_tag_len(z, WHAL_TLV_TAG_PAD, 0);
    uint8_t *t8d = whal_desc_tlv(desc, whal_ppdu_desc_tlv08d_offset, 0);
    if (bit(r[3], 10) && t8d != nullptr && (sw & 0xFF0u) != 0 && bit(sw, 20) && (b115_2 || !bit(sw, 21))) {
        whal_tlv_tag(t8d, 0x08Du);
        // Takes bits 4 to 11 of the setting and leaves them at bits 2 to 9, with the two lowest
        // bits 0: 0x0FF0 becomes 0x3FC.
        whal_wr32(whal_pl(t8d, 0), (st->setting16 >> 2) & 0x3FCu);
    }
}

void whal_xmit_set_reg_write_entry(const whal_dev *dev, void *desc_v, uint32_t flags, uint32_t which, uint32_t link,
                                   uint32_t index)
{
    auto *desc = static_cast<uint8_t *>(desc_v);
    // The argument chooses both the list and, further down, the low bits of the written word, so
    // the two choices must stay paired.
    const uint16_t *tbl = which != 0 ? whal_ppdu_desc_reg_write0_offset : whal_ppdu_desc_reg_write1_offset;
    uint8_t *t = whal_ppdu_desc_pos(desc, tbl, nullptr, WHAL_PPDU_DESC_REG_WRITE_STRIDE, index);
    if (t == nullptr)
        A_ASSERT_AT((0), 21197);
    const uint32_t id = whal_desc_id(desc), idl = whal_desc_id_link(desc);
    const bool lf = bit(flags, 10);
    whal_tlv_tag_len(t, WHAL_TLV_TAG_09A, WHAL_PPDU_DESC_REG_WRITE_LEN);
    whal_tlv_link(t, idl);
    // Request word 3 bit 10 marks the multi-link form, in which the entry names the link
    // explicitly, here and again in payload word 4.
    if (lf) {
        whal_tlv_value(t, link);
        whal_w_or(t, WHAL_TLV_FLAG_BIT);
        whal_tlv_user(t, 0);
    }
    whal_w_or(whal_pl(t, 3), 0x900u);
    whal_w_set(whal_pl(t, 3), TX_REG_WRITE_PMAC_SHIFT, TX_REG_WRITE_PMAC_WIDTH, dev->pmac_id);
    whal_w_clr(whal_pl(t, 1), 0x30u | 0x3000u);
    whal_wr32(whal_pl(t, 0), id & 0xFFFFFFu);
    uint32_t v = (which != 0 ? 0x22Au : 0x29Au) | idl << 19;
    // Bits 22 to 24 hold the link number in the multi-link form and otherwise repeat the
    // descriptor's own link. With which set, idl 1 and no multi-link flag, the word is 0x48022A.
    v |= lf ? ((link & 7u) << 22 | WHAL_TLV_FLAG_BIT) : idl << 22;
    whal_wr32(whal_pl(t, 4), v);
}

void whal_xmit_clear_tqm_cmds(void *desc_v, uint32_t type, int16_t n)
{
    auto *desc = static_cast<uint8_t *>(desc_v);
    if (type > WHAL_PPDU_DESC_MAX_TYPE)
        return;
    uint8_t *r0 = whal_desc_tlv(desc, whal_ppdu_desc_reg_write0_offset, 0);
    uint8_t *r1 = whal_desc_tlv(desc, whal_ppdu_desc_reg_write1_offset, 0);
    // The two entries are handled as a pair: if the type lacks either, both are left alone.
    if (r0 != nullptr && r1 != nullptr) {
        whal_tlv_tag_len(r0, WHAL_TLV_TAG_PAD, WHAL_PPDU_DESC_REG_WRITE_LEN);
        whal_tlv_tag_len(r1, WHAL_TLV_TAG_PAD, WHAL_PPDU_DESC_REG_WRITE_LEN);
    }
    // An n above the type's room returns with the register writes already turned to padding, but
    // with the command TLVs and the flags in header word 7 unchanged. An n of 0 or less runs no
    // loop pass and still clears the flags.
    if (n > static_cast<int16_t>(whal_ppdu_desc_user_room[type]))
        return;
    for (int32_t i = 0; i < n; i++)
        if (uint8_t *t = whal_ppdu_desc_pos(desc,
                                            whal_ppdu_desc_tqm_cmd_part1_offset,
                                            nullptr,
                                            WHAL_PPDU_DESC_091_STRIDE,
                                            static_cast<uint32_t>(i)))
            whal_tlv_tag_len(t, WHAL_TLV_TAG_PAD, 40);
    whal_w_clr(whal_hw(desc, 7), TX_PPDU_DESC_TQM_CMD | TX_PPDU_DESC_TQM_CMD_ALT);
}

void whal_xmit_fill_08a_repeat(uint8_t *pl, const whal_xmit_sp *sp)
{
    const uint64_t v = whal_rd64(sp->b + 32);
    // The whole 64-bit word is tested but only its low 16 bits are repeated, so a value with bits
    // set only above bit 15 writes zeros.
    if (v != 0) {
        for (uint32_t h = 5; h <= 9; h++)
            whal_wr16(pl + 2 * h, static_cast<uint32_t>(v));
        whal_wr16(pl + 20, b16(sp, 32));
        return;
    }
    // Without a schedule value, halfword 2 of the payload is the source and must already be set.
    // whal_xmit_setup_phy_tlv stores 0xFFFF there before it calls this.
    const uint32_t h2 = whal_rd16(pl + 4);
    for (uint32_t h = 5; h <= 10; h++)
        whal_wr16(pl + 2 * h, h2);
}

void whal_xmit_prepare_resp_kinds(const whal_resp_list *list, whal_resp_rec *rec)
{
    static const uint8_t k_kind_of_class[8] = {0, 1, 2, 3, 5, 0, 16, 14};
    const uint32_t n = resp_count(list), mask = resp_mask(rec);
    // When list byte 26 is set, the selected entries are numbered in order instead of by class:
    // with four entries and mask 0xD, entries 0, 2 and 3 get kinds 0, 1 and 2. Entries outside the
    // mask keep their old kind byte and use up no number.
    uint32_t running = 0;
    for (uint32_t i = 0; i < n; i++) {
        if (!bit(mask, i))
            continue;
        const uint32_t cls = list->b[12 + i];
        /* A class outside the table has no kind: the walks skip it. */
        rec->b[24 + i] = list->b[26] != 0 ? static_cast<uint8_t>(running++) : cls < 8 ? k_kind_of_class[cls] : 0xFFu;
    }
    whal_wr16(rec->b + 30, mask);
}

uint32_t whal_xmit_resp_symbol_count(uint32_t cls, uint32_t count, uint32_t unit)
{
    static const uint8_t k_t[5] = {36, 36, 45, 73, 109};
    // The unit is a divisor below, so 0 must be stopped here.
    A_ASSERT(unit != 0);
    const uint32_t t = cls < 5 ? k_t[cls] : 0u;
    // Pairs cost 54 and a single left over costs 32, on top of a base cost for the class, which is
    // 0 from class 5 up. Class 0, count 2 and unit 26 give 36 + 54 + 25 = 115, then 140 / 26 - 1 =
    // 4. Results above 31 are returned as 31.
    const uint32_t bits = t + 54 * (count / 2) + 32 * (count % 2) + unit - 1;
    const uint32_t sym = (bits + unit - 1) / unit - 1;
    return sym < 31 ? sym : 31u;
}

void whal_xmit_calc_resp_symbols(uint8_t *target, uint32_t cls, uint32_t i, uint32_t kind, const whal_resp_rec *record)
{
    if (kind > 5)
        return;
    A_ASSERT(i < WHAL_RESP_ENTRIES);
    const uint8_t *r = record->b;
    uint32_t lo, hi, sym, code;
    // A zero first word selects the record's first layout, with values from byte 8 and modes from
    // byte 28. Otherwise the values start at byte 164 and the modes at 184.
    // whal_xmit_setup_resp_params makes the same test, and the two must agree.
    if (whal_rd32(r) == 0) {
        static const uint8_t k_unit[6] = {26, 52, 78, 104, 156, 208};
        static const uint8_t k_off[4] = {18, 18, 27, 43};
        lo = r[8 + 2 * i];
        hi = r[9 + 2 * i];
        const uint32_t m = lo > hi ? lo : hi, mode = r[28 + i];
        // Only modes 1 to 5 look up the table; mode 0 and anything above 5 use a unit of 26, which
        // keeps the index in range.
        const uint32_t b = mode >= 1 && mode <= 5 ? k_unit[mode] : 26u;
        const uint32_t o = cls < 4 ? k_off[cls] : 0u;
        // Class 0, a larger byte of 2 and unit 26 give (52 + 26 + 18 - 1) / 26 = 3, stored as 2. q
        // can be 0 only when both bytes are 0 and the class has no offset, that is, from class 4
        // up.
        const uint32_t q = (52 * (m / 2) + 31 * (m % 2) + b + o - 1) / b;
        /* No symbol at all counts as 0, not as a wrapped field. */
        sym = q == 0 ? 0u : q - 1 < 15 ? q - 1 : 15u;
        code = (mode & 7u) << 1;
    } else {
        lo = r[164 + 2 * i];
        hi = r[165 + 2 * i];
        const uint32_t m = lo > hi ? lo : hi;
        uint32_t unit = 26;
        code = 0;
        // Unit and code change together here; a mode not listed keeps unit 26 with code 0.
        switch (r[184 + i]) {
        case 1: unit = 52, code = 0x2; break;
        case 2: unit = 104, code = 0x6; break;
        case 3: unit = 13, code = 0x1; break;
        default: break;
        }
        sym = whal_xmit_resp_symbol_count(cls, m, unit);
    }
    uint8_t *e = target + 4 * (98 + kind);
    whal_w_set(e, TX_PHY_RESP_LO_SHIFT, TX_PHY_RESP_BYTE_WIDTH, lo);
    whal_w_set(e, TX_PHY_RESP_HI_SHIFT, TX_PHY_RESP_BYTE_WIDTH, hi);
    whal_w_set(e, TX_PHY_RESP_SYM_SHIFT, TX_PHY_RESP_SYM_WIDTH, sym);
    whal_w_set(e, TX_PHY_RESP_CODE_SHIFT, TX_PHY_RESP_CODE_WIDTH, code);
}

void whal_xmit_setup_resp_params(uint8_t *target, const whal_resp_list *entries, uint32_t mask,
                                 const whal_resp_rec *record)
{
    const uint32_t n = resp_count(entries);
    for (uint32_t i = 0; i < n; i++) {
        if (!bit(mask, i))
            continue;
        const uint32_t kind = record->b[24 + i];
        if (kind > 5)
            break;
        whal_xmit_calc_resp_symbols(target, entries->b[12 + i], i, kind, record);
        // With list byte 26 set, kinds are running numbers rather than class kinds, and only the
        // entry word written above is filled; the encoded values are left out.
        if (entries->b[26] != 0)
            continue;
        const bool fmt1 = whal_rd32(record->b) != 0;
        const uint32_t mode = fmt1 ? record->b[184 + i] : record->b[28 + i];
        const uint32_t v0 = fmt1 ? record->b[164 + 2 * i] : record->b[8 + 2 * i];
        const uint32_t v1 = fmt1 ? record->b[165 + 2 * i] : record->b[9 + 2 * i];
        // A record entry has just two values, while modes 2 to 4 take four, so the pair is
        // repeated. Modes 0 and 1 read only the front of the array.
        const uint32_t v[4] = {v0, v1, v0, v1};
        encode_entry(target, mode, v, kind);
    }
}

/* The 0x08A TLV of index p and the frame-code fields of the 0x088 TLV.
 * state_word (the per-MAC transmit state's word of the entries record) is
 * 0x08A halfword 3 when the schedule's 64-bit word at 24 is set.  The
 * per-entry retry values of payload bytes 532 to 537 and the companion
 * halfwords of payload words 133 and 134 are not written. */
void whal_xmit_setup_phy_tlv(void *desc_v, uint32_t type, const whal_xmit_ppdu_in *in, uint32_t state_word)
{
    auto *desc = static_cast<uint8_t *>(desc_v);
    const uint32_t p = in->p;
    uint8_t *x = whal_ppdu_desc_pos(desc, whal_ppdu_desc_tlv08a_offset, nullptr, WHAL_PPDU_DESC_08A_STRIDE, p);
    if (x == nullptr)
        A_ASSERT_AT((0), 13193);
    uint8_t *y = whal_ppdu_desc_pos(desc, whal_ppdu_desc_tlv088_offset, nullptr, WHAL_PPDU_DESC_088_STRIDE, p);
    if (y == nullptr)
        A_ASSERT_AT((0), 13194);
    const uint32_t *r = in->req->w;
    const whal_xmit_sp *sp = in->sp;
    uint8_t *pl = whal_pl(x, 0);

    if (in->entries != nullptr) {
        const uint32_t h1 = whal_rd16(in->entries->b + 2);
        // This presets the value fields of word 98, the word of response kind 0. The response
        // steps further down write the same fields if the list has such an entry, so they must
        // stay after it.
        if (h1 != 0xFF && whal_get(h1, WHAL_XMIT_ENTRIES_KIND_SHIFT, WHAL_XMIT_ENTRIES_KIND_WIDTH) == 5)
            whal_w_set(pl + 4 * 98, TX_PHY_RESP_LO_SHIFT, TX_PHY_RESP_VALUES_WIDTH, 0x10001u);
    }

    const uint32_t code = frame_code(r);
    whal_w_set(whal_pl(y, 0), TX_PPDU_FRAME_CODE_SHIFT, TX_PPDU_FRAME_CODE_WIDTH, code);
    if (r[2] & (1u << 3 | 1u << 4 | 1u << 5 | 1u << 9))
        whal_w_or(whal_pl(y, 0), TX_PPDU_FRAME_W0_SETUP);

    whal_wr16(pl + 8, b16(sp, 66));
    whal_w_or(pl + 4 * 96, TX_PHY_W96_SETUP);
    if (type_has_container_tlv(type)) {
        whal_w_or(pl, TX_PHY_W0_CONTAINER);
        whal_wr16(pl + 2 * 270, 1);
    }
    if (bit(r[2], 19))
        whal_w_or(pl, TX_PHY_W0_REQ2_19);

    uint8_t *y1 = whal_pl(y, 1), *y2 = whal_pl(y, 2);
    // Three sources for the same word, each overriding the one before: the schedule halfword, then
    // request bits 14 or 16, then bit 4. The upper half is the lower half plus 4, as in the fixed
    // values: a halfword of 24 gives 0x1C0018.
    if (b16(sp, 170) != 0) {
        whal_wr32(y2, b16(sp, 170) | ((b16(sp, 170) + 4) & 0xFFFFu) << 16);
        whal_w_or(y1, TX_PPDU_FRAME_W2_ON);
    }
    if (bit(r[0], 14) || bit(r[0], 16)) {
        whal_wr32(y2, 0x1C0018u);
        whal_w_or(y1, TX_PPDU_FRAME_W2_ON);
    }
    if (bit(r[0], 4)) {
        whal_wr32(y2, 0x20001Cu);
        whal_w_or(y1, TX_PPDU_FRAME_W2_ON);
    }

    whal_w_or(pl + 4 * 9, TX_PHY_W9_SETUP);
    whal_wr16(pl + 4, 0xFFFF);
    // The state word counts only if the schedule's 64-bit word at byte 24 is nonzero; otherwise
    // the halfword is filled with ones.
    uint32_t h3 = whal_rd64(sp->b + 24) == 0 ? 0xFFFFu : state_word & 0xFFFFu;
    uint32_t h4 = whal_rd16(pl + 8);
    // The debug limit sets halfword 4 to one less than itself and can only raise halfword 3. A
    // limit of 64 gives 63, and turns a halfword 3 of 20 into 64 but leaves 0xFFFF alone.
    if (g_whal_xmit_dbg.limit != 0) {
        h4 = (g_whal_xmit_dbg.limit - 1) & 0xFFFFu;
        if (g_whal_xmit_dbg.limit > h3)
            h3 = g_whal_xmit_dbg.limit & 0xFFFFu;
    }
    // Applied after the debug limit so that the floor of 33 holds for it too: a limit of 10 would
    // give 9 in halfword 4 and ends as 33.
    if (bit(r[1], 30)) {
        h3 = h3 < 33 ? 33u : h3;
        h4 = h4 < 33 ? 33u : h4;
    }
    whal_wr16(pl + 6, h3);
    whal_wr16(pl + 8, h4);

    whal_xmit_fill_08a_repeat(pl, sp);

    const uint32_t h56 = b16(sp, 56);
    uint8_t *w8 = pl + 4 * 8;
    // The three writes below put the same value in halfwords 11 to 14, since word 6 covers 12 and
    // 13. A value of 0 leaves all four as they were and only clears the ON flag.
    if (h56 != 0) {
        whal_wr16(pl + 22, h56);
        whal_wr16(pl + 28, h56);
        whal_wr32(pl + 4 * 6, h56 | h56 << 16);
        whal_w_clr(w8, 1u << TX_PHY_REQ_MODE_SHIFT | TX_PHY_PROT_LEN_ON);
        whal_w_or(w8, TX_PHY_PROT_LEN_ON);
    } else {
        whal_w_clr(w8, TX_PHY_PROT_LEN_ON);
    }
    whal_w_set(w8, TX_PHY_REQ_MODE_SHIFT, TX_PHY_REQ_MODE_WIDTH, bit(r[2], 2) ? 2 : 0);

    // One value goes to all six groups: five in word 138 and the sixth in word 139. Schedule byte
    // 0 decides its source, byte 2 when it is above 1 and byte 3 otherwise.
    const uint32_t v6 = b8(sp, 0) > 1 ? b8(sp, 2) : b8(sp, 3);
    for (uint32_t f = 0; f < 5; f++)
        whal_w_set(pl + 4 * 138, TX_PHY_GROUP_WIDTH * f, TX_PHY_GROUP_WIDTH, v6);
    whal_w_set(pl + 4 * 139, TX_PHY_GROUP5_SHIFT, TX_PHY_GROUP_WIDTH, v6);
    whal_w_set(pl + 4 * 9, TX_PHY_SCHED_A_SHIFT, TX_PHY_SCHED_A_WIDTH, b8(sp, 58));
    whal_w_set(pl + 4 * 9, TX_PHY_SCHED_B_SHIFT, TX_PHY_SCHED_B_WIDTH, b8(sp, 59));

    if (in->entries != nullptr && bit(r[1], 30) && in->list != nullptr && in->resp != nullptr) {
        whal_w_or(pl, TX_PHY_RESP_ON);
        whal_xmit_setup_resp_params(pl, in->list, resp_mask(in->resp), in->resp);
    }

    whal_wr32(pl + 4 * 135, 0x30001u);
    whal_wr32(pl + 4 * 136, 0xFF000Fu);
    whal_wr32(pl + 4 * 137, 0xFFFF0FFFu);

    // The signed comparison tests bit 31 of request word 3: the step runs if that bit is clear or
    // word 2 bit 27 is set. It comes after whal_xmit_setup_resp_params and writes the value and
    // symbol fields of its entry words again, leaving their code fields alone.
    if ((bit(r[2], 27) || static_cast<int32_t>(r[3]) >= 0) && in->list != nullptr && in->resp != nullptr)
        phy_resp_entries(pl, in->list, in->resp);

    if (in->resp != nullptr) {
        whal_w_set(pl + 4 * 96, TX_PHY_RESP_FLAG_SHIFT, TX_PHY_RESP_FLAG_WIDTH, in->resp->b[0]);
        whal_w_set(pl + 4 * 96, TX_PHY_RESP_KIND_SHIFT, TX_PHY_RESP_KIND_WIDTH, in->resp->b[1]);
    } else {
        whal_w_clr(pl + 4 * 96, 0xFu << 11);
    }
}

void whal_xmit_setup_ppdu(const whal_dev *dev, void *desc_v, const whal_xmit_ppdu_in *in)
{
    auto *desc = static_cast<uint8_t *>(desc_v);
    const uint32_t type = whal_desc_type(desc);
    const uint32_t *r = in->req->w;
    const whal_xmit_sp *sp = in->sp;
    const uint32_t p = in->p;

    // The header words come first, then the 0x09D TLV and the optional TLVs, then the PHY TLV and
    // last the register writes. Several steps only OR flags in, so the set-up relies on a freshly
    // initialised descriptor.
    setup_ctrl_words(dev, desc, type, r, sp);
    whal_xmit_set_mode_codes(dev->mac_id, desc, r[0], r[1], sp->b);

    /* The 0x09D TLV of index p: only the indexes the type lays out have
     * one, so a wrong index stops here instead of writing over the TLVs
     * that follow the first one. */
    uint8_t *d = whal_ppdu_desc_pos(desc, whal_ppdu_desc_tlv09d_offset, nullptr, WHAL_PPDU_DESC_09D_STRIDE, p);
    if (d == nullptr)
        A_ASSERT_AT((0), 15584);
    const uint32_t id = whal_desc_id(desc);
    whal_w_set(whal_pl(d, 1),
               TX_PPDU_CTRL_RING_SHIFT,
               TX_PPDU_CTRL_RING_WIDTH,
               whal_get(id, TX_PPDU_DESC_ID_RING_SHIFT, TX_PPDU_DESC_ID_RING_WIDTH));
    whal_w_set(whal_pl(d, 1), TX_PPDU_CTRL_PHY_SHIFT, TX_PPDU_CTRL_PHY_WIDTH, type_no_phy(type) ? 0 : 1);
    whal_xmit_copy_desc_id_word(desc, p);
    if (bit(r[3], 16) || bit(r[3], 18)) {
        // The mode is 1, or 3 with request word 3 bit 19. whal_xmit_fill_1e7_16f runs later and
        // can write the same field from request word 4.
        whal_w_set(
            whal_pl(d, 1), TX_PPDU_CTRL_PROT_MODE_SHIFT, TX_PPDU_CTRL_PROT_MODE_WIDTH, 1 | (bit(r[3], 19) ? 2 : 0));
        whal_w_set(whal_pl(d, 3), TX_PPDU_CTRL_SCHED_FLAG_SHIFT, TX_PPDU_CTRL_SCHED_FLAG_WIDTH, b8(sp, 156) & 1u);
    }
    if (in->frame != nullptr && in->frame->w[0] == 42)
        whal_w_or(whal_pl(d, 6), TX_PPDU_CTRL_W6_FRAME_KIND42);

    whal_xmit_fill_1e7_16f(desc, r[4], sp);
    fill_sched_buf_addrs(desc, r, sp);
    setup_ppdu_ctrl_flags(dev, desc, d, type, r, sp);
    fill_ppdu_id_tlv(desc, sp, in->frame);

    if (!type_no_phy(type)) {
        uint32_t state_word = 0;
        const whal_xmit_entries *e = in->entries;
        // The index comes from the entries record, so it is checked against the size of the state
        // array. A record that fails one of these tests leaves the state word at 0.
        if (e != nullptr && whal_rd16(e->b + 4) != 0xFF && e->b[0] != 0 && e->b[1] < WHAL_XMIT_STATE_WORDS)
            state_word = state_of(dev)->word[e->b[1]];
        whal_xmit_setup_phy_tlv(desc, type, in, state_word);
    }
    whal_xmit_setup_reg_writes(dev, desc, type, in->req, sp, in->status, in->status_h10);

    // Cut to three bits because the link number occupies three bits in the register-write words.
    // The same number then tells link_reg_writes which link to pass over.
    const uint32_t own =
        platform_mlo_chip_state(whal_get(b16(sp, 114), WHAL_XMIT_SP_CHIP_SHIFT, WHAL_XMIT_SP_CHIP_WIDTH)) & 7u;
    // Only types with TQM command TLVs get this pair. The test matters because
    // whal_xmit_set_reg_write_entry asserts when the type has no entry for index p.
    if (whal_ppdu_desc_tqm_cmd_part1_offset[type] != 0) {
        whal_xmit_set_reg_write_entry(dev, desc, r[3], 1, own, p);
        whal_xmit_set_reg_write_entry(dev, desc, r[3], 0, own, p);
    }
    link_reg_writes(dev, desc, r, sp, own);

    // whal_xmit_setup_phy_tlv sets this flag only for some requests; here each PPDU whose type has
    // a 0x088 TLV for index p gets it, including types that skip the PHY step.
    if (uint8_t *y = whal_ppdu_desc_pos(desc, whal_ppdu_desc_tlv088_offset, nullptr, WHAL_PPDU_DESC_088_STRIDE, p))
        whal_w_or(whal_pl(y, 0), TX_PPDU_FRAME_W0_SETUP);
    if (uint8_t *da = whal_desc_tlv(desc, whal_ppdu_desc_tlv0da_offset, 0))
        whal_w_or(whal_pl(da, 1), TX_USER_LIST_W1_SETUP);
}
