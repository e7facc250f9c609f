#pragma once
// Resumable routines: C++20 coroutines owned by a component and stepped by the engine.
//
//   Routine Fade() { co_await WaitSeconds{1}; panel->SetActive(false); }
//   StartRoutine(Fade());
//
// A routine runs at once up to its first wait. NextFrame, WaitSeconds, WaitRealSeconds,
// WaitUntil and async operations resume after Update, before LateUpdate; EndOfFrame resumes
// after rendering. Awaiting another Routine runs it to its end as a step of this one.
// A routine stops when its owner is destroyed; its frame (and its locals) are destroyed then.
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kavrel {

namespace detail {
struct RoutineTask;
}

// Shared state of something that finishes later: a scene or resource load, a web request.
class AsyncState {
  public:
    virtual ~AsyncState() = default;
    float progress = 0.0f;
    bool done = false;
    std::string error;  // empty when it went well
    // Scene loads hold at 0.9 until this is true.
    bool allowActivation = true;
};

class AsyncOperation {
  public:
    AsyncOperation() = default;
    explicit AsyncOperation(std::shared_ptr<AsyncState> s) : state_(std::move(s)) {}
    float progress() const { return state_ ? state_->progress : 1.0f; }
    bool isDone() const { return !state_ || state_->done; }
    const std::string& error() const;
    bool allowSceneActivation() const { return state_ && state_->allowActivation; }
    void setAllowSceneActivation(bool on) {
        if (state_) state_->allowActivation = on;
    }
    bool valid() const { return state_ != nullptr; }
    const std::shared_ptr<AsyncState>& state() const { return state_; }

  private:
    std::shared_ptr<AsyncState> state_;
};

class Routine {
  public:
    struct promise_type {
        detail::RoutineTask* task = nullptr;
        std::coroutine_handle<> continuation;  // the routine awaiting this one, if any
        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept;
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(o.h_) { o.h_ = {}; }
    Routine& operator=(Routine&& o) noexcept;
    Routine(const Routine&) = delete;
    ~Routine();

    // Awaiting a routine from another routine.
    bool await_ready() const noexcept { return !h_ || h_.done(); }
    std::coroutine_handle<> await_suspend(Handle awaiting);
    void await_resume() const noexcept {}

    Handle release() {
        auto h = h_;
        h_ = {};
        return h;
    }
    bool valid() const { return static_cast<bool>(h_); }

  private:
    Handle h_;
};

struct RoutineHandle {
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    bool operator==(const RoutineHandle&) const = default;
};
// True while the routine behind the handle has neither finished nor been stopped.
bool IsRunning(RoutineHandle h);

namespace detail {
enum class WaitKind { None, NextFrame, EndOfFrame, ScaledTime, RealTime, Condition, Async };
void SuspendOn(Routine::Handle h, WaitKind kind, double seconds, std::function<bool()> cond,
               std::shared_ptr<AsyncState> op);
}  // namespace detail

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const {
        detail::SuspendOn(h, detail::WaitKind::NextFrame, 0, {}, {});
    }
    void await_resume() const noexcept {}
};
struct EndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const {
        detail::SuspendOn(h, detail::WaitKind::EndOfFrame, 0, {}, {});
    }
    void await_resume() const noexcept {}
};
// Scaled game time: time scale 0 holds it.
struct WaitSeconds {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const {
        detail::SuspendOn(h, detail::WaitKind::ScaledTime, seconds, {}, {});
    }
    void await_resume() const noexcept {}
};
struct WaitRealSeconds {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const {
        detail::SuspendOn(h, detail::WaitKind::RealTime, seconds, {}, {});
    }
    void await_resume() const noexcept {}
};
// Checked once a frame from the next frame on.
struct WaitUntil {
    std::function<bool()> condition;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const {
        detail::SuspendOn(h, detail::WaitKind::Condition, 0, condition, {});
    }
    void await_resume() const noexcept {}
};

// `co_await op;` waits until an async operation is done.
inline auto operator co_await(const AsyncOperation& op) {
    struct Awaiter {
        std::shared_ptr<AsyncState> s;
        bool await_ready() const noexcept { return !s || s->done; }
        void await_suspend(Routine::Handle h) const {
            detail::SuspendOn(h, detail::WaitKind::Async, 0, {}, s);
        }
        void await_resume() const noexcept {}
    };
    return Awaiter{op.state()};
}

}  // namespace kavrel
