// The firmware's half of a copy engine as the tests drive it: rings in a
// kora region (bus address = virtual address), programmed through hwio the
// way the copy-engine driver programs them, with the firmware's index
// arithmetic.  Only what the model's tests need; the driver itself lives in
// hostif/ce.
#pragma once

#include <cstring>

#include "hw/hw_ce.h"
#include "hw/hwio.h"
#include "kora/kora.h"

namespace ce_test {

inline uint32_t addr_of(const void *p) { return (uint32_t)(uintptr_t)p; }

struct fw_engine {
    uint32_t n = 0, nsrc = 8, ndst = 8, maxlen = 2048;
    uint8_t *mem = nullptr;      // the region
    uint8_t *src = nullptr, *dst = nullptr, *sts = nullptr, *sh = nullptr;
    uint8_t *bufs = nullptr;     // ndst receive buffers of maxlen, then nsrc send buffers
    uint32_t src_w = 0, dst_w = 0, sts_r = 0;
    kora_region_t region = -1;

    bool setup(uint32_t engine, uint32_t src_entries, uint32_t dst_entries, uint32_t max_len)
    {
        n = engine;
        nsrc = src_entries;
        ndst = dst_entries;
        maxlen = max_len;
        kora_pool_t pool = -1;
        if (kora_physpool_attach("DEFAULT_PHYSPOOL", &pool) != KORA_EOK)
            return false;
        uint32_t size = 4096 + (ndst + nsrc) * maxlen;
        if (kora_mem_region_create(&region, size, pool, KORA_REGION_PHYSICAL) != KORA_EOK)
            return false;
        uint32_t va = 0, pa = 0, sz = 0;
        kora_mem_region_get_info(region, &va, &pa, &sz);
        mem = (uint8_t *)(uintptr_t)va;
        std::memset(mem, 0, size);
        sh = mem;                 // three shadow words: SRC, DEST, STATUS
        src = mem + 64;
        dst = src + nsrc * 16;
        sts = dst + ndst * 8;
        bufs = mem + 4096;
        using namespace hw_ce;
        uint32_t s = src_block(n), d = dst_block(n);
        if (nsrc) {
            hwio_write(s + R_BASE, addr_of(src));
            hwio_write(s + R_SIZE, (nsrc * 4) << 8);
            hwio_write(s + R_ENTRY_SZ, 4);
            hwio_write(s + R_SHADOW, addr_of(sh));
            hwio_write(s + R_HP, 0);
            hwio_write(s + R_CTRL, CTRL_ENABLE);
        }
        if (ndst) {
            hwio_write(d + R_BASE, addr_of(dst));
            hwio_write(d + R_SIZE, (ndst * 2) << 8);
            hwio_write(d + R_ENTRY_SZ, 2);
            hwio_write(d + R_SHADOW, addr_of(sh + 4));
            hwio_write(d + R_DST_MAXLEN, maxlen);
            hwio_write(d + R_HP, 0);
            hwio_write(d + R_CTRL, CTRL_ENABLE);
            hwio_write(d + R_STS_BASE, addr_of(sts));
            hwio_write(d + R_STS_SIZE, (ndst * 4) << 8);
            hwio_write(d + R_STS_ENTRY_SZ, 4);
            hwio_write(d + R_STS_SHADOW, addr_of(sh + 8));
            hwio_write(d + R_STS_TP, 0);
            hwio_write(d + R_STS_CTRL, CTRL_ENABLE);
        }
        return true;
    }
    void teardown()
    {
        using namespace hw_ce;
        hwio_write(src_block(n) + R_CTRL, 0);
        hwio_write(dst_block(n) + R_CTRL, 0);
        hwio_write(dst_block(n) + R_STS_CTRL, 0);
        hwio_write(src_block(n) + R_SRC_HALT, 0x10);
        hwio_write(src_block(n) + R_SRC_HALT, 0);
        hwio_write(dst_block(n) + R_DST_HALT, 0xC);
        hwio_write(dst_block(n) + R_DST_HALT, 0);
        if (region >= 0)
            kora_mem_region_delete(region);
        region = -1;
    }
    uint8_t *rx_buf(uint32_t i) { return bufs + i * maxlen; }
    uint8_t *tx_buf(uint32_t i) { return bufs + (ndst + i) * maxlen; }

    // Posts receive buffers until the ring is full (one entry stays free).
    void post_all()
    {
        uint32_t before = dst_w;
        while (((sts_r - dst_w - 1) & (ndst - 1)) != 0) {
            hw_ce::dst_entry e{addr_of(rx_buf(dst_w)), 0};
            hw_ce::pack_dst(dst + dst_w * 8, e);
            dst_w = (dst_w + 1) & (ndst - 1);
        }
        if (dst_w != before)
            hwio_write(hw_ce::dst_block(n) + hw_ce::R_HP, dst_w * 2);
    }
    // Queues one send; the HP write waits for the last gather piece.
    bool send(const void *data, uint32_t len, uint16_t meta, uint32_t flags = 0, uint8_t field = 0)
    {
        uint32_t tp = (hwio_read(hw_ce::src_block(n) + hw_ce::R_TP) & 0xFFFF) >> 2;
        if (((tp - src_w - 1) & (nsrc - 1)) == 0)
            return false;
        std::memcpy(tx_buf(src_w), data, len);
        hw_ce::src_entry e{addr_of(tx_buf(src_w)), flags, (uint16_t)len, meta, field};
        hw_ce::pack_src(src + src_w * 16, e);
        src_w = (src_w + 1) & (nsrc - 1);
        if (!(flags & hw_ce::F_GATHER))
            hwio_write(hw_ce::src_block(n) + hw_ce::R_HP, src_w * 4);
        return true;
    }
    // Completed receives: (buffer index, status entry).
    template <class F> uint32_t reap(F &&f)
    {
        uint32_t hp = (hwio_read(hw_ce::dst_block(n) + hw_ce::R_STS_HP) & 0xFFFF) >> 2;
        uint32_t got = 0;
        while (sts_r != hp) {
            f(sts_r, hw_ce::unpack_status(sts + sts_r * 16));
            sts_r = (sts_r + 1) & (ndst - 1);
            got++;
        }
        if (got)
            hwio_write(hw_ce::dst_block(n) + hw_ce::R_STS_TP, sts_r * 4);
        return got;
    }
};

}  // namespace ce_test
