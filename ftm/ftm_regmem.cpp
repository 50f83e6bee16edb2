/*
 * Register and memory access handlers (see ftm_regmem.h).
 *
 * The packed records (little-endian, layout order):
 *   9:  address u32, unused u8
 *   11: address u32, value u32, unused u8
 *   40: address u32, length u16, width u8, data 256 x u8
 *   42: address u32, length u16, width u8
 */
#include "ftm/ftm_regmem.h"

#include <cstring>

#include "chips/int/window.h"
#include "ftm/ftm_frame.h"
#include "ftm/ftm_tlv2_rsp.h"
#include "hw/hwio.h"
#include "platform/mem/platform_allocram.h"

namespace {

constexpr uint32_t P_REG_VALUE = 51, P_MEM_ADDR = 162, P_MEM_LEN = 163, P_MEM_DATA = 164, P_MEM_WIDTH = 165;
constexpr uint32_t RSP_REG_READ = 10, RSP_REG_WRITE = 12, RSP_MEM_WRITE = 41, RSP_MEM_READ = 43;

uint32_t rd32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
uint16_t rd16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }

/* The window address of a register address, false outside the window or
 * misaligned. */
bool reg_addr(uint32_t addr, uint32_t *out)
{
    if ((addr & 3u) != 0)
        return false;
    const uint32_t off = addr > FTM_REG_ALIAS_BASE - 1 ? addr - FTM_REG_ALIAS_BASE : addr;
    if (off > WLSX_SIZE - 4)
        return false;
    *out = WLSX_BASE_ADDR + off;
    return true;
}

/* Where a word range of memory lies: 0 nowhere, 1 plain memory, 2 the
 * register window. */
uint32_t mem_kind(uint32_t addr, uint32_t bytes)
{
    const uint64_t end = (uint64_t)addr + bytes;
    for (const mem_region &r : mem_region_tbl) {
        if (r.size == 0 || r.vaddr == 0)
            continue;
        if (addr < r.vaddr || end > (uint64_t)r.vaddr + r.size)
            continue;
        const bool in_window = addr >= WLSX_BASE_ADDR && end <= (uint64_t)WLSX_BASE_ADDR + WLSX_SIZE;
        return in_window ? 2u : 1u;
    }
    return 0;
}

uint32_t word_read(uint32_t kind, uint32_t addr)
{
    if (kind == 2)
        return hwio_read(addr);
    uint32_t v;
    memcpy(&v, reinterpret_cast<const void *>((uintptr_t)addr), 4);
    return v;
}
void word_write(uint32_t kind, uint32_t addr, uint32_t v)
{
    if (kind == 2)
        hwio_write(addr, v);
    else
        memcpy(reinterpret_cast<void *>((uintptr_t)addr), &v, 4);
}

bool mem_addr_ok(uint32_t addr, uint32_t width)
{
    return addr <= FTM_MEM_ADDR_MAX && (addr & 3u) == 0 && width != 0 && addr % width == 0;
}

uint32_t mask_of(uint32_t n) { return n >= 4 ? 0xFFFFFFFFu : (1u << (8 * n)) - 1u; }

}  // namespace

void regReadHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    uint32_t at = 0, status = FTM_ST_BAD_ADDR, value = FTM_REG_BAD_VALUE;
    if (reg_addr(rd32(a), &at)) {
        value = hwio_read(at);
        status = FTM_ST_OK;
    }
    ftm_send_reply(
        RSP_REG_READ,
        ftm_SendRsp(
            RSP_REG_READ, 2, 4, (uintptr_t)FTM_P_STATUS, (uintptr_t)status, (uintptr_t)P_REG_VALUE, (uintptr_t)value));
}

void regWriteHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    uint32_t at = 0, status = FTM_ST_BAD_ADDR;
    if (reg_addr(rd32(a), &at)) {
        hwio_write(at, rd32(a + 4));
        status = FTM_ST_OK;
    }
    ftm_send_status_only(status, RSP_REG_WRITE);
}

bool ftm_reg_window_addr(uint32_t addr, uint32_t *out) { return reg_addr(addr, out); }

