#pragma once
// Clang's thread-safety analysis, spelled once. Each macro marks which lock guards a member or
// which lock a function needs, so that the clang build (-Wthread-safety, see `make
// test-threads`) rejects an access made without it. Other compilers see nothing.
//
// Use them with ondrix::Mutex and ondrix::MutexLock (Mutex.h): std::mutex carries no
// capability in libstdc++, so the analysis could not follow it.

#if defined(__clang__)
#define ONDRIX_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define ONDRIX_THREAD_ANNOTATION(x)
#endif

// A type that is a lock.
#define ONDRIX_CAPABILITY(name) ONDRIX_THREAD_ANNOTATION(capability(name))
// A type whose objects hold a lock for their lifetime (or until they unlock it).
#define ONDRIX_SCOPED_CAPABILITY ONDRIX_THREAD_ANNOTATION(scoped_lockable)
// A member read and written only while `lock` is held.
#define ONDRIX_GUARDED_BY(lock) ONDRIX_THREAD_ANNOTATION(guarded_by(lock))
// A pointer member whose target is read and written only while `lock` is held.
#define ONDRIX_PT_GUARDED_BY(lock) ONDRIX_THREAD_ANNOTATION(pt_guarded_by(lock))
// A function the caller must call with the locks held (the "...Locked" functions).
#define ONDRIX_REQUIRES(...) ONDRIX_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
// A function the caller must call without the locks: it takes them itself.
#define ONDRIX_EXCLUDES(...) ONDRIX_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
// A function that takes or releases a lock and keeps that state past its return.
#define ONDRIX_ACQUIRE(...) ONDRIX_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define ONDRIX_RELEASE(...) ONDRIX_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define ONDRIX_TRY_ACQUIRE(...) ONDRIX_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
// Tells the analysis that the lock is held here, for code it cannot follow (a callback run by
// a function that is documented to hold the lock).
#define ONDRIX_ASSERT_CAPABILITY(lock) ONDRIX_THREAD_ANNOTATION(assert_capability(lock))
// A function that returns a reference to the lock itself.
#define ONDRIX_RETURN_CAPABILITY(lock) ONDRIX_THREAD_ANNOTATION(lock_returned(lock))
// Turns the analysis off for one function whose locking it cannot express; say why beside it.
#define ONDRIX_NO_THREAD_SAFETY_ANALYSIS ONDRIX_THREAD_ANNOTATION(no_thread_safety_analysis)
