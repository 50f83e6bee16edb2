// The supported feature set against the real image, asked as a host driver
// asks after WMI ready: a command without a bitmap is answered by nothing
// (the echo behind it comes back alone), a one-word bitmap and a four-word
// bitmap each by one 100-byte event 0x27007 that the host peer decodes;
// the four-word answer is held byte for byte (the streams value aside,
// which the device's own stream and device counts make), and the one-word
// answer reads the words it lacks as zero.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/wmi_host.h"
#include "host/wmi_host_featureset.h"
#include "hostlink/hostlink.h"
#include "tests/e2e/wlan_up.h"
#include "tests/support/feature_bits.h"

namespace {

using bytes = std::vector<uint8_t>;

constexpr int kStepMs = 60000;
constexpr uint32_t kEchoValue = 0x165;

struct seen {
    std::string failure;
    bool answered_without_bitmap = false;
    bytes one_word, four_words;
};

void converse(hostlink::peer &link, seen &s)
{
    e2e::host_session h(link, kStepMs);
    if (!h.ready(s.failure, kStepMs))
        return;
    host::wmi_host &wmi = *h.wmi;

    /* No bitmap: the echo sent behind it must come back with no answer before it. */
    if (wmi.send_cmd(host::WMI_HOST_CMD_PDEV_GET_FEATURE_SET, host::wmi_feature_set_tlvs(1, nullptr), kStepMs) != 0) {
        s.failure = "command without bitmap: not sent";
        return;
    }
    host::wmi_tlv_builder echo;
    echo.add_u32(host::WMI_HOST_TAG_ECHO, {kEchoValue});
    host::wmi_event e;
    if (wmi.send_cmd(host::WMI_HOST_ECHO, echo.bytes(), kStepMs) != 0 ||
        !wmi.wait_event(host::WMI_HOST_ECHO, e, kStepMs, [&](const host::wmi_event &x) {
            if (x.id == host::WMI_HOST_EVT_OEM_DATA)
                s.answered_without_bitmap = true;
        })) {
        s.failure = "no echo behind the command without bitmap";
        return;
    }

    auto ask = [&](const std::vector<uint32_t> &bitmap, bytes &out) {
        if (wmi.send_cmd(host::WMI_HOST_CMD_PDEV_GET_FEATURE_SET, host::wmi_feature_set_tlvs(1, &bitmap), kStepMs) !=
                0 ||
            !wmi.wait_event(host::WMI_HOST_EVT_OEM_DATA, e, kStepMs)) {
            s.failure = "no feature set for a " + std::to_string(bitmap.size()) + "-word bitmap";
            return false;
        }
        out = e.payload;
        return true;
    };
    if (!ask({0xFFFFFFFFu}, s.one_word))
        return;
    /* Types 1, 6 and 3 (bits 7, 14, 13), type 9 worth 2 (field at 52),
     * type 10 (bit 60), type 14 worth 5 (bits 83-85), type 15 (bit 112)
     * and the level 3 (bits 86-101). */
    const test_support::feature_bits bits =
        test_support::feature_bits().bit(7).bit(13).bit(14).set(52, 8, 2).bit(60).set(83, 3, 5).bit(112).set(86, 16, 3);
    (void)ask(bits.w, s.four_words);
}

TEST(FeatureSetE2E, HostGetsTheFeatureSetForItsBitmapAndNothingWithoutOne)
{
    seen s;
    e2e::image_run run;
    e2e::run_image(
        WLANFW_INT_PATH, [&s](hostlink::peer &link) { converse(link, s); }, run);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(s.failure.empty()) << s.failure << run.log;
    EXPECT_FALSE(s.answered_without_bitmap);

    const bytes want = {
        0x08, 0x00, 0x4F, 0x03, 0x47, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x48, 0x00, 0x11, 0x00, 0x00,
        0x03, 'W',  'J',  'X',  0x04, 0xFF, 0xFF, 0x00, 0x7A, 0x01, 0x01, 0x01, 0x02, 0x02, 0x00, 0x00, 0x03,
        0x01, 0x01, 0x04, 0x01, 0x00, 0x05, 0x01, 0x00, 0x06, 0x01, 0x01, 0x07, 0x02, 0x00, 0x00, 0x08, 0x04,
        0x03, 0x00, 0x00, 0x00, 0x09, 0x02, 0x03, 0x02, 0x0A, 0x01, 0x01, 0x0B, 0x01, 0x00, 0x0C, 0x02, 0x00,
        0x00, 0x0D, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0E, 0x01, 0x05, 0x0F, 0x01, 0x01, 0x10, 0x02,
        0x00, 0x00, 0x00, 0x08, 0x00, 0x11, 0x00, 'f',  'e',  'a',  't',  'u',  'r',  'e',  0x00,
    };
    ASSERT_EQ(s.four_words.size(), want.size());
    /* Bytes 22-23 (marked 0xFF above): the streams value. */
    for (size_t i = 0; i < want.size(); i++) {
        if (i == 22 || i == 23)
            continue;
        EXPECT_EQ(s.four_words[i], want[i]) << "byte " << i;
    }
    const uint32_t streams = s.four_words[22] | s.four_words[23] << 8;
    EXPECT_EQ(streams & 0x0F07u, 0u) << "the bitmap allows no chains and no bandwidth bits: " << std::hex << streams;
    EXPECT_EQ(streams & 0x0038u, 0u) << "the bitmap asks for no streams";
    EXPECT_NE(streams & 0xE000u, 0u) << "the device count: " << std::hex << streams;

    host::wmi_feature_set f;
    std::string why;
    ASSERT_TRUE(host::wmi_feature_set_decode(s.one_word.data(), s.one_word.size(), f, &why)) << why;
    EXPECT_EQ(f.level, 0u) << "bits 86-101 lie past the one word";
    ASSERT_EQ(f.recs.size(), 16u);
    EXPECT_EQ(f.recs[9].value, bytes{0}) << "type 10 reads word 1";
    EXPECT_EQ(f.recs[13].value, bytes{0}) << "type 14 reads word 2";
    EXPECT_EQ(f.recs[14].value, bytes{0}) << "type 15 reads word 3";
    EXPECT_EQ(f.recs[0].value, bytes{1}) << "type 1 reads word 0";
    EXPECT_EQ(f.name, "feature");
}

}  // namespace
