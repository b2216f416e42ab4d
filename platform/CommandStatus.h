#pragma once

// How a command that waits ended; its result says this first, and what else
// it carries belongs to this one status.
enum class CommandStatus {
    Done,     // it did what it was asked
    Failed,   // it could not; the result says why
    Cancelled // Esc or the window's closing ended it
};
