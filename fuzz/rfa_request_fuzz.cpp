// libFuzzer target: what reaches the RF front end from the factory-test
// path and the host: eFuse read and write requests, and the receive INI
// replacement record.
//
// Input: byte 0 the kind (0 eFuse read, 1 eFuse write, 2 receive INI
// record); the rest is the request or record as it arrives, of any length
// (a request shorter than its header is padded with zeros).  No value may
// crash, overread, write outside the eFuse window or replace the table from
// a record that is not whole and of the known version.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "chips/int/phy.h"
#include "fuzz/phy_fuzz_rig.h"
#include "hw/hw_model.h"
#include "hw/hw_phy_regs.h"
#include "hw/hw_rfa.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "phy/phydev.h"
#include "phy/phyhds_rfa.h"

namespace {

void lay(void)
{
    if (!phy_fuzz_rig::lay_once())
        return;
    hw_rfa::install();
}

phyInput input(void)
{
    phyInput in{};
    in.bandCode = 1;
    in.rxChMask = 3;
    phyWr32(in.phyBase, PHY0_BASE);
    return in;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    lay();
    if (size < 1)
        return 0;
    const uint8_t kind = data[0] % 3;
    std::vector<uint8_t> rec(data + 1, data + size);
    phyInput in = input();
    if (kind == 2) {
        /* The record reaches the common stage as a whole record's bytes
         * (shorter input padded with zeros); the table is replaced exactly
         * when the record is of the known version for this band, and only
         * once. */
        phyRfa_forget();
        if (rec.size() < PHY_RX_INI_HEADER + PHY_RX_INI_BYTES)
            rec.resize(PHY_RX_INI_HEADER + PHY_RX_INI_BYTES, 0);
        const bool valid = phyRxIniRecordValid(rec.data(), rec.size());
        phyWr32(in.rxIni, (uint32_t)(uintptr_t)rec.data());
        (void)phyDevApiCall(&in, nullptr, nullptr, 236);
        static const uint8_t zeros[PHY_RX_INI_BYTES] = {};
        const uint8_t *want = valid ? rec.data() + PHY_RX_INI_HEADER : zeros;
        if (memcmp(phyRxIniTable(), want, PHY_RX_INI_BYTES) != 0)
            abort();
        std::vector<uint8_t> again(rec);
        for (size_t i = PHY_RX_INI_HEADER; i < again.size(); i++)
            again[i] ^= 0xFF;
        phyWr32(in.rxIni, (uint32_t)(uintptr_t)again.data());
        (void)phyDevApiCall(&in, nullptr, nullptr, 236);
        if (valid && memcmp(phyRxIniTable(), rec.data() + PHY_RX_INI_HEADER, PHY_RX_INI_BYTES) != 0)
            abort();
        return 0;
    }
    if (rec.size() < PHY_EFUSE_WRITE_HDR)
        rec.resize(PHY_EFUSE_WRITE_HDR, 0);
    const uint32_t offset = phyRd32(rec.data());
    const uint32_t count = phyRd16(rec.data() + 4);
    if (kind == 0) {
        std::vector<uint8_t> rsp(PHY_EFUSE_READ_HDR + count, 0);
        const uint32_t ok = phyDevApiCall(&in, rec.data(), rsp.data(), 145);
        if (ok == 1 && (count == 0 || count > PHY_EFUSE_MAX_COUNT || (uint64_t)offset + count > PHY_EFUSE_BYTES))
            abort();
        return 0;
    }
    /* A write carries its bytes after the header; one shorter than its
     * count is refused by the caller's framing, as the factory path does. */
    if (rec.size() < PHY_EFUSE_WRITE_HDR + (size_t)count)
        rec.resize(PHY_EFUSE_WRITE_HDR + count, 0);
    hw_rfa::install();
    uint8_t rsp[4];
    const uint32_t ok = phyDevApiCall(&in, rec.data(), rsp, 144);
    if (ok == 1 && ((uint64_t)offset + count > PHY_EFUSE_BYTES || count % 4 != 0))
        abort();
    if (rsp[0] > 2)
        abort();
    return 0;
}
