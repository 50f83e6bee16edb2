/*
 * The GPM send path to the Bluetooth radio (see wal_coex_gpm.h).
 *
 * Each sender fills a zeroed 16-byte message, keeps its arguments in the
 * send context, clears its own pending bit and hands the message to the
 * MAC coex layer with that bit as its retry flag.  A refused message is
 * not queued: only its pending bit remembers it, and the replay pass
 * (wal_mci_send_bt_cfg, which the MAC coex layer calls once MCI is back)
 * rebuilds it from the values kept, so BT always gets the latest ones.
 *
 * Runs on the coex owner thread; the context has no lock.
 */
#undef FW_SRC_NAME
#define FW_SRC_NAME "wal_coex_gpm"

#include "wlan/coex/wal_coex_gpm.h"

#include <cstring>

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/log/wlan_log.h"
#include "whal/whal_coex.h"
#include "wlan/coex/wal_coex_bt.h"
#include "wlan/coex/wal_coex_dev.h"

#define WAL_MCI_CAP_CFG_REQUEST 0x80u
#define WAL_MCI_OWN_CAPS_INIT 0x3Fu /* own capabilities 0 to 5 */
#define WAL_MCI_SCHED_UPPER 108u
#define WAL_MCI_GROUP_PAIRS 5u
#define WAL_MCI_GAIN_MAX 1u
#define WAL_MCI_QUERY_SRC_REPLAY 8u
#define WAL_MCI_QUERY_SRC_RECOVER 2u
#define WAL_MCI_QUERY_SRC_TIMER 1u
#define WAL_MCI_QUERY_TYPE_FULL 1u
#define WAL_MCI_RECOVERY_PERIOD_MS 100u

namespace {

wal_mci_gpm_ctx *g_gpm;
wal_mci_version_caps *g_caps;

mci_gpm_msg coex_msg(uint32_t opcode)
{
    mci_gpm_msg m;
    memset(&m, 0, sizeof(m));
    m.b[MCI_GPM_TYPE_OFF] = MCI_GPM_TYPE_COEX;
    m.b[MCI_GPM_OPCODE_OFF] = (uint8_t)opcode;
    return m;
}

void put16(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
void put32(uint8_t *p, uint32_t v)
{
    for (uint32_t k = 0; k < 4; k++)
        p[k] = (uint8_t)(v >> (8 * k));
}
uint32_t get32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

void pend_clear(uint32_t bits)
{
    if (g_gpm != nullptr)
        g_gpm->pending_msg_bm &= ~bits;
}

uint32_t send_rssi_report(void)
{
    mci_gpm_msg m = coex_msg(MCI_GPM_RSSI_REPORT);
    m.b[6] = g_gpm->rssi_report_period;
    pend_clear(WAL_MCI_PEND_RSSI_REPORT);
    const uint32_t ret = wal_mci_gpm_send(&m, WAL_MCI_PEND_RSSI_REPORT);
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "WAL_MCI_GPM_SENT: [0x%x] [0x%x] - Start BT RSSI Reporting: period(0x%x)second",
             (uint32_t)m.b[4],
             (uint32_t)m.b[5],
             (uint32_t)m.b[6]);
    return ret;
}

uint32_t send_three_way(void)
{
    mci_gpm_msg m = coex_msg(MCI_GPM_THREE_WAY);
    memcpy(m.b + 6, g_gpm->three_way, sizeof(g_gpm->three_way));
    pend_clear(WAL_MCI_PEND_THREE_WAY);
    const uint32_t ret = wal_mci_gpm_send(&m, WAL_MCI_PEND_THREE_WAY);
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "WAL_MCI_GPM_SENT: [0x%x] [0x%x] - Three-way CoEx Config for WLAN/BT/Zigbee",
             (uint32_t)m.b[4],
             (uint32_t)m.b[5]);
    return ret;
}

uint32_t send_gain(void)
{
    if (g_gpm->bt_gain_id > WAL_MCI_GAIN_MAX) {
        WLAN_LOG(WAL_COEX_LOG_MODULE,
                 WAL_COEX_LOG_INFO,
                 "WHAL_MCI_GPM_SENT: GAIN Id error(0x%x)",
                 (uint32_t)g_gpm->bt_gain_id);
        return 0;
    }
    mci_gpm_msg m = coex_msg(MCI_GPM_BT_GAIN);
    m.b[6] = g_gpm->bt_gain_id;
    pend_clear(WAL_MCI_PEND_GAIN);
    const uint32_t ret = wal_mci_gpm_send(&m, WAL_MCI_PEND_GAIN);
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "WHAL_MCI_GPM_SENT: [0x%x] [0x%x] - SET BT GAIN Id(0x%x)",
             (uint32_t)m.b[4],
             (uint32_t)m.b[5],
             (uint32_t)m.b[6]);
    return ret;
}

