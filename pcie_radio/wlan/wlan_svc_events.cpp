/*
 * The service-ready events of the PCIe-radio image (see
 * wlan_svc_events.h).
 */
#include "pcie_radio/wlan/wlan_svc_events.h"

#include <cstring>

#include "pcie_radio/phyrf/ftm_if.h"
#include "pcie_radio/platform/cmnos/cmnos_assert.h"
#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "pcie_radio/platform/wmi/wmi_pcie.h"
#include "pcie_radio/wlan/wlan_dev.h"
#include "types/le_bytes.h"

using le::rd32;
using le::wr32;

namespace {

// Builds the four service-ready events as sequences of tagged records and sends them. A sender
// works out its length first, takes an event buffer of that size and lets a writer append headers,
// words and zero runs; the byte count sent is the writer's final position. The plain events are
// written into the event's own data, while the first extension is written into the device's
// extension buffer and attached to the event. The writer has no bound of its own, so a changed
// record needs its length sum changed with it.
constexpr uint32_t k_cls = 3;
constexpr uint32_t k_array = 0x12;

struct writer {
    uint8_t *p;
    uint32_t at;
    void word(uint32_t v)
    {
        wr32(p + at, v);
        at += 4;
    }
    // The tag fills the upper half word and the byte length of what follows the lower: hdr(0x22F,
    // 20) writes 0x022F0014. A longer length is cut to 16 bits.
    void hdr(uint32_t tag, uint32_t len) { word(tag << 16 | (len & 0xFFFFu)); }
    void zeros(uint32_t n)
    {
        memset(p + at, 0, n);
        at += n;
    }
};

// The buffer is cleared here, so words a sender skips over reach the host as zero.
wmi_evt_desc *alloc(uint32_t len)
{
    wmi_evt_desc *ev = _WMI_AllocEvent_Ext(k_cls, len);
    if (ev == nullptr)
        cmnos_error_trace_record();
    else
        memset(ev->data, 0, len);
    return ev;
}

// Counts the modes with a non-empty MAC mask. The extension event skips modes by the same test; if
// the two differed, the array header would not match the records written.
uint32_t used_modes(const wlan_dev *d)
{
    uint32_t m = 0;
    for (const wal_phy_hw_mode &hm : d->phy_caps->hw_modes)
        m += hm.mac_mask != 0 ? 1 : 0;
    return m;
}

void cap_rec(writer &w, const wlan_mac_cap_rec &r)
{
    const uint32_t start = w.at;
    w.hdr(0x210, WLAN_SVC_EXT_REC_BYTES);
    w.word(r.hw_mode_id);
    w.word(r.pdev_id);
    w.word(r.phy_id);
    w.word(r.bands);
    for (const auto &g : r.grp) {
        w.word(g.max_bw);
        for (uint32_t c : g.cap)
            w.word(c);
        w.word(g.tx_chainmask);
        w.word(g.rx_chainmask);
        w.word(g.he_phy);
    }
    for (const auto &pp : r.ppet) {
        memcpy(w.p + w.at, pp, sizeof pp);
        w.at += sizeof pp;
    }
    w.word(r.id_word);
    w.word(r.global_byte);
    // Pads the record to its fixed size: 4 header bytes plus 236. The fields above must not exceed
    // that, since the unsigned difference would wrap to a huge count.
    w.zeros(start + 4 + WLAN_SVC_EXT_REC_BYTES - w.at);
}

}  // namespace

bool wlan_wmi_service_available_event(wlan_dev *d)
{
    // The 20 bytes are the word 128 plus svc_ext1, which therefore has to hold four words;
    // svc_ext2 and svc_ext3 together have to make up the 32.
    const uint32_t len = 4 + 20 + 4 + 32;
    wmi_evt_desc *ev = alloc(len);
    if (ev == nullptr)
        return false;
    writer w = {ev->data, 0};
    w.hdr(0x22F, 20);
    w.word(128);
    for (uint32_t v : d->svc_ext1)
        w.word(v);
    w.hdr(0x10, 32);
    for (uint32_t v : d->svc_ext2)
        w.word(v);
    for (uint32_t v : d->svc_ext3)
        w.word(v);
    wmi_event_send(ev, WMI_PCIE_EVT_SVC_AVAILABLE, w.at);
    return true;
}

