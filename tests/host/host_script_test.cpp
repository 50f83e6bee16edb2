// wlanhost's scenario language: good lines parse to the values the runner
// uses, every kind of bad line is refused with its reason, a script names
// the line that broke, and the shipped default scenario parses.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "host/air_client.h"
#include "host/host_script.h"
#include "hostlink/hostlink.h"

namespace {

// Drives the scenario parser through its two entry points, one taking a single line and one a
// whole text, and checks the commands or the refusals that come back. Lines expected to be good go
// through the helper here, which hands back the parsed command by value so a test can read its
// operation, arguments and options. Lines expected to be bad call the line parser directly, and
// where a reason is given it is matched as a substring, so rewording a parser message can fail a
// test. Tests share no state, and each parse starts from its own empty result.
host::script_cmd parse_ok(const std::string &line)
{
    std::optional<host::script_cmd> c;
    std::string why;
    // EXPECT rather than ASSERT: gtest's fatal assertions return without a value, which a function
    // returning a command cannot do. A failure is recorded and the caller gets a default-built
    // command.
    EXPECT_TRUE(host::script_parse_line(line, 7, c, why)) << line << ": " << why;
    EXPECT_TRUE(c.has_value()) << line;
    return c.value_or(host::script_cmd{});
}

}  // namespace

