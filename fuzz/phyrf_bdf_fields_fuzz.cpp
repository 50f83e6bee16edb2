// libFuzzer target: the transceiver board-data object's getters, its field
// requests and its configuration-address table over any image a host can
// download.
//
// Input: byte 0 the band mask, byte 1 bit 0 the phase, bit 1 the home
// channel, bit 2 an image one byte shorter than its band mask lays out;
// byte 2 the channel's PHY mode, bytes 3-4 its frequency, bytes 5-6 the
// antenna-gain frequency (little-endian); the rest fills the image
// (repeated) and is also laid at the start of the configuration-address
// table.  No getter and no table entry may read past the image or its
// table, write outside the register space, or stop the image; nor may the
// PHY/RF layer's accessors of the image on that channel, or the fill of the
// rate power tables from its target rows (under twice byte 1), which gives
// no rate more than its limit.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "hw/hw_model.h"
#include "phy/ctl/phyrf_tpc_setup.h"
#include "phy/hca_HwComponentTrx_bdf.h"
#include "phy/phyrf_bdf.h"
#include "phy/phyrf_bdf_view.h"
#include "phy/phyrf_chan_switch.h"
#include "tests/support/hca_rig.h"
#include "types/wal_channel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    constexpr size_t k_head = 7, k_table_at = 26692, k_table_bytes = 1024, k_mask_at = 402;
    if (size < k_head)
        return 0;
    const uint8_t mask = data[0];
    const bool phase = (data[1] & 1u) != 0, home = (data[1] & 2u) != 0, short_img = (data[1] & 4u) != 0;
    size_t len = 40960 + ((mask & 1) ? 22528 : 0) + ((mask & 2) ? 59392 : 0) + ((mask & 4) ? 68608 : 0);
    if (short_img)
        len--;
    std::vector<uint8_t> img(len);
    const uint8_t *body = data + k_head;
    const size_t n = size - k_head;
    for (size_t i = 0; i < len; i++)
        img[i] = n != 0 ? body[i % n] : 0;
    for (size_t i = 0; i < n && i < k_table_bytes; i++)
        img[k_table_at + i] = body[i];
    img[k_mask_at] = mask;

    hca_rig::components_lay();
    hw_model::write_log_clear();
    phyrf_bdf_view_override(img.data(), (uint32_t)img.size());
    HcaHwComponentTrxKeld_Pellor_bdf bdf;
    uint8_t gain[2] = {};
    (void)bdf.GetAntennaGainForChan(0, gain, (uint32_t)(data[5] | data[6] << 8));
    phyrf_bdf_rssi_dev dev = {(uint32_t)(data[3] | data[4] << 8)};
    (void)bdf.GetRssiThresh(&dev);
    phyrf_bdf_reg_caps caps{};
    (void)bdf.GetRegCapabilities(0, &caps);
    uint32_t lo = 0, hi = 0;
    (void)bdf.GetFreqRange2G(0, 1, &lo, &hi);
    (void)bdf.GetFreqRange5G(0, 1, &lo, &hi);
    (void)bdf.GetPhyBand(0);
    (void)bdf.GetCommonBandFlags();
    (void)bdf.GetFirstBandByte();
    for (uint32_t w = 0; w < 5; w++)
        (void)bdf.GetCustBoardSpecificFlags(w);
    /* The field family by command: the PHY, band or kind from byte 2,
     * every output a buffer of its own. */
    {
        const uint32_t sel = data[2], freq = (uint32_t)(data[3] | data[4] << 8);
        uint16_t o16[4] = {}, x2[2] = {}, y2[2] = {};
        uint8_t o8[2] = {};
        uint32_t o32 = 0;
        int16_t deltas[16] = {};
        const uint32_t p16 = hcaPtrWord(o16), p8 = hcaPtrWord(o8), p32 = hcaPtrWord(&o32);
        const struct {
            uint32_t id;
            uint32_t w[5];
        } calls[] = {
            {0x1160E, {}},
            {0x1160F, {}},
            {0x11613, {sel, p16, p16 + 2}},
            {0x11615, {}},
            {0x11619, {sel, sel}},
            {0x11623, {freq, p8}},
            {0x1162C, {0, sel}},
            {0x1162D, {hcaPtrWord(deltas), sel}},
            {0x11630, {p32, p16, p8}},
            {0x11637, {sel, hcaPtrWord(x2), hcaPtrWord(y2), sel}},
            {0x11639, {0, sel, p16, p16 + 2, p32}},
            {0x1163D, {}},
            {0x1164D, {sel}},
            {0x1164E, {sel}},
            {0x11652, {}},
            {0x1165A, {0, sel}},
            {0x11680, {0, sel}},
            {0x116C4, {sel}},
            {0x116D0, {sel}},
            {0x116D1, {sel}},
            {0x1172E, {sel, p8}},
            {0x1175A, {}},
            {0x1175B, {}},
            {0x1175C, {}},
            {0x1175D, {}},
            {0x1177C, {sel, p16, p16 + 2, p16 + 4, p16 + 6}},
            {0x1179C, {sel}},
        };
        for (const auto &c : calls) {
            bool handled = false;
            (void)bdf.bdfOp(c.id, c.w, &handled);
        }
    }
    wal_channel chan{};
    chan.mhz = chan.band_center_freq1 = (uint16_t)(data[3] | data[4] << 8);
    chan.phy_mode = data[2];
    chan.flags = home ? 0x8u : 0u;
    (void)bdf.ProcessConfigAddr(&chan, phase ? 1u : 0u);
    /* The rate power tables filled from the image's target rows for the
     * channel: every rate's target is at most the limit it was given. */
    (void)bdf.FillRatePowerTables(&chan, 0, 2u * data[1]);
    for (uint32_t rix = 0; rix < PHYRF_TPC_RATE_ENTRIES; rix++)
        if (phyrf_tpc_RateTarget(rix, 1u, 0) > (int32_t)(2u * data[1]) &&
            phyrf_tpc_RateTarget(rix, 1u, 0) > PHYRF_TPC_MAX_FLOOR)
            __builtin_trap();
    for (const hw_model::hw_write &w : hw_model::write_log())
        if (phyrf_bdf_ConfigAddrTarget(w.addr) != w.addr)
            __builtin_trap();
    /* The PHY/RF layer's accessors of the same image on that channel. */
    wal_channel &cur = phyrf_cs_state_get()->cur_chan;
    const wal_channel saved = cur;
    cur = chan;
    (void)phyrf_bdf_GetCalEnable();
    (void)phyrf_bdf_GetHysteresis(nullptr);
    phyrf_bdf_DumpCalDoneMask(nullptr);
    (void)phyrf_bdf_CustBoardFlag((uint32_t)(data[5] | data[6] << 8));
    (void)phyrf_bdf_GetBandByte(chan.mhz);
    phyrf_bdf_tpc_info_rec info{};
    (void)phyrf_bdf_GetTpcInfoRecord(&info);
    cur = saved;
    phyrf_bdf_view_override(nullptr, 0);
    return 0;
}
