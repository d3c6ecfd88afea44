#pragma once
// Counts per place of the grid's flat layout, which the unit metric fills before its search with its
// friends' planned paths and reads in it. Filled in rounds: a place counted again in the same round
// keeps its count. A table is lent for the life of the lease and kept for the next one; counts of an
// earlier filling are told apart by their rounds, so a table is never cleared between searches.
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace objects {

class PlaceCounts {
 public:
  class Lease;
  // A table of that many places, every count 0, until the lease ends.
  static Lease Lend(std::size_t places);

  void NextRound() { ++round_; }
  void Count(std::size_t place) {
    Mark& mark = marks_[place];
    if (mark.Round == round_) return;
    // A mark of an earlier filling starts again from 0.
    mark.Count = mark.Round < first_ ? 1 : mark.Count + 1;
    mark.Round = round_;
  }
  std::int32_t Get(std::size_t place) const {
    const Mark& mark = marks_[place];
    return mark.Round >= first_ ? mark.Count : 0;
  }

  class Lease {
   public:
    Lease() = default;
    explicit Lease(PlaceCounts& counts) : counts_(&counts) {}
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Lease(Lease&& other) noexcept : counts_(other.counts_) { other.counts_ = nullptr; }
    Lease& operator=(Lease&& other) noexcept {
      if (this != &other) {
        Return();
        counts_ = other.counts_;
        other.counts_ = nullptr;
      }
      return *this;
    }
    ~Lease() { Return(); }
    PlaceCounts* operator->() const { return counts_; }
    PlaceCounts& operator*() const { return *counts_; }
    explicit operator bool() const { return counts_ != nullptr; }

   private:
    void Return() {
      if (counts_) counts_->lent_ = false;
      counts_ = nullptr;
    }
    PlaceCounts* counts_ = nullptr;
  };

 private:
  // A new filling of that many places.
  void Begin(std::size_t places);

  struct Mark {
    std::uint32_t Round;
    std::int32_t Count;
  };
  std::vector<Mark> marks_;
  std::uint32_t round_ = 0;
  std::uint32_t first_ = 1;
  bool lent_ = false;
};

}  // namespace objects
