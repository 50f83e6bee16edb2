/*
 * The transceiver chip's eFuse sub-component
 * (hca_HwComponentTrxKeld_Pellor_subs.h): eFuse reads and writes through
 * the chip layer, the MAC address from the first non-empty of its three
 * eFuse areas, and the crystal capacitor trims of the RF analog block
 * behind a guard pair.  The factory test and the board-data start-up call
 * it; a wrong guard pair touches no hardware.
 */
#include <cstring>

#include "phy/hca_HwComponentTrxKeld_Pellor_subs.h"
#include "phy/hca_HwComponent_hwsIf.h"
#include "phy/phydev.h"
#include "phy/phyhds_rfa.h"
#include "platform/log/wlan_log.h"

#define TRX_EFUSE_LOG_MODULE 3u
#define TRX_EFUSE_LOG_LEVEL 3u

namespace {

constexpr uint32_t k_dev_read = 145, k_dev_write = 144, k_dev_cdacin_get = 348, k_dev_cdacout_get = 346,
                   k_dev_cdacin_set = 347, k_dev_cdacout_set = 345;
constexpr uint16_t k_mac_areas[3][6] = {
    {1077, 1078, 1080, 1081, 1082, 1083}, {1070, 1072, 1073, 1074, 1075, 1076}, {1064, 1065, 1066, 1067, 1068, 1069}};
constexpr uint32_t k_feature_location = 60;
constexpr uint32_t k_read_refused = 1;
constexpr uint8_t k_feature_bit = 0x10;
constexpr uint32_t k_cdacin_mask = 0x3FF, k_cdacout_mask = 0x1FF, k_cdacout_shift = 10;

struct read_in {
    uint32_t location;
    uint32_t count;
};
struct read_out {
    uint32_t status;
    uint8_t *buffer;
};
static_assert(sizeof(read_out) == PHY_EFUSE_READ_HDR, "the eFuse read answer's header");

bool select(uint32_t w)
{
    phyrf_phy_ctx *h = hcaWordPtr<phyrf_phy_ctx>(w);
    if (h == nullptr)
        return false;
    hwsBind(h, 1);
    return true;
}

bool guards_ok(uint32_t a, uint32_t b) { return a == HCA_RFA_GUARD_A && (b & 0xFFFFu) == HCA_RFA_GUARD_B; }

}  // namespace

uint32_t HcaHwComponentTrxKeld_Pellor_efuse::ReadEfuse(uint32_t location, uint16_t count, uint8_t *buffer)
{
    /* The chip layer answers in the response it is handed: the status, the
     * data's address, then the data; the bytes are copied to the caller's
     * buffer from there, so a read never writes past count bytes of it. */
    if (count > PHY_EFUSE_MAX_COUNT)
        return k_read_refused;
    alignas(4) uint8_t rsp[PHY_EFUSE_READ_HDR + PHY_EFUSE_MAX_COUNT] = {};
    read_in in = {location, count};
    read_out *out = reinterpret_cast<read_out *>(rsp);
    out->status = 0;
    out->buffer = rsp + PHY_EFUSE_READ_HDR;
    (void)phyDevCallG(k_dev_read, &in, rsp);
    if (out->status == 0 && buffer != nullptr)
        memcpy(buffer, rsp + PHY_EFUSE_READ_HDR, count);
    return out->status;
}

uint32_t HcaHwComponentTrxKeld_Pellor_efuse::WriteEfuse(uint32_t location, uint16_t count, const uint8_t *bytes)
{
    /* The chip layer takes the bytes from the request itself: {offset,
     * count, a source word, the bytes}, so the request holds all count of
     * them and never more than the largest write. */
    if (count > PHY_EFUSE_MAX_COUNT || (bytes == nullptr && count != 0))
        return k_read_refused;
    uint8_t req[PHY_EFUSE_WRITE_HDR + PHY_EFUSE_MAX_COUNT] = {};
    for (uint32_t i = 0; i < 4; i++)
        req[i] = (uint8_t)(location >> (8 * i));
    req[4] = (uint8_t)count;
    req[5] = (uint8_t)(count >> 8);
    if (count != 0)
        memcpy(req + PHY_EFUSE_WRITE_HDR, bytes, count);
    uint32_t status = 0;
    (void)phyDevCallG(k_dev_write, req, &status);
    return status;
}

