// Spectral scan reports reaching the host's own buffers by direct DMA,
// against the real image: the host lays out a ring of buffers in its
// memory and configures it with 0x4034 (modules without a ring are
// answered 17 and 14), enables and triggers a scan on a 160 MHz channel,
// gets the channel and detectors in 0x3002, and then takes the release
// events 0x401c, checking every buffer (it was posted, the engine wrote
// it, it is reported once) and posting it again, over a thousand reports;
// the stop flushes what is ready.  The capture engine of the model writes
// one report per 500 µs while the scan runs.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "host/dbglog_sink.h"
#include "host/wlfw_host.h"
#include "host/wmi_host.h"
#include "host/wmi_host_ddma.h"
#include "host/wmi_host_vdev.h"
#include "hostlink/hostlink.h"
#include "tests/e2e/step_log.h"
#include "tests/e2e/wlan_up.h"

namespace {

constexpr int kStepMs = 60000;
constexpr uint32_t kReports = 1000;
constexpr uint32_t kElems = 64;
constexpr uint32_t kPerEvent = 3;
constexpr int kTailLookMs = 1;

struct seen {
    std::string failure;
    std::vector<host::wmi_ddma_cfg_rsp> answers;
    host::wmi_sscan_chan_info chan;
    std::vector<std::string> bad; /* what a release got wrong */
    uint32_t events = 0;
    uint32_t wrong_size = 0; /* events whose size is not 40 + 64 per buffer */
    uint64_t reported = 0;
    uint32_t after_stop = 0;            /* releases once the stop was sent */
    uint64_t taken_at_end = 0;          /* elements the tail moved past, once the stop's flush ended */
    uint32_t pending_at_stop = 0;       /* taken and not yet reported when the stop was sent */
    std::vector<std::string> reader_lines; /* the image's "host ring reader ... has base address" lines */
    std::vector<uint8_t> first_release; /* the first release's payload */
};

bool answer(host::wmi_host &wmi, seen &s, host::dbglog_sink &sink)
{
    host::wmi_event e;
    host::wmi_ddma_cfg_rsp a;
    if (!wmi.wait_event(host::WMI_HOST_EVT_DMA_RING_CFG_RSP,
                        e,
                        kStepMs,
                        [&sink](const host::wmi_event &x) { sink.on_event(x.id, x.payload); }) ||
        !host::wmi_ddma_cfg_rsp_decode(e.payload.data(), e.payload.size(), a))
        return false;
    s.answers.push_back(a);
    return true;
}

void take(host::ddma_host_ring &ring, const host::wmi_event &e, seen &s)
{
    host::wmi_ddma_release r;
    std::string why;
    if (!host::wmi_ddma_release_decode(e.payload.data(), e.payload.size(), r, &why)) {
        s.bad.push_back("release does not decode: " + why);
        return;
    }
    if (s.first_release.empty())
        s.first_release = e.payload;
    s.events++;
    if (e.payload.size() != 40u + 64u * r.count)
        s.wrong_size++;
    const std::string b = ring.take(r);
    if (!b.empty())
        s.bad.push_back(b);
    s.reported = ring.reported();
}

void converse(hostlink::peer &link, seen &s)
{
    e2e::host_session h(link, kStepMs);
    if (!h.ready(s.failure, kStepMs))
        return;
    if (!h.aux) {
        s.failure = "no auxiliary WMI service";
        return;
    }
    host::wmi_host &wmi = *h.wmi;
    host::dbglog_sink sink(WLANFW_INT_PATH);
    if (!sink.ok()) {
        s.failure = "image's descriptor table: " + sink.table_error();
        return;
    }
    host::wmi_vdev_create_params ap;
    host::wmi_vdev_start_params start;
    start.chan_mhz = 5180;
    start.band_center_freq1 = 5250;
    start.band_center_freq2 = 0;
    start.chan_info = 14; /* a 160 MHz PHY mode */
    if (!e2e::vdev_create_start(wmi, ap, start, kStepMs)) {
        s.failure = "vdev 0 not started";
        return;
    }
    host::ddma_host_ring ring;
    if (!ring.lay_out(h.fw.memory(), link.memory(), kElems)) {
        s.failure = "no host memory for the ring";
        return;
    }
    /* Modules without a ring first: answered at once. */
    for (uint32_t module : {2u, 4u}) {
        if (wmi.send_cmd(host::WMI_HOST_CMD_PDEV_HOST_RING,
                         host::wmi_pdev_host_ring_tlvs(ring.cfg(1, module, kPerEvent, 10)),
                         kStepMs) != 0 ||
            !answer(wmi, s, sink)) {
            s.failure = "module " + std::to_string(module) + " not answered";
            return;
        }
    }
    ring.post_all();
    if (wmi.send_cmd(host::WMI_HOST_CMD_PDEV_HOST_RING,
                     host::wmi_pdev_host_ring_tlvs(ring.cfg(1, 0, kPerEvent, 10)),
                     kStepMs) != 0 ||
        !answer(wmi, s, sink)) {
        s.failure = "module 0 not answered";
        return;
    }
    (void)e2e::drain_until_lines(h, sink, kStepMs, "has base address");
    for (const std::string &l : sink.lines())
        if (l.find("has base address") != std::string::npos)
            s.reader_lines.push_back(l);
    host::wmi_event e;
    if (wmi.send_cmd(host::WMI_HOST_CMD_VDEV_SPECTRAL, host::wmi_vdev_spectral_tlvs(0, 0, 1, 0), kStepMs) != 0 ||
        wmi.send_cmd(host::WMI_HOST_CMD_VDEV_SPECTRAL, host::wmi_vdev_spectral_tlvs(0, 1, 0, 0), kStepMs) != 0) {
        s.failure = "spectral commands not sent";
        return;
    }
    if (!h.aux->wait_event(host::WMI_HOST_EVT_SSCAN_CHAN_INFO, e, kStepMs) ||
        !host::wmi_sscan_chan_info_decode(e.payload.data(), e.payload.size(), s.chan)) {
        s.failure = "no channel information";
        return;
    }
    /* A thousand reports, and then on until the firmware holds buffers it
     * took from the ring and has not reported, so that the stop has
     * something to flush.  A release leaves the firmware holding nothing
     * until its next capture takes a buffer, which is often after the host
     * has looked: past the thousandth report the host watches the tail
     * while it waits for the next release, in slices of kTailLookMs. */
    auto quiet_since = std::chrono::steady_clock::now();
    while (ring.reported() < kReports || ring.taken() == ring.reported()) {
        if (ring.reported() >= 3u * kReports) {
            s.failure = "the firmware never held a taken buffer back";
            return;
        }
        const bool watching = ring.reported() >= kReports;
        if (!h.aux->wait_event(host::WMI_HOST_EVT_DMA_BUF_RELEASE, e, watching ? kTailLookMs : kStepMs)) {
            if (watching && std::chrono::steady_clock::now() - quiet_since < std::chrono::milliseconds(kStepMs))
                continue;
            s.failure = "releases ended after " + std::to_string(ring.reported()) + " reports";
            return;
        }
        quiet_since = std::chrono::steady_clock::now();
        take(ring, e, s);
    }
    const uint64_t before_stop = ring.reported();
    s.pending_at_stop = (uint32_t)(ring.taken() - before_stop);
    if (wmi.send_cmd(host::WMI_HOST_CMD_VDEV_SPECTRAL, host::wmi_vdev_spectral_tlvs(0, 2, 0, 0), kStepMs) != 0) {
        s.failure = "stop not sent";
        return;
    }
    /* The stop's flush: what was ready comes, then nothing more. */
    while (h.aux->wait_event(host::WMI_HOST_EVT_DMA_BUF_RELEASE, e, 2000))
        take(ring, e, s);
    s.after_stop = (uint32_t)(ring.reported() - before_stop);
    s.taken_at_end = ring.taken();
}

}  // namespace

