/*
 * GPMs from the Bluetooth radio (see wal_coex_gpm.h): the MAC coex layer's
 * receive callback hands each 16-byte message to WAL_COEX_PROC_GPM on the
 * coex owner thread, which logs it, switches coex on when BT speaks while
 * coex is off, and dispatches coex messages by opcode.
 *
 * Nothing in a message is trusted: every remote id is checked against the
 * remote-to-local map before it is used (for every opcode that carries
 * one), the receive log reads only the ten fields each layout row has, and
 * a refused message leaves its Error bit in accumulator 2 and the state as
 * it was.
 */
#undef FW_SRC_NAME
#define FW_SRC_NAME "wal_coex_gpm_rx"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "whal/whal_coex.h"
#include "wlan/coex/wal_coex_bt.h"
#include "wlan/coex/wal_coex_cal.h"
#include "wlan/coex/wal_coex_dev.h"
#include "wlan/coex/wal_coex_gpm.h"
#include "wlan/coex/wal_coex_le.h"
#include "wlan/coex/wal_coex_main.h"
#include "wlan/coex/wal_coex_sched_ops.h"

#define WAL_COEX_GPM_FIELDS 10u
#define WAL_COEX_GPM_OPCODES 256u
#define WAL_COEX_GPM_ROW_NONE 0u
#define WAL_COEX_CRASH_REASON_LOG 0x8Au
#define WAL_COEX_RSSI_MIN (-120)
#define WAL_COEX_RSSI_MAX (-1)
#define WAL_COEX_RSSI_UNKNOWN 127u
#define WAL_COEX_STATUS_REMOTE_RANGE 14
#define WAL_COEX_STATUS_NO_LINK 10
#define WAL_COEX_CAP_REQ 0x80u
#define WAL_COEX_HOLD_STEP 12u

