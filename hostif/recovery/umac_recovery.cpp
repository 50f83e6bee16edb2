/*
 * UMAC recovery: the host's HTT set-up and start messages.
 *
 * Called on "WLAN_HIF" by the HTT dispatch.  The set-up is accepted once,
 * only in the exact form (type 33, byte 1 zero, a 12-byte shared record);
 * a start is accepted only after a set-up.  Both are host input: a short,
 * malformed or untimely message is refused and counted, never asserted.
 * It records the start's reason as pending; no recovery sequence runs
 * here.
 *
 * Locking: none; only "WLAN_HIF" writes the record.
 */
#include "hostif/recovery/umac_recovery.h"

#include <cstring>

#include "hostif/htt/htt_tgt.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_init.h"

#define UMAC_REC_LOG_MODULE 9
#define UMAC_REC_LOG_INFO 1
#define UMAC_REC_LOG_ERR 5

/* Counter words of the HTT counter block. */
#define UMAC_REC_CNT_SETUP 95u
#define UMAC_REC_CNT_START 96u

static umac_recovery_ctx g_umac_rec;

umac_recovery_ctx *umac_recovery_ctx_get(void)
{
    return &g_umac_rec;
}

static umac_recovery_stats g_umac_stats;

umac_recovery_stats *umac_recovery_stats_get(void) { return &g_umac_stats; }

void umac_recovery_reset(void)
{
    memset(&g_umac_stats, 0, sizeof(g_umac_stats));
    memset(&g_umac_rec, 0, sizeof(g_umac_rec));
}

static uint32_t rd32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static void count(uint32_t word)
{
    uint32_t *c = htt_tgt_counters();
    if (c != nullptr && word < HTT_COUNTER_WORDS)
        c[word]++;
}

static void set_state(uint32_t st)
{
    g_umac_rec.umac_recovery_state = (g_umac_rec.umac_recovery_state & ~0xFu) | st;
}

void htt_tgt_umac_recovery_setup(uint8_t *msg, uint32_t len)
{
    if (platform_get_fw_mode() == 1)
        return;
    umac_recovery_ctx *c = &g_umac_rec;
    if (msg == nullptr || len < UMAC_RECOVERY_SETUP_LEN) {
        c->setup_rejected++;
        return;
    }
    set_state(UMAC_RECOVERY_STATE_SETUP_RCVD);
    const uint32_t size = rd32(msg + 8);
    if ((msg[0] | msg[1] << 8) != 33 || c->htt_setup_completed != 0 || size != UMAC_RECOVERY_SHMEM_SIZE) {
        c->setup_rejected++;
        WLAN_LOG(UMAC_REC_LOG_MODULE, UMAC_REC_LOG_ERR,
                 "umac_recovery setup failed due to Host args msg_type %u t2h %u h2t %u htt_setup_completed %u "
                 "msg_shared_mem size %u",
                 msg[0], msg[1] & 0xFu, msg[1] >> 4, c->htt_setup_completed, size);
        return;
    }
    memcpy(c->umac_recovery_setup_msg, msg, UMAC_RECOVERY_SETUP_LEN);
    c->shmem_addr[0] = rd32(msg + 12);
    c->shmem_addr[1] = rd32(msg + 16);
    c->htt_setup_completed = 1;
    set_state(UMAC_RECOVERY_STATE_READY);
    count(UMAC_REC_CNT_SETUP);
}

void htt_tgt_umac_recovery_soc_start_pre_reset(uint8_t *msg, uint32_t len)
{
    if (platform_get_fw_mode() == 1)
        return;
    umac_recovery_ctx *c = &g_umac_rec;
    if (msg == nullptr || len < UMAC_RECOVERY_START_LEN || c->htt_setup_completed == 0 || msg[0] != 34) {
        c->start_rejected++;
        return;
    }
    const uint32_t initiator = msg[1] & 1u;
    const uint32_t dbg_hang = (msg[1] >> 1) & 1u;
    c->umac_recovery_state = (c->umac_recovery_state & ~(3u << 10)) | initiator << 10 | dbg_hang << 11;
    c->pending_reason = dbg_hang != 0 ? UMAC_RECOVERY_REASON_DBG_HANG : UMAC_RECOVERY_REASON_HOST;
    c->start_cnt++;
    c->start_ms = (uint32_t)cmnos_time_ms();
    g_umac_stats.start_pre_reset_req++;
    count(UMAC_REC_CNT_START);
    WLAN_LOG(UMAC_REC_LOG_MODULE, UMAC_REC_LOG_INFO,
             "UMAC_SDQ H2T htt_tgt_umac_recovery_soc_start_pre_reset tstmp-ms:%u cnt:%u to trigger WAL UMAC recovery "
             "(dbg umac_hang %u initiator %u)",
             c->start_ms, c->start_cnt, dbg_hang, initiator);
}

static umac_recovery_step_rec g_umac_step_rec;

void umac_recovery_step_request(uint32_t step)
{
    g_umac_step_rec.count++;
    g_umac_step_rec.last_step = step;
    g_umac_step_rec.last_ms = (uint32_t)cmnos_time_ms();
    g_umac_stats.last_fw_req_ms = g_umac_step_rec.last_ms;
}

const umac_recovery_step_rec *umac_recovery_step_rec_get(void) { return &g_umac_step_rec; }

void umac_recovery_step_rec_reset(void) { memset(&g_umac_step_rec, 0, sizeof(g_umac_step_rec)); }
