/* FW_SRC_NAME is the name of the file being compiled, without folder or
 * extension: the name that fatal and assertion records keep.  It comes from
 * the file itself (__FILE_NAME__, cut at its last dot at compile time), so
 * a unit that compiles several files together names each file's records
 * after that file; the build undoes a file's own #define FW_SRC_NAME before
 * the next file of its unit.  It is the address of a constant string, not
 * a string literal: it does not concatenate with another literal. */
#pragma once
#include <stddef.h>

template <size_t N>
struct fw_src_stem {
    char text[N]{};
    consteval fw_src_stem(const char (&name)[N])
    {
        size_t end = N - 1;
        for (size_t i = 0; i + 1 < N; ++i)
            if (name[i] == '.')
                end = i;
        for (size_t i = 0; i < end; ++i)
            text[i] = name[i];
    }
};
/* One constant per name, shared by every unit that names it. */
template <fw_src_stem S>
inline constexpr auto fw_src_name_v = S;

#define FW_SRC_OF_FILE (fw_src_name_v<__FILE_NAME__>.text)
#ifndef FW_SRC_NAME
#define FW_SRC_NAME FW_SRC_OF_FILE
#endif
