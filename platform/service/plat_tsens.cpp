/*
 * The integrated chip's temperature-sensor status words (plat_tsens.h).
 */
#include "platform/service/plat_tsens.h"

namespace {

uint32_t g_words[PLAT_TSENS_SENSORS][PLAT_TSENS_READINGS];
uint32_t g_global_valid;

}  // namespace

uint32_t plat_tsens_status(uint32_t s, uint32_t r)
{
    return s < PLAT_TSENS_SENSORS && r < PLAT_TSENS_READINGS ? g_words[s][r] : 0u;
}

uint32_t plat_tsens_global_valid(void) { return g_global_valid; }

void plat_tsens_set(uint32_t s, uint32_t r, uint32_t word)
{
    if (s < PLAT_TSENS_SENSORS && r < PLAT_TSENS_READINGS)
        g_words[s][r] = word;
}

void plat_tsens_set_global_valid(uint32_t v) { g_global_valid = v; }

void plat_tsens_forget(void)
{
    for (auto &s : g_words)
        for (uint32_t &w : s)
            w = 0;
    g_global_valid = 0;
}
