// Writes a deterministic, realistic mail server log to standard output:
// journalviewer-loggen LINES [SEED]. Mostly "[time] (level) (component) message" lines,
// with a few that do not parse, some CR LF line ends and the odd blank line.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Deterministic pseudo-random source: each next() advances the state by a fixed step and scrambles
// the result with xor-shifts and multiplies, so one seed always gives the same sequence and
// therefore the same log.
struct Random {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Reduces one draw modulo n to give a value in [0, n); n must not be zero.
    unsigned below(unsigned n) { return unsigned(next() % n); }
    // The array's length N is taken from its type, so every entry of a list can be picked and
    // nothing else.
    template <typename T, std::size_t N> const T &pick(const T (&items)[N]) {
        return items[below(N)];
    }
};

const char *const kUsers[] = {"alice",   "bob",        "carol", "dave",  "erin",
                              "frank",   "grace",      "heidi", "ivan",  "judy",
                              "mallory", "oscar",      "peggy", "trent", "victor",
                              "walter",  "postmaster", "abuse", "info",  "sales"};
const char *const kDomains[] = {"example.org",       "example.net",  "mail.example.com",
                                "lists.example.org", "corp.example", "tarnwick.test"};
const char *const kComponents[] = {"smtp", "smtpd", "queue", "delivery", "pop3",
                                   "imap", "auth",  "spam",  "tls",      "dns"};
const char *const kStatuses[] = {"sent (250 2.0.0 Ok: queued)", "deferred (connection timed out)",
                                 "bounced (550 5.1.1 user unknown)", "sent (250 OK id=1rX)"};
const char *const kNotices[] = {"Tarnwick mail server starting (version 2.4.1)", "-- MARK --",
                                "  -- [rotated] log continues", "configuration reloaded",
                                "[unterminated bracket at start"};

// Maps a roll in 0..99 to a level: 68 info, 15 debug, 6 notice, 8 warning and 3 error in a
// hundred; roll 83, for example, fails the first two tests and gives notice.
const char *levelFor(unsigned roll) {
    if (roll < 68)
        return "info";
    if (roll < 83)
        return "debug";
    if (roll < 89)
        return "notice";
    if (roll < 97)
        return "warning";
    return "error";
}

void address(Random &r, std::string &out) {
    out += r.pick(kUsers);
    out += std::to_string(r.below(100));
    out += '@';
    out += r.pick(kDomains);
}

// Ten upper-case hex digits, one draw each.
void messageId(Random &r, std::string &out) {
    static const char hex[] = "0123456789ABCDEF";
    for (int i = 0; i < 10; ++i)
        out += hex[r.below(16)];
}

// The text depends on the component; every branch draws in a fixed order, so the output for a seed
// stays the same.
void message(Random &r, const std::string &component, std::string &out) {
    if (component == "pop3" || component == "imap" || component == "auth") {
        out += r.below(5) == 0 ? "login failed for " : "user logged in: ";
        address(r, out);
        out += " from 192.0.2.";
        out += std::to_string(r.below(255));
        if (r.below(5) == 0)
            out += " (no such mailbox)";
        return;
    }
    if (component == "spam") {
        out += "message <";
        messageId(r, out);
        out += "> scored ";
        out += std::to_string(r.below(20));
        out += ".";
        out += std::to_string(r.below(10));
        out += r.below(4) == 0 ? " rejected as spam" : " accepted";
        return;
    }
    if (component == "dns" || component == "tls") {
        out += component == "dns" ? "lookup of MX for " : "TLS handshake with mx.";
        out += r.pick(kDomains);
        out += r.below(10) == 0 ? " failed: timeout" : " ok";
        return;
    }
    // The remaining components (smtp, smtpd, queue, delivery) get a delivery record.
    out += "<";
    messageId(r, out);
    out += "> from=<";
    address(r, out);
    out += "> to=<";
    address(r, out);
    out += "> size=";
    out += std::to_string(200 + r.below(90000));
    out += " status=";
    out += r.pick(kStatuses);
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: journalviewer-loggen LINES [SEED]\n");
        return 2;
    }
    const unsigned long long lines = std::strtoull(argv[1], nullptr, 10);
    // Without a seed the sequence starts from state 1.
    Random r{argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1};
    std::string out;
    out.reserve(1 << 20);
    unsigned long long seconds = 0;
    for (unsigned long long i = 0; i < lines; ++i) {
        // Time moves on 0 to 2 seconds per line, even for notice and blank lines.
        seconds += r.below(3);
        // About one line in 400 is a notice, often not in the parsed form; only the other lines
        // draw for a blank line.
        if (r.below(400) == 0) {
            out += r.pick(kNotices);
        } else if (r.below(1000) == 0) {
            // blank line: nothing
        } else {
            char stamp[64];
            const unsigned long long s = seconds;
            // Day, hour, minute and second come from the running seconds: s = 90061 gives day 2,
            // 01:01:01.
            std::snprintf(stamp, sizeof stamp, "[2024-03-%02llu %02llu:%02llu:%02llu.%03u] ",
                          1 + (s / 86400) % 28, (s / 3600) % 24, (s / 60) % 60, s % 60,
                          r.below(1000));
            out += stamp;
            out += '(';
            out += levelFor(r.below(100));
            out += ") (";
            // Copied into a string so that message() can compare it with ==.
            const std::string component = r.pick(kComponents);
            out += component;
            out += ") ";
            message(r, component, out);
        }
        // About one line in 50, blank and notice lines included, ends in CR LF.
        if (r.below(50) == 0)
            out += '\r';
        out += '\n';
        // Writes out the buffer once it gets near the megabyte reserved above, so it stays within
        // that size as long as no line reaches 512 bytes.
        if (out.size() > (1u << 20) - 512) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    // The exit status is 1 when flushing standard output fails.
    return std::fflush(stdout) == 0 ? 0 : 1;
}
