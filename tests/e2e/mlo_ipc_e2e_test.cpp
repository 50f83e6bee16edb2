// Two integrated-radio images as the chips of one multi-link group, as
// the host starts them: chip 0 with hardware link 0 and chip 1 with
// hardware link 1, both told the group's chip list in the host
// capability, both given the multi-link region at the same place by their
// memory answer (one shared-memory object of the launcher's group), and
// the multi-link doorbells joined by the model's wire.  Each image is the
// build with the test driver (tests/e2e/partner): in image B it enables
// reception and sets up the consumers once image A's link has published
// its channels; in image A it sends one message of each kind to B once
// B's consumers acknowledged them.
//
// B's dispatchers take each message on the thread of its kind with the
// bytes A sent; A counts one doorbell sent to B per bit used, B one
// received from A; both images read the same 72 bytes of the kind-0
// channel's descriptor and of the kind-4 hardware channel's, which B's
// hardware consumer set-up acknowledged.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/image_proc.h"
#include "host/wmi_host.h"
#include "host/wmi_host_peer.h"
#include "host/wmi_host_peer_cmds.h"
#include "host/wmi_host_vdev.h"
#include "hostlink/hostlink.h"
#include "tests/e2e/wlan_up.h"
#include "tests/support/image_pair.h"
#include "tests/support/mlo_host_cap.h"

namespace {

using namespace std::chrono_literals;

constexpr int kStepMs = 60000;

constexpr uint8_t kSta[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x44};

struct chip_image {
    uint8_t chip, link, partner;
    const char *role;
    bool station = false; /* an access point with one authorised station */
    /* The station is set up once the partner image printed this line. */
    const char *after = nullptr;
    std::atomic<bool> go{true};
    std::unique_ptr<host::image_proc> proc;
    hostlink::peer peer;
    std::string failure;
    std::atomic<bool> up{false};
};

/* An access point up with its own peer, and the station created,
 * associated and authorised. */
bool station_up(host::wmi_host &wmi, std::string &failure)
{
    using namespace host;
    wmi_vdev_create_params ap;
    wmi_vdev_start_params start;
    wmi_vdev_up_params up;
    const struct {
        const char *what;
        uint32_t cmd;
        std::vector<uint8_t> tlvs;
        uint32_t answer;
    } steps[] = {
        {"vdev create", WMI_HOST_CMD_VDEV_CREATE, wmi_vdev_create_tlvs(ap), 0},
        {"vdev start", WMI_HOST_CMD_VDEV_START, wmi_vdev_start_tlvs(start), WMI_HOST_EVT_VDEV_START_RESP},
        {"vdev up", WMI_HOST_CMD_VDEV_UP, wmi_vdev_up_tlvs(up), 0},
        {"own peer", WMI_HOST_CMD_PEER_CREATE, wmi_peer_create_tlvs(0, ap.mac, 0), WMI_HOST_EVT_PEER_CREATE_RESP},
        {"station", WMI_HOST_CMD_PEER_CREATE, wmi_peer_create_tlvs(0, kSta, 0), WMI_HOST_EVT_PEER_CREATE_RESP},
        {"assoc",
         WMI_HOST_CMD_PEER_ASSOC,
         wmi_peer_assoc_tlvs(wmi_peer_assoc_vht80_2ss(0, kSta)),
         WMI_HOST_EVT_PEER_ASSOC_CONF},
        {"authorise", WMI_HOST_CMD_PEER_SET_PARAM, wmi_peer_set_param_tlvs(0, kSta, 3, 1), 0},
    };
    for (const auto &st : steps) {
        wmi_event e;
        if (wmi.send_cmd(st.cmd, st.tlvs, kStepMs) != 0 || (st.answer != 0 && !wmi.wait_event(st.answer, e, kStepMs))) {
            failure = st.what;
            return false;
        }
    }
    return true;
}

/* The image's host: the capability with the group's chip list, the
 * memory answer, WLAN up and WMI init (which sets up the soc's multi-link
 * channels); it stays connected until the test ends. */
void host_of(chip_image &c, const std::atomic<bool> &stop)
{
    e2e::host_session h(c.peer, kStepMs);
    using namespace mlo_cap_test;
    wlfw_host_cap_req_msg cap = cap_v1(c.chip, 2, 0, {chip(0, 1, 0, 1), chip(1, 1, 1, 1)});
    cap.num_clients_valid = 1;
    cap.num_clients = 1;
    const bool ready = h.up(c.failure, kStepMs, &cap) && h.open_pipes(c.failure) && h.wmi_ready(c.failure, kStepMs);
    while (ready && !c.go && !stop)
        std::this_thread::sleep_for(20ms);
    if (ready && (!c.station || station_up(*h.wmi, c.failure)))
        c.up = true;
    while (!stop)
        std::this_thread::sleep_for(20ms);
}

/* The value after "key=" in line, up to the next blank. */
std::string field(const std::string &line, const std::string &key)
{
    const size_t at = line.find(key + "=");
    if (at == std::string::npos)
        return "";
    const size_t from = at + key.size() + 1;
    return line.substr(from, line.find(' ', from) - from);
}

std::vector<std::string> lines_with(const std::string &out, const std::string &prefix)
{
    std::vector<std::string> v;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);)
        if (l.rfind(prefix, 0) == 0)
            v.push_back(l);
    return v;
}

