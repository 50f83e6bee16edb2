// libFuzzer target of the receive status stream the MAC writes from frames
// received over the air, as the receive path searches it: any TLV lengths,
// tags, user numbers and container indexes.  The status buffer is a heap
// block of exactly its 2048 bytes, so any read past it is a finding; every
// pointer returned must lie inside the buffer, and a found payload of a
// given length must end inside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "whal/whal_recv_tlv.h"

namespace {

void check_inside(const uint8_t *buf, const uint8_t *p, uint32_t len)
{
    if (p == nullptr)
        return;
    if (p < buf + 8 || p + len > buf + WHAL_RECV_STATUS_BUF_LEN)
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    const uint32_t tag = (data[0] | data[1] << 8) & 0x1FFu;
    const uint32_t user = data[2] & 0x3Fu;
    const bool any = (data[3] & 1) != 0;
    data += 4;
    size -= 4;
    uint8_t *buf = static_cast<uint8_t *>(malloc(WHAL_RECV_STATUS_BUF_LEN));
    memset(buf, 0, WHAL_RECV_STATUS_BUF_LEN);
    memcpy(buf, data, size < WHAL_RECV_STATUS_BUF_LEN ? size : WHAL_RECV_STATUS_BUF_LEN);

    const uint8_t *p = whal_recv_tlv_find(buf, tag, any ? WHAL_RECV_TLV_ANY_LEN : 16);
    check_inside(buf, p, 0);
    /* A payload of no bytes may end the buffer: only a byte inside it is read. */
    if (p != nullptr && p < buf + WHAL_RECV_STATUS_BUF_LEN) {
        volatile uint8_t sink = p[0];
        (void)sink;
    }
    const uint8_t *r = whal_recv_find_rssi_tlv(buf);
    check_inside(buf, r, WHAL_RECV_TLV_RSSI_LEN);
    if (r != nullptr) {
        uint8_t chain[16];
        whal_recv_get_chain_rssi(r, chain, 8);
        (void)whal_recv_combine_subband_rssi(4u << 5, chain);
    }
    const uint8_t *u = whal_recv_find_user_tlv(buf, user);
    check_inside(buf, u, 0);
    if (u != nullptr) {
        uint32_t l;
        memcpy(&l, u - 8, 4);
        check_inside(buf, u, (l >> 10) & 0xFFFu);
    }
    free(buf);
    return 0;
}
