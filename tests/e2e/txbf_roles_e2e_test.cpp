// Beamforming roles through the host: the access point's vdev takes its
// roles from vdev parameter 0x2D, its HE stations are placed on the air as
// beamformees (air place ... bfee=su|mu) and associated with peer assoc
// he=1, which carries those capabilities; the image counts the peers it
// beamforms towards as each association and deletion comes, which its
// binary log shows, and wlanhost prints the beamformee capabilities it
// sends.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace {

struct roles_case {
    const char *what;
    uint32_t vdev_roles;          /* vdev parameter 0x2D */
    const char *bfee[2];          /* the two stations' bfee= words ("" none) */
    std::vector<const char *> in; /* the image's count lines, in order */
    bool beamforms;               /* the vdev beamforms towards a peer at all */
};

class TxbfRolesE2e : public ::testing::TestWithParam<roles_case> {};

TEST_P(TxbfRolesE2e, TheVdevCountsItsBeamformedPeersAsTheyAssociateAndGo)
{
    const roles_case &c = GetParam();
    const std::string name = std::string("txbf_roles_") + c.what;
    const std::string script = test_support::run_path(name + ".wlh");
    std::ofstream f(script);
    f << "wlan up\n"
         "wmi init vdevs=16 peers=512\n"
         "vdev create 0 ap mac=02:0a:f5:10:20:61\n"
         "vdev start 0 freq=5180 centre=5210 width=80 streams=2\n"
         "vdev param 0 0x2d "
      << c.vdev_roles
      << "\n"
         "vdev up 0 bssid=02:0a:f5:10:20:61\n";
    for (int i = 0; i < 2; i++) {
        const std::string sta = std::string("02:0a:f5:10:21:0") + std::to_string(i + 1);
        f << "air place " << sta << (c.bfee[i][0] != 0 ? std::string(" bfee=") + c.bfee[i] : "") << "\n"
          << "peer create 0 " << sta << "\n"
          << "peer assoc 0 " << sta << " he=1 qos=1 aid=" << i + 1 << "\n";
    }
    f << "peer delete 0 02:0a:f5:10:21:02\n"
         "peer delete 0 02:0a:f5:10:21:01\n"
         "vdev down 0\n"
         "log wait\n"
         "log grep Txbfer\n";
    f.close();
    const wlanhost_lines::run_result r = wlanhost_lines::run(name, {"--script", script});
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << out;
    size_t at = 0;
    for (const char *line : c.in) {
        const size_t next = out.find(line, at);
        EXPECT_NE(next, std::string::npos) << line << "\n" << out;
        if (next != std::string::npos)
            at = next + 1;
    }
    if (!c.beamforms)
        EXPECT_EQ(out.find("Txbfer:0x1"), std::string::npos) << out;
    for (int i = 0; i < 2; i++) {
        const std::string shown =
            std::string(c.bfee[i]) == "mu" ? "HE SU/MU beamformee STS 4" : "HE SU beamformee STS 4";
        const std::string sta = std::string("02:0a:f5:10:21:0") + std::to_string(i + 1);
        const size_t assoc = out.find("peer assoc: vdev 0 " + sta);
        ASSERT_NE(assoc, std::string::npos) << out;
        const std::string line = out.substr(assoc, out.find('\n', assoc) - assoc);
        EXPECT_EQ(line.find(shown) != std::string::npos, c.bfee[i][0] != 0) << line;
    }
}

/* Roles: bit 0 SU beamformee, 1 MU beamformee, 2 SU beamformer, 3 MU
 * beamformer.  The count lines: after each setup (creation and
 * association), then the two deletions. */