uint32_t send_dbam(void)
{
    mci_gpm_msg m = coex_msg(MCI_GPM_DBAM);
    m.b[6] = g_gpm->dbam_request;
    pend_clear(WAL_MCI_PEND_DBAM);
    const uint32_t ret = wal_mci_gpm_send(&m, WAL_MCI_PEND_DBAM);
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "WAL_MCI_GPM_SENT: [0x%x] [0x%x] - DBAM : request (%u), ret (%u)",
             (uint32_t)m.b[4],
             (uint32_t)m.b[5],
             (uint32_t)m.b[6],
             ret);
    return ret;
}

/* Every pending priority id, five pairs per group message. */
void replay_prio(void)
{
    uint8_t ids[WAL_MCI_GROUP_PAIRS], prios[WAL_MCI_GROUP_PAIRS];
    uint32_t n = 0;
    for (uint32_t id = 0; id < WAL_MCI_PRIO_IDS && id < g_gpm->prio_id_count; id++) {
        if (g_gpm->prio[id] == 0)
            continue;
        ids[n] = (uint8_t)id;
        prios[n] = g_gpm->prio[id];
        if (++n == WAL_MCI_GROUP_PAIRS) {
            wal_mci_send_group_prio_config(n, ids, prios);
            n = 0;
        }
    }
    if (n != 0)
        wal_mci_send_group_prio_config(n, ids, prios);
}

void recover_end(uint32_t source)
{
    wal_coex_dev *d = wal_coex_dev_get();
    if (d == nullptr)
        return;
    cmnos_timer_disarm(&d->recovery_timer);
    d->recovery_state = 0;
    wal_coex_bt_state_reset();
    wal_mci_send_status_query(WAL_MCI_QUERY_TYPE_FULL, source);
}

}  // namespace

/* ---- context ------------------------------------------------------------------------------ */

wal_mci_gpm_ctx *wal_mci_gpm_ctx_get(void) { return g_gpm; }
wal_mci_version_caps *wal_mci_version_caps_get(void) { return g_caps; }

void wal_mci_gpm_ctx_alloc(void)
{
    if (g_gpm == nullptr)
        g_gpm = (wal_mci_gpm_ctx *)cmnos_allocram_soc_arena(sizeof(wal_mci_gpm_ctx));
    if (g_caps == nullptr)
        g_caps = (wal_mci_version_caps *)cmnos_allocram_soc_arena(sizeof(wal_mci_version_caps));
    memset(g_gpm, 0, sizeof(*g_gpm));
    memset(g_caps, 0, sizeof(*g_caps));
    g_gpm->bt_max_tx_power = 127;
    g_gpm->bt_gain_id = 0xFF;
    g_gpm->prio_id_count = WAL_MCI_PRIO_IDS;
    /* Every BT channel is free until a WLAN channel takes some. */
    memset(g_gpm->channels + WAL_MCI_CHAN_MAP_OFF, 0xFF, WAL_MCI_CHAN_MAP_BYTES);
}

void wal_mci_gpm_ctx_forget(void)
{
    g_gpm = nullptr;
    g_caps = nullptr;
}

uint32_t wal_mci_iface_mode(void)
{
    const whal_mci_state *st = whal_mci_state_get();
    return st != nullptr ? st->cfg_word & WAL_MCI_IFACE_MODE_MASK : 0u;
}

void wal_mci_update_pending_flag(uint32_t flag)
{
    if (g_gpm == nullptr)
        return;
    if (flag == WAL_MCI_PEND_X40 || flag == WAL_MCI_PEND_X80) {
        g_gpm->pending_msg_bm &= ~(WAL_MCI_PEND_X40 | WAL_MCI_PEND_X80);
        g_gpm->pending_msg_bm |= flag;
    } else if (flag == WAL_MCI_PEND_RSSI_REPORT) {
        g_gpm->pending_msg_bm |= flag;
    } else if (flag != 0 && wal_mci_iface_mode() != 0) {
        g_gpm->pending_msg_bm |= flag;
    }
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "WAL_MCI_GPM_SENT: UpdatePendingFlag - pending_msg_bm (0x%08x), QFlags (0x%08x) gpm_ack_bm (0x%08x)",
             g_gpm->pending_msg_bm,
             flag,
             g_gpm->pending_msg_ack_bm);
}

