// libFuzzer target: the channel's GLUT and CLPC table loads over any
// board calibration data.
//
// Input: byte 0 the pier capacity (up to 40), byte 1 the chain masks (bits
// 0-1 transmit, bit 2 the inter-chain answer, bit 3 80+80), byte 2 the TPC
// mode, bytes 3-4 the search frequency (little-endian); the rest fills,
// repeated, the pier list, the GLUT and CLPC records, pre-calibration byte
// 185 and the gain-step record.  No load may read past its records or send
// a command block of another length than its command's.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "phy/phyrf_bdf_tpc.h"

namespace {

class checking_sink final : public phyrf_tpc_cmd_sink {
public:
    void send(uint32_t id, const uint8_t *args, uint32_t len) override
    {
        uint32_t want = 0;
        switch (id) {
        case PHYRF_TPC_CMD_TABLE_OFFSET: want = 8; break;
        case PHYRF_TPC_CMD_GLUT_POINT: want = PHYRF_TPC_GLUT_FRAME_BYTES; break;
        case PHYRF_TPC_CMD_PLUT: want = 12 + 256 + 4; break;
        case PHYRF_TPC_CMD_ALUT: want = 8 + 4 * PHYRF_TPC_ALUT_SLOTS + 12; break;
        default: __builtin_trap();
        }
        if (args == nullptr || len != want)
            __builtin_trap();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    constexpr size_t k_head = 5, k_max_piers = 40;
    if (size < k_head)
        return 0;
    const uint32_t capacity = data[0] % (k_max_piers + 1);
    const uint8_t *body = data + k_head;
    const size_t n = size - k_head;
    auto fill = [&](std::vector<uint8_t> &v, size_t skip) {
        for (size_t i = 0; i < v.size(); i++)
            v[i] = n != 0 ? body[(i + skip) % n] : 0;
    };
    std::vector<uint8_t> pier_bytes(2 * capacity), glut(capacity * PHYRF_TPC_GLUT_RECORD_BYTES),
        clpc(capacity * 2 * PHYRF_TPC_CLPC_CHAIN_BYTES), gain(PHYRF_TPC_GAIN_REC_BYTES), b185(1);
    fill(pier_bytes, 0);
    fill(glut, 7);
    fill(clpc, 13);
    fill(gain, 17);
    fill(b185, 19);
    std::vector<uint16_t> piers(capacity);
    for (uint32_t i = 0; i < capacity; i++)
        piers[i] = (uint16_t)(pier_bytes[2 * i] | pier_bytes[2 * i + 1] << 8);
    const phyrf_tpc_cal_info cal{piers.data(), capacity, glut.data(), clpc.data(), b185.data()};
    const uint32_t f = (uint32_t)(data[3] | data[4] << 8);
    checking_sink sink;

    phyrf_tpc_glut_update_in g{};
    g.search_mhz = f;
    g.chain_mask = data[1] & 3u;
    g.inter_chain = (data[1] >> 2) & 1u;
    g.tpc_byte = data[2];
    g.glut_offset[0] = (int8_t)data[1];
    g.tpc_offset[1] = (int8_t)data[2];
    g.max_index = data[2] % 17;
    uint8_t rise = 0;
    const int32_t p = phyrf_tpc_device_GlutUpdate(cal, g, sink, &rise);
    if (p >= (int32_t)capacity || rise >= PHYRF_TPC_GLUT_POINTS)
        __builtin_trap();

    phyrf_tpc_clpc_update_in c{};
    c.search_mhz = f;
    c.chain_mask = data[1] & 3u;
    c.is_8080 = (data[1] >> 3) & 1u;
    c.tpc_mode = data[2];
    c.tpc_offset[0] = (int8_t)data[2];
    c.two_offset[1] = (int8_t)data[1];
    c.gain_rec = gain.data();
    c.floor = data[1] & 2u;
    int16_t thr = 0;
    (void)phyrf_tpc_device_ClpcPlutAlutUpdate(cal, c, sink, &thr);
    if (thr < 0)
        __builtin_trap();
    return 0;
}
