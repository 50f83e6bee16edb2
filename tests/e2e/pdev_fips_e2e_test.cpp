// The host's FIPS test of the MAC's AES engine against the real image: the
// FIPS 197 example blocks come back enciphered under both key lengths and
// both engines, a key or an engine the engine cannot take is answered with
// its status and no data, and a request whose data the command does not
// carry whole (a length past its array, not whole blocks, another pdev or
// operation) is not answered, while the image goes on answering the next.
// Every answer is decoded by the host peer; one is checked byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/wmi_host.h"
#include "host/wmi_host_fips.h"
#include "hostlink/hostlink.h"
#include "tests/e2e/wlan_up.h"
#include "tests/support/fips_vector.h"
#include "whal/whal_fips.h"

namespace {

using fips_test::bytes;
using fips_test::cat;
using fips_test::seq;

constexpr int kStepMs = 60000;

bytes hex(const char *s)
{
    bytes b;
    for (; s[0] != 0 && s[1] != 0; s += 2)
        b.push_back((uint8_t)std::stoul(std::string(s, 2), nullptr, 16));
    return b;
}

const bytes kPlain = hex("00112233445566778899aabbccddeeff");
const bytes kAes128 = hex("69c4e0d86a7b0430d8cdb78070b4c55a");
const bytes kAes256 = hex("8ea2b7ca516745bfeafc49904b496089");

struct fips_case {
    const char *name;
    host::wmi_fips_req req;
    bool answered;
    uint32_t status;
    bytes data;
};

host::wmi_fips_req req(uint32_t engine, bytes key, bytes data)
{
    host::wmi_fips_req r;
    r.engine = engine;
    r.key = std::move(key);
    r.data = std::move(data);
    return r;
}

std::vector<fips_case> cases()
{
    std::vector<fips_case> c = {
        {"AES-128, engine 0, two blocks", req(0, seq(0, 16), cat(kPlain, kPlain)), true, 0, cat(kAes128, kAes128)},
        {"AES-256, engine 1", req(1, seq(0, 32), kPlain), true, 0, kAes256},
        {"a 24-byte key", req(0, seq(0, 24), kPlain), true, WHAL_FIPS_E_KEY_LEN, {}},
        {"engine 2", req(2, seq(0, 16), kPlain), true, WHAL_FIPS_E_ENGINE, {}},
        {"no data", req(0, seq(0, 16), {}), true, 0, {}},
    };
    /* Thirty-two blocks: the answer takes a large event. */
    bytes plain32, cipher32;
    for (int i = 0; i < 32; i++)
        plain32 = cat(plain32, kPlain), cipher32 = cat(cipher32, kAes128);
    c.push_back({"AES-128, 32 blocks", req(0, seq(0, 16), plain32), true, 0, cipher32});
    fips_case past{"a length past the array", req(0, seq(0, 16), kPlain), false, 0, {}};
    past.req.data_len = 32;
    fips_case part{"20 bytes", req(0, seq(0, 16), seq(1, 20)), false, 0, {}};
    fips_case pdev{"pdev 2", req(0, seq(0, 16), kPlain), false, 0, {}};
    pdev.req.pdev_id = 2;
    fips_case op{"operation 1", req(0, seq(0, 16), kPlain), false, 0, {}};
    op.req.op = 1;
    fips_case big{"a length of 4 GiB", req(0, seq(0, 16), kPlain), false, 0, {}};
    big.req.data_len = 0xFFFFFFF0u;
    for (const fips_case &x : {past, part, pdev, op, big})
        c.push_back(x);
    return c;
}

struct seen {
    std::string failure;
    std::vector<std::string> got; /* per case: "" or why it failed */
    bytes golden;                 /* the first answer's payload */
};

void converse(hostlink::peer &link, seen &s)
{
    e2e::host_session h(link, kStepMs);
    if (!h.ready(s.failure, kStepMs))
        return;
    host::wmi_host &wmi = *h.wmi;
    /* A good request behind every case: the first FIPS answer after a case
     * is the case's own, or the marker's when the case was not answered. */
    const host::wmi_fips_req marker = req(1, seq(0, 32), kPlain);
    for (const fips_case &c : cases()) {
        std::string why;
        if (wmi.send_cmd(host::WMI_HOST_CMD_PDEV_FIPS, host::wmi_pdev_fips_tlvs(c.req), kStepMs) != 0 ||
            wmi.send_cmd(host::WMI_HOST_CMD_PDEV_FIPS, host::wmi_pdev_fips_tlvs(marker), kStepMs) != 0) {
            s.failure = std::string(c.name) + ": not sent";
            return;
        }
        host::wmi_event e;
        host::wmi_fips_result r;
        if (!wmi.wait_event(host::WMI_HOST_EVT_PDEV_FIPS, e, kStepMs) ||
            !host::wmi_fips_result_decode(e.payload.data(), e.payload.size(), r, &why)) {
            s.failure = std::string(c.name) + ": no answer that decodes " + why;
            return;
        }
        if (s.golden.empty())
            s.golden = e.payload;
        if (c.answered) {
            if (r.status != c.status || r.data != c.data || r.pdev_id != c.req.pdev_id)
                why = "status " + std::to_string(r.status) + ", " + std::to_string(r.data.size()) + " bytes";
            if (!wmi.wait_event(host::WMI_HOST_EVT_PDEV_FIPS, e, kStepMs) ||
                !host::wmi_fips_result_decode(e.payload.data(), e.payload.size(), r, nullptr)) {
                s.failure = std::string(c.name) + ": the marker not answered";
                return;
            }
        }
        if (r.status != 0 || r.data != kAes256)
            why += " (the marker's answer is not next)";
        s.got.push_back(why);
    }
}

}  // namespace

TEST(PdevFipsE2E, TheEngineEnciphersTheHostsBlocksAndRefusesWhatItCannotTake)
{
    seen s;
    e2e::image_run run;
    e2e::run_image(
        WLANFW_INT_PATH, [&s](hostlink::peer &link) { converse(link, s); }, run);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(s.failure.empty()) << s.failure << run.log;
    const std::vector<fips_case> c = cases();
    ASSERT_EQ(s.got.size(), c.size());
    for (size_t i = 0; i < c.size(); i++)
        EXPECT_EQ(s.got[i], "") << c[i].name;
    EXPECT_EQ(s.golden, cat(e2e::le_words({0x01E0000C, 1, 0, 32, 0x00110020}), cat(kAes128, kAes128)));
}