const roles_case kCases[] = {
    {"su_bfer_two_su_bfees",
     0x4,
     {"su", "su"},
     {"txbf_peer_setup:Txbfer:0x1 and txbfee count:0x0",
      "txbf_peer_setup:Txbfer:0x2 and txbfee count:0x0",
      "txbf_peer_setup:vdev 0 Txbfer:0x1 and txbfee count:0x0",
      "txbf_peer_setup:vdev 0 Txbfer:0x0 and txbfee count:0x0"},
     true},
    {"mu_bfer_one_mu_bfee",
     0x8,
     {"mu", ""},
     {"txbf_peer_setup:Txbfer:0x1 and txbfee count:0x0",
      "txbf_peer_setup:vdev 0 Txbfer:0x1 and txbfee count:0x0",
      "txbf_peer_setup:vdev 0 Txbfer:0x0 and txbfee count:0x0"},
     true},
    {"mu_bfer_su_only_bfee", 0x8, {"su", ""}, {"txbf_peer_setup:vdev 0 Txbfer:0x0 and txbfee count:0x0"}, false},
    {"no_roles", 0x0, {"mu", "su"}, {"txbf_peer_setup:vdev 0 Txbfer:0x0 and txbfee count:0x0"}, false},
};

INSTANTIATE_TEST_SUITE_P(Roles, TxbfRolesE2e, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<roles_case> &i) { return std::string(i.param.what); });

}  // namespace

namespace {

// The air's report reaches the image: MAC 0 hands each column to the CBF
// ring, the ring's interrupt raises signal 10 of "WLAN_SCHED0" and the
// drain logs each buffer it takes (its column as BUF_IDX, the report's
// Nc and feedback type).
struct cbf_case {
    const char *what;
    const char *cbf;                /* the air cbf options */
    std::vector<const char *> seen; /* drain lines, in order */
    const char *absent;             /* a line that must not come, or nullptr */
};

class TxbfCbfE2e : public ::testing::TestWithParam<cbf_case> {};

TEST_P(TxbfCbfE2e, TheImageDrainsTheReportsTheAirsStationsSend)
{
    const cbf_case &c = GetParam();
    const std::string name = std::string("txbf_cbf_") + c.what;
    const std::string script = test_support::run_path(name + ".wlh");
    std::ofstream(script) << "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "vdev create 0 ap mac=02:0a:f5:10:20:62\n"
                             "vdev start 0 freq=5180 centre=5210 width=80 streams=2\n"
                             "vdev param 0 0x2d 12\n"
                             "vdev up 0 bssid=02:0a:f5:10:20:62\n"
                             "air place 02:0a:f5:10:22:01 bfee=mu\n"
                             "peer create 0 02:0a:f5:10:22:01\n"
                             "peer assoc 0 02:0a:f5:10:22:01 he=1 qos=1 aid=1\n"
                             "air cbf 02:0a:f5:10:22:01 02:0a:f5:10:20:62 "
                          << c.cbf
                          << "\n"
                             "sleep 200ms\n"
                             "vdev down 0\n"
                             "log wait\n"
                             "log grep cbf_mimo_ctrl\n";
    const wlanhost_lines::run_result r = wlanhost_lines::run(name, {"--script", script});
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << out;
    size_t at = 0;
    for (const char *line : c.seen) {
        const size_t next = out.find(line, at);
        EXPECT_NE(next, std::string::npos) << line << "\n" << out;
        if (next != std::string::npos)
            at = next + 1;
    }
    if (c.absent != nullptr)
        EXPECT_EQ(out.find(c.absent), std::string::npos) << out;
}

const cbf_case kCbf[] = {
    {"su_one_column",
     "nc=0",
     {"Preamble 1, BUF_IDX 0", "NR 3, NC 0, FB 0, BW_FP 0, NG 0, CB 0, BUF_IDX 0"},
     "BUF_IDX 1"},
    {"mu_two_columns",
     "nc=1 mu=1",
     {"Preamble 1, BUF_IDX 0",
      "NR 3, NC 1, FB 1, BW_FP 0, NG 0, CB 0, BUF_IDX 0",
      "Preamble 1, BUF_IDX 1",
      "NR 3, NC 1, FB 1, BW_FP 0, NG 0, CB 0, BUF_IDX 1"},
     nullptr},
};

INSTANTIATE_TEST_SUITE_P(Reports, TxbfCbfE2e, ::testing::ValuesIn(kCbf),
                         [](const ::testing::TestParamInfo<cbf_case> &i) { return std::string(i.param.what); });

}  // namespace

