/*
 * The WLAN log call.
 *
 * WLAN_LOG(module, level, "format", args...) places the message descriptor
 * {format, argument count, source name, line} in the image's descriptor
 * table (the linker section "wlan_log_desc") at compile time and passes its
 * index, the packed code and up to nine word arguments to wlan_log_n, the
 * form of wlan_log() for that many words.  The
 * format must be a string literal.  The text is never formatted in the
 * image: the host decodes records through the table.
 *
 * Packed code: bits 0-3 argument count (at most 9), bits 4-8 level,
 * bits 9-15 module.
 */
#pragma once

#include <cstdint>
#include <array>
#include <tuple>
#include <type_traits>
#include "core/fw_src.h"

/* One row of the descriptor table, as the host decoder reads it from the
 * image: 16 bytes, little-endian {format, argument count, file, line}. */
struct wlan_log_desc {
    const char *fmt;
    uint16_t nargs;
    uint16_t module;     /* the records carry none: the host reads it here */
    const char *file;
    uint32_t line;
};
static_assert(sizeof(wlan_log_desc) == 16, "descriptor row is 16 bytes");

extern "C" const wlan_log_desc __start_wlan_log_desc[];
extern "C" const wlan_log_desc __stop_wlan_log_desc[];

#define WLAN_LOG_MAX_ARGS 9

/* Writes one record; args holds nargs words. */
void wlan_log(uint32_t desc_index, uint32_t code, const uint32_t *args, uint32_t nargs);
/* wlan_log for a code that counts n words and args that hold them (what
 * WLAN_LOG passes): wlan_log_n copies them with moves of a size known when
 * it is compiled.  Every call site pays for passing the three words, so on
 * 32-bit x86 they travel in registers. */
#if defined(__i386__)
#define WLAN_LOG_CALL __attribute__((regparm(3)))
#else
#define WLAN_LOG_CALL
#endif
typedef void (*wlan_log_fn_t)(uint32_t desc_index, uint32_t code, const uint32_t *args) WLAN_LOG_CALL;
/* X(n) for each count 0 to 9. */
#define WLAN_LOG_FOR_EACH_COUNT_(X) X(0) X(1) X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9)
#define WLAN_LOG_FN_DECL_(n) WLAN_LOG_CALL void wlan_log_##n(uint32_t desc_index, uint32_t code, const uint32_t *args);
#define WLAN_LOG_FN_NAME_(n) wlan_log_##n,
WLAN_LOG_FOR_EACH_COUNT_(WLAN_LOG_FN_DECL_)
/* wlan_log_fns[n] is the form for n words. */
inline constexpr wlan_log_fn_t wlan_log_fns[WLAN_LOG_MAX_ARGS + 1] = {WLAN_LOG_FOR_EACH_COUNT_(WLAN_LOG_FN_NAME_)};
#undef WLAN_LOG_FN_NAME_
#undef WLAN_LOG_FN_DECL_

template <uint32_t N>
inline __attribute__((always_inline)) void wlan_log_n(uint32_t desc_index, uint32_t code, const uint32_t *args)
{
    static_assert(N <= WLAN_LOG_MAX_ARGS, "at most nine log arguments");
    constexpr wlan_log_fn_t fn = wlan_log_fns[N];
    fn(desc_index, code, args);
}

inline constexpr uint32_t wlan_log_code(uint32_t module, uint32_t level, uint32_t nargs)
{
    return (nargs & 0xF) | ((level & 0x1F) << 4) | ((module & 0x7F) << 9);
}

template <typename T>
inline uint32_t wlan_log_word(T v)
{
    if constexpr (std::is_null_pointer_v<T>)
        return 0;
    else if constexpr (std::is_pointer_v<T>)
        return (uint32_t)(uintptr_t)v;
    else
        return (uint32_t)v;
}

