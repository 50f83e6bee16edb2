/*
 * The model's traffic-indication match: a beacon of a BSS slot's BSSID
 * whose TIM holds the slot's association id raises the slot's TIM status
 * while block 5 lets it through; anything else raises nothing.
 */
#include <gtest/gtest.h>

#include <vector>

#include "hw/hw_mac_intr.h"
#include "hw/hw_mac_tim.h"
#include "hw/hw_model.h"
#include "hw/hwio.h"

namespace {

using namespace hw_mac_tim;

constexpr uint32_t kLine = 251;
constexpr uint8_t kBss0[6] = {0x02, 0x0a, 0xf5, 0x00, 0x00, 0x01};
constexpr uint8_t kBss1[6] = {0x02, 0x0a, 0xf5, 0x00, 0x00, 0x02};
const uint32_t kStatus = hw_model::mac_intr_blk_status(0, INTR_BLOCK);
const uint32_t kEnable = hw_model::mac_intr_blk_enable(0, INTR_BLOCK);

/* A beacon of bssid with the given elements after its fixed fields. */
std::vector<uint8_t> beacon(const uint8_t bssid[6], const std::vector<uint8_t> &elements, uint8_t fc0 = 0x80)
{
    std::vector<uint8_t> f(36, 0);
    f[0] = fc0;
    for (int i = 0; i < 6; i++) {
        f[4 + i] = 0xFF;
        f[10 + i] = bssid[i];
        f[16 + i] = bssid[i];
    }
    const std::vector<uint8_t> ssid = {0, 3, 'a', 'i', 'r'};
    f.insert(f.end(), ssid.begin(), ssid.end());
    f.insert(f.end(), elements.begin(), elements.end());
    return f;
}

void set_slot(uint32_t off, const uint8_t a[6], uint32_t aid, uint32_t shift)
{
    hwio_write(MAC_WINDOW + off, a[0] | a[1] << 8 | a[2] << 16 | static_cast<uint32_t>(a[3]) << 24);
    hwio_write(MAC_WINDOW + off + 4, (a[4] | a[5] << 8) | aid << shift);
}

class HwMacTim : public ::testing::Test {
protected:
    void SetUp() override
    {
        hw_model::reset();
        ASSERT_TRUE(hw_model::mac_intr_install(0, kLine));
        set_slot(0x9218, kBss0, 1, 16);
        set_slot(0xC000, kBss1, 21, 17);
        hwio_write(kEnable, TIM_BIT[0] | TIM_BIT[1]);
    }
    void TearDown() override
    {
        hw_model::mac_intr_remove(0);
        hw_model::reset();
    }
    static uint32_t take_status()
    {
        const uint32_t s = hwio_read(kStatus);
        hwio_write(kStatus, s);
        return s;
    }
    static uint32_t hear(const std::vector<uint8_t> &f, uint32_t mac = 0)
    {
        heard(mac, f.data(), static_cast<uint32_t>(f.size()));
        return take_status();
    }
};

TEST_F(HwMacTim, ABeaconWhoseTimHoldsTheSlotsAidRaisesTheSlotsStatus)
{
    const std::vector<uint8_t> aid1 = {5, 4, 0, 1, 0, 1u << 1};
    const std::vector<uint8_t> none = {5, 4, 0, 1, 0, 0x00};
    /* AID 21: octet 2, the bitmap from octet 2 (bitmap control 2). */
    const std::vector<uint8_t> aid21 = {5, 4, 0, 1, 2, 1u << 5};
    /* A bitmap that starts past AID 1's octet. */
    const std::vector<uint8_t> later = {5, 4, 0, 1, 2, 0xFF};
    const uint8_t kOther[6] = {0x02, 0x0a, 0xf5, 0x00, 0x00, 0x09};
    struct row {
        std::vector<uint8_t> frame;
        uint32_t mac;
        uint32_t status;
    } const rows[] = {
        {beacon(kBss0, aid1), 0, TIM_BIT[0]},
        {beacon(kBss1, aid21), 0, TIM_BIT[1]},
        {beacon(kBss0, none), 0, 0},
        {beacon(kBss0, later), 0, 0},
        {beacon(kBss0, aid21), 0, 0},                 /* another station's traffic */
        {beacon(kBss0, {}), 0, 0},                    /* no TIM */
        {beacon(kBss0, {5, 2, 0, 1}), 0, 0},          /* too short for its header */
        {beacon(kBss0, {5, 9, 0, 1, 0, 0x02}), 0, 0}, /* longer than the frame */
        {beacon(kOther, aid1), 0, 0},                 /* no slot's BSSID */
        {beacon(kBss0, aid1, 0x50), 0, 0},            /* a probe response */
        {beacon(kBss0, aid1), 1, 0},                  /* another MAC */
    };
    uint32_t n = 0;
    for (const row &r : rows) {
        SCOPED_TRACE(n++);
        EXPECT_EQ(hear(r.frame, r.mac), r.status);
    }
    /* Disabled, or without an association id, the slot raises nothing. */
    hwio_write(kEnable, TIM_BIT[1]);
    EXPECT_EQ(hear(beacon(kBss0, aid1)), 0u);
    hwio_write(kEnable, TIM_BIT[0]);
    set_slot(0x9218, kBss0, 0, 16);
    EXPECT_EQ(hear(beacon(kBss0, std::vector<uint8_t>{5, 4, 0, 1, 0, 0x01})), 0u);
}

}  // namespace
