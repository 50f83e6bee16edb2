// The host peer's side of the primary UMAC migration: the migration event
// (0x48009) decoded from its golden bytes and refused when malformed, the
// HTT indication of the new primary's image (T2H 0x37) and the host's
// response (H2T 36) as bytes, and the command line that starts it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/host_script.h"
#include "host/htt_host.h"
#include "host/wmi_host.h"
#include "host/wmi_host_mlo.h"

namespace {

std::vector<uint8_t> words(std::initializer_list<uint32_t> w)
{
    std::vector<uint8_t> b;
    for (uint32_t x : w)
        for (int i = 0; i < 4; i++)
            b.push_back(static_cast<uint8_t>(x >> (8 * i)));
    return b;
}

/* What the old primary's image sends: vdev 2, ml_peer_id 5, status. */
std::vector<uint8_t> mig_event(uint32_t status)
{
    return words({0x04A50004, 2, 0x00120008, 0x04A60004, 5u | status << 16 | 0xAB000000u});
}

TEST(WmiHostMloMig, TheEventDecodesItsVdevStationAndStatus)
{
    struct row {
        uint32_t status;
        const char *text;
    } rows[] = {{0, "success"},
                {1, "already migrating"},
                {2, "aborted at start, new primary known"},
                {3, "aborted at start"},
                {4, "aborted while stopping"},
                {5, "aborted while switching"},
                {255, "refused"},
                {9, "unknown status"}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.status);
        host::wmi_mlo_umac_mig_evt e;
        const std::vector<uint8_t> b = mig_event(r.status);
        std::string why;
        ASSERT_TRUE(host::wmi_mlo_umac_mig_evt_decode(b.data(), b.size(), e, &why)) << why;
        EXPECT_EQ(e.vdev_id, 2u);
        ASSERT_EQ(e.entries.size(), 1u);
        EXPECT_EQ(e.entries[0].ml_peer_id, 5u);
        EXPECT_EQ(e.entries[0].status, r.status) << "bits 24-31 are not the status";
        host::wmi_event ev;
        ev.id = host::WMI_HOST_EVT_MLO_UMAC_MIG;
        ev.payload = b;
        EXPECT_EQ(host::wmi_mlo_event_detail(ev),
                  "mlo primary umac migration: vdev 2, ml_peer_id 5 status " + std::to_string(r.status) + " (" +
                      r.text + ")");
    }
    EXPECT_STREQ(host::wmi_event_name(0x48009), "MLO_PRIMARY_UMAC_MIGRATION_EVENTID");
}

TEST(WmiHostMloMig, AMalformedEventIsRefusedWithoutReadingPastIt)
{
    const std::vector<uint8_t> good = mig_event(0);
    /* Every cut of the event short of its 20 bytes. */
    for (size_t n = 0; n < good.size(); n++) {
        SCOPED_TRACE(n);
        const std::vector<uint8_t> cut(good.begin(), good.begin() + (long)n);
        host::wmi_mlo_umac_mig_evt e;
        EXPECT_FALSE(host::wmi_mlo_umac_mig_evt_decode(cut.data(), cut.size(), e));
    }
    struct row {
        const char *name;
        std::vector<uint8_t> b;
    } rows[] = {
        {"wrong fixed tag", words({0x04A40004, 2, 0x00120008, 0x04A60004, 5})},
        {"fixed part too short", words({0x04A50000, 0x00120008, 0x04A60004, 5})},
        {"no entries", words({0x04A50004, 2, 0x00120000})},
        {"wrong entry tag", words({0x04A50004, 2, 0x00120008, 0x04A70004, 5})},
        {"entry length past the array", words({0x04A50004, 2, 0x00120008, 0x04A60008, 5})},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        host::wmi_mlo_umac_mig_evt e;
        std::string why;
        EXPECT_FALSE(host::wmi_mlo_umac_mig_evt_decode(r.b.data(), r.b.size(), e, &why));
        EXPECT_FALSE(why.empty());
        host::wmi_event ev;
        ev.id = host::WMI_HOST_EVT_MLO_UMAC_MIG;
        ev.payload = r.b;
        EXPECT_EQ(host::wmi_mlo_event_detail(ev).rfind("mlo primary umac migration: malformed: ", 0), 0u);
    }
}