/* Descriptor table helpers (the decoder and tests use them). */
inline uint32_t wlan_log_desc_count(void) { return (uint32_t)(__stop_wlan_log_desc - __start_wlan_log_desc); }
inline const wlan_log_desc *wlan_log_desc_at(uint32_t i) { return &__start_wlan_log_desc[i]; }

/* The row's index, from the distance in bytes (unsigned: a shift, where
 * the pointers' difference would be a signed division). */
inline uint32_t wlan_log_desc_index(const wlan_log_desc *d)
{
    return (uint32_t)((uintptr_t)d - (uintptr_t)__start_wlan_log_desc) / (uint32_t)sizeof(wlan_log_desc);
}

/* The argument words of one call; the count is the array's size. */
template <typename... T>
inline std::array<uint32_t, sizeof...(T)> wlan_log_pack(T... v)
{
    return {{wlan_log_word(v)...}};
}

/*
 * WLAN_LOG_DESC_(ptr, fmt, n, module) sets ptr to this call site's row of
 * the descriptor table (the module must be a constant: the row is built
 * at compile time).  A function-local static in the table's section would
 * do, but g++ cannot put one there from an inline function (the row lands
 * in a comdat group and conflicts with the rows of ordinary functions) nor
 * from a template (the section is silently dropped).  So with g++ the row is
 * emitted by the assembler straight into the section, and its address is
 * taken relative to the program counter, which holds in position-
 * independent and fixed-address builds alike.  The row's label is "1"
 * followed by the statement's unique number, so it never meets the "2"
 * that marks the program counter.  clang keeps the attribute in every
 * context.
 */
#if defined(__clang__)
#define WLAN_LOG_DESC_(ptr, fmt, n, module)                                                  \
    do {                                                                                     \
        static const wlan_log_desc wlan_log_row_                                             \
            __attribute__((section("wlan_log_desc"), used, aligned(4))) =                    \
                {fmt, (uint16_t)(n), (uint16_t)(module), FW_SRC_NAME, __LINE__};             \
        (ptr) = &wlan_log_row_;                                                              \
    } while (0)
#else
#define WLAN_LOG_DESC_(ptr, fmt, n, module)                                                  \
    __asm__(".pushsection wlan_log_desc,\"aw\"\n\t"                                          \
            ".balign 4\n"                                                                    \
            "1%=:\n\t"                                                                       \
            ".long %p1, %c2, %p3, %c4\n\t"                                                   \
            ".popsection\n\t"                                                                \
            "call 2f\n"                                                                      \
            "2:\n\t"                                                                         \
            "pop %0\n\t"                                                                     \
            "lea (1%=b - 2b)(%0), %0"                                                        \
            : "=r"(ptr)                                                                      \
            : "X"(fmt), "i"(((n) & 0xFFFFu) | ((uint32_t)(module) << 16)), "X"(FW_SRC_NAME),           \
              "i"(__LINE__))
#endif

/* The log modules' names by module id, for the host's decoder (wlanlog
 * reads the table out of the image's file); null for an id no module
 * uses. */
#define WLAN_LOG_MODULE_IDS 128u
extern const char *const wlan_log_module_names[WLAN_LOG_MODULE_IDS];

#define WLAN_LOG(module, level, fmt, ...)                                                                              \
    do {                                                                                                               \
        constexpr uint32_t wlan_log_n_ = std::tuple_size_v<decltype(wlan_log_pack(__VA_ARGS__))>;                      \
        static_assert(wlan_log_n_ <= WLAN_LOG_MAX_ARGS, "at most nine log arguments");                                 \
        const wlan_log_desc *wlan_log_d_;                                                                              \
        WLAN_LOG_DESC_(wlan_log_d_, fmt, wlan_log_n_, (module));                                                       \
        const auto wlan_log_args_ = wlan_log_pack(__VA_ARGS__);                                                        \
        wlan_log_n<wlan_log_n_>(                                                                                       \
            wlan_log_desc_index(wlan_log_d_), wlan_log_code((module), (level), wlan_log_n_), wlan_log_args_.data());   \
    } while (0)
