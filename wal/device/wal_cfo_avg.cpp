/*
 * The CFO-averaging debug command (wal_cfo_avg.h): it writes the settings
 * the baseband's reset sub-component reads on each CFO sample.
 */
#include "wal/wal_cfo_avg.h"

#include "phy/hca_HwComponentBb.h"

namespace {
constexpr uint32_t k_filter_words = 7, k_config_words = 4, k_log_bit = 0x80000000u;
}  // namespace

int32_t wal_cfo_avg_config(const uint32_t *words, uint32_t n)
{
    if (words == nullptr || n < 1)
        return -1;
    hcaBbCfoAvgCfg *cfg = hcaBbCfoAvgCfgGet();
    if (words[0] == 0) {
        if (n < k_filter_words)
            return -1;
        for (uint32_t i = 0; i < 3; i++) {
            cfg->bound[i] = words[1 + i];
            cfg->weight[i] = words[4 + i];
        }
        return 0;
    }
    if (n < k_config_words)
        return -1;
    cfg->config = (words[1] & ~k_log_bit) | (words[3] != 0 ? k_log_bit : 0u);
    cfg->phyArg = (uint8_t)words[2];
    return 0;
}