namespace {

/* Field widths of each opcode's payload from byte 6: ten entries a row,
 * zero-padded, so a field index below ten never reads past a row. */
struct gpm_row {
    uint8_t op;
    uint8_t w[WAL_COEX_GPM_FIELDS];
};
const gpm_row bt2wlan_gpm_indx[] = {
    {0xFF, {}},
    {0, {1, 1, 1}},
    {1, {1, 1, 1, 1}},
    {2, {1, 1, 4, 2}},
    {5, {1, 1, 1, 1, 1, 1, 2, 1, 1}},
    {6, {1, 1, 1, 1, 2}},
    {8, {1, 1, 2, 2, 1, 1, 2}},
    {11, {1, 1, 1, 3, 4}},
    {12, {1, 1, 1}},
    {15, {1, 1}},
    {18, {1}},
    {20, {1, 2, 1, 4}},
    {21, {1, 4}},
    {23, {1, 1, 1, 1, 2, 2, 2}},
    {24, {4}},
    {25, {1, 1, 1}},
    {26, {}},
    {28, {4, 4}},
    {30, {1}},
    {31, {1, 1}},
    {33, {1, 1, 1, 1}},
    {34, {1, 1, 1, 1}},
    {36, {}},
    {37, {1, 4, 4}},
    {42, {1}},
    {44, {1, 4, 2}},
    {45, {1, 1, 2, 2, 2, 2}},
    {46, {1, 1, 4, 1}},
    {47, {1, 1, 2, 1, 1}},
    {48, {1, 1, 2, 1, 1, 1, 1, 2}},
    {49, {1, 1, 2, 1, 1, 2}},
    {51, {1, 1, 1, 1}},
    {55, {1, 1}},
    {57, {1, 1, 1}},
    {58, {1, 1, 1, 1, 2, 4}},
    {59, {1}},
    {60, {1, 4, 4, 1}},
    {64, {1, 1, 1, 1, 1, 1, 1}},
    {65, {1, 1, 1, 1, 1}},
    {67, {2, 2, 2, 1, 1, 1, 1}},
    {68, {1, 1, 4, 4}},
    {71, {4, 4}},
    {72, {1, 4, 4}},
    {73, {4, 4}},
    {74, {1, 4, 4}},
    {75, {1, 1, 1, 1, 2, 2, 1, 1}},
    {76, {1, 1, 2, 1, 1, 4}},
    {77, {1, 1, 2, 2, 1}},
    {78, {1, 1, 1, 1, 1, 1, 1, 1, 2}},
    {81, {1, 1, 4, 4}},
    {82, {1}},
    {85, {1, 1}},
    {86, {1, 2, 3}},
    {91, {1, 1, 1, 1}},
    {92, {}},
};
constexpr uint32_t k_rows = sizeof(bt2wlan_gpm_indx) / sizeof(bt2wlan_gpm_indx[0]);

/* The row of an opcode: opcodes 93 to 99 share opcode 0's, 100 shares 5's. */
uint32_t row_of(uint32_t opcode)
{
    if (opcode >= 93 && opcode <= 99)
        opcode = 0;
    else if (opcode == 100)
        opcode = 5;
    for (uint32_t r = 1; r < k_rows; r++)
        if (bt2wlan_gpm_indx[r].op == opcode)
            return r;
    return WAL_COEX_GPM_ROW_NONE;
}

uint32_t rd(const uint8_t *p, uint32_t n)
{
    uint32_t v = 0;
    for (uint32_t k = 0; k < n; k++)
        v |= (uint32_t)p[k] << (8 * k);
    return v;
}

uint32_t mac_bit(void)
{
    const uint32_t m = wal_coex_mac();
    return m < 32 ? 1u << m : 0u;
}

/* A remote id of the map's range with its local link (14 / 10 otherwise). */
int32_t remote_check(uint32_t remote, uint32_t err)
{
    const wal_coex_bt_dev *bt = wal_coex_bt_dev_get();
    if (bt == nullptr || remote >= bt->remote_cap || remote >= WAL_COEX_BT_REMOTE_IDS) {
        wal_coex_err_set(WAL_COEX_ACC_BT, err);
        return WAL_COEX_STATUS_REMOTE_RANGE;
    }
    if (wal_coex_bt_le_of(remote) == nullptr) {
        wal_coex_err_set(WAL_COEX_ACC_BT, err);
        return WAL_COEX_STATUS_NO_LINK;
    }
    return 0;
}

void dbg_time(wal_coex_bt_dbg *d) { d->last_us = (uint32_t)plat_get_time_us(); }

int32_t dispatch(const uint8_t *m, bool was_enabled)
{
    const uint32_t op = m[MCI_GPM_OPCODE_OFF];
    wal_coex_bt_dev *bt = wal_coex_bt_dev_get();
    wal_mci_gpm_ctx *g = wal_mci_gpm_ctx_get();
    wal_coex_dev *d = wal_coex_dev_get();
    wal_coex_bt_dbg *dbg = wal_coex_bt_dbg_get();
    if (bt == nullptr || g == nullptr || d == nullptr || dbg == nullptr)
        return 0;
    switch (op) {
    case 0:
        if (was_enabled)
            wal_coex_bt_state_reset();
        wal_mci_version_store(m[6], m[7]);
        wal_mci_send_version_resp(m[6], m[7]);
        if ((m[8] & WAL_COEX_CAP_REQ) != 0)
            wal_mci_caps_send();
        return 0;
    case 1:
        g->pending_msg_ack_bm &= ~WAL_MCI_PEND_VERSION_QUERY;
        if ((m[8] & WAL_COEX_CAP_REQ) != 0)
            wal_mci_caps_send();
        wal_mci_version_store(m[6], m[7]);
        return 0;
    case 2: {
        g->conn_status[4] = d->forced_link != 0 ? 1u : 0u;
        g->conn_status[10] = (uint8_t)((d->run_mode == 3 ? 1u : 0u) | (d->cfg_mode == 1 ? 2u : 0u));
        if (wal_mci_cap_is_common(WAL_MCI_CAP_QUERY_REPLAY)) {
            if ((m[7] & 2u) != 0)
                g->pending_msg_ack_bm &= ~WAL_MCI_PEND_STATUS_QUERY;
            if ((m[7] & 1u) == 0)
                return 0;
        }
        wal_mci_send_wlan_channels(g->channels);
        wal_mci_send_conn_status(g->conn_status);
        wal_mci_send_bt_limit((uint32_t)(int32_t)g->bt_max_tx_power, 1);
        return 0;
    }
    case 5: {
        wal_coex_bt_link r;
        memcpy(&r, m + 4, 12);
        r.listed = 0;
        r.kind = 0;
        g->pending_msg_ack_bm &= ~WAL_MCI_PEND_STATUS_QUERY;
        wal_coex_bt_link_update(&r);
        if (!was_enabled)
            wal_mci_send_version_query();
        return 0;
    }
    case 6: return wal_coex_bt_link_status(m[6], m[7], m[8], m[9]);
    case 18: {
        const int32_t v = (int8_t)m[6];
        if (wal_coex_intvl_get() != nullptr)
            wal_coex_intvl_get()->rssi_min = (int8_t)v;
        bt->rssi_thresh = m[6];
        if (v < WAL_COEX_RSSI_MIN || v > WAL_COEX_RSSI_MAX)
            wal_coex_err_set(WAL_COEX_ACC_BT, WAL_COEX_ERR_RSSI_THRESH);
        return 0;
    }
    case 20: bt->flag20 = 1; return 0;
    case 65: return wal_coex_asd_status_rx(m);
    case 23: return wal_coex_bt_le_link_op(m);
    case 8: wal_coex_bt_sched_activity(m); return 0;
    case 11: wal_coex_bt_activity(m[6], m[7]); return 0;
    case 24: wal_coex_bt_act_bitmap(rd(m + 6, 4)); return 0;
    case 25:
        if (wal_coex_intvl_get() != nullptr)
            wal_coex_intvl_get()->bt_reset_ms = (uint32_t)cmnos_time_ms();
        wal_mci_send_halt_bt_gpm(1);
        wal_coex_bt_state_reset();
        wal_mci_send_halt_bt_gpm(0);
        wal_mci_send_version_query();
        return 0;
    case 26:
        bt->btq_overflow++;
        WLAN_LOG(WAL_COEX_LOG_MODULE, WAL_COEX_LOG_INFO, "WAL_COEX_BTQ: Overflow(%u)", bt->btq_overflow);
        wal_coex_bt_state_reset();
        wal_mci_send_status_query(1, 3);
        return 0;
    case 31: {
        const int32_t s = remote_check(m[6], WAL_COEX_ERR_LE_HOLD);
        if (s != 0)
            return s;
        wal_coex_bt_le_of(m[6])->hold = m[7];
        if (m[7] != 0)
            bt->hold_counter = (uint8_t)(bt->hold_counter + WAL_COEX_HOLD_STEP);
        WAL_COEX_MNGR(1, 10, mac_bit());
        return 0;
    }
    case 40: WAL_COEX_LE_LR(m); return 0;
    case 47: wal_coex_err_set(WAL_COEX_ACC_BT, WAL_COEX_ERR_OP47); return -1;
    case 48: wal_coex_err_set(WAL_COEX_ACC_BT, WAL_COEX_ERR_OP48); return -1;
    case 49: wal_coex_err_set(WAL_COEX_ACC_BT, WAL_COEX_ERR_OP49); return -1;
    case 51: {
        const int32_t s = remote_check(m[6], WAL_COEX_ERR_LE_LEVEL);
        if (s != 0)
            return s;
        wal_coex_le_rec *le = wal_coex_bt_le_of(m[6]);
        if (le->level != m[7]) {
            le->level = m[7];
            WAL_COEX_MNGR(1, 38, mac_bit());
        }
        return 0;
    }
    case 58: {
        const int32_t s = remote_check(m[6], WAL_COEX_ERR_LE_CLASS);
        if (s != 0)
            return s;
        if (m[9] != 0)
            wal_coex_bt_le_of(m[6])->ivl_class = m[9];
        return 0;
    }
    case 60:
        if (wal_mci_caps_rx(m + 6) != 0) {
            wal_coex_err_set(WAL_COEX_ACC_BT, WAL_COEX_ERR_CAPS);
            return -1;
        }
        return 0;
    case 67:
        if (wal_coex_le_adv_duty() != 0 && wal_coex_policy_get() != nullptr)
            plat_timer_arm(&wal_coex_policy_get()->adv_rx_timer, d->le_timer_us, 0);
        if (wal_coex_le_adv_duty() != 0 && (bt->le_mode == 1 || bt->le_mode == 2))
            bt->le_adv_flag = 1;
        return 0;
    case 71:
    case 73: {
        uint32_t *w = op == 71 ? dbg->w71 : dbg->w73;
        dbg_time(dbg);
        w[0] = rd(m + 8, 4);
        w[1] = rd(m + 12, 4);
        return 0;
    }
    case 72:
        dbg_time(dbg);
        dbg->b72 = m[6];
        dbg->w72[0] = rd(m + 8, 4);
        dbg->w72[1] = rd(m + 12, 4);
        return 0;
    case 74:
        dbg_time(dbg);
        dbg->crash_reason = m[6];
        dbg->w74[0] = rd(m + 8, 4);
        dbg->w74[1] = rd(m + 12, 4);
        if (m[6] == WAL_COEX_CRASH_REASON_LOG) {
            WLAN_LOG(WAL_COEX_LOG_MODULE,
                     WAL_COEX_LOG_INFO,
                     "WAL_COEX_GPM_RECV: Crash Info GPM crash with reason (%x)",
                     (uint32_t)m[6]);
            cmnos_error_trace_record();
        }
        return 0;
    case 81:
        memcpy(dbg->assert_rec, m + 4, sizeof(dbg->assert_rec));
        if (m[6] == 1)
            cmnos_error_trace_record();
        return 0;
    default: return 0;
    }
}

}  // namespace

