/*
 * Live dump.
 *
 * The WAL's debug commands add register ranges and memory segments to two
 * lists and start the dump; the firmware service then announces
 * "livedump.bin" (indication 0x41) and pulls it through livedump_read on
 * the platform thread, segment by segment.  The file holds the register
 * part (words read from the radio window at the moment they are copied),
 * then the segment part, each only when its list is active.  The reader
 * writes at most the capacity it is given and resumes where it stopped;
 * headers are never split.
 *
 * Addresses and sizes come from debug commands and are not trusted: a
 * register range must lie inside the radio window, and a segment inside
 * one row of the memory-region table (read directly) or inside the radio
 * window (read through the register accessors).  Anything else is dropped.
 *
 * The state is not locked: commands must not arrive while a dump streams,
 * and a list that is streaming refuses additions.
 */
#include "platform/debug/livedump.h"

#include <cstring>

#include "core/tms/image_version.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/debug/plat_dump_ops.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/platform_allocram.h"
#include "platform/platform_reg_base.h"
#include "platform/service/zeph_platform.h"

#define LIVEDUMP_LOG_MODULE 45u

namespace {

livedump_state g_ld;

void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}

uint32_t round4(uint32_t n)
{
    return (n + 3u) & ~3u;
}

bool object_mode(void)
{
    return g_ld.mode == LIVEDUMP_MODE_OBJECT;
}

uint32_t part_hdr_bytes(const livedump_list *l)
{
    return (l == &g_ld.segs && object_mode()) ? LIVEDUMP_OBJ_HDR_BYTES : LIVEDUMP_HDR_BYTES;
}

uint32_t ent_hdr_bytes(const livedump_list *l)
{
    return (l == &g_ld.segs && object_mode()) ? 12u : 8u;
}

uint32_t ent_data_bytes(const livedump_list *l, const livedump_ent *e)
{
    return l == &g_ld.regs ? 4u * e->len : round4(e->len);
}

uint32_t list_total(const livedump_list *l)
{
    if (l->n == 0)
        return 0;
    uint32_t t = part_hdr_bytes(l);
    for (uint32_t i = 0; i < l->n; i++)
        t += ent_hdr_bytes(l) + ent_data_bytes(l, &l->ent[i]);
    return t;
}

bool in_window(uint32_t off, uint64_t bytes)
{
    return (uint64_t)off + bytes <= LIVEDUMP_WINDOW_SIZE;
}

/* 2: inside the radio window (read through the register accessors);
 * 1: inside a memory row of the region table (read directly); 0: neither.
 * The register rows reach far past the window into space that is not
 * memory, so they never count as memory rows; an attached radio's register
 * space, where its CMEM and TRAM rows lie, is read through the accessors. */
uint32_t seg_place(uint32_t addr, uint32_t size)
{
    if (plat_in_attached_space(addr, size))
        return 2;
    const uint64_t win_end = (uint64_t)LIVEDUMP_WINDOW_BASE + LIVEDUMP_WINDOW_SIZE;
    uint64_t end = (uint64_t)addr + size;
    if (addr >= LIVEDUMP_WINDOW_BASE && end <= win_end)
        return 2;
    if (addr < win_end && end > LIVEDUMP_WINDOW_BASE)
        return 0;
    for (uint32_t i = 0; i < MEM_REGION_TBL_ROWS; i++) {
        const mem_region &r = mem_region_tbl[i];
        if (i == MEM_REGION_HWIO || i == MEM_REGION_HWIO_ALIAS || i == MEM_REGION_PHY_HW)
            continue;
        if (r.vaddr == 0 || r.size == 0 || r.vaddr >= LIVEDUMP_WINDOW_BASE)
            continue;
        if (addr >= r.vaddr && end <= (uint64_t)r.vaddr + r.size)
            return 1;
    }
    return 0;
}

void list_clear(livedump_list *l)
{
    uint16_t seq = l->seq;
    memset(l, 0, sizeof(*l));
    l->seq = seq;
}

void add_reg(uint32_t addr, uint32_t len_bytes)
{
    livedump_list *l = &g_ld.regs;
    uint32_t words = len_bytes / 4;
    if (l->active || l->n >= LIVEDUMP_MAX_ENTRIES || words == 0)
        return;
    if (!in_window(addr, 4ull * words)) {
        WLAN_LOG(LIVEDUMP_LOG_MODULE, 5, "livedump: register range 0x%x + %d outside the window", addr, len_bytes);
        return;
    }
    l->ent[l->n++] = {addr, words, 0, 0};
    l->total = list_total(l);
}

bool add_seg(uint32_t addr, uint32_t size, uint32_t tag)
{
    livedump_list *l = &g_ld.segs;
    if (l->active || l->n >= LIVEDUMP_MAX_ENTRIES || size == 0)
        return false;
    uint32_t place = seg_place(addr, size);
    if (place == 0) {
        WLAN_LOG(LIVEDUMP_LOG_MODULE, 5, "livedump: segment 0x%x + %d in no memory region", addr, size);
        return false;
    }
    l->ent[l->n++] = {addr, size, tag, place == 2 ? 1u : 0u};
    l->total = list_total(l);
    return true;
}

uint8_t seg_byte(const livedump_ent *e, uint32_t off)
{
    uint32_t a = e->addr + off;
    if (e->via_hwio)
        return (uint8_t)(hwio_read(a & ~3u) >> (8 * (a & 3u)));
    return *(const volatile uint8_t *)(uintptr_t)a;
}

void put_str128(uint8_t *p, const char *s)
{
    memset(p, 0, 128);
    size_t n = strnlen(s, 127);
    memcpy(p, s, n);
}

