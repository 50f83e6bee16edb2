// libFuzzer target of what the firmware reads in received management
// frames: the element finders (plain, extension, vendor; in an element
// buffer and in a frame of any subtype), the ordered search of a beacon
// body, the PASN test, the Reduced Neighbor Report parser and the body of
// a received, possibly protected, frame.  Whatever the input, no call may
// read past the bytes it is given (each lies in a heap block of exactly
// its length, so the sanitizer sees any read past it), an element found
// lies wholly inside them, and a body lies inside its frame.
//
// Input: {fc0, element id, extension id, four bytes of OUI and type,
// first row, end row, the cipher code of the peer's key, callback bits,
// then the frame (or elements)}.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "tests/support/wal_lframe_rig.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_key.h"
#include "wlan/frames/wlan_framegen.h"
#include "wlan/wlan_vdev.h"

namespace {

constexpr size_t kHead = 11;

void check(bool ok)
{
    if (!ok)
        abort();
}

/* An element found must lie wholly inside [p, p + n). */
void inside(const uint8_t *e, const uint8_t *p, size_t n)
{
    if (e == nullptr)
        return;
    check(e >= p && e + 2 <= p + n && e + 2 + e[1] <= p + n);
}

struct rnr_ctx {
    uint32_t bits;
    uint32_t calls;
    const uint8_t *elem;
    size_t n;
};

uint32_t rnr_cb(void *ctx, const uint8_t *nai, uint32_t index, const wlan_rnr_record *r)
{
    auto *c = static_cast<rnr_ctx *>(ctx);
    check(nai >= c->elem + 2 && nai + 4 <= c->elem + c->n && index < 16 && r != nullptr);
    return (c->bits >> (c->calls++ & 31u)) & 1u;
}

wal_lframe::rig *g_rig;
wal_peer *g_wal;
wlan_peer g_peer;
uint8_t g_key_entry[64];

void setup()
{
    static wal_lframe::rig rig;
    g_rig = &rig;
    g_wal = rig.add_peer(3, nullptr, {}, 0, QPEER_T_QOS | QPEER_T_MFP);
    g_wal->sw_peer_key = g_key_entry;
    g_peer.wal_peer_ptr = g_wal;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = (setup(), true);
    (void)ready;
    if (size < kHead)
        return 0;
    const uint8_t fc0 = data[0], id = data[1], ext = data[2];
    uint32_t oui = 0;
    memcpy(&oui, data + 3, 4);
    const uint32_t first_row = data[7], end_row = data[8];
    const size_t n = size - kHead;
    std::unique_ptr<uint8_t[]> buf(new uint8_t[n == 0 ? 1 : n]);
    memcpy(buf.get(), data + kHead, n);
    const uint8_t *p = buf.get();
    const uint32_t len = (uint32_t)n;

    inside(wlan_find_ie(p, len, id), p, n);
    inside(wlan_find_ext_ie(p, len, ext), p, n);
    inside(wlan_frm_find_ie(p, fc0, len, id), p, n);
    inside(wlan_frm_find_ext_ie(p, fc0, len, ext), p, n);
    inside(wlan_frm_find_vendor_ie(p, fc0, len, oui), p, n);
    inside(wlan_find_ordered_ie(p, len, first_row, end_row), p, n);
    uint16_t trans = 0;
    (void)wlan_frm_is_pasn_auth(p, len, &trans);

    /* The bytes as the body of a Reduced Neighbor Report element. */
    const size_t body = n < 255 ? n : 255;
    std::unique_ptr<uint8_t[]> elem(new uint8_t[2 + body]);
    elem[0] = 201;
    elem[1] = (uint8_t)body;
    memcpy(elem.get() + 2, p, body);
    rnr_ctx c = {(uint32_t)data[10] * 0x01010101u, 0, elem.get(), 2 + body};
    wlan_rnr_parse(elem.get(), rnr_cb, &c);

    /* The bytes as a received frame, from a PMF peer with a key of the
     * input's cipher and from no peer. */
    g_key_entry[0] = (uint8_t)(data[9] & 0xFu);
    if (data[9] & 0x80u)
        __atomic_or_fetch(&g_wal->peer_flgs, WAL_PEER_FLGS_UCAST_KEY, __ATOMIC_SEQ_CST);
    else
        __atomic_and_fetch(&g_wal->peer_flgs, ~WAL_PEER_FLGS_UCAST_KEY, __ATOMIC_SEQ_CST);
    for (const wlan_peer *peer : {(const wlan_peer *)&g_peer, (const wlan_peer *)nullptr}) {
        const uint8_t *b = nullptr;
        uint32_t bl = 0;
        if (wlan_frmgen_get_rx_body(peer, p, len, &b, &bl) != 0)
            check(b > p && bl != 0 && b + bl <= p + n);
    }
    return 0;
}
