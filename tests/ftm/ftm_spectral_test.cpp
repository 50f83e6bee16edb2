// The spectral capture through the host: a capture takes and clears the
// buffer and starts the scan; a readout stops it and answers the bytes
// from the host's offset, bounded by the host's total, by the buffer and
// by one readout's 4096 bytes, or answers without data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ftm/ftm_spectral.h"
#include "tests/support/ftm_lm_rig.h"

namespace {

using ftm_rig::cmd;
using ftm_rig::parm;
using strings = std::vector<std::string>;

class FtmSpectral : public ftm_lm_rig::FtmLmRig {
protected:
    strings capture() { return send(cmd(FTM_CMD_SPECTRAL_CAPTURE, {parm(54, {5180}), parm(55, {1}), parm(166, {0})})); }
    /* The reply of a readout, decoded by the host. */
    host::tlv2_msg read(uint32_t total, uint32_t offset, uint32_t size)
    {
        send(cmd(FTM_CMD_SPECTRAL_READ, {parm(444, {total}), parm(332, {offset}), parm(161, {size}), parm(166, {0})}));
        for (const host::tlv2_rsp &r : responses())
            if (r.msg.code == FTM_RSP_SPECTRAL_READ)
                return r.msg;
        return {};
    }
    static const host::tlv2_parm *find(const host::tlv2_msg &m, uint32_t id)
    {
        for (const host::tlv2_parm &p : m.parms)
            if (p.id == id)
                return &p;
        return nullptr;
    }
    /* Fills the buffer with byte k = k * 7 + 1. */
    static void fill()
    {
        uint8_t *b = ftm_spectral_buf();
        ASSERT_NE(b, nullptr);
        for (uint32_t k = 0; k < FTM_SPECTRAL_BUF_BYTES; k++)
            b[k] = (uint8_t)(k * 7 + 1);
    }
};

TEST_F(FtmSpectral, ACaptureClearsTheBufferAndAnswers142)
{
    EXPECT_EQ(capture().at(0), "142: 166=0 41=0");
    fill();
    capture();
    const uint8_t *b = ftm_spectral_buf();
    for (uint32_t k = 0; k < FTM_SPECTRAL_BUF_BYTES; k += 997)
        EXPECT_EQ(b[k], 0u) << k;
}

TEST_F(FtmSpectral, AReadoutCopiesWithinTheTotalTheBufferAndOneReadout)
{
    capture();
    fill();
    struct row {
        const char *name;
        uint32_t total, offset, size, len;
    };
    const row rows[] = {
        {"the size", 8000, 100, 300, 300},
        {"the total", 1000, 900, 300, 100},
        {"one readout", 100000, 0, 100000, FTM_SPECTRAL_READ_MAX},
        {"the buffer's end", 100000, FTM_SPECTRAL_BUF_BYTES - 10, 4000, 10},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(capture().size() > 0);
        fill();
        const host::tlv2_msg m = read(r.total, r.offset, r.size);
        ASSERT_EQ(m.code, FTM_RSP_SPECTRAL_READ);
        ASSERT_NE(find(m, FTM_P_SPECTRAL_VALID), nullptr);
        EXPECT_EQ(find(m, FTM_P_SPECTRAL_VALID)->values.at(0), FTM_SPECTRAL_WITH_DATA);
        EXPECT_EQ(find(m, FTM_P_SPECTRAL_OFFSET)->values.at(0), r.offset);
        EXPECT_EQ(find(m, FTM_P_SPECTRAL_LEN)->values.at(0), r.len);
        const host::tlv2_parm *d = find(m, FTM_P_SPECTRAL_DATA);
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(d->blob.size(), r.len);
        for (uint32_t k = 0; k < r.len; k++)
            ASSERT_EQ(d->blob[k], (uint8_t)((r.offset + k) * 7 + 1)) << k;
    }
}

TEST_F(FtmSpectral, AReadoutOutsideTheCaptureAnswersWithoutData)
{
    const std::string none = "144: 445=" + std::to_string(FTM_SPECTRAL_NO_DATA);
    EXPECT_EQ(host::tlv2_describe(read(100, 0, 10)), none) << "before any capture";
    capture();
    struct row {
        uint32_t total, offset;
    };
    const row rows[] = {{100, 100}, {100, 200}, {0xFFFFFFFFu, FTM_SPECTRAL_BUF_BYTES}, {0xFFFFFFFFu, 0xFFFFFFF0u}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.offset);
        EXPECT_EQ(host::tlv2_describe(read(r.total, r.offset, 16)), none);
    }
}

}  // namespace
