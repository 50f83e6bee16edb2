/*
 * The RU allocator's unit-test command and its static RU allocations.
 *
 * The WLAN layer's unit-test dispatcher hands the words of module
 * RU_ALLOC_UT_MODULE here with the id of the pdev the command's vdev is
 * on.  Word 0 is the command id (0..45); the words after it are its
 * values.  A command with the wrong number of values does nothing; the
 * static RU commands validate the RU list against the pdev's maximum
 * bandwidth in a scratch tone map and keep the previous slot on any
 * refusal.  Every word comes from the host: each is bounded before it
 * indexes a table.
 *
 * The command runs on the thread that parses WMI commands and changes
 * the configuration the scheduler thread reads at its next request.
 */
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "sched/ru_alloc.h"
#include "sched/sched_algo_trigger.h"
#include "types/wlan_phymode.h"
#include "wal/wal_pdev.h"
#include "wal/wal_soc.h"

namespace {

constexpr uint32_t k_log_module = 8u;
constexpr uint32_t k_log_info = 3u;

void feat(uint32_t bit, bool on)
{
    if (on)
        g_ru_alloc_cfg.features |= 1u << bit;
    else
        g_ru_alloc_cfg.features &= ~(1u << bit);
}

/* The pdev's maximum bandwidth index (0 20 MHz .. 4 320 MHz) from its
 * channel record. */
uint32_t max_bw_of(const wal_pdev *pdev)
{
    const uint32_t mhz = wlan_phymode_to_bw_mhz(pdev->cur_chan.phy_mode, 0);
    return mhz >= 320 ? 4u : mhz >= 160 ? 3u : mhz >= 80 ? 2u : mhz >= 40 ? 1u : 0u;
}

void refused(uint32_t k, const uint32_t *words, uint32_t gen, uint32_t max_bw)
{
    WLAN_LOG(k_log_module,
             k_log_info,
             "Config not applied: Static RU allocation - user_count: %d : ru_map_type: %d, max_bw: %d\n",
             k / 2,
             gen,
             max_bw);
    for (uint32_t i = 0; i + 1 < k; i += 2)
        WLAN_LOG(k_log_module, k_log_info, "ru_idx: %d, ru_size: %d\n", words[i], words[i + 1]);
}

}  // namespace

ru_static_slot *ru_alloc_static_slot(ru_alloc_ctx *ctx, uint32_t mode, uint32_t gen)
{
    if (gen > RU_GEN_EHT) {
        cmnos_error_trace_record();
        gen = RU_GEN_HE;
    }
    return &ctx->static_slot[gen][mode < RU_MODES ? mode : RU_MODES - 1u];
}

void ru_alloc_static_ru_config(ru_static_slot *slot, uint32_t k, const uint32_t *words, uint32_t max_bw, uint32_t mode,
                               uint32_t gen)
{
    if (k == 0) {
        slot->enabled = 0;
        return;
    }
    if (k > 2 * RU_STATIC_MAX_USERS + 1 || (k & 1u)) {
        WLAN_LOG(k_log_module,
                 k_log_info,
                 "Dropping Static RU Unit Test Cmd - Num Args %d : Max Users: %d",
                 k,
                 RU_STATIC_MAX_USERS);
        return;
    }
    if (gen > RU_GEN_EHT || max_bw >= RU_BWS || (gen == RU_GEN_HE && max_bw == 4)) {
        refused(k, words, gen, max_bw);
        return;
    }
    ru_static_slot scratch = *slot;
    ru_tone_map map;
    ru_alloc_tone_map_init(&map, max_bw, gen);
    bool has_10 = false;
    const uint32_t n = k / 2;
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t idx = words[2 * i], tones = words[2 * i + 1];
        const int32_t size = ru_alloc_tones_to_ru_size(tones, gen);
        if (size < 0 || (gen == RU_GEN_HE && ru_alloc_ru_count(3, (uint32_t)size, RU_GEN_HE) == 0)) {
            WLAN_LOG(
                k_log_module, k_log_info, "Invalid Static RU allocation - ru_size: %d : ru_map_type: %d", tones, gen);
            return;
        }
        if (idx >= ru_alloc_ru_count(max_bw, (uint32_t)size, gen)) {
            WLAN_LOG(k_log_module,
                     k_log_info,
                     "RU idx exceeds max idx - ru_idx: %d : ru_size: %d : tx_bw: %d",
                     idx,
                     (uint32_t)size,
                     max_bw);
            return;
        }
        if (ru_alloc_tone_map_claim(&map, idx, (uint32_t)size, nullptr) < 0) {
            WLAN_LOG(k_log_module,
                     k_log_info,
                     "Incorrect Static RU allocation - ru_idx: %d : ru_size: %d : tx_bw: %d",
                     idx,
                     (uint32_t)size,
                     max_bw);
            return;
        }
        scratch.index[i] = (uint8_t)idx;
        scratch.size[i] = (uint8_t)size;
        has_10 = has_10 || size == 10;
    }
    /* EHT downlink: a middle 52+26 MRU of a 20 MHz channel needs the
     * channel's other 52-tone RUs in the list. */
    if (gen == RU_GEN_EHT && mode == 0) {
        for (uint32_t i = 0; i < n; i++) {
            if (scratch.size[i] != 2 || scratch.index[i] % 3 != 1)
                continue;
            const uint32_t j = scratch.index[i] / 3;
            uint32_t need = 0;
            for (uint32_t x = 0; x < n; x++)
                if (scratch.size[x] == 1 &&
                    (scratch.index[x] == 4 * j || scratch.index[x] == 4 * j + 2 || scratch.index[x] == 4 * j + 3))
                    need |= 1u << (scratch.index[x] - 4 * j);
            if (need != 0xDu) {
                refused(k, words, gen, max_bw);
                return;
            }
        }
    }
    if (has_10 && (n != 1 || max_bw != 3 || !ru_alloc_mode_is_ul(mode))) {
        refused(k, words, gen, max_bw);
        return;
    }
    scratch.n = n;
    scratch.bw = max_bw;
    scratch.enabled = 1;
    *slot = scratch;
}

