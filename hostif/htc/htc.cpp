/*
 * HTC: least working form.
 */
#include "hostif/htc/htc.h"

void htc_nbuf_init(hif_nbuf *b, uint8_t *store, uint16_t size, uint16_t offset)
{
    b->next = nullptr;
    b->data = store + offset;
    b->len = 0;
    b->rsvd0 = 0;
    b->w12 = offset;
    b->w14 = (uint16_t)(size << 4);
    b->tag = 0;
    b->buf_end = store + size;
    b->rsvd1 = 0;
}
