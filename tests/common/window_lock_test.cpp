// Window lock: states, release by another thread, destruction through the
// interface, and exclusion between two threads.
#include "mem_mgr.h"
#include "window_lock.h"
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace {

// These tests drive the lock both through ILock, as the factory hands it out, and as a TWindowLock
// object. The lock is a plain state without an owning thread: whoever calls Unlock frees it, and
// IsLocked only reports. The later tests add threads to show that a second Lock waits and that
// guarded work does not overlap.
TEST(WindowLockTest, States) {
    std::unique_ptr<ILock> lock(NewWindowLock());
    EXPECT_FALSE(lock->IsLocked());
    lock->Lock();
    EXPECT_TRUE(lock->IsLocked());
    EXPECT_TRUE(lock->IsLocked());  // asking does not change it
    lock->Unlock();
    EXPECT_FALSE(lock->IsLocked());
    lock->Unlock();  // on a free lock: stays free
    EXPECT_FALSE(lock->IsLocked());
    lock->Lock();
    EXPECT_TRUE(lock->IsLocked());
    lock->Unlock();
}

TEST(WindowLockTest, FactoryAllocationIsNotTracked) {
    // The count is compared with its value on entry, since other code may already hold tracked
    // blocks.
    const int before = CurMemAllocationCount;
    ILock* lock = NewWindowLock();
    EXPECT_EQ(CurMemAllocationCount, before);
    delete lock;
    EXPECT_EQ(CurMemAllocationCount, before);
}

TEST(WindowLockTest, ReleasedByAnotherThreadCanBeTakenAgain) {
    TWindowLock lock;
    lock.Lock();
    // Joining at once makes sure the release is complete before the state is asked.
    std::thread([&] { lock.Unlock(); }).join();
    EXPECT_FALSE(lock.IsLocked());
    // The lock is taken on another thread so that a Lock that blocks shows up as a timeout in the
    // wait below.
    auto taken = std::async(std::launch::async, [&] { lock.Lock(); return lock.IsLocked(); });
    ASSERT_EQ(taken.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(taken.get());
    lock.Unlock();
}

TEST(WindowLockTest, DeletingThroughTheInterfaceRunsTheDestructor) {
    struct Probe : TWindowLock {
        explicit Probe(bool* flag) : destroyed(flag) {}
        ~Probe() override { *destroyed = true; }
        bool* destroyed;
    };
    bool destroyed = false;
    // Only the ILock pointer is kept, so Probe's destructor runs on delete only if the interface's
    // destructor is virtual.
    ILock* lock = new Probe(&destroyed);
    lock->Lock();  // the destructor does not look at the flag
    delete lock;
    EXPECT_TRUE(destroyed);
}

TEST(WindowLockTest, SecondLockerWaitsForUnlock) {
    TWindowLock lock;
    lock.Lock();
    std::atomic<bool> entered{false};
    std::thread second([&] {
        lock.Lock();
        entered = true;
        lock.Unlock();
    });
    // This gives the second thread time to reach Lock, which must hold it there; `entered` may
    // turn true only after the Unlock below.
    Sleep(200);
    EXPECT_FALSE(entered.load());
    lock.Unlock();
    second.join();
    EXPECT_TRUE(entered.load());
    EXPECT_FALSE(lock.IsLocked());
}

TEST(WindowLockTest, TwoThreadsExcludeEachOther) {
    std::unique_ptr<ILock> lock(NewWindowLock());
    const int kRounds = 100000;
    long counter = 0;             // guarded, deliberately not atomic
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    // Both threads spin on this until they exist, so that their rounds really run side by side.
    std::atomic<bool> go{false};
    auto work = [&] {
        while (!go.load()) {}
        for (int i = 0; i < kRounds; ++i) {
            lock->Lock();
            // fetch_add returns the old value: 0 when alone, 1 if the other thread is inside too.
            if (inside.fetch_add(1) != 0) ++overlaps;
            long v = counter;
            // Yielding between read and write invites a lost update: without exclusion both could
            // read 5 and both write 6, leaving the total below 200000.
            if (i % 64 == 0) std::this_thread::yield();
            counter = v + 1;
            // This must come before Unlock, or the next holder could still see 1 and count a false
            // overlap.
            inside.fetch_sub(1);
            lock->Unlock();
        }
    };
    std::thread a(work), b(work);
    go = true;
    a.join();
    b.join();
    EXPECT_EQ(counter, 2L * kRounds);
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_FALSE(lock->IsLocked());
}

}  // namespace
