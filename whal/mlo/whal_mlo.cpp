/*
 * Multi-link register set-up and small MAC controls (see whal_mlo.h).
 *
 * The link registers are programmed from the platform's multi-link group
 * records: the current group g names its own hardware link ids and flags
 * and, through the partner row indexes of its record, its two partner
 * groups.  Every record comes from the platform's chip table; a partner
 * index that names no row of it leaves that partner's slot unwritten and
 * its flag 0.  A write to a field keeps the register's other bits.
 */
#include "whal/whal_mlo.h"

#include "chips/int/regs.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_mlo.h"
#include "whal/whal_dev.h"
#include "whal/whal_sring.h"

namespace {

#define WHAL_EMLSR_LOG_MODULE 3u
#define WHAL_EMLSR_LOG_LEVEL 5u

constexpr uint32_t WHAL_MLO_GROUPS = 4;
constexpr uint32_t WHAL_MAC_LINK_REG = 0x92C0;
constexpr uint32_t WHAL_MAC_LINK_DONE_REG = 0x924C;
constexpr uint32_t WHAL_MAC_LINK_DONE = 15;
constexpr uint32_t WHAL_XMIT_OPT_REG = 0x9224;
constexpr uint32_t WHAL_RING_PULSE_BIT = 1u << 15;
constexpr uint32_t WHAL_USEC_TIMER_LOAD_BIT = 1u << 12;

int8_t g_link_id_tbl[WHAL_MLO_GROUPS];
kora_mutex_t g_shared_ring_mutex;
kora_mutex_t g_global_state_mutex;
kora_mutex_t g_state_word2_mutex;
whal_link_lock *g_link_lock[WHAL_MAX_MACS];

/* A shared ring's control register and where its record is kept. */
struct ring_pulse {
    bool table_b;
    uint8_t entry;
    uint32_t reg;
};
constexpr ring_pulse k_ring_pulses[] = {
    {false, 2, WBM_MLO0_SRC_FWD_CTRL},
    {false, 3, WBM_MLO1_SRC_FWD_CTRL},
    {false, 6, WBM_MLO0_DST_FWD_CTRL},
    {false, 7, WBM_MLO1_DST_FWD_CTRL},
    {false, 4, TQM_MLO0_DST_FWD_CTRL},
    {false, 5, TQM_MLO1_DST_FWD_CTRL},
    {false, 0, TQM_MLO0_SRC_FWD_CTRL},
    {false, 1, TQM_MLO1_SRC_FWD_CTRL},
    {true, 2, REO_MLO0_DST_FWD_CTRL},
    {true, 3, REO_MLO1_DST_FWD_CTRL},
    {true, 0, LRING_MLO0_SRC_FWD_CTRL},
    {true, 1, LRING_MLO1_SRC_FWD_CTRL},
};

void put_field(uint32_t addr, uint32_t shift, uint32_t width, uint32_t value)
{
    const uint32_t mask = ((1u << width) - 1u) << shift;
    hwio_write_masked(addr, mask, (value << shift) & mask);
}

/* The multi-link group record of group g, or null. */
const platform_mlo_chip_row *group(int32_t g) { return g >= 0 ? platform_mlo_chip_row_get((uint32_t)g) : nullptr; }

/* The group a partner slot of a record names, or -1. */
int32_t partner_of(const platform_mlo_chip_row *r, uint32_t k) { return r != nullptr ? r->partner_row[k].row : -1; }

/* Link slot n (0-5) of the id register from link l of group g, its flag
 * into bit n of flags; the optional own-link register gets the id too.
 * A group without a record writes nothing. */
void link_slot(uint32_t n, int32_t g, uint32_t l, uint32_t *flags, uint32_t own_reg = 0)
{
    const platform_mlo_chip_row *r = group(g);
    if (r == nullptr)
        return;
    put_field(WHAL_LINK_IDS_REG, 3 * n, 3, r->hw_link_id[l]);
    if (own_reg != 0)
        hwio_write(own_reg, r->hw_link_id[l] & 7u);
    *flags |= (uint32_t)(r->link_flags[l] & 1u) << n;
}

uint32_t chip_count_of(uint32_t g)
{
    const platform_mlo_chip_row *r = group((int32_t)g);
    return r != nullptr ? r->chip_count : 0u;
}

/* The flag bits of mask into the flag register (its other bits as
 * read), then the two group registers. */
void link_regs_finish(uint32_t g, uint32_t mask, uint32_t flags)
{
    hwio_write_masked(WHAL_LINK_FLAGS_REG, mask, flags);
    hwio_write(WHAL_LINK_GROUP_REG, chip_count_of(g) > 1 ? 0u : g);
    hwio_write(WHAL_LINK_GROUP1_REG, g + 1 == 4 ? 12u : g + 1);
}

void whal_link_ids_program(void)
{
    const uint32_t g = platform_mlo_cur_group();
    uint32_t flags = 0, mask = 0x3Fu;
    if (platform_mlo_is_enabled() != 0) {
        hwio_write(WHAL_LINK_FLAGS_REG, 0);
        const platform_mlo_chip_row *r = group((int32_t)g);
        if (chip_count_of(g) > 1) {
            link_slot(0, (int32_t)g, 0, &flags, WHAL_LINK_OWN0_REG);
            link_slot(1, partner_of(r, 0), 0, &flags, WHAL_LINK_OWN1_REG);
            link_slot(2, partner_of(r, 1), 0, &flags);
        } else {
            link_slot(0, 0, 0, &flags, WHAL_LINK_OWN0_REG);
            flags &= ~1u;
            if (r != nullptr)
                flags |= r->link_flags[0] & 1u;
            link_slot(1, 1, 0, &flags, WHAL_LINK_OWN1_REG);
        }
    } else {
        const uint32_t id = whal_get_soc_ctx()[0].hw_link_id;
        put_field(WHAL_LINK_IDS_REG, 0, 3, id);
        hwio_write(WHAL_LINK_OWN0_REG, id);
        flags = mask = 1;
    }
    link_regs_finish(g, mask, flags);
}

/* MAC 0's link register and its field of the MAC id register. */
void mac0_link_program(const whal_dev *dev)
{
    if (dev->regs != 0)
        hwio_write((uint32_t)dev->regs + WHAL_MAC_LINK_REG, ((2u * dev->hw_link_id) & 14u) | 1u);
    if (dev->mac_id <= 1)
        put_field(WHAL_LINK_MAC_IDS_REG, 3u * dev->mac_id, 3, dev->hw_link_id);
}

void mac_id_fields_set(void)
{
    hwio_write_masked(WHAL_LINK_MAC_IDS_REG, 0x7u, 0x7u);
    hwio_write_masked(WHAL_LINK_MAC_IDS_REG, 0x38u, 0x38u);
}

whal_sring *shared_ring(const ring_pulse &p)
{
    return p.table_b ? whal_ring2_table_get(WHAL_MLO_RING_TBL_B_FIRST + p.entry)
                     : whal_ring_table_get(WHAL_MLO_RING_TBL_A_FIRST + p.entry);
}

}  // namespace

