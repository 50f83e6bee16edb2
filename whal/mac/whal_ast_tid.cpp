/*
 * TID fields of the address-lookup records.  Called by the WAL's
 * address-search code on the WMI and RT threads, under that code's own
 * ordering (it issues the barrier and the hardware commit afterwards);
 * these only edit memory and never fail.
 */
#include "whal/whal_ast_tid.h"

#include <cstddef>

namespace {

/* Window class of a block-ack window size; -1 leaves the field alone. */
int ba_window_class(uint32_t w)
{
    if (w >= 1024)
        return 4;
    if (w >= 512)
        return 3;
    if (w >= 256)
        return 2;
    if (w >= 128)
        return 1;
    if (w > 64)
        return -1;
    return 0;
}

void set_field(volatile uint32_t *word, uint32_t shift, uint32_t value)
{
    *word = (*word & ~(7u << shift)) | (value & 7u) << shift;
}

}  // namespace

void whal_ast_tid_flag_set(volatile uint32_t *entries)
{
    for (uint32_t i = 0; i < WHAL_AST_TID_ENTRIES; i++) {
        volatile uint32_t *w = &entries[i * WHAL_AST_TID_ENTRY_WORDS + 2];
        *w = *w | WHAL_AST_TID_FLAG;
    }
}

void whal_ast_tid_flag_clear(volatile uint32_t *entries)
{
    for (uint32_t i = 0; i < WHAL_AST_TID_ENTRIES; i++) {
        volatile uint32_t *w = &entries[i * WHAL_AST_TID_ENTRY_WORDS + 2];
        *w = *w & ~WHAL_AST_TID_FLAG;
    }
}

uint32_t whal_ast_set_tag(volatile uint32_t *rec, uint32_t tag)
{
    tag &= 0xFFu;
    if ((rec[11] >> 24) == tag)
        return 0;
    rec[11] = (rec[11] & 0x00FFFFFFu) | tag << 24;
    rec[13] = (rec[13] & ~0x00FF0000u) | tag << 16;
    return 1;
}

volatile uint32_t *whal_ast_set_ba_window(volatile uint32_t *rec, uint32_t tid, uint32_t w)
{
    if (rec == nullptr)
        return rec;
    int cls = ba_window_class(w);
    if (cls < 0)
        return rec;
    if (tid == 0)
        set_field(&rec[2], 2, (uint32_t)cls);
    else if (tid <= 7)
        set_field(&rec[9], 8 + 3 * (tid - 1), (uint32_t)cls);
    else
        set_field(&rec[9], 29, (uint32_t)cls);
    return rec;
}