TEST(HostScript, CommandsParseToTheirArgumentsAndOptions)
{
    // The blanks in front and the comment at the end are part of the case: the stored text below
    // has neither. The line number 7 is the one parse_ok passes in, not something found in the
    // line.
    host::script_cmd c = parse_ok("  vdev start 0x2 freq=5745 width=40 streams=3 status=6   # refused");
    EXPECT_EQ(c.op, host::script_op::VDEV_START);
    EXPECT_EQ(c.line, 7u);
    EXPECT_EQ(c.name, "vdev start");
    EXPECT_EQ(c.text, "vdev start 0x2 freq=5745 width=40 streams=3 status=6");
    // Fatal, because the next check indexes args[0]. The options after it do not count as
    // arguments, so the size is 1 although the line carries four more words.
    ASSERT_EQ(c.args.size(), 1u);
    EXPECT_EQ(c.args[0].num, 2u);
    EXPECT_EQ(c.num("freq", 0), 5745u);
    // An option limited to a fixed set of words is read back as its text, so the width is the
    // string "40" and not the number 40.
    EXPECT_EQ(c.word("width", ""), "40");
    EXPECT_EQ(c.num("streams", 0), 3u);
    EXPECT_EQ(c.num("status", 0), 6u);
    EXPECT_EQ(c.num("centre", 99), 99u) << "an option not given keeps the default";

    /* wmi init takes any resource word w1 to w83 beside its named options. */
    c = parse_ok("wmi init vdevs=4 w1=0 w83=0xFFFFFFFF w44=0x200");
    EXPECT_EQ(c.op, host::script_op::WMI_INIT);
    EXPECT_EQ(c.num("vdevs", 0), 4u);
    // The fallback 9 differs from the expected 0, so a w1 that was dropped by the parser would
    // show up as 9 instead of passing by accident. The same trick is used for other options here
    // whose expected value could be mistaken for a default.
    EXPECT_EQ(c.num("w1", 9), 0u);
    EXPECT_EQ(c.num("w83", 0), 0xFFFFFFFFu);
    EXPECT_EQ(c.num("w44", 0), 0x200u);

    /* A signed option keeps its value in two's complement. */
    const struct {
        const char *line;
        int64_t offset;
    } signed_cases[] = {{"air radar 5260 offset=-25", -25},
                        {"air radar 5260 offset=127", 127},
                        {"air radar 5260 offset=-0x7f", -127},
                        {"air radar 5260", 0}};
    for (const auto &sc : signed_cases) {
        c = parse_ok(sc.line);
        EXPECT_EQ(c.op, host::script_op::AIR_RADAR) << sc.line;
        // The cast undoes the two's complement: -25 is held as 0xFFFFFFFFFFFFFFE7 and comes back
        // as -25. If the value were cut to 32 bits on the way, it would read 4294967271. The last
        // row gives no offset and so tests the fallback 0.
        EXPECT_EQ((int64_t)c.num("offset", 0), sc.offset) << sc.line;
    }

    // The encoder check below uses the same values, low byte first: 5260 is 0x148C and goes out as
    // 8C 14, 700000 is 0x000AAE60 and goes out as 60 AE 0A 00, and -4 is FC FF. The RSSI of 40 is
    // given to the encoder directly, as the line does not set it.
    c = parse_ok("air pulses 5260 dur=60 pri=700000 count=6 sidx=-4 chirp=1");
    EXPECT_EQ(c.op, host::script_op::AIR_PULSES);
    EXPECT_EQ((int64_t)c.num("sidx", 0), -4);
    /* The wire message: op, u16 MHz, u16 duration, u32 PRI, u16 count, u8
     * RSSI, i16 sub-carrier index, u8 chirp. */
    EXPECT_EQ(host::air_pulses(5260, 60, 700000, 6, 40, -4, 1),
              (std::vector<uint8_t>{
                  hostlink::AIR_PULSES, 0x8C, 0x14, 60, 0, 0x60, 0xAE, 0x0A, 0x00, 6, 0, 40, 0xFC, 0xFF, 1}));

    // Hex digits of either case are taken in an address. The aid of 2007 is the top of its range;
    // 2008 is among the refused lines further down.
    c = parse_ok("peer assoc 0 02:0A:f5:10:20:40 aid=2007");
    EXPECT_EQ(c.op, host::script_op::PEER_ASSOC);
    const uint8_t mac[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x40};
    EXPECT_EQ(memcmp(c.args[1].mac, mac, 6), 0);
    EXPECT_EQ(c.num("aid", 0), 2007u);

    // One argument can hold several addresses separated by commas, and they land in macs rather
    // than mac. The ru option also has a comma but stays one word, "5,3", left for its user to
    // split.
    c = parse_ok("vdev ul-trigger 0 mu 02:0a:f5:10:20:40,02:0a:f5:10:20:41 ac=2 ru=5,3");
    EXPECT_EQ(c.op, host::script_op::VDEV_UL_TRIGGER);
    EXPECT_EQ(c.args[1].word, "mu");
    ASSERT_EQ(c.args[2].macs.size(), 2u);
    EXPECT_EQ(memcmp(c.args[2].macs[0].data(), mac, 6), 0);
    EXPECT_EQ(c.args[2].macs[1][5], 0x41);
    EXPECT_EQ(c.num("ac", 0), 2u);
    EXPECT_EQ(c.word("ru", ""), "5,3");

    c = parse_ok("expect event 0x601a status=0 mac=02:0a:f5:10:20:40 timeout=2s");
    EXPECT_EQ(c.op, host::script_op::EXPECT_EVENT);
    EXPECT_EQ(c.args[0].num, 0x601Au);
    // Durations are stored in milliseconds whatever unit was written, so 2s reads back as 2000.
    EXPECT_EQ(c.num("timeout", 0), 2000u);

    // An event's fields take their kind's values: a MAC address, a number,
    // a signed number (dBm) as its two's complement.
    c = parse_ok("expect event 0x7001 subtype=11 mac=02:0a:f5:10:20:40 rssi=-40 freq=5180");
    EXPECT_EQ(c.num("subtype", 0), 11u);
    // The second argument of mac is what comes back when the option is absent, so the null here is
    // meant never to reach memcmp.
    EXPECT_EQ(memcmp(c.mac("mac", nullptr), mac, 6), 0);
    EXPECT_EQ(static_cast<int64_t>(c.num("rssi", 0)), -40);
    EXPECT_EQ(c.num("freq", 0), 5180u);
    c = parse_ok("expect event 0xabcdef timeout=1s");
    EXPECT_EQ(c.num("timeout", 0), 1000u) << "an event the host does not decode can be waited for";

    c = parse_ok("data arp 0 02:0a:f5:10:20:31 02:0a:f5:10:20:40 expect=exception reason=4");
    EXPECT_EQ(c.op, host::script_op::DATA_ARP);
    EXPECT_EQ(memcmp(c.args[2].mac, mac, 6), 0);
    // The fallback "drop" is itself a legal word for this option, so getting "exception" proves
    // the value came from the line.
    EXPECT_EQ(c.word("expect", "drop"), "exception");
    EXPECT_EQ(c.num("reason", 0), 4u);
    c = parse_ok("data dhcp 0 02:0a:f5:10:20:31 02:0a:f5:10:20:40 expect=exception reason=4 server=1");
    EXPECT_EQ(c.op, host::script_op::DATA_DHCP);
    EXPECT_EQ(memcmp(c.args[2].mac, mac, 6), 0);
    EXPECT_EQ(c.num("server", 0), 1u);

    EXPECT_EQ(parse_ok("sleep 250ms").args[0].num, 250u);
    EXPECT_TRUE(parse_ok("sleep").args.empty()) << "the duration is optional";
    EXPECT_EQ(parse_ok("vdev create 1 monitor").args[1].word, "monitor");
    c = parse_ok("clock step 0 count=7");
    EXPECT_EQ(c.op, host::script_op::CLOCK_STEP);
    EXPECT_EQ(c.num("count", 1), 7u);
    // The on/off word may be left out, and that form must still parse to the same operation as the
    // two longer ones.
    EXPECT_EQ(parse_ok("air hold").op, host::script_op::AIR_HOLD);
    EXPECT_EQ(parse_ok("air hold off").args[0].word, "off");
    c = parse_ok("air hold on held=3");
    EXPECT_EQ(c.op, host::script_op::AIR_HOLD);
    EXPECT_EQ(c.num("held", 0), 3u);
    c = parse_ok("ftm await tx-status");
    EXPECT_EQ(c.op, host::script_op::FTM_AWAIT) << "not the command named await";
    EXPECT_EQ(c.args[0].word, "tx-status");
    // Both numbers are the top of their ranges: 0x10000 and 16 are refused in the table of bad
    // lines.
    c = parse_ok("log level 0xFFFF 15");
    EXPECT_EQ(c.op, host::script_op::LOG_LEVEL);
    EXPECT_EQ(c.args[0].num, 0xFFFFu);
    EXPECT_EQ(c.args[1].num, 15u);
    c = parse_ok("air sched-release 2");
    EXPECT_EQ(c.op, host::script_op::AIR_SCHED_RELEASE);
    EXPECT_EQ(c.args[0].num, 2u);
    c = parse_ok("air answer 02:0a:f5:10:20:61 4096 tid=6 trigger=basic sent=1500 bsr=on");
    EXPECT_EQ(c.op, host::script_op::AIR_ANSWER);
    EXPECT_EQ(c.args[1].num, 4096u);
    EXPECT_EQ(c.num("tid", 0), 6u);
    EXPECT_EQ(c.word("trigger", "bsrp"), "basic");
    EXPECT_EQ(c.word("bsr", "off"), "on");

    // "@N" sends the command to one image; without it, every image.
    const struct {
        // The image is -1 when no prefix was given, which keeps "every image" apart from image 0.
        // The prefix and the blanks around it are removed from text, as the third row shows, so
        // what remains is the bare command. The last row is built from SCRIPT_MAX_IMAGES to stay
        // on the highest index if the limit changes.
        std::string line;
        int image;
        std::string text;
    } images[] = {
        {"wlan up", -1, "wlan up"},
        {"@0 wlan up", 0, "wlan up"},
        {"  @1   vdev up 0 bssid=02:4d:4c:44:00:41", 1, "vdev up 0 bssid=02:4d:4c:44:00:41"},
        {"@" + std::to_string(host::SCRIPT_MAX_IMAGES - 1) + " log grep mlomgr_create_link",
         host::SCRIPT_MAX_IMAGES - 1,
         "log grep mlomgr_create_link"},
    };
    for (const auto &i : images) {
        c = parse_ok(i.line);
        EXPECT_EQ(c.image, i.image) << i.line;
        EXPECT_EQ(c.text, i.text) << i.line;
    }
    c = parse_ok("vdev start 0 freq=2437 width=20 mlo=1 partner=02:4d:4c:44:00:31 partner_link=0 partner_vdev=3");
    EXPECT_EQ(c.num("mlo", 9), 1u);
    EXPECT_EQ(c.num("partner_vdev", 0), 3u);
    EXPECT_EQ(c.mac("partner", nullptr)[5], 0x31);

    // Blank and comment lines are no command, and no error.
    for (const char *blank : {"", "   ", "\t# only a comment", "\r"}) {
        // Success and an empty optional together mean there was nothing to run. A caller therefore
        // has to look at has_value() as well as the return value before it uses the command.
        std::optional<host::script_cmd> none;
        std::string why;
        EXPECT_TRUE(host::script_parse_line(blank, 1, none, why)) << '"' << blank << '"';
        EXPECT_FALSE(none.has_value()) << '"' << blank << '"';
    }
}

