/*
 * The stand-in's own side of the Kora user library: what the process entry,
 * the root-domain driver stand-ins, the tools and the tests use to set up,
 * observe and steer the simulated RTOS.  Firmware folders never include it.
 *
 * On the target the runtime and the root domain do these things; here the
 * process's own main() (images/) and the tests call them.
 */
#pragma once

#include <cstdint>
#include <cstddef>
#include <string>
#include <vector>

#include "kora/kora.h"

namespace kora_sim {

/* ---- process set-up ---------------------------------------------------- */

/* Reserves the fixed address windows of the image (register windows stay
 * inaccessible, memory blocks inside them become read-write), before any
 * thread starts.  Idempotent; returns false when a window is taken. */
bool reserve_windows();
/* The memory service's page mappings (method 211) made so far, and the
 * last page's address; reset forgets them. */
uint32_t mem_page_maps(uint32_t *last = nullptr);
void mem_page_maps_reset();
/* The host memory behind the start of the window "HOST_MEMORY_WINDOW":
 * the host link maps its shared file there and says how many bytes (0
 * when it unmaps it).  The window's named region reports this size, not
 * the whole reservation: an address past it would fault. */
void set_host_memory_bytes(uint32_t bytes);
/* Sets the protection domain's id (default 2, or KORA_PROCESS_ID). */
void set_process_id(int pid);
/* The runtime's start: attach "DEFAULT_PHYSPOOL" and "WLAN_USER_POOL",
 * print "Entering main() ...", start the initial thread running fw_main and
 * return its thread id.  The caller's own thread keeps serving host signals
 * (see run_until_stopped). */
kora_thread_t start_image(int (*fw_main)(void));
/* Serves SIGTERM/SIGINT (exit 0, no record) and SIGUSR1 (calls inject() on
 * an image thread) until the process ends.  Never returns. */
[[noreturn]] void run_until_stopped(void (*inject)(void));
/* Called on SIGTERM/SIGINT just before the domain ends (the host link removes
 * its files); nullptr removes it. */
void set_stop_hook(void (*hook)(void));

/* ---- observation ------------------------------------------------------------- */

struct thread_info {
    kora_thread_t id;
    std::string name;
    int32_t priority;
    uint32_t stack_addr;
    uint32_t stack_size;
    bool live;
};
/* Every thread created so far, in creation order. */
std::vector<thread_info> threads();

/* The setting words of service KORA_SVC_TRACE_CFG and the calls it
 * served; os_service_reset puts both back to 0 (tests). */
void os_service_words(uint32_t out[KORA_SVC_WORDS], uint32_t *calls = nullptr);
void os_service_reset();

struct cache_op { uint32_t addr, size; int op; };
std::vector<cache_op> cache_log();
void cache_log_clear();
/* A shared-memory region mapped by kora_mem_shm_map: true with its address,
 * size and bus address; shm_reset unmaps them all (tests). */
bool shm_find(const char *name, uint32_t *vaddr, uint32_t *size, uint64_t *paddr);
void shm_reset();

std::vector<uint32_t> intr_ack_log();
void intr_ack_log_clear();

/* True when KORA_TRACE=1: the stand-ins print their events to stderr. */
bool trace_on();
/* Prints "kora: <text>" to stderr when tracing is on. */
void trace(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

/* ---- exit record ------------------------------------------------------------------ */

/* Written by kora_process_exit, kora_fatal_stop and the unhandled-exception
 * path to the file named by KORA_EXIT_RECORD (when set), then the process
 * ends with exit code EXIT_CODE_FATAL.  Layout, little-endian:
 *   0  u32 status word
 *   4  u32 kind (exit_kind)
 *   8  u32 n, the length of the crash record that follows
 *  12  n bytes: a copy of the crash record the error driver was given
 *  then the exit context, which the stand-in adds (offsets from its start):
 *   0  u32 magic "KXC1" (0x3143584B)
 *   4  u32 length of the context, this header (96 bytes) and the stack copy
 *   8  u32 load address: where the executable's first byte is mapped
 *  12  u32 source of the registers: 1 the exit call, 2 a fault's signal context
 *  16  i32 kora thread id (0: a thread the stand-in did not start)
 *  20  u32 host thread id
 *  24  16 bytes: the thread's name, zero-padded
 *  40  u32 x 10: eip, esp, ebp, eax, ebx, ecx, edx, esi, edi, eflags (the
 *      exit call fills only the first three: the caller's return address,
 *      stack and frame pointer)
 *  80  u32 fault signal (0: none), 84 u32 fault address
 *  88  u32 address of the stack copy's first byte, 92 u32 its length m
 *  96  m bytes: the thread's stack from its stack pointer upward (at most
 *      16 KiB, none when the thread's stack bounds are not known)
 */
constexpr uint32_t EXIT_CONTEXT_MAGIC = 0x3143584B;
constexpr size_t EXIT_CONTEXT_HEAD = 96;
enum exit_kind : uint32_t { EXIT_PROCESS = 1, EXIT_FATAL_STOP = 2, EXIT_EXCEPTION = 3 };
constexpr int EXIT_CODE_FATAL = 3;
/* The error driver names the crash record when the image opens it. */
void set_exit_dump(const void *record, size_t size);
/* Called with the finished exit record before the process ends (the host
 * link sends it on); nullptr removes the hook.  Runs on the exiting thread. */
void set_exit_hook(void (*hook)(const uint8_t *rec, size_t len));
/* Adds a hook that runs just before the domain ends, however it ends: a
 * stop by the root domain (after the stop hook), a process exit, a fatal
 * stop or an unhandled exception (after the exit hook).  The simulation's
 * own parts end what they started outside the process there (the chip
 * model's always-on core).  A hook may run inside a fault handler: it
 * takes no lock and allocates nothing.  At most END_HOOKS hooks; false
 * when they are taken. */
constexpr size_t END_HOOKS = 4;
bool add_end_hook(void (*hook)(void));

/* ---- exceptions -------------------------------------------------------------------- */

/* Reports an exception of the protection domain as the kernel would: the
 * thread in kora_exception_wait returns with cause and words.  Returns false
 * when no thread waits (the stand-in then ends the process itself). */
bool report_exception(int cause, const uint32_t words[KORA_EXCEPTION_WORDS]);

/* ---- KVI ----------------------------------------------------------------------------- */

/* The runner the image registered with the kernel for an error type (1..4,
 * generic handle method 0x8a), or 0. */
uint32_t err_runner(uint32_t type);
/* A KVI handle on a signal object, as a driver stand-in hands one out:
 * methods KORA_KVI_SIG_CLEAR (clear mask arg0), KORA_KVI_SIG_WAIT (wait for
 * any bit of mask arg0, returns the bits) and KORA_KVI_SIG_POLL (returns the
 * bits) work on it.  Returns the handle or KORA_EINVAL. */
int kvi_signal_handle(kora_signal_t *sig);
/* A KVI handle standing for a caller of another domain, as the kernel hands
 * one to a driver serving that caller: only the copy methods 82 and 83 work
 * on it (other methods: KORA_ENOTSUP).  Close it with kora_kvi_close. */
int kvi_domain_handle();
/* While method (82 or 83) is set, every copy of that method on any handle
 * fails with KORA_EFAILED and copies nothing; 0 turns the failure off. */
void set_kvi_copy_fail(uint32_t method);

/* ---- virtual clock ------------------------------------------------------------------ */

/* True when KORA_VIRTUAL_CLOCK=1 (or set_virtual_clock(true) before use). */
bool virtual_clock();
void set_virtual_clock(bool on);
/* Moves the virtual clock forward, firing timers and timed waits due. */
void advance_ticks(uint64_t ticks);
/* Waits until every thread made by kora_thread_create is blocked in a wait
 * of the stand-in's and no wake is on its way to one: the image has done
 * what it can until the clock moves or something from outside arrives.
 * True when it got there; false once the process has used busy_ns of
 * processor time meanwhile (an image that keeps working, as a transmitter
 * that never pauses), or after max_ns of real time.  An image the machine
 * leaves without the processor uses none, and is waited for. */
bool settle(uint64_t busy_ns, uint64_t max_ns);
/* A part of the simulation that delivers the image's input on the image's
 * clock (the air's timed frames) registers whether it holds such input due
 * by now and not yet delivered: settle waits for it as for a running
 * thread.  One predicate; nullptr takes it away.  It runs on the clock's
 * thread and may take the model's own lock. */
void set_settle_hold(bool (*due)(void));
/* A thread of the simulation's own that carries the image's work (a
 * hardware model block's worker: the air's delivery, a timer the model
 * keeps) counts in the settle as the image's threads do: running unless
 * blocked in a wait of the stand-in's (a signal wait, sim_wait), and a
 * wake on its way to it counts until it runs.  The creator calls
 * sim_thread_counted() before the thread starts (sim_thread_uncounted()
 * when it then does not start); the thread calls sim_thread_begin() first
 * thing and sim_thread_end() when it ends. */
void sim_thread_counted();
/* True once the image made its first thread (kora_thread_create): before
 * it, a settle sees no thread of the image although its start-up still
 * runs, so the host link's clock waits for it before its first step. */
bool image_threads_started();
void sim_thread_uncounted();
void sim_thread_begin();
void sim_thread_end();
/* Sleeps while *word == expected, at most rel_ns of real time (< 0: no
 * limit); a counted thread counts as blocked meanwhile.  Returns 0 when
 * woken, when the word differs or spuriously, and -ETIMEDOUT after rel_ns
 * (the caller re-checks its condition). */
int sim_wait(volatile uint32_t *word, uint32_t expected, int64_t rel_ns);
/* Wakes at most n threads sleeping in sim_wait on word; each woken one
 * counts as in flight until it runs.  Returns how many it woke. */
int sim_wake(volatile uint32_t *word, int n);
/* A part of the simulation that delivers input on the image's clock also
 * registers when its next such input falls due: true with the counter's
 * tick in *tick, false when it holds none.  A clock step that reaches past
 * that tick moves to it first and settles there, so that the input reaches
 * the image before what falls due later in the step (the image's own
 * timers) runs.  One function; nullptr takes it away.  It runs on the
 * clock's thread and may take the model's own lock. */
void set_next_input(bool (*next)(uint64_t *tick));
/* The registered function's answer; false when none is registered. */
bool next_input(uint64_t *tick);
/* The image's next time of its own on the virtual clock: the earliest
 * deadline of its RTOS timers and timed waits.  True with the tick; false
 * when nothing of the image waits for the clock. */
bool next_deadline(uint64_t *tick);
/* Moves the virtual clock forward by ticks as the clock's host steps it:
 * leg by leg, stopping at each time inside the step that something
 * falls due (next_deadline, next_input) and settling there
 * (settle(busy_ns, max_ns)), and settling at the step's end; so the image
 * meets its timers and its input each at its own time and in their
 * order, as on a clock that runs.  busy_ns and max_ns bound the whole
 * step; each leg's settle still gets a little of both.  After a leg whose
 * settle gave up, the next leg moves the clock no further than the
 * processor time the image used in that settle: a thread still at work
 * sees the clock move at the pace of its work, never by the rest of a long
 * step at once.  A step of many legs (a fast periodic timer) makes its
 * legs longer, so nothing falls due later than a 4096th of the step.  A
 * step of no ticks moves nothing and settles once: what the image was
 * given before it is worked through. */
void step(uint64_t ticks, uint64_t busy_ns, uint64_t max_ns);
/* Lock-step with the clock's host (KORA_LOCKSTEP=1, read once; tests set
 * it): on the virtual clock an interrupt that a thread made by
 * kora_thread_create raises is marked at once but delivered only once
 * that thread stops running (waits, busy-waits, leaves the image for a
 * driver's method, or ends), so that the writer of a register whose
 * hardware answers at once always gets as far as it can before the
 * interrupt's thread runs. */
void set_lockstep(bool on);
/* How many settles ended after their max_ns, since the process began. */
uint64_t settles_timed_out();
/* True once the running counter is read through the time-stamp counter
 * (calibrated half a second after its first read); false before, and
 * when the time-stamp counter proved unsteady and the monotonic clock
 * serves every read. */
bool clock_calibrated();

/* ---- bus map --------------------------------------------------------------------- */

/* The image address of the bus range [bus, bus + len): true when the range
 * that holds bus, and the one that holds its last byte, translate it as one
 * run (len 0 counts as 1). */
bool bus_to_virt(uint64_t bus, uint32_t len, uint32_t *vaddr);
/* Removes every range of the bus map (tests). */
void bus_map_reset();

/* ---- named physical regions (kora_mem_region_map_fixed) ----------------- */

/* A physical region of the root domain that the image may map by name.  A
 * memory region lives in the file fd from file_offset on (the file stays
 * open for the process's life); a register region (fd -1) is served by its
 * owner, which on_map tells where a part of it was mapped: bytes of the
 * region from offset on, at va; and, with bytes 0, that the mapping at va
 * is gone (fixed_map_reset).  A memory region with a physical address
 * (phys, not 0) is the simulated physical memory from phys on: its
 * mappings translate to physical addresses (kora_mem_mapping_query) and
 * phys_read reads it.
 *
 * The stand-in itself provides "USER_PD_HEAP", the protection domains'
 * temporary heaps: 0x90000 bytes of memory at physical address
 * USER_PD_HEAP_PHYS, 0x30000 bytes for each of the domains 3, 4 and 5 in
 * turn. */
struct phys_region {
    std::string name;
    uint32_t size;
    int fd;
    uint64_t file_offset;
    void (*on_map)(uint32_t va, uint32_t bytes, uint64_t offset, void *ctx);
    void *ctx;
    uint64_t phys;
};
constexpr uint64_t USER_PD_HEAP_PHYS = 0x4BD60000u;
constexpr uint32_t USER_PD_HEAP_SIZE = 0x90000u;
/* Adds the region, or replaces the one of the same name. */
void phys_region_add(const phys_region &region);
/* One mapping made by kora_mem_region_map_fixed. */
struct fixed_mapping {
    std::string name;
    uint32_t va, bytes, attr, perm;
    uint64_t offset;
};
std::vector<fixed_mapping> fixed_mappings();
/* The latest mapping of the region called name: true and *out. */
bool fixed_mapping_find(const char *name, fixed_mapping *out);
/* The next kora_mem_region_map_fixed of name maps nothing and answers
 * addr (a test's view of a kernel that placed the region elsewhere). */
void fixed_map_answer_next(const char *name, uint32_t addr);
/* Reserves [va, va + bytes) inaccessible for later fixed mappings, so that
 * nothing else of the process lands there first (the process entry, before
 * any thread).  False when the range is taken. */
bool fixed_map_reserve(uint32_t va, uint32_t bytes);
/* Unmaps every fixed mapping (tests); reservations return to reserved. */
void fixed_map_reset();
/* Copies len bytes of simulated physical memory from pa: true when the
 * whole range lies in one memory region that has a physical address. */
bool phys_read(uint64_t pa, uint32_t len, void *out);

/* ---- interrupts -------------------------------------------------------------------- */

/* Raises interrupt n from outside the image (the hardware model's side). */
void raise_interrupt(uint32_t intr);
/* Pulses interrupt n from outside the image: delivered once, whatever its
 * trigger, and never held raised.  False for n out of range. */
bool pulse_interrupt(uint32_t intr);
/* How many signal objects user domains announced for interrupts so far. */
uint64_t intr_signal_announces();
/* The signal bits a registered interrupt is bound to (0: not registered),
 * and the thread that registered it. */
uint32_t intr_bound_mask(uint32_t intr, kora_thread_t *owner = nullptr);

}  // namespace kora_sim
