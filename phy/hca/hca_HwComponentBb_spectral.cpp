/*
 * The baseband's spectral sub-component (hca_HwComponentBb.h).
 *
 * The scan's hardware operations bind the PHY handle of their first
 * argument word and run one PHY device operation: 143 starts, 142 stops
 * the capture, 141 reads or writes the scan configuration, 140 reads the
 * scan status, 139 switches the scan control.  The drains move spectral
 * reports from the PCSS report rings (5 and 7) through the baseband's
 * pcssIf commands into the capture buffer: each ring element carries the
 * bus address of one report buffer in its low 32 bits.  An element whose
 * address translates to no region is skipped, and no report is copied
 * past the capture buffer's end; the elements read are released in every
 * case.  A word that names no PHY context of this image reaches no
 * hardware and answers 0.  Called on the PHY/RF thread; no lock.
 */
#include <cstring>

#include "phy/hca_HwComponentBb.h"
#include "phy/hca_HwComponent_hwsIf.h"
#include "phy/pcss/phyrf_pcss_ipc.h"
#include "phy/phydev.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_init.h"
#include "platform/mem/platform_allocram.h"
#include "platform/platform_init.h"

namespace {

constexpr uint32_t k_api_switch = 139, k_api_status = 140, k_api_cfg = 141, k_api_stop = 142, k_api_start = 143;
/* The scan status byte of operation 140's answer. */
constexpr uint32_t k_status_at = 41, k_answer_bytes = 64;
/* The configuration record of operation 141: byte 1 selects the read. */
constexpr uint32_t k_cfg_bytes = 64, k_cfg_read_at = 1, k_switch_at = 2;
constexpr uint32_t k_ring_a = 5, k_ring_b = 7, k_ring_burst = 16;
/* Rings whose pending reports a stop releases. */
constexpr uint32_t k_stop_rings[3] = {5, 6, 7};
constexpr uint32_t k_ftm_mode = 1, k_split_mode = 5;

hcaSpectralCapture g_cap;

uint32_t run(phyrf_phy_ctx *h, uint32_t api, void *rec, void *out)
{
    hwsBind(h, 1);
    return phyDevApiCall(phyDevGetGlobalInput(), rec, out, api);
}

uint32_t pcss(uint32_t id, uint32_t w0, uint32_t w1, uint32_t w2)
{
    uint32_t w[3] = {w0, w1, w2};
    return hcaBbSend(id, w, 3);
}

/* Reads up to max elements of ring (all pending ones for max 0): the
 * address of the first, *count the number. */
uint32_t read_elems(phyrf_phy_ctx *h, uint32_t ring, uint32_t max, uint32_t *count)
{
    *count = max != 0 ? max : phyrf_pcss_ipc_cfg_count(ring) + 1u;
    const uint32_t e = pcss(0x1107, hcaPtrWord(h), ring, hcaPtrWord(count));
    if (e == HCA_CMD_UNKNOWN || e == 0)
        *count = 0;
    return *count != 0 ? e : 0u;
}

/* Copies the report of one element to the cursor; false when the buffer
 * has no room left. */
bool copy_report(uint64_t elem)
{
    const uint32_t v = platform_phys_to_virt(elem & 0xFFFFFFFFu);
    if (v == PLAT_PHYS_TO_VIRT_NONE || v == 0) {
        g_cap.skipped++;
        return true;
    }
    if (g_cap.buf == nullptr)
        return true;
    if (g_cap.cursor > g_cap.bytes || g_cap.bytes - g_cap.cursor < HCA_PCSS_BUF_BYTES)
        return false;
    memcpy(g_cap.buf + g_cap.cursor, reinterpret_cast<const void *>((uintptr_t)v), HCA_PCSS_BUF_BYTES);
    g_cap.cursor += HCA_PCSS_BUF_BYTES;
    g_cap.reports++;
    return true;
}

/* Drains ring while its flag is set: the reports copied. */
uint32_t drain(phyrf_phy_ctx *h, uint32_t ring, bool running)
{
    if (!running || g_cap.reports == 0)
        g_cap.cursor = 0;
    const uint32_t before = g_cap.reports;
    bool room = true;
    /* A flag that the PCSS raises again at once ends the drain after as
     * many rounds as the ring has elements. */
    for (uint32_t round = 0; round <= phyrf_pcss_ipc_cfg_count(ring); round++) {
        const uint32_t flag = pcss(0x110A, hcaPtrWord(h), ring, 0);
        if (flag == 0 || flag == HCA_CMD_UNKNOWN)
            break;
        (void)pcss(0x110B, hcaPtrWord(h), ring, 0);
        uint32_t count = 0;
        const uint32_t e = read_elems(h, ring, ring == k_ring_b ? 0u : k_ring_burst, &count);
        for (uint32_t i = 0; i < count && room; i++)
            room = copy_report(phyrf_pcss_ipc_elem_get(e + 8u * i));
        if (count != 0)
            (void)pcss(0x1109, hcaPtrWord(h), ring, count);
    }
    return g_cap.reports - before;
}

/* 0xB0E (handle, arg, width, centre, mode, out). */
uint32_t span(const phyrf_phy_ctx *h, const uint32_t *a)
{
    hcaSpectralSpan *out = hcaWordPtr<hcaSpectralSpan>(a[5]);
    const uint32_t width = a[2], centre = a[3], mode = a[4];
    if (out == nullptr || a[1] != 0 || width == 0 || centre == 0)
        return 0;
    if (mode > 1) {
        out->lo = out->hi = 0;
        return 0;
    }
    const bool split = phyrf_ModeIndex() == k_split_mode;
    if ((mode == 1 && split && h->phy_id == 1) || (mode == 0 && !(split && h->phy_id != 0))) {
        out->lo = centre - width / 2;
        out->hi = centre + width / 2;
    }
    return out->lo != 0 && out->hi != 0 ? 1u : 0u;
}

}  // namespace