/* The air's TWT station gives a next TWT and a target wake time of up to
 * 48 bits (the largest number a script takes). */
TEST(HostScript, AirTwtTimesTakeFortyEightBits)
{
    // The blank at each end lets the pieces below be joined by plain concatenation without running
    // words together.
    const std::string to = " 02:0a:f5:10:20:40 02:0a:f5:10:20:31 ";
    host::script_cmd c = parse_ok("air twt-info" + to + "flow=1 size=2 next=0xFFFFFFFFFFFF");
    EXPECT_EQ(c.op, host::script_op::AIR_TWT_INFO);
    EXPECT_EQ(c.num("next", 0), 0xFFFFFFFFFFFFull);
    c = parse_ok("air twt-setup" + to + "twt=0x123456789AB");
    EXPECT_EQ(c.num("twt", 0), 0x123456789ABull);
    // Each value is 2^48, one past the largest accepted. The reason is "not a number" and not a
    // range message, because the limit belongs to reading the number itself and is met before the
    // option's own range is looked at.
    for (const std::string &line :
         {"air twt-info" + to + "next=0x1000000000000", "air twt-setup" + to + "twt=0x1000000000000"}) {
        std::optional<host::script_cmd> bad;
        std::string why;
        EXPECT_FALSE(host::script_parse_line(line, 1, bad, why)) << line;
        EXPECT_NE(why.find("not a number"), std::string::npos) << why;
    }
}

