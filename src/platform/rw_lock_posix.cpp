#include "platform/rw_lock.h"

#include <pthread.h>
#include <system_error>

struct TRwLock::TImpl {
    pthread_rwlock_t Lock;
};

TRwLock::TRwLock() : FImpl(new TImpl) {
    pthread_rwlockattr_t attr;
    pthread_rwlockattr_init(&attr);
    // glibc's default (and std::shared_mutex) lets a stream of readers starve a writer.
    pthread_rwlockattr_setkind_np(&attr, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
    int rc = pthread_rwlock_init(&FImpl->Lock, &attr);
    pthread_rwlockattr_destroy(&attr);
    if (rc != 0) throw std::system_error(rc, std::generic_category(), "pthread_rwlock_init");
}

TRwLock::~TRwLock() {
    pthread_rwlock_destroy(&FImpl->Lock);
}
void TRwLock::BeginRead() {
    pthread_rwlock_rdlock(&FImpl->Lock);
}
void TRwLock::EndRead() {
    pthread_rwlock_unlock(&FImpl->Lock);
}
void TRwLock::BeginWrite() {
    pthread_rwlock_wrlock(&FImpl->Lock);
}
void TRwLock::EndWrite() {
    pthread_rwlock_unlock(&FImpl->Lock);
}