TEST(SpectralDdmaE2E, ScanReportsReachTheHostsBuffersOnceEach)
{
    seen s;
    e2e::image_run run;
    e2e::run_image(
        WLANFW_INT_PATH, [&s](hostlink::peer &link) { converse(link, s); }, run);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(s.failure.empty()) << s.failure << run.log;
    ASSERT_EQ(s.answers.size(), 3u);
    EXPECT_EQ(s.answers[0].module_id, 2u);
    EXPECT_EQ(s.answers[0].status, 17);
    EXPECT_EQ(s.answers[1].module_id, 4u);
    EXPECT_EQ(s.answers[1].status, 14);
    EXPECT_EQ(s.answers[2].module_id, 0u);
    EXPECT_EQ(s.answers[2].status, 0);
    /* Only the accepted ring is logged, with its element count. */
    ASSERT_EQ(s.reader_lines.size(), 1u);
    EXPECT_NE(s.reader_lines[0].find(", " + std::to_string(kElems) + " elements, "), std::string::npos)
        << s.reader_lines[0];
    /* The host asked for 160 MHz; with the image's one transmit chain the
     * channel manager retunes the MAC to the 40 MHz mode of that channel,
     * and the scan's channel says so: width code 1, one detector. */
    EXPECT_EQ(s.chan.pdev_id, 1u);
    EXPECT_EQ(s.chan.scan_mode, 0u);
    EXPECT_EQ(s.chan.primary, 5180u);
    EXPECT_EQ(s.chan.width_code, 1u);
    EXPECT_EQ(s.chan.detectors.size(), 1u);
    EXPECT_TRUE(s.bad.empty()) << s.bad.front();
    EXPECT_GE(s.reported, kReports);
    /* The stop's flush reports what the firmware held and leaves no buffer
     * that it took unreported. */
    EXPECT_EQ(s.taken_at_end, s.reported);
    EXPECT_GE(s.after_stop, s.pending_at_stop);
    EXPECT_GE(s.pending_at_stop, 1u);
    EXPECT_EQ(s.wrong_size, 0u);
    ASSERT_GE(s.first_release.size(), 24u);
    EXPECT_EQ(e2e::le_words({0x02c20010, 1, 0}),
              std::vector<uint8_t>(s.first_release.begin(), s.first_release.begin() + 12));
}
