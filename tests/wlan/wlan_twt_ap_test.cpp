// The host's TWT commands on the access point: the per-MAC enable state,
// the requests they post to the scheduler thread (recorded here in place
// of the AP TWT service), the refusals answered at once, and the WMI
// events the service's completions become.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "hostif/wmi/wmi_dispatch.h"
#include "sched/twt_ap.h"
#include "tests/wlan/wlan_dev_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wal/wal_peer.h"
#include "wlan/wlan_twt_ap.h"
#include "wlan/wlan_vdev.h"

namespace {

using wlan_test::WlanDevTest;
using bytes = std::vector<uint8_t>;

// Vdev 0 of the fixture takes kApMac as its own address, while no test registers kSta as a peer. A
// lookup of kSta therefore finds nothing, and a lookup of kApMac finds the vdev itself, two
// separate refusals in the tests below.
const uint8_t kApMac[6] = {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x30};
const uint8_t kSta[6] = {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x40};

// One request as the module posted it. The bytes are a copy of exactly the posted length, so a
// test can check the size as well as the fields after the hook has returned.
struct request {
    uint32_t kind;
    bytes rec;
};
std::vector<request> g_reqs;

// Stands in for the service's post_event and returns 0 for every request. Nothing is carried out,
// so a test that needs the service's answer has to hand the completion message to
// wlan_twt_ap_complete itself.
uint32_t record(const twt_ap_event *e, uint32_t len)
{
    const uint8_t *b = reinterpret_cast<const uint8_t *>(e);
    g_reqs.push_back({e->kind, bytes(b, b + len)});
    return 0;
}

// Reads little-endian bytes: 08 00 DB 02 gives 0x02DB0008. The top byte is widened to unsigned
// before its shift, because a value of 0x80 or more would otherwise be shifted into the sign bit
// of an int.
uint32_t rd32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

// Splits a record or an event payload into its words. One to three bytes left at the end are
// dropped, so a test that cares about the exact length must check size() too.
std::vector<uint32_t> words(const bytes &b)
{
    std::vector<uint32_t> w;
    for (size_t i = 0; i + 4 <= b.size(); i += 4)
        w.push_back(rd32(b.data() + i));
    return w;
}

// Fixture with two vdevs on MAC 0: vdev 0 is an access point with a TWT context, vdev 1 a station
// with none. Commands go in through the static helpers, straight to the WMI handler. Their effects
// are read back from g_reqs (what was posted), events() (what was sent to the host) and the
// module's context.
class TwtAp : public WlanDevTest<4> {
protected:
    twt_ap_ops saved_{};
    wlan_bss_info bss_{};

    void prepare() override
    {
        // The module's state and g_reqs outlive one fixture object, so both are emptied here, or a
        // test would begin with MACs already enabled by the one before.
        wlan_twt_ap_forget();
        g_reqs.clear();
    }
    void SetUp() override
    {
        WlanDevTest::SetUp();
        // A fatal assertion in the base SetUp leaves only that function, so the result has to be
        // tested here before the device is used.
        if (HasFatalFailure())
            return;
        // The whole ops table is copied before its hook is replaced, and restore() writes it back.
        // The hook goes in ahead of the init and attach calls, so anything they post lands in
        // g_reqs and not in the real service.
        saved_ = *twt_ap_ops_get();
        twt_ap_ops_get()->post_event = record;
        wlan_twt_ap_init(dev_);
        bind_wal_vdevs();
        /* 0: an AP on 5180 MHz with its TWT context; 1: a station. */
        wlan_vdev *ap = created(0, WLAN_IC_OPMODE_AP);
        ap->mac_id = 0;
        memcpy(ap->mac_addr, kApMac, 6);
        bss_.chan_mhz = 5180;
        bss_.bcn_intval = 100;
        // The vdev points into this fixture object, which is why restore() sets the pointer back
        // to null before the object goes away.
        ap->bss_info = &bss_;
        wlan_twt_ap_vdev_attach(ap);
        created(1, WLAN_IC_OPMODE_STA)->mac_id = 0;
        // Drops whatever the set-up itself posted, so that the tests can count requests from zero.
        g_reqs.clear();
    }
    void restore() override
    {
        // Detaching an attached access point posts a VDEV_DELETE request, so it has to come before
        // the ops table is put back. Some tests have detached vdev 0 already, and then this call
        // finds no context.
        wlan_twt_ap_vdev_detach(vdev(0));
        vdev(0)->bss_info = nullptr;
        *twt_ap_ops_get() = saved_;
        wlan_twt_ap_forget();
        g_reqs.clear();
    }

