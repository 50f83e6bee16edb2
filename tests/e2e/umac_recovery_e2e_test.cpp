// UMAC recovery against the real image, driven from the host as a host
// driver does: the host keeps the 12-byte shared record in its memory
// (magic 0xDEADBEEF, both message words 0), sends the HTT set-up (type 33)
// with its bus address and then the start (type 34).  The image copies the
// record to and from host memory, posts DO_PRE_RESET, DO_POST_RESET_START
// and DO_POST_RESET_COMPLETE in turn and raises the spare interrupt after
// each; the host acknowledges each bit, and the image clears each
// acknowledgement before it goes on.  A host that never answers stops the
// image in the DO_PRE_RESET assertion (the crash option is on by default).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "host/crash_decode.h"
#include "host/elf_image.h"
#include "host/htc_host.h"
#include "host/image_proc.h"
#include "host/umac_recovery_host.h"
#include "hostlink/hostlink.h"
#include "tests/e2e/wlan_up.h"
#include "tests/e2e/wlanhost_run.h"
#include "tests/support/hwio_trace.h"
#include "tests/support/test_support.h"

namespace {

constexpr int kStepMs = 60000;
constexpr int kRecoveryMs = 20000;

struct seen {
    std::string failure;
    std::vector<uint32_t> posts[2]; /* t2h_msg at each interrupt, per recovery */
    uint32_t magic = 0, t2h = ~0u, h2t = ~0u;
    uint64_t bus = 0;
    int setup_rc = -1, start_rc = -1;
};

/* Pumps the link until the host has acknowledged `want` bits, the image
 * has gone or the wait ends. */
void pump(e2e::host_session &h, host::umac_recovery_host &rec, size_t want, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    host::htc_host::message m;
    while (rec.acked().size() < want && !h.link.closed() && std::chrono::steady_clock::now() < end)
        (void)h.htc->wait_msg(h.htt_ep, m, 100);
}

void converse(hostlink::peer &link, seen &s, host::umac_recovery_host::answer pre_reset, int recoveries)
{
    e2e::host_session h(link, kStepMs);
    if (!h.ready(s.failure, kStepMs, true))
        return;
    host::umac_recovery_host rec(link.memory(), h.fw.memory());
    if (!rec.ok()) {
        s.failure = "no host memory for the shared record";
        return;
    }
    rec.set_answer(host::UMAC_REC_HOST_DO_PRE_RESET, pre_reset);
    s.bus = rec.bus();
    h.ce->on_other([&rec](uint8_t ch, const std::vector<uint8_t> &p) { (void)rec.on_frame(ch, p.data(), p.size()); });
    std::vector<uint8_t> setup = host::htt_umac_recovery_setup_msg(rec.bus());
    s.setup_rc = h.htc->send_wait(h.htt_ep, setup.data(), setup.size(), kStepMs);
    for (int i = 0; i < recoveries; i++) {
        const size_t before = rec.posts().size();
        std::vector<uint8_t> start = host::htt_umac_recovery_start_msg(true, false);
        s.start_rc = h.htc->send_wait(h.htt_ep, start.data(), start.size(), kStepMs);
        pump(h, rec, 3u * (uint32_t)(i + 1), kRecoveryMs);
        s.posts[i].assign(rec.posts().begin() + (long)before, rec.posts().end());
    }
    /* The image's last upload (the cleared acknowledgement) follows the
     * interrupt: give it a moment. */
    pump(h, rec, ~size_t{0}, 500);
    s.magic = rec.magic();
    s.t2h = rec.t2h();
    s.h2t = rec.h2t();
    (void)h.fw.mode(4);
}

struct reg_step {
    const char *what;
    uint32_t addr, mask;
    bool set; /* the mask's bits all set (else all clear) */
};

}  // namespace

