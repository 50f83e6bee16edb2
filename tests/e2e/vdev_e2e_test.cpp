// vdevs seen from the host, two processes: after WLAN start-up and WMI
// init the host creates an AP vdev (0) and a station vdev (1).  Create has
// no answer: an echo behind both shows that nothing came.  Deleting vdev 1
// brings the delete response (0x5006) with exactly its 8 bytes; a second
// delete of the same id (now free) brings nothing; deleting vdev 0 answers
// with vdev 0.
//
// The host's builders and the response decoder are checked byte for byte
// first, in process.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "host/ce_host.h"
#include "host/htc_host.h"
#include "host/svc_link.h"
#include "host/wlfw_host.h"
#include "host/wmi_host.h"
#include "host/wmi_host_vdev.h"
#include "hostlink/hostlink.h"
#include "tests/e2e/wlan_up.h"

namespace {

using bytes = std::vector<uint8_t>;

constexpr int kStepMs = 60000;
constexpr int kEventsMs = 20000;

bytes le_words(std::initializer_list<uint32_t> words)
{
    bytes b;
    for (uint32_t w : words)
        for (int i = 0; i < 4; i++)
            b.push_back(static_cast<uint8_t>(w >> (8 * i)));
    return b;
}

/* ---- the host's side, in process ------------------------------------------------------ */

TEST(VdevHost, CreateAndDeleteCommandGoldenBytes)
{
    host::wmi_vdev_create_params p;
    p.vdev_id = 3;
    p.type = host::WMI_HOST_VDEV_TYPE_STA;
    p.subtype = 2;
    p.flags = 0x4;
    p.vdevid_trans = 1;
    p.last = 0x55;
    EXPECT_EQ(host::wmi_vdev_create_tlvs(p),
              le_words({0x0035002C, 3, 2, 2, 0x10F50A02, 0x3120, 0, 1, 4, 1, 0, 0x55}));
    p.mlo = true;
    const uint8_t mld[6] = {0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};
    std::copy(mld, mld + 6, p.mld);
    bytes with_mlo = host::wmi_vdev_create_tlvs(p);
    ASSERT_EQ(with_mlo.size(), 48u + 16u);
    EXPECT_EQ(bytes(with_mlo.begin() + 48, with_mlo.end()), le_words({0x0012000C, 0x003F0008, 0x0D0C0B0A, 0x0F0E}));
    EXPECT_EQ(host::wmi_vdev_delete_tlvs(7), le_words({0x003E0004, 7}));
    EXPECT_EQ(host::wmi_vdev_create_line(p),
              "vdev create: vdev 3 type 2 (STA) sub-type 2 MAC 02:0a:f5:10:20:31 pdev 1 flags 0x4");
    EXPECT_EQ(host::wmi_cmd_name(host::WMI_HOST_CMD_VDEV_CREATE), std::string("VDEV_CREATE_CMDID"));
    EXPECT_EQ(host::wmi_cmd_name(host::WMI_HOST_CMD_VDEV_DELETE), std::string("VDEV_DELETE_CMDID"));
    EXPECT_EQ(host::wmi_event_name(host::WMI_HOST_EVT_VDEV_DELETE_RESP), std::string("VDEV_DELETE_RESP_EVENTID"));
}

TEST(VdevHost, DeleteResponseDecodesOrSaysWhy)
{
    const struct {
        const char *what;
        bytes b;
        bool ok;
        std::string detail;
    } cases[] = {
        {"the response", le_words({0x01C20004, 9}), true, "vdev delete response: vdev 9"},
        {"longer TLV", le_words({0x01C20008, 2, 0}), true, "vdev delete response: vdev 2"},
        {"empty", {}, false, "vdev delete response: malformed: no TLV header"},
        {"short header", {0x04, 0x00, 0xC2}, false, "vdev delete response: malformed: no TLV header"},
        {"wrong tag", le_words({0x01C30004, 9}), false, "vdev delete response: malformed: wrong tag"},
        {"no id", le_words({0x01C20000}), false, "vdev delete response: malformed: TLV shorter than the vdev id"},
        {"cut", {0x04, 0x00, 0xC2, 0x01, 9, 0}, false, "vdev delete response: malformed: TLV runs past the event"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        host::wmi_vdev_delete_resp r;
        EXPECT_EQ(host::wmi_vdev_delete_resp_decode(c.b.data(), c.b.size(), r), c.ok);
        host::wmi_event e;
        e.id = host::WMI_HOST_EVT_VDEV_DELETE_RESP;
        e.payload = c.b;
        EXPECT_EQ(host::wmi_vdev_event_detail(e), c.detail);
    }
    host::wmi_event other;
    other.id = 0x2;
    EXPECT_EQ(host::wmi_vdev_event_detail(other), "");
}

/* ---- the conversation ------------------------------------------------------------------ */

struct seen {
    std::string failure;
    uint32_t ready_status = 0xFFFFFFFF;
    std::vector<host::wmi_event> after_create;   /* events before the echo behind both creates */
    bool create_echo = false;
    std::vector<host::wmi_event> resp1;          /* the first delete's 0x5006 */
    std::vector<host::wmi_event> after_again;    /* before the echo behind the second delete of 1 */
    bool again_echo = false;
    std::vector<host::wmi_event> resp0;
    bool down = false;
};

bool echo(host::wmi_host &wmi, uint32_t value, std::vector<host::wmi_event> &out)
{
    host::wmi_tlv_builder t;
    t.add_u32(host::WMI_HOST_TAG_ECHO, {value});
    if (wmi.send_cmd(host::WMI_HOST_ECHO, t.bytes(), kStepMs) != 0)
        return false;
    host::wmi_event e;
    return wmi.wait_event(host::WMI_HOST_ECHO, e, kStepMs, [&out](const host::wmi_event &x) { out.push_back(x); });
}

/* The delete response, with what came before it. */
bool delete_and_wait(host::wmi_host &wmi, uint32_t vdev_id, std::vector<host::wmi_event> &out)
{
    if (wmi.send_cmd(host::WMI_HOST_CMD_VDEV_DELETE, host::wmi_vdev_delete_tlvs(vdev_id), kStepMs) != 0)
        return false;
    host::wmi_event e;
    if (!wmi.wait_event(host::WMI_HOST_EVT_VDEV_DELETE_RESP, e, kEventsMs,
                        [&out](const host::wmi_event &x) { out.push_back(x); }))
        return false;
    out.push_back(e);
    return true;
}

void converse(hostlink::peer &link, seen &s)
{
    e2e::host_session h(link, kStepMs);
    if (!h.up(s.failure, kStepMs))
        return;
    if (!h.open_pipes(s.failure))
        return;
    if (!h.wmi_ready(s.failure, kStepMs))
        return;
    s.ready_status = h.ready_status;
    host::wlfw_host &fw = h.fw;
    host::wmi_host &wmi = *h.wmi;

    host::wmi_vdev_create_params ap;
    ap.vdev_id = 0;
    ap.type = host::WMI_HOST_VDEV_TYPE_AP;
    host::wmi_vdev_create_params sta;
    sta.vdev_id = 1;
    sta.type = host::WMI_HOST_VDEV_TYPE_STA;
    sta.mac[5] = 0x32;
    if (wmi.send_cmd(host::WMI_HOST_CMD_VDEV_CREATE, host::wmi_vdev_create_tlvs(ap), kStepMs) != 0 ||
        wmi.send_cmd(host::WMI_HOST_CMD_VDEV_CREATE, host::wmi_vdev_create_tlvs(sta), kStepMs) != 0) {
        s.failure = "vdev create not sent";
        return;
    }
    s.create_echo = echo(wmi, 0x22222222, s.after_create);
    if (!delete_and_wait(wmi, 1, s.resp1)) {
        s.failure = "no delete response for vdev 1";
        return;
    }
    if (wmi.send_cmd(host::WMI_HOST_CMD_VDEV_DELETE, host::wmi_vdev_delete_tlvs(1), kStepMs) != 0) {
        s.failure = "second delete not sent";
        return;
    }
    s.again_echo = echo(wmi, 0x33333333, s.after_again);
    if (!delete_and_wait(wmi, 0, s.resp0))
        s.failure = "no delete response for vdev 0";
    s.down = fw.mode(4).ok();
}

std::string lines(const std::vector<host::wmi_event> &evts)
{
    std::string s;
    for (const host::wmi_event &e : evts)
        s += "\n  " + host::wmi_event_line(e);
    return s.empty() ? " none" : s;
}

size_t count_id(const std::vector<host::wmi_event> &evts, uint32_t id)
{
    return static_cast<size_t>(
        std::count_if(evts.begin(), evts.end(), [id](const host::wmi_event &e) { return e.id == id; }));
}

}  // namespace

TEST(VdevE2E, CreateIsSilentAndDeleteAnswersWithTheVdevId)
{
    seen s;
    e2e::image_run run;
    e2e::run_image(WLANFW_INT_PATH, [&s](hostlink::peer &link) { converse(link, s); }, run);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(s.failure.empty()) << s.failure << run.log;
    EXPECT_EQ(s.ready_status, 0u);

    EXPECT_TRUE(s.create_echo);
    EXPECT_EQ(count_id(s.after_create, host::WMI_HOST_EVT_VDEV_DELETE_RESP), 0u) << lines(s.after_create);

    ASSERT_FALSE(s.resp1.empty());
    EXPECT_EQ(s.resp1.back().payload, (bytes{0x04, 0x00, 0xC2, 0x01, 0x01, 0x00, 0x00, 0x00}));
    EXPECT_EQ(count_id(s.resp1, host::WMI_HOST_EVT_VDEV_DELETE_RESP), 1u) << lines(s.resp1);

    // The second delete of vdev 1 finds a free slot: no answer.
    EXPECT_TRUE(s.again_echo);
    EXPECT_EQ(count_id(s.after_again, host::WMI_HOST_EVT_VDEV_DELETE_RESP), 0u) << lines(s.after_again);

    ASSERT_FALSE(s.resp0.empty());
    EXPECT_EQ(s.resp0.back().payload, (bytes{0x04, 0x00, 0xC2, 0x01, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(count_id(s.resp0, host::WMI_HOST_EVT_VDEV_DELETE_RESP), 1u) << lines(s.resp0);
    EXPECT_TRUE(s.down);
    ASSERT_TRUE(run.code.has_value());
    EXPECT_EQ(*run.code, 0) << run.log;
}