    // Wraps the words in one TLV and hands it to the handler: the tag sits in the upper 16 bits of
    // the header, the byte count without the header in the lower 16. Three words under tag 0x2D6
    // give the header 0x02D6000C and 16 bytes in all.
    static void cmd(uint32_t id, uint16_t tag, std::vector<uint32_t> w)
    {
        bytes b(4 + 4 * w.size());
        const uint32_t hdr = (uint32_t)tag << 16 | (uint32_t)(4 * w.size());
        memcpy(b.data(), &hdr, 4);
        memcpy(b.data() + 4, w.data(), 4 * w.size());
        wmi_parsed_ent ent{b.data(), 1, 0};
        wlan_twt_wmi_handler(nullptr, id, &ent, (uint32_t)b.size());
    }
    // Words 2 to 17 each hold their own index plus 0x100, so a field copied to the wrong place
    // shows up as a wrong value. In the posted request the command starts at word 3: command word
    // 2 (0x102) is found at word 5, and the flags of word 18 at word 21.
    static void enable(uint32_t pdev, uint32_t flags)
    {
        std::vector<uint32_t> w(19, 0);
        w[0] = pdev;
        w[1] = 1000;
        for (uint32_t i = 2; i < 18; i++)
            w[i] = 0x100 + i;
        w[18] = flags;
        cmd(0x3E001, 0x2D5, w);
    }
    // The command carries flags before reason; the request posted from it has them the other way
    // round.
    static void disable(uint32_t pdev, uint32_t flags, uint32_t reason) { cmd(0x3E002, 0x2D6, {pdev, flags, reason}); }
    // With hi() this splits a MAC address into the two words of the commands and events. For kSta,
    // lo() is 0x10F50A02 and hi() is 0x4020, its upper half zero.
    static uint32_t lo(const uint8_t *m) { return rd32(m); }
    static uint32_t hi(const uint8_t *m) { return m[4] | m[5] << 8; }
    // The defaults satisfy the value checks of an add: 524288 is 512 x 2^10, so the interval fits
    // the mantissa. The test tables fill this struct by position, so the order of the members must
    // stay as it is. Members a row leaves out keep their defaults.
    struct add_args {
        uint32_t vdev = 0;
        const uint8_t *mac = kSta;
        uint32_t dialog = 1, intvl = 524288, mant = 512, dura = 8192, flags = 4;
        uint32_t rtwt_dl = 0;
    };
    // Builds the 22-word add command. The words not assigned here stay zero.
    static void add(const add_args &a)
    {
        std::vector<uint32_t> w(22, 0);
        w[0] = a.vdev;
        w[1] = lo(a.mac);
        w[2] = hi(a.mac);
        w[3] = a.dialog;
        w[4] = a.intvl;
        w[5] = a.mant;
        w[6] = a.dura;
        w[8] = a.flags;
        w[20] = a.rtwt_dl;
        cmd(0x3E003, 0x2D7, w);
    }
    // The dialog commands other than add share the same first four words: vdev, the two MAC words
    // and the dialog. What is special to one command is appended through more.
    static void dialog_cmd(uint32_t id, uint16_t tag, uint32_t vdev, const uint8_t *mac, uint32_t dialog,
                           std::vector<uint32_t> more = {})
    {
        std::vector<uint32_t> w = {vdev, lo(mac), hi(mac), dialog};
        w.insert(w.end(), more.begin(), more.end());
        cmd(id, tag, w);
    }
    /* The statuses of the events of id, in order. */
    static std::vector<uint32_t> statuses(uint32_t id)
    {
        // The status is the third word of an enable or disable event (header, pdev, status), at
        // byte 8. In the dialog events it is the sixth (header, vdev, two MAC words, dialog,
        // status), at byte 20. An event too short to hold one is left out, so the caller sees a
        // shorter list.
        std::vector<uint32_t> out;
        for (const auto &e : events(id)) {
            const bytes p = e.payload();
            const size_t at = id <= 0x3E002 ? 8 : 20;
            if (p.size() >= at + 4)
                out.push_back(rd32(p.data() + at));
        }
        return out;
    }
    // Counts the MACs up to the first empty slot, so the tests hold for devices with different
    // numbers of them.
    uint32_t macs() const
    {
        uint32_t n = 0;
        while (n < WLAN_NUM_MACS && dev_->pdevs[n] != nullptr)
            n++;
        return n;
    }
};

// Pdev id 0 addresses all MACs in one command. The requests are per MAC, but the host gets a
// single event, which repeats the id it sent: header 0x02DB0008, pdev 0, status 0.
TEST_F(TwtAp, EnablingEveryMacPostsOneRequestEachAndAnswersOnce)
{
    const uint32_t n = macs();
    ASSERT_GE(n, 1u);
    enable(0, 0);
    ASSERT_EQ(g_reqs.size(), n);
    for (uint32_t m = 0; m < n; m++) {
        SCOPED_TRACE(m);
        EXPECT_EQ(g_reqs[m].kind, (uint32_t)TWT_AP_EVT_ENABLE);
        /* {kind, reserved, WAL pdev, the command's 76 bytes}. */
        ASSERT_EQ(g_reqs[m].rec.size(), 88u);
        const std::vector<uint32_t> w = words(g_reqs[m].rec);
        EXPECT_EQ(w[2], (uint32_t)(uintptr_t)dev_->pdevs[m]->wal_dev);
        EXPECT_EQ(w[3], 0u);    /* pdev id */
        EXPECT_EQ(w[4], 1000u); /* congestion timer */
        EXPECT_EQ(w[5], 0x102u);
        EXPECT_EQ(w[21], 0u); /* flags */
        EXPECT_NE(wlan_twt_ap_ctx()->mac[m].flags & WLAN_TWT_MAC_F_ENABLED, 0u);
    }
    const auto ev = events(0x3E001);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].payload(), (bytes{0x08, 0, 0xDB, 0x02, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_NE(wlan_twt_ap_ctx()->flags & WLAN_TWT_PDEV_F_ENABLED, 0u);

    /* The same role again: status 1 at once for each MAC, nothing posted. */
    complete_all();
    // Events sent before complete_all() no longer show in events(), and this clears the requests,
    // so what is checked next comes from the second enable alone. Id 1 names MAC 0, which the
    // first command enabled.
    g_reqs.clear();
    enable(1, 0);
    EXPECT_TRUE(g_reqs.empty());
    ASSERT_EQ(events(0x3E001).size(), 1u);
    EXPECT_EQ(words(events(0x3E001)[0].payload()), (std::vector<uint32_t>{0x2DB0008, 1, 1}));
}

// An id from 1 up names the MAC one below it: 1 is MAC 0, 2 is MAC 1. Whether id 2 is accepted
// depends on the device, so its row takes the expectation from macs(), though it leaves one trace
// either way.
TEST_F(TwtAp, PdevIdsNameMacsTheDeviceHas)
{
    const uint32_t n = macs();
    const struct {
        uint32_t pdev;
        bool posted;
        uint32_t traces;
    } cases[] = {
        {1, true, 0},
        {2, n >= 2, 1},
        {3, false, 1},
        {0x10000, false, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pdev);
        // Each row starts from a fresh context. Otherwise a MAC enabled by an earlier row would
        // change the answer, and the check for zero flags in the MAC records would fail.
        wlan_twt_ap_forget();
        wlan_twt_ap_init(dev_);
        g_reqs.clear();
        complete_all();
        const uint32_t t = wlan_test::trace_idx();
        enable(c.pdev, 0);
        EXPECT_EQ(wlan_test::traces_since(t), c.traces);
        EXPECT_EQ(g_reqs.size(), c.posted ? 1u : 0u);
        if (!c.posted) {
            /* Refused with its own status; the MAC records are untouched. */
            EXPECT_EQ(statuses(0x3E001), (std::vector<uint32_t>{WLAN_TWT_ST_NO_MAC}));
            for (const wlan_twt_mac_rec &m : wlan_twt_ap_ctx()->mac)
                EXPECT_EQ(m.flags, 0u);
            disable(c.pdev, 0, 0);
            EXPECT_EQ(statuses(0x3E002), (std::vector<uint32_t>{WLAN_TWT_ST_NO_MAC}));
            EXPECT_TRUE(g_reqs.empty());
        }
    }
}

TEST_F(TwtAp, DisablePostsItsReasonAndClearsTheEnabledState)
{
    enable(1, 0);
    g_reqs.clear();
    complete_all();
    // Flags and reason differ, so the check on words 3 and 4 of the request would catch the two
    // being swapped.
    disable(1, 0x40, 7);
    ASSERT_EQ(g_reqs.size(), 1u);
    EXPECT_EQ(g_reqs[0].kind, (uint32_t)TWT_AP_EVT_DISABLE);
    /* {kind, reserved, WAL pdev, reason, the command's flags}. */
    const std::vector<uint32_t> w = words(g_reqs[0].rec);
    ASSERT_EQ(w.size(), 5u);
    EXPECT_EQ(w[2], (uint32_t)(uintptr_t)dev_->pdevs[0]->wal_dev);
    EXPECT_EQ(w[3], 7u); /* reason */
    EXPECT_EQ(w[4], 0x40u);
    // The enabled bits fall as soon as the command is handled, without waiting for the service's
    // completion. The device-wide bit goes too, as MAC 0 was the only one enabled.
    EXPECT_EQ(wlan_twt_ap_ctx()->mac[0].flags & WLAN_TWT_MAC_F_ENABLED, 0u);
    EXPECT_EQ(wlan_twt_ap_ctx()->flags & WLAN_TWT_PDEV_F_ENABLED, 0u);
    EXPECT_EQ(wlan_twt_ap_ctx()->disable_reason, 7u);
    /* Disabling a disabled MAC ends at once with status 0. */
    g_reqs.clear();
    disable(1, 0, 0);
    EXPECT_TRUE(g_reqs.empty());
    EXPECT_EQ(statuses(0x3E002), (std::vector<uint32_t>{0}));
}

TEST_F(TwtAp, TheResponderRoleIsKeptAcrossEnables)
{
    /* Role bits valid (3), responder (4), active (5), broadcast (6). */
    enable(1, 0x78);
    const uint32_t f = wlan_twt_ap_ctx()->mac[0].flags;
    EXPECT_EQ(
        f & (WLAN_TWT_MAC_F_ROLE_VALID | WLAN_TWT_MAC_F_RESP_EN | WLAN_TWT_MAC_F_RESP_ACT | WLAN_TWT_MAC_F_BTWT),
        (uint32_t)(WLAN_TWT_MAC_F_ROLE_VALID | WLAN_TWT_MAC_F_RESP_EN | WLAN_TWT_MAC_F_RESP_ACT | WLAN_TWT_MAC_F_BTWT));
    EXPECT_EQ(g_reqs.size(), 1u);
    complete_all();
    /* A requester-side enable is not covered by the responder role. */
    enable(1, 0x08);
    EXPECT_TRUE(statuses(0x3E001).empty());
    EXPECT_NE(wlan_twt_ap_ctx()->mac[0].flags & WLAN_TWT_MAC_F_REQ_EN, 0u);
    complete_all();
    enable(1, 0x18);
    EXPECT_EQ(statuses(0x3E001), (std::vector<uint32_t>{WLAN_TWT_ST_ALREADY}));
}

TEST_F(TwtAp, AnEnableWhileADisableRunsAnswersStatus2UntilTheServiceEndsIt)
{
    enable(1, 0);
    complete_all();
    g_reqs.clear();
    /* The MAC still has agreements being torn down. */
    wlan_twt_ap_ctx()->mac[0].flags |= WLAN_TWT_MAC_F_DISABLING;
    wlan_twt_ap_ctx()->mac[0].pending = 1;
    wlan_twt_ap_ctx()->mac[0].flags &= (uint16_t)~WLAN_TWT_MAC_F_ENABLED;
    wlan_twt_ap_ctx()->flags |= WLAN_TWT_PDEV_F_DISABLE_PENDING;
    enable(1, 0);
    EXPECT_EQ(statuses(0x3E001), (std::vector<uint32_t>{WLAN_TWT_ST_DISABLING}));
    EXPECT_TRUE(g_reqs.empty());
    /* The service's disable message ends it: the next enable posts. */
    complete_all();
    // A message of kind 1, with the MAC index at byte 4. Index 0 is reported to the host as pdev
    // id 1.
    bytes done = {1, 0, 0, 0, 0, 0, 0, 0};
    wlan_twt_ap_complete(nullptr, done.data(), (uint16_t)done.size());
    EXPECT_EQ(words(events(0x3E002).at(0).payload()), (std::vector<uint32_t>{0x2DC0008, 1, 0}));
    EXPECT_EQ(wlan_twt_ap_ctx()->flags & WLAN_TWT_PDEV_F_DISABLE_PENDING, 0u);
    enable(1, 0);
    EXPECT_EQ(g_reqs.size(), 1u);
}

// Each row is meant to fail on one check and pass the ones before it. In the row off 1024 us, 1536
// is 3 x 2^9 and so fits its mantissa, but it is no whole multiple of 1024. 102400 is 100 x 1024
// and passes both. The enable flags 0x38 are 0x78 without the broadcast bit. The unknown peer row
// uses the defaults throughout, which carries it as far as the peer lookup.
TEST_F(TwtAp, AddDialogRefusalsAreAnsweredAtOnce)
{
    const struct {
        const char *what;
        add_args a;
        uint32_t responder; /* enable flags first */
        uint32_t support;
        int status; /* -1: no event */
        const char *log;
    } cases[] = {
        {"mantissa 0", {0, kSta, 1, 524288, 0}, 0, 0, 3, nullptr},
        {"wake duration 0x101", {0, kSta, 1, 524288, 512, 0x101}, 0, 0, 3, nullptr},
        {"protection (flags bit 11)", {0, kSta, 1, 524288, 512, 8192, 4 | 0x800}, 0, 0, 3, nullptr},
        {"an interval not mantissa x 2^n", {0, kSta, 1, 524289, 512}, 0, 0, 3, nullptr},
        {"broadcast off 1024 us", {0, kSta, 1, 512 * 3, 3, 8192, 0x104}, 0x78, 2, 3, nullptr},
        {"broadcast without the responder role", {0, kSta, 1, 102400, 100, 8192, 0x100}, 0, 2, 16, nullptr},
        {"broadcast with support 1", {0, kSta, 1, 102400, 100, 8192, 0x100}, 0x78, 1, 16, nullptr},
        {"demand broadcast without broadcast role", {0, kSta, 1, 102400, 100, 8192, 0x104}, 0x38, 3, 17, nullptr},
        {"demand broadcast with support 2", {0, kSta, 1, 102400, 100, 8192, 0x104}, 0x78, 2, 17, nullptr},
        {"restricted TIDs with support 2", {0, kSta, 1, 524288, 512, 8192, 4, 0x3}, 0, 2, 17, nullptr},
        {"an unknown peer", {}, 0, 0, 3, "AP TWT: Cant find peer lsb_mac=%x:%x:%x"},
        {"the vdev's own address", {0, kApMac}, 0, 0, 3, "AP TWT: Cant find peer lsb_mac=%x:%x:%x"},
        {"a station vdev", {1}, 0, 0, -1, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Forgetting the module's state also drops the vdev's context, so the vdev is attached
        // again. Role and support are then set up before the add, and the events and requests of
        // that preparation are cleared so that only the add's own outcome is left.
        wlan_twt_ap_forget();
        wlan_twt_ap_init(dev_);
        wlan_twt_ap_vdev_attach(vdev(0));
        if (c.responder != 0)
            enable(1, c.responder);
        cmd(0x3E00C, 0x3B1, {1, c.a.vdev, c.support});
        complete_all();
        g_reqs.clear();
        const uint32_t seq = wlan_log_mem_written();
        add(c.a);
        EXPECT_TRUE(g_reqs.empty());
        const auto ev = events(0x3E003);
        // The station row expects silence, not a status. It leaves the loop body before the
        // detach, which restore() then does.
        if (c.status < 0) {
            EXPECT_TRUE(ev.empty());
            continue;
        }
        ASSERT_EQ(ev.size(), 1u);
        const std::vector<uint32_t> w = words(ev[0].payload());
        // The header is tag 0x2DD with a length of 20, the five words after it. The dialog is a
        // plain 1 because every row answered with an event uses dialog 1.
        EXPECT_EQ(w, (std::vector<uint32_t>{0x2DD0014, c.a.vdev, lo(c.a.mac), hi(c.a.mac), 1, (uint32_t)c.status}));
        if (c.log != nullptr)
            EXPECT_EQ(wlan_test::logs_since(seq, c.log).size(), 1u);
        wlan_twt_ap_vdev_detach(vdev(0));
    }
}

// With no channel the answer is status 4, and its MAC words are zero although the command named
// kSta. A vdev that does not exist, whether 3 or 1000, leaves one trace and gets no event at all.
TEST_F(TwtAp, AddDialogWithoutAChannelOrVdev)
{
    bss_.chan_mhz = 0;
    add({});
    EXPECT_EQ(words(events(0x3E003).at(0).payload()), (std::vector<uint32_t>{0x2DD0014, 0, 0, 0, 1, 4}));
    complete_all();
    const uint32_t t = wlan_test::trace_idx();
    add({3});
    add({1000});
    EXPECT_EQ(wlan_test::traces_since(t), 2u);
    EXPECT_TRUE(events(0x3E003).empty());
    EXPECT_TRUE(g_reqs.empty());
}

TEST_F(TwtAp, AnAcceptedBroadcastAddPostsItsParameters)
{
    enable(1, 0x78);
    cmd(0x3E00C, 0x3B1, {1, 0, 3});
    g_reqs.clear();
    /* Broadcast, trigger, unannounced, setup command 4: no peer needed. */
    add({0, kSta, 5, 102400, 100, 0x2000, 0x704});
    ASSERT_EQ(g_reqs.size(), 1u);
    EXPECT_EQ(g_reqs[0].kind, (uint32_t)TWT_AP_EVT_ADD_DIALOG);
    twt_ap_event e{};
    // The request carries just the header and the add part of the union, so it can be shorter than
    // twt_ap_event. It is copied into a zeroed event by its own length for that reason.
    ASSERT_EQ(g_reqs[0].rec.size(), TWT_AP_EVT_HDR_BYTES + sizeof(e.u.add));
    memcpy(&e, g_reqs[0].rec.data(), g_reqs[0].rec.size());
    EXPECT_EQ(e.a, vdev(0)->wal_vdev_ptr);
    EXPECT_EQ(e.b, nullptr);
    EXPECT_EQ(e.u.add.flags, (uint32_t)TWT_AP_ADD_F_BROADCAST);
    EXPECT_EQ(e.u.add.p.dialog_id, 5u);
    EXPECT_EQ(e.u.add.p.setup_cmd, 4u);
    EXPECT_EQ(e.u.add.p.flags, (uint32_t)(TWT_PS_F_TRIGGER | TWT_PS_F_UNANNOUNCED));
    EXPECT_EQ(e.u.add.p.wake_intvl_us, 102400u);
    EXPECT_EQ(e.u.add.p.mantissa, 100u);
    EXPECT_EQ(e.u.add.p.wake_dura_us, 0x2000u);
    EXPECT_TRUE(events(0x3E003).empty());
}

// Both failures give the host the same status 2, so the log line is what tells a peer that was not
// found from the vdev's own address. The logged arguments are the last three bytes of the address,
// 0x10, 0x20, 0x40 for kSta.
TEST_F(TwtAp, InviteAndRemoveOfAMissingOrOwnPeerAnswerStatus2)
{
    const struct {
        const char *what;
        uint32_t id;
        uint16_t tag;
        uint32_t vdev;
        const uint8_t *mac;
        const char *log;
    } cases[] = {
        {"invite of a missing peer", 0x3E007, 0x32B, 0, kSta, "AP TWT: Cant find peer: lsb_mac=%x:%x:%x"},
        {"remove of a missing peer", 0x3E008, 0x32C, 0, kSta, "AP TWT: Cant find peer: lsb_mac=%x:%x:%x"},
        {"invite of the vdev itself",
         0x3E007,
         0x32B,
         0,
         kApMac,
         "wlan_twt_wmi_btwt_invite_sta: WMI_PEER_TYPE_SELF: lsb_mac=%x:%x:%x"},
        {"remove of the vdev itself",
         0x3E008,
         0x32C,
         0,
         kApMac,
         "wmi_twt_btwt_remove_sta: WMI_PEER_TYPE_SELF: lsb_mac=%x:%x:%x"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        complete_all();
        const uint32_t seq = wlan_log_mem_written();
        dialog_cmd(c.id, c.tag, c.vdev, c.mac, 3, {0x0102});
        const auto ev = events(c.id);
        ASSERT_EQ(ev.size(), 1u);
        EXPECT_EQ(words(ev[0].payload()),
                  (std::vector<uint32_t>{
                      (c.id == 0x3E007 ? 0x32Du : 0x32Eu) << 16 | 20, c.vdev, lo(c.mac), hi(c.mac), 3, 2}));
        const auto l = wlan_test::logs_since(seq, c.log);
        ASSERT_EQ(l.size(), 1u);
        EXPECT_EQ(l[0].args, (std::vector<uint32_t>{c.mac[3], c.mac[4], c.mac[5]}));
        EXPECT_TRUE(g_reqs.empty());
    }
}

TEST_F(TwtAp, DialogCommandsWithoutAPeerOrAValidSizePostNothing)
{
    const uint32_t seq = wlan_log_mem_written();
    dialog_cmd(0x3E005, 0x2D9, 0, kSta, 1);
    // Each of the four resumes is logged, so the count of 4 below shows that they reached their
    // handler before being dropped.
    for (uint32_t size : {0u, 1u, 3u, 4u})
        dialog_cmd(0x3E006, 0x2DA, 0, kSta, 1, {0, size});
    dialog_cmd(0x3E009, 0x2D9, 0, kSta, 1, {250, 2});
    EXPECT_TRUE(g_reqs.empty());
    for (uint32_t id = 0x3E003; id <= 0x3E008; id++)
        EXPECT_TRUE(events(id).empty());
    EXPECT_EQ(wlan_test::logs_since(seq, "wlan_twt_wmi_resume_dialog: vdev_id=%d").size(), 4u);
    const auto nudge = wlan_test::logs_since(seq, "wlan_twt_wmi_nudge_dialog:");
    ASSERT_EQ(nudge.size(), 1u);
    EXPECT_EQ(nudge[0].args, (std::vector<uint32_t>{0, 1, 250, 2}));
    /* A delete of every peer posts request 11 without a peer. */
    const uint8_t all[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    dialog_cmd(0x3E004, 0x2D8, 0, all, 0xFF, {2});
    ASSERT_EQ(g_reqs.size(), 1u);
    twt_ap_event e{};
    memcpy(&e, g_reqs[0].rec.data(), g_reqs[0].rec.size());
    EXPECT_EQ(e.kind, (uint32_t)TWT_AP_EVT_DEL_DIALOG);
    EXPECT_EQ(e.b, nullptr);
    EXPECT_EQ(e.u.del.all, 1u);
    EXPECT_EQ(e.u.del.dialog_id, 0xFFu);
    EXPECT_EQ(e.u.del.persistence, 2u);
}

// The MAC index in the log is the pdev id less one, so id 2 is logged as MAC 1 against a maximum
// of 1. Ids 0 and 9 are refused earlier, with another message and no arguments.
TEST_F(TwtAp, VdevConfigurationTakesPdev1Only)
{
    const struct {
        uint32_t pdev;
        bool kept;
        const char *log;
        std::vector<uint32_t> args;
    } cases[] = {
        {1, true, "wlan_twt_wmi_vdev_config: pdev_id", {1, 0, 3}},
        {2, false, "wlan_twt_wmi_vdev_config error: Mac_id %d is wrong. Max mac value:%d", {1, 1}},
        {3, false, "wlan_twt_wmi_vdev_config error: Mac_id %d is wrong. Max mac value:%d", {2, 1}},
        {0, false, "wlan_twt_wmi_vdev_config error: Pdev id setby host out of order", {}},
        {9, false, "wlan_twt_wmi_vdev_config error: Pdev id setby host out of order", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pdev);
        g_reqs.clear();
        const uint32_t seq = wlan_log_mem_written();
        cmd(0x3E00C, 0x3B1, {c.pdev, 0, 3});
        const auto l = wlan_test::logs_since(seq, c.log);
        ASSERT_EQ(l.size(), 1u);
        EXPECT_EQ(l[0].args, c.args);
        ASSERT_EQ(g_reqs.size(), c.kept ? 1u : 0u);
        if (c.kept) {
            const std::vector<uint32_t> w = words(g_reqs[0].rec);
            EXPECT_EQ(
                w,
                (std::vector<uint32_t>{TWT_AP_EVT_VDEV_CONFIG, 0, (uint32_t)(uintptr_t)vdev(0)->wal_vdev_ptr, 0, 3}));
        }
    }
}

/* The service's message 104 of a session event, with one set for adds. */
bytes sess_msg(uint32_t type, uint32_t status, const twt_setup_details *det = nullptr)
{
    twt_ap_msg_sess m{};
    m.kind = TWT_AP_MSG_SESSION;
    m.vdev_id = 0;
    m.type = type;
    m.dialog_id = 1;
    m.status = (uint8_t)status;
    memcpy(m.mac, kSta, 6);
    bytes b(TWT_AP_MSG_SESS_DETAILS_AT + (det != nullptr ? TWT_SETUP_DETAILS_BYTES(1) : 0u), 0);
    memcpy(b.data(), &m, sizeof m);
    if (det != nullptr)
        memcpy(b.data() + TWT_AP_MSG_SESS_DETAILS_AT, det, TWT_SETUP_DETAILS_BYTES(1));
    return b;
}

// Only an add that succeeded carries parameters after the six common words: an array header
// 0x12001C for 28 bytes, then one entry header 0x39C0018 for 24 bytes. The 64-bit target wake time
// 0x100002000 comes last, low word first, as 0x2000 and 1.
TEST_F(TwtAp, CompletionsBecomeTheirEvents)
{
    alignas(8) twt_setup_details det{};
    det.twt_ie.num_sets = 1;
    det.twt_ie.flags = TWT_IE_F_RESP_PM;
    det.sets[0].flow_id = 3;
    det.sets[0].flags = TWT_PS_F_TRIGGER;
    det.sets[0].wake_intvl_us = 524288;
    det.sets[0].wake_dura_us = 8192;
    det.sets[0].mantissa = 512;
    det.sets[0].target_wake_time = 0x0000000100002000ull;
    const uint32_t mlo = rd32(kSta), mhi = kSta[4] | kSta[5] << 8;
    const struct {
        const char *what;
        bytes msg;
        uint32_t evt;
        std::vector<uint32_t> want;
    } cases[] = {
        {"enable", {0, 0, 0, 0, 1, 0, 0, 0}, 0x3E001, {0x2DB0008, 2, 0}},
        {"disable", {1, 0, 0, 0, 0, 0, 0, 0}, 0x3E002, {0x2DC0008, 1, 0}},
        {"add with its parameters",
         sess_msg(TWT_AP_SESS_ADDED, 0, &det),
         0x3E003,
         {0x2DD0014,
          0,
          mlo,
          mhi,
          1,
          0,
          0x12001C,
          0x39C0018,
          3 | 1u << 9 | 1u << 14 | 1u << 15,
          524288,
          8192,
          512,
          0x2000,
          1}},
        {"a refused add", sess_msg(TWT_AP_SESS_ADDED, 5), 0x3E003, {0x2DD0014, 0, mlo, mhi, 1, 5}},
        {"delete", sess_msg(TWT_AP_SESS_DELETED, 7), 0x3E004, {0x2DE0014, 0, mlo, mhi, 1, 7}},
        {"pause", sess_msg(TWT_AP_SESS_PAUSED, 0), 0x3E005, {0x2DF0014, 0, mlo, mhi, 1, 0}},
        {"resume", sess_msg(TWT_AP_SESS_RESUMED, 0), 0x3E006, {0x2E00014, 0, mlo, mhi, 1, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        complete_all();
        bytes m = c.msg;
        wlan_twt_ap_complete(nullptr, m.data(), (uint16_t)m.size());
        const auto ev = events(c.evt);
        ASSERT_EQ(ev.size(), 1u);
        EXPECT_EQ(words(ev[0].payload()), c.want);
        /* Nothing while events are suppressed. */
        complete_all();
        // The same message that has just produced an event is repeated with the suppress bit set,
        // so its absence can only be due to that bit. The bit is cleared again for the next row.
        wlan_twt_ap_ctx()->flags |= WLAN_TWT_PDEV_F_EVT_SUPPRESS;
        wlan_twt_ap_complete(nullptr, m.data(), (uint16_t)m.size());
        EXPECT_TRUE(events(c.evt).empty());
        wlan_twt_ap_ctx()->flags &= (uint16_t)~WLAN_TWT_PDEV_F_EVT_SUPPRESS;
        /* Every shorter message is refused whole or answered without
         * what it lacks; none reads past its end. */
        for (size_t n = 0; n < m.size(); n++) {
            bytes cut(m.begin(), m.begin() + (long)n);
            wlan_twt_ap_complete(nullptr, cut.data(), (uint16_t)n);
        }
    }
    /* A MAC index the device does not have: no event. */
    complete_all();
    bytes bad = {0, 0, 0, 0, 9, 0, 0, 0};
    wlan_twt_ap_complete(nullptr, bad.data(), (uint16_t)bad.size());
    EXPECT_TRUE(events(0x3E001).empty());
}

// Bits 1, 2 and 30 of the HE word give 1, 2 and 8. Bit 20 gives 1 and 4 together, so it implies
// the first capability even when bit 1 is clear. The last row sets all the other bits and must
// give 0.
TEST_F(TwtAp, PeerCapabilityBitsFollowTheHeMacWord)
{
    const struct {
        uint32_t he;
        uint32_t caps;
    } cases[] = {
        {0, 0},
        {1u << 1, 1},
        {1u << 2, 2},
        {1u << 20, 1 | 4},
        {1u << 30, 8},
        {(1u << 1) | (1u << 2) | (1u << 20) | (1u << 30), 0xF},
        {~((1u << 1) | (1u << 2) | (1u << 20) | (1u << 30)), 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(wlan_twt_ap_peer_caps(c.he), c.caps) << std::hex << c.he;
}

/* A vdev that starts before the host gave its beacon interval posts the
 * interval again when it comes up, before its beaconing; one whose start
 * had it does not. */
TEST_F(TwtAp, TheBeaconIntervalALateStartLackedComesWithTheVdevUp)
{
    const struct {
        uint16_t at_start, at_up;
        std::vector<uint32_t> kinds;
        uint32_t interval; /* of the second request 5 */
    } cases[] = {
        {0, 100, {TWT_AP_EVT_VDEV_UP, TWT_AP_EVT_VDEV_UP, TWT_AP_EVT_VDEV_BEACONING}, 100},
        {100, 100, {TWT_AP_EVT_VDEV_UP, TWT_AP_EVT_VDEV_BEACONING}, 0},
        {100, 200, {TWT_AP_EVT_VDEV_UP, TWT_AP_EVT_VDEV_UP, TWT_AP_EVT_VDEV_BEACONING}, 200},
        {0, 0, {TWT_AP_EVT_VDEV_UP, TWT_AP_EVT_VDEV_BEACONING}, 0},
    };
    // The rows run on one vdev without detaching it, so each start has to replace the interval
    // remembered from the row before. Coming up repeats the interval if it is set and differs from
    // the one posted at the start: 100 then 200 posts 200, while 0 then 0 posts nothing extra.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.at_start);
        SCOPED_TRACE(c.at_up);
        g_reqs.clear();
        wlan_vdev_event ev{};
        bss_.bcn_intval = c.at_start;
        ev.code = 0; /* started */
        wlan_vdev_event_notify(vdev(0), &ev);
        bss_.bcn_intval = c.at_up;
        ev.code = WLAN_VDEV_EVT_UP;
        wlan_vdev_event_notify(vdev(0), &ev);
        std::vector<uint32_t> kinds;
        for (const auto &r : g_reqs)
            kinds.push_back(r.kind);
        EXPECT_EQ(kinds, c.kinds);
        EXPECT_EQ(words(g_reqs[0].rec)[4], c.at_start);
        if (c.interval != 0)
            EXPECT_EQ(words(g_reqs[1].rec)[4], c.interval);
    }
    bss_.bcn_intval = 100;
}

TEST_F(TwtAp, VdevEventsFeedTheService)
{
    wlan_vdev_event ev{};
    ev.code = 0; /* started */
    wlan_vdev_event_notify(vdev(0), &ev);
    ev.code = WLAN_VDEV_EVT_UP;
    wlan_vdev_event_notify(vdev(0), &ev);
    ev.code = 19;
    wlan_vdev_event_notify(vdev(0), &ev);
    ASSERT_EQ(g_reqs.size(), 3u);
    EXPECT_EQ(g_reqs[0].kind, (uint32_t)TWT_AP_EVT_VDEV_UP);
    EXPECT_EQ(words(g_reqs[0].rec)[4], 100u); /* beacon interval */
    EXPECT_EQ(g_reqs[1].kind, (uint32_t)TWT_AP_EVT_VDEV_BEACONING);
    EXPECT_EQ(g_reqs[2].kind, (uint32_t)TWT_AP_EVT_REARM);
    /* A TWT requester's association: one request 8 with its capability
     * bits, once; a station without TWT capabilities gets none; the
     * requester's removal gives request 9. */
    g_reqs.clear();
    wal_peer wp[2]{};
    wlan_peer p[2]{};
    for (uint32_t i = 0; i < 2; i++) {
        p[i].vdev = vdev(0);
        p[i].wal_peer_ptr = &wp[i];
    }
    // p[0] has bits 1 and 20, which map to 1 | 4. p[1] has only bit 2, which maps to 2 and lacks
    // the 1, so its association posts nothing.
    p[0].he_mac_caps = (1u << 1) | (1u << 20);
    p[1].he_mac_caps = 1u << 2;
    // p[0] is announced twice on purpose: the second association of a known peer must not post
    // another request.
    for (wlan_peer *peer : {&p[0], &p[0], &p[1]}) {
        ev.code = 5;
        ev.data = (uintptr_t)peer;
        wlan_vdev_event_notify(vdev(0), &ev);
    }
    ASSERT_EQ(g_reqs.size(), 1u);
    EXPECT_EQ(g_reqs[0].kind, (uint32_t)TWT_AP_EVT_PEER_ADD);
    EXPECT_EQ(
        words(g_reqs[0].rec),
        (std::vector<uint32_t>{
            TWT_AP_EVT_PEER_ADD, 0, (uint32_t)(uintptr_t)vdev(0)->wal_vdev_ptr, (uint32_t)(uintptr_t)&wp[0], 1 | 4}));
    g_reqs.clear();
    // p[1] goes first. It had no add request, so its removal is silent and the single request
    // comes from p[0].
    for (wlan_peer *peer : {&p[1], &p[0]}) {
        ev.code = 7;
        ev.data = (uintptr_t)peer;
        wlan_vdev_event_notify(vdev(0), &ev);
    }
    ASSERT_EQ(g_reqs.size(), 1u);
    EXPECT_EQ(g_reqs[0].kind, (uint32_t)TWT_AP_EVT_PEER_DEL);
    g_reqs.clear();
    // The context ends with this detach: the service is told to delete the vdev, and the enabled
    // query gives 0 from then on.
    wlan_twt_ap_vdev_detach(vdev(0));
    ASSERT_EQ(g_reqs.size(), 1u);
    EXPECT_EQ(g_reqs[0].kind, (uint32_t)TWT_AP_EVT_VDEV_DELETE);
    EXPECT_EQ(wlan_twt_ap_vdev_enabled(vdev(0)), 0u);
    /* A station vdev gets no context. */
    wlan_twt_ap_vdev_attach(vdev(1));
    EXPECT_EQ(wlan_twt_ap_vdev_enabled(vdev(1)), 0u);
}

}  // namespace
