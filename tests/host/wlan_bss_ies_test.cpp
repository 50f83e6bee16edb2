// The access point's frames as a station's decoder reads them: beacons and
// association responses built for BSSs of each band and width, decoded by
// tshark (the HT, VHT and HE operation of the width and channel, the WMM
// Parameter element, RSN and the Privacy bit), and the answers to each
// kind of request a station sends.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/wlan_bss_ies.h"
#include "host/wmi_host_bcn_tmpl.h"
#include "host/wmi_host_mgmt.h"
#include "tests/support/frame_fields.h"
#include "tests/support/pcap_file.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

using bytes = std::vector<uint8_t>;

// The 0x02 in the first octet marks locally administered unicast addresses.
const uint8_t kAp[6] = {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x31};
const uint8_t kSta[6] = {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x50};

/* tshark's fields of one frame (the first of the capture), '|' apart. */
std::string fields_of(const bytes &frame, const std::vector<std::string> &names, const std::string &leaf)
{
    const std::string pcap = test_support::run_path(leaf);
    EXPECT_TRUE(test_support::pcap_write_80211(pcap, {frame}));
    // The separator is quoted because the shell would take a bare | for a pipe. occurrence=a with
    // the comma prints every occurrence of a field, and a field the frame lacks prints as nothing
    // between its separators, so columns keep their places.
    std::string cmd = "tshark -r " + pcap + " -T fields -E separator='|' -E occurrence=a -E aggregator=,";
    for (const std::string &n : names)
        cmd += " -e " + n;
    std::string out = test_support::shell_output(cmd);
    // Only line ends are cut. Trailing separators stay, since they stand for absent fields.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

struct width_case {
    const char *name;
    uint32_t mhz, width;
    /* HT secondary offset and STA width, VHT width and centre 0, HE's
     * 6 GHz information present, its width and centre. */
    const char *want;
};

TEST(WlanBssIes, TheOperationElementsMatchTheBssWidthAndChannel)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed";
    // The order here is the column order of each want string.
    const std::vector<std::string> names = {"wlan.ht.info.primarychannel",
                                            "wlan.ht.info.secchanoffset",
                                            "wlan.ht.info.chanwidth",
                                            "wlan.vht.op.channelwidth",
                                            "wlan.vht.op.channelcenter0",
                                            "wlan.ext_tag.he_operation.6ghz_operation_information_present",
                                            "wlan.ext_tag.he_operation.6ghz.control.channel_width",
                                            "wlan.ext_tag.he_operation.6ghz.chan_center_freq_seg_0"};
    // Channel 40 is the upper of the pair 36 and 40, so its secondary lies below (0x03) and the
    // centre is 38; 36 to 48 at 80 MHz centre on 42. At 2.4 GHz the VHT columns are empty. On 6
    // GHz, 5975 MHz is channel (5975 - 5950) / 5 = 5, in the block 1 to 13 centred on 7, and only
    // the HE columns are filled.
    const width_case cases[] = {
        {"80 MHz on 36", 5180, 80, "36|0x01|1|1|42|0||"},
        {"80 MHz on 48 (the segment's last)", 5240, 80, "48|0x03|1|1|42|0||"},
        {"80 MHz on 149", 5745, 80, "149|0x01|1|1|155|0||"},
        {"40 MHz on 40 (secondary below)", 5200, 40, "40|0x03|1|0|38|0||"},
        {"20 MHz on 36", 5180, 20, "36|0x00|0|0|0|0||"},
        {"20 MHz on 6 at 2.4 GHz", 2437, 20, "6|0x00|0|||0||"},
        {"40 MHz on 1 at 2.4 GHz", 2412, 40, "1|0x01|1|||0||"},
        {"80 MHz on 6 GHz channel 5", 5975, 80, "|||||1|2|7"},
    };
    for (const width_case &c : cases) {
        SCOPED_TRACE(c.name);
        host::wlan_bss b;
        b.chan_mhz = c.mhz;
        b.width_mhz = c.width;
        host::wmi_bcn_frame_params p;
        memcpy(p.bssid.data(), kAp, 6);
        p.chan_mhz = c.mhz;
        // The frame parameters hold their own BSS, so b has to be complete before it is assigned.
        p.bss = b;
        EXPECT_EQ(fields_of(host::wmi_bcn_frame_build(p).bytes, names, "bss_beacon.pcap"), c.want);
        /* The association response carries the same operation. */
        EXPECT_EQ(fields_of(host::wlan_assoc_resp_build(b, kSta, kAp, 7, 0, 1, false), names, "bss_assoc.pcap"),
                  c.want);
    }
}

