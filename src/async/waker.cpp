/*
 * Resumes the suspended coroutine at most once; a waker that was never used destroys root_
 * instead.
 */
#include "async/task.h"

namespace vantile::async {

namespace detail {

Waker::~Waker()
{
    if (!used_)
        root_.destroy();
}

void Waker::resume()
{
    if (used_)
        return;
    used_ = true;
    suspended_.resume();
}

} // namespace detail

} // namespace vantile::async
