/*
 * The frame release of the test engine (see tcmd_rx.h).
 */
#include "ftm/tcmd_rx.h"

#include <cstring>

#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"

namespace {

void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}

}  // namespace

void tcmd_rx_return_payload(uint32_t owner_id, const tcmd_rx_buf *first, tcmd_rx_buf *const *last_link, uint16_t count,
                            uint8_t out[TCMD_RX_RETURN_BYTES])
{
    put32(out, owner_id);
    put32(out + 4, (uint32_t)(uintptr_t)first);
    put32(out + 8, (uint32_t)(uintptr_t)last_link);
    out[12] = (uint8_t)count;
    out[13] = (uint8_t)(count >> 8);
    out[14] = 0;
    out[15] = 0;
}

void tcmd_rx_frame_release(tcmd_rx_owner *owner, void *indication)
{
    if (owner == nullptr || indication == nullptr)
        return;
    tcmd_rx_buf *first = *static_cast<tcmd_rx_buf **>(indication);
    if (first == nullptr)
        return;
    const uint32_t addr = first->addr;
    uint32_t count = 0;
    tcmd_rx_buf *b = first, *last = first;
    while (b != nullptr && count < TCMD_RX_CHAIN_MAX) {
        tcmd_rx_buf *next = b->link;
        b->link = nullptr;
        if (count != 0)
            last->link = b;
        last = b;
        count++;
        b = next;
    }
    if (owner->release != nullptr)
        owner->release(owner->arg, addr + TCMD_RX_ADDR_OFS, TCMD_RX_RELEASE_KIND);
    cmnos_thread_blk *t = cmnos_thread_get_by_id(wlan_thread_tbl[2].thread_id);
    if (t == nullptr)
        return;
    uint8_t *p = static_cast<uint8_t *>(cmnos_thread_msg_reserve(t, TCMD_RX_RETURN_MSG_ID, TCMD_RX_RETURN_BYTES));
    if (p == nullptr)
        return;
    tcmd_rx_return_payload(owner->id, first, &last->link, (uint16_t)count, p);
    cmnos_thread_msg_post(t);
}
