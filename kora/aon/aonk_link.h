/*
 * The chip link between the always-on core and the chip model: the
 * descriptors the core's program finds at its start and the messages that
 * cross the socket pair.
 *
 * The chip model starts the core's program with the register file on
 * descriptor 3, the chip's memory on 4 and its end of an AF_UNIX
 * sequenced-packet socket pair on 5.  Each packet is a run of 32-bit
 * little-endian words, the first of them the message type; a packet holds
 * at most MAX_WORDS words.  Both ends check a packet's length against its
 * type before reading a word of it.
 *
 * Time on the link is the core's system timer in microseconds (64-bit, as
 * two words, low word first).  The timer moves only when the model asks
 * (ADVANCE) or when the core busy-waits; the core answers every ADVANCE
 * with IDLE once all its threads wait and no timer is due.  The model
 * sends nothing else while an ADVANCE, IRQ or TIMER_STOP is unanswered, so
 * the core waiting for an ACK reads only ACK.
 */
#pragma once

#include <stdint.h>

namespace aonk_link {

constexpr int FD_REGS = 3;
constexpr int FD_MEM = 4;
constexpr int FD_LINK = 5;

/* The system timer's words in the register file (chip offsets), written
 * by the core as its clock moves. */
constexpr uint32_t REG_TIMER_LO = 0x01A00000u;
constexpr uint32_t REG_TIMER_HI = 0x01A00004u;

/* The chip's memory on FD_MEM: the host memory the chip reaches by DMA,
 * bus addresses MEM_BUS to MEM_BUS + MEM_BYTES - 1 (bus address = the
 * host's physical address). */
constexpr uint64_t MEM_BUS = 0x4BE00000ull;
constexpr uint32_t MEM_BYTES = 0x04200000u;

/* The solver's deadline source: a 64-bit system-timer time (two words,
 * low first) that, when not 0, is the next hard deadline the kernel
 * reports; 0 leaves the earliest timer or sleeping thread. */
constexpr uint32_t REG_DEADLINE_LO = 0x01A00900u;
constexpr uint32_t REG_DEADLINE_HI = 0x01A00904u;

constexpr uint32_t MAX_WORDS = 64;
/* Words of a log record's arguments at most. */
constexpr uint32_t MAX_LOG_ARGS = 8;
/* Bytes of a thread name in a THREAD answer, terminator included. */
constexpr uint32_t NAME_BYTES = 16;

enum : uint32_t {
    /* Model to core. */
    M_ADVANCE = 1,    /* target time lo, hi */
    M_IRQ = 2,        /* line, more lines: their handlers run in order */
    M_THREADS = 3,    /* answered by THREAD per thread, then THREADS_END */
    M_TIMER_STOP = 4, /* timer name, NAME_BYTES bytes: stops that timer */
    M_ACK = 5,        /* the effect of the last WRITE is done */

    /* Core to model. */
    C_IDLE = 0x101,        /* now lo, hi */
    C_LOG = 0x102,         /* now lo, hi, format address, count, count words */
    C_WRITE = 0x103,       /* now lo, hi, chip offset, value; answered by ACK */
    C_THREAD = 0x104,      /* id, priority, stack bytes, stack address, state, name */
    C_THREADS_END = 0x105, /* count */
    C_EXIT = 0x106,        /* now lo, hi, status */
};

/* Words of each fixed message (type included). */
constexpr uint32_t ADVANCE_WORDS = 3;
constexpr uint32_t IRQ_WORDS = 2;
constexpr uint32_t IDLE_WORDS = 3;
constexpr uint32_t LOG_HEAD_WORDS = 5;
constexpr uint32_t WRITE_WORDS = 5;
constexpr uint32_t THREAD_WORDS = 6 + NAME_BYTES / 4;
constexpr uint32_t THREADS_END_WORDS = 2;
constexpr uint32_t EXIT_WORDS = 4;
constexpr uint32_t TIMER_STOP_WORDS = 1 + NAME_BYTES / 4;

/* Thread states in a THREAD answer. */
enum : uint32_t { T_READY = 0, T_WAITING = 1, T_DONE = 2 };

}  // namespace aonk_link