bool wlan_bdf_version_event(wlan_dev *d)
{
    const uint32_t len = 4 + 128 + 4 + 4 + 128 + 4;
    wmi_evt_desc *ev = alloc(len);
    if (ev == nullptr)
        return false;
    writer w = {ev->data, 0};
    uint32_t second = 0;
    const uint32_t version = phyrf_get_fw_version_info(&second);
    // The board data supplies the first two words; customer, project and revision are logged and
    // sent as 0.
    const uint32_t bdf[5] = {d->ident[0], d->ident[1], 0, 0, 0};
    PCIE_LOG(19,
             1,
             "bdf_version = %x ref_design_id=%x, customer_id=%x, project_id=%x, board_data_rev=%x",
             bdf[0],
             bdf[1],
             bdf[2],
             bdf[3],
             bdf[4]);
    w.hdr(0x20, 128);
    // The version record is filled by offset from here, not word by word, so the writer is moved
    // past its 128 bytes by hand afterwards.
    const uint32_t v = w.at;
    wr32(w.p + v + 0x00, version);
    wr32(w.p + v + 0x04, second);
    wr32(w.p + v + 0x1C, d->band_bits);
    wr32(w.p + v + 0x24, d->phy_count);
    for (uint32_t k = 0; k < 3; k++)
        wr32(w.p + v + 0x28 + 4 * k, d->caps[k]);
    wr32(w.p + v + 0x48, 0); /* capability records: none in this event */
    for (uint32_t k = 0; k < 5; k++)
        wr32(w.p + v + 0x54 + 4 * k, bdf[k]);
    w.at += 128;
    w.hdr(0x21, 0);
    w.hdr(0x10, 128);
    for (uint32_t x : d->svc_legacy)
        w.word(x);
    w.hdr(k_array, 0);
    wmi_event_send(ev, WMI_PCIE_EVT_SVC_READY, w.at);
    return true;
}

bool wmi_service_ready_ext_event(wlan_dev *d)
{
    if (d->ext_svc_buf == nullptr)
        return false;
    const uint32_t m = used_modes(d), p = d->cap_rec_count, q = d->phy_count;
    const uint32_t len = 136 + 16 * m + (4 + WLAN_SVC_EXT_REC_BYTES) * p + 44 * q;
    // Two limits apply: the general event size, and the extension buffer less the 12 bytes left
    // free ahead of the payload. One mode, one record and one PHY need 136 + 16 + 240 + 44 = 436
    // bytes.
    if (len > WMI_PCIE_GENERAL || len + 12 > WLAN_DEV_EXT_BUF_BYTES) {
        cmnos_error_trace_record();
        return false;
    }
    wmi_evt_desc *ev = _WMI_AllocEvent_Ext(0, len);
    if (ev == nullptr) {
        cmnos_error_trace_record();
        return false;
    }
    uint8_t *data = d->ext_svc_buf + 12;
    memset(data, 0, len);
    wmi_evt_set_ext(ev, data, nullptr, nullptr);
    writer w = {data, 0};
    w.hdr(0x1AC, 76);
    w.zeros(76);
    w.hdr(0x212, 8);
    w.word(m);
    w.word(0);
    w.hdr(k_array, 16 * m);
    for (const wal_phy_hw_mode &hm : d->phy_caps->hw_modes) {
        if (hm.mac_mask == 0)
            continue;
        w.hdr(0x211, 12);
        w.word(hm.id);
        w.word(hm.mac_mask);
        w.word(0);
    }
    w.hdr(k_array, (4 + WLAN_SVC_EXT_REC_BYTES) * p);
    for (uint32_t i = 0; i < p; i++)
        cap_rec(w, d->cap_recs[i]);
    w.hdr(0x214, 4);
    w.word(q);
    w.hdr(k_array, 44 * q);
    for (uint32_t i = 0; i < q; i++) {
        // 4 header bytes, the index and 36 zero bytes make the 44 counted per PHY.
        w.hdr(0x213, 40);
        w.word(i);
        w.zeros(36);
    }
    w.hdr(k_array, 0);
    w.hdr(k_array, 0);
    w.hdr(0x2BC, 4);
    w.word(0);
    w.hdr(k_array, 0);
    wmi_event_send(ev, WMI_PCIE_EVT_SVC_READY_EXT, w.at);
    return true;
}

bool wmi_service_ready_ext2_event(wlan_dev *d)
{
    // Sum of the fixed layout below: 80 + 12 + 12 + 4 + 36 + 16 + 36 bytes.
    const uint32_t len = 196;
    wmi_evt_desc *ev = alloc(len);
    if (ev == nullptr)
        return false;
    writer w = {ev->data, 0};
    w.hdr(0x334, 76);
    w.zeros(76);
    w.hdr(k_array, 0); /* DMA rings */
    w.hdr(k_array, 0); /* per-PHY extended capabilities */
    w.hdr(k_array, 0); /* frequency ranges */
    w.hdr(0x387, 8);
    w.zeros(8);
    w.hdr(k_array, 0);
    for (uint32_t tag : {0x3FAu, 0x400u, 0x402u}) {
        w.hdr(tag, 8);
        w.zeros(8);
    }
    w.hdr(0x412, 12);
    w.word(d->ident[0]);
    w.zeros(8);
    w.hdr(0x15, 8);
    w.zeros(8);
    w.hdr(0x47B, 8);
    w.zeros(8);
    w.hdr(0x4B2, 8);
    w.zeros(8);
    wmi_event_send(ev, WMI_PCIE_EVT_SVC_READY_EXT2, w.at);
    return true;
}
