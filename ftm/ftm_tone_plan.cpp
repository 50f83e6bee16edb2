/*
 * The OFDMA tone plan (see ftm_tone_plan.h).
 */
#include "ftm/ftm_tone_plan.h"

#include <cstring>

#include "ftm/ftm_frame.h"
#include "ftm/ftm_tlv2_rsp.h"
#include "ftm/ftm_tlv2_vocab.h"
#include "ftm/tcmd.h"
#include "ftm/tcmd_cont_rx.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_phy.h"

#define FTM_LOG_MODULE 6u
#define FTM_LOG_INFO 1u
#define FTM_LOG_ERR 3u

namespace {

namespace v = ftm_vocab;

constexpr uint32_t k_codes_at = 2;

ftm_tone_plan g_plan;
uint8_t g_default_users[2] = {1, 1};

bool is_eht(const uint8_t *plan) { return (plan[0] & 1u) != 0; }

uint32_t code_of(const uint8_t *plan, bool eht, uint32_t g)
{
    if (!eht)
        return plan[k_codes_at + g];
    const uint8_t *c = plan + k_codes_at + 2u * g;
    return (uint32_t)c[0] | (uint32_t)c[1] << 8;
}

bool allocates_nobody(bool eht, uint32_t code)
{
    if (eht)
        return code == 26 || code == 28 || code == 29 || code == 30;
    return code >= 28 && code <= 30;
}

uint32_t group_users(uint32_t count_code)
{
    if (count_code == FTM_TONE_PLAN_KIND_CFG0 || count_code == FTM_TONE_PLAN_KIND_CFG1)
        return g_default_users[count_code - FTM_TONE_PLAN_KIND_CFG0];
    return count_code < FTM_TONE_PLAN_GROUP_USERS_MAX ? count_code : FTM_TONE_PLAN_GROUP_USERS_MAX;
}

/* Counts the plan's users into *users and their association ids into
 * aids (up to TCMD_RX_TONE_USERS); false when the groups' entries run
 * past the plan. */
bool count_users(const uint8_t *plan, uint32_t *users, uint8_t *aids)
{
    const bool eht = is_eht(plan);
    const uint32_t groups = eht ? FTM_TONE_PLAN_GROUPS_EHT : FTM_TONE_PLAN_GROUPS_HE;
    const uint32_t counts_at = k_codes_at + (eht ? 2u * groups : groups);
    uint32_t at = counts_at + groups;
    uint32_t n = 0, k = 0;
    for (uint32_t g = 0; g < groups; g++) {
        const uint32_t cnt = group_users(plan[counts_at + g]);
        if (cnt > FTM_TONE_PLAN_LEN - at)
            return false;
        const uint32_t first = at;
        at += cnt;
        if (allocates_nobody(eht, code_of(plan, eht, g)))
            continue;
        for (uint32_t e = first; e < at; e++) {
            if (plan[e] >= FTM_TONE_PLAN_NO_USER)
                continue;
            n++;
            if (k < TCMD_RX_TONE_USERS)
                aids[k++] = plan[e];
        }
    }
    *users = n;
    return true;
}

void log_eht_indices(const uint8_t *plan)
{
    uint32_t c[FTM_TONE_PLAN_GROUPS_EHT];
    for (uint32_t g = 0; g < FTM_TONE_PLAN_GROUPS_EHT; g++)
        c[g] = code_of(plan, true, g);
    WLAN_LOG(FTM_LOG_MODULE,
             FTM_LOG_INFO,
             "FTM_DBG: allocIndxEHT: 0-7: %lu,%lu,%lu,%lu,%lu,%lu,%lu,%lu",
             c[0],
             c[1],
             c[2],
             c[3],
             c[4],
             c[5],
             c[6],
             c[7]);
    WLAN_LOG(FTM_LOG_MODULE,
             FTM_LOG_INFO,
             "FTM_DBG: allocIndxEHT: 8-15: %lu,%lu,%lu,%lu,%lu,%lu,%lu,%lu",
             c[8],
             c[9],
             c[10],
             c[11],
             c[12],
             c[13],
             c[14],
             c[15]);
}

void answer(uint32_t status, uint32_t max)
{
    ftm_send_reply(FTM_RSP_TONE_PLAN,
                   ftm_SendRsp(FTM_RSP_TONE_PLAN,
                               2,
                               4,
                               (uintptr_t)FTM_P_STATUS,
                               (uintptr_t)status,
                               (uintptr_t)FTM_P_TONE_PLAN_MAX,
                               (uintptr_t)max));
}

}  // namespace

void ofdmaTonePlanHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    const uint32_t phy = v::field_get<FTM_CMD_TONE_PLAN, 166>(a);
    if (!ftm_check_phy_active(phy, FTM_CMD_TONE_PLAN, 0)) {
        answer(FTM_ST_BAD_PHY, 0);
        return;
    }
    ftm_phy_rec *ctx = ftm_IfSplitPhyId(phy);
    WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "OFDMA TonePlan\n");
    /* The baseband writes the OFDMA users it serves in one PPDU into the
     * second word. */
    static uint32_t s_out[2];
    s_out[0] = s_out[1] = 0;
    if (ctx == nullptr ||
        wal_pdev_reset_query_517(ctx->pdev, (uint32_t)(uintptr_t)&s_out[0], (uint32_t)(uintptr_t)&s_out[1]) == 0) {
        WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_ERR, "OFDMA TonePlan: no OFDMA user limit");
        answer(FTM_ST_NOT_ALLOWED, 0);
        return;
    }
    const uint32_t max = s_out[1];
    memcpy(g_plan.plan, a + v::field_offset(FTM_CMD_TONE_PLAN, 394), FTM_TONE_PLAN_LEN);
    g_plan.users = 0;
    uint8_t *aids = tcmd_rx_state[0].toneAid;
    memset(aids, 0, TCMD_RX_TONE_USERS);
    if (is_eht(g_plan.plan))
        log_eht_indices(g_plan.plan);
    uint32_t users = 0;
    uint8_t found[TCMD_RX_TONE_USERS] = {};
    const bool whole = count_users(g_plan.plan, &users, found);
    uint32_t status = FTM_ST_NOT_ALLOWED;
    if (whole && users <= max) {
        g_plan.users = (uint8_t)users;
        memcpy(aids, found, TCMD_RX_TONE_USERS);
        status = FTM_ST_OK;
    }
    WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "OFDMA TonePlan: users %d limit %d status %d", users, max, status);
    answer(status, max);
}

const ftm_tone_plan *ftm_tone_plan_get(void) { return &g_plan; }

void ftm_tone_plan_set_default_users(uint32_t kind, uint8_t users)
{
    if (kind < 2)
        g_default_users[kind] = users;
}

void ftm_tone_plan_init(void)
{
    memset(&g_plan, 0, sizeof g_plan);
    g_default_users[0] = g_default_users[1] = 1;
}
