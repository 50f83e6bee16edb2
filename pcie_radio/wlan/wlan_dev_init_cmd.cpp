/*
 * The WMI init processing of the PCIe-radio image (see
 * wlan_dev_init_cmd.h).
 */
#include "pcie_radio/wlan/wlan_dev_init_cmd.h"

#include <cstring>

#include "pcie_radio/phyrf/ftm_if.h"
#include "pcie_radio/platform/cmnos/cmnos_assert.h"
#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "pcie_radio/platform/htt/htt_tgt.h"
#include "pcie_radio/platform/platform_ctx.h"
#include "pcie_radio/platform/wmi/wmi_pcie.h"
#include "pcie_radio/wal/wal_dev_attach.h"
#include "pcie_radio/whal/whal_dev.h"
#include "pcie_radio/wlan/wlan_log_init.h"
#include "pcie_radio/wlan/wlan_resource.h"
#include "types/le_bytes.h"
#include "types/wlan_res_cfg.h"
#include "types/wmi_ready_layout.h"

uint32_t wlan_afc_deployment_status;
wlan_wmi_link_mon wlan_wmi_link_monitor;

using le::rd32;
using le::wr32;

namespace {

constexpr uint32_t k_tag_fixed = 74, k_tag_res = 75, k_tag_hw_mode = 515, k_tag_array = 0x12;
constexpr uint32_t k_ready_cls = 3;
constexpr uint32_t k_msduq_none = 0xFF;

uint32_t bit(uint32_t w, uint32_t b) { return w >> b & 1u; }

void link_mon_a(void) { wlan_wmi_link_monitor.state[0]++; }
void link_mon_b(void) { wlan_wmi_link_monitor.state[1]++; }

/* The copied words, in their field order. */
constexpr uint8_t k_copies[25] = {16, 17, 18, 19, 20, 21, 22, 26, 27, 28, 30, 31, 33,
                                  34, 35, 36, 37, 52, 55, 56, 58, 62, 64, 79, 80};

uint32_t ast_size(uint64_t want)
{
    uint64_t s = 1;
    while (s <= want && s < WLAN_DEV_AST_MAX)
        s <<= 1;
    return (uint32_t)(s < WLAN_DEV_AST_MAX ? s : WLAN_DEV_AST_MAX);
}

}  // namespace

bool wlan_init_cmd_parse(const uint8_t *data, uint32_t len, wlan_init_cmd *out)
{
    memset(out, 0, sizeof *out);
    uint32_t at = 0, arrays = 0;
    while (at < len) {
        if (len - at < 4)
            return false;
        const uint32_t h = rd32(data + at), tag = h >> 16, tlen = h & 0xFFFFu;
        at += 4;
        if (tlen > len - at)
            return false;
        const uint8_t *v = data + at;
        if (tag == k_tag_fixed && tlen >= 4 * (WLAN_INIT_FIXED_PER_PDEV_WORD + 1)) {
            out->per_pdev = rd32(v + 4 * WLAN_INIT_FIXED_PER_PDEV_WORD) & 1u;
        } else if (tag == k_tag_res) {
            out->res = v;
            out->res_len = tlen;
        } else if (tag == k_tag_hw_mode) {
            out->hw_mode = v;
            out->hw_mode_len = tlen;
        } else if (tag == k_tag_array) {
            /* memory chunks (20 bytes each), frequency limits (16), MSDU-queue entries (8) */
            if (arrays == 0) {
                out->chunks = v;
                out->n_chunks = tlen / 20;
            } else if (arrays == 1) {
                out->freq = v;
                out->n_freq = tlen / 16;
            } else if (arrays == 2) {
                out->msduq = v;
                out->n_msduq = tlen / 8;
            }
            arrays++;
        }
        at += tlen;
    }
    return true;
}

