// A partner chip's process dies under a running multi-link pair: two
// images of one group (hardware links 0 and 1: the integrated image and
// the attached image of slot A), each with the group's capability, WMI
// ready and the multi-link set-up.  Then one image is killed (SIGKILL, no
// exit of its own); the survivor's chip model sees the partner gone on the
// doorbell wire and raises the WSI fast-recovery request, and the
// survivor's WSI handler runs the hardware multi-link recipe: its decoded
// log shows the recipe's entry and exit.  The survivor then tears its
// multi-link set-up down and ends with 0.  Either image may survive: the
// attached one's attach enables its WSI interrupts, the integrated one's
// soc set-up enables them with the hardware recovery.  Before the kill,
// IPC ring entries cross between the two chips' models on the rows of the
// shared configuration block that both images' multi-link set-ups wrote.
// The attached survivor's recipe closes by kicking every multi-link ring
// its multi-link set-up set up: after the rings' restore both control
// registers of each take a pulse of their kick bit at the chip's offsets.
// Its hardware tracer records the recovery's three records and the
// recipe's steps with the chip's own waits in order, its park writes the
// twelve pairs in the chip's order, and its WSI handler clears the
// fast-recovery request it served.  The integrated image may also end by
// asserting on its host's command instead of being killed.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "chips/ext/regs.h"
#include "chips/ext/umac.h"
#include "chips/int/debug.h"
#include "host/dbglog_sink.h"
#include "host/image_proc.h"
#include "host/wmi_host.h"
#include "host/wmi_host_mlo.h"
#include "host/wmi_host_vdev.h"
#include "hostlink/hostlink.h"
#include "hw/hw_mlo.h"
#include "hw/hw_mlo_ipc.h"
#include "tests/e2e/wlan_up.h"
#include "tests/support/ext_watch_log.h"
#include "tests/support/hwmlo_park_pairs.h"
#include "tests/support/image_pair.h"
#include "tests/support/mlo_host_cap.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

using namespace std::chrono_literals;
using bytes = std::vector<uint8_t>;

constexpr int kStepMs = 60000;
constexpr int kEventsMs = 20000;
const char kEntry[] = "g_dbg_mlo_fast_recovery_entry_ts";
const char kExit[] = "g_dbg_mlo_fast_recovery_exit_ts";

struct chip_image {
    uint8_t chip = 0;
    bool victim = false;
    const char *path = nullptr;
    uint32_t instance = host::WLFW_INSTANCE_INT;
    std::map<std::string, std::string> env;
    std::unique_ptr<host::image_proc> proc;
    hostlink::peer peer;
    std::string failure;
    std::vector<std::string> lines;
};

constexpr const auto &kPairs = hwmlo_test::k_park_pairs;

/* The hardware tracer's mailbox command register, as the chip's offset. */
constexpr uint32_t kMailbox = QDSS_MAILBOX - WLSX_BASE_ADDR;

/* The step codes of the hardware tracer's records among the chip's
 * watched writes (its mailbox's command words: the code in bits 12-19),
 * the failure dumps' words and register records left out. */
std::vector<uint32_t> step_codes(const std::vector<ext_watch_log::write> &writes)
{
    std::vector<uint32_t> out;
    for (const ext_watch_log::write &w : writes) {
        const uint32_t code = (w.value >> 12) & 0xFFu;
        if (w.ofs == kMailbox && code != 0xF0u && code != 0xFFu && code != 0xAAu)
            out.push_back(code);
    }
    return out;
}

uint32_t count_of(const std::vector<std::string> &lines, const std::string &text)
{
    uint32_t n = 0;
    for (const std::string &l : lines)
        n += l.find(text) != std::string::npos ? 1u : 0u;
    return n;
}

/* One chip's host: up to the multi-link set-up; then the survivor waits
 * for the partner's death and for the recipe in its log. */
/* How the victim goes: killed from outside, or its host asks it to
 * assert (the recovery test command's assert, as wlanhost's "wmi
 * assert"). */
enum class death { kill, assert_cmd };

