// Routine scheduling: each started routine is a task whose innermost awaited routine (the leaf)
// is resumed when what it waits for has happened.
#include "platform/core/Routine.hpp"

#include <exception>

#include "platform/core/Log.hpp"
#include "platform/core/Object.hpp"
#include "platform/core/detail/EngineImpl.hpp"

namespace kavrel {

const std::string& AsyncOperation::error() const {
    static const std::string none;
    return state_ ? state_->error : none;
}

Routine& Routine::operator=(Routine&& o) noexcept {
    if (this != &o) {
        if (h_) h_.destroy();
        h_ = o.h_;
        o.h_ = {};
    }
    return *this;
}

Routine::~Routine() {
    if (h_) h_.destroy();
}

std::coroutine_handle<> Routine::await_suspend(Handle awaiting) {
    auto& p = h_.promise();
    p.task = awaiting.promise().task;
    p.continuation = awaiting;
    if (p.task) p.task->leaf = h_;
    return h_;
}

std::coroutine_handle<> Routine::promise_type::FinalAwaiter::await_suspend(
    std::coroutine_handle<promise_type> h) noexcept {
    auto& p = h.promise();
    if (p.task && p.task->stopped) return std::noop_coroutine();
    if (p.continuation) {
        if (p.task) p.task->leaf = p.continuation;
        return p.continuation;
    }
    if (p.task) p.task->finished = true;
    return std::noop_coroutine();
}

void Routine::promise_type::unhandled_exception() {
    try {
        throw;
    } catch (const std::exception& e) {
        Log::Exception(std::string("Routine stopped: ") + e.what());
    } catch (...) {
        Log::Exception("Routine stopped: unknown exception");
    }
    if (task) task->stopped = true;
}

void detail::SuspendOn(Routine::Handle h, WaitKind kind, double seconds, std::function<bool()> cond,
                       std::shared_ptr<AsyncState> op) {
    auto* t = h.promise().task;
    auto* impl = CurrentImpl();
    if (!t || !impl) return;  // a routine nobody started never resumes
    t->leaf = h;
    t->kind = kind;
    t->frame = impl->frame;
    t->eofSerial = impl->eofSerial;
    t->cond = std::move(cond);
    t->op = std::move(op);
    if (kind == WaitKind::ScaledTime) t->until = impl->time + seconds;
    if (kind == WaitKind::RealTime) t->until = impl->unscaledTime + seconds;
}

void Engine::Impl::ResumeRoutines(bool endOfFrame) {
    if (endOfFrame) {
        ++eofSerial;
        inEndOfFrame = true;
    }
    for (size_t i = 0; i < tasks.size(); ++i) {
        detail::RoutineTask* t = tasks[i].get();
        if (t->finished || t->stopped || t->running) continue;
        if (!t->ownerLife->alive) {
            t->stopped = true;
            continue;
        }
        bool ready = false;
        using detail::WaitKind;
        switch (t->kind) {
            case WaitKind::None:
                break;
            case WaitKind::NextFrame:
                ready = !endOfFrame && frame > t->frame;
                break;
            case WaitKind::EndOfFrame:
                ready = endOfFrame && eofSerial > t->eofSerial;
                break;
            case WaitKind::ScaledTime:
                ready = !endOfFrame && frame > t->frame && time + 1e-9 >= t->until;
                break;
            case WaitKind::RealTime:
                ready = !endOfFrame && frame > t->frame && unscaledTime + 1e-9 >= t->until;
                break;
            case WaitKind::Condition:
                if (!endOfFrame && frame > t->frame) {
                    try {
                        ready = !t->cond || t->cond();
                    } catch (const std::exception& e) {
                        Log::Exception(std::string("Routine condition failed: ") + e.what());
                        t->stopped = true;
                    }
                }
                break;
            case WaitKind::Async:
                ready = !endOfFrame && (!t->op || t->op->done);
                break;
        }
        if (!ready) continue;
        // A routine at the end of the frame runs after the drawing: what it changes was not drawn.
        if (endOfFrame) renderFront.Invalidate();
        t->kind = WaitKind::None;
        t->cond = nullptr;
        t->op = nullptr;
        t->running = true;
        t->leaf.resume();
        t->running = false;
    }
    if (endOfFrame) inEndOfFrame = false;
    CleanupTasks();
}

void Engine::Impl::CleanupTasks() {
    std::vector<std::unique_ptr<detail::RoutineTask>> dead;
    for (auto& t : tasks)
        if ((t->finished || t->stopped) && !t->running) dead.push_back(std::move(t));
    std::erase_if(tasks, [](auto& t) { return !t; });
    for (auto& t : dead)
        if (t->root) t->root.destroy();
}

void Engine::Impl::StopRoutinesOf(const Component& c) {
    for (auto& t : tasks)
        if (t->owner == &c) t->stopped = true;
}

void Engine::Impl::StopRoutinesIn(GameObject& obj) {
    for (auto& c : obj.components()) StopRoutinesOf(*c);
    for (size_t i = 0; i < obj.childCount(); ++i) StopRoutinesIn(obj.child(i));
}

bool IsRunning(RoutineHandle h) {
    auto* impl = detail::CurrentImpl();
    if (!impl || !h) return false;
    for (auto& t : impl->tasks)
        if (t->id == h.id) return !t->finished && !t->stopped;
    return false;
}

// ---------------------------------------------------------------- Component: routines and timers

RoutineHandle Component::StartRoutine(Routine r) {
    auto* impl = detail::CurrentImpl();
    if (!impl || !r.valid()) return {};
    if (!object_ || !object_->activeInHierarchy() || destroyed()) {
        Log::Warning("Routine couldn't be started because '" +
                     (object_ ? object_->name() : std::string("?")) + "' is inactive or destroyed");
        return {};
    }
    auto h = r.release();
    auto task = std::make_unique<detail::RoutineTask>();
    task->id = impl->nextTaskId++;
    task->root = h;
    task->leaf = h;
    task->owner = this;
    task->ownerLife = life_;
    h.promise().task = task.get();
    detail::RoutineTask* t = task.get();
    impl->tasks.push_back(std::move(task));
    t->running = true;
    h.resume();
    t->running = false;
    return {t->id};
}

void Component::StopRoutine(RoutineHandle h) {
    auto* impl = detail::CurrentImpl();
    if (!impl || !h) return;
    for (auto& t : impl->tasks)
        if (t->id == h.id && t->owner == this) t->stopped = true;
}

void Component::StopAllRoutines() {
    if (auto* impl = detail::CurrentImpl()) impl->StopRoutinesOf(*this);
}

void Component::Invoke(std::function<void()> fn, float delay) {
    auto* impl = detail::CurrentImpl();
    if (!impl) return;
    impl->timers.push_back({this, life_, std::move(fn), impl->time + std::max(0.0f, delay), 0.0f, false});
}

void Component::InvokeRepeating(std::function<void()> fn, float delay, float period) {
    auto* impl = detail::CurrentImpl();
    if (!impl) return;
    impl->timers.push_back({this, life_, std::move(fn), impl->time + std::max(0.0f, delay), period, true});
}

void Component::CancelInvoke() {
    auto* impl = detail::CurrentImpl();
    if (!impl) return;
    for (auto& t : impl->timers)
        if (t.owner == this) t.cancelled = true;
}

bool Component::IsInvoking() const {
    auto* impl = detail::CurrentImpl();
    if (!impl) return false;
    for (auto& t : impl->timers)
        if (t.owner == this && !t.cancelled) return true;
    return false;
}

}  // namespace kavrel
