/*
 * "/dev/diag": the root domain's diag driver, as the image's diag client
 * reaches it through KVI.
 *
 * The real driver owns the diag channel to the host tool.  This stand-in
 * accepts every packet whole (258) and keeps a copy, and answers every
 * control (260) as done (1), keeping the input of command-table
 * registrations (control 1).  Other methods answer 0.  Calls come from any
 * image thread and from tests; g_lock guards what is kept.
 */
#include "rootpd/diag_drv.h"

#include <mutex>

#include "kora/kora.h"

namespace {

constexpr uint32_t k_max_len = 64 * 1024;
constexpr uint32_t k_ctrl_reg_table = 1;

std::mutex g_lock;
std::vector<std::vector<uint8_t>> g_packets;
std::vector<std::vector<uint8_t>> g_regs;

std::vector<uint8_t> copy_in(uint32_t addr, uint32_t len)
{
    const uint8_t *p = reinterpret_cast<const uint8_t *>(static_cast<uintptr_t>(addr));
    return std::vector<uint8_t>(p, p + len);
}

int diag_open(void **ctx, const uint32_t *, uint32_t)
{
    *ctx = nullptr;
    return KORA_EOK;
}

int diag_invoke(void *, uint32_t method, const uint32_t *args, uint32_t nargs)
{
    switch (method) {
    case ROOTPD_DIAG_WRITE: {
        if (nargs < 2 || args[0] == 0 || args[1] > k_max_len)
            return 0;
        std::lock_guard<std::mutex> g(g_lock);
        g_packets.push_back(copy_in(args[0], args[1]));
        return static_cast<int>(args[1]);
    }
    case ROOTPD_DIAG_CONTROL:
        if (nargs < 3)
            return 0;
        if (args[0] == k_ctrl_reg_table && args[1] != 0 && args[2] <= k_max_len) {
            std::lock_guard<std::mutex> g(g_lock);
            g_regs.push_back(copy_in(args[1], args[2]));
        }
        return 1;
    default:
        return 0;
    }
}

void diag_close(void *) {}

template <class T>
T take(T &v)
{
    std::lock_guard<std::mutex> g(g_lock);
    T out;
    out.swap(v);
    return out;
}

}  // namespace

const rootpd_driver rootpd_diag = {"/dev/diag", diag_open, diag_invoke, diag_close};

std::vector<std::vector<uint8_t>> rootpd_diag_take_packets(void) { return take(g_packets); }
std::vector<std::vector<uint8_t>> rootpd_diag_take_registrations(void) { return take(g_regs); }
