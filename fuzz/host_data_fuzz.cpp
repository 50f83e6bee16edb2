// libFuzzer target: a host that writes anything into its data rings'
// register set and its rings, against the data-ring model over the TCL
// and WBM models.
//
// Input: a sequence of operations, each an opcode byte and its operands:
//   0 doorbell: register (low bits mod 9, x 4), u32 value; with the
//     register byte's top bit set the value is taken as an offset into the
//     host's scratch area, so that ring bases, the shadow and frames often
//     land in host memory
//   1 raw data entry: slot (mod 64), 32 bytes, into the scratch area
//   2 a release entry of WBM: 32 bytes
//   3 the firmware holds (bit 0 set) or releases the TCL's output
//   4 a raw CH_DOORBELL payload: length byte (mod 16), then those bytes
// The model must never crash or touch memory outside host memory, and it
// never pulses the firmware's line more often than it passed entries.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hostlink/hostlink.h"
#include "hw/hw_host_data.h"
#include "hw/hw_srng.h"
#include "hw/hw_tcl.h"
#include "hw/hw_wbm.h"
#include "hw/hwio.h"
#include "kora/kora_sim.h"

namespace {

using namespace hw_host_data;

constexpr uint32_t SCRATCH_OFF = 0x100000, SCRATCH = 0x10000;

hostlink::host_memory g_host;

void init_once()
{
    if (!kora_sim::reserve_windows())
        abort();
    std::string name = "hostdata-fuzz-" + std::to_string(getpid());
    if (!hostlink::image_start(name))
        abort();
    /* The link's thread must be joined before the process's statics go. */
    atexit([] { hostlink::image_stop(); });
    g_host = hostlink::image_host_memory();
    hw_srng::install();
    hw_tcl::install();
    hw_wbm::install();
    install();
}

bool bell(uint32_t off, uint32_t value)
{
    uint8_t b[8];
    const uint32_t addr = HOST_DATA_BASE + off;
    memcpy(b, &addr, 4);
    memcpy(b + 4, &value, 4);
    return doorbell(b, sizeof b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = (init_once(), true);
    (void)once;
    bell(H_CTRL, 0);
    hwio_write(hw_tcl::CTRL, 0);
    reset();
    uint8_t *scratch = g_host.at(hostlink::HOST_MEM_BUS_BASE + SCRATCH_OFF, SCRATCH);
    if (scratch == nullptr)
        abort();
    memset(scratch, 0, SCRATCH);
    size_t i = 0;
    while (i < size) {
        const uint8_t op = data[i++] % 5;
        if (op == 0 && i + 5 <= size) {
            const uint8_t r = data[i];
            const uint32_t off = (r & 0x7F) % 9 * 4;
            uint32_t v;
            memcpy(&v, data + i + 1, 4);
            i += 5;
            if (r & 0x80)
                v = hostlink::HOST_MEM_BUS_BASE + SCRATCH_OFF + v % SCRATCH;
            (void)bell(off, v);
        } else if (op == 1 && i + 33 <= size) {
            memcpy(scratch + (data[i] % 64) * ENTRY_BYTES, data + i + 1, ENTRY_BYTES);
            i += 33;
        } else if (op == 2 && i + 32 <= size) {
            uint32_t e[8];
            memcpy(e, data + i, 32);
            i += 32;
            (void)release(e, 8);
        } else if (op == 3 && i + 1 <= size) {
            hwio_write(hw_tcl::CTRL, (data[i++] & 1) ? 0x38u : 0u);
        } else if (op == 4 && i + 1 <= size) {
            size_t n = data[i++] % 16;
            if (n > size - i)
                n = size - i;
            (void)doorbell(data + i, n);
            i += n;
        } else {
            break;
        }
    }
    /* Each pulse of the firmware's line follows entries passed to it. */
    const counters c = get_counters();
    if (c.fw_pulses > c.to_fw)
        abort();
    bell(H_CTRL, 0);
    return 0;
}
