// libFuzzer target of the SRNG access operations under hostile pointers: a
// ring whose remote head and tail words are written by the input (as the
// hardware or the host would write them), driven through whole producer and
// consumer accesses.  Bytes 0 and 1 give the geometry (E = 1 + b0 % 32
// words, N = 2 + b1 % 63 entries).  Then each step is an op byte and a
// 32-bit word: op % 5 = 0 sets the head word, 1 the tail word, 2 runs a
// read access taking entries of (1 + word % 4) entries each (peeking when
// bit 8 is set) and handing back up to what it took, 3 runs a write access
// (copy, in-place and forward by turns), 4 asks both sides for their
// pointers.  The ring is a heap block of exactly its size, so an entry
// handed out past it is an overread; every address handed out must lie
// inside the ring and every remote pointer cached must be a valid index.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "whal/whal_sring.h"

namespace {

uint32_t rd32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

void check_inside(const whal_sring &r, const void *p, uint32_t len)
{
    const uint8_t *b = reinterpret_cast<const uint8_t *>(static_cast<uintptr_t>(r.base));
    const uint8_t *q = static_cast<const uint8_t *>(p);
    if (q < b || q + len > b + r.ring_sz * 4u)
        abort();
}

void check_index(const whal_sring &r, uint32_t v)
{
    if (v >= r.ring_sz || v % r.entry_size != 0)
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const uint16_t e = 1 + data[0] % 32, n = 2 + data[1] % 63;
    uint32_t *mem = static_cast<uint32_t *>(malloc((size_t)e * n * 4));
    uint32_t *words = static_cast<uint32_t *>(calloc(2, sizeof(uint32_t)));
    uint32_t *src = static_cast<uint32_t *>(calloc((size_t)e * 4, sizeof(uint32_t)));
    memset(mem, 0, (size_t)e * n * 4);
    whal_sring r;
    whal_sring_record_init(&r, 1, 0, e, n, 0);
    r.base = (uintptr_t)mem;
    r.head_ptr = (uintptr_t)&words[0];
    r.tail_ptr = (uintptr_t)&words[1];
    whal_sring_fw_ep_init(&r.ep[0]);
    whal_sring_fw_ep_init(&r.ep[1]);
    whal_sring hw = r;
    whal_ring_params_init(&hw.ep[0], 0);
    whal_ring_params_init(&hw.ep[1], 0);

    uint32_t turn = 0;
    for (size_t i = 2; i + 5 <= size; i += 5) {
        uint32_t op = data[i] % 5, w = rd32(data + i + 1);
        switch (op) {
        case 0: words[0] = w; break;
        case 1: words[1] = w; break;
        case 2: {
            const uint32_t len = (1 + w % 4) * e * 4u;
            const uint32_t flags = (w & 0x100) ? SRING_READ_PEEK : 0;
            whal_sring_start_read(&r);
            check_index(r, r.ep[1].rw_state.hp);
            uint32_t taken = 0;
            for (int k = 0; k < 4; k++) {
                void *p = whal_sring_read_nocopy(&r, len, flags);
                if (p == nullptr)
                    break;
                check_inside(r, p, len);
                volatile uint32_t sink = static_cast<uint32_t *>(p)[len / 4 - 1];
                (void)sink;
                if (!flags)
                    taken += len;
            }
            uint32_t unread = taken == 0 ? 0 : ((w >> 16) % (taken / (e * 4u) + 1)) * e * 4u;
            whal_sring_end_read(&r, unread);
            check_index(r, r.ep[1].rw_state.tp);
            break;
        }
        case 3: {
            whal_sring_start_write(&r);
            check_index(r, r.ep[0].rw_state.tp);
            const uint32_t len = (1 + w % 3) * e * 4u;
            switch (turn++ % 3) {
            case 0: {
                uint32_t done = 0;
                while (done < len) {
                    uint32_t piece = len - done < e * 4u ? len - done : e * 4u;
                    if (whal_sring_write(&r, src, piece) != piece)
                        break;
                    done += piece;
                }
                break;
            }
            case 1: {
                void *p = whal_sring_write_nocopy(&r, len);
                if (p != nullptr) {
                    check_inside(r, p, len);
                    memset(p, 0x5A, len);
                }
                break;
            }
            default:
                whal_sring_forward_hp(&r, len);
                break;
            }
            whal_sring_end_write(&r);
            check_index(r, r.ep[0].rw_state.hp);
            break;
        }
        default: {
            uint32_t hp = 0, tp = 0;
            for (uint32_t side = 0; side < 2; side++) {
                whal_sring_get_hp_tp(&r, side, &hp, &tp);
                check_index(r, hp);
                check_index(r, tp);
                whal_sring_get_hp_tp(&hw, side, &hp, &tp);
                check_index(hw, hp);
                check_index(hw, tp);
                (void)whal_sring_is_empty(&hw, side);
                (void)whal_sring_space_avail(&r, side);
                (void)whal_sring_data_avail(&r, side);
            }
            break;
        }
        }
    }
    free(src);
    free(words);
    free(mem);
    return 0;
}
