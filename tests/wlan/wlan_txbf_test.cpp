// A peer's beamforming roles as its association's capabilities give them:
// the VHT capability word's and the HE PHY words' beamforming bits, by
// IEEE 802.11 bit position, become the roles the WAL decides from.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "wlan/wlan_txbf.h"

namespace {

/* Roles: bit 0 SU beamformee, 1 MU beamformee, 2 SU beamformer, 3 MU
 * beamformer. */
constexpr uint32_t kSuBfee = 1, kMuBfee = 2, kSuBfer = 4, kMuBfer = 8;

/* IEEE bit n of the HE PHY capabilities, as the host packs them. */
struct he_bits {
    uint32_t w[3] = {};
    he_bits(std::initializer_list<uint32_t> bits)
    {
        for (uint32_t b : bits)
            w[b / 32] |= 1u << (b % 32);
    }
};

TEST(WlanTxbfRoles, HePhyCapabilitiesGiveTheRoles)
{
    const struct {
        const char *what;
        he_bits phy;
        uint32_t roles;
    } cases[] = {
        {"none", {}, 0},
        {"SU beamformer (B31)", {31}, kSuBfer},
        {"SU beamformee (B32)", {32}, kSuBfee},
        {"MU beamformer (B33)", {33}, kMuBfer},
        {"SU beamformee with triggered MU feedback (B54)", {32, 54}, kSuBfee | kMuBfee},
        {"triggered MU feedback without SU beamformee", {54}, 0},
        {"beamformee STS and sounding dimensions only", {34, 35, 36, 40, 41}, 0},
        {"every role", {31, 32, 33, 54}, kSuBfee | kMuBfee | kSuBfer | kMuBfer},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(wlan_txbf_he_roles(c.phy.w), c.roles);
    }
}

TEST(WlanTxbfRoles, VhtCapabilitiesGiveTheRoles)
{
    const struct {
        const char *what;
        uint32_t caps;
        uint32_t roles;
    } cases[] = {
        {"none", 0, 0},
        {"SU beamformer (bit 11)", 1u << 11, kSuBfer},
        {"SU beamformee (bit 12)", 1u << 12, kSuBfee},
        {"MU beamformer (bit 19)", 1u << 19, kMuBfer},
        {"MU beamformee (bit 20)", 1u << 20, kMuBfee},
        {"the host's two-stream station (no beamforming)", 0x038001B1u, 0},
        {"every role", 1u << 11 | 1u << 12 | 1u << 19 | 1u << 20, kSuBfee | kMuBfee | kSuBfer | kMuBfer},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(wlan_txbf_vht_roles(c.caps), c.roles);
    }
}

}  // namespace