std::string hex_of(const std::vector<uint8_t> &b)
{
    static const char d[] = "0123456789abcdef";
    std::string s;
    for (uint8_t x : b) {
        s += d[x >> 4];
        s += d[x & 15];
    }
    return s;
}

/* The message the driver of link own sends for kind k. */
std::string sent_hex(uint32_t kind, uint32_t len, uint8_t type, uint8_t dest, uint8_t own)
{
    std::vector<uint8_t> m(len);
    m[0] = type;
    m[1] = (uint8_t)(1u << dest);
    m[2] = own;
    m[3] = (uint8_t)kind;
    for (uint32_t i = 4; i < len; i++)
        m[i] = (uint8_t)(0x10 * kind + i);
    return hex_of(m);
}

/* Starts both images of one group with their hosts and runs them until
 * both drivers finished (or three minutes passed), then stops them. */
void run_pair(chip_image (&imgs)[2], const std::string &group)
{
    for (chip_image &c : imgs)
        ASSERT_TRUE(image_pair::start(c.proc,
                                      c.peer,
                                      WLANFW_INT_MLO_PATH,
                                      {{"KORA_SHM_GROUP", group},
                                       {"HW_MLO_LINK", std::to_string(c.link)},
                                       {"MLO_IPC_DRIVER", c.role},
                                       {"MLO_IPC_PARTNER_LINK", std::to_string(c.partner)}}));
    std::atomic<bool> stop{false};
    /* Both drivers end (done or timed out); the pipes are read meanwhile. */
    const auto end = std::chrono::steady_clock::now() + 180s;
    auto finished = [](const chip_image &c) {
        return c.proc->out().find("mlo-drv done") != std::string::npos ||
               c.proc->out().find("mlo-drv timeout") != std::string::npos;
    };
    image_pair::run_hosts(
        *imgs[0].proc,
        *imgs[1].proc,
        [&](uint32_t i) { host_of(imgs[i], stop); },
        [&] {
            for (uint32_t i = 0; i < 2; i++)
                if (imgs[i].after != nullptr && imgs[1 - i].proc->out().find(imgs[i].after) != std::string::npos)
                    imgs[i].go = true;
            if (std::chrono::steady_clock::now() < end && !(finished(imgs[0]) && finished(imgs[1])))
                return false;
            stop = true;
            return true;
        });
    image_pair::stop(*imgs[0].proc, *imgs[1].proc, group);
}