uint32_t HcaHwComponentTrxKeld_Pellor_efuse::ReadPerRfa(uint32_t handle_word, uint32_t guard_a, uint32_t guard_b,
                                                        uint8_t *record)
{
    (void)select(handle_word);
    if (!guards_ok(guard_a, guard_b) || record == nullptr)
        return HCA_CMD_UNKNOWN;
    uint32_t cdacin = 0, cdacout = 0;
    (void)phyDevCallG(k_dev_cdacin_get, nullptr, &cdacin);
    (void)phyDevCallG(k_dev_cdacout_get, nullptr, &cdacout);
    WLAN_LOG(TRX_EFUSE_LOG_MODULE,
             TRX_EFUSE_LOG_LEVEL,
             "HcaHwComponentTrxKeld_Pellor_efuse::ReadPerRfa %d, %d",
             cdacin,
             cdacout);
    const uint32_t v = (cdacin & k_cdacin_mask) | (cdacout & k_cdacout_mask) << k_cdacout_shift;
    record[0] = (uint8_t)v;
    record[1] = (uint8_t)(v >> 8);
    record[2] = (uint8_t)(v >> 16);
    record[3] = 0;
    return 0;
}

uint32_t HcaHwComponentTrxKeld_Pellor_efuse::WritePerRfa(uint32_t handle_word, uint32_t guard_a, uint32_t guard_b,
                                                         const uint8_t *record)
{
    (void)select(handle_word);
    WLAN_LOG(TRX_EFUSE_LOG_MODULE,
             TRX_EFUSE_LOG_LEVEL,
             "HcaHwComponentTrxKeld_Pellor_efuse::WritePerRfa 0x%x, 0x%x",
             guard_a,
             guard_b);
    if (!guards_ok(guard_a, guard_b) || record == nullptr)
        return HCA_CMD_UNKNOWN;
    const uint32_t v = (uint32_t)record[0] | (uint32_t)record[1] << 8 | (uint32_t)record[2] << 16;
    uint32_t cdacin = v & k_cdacin_mask, cdacout = (v >> k_cdacout_shift) & k_cdacout_mask;
    WLAN_LOG(TRX_EFUSE_LOG_MODULE,
             TRX_EFUSE_LOG_LEVEL,
             "HcaHwComponentTrxKeld_Pellor_efuse::WritePerRfa::XO cdacin %d, cdacout %d",
             cdacin,
             cdacout);
    (void)phyDevCallG(k_dev_cdacin_set, &cdacin, nullptr);
    return phyDevCallG(k_dev_cdacout_set, &cdacout, nullptr);
}

uint32_t HcaHwComponentTrxKeld_Pellor_efuse::GetMacAddr(uint8_t *out, int8_t length)
{
    if (length != 6 || out == nullptr)
        return 0;
    uint8_t mac[6];
    for (const auto &area : k_mac_areas) {
        uint8_t any = 0;
        for (uint32_t i = 0; i < 6; i++) {
            mac[i] = 0;
            (void)ReadEfuse(area[i], 1, &mac[i]);
            any |= mac[i];
        }
        if (any != 0) {
            memcpy(out, mac, sizeof mac);
            return 1;
        }
    }
    return 0;
}

uint32_t HcaHwComponentTrxKeld_Pellor_efuse::op(uint32_t n, const uint32_t *a, uint32_t nargs, hcaCmdFrame *frame)
{
    (void)nargs;
    (void)frame;
    switch (n) {
    case 1: return ReadEfuse(a[0], (uint16_t)a[1], hcaWordPtr<uint8_t>(a[2]));
    case 2: return WriteEfuse(a[0], (uint16_t)a[1], hcaWordPtr<const uint8_t>(a[2]));
    case 7: return ReadPerRfa(a[0], a[2], a[3], hcaWordPtr<uint8_t>(a[4]));
    case 8: return WritePerRfa(a[0], a[2], a[3], hcaWordPtr<const uint8_t>(a[4]));
    case 11:
        if (a[3] == 0) {
            if (uint32_t *ga = hcaWordPtr<uint32_t>(a[1]))
                *ga = HCA_RFA_GUARD_A;
            if (uint32_t *gb = hcaWordPtr<uint32_t>(a[2]))
                *gb = HCA_RFA_GUARD_B;
        }
        return 0;
    case 12: return GetMacAddr(hcaWordPtr<uint8_t>(a[0]), (int8_t)a[1]);
    case 13: {
        uint8_t b = 0;
        (void)ReadEfuse(k_feature_location, 1, &b);
        return (b & k_feature_bit) != 0 ? 1u : 0u;
    }
    case 15: {
        uint8_t b = 0;
        (void)ReadEfuse(k_feature_location, 1, &b);
        if ((b & k_feature_bit) == 0)
            return 1;
        return a[1] == 0 || (a[0] < 32 && a[1] == (1u << a[0])) ? 1u : 0u;
    }
    default: return 0;
    }
}