TEST(WlanBssIes, WmmAndProtectionShowInTheBeaconAndTheAssociationResponse)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed";
    host::wlan_bss b;
    b.chan_mhz = 5180;
    b.width_mhz = 80;
    b.wmm = true;
    b.wmm_count = 3;
    host::wmi_wmm_defaults(b.wmm_ac);
    // Set after the defaults, which would overwrite it. Changing one category alone shows that the
    // four are not mixed up: the ACM column must read 0,0,1,0.
    b.wmm_ac[2].acm = 1;
    b.rsn = true;
    b.cipher = 8;
    const std::vector<std::string> names = {"wlan.fixed.capabilities.privacy",
                                            "wlan.wfa.ie.wme.qos_info.ap.parameter_set_count",
                                            "wlan.wfa.ie.wme.acp.aci",
                                            "wlan.wfa.ie.wme.acp.aifsn",
                                            "wlan.wfa.ie.wme.acp.acm",
                                            "wlan.wfa.ie.wme.acp.cw.min",
                                            "wlan.wfa.ie.wme.acp.cw.max",
                                            "wlan.wfa.ie.wme.acp.txop_limit",
                                            "wlan.rsn.gcs.type",
                                            "wlan.rsn.pcs.type",
                                            "wlan.rsn.akms.type"};
    // Columns are the parameter set count, then ACI, AIFSN, ACM, CWmin, CWmax and TXOP limit, each
    // for categories 0 to 3. Windows are shown as sizes, 2^4 - 1 = 15, and TXOP limits count units
    // of 32 microseconds, so 94 is about 3 ms.
    const std::string wmm = "0x03|0,1,2,3|3,7,2,2|0,0,1,0|15,15,7,3|1023,1023,15,7|0,0,94,47";
    host::wmi_bcn_frame_params p;
    memcpy(p.bssid.data(), kAp, 6);
    p.bss = b;
    EXPECT_EQ(fields_of(host::wmi_bcn_frame_build(p).bytes, names, "bss_wmm_beacon.pcap"), "1|" + wmm + "|8|8|2");
    /* The association response: the same parameters, no RSN. */
    const bytes resp = host::wlan_assoc_resp_build(b, kSta, kAp, 7, 0, 5, false);
    // Privacy is still 1 here, while the three RSN columns are empty.
    EXPECT_EQ(fields_of(resp, names, "bss_wmm_assoc.pcap"), "1|" + wmm + "|||");
    EXPECT_EQ(fields_of(resp, {"wlan.fixed.aid", "wlan.fixed.status_code"}, "bss_aid.pcap"), "0x0005|0x0000");
    /* Without WMM and protection: neither. */
    b.wmm = b.rsn = false;
    // p.bss has to be assigned again to see the change. b still carries the cipher, the count and
    // the category values, so the two flags alone must keep the elements out.
    p.bss = b;
    EXPECT_EQ(fields_of(host::wmi_bcn_frame_build(p).bytes, names, "bss_open_beacon.pcap"), "0||||||||||");
}

struct answer_case {
    const char *name;
    bytes req;
    // -1 leaves the status to the answering code; any other value used here is put into the
    // answer.
    int32_t status;
    const char *what;
    bytes want_body; /* the answer behind its 24-byte header; empty: refused */
};

// A request from the station to the access point. fc0 is the first frame control byte, which holds
// type and subtype.
bytes mgmt(uint8_t fc0, const bytes &body)
{
    bytes f = host::wlan_frame_hdr(fc0, kAp, kSta, kAp, 9);
    f.insert(f.end(), body.begin(), body.end());
    return f;
}