uint32_t wal_coex_gpm_field_get(const uint8_t *msg, uint32_t opcode, uint32_t n)
{
    const uint32_t r = row_of(opcode);
    if (msg == nullptr || r == WAL_COEX_GPM_ROW_NONE || n >= WAL_COEX_GPM_FIELDS)
        return 0;
    const uint8_t *w = bt2wlan_gpm_indx[r].w;
    if (w[n] == 0)
        return 0;
    uint32_t off = 0;
    for (uint32_t i = 0; i < n && w[i] != 0; i++)
        off += w[i];
    const uint32_t width = w[n] < 4 ? w[n] : 4u;
    if (MCI_GPM_PAYLOAD_OFF + off + width > WAL_COEX_GPM_BYTES)
        return 0;
    return rd(msg + MCI_GPM_PAYLOAD_OFF + off, width);
}

void WAL_COEX_GPM_RECV(const uint8_t *m, uint32_t zero)
{
    (void)zero;
    const uint32_t type = m[MCI_GPM_TYPE_OFF], op = m[MCI_GPM_OPCODE_OFF];
    const uint32_t timer = (uint32_t)plat_get_time_us();
    if (type == MCI_GPM_TYPE_COEX) {
        if (row_of(op) == WAL_COEX_GPM_ROW_NONE) {
            WLAN_LOG(WAL_COEX_LOG_MODULE,
                     WAL_COEX_LOG_INFO,
                     "WAL_COEX_GPM_RECV: Subtype[0x%x] is not present in bt2wlan_gpm_indx entries or field "
                     "index[%d] exceeding",
                     op,
                     0u);
            return;
        }
        uint32_t f[WAL_COEX_GPM_FIELDS];
        for (uint32_t i = 0; i < WAL_COEX_GPM_FIELDS; i++)
            f[i] = wal_coex_gpm_field_get(m, op, i);
        WLAN_LOG(WAL_COEX_LOG_MODULE,
                 WAL_COEX_LOG_INFO,
                 "WAL_COEX_GPM_RECV: subtype[0x%x] timer(%u) F1(0x%lx) F2(0x%lx) F3(0x%lx) F4(0x%lx) F5(0x%lx) "
                 "F6(0x%lx)",
                 op,
                 timer,
                 f[0],
                 f[1],
                 f[2],
                 f[3],
                 f[4],
                 f[5]);
        WLAN_LOG(WAL_COEX_LOG_MODULE,
                 WAL_COEX_LOG_INFO,
                 "WAL_COEX_GPM_RECV: subtype[0x%x] F7(0x%lx) F8(0x%lx) F9(0x%lx) F10(0x%lx)",
                 op,
                 f[6],
                 f[7],
                 f[8],
                 f[9]);
    } else if (type <= 2 || type == 7) {
        WLAN_LOG(WAL_COEX_LOG_MODULE,
                 WAL_COEX_LOG_INFO,
                 "WAL_COEX_GPM_RECV: type[0x%x] timer[%u]: [CAL GPM] seq[0x%x] cal_state[0x%x] mci_state[0x%x] "
                 "wbtime(0x%x)",
                 type,
                 timer,
                 (uint32_t)m[6],
                 (uint32_t)m[7],
                 (uint32_t)m[8],
                 rd(m + 12, 4));
    } else {
        WLAN_LOG(WAL_COEX_LOG_MODULE,
                 WAL_COEX_LOG_INFO,
                 "COEX_INVALID_GPM: type[0x%x] subtype[0x%x] timer[%u] : [Unknown GPM type subtype]",
                 type,
                 op,
                 timer);
    }
}

