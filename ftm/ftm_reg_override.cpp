/*
 * The register-override table (see ftm_reg_override.h).  The PHY reset
 * reaches it through the two hooks of its reset state, installed while
 * the table has entries.
 */
#include "ftm/ftm_reg_override.h"

#include <cstring>

#include "ftm/ftm_regmem.h"
#include "hw/hwio.h"
#include "phy/phyrf_steps.h"
#include "platform/log/wlan_log.h"

#define FTM_LOG_MODULE 6u
#define FTM_LOG_ERR 3u

ftm_reg_override_tbl ftmRegOverrides;

namespace {

void pre_reset(phyrf_phy_ctx *, phyrf_hdt_fields *, uint32_t) { reg_override_apply(0); }
void post_reset(phyrf_phy_ctx *, phyrf_hdt_fields *, uint32_t) { reg_override_apply(1); }

void hooks(bool on)
{
    phyrf_hdt_fields *f = phyrf_hdt_fields_get();
    ftmRegOverrides.apply = on ? reg_override_apply : nullptr;
    if (f == nullptr)
        return;
    if (on) {
        f->pre_reset = pre_reset;
        f->post_reset = post_reset;
    } else if (f->pre_reset == pre_reset) {
        f->pre_reset = nullptr;
        f->post_reset = nullptr;
    }
}

bool addr_ok(uint32_t addr) { return (addr & 3u) == 0 && addr <= FTM_MEM_ADDR_MAX; }

/* The entry of the address (phase included) and mask, or the count. */
uint32_t find(uint32_t addr, uint32_t mask)
{
    ftm_reg_override_tbl &t = ftmRegOverrides;
    for (uint32_t i = 0; i < t.count; i++)
        if (t.entry[i].addr == addr && t.entry[i].mask == mask)
            return i;
    return t.count;
}

}  // namespace

uint32_t ftm_reg_override_set(uint32_t addr, uint32_t mask, uint32_t flags, uint32_t value)
{
    ftm_reg_override_tbl &t = ftmRegOverrides;
    const uint32_t key = addr | (flags & FTM_REG_OVR_PHASE);
    if ((flags & FTM_REG_OVR_ADD) != 0) {
        if (t.count >= FTM_REG_OVR_ENTRIES && find(key, mask) == t.count)
            return FTM_REG_OVR_ST_FULL;
        if (!addr_ok(addr))
            return FTM_REG_OVR_ST_BAD_ADDR;
        const uint32_t i = find(key, mask);
        if (i == t.count)
            t.count++;
        t.entry[i] = {key, value, mask};
        hooks(true);
        return 0;
    }
    if ((flags & FTM_REG_OVR_CLEAR_ALL) != 0) {
        t.count = 0;
        hooks(false);
        return 0;
    }
    if (!addr_ok(addr))
        return FTM_REG_OVR_ST_BAD_ADDR;
    const uint32_t i = find(key, mask);
    if (i < t.count) {
        memmove(&t.entry[i], &t.entry[i + 1], (t.count - i - 1) * sizeof t.entry[0]);
        t.count--;
    }
    if (t.count == 0)
        hooks(false);
    return 0;
}

void reg_override_apply(uint32_t phase)
{
    const ftm_reg_override_tbl &t = ftmRegOverrides;
    for (uint32_t i = 0; i < t.count && i < FTM_REG_OVR_ENTRIES; i++) {
        const ftm_reg_override &e = t.entry[i];
        if (((e.addr & FTM_REG_OVR_PHASE) != 0) != (phase != 0))
            continue;
        uint32_t at = 0;
        /* Only registers of the window are reached. */
        if (!ftm_reg_window_addr(e.addr & ~FTM_REG_OVR_PHASE, &at)) {
            WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_ERR, "reg_override_apply: addr 0x%x outside the window", e.addr);
            continue;
        }
        hwio_write(at, (hwio_read(at) & ~e.mask) | (e.value & e.mask));
    }
}

void ftm_reg_override_init(void)
{
    ftmRegOverrides.count = 0;
    hooks(false);
}