uint32_t wal_mci_gpm_send(mci_gpm_msg *msg, uint32_t retry_bit)
{
    const uint32_t ret = whal_mci_send_gpm(msg->b);
    if (ret == 0)
        wal_mci_update_pending_flag(retry_bit);
    return ret;
}

/* ---- senders ------------------------------------------------------------------------------ */

uint32_t wal_mci_send_version_query(void)
{
    if (g_gpm == nullptr || g_caps == nullptr)
        return 0;
    mci_gpm_msg m = coex_msg(MCI_GPM_VERSION_QUERY);
    m.b[8] = g_caps->cap_cfg;
    pend_clear(WAL_MCI_PEND_VERSION_QUERY);
    const uint32_t ret = wal_mci_gpm_send(&m, WAL_MCI_PEND_VERSION_QUERY);
    g_gpm->pending_msg_ack_bm |= WAL_MCI_PEND_VERSION_QUERY;
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "WAL_MCI_GPM_SENT: [0x%x] [0x%x]- Version query Major(0x%x) Minor(0%x) Cap_cfg(0x%x) pending_msg_bm "
             "(0x%x) pending_msg_ack_bm (0x%x)",
             (uint32_t)m.b[4],
             (uint32_t)m.b[5],
             (uint32_t)m.b[6],
             (uint32_t)m.b[7],
             (uint32_t)m.b[8],
             g_gpm->pending_msg_bm,
             g_gpm->pending_msg_ack_bm);
    return ret;
}

uint32_t wal_mci_send_version_resp(uint32_t major, uint32_t minor)
{
    if (g_gpm == nullptr || g_caps == nullptr)
        return 0;
    mci_gpm_msg m = coex_msg(MCI_GPM_VERSION_RESP);
    m.b[6] = (uint8_t)major;
    m.b[7] = (uint8_t)minor;
    m.b[8] = g_caps->cap_cfg;
    pend_clear(WAL_MCI_PEND_VERSION_RESP);
    const uint32_t ret = wal_mci_gpm_send(&m, WAL_MCI_PEND_VERSION_RESP);
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "WAL_MCI_GPM_SENT: [0x%x] [0x%x] - WLAN Version resp. : Major(0x%x) Minor(0x%x) Cap_cfg(0x%x)",
             (uint32_t)m.b[4],
             (uint32_t)m.b[5],
             (uint32_t)m.b[6],
             (uint32_t)m.b[7],
             (uint32_t)m.b[8]);
    return ret;
}

uint32_t wal_mci_send_status_query(uint32_t query_type, uint32_t source)
{
    if (g_gpm == nullptr)
        return 0;
    mci_gpm_msg m = coex_msg(MCI_GPM_STATUS_QUERY);
    m.b[6] = (uint8_t)query_type;
    g_gpm->status_query_type = (uint8_t)query_type;
    const uint32_t ret = wal_mci_gpm_send(&m, WAL_MCI_PEND_STATUS_QUERY);
    g_gpm->pending_msg_ack_bm |= WAL_MCI_PEND_STATUS_QUERY;
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "WAL_MCI_GPM_SENT: [0x%x] [0x%x]- Status Query : WLAN QueryType(0x%x) Source 0x%x pending_msg_bm (0x%x) "
             "pending_msg_ack_bm (0x%x)",
             (uint32_t)m.b[4],
             (uint32_t)m.b[5],
             query_type,
             source,
             g_gpm->pending_msg_bm,
             g_gpm->pending_msg_ack_bm);
    return ret;
}

uint32_t wal_mci_send_halt_bt_gpm(uint32_t state)
{
    if (g_gpm == nullptr)
        return 0;
    mci_gpm_msg m = coex_msg(MCI_GPM_HALT_BT);
    m.b[6] = (uint8_t)state;
    g_gpm->halt_state = (uint8_t)state;
    pend_clear(WAL_MCI_PEND_HALT);
    const uint32_t ret = wal_mci_gpm_send(&m, WAL_MCI_PEND_HALT);
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "WAL_MCI_GPM_SENT: [0x%x] [0x%x] - Disable BT GPM : State(0x%x)",
             (uint32_t)m.b[4],
             (uint32_t)m.b[5],
             state);
    return ret;
}

