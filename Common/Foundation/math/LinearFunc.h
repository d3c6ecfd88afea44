#pragma once
// Curves over a normalised time: the emission rate over an emitter's cycle, a particle's size and
// colour over its age. Nodes in ascending time order; between two nodes the value runs linearly.
// What is read from a file is kept as it was written; the curve is only asked within its nodes.
#include <vector>

#include "Foundation/common/Exception.h"
#include "Foundation/math/Scalar.h"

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

  // The value at time t: a node's own value within the tolerance of its time, else the straight line
  // to the first node after t. A time before the first node or after the last one, or a curve without
  // nodes, raises common::exception "incorrect exception".
  T Value(float t) const {
    const std::vector<FuncNode<T>>& nodes = this->Nodes;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      if (Equals(nodes[i].x, t)) return nodes[i].y;
      if (nodes[i].x > t) {
        if (i == 0) break;
        return Between(nodes[i - 1], nodes[i], t);
      }
    }
    throw common::exception(L"incorrect exception");
  }
  // As Value, but a time outside the nodes takes the nearer end's value and a curve without nodes
  // gives the fallback: for drawing, which must not fail on odd data.
  T ValueClamped(float t, const T& fallback) const {
    const std::vector<FuncNode<T>>& nodes = this->Nodes;
    if (nodes.empty()) return fallback;
    if (!(t > nodes.front().x)) return nodes.front().y;
    if (!(t < nodes.back().x)) return nodes.back().y;
    for (std::size_t i = 1; i < nodes.size(); ++i) {
      if (nodes[i].x > t) return Between(nodes[i - 1], nodes[i], t);
    }
    return nodes.back().y;
  }
  // The area under the curve from a to b, within the nodes' range only: the trapezoid of every piece
  // of a segment inside [a, b]; pieces no longer than the tolerance add nothing.
  T Integral(float a, float b) const {
    const std::vector<FuncNode<T>>& nodes = this->Nodes;
    T sum{};
    for (std::size_t i = 1; i < nodes.size(); ++i) {
      const FuncNode<T>& left = nodes[i - 1];
      const FuncNode<T>& right = nodes[i];
      const float from = a > left.x ? a : left.x;
      const float to = b < right.x ? b : right.x;
      if (!(to - from > Epsilon)) continue;
      sum += (Between(left, right, from) + Between(left, right, to)) * (0.5f * (to - from));
    }
    return sum;
  }

 private:
  static T Between(const FuncNode<T>& left, const FuncNode<T>& right, float t) {
    const float span = right.x - left.x;
    if (!(span > 0.0f)) return right.y;
    return left.y + (right.y - left.y) * ((t - left.x) / span);
  }
};

}  // namespace math
