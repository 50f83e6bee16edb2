/*
 * The CCE rule block (whal_cce.h).  Every register is absolute; the
 * PPDU-recipe control is the one selected for the chip.  The cached rule
 * count per MAC is what the rule count register read back last: both
 * the rule write and the valid change only ever raise it, so a rule that
 * the block scans is never cut off by a later, smaller count.
 */
#include "whal/whal_cce.h"
#include "whal/whal_cce_testing.h"

#include "chips/int/lmac.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_delay.h"
#include "platform/log/wlan_log.h"
#include "whal/whal_dev.h"

namespace {

#define WHAL_CCE_LOG_MODULE 12u
#define WHAL_CCE_LOG_INFO 2u

constexpr uint32_t CCE_MACS = 2;
constexpr uint32_t CCE_RECIPE_PULSE = (1u << 0) | (1u << 3);
constexpr uint32_t CCE_STOP_POLLS = 100;
constexpr int32_t CCE_STOP_WAIT_US = 10000;

uint32_t g_rule_cnt[CCE_MACS];
uint32_t g_recipe = RXDMA_CCE_RECIPE;

void set_bits(uint32_t addr, uint32_t bits) { hwio_write(addr, hwio_read(addr) | bits); }
void clear_bits(uint32_t addr, uint32_t bits) { hwio_write(addr, hwio_read(addr) & ~bits); }

void hold(void) { hwio_write(CCE_CTRL, (hwio_read(CCE_CTRL) & ~CCE_CTRL_COMMIT) | CCE_CTRL_HOLD); }

void commit(void)
{
    set_bits(CCE_CTRL, CCE_CTRL_COMMIT);
    clear_bits(CCE_CTRL, CCE_CTRL_HOLD);
}

uint32_t bit_length(uint32_t x) { return x == 0 ? 0u : 32u - (uint32_t)__builtin_clz(x); }

/* MAC 0's count: written and read back only when it does not fall. */
void raise_count(uint32_t c)
{
    if (c < g_rule_cnt[0])
        return;
    hwio_write(CCE_RULE_CNT, c);
    g_rule_cnt[0] = hwio_read(CCE_RULE_CNT);
}

}  // namespace

void whal_cce_reset(void)
{
    for (uint32_t &c : g_rule_cnt)
        c = 0;
}

void whal_cce_recipe_reg_select(uint32_t addr) { g_recipe = addr != 0 ? addr : RXDMA_CCE_RECIPE; }

uint32_t whal_cce_rule_count_cached(uint32_t mac_id) { return mac_id < CCE_MACS ? g_rule_cnt[mac_id] : 0u; }

void whal_cce_set_rule_config(whal_dev *dev, uint32_t lsb, uint32_t msb, uint32_t rule)
{
    if (dev == nullptr) {
        WLAN_LOG(WHAL_CCE_LOG_MODULE,
                 WHAL_CCE_LOG_INFO,
                 "whal_cce_set_rule_config: rule no=%d cce_rule_lsb:0x%x, cce_rule_msb:0x%x\n",
                 rule,
                 lsb,
                 msb);
        return;
    }
    /* Past the 64 rules the words would land on the common MAC's other
     * registers. */
    if (rule >= CCE_RULES)
        return;
    hold();
    hwio_write(CCE_RULE_LSB(rule), lsb);
    hwio_write(CCE_RULE_MSB(rule), msb);
    if (dev->mac_id == 0)
        raise_count(rule);
    for (uint32_t k = 0; k < RXDMA_CCE_ARM_WORDS; k++)
        set_bits(RXDMA_CCE_ARM(k), 1u);
}