TEST(HostScript, BadLinesAreRefusedWithTheirReason)
{
    // Numbers are refused at two stages, and the rows keep them apart: 0x100000000 can be read but
    // lies outside a 32-bit range, while 99999999999999999999 is too large to be read at all. Many
    // rows sit one step past a limit, such as aid 2008 or offset 128. The row padded with
    // SCRIPT_MAX_LINE blanks shows that length is judged with trailing blanks included; with them
    // trimmed first, it would be a plain "wlan up".
    const struct {
        // A std::string because several rows are assembled at run time from the parser's limits or
        // from repeated characters.
        std::string line;
        // A fragment of the expected reason, not the whole of it, so a row can pin just the part
        // that tells its refusal from others.
        const char *why;
    } cases[] = {
        {"fly away", "unknown command \"fly\""},
        {"wlan sideways", "unknown wlan command \"sideways\" (wlan up, wlan down, wlan shutdown)"},
        {"wmi", "unknown wmi command"},
        {"vdev start", "ID missing (usage: vdev start ID"},
        {"vdev stop 0 1", "too many arguments from \"1\""},
        {"vdev start abc", "ID: not a number: \"abc\""},
        {"vdev start 0x", "not a number"},
        {"vdev start 99999999999999999999", "not a number"},
        {"vdev start 0x100000000", "outside 0..4294967295"},
        {"vdev start 0 freq=0", "freq: 0 is outside 1..4294967295"},
        {"air radar 5260 offset=-128", "offset: -128 is outside -127..127"},
        {"air pulses 5260 sidx=-1024", "sidx: -1024 is outside -1023..1023"},
        {"air pulses 5260 count=0", "count: 0 is outside 1..1000"},
        {"air radar 5260 offset=128", "offset: 128 is outside -127..127"},
        {"air radar 5260 offset=--5", "offset: not a number: \"--5\""},
        {"air radar 5260 offset=-", "offset: not a number: \"-\""},
        {"vdev start 0 width=160", "width: \"160\" is not one of 20|40|80"},
        {"vdev start 0 band=5", "unknown option \"band\""},
        {"wmi init w0=1", "resource word \"w0\": words w1 to w83"},
        {"wmi init w84=1", "resource word \"w84\": words w1 to w83"},
        {"wmi init w01=1", "resource word \"w01\""},
        {"wmi init w5=1 w5=2", "option \"w5\" given twice"},
        {"wmi init w5=0x100000000", "outside 0..4294967295"},
        {"wmi init w1234=1", "unknown option \"w1234\""},
        {"vdev start 0 freq=5180 freq=5200", "option \"freq\" given twice"},
        {"vdev start 0 freq=5180 1", "argument \"1\" after an option"},
        {"vdev start 0 ssid=" + std::string(33, 's'), "ssid: 1 to 32 characters"},
        {"vdev create 0 mesh", "\"mesh\" is not one of ap|sta|ibss|monitor"},
        {"peer create 0 02:0a:f5:10:20", "not a MAC address"},
        {"vdev ul-trigger 0 mu 02:0a:f5:10:20:40,", "not a MAC address (aa:bb:cc:dd:ee:ff): \"\""},
        {"vdev ul-trigger 0 mu 02:0a:f5:10:20:40,02:0a:f5:10:20:4", "not a MAC address"},
        {"vdev ul-trigger 0 mu " + std::string("02:0a:f5:10:20:41,02:0a:f5:10:20:42,02:0a:f5:10:20:43,") +
             "02:0a:f5:10:20:44,02:0a:f5:10:20:45",
         "MAC: at most 4 addresses"},
        {"vdev ul-trigger 0 ofdma 02:0a:f5:10:20:40", "\"ofdma\" is not one of su|mu"},
        {"vdev ul-trigger 0 mu 02:0a:f5:10:20:40 ac=4", "ac: 4 is outside 0..3"},
        {"peer create 0 02:0a:f5:10:20:4g", "not a MAC address"},
        {"peer create 0 02-0a-f5-10-20-40", "not a MAC address"},
        {"peer assoc 0 02:0a:f5:10:20:40 aid=2008", "aid: 2008 is outside 0..2007"},
        {"data arp 256 02:0a:f5:10:20:31 02:0a:f5:10:20:40", "VDEV: 256 is outside 0..255"},
        {"data arp 0 02:0a:f5:10:20:31", "DST missing"},
        {"data dhcp 0 02:0a:f5:10:20:31 02:0a:f5:10:20:40 server=2", "server: 2 is outside 0..1"},
        {"data arp 0 02:0a:f5:10:20:31 02:0a:f5:10:20:40 expect=lost",
         "\"lost\" is not one of drop|exception|reinject"},
        {"sleep 10", "a duration needs a unit"},
        {"sleep 10min", "unknown unit \"min\""},
        {"sleep 3601s", "outside 0..3600000 ms"},
        {"sleep ms", "not a duration"},
        {"expect event 0x1000000", "outside 0..16777215"},
        {"expect event 0x601a timeout=0ms", "timeout: 0ms is outside 1..3600000 ms"},
        {"expect event 0x5003 colour=1",
         "event 0x5003 (install-key completion) has no field \"colour\" (its fields: vdev, mac, index, flags, "
         "status)"},
        {"expect event 0x5003 mac=1", "mac: not a MAC address"},
        {"expect event 0x5003 status=-1", "status: not a number: \"-1\""},
        {"expect event 0x5003 status=0x100000000", "outside the field's 32 bits"},
        {"expect event 0x7001 rssi=-2147483649", "outside the field's 32 bits"},
        {"expect event 0x5003 status=0 status=1", "option \"status\" given twice"},
        {"expect event 0xABCDEF status=0", "event 0xabcdef has no decoded fields"},
        {"expect event status=0", "ID missing before \"status\""},
        {"wlan up \x01", "not printable"},
        {"wlan up \xc3\xa9", "not printable"},
        {"wlan up " + std::string(host::SCRIPT_MAX_LINE, ' '), "line longer than"},
        {"@" + std::to_string(host::SCRIPT_MAX_IMAGES) + " wlan up", "an image is @0 to @"},
        {"@-1 wlan up", "an image is @0 to @"},
        {"@ wlan up", "an image is @0 to @"},
        {"@01 wlan up", "an image is @0 to @"},
        {"@x wlan up", "an image is @0 to @"},
        {"@0", "without a command"},
        {"@0 # only a comment", "without a command"},
        {"@0 @1 wlan up", "unknown command \"@1\""},
        {"@1 fly away", "unknown command \"fly\""},
        {"log grep", "TEXT missing"},
        {"log grep " + std::string(33, 'x'), "1 to 32 characters"},
        {"log level 3", "LEVEL missing"},
        {"log level 3 16", "LEVEL: 16 is outside 0..15"},
        {"log level 0x10000 1", "MODULE: 0x10000 is outside 0..65535"},
        {"vdev start 0 partner=02:4d:4c:44:00", "not a MAC address"},
        {"vdev start 0 partner_link=256", "partner_link: 256 is outside 0..255"},
        {"vdev create 0 ap mld=1", "mld: not a MAC address"},
        {"air place 02:0a:f5:10:20:50 ranging=11mc distance=20", "ranging"},
        {"air place 02:0a:f5:10:20:50 ranging=11az distance=1001", "distance: 1001 is outside 0..1000"},
    };
    for (const auto &c : cases) {
        std::optional<host::script_cmd> out;
        std::string why;
        EXPECT_FALSE(host::script_parse_line(c.line, 3, out, why)) << c.line;
        // A refused line must leave no half-filled command behind.
        EXPECT_FALSE(out.has_value()) << c.line;
        // The full reason is printed on a mismatch, since the row holds only a fragment of it.
        EXPECT_NE(why.find(c.why), std::string::npos) << c.line << "\n  got: " << why;
    }
}