uint32_t wal_mci_send_wlan_channels(const uint8_t *record28)
{
    if (g_gpm == nullptr || record28 == nullptr)
        return 0;
    if (record28 != g_gpm->channels)
        memcpy(g_gpm->channels, record28, sizeof(g_gpm->channels));
    mci_gpm_msg m;
    memcpy(m.b, g_gpm->channels, sizeof(m.b));
    memset(m.b, 0, MCI_GPM_TYPE_OFF);
    m.b[MCI_GPM_TYPE_OFF] = MCI_GPM_TYPE_COEX;
    m.b[MCI_GPM_OPCODE_OFF] = MCI_GPM_WLAN_CHANNELS;
    pend_clear(WAL_MCI_PEND_CHANNELS);
    const uint32_t ret = wal_mci_gpm_send(&m, WAL_MCI_PEND_CHANNELS);
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "WAL_MCI_GPM_SENT: [0x%x] [0x%x]- WLAN Unused channels : 0x%x 0x%x 0x%x 0x%x 0x%x",
             (uint32_t)m.b[4],
             (uint32_t)m.b[5],
             get32(g_gpm->channels),
             get32(g_gpm->channels + 4),
             get32(g_gpm->channels + 8),
             get32(g_gpm->channels + 12),
             get32(g_gpm->channels + 16));
    return ret;
}

uint32_t wal_mci_send_bt_update_flags(uint32_t op, uint32_t flags)
{
    if (g_gpm == nullptr)
        return 0;
    mci_gpm_msg m = coex_msg(MCI_GPM_BT_UPDATE_FLAGS);
    put32(m.b + 6, flags);
    m.b[10] = (uint8_t)op;
    g_gpm->bt_update_op = (uint8_t)op;
    g_gpm->bt_update_flags = flags;
    pend_clear(WAL_MCI_PEND_UPDATE_FLAGS);
    const uint32_t ret = wal_mci_gpm_send(&m, WAL_MCI_PEND_UPDATE_FLAGS);
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "WAL_MCI_GPM_SENT: [0x%x] [0x%x] - BT Update flags : Opcode(0x%x) BT Flags(0x%x)",
             (uint32_t)m.b[4],
             (uint32_t)m.b[5],
             op,
             flags);
    return ret;
}

uint32_t wal_mci_send_prio_config(uint32_t id, uint32_t priority)
{
    if (g_gpm == nullptr)
        return 0;
    mci_gpm_msg m = coex_msg(MCI_GPM_PRIO_CONFIG);
    m.b[6] = (uint8_t)id;
    m.b[7] = (uint8_t)priority;
    uint32_t ret = 0;
    if (id < g_gpm->prio_id_count && id < WAL_MCI_PRIO_IDS) {
        g_gpm->prio[id] = (uint8_t)priority;
        pend_clear(WAL_MCI_PEND_PRIO);
        ret = wal_mci_gpm_send(&m, WAL_MCI_PEND_PRIO);
        if (ret != 0)
            g_gpm->prio[id] = 0;
    }
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "WAL_MCI_GPM_SENT: [0x%x] [0x%x] - Send priority config : Op(0x%x) Priority(0x%x) IsRead(0x%x)",
             (uint32_t)m.b[4],
             (uint32_t)m.b[5],
             id,
             priority,
             0u);
    return ret;
}

uint32_t wal_mci_send_group_prio_config(uint32_t count, const uint8_t *ids, const uint8_t *prios)
{
    if (g_gpm == nullptr || ids == nullptr || prios == nullptr)
        return 0;
    if (count > WAL_MCI_GROUP_PAIRS)
        count = WAL_MCI_GROUP_PAIRS;
    mci_gpm_msg m = coex_msg(MCI_GPM_GROUP_PRIO);
    memset(m.b + 6, 0xFF, 2 * WAL_MCI_GROUP_PAIRS);
    uint8_t taken[WAL_MCI_GROUP_PAIRS];
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; i++) {
        if ((int8_t)ids[i] < 0 || ids[i] >= g_gpm->prio_id_count || ids[i] >= WAL_MCI_PRIO_IDS)
            continue;
        m.b[6 + 2 * n] = ids[i];
        m.b[7 + 2 * n] = prios[i];
        taken[n++] = (uint8_t)i;
    }
    pend_clear(WAL_MCI_PEND_PRIO);
    const uint32_t ret = wal_mci_gpm_send(&m, WAL_MCI_PEND_PRIO);
    for (uint32_t k = 0; k < n; k++)
        g_gpm->prio[ids[taken[k]]] = ret != 0 ? 0u : prios[taken[k]];
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "WAL_MCI_GPM_SENT: [0x%x] [0x%x] - Send group priority config : ret(%d) Op(0x%x) Priority(0x%x)",
             (uint32_t)m.b[4],
             (uint32_t)m.b[5],
             ret,
             (uint32_t)m.b[6],
             (uint32_t)m.b[7]);
    return ret;
}