bool ftmMemWrite(uint32_t address, uint32_t length, const uint8_t *data)
{
    const uint32_t n = length < FTM_MEM_MAX_BYTES ? length : FTM_MEM_MAX_BYTES;
    if (n == 0)
        return true;
    const uint32_t head = address & 3u;
    uint32_t base = address - head;
    const uint32_t words = (head + n + 3) / 4;
    const uint32_t kind = mem_kind(base, words * 4);
    if (kind == 0)
        return false;
    uint32_t done = 0;
    if (head != 0 || n == 4) {
        const uint32_t take = 4 - head < n ? 4 - head : n;
        uint32_t w = 0;
        memcpy(reinterpret_cast<uint8_t *>(&w) + head, data, take);
        const uint32_t m = mask_of(n) << (8 * head);
        word_write(kind, base, (word_read(kind, base) & ~m) | (w & m));
        done = take;
        base += 4;
        if (head + n <= 4)
            return true;
    }
    while (n - done >= 4) {
        uint32_t w;
        memcpy(&w, data + done, 4);
        word_write(kind, base, w);
        done += 4;
        base += 4;
    }
    const uint32_t r = n - done;
    if (r != 0) {
        uint32_t w = 0;
        memcpy(&w, data + done, r);
        const uint32_t m = mask_of(r);
        word_write(kind, base, (word_read(kind, base) & ~m) | (w & m));
    }
    return true;
}

void memWriteHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    const uint32_t addr = rd32(a), len = rd16(a + 4), width = a[6];
    uint32_t status = FTM_ST_BAD_ADDR;
    if (mem_addr_ok(addr, width) && ftmMemWrite(addr, len, a + 7))
        status = FTM_ST_OK;
    ftm_send_reply(RSP_MEM_WRITE,
                   ftm_SendRsp(RSP_MEM_WRITE,
                               4,
                               8,
                               (uintptr_t)P_MEM_LEN,
                               (uintptr_t)len,
                               (uintptr_t)P_MEM_WIDTH,
                               (uintptr_t)width,
                               (uintptr_t)P_MEM_ADDR,
                               (uintptr_t)addr,
                               (uintptr_t)FTM_P_STATUS,
                               (uintptr_t)status));
}

void memReadHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    const uint32_t addr = rd32(a), width = a[6];
    uint32_t len = rd16(a + 4);
    len = len < FTM_MEM_MAX_BYTES ? len : FTM_MEM_MAX_BYTES;
    const uint32_t words = ((len > 4 ? len : 4) + 3) / 4;
    const uint32_t kind = mem_addr_ok(addr, width) ? mem_kind(addr, words * 4) : 0u;
    if (kind == 0) {
        ftm_send_reply(RSP_MEM_READ,
                       ftm_SendRsp(RSP_MEM_READ,
                                   4,
                                   8,
                                   (uintptr_t)P_MEM_WIDTH,
                                   (uintptr_t)width,
                                   (uintptr_t)P_MEM_ADDR,
                                   (uintptr_t)addr,
                                   (uintptr_t)P_MEM_LEN,
                                   0,
                                   (uintptr_t)FTM_P_STATUS,
                                   (uintptr_t)FTM_ST_BAD_ADDR));
        return;
    }
    uint8_t buf[FTM_MEM_MAX_BYTES];
    for (uint32_t i = 0; i < words; i++) {
        const uint32_t v = word_read(kind, addr + 4 * i);
        for (uint32_t k = 0; k < 4; k++)
            buf[4 * i + k] = (uint8_t)(v >> (8 * k));
    }
    ftm_send_reply(RSP_MEM_READ,
                   ftm_SendRsp(RSP_MEM_READ,
                               5,
                               12,
                               (uintptr_t)P_MEM_WIDTH,
                               (uintptr_t)width,
                               (uintptr_t)P_MEM_ADDR,
                               (uintptr_t)addr,
                               (uintptr_t)P_MEM_LEN,
                               (uintptr_t)len,
                               (uintptr_t)FTM_P_STATUS,
                               (uintptr_t)FTM_ST_OK,
                               (uintptr_t)P_MEM_DATA,
                               (uintptr_t)len,
                               0,
                               (uintptr_t)buf));
}
