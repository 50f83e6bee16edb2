// libFuzzer target: a host that writes anything into its half of the copy
// engines, against the copy-engine model with a firmware half that posts
// receive buffers and sends.
//
// Input: a sequence of operations, each an opcode byte and its operands:
//   0 doorbell: engine (mod 3), register (low bits mod 11, x 4), u32 value;
//     with the register byte's top bit set the value is taken as an offset
//     into host memory, so that ring bases and buffers often land in it
//   1 raw host SRC entry: slot (mod 64), 16 bytes, into the host SRC area
//   2 raw host DEST entry: slot (mod 64), 8 bytes, into the host DEST area
//   3 the firmware posts receive buffers on every engine and reaps status
//   4 the firmware sends: engine (mod 3), u16 length (mod max + 1), gather bit
//   5 a raw CH_DOORBELL payload: length byte (mod 16), then those bytes
//   6 (PCIe-radio chip form only) the firmware writes an engine's MSI data:
//     engine (mod 3), u32 value
// Built with CE_HOST_FUZZ_CHIP (target ce_host_pcie_fuzz) the model runs
// as the PCIe-radio chip's engines: completions raise the chip's
// interrupt engine instead of interrupt lines.
// The firmware's rings and buffers lie in one region; every receive buffer
// is followed by a guard, and the region's tail is a guard too.  The model
// must never crash, never write a guard, and never report a status length
// above the firmware buffer's maximum.  Any of these aborts (a finding).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hostlink/hostlink.h"
#include "hw/hw_ce.h"
#include "hw/hw_chip.h"
#include "hw/hwio.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"

