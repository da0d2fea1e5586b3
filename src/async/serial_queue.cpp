/*
 * Runs queued jobs one at a time, in order, on a worker thread; enqueue and the worker share the
 * deque under the mutex.
 */
#include "async/serial_queue.h"

namespace vantile::async {

// worker_ is declared last, so the mutex, condition and deque exist before the thread starts.
SerialQueue::SerialQueue()
    : worker_([this] { loop(); })
{
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    worker_.join();
}

void SerialQueue::enqueue(std::function<void()> job)
{
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void SerialQueue::loop()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // Returns only once the queue is empty, so jobs queued before destruction still run.
            if (jobs_.empty())
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs outside the lock, so a job may enqueue more work.
        job();
    }
}

} // namespace vantile::async