TEST(HostScript, AScriptNamesTheLineThatBroke)
{
    std::vector<host::script_cmd> cmds;
    host::script_error err;
    ASSERT_TRUE(host::script_parse("# bring-up\nwlan up\n\nwmi init vdevs=4 peers=64\r\nsleep 1s", cmds, err));
    ASSERT_EQ(cmds.size(), 3u);
    EXPECT_EQ(cmds[0].line, 2u);
    EXPECT_EQ(cmds[1].line, 4u);
    EXPECT_EQ(cmds[1].num("vdevs", 0), 4u);
    EXPECT_EQ(cmds[2].line, 5u) << "a last line without its line end counts";

    EXPECT_FALSE(host::script_parse("wlan up\n# fine\nvdev start 0 freq=fast\nwlan down\n", cmds, err));
    EXPECT_EQ(err.line, 3u);
    EXPECT_EQ(err.text, "vdev start 0 freq=fast");
    EXPECT_NE(err.why.find("freq: not a number: \"fast\""), std::string::npos) << err.why;
}

TEST(HostScript, TheDefaultScenarioParsesAndTheHelpListsEveryCommand)
{
    std::ifstream f(WLANHOST_DEFAULT_SCRIPT);
    // Fatal, so that a wrong path is reported by its name rather than as an empty scenario further
    // down.
    ASSERT_TRUE(f.good()) << WLANHOST_DEFAULT_SCRIPT;
    std::stringstream s;
    s << f.rdbuf();
    std::vector<host::script_cmd> cmds;
    host::script_error err;
    ASSERT_TRUE(host::script_parse(s.str(), cmds, err)) << err.line << ": " << err.why;
    // front() and back() on an empty vector are undefined, so the test has to stop here if nothing
    // was parsed.
    ASSERT_FALSE(cmds.empty());
    EXPECT_EQ(cmds.front().op, host::script_op::WLAN_UP);
    EXPECT_EQ(cmds.back().op, host::script_op::WLAN_DOWN);
    // Every command the help names parses in its shortest form.
    const std::string help = host::script_help();
    for (const char *c : {"wlan up",
                          "wlan down",
                          "wmi echo",
                          "wmi init",
                          "wmi assert",
                          "vdev create ID",
                          "vdev start ID",
                          "vdev up ID",
                          "vdev stop ID",
                          "vdev down ID",
                          "vdev delete ID",
                          "peer create VDEV MAC",
                          "peer assoc VDEV MAC",
                          "peer delete VDEV MAC",
                          "htt version",
                          "log wait",
                          "log write",
                          "expect event ID",
                          "pdev param ID VALUE",
                          "pdev sched-policy rr|qos",
                          "pdev txq-limit AC US",
                          "pdev temperature",
                          "pdev mac-config",
                          "pdev qnull-peer MAC",
                          "pdev twt-dbg VALUE",
                          "pdev restart VDEV",
                          "air hold",
                          "clock step VDEV",
                          "sleep"}) {
        // The two blanks in front tie the match to the help's indentation, so a short name such as
        // "sleep" is not satisfied by the same word after a single blank. What follows the name in
        // the help is not compared.
        EXPECT_NE(help.find(std::string("  ") + c), std::string::npos) << c;
        std::string line = c;
        // Turns a help line into a real one by replacing the first occurrence of each placeholder,
        // in this order. MAC has to come before AC, which it contains: "peer create VDEV MAC"
        // becomes "peer create 0 MAC" and then "peer create 0 02:00:00:00:00:01", whereas AC first
        // would leave "M3". A new placeholder needs an entry here, placed before any shorter one
        // found inside it.
        for (auto [from, to] : {std::pair<std::string, std::string>{"VDEV", "0"},
                                {"ID", "1"},
                                {"VALUE", "2"},
                                {"rr|qos", "qos"},
                                {"MAC", "02:00:00:00:00:01"},
                                {"AC", "3"},
                                {"US", "2000"}})
            if (size_t at = line.find(from); at != std::string::npos)
                line.replace(at, from.size(), to);
        parse_ok(line);
    }
}