TEST(WlanBssIes, EachRequestGetsTheAnswerAnAccessPointGives)
{
    host::wlan_bss b;
    b.chan_mhz = 5180;
    b.width_mhz = 20;
    // Element 1 with eight rates in units of 500 kb/s, the top bit marking a basic rate: 0x8C is
    // 0x80 + 12, so 6 Mb/s basic, and 0x6C is 108, so 54 Mb/s.
    const bytes rates = {1, 8, 0x8C, 0x12, 0x98, 0x24, 0xB0, 0x48, 0x60, 0x6C};
    // Authentication answers repeat the algorithm and move the transaction number from 1 to 2. The
    // ADDBA Response repeats token, parameters and timeout but not the request's last two bytes;
    // parameters 0x1003 hold a buffer size of 0x1003 >> 6 = 64. A refused action returns with 0x80
    // added to its category, 21 becoming 0x95, and one arriving with that bit gets no answer, so
    // two sides cannot bounce refusals endlessly.
    const answer_case cases[] = {
        {"open authentication", mgmt(0xB0, {0, 0, 1, 0, 0, 0}), -1, "auth response", {0, 0, 2, 0, 0, 0}},
        {"shared key: algorithm not supported",
         mgmt(0xB0, {1, 0, 1, 0, 0, 0}),
         -1,
         "auth response",
         {1, 0, 2, 0, 13, 0}},
        {"authentication with a status given",
         mgmt(0xB0, {0, 0, 1, 0, 0, 0}),
         17,
         "auth response",
         {0, 0, 2, 0, 17, 0}},
        {"ADDBA Request",
         mgmt(0xD0, {3, 0, 5, 0x03, 0x10, 0x88, 0x13, 0, 0}),
         -1,
         "ADDBA Response",
         {3, 1, 5, 0, 0, 0x03, 0x10, 0x88, 0x13}},
        {"SA Query Request", mgmt(0xD0, {8, 0, 0x34, 0x12}), -1, "SA Query Response", {8, 1, 0x34, 0x12}},
        {"another action: returned refused", mgmt(0xD0, {21, 4, 1, 2}), -1, "action refused", {0x95, 4, 1, 2}},
        {"a refused action is not answered", mgmt(0xD0, {0x95, 4}), -1, "", {}},
        {"authentication cut short", mgmt(0xB0, {0, 0, 1}), -1, "", {}},
        {"a beacon is no request", mgmt(0x80, bytes(12, 0)), -1, "", {}},
        {"a data frame", mgmt(0x08, bytes(8, 0)), -1, "", {}},
        {"a header cut short", bytes(20, 0), -1, "", {}},
    };
    for (const answer_case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string what, why;
        const bytes a = host::wlan_mgmt_answer(b, c.req, kAp, 12, c.status, 1, &what, &why);
        // A refused request yields an empty frame and a reason in why.
        if (c.want_body.empty()) {
            EXPECT_TRUE(a.empty());
            EXPECT_FALSE(why.empty());
            continue;
        }
        // Stops the test before the slices below could run past a short answer.
        ASSERT_GE(a.size(), 24u);
        EXPECT_EQ(what, c.what);
        // Destination and source are swapped against the request, and the number is the 12 passed
        // in, not the request's 9. The first byte is taken from the answer itself; what tells its
        // kind.
        EXPECT_EQ(bytes(a.begin(), a.begin() + 24), host::wlan_frame_hdr(a[0], kSta, kAp, kAp, 12));
        EXPECT_EQ(bytes(a.begin() + 24, a.end()), c.want_body);
    }
    /* An (re)association request: the response of its subtype with the
     * BSS's capability, the status, the AID and the rates, then the
     * operation elements only when it is accepted. */
    for (const bool re : {false, true}) {
        // Capability 0x0001 and listen interval 10. A reassociation request has the current access
        // point's address after them.
        bytes body = {0x01, 0x00, 10, 0};
        if (re)
            body.insert(body.end(), kAp, kAp + 6);
        std::string what;
        const bytes a = host::wlan_mgmt_answer(b, mgmt(re ? 0x20 : 0x00, body), kAp, 3, -1, 2, &what, nullptr);
        EXPECT_EQ(what, re ? "reassoc response" : "assoc response");
        // 24 bytes of header, 6 of fixed fields and 10 of rates make 40.
        ASSERT_GE(a.size(), 40u);
        EXPECT_EQ(a[0], re ? 0x30 : 0x10);
        // Capability, status 0, then AID 2 with its two top bits set: 0xC002, low byte first.
        EXPECT_EQ(bytes(a.begin() + 24, a.begin() + 30), (bytes{0x01, 0x00, 0, 0, 0x02, 0xC0}));
        EXPECT_EQ(bytes(a.begin() + 30, a.begin() + 40), rates);
        EXPECT_GT(a.size(), 40u);
        // Status 1 refuses the station, so the response ends after the rates, at exactly 40 bytes.
        const bytes refused = host::wlan_mgmt_answer(b, mgmt(re ? 0x20 : 0x00, body), kAp, 3, 1, 2, &what, nullptr);
        EXPECT_EQ(refused.size(), 40u);
    }
}

}  // namespace
