// Calling a function on an object in a thread of its own.
//
//   coil::Async* call = coil::AsyncInvoker(&obj, functor);
//   call->invoke();              // starts one thread that calls functor(&obj)
//   ... call->finished() ...     // true once functor has returned
//   delete call;                 // the caller's, after finished()
//
// With auto_delete the object deletes itself when the call has returned, so
// the caller must not touch it after invoke(). invoke() while a call runs
// does nothing.
#ifndef COIL_ASYNC_H
#define COIL_ASYNC_H

#include <atomic>
#include <thread>
#include <type_traits>

namespace coil {

class Async {
 public:
  Async() {}
  virtual ~Async() {}
  Async(const Async&) = delete;
  Async& operator=(const Async&) = delete;
  virtual void invoke() = 0;
  virtual bool finished() = 0;
};

namespace detail {

// FuncHolder is the functor itself (a copy) or a pointer to the caller's.
template <typename Object, typename FuncHolder>
class AsyncCall : public Async {
 public:
  AsyncCall(Object* obj, FuncHolder func, bool auto_delete)
      : m_obj(obj), m_func(func), m_autoDelete(auto_delete) {}

  void invoke() override {
    if (m_running.exchange(true)) {
      return;
    }
    m_finished.store(false);
    std::thread([this] { run(); }).detach();
  }
  bool finished() override { return m_finished.load(); }

 private:
  static void call(Object* obj, FuncHolder& func, std::false_type) { func(obj); }
  static void call(Object* obj, FuncHolder& func, std::true_type) { (*func)(obj); }

  // The last touch of this object: the caller may delete it as soon as
  // finished() turns true.
  void run() {
    call(m_obj, m_func, std::is_pointer<FuncHolder>());
    if (m_autoDelete) {
      delete this;
      return;
    }
    m_running.store(false);
    m_finished.store(true);
  }

  Object* m_obj;
  FuncHolder m_func;
  bool m_autoDelete;
  std::atomic<bool> m_running{false};
  std::atomic<bool> m_finished{false};
};

}  // namespace detail

// Calls a copy of func.
template <typename Object, typename Func>
Async* AsyncInvoker(Object* obj, Func func, bool auto_delete = false) {
  return new detail::AsyncCall<Object, Func>(obj, func, auto_delete);
}

// Calls the caller's func, which must outlive the call.
template <typename Object, typename Func>
Async* AsyncInvoker(Object* obj, Func* func, bool auto_delete = false) {
  return new detail::AsyncCall<Object, Func*>(obj, func, auto_delete);
}

}  // namespace coil

#endif
