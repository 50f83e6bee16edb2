// The host peer's multi-link parts of the peer commands: the association's
// multi-link parameters and partner links at the end of its TLVs, the
// create and delete commands' records, and the line wlanhost prints.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/wmi_host_peer.h"

namespace {

using bytes = std::vector<uint8_t>;

bytes words(std::initializer_list<uint32_t> w)
{
    bytes b;
    for (uint32_t x : w)
        for (int i = 0; i < 4; i++)
            b.push_back(static_cast<uint8_t>(x >> (8 * i)));
    return b;
}

constexpr uint8_t kSta[6] = {0x02, 0x4D, 0x53, 0x00, 0x00, 0x10};
constexpr uint8_t kMld[6] = {0x02, 0x4D, 0x53, 0x00, 0x00, 0x07};
constexpr uint32_t kMldLo = 0x00534D02, kMldHi = 0x0700;
constexpr uint32_t kStaLo = 0x00534D02, kStaHi = 0x1000;

bytes tail(const bytes &b, size_t n) { return bytes(b.end() - (long)n, b.end()); }

TEST(WmiHostPeerMl, AssociationCarriesTheMultiLinkRecordAndItsPartner)
{
    host::wmi_peer_assoc_params a = host::wmi_peer_assoc_vht80_2ss(0, kSta);
    host::wmi_peer_assoc_ml_set(a, 0x7, 5, kMld, 0, 0);
    a.partners.push_back({0, 1, 2437, 1});
    /* The multi-link array (one 32-byte record: header, flags, ML peer id,
     * MLD address words, link index, IEEE link id, a zero word), then the
     * partner array (one 20-byte record: header, vdev, link, MHz, IEEE
     * link id). */
    const bytes want =
        words({0x00120020, 0x0012001C, 0x7, 5, kMldLo, kMldHi, 0, 0, 0, 0x00120014, 0x00120010, 0, 1, 2437, 1});
    EXPECT_EQ(tail(host::wmi_peer_assoc_tlvs(a), want.size()), want);
}

TEST(WmiHostPeerMl, CreateAndDeleteRecordsNameTheMultiLinkPeer)
{
    EXPECT_EQ(host::wmi_peer_create_tlvs(0, kSta, 0, true, host::WMI_HOST_PEER_CREATE_ML_PEER),
              words({0x003A0010, 0, kStaLo, kStaHi, 0, 0x00120008, 0x003A0004, 1}));
    EXPECT_EQ(host::wmi_peer_delete_tlvs(0, kSta, true, 0, host::WMI_HOST_PEER_DELETE_ML),
              words({0x003F000C, 0, kStaLo, kStaHi, 0x0012000C, 0x003A0008, 0, 0x2000}));
}

TEST(WmiHostPeerMl, TheLineNamesTheRecordFlagsAndPartners)
{
    struct line_case {
        const char *name;
        uint32_t flags, link;
        bool partner;
        const char *want;
    } cases[] = {
        {"the association link",
         0x7,
         0,
         true,
         "ml: ml_peer 5 mld 02:4d:53:00:00:07 link 0 ieee 0 flags 0x7 (mlo assoc primary), partners: vdev 0 link 1 "
         "2437 MHz ieee 1"},
        {"the other link",
         0x1,
         1,
         true,
         "ml: ml_peer 5 mld 02:4d:53:00:00:07 link 1 ieee 1 flags 0x1 (mlo), partners: vdev 0 link 1 2437 MHz ieee 1"},
        {"no flags, no partner",
         0,
         2,
         false,
         "ml: ml_peer 5 mld 02:4d:53:00:00:07 link 2 ieee 2 flags 0x0, no partners"},
    };
    for (const line_case &c : cases) {
        SCOPED_TRACE(c.name);
        host::wmi_peer_assoc_params a = host::wmi_peer_assoc_vht80_2ss(0, kSta);
        host::wmi_peer_assoc_ml_set(a, c.flags, 5, kMld, c.link, c.link);
        if (c.partner)
            a.partners.push_back({0, 1, 2437, 1});
        EXPECT_EQ(host::wmi_peer_assoc_ml_line(a), c.want);
    }
    EXPECT_EQ(host::wmi_peer_assoc_ml_line(host::wmi_peer_assoc_vht80_2ss(0, kSta)), "ml: none");
}

}  // namespace
