/*
 * Reads the call messages (four slots: head, p1, p2, p3) queued in a
 * thread's main FIFO that no thread drains, as the thread would receive
 * them.  Data messages are skipped.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "platform/cmnos/cmnos_thread.h"

namespace test_support {

struct call_msg {
    uint32_t id;
    uint64_t p1;
    uint32_t p2;
    uint32_t p3;
};

/* Takes every message queued in b's main FIFO; returns the call messages
 * in order. */
inline std::vector<call_msg> take_call_msgs(cmnos_thread_blk *b)
{
    std::vector<call_msg> out;
    if (b == nullptr)
        return out;
    cmnos_msg_fifo *f = &b->main_fifo;
    uint32_t r = f->read_idx;
    while (r != f->write_idx) {
        const uint64_t head = f->buf[r];
        const uint32_t lo = (uint32_t)head;
        const uint32_t kind = lo >> 24;
        if (kind == 0xFF) {
            r = 0;
            continue;
        }
        if (kind == CMNOS_THREAD_MSG_KIND_CALL) {
            out.push_back({lo & 0xFFFFFFu,
                           f->buf[(r + 1) % f->size],
                           (uint32_t)f->buf[(r + 2) % f->size],
                           (uint32_t)f->buf[(r + 3) % f->size]});
            r = (r + 4) % f->size;
        } else {
            r = r + 1 + (uint32_t)(((head >> 32) + 7) / 8);
            if (r >= f->size)
                r = 0;
        }
    }
    f->read_idx = f->saved_read_idx = r;
    return out;
}

}  // namespace test_support
