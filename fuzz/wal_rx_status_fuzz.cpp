// libFuzzer target of the receive status walk: any bytes as the status
// buffers the receive DMA wrote for the PPDUs of the air.  The input is a
// run of pieces {length (2 bytes, little-endian, at most 2048), bytes},
// each laid at the start of the next status buffer in the pdev's list
// (the rest of the buffer zero, as the posting leaves it); then the walk
// runs until it asks for a buffer the MAC has not written.  No buffer is
// lost: each is on the list (the posted ones, in posting order) or on the
// posting's waiting list (a buffer the attach could not post stays at the
// list's back until it goes out first), and the walk's record never names
// more buffers than there are.  The pdev is MAC 1's, its rings
// in memory; its receive context, the buffer ring and the status list are
// made afresh on arenas laid afresh for every input.  The harness thread
// is "WLAN RT0".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tests/support/rx_status_mem.h"
#include "tests/support/virtual_rt0.h"
#include "wal/wal_pdev.h"
#include "wal/wal_rx_control.h"
#include "wal/wal_rx_status.h"

namespace {

void check(bool ok)
{
    if (!ok)
        abort();
}

bool setup()
{
    static virtual_rt0::Thread rt;
    check(rt.enter());
    rx_status_mem::region_set();
    return true;
}

uint32_t list_len(const wal_rx_status_ctx *c)
{
    uint32_t n = 0;
    for (const wal_rx_stat_node *b = c->head; b != nullptr && n <= WAL_RX_STAT_BUFS; b = b->next)
        n++;
    return n;
}

/* The buffers on the list or on the posting's waiting list, each counted
 * once. */
uint32_t held(const wal_rx_status_ctx *c)
{
    bool seen[WAL_RX_STAT_BUFS] = {};
    uint32_t n = 0, steps = 0;
    for (const wal_rx_stat_node *b = c->head; b != nullptr && steps++ <= WAL_RX_STAT_BUFS; b = b->next) {
        const uint32_t i = (uint32_t)(b - c->nodes);
        check(i < WAL_RX_STAT_BUFS);
        n += seen[i] ? 0u : 1u;
        seen[i] = true;
    }
    steps = 0;
    for (const wal_rx_stat_node *b = c->wait_head; b != nullptr && steps++ <= WAL_RX_STAT_BUFS; b = b->wnext) {
        const uint32_t i = (uint32_t)(b - c->nodes);
        check(i < WAL_RX_STAT_BUFS);
        check(b->posted == 0);
        n += seen[i] ? 0u : 1u;
        seen[i] = true;
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    rx_status_mem::arenas_lay();
    static const bool ready = setup();
    (void)ready;
    static wal_pdev pdev;
    pdev = wal_pdev{};
    pdev.mac_id = 1;
    check(wal_rx_attach(&pdev) != nullptr);
    wal_rx_status_ctx *c = wal_rx_status_ctx_of(&pdev);
    check(c != nullptr);
    const uint32_t bufs = list_len(c);
    check(bufs == c->num_bufs);

    /* Lay the pieces into the buffers in list order. */
    uint32_t pieces = 0;
    wal_rx_stat_node *n = c->head;
    size_t at = 0;
    while (at + 2 <= size && n != nullptr) {
        uint32_t len = (uint32_t)data[at] | (uint32_t)data[at + 1] << 8;
        at += 2;
        if (len > WAL_RX_STAT_BUF_LEN)
            len = WAL_RX_STAT_BUF_LEN;
        if (len > size - at)
            len = (uint32_t)(size - at);
        memset(n->buf, 0, WAL_RX_STAT_BUF_LEN);
        memcpy(n->buf, data + at, len);
        at += len;
        n = n->next;
        pieces++;
    }

    /* Each call finishes one PPDU or stops at a buffer not yet written. */
    for (uint32_t i = 0; i <= pieces + 1; i++) {
        if (rx_process_recv_status(&pdev) == 0)
            break;
        check(held(c) == bufs);
        check(c->rec.num_bufs < bufs);
    }
    check(held(c) == bufs);
    return 0;
}
