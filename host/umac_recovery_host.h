/*
 * The host peer's side of a UMAC recovery: the 12-byte shared record in
 * host memory {magic 0xDEADBEEF, t2h_msg, h2t_msg}, the HTT set-up (type
 * 33) and start (type 34) messages, and the host driver's answers to the
 * image's handshake bits.
 *
 * The image copies the record to and from host memory by DMA and raises
 * the spare SMP2P interrupt (SMEM_SPARE_IPC1) after every post; the host
 * link carries that interrupt as a CH_INTR frame of line
 * UMAC_REC_HOST_SPARE_LINE.  On each one the host reads t2h_msg: a
 * handshake bit (0-2) is answered as the policy for that bit says, a
 * request bit (3 or 4) is noted and consumed.
 *
 * Callers: tests and wlanhost, on the thread that receives the host
 * link's frames (on_frame).  The image reads and writes the record at any
 * time, so every access is one aligned 32-bit word.  No locking.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/htt_host.h"
#include "hostlink/hostlink.h"
#include "rootpd/smp2p.h"

namespace host {

class host_mem_alloc;

constexpr size_t HTT_HOST_UMAC_RECOVERY_SETUP_LEN = 20;
constexpr size_t HTT_HOST_UMAC_RECOVERY_START_LEN = 4;
constexpr uint32_t UMAC_REC_HOST_MAGIC = 0xDEADBEEFu;
constexpr uint32_t UMAC_REC_HOST_RECORD_LEN = 12;
/* Handshake and request bits of t2h_msg. */
constexpr uint32_t UMAC_REC_HOST_DO_PRE_RESET = 1u << 0;
constexpr uint32_t UMAC_REC_HOST_DO_POST_RESET_START = 1u << 1;
constexpr uint32_t UMAC_REC_HOST_DO_POST_RESET_COMPLETE = 1u << 2;
constexpr uint32_t UMAC_REC_HOST_REQ = 1u << 3;
constexpr uint32_t UMAC_REC_HOST_MLO_REQ = 1u << 4;
/* The spare interrupt SMEM_SPARE_IPC1 and its host-link line. */
constexpr uint32_t UMAC_REC_HOST_SPARE_INT = 12;
constexpr uint32_t UMAC_REC_HOST_SPARE_LINE = ROOTPD_SMP2P_SPARE_LINE0 + UMAC_REC_HOST_SPARE_INT;

/* Type 33: bytes 0-1 the type (byte 1 = 0), 8-11 the record's size, 12-19
 * its 64-bit bus address. */
std::vector<uint8_t> htt_umac_recovery_setup_msg(uint64_t addr, uint32_t size = UMAC_REC_HOST_RECORD_LEN,
                                                 uint8_t byte1 = 0);
/* Type 34: byte 1 bit 0 initiator, bit 1 debug hang. */
std::vector<uint8_t> htt_umac_recovery_start_msg(bool initiator, bool dbg_hang);

class umac_recovery_host {
public:
    /* What the host does when a handshake bit is posted. */
    enum class answer {
        ack,          /* clears t2h_msg, then sets the bit in h2t_msg */
        ack_keep_t2h, /* sets the bit in h2t_msg and leaves t2h_msg as it is */
        never,        /* leaves the record alone */
    };

    /* Takes the record from host memory and writes its magic. */
    umac_recovery_host(const hostlink::host_memory &mem, host_mem_alloc &alloc);
    bool ok() const { return rec_ != nullptr; }
    uint64_t bus() const { return bus_; }
    void set_answer(uint32_t bit, answer a);

    /* One host-link frame: true when it was the spare interrupt (then
     * answered).  Other frames are left to the caller. */
    bool on_frame(uint8_t ch, const uint8_t *payload, size_t n);
    /* The host-link line the interrupt arrives on: the spare SMP2P
     * interrupt's by default; an attached radio's host interrupt of the
     * same number over PCIe arrives on a line of its own. */
    void set_line(uint32_t line) { line_ = line; }

    uint32_t magic() const;
    uint32_t t2h() const;
    uint32_t h2t() const;
    void set_magic(uint32_t v);
    uint32_t interrupts() const { return interrupts_; }
    /* The t2h_msg read at each interrupt, in order. */
    const std::vector<uint32_t> &posts() const { return posts_; }
    /* Handshake bits answered with ack, in order. */
    const std::vector<uint32_t> &acked() const { return acked_; }
    /* One readable line for an interrupt and what the host did. */
    const std::vector<std::string> &lines() const { return lines_; }

private:
    uint32_t word(uint32_t off) const;
    void word_set(uint32_t off, uint32_t v);

    volatile uint32_t *rec_ = nullptr;
    uint64_t bus_ = 0;
    answer answers_[3] = {answer::ack, answer::ack, answer::ack};
    uint32_t line_ = UMAC_REC_HOST_SPARE_LINE;
    uint32_t interrupts_ = 0;
    std::vector<uint32_t> posts_;
    std::vector<uint32_t> acked_;
    std::vector<std::string> lines_;
};

}  // namespace host
