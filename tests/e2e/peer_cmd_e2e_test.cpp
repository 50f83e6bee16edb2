// The peer commands past create and delete, and the delete-all of a vdev's
// peers, against the real image, the host driving them as a driver does:
// an access point with its own peer and two associated stations is asked
// for a peer (0x600a), authorises one (0x6004 parameter 3), asks for its
// packet numbers (0x601c, 0x6021), and removes both stations with one
// delete-all (0x5024), answered by one 0x5012 once the lower layers have
// released them and without any per-peer delete response.  The records
// are back in their pools: the same station is created again.  Refusals
// get their answers on the way: vdev 40 and a type bitmap that selects no
// peer answer status 0 at once; an unknown peer's packet numbers answer
// nothing.
//
// Every answer is checked byte for byte, and each step ends with an echo:
// nothing but the step's own answer may come before the echo's.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/dbglog_sink.h"
#include "host/wmi_host.h"
#include "host/wmi_host_peer.h"
#include "host/wmi_host_peer_cmds.h"
#include "host/wmi_host_vdev.h"
#include "hostlink/hostlink.h"
#include "tests/e2e/wlan_up.h"
#include "tests/e2e/wmi_step.h"

namespace {

using bytes = std::vector<uint8_t>;
using e2e::le_words;

constexpr int kStepMs = 60000;
constexpr int kEventsMs = 20000;

constexpr uint8_t kStaA[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x40};
constexpr uint8_t kStaB[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x41};
constexpr uint8_t kStranger[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x4F};

struct seen {
    e2e::wmi_steps run;
    bool off = false;
};

void converse(hostlink::peer &link, seen &s)
{
    std::string &failure = s.run.failure;
    e2e::host_session h(link, kStepMs);
    if (!h.ready(failure, kStepMs))
        return;
    host::wmi_host &wmi = *h.wmi;
    using namespace host;
    wmi_vdev_create_params ap;
    wmi_vdev_start_params start;
    wmi_vdev_up_params up;
    wmi_peer_assoc_params b = wmi_peer_assoc_vht80_2ss(0, kStaB);
    b.aid = 2;
    const struct {
        const char *what;
        uint32_t cmd;
        bytes tlvs;
        uint32_t answer;
    } steps[] = {
        {"vdev create", WMI_HOST_CMD_VDEV_CREATE, wmi_vdev_create_tlvs(ap), 0},
        {"vdev start", WMI_HOST_CMD_VDEV_START, wmi_vdev_start_tlvs(start), WMI_HOST_EVT_VDEV_START_RESP},
        {"vdev up", WMI_HOST_CMD_VDEV_UP, wmi_vdev_up_tlvs(up), 0},
        {"own peer", WMI_HOST_CMD_PEER_CREATE, wmi_peer_create_tlvs(0, ap.mac, 0), WMI_HOST_EVT_PEER_CREATE_RESP},
        {"create A", WMI_HOST_CMD_PEER_CREATE, wmi_peer_create_tlvs(0, kStaA, 0), WMI_HOST_EVT_PEER_CREATE_RESP},
        {"assoc A",
         WMI_HOST_CMD_PEER_ASSOC,
         wmi_peer_assoc_tlvs(wmi_peer_assoc_vht80_2ss(0, kStaA)),
         WMI_HOST_EVT_PEER_ASSOC_CONF},
        {"create B", WMI_HOST_CMD_PEER_CREATE, wmi_peer_create_tlvs(0, kStaB, 0), WMI_HOST_EVT_PEER_CREATE_RESP},
        {"assoc B", WMI_HOST_CMD_PEER_ASSOC, wmi_peer_assoc_tlvs(b), WMI_HOST_EVT_PEER_ASSOC_CONF},
        {"query A", WMI_HOST_CMD_PEER_QUERY, wmi_peer_query_tlvs(kStaA, true, 0), WMI_HOST_EVT_PEER_QUERY_RESP},
        {"query A, any vdev",
         WMI_HOST_CMD_PEER_QUERY,
         wmi_peer_query_tlvs(kStaA, false, 9),
         WMI_HOST_EVT_PEER_QUERY_RESP},
        {"query stranger",
         WMI_HOST_CMD_PEER_QUERY,
         wmi_peer_query_tlvs(kStranger, true, 0),
         WMI_HOST_EVT_PEER_QUERY_RESP},
        {"authorise A", WMI_HOST_CMD_PEER_SET_PARAM, wmi_peer_set_param_tlvs(0, kStaA, 3, 1), 0},
        {"set parameter, vdev 32", WMI_HOST_CMD_PEER_SET_PARAM, wmi_peer_set_param_tlvs(32, kStaA, 3, 1), 0},
        {"tx pn A", 0x601C, wmi_peer_pn_request_tlvs(false, 0, kStaA, 6, 0), WMI_HOST_EVT_PEER_TX_PN_RESP},
        {"tx pn A, wide key", 0x601C, wmi_peer_pn_request_tlvs(false, 0, kStaA, 11, 0), WMI_HOST_EVT_PEER_TX_PN_RESP},
        {"rx pn A", 0x6021, wmi_peer_pn_request_tlvs(true, 0, kStaA, 6, 0), WMI_HOST_EVT_PEER_RX_PN_RESP},
        {"tx pn stranger", 0x601C, wmi_peer_pn_request_tlvs(false, 0, kStranger, 6, 0), 0},
        {"delete all, vdev 40",
         WMI_HOST_CMD_VDEV_DELETE_ALL_PEER,
         wmi_vdev_delete_all_peer_tlvs(40),
         WMI_HOST_EVT_VDEV_DELETE_ALL_PEER_RESP},
        {"delete all, TDLS only",
         WMI_HOST_CMD_VDEV_DELETE_ALL_PEER,
         wmi_vdev_delete_all_peer_tlvs(0, {1u << 2, 0}),
         WMI_HOST_EVT_VDEV_DELETE_ALL_PEER_RESP},
        {"delete all",
         WMI_HOST_CMD_VDEV_DELETE_ALL_PEER,
         wmi_vdev_delete_all_peer_tlvs(0),
         WMI_HOST_EVT_VDEV_DELETE_ALL_PEER_RESP},
        {"query A after", WMI_HOST_CMD_PEER_QUERY, wmi_peer_query_tlvs(kStaA, true, 0), WMI_HOST_EVT_PEER_QUERY_RESP},
        {"query own peer", WMI_HOST_CMD_PEER_QUERY, wmi_peer_query_tlvs(ap.mac, true, 0), WMI_HOST_EVT_PEER_QUERY_RESP},
        {"create A again", WMI_HOST_CMD_PEER_CREATE, wmi_peer_create_tlvs(0, kStaA, 0), WMI_HOST_EVT_PEER_CREATE_RESP},
        {"delete A", WMI_HOST_CMD_PEER_DELETE, wmi_peer_delete_tlvs(0, kStaA), WMI_HOST_EVT_PEER_DELETE_RESP},
        {"delete own peer", WMI_HOST_CMD_PEER_DELETE, wmi_peer_delete_tlvs(0, ap.mac), WMI_HOST_EVT_PEER_DELETE_RESP},
        {"vdev stop", WMI_HOST_CMD_VDEV_STOP, wmi_vdev_stop_tlvs(0), WMI_HOST_EVT_VDEV_STOPPED},
        {"vdev down", WMI_HOST_CMD_VDEV_DOWN, wmi_vdev_down_tlvs(0), host::DBGLOG_HOST_EVT_FLUSH_COMPLETE},
        {"vdev delete", WMI_HOST_CMD_VDEV_DELETE, wmi_vdev_delete_tlvs(0), WMI_HOST_EVT_VDEV_DELETE_RESP},
    };
    for (const auto &st : steps)
        if (!s.run.run(wmi, st.what, st.cmd, st.tlvs, st.answer, kStepMs, kEventsMs))
            return;
    s.off = h.fw.mode(4).ok();
}

}  // namespace

