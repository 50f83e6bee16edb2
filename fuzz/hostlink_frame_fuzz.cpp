// libFuzzer target: any bytes as the stream of one host-link connection,
// written into a socket in pieces of a size the input picks, against the
// receive side both ends of the link use.  Every frame received must be
// the bytes written for it, never longer than its channel carries; a
// refused stream must hold a header its channel refuses.  Each frame then
// goes through the channel dispatch of both sides: the host's decoders of
// what an image sends, and the image's handlers of what a host sends (the
// model's interrupt lines and the air).  Any broken rule aborts (a finding).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

#include "host/air_client.h"
#include "host/exit_record.h"
#include "hostlink/hostlink.h"
#include "hostlink/svc_frame.h"
#include "hw/hw_air.h"
#include "hw/hw_model.h"

namespace {

uint32_t le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

void host_side(uint8_t ch, const std::vector<uint8_t> &p)
{
    switch (ch) {
    case hostlink::CH_SVC: {
        hostlink::svc_frame f;
        (void)hostlink::svc_decode(p.data(), p.size(), f);
        break;
    }
    case hostlink::CH_AIR: {
        host::air_tx_report r;
        host::air_beacon b;
        if (host::air_tx_decode(p, r) && host::air_beacon_decode(r.frame, b))
            (void)host::air_beacon_line(b, 0);
        break;
    }
    case hostlink::CH_EXIT: (void)host::parse_exit_record(p); break;
    default: break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = [] {
        hw_model::intr_link_attach();
        hw_air::install();
        hw_air::link_attach();
        return true;
    }();
    (void)once;
    if (size < 1)
        return 0;
    hw_air::reset();
    const size_t piece = 1 + data[0] % 23;
    const uint8_t *s = data + 1;
    const size_t n = size - 1;

    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0)
        abort();
    int host_fd = sv[0];
    hostlink::endpoint ep(sv[1]);

    size_t written = 0, consumed = 0;
    bool ended = false;
    while (!ended) {
        if (written < n) {
            size_t w = piece < n - written ? piece : n - written;
            if (write(host_fd, s + written, w) != (ssize_t)w)
                abort();
            written += w;
        } else {
            shutdown(host_fd, SHUT_WR);
        }
        for (;;) {
            uint8_t ch = 0;
            std::vector<uint8_t> p;
            bool late = false;
            if (!ep.recv(ch, p, 0, &late)) {
                if (late)
                    break; /* more bytes, or the end of the stream, next */
                /* Ended between frames, or refused or cut inside one:
                 * then the stream must say why, and a frame it refuses
                 * must carry a length its channel does not take. */
                const size_t left = n - consumed;
                if ((left != 0) != !ep.error().empty())
                    abort();
                if (left >= 5) {
                    uint32_t len = le32(s + consumed);
                    bool refuse = len == 0 || len - 1 > hostlink::max_payload(s[consumed + 4]);
                    if (!refuse && left >= 4 + (size_t)len)
                        abort(); /* a whole frame that was not handed over */
                }
                ended = true;
                break;
            }
            if (p.size() > hostlink::max_payload(ch))
                abort();
            std::vector<uint8_t> again = hostlink::encode_frame(ch, p.data(), p.size());
            if (again.size() > n - consumed || memcmp(again.data(), s + consumed, again.size()) != 0)
                abort();
            consumed += again.size();
            host_side(ch, p);
            hostlink::image_dispatch(ch, p.data(), p.size());
        }
    }
    close(host_fd);
    return 0;
}