void hcaBbSpectralCaptureSet(uint8_t *buf, uint32_t bytes)
{
    g_cap = hcaSpectralCapture{};
    g_cap.buf = buf;
    g_cap.bytes = buf != nullptr ? bytes : 0u;
}

const hcaSpectralCapture *hcaBbSpectralCaptureGet(void) { return &g_cap; }

uint32_t HcaHwComponentBbBase_spectral::op(uint32_t n, const uint32_t *a, uint32_t nargs, hcaCmdFrame *frame)
{
    (void)n;
    (void)nargs;
    if (frame == nullptr)
        return HCA_CMD_UNKNOWN;
    const uint32_t id = frame->cmdId;
    if (id == 0xB0B || id == 0xB0C || id == 0xB0D)
        return 0;
    phyrf_phy_ctx *h = hcaBbPhyOfWord(a[0]);
    if (h == nullptr)
        return 0;
    uint8_t rec[k_cfg_bytes] = {};
    uint8_t answer[k_answer_bytes] = {};
    switch (id) {
    case 0xB00:
        rec[0] = (uint8_t)a[1];
        rec[1] = platform_get_fw_mode() == k_ftm_mode ? 1u : 0u;
        return run(h, k_api_start, rec, nullptr);
    case 0xB01: rec[0] = (uint8_t)a[1]; return run(h, k_api_stop, rec, nullptr);
    case 0xB02:
    case 0xB03: {
        uint8_t *caller = hcaWordPtr<uint8_t>(a[1]);
        if (caller == nullptr)
            return 0;
        if (id == 0xB02) {
            rec[k_cfg_read_at] = 1;
            return run(h, k_api_cfg, rec, caller);
        }
        memcpy(rec, caller, k_cfg_bytes);
        rec[k_cfg_read_at] = 0;
        return run(h, k_api_cfg, rec, nullptr);
    }
    case 0xB04:
    case 0xB07:
        rec[0] = (uint8_t)a[1];
        (void)run(h, k_api_status, rec, answer);
        return answer[k_status_at] == 1 ? 1u : 0u;
    case 0xB05:
        for (uint32_t ring : k_stop_rings) {
            uint32_t count = 0;
            (void)read_elems(h, ring, 0, &count);
            if (count != 0)
                (void)pcss(0x1109, hcaPtrWord(h), ring, count);
        }
        rec[0] = (uint8_t)a[1];
        rec[k_switch_at] = 0; /* the stop */
        return run(h, k_api_switch, rec, nullptr);
    case 0xB06:
        rec[0] = (uint8_t)a[1];
        rec[k_switch_at] = (uint8_t)a[1];
        return run(h, k_api_switch, rec, nullptr);
    case 0xB08: return drain(h, k_ring_a, true);
    case 0xB09: return drain(h, k_ring_a, false);
    case 0xB0A: return drain(h, k_ring_b, false);
    case 0xB0E: return span(h, a);
    default: return 0; /* 0xB0F and 0xB10: this chip keeps no default records */
    }
}
