/*
 * The radio component's coexistence commands (see phyrf_coex.h).
 */
#include "pcie_radio/phyrf/phyrf_coex.h"

hca_radio_component *phyrf_coex_component;

namespace {
constexpr uint32_t k_cmd12 = 12u, k_trace = 0x53Au, k_bb_reset = 0x53Bu;
}

void phyrf_coex_cmd(hca_radio_component *c, uint32_t id, uint32_t value)
{
    if (c == nullptr)
        return;
    if (c->count < PHYRF_COEX_RECS)
        c->rec[c->count] = {id, value};
    c->count++;
}

hca_radio_component *hca_radio_component_get(uint32_t, uint32_t *valid)
{
    hca_radio_component *c = phyrf_coex_component;
    if (valid != nullptr)
        *valid = c != nullptr && c->valid;
    return c;
}

void ftmIf_BtcoexCmd_10200(hca_radio_component *c, uint32_t value, uint32_t selector)
{
    static const uint32_t k_ids[] = {
        0x10200, 0x10212, 0x10211, 0x10210, 0x1020F, 0x1020D, 0x1020B, 0x10209, 0x10207, 0x10202, 0x10201};
    phyrf_coex_cmd(c, selector < sizeof k_ids / sizeof k_ids[0] ? k_ids[selector] : 0x10200u, value);
}

uint32_t ftmIf_BtcoexCmd_10208(hca_radio_component *c, uint32_t selector)
{
    if (c == nullptr)
        return 0;
    switch (selector) {
    case 1: return c->valid;
    case 2: return c->query_10219;
    case 3: return c->uart_clock;
    default: return 0;
    }
}

void ftmIf_BtcoexCmd_10204(hca_radio_component *c, uint32_t value)
{
    phyrf_coex_cmd(c, value == 1 ? 0x10204u : 0x10203u, value);
}

void ftmIf_BtcoexCmd_10206(hca_radio_component *c, uint32_t value) { phyrf_coex_cmd(c, 0x10206u, value); }

void ftmIf_ResetCmd_53A(hca_radio_component *c, uint32_t flag, uint32_t word)
{
    phyrf_coex_cmd(c, k_trace | flag << 16, word);
}

uint32_t hca_radio_coex_cmd(hca_radio_component *c, uint32_t value)
{
    phyrf_coex_cmd(c, k_cmd12, value);
    return 0;
}

uint32_t hca_radio_bb_reset(hca_radio_component *c, uint32_t param16)
{
    if (c == nullptr)
        return 0;
    phyrf_coex_cmd(c, k_bb_reset, param16);
    c->bb_reset_param = param16;
    return c->bb_reset_answer;
}