uint32_t wlan_resource_config_fill(wlan_dev *dev)
{
    const uint32_t *w = dev->host_res;
    const uint32_t vdevs = w[1];
    if (vdevs == 0 || vdevs > WLAN_DEV_MAX_VDEVS || w[63] > WLAN_DEV_MAX_W63 || w[81] > WLAN_DEV_MAX_W81)
        return WLAN_RES_CFG_INVALID;
    const uint32_t pdevs = dev->pdev_count != 0 ? dev->pdev_count : 1;
    const uint32_t self = vdevs * pdevs;
    const uint32_t cap = platform_get_fw_mode() == 1 ? 10 : 40;
    const uint32_t capped = w[2] < cap ? w[2] : cap;
    const uint32_t tdls = w[31] != 0 ? (w[32] < 3 ? w[32] : 3) : 0;
    const uint32_t peers = capped + self + tdls;
    const uint64_t keys = (uint64_t)w[5] * (vdevs + peers) + 1;
    const uint64_t tids = (uint64_t)w[6] + 2ull * self;
    if (keys > WLAN_RES_MAX_KEYS || tids > WLAN_RES_MAX_TIDS)
        return WLAN_RES_CFG_INVALID;
    wlan_resource_config &c = dev->res;
    memset(&c, 0, sizeof c);
    c.num_vdevs = vdevs;
    c.self_peers = (uint8_t)self;
    c.num_peers = peers;
    c.offload_peers = w[3];
    c.offload_reorder_bufs = w[4];
    c.peer_keys = (uint32_t)keys;
    c.num_tids = (uint32_t)tids;
    c.ast_size = ast_size(2ull * ((uint64_t)peers + w[23]));
    c.ast_skid = w[7];
    c.fixed60 = 60;
    c.fixed8 = 8;
    c.vdev_x12 = 12 * vdevs;
    c.peer_x5 = 5 * peers;
    c.tx_chainmask = w[8];
    c.rx_chainmask = w[9];
    for (uint32_t i = 0; i < 4; i++)
        c.rx_timeout[i] = w[10 + i];
    c.rx_decap_mode = w[14];
    c.scan_max_pending = w[15];
    c.vdev_x2_25 = 2 * vdevs + 25;
    c.wds_entries = w[23];
    for (uint32_t i = 0; i < 25; i++)
        c.copies[i] = w[k_copies[i]];
    c.fixed256 = 256;
    c.tdls_conn = w[32] < 3 ? w[32] : 3;
    c.w65 = (uint8_t)w[65];
    c.w70 = (uint8_t)w[70];
    c.w71 = (uint8_t)w[71];
    c.w72 = (uint8_t)w[72];
    c.w77 = (uint16_t)w[77];
    c.w63 = w[63] != 0 ? w[63] : 3;
    c.w81 = (uint8_t)(w[81] != 0 ? w[81] : 3);
    c.w57 = w[57] == 1 ? 34 : w[57];
    const uint32_t w44 = w[44], w68 = w[68], w69 = w[69];
    c.flags = (w[54] != 0 ? 1u : 0u) | bit(w44, 9) << 1 | bit(w44, 10) << 2 | bit(w44, 12) << 3 | bit(w44, 14) << 4 |
              bit(w44, 15) << 5 | bit(w44, 19) << 6 | bit(w44, 18) << 7 | bit(w44, 20) << 8 | bit(w69, 4) << 14 |
              (w68 >> 4 & 3u) << WLAN_RES_F_HTT_SHIFT | bit(w44, 10) << 20;
    c.fields = (w44 >> 16 & 3u) | (w44 >> 11 & 3u) << 2 | bit(w44, 22) << 4 | bit(w44, 27) << 5 | bit(w44, 21) << 6 |
               (w68 & 7u) << 7 | bit(w68, 9) << 10 | bit(w68, 14) << 11 | bit(w68, 15) << 12 | bit(w68, 17) << 13 |
               bit(w69, 1) << 14;
    const uint32_t afc_param = phyrf_bdf_afc_param();
    c.afc_flags = (uint8_t)(bit(w69, 7) | (afc_param == 1 ? (w69 >> 8 & 3u) << 1 : 0u));
    wlan_afc_deployment_status = bit(w69, 10) | bit(w69, 11);
    PCIE_LOG(18, 1, "AFC: deployment_status %d", wlan_afc_deployment_status);
    phyrf_afc_bdf_read();
    PCIE_LOG(18,
             1,
             "AFC: afc_local_rsvd:%d dis_timer:%d dis_req_id=%d",
             afc_param,
             c.afc_flags >> 1 & 1u,
             c.afc_flags >> 2 & 1u);
    PCIE_LOG(18, 1, "BANG RADAR 320M: Host support : %d ", bit(w69, 13));
    htt_cfg_mode_set(w68 >> 4 & 3u);
    dev->pdevs[0].words[0] = w[24];
    dev->pdevs[0].words[1] = w[25];
    dev->peer_cap = capped;
    dev->extra_peers = 2 * self + capped + tdls;
    dev->vdev_bitmap_words = (vdevs + 31) / 32;
    dev->rx_decap_default = w[14];
    return 0;
}