void host_of(chip_image &c, std::atomic<int> &set_up, std::atomic<bool> &killed, std::atomic<bool> &assert_now)
{
    e2e::host_session h(c.peer, kStepMs);
    using namespace mlo_cap_test;
    wlfw_host_cap_req_msg cap = cap_v1(c.chip, 2, 0, {chip(0, 1, 0, 1), chip(1, 1, 1, 1)});
    cap.num_clients_valid = 1;
    cap.num_clients = 1;
    if (!(h.up(c.failure, kStepMs, &cap, c.instance) && h.open_pipes(c.failure) && h.wmi_ready(c.failure, kStepMs))) {
        set_up++;
        return;
    }
    host::wmi_host &wmi = *h.wmi;
    host::dbglog_sink sink(c.path);
    auto feed = [&sink](const host::wmi_event &x) { sink.on_event(x.id, x.payload); };
    auto step = [&](const char *what, uint32_t cmd, const bytes &tlvs, uint32_t answer) {
        if (!c.failure.empty())
            return false;
        host::wmi_event e;
        if (wmi.send_cmd(cmd, tlvs, kStepMs) != 0 || (answer != 0 && !wmi.wait_event(answer, e, kEventsMs, feed))) {
            c.failure = what;
            return false;
        }
        return true;
    };
    using namespace host;
    step("setup", WMI_HOST_CMD_MLO_SETUP, wmi_mlo_setup_tlvs(0, 0), WMI_HOST_EVT_MLO_SETUP_COMPLETE);
    step("ready", WMI_HOST_CMD_MLO_READY, wmi_mlo_ready_tlvs(0), 0);
    set_up++;
    if (c.victim) {
        /* The killed chip's host stops with its link; asked to, it first
         * makes its image assert. */
        bool asserted = false;
        while (!killed.load()) {
            if (assert_now.load() && !asserted) {
                wmi_tlv_builder t;
                t.add_u32(0x3C, {102, 0});
                asserted = wmi.send_cmd(0x1D008, t.bytes(), kStepMs) == 0;
                if (!asserted)
                    c.failure = "assert";
            }
            std::this_thread::sleep_for(10ms);
        }
        return;
    }
    while (!killed.load()) {
        h.htc->poll(20);
        sink.drain(*h.htc);
    }
    wmi_vdev_create_params plain;
    plain.vdev_id = 1;
    plain.mac[5] = 0x39;
    step("flush vdev", WMI_HOST_CMD_VDEV_CREATE, wmi_vdev_create_tlvs(plain), 0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEventsMs);
    while (c.failure.empty() && count_of(sink.lines(), kExit) == 0 && std::chrono::steady_clock::now() < end) {
        step("flush vdev down", WMI_HOST_CMD_VDEV_DOWN, wmi_vdev_down_tlvs(1), 0);
        for (int i = 0; i < 10; i++) {
            h.htc->poll(20);
            sink.drain(*h.htc);
        }
    }
    step("teardown", WMI_HOST_CMD_MLO_TEARDOWN, wmi_mlo_teardown_tlvs(0, 1, 0, 0), WMI_HOST_EVT_MLO_TEARDOWN_COMPLETE);
    c.lines = sink.lines();
    (void)h.fw.mode(4);
}

std::map<std::string, std::string> with_group(std::map<std::string, std::string> env, const std::string &group,
                                              uint32_t link)
{
    env["KORA_SHM_GROUP"] = group;
    env["HW_MLO_LINK"] = std::to_string(link);
    return env;
}

/* victim: the link whose image is killed (0 the integrated image, 1 the
 * attached one); probe, when given, runs once both images are set up,
 * before the kill, with the group's name. */