uint32_t wal_mci_send_bt_limit(uint32_t value, uint32_t kind)
{
    if (g_gpm == nullptr)
        return 0;
    const bool power = kind == 1;
    mci_gpm_msg m = coex_msg(power ? MCI_GPM_MAX_TX_POWER : MCI_GPM_RXSS_THRESH);
    m.b[6] = (uint8_t)value;
    const uint32_t bit = power ? WAL_MCI_PEND_MAX_TX_POWER : WAL_MCI_PEND_RXSS_THRESH;
    if (power)
        g_gpm->bt_max_tx_power = (int8_t)value;
    else
        g_gpm->rxss_threshold = (uint8_t)value;
    pend_clear(bit);
    const uint32_t ret = wal_mci_gpm_send(&m, bit);
    if (power)
        WLAN_LOG(WAL_COEX_LOG_MODULE,
                 WAL_COEX_LOG_INFO,
                 "WAL_MCI_GPM_SENT: [0x%x] [0x%x] - Limit BT Max TX power : power(%d)dbm",
                 (uint32_t)m.b[4],
                 (uint32_t)m.b[5],
                 (uint32_t)(int32_t)(int8_t)value);
    else
        WLAN_LOG(WAL_COEX_LOG_MODULE,
                 WAL_COEX_LOG_INFO,
                 "WAL_MCI_GPM_SENT: [0x%x] [0x%x] - Set BT RXSS Minimum Threshold : Threshold(0x%x)",
                 (uint32_t)m.b[4],
                 (uint32_t)m.b[5],
                 value & 0xFFu);
    return ret;
}

uint32_t wal_mci_send_rxss_query(void)
{
    if (g_gpm == nullptr)
        return 0;
    mci_gpm_msg m = coex_msg(MCI_GPM_RXSS_QUERY);
    pend_clear(WAL_MCI_PEND_RXSS_QUERY);
    const uint32_t ret = wal_mci_gpm_send(&m, WAL_MCI_PEND_RXSS_QUERY);
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "WAL_MCI_GPM_SENT: [0x%x] [0x%x] - Query BT RXSS Minimum Threshold",
             (uint32_t)m.b[4],
             (uint32_t)m.b[5]);
    return ret;
}

uint32_t wal_mci_send_conn_status(const uint8_t *r)
{
    if (g_gpm == nullptr || r == nullptr)
        return 0;
    if (r != g_gpm->conn_status)
        memcpy(g_gpm->conn_status, r, sizeof(g_gpm->conn_status));
    r = g_gpm->conn_status;
    mci_gpm_msg m = coex_msg(MCI_GPM_CONN_STATUS);
    m.b[6] = r[0];
    m.b[7] = r[1];
    m.b[8] = r[2];
    m.b[9] = r[3];
    m.b[10] = r[4];
    m.b[11] = (uint8_t)((r[5] & 3u) | (r[6] & 3u) << 4);
    m.b[12] = 0;
    m.b[13] = r[8];
    m.b[14] = r[9];
    m.b[15] = (uint8_t)(r[11] << 4);
    pend_clear(WAL_MCI_PEND_CONN_STATUS);
    const uint32_t ret = wal_mci_gpm_send(&m, WAL_MCI_PEND_CONN_STATUS);
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "WHAL_MCI_GPM_SENT: WLAN Conn Status Report : 5g_ch_3_2_1_0(0x%08x), 2g_ch_1_0(0x%04x) "
             "operating_mode(0x%x) wlm(0x%x) coexLL(%u), war361(0x%x), dbam(%u)",
             (uint32_t)r[0] | (uint32_t)r[2] << 8 | (uint32_t)r[8] << 16 | (uint32_t)r[9] << 24,
             (uint32_t)r[1] | (uint32_t)r[3] << 8,
             (uint32_t)r[4],
             (uint32_t)(r[5] & 3u),
             0u,
             (uint32_t)r[11],
             (uint32_t)r[10]);
    return ret;
}

uint32_t wal_mci_send_le_data_len_req(uint32_t op, uint32_t id, uint32_t max_tx, uint32_t max_rx)
{
    mci_gpm_msg m = coex_msg(MCI_GPM_LE_DATA_LEN);
    m.b[6] = (uint8_t)op;
    m.b[7] = (uint8_t)id;
    put16(m.b + 8, max_tx);
    put16(m.b + 10, max_rx);
    const uint32_t ret = wal_mci_gpm_send(&m, 0);
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "WAL_MCI_GPM_SENT: [0x%x] [0x%x] - LE Data Len Req : op(%u) id(%u) max_tx(%u) max_rx(%u)",
             (uint32_t)m.b[4],
             (uint32_t)m.b[5],
             op,
             id,
             max_tx & 0xFFFFu,
             max_rx & 0xFFFFu);
    return ret;
}

