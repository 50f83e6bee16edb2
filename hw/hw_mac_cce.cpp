/*
 * The MAC's receive classification rule registers (hw_mac_cce.h): read
 * back from the model's plain registers.
 */
#include "hw/hw_mac_cce.h"

#include "hw/hw_model.h"

namespace hw_mac_cce {

rule get(uint32_t window, uint32_t n)
{
    rule r;
    if (n >= RULES)
        return r;
    const uint32_t a = window + RULE_BASE + RULE_STRIDE * n;
    r.w0 = hw_model::peek(a);
    r.w1 = hw_model::peek(a + 4);
    r.valid = (hw_model::peek(a + 8) & 1u) != 0;
    return r;
}

}  // namespace hw_mac_cce
