/*
 * The factory test's static puncture configuration (tcmd_static_punct_ext.h).
 *
 * Called by the test channel set-up on the factory test's thread, before
 * the channel change; the class code of a pattern is the punctured mode of
 * its punctured-subchannel count (1, 2, 4 or 6 subchannels; any other
 * count is no puncture mode, code 0).
 */
#include "ext_radio/ftm/tcmd_static_punct_ext.h"

#include <cstdint>

#include "ext_radio/wal/wal_rate_ext.h"
#include "platform/log/wlan_log.h"

#undef FW_SRC_NAME
#define FW_SRC_NAME "tcmd_static_punct_ext"

#define TCMD_PUNCT_LOG_MODULE 6u
#define TCMD_PUNCT_LOG_INFO 3u

uint32_t ftm_punct_bw_idx;
uint32_t ftm_punct_allowed_mask;
uint32_t ftm_punct_enabled;
uint32_t static_punct_enable;
uint32_t static_punct_disable;
uint32_t static_punct_active;
static_punct_cfg_rec static_punct_cfg;

namespace {

uint8_t class_code_of(uint32_t punctured)
{
    switch (punctured) {
    case 1: return WAL_PUNCT_20;
    case 2: return WAL_PUNCT_40;
    case 4: return WAL_PUNCT_80;
    case 6: return WAL_PUNCT_120;
    default: return WAL_PUNCT_NONE;
    }
}

void record_inactive() { tcmd_static_puncture_record(0, 0, nullptr, nullptr, nullptr); }

}  // namespace

uint8_t ftm_popcount16(uint32_t v) { return static_cast<uint8_t>(__builtin_popcount(v & 0xFFFFu)); }

uint32_t tcmd_static_puncture_config(uint16_t pattern, uint32_t bw_code)
{
    if (pattern == 0) {
        record_inactive();
        return 0;
    }
    uint8_t mode;
    uint16_t allowed;
    switch (bw_code) {
    case TCMD_CHAN_BW_CODE_80:
    case TCMD_CHAN_BW_CODE_80_ALT:
        mode = WAL_RATE_BW_80;
        allowed = static_cast<uint16_t>(~pattern & 0xFu);
        break;
    case TCMD_CHAN_BW_CODE_160:
    case TCMD_CHAN_BW_CODE_160_ALT:
        mode = WAL_RATE_BW_160;
        allowed = static_cast<uint16_t>(~pattern & 0xFFu);
        break;
    case TCMD_CHAN_BW_CODE_320:
    case TCMD_CHAN_BW_CODE_320_ALT:
        mode = WAL_RATE_BW_320;
        allowed = static_cast<uint16_t>(~pattern);
        break;
    default: record_inactive(); return 0;
    }
    const uint8_t code = class_code_of(ftm_popcount16(pattern));
    WLAN_LOG(TCMD_PUNCT_LOG_MODULE,
             TCMD_PUNCT_LOG_INFO,
             "static puncture: pattern 0x%x allowed 0x%x class code %d",
             pattern,
             allowed,
             code);
    tcmd_static_puncture_record(1, 1, &mode, &allowed, &code);
    return allowed;
}

void tcmd_static_puncture_record(uint32_t enable, uint32_t count, const uint8_t *mode, const uint16_t *mask,
                                 const uint8_t *class_code)
{
    const uint32_t n = count < STATIC_PUNCT_CFG_ENTRIES ? count : STATIC_PUNCT_CFG_ENTRIES;
    static_punct_enable = enable;
    static_punct_disable = enable == 0 ? 1u : 0u;
    static_punct_active = enable;
    static_punct_cfg.count = static_cast<uint8_t>(n);
    static_punct_cfg.enable = static_cast<uint8_t>(enable);
    if (n != 0) {
        static_punct_cfg.allowed_mask[0] = mask != nullptr ? *mask : uint16_t{0};
        if (enable == 1 && mode != nullptr && class_code != nullptr) {
            static_punct_cfg.mode[0] = *mode;
            static_punct_cfg.bw_class[0] = static_cast<uint8_t>(wal_rate_bw_class_get(*mode, *class_code));
        } else {
            static_punct_cfg.bw_class[0] = 0;
        }
    }
    for (uint32_t i = n; i < STATIC_PUNCT_CFG_ENTRIES; i++) {
        static_punct_cfg.allowed_mask[i] = 0;
        static_punct_cfg.mode[i] = 0;
        static_punct_cfg.bw_class[i] = 0;
    }
    WLAN_LOG(TCMD_PUNCT_LOG_MODULE,
             TCMD_PUNCT_LOG_INFO,
             "static puncture record: active %d count %d mask 0x%x mode %d class %d",
             static_punct_active,
             static_punct_cfg.count,
             static_punct_cfg.allowed_mask[0],
             static_punct_cfg.mode[0],
             static_punct_cfg.bw_class[0]);
}

void tcmd_static_punct_forget(void)
{
    ftm_punct_bw_idx = ftm_punct_allowed_mask = ftm_punct_enabled = 0;
    static_punct_enable = static_punct_disable = static_punct_active = 0;
    static_punct_cfg = static_punct_cfg_rec{};
}