uint32_t wal_mci_send_wlan_capabilities(uint32_t block, const uint8_t *bits9, uint32_t more)
{
    if (bits9 == nullptr)
        return 0;
    mci_gpm_msg m = coex_msg(MCI_GPM_WLAN_CAPS);
    m.b[6] = (uint8_t)((block & 0x0Fu) | (more != 0 ? 0x80u : 0u));
    memcpy(m.b + 7, bits9, WAL_MCI_CAP_BLOCK_BYTES);
    const uint32_t ret = wal_mci_gpm_send(&m, 0);
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "WHAL_MCI_GPM_SENT: [0x%x] [0x%x] WLAN Capabilities ctr(0x%x) cap W1(0x%x) cap W2(0x%x) cap B3(0x%x)",
             (uint32_t)m.b[4],
             (uint32_t)m.b[5],
             (uint32_t)m.b[6],
             get32(m.b + 7),
             get32(m.b + 11),
             (uint32_t)m.b[15]);
    return ret;
}

uint32_t wal_mci_send_asd_status(uint32_t grant, uint32_t reason)
{
    if (g_gpm == nullptr)
        return 0;
    mci_gpm_msg m = coex_msg(MCI_GPM_ASD_STATUS);
    m.b[6] = (uint8_t)grant;
    m.b[7] = (uint8_t)reason;
    g_gpm->asd_grant = (uint8_t)grant;
    g_gpm->asd_reason = (uint8_t)reason;
    pend_clear(WAL_MCI_PEND_ASD);
    const uint32_t ret = wal_mci_gpm_send(&m, WAL_MCI_PEND_ASD);
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "WAL_MCI_GPM_SENT: [0x%x] [0x%x] - ASD Status Indication: grant(%u) reason(%u)",
             (uint32_t)m.b[4],
             (uint32_t)m.b[5],
             grant & 0xFFu,
             reason & 0xFFu);
    return ret;
}

uint32_t wal_mci_send_coex_policy_ind(uint32_t policy, uint32_t grant_bt, uint32_t wlan_dur, uint32_t bt_dur)
{
    mci_gpm_msg m = coex_msg(MCI_GPM_POLICY_IND);
    m.b[6] = (uint8_t)policy;
    m.b[7] = (uint8_t)grant_bt;
    m.b[8] = (uint8_t)wlan_dur;
    m.b[9] = (uint8_t)bt_dur;
    const uint32_t ret = wal_mci_gpm_send(&m, 0);
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "WAL_MCI_GPM_SENT: [0x%x] [0x%x] - Coex Policy Indication: policy(%u), grant_bt(%u) wlan_dur(%u), "
             "bt_dur(%u)",
             (uint32_t)m.b[4],
             (uint32_t)m.b[5],
             (uint32_t)m.b[6],
             (uint32_t)m.b[7],
             (uint32_t)m.b[8],
             (uint32_t)m.b[9]);
    return ret;
}

/* ---- handshake, replay and recovery -------------------------------------------------------- */

void wal_mci_handshake_cb(uint32_t code, uint32_t kind, const uint32_t *args, void *rec)
{
    (void)rec;
    switch (code) {
    case 0: wal_mci_send_version_query(); break;
    case 1:
        if (kind == 2 && args != nullptr)
            wal_mci_send_status_query(args[0], args[1]);
        break;
    case 2: wal_mci_send_halt_bt_gpm(1); break;
    case 3: wal_mci_send_halt_bt_gpm(0); break;
    default: break;
    }
}

