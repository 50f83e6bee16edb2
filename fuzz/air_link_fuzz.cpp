// libFuzzer target: a host that sends anything on the air channel, against
// the air model with a MAC tuned to 5180 MHz that accepts every receiver
// and has receive buffers posted in a region, each followed by a guard.
//
// Input: a sequence of CH_AIR payloads, each a length byte and that many
// bytes.  After each payload the firmware's half pops whatever the model
// queued (completions and received frames).  Each payload is also put on
// the air as an outside radio's frame (radiotap header and 802.11 frame,
// hw_air::inject), which takes it or says why not.  The model must never
// crash, never write a guard, never report a received frame longer than
// the buffer it filled, never take a frame it could not carry, and every
// frame of its capture of the air must read back (its radiotap header
// parses to its own length).  Any of these aborts (a finding).  A frame
// refused is checked against the deliveries of the injecting thread: the
// air's own threads deliver timed frames, answers and beacons (some taken
// before the input's reset) at any moment, and the MAC's count includes
// them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/air_client.h"
#include "hw/hw_air.h"
#include "hw/hw_model.h"
#include "hw/hwio.h"
#include "platform/mem/platform_allocram.h"

namespace {

using namespace hw_air;

constexpr uint32_t BUFS = 4, BUF = 64, GUARD = 32, STRIDE = BUF + GUARD;
constexpr uint8_t GUARD_BYTE = 0xA5;
alignas(64) uint8_t g_region[BUFS * STRIDE];

/* Frames MAC 0 received on this thread (the air calls its receive hook on
 * the sending thread). */
thread_local uint32_t t_delivered;

void post_all()
{
    for (uint32_t i = 0; i < BUFS; i++) {
        hwio_write(reg(0, REG_RXBUF_ADDR_LO), (uint32_t)(uintptr_t)(g_region + i * STRIDE));
        hwio_write(reg(0, REG_RXBUF_ADDR_HI), 0);
        hwio_write(reg(0, REG_RXBUF_LEN), BUF);
        hwio_write(reg(0, REG_RXBUF_POST), 1);
    }
}

void pop_all()
{
    while (hwio_read(reg(0, REG_CMPL_COUNT)) != 0)
        hwio_write(reg(0, REG_CMPL_POP), 1);
    while (hwio_read(reg(0, REG_RX_COUNT)) != 0) {
        if (hwio_read(reg(0, REG_RX_LEN)) > BUF)
            abort();
        hwio_write(reg(0, REG_RX_POP), 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = [] {
        platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)g_region, sizeof(g_region));
        const bool ok = install();
        on_receive([](const rx_frame &, rx_fate fate) {
            if (fate == rx_fate::delivered)
                t_delivered++;
        });
        return ok;
    }();
    (void)once;
    reset();
    memset(g_region, GUARD_BYTE, sizeof(g_region));
    hwio_write(reg(0, REG_CHAN), 5180);
    hw_model::poke(PMAC_REGS[0] + hw_model::MAC_ADDR_MASK_LO, 0);
    hw_model::poke(PMAC_REGS[0] + hw_model::MAC_ADDR_MASK_HI, 0);
    post_all();
    size_t i = 0;
    while (i < size) {
        const size_t n = data[i++];
        const size_t take = n < size - i ? n : size - i;
        link_frame(data + i, take);
        std::string why;
        const uint32_t before = t_delivered;
        const bool taken = inject(data + i, take, 0, &why);
        if (taken != why.empty())
            abort();
        if (!why.empty() && t_delivered != before)
            abort();
        host::air_tx_report r;
        (void)host::air_tx_decode(std::vector<uint8_t>(data + i, data + i + take), r);
        i += take;
        pop_all();
    }
    for (const air_record &rec : air_capture()) {
        hostlink::air_rx_phy phy;
        uint32_t mhz = 0;
        size_t rt = 0;
        if (!hostlink::air_radiotap_parse(rec.bytes.data(), rec.bytes.size(), &phy, &mhz, &rt) || rt != rec.rt_len ||
            rec.bytes.size() - rt > FRAME_MAX)
            abort();
    }
    for (uint32_t b = 0; b < BUFS; b++)
        for (uint32_t g = 0; g < GUARD; g++)
            if (g_region[b * STRIDE + BUF + g] != GUARD_BYTE)
                abort();
    return 0;
}
