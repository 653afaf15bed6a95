#pragma once

// The logging interface every part of the system reports through, item
// modules included: a module receives a pointer to it and calls it directly,
// so the three operations and their order form a binary contract. Never
// reorder them or add a virtual function before them.
//
// There is no virtual destructor on purpose (it would add a slot to the
// table modules are built against); nobody deletes a logger through this
// interface, which the protected destructor enforces.

class QString;

class BasicLogger {
public:
    virtual void LogMessage(const QString &text) = 0;
    virtual void LogWarning(const QString &text) = 0;
    virtual void LogError(const QString &text) = 0;

protected:
    ~BasicLogger() = default;
};
