// The host peer's PASN and TDMA codecs: the commands' bytes (golden), the
// image's peer-delete request and peer-security request decoded, and
// malformed events refused with their reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/wmi_host_rtt.h"

namespace {

using bytes = std::vector<uint8_t>;

const std::array<uint8_t, 6> kPeer = {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x70};
const std::array<uint8_t, 6> kSelf = {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x31};

TEST(WmiHostPasn, CommandsHaveTheirBytes)
{
    host::pasn_status st;
    st.peer = kPeer;
    st.status = 5;
    st.self = kSelf;
    EXPECT_EQ(host::wmi_pasn_status_tlvs({st}),
              (bytes{0x18, 0, 0x12, 0, 0x14, 0, 0x22, 0x04, 0x02, 0x0a, 0xf5, 0x10, 0x20, 0x70,
                     0,    0, 5,    0, 0,    0, 0x02, 0x0a, 0xf5, 0x10, 0x20, 0x31, 0,    0}));
    EXPECT_EQ(
        host::wmi_pasn_deauth_tlvs(3, kPeer),
        (bytes{0x14, 0, 0x23, 0x04, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x02, 0x0a, 0xf5, 0x10, 0x20, 0x70, 0, 0}));
    host::tdma_schedule t;
    t.pdev_id = 1;
    t.word = 1;
    t.id = 7;
    t.start_s = 2;
    t.repeat = 3;
    t.duration_ms = 10;
    t.interval_ms = 100;
    t.b = {1, 2, 3, 4};
    t.h1 = {0x0102, 0, 0, 0x0405};
    t.h2 = {0, 0x0607, 0, 0};
    const bytes want = {0x30, 0, 0x24, 0x04, 1, 0, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 10, 0,
                        0,    0, 100,  0,    0, 0, 1, 2, 3, 4, 2, 1, 0, 0, 0, 0, 5, 4, 0, 0, 7, 6, 0, 0, 0,  0};
    EXPECT_EQ(host::wmi_tdma_schedule_tlvs(t), want);
}

TEST(WmiHostPasn, TheImagesRequestsAreDecodedAndMalformedOnesRefused)
{
    const bytes del = {0x04, 0,    0x20, 0x04, 2,    0,    0,    0,    0x10, 0, 0x12, 0, 0x0C, 0,
                       0x21, 0x04, 0x02, 0x0a, 0xf5, 0x10, 0x20, 0x70, 0,    0, 0x03, 0, 0,    0};
    host::wmi_event e;
    e.id = host::WMI_HOST_EVT_RTT_PASN_DELETE_REQ;
    e.payload = del;
    EXPECT_EQ(host::wmi_rtt_event_detail(e),
              "pasn delete request: vdev 2 peer 02:0a:f5:10:20:70 flags 0x3 (peer deleted by the firmware)");
    struct row {
        const char *what;
        size_t cut;
        size_t at;
        uint8_t value;
        const char *why;
    } rows[] = {
        {"cut", 27, 0, 0, "shorter than its 28 bytes"},
        {"another first tag", 28, 2, 0x21, "no vdev TLV"},
        {"no array", 28, 10, 0x11, "no peer array"},
        {"another structure", 28, 14, 0x22, "no peer structure"},
    };
    for (const row &r : rows) {
        bytes b(del.begin(), del.begin() + (long)r.cut);
        if (r.at != 0)
            b[r.at] = r.value;
        e.payload = b;
        EXPECT_EQ(host::wmi_rtt_event_detail(e), std::string("pasn delete request: malformed: ") + r.why) << r.what;
    }
    bytes sec = {0x04, 0, 0x1C, 0x04, 1, 0, 0, 0, 0x18, 0, 0x12, 0, 0x14, 0, 0x1D, 0x04};
    sec.insert(sec.end(), kSelf.begin(), kSelf.end());
    sec.insert(sec.end(), {0, 0});
    sec.insert(sec.end(), kPeer.begin(), kPeer.end());
    sec.insert(sec.end(), {0, 0, 2, 0, 0, 0});
    e.id = host::WMI_HOST_EVT_RTT_ISTA_PEER_SEC;
    e.payload = sec;
    EXPECT_EQ(host::wmi_rtt_event_detail(e),
              "rtt peer security request: vdev 1; self 02:0a:f5:10:20:31 peer 02:0a:f5:10:20:70 mode 2");
    /* The responder's request names the initiator first. */
    bytes rsta = {0x04, 0, 0x1C, 0x04, 1, 0, 0, 0, 0x18, 0, 0x12, 0, 0x14, 0, 0x1D, 0x04};
    rsta.insert(rsta.end(), kPeer.begin(), kPeer.end());
    rsta.insert(rsta.end(), {0, 0});
    rsta.insert(rsta.end(), kSelf.begin(), kSelf.end());
    rsta.insert(rsta.end(), {0, 0, 4, 0, 0, 0});
    e.payload = rsta;
    EXPECT_EQ(host::wmi_rtt_event_detail(e),
              "rtt peer security request: vdev 1; self 02:0a:f5:10:20:31 peer 02:0a:f5:10:20:70 mode 0 (from the "
              "responder)");
    e.payload = sec;
    e.payload.resize(sec.size() - 1);
    EXPECT_EQ(host::wmi_rtt_event_detail(e),
              "rtt peer security request: malformed: no peer array of 24-byte structures");
}

}  // namespace