TEST(PeerCmdE2E, QueriesPacketNumbersAndOneDeleteAllEachAnsweredByteForByte)
{
    seen s;
    e2e::image_run run;
    e2e::run_image(
        WLANFW_INT_PATH, [&s](hostlink::peer &link) { converse(link, s); }, run);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(s.run.failure.empty()) << s.run.failure << run.log;

    constexpr uint32_t kLo = 0x10F50A02, kAHi = 0x4020, kStrangerHi = 0x4F20;
    host::wmi_vdev_create_params ap;
    uint32_t own[2];
    host::wmi_peer_mac_to_words(ap.mac, own);
    const struct {
        const char *what;
        std::optional<bytes> answer; /* nullopt: no answer, or not checked here */
    } want[] = {
        {"vdev create", std::nullopt},
        {"vdev start", std::nullopt},
        {"vdev up", std::nullopt},
        {"own peer", std::nullopt},
        {"create A", std::nullopt},
        {"assoc A", std::nullopt},
        {"create B", std::nullopt},
        {"assoc B", std::nullopt},
        {"query A", le_words({0x01070014, kLo, kAHi, 0xFFFFFFFF, 1, 0})},
        {"query A, any vdev", le_words({0x01070014, kLo, kAHi, 0xFFFFFFFF, 1, 0})},
        {"query stranger", le_words({0x01070014, kLo, kStrangerHi, 0xFFFFFFFF, 0, 0})},
        {"authorise A", std::nullopt},
        {"set parameter, vdev 32", std::nullopt},
        {"tx pn A", le_words({0x03070024, 0, kLo, kAHi, 6, 0, 0, 0, 0, 0})},
        {"tx pn A, wide key", le_words({0x03070024, 0, kLo, kAHi, 11, 0, 0, 0, 0, 0})},
        {"rx pn A", le_words({0x042D001C, 0, kLo, kAHi, 6, 0, 0, 0})},
        {"tx pn stranger", std::nullopt},
        {"delete all, vdev 40", le_words({0x0033000C, 40, 0, 0})},
        {"delete all, TDLS only", le_words({0x0033000C, 0, 0, 0})},
        {"delete all", le_words({0x0033000C, 0, 1, 0})},
        {"query A after", le_words({0x01070014, kLo, kAHi, 0xFFFFFFFF, 0, 0})},
        {"query own peer", le_words({0x01070014, own[0], own[1], 0xFFFFFFFF, 1, 0})},
        {"create A again", le_words({0x03640010, 0, kLo, kAHi, 0})},
        {"delete A", le_words({0x01C30010, 0, kLo, kAHi, 0})},
        {"delete own peer", le_words({0x01C30010, 0, own[0], own[1], 0})},
        {"vdev stop", le_words({0x00290004, 0})},
        {"vdev down", std::nullopt},
        {"vdev delete", le_words({0x01C20004, 0})},
    };
    const auto &steps = s.run.steps;
    EXPECT_EQ(steps.size(), std::size(want));
    for (size_t i = 0; i < std::size(want) && i < steps.size(); i++) {
        SCOPED_TRACE(want[i].what);
        const e2e::wmi_step &st = steps[i];
        EXPECT_EQ(st.what, want[i].what);
        EXPECT_TRUE(st.echoed);
        // The delete-all's single response: no per-peer delete response
        // comes before it or after it.
        EXPECT_TRUE(st.before.empty()) << "came before the answer or the echo:" << e2e::event_lines(st.before);
        EXPECT_TRUE(st.after.empty()) << "came between the answer and the echo:" << e2e::event_lines(st.after);
        if (!want[i].answer)
            continue;
        EXPECT_TRUE(st.answer.has_value()) << "no answer";
        if (st.answer) {
            EXPECT_EQ(st.answer->payload, *want[i].answer);
        }
    }
    EXPECT_TRUE(s.off);
    ASSERT_TRUE(run.code.has_value());
    EXPECT_EQ(*run.code, 0) << run.log;
}
