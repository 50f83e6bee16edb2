/*
 * The register-dump programs' command building (see whal_regdump.h).
 */
#include "pcie_radio/whal/whal_regdump.h"

#include "pcie_radio/platform/cmnos/cmnos_allocram.h"

#include "chips/pcie/mac.h"

namespace {

bool room(const whal_regdump_prog *p, uint32_t words)
{
    return p->cmd != nullptr && p->next <= p->cmd_words && p->cmd_words - p->next >= words;
}

void put(whal_regdump_prog *p, uint32_t w) { p->cmd[p->next++] = w; }

}  // namespace

uint32_t whal_regdump_read_cmd_words(uint32_t words)
{
    return 2u * ((words + REGDUMP_READ_MAX - 1) / REGDUMP_READ_MAX);
}

uint32_t whal_regdump_ranges_cmd_words(const whal_regdump_range *rows, uint32_t n)
{
    uint32_t w = 0;
    for (uint32_t i = 0; i < n; i++)
        w += whal_regdump_read_cmd_words(rows[i].words);
    return w;
}

uint32_t whal_regdump_ranges_dump_words(const whal_regdump_range *rows, uint32_t n)
{
    uint32_t w = 0;
    for (uint32_t i = 0; i < n; i++)
        w += rows[i].words;
    return w;
}

void whal_regdump_prog_init(whal_regdump_prog *p, uint32_t *cmd, uint32_t cmd_words, uint32_t *dump, uint64_t dump_bus,
                            uint32_t dump_words)
{
    *p = whal_regdump_prog{};
    p->cmd = cmd;
    p->cmd_words = cmd_words;
    p->dump = dump;
    p->dump_bus = dump_bus;
    p->dump_words = dump_words;
}

int whal_regdump_add_read(whal_regdump_prog *p, uint32_t bus_address, uint32_t words)
{
    if (!room(p, whal_regdump_read_cmd_words(words)) || words > p->dump_words ||
        p->dump_next / 4 > p->dump_words - words)
        return -1;
    uint32_t addr = bus_address;
    while (words != 0) {
        const uint32_t n = words < REGDUMP_READ_MAX ? words : REGDUMP_READ_MAX;
        put(p, REGDUMP_CMD_READ | (n & 0xFu) << REGDUMP_CMD_COUNT_SHIFT | (addr & REGDUMP_CMD_ADDR));
        put(p, ((n >> 4) & 0xFu) << REGDUMP_CMD_COUNT_SHIFT | (p->dump_next & REGDUMP_CMD_ADDR));
        p->dump_next += 4 * n;
        addr += 4 * n;
        words -= n;
    }
    return 0;
}

int whal_regdump_add_masked_write(whal_regdump_prog *p, uint32_t bus_address, uint32_t value, uint32_t mask)
{
    if (!room(p, 3))
        return -1;
    put(p, REGDUMP_CMD_MASKED | (bus_address & REGDUMP_CMD_ADDR));
    put(p, value & mask);
    put(p, ~mask);
    return 0;
}

int whal_regdump_add_write(whal_regdump_prog *p, uint32_t bus_address, uint32_t value)
{
    if (!room(p, 2))
        return -1;
    put(p, bus_address & REGDUMP_CMD_ADDR);
    put(p, value);
    return 0;
}

int whal_regdump_add_end(whal_regdump_prog *p)
{
    if (!room(p, 1))
        return -1;
    put(p, REGDUMP_CMD_END);
    return 0;
}

int whal_regdump_add_ranges(whal_regdump_prog *p, uint32_t bus_base, whal_regdump_range *rows, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++) {
        whal_regdump_range &r = rows[i];
        const uint32_t pos = p->dump_next / 4;
        const uint32_t bus = bus_base | r.offset;
        if (whal_regdump_add_read(p, bus, r.words) != 0)
            return -1;
        r.dump_pos = pos;
        r.bus = bus;
    }
    return 0;
}

int whal_regdump_add_indirect(whal_regdump_prog *p, const uint32_t *values, uint32_t n, uint32_t select,
                              uint32_t select_mask, uint32_t data0, uint32_t data1)
{
    for (uint32_t i = 0; i < n; i++) {
        if (whal_regdump_add_masked_write(p, select, values[i], select_mask) != 0 ||
            whal_regdump_add_read(p, data0, 1) != 0 || (data1 != 0 && whal_regdump_add_read(p, data1, 1) != 0))
            return -1;
    }
    return 0;
}

bool whal_regdump_runs(const whal_regdump_prog *p)
{
    return p->cmd != nullptr && p->state != WHAL_REGDUMP_STATE_SKIP_A && p->state != WHAL_REGDUMP_STATE_SKIP_B;
}

namespace {

constexpr uint32_t k_soc_arena = 3u;

}  // namespace

void *whal_allocram(uint32_t arena, uint32_t bytes)
{
    return cmnos_allocram_base_with_alignment_recurse(arena & CMNOS_ALLOCRAM_ARENA_MASK, bytes, 0);
}

void *whal_allocram_default(uint32_t bytes) { return whal_allocram(k_soc_arena, bytes); }