void run(uint32_t victim, const std::function<void(const std::string &)> &probe = nullptr, death how = death::kill)
{
    /* One name per run: a region this process opened stays mapped under
     * its name. */
    static std::atomic<uint32_t> runs{0};
    const std::string group = "mloloss" + std::to_string(getpid()) + "r" + std::to_string(runs++);
    /* The group's shared objects go whichever way the test ends. */
    struct unlink_group {
        std::string g;
        ~unlink_group()
        {
            for (const char *name : {"WLAN_MLO_MODE0", "WLAN_MLO_MODE1", "WLAN_MLO", "hw_mlo_wsi", "hw_mlo_ipc"})
                shm_unlink(("/kora-" + g + "-" + name).c_str());
        }
    } unlink_at_end{group};
    chip_image imgs[2];
    imgs[0].path = WLANFW_INT_PATH;
    imgs[1].path = WLANFW_EXT_A_PATH;
    imgs[1].instance = host::WLFW_INSTANCE_EXT_A;
    imgs[victim].victim = true;
    /* The survivor's writes of ring 38's forwarding pair, as the chip sees
     * them. */
    const std::string watch = test_support::run_path("mlo_loss_pair.regs");
    ::unlink(watch.c_str());
    std::string watched = std::to_string(EXT_WSI_S1_STATUS);
    for (const auto &p : kPairs)
        watched += "," + std::to_string(p.lo) + "," + std::to_string(p.lo + 4);
    for (const ext_ring_kick &k : EXT_RING_KICK)
        for (uint32_t reg : {k.reg_a, k.reg_b})
            watched += "," + std::to_string(reg);
    /* The hardware tracer's step records: the words written to its
     * mailbox's command register. */
    watched += "," + std::to_string(kMailbox);
    imgs[1].env = {{"WLANFW_EXT_WATCH_LOG", watch}, {"WLANFW_EXT_WATCH", watched}};
    for (uint32_t i = 0; i < 2; i++) {
        imgs[i].chip = (uint8_t)i;
        ASSERT_TRUE(image_pair::start(imgs[i].proc, imgs[i].peer, imgs[i].path, with_group(imgs[i].env, group, i)));
    }
    std::atomic<int> set_up{0};
    std::atomic<bool> killed{false}, assert_now{false};
    std::optional<int> victim_exit;
    image_pair::run_hosts(
        *imgs[0].proc,
        *imgs[1].proc,
        [&](uint32_t i) { host_of(imgs[i], set_up, killed, assert_now); },
        [&] {
            if (set_up.load() == 2 && !killed.load()) {
                if (probe)
                    probe(group);
                if (how == death::kill)
                    imgs[victim].proc->kill(SIGKILL);
                else
                    assert_now.store(true);
                victim_exit = imgs[victim].proc->wait_exit(30s);
                killed.store(true);
            }
            return false;
        });
    ASSERT_TRUE(victim_exit.has_value()) << "the victim did not end";
    EXPECT_EQ(*victim_exit == 128 + SIGKILL, how == death::kill) << *victim_exit;
    chip_image &s = imgs[1 - victim];
    ASSERT_TRUE(s.failure.empty()) << s.failure << "\n" << s.proc->out() << s.proc->err();
    std::string all;
    for (const std::string &l : s.lines)
        all += l + "\n";
    EXPECT_EQ(count_of(s.lines, kEntry), 1u) << all;
    EXPECT_EQ(count_of(s.lines, kExit), 1u) << all;
    if (victim == 1) {
        s.proc->kill(SIGTERM);
        EXPECT_EQ(s.proc->wait_exit(120s), 0) << s.proc->err();
        return;
    }
    /* The attached recipe parked ring 38's pair at the chip's offsets: the parking
     * address (24 bits) and 16. */
    const std::string got = test_support::shell_output("cat " + watch);
    const size_t low = got.find("0xa3c584 = 0x00");
    ASSERT_NE(low, std::string::npos) << got;
    EXPECT_NE(got.compare(low, 21, "0xa3c584 = 0x00000010"), 0) << "a 24-bit parking address: " << got;
    EXPECT_NE(got.find("0xa3c588 = 0x00000010", low), std::string::npos) << got;
    /* Ring 38 (the TQM's attached IPC ring) was set up at the multi-link
     * set-up with its forwarding target, the bus address of its slot of
     * the shared block; the recipe parks the pair and then restores it
     * from the ring's side-1 words: the low words begin and end with that
     * target and hold a parking address between, the high words end at
     * 16. */
    std::vector<uint32_t> lows, highs;
    const std::vector<ext_watch_log::write> writes = ext_watch_log::writes(got);
    size_t last_restore = 0;
    for (size_t i = 0; i < writes.size(); i++) {
        const ext_watch_log::write &w = writes[i];
        if (w.ofs == 0xA3C584u) {
            lows.push_back(w.value);
            last_restore = i;
        } else if (w.ofs == 0xA3C588u) {
            highs.push_back(w.value);
        }
    }
    /* The park: every pair in the chip's order, each low register the
     * parking address (24 bits), each high one 16, and nothing else
     * written to a pair between. */
    std::vector<std::pair<uint32_t, uint32_t>> pair_writes;
    for (const ext_watch_log::write &w : writes)
        for (const auto &p : kPairs)
            if (w.ofs == p.lo || w.ofs == p.lo + 4)
                pair_writes.emplace_back(w.ofs, w.value);
    using pair_list = std::vector<std::pair<uint32_t, uint32_t>>;
    const auto park_of = [](uint32_t park) {
        pair_list want;
        for (const auto &p : kPairs) {
            want.emplace_back(p.lo, park);
            want.emplace_back(p.lo + 4, 16u);
        }
        return want;
    };
    const size_t n = park_of(0).size();
    size_t parks = 0;
    uint32_t park = 0;
    for (size_t i = 0; i + n <= pair_writes.size(); i++)
        if (pair_writes[i].first == kPairs[0].lo &&
            pair_list(pair_writes.begin() + i, pair_writes.begin() + i + n) == park_of(pair_writes[i].second)) {
            parks++;
            park = pair_writes[i].second;
        }
    EXPECT_EQ(parks, 1u) << testing::PrintToString(pair_writes);
    EXPECT_NE(park, 0u);
    EXPECT_LE(park, 0xFFFFFFu) << "a 24-bit parking address";
    /* The WSI handler clears the fast-recovery request it served (S1 bit
     * 1) after the recipe, once the rings are restored. */
    bool s1_cleared = false;
    for (size_t i = last_restore + 1; i < writes.size(); i++)
        s1_cleared |= writes[i].ofs == EXT_WSI_S1_STATUS && (writes[i].value & 0x2u) != 0;
    EXPECT_TRUE(s1_cleared) << got;
    /* After the restore, both control registers of each of the six rings
     * take their kick bit and then lose it. */
    for (const ext_ring_kick &k : EXT_RING_KICK)
        for (uint32_t reg : {k.reg_a, k.reg_b}) {
            SCOPED_TRACE("ring " + std::to_string(k.ring_no) + " of table " + std::to_string(k.table));
            size_t set = writes.size(), cleared = writes.size();
            for (size_t i = last_restore + 1; i < writes.size() && cleared == writes.size(); i++) {
                if (writes[i].ofs != reg || (writes[i].mask & EXT_RING_KICK_BIT) == 0)
                    continue;
                if ((writes[i].value & EXT_RING_KICK_BIT) != 0)
                    set = std::min(set, i);
                else if (set != writes.size())
                    cleared = i;
            }
            EXPECT_NE(set, writes.size()) << std::hex << reg << "\n" << got;
            EXPECT_NE(cleared, writes.size()) << std::hex << reg << "\n" << got;
        }
    ASSERT_GE(lows.size(), 3u) << got;
    EXPECT_EQ(lows.front(), 0x00AA103Cu) << got;
    EXPECT_EQ(lows.back(), lows.front()) << got;
    EXPECT_TRUE(std::any_of(lows.begin() + 1, lows.end() - 1, [&](uint32_t v) { return v != lows.front(); }))
        << "parked between: " << got;
    ASSERT_FALSE(highs.empty()) << got;
    EXPECT_EQ(highs.back(), 0x10u) << got;
    s.proc->kill(SIGTERM);
    EXPECT_EQ(s.proc->wait_exit(120s), 0) << s.proc->err();
    /* The tracer's records of the recovery: the recovery's three records
     * (128-130), then the recipe's steps with the attached chip's waits
     * (steps 14, 17 and 20, each ending at its first poll), and its final
     * steps 30-34 in order. */
    const std::vector<uint32_t> codes = step_codes(writes);
    const auto first = std::find(codes.begin(), codes.end(), 128u);
    ASSERT_NE(first, codes.end()) << testing::PrintToString(codes);
    ASSERT_GE(codes.end() - first, 3);
    EXPECT_EQ(std::vector<uint32_t>(first, first + 3), (std::vector<uint32_t>{128, 129, 130}));
    std::vector<uint32_t> recipe;
    for (auto it = first + 3; it != codes.end(); ++it)
        if (*it < 0x80u)
            recipe.push_back(*it);
    EXPECT_EQ(recipe,
              (std::vector<uint32_t>{1, 4, 7, 10, 14, 17, 20, 22, 23, 24, 25, 26, 29, 30, 31, 32, 33, 34, 0x23, 0x24}))
        << testing::PrintToString(codes);
}

}  // namespace