TEST(UmacRecoveryE2E, HostSetUpAndStartRunTheRecoveryThroughAllThreeHandshakes)
{
    seen s;
    e2e::image_run run;
    e2e::run_image(WLANFW_INT_PATH,
                   [&s](hostlink::peer &link) { converse(link, s, host::umac_recovery_host::answer::ack, 2); },
                   run,
                   {{"KORA_TRACE", "1"}});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(s.failure.empty()) << s.failure << run.log;
    EXPECT_EQ(s.setup_rc, 0);
    EXPECT_EQ(s.start_rc, 0);
    EXPECT_GE(s.bus, (uint64_t)hostlink::HOST_MEM_BUS_BASE);
    /* Each recovery posts the three handshake bits in order, one interrupt
     * each; the second shows the first returned the state to ready. */
    const std::vector<uint32_t> want = {host::UMAC_REC_HOST_DO_PRE_RESET,
                                        host::UMAC_REC_HOST_DO_POST_RESET_START,
                                        host::UMAC_REC_HOST_DO_POST_RESET_COMPLETE};
    EXPECT_EQ(s.posts[0], want) << run.log;
    EXPECT_EQ(s.posts[1], want) << run.log;
    /* The record as the image left it: its own copy uploaded, every
     * acknowledgement consumed. */
    EXPECT_EQ(s.magic, host::UMAC_REC_HOST_MAGIC);
    EXPECT_EQ(s.t2h, 0u);
    EXPECT_EQ(s.h2t, 0u);
    ASSERT_TRUE(run.code.has_value());
    EXPECT_EQ(*run.code, 0);
    /* The steps' own register work, in order, in the model's write log. */
    const reg_step steps[] = {
        {"REO bit 0 cleared", 0xE5944078u, 1u, false},
        {"TCL force bits set", 0xE5A44020u, 0x378u, true},
        {"TQM pre-reset bit set", 0xE5A3C000u, 1u << 3, true},
        {"WBM enables cleared", 0xE5A34000u, 0x1Du, false},
        {"REO enable cleared", 0xE5A38000u, 1u, false},
        {"TQM bit 0 pulsed low", 0xE5A3C000u, 1u, false},
        {"TQM bit 0 back", 0xE5A3C000u, 1u, true},
        {"WBM enables set", 0xE5A34000u, 0x1Du, true},
        {"REO enable set", 0xE5A38000u, 1u, true},
        {"the receive DMA re-opened: WBM release enable", 0xE5A34014u, 1u << 5, true},
        {"REO bit 0 set again", 0xE5944078u, 1u, true},
        {"TCL force bits cleared", 0xE5A44020u, 0x378u, false},
    };
    const std::vector<hwio_trace::write> w = hwio_trace::writes(run.log);
    size_t at = 0;
    for (const reg_step &st : steps) {
        while (at < w.size() && !(w[at].addr == st.addr && ((w[at].value & st.mask) == (st.set ? st.mask : 0u))))
            at++;
        ASSERT_LT(at, w.size()) << "no write, in order: " << st.what << " (" << w.size() << " writes traced)";
        at++;
    }
}

TEST(UmacRecoveryE2E, HostThatNeverAnswersStopsTheImageInThePreResetAssertion)
{
    seen s;
    e2e::image_run run;
    const std::string rec_path = test_support::run_path("exit");
    std::remove(rec_path.c_str());
    e2e::run_image(WLANFW_INT_PATH,
                   [&s](hostlink::peer &link) { converse(link, s, host::umac_recovery_host::answer::never, 1); },
                   run,
                   {{"KORA_EXIT_RECORD", rec_path}});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(s.failure.empty()) << s.failure << run.log;
    EXPECT_EQ(s.posts[0], std::vector<uint32_t>{host::UMAC_REC_HOST_DO_PRE_RESET}) << run.log;
    ASSERT_TRUE(run.code.has_value());
    EXPECT_EQ(*run.code, 3) << run.log;
    const host::exit_record r = test_support::read_record(rec_path);
    auto elf = host::elf_image::load(WLANFW_INT_PATH, nullptr);
    const host::crash_report rep = host::crash_decode(r, elf ? &*elf : nullptr);
    EXPECT_TRUE(rep.assertion);
    EXPECT_EQ(rep.message,
              "Assertion !g_whal_umac_reset.opt.crash_on_handshake_exceed_limit || (t2h_msg_mask != "
              "UMAC_RECOVERY_MSG(DO_PRE_RESET)) failed");
    EXPECT_EQ(rep.file, "umac_recovery");
}

// wlanhost shows the same through its shipped scenario: the set-up and
// start messages decoded, then each handshake bit as the host acknowledges
// it, twice.
TEST(UmacRecoveryE2E, WlanhostPrintsEachHandshakeItAcknowledges)
{
    using namespace std::chrono_literals;
    auto p = wlanhost_run::start({"--seconds",
                                  "0",
                                  "--timeout",
                                  "60",
                                  "--script",
                                  std::string(WLANHOST_SCRIPT_DIR) + "/umac_recovery.wlh",
                                  WLANFW_INT_PATH});
    ASSERT_TRUE(p);
    const auto code = p->wait_exit(180s);
    const std::string out = p->out();
    ASSERT_EQ(code.value_or(-1), 0) << out << p->err();
    size_t at = 0;
    for (const char *line : {"-> htt h2t 33 UMAC_RECOVERY_SETUP len 20 size 12 addr 0x",
                             "-> htt h2t 34 UMAC_RECOVERY_START len 4 initiator 1 dbg_hang 0\n",
                             "<- umac recovery: t2h DO_PRE_RESET (0x1) acknowledged\n",
                             "<- umac recovery: t2h DO_POST_RESET_START (0x2) acknowledged\n",
                             "<- umac recovery: t2h DO_POST_RESET_COMPLETE (0x4) acknowledged\n",
                             "-> htt h2t 34 UMAC_RECOVERY_START len 4 initiator 1 dbg_hang 0\n",
                             "<- umac recovery: t2h DO_PRE_RESET (0x1) acknowledged\n",
                             "<- umac recovery: t2h DO_POST_RESET_COMPLETE (0x4) acknowledged\n",
                             "== summary: passed: "}) {
        const size_t found = out.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing, in order: " << line << "in:\n" << out;
        at = found + 1;
    }
}
