#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

// One thread kept for the whole process to take half of a paint's work:
// starting a thread per paint would cost more than it saves, not least
// the fresh memory a new thread's heap takes. One paint at a time uses it;
// a paint that finds it busy does both halves itself.
class LayoutPaintThread {
public:
    static LayoutPaintThread &Instance()
    {
        // Never destroyed: the thread waits on it until the process ends.
        static LayoutPaintThread *instance = new LayoutPaintThread;
        return *instance;
    }

    // Runs `task` on the second thread while the caller runs `own`;
    // returns when both are done.
    void Run(const std::function<void()> &task, const std::function<void()> &own)
    {
        if (!Begin(task)) {
            task();
            own();
            return;
        }
        // The task refers to the caller's frame: wait for it even when
        // the caller's own part fails.
        std::exception_ptr failure;
        try {
            own();
        } catch (...) {
            failure = std::current_exception();
        }
        Wait();
        if (failure)
            std::rethrow_exception(failure);
    }

    // Starts `task` on the second thread and returns at once; false, with
    // nothing started, when the thread is busy or cannot be had. Every
    // task begun is waited for with Wait, and lives until then.
    bool Begin(const std::function<void()> &task) { return Start() && Take(task); }

    void Wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        done.wait(lock, [this] { return !pending; });
        busy = false;
    }

private:
    bool Start()
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (started)
            return running;
        started = true;
        try {
            std::thread([this] { Serve(); }).detach();
            running = true;
        } catch (...) {
            running = false;
        }
        return running;
    }

    bool Take(const std::function<void()> &task)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (busy)
            return false;
        busy = true;
        pending = &task;
        wake.notify_one();
        return true;
    }

    void Serve()
    {
#ifdef __linux__
        // Background work: gives way to the window's thread when both want
        // the same core, whichever thread first asked for this one.
        setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
#endif
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return pending != nullptr; });
            const std::function<void()> *task = pending;
            lock.unlock();
            try {
                (*task)();
            } catch (...) {
                // Only memory can run out here; the paint then lacks part
                // of its picture, which is all that can be done on this
                // thread.
            }
            lock.lock();
            pending = nullptr;
            done.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    const std::function<void()> *pending = nullptr;
    bool busy = false;
    bool started = false;
    bool running = false;
};
