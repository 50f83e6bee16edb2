// What wlanhost prints (see console.h).
#include "tools/wlanhost/console.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace wlanhost {

// Wrapping is settled once, here: --brief wraps even into a pipe, otherwise lines wrap when
// descriptor 1 is a terminal.
console::console(const options &o)
    : quiet_(o.quiet), brief_(o.brief), wrap_(o.brief || isatty(1) == 1), json_(o.json), raw_(o.raw)
{}

// A clock given to set_clock replaces the real one. Otherwise the steady clock is used, so setting
// the system time does not shift the stamps.
double console::seconds() const
{
    if (clock_)
        return clock_();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0_).count();
}

std::string console::stamp() const
{
    char b[32];
    snprintf(b, sizeof b, "[%9.6f] ", seconds());
    return name_.empty() ? std::string(b) : b + name_ + ": ";
}

/* Caller holds lock_.  One write per line, so that a line never mixes
 * with another process's output on the same terminal. */
void console::out(const std::string &line)
{
    // Nothing clears broken_, so after one failed write every later line is dropped here.
    if (broken_.load())
        return;
    std::string l = line + "\n";
    // The name becomes the object's first key: {"t":1} turns into {"image":"link0","t":1}, and {}
    // gets no comma after the name.
    if (json_ && !name_.empty() && l.size() > 2 && l[0] == '{')
        l.insert(1, "\"image\":\"" + name_ + "\"" + (l[1] == '}' ? "" : ","));
    const char *p = l.data();
    size_t n = l.size();
    // write may take part of the line, so p and n move on until the whole line is out.
    while (n > 0) {
        ssize_t w = ::write(1, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            broken_.store(true);
            return;
        }
        p += w;
        n -= (size_t)w;
    }
}

/* Caller holds lock_.  With wrap_, a long line's rest goes on lines
 * indented two blanks past the line's own indentation; a word longer than
 * a line is cut. */
void console::out_text(const std::string &stamp, const std::string &text)
{
    // The stamp counts towards the width; a line of exactly 160 columns still stays whole.
    if (!wrap_ || stamp.size() + text.size() <= WRAP_COLUMNS) {
        out(stamp + text);
        return;
    }
    const size_t lead = text.find_first_not_of(' ');
    // For a 12-column stamp and a detail line with 3 leading blanks, the continuation lines start
    // after 12 + 3 + 2 = 17 blanks.
    const std::string indent(stamp.size() + (lead == std::string::npos ? 0 : lead) + 2, ' ');
    // Unsigned arithmetic: the stamp, image name included, must stay shorter than WRAP_COLUMNS.
    const size_t first = WRAP_COLUMNS - stamp.size();
    size_t at = 0;
    bool head = true;
    while (at < text.size()) {
        const size_t room = head ? first : WRAP_COLUMNS - indent.size();
        size_t end = text.size();
        if (text.size() - at > room) {
            // A blank at exactly at + room counts as a break, because the piece before it is then
            // just room characters long.
            end = text.rfind(' ', at + room);
            if (end == std::string::npos || end <= at)
                end = at + room;
        }
        out((head ? stamp : indent) + text.substr(at, end - at));
        at = text.find_first_not_of(' ', end);
        if (at == std::string::npos)
            break;
        head = false;
    }
}

void console::note(const std::string &line)
{
    // The lock is taken before the stamp is read, so stamps run in the order the lines are
    // printed.
    std::lock_guard<std::mutex> g(lock_);
    if (json_)
        out(json_obj().real("t", seconds()).str("type", "note").str("text", line).text());
    else
        out_text(stamp(), line);
}

void console::message(const std::string &line, const std::vector<std::string> &details, json_obj j)
{
    emit(line, details, std::move(j), false);
}

void console::story(const std::string &line, const std::vector<std::string> &details, json_obj j)
{
    emit(line, details, std::move(j), true);
}

void console::emit(const std::string &line, const std::vector<std::string> &details, json_obj j, bool story)
{
    std::lock_guard<std::mutex> g(lock_);
    // JSON mode returns before the --quiet and --brief test, so those options hide text lines
    // only.
    if (json_) {
        json_obj o;
        o.real("t", seconds()).str("type", "message");
        o.merge(j).str("text", line);
        if (!details.empty())
            o.strs("detail", details);
        out(o.text());
        return;
    }
    if (quiet_ || (brief_ && !story))
        return;
    // One stamp serves the line and its details, which therefore show the same time.
    std::string s = stamp();
    out_text(s, line);
    for (const std::string &d : details)
        out_text(s, "   " + d);
}

void console::raw(const std::string &line)
{
    // Goes through out() and not out_text(), so hex lines are not wrapped.
    std::lock_guard<std::mutex> g(lock_);
    if (!json_)
        out(stamp() + line);
}

void console::image(bool err, const std::string &line)
{
    std::lock_guard<std::mutex> g(lock_);
    if (json_)
        out(json_obj()
                .real("t", seconds())
                .str("type", "image")
                .str("stream", err ? "stderr" : "stdout")
                .str("text", line)
                .text());
    else
        out_text(stamp(), (err ? "image (stderr): " : "image: ") + line);
}

void console::record(const std::string &line, json_obj j)
{
    std::lock_guard<std::mutex> g(lock_);
    if (json_)
        out(json_obj().real("t", seconds()).merge(j).text());
    else
        out_text(stamp(), line);
}

void console::failure(const std::string &line, json_obj j)
{
    std::lock_guard<std::mutex> g(lock_);
    if (json_)
        out(json_obj().real("t", seconds()).str("type", "failure").merge(j).text());
    // Bypasses out(), so the failure is still written when standard output is broken.
    std::string l = line + "\n";
    ssize_t w = ::write(2, l.data(), l.size());
    (void)w;
}

}  // namespace wlanhost
