#pragma once

// For standard streams that a parent left in non-blocking mode, where EAGAIN means "not yet".

// Whether a read or write that failed with `error` should be tried again: after an interrupt,
// at once; when the stream was not ready, after sleeping in poll(2) until it is, so the wait
// costs no CPU. `events` is POLLIN or POLLOUT.
bool shouldRetry(int fd, short events, int error);
