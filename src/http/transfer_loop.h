// Several works taking turns on one thread, each as a fiber, with their requests on one curl
// multi handle: a work whose request waits on the network lets the others run, and one wait for
// the network (one poll over every transfer) serves them all. A run's five workers are five
// works of one loop: they make their requests, log their lines and write their files as
// threads of their own would, without a switch of threads for each answer.
//
//   RunOnTransferLoop({[&] { Work(1); }, [&] { Work(2); }});   // returns when both have ended
//
// Inside a work, CurlHttpClient (and so FetchPage, PlainDownload, SimpleGet) waits for its
// transfer by letting the other works run; a work waits for anything else with
// WaitOnTransferLoop, never by blocking the thread (that would hold every work of the loop).
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace kestrune {

// Runs every work on the calling thread until each has returned; false, with none of them run,
// when the fibers cannot be made. An exception leaving a work ends the program, as on a thread.
bool RunOnTransferLoop(std::vector<std::function<void()>> works);

// True inside a work of a transfer loop.
bool OnTransferLoop();

// Inside a work: starts another work on the same loop, which the loop's end waits for too;
// false (nothing started) outside a loop or when its fiber cannot be made.
bool StartOnTransferLoop(std::function<void()> work);

// Inside a work: lets the other works run until ready() is true. ready is asked on the loop's
// thread after every turn of the works (so at once when another work has made it true) and at
// least every 25 ms (for what other threads change), and once more by the work itself before
// the wait returns; it takes any lock it needs itself.
void WaitOnTransferLoop(const std::function<bool()>& ready);

// changed.wait(lock, ready) for any caller: inside a work the wait lets the loop run instead (the
// lock is let go meanwhile and ready asked under it), so a work never blocks the loop's thread.
// Either way ready() is true under the lock when it returns.
void WaitUnderLock(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                   const std::function<bool()>& ready);

namespace transfer_loop {

// For the HTTP client. The loop's multi handle (a CURLM*) inside a work, null outside one.
void* Multi();
// The number of the work running now (0..), -1 outside a loop.
int WorkNumber();
// Adds the easy handle (a CURL*) to the loop's multi handle and lets the other works run until
// its transfer ends, or until abandon() is true (asked between turns; abandoned is then set);
// the transfer's result (a CURLcode). The handle is removed again before it returns.
int Drive(void* easy, const std::function<bool()>& abandon, bool& abandoned);

}  // namespace transfer_loop
}  // namespace kestrune
