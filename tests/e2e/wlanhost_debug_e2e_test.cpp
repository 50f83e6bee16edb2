// wlanhost as an engineer debugging an image uses it: every event it
// decodes carries its fields, in --json and for "expect event"; a script
// that names a field an event kind lacks is refused before the image
// starts.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace {

using test_support::lines_of;

std::string write_script(const std::string &name, const std::string &text)
{
    std::string path = test_support::run_path(name);
    std::ofstream(path) << text;
    return path;
}

/* An access point with one station of the air joined, associated and
 * given its pairwise key. */
const char kKeyedStation[] = "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                             "vdev start 0 freq=5180 width=80\n"
                             "vdev up 0 bssid=02:0a:f5:10:20:31\n"
                             "peer create 0 02:0a:f5:10:20:31\n"
                             "air place 02:0a:f5:10:20:40\n"
                             "air join 0 02:0a:f5:10:20:40 02:0a:f5:10:20:31\n"
                             "peer create 0 02:0a:f5:10:20:40\n"
                             "peer assoc 0 02:0a:f5:10:20:40 aid=1\n"
                             "vdev key 0 02:0a:f5:10:20:40\n";

}  // namespace

TEST(WlanhostEvents, EveryEventOfTheDefaultRunCarriesItsFields)
{
    auto r = wlanhost_lines::run("events_json", {"--json"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    size_t events = 0;
    for (const std::string &l : lines_of(r.out)) {
        if (l.find("\"kind\":\"event\"") == std::string::npos)
            continue;
        events++;
        EXPECT_NE(l.find("\"fields\":{\""), std::string::npos) << "an event without its fields: " << l;
    }
    EXPECT_GT(events, 20u);
    // The events that carried only text before, with their values.
    for (const char *f : {"\"name\":\"VDEV_INSTALL_KEY_COMPLETE_EVENTID\"",
                          "\"fields\":{\"vdev\":0,\"mac\":\"02:0a:f5:10:20:40\",\"index\":0,\"flags\":2,\"status\":0}",
                          "\"fields\":{\"subtype\":11,\"mac\":\"02:0a:f5:10:20:40\",\"dst\":\"02:0a:f5:10:20:31\","
                          "\"freq\":5180,\"rssi\":-",
                          "\"name\":\"MGMT_TX_COMPLETION_EVENTID\"",
                          "\"fields\":{\"temp\":",
                          "\"fields\":{\"services\":"})
        EXPECT_NE(r.out.find(f), std::string::npos) << f;
}

TEST(WlanhostEvents, ExpectComparesTheFieldsOfEveryKindAndRefusesAFieldAKindLacks)
{
    // The install-key completion, the management frames received (the
    // station's authentication, subtype 11, then its association request,
    // subtype 0) and their completions: each matched by its own fields.
    const std::string good = write_script("expect_fields.wlh",
                                          std::string(kKeyedStation) +
                                              "expect event 0x5003 status=0 mac=02:0a:f5:10:20:40 index=0 timeout=2s\n"
                                              "expect event 0x7001 subtype=11 mac=02:0a:f5:10:20:40 freq=5180\n"
                                              "expect event 0x7001 subtype=0 dst=02:0a:f5:10:20:31\n"
                                              "expect event 0x7006 status=0\n"
                                              "expect event 0x4008 pdev=1 timeout=100ms\n"
                                              "wlan down\n");
    auto r = wlanhost_lines::run("expect_fields", {"--quiet", "--script", good});
    // 0x4008 never came (no temperature asked): that line fails, naming
    // why; a script stops at its first failed step, so every line before
    // it passed.
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("expect_fields.wlh:16 (expect event 0x4008 pdev=1 timeout=100ms): no event 0x4008 with "
                         "pdev=1 within 100 ms"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find(" passed, 1 failed;"), std::string::npos) << r.out;

    struct bad_case {
        const char *line;
        const char *why;
    } cases[] = {
        {"expect event 0x5003 colour=1",
         "event 0x5003 (install-key completion) has no field \"colour\" (its fields: vdev, mac, index, flags, "
         "status)"},
        {"expect event 0x7001 rssi=loud", "rssi: not a number"},
        {"expect event 0x7006 ack_rssi=-40 mac=02:0a:f5:10:20:40", "has no field \"mac\" (its fields: desc, status"},
    };
    for (const bad_case &c : cases) {
        const std::string path = write_script("expect_bad.wlh", std::string(kKeyedStation) + c.line + "\n");
        auto b = wlanhost_lines::run("expect_bad", {"--script", path});
        EXPECT_EQ(b.code, 2) << c.line << "\n" << b.out << b.err;
        EXPECT_NE(b.err.find("expect_bad.wlh:12: "), std::string::npos) << b.err;
        EXPECT_NE(b.err.find(c.why), std::string::npos) << b.err;
        EXPECT_EQ(b.out.find("started "), std::string::npos) << "the image must not start: " << b.out;
    }
}
