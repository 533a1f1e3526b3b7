// The copy of the log view on standard output. Standard output may be a pipe
// that nobody reads, so the echo never blocks its caller: a writer thread of
// its own drains a bounded buffer (1 MiB); what does not fit while the output
// is blocked is dropped and counted in a note.
#pragma once

#include <string>

void INT_StdoutEchoWrite(std::string bytes);
// Waits, at most timeout_ms, until everything written so far is out.
void INT_StdoutEchoFlush(unsigned timeout_ms);
