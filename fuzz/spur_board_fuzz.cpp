// libFuzzer target: the board's spur tables as the baseband's spur
// mitigation reads them from the host-downloaded board data, in either
// format, with any entries, offsets, kinds, width codes and configuration
// words, for any channel: the apply (command 0xF00, which programs the
// notches and the spur tone through API 337) and the near-channel answer.
//
// Input: byte 0 bit 0 the new format, bit 1 the validation switch, bit 2
// the board's disable flag; bytes 1-6 the channel's frequency, first and
// second segment centre (16-bit); byte 7 the channel's phy mode and byte 8
// its flags; byte 9 the record's width code for the near answer; the rest
// fills the entry and configuration tables (repeated), with each entry's
// frequency drawn near the channel's centre so that entries match.  No
// table may be read past its end; an applied old-format entry under
// validation lies within the widest channel's offset limit; the answers
// are 0 or 1.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/phy_fuzz_rig.h"
#include "hw/hw_model.h"
#include "hw/hw_phy_regs.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/hca_spurmit.h"
#include "phy/phydev.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_hca.h"
#include "tests/support/hca_rig.h"

namespace {

constexpr uint32_t OLD_ENTRIES = 80, OLD_ENTRY = 10, OLD_CFG = 16;
constexpr uint32_t NEW_ENTRIES = 60, NEW_ENTRY = 20, NEW_CFG = 44;
constexpr uint32_t OLD_AT_IMAGE = 2028;
/* The widest channel's offset limit, in tenths of MHz. */
constexpr int32_t WIDEST_LIMIT = 1595;

void lay(void)
{
    if (!phy_fuzz_rig::lay_once())
        return;
}

struct filler {
    const uint8_t *d;
    size_t n, at = 0;
    uint8_t next() { return n == 0 ? 0 : d[at++ % n]; }
    void fill(std::vector<uint8_t> &v)
    {
        for (uint8_t &b : v)
            b = next();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    lay();
    if (size < 10)
        return 0;
    const uint8_t flags = data[0];
    const uint16_t mhz = (uint16_t)(data[1] | (data[2] << 8));
    const uint16_t f1 = (uint16_t)(data[3] | (data[4] << 8));
    const uint16_t f2 = (uint16_t)(data[5] | (data[6] << 8));
    filler fill{data + 10, size - 10};

    std::vector<uint8_t> old_e(OLD_ENTRIES * OLD_ENTRY), old_c(OLD_ENTRIES * OLD_CFG);
    std::vector<uint8_t> new_e(NEW_ENTRIES * NEW_ENTRY), new_c(NEW_ENTRIES * NEW_CFG);
    std::vector<uint8_t> image(OLD_AT_IMAGE + OLD_ENTRIES * OLD_ENTRY);
    fill.fill(old_e), fill.fill(old_c), fill.fill(new_e), fill.fill(new_c), fill.fill(image);
    /* Entries near the centre, so that the scans find matches. */
    for (uint32_t i = 0; i < OLD_ENTRIES; i++) {
        phyWr32(&old_e[i * OLD_ENTRY], (uint32_t)f1 + old_e[i * OLD_ENTRY] % 3u - 1u);
        phyWr32(&image[OLD_AT_IMAGE + i * OLD_ENTRY], (uint32_t)f1 + image[OLD_AT_IMAGE + i * OLD_ENTRY] % 3u - 1u);
    }
    for (uint32_t i = 0; i < NEW_ENTRIES; i++) {
        const uint16_t f = (uint16_t)(f1 + new_e[i * NEW_ENTRY] % 3u - 1u);
        new_e[i * NEW_ENTRY] = (uint8_t)f, new_e[i * NEW_ENTRY + 1] = (uint8_t)(f >> 8);
    }

    hca_rig::components_lay();
    phyrf_trx_bdf_fields_clear();
    phyrf_trx_bdf_field_set(HCA_SPUR_KIND_FORMAT, 0, flags & 1u);
    phyrf_trx_bdf_field_set(HCA_SPUR_KIND_VALIDATE, 0, (flags >> 1) & 1u);
    phyrf_trx_bdf_field_set(HCA_SPUR_KIND_DISABLE, 0, (flags >> 2) & 1u);
    phyrf_trx_bdf_field_set(HCA_SPUR_KIND_OLD_ENTRIES, 0, (uint32_t)(uintptr_t)old_e.data());
    phyrf_trx_bdf_field_set(HCA_SPUR_KIND_OLD_CFG, 0, (uint32_t)(uintptr_t)old_c.data());
    for (uint32_t band : {0u, 2u}) {
        phyrf_trx_bdf_field_set(HCA_SPUR_KIND_NEW_ENTRIES, band, (uint32_t)(uintptr_t)new_e.data());
        phyrf_trx_bdf_field_set(HCA_SPUR_KIND_NEW_CFG, band, (uint32_t)(uintptr_t)new_c.data());
    }

    wal_channel &c = phyrf_cs_state_get()->cur_chan;
    const wal_channel saved = c;
    c.mhz = mhz, c.band_center_freq1 = f1, c.band_center_freq2 = f2;
    c.phy_mode = data[7] % 40u;
    c.flags = data[8];
    (void)hcaBbCmd_spurMit_F00(hcaPtrWord(phyrf_GetPhyCtx(0)));
    const uint8_t *rec = hcaSpurRecord();
    if (hcaSpurMitActive > 1)
        abort();
    if (hcaSpurMitActive != 0 && (flags & 1u) == 0 && (flags & 2u) != 0) {
        const int32_t off = (int32_t)phyRd32(rec + 204);
        if (off > WIDEST_LIMIT || off < -WIDEST_LIMIT)
            abort();
    }

    phyInput q{};
    q.bwCode = data[9];
    q.bandCode = data[9] >> 4;
    q.band_center_freq1[0] = (uint8_t)f1, q.band_center_freq1[1] = (uint8_t)(f1 >> 8);
    phyWr32(q.bdfImage, (uint32_t)(uintptr_t)image.data());
    if (hcaSpurNearChannel(&q) > 1)
        abort();
    c = saved;
    phyrf_trx_bdf_fields_clear();
    return 0;
}
