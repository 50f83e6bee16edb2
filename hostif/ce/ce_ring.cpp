/*
 * Copy-engine ring entries: the three formats the firmware and the engine
 * share (16-byte SRC descriptor, 8-byte DEST descriptor, 16-byte STATUS
 * entry), packed and unpacked word by word, little-endian.
 *
 * Called by the driver (ce_drv.cpp) under the ring's lock, on whatever
 * thread sends, posts or reaps.  Pure functions: they never fail.
 */
#include "hostif/ce/ce_api.h"

/* Word 1 keeps bit 12 and word 3 bits 28-31 of what the entry held: the
 * hardware owns them. */
void ce_src_desc_write(uint8_t *d, const ce_iovec *req)
{
    uint32_t w1 = ce_entry_word(d, 1) & (1u << 12);
    w1 |= (uint32_t)(req->addr >> 32) & 0xFFu;
    w1 |= req->flags & (CE_SEND_F9 | CE_SEND_F10 | CE_SEND_GATHER);
    w1 |= (req->len & 0xFFFFu) << 16;
    uint32_t w3 = ce_entry_word(d, 3) & 0xF0000000u;
    w3 |= (req->field8 & 0xFFu) << 20;
    ce_entry_word_set(d, 0, (uint32_t)req->addr);
    ce_entry_word_set(d, 1, w1);
    ce_entry_word_set(d, 2, req->meta);
    ce_entry_word_set(d, 3, w3);
}

void ce_dest_desc_write(uint8_t *d, const ce_iovec *req)
{
    uint32_t w1 = ce_entry_word(d, 1) & ((1u << 8) | 0xF0000000u);
    w1 |= (uint32_t)(req->addr >> 32) & 0xFFu;
    w1 |= (req->field8 & 0xFFu) << 20;
    ce_entry_word_set(d, 0, (uint32_t)req->addr);
    ce_entry_word_set(d, 1, w1);
}

void ce_status_to_result(const uint8_t *st, ce_result *res)
{
    uint32_t w0 = ce_entry_word(st, 0);
    res->flags = w0 & 0xF00u;
    res->bytes_xferd = w0 >> 16;
    res->meta = ce_entry_word(st, 3) & 0xFFFFu;
    if (w0 & (1u << 8)) {
        res->val_lo = ce_entry_word(st, 1);
        res->val_hi = ce_entry_word(st, 2) & 0xFFFFu;
    } else {
        res->val_lo = 0;
        res->val_hi = 0;
    }
}