namespace {

using namespace hw_ce;

constexpr uint32_t ENGINES = 3, N = 8, MAX = 256, GUARD = 64, STRIDE = MAX + GUARD;
constexpr uint8_t GUARD_BYTE = 0xA5;
#ifdef CE_HOST_FUZZ_CHIP
constexpr uint8_t k_ops = 7;
#else
constexpr uint8_t k_ops = 6;
#endif

struct fw_half {
    uint8_t *src, *dst, *sts, *sh, *bufs, *tx;
    uint32_t src_w, dst_w, sts_r;
};

uint8_t *g_region;
uint32_t g_region_size;
fw_half g_fw[ENGINES];
hostlink::host_memory g_host;
uint32_t g_host_area; /* bus address of the host's scratch area */

uint32_t addr_of(const void *p) { return (uint32_t)(uintptr_t)p; }

void fw_program(uint32_t n)
{
    fw_half &f = g_fw[n];
    uint32_t s = src_block(n), d = dst_block(n);
    hwio_write(s + R_SRC_HALT, 4 | 0x10);
    hwio_write(s + R_SRC_HALT, 0);
    hwio_write(d + R_DST_HALT, 1 | 4 | 8);
    hwio_write(d + R_DST_HALT, 0);
    f.src_w = f.dst_w = f.sts_r = 0;
    hwio_write(s + R_BASE, addr_of(f.src));
    hwio_write(s + R_SIZE, (N * 4) << 8);
    hwio_write(s + R_SHADOW, addr_of(f.sh));
    hwio_write(s + R_HP, 0);
    hwio_write(s + R_CTRL, CTRL_ENABLE);
    hwio_write(d + R_BASE, addr_of(f.dst));
    hwio_write(d + R_SIZE, (N * 2) << 8);
    hwio_write(d + R_SHADOW, addr_of(f.sh + 4));
    hwio_write(d + R_DST_MAXLEN, MAX);
    hwio_write(d + R_HP, 0);
    hwio_write(d + R_CTRL, CTRL_ENABLE);
    hwio_write(d + R_STS_BASE, addr_of(f.sts));
    hwio_write(d + R_STS_SIZE, (N * 4) << 8);
    hwio_write(d + R_STS_SHADOW, addr_of(f.sh + 8));
    hwio_write(d + R_STS_TP, 0);
    hwio_write(d + R_STS_CTRL, CTRL_ENABLE);
}

void init_once()
{
    if (!kora_sim::reserve_windows())
        abort();
    std::string name = "cehost-fuzz-" + std::to_string(getpid());
    if (!hostlink::image_start(name))
        abort();
    /* The link's thread must be joined before the process's statics go. */
    atexit([] { hostlink::image_stop(); });
    install();
#ifdef CE_HOST_FUZZ_CHIP
    if (!hw_chip::install())
        abort();
    install_chip();
#endif
    set_strict_dma(false);
    kora_pool_t pool = -1;
    kora_region_t r = -1;
    g_region_size = 4096 + ENGINES * N * (STRIDE + MAX) + GUARD;
    if (kora_physpool_attach("DEFAULT_PHYSPOOL", &pool) != KORA_EOK ||
        kora_mem_region_create(&r, g_region_size, pool, KORA_REGION_PHYSICAL) != KORA_EOK)
        abort();
    uint32_t va = 0, pa = 0, sz = 0;
    kora_mem_region_get_info(r, &va, &pa, &sz);
    g_region = (uint8_t *)(uintptr_t)va;
    uint8_t *p = g_region;
    for (uint32_t n = 0; n < ENGINES; n++) {
        g_fw[n].sh = p;
        g_fw[n].src = p + 64;
        g_fw[n].dst = g_fw[n].src + N * 16;
        g_fw[n].sts = g_fw[n].dst + N * 8;
        p += 1024;
    }
    p = g_region + 4096;
    for (uint32_t n = 0; n < ENGINES; n++) {
        g_fw[n].bufs = p;
        p += N * STRIDE;
        g_fw[n].tx = p;
        p += N * MAX;
    }
    g_host = hostlink::image_host_memory();
    g_host_area = hostlink::HOST_MEM_BUS_BASE;
}

void reset_all()
{
    reset();
    set_strict_dma(false);
    for (uint32_t n = 0; n < ENGINES; n++) {
        uint8_t b[8] = {};
        uint32_t a = host_reg(n, H_CTRL);
        memcpy(b, &a, 4);
        doorbell(b, 8);
    }
    memset(g_region, 0, 4096);
    memset(g_region + 4096, GUARD_BYTE, g_region_size - 4096);
    memset(g_host.at(g_host_area, 0x20000), 0, 0x20000);
    for (uint32_t n = 0; n < ENGINES; n++)
        fw_program(n);
}

void check_guards()
{
    for (uint32_t n = 0; n < ENGINES; n++)
        for (uint32_t i = 0; i < N; i++)
            for (uint32_t g = 0; g < GUARD; g++)
                if (g_fw[n].bufs[i * STRIDE + MAX + g] != GUARD_BYTE)
                    abort();
    const uint8_t *tail = g_region + 4096 + ENGINES * N * (STRIDE + MAX);
    for (uint32_t g = 0; g < GUARD; g++)
        if (tail[g] != GUARD_BYTE)
            abort();
}

void fw_service(uint32_t n)
{
    fw_half &f = g_fw[n];
    uint32_t hp = (hwio_read(dst_block(n) + R_STS_HP) & 0xFFFF) >> 2;
    if (hp >= N)
        abort();
    bool reaped = false;
    while (f.sts_r != hp) {
        status_entry st = unpack_status(f.sts + f.sts_r * 16);
        if (st.len > MAX)
            abort();
        f.sts_r = (f.sts_r + 1) & (N - 1);
        reaped = true;
    }
    if (reaped)
        hwio_write(dst_block(n) + R_STS_TP, f.sts_r * 4);
    uint32_t before = f.dst_w;
    while (((f.sts_r - f.dst_w - 1) & (N - 1)) != 0) {
        pack_dst(f.dst + f.dst_w * 8, dst_entry{addr_of(f.bufs + f.dst_w * STRIDE), 0});
        f.dst_w = (f.dst_w + 1) & (N - 1);
    }
    if (f.dst_w != before)
        hwio_write(dst_block(n) + R_HP, f.dst_w * 2);
}

void fw_send(uint32_t n, uint32_t len, bool gather)
{
    fw_half &f = g_fw[n];
    uint32_t tp = (hwio_read(src_block(n) + R_TP) & 0xFFFF) >> 2;
    if (((tp - f.src_w - 1) & (N - 1)) == 0)
        return;
    pack_src(f.src + f.src_w * 16,
             src_entry{addr_of(f.tx + f.src_w * MAX), gather ? F_GATHER : 0u, (uint16_t)len, 0, 0});
    f.src_w = (f.src_w + 1) & (N - 1);
    if (!gather)
        hwio_write(src_block(n) + R_HP, f.src_w * 4);
}

struct reader {
    const uint8_t *p;
    size_t n;
    bool take(void *out, size_t k)
    {
        if (n < k)
            return false;
        memcpy(out, p, k);
        p += k;
        n -= k;
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = (init_once(), true);
    (void)once;
    reset_all();
    reader in{data, size};
    uint8_t op = 0;
    for (int steps = 0; steps < 256 && in.take(&op, 1); steps++) {
        switch (op % k_ops) {
        case 0: {
            uint8_t e = 0, r = 0;
            uint32_t v = 0;
            if (!in.take(&e, 1) || !in.take(&r, 1) || !in.take(&v, 4))
                break;
            if (r & 0x80)
                v = g_host_area + (v & 0x1FFFF);
            uint8_t b[8];
            uint32_t a = host_reg(e % ENGINES, ((r & 0x7F) % 11) * 4);
            memcpy(b, &a, 4);
            memcpy(b + 4, &v, 4);
            doorbell(b, 8);
            break;
        }
        case 1: {
            uint8_t slot = 0, e[16];
            if (!in.take(&slot, 1) || !in.take(e, 16))
                break;
            memcpy(g_host.at(g_host_area + 0x1000 + (slot % 64) * 16, 16), e, 16);
            break;
        }
        case 2: {
            uint8_t slot = 0, e[8];
            if (!in.take(&slot, 1) || !in.take(e, 8))
                break;
            memcpy(g_host.at(g_host_area + 0x2000 + (slot % 64) * 8, 8), e, 8);
            break;
        }
        case 3:
            for (uint32_t n = 0; n < ENGINES; n++)
                fw_service(n);
            break;
        case 4: {
            uint8_t e = 0;
            uint16_t len = 0;
            if (!in.take(&e, 1) || !in.take(&len, 2))
                break;
            fw_send(e % ENGINES, len % (MAX + 1), (e & 0x80) != 0);
            break;
        }
        case 5: {
            uint8_t k = 0, b[16];
            if (!in.take(&k, 1))
                break;
            k %= 16;
            if (!in.take(b, k))
                break;
            /* In a block of exactly its length: a read past it is caught. */
            std::vector<uint8_t> msg(b, b + k);
            doorbell(msg.data(), k);
            break;
        }
        case 6: {
            uint8_t e = 0;
            uint32_t v = 0;
            if (in.take(&e, 1) && in.take(&v, 4))
                hwio_write(src_block(e % ENGINES) + R_MSI_DATA, v);
            break;
        }
        }
        check_guards();
    }
    return 0;
}