void wlan_apply_pdev_htt_msdu_mapping(wlan_dev *dev, const uint8_t *entries, uint32_t count, uint32_t per_pdev)
{
    if (!dev->has_default_msduq)
        cmnos_assert_fail("wlan_dev_init_cmd", "wlan_apply_pdev_htt_msdu_mapping", __LINE__);
    const bool host = count != 0 && entries != nullptr;
    const uint32_t n = count < WLAN_MSDUQ_MAX_HOST ? count : WLAN_MSDUQ_MAX_HOST;
    for (uint32_t pd = 0; pd < dev->pdev_count && pd < WLAN_DEV_MAX_PDEVS; pd++) {
        wlan_pdev_msduq &q = dev->pdevs[pd];
        memset(q.to_flowq, k_msduq_none, sizeof q.to_flowq);
        if (host && (per_pdev == 0 || pd == 0)) {
            for (uint32_t i = 0; i < n; i++) {
                const uint32_t e = rd32(entries + 8 * i + 4);
                const uint32_t idx = e & 0xFFu, type = e >> 8 & 0xFFu;
                if (idx > 7 || (type > 7 && type != k_msduq_none) || (e >> 9 & 0x7Fu) == 2)
                    continue;
                q.to_flowq[idx] = (uint8_t)type;
            }
        } else {
            for (uint32_t i = 0; i < WLAN_DEV_MSDUQ; i++)
                if (dev->default_msduq[i] != 5)
                    q.to_flowq[i] = dev->default_msduq[i];
        }
        memset(q.from_flowq, 8, sizeof q.from_flowq);
        for (uint32_t i = 0; i < WLAN_DEV_MSDUQ; i++) {
            const uint8_t t = q.to_flowq[i];
            if (t == k_msduq_none)
                continue;
            if (t > 7)
                cmnos_assert_fail("wlan_dev_init_cmd", "wlan_apply_pdev_htt_msdu_mapping", __LINE__);
            q.from_flowq[t] = (uint8_t)i;
        }
    }
}

