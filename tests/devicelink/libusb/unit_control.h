/*
 * Client for the emulated bus's control channel. Each request is one text line written to one pipe
 * and answered by one line read from the other, with both descriptors taken from
 * TARVOLINK_UNIT_CONTROL as "read,write". Byte strings travel as lowercase hex. The log and lines
 * answers come back as separated lists, which split and unhex turn into vectors. Requests go one
 * at a time, since each call waits for its own answer before returning.
 */
#pragma once
// The test's side of run_with_units.py: requests to the emulated USB bus over
// the two pipes the runner hands down in TARVOLINK_UNIT_CONTROL.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace tarvolink::link::testing {

class UnitControl {
public:
    UnitControl()
    {
        // An unset or malformed variable leaves both descriptors at -1, which available reports as
        // no bus.
        const char* fds = std::getenv("TARVOLINK_UNIT_CONTROL");
        if (fds == nullptr || std::sscanf(fds, "%d,%d", &readFd_, &writeFd_) != 2) {
            readFd_ = writeFd_ = -1;
        }
    }

    bool available() const { return readFd_ >= 0 && writeFd_ >= 0; }

    // Sends one request; returns the answer without the leading "ok " (or
    // the whole "error ..." line, which no test expects).
    std::string request(const std::string& line)
    {
        // Loops because write may take only part of the line; the newline marks the end of the
        // request.
        const std::string out = line + "\n";
        size_t sent = 0;
        while (sent < out.size()) {
            const ssize_t n = ::write(writeFd_, out.data() + sent, out.size() - sent);
            if (n <= 0) {
                return "error control pipe closed";
            }
            sent += static_cast<size_t>(n);
        }
        std::string answer;
        char c = 0;
        // Reads one byte at a time so nothing past the answer's newline is consumed; end of pipe
        // or a read error also stops the loop.
        while (::read(readFd_, &c, 1) == 1 && c != '\n') {
            answer.push_back(c);
        }
        // A bare ok means success with nothing to report, returned as the empty string the tests
        // compare against.
        if (answer == "ok") {
            return "";
        }
        if (answer.rfind("ok ", 0) == 0) {
            return answer.substr(3);
        }
        return answer.empty() ? "error no answer" : answer;
    }

    static std::string hex(std::string_view bytes)
    {
        // Empty bytes are sent as "-", so the request never has an empty field; unhex maps "-"
        // back to empty.
        if (bytes.empty()) {
            return "-";
        }
        static const char digits[] = "0123456789abcdef";
        std::string out;
        for (const char ch : bytes) {
            const auto b = static_cast<unsigned char>(ch);
            // High nibble then low: byte 0x0d becomes "0d".
            out.push_back(digits[b >> 4]);
            out.push_back(digits[b & 15]);
        }
        return out;
    }

    static std::string unhex(std::string_view text)
    {
        std::string out;
        if (text == "-") {
            return out;
        }
        // Two digits per byte; a trailing single digit is ignored.
        for (size_t i = 0; i + 1 < text.size(); i += 2) {
            out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
        }
        return out;
    }

    static std::vector<std::string> split(const std::string& text, char sep)
    {
        std::vector<std::string> parts;
        // An empty answer gives no parts, so an empty log compares as empty. Otherwise n
        // separators give n + 1 parts, empty ones included: "a;;b" gives a, an empty part, then b.
        if (text.empty()) {
            return parts;
        }
        size_t start = 0;
        for (;;) {
            const size_t end = text.find(sep, start);
            // On the last part end is npos, and substr takes the rest of the text.
            parts.push_back(text.substr(start, end - start));
            if (end == std::string::npos) {
                return parts;
            }
            start = end + 1;
        }
    }

    // Shorthands for the requests the tests use.
    std::string add(const std::string& name, int bus, int address, int vid, int pid, const std::string& options = "")
    {
        char ids[32];
        // The ids go out as four lowercase hex digits each: 0x1234, 0x5678 becomes "1234 5678".
        std::snprintf(ids, sizeof ids, "%04x %04x", vid, pid);
        return request("add " + name + " " + std::to_string(bus) + " " + std::to_string(address) + " " + ids +
                       (options.empty() ? "" : " " + options));
    }
    std::string script(const std::string& name, std::string_view command, std::string_view reply)
    {
        return request("script " + name + " " + hex(command) + " " + hex(reply));
    }
    std::string push(const std::string& name, std::string_view bytes)
    {
        return request("push " + name + " " + hex(bytes));
    }
    std::vector<std::string> log(const std::string& name) { return split(request("log " + name), ';'); }
    std::vector<std::string> lines(const std::string& name)
    {
        std::vector<std::string> out;
        // Each comma-separated entry is one received line in hex; a "-" entry becomes an empty
        // line.
        for (const std::string& h : split(request("lines " + name), ',')) {
            out.push_back(unhex(h));
        }
        return out;
    }

private:
    // Answers are read from here; requests are written to writeFd_.
    int readFd_ = -1;
    int writeFd_ = -1;
};

}  // namespace tarvolink::link::testing
