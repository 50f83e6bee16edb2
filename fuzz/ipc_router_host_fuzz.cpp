// libFuzzer target: the IPC router's frames from the host.  Per input the
// router starts afresh with one client, two image ports (one a registered
// server), then takes any bytes as a sequence of CH_SVC frames, each a
// length byte and that many bytes; the first input byte picks whether a
// frame is taken as it is or gets a well-formed header for the input's type
// and addresses.  After each frame the client reads everything queued for
// it, and its ports send to the host and to each other.  The router must
// never crash, never read or write out of bounds, and never queue for a
// port more than its bound (a finding aborts).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "hostlink/hostlink.h"
#include "hostlink/svc_frame.h"
#include "kora/kora.h"
#include "rootpd/ipc_router.h"

namespace {

uint32_t w(const void *p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

int call(int h, uint32_t m, std::vector<uint32_t> a)
{
    return kora_kvi_handle_invoke(h, m, a.data(), static_cast<uint32_t>(a.size()));
}

uint32_t le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

/* Takes every message and event queued for the client. */
void drain(int h)
{
    uint8_t buf[8192];
    for (int i = 0; i < 256; i++) {
        uint32_t len = 0, cookie = 0;
        if (call(h, IPCR_M_READ, {0, 0, 0, 0, w(&len), w(&cookie), IPCR_READ_PEEK}) != 0 || len == 0)
            break;
        ipcr_addr src{};
        uint8_t confirm = 0;
        uint32_t got = sizeof buf;
        if (call(h, IPCR_M_READ, {w(buf), sizeof buf, w(&src), w(&confirm), w(&got), w(&cookie), IPCR_READ_TAKE}) != 0)
            call(h, IPCR_M_READ, {0, 0, 0, 0, w(&got), w(&cookie), IPCR_READ_DROP});
    }
    for (int i = 0; i < 256; i++) {
        uint32_t type = 0, rec[4] = {}, cookie = 0;
        if (call(h, IPCR_M_TAKE_EVENT, {w(&type), w(rec), w(&cookie)}) <= 0)
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    rootpd_ipc_router_reset();
    static const char dev[] = "/dev/ipc_router";
    int32_t wh = -1, eh = -1, dh = -1;
    uint32_t oa[4] = {w(dev), w(&wh), w(&eh), w(&dh)};
    int h = kora_kvi_handle_invoke(KORA_KVI_GENERIC_HANDLE, 2, oa, 4);
    if (h < 0)
        abort();
    int32_t a = -1, b = -1;
    call(h, IPCR_M_OPEN_PORT, {0xA, 0, 0, w(&a)});
    call(h, IPCR_M_OPEN_PORT, {0xB, 0, 0, w(&b)});
    const uint32_t name[2] = {0x45, 1};
    call(h, IPCR_M_REG_SERVER, {(uint32_t)a, w(name)});

    const bool shaped = data[0] & 1;
    size_t i = 1;
    while (i < size) {
        size_t n = data[i++];
        size_t take = n < size - i ? n : size - i;
        std::vector<uint8_t> f(data + i, data + i + take);
        i += take;
        if (shaped && f.size() >= 2) {
            /* A header the router decodes: type 1..9, the host as source,
             * one of the image's ports (or any) as destination. */
            hostlink::svc_frame sf;
            sf.type = (uint8_t)(1 + f[0] % 9);
            sf.flags = f[1];
            sf.src = {hostlink::SVC_NODE_HOST, f.size() >= 6 ? le32(&f[2]) : 5};
            uint32_t pick = f.size() >= 7 ? f[6] % 3 : 0;
            sf.dst = {hostlink::SVC_NODE_IMAGE, pick == 0 ? (uint32_t)a : pick == 1 ? (uint32_t)b : 0xFFFFFFFFu};
            sf.payload.assign(f.begin() + (f.size() >= 7 ? 7 : 2), f.end());
            f = hostlink::svc_encode(sf);
        }
        hostlink::image_dispatch(hostlink::CH_SVC, f.data(), f.size());
        for (int32_t p : {a, b})
            if (rootpd_ipc_router_queued((uint32_t)p) > IPCR_QUEUE_BOUND_DEFAULT)
                abort();
        drain(h);
        const uint8_t msg[4] = {1, 2, 3, 4};
        ipcr_addr to_host{IPCR_NODE_HOST, 5}, to_b{IPCR_NODE_IMAGE, (uint32_t)b};
        call(h, IPCR_M_SEND, {(uint32_t)a, w(&to_host), w(msg), sizeof msg, 1});
        call(h, IPCR_M_SEND, {(uint32_t)a, w(&to_b), w(msg), sizeof msg, 1});
        uint32_t count = 0, total = 0;
        uint32_t found[4 * 4]; /* {service, instance, node, port} each */
        call(h, IPCR_M_FIND, {0xFFFFFFFFu, w(name), w(found), 4, w(&count), w(&total)});
    }
    kora_kvi_close(h);
    return 0;
}
