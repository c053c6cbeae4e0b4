#pragma once
// `tarvolink-script dap`: a Debug Adapter Protocol server. A reader thread
// turns the input's bytes into messages and queues them; the calling thread
// runs the script as `run` does (ScriptSession, Simulation, the command
// line's steps) under a ScriptDebugger and serves the queue: between
// section runs, while a WAIT sleeps and while the run is paused. Responses
// and events are written from the calling thread only.

#include <cstddef>
#include <functional>
#include <ostream>

namespace tarvolink::script::dap {

// Fills `buffer` with up to `room` bytes of input; 0 once the input is
// closed. Called on the reader thread.
using ReadBytes = std::function<size_t(char* buffer, size_t room)>;

// A file descriptor's bytes (standard input, a pipe).
ReadBytes readFileDescriptor(int fd);

// What the session does with its reader thread when it ends: wait for the
// input to close (a test's pipe), or leave it blocked (standard input of a
// process about to exit).
enum class ReaderEnd { Join, Leave };

// Serves one debug session until `disconnect` or the end of the input.
// Returns the exit status of the run: 0, 1 after a script error (0 when
// nothing ran).
[[nodiscard]] int serveDebugSession(ReadBytes read, std::ostream& out, ReaderEnd readerEnd = ReaderEnd::Join);

}  // namespace tarvolink::script::dap
