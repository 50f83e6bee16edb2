/*
 * The MAC's receive classification rule table (whal_cce.h).  Each call
 * writes the rule's registers at once; the table keeps no copy.  The
 * super-rule and classification configuration registers are not
 * programmed here.
 */
#include "whal/whal_cce.h"

#include "hw/hwio.h"
#include "whal/whal_dev.h"

static uintptr_t rule_reg(const whal_dev *h, uint32_t rule_no, uint32_t word)
{
    if (h == nullptr || h->regs == 0 || rule_no >= WHAL_CCE_RULES)
        return 0;
    return h->regs + WHAL_CCE_RULE_BASE + WHAL_CCE_RULE_STRIDE * rule_no + 4u * word;
}

void whal_cce_rule_write(whal_dev *h, uint32_t rule_no, uint32_t w0, uint32_t w1)
{
    const uintptr_t r = rule_reg(h, rule_no, 0);
    if (r == 0)
        return;
    hwio_write((uint32_t)r, w0);
    hwio_write((uint32_t)r + 4u, w1);
}

void whal_program_rule_valid(whal_dev *h, uint32_t rule_no, uint32_t valid)
{
    const uintptr_t r = rule_reg(h, rule_no, 2);
    if (r == 0)
        return;
    hwio_write((uint32_t)r, valid != 0 ? WHAL_CCE_RULE_VALID : 0u);
}
