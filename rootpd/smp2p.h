/*
 * Stand-in of the root domain's SMP2P driver "/dev/smp2p", and what tests
 * see of it.
 *
 * The image's SMP2P client (core/smem/smp2p.cpp) opens it by name and
 * invokes:
 *   256 create   {out entry word, remote host, name, name length with NUL}
 *   259 modify   {entry, clear mask, set mask, flags}
 *   260 register {out entry word, remote host, name, name length with NUL}
 *   261 read     {entry, out value word}
 *   263 wait     {entry, out signal-handle word}
 *   265 spare    {spare interrupt number}
 * Each answers 0 or a negative status.  On the target the entries live in
 * shared memory and a write interrupts the remote processor; here an entry
 * is a value in a table, the "remote" side is the test, and the wait
 * handle is a kora signal handle whose bit 0 a remote write sets.  A spare
 * interrupt, which on the target reaches the host's processor, is kept for
 * tests and sent to a connected host peer as a CH_INTR frame with line
 * ROOTPD_SMP2P_SPARE_LINE0 + the interrupt number.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rootpd/rootpd.h"

extern const rootpd_driver rootpd_smp2p;

enum : uint32_t {
    ROOTPD_SMP2P_CREATE = 256,
    ROOTPD_SMP2P_MODIFY = 259,
    ROOTPD_SMP2P_REGISTER = 260,
    ROOTPD_SMP2P_READ = 261,
    ROOTPD_SMP2P_WAIT = 263,
    ROOTPD_SMP2P_SPARE_INT = 265,
};
/* An entry name holds up to 15 characters and its terminator. */
constexpr uint32_t ROOTPD_SMP2P_NAME_MAX = 16;
/* Spare interrupts the stand-in accepts: 0..31. */
constexpr uint32_t ROOTPD_SMP2P_SPARE_MAX = 31;
/* The host-link interrupt line of spare interrupt 0 (32 lines follow). */
constexpr uint32_t ROOTPD_SMP2P_SPARE_LINE0 = 400;
/* The bit a remote write sets on the wait handle. */
constexpr uint32_t ROOTPD_SMP2P_WAIT_BIT = 0x1;

struct rootpd_smp2p_call {
    uint32_t method = 0;
    std::vector<uint32_t> args;
    std::string name;   /* create/register: the name read through the pointer */
    int result = 0;
};

void rootpd_smp2p_reset(void);
void rootpd_smp2p_fail_open(int rc);
uint32_t rootpd_smp2p_opens(void);
uint32_t rootpd_smp2p_closes(void);
std::vector<rootpd_smp2p_call> rootpd_smp2p_calls(void);
/* The value of the entry (remote host, name); false when none exists. */
bool rootpd_smp2p_value(uint32_t remote, const std::string &name, uint32_t *value);
/* The remote processor writes an entry (made when missing) and wakes the
 * image's waiter on it. */
void rootpd_smp2p_remote_write(uint32_t remote, const std::string &name, uint32_t value);
/* Spare interrupts raised so far, in order. */
std::vector<uint32_t> rootpd_smp2p_spare_ints(void);
