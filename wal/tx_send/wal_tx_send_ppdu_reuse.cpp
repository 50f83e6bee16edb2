/*
 * Descriptor reuse of a posted PPDU (see wal_tx_send_ppdu.h).
 *
 * A sequence keeps its tx_ppdu records, each with its own descriptor, on
 * two free lists.  tx_ppdu_alloc hands a record to a post: where the
 * sequence allows it (option bit 0, and a PPDU already handed over or
 * flag word 2 bit 19), one whose descriptor was last laid out for the same
 * command type (state bit 1), else for a type-0 sequence one into which
 * the descriptor of a PPDU of that command type still in flight is copied
 * (state bit 2), else the head of the list.  The post keeps the layout of
 * a reused or copied descriptor and writes its per-PPDU words again, and
 * on its closing user the header words 28, 32 and 52 of the patch path
 * (tx_send_patch_hdr_words).
 *
 * Runs on the thread that owns the sequence; the lists are the sequence's.
 */
#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/mem/platform_allocram.h"
#include "wal/wal_tx_send_ppdu.h"
#include "whal/whal_xmit.h"
#include "whal/whal_xmit_desc.h"
#include "whal/whal_xmit_tlv.h"

namespace {

/* A valid descriptor laid out for command type s.  The FES types of the
 * command types 0-39 differ but for FES type 0, which names type 35 only:
 * a command type's FES type is compared, without the reverse search. */
bool same_type(const tx_ppdu *p, uint32_t s)
{
    if (p->desc == nullptr || !(p->flags & TX_PPDU_S_VALID))
        return false;
    const uint32_t fes = (whal_rd32(p->desc + TX_DESC_SCHED_ID_OFF) >> 15) & 0x3Fu;
    if (s < 40)
        return tx_send_fes_type(s) == fes && (fes != 0 || s == 35);
    return tx_send_fes_to_cmd_type(fes) == s;
}

tx_ppdu *take_head(seq_ctrl *seq, uint32_t l)
{
    tx_ppdu *p = seq->state.desc_head[l];
    if (p == nullptr)
        return nullptr;
    seq->state.desc_head[l] = p->next;
    if (seq->state.desc_head[l] == nullptr)
        seq->state.desc_tail[l] = &seq->state.desc_head[l];
    p->next = nullptr;
    p->list_kind = (uint8_t)l;
    return p;
}

}  // namespace

tx_ppdu *tx_ppdu_alloc_reuse(seq_ctrl *seq, uint32_t l, uint32_t s)
{
    const sched_cmd *c = seq->sched_cmd;
    if (!(seq->options & 1u) || (seq->state.iteration == 0 && !(c != nullptr && (c->flags2 & (1u << 19)))))
        return nullptr;
    /* Reuse: the first record of the list laid out for the same type;
     * the list keeps the others in their order. */
    for (tx_ppdu **at = &seq->state.desc_head[l]; *at != nullptr; at = &(*at)->next) {
        tx_ppdu *p = *at;
        if (!same_type(p, s))
            continue;
        *at = p->next;
        if (*at == nullptr)
            seq->state.desc_tail[l] = at;
        p->next = nullptr;
        p->list_kind = (uint8_t)l;
        p->flags = (p->flags & ~(TX_PPDU_S_REUSED | TX_PPDU_S_COPIED)) | TX_PPDU_S_REUSED;
        return p;
    }
    /* Copy, for sequence type 0: a PPDU of the same type in flight. */
    if (c == nullptr || c->sched_seq_type != 0)
        return nullptr;
    for (tx_ppdu *src = seq->ppdu_head; src != nullptr; src = src->next) {
        if (!same_type(src, s))
            continue;
        tx_ppdu *p = seq->state.desc_head[l];
        if (p == nullptr || p->desc == nullptr)
            return nullptr;
        const uint32_t type = src->desc[WHAL_PPDU_DESC_TYPE_OFF];
        const uint32_t n = type <= WHAL_PPDU_DESC_MAX_TYPE ? whal_xmit_word_table_get(type) : 0u;
        if (n == 0 || n > TX_SEQ_DESC_BYTES)
            return nullptr;
        p = take_head(seq, l);
        memcpy(p->desc, src->desc, n);
        /* The copy names its own TLV area. */
        const uint64_t bus = platform_virt_to_phys((uint32_t)(uintptr_t)(p->desc + WHAL_PPDU_DESC_HDR_LEN));
        whal_wr32(p->desc + TX_DESC_AREA_LO_OFF, (uint32_t)bus);
        whal_wr32(p->desc + TX_DESC_AREA_HI_OFF,
                  (whal_rd32(p->desc + TX_DESC_AREA_HI_OFF) & ~0xFFu) | (uint32_t)((bus >> 32) & 0xFFu));
        p->flags = (p->flags & ~(TX_PPDU_S_REUSED | TX_PPDU_S_COPIED)) | TX_PPDU_S_COPIED | TX_PPDU_S_VALID;
        return p;
    }
    return nullptr;
}

