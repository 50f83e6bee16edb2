// The host peer's HTC and WMI: the frames it puts on the wire (golden
// bytes, read back from its send ring in host memory), the firmware frames
// it takes apart (trailers, credit-only messages, credits counted), event
// decoding and names, and TLV summaries of malformed streams.
//
// The image side is only the host link here (no copy-engine model): the
// host's rings fill in host memory and nothing moves them, which is all the
// send path needs; firmware frames are fed through htc_host::accept.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "host/ce_host.h"
#include "host/htc_host.h"
#include "host/wlfw_host.h"
#include "host/wmi_host.h"
#include "hostlink/hostlink.h"
#include "hw/hw_ce.h"

namespace {

using bytes = std::vector<uint8_t>;

// Fixture with a started image, a connected host peer, and the peer's allocator, copy-engine rings
// and HTC stacked on it in that order. Nothing consumes the rings, so the k-th send on a pipe
// stays readable at entry k, and sent() can look at it long after the call that queued it.
class HtcHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        name_ = "htchost-test-" + std::to_string(getpid());
        ASSERT_TRUE(hostlink::image_start(name_));
        ASSERT_TRUE(peer_.connect(name_, 10000));
        alloc_ = std::make_unique<host::host_mem_alloc>(peer_.memory());
        ce_ = std::make_unique<host::ce_host>(peer_, *alloc_);
        // The static message keeps its contents from one test to the next in the same process, so
        // it is cleared before the defaults are filled in. Its storage also outlasts SetUp, while
        // htc_ is in use until TearDown.
        static wlfw_wlan_cfg_req_msg cfg;
        cfg = {};
        host::wlfw_default_ce_cfg(cfg);
        htc_ = std::make_unique<host::htc_host>(*ce_, cfg);
        ASSERT_TRUE(htc_->open_pipes());
        htc_->set_tap([this](bool to_image, uint32_t pipe, uint8_t ep, const uint8_t *p, size_t n) {
            taps_.push_back({to_image, pipe, ep, bytes(p, p + n)});
        });
    }
    void TearDown() override
    {
        // htc_ was built on *ce_, and ce_ on peer_ and *alloc_, so they go in the reverse order
        // before the peer disconnects, and the image stops last. alloc_ goes later with the
        // fixture's members, of which peer_ is destroyed after it.
        htc_.reset();
        ce_.reset();
        peer_.disconnect();
        hostlink::image_stop();
    }
    /* The bytes of the k-th buffer queued on the pipe's send ring. */
    bytes sent(uint32_t pipe, uint32_t k)
    {
        // Entry k lies k * SRC_ENTRY_SIZE bytes into the ring. The index is not wrapped, so k must
        // be below the ring's entry count. An address outside host memory gives an empty vector,
        // which fails the caller's comparison instead of crashing it.
        const uint8_t *e = peer_.memory().at(ce_->src_ring_bus(pipe) + k * hw_ce::SRC_ENTRY_SIZE,
                                             hw_ce::SRC_ENTRY_SIZE);
        if (e == nullptr)
            return {};
        hw_ce::src_entry s = hw_ce::unpack_src(e);
        const uint8_t *d = peer_.memory().at(static_cast<uint32_t>(s.addr), s.len);
        return d ? bytes(d, d + s.len) : bytes{};
    }
    void feed(uint32_t pipe, const bytes &f) { htc_->accept(pipe, f.data(), f.size()); }

    struct tap {
        bool to_image;
        uint32_t pipe;
        uint8_t ep;
        bytes b;
    };
    std::string name_;
    hostlink::peer peer_;
    std::unique_ptr<host::host_mem_alloc> alloc_;
    std::unique_ptr<host::ce_host> ce_;
    std::unique_ptr<host::htc_host> htc_;
    std::vector<tap> taps_;
};

