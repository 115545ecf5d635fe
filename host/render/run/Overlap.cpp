/*
 * Puts a frame source and a frame sink on threads of their own, each behind a ring of slots
 * guarded by one mutex and one condition variable that every state change notifies. ReadAhead's
 * thread fills the slot at head_+count_ while next() empties head_; WriteBehind is the mirror,
 * with write() or take() filling and its thread draining. A slot is touched outside the lock only
 * by the side that has claimed it and not yet counted it in, so pixel copies and inner I/O never
 * hold the mutex. The reading thread stops after End or Failed; the writing thread stops on a
 * write error, on discard, or once stopped and empty.
 */
#include "host/render/run/Overlap.h"

#include <utility>

namespace render {

ReadAhead::ReadAhead(std::unique_ptr<FrameSource> inner, size_t depth)
    : inner_(std::move(inner)), slots_(depth < 1 ? 1 : depth) {
    thread_ = std::thread([this] { run(); });
}

ReadAhead::~ReadAhead() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void ReadAhead::run() {
    for (;;) {
        Slot* slot = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // A full ring blocks the thread here until next() frees a slot.
            changed_.wait(lock, [this] { return stop_ || count_ < slots_.size(); });
            if (stop_) return;
            slot = &slots_[(head_ + count_) % slots_.size()];
        }
        // The slot is the thread's alone until it is counted in.
        slot->status = inner_->next(slot->image, slot->error);
        const bool last = slot->status == FrameStatus::End || slot->status == FrameStatus::Failed;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++count_;
        }
        changed_.notify_all();
        // After End or Failed the thread exits; that last slot keeps the status for next() to
        // return.
        if (last) return;
    }
}

FrameStatus ReadAhead::next(Image& frame, std::string& error) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Once End or Failed has been returned the thread is gone and no slot will fill again, so this
    // returns End instead of waiting forever.
    if (ended_) return FrameStatus::End;
    changed_.wait(lock, [this] { return count_ > 0; });
    Slot& slot = slots_[head_];
    const FrameStatus status = slot.status;
    if (status == FrameStatus::New) {
        // Swapping leaves the caller's old buffer in the slot for the thread to refill.
        std::swap(frame.rgba, slot.image.rgba);
        frame.width = slot.image.width;
        frame.height = slot.image.height;
        frame.premultiplied = slot.image.premultiplied;
        frame.layout = slot.image.layout;
        frame.colour = slot.image.colour;
    } else if (status == FrameStatus::Failed) {
        error = slot.error;
    }
    ended_ = status == FrameStatus::End || status == FrameStatus::Failed;
    head_ = (head_ + 1) % slots_.size();
    --count_;
    lock.unlock();
    changed_.notify_all();
    return status;
}

WriteBehind::WriteBehind(std::unique_ptr<FrameSink> inner, size_t depth)
    : inner_(std::move(inner)), slots_(depth < 1 ? 1 : depth) {
    thread_ = std::thread([this] { run(); });
}

WriteBehind::~WriteBehind() {
    stopThread();
}

void WriteBehind::stopThread() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void WriteBehind::run() {
    for (;;) {
        Image* frame = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return stop_ || count_ > 0; });
            // With stop set and frames still queued the thread keeps writing them; it quits at
            // once only when the ring is empty or discard asked to drop the queue.
            if (count_ == 0 || dropQueued_) return; // stopped, with nothing left to write
            frame = &slots_[head_];
        }
        std::string error;
        const bool ok = inner_->write(*frame, error);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            head_ = (head_ + 1) % slots_.size();
            --count_;
            // Only the first error is kept, and the thread exits after it, so any frames still
            // queued are never written.
            if (!ok && !failed_) {
                failed_ = true;
                error_ = error;
            }
        }
        changed_.notify_all();
        if (!ok) return;
    }
}

bool WriteBehind::waitForRoom(std::unique_lock<std::mutex>& lock, std::string& error) {
    // A failure also ends this wait, so callers do not block on a ring that the exited thread will
    // never drain.
    changed_.wait(lock, [this] { return failed_ || count_ < slots_.size(); });
    if (!failed_) return true;
    error = error_;
    return false;
}

bool WriteBehind::write(const Image& frame, std::string& error) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!waitForRoom(lock, error)) return false;
    Image& slot = slots_[(head_ + count_) % slots_.size()];
    // The slot is filled without the lock: it lies past head_+count_, so the thread cannot reach
    // it until count_ grows.
    lock.unlock();
    slot.width = frame.width;
    slot.height = frame.height;
    slot.premultiplied = frame.premultiplied;
    slot.layout = frame.layout;
    slot.colour = frame.colour;
    slot.rgba.assign(frame.rgba.begin(), frame.rgba.end());
    lock.lock();
    ++count_;
    lock.unlock();
    changed_.notify_all();
    return true;
}

bool WriteBehind::take(Image& frame, std::string& error) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!waitForRoom(lock, error)) return false;
    Image& slot = slots_[(head_ + count_) % slots_.size()];
    // Swapping the whole Image hands `frame` the slot's old buffer together with an earlier
    // frame's size and colour fields.
    std::swap(slot, frame);
    ++count_;
    lock.unlock();
    changed_.notify_all();
    return true;
}

bool WriteBehind::finish(std::string& error) {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Waits for the ring to drain before stopping the thread, so every accepted frame reaches
        // inner_ before its finish.
        changed_.wait(lock, [this] { return failed_ || count_ == 0; });
    }
    stopThread();
    // On a write error the inner sink is discarded rather than finished, and the first error is
    // reported.
    if (failed_) {
        error = error_;
        inner_->discard();
        return false;
    }
    return inner_->finish(error);
}

void WriteBehind::discard() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        dropQueued_ = true; // the frame being written completes; the rest is dropped
    }
    stopThread();
    inner_->discard();
}

} // namespace render
