/*
 * A thread block put in the thread table in place of the real one: a main
 * FIFO and a signal, no thread behind it.  Messages posted to the thread's
 * id land in the FIFO, and take() hands them back in order.  Free of the
 * test framework, so that fuzz targets and benchmarks use it too.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/cmnos/cmnos_thread.h"

namespace stand_in {

/* A message as the FIFO holds it: its id and payload bytes. */
struct msg {
    uint32_t id;
    std::vector<uint8_t> payload;
};

/* One stand-in block, installed for a thread id until restore(). */
class fifo_thread {
public:
    fifo_thread(uint32_t id, const char *name, uint32_t fifo_slots)
    {
        buf_.assign(fifo_slots, 0);
        memset(&blk_, 0, sizeof(blk_));
        blk_.thread_id = id;
        blk_.name = name;
        kora_signal64_init(&blk_.sig_obj);
        blk_.sig = &blk_.sig_obj;
        blk_.main_fifo.buf = buf_.data();
        blk_.main_fifo.size = fifo_slots;
        blk_.main_fifo.low_water = fifo_slots;
        kora_mutex_init(&blk_.main_fifo.mutex);
        kora_mutex_init(&blk_.main_fifo.reader_lock);
        saved_ = cmnos_sig_tbls[id].blk;
        cmnos_sig_tbls[id].blk = &blk_;
    }
    ~fifo_thread() { restore(); }
    fifo_thread(const fifo_thread &) = delete;
    fifo_thread &operator=(const fifo_thread &) = delete;

    /* Puts the real block back. */
    void restore()
    {
        if (installed_)
            cmnos_sig_tbls[blk_.thread_id].blk = saved_;
        installed_ = false;
    }
    cmnos_thread_blk *blk() { return &blk_; }
    uint32_t id() const { return blk_.thread_id; }

    /* Takes every message queued: a data message with its payload, a call
     * message with p1 (8 bytes), p2 and p3 as its. */
    std::vector<msg> take()
    {
        std::vector<msg> out;
        cmnos_msg_fifo *f = &blk_.main_fifo;
        uint32_t r = f->read_idx;
        while (r != f->write_idx) {
            const uint64_t head = f->buf[r];
            const uint32_t lo = (uint32_t)head;
            if ((lo >> 24) == 0xFF) {
                r = 0;
                continue;
            }
            if ((lo >> 24) == CMNOS_THREAD_MSG_KIND_CALL) {
                std::vector<uint8_t> pl(16);
                const uint64_t p1 = f->buf[(r + 1) % f->size];
                const uint32_t p2 = (uint32_t)f->buf[(r + 2) % f->size];
                const uint32_t p3 = (uint32_t)f->buf[(r + 3) % f->size];
                memcpy(pl.data(), &p1, 8);
                memcpy(pl.data() + 8, &p2, 4);
                memcpy(pl.data() + 12, &p3, 4);
                out.push_back({lo & 0xFFFFFFu, pl});
                r = (r + 4) % f->size;
                continue;
            }
            const uint32_t len = (uint32_t)(head >> 32);
            const uint8_t *pl = (const uint8_t *)&f->buf[r + 1];
            out.push_back({lo & 0xFFFFFFu, std::vector<uint8_t>(pl, pl + len)});
            r = (r + 1 + (len + 7) / 8) % f->size;
        }
        f->read_idx = f->saved_read_idx = r;
        return out;
    }

    /* Runs every queued message through the framework's own dispatcher on
     * the calling thread, with the handler registered for its id: the
     * message's kind says in which form that handler is called. */
    void drain()
    {
        uint8_t stack[1] = {CMNOS_THREAD_STACK_MAGIC_PATTERN};
        blk_.stack = stack;
        blk_.max_msgs_per_drain = blk_.main_fifo.size;
        while (cmnos_thread_msg_drain(&blk_) != 0) {
        }
        blk_.stack = nullptr;
        blk_.max_msgs_per_drain = 0;
    }

private:
    cmnos_thread_blk blk_;
    std::vector<uint64_t> buf_;
    cmnos_thread_blk *saved_ = nullptr;
    bool installed_ = true;
};

}  // namespace stand_in