TEST(HostScript, BluetoothCommandsTakeTheirVersionCapabilitiesAndExpectedFields)
{
    host::script_cmd c = parse_ok("bt on version=9.1 caps=2100ff");
    EXPECT_EQ(c.op, host::script_op::BT_ON);
    // A version is packed as major times 256 plus minor, so 9.1 is 0x0901, or 2305. With the minor
    // left out, 10 gives 2560.
    EXPECT_EQ(c.num("version", 0), 9u << 8 | 1u);
    // The capability bytes stay as the hex text typed, and at() throws if the option is missing.
    EXPECT_EQ(c.opts.at("caps").word, "2100ff");
    EXPECT_EQ(parse_ok("bt on version=10").num("version", 0), 10u << 8) << "minor 0";
    c = parse_ok("bt expect 0x26 opmode=1 wlm=1");
    EXPECT_EQ(c.op, host::script_op::BT_EXPECT);
    EXPECT_EQ(c.args[0].num, 0x26u);
    EXPECT_EQ(c.num("opmode", 9), 1u);
    // A message field can be negative and is read back through the same signed cast as other
    // options, while timeout on the same line is still taken as a duration.
    c = parse_ok("bt expect 0x10 threshold=-120 timeout=2s");
    EXPECT_EQ((int64_t)c.num("threshold", 0), -120);
    EXPECT_EQ(c.num("timeout", 0), 2000u);
    c = parse_ok("bt le 6 op=22 role=0x21 interval=4 h2=100");
    EXPECT_EQ(c.op, host::script_op::BT_LE);
    EXPECT_EQ(c.num("h2", 0), 100u);
    c = parse_ok("bt activity 9 off");
    EXPECT_EQ(c.op, host::script_op::BT_ACTIVITY);
    EXPECT_EQ(c.args[1].word, "off");
    c = parse_ok("bt gpm 0x0c 0x12 87");
    EXPECT_EQ(c.op, host::script_op::BT_GPM);
    // The payload is kept as hex text, unlike the two numbers before it.
    EXPECT_EQ(c.args[2].word, "87");
    c = parse_ok("bt status 3 op=1 state=0 kind=3");
    EXPECT_EQ(c.op, host::script_op::BT_STATUS);
    EXPECT_EQ(c.num("kind", 0), 3u);
    EXPECT_EQ(parse_ok("bt reset").op, host::script_op::BT_RESET);
    EXPECT_EQ(parse_ok("bt overflow").op, host::script_op::BT_OVERFLOW);
    EXPECT_EQ(parse_ok("bt link 1 profile=sco").word("profile", ""), "sco");

    // The size rows are each one byte too long: 20 hex digits make 10 bytes where caps takes 9,
    // and 22 digits make 11 where a GPM payload takes 10. Major 256 would not fit the eight bits
    // left for it in the packed version. A repeated message field is reported as a "field" given
    // twice, not as an "option".
    const struct {
        const char *line;
        const char *why;
    } bad[] = {
        {"bt on version=9.", "version: not MAJ.MIN"},
        {"bt on version=.1", "version: not MAJ.MIN"},
        {"bt on version=256.1", "version: not MAJ.MIN"},
        {"bt on version=9.x", "version: not MAJ.MIN"},
        {"bt on caps=00112233445566778899", "caps: not 1 to 9 bytes"},
        {"bt expect 0x00 query_type=1", "the GPM of opcode 0 has no field \"query_type\""},
        {"bt expect 0x26 opmode=1 opmode=2", "field \"opmode\" given twice"},
        {"bt expect 0x26 opmode=x", "not a number"},
        {"bt activity 9 maybe", "\"maybe\" is not one of on|off"},
        {"bt gpm 0x0c 0x12 0011223344556677889900", "not 0 to 10 bytes"},
        {"bt link 1 profile=fax", "is not one of"},
    };
    for (const auto &b : bad) {
        std::optional<host::script_cmd> out;
        std::string why;
        EXPECT_FALSE(host::script_parse_line(b.line, 1, out, why)) << b.line;
        EXPECT_NE(why.find(b.why), std::string::npos) << b.line << ": " << why;
    }
}

