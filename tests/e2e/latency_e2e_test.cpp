/*
 * Latency profiling as the host drives it: after WMI init the host sets a
 * profile's threshold, enables it, asks for a report and reads the report
 * event (0x1D008) back, byte for byte where the layout is fixed.  Profile
 * ids above 102 are ignored.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/wmi_host.h"
#include "hostlink/hostlink.h"
#include "tests/e2e/wlan_up.h"

namespace {

constexpr int kStepMs = 60000;

constexpr uint32_t kThreshCmd = 0x10002, kReportCmd = 0x10003, kEnableCmd = 0x10004;
constexpr uint16_t kThreshTag = 0x42, kEnableTag = 0x43;
constexpr uint32_t kReportEvent = 0x1D008;

// Reads little-endian word i, so bytes 1C 00 40 00 give 0x0040001C. A word past the end gives
// 0xDEADBEEF instead of an out-of-bounds read. The top byte is cast first because shifting a
// promoted int left by 24 could reach its sign bit.
uint32_t word(const std::vector<uint8_t> &b, size_t i)
{
    size_t at = 4 * i;
    return at + 4 <= b.size() ? b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24
                              : 0xDEADBEEF;
}

struct seen {
    std::string failure;
    host::wmi_event report;
    bool down = false;
};

// Reports through s instead of asserting; an early return leaves down false.
void converse(hostlink::peer &link, seen &s)
{
    e2e::host_session h(link, kStepMs);
    if (!h.ready(s.failure, kStepMs))
        return;
    host::wmi_host &wmi = *h.wmi;
    // An empty word list sends the command with no TLV, and tag is then unused.
    auto send = [&](uint32_t id, uint16_t tag, std::initializer_list<uint32_t> words) {
        host::wmi_tlv_builder t;
        if (words.size() != 0)
            t.add_u32(tag, words);
        return wmi.send_cmd(id, t.bytes(), kStepMs) == 0;
    };
    // The chain stops at the first failed send. Profile 103 must still send successfully; that it
    // was ignored shows only in the report's ids.
    if (!send(kThreshCmd, kThreshTag, {9, 300}) || !send(kEnableCmd, kEnableTag, {9, 1}) ||
        !send(kThreshCmd, kThreshTag, {103, 7}) || !send(kEnableCmd, kEnableTag, {103, 1}) ||
        !send(kReportCmd, 0, {})) {
        s.failure = "latency commands not sent";
        return;
    }
    if (!wmi.wait_event(kReportEvent, s.report, kStepMs)) {
        s.failure = "no latency report";
        return;
    }
    s.down = h.fw.mode(4).ok();
}

}  // namespace

TEST(LatencyE2E, HostSetsThresholdEnablesAndReadsTheReport)
{
    seen s;
    e2e::image_run run;
    e2e::run_image(WLANFW_INT_PATH, [&s](hostlink::peer &link) { converse(link, s); }, run);
    // A fatal assertion inside a called function returns only from that function, so the test has
    // to stop here itself.
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(s.failure.empty()) << s.failure << run.log;
    EXPECT_TRUE(s.down);

    const std::vector<uint8_t> &p = s.report.payload;
    ASSERT_GE(p.size(), 36u);
    // The low half is a byte length: 0x1C is 28 bytes after the header, words 1 to 7, so the next
    // header is word 8.
    EXPECT_EQ(word(p, 0), 0x0040001Cu);
    const uint32_t n = word(p, 7);
    ASSERT_GE(n, 1u);
    ASSERT_LE(n, 32u);
    EXPECT_EQ(word(p, 8), 0x00120000u | (40 * n));
    // Nine leading words plus ten per profile: n = 2 gives 36 + 80 = 116 bytes. This keeps the
    // loop's reads inside the payload.
    ASSERT_EQ(p.size(), 36u + 40u * n);
    bool found9 = false;
    uint32_t last_id = 0;
    for (uint32_t k = 0; k < n; k++) {
        size_t at = 9 + 10 * k;
        EXPECT_EQ(word(p, at), 0x00410024u) << "profile " << k;
        uint32_t id = word(p, at + 1);
        EXPECT_LE(id, 102u) << "ids above 102 are ignored";
        if (k > 0) {
            // Strictly greater, so a repeated id fails too.
            EXPECT_GT(id, last_id) << "profiles are reported in id order";
        }
        last_id = id;
        if (id == 9) {
            found9 = true;
            EXPECT_EQ(word(p, at + 6), 300u) << "the host's threshold";
        }
    }
    EXPECT_TRUE(found9) << "the profile the host enabled is reported";
}