tx_ppdu *tx_ppdu_alloc(seq_ctrl *seq, uint32_t list_sel, uint32_t s)
{
    /* A non-zero selector takes the first list, zero the second; a list
     * the allocation left empty gives way to the other. */
    uint32_t l = list_sel != 0 ? 0u : 1u;
    if (seq->state.desc_head[l] == nullptr)
        l ^= 1u;
    tx_ppdu *p = tx_ppdu_alloc_reuse(seq, l, s);
    if (p == nullptr) {
        p = take_head(seq, l);
        if (p == nullptr)
            return nullptr;
        p->user = nullptr;
    }
    p->seq = seq;
    __atomic_fetch_and(
        &p->flags, ~(TX_PPDU_F_IN_HWQ | TX_PPDU_S_TYPE6 | TX_PPDU_S_IN_HW | TX_PPDU_S_ISR_DONE), __ATOMIC_SEQ_CST);
    memset(p->scratch, 0, sizeof(p->scratch));
    return p;
}

void tx_send_patch_hdr_words(uint8_t *d, uint32_t opt0, uint32_t opt1, uint32_t dur, uint32_t qval)
{
    const bool b0 = (opt0 & 1u) != 0;
    uint32_t w28 = whal_rd32(d + TX_DESC_PATCH_W28_OFF);
    w28 = (w28 & ~(3u << 2)) | ((opt0 >> 9) & 1u) << 2;
    if (!b0)
        w28 &= ~(3u << 5);
    else if (!g_tx_send_post_cfg.patch_keep_mode)
        w28 = (w28 & ~(3u << 5)) | 1u << 5;
    whal_wr32(d + TX_DESC_PATCH_W28_OFF, w28);
    uint32_t w32 = whal_rd32(d + TX_DESC_PATCH_W32_OFF) & ~(0x3FFFu << 16);
    if (opt1 & (1u << 18))
        w32 |= ((dur >> 2) & 0x3FFFu) << 16 | 1u << 4;
    else
        w32 |= 0x3FFFu << 16;
    w32 = b0 ? w32 & ~(1u << 6) : w32 | 1u << 6;
    w32 = (opt0 & (1u << 9)) || (opt1 & (1u << 2)) ? w32 | 1u << 30 : w32 & ~(1u << 30);
    whal_wr32(d + TX_DESC_PATCH_W32_OFF, w32);
    if (qval != 0)
        whal_wr32(d + TX_DESC_AREA_HI_OFF,
                  (whal_rd32(d + TX_DESC_AREA_HI_OFF) & ~(0x1FFu << 14)) | (qval & 0x1FFu) << 14);
}

void tx_send_release_tx_ppdu(seq_ctrl *seq, tx_ppdu *p)
{
    if (seq == nullptr || p == nullptr)
        return;
    const uint32_t l = p->list_kind & 1u;
    __atomic_fetch_and(&p->flags, ~(TX_PPDU_S_REUSED | TX_PPDU_S_COPIED), __ATOMIC_SEQ_CST);
    p->next = nullptr;
    tx_mpdu_list_init(&p->mpdus);
    *seq->state.desc_tail[l] = p;
    seq->state.desc_tail[l] = &p->next;
}
