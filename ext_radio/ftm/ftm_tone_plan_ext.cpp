/*
 * The OFDMA tone plan of the attached radio's factory test
 * (ftm_tone_plan_ext.h).
 */
#include "ext_radio/ftm/ftm_tone_plan_ext.h"

#include <cstdint>
#include <cstring>

#include "ext_radio/ftm/tcmd_static_punct_ext.h"
#include "ftm/ftm_frame.h"
#include "ftm/ftm_tlv2_rsp.h"
#include "ftm/tcmd.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_phy.h"

#undef FW_SRC_NAME
#define FW_SRC_NAME "ftm_tone_plan_ext"

#define FTM_TP_LOG_MODULE 6u
#define FTM_TP_LOG_INFO 3u

ftm_tone_plan_rec ftm_tone_plan_tbl[FTM_TONE_PLAN_PHYS];
/* Until configured, both kinds allow the cap. */
uint8_t ftm_tone_plan_user_cfg[2] = {FTM_TONE_PLAN_USER_CAP, FTM_TONE_PLAN_USER_CAP};

namespace {

constexpr uint32_t k_entries_eht = 16, k_entries = 8;
constexpr uint32_t k_codes_at = 2;

bool is_eht(const uint8_t *plan) { return (plan[0] & 1u) != 0; }

/* The code of entry i. */
uint32_t code_of(const uint8_t *plan, bool eht, uint32_t i)
{
    if (!eht)
        return plan[k_codes_at + i];
    const uint8_t *c = plan + k_codes_at + 2u * i;
    return (uint32_t)c[0] | (uint32_t)c[1] << 8;
}

/* The users the plan allocates and its punctured entries; false when an
 * entry's users run past the plan. */
bool count_users(const uint8_t *plan, uint32_t *users, uint32_t *mask)
{
    const bool eht = is_eht(plan);
    const uint32_t n = eht ? k_entries_eht : k_entries;
    const uint32_t counts_at = k_codes_at + (eht ? 2u * n : n);
    uint32_t at = counts_at + n;
    *users = 0;
    *mask = 0;
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t cnt = plan[counts_at + i];
        if (cnt > FTM_TONE_PLAN_BYTES - at)
            return false;
        const uint32_t code = code_of(plan, eht, i);
        const uint32_t first = at;
        at += cnt;
        if (cnt == 0 || (code >= 28 && code <= 30))
            continue;
        if (eht && code == FTM_TONE_PLAN_CODE_PUNCT) {
            *mask |= 1u << i;
            continue;
        }
        for (uint32_t k = first; k < at; k++)
            if (plan[k] != 0xFFu)
                (*users)++;
    }
    return true;
}

void log_eht_codes(const uint8_t *plan)
{
    for (uint32_t half = 0; half < 2; half++) {
        const uint32_t o = 8 * half;
        WLAN_LOG(FTM_TP_LOG_MODULE,
                 FTM_TP_LOG_INFO,
                 "OFDMA TonePlan EHT codes %d: %x %x %x %x %x %x %x %x",
                 o,
                 code_of(plan, true, o),
                 code_of(plan, true, o + 1),
                 code_of(plan, true, o + 2),
                 code_of(plan, true, o + 3),
                 code_of(plan, true, o + 4),
                 code_of(plan, true, o + 5),
                 code_of(plan, true, o + 6),
                 code_of(plan, true, o + 7));
    }
}

void answer(uint32_t status, uint32_t limit)
{
    ftm_send_reply(FTM_TONE_PLAN_RSP,
                   ftm_SendRsp(FTM_TONE_PLAN_RSP,
                               2,
                               4,
                               (uintptr_t)FTM_P_STATUS,
                               (uintptr_t)status,
                               (uintptr_t)FTM_P_TONE_PLAN_LIMIT,
                               (uintptr_t)limit));
}

}  // namespace

void ftm_ofdma_tone_plan_handler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    const uint32_t phy = a[0];
    if (ftm_check_phy_active(phy, FTM_TONE_PLAN_CMD, 0) == 0 || phy >= FTM_TONE_PLAN_PHYS) {
        answer(FTM_ST_PHY_INACTIVE, 0);
        return;
    }
    ftm_tone_plan_rec &rec = ftm_tone_plan_tbl[phy];
    const ftm_phy_rec *p = ftm_GetPhy0Struct();
    uint32_t out[2] = {0, 0};
    uint32_t status = FTM_ST_TONE_PLAN_REFUSED, limit = 0, users = 0, mask = 0, enabled = 0;
    const bool queried = wal_pdev_reset_query_517(p != nullptr ? p->pdev : nullptr,
                                                  (uint32_t)(uintptr_t)&out[0],
                                                  (uint32_t)(uintptr_t)&out[1]) != 0;
    if (queried) {
        limit = out[1];
        const uint32_t kind = rec.plan[0];
        if (kind == FTM_TONE_PLAN_KIND_CFG0 || kind == FTM_TONE_PLAN_KIND_CFG1) {
            limit = ftm_tone_plan_user_cfg[kind - FTM_TONE_PLAN_KIND_CFG0];
            if (limit > FTM_TONE_PLAN_USER_CAP)
                limit = FTM_TONE_PLAN_USER_CAP;
        }
        memcpy(rec.plan, a + 1, FTM_TONE_PLAN_BYTES);
        if (is_eht(rec.plan))
            log_eht_codes(rec.plan);
        const uint32_t b = rec.plan[1];
        if (count_users(rec.plan, &users, &mask) && users <= limit && (mask == 0 || (b >= 1 && b <= 5))) {
            status = FTM_ST_OK;
            if (mask != 0) {
                enabled = 1;
                ftm_punct_bw_idx = b - 1;
                const uint64_t span = (1ull << (1u << (b - 1))) - 1u;
                ftm_punct_allowed_mask = (uint32_t)(~(uint64_t)mask & span);
            }
        }
    }
    WLAN_LOG(FTM_TP_LOG_MODULE,
             FTM_TP_LOG_INFO,
             "OFDMA TonePlan puncture: mask 0x%x enabled %d bw_idx %d allowed 0x%x",
             mask,
             enabled,
             ftm_punct_bw_idx,
             ftm_punct_allowed_mask);
    ftm_punct_enabled = enabled;
    if (status == FTM_ST_OK) {
        if (is_eht(rec.plan))
            rec.users_eht = (uint8_t)users;
        else
            rec.users_non_eht = (uint8_t)users;
    }
    answer(status, limit);
}

void ftm_tone_plan_forget(void)
{
    memset(ftm_tone_plan_tbl, 0, sizeof ftm_tone_plan_tbl);
    ftm_tone_plan_user_cfg[0] = ftm_tone_plan_user_cfg[1] = FTM_TONE_PLAN_USER_CAP;
    ftm_punct_bw_idx = 0;
    ftm_punct_allowed_mask = 0;
    ftm_punct_enabled = 0;
}