void wal_mci_send_bt_cfg(void)
{
    if (g_gpm == nullptr)
        return;
    const uint32_t ack = wal_mci_cap_is_common(WAL_MCI_CAP_QUERY_REPLAY) ? g_gpm->pending_msg_ack_bm : 0u;
    if (whal_mci_ready_get() == 0)
        return;
    if ((g_gpm->pending_msg_bm & WAL_MCI_PEND_HALT) != 0 ||
        (ack & (WAL_MCI_PEND_STATUS_QUERY | WAL_MCI_PEND_VERSION_QUERY)) != 0)
        wal_mci_send_halt_bt_gpm(0);
    if (((g_gpm->pending_msg_bm | ack) & WAL_MCI_PEND_VERSION_QUERY) != 0)
        wal_mci_send_version_query();
    if (((g_gpm->pending_msg_bm | ack) & WAL_MCI_PEND_STATUS_QUERY) != 0) {
        pend_clear(WAL_MCI_PEND_STATUS_QUERY);
        wal_mci_send_status_query(g_gpm->status_query_type, WAL_MCI_QUERY_SRC_REPLAY);
    }
    /* Each test below reads the bitmap afresh: a send may have set a bit
     * again. */
    if (g_gpm->pending_msg_bm & WAL_MCI_PEND_CHANNELS)
        wal_mci_send_wlan_channels(g_gpm->channels);
    if (g_gpm->pending_msg_bm & WAL_MCI_PEND_CONN_STATUS)
        wal_mci_send_conn_status(g_gpm->conn_status);
    if (g_gpm->pending_msg_bm & WAL_MCI_PEND_UPDATE_FLAGS)
        wal_mci_send_bt_update_flags(g_gpm->bt_update_op, g_gpm->bt_update_flags);
    if (g_gpm->pending_msg_bm & WAL_MCI_PEND_VERSION_RESP)
        wal_mci_send_version_resp(0, 0);
    if (g_gpm->pending_msg_bm & WAL_MCI_PEND_RXSS_QUERY)
        wal_mci_send_rxss_query();
    if (g_gpm->pending_msg_bm & WAL_MCI_PEND_RXSS_THRESH)
        wal_mci_send_bt_limit(g_gpm->rxss_threshold, 0);
    if (g_gpm->pending_msg_bm & WAL_MCI_PEND_MAX_TX_POWER)
        wal_mci_send_bt_limit((uint32_t)(int32_t)g_gpm->bt_max_tx_power, 1);
    if (g_gpm->pending_msg_bm & WAL_MCI_PEND_RSSI_REPORT)
        send_rssi_report();
    if (g_gpm->pending_msg_bm & WAL_MCI_PEND_THREE_WAY)
        send_three_way();
    if (g_gpm->pending_msg_bm & WAL_MCI_PEND_ASD)
        wal_mci_send_asd_status(g_gpm->asd_grant, g_gpm->asd_reason);
    if (g_gpm->pending_msg_bm & WAL_MCI_PEND_PRIO)
        replay_prio();
    if (g_gpm->pending_msg_bm & WAL_MCI_PEND_GAIN)
        send_gain();
    if (g_gpm->pending_msg_bm & WAL_MCI_PEND_DBAM)
        send_dbam();
}

void COEX_MCI_RECOVER(uint32_t stimulus, uint32_t arg)
{
    (void)arg;
    wal_coex_dev *d = wal_coex_dev_get();
    if (d == nullptr)
        return;
    if (whal_coex_log_enable_get())
        WLAN_LOG(WAL_COEX_LOG_MODULE,
                 WAL_COEX_LOG_INFO,
                 "COEX_MCI_RECOVER: StimulusState(0x%x) RecoveryState(0x%x)",
                 stimulus,
                 d->recovery_state);
    if (stimulus == 1 && d->recovery_state == 0) {
        whal_mci_link_reset_pulse();
        d->recovery_state = 1;
        plat_timer_arm(&d->recovery_timer, d->recovery_period_ms * 1000u, 0);
    } else if ((stimulus == 2 || stimulus == 3) && d->recovery_state == 1) {
        recover_end(WAL_MCI_QUERY_SRC_RECOVER);
    }
}

void COEX_MCI_TIMER_HANDLER(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    (void)arg;
    wal_coex_dev *d = wal_coex_dev_get();
    if (d == nullptr)
        return;
    if (whal_coex_log_enable_get())
        WLAN_LOG(WAL_COEX_LOG_MODULE, WAL_COEX_LOG_INFO, "COEX_MCI_TIMER_HANDLER: Recovery(0x%x)", d->recovery_state);
    recover_end(WAL_MCI_QUERY_SRC_TIMER);
}

/* ---- capabilities ------------------------------------------------------------------------- */

void wal_mci_caps_init(void)
{
    if (g_caps == nullptr)
        return;
    g_caps->own_blocks = 1;
    g_caps->peer_blocks = 1;
    g_caps->own_sent = 0;
    g_caps->peer_rcvd = 0;
    memset(g_caps->peer_caps, 0, sizeof(g_caps->peer_caps));
    memset(g_caps->own_caps, 0, sizeof(g_caps->own_caps));
    g_caps->own_caps[0] = WAL_MCI_OWN_CAPS_INIT;
    g_caps->cap_cfg = (uint8_t)((g_caps->own_blocks & 0x0Fu) | WAL_MCI_CAP_CFG_REQUEST);
}