void ru_alloc_unit_test(uint32_t n_words, const uint32_t *words, uint32_t pdev_id)
{
    if (n_words == 0 || words == nullptr || words[0] > RU_ALLOC_UT_LAST_CMD)
        return;
    wal_pdev *pdev = wal_soc_get_pdev(pdev_id);
    sched_pdev_ctxt *sp = pdev != nullptr ? sched_pdev_ctxt_get(pdev) : nullptr;
    ru_alloc_ctx *ctx = sp != nullptr ? sp->ru_ctx : nullptr;
    if (ctx == nullptr)
        return;
    ru_alloc_ut_cmd(ctx, n_words, words, max_bw_of(pdev));
}

void ru_alloc_ut_cmd(ru_alloc_ctx *ctx, uint32_t n_words, const uint32_t *words, uint32_t max_bw)
{
    if (ctx == nullptr || n_words == 0 || words == nullptr || words[0] > RU_ALLOC_UT_LAST_CMD)
        return;
    ru_alloc_cfg &c = g_ru_alloc_cfg;
    const uint32_t id = words[0], n = n_words - 1;
    const uint32_t *v = words + 1;
    const uint32_t v0 = n >= 1 ? v[0] : 0u;
    switch (id) {
    case 1:
    case 3:
    case 4:
    case 5:
    case 6:
    case 40:
    case 41:
    case 42:
    case 43:
    case 44: {
        const uint32_t gen = id >= 40 ? RU_GEN_EHT : RU_GEN_HE;
        const uint32_t mode = id >= 40 ? id - 40 : id == 1 ? 0u : id - 2;
        ru_alloc_static_ru_config(ru_alloc_static_slot(ctx, mode, gen), n, v, max_bw, mode, gen);
        return;
    }
    case 8:
        if (n == 7 && v0 == 1) {
            for (uint32_t i = 0; i < 6; i++)
                c.mac[i] = (uint8_t)v[1 + i];
            feat(1, true);
        } else if (n == 1 && v0 == 0) {
            feat(1, false);
        }
        return;
    case 14:
        if (n == 2 && v0 < RU_MODES)
            ctx->equal_split[v0] = v[1] != 0 ? 1u : 0u;
        return;
    case 45:
        if (n == 2 && v0 < RU_BWS)
            c.users_per_bw[v0] = (uint8_t)(v[1] < RU_STATIC_MAX_USERS ? v[1] : RU_STATIC_MAX_USERS);
        return;
    case 29:
        if (n >= 1)
            feat(22, v0 != 0);
        return;
    case 34:
    case 35:
    case 36:
    case 37:
        if (n >= 1)
            c.extra_us[id - 33] = (uint16_t)v0;
        return;
    default: break;
    }
    if (n != 1)
        return;
    const int32_t s = (int32_t)v0;
    switch (id) {
    case 0: feat(0, v0 != 0); break;
    case 2: feat(4, v0 != 0); break;
    case 7:
        if (s == 0 || s == 127 || (s >= -110 && s <= -20))
            c.manual_target_rssi = (int8_t)s;
        break;
    case 9:
        feat(2, v0 != 0);
        feat(3, v0 != 0);
        break;
    case 10:
        if (v0 <= 5)
            c.sig_mcs_idx = (uint8_t)v0;
        break;
    case 11: feat(11, v0 != 0); break;
    case 12: c.aid_target_rssi[0] = (int8_t)v0; break;
    case 13: feat(13, v0 & 1u); break;
    case 15: feat(7, v0 & 1u); break;
    case 16: feat(8, v0 & 1u); break;
    case 17: feat(9, v0 & 1u); break;
    case 18: c.ul_est_cnt_thresh = (uint8_t)v0; break;
    case 19: c.ul_est_mult = (uint8_t)v0; break;
    case 20: feat(16, v0 & 1u); break;
    case 21: feat(10, v0 & 1u); break;
    case 22: c.intf_offset_db = (uint8_t)v0; break;
    case 23: feat(17, v0 & 1u); break;
    case 24: c.nb_gap = (uint8_t)v0; break;
    case 25: feat(19, v0 & 1u); break;
    case 26: feat(2, v0 != 0); break;
    case 27: feat(3, v0 != 0); break;
    case 28: feat(21, v0 != 0); break;
    case 31: c.biasfor2users = (uint16_t)v0; break;
    case 32: c.notch_mcs_limit = (uint8_t)v0; break;
    case 33:
        if (v0 <= 5)
            c.eht_sig_mcs_idx = (uint8_t)v0;
        break;
    case 38: feat(23, v0 & 1u); break;
    case 39: feat(25, v0 & 1u); break;
    default: break; /* 30: nothing */
    }
}
