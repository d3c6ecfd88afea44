#pragma once
// The objects of one class on the map, for tests that look for what a tick made.
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "GameComponents/GameMap/GameMap.h"

namespace objects::testing {

// In the map's set order.
template <class T>
std::vector<boost::intrusive_ptr<T>> MapObjectsOf() {
  std::vector<boost::intrusive_ptr<T>> found;
  for (const GameObjectPtr& object : map::GameMap::Instance().GetObjects()) {
    if (auto* typed = dynamic_cast<T*>(object.get())) found.emplace_back(typed);
  }
  return found;
}

}  // namespace objects::testing
