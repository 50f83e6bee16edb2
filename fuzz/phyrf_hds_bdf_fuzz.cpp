// libFuzzer target: what reaches the settings engine and the board-data
// merge from the host: the PHY debug command's words (any count, any
// sub-command, profile, position and setting id), followed by runs of
// profiles that the edits change; and a board data and calibration data
// image pair with any stored sizes, band masks and contents, merged and
// then checked.
//
// Input: byte 0 the number of debug commands (low 3 bits), each as a word
// count byte (low 3 bits) and that many 16-bit little-endian words (word
// 0 forced to 121 when the count byte's bit 7 is set); then two 32-bit
// stored sizes (bits 0-17 taken), two band masks, and the image contents
// repeated.  The engine and the merge must never read or write past a
// table or an image; ASan and UBSan make any of these a finding.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "phy/phyrf_attach_ctx.h"
#include "phy/phyrf_caldb.h"
#include "phy/phyrf_debug.h"
#include "phy/phyrf_hds_engine.h"
#include "tests/support/hca_rig.h"

namespace {

struct reader {
    const uint8_t *d;
    size_t n, at = 0;
    uint32_t u8() { return at < n ? d[at++] : 0u; }
    uint32_t u16() { return u8() | (u8() << 8); }
    uint32_t u32() { return u16() | (u16() << 16); }
};

uint32_t counting_op(phyrf_phy_ctx *, phyInput *) { return 1; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    reader r{data, size};
    hca_rig::components_lay();
    phyrf_hds_editor_forget();
    phyrf_hds_Attach();
    static const uint8_t list[] = {1, 2, 3, 0xFF};
    for (uint32_t s : {1u, 2u, 3u, 7u, 182u})
        phyrf_hds_hdtSettings[s].handler = reinterpret_cast<void *>(&counting_op);
    for (uint32_t p = 0; p < HDS_NUM_HDT_PROFILES; p++)
        phyrf_hds_hdtProfiles[p].sequence = list;
    const uint32_t cmds = r.u8() & 7u;
    for (uint32_t c = 0; c < cmds; c++) {
        const uint32_t head = r.u8();
        std::vector<uint32_t> w(head & 7u);
        for (uint32_t &x : w)
            x = r.u16();
        if ((head & 0x80u) != 0 && !w.empty())
            w[0] = 121;
        phyrf_debug_HalphyDebugDispatch((uint32_t)w.size(), w.empty() ? nullptr : w.data());
        phyrf_hds_SetContext(r.u8(), 0, 2437, 1, 0);
        (void)phyrf_hds_RunSequence(phyrf_GetPhyCtx(0));
    }
    const uint32_t bdf_len = r.u32() & 0x3FFFFu, cal_len = r.u32() & 0x3FFFFu;
    const uint8_t bdf_mask = (uint8_t)r.u8(), cal_mask = (uint8_t)r.u8();
    std::vector<uint8_t> bdf(bdf_len), cal(cal_len);
    const size_t body = size - (r.at < size ? r.at : size);
    for (size_t i = 0; i < bdf_len; i++)
        bdf[i] = body != 0 ? data[r.at + i % body] : 0;
    for (size_t i = 0; i < cal_len; i++)
        cal[i] = body != 0 ? data[r.at + (i * 7) % body] : 0;
    if (bdf_len > PHYRF_BDF_CONFIG_OFFSET)
        bdf[PHYRF_BDF_CONFIG_OFFSET] = bdf_mask;
    if (cal_len > PHYRF_BDF_CONFIG_OFFSET)
        cal[PHYRF_BDF_CONFIG_OFFSET] = cal_mask;
    /* A calibration image that checks reaches the copies. */
    if ((cal_mask & 0x80u) != 0)
        phyrf_bdf_SetChecksum(
            cal.data(),
            cal_len < phyrf_bdf_LengthFromBandMask(cal_mask) ? cal_len : phyrf_bdf_LengthFromBandMask(cal_mask));
    (void)MergeBDF(bdf_len != 0 ? bdf.data() : nullptr, bdf_len, cal_len != 0 ? cal.data() : nullptr, cal_len);
    (void)phyrf_bdf_VerifyChecksum(bdf.data(), bdf_len, nullptr);
    return 0;
}
