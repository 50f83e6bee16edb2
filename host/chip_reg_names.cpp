// Lookups in the chip's register name table (see chip_reg_names.h).
#include "host/chip_reg_names.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "chips/int/window.h"

namespace host {

namespace {

// Comparing against the base first keeps the subtraction from wrapping, and testing the offset
// avoids forming base plus size, which could overflow 32 bits.
bool in_window(uint32_t a) { return a >= WLSX_BASE_ADDR && a - WLSX_BASE_ADDR < WLSX_SIZE; }

/* "X_BASE" or "X_BASE(n)": a block's base. */
bool is_base(const char *name)
{
    // b[5] is the character just after the five of "_BASE", so "X_BASE(1)" passes while a name
    // that goes on, such as "X_BASE_ADDR", does not.
    const char *b = strstr(name, "_BASE");
    return b != nullptr && (b[5] == '\0' || b[5] == '(');
}

struct sorted {
    std::vector<chip_reg_name> regs;  /* by address; registers before bases, then table order */
    std::vector<chip_reg_name> bases; /* by address */
};

const sorted &table()
{
    // Built on the first lookup and kept for the life of the process; the language makes this
    // initialisation run once even with several threads calling.
    static const sorted t = [] {
        sorted s;
        for (size_t i = 0; i < chip_int_reg_name_count; i++) {
            const chip_reg_name &e = chip_int_reg_names[i];
            if (!in_window(e.addr))
                continue;
            s.regs.push_back(e);
            if (is_base(e.name))
                s.bases.push_back(e);
        }
        // Sorting registers ahead of bases at equal addresses is what lets chip_reg_name_at take
        // the first match. Stability settles the remaining ties by table order.
        std::stable_sort(s.regs.begin(), s.regs.end(), [](const chip_reg_name &a, const chip_reg_name &b) {
            if (a.addr != b.addr)
                return a.addr < b.addr;
            return !is_base(a.name) && is_base(b.name);
        });
        std::stable_sort(s.bases.begin(), s.bases.end(), [](const chip_reg_name &a, const chip_reg_name &b) {
            return a.addr < b.addr;
        });
        return s;
    }();
    return t;
}

}  // namespace

std::string chip_reg_name_at(uint32_t addr)
{
    const std::vector<chip_reg_name> &r = table().regs;
    auto it = std::lower_bound(r.begin(), r.end(), addr, [](const chip_reg_name &e, uint32_t a) { return e.addr < a; });
    return it != r.end() && it->addr == addr ? it->name : "";
}

std::string chip_block_place(uint32_t addr)
{
    const std::vector<chip_reg_name> &b = table().bases;
    // Finds the first base above addr, so the wanted one is just before it; begin() therefore
    // means that no base lies at or below addr.
    auto it = std::upper_bound(b.begin(), b.end(), addr, [](uint32_t a, const chip_reg_name &e) { return a < e.addr; });
    char t[96];
    if (it == b.begin() || !in_window(addr)) {
        snprintf(t, sizeof t, "0x%08x", addr);
        return t;
    }
    --it;
    /* The first base of that address in table order: the block's own name. */
    while (it != b.begin() && (it - 1)->addr == it->addr)
        --it;
    if (it->addr == addr)
        return it->name;
    // With a base at 0x1000 and addr 0x1024 this prints the base's name followed by "+0x24".
    snprintf(t, sizeof t, "%s+0x%x", it->name, addr - it->addr);
    return t;
}

}  // namespace host