/* One part; true when it is complete. */
bool read_part(livedump_list *l, uint32_t type, uint8_t *buf, uint32_t *pos, uint32_t cap)
{
    if (l->emitted == 0) {
        uint32_t h = part_hdr_bytes(l);
        if (cap - *pos < h)
            return false;
        uint8_t *p = buf + *pos;
        if (h == LIVEDUMP_OBJ_HDR_BYTES) {
            put32(p, LIVEDUMP_OBJ_MAGIC);
            put_str128(p + 4, image_version_string);
            put_str128(p + 132, image_variant_string);
            p += 260;
        }
        put32(p, (uint32_t)l->seq | (l->n << 16));
        put32(p + 4, type);
        put32(p + 8, l->start_ms);
        put32(p + 12, l->total);
        *pos += h;
        l->emitted += h;
    }
    while (l->cursor < l->n) {
        const livedump_ent *e = &l->ent[l->cursor];
        if (l->off < 0) {
            uint32_t h = ent_hdr_bytes(l);
            if (cap - *pos < h)
                return false;
            uint8_t *p = buf + *pos;
            if (h == 12) {
                put32(p, e->tag);
                p += 4;
            }
            put32(p, e->addr);
            put32(p + 4, l == &g_ld.regs ? e->len : round4(e->len));
            *pos += h;
            l->emitted += h;
            l->off = 0;
        }
        uint32_t data = ent_data_bytes(l, e);
        if (l == &g_ld.regs) {
            while ((uint32_t)l->off < data && cap - *pos >= 4) {
                put32(buf + *pos, hwio_read(LIVEDUMP_WINDOW_BASE + e->addr + (uint32_t)l->off));
                *pos += 4;
                l->off += 4;
                l->emitted += 4;
            }
        } else {
            while ((uint32_t)l->off < data && *pos < cap) {
                buf[(*pos)++] = (uint32_t)l->off < e->len ? seg_byte(e, (uint32_t)l->off) : 0;
                l->off++;
                l->emitted++;
            }
        }
        if ((uint32_t)l->off < data)
            return false;
        l->cursor++;
        l->off = -1;
    }
    l->active = 0;
    l->seq++;
    return true;
}

void pdev_object(uint32_t pdev_idx, uint32_t word)
{
    uint32_t type = word >> 24, id = word & 0xFFFFFFu;
    if (id != 1 || (type != 5 && type != 1))
        return;
    wal_pdev *pdev = plat_dump_wal_ops_get()->pdev_get(pdev_idx);
    if (pdev == nullptr)
        return;
    /* Both objects hang off the pdev record; the range check keeps the
     * copy inside mapped memory. */
    (void)add_seg((uint32_t)(uintptr_t)pdev, type == 5 ? LIVEDUMP_PDEV_OBJ5_BYTES : LIVEDUMP_PDEV_OBJ1_BYTES, word);
}

void object_dump(uint32_t pdev_idx, uint32_t count, const uint32_t *words)
{
    if (g_ld.segs.active)
        return;
    if (g_ld.mode != LIVEDUMP_MODE_IDLE) {
        list_clear(&g_ld.regs);
        list_clear(&g_ld.segs);
    }
    g_ld.mode = LIVEDUMP_MODE_OBJECT;
    g_ld.pdev_idx = (uint8_t)pdev_idx;
    for (uint32_t i = 0; i < count; i++)
        pdev_object(pdev_idx, words[i]);
    if (g_ld.segs.n != 0)
        (void)livedump_start();
}

}  // namespace

void livedump_cmd(uint32_t pdev_idx, uint32_t n, const uint32_t *words)
{
    if (words == nullptr || n < 2)
        return;
    switch (words[1] & 0xFFu) {
    case 1:
        if (n >= 4)
            add_reg(words[2], words[3]);
        return;
    case 2:
        if (n >= 4)
            (void)add_seg(words[2], words[3], LIVEDUMP_SEG_TAG);
        return;
    case 3:
        livedump_reset();
        return;
    case 4:
        (void)livedump_start();
        return;
    case 5:
        if (n >= 3 && n <= 12)
            object_dump(pdev_idx, n - 2, words + 2);
        return;
    default:
        return;
    }
}

int livedump_start(void)
{
    if (g_ld.mode == LIVEDUMP_MODE_IDLE)
        g_ld.mode = LIVEDUMP_MODE_PLAIN;
    uint32_t sum = 0;
    for (livedump_list *l : {&g_ld.regs, &g_ld.segs}) {
        l->total = list_total(l);
        if (l->total == 0 || l->active)
            continue;
        l->cursor = 0;
        l->off = -1;
        l->emitted = 0;
        l->active = 1;
        l->start_ms = (uint32_t)cmnos_time_ms();
        sum += l->total;
    }
    if (sum == 0)
        return -1;
    return wlfw_file_save(LIVEDUMP_FILE_NAME, livedump_read, sum);
}

uint32_t livedump_read(uint8_t *buf, uint32_t *out_len, uint32_t cap)
{
    uint32_t pos = 0;
    if (out_len == nullptr)
        return 0;
    *out_len = 0;
    if (buf == nullptr)
        return 1;
    if (g_ld.regs.active && !read_part(&g_ld.regs, 1, buf, &pos, cap)) {
        *out_len = pos;
        return 1;
    }
    if (g_ld.segs.active && !read_part(&g_ld.segs, 2, buf, &pos, cap)) {
        *out_len = pos;
        return 1;
    }
    *out_len = pos;
    return 0;
}

livedump_state *livedump_state_get(void)
{
    return &g_ld;
}

void livedump_reset(void)
{
    uint16_t rs = g_ld.regs.seq, ss = g_ld.segs.seq;
    memset(&g_ld, 0, sizeof(g_ld));
    g_ld.regs.seq = rs;
    g_ld.segs.seq = ss;
}
