#pragma once
// Process-wide managers are created on first use and destroyed at exit. An access after destruction
// raises std::logic_error "Dead Reference Detected" (once; a further access creates a new instance).
#include <loki/Singleton.h>

namespace common {

template <class T>
using Singleton = Loki::SingletonHolder<T, Loki::CreateUsingNew, Loki::DefaultLifetime, Loki::SingleThreaded>;

}  // namespace common