void WhalEmlsrConfig(uint32_t dev_id, uint32_t enable)
{
    WLAN_LOG(
        WHAL_EMLSR_LOG_MODULE, WHAL_EMLSR_LOG_LEVEL, "WhalEmlsrConfig: dev_id %d, enable %d", dev_id & 0xFFu, enable);
}

void whal_mlo_ring_pulse(void)
{
    if (platform_mlo_present() == 0 || platform_mlo_enabled() == 0)
        return;
    kora_rmutex_lock(&g_shared_ring_mutex);
    for (const ring_pulse &p : k_ring_pulses) {
        const whal_sring *r = shared_ring(p);
        if (r == nullptr || r->mlo_flag == 0)
            continue;
        hwio_write_masked(p.reg, WHAL_RING_PULSE_BIT, WHAL_RING_PULSE_BIT);
        hwio_write_masked(p.reg, WHAL_RING_PULSE_BIT, 0);
    }
    kora_rmutex_unlock(&g_shared_ring_mutex);
}

void whal_mlo_lock_init(void)
{
    for (uint32_t g = 0; g < WHAL_MLO_GROUPS; g++)
        g_link_id_tbl[g] = (int8_t)platform_mlo_link_count(g);
    cmnos_mutex_init(&g_shared_ring_mutex);
}

int8_t whal_mlo_link_id_of_group(uint32_t g) { return g < WHAL_MLO_GROUPS ? g_link_id_tbl[g] : -1; }

