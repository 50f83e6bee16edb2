/*
 * The host peer's side of a UMAC recovery (see umac_recovery_host.h).
 */
#include "host/umac_recovery_host.h"

#include <cstdio>

#include "host/wlfw_host.h"

namespace host {
namespace {

void put32(std::vector<uint8_t> &m, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        m[at + i] = (uint8_t)(v >> (8 * i));
}

const char *bit_name(uint32_t bit)
{
    switch (bit) {
    case UMAC_REC_HOST_DO_PRE_RESET: return "DO_PRE_RESET";
    case UMAC_REC_HOST_DO_POST_RESET_START: return "DO_POST_RESET_START";
    case UMAC_REC_HOST_DO_POST_RESET_COMPLETE: return "DO_POST_RESET_COMPLETE";
    case UMAC_REC_HOST_REQ: return "REQUEST";
    case UMAC_REC_HOST_MLO_REQ: return "MLO_REQUEST";
    default: return "?";
    }
}

uint32_t bit_index(uint32_t bit) { return bit == UMAC_REC_HOST_DO_PRE_RESET ? 0 : bit == 2 ? 1 : 2; }

}  // namespace

std::vector<uint8_t> htt_umac_recovery_setup_msg(uint64_t addr, uint32_t size, uint8_t byte1)
{
    std::vector<uint8_t> m(HTT_HOST_UMAC_RECOVERY_SETUP_LEN, 0);
    m[0] = HTT_HOST_H2T_UMAC_RECOVERY_SETUP;
    m[1] = byte1;
    put32(m, 8, size);
    put32(m, 12, (uint32_t)addr);
    put32(m, 16, (uint32_t)(addr >> 32));
    return m;
}

std::vector<uint8_t> htt_umac_recovery_start_msg(bool initiator, bool dbg_hang)
{
    std::vector<uint8_t> m(HTT_HOST_UMAC_RECOVERY_START_LEN, 0);
    m[0] = HTT_HOST_H2T_UMAC_RECOVERY_START;
    m[1] = (uint8_t)((initiator ? 1u : 0u) | (dbg_hang ? 2u : 0u));
    return m;
}

umac_recovery_host::umac_recovery_host(const hostlink::host_memory &mem, host_mem_alloc &alloc)
{
    const uint32_t bus = alloc.alloc(UMAC_REC_HOST_RECORD_LEN, 16);
    uint8_t *p = bus != 0 ? mem.at(bus, UMAC_REC_HOST_RECORD_LEN) : nullptr;
    if (p == nullptr)
        return;
    rec_ = reinterpret_cast<volatile uint32_t *>(p);
    bus_ = bus;
    word_set(0, UMAC_REC_HOST_MAGIC);
    word_set(4, 0);
    word_set(8, 0);
}

uint32_t umac_recovery_host::word(uint32_t off) const
{
    return rec_ != nullptr ? __atomic_load_n(&rec_[off / 4], __ATOMIC_ACQUIRE) : 0;
}

void umac_recovery_host::word_set(uint32_t off, uint32_t v)
{
    if (rec_ != nullptr)
        __atomic_store_n(&rec_[off / 4], v, __ATOMIC_RELEASE);
}

uint32_t umac_recovery_host::magic() const { return word(0); }
uint32_t umac_recovery_host::t2h() const { return word(4); }
uint32_t umac_recovery_host::h2t() const { return word(8); }
void umac_recovery_host::set_magic(uint32_t v) { word_set(0, v); }

void umac_recovery_host::set_answer(uint32_t bit, answer a)
{
    if (bit == UMAC_REC_HOST_DO_PRE_RESET || bit == UMAC_REC_HOST_DO_POST_RESET_START ||
        bit == UMAC_REC_HOST_DO_POST_RESET_COMPLETE)
        answers_[bit_index(bit)] = a;
}

bool umac_recovery_host::on_frame(uint8_t ch, const uint8_t *payload, size_t n)
{
    if (ch != hostlink::CH_INTR || n != 4 || payload == nullptr)
        return false;
    const uint32_t line =
        (uint32_t)payload[0] | (uint32_t)payload[1] << 8 | (uint32_t)payload[2] << 16 | (uint32_t)payload[3] << 24;
    if (line != line_)
        return false;
    interrupts_++;
    const uint32_t t2h = word(4);
    posts_.push_back(t2h);
    for (uint32_t bit = 1; bit <= UMAC_REC_HOST_MLO_REQ; bit <<= 1) {
        if ((t2h & bit) == 0)
            continue;
        char line_text[96];
        if (bit >= UMAC_REC_HOST_REQ) {
            /* A request: the host notes it and starts the recovery itself. */
            word_set(4, word(4) & ~bit);
            std::snprintf(line_text, sizeof line_text, "umac recovery: t2h %s (0x%x)", bit_name(bit), bit);
            lines_.push_back(line_text);
            continue;
        }
        const answer a = answers_[bit_index(bit)];
        const char *what = "not answered";
        if (a == answer::ack) {
            word_set(4, word(4) & ~bit);
            word_set(8, word(8) | bit);
            acked_.push_back(bit);
            what = "acknowledged";
        } else if (a == answer::ack_keep_t2h) {
            word_set(8, word(8) | bit);
            what = "acknowledged, request left set";
        }
        std::snprintf(line_text, sizeof line_text, "umac recovery: t2h %s (0x%x) %s", bit_name(bit), bit, what);
        lines_.push_back(line_text);
    }
    return true;
}

}  // namespace host