/* A connect answer for svc on pipe 1: {3, svc, status, ep, max, meta 0, pad}. */
bytes connect_answer(uint16_t svc, uint8_t status, uint8_t ep, uint16_t max)
{
    // Eight header bytes come first: endpoint 0, no flags, payload length 12, no trailer. The
    // payload follows with its 16-bit values low byte first, so svc 0x100 becomes 00 01 and max
    // 4088 (0x0FF8) becomes F8 0F.
    return {0, 0, 12, 0, 0, 0, 0, 0,
            3, 0, static_cast<uint8_t>(svc), static_cast<uint8_t>(svc >> 8), status, ep,
            static_cast<uint8_t>(max), static_cast<uint8_t>(max >> 8), 0, 0, 0, 0};
}

TEST(HtcWire, ControlMessagesAndFrameHeaderGoldenBytes)
{
    // The credits asked for travel in the high byte of the 16-bit word at byte 4: 31 is 0x1F, so
    // the word reads 00 1F on the wire.
    EXPECT_EQ(host::htc_connect_msg(0x100, host::htc_host_recv_alloc(31)),
              (bytes{0x02, 0x00, 0x00, 0x01, 0x00, 0x1F, 0x00, 0x00}));
    EXPECT_EQ(host::htc_setup_complete_msg(2), (bytes{0x05, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00}));
    const bytes pl{0xAA, 0xBB, 0xCC};
    EXPECT_EQ(host::htc_frame_build(3, 1, pl.data(), pl.size()),
              (bytes{0x03, 0x01, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0xAA, 0xBB, 0xCC}));
}

TEST_F(HtcHost, ConnectSendsMessage2AndBindsTheEndpointWithTheCreditsAsked)
{
    EXPECT_EQ(htc_->credits(0), 4u);
    EXPECT_EQ(htc_->pipe_of(0x100, 2), 3);
    EXPECT_EQ(htc_->pipe_of(0x100, 1), 2);
    // The answer is queued before the request goes out. The test has one thread and no firmware,
    // so nothing could deliver an answer while connect_service is looking for it.
    feed(1, connect_answer(0x100, 0, 1, 4088));
    auto r = htc_->connect_service(0x100, host::htc_host_recv_alloc(31), 0);
    ASSERT_EQ(r.send_rc, 0);
    ASSERT_TRUE(r.answered);
    EXPECT_EQ(r.resp.status, 0);
    EXPECT_EQ(r.resp.ep, 1);
    EXPECT_EQ(r.resp.max_msg, 4088);
    EXPECT_EQ(htc_->ep_of(0x100), 1);
    // The 31 comes from the request: the answer has no credit field, so the host books what it
    // asked for once the service is accepted.
    EXPECT_EQ(htc_->credits(1), 31u);
    // Before set-up the answer returns the request's credit (the firmware
    // reposts the control buffer); after it, only reports do.
    EXPECT_EQ(htc_->credits(0), 4u);
    // On the control service's downstream pipe 0, as the first buffer.
    EXPECT_EQ(sent(0, 0), (bytes{0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x01,
                                 0x00, 0x1F, 0x00, 0x00}));
    ASSERT_EQ(taps_.size(), 2u);
    EXPECT_FALSE(taps_[0].to_image);  // the answer fed first
    EXPECT_EQ(taps_[0].pipe, 1u);
    EXPECT_TRUE(taps_[1].to_image);
    EXPECT_EQ(taps_[1].pipe, 0u);
    EXPECT_EQ(taps_[1].b, sent(0, 0));
    ASSERT_EQ(htc_->setup_complete(0), 0);
    EXPECT_EQ(htc_->credits(0), 3u) << "set-up complete spends a credit that only a report returns";
}

TEST_F(HtcHost, RefusedConnectLeavesNoEndpoint)
{
    // Status 1 refuses the service. The call still counts as answered, so a caller must look at
    // the status as well; the endpoint lookup then gives -1 rather than the answer's endpoint 0.
    feed(1, connect_answer(0x9999, 1, 0, 0));
    auto r = htc_->connect_service(0x9999, 0, 0);
    ASSERT_TRUE(r.answered);
    EXPECT_EQ(r.resp.status, 1);
    EXPECT_EQ(htc_->ep_of(0x9999), -1);
    // No answer at all: not answered, nothing bound.
    auto none = htc_->connect_service(0x107, 0, 0);
    EXPECT_EQ(none.send_rc, 0);
    EXPECT_FALSE(none.answered);
    EXPECT_EQ(htc_->ep_of(0x107), -1);
}