void whal_link_regs_init(void)
{
    whal_link_ids_program();
    mac_id_fields_set();
    whal_dev *dev = &whal_get_soc_ctx()[0];
    g_link_lock[0] = static_cast<whal_link_lock *>(cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, sizeof(whal_link_lock), 0));
    mac0_link_program(dev);
    cmnos_mutex_init(&g_link_lock[0]->mutex);
    cmnos_mutex_init(&g_global_state_mutex);
    cmnos_mutex_init(&g_state_word2_mutex);
}

void whal_link_ids_update(whal_dev *dev)
{
    (void)dev;
    const uint32_t g = platform_mlo_cur_group();
    const platform_mlo_chip_row *r = group((int32_t)g);
    hwio_write(WHAL_LINK_CLK_REG, r != nullptr && ((r->group_word >> 4) & 7u) == 1 ? 4u : 0u);
    hwio_write(WHAL_LINK_FLAGS_REG, 0);
    uint32_t flags = 0;
    link_slot(0, (int32_t)g, 0, &flags, WHAL_LINK_OWN0_REG);
    link_slot(1, (int32_t)g, 1, &flags, WHAL_LINK_OWN1_REG);
    for (uint32_t k = 0; k < 2; k++) {
        link_slot(2 + 2 * k, partner_of(r, k), 0, &flags);
        link_slot(3 + 2 * k, partner_of(r, k), 1, &flags);
    }
    link_regs_finish(g, 0x3Fu, flags);
    mac_id_fields_set();
    whal_dev *mac0 = &whal_get_soc_ctx()[0];
    mac0_link_program(mac0);
    if (mac0->regs != 0)
        hwio_write((uint32_t)mac0->regs + WHAL_MAC_LINK_DONE_REG, WHAL_MAC_LINK_DONE);
}

whal_link_lock *whal_link_lock_get(uint32_t mac_id) { return mac_id < WHAL_MAX_MACS ? g_link_lock[mac_id] : nullptr; }

kora_mutex_t *whal_global_state_mutex(void) { return &g_global_state_mutex; }

kora_mutex_t *whal_state_word2_mutex(void) { return &g_state_word2_mutex; }

kora_mutex_t *whal_mlo_shared_ring_mutex(void) { return &g_shared_ring_mutex; }

/* ---- small MAC controls ---------------------------------------------------------------- */

int32_t whal_get_chip_cap(uint32_t sel, uint32_t *out)
{
    if (out == nullptr)
        return -1;
    const uint32_t a = hwio_read(WHAL_CHIP_CAP_A);
    switch (sel) {
    case 0: {
        static const uint32_t k[3] = {512, 256, 128};
        const uint32_t v = hwio_read(WHAL_CHIP_CAP_B) & 3u;
        if (v == 3)
            return -1;
        *out = k[v];
        return 0;
    }
    case 1: {
        static const uint32_t k[3] = {37, 16, 8};
        const uint32_t v = (a >> 25) & 3u;
        if (v == 3)
            return -1;
        *out = k[v];
        return 0;
    }
    case 2: *out = 1; return 0;
    case 3: *out = ((a >> 20) & 1u) ^ 1u; return 0;
    case 4: *out = ((a >> 19) & 1u) ^ 1u; return 0;
    case 5: *out = ((a >> 11) & 1u) ^ 1u; return 0;
    case 6: *out = ((a >> 4) & 1u) ^ 1u; return 0;
    case 7: *out = ((a >> 22) & 1u) ^ 1u; return 0;
    default: return -1;
    }
}

void whal_sync_usec_timer(void)
{
    hwio_write(WHAL_USEC_TIMER_LOAD, (uint32_t)cmnos_time_us());
    hwio_write_masked(WHAL_USEC_TIMER_CTRL, WHAL_USEC_TIMER_LOAD_BIT, WHAL_USEC_TIMER_LOAD_BIT);
}

void whal_xmit_opt_mode_set(whal_dev *dev, uint32_t on)
{
    if (dev == nullptr)
        return;
    dev->flags = (uint8_t)(on != 0 ? dev->flags | WHAL_DEV_F_XMIT_OPT : dev->flags & ~WHAL_DEV_F_XMIT_OPT);
    if (dev->regs != 0)
        hwio_write_masked((uint32_t)dev->regs + WHAL_XMIT_OPT_REG, 1u << 1, on != 0 ? 1u << 1 : 0u);
}
