#pragma once
// Curves over a normalised time: the emission rate over an emitter's cycle, a particle's size and
// colour over its age. Nodes in ascending time order; between two nodes the value runs linearly.
// So far the record the data files hold: what is read from a file is kept as it was written.
#include <vector>

namespace math {

template <class T>
struct FuncNode {
  float x = 0.0f;  // time
  T y{};           // value
};

template <class T>
class BasicFunc {
 public:
  std::vector<FuncNode<T>> Nodes;
};

template <class T>
class LinearFunc : public BasicFunc<T> {
 public:
  LinearFunc() = default;
  // The straight curve from a at time 0 to b at time 1.
  LinearFunc(const T& a, const T& b) { this->Nodes = {FuncNode<T>{0.0f, a}, FuncNode<T>{1.0f, b}}; }
};

}  // namespace math