void whal_program_rule_valid(whal_dev *dev, uint32_t rule, uint32_t action)
{
    if (dev == nullptr) {
        WLAN_LOG(WHAL_CCE_LOG_MODULE, WHAL_CCE_LOG_INFO, "whal_program_rule_valid: rule no=%d action:%d", rule, action);
        return;
    }
    if (dev->mac_id != 0)
        return;
    if (rule < CCE_RULES) {
        const uint32_t reg = rule < 32 ? CCE_RULE_VALID_LO : CCE_RULE_VALID_HI;
        const uint32_t bit = 1u << (rule % 32);
        if (action != 0)
            set_bits(reg, bit);
        else
            clear_bits(reg, bit);
    }
    const uint32_t hi = hwio_read(CCE_RULE_VALID_HI);
    raise_count(hi != 0 ? 32u + bit_length(hi) : bit_length(hwio_read(CCE_RULE_VALID_LO)));
}

void whal_cce_program_group_valid(whal_dev *dev, uint32_t group, uint32_t on)
{
    hold();
    if (dev == nullptr || dev->mac_id == 0) {
        uint32_t v = hwio_read(CCE_GROUP_VALID);
        if (group < CCE_GROUPS)
            v = on != 0 ? v | 1u << group : v & ~(1u << group);
        hwio_write(CCE_GROUP_VALID, v);
        hwio_write(CCE_GROUP_MAX, v != 0 ? bit_length(v) - 1u : 0u);
    }
    commit();
}

void whal_cce_set_super_rule(whal_dev *dev, uint32_t group, const uint32_t *words)
{
    if (dev == nullptr || words == nullptr || group >= CCE_GROUPS)
        return;
    hold();
    for (uint32_t w = 0; w < CCE_SUPER_RULE_WORDS; w++)
        hwio_write(CCE_SUPER_RULE(group, w), words[w]);
}

void whal_cce_engine_start(void)
{
    hwio_write(CCE_ENABLE_WORD, CCE_ENABLE_ON);
    set_bits(CCE_START, CCE_START_GO);
}

void whal_cce_clear_pending(void) { hwio_write(RXDMA_CCE_PENDING, 0); }

void whal_cce_enable(uint32_t mac_id)
{
    if (mac_id < CCE_MACS)
        (void)hwio_read(DMAC_WLAN_STATUS(mac_id));
    set_bits(g_recipe, CCE_RECIPE_PULSE);
    set_bits(CCE_CTRL, CCE_CTRL_HOLD | CCE_CTRL_COMMIT);
    if (mac_id < CCE_MACS)
        set_bits(RXDMA_MAC_CCE_EN(mac_id), RXDMA_MAC_CCE_EN_BIT);
    clear_bits(g_recipe, 1u << 3);
    clear_bits(g_recipe, 1u << 0);
}

void whal_cce_stop_ppdu_recipe(void)
{
    auto idle = [](uint32_t mac) { return (hwio_read(DMAC_WLAN_STATUS(mac)) & DMAC_WLAN_RXOLE_IDLE) != 0 ? 1u : 0u; };
    const uint32_t pre0 = idle(0), pre1 = idle(1);
    hwio_write(g_recipe, RXDMA_CCE_RECIPE_STOP);
    const uint32_t post0 = idle(0), post1 = idle(1);
    if ((pre0 != 0 && pre1 != 0) || (post0 != 0 && post1 != 0))
        return;
    for (uint32_t i = 0; i < CCE_STOP_POLLS; i++) {
        if ((hwio_read(DMAC_WLAN_PPDU_END(0)) & DMAC_WLAN_PPDU_END_BIT) != 0 ||
            (hwio_read(DMAC_WLAN_PPDU_END(1)) & DMAC_WLAN_PPDU_END_BIT) != 0)
            return;
        cmnos_delay_us(CCE_STOP_WAIT_US);
    }
    WLAN_LOG(WHAL_CCE_LOG_MODULE,
             WHAL_CCE_LOG_INFO,
             "whal_cce_stop_ppdu_recipe :PDDU_END_INT Not received RXOLE_IDLE pre %d %d post %d %d PPDU_END %d "
             "%dCheck for RXDMA/RXOLE Backpressure",
             pre0,
             pre1,
             post0,
             post1,
             0u,
             0u);
}
