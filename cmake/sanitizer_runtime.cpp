// The sanitizer runtime's start in every executable of the sanitizer build
// and in every fuzz target: its default options and, where AddressSanitizer
// leaves the top gigabyte out of its view, an address space fitted to that
// view.  ASAN_OPTIONS given at run time still overrides the options.
//
// Built without any sanitizer instrumentation: the runtime asks for its
// default options while it starts, before it has mapped its shadow memory,
// and that is the hook this file uses.  CMake says what the executable
// carries: FW_SAN_ADDRESS (AddressSanitizer), FW_SAN_EMULATED (this machine
// runs the i386 executables through qemu's user-mode emulator) and
// FW_SAN_WINDOWS (the image's fixed windows are reserved in the process).
//
// Leaks.  LeakSanitizer looks for leaks at exit by stopping every thread with
// ptrace from a helper task that it starts with clone(CLONE_VM) but without
// CLONE_THREAD.  The emulator refuses such a clone (EINVAL), and the runtime
// then waits for ever for a helper that never started: every process would
// hang at its exit.  Under the emulator the leak check is therefore off.
//
// The top gigabyte.  AddressSanitizer keeps a shadow byte for every 8 bytes
// of the space it covers, at (address >> 3) + a fixed offset.  It covers the
// whole 4 GiB where a 64-bit kernel gives a 32-bit process all of it, and
// only the 3 GiB below 0xC0000000 where it believes that a kernel holds the
// top gigabyte: so under the emulator, which places the stack and libraries
// below 0x40000000 and reports an i686 machine, yet gives the process the
// whole 4 GiB.  Up there lies the "WLSX_BASE_ADDR" window and, once the
// emulator's search for free space has run down to 0 and wrapped around, any
// mapping.  An instrumented access up there reads its shadow from memory
// below 0x40000000 that the emulator gave to libraries, stacks and heap, and
// the runtime's range checks (memcpy, memset) call any such address a fault.
// So, when the runtime is about to leave the top gigabyte out, this file
// maps zero-filled memory where the instrumentation looks for the shadow of
// each window up there (all its bytes addressable, as on a 64-bit kernel; a
// register block still faults on the access itself) and reserves the rest of
// the top gigabyte inaccessible, so that nothing but the windows is ever
// placed there.  It does not mend the range checks: a memcpy or memset of
// more than 64 bytes of window memory up there is still called a fault.

#ifdef FW_SAN_ADDRESS
#include <sanitizer/asan_interface.h>
#include <sys/mman.h>
#include <sys/personality.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#ifdef FW_SAN_WINDOWS
#include "kora/kora_windows.h"
#endif

namespace {

constexpr uint32_t k_top_gb = 0xC0000000u;
constexpr uint32_t k_space_end = 0xFFFFF000u;
constexpr uint32_t k_page = 4096;

/* Maps [addr, addr + size) exactly, or nothing: an emulator that takes the
 * no-replace flag as a hint places a taken range elsewhere, which is undone.
 * System calls only: the C library's mmap may be the runtime's. */
bool map_exact(uint32_t addr, uint32_t size, int prot)
{
    long p =
        syscall(SYS_mmap2, addr, size, prot, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
    if (p == -1)
        return false;
    if (static_cast<uint32_t>(p) != addr) {
        syscall(SYS_munmap, p, size);
        return false;
    }
    return true;
}

/* Reserves what is free of [lo, hi): the whole range, or else each half. */
void reserve_free_parts(uint32_t lo, uint32_t hi)
{
    if (hi <= lo || map_exact(lo, hi - lo, PROT_NONE) || hi - lo <= k_page)
        return;
    uint32_t mid = lo + ((hi - lo) / 2 & ~(k_page - 1));
    reserve_free_parts(lo, mid);
    reserve_free_parts(mid, hi);
}

/* The runtime's own test: the top gigabyte is the kernel's unless something
 * writable is mapped up there (the stack is, on a 64-bit kernel) or the
 * machine, under the plain Linux personality, calls itself 64-bit. */
bool runtime_leaves_top_gb_out(void)
{
    if (reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) >= k_top_gb)
        return false;
    if ((syscall(SYS_personality, 0xFFFFFFFFu) & PER_MASK) != 0)
        return true;
    struct utsname u;
    if (syscall(SYS_uname, &u) != 0)
        return true;
    for (const char *m = u.machine; m[0] != '\0'; m++)
        if (m[0] == '6' && m[1] == '4')
            return false;
    return true;
}

#ifdef FW_SAN_WINDOWS
/* Zero-filled memory where the instrumentation looks for the window's
 * shadow. */
void map_shadow_of(const kora_windows::window &w)
{
    size_t scale = 0, offset = 0;
    __asan_get_shadow_mapping(&scale, &offset);
    uint32_t lo = static_cast<uint32_t>((w.base >> scale) + offset) & ~(k_page - 1);
    uint32_t hi = static_cast<uint32_t>(((w.base + (w.size - 1)) >> scale) + offset) | (k_page - 1);
    if (!map_exact(lo, hi + 1 - lo, PROT_READ | PROT_WRITE)) {
        static const char line[] = "sanitizer: the shadow of a window above 0xC0000000 is taken\n";
        syscall(SYS_write, 2, line, sizeof(line) - 1);
    }
}
#endif

void fit_top_gb(void)
{
    uint32_t from = k_top_gb;
#ifdef FW_SAN_WINDOWS
    /* The windows up there in ascending order of base (the table's is not). */
    const kora_windows::window *up[kora_windows::k_table_count];
    size_t n = 0;
    for (const kora_windows::window &w : kora_windows::k_table) {
        if (w.base < k_top_gb)
            continue;
        size_t j = n++;
        for (; j > 0 && up[j - 1]->base > w.base; j--)
            up[j] = up[j - 1];
        up[j] = &w;
    }
    for (size_t i = 0; i < n; i++) {
        map_shadow_of(*up[i]);
        reserve_free_parts(from, up[i]->base);
        from = up[i]->base + up[i]->size;
    }
#endif
    reserve_free_parts(from, k_space_end);
}

}  // namespace
#endif

extern "C" const char *__asan_default_options(void)
{
#ifdef FW_SAN_ADDRESS
    static bool fitted;
    if (!fitted) {
        fitted = true;
        if (runtime_leaves_top_gb_out())
            fit_top_gb();
    }
#endif
#ifdef FW_SAN_EMULATED
    return "detect_leaks=0";
#else
    return "";
#endif
}
