#pragma once

#include <functional>

// Keeps the event loop running until done() holds, or until timeoutMs have
// passed (a negative timeout waits for ever). done() is tested first, so a
// state that already holds passes without running any event; after that the
// time is tested only after events have run. Returns whether done() held.
bool runEventsUntil(const std::function<bool()>& done, int timeoutMs);
