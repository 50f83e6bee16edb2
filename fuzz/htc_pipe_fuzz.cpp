// libFuzzer target: host frames into the PCIe-radio image's HTC over pipes
// and on to its WMI service, which must never stop the image nor read past
// a frame: any header, endpoint, length, control message (connect, set-up
// complete, unknown ids) and WMI command (short, id 0, unknown, 0x1D002 of
// any length) is handled or dropped, and its buffer goes back to its pipe.
// Input: records {pipe selector byte (bit 0-1: 0 control pipe 0, 1 WMI
// pipe 3, 2 HTT pipe 4, 3 a suspend-state change by the next byte), a
// 16-bit length, that many bytes of the frame (header included)}; a record
// past the end of the input is cut to what is left.  Each input starts from
// a fresh instance with WMI and HTT connected; the sends of each record
// complete before the next.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "pcie_radio/platform/wmi/wmi_pcie.h"
#include "tests/support/htc_pipe_rig.h"

namespace {

htc_pipe_svc g_htt;

void complete_all(htc_pipe_inst *htc)
{
    for (int round = 0; round < 4 && !htc_rig::g.sends.empty(); round++) {
        std::vector<htc_rig::sent> s;
        s.swap(htc_rig::g.sends);
        for (auto &x : s)
            htc_send_complete(x.chain, htc);
    }
}

void htt_recv(void *, uint32_t ep, hif_buf *buf) { htc_pipe_recv_return(htc_pipe_get(), ep, buf); }

alignas(8) uint8_t g_frame[2048];
hif_buf g_buf;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    htc_rig::lay();
    htc_rig::thread_as hif(0);
    htc_pipe_inst *htc = htc_rig::ready();
    wmi_pcie_init(htc);
    g_htt = {0x300, 2040, htt_recv, nullptr, nullptr, nullptr, nullptr};
    htc_pipe_svc_register(htc, &g_htt);
    htc_pipe_recv(0, 0, htc_rig::host_frame(0, {2, 0, 0x00, 0x01, 0, 0x04, 0, 0}), htc);
    htc_pipe_recv(0, 0, htc_rig::host_frame(0, {2, 0, 0x00, 0x03, 0, 0x02, 0, 0}), htc);
    complete_all(htc);
    static const uint32_t pipes[3] = {0, 3, 4};
    size_t at = 0;
    while (at + 3 <= size) {
        const uint8_t sel = data[at] & 3;
        size_t len = data[at + 1] | (size_t)data[at + 2] << 8;
        at += 3;
        if (sel == 3) {
            const uint8_t v = at < size ? data[at++] : 0;
            htc_suspend_resume(htc, v & 1, v & 2, v & 4);
            complete_all(htc);
            continue;
        }
        if (len > size - at)
            len = size - at;
        if (len > sizeof g_frame)
            len = sizeof g_frame;
        htc_buf_init(&g_buf, g_frame, sizeof g_frame, 0);
        if (len)
            memcpy(g_frame, data + at, len);
        g_buf.len = static_cast<uint16_t>(len);
        at += len;
        htc_pipe_recv(pipes[sel], 0, &g_buf, htc);
        complete_all(htc);
    }
    htc_suspend_resume(htc, 0, 0, 0);
    memset(&wmi_ctx, 0, sizeof wmi_ctx);
    htc_rig::clear();
    return 0;
}