TEST(WmiHostMloMig, TheIndicationAndTheResponseAsBytes)
{
    /* Thread index 7, MAC 1, vdev 3; sw_peer_id 0x12, ml_peer_id 5. */
    const std::vector<uint8_t> ind = words({0x37u | 7u << 8 | 1u << 12 | 3u << 16, 0x12u | 5u << 16});
    host::htt_pri_peer_migrate_ind m;
    ASSERT_TRUE(host::htt_pri_peer_migrate_ind_decode(ind.data(), ind.size(), m));
    EXPECT_EQ(m.thread_idx, 7u);
    EXPECT_EQ(m.mac_id, 1u);
    EXPECT_EQ(m.vdev_id, 3u);
    EXPECT_EQ(m.sw_peer_id, 0x12u);
    EXPECT_EQ(m.ml_peer_id, 5u);
    EXPECT_EQ(host::htt_t2h_line(ind.data(), ind.size()).find("thread 7 mac 1 vdev 3 sw_peer_id 18 ml_peer_id 5") !=
                  std::string::npos,
              true)
        << host::htt_t2h_line(ind.data(), ind.size());
    for (size_t n = 0; n < ind.size(); n++)
        EXPECT_FALSE(host::htt_pri_peer_migrate_ind_decode(ind.data(), n, m)) << n;
    std::vector<uint8_t> other = ind;
    other[0] = 0x38;
    EXPECT_FALSE(host::htt_pri_peer_migrate_ind_decode(other.data(), other.size(), m));

    EXPECT_EQ(host::htt_pri_peer_migrate_resp_msg(1, 1, 3, 0x12, 5, 0, 0x1A5),
              words({36u | 1u << 8 | 1u << 12 | 3u << 16, 0x12u | 5u << 16, 0u | 0x1A5u << 8 | 1u << 24}));
}

TEST(WmiHostMloMig, TheCommandLineNamesVdevStationAndNewLink)
{
    std::optional<host::script_cmd> c;
    std::string why;
    ASSERT_TRUE(host::script_parse_line("@0 mlo migrate 0 5 1", 1, c, why)) << why;
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->op, host::script_op::MLO_MIGRATE);
    EXPECT_EQ(c->image, 0);
    EXPECT_FALSE(host::script_parse_line("mlo migrate 0 5", 2, c, why) && c.has_value()) << "three arguments";
}

/* The forms that leave the event to a later expect and hold the new
 * primary's answer; a word the options do not know is refused. */
TEST(WmiHostMloMig, TheHoldAndTheLaterEventParseAndUnknownWordsAreRefused)
{
    const struct row {
        const char *line;
        bool ok;
        host::script_op op;
        const char *opt, *word; /* an option the line must carry, with its word */
    } rows[] = {
        {"@0 mlo migrate 0 1 1 event=later", true, host::script_op::MLO_MIGRATE, "event", "later"},
        {"mlo migrate 0 1 1 event=wait", true, host::script_op::MLO_MIGRATE, "event", "wait"},
        {"mlo migrate 0 1 1 event=soon", false, host::script_op::MLO_MIGRATE, nullptr, nullptr},
        {"@1 mlo migrate-hold", true, host::script_op::MLO_MIGRATE_HOLD, nullptr, nullptr},
        {"@1 mlo migrate-hold wait=indication", true, host::script_op::MLO_MIGRATE_HOLD, "wait", "indication"},
        {"mlo migrate-hold wait=event", false, host::script_op::MLO_MIGRATE_HOLD, nullptr, nullptr},
        {"mlo migrate-hold 1", false, host::script_op::MLO_MIGRATE_HOLD, nullptr, nullptr},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.line);
        std::optional<host::script_cmd> c;
        std::string why;
        const bool ok = host::script_parse_line(r.line, 1, c, why) && c.has_value();
        ASSERT_EQ(ok, r.ok) << why;
        if (!ok)
            continue;
        EXPECT_EQ(c->op, r.op);
        if (r.opt != nullptr) {
            ASSERT_TRUE(c->has(r.opt));
            EXPECT_EQ(c->opts.at(r.opt).word, r.word);
        } else {
            EXPECT_TRUE(c->opts.empty());
        }
    }
}

}  // namespace