void wal_mci_caps_send(void)
{
    if (g_caps == nullptr)
        return;
    /* One own block is kept: the block count never exceeds it. */
    const uint32_t n = g_caps->own_blocks > 1 ? 1u : g_caps->own_blocks;
    for (uint32_t i = 0; i < n; i++) {
        wal_mci_send_wlan_capabilities(i, g_caps->own_caps, i + 1 < n);
        g_caps->own_sent |= (uint8_t)(1u << i);
    }
}

int32_t wal_mci_caps_rx(const uint8_t *payload10)
{
    if (g_caps == nullptr || payload10 == nullptr)
        return -1;
    const uint8_t ctr = payload10[0];
    if ((ctr & 0x0Fu) != 0)
        return -1;
    memcpy(g_caps->peer_caps, payload10 + 1, WAL_MCI_CAP_BLOCK_BYTES);
    g_caps->peer_rcvd |= 1u;
    if ((ctr & 0x80u) == 0)
        g_caps->cap_cfg = (uint8_t)(g_caps->own_blocks & 0x0Fu);
    return 0;
}

bool wal_mci_cap_is_common(uint32_t n)
{
    if (g_caps == nullptr || n >= 8 * WAL_MCI_CAP_BLOCK_BYTES)
        return false;
    const uint8_t m = (uint8_t)(1u << (n % 8));
    return (g_caps->own_caps[n / 8] & m) != 0 && (g_caps->peer_caps[n / 8] & m) != 0;
}

void wal_mci_version_store(uint32_t major, uint32_t minor)
{
    if (g_caps == nullptr)
        return;
    g_caps->bt_major = (uint8_t)major;
    g_caps->bt_minor = (uint8_t)minor;
    wal_coex_bt_dev *bt = wal_coex_bt_dev_get();
    if (bt != nullptr) {
        bt->bt_major = (uint8_t)major;
        bt->bt_minor = (uint8_t)minor;
    }
}

/* ---- packet log --------------------------------------------------------------------------- */

void wal_coex_gpm_pktlog_ctl(uint32_t set, uint32_t bits)
{
    if (g_gpm == nullptr)
        return;
    if (set)
        g_gpm->pktlog_ctl |= bits;
    else
        g_gpm->pktlog_ctl &= ~bits;
}

/* The packet log's GPM records are not kept by this image: every received
 * message is counted as not logged. */
void wal_coex_gpm_pktlog(const uint8_t *msg)
{
    (void)msg;
    if (g_gpm != nullptr)
        g_gpm->unlogged_gpm++;
}

/* ---- calibration messages (not retried) ------------------------------------------------------ */

namespace {
mci_gpm_msg cal_msg(uint32_t type)
{
    mci_gpm_msg m;
    memset(&m, 0, sizeof(m));
    m.b[MCI_GPM_TYPE_OFF] = (uint8_t)type;
    return m;
}
}  // namespace

uint32_t wal_mci_send_cal_req(void)
{
    mci_gpm_msg m = cal_msg(MCI_GPM_TYPE_CAL_REQ);
    const uint32_t ret = whal_mci_send_gpm(m.b);
    WLAN_LOG(WAL_COEX_LOG_MODULE, WAL_COEX_LOG_INFO, "WAL_MCI_GPM_SENT: GPM Sent [0x%x] -  CAL REQ", (uint32_t)m.b[4]);
    return ret;
}

uint32_t wal_mci_send_cal_grant(uint32_t value)
{
    mci_gpm_msg m = cal_msg(MCI_GPM_TYPE_CAL_GRANT);
    put32(m.b + 8, value);
    const uint32_t ret = whal_mci_send_gpm(m.b);
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "WAL_MCI_GPM_SENT: [0x%x] - CAL GRANT, ret= %d",
             (uint32_t)m.b[4],
             (int32_t)ret);
    return ret;
}

uint32_t wal_mci_send_cal_done(void)
{
    mci_gpm_msg m = cal_msg(MCI_GPM_TYPE_CAL_DONE);
    const uint32_t ret = whal_mci_send_gpm(m.b);
    WLAN_LOG(WAL_COEX_LOG_MODULE, WAL_COEX_LOG_INFO, "WAL_MCI_GPM_SENT: [0x%x] - CAL DONE", (uint32_t)m.b[4]);
    return ret;
}