TEST(HostScript, WlanUpTakesTheAddressTheHostGivesOrNone)
{
    const host::script_cmd none = parse_ok("wlan up host-mac=none");
    // The word none is accepted in place of an address and is read with word, not mac.
    EXPECT_EQ(none.word("host-mac", ""), "none");
    const host::script_cmd other = parse_ok("wlan up mode=0 host-mac=02:0a:f5:33:44:55");
    const uint8_t want[6] = {0x02, 0x0a, 0xf5, 0x33, 0x44, 0x55};
    // The fallback differs from the wanted address, so an option that was lost would fail the
    // comparison.
    const uint8_t def[6] = {};
    // Copied into vectors so that the six bytes are compared rather than the pointers, and gtest
    // can print both on a mismatch.
    EXPECT_EQ(std::vector<uint8_t>(other.mac("host-mac", def), other.mac("host-mac", def) + 6),
              std::vector<uint8_t>(want, want + 6));
    // Leaving the option out is a third case, distinct from none, and has is how a caller tells
    // them apart.
    EXPECT_FALSE(parse_ok("wlan up").has("host-mac"));
    for (const char *bad :
         {"wlan up host-mac=nobody", "wlan up host-mac=none host-mac=none", "wlan up host-mac=02:0a:f5:33:44"}) {
        std::optional<host::script_cmd> c;
        std::string why;
        EXPECT_FALSE(host::script_parse_line(bad, 1, c, why)) << bad;
    }
}

