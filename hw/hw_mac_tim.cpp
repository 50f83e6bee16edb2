/*
 * The MAC's traffic-indication match (see hw_mac_tim.h).
 */
#include "hw/hw_mac_tim.h"

#include <atomic>

#include "chips/int/mac.h"
#include "hw/hw_mac_intr.h"
#include "hw/hw_model.h"

namespace hw_mac_tim {

namespace {

// bssid_lo is the offset of a register pair: the first word holds BSSID octets 0-3, the word at +4
// holds octets 4-5 in its low half and the association id from bit aid_shift up.
struct slot_regs {
    uint32_t bssid_lo;
    uint32_t aid_shift;
};
constexpr slot_regs k_slots[2] = {{MAC_BSSID0_LO_OFF, MAC_BSSID0_AID_SHIFT}, {MAC_BSSID1_LO_OFF, MAC_BSSID_AID_SHIFT}};
constexpr uint32_t AID_MASK = MAC_BSSID_AID_MASK;
constexpr uint8_t EID_TIM = 5;
/* Header, timestamp, interval and capability. */
constexpr uint32_t BCN_ELEMENTS_AT = 36;

std::atomic<uint32_t> g_raised[2];

uint32_t reg(uint32_t off) { return hw_model::peek(MAC_WINDOW + off); }

/* The slot whose BSSID is bssid, or -1; its association id in *aid. */
int slot_of(const uint8_t bssid[6], uint32_t *aid)
{
    // The first octet goes lowest: 02:11:22:33:44:55 gives lo 0x33221102 and hi 0x5544.
    const uint32_t lo =
        (uint32_t)bssid[0] | (uint32_t)bssid[1] << 8 | (uint32_t)bssid[2] << 16 | (uint32_t)bssid[3] << 24;
    const uint32_t hi = (uint32_t)bssid[4] | (uint32_t)bssid[5] << 8;
    for (int s = 0; s < 2; s++) {
        const uint32_t w1 = reg(k_slots[s].bssid_lo + 4);
        if (reg(k_slots[s].bssid_lo) == lo && (w1 & 0xFFFFu) == hi) {
            *aid = (w1 >> k_slots[s].aid_shift) & AID_MASK;
            return s;
        }
    }
    return -1;
}

/* Whether the TIM element among the beacon's elements holds aid's bit. */
bool tim_holds(const uint8_t *frame, uint32_t len, uint32_t aid)
{
    // The bound keeps both the id and length octets inside the frame before they are read.
    for (uint32_t at = BCN_ELEMENTS_AT; at + 2 <= len;) {
        const uint8_t id = frame[at], elen = frame[at + 1];
        if (at + 2u + elen > len)
            return false;
        if (id == EID_TIM) {
            /* DTIM count, DTIM period, bitmap control, partial bitmap. */
            if (elen < 4)
                return false;
            const uint32_t first = frame[at + 4] & 0xFEu;
            const uint32_t octet = aid / 8;
            // The bitmap has elen - 3 octets, starting at octet first; an id outside it counts as
            // not set. For aid 35 (octet 4, bit 3), first 2 and elen 6 cover octets 2-4, so the
            // octet read is frame[at + 7].
            if (octet < first || octet >= first + (elen - 3u))
                return false;
            return (frame[at + 5 + (octet - first)] >> (aid % 8) & 1u) != 0;
        }
        at += 2u + elen;
    }
    return false;
}

}  // namespace

void heard(uint32_t mac, const uint8_t *frame, uint32_t len)
{
    // 0x80 is a beacon's first frame control octet. The length check also covers the BSSID read at
    // octets 16-21.
    if (mac != 0 || frame == nullptr || len < BCN_ELEMENTS_AT || frame[0] != 0x80u)
        return;
    uint32_t aid = 0;
    const int slot = slot_of(frame + 16, &aid);
    if (slot < 0 || aid == 0 || !tim_holds(frame, len, aid))
        return;
    const uint32_t bit = TIM_BIT[slot];
    // Checked before counting, so raised() leaves out matches the enable register masks.
    if (!(hw_model::peek(hw_model::mac_intr_blk_enable(0, INTR_BLOCK)) & bit))
        return;
    g_raised[slot]++;
    hw_model::mac_intr_raise_block(0, INTR_BLOCK, bit);
}

uint32_t raised(uint32_t slot) { return slot < 2 ? g_raised[slot].load() : 0u; }

}  // namespace hw_mac_tim