void WAL_COEX_PROC_GPM(const uint8_t *m)
{
    if (m == nullptr || wal_coex_dev_get() == nullptr)
        return;
    const bool enabled = whal_coex_log_enable_get() != 0;
    const uint32_t mac = wal_coex_mac();
    WAL_COEX_GPM_RECV(m, 0);
    if (mac == 0)
        wal_coex_gpm_pktlog(m);
    const uint32_t type = m[MCI_GPM_TYPE_OFF], op = m[MCI_GPM_OPCODE_OFF];
    if (!enabled) {
        const bool wakes = type == 0 || type == 7 || (type == MCI_GPM_TYPE_COEX && op == 0);
        if (!wal_coex_bt_any_active() && !wakes)
            return;
        wal_coex_bt_on();
        if (wal_coex_bt_dev_get() != nullptr && wal_coex_bt_dev_get()->rssi_thresh == WAL_COEX_RSSI_UNKNOWN)
            wal_mci_send_rxss_query();
        wal_mci_send_prio_config(8, 0);
        if (whal_coex_log_enable_get() && wal_coex_dev_get()->forced_link != 0)
            WAL_COEX_SLEEP(1, mac, 14, 31);
    }
    if (type <= 2 || type == 7)
        COEX_RX_MCI_GPM_BT_CAL_MSG(type);
    if (type == MCI_GPM_TYPE_COEX) {
        const int32_t status = dispatch(m, enabled);
        if (status != 0) {
            const uint32_t err = wal_coex_err_take(WAL_COEX_ACC_BT, 0);
            const uint32_t warn = wal_coex_err_take(WAL_COEX_ACC_BT, 1);
            WLAN_LOG(WAL_COEX_LOG_MODULE,
                     WAL_COEX_LOG_INFO,
                     "WAL_COEX_PROC_GPM: Error(0x%x) Warn(0x%x) status(%d) type(%u) subtype(%u)",
                     err,
                     warn,
                     (uint32_t)status,
                     type,
                     op);
        }
    }
}

void wal_coex_gpm_rx_cb(const uint8_t *entry)
{
    if (entry == nullptr)
        return;
    uint8_t m[WAL_COEX_GPM_BYTES];
    memcpy(m, entry, sizeof(m));
    WAL_COEX_PROC_GPM(m);
}