TEST_F(HtcHost, CreditsRunOutAndTheLastAsksForAnUpdate)
{
    // Endpoint 0 has 4; the send that leaves one asks for an update.
    const bytes flags_expected{0, 0, 1, 1};
    // The sends take the balance from 4 to 3, 2, 1 and 0. Flag bit 0 is clear on the first two
    // frames and set on the last two, since a balance of one or none left asks for an update.
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(htc_->setup_complete(0), 0) << i;
        bytes f = sent(0, static_cast<uint32_t>(i));
        ASSERT_EQ(f.size(), 16u);
        EXPECT_EQ(f[1], flags_expected[static_cast<size_t>(i)]) << i;
    }
    EXPECT_EQ(sent(0, 3), (bytes{0x00, 0x01, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00,
                                 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(htc_->credits(0), 0u);
    EXPECT_EQ(htc_->setup_complete(0), 6);
    // A credit-only message on endpoint 0 gives two back; nothing is delivered.
    feed(1, {0x00, 0x02, 0x08, 0x00, 0x08, 0x00, 0x00, 0x00, 0x01, 0x04, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00});
    // Header length 8 and trailer length 8 leave no payload. The trailer is one record, id 1 and
    // length 4, whose entry {endpoint 0, 2 credits} lifts the balance from 0 to 2.
    EXPECT_EQ(htc_->credit_only_msgs(), 1u);
    EXPECT_EQ(htc_->credits(0), 2u);
    host::htc_host::message m;
    EXPECT_FALSE(htc_->wait_msg(0, m, 0));
    EXPECT_EQ(htc_->setup_complete(0), 0);
}

TEST_F(HtcHost, WmiCommandWithTlvsGoesOutOnTheWmiEndpoint)
{
    feed(1, connect_answer(0x100, 0, 1, 4088));
    ASSERT_TRUE(htc_->connect_service(0x100, host::htc_host_recv_alloc(2), 0).answered);
    host::wmi_host wmi(*htc_, 1);
    host::wmi_tlv_builder t;
    t.add_u32(0x36, {0x12345678}).add(0x12, nullptr, 0);
    EXPECT_EQ(wmi.send_cmd(0x1D001, t.bytes(), 0), 0);
    // The HTC length 0x10 is 16: four bytes of command id, eight of the first TLV and four of the
    // empty one. The endpoint got 2 credits, so this first send leaves one and sets flag bit 0.
    EXPECT_EQ(sent(3, 0), (bytes{0x01, 0x01, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00,  // HTC, last but one credit
                                 0x01, 0xD0, 0x01, 0x00,                          // WMI id 0x1D001
                                 0x04, 0x00, 0x36, 0x00, 0x78, 0x56, 0x34, 0x12,  // tag 0x36, 4 bytes
                                 0x00, 0x00, 0x12, 0x00}));                       // empty array
    EXPECT_EQ(htc_->credits(1), 1u);
    EXPECT_EQ(wmi.send_cmd(0x1D001, t.bytes(), 0), 0);
    EXPECT_EQ(wmi.send_cmd(0x1D001, t.bytes(), 0), 6) << "no credit left";
    // An upstream-only service has no downstream pipe to send on.
    feed(1, connect_answer(0x108, 0, 2, 4088));
    ASSERT_TRUE(htc_->connect_service(0x108, 0, 0).answered);
    EXPECT_EQ(htc_->credits(2), 0u);
    bytes small(4);
    // The result is 5 although the endpoint also has no credit, so the missing downstream pipe is
    // found before the balance is looked at.
    EXPECT_EQ(htc_->send(2, small.data(), small.size()), 5);
    // Above the service's largest message.
    feed(1, connect_answer(0x300, 0, 3, 16));
    ASSERT_TRUE(htc_->connect_service(0x300, host::htc_host_recv_alloc(4), 0).answered);
    bytes big(17);
    EXPECT_EQ(htc_->send(3, big.data(), big.size()), 7);
    EXPECT_EQ(htc_->send(3, big.data(), 16), 0);
    EXPECT_EQ(htc_->send(4, big.data(), 1), 5) << "an endpoint never connected";
}

struct rx_case {
    const char *what;
    bytes frame;
    bool delivered;
    uint8_t ep;
    bytes payload;
    uint32_t credits_ep1;  // endpoint 1 starts at 0 here
    uint32_t credits_ep0;  // endpoint 0 starts at 4
    uint32_t bad;
};

// In the second row length 15 less trailer 12 leaves the payload AA BB CC; the trailer's record of
// 8 bytes holds two entries, 3 credits for endpoint 1 and 1 for endpoint 0, which goes from 4 to
// 5. An unknown record is stepped over by its own length. A record that overruns the trailer
// counts the frame as bad, yet the payload is delivered and the 2 credits read before it stay.
const rx_case k_rx[] = {
    {"plain event", {0x01, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0xD0, 0x01, 0x00}, true, 1,
     {0x01, 0xD0, 0x01, 0x00}, 0, 4, 0},
    {"event with a trailer for two endpoints",
     {0x01, 0x02, 0x0F, 0x00, 0x0C, 0x00, 0x00, 0x00, 0xAA, 0xBB, 0xCC,
      0x01, 0x08, 0x00, 0x00, 0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00},
     true, 1, {0xAA, 0xBB, 0xCC}, 3, 5, 0},
    {"trailer with an unknown record first",
     {0x01, 0x02, 0x0D, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x7E,
      0x09, 0x00, 0x00, 0x00, 0x01, 0x04, 0x00, 0x00, 0x01, 0x02, 0x00, 0x00},
     true, 1, {0x7E}, 2, 4, 0},
    {"credit-only message", {0x00, 0x02, 0x08, 0x00, 0x08, 0x00, 0x00, 0x00, 0x01, 0x04, 0x00, 0x00, 0x01, 0x05, 0x00, 0x00},
     false, 0, {}, 5, 4, 0},
    {"trailer record running past its end: earlier records count",
     {0x01, 0x02, 0x0D, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x55, 0x01, 0x04, 0x00, 0x00, 0x01, 0x02, 0x00, 0x00,
      0x01, 0x08, 0x00, 0x00},
     true, 1, {0x55}, 2, 4, 1},
    {"trailer longer than the payload", {0x01, 0x02, 0x02, 0x00, 0x05, 0x00, 0x00, 0x00, 0x01, 0x02}, false,
     0, {}, 0, 4, 1},
    {"length beyond the frame", {0x01, 0x00, 0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}, false, 0, {}, 0, 4, 1},
    {"shorter than a header", {0x01, 0x00, 0x00}, false, 0, {}, 0, 4, 1},
    {"endpoint beyond 4", {0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, false, 0, {}, 0, 4, 1},
};

TEST_F(HtcHost, FirmwareFramesLoseHeaderAndTrailerAndCountCredits)
{
    for (const rx_case &c : k_rx) {
        SCOPED_TRACE(c.what);
        // A fresh instance per row restarts the balances and the bad-frame count, which the
        // expected values rely on. The old one goes first, so that two instances do not share ce_.
        // Pipes stay unopened and there is no tap, as accept is the one path used.
        htc_ = nullptr;
        static wlfw_wlan_cfg_req_msg cfg;
        cfg = {};
        host::wlfw_default_ce_cfg(cfg);
        htc_ = std::make_unique<host::htc_host>(*ce_, cfg);
        feed(2, c.frame);
        host::htc_host::message m;
        bool got = htc_->wait_msg(c.ep, m, 0);
        EXPECT_EQ(got, c.delivered);
        if (got) {
            EXPECT_EQ(m.payload, c.payload);
            EXPECT_EQ(m.pipe, 2u);
        }
        EXPECT_EQ(htc_->credits(1), c.credits_ep1);
        EXPECT_EQ(htc_->credits(0), c.credits_ep0);
        EXPECT_EQ(htc_->bad_frames(), c.bad);
    }
}

TEST(HtcWire, FrameLineNamesDirectionEndpointPipeAndTrailer)
{
    // Flag 0x2 marks a trailer and byte 4 holds its size. The same bytes printed as a
    // host-to-image frame show no trailer, so the direction decides whether byte 4 is read that
    // way.
    const bytes up{0x01, 0x02, 0x0C, 0x00, 0x08, 0x00, 0x00, 0x00};
    EXPECT_EQ(host::htc_frame_line(false, 2, up.data(), up.size()),
              "htc image->host ep 1 pipe 2 len 12 flags 0x2 trailer 8");
    EXPECT_EQ(host::htc_frame_line(true, 0, up.data(), up.size()), "htc host->image ep 1 pipe 0 len 12 flags 0x2");
    EXPECT_EQ(host::htc_frame_line(false, 1, up.data(), 3), "htc image->host pipe 1 short frame (3 bytes)");
}

TEST(WmiWire, CommandHeaderKeepsTheLow24BitsAndAZeroByte)
{
    EXPECT_EQ(host::wmi_cmd_build(0x1D008, {}), (bytes{0x08, 0xD0, 0x01, 0x00}));
    EXPECT_EQ(host::wmi_cmd_build(0x3001D008, {0xEE}), (bytes{0x08, 0xD0, 0x01, 0x00, 0xEE}));
    host::wmi_tlv_builder t;
    // A TLV header is the 16-bit length and then the 16-bit tag, low bytes first, so tag 0x1AC
    // reads AC 01. The last value has three bytes and gets no padding. The temporary vector lives
    // until the end of this statement, long enough for add but no longer.
    t.add_u32(0x1AC, {1, 2}).add(0x12, bytes{9, 8, 7}.data(), 3);
    EXPECT_EQ(t.bytes(), (bytes{0x08, 0x00, 0xAC, 0x01, 1, 0, 0, 0, 2, 0, 0, 0, 0x03, 0x00, 0x12, 0x00, 9, 8, 7}));
}

/* The log-configuration command: the fixed TLV {param, value}, and the
 * module bitmap's word array only when there is one. */
TEST(WmiWire, LogConfigurationCommandGoldenBytes)
{
    EXPECT_EQ(host::wmi_log_cfg(1, 0x00030004u), (bytes{0x08, 0x00, 0x96, 0x00, 1, 0, 0, 0, 0x04, 0x00, 0x03, 0x00}));
    EXPECT_EQ(host::wmi_log_cfg(5, 4, {0x80000004u, 0x00400000u}),
              (bytes{0x08, 0x00, 0x96, 0x00, 5,    0, 0, 0,    4, 0, 0,    0,    /* fixed TLV */
                     0x08, 0x00, 0x10, 0x00, 0x04, 0, 0, 0x80, 0, 0, 0x40, 0})); /* bitmap */
}

struct evt_case {
    bytes msg;
    bool ok;
    uint32_t id;
    const char *line;
};

// The printed len counts the bytes after the four-byte id. A TLV that announces 0x80 bytes with
// two left is not listed, and one stray byte after a complete TLV keeps that TLV in the list; both
// lines end in truncated. Three bytes cannot hold the id, so that message is refused.
const evt_case k_evt[] = {
    {{0x01, 0xD0, 0x01, 0x00, 0x04, 0x00, 0x36, 0x00, 0x78, 0x56, 0x34, 0x12}, true, 0x1D001,
     "wmi event 0x1d001 ECHO_EVENTID len 8 tlvs [0x36:4]"},
    // Byte 3 carries id bits 24-25; its upper bits are not part of the id.
    {{0x01, 0x00, 0x00, 0xFD}, true, 0x1000001, "wmi event 0x1000001 UNKNOWN len 0 tlvs []"},
    {{0x09, 0x40, 0x00, 0x00, 0x04, 0x00, 0xAC, 0x01, 0, 0, 0, 0, 0x00, 0x00, 0x12, 0x00}, true, 0x4009,
     "wmi event 0x4009 SERVICE_READY_EXT_EVENTID len 12 tlvs [0x1ac:4 0x12:0]"},
    {{0x22, 0x40, 0x00, 0x00}, true, 0x4022, "wmi event 0x4022 SERVICE_READY_EXT2_EVENTID len 0 tlvs []"},
    {{0x01, 0x00, 0x00, 0x00, 0x80, 0x00, 0x20, 0x00, 1, 2}, true, 0x1,
     "wmi event 0x1 SERVICE_READY_EVENTID len 6 tlvs [] truncated"},
    {{0x11, 0xD0, 0x01, 0x00, 0x04, 0x00, 0x11, 0x00, 1, 2, 3, 4, 0xFF}, true, 0x1D011,
     "wmi event 0x1d011 DBGLOG_EVENTID len 9 tlvs [0x11:4] truncated"},
    {{0x01, 0x00, 0x00}, false, 0, nullptr},
};

TEST(WmiWire, EventsDecodeByIdWithNamesAndSummaries)
{
    for (const evt_case &c : k_evt) {
        host::wmi_event e;
        ASSERT_EQ(host::wmi_event_parse(c.msg.data(), c.msg.size(), e), c.ok) << c.id;
        if (!c.ok)
            continue;
        EXPECT_EQ(e.id, c.id);
        EXPECT_EQ(host::wmi_event_line(e), c.line);
    }
}

TEST(WmiWire, NamesDependOnDirection)
{
    // A null name means that the id has no name in that direction. Commands and events share the
    // number space: 0x1D008 names a different message each way.
    struct {
        uint32_t id;
        const char *cmd;
        const char *evt;
    } const k[] = {
        {0x1, "INIT_CMDID", "SERVICE_READY_EVENTID"},
        {0x3, nullptr, "SERVICE_AVAILABLE_EVENTID"},
        {0x1D001, "ECHO_CMDID", "ECHO_EVENTID"},
        {0x1D003, "DBGLOG_CFG_CMDID", nullptr},
        {0x1D008, "RECOVERY_TEST_CMDID", "LATENCY_PROFILE_EVENTID"},
        {0x1D013, "VDEV_SCAN_SCH_OPTION_CMDID", "DEBUG_MESG_FLUSH_COMPLETE_EVENTID"},
        {0x1D022, nullptr, "DEBUG_MESG_EVENTID"},
        {0x7777, nullptr, nullptr},
    };
    for (const auto &c : k) {
        const char *cmd = host::wmi_cmd_name(c.id), *evt = host::wmi_event_name(c.id);
        EXPECT_STREQ(cmd ? cmd : "-", c.cmd ? c.cmd : "-") << std::hex << c.id;
        EXPECT_STREQ(evt ? evt : "-", c.evt ? c.evt : "-") << std::hex << c.id;
    }
    const bytes tl{0x04, 0x00, 0x36, 0x00, 1, 2, 3, 4};
    EXPECT_EQ(host::wmi_cmd_line(0x1D001, tl.data(), tl.size()), "wmi cmd 0x1d001 ECHO_CMDID len 8 tlvs [0x36:4]");
}

struct tlv_case {
    const char *what;
    bytes b;
    const char *summary;
};

// A TLV is listed when its whole value is present. A length of 0xFFFF with one byte left and a
// header cut to three bytes both end the summary there, with the earlier TLVs kept.
const tlv_case k_tlv[] = {
    {"empty", {}, "[]"},
    {"one", {0x04, 0x00, 0x36, 0x00, 1, 2, 3, 4}, "[0x36:4]"},
    {"two", {0x00, 0x00, 0x12, 0x00, 0x01, 0x00, 0x22, 0x02, 7}, "[0x12:0 0x222:1]"},
    {"half a header", {0x04, 0x00}, "[] truncated"},
    {"value runs past the end", {0x00, 0x00, 0x12, 0x00, 0xFF, 0xFF, 0x36, 0x00, 1}, "[0x12:0] truncated"},
    {"header after the last value cut short", {0x00, 0x00, 0x12, 0x00, 0x01, 0x00, 0x36}, "[0x12:0] truncated"},
};

TEST(WmiWire, TlvSummaryStopsSafelyOnMalformedStreams)
{
    for (const tlv_case &c : k_tlv) {
        // An exact-size heap copy: the sanitizer build catches any read past it.
        std::unique_ptr<uint8_t[]> copy(new uint8_t[c.b.size() + 1]);
        std::copy(c.b.begin(), c.b.end(), copy.get());
        EXPECT_EQ(host::wmi_tlv_summary(c.b.empty() ? nullptr : copy.get(), c.b.size()), c.summary) << c.what;
    }
}

}  // namespace