TEST(MloPartnerLossE2E, TheAttachedSurvivorRunsTheRecipeWhenItsPartnerIsKilled) { run(0); }

TEST(MloPartnerLossE2E, TheIntegratedSurvivorRunsTheRecipeWhenTheAttachedPartnerIsKilled) { run(1); }

/* The integrated image asserts on its host's command instead: its process
 * ends of its own, and the attached survivor runs the same recipe. */
TEST(MloPartnerLossE2E, TheAttachedSurvivorRunsTheRecipeWhenItsPartnerAsserts) { run(0, nullptr, death::assert_cmd); }

namespace {

/* Both images' rows of the group's shared configuration block, as their
 * multi-link set-ups wrote them, carry IPC ring entries between the two
 * chips' models: an entry posted on a producer slot of one link (the
 * REO's and the TQM's, of both roles) arrives once on the partner link's
 * consumer slot, with a doorbell from the producer's link to the
 * partner's on that slot's bit, in both directions, and nothing is
 * dropped. */
void entries_cross(const std::string &group)
{
    hw_mlo_ipc::region *r = hw_mlo_ipc::region_open(group);
    ASSERT_NE(r, nullptr) << group;
    hw_mlo_ipc::chip chips[2] = {hw_mlo_ipc::chip(r, 0), hw_mlo_ipc::chip(r, 1)};
    for (uint32_t from = 0; from < 2; from++)
        for (uint32_t slot : {0u, 2u, 6u, 8u}) {
            SCOPED_TRACE(testing::Message() << "link " << from << " slot " << slot);
            uint8_t e[hw_mlo_ipc::ENTRY_BYTES] = {0xE0, (uint8_t)from, (uint8_t)slot, 0x5A};
            EXPECT_EQ(chips[from].post(slot, e, sizeof e), 1u);
            const std::vector<hw_mlo::partner_ring_rec> rang = hw_mlo::partner_rings();
            ASSERT_FALSE(rang.empty());
            EXPECT_EQ(rang.back().src, from);
            EXPECT_EQ(rang.back().dest, 1 - from);
            EXPECT_EQ(rang.back().bits, 1u << (slot ^ 1u));
            uint8_t got[hw_mlo_ipc::ENTRY_BYTES] = {};
            ASSERT_TRUE(chips[1 - from].take(slot ^ 1u, got));
            EXPECT_EQ(memcmp(got, e, sizeof e), 0);
            EXPECT_FALSE(chips[1 - from].take(slot ^ 1u, got)) << "one entry";
        }
    for (const hw_mlo_ipc::chip &c : chips)
        EXPECT_EQ(c.dropped().total(), 0u) << "link " << c.link();
}

}  // namespace

TEST(MloIpcRingRowsE2E, EntriesCrossBetweenTheIntegratedAndTheAttachedChipOnTheRowsTheirSetUpsWrote)
{
    run(0, entries_cross);
}