TEST(MloIpcE2E, OneMessageOfEachKindCrossesFromImageAToImageB)
{
    const std::string group = "mloipc" + std::to_string(getpid());
    chip_image imgs[2];
    imgs[0].chip = 0, imgs[0].link = 0, imgs[0].partner = 1, imgs[0].role = "send";
    imgs[1].chip = 1, imgs[1].link = 1, imgs[1].partner = 0, imgs[1].role = "recv";
    run_pair(imgs, group);
    ASSERT_FALSE(HasFatalFailure());
    for (chip_image &c : imgs)
        ASSERT_TRUE(c.up) << c.role << ": " << c.failure << "\n" << c.proc->out() << c.proc->err();

    const std::string a = imgs[0].proc->out(), b = imgs[1].proc->out();
    ASSERT_NE(a.find("mlo-drv done"), std::string::npos) << a;
    ASSERT_NE(b.find("mlo-drv done"), std::string::npos) << b;
    for (const std::string &l : lines_with(a, "mlo-tx "))
        EXPECT_EQ(field(l, "result"), "0") << l;

    struct want {
        uint32_t kind, len;
        uint8_t type;
        const char *thread;
    } kinds[] = {
        {0, 44, 11, "WLAN_SCHED0"}, {1, 68, 47, "WLAN RT0"}, {2, 56, 65, "WLAN BE"}, {3, 48, 61, "WLAN_TX_DE"}};
    const std::vector<std::string> rx = lines_with(b, "mlo-rx ");
    ASSERT_EQ(rx.size(), 4u) << b;
    for (const want &w : kinds) {
        SCOPED_TRACE(w.kind);
        const std::string &l = rx[w.kind];
        EXPECT_EQ(field(l, "type"), std::to_string(w.type)) << l;
        EXPECT_NE(l.find(std::string("thread=") + w.thread + " "), std::string::npos) << l;
        EXPECT_EQ(field(l, "len"), std::to_string(w.len)) << l;
        EXPECT_EQ(field(l, "bytes"), sent_hex(w.kind, w.len, w.type, 1, 0)) << l;
    }
    /* Doorbell bits 1, 0, 3 and 2 for kinds 0 to 3: one each, sent and
     * received; none of the broadcast bit. */
    const std::vector<std::string> sent = lines_with(a, "mlo-db-sent ");
    const std::vector<std::string> recv = lines_with(b, "mlo-db-recv ");
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(recv.size(), 1u);
    EXPECT_EQ(field(sent[0], "dest"), "1");
    EXPECT_EQ(field(sent[0], "bits"), "1,1,1,1,0");
    EXPECT_EQ(field(recv[0], "src"), "0");
    EXPECT_EQ(field(recv[0], "bits"), "1,1,1,1,0");

    /* The kind-0 channel's descriptor, byte for byte the same in both: kind
     * 0, transport 2, producer, consumer and cached bits, routing MAC 0 to
     * link 1 on doorbell bit 1, chips 0 and 1, the acknowledge word all
     * ones; the two bus addresses lie in the region.  The hardware channel
     * of kind 4 the same way: transport 3, producer and consumer bits, no
     * doorbell bit, acknowledged by B's hardware consumer set-up. */
    const std::vector<std::string> da = lines_with(a, "mlo-desc "), db = lines_with(b, "mlo-desc ");
    ASSERT_EQ(da.size(), 2u);
    ASSERT_EQ(db.size(), 2u);
    struct desc_want {
        const char *kind, *kind_word, *transport, *flags, *routing_chips;
    } descs[] = {{"0", "00000000", "02000000", "e0000000", "1001000000000400"},
                 {"4", "04000000", "03000000", "60000000", "1000000000000400"}};
    for (size_t i = 0; i < 2; i++) {
        const desc_want &w = descs[i];
        SCOPED_TRACE(w.kind);
        EXPECT_EQ(field(da[i], "kind"), w.kind);
        const std::string d = field(da[i], "bytes");
        EXPECT_EQ(d, field(db[i], "bytes"));
        ASSERT_EQ(d.size(), 144u);
        EXPECT_EQ(d.substr(0, 8), w.kind_word);
        EXPECT_EQ(d.substr(8, 8), w.transport);
        EXPECT_EQ(d.substr(16, 8), w.flags);
        EXPECT_EQ(d.substr(24, 8), "00000000");
        EXPECT_EQ(d.substr(48, 16), w.routing_chips);
        EXPECT_EQ(d.substr(80, 8), "ffffffff");
        EXPECT_NE(d.substr(32, 16), "0000000000000000") << "the ring's bus address";
        EXPECT_NE(d.substr(64, 16), "0000000000000000") << "the acknowledge word's bus address";
    }
}

/* A multi-link station's queue depths cross to its link on the partner
 * image: image A's station reports them in the QoS Controls of an HE PPDU
 * (1008 bytes for TID 0 and 4096 for TID 6, 500 bytes received, which
 * quantise to 512), A keeps 496 and 3584 and sends message 65 to its link
 * on image B, where "WLAN BE" applies the same depths to B's station.  A's
 * host sets A's station up once B's is. */
TEST(MloIpcE2E, AStationsQueueDepthsReachItsLinkOnThePartnerImage)
{
    const std::string group = "mloqd" + std::to_string(getpid());
    chip_image imgs[2];
    imgs[0].chip = 0, imgs[0].link = 0, imgs[0].partner = 1, imgs[0].role = "qd-send";
    imgs[1].chip = 1, imgs[1].link = 1, imgs[1].partner = 0, imgs[1].role = "qd-recv";
    for (chip_image &c : imgs)
        c.station = true;
    /* A reports once B's station is up, so that B's link has the station. */
    imgs[0].after = "mlo-qd peer=";
    imgs[0].go = false;
    run_pair(imgs, group);
    ASSERT_FALSE(HasFatalFailure());
    for (chip_image &c : imgs)
        ASSERT_TRUE(c.up) << c.role << ": " << c.failure << "\n" << c.proc->out() << c.proc->err();
    const std::string a = imgs[0].proc->out(), b = imgs[1].proc->out();
    ASSERT_NE(a.find("mlo-drv done"), std::string::npos) << a;
    ASSERT_NE(b.find("mlo-drv done"), std::string::npos) << b;
    const std::vector<std::string> qa = lines_with(a, "mlo-qd "), qb = lines_with(b, "mlo-qd ");
    ASSERT_EQ(qa.size(), 2u) << a;
    ASSERT_EQ(qb.size(), 2u) << b << "\nA:\n" << a;
    EXPECT_EQ(field(qa[0], "peer"), field(qb[0], "peer")) << "the station's id on both links";
    EXPECT_EQ(field(qa[1], "sent"), "1") << qa[1];
    EXPECT_EQ(field(qa[1], "fail"), "0") << qa[1];
    EXPECT_EQ(field(qa[1], "be"), "496");
    EXPECT_EQ(field(qa[1], "vo"), "3584");
    EXPECT_EQ(field(qb[1], "applied"), "1") << qb[1];
    EXPECT_EQ(field(qb[1], "stale"), "0");
    EXPECT_EQ(field(qb[1], "be"), "496");
    EXPECT_EQ(field(qb[1], "vo"), "3584");
}

}  // namespace
