// A station with management-frame protection against the air's access
// point, end to end on the virtual clock: the host installs the pairwise
// key and the IGTK and sets the SA Query offload (pmf sa-query 1
// interval=100 retries=3).  The access point's unprotected
// deauthentications (air deauth) never reach the host (no 0x7001 for
// them); reason 3 starts nothing, reason 7 starts an SA Query whose
// protected request goes on the air (--pcap) sealed with the pairwise key,
// numbered by the key's next packet number: tshark given the key reads the
// identifier the image logs.  An answering access point ends
// it with its response; a silent one gets the request again every 100 ms
// with the next identifier, a further deauthentication meanwhile adds
// none, and after the third retry the station is kicked out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/air_keys.h"
#include "tests/support/frame_fields.h"
#include "tests/support/pcap_file.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace pmf_sta_sa_query_e2e {

using bytes = std::vector<uint8_t>;

const uint8_t kAp[6] = {0x02, 0x0a, 0xf5, 0x00, 0x00, 0x01};
const uint8_t kSta[6] = {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x32};

std::string script(bool silent)
{
    return std::string("wlan up\n"
                       "wmi init vdevs=16 peers=512\n"
                       "scan chanlist\n"
                       "air ap 02:0a:f5:00:00:01 mhz=5180 ssid=air-ap interval=100\n"
                       "vdev create 1 sta mac=02:0a:f5:10:20:32\n"
                       "vdev start 1 freq=5180 width=80\n"
                       "peer create 1 02:0a:f5:00:00:01 type=1\n"
                       "vdev up 1 aid=1 bssid=02:0a:f5:00:00:01\n"
                       "peer assoc 1 02:0a:f5:00:00:01 aid=1\n"
                       "vdev key 1 02:0a:f5:00:00:01 cipher=3 index=0 len=16\n"
                       "vdev key 1 02:0a:f5:00:00:01 cipher=7 index=4 flags=1 len=24\n"
                       "pmf sa-query 1 interval=100 retries=3\n"
                       "sleep 200ms\n") +
           (silent ? "air silence 02:0a:f5:00:00:01\n" : "") +
           "air deauth 02:0a:f5:00:00:01 02:0a:f5:10:20:32 reason=3\n"
           "sleep 100ms\n"
           "air deauth 02:0a:f5:00:00:01 02:0a:f5:10:20:32 reason=7\n"
           "sleep 150ms\n"
           "air deauth 02:0a:f5:00:00:01 02:0a:f5:10:20:32 reason=7\n"
           "sleep 600ms\n"
           "vdev down 1\n"
           "log wait\n";
}

/* An SA Query request the image logs: its identifier and the image's time
 * of the send (the log line's time, µs). */
struct logged_request {
    uint32_t id;
    int64_t at_us;
};

/* The SA Query requests the image logs, in order. */
std::vector<logged_request> logged_requests(const std::string &log)
{
    std::vector<logged_request> out;
    const std::string key = "Send SA query vdevId=1, transId=";
    for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1)) {
        const size_t q = log.find("query_type=", at);
        if (q == std::string::npos || log.compare(q, 12, "query_type=0") != 0)
            continue;
        const size_t line = log.rfind('\n', at) + 1;
        char *end = nullptr;
        const int64_t sec = strtoll(log.c_str() + line, &end, 10);
        const int64_t us = *end == '.' ? strtoll(end + 1, nullptr, 10) : -1;
        out.push_back(
            {(uint32_t)strtoul(log.c_str() + at + key.size(), nullptr, 10), us < 0 ? -1 : sec * 1000000 + us});
    }
    return out;
}

std::vector<uint32_t> ids_of(const std::vector<logged_request> &r)
{
    std::vector<uint32_t> out;
    for (const logged_request &x : r)
        out.push_back(x.id);
    return out;
}

