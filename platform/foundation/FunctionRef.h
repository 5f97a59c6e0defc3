#pragma once

// A non-owning reference to a callable, for blocks that are only called while the call that
// receives them runs (the collections' block enumeration, dispatch::apply). It costs no
// allocation and keeps widely included headers free of <functional>; a lambda, a function or a
// std::function all convert to it. Never keep one beyond the call it was passed to.

#include <memory>
#include <type_traits>
#include <utility>

namespace ns {

template <typename Signature> class FunctionRef;

template <typename R, typename... Args> class FunctionRef<R(Args...)> {
public:
    template <typename F>
    FunctionRef(F&& callable) noexcept
        requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef> &&
                 std::is_invocable_r_v<R, F&, Args...>)
    {
        using Callable = std::remove_reference_t<F>;
        if constexpr (std::is_function_v<Callable>) {
            // A plain function: keep its address (the callable object is the function itself).
            m_callable = reinterpret_cast<void*>(&callable);
            m_call = &callFunction<Callable>;
        } else {
            m_callable = const_cast<void*>(static_cast<const void*>(std::addressof(callable)));
            m_call = &call<Callable>;
        }
    }

    R operator()(Args... args) const { return m_call(m_callable, std::forward<Args>(args)...); }

private:
    template <typename F> static R call(void* callable, Args... args)
    {
        if constexpr (std::is_void_v<R>)
            (*static_cast<F*>(callable))(std::forward<Args>(args)...);
        else
            return (*static_cast<F*>(callable))(std::forward<Args>(args)...);
    }

    template <typename Function> static R callFunction(void* function, Args... args)
    {
        return reinterpret_cast<Function*>(function)(std::forward<Args>(args)...);
    }

    void* m_callable = nullptr;
    R (*m_call)(void*, Args...) = nullptr;
};

} // namespace ns