namespace {

// The Txbfee side through the host: a VHT SU and MU beamformee access
// point (vdev parameter 0x2D 3) and VHT stations associated with their
// VHT capability word (peer assoc vht-caps=N).  The vdev's first peer that
// beamforms towards it programs the access point's three CBF response
// rates; a second only raises the count; the last one's deletion brings
// the count back to 0, and a station that is no beamformer counts nothing.
struct bfee_case {
    const char *what;
    uint32_t caps[2];             /* the two stations' VHT capability words */
    std::vector<const char *> in; /* the image's lines, in order */
    uint32_t rate_lines;          /* CBF response rates programmed */
};

class TxbfBfeeE2e : public ::testing::TestWithParam<bfee_case> {};

TEST_P(TxbfBfeeE2e, TheVdevsFirstBeamformerPeerProgramsTheCbfResponse)
{
    const bfee_case &c = GetParam();
    const std::string name = std::string("txbf_bfee_") + c.what;
    const std::string script = test_support::run_path(name + ".wlh");
    std::ofstream f(script);
    f << "wlan up\n"
         "wmi init vdevs=16 peers=512\n"
         "vdev create 0 ap mac=02:0a:f5:10:20:63\n"
         "vdev start 0 freq=5180 centre=5210 width=80 streams=2\n"
         "vdev param 0 0x2d 3\n"
         "vdev up 0 bssid=02:0a:f5:10:20:63\n";
    for (int i = 0; i < 2; i++) {
        const std::string sta = std::string("02:0a:f5:10:24:0") + std::to_string(i + 1);
        f << "peer create 0 " << sta << "\n"
          << "peer assoc 0 " << sta << " qos=1 aid=" << i + 1 << " vht-caps=" << c.caps[i] << "\n";
    }
    f << "peer delete 0 02:0a:f5:10:24:02\n"
         "peer delete 0 02:0a:f5:10:24:01\n"
         "vdev down 0\n"
         "log wait\n"
         "log grep txbf\n";
    if (c.rate_lines != 0)
        f << "log grep whalSetupCbfRateParams\n";
    f.close();
    const wlanhost_lines::run_result r = wlanhost_lines::run(name, {"--script", script});
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << out;
    size_t at = 0;
    for (const char *line : c.in) {
        const size_t next = out.find(line, at);
        EXPECT_NE(next, std::string::npos) << line << "\n" << out;
        if (next != std::string::npos)
            at = next + 1;
    }
    size_t n = 0;
    for (size_t p = out.find("whalSetupCbfRateParams: rate code"); p != std::string::npos;
         p = out.find("whalSetupCbfRateParams: rate code", p + 1))
        n++;
    /* wlanhost prints each record of the grep once. */
    EXPECT_EQ(n, c.rate_lines) << out;
    if (c.rate_lines == 0)
        EXPECT_EQ(out.find("txbfee count:0x1"), std::string::npos) << out;
}

/* VHT capability word of the stations: 0x038001B1 with bit 11 (an SU
 * beamformer) or bit 19 (an MU beamformer) added. */
const bfee_case kBfee[] = {
    {"two_su_bfers",
     {0x038009B1u, 0x038009B1u},
     {"txbf_peer_setup:Txbfer:0x0 and txbfee count:0x1",
      "txbf_peer_setup:Txbfer:0x0 and txbfee count:0x2",
      "txbf_peer_setup:vdev 0 Txbfer:0x0 and txbfee count:0x1",
      "txbf_peer_setup:vdev 0 Txbfer:0x0 and txbfee count:0x0",
      "rate code 500, flags 18000",
      "rate code 400, flags 18000",
      "rate code 300, flags 0"},
     3},
    {"mu_bfer_and_none",
     {0x038801B1u, 0x038001B1u},
     {"txbf_peer_setup:Txbfer:0x0 and txbfee count:0x1", "txbf_peer_setup:vdev 0 Txbfer:0x0 and txbfee count:0x0"},
     3},
    {"no_bfers", {0x038001B1u, 0x038001B1u}, {"txbf_peer_setup:vdev 0 Txbfer:0x0 and txbfee count:0x0"}, 0},
};

INSTANTIATE_TEST_SUITE_P(Bfee, TxbfBfeeE2e, ::testing::ValuesIn(kBfee),
                         [](const ::testing::TestParamInfo<bfee_case> &i) { return std::string(i.param.what); });

}  // namespace