TEST(PmfStaSaQueryE2E, AnUnprotectedDeauthenticationIsDroppedAndStartsAnSaQuery)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    for (bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "silent access point" : "answering access point");
        const std::string name = std::string("pmf_sta_sa_query_") + (silent ? "silent" : "answer");
        const std::string wlh = test_support::run_path(name + ".wlh");
        const std::string pcap = test_support::run_path(name + ".pcap");
        std::ofstream(wlh) << script(silent);
        const wlanhost_lines::run_result r =
            wlanhost_lines::run(name, {"--virtual-clock", "--pcap", pcap, "--script", wlh});
        const std::string out = r.out + r.err;
        ASSERT_EQ(r.code, 0) << out;
        EXPECT_EQ(wlanhost_lines::count_of(out, "-> air Deauthentication from 02:0a:f5:00:00:01"), 3u) << out;
        EXPECT_EQ(out.find("mgmt rx: deauth"), std::string::npos) << "no deauthentication reaches the host";
        const std::string log = wlanhost_lines::read_text(test_support::run_path(name + ".log"));

        /* The requests on the air: protected, from the station to the
         * access point, sealed with the pairwise key: tshark given the key
         * reads {8, 0, id} after the security header, and each request
         * carries the key's next packet number, from 1. */
        std::vector<uint32_t> ids;
        size_t sealed = 0;
        for (const bytes &f : test_support::pcap_frames(pcap)) {
            if (f.size() < 24 || f[0] != 0xD0 || memcmp(f.data() + 4, kAp, 6) != 0 ||
                memcmp(f.data() + 10, kSta, 6) != 0)
                continue;
            EXPECT_EQ(f[1] & 0x40, 0x40) << "the request is protected";
            sealed++;
        }
        const std::string read = test_support::shell_output(
            "tshark -r " + pcap + test_support::tshark_tk_opts(test_support::vdev_key_hex(16)) +
            " -Y 'wlan.fc.type_subtype == 13 && wlan.ra == 02:0a:f5:00:00:01 && wlan.ta == 02:0a:f5:10:20:32'"
            " -T fields -E separator=, -e wlan.fc.protected -e wlan.ccmp.extiv -e wlan.fixed.category_code"
            " -e wlan.fixed.action_code -e wlan.fixed.transaction_id 2>/dev/null");
        uint64_t pn = 0;
        for (const std::string &l : test_support::lines_of(read)) {
            const std::vector<std::string> v = test_support::split_fields(l, ',');
            ASSERT_EQ(v.size(), 5u) << l;
            EXPECT_EQ(v[0], "1") << l;
            EXPECT_EQ(std::stoull(v[1], nullptr, 0), ++pn) << l;
            EXPECT_EQ(v[2], "8") << "category SA Query: " << l;
            EXPECT_EQ(v[3], "0") << "a request: " << l;
            ids.push_back((uint32_t)std::stoul(v[4], nullptr, 0));
        }
        EXPECT_EQ(ids.size(), sealed) << read;
        const std::vector<logged_request> logged = logged_requests(log);
        EXPECT_EQ(ids, ids_of(logged)) << log;
        if (!silent) {
            /* One request per reason-7 deauthentication, each answered. */
            ASSERT_EQ(ids.size(), 2u) << log;
            EXPECT_EQ(ids[1], ids[0] + 1);
            EXPECT_EQ(wlanhost_lines::count_of(log, "11w PMF SA query rsp with valid transId rcvd"), 2u) << log;
            EXPECT_EQ(log.find("SA query timeout hdlr cur retry"), std::string::npos) << log;
            EXPECT_EQ(log.find("STA_KICKOUT_EVENT_SEND"), std::string::npos) << log;
        } else {
            /* The first request and three retries, consecutive
             * identifiers, 100 ms apart; the deauthentication sent while
             * the procedure runs adds none. */
            ASSERT_EQ(ids.size(), 4u) << log;
            for (size_t i = 1; i < ids.size(); i++)
                EXPECT_EQ(ids[i], ids[0] + i);
            /* The retry interval is the image's: each request is sent
             * 100 ms after the one before on the image's clock.  (When a
             * request reaches the air after it is sent depends on how far
             * the loaded machine let the image's transmit threads run
             * before the clock moved on; the air gives the order and the
             * identifiers above.) */
            ASSERT_EQ(logged.size(), 4u) << log;
            for (size_t i = 1; i < logged.size(); i++) {
                ASSERT_GE(logged[i - 1].at_us, 0) << log;
                EXPECT_NEAR((double)(logged[i].at_us - logged[i - 1].at_us), 100000.0, 2000.0) << log;
            }
            EXPECT_EQ(log.find("11w PMF SA query rsp with valid transId rcvd"), std::string::npos) << log;
            EXPECT_TRUE(wlanhost_lines::in_order(
                log, {"SA query timeout hdlr cur retry cnt=3, max retry cnt=3", "STA_KICKOUT_EVENT_SEND vdevid:1"}))
                << log;
        }
        EXPECT_EQ(test_support::shell_output("tshark -r " + pcap +
                                             " -Y '_ws.malformed || _ws.expert.severity >= 0x00800000'"
                                             " -T fields -e frame.number 2>/dev/null"),
                  "");
    }
}

}  // namespace pmf_sta_sa_query_e2e
