/*
 * A host's direct-DMA ring in test memory and a DMA copy engine the test
 * drives, for the direct-DMA tests that run in process.
 *
 * host_mem: a block of test memory announced as the host-memory row of the
 * region table (bus address = its virtual address), with a ring of N
 * 8-byte buffer addresses, the head and tail words and buffers of its own.
 * dma_engine: installed as the platform's copy service; it queues each
 * copy and runs it (bytes moved, completion called) only when the test
 * says, or fails the next copies with a status it is given.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "platform/log/wlan_log.h"
#include "platform/log/wlan_log_mem.h"
#include "platform/mem/platform_allocram.h"
#include "platform/mem/platform_dma.h"
#include "wal/channel/wal_direct_dma.h"

namespace ddma_test {

struct dma_copy {
    uint64_t dst, src;
    uint32_t len;
    platform_dma_compl *rec;
};

class dma_engine {
public:
    std::deque<dma_copy> queued;
    std::vector<dma_copy> done;
    int fail_status = 0; /* non-zero: the next copies are refused with it */
    uint32_t fail_left = 0;

    void install()
    {
        self() = this;
        prev_ = platform_dma_copy_install(copy_fn);
    }
    void uninstall()
    {
        platform_dma_copy_install(prev_);
        self() = nullptr;
    }
    /* Runs the queued copies in order, and those their completions queue,
     * until none is left or max ran; returns how many ran. */
    uint32_t run(uint32_t max = 1000)
    {
        uint32_t n = 0;
        while (!queued.empty() && n < max) {
            dma_copy c = queued.front();
            queued.pop_front();
            void *d = virt(c.dst), *s = virt(c.src);
            if (d != nullptr && s != nullptr)
                memmove(d, s, c.len);
            done.push_back(c);
            n++;
            if (c.rec != nullptr && c.rec->cb != nullptr)
                c.rec->cb(c.rec->arg, d != nullptr && s != nullptr ? 0u : 5u);
        }
        return n;
    }
    /* The element reads among the copies done (reads of more than 4 bytes). */
    std::vector<uint32_t> element_reads() const
    {
        std::vector<uint32_t> out;
        for (const dma_copy &c : done)
            if (c.len > 4)
                out.push_back(c.len / 8u);
        return out;
    }

private:
    platform_dma_copy_fn_t prev_ = nullptr;
    static dma_engine *&self()
    {
        static dma_engine *e;
        return e;
    }
    static void *virt(uint64_t bus)
    {
        const uint32_t v = platform_phys_to_virt(bus);
        return v == PLAT_PHYS_TO_VIRT_NONE || v == 0 ? nullptr : reinterpret_cast<void *>((uintptr_t)v);
    }
    static int copy_fn(uint64_t dst, uint64_t src, uint32_t len, uint32_t flags, platform_dma_compl *rec)
    {
        (void)flags;
        dma_engine *e = self();
        if (e == nullptr)
            return PLATFORM_DMA_ENODEV;
        if (e->fail_left != 0) {
            e->fail_left--;
            return e->fail_status;
        }
        e->queued.push_back({dst, src, len, rec});
        return 0;
    }
};

/* Test memory as the host's: the ring at the start, the index words after
 * it, buffers of buf_bytes each after them. */
class host_mem {
public:
    static constexpr uint32_t kBytes = 1u << 20;
    static constexpr uint32_t kBufBytes = 512;
    alignas(4096) static inline uint8_t mem[kBytes];

    uint32_t n = 0;

    void install()
    {
        saved_ = mem_region_tbl[MEM_REGION_HRAM];
        mem_region row = saved_;
        row.vaddr = (uint32_t)(uintptr_t)mem;
        row.paddr = (uint32_t)(uintptr_t)mem;
        row.size = kBytes;
        row.flags = MEM_REGION_F_HRAM;
        mem_region_tbl[MEM_REGION_HRAM] = row;
        memset(mem, 0, sizeof(mem));
    }
    void uninstall() { mem_region_tbl[MEM_REGION_HRAM] = saved_; }

    uint64_t base() const { return (uint32_t)(uintptr_t)mem; }
    uint64_t head_addr() const { return base() + 8ull * kMaxElems; }
    uint64_t tail_addr() const { return head_addr() + 4; }
    uint64_t buf(uint32_t i) const { return base() + 0x10000u + (uint64_t)kBufBytes * i; }
    uint32_t head() const { return word(head_addr()); }
    uint32_t tail() const { return word(tail_addr()); }
    void set_head(uint32_t v) { set_word(head_addr(), v); }
    void set_tail(uint32_t v) { set_word(tail_addr(), v); }
    /* Element i of the ring. */
    void set_elem(uint32_t i, uint64_t addr)
    {
        set_word(base() + 8ull * i, (uint32_t)addr);
        set_word(base() + 8ull * i + 4, (uint32_t)(addr >> 32));
    }
    /* Elements [first, first + count) get buffers first_buf on, and the head
     * moves past them (wrapping at N). */
    void post(uint32_t first, uint32_t count, uint32_t first_buf)
    {
        for (uint32_t k = 0; k < count; k++)
            set_elem((first + k) % n, buf(first_buf + k));
        set_head(2u * ((first + count) % n));
    }

    /* The host's configuration of this ring for a module: n elements, their
     * addresses, head and tail words here, per_event buffers to an event and
     * a 10 ms event time-out. */
    ddma_host_cfg ring_cfg(uint32_t module, uint32_t per_event) const
    {
        ddma_host_cfg c{};
        c.module_id = module;
        c.base = base();
        c.head_addr = head_addr();
        c.tail_addr = tail_addr();
        c.elems = n;
        c.buffers_per_event = per_event;
        c.timeout_ms = 10;
        return c;
    }

    static constexpr uint32_t kMaxElems = 1024;

private:
    mem_region saved_{};
    static uint32_t word(uint64_t a)
    {
        uint32_t v;
        memcpy(&v, reinterpret_cast<void *>((uintptr_t)a), 4);
        return v;
    }
    static void set_word(uint64_t a, uint32_t v) { memcpy(reinterpret_cast<void *>((uintptr_t)a), &v, 4); }
};

/* The log records of one format written from seq on, their arguments. */
inline std::vector<std::vector<uint32_t>> logged(uint32_t seq, const char *fmt)
{
    std::vector<std::vector<uint32_t>> out;
    for (uint32_t s = seq; s < wlan_log_mem_written(); s++) {
        wlan_log_mem_rec r;
        if (wlan_log_mem_read(s, &r) && strcmp(wlan_log_desc_at(r.desc_index)->fmt, fmt) == 0)
            out.emplace_back(r.args, r.args + r.nargs);
    }
    return out;
}

}  // namespace ddma_test