TEST(HostScript, ThermalThrottlingTakesThePeriodAndSignedWatermarksPerLevel)
{
    // The first number is the period, and each level after it takes three: two watermarks and an
    // off percentage. Here the levels are -100 50 0 and 45 200 50, which gives 1 + 2 * 3 = 7
    // arguments.
    host::script_cmd c = parse_ok("pdev thermal 100 -100 50 0 45 200 50 per-event=-1 pdev=2");
    EXPECT_EQ(c.op, host::script_op::PDEV_THERMAL);
    ASSERT_EQ(c.args.size(), 7u);
    EXPECT_EQ(c.args[0].num, 100u);
    const int64_t levels[] = {-100, 50, 0, 45, 200, 50};
    for (size_t i = 0; i < 6; i++)
        EXPECT_EQ((int64_t)c.args[1 + i].num, levels[i]) << i;
    // The fallback is 20, so -1 can only have come from the line.
    EXPECT_EQ((int64_t)c.num("per-event", 20), -1);
    EXPECT_EQ(c.num("pdev", 1), 2u);
    // The period can stand without any level.
    EXPECT_EQ(parse_ok("pdev thermal 100 enable=0").args.size(), 1u);

    /* An off percentage is never negative, and five levels are the most. */
    for (const char *bad : {"pdev thermal 100 0 50 -1",
                            "pdev thermal 100 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16",
                            "pdev thermal",
                            "pdev thermal 100 enable=2"}) {
        // The first row's -1 stands in the off percentage's place, where the sign allowed for
        // watermarks is refused. The second has 16 numbers after the period, one more than five
        // levels of three can hold. Their wording is left open: a reason just has to be given.
        std::optional<host::script_cmd> r;
        std::string why;
        EXPECT_FALSE(host::script_parse_line(bad, 1, r, why)) << bad;
        EXPECT_FALSE(why.empty()) << bad;
    }
}