bool wlan_ready_event_send(wlan_dev *dev, uint32_t status)
{
    const uint32_t n = dev->mac_count < WAL_PHY_MAX_MACS ? dev->mac_count : WAL_PHY_MAX_MACS;
    const uint32_t len = WMI_READY_BASE_BYTES + 8 * n;
    wmi_evt_desc *ev = _WMI_AllocEvent_Ext(k_ready_cls, len);
    if (ev == nullptr) {
        cmnos_error_trace_record();
        return false;
    }
    uint8_t *p = ev->data;
    memset(p, 0, len);
    const uint8_t *mac = plat_ctx.mac_addr;
    const uint32_t mac_lo = (uint32_t)mac[0] | (uint32_t)mac[1] << 8 | (uint32_t)mac[2] << 16 | (uint32_t)mac[3] << 24;
    const uint32_t mac_hi = (uint32_t)mac[4] | (uint32_t)mac[5] << 8;
    wr32(p, WMI_READY_FIXED_TAG << 16 | WMI_READY_FIXED_LEN);
    wr32(p + WMI_READY_OFF_VERSION0, WMI_READY_VERSION0);
    wr32(p + WMI_READY_OFF_VERSION1, WMI_READY_VERSION1);
    memcpy(p + WMI_READY_OFF_NAMESPACE, WMI_READY_NAMESPACE, sizeof WMI_READY_NAMESPACE - 1);
    wr32(p + WMI_READY_OFF_MAC, mac_lo);
    wr32(p + WMI_READY_OFF_MAC + 4, mac_hi);
    wr32(p + WMI_READY_OFF_STATUS, status);
    wr32(p + WMI_READY_OFF_NUM_MACS, n);
    wr32(p + WMI_READY_OFF_PEERS, dev->peer_cap);
    wr32(p + WMI_READY_OFF_EXTRA_PEERS, dev->extra_peers);
    wr32(p + WMI_READY_OFF_AST, dev->res.ast_size + dev->res.ast_skid - 1);
    wr32(p + WMI_READY_OFF_AST + 12, dev->ident[1]);
    wr32(p + WMI_READY_OFF_AST + 16, dev->res.w81);
    wr32(p + WMI_READY_OFF_ARRAY, WMI_READY_ARRAY_TAG << 16 | 8 * n);
    for (uint32_t i = 0; i < n; i++) {
        /* The MAC of pdev i: the device's address with i added to its last byte. */
        wr32(p + WMI_READY_OFF_ARRAY + 4 + 8 * i, mac_lo);
        wr32(p + WMI_READY_OFF_ARRAY + 8 + 8 * i, (mac_hi & 0xFFu) | (uint32_t)(uint8_t)(mac[5] + i) << 8);
    }
    wmi_event_send(ev, WMI_PCIE_EVT_READY, len);
    return true;
}

void wlan_dev_init_cmd_process(wlan_dev *dev, const wlan_init_cmd *cmd)
{
    if (dev == nullptr || cmd == nullptr || cmd->res == nullptr)
        return;
    memset(dev->host_res, 0, sizeof dev->host_res);
    dev->host_res[0] = k_tag_res << 16 | (cmd->res_len & 0xFFFFu);
    const uint32_t room = WLAN_DEV_HOST_RES_BYTES - 4;
    memcpy(&dev->host_res[1], cmd->res, cmd->res_len < room ? cmd->res_len : room);
    dev->init_count++;
    uint32_t status;
    if (dev->soc_attached) {
        status = dev->init_status;
    } else {
        status = wlan_resource_config_fill(dev);
        if (status == 0) {
            status = wlan_module_init(
                dev, cmd->n_chunks, cmd->chunks, cmd->hw_mode, cmd->hw_mode_len, cmd->n_freq, cmd->freq);
            dev->soc_attached = 1;
            dev->init_status = status;
            wlan_apply_pdev_htt_msdu_mapping(dev, cmd->msduq, cmd->n_msduq, cmd->per_pdev);
            for (uint32_t pd = 0; pd < dev->pdev_count && pd < WLAN_DEV_MAX_PDEVS; pd++) {
                dev->pdevs[pd].reg_loading = 1;
                dev->pdevs[pd].reg_loads++;
                dev->pdevs[pd].reg_loading = 0;
            }
            if (status == 0) {
                const wal_dev_attach_cfg cfg = {dev->pdev_count, whal_default_dev()->base, 0, 1};
                (void)wlan_dev_ready_raise(wal_dev_attach(&cfg));
            }
        }
    }
    (void)wlan_ready_event_send(dev, status);
    if (plat_ctx.plat_state != 5)
        wlan_log_init();
    PCIE_LOG(18, 5, "g_ini_iteminfo is not allocated. No need to print");
    wlan_wmi_link_mon &lm = wlan_wmi_link_monitor;
    memset(&lm, 0, sizeof lm);
    lm.period_a = 2000;
    lm.period_b = 5000;
    lm.on_a = link_mon_a;
    lm.on_b = link_mon_b;
    lm.enabled = 1;
}

int wlan_init_cmd_handler(void *, uint32_t, const uint8_t *data, uint32_t len)
{
    wlan_init_cmd cmd;
    if (!wlan_init_cmd_parse(data, len, &cmd)) {
        PCIE_LOG(18, 4, "WMI init: malformed command of %d bytes", len);
        return 0;
    }
    wlan_dev_init_cmd_process(g_wlan_dev, &cmd);
    return 0;
}
