// The host peer's TID-to-link command of a multi-link peer (0x48005) as
// bytes: the peer's address and flags, the TID entries, and the host's
// ranking of the peer's hardware links with the transmit links it asks for.
#include <gtest/gtest.h>

#include <vector>

#include "host/wmi_host_mlo.h"

namespace {

std::vector<uint8_t> words(std::initializer_list<uint32_t> w)
{
    std::vector<uint8_t> b;
    for (uint32_t x : w)
        for (int i = 0; i < 4; i++)
            b.push_back(static_cast<uint8_t>(x >> (8 * i)));
    return b;
}

const uint8_t kSta[6] = {0x02, 0x4d, 0x53, 0x00, 0x00, 0x10};

/* The ranking (hardware links 0 then 1, two links, the third slot none)
 * with the transmit update of the first ranked link: no TID entry (an
 * empty word array), then the record behind its own header. */
TEST(WmiHostMloT2lm, TheRankingAndTransmitLinksFollowAnEmptyEntryArray)
{
    host::wmi_mlo_link_prio prio;
    prio.num_links = 2;
    prio.hw_link[0] = 0;
    prio.hw_link[1] = 1;
    prio.hw_link[2] = 0xFF;
    prio.flags = 0x3;
    EXPECT_EQ(host::wmi_mlo_peer_t2lm_tlvs(kSta, 0, {}, &prio),
              words({0x03F2000C,
                     0x00534D02,
                     0x1000,
                     0,           // tag 1010: the peer, flags
                     0x00100000,  // the TID entries: none
                     0x0012001C,
                     0x03F90018,
                     0,
                     2,
                     0,
                     1,
                     0xFF,
                     0x3}));
}

/* One TID entry (TID 5, both directions, link mask 0x2) and no ranking:
 * no record follows. */
TEST(WmiHostMloT2lm, AnEntryWithoutARankingEndsTheCommand)
{
    const uint32_t e = host::wmi_mlo_t2l_entry(5, 2, false, 0x2);
    EXPECT_EQ(host::wmi_mlo_peer_t2lm_tlvs(kSta, 0, {e}, nullptr),
              words({0x03F2000C, 0x00534D02, 0x1000, 0, 0x00100004, 5u | 2u << 5 | 0x2u << 8}));
}

}  // namespace
