#pragma once

// For the tests of the POSIX platform alone. Where poll cannot wait on a stream (macOS answers
// POLLNVAL for a terminal at once), the waits for a stream in non-blocking mode fall back to
// select. With `cannot` set, every poll of such a wait is taken as answering POLLNVAL, so that
// the fallback runs on systems whose poll works.
void pretendPollCannotWait(bool cannot);
